// The R-Time 8: a real-time clock cartridge that sits beside other cartridges and answers the
// two addresses 0xD5B8 and 0xD5B9 of the cartridge control page (both behave the same). A
// program writes a register number, then reads or writes the register as two nibbles. Registers
// 0-6 always read the host's local time in binary-coded decimal; 7-15 keep what was written.
// Not emulated: setting the clock (writes to registers 0-6 are kept but never read back), and
// its registers are not part of state files; they survive machine resets.
// Needs: the host's time and localtime, the log.
// Gives: rtime_enabled, RTIME_GetByte/RTIME_PutByte for the control page, RTIME_Initialise.
#pragma once
#include <cstdint>
#include <ctime>

extern int rtime_enabled;  // the clock is present (its two addresses leave the cartridge)
extern int rtime_state;    // 0 idle, 1 a register selected, 2 the high nibble transferred
extern int rtime_tmp;      // the selected register, 0-15
extern int rtime_tmp2;     // the high nibble written, in bits 4-7
extern uint8_t regset[16]; // the registers as written

// Take the options -rtime and -nortime.
int RTIME_Initialise(int *argc, char *argv[]);
// A read of the clock: the selected register's high nibble, then its low nibble, else 0.
uint8_t RTIME_GetByte(void);
// A write: register number, then high nibble, then low nibble.
void RTIME_PutByte(uint8_t byte);
// The value that time register reg (0-6) shows for a local time, in binary-coded decimal.
uint8_t RTIME_TimeRegister(int reg, const struct tm *t);
