// Our BASIC running programs typed through the keyboard: the screen text they print (numbers
// in the published format, strings and slices, arrays, loops, subroutines, TRAP and the
// error display), their graphics in screen memory and their sound in POKEY's registers.
#include "devices/devices.h"
#include "devices/input.h"
#include "devices/printer.h"
#include "sound/pokey.h"
#include "tests/rom/emuos_machine.h"
#include "tests/support/restore.h"
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint16_t ERRSAVE = 0xc3, STOPLN = 0xba;

class BasicRun : public support::EmuOsMachine {
  protected:
    // An XL/XE with BASIC and no ROM images: our BASIC at READY.
    void Boot() {
        ASSERT_TRUE(
            Start("Atari XL/XE", "64", "DISABLE_BASIC=0\nH1_DIR=" + home.dir() + "\nHD_READ_ONLY=0\n"));
        RunFrames(120);
        ASSERT_NE(ScreenText().find("READY"), std::string::npos) << ScreenText();
    }
    // The POKEY key code of an ATASCII character (capitals as the caps lock gives them).
    static int KeyCode(char c) {
        static const char plain[64] = {'l', 'j', ';', 0,   0,   'k', '+', '*', 'o', 0,   'p', 'u', 0,
                                       'i', '-', '=', 'v', 0,   'c', 0,   0,   'b', 'x', 'z', '4', 0,
                                       '3', '6', 0,   '5', '2', '1', ',', ' ', '.', 'n', 0,   'm', '/',
                                       0,   'r', 0,   'e', 'y', 0,   't', 'w', 'q', '9', 0,   '0', '7',
                                       0,   '8', '<', '>', 'f', 'h', 'd', 0,   0,   'g', 's', 'a'};
        static const struct {
            char c;
            int code;
        } shifted[] = {{':', 0x42}, {'^', 0x47},  {'$', 0x58}, {'#', 0x5a}, {'&', 0x5b},
                       {'%', 0x5d}, {'"', 0x5e},  {'!', 0x5f}, {'?', 0x66}, {'(', 0x70},
                       {')', 0x72}, {'\'', 0x73}, {'@', 0x75}, {'|', 0x4f}};
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        for (int i = 0; i < 64; i++)
            if (plain[i] == c) return i;
        for (auto s : shifted)
            if (s.c == c) return s.code;
        ADD_FAILURE() << "no key for '" << c << "'";
        return support::KEY_SPACE;
    }
    // One key through the OS's CH, taken within a few frames.
    void Key(int code) {
        memory[support::CH] = (uint8_t)code;
        for (int f = 0; f < 20 && memory[support::CH] != 0xff; f++)
            RunFrames(1);
    }
    void TypeLine(const std::string &s) {
        for (char c : s)
            Key(KeyCode(c));
        Key(support::KEY_RETURN);
        RunFrames(2);
    }
    // The rows from the top of the screen up to the one that shows READY (each without
    // the left margin and trailing blanks); empty when READY does not come in `frames`.
    std::vector<std::string> Output(int frames = 600) {
        for (int f = 0; f < frames; f++) {
            RunFrames(1);
            for (int r = 0; r < 24; r++)
                if (Row(r) == "READY") {
                    std::vector<std::string> rows;
                    for (int i = 0; i < r; i++)
                        rows.push_back(Row(i));
                    while (!rows.empty() && rows.back().empty())
                        rows.pop_back(); // the blank line before READY
                    RunFrames(5);        // the editor takes keys again
                    return rows;
                }
        }
        ADD_FAILURE() << "no READY within " << frames << " frames:\n" << ScreenText();
        return {"(no READY)"};
    }
    static std::string Row(int r) {
        std::string s = ScreenRow(r).substr(2);
        return s.erase(s.find_last_not_of(' ') + 1);
    }
    // The program typed (after NEW), RUN, and what it printed: its first line clears the
    // screen so that the output begins at the top.
    std::vector<std::string> RunProgram(const std::vector<std::string> &lines, int frames = 600) {
        TypeLine("NEW");
        TypeLine("1 ? CHR$(125);");
        for (const std::string &l : lines)
            TypeLine(l);
        TypeLine("RUN");
        return Output(frames);
    }
    // A direct PRINT of the expression: the row it prints. The READY rows already on the
    // screen are blanked first, so that only the one after this line ends the output (a
    // long line may take more than the frames TypeLine gives it before it clears the screen).
    std::string Print(const std::string &expr) {
        for (int r = 0; r < 24; r++)
            if (Row(r) == "READY")
                for (int c = 0; c < 40; c++)
                    memory[(uint16_t)(Word(support::SAVMSC) + 40 * r + c)] = 0;
        TypeLine("? CHR$(125);" + expr);
        std::vector<std::string> rows = Output();
        return rows.empty() ? "" : rows[0];
    }
};

using Rows = std::vector<std::string>;

TEST_F(BasicRun, PrintsNumbersInThePublishedFormat) {
    Boot();
    EXPECT_EQ(RunProgram({"10 PRINT 1:PRINT -5:PRINT 0.5:PRINT 1E10:PRINT 1/4", "20 PRINT -0.001:PRINT 2^10",
                          "30 PRINT 123456789;\" \";1E-98*1E-5;\" \";-1.5E+20", "40 PRINT 1,2;3"}),
              (Rows{"1", "-5", "0.5", "1E+10", "0.25", "-1E-03", "1024", "123456789 0 -1.5E+20",
                    "1" + std::string(9, ' ') + "23"}));
}

TEST_F(BasicRun, EvaluatesOperatorsAndFunctionsAsPublished) {
    Boot();
    struct Case {
        const char *expr, *shown;
    };
    const Case cases[] = {
        {"2+3*4", "14"},
        {"-2^2", "4"},
        {"(1+2)*3", "9"},
        {"10-2-3", "5"},
        {"2^3^2", "64"},
        {"7/2", "3.5"},
        {"3>2;2>3;2<=2;1<>1", "1010"},
        {"NOT 1=2", "1"},
        {"1 AND 0 OR 1", "1"},
        {"INT(-2.5);INT(7.9)", "-37"},
        {"ABS(-4.5);SGN(-3)", "4.5-1"},
        {"SQR(16);SQR(2)", "41.41421356"},
        {"LEN(\"ABC\");ASC(\"A\")", "365"},
        {"VAL(\"12.5\")*2", "25"},
        {"\"ABC\"<\"ABD\";\"B\"=\"B\"", "11"},
        {"CHR$(72);STR$(-7)", "H-7"},
        {"STICK(0);STRIG(1)", "151"},
        {"EXP(0);LOG(1);CLOG(1000)", "103"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Print(c.expr), c.shown) << c.expr;
}

TEST_F(BasicRun, TrigonometryInDegreesAndRadians) {
    Boot();
    TypeLine("DEG");
    EXPECT_EQ(Print("SIN(90);\" \";COS(180);\" \";SIN(0);\" \";COS(-90)"), "1 -1 0 0");
    EXPECT_EQ(Print("INT(SIN(30)*1E6+0.5);\" \";INT(SIN(-210)*1E6+0.5);\" \";INT(ATN(1)*1E6+0.5)"),
              "500000 500000 45000000");
    TypeLine("RAD");
    EXPECT_EQ(Print("INT(ATN(1)*4E8);\" \";INT(SIN(1)*1E7);\" \";INT(COS(2)*1E7)"),
              "314159265 8414709 -4161469");
}

TEST_F(BasicRun, StringsSlicesAndAssignment) {
    Boot();
    EXPECT_EQ(RunProgram({"10 DIM A$(20),B$(5)", "20 A$=\"HELLO WORLD\"",
                          "30 PRINT A$(7);\"|\";A$(1,5);\"|\";LEN(A$)", "40 B$=A$:PRINT B$",
                          "50 A$(6)=\"!\":PRINT A$;ASC(A$(2));CHR$(66)",
                          "60 A$(LEN(A$)+1)=\"AB\":A$(2,3)=\"XYZ\":PRINT A$"}),
              (Rows{"WORLD|HELLO|11", "HELLO", "HELLO!69B", "HXYLO!AB"}));
}

TEST_F(BasicRun, ArraysAndLoopsWithNegativeStep) {
    Boot();
    EXPECT_EQ(RunProgram({"10 DIM A(5),M(2,3)", "20 FOR I=5 TO 1 STEP -2", "30 A(I)=I*I:PRINT I;",
                          "40 NEXT I", "50 PRINT :M(2,3)=7:PRINT M(2,3)+A(3);\" \";M(1,1);\" \";I",
                          "60 FOR I=1 TO 3:FOR J=I TO 3:PRINT J;:NEXT J:NEXT I"}),
              (Rows{"531", "16 0 -1", "123233"}));
}

TEST_F(BasicRun, GosubReturnNestsAndOnSelects) {
    Boot();
    EXPECT_EQ(RunProgram({"10 GOSUB 100:PRINT \"C\"", "20 FOR K=1 TO 3:ON K GOSUB 300,310,320:NEXT K:PRINT",
                          "30 END", "100 PRINT \"A\";:GOSUB 200:RETURN", "200 PRINT \"B\";:RETURN",
                          "300 PRINT \"X\";:RETURN", "310 PRINT \"Y\";:RETURN", "320 PRINT \"Z\";:RETURN"}),
              (Rows{"ABC", "XYZ"}));
}

// A file written and read back through H: (the temporary home) with PUT, PRINT #, GET and
// INPUT #; a device that does not exist gives its I/O error.
TEST_F(BasicRun, ChannelStatementsWriteAndReadAFile) {
    Boot();
    EXPECT_EQ(
        RunProgram({"10 DIM C$(9):OPEN #1,8,0,\"H:T.DAT\":PUT #1,65:PUT #1,66:PRINT #1;\"XY\";7:CLOSE #1",
                    "20 OPEN #2,4,0,\"H:T.DAT\":GET #2,A:GET #2,B:INPUT #2,C$:CLOSE #2", "30 PRINT A;B;C$",
                    "40 OPEN #3,4,0,\"Q:\""}),
        (Rows{"6566XY7", "ERROR-  130 AT LINE 40"}));
    EXPECT_EQ(support::ReadFile(home.path("T.DAT")), (std::vector<uint8_t>{'A', 'B', 'X', 'Y', '7', 0x9b}));
}

// Loops left by GOTO and re-entered, and a GOSUB left by POP, leave nothing on the runtime
// XIO's special commands reach the device with their aux bytes and name (H:'s rename 32 and
// delete 33); STATUS puts the channel's status into its variable, also one that is no
// success (H: has no status command: 146), and goes on; a failing XIO stops with the
// device's status.
TEST_F(BasicRun, XioRenamesAndDeletesAndStatusReadsTheChannel) {
    Boot();
    EXPECT_EQ(
        RunProgram(
            {"10 OPEN #1,8,0,\"H:A.DAT\":PUT #1,65:CLOSE #1", "20 XIO 32,#1,0,0,\"H:A.DAT,B.DAT\"",
             "30 OPEN #1,4,0,\"H:B.DAT\":STATUS #1,S:GET #1,A:CLOSE #1:STATUS #0,T:PRINT S;\" \";T;\" \";A",
             "40 XIO 33,#1,0,0,\"H:B.DAT\"", "50 XIO 33,#1,0,0,\"H:B.DAT\""}),
        (Rows{"146 1 65", "ERROR-  170 AT LINE 50"}));
    EXPECT_NE(access(home.path("A.DAT").c_str(), F_OK), 0);
    EXPECT_NE(access(home.path("B.DAT").c_str(), F_OK), 0);
}

// NOTE gives the position (sector = offset / 256, byte) of a file written through H:, also past
// its first 256 bytes; POINT goes back there in the file read, whose next bytes are those
// written after the NOTE, and a NOTE there gives the position after them.
TEST_F(BasicRun, NoteAndPointReturnToAPositionInAFile) {
    Boot();
    EXPECT_EQ(RunProgram({"10 OPEN #1,8,0,\"H:N.DAT\":FOR I=0 TO 299:IF I=259 THEN NOTE #1,S,B",
                          "20 PUT #1,INT(I/2):NEXT I:NOTE #1,E,F:CLOSE #1",
                          "30 OPEN #1,4,0,\"H:N.DAT\":POINT #1,S,B:GET #1,A:GET #1,C:NOTE #1,T,U:CLOSE #1",
                          "40 PRINT S;\" \";B;\" \";E;\" \";F;\" \";A;\" \";C;\" \";T;\" \";U"},
                         1200),
              (Rows{"1 3 1 44 129 130 1 5"}));
    EXPECT_EQ(support::ReadFile(home.path("N.DAT")).size(), 300u);
}

// LPRINT prints its items to P: (spooled, then handed to the print command when it closes
// the printer at the statement's end) and leaves the screen alone.
TEST_F(BasicRun, LprintGoesToThePrinter) {
    Boot();
    support::Restore<decltype(print_command)> keep_command(print_command);
    ASSERT_EQ(Device_SetPrintCommand("cp %s printed.txt"), 1);
    EXPECT_EQ(RunProgram({"10 LPRINT \"HI\";1+2;\"X\"", "20 PRINT \"OK\""}), Rows{"OK"});
    EXPECT_EQ(support::ReadFile(home.path("printed.txt")), (std::vector<uint8_t>{'H', 'I', '3', 'X', '\n'}));
}

// LIST to a file named by a string variable: the variable's type is found however many
// variables come before it (here it is the 33rd).
TEST_F(BasicRun, ListTakesItsFileFromAStringVariableAfterManyOthers) {
    Boot();
    EXPECT_EQ(RunProgram({"10 "
                          "A=0:B=0:C=0:D=0:E=0:F=0:G=0:H=0:I=0:J=0:K=0:L=0:M=0:N=0:O=0:P=0:Q=0:R=0:S=0:T=0:U="
                          "0:V=0:W=0:X=0:Y=0:Z=0",
                          "20 A1=0:B1=0:C1=0:D1=0:E1=0:F1=0", "30 DIM F$(9):F$=\"H:L.LST\":LIST F$"}),
              Rows{});
    std::vector<uint8_t> text = support::ReadFile(home.path("L.LST"));
    const std::string last = "30 DIM F$(9):F$=\"H:L.LST\":LIST F$\x9b";
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(std::string(text.end() - (long)last.size(), text.end()), last);
}

// stack (RUNSTK $8E to BMEMTOP $90); STOP shows its line and CONT goes on after it.
TEST_F(BasicRun, RuntimeStackStaysBoundedAndStopContinues) {
    Boot();
    EXPECT_EQ(
        RunProgram({"10 FOR K=1 TO 20:FOR I=1 TO 5:IF I=2 THEN 30", "20 NEXT I",
                    "30 NEXT K:PRINT PEEK(144)-PEEK(142);", "40 GOSUB 100", "50 PRINT PEEK(144)-PEEK(142)",
                    "60 PRINT 1:STOP", "70 PRINT 2", "80 END", "100 POP:GOTO 50"}),
        (Rows{"00", "1", "STOPPED AT LINE 60"}));
    TypeLine("? CHR$(125);:CONT");
    EXPECT_EQ(Output(), Rows{"2"});
}

TEST_F(BasicRun, ReadDataRestoreAndInput) {
    Boot();
    EXPECT_EQ(RunProgram({"10 DIM S$(5):READ A,S$,B:PRINT A+B;S$", "20 RESTORE 40:READ C:PRINT C",
                          "30 DATA 5,HI,7", "40 DATA 9"}),
              (Rows{"12HI", "9"}));
    TypeLine("NEW");
    TypeLine("10 ? CHR$(125);:DIM B$(9):INPUT A,B$:PRINT A*2;B$");
    TypeLine("RUN");
    RunFrames(30);
    TypeLine("21,XY");
    EXPECT_EQ(Output(), (Rows{"?21,XY", "42XY"}));
}

TEST_F(BasicRun, TrapCatchesAnErrorWithItsNumberAndLine) {
    Boot();
    EXPECT_EQ(RunProgram({"10 TRAP 100", "20 DIM A(3):A(5)=1", "30 PRINT \"NO\"",
                          "100 PRINT \"ERR\";PEEK(195);\" LINE\";PEEK(186)+256*PEEK(187)"}),
              (Rows{"ERR9 LINE20"}));
}

TEST_F(BasicRun, RunTimeErrorShowsItsNumberAndLine) {
    Boot();
    EXPECT_EQ(RunProgram({"10 PRINT \"A\"", "20 GOTO 50"}), (Rows{"A", "ERROR-  12 AT LINE 20"}));
    EXPECT_EQ(memory[ERRSAVE], 12);
    EXPECT_EQ(Word(STOPLN), 20);
}

TEST_F(BasicRun, PlotAndDrawtoReachScreenMemory) {
    Boot();
    TypeLine("NEW");
    TypeLine("10 GRAPHICS 19:COLOR 1:PLOT 0,0:DRAWTO 5,0:COLOR 3:PLOT 0,2:DRAWTO 0,4");
    TypeLine("20 GOTO 20");
    TypeLine("RUN");
    RunFrames(30);
    uint16_t screen = Word(support::SAVMSC);
    EXPECT_EQ(memory[screen], 0x55); // mode 3: four 2-bit pixels a byte, colour 1
    EXPECT_EQ(memory[screen + 1], 0x50);
    EXPECT_EQ(memory[screen + 2], 0x00);
    for (int row = 2; row <= 4; row++)
        EXPECT_EQ(memory[screen + 10 * row], 0xc0) << "row " << row;
    EXPECT_EQ(memory[screen + 10 * 5], 0x00);
}

// USR with the published convention: the argument count on the stack, then each argument
// high byte first, the first on top; the result from FR0. The routine returns its first
// argument and drops the second.
TEST_F(BasicRun, UsrPassesArgumentsAsPublished) {
    Boot();
    EXPECT_EQ(RunProgram({"10 FOR I=0 TO 9:READ B:POKE 1536+I,B:NEXT I", "20 PRINT USR(1536,300,7)",
                          "30 DATA 104,104,133,213,104,133,212,104,104,96"}),
              Rows{"300"});
}

TEST_F(BasicRun, PokeAndSetcolorWriteMemory) {
    Boot();
    EXPECT_EQ(RunProgram({"10 POKE 1536,77:POKE 1537,PEEK(1536)+1:SETCOLOR 2,4,6:SETCOLOR 4,15,14",
                          "20 PRINT PEEK(1537):POKE 1538,256"}),
              (Rows{"78", "ERROR-  3 AT LINE 20"}));
    EXPECT_EQ(memory[1536], 77);
    EXPECT_EQ(memory[support::COLOR0 + 2], 0x46);
    EXPECT_EQ(memory[support::COLOR0 + 4], 0xfe);
}

TEST_F(BasicRun, SoundReachesPokey) {
    Boot();
    TypeLine("SOUND 1,100,10,8:SOUND 3,45,12,15");
    RunFrames(5);
    EXPECT_EQ(AUDF[1], 100);
    EXPECT_EQ(AUDC[1], 0xa8);
    EXPECT_EQ(AUDF[3], 45);
    EXPECT_EQ(AUDC[3], 0xcf);
    EXPECT_EQ(RunProgram({"10 SOUND 4,1,1,1"}), (Rows{"ERROR-  3 AT LINE 10"})); // voice 4: a value error
    EXPECT_EQ(AUDC[1], 0xa8);
    EXPECT_EQ(RunProgram({"10 END"}), Rows{}); // END silences every voice
    EXPECT_EQ(AUDC[1], 0);
    EXPECT_EQ(AUDC[3], 0);
}

// PADDLE and PTRIG read the OS's shadows of the pots and of the paddle triggers: the
// pointer as the paddles of port 1 (pots 2 and 3), its first button paddle 2's trigger; a
// paddle past 7 is a value error.
TEST_F(BasicRun, PaddleAndPtrigReadTheShadows) {
    Boot();
    support::Restore<int> keep_mode(mouse_mode, MOUSE_PAD), keep_port(mouse_port, 1);
    support::Restore<int> keep_x(mouse_x, 17 * 16), keep_y(mouse_y, 200 * 16), keep_buttons(mouse_buttons, 1);
    EXPECT_EQ(
        RunProgram({"10 PRINT PADDLE(2);\" \";PADDLE(3);\" \";PADDLE(0);\" \";PTRIG(2);PTRIG(3);PTRIG(0)",
                    "20 PRINT PADDLE(8)"}),
        (Rows{"17 200 228 011", "ERROR-  3 AT LINE 20"}));
}

} // namespace
