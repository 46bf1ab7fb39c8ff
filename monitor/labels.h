// The monitor's labels: the OS's equates (a built-in table in address order) and the user's
// labels (set with LABELS SET or read from label files), looked up by name for the addresses
// typed in commands and the assembler, and by value for the names a disassembly shows.
// Needs: the console (monitor/console) for the label commands and the messages of label files;
// core/util (numbers, regular files, allocation).
// Gives: parse_hex, load_user_labels and free_user_labels to the monitor and whoever reads
// addresses and labels; label_name to the disassembler (monitor/disasm); labels_command to the
// command loop (monitor/monitor).
#pragma once
#include <cstdint>

constexpr int SYMTABLE_BUILTIN_SIZE = 745;    // built-in labels (the table has an empty entry after them)
constexpr int SYMTABLE_USER_FIRST_SIZE = 128; // entries of the user label table when first made

// A label: its name and its 16-bit value.
struct symtable_rec {
    const char *name;
    uint16_t addr;
};

// The OS's equates, by address from 0x0001 to 0xE48F, ended by an empty entry.
extern const symtable_rec symtable_builtin[SYMTABLE_BUILTIN_SIZE + 1];

// State kept between monitor calls.
extern int symtable_builtin_enable; // the built-in labels are used
extern int symtable_user_size;      // number of user labels
// The user labels, owned memory (their names too), or null.
extern symtable_rec *symtable_user;

// Read a hexadecimal number or a label; 1 and the value, or 0.
int parse_hex(const char *s, uint16_t *hexval);
// The name shown for a value in a disassembly: a user label first, then the OS's, where an
// instruction that writes its operand takes the write name of a register read as another.
const char *label_name(uint16_t value, bool writes);
// Replace the user labels by those of a label file; 1 when the file was read.
int load_user_labels(const char *filename);
// Delete every user label.
void free_user_labels(void);
// LABELS and its subcommands (OFF, BUILTIN, LOAD, ADD, SET, LIST) with the rest of the line.
void labels_command(char **p);
