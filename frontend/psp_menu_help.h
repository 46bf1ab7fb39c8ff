// The help pager: "help.txt" (found beside the program when it is not in the current
// directory) read once at the first opening and kept, shown 24 lines of 53 characters at a time;
// the d-pad moves by a line or by a page, SELECT leaves.
// It does not wrap long lines (they are cut) or read the file again after the first opening.
// Needs: psp_data_find, the button reader, the drawing toolkit and the menu helpers.
// Gives: psp_help_menu to the main menu.
#pragma once

constexpr int PSP_HELP_MAX_LINES = 4096; // lines kept at most
constexpr int PSP_HELP_LINE_MAX = 511;   // characters kept of one line
constexpr int PSP_HELP_ROWS = 24;        // lines on the screen
constexpr int PSP_HELP_COLUMNS = 53;     // characters of a line on the screen

extern int psp_help_size;    // lines held, -1 before the first opening
extern int psp_help_current; // the first line shown
// Pointers (each line a copy of its own).
extern char *psp_help[PSP_HELP_MAX_LINES];

// Show the help text until SELECT; returns 1.
int psp_help_menu(void);
// Forget the text (the next opening reads the file again).
void psp_help_free(void);
