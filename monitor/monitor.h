// The 6502 monitor: an interactive debugger on standard input and output, entered through
// Atari_Exit when a break point, a single step, a return break or a BRK with break-on-BRK fires,
// or from the built-in menu. It shows and changes registers, flags and memory, disassembles
// (with the OS's and the user's labels) and assembles one line at a time, lists the display
// list and the chips' registers, shows the instruction and jump history, loads label files, and
// sets the break conditions that the processor checks. Emulation and sound stand still while it
// runs. Not offered: break points on memory accesses, more than one PC break point, and
// disassembly of banked-out memory (it shows what the processor sees now).
// End of input (a closed standard input) ends the program, as QUIT does.
//
// Needs: core/cpu (registers, flags, break, history and return state), core/memory (memory,
// attributes, the chip dispatch), core/atari (Coldstart, Warmstart), video/antic (the registers,
// ypos, display-list reads), video/gtia, sound/pokey and core/pia (their registers), core/util.
// Gives: monitor() to the host's Atari_Exit (the processor's break paths and the built-in menu
// reach it there); MONITOR_Initialise (its "-monitor" and "-bpc" options) to machine set-up;
// show_instruction, show_state, parse_hex and load_user_labels to whoever shows code or reads
// addresses and labels.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int MONITOR_LINE_SIZE = 128;        // a command line holds at most 127 characters
constexpr int SEARCH_PATTERN_SIZE = 64;       // bytes of a memory search pattern
constexpr int SYMTABLE_BUILTIN_SIZE = 745;    // built-in labels (the table has an empty entry after them)
constexpr int SYMTABLE_USER_FIRST_SIZE = 128; // entries of the user label table when first made

// A label: its name and its 16-bit value.
struct symtable_rec {
    const char *name;
    uint16_t addr;
};

// The disassembly template of each opcode: mnemonic, blank, operand pattern ("1" a byte, "2"
// a word, "0" a branch target).
extern const char instr6502[256][11];
// Per opcode: bits 0-1 the instruction length, bit 3 set when it writes its memory operand.
extern const uint8_t optype6502[256];
constexpr uint8_t OPTYPE_LENGTH = 0x03; // instruction length, 1-3 bytes
constexpr uint8_t OPTYPE_WRITE = 0x08;  // stores and read-modify-write instructions
// The OS's equates, by address from 0x0001 to 0xE48F, ended by an empty entry.
extern const symtable_rec symtable_builtin[SYMTABLE_BUILTIN_SIZE + 1];

// State kept between monitor calls (the break and history state is the processor's).
extern uint8_t break_over;            // break_addr is a temporary break point set by step-over
extern uint16_t break_addr_saved;     // the user's break point, back when the temporary one fires
extern char old_s[MONITOR_LINE_SIZE]; // the last non-empty command line
extern int symtable_builtin_enable;   // the built-in labels are used
extern int symtable_user_size;        // number of user labels
extern uint16_t search_start;         // range of the last memory search
extern uint16_t search_end;
extern uint8_t search_pattern[SEARCH_PATTERN_SIZE]; // its pattern
extern int search_length;                           // bytes of the pattern, 0 for none
// State of one monitor call.
extern uint16_t monitor_addr; // the current address of the listing and assembling commands
// Pointers (state files skip them).
extern symtable_rec *symtable_user; // user labels (names owned), or null
extern FILE *monitor_in;            // where commands are read, null for standard input
extern FILE *monitor_out;           // where the monitor writes, null for standard output
// Tests only: when set, monitor() returns what it returns instead of reading commands.
extern int (*monitor_standin_hook)(void);

// Take "-monitor" (enter the monitor after the first instruction) and "-bpc <addr>".
int MONITOR_Initialise(int *argc, char *argv[]);
// Run the monitor; 1 means go on emulating, 0 that the program is to end.
int monitor(void);
// Print the instruction at pc as one disassembled line; returns the next instruction's address.
uint16_t show_instruction(FILE *fp, uint16_t pc);
// Print the register line followed by the instruction at the program counter.
void show_state(void);
// Read a hexadecimal number or a label; 1 and the value, or 0.
int parse_hex(const char *s, uint16_t *hexval);
// Replace the user labels by those of a label file; 1 when the file was read.
int load_user_labels(const char *filename);
// Delete every user label.
void free_user_labels(void);
