// The key-mapping menu: edits the three button-to-key mapping sets of the mapper (standard,
// left trigger, right trigger) on working copies, one entry at a time by stepping through the
// key table or by typing the key on the on-screen keyboard; loads a mapping file through the
// file requester, saves the game's mapping file, restores the default sets, and chooses the
// on-screen keyboard's skin.
// It does not decode buttons (frontend/psp_kbd) or read ".kbd" files itself.
// Needs: the mapping sets, the key table, the mapping files and the character table
//        (frontend/psp_kbd), the on-screen keyboard and its skins (frontend/psp_danzeff), the
//        file requester for mapping files (frontend/psp_fmgr), the menu helpers, the drawing
//        toolkit and the button reader.
// Gives: psp_keyboard_menu to the main menu.
#pragma once
#include "frontend/psp_kbd.h"

// Items of the key-mapping menu: the skin, the set being edited, the buttons, the files.
enum {
    MENU_KBD_SKIN,       // "Skin     :"
    MENU_KBD_KBD_SELECT, // "Mapping  :"
    MENU_KBD_UP,         // "Up       :" and the other button items up to MENU_KBD_JOY_RIGHT
    MENU_KBD_JOY_RIGHT = MENU_KBD_UP + 14,
    MENU_KBD_LOAD,  // "Load Keyboard"
    MENU_KBD_SAVE,  // "Save Keyboard"
    MENU_KBD_RESET, // "Reset Keyboard"
    MENU_KBD_BACK,  // "Back to Menu"
    MAX_MENU_KBD_ITEM
};

constexpr uint32_t MENU_KBD_REPEAT_US = 100000; // this menu polls without waiting

// The working copies of the three sets.
extern int loc_kbd_mapping[KBD_MAX_ENTRIES];
extern int loc_kbd_mapping_L[KBD_MAX_ENTRIES];
extern int loc_kbd_mapping_R[KBD_MAX_ENTRIES];
// The set being edited: KBD_UNASSIGNED (-1) standard, KBD_LTRIGGER_MAPPING (-2) left trigger,
// KBD_RTRIGGER_MAPPING (-3) right trigger; kept between openings.
extern int menu_kbd_selected;
// The selected item, kept between openings (start MENU_KBD_LOAD).
extern int psp_kbd_menu_id;
// Mapping index edited by each button item (MENU_KBD_UP ... MENU_KBD_JOY_RIGHT).
extern const int menu_kbd_button_index[MENU_KBD_JOY_RIGHT - MENU_KBD_UP + 1];

// Run the key-mapping menu until the user leaves it.
void psp_keyboard_menu(void);
