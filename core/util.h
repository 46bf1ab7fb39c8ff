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
// The file can be opened for reading.
int Util_fileexists(const char *filename);
// The path is a directory.
int Util_direxists(const char *filename);
// Create and open a new unique file "a8XXXXXX" in the current directory; its name goes to
// filename (at least 9 bytes). Null when it cannot be created.
FILE *Util_uniqopen(char *filename, const char *mode);

// Allocators that end the program on failure; Util_malloc zero-fills.
void *Util_malloc(size_t size);
void *Util_realloc(void *ptr, size_t size);
char *Util_strdup(const char *s);
