// Disk images built in the tests: ATR and raw images of any geometry and boot-sector layout,
// each sector holding a pattern that names it, and gzip files; guards for the conditions of the
// host's file system that the tests set up (a temporary directory, a full disk).
#pragma once
#include "devices/sio.h"
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <vector>
#include <zlib.h>

namespace disk_test {

using Bytes = std::vector<uint8_t>;

// Byte i of sector n in the test images: the sector number in its first two bytes, then a
// pattern that differs from sector to sector.
inline uint8_t pattern(int sector, int i) {
    if (i == 0) return (uint8_t)sector;
    if (i == 1) return (uint8_t)(sector >> 8);
    return (uint8_t)(sector * 7 + i * 3 + 1);
}

// Where the data of sector n lies after the header, by the layout rules of the images:
// sectors 1-3 are 128 bytes, in 256-byte slots for BOOT_PHYSICAL; the later sectors follow
// 384 bytes of boot sectors (BOOT_LOGICAL) or 768 bytes (BOOT_PHYSICAL, BOOT_PADDED).
inline long data_offset(int sector, int size, int layout) {
    if (size == 128) return (long)(sector - 1) * 128;
    if (sector <= 3) return (long)(sector - 1) * (layout == BOOT_PHYSICAL ? 256 : 128);
    return (layout == BOOT_LOGICAL ? 384 : 768) + (long)(sector - 4) * size;
}
inline long data_size(int count, int size, int layout) {
    if (size == 128 || count <= 3) return (long)count * 128;
    return data_offset(count, size, layout) + size;
}
inline int sector_bytes(int sector, int size) {
    return sector <= 3 ? 128 : size;
}

// The sectors of an image without header, each filled with its pattern.
inline Bytes raw_image(int count, int size, int layout = BOOT_LOGICAL) {
    Bytes b((size_t)data_size(count, size, layout), 0);
    for (int n = 1; n <= count; n++)
        for (int i = 0; i < sector_bytes(n, size); i++)
            b[data_offset(n, size, layout) + i] = pattern(n, i);
    return b;
}

// A 16-byte ATR header: size in 16-byte units, sector size, write-protect byte.
inline Bytes atr_header(uint32_t units, int size, uint8_t protect = 0) {
    Bytes h(16, 0);
    h[0] = 0x96, h[1] = 0x02;
    h[2] = (uint8_t)units, h[3] = (uint8_t)(units >> 8);
    h[4] = (uint8_t)size, h[5] = (uint8_t)(size >> 8);
    h[6] = (uint8_t)(units >> 16), h[7] = (uint8_t)(units >> 24);
    h[15] = protect;
    return h;
}

inline Bytes atr_image(int count, int size, int layout = BOOT_LOGICAL, uint8_t protect = 0) {
    Bytes data = raw_image(count, size, layout);
    Bytes header = atr_header((uint32_t)(data.size() / 16), size, protect);
    Bytes b(header.size() + data.size());
    for (size_t i = 0; i < header.size(); i++)
        b[i] = header[i];
    for (size_t i = 0; i < data.size(); i++)
        b[header.size() + i] = data[i];
    return b;
}
// Copy n bytes into an image at offset.
inline void put_bytes(Bytes &image, long offset, const uint8_t *from, int n) {
    for (int i = 0; i < n; i++)
        image[offset + i] = from[i];
}

inline void write_gzip(const std::string &path, const Bytes &contents) {
    gzFile gz = gzopen(path.c_str(), "wb");
    ASSERT_NE(gz, nullptr) << path;
    if (!contents.empty()) gzwrite(gz, contents.data(), (unsigned)contents.size());
    gzclose(gz);
}

inline Bytes gzip_bytes(const Bytes &contents, const std::string &scratch) {
    write_gzip(scratch, contents);
    FILE *fp = fopen(scratch.c_str(), "rb");
    Bytes b;
    int c;
    while (fp && (c = getc(fp)) != EOF)
        b.push_back((uint8_t)c);
    if (fp) fclose(fp);
    return b;
}

inline Bytes gunzip_file(const std::string &path) {
    Bytes b;
    gzFile gz = gzopen(path.c_str(), "rb");
    EXPECT_NE(gz, nullptr) << path;
    uint8_t chunk[8192];
    int got;
    while (gz && (got = gzread(gz, chunk, sizeof(chunk))) > 0)
        b.insert(b.end(), chunk, chunk + got);
    if (gz) gzclose(gz);
    return b;
}

// TMPDIR set to a directory while it lives.
class TmpdirGuard {
  public:
    explicit TmpdirGuard(const std::string &dir) {
        const char *old = getenv("TMPDIR");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TmpdirGuard() {
        if (had_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    TmpdirGuard(const TmpdirGuard &) = delete;
    TmpdirGuard &operator=(const TmpdirGuard &) = delete;

  private:
    bool had_ = false;
    std::string old_;
};

// A disk that is full beyond `bytes`: no file may grow past that size while it lives (the
// signal of such a write is ignored, so the write fails as on a full disk).
class FullDisk {
  public:
    explicit FullDisk(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = {bytes, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

  private:
    struct rlimit old_;
    void (*old_handler_)(int);
};

} // namespace disk_test
