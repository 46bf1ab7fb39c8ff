// The machine's NMOS 6502 processor: the registers and unfolded flags, the instruction loop GO
// with every documented and undocumented opcode (both decimal modes, exact cycle counts with
// page-crossing and branch extras), the maskable and non-maskable interrupts, the WSYNC halt,
// the two escape opcodes, the crash path of the opcodes that halt a real chip, and the break
// point, history and return tracking of the monitor.
// Not emulated: the single bus cycles of an instruction (a chip register sees the cycle position
// after the instruction's base cycles), the dummy reads and double writes of indexed and
// read-modify-write instructions, the unstable results of ANE, ANX and the SH* stores (fixed
// rules instead), and interrupt checks at other boundaries than the start of GO, CLI, PLP and RTI.
//
// Needs: core/memory (memory, attributes, the chip dispatch), video/antic (the line position and
// limit, ypos, the WSYNC halt, the cycle maps), core/atari (escape codes, the monitor through
// Zelmorix_Exit), ui (the crash dialog), core/statesav (the encoders of its state-file section).
// Gives: GO to ANTIC's scanline loop; NMI to ANTIC and the warm start; CPU_Reset to the resets;
// IRQ to POKEY and the PIA; the registers with CPU_GetStatus/CPU_PutStatus to the escape
// routines, the state file and the monitor; its state-file section (with memory's inside); the
// history, break and crash state to the monitor and the built-in menu; rts_handler to the
// device code.
#pragma once
#include <cstdint>

// Registers. While GO runs, regP keeps only D, I, B and bit 5; N, Z, V, C live unfolded.
extern uint16_t regPC; // program counter
extern uint8_t regA;   // accumulator
extern uint8_t regX;   // index register X
extern uint8_t regY;   // index register Y
extern uint8_t regS;   // stack pointer (stack is page 1, wrapping within it)
extern uint8_t regP;   // processor status (folded by CPU_GetStatus)

// Unfolded flags.
extern uint8_t N;   // bit 7 is the N flag (last result byte stored whole)
extern uint8_t Z;   // 0 exactly when the Z flag is set
extern uint8_t V;   // non-zero when V is set
extern uint8_t C;   // 0 or 1
extern uint8_t IRQ; // non-zero while a maskable interrupt is requested

// Status register bits.
constexpr uint8_t N_FLAG = 0x80; // negative
constexpr uint8_t V_FLAG = 0x40; // overflow
constexpr uint8_t B_FLAG = 0x10; // break (only in pushed copies on the real chip)
constexpr uint8_t D_FLAG = 0x08; // decimal mode
constexpr uint8_t I_FLAG = 0x04; // interrupts masked
constexpr uint8_t Z_FLAG = 0x02; // zero
constexpr uint8_t C_FLAG = 0x01; // carry

// Base cycle count of each opcode.
extern const int cycles[256];

// Debugging and crash state, read and set by the monitor and the built-in menu.
constexpr int REMEMBER_PC_STEPS = 64;             // size of the instruction history ring
constexpr int REMEMBER_JMP_STEPS = 16;            // size of the jump history ring
extern uint16_t remember_PC[REMEMBER_PC_STEPS];   // addresses of the last 64 instructions
extern int remember_xpos[REMEMBER_PC_STEPS];      // their ANTIC cycle + 256 x ypos
extern int remember_PC_curpos;                    // next slot of both rings
extern uint16_t remember_JMP[REMEMBER_JMP_STEPS]; // addresses of the last JMP/JSR instructions
extern int remember_jmp_curpos;                   // next slot of that ring
extern uint16_t break_addr;                       // break point address
extern int break_ypos;                            // break point scanline (999 never matches)
extern uint8_t break_step;                        // break after every instruction
extern uint8_t break_brk;                         // BRK enters the monitor instead of interrupting
extern uint8_t break_ret;                         // break when the subroutine level drops to 0
extern int ret_nesting;                           // subroutine/interrupt nesting level
extern int crash_code;                            // opcode of the last crash, -1 none
extern uint16_t crash_address;                    // address of the crashing opcode
extern uint16_t crash_afterCIM;                   // the address after it
// Called once after the next RTS, then cleared (set by the device code).
extern void (*rts_handler)(void);

// Run instructions until xpos reaches limit (processor cycles within the line).
void GO(int limit);
// Deliver a non-maskable interrupt now.
void NMI(void);
// Processor reset: PC from the reset vector, S = 0xFF, I set.
void CPU_Reset(void);
// Fold N, V, Z, C into regP.
void CPU_GetStatus(void);
// Unfold regP into N, V, Z, C.
void CPU_PutStatus(void);
// Nothing to set up.
void CPU_Initialise(void);
class StateStream; // core/statesav.h
// The processor section of the state file, with the memory section inside it.
void CpuState(StateStream &s);
