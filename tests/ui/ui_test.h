// Shared by the tests of the menu toolkit and the emulator menu: a scripted user at the key
// reader (keys pressed one at a time, the test's own actions between them),
// a character set whose glyphs can be told apart, and reading the text grid back from the
// screen buffer.
#pragma once
#include "core/atari.h"
#include "core/memory.h"
#include "frontend/psp_kbd.h"
#include "tests/support/machine.h"
#include "ui/ui_basic.h"
#include "video/screen.h"
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace uitest {

// Atari key codes of the keys the dialogs react to.
constexpr int K_RETURN = 0x0c;
constexpr int K_ESC = 0x1c;
constexpr int K_UP = 0x8e;    // Control + -
constexpr int K_DOWN = 0x8f;  // Control + =
constexpr int K_LEFT = 0x86;  // Control + +
constexpr int K_RIGHT = 0x87; // Control + *
constexpr int K_SPACE = 0x21;
constexpr int K_BACKSPACE = 0x34; // DELETE
constexpr int K_TAB = 0x2c;
constexpr int K_DELETE_CHAR = 0xb4; // Control + DELETE
constexpr int K_DELETE_LINE = 0x74; // Shift + DELETE
constexpr int K_CLEAR = 0x76;       // Shift + <

// One step of a script: a key pressed once, or an action run when the script reaches it.
struct Step {
    int code;
    std::function<void()> action;
};
inline Step Key(int code) {
    return {code, nullptr};
}
inline Step Do(std::function<void()> action) {
    return {KC_NONE, std::move(action)};
}
// The keys that type text, one per character (the front end's character table).
inline std::vector<Step> Type(const std::string &text) {
    std::vector<Step> steps;
    for (char c : text) {
        int key = atari_get_key_from_ascii((unsigned char)c);
        EXPECT_GE(key, 0) << "no Atari key types '" << c << "'";
        if (key >= 0) steps.push_back(Key(psp_atari_key_info[key].code));
    }
    return steps;
}
inline std::vector<Step> Keys(std::initializer_list<int> codes) {
    std::vector<Step> steps;
    for (int c : codes)
        steps.push_back(Key(c));
    return steps;
}
// Several parts of a script one after the other.
inline std::vector<Step> Script(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> steps;
    for (const auto &p : parts)
        steps.insert(steps.end(), p.begin(), p.end());
    return steps;
}

// A character ROM whose glyphs all differ (glyph i has i in its first row; the space, internal
// code 0, is blank) is put where the current machine's character set is read, and the toolkit
// takes it.
inline void InstallTestCharset() {
    uint8_t rom[1024];
    for (int i = 0; i < 128; i++)
        for (int r = 0; r < 8; r++)
            rom[i * 8 + r] = i == 0 ? 0 : r == 0 ? (uint8_t)i : (uint8_t)(i * 5 + r * 29);
    if (machine_type == MACHINE_XLXE)
        memcpy(atari_os + 0x2000, rom, sizeof rom); // 0xE000 of the OS image
    else
        memcpy(memory + (machine_type == MACHINE_5200 ? 0xf800 : 0xe000), rom, sizeof rom);
    initialised = 0;
    BasicUIInit();
}

// What one cell of the text grid shows: the character whose glyph it is and whether inverse;
// c is 0 when the cell is no glyph in the two colours.
struct Cell {
    int c;
    bool inverse;
};
inline Cell ReadCell(int x, int y) {
    const uint8_t *p = atari_screen + (24 + y * 8) * ATARI_WIDTH + 32 + x * 8;
    uint8_t normal[8], inverse[8];
    for (int r = 0; r < 8; r++) {
        normal[r] = inverse[r] = 0;
        for (int col = 0; col < 8; col++) {
            uint8_t v = p[r * ATARI_WIDTH + col];
            if (v != UI_COLOUR_TEXT && v != UI_COLOUR_BACK) return {0, false};
            if (v == UI_COLOUR_TEXT)
                normal[r] |= (uint8_t)(0x80 >> col);
            else
                inverse[r] |= (uint8_t)(0x80 >> col);
        }
    }
    for (int c = 0; c < 128; c++)
        if (memcmp(charset + c * 8, normal, 8) == 0) return {c, false};
    for (int c = 0; c < 128; c++)
        if (memcmp(charset + c * 8, inverse, 8) == 0) return {c, true};
    return {0, false};
}
// The characters of len cells from (x, y); '?' for a cell that is no glyph.
inline std::string Text(int x, int y, int len) {
    std::string s;
    for (int i = 0; i < len; i++) {
        Cell c = ReadCell(x + i, y);
        s += c.c ? (char)c.c : '?';
    }
    return s;
}
// The same cells as '#' for inverse and '.' for normal.
inline std::string InverseMask(int x, int y, int len) {
    std::string s;
    for (int i = 0; i < len; i++)
        s += ReadCell(x + i, y).inverse ? '#' : '.';
    return s;
}
// A whole row without its trailing blanks.
inline std::string Row(int y) {
    std::string s = Text(0, y, UI_COLUMNS);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}
// The screen's title row shows this text.
inline Step Title(const std::string &text) {
    return Do([text] { EXPECT_NE(Row(0).find(text), std::string::npos) << "title: " << Row(0); });
}
// The first row of the grid holding text, or -1.
inline int FindRow(const std::string &text) {
    for (int y = 0; y < UI_ROWS; y++)
        if (Text(0, y, UI_COLUMNS).find(text) != std::string::npos) return y;
    return -1;
}

// The scripted user, installed at the key reader while it lives (a fresh machine puts the hooks
// back too). When the script is used up the user keeps pressing Escape, which every dialog
// leaves by, and the test fails; a dialog that still waits after that ends the test program.
class ScriptedUser {
  public:
    explicit ScriptedUser(std::vector<Step> steps) : steps_(std::move(steps)) {
        active() = this;
        ui_key_source = source;
        ui_frame_wait = frame;
        ui_display_screen = shown;
    }
    ~ScriptedUser() {
        ui_key_source = nullptr;
        ui_frame_wait = nullptr;
        ui_display_screen = nullptr;
        active() = nullptr;
    }
    ScriptedUser(const ScriptedUser &) = delete;
    ScriptedUser &operator=(const ScriptedUser &) = delete;

    // The whole script was used.
    bool Done() const { return next_ >= steps_.size(); }
    int frames = 0;  // frames the key reader waited
    int screens = 0; // times it showed the screen

  private:
    static ScriptedUser *&active() { return current_user; }
    static inline ScriptedUser *current_user = nullptr;
    // A key is down for the one poll that follows a frame's wait, as the key reader polls for a
    // new key; every other poll finds all keys let go (as a reader waiting for a key to be let
    // go, or the menu on leaving, polls before it waits).
    static int source(void) {
        ScriptedUser *u = active();
        bool waited = u->waited_;
        u->waited_ = false;
        if (!waited) return KC_NONE;
        while (u->next_ < u->steps_.size() && u->steps_[u->next_].action) {
            auto action = u->steps_[u->next_++].action;
            action();
        }
        if (u->next_ < u->steps_.size()) return u->steps_[u->next_++].code;
        if (u->extra_++ == 0)
            ADD_FAILURE() << "the script ran out while a dialog waited for a key; the screen shows \""
                          << Row(0) << "\" and \"" << Row(2) << "\"";
        if (u->extra_ > 10000) {
            fprintf(stderr, "a dialog does not leave on Escape\n");
            abort();
        }
        return K_ESC;
    }
    static void frame(void) {
        active()->frames++;
        active()->waited_ = true;
    }
    static void shown(void) { active()->screens++; }

    std::vector<Step> steps_;
    size_t next_ = 0;
    bool waited_ = false; // a frame's wait came since the last poll
    int extra_ = 0;
};

} // namespace uitest
