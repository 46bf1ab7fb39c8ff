// The text-mode menu toolkit: characters drawn from the machine's character set into the text
// grid of the emulated screen, and the dialogs built from them.
#include "ui/ui_basic.h"
#include "core/atari.h"
#include "core/emuos.h"
#include "core/log.h"
#include "core/memory.h"
#include "host/atari_sdl.h"
#include "video/playfield.h"
#include "video/screen.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

// A key held down first repeats 21 frames after its first read (20 counted down plus the one frame
// each read waits) and then every 4 frames (3 plus 1).
constexpr int KEY_DELAY = 20;    // frames a key is held before it repeats
constexpr int KEY_REPEAT = 3;    // frames between repeats while it stays held
constexpr int GRID_X = 32;       // pixel column of text column 0
// The text area starts here and measures 192 lines by 320 pixels, which is 24 rows of 40
// characters at 8 by 8 pixels each.
constexpr int GRID_Y = 24;       // line of text row 0
constexpr int GRID_LINES = 192;  // lines of the text area
constexpr int GRID_PIXELS = 320; // pixels of a text row
constexpr int LIST_ROWS = 20;    // rows of a full-screen list (rows 2-21)
// A row has 40 columns; leaving one on each side for the frame gives 38, so text of this width
// starts at column 1.
constexpr int WIDE = 38;         // width of a full-screen list, a title or a tip

// The glyphs are held in ATASCII order, 8 bytes each, so plot_char can index them directly with a
// character code.
uint8_t charset[1024];
// While this is nonzero BasicUIInit returns at once, so another machine's character set is taken
// only after it has been cleared.
int initialised = 0;
// The main-menu function requested by a shortcut key, or -1 for none. While one is pending
// GetKeyPress answers Escape, which makes open dialogs close one after the other.
int alt_function = -1;
// Frames left before a held key counts again. It keeps its value between calls of GetKeyPress,
// because each call delivers one key and the key may still be down at the next.
int key_repeat = KEY_DELAY;

// These three replace the keyboard, the frame wait and the display when set; while they are null
// the host's own functions are used.
int (*ui_key_source)(void) = nullptr;
void (*ui_frame_wait)(void) = nullptr;
void (*ui_display_screen)(void) = nullptr;

// clang-format off
const uint8_t key_to_ascii[256] = {
    0x6c, 0x6a, 0x3b, 0x00, 0x00, 0x6b, 0x2b, 0x2a, 0x6f, 0x00, 0x70, 0x75, 0x9b, 0x69, 0x2d, 0x3d, // $00
    0x76, 0x00, 0x63, 0x00, 0x00, 0x62, 0x78, 0x7a, 0x34, 0x00, 0x33, 0x36, 0x1b, 0x35, 0x32, 0x31, // $10
    0x2c, 0x20, 0x2e, 0x6e, 0x00, 0x6d, 0x2f, 0x00, 0x72, 0x00, 0x65, 0x79, 0x7f, 0x74, 0x77, 0x71, // $20
    0x39, 0x00, 0x30, 0x37, 0x7e, 0x38, 0x3c, 0x3e, 0x66, 0x68, 0x64, 0x00, 0x00, 0x67, 0x73, 0x61, // $30
    0x4c, 0x4a, 0x3a, 0x00, 0x00, 0x4b, 0x5c, 0x5e, 0x4f, 0x00, 0x50, 0x55, 0x9b, 0x49, 0x5f, 0x7c, // $40 Shift
    0x56, 0x00, 0x43, 0x00, 0x00, 0x42, 0x58, 0x5a, 0x24, 0x00, 0x23, 0x26, 0x1b, 0x25, 0x22, 0x21, // $50
    0x5b, 0x20, 0x5d, 0x4e, 0x00, 0x4d, 0x3f, 0x00, 0x52, 0x00, 0x45, 0x59, 0x9f, 0x54, 0x57, 0x51, // $60
    0x28, 0x00, 0x29, 0x27, 0x9c, 0x40, 0x7d, 0x9d, 0x46, 0x48, 0x44, 0x00, 0x00, 0x47, 0x53, 0x41, // $70
    0x0c, 0x0a, 0x7b, 0x00, 0x00, 0x0b, 0x1e, 0x1f, 0x0f, 0x00, 0x10, 0x15, 0x9b, 0x09, 0x1c, 0x1d, // $80 Control
    0x16, 0x00, 0x03, 0x00, 0x00, 0x02, 0x18, 0x1a, 0x00, 0x00, 0x9b, 0x00, 0x1b, 0x00, 0xfd, 0x00, // $90
    0x00, 0x20, 0x60, 0x0e, 0x00, 0x0d, 0x00, 0x00, 0x12, 0x00, 0x05, 0x19, 0x9e, 0x14, 0x17, 0x11, // $A0
    0x00, 0x00, 0x00, 0x00, 0xfe, 0x00, 0x7d, 0xff, 0x06, 0x08, 0x04, 0x00, 0x00, 0x07, 0x13, 0x01, // $B0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                 // $C0 Shift+Control
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                 // $D0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                 // $E0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                 // $F0
};
// clang-format on

// ---- The character set ----

// The 1 KB character ROM of the machine, in the hardware's internal-code order.
static const uint8_t *character_rom(void) {
    switch (machine_type) {
    case MACHINE_OSA:
    case MACHINE_OSB: return memory + 0xe000;
    // On an XL/XE the ROM can be switched out to uncover RAM at the same addresses, so the glyphs
    // come from the loaded image and not from memory. The image begins at 0xC000, hence the offset
    // 0x2000.
    case MACHINE_XLXE: return atari_os + 0x2000; // 0xE000 of the 16 KB image
    case MACHINE_5200: return memory + 0xf800;
    default: return nullptr;
    }
}

// A set of 128 empty glyphs counts as absent; a single nonzero byte is enough for it to be taken
// as a character set.
static bool blank(const uint8_t *glyphs) {
    for (int i = 0; i < 1024; i++)
        if (glyphs[i]) return false;
    return true;
}

// A machine without a ROM image (or the 5200 without its BIOS) gets the character set of our
// own OS, which lies at the start of its image as a ROM's lies at 0xE000.
void BasicUIInit(void) {
    if (initialised) return;
    const uint8_t *rom = character_rom();
    // The null test must come first, since blank reads all 1024 bytes through the pointer.
    if (rom == nullptr || blank(rom)) rom = emuos_image;
    // Internal-code order: the ASCII range, then the graphics characters, then lower case.
    memcpy(charset, rom + 0x200, 0x100);         // ATASCII 0-31
    // Internal codes 0-63 are ATASCII 32-95. For example "A" is internal code 0x21, at ROM offset
    // 0x108, and lands at charset + 0x208, which is 0x41 * 8.
    memcpy(charset + 0x100, rom, 0x200);         // ATASCII 32-95
    memcpy(charset + 0x300, rom + 0x300, 0x100); // ATASCII 96-127
    initialised = 1;
}

// ---- Drawing ----

static uint8_t *cell(int x, int y) {
    return atari_screen + (GRID_Y + y * 8) * ATARI_WIDTH + GRID_X + x * 8;
}

static void plot_char(int x, int y, int c, int fg, int bg) {
    // Cells outside the grid are dropped silently, which lets Box and Print be given positions
    // that lie partly or wholly off the screen.
    if (x < 0 || x >= UI_COLUMNS || y < 0 || y >= UI_ROWS || atari_screen == nullptr) return;
    uint8_t *p = cell(x, y);
    // Bit 7 of the code is ignored; inverse text is made by swapping the two colours instead. The
    // mask also keeps the index within the 128 glyphs.
    const uint8_t *glyph = charset + (c & 0x7f) * 8;
    for (int row = 0; row < 8; row++, p += ATARI_WIDTH)
        for (int col = 0; col < 8; col++)
            video_putbyte(p + col, (uint8_t)(((glyph[row] << col) & 0x80) ? fg : bg));
}

// Fill w x h cells at (x, y) with the background, within the grid.
static void clear_cells(int x, int y, int w, int h) {
    if (atari_screen == nullptr) return;
    // The right and bottom edges are worked out before x and y are clipped; otherwise a negative
    // start would push the far edge outwards.
    int x2 = std::min(x + w, UI_COLUMNS), y2 = std::min(y + h, UI_ROWS);
    x = std::max(x, 0);
    y = std::max(y, 0);
    // Without this an empty or negative width would reach video_memset as its byte count. An empty
    // height needs no test, as the row loop then does not run.
    if (x >= x2) return;
    for (int r = y; r < y2; r++)
        for (int line = 0; line < 8; line++)
            video_memset(cell(x, r) + line * ATARI_WIDTH, UI_COLOUR_BACK, (x2 - x) * 8);
}

void Print(int fg, int bg, const char *text, int x, int y, int maxwidth) {
    char shortened[UI_COLUMNS + 1];
    // This limit also guarantees that a shortened text fits the local buffer, which holds one full
    // row and its terminator.
    maxwidth = std::max(0, std::min(maxwidth, UI_COLUMNS));
    int len = (int)strlen(text);
    if (len > maxwidth) {
        if (maxwidth >= 3) {
            // The middle is cut out so that both the beginning and the end stay readable. At width
            // 38 a text of 50 characters keeps 17 at the front and 18 at the back around the three
            // dots. Below width 3 there is no room for the dots and the text is simply cut off.
            int head = (maxwidth - 3) / 2;
            snprintf(shortened, sizeof shortened, "%.*s...%s", head, text,
                     text + len - (maxwidth - 3 - head));
            text = shortened;
        }
        len = maxwidth;
    }
    for (int i = 0; i < len; i++)
        plot_char(x + i, y, (uint8_t)text[i], fg, bg);
}

void Box(int fg, int bg, int x1, int y1, int x2, int y2) {
    // The coordinates are the frame's own cells, both ends included. The inside is left as it was,
    // so whoever fills the box must overwrite or clear it.
    plot_char(x1, y1, 0x11, fg, bg); // top-left corner
    plot_char(x2, y1, 0x05, fg, bg); // top-right corner
    plot_char(x1, y2, 0x1a, fg, bg); // bottom-left corner
    plot_char(x2, y2, 0x03, fg, bg); // bottom-right corner
    for (int x = x1 + 1; x < x2; x++) {
        plot_char(x, y1, 0x12, fg, bg);
        plot_char(x, y2, 0x12, fg, bg);
    }
    for (int y = y1 + 1; y < y2; y++) {
        plot_char(x1, y, 0x7c, fg, bg);
        plot_char(x2, y, 0x7c, fg, bg);
    }
}

void ClearScreen(void) {
    if (atari_screen == nullptr) return;
    // The whole picture is cleared to colour 0 first, and the text area is then painted over it,
    // which leaves a border of colour 0 around the grid.
    video_memset(atari_screen, 0, ATARI_WIDTH * ATARI_HEIGHT);
    for (int line = GRID_Y; line < GRID_Y + GRID_LINES; line++)
        video_memset(atari_screen + line * ATARI_WIDTH + GRID_X, UI_COLOUR_BACK, GRID_PIXELS);
}

// Centred on a row of the grid, or from column 1 when it is longer than 37 characters.
static void print_centred(int fg, int bg, const char *text, int y) {
    int len = (int)strlen(text);
    Print(fg, bg, text, len > WIDE - 1 ? 1 : (UI_COLUMNS - len) / 2, y, WIDE);
}

// The frame and title of a full-screen dialog.
static void full_screen(const char *title) {
    // The clearing has to come first because it wipes the title row as well. The frame then leaves
    // columns 1-38 from row 2 downwards for the contents.
    ClearScreen();
    print_centred(UI_COLOUR_TEXT, UI_COLOUR_BACK, title, 0);
    Box(UI_COLOUR_TEXT, UI_COLOUR_BACK, 0, 1, UI_COLUMNS - 1, UI_ROWS - 1);
}

// ---- Keys ----

int ui_key_code(void) {
    return ui_key_source ? ui_key_source() : Atari_Keyboard();
}

void ui_wait_frame(void) {
    if (ui_frame_wait)
        ui_frame_wait();
    else
        atari_sync();
}

static void show_screen(void) {
    if (ui_display_screen)
        ui_display_screen();
    else
        Atari_DisplayScreen();
}

// The front end's keys for main-menu functions (the emulator menu runs them); 0 for others.
static int shortcut_of(int code) {
    // The numbers become alt_function, so they must agree with the return values of the main
    // menu's entries. Zero means no shortcut and cannot stand for a function.
    switch (code) {
    case KC_SCREENSHOT_INTERLACE: return 11; // Save Interlaced Screenshot
    case KC_SCREENSHOT: return 10;           // Save Screenshot
    case KC_EXIT: return 17;                 // Exit Emulator
    case KC_COLDSTART: return 14;            // Reboot
    case KC_WARMSTART: return 13;            // Reset
    default: return 0;
    }
}

// A key still held from the last read repeats after KEY_DELAY frames of waiting, then after
// every KEY_REPEAT frames; each read itself waits one frame more before it polls.
int GetKeyPress(void) {
    // A pending function closes this dialog too, without waiting for a key or showing the screen
    // again.
    if (alt_function >= 0) return UI_KEY_ESCAPE;
    // Dialogs only draw into the screen memory; what they drew becomes visible here, once per key
    // read.
    show_screen();
    for (;;) {
        // This loop holds back a key that is still down from the previous read, so one press does
        // not run through several dialogs. Releasing it restores the full delay for the next key.
        if (ui_key_code() == KC_NONE) {
            key_repeat = KEY_DELAY;
            break;
        }
        if (key_repeat == 0) {
            key_repeat = KEY_REPEAT;
            break;
        }
        key_repeat--;
        ui_wait_frame();
    }
    for (;;) {
        ui_wait_frame();
        int code = ui_key_code();
        int function = shortcut_of(code);
        if (function) {
            alt_function = function;
            return UI_KEY_ESCAPE;
        }
        // The menu key does nothing inside the menu, so holding it down after it opened the menu
        // has no effect.
        if (code == KC_UI) {
            if (alt_function >= 0) return UI_KEY_ESCAPE;
            continue;
        }
        alt_function = -1;
        // Negative codes keep the loop polling. A key without a character gives 0, which the lists
        // and the line editor ignore but which still ends a message that waits for any key.
        if (code >= 0) return key_to_ascii[code & 0xff];
    }
}

// ---- Lists ----

// The text of one list entry, itemwidth characters (longer texts are cut by Print): prefix and
// item, then the suffix ending exactly at the entry's right end.
static std::string entry_text(const char *prefix, const char *item, const char *suffix, int itemwidth) {
    // With an entry width of 38, the item "Sound" and the suffix "Yes" get 30 spaces between them,
    // 5 + 30 + 3. If the text is too long Print cuts its middle, so the suffix survives at the
    // right end.
    std::string text = std::string(prefix ? prefix : "") + item;
    if (suffix != nullptr) {
        int room = itemwidth - (int)strlen(suffix);
        if ((int)text.size() < room) text.append(room - text.size(), ' ');
        text += suffix;
    }
    // Padding to the full width makes the highlight bar cover the whole entry and not just its
    // letters.
    if ((int)text.size() < itemwidth) text.append(itemwidth - text.size(), ' ');
    return text;
}

static void print_tip(const char *tip) {
    int len = (int)strlen(tip);
    Print(UI_COLOUR_BACK, UI_COLOUR_TEXT, tip, len > WIDE - 1 ? 1 : (UI_COLUMNS - len) / 2, UI_TIP_ROW, WIDE);
}

int Select(int default_item, int nitems, const char *const items[], const char *const prefix[],
           const char *const suffix[], const char *const tip[], const int nonselectable[], int nrows,
           int ncolumns, int x, int y, int itemwidth, int drag, const char *global_tip, int *seltype) {
    // The result is the index of the chosen entry or one of the codes for Escape and Tab; seltype
    // is written only when an entry was chosen.
    if (nitems <= 0 || nrows <= 0 || ncolumns <= 0) return UI_SELECT_ESCAPE;
    auto selectable = [&](int i) { return nonselectable == nullptr || !nonselectable[i]; };
    int index = default_item >= 0 && default_item < nitems ? default_item : 0;
    int offset = 0;
    for (;;) {
        // The list scrolls by whole columns, so entries keep their row. With 20 rows and 2
        // columns, index 45 moves the offset from 0 to 20, and the entry appears in the second
        // column at row 45 % 20 = 5.
        while (offset > index)
            offset -= nrows;
        while (index >= offset + nrows * ncolumns)
            offset += nrows;
        // One blank column separates the columns and none follows the last, so two columns of 18
        // take 37 cells. Clearing them removes entries of the previous page where the last page is
        // short.
        clear_cells(x, y, ncolumns * (itemwidth + 1) - 1, nrows);
        for (int i = offset; i < nitems && i < offset + nrows * ncolumns; i++) {
            std::string text =
                entry_text(prefix ? prefix[i] : nullptr, items[i], suffix ? suffix[i] : nullptr, itemwidth);
            bool current = i == index;
            Print(current ? UI_COLOUR_BACK : UI_COLOUR_TEXT, current ? UI_COLOUR_TEXT : UI_COLOUR_BACK,
                  text.c_str(), x + (i - offset) / nrows * (itemwidth + 1), y + (i - offset) % nrows,
                  itemwidth);
        }
        // An entry's own tip wins over the common one. If there is neither and the entry is too
        // wide for a narrow column, its text is shown in the wider tip row.
        const char *shown_tip = tip && tip[index] ? tip[index] : global_tip;
        if (shown_tip == nullptr && itemwidth < WIDE && (int)strlen(items[index]) > itemwidth)
            shown_tip = items[index];
        if (shown_tip) print_tip(shown_tip);

        int key = GetKeyPress();
        int kind = 0;
        switch (key) {
        case UI_KEY_ESCAPE: return UI_SELECT_ESCAPE;
        case UI_KEY_TAB: return UI_SELECT_TAB;
        case UI_KEY_RETURN: kind = UI_USER_SELECT; break;
        case UI_KEY_SPACE: kind = UI_USER_TOGGLE; break;
        case UI_KEY_BACKSPACE: kind = UI_USER_DELETE; break;
        case UI_KEY_UP:
            // While dragging, the cursor keys are handed to the caller with the index unchanged,
            // so that the caller can move the entry and call again with its new position.
            if (drag) {
                kind = UI_USER_DRAG_UP;
                break;
            }
            // The search passes over headings and other entries that cannot be chosen. If there is
            // none above, the cursor stays where it is and does not wrap.
            for (int i = index - 1; i >= 0; i--)
                if (selectable(i)) {
                    index = i;
                    break;
                }
            break;
        case UI_KEY_DOWN:
            if (drag) {
                kind = UI_USER_DRAG_DOWN;
                break;
            }
            for (int i = index + 1; i < nitems; i++)
                if (selectable(i)) {
                    index = i;
                    break;
                }
            break;
        case UI_KEY_LEFT:
            if (!drag) index = std::max(0, index - nrows);
            break;
        case UI_KEY_RIGHT:
            if (!drag) index = std::min(nitems - 1, index + nrows);
            break;
        default:
            // Space is left out of this range because it is the toggle key.
            if (drag || key < 0x21 || key > 0x7e) break;
            // The search starts after the current entry and wraps, ending at the current entry
            // itself, so pressing the same key again steps through the matches. For entries
            // "Alpha", "Beta" and "Atari", "A" goes from 0 to 2 and then back to 0.
            for (int k = 1; k <= nitems; k++) {
                int i = (index + k) % nitems;
                if (Util_chrieq(items[i][0], (char)key)) {
                    index = i;
                    break;
                }
            }
            break;
        }
        if (kind) {
            if (seltype) *seltype = kind;
            return index;
        }
        // The next entry may have a shorter tip or none, so the old one is removed before the loop
        // draws again.
        if (shown_tip) clear_cells(1, UI_TIP_ROW, WIDE, 1);
    }
}

int BasicUISelect(const char *title, int flags, int default_item, const ui_menu_item *menu, int *seltype) {
    std::vector<const char *> items, prefixes, suffixes, tips;
    std::vector<int> nonselectable, retvals;
    int index = 0, width = 0;
    for (const ui_menu_item *m = menu; m->item != nullptr; m++) {
        if (m->flags == UI_ITEM_HIDDEN) continue;
        // With the tip flag the suffix field holds the tip text, so it must not be printed beside
        // the entry too.
        const char *suffix = m->flags & UI_ITEM_TIP ? nullptr : m->suffix;
        if ((m->flags & UI_ITEM_TYPE) == UI_ITEM_CHECKBOX)
            suffix = m->flags & UI_ITEM_CHECKED ? "Yes" : "No ";
        // Hidden entries are skipped, so the position in the visible list can differ from that in
        // the menu; the starting entry is therefore found by its return value. An unknown value
        // starts at the top.
        if (m->retval == default_item) index = (int)items.size();
        items.push_back(m->item);
        prefixes.push_back(m->prefix);
        suffixes.push_back(suffix);
        tips.push_back(m->flags & UI_ITEM_TIP ? m->suffix : nullptr);
        nonselectable.push_back(m->retval < 0);
        retvals.push_back(m->retval);
        int w = (int)(strlen(m->item) + (m->prefix ? strlen(m->prefix) : 0) + (suffix ? strlen(suffix) : 0));
        width = std::max(width, w);
    }
    int n = (int)items.size();
    if (n == 0) return -1;
    int drag = (flags & UI_SELECT_DRAG) != 0;
    int chosen;
    if (flags & UI_SELECT_POPUP) {
        // The pop-up is centred and drawn over whatever is on the screen. Width 20 with 6 entries
        // gives x = 10 and y = 9, with the frame on columns 9-30 and rows 8-15. More than 20
        // entries scroll.
        int w = std::min(width, WIDE);
        int rows = std::min(n, LIST_ROWS);
        int x = (UI_COLUMNS - w) / 2, y = (UI_ROWS - rows) / 2;
        Box(UI_COLOUR_TEXT, UI_COLOUR_BACK, x - 1, y - 1, x + w, y + rows);
        chosen = Select(index, n, items.data(), prefixes.data(), suffixes.data(), tips.data(),
                        nonselectable.data(), rows, 1, x, y, w, drag, nullptr, seltype);
    } else {
        full_screen(title);
        chosen = Select(index, n, items.data(), prefixes.data(), suffixes.data(), tips.data(),
                        nonselectable.data(), LIST_ROWS, 1, 1, 2, WIDE, drag, nullptr, seltype);
    }
    // Negative codes from Select are passed on as they are; a list position is turned back into
    // the entry's return value.
    return chosen < 0 ? chosen : retvals[chosen];
}

int BasicUISelectInt(int default_value, int min_value, int max_value) {
    // Only numbers from 0 to 99 are offered, which fits both the two-character columns and the 100
    // slots below. Any other range returns the default without showing a dialog.
    if (min_value < 0 || max_value < min_value || max_value >= 100) return default_value;
    int n = max_value - min_value + 1;
    char numbers[100][12];
    const char *items[100];
    for (int i = 0; i < n; i++) {
        snprintf(numbers[i], sizeof numbers[i], "%2d", min_value + i);
        items[i] = numbers[i];
    }
    int start = default_value >= min_value && default_value <= max_value ? default_value - min_value : 0;
    int chosen;
    if (n <= 10) {
        int y = (22 - n) / 2;
        Box(UI_COLOUR_TEXT, UI_COLOUR_BACK, 18, y, 21, y + n + 1);
        chosen = Select(start, n, items, nullptr, nullptr, nullptr, nullptr, n, 1, 19, y + 1, 2, 0, nullptr,
                        nullptr);
    } else {
        // The columns are rounded up to hold ten numbers each. For 16 values there are 2 columns
        // and x = 16; the frame spans columns 16-22 and the numbers use 17-21.
        int columns = (n + 9) / 10;
        int x = (39 - 3 * columns) / 2;
        Box(UI_COLOUR_TEXT, UI_COLOUR_BACK, x, 6, x + 3 * columns, 17);
        chosen = Select(start, n, items, nullptr, nullptr, nullptr, nullptr, 10, columns, x + 1, 7, 2, 0,
                        nullptr, nullptr);
    }
    return chosen < 0 ? default_value : min_value + chosen;
}

// ---- Line editing ----

// The directory part of a typed name (everything before its last "/"; "/" itself for a name
// in the root) and the name after it.
static void split_typed_name(const char *text, std::string *dir, std::string *name) {
    const char *slash = strrchr(text, '/');
    if (slash == nullptr) {
        *dir = "";
        *name = text;
        return;
    }
    *dir = slash == text ? "/" : std::string(text, slash - text);
    *name = slash + 1;
}

// Tab: choose the directory of the typed name in the browser; the typed file name stays. A
// result that does not fit the text's size leaves the text as it was.
static void locate_directory(std::string &text, int size, char directories[][UTIL_PATH_SIZE],
                             int n_directories) {
    std::string dir, name;
    split_typed_name(text.c_str(), &dir, &name);
    char chosen[UTIL_PATH_SIZE];
    Util_strlcpy(chosen, dir.c_str(), sizeof chosen);
    // Leaving the browser without a choice keeps the typed text.
    if (!FileSelector(chosen, 1, directories, n_directories)) return;
    std::string joined = chosen;
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += name;
    // The comparison is strict because the buffer also needs room for the terminator.
    if ((int)joined.size() < size) text = joined;
}

int EditString(int fg, int bg, const char *title, char *string, int size, int x, int y, int width,
               char directories[][UTIL_PATH_SIZE], int n_directories) {
    if (size <= 0 || width <= 0) return 0;
    // Editing works on a copy cut to size - 1 characters, so the caller's string changes only when
    // Return is accepted.
    std::string text(string, strnlen(string, size - 1));
    int cursor = (int)text.size();
    for (;;) {
        Box(fg, bg, x, y, x + width + 1, y + 2);
        Print(fg, bg, title, x + 1, y, width);
        // The text scrolls just far enough to keep the cursor in the last cell: at width 32 and
        // cursor 40 the view starts at 9, and the cursor is in cell 31. The cursor may stand one
        // past the last character, where a space is shown inverted.
        int offset = cursor < width ? 0 : cursor - width + 1;
        for (int i = 0; i < width; i++) {
            int pos = offset + i;
            int c = pos < (int)text.size() ? (uint8_t)text[pos] : ' ';
            if (pos == cursor)
                plot_char(x + 1 + i, y + 1, c, bg, fg);
            else
                plot_char(x + 1 + i, y + 1, c, fg, bg);
        }
        int key = GetKeyPress();
        switch (key) {
        case UI_KEY_ESCAPE: return 0;
        case UI_KEY_LEFT:
            if (cursor > 0) cursor--;
            break;
        case UI_KEY_RIGHT:
            if (cursor < (int)text.size()) cursor++;
            break;
        case UI_KEY_CLEAR:
        case UI_KEY_DELETE_LINE:
            text.clear();
            cursor = 0;
            break;
        case UI_KEY_BACKSPACE:
            if (cursor > 0) text.erase(--cursor, 1);
            break;
        case UI_KEY_DELETE_CHAR:
            if (cursor < (int)text.size()) text.erase(cursor, 1);
            break;
        case UI_KEY_TAB:
            // A negative directory count marks plain text that is not a file name; it turns off
            // the browser here and the file name test at Return.
            if (n_directories >= 0) {
                locate_directory(text, size, directories, n_directories);
                // The new text may be shorter than the old one, so the cursor must be moved to a
                // valid place.
                cursor = (int)text.size();
            }
            break;
        case UI_KEY_RETURN:
            // A file name that is empty or ends in a separator names only a directory, so Return
            // then ends the dialog just as Escape does.
            if (n_directories >= 0 && (text.empty() || text.back() == '/' || text.back() == '\\')) return 0;
            memcpy(string, text.c_str(), text.size() + 1);
            return 1;
        default:
            if (key >= 0x20 && key <= 0x7e && (int)text.size() < size - 1)
                text.insert(cursor++, 1, (char)key);
            break;
        }
    }
}

int BasicUIEditString(const char *title, char *string, int size) {
    return EditString(UI_COLOUR_TEXT, UI_COLOUR_BACK, title, string, size, 3, 11, 32, nullptr, -1);
}

int BasicUIGetSaveFilename(char *filename, char directories[][UTIL_PATH_SIZE], int n_directories) {
    char text[UTIL_PATH_SIZE];
    Util_strlcpy(text, filename, sizeof text);
    // An empty name starts in the first given directory, with a slash added so that the user can
    // type the file name straight after it.
    if (text[0] == '\0' && n_directories > 0) {
        Util_strlcpy(text, directories[0], sizeof text);
        size_t len = strlen(text);
        if (len > 0 && len < sizeof text - 1 && text[len - 1] != '/') strcat(text, "/");
    }
    if (!EditString(UI_COLOUR_TEXT, UI_COLOUR_BACK, "Save as ([Tab] = directory locator)", text,
                    UTIL_PATH_SIZE, 1, 11, 36, directories, n_directories))
        return 0;
    Util_strlcpy(filename, text, UTIL_PATH_SIZE);
    return 1;
}

// ---- The file and directory browser ----

// One name of the browser's list.
struct ui_dir_entry {
    // For the browser this is a heap copy, released by free_entries; FilenamesSort only borrows
    // its caller's strings.
    char *shown; // the name; a directory's in square brackets
    int is_dir;
};

static int name_group(const ui_dir_entry &e) {
    // The order is "[..]", directories starting with a dot, other directories, then files. So
    // "[.cache]" comes before "[games]", and both come before "a.atr".
    if (!e.is_dir) return 3;
    if (strcmp(e.shown, "[..]") == 0) return 0;
    return e.shown[1] == '.' ? 1 : 2;
}

static void sort_entries(ui_dir_entry *entries, int n) {
    std::sort(entries, entries + n, [](const ui_dir_entry &a, const ui_dir_entry &b) {
        int ga = name_group(a), gb = name_group(b);
        if (ga != gb) return ga < gb;
        return strcasecmp(a.shown, b.shown) < 0;
    });
}

void FilenamesSort(const char **names, int n) {
    std::vector<ui_dir_entry> entries(n);
    for (int i = 0; i < n; i++)
        entries[i] = {const_cast<char *>(names[i]), names[i][0] == '['};
    sort_entries(entries.data(), n);
    for (int i = 0; i < n; i++)
        names[i] = entries[i].shown;
}

// Join a directory and a name into out (UTIL_PATH_SIZE bytes); false when it does not fit.
static bool join_path(char *out, const char *dir, const char *name) {
    size_t dlen = strlen(dir);
    bool slash = dlen > 0 && dir[dlen - 1] != '/';
    // The added slash counts as one character, and equality is refused because the terminator
    // needs the last byte. An empty directory gets no slash, so the name stays relative.
    if (dlen + slash + strlen(name) >= (size_t)UTIL_PATH_SIZE) return false;
    snprintf(out, UTIL_PATH_SIZE, slash ? "%s/%s" : "%s%s", dir, name);
    return true;
}

// The absolute form of a directory, with links resolved (kept as it is when that fails).
static void canonical_dir(char *dir) {
    char *real = realpath(dir, nullptr);
    // The result is allocated by realpath and may be longer than the caller's buffer, so its
    // length is tested before copying. The free below also accepts the null of a failure.
    if (real != nullptr && strlen(real) < (size_t)UTIL_PATH_SIZE) strcpy(dir, real);
    free(real);
}

// Every entry of the directory but "."; an empty list when it cannot be read.
static ui_dir_entry *read_directory(const char *dir, int *count) {
    int size = 256, n = 0;
    ui_dir_entry *entries = (ui_dir_entry *)Util_malloc(size * sizeof(ui_dir_entry));
    DIR *dp = opendir(dir);
    if (dp == nullptr) {
        Aprint("Error opening '%s' directory", dir);
        *count = 0;
        return entries;
    }
    while (struct dirent *de = readdir(dp)) {
        if (strcmp(de->d_name, ".") == 0) continue;
        char full[UTIL_PATH_SIZE];
        struct stat st;
        // stat follows links, so a link to a directory can be entered like one. A dangling link or
        // a path that is too long is listed as a file.
        int is_dir = join_path(full, dir, de->d_name) && stat(full, &st) == 0 && S_ISDIR(st.st_mode);
        if (n == size) {
            size *= 2;
            entries = (ui_dir_entry *)Util_realloc(entries, size * sizeof(ui_dir_entry));
        }
        if (is_dir) {
            std::string shown = std::string("[") + de->d_name + "]";
            entries[n++] = {Util_strdup(shown.c_str()), 1};
        } else {
            entries[n++] = {Util_strdup(de->d_name), 0};
        }
    }
    closedir(dp);
    *count = n;
    return entries;
}

static void free_entries(ui_dir_entry *entries, int n) {
    for (int i = 0; i < n; i++)
        free(entries[i].shown);
    free(entries);
}

static void browser_message(const char *text, int x) {
    Print(UI_COLOUR_BACK, UI_COLOUR_TEXT, text, x, UI_TIP_ROW, WIDE);
    GetKeyPress();
}

// The parent of an absolute directory ("/" is its own parent); for a relative one that could
// not be resolved, the directory with "/.." added.
static void parent_dir(const char *dir, char *parent) {
    const char *slash = strrchr(dir, '/');
    if (dir[0] != '/' || slash == nullptr) {
        if (!join_path(parent, dir, "..")) Util_strlcpy(parent, dir, UTIL_PATH_SIZE);
        return;
    }
    // "/disks/games" keeps 6 characters and gives "/disks"; "/disks" has its last slash at the
    // start, so that one character is kept and the result is "/".
    size_t keep = slash == dir ? 1 : (size_t)(slash - dir);
    memcpy(parent, dir, keep);
    parent[keep] = '\0';
}

// Tab: the next of the given directories after the current one (wrapping) that exists.
static bool next_directory(char *current, char directories[][UTIL_PATH_SIZE], int n_directories) {
    // The current directory is already in resolved form, so each candidate is resolved before it
    // is compared. If none matches, -1 makes the search below begin with the first directory.
    int at = -1;
    for (int i = 0; i < n_directories && at < 0; i++) {
        char candidate[UTIL_PATH_SIZE];
        Util_strlcpy(candidate, directories[i], sizeof candidate);
        canonical_dir(candidate);
        if (strcmp(candidate, current) == 0) at = i;
    }
    for (int k = 1; k <= n_directories; k++) {
        int i = (at + k) % n_directories;
        if (Util_direxists(directories[i])) {
            Util_strlcpy(current, directories[i], UTIL_PATH_SIZE);
            canonical_dir(current);
            return true;
        }
    }
    return false;
}

int FileSelector(char *path, int dir_mode, char directories[][UTIL_PATH_SIZE], int n_directories) {
    char current[UTIL_PATH_SIZE];
    std::string preselect; // the name to start the list on
    // Without a path the first given directory is used. Otherwise a directory is taken whole,
    // while a file path is split so that the list can open on that file.
    if (path[0] == '\0' && n_directories > 0) {
        Util_strlcpy(current, directories[0], sizeof current);
    } else if (dir_mode) {
        Util_strlcpy(current, path, sizeof current);
    } else {
        std::string dir, name;
        split_typed_name(path, &dir, &name);
        Util_strlcpy(current, dir.c_str(), sizeof current);
        preselect = name;
    }
    if (current[0] == '\0') strcpy(current, ".");
    canonical_dir(current);
    for (;;) {
        // The notice is put on the screen before reading, because a large directory can take
        // noticeable time; full_screen wipes it afterwards.
        Print(UI_COLOUR_TEXT, UI_COLOUR_BACK, "            Please wait...            ", 1, 0, WIDE);
        show_screen();
        int n;
        ui_dir_entry *entries = read_directory(current, &n);
        // A directory that cannot be read also ends here, since its list is empty. The list was
        // still allocated and must be freed.
        if (n == 0) {
            free_entries(entries, n);
            browser_message("No files inside directory", 7);
            return 0;
        }
        sort_entries(entries, n);
        std::vector<const char *> names(n);
        int index = 0;
        for (int i = 0; i < n; i++) {
            names[i] = entries[i].shown;
            if (preselect == names[i]) index = i;
        }
        full_screen(current);
        int kind = 0;
        int chosen = Select(index, n, names.data(), nullptr, nullptr, nullptr, nullptr, LIST_ROWS, 2, 1, 2,
                            18, 0, dir_mode ? "Space: select current directory" : nullptr, &kind);
        // The name and the directory mark are copied before free_entries, since the strings behind
        // the list are gone after it.
        std::string name = chosen >= 0 ? entries[chosen].shown : "";
        bool is_dir = chosen >= 0 && entries[chosen].is_dir;
        free_entries(entries, n);
        if (chosen == UI_SELECT_ESCAPE) return 0;
        if (chosen == UI_SELECT_TAB) {
            if (n_directories > 0 && next_directory(current, directories, n_directories)) preselect.clear();
            continue;
        }
        preselect = name;
        // Space accepts the directory being shown, not the entry under the cursor.
        if (dir_mode && kind == UI_USER_TOGGLE) {
            Util_strlcpy(path, current, UTIL_PATH_SIZE);
            return 1;
        }
        if (kind == UI_USER_DELETE || (is_dir && name == "[..]")) {
            char parent[UTIL_PATH_SIZE];
            parent_dir(current, parent);
            if (!Util_direxists(parent)) {
                browser_message("Cannot enter parent directory", 5);
                continue;
            }
            const char *slash = strrchr(current, '/');
            // Going up puts the cursor on the directory just left: from "/disks/games" the list of
            // "/disks" opens on "[games]".
            preselect = std::string("[") + (slash ? slash + 1 : current) + "]";
            Util_strlcpy(current, parent, sizeof current);
            canonical_dir(current);
            continue;
        }
        if (is_dir) {
            char sub[UTIL_PATH_SIZE];
            // The two brackets exist only in the displayed name and must come off before the path
            // is built.
            std::string inside = name.substr(1, name.size() - 2);
            if (!join_path(sub, current, inside.c_str()) || !Util_direxists(sub)) {
                browser_message("Cannot enter selected directory", 4);
                continue;
            }
            Util_strlcpy(current, sub, sizeof current);
            canonical_dir(current);
            preselect.clear();
            continue;
        }
        // Files are listed for orientation when a directory is wanted, but choosing one only draws
        // the list again with the cursor on it.
        if (dir_mode) continue;
        char chosen_path[UTIL_PATH_SIZE];
        if (!join_path(chosen_path, current, name.c_str())) {
            browser_message("File name too long", 10);
            continue;
        }
        Util_strlcpy(path, chosen_path, UTIL_PATH_SIZE);
        return 1;
    }
}

int BasicUIGetLoadFilename(char *filename, char directories[][UTIL_PATH_SIZE], int n_directories) {
    return FileSelector(filename, 0, directories, n_directories);
}

int BasicUIGetDirectoryPath(char *directory) {
    return FileSelector(directory, 1, nullptr, 0);
}

// ---- Messages ----

void BasicUIMessage(const char *message) {
    int len = (int)strlen(message);
    Print(UI_COLOUR_BACK, UI_COLOUR_TEXT, message, len >= WIDE ? 1 : (UI_COLUMNS - len) / 2, UI_TIP_ROW,
          WIDE);
    GetKeyPress();
}

void BasicUIInfoScreen(const char *title, const char *message) {
    full_screen(title);
    int row = 2;
    // Text fills the rows from 2 up to the one before the tip row, and further lines are left out.
    // An empty line still takes a row.
    for (const char *line = message; *line && row < UI_TIP_ROW; row++) {
        const char *end = strchr(line, '\n');
        std::string text = end ? std::string(line, end - line) : std::string(line);
        print_centred(UI_COLOUR_TEXT, UI_COLOUR_BACK, text.c_str(), row);
        if (end == nullptr) break;
        line = end + 1;
    }
    Print(UI_COLOUR_BACK, UI_COLOUR_TEXT, "Press any key to continue", 7, UI_TIP_ROW, WIDE);
    GetKeyPress();
}

// The entries are assigned by position, so their order must follow the members of ui_driver_t.
const ui_driver_t basic_ui_driver = {
    BasicUISelect,          BasicUISelectInt,       BasicUIEditString,
    BasicUIGetSaveFilename, BasicUIGetLoadFilename, BasicUIGetDirectoryPath,
    BasicUIMessage,         BasicUIInfoScreen,      BasicUIInit,
};
// The driver in use; pointing it at another table replaces all the dialogs at once.
const ui_driver_t *ui_driver = &basic_ui_driver;
