// The 6502 monitor's entry and its commands: the command loop, the memory commands, the
// registers and break conditions, the listings of the display list, the chip registers, the
// history and the stack, and the help. Addresses and values are hexadecimal (or labels)
// everywhere, except the scanline of BLINE.
#include "monitor/monitor.h"
#include "monitor/console.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/pia.h"
#include "core/util.h"
#include "sound/pokey.h"
#include "video/antic.h"
#include "video/gtia.h"
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <strings.h>

uint8_t break_over = 0;
uint16_t break_addr_saved = 0xd000;
char old_s[MONITOR_LINE_SIZE];
uint16_t search_start = 0;
uint16_t search_end = 0;
uint8_t search_pattern[SEARCH_PATTERN_SIZE];
int search_length = 0;
uint16_t monitor_addr = 0;
FILE *monitor_in = nullptr;
FILE *monitor_out = nullptr;

constexpr int DUMP_LINES = 16;       // lines of 16 bytes shown by M
constexpr int LOOP_SCAN_BYTES = 126; // LOOP looks this far ahead for the closing branch
constexpr int DLIST_RUN_MAX = 240;   // longest run of identical display-list instructions shown as one
constexpr uint8_t OPCODE_JSR = 0x20;

// ---- Listings of the display list and the chips ----

static uint16_t dl_word(uint16_t *addr) {
    // The first fetch is a statement of its own because each call moves *addr, and C++ does not
    // fix the order of two calls inside one expression.
    uint8_t lo = ANTIC_GetDLByte(addr); // two single reads: a listing latches nothing into GTIA
    return (uint16_t)(lo | ANTIC_GetDLByte(addr) << 8);
}

static bool loads_memory_scan(uint8_t ir) {
    // Bit 40 means a screen address only for the mode lines. In a blank-line instruction such as
    // 70 it belongs to the line count, and in a jump it makes the JVB.
    return (ir & 0x0f) > 1 && (ir & 0x40);
}

// The display list from addr: runs of identical instructions are shown once with their
// length; a JMP is followed, a JVB ends the listing.
static void show_dlist(uint16_t addr) {
    for (int lines = 0;; lines++) {
        // Asked before each 24th further line. It is also the way out of a list whose JMPs lead
        // round in a circle without a JVB, which this loop would follow for ever.
        if (lines > 0 && lines % LINES_PER_PAGE == 0 && !continue_listing()) return;
        uint16_t at = addr;
        uint8_t ir = ANTIC_GetDLByte(&addr);
        if ((ir & 0x0f) == 1) {
            uint16_t target = dl_word(&addr);
            say("%04X: %s%s %04X\n", at, (ir & 0x80) ? "DLI " : "", (ir & 0x40) ? "JVB" : "JMP", target);
            if (ir & 0x40) return;
            addr = target;
            continue;
        }
        uint16_t lms = loads_memory_scan(ir) ? dl_word(&addr) : 0;
        int run = 1;
        // Reads ahead with a copy of the address and moves addr only after a full match. An LMS
        // instruction must also repeat the same screen address to count as part of the run.
        for (; run < DLIST_RUN_MAX; run++) {
            uint16_t next = addr;
            // The order matters: the address bytes are fetched only once the instruction byte is
            // equal, when next already points at them.
            if (ANTIC_GetDLByte(&next) != ir || (loads_memory_scan(ir) && dl_word(&next) != lms)) break;
            addr = next;
        }
        say("%04X: ", at);
        if (run > 1) say("%dx ", run);
        if (ir & 0x80) say("DLI ");
        if ((ir & 0x0f) == 0) {
            // The count is one more than bits 4 to 6: for 70 that is 7 + 1, so three of them in a
            // row are listed as "3x 8 BLANK".
            say("%c BLANK\n", '1' + ((ir >> 4) & 7));
            continue;
        }
        if (ir & 0x40) say("LMS %04X ", lms);
        if (ir & 0x20) say("VSCROL ");
        if (ir & 0x10) say("HSCROL ");
        say("MODE %X\n", ir & 0x0f);
    }
}

static void show_antic(void) {
    // The display list address is held as one 16-bit value and is split here to look like the two
    // registers.
    say("DMACTL=%02X    CHACTL=%02X    DLISTL=%02X    DLISTH=%02X    HSCROL=%02X    VSCROL=%02X\n", DMACTL,
        CHACTL, dlist & 0xff, dlist >> 8, HSCROL, VSCROL);
    // VCOUNT is obtained through ANTIC_GetByte, while the other values are printed from the
    // variables that hold them.
    say("PMBASE=%02X    CHBASE=%02X    VCOUNT=%02X    NMIEN= %02X    ypos=%4d\n", PMBASE, CHBASE,
        ANTIC_GetByte(0xd400 + ANTIC_OFFSET_VCOUNT), NMIEN, ypos);
}

static void show_pia(void) {
    say("PACTL= %02X    PBCTL= %02X    PORTA= %02X    PORTB= %02X\n", PACTL, PBCTL, PORTA, PORTB);
}

static void show_gtia(void) {
    say("HPOSP0=%02X    HPOSP1=%02X    HPOSP2=%02X    HPOSP3=%02X\n", HPOSP[0], HPOSP[1], HPOSP[2], HPOSP[3]);
    say("HPOSM0=%02X    HPOSM1=%02X    HPOSM2=%02X    HPOSM3=%02X\n", HPOSM[0], HPOSM[1], HPOSM[2], HPOSM[3]);
    say("SIZEP0=%02X    SIZEP1=%02X    SIZEP2=%02X    SIZEP3=%02X    SIZEM= %02X\n", SIZEP[0], SIZEP[1],
        SIZEP[2], SIZEP[3], SIZEM);
    say("GRAFP0=%02X    GRAFP1=%02X    GRAFP2=%02X    GRAFP3=%02X    GRAFM= %02X\n", GRAFP[0], GRAFP[1],
        GRAFP[2], GRAFP[3], GRAFM);
    say("COLPM0=%02X    COLPM1=%02X    COLPM2=%02X    COLPM3=%02X    PRIOR= %02X    VDELAY=%02X\n", COLPM[0],
        COLPM[1], COLPM[2], COLPM[3], PRIOR, VDELAY);
    say("COLPF0=%02X    COLPF1=%02X    COLPF2=%02X    COLPF3=%02X    COLBK= %02X    GRACTL=%02X\n", COLPF[0],
        COLPF[1], COLPF[2], COLPF[3], COLBK, GRACTL);
}

static void show_pokey(void) {
    // Values come from the emulator's variables, not through register reads, so what is shown as
    // AUDF or IRQEN is what the chip holds and not what a program would read at that address.
    say("AUDF1= %02X    AUDF2= %02X    AUDF3= %02X    AUDF4= %02X    AUDCTL=%02X    KBCODE=%02X\n", AUDF[0],
        AUDF[1], AUDF[2], AUDF[3], AUDCTL[0], KBCODE);
    say("AUDC1= %02X    AUDC2= %02X    AUDC3= %02X    AUDC4= %02X    IRQEN= %02X    IRQST= %02X\n", AUDC[0],
        AUDC[1], AUDC[2], AUDC[3], IRQEN, IRQST);
    // Entries 4 to 7 of AUDF and AUDC belong to the second chip and are listed only while stereo
    // is enabled.
    if (!stereo_enabled) return;
    say("Second chip:\n");
    say("AUDF1= %02X    AUDF2= %02X    AUDF3= %02X    AUDF4= %02X\n", AUDF[4], AUDF[5], AUDF[6], AUDF[7]);
    say("AUDC1= %02X    AUDC2= %02X    AUDC3= %02X    AUDC4= %02X\n", AUDC[4], AUDC[5], AUDC[6], AUDC[7]);
}

// The last 64 instructions, oldest first, with the scanline and cycle at which each began.
static void show_history(void) {
    for (int i = 0; i < REMEMBER_PC_STEPS; i++) {
        int k = (remember_PC_curpos + i) % REMEMBER_PC_STEPS;
        say("%3d %3d ", remember_xpos[k] >> 8, remember_xpos[k] & 0xff);
        show_instruction(monitor_output(), remember_PC[k]);
    }
}

static void show_jumps(void) {
    for (int i = 0; i < REMEMBER_JMP_STEPS; i++)
        show_instruction(monitor_output(), remember_JMP[(remember_jmp_curpos + i) % REMEMBER_JMP_STEPS]);
}

// The stack above S; two bytes that point just past a JSR are shown as its return address.
static void show_stack(void) {
    // S points at the next free byte, so the used part starts one above it. With S at FF the start
    // is 200 and nothing is listed.
    for (int a = 0x100 + regS + 1; a <= 0x1ff;) {
        // The byte at 1FF has no partner above it and is shown alone.
        if (a < 0x1ff) {
            // JSR pushes the address of its own last byte, two past its opcode: the bytes 02 06
            // give 0602 - 2 = 0600, and if 0600 holds a JSR the pair is taken for a return
            // address. Ordinary data that happens to fit is shown in the same way.
            uint16_t jsr = (uint16_t)((memory[a] | memory[a + 1] << 8) - 2);
            if (memory[jsr] == OPCODE_JSR) {
                say("%04X: %02X %02X  %04X: JSR %04X\n", a, memory[a], memory[a + 1], jsr,
                    memory[(uint16_t)(jsr + 1)] | memory[(uint16_t)(jsr + 2)] << 8);
                a += 2;
                continue;
            }
        }
        say("%04X: %02X\n", a, memory[a]);
        a++;
    }
}

// ---- Memory commands ----

// M: 16 lines of 16 bytes, read as the processor reads them (chip registers included).
static void show_memory(uint16_t a) {
    for (int line = 0; line < DUMP_LINES; line++) {
        uint8_t bytes[16];
        say("%04X: ", a);
        for (int i = 0; i < 16; i++) {
            // Each byte is read once and kept for the text column, because reading a chip register
            // a second time can give another value or have an effect.
            bytes[i] = MEMORY_GetByte((uint16_t)(a + i));
            say("%02X ", bytes[i]);
        }
        say(" ");
        // Bytes outside 20-7A and the byte 60 appear as a dot, so that no control character
        // reaches the terminal.
        for (uint8_t b : bytes)
            say("%c", b >= 0x20 && b <= 0x7a && b != 0x60 ? b : '.');
        say("\n");
        a = (uint16_t)(a + 16);
    }
    monitor_addr = a;
}

// Values after an address: each gives one byte, or two (low first) above 0xFF. 0 when one is
// bad or none is given.
static int get_bytes(char **p, uint8_t *bytes, int size, int *count) {
    char *word;
    *count = 0;
    while ((word = next_word(p)) != nullptr) {
        uint16_t v;
        // Room for two bytes is demanded before the width of the value is considered, so the
        // second store below cannot pass the end of the buffer.
        if (!parse_hex(word, &v) || *count + 2 > size) return 0;
        bytes[(*count)++] = (uint8_t)v;
        // A wide value adds its high byte after the low one: "12 1234" becomes 12 34 12.
        if (v > 0xff) bytes[(*count)++] = (uint8_t)(v >> 8);
    }
    return *count > 0;
}

// C: chip registers are written as the processor writes them; RAM and ROM straight.
static void change_memory(char **p) {
    uint16_t a;
    uint8_t bytes[MONITOR_LINE_SIZE];
    int count;
    // All values are parsed before the first is stored; a bad one at the end of the line leaves
    // memory unchanged.
    if (!get_hex(p, &a) || !get_bytes(p, bytes, sizeof bytes, &count)) {
        bad_argument();
        return;
    }
    for (int i = 0; i < count; i++, a++) {
        // Decided for each byte, so one command can run from RAM into the chip registers. ROM is
        // changed too, since the direct store does not look at the attribute. The address wraps
        // after FFFF.
        if (attrib[a] == ATTR_HARDWARE)
            Zelmorix_PutByte(a, bytes[i]);
        else
            memory[a] = bytes[i];
    }
    monitor_addr = a;
}

static void fill_memory(char **p) {
    uint16_t start, end, value;
    if (!get_range(p, &start, &end) || !get_hex(p, &value)) {
        bad_argument();
        return;
    }
    // The low byte of the value is used. The store bypasses the attributes, so ROM is overwritten
    // and chip registers see no write. The end is included: 0000 to FFFF gives 65536 bytes.
    memset(memory + start, value & 0xff, (size_t)(end - start + 1));
}

static void search_memory(char **p) {
    uint16_t start, end;
    uint8_t pattern[MONITOR_LINE_SIZE];
    int length;
    // Looks ahead without taking a word: any argument means a new search, none means repeating the
    // stored one.
    char *rest = skip_blanks(*p);
    if (*rest != '\0') {
        // The arguments are collected in local variables and copied once everything is valid, so a
        // bad command keeps the last good search. The length test protects search_pattern, which
        // can be smaller than the local buffer.
        if (!get_range(p, &start, &end) || !get_bytes(p, pattern, sizeof pattern, &length) ||
            length > SEARCH_PATTERN_SIZE) {
            bad_argument();
            return;
        }
        search_start = start;
        search_end = end;
        memcpy(search_pattern, pattern, (size_t)length);
        search_length = length;
    } else if (search_length == 0) {
        bad_argument();
        return;
    }
    // a is an int because a 16-bit counter could not get past an end of FFFF. The range limits
    // where a match may start; its last bytes may lie beyond the end, and overlapping matches are
    // all reported.
    for (int a = search_start; a <= search_end; a++) {
        int i = 0;
        while (i < search_length && MEMORY_GetByte((uint16_t)(a + i)) == search_pattern[i])
            i++;
        if (i == search_length) say("Found at %04X\n", a);
    }
}

static void sum_memory(char **p) {
    uint16_t start, end;
    if (!get_range(p, &start, &end)) {
        bad_argument();
        return;
    }
    // The largest sum, 65536 bytes of FF, is FF0000 and fits an int.
    int sum = 0;
    for (int a = start; a <= end; a++)
        sum += memory[a];
    say("SUM: %X\n", sum);
}

// READ file start count: straight into memory, never past its end.
static void read_file(char **p) {
    char *filename = next_word(p);
    uint16_t start, count;
    if (filename == nullptr || !get_hex(p, &start) || !get_hex(p, &count) || start + count > 0x10000) {
        bad_argument();
        return;
    }
    FILE *fp = Util_fopenRegular(filename, "rb");
    if (fp == nullptr) {
        show_error(filename);
        return;
    }
    size_t got = fread(memory + start, 1, count, fp);
    if (got == 0 && count > 0) {
        if (ferror(fp))
            show_error(filename);
        else
            say("%s: nothing to read\n", filename);
    }
    fclose(fp);
}

static void write_file(char **p) {
    uint16_t start, end;
    if (!get_range(p, &start, &end)) {
        bad_argument();
        return;
    }
    // The file name comes last on the line, after the range, which is why it can be left out.
    const char *filename = next_word(p);
    if (filename == nullptr) filename = "memdump.dat";
    FILE *fp = fopen(filename, "wb");
    if (fp == nullptr) {
        show_error(filename);
        return;
    }
    size_t size = (size_t)(end - start + 1);
    bool written = fwrite(memory + start, 1, size, fp) == size;
    // Buffered data may reach the disk only when the file is closed, so a full disk can show up
    // here first; the write counts as done after both steps succeed.
    if (fclose(fp) != 0) written = false;
    if (!written) show_error(filename);
}

static void set_attributes(char **p, uint8_t attr, const char *name) {
    uint16_t start, end;
    if (!get_range(p, &start, &end)) {
        bad_argument();
        return;
    }
    // Changes how the range is treated from now on and leaves the bytes in memory as they are.
    memset(attrib + start, attr, (size_t)(end - start + 1));
    say("Changed memory from %04X to %04X into %s\n", start, end, name);
}

// LOOP: the conditional branch within 126 bytes after addr that jumps back to addr or before.
static void show_loop(char **p) {
    uint16_t addr = monitor_addr;
    uint16_t given;
    if (get_hex(p, &given)) addr = given;
    uint16_t a = addr;
    // Moves from instruction to instruction, so an operand byte is not mistaken for a branch as
    // long as addr is the start of an instruction.
    for (int scanned = 0; scanned < LOOP_SCAN_BYTES;) {
        uint8_t op = memory[a];
        if (is_branch(op)) {
            uint16_t target = (uint16_t)(a + 2 + (int8_t)memory[(uint16_t)(a + 1)]);
            // Inner loops that begin after addr have a target above it and are passed by. For addr
            // 0600, a branch at 0610 with offset EC goes to 0612 - 14 = 05FE, so the listing
            // starts there.
            if (target <= addr) {
                disassemble(target);
                return;
            }
        }
        scanned += instruction_length(op);
        a = (uint16_t)(a + instruction_length(op));
    }
    say("Conditional loop containing instruction at %04X not detected\n", addr);
}

// ---- Registers and break conditions ----

static void set_pc(char **p) {
    uint16_t v;
    if (get_hex(p, &v))
        regPC = v;
    else
        say("Invalid argument!\n");
}

static void set_register(char **p, uint8_t *reg) {
    uint16_t v;
    // A value above FF is refused and not shortened. Labels are accepted too, if their address
    // lies in page zero.
    if (get_hex(p, &v) && v <= 0xff)
        *reg = (uint8_t)v;
    else
        say("Invalid argument!\n");
}

static void set_flag(char **p, uint8_t bit) {
    uint16_t v;
    // Only the one bit changes; the other flags in regP keep their values.
    if (get_hex(p, &v) && v <= 1)
        regP = v ? (uint8_t)(regP | bit) : (uint8_t)(regP & ~bit);
    else
        say("Invalid argument (should be 0 or 1)!\n");
}

static void break_pc(char **p) {
    uint16_t v;
    char *word = next_word(p);
    // Without a usable argument the break point stays as it is, and the lines below report it; BPC
    // alone therefore serves as a query.
    if (word != nullptr && parse_hex(word, &v)) break_addr = v;
    if (break_addr >= 0xd000 && break_addr <= 0xd7ff)
        say("PC breakpoint disabled\n");
    else
        say("Breakpoint at PC=%04X\n", break_addr);
}

// BLINE n: break at scanline n; 1008-1247 instead mark line n - 1000 on the screen.
static void break_line(char **p) {
    char *word = next_word(p);
    if (word != nullptr) {
        // This number is decimal, unlike the others the monitor reads. A negative result means it
        // was not a number, and the old setting is kept and reported.
        int n = Util_sscandec(word);
        if (n >= 0) break_ypos = n;
    }
    if (break_ypos >= 1008 && break_ypos <= 1247)
        say("Blinking scanline %d\n", break_ypos - 1000);
    else if (break_ypos > 311)
        say("BLINE disabled\n");
    else
        say("Breakpoint set at scanline %d\n", break_ypos);
}

static void break_on_brk(char **p) {
    char *word = next_word(p);
    // Without an argument the setting is reported and not changed.
    if (word == nullptr)
        say("Break on BRK is %sabled\n", break_brk ? "en" : "dis");
    else if (strcasecmp(word, "ON") == 0)
        break_brk = 1;
    else if (strcasecmp(word, "OFF") == 0)
        break_brk = 0;
    else
        say("Invalid argument. Usage: BBRK ON or OFF\n");
}

// O: over a JSR or a conditional branch a temporary break point after it stands in for the
// user's one until it fires; any other instruction is a single step.
static void step_over(void) {
    uint8_t op = memory[regPC];
    // A branch is included so that O on the closing branch of a loop runs the loop to its end and
    // stops behind it.
    if (op == OPCODE_JSR || is_branch(op)) {
        // Saved before break_addr is overwritten. report_entry puts it back at the next entry into
        // the monitor, whatever the reason for that entry.
        break_addr_saved = break_addr;
        // The instruction after this one: 3 bytes on for a JSR, where its subroutine returns to,
        // and 2 bytes on for a branch.
        break_addr = (uint16_t)(regPC + instruction_length(op));
        break_over = 1;
    } else {
        break_step = 1;
    }
}

// ---- Help ----

struct HelpLine {
    const char *command; // the command and its arguments
    const char *meaning;
};

constexpr HelpLine help_first_page[] = {
    {"CONT", "Continue emulation"},
    {"SHOW", "Show the registers and the next instruction"},
    {"STACK", "Show the stack, with the return addresses of JSRs"},
    {"SET{PC,A,X,Y,S} value", "Set a register"},
    {"SET{N,V,D,I,Z,C} 0 or 1", "Clear or set a flag"},
    {"C addr value...", "Change memory (a value above FF takes two bytes)"},
    {"D [addr]", "Disassemble 24 instructions"},
    {"F start end value", "Fill memory"},
    {"M [addr]", "Show 256 bytes of memory"},
    {"S [start end value...]", "Search memory (again, without arguments)"},
    {"LOOP [addr]", "Disassemble the loop that contains addr"},
    {"ROM start end", "Make memory ROM"},
    {"RAM start end", "Make memory RAM"},
    {"HARDWARE start end", "Make memory chip registers"},
    {"READ file start count", "Read a file into memory"},
    {"WRITE start end [file]", "Write memory to a file (memdump.dat)"},
    {"SUM start end", "Add up the bytes of memory"},
};

constexpr HelpLine help_second_page[] = {
    {"A [addr]", "Assemble, one instruction a line (an empty line ends)"},
    {"DLIST [addr]", "List the display list"},
    {"ANTIC, GTIA, PIA, POKEY", "Show a chip's registers"},
    {"LABELS [command] [arguments]", "Labels (LABELS alone explains them)"},
    {"BPC [addr]", "Break point at addr (D000-D7FF: none)"},
    {"BLINE [n]", "Break at scanline n (1008-1247: mark line n-1000)"},
    {"BBRK [ON or OFF]", "Enter the monitor at a BRK"},
    {"HISTORY or H", "The last 64 instructions"},
    {"JUMPS", "The last 16 JMPs and JSRs"},
    {"G", "Execute one instruction"},
    {"O", "Step over a JSR or a conditional branch"},
    {"R", "Run until the subroutine returns"},
    {"COLDSTART, WARMSTART", "Reset the machine and continue"},
    {"!command", "Run a shell command"},
    {"HELP or ?", "This text"},
    {"QUIT or EXIT", "End the program"},
};

static void show_help(void) {
    for (const HelpLine &h : help_first_page)
        say("%-31s- %s\n", h.command, h.meaning);
    char s[MONITOR_LINE_SIZE];
    // The end of input skips the second page; any line, even with text in it, goes on to it.
    if (!prompt_line("Press return to continue: ", s, sizeof s)) return;
    for (const HelpLine &h : help_second_page)
        say("%-31s- %s\n", h.command, h.meaning);
}

// ---- The command loop ----

constexpr int STAY = -1; // a command's result: the monitor goes on reading commands

// One command with its arguments; STAY, or the monitor's result (1 go on emulating, 0 end).
static int run_command(const char *cmd, char *args) {
    // The commands share this cursor: each takes its words from the front and leaves the rest, so
    // the order of the calls to get_hex and next_word is the order of the arguments.
    char **p = &args;
    struct Register {
        const char *command;
        uint8_t *reg;
    };
    // Pairs each command with the 8-bit register it sets. SETPC is handled separately below
    // because the PC is 16 bits wide.
    const Register registers[] = {{"SETA", &regA}, {"SETX", &regX}, {"SETY", &regY}, {"SETS", &regS}};
    struct Flag {
        const char *command;
        uint8_t bit;
    };
    constexpr Flag flags[] = {{"SETN", N_FLAG}, {"SETV", V_FLAG}, {"SETD", D_FLAG},
                              {"SETI", I_FLAG}, {"SETZ", Z_FLAG}, {"SETC", C_FLAG}};
    for (const Register &r : registers) {
        if (strcmp(cmd, r.command) != 0) continue;
        set_register(p, r.reg);
        return STAY;
    }
    for (const Flag &f : flags) {
        if (strcmp(cmd, f.command) != 0) continue;
        set_flag(p, f.bit);
        return STAY;
    }
    // The commands that leave the monitor.
    if (strcmp(cmd, "CONT") == 0) return 1;
    if (strcmp(cmd, "QUIT") == 0 || strcmp(cmd, "EXIT") == 0) return 0;
    if (strcmp(cmd, "G") == 0) {
        // Asks for a stop after one instruction; monitor() clears the request on the next entry,
        // so each G is a single step.
        break_step = 1;
        return 1;
    }
    if (strcmp(cmd, "O") == 0) {
        step_over();
        return 1;
    }
    if (strcmp(cmd, "R") == 0) {
        // ret_nesting starts at 1 for the subroutine now running; report_entry takes a count of 0
        // or less to mean that it has returned.
        break_ret = 1;
        ret_nesting = 1;
        return 1;
    }
    if (strcmp(cmd, "COLDSTART") == 0 || strcmp(cmd, "WARMSTART") == 0) {
        if (cmd[0] == 'C')
            Coldstart();
        else
            Warmstart();
        return 1;
    }
    // Takes the optional address of DLIST, D and M. A missing or unreadable word makes each fall
    // back on its default: the display list in use, or the current address.
    uint16_t a;
    if (strcmp(cmd, "BBRK") == 0)
        break_on_brk(p);
    else if (strcmp(cmd, "BPC") == 0)
        break_pc(p);
    else if (strcmp(cmd, "BLINE") == 0)
        break_line(p);
    else if (strcmp(cmd, "HISTORY") == 0 || strcmp(cmd, "H") == 0)
        show_history();
    else if (strcmp(cmd, "JUMPS") == 0)
        show_jumps();
    else if (strcmp(cmd, "DLIST") == 0)
        show_dlist(get_hex(p, &a) ? a : dlist);
    else if (strcmp(cmd, "SETPC") == 0)
        set_pc(p);
    else if (strcmp(cmd, "SHOW") == 0)
        show_state();
    else if (strcmp(cmd, "STACK") == 0)
        show_stack();
    else if (strcmp(cmd, "ROM") == 0)
        set_attributes(p, ATTR_ROM, "ROM");
    else if (strcmp(cmd, "RAM") == 0)
        set_attributes(p, ATTR_RAM, "RAM");
    else if (strcmp(cmd, "HARDWARE") == 0)
        set_attributes(p, ATTR_HARDWARE, "HARDWARE");
    else if (strcmp(cmd, "READ") == 0)
        read_file(p);
    else if (strcmp(cmd, "WRITE") == 0)
        write_file(p);
    else if (strcmp(cmd, "SUM") == 0)
        sum_memory(p);
    else if (strcmp(cmd, "C") == 0)
        change_memory(p);
    else if (strcmp(cmd, "D") == 0)
        disassemble(get_hex(p, &a) ? a : monitor_addr);
    else if (strcmp(cmd, "F") == 0)
        fill_memory(p);
    else if (strcmp(cmd, "M") == 0)
        show_memory(get_hex(p, &a) ? a : monitor_addr);
    else if (strcmp(cmd, "S") == 0)
        search_memory(p);
    else if (strcmp(cmd, "LOOP") == 0)
        show_loop(p);
    else if (strcmp(cmd, "LABELS") == 0)
        labels_command(p);
    else if (strcmp(cmd, "ANTIC") == 0)
        show_antic();
    else if (strcmp(cmd, "PIA") == 0)
        show_pia();
    else if (strcmp(cmd, "GTIA") == 0)
        show_gtia();
    else if (strcmp(cmd, "POKEY") == 0)
        show_pokey();
    else if (strcmp(cmd, "A") == 0)
        assembler(p);
    else if (strcmp(cmd, "HELP") == 0 || strcmp(cmd, "?") == 0)
        show_help();
    else
        say("Invalid command!\n");
    return STAY;
}

// A typed line. An empty one repeats the first word of the last non-empty line, so that
// Return after D, M or S goes on listing or searching; "!" hands the rest to the shell.
static int run_line(char *s) {
    if (is_blank_line(s)) {
        char *first = skip_blanks(old_s);
        size_t len = strcspn(first, " \t");
        memcpy(s, first, len);
        s[len] = '\0';
        if (len == 0) return STAY;
    } else {
        Util_strlcpy(old_s, s, sizeof old_s);
    }
    if (s[0] == '!') {
        fflush(monitor_output());
        fflush(stdout);
        if (system(s + 1) == -1) show_error("sh");
        return STAY;
    }
    char *args = s;
    char *cmd = next_word(&args);
    Util_strupper(cmd);
    return run_command(cmd, args);
}

// Why the monitor was entered; a temporary break point of step-over is taken away silently.
static void report_entry(void) {
    // Must be tested first: during a step-over break_addr holds the temporary address, and the
    // next test would announce it as the user's break point. At most one reason is given, and a
    // single step matches none unless it lands on one of these conditions.
    if (break_over) {
        break_addr = break_addr_saved;
        break_over = 0;
    } else if (regPC == break_addr) {
        say("(breakpoint at %04X)\n", break_addr);
    } else if (ypos == break_ypos) {
        say("(breakpoint at scanline %d)\n", ypos);
    } else if (break_ret && ret_nesting <= 0) {
        say("(returned)\n");
    }
}

int MONITOR_HasConsole(void) {
    return monitor_in != nullptr || isatty(STDIN_FILENO);
}

int monitor(void) {
    CPU_GetStatus();
    report_entry();
    break_ret = 0;
    break_step = 0;
    show_state();
    monitor_addr = regPC;
    char s[MONITOR_LINE_SIZE];
    int result = STAY;
    while (result == STAY) {
        if (!prompt_line("> ", s, sizeof s)) {
            say("\nEnd of input: leaving the program\n");
            result = 0;
        } else {
            result = run_line(s);
        }
    }
    fflush(monitor_output());
    return result;
}

// Takes out its own options and moves the others together in their order for the modules that read
// the command line later. A bad or missing break point address gives a message and nothing more:
// the result is 1 in every case.
int MONITOR_Initialise(int *argc, char *argv[]) {
    int j = 1;
    for (int i = 1; i < *argc; i++) {
        if (strcmp(argv[i], "-monitor") == 0) {
            break_step = 1; // the monitor opens after the first instruction
        } else if (strcmp(argv[i], "-bpc") == 0) {
            uint16_t addr;
            // The value is looked at only if there is one. It is read by parse_hex, so a built-in
            // label works as well as a number.
            if (i + 1 >= *argc)
                Aprint("Missing argument for '-bpc'");
            else if (parse_hex(argv[++i], &addr))
                break_addr = addr;
            else
                Aprint("Invalid break point address '%s'", argv[i]);
        } else {
            // "-help" is answered here but stays in the list, so that the other modules can add
            // their own lines.
            if (strcmp(argv[i], "-help") == 0) {
                Aprint("\t-monitor         Enter the monitor at start (after the first instruction)");
                Aprint("\t-bpc <addr>      Enter the monitor when the program reaches addr (hexadecimal)");
            }
            // j is never ahead of i, so an argument is overwritten only after it has been
            // examined.
            argv[j++] = argv[i];
        }
    }
    // With an empty argument list j would still be 1, and the count must not grow from 0 to 1.
    if (*argc > 0) *argc = j;
    return 1;
}
