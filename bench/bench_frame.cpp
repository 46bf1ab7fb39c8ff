// Frame benchmark: the video_bench fixture (a display list mixing modes 2, 4, 13 and 15 with
// a display-list interrupt changing a colour on every mode line, four players and four
// missiles moved every frame, a busy processor loop) run for N drawn frames (ANTIC_Frame(1))
// and N skipped frames (ANTIC_Frame(0)), then N drawn frames each shown on the host screen by
// Atari_DisplayScreen (SDL's dummy video driver unless another is set, speed limiter off);
// the best of several runs is reported. A shown picture takes the handheld's path: the copy to
// the 320x240 16-bit surface, the overlays and the flip of that surface itself; the desktop's
// window adds a scaling step into the window, measured apart ("window_fps", at the window's
// default zoom). Ends with "window_fps: W", "display_fps: Z", "drawn_fps: X", "skipped_fps: Y"
// and "realtime_ratio: R" (X / 50).
// "bench_frame drawn|skipped|shown N" runs only N frames of that kind, once and untimed, for
// counting the instructions of whole runs (tools/arm_count.sh): "shown" on the handheld's path.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_sdl.h"
#include "host/atari_sdl.h"
#include "video/antic.h"
#include "video/gtia.h"
#include "video/screen.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const char FIXTURE[] = ZELMORIX_FIXTURE_DIR "/video_bench.bin";
constexpr int FRAMES = 3000;
constexpr int RUNS = 5;

static bool power_on(void) {
    FILE *f = fopen(FIXTURE, "rb");
    if (f == nullptr) {
        fprintf(stderr, "bench_frame: cannot open %s\n", FIXTURE);
        return false;
    }
    memset(memory, 0, sizeof(memory));
    memset(attrib, ATTR_RAM, sizeof(attrib));
    size_t n = fread(memory + 0x2000, 1, 0x6000, f);
    fclose(f);
    if (n == 0) return false;
    SetHARDWARE(0xd000, 0xd0ff);
    SetHARDWARE(0xd400, 0xd4ff);
    int argc = 1;
    char name[] = "bench_frame";
    char *argv[] = {name, nullptr};
    tv_mode = TV_PAL;
    Screen_Initialise(&argc, argv);
    ANTIC_Initialise(&argc, argv);
    GTIA_Initialise(&argc, argv);
    ANTIC_Reset();
    memory[0xfffa] = 0x03; // NMI handler at 0x2003
    memory[0xfffb] = 0x20;
    regPC = 0x2000;
    regS = 0xff;
    regP = 0x34;
    CPU_PutStatus();
    for (int i = 0; i < 10; i++)
        ANTIC_Frame(1); // set-up code and the first frames
    return true;
}

// The host display without pacing: every drawn picture is copied and flipped.
static bool open_display(void) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    int argc = 1;
    char name[] = "bench_frame";
    char *argv[] = {name, nullptr};
    ATARI.atari_speed_limiter = 0;
    refresh_rate = 1;
    ATARI.atari_view_fps = 0;
    return Atari_Initialise(&argc, argv) != 0;
}

// The handheld's picture path (the 320x240 surface flipped itself), or the desktop's window.
static SDL_Surface *desktop_window = nullptr;
static void use_handheld_picture(bool handheld) {
    if (desktop_window == nullptr) desktop_window = window_surface;
    window_surface = handheld ? back_surface : desktop_window;
}

// Frames per second: drawn (1) or skipped (0), and with `display` each one shown.
static double fps(int draw, bool display = false) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < FRAMES; i++) {
        ANTIC_Frame(draw);
        if (display) Atari_DisplayScreen();
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return FRAMES / s;
}

// The frames of one kind, untimed.
static int count_run(const char *kind, int frames) {
    int draw = strcmp(kind, "skipped") != 0;
    bool display = strcmp(kind, "shown") == 0;
    if (frames < 0 || (!display && draw && strcmp(kind, "drawn") != 0)) {
        fprintf(stderr, "usage: bench_frame [drawn|skipped|shown FRAMES]\n");
        return 2;
    }
    for (int i = 0; i < frames; i++) {
        ANTIC_Frame(draw);
        if (display) Atari_DisplayScreen();
    }
    printf("frames: %d\n", frames);
    return 0;
}

int main(int argc, char *argv[]) {
    if (!power_on()) return 1;
    if (!open_display()) {
        fprintf(stderr, "bench_frame: cannot open the host display\n");
        return 1;
    }
    use_handheld_picture(true);
    if (argc == 3) return count_run(argv[1], atoi(argv[2]));
    double best_drawn = 0, best_skipped = 0, best_display = 0, best_window = 0;
    for (int r = 0; r < RUNS; r++) {
        double d = fps(1), s = fps(0), z = fps(1, true);
        use_handheld_picture(false);
        double w = fps(1, true);
        use_handheld_picture(true);
        printf("run %d: drawn %.0f fps, skipped %.0f fps, displayed %.0f fps, in the window %.0f fps\n",
               r + 1, d, s, z, w);
        if (d > best_drawn) best_drawn = d;
        if (s > best_skipped) best_skipped = s;
        if (z > best_display) best_display = z;
        if (w > best_window) best_window = w;
    }
    printf("window_fps: %.0f\n", best_window);
    printf("display_fps: %.0f\n", best_display);
    printf("drawn_fps: %.0f\n", best_drawn);
    printf("skipped_fps: %.0f\n", best_skipped);
    printf("realtime_ratio: %.1f\n", best_drawn / 50.0);
    return 0;
}
