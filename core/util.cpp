// Utilities shared by all modules: string and number parsing, path joining and splitting,
// small file helpers, and allocators that end the program when memory runs out.
#include "core/util.h"
#include <cstdint>
#include "core/atari.h"
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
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
    FILE *fp = fopen(filename, "rb");
    if (fp == nullptr) return 0;
    fclose(fp);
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
