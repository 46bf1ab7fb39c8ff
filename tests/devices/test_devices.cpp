// The host devices: H: driven through dev_os's CIO and the handler table (binary and text
// files, NOTE/POINT, wildcards, directories, listings, read-only mode, binary loads with the
// search path, names that try to leave the drive's directory, links swapped in while the device
// works, writes that fail on the host), the HATABS entry and the patches, P: with its spool
// file and print command (run without a shell), the screen-editor hooks that type a BASIC
// program in, and the options.
#include "devices/devices.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "tests/devices/dev_machine.h"
#include "tests/support/safe_write.h"
#include "tests/support/tempdir.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace devtest;

// A name goes in at $3E00, 512 bytes below BUFFER. One that is longer, such as the 5003 characters
// used further down, runs on into the data area. That does no harm, because Call writes the name
// just before the CIO call and Put copies its data in a later step.
constexpr uint16_t NAME_AT = 0x3e00; // where a call's name is put
constexpr uint16_t BUFFER = 0x4000;  // the data of a call
constexpr uint8_t OPEN = 3, GETREC = 5, GETCHR = 7, PUTREC = 9, PUTCHR = 11, CLOSE = 12, STATUS = 13;
constexpr uint8_t EOL = 0x9b;

Bytes bytes(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

// Reads in binary mode so that CR, LF and $9B arrive as they stand on the host. A file that cannot
// be opened gives an empty string, the same as an empty file, so tests that care about the
// difference also ask exists().
std::string host_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// lstat looks at the name itself and does not follow a link. A dangling link therefore counts as
// existing, and after a DELETE the answer is about the link, not about what it pointed to.
bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The fixture behind the H: and P: tests. Drive 1 is the directory h1 inside a temporary home, not
// the home itself, so there is room beside it for files that H: must not reach; Outside() takes a
// picture of that room. Call is the lowest step, Cio adds the checks of Y and N, and Open, Close,
// Put, Get and Xio are thin forms of Cio.
class HostDevice : public DeviceTest {
  protected:
    support::TempHome home{true}; // the current directory too: the spool file goes there
    std::string h1;

    // The base class comes first, and the drive's directory and read-only flag are set on top of
    // the state it leaves. The method can run more than once in a test: the temporary home stays
    // the same, and the result of mkdir is not looked at when h1 is there already.
    void SetUp() override {
        DeviceTest::SetUp();
        h1 = home.path("h1");
        mkdir(h1.c_str(), 0755);
        strcpy(atari_h_dir[0], h1.c_str());
        h_read_only = 0;
    }
    std::string H(const std::string &name) const { return h1 + "/" + name; }

    // One CIO call on an IOCB: the name (ended by $9B) at NAME_AT when given, else the buffer
    // address in ICBAL/ICBAH. The status; -1 when the call did not come back.
    int Call(int iocb, uint8_t command, const std::string &name = "", uint8_t aux1 = 0, uint8_t aux2 = 0,
             uint16_t buffer = BUFFER, uint16_t length = 0) {
        // IOCBs are 16 bytes each from $0340, so IOCB 1 starts at $0350. The offsets used below
        // are 2 for the command, 4 for the buffer address, 8 for the length and 10 and 11 for aux1
        // and aux2.
        uint16_t base = (uint16_t)(0x340 + 16 * iocb);
        if (!name.empty()) {
            for (size_t i = 0; i < name.size(); i++)
                memory[NAME_AT + i] = (uint8_t)name[i];
            memory[NAME_AT + name.size()] = EOL;
        }
        memory[base + 2] = command;
        // With a name, the address field points to the name and `buffer` moves to the length
        // field, where the special commands look for a second address. Xio(1, 0x30, "H1:", 0, 0,
        // 0x3000) thus puts $3E00 in $0354 and $3000 in $0358. Without a name the two fields have
        // their usual meaning, and `length` is used.
        PutWord(base + 4, name.empty() ? buffer : NAME_AT);
        PutWord(base + 8, name.empty() ? length : buffer);
        memory[base + 10] = aux1;
        memory[base + 11] = aux2;
        memory[TIOCB] = (uint8_t)(16 * iocb);
        RunEntry(CIO_CALL);
        // TRAP is where dev_os ends up after the call. A binary load that starts its program
        // leaves the PC elsewhere, and the status byte then says nothing about this call, so -1 is
        // returned in its place.
        return regPC == TRAP ? memory[TSTATUS] : -1;
    }
    // The same for a call that must come back, with its status also in Y and in N.
    int Cio(int iocb, uint8_t command, const std::string &name = "", uint8_t aux1 = 0, uint8_t aux2 = 0,
            uint16_t buffer = BUFFER, uint16_t length = 0) {
        // The checks are EXPECTs, so a failing one is noted and the test goes on with the stored
        // status. The N flag must follow the status: clear for 1, set for 128 and above, as a 6502
        // program would test it with BMI.
        int status = Call(iocb, command, name, aux1, aux2, buffer, length);
        EXPECT_NE(status, -1) << "the call did not come back";
        EXPECT_EQ(regY, memory[TSTATUS]);
        EXPECT_EQ((support::Status() & N_FLAG) != 0, memory[TSTATUS] >= 128) << "N tells an error";
        return memory[TSTATUS];
    }
    int Open(int iocb, const std::string &name, uint8_t mode, uint8_t aux2 = 0) {
        return Cio(iocb, OPEN, name, mode, aux2);
    }
    int Close(int iocb) { return Cio(iocb, CLOSE); }
    int Put(int iocb, const Bytes &data) {
        // The data is copied straight into emulated memory at $4000 and its size becomes the
        // length of the call. The size is cut to 16 bits; the largest block used here, 16384
        // bytes, fills $4000-$7FFF.
        std::copy(data.begin(), data.end(), memory + BUFFER);
        return Cio(iocb, PUTCHR, "", 0, 0, BUFFER, (uint16_t)data.size());
    }
    // Bytes read until `max` came or an error; the status of the call.
    Bytes Get(int iocb, int max, int *status = nullptr) {
        // After the call the length field of the IOCB holds the number of bytes that came, and
        // that many are returned. Asking for 100 bytes of a 4-byte file gives 4 bytes and, through
        // `status`, 136 for the end of file.
        int s = Cio(iocb, GETCHR, "", 0, 0, BUFFER, (uint16_t)max);
        if (status) *status = s;
        uint16_t base = (uint16_t)(0x340 + 16 * iocb);
        return Memory(BUFFER, BIN_Word((uint16_t)(base + 8)));
    }
    // A special command; `buffer` goes to ICBLL/ICBLH (an address for $2F and $30).
    int Xio(int iocb, uint8_t command, const std::string &name, uint8_t aux1 = 0, uint8_t aux2 = 0,
            uint16_t buffer = BUFFER) {
        return Cio(iocb, command, name, aux1, aux2, buffer);
    }
    // aux3 to aux5 lie at offsets 12 to 14 of the IOCB. For IOCB 1, aux5 is $034C + 16 + 2 =
    // $035E. Call does not write these bytes, so what one command leaves there is still present
    // for the next.
    uint8_t Aux(int iocb, int n) { return memory[0x34c + 16 * iocb + n - 3]; }
    void SetAux(int iocb, int n, uint8_t v) { memory[0x34c + 16 * iocb + n - 3] = v; }
    // Every file and directory of the temporary home outside the drive's directory.
    std::map<std::string, std::string> Outside() const;
    // An executable shell script in the temporary home; its full path.
    std::string Script(const std::string &name, const std::string &body) const {
        // The execute permission matters because the print command is started as a program and not
        // handed to a shell; the first line then makes the system run the body with /bin/sh.
        // Relative names in the body land in the temporary home, which is the current directory.
        std::string path = home.Write(name, "#!/bin/sh\n" + body);
        chmod(path.c_str(), 0755);
        return path;
    }
};

TEST_F(HostDevice, HIsEnteredIntoHatabsAfterTheOsHandlers) {
    // HATABS starts at $031A with three bytes for each entry: the letter and the address of the
    // handler table, low byte first. Five OS entries take 15 bytes, so the first free one is at
    // $0329.
    EXPECT_EQ(h_entry_address, 0x0329);
    EXPECT_EQ(Memory(0x0329, 3), (Bytes{'H', 0x40, 0xd1}));
    // The six words are handler addresses less one, the form in which the OS enters a handler
    // through RTS. The first word, $D14F, leads to $D150 and the last, $D15E, to $D15F.
    EXPECT_EQ(Memory(0xd140, 12),
              (Bytes{0x4f, 0xd1, 0x52, 0xd1, 0x55, 0xd1, 0x58, 0xd1, 0x5b, 0xd1, 0x5e, 0xd1}));
    for (int k = 0; k < 6; k++) {
        // Each handler is three bytes long: the emulator's escape opcode $F2, the code of the host
        // function to run ($C0 to $C5), and $60, which is RTS. The area is marked ROM so that a
        // program's stores do not change it.
        EXPECT_EQ(Memory((uint16_t)(0xd150 + 3 * k), 3), (Bytes{0xf2, (uint8_t)(0xc0 + k), 0x60})) << k;
        EXPECT_EQ(attrib[0xd150 + 3 * k], ATTR_ROM) << k;
    }
    // The OS rebuilds HATABS at a reset: the entry comes back in the next frame, in an entry
    // already holding H or else the first free one; never when the OS's own are not there.
    const Bytes os = {'P', 0x30, 0xe4, 'C', 0x40, 0xe4, 'E', 0x00, 0xe4, 'S', 0x10, 0xe4, 'K', 0x20, 0xe4};
    auto with = [&](Bytes more) {
        Bytes t = os;
        t.insert(t.end(), more.begin(), more.end());
        return t;
    };
    Bytes not_os = os;
    // Byte 6 is the letter of the third entry, 'E'. With one of the OS's five letters changed the
    // list is not taken for the OS's, and H: must stay out of it.
    not_os[6] = 'X';
    struct Case {
        const char *what;
        Bytes table; // $031A onwards
        uint16_t entry;
    } cases[] = {
        {"rebuilt", os, 0x0329},
        {"one taken", with({'R', 0x00, 0x30}), 0x032c},
        {"H already there", with({'R', 0x00, 0x30, 0, 0, 0, 'H', 0x40, 0xd1}), 0x032f},
        {"not the OS's", not_os, 0},
        {"all taken", with(Bytes(18, 'A')), 0},
    };
    // The frame has to find its place from the table alone. With R in the sixth entry, H goes to
    // $032C; with H already at $032F that entry is kept, although $032C is free. In the last case
    // 15 + 18 bytes fill the eleven entries from $031A to $033A, and the address stays 0.
    for (auto &c : cases) {
        memset(memory + 0x031a, 0, 36);
        std::copy(c.table.begin(), c.table.end(), memory + 0x031a);
        h_entry_address = 0;
        support::RunFrames(1);
        EXPECT_EQ(h_entry_address, c.entry) << c.what;
        if (c.entry) {
            EXPECT_EQ(Memory(c.entry, 3), (Bytes{'H', 0x40, 0xd1})) << c.what;
        }
    }
}

TEST_F(HostDevice, WithoutTheHPatchItsTableAndEntryGo) {
    enable_h_patch = 0;
    Device_UpdatePatches();
    EXPECT_EQ(Memory(0x0329, 3), (Bytes{0, 0, 0}));
    // 34 bytes reach from $D140 to $D161: the 12-byte table, the four bytes after it and the six
    // handlers of three bytes. All of them must read $FF again, as if nothing had been installed.
    EXPECT_EQ(Memory(0xd140, 34), Bytes(34, 0xff));
    EXPECT_EQ(esc_function[ESC_HHOPEN], nullptr);
    // The entry is normally put back during a frame, so frames have to pass before its absence
    // proves anything. The OPEN then fails in CIO with 130, since no handler answers to H. The
    // flag is a global and is set back at the end.
    support::RunFrames(2);
    EXPECT_EQ(memory[0x0329], 0) << "not put back";
    EXPECT_EQ(Open(1, "H1:X", 4), 130) << "no H: device";
    enable_h_patch = 1;
}

TEST_F(HostDevice, FilesAreWrittenAndReadInBinaryAndTextMode) {
    // H1: keeps every byte; H6: (the same directory) writes $9B as LF.
    ASSERT_EQ(Open(1, "H1:BIN.DAT", 8), 1);
    // The five bytes cover the three line ends that text mode would treat specially. In binary
    // mode $9B, CR and LF must reach the host unchanged.
    EXPECT_EQ(Put(1, Bytes{'A', EOL, 'B', '\r', '\n'}), 1);
    EXPECT_EQ(Close(1), 1);
    EXPECT_EQ(host_text(H("BIN.DAT")), "A\x9b"
                                       "B\r\n");
    ASSERT_EQ(Open(2, "H6:TEXT.TXT", 8), 1);
    EXPECT_EQ(Put(2, Bytes{'A', EOL, 'B', EOL}), 1);
    EXPECT_EQ(Close(2), 1);
    EXPECT_EQ(host_text(H("TEXT.TXT")), "A\nB\n");
    // Appending.
    ASSERT_EQ(Open(1, "H6:TEXT.TXT", 9), 1);
    EXPECT_EQ(Put(1, Bytes{'C', EOL}), 1);
    EXPECT_EQ(Close(1), 1);
    EXPECT_EQ(host_text(H("TEXT.TXT")), "A\nB\nC\n");

    // Reading in text mode turns LF, a lone CR and the pair CR LF each into one $9B. In "A\r\n\nB"
    // the pair gives the first $9B and the second LF another, so the empty line survives. H1:
    // reads the same kind of file without any change.
    struct Case {
        const char *what;
        std::string host;
        const char *drive;
        Bytes read; // before the end of file
    } cases[] = {
        {"CR LF, text", "A\r\nB", "H6:", {'A', EOL, 'B'}},
        {"CR LF, binary", "A\r\nB", "H1:", {'A', '\r', '\n', 'B'}},
        {"LF", "A\nB\n", "H6:", {'A', EOL, 'B', EOL}},
        {"CR", "A\rB\r", "H6:", {'A', EOL, 'B', EOL}},
        {"CR LF LF", "A\r\n\nB", "H6:", {'A', EOL, EOL, 'B'}},
        {"CR LF CR LF", "\r\n\r\n", "H6:", {EOL, EOL}},
        {"empty", "", "H6:", {}},
    };
    for (auto &c : cases) {
        home.Write("h1/IN.TXT", c.host);
        ASSERT_EQ(Open(3, std::string(c.drive) + "IN.TXT", 4), 1) << c.what;
        int status = 0;
        // 100 is more than any of these files holds, so one call returns the whole contents
        // together with the end-of-file status. The empty file gives 136 and no bytes.
        EXPECT_EQ(Get(3, 100, &status), c.read) << c.what;
        EXPECT_EQ(status, 136) << c.what << ": end of file";
        EXPECT_EQ(Close(3), 1) << c.what;
    }
    // An IOCB without a file (H: called directly: CIO refuses a closed IOCB itself), an IOCB
    // number that is not one, a drive that is not one, a missing file, a mode H: does not have.
    struct Direct {
        // X carries the IOCB number times 16. $40 is IOCB 4, valid but without a file, and gives
        // 136 for a read and 135 for a write. $11 and $48 are not multiples of 16 and $80 would be
        // IOCB 8, one past the last, so these give 134.
        void (*entry)(void);
        uint8_t x, status;
    } direct[] = {{Device_H_Read, 0x40, 136},
                  {Device_H_Write, 0x40, 135},
                  {Device_H_Read, 0x11, 134},
                  {Device_H_Write, 0x80, 134},
                  {Device_H_Close, 0x48, 134}};
    for (auto &d : direct) {
        regX = d.x;
        d.entry();
        EXPECT_EQ(regY, d.status) << (int)d.x;
        EXPECT_TRUE(regP & N_FLAG);
    }
    // The four failures have different statuses: 160 for the drive, 170 for the missing file, 168
    // for the mode. With mode 2 the file is missing as well, but the mode decides the answer and
    // no file is made.
    EXPECT_EQ(Open(1, "H5:X", 4), 160);
    EXPECT_EQ(Open(1, "H1:NONE.TXT", 4), 170);
    EXPECT_EQ(Open(1, "H1:NONE.TXT", 2), 168);
    EXPECT_FALSE(exists(H("NONE.TXT")));
    ASSERT_EQ(Open(1, "H1:BIN.DAT", 4), 1);
    EXPECT_EQ(Cio(1, STATUS), 146);
}

TEST_F(HostDevice, AFailedOpenLeavesTheIocbWithoutAFileARefusedOneAsItWas) {
    home.Write("h1/A.TXT", "abc");
    ASSERT_EQ(Open(1, "H1:A.TXT", 4), 1);
    // Refused before the name was resolved: the file stays open.
    memory[0x21] = 5;
    // These are the inputs the handler takes from CIO: the drive number at $21, the command at $22
    // and the IOCB in X. Drive 5 is refused with 160 while IOCB 1 still has A.TXT open, and the
    // count of 1 shows that the refusal did not touch it.
    regX = 0x10;
    memory[0x22] = OPEN;
    Device_H_Open();
    EXPECT_EQ(regY, 160);
    EXPECT_EQ(Device_H_CountOpen(), 1);
    // Failing after the name was resolved: the old file is closed.
    ASSERT_EQ(Open(1, "H1:MISSING", 4), 170);
    EXPECT_EQ(Device_H_CountOpen(), 0);
    ASSERT_EQ(Open(1, "H1:A.TXT", 4), 1);
    // The count is of open IOCBs, not of different files: the same file on IOCBs 1 and 2 counts as
    // two. CloseAll has to bring both to an end.
    ASSERT_EQ(Open(2, "H1:A.TXT", 4), 1);
    EXPECT_EQ(Device_H_CountOpen(), 2);
    Device_H_CloseAll();
    EXPECT_EQ(Device_H_CountOpen(), 0);
}

TEST_F(HostDevice, NoteAndPointReturnToTheSamePlace) {
    std::string data;
    for (int i = 0; i < 600; i++)
        data += (char)(i * 7);
    home.Write("h1/DATA.BIN", data);
    ASSERT_EQ(Open(1, "H1:DATA.BIN", 12), 1); // update: read and write
    // The position after this read is $134 = 308. Its low and middle bytes differ and neither is
    // 0, so a mix-up in the order of the three aux bytes would show: $01 in aux3, $00 in aux4, $34
    // in aux5.
    ASSERT_EQ(Get(1, 0x134).size(), 0x134u);
    ASSERT_EQ(Xio(1, 0x26, "H1:"), 1); // NOTE
    // Bits 8-15 in aux3, 16-23 in aux4, 0-7 in aux5.
    EXPECT_EQ(Aux(1, 3), 0x01);
    EXPECT_EQ(Aux(1, 4), 0x00);
    EXPECT_EQ(Aux(1, 5), 0x34);
    Get(1, 100);
    // The 100 bytes read in between moved the position to 408. POINT takes its target from aux3 to
    // aux5, which still hold what NOTE stored, and the next byte must be number 308 again: 308 x 7
    // = 2156, which is $6C in eight bits.
    ASSERT_EQ(Xio(1, 0x25, "H1:"), 1); // POINT with the same three bytes
    EXPECT_EQ(Get(1, 2), (Bytes{(uint8_t)(0x134 * 7), (uint8_t)(0x135 * 7)}));
    // Writing after reading, then reading again, in the same file.
    ASSERT_EQ(Xio(1, 0x25, "H1:"), 1);
    // 'W' replaces byte $134 and leaves the position at $135, so the read that follows in the same
    // file must give the old byte $135. The change of direction needs no POINT from the Atari
    // program in between.
    EXPECT_EQ(Put(1, Bytes{'W'}), 1);
    EXPECT_EQ(Get(1, 1), (Bytes{(uint8_t)(0x135 * 7)}));
    // The file's length: bits 0-7 in aux3, 8-15 in aux4, 16-23 in aux5; the position stays.
    ASSERT_EQ(Xio(1, 0x27, "H1:"), 1);
    // The length comes in another byte order than NOTE's position. 600 is $0258, so aux3 holds $58
    // and aux4 holds $02. The read after it gives byte $136 and so shows that asking for the
    // length did not move the file.
    EXPECT_EQ(Aux(1, 3), 600 & 0xff);
    EXPECT_EQ(Aux(1, 4), 600 >> 8);
    EXPECT_EQ(Aux(1, 5), 0);
    EXPECT_EQ(Get(1, 1), (Bytes{(uint8_t)(0x136 * 7)}));
    EXPECT_EQ(Close(1), 1);
    EXPECT_EQ(host_text(H("DATA.BIN"))[0x134], 'W');
    // An IOCB without a file (CIO itself refuses a closed one, so H: is called directly).
    for (uint8_t command : {0x25, 0x26}) {
        // X names IOCB 2, which has no file, and $22 holds the command as CIO would leave it. Both
        // POINT and NOTE must answer 130.
        regX = 0x20;
        memory[0x22] = command;
        Device_H_Special();
        EXPECT_EQ(regY, 130) << (int)command;
    }
}

TEST_F(HostDevice, RenameAndDeleteFollowTheWildcards) {
    for (const char *name : {"NOTES.TXT", "A.TXT", "B.TXT", "C.DOC", "GAME1.COM", "data.txt", "A.B.COM"})
        home.Write(std::string("h1/") + name, name);
    // A file without write permission counts as locked. It is left alone by RENAME and DELETE, the
    // other matches are still handled, and the status 167 reports that at least one was passed
    // over.
    chmod(H("B.TXT").c_str(), 0444); // read-only: locked
    devbug = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Xio(1, 0x20, "H1:*.TXT,*.BAK"), 167) << "one was locked";
    std::string log = testing::internal::GetCapturedStderr();
    devbug = 0;
    // Four names match *.TXT, since the letters' case does not matter: NOTES.TXT, A.TXT and
    // data.txt are renamed, and B.TXT is the locked one. The base name keeps its own case, as
    // data.BAK shows.
    EXPECT_NE(log.find("HHSPEC\nRENAME Command\n3 renamed, 0 failed, 1 locked"), std::string::npos) << log;
    for (const char *name : {"NOTES.BAK", "A.BAK", "data.BAK", "B.TXT", "C.DOC"})
        EXPECT_TRUE(exists(H(name))) << name;
    for (const char *name : {"NOTES.TXT", "A.TXT", "data.txt"})
        EXPECT_FALSE(exists(H(name))) << name;
    EXPECT_EQ(host_text(H("NOTES.BAK")), "NOTES.TXT") << "the same file";
    // The cases are a chain: each one works on the name the case before it left. In the new name
    // '?' keeps the old character at that place and '*' keeps the rest from there on. XAME2.COM
    // with Y.* takes 'Y' and '.' for the first two characters and keeps ME2.COM, which gives
    // Y.ME2.COM.
    struct Case {
        const char *command;
        const char *before, *after;
        int status;
    } cases[] = {
        {"H1:GAME1.COM,??ME2.*", "GAME1.COM", "GAME2.COM", 1},
        {"H1:*.COM,X*", "GAME2.COM", "XAME2.COM", 1},          // *.COM does not match A.B.COM
        {"H1:*.COM,Y.*", "XAME2.COM", "Y.ME2.COM", 1},         // position by position
        {"H1:Y.ME2.COM Z*", "Y.ME2.COM", "Z.ME2.COM", 1},      // any other separating character
        {"H1:Z.ME2.COM,C.DOC", "Z.ME2.COM", "Z.ME2.COM", 170}, // never over another file
        {"H1:NONE.*,Y.*", nullptr, nullptr, 170},
        {"H1:Z.ME2.COM", "Z.ME2.COM", "Z.ME2.COM", 165},        // no new name
        {"H1:Z.ME2.COM,>D.COM", "Z.ME2.COM", "Z.ME2.COM", 165}, // a separator on the way
    };
    for (auto &c : cases) {
        EXPECT_EQ(Xio(1, 0x20, c.command), c.status) << c.command;
        if (c.before) {
            EXPECT_TRUE(exists(H(c.after))) << c.command;
            // A refused rename has the same name before and after, and the check above already
            // showed that it still exists. The old name must be gone only when the two differ.
            if (strcmp(c.before, c.after) != 0) {
                EXPECT_FALSE(exists(H(c.before))) << c.command;
            }
        }
    }
    EXPECT_TRUE(exists(H("A.B.COM")));
    // The refused rename onto C.DOC must leave that file's own contents; each file was filled with
    // its first name, so a replaced one would say so.
    EXPECT_EQ(host_text(H("C.DOC")), "C.DOC");
    // Delete.
    EXPECT_EQ(Xio(1, 0x21, "H1:*.BAK"), 1);
    for (const char *name : {"NOTES.BAK", "A.BAK", "data.BAK"})
        EXPECT_FALSE(exists(H(name))) << name;
    // A.TXT became A.BAK earlier, so the only match for ?.TXT is the locked B.TXT. Nothing is
    // deleted and the status is 167, not the 170 that stands for no match.
    EXPECT_EQ(Xio(1, 0x21, "H1:?.TXT"), 167) << "B.TXT is locked";
    EXPECT_TRUE(exists(H("B.TXT")));
    EXPECT_EQ(Xio(1, 0x21, "H1:?.DOC"), 1);
    EXPECT_FALSE(exists(H("C.DOC")));
    EXPECT_EQ(Xio(1, 0x21, "H1:?.DOC"), 170);
    EXPECT_EQ(Xio(1, 0x21, "H1:"), 170) << "a name without a file part names nothing";
    EXPECT_TRUE(exists(H("A.B.COM")));
}

TEST_F(HostDevice, DirectoriesAreMadeEnteredAndRemoved) {
    ASSERT_EQ(Xio(1, 0x22, "H1:GAMES"), 1); // MKDIR
    EXPECT_TRUE(Util_direxists(H("GAMES").c_str()));
    EXPECT_EQ(Xio(1, 0x22, "H1:GAMES"), 144) << "already there";
    ASSERT_EQ(Xio(1, 0x29, "H1:GAMES"), 1); // CD
    // The current directory is kept for each drive, here index 0 for H1:, in host form: '/'
    // between the parts, one at the end, none at the front, and an empty string for the root. Code
    // that sets it directly, as other tests do, has to keep this form.
    EXPECT_STREQ(h_current_dir[0], "GAMES/");
    ASSERT_EQ(Open(1, "H1:X.COM", 8), 1);
    EXPECT_EQ(Close(1), 1);
    EXPECT_TRUE(exists(H("GAMES/X.COM")));
    ASSERT_EQ(Xio(1, 0x2a, "H1:NEW>"), 1); // MKDIR, its other code, with a final separator
    ASSERT_EQ(Xio(1, 0x2c, "H1:NEW>"), 1); // CD, its other code
    EXPECT_STREQ(h_current_dir[0], "GAMES/NEW/");
    EXPECT_EQ(Xio(1, 0x30, "H1:", 0, 0, 0x3000), 1); // the absolute path
    // The path is given back in Atari form, with '>' as separator and also in front, and ended by
    // a 0 byte. ">GAMES>NEW" has ten characters, so eleven bytes are compared.
    EXPECT_EQ(Memory(0x3000, 11), bytes(std::string(">GAMES>NEW") + '\0'));
    ASSERT_EQ(Xio(1, 0x29, "H1:<"), 1);
    EXPECT_STREQ(h_current_dir[0], "GAMES/");
    EXPECT_EQ(Xio(1, 0x29, "H1:X.COM"), 150) << "not a directory";
    // GAMES still holds X.COM and NEW at this point, so it is refused with 167. NEW is then named
    // relative to the current directory GAMES/ and goes, and a second attempt finds no such
    // directory and gives 150.
    EXPECT_EQ(Xio(1, 0x2b, "H1:>GAMES"), 167) << "not empty";
    EXPECT_EQ(Xio(1, 0x2b, "H1:NEW"), 1);
    EXPECT_EQ(Xio(1, 0x2b, "H1:NEW"), 150);
    ASSERT_EQ(Xio(1, 0x29, "H1:>"), 1);
    EXPECT_STREQ(h_current_dir[0], "");
    // The four bytes are filled beforehand so that it can be seen how much is written. For the
    // root the first becomes 0 and the second keeps its $55.
    memset(memory + 0x3000, 0x55, 4);
    EXPECT_EQ(Xio(1, 0x30, "H1:", 0, 0, 0x3000), 1);
    EXPECT_EQ(memory[0x3000], 0) << "the root: only the ending 0";
    EXPECT_EQ(memory[0x3001], 0x55);
    EXPECT_EQ(Xio(1, 0x2b, "H1:"), 150) << "the drive's own directory stays";
    EXPECT_TRUE(Util_direxists(h1.c_str()));
    // Disk information: 16 bytes to the buffer address.
    EXPECT_EQ(Xio(1, 0x2f, "H2:", 0, 0, 0x3100), 1);
    // The digit in "HDISK2" follows the drive that was asked for. This is a fixed block as the
    // Atari program sees it, written to the address that Xio passed in the length field.
    EXPECT_EQ(Memory(0x3100, 16), (Bytes{0x20, 0x00, 0xff, 0xff, 0xff, 0xff, 'H', 'D', 'I', 'S', 'K', '2',
                                         ' ', ' ', 0x01, 0x02}));
    EXPECT_EQ(Xio(1, 0xfe, "H1:"), 168) << "FORMAT";
    EXPECT_EQ(Xio(1, 0x40, "H1:"), 168) << "unknown";
}

TEST_F(HostDevice, NamesResolveAgainstTheCurrentDirectory) {
    // '<' and ".." at the start of a part go up one directory, while "A<B..C" and "..." are plain
    // names. '>' or '\' in front starts at the root. A space or the character 1 ends the name, so
    // "A B" from GAMES/ gives GAMES/A. Going up from the root gives 150, and an empty part or a
    // broken drive prefix gives 165.
    struct Case {
        const char *current, *name;
        const char *path; // null: refused
        uint8_t status;
    } cases[] = {
        {"GAMES/", "H1:NEW>X.COM", "GAMES/NEW/X.COM", 0},
        {"GAMES/", "H1:>X.COM", "X.COM", 0},
        {"GAMES/", "H1:\\X.COM", "X.COM", 0},
        {"GAMES/", "H1:<X", "X", 0},
        {"GAMES/", "H1:..>X", "X", 0},
        {"GAMES/", "H1:..", "", 0},
        {"GAMES/", "H1:..>..>X", nullptr, 150},
        {"GAMES/", "H1:A B", "GAMES/A", 0},
        {"GAMES/", "H1:A<B..C", "GAMES/A<B..C", 0},
        {"GAMES/", "H1:...>X", "GAMES/.../X", 0},
        {"", "H1:..>X", nullptr, 150},
        {"", "H1:<", nullptr, 150},
        {"", "H1:X>>Y", nullptr, 165},
        {"", "H1:X\x01Y", "X", 0},
        {"", "D\x01:X", nullptr, 165},
    };
    for (auto &c : cases) {
        strcpy(h_current_dir[0], c.current);
        std::string name = std::string(c.name) + "\x9b";
        std::copy(name.begin(), name.end(), memory + NAME_AT);
        // The resolver reads the name through the zero-page pointer at $24, as it would after
        // CIO's OPEN. It returns a nonzero address and leaves the host form in atari_path, or
        // returns 0 with the status in Y. Y is cleared first so that a status from the case before
        // cannot pass for this one.
        PutWord(0x24, NAME_AT);
        regY = 0;
        uint16_t end = Device_GetAtariPath(0, 0);
        if (c.path) {
            EXPECT_NE(end, 0) << c.name;
            EXPECT_STREQ(atari_path, c.path) << c.name;
        } else {
            EXPECT_EQ(end, 0) << c.name;
            EXPECT_EQ(regY, c.status) << c.name;
        }
    }
    // Names of 4095 characters or more are refused.
    std::string longname = "H1:" + std::string(4095, 'A') + "\x9b";
    // With its prefix and the $9B the name takes 4099 bytes, $1000 to $2002, so it is put there
    // and not at NAME_AT. The current directory is empty, so the length refused is that of the
    // name alone.
    std::copy(longname.begin(), longname.end(), memory + 0x1000);
    PutWord(0x24, 0x1000);
    strcpy(h_current_dir[0], "");
    EXPECT_EQ(Device_GetAtariPath(0, 0), 0);
    EXPECT_EQ(regY, 165);
}

// The lines of a listing, as read through the IOCB.
std::vector<std::string> listing_lines(const Bytes &b) {
    // Splits at $9B and drops it. Characters after the last $9B make a line of their own, but a
    // listing that ends in $9B gets no empty line at its end.
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t c : b) {
        if (c == EOL) {
            lines.push_back(line);
            line.clear();
        } else {
            line += (char)c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void set_mtime(const std::string &path, int year, int month, int day, int hour, int minute) {
    // The fields are local time, because mktime reads them so, and the listing is expected to show
    // the same clock time. tm_isdst = -1 lets the library find out whether summer time applied on
    // that date, which keeps the hour right in any time zone.
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    struct utimbuf t;
    t.actime = t.modtime = mktime(&tm);
    utime(path.c_str(), &t);
}

TEST_F(HostDevice, ListingsInTheShortAndTheLongForm) {
    home.Write("h1/LONGFILENAME.TEXT", std::string(300, 'x'));
    home.Write("h1/A.COM", std::string(10, 'y'));
    home.Write("h1/.HIDDEN", "z");
    mkdir(H("SUB").c_str(), 0755);
    chmod(H("A.COM").c_str(), 0444);
    set_mtime(H("LONGFILENAME.TEXT"), 2021, 3, 4, 15, 7);
    set_mtime(H("A.COM"), 2020, 12, 25, 0, 5);
    set_mtime(H("SUB"), 1999, 1, 2, 12, 30);
    struct stat st;
    stat(H("SUB").c_str(), &st);
    char sub_sectors[16];
    // How large a directory is depends on the host's file system, so its sector count is worked
    // out from stat. Sizes are rounded up to 256-byte sectors and stop at 999: 4096 bytes give
    // (4096 + 255) / 256 = 16, shown as "016".
    snprintf(sub_sectors, sizeof(sub_sectors), "%03d", (int)std::min<long>((st.st_size + 255) / 256, 999));

    // Names are cut to 8 + 3 characters with '+' in the last place, so LONGFILENAME.TEXT becomes
    // LONGFIL+ TE+, and its 300 bytes take 2 sectors. '*' marks the locked file. $C4 $C9 $D2 is
    // "DIR" with the high bit set. In the long form the hour 0 becomes 12 with 'a', 12 stays 12
    // with 'p', and 15 becomes 3 with 'p'.
    struct Case {
        const char *what, *name;
        uint8_t aux2, at_0700;
        std::vector<std::string> lines; // in order after the head; entries in any order
    } cases[] = {
        {"short",
         "H1:*.*",
         0,
         0,
         {"  LONGFIL+TE+ 002", "* A       COM 001", std::string("  SUB     \xc4\xc9\xd2 ") + sub_sectors,
          "999 FREE SECTORS"}},
        {"short, directories as DOS with directories shows them",
         "H1:",
         0,
         0x4d,
         {"  LONGFIL+TE+ 002", "* A       COM 001", std::string(" :SUB         ") + sub_sectors,
          "999 FREE SECTORS"}},
        {"short, a pattern", "H1:*.COM", 0, 0, {"* A       COM 001", "999 FREE SECTORS"}},
        {"long",
         "H1:*.*",
         0x80,
         0,
         {"", "Volume:    HDISK1", "Directory: MAIN", "", "LONGFIL+ TE+    300  3-04-21  3:07p",
          "A        COM     10 12-25-20 12:05a", "SUB          <DIR>   1-02-99 12:30p",
          "   999 FREE SECTORS"}},
        {"hidden files on asking", "H1:.*", 0, 0, {"          HI+ 001", "999 FREE SECTORS"}},
    };
    for (auto &c : cases) {
        // The handler looks at this byte to learn which DOS is loaded. With $4D a directory
        // appears as ":SUB" without the "DIR" mark; with 0 it has the mark and no colon.
        memory[0x0700] = c.at_0700;
        ASSERT_EQ(Open(1, c.name, 6, c.aux2), 1) << c.what;
        int status;
        std::vector<std::string> got = listing_lines(Get(1, 2000, &status));
        EXPECT_EQ(status, 136) << c.what;
        EXPECT_EQ(Close(1), 1) << c.what;
        // The head and the last line in place, the entries as a set.
        size_t head = c.aux2 ? 4 : 0;
        // An ASSERT, because the lines below index and slice `got` by the head and the length of
        // the expected list; a shorter listing would be read past its end.
        ASSERT_EQ(got.size(), c.lines.size()) << c.what;
        for (size_t i = 0; i < head; i++)
            EXPECT_EQ(got[i], c.lines[i]) << c.what;
        EXPECT_EQ(got.back(), c.lines.back()) << c.what;
        // The host gives directory entries in no fixed order, so both middle parts are sorted
        // before they are compared. The head and the last line were checked in place and are left
        // out here.
        std::vector<std::string> want(c.lines.begin() + head, c.lines.end() - 1),
            have(got.begin() + head, got.end() - 1);
        std::sort(want.begin(), want.end());
        std::sort(have.begin(), have.end());
        EXPECT_EQ(have, want) << c.what;
    }
    // The long form names the directory below the root.
    memory[0x0700] = 0;
    home.Write("h1/SUB/IN.DAT", "1");
    set_mtime(H("SUB/IN.DAT"), 2021, 3, 4, 15, 7);
    ASSERT_EQ(Open(1, "H1:SUB>*.*", 6, 0x80), 1);
    EXPECT_EQ(listing_lines(Get(1, 2000)),
              (std::vector<std::string>{"", "Volume:    HDISK1", "Directory: SUB", "",
                                        "IN       DAT      1  3-04-21  3:07p", "   999 FREE SECTORS"}));
    EXPECT_EQ(Open(1, "H1:NODIR>*.*", 6), 144);
}

TEST_F(HostDevice, ReadOnlyModeRefusesEveryChange) {
    home.Write("h1/A.TXT", "keep");
    mkdir(H("D").c_str(), 0755);
    h_read_only = 1;
    // These four modes can change a file. Both a missing and an existing name are tried, since one
    // could be created and the other cut short or extended.
    for (uint8_t mode : {8, 9, 12, 13}) {
        EXPECT_EQ(Open(1, "H1:NEW.TXT", mode), 163) << (int)mode;
        EXPECT_EQ(Open(1, "H1:A.TXT", mode), 163) << (int)mode;
    }
    EXPECT_FALSE(exists(H("NEW.TXT")));
    EXPECT_EQ(Xio(1, 0x20, "H1:A.TXT,B.TXT"), 163);
    EXPECT_EQ(Xio(1, 0x21, "H1:A.TXT"), 163);
    EXPECT_EQ(Xio(1, 0x22, "H1:E"), 163);
    EXPECT_EQ(Xio(1, 0x2b, "H1:D"), 163);
    // Drive 5 would give 160 on its own, as in the test of open errors. Getting 163 shows that the
    // read-only check comes before the drive is looked at.
    EXPECT_EQ(Xio(1, 0x21, "H5:A.TXT"), 163) << "before any other check";
    EXPECT_EQ(host_text(H("A.TXT")), "keep");
    EXPECT_FALSE(exists(H("E")));
    EXPECT_TRUE(exists(H("D")));
    // Reading, listing and changing directory still work.
    ASSERT_EQ(Open(1, "H1:A.TXT", 4), 1);
    EXPECT_EQ(Get(1, 10), bytes("keep"));
    EXPECT_EQ(Xio(2, 0x29, "H1:D"), 1);
    EXPECT_EQ(Open(2, "H1:*.*", 6), 1);
}

// Every file below a directory with its contents (links as their targets' names).
std::map<std::string, std::string> tree(const std::string &dir) {
    // Two pictures of a directory can be compared as maps. For a file, the contents, the
    // modification time and the mode are all recorded, so a file that was rewritten with the same
    // text in another second, or only had its permissions changed, still differs.
    std::map<std::string, std::string> out;
    DIR *d = opendir(dir.c_str());
    if (!d) return out;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        struct stat st;
        // lstat and the link branch come before the directory test, so a link to a directory is
        // noted by its target and not entered. Loops of links thus cannot make the recursion run
        // on.
        lstat(path.c_str(), &st);
        if (S_ISLNK(st.st_mode)) {
            char target[4096] = {};
            ssize_t n = readlink(path.c_str(), target, sizeof(target) - 1);
            // readlink does not end the target with a 0 byte; the length it returns is used, with
            // 0 in place of the -1 of a failure.
            out[path] = "-> " + std::string(target, n > 0 ? n : 0);
        } else if (S_ISDIR(st.st_mode)) {
            out[path] = "<dir>";
            for (auto &kv : tree(path))
                out.insert(kv);
        } else {
            out[path] =
                host_text(path) + " @" + std::to_string(st.st_mtime) + " " + std::to_string(st.st_mode);
        }
    }
    closedir(d);
    return out;
}

std::map<std::string, std::string> HostDevice::Outside() const {
    // Everything is collected first, then h1 and what lies below it are taken out. The comparison
    // includes the slash, so a neighbour whose name merely starts with "h1" stays in the picture.
    auto all = tree(home.dir());
    for (auto it = all.begin(); it != all.end();)
        it = it->first == h1 || it->first.compare(0, h1.size() + 1, h1 + "/") == 0 ? all.erase(it)
                                                                                   : std::next(it);
    return all;
}

TEST_F(HostDevice, NoNameReachesOutsideTheDrivesDirectory) {
    // Outside: a file beside the drive's directory and a directory elsewhere. Inside: a
    // directory and links, three of which point out (to a file, a directory, nowhere).
    home.Write("outside.txt", "secret");
    mkdir(home.path("elsewhere").c_str(), 0755);
    home.Write("elsewhere/there.txt", "secret too");
    mkdir(H("SUB").c_str(), 0755);
    home.Write("h1/inside.txt", "fine");
    ASSERT_EQ(symlink("../outside.txt", H("link_out").c_str()), 0);
    ASSERT_EQ(symlink(home.path("elsewhere").c_str(), H("dir_out").c_str()), 0);
    // The target does not exist. An open for writing that simply followed this link would create
    // made_by_link.txt beside h1, and the second picture would have one more entry.
    ASSERT_EQ(symlink("../made_by_link.txt", H("dangling").c_str()), 0);
    ASSERT_EQ(symlink("inside.txt", H("link_in").c_str()), 0);
    auto outside = [&] { return Outside(); };
    auto before = outside();
    // A link that stays inside is followed.
    ASSERT_EQ(Open(1, "H1:link_in", 4), 1);
    EXPECT_EQ(Get(1, 10), bytes("fine"));
    Close(1);

    // The list mixes the ways to go up ("..", '<' and the separators '>', '\', ':' and '/') with
    // links in first, middle and last place, names at and over the length limit, and wildcards
    // that would match the links.
    const std::vector<std::string> names = {
        "H1:..>outside.txt",
        "H1:<outside.txt",
        "H1:..\\outside.txt",
        "H1:..:outside.txt",
        "H1:../outside.txt",
        "H1:>..>outside.txt",
        "H1:SUB>..>..>outside.txt",
        "H1:SUB><<outside.txt",
        "H1:<<outside.txt",
        "H1:link_out",
        "H1:dir_out>there.txt",
        "H1:dir_out>new.txt",
        "H1:dir_out",
        "H1:dangling",
        "H1:SUB>..>link_out",
        "H1:..>h1>..>outside.txt",
        "H1:" + std::string(5000, 'A'),
        "H1:SUB>" + std::string(4090, 'B') + ">x",
        "H1:<*.*",
        "H1:..>*.*",
        "H1:dir_out>*.*",
        "H1:*.*",
        "H1:link_*",
        "H1:dang*",
    };
    Bytes seen;
    for (int current = 0; current < 2; current++) {
        for (const std::string &name : names) {
            strcpy(h_current_dir[0], current ? "SUB/" : "");
            for (uint8_t mode : {4, 6, 8, 9, 12, 13}) {
                // No status is expected here, because some of these names have a harmless meaning
                // inside the drive, such as the listing of *.*. What counts is the effect: bytes
                // read are collected in `seen` and bytes written would show up outside.
                if (Open(1, name, mode) == 1) {
                    Bytes got = Get(1, 200);
                    seen.insert(seen.end(), got.begin(), got.end());
                    Put(1, bytes("changed"));
                }
                Close(1);
            }
            // The commands are MKDIR, CD, RMDIR, the absolute path and LOAD. The value $80 in aux2
            // keeps a load from running its program, so the call comes back, and $3000 is where a
            // path would be written.
            for (uint8_t command : {0x22, 0x29, 0x2b, 0x30, 0x28}) {
                Xio(1, command, name, 0, 0x80, 0x3000);
                // CD is among the commands and may have succeeded, so the current directory is put
                // back before the next command; otherwise that one would start from another place
                // than the case intends.
                strcpy(h_current_dir[0], current ? "SUB/" : "");
            }
            Xio(1, 0x20, name + ",moved.txt");
            Xio(1, 0x21, name);
        }
    }
    // Binary loads through a search path that tries to leave (an element whose name cannot be
    // resolved ends the search, so those come last).
    strcpy(h_exe_path, "H1:dir_out;..>elsewhere;..>..>elsewhere;<");
    for (const char *current : {"", "SUB/"}) {
        strcpy(h_current_dir[0], current);
        EXPECT_NE(Xio(1, 0x28, "H1:there.txt", 0, 0x80), 1) << current;
    }
    EXPECT_EQ(outside(), before) << "a file outside was created, changed or removed";
    // Both files outside have "secret" in their text, so one search of all the collected bytes
    // covers them.
    std::string text(seen.begin(), seen.end());
    EXPECT_EQ(text.find("secret"), std::string::npos) << "a file outside was read";
}

// Flips a name between the real entry and a symbolic link to a place outside, in a thread of
// its own, until destroyed: the real entry is moved aside, the link put in its place, the link
// removed and the real entry moved back (made again when the device removed or renamed it).
class LinkFlipper {
  public:
    LinkFlipper(const std::string &path, const std::string &target, bool directory)
        : path_(path), aside_(path + ".aside"), target_(target), directory_(directory),
          thread_([this] { Run(); }) {}
    ~LinkFlipper() {
        // The flag ends the loop after the round in progress, whose last step moves the real entry
        // back, and the join waits for that. The other members may be destroyed only after the
        // thread has stopped using them.
        stop_ = true;
        thread_.join();
    }
    // The running thread holds `this`, so a copy would have no valid thread of its own and must
    // not be possible.
    LinkFlipper(const LinkFlipper &) = delete;
    LinkFlipper &operator=(const LinkFlipper &) = delete;
    long Flips() const { return flips_; }

  private:
    // Builds the real entry under the aside name, not in its final place; the last step of the
    // round moves it there. A directory gets the file A.TXT so that the operations find something
    // in it.
    void MakeReal() {
        std::string file = directory_ ? aside_ + "/A.TXT" : aside_;
        if (directory_) mkdir(aside_.c_str(), 0755);
        if (FILE *fp = fopen(file.c_str(), "w")) {
            fputs("inside", fp);
            fclose(fp);
        }
    }
    void Run() {
        while (!stop_) {
            // The first rename fails when the device has deleted or renamed the entry, and a new
            // one is then made. symlink does not replace an existing name, so if the device has
            // created something there meanwhile no link is made, and unlink is left out.
            if (rename(path_.c_str(), aside_.c_str()) != 0) MakeReal();
            if (symlink(target_.c_str(), path_.c_str()) == 0) unlink(path_.c_str());
            rename(aside_.c_str(), path_.c_str());
            flips_++;
        }
    }
    std::string path_, aside_, target_;
    bool directory_;
    std::atomic<bool> stop_{false};
    std::atomic<long> flips_{0};
    std::thread thread_; // last: it starts once everything above is set
};

TEST_F(HostDevice, ALinkSwappedInAfterAnyCheckNeverLeadsOutside) {
    home.Write("outside.txt", "secret");
    mkdir(home.path("elsewhere").c_str(), 0755);
    mkdir(home.path("elsewhere/SUB").c_str(), 0755); // empty: RMDIR would take it
    home.Write("elsewhere/A.TXT", "secret too");
    const auto before = Outside();
    Bytes seen;
    // Whether an open succeeds depends on where the other thread is at that moment, so neither
    // lambda expects a status. Close follows in both cases and frees the IOCB for the next open.
    auto read_it = [&](const std::string &name, uint8_t mode) {
        if (Open(1, name, mode) == 1) {
            Bytes got = Get(1, 200);
            seen.insert(seen.end(), got.begin(), got.end());
        }
        Close(1);
    };
    auto write_it = [&](const std::string &name) {
        for (uint8_t mode : {8, 9, 12, 13}) {
            if (Open(1, name, mode) == 1) Put(1, bytes("changed"));
            Close(1);
        }
    };
    auto file_ops = [&](const std::string &name) {
        write_it(name);
        read_it(name, 4);
        Xio(1, 0x20, name + ",moved.txt"); // RENAME
        // RENAME does not replace an existing file, so moved.txt has to go before the next round;
        // if it stayed, later renames would be refused and would test nothing.
        Xio(1, 0x21, "H1:moved.txt");
        Xio(1, 0x21, name); // DELETE
    };
    auto directory_ops = [&] {
        write_it("H1:dir>A.TXT");
        read_it("H1:dir>A.TXT", 4);
        read_it("H1:dir>*.*", 6); // listing
        // The two renames undo each other, A.TXT to A.BAK and back, so a round leaves names that
        // the next one can work on. NEW is made and removed in the same way. SUB exists only in
        // the directory outside, so its RMDIR could succeed only through the link.
        Xio(1, 0x20, "H1:dir>*.TXT,*.BAK");
        Xio(1, 0x20, "H1:dir>*.BAK,*.TXT");
        Xio(1, 0x22, "H1:dir>NEW"); // MKDIR
        Xio(1, 0x2b, "H1:dir>NEW"); // RMDIR
        Xio(1, 0x2b, "H1:dir>SUB");
        Xio(1, 0x21, "H1:dir>*.*");
    };
    struct Case {
        const char *what, *name;
        std::string target;
        bool directory;
        std::function<void()> ops;
    } cases[] = {
        {"a file, relative link", "flip", "../outside.txt", false, [&] { file_ops("H1:flip"); }},
        {"a file, absolute link", "flip", home.path("outside.txt"), false, [&] { file_ops("H1:flip"); }},
        {"a directory", "dir", home.path("elsewhere"), true, directory_ops},
    };
    // Enough rounds and flips that the two meet often; the time is only a bound.
    constexpr long ROUNDS = 300, FLIPS = 300;
    for (auto &c : cases) {
        if (c.directory) mkdir(H(c.name).c_str(), 0755);
        home.Write(std::string("h1/") + c.name + (c.directory ? "/A.TXT" : ""), "inside");
        long rounds = 0;
        {
            // The inner block ends the flipper, and with it the thread, before the picture is
            // taken below. That picture walks the whole home including h1, where names would
            // otherwise still be changing.
            LinkFlipper flipper(H(c.name), c.target, c.directory);
            auto start = std::chrono::steady_clock::now();
            // The loop runs until both counts are reached, since many rounds with few flips, or
            // the reverse, would give few meetings. After 20 seconds it gives up, and the two
            // EXPECT_GE checks then report which count fell short.
            while ((rounds < ROUNDS || flipper.Flips() < FLIPS) &&
                   std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
                c.ops();
                rounds++;
            }
            EXPECT_GE(flipper.Flips(), FLIPS) << c.what;
        }
        EXPECT_GE(rounds, ROUNDS) << c.what;
        EXPECT_EQ(Outside(), before) << c.what << ": a file outside was created, changed or removed";
    }
    std::string text(seen.begin(), seen.end());
    EXPECT_EQ(text.find("secret"), std::string::npos) << "a file outside was read";
    // If the device had refused everything, the checks above would pass without meaning anything.
    // "changed" can be in `seen` only if a write and a later read both reached a real entry.
    EXPECT_NE(text.find("changed"), std::string::npos) << "the real entries were reached too";
}

TEST_F(HostDevice, LinksThatStayInsideAreFollowed) {
    home.Write("outside.txt", "secret");
    mkdir(H("SUB").c_str(), 0755);
    home.Write("h1/SUB/IN.TXT", "in sub");
    home.Write("h1/inside.txt", "fine");
    struct Link {
        const char *name;
        std::string target;
    } links[] = {
        {"abs_in", H("SUB/IN.TXT")},
        {"rel_dir", "SUB"},
        {"chain", "rel_dir/IN.TXT"},
        {"up_in", "SUB/../inside.txt"},
        {"SUB/back", "../inside.txt"},
        {"loop_a", "loop_b"},
        {"loop_b", "loop_a"},
        {"escape", "SUB/../../outside.txt"},
        {"abs_out", home.path("outside.txt")},
        {"new_link", "SUB/NEW.TXT"},
    };
    for (auto &l : links)
        ASSERT_EQ(symlink(l.target.c_str(), H(l.name).c_str()), 0) << l.name;
    struct Case {
        const char *name;
        const char *text; // null: refused
    } cases[] = {
        {"H1:abs_in", "in sub"}, {"H1:rel_dir>IN.TXT", "in sub"}, {"H1:chain", "in sub"},
        {"H1:up_in", "fine"},    {"H1:SUB>back", "fine"},         {"H1:loop_a", nullptr},
        {"H1:escape", nullptr},  {"H1:abs_out", nullptr},         {"H1:new_link", nullptr},
    };
    for (auto &c : cases) {
        int status = Open(1, c.name, 4);
        // A refused link looks like a missing file to the Atari program: loops, links that lead
        // out and a link without a target all give 170.
        EXPECT_EQ(status, c.text ? 1 : 170) << c.name;
        if (status == 1) {
            EXPECT_EQ(Get(1, 100), bytes(c.text)) << c.name;
        }
        Close(1);
    }
    // A link to a file not there yet creates it where it points, inside.
    ASSERT_EQ(Open(1, "H1:new_link", 8), 1);
    EXPECT_EQ(Put(1, bytes("new")), 1);
    EXPECT_EQ(Close(1), 1);
    EXPECT_EQ(host_text(H("SUB/NEW.TXT")), "new");
    // The current directory through a link; going up from it is going up the names.
    ASSERT_EQ(Xio(1, 0x29, "H1:rel_dir"), 1);
    // The name of the link is stored, not its target. Going up then removes "rel_dir/" from the
    // text and gives the root of the drive, where inside.txt is. Here the target SUB has the same
    // parent, so the host would arrive there too.
    EXPECT_STREQ(h_current_dir[0], "rel_dir/");
    ASSERT_EQ(Open(1, "H1:IN.TXT", 4), 1);
    EXPECT_EQ(Get(1, 100), bytes("in sub"));
    ASSERT_EQ(Open(1, "H1:..>inside.txt", 4), 1);
    EXPECT_EQ(Get(1, 100), bytes("fine"));
    Close(1);
    ASSERT_EQ(Xio(1, 0x29, "H1:>"), 1);
    // The listing shows the links that lead somewhere inside, as what they lead to.
    ASSERT_EQ(Open(1, "H1:*.*", 6), 1);
    std::vector<std::string> lines = listing_lines(Get(1, 2000));
    Close(1);
    std::string all;
    for (auto &l : lines)
        all += l + "\n";
    for (const char *shown : {"  abs_in      001", "  chain       001", "  up_in       001",
                              "  new_link    001", "  rel_dir \xc4\xc9\xd2"})
        EXPECT_NE(all.find(shown), std::string::npos) << shown << "\n" << all;
    // Links that cannot be followed inside the drive are left out of the listing altogether, so it
    // does not name what an OPEN would refuse.
    for (const char *hidden : {"loop_", "escape", "abs_out"})
        EXPECT_EQ(all.find(hidden), std::string::npos) << hidden << "\n" << all;
    // DELETE takes a link itself, never what it points to.
    EXPECT_EQ(Xio(1, 0x21, "H1:chain"), 1);
    EXPECT_FALSE(exists(H("chain")));
    EXPECT_EQ(host_text(H("SUB/IN.TXT")), "in sub");
}

// Places fixed by tests/fixtures/bin_program.s.
constexpr uint16_t INIT1_CALLS = 0x3100, INIT2_CALLS = 0x3102, MAIN_RAN = 0x3104, MAIN_LOOP = 0x3030;

TEST_F(HostDevice, BinaryLoadsFollowTheSearchPathAndTheOptions) {
    Bytes program = support::ReadFile(support::FixturePath("bin_program"));
    mkdir(H("DOS").c_str(), 0755);
    home.Write("h1/DOS/GAME.COM", program);
    // This is a small valid binary file: $FFFF, start and end address $3100, and the one byte $99.
    // $3100 is also INIT1_CALLS, so if the search took this copy before the one in DOS, the count
    // would read $99 and not 1.
    home.Write("h1/GAME.COM", Bytes{0xff, 0xff, 0x00, 0x31, 0x00, 0x31, 0x99}); // found after DOS>
    home.Write("h1/PLAIN.COM", program);
    home.Write("h1/TEXT.TXT", "not a program");
    home.Write("h1/EMPTY.COM", Bytes{0xff, 0xff});
    // For $28 the value $80 in aux2 stops the run, but the initialisation routines are still
    // called. For $27 aux1 decides: 4 does both, 5 only runs, 6 only initialises and 0 only loads.
    // The fields init1 and init2 are how often each routine of the program must have been called.
    struct Case {
        const char *what, *name;
        uint8_t command, aux1, aux2;
        int status; // -1: the program runs and never comes back
        int init1, init2;
        const char *message;
    } cases[] = {
        {"LOAD runs", "H1:GAME.COM", 0x28, 0, 0x00, -1, 1, 1, nullptr},
        {"LOAD without running", "H1:GAME.COM", 0x28, 0, 0x80, 1, 1, 1, nullptr},
        {"the name alone when no path element has it", "H1:PLAIN.COM", 0x28, 0, 0x80, 1, 1, 1, nullptr},
        {"$27: run and initialise", "H1:GAME.COM", 0x27, 4, 0, -1, 1, 1, nullptr},
        {"$27: run only", "H1:GAME.COM", 0x27, 5, 0, -1, 0, 0, nullptr},
        {"$27: initialise only", "H1:GAME.COM", 0x27, 6, 0, 1, 1, 1, nullptr},
        {"$27: neither", "H1:GAME.COM", 0x27, 0, 0, 1, 0, 0, nullptr},
        {"not a binary file", "H1:TEXT.TXT", 0x28, 0, 0, 180, 0, 0, "H: load: not valid BIN file"},
        {"no segment", "H1:EMPTY.COM", 0x28, 0, 0, 180, 0, 0, "binload: not valid BIN file"},
        {"missing", "H1:NONE.COM", 0x28, 0, 0, 170, 0, 0, nullptr},
        {"a bad name", "H1:..>X.COM", 0x28, 0, 0, 150, 0, 0, nullptr},
    };
    for (auto &c : cases) {
        // Clears $3000-$31FF, where the program and its counters lie, so that the counts below
        // belong to this case and not to the one before it.
        memset(memory + 0x3000, 0, 0x200);
        testing::internal::CaptureStderr();
        // Call and not Cio, because some cases start a program that stays in its own loop; Cio
        // would count that as a failure.
        int status = Call(1, c.command, c.name, c.aux1, c.aux2);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.what;
        if (c.status < 0) {
            EXPECT_EQ(regPC, MAIN_LOOP) << c.what;
            EXPECT_EQ(memory[MAIN_RAN], 0x5a) << c.what;
        } else {
            EXPECT_EQ(memory[MAIN_RAN], 0) << c.what;
            // The stack pointer must be where it was, since a load calls the program's
            // initialisation routines on the way and anything they or the load left on the stack
            // would add up over several loads.
            EXPECT_EQ(regS, 0xff) << c.what << ": back at the caller with its stack";
        }
        EXPECT_EQ(memory[INIT1_CALLS], c.init1) << c.what;
        EXPECT_EQ(memory[INIT2_CALLS], c.init2) << c.what;
        if (c.message) {
            EXPECT_NE(log.find(c.message), std::string::npos) << c.what << ": " << log;
        }
        // A finished or failed load must leave no open file and no load in progress, or a later
        // one would start from that state.
        EXPECT_EQ(binf, nullptr) << c.what;
        EXPECT_EQ(start_binloading, 0) << c.what;
    }
    // The search path: a drive of its own, an element that is a directory, then the name.
    strcpy(atari_h_dir[1], home.path("h2").c_str());
    mkdir(home.path("h2").c_str(), 0755);
    home.Write("h2/ONLY2.COM", Bytes{0xff, 0xff, 0x00, 0x31, 0x00, 0x31, 0x22});
    // The elements are separated by semicolons. "H2:" is a whole drive and is searched although
    // the command names H1:, and ONLY2.COM found there puts $22 at $3100. With the path emptied
    // the same command looks for the name on H1: alone and fails with 170.
    strcpy(h_exe_path, "H2:;>DOS");
    memory[0x3100] = 0;
    EXPECT_EQ(Xio(1, 0x28, "H1:ONLY2.COM", 0, 0x80), 1);
    EXPECT_EQ(memory[0x3100], 0x22);
    strcpy(h_exe_path, "");
    EXPECT_EQ(Xio(1, 0x28, "H1:ONLY2.COM", 0, 0x80), 170) << "an empty path: the name alone";
}

TEST_F(HostDevice, LengthOfAnOpenFileUnderADosWithDirectoriesLoadsIt) {
    home.Write("h1/GAME.COM", support::ReadFile(support::FixturePath("bin_program")));
    memory[0x0700] = 0x4d;
    ASSERT_EQ(Open(1, "H1:GAME.COM", 4), 1);
    // With $4D at $0700 the command $27 on an open file means load, where the NOTE and POINT test
    // got the file's length from it. aux1 = 6 leaves the program unrun, so the call comes back and
    // the two counters can be checked.
    EXPECT_EQ(Xio(1, 0x27, "H1:", 6), 1) << "initialise only";
    EXPECT_EQ(memory[INIT1_CALLS], 1);
    EXPECT_EQ(memory[INIT2_CALLS], 1);
    EXPECT_EQ(memory[MAIN_RAN], 0);
    EXPECT_EQ(h_fp[1], nullptr) << "the loaded file went with the load";
    // The load has already closed the host file, yet the IOCB is still open for CIO. Its CLOSE
    // must succeed all the same, without a file to close.
    EXPECT_EQ(Close(1), 1);
}

TEST_F(HostDevice, PrintingRunsTheCommandWithTheSpoolFile) {
    ASSERT_EQ(Device_SetPrintCommand("cp %s printed.txt"), 1);
    ASSERT_EQ(Open(1, "P:", 8), 1);
    // The name is copied here because the checks after the close still need it, and spool_file
    // changes with the next OPEN of P:.
    std::string spool = spool_file;
    EXPECT_EQ(spool.compare(0, 2, "a8"), 0) << spool;
    EXPECT_TRUE(exists(home.path(spool)));
    memcpy(memory + BUFFER, "HELLO\x9bWORLD\x9b", 12);
    // PUT RECORD stops at the first $9B, so of the 40 bytes allowed only the six of "HELLO" and
    // its $9B go out. The second call starts at BUFFER + 6 for the other line. In the spool file
    // $9B becomes LF.
    EXPECT_EQ(Cio(1, PUTREC, "", 0, 0, BUFFER, 40), 1);
    EXPECT_EQ(Cio(1, PUTREC, "", 0, 0, BUFFER + 6, 40), 1);
    EXPECT_FALSE(exists(home.path("printed.txt"))) << "printed only at the close";
    EXPECT_EQ(Close(1), 1);
    EXPECT_EQ(host_text(home.path("printed.txt")), "HELLO\nWORLD\n");
    EXPECT_FALSE(exists(home.path(spool))) << "the spool file is removed";
    // A second OPEN prints the first spool file; the initialisation drops one unprinted.
    std::string append = Script("append.sh", "cat \"$1\" >> printed.txt\n");
    ASSERT_EQ(Device_SetPrintCommand((append + " %s").c_str()), 1);
    ASSERT_EQ(Open(1, "P:", 8), 1);
    Put(1, bytes("A"));
    // There is one spool file for the device, not one for each IOCB. The OPEN on IOCB 2 therefore
    // finishes and prints the file with "A" before it starts a new one, which takes "B".
    ASSERT_EQ(Open(2, "P:", 8), 1);
    EXPECT_EQ(host_text(home.path("printed.txt")), "HELLO\nWORLD\nA");
    Put(2, bytes("B"));
    spool = spool_file;
    // The initialisation removes the file with "B" without printing it, so printed.txt is
    // unchanged. IOCB 2 is still open for CIO, but a write through it now gives 135.
    Device_P_Init();
    EXPECT_EQ(regY, 1);
    EXPECT_FALSE(exists(home.path(spool)));
    EXPECT_EQ(host_text(home.path("printed.txt")), "HELLO\nWORLD\nA");
    EXPECT_EQ(Put(2, bytes("C")), 135) << "no spool file left to take it";
    // "%%" stands for "%".
    ASSERT_EQ(Device_SetPrintCommand("cp %s 'out%%.txt'"), 1);
    ASSERT_EQ(Open(1, "P:", 8), 1);
    Put(1, bytes("D"));
    EXPECT_EQ(Close(1), 1);
    EXPECT_EQ(host_text(home.path("out%.txt")), "D");
}

TEST_F(HostDevice, APrintCommandTheCheckRefusesIsNeverRun) {
    ASSERT_EQ(Device_SetPrintCommand("cp %s printed.txt"), 1);
    // Refused are a second %s, any other conversion, a lone % at the end, and a quote that is not
    // closed. After each refusal the last accepted command must still be in place.
    for (const char *bad :
         {"touch marker1 %s %s", "touch marker2 %d %s", "touch marker3 %", "touch marker4 %n",
          "touch marker5 %1$s", "touch 'marker7 %s", "touch marker8 \"%s"}) {
        EXPECT_EQ(Device_SetPrintCommand(bad), 0) << bad;
        EXPECT_STREQ(print_command, "cp %s printed.txt") << bad;
    }
    EXPECT_EQ(Device_SetPrintCommand(std::string(256, 'x').c_str()), 0) << "too long";
    EXPECT_EQ(Device_SetPrintCommand("echo 100%% %% %s"), 1);
    // Even when set around the check, a refused command does not run.
    strcpy(print_command, "touch marker6 %s %s");
    ASSERT_EQ(Open(1, "P:", 8), 1);
    std::string spool = spool_file;
    Put(1, bytes("X"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Close(1), 1);
    testing::internal::GetCapturedStderr();
    for (const char *marker :
         {"marker1", "marker2", "marker3", "marker4", "marker5", "marker6", "marker7", "marker8"})
        EXPECT_FALSE(exists(home.path(marker))) << marker;
    EXPECT_FALSE(exists(home.path(spool)));
}

using support::FileSizeLimit;

Bytes pattern(size_t n) {
    Bytes b(n);
    // 13 is odd, so the values go through all 256 bytes before they repeat. Lost, doubled or
    // shifted bytes make the contents differ, which a constant fill would not show.
    for (size_t i = 0; i < n; i++)
        b[i] = (uint8_t)(i * 13 + 1);
    return b;
}

// With room for `room` bytes, `size` bytes are written: where the failure shows depends on
// whether it came while the bytes went out or only when the last of them did, at the close.
struct FullCase {
    const char *what;
    size_t room, size;
    int put, close; // statuses
};
// With 16 KB the limit is met while the bytes are going out, so the write itself fails. The 2000
// bytes are still waiting in the host's buffer when the write returns 1, and the 1000 that do not
// fit are noticed at the close. 4000 bytes fit into 8192 and nothing fails.
const FullCase full_cases[] = {
    {"16 KB onto room for 8 KB", 8192, 16384, 162, 162},
    {"the last bytes go out at the close", 1000, 2000, 1, 162},
    {"it fits", 8192, 4000, 1, 1},
};

TEST_F(HostDevice, AWriteThatFailsOnTheHostIsReportedAsDiskFull) {
    for (auto &c : full_cases) {
        ASSERT_EQ(Open(1, "H1:BIG.DAT", 8), 1) << c.what;
        Bytes data = pattern(c.size);
        {
            // The limit holds for the whole process, so it lives in a block of its own and is
            // lifted before the file is read back and before the next case begins.
            FileSizeLimit limit(c.room);
            if (!limit.active()) GTEST_SKIP() << "the file size limit (RLIMIT_FSIZE) cannot be lowered here";
            EXPECT_EQ(Put(1, data), c.put) << c.what;
            if (c.put != 1) {
                EXPECT_EQ(Put(1, Bytes{'x'}), c.put) << c.what << ": and every byte after it";
            }
            EXPECT_EQ(Close(1), c.close) << c.what;
        }
        std::string got = host_text(H("BIG.DAT"));
        if (c.close == 1) {
            EXPECT_EQ(got, std::string(data.begin(), data.end())) << c.what;
        } else {
            // How much of a failed write reached the disk is left open; it can only be no more
            // than the limit allowed. That the IOCB count is back to 0 is checked for failed
            // closes too.
            EXPECT_LE(got.size(), c.room) << c.what;
        }
        EXPECT_EQ(Device_H_CountOpen(), 0) << c.what;
    }
    // The same through a read after the write: the bytes go out when the direction turns.
    ASSERT_EQ(Open(1, "H1:BIG.DAT", 12), 1);
    {
        FileSizeLimit limit(1000);
        if (!limit.active()) GTEST_SKIP() << "the file size limit (RLIMIT_FSIZE) cannot be lowered here";
        // The 2000 bytes exceed the limit of 1000 but are only buffered, so the write reports
        // success. The read has to send them out first and fails with 162 in their place, and the
        // close reports it again rather than hiding it.
        EXPECT_EQ(Put(1, pattern(2000)), 1);
        int status = 0;
        Get(1, 1, &status);
        EXPECT_EQ(status, 162) << "reading after a write that could not go out";
        EXPECT_EQ(Close(1), 162);
    }
}

TEST_F(HostDevice, ASpoolFileThatCannotBeWrittenIsReportedAndNotPrinted) {
    std::string marker = home.path("printed");
    std::string print = Script("print.sh", "touch " + marker + "\n");
    ASSERT_EQ(Device_SetPrintCommand((print + " %s").c_str()), 1);
    for (auto &c : full_cases) {
        ASSERT_EQ(Open(1, "P:", 8), 1) << c.what;
        std::string spool = spool_file;
        {
            // Captured from the start: the capture flushes every stream, the spool file too.
            testing::internal::CaptureStderr();
            FileSizeLimit limit(c.room);
            if (!limit.active()) {
                // The capture must be ended before the skip leaves the test, otherwise standard
                // error would stay redirected for the tests that follow.
                testing::internal::GetCapturedStderr();
                GTEST_SKIP() << "the file size limit (RLIMIT_FSIZE) cannot be lowered here";
            }
            EXPECT_EQ(Put(1, pattern(c.size)), c.put) << c.what;
            if (c.put != 1) {
                EXPECT_EQ(Put(1, Bytes{'x'}), c.put) << c.what << ": and every byte after it";
            }
            EXPECT_EQ(Close(1), c.close) << c.what;
            std::string log = testing::internal::GetCapturedStderr();
            if (c.close != 1) {
                EXPECT_NE(log.find(spool + ": not printed"), std::string::npos) << c.what << log;
            }
        }
        EXPECT_EQ(exists(marker), c.close == 1) << c.what << ": printed only when whole";
        EXPECT_FALSE(exists(home.path(spool))) << c.what << ": the spool file is removed";
        // The marker from a case that printed would make the next one look printed as well.
        unlink(marker.c_str());
    }
}

TEST_F(HostDevice, ThePrintCommandIsAProgramAndItsWordsNeverAShellLine) {
    std::string marker = home.path("marker");
    // The script empties args.txt and then writes one bracketed line for each argument it was
    // given. The brackets make empty arguments and blanks inside an argument visible.
    std::string show = Script("show.sh", ": > args.txt\n"
                                         "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> args.txt; done\n");
    const std::string F = "<spool>"; // stands for the spool file's name
    // Words are split at blanks and tabs outside quotes. Quotes join, so 'it''s' gives its, and ''
    // gives an empty word. ';', '|', '&&', '>', '$(' and backquotes are plain characters. %s is
    // replaced wherever it stands in a word, and a command without it gets the spool file as its
    // last argument.
    struct Case {
        std::string words; // after the program
        std::vector<std::string> args;
    } cases[] = {
        {"%s; touch " + marker, {F + ";", "touch", marker}},
        {"%s ; touch " + marker, {F, ";", "touch", marker}},
        {"%s | touch " + marker, {F, "|", "touch", marker}},
        {"%s && touch " + marker, {F, "&&", "touch", marker}},
        {"%s > " + marker, {F, ">", marker}},
        {"$(touch " + marker + ") %s", {"$(touch", marker + ")", F}},
        {"`touch " + marker + "` %s", {"`touch", marker + "`", F}},
        {"'two words' \"a;b\" 'it''s' x%%y\t%s", {"two words", "a;b", "its", "x%y", F}},
        {"'$(touch " + marker + ")' %s", {"$(touch " + marker + ")", F}},
        {"--file=%s", {"--file=" + F}},
        {"a  b", {"a", "b", F}},
        {"'' %s", {"", F}},
    };
    for (auto &c : cases) {
        std::string command = show + " " + c.words;
        ASSERT_EQ(Device_SetPrintCommand(command.c_str()), 1) << command;
        ASSERT_EQ(Open(1, "P:", 8), 1);
        std::string spool = spool_file;
        Put(1, bytes("X"));
        EXPECT_EQ(Close(1), 1) << command;
        std::string want;
        // The arguments are copied, since the placeholder is replaced in each: the real spool name
        // is known only after the OPEN. "--file=<spool>" becomes "--file=" and that name.
        for (std::string a : c.args) {
            size_t at = a.find(F);
            if (at != std::string::npos) a.replace(at, F.size(), spool);
            want += "[" + a + "]\n";
        }
        EXPECT_EQ(host_text(home.path("args.txt")), want) << command;
        EXPECT_FALSE(exists(marker)) << command << ": a second command ran";
        EXPECT_FALSE(exists(home.path(spool))) << command;
    }
    // A program that cannot be started is reported; the spool file goes all the same.
    ASSERT_EQ(Device_SetPrintCommand("./no_such_printer %s"), 1);
    ASSERT_EQ(Open(1, "P:", 8), 1);
    std::string spool = spool_file;
    testing::internal::CaptureStderr();
    // The close still answers 1 to the Atari program; that the program could not be started is
    // told on standard error.
    EXPECT_EQ(Close(1), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("./no_such_printer: No such file or directory"), std::string::npos) << log;
    EXPECT_FALSE(exists(home.path(spool)));
}

TEST_F(HostDevice, WithoutThePrinterPatchTheOsPrinterStays) {
    // The handler table holds the address less one, so 1 is added to get the routine itself.
    // P_TABLE + 12 lies behind the six words, where the handler's initialisation entry has its own
    // two-byte patch.
    uint16_t open_entry = (uint16_t)(BIN_Word(P_TABLE) + 1);
    EXPECT_EQ(Memory(open_entry, 3), (Bytes{0xf2, ESC_PHOPEN, 0x60}));
    EXPECT_EQ(Memory(P_TABLE + 12, 2), (Bytes{0xd2, ESC_PHINIT}));
    enable_p_patch = 0;
    Zelmorix_UpdatePatches();
    // The OS image here is 10 KB and starts at $D800, so subtracting that from an address gives
    // its place in atari_os. The bytes must be the OS's own again, not merely something other than
    // the patch.
    EXPECT_EQ(Memory(open_entry, 3),
              Bytes(atari_os + open_entry - 0xd800, atari_os + open_entry - 0xd800 + 3));
    EXPECT_EQ(esc_function[ESC_PHOPEN], nullptr);
    EXPECT_EQ(Open(1, "P:", 8), 1) << "the OS's own printer answers";
    EXPECT_EQ(phf, nullptr);
    enable_p_patch = 1;
}

TEST_F(HostDevice, OptionsSetTheDrivesAndModes) {
    std::vector<std::string> args = {"zelmorix", "-H1",         "/a",      "-foo",  "-H4",   "/d", "-Hpath",
                                     "H2:>BIN",  "-hreadwrite", "-devbug", "-help", "x.xex", "-H2"};
    // The option code removes the entries it takes from argv and lowers argc. The pointers lead
    // into the strings in `args`, which must therefore stay alive and unchanged until the last
    // check.
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(&a[0]);
    int argc = (int)argv.size();
    // The values set here are the opposite of what must come out: read-only on, a current
    // directory on drive 3 and an open file. Otherwise the checks after the initialisation would
    // pass even if it did nothing.
    h_read_only = 1;
    strcpy(h_current_dir[2], "GAMES/");
    home.Write("h1/A", "a");
    ASSERT_EQ(Open(1, "H1:A", 4), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Device_Initialise(&argc, argv.data()), 1);
    std::string log = testing::internal::GetCapturedStderr();
    std::vector<std::string> kept(argv.begin(), argv.begin() + argc);
    // -help is acted on but stays in the list, like the options unknown to this code. -H2 stands
    // last without its value; it is removed and reported.
    EXPECT_EQ(kept, (std::vector<std::string>{"zelmorix", "-foo", "-help", "x.xex"}));
    EXPECT_STREQ(atari_h_dir[0], "/a");
    EXPECT_STREQ(atari_h_dir[3], "/d");
    EXPECT_STREQ(h_exe_path, "H2:>BIN");
    EXPECT_EQ(h_read_only, 0);
    EXPECT_EQ(devbug, 1);
    EXPECT_STREQ(h_current_dir[2], "");
    EXPECT_EQ(Device_H_CountOpen(), 0);
    for (const char *line :
         {"\t-H1 <path>       Set path for H1: device\n", "\t-H4 <path>       Set path for H4: device\n",
          "\t-Hpath <path>    Set path for Atari executables on the H: device\n",
          "\t-hreadonly       Enable read-only mode for H: device\n",
          "\t-hreadwrite      Disable read-only mode for H: device\n",
          "\t-devbug          Debugging messages for H: and P: devices\n", "Missing argument for '-H2'",
          "HHINIT"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    args = {"zelmorix", "-hreadonly"};
    // Assigning to `args` replaced the strings, so the old pointers must not be used any more and
    // argv is built again.
    argv = {&args[0][0], &args[1][0]};
    argc = 2;
    Device_Initialise(&argc, argv.data());
    EXPECT_EQ(h_read_only, 1);
    EXPECT_EQ(argc, 1);
}

// BASIC programs through the screen-editor hooks, with dev_basic standing in for BASIC.
class BasicLoad : public HostDevice {
  protected:
    // dev_basic is put at $A000-$BFFF after the base class has set up the machine, since that step
    // prepares the memory it goes into. The size is asserted first because the copy takes whatever
    // length the file has.
    void SetUp() override {
        HostDevice::SetUp();
        Bytes basic = support::ReadFile(support::FixturePath("dev_basic"));
        ASSERT_EQ(basic.size(), 8192u);
        std::copy(basic.begin(), basic.end(), memory + 0xa000);
    }
    // The E: entries hold the OS's own bytes again and no hook is left.
    void ExpectEditorUnhooked(const char *what) {
        uint16_t table = E_TABLE;
        for (int k = 0; k < 4; k++) {
            // The first four words of the E: table are open, close, read and write, each an
            // address less one. Both halves of a hook must be gone: the patched bytes in memory
            // and the host function behind the escape code.
            uint16_t entry = (uint16_t)(BIN_Word((uint16_t)(table + 2 * k)) + 1);
            EXPECT_EQ(Memory(entry, 3), Bytes(atari_os + entry - 0xd800, atari_os + entry - 0xd800 + 3))
                << what << ": entry " << k;
            EXPECT_EQ(esc_function[ESC_EHOPEN + k], nullptr) << what << ": code " << k + 1;
        }
    }
};

TEST_F(BasicLoad, AListingIsEnteredWhateverItsLineEndsAndThenRun) {
    struct Case {
        const char *what, *line_end;
    } cases[] = {{"$9B", "\x9b"}, {"CR", "\r"}, {"LF", "\n"}, {"CR LF", "\r\n"}};
    for (auto &c : cases) {
        SetUp(); // a fresh start for each
        std::string e = c.line_end;
        std::string path = home.Write("prog.lst", "10 PRINT 1" + e + "20 GOTO 10" + e);
        ASSERT_EQ(BIN_loader(path.c_str()), 1) << c.what;
        EXPECT_EQ(loading_basic, 2) << c.what;
        // From here dev_os boots, dev_basic asks E: for its lines and the hooks answer in the
        // user's place. The results are the bytes that dev_basic leaves around $3F00.
        support::RunFrames(BOOT_FRAMES);
        EXPECT_EQ(memory[0x3f00], 'R') << c.what << ": RUN was typed after the listing";
        // Eleven bytes for ENTER "E:" and its $9B and four for RUN make 15. The listing itself is
        // not among them: it is read through the E: device that the ENTER command opens.
        EXPECT_EQ(Memory(0x3000, 15), bytes("ENTER \"E:\"\x9bRUN\x9b")) << c.what;
        std::string entered = "10 PRINT 1\x9b"
                              "20 GOTO 10\x9b";
        EXPECT_EQ(Memory(BUFFER, entered.size()), bytes(entered)) << c.what << ": no empty lines";
        // Two lines of ten characters, each with one $9B, make 22. CR LF must give 22 as well; 24
        // would mean that each pair had become two line ends.
        EXPECT_EQ(BIN_Word(0x3f02), entered.size()) << c.what;
        EXPECT_EQ(memory[0x3f01], 1) << c.what << ": open";
        EXPECT_EQ(memory[0x3f04], 136) << c.what << ": end of file";
        EXPECT_EQ(memory[0x3f05], 1) << c.what << ": close";
        EXPECT_EQ(memory[E_LOG_POS], 0) << c.what << ": both READY prompts were swallowed";
        EXPECT_EQ(loading_basic, 8) << c.what << ": stays after RUN";
        EXPECT_EQ(bin_file, nullptr) << c.what;
        ExpectEditorUnhooked(c.what);
    }
}

TEST_F(BasicLoad, ASavedProgramIsReadAsItIsByRunE) {
    // Two zero bytes in front make the loader take the file for a saved program, so loading_basic
    // is 1. The CR, LF and double $9B in the middle would be changed by the conversion that
    // listings get; here they must arrive as they are.
    Bytes program = {0x00, 0x00, 0x12, 0x34, 0x0d, 0x0a, 0x9b, 0x9b, 0xff};
    std::string path = home.Write("prog.bas", program);
    ASSERT_EQ(BIN_loader(path.c_str()), 1);
    EXPECT_EQ(loading_basic, 1);
    support::RunFrames(BOOT_FRAMES);
    EXPECT_EQ(memory[0x3f00], 'S');
    EXPECT_EQ(Memory(0x3000, 9), bytes("RUN \"E:\"\x9b"));
    EXPECT_EQ(Memory(BUFFER, program.size()), program);
    EXPECT_EQ(BIN_Word(0x3f02), program.size());
    // The typed RUN "E:" both loads and starts the program, so there is no later step to wait for
    // and the state goes back to 0. A listing needs a second command and ends at 8.
    EXPECT_EQ(loading_basic, 0);
    EXPECT_EQ(bin_file, nullptr);
    ExpectEditorUnhooked("saved");
}

TEST_F(BasicLoad, WhatIsNotThePromptIsPrintedByTheOs) {
    memset(memory + 0xa000, 0, 0x2000); // no BASIC: dev_os waits, the test prints
    std::string path = home.Write("prog.lst", "10 REM\n");
    ASSERT_EQ(BIN_loader(path.c_str()), 1);
    ASSERT_TRUE(RunFramesUntil(IDLE, BOOT_FRAMES));
    // The put routine is the fourth word of the E: table, hence the offset 6, with 1 added to the
    // stored address.
    uint16_t put = (uint16_t)(BIN_Word(E_TABLE + 6) + 1);
    EXPECT_EQ(Memory(put, 2), (Bytes{0xf2, ESC_EHWRIT}));
    // A mismatch sends the prompt's watch back to its start; the characters matched so far
    // were swallowed.
    EXPECT_EQ(Put(0, Bytes{'A', 'B', EOL, 'R', 'E', 'X'}), 1);
    // A and B do not fit the awaited prompt and are printed. $9B, R and E do fit and are
    // swallowed, then X does not: it is printed and the match starts over, so the log reads ABX.
    EXPECT_EQ(Memory(E_LOG, memory[E_LOG_POS]), bytes("ABX"));
    // To print a character the hook has to give way to the OS's own routine for a moment. It must
    // be in place again afterwards, or the real prompt would pass unseen.
    EXPECT_EQ(Memory(put, 2), (Bytes{0xf2, ESC_EHWRIT})) << "hooked again after the OS's routine";
    EXPECT_NE(ready_ptr, nullptr);
}

TEST(DevicePatches, TheOsHandlerListOfEachMachineIsRead) {
    // This test does without the fixture because it needs another machine type. It sets up and
    // clears the global state itself, at both ends.
    support::FreshMachine fresh(MACHINE_XLXE, 64);
    ResetDeviceState();
    // An XL/XE image: dev_os at $D800-$FFFF and the handler list copied to $C42E.
    Bytes os400 = support::ReadFile(support::FixturePath("dev_os"));
    ASSERT_EQ(os400.size(), 10240u);
    Bytes xl(16384, 0xff);
    // The XL/XE image covers $C000-$FFFF, so $D800 is offset $1800. The list copied next is at
    // $D800 + $18E3 = $F0E3 in dev_os and has 15 bytes, five entries of three; $C42E is offset
    // $042E.
    std::copy(os400.begin(), os400.end(), xl.begin() + 0x1800);
    std::copy(os400.begin() + 0x18e3, os400.begin() + 0x18f2, xl.begin() + 0x042e);
    machine_type = MACHINE_XLXE;
    ram_size = 64;
    memcpy(atari_os, xl.data(), xl.size());
    MEMORY_InitialiseMachine();
    uint16_t p_open = (uint16_t)(BIN_Word(P_TABLE) + 1), e_put = (uint16_t)(BIN_Word(E_TABLE + 6) + 1);
    EXPECT_EQ(Memory(p_open, 3), (Bytes{0xf2, ESC_PHOPEN, 0x60}));
    EXPECT_EQ(memory[e_put], xl[e_put - 0xc000]) << "E: is hooked only for a BASIC program";
    // The value 2 stands for a listing waiting to be entered, and it is what makes Device_PatchOS
    // hook E: as well. Its result of 1 says that something was patched.
    loading_basic = 2;
    EXPECT_EQ(Device_PatchOS(), 1);
    EXPECT_EQ(Memory(e_put, 3), (Bytes{0xf2, ESC_EHWRIT, 0x60}));
    EXPECT_EQ(ehwrit_addr, e_put);
    Device_RestoreEHWRIT(); // from the XL/XE image: address - $C000
    EXPECT_EQ(Memory(e_put, 3), Bytes(xl.begin() + (e_put - 0xc000), xl.begin() + (e_put - 0xc000) + 3));
    EXPECT_EQ(esc_function[ESC_EHWRIT], nullptr);
    // An XL/XE OS without the list at $C42E gets neither P: nor the E: hooks (the built-in OS,
    // which fills only $E000-$FFFF, is looked up at $F0E3 instead; its own tests show that).
    std::fill(xl.begin() + 0x042e, xl.begin() + 0x043d, 0x00);
    // The list in the image is now zeros. The escape functions are cleared before the machine is
    // built again, so that no patch from the first half can be mistaken for one made from this
    // image.
    memcpy(atari_os, xl.data(), xl.size());
    Zelmorix_ClearAllEsc();
    MEMORY_InitialiseMachine();
    EXPECT_EQ(memory[p_open], xl[p_open - 0xc000]);
    EXPECT_EQ(Device_PatchOS(), 0);
    // The 5200 has no handlers to patch.
    machine_type = MACHINE_5200;
    EXPECT_EQ(Device_PatchOS(), 0);
    ResetDeviceState();
}

} // namespace
