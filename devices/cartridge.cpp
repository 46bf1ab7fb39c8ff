// Cartridges: the image is kept whole on the heap; a bank switch copies the bank's bytes into
// memory, and `bank` remembers what is mapped so that selecting the same bank again copies
// nothing. On the computers the windows 0x8000-0x9FFF and 0xA000-0xBFFF are opened and closed
// through the memory map, which keeps the RAM (or XL/XE BASIC) hidden under them; the 5200 has
// no windows, its cartridge space 0x4000-0xBFFF is plain ROM.
#include "devices/cartridge.h"
#include "core/atari.h"
#include "devices/cart_probe.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/statesav.h"
#include "core/util.h"
#include "devices/rtime.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

const int cart_kb[CART_LAST_SUPPORTED + 1] = {
    0, // 0: no cartridge
    8,    16,  16,   32,   32,  16,
    40,                  // 1-7: standard 8/16, OSS 034M, 5200 32, DB, 5200 two chip, 5200 Bounty Bob
    64,   64,  64,   64, // 8-11: Williams, Express, Diamond, SpartaDOS X
    32,   64,  128,      // 12-14: XEGS
    16,   16,  128,  40,   8,   4,
    8,               // 15-21: OSS M091, 5200 one chip, Atrax, Bounty Bob, 5200 8/4, right slot
    32,              // 22: Williams 32
    256,  512, 1024, // 23-25: XEGS
    16,   32,  64,   128,  256, 512,
    1024,                             // 26-32: MegaCart
    32,   64,  128,  256,  512, 1024, // 33-38: switchable XEGS
    8,    16,  128,  1024,            // 39-42: Phoenix, Blizzard, Atarimax 128 KB and 1 MB
};

const char *const cart_name[CART_LAST_SUPPORTED + 1] = {
    "None",                             // 0
    "Standard 8 KB cartridge",          // 1
    "Standard 16 KB cartridge",         // 2
    "OSS '034M' 16 KB cartridge",       // 3
    "Standard 32 KB 5200 cartridge",    // 4
    "DB 32 KB cartridge",               // 5
    "Two chip 16 KB 5200 cartridge",    // 6
    "Bounty Bob 40 KB 5200 cartridge",  // 7
    "64 KB Williams cartridge",         // 8
    "Express 64 KB cartridge",          // 9
    "Diamond 64 KB cartridge",          // 10
    "SpartaDOS X 64 KB cartridge",      // 11
    "XEGS 32 KB cartridge",             // 12
    "XEGS 64 KB cartridge",             // 13
    "XEGS 128 KB cartridge",            // 14
    "OSS 'M091' 16 KB cartridge",       // 15
    "One chip 16 KB 5200 cartridge",    // 16
    "Atrax 128 KB cartridge",           // 17
    "Bounty Bob 40 KB cartridge",       // 18
    "Standard 8 KB 5200 cartridge",     // 19
    "Standard 4 KB 5200 cartridge",     // 20
    "Right slot 8 KB cartridge",        // 21
    "32 KB Williams cartridge",         // 22
    "XEGS 256 KB cartridge",            // 23
    "XEGS 512 KB cartridge",            // 24
    "XEGS 1 MB cartridge",              // 25
    "MegaCart 16 KB cartridge",         // 26
    "MegaCart 32 KB cartridge",         // 27
    "MegaCart 64 KB cartridge",         // 28
    "MegaCart 128 KB cartridge",        // 29
    "MegaCart 256 KB cartridge",        // 30
    "MegaCart 512 KB cartridge",        // 31
    "MegaCart 1 MB cartridge",          // 32
    "Switchable XEGS 32 KB cartridge",  // 33
    "Switchable XEGS 64 KB cartridge",  // 34
    "Switchable XEGS 128 KB cartridge", // 35
    "Switchable XEGS 256 KB cartridge", // 36
    "Switchable XEGS 512 KB cartridge", // 37
    "Switchable XEGS 1 MB cartridge",   // 38
    "Phoenix 8 KB cartridge",           // 39
    "Blizzard 16 KB cartridge",         // 40
    "Atarimax 128 KB Flash cartridge",  // 41
    "Atarimax 1 MB Flash cartridge",    // 42
};

int cart_type = CART_NONE;
char cart_filename[UTIL_PATH_SIZE];
int bank = 0;
int cart_type_option = 0;
int cart_image_size = 0;
int cart_switch_machine = 1;
int cart_probed = 0;
CartProbe cart_probe;
int machine_before_5200 = -1;
int ram_before_5200 = 64;
uint8_t *cart_image = nullptr;

constexpr int KB = 1024;
constexpr int BANK_4K = 0x1000;
constexpr int BANK_8K = 0x2000;
constexpr int BANK_16K = 0x4000;
constexpr int BANK_OFF = 0x80;           // bit 7 of an XEGS or MegaCart bank: windows closed
constexpr int NO_BANK = -1;              // OSS and Atrax: window 0xA000 closed
constexpr int BOUNTY_BOB_SWITCHES = 4;   // 0x?FF6-0x?FF9 of each window select one of four banks
constexpr uint16_t RTIME_ADDR1 = 0xd5b8; // the R-Time 8's two addresses
constexpr uint16_t RTIME_ADDR2 = 0xd5b9;

// The types that switch the 0x8000 window by the byte written: which bits of it select the bank
// and where the bank fixed at 0xA000 lies (the image's last 8 KB). DB switches by the address
// instead, but maps like them.
struct Bank809F {
    int type;
    uint8_t mask; // bits of the written byte that select the bank; bit 7 closes the windows
    int fixed;    // image offset of the 8 KB at 0xA000
};
constexpr Bank809F bank809f_types[] = {
    {CART_DB_32, 0x03, 0x6000},       // DB 32 KB (switched by the address's low bits)
    {CART_XEGS_32, 0x03, 0x6000},     // XEGS 32 KB
    {CART_XEGS_64, 0x07, 0xe000},     // XEGS 64 KB
    {CART_XEGS_128, 0x0f, 0x1e000},   // XEGS 128 KB
    {CART_XEGS_256, 0x1f, 0x3e000},   // XEGS 256 KB
    {CART_XEGS_512, 0x3f, 0x7e000},   // XEGS 512 KB
    {CART_XEGS_1M, 0x7f, 0xfe000},    // XEGS 1 MB
    {CART_SWXEGS_32, 0x83, 0x6000},   // switchable XEGS 32 KB
    {CART_SWXEGS_64, 0x87, 0xe000},   // switchable XEGS 64 KB
    {CART_SWXEGS_128, 0x8f, 0x1e000}, // switchable XEGS 128 KB
    {CART_SWXEGS_256, 0x9f, 0x3e000}, // switchable XEGS 256 KB
    {CART_SWXEGS_512, 0xbf, 0x7e000}, // switchable XEGS 512 KB
    {CART_SWXEGS_1M, 0xff, 0xfe000},  // switchable XEGS 1 MB
};

// Bits of the written byte that select a MegaCart's 16 KB bank, by type from CART_MEGA_16.
constexpr uint8_t megacart_mask[] = {
    0x80, // 16 KB: one bank, or off
    0x81, // 32 KB
    0x83, // 64 KB
    0x87, // 128 KB
    0x8f, // 256 KB
    0x9f, // 512 KB
    0xbf, // 1 MB
};

static const Bank809F *bank809f_of(int type) {
    for (const Bank809F &t : bank809f_types)
        if (t.type == type) return &t;
    return nullptr;
}

static bool is_megacart(int type) {
    return type >= CART_MEGA_16 && type <= CART_MEGA_1M;
}

// Copy `size` bytes of the image from `offset` to `addr`.
static void copy_bank(uint16_t addr, int offset, int size) {
    memcpy(memory + addr, cart_image + offset, size);
}

// ---- Bank switching ----

// The 0x8000 bank of the XEGS families and DB: bit 7 closes both windows; a bank after a closed
// state reopens them, and the fixed bank at 0xA000 is copied back.
static void set_bank_809F(int b, int fixed) {
    if (b == bank) return;
    if (b & BANK_OFF) {
        Cart809F_Disable();
        CartA0BF_Disable();
    } else {
        Cart809F_Enable();
        CartA0BF_Enable();
        copy_bank(0x8000, b * BANK_8K, BANK_8K);
        if (bank & BANK_OFF) copy_bank(0xa000, fixed, BANK_8K);
    }
    bank = b;
}

// Open the 0xA000 window on 8 KB bank b (Williams and its relatives, Atrax, Atarimax).
static void map_A0BF(int b) {
    CartA0BF_Enable();
    copy_bank(0xa000, b * BANK_8K, BANK_8K);
}

// A 16 KB MegaCart bank at 0x8000; bit 7 closes both windows.
static void set_bank_megacart(int b) {
    if (b == bank) return;
    if (b & BANK_OFF) {
        Cart809F_Disable();
        CartA0BF_Disable();
    } else {
        Cart809F_Enable();
        CartA0BF_Enable();
        copy_bank(0x8000, b * BANK_16K, BANK_16K);
    }
    bank = b;
}

// Atrax: bit 7 closes the window, the low four bits select the 8 KB bank.
static void set_bank_atrax(uint8_t v) {
    if (v & BANK_OFF) {
        if (bank == NO_BANK) return;
        CartA0BF_Disable();
        bank = NO_BANK;
        return;
    }
    int b = v & 0x0f;
    if (b == bank) return;
    map_A0BF(b);
    bank = b;
}

// OSS: a 4 KB bank at 0xA000 under a fixed 4 KB at 0xB000, or the window closed (NO_BANK).
static void set_bank_oss(int b, int fixed) {
    if (b == bank) return;
    if (b == NO_BANK) {
        CartA0BF_Disable();
    } else {
        CartA0BF_Enable();
        copy_bank(0xa000, b * BANK_4K, BANK_4K);
        if (bank == NO_BANK) copy_bank(0xb000, fixed, BANK_4K);
    }
    bank = b;
}

// OSS '034M': the bank that the low three address bits select (KEEP_BANK: no change).
constexpr int KEEP_BANK = -2;
constexpr int oss_034m_bank[8] = {
    0,         0, // 0, 1
    KEEP_BANK, 1, // 2, 3
    2,         2, // 4, 5
    KEEP_BANK, 1, // 6, 7
};

// OSS '034M': address bit 3 closes the window; otherwise its low three bits select the bank.
static void access_oss_034m(uint16_t addr) {
    if (addr & 0x08) {
        set_bank_oss(NO_BANK, 0x3000);
        return;
    }
    int b = oss_034m_bank[addr & 7];
    if (b != KEEP_BANK) set_bank_oss(b, 0x3000);
}

// OSS 'M091': address bits 0 and 3 select bank 1, 3, 2 or close the window.
static void access_oss_m091(uint16_t addr) {
    switch (addr & 0x09) {
    case 0x00: set_bank_oss(1, 0); break;
    case 0x01: set_bank_oss(3, 0); break;
    case 0x09: set_bank_oss(2, 0); break;
    default: set_bank_oss(NO_BANK, 0); break; // 0x08
    }
}

// Williams and its relatives: a new address with bit 3 set closes the window, any other maps
// bank b at 0xA000. `bank` keeps the last address.
static void access_williams(uint16_t addr, int b) {
    if (addr == bank) return;
    if (addr & 0x08) {
        CartA0BF_Disable();
    } else {
        map_A0BF(b);
    }
    bank = addr;
}

// Atarimax: the low address byte is the bank; from `off` up to `ignored` it closes the window,
// beyond that the access is ignored.
static void access_atarimax(uint16_t addr, int off, int ignored) {
    int b = addr & 0xff;
    if (b > ignored || b == bank) return;
    if (b >= off)
        CartA0BF_Disable();
    else
        map_A0BF(b);
    bank = b;
}

void CART_Access(uint16_t addr) {
    switch (cart_type) {
    case CART_OSS_034M: access_oss_034m(addr); break;
    case CART_OSS_M091: access_oss_m091(addr); break;
    case CART_DB_32: set_bank_809F(addr & 3, 0x6000); break;
    case CART_WILLIAMS_64: access_williams(addr, addr & 7); break;
    case CART_WILLIAMS_32: access_williams(addr, addr & 3); break;
    case CART_EXPRESS_64:
        if ((addr & 0xfff0) == 0xd570) access_williams(addr, ~addr & 7);
        break;
    case CART_DIAMOND_64:
        if ((addr & 0xfff0) == 0xd5d0) access_williams(addr, ~addr & 7);
        break;
    case CART_SDX_64:
        if ((addr & 0xfff0) == 0xd5e0) access_williams(addr, ~addr & 7);
        break;
    case CART_PHOENIX_8: CartA0BF_Disable(); break;
    case CART_BLIZZARD_16:
        Cart809F_Disable();
        CartA0BF_Disable();
        break;
    case CART_ATARIMAX_128: access_atarimax(addr, 16, 31); break;
    case CART_ATARIMAX_1M: access_atarimax(addr, 128, 255); break;
    default: break;
    }
}

uint8_t CART_GetByte(uint16_t addr) {
    if (rtime_enabled && (addr == RTIME_ADDR1 || addr == RTIME_ADDR2)) return RTIME_GetByte();
    CART_Access(addr);
    return 0xff;
}

void CART_PutByte(uint16_t addr, uint8_t byte) {
    if (rtime_enabled && (addr == RTIME_ADDR1 || addr == RTIME_ADDR2)) {
        RTIME_PutByte(byte);
        return;
    }
    const Bank809F *xegs = cart_type == CART_DB_32 ? nullptr : bank809f_of(cart_type);
    if (xegs != nullptr)
        set_bank_809F(byte & xegs->mask, xegs->fixed);
    else if (cart_type == CART_ATRAX_128)
        set_bank_atrax(byte);
    else if (is_megacart(cart_type))
        set_bank_megacart(byte & megacart_mask[cart_type - CART_MEGA_16]);
    else
        CART_Access(addr);
}

// The two-bank types: the four switch addresses of a window each select a 4 KB bank. On the
// computers the windows are 0x8000 and 0x9000, on the 5200 0x4000 and 0x5000.
static bool is_bounty_bob(void) {
    return machine_type == MACHINE_5200 ? cart_type == CART_5200_BOUNTY_BOB : cart_type == CART_BOUNTY_BOB;
}

void CART_BountyBob1(uint16_t addr) {
    if (!is_bounty_bob()) return;
    uint16_t window = machine_type == MACHINE_5200 ? 0x4000 : 0x8000;
    unsigned i = (unsigned)(addr - (window + 0x0ff6));
    if (i < BOUNTY_BOB_SWITCHES) copy_bank(window, i * BANK_4K, BANK_4K);
}

void CART_BountyBob2(uint16_t addr) {
    if (!is_bounty_bob()) return;
    uint16_t window = machine_type == MACHINE_5200 ? 0x5000 : 0x9000;
    unsigned i = (unsigned)(addr - (window + 0x0ff6));
    if (i < BOUNTY_BOB_SWITCHES) copy_bank(window, 0x4000 + i * BANK_4K, BANK_4K);
}

// ---- Start-up mapping ----

// 400/800: BASIC is a cartridge in the 0xA000 slot, mapped when wanted and loaded.
static void basic_rule(void) {
    if ((!disable_basic || loading_basic) && have_basic) {
        CartA0BF_Enable();
        memcpy(memory + 0xa000, atari_basic, MEMORY_BASIC_SIZE);
    } else {
        CartA0BF_Disable();
    }
}

// Switch addresses of the two-bank type at 0x?FF6-0x?FF9 of both windows.
static void set_bounty_bob_switches(uint16_t window1, uint8_t attr) {
    for (int i = 0; i < BOUNTY_BOB_SWITCHES; i++) {
        attrib[window1 + 0x0ff6 + i] = attr;
        attrib[window1 + 0x1ff6 + i] = attr;
    }
}

static void start_computer(void) {
    // Switch addresses left by an earlier two-bank cartridge become what the rest of their
    // window is, so a 16 KB machine without memory there reads 0xFF again.
    if (attrib[0x8ff6] == ATTR_HARDWARE) set_bounty_bob_switches(0x8000, attrib[0x8ff5]);
    const Bank809F *xegs = bank809f_of(cart_type);
    if (xegs != nullptr) {
        Cart809F_Enable();
        CartA0BF_Enable();
        copy_bank(0x8000, 0, BANK_8K);
        copy_bank(0xa000, xegs->fixed, BANK_8K);
        bank = 0;
        return;
    }
    if (is_megacart(cart_type)) {
        Cart809F_Enable();
        CartA0BF_Enable();
        copy_bank(0x8000, 0, BANK_16K);
        bank = 0;
        return;
    }
    switch (cart_type) {
    case CART_STD_8:
    case CART_PHOENIX_8:
        Cart809F_Disable();
        CartA0BF_Enable();
        copy_bank(0xa000, 0, BANK_8K);
        break;
    case CART_STD_16:
    case CART_BLIZZARD_16:
        Cart809F_Enable();
        CartA0BF_Enable();
        copy_bank(0x8000, 0, BANK_16K);
        break;
    case CART_OSS_034M:
    case CART_OSS_M091: {
        // 034M starts with bank 0 over the fixed 0x3000; M091 with bank 1 over the fixed 0.
        bool m091 = cart_type == CART_OSS_M091;
        Cart809F_Disable();
        CartA0BF_Enable();
        copy_bank(0xa000, m091 ? 0x1000 : 0, BANK_4K);
        copy_bank(0xb000, m091 ? 0 : 0x3000, BANK_4K);
        bank = 0;
        break;
    }
    case CART_WILLIAMS_64:
    case CART_EXPRESS_64:
    case CART_DIAMOND_64:
    case CART_SDX_64:
    case CART_ATRAX_128:
    case CART_WILLIAMS_32:
    case CART_ATARIMAX_128:
        Cart809F_Disable();
        CartA0BF_Enable();
        copy_bank(0xa000, 0, BANK_8K);
        bank = 0;
        break;
    case CART_ATARIMAX_1M:
        Cart809F_Disable();
        CartA0BF_Enable();
        copy_bank(0xa000, 0xfe000, BANK_8K);
        bank = 127;
        break;
    case CART_BOUNTY_BOB:
        Cart809F_Enable();
        CartA0BF_Enable();
        copy_bank(0x8000, 0, BANK_4K);
        copy_bank(0x9000, 0x4000, BANK_4K);
        copy_bank(0xa000, 0x8000, BANK_8K);
        set_bounty_bob_switches(0x8000, ATTR_HARDWARE);
        break;
    case CART_RIGHT_8:
        if (machine_type == MACHINE_XLXE) {
            // The XL/XE has no right slot.
            Cart809F_Disable();
            CartA0BF_Disable();
        } else {
            Cart809F_Enable();
            copy_bank(0x8000, 0, BANK_8K);
            basic_rule();
        }
        break;
    default: // no cartridge, or one for the 5200
        Cart809F_Disable();
        if (machine_type == MACHINE_XLXE)
            CartA0BF_Disable();
        else
            basic_rule();
        break;
    }
}

static void start_5200(void) {
    set_bounty_bob_switches(0x4000, ATTR_ROM);
    switch (cart_type) {
    case CART_5200_32: copy_bank(0x4000, 0, 0x8000); break;
    case CART_5200_TWO_CHIP_16:
        // Each 8 KB chip appears twice: 0x4000 and 0x6000 the first, 0x8000 and 0xA000 the second.
        copy_bank(0x4000, 0, BANK_8K);
        copy_bank(0x6000, 0, BANK_16K);
        copy_bank(0xa000, 0x2000, BANK_8K);
        break;
    case CART_5200_BOUNTY_BOB:
        copy_bank(0x4000, 0, BANK_4K);
        copy_bank(0x5000, 0x4000, BANK_4K);
        copy_bank(0x8000, 0x8000, BANK_8K);
        copy_bank(0xa000, 0x8000, BANK_8K);
        set_bounty_bob_switches(0x4000, ATTR_HARDWARE);
        break;
    case CART_5200_ONE_CHIP_16: copy_bank(0x8000, 0, BANK_16K); break;
    case CART_5200_8:
        copy_bank(0x8000, 0, BANK_8K);
        copy_bank(0xa000, 0, BANK_8K);
        break;
    case CART_5200_4:
        for (uint16_t a = 0x8000; a < 0xc000; a += BANK_4K)
            copy_bank(a, 0, BANK_4K);
        break;
    default: memset(memory + 0x4000, 0, 0x8000); break;
    }
}

// Drop the image and its type.
static void free_image(void) {
    free(cart_image);
    cart_image = nullptr;
    cart_image_size = 0;
    cart_type = CART_NONE;
}

void CART_Start(void) {
    // A type set by a caller must fit the image, or its banks would lie outside it.
    if (cart_type != CART_NONE &&
        (cart_type < 0 || cart_type > CART_LAST_SUPPORTED || cart_kb[cart_type] * KB > cart_image_size)) {
        Aprint("Cartridge type %d does not fit the %d KB image; cartridge removed", cart_type,
               cart_image_size / KB);
        free_image();
    }
    if (machine_type == MACHINE_5200)
        start_5200();
    else if (machine_type >= MACHINE_OSA && machine_type <= MACHINE_XLXE)
        start_computer();
}

// ---- Inserting and removing ----

void CART_Remove(void) {
    free_image();
    cart_filename[0] = '\0';
    CART_Start();
}

static uint32_t big_endian32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// A file with a header: the type's size is read (less when the file is short, the rest stays 0;
// anything past it is ignored).
static int insert_cart_file(FILE *fp) {
    uint8_t header[CART_HEADER_SIZE];
    if (fseek(fp, 0, SEEK_SET) != 0 || fread(header, 1, CART_HEADER_SIZE, fp) != CART_HEADER_SIZE ||
        memcmp(header, "CART", 4) != 0) {
        fclose(fp);
        return CART_BAD_FORMAT;
    }
    uint32_t type = big_endian32(header + 4);
    if (type < 1 || type > CART_LAST_SUPPORTED) {
        fclose(fp);
        return CART_BAD_FORMAT;
    }
    cart_image_size = cart_kb[type] * KB;
    cart_image = (uint8_t *)Util_malloc(cart_image_size);
    // A short file is accepted: the bytes it lacks stay 0.
    size_t got = fread(cart_image, 1, cart_image_size, fp);
    fclose(fp);
    if (got < (size_t)cart_image_size)
        Aprint("Cartridge file shorter than its type's %d KB: %d bytes of data", cart_kb[type], (int)got);
    cart_type = (int)type;
    CART_Start();
    return CART_Checksum(cart_image, cart_image_size) == big_endian32(header + 8) ? 0 : CART_BAD_CHECKSUM;
}

// An image of several types: the type the probe finds, unless -cart-type names one of that
// size (it overrides). A probe that cannot decide leaves the type to the caller.
static bool probe_raw_type(int kb) {
    if (cart_type_option != CART_NONE && cart_kb[cart_type_option] == kb) return false;
    int family = PROBE_ANY;
    if (!cart_switch_machine) family = machine_type == MACHINE_5200 ? PROBE_5200 : PROBE_COMPUTER;
    if (CARTPROBE_Probe(cart_image, cart_image_size, family, &cart_probe) == CART_NONE) return false;
    cart_type = cart_probe.type;
    cart_probed = 1;
    return true;
}

// A raw image: its size alone names the type. Sizes that no type has are refused unread.
static int insert_raw(FILE *fp, long length) {
    long kb = length / KB;
    int first = CART_NONE, matches = 0;
    for (int t = 1; t <= CART_LAST_SUPPORTED; t++) {
        if (cart_kb[t] != kb) continue;
        if (matches++ == 0) first = t;
    }
    if (matches == 0) {
        fclose(fp);
        return CART_BAD_FORMAT;
    }
    cart_image_size = (int)length;
    cart_image = (uint8_t *)Util_malloc(cart_image_size);
    bool read_all =
        fseek(fp, 0, SEEK_SET) == 0 && fread(cart_image, 1, cart_image_size, fp) == (size_t)length;
    fclose(fp);
    if (!read_all) {
        free_image();
        return CART_CANT_OPEN;
    }
    cart_type = first;
    if (matches > 1 && !probe_raw_type((int)kb)) return (int)kb; // the caller settles the type
    CART_Start();
    return 0;
}

int CART_Insert(const char *filename) {
    return CART_InsertFile(Util_fopenRegular(filename, "rb"), filename);
}

int CART_InsertFile(FILE *fp, const char *filename) {
    CART_Remove();
    cart_probed = 0;
    memset(&cart_probe, 0, sizeof cart_probe);
    if (fp == nullptr) return CART_CANT_OPEN;
    long length = Util_flen(fp);
    if (length < 0) {
        fclose(fp);
        return CART_CANT_OPEN;
    }
    Util_strlcpy(cart_filename, filename, sizeof(cart_filename));
    if (length % KB != 0) return insert_cart_file(fp);
    return insert_raw(fp, length);
}

static bool probe_candidate(int type) {
    for (int i = 0; i < cart_probe.count; i++)
        if (cart_probe.candidates[i] == type) return true;
    return false;
}

// An image of `kb` KB that fits several types: the type named by -cart-type when it has that
// size; otherwise the candidates go to the log and the image is dropped, so that no guessed type
// starts at the next reset.
static int settle_raw_type(int kb) {
    if (cart_type_option != CART_NONE && cart_kb[cart_type_option] == kb) {
        cart_type = cart_type_option;
        CART_Start();
        CART_SwitchMachineFor(CART_IsFor5200(cart_type));
        return 1;
    }
    if (cart_type_option != CART_NONE)
        Aprint("Cartridge type %d (%s) is not %d KB long", cart_type_option, cart_name[cart_type_option], kb);
    Aprint("Cartridge image of %d KB fits several types (%s); choose one with -cart-type <n>:", kb,
           cart_probe.reason != nullptr ? cart_probe.reason : "not probed");
    for (int t = 1; t <= CART_LAST_SUPPORTED; t++)
        if (cart_kb[t] == kb && (cart_probe.count == 0 || probe_candidate(t)))
            Aprint("\t%2d  %s", t, cart_name[t]);
    CART_Remove();
    return 0;
}

int CART_SwitchMachineFor(int for_5200) {
    if (!cart_switch_machine || for_5200 == (machine_type == MACHINE_5200)) return 0;
    if (for_5200) {
        machine_before_5200 = machine_type;
        ram_before_5200 = ram_size;
        machine_type = MACHINE_5200;
        ram_size = 16;
    } else {
        machine_type = machine_before_5200 >= 0 ? machine_before_5200 : MACHINE_XLXE;
        ram_size = machine_before_5200 >= 0 ? ram_before_5200 : 64;
        machine_before_5200 = -1;
    }
    Aprint("Switching the machine to the %s for this file", for_5200 ? "5200" : "computer");
    Zelmorix_InitialiseMachine();
    return 1;
}

// The inserted cartridge: its type said, and the machine of its family.
static void announce_and_fit(void) {
    if (cart_probed)
        Aprint("Cartridge type %d (%s), found by probing: %s", cart_type, cart_name[cart_type],
               cart_probe.reason);
    CART_SwitchMachineFor(CART_IsFor5200(cart_type));
}

int CART_Load(const char *filename) {
    return CART_LoadFile(Util_fopenRegular(filename, "rb"), filename);
}

int CART_LoadFile(FILE *fp, const char *filename) {
    int result = CART_InsertFile(fp, filename);
    switch (result) {
    case 0: announce_and_fit(); return 1;
    case CART_CANT_OPEN: Aprint("Can't load \"%s\"", filename); return 0;
    case CART_BAD_FORMAT: Aprint("Unknown cartridge format: \"%s\"", filename); return 0;
    case CART_BAD_CHECKSUM:
        Aprint("Warning: bad CART checksum");
        announce_and_fit();
        return 1;
    default: return settle_raw_type(result);
    }
}

int CART_Initialise(int *argc, char *argv[]) {
    if (*argc < 2) return 1;
    int j = 1;
    for (int i = 1; i < *argc; i++) {
        if (strcmp(argv[i], "-cart-type") == 0) {
            if (i + 1 >= *argc) {
                Aprint("Missing argument for '-cart-type'");
                continue;
            }
            const char *value = argv[++i];
            int type = Util_sscandec(value);
            if (type >= 1 && type <= CART_LAST_SUPPORTED)
                cart_type_option = type;
            else
                Aprint("Invalid cartridge type: %s", value);
            continue;
        }
        if (strcmp(argv[i], "-help") == 0)
            Aprint(
                "\t-cart-type <n>   Type of a raw cartridge image (1-42), instead of the type probing finds");
        argv[j++] = argv[i];
    }
    if (j < *argc) argv[j] = nullptr;
    *argc = j;
    return 1;
}

// ---- Helpers for others ----

static void put_big_endian32(uint8_t *p, uint32_t value) {
    p[0] = (uint8_t)(value >> 24);
    p[1] = (uint8_t)(value >> 16);
    p[2] = (uint8_t)(value >> 8);
    p[3] = (uint8_t)value;
}

int CART_WriteHeader(FILE *fp, int type, const uint8_t *data, int length) {
    uint8_t header[CART_HEADER_SIZE] = {'C', 'A', 'R', 'T'};
    put_big_endian32(header + 4, (uint32_t)type);
    put_big_endian32(header + 8, CART_Checksum(data, length));
    return fwrite(header, 1, CART_HEADER_SIZE, fp) == CART_HEADER_SIZE;
}

uint32_t CART_Checksum(const uint8_t *data, int length) {
    uint32_t sum = 0;
    for (int i = 0; i < length; i++)
        sum += data[i];
    return sum;
}

int CART_IsFor5200(int type) {
    switch (type) {
    case CART_5200_32:
    case CART_5200_TWO_CHIP_16:
    case CART_5200_BOUNTY_BOB:
    case CART_5200_ONE_CHIP_16:
    case CART_5200_8:
    case CART_5200_4: return 1;
    default: return 0;
    }
}

// ---- State file ----

// The saved cartridge is inserted again from its file and given its saved type (CART_Start
// drops a type that does not fit the image). A state without cartridge takes out the one in
// the slot, so that its bank switches cannot change the restored memory.
// A state file may come from anywhere, and what it names is read into the machine, whose
// program could copy it out to a disk: it names a cartridge only with the "CART" header or a
// cartridge image's extension, so that no other file of the user's is ever read.
static bool names_cartridge_image(FILE *fp, const char *path) {
    static const char *const extensions[] = {".rom", ".bin", ".a52", ".car", ".cart"};
    const char *dot = strrchr(path, '.');
    const char *slash = strrchr(path, '/');
    if (dot != nullptr && (slash == nullptr || dot > slash))
        for (const char *ext : extensions)
            if (strcasecmp(dot, ext) == 0) return true;
    char magic[4];
    bool cart = fread(magic, 1, 4, fp) == 4 && memcmp(magic, "CART", 4) == 0;
    rewind(fp);
    return cart;
}

// The type, then the file name when the type is not 0.
void CARTState(StateStream &s) {
    int type = cart_type;
    char path[UTIL_PATH_SIZE];
    Util_strlcpy(path, cart_filename, sizeof(path));
    if (s.i32(type) != CART_NONE) s.fname(path);
    if (!s.loading()) return;
    if (type == CART_NONE) {
        if (cart_type != CART_NONE || cart_image != nullptr) CART_Remove();
        return;
    }
    if (path[0] == '\0') return;
    // Opened once: the file examined is the file inserted.
    FILE *fp = Util_fopenRegular(path, "rb");
    if (fp != nullptr && !names_cartridge_image(fp, path)) {
        Aprint("%s is not a cartridge image: not inserted", path);
        fclose(fp);
        CART_Remove();
        return;
    }
    if (CART_InsertFile(fp, path) >= 0) {
        cart_type = type;
        CART_Start();
    }
}
