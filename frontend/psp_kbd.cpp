// The key mapper and the ".kbd" files.
#include "frontend/psp_kbd.h"
#include "core/atari.h"
#include "devices/input.h"
#include "frontend/gp2x_psp.h"
#include "frontend/psp_danzeff.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_sdl.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#ifndef ZELMORIX_HANDHELD
#include "host/desktop_input.h"
#endif

// clang-format off
const psp_atari_key_t psp_atari_key_info[KBD_ALL_KEYS] = {
    {0, 0x4E, "_"},           {1, 0x1F, "1"},           {2, 0x1E, "2"},
    {3, 0x1A, "3"},           {4, 0x18, "4"},           {5, 0x1D, "5"},
    {6, 0x1B, "6"},           {7, 0x33, "7"},           {8, 0x35, "8"},
    {9, 0x30, "9"},           {10, 0x32, "0"},          {11, 0x02, ";"},
    {12, 0x0E, "-"},          {13, 0x34, "DELETE"},     {14, 0x5F, "!"},
    {15, 0x5E, "\""},         {16, 0x5A, "#"},          {17, 0x58, "$"},
    {18, 0x5D, "%"},          {19, 0x5B, "&"},          {20, 0x73, "'"},
    {21, 0x70, "("},          {22, 0x72, ")"},          {23, 0x06, "+"},
    {24, 0x0F, "="},          {25, 0x2C, "TAB  "},      {26, 0x3F, "a"},
    {27, 0x15, "b"},          {28, 0x12, "c"},          {29, 0x3A, "d"},
    {30, 0x2A, "e"},          {31, 0x38, "f"},          {32, 0x3D, "g"},
    {33, 0x39, "h"},          {34, 0x0D, "i"},          {35, 0x01, "j"},
    {36, 0x05, "k"},          {37, 0x00, "l"},          {38, 0x25, "m"},
    {39, 0x23, "n"},          {40, 0x08, "o"},          {41, 0x0A, "p"},
    {42, 0x2F, "q"},          {43, 0x28, "r"},          {44, 0x3E, "s"},
    {45, 0x2D, "t"},          {46, 0x0B, "u"},          {47, 0x10, "v"},
    {48, 0x2E, "w"},          {49, 0x16, "x"},          {50, 0x2B, "y"},
    {51, 0x17, "z"},          {52, 0x7F, "A"},          {53, 0x55, "B"},
    {54, 0x52, "C"},          {55, 0x7A, "D"},          {56, 0x6A, "E"},
    {57, 0x78, "F"},          {58, 0x7D, "G"},          {59, 0x79, "H"},
    {60, 0x4D, "I"},          {61, 0x41, "J"},          {62, 0x45, "K"},
    {63, 0x40, "L"},          {64, 0x65, "M"},          {65, 0x63, "N"},
    {66, 0x48, "O"},          {67, 0x4A, "P"},          {68, 0x6F, "Q"},
    {69, 0x68, "R"},          {70, 0x7E, "S"},          {71, 0x6D, "T"},
    {72, 0x4B, "U"},          {73, 0x50, "V"},          {74, 0x6E, "W"},
    {75, 0x56, "X"},          {76, 0x6B, "Y"},          {77, 0x57, "Z"},
    {78, 0x0C, "RETURN"},     {79, 0xC0, "CTRL_L"},     {80, 0xE8, "CTRL_R"},
    {81, 0x40, "SHIFT"},      {82, 0x7C, "CAPSLOCK"},   {83, 0x1C, "ESC"},
    {84, 0x21, "SPACE"},      {85, 0x86, "LEFT"},       {86, 0x8E, "UP"},
    {87, 0x87, "RIGHT"},      {88, 0x8F, "DOWN"},       {89, 0x03, "F1"},
    {90, 0x04, "F2"},         {91, 0x13, "F3"},         {92, 0x14, "F4"},
    {93, 0x75, "@"},          {94, 0x42, ":"},          {95, 0x20, ","},
    {96, 0x22, "."},          {97, 0x26, "/"},          {98, 0x07, "*"},
    {99, 0x36, "<"},          {100, 0x37, ">"},         {101, 0x66, "?"},
    {102, 0x4F, "|"},         {103, 0x62, "]"},         {104, 0x60, "["},
    {105, 0x46, "\\"},        {106, 0x47, "^"},         {107, 0xB4, "SUPPR"},
    {108, 0x11, "HELP"},      {109, 0x27, "ATARI"},     {110, 0x76, "CLEAR"},
    {111, 0x39, "5200_START"}, {112, 0x31, "5200_PAUSE"}, {113, 0x29, "5200_RESET"},
    {114, KC_UI, "UI"},       {115, KC_COLDSTART, "COLDSTART"}, {116, KC_WARMSTART, "WARMSTART"},
    {117, KC_EXIT, "EXIT"},   {118, 0x8E, "JOY_UP"},    {119, 0x8F, "JOY_DOWN"},
    {120, 0x86, "JOY_LEFT"},  {121, 0x87, "JOY_RIGHT"}, {122, 0x21, "JOY_FIRE1"},
    {123, 0x21, "JOY_FIRE2"}, {124, 0x04, "COPTION"},   {125, 0x02, "CSELECT"},
    {126, 0x01, "CSTART"},
};
// clang-format on

// Key indices of the table's named keys, for the tables below.
enum : int {
    K_DELETE = 13,
    K_TAB = 25,
    K_RETURN = 78,
    K_CTRL_L = 79,
    K_SHIFT = 81,
    K_CAPSLOCK = 82,
    K_ESC = 83,
    K_SPACE = 84,
    K_LEFT = 85,
    K_UP = 86,
    K_RIGHT = 87,
    K_DOWN = 88,
    K_F1 = 89,
    K_F2 = 90,
    K_F3 = 91,
    K_F4 = 92,
    K_UI = 114,
    K_JOY_UP = 118,
    K_JOY_DOWN = 119,
    K_JOY_LEFT = 120,
    K_JOY_RIGHT = 121,
    K_JOY_FIRE1 = 122,
    K_JOY_FIRE2 = 123,
    K_COPTION = 124,
    K_CSELECT = 125,
    K_CSTART = 126,
};

// BEGIN CHARACTER TABLE (tools/make_skin.py reads which characters type a key)
// clang-format off
const kbd_layout_t kbd_layout[KBD_LAYOUT_SIZE] = {
    // The keys named by one printable character, found by that character.
    {0, '_'}, {1, '1'}, {2, '2'}, {3, '3'}, {4, '4'}, {5, '5'}, {6, '6'}, {7, '7'}, {8, '8'},
    {9, '9'}, {10, '0'}, {11, ';'}, {12, '-'}, {14, '!'}, {15, '"'}, {16, '#'}, {17, '$'},
    {18, '%'}, {19, '&'}, {20, '\''}, {21, '('}, {22, ')'}, {23, '+'}, {24, '='},
    {26, 'a'}, {27, 'b'}, {28, 'c'}, {29, 'd'}, {30, 'e'}, {31, 'f'}, {32, 'g'}, {33, 'h'},
    {34, 'i'}, {35, 'j'}, {36, 'k'}, {37, 'l'}, {38, 'm'}, {39, 'n'}, {40, 'o'}, {41, 'p'},
    {42, 'q'}, {43, 'r'}, {44, 's'}, {45, 't'}, {46, 'u'}, {47, 'v'}, {48, 'w'}, {49, 'x'},
    {50, 'y'}, {51, 'z'}, {52, 'A'}, {53, 'B'}, {54, 'C'}, {55, 'D'}, {56, 'E'}, {57, 'F'},
    {58, 'G'}, {59, 'H'}, {60, 'I'}, {61, 'J'}, {62, 'K'}, {63, 'L'}, {64, 'M'}, {65, 'N'},
    {66, 'O'}, {67, 'P'}, {68, 'Q'}, {69, 'R'}, {70, 'S'}, {71, 'T'}, {72, 'U'}, {73, 'V'},
    {74, 'W'}, {75, 'X'}, {76, 'Y'}, {77, 'Z'}, {93, '@'}, {94, ':'}, {95, ','}, {96, '.'},
    {97, '/'}, {98, '*'}, {99, '<'}, {100, '>'}, {101, '?'}, {102, '|'}, {103, ']'},
    {104, '['}, {105, '\\'}, {106, '^'},
    // The blank types SPACE; control characters type the named keys.
    {K_SPACE, ' '}, {K_CTRL_L, 3}, {K_DELETE, 9}, {K_ESC, 11}, {K_UI, KBD_UI_CHAR}, {K_F1, 13},
    {K_F2, 14}, {K_F3, 15}, {K_F4, 16}, {K_SHIFT, 22}, {K_RETURN, 23}, {K_TAB, 24},
    {K_CAPSLOCK, 26}, {K_COPTION, 28}, {K_CSELECT, 29}, {K_CSTART, 30},
    // The cursor keys are found by no character.
    {K_DOWN, -1}, {K_LEFT, -1}, {K_RIGHT, -1}, {K_UP, -1},
};
// clang-format on
// END CHARACTER TABLE

// clang-format off
// Default sets, by button index: UP RIGHT DOWN LEFT, Y B X A, SELECT START L R, JOY_FIRE,
// then the stick's second entries JOY_UP JOY_RIGHT JOY_DOWN JOY_LEFT.
const int loc_default_mapping[KBD_MAX_ENTRIES] = {
    K_UP,        K_RIGHT,        K_DOWN,        K_LEFT,                                   // d-pad: cursor keys
    K_SPACE,     K_CSTART,       K_JOY_FIRE1,   K_JOY_FIRE2,                              // Y B X A
    KBD_UNASSIGNED, KBD_UNASSIGNED, KBD_LTRIGGER_MAPPING, KBD_RTRIGGER_MAPPING,           // SELECT START L R
    K_JOY_FIRE1,                                                                          // stick pressed
    K_JOY_UP,    K_JOY_RIGHT,    K_JOY_DOWN,    K_JOY_LEFT,                               // stick: joystick
};
const int loc_default_mapping_L[KBD_MAX_ENTRIES] = {
    K_JOY_UP,    K_JOY_RIGHT,    K_JOY_DOWN,    K_JOY_LEFT,
    K_ESC,       K_CSTART,       K_JOY_FIRE1,   K_JOY_FIRE2,
    KBD_UNASSIGNED, KBD_UNASSIGNED, KBD_LTRIGGER_MAPPING, KBD_RTRIGGER_MAPPING,
    K_JOY_FIRE1,
    K_UP,        K_RIGHT,        K_DOWN,        K_LEFT,
};
const int loc_default_mapping_R[KBD_MAX_ENTRIES] = {
    K_JOY_UP,    K_JOY_RIGHT,    K_JOY_DOWN,    K_JOY_LEFT,
    K_RETURN,    K_SPACE,        K_JOY_FIRE1,   K_JOY_FIRE2,
    KBD_UNASSIGNED, KBD_UNASSIGNED, KBD_LTRIGGER_MAPPING, KBD_RTRIGGER_MAPPING,
    K_JOY_FIRE1,
    K_UP,        K_RIGHT,        K_DOWN,        K_LEFT,
};
// While the built-in emulator menu runs: Y RETURN, B SPACE, L ESC, R CSTART.
const int loc_ui_mapping[KBD_MAX_ENTRIES] = {
    K_UP,        K_RIGHT,        K_DOWN,        K_LEFT,
    K_RETURN,    K_SPACE,        K_JOY_FIRE1,   K_JOY_FIRE2,
    KBD_UNASSIGNED, KBD_UNASSIGNED, K_ESC,      K_CSTART,
    K_JOY_FIRE1,
    K_JOY_UP,    K_JOY_RIGHT,    K_JOY_DOWN,    K_JOY_LEFT,
};

const char *const loc_button_name[3 * KBD_MAX_ENTRIES] = {
    "UP", "RIGHT", "DOWN", "LEFT", "Y", "B", "X", "A", "SELECT", "START", "LTRIGGER", "RTRIGGER",
    "JOY_FIRE", "JOY_UP", "JOY_RIGHT", "JOY_DOWN", "JOY_LEFT",
    "L_UP", "L_RIGHT", "L_DOWN", "L_LEFT", "L_Y", "L_B", "L_X", "L_A", "L_SELECT", "L_START", "L_LTRIGGER",
    "L_RTRIGGER", "L_JOY_FIRE", "L_JOY_UP", "L_JOY_RIGHT", "L_JOY_DOWN", "L_JOY_LEFT",
    "R_UP", "R_RIGHT", "R_DOWN", "R_LEFT", "R_Y", "R_B", "R_X", "R_A", "R_SELECT", "R_START", "R_LTRIGGER",
    "R_RTRIGGER", "R_JOY_FIRE", "R_JOY_UP", "R_JOY_RIGHT", "R_JOY_DOWN", "R_JOY_LEFT",
};
// clang-format on

int psp_kbd_mapping[KBD_MAX_ENTRIES];
int psp_kbd_mapping_L[KBD_MAX_ENTRIES];
int psp_kbd_mapping_R[KBD_MAX_ENTRIES];

int ret_key_code = KC_NONE;
int loc_button_press[KBD_BUTTONS];
int loc_button_release[KBD_BUTTONS];
int release_pending = 0;
int first_time = 1;
int64_t first_time_stamp = -1;
int psp_kbd_presses[KBD_MAX_ENTRIES] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int kbd_ltrigger_mapping_active = 0;
int kbd_rtrigger_mapping_active = 0;
int psp_kbd_mode_ui = 0;
int loc_restore_mapping[KBD_MAX_ENTRIES];
int danzeff_mode = 0;
int danzeff_atari_pending = 0;
int danzeff_atari_key = 0;
uint32_t danzeff_pressed = 0;
uint32_t danzeff_last_buttons = 0;
int command_mode = 0;
char command_keys[KBD_COMMAND_MAX + 1];
int command_size = 0;
int command_index = 0;
int command_atari_pending = 0;
int command_atari_key = 0;
uint32_t loc_last_event_time = 0;
uint32_t loc_button_data[2] = {0, 0};

constexpr uint32_t START_MENU_DELAY_US = 799999; // the main menu opens by itself after 0.8 s
constexpr uint32_t DANZEFF_HOLD_US = 300000;     // a character typed on the keyboard is held 0.3 s
constexpr uint32_t DANZEFF_READ_US = 150000;     // the keyboard is read at most every 0.15 s
constexpr uint32_t COMMAND_STEP_US = 100000;     // the command player holds and waits 0.1 s
constexpr int CONSOL_NONE = 7;                   // key_consol with no console key held

static void clear_trigger_flags(void) {
    kbd_ltrigger_mapping_active = kbd_rtrigger_mapping_active = 0;
}

static void copy_set(int *to, const int *from) {
    memcpy(to, from, KBD_MAX_ENTRIES * sizeof(int));
}

void psp_kbd_reset_mapping(void) {
    copy_set(psp_kbd_mapping, loc_default_mapping);
    copy_set(psp_kbd_mapping_L, loc_default_mapping_L);
    copy_set(psp_kbd_mapping_R, loc_default_mapping_R);
}

// ---- Pressing and releasing one entry of the key table ----

// What an entry does when pressed: a key sets the frame's key code, a joystick entry holds its
// direction or fire, a console key holds its bit. Anything else (negative entries, values
// beyond the table) does nothing.
static void press_entry(int entry) {
    key_consol = CONSOL_NONE;
    if ((unsigned)entry <= (unsigned)ATARIK_LAST_KEY) {
        ret_key_code = psp_atari_key_info[entry].code;
    } else if (entry >= ATARIK_JOY_FIRST && entry <= ATARIK_JOY_LAST) {
        joystick_states[entry - ATARIK_JOY_FIRST] = 1;
        ret_key_code = KC_NONE;
    } else if (entry >= ATARIK_CONSOL_FIRST && entry <= ATARIK_CONSOL_LAST) {
        key_consol = ~psp_atari_key_info[entry].code & CONSOL_NONE;
    }
}

static void release_entry(int entry) {
    key_consol = CONSOL_NONE;
    if ((unsigned)entry <= (unsigned)ATARIK_LAST_KEY) {
        ret_key_code = KC_NONE;
    } else if (entry >= ATARIK_JOY_FIRST && entry <= ATARIK_JOY_LAST) {
        joystick_states[entry - ATARIK_JOY_FIRST] = 0;
        ret_key_code = KC_NONE;
    } else if (entry >= ATARIK_CONSOL_FIRST && entry <= ATARIK_CONSOL_LAST) {
        key_consol = psp_atari_key_info[entry].code | CONSOL_NONE;
    }
}

// ---- Decoding one button ----

static void psp_kbd_enter_danzeff(void);

// The entry of the set in use for a mapping index.
static int active_entry(int index) {
    if (kbd_ltrigger_mapping_active) return psp_kbd_mapping_L[index];
    if (kbd_rtrigger_mapping_active) return psp_kbd_mapping_R[index];
    return psp_kbd_mapping[index];
}

// held: the button was already down in the previous reading. A held button keeps the entry
// its press chose, so letting go of a trigger while still holding a button neither types the
// other set's key nor leaves the first one's joystick direction held.
static void atari_decode_key(int index, int pressed, int held) {
    if (!psp_kbd_mode_ui && !ATARI.psp_joystick_cursor) {
        if (index >= KBD_UP && index <= KBD_LEFT)
            index += KBD_JOY_UP;
        else if (index >= KBD_JOY_UP && index <= KBD_JOY_LEFT)
            index -= KBD_JOY_UP;
    }
    if (index == KBD_START) {
        if (pressed) psp_kbd_enter_danzeff();
        return;
    }
    if (index == KBD_SELECT) {
        if (pressed) {
            if (!psp_kbd_mode_ui) psp_main_menu();
            clear_trigger_flags();
        }
        return;
    }
    const int entry = psp_kbd_mapping[index];
    if (entry == KBD_LTRIGGER_MAPPING) {
        kbd_ltrigger_mapping_active = pressed;
        kbd_rtrigger_mapping_active = 0;
    } else if (entry == KBD_RTRIGGER_MAPPING) {
        kbd_rtrigger_mapping_active = pressed;
        kbd_ltrigger_mapping_active = 0;
    }
    if (pressed) {
        if (entry < 0) return;
        if (!held || psp_kbd_presses[index] < 0) psp_kbd_presses[index] = active_entry(index);
        press_entry(psp_kbd_presses[index]);
    } else {
        release_entry(psp_kbd_presses[index]);
        psp_kbd_presses[index] = -1;
    }
}

// ---- On-screen keyboard mode and command player ----

static void leave_danzeff(void) {
    danzeff_mode = 0;
    danzeff_atari_key = 0;
    danzeff_atari_pending = 0;
}

constexpr uint32_t DANZEFF_STICK_BITS = GP2X_CTRL_UP | GP2X_CTRL_DOWN | GP2X_CTRL_LEFT | GP2X_CTRL_RIGHT;

// One poll of the buttons while the keyboard is up. The keyboard is read only every 0.15 s,
// so a press between two reads (a PC key's tap lasts a few milliseconds) is kept until the
// next read; a button let go is no longer held, so pressing it again counts.
static void danzeff_poll(gp2xCtrlData *c) {
    gp2xCtrlPeekBufferPositive(c);
    danzeff_pressed |= c->buttons & ~danzeff_last_buttons & ~DANZEFF_STICK_BITS;
    danzeff_last_buttons = c->buttons;
    danzeff_hold_current(danzeff_holding & c->buttons);
}

static void psp_kbd_enter_danzeff(void) {
    if (psp_kbd_mode_ui) return;
    gp2xCtrlData c;
    if (!danzeff_mode) {
        clear_trigger_flags();
        danzeff_mode = 1;
        // The START press that opened the keyboard neither types nor closes it.
        danzeff_hold_current(loc_button_data[0]);
        danzeff_last_buttons = loc_button_data[0];
        danzeff_pressed = 0;
    }
    danzeff_poll(&c);
    if (danzeff_atari_pending) {
        press_entry(danzeff_atari_key);
        if (c.timestamp - loc_last_event_time > DANZEFF_HOLD_US) {
            loc_last_event_time = c.timestamp;
            danzeff_atari_pending = 0;
            release_entry(danzeff_atari_key);
        }
        return;
    }
    if (c.timestamp - loc_last_event_time <= DANZEFF_READ_US) return;
    loc_last_event_time = c.timestamp;
    danzeff_poll(&c);
    const int character = danzeff_readInput(c.buttons | danzeff_pressed);
    danzeff_pressed = 0;
    if (character == 0) return;
    if (character == DANZEFF_SELECT) {
        leave_danzeff();
        psp_main_menu();
        clear_trigger_flags();
        psp_kbd_wait_no_button();
    } else if (character == DANZEFF_START) {
        leave_danzeff();
        psp_kbd_wait_no_button();
    } else if (character == KBD_UI_CHAR) {
        psp_kbd_run_command_ui();
        leave_danzeff();
        psp_kbd_wait_no_button();
    } else {
        const int key = atari_get_key_from_ascii(character);
        if (key < 0) return;
        danzeff_atari_key = key;
        danzeff_atari_pending = 1;
        press_entry(key);
    }
}

static void end_command(void) {
    command_mode = 0;
    command_index = command_size = 0;
    command_atari_pending = 0;
    command_atari_key = 0;
}

static void psp_kbd_enter_command(void) {
    gp2xCtrlData c;
    gp2xCtrlPeekBufferPositive(&c);
    if (command_atari_pending) {
        press_entry(command_atari_key);
        if (c.timestamp - loc_last_event_time > COMMAND_STEP_US) {
            loc_last_event_time = c.timestamp;
            command_atari_pending = 0;
            release_entry(command_atari_key);
        }
        return;
    }
    if (c.timestamp - loc_last_event_time <= COMMAND_STEP_US) return;
    loc_last_event_time = c.timestamp;
    if (command_index >= command_size) {
        end_command();
        return;
    }
    const int key = atari_get_key_from_ascii((unsigned char)command_keys[command_index++]);
    if (key < 0) return;
    command_atari_key = key;
    command_atari_pending = 1;
    press_entry(key);
}

void psp_kbd_run_command(const char *keys) {
    snprintf(command_keys, sizeof command_keys, "%s", keys);
    command_size = (int)strlen(command_keys);
    command_mode = 1;
    command_index = 0;
    command_atari_pending = 0;
    command_atari_key = 0;
}

void psp_kbd_run_command_ui(void) {
    const char ui[] = {(char)KBD_UI_CHAR, '\0'};
    psp_kbd_run_command(ui);
}

// ---- One frame ----

static void clear_button_flags(void) {
    memset(loc_button_press, 0, sizeof loc_button_press);
    memset(loc_button_release, 0, sizeof loc_button_release);
    release_pending = 0;
}

// The start-up phase: the machine runs without the menu for 0.8 s, unless a button is held;
// then the main menu opens. 1 while the phase goes on (the frame's key is KC_NONE). A run
// that starts a file or a number of frames from the command line ends the phase at once
// without the menu.
static int start_up(void) {
    psp_kbd_reset_mapping();
    atari_kbd_load();
    gp2xCtrlData c;
    gp2xCtrlPeekBufferPositive(&c);
    if (first_time_stamp < 0) first_time_stamp = c.timestamp;
    if (psp_main_menu_at_startup && c.buttons == 0 &&
        c.timestamp - (uint32_t)first_time_stamp <= START_MENU_DELAY_US)
        return 1;
    clear_button_flags();
    first_time = 0;
    loc_button_data[0] = c.buttons;
    loc_button_data[1] = c.timestamp;
    if (psp_main_menu_at_startup) psp_main_menu();
    clear_trigger_flags();
    return 0;
}

// Releases of the previous frame, then this frame's presses; a key released between two frames
// stays down for one frame more.
static void decode_buttons(void) {
    if (release_pending) {
        release_pending = 0;
        for (int i = 0; i < KBD_BUTTONS; i++) {
            if (!loc_button_release[i]) continue;
            loc_button_release[i] = loc_button_press[i] = 0;
            atari_decode_key(i, 0, 0);
        }
    }
    gp2xCtrlData c;
    gp2xCtrlPeekBufferPositive(&c);
    const uint32_t before = loc_button_data[0];
    for (int i = 0; i < KBD_BUTTONS; i++) {
        const uint32_t bit = 1u << i;
        if (c.buttons & bit)
            loc_button_press[i] = 1;
        else if (before & bit)
            loc_button_release[i] = 1;
    }
    loc_button_data[0] = c.buttons;
    loc_button_data[1] = c.timestamp;
    for (int i = 0; i < KBD_BUTTONS; i++) {
        if (!loc_button_press[i]) continue;
        loc_button_press[i] = 0;
        release_pending = 0;
        atari_decode_key(i, 1, (before >> i) & 1);
    }
    for (int i = 0; i < KBD_BUTTONS; i++)
        if (loc_button_release[i]) release_pending = 1;
}

static int key_of_the_buttons(void) {
    if (first_time) {
        if (start_up()) return KC_NONE;
        return ret_key_code;
    }
    if (command_mode)
        psp_kbd_enter_command();
    else if (danzeff_mode)
        psp_kbd_enter_danzeff();
    else
        decode_buttons();
    return ret_key_code;
}

// The reset keys reset here, so that a program started from a file boots again, and the
// screenshot keys say where the picture went; inside the emulator menu they are its shortcuts.
static int front_end_key(int key) {
    if (psp_kbd_mode_ui) return key;
    switch (key) {
    case KC_COLDSTART:
    case KC_WARMSTART: atari_reset_machine(key == KC_COLDSTART); return KC_NONE;
    case KC_SCREENSHOT:
    case KC_SCREENSHOT_INTERLACE: psp_menu_save_screenshot(key == KC_SCREENSHOT_INTERLACE); return KC_NONE;
    default: return key;
    }
}

int psp_update_keys(void) {
    int key = key_of_the_buttons();
#ifndef ZELMORIX_HANDHELD
    if (desktop_input) key = desktop_input_key_code(key);
#endif
    return front_end_key(key);
}

int psp_kbd_is_danzeff_mode(void) {
    return danzeff_mode;
}

void psp_kbd_display_active_mapping(void) {
    const uint16_t blue = psp_sdl_rgb(0, 0, 255);
    psp_sdl_fill_rectangle(0, 0, 10, 3, kbd_ltrigger_mapping_active ? blue : 0, 0);
    psp_sdl_fill_rectangle(309, 0, 10, 3, kbd_rtrigger_mapping_active ? blue : 0, 0);
    psp_menu_draw_notice();
}

// The emulator menu takes the keys: the on-screen keyboard closes, as it would stop reading
// the buttons under the menu.
void psp_kbd_enter_ui_mapping(void) {
    leave_danzeff();
    psp_kbd_mode_ui = 1;
    copy_set(loc_restore_mapping, psp_kbd_mapping);
    copy_set(psp_kbd_mapping, loc_ui_mapping);
}

void psp_kbd_leave_ui_mapping(void) {
    copy_set(psp_kbd_mapping, loc_restore_mapping);
    psp_kbd_mode_ui = 0;
}

uint32_t psp_kbd_buttons_of_entry(int entry) {
    const int *set = psp_kbd_mode_ui ? loc_restore_mapping : psp_kbd_mapping;
    uint32_t buttons = 0;
    for (int b = 0; b < KBD_BUTTONS; b++) {
        if (b == KBD_START || b == KBD_SELECT) continue; // the keyboard and the menu
        // The d-pad gives the stick's second entries unless it drives the cursor keys.
        const int index = b <= KBD_LEFT && !ATARI.psp_joystick_cursor ? b + KBD_JOY_UP : b;
        if (set[index] == entry) buttons |= 1u << b;
    }
    return buttons;
}

int atari_get_key_from_ascii(int character) {
    if (character < 0) return -1; // the cursor keys' -1 is no character
    for (const kbd_layout_t &pair : kbd_layout)
        if (pair.character == character) return pair.key_index;
    return -1;
}

// ---- Keyboard-mapping files ----

constexpr int KBD_LINE_MAX = 511; // characters of one line of a ".kbd" file

constexpr int KBD_FILE_MAX = 64 * 1024; // bytes of a ".kbd" file read at most (51 short lines are written)

// Written whole beside the old file and put in its place, so a failed save keeps the old one.
int psp_kbd_save_mapping(const char *path) {
    Util_SafeFile f;
    if (!Util_SafeBegin(&f, path)) return 1;
    const int *sets[3] = {psp_kbd_mapping, psp_kbd_mapping_L, psp_kbd_mapping_R};
    bool ok = true;
    for (int s = 0; s < 3; s++)
        for (int i = 0; i < KBD_MAX_ENTRIES; i++)
            ok = ok && fprintf(f.fp, "%s=%d\n", loc_button_name[s * KBD_MAX_ENTRIES + i], sets[s][i]) >= 0;
    return Util_SafeCommit(&f, ok) ? 0 : 1;
}

// An entry's value: a whole decimal number (blanks around it allowed) that names nothing,
// a trigger set or a key of the table. 0 for anything else, which leaves the entry as it was.
static int parse_entry(const char *text, int *value) {
    char *end;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (end == text || errno != 0) return 0;
    while (*end == ' ' || *end == '\t')
        end++;
    if (*end != '\0' || v < KBD_RTRIGGER_MAPPING || v >= KBD_ALL_KEYS) return 0;
    *value = (int)v;
    return 1;
}

// Store one "NAME=VALUE" line into the sets; lines of other forms change nothing.
static void read_mapping_line(char *line, int *entries) {
    line[strcspn(line, "\r")] = '\0';
    if (line[0] == '#') return;
    char *equals = strchr(line, '=');
    if (equals == nullptr) return;
    *equals = '\0';
    int value;
    if (!parse_entry(equals + 1, &value)) return;
    for (int i = 0; i < 3 * KBD_MAX_ENTRIES; i++)
        if (strcasecmp(line, loc_button_name[i]) == 0) entries[i] = value;
}

// One line without its line feed, at most KBD_LINE_MAX bytes; overlong is set when it was
// longer (the rest is read and dropped). 0 at the end of the file, and once *budget bytes of
// the file have been read.
static int read_line(FILE *fp, char *line, int *overlong, int *budget) {
    int n = 0, c = EOF;
    *overlong = 0;
    while (*budget > 0 && (c = getc(fp)) != EOF && c != '\n') {
        --*budget;
        if (n < KBD_LINE_MAX)
            line[n++] = (char)c;
        else
            *overlong = 1;
    }
    line[n] = '\0';
    if (*budget <= 0 && c != '\n') return 0; // a line cut by the end of the budget is dropped
    if (c == '\n') --*budget;
    return c != EOF || n > 0;
}

int psp_kbd_load_mapping(const char *path) {
    clear_trigger_flags();
    FILE *fp = Util_fopenRegular(path, "r");
    if (fp == nullptr) return 1;
    int entries[3 * KBD_MAX_ENTRIES];
    copy_set(entries, loc_default_mapping);
    copy_set(entries + KBD_MAX_ENTRIES, loc_default_mapping_L);
    copy_set(entries + 2 * KBD_MAX_ENTRIES, loc_default_mapping_R);
    char line[KBD_LINE_MAX + 1];
    int overlong, budget = KBD_FILE_MAX;
    while (read_line(fp, line, &overlong, &budget))
        if (!overlong) read_mapping_line(line, entries); // a cut line could read as another
    fclose(fp);
    copy_set(psp_kbd_mapping, entries);
    copy_set(psp_kbd_mapping_L, entries + KBD_MAX_ENTRIES);
    copy_set(psp_kbd_mapping_R, entries + 2 * KBD_MAX_ENTRIES);
    return 0;
}

static void game_mapping_path(char *path, size_t size) {
    snprintf(path, size, "%s/kbd/%s.kbd", ATARI.atari_home_dir, ATARI.atari_save_name);
}

int atari_kbd_save(void) {
    char dir[300], path[600];
    snprintf(dir, sizeof dir, "%s/kbd", ATARI.atari_home_dir);
    mkdir(dir, 0777); // the directory may exist already
    game_mapping_path(path, sizeof path);
    return psp_kbd_save_mapping(path);
}

int atari_kbd_load(void) {
    char path[600];
    game_mapping_path(path, sizeof path);
    struct stat st;
    if (stat(path, &st) != 0) return 1;
    return psp_kbd_load_mapping(path);
}
