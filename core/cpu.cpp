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
#include "core/statesav.h"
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

constexpr int cycles[256] = {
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
    bool slow = break_step || ybreak; // a break check is due after the next instruction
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
        ybreak = ypos == break_ypos; brk_addr = break_addr; slow = break_step || ybreak;                    \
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
        A = (uint8_t)(((unsigned)high << 4) + (low & 0x0f));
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
#define READ_OPS(h0, h1, OPER)                                                                              \
    L_##h0##1: { uint16_t a = A_INDX(); OPER(RD(a)); } NEXT;                                                \
    L_##h0##5: OPER(memory[A_ZP()]); NEXT;                                                                  \
    L_##h0##9: OPER(memory[PC++]); NEXT;                                                                    \
    L_##h0##d: { uint16_t a = A_ABS(); OPER(RD(a)); } NEXT;                                                 \
    L_##h1##1: { uint16_t a = A_INDY(); CROSS(a); OPER(RD(a)); } NEXT;                                      \
    L_##h1##5: OPER(memory[A_ZPX()]); NEXT;                                                                 \
    L_##h1##9: { uint16_t a = A_ABSY(); CROSS(a); OPER(RD(a)); } NEXT;                                      \
    L_##h1##d: { uint16_t a = A_ABSX(); CROSS(a); OPER(RD(a)); } NEXT;
    // The seven forms of an undocumented read-modify-write-and-combine instruction.
#define RMW_OPS(h0, h1, BODY)                                                                               \
    L_##h0##3: RMW(A_INDX(), BODY); NEXT;                                                                   \
    L_##h0##7: RMW_ZP(A_ZP(), BODY); NEXT;                                                                  \
    L_##h0##f: RMW(A_ABS(), BODY); NEXT;                                                                    \
    L_##h1##3: RMW(A_INDY(), BODY); NEXT;                                                                   \
    L_##h1##7: RMW_ZP(A_ZPX(), BODY); NEXT;                                                                 \
    L_##h1##b: RMW(A_ABSY(), BODY); NEXT;                                                                   \
    L_##h1##f: RMW(A_ABSX(), BODY); NEXT;
    // The four forms of a documented shift, rotate, increment or decrement in memory.
#define SHIFT_OPS(h0, h1, BODY)                                                                             \
    L_##h0##6: RMW_ZP(A_ZP(), BODY); NEXT;                                                                  \
    L_##h0##e: RMW(A_ABS(), BODY); NEXT;                                                                    \
    L_##h1##6: RMW_ZP(A_ZPX(), BODY); NEXT;                                                                 \
    L_##h1##e: RMW(A_ABSX(), BODY); NEXT;
#define BRANCH(cond)                                                                                        \
    if (cond) {                                                                                             \
        uint16_t t_ = (uint16_t)(PC + 1 + (int8_t)memory[PC]);                                              \
        xp += 1 + (((PC + 1) ^ t_) >> 8 & 1);                                                               \
        PC = t_;                                                                                            \
    } else                                                                                                  \
        PC++;                                                                                               \
    NEXT;
    // The jump history: the address of the JMP or JSR just fetched.
#define RECORD_JMP()                                                                                        \
    do {                                                                                                    \
        remember_JMP[remember_jmp_curpos] = (uint16_t)(PC - 1);                                             \
        remember_jmp_curpos = (remember_jmp_curpos + 1) & (REMEMBER_JMP_STEPS - 1);                         \
    } while (0)
    // End of a subroutine level for the return tracking.
#define RET_TRACK() do { if (break_ret && --ret_nesting <= 0) { break_step = 1; slow = true; } } while (0)

    uint8_t zp_;
    uint16_t base_;
    (void)zp_;

    CHECK_IRQ();

    // Threaded dispatch: every handler ends by fetching and jumping to the next one, so each
    // has its own indirect jump for the branch predictor. The table (constant) keeps each
    // opcode's label beside its base cycle count, so one base address serves both.
    struct OpEntry {
        const void *handler; // the opcode's label
        int cycles;          // its base cycle count
    };
    static const OpEntry ops[256] = {
        {&&L_00, cycles[0x00]}, {&&L_01, cycles[0x01]}, {&&L_02, cycles[0x02]}, {&&L_03, cycles[0x03]}, {&&L_04, cycles[0x04]}, {&&L_05, cycles[0x05]}, {&&L_06, cycles[0x06]}, {&&L_07, cycles[0x07]}, {&&L_08, cycles[0x08]}, {&&L_09, cycles[0x09]}, {&&L_0a, cycles[0x0a]}, {&&L_0b, cycles[0x0b]}, {&&L_0c, cycles[0x0c]}, {&&L_0d, cycles[0x0d]}, {&&L_0e, cycles[0x0e]}, {&&L_0f, cycles[0x0f]},
        {&&L_10, cycles[0x10]}, {&&L_11, cycles[0x11]}, {&&L_12, cycles[0x12]}, {&&L_13, cycles[0x13]}, {&&L_14, cycles[0x14]}, {&&L_15, cycles[0x15]}, {&&L_16, cycles[0x16]}, {&&L_17, cycles[0x17]}, {&&L_18, cycles[0x18]}, {&&L_19, cycles[0x19]}, {&&L_1a, cycles[0x1a]}, {&&L_1b, cycles[0x1b]}, {&&L_1c, cycles[0x1c]}, {&&L_1d, cycles[0x1d]}, {&&L_1e, cycles[0x1e]}, {&&L_1f, cycles[0x1f]},
        {&&L_20, cycles[0x20]}, {&&L_21, cycles[0x21]}, {&&L_22, cycles[0x22]}, {&&L_23, cycles[0x23]}, {&&L_24, cycles[0x24]}, {&&L_25, cycles[0x25]}, {&&L_26, cycles[0x26]}, {&&L_27, cycles[0x27]}, {&&L_28, cycles[0x28]}, {&&L_29, cycles[0x29]}, {&&L_2a, cycles[0x2a]}, {&&L_2b, cycles[0x2b]}, {&&L_2c, cycles[0x2c]}, {&&L_2d, cycles[0x2d]}, {&&L_2e, cycles[0x2e]}, {&&L_2f, cycles[0x2f]},
        {&&L_30, cycles[0x30]}, {&&L_31, cycles[0x31]}, {&&L_32, cycles[0x32]}, {&&L_33, cycles[0x33]}, {&&L_34, cycles[0x34]}, {&&L_35, cycles[0x35]}, {&&L_36, cycles[0x36]}, {&&L_37, cycles[0x37]}, {&&L_38, cycles[0x38]}, {&&L_39, cycles[0x39]}, {&&L_3a, cycles[0x3a]}, {&&L_3b, cycles[0x3b]}, {&&L_3c, cycles[0x3c]}, {&&L_3d, cycles[0x3d]}, {&&L_3e, cycles[0x3e]}, {&&L_3f, cycles[0x3f]},
        {&&L_40, cycles[0x40]}, {&&L_41, cycles[0x41]}, {&&L_42, cycles[0x42]}, {&&L_43, cycles[0x43]}, {&&L_44, cycles[0x44]}, {&&L_45, cycles[0x45]}, {&&L_46, cycles[0x46]}, {&&L_47, cycles[0x47]}, {&&L_48, cycles[0x48]}, {&&L_49, cycles[0x49]}, {&&L_4a, cycles[0x4a]}, {&&L_4b, cycles[0x4b]}, {&&L_4c, cycles[0x4c]}, {&&L_4d, cycles[0x4d]}, {&&L_4e, cycles[0x4e]}, {&&L_4f, cycles[0x4f]},
        {&&L_50, cycles[0x50]}, {&&L_51, cycles[0x51]}, {&&L_52, cycles[0x52]}, {&&L_53, cycles[0x53]}, {&&L_54, cycles[0x54]}, {&&L_55, cycles[0x55]}, {&&L_56, cycles[0x56]}, {&&L_57, cycles[0x57]}, {&&L_58, cycles[0x58]}, {&&L_59, cycles[0x59]}, {&&L_5a, cycles[0x5a]}, {&&L_5b, cycles[0x5b]}, {&&L_5c, cycles[0x5c]}, {&&L_5d, cycles[0x5d]}, {&&L_5e, cycles[0x5e]}, {&&L_5f, cycles[0x5f]},
        {&&L_60, cycles[0x60]}, {&&L_61, cycles[0x61]}, {&&L_62, cycles[0x62]}, {&&L_63, cycles[0x63]}, {&&L_64, cycles[0x64]}, {&&L_65, cycles[0x65]}, {&&L_66, cycles[0x66]}, {&&L_67, cycles[0x67]}, {&&L_68, cycles[0x68]}, {&&L_69, cycles[0x69]}, {&&L_6a, cycles[0x6a]}, {&&L_6b, cycles[0x6b]}, {&&L_6c, cycles[0x6c]}, {&&L_6d, cycles[0x6d]}, {&&L_6e, cycles[0x6e]}, {&&L_6f, cycles[0x6f]},
        {&&L_70, cycles[0x70]}, {&&L_71, cycles[0x71]}, {&&L_72, cycles[0x72]}, {&&L_73, cycles[0x73]}, {&&L_74, cycles[0x74]}, {&&L_75, cycles[0x75]}, {&&L_76, cycles[0x76]}, {&&L_77, cycles[0x77]}, {&&L_78, cycles[0x78]}, {&&L_79, cycles[0x79]}, {&&L_7a, cycles[0x7a]}, {&&L_7b, cycles[0x7b]}, {&&L_7c, cycles[0x7c]}, {&&L_7d, cycles[0x7d]}, {&&L_7e, cycles[0x7e]}, {&&L_7f, cycles[0x7f]},
        {&&L_80, cycles[0x80]}, {&&L_81, cycles[0x81]}, {&&L_82, cycles[0x82]}, {&&L_83, cycles[0x83]}, {&&L_84, cycles[0x84]}, {&&L_85, cycles[0x85]}, {&&L_86, cycles[0x86]}, {&&L_87, cycles[0x87]}, {&&L_88, cycles[0x88]}, {&&L_89, cycles[0x89]}, {&&L_8a, cycles[0x8a]}, {&&L_8b, cycles[0x8b]}, {&&L_8c, cycles[0x8c]}, {&&L_8d, cycles[0x8d]}, {&&L_8e, cycles[0x8e]}, {&&L_8f, cycles[0x8f]},
        {&&L_90, cycles[0x90]}, {&&L_91, cycles[0x91]}, {&&L_92, cycles[0x92]}, {&&L_93, cycles[0x93]}, {&&L_94, cycles[0x94]}, {&&L_95, cycles[0x95]}, {&&L_96, cycles[0x96]}, {&&L_97, cycles[0x97]}, {&&L_98, cycles[0x98]}, {&&L_99, cycles[0x99]}, {&&L_9a, cycles[0x9a]}, {&&L_9b, cycles[0x9b]}, {&&L_9c, cycles[0x9c]}, {&&L_9d, cycles[0x9d]}, {&&L_9e, cycles[0x9e]}, {&&L_9f, cycles[0x9f]},
        {&&L_a0, cycles[0xa0]}, {&&L_a1, cycles[0xa1]}, {&&L_a2, cycles[0xa2]}, {&&L_a3, cycles[0xa3]}, {&&L_a4, cycles[0xa4]}, {&&L_a5, cycles[0xa5]}, {&&L_a6, cycles[0xa6]}, {&&L_a7, cycles[0xa7]}, {&&L_a8, cycles[0xa8]}, {&&L_a9, cycles[0xa9]}, {&&L_aa, cycles[0xaa]}, {&&L_ab, cycles[0xab]}, {&&L_ac, cycles[0xac]}, {&&L_ad, cycles[0xad]}, {&&L_ae, cycles[0xae]}, {&&L_af, cycles[0xaf]},
        {&&L_b0, cycles[0xb0]}, {&&L_b1, cycles[0xb1]}, {&&L_b2, cycles[0xb2]}, {&&L_b3, cycles[0xb3]}, {&&L_b4, cycles[0xb4]}, {&&L_b5, cycles[0xb5]}, {&&L_b6, cycles[0xb6]}, {&&L_b7, cycles[0xb7]}, {&&L_b8, cycles[0xb8]}, {&&L_b9, cycles[0xb9]}, {&&L_ba, cycles[0xba]}, {&&L_bb, cycles[0xbb]}, {&&L_bc, cycles[0xbc]}, {&&L_bd, cycles[0xbd]}, {&&L_be, cycles[0xbe]}, {&&L_bf, cycles[0xbf]},
        {&&L_c0, cycles[0xc0]}, {&&L_c1, cycles[0xc1]}, {&&L_c2, cycles[0xc2]}, {&&L_c3, cycles[0xc3]}, {&&L_c4, cycles[0xc4]}, {&&L_c5, cycles[0xc5]}, {&&L_c6, cycles[0xc6]}, {&&L_c7, cycles[0xc7]}, {&&L_c8, cycles[0xc8]}, {&&L_c9, cycles[0xc9]}, {&&L_ca, cycles[0xca]}, {&&L_cb, cycles[0xcb]}, {&&L_cc, cycles[0xcc]}, {&&L_cd, cycles[0xcd]}, {&&L_ce, cycles[0xce]}, {&&L_cf, cycles[0xcf]},
        {&&L_d0, cycles[0xd0]}, {&&L_d1, cycles[0xd1]}, {&&L_d2, cycles[0xd2]}, {&&L_d3, cycles[0xd3]}, {&&L_d4, cycles[0xd4]}, {&&L_d5, cycles[0xd5]}, {&&L_d6, cycles[0xd6]}, {&&L_d7, cycles[0xd7]}, {&&L_d8, cycles[0xd8]}, {&&L_d9, cycles[0xd9]}, {&&L_da, cycles[0xda]}, {&&L_db, cycles[0xdb]}, {&&L_dc, cycles[0xdc]}, {&&L_dd, cycles[0xdd]}, {&&L_de, cycles[0xde]}, {&&L_df, cycles[0xdf]},
        {&&L_e0, cycles[0xe0]}, {&&L_e1, cycles[0xe1]}, {&&L_e2, cycles[0xe2]}, {&&L_e3, cycles[0xe3]}, {&&L_e4, cycles[0xe4]}, {&&L_e5, cycles[0xe5]}, {&&L_e6, cycles[0xe6]}, {&&L_e7, cycles[0xe7]}, {&&L_e8, cycles[0xe8]}, {&&L_e9, cycles[0xe9]}, {&&L_ea, cycles[0xea]}, {&&L_eb, cycles[0xeb]}, {&&L_ec, cycles[0xec]}, {&&L_ed, cycles[0xed]}, {&&L_ee, cycles[0xee]}, {&&L_ef, cycles[0xef]},
        {&&L_f0, cycles[0xf0]}, {&&L_f1, cycles[0xf1]}, {&&L_f2, cycles[0xf2]}, {&&L_f3, cycles[0xf3]}, {&&L_f4, cycles[0xf4]}, {&&L_f5, cycles[0xf5]}, {&&L_f6, cycles[0xf6]}, {&&L_f7, cycles[0xf7]}, {&&L_f8, cycles[0xf8]}, {&&L_f9, cycles[0xf9]}, {&&L_fa, cycles[0xfa]}, {&&L_fb, cycles[0xfb]}, {&&L_fc, cycles[0xfc]}, {&&L_fd, cycles[0xfd]}, {&&L_fe, cycles[0xfe]}, {&&L_ff, cycles[0xff]},
    };
    uint8_t op;
    // Record the instruction, check the break point, fetch and jump to its handler. The
    // break line (ybreak) is folded into `slow`, so the common path compares the address only.
#define FETCH(BREAK_CHECK)                                                                                  \
    do {                                                                                                    \
        if (__builtin_expect(xp >= lim, 0)) goto done;                                                      \
        remember_PC[hist] = PC;                                                                             \
        remember_xpos[hist] = ybase + (c2a ? c2a[xp] : xp);                                                 \
        hist = (hist + 1) & (REMEMBER_PC_STEPS - 1);                                                        \
        if (__builtin_expect(BREAK_CHECK, 0)) goto break_point;                                             \
        op = memory[PC++];                                                                                  \
        xp += ops[op].cycles;                                                                               \
        goto *ops[op].handler;                                                                              \
    } while (0)
#define NEXT                                                                                                \
    do {                                                                                                    \
        if (__builtin_expect(slow, 0)) goto slow_path;                                                      \
        FETCH(PC == brk_addr);                                                                              \
    } while (0)

    FETCH(PC == brk_addr || ybreak);

slow_path: // stepping, or a break line
    if (break_step) {
        SAVE_ALL();
        enter_monitor();
        LOAD_ALL();
    }
    FETCH(PC == brk_addr || ybreak);

break_point: // the monitor, then the instruction at regPC without checking again
    SAVE_ALL();
    enter_monitor();
    LOAD_ALL();
    op = memory[PC++];
    xp += ops[op].cycles;
    goto *ops[op].handler;

        // Loads, logic, arithmetic and compares.
            READ_OPS(0, 1, ORA)
            READ_OPS(2, 3, AND)
            READ_OPS(4, 5, EOR)
            READ_OPS(6, 7, ADC)
            READ_OPS(a, b, LDA)
            READ_OPS(c, d, CMP_A)
            READ_OPS(e, f, SBC)
        L_eb: SBC(memory[PC++]); NEXT; // SBC #imm (undocumented copy)
        L_a2: LDX(memory[PC++]); NEXT;
        L_a6: LDX(memory[A_ZP()]); NEXT;
        L_b6: LDX(memory[A_ZPY()]); NEXT;
        L_ae: { uint16_t a = A_ABS(); LDX(RD(a)); } NEXT;
        L_be: { uint16_t a = A_ABSY(); CROSS(a); LDX(RD(a)); } NEXT;
        L_a0: LDY(memory[PC++]); NEXT;
        L_a4: LDY(memory[A_ZP()]); NEXT;
        L_b4: LDY(memory[A_ZPX()]); NEXT;
        L_ac: { uint16_t a = A_ABS(); LDY(RD(a)); } NEXT;
        L_bc: { uint16_t a = A_ABSX(); CROSS(a); LDY(RD(a)); } NEXT;
        L_e0: CMPR(X, memory[PC++]); NEXT;
        L_e4: CMPR(X, memory[A_ZP()]); NEXT;
        L_ec: { uint16_t a = A_ABS(); uint8_t m = RD(a); CMPR(X, m); } NEXT;
        L_c0: CMPR(Y, memory[PC++]); NEXT;
        L_c4: CMPR(Y, memory[A_ZP()]); NEXT;
        L_cc: { uint16_t a = A_ABS(); uint8_t m = RD(a); CMPR(Y, m); } NEXT;
        L_24: BIT(memory[A_ZP()]); NEXT;
        L_2c: { uint16_t a = A_ABS(); BIT(RD(a)); } NEXT;

        // Stores.
        L_81: { uint16_t a = A_INDX(); WR(a, A); } NEXT;
        L_85: memory[A_ZP()] = A; NEXT;
        L_8d: WR(A_ABS(), A); NEXT;
        L_91: WR(A_INDY(), A); NEXT;
        L_95: memory[A_ZPX()] = A; NEXT;
        L_99: WR(A_ABSY(), A); NEXT;
        L_9d: WR(A_ABSX(), A); NEXT;
        L_86: memory[A_ZP()] = X; NEXT;
        L_96: memory[A_ZPY()] = X; NEXT;
        L_8e: WR(A_ABS(), X); NEXT;
        L_84: memory[A_ZP()] = Y; NEXT;
        L_94: memory[A_ZPX()] = Y; NEXT;
        L_8c: WR(A_ABS(), Y); NEXT;

        // Shifts, rotates, increments and decrements.
            SHIFT_OPS(0, 1, DO_ASL)
            SHIFT_OPS(2, 3, DO_ROL)
            SHIFT_OPS(4, 5, DO_LSR)
            SHIFT_OPS(6, 7, DO_ROR)
            SHIFT_OPS(c, d, DO_DEC)
            SHIFT_OPS(e, f, DO_INC)
        L_0a: A = asl(A); NEXT;
        L_2a: A = rol(A); NEXT;
        L_4a: A = lsr(A); NEXT;
        L_6a: A = ror(A); NEXT;

        // Register transfers, increments and flags.
        L_aa: SETNZ(X = A); NEXT;
        L_a8: SETNZ(Y = A); NEXT;
        L_8a: SETNZ(A = X); NEXT;
        L_98: SETNZ(A = Y); NEXT;
        L_ba: SETNZ(X = S); NEXT;
        L_9a: S = X; NEXT;
        L_e8: SETNZ(++X); NEXT;
        L_c8: SETNZ(++Y); NEXT;
        L_ca: SETNZ(--X); NEXT;
        L_88: SETNZ(--Y); NEXT;
        L_18: fC = 0; NEXT;
        L_38: fC = 1; NEXT;
        L_d8: P &= ~D_FLAG; NEXT;
        L_f8: P |= D_FLAG; NEXT;
        L_78: P |= I_FLAG; NEXT;
        L_b8: fV = 0; NEXT;
        L_58: // CLI: a pending interrupt is taken at once
            P &= ~I_FLAG;
            CHECK_IRQ();
            NEXT;

        // Stack.
        L_48: PUSH(A); NEXT;
        L_68: SETNZ(A = PULL()); NEXT;
        L_08: PUSH(FOLD()); NEXT;
        L_28: { // PLP
            uint8_t p = PULL();
            UNFOLD(p);
            P = (uint8_t)((p & 0x0c) | 0x30);
            CHECK_IRQ();
        } NEXT;

        // Jumps, subroutines and interrupts.
        L_4c: // JMP abs
            RECORD_JMP();
            PC = OP_WORD();
            NEXT;
        L_6c: { // JMP (ind): the pointer's high byte comes from the same page
            RECORD_JMP();
            uint16_t ptr = OP_WORD();
            PC = (uint16_t)(memory[ptr] | (memory[(ptr & 0xff00) | ((ptr + 1) & 0xff)] << 8));
        } NEXT;
        L_20: { // JSR pushes the address of its last byte
            uint16_t target = OP_WORD();
            RECORD_JMP();
            PC++;
            PUSH(PC >> 8);
            PUSH(PC & 0xff);
            PC = target;
            ret_nesting++;
        } NEXT;
        L_60: { // RTS
            uint8_t lo = PULL();
            PC = (uint16_t)((lo | (PULL() << 8)) + 1);
            RET_TRACK();
            if (rts_handler) {
                SAVE_ALL();
                rts_handler();
                rts_handler = nullptr;
                LOAD_ALL();
            }
        } NEXT;
        L_40: { // RTI
            uint8_t p = PULL();
            UNFOLD(p);
            P = (uint8_t)((p & 0x0c) | 0x30);
            uint8_t lo = PULL();
            PC = (uint16_t)(lo | (PULL() << 8));
            CHECK_IRQ();
            RET_TRACK();
        } NEXT;
        L_00: // BRK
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
            NEXT;

        // Branches: +1 when taken, +1 more into another page.
        L_10: BRANCH(!(fN & 0x80))
        L_30: BRANCH(fN & 0x80)
        L_50: BRANCH(!fV)
        L_70: BRANCH(fV)
        L_90: BRANCH(!fC)
        L_b0: BRANCH(fC)
        L_d0: BRANCH(fZ)
        L_f0: BRANCH(!fZ)

        // Undocumented read-modify-write-and-combine.
            RMW_OPS(0, 1, DO_ASO)
            RMW_OPS(2, 3, DO_RLA)
            RMW_OPS(4, 5, DO_LSE)
            RMW_OPS(6, 7, DO_RRA)
            RMW_OPS(c, d, DO_DCM)
            RMW_OPS(e, f, DO_INS)

        // Undocumented stores and loads of A and X together.
        L_83: WR(A_INDX(), A & X); NEXT;
        L_87: memory[A_ZP()] = A & X; NEXT;
        L_8f: WR(A_ABS(), A & X); NEXT;
        L_97: memory[A_ZPY()] = A & X; NEXT;
        L_a3: { uint16_t a = A_INDX(); SETNZ(A = X = RD(a)); } NEXT;
        L_a7: SETNZ(A = X = memory[A_ZP()]); NEXT;
        L_af: { uint16_t a = A_ABS(); SETNZ(A = X = RD(a)); } NEXT;
        L_b3: { uint16_t a = A_INDY(); CROSS(a); SETNZ(A = X = RD(a)); } NEXT;
        L_b7: SETNZ(A = X = memory[A_ZPY()]); NEXT;
        L_bf: { uint16_t a = A_ABSY(); CROSS(a); SETNZ(A = X = RD(a)); } NEXT;

        // Undocumented immediate operations.
        L_0b:
        L_2b: // ANC
            AND(memory[PC++]);
            fC = A >> 7;
            NEXT;
        L_4b: { // ALR
            uint8_t t = A & memory[PC++];
            fC = t & 1;
            SETNZ(A = t >> 1);
        } NEXT;
        L_6b: { // ARR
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
        } NEXT;
        L_8b: { // ANE: bit 4 of the result also needs bit 4 of the operand
            uint8_t imm = memory[PC++];
            SETNZ((uint8_t)(A & X & imm));
            A = (uint8_t)(A & X & (imm | 0xef));
        } NEXT;
        L_ab: { // ANX
            SETNZ(A = X = A & memory[PC++]);
        } NEXT;
        L_cb: { // SBX
            uint8_t t = A & X;
            uint8_t imm = memory[PC++];
            fC = t >= imm;
            SETNZ(X = (uint8_t)(t - imm));
        } NEXT;

        // Undocumented stores of a register ANDed with the base address's high byte + 1.
        L_93: { // SHA (zp),Y
            uint8_t z = memory[PC];
            uint8_t h = memory[(uint8_t)(z + 1)];
            uint16_t a = A_INDY();
            WR(a, A & X & (uint8_t)(h + 1));
        } NEXT;
        L_9f: { uint16_t a = A_ABSY(); WR(a, A & X & (uint8_t)((base_ >> 8) + 1)); } NEXT; // SHA
        L_9e: { uint16_t a = A_ABSY(); WR(a, X & (uint8_t)((base_ >> 8) + 1)); } NEXT;     // SHX
        L_9c: { uint16_t a = A_ABSX(); WR(a, Y & (uint8_t)((base_ >> 8) + 1)); } NEXT;     // SHY
        L_9b: { // SHS
            uint16_t a = A_ABSY();
            S = A & X;
            WR(a, S & (uint8_t)((base_ >> 8) + 1));
        } NEXT;
        L_bb: { // LAS
            uint16_t a = A_ABSY();
            CROSS(a);
            SETNZ(A = X = S = RD(a) & S);
        } NEXT;

        // NOPs, with and without operand bytes (which are not read).
        L_1a: L_3a: L_5a: L_7a: L_da: L_fa: L_ea: NEXT;
        L_80: L_82: L_89: L_c2: L_e2:
        L_04: L_44: L_64:
        L_14: L_34: L_54: L_74: L_d4: L_f4: PC++; NEXT;
        L_0c: PC += 2; NEXT;
        L_1c: L_3c: L_5c: L_7c: L_dc: L_fc:
            xp += (memory[PC] + X) >> 8;
            PC += 2;
            NEXT;

        // Escape codes: a host routine, with ESCRTS followed by an RTS.
        L_f2:
        L_d2: {
            uint8_t code = memory[PC++];
            SAVE_ALL();
            Zelmorix_RunEsc(code);
            LOAD_ALL();
            if (op == 0xd2) {
                uint8_t lo = PULL();
                PC = (uint16_t)((lo | (PULL() << 8)) + 1);
                RET_TRACK();
            }
        } NEXT;

        // The opcodes that halt a real 6502 open the crash dialog.
        L_02: L_12: L_22: L_32: L_42: L_52: L_62: L_72: L_92: L_b2:
            PC--;
            SAVE_ALL();
            crash_code = op;
            crash_address = PC;
            crash_afterCIM = (uint16_t)(PC + 1);
            ui();
            LOAD_ALL();
            NEXT;

done:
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

// ---- State file ----

// The processor section: A, the folded status, S, X, Y, the interrupt request, the memory
// section (nested here) and the program counter.
void CpuStateSave(uint8_t SaveVerbose) {
    CPU_GetStatus();
    SaveUBYTE(&regA, 1);
    SaveUBYTE(&regP, 1);
    SaveUBYTE(&regS, 1);
    SaveUBYTE(&regX, 1);
    SaveUBYTE(&regY, 1);
    SaveUBYTE(&IRQ, 1);
    MemStateSave(SaveVerbose);
    SaveUWORD(&regPC, 1);
}

void CpuStateRead(uint8_t SaveVerbose) {
    ReadUBYTE(&regA, 1);
    ReadUBYTE(&regP, 1);
    CPU_PutStatus();
    ReadUBYTE(&regS, 1);
    ReadUBYTE(&regX, 1);
    ReadUBYTE(&regY, 1);
    ReadUBYTE(&IRQ, 1);
    MemStateRead(SaveVerbose);
    ReadUWORD(&regPC, 1);
}
