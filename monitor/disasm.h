// The monitor's disassembler and one-line assembler. Both read the same two opcode tables: the
// text of each opcode (undocumented ones under their usual mnemonics, the emulator's escape
// opcodes as ESCAPE and ESCRTS) and its length. The disassembler reads memory as it is mapped now
// (not through the chip dispatch); the assembler writes memory straight, attributes ignored.
// Needs: the registers and flags (core/cpu), memory (core/memory), ypos and xpos (video/antic),
// the labels (monitor/labels), the console (monitor/console), monitor_addr (monitor/monitor).
// Gives: show_instruction and show_state to the monitor and whoever shows code; disassemble
// (D, LOOP), assembler (A), is_branch and instruction_length to the commands.
#pragma once
#include <cstdint>
#include <cstdio>

// The disassembly template of each opcode: mnemonic, blank, operand pattern ("1" a byte, "2"
// a word, "0" a branch target).
extern const char instr6502[256][11];
// Per opcode: bits 0-1 the instruction length, bit 3 set when it writes its memory operand.
extern const uint8_t optype6502[256];
constexpr uint8_t OPTYPE_LENGTH = 0x03; // instruction length, 1-3 bytes
constexpr uint8_t OPTYPE_WRITE = 0x08;  // stores and read-modify-write instructions

// A conditional branch.
bool is_branch(uint8_t op);
// The length of an instruction, 1-3 bytes.
int instruction_length(uint8_t op);
// Print the instruction at pc as one disassembled line; returns the next instruction's address.
uint16_t show_instruction(FILE *fp, uint16_t pc);
// Print the register line followed by the instruction at the program counter.
void show_state(void);
// D and LOOP: 24 instructions from addr; the current address moves past them.
void disassemble(uint16_t addr);
// A [addr]: assemble the lines typed, from addr or the current address, until an empty one.
void assembler(char **p);
