// POKEY: the register model of the sound, timer, keyboard, paddle and serial-port chip.
// Sound synthesis itself lives in sound/pokeysnd; this module passes every sound-register
// write on to it. The model advances in whole scanlines (POKEY_Scanline once per line,
// POKEY_Frame once per frame), so timers fire at most once per line.
// A second chip (stereo_enabled) adds sound registers only at offsets 0x10-0x1F.
#pragma once
#include <cstdint>

// Register offsets within the chip (the address's low four bits; five with stereo_enabled).
constexpr int POKEY_OFFSET_AUDF1 = 0x00;  // W: channel 1 frequency  / R: POT0
constexpr int POKEY_OFFSET_AUDC1 = 0x01;  // W: channel 1 control    / R: POT1
constexpr int POKEY_OFFSET_AUDF2 = 0x02;  // W: channel 2 frequency  / R: POT2
constexpr int POKEY_OFFSET_AUDC2 = 0x03;  // W: channel 2 control    / R: POT3
constexpr int POKEY_OFFSET_AUDF3 = 0x04;  // W: channel 3 frequency  / R: POT4
constexpr int POKEY_OFFSET_AUDC3 = 0x05;  // W: channel 3 control    / R: POT5
constexpr int POKEY_OFFSET_AUDF4 = 0x06;  // W: channel 4 frequency  / R: POT6
constexpr int POKEY_OFFSET_AUDC4 = 0x07;  // W: channel 4 control    / R: POT7
constexpr int POKEY_OFFSET_AUDCTL = 0x08; // W: audio control        / R: ALLPOT
constexpr int POKEY_OFFSET_STIMER = 0x09; // W: restart the timers   / R: KBCODE
constexpr int POKEY_OFFSET_SKREST = 0x0a; // W: reset SKSTAT errors  / R: RANDOM
constexpr int POKEY_OFFSET_POTGO = 0x0b;  // W: start a pot scan     / R: nothing (0xFF)
constexpr int POKEY_OFFSET_SEROUT = 0x0d; // W: serial output byte   / R: SERIN
constexpr int POKEY_OFFSET_IRQEN = 0x0e;  // W: interrupt enable     / R: IRQST
constexpr int POKEY_OFFSET_SKCTL = 0x0f;  // W: serial/keyboard ctrl / R: SKSTAT
constexpr int POKEY_OFFSET_POT0 = 0x00;   // R: paddle 0 count (POT1-POT7 follow)
constexpr int POKEY_OFFSET_ALLPOT = 0x08; // R: bit n set while pot n still counts
constexpr int POKEY_OFFSET_KBCODE = 0x09; // R: code of the last key pressed
constexpr int POKEY_OFFSET_RANDOM = 0x0a; // R: polynomial counter output
constexpr int POKEY_OFFSET_SERIN = 0x0d;  // R: last serial input byte
constexpr int POKEY_OFFSET_IRQST = 0x0e;  // R: interrupt status (0 = pending)
constexpr int POKEY_OFFSET_SKSTAT = 0x0f; // R: serial/keyboard status (active low)
constexpr int POKEY_OFFSET_SECOND = 0x10; // first offset of the second chip

// Interrupt bits, the same in IRQST and IRQEN.
constexpr uint8_t IRQ_BREAK = 0x80;   // BREAK key
constexpr uint8_t IRQ_KEY = 0x40;     // other key
constexpr uint8_t IRQ_SERIN = 0x20;   // serial input byte ready
constexpr uint8_t IRQ_SEROUT = 0x10;  // serial output needed
constexpr uint8_t IRQ_XMTDONE = 0x08; // serial transmission finished (status only)
constexpr uint8_t IRQ_TIMER4 = 0x04;  // timer 4
constexpr uint8_t IRQ_TIMER2 = 0x02;  // timer 2
constexpr uint8_t IRQ_TIMER1 = 0x01;  // timer 1

// SKSTAT bits (0 = condition true).
constexpr uint8_t SKSTAT_FRAME = 0x80;   // framing error (latched)
constexpr uint8_t SKSTAT_KBOVER = 0x40;  // keyboard overrun (latched)
constexpr uint8_t SKSTAT_SEROVER = 0x20; // serial input overrun (latched)
constexpr uint8_t SKSTAT_SERLINE = 0x10; // serial input line level (supplied on reading)
constexpr uint8_t SKSTAT_SHIFT = 0x08;   // Shift key held
constexpr uint8_t SKSTAT_KEYDOWN = 0x04; // a key is held

constexpr int POT_SCAN_LINES = 228;     // scanlines of a full pot scan; also a pot at rest
constexpr int POLY9_SIZE = 511;         // steps of the 9-bit polynomial counter
constexpr int POLY17_SIZE = 131071;     // steps of the 17-bit polynomial counter
constexpr int POLY17_BYTES = 16385;     // bytes of its 8-steps-per-byte bit stream
constexpr int SEROUT_IRQ_LINES = 8;     // scanlines from a SEROUT write to "output needed"
constexpr int XMTDONE_IRQ_LINES = 15;   // scanlines from a SEROUT write to "transmission done"

// Sound registers of chip 0 (index 0-3) and chip 1 (index 4-7).
extern uint8_t AUDF[8];   // AUDF1-AUDF4 of each chip
extern uint8_t AUDC[8];   // AUDC1-AUDC4 of each chip
extern uint8_t AUDCTL[2]; // audio control of each chip
extern int Base_mult[2];  // machine cycles per base-clock tick: 28 (64 kHz) or 114 (15 kHz)
// Timers of channels 1, 2, (3), 4 of chip 0 (element 2 unused: channel 3 has no interrupt).
extern int DivNMax[4]; // period in machine cycles
extern int DivNIRQ[4]; // machine cycles left until the next underflow
// Interrupts, keyboard and serial port.
extern uint8_t IRQEN;  // interrupt enable as last written
extern uint8_t IRQST;  // interrupt status, 0 bits pending
extern uint8_t KBCODE; // code of the last key pressed
extern uint8_t SKSTAT; // serial/keyboard status; bit 4 kept 0 and supplied on reading
extern uint8_t SKCTLS; // serial/keyboard control as last written
extern uint8_t SERIN;  // last serial input byte
extern int DELAYED_SERIN_IRQ;   // scanlines until the next serial input byte (0 = none)
extern int DELAYED_SEROUT_IRQ;  // scanlines until "output needed" (0 = none)
extern int DELAYED_XMTDONE_IRQ; // scanlines until "transmission done" (0 = none)
// Paddles.
extern int pot_scanline;     // scanlines since the pot scan started, stops at 228
extern uint8_t POT_input[8]; // paddle positions, written by the input devices
// Random numbers.
extern int random_scanline_counter;         // polynomial steps at the start of this line
extern uint8_t poly9_lookup[POLY9_SIZE];    // 9-bit counter, one step per byte
extern uint8_t poly17_lookup[POLY17_BYTES]; // 17-bit counter as a bit stream, LSB first
// Keyboard scan: its memory of the previous frame.
extern int key_scan_last_code;  // key handed over last frame, -1 none
extern int key_scan_last_break; // BREAK condition of last frame
// Configuration.
extern int stereo_enabled; // offsets 0x10-0x1F address a second chip
// FIXME: not yet built: moves to the escape-code module, which owns it.

// Set every register to its power-on value, build the polynomial tables, seed RANDOM.
// Takes no options: every argument is left in place, in order. Returns 1.
int POKEY_Initialise(int *argc, char *argv[]);
// Register read and write, by full 16-bit address.
uint8_t POKEY_GetByte(uint16_t addr);
void POKEY_PutByte(uint16_t addr, uint8_t byte);
// Advance one scanline: pots, RANDOM, serial delays, timers.
void POKEY_Scanline(void);
// End of frame: keep the random counter within its polynomial's period.
void POKEY_Frame(void);
// Once per frame, from the input step: hand over key (an Atari key code or a negative
// special code), shift (a Shift key held) and the cassette boot's space-bar request
// (*press_space is cleared when used; null for none).
void POKEY_KeyboardScan(int key, int shift, int *press_space);
// Read and replace random_scanline_counter.
int POKEY_GetRandomCounter(void);
void POKEY_SetRandomCounter(int value);
// The POKEY section of the state file (chip 0 only); reading writes the sound registers again
// for the synthesis before the timer counts are restored.
void POKEYStateSave(void);
void POKEYStateRead(void);
