// The processor against the shared test data: the public functional test image, and the
// single-instruction cases recorded from a real NMOS 6502.
#include "core/cpu.h"
#include "core/memory.h"
#include "tests/support/machine.h"
#include "video/antic.h"
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CpuState {
    uint16_t pc;
    uint8_t s, a, x, y, p;
    std::vector<std::pair<uint16_t, uint8_t>> ram;
};

struct RecordedCase {
    std::string name;
    CpuState initial, final;
    int bus_cycles;
};

CpuState parse_state(const std::vector<uint8_t> &d, size_t &i) {
    CpuState st;
    st.pc = (uint16_t)(d[i] << 8 | d[i + 1]);
    st.s = d[i + 2];
    st.a = d[i + 3];
    st.x = d[i + 4];
    st.y = d[i + 5];
    st.p = d[i + 6];
    int n = d[i + 7];
    i += 8;
    for (int k = 0; k < n; k++, i += 3)
        st.ram.push_back({(uint16_t)(d[i] << 8 | d[i + 1]), d[i + 2]});
    return st;
}

std::vector<RecordedCase> load_cases(int opcode) {
    char file[32];
    snprintf(file, sizeof file, "cpu6502-single-step/%02x.bin", opcode);
    std::vector<uint8_t> d = support::ReadFile(support::TestdataPath(file));
    std::vector<RecordedCase> cases;
    size_t i = 0;
    while (i + 10 < d.size()) {
        RecordedCase c;
        c.name = std::string(reinterpret_cast<const char *>(&d[i]),
                             strnlen(reinterpret_cast<const char *>(&d[i]), 10));
        i += 10;
        c.initial = parse_state(d, i);
        c.final = parse_state(d, i);
        c.bus_cycles = d[i];
        i += 1 + 4 * c.bus_cycles;
        cases.push_back(c);
    }
    return cases;
}

// Runs one case through GO; returns the cycles it took.
int run_case(const RecordedCase &c) {
    for (auto &r : c.initial.ram)
        memory[r.first] = r.second;
    support::SetRegisters(c.initial.pc, c.initial.a, c.initial.x, c.initial.y, c.initial.s, c.initial.p);
    return support::StepInstruction();
}

// Differences between the processor after a case and the recorded final state, as text.
std::string differences(const RecordedCase &c, int cyc) {
    std::ostringstream out;
    uint8_t p = support::Status();
    char buf[128];
    auto reg = [&](const char *n, int got, int want) {
        if (got != want) {
            snprintf(buf, sizeof buf, " %s=%02X(want %02X)", n, got, want);
            out << buf;
        }
    };
    reg("PC", regPC, c.final.pc);
    reg("S", regS, c.final.s);
    reg("A", regA, c.final.a);
    reg("X", regX, c.final.x);
    reg("Y", regY, c.final.y);
    reg("P", p & ~B_FLAG, c.final.p & ~B_FLAG);
    reg("cycles", cyc, c.bus_cycles);
    for (auto &r : c.final.ram) {
        if (memory[r.first] != r.second) {
            snprintf(buf, sizeof buf, " [%04X]=%02X(want %02X)", r.first, memory[r.first], r.second);
            out << buf;
        }
    }
    return out.str();
}

bool is_halting(int op) {
    return (op & 0x0f) == 0x02 && op != 0xa2 && op != 0x82 && op != 0xc2 && op != 0xe2;
}
// Opcodes whose defined behaviour differs from the recording (table below).
bool differs_by_definition(int op) {
    return op == 0x8b || op == 0xab || op == 0x93 || op == 0x9b || op == 0x9c || op == 0x9e || op == 0x9f ||
           op == 0x0c || op == 0x1c || op == 0x3c || op == 0x5c || op == 0x7c || op == 0xdc || op == 0xfc;
}

class RecordedCpu : public ::testing::Test {
  protected:
    support::FreshMachine machine;
};

TEST_F(RecordedCpu, EveryDocumentedAndStableUndocumentedOpcodeMatchesTheRecordedChip) {
    for (int op = 0; op < 256; op++) {
        if (is_halting(op) || differs_by_definition(op)) continue;
        int failures = 0;
        for (const RecordedCase &c : load_cases(op)) {
            int cyc = run_case(c);
            std::string diff = differences(c, cyc);
            if (!diff.empty() && failures++ < 3) ADD_FAILURE() << "case \"" << c.name << "\":" << diff;
        }
        EXPECT_EQ(failures, 0) << "opcode " << std::hex << op;
    }
}

// The unstable opcodes follow their defined rule, and the operand-skipping NOPs take the cycles
// of the base table (4 for abs, 4 + 1 on a page crossing for abs,X) where the recording counts
// one bus cycle less and no crossing. Each differs from the recording only in the way stated
// here, and matches it exactly everywhere else.
struct UnstableRule {
    int opcode;
    const char *how_it_differs;
    // From the initial state and the chip's recorded final state, rewrite the recorded final
    // state into what the defined rule gives, or return false when the case is expected to
    // match the chip exactly.
    bool (*expected_difference)(const RecordedCase &c, RecordedCase &want);
};

uint8_t initial_byte(const RecordedCase &c, uint16_t addr) {
    for (auto &r : c.initial.ram)
        if (r.first == addr) return r.second;
    ADD_FAILURE() << "address " << addr << " not in case " << c.name;
    return 0;
}

void set_nz(uint8_t &p, uint8_t v) {
    p = (uint8_t)((p & ~(N_FLAG | Z_FLAG)) | (v & N_FLAG) | (v ? 0 : Z_FLAG));
}

// The SH* stores: the chip moves the write to page (value) when indexing crosses a page; the
// defined rule always writes the indexed address.
bool sh_store_difference(const RecordedCase &c, RecordedCase &want, uint16_t base, uint8_t index,
                         uint8_t value) {
    uint16_t addr = (uint16_t)(base + index);
    if ((addr ^ base) < 0x100) return false;
    want.final.ram.clear();
    for (auto &r : c.initial.ram)
        want.final.ram.push_back(r);
    for (auto &r : want.final.ram)
        if (r.first == addr) r.second = value;
    want.final.ram.push_back({addr, value});
    return true;
}

uint16_t abs_operand(const RecordedCase &c) {
    return (uint16_t)(initial_byte(c, (uint16_t)(c.initial.pc + 1)) |
                      initial_byte(c, (uint16_t)(c.initial.pc + 2)) << 8);
}

bool nop_abs_difference(const RecordedCase &, RecordedCase &want) {
    want.bus_cycles = 4;
    return true;
}
bool nop_absx_difference(const RecordedCase &c, RecordedCase &want) {
    want.bus_cycles = 4 + ((initial_byte(c, (uint16_t)(c.initial.pc + 1)) + c.initial.x) >> 8);
    return true;
}

const UnstableRule unstable_rules[] = {
    {0x0c, "NOP abs: 4 cycles; the recording counts 3", nop_abs_difference},
    {0x1c, "NOP abs,X: 4 cycles + 1 on a page crossing; the recording counts 4", nop_absx_difference},
    {0x3c, "NOP abs,X: 4 cycles + 1 on a page crossing; the recording counts 4", nop_absx_difference},
    {0x5c, "NOP abs,X: 4 cycles + 1 on a page crossing; the recording counts 4", nop_absx_difference},
    {0x7c, "NOP abs,X: 4 cycles + 1 on a page crossing; the recording counts 4", nop_absx_difference},
    {0xdc, "NOP abs,X: 4 cycles + 1 on a page crossing; the recording counts 4", nop_absx_difference},
    {0xfc, "NOP abs,X: 4 cycles + 1 on a page crossing; the recording counts 4", nop_absx_difference},
    {0x8b,
     "ANE: chip gives A = (A OR 0xEE) AND X AND imm; here A = A AND X AND (imm OR 0xEF), N/Z from A AND X "
     "AND imm",
     [](const RecordedCase &c, RecordedCase &want) {
         uint8_t imm = initial_byte(c, (uint16_t)(c.initial.pc + 1));
         want.final.a = (uint8_t)(c.initial.a & c.initial.x & (imm | 0xef));
         set_nz(want.final.p, (uint8_t)(c.initial.a & c.initial.x & imm));
         return true;
     }},
    {0xab, "ANX: chip gives A = X = (A OR magic) AND imm; here A = X = A AND imm",
     [](const RecordedCase &c, RecordedCase &want) {
         uint8_t imm = initial_byte(c, (uint16_t)(c.initial.pc + 1));
         want.final.a = want.final.x = (uint8_t)(c.initial.a & imm);
         set_nz(want.final.p, want.final.a);
         return true;
     }},
    {0x93, "SHA (zp),Y: chip writes to page (value) when indexing crosses a page; here always to ptr + Y",
     [](const RecordedCase &c, RecordedCase &want) {
         uint8_t zp = initial_byte(c, (uint16_t)(c.initial.pc + 1));
         uint16_t ptr = (uint16_t)(initial_byte(c, zp) | initial_byte(c, (uint8_t)(zp + 1)) << 8);
         uint8_t v = (uint8_t)(c.initial.a & c.initial.x & ((ptr >> 8) + 1));
         return sh_store_difference(c, want, ptr, c.initial.y, v);
     }},
    {0x9f, "SHA abs,Y: chip writes to page (value) when indexing crosses a page; here always to base + Y",
     [](const RecordedCase &c, RecordedCase &want) {
         uint16_t base = abs_operand(c);
         uint8_t v = (uint8_t)(c.initial.a & c.initial.x & ((base >> 8) + 1));
         return sh_store_difference(c, want, base, c.initial.y, v);
     }},
    {0x9e, "SHX abs,Y: chip writes to page (value) when indexing crosses a page; here always to base + Y",
     [](const RecordedCase &c, RecordedCase &want) {
         uint16_t base = abs_operand(c);
         return sh_store_difference(c, want, base, c.initial.y, (uint8_t)(c.initial.x & ((base >> 8) + 1)));
     }},
    {0x9c, "SHY abs,X: chip writes to page (value) when indexing crosses a page; here always to base + X",
     [](const RecordedCase &c, RecordedCase &want) {
         uint16_t base = abs_operand(c);
         return sh_store_difference(c, want, base, c.initial.x, (uint8_t)(c.initial.y & ((base >> 8) + 1)));
     }},
    {0x9b, "SHS abs,Y: chip writes to page (value) when indexing crosses a page; here always to base + Y",
     [](const RecordedCase &c, RecordedCase &want) {
         uint16_t base = abs_operand(c);
         uint8_t s = c.initial.a & c.initial.x;
         return sh_store_difference(c, want, base, c.initial.y, (uint8_t)(s & ((base >> 8) + 1)));
     }},
};

TEST_F(RecordedCpu, OpcodesDefinedOtherwiseDifferFromTheRecordingOnlyAsStated) {
    for (const UnstableRule &rule : unstable_rules) {
        int failures = 0, differing = 0;
        for (const RecordedCase &c : load_cases(rule.opcode)) {
            RecordedCase want = c;
            if (rule.expected_difference(c, want)) differing++;
            int cyc = run_case(c);
            std::string diff = differences(want, cyc);
            if (!diff.empty() && failures++ < 3)
                ADD_FAILURE() << rule.how_it_differs << "\n  case \"" << c.name << "\":" << diff;
        }
        EXPECT_EQ(failures, 0) << "opcode " << std::hex << rule.opcode;
        EXPECT_GT(differing, 0) << "no recorded case shows the stated difference of " << std::hex
                                << rule.opcode;
    }
}

// The public functional test: every documented opcode and mode, flags, decimal mode, BRK.
// Success is reaching the JMP * at 0x3469; any other self-jump is a failed check.
TEST(FunctionalTest, ReachesTheSuccessTrapWithTheKnownInstructionAndCycleCounts) {
    support::PowerOnImage(
        support::ReadFile(support::TestdataPath("cpu6502-functional/6502_functional_test.bin")), 0x0000);
    constexpr uint16_t SUCCESS = 0x3469;
    regPC = 0x0400;
    long instructions = 0, total_cycles = 0;
    uint16_t before;
    do { // up to and including the first execution of the trap
        before = regPC;
        total_cycles += support::StepInstruction();
        instructions++;
        ASSERT_TRUE(regPC != before || before == SUCCESS)
            << "trapped at " << std::hex << before << ": a failed check (see the listing)";
    } while (before != SUCCESS && instructions < 40000000);
    ASSERT_EQ(before, SUCCESS);
    EXPECT_EQ(instructions, 30646177);
    EXPECT_EQ(total_cycles, 96241367);
}

} // namespace
