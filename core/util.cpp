// Utilities shared by all modules: string and number parsing, path joining and splitting,
// small file helpers, and allocators that end the program when memory runs out.
#include "core/util.h"
#include <cstdint>
#include "core/atari.h"
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

// A longer source is cut to fit: with size 4, "abcdef" becomes "abc". A size of 0 leaves dest
// untouched and so without a terminator. The two buffers must not overlap.
char *Util_strlcpy(char *dest, const char *src, size_t size) {
    if (size == 0) return dest;
    size_t len = strlen(src);
    if (len >= size) len = size - 1;
    memcpy(dest, src, len);
    dest[len] = '\0';
    return dest;
}

void Util_catpath(char *result, const char *path1, const char *path2) {
    size_t len1 = strlen(path1);
    // An absolute path2 is appended, not substituted: "/a" and "/b" give "/a/b". An empty path1
    // adds no slash, so a relative name stays relative.
    bool plain = len1 == 0 || path2[0] == '/' || path1[len1 - 1] == '/';
    snprintf(result, UTIL_PATH_SIZE, plain ? "%s%s" : "%s/%s", path1, path2);
}

void Util_splitpath(const char *path, char *dir_part, char *file_part) {
    int len = (int)strlen(path);
    int slash = -1;
    // Starting at len - 2 passes over a final slash: "/a/b/" splits at index 2 into "/a" and "b/".
    // A lone "/" never enters the loop and comes out as the file part, with an empty directory.
    for (int i = len - 2; i >= 0; i--) {
        if (path[i] == '/') {
            slash = i;
            break;
        }
    }
    if (slash < 0) {
        if (dir_part) dir_part[0] = '\0';
        if (file_part) Util_strlcpy(file_part, path, UTIL_PATH_SIZE);
        return;
    }
    if (dir_part) {
        // The root "/" (also "C:/") stays part of the directory.
        int keep = slash;
        if (slash == 0 || (slash == 2 && path[1] == ':')) keep = slash + 1;
        if (keep >= UTIL_PATH_SIZE) keep = UTIL_PATH_SIZE - 1;
        memcpy(dir_part, path, keep);
        dir_part[keep] = '\0';
    }
    if (file_part) Util_strlcpy(file_part, path + slash + 1, UTIL_PATH_SIZE);
}

void Util_chomp(char *s) {
    size_t len = strlen(s);
    // Only one line ending goes, so "a\n\n" keeps its first "\n". The pair is tested first, or
    // "\r\n" would leave its "\r" behind.
    if (len >= 2 && s[len - 2] == '\r' && s[len - 1] == '\n')
        s[len - 2] = '\0';
    else if (len >= 1 && (s[len - 1] == '\n' || s[len - 1] == '\r'))
        s[len - 1] = '\0';
}

static bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void Util_trim(char *s) {
    char *p = s;
    // The terminating zero is not a blank, so this stops at the end of an all-blank string, which
    // then becomes empty.
    while (is_blank(*p))
        p++;
    size_t len = strlen(p);
    while (len > 0 && is_blank(p[len - 1]))
        len--;
    // Source and destination share one buffer and can overlap, hence memmove.
    memmove(s, p, len);
    s[len] = '\0';
}

// Digits of a number in the given base; -1 for empty, invalid or beyond INT_MAX.
static int scan_number(const char *s, int base) {
    if (*s == '\0') return -1;
    int64_t value = 0; // wider than int on every platform, so the check below can fire
    for (; *s; s++) {
        int digit;
        if (*s >= '0' && *s <= '9')
            digit = *s - '0';
        else if (base == 16 && *s >= 'a' && *s <= 'f')
            digit = *s - 'a' + 10;
        else if (base == 16 && *s >= 'A' && *s <= 'F')
            digit = *s - 'A' + 10;
        else
            return -1;
        value = value * base + digit;
        // Testing after each digit keeps value small enough that the next multiplication cannot
        // overflow 64 bits. "2147483648" reaches 214748364 * 10 + 8, one above INT_MAX, and gives
        // -1.
        if (value > INT_MAX) return -1;
    }
    return (int)value;
}

int Util_sscandec(const char *s) {
    return scan_number(s, 10);
}
int Util_sscanhex(const char *s) {
    return scan_number(s, 16);
}

int Util_sscanbool(const char *s) {
    if (strcmp(s, "0") == 0) return 0;
    if (strcmp(s, "1") == 0) return 1;
    return -1;
}

char *Util_strupper(char *s) {
    for (char *p = s; *p; p++)
        if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
    return s;
}

char *Util_strlower(char *s) {
    for (char *p = s; *p; p++)
        if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
    return s;
}

int Util_chrieq(char c1, char c2) {
    if (c1 >= 'A' && c1 <= 'Z') c1 = (char)(c1 - 'A' + 'a');
    if (c2 >= 'A' && c2 <= 'Z') c2 = (char)(c2 - 'A' + 'a');
    return c1 == c2;
}

char *Util_stpcpy(char *dest, const char *src) {
    size_t len = strlen(src);
    // The extra byte is the terminator; the returned pointer lands on it, so a following copy can
    // append there without measuring the string again.
    memcpy(dest, src, len + 1);
    return dest + len;
}

int64_t Util_flen(FILE *fp) {
    fseeko(fp, 0, SEEK_END);
    return (int64_t)ftello(fp);
}

int Util_fileexists(const char *filename) {
    int fd = Util_OpenRegular(filename, O_RDONLY);
    if (fd < 0) return 0;
    close(fd);
    return 1;
}

int Util_direxists(const char *filename) {
    struct stat st;
    return stat(filename, &st) == 0 && S_ISDIR(st.st_mode);
}

FILE *Util_uniqopen(char *filename, const char *mode) {
    // mkstemp overwrites the six X characters in place, so the template must be in the caller's
    // writable buffer.
    strcpy(filename, "a8XXXXXX");
    int fd = mkstemp(filename);
    if (fd < 0) return nullptr;
    FILE *fp = fdopen(fd, mode);
    if (fp == nullptr) {
        // Without a stream nothing else owns the descriptor, so it is closed and the empty file
        // removed here.
        close(fd);
        unlink(filename);
    }
    return fp;
}

// ---- Files from outside ----

int Util_OpenRegular(const char *path, int flags) {
    return Util_OpenRegularAt(AT_FDCWD, path, flags);
}

int Util_OpenRegularAt(int dirfd, const char *path, int flags) {
    // O_NONBLOCK keeps a FIFO or a device from holding the open; O_TRUNC waits for the check,
    // so nothing but a regular file is ever cut.
    int fd = openat(dirfd, path, (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A socket, a FIFO without a reader or a missing device: none of them is a file.
        if (errno == ENXIO || errno == ENODEV) errno = EINVAL;
        return -1;
    }
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else if ((flags & O_TRUNC) && ftruncate(fd, 0) != 0)
        err = errno;
    else {
        int fl = fcntl(fd, F_GETFL);
        if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) err = errno;
    }
    if (err != 0) {
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// open(2) flags of an fopen mode; -1 for a mode that is not one.
static int mode_flags(const char *mode) {
    bool plus = strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
    }
}

FILE *Util_fopenRegular(const char *path, const char *mode) {
    int flags = mode_flags(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = Util_OpenRegular(path, flags);
    if (fd < 0) return nullptr;
    FILE *fp = fdopen(fd, mode);
    if (fp == nullptr) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return fp;
}

const char *Util_OpenError(int err) {
    if (err == EISDIR) return "is a directory";
    if (err == EINVAL) return "is not a regular file";
    return strerror(err);
}

// ---- Writing a file whole ----

static const char TEMP_MARK[] = ".tmp-"; // between the target's name and the writer's pid

// Remove "<name>.tmp-<pid>-XXXXXX" files in dir whose writing process no longer exists: a
// save that was killed leaves one, and nothing else would ever remove it.
static void sweep_dead_temporaries(const char *dir, const char *name) {
    DIR *d = opendir(dir[0] ? dir : ".");
    if (d == nullptr) return;
    size_t prefix = strlen(name);
    while (struct dirent *e = readdir(d)) {
        const char *n = e->d_name;
        if (strncmp(n, name, prefix) != 0 || strncmp(n + prefix, TEMP_MARK, sizeof TEMP_MARK - 1) != 0)
            continue;
        char *end;
        long pid = strtol(n + prefix + sizeof TEMP_MARK - 1, &end, 10);
        if (pid <= 0 || *end != '-' || strlen(end) != 7) continue;
        if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue; // its writer may still run
        char path[UTIL_PATH_SIZE];
        Util_catpath(path, dir, n);
        unlink(path);
    }
    closedir(d);
}

// The directory part of path for the temporary file and the sync ("." for a bare name).
static void directory_of(const char *path, char *dir, char *name) {
    Util_splitpath(path, dir, name);
    if (dir[0] == '\0') strcpy(dir, ".");
}

bool Util_SafeBegin(Util_SafeFile *f, const char *path, bool stream) {
    f->fp = nullptr;
    f->fd = -1;
    f->temp[0] = '\0';
    if (path[0] == '\0' || strlen(path) >= (size_t)UTIL_PATH_SIZE) {
        errno = path[0] == '\0' ? ENOENT : ENAMETOOLONG;
        return false;
    }
    Util_strlcpy(f->target, path, UTIL_PATH_SIZE);
    struct stat st;
    mode_t mode;
    if (stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return false;
        }
        // A file the user made read-only stays as it is, whoever runs the program.
        if ((st.st_mode & 0222) == 0 || access(path, W_OK) != 0) {
            errno = EACCES;
            return false;
        }
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    char dir[UTIL_PATH_SIZE], name[UTIL_PATH_SIZE];
    directory_of(path, dir, name);
    sweep_dead_temporaries(dir, name);
    if (snprintf(f->temp, sizeof f->temp, "%s%s%ld-XXXXXX", path, TEMP_MARK, (long)getpid()) >=
        (int)sizeof f->temp) {
        f->temp[0] = '\0';
        errno = ENAMETOOLONG;
        return false;
    }
    f->fd = mkstemp(f->temp);
    if (f->fd < 0) {
        f->temp[0] = '\0';
        return false;
    }
    fchmod(f->fd, mode); // best effort: the file keeps mkstemp's owner-only bits otherwise
    if (stream) {
        f->fp = fdopen(f->fd, "wb");
        if (f->fp == nullptr) {
            int err = errno;
            Util_SafeAbort(f);
            errno = err;
            return false;
        }
    }
    return true;
}

void Util_SafeAbort(Util_SafeFile *f) {
    if (f->fp != nullptr)
        fclose(f->fp);
    else if (f->fd >= 0)
        close(f->fd);
    if (f->temp[0] != '\0') unlink(f->temp);
    f->fp = nullptr;
    f->fd = -1;
    f->temp[0] = '\0';
}

// Sync the directory that holds path, so that the rename itself survives a power cut.
static void sync_directory_of(const char *path) {
    char dir[UTIL_PATH_SIZE], name[UTIL_PATH_SIZE];
    directory_of(path, dir, name);
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool Util_SafeCommit(Util_SafeFile *f, bool ok) {
    int err = ok ? 0 : EIO;
    if (f->fp != nullptr) {
        if (err == 0 && (fflush(f->fp) != 0 || ferror(f->fp))) err = errno ? errno : EIO;
    }
    if (err == 0 && fsync(f->fd) != 0) err = errno;
    int closed = f->fp != nullptr ? fclose(f->fp) : close(f->fd);
    if (err == 0 && closed != 0) err = errno;
    f->fp = nullptr;
    f->fd = -1;
    if (err == 0 && rename(f->temp, f->target) != 0) err = errno;
    if (err != 0) {
        unlink(f->temp);
        f->temp[0] = '\0';
        errno = err;
        return false;
    }
    f->temp[0] = '\0';
    sync_directory_of(f->target);
    return true;
}

bool Util_SafeWriteFile(const char *path, const void *data, size_t len) {
    Util_SafeFile f;
    if (!Util_SafeBegin(&f, path)) return false;
    bool ok = len == 0 || fwrite(data, 1, len, f.fp) == len;
    return Util_SafeCommit(&f, ok);
}

// Never returns, which is why the allocators below can hand back their pointer unconditionally.
static void out_of_memory(void) {
    Zelmorix_Exit(0);
    printf("Fatal error: out of memory\n");
    exit(1);
}

void *Util_malloc(size_t size) {
    // Asking for at least one byte makes null mean failure alone, even for size 0.
    void *ptr = calloc(1, size ? size : 1);
    if (ptr == nullptr) out_of_memory();
    return ptr;
}

void *Util_realloc(void *ptr, size_t size) {
    // A size of 0 could otherwise free the block and return null. Bytes gained by growing are not
    // zeroed, unlike those of Util_malloc.
    void *p = realloc(ptr, size ? size : 1);
    if (p == nullptr) out_of_memory();
    return p;
}

char *Util_strdup(const char *s) {
    char *p = strdup(s);
    if (p == nullptr) out_of_memory();
    return p;
}
