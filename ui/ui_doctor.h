// The boot doctor in the built-in menu: a program is chosen, tried under each sensible set-up
// (core/doctor), and the table of results is shown; the set-up that works can then be taken,
// the program started under it and the set-up kept in the game's settings file.
// Needs: the toolkit's driver (ui/ui_basic), the doctor (core/doctor), the file opener, the
//        game's settings file and its name (frontend/psp_menu_set, frontend/psp_menu).
// Gives: UI_BootDoctor to the main menu; UI_BootDoctorFile to it and the tests.
#pragma once

// Ask for a program, then as UI_BootDoctorFile; true when a program was started.
bool UI_BootDoctor(char *last_program);
// Try the program, show the table, and on the user's word take the set-up that works, start
// the program under it and keep the set-up in its settings file; true when it was started.
bool UI_BootDoctorFile(const char *path);
