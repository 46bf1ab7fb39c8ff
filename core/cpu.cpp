// The NMOS 6502 of the Atari: every documented and undocumented opcode with exact cycle counts
// (base table, page-crossing and branch extras), both decimal modes, interrupts, the WSYNC halt,
// the escape opcodes, the crash path of the halting opcodes, and the break point, history and
// return tracking the monitor uses.
//
// GO keeps the registers, the unfolded flags and the cycle position in a local Processor for the
// whole call; they are written back only around calls out of the processor (chip registers,
// escape routines, monitor, menu). The instruction set is written over that Processor: small
// inline addressing functions return the operand's address, and each instruction is a template
// over its addressing mode. Instruction fetches, zero page and the stack read memory directly;
// other data accesses go through the attribute rule.
#include "core/cpu.h"
#include "core/atari.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/statesav.h"
#include "video/antic.h"
#include <climits>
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

// The little-endian word of an interrupt or reset vector.
static uint16_t read_vector(uint16_t at) {
    return (uint16_t)(memory[at] | memory[at + 1] << 8);
}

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
    regPC = read_vector(RESET_VECTOR);
    regS = 0xff;
    regP = 0x34;
    N = 0x34;
    Z = 2;
    C = 0;
    V = 0;
    IRQ = 0;
}

void NMI(void) {
    memory[0x0100 + regS--] = regPC >> 8;
    memory[0x0100 + regS--] = regPC & 0xff;
    uint8_t kept = regP;
    regP &= 0x2c; // pushed with B clear
    CPU_GetStatus();
    memory[0x0100 + regS--] = regP;
    regP = kept | I_FLAG;
    regPC = read_vector(NMI_VECTOR);
    xpos += INTERRUPT_C;
    ret_nesting++;
}

// The monitor, entered from GO; its answer 0 ends the program.
static void enter_monitor(void) {
    if (Zelmorix_Exit(1) == 0) exit(0);
}

// A WSYNC halt ends at ANTIC cycle 106 of the next line (later by delayed_wsync). Returns
// whether the processor runs in this call; when it does, xpos is at the resume point.
static bool wsync_halt_over(int limit) {
    if (!wsync_halt) return true;
    bool drawn = cur_screen_pos != NOT_DRAWING;
    int resume = (drawn ? antic2cpu_ptr[WSYNC_C] : WSYNC_C) + delayed_wsync;
    if (limit < resume) return false;
    xpos = drawn ? resume : WSYNC_C;
    wsync_halt = 0;
    delayed_wsync = 0;
    return true;
}

// The map that turns processor cycles into ANTIC cycles for the history, or null when the
// line is not drawn cycle by cycle (both kinds of cycle are then the same).
static const int *history_map(void) {
    return cur_screen_pos != NOT_DRAWING ? cpu2antic_ptr : nullptr;
}

namespace {

// Where an instruction finds its operand.
enum Mode {
    ACC,   // the accumulator
    IMM,   // #imm: the byte after the opcode
    ZP,    // zp
    ZP_X,  // zp,X, wrapping within page 0
    ZP_Y,  // zp,Y, wrapping within page 0
    ABS,   // abs
    ABS_X, // abs,X
    ABS_Y, // abs,Y
    IND_X, // (zp,X): pointer at zp + X, wrapping within page 0
    IND_Y, // (zp),Y: pointer at zp, plus Y
};

// Instruction bytes and page 0 are read and written straight in memory, without the attribute rule.
constexpr bool direct(Mode m) {
    return m == IMM || m == ZP || m == ZP_X || m == ZP_Y;
}

// GO's working copy of the processor, with the instruction set written over it. GO holds one
// as a local and every member is forced inline into it, so the compiler keeps the fields in
// host registers: a member left out of line would take the object's address and move every
// field to the stack.
struct Processor {
    uint16_t PC;
    uint8_t A, X, Y, S;
    uint8_t P;              // D, I, B and bit 5; the other flags are unfolded:
    uint8_t fN, fZ, fV, fC; // as the globals N, Z, V and C
    int xp;                 // cycle position in the line
    int lim;                // where this call stops
    int hist;               // next slot of the instruction history
    int ybase;              // 256 x ypos, for the history
    const int *c2a;         // history_map() of the line
    uint16_t brk_addr;      // break_addr
    bool ybreak;            // this is the break line
    bool slow;              // a break check is due after the next instruction
    int gate;               // lim, or INT_MIN while slow: one test after an instruction covers both

    [[gnu::always_inline]] void set_gate() { gate = slow ? INT_MIN : lim; }

    // The state in from the globals and out to them. Calls that look at the registers
    // (escape routines, monitor, menu) get the status folded into regP.
    [[gnu::always_inline]] void from_globals() {
        PC = regPC;
        A = regA;
        X = regX;
        Y = regY;
        S = regS;
        P = regP;
        fN = N;
        fZ = Z;
        fV = V;
        fC = C;
        xp = xpos;
        lim = xpos_limit;
        hist = remember_PC_curpos;
        ybase = ypos << 8;
        c2a = history_map();
        brk_addr = break_addr;
        ybreak = ypos == break_ypos;
        slow = break_step || ybreak;
        set_gate();
    }
    [[gnu::always_inline]] void to_globals() {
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
    [[gnu::always_inline]] void save_all() {
        to_globals();
        CPU_GetStatus();
    }
    [[gnu::always_inline]] void load_all() {
        CPU_PutStatus();
        from_globals();
    }
    [[gnu::always_inline]] void monitor() {
        save_all();
        enter_monitor();
        load_all();
    }

    // Data accesses by the attribute rule. Chip registers see the cycle position and may
    // move it (WSYNC, DMACTL).
    [[gnu::always_inline]] void to_chips() {
        xpos = xp;
        regPC = PC;
    }
    [[gnu::always_inline]] void from_chips() {
        xp = xpos;
        lim = xpos_limit;
        c2a = history_map();
        set_gate();
    }
    [[gnu::always_inline]] uint8_t read(uint16_t a) {
        if (attrib[a] != ATTR_HARDWARE) return memory[a];
        to_chips();
        uint8_t v = Zelmorix_GetByte(a);
        from_chips();
        return v;
    }
    [[gnu::always_inline]] void write(uint16_t a, uint8_t v) {
        if (attrib[a] == ATTR_RAM) {
            memory[a] = v;
        } else if (attrib[a] == ATTR_HARDWARE) {
            to_chips();
            Zelmorix_PutByte(a, v);
            from_chips();
        }
    }
    [[gnu::always_inline]] void push(uint8_t v) { memory[0x0100 + S--] = v; }
    [[gnu::always_inline]] uint8_t pull() { return memory[0x0100 + ++S]; }

    // Flags.
    [[gnu::always_inline]] uint8_t nz(uint8_t v) { return fN = fZ = v; }
    [[gnu::always_inline]] uint8_t fold() {
        return (uint8_t)((fN & 0x80) | (fV ? 0x40 : 0) | (P & 0x3c) | (fZ == 0 ? 0x02 : 0) | fC);
    }
    // PLP and RTI: the flags from the pulled byte, B and bit 5 set.
    [[gnu::always_inline]] void unfold(uint8_t p) {
        fN = p;
        fV = p & 0x40;
        fZ = (p & 0x02) ^ 0x02;
        fC = p & 1;
        P = (uint8_t)((p & 0x0c) | 0x30);
    }

    // Addressing. Each form steps PC past the operand bytes.
    [[gnu::always_inline]] uint16_t operand_word() {
        return (uint16_t)(memory[PC] | memory[(uint16_t)(PC + 1)] << 8);
    }
    [[gnu::always_inline]] uint16_t absolute() {
        uint16_t a = operand_word();
        PC += 2;
        return a;
    }
    [[gnu::always_inline]] uint16_t zp_pointer(uint8_t z) {
        return (uint16_t)(memory[z] | memory[(uint8_t)(z + 1)] << 8);
    }
    // The address before indexing of abs,X, abs,Y and (zp),Y, and the index of a mode.
    template <Mode M> [[gnu::always_inline]] uint16_t base() {
        if constexpr (M == IND_Y)
            return zp_pointer(memory[PC++]);
        else
            return absolute();
    }
    template <Mode M> [[gnu::always_inline]] uint8_t index() { return M == ZP_X || M == ABS_X ? X : Y; }
    // The effective address. Reading instructions pay one cycle more when abs,X, abs,Y or
    // (zp),Y indexing crosses a page; stores and read-modify-write never do.
    template <Mode M> [[gnu::always_inline]] uint16_t address(bool reading) {
        if constexpr (M == IMM) {
            return PC++;
        } else if constexpr (M == ZP) {
            return memory[PC++];
        } else if constexpr (M == ZP_X || M == ZP_Y) {
            return (uint8_t)(memory[PC++] + index<M>());
        } else if constexpr (M == ABS) {
            return absolute();
        } else if constexpr (M == IND_X) {
            return zp_pointer((uint8_t)(memory[PC++] + X));
        } else {
            uint16_t from = base<M>();
            uint16_t a = (uint16_t)(from + index<M>());
            if (reading) xp += ((from ^ a) >> 8) & 1;
            return a;
        }
    }
    template <Mode M> [[gnu::always_inline]] uint8_t load() {
        uint16_t a = address<M>(true);
        return direct(M) ? memory[a] : read(a);
    }
    template <Mode M> [[gnu::always_inline]] void store(uint8_t v) {
        uint16_t a = address<M>(false);
        if (direct(M))
            memory[a] = v;
        else
            write(a, v);
    }
    // A read-modify-write instruction reads its operand once and writes the result once.
    template <Mode M, uint8_t (Processor::*OPERATION)(uint8_t)> [[gnu::always_inline]] void modify() {
        if constexpr (M == ACC) {
            A = (this->*OPERATION)(A);
        } else {
            uint16_t a = address<M>(false);
            if (direct(M))
                memory[a] = (this->*OPERATION)(memory[a]);
            else
                write(a, (this->*OPERATION)(read(a)));
        }
    }

    // The operations on a value: shifts, rotates, steps, arithmetic and compares.
    [[gnu::always_inline]] uint8_t asl(uint8_t m) {
        fC = m >> 7;
        return nz((uint8_t)(m << 1));
    }
    [[gnu::always_inline]] uint8_t lsr(uint8_t m) {
        fC = m & 1;
        return nz(m >> 1);
    }
    [[gnu::always_inline]] uint8_t rol(uint8_t m) {
        uint8_t r = (uint8_t)((m << 1) | fC);
        fC = m >> 7;
        return nz(r);
    }
    [[gnu::always_inline]] uint8_t ror(uint8_t m) {
        uint8_t r = (uint8_t)((m >> 1) | (fC << 7));
        fC = m & 1;
        return nz(r);
    }
    [[gnu::always_inline]] uint8_t inc(uint8_t m) { return nz((uint8_t)(m + 1)); }
    [[gnu::always_inline]] uint8_t dec(uint8_t m) { return nz((uint8_t)(m - 1)); }
    [[gnu::always_inline]] void compare(uint8_t r, uint8_t m) {
        fC = r >= m;
        nz((uint8_t)(r - m));
    }
    [[gnu::always_inline]] void adc(uint8_t m) {
        if (P & D_FLAG)
            adc_decimal(m);
        else
            adc_binary(m);
    }
    [[gnu::always_inline]] void sbc(uint8_t m) {
        if (P & D_FLAG)
            sbc_decimal(m);
        else
            sbc_binary(m);
    }
    [[gnu::always_inline]] void adc_binary(uint8_t m) {
        unsigned t = A + m + fC;
        fV = (uint8_t)(~(A ^ m) & (A ^ t) & 0x80);
        fC = t > 0xff;
        A = nz((uint8_t)t);
    }
    // N and V come from the sum before the high digit's correction, Z from the binary sum.
    [[gnu::always_inline]] void adc_decimal(uint8_t m) {
        unsigned low = (A & 0x0f) + (m & 0x0f) + fC;
        if (low > 9) low = (low - 10) | 0x10;
        unsigned t = low + (A & 0xf0) + (m & 0xf0);
        fZ = (uint8_t)(A + m + fC);
        fN = (uint8_t)t;
        fV = (uint8_t)(~(A ^ m) & (A ^ t) & 0x80);
        if (t > 0x9f) t += 0x60;
        fC = t > 0xff;
        A = (uint8_t)t;
    }
    [[gnu::always_inline]] void sbc_binary(uint8_t m) {
        unsigned t = A - m - (1 - fC);
        fV = (uint8_t)((A ^ m) & (A ^ t) & 0x80);
        fC = t < 0x100;
        A = nz((uint8_t)t);
    }
    // All flags come from the binary subtraction.
    [[gnu::always_inline]] void sbc_decimal(uint8_t m) {
        unsigned t = A - m - (1 - fC);
        int low = (A & 0x0f) - (m & 0x0f) - (1 - fC);
        int high = (A >> 4) - (m >> 4);
        fV = (uint8_t)((A ^ m) & (A ^ t) & 0x80);
        fC = t < 0x100;
        nz((uint8_t)t);
        if (low & 0x10) {
            low -= 6;
            high--;
        }
        if (high & 0x10) high -= 6;
        A = (uint8_t)(((unsigned)high << 4) + (low & 0x0f));
    }
    // The undocumented read-modify-write operations combine a shift or step with ALU work.
    [[gnu::always_inline]] uint8_t aso(uint8_t m) {
        m = asl(m);
        A = nz(A | m);
        return m;
    }
    [[gnu::always_inline]] uint8_t rla(uint8_t m) {
        m = rol(m);
        A = nz(A & m);
        return m;
    }
    [[gnu::always_inline]] uint8_t lse(uint8_t m) {
        m = lsr(m);
        A = nz(A ^ m);
        return m;
    }
    [[gnu::always_inline]] uint8_t rra(uint8_t m) {
        m = ror(m);
        adc(m);
        return m;
    }
    [[gnu::always_inline]] uint8_t dcm(uint8_t m) {
        m--;
        compare(A, m);
        return m;
    }
    [[gnu::always_inline]] uint8_t ins(uint8_t m) {
        m++;
        sbc(m);
        return m;
    }

    // Loads and stores.
    template <Mode M> [[gnu::always_inline]] void LDA() { A = nz(load<M>()); }
    template <Mode M> [[gnu::always_inline]] void LDX() { X = nz(load<M>()); }
    template <Mode M> [[gnu::always_inline]] void LDY() { Y = nz(load<M>()); }
    template <Mode M> [[gnu::always_inline]] void STA() { store<M>(A); }
    template <Mode M> [[gnu::always_inline]] void STX() { store<M>(X); }
    template <Mode M> [[gnu::always_inline]] void STY() { store<M>(Y); }

    // Logic, arithmetic and compares.
    template <Mode M> [[gnu::always_inline]] void ORA() { A = nz(A | load<M>()); }
    template <Mode M> [[gnu::always_inline]] void AND() { A = nz(A & load<M>()); }
    template <Mode M> [[gnu::always_inline]] void EOR() { A = nz(A ^ load<M>()); }
    template <Mode M> [[gnu::always_inline]] void BIT() {
        uint8_t m = load<M>();
        fN = m;
        fV = m & 0x40;
        fZ = A & m;
    }
    template <Mode M> [[gnu::always_inline]] void ADC() { adc(load<M>()); }
    template <Mode M> [[gnu::always_inline]] void SBC() { sbc(load<M>()); }
    template <Mode M> [[gnu::always_inline]] void CMP() { compare(A, load<M>()); }
    template <Mode M> [[gnu::always_inline]] void CPX() { compare(X, load<M>()); }
    template <Mode M> [[gnu::always_inline]] void CPY() { compare(Y, load<M>()); }

    // Shifts, rotates, increments and decrements, in memory or the accumulator.
    template <Mode M> [[gnu::always_inline]] void ASL() { modify<M, &Processor::asl>(); }
    template <Mode M> [[gnu::always_inline]] void LSR() { modify<M, &Processor::lsr>(); }
    template <Mode M> [[gnu::always_inline]] void ROL() { modify<M, &Processor::rol>(); }
    template <Mode M> [[gnu::always_inline]] void ROR() { modify<M, &Processor::ror>(); }
    template <Mode M> [[gnu::always_inline]] void INC() { modify<M, &Processor::inc>(); }
    template <Mode M> [[gnu::always_inline]] void DEC() { modify<M, &Processor::dec>(); }

    // Register transfers and steps.
    [[gnu::always_inline]] void TAX() { X = nz(A); }
    [[gnu::always_inline]] void TAY() { Y = nz(A); }
    [[gnu::always_inline]] void TXA() { A = nz(X); }
    [[gnu::always_inline]] void TYA() { A = nz(Y); }
    [[gnu::always_inline]] void TSX() { X = nz(S); }
    [[gnu::always_inline]] void TXS() { S = X; }
    [[gnu::always_inline]] void INX() { X = inc(X); }
    [[gnu::always_inline]] void INY() { Y = inc(Y); }
    [[gnu::always_inline]] void DEX() { X = dec(X); }
    [[gnu::always_inline]] void DEY() { Y = dec(Y); }

    // Flags, and the stack. A maskable interrupt is taken only right after CLI, PLP and RTI
    // (and at the start of GO), when one is pending, I is clear and the line has cycles left.
    [[gnu::always_inline]] void take_irq() {
        push(PC >> 8);
        push(PC & 0xff);
        push((uint8_t)(fold() & ~B_FLAG));
        P |= I_FLAG;
        PC = read_vector(IRQ_VECTOR);
        xp += INTERRUPT_C;
        ret_nesting++;
    }
    [[gnu::always_inline]] void check_irq() {
        if (IRQ && !(P & I_FLAG) && xp < lim) take_irq();
    }
    [[gnu::always_inline]] void CLC() { fC = 0; }
    [[gnu::always_inline]] void SEC() { fC = 1; }
    [[gnu::always_inline]] void CLI() {
        P &= ~I_FLAG;
        check_irq();
    }
    [[gnu::always_inline]] void SEI() { P |= I_FLAG; }
    [[gnu::always_inline]] void CLV() { fV = 0; }
    [[gnu::always_inline]] void CLD() { P &= ~D_FLAG; }
    [[gnu::always_inline]] void SED() { P |= D_FLAG; }
    [[gnu::always_inline]] void PHA() { push(A); }
    [[gnu::always_inline]] void PLA() { A = nz(pull()); }
    [[gnu::always_inline]] void PHP() { push(fold()); }
    [[gnu::always_inline]] void PLP() {
        unfold(pull());
        check_irq();
    }

    // Branches: one cycle more when taken, one more again into another page than that of
    // the next instruction.
    [[gnu::always_inline]] void branch(bool taken) {
        if (!taken) {
            PC++;
            return;
        }
        uint16_t next = (uint16_t)(PC + 1);
        uint16_t target = (uint16_t)(next + (int8_t)memory[PC]);
        xp += 1 + (((next ^ target) >> 8) & 1);
        PC = target;
    }
    [[gnu::always_inline]] void BPL() { branch(!(fN & 0x80)); }
    [[gnu::always_inline]] void BMI() { branch(fN & 0x80); }
    [[gnu::always_inline]] void BVC() { branch(!fV); }
    [[gnu::always_inline]] void BVS() { branch(fV); }
    [[gnu::always_inline]] void BCC() { branch(!fC); }
    [[gnu::always_inline]] void BCS() { branch(fC); }
    [[gnu::always_inline]] void BNE() { branch(fZ); }
    [[gnu::always_inline]] void BEQ() { branch(!fZ); }

    // Jumps and subroutines. The jump history takes the address of the JMP or JSR just
    // fetched; the return tracking counts a subroutine level down.
    [[gnu::always_inline]] void record_jump() {
        remember_JMP[remember_jmp_curpos] = (uint16_t)(PC - 1);
        remember_jmp_curpos = (remember_jmp_curpos + 1) & (REMEMBER_JMP_STEPS - 1);
    }
    [[gnu::always_inline]] void track_return() {
        if (break_ret && --ret_nesting <= 0) {
            break_step = 1;
            slow = true;
            set_gate();
        }
    }
    [[gnu::always_inline]] void JMP() {
        record_jump();
        PC = operand_word();
    }
    // JMP (ind): the pointer's high byte comes from the start of the same page.
    [[gnu::always_inline]] void JMP_indirect() {
        record_jump();
        uint16_t ptr = operand_word();
        PC = (uint16_t)(memory[ptr] | memory[(ptr & 0xff00) | ((ptr + 1) & 0xff)] << 8);
    }
    // JSR pushes the address of its last byte and, as the chip does, reads the target's
    // high byte only after that: with the stack over that byte the jump follows the push.
    [[gnu::always_inline]] void JSR() {
        record_jump();
        uint8_t low = memory[PC++];
        push(PC >> 8);
        push(PC & 0xff);
        PC = (uint16_t)(low | memory[PC] << 8);
        ret_nesting++;
    }
    [[gnu::always_inline]] void pull_return() {
        uint8_t low = pull();
        PC = (uint16_t)((low | pull() << 8) + 1);
        track_return();
    }
    [[gnu::always_inline]] void RTS() {
        pull_return();
        if (rts_handler) {
            save_all();
            rts_handler();
            rts_handler = nullptr;
            load_all();
        }
    }
    [[gnu::always_inline]] void RTI() {
        unfold(pull());
        uint8_t low = pull();
        PC = (uint16_t)(low | pull() << 8);
        check_irq();
        track_return();
    }
    // BRK returns two bytes on and leaves D alone; with break_brk it enters the monitor.
    [[gnu::always_inline]] void BRK() {
        if (break_brk) {
            monitor();
            return;
        }
        PC++;
        push(PC >> 8);
        push(PC & 0xff);
        push(fold());
        P |= I_FLAG;
        PC = read_vector(IRQ_VECTOR);
        ret_nesting++;
    }
    // NOPs with an operand form its address (a page crossing costs its cycle) but read nothing.
    template <Mode M> [[gnu::always_inline]] void NOP() { address<M>(true); }

    // Undocumented combined instructions.
    template <Mode M> [[gnu::always_inline]] void ASO() { modify<M, &Processor::aso>(); }
    template <Mode M> [[gnu::always_inline]] void RLA() { modify<M, &Processor::rla>(); }
    template <Mode M> [[gnu::always_inline]] void LSE() { modify<M, &Processor::lse>(); }
    template <Mode M> [[gnu::always_inline]] void RRA() { modify<M, &Processor::rra>(); }
    template <Mode M> [[gnu::always_inline]] void DCM() { modify<M, &Processor::dcm>(); }
    template <Mode M> [[gnu::always_inline]] void INS() { modify<M, &Processor::ins>(); }
    template <Mode M> [[gnu::always_inline]] void SAX() { store<M>(A & X); }
    template <Mode M> [[gnu::always_inline]] void LAX() { A = X = nz(load<M>()); }
    template <Mode M> [[gnu::always_inline]] void LAS() { A = X = S = nz(load<M>() & S); }
    template <Mode M> [[gnu::always_inline]] void ANC() {
        A = nz(A & load<M>());
        fC = A >> 7;
    }
    template <Mode M> [[gnu::always_inline]] void ALR() {
        uint8_t t = A & load<M>();
        fC = t & 1;
        A = nz(t >> 1);
    }
    template <Mode M> [[gnu::always_inline]] void ARR() {
        uint8_t t = A & load<M>();
        if (!(P & D_FLAG)) {
            A = nz((uint8_t)((fC << 7) | (t >> 1)));
            fC = t >> 7;
            fV = ((A >> 6) ^ (A >> 5)) & 1;
            return;
        }
        unsigned r = (fC << 7) | (t >> 1);
        nz((uint8_t)r);
        fV = (t ^ r) & 0x40;
        if ((t & 0x0f) + (t & 1) > 5) r = (r & 0xf0) + ((r + 6) & 0x0f);
        fC = t + (t & 0x10) > 0x5f;
        if (fC) r = (r + 0x60) & 0xff;
        A = (uint8_t)r;
    }
    // ANE: bit 4 of the result also needs bit 4 of the operand.
    template <Mode M> [[gnu::always_inline]] void ANE() {
        uint8_t m = load<M>();
        nz((uint8_t)(A & X & m));
        A = (uint8_t)(A & X & (m | 0xef));
    }
    template <Mode M> [[gnu::always_inline]] void ANX() { A = X = nz(A & load<M>()); }
    template <Mode M> [[gnu::always_inline]] void SBX() {
        uint8_t t = A & X;
        uint8_t m = load<M>();
        fC = t >= m;
        X = nz((uint8_t)(t - m));
    }
    // SHA, SHX, SHY and SHS store a value ANDed with the high byte of the base address + 1.
    template <Mode M> [[gnu::always_inline]] void store_high(uint8_t v) {
        uint16_t from = base<M>();
        write((uint16_t)(from + index<M>()), v & (uint8_t)((from >> 8) + 1));
    }
    template <Mode M> [[gnu::always_inline]] void SHA() { store_high<M>(A & X); }
    template <Mode M> [[gnu::always_inline]] void SHX() { store_high<M>(X); }
    template <Mode M> [[gnu::always_inline]] void SHY() { store_high<M>(Y); }
    template <Mode M> [[gnu::always_inline]] void SHS() {
        S = A & X;
        store_high<M>(S);
    }

    // The escape opcodes run the host routine of the code that follows them.
    [[gnu::always_inline]] void ESCAPE() {
        uint8_t code = memory[PC++];
        save_all();
        Zelmorix_RunEsc(code);
        load_all();
    }
    [[gnu::always_inline]] void ESCRTS() {
        ESCAPE();
        pull_return();
    }
    // The opcodes that halt a real 6502 go to the host's crash call: a dialog may go on after
    // the opcode, reset the machine or start the monitor; without one the processor stays on
    // the opcode and the frame reports the crash.
    [[gnu::always_inline]] void CIM(uint8_t opcode) {
        PC--;
        save_all();
        crash_code = opcode;
        crash_address = PC;
        crash_afterCIM = (uint16_t)(PC + 1);
        host.crash();
        load_all();
    }
};

} // namespace

void GO(int limit) {
    if (!wsync_halt_over(limit)) return;
    xpos_limit = limit;
    Processor cpu;
    cpu.from_globals();
    uint8_t op; // the opcode being executed

    // Threaded dispatch: every handler ends by fetching and jumping to the next one, so each
    // has its own indirect jump for the branch predictor. The constant table keeps each
    // opcode's label beside its base cycle count, so one base address serves both.
    struct OpEntry {
        const void *handler; // the opcode's label
        int cycles;          // its base cycle count
    };
#define OP_ENTRY(code)                                                                                       \
    { &&L_##code, cycles[0x##code] }
#define OP_ROW(h)                                                                                            \
    OP_ENTRY(h##0), OP_ENTRY(h##1), OP_ENTRY(h##2), OP_ENTRY(h##3), OP_ENTRY(h##4), OP_ENTRY(h##5),          \
        OP_ENTRY(h##6), OP_ENTRY(h##7), OP_ENTRY(h##8), OP_ENTRY(h##9), OP_ENTRY(h##a), OP_ENTRY(h##b),      \
        OP_ENTRY(h##c), OP_ENTRY(h##d), OP_ENTRY(h##e), OP_ENTRY(h##f)
    static const OpEntry ops[256] = {
        OP_ROW(0), OP_ROW(1), OP_ROW(2), OP_ROW(3), OP_ROW(4), OP_ROW(5), OP_ROW(6), OP_ROW(7),
        OP_ROW(8), OP_ROW(9), OP_ROW(a), OP_ROW(b), OP_ROW(c), OP_ROW(d), OP_ROW(e), OP_ROW(f),
    };
    // The table and the history arrays. In position-independent ARM code, which takes two
    // instructions to work out a global's address, they are reached through pointers the
    // compiler is made to keep (in a register or on the stack) instead of working each address
    // out again in every fetch; elsewhere an address costs at most one load, and the names stand
    // for the arrays themselves (the registers are better spent on the processor).
#if defined(__arm__) && defined(__PIC__)
    const OpEntry *table = ops;
    uint16_t *history_pc = remember_PC;
    int *history_xpos = remember_xpos;
    asm("" : "+r"(table), "+r"(history_pc), "+r"(history_xpos));
#else
    const OpEntry(&table)[256] = ops;
    auto &history_pc = remember_PC;
    auto &history_xpos = remember_xpos;
#endif

    // Stop at LIMIT (going to OUT), record the instruction, check the break point, fetch and jump
    // to its handler. The break line (ybreak) is folded into `slow`, so the common path compares
    // the address only; after an instruction `slow` is folded into the limit test (the gate).
#define FETCH(LIMIT, OUT, BREAK_CHECK)                                                                       \
    do {                                                                                                     \
        if (__builtin_expect(cpu.xp >= (LIMIT), 0)) goto OUT;                                                \
        history_pc[cpu.hist] = cpu.PC;                                                                       \
        history_xpos[cpu.hist] = cpu.ybase + (cpu.c2a ? cpu.c2a[cpu.xp] : cpu.xp);                           \
        cpu.hist = (cpu.hist + 1) & (REMEMBER_PC_STEPS - 1);                                                 \
        if (__builtin_expect(BREAK_CHECK, 0)) goto break_point;                                              \
        op = memory[cpu.PC++];                                                                               \
        cpu.xp += table[op].cycles;                                                                          \
        goto *table[op].handler;                                                                             \
    } while (0)
#define NEXT() FETCH(cpu.gate, gate_closed, cpu.PC == cpu.brk_addr)
    // One opcode's handler: its label, what it does, and the fetch of the next one.
#define OP(code, ...)                                                                                        \
    L_##code : {                                                                                             \
        __VA_ARGS__;                                                                                         \
    }                                                                                                        \
    NEXT()

    cpu.check_irq();
    FETCH(cpu.lim, done, cpu.PC == cpu.brk_addr || cpu.ybreak);

gate_closed: // the limit reached, or stepping, or a break line
    if (!cpu.slow) goto done;
    if (break_step) cpu.monitor();
    FETCH(cpu.lim, done, cpu.PC == cpu.brk_addr || cpu.ybreak);

break_point: // the monitor, then the instruction at regPC without checking again
    cpu.monitor();
    op = memory[cpu.PC++];
    cpu.xp += table[op].cycles;
    goto *table[op].handler;

    OP(00, cpu.BRK());
    OP(01, cpu.ORA<IND_X>());
    OP(02, goto crash);
    OP(03, cpu.ASO<IND_X>());
    OP(04, cpu.NOP<ZP>());
    OP(05, cpu.ORA<ZP>());
    OP(06, cpu.ASL<ZP>());
    OP(07, cpu.ASO<ZP>());
    OP(08, cpu.PHP());
    OP(09, cpu.ORA<IMM>());
    OP(0a, cpu.ASL<ACC>());
    OP(0b, cpu.ANC<IMM>());
    OP(0c, cpu.NOP<ABS>());
    OP(0d, cpu.ORA<ABS>());
    OP(0e, cpu.ASL<ABS>());
    OP(0f, cpu.ASO<ABS>());

    OP(10, cpu.BPL());
    OP(11, cpu.ORA<IND_Y>());
    OP(12, goto crash);
    OP(13, cpu.ASO<IND_Y>());
    OP(14, cpu.NOP<ZP_X>());
    OP(15, cpu.ORA<ZP_X>());
    OP(16, cpu.ASL<ZP_X>());
    OP(17, cpu.ASO<ZP_X>());
    OP(18, cpu.CLC());
    OP(19, cpu.ORA<ABS_Y>());
    OP(1a, );
    OP(1b, cpu.ASO<ABS_Y>());
    OP(1c, cpu.NOP<ABS_X>());
    OP(1d, cpu.ORA<ABS_X>());
    OP(1e, cpu.ASL<ABS_X>());
    OP(1f, cpu.ASO<ABS_X>());

    OP(20, cpu.JSR());
    OP(21, cpu.AND<IND_X>());
    OP(22, goto crash);
    OP(23, cpu.RLA<IND_X>());
    OP(24, cpu.BIT<ZP>());
    OP(25, cpu.AND<ZP>());
    OP(26, cpu.ROL<ZP>());
    OP(27, cpu.RLA<ZP>());
    OP(28, cpu.PLP());
    OP(29, cpu.AND<IMM>());
    OP(2a, cpu.ROL<ACC>());
    OP(2b, cpu.ANC<IMM>());
    OP(2c, cpu.BIT<ABS>());
    OP(2d, cpu.AND<ABS>());
    OP(2e, cpu.ROL<ABS>());
    OP(2f, cpu.RLA<ABS>());

    OP(30, cpu.BMI());
    OP(31, cpu.AND<IND_Y>());
    OP(32, goto crash);
    OP(33, cpu.RLA<IND_Y>());
    OP(34, cpu.NOP<ZP_X>());
    OP(35, cpu.AND<ZP_X>());
    OP(36, cpu.ROL<ZP_X>());
    OP(37, cpu.RLA<ZP_X>());
    OP(38, cpu.SEC());
    OP(39, cpu.AND<ABS_Y>());
    OP(3a, );
    OP(3b, cpu.RLA<ABS_Y>());
    OP(3c, cpu.NOP<ABS_X>());
    OP(3d, cpu.AND<ABS_X>());
    OP(3e, cpu.ROL<ABS_X>());
    OP(3f, cpu.RLA<ABS_X>());

    OP(40, cpu.RTI());
    OP(41, cpu.EOR<IND_X>());
    OP(42, goto crash);
    OP(43, cpu.LSE<IND_X>());
    OP(44, cpu.NOP<ZP>());
    OP(45, cpu.EOR<ZP>());
    OP(46, cpu.LSR<ZP>());
    OP(47, cpu.LSE<ZP>());
    OP(48, cpu.PHA());
    OP(49, cpu.EOR<IMM>());
    OP(4a, cpu.LSR<ACC>());
    OP(4b, cpu.ALR<IMM>());
    OP(4c, cpu.JMP());
    OP(4d, cpu.EOR<ABS>());
    OP(4e, cpu.LSR<ABS>());
    OP(4f, cpu.LSE<ABS>());

    OP(50, cpu.BVC());
    OP(51, cpu.EOR<IND_Y>());
    OP(52, goto crash);
    OP(53, cpu.LSE<IND_Y>());
    OP(54, cpu.NOP<ZP_X>());
    OP(55, cpu.EOR<ZP_X>());
    OP(56, cpu.LSR<ZP_X>());
    OP(57, cpu.LSE<ZP_X>());
    OP(58, cpu.CLI());
    OP(59, cpu.EOR<ABS_Y>());
    OP(5a, );
    OP(5b, cpu.LSE<ABS_Y>());
    OP(5c, cpu.NOP<ABS_X>());
    OP(5d, cpu.EOR<ABS_X>());
    OP(5e, cpu.LSR<ABS_X>());
    OP(5f, cpu.LSE<ABS_X>());

    OP(60, cpu.RTS());
    OP(61, cpu.ADC<IND_X>());
    OP(62, goto crash);
    OP(63, cpu.RRA<IND_X>());
    OP(64, cpu.NOP<ZP>());
    OP(65, cpu.ADC<ZP>());
    OP(66, cpu.ROR<ZP>());
    OP(67, cpu.RRA<ZP>());
    OP(68, cpu.PLA());
    OP(69, cpu.ADC<IMM>());
    OP(6a, cpu.ROR<ACC>());
    OP(6b, cpu.ARR<IMM>());
    OP(6c, cpu.JMP_indirect());
    OP(6d, cpu.ADC<ABS>());
    OP(6e, cpu.ROR<ABS>());
    OP(6f, cpu.RRA<ABS>());

    OP(70, cpu.BVS());
    OP(71, cpu.ADC<IND_Y>());
    OP(72, goto crash);
    OP(73, cpu.RRA<IND_Y>());
    OP(74, cpu.NOP<ZP_X>());
    OP(75, cpu.ADC<ZP_X>());
    OP(76, cpu.ROR<ZP_X>());
    OP(77, cpu.RRA<ZP_X>());
    OP(78, cpu.SEI());
    OP(79, cpu.ADC<ABS_Y>());
    OP(7a, );
    OP(7b, cpu.RRA<ABS_Y>());
    OP(7c, cpu.NOP<ABS_X>());
    OP(7d, cpu.ADC<ABS_X>());
    OP(7e, cpu.ROR<ABS_X>());
    OP(7f, cpu.RRA<ABS_X>());

    OP(80, cpu.NOP<IMM>());
    OP(81, cpu.STA<IND_X>());
    OP(82, cpu.NOP<IMM>());
    OP(83, cpu.SAX<IND_X>());
    OP(84, cpu.STY<ZP>());
    OP(85, cpu.STA<ZP>());
    OP(86, cpu.STX<ZP>());
    OP(87, cpu.SAX<ZP>());
    OP(88, cpu.DEY());
    OP(89, cpu.NOP<IMM>());
    OP(8a, cpu.TXA());
    OP(8b, cpu.ANE<IMM>());
    OP(8c, cpu.STY<ABS>());
    OP(8d, cpu.STA<ABS>());
    OP(8e, cpu.STX<ABS>());
    OP(8f, cpu.SAX<ABS>());

    OP(90, cpu.BCC());
    OP(91, cpu.STA<IND_Y>());
    OP(92, goto crash);
    OP(93, cpu.SHA<IND_Y>());
    OP(94, cpu.STY<ZP_X>());
    OP(95, cpu.STA<ZP_X>());
    OP(96, cpu.STX<ZP_Y>());
    OP(97, cpu.SAX<ZP_Y>());
    OP(98, cpu.TYA());
    OP(99, cpu.STA<ABS_Y>());
    OP(9a, cpu.TXS());
    OP(9b, cpu.SHS<ABS_Y>());
    OP(9c, cpu.SHY<ABS_X>());
    OP(9d, cpu.STA<ABS_X>());
    OP(9e, cpu.SHX<ABS_Y>());
    OP(9f, cpu.SHA<ABS_Y>());

    OP(a0, cpu.LDY<IMM>());
    OP(a1, cpu.LDA<IND_X>());
    OP(a2, cpu.LDX<IMM>());
    OP(a3, cpu.LAX<IND_X>());
    OP(a4, cpu.LDY<ZP>());
    OP(a5, cpu.LDA<ZP>());
    OP(a6, cpu.LDX<ZP>());
    OP(a7, cpu.LAX<ZP>());
    OP(a8, cpu.TAY());
    OP(a9, cpu.LDA<IMM>());
    OP(aa, cpu.TAX());
    OP(ab, cpu.ANX<IMM>());
    OP(ac, cpu.LDY<ABS>());
    OP(ad, cpu.LDA<ABS>());
    OP(ae, cpu.LDX<ABS>());
    OP(af, cpu.LAX<ABS>());

    OP(b0, cpu.BCS());
    OP(b1, cpu.LDA<IND_Y>());
    OP(b2, goto crash);
    OP(b3, cpu.LAX<IND_Y>());
    OP(b4, cpu.LDY<ZP_X>());
    OP(b5, cpu.LDA<ZP_X>());
    OP(b6, cpu.LDX<ZP_Y>());
    OP(b7, cpu.LAX<ZP_Y>());
    OP(b8, cpu.CLV());
    OP(b9, cpu.LDA<ABS_Y>());
    OP(ba, cpu.TSX());
    OP(bb, cpu.LAS<ABS_Y>());
    OP(bc, cpu.LDY<ABS_X>());
    OP(bd, cpu.LDA<ABS_X>());
    OP(be, cpu.LDX<ABS_Y>());
    OP(bf, cpu.LAX<ABS_Y>());

    OP(c0, cpu.CPY<IMM>());
    OP(c1, cpu.CMP<IND_X>());
    OP(c2, cpu.NOP<IMM>());
    OP(c3, cpu.DCM<IND_X>());
    OP(c4, cpu.CPY<ZP>());
    OP(c5, cpu.CMP<ZP>());
    OP(c6, cpu.DEC<ZP>());
    OP(c7, cpu.DCM<ZP>());
    OP(c8, cpu.INY());
    OP(c9, cpu.CMP<IMM>());
    OP(ca, cpu.DEX());
    OP(cb, cpu.SBX<IMM>());
    OP(cc, cpu.CPY<ABS>());
    OP(cd, cpu.CMP<ABS>());
    OP(ce, cpu.DEC<ABS>());
    OP(cf, cpu.DCM<ABS>());

    OP(d0, cpu.BNE());
    OP(d1, cpu.CMP<IND_Y>());
    OP(d2, cpu.ESCRTS());
    OP(d3, cpu.DCM<IND_Y>());
    OP(d4, cpu.NOP<ZP_X>());
    OP(d5, cpu.CMP<ZP_X>());
    OP(d6, cpu.DEC<ZP_X>());
    OP(d7, cpu.DCM<ZP_X>());
    OP(d8, cpu.CLD());
    OP(d9, cpu.CMP<ABS_Y>());
    OP(da, );
    OP(db, cpu.DCM<ABS_Y>());
    OP(dc, cpu.NOP<ABS_X>());
    OP(dd, cpu.CMP<ABS_X>());
    OP(de, cpu.DEC<ABS_X>());
    OP(df, cpu.DCM<ABS_X>());

    OP(e0, cpu.CPX<IMM>());
    OP(e1, cpu.SBC<IND_X>());
    OP(e2, cpu.NOP<IMM>());
    OP(e3, cpu.INS<IND_X>());
    OP(e4, cpu.CPX<ZP>());
    OP(e5, cpu.SBC<ZP>());
    OP(e6, cpu.INC<ZP>());
    OP(e7, cpu.INS<ZP>());
    OP(e8, cpu.INX());
    OP(e9, cpu.SBC<IMM>());
    OP(ea, );
    OP(eb, cpu.SBC<IMM>());
    OP(ec, cpu.CPX<ABS>());
    OP(ed, cpu.SBC<ABS>());
    OP(ee, cpu.INC<ABS>());
    OP(ef, cpu.INS<ABS>());

    OP(f0, cpu.BEQ());
    OP(f1, cpu.SBC<IND_Y>());
    OP(f2, cpu.ESCAPE());
    OP(f3, cpu.INS<IND_Y>());
    OP(f4, cpu.NOP<ZP_X>());
    OP(f5, cpu.SBC<ZP_X>());
    OP(f6, cpu.INC<ZP_X>());
    OP(f7, cpu.INS<ZP_X>());
    OP(f8, cpu.SED());
    OP(f9, cpu.SBC<ABS_Y>());
    OP(fa, );
    OP(fb, cpu.INS<ABS_Y>());
    OP(fc, cpu.NOP<ABS_X>());
    OP(fd, cpu.SBC<ABS_X>());
    OP(fe, cpu.INC<ABS_X>());
    OP(ff, cpu.INS<ABS_X>());

crash: // one copy of the crash path serves every halting opcode
    cpu.CIM(op);
    NEXT();

done:
    cpu.to_globals();
}

#undef OP_ENTRY
#undef OP_ROW
#undef FETCH
#undef NEXT
#undef OP

// ---- State file ----

// The processor section: A, the folded status, S, X, Y, the interrupt request, the memory
// section (nested here) and the program counter.
void CpuState(StateStream &s) {
    if (s.saving()) CPU_GetStatus();
    s.u8(regA);
    s.u8(regP);
    if (s.loading()) CPU_PutStatus();
    s.u8(regS);
    s.u8(regX);
    s.u8(regY);
    s.u8(IRQ);
    MemState(s);
    s.u16(regPC);
}
