// The emulator menu, driven by scripted keys through the menu driver: every menu's entries
// reached and acted on, with the machine's state checked afterwards (disks mounted and booted,
// disk sets, blank and converted images, cartridges of a chosen type, the machine and video
// system, sound, display and controller settings, the emulator settings and the configuration
// file, states, screenshots, resets, the monitor, leaving); the front end's shortcuts inside
// dialogs; the crash dialog opened by a fixture program and each of its choices; and the PC's
// keys reaching the menu through the desktop layer and the mapper's menu mapping.
#include "core/cpu.h"
#include "core/emuos.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/statesav.h"
#include "devices/cartridge.h"
#include "devices/cassette.h"
#include "devices/devices.h"
#include "devices/input.h"
#include "devices/rtime.h"
#include "devices/sio.h"
#include "frontend/psp_menu.h"
#include "sound/pokey.h"
#include "sound/pokeysnd.h"
#include "tests/frontend/input_guard.h"
#include "host/atari_sdl.h"
#include "host/desktop_input.h"
#include "monitor/monitor.h"
#include "tests/support/death_test.h"
#include "tests/support/open_counter.h"
#include "tests/support/restore.h"
#include "tests/support/safe_write.h"
#include "tests/support/tempdir.h"
#include "tests/ui/ui_test.h"
#include "ui/ui.h"
#include "video/antic.h"
#include "video/playfield.h"
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using namespace uitest;

// The main menu's entries, in the order shown (the menu starts on the first).
enum {
    M_RUN,
    M_DISK,
    M_CART,
    M_TAPE,
    M_DOCTOR,
    M_SYSTEM,
    M_SOUND,
    M_RECORD,
    M_DISPLAY,
    M_CONTROLLER,
    M_SETTINGS,
    M_SAVESTATE,
    M_LOADSTATE,
    M_SHOT,
    M_SHOTI,
    M_BACK,
    M_PAUSE,
    M_RESETW,
    M_RESETC,
    M_MONITOR,
    M_ABOUT,
    M_EXIT,
};

std::vector<Step> Down(int n) {
    return std::vector<Step>(n, Key(K_DOWN));
}
// Down n entries from the current one and Return.
std::vector<Step> Choose(int n) {
    std::vector<Step> steps = Down(n);
    steps.push_back(Key(K_RETURN));
    return steps;
}
// A message with this text is on the tip row; a key lets it go.
std::vector<Step> Message(const std::string &text) {
    return {Do([text] {
                EXPECT_NE(Row(UI_TIP_ROW).find(text), std::string::npos) << "tip row: " << Row(UI_TIP_ROW);
            }),
            Key(K_SPACE)};
}
// Some row of the screen shows this text.
Step Shows(const std::string &text) {
    return Do([text] { EXPECT_GE(FindRow(text), 0) << "not on the screen: " << text; });
}

// A single-density ATR image; its first sector, when given, holds a boot program.
std::vector<uint8_t> Atr(const std::vector<uint8_t> &sector1 = {}) {
    // The size is 16 header bytes and 720 sectors of 128 bytes, 92176 in all. In the header, 0x80
    // 0x16 is 0x1680 = 5760, the data length in units of 16 bytes (5760 * 16 = 92160), and 0x80
    // 0x00 is the sector size of 128. A boot program goes in at offset 16 without a length check:
    // one over 128 bytes would run on into sector 2.
    std::vector<uint8_t> image(16 + 720 * 128, 0);
    const uint8_t header[] = {0x96, 0x02, 0x80, 0x16, 0x80, 0x00};
    std::copy(header, header + sizeof header, image.begin());
    std::copy(sector1.begin(), sector1.end(), image.begin() + 16);
    return image;
}
// Sector 1 of a boot disk: the six header bytes, then at $0406: LDA #$42, STA $0600, JMP *.
const std::vector<uint8_t> boot_sector = {0x00, 0x01, 0x00, 0x04, 0x06, 0x04, 0xa9,
                                          0x42, 0x8d, 0x00, 0x06, 0x4c, 0x0b, 0x04};

// Returns void because ASSERT_NE can only be used in such a function. If the file cannot be
// opened, only this helper is left; the calling test goes on and then fails on its own checks.
void WriteGzip(const std::string &path, const std::vector<uint8_t> &data) {
    gzFile gz = gzopen(path.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, data.data(), (unsigned)data.size());
    gzclose(gz);
}

// Resolves links in the path, so that names compare equal when the temporary directory is itself
// reached through one. realpath gives null for a path that does not exist, and the argument then
// comes back unchanged.
std::string Canonical(const std::string &path) {
    char real[UTIL_PATH_SIZE];
    return realpath(path.c_str(), real) ? real : path;
}

class Menu : public ::testing::Test {
  protected:
    // Runs after the members at the end of the class have been built, first the home directory and
    // then the machine. The character set therefore goes into a machine that is already set up.
    void SetUp() override { InstallTestCharset(); }
    // Run the menu with a script that it must use up.
    void Run(std::vector<Step> steps) {
        // The user must exist before ui() starts, because the script is what feeds the menu its
        // keys. ui() returns only once something leaves the menu, so a script has to end with
        // Escape or with an entry that leaves by itself. Steps left over mean that the menu closed
        // earlier than the test expected, and the check below reports that.
        ScriptedUser user(std::move(steps));
        ui();
        EXPECT_TRUE(user.Done()) << "the menu ended before the script";
    }
    // Only the directory is resolved and the name is appended as it is. The file need not exist
    // yet, and a link such as dangling.cas keeps its own name instead of turning into its
    // target's.
    std::string Path(const std::string &name) const { return Canonical(home.dir()) + "/" + name; }
    // Creates the file in the temporary home and returns its full path, in the form the tests copy
    // into the ui_last_ variables and later compare with the mounted names.
    std::string Write(const std::string &name, const std::vector<uint8_t> &bytes) const {
        home.Write(name, bytes);
        return Path(name);
    }
    // ROM image files the machine set-up can load: our XL/XE OS, BASIC and 5200 BIOS.
    void RomFiles() {
        // Machine changes load their ROMs from these paths, so a test that switches between the
        // computers and the 5200 calls this first. Each temporary string lives until its copy is
        // finished, and the path variable keeps its own characters.
        Util_strlcpy(atari_5200_filename,
                     Write("5200.rom", support::ReadFile(support::FixturePath("rom_5200"))).c_str(),
                     UTIL_PATH_SIZE);
        Util_strlcpy(atari_xlxe_filename,
                     Write("xl.rom", support::ReadFile(support::FixturePath("rom_xl"))).c_str(),
                     UTIL_PATH_SIZE);
        Util_strlcpy(atari_basic_filename,
                     Write("basic.rom", support::ReadFile(support::FixturePath("rom_basic"))).c_str(),
                     UTIL_PATH_SIZE);
    }

    // Declared before the machine and so built first and destroyed last: the directory is there
    // for as long as the machine can have files open in it. It is also the current directory
    // during a test, which is why a bare name such as "set.txt" ends up here.
    support::TempHome home{true};
    support::FreshMachine machine{MACHINE_XLXE, 64, support::Image::Os};
};

// ---- Entering and leaving ----

TEST_F(Menu, RunsWithTheMenuMappingThenPutsItBack) {
    int mapping[KBD_MAX_ENTRIES];
    memcpy(mapping, psp_kbd_mapping, sizeof mapping);
    Run({Do([] {
             EXPECT_EQ(ui_is_active, 1);
             EXPECT_EQ(psp_kbd_mode_ui, 1);
             EXPECT_EQ(memcmp(psp_kbd_mapping, loc_ui_mapping, sizeof mapping), 0);
             EXPECT_EQ(Row(0), std::string(4, ' ') + "Zelmorix Emulator, Version 2.0.2");
             EXPECT_EQ(InverseMask(1, 2, 38), std::string(38, '#')); // on "Run Atari Program"
             EXPECT_EQ(Text(1, 2, 38), "Run Atari Program" + std::string(21, ' ')) << "no shortcut";
             EXPECT_EQ(Text(1, 19, 38), "Reset (Warm Start)" + std::string(18, ' ') + "F5");
         }),
         Key(K_ESC)});
    EXPECT_EQ(ui_is_active, 0);
    EXPECT_EQ(psp_kbd_mode_ui, 0);
    EXPECT_EQ(memcmp(psp_kbd_mapping, mapping, sizeof mapping), 0);
}

TEST_F(Menu, BackToTheAtariAndTabLeaveTheMenu) {
    // There is no expectation here besides those in Run: the test passes when ui() returns and the
    // script is used up. This entry needs no Escape after it.
    Run(Choose(M_BACK));
    Run({Key(K_TAB)});
}

// ---- Run Atari Program ----

TEST_F(Menu, RunAtariProgramMountsADiskInDriveOneAndBootsIt) {
    emuos_mode = 2; // our own OS, which boots from drive 1
    ASSERT_EQ(Zelmorix_InitialiseMachine(), 1);
    support::RunFrames(10);
    // The character set is installed again because the machine has been initialised and has run
    // since SetUp put it in, and the script's checks read text from the screen.
    InstallTestCharset();
    std::string disk = Write("boot.atr", Atr(boot_sector));
    Util_strlcpy(ui_last_program, disk.c_str(), UTIL_PATH_SIZE);
    // ui_last_program decides where the file browser starts. The first Return opens it, the
    // inverse cell shows that the cursor is already on boot.atr, and the second Return takes that
    // file. Booting leaves the menu, so no Escape follows.
    Run({Key(K_RETURN), Do([] { EXPECT_TRUE(ReadCell(1, FindRow("boot.atr")).inverse); }), Key(K_RETURN)});
    EXPECT_STREQ(sio_filename[0], disk.c_str());
    EXPECT_EQ(drive_status[0], DRIVE_READ_WRITE);
    // Cleared after the menu has closed, so the 0x42 found later was stored by the boot program.
    // That program is loaded at $0400, starts at $0406 behind its six header bytes, stores the
    // value and then loops at $040B.
    memory[0x0600] = 0;
    support::RunFrames(100);
    EXPECT_EQ(memory[0x0600], 0x42) << "the boot sector did not run";
}

TEST_F(Menu, RunAtariProgramRefusesAFileOfNoKnownTypeAndStaysOpen) {
    // 133 bytes of 1 match no file type the loader knows. The message is checked only up to the
    // opening quote because the path follows it, and the title step then proves that the main menu
    // is still open for the Escape.
    Util_strlcpy(ui_last_program, Write("odd.bin", std::vector<uint8_t>(133, 1)).c_str(), UTIL_PATH_SIZE);
    Run(Script(
        {Keys({K_RETURN, K_RETURN}), Message("Can't load \""), {Title("Zelmorix Emulator"), Key(K_ESC)}}));
    EXPECT_EQ(drive_status[0], DRIVE_OFF);
    EXPECT_EQ(cart_type, CART_NONE);
    // A named pipe is listed like a file, but is not opened (that would wait for a writer).
    ASSERT_EQ(mkfifo(home.path("pipe.atr").c_str(), 0644), 0);
    Util_strlcpy(ui_last_program, Path("pipe.atr").c_str(), UTIL_PATH_SIZE);
    Run(Script({Keys({K_RETURN, K_RETURN}), Message("Can't load \""), {Key(K_ESC)}}));
    EXPECT_EQ(drive_status[0], DRIVE_OFF);
}

// ---- Disk Management ----

TEST_F(Menu, DiskDriveEntriesInsertProtectEjectAndSwitchOff) {
    // The script walks drive 1 through its states. Return on Off opens the browser and mounts the
    // image read/write, Space switches to read-only and back, Backspace goes from a mounted disk
    // to Empty, then to Off, and a further Backspace on Off changes nothing. The tip row names
    // other keys in each kind of state, and an asterisk before D1 marks read-only.
    std::string disk = Write("d1.atr", Atr());
    Util_strlcpy(ui_last_disk, disk.c_str(), UTIL_PATH_SIZE);
    Run(Script(
        {Choose(M_DISK),
         {Title("Disk Management"), Do([] {
              EXPECT_EQ(Text(1, 2, 8), " D1:Off ");
              EXPECT_NE(Row(UI_TIP_ROW).find("Return:insert"), std::string::npos);
          }),
          Key(K_RETURN), Key(K_RETURN), // the browser, on d1.atr
          Do([&] {
              EXPECT_EQ(drive_status[0], DRIVE_READ_WRITE);
              EXPECT_EQ(Text(1, 2, 4), " D1:");
              EXPECT_NE(Row(UI_TIP_ROW).find("Ret:insert Bksp:eject Space:read-only"), std::string::npos);
          }),
          Key(K_SPACE), Do([] {
              EXPECT_EQ(drive_status[0], DRIVE_READ_ONLY);
              EXPECT_EQ(Text(1, 2, 4), "*D1:");
          }),
          Key(K_SPACE), Do([] { EXPECT_EQ(drive_status[0], DRIVE_READ_WRITE); }), Key(K_BACKSPACE), Do([] {
              EXPECT_EQ(drive_status[0], DRIVE_EMPTY);
              EXPECT_EQ(Text(1, 2, 9), " D1:Empty");
              EXPECT_NE(Row(UI_TIP_ROW).find("Return:insert Backspace:off"), std::string::npos);
          }),
          Key(K_BACKSPACE), Do([] { EXPECT_EQ(drive_status[0], DRIVE_OFF); }), Key(K_BACKSPACE),
          Do([] { EXPECT_EQ(drive_status[0], DRIVE_OFF); }), Key(K_ESC), Key(K_ESC)}}));
    // The name slot of a drive that is off holds the word "Off" and not an empty string. The disk
    // set files below use the same words, "Off" and "Empty", as lines.
    EXPECT_STREQ(sio_filename[0], "Off");
}

TEST_F(Menu, DiskThatCannotBeMountedLeavesTheDrivesImage) {
    std::string good = Write("good.atr", Atr());
    std::string bad = Write("bad.atr", {0x96, 0x02, 0x80}); // shorter than an ATR header
    ASSERT_EQ(SIO_Mount(1, good.c_str(), 0), 1);
    Util_strlcpy(ui_last_disk, bad.c_str(), UTIL_PATH_SIZE);
    // The browser starts on the drive's own image; bad.atr is the entry before it.
    Run(Script(
        {Choose(M_DISK), Keys({K_RETURN, K_UP, K_RETURN}), Message("Can't load"), Keys({K_ESC, K_ESC})}));
    // A failed mount must not cost the user the disk that was in the drive: name and status have
    // to be those from before the attempt.
    EXPECT_STREQ(sio_filename[0], good.c_str());
    EXPECT_EQ(drive_status[0], DRIVE_READ_WRITE);
}

TEST_F(Menu, DiskSetsAreSavedAndLoadedLineByLine) {
    std::string a = Write("a.atr", Atr()), b = Write("b.atr", Atr());
    ASSERT_EQ(SIO_Mount(1, a.c_str(), 0), 1);
    SIO_Dismount(2); // on, without a disk
    ASSERT_EQ(SIO_Mount(3, b.c_str(), 1), 1);
    Util_strlcpy(ui_last_disk_set, "set.txt", UTIL_PATH_SIZE);
    // The eight drives are entries 0 to 7 of the disk menu. Saving a set is entry 8, loading one
    // is 9, rotating 10, making a blank image 11 and uncompressing 12, and the tests below count
    // on this order.
    Run(Script(
        {Choose(M_DISK), Choose(8), {Key(K_RETURN)}, Message("Created \"set.txt\""), Keys({K_ESC, K_ESC})}));
    std::vector<uint8_t> saved = support::ReadFile(home.path("set.txt"));
    // The file has one line for each of the eight drives, in drive order. Drive 3 was mounted
    // read-only, yet its line is just the path, so a set does not record write protection.
    EXPECT_EQ(std::string(saved.begin(), saved.end()), a + "\nEmpty\n" + b + "\nOff\nOff\nOff\nOff\nOff\n");

    // A set naming b in drive 1, "Empty" for drive 2, "Off" for drive 3 and a missing image for
    // drive 4: drives 2 and 3 keep what they have, drive 4 stays off after its message.
    std::string set = Write("load.txt", [&] {
        // The set is put together as text and turned into bytes by a lambda called on the spot,
        // since Write takes a byte vector.
        std::string text = b + "\nEmpty\nOff\n" + Path("missing.atr") + "\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    // Drive 2 gets a disk before the set is loaded, so that the "Empty" on its line can be seen to
    // leave the disk in.
    ASSERT_EQ(SIO_Mount(2, a.c_str(), 0), 1);
    Util_strlcpy(ui_last_disk_set, set.c_str(), UTIL_PATH_SIZE);
    Run(Script({Choose(M_DISK), Choose(9), {Key(K_RETURN)}, Message("Can't load"), Keys({K_ESC, K_ESC})}));
    EXPECT_STREQ(sio_filename[0], b.c_str());
    EXPECT_STREQ(sio_filename[1], a.c_str());
    EXPECT_STREQ(sio_filename[2], b.c_str());
    // Drive 3 still being read-only shows that the mount from the start of the test was left
    // alone: its line in the set says "Off", and neither the disk nor its protection went away.
    EXPECT_EQ(drive_status[2], DRIVE_READ_ONLY);
    EXPECT_EQ(drive_status[3], DRIVE_OFF);

    // A line too long for a path names no image and leaves its drive; the next line is the
    // next drive's.
    SIO_Dismount(2);
    // 5000 characters are more than a path buffer takes. Drive 2 was emptied just before, so
    // finding a.atr in it proves that the rest of the long line was skipped as a whole and not
    // read as further lines for drive 2 and those after it.
    std::string text = std::string(5000, 'x') + "\n" + a + "\n";
    Util_strlcpy(ui_last_disk_set, Write("long.txt", std::vector<uint8_t>(text.begin(), text.end())).c_str(),
                 UTIL_PATH_SIZE);
    Run(Script(
        {Choose(M_DISK), Choose(9), {Key(K_RETURN)}, Message("Can't load \"xxx"), Keys({K_ESC, K_ESC})}));
    EXPECT_STREQ(sio_filename[0], b.c_str());
    EXPECT_STREQ(sio_filename[1], a.c_str());
}

TEST_F(Menu, RotateDisksMovesEveryImageOneDriveDown) {
    std::string a = Write("a.atr", Atr()), b = Write("b.atr", Atr());
    ASSERT_EQ(SIO_Mount(1, a.c_str(), 0), 1);
    ASSERT_EQ(SIO_Mount(2, b.c_str(), 0), 1);
    Run(Script({Choose(M_DISK), Choose(10), Keys({K_ESC, K_ESC})}));
    // Image b moves from drive 2 to drive 1, and image a comes round to drive 2, the last one in
    // use, and not to drive 8: the rotation stays within the drives that hold disks.
    EXPECT_STREQ(sio_filename[0], b.c_str());
    EXPECT_STREQ(sio_filename[1], a.c_str());
}

TEST_F(Menu, MakeBlankAtrWritesAnEmptySingleDensityImageInTheLastDisksDirectory) {
    // The last disk gives the dialog its directory but not its name. The typed "new.atr" is
    // therefore the whole file name and lands beside old.atr.
    Util_strlcpy(ui_last_disk, Write("old.atr", Atr(boot_sector)).c_str(), UTIL_PATH_SIZE);
    Run(Script({Choose(M_DISK),
                Choose(11),
                Type("new.atr"),
                {Key(K_RETURN)},
                Message("Created"),
                Keys({K_ESC, K_ESC})}));
    std::vector<uint8_t> image = support::ReadFile(home.path("new.atr"));
    ASSERT_EQ(image.size(), 16u + 92160u);
    // All 16 header bytes are compared, so the ten after the sector size have to be zero as well.
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 16),
              (std::vector<uint8_t>{0x96, 0x02, 0x80, 0x16, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::count(image.begin() + 16, image.end(), 0), 92160);
    EXPECT_EQ(support::ReadFile(home.path("old.atr")), Atr(boot_sector)); // never proposed, never touched
    EXPECT_EQ(drive_status[0], DRIVE_OFF);                                // not mounted
}

TEST_F(Menu, UncompressProposesTheImagesNameAndConvertsGzipFiles) {
    struct Case {
        const char *input, *proposed;
    };
    // The table shows the rule: .atz and .dcm become .atr, .xfz becomes .xfd, .gz is dropped, and
    // the letter case of the input is kept. Another extension leaves the stem with its dot, and a
    // name without extension gives no proposal at all.
    const Case cases[] = {
        {"game.atz", "game.atr"}, {"GAME.ATZ", "GAME.ATR"},
        {"game.xfz", "game.xfd"}, {"game.atr.gz", "game.atr"},
        {"game.dcm", "game.atr"}, {"GAME.DCM", "GAME.ATR"},
        {"game.atr", "game."},    {"noext", ""},
    };
    for (const Case &c : cases) {
        // Two bytes, the gzip signature, are enough for the save dialog to open. Nothing is
        // converted in this loop because the script escapes from that dialog.
        std::string input = Write(c.input, {0x1f, 0x8b});
        Util_strlcpy(ui_last_disk, input.c_str(), UTIL_PATH_SIZE);
        std::string proposed = c.proposed[0] ? Path(c.proposed) : "";
        // The save dialog's line shows the last 35 characters and the cursor after them.
        std::string shown = proposed.size() > 35 ? proposed.substr(proposed.size() - 35) : proposed;
        // Padding first and cutting to 36 afterwards gives 35 columns of name and one for the
        // cursor, whatever the length. A path of 50 characters shows its characters 15 to 49 and a
        // blank; an empty proposal shows 36 blanks.
        shown = (shown + std::string(36, ' ')).substr(0, 36);
        // One Escape closes the save dialog, one the disk menu and one the main menu.
        Run(Script({Choose(M_DISK),
                    Choose(12),
                    {Key(K_RETURN), Do([&] { EXPECT_EQ(Text(2, 12, 36), shown) << c.input; })},
                    Keys({K_ESC, K_ESC, K_ESC})}));
        // Removed so that the browser of the next round lists that round's input alone.
        unlink(input.c_str());
    }
    std::vector<uint8_t> image = Atr(boot_sector);
    WriteGzip(home.path("disk.atz"), image);
    Util_strlcpy(ui_last_disk, Path("disk.atz").c_str(), UTIL_PATH_SIZE);
    // The first Return takes the file in the browser and the second accepts the proposed name,
    // disk.atr. The result has to equal the image byte for byte, header included.
    Run(Script({Choose(M_DISK), Choose(12), Keys({K_RETURN, K_RETURN}), Message("Conversion successful"),
                Keys({K_ESC, K_ESC})}));
    EXPECT_EQ(support::ReadFile(home.path("disk.atr")), image);
}

// The input is opened once, before the output is asked for: a name that leads to another file
// by the time the output is chosen still converts the file that was chosen.
TEST_F(Menu, UncompressConvertsTheFileThatWasChosenNotWhatItsNameLeadsToLater) {
    const std::vector<uint8_t> chosen = Atr(boot_sector);
    std::vector<uint8_t> later = chosen;
    later[16] ^= 0xff;
    WriteGzip(home.path("disk.atz"), chosen);
    WriteGzip(home.path("later.atz"), later);
    Util_strlcpy(ui_last_disk, Path("disk.atz").c_str(), UTIL_PATH_SIZE);
    Run(Script({Choose(M_DISK),
                Choose(12),
                {Key(K_RETURN)},
                {Do([&] { ASSERT_EQ(rename(Path("later.atz").c_str(), Path("disk.atz").c_str()), 0); })},
                {Key(K_RETURN)},
                Message("Conversion successful"),
                Keys({K_ESC, K_ESC})}));
    EXPECT_EQ(support::ReadFile(home.path("disk.atr")), chosen);
}

TEST_F(Menu, UncompressRefusesOtherFilesAndKeepsNoPartOfAFailedConversion) {
    Util_strlcpy(ui_last_disk, Write("plain.xfd", std::vector<uint8_t>(92160, 0)).c_str(), UTIL_PATH_SIZE);
    Run(Script({Choose(M_DISK), Choose(12), Keys({K_RETURN, K_RETURN}),
                Message("This is not a compressed disk image"), Keys({K_ESC, K_ESC})}));
    EXPECT_NE(access(home.path("plain.atr").c_str(), F_OK), 0);
    // Five bytes that begin a .dcm file and then stop. The conversion fails while it is reading,
    // at a point where an output may already have been started, which is why the test looks for
    // leftovers.
    Util_strlcpy(ui_last_disk, Write("cut.dcm", {0xfa, 0x81, 0x01, 0x00, 0x47}).c_str(), UTIL_PATH_SIZE);
    Run(Script({Choose(M_DISK), Choose(12), Keys({K_RETURN, K_RETURN}), Message("Cannot convert this file"),
                Keys({K_ESC, K_ESC})}));
    EXPECT_NE(access(home.path("cut.atr").c_str(), F_OK), 0);
    // Nothing else was left in the directory either (no temporary file of the conversion).
    std::vector<std::string> names;
    DIR *dp = opendir(home.dir().c_str());
    ASSERT_NE(dp, nullptr);
    // Names that start with a dot are passed over, "." and ".." among them. readdir gives no
    // particular order, hence the sort before the comparison.
    while (struct dirent *de = readdir(dp))
        if (de->d_name[0] != '.') names.push_back(de->d_name);
    closedir(dp);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cut.dcm", "plain.xfd"}));
}

// ---- Cartridge Management ----

// An 8 KB raw ROM image whose bytes count up.
std::vector<uint8_t> Rom(int kb) {
    // The length follows the argument. Byte i is i * 7 + 1 modulo 256, so the image starts 1, 8,
    // 15; because 7 is odd, 256 bytes in a row are all different, and a piece mapped at a wrong
    // offset within a page shows. Byte 8191 is 250.
    std::vector<uint8_t> rom(kb * 1024);
    for (size_t i = 0; i < rom.size(); i++)
        rom[i] = (uint8_t)(i * 7 + 1);
    return rom;
}

TEST_F(Menu, InsertingARawImageAsksForOneOfTheTypesOfItsSize) {
    Util_strlcpy(ui_last_cartridge, Write("game.rom", Rom(8)).c_str(), UTIL_PATH_SIZE);
    Run(Script({Choose(M_CART),
                Choose(2),
                {Key(K_RETURN), Title("Select Cartridge Type"), Do([] {
                     EXPECT_EQ(Text(1, 2, 38).substr(0, strlen(cart_name[CART_STD_8])),
                               cart_name[CART_STD_8]);
                     EXPECT_EQ(FindRow(cart_name[CART_5200_8]), 3);
                     EXPECT_EQ(FindRow(cart_name[CART_RIGHT_8]), 4);
                     EXPECT_EQ(FindRow(cart_name[CART_PHOENIX_8]), 5);
                     // The list begins at row 2, so four types fill rows 2 to 5. A blank row
                     // inside the frame proves that no fifth type was offered for 8 KB.
                     EXPECT_EQ(Row(6), "|" + std::string(38, ' ') + "|");
                 }),
                 Key(K_RETURN), Title("Zelmorix Emulator"), Key(K_ESC)}}));
    EXPECT_EQ(cart_type, CART_STD_8);
    EXPECT_EQ(machine_type, MACHINE_XLXE);
    // The cartridge covers 0xA000 to 0xBFFF, 8192 bytes, so its first and last bytes are compared
    // to show that the whole range is mapped.
    EXPECT_EQ(memory[0xa000], Rom(8)[0]); // started: the image at 0xA000
    EXPECT_EQ(memory[0xbfff], Rom(8)[8191]);
}

TEST_F(Menu, CancellingTheTypeLeavesTheImageInWithoutType) {
    Util_strlcpy(ui_last_cartridge, Write("game.rom", Rom(8)).c_str(), UTIL_PATH_SIZE);
    // Return takes the file and opens the type list, the first Escape cancels the list and the
    // second leaves the main menu. The image stays loaded, but without a type it is not mapped, as
    // the last check of the test shows at 0xA000.
    Run(Script({Choose(M_CART), Choose(2), Keys({K_RETURN, K_ESC, K_ESC})}));
    EXPECT_EQ(cart_type, CART_NONE);
    EXPECT_NE(cart_image, nullptr);
    EXPECT_EQ(cart_image_size, 8192);
    EXPECT_NE(memory[0xa000], Rom(8)[0]);
}

TEST_F(Menu, ACartridgeOfTheOtherFamilySwitchesTheMachine) {
    RomFiles();
    Util_strlcpy(ui_last_cartridge, Write("game.rom", Rom(8)).c_str(), UTIL_PATH_SIZE);
    Run(Script(
        {Choose(M_CART), Choose(2), {Key(K_RETURN)}, Choose(1), {Key(K_ESC)}})); // the 5200's 8 KB type
    EXPECT_EQ(cart_type, CART_5200_8);
    EXPECT_EQ(machine_type, MACHINE_5200);
    // The switch changes the memory size along with the machine: 16 KB for the 5200, and 64 KB
    // again when the computer cartridge brings back the XL/XE.
    EXPECT_EQ(ram_size, 16);
    Run(Script({Choose(M_CART), Choose(2), Keys({K_RETURN, K_RETURN, K_ESC})})); // the computers' 8 KB type
    EXPECT_EQ(cart_type, CART_STD_8);
    EXPECT_EQ(machine_type, MACHINE_XLXE);
    EXPECT_EQ(ram_size, 64);
    // Choosing the 5200 by hand keeps a computer cartridge in.
    Run(Script({Choose(M_SYSTEM), Choose(7), {Key(K_ESC)}}));
    EXPECT_EQ(machine_type, MACHINE_5200);
    EXPECT_EQ(cart_type, CART_STD_8);
    EXPECT_NE(cart_image, nullptr);
}

TEST_F(Menu, InsertingReportsBadAndUnknownCartridgeFiles) {
    // The header is "CART", the type as four bytes with the highest first (here 1, the standard 8
    // KB cartridge), the checksum in the same order and four unused bytes. The bytes of Rom(8) add
    // up to 1044480 (0xFF000), so a checksum of 0 cannot be right.
    std::vector<uint8_t> cart = {'C', 'A', 'R', 'T', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> rom = Rom(8);
    cart.insert(cart.end(), rom.begin(), rom.end()); // checksum 0: wrong
    Util_strlcpy(ui_last_cartridge, Write("bad.car", cart).c_str(), UTIL_PATH_SIZE);
    Run(Script(
        {Choose(M_CART), Choose(2), {Key(K_RETURN)}, Message("Warning: bad CART checksum"), {Key(K_ESC)}}));
    // A wrong checksum is only a warning and the cartridge goes in. An unknown type, tried next,
    // is refused instead, and the user stays in the cartridge menu, which is why that script needs
    // two Escapes.
    EXPECT_EQ(cart_type, CART_STD_8);
    cart[7] = 99; // no such type
    Util_strlcpy(ui_last_cartridge, Write("unknown.car", cart).c_str(), UTIL_PATH_SIZE);
    Run(Script({Choose(M_CART),
                Choose(2),
                {Key(K_RETURN)},
                Message("Unknown cartridge format"),
                {Title("Cartridge Management"), Key(K_ESC), Key(K_ESC)}}));
}

TEST_F(Menu, CreateCartridgeWritesAHeaderWithTypeAndChecksum) {
    std::vector<uint8_t> rom = Rom(16);
    Util_strlcpy(ui_last_cartridge, Write("game.rom", rom).c_str(), UTIL_PATH_SIZE);
    // The 16 KB types start with the standard one; the second is OSS '034M'.
    Run(Script({Choose(M_CART),
                Choose(0),
                {Key(K_RETURN)},
                Choose(1),
                Type("out.car"),
                {Key(K_RETURN)},
                Message("Created \"out.car\""),
                Keys({K_ESC, K_ESC})}));
    std::vector<uint8_t> file = support::ReadFile(home.path("out.car"));
    ASSERT_EQ(file.size(), 16u + rom.size());
    // The checksum is the plain sum of the ROM bytes, stored highest byte first. Each 256 bytes of
    // Rom(16) hold every value once and add up to 32640; 64 such blocks make 2088960, or
    // 0x001FE000, so the four bytes expected in the header are 00 1F E0 00.
    uint32_t sum = 0;
    for (uint8_t b : rom)
        sum += b;
    const uint8_t header[16] = {'C',
                                'A',
                                'R',
                                'T',
                                0,
                                0,
                                0,
                                CART_OSS_034M,
                                (uint8_t)(sum >> 24),
                                (uint8_t)(sum >> 16),
                                (uint8_t)(sum >> 8),
                                (uint8_t)sum,
                                0,
                                0,
                                0,
                                0};
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 16),
              std::vector<uint8_t>(header, header + 16));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 16, file.end()), rom);
    // 1000 bytes are not a multiple of 1024. The message follows directly on the choice of the
    // file, before any type list, and no output name is asked for.
    Util_strlcpy(ui_last_cartridge, Write("odd.rom", std::vector<uint8_t>(1000, 0)).c_str(), UTIL_PATH_SIZE);
    Run(Script({Choose(M_CART),
                Choose(0),
                {Key(K_RETURN)},
                Message("ROM image must be full kilobytes long"),
                Keys({K_ESC, K_ESC})}));
}

TEST_F(Menu, ExtractRomWritesTheDataAfterTheHeader) {
    std::vector<uint8_t> rom = Rom(8);
    // The checksum is 0 and so wrong for this data, but extracting says nothing about it: the
    // script meets no message between the file and the name dialog.
    std::vector<uint8_t> cart = {'C', 'A', 'R', 'T', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    cart.insert(cart.end(), rom.begin(), rom.end());
    Util_strlcpy(ui_last_cartridge, Write("game.car", cart).c_str(), UTIL_PATH_SIZE);
    Run(Script({Choose(M_CART),
                Choose(1),
                {Key(K_RETURN)},
                Type("raw.rom"),
                {Key(K_RETURN)},
                Message("Created"),
                Keys({K_ESC, K_ESC})}));
    EXPECT_EQ(support::ReadFile(home.path("raw.rom")), rom);
    // Both refusals are covered: a header with no data after it, and ROM data with no header
    // before it.
    for (const std::vector<uint8_t> &not_cart :
         {std::vector<uint8_t>(cart.begin(), cart.begin() + 16), rom}) {
        Util_strlcpy(ui_last_cartridge, Write("not.car", not_cart).c_str(), UTIL_PATH_SIZE);
        Run(Script(
            {Choose(M_CART), Choose(1), {Key(K_RETURN)}, Message("Not a CART file"), Keys({K_ESC, K_ESC})}));
    }
}

TEST_F(Menu, ExtractRomRefusesAFileLargerThanAnyCartridgeWithoutReadingIt) {
    // A sparse file of 1 GB with a CART header: refused before anything is read or asked.
    const std::string huge = home.path("huge.car");
    int fd = open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const uint8_t header[16] = {'C', 'A', 'R', 'T', 0, 0, 0, 1};
    ASSERT_EQ(write(fd, header, sizeof header), (ssize_t)sizeof header);
    ASSERT_EQ(ftruncate(fd, (off_t)1 << 30), 0);
    close(fd);
    Util_strlcpy(ui_last_cartridge, huge.c_str(), UTIL_PATH_SIZE);
    Run(Script(
        {Choose(M_CART), Choose(1), {Key(K_RETURN)}, Message("Not a CART file"), Keys({K_ESC, K_ESC})}));
    // The largest cartridge (1 MB) with its header is still taken, and copied whole.
    std::vector<uint8_t> big(16 + 1024 * 1024);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (uint8_t)(i * 7 + (i >> 12));
    std::copy(header, header + 16, big.begin());
    Util_strlcpy(ui_last_cartridge, Write("big.car", big).c_str(), UTIL_PATH_SIZE);
    Run(Script({Choose(M_CART),
                Choose(1),
                {Key(K_RETURN)},
                Type("big.rom"),
                {Key(K_RETURN)},
                Message("Created"),
                Keys({K_ESC, K_ESC})}));
    EXPECT_EQ(support::ReadFile(home.path("big.rom")), std::vector<uint8_t>(big.begin() + 16, big.end()));
}

TEST_F(Menu, ConvertedImagesAreWrittenWholeOrNotAtAll) {
    // A read-only target (also for root) is refused and stays as it was.
    const std::string kept = Write("kept.atr", Atr(boot_sector));
    ASSERT_EQ(chmod(kept.c_str(), 0444), 0);
    Util_strlcpy(ui_last_disk, kept.c_str(), UTIL_PATH_SIZE);
    Run(Script({Choose(M_DISK),
                Choose(11),
                Type("kept.atr"),
                {Key(K_RETURN)},
                Message("Can't save \""),
                Keys({K_ESC, K_ESC})}));
    EXPECT_EQ(support::ReadFile(kept), Atr(boot_sector));
    // On a full disk the ROM of a CART file is not half written.
    std::vector<uint8_t> cart(16 + 8 * 1024, 0xa5); // a standard 8 KB cartridge
    const uint8_t header[8] = {'C', 'A', 'R', 'T', 0, 0, 0, 1};
    std::copy(header, header + 8, cart.begin());
    Util_strlcpy(ui_last_cartridge, Write("game.car", cart).c_str(), UTIL_PATH_SIZE);
    const std::string old = Write("raw.rom", std::vector<uint8_t>(100, 0x55));
    {
        support::FileSizeLimit disk(4096);
        if (!disk.active()) GTEST_SKIP() << "the file-size limit cannot be set here";
        Run(Script({Choose(M_CART),
                    Choose(1),
                    {Key(K_RETURN)},
                    Type("raw.rom"),
                    {Key(K_RETURN)},
                    Message("Can't save \""),
                    Keys({K_ESC, K_ESC})}));
    }
    EXPECT_EQ(support::ReadFile(old), std::vector<uint8_t>(100, 0x55));
    EXPECT_TRUE(support::Temporaries(home.dir(), "raw.rom").empty());
    EXPECT_TRUE(support::Temporaries(home.dir(), "kept.atr").empty());
}

TEST_F(Menu, RemoveCartridgeTakesItOutAndReboots) {
    // CART_Insert returns the size in kilobytes for a raw image, whose type it cannot know. The
    // test therefore sets the type itself and then starts the cartridge, the steps that the menu
    // takes after its type list.
    ASSERT_EQ(CART_Insert(Write("game.rom", Rom(16)).c_str()), 16);
    cart_type = CART_STD_16;
    CART_Start();
    // Cleared so that the 1 checked below must come from the restart that removing the cartridge
    // causes.
    memory[0x0244] = 0;
    Run(Script({Choose(M_CART), Choose(3), {Title("Zelmorix Emulator"), Key(K_ESC)}}));
    EXPECT_EQ(cart_type, CART_NONE);
    EXPECT_EQ(cart_image, nullptr);
    EXPECT_EQ(memory[0x0244], 1); // COLDST of the cold start
}

// ---- Tape ----

TEST_F(Menu, SelectTapeImageInsertsTheTapeOrSaysItCannot) {
    // The smallest tape the loader takes as a CAS file: one "FUJI" block with a length of zero.
    std::string tape = Write("game.cas", {'F', 'U', 'J', 'I', 0, 0, 0, 0});
    Util_strlcpy(ui_last_tape, tape.c_str(), UTIL_PATH_SIZE);
    Run(Script({Choose(M_TAPE), Keys({K_RETURN, K_ESC})}));
    EXPECT_STREQ(cassette_filename, tape.c_str());
    EXPECT_EQ(cassette_isCAS, 1);
    // A link to nothing is listed but cannot be read: the tape stays in.
    ASSERT_EQ(symlink(Path("gone").c_str(), home.path("dangling.cas").c_str()), 0);
    Util_strlcpy(ui_last_tape, Path("dangling.cas").c_str(), UTIL_PATH_SIZE);
    Run(Script({Choose(M_TAPE), {Key(K_RETURN)}, Message("Can't load"), {Key(K_ESC)}}));
    EXPECT_STREQ(cassette_filename, tape.c_str());
}

// ---- One open of each chosen file ----

// What the menus load is opened once, by the loader itself: no check opens it beforehand.
TEST_F(Menu, EachChosenFileIsOpenedOnce) {
    std::string disk = Write("once.atr", Atr()), cart = Write("once.rom", Rom(8));
    std::string tape = Write("once.cas", {'F', 'U', 'J', 'I', 0, 0, 0, 0});
    ASSERT_EQ(SaveAtariState(home.path("once.sta").c_str(), "wb", 1), 1);
    struct Case {
        const char *what;
        std::string path;
        char *last;
        std::vector<Step> steps;
    } cases[] = {
        // first: the state restores its own (empty) drives and cartridge slot
        {"state", Path("once.sta"), ui_last_state, Script({Choose(M_LOADSTATE), Keys({K_RETURN, K_ESC})})},
        {"disk", disk, ui_last_disk, Script({Choose(M_DISK), Keys({K_RETURN, K_RETURN, K_ESC, K_ESC})})},
        {"cartridge", cart, ui_last_cartridge,
         Script({Choose(M_CART), Choose(2), Keys({K_RETURN, K_RETURN, K_ESC})})},
        {"tape", tape, ui_last_tape, Script({Choose(M_TAPE), Keys({K_RETURN, K_ESC})})},
    };
    for (Case &c : cases) {
        Util_strlcpy(c.last, c.path.c_str(), UTIL_PATH_SIZE);
        support::OpenCounter opens(c.path);
        if (!opens.active()) GTEST_SKIP() << "no inotify here";
        Run(c.steps);
        EXPECT_EQ(opens.opens(), 1) << c.what;
    }
    EXPECT_STREQ(sio_filename[0], disk.c_str());
    EXPECT_EQ(cart_image_size, 8192);
    EXPECT_STREQ(cassette_filename, tape.c_str());
}

// ---- Select System ----

TEST_F(Menu, SelectSystemStartsOnTheMachineAndRebootsTheChosenOne) {
    RomFiles();
    Run(Script({Choose(M_SYSTEM),
                {Title("Select System"), Do([] {
                     // Entries start at row 2, so row 9 is entry 7, the 64 KB machine that the
                     // fixture sets up. Scripts in other tests count from there: the 5200 is entry
                     // 14, seven Downs further, and "Video system:" is entry 15 at row 17, eight
                     // Downs further.
                     EXPECT_EQ(FindRow("ZelmorixXL (64 KB)"), 9);
                     EXPECT_TRUE(ReadCell(1, 9).inverse);
                 }),
                 Key(K_DOWN), Key(K_RETURN), Key(K_ESC)}}));
    EXPECT_EQ(machine_type, MACHINE_XLXE);
    EXPECT_EQ(ram_size, 128);
    memory[0x83] = 0;
    support::RunFrames(3);
    EXPECT_EQ(memory[0x83], 1) << "the OS did not cold-start"; // our XL OS keeps COLDST there
    // Every entry sets its machine and memory.
    struct Case {
        int index, type, ram;
    };
    const Case cases[] = {{0, MACHINE_OSA, 16},    {5, MACHINE_OSB, 52},     {6, MACHINE_XLXE, 16},
                          {11, MACHINE_XLXE, 321}, {13, MACHINE_XLXE, 1088}, {14, MACHINE_5200, 16}};
    for (const Case &c : cases) {
        machine_type = MACHINE_XLXE;
        ram_size = 128; // the menu starts on the 130XE, entry 8
        // Entry 8 is at row 10. The number of keys is the distance from it: entry 5 takes three
        // Ups and entry 11 three Downs. The choice between the two directions keeps the count from
        // going negative.
        Run(Script({Choose(M_SYSTEM),
                    {Do([] { EXPECT_TRUE(ReadCell(1, 10).inverse); })},
                    c.index < 8 ? std::vector<Step>(8 - c.index, Key(K_UP)) : Down(c.index - 8),
                    Keys({K_RETURN, K_ESC})}));
        EXPECT_EQ(machine_type, c.type) << c.index;
        EXPECT_EQ(ram_size, c.ram) << c.index;
    }
}

TEST_F(Menu, AMachineWhoseRomIsMissingSaysSoAndTheMachineBeforeRunsAgain) {
    RomFiles();
    Util_strlcpy(atari_5200_filename, Path("missing.rom").c_str(), UTIL_PATH_SIZE);
    emubios_h = nullptr; // without our own BIOS to stand in for the image
    Run(Script({Choose(M_SYSTEM), Choose(7), Message("Can't load \""), {Key(K_ESC)}})); // the 5200
    EXPECT_EQ(machine_type, MACHINE_XLXE);
    EXPECT_EQ(ram_size, 64);
    memory[0x83] = 0;
    support::RunFrames(3);
    EXPECT_EQ(memory[0x83], 1) << "the XL/XE did not start again"; // our XL OS keeps COLDST there
}

TEST_F(Menu, VideoSystemTogglesAndTheMachineRestartsWhenItChanged) {
    RomFiles();
    // A marker in RAM that initialising the machine clears. The first visit presses Return three
    // times: NTSC, PAL, NTSC. The first press already gave NTSC, so the machine began on PAL, the
    // visit ends with a change, and the marker has to be gone.
    memory[0x3000] = 0x77;
    Run(Script({Choose(M_SYSTEM),
                Choose(8), // from the 64 KB entry to "Video system:"
                {Do([] {
                     EXPECT_EQ(tv_mode, TV_NTSC);
                     EXPECT_NE(Row(17).find("NTSC"), std::string::npos) << Row(17);
                 }),
                 Key(K_RETURN), Do([] { EXPECT_NE(Row(17).find("PAL"), std::string::npos); }), Key(K_RETURN),
                 Key(K_ESC), Key(K_ESC)}}));
    EXPECT_EQ(tv_mode, TV_NTSC);
    EXPECT_EQ(memory[0x3000], 0) << "the machine was not initialised again";
    memory[0x3000] = 0x77;
    // Return inside Choose and the one after it make two toggles, so the system is the same on
    // leaving as on entering. Only the net change counts: the machine is not restarted and the
    // marker stays.
    Run(Script({Choose(M_SYSTEM), Choose(8), Keys({K_RETURN, K_ESC, K_ESC})})); // toggled twice
    EXPECT_EQ(tv_mode, TV_NTSC);
    EXPECT_EQ(memory[0x3000], 0x77);
}

// ---- Sound Settings ----

TEST_F(Menu, SoundSettingsToggleAtOnceWithoutAReboot) {
    Pokey_sound_init(POKEY_CLOCK, 44100, 1, 1);
    POKEY_PutByte(0xd201, 0x1f); // volume-only at 30: it must still play after the switches
    memory[0x0244] = 0;
    Run(Script({Choose(M_SOUND),
                {Title("Sound Settings"), Do([] {
                     EXPECT_EQ(Text(36, 2, 3), "No ");
                     EXPECT_EQ(Text(36, 3, 3), "No ");
                     EXPECT_EQ(Text(36, 4, 3), "Yes");
                 })},
                Choose(0),
                {Do([] {
                    EXPECT_EQ(Text(36, 2, 3), "Yes") << "the menu stays open";
                    EXPECT_EQ(Pokey_process_ptr, Pokey_process_hifi_16);
                })},
                Choose(1), // "Dual POKEY": no audio device here, so only the setting
                Choose(1),
                {Do([] {
                     EXPECT_EQ(Text(36, 3, 3), "Yes");
                     EXPECT_EQ(Text(36, 4, 3), "No ");
                 }),
                 Key(K_ESC), Key(K_ESC)}}));
    EXPECT_EQ(enable_new_pokey, 1);
    EXPECT_EQ(stereo_enabled, 1);
    EXPECT_EQ(console_sound_enabled, 0);
    EXPECT_EQ(memory[0x0244], 0) << "no reboot";
    int16_t s[400];
    Pokey_process(s, 400);
    EXPECT_EQ(s[398], 30 * 256) << "the volume-only level plays on through the new resampling";
}

TEST_F(Menu, SoundRecordingDoesNothing) {
    Run(Script({Choose(M_RECORD), {Title("Zelmorix Emulator"), Key(K_ESC)}}));
}

// ---- Display Settings ----

TEST_F(Menu, DisplaySettingsSetArtifactingRefreshRateAndOverlays) {
    // Each Choose counts from the entry used last. Return on the first two entries opens a list
    // that starts on the present value: three Downs from "none" give mode 3, and two Downs from
    // rate 1 give rate 3. The sector counter is switched on and off again, which is why it ends as
    // 0 while the others end as 1.
    Run(Script({Choose(M_DISPLAY),
                {Title("Display Settings"), Do([] {
                     EXPECT_EQ(Text(35, 2, 4), "none");
                     EXPECT_EQ(Text(35, 3, 4), "1:1 ");
                 })},
                Choose(0),
                Choose(3), // the popup: "GTIA"
                {Do([] { EXPECT_EQ(Text(35, 2, 4), "GTIA"); })},
                Choose(1),
                Choose(2), // refresh rate 3
                {Do([] { EXPECT_EQ(Text(35, 3, 4), "1:3 "); })},
                Choose(1), // accurate skipped frames
                Choose(1), // speed
                Choose(1), // disk light
                Choose(1), // sector counter
                {Do([] { EXPECT_EQ(Text(36, 7, 3), "Yes"); })},
                Choose(0), // and off again
                {Do([] { EXPECT_EQ(Text(36, 7, 3), "No "); })},
                Keys({K_ESC, K_ESC})}));
    EXPECT_EQ(global_artif_mode, 3);
    EXPECT_EQ(refresh_rate, 3);
    EXPECT_EQ(sprite_collisions_in_skipped_frames, 1);
    EXPECT_EQ(show_atari_speed, 1);
    EXPECT_EQ(show_disk_led, 1);
    EXPECT_EQ(show_sector_counter, 0);
}

TEST_F(Menu, AccurateSkippedFramesAtRateOneSaysSoAndStillToggles) {
    // The refresh rate is still 1 in a new machine, and that brings up the message. The test above
    // picks rate 3 before it comes to this entry, so no message gets in the way of its script.
    Run(Script(
        {Choose(M_DISPLAY), Choose(2), Message("No effect with refresh rate 1"), Keys({K_ESC, K_ESC})}));
    EXPECT_EQ(sprite_collisions_in_skipped_frames, 1);
}

// ---- Controller Configuration ----

TEST_F(Menu, ControllerSettingsStepAutofireAndChooseTheMouseDevice) {
    Run(Script({Choose(M_CONTROLLER),
                {Title("Controller Configuration"), Do([] { EXPECT_EQ(Text(36, 2, 3), "No "); }),
                 Key(K_RETURN), Do([] {
                     for (int port = 0; port < 4; port++)
                         EXPECT_EQ(joy_autofire[port], AUTOFIRE_FIRE);
                     EXPECT_EQ(Text(35, 2, 4), "Fire");
                 }),
                 Key(K_RETURN), Do([] { EXPECT_EQ(Text(33, 2, 6), "Always"); }), Key(K_RETURN),
                 Do([] { EXPECT_EQ(joy_autofire[3], AUTOFIRE_OFF); })},
                Choose(1), // MultiJoy4
                Choose(1),
                Choose(4), // mouse device: "Light pen"
                {Do([] { EXPECT_NE(Row(4).find("Light pen"), std::string::npos); })},
                Choose(1),
                Choose(2), // port 3
                Choose(1),
                Choose(2), // speed 5
                Choose(1),
                Choose(1), // the two keyboard joysticks, over the heading between them
                {Do([] { EXPECT_EQ(Text(1, 8, 6), " stick"); }), Key(K_ESC), Key(K_ESC)}}));
    EXPECT_EQ(joy_multijoy, 1);
    EXPECT_EQ(mouse_mode, MOUSE_PEN);
    EXPECT_EQ(mouse_port, 2);
    EXPECT_EQ(mouse_speed, 5);
    EXPECT_EQ(kbd_joy_0_enabled, 0);
    EXPECT_EQ(kbd_joy_1_enabled, 1);
}

// The lines under the keyboard joysticks name what really moves and fires them: the PC keys
// on a desktop (by the host's names), the handheld's buttons there, as the mapping set has it.
TEST_F(Menu, KeyboardJoystickLinesNameTheKeysThatMoveAndFire) {
    input_test::OpenSdl(); // SDL names its keys once its video is up
    support::Restore<const char *(*)(int)> names{host.key_name};
    host.key_name = [](int key) -> const char * { return SDL_GetKeyName((SDLKey)key); };
    psp_kbd_reset_mapping(); // the default sets, as after start-up
    struct Case {
        int desktop, cursor;
        const char *stick, *fire1, *fire2;
    };
    const Case cases[] = {
        {1, 0, " stick up, down, left, right", " fire right ctrl/left alt", " fire right alt"},
        {1, 1, " stick none, none, none, none", " fire right ctrl/left alt", " fire right alt"},
        {0, 0, " stick UP, DOWN, LEFT, RIGHT", " fire X/JOY_FIRE", " fire A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.desktop) + std::to_string(c.cursor));
        support::Restore<int> desktop{desktop_input, c.desktop};
        support::Restore<int> cursor{ATARI.psp_joystick_cursor, c.cursor};
        Run(Script({Choose(M_CONTROLLER),
                    {Do([c] {
                         EXPECT_EQ(Row(8).substr(1, strlen(c.stick)), c.stick);
                         EXPECT_EQ(Row(9).substr(1, strlen(c.fire1)), c.fire1);
                         EXPECT_EQ(Row(11).substr(1, strlen(c.fire2)), c.fire2);
                     }),
                     Key(K_ESC), Key(K_ESC)}}));
    }
}

// ---- Emulator Settings ----

enum {
    // Like the main menu's names, these are numbers of Downs from the first entry and must follow
    // the order on the screen. They also give the row, which is the value plus 2: S_H is 4 and
    // shows at row 6, S_PRINT is 11 and shows at row 13.
    S_BASIC,
    S_TAPE,
    S_RTIME,
    S_SIO,
    S_H,
    S_P,
    S_H1,
    S_H2,
    S_H3,
    S_H4,
    S_ADVANCED,
    S_PRINT,
    S_OSA,
    S_OSB,
    S_XL,
    S_5200,
    S_BASICROM,
    S_FIND,
    S_DIRS,
    S_SAVE,
};

// The first four entries are toggled one after the other. The H: entry is not a plain check box:
// Return steps it from read-only to read/write, to off and back to read-only, so two variables are
// checked at each step. The tape entry sets hold_start and hold_start_on_reboot together.
TEST_F(Menu, EmulatorSettingsCheckBoxesAndTheHostDeviceSteps) {
    Run(Script({Choose(M_SETTINGS),
                {Title("Emulator Settings"), Key(K_RETURN)},
                Choose(1),
                Choose(1),
                Choose(1),
                {Do([] { EXPECT_EQ(Text(30, 6, 9), "Read-only"); }), Key(K_DOWN), Key(K_RETURN), Do([] {
                     EXPECT_EQ(h_read_only, 0);
                     EXPECT_EQ(Text(29, 6, 10), "Read/write");
                 }),
                 Key(K_RETURN), Do([] {
                     EXPECT_EQ(enable_h_patch, 0);
                     EXPECT_EQ(Text(36, 6, 3), "No ");
                 }),
                 Key(K_RETURN), Do([] {
                     EXPECT_EQ(enable_h_patch, 1);
                     EXPECT_EQ(h_read_only, 1);
                 })},
                Choose(1),
                Keys({K_ESC, K_ESC})}));
    EXPECT_EQ(disable_basic, 0);
    EXPECT_EQ(hold_start, 1);
    EXPECT_EQ(hold_start_on_reboot, 1);
    EXPECT_EQ(rtime_enabled, 0);
    EXPECT_EQ(enable_sio_patch, 0);
    EXPECT_EQ(enable_p_patch, 0);
    // Leaving copied the OS in again without the serial-bus patch.
    EXPECT_EQ(memory[0xe459], atari_os[0x2459]);
}

TEST_F(Menu, HostDirectoriesAndRomPathsAreChosenOrEmptied) {
    mkdir(home.path("hd").c_str(), 0755);
    std::string os = Write("os.rom", std::vector<uint8_t>(10240, 0));
    ASSERT_EQ(symlink(Path("gone").c_str(), home.path("dangling.rom").c_str()), 0);
    // Given a value so that the Backspace on H2 has something to clear. After H1's dialog the
    // cursor is still on H1, and one Down reaches H2.
    Util_strlcpy(atari_h_dir[1], "/somewhere", UTIL_PATH_SIZE);
    // H1: the directory dialog opens on the current directory ("[..]", "[hd]"): down, in, take it.
    Run(Script({Choose(M_SETTINGS),
                Choose(S_H1),
                Keys({K_DOWN, K_RETURN, K_SPACE}),
                {Do([&] { EXPECT_EQ(std::string(atari_h_dir[0]), Path("hd")); })},
                Keys({K_DOWN, K_BACKSPACE}),
                {Do([] { EXPECT_STREQ(atari_h_dir[1], ""); })},
                Keys({K_ESC, K_ESC})}));
    Util_strlcpy(atari_osa_filename, os.c_str(), UTIL_PATH_SIZE);
    // The OS/A slot: the browser starts on its file; up is the dangling link, which cannot be read.
    Run(Script({Choose(M_SETTINGS),
                Choose(S_OSA),
                Keys({K_UP, K_RETURN}),
                Message("Can't load"),
                {Do([&] { EXPECT_STREQ(atari_osa_filename, os.c_str()); })},
                Keys({K_BACKSPACE}),
                {Do([] { EXPECT_STREQ(atari_osa_filename, ""); })},
                Keys({K_ESC, K_ESC})}));
}

TEST_F(Menu, PrintCommandIsTakenOnlyWhenSafe) {
    // The edit line opens with the present command in it, so K_CLEAR has to come before the typing
    // in both rounds; otherwise the new text would be added to the old. A command with %s is
    // taken, one with %d is refused, and the refusal leaves "cat %s" in force.
    Run(Script({Choose(M_SETTINGS),
                Choose(S_PRINT),
                {Shows("Print command"), Key(K_CLEAR)},
                Type("cat %s"),
                {Key(K_RETURN), Do([] { EXPECT_NE(Row(13).find("cat %s"), std::string::npos) << Row(13); })},
                Keys({K_RETURN, K_CLEAR}),
                Type("rm %d"),
                {Key(K_RETURN)},
                Message("Specified command is not allowed"),
                Keys({K_ESC, K_ESC})}));
    EXPECT_STREQ(print_command, "cat %s");
}

TEST_F(Menu, FindRomImagesFillsEverySlotFromTheChosenDirectory) {
    mkdir(home.path("roms").c_str(), 0755);
    // The files hold 16 zero bytes each, so it is the name that assigns them to a slot, not size
    // or contents. Upper and lower case both match, and the stored path keeps the case of the
    // file. roms/other.rom need not exist, because only its directory is used.
    for (const char *name : {"atarixl.rom", "ATARIOSB.ROM", "5200.rom"})
        home.Write(std::string("roms/") + name, std::vector<uint8_t>(16, 0));
    Util_strlcpy(atari_xlxe_filename, Path("roms/other.rom").c_str(), UTIL_PATH_SIZE);
    // The directory dialog starts in the XL/XE ROM's directory.
    Run(Script({Choose(M_SETTINGS), Choose(S_FIND), {Title("roms"), Key(K_SPACE)}, Keys({K_ESC, K_ESC})}));
    EXPECT_EQ(std::string(atari_xlxe_filename), Path("roms/atarixl.rom"));
    EXPECT_EQ(std::string(atari_osb_filename), Path("roms/ATARIOSB.ROM"));
    EXPECT_EQ(std::string(atari_5200_filename), Path("roms/5200.rom"));
}

TEST_F(Menu, ConfigureDirectoriesAddsChangesReordersAndDeletes) {
    for (const char *d : {"one", "two"})
        mkdir(home.path(d).c_str(), 0755);
    std::string one = Path("one"), two = Path("two");
    // The menu: heading, "[add directory]", heading, "[add directory]", help, back.
    auto add = [](int down, int child) {
        // Return goes into the directory and Space takes the one shown. The dialog lists "[..]",
        // "[one]" and "[two]" with the cursor on the first, so child is 1 for "one" and 2 for
        // "two". The dialog opens on the same directory for the second addition, and the count
        // starts afresh.
        return Script({Choose(down), Down(child), Keys({K_RETURN, K_SPACE})}); // into the child, take it
    };
    Run(Script(
        {Choose(M_SETTINGS),
         Choose(S_DIRS),
         {Title("Configure Directories"), Key(K_UP)}, // from "Back" to "What's this?"
         Keys({K_UP, K_UP, K_UP}),
         add(0, 1), // over the heading to the software list's "[add directory]"
         add(0, 2), // which stays chosen: "two"
         {Key(K_UP), Do([&] {
              // With two directories in the list the tip row offers reordering; further down, when
              // one is left, that key is no longer named. The cursor is on "two" here, just above
              // "[add directory]".
              EXPECT_EQ(n_atari_files_dir, 2);
              EXPECT_NE(Row(UI_TIP_ROW).find("Ret:change Bksp:delete Space:reorder"), std::string::npos);
          }),
          Key(K_UP), Key(K_SPACE), // "one" taken up
          Do([] { EXPECT_NE(Row(UI_TIP_ROW).find("Up/Down:move Space:release"), std::string::npos); }),
          Key(K_DOWN), Key(K_SPACE), // moved below "two" and let go
          Do([&] {
              // The cursor moves along with the directory that was taken up. It is therefore on
              // "one" after the release, and the Backspace that follows deletes "one" and not
              // "two".
              EXPECT_EQ(std::string(atari_files_dir[0]), two);
              EXPECT_EQ(std::string(atari_files_dir[1]), one);
          }),
          Key(K_BACKSPACE), // "one" deleted
          Do([&] {
              EXPECT_EQ(n_atari_files_dir, 1);
              EXPECT_NE(Row(UI_TIP_ROW).find("Return:change Backspace:delete"), std::string::npos);
          })},
         Choose(3), // over "[add directory]" twice to "What's this?"
         {Title("Configure Directories - Help"), Shows("at Tab key press in file selectors."), Key(K_SPACE)},
         Choose(1),
         Keys({K_ESC, K_ESC})}));
    EXPECT_EQ(n_atari_files_dir, 1);
    EXPECT_EQ(std::string(atari_files_dir[0]), two);
    EXPECT_EQ(n_saved_files_dir, 0);
}

TEST_F(Menu, SaveConfigurationWritesTheFileThatReadsBack) {
    Util_strlcpy(rtconfig_filename, Path("zelmorix.cfg").c_str(), UTIL_PATH_SIZE);
    // The first Return toggles BASIC and leaves the cursor on that entry, so the distance to the
    // save entry is counted from S_BASIC.
    Run(Script({Choose(M_SETTINGS),
                {Key(K_RETURN)},
                Choose(S_SAVE - S_BASIC),
                Message("Configuration file updated"),
                Keys({K_ESC, K_ESC})}));
    EXPECT_EQ(disable_basic, 0);
    // Set to the opposite of the saved value, so the 0 after reading can only have come from the
    // file.
    disable_basic = 1;
    ASSERT_EQ(Zelmorix_ReadConfig(rtconfig_filename), 1);
    EXPECT_EQ(disable_basic, 0);
    std::vector<uint8_t> file = support::ReadFile(rtconfig_filename);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 32), "Zelmorix Emulator, Version 2.0.2");
    // The directories on this path do not exist, so the file cannot be created.
    Util_strlcpy(rtconfig_filename, Path("no/such/dir.cfg").c_str(), UTIL_PATH_SIZE);
    Run(Script({Choose(M_SETTINGS), Choose(S_SAVE), Message("Error writing configuration file"),
                Keys({K_ESC, K_ESC})}));
}

TEST_F(Menu, AdvancedHostOptionsEditThePathAndResetCurrentDirectories) {
    // Index 1 belongs to the second host drive. A directory other than the root is needed for the
    // reset by Backspace to be visible.
    Util_strlcpy(h_current_dir[1], "GAMES/", UTIL_PATH_SIZE);
    Run(Script({Choose(M_SETTINGS),
                Choose(S_ADVANCED),
                {Title("Advanced H: options"), Shows("0 currently open files"), Key(K_RETURN), Key(K_CLEAR)},
                Type("H2:>BIN"),
                {Key(K_RETURN), Key(K_DOWN), Key(K_DOWN), Key(K_DOWN),
                 Do([] { EXPECT_NE(Row(UI_TIP_ROW).find("Backspace: reset to root"), std::string::npos); }),
                 Key(K_BACKSPACE), Key(K_ESC), Key(K_ESC), Key(K_ESC)}}));
    EXPECT_STREQ(h_exe_path, "H2:>BIN");
    EXPECT_STREQ(h_current_dir[1], "");
}

// ---- States and screenshots ----

TEST_F(Menu, StateIsSavedAndLoadedBack) {
    // The byte marks the saved state. It is cleared between saving and loading, so finding it
    // again proves that the memory came out of the file.
    memory[0x3000] = 0x5a;
    Util_strlcpy(ui_last_state, "game.sta", UTIL_PATH_SIZE);
    Run(Script({Choose(M_SAVESTATE), Keys({K_RETURN, K_ESC})}));
    std::vector<uint8_t> file = support::ReadFile(home.path("game.sta"));
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file[0], 0x1f); // gzip
    EXPECT_EQ(file[1], 0x8b);
    memory[0x3000] = 0;
    // The save dialog took a bare name and wrote into the current directory. The browser for
    // loading gets the full path, so that it starts on that file.
    Util_strlcpy(ui_last_state, Path("game.sta").c_str(), UTIL_PATH_SIZE);
    Run(Script({Choose(M_LOADSTATE), Keys({K_RETURN, K_ESC})}));
    EXPECT_EQ(memory[0x3000], 0x5a);
}

TEST_F(Menu, StateDialogsRefuseDirectoriesAndOtherFiles) {
    mkdir(home.path("dir").c_str(), 0755);
    // The name given is that of a directory, which cannot be opened for writing; the message has
    // to appear and the menu stay open.
    Util_strlcpy(ui_last_state, "dir", UTIL_PATH_SIZE);
    Run(Script({Choose(M_SAVESTATE), {Key(K_RETURN)}, Message("Can't save \"dir\""), {Key(K_ESC)}}));
    Util_strlcpy(ui_last_state, Write("not.sta", std::vector<uint8_t>(64, 7)).c_str(), UTIL_PATH_SIZE);
    memory[0x3000] = 0x11;
    Run(Script({Choose(M_LOADSTATE), {Key(K_RETURN)}, Message("Can't load"), {Key(K_ESC)}}));
    EXPECT_EQ(memory[0x3000], 0x11);
}

// The 336 x 240 colour values of a PCX screenshot.
std::vector<uint8_t> PcxPixels(const std::vector<uint8_t> &file) {
    // Undoes the run-length coding after the 128-byte header. A byte with its two top bits set is
    // a count in its low six bits for the value that follows: C5 20 gives five pixels of 20. Other
    // bytes are single pixels. Decoding stops at 336 * 240 = 80640 values, before the palette at
    // the end of the file.
    std::vector<uint8_t> pixels;
    for (size_t i = 128; i < file.size() && pixels.size() < 336u * 240u; i++) {
        // The second condition guards the last byte of a file that was cut off: a count without a
        // value after it is then taken as a pixel, and nothing is read past the end.
        if ((file[i] & 0xc0) == 0xc0 && i + 1 < file.size()) {
            pixels.insert(pixels.end(), file[i] & 0x3f, file[i + 1]);
            i++;
        } else {
            pixels.push_back(file[i]);
        }
    }
    return pixels;
}

TEST_F(Menu, ScreenshotsShowTheEmulatedPictureNotTheMenu) {
    Util_strlcpy(ui_last_screenshot, "shot.pcx", UTIL_PATH_SIZE);
    Run(Script({Choose(M_SHOT), Keys({K_RETURN, K_ESC})}));
    std::vector<uint8_t> pixels = PcxPixels(support::ReadFile(home.path("shot.pcx")));
    ASSERT_EQ(pixels.size(), 336u * 240u);
    // The menu's text area (from line 24, buffer column 32, picture column 8) holds the
    // machine's background there, not the menu's blue.
    for (int line : {24, 100, 215})
        EXPECT_NE(pixels[line * 336 + 8 + 100], UI_COLOUR_BACK) << line;
    Util_strlcpy(ui_last_screenshot, "shot.png", UTIL_PATH_SIZE);
    Run(Script({Choose(M_SHOTI), Keys({K_RETURN, K_ESC})}));
    std::vector<uint8_t> png = support::ReadFile(home.path("shot.png"));
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    // The extension chooses the picture format. One that is not known has to give the message and
    // leave no file behind.
    Util_strlcpy(ui_last_screenshot, "shot.txt", UTIL_PATH_SIZE);
    Run(Script({Choose(M_SHOT), {Key(K_RETURN)}, Message("Can't save \"shot.txt\""), {Key(K_ESC)}}));
    EXPECT_NE(access(home.path("shot.txt").c_str(), F_OK), 0);
}

// ---- Resets, monitor, about, exit ----

TEST_F(Menu, ResetsLeaveTheMenuAfterResettingTheMachine) {
    // The vector is stored low byte first, and the shift binds tighter than the or. 0x1234 is put
    // into regPC as a mark that only a reset replaces. The byte at 0x0244 then tells the two
    // resets apart: it stays 0 after the warm one and becomes 1 after the cold one.
    const uint16_t reset_vector = (uint16_t)(memory[0xfffc] | memory[0xfffd] << 8);
    regPC = 0x1234;
    memory[0x0244] = 0;
    Run(Choose(M_RESETW));
    EXPECT_EQ(regPC, reset_vector); // RESET of an XL/XE resets the processor
    EXPECT_EQ(memory[0x0244], 0);
    regPC = 0x1234;
    Run(Choose(M_RESETC));
    EXPECT_EQ(regPC, reset_vector);
    EXPECT_EQ(memory[0x0244], 1);
}

// A stream for the monitor's commands while it lives, as a terminal would give them.
class MonitorConsole {
  public:
    MonitorConsole() : keep_(monitor_in, tmpfile()) {}
    ~MonitorConsole() {
        if (monitor_in != nullptr) fclose(monitor_in);
    }
    MonitorConsole(const MonitorConsole &) = delete;
    MonitorConsole &operator=(const MonitorConsole &) = delete;

  private:
    support::Restore<FILE *> keep_;
};

TEST_F(Menu, EnterMonitorRunsItAndGoesOnWhenItSaysSo) {
    MonitorConsole console;
    static int monitored = 0;
    monitored = 0;
    host.monitor = [] {
        monitored++;
        return 1;
    };
    Run(Choose(M_MONITOR));
    EXPECT_EQ(monitored, 1);
}

// The pause item pauses (and, chosen again, resumes) and leaves the menu: the script ends there.
TEST_F(Menu, PauseItemSwitchesThePauseAndLeaves) {
    host_paused = 0;
    Run(Choose(M_PAUSE));
    EXPECT_EQ(host_paused, 1);
    Run(Choose(M_PAUSE));
    EXPECT_EQ(host_paused, 0);
}

// Started without a terminal (from a desktop's launcher), nobody could type a command: the
// menu says so and stays, and the machine goes on.
TEST_F(Menu, EnterMonitorWithoutATerminalRefusesAndTheMenuStays) {
    static int monitored = 0;
    monitored = 0;
    host.monitor = [] {
        monitored++;
        return 1;
    };
    const int saved_stdin = dup(STDIN_FILENO);
    const int null_input = open("/dev/null", O_RDONLY);
    ASSERT_GE(null_input, 0);
    dup2(null_input, STDIN_FILENO);
    close(null_input);
    testing::internal::CaptureStderr();
    Run(Script({Choose(M_MONITOR),
                Message("No terminal for the monitor"),
                {Title("Zelmorix Emulator"), Key(K_ESC)}}));
    const std::string said = testing::internal::GetCapturedStderr();
    dup2(saved_stdin, STDIN_FILENO);
    close(saved_stdin);
    EXPECT_EQ(monitored, 0);
    EXPECT_NE(said.find("start the program from one"), std::string::npos) << said;
}

TEST_F(Menu, AboutShowsTheTitleLine) {
    Run(Script({Choose(M_ABOUT),
                {Title("About the Emulator"), Shows("Zelmorix Emulator, Version 2.0.2"), Key(K_SPACE),
                 Key(K_ESC)}}));
}

class MenuDeath : public Menu {
  protected:
    // The fixture's own set-up has to be called here, because this override replaces it.
    void SetUp() override {
        Menu::SetUp();
        support::UseDeathTestsInAFreshProcess();
    }
};

TEST_F(MenuDeath, ExitEmulatorAndAMonitorThatQuitsEndTheProgram) {
    EXPECT_EXIT(Run(Choose(M_EXIT)), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            MonitorConsole console;
            host.monitor = [] { return 0; };
            Run(Choose(M_MONITOR));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MenuDeath, TheExitKeyInsideAFileDialogClosesItAndEndsTheProgram) {
    Util_strlcpy(ui_last_program, Write("x.atr", Atr()).c_str(), UTIL_PATH_SIZE);
    // The process ends inside ui(), so Run's check for unused steps is not reached. The exit code
    // is the whole result.
    EXPECT_EXIT(Run({Key(K_RETURN), Key(KC_EXIT)}), ::testing::ExitedWithCode(0), "");
}

// ---- Shortcuts ----

TEST_F(Menu, AShortcutRunsItsFunctionAtOnceAndThenLeavesTheMenu) {
    Util_strlcpy(ui_last_screenshot, "quick.png", UTIL_PATH_SIZE);
    // The screenshot is saved and the menu is then left without an Escape in the script.
    Run({Key(KC_SCREENSHOT), Shows("Save as"), Key(K_RETURN)});
    EXPECT_EQ(access(home.path("quick.png").c_str(), F_OK), 0);
    // Deep inside the display settings' number dialog, a warm reset unwinds every dialog.
    const uint16_t reset_vector = (uint16_t)(memory[0xfffc] | memory[0xfffd] << 8);
    regPC = 0x1234;
    // Choose(1) has opened the list of refresh rates when the key arrives. The rate staying at 1
    // shows that the list was given up without taking a value, and alt_function back at -1 shows
    // that no shortcut is left waiting for the next time.
    Run(Script({Choose(M_DISPLAY), Choose(1), {Key(KC_WARMSTART)}}));
    EXPECT_EQ(regPC, reset_vector);
    EXPECT_EQ(refresh_rate, 1);
    EXPECT_EQ(alt_function, -1);
}

// ---- The crash dialog ----

// A 400/800 of plain RAM with the fixture: its resets take the vectors the test gives.
class Crash : public ::testing::Test {
  protected:
    // The fixture counts its starts in $82, meets the illegal opcode at $2006, counts in $81 once
    // it gets past it and ends in a JMP * at $2009. The tests read from these two bytes which way
    // the dialog went.
    void SetUp() override {
        support::PowerOnFixture("ui_crash", 0x2000, 0x2000);
        InstallTestCharset();
    }
    // Run the fixture until it traps (JMP *) or the dialog leaves the processor on the opcode.
    void RunProgram() { support::RunUntilTrap(1000); }
    support::FreshMachine machine{MACHINE_OSB, 48};
};

TEST_F(Crash, AnIllegalOpcodeOpensTheDialogAndContinueGoesOnAfterIt) {
    // The user has to be there before the program runs, since the dialog opens in the middle of an
    // instruction. Its entries start at row 3, below the message, in the order reset, reboot,
    // menu, monitor, continue, exit; the tests below reach them with 0 to 5 Downs.
    ScriptedUser user({Title("!!! The Atari computer has crashed !!!"), Do([] {
                           EXPECT_EQ(Text(1, 2, 31), "Code $02 (CIM) at address $2006");
                           EXPECT_EQ(Text(1, 3, 38), "Reset (Warm Start)" + std::string(18, ' ') + "F5");
                           EXPECT_TRUE(ReadCell(1, 3).inverse);
                       }),
                       Key(K_DOWN), Key(K_DOWN), Key(K_DOWN), Key(K_DOWN),
                       Key(K_RETURN)}); // "Continue After CIM"
    RunProgram();
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(memory[0x81], 1);
    EXPECT_EQ(regPC, 0x2009); // the JMP *
    EXPECT_EQ(crash_code, -1);
}

TEST_F(Crash, EscapeAndTabContinueToo) {
    for (int key : {K_ESC, K_TAB}) {
        // A new start for each key: it sets the counters back, so that $81 is 1 in both rounds and
        // not 2 in the second.
        support::PowerOnFixture("ui_crash", 0x2000, 0x2000);
        ScriptedUser user({Key(key)});
        RunProgram();
        EXPECT_EQ(memory[0x81], 1);
        EXPECT_TRUE(user.Done());
    }
}

TEST_F(Crash, RebootAndResetStartTheProgramAgain) {
    // Reboot: the program starts again ($82 counts 2), crashes again, and goes on then.
    ScriptedUser reboot({Key(K_DOWN), Key(K_RETURN), Key(K_ESC)});
    // One script serves two dialogs. Down and Return choose the reboot in the first call, and the
    // second call runs the program from its start to the same opcode, where Escape goes on. The
    // count of 2 in $82 also shows that the cold start does not clear this byte.
    RunProgram();
    RunProgram();
    EXPECT_EQ(memory[0x82], 2);
    EXPECT_EQ(memory[0x0244], 1); // COLDST of the cold start
    EXPECT_EQ(memory[0x81], 1);
    EXPECT_TRUE(reboot.Done());
}

TEST_F(Crash, WarmResetIsTheNmiOfTheRESETKey) {
    // On a 400/800 the RESET key raises an interrupt and does not reset the processor. The vector,
    // low byte first, is $2000, so the interrupt routine is the program itself and its second
    // start shows up in $82.
    memory[0xfffa] = 0x00; // the NMI vector: the program's start
    memory[0xfffb] = 0x20;
    memory[0x0244] = 0;
    ScriptedUser reset({Key(K_RETURN), Key(K_ESC)});
    RunProgram();
    // Bit 5 reports the RESET key, bits 7 and 6 (display list and vertical blank) are clear, and
    // the five unused low bits read as 1: 0x20 + 0x1F = 0x3F.
    EXPECT_EQ(NMIST, 0x3f);
    EXPECT_EQ(memory[0x82], 2);
    EXPECT_EQ(memory[0x0244], 0);
    EXPECT_EQ(memory[0x81], 1);
    EXPECT_TRUE(reset.Done());
}

TEST_F(Crash, MonitorRunsAndTheOpcodeCrashesAgainAfterIt) {
    MonitorConsole console;
    static int monitored = 0;
    monitored = 0;
    host.monitor = [] {
        monitored++;
        return 1;
    };
    ScriptedUser user({Key(K_DOWN), Key(K_DOWN), Key(K_DOWN), Key(K_RETURN), // "Enter Monitor"
                       Title("!!! The Atari computer has crashed !!!"), Key(K_ESC)});
    RunProgram(); // the dialog left the processor on the opcode
    EXPECT_EQ(regPC, 0x2006);
    RunProgram();
    EXPECT_EQ(monitored, 1);
    EXPECT_EQ(memory[0x81], 1);
    EXPECT_TRUE(user.Done());
}

TEST_F(Crash, MenuGoesOnToTheMainMenuAndAShortcutRunsThere) {
    memory[0x0244] = 0;
    // The steps up to the first Escape belong to the first call, the cold-start key to the second
    // and the last Escape to the third. The byte at 0x0244 is cleared beforehand so that the
    // reboot asked for in the second call can be seen.
    ScriptedUser user({Key(K_DOWN), Key(K_DOWN), Key(K_RETURN), Title("Zelmorix Emulator"), Key(K_ESC),
                       Key(KC_COLDSTART), Key(K_ESC)});
    RunProgram(); // Menu, then Escape: still on the opcode
    EXPECT_EQ(regPC, 0x2006);
    RunProgram(); // the cold-start key in the dialog: the main menu runs the reboot
    EXPECT_EQ(memory[0x0244], 1);
    RunProgram(); // from the start: the crash again, and Escape goes on
    EXPECT_EQ(memory[0x81], 1);
    EXPECT_TRUE(user.Done());
}

TEST_F(Crash, ACrashInTheFrameOfAScreenshotOpensTheDialogInsideTheMenu) {
    support::TempHome home(true);
    int mapping[KBD_MAX_ENTRIES];
    memcpy(mapping, psp_kbd_mapping, sizeof mapping);
    refresh_rate = 3;
    regPC = 0x2006; // the program stands on its opcode, as after "Menu" in the crash dialog
    Util_strlcpy(ui_last_screenshot, "shot.png", UTIL_PATH_SIZE);
    ScriptedUser user(Script({Choose(M_SHOT),
                              {Key(K_RETURN), Title("!!! The Atari computer has crashed !!!"), Key(K_ESC),
                               Title("Zelmorix Emulator"), Key(K_ESC)}}));
    ui();
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(access(home.path("shot.png").c_str(), F_OK), 0);
    EXPECT_EQ(memory[0x81], 1); // it went on after the opcode
    EXPECT_EQ(psp_kbd_mode_ui, 0);
    EXPECT_EQ(memcmp(psp_kbd_mapping, mapping, sizeof mapping), 0);
    EXPECT_EQ(refresh_rate, 3); // the frame ratio the menu found
}

TEST_F(Crash, AnEscapeCodeWithoutRoutineOpensTheDialogToo) {
    // At $2006: ESCAPE $77 (no routine), then INC $81, JMP *.
    const uint8_t program[] = {0xf2, 0x77, 0xe6, 0x81, 0x4c, 0x0a, 0x20};
    // The new code replaces the fixture's from its opcode on: two bytes at $2006, INC $81 at $2008
    // and the JMP * at $200A. Continuing has to step over the operand $77 as well, or it would be
    // executed as an opcode.
    memcpy(memory + 0x2006, program, sizeof program);
    ScriptedUser user({Do([] { EXPECT_EQ(Text(1, 2, 31), "Code $F2 (CIM) at address $2006"); }), Key(K_ESC)});
    RunProgram();
    EXPECT_EQ(memory[0x81], 1);
    EXPECT_EQ(regPC, 0x200a);
    EXPECT_TRUE(user.Done());
}

TEST_F(Crash, AnEscapeWithReturnWithoutRoutineGoesOnWhereTheDialogSays) {
    // At $2006: ESCRTS $77 (no routine: the processor's RTS follows the dialog), INC $81, JMP *.
    const uint8_t program[] = {0xd2, 0x77, 0xe6, 0x81, 0x4c, 0x0a, 0x20};
    memcpy(memory + 0x2006, program, sizeof program);
    // The stack holds a return address that must not be used. Had the RTS taken it, the program
    // would be at $5001 with regS at $F2; regS still at $F0 and the end at $200A show that the
    // caller's entry was left on the stack.
    regS = 0xf0;
    memory[0x01f1] = 0x00; // a caller's return address on the stack: $5000 + 1
    memory[0x01f2] = 0x50;
    ScriptedUser user({Do([] { EXPECT_EQ(Text(1, 2, 31), "Code $D2 (CIM) at address $2006"); }), Key(K_ESC)});
    RunProgram();
    EXPECT_EQ(memory[0x81], 1);
    EXPECT_EQ(regPC, 0x200a);
    EXPECT_EQ(regS, 0xf0);
    EXPECT_TRUE(user.Done());
}

class CrashDeath : public Crash {
  protected:
    // The fixture must be powered on before the death test starts, so the base set-up is called
    // first.
    void SetUp() override {
        Crash::SetUp();
        support::UseDeathTestsInAFreshProcess();
    }
};

TEST_F(CrashDeath, ExitEndsTheProgram) {
    EXPECT_EXIT(
        {
            ScriptedUser user(Script({Down(5), {Key(K_RETURN)}})); // "Exit Emulator"
            RunProgram();
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- The PC's keys ----

// The menu through the desktop layer and the mapper's menu mapping: Shift+F1 opens it, the
// arrow keys move, Return opens, Escape goes back.
TEST(MenuOnThePc, ShiftF1ReturnEscapeAndTheArrowsWork) {
    using namespace input_test;
    InputGuard guard;
    OpenSdl();
    desktop_input = 1;
    InstallTestCharset();
    // Static like the counters below, because the hooks are lambdas without captures. They are
    // emptied before use in case the test is repeated.
    static std::vector<std::string> titles; // the title of every picture the menu showed
    titles.clear();
    ui_display_screen = [] {
        // The menu draws a picture for each move of the cursor, so a title is noted only when it
        // differs from the one before. The Down key in the main menu thus adds no entry, and three
        // titles remain for the whole script.
        if (titles.empty() || titles.back() != Row(0)) titles.push_back(Row(0));
    };
    // The keys go down and up at these frames of the menu's clock, as a person types them.
    struct Timed {
        int frame;
        SDLKey sym;
        bool down;
    };
    // The entries must be in order of frame, because the loop below stops at the first one that is
    // not due. Each key is held for three frames of 20 ms, 60 ms, and is released well before the
    // next goes down.
    static const Timed typed[] = {
        {5, SDLK_DOWN, true},    {8, SDLK_DOWN, false},    // to "Disk Management"
        {20, SDLK_RETURN, true}, {23, SDLK_RETURN, false}, // into it
        {40, SDLK_ESCAPE, true}, {43, SDLK_ESCAPE, false}, // back
        {60, SDLK_ESCAPE, true}, {63, SDLK_ESCAPE, false}, // out of the menu
    };
    static int frame;
    static size_t next;
    frame = 0;
    next = 0;
    ui_frame_wait = [] {
        // This hook stands in for waiting: the test's clock moves only here, 20 ms for each frame,
        // so the run does not depend on the speed of the PC. All keys that have become due are
        // pushed before the menu reads its input again.
        now_ms += 20;
        frame++;
        for (; next < sizeof typed / sizeof typed[0] && typed[next].frame <= frame; next++)
            PushKey(typed[next].sym, typed[next].down);
        // Keeps a failure from hanging the test. At frame 210 it is recorded and an Escape release
        // is pushed, at 220 a press, at 230 a release, and so on, until the menu closes.
        if (frame > 200 && frame % 10 == 0) { // still in the menu: Escape until it leaves
            if (frame == 210) ADD_FAILURE() << "the menu did not leave";
            PushKey(SDLK_ESCAPE, frame % 20 == 0);
        }
    };
    // Shift goes down before F1, as it has to be held when F1 is looked up. The keys are read by
    // polling, and the loop allows up to ten polls but stops at the first one that gives the
    // menu's code.
    PushKey(SDLK_LSHIFT, true);
    PushKey(SDLK_F1, true);
    for (int poll = 0; poll < 10 && key_code != KC_UI; poll++)
        key_code = psp_update_keys();
    // An assertion and not an expectation, because without this code the frame below would not
    // open the menu and the rest would mean nothing.
    ASSERT_EQ(key_code, KC_UI);
    // Released before the frame, so that neither key is still held when the menu begins to read
    // the keyboard.
    PushKey(SDLK_F1, false);
    PushKey(SDLK_LSHIFT, false);
    // One call covers the whole visit: the frame acts on key_code, runs the menu with the hooks
    // above and returns after the last Escape.
    Zelmorix_Frame();
    std::vector<std::string> expected = {std::string(4, ' ') + "Zelmorix Emulator, Version 2.0.2",
                                         std::string(12, ' ') + "Disk Management",
                                         std::string(4, ' ') + "Zelmorix Emulator, Version 2.0.2"};
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(ui_is_active, 0);
    // The last typed key comes up at frame 63. Ending before 100 shows that the typed Escape
    // closed the menu and not the emergency ones after frame 200.
    EXPECT_LT(frame, 100);
}

} // namespace
