// The help pager.
#include "frontend/psp_menu_help.h"
#include "core/util.h"
#include "frontend/psp_data.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_sdl.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps a text file in memory as separately allocated lines and shows a window of them whose top
// line is psp_help_current. Opening the pager fills the array when it holds nothing; the loop then
// draws the window, flips, reads the buttons and lets handle move the top line until it reports
// leaving. Text and position outlive the loop, so a later opening resumes at the same place.
int psp_help_size = -1;
int psp_help_current = 0;
char *psp_help[PSP_HELP_MAX_LINES];

static const char HELP_FILE[] = "help.txt";
static const char NO_HELP[] = "no help file found !";
constexpr uint8_t PAPER_R = 238, PAPER_G = 236, PAPER_B = 226; // behind the text

void psp_help_free(void) {
    for (int i = 0; i < psp_help_size; i++) {
        free(psp_help[i]);
        psp_help[i] = nullptr;
    }
    psp_help_size = -1;
    psp_help_current = 0;
}

// No bound is checked here: the caller must see that psp_help_size is below PSP_HELP_MAX_LINES.
static void add_line(const char *text) {
    psp_help[psp_help_size++] = Util_strdup(text);
}

// One line: at most PSP_HELP_LINE_MAX characters kept, cut at its first carriage return; the
// rest of a longer line is dropped. 0 at the end of the file.
static int read_line(FILE *fp, char *line) {
    int n = 0, c;
    // Characters past the limit are still consumed, so the next call starts on the next line, not
    // in the middle of this one.
    while ((c = getc(fp)) != EOF && c != '\n')
        if (n < PSP_HELP_LINE_MAX) line[n++] = (char)c;
    line[n] = '\0';
    line[strcspn(line, "\r")] = '\0';
    // An empty line counts because c is the newline; a last line without a newline counts through
    // n > 0.
    return c != EOF || n > 0;
}

static void read_help(void) {
    psp_help_size = 0;
    psp_help_current = 0;
    char path[PSP_DATA_PATH_MAX];
    psp_data_find(HELP_FILE, path, sizeof path);
    FILE *fp = Util_fopenRegular(path, "r");
    if (fp == nullptr) {
        // The notice is held as an ordinary line, so the size is 1 and later openings do not look
        // for the file again until psp_help_free.
        add_line(NO_HELP);
        return;
    }
    char line[PSP_HELP_LINE_MAX + 1];
    while (psp_help_size < PSP_HELP_MAX_LINES && read_line(fp, line))
        add_line(line);
    fclose(fp);
}

// The text is drawn on a page of light paper: its blue reads poorly on a dark picture.
static void display_screen_help(void) {
    psp_sdl_blit_background();
    const uint16_t color = psp_sdl_rgb(63, 22, 240), paper = psp_sdl_rgb(PAPER_R, PAPER_G, PAPER_B);
    psp_sdl_fill_rectangle(0, 0, PSP_SDL_SCREEN_WIDTH - 1, PSP_SDL_SCREEN_HEIGHT - 1, paper, 0);
    for (int row = 0; row < PSP_HELP_ROWS; row++) {
        const int line = psp_help_current + row;
        char text[PSP_HELP_COLUMNS + 1];
        snprintf(text, sizeof text, "%-*.*s", PSP_HELP_COLUMNS, PSP_HELP_COLUMNS,
                 line < psp_help_size ? psp_help[line] : "");
        psp_sdl_fill_print(0, psp_font_height * row, text, color, paper);
    }
}

// One handled reading; 1 when the pager is to be left.
static int handle(uint32_t buttons) {
    if (buttons & GP2X_CTRL_SELECT) return 1;
    if (buttons & GP2X_CTRL_UP) {
        if (psp_help_current > 0) psp_help_current--;
    } else if (buttons & GP2X_CTRL_DOWN) {
        if (psp_help_current + 1 < psp_help_size) psp_help_current++;
    } else if (buttons & GP2X_CTRL_LEFT) {
        psp_help_current = psp_help_current > PSP_HELP_ROWS ? psp_help_current - PSP_HELP_ROWS : 0;
    } else if (buttons & GP2X_CTRL_RIGHT) {
        // With 60 lines the top goes 0, 24, 48 and then stays, as 48 + 25 is not below 60; DOWN
        // can still move on to the last line.
        if (psp_help_current + PSP_HELP_ROWS + 1 < psp_help_size) psp_help_current += PSP_HELP_ROWS;
    }
    return 0;
}

int psp_help_menu(void) {
    const int outer_menu = psp_menu_open;
    psp_menu_open = PSP_MENU_HELP;
    psp_kbd_wait_no_button();
    if (psp_help_size <= 0) read_help();
    psp_menu_repeat guard = {0, 0};
    for (int leave = 0; !leave;) {
        display_screen_help();
        psp_sdl_flip();
        gp2xCtrlData c;
        gp2xCtrlReadBufferPositive(&c, 1);
        if (!psp_menu_accept(&guard, c, PSP_MENU_REPEAT_US)) continue;
        leave = handle(c.buttons);
    }
    psp_kbd_wait_no_button();
    psp_menu_open = outer_menu;
    return 1;
}
