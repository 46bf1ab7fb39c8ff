// The program's main loop, its own command line and its exit handler. main() itself is in
// host/main.cpp.
// The exit handler hands the handheld back to its launcher; a desktop has no launcher, so
// there the process simply ends after the files are flushed.
// The handheld's launcher starts the program without arguments; on a desktop the command line
// may name a file to start and make a headless run: a number of frames, then the emulated
// screen saved as a picture, and the program ends by itself. A run with no one to answer (a
// number of frames, or no display) ends on a crash with its report; -doctor FILE runs the boot
// doctor (core/doctor) instead of the machine.
#include "host/psp_main.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/doctor.h"
#include "core/log.h"
#include "frontend/psp_fmgr.h"
#include "frontend/psp_kbd.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_menu_set.h"
#include "host/atari_sdl.h"
#include "host/window_host.h"
#include "hw/cpulcd.h"
#include "video/screen.h"
#include <SDL.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef ZELMORIX_HANDHELD
static const char LAUNCHER_DIR[] = "/usr/gp2x";
static const char LAUNCHER[] = "/usr/gp2x/gp2xmenu";
#endif

// Exit statuses, as -help and the README list them.
constexpr int EXIT_USAGE = 2;       // a wrong option
constexpr int EXIT_NO_START = 1;    // the named file cannot be started, or the screen not saved
constexpr int EXIT_CRASH = 3;       // a run with no one to answer crashed (halting opcode, stray BRKs)
constexpr int EXIT_POWERED_OFF = 4; // a run with no one to answer, of a machine without an OS or BIOS

int frames_to_run = -1;
char save_screen_filename[UTIL_PATH_SIZE];
char doctor_filename[UTIL_PATH_SIZE];
int doctor_keep = 0;
int speed_limit_option = -1;
int help_requested = 0;

void cleanup_output(void) {
    fclose(stdout);
    fclose(stderr);
    gp2xRmmodMMUhack();
    set_speed_clock(200);
    cpulcd_deinit();
    sync();
#ifdef ZELMORIX_HANDHELD
    // The launcher is named by its full path, so it is started even if the change of
    // directory failed; if it cannot be started, the process ends normally.
    if (chdir(LAUNCHER_DIR) != 0) {
        // nothing to do: the launcher still runs from its full path
    }
    execl(LAUNCHER, LAUNCHER, (char *)nullptr);
#endif
}

// The value of option i, or null after a message when it has none.
static const char *option_value(int argc, char *argv[], int i) {
    if (i + 1 < argc) return argv[i + 1];
    Aprint("Missing argument for '%s'", argv[i]);
    return nullptr;
}

// A whole number from 0 to most from an option's value, or -1 after a message.
static int option_number(const char *option, const char *value, int most) {
    int n = Util_sscandec(value);
    if (n < 0) {
        Aprint("Invalid argument for '%s': '%s' is not a number", option, value);
    } else if (n > most) {
        Aprint("Invalid argument for '%s': %d is above %d", option, n, most);
        n = -1;
    }
    return n;
}

static bool names_a_picture(const char *filename) {
    size_t len = strlen(filename);
    return len >= 4 &&
           (strcasecmp(filename + len - 4, ".png") == 0 || strcasecmp(filename + len - 4, ".pcx") == 0);
}

int Host_Initialise(int *argc, char *argv[]) {
    int j = 1;
    for (int i = 1; i < *argc; i++) {
        const char *opt = argv[i];
        bool with_value = strcmp(opt, "-config") == 0 || strcmp(opt, "-frames") == 0 ||
                          strcmp(opt, "-save-screen") == 0 || strcmp(opt, "-limit") == 0 ||
                          strcmp(opt, "-doctor") == 0 || strcmp(opt, "-builtin-roms") == 0;
        if (strcmp(opt, "-doctor-keep") == 0) {
            doctor_keep = 1;
            continue;
        }
        if (!with_value) {
            if (strcmp(opt, "-help") == 0) {
                help_requested = 1;
                Aprint("\t-config <file>   Read this configuration file instead of ~/.zelmorix.cfg");
                Aprint("\t-frames <n>      Run n frames, then end the program");
                Aprint("\t-save-screen <f> At the end, save the emulated screen (.png or .pcx)");
                Aprint("\t-limit <n>       Speed limit in frames per second, 0-60 (0 = as fast as possible)");
                Aprint("\t-doctor <file>   Try the file under each sensible set-up and print which work");
                Aprint(
                    "\t-doctor-keep     With -doctor: write the set-up that works into the game's settings");
                Aprint("\t-builtin-roms <when> Our own OS, BASIC and 5200 BIOS: 'missing' (for ROM images");
                Aprint("\t                 that cannot be loaded, the default), 'always' or 'never'");
                Aprint("\t<file>           Start this disk, cartridge, executable, tape or state file");
                Aprint("\tExit status: 0 done; 1 the file cannot be started (or the screen not saved, or");
                Aprint("\t  no set-up works for -doctor); 2 a wrong option; with no one to answer (-frames,");
                Aprint("\t  or no display): 3 the machine crashed, 4 the machine cannot run (no OS or BIOS)");
            }
            argv[j++] = argv[i];
            continue;
        }
        const char *value = option_value(*argc, argv, i);
        if (value == nullptr) return 0;
        i++;
        if (strcmp(opt, "-config") == 0) {
            Util_strlcpy(alt_config_filename, value, UTIL_PATH_SIZE);
        } else if (strcmp(opt, "-builtin-roms") == 0) {
            static const char *const when[] = {"never", "missing", "always"}; // emuos_mode 0-2
            int mode = -1;
            for (int m = 0; m < 3; m++)
                if (strcmp(value, when[m]) == 0) mode = m;
            if (mode < 0) {
                Aprint("Invalid argument for '-builtin-roms': '%s' is not never, missing or always", value);
                return 0;
            }
            emuos_mode = mode;
        } else if (strcmp(opt, "-doctor") == 0) {
            Util_strlcpy(doctor_filename, value, UTIL_PATH_SIZE);
        } else if (strcmp(opt, "-save-screen") == 0) {
            if (!names_a_picture(value)) {
                Aprint("Invalid argument for '-save-screen': '%s' must end in .png or .pcx", value);
                return 0;
            }
            Util_strlcpy(save_screen_filename, value, UTIL_PATH_SIZE);
        } else {
            bool frames = strcmp(opt, "-frames") == 0;
            int n = option_number(opt, value, frames ? INT_MAX : SPEED_LIMITER_MAX);
            if (n < 0) return 0;
            if (frames)
                frames_to_run = n;
            else
                speed_limit_option = n;
        }
    }
    *argc = j;
    return 1;
}

// The arguments no module took: at most one, naming the file to start. Null when there is
// none; ends the program when one is not a file.
static const char *file_to_start(int argc, char *argv[]) {
    const char *file = nullptr;
    for (int i = 1; i < argc; i++) {
        struct stat st;
        if (strcmp(argv[i], "-help") == 0) continue;
        if (stat(argv[i], &st) == 0 && S_ISDIR(st.st_mode)) {
            Aprint("Cannot start '%s': is a directory", argv[i]);
            exit(EXIT_NO_START);
        }
        if (stat(argv[i], &st) == 0 && S_ISREG(st.st_mode)) {
            if (file != nullptr) {
                Aprint("Only one file can be started: '%s' and '%s' were given", file, argv[i]);
                exit(EXIT_USAGE);
            }
            file = argv[i];
        } else if (argv[i][0] == '-') {
            Aprint("Unknown option '%s' (see -help)", argv[i]);
            exit(EXIT_USAGE);
        } else {
            Aprint("Cannot find the file '%s'", argv[i]);
            exit(EXIT_NO_START);
        }
    }
    return file;
}

// Start the file as the front end's loader does, opened once; ends the program when it cannot.
static void start_file(const char *file) {
    LoadFile open_file;
    if (!Zelmorix_OpenLoadFile(file, 0, &open_file)) {
        Aprint("Cannot read the file '%s'", file);
        exit(EXIT_NO_START);
    }
    if (open_file.type == FILETYPE_ERROR) {
        Zelmorix_CloseLoadFile(&open_file);
        // A file of no kind keeps the message it always had; any other problem is named.
        if (open_file.problem == nullptr ||
            open_file.problem == Zelmorix_FileProblem(&open_file.head, FILETYPE_ERROR))
            Aprint("'%s' is not a disk, cartridge, executable, tape or state file", file);
        else
            Aprint("Cannot start '%s': %s", file, open_file.problem);
        exit(EXIT_NO_START);
    }
    if (atari_load_open_rom(&open_file) != 0) {
        Aprint("Cannot start '%s'", file);
        exit(EXIT_NO_START);
    }
}

// End of a headless run: the screen saved when asked, the disks closed, the program ended.
static void finish_run(void) {
    int status = 0;
    if (save_screen_filename[0] != '\0' && !Screen_SaveScreenshot(save_screen_filename, 0)) {
        Aprint("Cannot save the screen to '%s'", save_screen_filename);
        status = EXIT_NO_START;
    }
    Zelmorix_Exit(0);
    exit(status);
}

// The jump history, newest first (slots never filled hold 0 and are left out).
static void print_last_jumps(void) {
    char line[REMEMBER_JMP_STEPS * 6 + 1];
    int used = 0;
    for (int i = 1; i <= REMEMBER_JMP_STEPS; i++) {
        uint16_t at = remember_JMP[(remember_jmp_curpos - i) & (REMEMBER_JMP_STEPS - 1)];
        if (at != 0) used += snprintf(line + used, sizeof line - used, " $%04X", at);
    }
    Aprint("Last jumps (newest first):%s", used > 0 ? line : " none");
}

// A crash with no one to answer a dialog: the program ends, saying where the processor stopped,
// what its registers held and where it jumped last.
static void end_crashed_run(long frame) {
    CPU_GetStatus();
    Aprint("The machine crashed: opcode $%02X at $%04X (A=$%02X X=$%02X Y=$%02X S=$%02X P=$%02X)",
           host_crash_opcode, host_crash_address, regA, regX, regY, regS, regP);
    Aprint("In frame %ld of the run", frame + 1);
    print_last_jumps();
    Zelmorix_Exit(0);
    exit(EXIT_CRASH);
}

static void end_powered_off_run(void) {
    Aprint("The machine cannot run: %s", Zelmorix_PoweredOffReason());
    Zelmorix_Exit(0);
    exit(EXIT_POWERED_OFF);
}

// The set-up the doctor took goes into the game's settings file, read when the game starts.
static void keep_doctors_setup(const char *file) {
    atari_save_name_of_file(file);
    settings_keep_machine = 1;
    if (atari_save_settings() != 0)
        Aprint("Cannot write the game's settings file");
    else
        Aprint("The set-up is kept in the game's settings file");
}

// No display to show a dialog on: SDL's dummy video driver (or none at all).
static bool no_display(void) {
    char name[32];
    return SDL_VideoDriverName(name, sizeof name) == nullptr || strcmp(name, "dummy") == 0;
}

int SDL_main(int argc, char *argv[]) {
    Host_UseWindow();
    if (!Host_Initialise(&argc, argv)) exit(EXIT_USAGE);
    if (!Zelmorix_Initialise(&argc, argv)) {
        // A module refused one of its options and said why.
        Zelmorix_Exit(0);
        exit(EXIT_USAGE);
    }
    if (help_requested) {
        Zelmorix_Exit(0);
        exit(0);
    }
    const char *file = file_to_start(argc, argv);
    if (doctor_filename[0] != '\0') {
        // The doctor runs the machine itself, with no one to answer a dialog; a file that no
        // set-up could start is refused first.
        LoadFile check;
        if (!Zelmorix_OpenLoadFile(doctor_filename, 1, &check)) {
            Aprint("Cannot read the file '%s': %s", doctor_filename, Util_OpenError(errno));
            exit(EXIT_NO_START);
        }
        Zelmorix_CloseLoadFile(&check);
        if (check.type == FILETYPE_ERROR) {
            Aprint("Cannot start '%s': %s", doctor_filename, check.problem);
            exit(EXIT_NO_START);
        }
        host.crash = headless_host.crash;
        int works = Doctor_Run(doctor_filename);
        if (works && doctor_keep) keep_doctors_setup(doctor_filename);
        Zelmorix_Exit(0);
        exit(works ? 0 : EXIT_NO_START);
    }
    bool headless = frames_to_run >= 0;
    // With no one to answer, a crash or a machine that cannot run ends the run.
    bool unattended = headless || no_display();
    if (file != nullptr || headless) psp_main_menu_at_startup = 0;
    // A run without a user meets a crash without a dialog: the frame reports it.
    if (unattended) host.crash = headless_host.crash;
    if (file != nullptr) start_file(file);
    if (speed_limit_option >= 0) ATARI.atari_speed_limiter = speed_limit_option;
    for (long frame = 0; frames_to_run < 0 || frame < frames_to_run; frame++) {
        key_code = psp_update_keys();
        FrameResult result = Zelmorix_Frame();
        if (result == FRAME_QUIT) {
            Zelmorix_Exit(0);
            exit(0);
        }
        if (result == FRAME_CRASH) end_crashed_run(frame);
        if (result == FRAME_POWERED_OFF && unattended) end_powered_off_run();
        if (unattended) {
            int at = DOCTOR_StrayBreaks();
            if (at >= 0) {
                host_crash_opcode = 0x00;
                host_crash_address = (uint16_t)at;
                Aprint("BRK after BRK through empty memory: the program lost its way");
                end_crashed_run(frame);
            }
        }
        host.present();
    }
    finish_run();
    return 0;
}
