// The monitor's disassembler and one-line assembler: the opcode tables they share, the
// disassembly of an instruction (with the labels of its operand), the register line and the
// assembly of one typed line into memory.
#include "monitor/disasm.h"
#include "monitor/console.h"
#include "monitor/labels.h"
#include "monitor/monitor.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/util.h"
#include "video/antic.h"
#include <cstring>
#include <initializer_list>

// clang-format off
constexpr char instr6502[256][11] = {
    "BRK", "ORA (1,X)", "CIM", "ASO (1,X)", "NOP 1", "ORA 1", "ASL 1", "ASO 1", // 00-07
    "PHP", "ORA #1", "ASL", "ANC #1", "NOP 2", "ORA 2", "ASL 2", "ASO 2", // 08-0F
    "BPL 0", "ORA (1),Y", "CIM", "ASO (1),Y", "NOP 1,X", "ORA 1,X", "ASL 1,X", "ASO 1,X", // 10-17
    "CLC", "ORA 2,Y", "NOP !", "ASO 2,Y", "NOP 2,X", "ORA 2,X", "ASL 2,X", "ASO 2,X", // 18-1F
    "JSR 2", "AND (1,X)", "CIM", "RLA (1,X)", "BIT 1", "AND 1", "ROL 1", "RLA 1", // 20-27
    "PLP", "AND #1", "ROL", "ANC #1", "BIT 2", "AND 2", "ROL 2", "RLA 2", // 28-2F
    "BMI 0", "AND (1),Y", "CIM", "RLA (1),Y", "NOP 1,X", "AND 1,X", "ROL 1,X", "RLA 1,X", // 30-37
    "SEC", "AND 2,Y", "NOP !", "RLA 2,Y", "NOP 2,X", "AND 2,X", "ROL 2,X", "RLA 2,X", // 38-3F
    "RTI", "EOR (1,X)", "CIM", "LSE (1,X)", "NOP 1", "EOR 1", "LSR 1", "LSE 1", // 40-47
    "PHA", "EOR #1", "LSR", "ALR #1", "JMP 2", "EOR 2", "LSR 2", "LSE 2", // 48-4F
    "BVC 0", "EOR (1),Y", "CIM", "LSE (1),Y", "NOP 1,X", "EOR 1,X", "LSR 1,X", "LSE 1,X", // 50-57
    "CLI", "EOR 2,Y", "NOP !", "LSE 2,Y", "NOP 2,X", "EOR 2,X", "LSR 2,X", "LSE 2,X", // 58-5F
    "RTS", "ADC (1,X)", "CIM", "RRA (1,X)", "NOP 1", "ADC 1", "ROR 1", "RRA 1", // 60-67
    "PLA", "ADC #1", "ROR", "ARR #1", "JMP (2)", "ADC 2", "ROR 2", "RRA 2", // 68-6F
    "BVS 0", "ADC (1),Y", "CIM", "RRA (1),Y", "NOP 1,X", "ADC 1,X", "ROR 1,X", "RRA 1,X", // 70-77
    "SEI", "ADC 2,Y", "NOP !", "RRA 2,Y", "NOP 2,X", "ADC 2,X", "ROR 2,X", "RRA 2,X", // 78-7F
    "NOP #1", "STA (1,X)", "NOP #1", "SAX (1,X)", "STY 1", "STA 1", "STX 1", "SAX 1", // 80-87
    "DEY", "NOP #1", "TXA", "ANE #1", "STY 2", "STA 2", "STX 2", "SAX 2", // 88-8F
    "BCC 0", "STA (1),Y", "CIM", "SHA (1),Y", "STY 1,X", "STA 1,X", "STX 1,Y", "SAX 1,Y", // 90-97
    "TYA", "STA 2,Y", "TXS", "SHS 2,Y", "SHY 2,X", "STA 2,X", "SHX 2,Y", "SHA 2,Y", // 98-9F
    "LDY #1", "LDA (1,X)", "LDX #1", "LAX (1,X)", "LDY 1", "LDA 1", "LDX 1", "LAX 1", // A0-A7
    "TAY", "LDA #1", "TAX", "ANX #1", "LDY 2", "LDA 2", "LDX 2", "LAX 2", // A8-AF
    "BCS 0", "LDA (1),Y", "CIM", "LAX (1),Y", "LDY 1,X", "LDA 1,X", "LDX 1,Y", "LAX 1,Y", // B0-B7
    "CLV", "LDA 2,Y", "TSX", "LAS 2,Y", "LDY 2,X", "LDA 2,X", "LDX 2,Y", "LAX 2,Y", // B8-BF
    "CPY #1", "CMP (1,X)", "NOP #1", "DCM (1,X)", "CPY 1", "CMP 1", "DEC 1", "DCM 1", // C0-C7
    "INY", "CMP #1", "DEX", "SBX #1", "CPY 2", "CMP 2", "DEC 2", "DCM 2", // C8-CF
    "BNE 0", "CMP (1),Y", "ESCRTS #1", "DCM (1),Y", "NOP 1,X", "CMP 1,X", "DEC 1,X", "DCM 1,X", // D0-D7
    "CLD", "CMP 2,Y", "NOP !", "DCM 2,Y", "NOP 2,X", "CMP 2,X", "DEC 2,X", "DCM 2,X", // D8-DF
    "CPX #1", "SBC (1,X)", "NOP #1", "INS (1,X)", "CPX 1", "SBC 1", "INC 1", "INS 1", // E0-E7
    "INX", "SBC #1", "NOP", "SBC #1 !", "CPX 2", "SBC 2", "INC 2", "INS 2", // E8-EF
    "BEQ 0", "SBC (1),Y", "ESCAPE #1", "INS (1),Y", "NOP 1,X", "SBC 1,X", "INC 1,X", "INS 1,X", // F0-F7
    "SED", "SBC 2,Y", "NOP !", "INS 2,Y", "NOP 2,X", "SBC 2,X", "INC 2,X", "INS 2,X", // F8-FF
};

// The length bits must agree with the template above: no digit means 1 byte, "0" or "1" means 2
// and "2" means 3. The disassembler prints by the template but advances by this length, so a
// mismatch would put the listing out of step. Example: 0x0b & 0x03 gives 3 bytes, and bit 3 marks
// a write.
constexpr uint8_t optype6502[256] = {
    0x01, 0x02, 0x01, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x02, 0x01, 0x02, 0x03, 0x03, 0x0b, 0x0b, // 00-0F
    0x02, 0x02, 0x01, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x03, 0x01, 0x0b, 0x03, 0x03, 0x0b, 0x0b, // 10-1F
    0x03, 0x02, 0x01, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x02, 0x01, 0x02, 0x03, 0x03, 0x0b, 0x0b, // 20-2F
    0x02, 0x02, 0x01, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x03, 0x01, 0x0b, 0x03, 0x03, 0x0b, 0x0b, // 30-3F
    0x01, 0x02, 0x01, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x02, 0x01, 0x02, 0x03, 0x03, 0x0b, 0x0b, // 40-4F
    0x02, 0x02, 0x01, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x03, 0x01, 0x0b, 0x03, 0x03, 0x0b, 0x0b, // 50-5F
    0x01, 0x02, 0x01, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x02, 0x01, 0x02, 0x03, 0x03, 0x0b, 0x0b, // 60-6F
    0x02, 0x02, 0x01, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x03, 0x01, 0x0b, 0x03, 0x03, 0x0b, 0x0b, // 70-7F
    0x02, 0x0a, 0x02, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x01, 0x02, 0x01, 0x02, 0x0b, 0x0b, 0x0b, 0x0b, // 80-8F
    0x02, 0x0a, 0x01, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x01, 0x0b, 0x01, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, // 90-9F
    0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x01, 0x02, 0x01, 0x02, 0x03, 0x03, 0x03, 0x03, // A0-AF
    0x02, 0x02, 0x01, 0x02, 0x02, 0x02, 0x02, 0x02, 0x01, 0x03, 0x01, 0x03, 0x03, 0x03, 0x03, 0x03, // B0-BF
    0x02, 0x02, 0x02, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x02, 0x01, 0x02, 0x03, 0x03, 0x0b, 0x0b, // C0-CF
    0x02, 0x02, 0x02, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x03, 0x01, 0x0b, 0x03, 0x03, 0x0b, 0x0b, // D0-DF
    0x02, 0x02, 0x02, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x02, 0x01, 0x02, 0x03, 0x03, 0x0b, 0x0b, // E0-EF
    0x02, 0x02, 0x02, 0x0a, 0x02, 0x02, 0x0a, 0x0a, 0x01, 0x03, 0x01, 0x0b, 0x03, 0x03, 0x0b, 0x0b, // F0-FF
};
// clang-format on

constexpr int DISASM_LINES = 24;      // instructions listed by D and LOOP
// Address and opcode bytes fill 16 columns and the longest instruction texts, such as "LDA
// $1234,X", take 11. That makes 27, so at least one blank stays before the ";".
constexpr int LABEL_COLUMN = 28;      // column of the ";" before a label in a disassembly line
// Conditional branches are the opcodes 10, 30, 50 and so on up to F0; 0xD0 & 0x1f is 0x10, for
// example.
constexpr uint8_t BRANCH_MASK = 0x1f; // opcode & BRANCH_MASK == BRANCH_BITS: a conditional branch
constexpr uint8_t BRANCH_BITS = 0x10;

bool is_branch(uint8_t op) {
    return (op & BRANCH_MASK) == BRANCH_BITS;
}
int instruction_length(uint8_t op) {
    return optype6502[op] & OPTYPE_LENGTH;
}

// ---- Disassembly ----

uint16_t show_instruction(FILE *fp, uint16_t pc) {
    uint8_t op = memory[pc];
    // The casts wrap the address at 64K: with pc at FFFF the operand bytes come from 0000 and
    // 0001. Both are fetched before it is known whether the instruction uses them.
    uint8_t b1 = memory[(uint16_t)(pc + 1)];
    uint8_t b2 = memory[(uint16_t)(pc + 2)];
    const char *t = instr6502[op];
    // Mnemonics hold letters only, so the first digit found is the operand's.
    const char *digit = strpbrk(t, "012"); // the operand's place in the template
    char line[64];
    int value = 0;
    if (digit == nullptr) {
        snprintf(line, sizeof line, "%04X: %02X        %s", pc, op, t);
    } else {
        int before = (int)(digit - t);
        if (*digit == '2') {
            // The low byte comes first in memory. For BD 34 12 the template "LDA 2,X" gives before
            // = 4, and the parts "LDA ", "$1234" and ",X" are joined around the digit.
            value = b1 | b2 << 8;
            snprintf(line, sizeof line, "%04X: %02X %02X %02X  %.*s$%04X%s", pc, op, b1, b2, before, t, value,
                     digit + 1);
        } else {
            // A branch counts from the address after its two bytes, with a signed offset: D0 FE at
            // 0600 gives 0602 - 2 = 0600. The outer cast wraps the target at 64K.
            value = *digit == '1' ? b1 : (uint16_t)(pc + 2 + (int8_t)b1);
            snprintf(line, sizeof line,
                     *digit == '1' ? "%04X: %02X %02X     %.*s$%02X%s" : "%04X: %02X %02X     %.*s$%04X%s",
                     pc, op, b1, before, t, value, digit + 1);
        }
    }
    const char *name = nullptr;
    // An immediate operand is a plain number, so no label is looked up for it. The write bit picks
    // between two built-in names of one address: a load from D000 shows M0PF, a store shows
    // HPOSP0.
    if (digit != nullptr && digit[-1] != '#')
        name = label_name((uint16_t)value, (optype6502[op] & OPTYPE_WRITE) != 0);
    if (name != nullptr)
        fprintf(fp, "%-*s;%s\n", LABEL_COLUMN, line, name);
    else
        fprintf(fp, "%s\n", line);
    // The cast wraps past FFFF to 0000, so a listing can run over the end of memory.
    return (uint16_t)(pc + instruction_length(op));
}

static char flag(uint8_t bit, char letter) {
    return (regP & bit) ? letter : '-';
}

static void show_registers(void) {
    // The "*-" in the flags is fixed text; those two positions are not taken from regP.
    say("%3d %3d A=%02X X=%02X Y=%02X S=%02X P=%c%c*-%c%c%c%c PC=", ypos, xpos, regA, regX, regY, regS,
        flag(N_FLAG, 'N'), flag(V_FLAG, 'V'), flag(D_FLAG, 'D'), flag(I_FLAG, 'I'), flag(Z_FLAG, 'Z'),
        flag(C_FLAG, 'C'));
}

void show_state(void) {
    show_registers();
    show_instruction(monitor_output(), regPC);
}

void disassemble(uint16_t addr) {
    for (int i = 0; i < DISASM_LINES; i++)
        addr = show_instruction(monitor_output(), addr);
    // Kept so that a further listing or assembly without an address goes on where this one
    // stopped.
    monitor_addr = addr;
}

// ---- The one-line assembler ----

static int find_template(const char *t) {
    // Several opcodes share a template, and the lowest one wins: "NOP 1" gives 04 although 44 and
    // 64 have the same text. Retyping a disassembled line can therefore store another opcode.
    for (int op = 0; op < 256; op++)
        if (strcmp(instr6502[op], t) == 0) return op;
    return -1;
}

static bool is_shift(const char *mnemonic) {
    for (const char *m : {"ASL", "LSR", "ROL", "ROR"})
        if (strncmp(mnemonic, m, 3) == 0) return true;
    return false;
}

// Assemble one line at *addr into memory (attributes ignored) and move *addr past it. The line
// is reduced to a template: the mnemonic (the letters it starts with), "#", "(", ")", "," and
// a trailing "!" as they come, X and Y after the operand, and the operand replaced by the
// digit of the first template that matches: "0" (branch target), "1" (byte), "2" (word).
static void assemble_line(char *s, uint16_t *addr) {
    // Templates and the X and Y tests below are in capitals.
    Util_strupper(s);
    char *p = skip_blanks(s);
    char t[2 * MONITOR_LINE_SIZE + 2]; // every character of the line adds at most two
    int n = 0;
    while (*p >= 'A' && *p <= 'Z')
        t[n++] = *p++;
    const int mnemonic_len = n;
    if (mnemonic_len == 0) {
        say("Invalid instruction!\n");
        return;
    }
    int digit_at = -1;
    uint16_t value = 0;
    bool operand_is_a = false;
    while (*p != '\0') {
        char c = *p;
        // These characters add nothing to the template, so "LDA $80" and "LDA 80" are assembled
        // alike.
        if (is_blank(c) || c == '$' || c == '@') {
            p++;
            continue;
        }
        // This adds the one blank a template has after its mnemonic, even for "LDA#5". It waits
        // for a real operand character, so "ASL" with trailing blanks still matches "ASL".
        if (n == mnemonic_len) t[n++] = ' ';
        if (c == '#' || c == '(' || c == ')' || c == ',') {
            t[n++] = c;
            p++;
            continue;
        }
        if (c == '!') { // the undocumented twins of documented forms
            // "SBC #1 !" needs a blank here, while for "NOP !" the blank after the mnemonic is
            // already in place.
            if (t[n - 1] != ' ') t[n++] = ' ';
            t[n++] = '!';
            p++;
            continue;
        }
        // The word is terminated in place for parse_hex and strcmp; the character cut off is put
        // back at the end of the loop, because it may be a "," or ")" that belongs in the
        // template.
        char *word = p;
        while (*p != '\0' && strchr(" \t$@#(),!", *p) == nullptr)
            p++;
        char end = *p;
        *p = '\0';
        if (digit_at < 0) {
            // The operand may be a label as well as a number.
            if (!parse_hex(word, &value)) {
                say("Invalid operand!\n");
                return;
            }
            // "A" also reads as the number 0A; this remembers how it was typed for the shift check
            // below.
            operand_is_a = strcmp(word, "A") == 0;
            // The digit is only a placeholder until the search below tries each kind of operand
            // here.
            digit_at = n;
            t[n++] = '0';
        } else if (strcmp(word, "X") == 0 || strcmp(word, "Y") == 0) {
            t[n++] = word[0];
        } else {
            say("Invalid instruction!\n");
            return;
        }
        *p = end;
    }
    t[n] = '\0';
    int op = -1;
    if (digit_at < 0) {
        op = find_template(t);
    } else {
        // The byte form is tried before the word form, so "LDA 80" becomes A5 80. "LDA 80,Y" has
        // no byte form and falls through to "LDA 2,Y", opcode B9. A value above FF skips the byte
        // form, which makes "LDA #1234" invalid.
        for (char d : {'0', '1', '2'}) {
            if (d == '1' && value > 0xff) continue;
            t[digit_at] = d;
            if ((op = find_template(t)) >= 0) break;
        }
    }
    if (op < 0) {
        say("Invalid instruction!\n");
        return;
    }
    char digit = digit_at >= 0 ? t[digit_at] : '\0';
    // "ASL A" has matched "ASL 1" with the value 0A, though the accumulator may have been meant.
    // The position and the end of the template limit this to the bare operand: "ASL A,X" passes,
    // and so does "ASL 0A", whose word is not "A".
    if (operand_is_a && digit == '1' && mnemonic_len == 3 && is_shift(t) && digit_at == 4 && t[5] == '\0') {
        say("\"%.3s A\" is ambiguous.\nUse \"%.3s\" for accumulator mode or \"%.3s 0A\" for zeropage mode.\n",
            t, t, t);
        return;
    }
    uint16_t a = *addr;
    uint8_t lo = (uint8_t)value, hi = (uint8_t)(value >> 8);
    if (digit == '0') {
        // The distance is taken in 16 bits and then read as signed, so branches across the 64K
        // border work: from FFF0 to 0005 it is 0005 - FFF2 = 13 hex, or 19.
        int offset = (int16_t)(uint16_t)(value - (uint16_t)(a + 2));
        if (offset < -128 || offset > 127) {
            say("Branch out of range!\n");
            return;
        }
        lo = (uint8_t)offset;
    }
    int len = instruction_length((uint8_t)op);
    // Memory is first written here, after every check, so a rejected line changes neither memory
    // nor *addr and the same address is prompted again.
    memory[a] = (uint8_t)op;
    if (len > 1) memory[(uint16_t)(a + 1)] = lo;
    if (len > 2) memory[(uint16_t)(a + 2)] = hi;
    *addr = (uint16_t)(a + len);
}

void assembler(char **p) {
    uint16_t addr = monitor_addr;
    uint16_t start;
    // With no usable address the current one is kept.
    if (get_hex(p, &start)) addr = start;
    say("Simple assembler (enter empty line to exit)\n");
    char s[MONITOR_LINE_SIZE];
    for (;;) {
        char prompt[8];
        snprintf(prompt, sizeof prompt, "%04X: ", addr);
        if (!prompt_line(prompt, s, sizeof s) || is_blank_line(s)) break;
        assemble_line(s, &addr);
    }
    // The current address moves past what was assembled, also when the input ends instead of an
    // empty line being typed.
    monitor_addr = addr;
}
