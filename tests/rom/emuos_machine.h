// A machine running the built-in OS for the tests of tests/rom: a temporary HOME whose
// configuration file names ROM images that do not exist, Zelmorix_Initialise, then frames;
// typing through POKEY's keyboard, reading the screen through SAVMSC and the screen
// buffer, running 6502 fixtures under the OS.
#pragma once
#include "core/atari.h"
#include "core/cpu.h"
#include "core/emuos.h"
#include "core/memory.h"
#include "tests/support/machine.h"
#include "tests/support/screen_png.h"
#include "tests/support/setup_state.h"
#include "tests/support/tempdir.h"
#include "video/screen.h"
#include <SDL.h>
#include <array>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace support {

// Published OS cells the tests read.
constexpr uint16_t WARMST = 0x08, BOOTFL = 0x09, DOSVEC = 0x0a, DOSINI = 0x0c, RTCLOK = 0x12;
constexpr uint16_t ROWCRS = 0x54, COLCRS = 0x55, DINDEX = 0x57, SAVMSC = 0x58, RAMTOP = 0x6a;
constexpr uint16_t SDLSTL = 0x230, COLDST = 0x244, GPRIOR = 0x26f, TXTMSC = 0x294, BOTSCR = 0x2bf;
constexpr uint16_t MEMTOP = 0x2e5, MEMLO = 0x2e7, CHBAS = 0x2f4, CH = 0x2fc, HATABS = 0x31a;
constexpr uint16_t IOCB = 0x340, COLOR0 = 0x2c4;
// POKEY keyboard codes.
constexpr int KEY_A = 0x3f, KEY_B = 0x15, KEY_E = 0x2a, KEY_H = 0x39, KEY_L = 0x00, KEY_O = 0x08;
constexpr int KEY_X = 0x16, KEY_Y = 0x2b, KEY_1 = 0x1f, KEY_SPACE = 0x21, KEY_RETURN = 0x0c;
constexpr int KEY_COMMA = 0x20, KEY_SEMICOLON = 0x02, KEY_CAPS = 0x3c, KEY_INVERSE = 0x27;
constexpr int KEY_SHIFT = 0x40, KEY_CTRL = 0x80;

class EmuOsMachine : public ::testing::Test {
  protected:
    void SetUp() override {
        emuos_h = emuos_image;
        disk().clear();
        sector_reads() = 0;
        commands().clear();
        drive_status() = {0x10, 0xff, 0x01, 0x00};
    }
    void TearDown() override {
        if (HasFailure() || getenv("EMUOS_PNG")) {
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            for (char &c : name)
                if (c == '/') c = '_';
            WriteScreenPng("/tmp/emuos_" + name + ".png");
        }
        SDL_CloseAudio();
    }

    // Start a machine ("Atari OS/B", "48"...) whose ROM images are missing; true when it
    // powered on.
    bool Start(const std::string &type, const std::string &ram, const std::string &extra = "") {
        std::string cfg = "test\nMACHINE_TYPE=" + type + "\nRAM_SIZE=" + ram +
                          "\nOS/A_ROM=missing.rom\nOS/B_ROM=missing.rom\nXL/XE_ROM=missing.rom\n"
                          "BASIC_ROM=missing.rom\n" +
                          extra;
        home.Write(".zelmorix.cfg", std::vector<uint8_t>(cfg.begin(), cfg.end()));
        std::string prog = home.path("zelmorix");
        std::vector<char *> argv = {&prog[0], nullptr};
        int argc = 1;
        testing::internal::CaptureStderr();
        Zelmorix_Initialise(&argc, argv.data());
        testing::internal::GetCapturedStderr();
        UseBusDouble();
        return attrib[0xd000] == ATTR_HARDWARE;
    }
    // The serial bus at the patched entry (SIOV) becomes the test's own: drive 1 serves
    // disk() when it holds sectors, and nothing else answers. Machine set-up registers the
    // drives' routine there; this takes its place until the next set-up.
    static void UseBusDouble() { esc_function[ESC_SIOV] = BusDouble; }

    void RunFrames(int n) { support::RunFrames(n); }
    // Press each key for two frames and let go for four (more than the OS's debounce time).
    void Type(std::initializer_list<int> keys) {
        for (int k : keys) {
            for (int f = 0; f < 6; f++) {
                key_code = f < 2 ? k : KC_NONE;
                Zelmorix_Frame();
            }
        }
    }

    static uint16_t Word(uint16_t addr) { return memory[addr] | memory[(uint16_t)(addr + 1)] << 8; }
    // A character of the text screen as ATASCII, inverse dropped.
    static char Ascii(uint8_t internal) {
        uint8_t v = internal & 0x7f;
        if (v < 0x40) return (char)(v + 0x20);
        if (v < 0x60) return (char)(v - 0x40);
        return (char)v;
    }
    static uint8_t Cell(int row, int col) { return memory[(uint16_t)(Word(SAVMSC) + 40 * row + col)]; }
    static std::string ScreenRow(int row) {
        std::string s;
        for (int c = 0; c < 40; c++)
            s += Ascii(Cell(row, c));
        return s;
    }
    static std::string ScreenText() {
        std::string s;
        for (int r = 0; r < 24; r++)
            s += ScreenRow(r) + "\n";
        return s;
    }
    // The character at the cell is inverse; the cursor's cell counts as it is underneath.
    static bool Inverse(int row, int col) {
        uint16_t addr = Word(SAVMSC) + 40 * row + col;
        if (addr == Word(0x5e)) return memory[0x5d] & 0x80;
        return Cell(row, col) & 0x80;
    }
    static int CursorRow() { return memory[ROWCRS]; }
    static int CursorCol() { return memory[COLCRS]; }

    // The mode-0 cell shows the ROM's glyph for the ATASCII character: eight rows of eight
    // pixels from scanline 32 (after 24 blank lines) and column 32 (normal playfield),
    // COLPF1's luminance on COLPF2 where a bit is set.
    void ExpectGlyphShown(int row, int col, char ch) {
        uint8_t c = (uint8_t)ch;
        int internal = c < 0x20 ? c + 0x40 : c < 0x60 ? c - 0x20 : c;
        uint8_t bg = memory[COLOR0 + 2], fg = (uint8_t)((bg & 0xf0) | (memory[COLOR0 + 1] & 0x0e));
        for (int y = 0; y < 8; y++) {
            uint8_t bits = emuos_image[internal * 8 + y];
            for (int x = 0; x < 8; x++) {
                uint8_t px = atari_screen[(24 + 8 * row + y) * ATARI_WIDTH + 32 + 8 * col + x];
                EXPECT_EQ(px, (bits & (0x80 >> x)) ? fg : bg)
                    << "'" << ch << "' at row " << row << " col " << col << ", pixel " << x << "," << y;
            }
        }
    }

    // Load a 6502 fixture (tests/fixtures/NAME.s, at $2000) and run it under the OS from
    // `start` until it reaches a JMP to itself; false when it does not within `frames`.
    bool RunProgram(const std::string &fixture, uint16_t start = 0x2000, int frames = 200) {
        LoadProgram(fixture, start);
        return RunToTrap(frames);
    }
    // The same in two steps, for programs that wait for keys in between.
    void LoadProgram(const std::string &fixture, uint16_t start = 0x2000) {
        auto image = ReadFile(FixturePath(fixture));
        for (size_t i = 0; i < image.size(); i++)
            memory[(uint16_t)(0x2000 + i)] = image[i];
        regPC = start;
        regS = 0xff;
    }
    bool RunToTrap(int frames = 200) {
        for (int f = 0; f < frames; f++) {
            RunFrames(1);
            if (AtTrap()) return true;
        }
        return false;
    }
    // A JMP or a branch to itself.
    static bool AtTrap() {
        return (memory[regPC] == 0x4c && Word(regPC + 1) == regPC) || memory[(uint16_t)(regPC + 1)] == 0xfe;
    }

    // Drive 1 of the bus double: 128-byte sectors from disk(), read and status only (the four
    // status bytes of drive_status()); each command to it is kept in commands(), in the order it
    // came. Without sectors it does not answer.
    static std::vector<uint8_t> &disk() {
        static std::vector<uint8_t> image;
        return image;
    }
    static std::array<uint8_t, 4> &drive_status() {
        static std::array<uint8_t, 4> status;
        return status;
    }
    static std::vector<uint8_t> &commands() {
        static std::vector<uint8_t> sent;
        return sent;
    }
    static int &sector_reads() {
        static int n = 0;
        return n;
    }
    static void BusDouble() {
        uint8_t status = 138; // no drive answers
        uint16_t buf = Word(0x304), len = Word(0x308), sector = Word(0x30a);
        if (memory[0x300] == 0x31 && memory[0x301] == 1) commands().push_back(memory[0x302]);
        if (memory[0x300] == 0x31 && memory[0x301] == 1 && !disk().empty()) {
            status = 144;
            size_t off = (size_t)(sector - 1) * 128;
            if (memory[0x302] == 0x52 && sector >= 1 && off + 128 <= disk().size() && len == 128) {
                for (int i = 0; i < 128; i++)
                    memory[(uint16_t)(buf + i)] = disk()[off + i];
                status = 1;
                sector_reads()++;
            } else if (memory[0x302] == 0x53 && len == 4) {
                for (int i = 0; i < 4; i++)
                    memory[(uint16_t)(buf + i)] = drive_status()[i];
                status = 1;
            }
        }
        memory[0x303] = status;
        regY = status;
        N = status & 0x80;
        Z = status;
        C = 1;
        regA = 0;
        memory[0x42] = 0;
    }

    FreshMachine fresh;  // the settings come back after the test
    TempHome home{true}; // also the current directory, so no ROM image is found
};

} // namespace support
