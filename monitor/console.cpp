// The monitor's console: the streams it reads and writes, lines read from them, the words of a
// line and the addresses and values they give.
#include "monitor/console.h"
#include "monitor/labels.h"
#include "monitor/monitor.h"
#include <cerrno>
#include <cstdarg>
#include <cstring>

// Carries the monitor's text in and out: whole lines are read from the chosen input, cut into
// words in place and turned into 16-bit values, while messages go to the chosen output. The
// streams are looked up again on each call, so a change of monitor_in or monitor_out takes effect
// at once. The word functions move the caller's pointer and write terminators into the line, so
// arguments have to be taken from left to right.
FILE *monitor_input(void) {
    return monitor_in ? monitor_in : stdin;
}
FILE *monitor_output(void) {
    return monitor_out ? monitor_out : stdout;
}

void say(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vfprintf(monitor_output(), format, ap);
    va_end(ap);
}

void show_error(const char *filename) {
    say("%s: %s\n", filename, strerror(errno));
}

int read_text_line(FILE *fp, char *buf, int size) {
    int c, n = 0;
    bool got = false;
    while ((c = getc(fp)) != EOF) {
        // An empty line sets this too, so the caller can tell it from the end of input.
        got = true;
        if (c == '\n') break;
        if (n < size - 1) buf[n++] = (char)c;
    }
    buf[n] = '\0';
    if (n > 0 && buf[n - 1] == '\r') buf[--n] = '\0';
    return got;
}

int prompt_line(const char *prompt, char *buf, int size) {
    fputs(prompt, monitor_output());
    fflush(monitor_output());
    return read_text_line(monitor_input(), buf, size);
}

int continue_listing(void) {
    char s[MONITOR_LINE_SIZE];
    if (!prompt_line("Press Return to continue ('q' to quit): ", s, sizeof s)) return 0;
    return s[0] != 'q' && s[0] != 'Q';
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

char *skip_blanks(char *s) {
    while (is_blank(*s))
        s++;
    return s;
}

char *next_word(char **p) {
    char *s = skip_blanks(*p);
    if (*s == '\0') {
        *p = s;
        return nullptr;
    }
    char *word = s;
    while (*s != '\0' && !is_blank(*s))
        s++;
    // The blank is overwritten and passed; a terminator stays where it is, so the next call finds
    // the end again.
    if (*s != '\0') *s++ = '\0';
    *p = s;
    return word;
}

int get_hex(char **p, uint16_t *value) {
    char *word = next_word(p);
    return word != nullptr && parse_hex(word, value);
}

int get_range(char **p, uint16_t *start, uint16_t *end) {
    return get_hex(p, start) && get_hex(p, end) && *end >= *start;
}

void bad_argument(void) {
    say("Missing or bad argument!\n");
}

bool is_blank_line(const char *s) {
    while (is_blank(*s))
        s++;
    return *s == '\0';
}
