// The monitor's commands on a bare machine: what each prints and changes, the labels and
// label files, the disassembly and assembly formats, and bad input of every kind.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/pia.h"
#include "core/util.h"
#include "monitor/monitor.h"
#include "sound/pokey.h"
#include "tests/monitor/monitor_session.h"
#include "tests/support/args.h"
#include "tests/support/machine.h"
#include "tests/support/restore.h"
#include "tests/support/tempdir.h"
#include "video/antic.h"
#include "video/gtia.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using monitor_test::RunMonitor;
using monitor_test::Session;

namespace {

bool EndsWith(const std::string &s, const std::string &end) {
    // The length is compared first because the unsigned subtraction would wrap for a string
    // shorter than the ending, and compare would then throw.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The register line of a machine just reset: scanline, position in the line, registers, flags,
// then the instruction at PC. Zeroed memory makes that instruction a BRK.
const char FRESH_LINE[] = "  0   0 A=00 X=00 Y=00 S=FF P=--*--I-- PC=0000: 00        BRK\n";

class Monitor : public ::testing::Test {
  protected:
    support::FreshMachine machine;

    // Writes the memory array directly, past attributes and chip registers. The address wraps at
    // 64K, so bytes poked at 0xFFFF continue at 0x0000.
    static void Poke(uint16_t addr, const std::vector<uint8_t> &bytes) {
        for (size_t i = 0; i < bytes.size(); i++)
            memory[(uint16_t)(addr + i)] = bytes[i];
    }
    // Unlike Poke this does not wrap: addr + n may be at most 0x10000.
    static std::vector<uint8_t> Peek(uint16_t addr, int n) {
        return std::vector<uint8_t>(memory + addr, memory + addr + n);
    }
    // Output without the register line the monitor starts with and without the prompts.
    static std::string Strip(std::string out) {
        // What stands before the first prompt is the entry text, which tests of single commands do
        // not care about. The loop then removes the prompts themselves, the first one included.
        // Typed input is not echoed, so what remains is the commands' own output.
        size_t start = out.find("> ");
        if (start == std::string::npos) return out;
        out.erase(0, start);
        for (size_t at; (at = out.find("> ")) != std::string::npos;)
            out.erase(at, 2);
        return out;
    }
    // The monitor's output for `script`, stripped; the monitor must go on emulating at the end.
    static std::string Commands(const std::string &script) {
        // Starts at a value the monitor does not return. The script must end its last line with a
        // newline, or CONT would be glued to it; and if a command in it still waits at a pause,
        // that pause swallows CONT.
        int result = -1;
        std::string out = RunMonitor(script + "CONT\n", &result);
        EXPECT_EQ(result, 1) << out;
        return Strip(out);
    }
    // A disassembly line whose operand has a label: the ";" stands in column 28.
    static std::string Labelled(const std::string &text, const std::string &label) {
        // The text may be at most 28 characters long, since the unsigned subtraction would wrap
        // beyond that. The longest one here, "2000: 6C 00 02  JMP ($0200)", has 27.
        return text + std::string(28 - text.size(), ' ') + ";" + label;
    }
    // One disassembled line of the instruction at addr.
    static std::string Disassembly(uint16_t addr) {
        // show_instruction writes to a stream, so a temporary file catches the line. The rewind
        // between writing and reading is required by the C library, and the result keeps its
        // newline.
        FILE *fp = tmpfile();
        show_instruction(fp, addr);
        rewind(fp);
        char line[128] = "";
        if (fgets(line, sizeof line, fp) == nullptr) line[0] = '\0';
        fclose(fp);
        return line;
    }
};

// PC and the scanline are both 0 on a fresh machine, so break points at 0 match at once. A return
// break counts as reached when its nesting is 0; at nesting 1 it is dropped without a reason line.
// Reaching step-over's own break point is silent as well, because the user did not set it.
TEST_F(Monitor, EnteringTellsWhyAndShowsTheRegisterLine) {
    struct Case {
        const char *what;
        void (*set)();
        const char *reason;
    } cases[] = {
        {"called from the menu", [] {}, ""},
        {"PC break point", [] { break_addr = 0x0000; }, "(breakpoint at 0000)\n"},
        {"scanline break point", [] { break_ypos = 0; }, "(breakpoint at scanline 0)\n"},
        {"return break", [] { break_ret = 1, ret_nesting = 0; }, "(returned)\n"},
        {"a return break still nested", [] { break_ret = 1, ret_nesting = 1; }, ""},
        {"step-over's break point", [] { break_over = 1, break_addr = 0x0000, break_addr_saved = 0x2000; },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        support::FreshMachine fresh;
        Session session("CONT\n");
        // The condition is set after the fresh machine and the session exist, so neither can reset
        // it before the monitor looks.
        c.set();
        // Set in every case so that the check below shows the entry clearing it, whatever the
        // reason for entering.
        break_step = 1;
        EXPECT_EQ(monitor(), 1);
        EXPECT_EQ(session.Output(), std::string(c.reason) + FRESH_LINE + "> ");
        EXPECT_EQ(break_step, 0) << "stepping ends at every entry";
        EXPECT_EQ(break_ret, 0) << "a return break ends at every entry";
        EXPECT_EQ(break_over, 0);
    }
    // Checked after the loop, so it sees what the last case left behind; the step-over case has to
    // stay last in the table.
    EXPECT_EQ(break_addr, 0x2000) << "the user's break point is back after a step-over";
}

TEST_F(Monitor, TheRegisterLineShowsTimingAndEveryFlag) {
    // 0xcf is 0x80 + 0x40 + 0x08 + 0x04 + 0x02 + 0x01, the six flags that show as letters. The
    // third and fourth places of the flag field print as "*-" here.
    support::SetRegisters(0x2000, 0x12, 0x34, 0x56, 0xf0, 0xcf); // N V D I Z C set
    ypos = 131;
    xpos = 7;
    Poke(0x2000, {0xea});
    EXPECT_EQ(Commands("SHOW\n"), "131   7 A=12 X=34 Y=56 S=F0 P=NV*-DIZC PC=2000: EA        NOP\n");
}

// 1 means that emulation goes on and 0 that the program ends. Command names are accepted in lower
// case too. G asks for a stop after one instruction, and R for a stop at the return from the
// present routine, which is why its nesting starts at 1.
TEST_F(Monitor, CommandsThatLeaveGiveTheMonitorsResult) {
    struct Case {
        const char *script;
        int result;
    } cases[] = {{"CONT\n", 1}, {"cont\n", 1}, {"QUIT\n", 0}, {"EXIT\n", 0}, {"G\n", 1}, {"R\n", 1}};
    for (const Case &c : cases) {
        support::FreshMachine fresh;
        int result = -1;
        // Each script holds one command and no CONT, so the result comes from that command.
        RunMonitor(c.script, &result);
        EXPECT_EQ(result, c.result) << c.script;
        if (c.script[0] == 'G') {
            EXPECT_EQ(break_step, 1);
        }
        if (c.script[0] == 'R') {
            EXPECT_EQ(break_ret, 1);
            EXPECT_EQ(ret_nesting, 1);
        }
    }
}

// The input runs out at different places: before any command, after a full line, in a line without
// its newline, inside the assembler, and after a label listing. In each of them the monitor must
// return 0 instead of asking for more.
TEST_F(Monitor, EndOfInputEndsTheProgramOnce) {
    for (const char *script : {"", "SHOW\n", "D", "A 600\nLDA #1\n", "LABELS LIST\n"}) {
        support::FreshMachine fresh;
        Session session(script);
        EXPECT_EQ(monitor(), 0) << script;
        std::string out = session.Output();
        const char end[] = "\nEnd of input: leaving the program\n";
        // Guards the substr below, whose start would wrap if the output were shorter than the
        // message.
        ASSERT_GE(out.size(), strlen(end)) << out;
        EXPECT_EQ(out.substr(out.size() - strlen(end)), end) << script;
        // The first occurrence is also the one at the very end, so the message was not printed
        // twice by nested readers of the input.
        EXPECT_EQ(out.find(end), out.size() - strlen(end)) << "said once:\n" << out;
    }
}

// JSR and branches get a break point on the instruction after them: 0x2000 + 3 for JSR, 0x2000 + 2
// for a branch. That way a subroutine or a loop runs through before the monitor returns. JMP does
// not come back to the following instruction, so it is stepped like an ordinary one.
TEST_F(Monitor, StepOverSetsATemporaryBreakPointAfterJsrAndBranches) {
    struct Case {
        std::vector<uint8_t> code;
        uint16_t break_at; // 0: a single step instead
    } cases[] = {
        {{0x20, 0x00, 0x30}, 0x2003}, // JSR
        {{0xd0, 0x10}, 0x2002},       // BNE
        {{0x10, 0xfe}, 0x2002},       // BPL
        {{0xad, 0x00, 0x30}, 0},      // LDA abs
        {{0x4c, 0x00, 0x30}, 0},      // JMP
    };
    for (const Case &c : cases) {
        support::FreshMachine fresh;
        regPC = 0x2000;
        // A break point of the user's, which step-over has to save before it borrows break_addr
        // and must leave alone when it only steps.
        break_addr = 0x1234;
        Poke(0x2000, c.code);
        Session session("O\n");
        EXPECT_EQ(monitor(), 1);
        if (c.break_at) {
            EXPECT_EQ(break_addr, c.break_at);
            EXPECT_EQ(break_over, 1);
            EXPECT_EQ(break_addr_saved, 0x1234);
            EXPECT_EQ(break_step, 0);
        } else {
            EXPECT_EQ(break_addr, 0x1234);
            EXPECT_EQ(break_over, 0);
            EXPECT_EQ(break_step, 1);
        }
    }
}

// Numbers are hexadecimal without a "$", may have leading zeros and must fit 16 bits: "00001234"
// is taken and "10000" is not. Text that is no number is looked up as a label, ignoring case. FADD
// is both a number and the label at 0xDA66, so it is refused; the leading zero of 0FADD matches no
// label and makes it a number.
TEST_F(Monitor, ParseHexReadsNumbersAndLabels) {
    struct Case {
        const char *text;
        int value; // -1: refused
    } cases[] = {
        {"2000", 0x2000},   {"ffff", 0xffff},    {"0", 0},          {"00001234", 0x1234}, {"10000", -1},
        {"", -1},           {"12G", -1},         {"$12", -1},       {"RTCLOK", 0x12},     {"rtclok", 0x12},
        {"CASINI+1", 0x03}, {"B0-ICHID", 0x340}, {"GPDVV", 0xe48f}, {"FADD", -1},         {"0FADD", 0xfadd},
    };
    // parse_hex writes its complaint to the monitor's output, so a session is needed although no
    // command is run.
    Session session("");
    for (const Case &c : cases) {
        uint16_t v = 0xbeef;
        int ok = parse_hex(c.text, &v);
        EXPECT_EQ(ok, c.value >= 0) << c.text;
        if (c.value >= 0) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // Comparing the whole output also shows that the other refusals print nothing; reporting those
    // is left to the caller.
    EXPECT_EQ(session.Output(), "FADD is ambiguous. Use 0FADD or DA66 instead.\n");
    // With the built-in table out of use FADD has one meaning left and is read as a number. The
    // session's destructor switches the table on again.
    symtable_builtin_enable = 0;
    uint16_t v;
    EXPECT_EQ(parse_hex("RTCLOK", &v), 0) << "built-in labels off";
    EXPECT_EQ(parse_hex("FADD", &v), 1);
    EXPECT_EQ(v, 0xfadd);
}

// The first M is refused an address but still dumps, from the current address 0000. The second
// one, with the leading zero, dumps from 0ABC and finds the 0x77 there. The 0x55 at the label's
// address must not appear.
TEST_F(Monitor, AUserLabelThatIsAlsoANumberIsRefusedAsAnAddress) {
    Poke(0x0abc, {0x77});
    Poke(0x1234, {0x55});
    std::string out = Commands("LABELS SET ABC 1234\nM ABC\nM 0ABC\n");
    EXPECT_EQ(out.find("ABC is ambiguous. Use 0ABC or 1234 instead.\n0000: 00 00"), 0u) << out;
    EXPECT_NE(out.find("\n0ABC: 77 00"), std::string::npos) << out;
    EXPECT_EQ(out.find("1234: 55"), std::string::npos) << out;
}

TEST_F(Monitor, BuiltInLabelsAreTheOsEquatesInAddressOrder) {
    int n = 0;
    for (; symtable_builtin[n].name != nullptr; n++)
        if (n > 0) {
            // Equal neighbours are allowed because a register with separate read and write names
            // takes two entries at one address.
            EXPECT_LE(symtable_builtin[n - 1].addr, symtable_builtin[n].addr) << symtable_builtin[n].name;
        }
    // The entry with the null name that ends the table is not counted in SYMTABLE_BUILTIN_SIZE.
    EXPECT_EQ(n, SYMTABLE_BUILTIN_SIZE);
    // Published addresses, one or two from each part of the table.
    struct Case {
        const char *name;
        uint16_t addr;
    } cases[] = {
        {"NGFLAG", 0x0001},   {"BOOT", 0x0009},   {"RTCLOK+2", 0x0014}, {"ICAX6Z", 0x002f},
        {"TEMP", 0x0050},     {"SAVMSC", 0x0058}, {"LOMEM", 0x0080},    {"TOPSTK", 0x0090},
        {"LOADFLG", 0x00ca},  {"FR0", 0x00d4},    {"RADFLG", 0x00fb},   {"FPTR2+1", 0x00ff},
        {"VDSLST", 0x0200},   {"SDMCTL", 0x022f}, {"TMPSIO", 0x023e},   {"COLDST", 0x0244},
        {"PDMSK", 0x0249},    {"PTRIG6", 0x0282}, {"SHFLOC", 0x02be},   {"COLOR4", 0x02c8},
        {"KRPDER", 0x02d9},   {"CH", 0x02fc},     {"DDEVIC", 0x0300},   {"ADDCOR", 0x030e},
        {"TEMP2", 0x0314},    {"HATABS", 0x031a}, {"PUTBT3", 0x033f},   {"B0-ICAX6", 0x034f},
        {"B7-ICHID", 0x03b0}, {"CASBUF", 0x03fd}, {"CONSOL", 0xd01f},   {"SKCTL", 0xd20f},
        {"PBCTL", 0xd303},    {"NMIRES", 0xd40f}, {"AFP", 0xd800},      {"ZPRO", 0xda44},
        {"FLD1P", 0xdd9c},    {"LOG10", 0xded1},  {"DSKINV", 0xe453},   {"SELFSV", 0xe471},
        {"SELFTSV", 0xe483},  {"PENTV", 0xe486},  {"GPDVV", 0xe48f},
    };
    for (const Case &c : cases) {
        const symtable_rec *r = symtable_builtin;
        while (r->name != nullptr && strcmp(r->name, c.name) != 0)
            r++;
        // Stops here when the name is absent, since the record reached is then the terminator and
        // its address means nothing.
        ASSERT_NE(r->name, nullptr) << c.name;
        EXPECT_EQ(r->addr, c.addr) << c.name;
    }
    // A register read as one thing and written as another: the read name comes first.
    struct Pair {
        uint16_t addr;
        const char *read, *write;
    } pairs[] = {{0xd000, "M0PF", "HPOSP0"},   {0xd010, "TRIG0", "GRAFP3"}, {0xd014, "PAL", "COLPM2"},
                 {0xd209, "KBCODE", "STIMER"}, {0xd20e, "IRQST", "IRQEN"},  {0xd40f, "NMIST", "NMIRES"}};
    // The first entry at the address has to be the read name and its neighbour the write name. The
    // disassembler's choice between M0PF and HPOSP0 for 0xD000 depends on such pairs.
    for (const Pair &p : pairs) {
        const symtable_rec *r = symtable_builtin;
        while (r->name != nullptr && r->addr != p.addr)
            r++;
        ASSERT_NE(r->name, nullptr);
        EXPECT_STREQ(r[0].name, p.read);
        EXPECT_STREQ(r[1].name, p.write);
        EXPECT_EQ(r[1].addr, p.addr);
    }
}

// Branches are shown by their target, counted from the address after the instruction: 0x2002 -
// 0x80 = 0x1F82 and 0x2002 + 0x7F = 0x2081. INC both reads and writes its operand and gets the
// write name. A "!" marks a second opcode for an instruction that has a regular one, such as 0x1A
// beside 0xEA for NOP.
TEST_F(Monitor, DisassemblyLinesShowBytesOperandsAndLabels) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char *text;
        const char *label; // null: none
    } cases[] = {
        {{0xea}, "2000: EA        NOP", nullptr},
        {{0x0a}, "2000: 0A        ASL", nullptr},
        {{0xa9, 0x05}, "2000: A9 05     LDA #$05", nullptr},
        {{0xa9, 0x12}, "2000: A9 12     LDA #$12", nullptr}, // immediate: no label
        {{0xa5, 0x12}, "2000: A5 12     LDA $12", "RTCLOK"},
        {{0x8d, 0x00, 0xd0}, "2000: 8D 00 D0  STA $D000", "HPOSP0"},
        {{0xad, 0x00, 0xd0}, "2000: AD 00 D0  LDA $D000", "M0PF"},
        {{0xee, 0x10, 0xd0}, "2000: EE 10 D0  INC $D010", "GRAFP3"}, // writes: the write name
        {{0x2c, 0x10, 0xd0}, "2000: 2C 10 D0  BIT $D010", "TRIG0"},
        {{0x9d, 0x00, 0xd2}, "2000: 9D 00 D2  STA $D200,X", "AUDF1"},
        {{0xb1, 0x58}, "2000: B1 58     LDA ($58),Y", "SAVMSC"},
        {{0x6c, 0x00, 0x02}, "2000: 6C 00 02  JMP ($0200)", "VDSLST"},
        {{0x20, 0x5c, 0xe4}, "2000: 20 5C E4  JSR $E45C", "SETVBV"},
        {{0xd0, 0xfe}, "2000: D0 FE     BNE $2000", nullptr},
        {{0x10, 0x80}, "2000: 10 80     BPL $1F82", nullptr},
        {{0x30, 0x7f}, "2000: 30 7F     BMI $2081", nullptr},
        {{0xf2, 0x12}, "2000: F2 12     ESCAPE #$12", nullptr},
        {{0xd2, 0x12}, "2000: D2 12     ESCRTS #$12", nullptr},
        {{0xeb, 0x12}, "2000: EB 12     SBC #$12 !", nullptr},
        {{0x1a}, "2000: 1A        NOP !", nullptr},
        {{0x02}, "2000: 02        CIM", nullptr},
        {{0x9b, 0x34, 0x12}, "2000: 9B 34 12  SHS $1234,Y", nullptr},
    };
    for (const Case &c : cases) {
        // Bytes of a longer earlier case may remain behind the new ones. They do not show, because
        // a line prints just the bytes of its own instruction.
        Poke(0x2000, c.bytes);
        EXPECT_EQ(Disassembly(0x2000), (c.label ? Labelled(c.text, c.label) : std::string(c.text)) + "\n");
    }
    // The operand of an instruction at 0xFFFF comes from 0x0000 and 0x0001.
    Poke(0xffff, {0xad, 0x34, 0x12});
    EXPECT_EQ(Disassembly(0xffff), "FFFF: AD 34 12  LDA $1234\n");
    FILE *fp = tmpfile();
    // The return value is the address of the next instruction, wrapped to 16 bits: 0xFFFF + 3
    // gives 0x0002.
    EXPECT_EQ(show_instruction(fp, 0xffff), 0x0002);
    fclose(fp);
}

TEST_F(Monitor, UserLabelsComeBeforeBuiltInOnesAndLabelsCanBeSwitchedOff) {
    Poke(0x2000, {0xa5, 0x12});
    // The steps share one script because labels do not outlive a session. TIMER and RTCLOK both
    // stand for 0x12 and the user's name wins. OFF hides both, and BUILTIN brings back RTCLOK
    // without TIMER.
    std::string out = Commands("LABELS SET TIMER 12\nD 2000\nLABELS OFF\nD 2000\nLABELS BUILTIN\nD 2000\n");
    std::string lda = "2000: A5 12     LDA $12";
    EXPECT_EQ(out.find(Labelled(lda, "TIMER") + "\n"), 0u) << out;
    // The newline directly after the operand is part of the search, so a label left on the line
    // would make it fail.
    EXPECT_NE(out.find("\n" + lda + "\n2002:"), std::string::npos) << "no labels\n" << out;
    EXPECT_NE(out.find("\n" + Labelled(lda, "RTCLOK") + "\n"), std::string::npos)
        << "built-in only: the user's label is gone\n"
        << out;
}

TEST_F(Monitor, DisassemblyListsTwentyFourAndReturnGoesOn) {
    // The second newline is an empty line typed at the prompt. Zeroed memory disassembles as
    // one-byte BRKs, so 24 lines run from 0x2000 to 0x2017 and the repeat begins at 0x2018.
    std::string out = Commands("D 2000\n\n");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 48u) << out;
    EXPECT_EQ(lines[0], "2000: 00        BRK");
    EXPECT_EQ(lines[23], "2017: 00        BRK");
    EXPECT_EQ(lines[24], "2018: 00        BRK") << "an empty line repeats D from where it stopped";
}

// Operands are hexadecimal with or without "$". A value below 0x100 gets the zero-page form if the
// instruction has one, otherwise the absolute form: LDX 12,Y takes two bytes but LDA 12,Y takes
// three. Branches are given by target and stored as offsets from 0x0602, so 67F becomes 0x7D and
// 582, the furthest back, becomes 0x80. "ROL A,X" is not ambiguous, as the accumulator takes no
// index.
TEST_F(Monitor, TheAssemblerWritesWhatItReads) {
    struct Case {
        const char *line;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"STA $D000", {0x8d, 0x00, 0xd0}},
        {"lda #$12", {0xa9, 0x12}},
        {"LDA 12", {0xa5, 0x12}},   // a byte: zero page
        {"LDA 0012", {0xa5, 0x12}}, // the value decides, not the digits
        {"LDA 1234,X", {0xbd, 0x34, 0x12}},
        {"LDA 12,X", {0xb5, 0x12}},
        {"LDX 12,Y", {0xb6, 0x12}},
        {"LDA 12,Y", {0xb9, 0x12, 0x00}}, // no zero-page form: absolute
        {"LDA (12),Y", {0xb1, 0x12}},
        {"LDA ( 12 , X )", {0xa1, 0x12}},
        {"JMP ($0200)", {0x6c, 0x00, 0x02}},
        {"JMP 12", {0x4c, 0x12, 0x00}},
        {"JSR SETVBV", {0x20, 0x5c, 0xe4}},
        {"STA RTCLOK", {0x85, 0x12}},
        {"ASL", {0x0a}},
        {"ASL 0A", {0x06, 0x0a}},
        {"ROL A,X", {0x36, 0x0a}},
        {"BNE 600", {0xd0, 0xfe}},
        {"BCC 67F", {0x90, 0x7d}},
        {"BCS 582", {0xb0, 0x80}},
        {"NOP", {0xea}},
        {"NOP !", {0x1a}},
        {"NOP #12", {0x80, 0x12}},
        {"SBC #12 !", {0xeb, 0x12}},
        {"ESCAPE #12", {0xf2, 0x12}},
        {"CIM", {0x02}},
        {"  LAX 1234,Y", {0xbf, 0x34, 0x12}},
    };
    for (const Case &c : cases) {
        // Memory starts as 0xFF so that a zero operand byte, such as the third byte of LDA 12,Y,
        // is seen to be written and not merely found there.
        Poke(0x0600, {0xff, 0xff, 0xff, 0xff});
        // The first newline ends the instruction and the second is the empty line that leaves the
        // assembler; without it CONT would be assembled.
        std::string out = Commands(std::string("A 600\n") + c.line + "\n\n");
        EXPECT_EQ(Peek(0x0600, (int)c.bytes.size()), c.bytes) << c.line << "\n" << out;
        char next[16];
        snprintf(next, sizeof next, "%04X: ", 0x0600 + (int)c.bytes.size());
        // Two prompts in a row with nothing between them mean that the line was accepted in
        // silence and the address moved on by the length of the instruction.
        EXPECT_EQ(out, std::string("Simple assembler (enter empty line to exit)\n0600: ") + next) << c.line;
    }
}

// 581 is one byte below the reach of a branch at 0600. "ASL A" could mean the accumulator or
// address 0x0A, so the message offers a spelling for each, with the mnemonic in capitals even when
// typed "ror a". A value that cannot be read is an invalid operand. One that can be read but suits
// no opcode, like "LDA #1234" or "STA #12", is an invalid instruction.
TEST_F(Monitor, TheAssemblerRefusesBadLinesAndWritesNothing) {
    struct Case {
        const char *line;
        const char *message;
    } cases[] = {
        {"BNE 700", "Branch out of range!\n"},
        {"BNE 581", "Branch out of range!\n"},
        {"ASL A",
         "\"ASL A\" is ambiguous.\nUse \"ASL\" for accumulator mode or \"ASL 0A\" for zeropage mode.\n"},
        {"ror a",
         "\"ROR A\" is ambiguous.\nUse \"ROR\" for accumulator mode or \"ROR 0A\" for zeropage mode.\n"},
        {"LDA #ZZZ", "Invalid operand!\n"},
        {"LDA 10000", "Invalid operand!\n"},
        {"LDA #1234", "Invalid instruction!\n"},
        {"FOO 12", "Invalid instruction!\n"},
        {"LDA 12 34", "Invalid instruction!\n"},
        {"STA #12", "Invalid instruction!\n"},
        {"LDA (12", "Invalid instruction!\n"},
        {"123", "Invalid instruction!\n"},
        {"%", "Invalid instruction!\n"},
    };
    for (const Case &c : cases) {
        Poke(0x0600, {0xff, 0xff, 0xff});
        std::string out = Commands(std::string("A 600\n") + c.line + "\n\n");
        // The prompt comes back with 0600, so a refused line does not move the address and can be
        // typed again.
        EXPECT_EQ(out,
                  std::string("Simple assembler (enter empty line to exit)\n0600: ") + c.message + "0600: ")
            << c.line;
        EXPECT_EQ(Peek(0x0600, 3), (std::vector<uint8_t>{0xff, 0xff, 0xff})) << c.line;
    }
}

TEST_F(Monitor, AssembledCodeDisassemblesWithItsLabelsAndMovesTheCurrentAddress) {
    // Two instructions of three bytes end at 0606, and D without an address starts there. The same
    // operand 0xD000 then reads back as M0PF for the load and HPOSP0 for the store.
    std::string out = Commands("A 600\nLDA $D000\nSTA $D000\n\nD\n");
    EXPECT_NE(out.find("0606: 00        BRK\n"), std::string::npos) << "D goes on after the last line\n"
                                                                    << out;
    EXPECT_EQ(Disassembly(0x0600), Labelled("0600: AD 00 D0  LDA $D000", "M0PF") + "\n");
    EXPECT_EQ(Disassembly(0x0603), Labelled("0603: 8D 00 D0  STA $D000", "HPOSP0") + "\n");
}

// C stores a value above 0xFF as two bytes, low byte first, so 1234 becomes 34 12; smaller values
// take one byte each. The ranges of F and SUM include both ends. The sum is 0x34 + 0x12 + 1 + 2 +
// 3 = 0x4C.
TEST_F(Monitor, ChangeFillAndSumWriteAndReadMemory) {
    memset(attrib + 0x0700, ATTR_ROM, 0x100);
    std::string out = Commands("C 600 1234\nC 602 1 2 3\nC 700 55\nF 610 61F AB\nSUM 600 604\n");
    EXPECT_EQ(Peek(0x0600, 5), (std::vector<uint8_t>{0x34, 0x12, 0x01, 0x02, 0x03}));
    EXPECT_EQ(memory[0x0700], 0x55) << "C writes into ROM too";
    EXPECT_EQ(memory[0x060f], 0x00);
    EXPECT_EQ(Peek(0x0610, 16), std::vector<uint8_t>(16, 0xab));
    EXPECT_EQ(memory[0x0620], 0x00);
    EXPECT_EQ(out, "SUM: 4C\n");
}

TEST_F(Monitor, ChangeWritesChipRegistersAsTheProcessorDoes) {
    // The page has to be marked as hardware first: the attribute decides whether C writes to the
    // chip or to the memory array.
    memset(attrib + 0xd000, ATTR_HARDWARE, 0x100);
    Commands("C D01A 46\n");
    EXPECT_EQ(COLBK, 0x46);
    EXPECT_EQ(memory[0xd01a], 0x00) << "a chip register is not memory";
}

TEST_F(Monitor, ChangeMovesTheCurrentAddressPastTheBytes) {
    // 1234 counts as two bytes and 56 as one, so the write covers 06FE to 0700 and M goes on at
    // 0701, across the page boundary.
    std::string out = Commands("C 6FE 1234 56\nM\n");
    EXPECT_EQ(out.substr(0, 6), "0701: ") << out;
}

// A dump is 16 lines of 16 bytes. In the text column 0x60, 0x7B and 0x1F turn into dots, while
// letters, digits and the space are shown as they are.
TEST_F(Monitor, MemoryDumpShowsBytesAndPrintableCharacters) {
    Poke(0x0600, {0x41, 0x42, 0x60, 0x7a, 0x7b, 0x20, 0x1f, 0x30});
    memset(attrib + 0x0800, ATTR_HARDWARE, 0x100); // a chip page without a chip reads 0xFF
    std::string out = Commands("M 600\n\nM 7F0\n");
    // A full line is 72 characters: 6 for the address, 47 for the bytes with their spaces, 2 more
    // spaces, 16 for the text and the newline.
    EXPECT_EQ(out.substr(0, 72), "0600: 41 42 60 7A 7B 20 1F 30 00 00 00 00 00 00 00 00  AB.z. .0........\n");
    EXPECT_NE(out.find("\n06F0: "), std::string::npos);
    EXPECT_NE(out.find("\n0700: "), std::string::npos) << "Return goes on 256 bytes further";
    EXPECT_NE(out.find("\n0800: FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF  ................\n"),
              std::string::npos)
        << out;
    int lines = 0;
    for (char ch : out)
        lines += ch == '\n';
    // Three dumps of 16 lines: M 600, its repeat by the empty line, and M 7F0, which runs into the
    // chip page.
    EXPECT_EQ(lines, 48);
}

TEST_F(Monitor, SearchFindsEveryPlaceAndIsRemembered) {
    Poke(0x0620, {0x34, 0x12});
    Poke(0x0650, {0x34, 0x12});
    Poke(0x06fe, {0x34, 0x12});
    // The end address limits where a match may begin, so the pair at 06FE is found although its
    // second byte lies at 06FF. A bare S and an empty line both repeat the last search. The fourth
    // search gives the same two bytes as one 16-bit value, low byte first.
    std::string out = Commands("S 600 6FE 34 12\nS\n\nS 600 6FF 1234\n");
    const std::string found = "Found at 0620\nFound at 0650\nFound at 06FE\n";
    EXPECT_EQ(out, found + found + found + found);
}

TEST_F(Monitor, ABadSearchKeepsTheRememberedOne) {
    Poke(0x0620, {0x99});
    // A reversed range, a pattern that is no number and a missing pattern are refused in turn.
    // None of them may damage the stored search, which the final bare S runs again.
    std::string out = Commands("S 600 6FF 99\nS 6FF 600 99\nS 600 6FF ZZ\nS 600\nS\n");
    EXPECT_EQ(out,
              "Found at 0620\nMissing or bad argument!\nMissing or bad argument!\nMissing or bad argument!\n"
              "Found at 0620\n");
    // A new session starts here, and the end of the previous one cleared the search.
    EXPECT_EQ(Commands("S\n"), "Missing or bad argument!\n") << "no search yet";
}

TEST_F(Monitor, RegistersAndFlagsAreSetOrRefused) {
    // The refused inputs are a value too large for a byte, an absent or unreadable PC, and a flag
    // that is not 0 or 1 or is absent. SHOW at the end proves that refused commands left their
    // register alone: PC is still 1234 after two bad SETPCs. Commands that succeed print nothing.
    std::string out = Commands("SETA 100\nSETA FF\nSETX 7\nSETY 8\nSETS F0\nSETPC 1234\nSETPC\nSETPC XYZ\n"
                               "SETC 1\nSETN 1\nSETI 0\nSETZ 2\nSETV\nSHOW\n");
    EXPECT_EQ(out, "Invalid argument!\nInvalid argument!\nInvalid argument!\n"
                   "Invalid argument (should be 0 or 1)!\nInvalid argument (should be 0 or 1)!\n"
                   "  0   0 A=FF X=07 Y=08 S=F0 P=N-*----C PC=1234: 00        BRK\n");
    EXPECT_EQ(regA, 0xff);
    EXPECT_EQ(regPC, 0x1234);
    // The interrupt flag is part of the mask, so this also checks that SETI 0 cleared it.
    EXPECT_EQ(regP & (N_FLAG | C_FLAG | I_FLAG), N_FLAG | C_FLAG);
}

// The listing starts just above S, at 0x01FC. The pair 02 20 is the address 0x2002, and two bytes
// before it lies a JSR opcode, so the pair is shown as one return address with its call. The pair
// starting at 55 would point to 0x0253, where there is no JSR, so 55 is listed as a lone byte.
TEST_F(Monitor, StackShowsReturnAddressesOfJsrs) {
    Poke(0x2000, {0x20, 0x00, 0x30});       // JSR $3000 at 0x2000: pushes 0x2002
    Poke(0x01fc, {0x55, 0x02, 0x20, 0x7f}); // a byte, the return address, a byte
    regS = 0xfb;
    EXPECT_EQ(Commands("STACK\n"), "01FC: 55\n01FD: 02 20  2000: JSR 3000\n01FF: 7F\n");
    // With S at 0xFF nothing has been pushed and the listing is empty.
    regS = 0xff;
    EXPECT_EQ(Commands("STACK\n"), "");
}

TEST_F(Monitor, MemoryAttributesChangeOverARange) {
    // Ranges include both ends, and a range of one address changes a single byte. A reversed
    // range, one address alone and no address are refused without changing anything.
    std::string out = Commands("ROM 600 6FF\nHARDWARE 700 700\nRAM 600 600\nRAM 6FF 600\nROM 600\nRAM\n");
    EXPECT_EQ(
        out, "Changed memory from 0600 to 06FF into ROM\nChanged memory from 0700 to 0700 into HARDWARE\n"
             "Changed memory from 0600 to 0600 into RAM\nMissing or bad argument!\nMissing or bad argument!\n"
             "Missing or bad argument!\n");
    EXPECT_EQ(attrib[0x0600], ATTR_RAM);
    EXPECT_EQ(attrib[0x0601], ATTR_ROM);
    EXPECT_EQ(attrib[0x06ff], ATTR_ROM);
    EXPECT_EQ(attrib[0x0700], ATTR_HARDWARE);
    EXPECT_EQ(attrib[0x0701], ATTR_RAM);
}

TEST_F(Monitor, FilesAreWrittenAndReadBack) {
    support::TempHome home(true);
    Poke(0x0600, {0xde, 0xad, 0xbe, 0xef});
    // WRITE without a name uses memdump.dat. READ takes a start address and a count, so reading 2
    // of the 4 bytes leaves 0x0802 at zero. Three bytes at FFFE would pass the end of memory and
    // are refused as a bad argument before any is stored.
    std::string out =
        Commands("WRITE 600 603 out.bin\nWRITE 600 601\nREAD out.bin 700 4\nREAD out.bin 800 2\n"
                 "READ out.bin FFFE 3\nREAD missing.bin 700 4\nWRITE 603 600 no.bin\n"
                 "WRITE 600 603 /no/such/dir/x.bin\nREAD empty.bin 900 4\n");
    EXPECT_EQ(support::ReadFile(home.path("out.bin")), (std::vector<uint8_t>{0xde, 0xad, 0xbe, 0xef}));
    EXPECT_EQ(support::ReadFile(home.path("memdump.dat")), (std::vector<uint8_t>{0xde, 0xad}));
    EXPECT_EQ(Peek(0x0700, 4), (std::vector<uint8_t>{0xde, 0xad, 0xbe, 0xef}));
    EXPECT_EQ(Peek(0x0800, 3), (std::vector<uint8_t>{0xde, 0xad, 0x00}));
    EXPECT_EQ(Peek(0xfffe, 2), (std::vector<uint8_t>{0x00, 0x00})) << "nothing read past the end of memory";
    // The reversed range has to be refused before the file is opened, or an empty one would be
    // left behind.
    EXPECT_FALSE(Util_fileexists(home.path("no.bin").c_str()));
    EXPECT_EQ(out,
              "Missing or bad argument!\nmissing.bin: No such file or directory\nMissing or bad argument!\n"
              "/no/such/dir/x.bin: No such file or directory\nempty.bin: No such file or directory\n");
    // The same command met a missing file above; now the file exists but is empty, which gets a
    // message of its own and not a system error.
    home.Write("empty.bin", std::string());
    EXPECT_EQ(Commands("READ empty.bin 900 4\n"), "empty.bin: nothing to read\n");
}

TEST_F(Monitor, AShellLineRunsTheRestOfTheLine) {
    support::TempHome home(true);
    // Everything after the "!" goes to the shell, redirection included. The file turns up under
    // the temporary home because relative names resolve there.
    Commands("!echo shell >said.txt\n");
    std::vector<uint8_t> said = support::ReadFile(home.path("said.txt"));
    EXPECT_EQ(std::string(said.begin(), said.end()), "shell\n");
}

TEST_F(Monitor, BreakConditionsAreSetAndShown) {
    std::string out = Commands("BPC\nBPC 2000\nBPC D000\nBPC D7FF\nBPC D800\nBPC XYZ\n"
                               "BLINE\nBLINE 50\nBLINE xx\nBLINE 1100\nBLINE 1007\nBLINE 1248\nBLINE 311\n"
                               "BBRK\nBBRK on\nBBRK\nBBRK maybe\nBBRK OFF\nBBRK\n");
    EXPECT_EQ(
        out, "PC breakpoint disabled\nBreakpoint at PC=2000\nPC breakpoint disabled\nPC breakpoint disabled\n"
             "Breakpoint at PC=D800\nBreakpoint at PC=D800\n"
             "BLINE disabled\nBreakpoint set at scanline 50\nBreakpoint set at scanline 50\n"
             "Blinking scanline 100\nBLINE disabled\nBLINE disabled\nBreakpoint set at scanline 311\n"
             "Break on BRK is disabled\nBreak on BRK is enabled\n"
             "Invalid argument. Usage: BBRK ON or OFF\nBreak on BRK is disabled\n");
    EXPECT_EQ(break_addr, 0xd800);
    EXPECT_EQ(break_ypos, 311);
    EXPECT_EQ(break_brk, 0);
}

TEST_F(Monitor, HistoryAndJumpsListOldestFirst) {
    for (int i = 0; i < REMEMBER_PC_STEPS; i++) {
        remember_PC[i] = (uint16_t)(0x2000 + i);
        // Both positions share one number, the scanline times 256 plus the position in the line,
        // so entry 60 prints as 160 and 60.
        remember_xpos[i] = (100 + i) * 256 + i;
    }
    // The position is that of the oldest entry, where the next one would be stored. The list
    // therefore starts at 60, wraps after 63 to 0 and ends at 59; the jumps below likewise run
    // from 3 round to 2.
    remember_PC_curpos = 60;
    for (int i = 0; i < REMEMBER_JMP_STEPS; i++)
        remember_JMP[i] = (uint16_t)(0x3000 + i);
    remember_jmp_curpos = 3;
    Poke(0x2000, std::vector<uint8_t>(64, 0xea));
    Poke(0x3000, std::vector<uint8_t>(16, 0x60));
    std::string out = Commands("HISTORY\n");
    EXPECT_EQ(out.substr(0, 30), "160  60 203C: EA        NOP\n16");
    EXPECT_NE(out.find("163  63 203F: EA        NOP\n100   0 2000: EA        NOP\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 28), "159  59 203B: EA        NOP\n");
    // H is short for HISTORY, and listing the ring does not change it, so the text is the same.
    EXPECT_EQ(Commands("H\n"), out);
    std::string jumps = Commands("JUMPS\n");
    EXPECT_EQ(jumps.substr(0, 40), "3003: 60        RTS\n3004: 60        RTS\n");
    EXPECT_EQ(jumps.substr(jumps.size() - 20), "3002: 60        RTS\n");
}

// The loop is found by a branch backwards whose span contains the given address: BNE at 2003 goes
// to 2005 - 3 = 2002. The listing starts at the target of the branch, even when asked for the
// branch itself. The BEQ at 2010 jumps forward and forms no loop, and the RTS at 2005 lies just
// behind the one there is.
TEST_F(Monitor, LoopFindsTheBranchBack) {
    Poke(0x2000, {0xa2, 0x05, 0xca, 0xd0, 0xfd, 0x60}); // LDX #5; DEX; BNE $2002; RTS
    Poke(0x2010, {0xf0, 0x0e});                         // BEQ forward
    std::string out = Commands("LOOP 2002\n");
    EXPECT_EQ(out.substr(0, 46), "2002: CA        DEX\n2003: D0 FD     BNE $2002\n");
    EXPECT_EQ(Commands("LOOP 2003\n").substr(0, 20), "2002: CA        DEX\n");
    EXPECT_EQ(Commands("LOOP 2010\n"), "Conditional loop containing instruction at 2010 not detected\n");
    EXPECT_EQ(Commands("LOOP 2005\n"), "Conditional loop containing instruction at 2005 not detected\n");
}

TEST_F(Monitor, DisplayListRunsJumpsAndItsKilobyte) {
    std::vector<uint8_t> dl = {0x70, 0x70, 0x70, 0xf0, 0x00, 0x10, 0x42, 0x00,
                               0x20, 0x42, 0x00, 0x20, 0x42, 0x00, 0x30};
    // Equal instructions in a row are folded into one line, but a line counts at most 240 of them.
    // These 250 therefore show as 240 from 100F and 10 from 10FF.
    dl.insert(dl.end(), 250, 0x02);
    dl.insert(dl.end(), {0x35, 0x01, 0xfe, 0x13});
    Poke(0x1000, dl);
    Poke(0x13fe, {0x0f, 0x8f}); // the list wraps from 0x13FF to 0x1000 within its kilobyte
    // DLIST without an address starts where the machine's own display list pointer stands.
    dlist = 0x1000;
    // The list leads back to its own start and has no end, so the listing stops only through the
    // "q" at a pause. The two LMS instructions with the same address fold together; the third has
    // another address and gets its own line.
    std::string out = Commands("DLIST\nq\n");
    std::string first =
        "1000: 3x 8 BLANK\n1003: DLI 8 BLANK\n1004: 1 BLANK\n1005: 2 BLANK\n"
        "1006: 2x LMS 2000 MODE 2\n100C: LMS 3000 MODE 2\n100F: 240x MODE 2\n10FF: 10x MODE 2\n"
        "1109: VSCROL HSCROL MODE 5\n110A: JMP 13FE\n13FE: MODE F\n13FF: DLI MODE F\n"
        "1000: 3x 8 BLANK\n";
    EXPECT_EQ(out.substr(0, first.size()), first) << out;
    EXPECT_NE(out.find("Press Return to continue ('q' to quit): "), std::string::npos) << "a loop pauses";
}

TEST_F(Monitor, DisplayListEndsAtJvbAndPausesEvery24Lines) {
    std::vector<uint8_t> dl;
    // Two modes in turn, so that nothing is folded and the 30 instructions take 30 lines.
    for (int i = 0; i < 30; i++)
        dl.push_back(i & 1 ? 0x02 : 0x03);
    dl.insert(dl.end(), {0x41, 0x00, 0x10});
    Poke(0x1000, dl);
    // The empty line answers the pause after 24 lines, at 1017, and the rest follows up to the
    // JVB. That instruction ends the listing although its address leads back to 1000.
    std::string all = Commands("DLIST 1000\n\n");
    EXPECT_NE(all.find("1017: MODE 2\nPress Return to continue ('q' to quit): 1018: MODE 3\n"),
              std::string::npos)
        << all;
    EXPECT_TRUE(EndsWith(all, "101D: MODE 2\n101E: JVB 1000\n")) << all;
    std::string cut = Commands("DLIST 1000\nq\n");
    EXPECT_TRUE(EndsWith(cut, "1017: MODE 2\nPress Return to continue ('q' to quit): ")) << cut;
}

TEST_F(Monitor, ChipListingsShowTheRegisters) {
    // The registers get values that differ within each group, so a field printed from the wrong
    // register would show. The display list pointer 0xBC20 is split into DLISTL=20 and DLISTH=BC.
    DMACTL = 0x22, CHACTL = 0x02, dlist = 0xbc20, HSCROL = 0x03, VSCROL = 0x07, PMBASE = 0x30, CHBASE = 0xe0;
    NMIEN = 0x40;
    // VCOUNT is half the scanline: 101 / 2 = 50, printed as 32 in hexadecimal, while ypos itself
    // is printed in decimal.
    ypos = 101;
    PACTL = 0x3c, PBCTL = 0x34, PORTA = 0xf0, PORTB = 0xfd;
    for (int i = 0; i < 4; i++) {
        HPOSP[i] = (uint8_t)(0x40 + i), HPOSM[i] = (uint8_t)(0x50 + i), SIZEP[i] = (uint8_t)i;
        GRAFP[i] = (uint8_t)(0xf0 + i), COLPM[i] = (uint8_t)(0x10 * i + 2),
        COLPF[i] = (uint8_t)(0x10 * i + 4);
    }
    SIZEM = 0x55, GRAFM = 0x33, COLBK = 0x06, PRIOR = 0x11, VDELAY = 0x08, GRACTL = 0x03;
    // The arrays hold four channels of the first chip followed by four of the second, so the
    // second chip's AUDF1 is entry 4, value 0x14.
    for (int i = 0; i < 8; i++)
        AUDF[i] = (uint8_t)(0x10 + i), AUDC[i] = (uint8_t)(0xa0 + i);
    AUDCTL[0] = 0x01, AUDCTL[1] = 0x02, KBCODE = 0x3f, IRQEN = 0xc0, IRQST = 0xf7;
    // Puts the old setting back when the test ends, which also undoes the plain assignment to 1
    // further down.
    support::Restore<int> mono(stereo_enabled, 0);
    std::string out = Commands("ANTIC\nPIA\nGTIA\nPOKEY\n");
    EXPECT_EQ(out, "DMACTL=22    CHACTL=02    DLISTL=20    DLISTH=BC    HSCROL=03    VSCROL=07\n"
                   "PMBASE=30    CHBASE=E0    VCOUNT=32    NMIEN= 40    ypos= 101\n"
                   "PACTL= 3C    PBCTL= 34    PORTA= F0    PORTB= FD\n"
                   "HPOSP0=40    HPOSP1=41    HPOSP2=42    HPOSP3=43\n"
                   "HPOSM0=50    HPOSM1=51    HPOSM2=52    HPOSM3=53\n"
                   "SIZEP0=00    SIZEP1=01    SIZEP2=02    SIZEP3=03    SIZEM= 55\n"
                   "GRAFP0=F0    GRAFP1=F1    GRAFP2=F2    GRAFP3=F3    GRAFM= 33\n"
                   "COLPM0=02    COLPM1=12    COLPM2=22    COLPM3=32    PRIOR= 11    VDELAY=08\n"
                   "COLPF0=04    COLPF1=14    COLPF2=24    COLPF3=34    COLBK= 06    GRACTL=03\n"
                   "AUDF1= 10    AUDF2= 11    AUDF3= 12    AUDF4= 13    AUDCTL=01    KBCODE=3F\n"
                   "AUDC1= A0    AUDC2= A1    AUDC3= A2    AUDC4= A3    IRQEN= C0    IRQST= F7\n");
    // The second chip adds its heading and two lines after the first chip's, with the channel
    // registers and nothing else.
    stereo_enabled = 1;
    std::string stereo = Commands("POKEY\n");
    EXPECT_TRUE(EndsWith(stereo, "IRQST= F7\nSecond chip:\n"
                                 "AUDF1= 14    AUDF2= 15    AUDF3= 16    AUDF4= 17\n"
                                 "AUDC1= A4    AUDC2= A5    AUDC3= A6    AUDC4= A7\n"))
        << stereo;
}

TEST_F(Monitor, LabelsCanBeSetRedefinedListedAndCounted) {
    // Names are compared without regard to case. Setting FOO to the value it already has is
    // silent; a new value is reported with the old one, and the first spelling "Foo" is kept. A
    // missing or unreadable value defines nothing, so the count ends at 2. LIST follows the order
    // of definition, not of address: 2000 comes before 0010.
    std::string out =
        Commands("LABELS\nLABELS SET Foo 1234\nLABELS\nLABELS SET FOO 1234\nLABELS SET foo 2000\n"
                 "LABELS SET BAR 10\nLABELS SET\nLABELS SET BAZ ZZZ\nLABELS LIST\nLABELS\nLABELS XYZ\n");
    const std::string usage = "Labels are displayed in disassembly listings.\n"
                              "You may also use them as command arguments and in the built-in assembler.\n"
                              "Usage:\n"
                              "LABELS OFF            - no labels\n"
                              "LABELS BUILTIN        - use only built-in labels\n"
                              "LABELS LOAD filename  - use only labels loaded from file\n"
                              "LABELS ADD filename   - use built-in and loaded labels\n"
                              "LABELS SET name value - define a label\n"
                              "LABELS LIST           - list user-defined labels\n";
    EXPECT_EQ(out,
              "Built-in labels are enabled.\nThere are no user-defined labels.\n" + usage +
                  "Built-in labels are enabled.\nUsing 1 user-defined label.\n" + usage +
                  "Foo redefined (previous value: 1234)\nMissing or bad arguments\nMissing or bad arguments\n"
                  "2000 Foo\n0010 BAR\n"
                  "Built-in labels are enabled.\nUsing 2 user-defined labels.\n" +
                  usage + "Invalid command, type \"LABELS\" for help\n");
}

TEST_F(Monitor, ManyLabelsGrowTheTableAndTheListPauses) {
    std::string script;
    for (int i = 0; i < 300; i++)
        script += "LABELS SET L" + std::to_string(i) + " " + std::to_string(1000 + i) + "\n";
    // A session is kept here instead of calling Commands, because the label table is looked at
    // after the monitor returns and is emptied when the session ends.
    Session session(script + "LABELS LIST\n\nq\nCONT\n");
    EXPECT_EQ(monitor(), 1);
    EXPECT_EQ(symtable_user_size, 300);
    uint16_t v;
    EXPECT_EQ(parse_hex("L299", &v), 1);
    EXPECT_EQ(v, 0x1299);
    std::string out = session.Output();
    const std::string pause = "Press Return to continue ('q' to quit): ";
    size_t first = out.find(pause), second = out.find(pause, first + 1);
    // Without a second pause the positions used below would be npos, so the test stops here.
    ASSERT_NE(second, std::string::npos) << out;
    // The first page holds L0 to L22. The second adds 24 lines and ends with L46.
    EXPECT_EQ(out.substr(first - 9, 9), "1022 L22\n") << "the first pause after 23 lines";
    EXPECT_EQ(out.substr(second - 9, 9), "1046 L46\n") << "then after every 24";
    EXPECT_EQ(out.substr(second + pause.size(), 2), "> ") << "q ends the list";
}

TEST_F(Monitor, LabelFilesTakeWhatLooksLikeALabelAndSkipGarbage) {
    support::TempHome home(true);
    // This line is longer than the part of a line that is read. It is cut after 255 characters,
    // and the 7000 TAIL beyond the cut must not be taken for a line of its own.
    std::string long_line = "6000 LONG" + std::string(300, 'x') + " 7000 TAIL\n";
    // A label is a number of 4 to 8 digits that fits 16 bits, then a blank or tab, then a name.
    // Other text before the number is passed over, as with "al" or the two binary bytes, but a
    // dash in front of it spoils the line. "12" is too short, "123456789" too long and 10000 too
    // large, while 4000 and 5000 have no name. A zero byte or a carriage return ends the name.
    home.Write("labels.txt", std::string("2000 START\n"
                                         "al 00F100 .main\n"
                                         "12 SHORT\n"
                                         "10000 BIG\n"
                                         "-- 3000 DASH\n"
                                         "12-3000 DASH2\n"
                                         "00003000\tTAB\n"
                                         "123456789 NINE\n"
                                         "4000\n"
                                         "5000   \n") +
                                 "\xff\xfe 8000 BINARY" + std::string(1, '\0') + "junk\n" + long_line +
                                 "1234 CR\r\n" + "3FFF LAST");
    Session session("LABELS LOAD labels.txt\nLABELS LIST\nCONT\n");
    EXPECT_EQ(monitor(), 1);
    // "6000 LONG" uses 9 of the 255 characters that are kept, leaving room for 246 of the x's.
    std::string long_name = "LONG" + std::string(255 - 9, 'x');
    EXPECT_EQ(Strip(session.Output()),
              "Loaded 7 labels\n2000 START\nF100 .main\n3000 TAB\n8000 BINARY\n6000 " + long_name +
                  "\n1234 CR\n3FFF LAST\n");
    // Read while the session lives, since its destructor switches the built-in labels on again.
    EXPECT_EQ(symtable_builtin_enable, 0) << "LOAD uses the loaded labels only";
}

TEST_F(Monitor, LabelFilesThatCannotBeReadChangeNothing) {
    support::TempHome home(true);
    home.Write("one.txt", "2000 START\n");
    // One label is loaded first. Then a missing file, a missing name and a directory each fail
    // with their own message, and the listing shows that the label survived all three.
    Session session("LABELS ADD one.txt\nLABELS LOAD missing.txt\nLABELS LOAD\nLABELS LOAD " + home.dir() +
                    "\nLABELS LIST\nCONT\n");
    EXPECT_EQ(monitor(), 1);
    EXPECT_EQ(Strip(session.Output()), "Loaded 1 labels\nmissing.txt: No such file or directory\n"
                                       "You must specify a filename\n" +
                                           home.dir() + ": Is a directory\n2000 START\n");
    EXPECT_EQ(symtable_builtin_enable, 1) << "a LOAD that failed leaves the built-in labels on";
}

TEST_F(Monitor, HelpHasTwoPagesOfCommandsInColumns) {
    // The empty line answers the pause between the two pages.
    std::string out = Commands("HELP\n\n");
    const std::string pause = "Press return to continue: ";
    size_t at = out.find(pause);
    ASSERT_NE(at, std::string::npos);
    // The pause text has no newline and would shift the first line of the second page, so it is
    // cut out before the columns are checked.
    std::string pages = out.substr(0, at) + out.substr(at + pause.size());
    EXPECT_EQ(pages.substr(0, 52), "CONT                           - Continue emulation\n");
    int lines = 0;
    for (size_t start = 0, end; (end = pages.find('\n', start)) != std::string::npos;
         start = end + 1, lines++)
        EXPECT_EQ(pages.substr(start + 31, 2), "- ") << pages.substr(start, end - start);
    EXPECT_EQ(lines, 33);
    for (const char *command :
         {"BBRK", "BLINE", "LABELS", "LOOP", "DLIST", "JUMPS", "STACK", "WRITE", "QUIT"})
        EXPECT_NE(pages.find(std::string("\n") + command), std::string::npos) << command;
    // A "q" at the pause does not cut the help short, unlike in the label and display list
    // listings, so the two outputs are equal.
    EXPECT_EQ(Commands("?\nq\n"), out) << "? is HELP";
}

TEST_F(Monitor, ResetsLeaveTheMonitorWithTheMachineReset) {
    for (const char *command : {"COLDSTART\n", "WARMSTART\n"}) {
        support::FreshMachine fresh;
        // The reset vector. PC must be loaded from it, low byte first, which gives 0x1234.
        Poke(0xfffc, {0x34, 0x12});
        regPC = 0x2000;
        int result = -1;
        // A reset command leaves the monitor by itself, so the script needs no CONT.
        RunMonitor(command, &result);
        EXPECT_EQ(result, 1) << command;
        EXPECT_EQ(regPC, 0x1234) << command;
        if (command[0] == 'C') {
            EXPECT_EQ(memory[0x0244], 1) << "COLDST asks the OS for a cold start";
        }
    }
}

TEST_F(Monitor, BadInputNeverRunsAsACommand) {
    std::string tail(200, ' ');
    // The spaces push QUIT beyond what is read of one line. If the rest were taken as a new line,
    // the monitor would return 0 and the check inside Commands would fail.
    std::string out = Commands("FOO\n\x01\x02\xff\n   \nD 2000" + tail + "QUIT\nSHOW\r\n");
    EXPECT_NE(out.find("2000: 00        BRK\n"), std::string::npos) << "the long line ran as D 2000";
    // Strip has removed the register line printed on entry, so the one found here comes from SHOW.
    EXPECT_NE(out.find(FRESH_LINE), std::string::npos) << "a line ending in CR LF is read";
    // The blank line after the garbage repeated its first word, which is no command either.
    EXPECT_EQ(out.find("Invalid command!\nInvalid command!\nInvalid command!\n"), 0u) << out;
}

// The monitor takes its own options and their values out of the argument list and leaves the rest
// in order for the code that reads it next. "-monitor" asks for a step, so the monitor opens as
// soon as the processor starts.
TEST_F(Monitor, TheOptionsSetABreakPointOrAStepAtStart) {
    support::Args args({"zelmorix", "-bpc", "2000", "-monitor", "-help", "game.xex"});
    EXPECT_EQ(MONITOR_Initialise(&args.argc, args.argv()), 1);
    EXPECT_EQ(break_addr, 0x2000);
    EXPECT_EQ(break_step, 1);
    EXPECT_EQ(args.Kept(), (std::vector<std::string>{"zelmorix", "-help", "game.xex"}));
    break_step = 0;
    // One value is no number and the other does not fit 16 bits. The option and its value are
    // removed all the same, so "XYZ" is not mistaken for a file to start, and the earlier break
    // point stays.
    for (const char *bad : {"XYZ", "10000"}) {
        support::Args wrong({"zelmorix", "-bpc", bad, "game.xex"});
        MONITOR_Initialise(&wrong.argc, wrong.argv());
        EXPECT_EQ(break_addr, 0x2000) << bad;
        EXPECT_EQ(wrong.Kept(), (std::vector<std::string>{"zelmorix", "game.xex"}));
    }
    // The option stands last with no value behind it; it is dropped, and nothing beyond the end of
    // the list is taken for its address.
    support::Args missing({"zelmorix", "-bpc"});
    MONITOR_Initialise(&missing.argc, missing.argv());
    EXPECT_EQ(missing.Kept(), std::vector<std::string>{"zelmorix"});
    EXPECT_EQ(break_addr, 0x2000);
}

} // namespace
