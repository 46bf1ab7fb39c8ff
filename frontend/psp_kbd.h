// The key mapper: once per frame the button mask becomes what the emulated machine gets, one
// Atari key code (the result of psp_update_keys, which becomes key_code), the console keys
// (key_consol) and the front end's joystick (joystick_states). Three mapping sets (standard,
// while L is held, while R is held) say what each button does; the on-screen keyboard mode
// and the command player type one character at a time through the character table; the
// built-in emulator menu gets its own mapping while it runs. The sets are read from and
// written to ".kbd" files.
// It does not read buttons (frontend/gp2x_psp), draw the on-screen keyboard
// (frontend/psp_danzeff) or run the main menu (frontend/psp_menu).
// Needs: gp2xCtrlPeekBufferPositive, danzeff_readInput/danzeff_hold_current, psp_main_menu,
//        psp_sdl_fill_rectangle; the PC keyboard's keys (host/desktop_input, desktop build).
// Gives: psp_update_keys, the key table, the character table, the mapping sets and files.
#pragma once
#include <cstdint>

constexpr int KBD_MAX_ENTRIES = 17;  // buttons 0-12 and the second entries of the stick 13-16
constexpr int KBD_BUTTONS = 13;      // buttons that are decoded: bits 0-12 of the mask
constexpr int KBD_ALL_KEYS = 127;    // entries of psp_atari_key_info
constexpr int KBD_LAYOUT_SIZE = 110; // pairs of kbd_layout
constexpr int KBD_COMMAND_MAX = 128; // characters of one command

// Button indices of the mapping sets.
constexpr int KBD_UP = 0;
constexpr int KBD_RIGHT = 1;
constexpr int KBD_DOWN = 2;
constexpr int KBD_LEFT = 3;
constexpr int KBD_TRIANGLE = 4; // Y
constexpr int KBD_CIRCLE = 5;   // B
constexpr int KBD_CROSS = 6;    // X
constexpr int KBD_SQUARE = 7;   // A
constexpr int KBD_SELECT = 8;
constexpr int KBD_START = 9;
constexpr int KBD_LTRIGGER = 10;
constexpr int KBD_RTRIGGER = 11;
constexpr int KBD_FIRE = 12;
constexpr int KBD_JOY_UP = 13;
constexpr int KBD_JOY_RIGHT = 14;
constexpr int KBD_JOY_DOWN = 15;
constexpr int KBD_JOY_LEFT = 16;

// Entries of a mapping set besides key indices.
constexpr int KBD_UNASSIGNED = -1;       // the button does nothing
constexpr int KBD_LTRIGGER_MAPPING = -2; // selects the left-trigger set while held
constexpr int KBD_RTRIGGER_MAPPING = -3; // selects the right-trigger set while held

// Ranges of the key table.
constexpr int ATARIK_LAST_KEY = 117;  // 0-117: Atari key codes (114-117 special codes)
constexpr int ATARIK_JOY_FIRST = 118; // 118-123: joystick_states[index - 118]
constexpr int ATARIK_JOY_LAST = 123;
constexpr int ATARIK_CONSOL_FIRST = 124; // 124-126: console keys (code = console bit)
constexpr int ATARIK_CONSOL_LAST = 126;
// Key indices named elsewhere.
constexpr int ATARIK_SPACE = 84;
constexpr int ATARIK_UI = 114;
constexpr int ATARIK_JOY_FIRE1 = 122;
constexpr int ATARIK_CSTART = 126;

constexpr int KBD_UI_CHAR = 12; // the character of the key UI: opens the built-in emulator menu

struct psp_atari_key_t {
    int index;        // its own index
    int code;         // Atari key code, special code or console bit
    const char *name; // at most 11 characters, shown by the key-mapping menu
};
struct kbd_layout_t {
    int key_index; // index in psp_atari_key_info
    int character; // -1: found by no character
};

// Tables.
extern const psp_atari_key_t psp_atari_key_info[KBD_ALL_KEYS];
extern const kbd_layout_t kbd_layout[KBD_LAYOUT_SIZE];
extern const int loc_default_mapping[KBD_MAX_ENTRIES];
extern const int loc_default_mapping_L[KBD_MAX_ENTRIES];
extern const int loc_default_mapping_R[KBD_MAX_ENTRIES];
extern const int loc_ui_mapping[KBD_MAX_ENTRIES];
// Names of the entries in ".kbd" files, standard set ("UP" ... "JOY_LEFT"), then "L_" and "R_".
extern const char *const loc_button_name[3 * KBD_MAX_ENTRIES];

// The active mapping sets.
extern int psp_kbd_mapping[KBD_MAX_ENTRIES];
extern int psp_kbd_mapping_L[KBD_MAX_ENTRIES];
extern int psp_kbd_mapping_R[KBD_MAX_ENTRIES];

// Mapper state.
extern int ret_key_code;                         // the key code handed out
extern int loc_button_press[KBD_BUTTONS];        // the button is to be decoded as pressed
extern int loc_button_release[KBD_BUTTONS];      // ... as released
extern int release_pending;                      // releases act at the start of the next frame
extern int first_time;                           // the start-up phase is still on
extern int64_t first_time_stamp;                 // time of the first start-up call, -1 before it
extern int psp_kbd_presses[KBD_MAX_ENTRIES];     // entry each button pressed, -1 for none
extern int kbd_ltrigger_mapping_active;          // the left-trigger set is in use
extern int kbd_rtrigger_mapping_active;          // the right-trigger set is in use
extern int psp_kbd_mode_ui;                      // the built-in menu's mapping is installed
extern int loc_restore_mapping[KBD_MAX_ENTRIES]; // the standard set saved meanwhile
extern int danzeff_mode;                         // the on-screen keyboard is up
extern int danzeff_atari_pending;                // a typed key is being held
extern int danzeff_atari_key;                    // its key index
extern uint32_t danzeff_pressed;                 // buttons pressed since the keyboard's last read
extern uint32_t danzeff_last_buttons;            // the buttons of the keyboard's last poll
extern int command_mode;                         // the command player runs
extern char command_keys[KBD_COMMAND_MAX + 1];   // its characters
extern int command_size;                         // how many
extern int command_index;                        // the next one
extern int command_atari_pending;                // a character's key is being held
extern int command_atari_key;                    // its key index
extern uint32_t loc_last_event_time;             // last typed or released character, microseconds
extern uint32_t loc_button_data[2];              // the previous reading: mask, time stamp

// One frame: the key code for it (start-up, command player, on-screen keyboard, buttons).
int psp_update_keys(void);
// 1 while the on-screen keyboard is up.
int psp_kbd_is_danzeff_mode(void);
// The trigger-set indicator: an 11x4 mark at each top corner, blue while its set is active;
// and the front end's notice (frontend/psp_menu) at the bottom.
void psp_kbd_display_active_mapping(void);
// Start typing the characters of keys one after the other (at most 128).
void psp_kbd_run_command(const char *keys);
// Queue the UI key: the next frames open the built-in emulator menu.
void psp_kbd_run_command_ui(void);
// The built-in emulator menu's mapping in, and the standard set back.
void psp_kbd_enter_ui_mapping(void);
void psp_kbd_leave_ui_mapping(void);
// The default sets into the active sets.
void psp_kbd_reset_mapping(void);
// Write the active sets as a ".kbd" file; 0, or 1 when it cannot be written.
int psp_kbd_save_mapping(const char *path);
// Read a ".kbd" file into the active sets; 0, or 1 when it cannot be opened. Both trigger
// flags are cleared in either case.
int psp_kbd_load_mapping(const char *path);
// The game's own mapping file "<home>/kbd/<save name>.kbd": written, or read when it exists.
int atari_kbd_save(void);
int atari_kbd_load(void);
// The buttons (mask bits 0-12) whose press gives entry of the standard set, the stick's
// second entries on the d-pad as the mapper decodes them (the set saved while the built-in
// menu has its own).
uint32_t psp_kbd_buttons_of_entry(int entry);
// Key index of a character by the character table, or -1.
int atari_get_key_from_ascii(int character);
