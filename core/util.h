// Utilities shared by all modules: strings, paths, files and allocators.
// Needs: Zelmorix_Exit (core/atari) to leave the program when memory runs out.
// Gives: the path size of the core's buffers, the string, number and path helpers and the
// allocators to every module (configuration file, ROM search, options, screen buffer,
// expansion banks).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int UTIL_PATH_SIZE = 4096; // bytes of every path buffer of the emulator core

// Copy at most size - 1 characters and always terminate; returns dest.
char *Util_strlcpy(char *dest, const char *src, size_t size);
// Join a directory and a name into a UTIL_PATH_SIZE result ("/" between them when needed).
void Util_catpath(char *result, const char *path1, const char *path2);
// Split a path at its last "/" (a final "/" does not count); either result may be null.
void Util_splitpath(const char *path, char *dir_part, char *file_part);
// Remove a final "\n" or "\r\n" (a lone "\r" too).
void Util_chomp(char *s);
// Remove leading and trailing blanks, tabs, carriage returns and line feeds in place.
void Util_trim(char *s);
// Non-negative decimal number; -1 for an empty string, any non-digit or a value beyond int.
int Util_sscandec(const char *s);
// Hexadecimal number of either case; -1 for empty, invalid or a value beyond int.
int Util_sscanhex(const char *s);
// "0" gives 0, "1" gives 1, anything else -1.
int Util_sscanbool(const char *s);
// ASCII case change in place.
char *Util_strupper(char *s);
char *Util_strlower(char *s);
// Equality of two characters ignoring ASCII letter case.
int Util_chrieq(char c1, char c2);
// Copy src to dest; returns the end of the copy (its terminating zero).
char *Util_stpcpy(char *dest, const char *src);
// Length of an open file (-1 when it cannot be told); the position is left at its end. 64 bits
// on every platform, with large-file offsets, so a 32-bit build measures big files too.
int64_t Util_flen(FILE *fp);
// The path is a regular file that can be opened for reading.
int Util_fileexists(const char *filename);
// The path is a directory.
int Util_direxists(const char *filename);
// Create and open a new unique file "a8XXXXXX" in the current directory; its name goes to
// filename (at least 9 bytes). Null when it cannot be created.
FILE *Util_uniqopen(char *filename, const char *mode);

// ---- Files from outside ----
// Paths that come from outside (the command line, menus, state files, disk sets, settings) are
// opened only as regular files: without blocking (a FIFO or a device cannot hold the program),
// checked with fstat on the open descriptor, and then used through that descriptor only.

// Open a regular file with open(2) flags (O_RDONLY, O_RDWR, O_WRONLY, with O_CREAT, O_TRUNC or
// O_APPEND); O_TRUNC is applied only after the check. A directory gives errno EISDIR, anything
// else that is not a regular file errno EINVAL. The descriptor is blocking again on return and
// closed on exec. -1 on failure.
int Util_OpenRegular(const char *path, int flags);
// The same relative to an open directory (openat(2)); flags may add O_NOFOLLOW.
int Util_OpenRegularAt(int dirfd, const char *path, int flags);
// The same with an fopen mode ("r", "rb", "r+", "rb+", "w", "wb", "w+", "a", "ab", "a+"...).
FILE *Util_fopenRegular(const char *path, const char *mode);
// Text of the last open failure for a message: "is a directory", "is not a regular file" or
// strerror's text.
const char *Util_OpenError(int err);

// ---- Writing a file whole ----
// Every file the program writes in one go (states, configuration, settings, key maps, converted
// images) goes through these: the data goes to a temporary file in the target's directory
// ("<name>.tmp-<pid>-XXXXXX"), every write is checked, the file is synced and renamed over the
// target, and the directory is synced. On any failure the old file stays whole and the
// temporary file is removed; temporary files of earlier runs that died are removed when the
// same target is written again.
struct Util_SafeFile {
    FILE *fp;                       // the temporary file's stream (null with the fd-only form)
    int fd;                         // its descriptor, -1 when none is open
    char target[UTIL_PATH_SIZE];    // the file that will be replaced
    char temp[UTIL_PATH_SIZE + 32]; // the temporary file's name
};
// Start writing path. A target that exists must be a regular file that can be written (one
// without any write permission is refused with EACCES, also for root); it keeps its permission
// bits. With stream false only fd is opened (for zlib's gzdopen of a dup). false on failure,
// with errno set.
bool Util_SafeBegin(Util_SafeFile *f, const char *path, bool stream = true);
// Put the temporary file in the target's place; ok false (an earlier write failed) or any
// failure here discards it. true when the target now holds the new contents.
bool Util_SafeCommit(Util_SafeFile *f, bool ok = true);
// Discard the temporary file.
void Util_SafeAbort(Util_SafeFile *f);
// Write len bytes as the whole new contents of path; true on success.
bool Util_SafeWriteFile(const char *path, const void *data, size_t len);

// Allocators that end the program on failure; Util_malloc zero-fills.
void *Util_malloc(size_t size);
void *Util_realloc(void *ptr, size_t size);
char *Util_strdup(const char *s);
