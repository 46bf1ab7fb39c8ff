// The on-screen keyboard.
#include "frontend/psp_danzeff.h"
#include "frontend/gp2x_psp.h"
#include "frontend/psp_data.h"
#include "frontend/psp_fmgr.h"
#include <SDL.h>
#include <SDL_image.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Control characters of the table, by the key the mapper's character table finds for them.
enum : int {
    C_CTRL_L = 3,
    C_DELETE = 9,
    C_ESC = 11,
    C_UI = 12,
    C_F1 = 13,
    C_F2 = 14,
    C_F3 = 15,
    C_F4 = 16,
    C_SHIFT = 22,
    C_RETURN = 23,
    C_TAB = 24,
    C_CAPS = 26,
    C_OPTION = 28,
    C_SELECT = 29,
    C_START = 30,
};

// BEGIN CHARACTERS (tools/make_skin.py draws the skin from this table)
const int modeChar[2][2][9][4] = {
    {
        // Letters page.
        {
            {',', 'a', 'b', 'c'},      // (0,0)
            {'.', 'd', 'e', 'f'},      // (1,0)
            {'!', 'g', 'h', 'i'},      // (2,0)
            {'-', 'j', 'k', 'l'},      // (0,1)
            {C_DELETE, 'm', ' ', 'n'}, // (1,1)
            {'?', 'o', 'p', 'q'},      // (2,1)
            {'(', 'r', 's', 't'},      // (0,2)
            {':', 'u', 'v', 'w'},      // (1,2)
            {')', 'x', 'y', 'z'},      // (2,2)
        },
        {
            // Letters page, shifted.
            {'^', 'A', 'B', 'C'},      // (0,0)
            {'@', 'D', 'E', 'F'},      // (1,0)
            {'*', 'G', 'H', 'I'},      // (2,0)
            {'_', 'J', 'K', 'L'},      // (0,1)
            {C_DELETE, 'M', ' ', 'N'}, // (1,1)
            {'"', 'O', 'P', 'Q'},      // (2,1)
            {'=', 'R', 'S', 'T'},      // (0,2)
            {';', 'U', 'V', 'W'},      // (1,2)
            {'/', 'X', 'Y', 'Z'},      // (2,2)
        },
    },
    {
        // Numbers page; 4 and 17-21 type nothing.
        {
            {C_CTRL_L, C_F1, C_SHIFT, '1'}, // (0,0)
            {C_ESC, C_F2, C_CAPS, '2'},     // (1,0)
            {4, C_F3, C_SHIFT, '3'},        // (2,0)
            {C_TAB, C_F4, 0, '4'},          // (0,1)
            {C_DELETE, 17, ' ', '5'},       // (1,1)
            {C_RETURN, 18, 0, '6'},         // (2,1)
            {C_OPTION, 19, 0, '7'},         // (0,2)
            {C_SELECT, 20, C_UI, '8'},      // (1,2)
            {C_START, 21, '0', '9'},        // (2,2)
        },
        {
            // Numbers page, shifted; { } ~ ` and 8 type nothing.
            {',', '(', '.', ')'},  // (0,0)
            {'"', '<', '\'', '>'}, // (1,0)
            {'-', '[', '_', ']'},  // (2,0)
            {'!', '{', '?', '}'},  // (0,1)
            {8, 0, ' ', 0},        // (1,1)
            {'+', '\\', '=', '/'}, // (2,1)
            {':', '@', ';', '#'},  // (0,2)
            {'~', '$', '`', '%'},  // (1,2)
            {'*', '^', '|', '&'},  // (2,2)
        },
    },
};
// END CHARACTERS

const char *const danzeff_picture_names[DANZEFF_PICTURES] = {
    "/keys.png", "/keys_t.png", "/keys_s.png", "/keys_c.png", "/keys_c_t.png", "/keys_s_c.png",
    "/nums.png", "/nums_t.png", "/nums_s.png", "/nums_c.png", "/nums_c_t.png", "/nums_s_c.png",
};

char psp_kbd_skin_dir[DANZEFF_MAX_SKINS][DANZEFF_SKIN_NAME];
// Index of the last listed skin, so one less than their number; -1 means none has been listed.
int psp_kbd_last_skin = -1;
int psp_kbd_skin = -1;
// Stays 1 until danzeff_load has to pick the default skin itself. While it is 1, a load that finds
// no pictures in memory lists the skin directory again.
int psp_kbd_skin_first = 1;
char danzeff_skin_root[1024] = "./graphics";

int danzeff_initialized = 0;
int danzeff_page = 0;
int danzeff_shifted = 0;
// Column and row run from 0 to 2, and (1,1) is the centre cell of a stick at rest.
int danzeff_selected_x = 1;
int danzeff_selected_y = 1;
// Buttons still down from the last reading, without the stick and the right trigger. While it is
// nonzero, nothing is typed.
uint32_t danzeff_holding = 0;
int danzeff_moved_x = 0;
int danzeff_moved_y = 0;

SDL_Surface *danzeff_screen = nullptr;
// Either all twelve are loaded and danzeff_initialized is 1, or all are null and it is 0.
SDL_Surface *danzeff_pictures[DANZEFF_PICTURES] = {};

static const char SKIN_DIR[] = "graphics";
static const char DEFAULT_SKIN[] = "default/";
constexpr uint32_t DANZEFF_STICK = GP2X_CTRL_UP | GP2X_CTRL_DOWN | GP2X_CTRL_LEFT | GP2X_CTRL_RIGHT;
constexpr uint32_t DANZEFF_NOT_HELD = DANZEFF_STICK | GP2X_CTRL_RTRIGGER; // never count as held
constexpr uint32_t DANZEFF_FACE = GP2X_CTRL_Y | GP2X_CTRL_A | GP2X_CTRL_X | GP2X_CTRL_B;

// ---- Skins ----

// The subdirectories of root, as the file requester lists them; returns how many.
static int list_skins(const char *root) {
    // The listing hands over one heap string per name, so each is freed below, including those
    // that are not kept.
    char *names[DANZEFF_MAX_SKINS];
    const int n = psp_fmgr_get_dir_list(root, DANZEFF_MAX_SKINS, names);
    int kept = 0;
    for (int i = 0; i < n; i++) {
        // A name that would not fit with its terminating zero is dropped rather than cut short,
        // since a cut name would point to no directory. The kept names stay contiguous.
        if (strlen(names[i]) < DANZEFF_SKIN_NAME)
            memcpy(psp_kbd_skin_dir[kept++], names[i], strlen(names[i]) + 1);
        free(names[i]);
    }
    return kept;
}

// Falls back to the first skin when none is called "default/" in any case. The trailing slash is
// part of the listed names and of the comparison.
static void choose_default_skin(void) {
    psp_kbd_skin = 0;
    for (int i = 0; i <= psp_kbd_last_skin; i++)
        if (strcasecmp(psp_kbd_skin_dir[i], DEFAULT_SKIN) == 0) psp_kbd_skin = i;
}

// Also cleans up a half-finished load: null slots are skipped and freed ones nulled, so calling it
// twice frees nothing twice.
static void free_pictures(void) {
    for (SDL_Surface *&p : danzeff_pictures) {
        if (p) SDL_FreeSurface(p);
        p = nullptr;
    }
    danzeff_initialized = 0;
}

// Once the screen is open a picture is kept in the screen's own format with its alpha, which
// blits faster and keeps opaque pixels exact.
static SDL_Surface *in_display_format(SDL_Surface *picture) {
    // Takes over the picture and returns the one the caller must free. A null from a failed load
    // passes straight through, so the caller needs a single test.
    if (picture == nullptr || SDL_GetVideoSurface() == nullptr) return picture;
    SDL_Surface *converted = SDL_DisplayFormatAlpha(picture);
    // If the conversion fails, the loaded picture is still usable, only slower to draw.
    if (converted == nullptr) return picture;
    SDL_FreeSurface(picture);
    return converted;
}

// Returns 1 when the pictures are in memory, 0 when the skin number is out of range or a picture
// cannot be loaded. An empty skin directory ends the program.
int danzeff_load(void) {
    if (danzeff_initialized) return 1;
    if (psp_kbd_skin_first) {
        psp_data_find(SKIN_DIR, danzeff_skin_root, sizeof danzeff_skin_root);
        psp_kbd_last_skin = list_skins(danzeff_skin_root) - 1;
        if (psp_kbd_last_skin < 0) {
            printf("no keyboard skin in %s directory !\n", "./graphics/");
            exit(1);
        }
        // A skin number set beforehand is kept if it lies within the list; only an invalid one
        // gives way to the default.
        if (psp_kbd_skin < 0 || psp_kbd_skin > psp_kbd_last_skin) {
            psp_kbd_skin_first = 0;
            choose_default_skin();
        }
    }
    // On later loads the number may have been changed from outside, so it is checked before it
    // indexes the name table.
    if (psp_kbd_skin < 0 || psp_kbd_skin > psp_kbd_last_skin) return 0;
    for (int i = 0; i < DANZEFF_PICTURES; i++) {
        char path[2048];
        snprintf(path, sizeof path, "%s/%s%s", danzeff_skin_root, psp_kbd_skin_dir[psp_kbd_skin],
                 danzeff_picture_names[i]);
        danzeff_pictures[i] = in_display_format(IMG_Load(path));
        if (danzeff_pictures[i] == nullptr) {
            // One missing picture rejects the whole skin, and the pictures loaded before it are
            // released.
            free_pictures();
            return 0;
        }
    }
    danzeff_initialized = 1;
    return 1;
}

// The pictures must go first, because danzeff_load returns at once while danzeff_initialized is
// set. If the new skin fails to load, the old one is gone and nothing is drawn.
int danzeff_change_skin(void) {
    free_pictures();
    return danzeff_load();
}

// ---- Placing, reading and drawing ----

void danzeff_set_screen(SDL_Surface *surface) {
    danzeff_screen = surface;
    danzeff_moveTo(0, 0);
}

// The offsets count from the bottom right corner of the screen, not from the last position: (0, 0)
// puts the keyboard flush in that corner and (-10, 0) ten pixels left of it.
void danzeff_moveTo(int dx, int dy) {
    if (danzeff_screen == nullptr) return;
    danzeff_moved_x = danzeff_screen->w - DANZEFF_SIZE + dx;
    danzeff_moved_y = danzeff_screen->h - DANZEFF_SIZE + dy;
}

void danzeff_hold_current(uint32_t mask) {
    danzeff_holding = mask & ~DANZEFF_NOT_HELD;
}

// Returns a character or control code from modeChar, DANZEFF_SELECT, DANZEFF_START, or 0 for
// nothing. Opposite directions cancel out: left and right together give 0 + 1 = 1, the middle
// column.
int danzeff_readInput(uint32_t mask) {
    danzeff_selected_x = ((mask & GP2X_CTRL_LEFT) ? 0 : 1) + ((mask & GP2X_CTRL_RIGHT) ? 1 : 0);
    danzeff_selected_y = ((mask & GP2X_CTRL_UP) ? 0 : 1) + ((mask & GP2X_CTRL_DOWN) ? 1 : 0);
    danzeff_shifted = (mask & GP2X_CTRL_RTRIGGER) ? 1 : 0;
    int result = 0;
    // A button acts only if the previous reading had none held, so a held key does not repeat, and
    // a second button pressed during the hold is ignored until all are released.
    if (danzeff_holding == 0) {
        if (mask & DANZEFF_FACE) {
            // The number is the column in a modeChar cell; with several face buttons down, the
            // order Y, A, X, B decides.
            const int button = (mask & GP2X_CTRL_Y)   ? 0
                               : (mask & GP2X_CTRL_A) ? 1
                               : (mask & GP2X_CTRL_X) ? 2
                                                      : 3;
            // Cells are stored row by row. Stick right gives x = 2, y = 1 and cell 3 * 1 + 2 = 5,
            // so B on the unshifted letters page types 'q'.
            result =
                modeChar[danzeff_page][danzeff_shifted][3 * danzeff_selected_y + danzeff_selected_x][button];
        } else if (mask & GP2X_CTRL_LTRIGGER) {
            danzeff_page ^= 1;
        } else if (mask & GP2X_CTRL_SELECT) {
            result = DANZEFF_SELECT;
        } else if (mask & GP2X_CTRL_START) {
            result = DANZEFF_START;
        }
    }
    // Must come after the test above, which needs the buttons of the previous reading.
    danzeff_hold_current(mask);
    return result;
}

static int blit(SDL_Surface *from, SDL_Rect *source, int x, int y) {
    // SDL writes the clipped rectangle back into the destination, so each blit gets a fresh one.
    SDL_Rect to = {(Sint16)x, (Sint16)y, 0, 0};
    return SDL_BlitSurface(from, source, danzeff_screen, &to);
}

void danzeff_render(void) {
    if (!danzeff_initialized || danzeff_screen == nullptr) return;
    const int centre = danzeff_selected_x == 1 && danzeff_selected_y == 1;
    // Each page and shift state owns three consecutive pictures: plain, "_t" and "_s". The shifted
    // numbers page starts at 6 + 3 = 9, so with the stick off centre its background is picture 10,
    // "/nums_c_t.png".
    const int slot = 6 * danzeff_page + 3 * danzeff_shifted;
    blit(danzeff_pictures[slot + (centre ? 0 : 1)], nullptr, danzeff_moved_x, danzeff_moved_y);
    SDL_Rect cell = {(Sint16)(DANZEFF_CELL * danzeff_selected_x), (Sint16)(DANZEFF_CELL * danzeff_selected_y),
                     DANZEFF_CELL, DANZEFF_CELL};
    // Drawn second so that the selected cell covers the background. Cells are cut from the picture
    // at a pitch of DANZEFF_CELL but placed at DANZEFF_CELL_STEP.
    blit(danzeff_pictures[slot + 2], &cell, danzeff_moved_x + DANZEFF_CELL_STEP * danzeff_selected_x,
         danzeff_moved_y + DANZEFF_CELL_STEP * danzeff_selected_y);
}
