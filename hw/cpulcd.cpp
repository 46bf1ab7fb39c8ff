// The handheld's processor clock, written through its system registers, the memory-mapping
// kernel module and the software volume.
// On the handheld the register block is physical memory mapped from /dev/mem and the module
// is loaded with insmod. On the desktop the register block is an in-memory array (so the
// clock arithmetic runs and can be checked) and no module is loaded: nothing here touches
// host hardware.
#include "hw/cpulcd.h"
#include <cstdlib>
#ifdef ZELMORIX_HANDHELD
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

constexpr int REG_BLOCK_SIZE = 0x10000;  // bytes of the system register block
constexpr int REG_MPLL = 0x910;          // main PLL setting
constexpr int REG_DISPLAY_CLOCK = 0x924; // high byte: display clock divider
constexpr int REG_CLOCK_CONTROL = 0x91c; // clock control bits

int loc_gp2x_speed = 60;
int loc_Volume = 50;
volatile uint16_t *gp2x_regs = nullptr;
#ifdef ZELMORIX_HANDHELD
static int gp2x_dev_mem = -1;
#else
static uint16_t desktop_regs[REG_BLOCK_SIZE / 2];
#endif

void cpulcd_init(void) {
#ifdef ZELMORIX_HANDHELD
    if (gp2x_dev_mem < 0) gp2x_dev_mem = open("/dev/mem", O_RDWR);
    if (gp2x_dev_mem < 0) return;
    void *block = mmap(nullptr, REG_BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, gp2x_dev_mem, 0xc0000000);
    gp2x_regs = block == MAP_FAILED ? nullptr : static_cast<volatile uint16_t *>(block);
#else
    gp2x_regs = desktop_regs;
#endif
}

void cpulcd_deinit(void) {
#ifdef ZELMORIX_HANDHELD
    if (gp2x_dev_mem >= 0) close(gp2x_dev_mem);
    gp2x_dev_mem = -1;
#endif
}

void set_speed_clock(int mhz) {
    if (mhz == loc_gp2x_speed) return;
    loc_gp2x_speed = mhz;
    if (gp2x_regs == nullptr) return;
    // PLL multiplier M for the 7.3728 MHz reference, divider field 1, scale 0.
    unsigned m = (unsigned)mhz * 3000000u / 7372800u;
    gp2x_regs[REG_MPLL >> 1] = (uint16_t)(((m - 8) << 8) | 0x04);
    unsigned div = (unsigned)mhz * 14 / 200;
    if (div > 63) div = 63;
    uint16_t disp = gp2x_regs[REG_DISPLAY_CLOCK >> 1];
    gp2x_regs[REG_DISPLAY_CLOCK >> 1] = (uint16_t)(((div | 0x40) << 8) | (disp & 0xff));
    gp2x_regs[REG_CLOCK_CONTROL >> 1] = gp2x_regs[REG_CLOCK_CONTROL >> 1] & ~0x01c3;
}

void gp2xPowerSetClockFrequency(int mhz) {
    if (mhz >= 33 && mhz <= 266) set_speed_clock(mhz);
}

int gp2xInsmodMMUhack(void) {
#ifdef ZELMORIX_HANDHELD
    int fd = open("/dev/mmuhack", O_RDWR);
    if (fd < 0) {
        if (system("/sbin/insmod ./drivers/mmuhack.o") != 0) {
            // insmod failed; the device may still have appeared, so look once more
        }
        fd = open("/dev/mmuhack", O_RDWR);
    }
    if (fd < 0) return 0;
    close(fd);
    return 1;
#else
    return 0; // no such module on the desktop
#endif
}

int gp2xRmmodMMUhack(void) {
#ifdef ZELMORIX_HANDHELD
    if (system("/sbin/rmmod mmuhack") != 0) {
        // nothing to do: the module may not have been loaded
    }
#endif
    return 0;
}

int gp2xGetSoundVolume(void) {
    return loc_Volume;
}

void gp2xIncreaseVolume(void) {
    loc_Volume += 2;
    if (loc_Volume > 100) loc_Volume = 100;
}

void gp2xDecreaseVolume(void) {
    loc_Volume -= 2;
    if (loc_Volume < 0) loc_Volume = 0;
}
