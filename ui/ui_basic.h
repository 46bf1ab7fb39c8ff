// The text-mode toolkit of the built-in emulator menu: a 40 x 24 grid of 8 x 8 characters drawn
// with the machine's own character set into the emulated screen buffer; frames, list and number
// selection, line editing, a file and directory browser, messages and information screens, and
// the key reader with auto-repeat and the front end's shortcuts. The emulator menu (ui/ui)
// reaches all of it through the menu driver table, so that another toolkit could take its place.
// It does not know what any menu entry does (ui/ui), and it draws nothing on the host screen
// itself: Atari_DisplayScreen shows the buffer.
// Needs: atari_screen, video_putbyte and video_memset (video/) to draw; the character ROM of the
//        machine (memory, atari_os, machine_type), or our own OS's (core/emuos); Atari_Keyboard,
//        atari_sync and Atari_DisplayScreen (host/atari_sdl) to read keys, pace and show; the
//        path helpers, allocators and the log (core/util, core/log).
// Gives: the menu driver (ui_driver, basic_ui_driver) and the menu entry record to ui/ui; the
//        pending shortcut alt_function; the primitives Print, Box, ClearScreen, GetKeyPress,
//        Select, EditString and FileSelector; key_to_ascii and charset.
#pragma once
#include "core/util.h"
#include <cstdint>

// The text grid.
constexpr int UI_COLUMNS = 40;
constexpr int UI_ROWS = 24;
constexpr int UI_TIP_ROW = 22; // tips and messages

// The two colours: normal text is UI_COLOUR_TEXT on UI_COLOUR_BACK, inverse text the reverse.
constexpr int UI_COLOUR_BACK = 0x94; // the background blue
constexpr int UI_COLOUR_TEXT = 0x9a; // the light text colour

// ATASCII codes the dialogs react to (GetKeyPress returns them).
constexpr int UI_KEY_ESCAPE = 0x1b;
constexpr int UI_KEY_UP = 0x1c;
constexpr int UI_KEY_DOWN = 0x1d;
constexpr int UI_KEY_LEFT = 0x1e;
constexpr int UI_KEY_RIGHT = 0x1f;
constexpr int UI_KEY_SPACE = 0x20;
constexpr int UI_KEY_CLEAR = 0x7d;
constexpr int UI_KEY_BACKSPACE = 0x7e;
constexpr int UI_KEY_TAB = 0x7f;
constexpr int UI_KEY_RETURN = 0x9b;
constexpr int UI_KEY_DELETE_LINE = 0x9c;
constexpr int UI_KEY_DELETE_CHAR = 0xfe;

// Flag word of a menu entry: 0 hides it; the low nibble gives its kind.
constexpr uint16_t UI_ITEM_HIDDEN = 0x00;   // not shown
constexpr uint16_t UI_ITEM_ACTION = 0x01;   // a plain action
constexpr uint16_t UI_ITEM_CHECKBOX = 0x02; // a check box: "Yes" or "No " as its suffix
constexpr uint16_t UI_ITEM_FILESEL = 0x03;  // opens a file or text dialog
constexpr uint16_t UI_ITEM_SUBMENU = 0x04;  // opens a sub-menu
constexpr uint16_t UI_ITEM_TYPE = 0x0f;     // the kind's bits
constexpr uint16_t UI_ITEM_CHECKED = 0x10;  // the check box is ticked
constexpr uint16_t UI_ITEM_TIP = 0x20;      // the fifth field is a tip, not a suffix

// One menu entry. A list of them ends with an entry whose item text is null.
struct ui_menu_item {
    uint16_t flags;     // UI_ITEM_*
    int16_t retval;     // returned when chosen; below 0 the entry is a heading (not selectable)
    const char *prefix; // shown before the item text, or null
    const char *item;   // the item text; null ends the list
    const char *suffix; // shown at the entry's right end, or its tip with UI_ITEM_TIP; or null
};

// Flags of BasicUISelect.
constexpr int UI_SELECT_POPUP = 0x01; // a framed box in the middle of the screen over what is there
constexpr int UI_SELECT_DRAG = 0x02;  // up and down end the selection (moving an entry)

// How a selection ended (the selection kind).
constexpr int UI_USER_SELECT = 1;    // Return
constexpr int UI_USER_TOGGLE = 2;    // space
constexpr int UI_USER_DELETE = 3;    // backspace
constexpr int UI_USER_DRAG_UP = 4;   // up, in drag mode
constexpr int UI_USER_DRAG_DOWN = 5; // down, in drag mode

// Results of Select besides an index.
constexpr int UI_SELECT_ESCAPE = -1; // Escape
constexpr int UI_SELECT_TAB = -2;    // Tab

// The menu driver: every dialog of the emulator menu, in this order.
struct ui_driver_t {
    // A menu: the chosen entry's return value, or a negative value (Escape -1, Tab -2, none -1).
    int (*fSelect)(const char *title, int flags, int default_item, const ui_menu_item *menu, int *seltype);
    // A number from min_value to max_value (0 <= min <= max < 100), or default_value.
    int (*fSelectInt)(int default_value, int min_value, int max_value);
    // Edit string (size bytes); 1 when accepted, 0 when cancelled (string then unchanged).
    int (*fEditString)(const char *title, char *string, int size);
    // A name to save to, typed with the directories offered to Tab; 1 when chosen.
    int (*fGetSaveFilename)(char *filename, char directories[][UTIL_PATH_SIZE], int n_directories);
    // A file to load, from the browser with the directories offered to Tab; 1 when chosen.
    int (*fGetLoadFilename)(char *filename, char directories[][UTIL_PATH_SIZE], int n_directories);
    // A directory, from the browser; 1 when chosen.
    int (*fGetDirectoryPath)(char *directory);
    // A message on the tip row; waits for a key.
    void (*fMessage)(const char *message);
    // A page of text lines with a title; waits for a key.
    void (*fInfoScreen)(const char *title, const char *message);
    // Prepare the character set.
    void (*fInit)(void);
};

// The character set: 128 glyphs of 8 bytes by ATASCII code 0-127, bit 7 the leftmost pixel.
extern uint8_t charset[1024];
extern int initialised; // charset has been built
// Atari key code (0x40 Shift, 0x80 Control) -> the ATASCII code the dialogs react to.
extern const uint8_t key_to_ascii[256];
// A main-menu function asked for by a front-end key while a dialog was open (-1: none); every
// key read returns Escape until the emulator menu has taken it.
extern int alt_function;
// Frames to wait before a held key repeats (20 at first, then 3).
extern int key_repeat;
extern const ui_driver_t basic_ui_driver; // this toolkit
extern const ui_driver_t *ui_driver;      // the driver the emulator menu uses

// Test hooks, null in the program: the key reader's key source (instead of Atari_Keyboard) and
// frame clock (instead of atari_sync), and the showing of the screen (instead of
// Atari_DisplayScreen), so that tests script the keys and never wait.
extern int (*ui_key_source)(void);
extern void (*ui_frame_wait)(void);
extern void (*ui_display_screen)(void);
// The key code now (Atari_Keyboard, or the test hook) and one frame's wait (atari_sync, or the
// test hook): the key reader's own steps, for callers that wait for keys to be let go.
int ui_key_code(void);
void ui_wait_frame(void);

// Draw text at a grid position; a text longer than maxwidth shows its first and last characters
// around "...".
void Print(int fg, int bg, const char *text, int x, int y, int maxwidth);
// A frame of ATASCII line characters from (x1, y1) to (x2, y2); the inside is left as it is.
void Box(int fg, int bg, int x1, int y1, int x2, int y2);
// Clear the buffer to 0 and the 40 x 24 text area to the background.
void ClearScreen(void);
// Show the screen and wait for a key (auto-repeating while held); its ATASCII code.
int GetKeyPress(void);
// A list of nitems entries laid out column by column (nrows per column, ncolumns visible) at
// grid position (x, y), each itemwidth wide. prefix, suffix, tip and nonselectable may be null.
// The chosen index (its kind in *seltype), UI_SELECT_ESCAPE or UI_SELECT_TAB.
int Select(int default_item, int nitems, const char *const items[], const char *const prefix[],
           const char *const suffix[], const char *const tip[], const int nonselectable[], int nrows,
           int ncolumns, int x, int y, int itemwidth, int drag, const char *global_tip, int *seltype);
// Edit string (size bytes) in a framed line at (x, y), width characters visible. With
// n_directories of 0 or more, Tab opens the directory browser for the text's directory part
// and Return refuses an empty name or one ending in a slash. 1 when accepted.
int EditString(int fg, int bg, const char *title, char *string, int size, int x, int y, int width,
               char directories[][UTIL_PATH_SIZE], int n_directories);
// The file (dir_mode 0) or directory (dir_mode 1) browser on path (UTIL_PATH_SIZE bytes); 1 when
// a name was chosen and written back into path.
int FileSelector(char *path, int dir_mode, char directories[][UTIL_PATH_SIZE], int n_directories);
// Sort browser names: "[..]", other bracketed names beginning with a dot, other bracketed names,
// then files; by name ignoring case within each group.
void FilenamesSort(const char **names, int n);

// The toolkit's dialogs, as the driver table holds them.
int BasicUISelect(const char *title, int flags, int default_item, const ui_menu_item *menu, int *seltype);
int BasicUISelectInt(int default_value, int min_value, int max_value);
int BasicUIEditString(const char *title, char *string, int size);
int BasicUIGetSaveFilename(char *filename, char directories[][UTIL_PATH_SIZE], int n_directories);
int BasicUIGetLoadFilename(char *filename, char directories[][UTIL_PATH_SIZE], int n_directories);
int BasicUIGetDirectoryPath(char *directory);
void BasicUIMessage(const char *message);
void BasicUIInfoScreen(const char *title, const char *message);
void BasicUIInit(void);
