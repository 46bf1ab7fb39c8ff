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
// Its rooms: monitor.cpp the entry and the commands; disasm.cpp the disassembler and the
// one-line assembler; labels.cpp the built-in and the user's labels, label files and LABELS;
// console.cpp the lines, words and addresses read and the text written.
// Needs: core/cpu (registers, flags, break, history and return state), core/memory (memory,
// attributes, the chip dispatch), core/atari (Coldstart, Warmstart), video/antic (the registers,
// ypos, display-list reads), video/gtia, sound/pokey and core/pia (their registers), core/util.
// Gives: monitor() to the host's Atari_Exit (the processor's break paths and the built-in menu
// reach it there); MONITOR_Initialise (its "-monitor" and "-bpc" options) to machine set-up;
// show_instruction, show_state, parse_hex and load_user_labels to whoever shows code or reads
// addresses and labels.
#pragma once
#include "monitor/disasm.h"
#include "monitor/labels.h"
#include <cstdint>
#include <cstdio>

constexpr int MONITOR_LINE_SIZE = 128;  // a command line holds at most 127 characters
constexpr int SEARCH_PATTERN_SIZE = 64; // bytes of a memory search pattern

// State kept between monitor calls (the processor keeps the break and history state,
// monitor/labels the labels).
extern uint8_t break_over;            // break_addr is a temporary break point set by step-over
extern uint16_t break_addr_saved;     // the user's break point, back when the temporary one fires
extern char old_s[MONITOR_LINE_SIZE]; // the last non-empty command line
extern uint16_t search_start;         // range of the last memory search
extern uint16_t search_end;
extern uint8_t search_pattern[SEARCH_PATTERN_SIZE]; // its pattern
extern int search_length;                           // bytes of the pattern, 0 for none
// State of one monitor call.
extern uint16_t monitor_addr; // the current address of the listing and assembling commands
// The streams (borrowed: the monitor never closes them).
extern FILE *monitor_in;  // where commands are read, null for standard input
extern FILE *monitor_out; // where the monitor writes, null for standard output

// Take "-monitor" (enter the monitor after the first instruction) and "-bpc <addr>".
int MONITOR_Initialise(int *argc, char *argv[]);
// Whether someone can type commands: a stream was given, or standard input is a terminal (a
// program started from a desktop's launcher has none; a script piped in is not asked for).
int MONITOR_HasConsole(void);
// Run the monitor; 1 means go on emulating, 0 that the program is to end.
int monitor(void);
