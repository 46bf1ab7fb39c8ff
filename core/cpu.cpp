// The NMOS 6502 of the Atari: every documented and undocumented opcode with exact cycle counts
// (base table, page-crossing and branch extras), both decimal modes, interrupts, the WSYNC halt,
// the escape opcodes, the crash path of the halting opcodes, and the break point, history and
// return tracking the monitor uses.
//
// GO keeps the registers, the unfolded flags and the cycle position in locals for the whole
// call; they are written back only around calls out of the processor (chip registers, escape
// routines, monitor, menu). Instruction fetches, zero page and the stack read memory directly;
// other data accesses go through the attribute rule.
#include "core/cpu.h"
#include "core/atari.h"
#include "core/memory.h"
#include "ui/ui.h"
#include "video/antic.h"
#include <cstdlib>

uint16_t regPC;
uint8_t regA;
uint8_t regX;
uint8_t regY;
uint8_t regS;
uint8_t regP;
uint8_t N;
uint8_t Z;
uint8_t V;
uint8_t C;
uint8_t IRQ;

uint16_t remember_PC[REMEMBER_PC_STEPS];
int remember_xpos[REMEMBER_PC_STEPS];
int remember_PC_curpos = 0;
uint16_t remember_JMP[REMEMBER_JMP_STEPS];
int remember_jmp_curpos = 0;
uint16_t break_addr = 0xd000;
int break_ypos = 999;
uint8_t break_step = 0;
uint8_t break_brk = 0;
uint8_t break_ret = 0;
int ret_nesting = 0;
int crash_code = -1;
uint16_t crash_address;
uint16_t crash_afterCIM;
void (*rts_handler)(void) = nullptr;

const int cycles[256] = {
    7, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6, // 0x
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 1x
    6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6, // 2x
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 3x
    6, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6, // 4x
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 5x
    6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6, // 6x
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 7x
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4, // 8x
    2, 6, 2, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5, // 9x
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4, // Ax
    2, 5, 2, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4, // Bx
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, // Cx
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // Dx
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, // Ex
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // Fx
};

constexpr uint16_t NMI_VECTOR = 0xfffa;
constexpr uint16_t RESET_VECTOR = 0xfffc;
constexpr uint16_t IRQ_VECTOR = 0xfffe;
constexpr int INTERRUPT_C = 7; // cycles of an interrupt entry

void CPU_GetStatus(void) {
    regP = (uint8_t)((N & 0x80) + (V ? 0x40 : 0) + (regP & 0x3c) + (Z == 0 ? 0x02 : 0) + C);
}

void CPU_PutStatus(void) {
    V = regP & 0x40;
    Z = (regP & 0x02) ^ 0x02;
    C = regP & 0x01;
    N = regP;
}

void CPU_Initialise(void) {}

void CPU_Reset(void) {
    regPC = (uint16_t)(memory[RESET_VECTOR] | (memory[RESET_VECTOR + 1] << 8));
    regS = 0xff;
    regP = 0x34;
    N = 0x34;
    Z = 2;
    C = 0;
    V = 0;
    IRQ = 0;
}

void NMI(void) {
    memory[0x0100 + regS] = regPC >> 8;
    regS--;
    memory[0x0100 + regS] = regPC & 0xff;
    regS--;
    uint8_t p = regP;
    regP &= 0x2c; // pushed with B clear
    CPU_GetStatus();
    memory[0x0100 + regS] = regP;
    regS--;
    regP = p | I_FLAG;
    regPC = (uint16_t)(memory[NMI_VECTOR] | (memory[NMI_VECTOR + 1] << 8));
    xpos += INTERRUPT_C;
    ret_nesting++;
}

// Where GO is about to go on after the monitor: 0 from the monitor ends the program.
static void enter_monitor(void) {
    if (Zelmorix_Exit(1) == 0) exit(0);
}

void GO(int limit) {
    // A WSYNC halt ends at ANTIC cycle 106 of the next line.
    if (wsync_halt) {
        int resume = cur_screen_pos != NOT_DRAWING ? antic2cpu_ptr[WSYNC_C] + delayed_wsync
                                                   : WSYNC_C + delayed_wsync;
        if (limit < resume) return;
        xpos = cur_screen_pos != NOT_DRAWING ? resume : WSYNC_C;
        wsync_halt = 0;
        delayed_wsync = 0;
    }
    xpos_limit = limit;

    // Locals: registers, unfolded flags, cycle position and the history slot.
    uint16_t PC = regPC;
    uint8_t A = regA, X = regX, Y = regY, S = regS, P = regP;
    uint8_t fN = N, fZ = Z, fV = V, fC = C;
    int xp = xpos, lim = xpos_limit;
    int hist = remember_PC_curpos;
    int ybase = ypos << 8;
    bool ybreak = ypos == break_ypos;
    uint16_t brk_addr = break_addr;
    const int *c2a = cur_screen_pos != NOT_DRAWING ? cpu2antic_ptr : nullptr;

    // Write back and reload the whole processor state around calls that may look at it.
#define SAVE_ALL()                                                                                          \
    do {                                                                                                    \
        regPC = PC; regA = A; regX = X; regY = Y; regS = S;                                                 \
        N = fN; Z = fZ; V = fV; C = fC; regP = P;                                                           \
        CPU_GetStatus();                                                                                    \
        xpos = xp; xpos_limit = lim; remember_PC_curpos = hist;                                             \
    } while (0)
#define LOAD_ALL()                                                                                          \
    do {                                                                                                    \
        CPU_PutStatus();                                                                                    \
        PC = regPC; A = regA; X = regX; Y = regY; S = regS;                                                 \
        fN = N; fZ = Z; fV = V; fC = C; P = regP;                                                           \
        xp = xpos; lim = xpos_limit; hist = remember_PC_curpos;                                             \
        ybreak = ypos == break_ypos; brk_addr = break_addr;                                                 \
        c2a = cur_screen_pos != NOT_DRAWING ? cpu2antic_ptr : nullptr;                                      \
    } while (0)
    // Chip registers see the cycle position (and may move it: WSYNC, DMACTL).
#define HW_OUT() do { xpos = xp; regPC = PC; } while (0)
#define HW_IN()                                                                                             \
    do {                                                                                                    \
        xp = xpos; lim = xpos_limit;                                                                        \
        c2a = cur_screen_pos != NOT_DRAWING ? cpu2antic_ptr : nullptr;                                      \
    } while (0)

    // Memory access rules.
#define RD(a) (attrib[a] == ATTR_HARDWARE ? hw_read(a) : memory[a])
#define WR(a, v)                                                                                            \
    do {                                                                                                    \
        uint16_t wa_ = (a);                                                                                 \
        uint8_t wv_ = (v);                                                                                  \
        if (attrib[wa_] == ATTR_RAM)                                                                        \
            memory[wa_] = wv_;                                                                              \
        else if (attrib[wa_] == ATTR_HARDWARE) {                                                            \
            HW_OUT();                                                                                       \
            Zelmorix_PutByte(wa_, wv_);                                                                     \
            HW_IN();                                                                                        \
        }                                                                                                   \
    } while (0)
    auto hw_read = [&](uint16_t a) -> uint8_t {
        HW_OUT();
        uint8_t v = Zelmorix_GetByte(a);
        HW_IN();
        return v;
    };

#define PUSH(v) (memory[0x0100 + S--] = (v))
#define PULL() (memory[0x0100 + ++S])
#define FOLD() ((uint8_t)((fN & 0x80) | (fV ? 0x40 : 0) | (P & 0x3c) | (fZ == 0 ? 0x02 : 0) | fC))
#define UNFOLD(p) do { uint8_t up_ = (p); fN = up_; fV = up_ & 0x40; fZ = (up_ & 0x02) ^ 0x02; fC = up_ & 1; } while (0)

    // Maskable interrupt entry: pushed status has B clear.
#define TAKE_IRQ()                                                                                          \
    do {                                                                                                    \
        PUSH(PC >> 8);                                                                                      \
        PUSH(PC & 0xff);                                                                                    \
        PUSH((uint8_t)(FOLD() & ~B_FLAG));                                                                  \
        P |= I_FLAG;                                                                                        \
        PC = (uint16_t)(memory[IRQ_VECTOR] | (memory[IRQ_VECTOR + 1] << 8));                                \
        xp += INTERRUPT_C;                                                                                  \
        ret_nesting++;                                                                                      \
    } while (0)
#define CHECK_IRQ() do { if (IRQ && !(P & I_FLAG) && xp < lim) TAKE_IRQ(); } while (0)

    // Operand addresses. Zero-page pointers wrap within page 0, as on the real chip.
#define OP_BYTE() (memory[PC])
#define OP_WORD() ((uint16_t)(memory[PC] | (memory[(uint16_t)(PC + 1)] << 8)))
#define A_ZP() (memory[PC++])
#define A_ZPX() ((uint8_t)(memory[PC++] + X))
#define A_ZPY() ((uint8_t)(memory[PC++] + Y))
#define A_ABS() (PC += 2, (uint16_t)(memory[(uint16_t)(PC - 2)] | (memory[(uint16_t)(PC - 1)] << 8)))
#define A_INDX() (zp_ = (uint8_t)(memory[PC++] + X), (uint16_t)(memory[zp_] | (memory[(uint8_t)(zp_ + 1)] << 8)))
    // Indexed modes leave the base in base_ so reads can count a page crossing.
#define A_ABSX() (base_ = A_ABS(), (uint16_t)(base_ + X))
#define A_ABSY() (base_ = A_ABS(), (uint16_t)(base_ + Y))
#define A_INDY()                                                                                            \
    (zp_ = memory[PC++], base_ = (uint16_t)(memory[zp_] | (memory[(uint8_t)(zp_ + 1)] << 8)),               \
     (uint16_t)(base_ + Y))
#define CROSS(a) (xp += ((base_ ^ (a)) >> 8) & 1)

    // Flag setting and the arithmetic.
#define SETNZ(v) (fN = fZ = (v))
#define ORA(m) SETNZ(A |= (m))
#define AND(m) SETNZ(A &= (m))
#define EOR(m) SETNZ(A ^= (m))
#define LDA(m) SETNZ(A = (m))
#define LDX(m) SETNZ(X = (m))
#define LDY(m) SETNZ(Y = (m))
#define CMPR(r, m) do { uint8_t cm_ = (m); fC = (r) >= cm_; SETNZ((uint8_t)((r) - cm_)); } while (0)
#define CMP_A(m) CMPR(A, (m))
#define BIT(m) do { uint8_t b_ = (m); fN = b_; fV = b_ & 0x40; fZ = A & b_; } while (0)
#define ADC(m) do { uint8_t am_ = (m); if (P & D_FLAG) adc_decimal(am_); else adc_binary(am_); } while (0)
#define SBC(m) do { uint8_t sm_ = (m); if (P & D_FLAG) sbc_decimal(sm_); else sbc_binary(sm_); } while (0)
    auto adc_binary = [&](uint8_t m) {
        unsigned t = A + m + fC;
        fV = (uint8_t)(~(A ^ m) & (A ^ t) & 0x80);
        fC = t > 0xff;
        SETNZ(A = (uint8_t)t);
    };
    auto adc_decimal = [&](uint8_t m) {
        unsigned low = (A & 0x0f) + (m & 0x0f) + fC;
        if (low > 9) low = (low - 10) | 0x10;
        unsigned t = low + (A & 0xf0) + (m & 0xf0);
        fZ = (uint8_t)(A + m + fC);
        fN = (uint8_t)t;
        fV = (uint8_t)(~(A ^ m) & (A ^ t) & 0x80);
        if (t > 0x9f) t += 0x60;
        fC = t > 0xff;
        A = (uint8_t)t;
    };
    auto sbc_binary = [&](uint8_t m) {
        unsigned t = A - m - (1 - fC);
        fV = (uint8_t)((A ^ m) & (A ^ t) & 0x80);
        fC = t < 0x100;
        SETNZ(A = (uint8_t)t);
    };
    auto sbc_decimal = [&](uint8_t m) {
        unsigned t = A - m - (1 - fC);
        int low = (A & 0x0f) - (m & 0x0f) - (1 - fC);
        int high = (A >> 4) - (m >> 4);
        fV = (uint8_t)((A ^ m) & (A ^ t) & 0x80);
        fC = t < 0x100;
        SETNZ((uint8_t)t);
        if (low & 0x10) {
            low -= 6;
            high--;
        }
        if (high & 0x10) high -= 6;
        A = (uint8_t)((high << 4) + (low & 0x0f));
    };
    auto asl = [&](uint8_t m) -> uint8_t { fC = m >> 7; m <<= 1; SETNZ(m); return m; };
    auto lsr = [&](uint8_t m) -> uint8_t { fC = m & 1; m >>= 1; SETNZ(m); return m; };
    auto rol = [&](uint8_t m) -> uint8_t { uint8_t r = (uint8_t)((m << 1) | fC); fC = m >> 7; SETNZ(r); return r; };
    auto ror = [&](uint8_t m) -> uint8_t { uint8_t r = (uint8_t)((m >> 1) | (fC << 7)); fC = m & 1; SETNZ(r); return r; };

    // Read-modify-write on zero page (straight in memory) and on other addresses (rules).
#define RMW_ZP(addrexpr, body) do { uint8_t za_ = (addrexpr); uint8_t m = memory[za_]; body; memory[za_] = m; } while (0)
#define RMW(addrexpr, body) do { uint16_t ra_ = (addrexpr); uint8_t m = RD(ra_); body; WR(ra_, m); } while (0)
    // The undocumented combined operations, applied to m.
#define DO_ASO m = asl(m); ORA(m)
#define DO_RLA m = rol(m); AND(m)
#define DO_LSE m = lsr(m); EOR(m)
#define DO_RRA m = ror(m); ADC(m)
#define DO_DCM m--; CMPR(A, m)
#define DO_INS m++; SBC(m)
#define DO_ASL m = asl(m)
#define DO_LSR m = lsr(m)
#define DO_ROL m = rol(m)
#define DO_ROR m = ror(m)
#define DO_INC m++; SETNZ(m)
#define DO_DEC m--; SETNZ(m)

    // The eight addressing forms of a read instruction (page-crossing reads add a cycle).
#define READ_OPS(base, OPER)                                                                                \
    case base + 0x01: { uint16_t a = A_INDX(); OPER(RD(a)); } break;                                        \
    case base + 0x05: OPER(memory[A_ZP()]); break;                                                          \
    case base + 0x09: OPER(memory[PC++]); break;                                                            \
    case base + 0x0d: { uint16_t a = A_ABS(); OPER(RD(a)); } break;                                         \
    case base + 0x11: { uint16_t a = A_INDY(); CROSS(a); OPER(RD(a)); } break;                              \
    case base + 0x15: OPER(memory[A_ZPX()]); break;                                                         \
    case base + 0x19: { uint16_t a = A_ABSY(); CROSS(a); OPER(RD(a)); } break;                              \
    case base + 0x1d: { uint16_t a = A_ABSX(); CROSS(a); OPER(RD(a)); } break;
    // The seven forms of an undocumented read-modify-write-and-combine instruction.
#define RMW_OPS(base, BODY)                                                                                 \
    case base + 0x03: RMW(A_INDX(), BODY); break;                                                           \
    case base + 0x07: RMW_ZP(A_ZP(), BODY); break;                                                          \
    case base + 0x0f: RMW(A_ABS(), BODY); break;                                                            \
    case base + 0x13: RMW(A_INDY(), BODY); break;                                                           \
    case base + 0x17: RMW_ZP(A_ZPX(), BODY); break;                                                         \
    case base + 0x1b: RMW(A_ABSY(), BODY); break;                                                           \
    case base + 0x1f: RMW(A_ABSX(), BODY); break;
    // The four forms of a documented shift, rotate, increment or decrement in memory.
#define SHIFT_OPS(base, BODY)                                                                               \
    case base + 0x06: RMW_ZP(A_ZP(), BODY); break;                                                          \
    case base + 0x0e: RMW(A_ABS(), BODY); break;                                                            \
    case base + 0x16: RMW_ZP(A_ZPX(), BODY); break;                                                         \
    case base + 0x1e: RMW(A_ABSX(), BODY); break;
#define BRANCH(cond)                                                                                        \
    if (cond) {                                                                                             \
        uint16_t t_ = (uint16_t)(PC + 1 + (int8_t)memory[PC]);                                              \
        xp += 1 + (((PC + 1) ^ t_) >> 8 & 1);                                                               \
        PC = t_;                                                                                            \
    } else                                                                                                  \
        PC++;                                                                                               \
    break;
    // End of a subroutine level for the return tracking.
#define RET_TRACK() do { if (break_ret && --ret_nesting <= 0) break_step = 1; } while (0)

    uint8_t zp_;
    uint16_t base_;
    (void)zp_;

    CHECK_IRQ();

    while (xp < lim) {
        remember_PC[hist] = PC;
        remember_xpos[hist] = ybase + (c2a ? c2a[xp] : xp);
        hist = (hist + 1) & (REMEMBER_PC_STEPS - 1);

        if (__builtin_expect(PC == brk_addr || ybreak, 0)) {
            SAVE_ALL();
            enter_monitor();
            LOAD_ALL();
        }

        uint8_t op = memory[PC++];
        xp += cycles[op];
        switch (op) {
        // Loads, logic, arithmetic and compares.
            READ_OPS(0x00, ORA)
            READ_OPS(0x20, AND)
            READ_OPS(0x40, EOR)
            READ_OPS(0x60, ADC)
            READ_OPS(0xa0, LDA)
            READ_OPS(0xc0, CMP_A)
            READ_OPS(0xe0, SBC)
        case 0xeb: SBC(memory[PC++]); break; // SBC #imm (undocumented copy)
        case 0xa2: LDX(memory[PC++]); break;
        case 0xa6: LDX(memory[A_ZP()]); break;
        case 0xb6: LDX(memory[A_ZPY()]); break;
        case 0xae: { uint16_t a = A_ABS(); LDX(RD(a)); } break;
        case 0xbe: { uint16_t a = A_ABSY(); CROSS(a); LDX(RD(a)); } break;
        case 0xa0: LDY(memory[PC++]); break;
        case 0xa4: LDY(memory[A_ZP()]); break;
        case 0xb4: LDY(memory[A_ZPX()]); break;
        case 0xac: { uint16_t a = A_ABS(); LDY(RD(a)); } break;
        case 0xbc: { uint16_t a = A_ABSX(); CROSS(a); LDY(RD(a)); } break;
        case 0xe0: CMPR(X, memory[PC++]); break;
        case 0xe4: CMPR(X, memory[A_ZP()]); break;
        case 0xec: { uint16_t a = A_ABS(); uint8_t m = RD(a); CMPR(X, m); } break;
        case 0xc0: CMPR(Y, memory[PC++]); break;
        case 0xc4: CMPR(Y, memory[A_ZP()]); break;
        case 0xcc: { uint16_t a = A_ABS(); uint8_t m = RD(a); CMPR(Y, m); } break;
        case 0x24: BIT(memory[A_ZP()]); break;
        case 0x2c: { uint16_t a = A_ABS(); BIT(RD(a)); } break;

        // Stores.
        case 0x81: { uint16_t a = A_INDX(); WR(a, A); } break;
        case 0x85: memory[A_ZP()] = A; break;
        case 0x8d: WR(A_ABS(), A); break;
        case 0x91: WR(A_INDY(), A); break;
        case 0x95: memory[A_ZPX()] = A; break;
        case 0x99: WR(A_ABSY(), A); break;
        case 0x9d: WR(A_ABSX(), A); break;
        case 0x86: memory[A_ZP()] = X; break;
        case 0x96: memory[A_ZPY()] = X; break;
        case 0x8e: WR(A_ABS(), X); break;
        case 0x84: memory[A_ZP()] = Y; break;
        case 0x94: memory[A_ZPX()] = Y; break;
        case 0x8c: WR(A_ABS(), Y); break;

        // Shifts, rotates, increments and decrements.
            SHIFT_OPS(0x00, DO_ASL)
            SHIFT_OPS(0x20, DO_ROL)
            SHIFT_OPS(0x40, DO_LSR)
            SHIFT_OPS(0x60, DO_ROR)
            SHIFT_OPS(0xc0, DO_DEC)
            SHIFT_OPS(0xe0, DO_INC)
        case 0x0a: A = asl(A); break;
        case 0x2a: A = rol(A); break;
        case 0x4a: A = lsr(A); break;
        case 0x6a: A = ror(A); break;

        // Register transfers, increments and flags.
        case 0xaa: SETNZ(X = A); break;
        case 0xa8: SETNZ(Y = A); break;
        case 0x8a: SETNZ(A = X); break;
        case 0x98: SETNZ(A = Y); break;
        case 0xba: SETNZ(X = S); break;
        case 0x9a: S = X; break;
        case 0xe8: SETNZ(++X); break;
        case 0xc8: SETNZ(++Y); break;
        case 0xca: SETNZ(--X); break;
        case 0x88: SETNZ(--Y); break;
        case 0x18: fC = 0; break;
        case 0x38: fC = 1; break;
        case 0xd8: P &= ~D_FLAG; break;
        case 0xf8: P |= D_FLAG; break;
        case 0x78: P |= I_FLAG; break;
        case 0xb8: fV = 0; break;
        case 0x58: // CLI: a pending interrupt is taken at once
            P &= ~I_FLAG;
            CHECK_IRQ();
            break;

        // Stack.
        case 0x48: PUSH(A); break;
        case 0x68: SETNZ(A = PULL()); break;
        case 0x08: PUSH(FOLD()); break;
        case 0x28: { // PLP
            uint8_t p = PULL();
            UNFOLD(p);
            P = (uint8_t)((p & 0x0c) | 0x30);
            CHECK_IRQ();
        } break;

        // Jumps, subroutines and interrupts.
        case 0x4c: // JMP abs
            remember_JMP[remember_jmp_curpos] = (uint16_t)(PC - 1);
            remember_jmp_curpos = (remember_jmp_curpos + 1) & (REMEMBER_JMP_STEPS - 1);
            PC = OP_WORD();
            break;
        case 0x6c: { // JMP (ind): the pointer's high byte comes from the same page
            remember_JMP[remember_jmp_curpos] = (uint16_t)(PC - 1);
            remember_jmp_curpos = (remember_jmp_curpos + 1) & (REMEMBER_JMP_STEPS - 1);
            uint16_t ptr = OP_WORD();
            PC = (uint16_t)(memory[ptr] | (memory[(ptr & 0xff00) | ((ptr + 1) & 0xff)] << 8));
        } break;
        case 0x20: { // JSR pushes the address of its last byte
            uint16_t target = OP_WORD();
            remember_JMP[remember_jmp_curpos] = (uint16_t)(PC - 1);
            remember_jmp_curpos = (remember_jmp_curpos + 1) & (REMEMBER_JMP_STEPS - 1);
            PC++;
            PUSH(PC >> 8);
            PUSH(PC & 0xff);
            PC = target;
            ret_nesting++;
        } break;
        case 0x60: { // RTS
            uint8_t lo = PULL();
            PC = (uint16_t)((lo | (PULL() << 8)) + 1);
            RET_TRACK();
            if (rts_handler) {
                SAVE_ALL();
                rts_handler();
                rts_handler = nullptr;
                LOAD_ALL();
            }
        } break;
        case 0x40: { // RTI
            uint8_t p = PULL();
            UNFOLD(p);
            P = (uint8_t)((p & 0x0c) | 0x30);
            uint8_t lo = PULL();
            PC = (uint16_t)(lo | (PULL() << 8));
            CHECK_IRQ();
            RET_TRACK();
        } break;
        case 0x00: // BRK
            if (break_brk) {
                SAVE_ALL();
                enter_monitor();
                LOAD_ALL();
            } else {
                PC++;
                PUSH(PC >> 8);
                PUSH(PC & 0xff);
                PUSH(FOLD());
                P |= I_FLAG;
                PC = (uint16_t)(memory[IRQ_VECTOR] | (memory[IRQ_VECTOR + 1] << 8));
                ret_nesting++;
            }
            break;

        // Branches: +1 when taken, +1 more into another page.
        case 0x10: BRANCH(!(fN & 0x80))
        case 0x30: BRANCH(fN & 0x80)
        case 0x50: BRANCH(!fV)
        case 0x70: BRANCH(fV)
        case 0x90: BRANCH(!fC)
        case 0xb0: BRANCH(fC)
        case 0xd0: BRANCH(fZ)
        case 0xf0: BRANCH(!fZ)

        // Undocumented read-modify-write-and-combine.
            RMW_OPS(0x00, DO_ASO)
            RMW_OPS(0x20, DO_RLA)
            RMW_OPS(0x40, DO_LSE)
            RMW_OPS(0x60, DO_RRA)
            RMW_OPS(0xc0, DO_DCM)
            RMW_OPS(0xe0, DO_INS)

        // Undocumented stores and loads of A and X together.
        case 0x83: WR(A_INDX(), A & X); break;
        case 0x87: memory[A_ZP()] = A & X; break;
        case 0x8f: WR(A_ABS(), A & X); break;
        case 0x97: memory[A_ZPY()] = A & X; break;
        case 0xa3: { uint16_t a = A_INDX(); SETNZ(A = X = RD(a)); } break;
        case 0xa7: SETNZ(A = X = memory[A_ZP()]); break;
        case 0xaf: { uint16_t a = A_ABS(); SETNZ(A = X = RD(a)); } break;
        case 0xb3: { uint16_t a = A_INDY(); CROSS(a); SETNZ(A = X = RD(a)); } break;
        case 0xb7: SETNZ(A = X = memory[A_ZPY()]); break;
        case 0xbf: { uint16_t a = A_ABSY(); CROSS(a); SETNZ(A = X = RD(a)); } break;

        // Undocumented immediate operations.
        case 0x0b:
        case 0x2b: // ANC
            AND(memory[PC++]);
            fC = A >> 7;
            break;
        case 0x4b: { // ALR
            uint8_t t = A & memory[PC++];
            fC = t & 1;
            SETNZ(A = t >> 1);
        } break;
        case 0x6b: { // ARR
            uint8_t t = A & memory[PC++];
            if (!(P & D_FLAG)) {
                SETNZ(A = (uint8_t)((fC << 7) | (t >> 1)));
                fC = t >> 7;
                fV = ((A >> 6) ^ (A >> 5)) & 1;
            } else {
                unsigned r = (fC << 7) | (t >> 1);
                SETNZ((uint8_t)r);
                fV = (t ^ r) & 0x40;
                if ((t & 0x0f) + (t & 1) > 5) r = (r & 0xf0) + ((r + 6) & 0x0f);
                if (t + (t & 0x10) > 0x5f) {
                    r = (r + 0x60) & 0xff;
                    fC = 1;
                } else {
                    fC = 0;
                }
                A = (uint8_t)r;
            }
        } break;
        case 0x8b: { // ANE: bit 4 of the result also needs bit 4 of the operand
            uint8_t imm = memory[PC++];
            SETNZ((uint8_t)(A & X & imm));
            A = (uint8_t)(A & X & (imm | 0xef));
        } break;
        case 0xab: { // ANX
            SETNZ(A = X = A & memory[PC++]);
        } break;
        case 0xcb: { // SBX
            uint8_t t = A & X;
            uint8_t imm = memory[PC++];
            fC = t >= imm;
            SETNZ(X = (uint8_t)(t - imm));
        } break;

        // Undocumented stores of a register ANDed with the base address's high byte + 1.
        case 0x93: { // SHA (zp),Y
            uint8_t z = memory[PC];
            uint8_t h = memory[(uint8_t)(z + 1)];
            uint16_t a = A_INDY();
            WR(a, A & X & (uint8_t)(h + 1));
        } break;
        case 0x9f: { uint16_t a = A_ABSY(); WR(a, A & X & (uint8_t)((base_ >> 8) + 1)); } break; // SHA
        case 0x9e: { uint16_t a = A_ABSY(); WR(a, X & (uint8_t)((base_ >> 8) + 1)); } break;     // SHX
        case 0x9c: { uint16_t a = A_ABSX(); WR(a, Y & (uint8_t)((base_ >> 8) + 1)); } break;     // SHY
        case 0x9b: { // SHS
            uint16_t a = A_ABSY();
            S = A & X;
            WR(a, S & (uint8_t)((base_ >> 8) + 1));
        } break;
        case 0xbb: { // LAS
            uint16_t a = A_ABSY();
            CROSS(a);
            SETNZ(A = X = S = RD(a) & S);
        } break;

        // NOPs, with and without operand bytes (which are not read).
        case 0x1a: case 0x3a: case 0x5a: case 0x7a: case 0xda: case 0xfa: case 0xea: break;
        case 0x80: case 0x82: case 0x89: case 0xc2: case 0xe2:
        case 0x04: case 0x44: case 0x64:
        case 0x14: case 0x34: case 0x54: case 0x74: case 0xd4: case 0xf4: PC++; break;
        case 0x0c: PC += 2; break;
        case 0x1c: case 0x3c: case 0x5c: case 0x7c: case 0xdc: case 0xfc:
            xp += (memory[PC] + X) >> 8;
            PC += 2;
            break;

        // Escape codes: a host routine, with ESCRTS followed by an RTS.
        case 0xf2:
        case 0xd2: {
            uint8_t code = memory[PC++];
            SAVE_ALL();
            Zelmorix_RunEsc(code);
            LOAD_ALL();
            if (op == 0xd2) {
                uint8_t lo = PULL();
                PC = (uint16_t)((lo | (PULL() << 8)) + 1);
                RET_TRACK();
            }
        } break;

        // The opcodes that halt a real 6502 open the crash dialog.
        default: // 02 12 22 32 42 52 62 72 92 B2
            PC--;
            SAVE_ALL();
            crash_code = op;
            crash_address = PC;
            crash_afterCIM = (uint16_t)(PC + 1);
            ui();
            LOAD_ALL();
            break;
        }

        if (__builtin_expect(break_step, 0)) {
            SAVE_ALL();
            enter_monitor();
            LOAD_ALL();
        }
    }

    regPC = PC;
    regA = A;
    regX = X;
    regY = Y;
    regS = S;
    regP = P;
    N = fN;
    Z = fZ;
    V = fV;
    C = fC;
    xpos = xp;
    remember_PC_curpos = hist;
}
