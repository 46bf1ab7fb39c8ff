// Finding the front end's data files.
#include "frontend/psp_data.h"
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ZELMORIX_DATA_DIR
#define ZELMORIX_DATA_DIR "/usr/local/share/zelmorix"
#endif

char psp_program_dir[PSP_DATA_PATH_MAX] = "";
int psp_program_dir_read = 0;
const char *psp_install_data_dir = ZELMORIX_DATA_DIR;

// The directory of the running program, from the kernel's link to it.
static void read_program_dir(void) {
    // Set before the lookup, so a failure is remembered too: the directory stays "" and later
    // calls do not try again.
    psp_program_dir_read = 1;
    psp_program_dir[0] = '\0';
    char exe[PSP_DATA_PATH_MAX];
    // readlink adds no terminating 0; one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    exe[n] = '\0';
    char *slash = strrchr(exe, '/');
    if (slash == nullptr) return;
    *slash = '\0';
    // For "/prog" the cut leaves "", which would mean unknown, so the root is stored as "/".
    snprintf(psp_program_dir, sizeof psp_program_dir, "%s", exe[0] ? exe : "/");
}

// path = dir/relative when it fits and exists.
static int try_dir(const char *dir, const char *relative, char *path, size_t size) {
    // An unknown directory is skipped; "" would otherwise give "/relative", a path from the root.
    if (dir == nullptr || dir[0] == '\0') return 0;
    const int n = snprintf(path, size, "%s/%s", dir, relative);
    // n excludes the terminating 0, so n == size is already cut short.
    if (n < 0 || (size_t)n >= size) return 0;
    struct stat st;
    return stat(path, &st) == 0;
}

int psp_data_find(const char *relative, char *path, size_t size) {
    if (!psp_program_dir_read) read_program_dir();
    const char *dirs[] = {".", psp_program_dir, psp_install_data_dir};
    for (const char *dir : dirs)
        if (try_dir(dir, relative, path, size)) return 1;
    // Replaces whatever the last failed try left in path.
    snprintf(path, size, "./%s", relative);
    return 0;
}
