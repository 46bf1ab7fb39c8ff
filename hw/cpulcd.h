// The handheld's processor clock (system registers), kernel module and volume.
// On the desktop the register block is an in-memory array and nothing is loaded.
// Needs: on the handheld "/dev/mem" and the system's module tools; nothing of the emulator.
// Gives: the register mapping and the kernel module to program entry and the exit handler; the
// clock to machine set-up and the exit handler; the software volume to the host sound.
#pragma once
#include <cstdint>

extern int loc_gp2x_speed; // clock last set, in MHz
extern int loc_Volume;     // software volume 0-100
// Pointers and open files (this module has no state-file section).
extern volatile uint16_t *gp2x_regs; // the system register block, null when unmapped

// Map the system registers.
void cpulcd_init(void);
// Close what cpulcd_init opened.
void cpulcd_deinit(void);
// Program the clock to mhz unless it is already set.
void set_speed_clock(int mhz);
// set_speed_clock for 33..266 MHz; other values are ignored.
void gp2xPowerSetClockFrequency(int mhz);
// Load the memory-mapping kernel module; 1 when it is there.
int gp2xInsmodMMUhack(void);
// Unload it; returns 0.
int gp2xRmmodMMUhack(void);
// The software volume and its keys.
int gp2xGetSoundVolume(void);
void gp2xIncreaseVolume(void);
void gp2xDecreaseVolume(void);
