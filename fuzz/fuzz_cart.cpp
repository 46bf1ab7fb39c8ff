// Cartridges of every type. The first input byte chooses the type (0: the rest of the input is
// the file itself, header and all); the second how the image is given (bit 0: a raw image with
// the type named as by -cart-type, else a CART file with a right checksum) and the machine
// (bit 1: a 400/800 instead of an XL/XE; the 5200's types get a 5200). The rest is the start of
// the image (zeros make up its size) and, read again, a list of control-page writes, reads and
// window accesses made between frames, so that every bank is switched in.
#include "core/atari.h"
#include "core/memory.h"
#include "devices/cartridge.h"
#include "fuzz/fuzz_support.h"
#include <vector>

static void put_be32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((uint8_t)(v >> shift));
}

// The file for a type: a CART header and the image, or the raw image.
static std::vector<uint8_t> cart_file(int type, bool raw, const uint8_t *payload, size_t n) {
    std::vector<uint8_t> image((size_t)cart_kb[type] * 1024, 0);
    for (size_t i = 0; i < n && i < image.size(); i++)
        image[i] = payload[i];
    if (raw) return image;
    std::vector<uint8_t> file = {'C', 'A', 'R', 'T'};
    put_be32(file, (uint32_t)type);
    put_be32(file, CART_Checksum(image.data(), (int)image.size()));
    put_be32(file, 0);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

int Fuzz_One(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    int type = data[0] % (CART_LAST_SUPPORTED + 1);
    bool raw = data[1] & 1;
    int machine = type != CART_NONE && CART_IsFor5200(type) ? MACHINE_5200
                  : data[1] & 2                             ? MACHINE_OSB
                                                            : MACHINE_XLXE;
    Fuzz_FreshMachine(machine, machine == MACHINE_XLXE ? 64 : machine == MACHINE_OSB ? 48 : 16);
    const uint8_t *payload = data + 2;
    size_t n = size - 2;
    std::string path = type == CART_NONE ? Fuzz_WriteFile("input.car", payload, n) : [&] {
        std::vector<uint8_t> file = cart_file(type, raw, payload, n);
        return Fuzz_WriteFile(raw ? "input.rom" : "input.car", file.data(), file.size());
    }();
    if (raw) cart_type_option = type;
    if (!CART_Load(path.c_str())) return 0;
    Coldstart();
    Fuzz_RunFrames(2);
    // Bank switching driven by the input: pairs of (operation and address, value).
    for (size_t i = 0; i + 1 < n && i < 64; i += 2) {
        uint8_t op = payload[i], value = payload[i + 1];
        // The two-bank types' switch pages, as the processor reaches them.
        static constexpr uint8_t window_pages[] = {0x4f, 0x5f, 0x8f, 0x9f};
        switch (op >> 6) {
        case 0: MEMORY_PutByte((uint16_t)(0xd500 | (op & 0x3f) << 2 | (value & 3)), value); break;
        case 1: MEMORY_GetByte((uint16_t)(0xd500 | value)); break;
        case 2: MEMORY_GetByte((uint16_t)(window_pages[op & 3] << 8 | value)); break;
        default: Fuzz_RunFrames(1); break;
        }
    }
    Fuzz_RunFrames(1);
    return 0;
}
