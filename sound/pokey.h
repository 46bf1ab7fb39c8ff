// POKEY: the register model of the sound, timer, keyboard, paddle and serial-port chip: the
// register decode of both chips, the three interval timers and their interrupts, IRQST/IRQEN,
// the keyboard code and status, the pot counters, RANDOM from the polynomial counters, SKSTAT
// and the serial port's timing. The model advances in whole scanlines (POKEY_Scanline once per
// line, POKEY_Frame once per frame), so timers fire at most once per line. A second chip
// (stereo_enabled) adds sound registers only, at offsets 0x10-0x1F.
// Not here: the sound itself (sound/pokeysnd turns the registers into samples), the serial
// bits on the wire (bytes travel whole, with their delays in scanlines).
//
// Needs: the machine cycle within the line (ANTIC_CurrentCycle) for RANDOM; the processor's
//   IRQ line; the sound synthesis's entry points (Update_pokey_sound, Update_vol_only_sound);
//   the input devices' per-line step; the drives (SIO_PutByte/SIO_GetByte) and the cassette
//   for the serial port; enable_sio_patch and machine_type.
// Gives: the register page to the memory map; POKEY_Scanline and POKEY_Frame to the frame
//   loop; POKEY_KeyboardScan to the input devices; POT_input for the paddles; the sound
//   registers, their bit names, POKEY_ChannelPeriod and the polynomial tables to the synthesis;
//   POKEY_RefreshSound to the host and the menu after the synthesis is reset; its section of
//   the state file.
#pragma once
#include <array>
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

// AUDCTL bits (the same in both chips).
constexpr uint8_t AUDCTL_POLY9 = 0x80;      // 9-bit instead of 17-bit polynomial
constexpr uint8_t AUDCTL_CH1_179 = 0x40;    // channel 1 clocked at 1.79 MHz
constexpr uint8_t AUDCTL_CH3_179 = 0x20;    // channel 3 clocked at 1.79 MHz
constexpr uint8_t AUDCTL_CH1_CH2 = 0x10;    // channels 1+2 joined into 16 bits (output on 2)
constexpr uint8_t AUDCTL_CH3_CH4 = 0x08;    // channels 3+4 joined into 16 bits (output on 4)
constexpr uint8_t AUDCTL_CH1_FILTER = 0x04; // channel 1 high-pass, clocked by channel 3
constexpr uint8_t AUDCTL_CH2_FILTER = 0x02; // channel 2 high-pass, clocked by channel 4
constexpr uint8_t AUDCTL_15KHZ = 0x01;      // 15 kHz base clock instead of 64 kHz

// AUDC bits.
constexpr uint8_t AUDC_NOTPOLY5 = 0x80; // output changes without the 5-bit polynomial's gate
constexpr uint8_t AUDC_POLY4 = 0x40;    // noise from the 4-bit polynomial (else 9/17-bit)
constexpr uint8_t AUDC_PURE = 0x20;     // pure tone: every passing event flips the output
constexpr uint8_t AUDC_VOL_ONLY = 0x10; // volume only: the output is the volume itself
constexpr uint8_t AUDC_VOLUME = 0x0f;   // volume 0-15

constexpr int BASE_64K = 28;  // machine cycles per tick of the 64 kHz base clock
constexpr int BASE_15K = 114; // machine cycles per tick of the 15 kHz base clock

constexpr int POT_SCAN_LINES = 228;   // scanlines of a full pot scan; also a pot at rest
constexpr int POLY9_SIZE = 511;       // steps of the 9-bit polynomial counter
constexpr int POLY17_SIZE = 131071;   // steps of the 17-bit polynomial counter
constexpr int POLY17_BYTES = 16385;   // bytes of its 8-steps-per-byte bit stream
constexpr int SEROUT_IRQ_LINES = 8;   // scanlines from a SEROUT write to "output needed"
constexpr int XMTDONE_IRQ_LINES = 15; // scanlines from a SEROUT write to "transmission done"

// Sound registers of chip 0 (index 0-3) and chip 1 (index 4-7).
extern uint8_t AUDF[8];   // AUDF1-AUDF4 of each chip
extern uint8_t AUDC[8];   // AUDC1-AUDC4 of each chip
extern uint8_t AUDCTL[2]; // audio control of each chip
extern int Base_mult[2];  // machine cycles per base-clock tick: 28 (64 kHz) or 114 (15 kHz)
// Timers of channels 1, 2, (3), 4 of chip 0 (element 2 unused: channel 3 has no interrupt).
extern int DivNMax[4]; // period in machine cycles
extern int DivNIRQ[4]; // machine cycles left until the next underflow
// Interrupts, keyboard and serial port.
extern uint8_t IRQEN;           // interrupt enable as last written
extern uint8_t IRQST;           // interrupt status, 0 bits pending
extern uint8_t KBCODE;          // code of the last key pressed
extern uint8_t SKSTAT;          // serial/keyboard status; bit 4 kept 0 and supplied on reading
extern uint8_t SKCTLS;          // serial/keyboard control as last written
extern uint8_t SERIN;           // last serial input byte
extern int DELAYED_SERIN_IRQ;   // scanlines until the next serial input byte (0 = none)
extern int DELAYED_SEROUT_IRQ;  // scanlines until "output needed" (0 = none)
extern int DELAYED_XMTDONE_IRQ; // scanlines until "transmission done" (0 = none)
// Paddles.
extern int pot_scanline;     // scanlines since the pot scan started, stops at 228
extern uint8_t POT_input[8]; // paddle positions, written by the input devices
// Random numbers.
extern int random_scanline_counter; // polynomial steps at the start of this line
// The polynomial counters' outputs, built from their feedback rules at compile time: constant
// data, which the audio thread reads while the emulation runs.
extern const std::array<uint8_t, POLY9_SIZE> poly9_lookup;    // 9-bit counter, one step per byte
extern const std::array<uint8_t, POLY17_BYTES> poly17_lookup; // 17-bit counter as a bit stream, LSB first
// Keyboard scan: its memory of the previous frame.
extern int key_scan_last_code;  // key handed over last frame, -1 none
extern int key_scan_last_break; // BREAK condition of last frame
// Configuration.
extern int stereo_enabled; // offsets 0x10-0x1F address a second chip

// Set every register to its power-on value and seed RANDOM.
// Takes no options: every argument is left in place, in order. Returns 1.
int POKEY_Initialise(int *argc, char *argv[]);
// Register read and write, by full 16-bit address.
uint8_t POKEY_GetByte(uint16_t addr);
void POKEY_PutByte(uint16_t addr, uint8_t byte);
// Period in machine cycles of channel ch (0-3) of a chip with divisors audf[0..3], AUDCTL
// audctl and base_mult cycles per base-clock tick: the rule of the sound channels and of the
// timers, which raise it to a scanline. Inline and of its arguments only: the synthesis asks for
// it at every sound-register write.
inline int POKEY_ChannelPeriod(const uint8_t *audf, uint8_t audctl, int base_mult, int ch) {
    switch (ch) {
    case 0: return (audctl & AUDCTL_CH1_179) ? audf[0] + 4 : (audf[0] + 1) * base_mult;
    case 1: {
        if (!(audctl & AUDCTL_CH1_CH2)) return (audf[1] + 1) * base_mult;
        int f = audf[0] + 256 * audf[1];
        return (audctl & AUDCTL_CH1_179) ? f + 7 : (f + 1) * base_mult;
    }
    case 2: return (audctl & AUDCTL_CH3_179) ? audf[2] + 4 : (audf[2] + 1) * base_mult;
    default: {
        if (!(audctl & AUDCTL_CH3_CH4)) return (audf[3] + 1) * base_mult;
        int f = audf[2] + 256 * audf[3];
        return (audctl & AUDCTL_CH3_179) ? f + 7 : (f + 1) * base_mult;
    }
    }
}
// Hand every sound register of both chips to the synthesis again, after it was reset for
// another chip count or resampling, so that what plays goes on playing.
void POKEY_RefreshSound(void);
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
class StateStream; // core/statesav.h
// The POKEY section of the state file (chip 0 only); loading writes the sound registers again
// for the synthesis before the timer counts are restored.
void POKEYState(StateStream &s);
// The second POKEY (newer state files): whether it is there, then its sound registers. Loading
// puts it in or takes it out as the file says.
void POKEYStereoState(StateStream &s);
