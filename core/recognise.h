// Recognising software files and handing them to their loaders. A file from outside is opened
// once (regular files only), its head (the first bytes, its length and, for a gzip file, the
// first bytes of its contents) is read once, one table of rules decides its kind, and the open
// file goes to the loader of that kind; no name is opened a second time.
// A file too short for its kind is refused with the reason; a disk, executable or tape given
// to the 5200 takes the machine back to a computer.
// Needs: the regular-file opener (core/util), the state-file magic and reader (core/statesav),
// the loaders that take an open file (devices/sio, devices/binload, devices/cartridge,
// devices/cassette), the raw disk sizes and image extensions (devices/sio), the cartridge's
// machine switch, Coldstart, hold_start and the console table for the restart that follows.
// Gives: the file types, Zelmorix_DetectFileType and Zelmorix_OpenFile to the menus and the
// front end; the open-once form (Zelmorix_OpenLoadFile, Zelmorix_LoadFile) to the program's
// command line.
#pragma once
#include <cstdint>
#include <cstdio>

// File types found by Zelmorix_DetectFileType.
constexpr int FILETYPE_ERROR = 0;     // unreadable or unknown
constexpr int FILETYPE_ATR = 1;       // ATR disk image
constexpr int FILETYPE_XFD = 2;       // raw disk image
constexpr int FILETYPE_ATR_GZ = 3;    // gzip-compressed ATR
constexpr int FILETYPE_XFD_GZ = 4;    // other gzip-compressed file, taken as a raw disk image
constexpr int FILETYPE_DCM = 5;       // DCM compressed disk image
constexpr int FILETYPE_XEX = 6;       // executable (binary load) file
constexpr int FILETYPE_BAS = 7;       // tokenised BASIC program
constexpr int FILETYPE_LST = 8;       // BASIC program as text
constexpr int FILETYPE_CART = 9;      // cartridge file with header
constexpr int FILETYPE_ROM = 10;      // raw cartridge image
constexpr int FILETYPE_CAS = 11;      // cassette image
constexpr int FILETYPE_BOOT = 12;     // raw boot file (length = 128 x its second byte)
constexpr int FILETYPE_STATE = 13;    // state file
constexpr int FILETYPE_STATE_GZ = 14; // gzip-compressed state file

constexpr int FILE_HEAD_SIZE = 16;      // bytes of a file's beginning the rules may look at
constexpr int FILE_INNER_HEAD_SIZE = 4; // bytes of a gzip file's contents they look at

// What the rules look at, read once from the open file.
struct FileHead {
    uint8_t bytes[FILE_HEAD_SIZE];       // the file's first bytes
    int count;                           // how many of them the file has (at most FILE_HEAD_SIZE)
    int64_t length;                      // the file's length in bytes
    uint8_t inner[FILE_INNER_HEAD_SIZE]; // a gzip file: the first bytes of its contents
    int inner_count;                     // how many of those could be read (0 for other files)
    bool image_extension;                // its name ends in a disk image's extension
};

// A file opened for loading: the stream the loader is handed, with its head and kind.
struct LoadFile {
    FILE *fp;            // the open file; null once a loader took it or it was closed
    const char *name;    // its path as given, for messages and the names loaders keep
    bool read_only;      // opened for reading only (a disk is then mounted write-protected)
    FileHead head;       // its head
    int type;            // its kind, a FILETYPE_* value
    const char *problem; // why it cannot start (with type FILETYPE_ERROR), or null
};

// Read the head of an open file without moving its stream (the descriptor is read at offsets;
// a gzip file's contents through zlib from a duplicate of it); false when it cannot be read.
bool Zelmorix_ReadFileHead(FILE *fp, FileHead *head);
// The kind the table of rules gives a head: the first rule that matches, else FILETYPE_ERROR.
// A raw disk image needs the size of a real disk, or whole sectors and an image's extension.
int Zelmorix_RecogniseHead(const FileHead *head);
// Why a file of that head and kind cannot start (too short for its kind, or of no kind), or
// null when nothing is wrong with it.
const char *Zelmorix_FileProblem(const FileHead *head, int type);
// Open path once for loading, read-write when it can be and readonly is 0 (else read-only),
// and recognise it. false when it cannot be opened (errno tells why); a file of no known kind,
// or too short for its kind, opens with type FILETYPE_ERROR and the problem named.
bool Zelmorix_OpenLoadFile(const char *path, int readonly, LoadFile *file);
// Close a file that no loader took.
void Zelmorix_CloseLoadFile(LoadFile *file);
// Hand the open file to the loader of its kind, which keeps or closes it (file->fp is null
// afterwards), and restart the machine as that kind needs: the file type on success, 0 otherwise.
int Zelmorix_LoadFile(LoadFile *file, int reboot, int diskno);
// Recognise a file by its contents: a FILETYPE_* value.
int Zelmorix_DetectFileType(const char *filename);
// Open a file once and hand it to the part that loads it; the file type on success, 0 otherwise
// (a file that cannot be opened or started is named in the log with the reason).
int Zelmorix_OpenFile(const char *filename, int reboot, int diskno, int readonly);
