// The file requester, the ZIP reader and starting software. The requester walks the
// directories below the front end's home directory ("./", which it never leaves upwards) and
// lists the files of one kind: software (every kind the file recognition takes: disk and tape
// images, compressed disks, cartridges, executables, BASIC programs, state files), mapping
// files or settings files, with ZIP archives beside software and settings. A chosen file is
// started or loaded; software inside a ZIP archive is its first member with a software
// extension, inflated into the temporary file "<home>/unzip.<ext>" that is removed as soon as
// the emulator has opened it. Every field of an archive is checked against the archive's size;
// a member whose sizes, checksum or method do not hold, or that would not fit the temporary
// directory, is refused, and a member's own name never names a file written.
// It does not recognise a file's type (Zelmorix_OpenFile does, by its contents).
// Needs: Zelmorix_OpenFile and the open-once load path (core/recognise), the save name and
//        atari_load_state (frontend/psp_menu), the mapping files (frontend/psp_kbd), the settings files
//        (frontend/psp_menu_set), zlib's inflate and crc32, the button reader, the drawing toolkit, the menu
//        helpers.
// Gives: psp_fmgr_menu to the main, settings and key-mapping menus; psp_file_request;
//        psp_fmgr_get_dir_list to the on-screen keyboard's skins; atari_load_rom to the main
//        menu, atari_load_open_rom to the program entry; zip_dir and zip_extract.
#pragma once
#include "core/recognise.h"
#include <cstddef>
#include <cstdint>

// Kinds of files (psp_fmgr_getExtId) and the requester's formats.
enum {
    FMGR_FORMAT_NONE = 0, // not listed
    FMGR_FORMAT_ROM = 1,  // software
    FMGR_FORMAT_STA = 2,  // state file
    FMGR_FORMAT_KBD = 3,  // keyboard-mapping file
    FMGR_FORMAT_ZIP = 4,  // ZIP archive
    FMGR_FORMAT_SET = 5,  // settings file
};

constexpr int FMGR_MAX_ENTRY = 2048;    // entries of one listing
constexpr int FMGR_NAME_MAX = 256;      // bytes of a listed name, "/" of a directory included
constexpr int FMGR_PATH_MAX = 1024;     // bytes of a directory or file path
constexpr int FMGR_ROWS = 20;           // entries on the screen
constexpr int FMGR_COLUMNS = 30;        // characters of an entry on the screen
constexpr int ZIP_BUFFER_SIZE = 131072; // the ZIP reader's work buffer
constexpr int ZIP_PIECE = 16384;        // compressed data read, and inflated data written, at once
// A member larger than this is refused: the largest software (disk images of 65535 sectors of
// 256 bytes) is below it.
constexpr uint32_t ZIP_MEMBER_MAX = 32u << 20;

// zip_dir's and zip_extract's results.
constexpr int ZIP_OK = 0;
constexpr int ZIP_ERR_OPEN = 13;    // the archive cannot be opened
constexpr int ZIP_ERR_DIR = 14;     // no usable end record or central directory
constexpr int ZIP_ERR_NONE = 15;    // no member has an accepted extension
constexpr int ZIP_ERR_EXTRACT = 16; // the member cannot be extracted

// One listed directory entry.
struct fmgr_entry {
    int is_dir;               // 1 for a directory (its name ends in "/")
    char name[FMGR_NAME_MAX]; // the name as read, "/" appended for a directory
};

// A ZIP request: the archive, the extensions to accept and what zip_dir found.
struct zip_info_t {
    char archive[FMGR_PATH_MAX];   // the archive's path
    const char *const *extensions; // accepted extensions (".atr" ...), ended by a null
    uint8_t *members;              // per member: name, 0, local-header offset (4 bytes, little-endian)
    size_t members_size;           // bytes used in members
    int count;                     // members found
    uint32_t offset;               // the chosen member's local-header offset
};

// The listing.
extern fmgr_entry files[FMGR_MAX_ENTRY]; // the entries of the directory read
extern int sortfiles[FMGR_MAX_ENTRY];    // their order on the screen
extern int nfiles;                       // how many
extern int sel;                          // the selected entry, kept between openings
extern int user_file_format;             // the kind being asked for
// The directory each kind's requester starts in, set at the first use, kept for the run.
extern char user_filedir_rom[FMGR_PATH_MAX];
extern char user_filedir_kbd[FMGR_PATH_MAX];
extern char user_filedir_set[FMGR_PATH_MAX];
extern int fmgr_dirs_set; // the three directories have been set
// The ZIP request.
extern zip_info_t zip_info;
// Extensions of software (also accepted inside ZIP archives), ended by a null.
extern const char *const fmgr_software_extensions[];
// Pointers: the ZIP reader's work buffer, allocated at the first use and kept.
extern uint8_t *pbGPBuffer;
// Open files: the executable or BASIC program last started, kept open so that a reset can
// boot it again (-1: none), and its name for the loader's messages.
extern int atari_program_fd;
extern char atari_program_name[FMGR_PATH_MAX];

// Kind of a file by its extension (FMGR_FORMAT_...).
int psp_fmgr_getExtId(const char *name);
// Run a requester for format (FMGR_FORMAT_ROM, _KBD, _SET) and act on the choice: 1 the file
// was used, -1 it could not be, 0 left without a choice.
int psp_fmgr_menu(int format);
// The requester: 1 with the chosen file's path in result (result_size bytes), 0 without a
// choice. dir (FMGR_PATH_MAX bytes, ending in "/") is where it starts and gets where it ended.
int psp_file_request(char *result, size_t result_size, char *dir);
// The subdirectories of dir (not beginning with "."), "/" appended, sorted; at most max of
// them, each a copy (Util_strdup) stored in names. Returns their number.
int psp_fmgr_get_dir_list(const char *dir, int max, char **names);
// Fill zip_info's member list from its archive; ZIP_OK or an error code.
int zip_dir(zip_info_t *info);
// Inflate the member whose local header is at offset into "<home>/unzip.<ext>" (its path into
// result); ZIP_OK, or ZIP_ERR_EXTRACT with no file left behind.
int zip_extract(const char *archive, char *result, size_t result_size, uint32_t offset, const char *ext);
// Start software from a plain file (archive 0) or from an archive's first software member
// (archive 1); then the game's mapping and settings files are loaded. 0 on success, 1 on failure.
int atari_load_rom(const char *path, int archive);
// After a file was started: keep it when it is a program the executable loader is loading
// (else forget the one kept before).
void atari_keep_program(const char *name);
void atari_forget_program(void);
// Have the kept program load at the machine's next boot, as starting it did; 1 when armed. A
// disk in drive 1 boots instead, as it would on the machine.
int atari_arm_program(void);
// Start software from a file already opened and recognised for loading (drive 1, with a
// reboot), which is handed on or closed; then as atari_load_rom. 0 on success, 1 on failure.
int atari_load_open_rom(LoadFile *file);
