// The settings menu and the ".set" files.
#include "frontend/psp_menu_set.h"
#include "core/atari.h"
#include "core/frame.h"
#include "core/util.h"
#include "frontend/psp_fmgr.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_sdl.h"
#include "hw/cpulcd.h"
#include "video/screen.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>
#include <sys/stat.h>

int psp_settings_menu_id = MENU_SET_LOAD;
int menu_set_snd_enable = 0;
int menu_set_speed_limiter = 50;
int menu_set_skip_max_frame = 0;
int menu_set_view_fps = 0;
int menu_set_joystick_cursor = 0;
int menu_set_cpu_clock = 200;
int settings_keep_machine = 0;

constexpr int DEFAULT_CLOCK = 200; // MHz
constexpr int CLOCK_MIN = 60;      // the menu's clock range, MHz
constexpr int CLOCK_MAX = 260;
constexpr int CLOCK_STEP = 10;
constexpr int LIMITER_MAX = SPEED_LIMITER_MAX; // frames per second; the menu steps 0, 5, ... 60
constexpr int LIMITER_STEP = 5;
constexpr int SKIP_MAX = 25; // pictures skipped at most
constexpr int MESSAGE_X = 170, MESSAGE_Y = 110;

// ---- The settings and their files ----

void atari_default_settings(void) {
    ATARI.atari_snd_enable = 1;
    ATARI.atari_speed_limiter = 50;
    ATARI.atari_view_fps = 0;
    ATARI.psp_joystick_cursor = 0;
    ATARI.psp_cpu_clock = DEFAULT_CLOCK;
    ATARI.psp_screenshot_id = 0;
    gp2xPowerSetClockFrequency(DEFAULT_CLOCK);
}

// The six keys in the order the file is written, each with its field. Any other key is
// ignored on reading: "atari_render_mode", which older files carry, among them (there is one
// way of drawing the screen). "psp_skip_max_frame" has no field of its own: it is the one
// frame-skip setting seen from the front end, the frames left undrawn after each drawn one,
// that is refresh_rate - 1.
struct SettingKey {
    const char *key;
    int ATARI_t::*field; // null: the frame ratio
};
static const SettingKey setting_keys[] = {
    {"psp_cpu_clock", &ATARI_t::psp_cpu_clock},             // processor clock, MHz
    {"psp_joystick_cursor", &ATARI_t::psp_joystick_cursor}, // the stick as cursor keys
    {"psp_skip_max_frame", nullptr},                        // frames left undrawn
    {"atari_snd_enable", &ATARI_t::atari_snd_enable},       // sound on
    {"atari_view_fps", &ATARI_t::atari_view_fps},           // frame-rate display
    {"atari_speed_limiter", &ATARI_t::atari_speed_limiter}, // frames per second, 0 no limit
};

static int setting_value(const SettingKey &k) {
    if (k.field) return ATARI.*k.field;
    return refresh_rate > 1 ? refresh_rate - 1 : 0;
}

static void set_setting(const SettingKey &k, int value) {
    if (k.field)
        ATARI.*k.field = value;
    else
        refresh_rate = value < INT_MAX ? value + 1 : value;
}

// The machine's set-up, in the file only when the game keeps one (the boot doctor's choice),
// each with the values it may take.
static bool valid_machine(int v) {
    return v >= MACHINE_OSA && v <= MACHINE_5200;
}
static bool valid_ram(int v) {
    for (int kb : {16, 48, 52, 64, 128, 192, RAM_320_RAMBO, RAM_320_COMPY_SHOP, 576, 1088})
        if (v == kb) return true;
    return false;
}
static bool valid_tv(int v) {
    return v == TV_PAL || v == TV_NTSC;
}
static bool valid_switch(int v) {
    return v == 0 || v == 1;
}
static bool valid_emuos(int v) {
    return v >= 0 && v <= 2;
}
struct MachineKey {
    const char *key;
    int *value;
    bool (*valid)(int);
};
static const MachineKey machine_keys[] = {
    {"machine_type", &machine_type, valid_machine},        // MACHINE_*
    {"ram_size", &ram_size, valid_ram},                    // KB
    {"tv_mode", &tv_mode, valid_tv},                       // scanlines: 312 PAL, 262 NTSC
    {"disable_basic", &disable_basic, valid_switch},       // BASIC off
    {"enable_sio_patch", &enable_sio_patch, valid_switch}, // the disk patch on
    {"emuos_mode", &emuos_mode, valid_emuos},              // the built-in OS: 0 never, 2 always
};
static int machine_keys_changed = 0; // a file read changed the machine's set-up

static void settings_path(char *path, size_t size) {
    snprintf(path, size, "%s/set/%s.set", ATARI.atari_home_dir, ATARI.atari_save_name);
}

// Written whole beside the old file and put in its place, so a failed save keeps the old one.
int atari_save_settings(void) {
    char dir[600], path[600];
    snprintf(dir, sizeof dir, "%s/set", ATARI.atari_home_dir);
    mkdir(dir, 0777); // the directory may exist already
    settings_path(path, sizeof path);
    Util_SafeFile f;
    if (!Util_SafeBegin(&f, path)) return 1;
    bool ok = true;
    for (const SettingKey &k : setting_keys)
        ok = ok && fprintf(f.fp, "%s=%d\n", k.key, setting_value(k)) >= 0;
    if (settings_keep_machine)
        for (const MachineKey &k : machine_keys)
            ok = ok && fprintf(f.fp, "%s=%d\n", k.key, *k.value) >= 0;
    return Util_SafeCommit(&f, ok) ? 0 : 1;
}

// A whole decimal number that fits an int, blanks allowed around it; 0 for anything else.
static int parse_number(const char *text, int *value) {
    char *end;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (end == text || errno != 0 || v < INT_MIN || v > INT_MAX) return 0;
    while (*end == ' ' || *end == '\t')
        end++;
    if (*end != '\0') return 0;
    *value = (int)v;
    return 1;
}

static void trim_blanks(char *text) {
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t'))
        text[--n] = '\0';
    const size_t lead = strspn(text, " \t");
    memmove(text, text + lead, n - lead + 1);
}

// One "KEY=NUMBER" line; any other line changes nothing.
static void read_setting_line(char *line) {
    line[strcspn(line, "\r")] = '\0';
    if (line[0] == '#') return;
    char *equals = strchr(line, '=');
    if (equals == nullptr) return;
    *equals = '\0';
    trim_blanks(line);
    int value;
    if (!parse_number(equals + 1, &value)) return;
    for (const SettingKey &k : setting_keys)
        if (strcasecmp(line, k.key) == 0) set_setting(k, value);
    for (const MachineKey &k : machine_keys)
        if (strcasecmp(line, k.key) == 0 && k.valid(value)) {
            settings_keep_machine = 1;
            if (*k.value != value) machine_keys_changed = 1;
            *k.value = value;
        }
}

// One line without its line feed, at most SETTINGS_LINE_MAX characters; overlong is set when it
// was longer (the rest is read and dropped). 0 at the end of the file, and once *budget bytes
// of the file have been read.
static int read_line(FILE *fp, char *line, int *overlong, int *budget) {
    int n = 0, c = EOF;
    *overlong = 0;
    while (*budget > 0 && (c = getc(fp)) != EOF && c != '\n') {
        --*budget;
        if (n < SETTINGS_LINE_MAX)
            line[n++] = (char)c;
        else
            *overlong = 1;
    }
    line[n] = '\0';
    if (*budget <= 0 && c != '\n') return 0; // a line cut by the end of the budget is dropped
    if (c == '\n') --*budget;
    return c != EOF || n > 0;
}

int loc_atari_load_settings(const char *path) {
    FILE *fp = Util_fopenRegular(path, "r");
    if (fp == nullptr) return 0;
    char line[SETTINGS_LINE_MAX + 1];
    int overlong, budget = SETTINGS_FILE_MAX;
    machine_keys_changed = 0;
    while (read_line(fp, line, &overlong, &budget))
        if (!overlong) read_setting_line(line); // a cut line could read as another value
    fclose(fp);
    // A set-up the game keeps: the machine is powered on as it says and started again (once
    // the emulator is up, with its screen buffer; at start-up the set-up is simply taken).
    if (machine_keys_changed && atari_screen != nullptr) {
        Zelmorix_InitialiseMachine();
        Coldstart();
    }
    // A negative limit would put the pacing's deadline weeks ahead: the menu's range holds.
    if (ATARI.atari_speed_limiter < 0) ATARI.atari_speed_limiter = 0;
    if (ATARI.atari_speed_limiter > LIMITER_MAX) ATARI.atari_speed_limiter = LIMITER_MAX;
    // A ratio below 1 would never draw a frame; the emulator menu's range holds.
    if (refresh_rate < 1) refresh_rate = 1;
    if (refresh_rate > REFRESH_RATE_MAX) refresh_rate = REFRESH_RATE_MAX;
    gp2xPowerSetClockFrequency(ATARI.psp_cpu_clock);
    return 0;
}

int atari_load_file_settings(const char *path) {
    return loc_atari_load_settings(path);
}

int atari_load_settings(void) {
    char path[600];
    settings_path(path, sizeof path);
    return loc_atari_load_settings(path);
}

// ---- The menu ----

struct SetItem {
    const char *text;
    int y;
};
static const SetItem menu_list[MAX_MENU_SET_ITEM] = {
    {"Sound enable       :", 15}, // MENU_SET_SOUND
    {"Speed limiter      :", 25}, // MENU_SET_SPEED
    {"Skip frame         :", 35}, // MENU_SET_SKIP_FPS
    {"Display fps        :", 45}, // MENU_SET_VIEW_FPS
    {"Joystick as cursor :", 55}, // MENU_SET_JOYSTICK
    {"Clock frequency    :", 65}, // MENU_SET_CLOCK
    {"Load settings", 85},        // MENU_SET_LOAD
    {"Save settings", 95},        // MENU_SET_SAVE
    {"Reset settings", 105},      // MENU_SET_RESET
    {"Back to Menu", 125},        // MENU_SET_BACK
};

static void take_copies(void) {
    menu_set_snd_enable = ATARI.atari_snd_enable;
    menu_set_speed_limiter = ATARI.atari_speed_limiter;
    menu_set_skip_max_frame = refresh_rate > 1 ? refresh_rate - 1 : 0;
    menu_set_view_fps = ATARI.atari_view_fps;
    menu_set_joystick_cursor = ATARI.psp_joystick_cursor;
    menu_set_cpu_clock = ATARI.psp_cpu_clock;
}

static void write_back(void) {
    ATARI.atari_snd_enable = menu_set_snd_enable;
    ATARI.atari_speed_limiter = menu_set_speed_limiter;
    refresh_rate = menu_set_skip_max_frame + 1;
    ATARI.atari_view_fps = menu_set_view_fps;
    ATARI.psp_joystick_cursor = menu_set_joystick_cursor;
    ATARI.psp_cpu_clock = menu_set_cpu_clock;
    gp2xPowerSetClockFrequency(ATARI.psp_cpu_clock);
}

// The value of an item as the menu shows it, with the width it is padded to.
static int value_text(int item, char *text, size_t size) {
    const auto yes_no = [&](int v) { snprintf(text, size, "%s", v ? "yes" : "no"); };
    switch (item) {
    case MENU_SET_SOUND: yes_no(menu_set_snd_enable); return 4;
    case MENU_SET_SPEED:
        if (menu_set_speed_limiter == 0)
            snprintf(text, size, "no");
        else
            snprintf(text, size, "%d fps", menu_set_speed_limiter);
        return 10;
    case MENU_SET_SKIP_FPS: snprintf(text, size, "%d", menu_set_skip_max_frame); return 4;
    case MENU_SET_VIEW_FPS: yes_no(menu_set_view_fps); return 4;
    case MENU_SET_JOYSTICK: yes_no(menu_set_joystick_cursor); return 4;
    case MENU_SET_CLOCK: snprintf(text, size, "%d", menu_set_cpu_clock); return 4;
    default: return 0;
    }
}

static void display_screen_settings(void) {
    psp_sdl_blit_background();
    for (int item = 0; item < MAX_MENU_SET_ITEM; item++) {
        const int selected = item == psp_settings_menu_id, y = menu_list[item].y;
        const uint16_t color = selected ? psp_sdl_rgb(63, 22, 240) : psp_sdl_rgb(22, 225, 164);
        char text[32];
        const int width = value_text(item, text, sizeof text);
        if (selected)
            psp_menu_bar(10,
                         width > 0 ? 140 + width * psp_font_width
                                   : 10 + (int)strlen(menu_list[item].text) * psp_font_width,
                         y);
        psp_menu_print(10, y, menu_list[item].text, color, selected);
        if (width > 0) psp_menu_print_padded(140, y, text, width, color, selected);
    }
    psp_display_game_name();
}

static void message(const char *text, int ok) {
    display_screen_settings();
    if (ok)
        psp_menu_message(MESSAGE_X, MESSAGE_Y, text, 255, 255, 0);
    else
        psp_menu_message(MESSAGE_X, MESSAGE_Y, text, 255, 0, 0);
}

// 1 when the defaults were taken (after X confirmed).
static int reset_settings(void) {
    if (!psp_menu_confirm(display_screen_settings, MESSAGE_X, MESSAGE_Y - 20, "Reset the settings ?"))
        return 0;
    display_screen_settings();
    psp_sdl_back2_print(MESSAGE_X, MESSAGE_Y, "Reset Settings !", psp_sdl_rgb(255, 0, 0));
    psp_sdl_flip();
    atari_default_settings();
    take_copies();
    psp_menu_pause();
    return 1;
}

static void load_settings(void) {
    const int result = psp_fmgr_menu(FMGR_FORMAT_SET);
    if (result == 1) {
        message("File loaded !", 1);
        take_copies();
    } else if (result == -1) {
        message("Can't load file !", 0);
    }
}

static void save_settings(void) {
    write_back();
    if (atari_save_settings() == 0)
        message("File saved !", 1);
    else
        message("Can't save file !", 0);
}

// B (step 1) or X (step -1) on a value item.
static void step_value(int item, int step) {
    switch (item) {
    case MENU_SET_SOUND: menu_set_snd_enable = !menu_set_snd_enable; break;
    case MENU_SET_SPEED:
        if (step > 0)
            menu_set_speed_limiter =
                menu_set_speed_limiter >= LIMITER_MAX ? 0 : menu_set_speed_limiter + LIMITER_STEP;
        else
            menu_set_speed_limiter =
                menu_set_speed_limiter <= 0 ? LIMITER_MAX : menu_set_speed_limiter - LIMITER_STEP;
        break;
    case MENU_SET_SKIP_FPS:
        if (step > 0 && menu_set_skip_max_frame < SKIP_MAX) menu_set_skip_max_frame++;
        if (step < 0 && menu_set_skip_max_frame > 0) menu_set_skip_max_frame--;
        break;
    case MENU_SET_VIEW_FPS: menu_set_view_fps = !menu_set_view_fps; break;
    case MENU_SET_JOYSTICK: menu_set_joystick_cursor = !menu_set_joystick_cursor; break;
    case MENU_SET_CLOCK:
        // Up to at most 260, down to at least 60: a clock from a file above the range comes
        // down step by step.
        menu_set_cpu_clock += step * CLOCK_STEP;
        if (step > 0 && menu_set_cpu_clock > CLOCK_MAX) menu_set_cpu_clock = CLOCK_MAX;
        if (step < 0 && menu_set_cpu_clock < CLOCK_MIN) menu_set_cpu_clock = CLOCK_MIN;
        break;
    default: break;
    }
}

// B or X on the selected item; 1 when the menu is to be left (the changes kept).
static int act(uint32_t buttons) {
    const int step = (buttons & GP2X_CTRL_X) ? -1 : 1; // X counts as previous whenever it is held
    switch (psp_settings_menu_id) {
    case MENU_SET_LOAD: load_settings(); return 0;
    case MENU_SET_SAVE: save_settings(); return 0;
    case MENU_SET_RESET: reset_settings(); return 0;
    case MENU_SET_BACK: write_back(); return 1;
    default: step_value(psp_settings_menu_id, step); return 0;
    }
}

// One handled reading; 1 when the menu is to be left.
static int handle(uint32_t buttons) {
    if (buttons & GP2X_CTRL_RTRIGGER) {
        if (!reset_settings()) return 0;
        write_back();
        return 1;
    }
    if (buttons & (GP2X_CTRL_B | GP2X_CTRL_X)) return act(buttons);
    if (buttons & GP2X_CTRL_UP) {
        psp_settings_menu_id = psp_settings_menu_id > 0 ? psp_settings_menu_id - 1 : MAX_MENU_SET_ITEM - 1;
        return 0;
    }
    if (buttons & GP2X_CTRL_DOWN) {
        psp_settings_menu_id = psp_settings_menu_id < MAX_MENU_SET_ITEM - 1 ? psp_settings_menu_id + 1 : 0;
        return 0;
    }
    if (buttons & GP2X_CTRL_A) return 1; // the changes since the last write-back are dropped
    if (buttons & GP2X_CTRL_SELECT) {
        write_back();
        return 1;
    }
    return 0;
}

int psp_settings_menu(void) {
    const int outer_menu = psp_menu_open;
    psp_menu_open = PSP_MENU_SETTINGS;
    psp_kbd_wait_no_button();
    take_copies();
    psp_menu_repeat guard = {0, 0};
    for (int leave = 0; !leave;) {
        display_screen_settings();
        psp_sdl_flip();
        gp2xCtrlData c;
        gp2xCtrlReadBufferPositive(&c, 1);
        if (!psp_menu_accept(&guard, c, PSP_MENU_REPEAT_US)) continue;
        leave = handle(c.buttons);
    }
    psp_kbd_wait_no_button();
    psp_menu_clear_screen();
    psp_menu_open = outer_menu;
    return 1;
}
