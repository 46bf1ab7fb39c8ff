// Desktop input. Keys are sorted at press time into: modifiers, keys that hold a handheld
// button, console keys, one-frame special keys, and keys that type an Atari key; a release
// undoes what its press did.
#include "host/desktop_input.h"
#include "core/atari.h"
#include "core/log.h"
#include "devices/input.h"
#include "frontend/gp2x_psp.h"
#include "frontend/psp_kbd.h"
#include "frontend/psp_menu.h"
#include <cstdlib>
#include <cstring>

int desktop_input = 1;
uint32_t desktop_key_bits[SDLK_LAST];
uint32_t desktop_pad_buttons[DESKTOP_PADS];
uint32_t desktop_pad_axes[DESKTOP_PADS][DESKTOP_PAD_AXES];
uint32_t desktop_pad_hat[DESKTOP_PADS];
desktop_held_key desktop_keys[DESKTOP_HELD_KEYS];
int desktop_key_count = 0;
int desktop_shift = 0;
int desktop_control = 0;
int desktop_consol = 0;
int desktop_consol_applied = 0;
int desktop_once = KC_NONE;

constexpr int ATARI_SHIFT = 0x40;   // key code bit: Shift held
constexpr int ATARI_CONTROL = 0x80; // key code bit: Control held
constexpr int CONSOL_START = 1, CONSOL_SELECT = 2, CONSOL_OPTION = 4;

// PC keys that hold a handheld button. The arrow keys are here too, unless left Ctrl is held.
struct ButtonKey {
    SDLKey sym;
    uint32_t bits;
};
// clang-format off
static constexpr ButtonKey button_keys[] = {
    {SDLK_UP, GP2X_CTRL_UP},           {SDLK_DOWN, GP2X_CTRL_DOWN},
    {SDLK_LEFT, GP2X_CTRL_LEFT},       {SDLK_RIGHT, GP2X_CTRL_RIGHT},
    {SDLK_RCTRL, GP2X_CTRL_X},         {SDLK_LALT, GP2X_CTRL_X},         // fire
    {SDLK_RALT, GP2X_CTRL_A},                                              // second fire
    {SDLK_PAGEUP, GP2X_CTRL_LTRIGGER}, {SDLK_PAGEDOWN, GP2X_CTRL_RTRIGGER}, // trigger sets
    {SDLK_F1, GP2X_CTRL_SELECT},                                           // the front end's menu
    {SDLK_F12, GP2X_CTRL_START},                                           // the on-screen keyboard
    {SDLK_KP_PLUS, GP2X_CTRL_VOLUP},   {SDLK_KP_MINUS, GP2X_CTRL_VOLDOWN},
};
// clang-format on

// While a front-end menu has the buttons, PC keys hold the buttons that act there, by the menu
// open: Return acts, Escape leaves, Left/Right or +/- change a value, Page Up/Down page. The
// arrow keys, F1 (SELECT), F12 (START) and the letters Y, B, X and A are those buttons in every
// menu; no key types an Atari key meanwhile.
// clang-format off
static constexpr ButtonKey menu_keys_all[] = {
    {SDLK_UP, GP2X_CTRL_UP},     {SDLK_DOWN, GP2X_CTRL_DOWN}, {SDLK_LEFT, GP2X_CTRL_LEFT}, {SDLK_RIGHT, GP2X_CTRL_RIGHT},
    {SDLK_F1, GP2X_CTRL_SELECT}, {SDLK_F12, GP2X_CTRL_START},
    {SDLK_y, GP2X_CTRL_Y},       {SDLK_b, GP2X_CTRL_B},       {SDLK_x, GP2X_CTRL_X},       {SDLK_a, GP2X_CTRL_A},
};
// The main menu: Return acts (Y), Left/Right and +/- step the slot or the volume (X/B).
static constexpr ButtonKey menu_keys_main[] = {
    {SDLK_RETURN, GP2X_CTRL_Y}, {SDLK_KP_ENTER, GP2X_CTRL_Y}, {SDLK_SPACE, GP2X_CTRL_Y},
    {SDLK_RIGHT, GP2X_CTRL_B},  {SDLK_PLUS, GP2X_CTRL_B},     {SDLK_EQUALS, GP2X_CTRL_B}, {SDLK_KP_PLUS, GP2X_CTRL_B},
    {SDLK_LEFT, GP2X_CTRL_X},   {SDLK_MINUS, GP2X_CTRL_X},    {SDLK_KP_MINUS, GP2X_CTRL_X},
    {SDLK_ESCAPE, GP2X_CTRL_A}, {SDLK_BACKSPACE, GP2X_CTRL_A},
};
// The settings and key-mapping menus: Return and Right/+ step on (B), Left/- back (X); Escape
// leaves keeping the changes (SELECT), Backspace leaves dropping them (A).
static constexpr ButtonKey menu_keys_values[] = {
    {SDLK_RETURN, GP2X_CTRL_B}, {SDLK_KP_ENTER, GP2X_CTRL_B}, {SDLK_SPACE, GP2X_CTRL_B},
    {SDLK_RIGHT, GP2X_CTRL_B},  {SDLK_PLUS, GP2X_CTRL_B},     {SDLK_EQUALS, GP2X_CTRL_B}, {SDLK_KP_PLUS, GP2X_CTRL_B},
    {SDLK_LEFT, GP2X_CTRL_X},   {SDLK_MINUS, GP2X_CTRL_X},    {SDLK_KP_MINUS, GP2X_CTRL_X},
    {SDLK_ESCAPE, GP2X_CTRL_SELECT}, {SDLK_BACKSPACE, GP2X_CTRL_A},
};
// Picking a key on the on-screen keyboard: the arrows choose the cell, Y/A/X/B the character,
// Page Up the page and Page Down the shift; Return or Escape goes back to the list.
static constexpr ButtonKey menu_keys_pick[] = {
    {SDLK_PAGEUP, GP2X_CTRL_LTRIGGER}, {SDLK_PAGEDOWN, GP2X_CTRL_RTRIGGER},
    {SDLK_RETURN, GP2X_CTRL_START},    {SDLK_KP_ENTER, GP2X_CTRL_START}, {SDLK_ESCAPE, GP2X_CTRL_SELECT},
};
// The file requester: Return opens or chooses (B), Backspace goes up (Y), Escape leaves (A),
// Page Up/Down move by ten, Home goes to the home directory (L), Delete deletes the file
// (after X confirms).
static constexpr ButtonKey menu_keys_files[] = {
    {SDLK_RETURN, GP2X_CTRL_B},    {SDLK_KP_ENTER, GP2X_CTRL_B},    {SDLK_SPACE, GP2X_CTRL_B},
    {SDLK_BACKSPACE, GP2X_CTRL_Y}, {SDLK_ESCAPE, GP2X_CTRL_A},      {SDLK_HOME, GP2X_CTRL_LTRIGGER},
    {SDLK_PAGEUP, GP2X_CTRL_LEFT}, {SDLK_PAGEDOWN, GP2X_CTRL_RIGHT}, {SDLK_DELETE, GP2X_CTRL_RTRIGGER},
};
// Asked to confirm: Return confirms (X), Escape does not.
static constexpr ButtonKey menu_keys_confirm[] = {
    {SDLK_RETURN, GP2X_CTRL_X}, {SDLK_KP_ENTER, GP2X_CTRL_X}, {SDLK_ESCAPE, GP2X_CTRL_A},
};
// The help pager: Page Up/Down (and Space) page; Escape, Return or Backspace leaves.
static constexpr ButtonKey menu_keys_help[] = {
    {SDLK_PAGEUP, GP2X_CTRL_LEFT},   {SDLK_PAGEDOWN, GP2X_CTRL_RIGHT}, {SDLK_SPACE, GP2X_CTRL_RIGHT},
    {SDLK_ESCAPE, GP2X_CTRL_SELECT}, {SDLK_RETURN, GP2X_CTRL_SELECT}, {SDLK_KP_ENTER, GP2X_CTRL_SELECT},
    {SDLK_BACKSPACE, GP2X_CTRL_SELECT},
};
// The on-screen keyboard: the arrows choose the cell (held), the letters Y, A, X and B the
// character (as in every menu), Page Up the page, Page Down held the shifted page; Escape,
// Return or F12 closes it, F1 opens the main menu; keypad +/- are the volume.
static constexpr ButtonKey keyboard_keys[] = {
    {SDLK_PAGEUP, GP2X_CTRL_LTRIGGER}, {SDLK_PAGEDOWN, GP2X_CTRL_RTRIGGER},
    {SDLK_ESCAPE, GP2X_CTRL_START},    {SDLK_RETURN, GP2X_CTRL_START}, {SDLK_KP_ENTER, GP2X_CTRL_START},
    {SDLK_KP_PLUS, GP2X_CTRL_VOLUP},   {SDLK_KP_MINUS, GP2X_CTRL_VOLDOWN},
};
// clang-format on

template <size_t N> static uint32_t find_bits(const ButtonKey (&table)[N], SDLKey sym) {
    for (const ButtonKey &b : table)
        if (b.sym == sym) return b.bits;
    return 0;
}

// The buttons a PC key holds in the open menu; 0 when it does nothing there.
static uint32_t menu_bits(SDLKey sym) {
    uint32_t bits = 0;
    switch (psp_menu_open) {
    case PSP_MENU_MAIN: bits = find_bits(menu_keys_main, sym); break;
    case PSP_MENU_SETTINGS:
    case PSP_MENU_KEYBOARD: bits = find_bits(menu_keys_values, sym); break;
    case PSP_MENU_PICK: bits = find_bits(menu_keys_pick, sym); break;
    case PSP_MENU_FILES: bits = find_bits(menu_keys_files, sym); break;
    case PSP_MENU_HELP: bits = find_bits(menu_keys_help, sym); break;
    case PSP_MENU_CONFIRM: bits = find_bits(menu_keys_confirm, sym); break;
    default: break;
    }
    return bits ? bits : find_bits(menu_keys_all, sym);
}

// The on-screen keyboard is up and reads the buttons (the emulator menu closes it).
static int keyboard_up(void) {
    return psp_kbd_is_danzeff_mode() && !psp_kbd_mode_ui;
}

static uint32_t keyboard_bits(SDLKey sym) {
    const uint32_t bits = find_bits(keyboard_keys, sym);
    return bits ? bits : find_bits(menu_keys_all, sym);
}

// Leaving at once from inside a menu, whose loop would not hand a key to the frame: the disks
// are closed as by the exit key.
static void end_program(void) {
    Zelmorix_Exit(0);
    exit(0);
}

// Gamepad buttons by number, placed as on the handheld: bottom X, right B, left A, top Y.
static constexpr uint32_t pad_button_bits[] = {
    GP2X_CTRL_X,        // 0: bottom face button, fire
    GP2X_CTRL_B,        // 1: right face button
    GP2X_CTRL_A,        // 2: left face button
    GP2X_CTRL_Y,        // 3: top face button
    GP2X_CTRL_LTRIGGER, // 4: left shoulder
    GP2X_CTRL_RTRIGGER, // 5: right shoulder
    GP2X_CTRL_SELECT,   // 6: back / select
    GP2X_CTRL_START,    // 7: start
    0,                  // 8: guide
    GP2X_CTRL_FIRE,     // 9: left stick pressed in
};

// Keys typing a fixed Atari key to which the PC's Shift and Control are added.
struct NamedKey {
    SDLKey sym;
    int code;
};
static constexpr NamedKey named_keys[] = {
    {SDLK_RETURN, 0x0C},    {SDLK_KP_ENTER, 0x0C}, // RETURN
    {SDLK_ESCAPE, 0x1C},                           // ESC
    {SDLK_BACKSPACE, 0x34},                        // DELETE (Shift: delete line, Control: character)
    {SDLK_TAB, 0x2C},                              // TAB
    {SDLK_SPACE, 0x21},                            // SPACE
    {SDLK_CAPSLOCK, 0x3C},                         // CAPS
    {SDLK_BACKQUOTE, 0x27},                        // the Atari (inverse video) key
    {SDLK_F6, 0x11},                               // HELP
};

// Keys typing one code without the PC's modifiers, and another one with Shift.
struct EditKey {
    SDLKey sym;
    int code;
    int shifted;
};
static constexpr EditKey edit_keys[] = {
    {SDLK_DELETE, 0xB4, 0x74}, // Control+DELETE: delete character; Shift+DELETE: delete line
    {SDLK_INSERT, 0xB7, 0x77}, // Control+>: insert character; Shift+>: insert line
    {SDLK_HOME, 0x76, 0x76},   // CLEAR
    {SDLK_UP, 0x8E, 0x8E},     // with left Ctrl: the cursor keys (Control + - = + *)
    {SDLK_DOWN, 0x8F, 0x8F},   {SDLK_LEFT, 0x86, 0x86}, {SDLK_RIGHT, 0x87, 0x87},
};

// ---- Set-up ----

void desktop_input_prepare(void) {
    setenv("SDL_DISABLE_LOCK_KEYS", "1", 0);
}

void desktop_input_open(void) {
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        SDL_JoystickOpen(i);
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    SDL_EventState(SDL_MOUSEBUTTONDOWN, SDL_IGNORE);
    SDL_EventState(SDL_MOUSEBUTTONUP, SDL_IGNORE);
}

static const char *const help_lines[] = {
    "\tKeys on a PC (desktop build):",
    "\t  letters, digits, punctuation, Space, Return, Esc, Tab, Caps Lock: the Atari keys,",
    "\t    held while held, with Shift and the left Ctrl as Shift and Control",
    "\t  Backspace DELETE, Delete/Insert delete/insert character (Shift: line),",
    "\t    Home CLEAR, ` the Atari key, F6 HELP, F7 or Pause BREAK",
    "\t  arrow keys: joystick; left Ctrl+arrows: the cursor keys",
    "\t  right Ctrl or left Alt: fire; right Alt: second fire",
    "\t  F1 front-end menu, Shift+F1 emulator menu, F12 on-screen keyboard",
    "\t  F2 OPTION, F3 SELECT, F4 START (5200: F2 RESET, F3 PAUSE, F4 START, the digits and",
    "\t    - or * for *, = or # for # its keypad)",
    "\t  F5 warm reset, Shift+F5 cold start, F9 exit, F10 screenshot (Shift: interlaced)",
    "\t  Page Up/Page Down: the L and R trigger sets; keypad +/-: volume",
    "\t  gamepad: stick, d-pad or hat joystick; face buttons bottom X, right B, left A, top Y;",
    "\t    shoulders L and R, Back SELECT, Start START, stick press JOY_FIRE",
    "\t  in the front-end menus: arrows move, Return acts, Escape leaves, Left/Right or +/-",
    "\t    change a value, Page Up/Down page; keys Y, B, X, A are those buttons (X confirms);",
    "\t    settings and key mapping: Escape keeps the changes, Backspace drops them;",
    "\t    files: Backspace goes up, Home the home directory, Delete deletes; picking a key:",
    "\t    Page Up/Down the page/shift;",
    "\t    F9 exits from every menu too",
    "\t  on-screen keyboard: arrows (held) the cell, Y/A/X/B its character, Page Up the page,",
    "\t    Page Down (held) shift; Escape, Return or F12 closes it",
};

void desktop_input_initialise(int *argc, char *argv[]) {
    for (int i = 1; i < *argc; i++)
        if (strcmp(argv[i], "-help") == 0)
            for (const char *line : help_lines)
                Aprint("%s", line);
}

// ---- Held state ----

static uint32_t button_mask(void) {
    uint32_t mask = 0;
    for (uint32_t bits : desktop_key_bits)
        mask |= bits;
    for (int p = 0; p < DESKTOP_PADS; p++) {
        mask |= desktop_pad_buttons[p] | desktop_pad_hat[p];
        for (uint32_t bits : desktop_pad_axes[p])
            mask |= bits;
    }
    return mask;
}

static int forget_key(int sym) {
    for (int i = 0; i < desktop_key_count; i++) {
        if (desktop_keys[i].sym != sym) continue;
        memmove(&desktop_keys[i], &desktop_keys[i + 1],
                (size_t)(desktop_key_count - i - 1) * sizeof desktop_keys[0]);
        desktop_key_count--;
        return 1;
    }
    return 0;
}

static int hold_key(int sym, int code) {
    forget_key(sym);
    if (desktop_key_count == DESKTOP_HELD_KEYS) return 0;
    desktop_keys[desktop_key_count++] = {sym, code};
    return 1;
}

void desktop_input_reset(void) {
    memset(desktop_key_bits, 0, sizeof desktop_key_bits);
    memset(desktop_pad_buttons, 0, sizeof desktop_pad_buttons);
    memset(desktop_pad_axes, 0, sizeof desktop_pad_axes);
    memset(desktop_pad_hat, 0, sizeof desktop_pad_hat);
    desktop_key_count = 0;
    desktop_shift = desktop_control = 0;
    desktop_consol = 0;
    desktop_once = KC_NONE;
}

// ---- Keys ----

static int with_modifiers(int code) {
    if (desktop_shift) code |= ATARI_SHIFT;
    if (desktop_control) code |= ATARI_CONTROL;
    return code;
}

// The Atari key code a PC key types, or KC_NONE. Letters go by the key (the Atari's own Caps
// Lock decides their case), other characters by what the PC types, so that Shift+8 gives the
// Atari's "*" whatever key that is there; a character the PC gives none for (with Ctrl) goes
// by the key's own character.
static int typed_code(const SDL_keysym &k) {
    for (const EditKey &e : edit_keys)
        if (e.sym == k.sym) return desktop_shift ? e.shifted : e.code;
    for (const NamedKey &n : named_keys)
        if (n.sym == k.sym) return with_modifiers(n.code);
    if (k.sym >= SDLK_a && k.sym <= SDLK_z) {
        const int key = atari_get_key_from_ascii(k.sym);
        return key < 0 ? KC_NONE : with_modifiers(psp_atari_key_info[key].code);
    }
    if (k.unicode > ' ' && k.unicode < 0x7F) {
        const int key = atari_get_key_from_ascii(k.unicode);
        if (key >= 0) return psp_atari_key_info[key].code | (desktop_control ? ATARI_CONTROL : 0);
    }
    if (k.sym > SDLK_SPACE && k.sym < SDLK_DELETE) {
        const int key = atari_get_key_from_ascii(k.sym);
        if (key >= 0) return with_modifiers(psp_atari_key_info[key].code);
    }
    return KC_NONE;
}

// Function keys acting once per press; KC_NONE for the others.
static int special_code(SDLKey sym) {
    switch (sym) {
    case SDLK_F1: return desktop_shift ? KC_UI : KC_NONE;
    case SDLK_F5: return desktop_shift ? KC_COLDSTART : KC_WARMSTART;
    case SDLK_F9: return KC_EXIT;
    case SDLK_F10: return desktop_shift ? KC_SCREENSHOT_INTERLACE : KC_SCREENSHOT;
    default: return KC_NONE;
    }
}

static int console_bit(SDLKey sym) {
    switch (sym) {
    case SDLK_F2: return CONSOL_OPTION;
    case SDLK_F3: return CONSOL_SELECT;
    case SDLK_F4: return CONSOL_START;
    default: return 0;
    }
}

static uint32_t button_bits(SDLKey sym) {
    if (desktop_control && (sym == SDLK_UP || sym == SDLK_DOWN || sym == SDLK_LEFT || sym == SDLK_RIGHT))
        return 0;
    for (const ButtonKey &b : button_keys)
        if (b.sym == sym) return b.bits;
    return 0;
}

static int modifier_key(const SDL_KeyboardEvent &e) {
    const int down = e.type == SDL_KEYDOWN;
    switch (e.keysym.sym) {
    case SDLK_LSHIFT: desktop_shift = down ? desktop_shift | 1 : desktop_shift & ~1; return 1;
    case SDLK_RSHIFT: desktop_shift = down ? desktop_shift | 2 : desktop_shift & ~2; return 1;
    case SDLK_LCTRL: desktop_control = down; return 1;
    default: return 0;
    }
}

// The 5200's keypad from the PC keys: the digits of the main row (the number pad's may be
// keyboard joysticks), * (also - and the number pad's *), # (also = and the number pad's /),
// F2 RESET, F3 PAUSE and F4 START. The
// keypad puts its key's line number in bits 1-4 of the key code, with bits 0 and 5 set.
static int keypad_5200_code(const SDL_keysym &k) {
    static const uint8_t digit_line[10] = {2, 15, 14, 13, 11, 10, 9, 7, 6, 5}; // the lines of 0-9
    constexpr int LINE_STAR = 3, LINE_HASH = 1, LINE_RESET = 4, LINE_PAUSE = 8, LINE_START = 12;
    int line = -1;
    if (k.sym >= SDLK_0 && k.sym <= SDLK_9 && k.unicode != '#' && k.unicode != '*')
        line = digit_line[k.sym - SDLK_0];
    else if (k.unicode == '*' || k.sym == SDLK_MINUS || k.sym == SDLK_KP_MULTIPLY)
        line = LINE_STAR;
    else if (k.unicode == '#' || k.sym == SDLK_EQUALS || k.sym == SDLK_KP_DIVIDE)
        line = LINE_HASH;
    else if (k.sym == SDLK_F2)
        line = LINE_RESET;
    else if (k.sym == SDLK_F3)
        line = LINE_PAUSE;
    else if (k.sym == SDLK_F4)
        line = LINE_START;
    return line < 0 ? KC_NONE : 0x21 | line << 1;
}

static int key_down(const SDL_keysym &k) {
    if (psp_menu_open != PSP_MENU_NONE) {
        if (k.sym == SDLK_F9) end_program();
        desktop_key_bits[k.sym] = menu_bits(k.sym);
        return desktop_key_bits[k.sym] != 0;
    }
    if (special_code(k.sym) != KC_NONE) {
        desktop_once = special_code(k.sym);
        return 1;
    }
    if (machine_type == MACHINE_5200 && keypad_5200_code(k) != KC_NONE)
        return hold_key(k.sym, keypad_5200_code(k));
    if (console_bit(k.sym)) {
        desktop_consol |= console_bit(k.sym);
        return 1;
    }
    if (keyboard_up()) { // the function and console keys above act as ever
        desktop_key_bits[k.sym] = keyboard_bits(k.sym);
        return desktop_key_bits[k.sym] != 0;
    }
    if (button_bits(k.sym)) {
        desktop_key_bits[k.sym] = button_bits(k.sym);
        return 1;
    }
    if (k.sym == SDLK_F7 || k.sym == SDLK_PAUSE || k.sym == SDLK_BREAK) return hold_key(k.sym, KC_BREAK);
    const int code = typed_code(k);
    return code == KC_NONE ? 0 : hold_key(k.sym, code);
}

static int key_up(const SDL_keysym &k) {
    int changed = forget_key(k.sym);
    if (console_bit(k.sym) & desktop_consol) {
        desktop_consol &= ~console_bit(k.sym);
        changed = 1;
    }
    if (desktop_key_bits[k.sym]) {
        desktop_key_bits[k.sym] = 0;
        changed = 1;
    }
    return changed;
}

// Losing the keyboard to another window lets go of every PC key, so none stays held.
static int focus_lost(const SDL_ActiveEvent &a) {
    if (a.gain || !(a.state & SDL_APPINPUTFOCUS)) return 0;
    memset(desktop_key_bits, 0, sizeof desktop_key_bits);
    desktop_key_count = 0;
    desktop_shift = desktop_control = 0;
    desktop_consol = 0;
    return 1;
}

// ---- Gamepads ----

static uint32_t axis_bits(int axis, int value) {
    const int vertical = axis & 1;
    if (value < -DESKTOP_AXIS_DEAD) return vertical ? GP2X_CTRL_UP : GP2X_CTRL_LEFT;
    if (value > DESKTOP_AXIS_DEAD) return vertical ? GP2X_CTRL_DOWN : GP2X_CTRL_RIGHT;
    return 0;
}

// Axes 0 and 1 are the first stick; 6 and 7 are where the Linux joystick driver reports the
// d-pad of common gamepads (after both sticks and both analog triggers).
static int pad_axis(const SDL_JoyAxisEvent &a) {
    int slot;
    if (a.axis == 0 || a.axis == 1)
        slot = a.axis;
    else if (a.axis == 6 || a.axis == 7)
        slot = a.axis - 4;
    else
        return 0;
    const uint32_t bits = axis_bits(a.axis, a.value);
    if (desktop_pad_axes[a.which][slot] == bits) return 0;
    desktop_pad_axes[a.which][slot] = bits;
    return 1;
}

static int pad_hat(const SDL_JoyHatEvent &h) {
    if (h.hat != 0) return 0;
    uint32_t bits = 0;
    if (h.value & SDL_HAT_UP) bits |= GP2X_CTRL_UP;
    if (h.value & SDL_HAT_DOWN) bits |= GP2X_CTRL_DOWN;
    if (h.value & SDL_HAT_LEFT) bits |= GP2X_CTRL_LEFT;
    if (h.value & SDL_HAT_RIGHT) bits |= GP2X_CTRL_RIGHT;
    if (desktop_pad_hat[h.which] == bits) return 0;
    desktop_pad_hat[h.which] = bits;
    return 1;
}

static int pad_button(const SDL_JoyButtonEvent &b) {
    if (b.button >= sizeof pad_button_bits / sizeof pad_button_bits[0] || pad_button_bits[b.button] == 0)
        return 0;
    const uint32_t before = desktop_pad_buttons[b.which];
    if (b.type == SDL_JOYBUTTONDOWN)
        desktop_pad_buttons[b.which] |= pad_button_bits[b.button];
    else
        desktop_pad_buttons[b.which] &= ~pad_button_bits[b.button];
    return desktop_pad_buttons[b.which] != before;
}

// ---- The two entry points ----

static int any_event(const SDL_Event &e) {
    switch (e.type) {
    case SDL_KEYDOWN:
        if (modifier_key(e.key)) return 1;
        return e.key.keysym.sym < SDLK_LAST && key_down(e.key.keysym);
    case SDL_KEYUP:
        if (modifier_key(e.key)) return 1;
        return e.key.keysym.sym < SDLK_LAST && key_up(e.key.keysym);
    case SDL_JOYAXISMOTION: return e.jaxis.which < DESKTOP_PADS && pad_axis(e.jaxis);
    case SDL_JOYHATMOTION: return e.jhat.which < DESKTOP_PADS && pad_hat(e.jhat);
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: return e.jbutton.which < DESKTOP_PADS && pad_button(e.jbutton);
    case SDL_ACTIVEEVENT: return focus_lost(e.active);
    case SDL_QUIT: // the window was closed: at once from a menu, else at the next frame
        if (psp_menu_open != PSP_MENU_NONE) end_program();
        desktop_once = KC_EXIT;
        return 1;
    default: return 0;
    }
}

int desktop_input_keys_of(uint32_t buttons, int *keys, int max) {
    int n = 0;
    for (const ButtonKey &b : button_keys)
        if ((b.bits & buttons) && n < max) keys[n++] = b.sym;
    return n;
}

// A hundred polls a second answer a key at once to the eye, and keep a core all but idle.
constexpr uint32_t MENU_IDLE_MS = 10;

void desktop_input_idle(void) {
    if (psp_menu_open != PSP_MENU_NONE) SDL_Delay(MENU_IDLE_MS);
}

int desktop_input_event(const SDL_Event *event, uint32_t *raw_mask) {
    if (!any_event(*event)) return 0;
    *raw_mask = button_mask();
    return 1;
}

// The console keys of F2-F4 are held down in key_consol on top of the mapper's, and given
// back once when let go.
static void hold_console_keys(void) {
    key_consol |= desktop_consol_applied & ~desktop_consol;
    key_consol &= ~desktop_consol & 7;
    desktop_consol_applied = desktop_consol;
}

int desktop_input_key_code(int mapped) {
    key_shift = desktop_shift != 0;
    hold_console_keys();
    if (desktop_once != KC_NONE) {
        const int code = desktop_once;
        desktop_once = KC_NONE;
        return code;
    }
    if (desktop_key_count > 0) return desktop_keys[desktop_key_count - 1].code;
    return mapped;
}
