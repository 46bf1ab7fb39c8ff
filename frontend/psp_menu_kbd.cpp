// The key-mapping menu.
#include "frontend/psp_menu_kbd.h"
#include "frontend/psp_danzeff.h"
#include "frontend/psp_fmgr.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_sdl.h"
#include <cstdio>
#include <cstring>

// Edits the mapper's three button sets on private copies, so that stepping or typing an entry
// changes nothing live until the copies are written back. The loop draws the list, takes a reading
// and passes it to handle, or to pick_key while the on-screen keyboard is up. menu_kbd_selected
// decides which copy is shown and changed, and psp_kbd_menu_id which line. Save, Back and SELECT
// write the copies to the live sets; A leaves without writing. Load and reset work on the live
// sets first, after which the copies are taken afresh.
int loc_kbd_mapping[KBD_MAX_ENTRIES];
int loc_kbd_mapping_L[KBD_MAX_ENTRIES];
int loc_kbd_mapping_R[KBD_MAX_ENTRIES];
int menu_kbd_selected = KBD_UNASSIGNED;
int psp_kbd_menu_id = MENU_KBD_LOAD;

// Indexed by item - MENU_KBD_UP, so its order must match the button lines of menu_list: item 6 is
// "X", and 6 - 2 = 4 gives KBD_CROSS.
const int menu_kbd_button_index[MENU_KBD_JOY_RIGHT - MENU_KBD_UP + 1] = {
    KBD_UP,        // "Up       :"
    KBD_DOWN,      // "Down     :"
    KBD_LEFT,      // "Left     :"
    KBD_RIGHT,     // "Right    :"
    KBD_CROSS,     // "X        :"
    KBD_SQUARE,    // "A        :"
    KBD_TRIANGLE,  // "Y        :"
    KBD_CIRCLE,    // "B        :"
    KBD_LTRIGGER,  // "LTrigger :"
    KBD_RTRIGGER,  // "RTrigger :"
    KBD_FIRE,      // "JoyFire  :"
    KBD_JOY_UP,    // "JoyUp    :"
    KBD_JOY_DOWN,  // "JoyDown  :"
    KBD_JOY_LEFT,  // "JoyLeft  :"
    KBD_JOY_RIGHT, // "JoyRight :"
};

struct KbdItem {
    const char *text;
    int y;
};
// Indexed by the item number itself, so a line added here needs its enum value at the same
// position.
static const KbdItem menu_list[MAX_MENU_KBD_ITEM] = {
    {"Skin     :", 15},      // MENU_KBD_SKIN
    {"Mapping  :", 25},      // MENU_KBD_KBD_SELECT
    {"Up       :", 35},      // the button items
    {"Down     :", 45},      //
    {"Left     :", 55},      //
    {"Right    :", 65},      //
    {"X        :", 75},      //
    {"A        :", 85},      //
    {"Y        :", 95},      //
    {"B        :", 105},     //
    {"LTrigger :", 115},     //
    {"RTrigger :", 125},     //
    {"JoyFire  :", 135},     //
    {"JoyUp    :", 145},     //
    {"JoyDown  :", 155},     //
    {"JoyLeft  :", 165},     //
    {"JoyRight :", 175},     // MENU_KBD_JOY_RIGHT
    {"Load Keyboard", 195},  // MENU_KBD_LOAD
    {"Save Keyboard", 205},  // MENU_KBD_SAVE
    {"Reset Keyboard", 215}, // MENU_KBD_RESET
    {"Back to Menu", 225},   // MENU_KBD_BACK
};

constexpr int KEY_FIRST = KBD_RTRIGGER_MAPPING; // an entry steps through -3 ... 126
constexpr int KEY_LAST = KBD_ALL_KEYS - 1;
constexpr int MESSAGE_X = 180, MESSAGE_Y = 80;
constexpr int PICK_DX = -10, PICK_DY = -50; // the on-screen keyboard's corner at (160, 40)

static int is_key_item(int item) {
    return item >= MENU_KBD_UP && item <= MENU_KBD_JOY_RIGHT;
}

// The working copy of the set being edited.
static int *edited_set(void) {
    if (menu_kbd_selected == KBD_LTRIGGER_MAPPING) return loc_kbd_mapping_L;
    if (menu_kbd_selected == KBD_RTRIGGER_MAPPING) return loc_kbd_mapping_R;
    // Anything but the two trigger values means the standard set. Callers write through the
    // returned pointer, straight into the working copy.
    return loc_kbd_mapping;
}

// Overwrites whatever was edited and not yet written, so it belongs at the opening and after an
// action that may have changed the live sets.
static void take_copies(void) {
    memcpy(loc_kbd_mapping, psp_kbd_mapping, sizeof loc_kbd_mapping);
    memcpy(loc_kbd_mapping_L, psp_kbd_mapping_L, sizeof loc_kbd_mapping_L);
    memcpy(loc_kbd_mapping_R, psp_kbd_mapping_R, sizeof loc_kbd_mapping_R);
}

// A button that selects a trigger set in the standard set keeps doing so while a trigger set
// is active.
static void trigger_consistency(void) {
    // If the standard entry of a button is -2, its entries in the left and right copies become -2
    // as well, replacing the keys they held. This goes one way: stepping the standard entry on to
    // another value later does not bring those keys back.
    for (int i = 0; i < KBD_MAX_ENTRIES; i++)
        if (loc_kbd_mapping[i] == KBD_LTRIGGER_MAPPING || loc_kbd_mapping[i] == KBD_RTRIGGER_MAPPING)
            loc_kbd_mapping_L[i] = loc_kbd_mapping_R[i] = loc_kbd_mapping[i];
}

static void write_copies(void) {
    // Must come before the copying, so that the live trigger sets also receive the trigger
    // entries.
    trigger_consistency();
    memcpy(psp_kbd_mapping, loc_kbd_mapping, sizeof loc_kbd_mapping);
    memcpy(psp_kbd_mapping_L, loc_kbd_mapping_L, sizeof loc_kbd_mapping_L);
    memcpy(psp_kbd_mapping_R, loc_kbd_mapping_R, sizeof loc_kbd_mapping_R);
}

// ---- Drawing ----

static void entry_text(int entry, char *text, size_t size) {
    // The range test keeps the negative special values and stray numbers from a file away from the
    // key table; a stray 200 is shown as "KEY 200".
    if (entry >= 0 && entry < KBD_ALL_KEYS)
        snprintf(text, size, "%s", psp_atari_key_info[entry].name);
    else if (entry == KBD_UNASSIGNED)
        snprintf(text, size, "UNASSIGNED");
    else if (entry == KBD_LTRIGGER_MAPPING)
        snprintf(text, size, "L MAPPING");
    else if (entry == KBD_RTRIGGER_MAPPING)
        snprintf(text, size, "R MAPPING");
    else
        snprintf(text, size, "KEY %d", entry);
}

static void skin_text(char *text, size_t size) {
    text[0] = '\0';
    // With no skins psp_kbd_last_skin is negative, so this returns for any index and the text
    // stays empty. The caller then gets width 0 and draws the label alone.
    if (psp_kbd_skin < 0 || psp_kbd_skin > psp_kbd_last_skin) return;
    snprintf(text, size, "%.29s", psp_kbd_skin_dir[psp_kbd_skin]);
    // Keeps the part before the first slash: "blue/" would show as "blue".
    text[strcspn(text, "/")] = '\0';
}

static uint16_t item_colour(int item) {
    if (item == psp_kbd_menu_id) return psp_sdl_rgb(63, 22, 240);
    if (item == MENU_KBD_KBD_SELECT) return psp_sdl_rgb(0, 255, 0);
    return psp_sdl_rgb(22, 225, 164);
}

static void display_screen_keyboard(int pick) {
    psp_sdl_blit_background();
    for (int item = 0; item < MAX_MENU_KBD_ITEM; item++) {
        const uint16_t color = item_colour(item);
        const int y = menu_list[item].y, selected = item == psp_kbd_menu_id;
        char text[64];
        // Stays 0 for lines without a value; then the bar covers just the label and no value is
        // printed.
        int width = 0; // of the value
        if (item == MENU_KBD_SKIN) {
            skin_text(text, sizeof text);
            width = (int)strlen(text);
        } else if (item == MENU_KBD_KBD_SELECT) {
            snprintf(text, sizeof text, "%s",
                     menu_kbd_selected == KBD_LTRIGGER_MAPPING   ? "left"
                     : menu_kbd_selected == KBD_RTRIGGER_MAPPING ? "right"
                                                                 : "standard");
            width = 20;
        } else if (is_key_item(item)) {
            // Read through edited_set, so changing the mapping line changes all the button values
            // at the next drawing.
            entry_text(edited_set()[menu_kbd_button_index[item - MENU_KBD_UP]], text, sizeof text);
            width = 12;
        }
        if (selected)
            psp_menu_bar(10,
                         width > 0 ? 80 + width * psp_font_width
                                   : 10 + (int)strlen(menu_list[item].text) * psp_font_width,
                         y);
        psp_menu_print(10, y, menu_list[item].text, color, selected);
        if (width > 0) psp_menu_print_padded(80, y, text, width, color, selected);
    }
    psp_display_game_name();
    // Drawn last, so the on-screen keyboard lies over the list.
    if (pick) {
        danzeff_moveTo(PICK_DX, PICK_DY);
        danzeff_render();
    }
}

static void message(const char *text, int ok) {
    display_screen_keyboard(0);
    if (ok)
        psp_menu_message(MESSAGE_X, MESSAGE_Y, text, 255, 255, 0);
    else
        psp_menu_message(MESSAGE_X, MESSAGE_Y, text, 255, 0, 0);
}

// ---- Actions ----

static void step_skin(int step) {
    // Without this the wrap below would set the index to -1 when there are no skins.
    if (psp_kbd_last_skin < 0) return;
    psp_kbd_skin += step;
    if (psp_kbd_skin < 0) psp_kbd_skin = psp_kbd_last_skin;
    if (psp_kbd_skin > psp_kbd_last_skin) psp_kbd_skin = 0;
    // The skin changes at once and is not part of the working copies, so leaving with A does not
    // undo it.
    danzeff_change_skin();
}

// The sets in the order B steps through them: standard, left, right, standard.
static constexpr int set_order[3] = {KBD_UNASSIGNED, KBD_LTRIGGER_MAPPING, KBD_RTRIGGER_MAPPING};

static void step_set(int step) {
    int at = 0;
    for (int i = 0; i < 3; i++)
        if (set_order[i] == menu_kbd_selected) at = i;
    // The + 3 keeps the remainder from going negative: from standard, step -1 gives (0 - 1 + 3) %
    // 3 = 2, the right set.
    menu_kbd_selected = set_order[(at + step + 3) % 3];
    // An edit of the standard set may just have made a button a trigger; the set now shown must
    // already carry it.
    trigger_consistency();
}

// An entry steps through -3 ... 126 and wraps; a value from a file outside that range steps in
// at the end it moves towards.
static void step_entry(int *entry, int step) {
    // Up from 126 gives -3, and down from -3 gives 126. A stray 200 becomes -3 going up and 126
    // going down.
    if (step > 0)
        *entry = (*entry >= KEY_LAST || *entry < KEY_FIRST) ? KEY_FIRST : *entry + 1;
    else
        *entry = (*entry <= KEY_FIRST || *entry > KEY_LAST) ? KEY_LAST : *entry - 1;
}

static void load_keyboard(void) {
    const int result = psp_fmgr_menu(FMGR_FORMAT_KBD);
    if (result == 1) message("File loaded !", 1);
    if (result == -1) message("Can't load file !", 0);
    // Done whatever the result, so edits not yet written are replaced by the live sets even when
    // no file was loaded.
    take_copies();
    menu_kbd_selected = KBD_UNASSIGNED;
}

static void save_keyboard(void) {
    // atari_kbd_save is given no sets, so the copies go live first. They stay live even if the
    // saving fails.
    write_copies();
    if (atari_kbd_save() == 0)
        message("File saved !", 1);
    else
        message("Can't save file !", 0);
}

// psp_menu_confirm wants a drawing function without arguments; this one supplies pick = 0.
static void display_list(void) {
    display_screen_keyboard(0);
}

static void reset_keyboard(void) {
    // The question stands 20 pixels above the message position, leaving room for the prompt below
    // it. Any button but X returns with live sets and copies untouched.
    if (!psp_menu_confirm(display_list, MESSAGE_X, MESSAGE_Y - 20, "Reset the keyboard ?")) return;
    display_screen_keyboard(0);
    psp_sdl_back2_print(MESSAGE_X, MESSAGE_Y, "Reset Keyboard !", psp_sdl_rgb(255, 0, 0));
    psp_sdl_flip();
    psp_kbd_reset_mapping();
    psp_menu_pause();
    // Brings the defaults into the copies; otherwise the next write would put the old entries
    // back. Unlike loading, this keeps the selected set.
    take_copies();
}

// B or X on the selected item; 1 when the menu is to be left.
static int act(uint32_t buttons) {
    // X steps back and B forward, with X winning if both are down. Load, save, reset and back
    // ignore the direction.
    const int step = (buttons & GP2X_CTRL_X) ? -1 : 1;
    const int item = psp_kbd_menu_id;
    if (is_key_item(item)) {
        step_entry(&edited_set()[menu_kbd_button_index[item - MENU_KBD_UP]], step);
        return 0;
    }
    switch (item) {
    case MENU_KBD_SKIN: step_skin(step); return 0;
    case MENU_KBD_KBD_SELECT: step_set(step); return 0;
    case MENU_KBD_LOAD: load_keyboard(); return 0;
    case MENU_KBD_SAVE: save_keyboard(); return 0;
    case MENU_KBD_RESET: reset_keyboard(); return 0;
    case MENU_KBD_BACK: write_copies(); return 1;
    default: return 0;
    }
}

// One handled reading outside pick mode; 1 when the menu is to be left.
static int handle(uint32_t buttons, int *pick) {
    // Tested first, so B or X held together with a direction acts on the current line and does not
    // move the selection.
    if (buttons & (GP2X_CTRL_B | GP2X_CTRL_X)) return act(buttons);
    if (buttons & GP2X_CTRL_UP) {
        psp_kbd_menu_id = psp_kbd_menu_id > 0 ? psp_kbd_menu_id - 1 : MAX_MENU_KBD_ITEM - 1;
        return 0;
    }
    if (buttons & GP2X_CTRL_DOWN) {
        psp_kbd_menu_id = psp_kbd_menu_id < MAX_MENU_KBD_ITEM - 1 ? psp_kbd_menu_id + 1 : 0;
        return 0;
    }
    if (buttons & GP2X_CTRL_A) return 1; // the changes since the last save are dropped
    if (buttons & GP2X_CTRL_SELECT) {
        write_copies();
        return 1;
    }
    if (buttons & GP2X_CTRL_START) {
        *pick = 1;
        // START is still down here, and pick_key takes DANZEFF_START as the end of pick mode, so
        // the keyboard is told which buttons are already held.
        danzeff_hold_current(buttons);
        // pick_key subtracts MENU_KBD_UP without a check, so the selection must be a button line.
        // It stays one, since handle, which moves it, is not called in pick mode.
        if (!is_key_item(psp_kbd_menu_id)) psp_kbd_menu_id = MENU_KBD_UP;
    }
    return 0;
}

// One reading in pick mode: the on-screen keyboard has the buttons; a typed character becomes
// the selected entry.
static void pick_key(uint32_t buttons, int *pick) {
    const int c = danzeff_readInput(buttons);
    if (c == DANZEFF_SELECT || c == DANZEFF_START) {
        // Waits for the release so that the same press does not reach handle as a new START or
        // SELECT.
        psp_kbd_wait_no_button();
        *pick = 0;
        return;
    }
    if (c <= 0) return;
    const int key = atari_get_key_from_ascii(c);
    // A negative result leaves the entry as it was. Pick mode goes on after a key, so another
    // character simply replaces it.
    if (key >= 0) edited_set()[menu_kbd_button_index[psp_kbd_menu_id - MENU_KBD_UP]] = key;
}

void psp_keyboard_menu(void) {
    const int outer_menu = psp_menu_open;
    psp_menu_open = PSP_MENU_KEYBOARD;
    psp_kbd_wait_no_button();
    take_copies();
    psp_menu_repeat guard = {0, 0};
    int pick = 0;
    for (int leave = 0; !leave;) {
        // Set anew on each turn because the last reading may have switched pick mode on or off.
        psp_menu_open = pick ? PSP_MENU_PICK : PSP_MENU_KEYBOARD;
        display_screen_keyboard(pick);
        psp_sdl_flip();
        gp2xCtrlData c;
        gp2xCtrlPeekBufferPositive(&c);
        if (!psp_menu_accept(&guard, c, MENU_KBD_REPEAT_US)) continue;
        if (pick)
            pick_key(c.buttons, &pick);
        else
            leave = handle(c.buttons, &pick);
    }
    // The press that left this menu must be let go before the menu that opened it reads the
    // buttons again.
    psp_kbd_wait_no_button();
    psp_menu_open = outer_menu;
}
