// The file guard of the fuzz programs. It replaces the C library's functions that change
// files (by their names without and with "64", so this file is compiled for the plain names).
#undef _FILE_OFFSET_BITS
#include "fuzz/fuzz_support.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string>
#include <vector>
#include <sys/stat.h>

static bool guard_armed = false;
static std::vector<std::string> allowed; // libFuzzer's own output directories

// ---- The guard ----
// The C library's functions that change files are replaced in the fuzz programs by checking
// ones: the name must lie inside the work directory (its directory is resolved, so ".." and
// links count as what they reach). The originals are found behind them with dlsym.

void Fuzz_Guard(bool armed) {
    guard_armed = armed;
}

bool Fuzz_GuardArmed(void) {
    return guard_armed;
}

void Fuzz_GuardAllow(const std::string &dir) {
    char resolved[PATH_MAX];
    allowed.push_back(realpath(dir.c_str(), resolved) ? resolved : dir);
}

void Fuzz_Fail(const char *message) {
    guard_armed = false;
    fprintf(stderr, "==fuzz check== %s\n", message);
    abort();
}

template <class F> static F original(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

static bool inside_work_dir(const char *path) {
    const std::string &work_dir = Fuzz_WorkDir();
    std::string p = path[0] == '/' ? std::string(path) : work_dir + "/" + path;
    size_t slash = p.find_last_of('/');
    std::string dir = p.substr(0, slash == 0 ? 1 : slash), base = p.substr(slash + 1);
    char resolved[PATH_MAX];
    if (realpath(dir.c_str(), resolved) == nullptr)
        return errno == ENOENT || errno == ENOTDIR; // fails anyway
    std::string full = std::string(resolved) + "/" + base;
    if (base == "..") return false;
    if (base == "" || base == ".") return false;
    if (full.compare(0, work_dir.size() + 1, work_dir + "/") == 0) return true;
    for (const std::string &dir : allowed)
        if (full.compare(0, dir.size() + 1, dir + "/") == 0) return true;
    return false;
}

static void check(const char *what, const char *path) {
    if (!guard_armed || path == nullptr || inside_work_dir(path)) return;
    guard_armed = false;
    fprintf(stderr, "==fuzz guard== %s of '%s' outside the work directory %s\n", what, path,
            Fuzz_WorkDir().c_str());
    abort();
}

static bool writes(const char *mode) {
    return mode && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+'));
}
static bool writes(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

extern "C" {

FILE *fopen(const char *path, const char *mode) {
    if (writes(mode)) check("fopen", path);
    return original<FILE *(*)(const char *, const char *)>("fopen")(path, mode);
}
FILE *fopen64(const char *path, const char *mode) {
    if (writes(mode)) check("fopen", path);
    return original<FILE *(*)(const char *, const char *)>("fopen64")(path, mode);
}
int open(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    if (writes(flags)) check("open", path);
    return original<int (*)(const char *, int, ...)>("open")(path, flags, mode);
}
int open64(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    if (writes(flags)) check("open", path);
    return original<int (*)(const char *, int, ...)>("open64")(path, flags, mode);
}
int unlink(const char *path) {
    check("unlink", path);
    return original<int (*)(const char *)>("unlink")(path);
}
int remove(const char *path) {
    check("remove", path);
    return original<int (*)(const char *)>("remove")(path);
}
int rename(const char *from, const char *to) {
    check("rename", from);
    check("rename", to);
    return original<int (*)(const char *, const char *)>("rename")(from, to);
}
int rmdir(const char *path) {
    check("rmdir", path);
    return original<int (*)(const char *)>("rmdir")(path);
}
int mkdir(const char *path, mode_t mode) {
    check("mkdir", path);
    return original<int (*)(const char *, mode_t)>("mkdir")(path, mode);
}
int chmod(const char *path, mode_t mode) {
    check("chmod", path);
    return original<int (*)(const char *, mode_t)>("chmod")(path, mode);
}
int system(const char *command) {
    if (guard_armed) {
        fprintf(stderr, "==fuzz guard== shell command '%s' run from an input\n", command ? command : "");
        abort();
    }
    return original<int (*)(const char *)>("system")(command);
}

} // extern "C"
