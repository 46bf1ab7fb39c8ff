// The on-screen keyboard: a 3x3 grid of cells with four characters each, drawn over the
// emulated picture. The stick picks the cell (no direction is the centre, diagonals the
// corners), Y, A, X or B one of its four characters; L switches between the letters page and
// the numbers page, holding R shows the shifted page. One character per press. Its look is a
// skin: a directory of twelve PNG pictures under "graphics/".
// It does not turn characters into Atari keys or hold them (frontend/psp_kbd does).
// Needs: psp_data_find (where "graphics/" is), psp_fmgr_get_dir_list (the skins in it),
//        SDL_image, the screen surface.
// Gives: danzeff_load, danzeff_readInput, danzeff_render and the skin list.
#pragma once
#include <cstdint>

struct SDL_Surface;

constexpr int DANZEFF_SELECT = 1;      // danzeff_readInput: SELECT was pressed
constexpr int DANZEFF_START = 2;       // danzeff_readInput: START was pressed
constexpr int DANZEFF_PICTURES = 12;   // pictures of a skin
constexpr int DANZEFF_SIZE = 150;      // width and height of a page picture
constexpr int DANZEFF_CELL = 64;       // a cell's square in the highlight pictures
constexpr int DANZEFF_CELL_STEP = 43;  // distance of neighbouring cells on a page
constexpr int DANZEFF_MAX_SKINS = 128; // skins listed at most
constexpr int DANZEFF_SKIN_NAME = 256; // bytes of a skin's name

// Characters of each page (0 letters, 1 numbers), shift, cell (3 x row + column) and button
// (Y, A, X, B); 0 types nothing.
extern const int modeChar[2][2][9][4];
// Names of the twelve pictures, by slot 6 x page + 3 x shift + kind (0 centre selected,
// 1 another cell selected, 2 the highlighted cells).
extern const char *const danzeff_picture_names[DANZEFF_PICTURES];

// Skins: the subdirectories of "graphics/".
extern char psp_kbd_skin_dir[DANZEFF_MAX_SKINS][DANZEFF_SKIN_NAME]; // names, each ending in "/"
extern int psp_kbd_last_skin;                                       // index of the last skin
extern int psp_kbd_skin;                                            // the chosen skin, -1 until one is chosen
extern int psp_kbd_skin_first;                                      // the list must still be read
extern char danzeff_skin_root[1024]; // the "graphics" directory the skins were listed from

// Keyboard state.
extern int danzeff_initialized;  // the pictures are loaded
extern int danzeff_page;         // the page shown: 0 letters, 1 numbers
extern int danzeff_shifted;      // R is held: the shifted page
extern int danzeff_selected_x;   // selected cell, column 0-2
extern int danzeff_selected_y;   // selected cell, row 0-2
extern uint32_t danzeff_holding; // buttons still held from the last press
extern int danzeff_moved_x;      // top-left corner on the screen
extern int danzeff_moved_y;
// Pointers.
extern SDL_Surface *danzeff_screen;                     // the surface drawn into
extern SDL_Surface *danzeff_pictures[DANZEFF_PICTURES]; // the chosen skin's pictures

// Load the chosen skin; 1 when all twelve pictures are loaded (or already were), else 0.
// Without any skin directory the program ends with status 1.
int danzeff_load(void);
// Free the pictures and load the (newly chosen) skin again.
int danzeff_change_skin(void);
// Draw into surface from now on; the corner becomes (width - 150, height - 150).
void danzeff_set_screen(SDL_Surface *surface);
// The corner becomes (width - 150 + dx, height - 150 + dy).
void danzeff_moveTo(int dx, int dy);
// One reading of the button mask: a character code, 0 for nothing, DANZEFF_SELECT, DANZEFF_START.
int danzeff_readInput(uint32_t mask);
// Take the buttons of mask (except the stick and R) as still held from a press.
void danzeff_hold_current(uint32_t mask);
// Draw the keyboard.
void danzeff_render(void);
