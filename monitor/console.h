// The monitor's console: where it reads commands and writes its answers (monitor_in and
// monitor_out, standard input and output when they are null), one line at a time, split into
// blank-separated words that give addresses and values (hexadecimal numbers or labels).
// Needs: monitor_in and monitor_out (monitor/monitor), parse_hex (monitor/labels).
// Gives: these helpers to the monitor's commands (monitor/monitor), the disassembler and
// assembler (monitor/disasm) and the label commands and label files (monitor/labels).
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int LINES_PER_PAGE = 24; // lines of a long listing between two pauses

// The streams in use: monitor_in or standard input, monitor_out or standard output.
FILE *monitor_input(void);
FILE *monitor_output(void);
// Write to the monitor's output as printf does.
void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The system's text for the last error of a file, in the form perror gives it.
void show_error(const char *filename);
// One line of at most size - 1 characters without its line end; the rest of a longer line is
// dropped, so that it is never taken for a command of its own. 0 at the end of input.
int read_text_line(FILE *fp, char *buf, int size);
// Write the prompt, then read a line from the monitor's input.
int prompt_line(const char *prompt, char *buf, int size);
// The pause of a long listing; 0 when the user ends it (q, Q or the end of input).
int continue_listing(void);
// A blank or a tab.
bool is_blank(char c);
// s past its blanks and tabs.
char *skip_blanks(char *s);
// The next blank-separated word of *p (terminated in place), or null when there is none.
char *next_word(char **p);
// The next word as an address or value; 0 when it is missing or bad.
int get_hex(char **p, uint16_t *value);
// Two addresses, the second not below the first.
int get_range(char **p, uint16_t *start, uint16_t *end);
// The message for a missing or bad argument.
void bad_argument(void);
// Nothing but blanks and tabs.
bool is_blank_line(const char *s);
