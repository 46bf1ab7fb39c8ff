// The file requester driven by scripted buttons over a directory tree built here (kinds,
// order, limits, walking, the remembered directories, deleting), and the ZIP reader over
// archives built here: stored and deflated members, several members, a name with "../", cut
// and lying archives, and archives without software. Nothing may be written outside the
// temporary directory.
#include "core/atari.h"
#include "core/statesav.h"
#include "devices/cartridge.h"
#include "devices/sio.h"
#include "frontend/psp_fmgr.h"
#include "frontend/psp_kbd.h"
#include "frontend/psp_menu.h"
#include "tests/devices/disk_images.h"
#include "tests/frontend/menu_script.h"
#include "tests/rom/emuos_machine.h"
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using namespace menu_test;

// Uses lstat, so a symbolic link counts as itself even when its target is missing. The checks that
// "unzip.rom" is gone rely on this: a link left behind would still be found. Any error, a missing
// parent directory included, reads as absent.
bool Exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Only "." and ".." are left out, so a stray hidden file still shows up in a comparison. The set
// makes the order of readdir irrelevant, and a directory that cannot be opened gives an empty set.
std::set<std::string> Names(const std::string &dir) {
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// The listing as the requester holds it, in the order shown.
std::vector<std::string> Listing() {
    std::vector<std::string> names;
    // The entries stay where they were stored and sortfiles gives the display order as indexes
    // into them. These globals outlive the requester, so the tests call this after Run and see the
    // last listing it held.
    for (int i = 0; i < nfiles; i++)
        names.push_back(files[sortfiles[i]].name);
    return names;
}

// The 5200's 4 KB cartridge: a raw image whose only type is its size.
std::vector<uint8_t> Rom(uint8_t seed) {
    std::vector<uint8_t> rom(4096);
    // The i >> 8 term is needed because i * 7 repeats every 256 bytes. With seed 1, byte 0 is 1
    // and byte 256 is 1 + 1792 + 1, which is 2 as a byte, so a misplaced page is noticed. Two
    // different seeds differ in every byte.
    for (size_t i = 0; i < rom.size(); i++)
        rom[i] = (uint8_t)(seed + i * 7 + (i >> 8));
    return rom;
}

// The guard makes its temporary home the current directory before a test body runs, so the
// relative paths given to mkdir and the requester's "./roms/" both fall inside it.
class FileRequester : public ::testing::Test {
  protected:
    MenuGuard guard;
    void Touch(const std::string &name) { guard.home().Write(name, ""); }
    // Open a requester for format on the script; every scripted poll must be taken.
    static int Run(int format) {
        // An idle poll goes in front, so that the requester's first look at the buttons finds none
        // held and the first scripted press counts as a new one.
        script.push_front({0, nullptr});
        const int result = psp_fmgr_menu(format);
        // A press is followed by 20 idle polls, and ScriptDone wants fewer than 20 left. The
        // requester must therefore take at least one release poll after its last button. The idle
        // polls that remain stay queued and do no harm to a second Run in the same test.
        EXPECT_TRUE(ScriptDone()) << script.size() << " scripted polls left when the requester closed";
        return result;
    }
};

TEST_F(FileRequester, KindsByExtension) {
    struct Case {
        const char *name;
        int kind;
    };
    // Case does not matter, and the last extension decides, with ".atr.gz" recognised as a pair. A
    // bare "atr" without a dot has no kind, and "x.atr.txt" counts as a text.
    const Case cases[] = {
        {"game.ATR", FMGR_FORMAT_ROM}, {"x.xfd", FMGR_FORMAT_ROM},      {"x.atz", FMGR_FORMAT_ROM},
        {"x.dcm", FMGR_FORMAT_ROM},    {"x.atr.gz", FMGR_FORMAT_ROM},   {"x.rom", FMGR_FORMAT_ROM},
        {"x.bin", FMGR_FORMAT_ROM},    {"x.a52", FMGR_FORMAT_ROM},      {"x.car", FMGR_FORMAT_ROM},
        {"x.Cart", FMGR_FORMAT_ROM},   {"x.xex", FMGR_FORMAT_ROM},      {"x.com", FMGR_FORMAT_ROM},
        {"x.exe", FMGR_FORMAT_ROM},    {"x.bas", FMGR_FORMAT_ROM},      {"x.lst", FMGR_FORMAT_ROM},
        {"x.cas", FMGR_FORMAT_ROM},    {"x.sta", FMGR_FORMAT_STA},      {"x.KBD", FMGR_FORMAT_KBD},
        {"x.zip", FMGR_FORMAT_ZIP},    {"x.set", FMGR_FORMAT_SET},      {"x.txt", FMGR_FORMAT_NONE},
        {"atr", FMGR_FORMAT_NONE},     {"x.atr.txt", FMGR_FORMAT_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(psp_fmgr_getExtId(c.name), c.kind) << c.name;
}

TEST_F(FileRequester, SoftwareOfEveryKindDirectoriesFirstInOrder) {
    mkdir("roms", 0777);
    mkdir("roms/Games", 0777);
    mkdir("roms/.hidden", 0777);
    // The software requester also takes saved states and archives, so st.sta and pack.zip are
    // expected in its list. The text, the mapping, the settings file and both hidden names must be
    // missing from it.
    for (const char *f :
         {"beta.rom", "alpha.atr", "ALPHA.bin", "game.xex", "prog.com",     "basic.bas",  "list.lst",
          "tape.cas", "disk.xfd",  "disk.atz",  "disk.dcm", "image.atr.gz", "cart.car",   "x.cart",
          "st.sta",   "pack.zip",  "notes.txt", "map.kbd",  "s.set",        ".hidden.atr"})
        Touch(std::string("roms/") + f);
    // The path is drawn at y 2 and the entries from y 15, ten pixels apart, with the selected one
    // in its own colour. "alpha.atr" comes before "ALPHA.bin" because the names are equal without
    // case up to the extension.
    Check([] {
        EXPECT_EQ(TextAt(0, 2, 52, White()), "./roms/");
        EXPECT_EQ(TextAt(0, 15, 30, Selected()), "../");
        EXPECT_EQ(TextAt(0, 25, 30, Item()), "Games/");
        EXPECT_EQ(TextAt(0, 35, 30, Item()), "alpha.atr");
    });
    Press(A);
    EXPECT_EQ(Run(FMGR_FORMAT_ROM), 0);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"../", "Games/", "alpha.atr", "ALPHA.bin", "basic.bas",
                                                   "beta.rom", "cart.car", "disk.atz", "disk.dcm", "disk.xfd",
                                                   "game.xex", "image.atr.gz", "list.lst", "pack.zip",
                                                   "prog.com", "st.sta", "tape.cas", "x.cart"}));
}

TEST_F(FileRequester, MappingAndSettingsRequestersListTheirOwnKind) {
    mkdir("kbd", 0777);
    mkdir("set", 0777);
    // Each directory holds files of the other kinds as well. An archive is listed among the
    // settings but not among the mappings, so b.zip appears in only one of the two results.
    for (const char *f :
         {"kbd/a.kbd", "kbd/b.zip", "kbd/c.set", "set/a.set", "set/b.zip", "set/c.kbd", "set/d.atr"})
        Touch(f);
    Press(A);
    Run(FMGR_FORMAT_KBD);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"../", "a.kbd"}));
    Press(A);
    Run(FMGR_FORMAT_SET);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"../", "a.set", "b.zip"}));
}

TEST_F(FileRequester, OrderFoldsAsciiLettersOnlyAndComparesSignedBytes) {
    mkdir("roms", 0777);
    // The literals are split after each hex escape because C++ reads as many hex digits as follow:
    // "\x82a" would be taken as one escape with the value 0x82A.
    for (const char *f : {"b.rom",
                          "\x82"
                          "a.rom",
                          "\x82"
                          "B.rom",
                          "\xC9"
                          "t.rom",
                          "A.rom", "a.rom"})
        Touch(std::string("roms/") + f);
    Press(A);
    Run(FMGR_FORMAT_ROM);
    // Bytes above 0x7F are below every ASCII byte as signed characters (0x82 below 0xC9); the
    // Shift-JIS follower "a" keeps its case and so sorts after "B"; names equal but for case go
    // by their bytes.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"../",
                                                   "\x82"
                                                   "B.rom",
                                                   "\x82"
                                                   "a.rom",
                                                   "\xC9"
                                                   "t.rom",
                                                   "A.rom", "a.rom", "b.rom"}));
}

TEST_F(FileRequester, AtMost2048EntriesAndTheWindowFollowsTheSelection) {
    mkdir("roms", 0777);
    for (int i = 0; i < 2100; i++) {
        char name[32];
        snprintf(name, sizeof name, "roms/f%04d.rom", i);
        Touch(name);
    }
    // Entry 0 is "..", so entry n is the file numbered n - 1. After 25 presses entry 25, f0024, is
    // on the last of the 20 lines, and the top line is entry 25 - 19 = 6, f0005.
    Press(DOWN, 25);
    Check([] {
        EXPECT_EQ(TextAt(0, 15, 30, Item()), "f0005.rom") << "the window's top: the selection less 19";
        EXPECT_EQ(TextAt(0, 205, 30, Selected()), "f0024.rom");
    });
    // From entry 25 this goes to entry 5, one above the window's top of 6, so the window has to
    // move up and the selection becomes its first line.
    Press(UP, 20);
    Check([] { EXPECT_EQ(TextAt(0, 15, 30, Selected()), "f0004.rom"); });
    // LEFT and RIGHT move by more than one entry. At ten a press, 300 presses would go 3000
    // entries from entry 5, so the selection must stop at 2047. The 205 presses back would go 2050
    // and must stop at 0.
    Press(RIGHT, 300);
    Check([] {
        EXPECT_EQ(sel, 2047) << "the last entry";
        EXPECT_EQ(TextAt(0, 205, 30, Selected()).substr(0, 1), "f");
    });
    Press(LEFT, 205);
    Press(A);
    Run(FMGR_FORMAT_ROM);
    EXPECT_EQ(nfiles, FMGR_MAX_ENTRY) << "'..' and 2047 files";
    EXPECT_EQ(sel, 0);
}

TEST_F(FileRequester, WalkingUpAndDownAndTheRememberedDirectory) {
    for (int i = 10; i < 30; i++) { // roms/ in the middle of 41 directories
        if (i < 25) mkdir(("a" + std::to_string(i)).c_str(), 0777);
        mkdir(("z" + std::to_string(i)).c_str(), 0777);
    }
    mkdir("roms", 0777);
    mkdir("roms/Games", 0777);
    Touch("roms/Games/deep.rom");
    Press(Y); // ./roms/ to ./, roms/ selected on the fourth line
    Check([] {
        EXPECT_EQ(TextAt(0, 2, 52, White()), "./");
        EXPECT_EQ(TextAt(0, 45, 30, Selected()), "roms/");
        EXPECT_EQ(TextAt(0, 15, 30, Item()), "a22/");
    });
#ifdef ZELMORIX_HANDHELD
    Press(Y); // nothing above ./
    Check([] { EXPECT_EQ(TextAt(0, 45, 30, Selected()), "roms/"); });
#endif
    Press(B);    // into roms/
    Press(DOWN); // Games/
    Press(X);    // into Games/
    Check([] { EXPECT_EQ(TextAt(0, 25, 30, Item()), "deep.rom"); });
    Press(B); // "..": back up, Games/ selected
    Check([] { EXPECT_EQ(TextAt(0, 25, 30, Selected()), "Games/"); });
    Press(B);
    Press(SELECT);
    EXPECT_EQ(Run(FMGR_FORMAT_ROM), 0);
    EXPECT_STREQ(user_filedir_rom, "./roms/Games/");
    Press(A);
    Run(FMGR_FORMAT_ROM);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"../", "deep.rom"})) << "it starts where it was left";
    EXPECT_STREQ(user_filedir_kbd, "./kbd/");
    EXPECT_STREQ(user_filedir_set, "./set/");
}

TEST_F(FileRequester, MissingDirectoryShowsOnlyTheWayUp) {
    Press(B); // "..": up to ./, where nothing is listed but roms/ is missing too
#ifdef ZELMORIX_HANDHELD
    Check([] { EXPECT_EQ(nfiles, 0); });
#else
    Check([] { EXPECT_EQ(Listing(), std::vector<std::string>{"../"}) << "the desktop goes on above ./"; });
    Press(UP);
#endif
    Press(B); // an empty list: B and X do nothing
    Press(X);
    Press(A);
    EXPECT_EQ(Run(FMGR_FORMAT_ROM), 0);
}

#ifndef ZELMORIX_HANDHELD
// On a desktop the requester goes above its start ("./") by absolute names, Home (L) goes to
// the home directory, and the directory of the file chosen is where the next run starts.
TEST_F(FileRequester, OnTheDesktopItGoesAnywhereAndRemembersTheLastDirectoryAcrossRuns) {
    // The program runs in work/ (its home directory "./"); the user's home is house/.
    const std::string temp = guard.home().dir() + "/", house = temp + "house/";
    mkdir("work", 0777);
    mkdir("work/roms", 0777);
    mkdir("house", 0777);
    guard.home().Write("house/top.rom", Rom(1));
    ASSERT_EQ(chdir("work"), 0);
    setenv("HOME", house.c_str(), 1); // the guard puts HOME back
    Press(Y);                         // ./roms/ to ./
    Press(Y);                         // ./ to its parent, by its absolute name, the directory left selected
    Check([temp] {
        EXPECT_EQ(TextAt(0, 2, 52, White()), temp.size() > 52 ? temp.substr(temp.size() - 52) : temp);
        EXPECT_EQ(Listing(), (std::vector<std::string>{"../", "house/", "work/"}));
        EXPECT_STREQ(files[sortfiles[sel]].name, "work/");
    });
    Press(L); // the home directory
    Check([] { EXPECT_EQ(Listing(), (std::vector<std::string>{"../", "top.rom"})); });
    Press(DOWN);
    Press(B);
    EXPECT_EQ(Run(FMGR_FORMAT_ROM), 1);
    EXPECT_EQ(user_filedir_rom, house);
    const std::vector<uint8_t> dirs = support::ReadFile("set/requester.dirs");
    EXPECT_EQ(std::string(dirs.begin(), dirs.end()), "rom=" + house + "\nkbd=./kbd/\nset=./set/\n");
    // The next run: the requesters' directories are set anew, from the file.
    fmgr_dirs_set = 0;
    user_filedir_rom[0] = '\0';
    Press(A);
    Run(FMGR_FORMAT_ROM);
    EXPECT_EQ(user_filedir_rom, house);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"../", "top.rom"}));
    // A remembered directory that is gone (or a line of no kind) leaves the start directory.
    guard.home().Write("work/set/requester.dirs", "rom=" + house + "gone/\nkbd\nset=/\n");
    fmgr_dirs_set = 0;
    Press(A);
    Run(FMGR_FORMAT_ROM);
    EXPECT_STREQ(user_filedir_rom, "./roms/");
    EXPECT_STREQ(user_filedir_kbd, "./kbd/");
    EXPECT_STREQ(user_filedir_set, "/");
}
#endif

TEST_F(FileRequester, DeletingAFileNeedsX) {
    mkdir("roms", 0777);
    mkdir("roms/dir", 0777);
    Touch("roms/keep.rom");
    Touch("roms/lose.rom");
    Press(DOWN, 2); // keep.rom
    Press(R);
    Check([] {
        EXPECT_EQ(TextAt(170, 70, 17, Red()), "Delete the file ?");
#ifdef ZELMORIX_HANDHELD
        EXPECT_EQ(TextAt(170, 80, 20, Red()), "press X to confirm !");
#else
        EXPECT_EQ(TextAt(170, 80, 21, Red()), "Return/X to confirm !");
#endif
    });
    Press(B); // not X: kept
    Press(DOWN);
    Press(R);
    Press(X);
    Press(UP, 2);
    Press(R); // on a directory: nothing
    Press(A);
    Run(FMGR_FORMAT_ROM);
    EXPECT_TRUE(Exists("roms/keep.rom"));
    EXPECT_FALSE(Exists("roms/lose.rom"));
    EXPECT_TRUE(Exists("roms/dir"));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"../", "dir/", "keep.rom"}));
}

TEST_F(FileRequester, ResultsOfAChoice) {
    mkdir("roms", 0777);
    guard.home().Write("roms/good.rom", Rom(1));
    guard.home().Write("roms/junk.rom", std::vector<uint8_t>(133, 1)); // no kind of file
    Press(DOWN);
    Press(B);
    EXPECT_EQ(Run(FMGR_FORMAT_ROM), 1);
    EXPECT_EQ(cart_type, CART_5200_4);
    EXPECT_STREQ(ATARI.atari_save_name, "good");
    Press(DOWN);
    Press(X);
    EXPECT_EQ(Run(FMGR_FORMAT_ROM), -1);
    EXPECT_STREQ(ATARI.atari_save_name, "good") << "a file that fails to load renames nothing";
    char path[FMGR_PATH_MAX];
    char dir[FMGR_PATH_MAX] = "./roms/";
    Press(DOWN);
    Press(B);
    script.push_front({0, nullptr});
    EXPECT_EQ(psp_file_request(path, sizeof path, dir), 1);
    EXPECT_STREQ(path, "./roms/junk.rom");
}

TEST_F(FileRequester, SubdirectoryListForTheSkins) {
    mkdir("skins", 0777);
    for (const char *d : {"skins/b", "skins/A", "skins/.hidden", "skins/c"})
        mkdir(d, 0777);
    Touch("skins/file.png");
    char *names[4] = {};
    ASSERT_EQ(psp_fmgr_get_dir_list("skins", 4, names), 3);
    EXPECT_STREQ(names[0], "A/");
    EXPECT_STREQ(names[1], "b/");
    EXPECT_STREQ(names[2], "c/");
    // The names are allocated for the caller, who frees them. Only three of the four slots were
    // filled, and free accepts the null pointer in the last.
    for (char *n : names)
        free(n);
    char *one[1] = {};
    // With room for a single name the result must still be the first in sorted order, not
    // whichever entry the directory yields first. The trailing slash checks that both spellings of
    // the path work.
    EXPECT_EQ(psp_fmgr_get_dir_list("skins/", 1, one), 1);
    EXPECT_STREQ(one[0], "A/");
    free(one[0]);
}

// ---- ZIP archives ----

void Put16(std::vector<uint8_t> &v, uint32_t x) {
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}
void Put32(std::vector<uint8_t> &v, uint32_t x) {
    // The low half goes first, as ZIP numbers are little-endian: 0x04034b50 becomes the bytes 50
    // 4B 03 04, which begin with "PK".
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t> &data) {
    z_stream s;
    memset(&s, 0, sizeof s);
    // Negative window bits make zlib write a bare deflate stream without its own header and
    // checksum, which is the form a ZIP member has.
    EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete
    // the stream. The buffer is cut to the real length afterwards.
    std::vector<uint8_t> out(deflateBound(&s, (uLong)data.size()));
    s.next_in = const_cast<Bytef *>(data.data());
    s.avail_in = (uInt)data.size();
    s.next_out = out.data();
    s.avail_out = (uInt)out.size();
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// One member of an archive built here; the sizes and checksum the headers state can lie.
struct Member {
    std::string name;
    std::vector<uint8_t> data;
    // 8 is deflate and 0 is stored. MakeZip compresses for 8 only, so any other number is written
    // into the headers over unpacked data.
    uint16_t method = 8;
    uint16_t flags = 0;
    // The fields that can lie are 64 bits wide, so that -1 can mean "state the truth" while every
    // 32-bit value, 0 included, remains available as a lie.
    int64_t size = -1;       // uncompressed size stated in both headers (-1: the true one)
    int64_t compressed = -1; // compressed size stated in both headers
    int64_t local_size = -1; // uncompressed size stated in the local header only
    int64_t crc = -1;        // checksum stated in both headers
};

std::vector<uint8_t> MakeZip(const std::vector<Member> &members, const std::string &comment = "") {
    std::vector<uint8_t> zip, central;
    for (const Member &m : members) {
        const std::vector<uint8_t> body = m.method == 8 ? Deflate(m.data) : m.data;
        const uint32_t crc =
            m.crc >= 0 ? (uint32_t)m.crc : (uint32_t)crc32(0, m.data.data(), (uInt)m.data.size());
        const uint32_t size = m.size >= 0 ? (uint32_t)m.size : (uint32_t)m.data.size();
        const uint32_t compressed = m.compressed >= 0 ? (uint32_t)m.compressed : (uint32_t)body.size();
        // Taken before the local header is appended, since the central directory must point at
        // that header's first byte.
        const uint32_t offset = (uint32_t)zip.size();
        Put32(zip, 0x04034b50);
        Put16(zip, 20);
        Put16(zip, m.flags);
        Put16(zip, m.method);
        Put32(zip, 0); // time and date
        Put32(zip, crc);
        Put32(zip, compressed);
        Put32(zip, m.local_size >= 0 ? (uint32_t)m.local_size : size);
        Put16(zip, (uint32_t)m.name.size());
        Put16(zip, 0);
        zip.insert(zip.end(), m.name.begin(), m.name.end());
        zip.insert(zip.end(), body.begin(), body.end());
        Put32(central, 0x02014b50);
        Put16(central, 20);
        Put16(central, 20);
        Put16(central, m.flags);
        Put16(central, m.method);
        Put32(central, 0);
        Put32(central, crc);
        Put32(central, compressed);
        Put32(central, size);
        Put16(central, (uint32_t)m.name.size());
        Put32(central, 0); // extra and comment lengths
        Put32(central, 0); // disk, internal attributes
        Put32(central, 0); // external attributes
        Put32(central, offset);
        central.insert(central.end(), m.name.begin(), m.name.end());
    }
    // Must be read before the central directory is appended: the end record states where the
    // directory starts, and after the insert zip.size() would be its end.
    const uint32_t central_at = (uint32_t)zip.size();
    zip.insert(zip.end(), central.begin(), central.end());
    Put32(zip, 0x06054b50);
    Put32(zip, 0);
    Put16(zip, (uint32_t)members.size());
    Put16(zip, (uint32_t)members.size());
    Put32(zip, (uint32_t)central.size());
    Put32(zip, central_at);
    // The comment is the last thing in the file, so it pushes the end record away from the end. A
    // reader has to search backwards for the record, which the cases with long comments exercise.
    Put16(zip, (uint32_t)comment.size());
    zip.insert(zip.end(), comment.begin(), comment.end());
    return zip;
}

const std::vector<uint8_t> README(200, 'r');

// The archives are opened in work/ of the temporary directory, which then holds nothing else.
class ZipArchive : public ::testing::Test {
  protected:
    void SetUp() override {
        // Working one level below the home directory gives a member name with "../" somewhere
        // visible to land. TearDown goes back up and accepts nothing there but work/, so a test
        // that puts a file beside it must remove it.
        ASSERT_EQ(mkdir("work", 0777), 0);
        ASSERT_EQ(chdir("work"), 0);
        atari_update_save_name("");
    }
    void TearDown() override {
        EXPECT_EQ(chdir(".."), 0);
        EXPECT_EQ(Names("."), std::set<std::string>{"work"}) << "a file written outside the home directory";
    }
    MenuGuard guard;

    static void Write(const std::string &name, const std::vector<uint8_t> &bytes) {
        FILE *fp = fopen(name.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), fp);
        fclose(fp);
    }
    static bool CartHolds(const std::vector<uint8_t> &rom) {
        return cart_type == CART_5200_4 && cart_image_size == (int)rom.size() &&
               memcmp(cart_image, rom.data(), rom.size()) == 0;
    }
};

TEST_F(ZipArchive, StartsTheFirstSoftwareMemberOrRefuses) {
    const std::vector<uint8_t> rom = Rom(3), other = Rom(9);
    Member lying_size{"game.rom", rom};
    lying_size.size = rom.size() - 1;
    Member overstated{"game.rom", rom};
    overstated.size = rom.size() + 1;
    Member beyond{"game.rom", rom};
    beyond.compressed = 1 << 20;
    Member disagree{"game.rom", rom};
    disagree.local_size = 100;
    Member bad_crc{"game.rom", rom};
    bad_crc.crc = 0x12345678;
    Member huge{"game.rom", rom};
    huge.size = 0x7FFFFFF0;
    // A stored member is a plain copy, so its two sizes have to agree. Here the headers state 4086
    // compressed bytes against 4096 uncompressed.
    Member stored_lie{"game.rom", rom, 0};
    stored_lie.compressed = rom.size() - 10;
    Member unknown_method{"game.rom", rom, 0};
    unknown_method.method = 12;
    Member encrypted{"game.rom", rom};
    encrypted.flags = 1;
    std::vector<uint8_t> cut = MakeZip({{"game.rom", rom}});
    cut.resize(cut.size() / 2);
    std::vector<uint8_t> cut_end = MakeZip({{"game.rom", rom}});
    // The end record is 22 bytes without a comment, so 12 of them remain: its signature is still
    // found, but the fields that locate the central directory are cut off.
    cut_end.resize(cut_end.size() - 10); // into the end record

    struct Case {
        const char *what;
        std::vector<uint8_t> archive;
        const std::vector<uint8_t> *started; // null: refused
        const char *save_name;
    };
    const Case cases[] = {
        {"deflated, after a text", MakeZip({{"readme.txt", README}, {"game.rom", rom}}), &rom, "game"},
        {"stored", MakeZip({{"GAME.ROM", rom, 0}}), &rom, "GAME"},
        {"the first of several", MakeZip({{"a.txt", README}, {"dir/first.bin", rom}, {"second.rom", other}}),
         &rom, "first"},
        {"a name that climbs out", MakeZip({{"../../escape.rom", rom}}), &rom, "escape"},
        {"a comment of 300 bytes", MakeZip({{"game.rom", rom}}, std::string(300, 'c')), &rom, "game"},
        {"a comment of 250 bytes", MakeZip({{"game.rom", rom}}, std::string(250, 'c')), &rom, "game"},
        {"no software member", MakeZip({{"readme.txt", README}, {"game.sta", rom}}), nullptr, nullptr},
        {"uncompressed size too small", MakeZip({lying_size}), nullptr, nullptr},
        {"uncompressed size too large", MakeZip({overstated}), nullptr, nullptr},
        {"compressed size beyond the archive", MakeZip({beyond}), nullptr, nullptr},
        {"headers disagree", MakeZip({disagree}), nullptr, nullptr},
        {"wrong checksum", MakeZip({bad_crc}), nullptr, nullptr},
        {"too large for the temporary directory", MakeZip({huge}), nullptr, nullptr},
        {"stored with a short compressed size", MakeZip({stored_lie}), nullptr, nullptr},
        {"unknown method", MakeZip({unknown_method}), nullptr, nullptr},
        {"encrypted", MakeZip({encrypted}), nullptr, nullptr},
        {"cut in the middle", cut, nullptr, nullptr},
        {"cut in the end record", cut_end, nullptr, nullptr},
        {"not an archive", rom, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // Without this, the image started by an earlier case would still satisfy CartHolds and
        // hide a refusal, or make a refused archive look started. The name "before" does the same
        // for the save name, which a refused archive must leave alone.
        CART_Remove();
        snprintf(ATARI.atari_save_name, sizeof ATARI.atari_save_name, "before");
        Write("test.zip", c.archive);
        EXPECT_EQ(atari_load_rom("test.zip", 1), c.started ? 0 : 1) << c.what;
        EXPECT_EQ(CartHolds(rom), c.started != nullptr) << c.what;
        EXPECT_STREQ(ATARI.atari_save_name, c.save_name ? c.save_name : "before") << c.what;
        EXPECT_EQ(Names("."), std::set<std::string>{"test.zip"}) << c.what << ": the temporary file is gone";
        remove("test.zip");
    }
}

// The disk's file is a copy that vanishes at once: it is read-only (writes could not be kept),
// the user is told so, and a state saved meanwhile names no file for the drive.
// A plain file is started from the stream opened for it, and its name gives the save name; a
// file of no known kind is refused and changes nothing.
TEST_F(ZipArchive, APlainFileIsStartedFromTheStreamOpenedForIt) {
    const std::vector<uint8_t> rom = Rom(3), other = Rom(9);
    Write("game.rom", rom);
    Write("other.rom", other);
    LoadFile file;
    ASSERT_TRUE(Zelmorix_OpenLoadFile("game.rom", 0, &file));
    ASSERT_EQ(rename("other.rom", "game.rom"), 0); // the name leads to another image now
    EXPECT_EQ(atari_load_open_rom(&file), 0);
    EXPECT_EQ(file.fp, nullptr);
    EXPECT_TRUE(CartHolds(rom)) << "the image that was opened";
    EXPECT_STREQ(ATARI.atari_save_name, "game");
    Write("odd.bin", std::vector<uint8_t>(133, 0x55));
    ASSERT_TRUE(Zelmorix_OpenLoadFile("odd.bin", 0, &file));
    EXPECT_EQ(atari_load_open_rom(&file), 1);
    EXPECT_EQ(file.fp, nullptr);
    EXPECT_STREQ(ATARI.atari_save_name, "game");
    EXPECT_TRUE(CartHolds(rom));
    EXPECT_EQ(atari_load_rom("missing.rom", 0), 1);
    remove("game.rom");
    remove("odd.bin");
}

TEST_F(ZipArchive, ADiskReadsOnReadOnlyAfterItsTemporaryFileIsGone) {
    const disk_test::Bytes atr = disk_test::atr_image(720, 128);
    Write("disks.zip", MakeZip({{"readme.txt", README}, {"game.atr", atr}}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(atari_load_rom("disks.zip", 1), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("game.atr from a ZIP archive is mounted read-only"), std::string::npos) << log;
    EXPECT_STREQ(ATARI.atari_save_name, "game");
    EXPECT_STREQ(sio_filename[0], "./unzip.atr");
    EXPECT_EQ(drive_status[0], DRIVE_READ_ONLY);
    EXPECT_FALSE(Exists("unzip.atr"));
    uint8_t sector[128];
    EXPECT_EQ(ReadSector(0, 3, sector), SIO_COMPLETE);
    EXPECT_EQ(sector[5], disk_test::pattern(3, 5));
    EXPECT_EQ(WriteSector(0, 3, sector), SIO_ERROR);

    ASSERT_EQ(SaveAtariState("meanwhile.sta", "wb", 1), 1);
    const disk_test::Bytes state = disk_test::gunzip_file("meanwhile.sta");
    ASSERT_GE(state.size(), 38u);
    EXPECT_EQ(state[28], 0) << "no cartridge: its type alone";
    EXPECT_EQ(state[32], DRIVE_EMPTY) << "drive 1's status: no disk";
    EXPECT_EQ(state[36] | (state[37] << 8), 0) << "drive 1 names no file";
    SIO_Dismount(1);
    remove("meanwhile.sta");
    remove("disks.zip");
}

TEST_F(ZipArchive, ALinkAtTheTemporaryNameIsNotFollowed) {
    Write("../target", std::vector<uint8_t>{'k', 'e', 'e', 'p'});
    // The link has the very name the extraction is about to use. Writing through it would
    // overwrite ../target, so the link itself has to be replaced by a new file.
    ASSERT_EQ(symlink("../target", "unzip.rom"), 0);
    const std::vector<uint8_t> rom = Rom(5);
    Write("test.zip", MakeZip({{"game.rom", rom}}));
    EXPECT_EQ(atari_load_rom("test.zip", 1), 0);
    EXPECT_TRUE(CartHolds(rom));
    FILE *fp = fopen("../target", "rb");
    ASSERT_NE(fp, nullptr);
    char text[8] = {};
    // The buffer is larger than the four bytes expected, so a target that had grown would also be
    // noticed, and its zero filling ends the string for the comparison.
    EXPECT_EQ(fread(text, 1, sizeof text, fp), 4u);
    fclose(fp);
    EXPECT_STREQ(text, "keep");
    EXPECT_FALSE(Exists("unzip.rom"));
    remove("../target");
    remove("test.zip");
}

TEST_F(ZipArchive, DirectoryListsTheAcceptedMembersWithTheirOffsets) {
    const std::vector<uint8_t> rom = Rom(1);
    const std::vector<uint8_t> zip = MakeZip({{"a.txt", README}, {"x.rom", rom}, {"y.ATR", rom, 0}});
    Write("t.zip", zip);
    static const char *const extensions[] = {".rom", ".atr", nullptr};
    zip_info_t info = {};
    snprintf(info.archive, sizeof info.archive, "t.zip");
    info.extensions = extensions;
    ASSERT_EQ(zip_dir(&info), ZIP_OK);
    ASSERT_EQ(info.count, 2);
    // x.rom's local header follows a.txt's (30 + 5 + deflated README); y.ATR follows x.rom's.
    const uint32_t x_at = 30 + 5 + (uint32_t)Deflate(README).size();
    const uint32_t y_at = x_at + 30 + 5 + (uint32_t)Deflate(rom).size();
    // The member list is packed: each name, a zero byte, then the local header's offset in four
    // little-endian bytes. The two five-letter names take 10 bytes each, 20 in all.
    std::vector<uint8_t> expected;
    for (auto [name, at] : {std::pair<std::string, uint32_t>{"x.rom", x_at}, {"y.ATR", y_at}}) {
        expected.insert(expected.end(), name.begin(), name.end());
        expected.push_back(0);
        Put32(expected, at);
    }
    EXPECT_EQ(std::vector<uint8_t>(info.members, info.members + info.members_size), expected);
    char out[FMGR_PATH_MAX];
    ASSERT_EQ(zip_extract("t.zip", out, sizeof out, y_at, "atr"), ZIP_OK);
    EXPECT_STREQ(out, "./unzip.atr");
    EXPECT_EQ(support::ReadFile("unzip.atr"), rom);
    remove("unzip.atr");
    // The extension becomes part of the output file's name, so one that contains a path must be
    // refused or the file could land outside the current directory.
    EXPECT_EQ(zip_extract("t.zip", out, sizeof out, y_at, "../x"), ZIP_ERR_EXTRACT)
        << "no path in the extension";
    EXPECT_EQ(zip_extract("t.zip", out, sizeof out, y_at + 1, "atr"), ZIP_ERR_EXTRACT) << "no member there";
    EXPECT_FALSE(Exists("unzip.atr"));

    // A true size above the limit: refused before anything is written.
    Write("big.zip", MakeZip({{"big.atr", std::vector<uint8_t>(ZIP_MEMBER_MAX + 1, 0)}}));
    // The zeros deflate to a small archive, so it is the unpacked size, one byte over
    // ZIP_MEMBER_MAX, that causes the refusal. Offset 0 is the first member's local header.
    EXPECT_EQ(zip_extract("big.zip", out, sizeof out, 0, "atr"), ZIP_ERR_EXTRACT);
    EXPECT_FALSE(Exists("unzip.atr"));
    remove("big.zip");

    snprintf(info.archive, sizeof info.archive, "missing.zip");
    EXPECT_EQ(zip_dir(&info), ZIP_ERR_OPEN);
    Write("plain.zip", rom);
    snprintf(info.archive, sizeof info.archive, "plain.zip");
    EXPECT_EQ(zip_dir(&info), ZIP_ERR_DIR);
    Write("none.zip", MakeZip({{"a.txt", README}}));
    snprintf(info.archive, sizeof info.archive, "none.zip");
    EXPECT_EQ(zip_dir(&info), ZIP_ERR_NONE);
    free(info.members);
    for (const char *f : {"t.zip", "plain.zip", "none.zip"})
        remove(f);
}

TEST_F(ZipArchive, ChosenInTheRequesterAnArchiveStartsItsSoftware) {
    mkdir("roms", 0777);
    const std::vector<uint8_t> rom = Rom(7);
    Write("roms/pack.zip", MakeZip({{"readme.txt", README}, {"pack/game.bin", rom}}));
    Press(DOWN);
    Press(B);
    script.push_front({0, nullptr});
    // The save name must come from the member inside, "game", without its directory and not from
    // the archive's name "pack".
    EXPECT_EQ(psp_fmgr_menu(FMGR_FORMAT_ROM), 1);
    EXPECT_TRUE(CartHolds(rom));
    EXPECT_STREQ(ATARI.atari_save_name, "game");
    remove("roms/pack.zip");
    rmdir("roms");
}

} // namespace

namespace {

// Resets after a program was started from the front end, on the built-in OS: the program
// boots again, as starting it did, unless it was forgotten (another file started since) or a
// disk is in drive 1 (which boots instead).
class ProgramReset : public support::EmuOsMachine {
  protected:
    // The drives' own routine at SIOV, in place of the machine's test double.
    static void UseRealBus() { esc_function[ESC_SIOV] = SIO; }
    static std::string Hello() { return std::string(ZELMORIX_ROM_PROGRAM_DIR) + "/hello.xex"; }
    bool ShowsHello() { return ScreenText().find("Hello world!") != std::string::npos; }
};

TEST_F(ProgramReset, ColdAndWarmResetsBootTheStartedProgramAgain) {
    struct Case {
        int cold;
        bool forget; // another file was started since
        bool shown;  // the program shows again after the reset
    };
    const Case cases[] = {{1, false, true}, {0, false, true}, {1, true, false}, {0, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cold ? "cold" : "warm") + (c.forget ? ", forgotten" : ""));
        ASSERT_TRUE(Start("Atari XL/XE", "64"));
        UseRealBus();
        testing::internal::CaptureStderr();
        ASSERT_EQ(atari_load_rom(Hello().c_str(), 0), 0);
        RunFrames(150);
        ASSERT_TRUE(ShowsHello());
        if (c.forget) atari_forget_program();
        atari_reset_machine(c.cold);
        RunFrames(3);
        EXPECT_FALSE(ShowsHello()) << "the reset cleared the screen";
        RunFrames(150);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(ShowsHello(), c.shown) << ScreenText();
        EXPECT_STREQ(ATARI.atari_save_name, "hello");
        atari_forget_program();
    }
}

} // namespace
