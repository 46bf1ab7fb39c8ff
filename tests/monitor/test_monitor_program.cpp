// The monitor in the real program: a script piped into its standard input drives every command
// on a machine that boots our own OS image (tests/fixtures/monitor_os.s) and stops at a break
// point given on the command line; what each command writes is checked. A "?" in an expected
// line stands for any one character: the scanline and cycle of the register line and of the
// history depend on the machine's timing, not on the monitor.
#include "tests/support/machine.h"
#include "tests/support/tempdir.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct ProgramRun {
    int status = -1; // exit status, -1 when the program did not end normally
    std::string out; // standard output: the monitor
    std::string err; // standard error: the log
};

// The program in the temporary directory (also its HOME) under SDL's dummy drivers, with the
// script piped into it.
ProgramRun RunWithScript(const support::TempHome &home, const std::string &args, const std::string &script) {
    std::string script_path = home.Write("script.txt", script);
    std::string cmd = "cd '" + home.dir() + "' && cat '" + script_path + "' | HOME='" + home.dir() +
                      "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " ZELMORIX_PROGRAM_LAUNCHER
                      " '" ZELMORIX_PROGRAM "' " +
                      args + " >out.txt 2>err.txt";
    ProgramRun run;
    int rc = system(cmd.c_str());
    if (rc != -1 && WIFEXITED(rc)) run.status = WEXITSTATUS(rc);
    std::vector<uint8_t> out = support::ReadFile(home.path("out.txt"));
    std::vector<uint8_t> err = support::ReadFile(home.path("err.txt"));
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    return run;
}

// The machine: an XL/XE with 64 KB and our monitor_os image, at full speed.
std::string MachineArgs(const support::TempHome &home) {
    std::string cfg = home.Write("machine.cfg", "Zelmorix Emulator, Version 2.0.2\nMACHINE_TYPE=Atari XL/XE\n"
                                                "RAM_SIZE=64\nXL/XE_ROM=" +
                                                    support::FixturePath("monitor_os") + "\nBASIC_ROM=" +
                                                    support::FixturePath("rom_basic") + "\n");
    return "-config '" + cfg + "' -limit 0 -frames 300";
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool Matches(const std::string &line, const std::string &pattern) {
    if (line.size() != pattern.size()) return false;
    for (size_t i = 0; i < line.size(); i++)
        if (pattern[i] != '?' && pattern[i] != line[i]) return false;
    return true;
}

// A disassembly line with a label: the ";" stands in column 28.
std::string Labelled(const std::string &text, const std::string &label) {
    return text + std::string(28 - text.size(), ' ') + ";" + label;
}

// What the user types for one command (with the lines it reads itself), and what it writes
// before the next prompt: its first lines, and how many there are (0: exactly those).
struct Step {
    std::string input;
    std::vector<std::string> first;
    size_t lines = 0;
};

const char REG[] = "??? ??? "; // scanline and cycle

TEST(MonitorProgram, AScriptedRunChecksEveryCommand) {
    support::TempHome home;
    home.Write("labels.lab", "F200 SUBROUTINE\nF10A LOOP1\n");
    const std::string at_f100 =
        std::string(REG) + "A=00 X=00 Y=00 S=FF P=--*--IZ- PC=F100: A9 05     LDA #$05";
    const std::string help_last = "QUIT or EXIT                   - End the program";
    std::vector<Step> steps = {
        {"BPC", {"Breakpoint at PC=F100"}},
        {"SHOW", {at_f100}},
        // The chips as the OS set them, before ANTIC's first display-list fetch.
        {"ANTIC",
         {"DMACTL=22    CHACTL=00    DLISTL=00    DLISTH=F3    HSCROL=00    VSCROL=00",
          "PMBASE=00    CHBASE=00    VCOUNT=??    NMIEN= 00    ypos=????"}},
        {"GTIA",
         {"HPOSP0=40    HPOSP1=50    HPOSP2=60    HPOSP3=70",
          "HPOSM0=80    HPOSM1=88    HPOSM2=90    HPOSM3=98",
          "SIZEP0=00    SIZEP1=01    SIZEP2=03    SIZEP3=00    SIZEM= 55",
          "GRAFP0=FF    GRAFP1=81    GRAFP2=C3    GRAFP3=18    GRAFM= 33",
          "COLPM0=1A    COLPM1=2A    COLPM2=3A    COLPM3=4A    PRIOR= 01    VDELAY=00",
          "COLPF0=46    COLPF1=C8    COLPF2=96    COLPF3=0E    COLBK= 00    GRACTL=00"}},
        {"POKEY",
         {"AUDF1= 11    AUDF2= 22    AUDF3= 33    AUDF4= 44    AUDCTL=00    KBCODE=FF",
          "AUDC1= A0    AUDC2= A0    AUDC3= A0    AUDC4= A0    IRQEN= 00    IRQST= FF"}},
        {"PIA", {"PACTL= 3C    PBCTL= 3C    PORTA= FF    PORTB= FF"}},
        {"DLIST",
         {"F300: 2x 8 BLANK", "F302: DLI 8 BLANK", "F303: LMS 2000 MODE 2", "F306: 3x MODE 2",
          "F309: VSCROL HSCROL MODE 2", "F30A: JMP F310", "F310: JVB F300"}},
        // The history ends with the OS's last instructions and the one at the break point.
        {"HISTORY", {}, 64},
        {"JUMPS", {"0000: 00        BRK"}, 16},
        // Single steps, step-over and the return break through the program.
        {"G", {std::string(REG) + "A=05 X=00 Y=00 S=FF P=--*--I-- PC=F102: A2 03     LDX #$03"}},
        {"O", {std::string(REG) + "A=05 X=03 Y=00 S=FF P=--*--I-- PC=F104: 20 00 F2  JSR $F200"}},
        {"O", {std::string(REG) + "A=05 X=04 Y=01 S=FF P=--*--I-- PC=F107: 20 00 F2  JSR $F200"}},
        {"G", {std::string(REG) + "A=05 X=04 Y=01 S=FD P=--*--I-- PC=F200: C8        INY"}},
        {"STACK", {"01FE: 09 F1  F107: JSR F200"}},
        {"R", {"(returned)", std::string(REG) + "A=05 X=05 Y=02 S=FF P=--*--I-- PC=F10A: CA        DEX"}},
        {"LOOP",
         {"F10A: CA        DEX", "F10B: D0 FD     BNE $F10A", "F10D: 00        BRK", "F10E: EA        NOP"},
         24},
        {"O", {std::string(REG) + "A=05 X=04 Y=02 S=FF P=--*--I-- PC=F10B: D0 FD     BNE $F10A"}},
        {"O", {std::string(REG) + "A=05 X=00 Y=02 S=FF P=--*--IZ- PC=F10D: 00        BRK"}},
        {"BBRK ON", {}},
        {"BBRK", {"Break on BRK is enabled"}},
        {"CONT", {std::string(REG) + "A=05 X=00 Y=02 S=FF P=--*--IZ- PC=F10E: EA        NOP"}},
        // Memory.
        {"C 600 1234", {}},
        {"M 600", {"0600: 34 12 00 00 00 00 00 00 00 00 00 00 00 00 00 00  4..............."}, 16},
        {"F 610 61F AA", {}},
        {"SUM 600 61F", {"SUM: AE6"}},
        {"S 600 6FF AA AA", {"Found at 0610", "Found at 0611"}, 15},
        {"S 600 6FF 1234", {"Found at 0600"}},
        {"WRITE 600 61F dump.bin", {}},
        {"READ dump.bin 700 20", {}},
        {"SUM 700 71F", {"SUM: AE6"}},
        {"ROM 600 6FF", {"Changed memory from 0600 to 06FF into ROM"}},
        {"RAM 600 6FF", {"Changed memory from 0600 to 06FF into RAM"}},
        {"HARDWARE 800 8FF", {"Changed memory from 0800 to 08FF into HARDWARE"}},
        {"M 800", {"0800: FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF  ................"}, 16},
        {"RAM 800 8FF", {"Changed memory from 0800 to 08FF into RAM"}},
        // The assembler, its code disassembled with a label, and Return going on.
        {"A 600\nLDA #$12\nSTA $D000\nBNE 600\n",
         {"Simple assembler (enter empty line to exit)", "0600: 0602: 0605: 0607: "}},
        {"D 600",
         {"0600: A9 12     LDA #$12", Labelled("0602: 8D 00 D0  STA $D000", "HPOSP0"),
          "0605: D0 F9     BNE $0600", "0607: 00        BRK"},
         24},
        {"", {"061C: AA        TAX"}, 24},
        // Labels.
        {"LABELS SET MYLOOP 600", {}},
        {"D 605", {Labelled("0605: D0 F9     BNE $0600", "MYLOOP")}, 24},
        {"LABELS ADD labels.lab", {"Loaded 2 labels"}},
        {"LABELS LIST", {"F200 SUBROUTINE", "F10A LOOP1"}},
        {"D F104", {Labelled("F104: 20 00 F2  JSR $F200", "SUBROUTINE")}, 24},
        {"LABELS", {"Built-in labels are enabled.", "Using 2 user-defined labels."}, 11},
        {"LABELS OFF", {}},
        {"D F104", {"F104: 20 00 F2  JSR $F200"}, 24},
        {"LABELS BUILTIN", {}},
        // Registers and flags.
        {"SETA 100", {"Invalid argument!"}},
        {"SETA 7F", {}},
        {"SETN 1", {}},
        {"SETPC F10F", {}},
        {"SHOW", {std::string(REG) + "A=7F X=00 Y=02 S=FF P=N-*--IZ- PC=F10F: 8D 00 06  STA $0600"}},
        {"BLINE 1100", {"Blinking scanline 100"}},
        {"BLINE 999", {"BLINE disabled"}},
        {"HELP\n", {"CONT                           - Continue emulation"}, 33},
        {"!echo shell-ran", {"shell-ran"}},
        {"FOO", {"Invalid command!"}},
        // The resets start the OS again, which stops at the break point again.
        {"COLDSTART", {"(breakpoint at F100)", at_f100}},
        {"WARMSTART", {"(breakpoint at F100)", at_f100}},
        {"CONT", {std::string(REG) + "A=05 X=00 Y=02 S=FF P=--*--IZ- PC=F10E: EA        NOP"}},
        {"QUIT", {}},
    };
    std::string script;
    for (const Step &s : steps)
        script += s.input + "\n";
    ProgramRun run = RunWithScript(home, MachineArgs(home) + " -bpc F100", script);
    ASSERT_EQ(run.status, 0) << run.err;

    // The output, cut at the prompts: the entry, then what each command wrote.
    std::vector<std::string> chunks;
    size_t start = 0;
    for (size_t at; (at = run.out.find("> ", start)) != std::string::npos; start = at + 2)
        chunks.push_back(run.out.substr(start, at - start));
    chunks.push_back(run.out.substr(start));
    ASSERT_EQ(chunks.size(), steps.size() + 1) << run.out;
    std::vector<std::string> entry = Lines(chunks[0]);
    ASSERT_EQ(entry.size(), 2u);
    EXPECT_EQ(entry[0], "(breakpoint at F100)");
    EXPECT_TRUE(Matches(entry[1], at_f100)) << entry[1];
    for (size_t i = 0; i < steps.size(); i++) {
        const Step &s = steps[i];
        std::vector<std::string> got = Lines(chunks[i + 1]);
        if (s.input.rfind("HELP", 0) == 0) { // the pause between the pages ends a line of its own
            std::string all = chunks[i + 1];
            size_t pause = all.find("Press return to continue: ");
            ASSERT_NE(pause, std::string::npos) << all;
            got = Lines(all.erase(pause, 26));
            EXPECT_EQ(got.back(), help_last);
        }
        size_t want = s.lines ? s.lines : s.first.size();
        EXPECT_EQ(got.size(), want) << "after '" << s.input << "':\n" << chunks[i + 1];
        for (size_t k = 0; k < s.first.size() && k < got.size(); k++)
            EXPECT_TRUE(Matches(got[k], s.first[k])) << "after '" << s.input << "' line " << k << ":\n"
                                                     << got[k] << "\nexpected\n"
                                                     << s.first[k];
    }

    // VCOUNT is half the scanline that ANTIC's line shows.
    std::vector<std::string> antic = Lines(chunks[3]);
    ASSERT_EQ(antic.size(), 2u);
    int vcount = (int)strtol(antic[1].substr(33, 2).c_str(), nullptr, 16);
    int ypos = atoi(antic[1].substr(57).c_str());
    EXPECT_EQ(vcount, ypos / 2) << antic[1];
    // The history: the OS's last instructions, each with its scanline and cycle, then the one at
    // the break point.
    std::vector<std::string> history = Lines(chunks[8]);
    ASSERT_EQ(history.size(), 64u);
    const std::vector<std::string> history_end = {
        "F02F: A9 00     LDA #$00",
        Labelled("F031: 8D 08 D2  STA $D208", "AUDCTL"),
        "F034: A9 3C     LDA #$3C",
        Labelled("F036: 8D 02 D3  STA $D302", "PACTL"),
        Labelled("F039: 8D 03 D3  STA $D303", "PBCTL"),
        "F03C: A9 00     LDA #$00",
        "F03E: AA        TAX",
        "F03F: A8        TAY",
        "F040: 4C 00 F1  JMP $F100",
        "F100: A9 05     LDA #$05",
    };
    for (size_t k = 0; k < history_end.size(); k++)
        EXPECT_TRUE(Matches(history[64 - history_end.size() + k], REG + history_end[k]))
            << history[64 - history_end.size() + k];
    std::vector<std::string> jumps = Lines(chunks[9]);
    EXPECT_EQ(jumps.back(), "F040: 4C 00 F1  JMP $F100");
    EXPECT_EQ(support::ReadFile(home.path("dump.bin")).size(), 0x20u);
}

TEST(MonitorProgram, MonitorAtStartAndEndOfInput) {
    support::TempHome home;
    // -monitor: the monitor opens after the first instruction of the reset routine (SEI).
    ProgramRun run = RunWithScript(home, MachineArgs(home) + " -monitor", "SHOW\n");
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    const std::string at_start = std::string(REG) + "A=00 X=00 Y=00 S=FF P=--*--I-- PC=F001: D8        CLD";
    EXPECT_TRUE(Matches(lines[0], at_start)) << lines[0];
    EXPECT_TRUE(Matches(lines[1], "> " + at_start)) << lines[1];
    // A closed input ends the program once, instead of reading on or going on in silence.
    EXPECT_EQ(lines[2], "> ");
    EXPECT_EQ(lines[3], "End of input: leaving the program");
    // Both options appear in the list of options.
    ProgramRun help = RunWithScript(home, "-help", "");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.err.find("\t-monitor "), std::string::npos) << help.err;
    EXPECT_NE(help.err.find("\t-bpc <addr> "), std::string::npos) << help.err;
}

} // namespace
