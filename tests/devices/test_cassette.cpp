// The cassette: raw files cut into standard records, CAS images with their gaps, writing CAS
// images, the patched leader and record path driven by dev_os, the real-time path with its
// byte and bit timing (the same records arriving through SERIN), and the options.
#include "devices/cassette.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "tests/devices/dev_machine.h"
#include "tests/support/args.h"
#include "tests/support/tempdir.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace devtest;

// The serial bus's checksum: the 8-bit sum with end-around carry.
uint8_t checksum(const Bytes &b, size_t n) {
    int sum = 0;
    for (size_t i = 0; i < n; i++) {
        sum += b[i];
        if (sum > 255) sum = (sum & 255) + 1;
    }
    return (uint8_t)sum;
}

// A standard tape record: $55 $55, the control byte, 128 data bytes, the checksum.
Bytes record(uint8_t control, const Bytes &data) {
    Bytes r(132, 0);
    r[0] = r[1] = 0x55;
    r[2] = control;
    for (size_t i = 0; i < data.size() && i < 128; i++)
        r[3 + i] = data[i];
    r[131] = checksum(r, 131);
    return r;
}

Bytes counting(size_t n, int from = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (uint8_t)(from + i * 3);
    return b;
}

struct Chunk {
    std::string type;
    int aux;
    Bytes data;
};

Bytes cas_image(const std::vector<Chunk> &chunks) {
    Bytes out;
    for (const Chunk &c : chunks) {
        out.insert(out.end(), c.type.begin(), c.type.end());
        size_t n = c.data.size();
        out.insert(out.end(),
                   {(uint8_t)(n & 0xff), (uint8_t)(n >> 8), (uint8_t)(c.aux & 0xff), (uint8_t)(c.aux >> 8)});
        out.insert(out.end(), c.data.begin(), c.data.end());
    }
    return out;
}

Bytes text(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

class Cassette : public DeviceTest {
  protected:
    support::TempHome home;
};

TEST_F(Cassette, ARawFileIsCutIntoStandardRecords) {
    Bytes data = counting(300);
    std::string path = home.Write("data.raw", data);
    ASSERT_EQ(CASSETTE_Insert(path.c_str()), 1);
    EXPECT_EQ(cassette_isCAS, 0);
    EXPECT_EQ(cassette_max_block, 4) << "two full records, one partial, the end of file";
    Bytes partial(data.begin() + 256, data.end());
    partial.resize(128, 0);
    partial[127] = 44; // the count of valid bytes
    std::vector<Bytes> want = {record(0xfc, Bytes(data.begin(), data.begin() + 128)),
                               record(0xfc, Bytes(data.begin() + 128, data.begin() + 256)),
                               record(0xfa, partial), record(0xfe, {})};
    for (size_t i = 0; i < want.size(); i++) {
        ASSERT_EQ(CASSETTE_Read(), 132) << i;
        EXPECT_EQ(Bytes(cassette_buffer, cassette_buffer + 132), want[i]) << i;
    }
    EXPECT_EQ(CASSETTE_Read(), -1) << "past the end";
    // A file of whole records has no partial one; an empty file only the end of file.
    ASSERT_EQ(CASSETTE_Insert(home.Write("two.raw", counting(256)).c_str()), 1);
    EXPECT_EQ(cassette_max_block, 3);
    ASSERT_EQ(CASSETTE_Insert(home.Write("empty.raw", Bytes{}).c_str()), 1);
    EXPECT_EQ(cassette_max_block, 1);
    ASSERT_EQ(CASSETTE_Read(), 132);
    EXPECT_EQ(cassette_buffer[2], 0xfe);
}

TEST_F(Cassette, ACasImageIsIndexedByItsDataChunks) {
    std::string description(300, 'd');
    description.replace(0, 7, "My tape");
    Bytes image = cas_image({{"FUJI", 0, text(description)},
                             {"baud", 1200, {}},
                             {"data", 100, counting(10)},
                             {"xyzw", 7, counting(5)},
                             {"data", 100, counting(10, 1)},
                             {"data", 9000, counting(132, 2)},
                             {"data", 50, counting(5, 3)}});
    image.insert(image.end(), {'d', 'a', 't'}); // a short chunk header ends the tape
    std::string path = home.Write("tape.cas", image);
    ASSERT_EQ(CASSETTE_Insert(path.c_str()), 1);
    EXPECT_EQ(cassette_isCAS, 1);
    EXPECT_EQ(cassette_max_block, 4);
    EXPECT_EQ(std::string(cassette_description), description.substr(0, 255));
    EXPECT_EQ(cassette_baudrate, 600) << "the file's baud rate is not taken";
    // With the leader's 9600 ms waited, the short records that passed in that time are
    // skipped: 100 + 10 x 1000 / 60 = 266 ms each, then 9000 + 2200 ms passes the gap.
    CASSETTE_LeaderLoad();
    EXPECT_EQ(regA, 3);
    EXPECT_EQ(regX, 0);
    EXPECT_EQ(regY, 5);
    EXPECT_EQ(cassette_gapdelay, 9600);
    ASSERT_EQ(CASSETTE_Read(), 132);
    EXPECT_EQ(Bytes(cassette_buffer, cassette_buffer + 132), counting(132, 2));
    EXPECT_EQ(cassette_gapdelay, 0);
    ASSERT_EQ(CASSETTE_Read(), 5) << "no gap: the next record";
    EXPECT_EQ(Bytes(cassette_buffer, cassette_buffer + 5), counting(5, 3));
    EXPECT_EQ(CASSETTE_Read(), -1);
    // A gap longer than all that is left runs past the end.
    ASSERT_EQ(CASSETTE_Insert(path.c_str()), 1);
    CASSETTE_AddGap(30000);
    EXPECT_EQ(CASSETTE_Read(), -1);
    CASSETTE_AddGap(-100);
    EXPECT_EQ(cassette_gapdelay, 0) << "never negative";
    // No tape.
    CASSETTE_Remove();
    EXPECT_STREQ(cassette_filename, "None");
    EXPECT_EQ(cassette_max_block, 0);
    EXPECT_EQ(CASSETTE_Read(), -1);
}

TEST_F(Cassette, WritingMakesANewCasImageButNeverOverwritesRawData) {
    // No tape: refused.
    memcpy(cassette_buffer, "abc", 3);
    EXPECT_EQ(CASSETTE_Write(3), -1);
    // Raw data: refused, the file as it was.
    std::string raw = home.Write("data.raw", counting(200));
    ASSERT_EQ(CASSETTE_Insert(raw.c_str()), 1);
    EXPECT_EQ(CASSETTE_Write(3), -1);
    EXPECT_EQ(support::ReadFile(raw), counting(200));
    // A name that does not exist yet: the insert fails, the name stays, writing creates it.
    std::string fresh = home.path("new.cas");
    EXPECT_EQ(CASSETTE_Insert(fresh.c_str()), 0);
    EXPECT_EQ(std::string(cassette_filename), fresh);
    CASSETTE_LeaderSave();
    EXPECT_EQ(cassette_gapdelay, 19200);
    CASSETTE_AddGap(3000);
    EXPECT_EQ(CASSETTE_Write(3), 3);
    memcpy(cassette_buffer, "wxyz", 4);
    CASSETTE_AddGap(260);
    EXPECT_EQ(CASSETTE_Write(4), 4);
    EXPECT_EQ(cassette_max_block, 2);
    EXPECT_EQ(CASSETTE_Read(), -1) << "a written tape is not read";
    // 22200 ms = $56B8, 260 ms = $0104; 600 baud = $0258.
    Bytes want = {'F', 'U',  'J',  'I', 0,   0,   0,   0,    'b',  'a',  'u',  'd', 0,
                  0,   0x58, 0x02, 'd', 'a', 't', 'a', 3,    0,    0xb8, 0x56, 'a', 'b',
                  'c', 'd',  'a',  't', 'a', 4,   0,   0x04, 0x01, 'w',  'x',  'y', 'z'};
    EXPECT_EQ(support::ReadFile(fresh), want);
    // An empty file becomes a tape as well.
    std::string empty = home.Write("empty.cas", Bytes{});
    ASSERT_EQ(CASSETTE_Insert(empty.c_str()), 1);
    EXPECT_EQ(CASSETTE_Write(4), 4);
    EXPECT_EQ(support::ReadFile(empty).size(), 16u + 8u + 4u);
}

// A name given for a tape to be written, where a FIFO stands by the time the program writes:
// the write fails at once (no writer waits for a reader) and the FIFO is left as it is.
TEST_F(Cassette, WritingNeverOpensAFifoPutAtTheTapesName) {
    std::string name = home.path("later.cas");
    EXPECT_EQ(CASSETTE_Insert(name.c_str()), 0);
    ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
    memcpy(cassette_buffer, "abc", 3);
    EXPECT_EQ(CASSETTE_Write(3), -1);
    struct stat st;
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// dev_os reads `n` records of 131 bytes through the patched serial entry into $4000.
Bytes read_through_sio(int n) {
    PutWord(TBUF, 0x4000);
    memory[TCOUNT] = (uint8_t)n;
    RunEntry(TAPE_READ_SIO);
    EXPECT_EQ(regPC, TRAP);
    for (int i = 0; i < n; i++)
        EXPECT_EQ(memory[RECORD_STATUS + i], 1) << "record " << i;
    return Memory(0x4000, 131 * n);
}

// dev_os reads `n` bytes of the tape in real time (the disk patch off) into $5000.
Bytes read_in_real_time(int n, int max_frames) {
    enable_sio_patch = 0;
    PutWord(TBUF, 0x5000);
    PutWord(TWANT, (uint16_t)n);
    support::SetRegisters(TAPE_READ_RT, 0, 0, 0, 0xff, 0x34);
    EXPECT_TRUE(RunFramesUntil(TRAP, max_frames)) << BIN_Word(TGOT) << " of " << n << " bytes came";
    enable_sio_patch = 1;
    return Memory(0x5000, n);
}

TEST_F(Cassette, ThePatchedPathAndTheRealTimePathDeliverTheSameRecords) {
    // 256 bytes of raw data are two full records and the end of file; the CAS image holds the
    // same three, the first after a gap longer than the leader's and the read's together.
    Bytes data = counting(256);
    std::vector<Bytes> records = {record(0xfc, Bytes(data.begin(), data.begin() + 128)),
                                  record(0xfc, Bytes(data.begin() + 128, data.end())), record(0xfe, {})};
    Bytes image = cas_image({{"FUJI", 0, text("test")},
                             {"baud", 600, {}},
                             {"data", 10000, records[0]},
                             {"data", 200, records[1]},
                             {"data", 200, records[2]}});
    struct Case {
        const char *what;
        std::string path;
        int frames; // enough for the first record's gap and three records of 132 bytes
    } cases[] = {
        {"CAS", home.Write("tape.cas", image), 1000},
        {"raw", home.Write("tape.raw", data), 1500},
    };
    for (auto &c : cases) {
        ASSERT_EQ(CASSETTE_Insert(c.path.c_str()), 1) << c.what;
        Bytes patched = read_through_sio(3);
        ASSERT_EQ(CASSETTE_Insert(c.path.c_str()), 1) << c.what;
        Bytes real_time = read_in_real_time(3 * 132, c.frames);
        for (int i = 0; i < 3; i++) {
            const Bytes &want = records[i];
            EXPECT_EQ(Bytes(patched.begin() + 131 * i, patched.begin() + 131 * (i + 1)),
                      Bytes(want.begin(), want.end() - 1))
                << c.what << ": patched record " << i;
            EXPECT_EQ(Bytes(real_time.begin() + 132 * i, real_time.begin() + 132 * (i + 1)), want)
                << c.what << ": real-time record " << i;
        }
    }
}

TEST_F(Cassette, AWrittenTapeIsACasImageThatReadsBack) {
    std::string path = home.path("saved.cas");
    EXPECT_EQ(CASSETTE_Insert(path.c_str()), 0);
    std::vector<Bytes> records = {record(0xfc, counting(128, 5)), record(0xfe, {})};
    for (int i = 0; i < 2; i++)
        std::copy(records[i].begin(), records[i].end() - 1, memory + 0x4000 + 131 * i);
    PutWord(TBUF, 0x4000);
    memory[TCOUNT] = 2;
    RunEntry(TAPE_WRITE_SIO);
    ASSERT_EQ(regPC, TRAP);
    EXPECT_EQ(memory[RECORD_STATUS], 1);
    EXPECT_EQ(memory[RECORD_STATUS + 1], 1);
    // The image: description, baud rate, then each record with its checksum and its gap (the
    // leader save's 19200 ms and the long inter-record gap of 3000 ms before the first).
    Bytes file = support::ReadFile(path);
    Bytes want = cas_image(
        {{"FUJI", 0, {}}, {"baud", 600, {}}, {"data", 22200, records[0]}, {"data", 3000, records[1]}});
    EXPECT_EQ(file, want);
    // Read back through the patched path after inserting it again.
    memset(memory + 0x4000, 0, 262);
    ASSERT_EQ(CASSETTE_Insert(path.c_str()), 1);
    EXPECT_EQ(cassette_isCAS, 1);
    Bytes read_back(records[0].begin(), records[0].end() - 1);
    read_back.insert(read_back.end(), records[1].begin(), records[1].end() - 1);
    EXPECT_EQ(read_through_sio(2), read_back);
}

TEST_F(Cassette, TheInputLineCarriesTheStartBitTheDataAndTheStopBit) {
    // At 600 baud a bit is 26 scanlines: the line is the start bit while the byte is 234-259
    // scanlines from complete, then data bits 0-7 for 26 scanlines each, then the stop bit.
    std::string path = home.Write("t.cas", cas_image({{"FUJI", 0, {}}, {"data", 0, {0xa5}}}));
    ASSERT_EQ(CASSETTE_Insert(path.c_str()), 1);
    cassette_motor = 1;
    cassette_max_blockbytes = 1;
    cassette_current_blockbyte = 0;
    cassette_buffer[0] = 0xa5; // 1010 0101
    struct Case {
        int to_complete, line;
    } cases[] = {{300, 1}, {261, 1}, {260, 1}, {259, 0}, {234, 0}, {233, 1}, {208, 1}, {207, 0},
                 {182, 0}, {181, 1}, {156, 1}, {155, 0}, {130, 0}, {129, 0}, {104, 0}, {103, 1},
                 {78, 1},  {77, 0},  {52, 0},  {51, 1},  {26, 1},  {25, 1},  {0, 1},   {-5, 1}};
    for (auto &c : cases) {
        cassette_elapsedtime = 1000;
        cassette_nextirqevent = 1000 + c.to_complete;
        EXPECT_EQ(CASSETTE_IOLineStatus(), c.line) << c.to_complete;
    }
    cassette_motor = 0;
    cassette_nextirqevent = 1000 + 240;
    EXPECT_EQ(CASSETTE_IOLineStatus(), 1) << "the motor off: idle";
}

TEST_F(Cassette, BytesAndRecordsComeAtTheirTimes) {
    // A CAS record after its gap and one byte time; the next byte one byte time (16 ms, 249
    // scanlines) later; raw records after 19200 ms (the first) or 260 ms and a byte time.
    std::string cas =
        home.Write("t.cas", cas_image({{"FUJI", 0, {}}, {"data", 100, {1, 2}}, {"data", 500, {3}}}));
    ASSERT_EQ(CASSETTE_Insert(cas.c_str()), 1);
    EXPECT_EQ(CASSETTE_GetInputIRQDelay(), 0) << "the motor is off";
    CASSETTE_TapeMotor(1);
    EXPECT_EQ(CASSETTE_GetInputIRQDelay(), 116 * 15600 / 1000); // 1809
    EXPECT_EQ(CASSETTE_GetByte(), 1);
    cassette_elapsedtime = cassette_nextirqevent; // the byte is complete
    EXPECT_EQ(CASSETTE_GetInputIRQDelay(), 249);
    EXPECT_EQ(CASSETTE_GetByte(), 2);
    cassette_elapsedtime = cassette_nextirqevent;
    EXPECT_EQ(CASSETTE_GetInputIRQDelay(), 516 * 15600 / 1000); // 8049: the next record
    EXPECT_EQ(CASSETTE_GetByte(), 3);
    cassette_elapsedtime = cassette_nextirqevent - 10;
    EXPECT_EQ(CASSETTE_GetInputIRQDelay(), 10 + 250) << "close to the event: a byte time later";
    cassette_elapsedtime = cassette_nextirqevent;
    EXPECT_EQ(CASSETTE_GetInputIRQDelay(), 0) << "the end of the tape";
    EXPECT_EQ(eof_of_tape, 1);

    std::string raw = home.Write("t.raw", counting(300));
    ASSERT_EQ(CASSETTE_Insert(raw.c_str()), 1);
    EXPECT_EQ(CASSETTE_GetInputIRQDelay(), 19216 * 15600 / 1000); // 299769
    EXPECT_EQ(cassette_max_blockbytes, 132);
    // A byte the program does not collect passes: more than a scanline late, the next one
    // follows a byte time (less a scanline) after it.
    int due = cassette_nextirqevent;
    cassette_elapsedtime = due + 1;
    CASSETTE_AddScanLine();
    EXPECT_EQ(cassette_current_blockbyte, 1);
    EXPECT_EQ(cassette_nextirqevent, due + 248);
    // The last byte passing loads the next record, two scanlines earlier than computed.
    cassette_current_blockbyte = 131;
    cassette_elapsedtime = cassette_nextirqevent + 1;
    CASSETTE_AddScanLine();
    EXPECT_EQ(cassette_current_block, 3);
    EXPECT_EQ(cassette_nextirqevent, cassette_elapsedtime + 276 * 15600 / 1000 - 2);
    CASSETTE_TapeMotor(0);
    int elapsed = cassette_elapsedtime;
    CASSETTE_AddScanLine();
    EXPECT_EQ(cassette_elapsedtime, elapsed) << "time stands while the motor is off";
}

TEST_F(Cassette, OptionsInsertATapeAndBootIt) {
    std::string path = home.Write("game.cas", cas_image({{"FUJI", 0, text("Game")}, {"data", 0, {1}}}));
    std::vector<std::string> args = {"zelmorix", "-foo", "-boottape", path, "-help", "-tape"};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(&a[0]);
    int argc = (int)argv.size();
    hold_start = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CASSETTE_Initialise(&argc, argv.data()), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + argc),
              (std::vector<std::string>{"zelmorix", "-foo", "-help"}));
    EXPECT_EQ(std::string(cassette_filename), path);
    EXPECT_STREQ(cassette_description, "Game");
    EXPECT_EQ(hold_start, 1);
    for (const char *line :
         {"\t-tape <file>     Insert cassette image\n",
          "\t-boottape <file> Insert cassette image and boot it\n", "Missing argument for '-tape'"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    hold_start = 0;
    args = {"zelmorix", "-tape", path};
    argv = {&args[0][0], &args[1][0], &args[2][0]};
    argc = 3;
    CASSETTE_Initialise(&argc, argv.data());
    EXPECT_EQ(hold_start, 0);
    EXPECT_EQ(cassette_max_block, 1);
}

TEST_F(Cassette, ATapeOptionNamingADirectoryOrAFifoIsRefused) {
    const std::string fifo = home.path("pipe.cas");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string &path : {home.dir(), fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        support::Args args({"zelmorix", "-boottape", path, "-foo"});
        hold_start = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(CASSETTE_Initialise(&args.argc, args.argv()), 0);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Cannot insert tape '" + path + "'"), std::string::npos) << log;
        EXPECT_EQ(args.argc, 2) << "the option and its value still go";
        EXPECT_STREQ(cassette_filename, "None");
        EXPECT_EQ(cassette_max_block, 0);
        EXPECT_EQ(hold_start, 0);
    }
    // A name that is not there yet stays, for a tape to be written.
    const std::string fresh = home.path("new.cas");
    support::Args args({"zelmorix", "-tape", fresh});
    EXPECT_EQ(CASSETTE_Initialise(&args.argc, args.argv()), 1);
    EXPECT_EQ(std::string(cassette_filename), fresh);
}

TEST_F(Cassette, AFileFarLargerThanAnyTapeIsRefusedBeforeItsBlocksAreCounted) {
    // Sparse files: 4 GB would overflow the raw block count, and a CAS of zero-length chunks
    // would take for ever to index.
    for (const char *name : {"huge.raw", "huge.cas"}) {
        SCOPED_TRACE(name);
        const std::string path = home.path(name);
        FILE *fp = fopen(path.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        if (name[5] == 'c') fwrite("FUJI\0\0\0\0", 1, 8, fp);
        fclose(fp);
        ASSERT_EQ(truncate(path.c_str(), (off_t)4 << 30), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(CASSETTE_Insert(path.c_str()), 0);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("too large for a tape"), std::string::npos) << log;
        EXPECT_EQ(cassette_max_block, 0);
    }
    // A tape of a realistic length is still taken.
    const std::string raw = home.Write("tape.raw", std::vector<uint8_t>(300 * 1024, 0x55));
    EXPECT_EQ(CASSETTE_Insert(raw.c_str()), 1);
    EXPECT_EQ(cassette_max_block, 300 * 1024 / 128 + 1);
}

} // namespace
