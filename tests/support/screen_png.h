// Debugging aid for screen tests: write atari_screen as a PNG (through the palette once it is
// filled, a grey ramp of the luminance until then), e.g. from a test fixture's TearDown when
// the test failed. Header-only, so the harness library needs no new source.
#pragma once
#include "video/colours.h"
#include "video/screen.h"
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <zlib.h>

namespace support {

inline void png_chunk(FILE *f, const char *type, const std::vector<uint8_t> &data) {
    uint8_t len[4] = {(uint8_t)(data.size() >> 24), (uint8_t)(data.size() >> 16), (uint8_t)(data.size() >> 8),
                      (uint8_t)data.size()};
    fwrite(len, 1, 4, f);
    fwrite(type, 1, 4, f);
    if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
    if (!data.empty()) crc = crc32(crc, data.data(), (uInt)data.size());
    uint8_t c[4] = {(uint8_t)(crc >> 24), (uint8_t)(crc >> 16), (uint8_t)(crc >> 8), (uint8_t)crc};
    fwrite(c, 1, 4, f);
}

// Write the 384x240 screen buffer to `path`; returns false when it cannot.
inline bool WriteScreenPng(const std::string &path) {
    if (atari_screen == nullptr) return false;
    bool palette = false;
    for (int i = 0; i < 256; i++)
        if (colortable[i] != 0) palette = true;
    std::vector<uint8_t> raw;
    raw.reserve((size_t)ATARI_HEIGHT * (1 + 3 * ATARI_WIDTH));
    for (int y = 0; y < ATARI_HEIGHT; y++) {
        raw.push_back(0); // no filter
        for (int x = 0; x < ATARI_WIDTH; x++) {
            uint8_t v = atari_screen[y * ATARI_WIDTH + x];
            uint32_t rgb = palette ? (uint32_t)colortable[v] : (uint32_t)(v & 0x0f) * 0x111111u;
            raw.push_back((uint8_t)(rgb >> 16));
            raw.push_back((uint8_t)(rgb >> 8));
            raw.push_back((uint8_t)rgb);
        }
    }
    uLongf zlen = compressBound((uLong)raw.size());
    std::vector<uint8_t> z(zlen);
    if (compress2(z.data(), &zlen, raw.data(), (uLong)raw.size(), 6) != Z_OK) return false;
    z.resize(zlen);
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    fwrite(sig, 1, 8, f);
    std::vector<uint8_t> ihdr = {0,
                                 0,
                                 (uint8_t)(ATARI_WIDTH >> 8),
                                 (uint8_t)ATARI_WIDTH,
                                 0,
                                 0,
                                 (uint8_t)(ATARI_HEIGHT >> 8),
                                 (uint8_t)ATARI_HEIGHT,
                                 8,
                                 2,
                                 0,
                                 0,
                                 0};
    png_chunk(f, "IHDR", ihdr);
    png_chunk(f, "IDAT", z);
    png_chunk(f, "IEND", {});
    return fclose(f) == 0;
}

} // namespace support
