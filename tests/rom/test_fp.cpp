// The floating-point package of the built-in OS (rom/fp), called from 6502 code on the
// emulated processor (tests/rom/fp_harness.h) and checked against exact decimal arithmetic
// done here under the package's rounding rule, digit for digit: the entries that move and
// clear numbers, the four operations (tables and seeded random operands), AFP and FASC with
// their work areas, IFP and FPI, PLYEVL, the powers and logarithms against the host's long
// double, and a program printing through FASC and CIO on the 400/800 and the XL/XE.
#include "tests/rom/emuos_machine.h"
#include "tests/rom/fp_harness.h"
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using namespace fp;

// A random number: exponent byte in emin..emax, either sign, a normal mantissa.
Number Random(std::mt19937 &rng, int emin, int emax) {
    Number n;
    n[0] = (uint8_t)(std::uniform_int_distribution<int>(emin, emax)(rng) | (rng() & 1 ? 0x80 : 0));
    for (int i = 1; i <= 5; i++) {
        int v = std::uniform_int_distribution<int>(i == 1 ? 1 : 0, 99)(rng);
        n[i] = (uint8_t)((v / 10) << 4 | (v % 10));
    }
    return n;
}

const Number ZERO = {0, 0, 0, 0, 0, 0};
const Number NEG_ZERO = {0x80, 0, 0, 0, 0, 0};

// ---------------------------------------------------------------------------------------
// Moving and clearing numbers.

TEST(FpMove, ZeroEntriesClearWhatTheySayAndNoMore) {
    Machine m;
    memset(memory + FR0, 0x77, 0x20);
    m.Call(ZFR0);
    EXPECT_EQ(m.Get(FR0), ZERO);
    EXPECT_EQ(memory[FR0 + 6], 0x77) << "ZFR0 clears six bytes";
    m.Call(ZF1, 0, FR1);
    EXPECT_EQ(m.Get(FR1), ZERO) << "ZF1: the six bytes at X";
    EXPECT_EQ(memory[FR1 + 6], 0x77);
    EXPECT_EQ(memory[FR1 - 1], 0x77);
    m.Call(ZFL, 0, 0xe8, 3);
    EXPECT_EQ(memory[0xe8] | memory[0xe9] | memory[0xea], 0) << "ZFL: Y bytes at X";
    EXPECT_EQ(memory[0xeb], 0x77);
    m.Call(LDBUFA);
    EXPECT_EQ(memory[INBUFF] | memory[INBUFF + 1] << 8, LBUFF);
}

TEST(FpMove, LoadsAndStoresCopySixBytesAndSetFlptr) {
    Machine m;
    const Number a = {0x41, 0x12, 0x34, 0x56, 0x78, 0x90}, b = {0xbf, 0x98, 0x76, 0x54, 0x32, 0x10};
    m.Put(0x3000, a);
    m.Put(0x3010, b);
    struct Case {
        const char *what;
        uint16_t entry, to, from;
        bool by_pointer; // FLPTR set beforehand instead of X and Y
    } cases[] = {
        {"FLD0R", FLD0R, FR0, 0x3000, false},
        {"FLD0P", FLD0P, FR0, 0x3010, true},
        {"FLD1R", FLD1R, FR1, 0x3010, false},
        {"FLD1P", FLD1P, FR1, 0x3000, true},
    };
    for (auto &c : cases) {
        memset(memory + FR0, 0, 12);
        memory[FLPTR] = (uint8_t)c.from;
        memory[FLPTR + 1] = c.from >> 8;
        m.Call(c.entry, 0, c.by_pointer ? 0x55 : (uint8_t)c.from, c.by_pointer ? 0x55 : c.from >> 8);
        EXPECT_EQ(m.Get(c.to), m.Get(c.from)) << c.what;
        EXPECT_EQ(memory[FLPTR] | memory[FLPTR + 1] << 8, c.from) << c.what << " leaves FLPTR at the number";
    }
    m.Put(FR0, a);
    m.Call(FST0R, 0, 0x20, 0x30);
    EXPECT_EQ(m.Get(0x3020), a) << "FST0R";
    EXPECT_EQ(memory[FLPTR] | memory[FLPTR + 1] << 8, 0x3020);
    m.Put(FR0, b);
    memory[FLPTR] = 0x30;
    m.Call(FST0P);
    EXPECT_EQ(m.Get(0x3030), b) << "FST0P";
    m.Put(FR1, ZERO);
    m.Call(FMOVE);
    EXPECT_EQ(m.Get(FR1), b) << "FMOVE: FR1 = FR0";
}

// NORMALIZE: leading zero bytes of the mantissa go, the exponent following; no mantissa
// left is zero.
TEST(FpMove, NormalizeShiftsOutLeadingZeroBytes) {
    struct Case {
        Number in, out;
    } cases[] = {
        {{0x42, 0x00, 0x01, 0x23, 0x45, 0x00}, {0x41, 0x01, 0x23, 0x45, 0x00, 0x00}},
        {{0xc3, 0x00, 0x00, 0x00, 0x00, 0x07}, {0xbf, 0x07, 0x00, 0x00, 0x00, 0x00}},
        {{0x40, 0x12, 0x34, 0x00, 0x00, 0x00}, {0x40, 0x12, 0x34, 0x00, 0x00, 0x00}},
        {{0x45, 0x00, 0x00, 0x00, 0x00, 0x00}, ZERO},
        {{0x10, 0x00, 0x01, 0x00, 0x00, 0x00}, {0x0f, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {{0x0f, 0x00, 0x01, 0x00, 0x00, 0x00}, ZERO}, // below 1E-98
    };
    Machine m;
    for (auto &c : cases) {
        m.Put(FR0, c.in);
        m.Call(NORMALIZE);
        EXPECT_EQ(Hex(m.Get(FR0)), Hex(c.out)) << Hex(c.in);
        EXPECT_FALSE(Machine::Carry()) << Hex(c.in);
    }
}

// ---------------------------------------------------------------------------------------
// The four operations.

struct OpCase {
    uint16_t entry;
    const char *a, *b;
    const char *expect; // the exact result rounded by the rule, worked by hand; "over" for overflow
};

Dec Exact(uint16_t entry, const Number &a, const Number &b) {
    Dec x = ToDec(a), y = ToDec(b);
    switch (entry) {
    case FADD: return Add(x, y);
    case FSUB: return Add(x, Neg(y));
    case FMUL: return x.n && y.n ? Mul(x, y) : Dec{false, 0, 0};
    default: return Div(x, y);
    }
}
const char *Name(uint16_t entry) {
    return entry == FADD ? "FADD" : entry == FSUB ? "FSUB" : entry == FMUL ? "FMUL" : "FDIV";
}

TEST(FpArith, TableOfCarriesBorrowsRoundingAndRange) {
    const OpCase cases[] = {
        {FADD, "1", "2", "3"},
        {FADD, "9999999999", "1", "1E10"},          // a carry through every byte
        {FADD, "99.99999999", "0.00000001", "100"}, // and into a new first byte
        {FSUB, "1", "1E-10", "0.9999999999"},       // a borrow through every byte
        {FSUB, "100", "0.00000001", "99.99999999"},
        {FSUB, "1.00000001", "1", "1E-8"}, // cancellation
        {FSUB, "123.456", "123.456", "0"}, // to zero, which is positive
        {FADD, "-5", "5", "0"},
        {FADD, "1", "0.000000005", "1.00000001"},      // a half of the last place goes up
        {FADD, "-1", "-0.000000005", "-1.00000001"},   // away from zero
        {FADD, "1", "0.0000000049", "1"},              // less than a half does not
        {FSUB, "1", "0.000000005", "0.999999995"},     // below 1 two more digits count
        {FSUB, "1", "1.50000001E-10", "0.9999999998"}, // digits shifted out keep it below a half
        {FADD, "-1", "1.50000001E-10", "-0.9999999998"},
        {FADD, "1E50", "1", "1E50"}, // far below the last place
        {FSUB, "1E-20", "1E20", "-1E20"},
        {FADD, "-3.5", "1.25", "-2.25"},
        {FSUB, "-3.5", "-1.25", "-2.25"},
        {FADD, "0", "-7", "-7"},
        {FADD, "5E97", "5E97", "over"}, // 1E+98: beyond the largest
        {FADD, "9.999999999E97", "4E87", "9.999999999E97"},
        {FADD, "9.999999999E97", "5E87", "over"}, // rounds up out of the range
        {FMUL, "2", "3", "6"},
        {FMUL, "1.5", "-2", "-3"},
        {FMUL, "99999", "99999", "9999800001"},
        {FMUL, "0.1", "0.1", "0.01"},
        {FMUL, "33.33333333", "3", "99.99999999"},
        {FMUL, "1.23456789", "9.87654321", "12.19326311"}, // 12.1932631112635269 rounded
        {FMUL, "1E49", "1E49", "over"},
        {FMUL, "1E-49", "1E-50", "0"},     // below 1E-98: zero, no error
        {FMUL, "1E-49", "1E-49", "1E-98"}, // the smallest
        {FMUL, "0", "1E50", "0"},
        {FDIV, "1", "3", "0.3333333333"},
        {FDIV, "2", "3", "0.6666666667"},
        {FDIV, "10", "3", "3.33333333"}, // 9 digits when the first byte is one digit
        {FDIV, "-1", "8", "-0.125"},
        {FDIV, "1", "7", "0.1428571429"},
        {FDIV, "9999999999", "9999999999", "1"},
        {FDIV, "1", "1E-98", "over"},
        {FDIV, "1E-98", "10", "0"},
        {FDIV, "0", "5", "0"},
    };
    Machine m;
    for (auto &c : cases) {
        Number a = Num(c.a), b = Num(c.b);
        bool carry;
        Number got = m.Op(c.entry, a, b, &carry);
        std::string what = std::string(Name(c.entry)) + " " + c.a + ", " + c.b;
        Packed exact = Round(Exact(c.entry, a, b));
        bool over = std::string(c.expect) == "over";
        EXPECT_EQ(exact.overflow, over) << what << ": the exact result and the hand-worked one differ";
        EXPECT_EQ(carry, over) << what;
        if (!over) {
            EXPECT_EQ(Hex(exact.bytes), Hex(Num(c.expect))) << what << ": the exact result";
            EXPECT_EQ(Hex(got), Hex(exact.bytes)) << what;
        }
        EXPECT_FALSE(Machine::Decimal()) << what << ": decimal mode left on";
    }
}

TEST(FpArith, DivisionByZeroSetsTheCarryAndKeepsFr0) {
    Machine m;
    for (const Number &zero : {ZERO, NEG_ZERO}) {
        bool carry;
        Number got = m.Op(FDIV, Num("-12.5"), zero, &carry);
        EXPECT_TRUE(carry);
        EXPECT_EQ(Hex(got), Hex(Num("-12.5")));
    }
}

// Thousands of operand pairs of every size, with exponents close together (so that the
// operands' digits meet) and far apart, up to the ends of the range.
TEST(FpArith, RandomOperandsMatchExactDecimalArithmetic) {
    Machine m;
    std::mt19937 rng(20270104);
    const uint16_t entries[] = {FADD, FSUB, FMUL, FDIV};
    int failures = 0, overflows = 0, zeros = 0;
    for (int i = 0; i < 3000; i++) {
        Number a, b;
        int kind = i % 3;
        if (kind == 0) {
            a = Random(rng, 0x3a, 0x46);
            b = a;
            b[0] =
                (uint8_t)((b[0] & 0x80) | ((a[0] & 0x7f) + std::uniform_int_distribution<int>(-6, 6)(rng)));
            for (int k = 1 + (int)(rng() % 5); k <= 5; k++)
                b[k] = Random(rng, 0x40, 0x40)[k];
        } else if (kind == 1) {
            a = Random(rng, 0x0f, 0x70);
            b = Random(rng, 0x0f, 0x70);
        } else {
            a = Random(rng, 0x30, 0x50);
            b = Random(rng, 0x30, 0x50);
        }
        for (uint16_t e : entries) {
            Packed want = Round(Exact(e, a, b));
            bool carry;
            Number got = m.Op(e, a, b, &carry);
            overflows += want.overflow;
            zeros += !want.overflow && want.bytes[1] == 0;
            bool ok = carry == want.overflow && (want.overflow || got == want.bytes) && !Machine::Decimal();
            if (!ok && failures++ < 10)
                ADD_FAILURE() << Name(e) << " " << Hex(a) << " , " << Hex(b) << " gave " << Hex(got)
                              << (carry ? " carry" : "") << ", exact " << Hex(want.bytes)
                              << (want.overflow ? " overflow" : "");
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(overflows, 100) << "the range's top was reached";
    EXPECT_GT(zeros, 100) << "results below the range and cancellations occurred";
}

// ---------------------------------------------------------------------------------------
// Text to number and back.

TEST(FpText, AfpReadsNumbersAndStopsWhereTheyEnd) {
    struct Case {
        const char *text;
        int start;
        const char *expect; // nullptr: not a number (carry set); "over": too large (carry set)
        int end;            // CIX afterwards
    } cases[] = {
        {"0", 0, "0", 1},
        {"1", 0, "1", 1},
        {"-1", 0, "-1", 2},
        {"+5", 0, "5", 2},
        {"   12.5", 0, "12.5", 7},
        {"XX 7", 3, "7", 4}, // from CIX, blanks skipped
        {"-0", 0, "0", 2},   // zero has no sign
        {"-0.000", 0, "0", 6},
        {"00012", 0, "12", 5},
        {".5", 0, "0.5", 2},
        {"5.", 0, "5", 2},
        {"-.25", 0, "-0.25", 4},
        {"0.000123", 0, "0.000123", 8},
        {"1E10", 0, "1E10", 4},
        {"1.5E-3", 0, "0.0015", 6},
        {"2E+3X", 0, "2000", 4},
        {"12.5E2", 0, "1250", 6},
        {"0.01E2", 0, "1", 6},
        {"1E-98", 0, "1E-98", 5},                    // the smallest
        {"9.999999999E97", 0, "9.999999999E97", 14}, // the largest
        {"9.99999999E+97", 0, "9.99999999E97", 14},
        {"10E96", 0, "1E97", 5},
        {"1E98", 0, "over", 4},
        {"99999999999E87", 0, "over", 14}, // rounds up to 1E98
        {"1E100", 0, "over", 5},
        {"1E-99", 0, "0", 5}, // below the range: zero, no error
        {"0.00001E-95", 0, "0", 11},
        {"12345678901234", 0, "12345678900000", 14}, // digits beyond the format rounded
        {"123456789012345", 0, "123456789000000", 15},
        {"99999999995", 0, "1E11", 11}, // a half rounds up
        {"0.99999999995", 0, "1", 13},
        {"1.2.3", 0, "1.2", 3}, // a second point ends it
        {"12X", 0, "12", 2},    // trailing junk stays unread
        {"1E", 0, "1", 1},      // an E without digits is not read
        {"1E+", 0, "1", 1},
        {"1e5", 0, "1", 1},
        {"7,8", 0, "7", 1},
        {"X", 0, nullptr, 0}, // not numbers
        {"  X", 0, nullptr, 2},
        {"-X", 0, nullptr, 1},
        {".", 0, nullptr, 1},
        {"-.", 0, nullptr, 2},
        {"E5", 0, nullptr, 0},
        {"", 0, nullptr, 0},
    };
    Machine m;
    for (auto &c : cases) {
        bool carry;
        memset(memory + FR0, 0x55, 6);
        Number got = m.Afp(c.text, &carry, c.start);
        std::string what = std::string("\"") + c.text + "\"";
        EXPECT_EQ(memory[CIX], c.end) << what << ": CIX";
        bool error = c.expect == nullptr || std::string(c.expect) == "over";
        EXPECT_EQ(carry, error) << what;
        if (!error) {
            EXPECT_EQ(Hex(got), Hex(Num(c.expect))) << what;
        }
        EXPECT_FALSE(Machine::Decimal()) << what;
    }
}

TEST(FpText, FascWritesPlainDecimalOrENotationAsPublished) {
    struct Case {
        const char *number, *text;
    } cases[] = {
        {"0", "0"},
        {"1", "1"},
        {"-1", "-1"},
        {"100", "100"},
        {"1000000", "1000000"},
        {"0.5", "0.5"},
        {"0.1", "0.1"},
        {"0.125", "0.125"},
        {"0.01", "0.01"}, // the smallest in plain decimal
        {"-0.01", "-0.01"},
        {"0.0999", "0.0999"},
        {"0.0099", "9.9E-03"}, // below 0.01: E notation
        {"0.0015", "1.5E-03"},
        {"3.14159265", "3.14159265"},
        {"123456789", "123456789"},
        {"9999999999", "9999999999"}, // the largest in plain decimal
        {"1E10", "1E+10"},
        {"12345678900", "1.23456789E+10"},
        {"-1E10", "-1E+10"},
        {"1E97", "1E+97"},
        {"9.999999999E97", "9.999999999E+97"},
        {"1E-98", "1E-98"},
        {"-2.5E-50", "-2.5E-50"},
        {"1.00000001", "1.00000001"},
        {"10.00000001", "10.00000001"},
        {"0.3333333333", "0.3333333333"},
    };
    Machine m;
    for (auto &c : cases) {
        memset(memory + LBUFF, 0x20, 0x60);
        EXPECT_EQ(m.Fasc(Num(c.number)), c.text) << c.number;
        EXPECT_EQ(memory[INBUFF] | memory[INBUFF + 1] << 8, LBUFF) << c.number << ": INBUFF at LBUFF";
        size_t n = strlen(c.text);
        for (size_t i = 0; i < n; i++)
            EXPECT_EQ(memory[LBUFF + i] & 0x80, i + 1 == n ? 0x80 : 0)
                << c.number << ": bit 7 only on the last";
        EXPECT_FALSE(Machine::Decimal());
    }
    EXPECT_EQ(m.Fasc(NEG_ZERO), "0") << "negative zero";
}

// FASC writes every digit, so AFP reads its text back to the same number; CIX ends after it.
TEST(FpText, FascTextReadsBackThroughAfp) {
    Machine m;
    std::mt19937 rng(7);
    for (int i = 0; i < 1500; i++) {
        Number n = Random(rng, 0x0f, 0x70);
        std::string text = m.Fasc(n);
        bool carry;
        Number back = m.Afp(text, &carry);
        ASSERT_FALSE(carry) << text;
        ASSERT_EQ(memory[CIX], text.size()) << text;
        ASSERT_EQ(Hex(back), Hex(n)) << text;
        ASSERT_EQ(Hex(Num(text)), Hex(n)) << text << ": the text is the number";
    }
}

TEST(FpText, SkpspcAndIsdigt) {
    Machine m;
    const char text[] = "   7x";
    memcpy(memory + 0x700, text, 5);
    memory[INBUFF] = 0;
    memory[INBUFF + 1] = 7;
    memory[CIX] = 1;
    m.Call(SKPSPC);
    EXPECT_EQ(memory[CIX], 3);
    m.Call(ISDIGT);
    EXPECT_FALSE(Machine::Carry());
    EXPECT_EQ(regA, 7);
    memory[CIX] = 4;
    m.Call(ISDIGT);
    EXPECT_TRUE(Machine::Carry()) << "x is not a digit";
}

// ---------------------------------------------------------------------------------------
// Integers.

TEST(FpInteger, IfpConvertsEvery16BitValue) {
    Machine m;
    for (int v : {0, 1, 9, 10, 99, 100, 255, 256, 9999, 10000, 12345, 32768, 65535}) {
        memory[FR0] = (uint8_t)v;
        memory[FR0 + 1] = (uint8_t)(v >> 8);
        m.Call(IFP);
        EXPECT_EQ(Hex(m.Get(FR0)), Hex(Num(std::to_string(v)))) << v;
        EXPECT_FALSE(Machine::Carry()) << v;
        EXPECT_FALSE(Machine::Decimal()) << v;
    }
    for (int v = 0; v < 65536; v += 257) {
        memory[FR0] = (uint8_t)v;
        memory[FR0 + 1] = (uint8_t)(v >> 8);
        m.Call(IFP);
        ASSERT_EQ(Hex(m.Get(FR0)), Hex(Num(std::to_string(v)))) << v;
    }
}

TEST(FpInteger, FpiRoundsAHalfUpAndRefusesWhatDoesNotFit) {
    struct Case {
        const char *number;
        int expect; // -1: carry set
    } cases[] = {
        {"0", 0},
        {"1", 1},
        {"0.4", 0},
        {"0.5", 1},
        {"0.49999999", 0},
        {"1.5", 2},
        {"2.5", 3},
        {"99.5", 100},
        {"255", 255},
        {"256", 256},
        {"12345.678", 12346},
        {"65535", 65535},
        {"65535.49", 65535},
        {"65535.5", -1},
        {"65536", -1},
        {"100000", -1},
        {"1E10", -1},
        {"-1", -1},
        {"-0.4", -1},
        {"1E-50", 0},
        {"0.0049", 0},
    };
    Machine m;
    for (auto &c : cases) {
        m.Put(FR0, Num(c.number));
        m.Call(FPI);
        EXPECT_EQ(Machine::Carry(), c.expect < 0) << c.number;
        if (c.expect >= 0) {
            EXPECT_EQ(memory[FR0] | memory[FR0 + 1] << 8, c.expect) << c.number;
        }
    }
    m.Put(FR0, NEG_ZERO);
    m.Call(FPI);
    EXPECT_FALSE(Machine::Carry()) << "negative zero is 0";
    EXPECT_EQ(memory[FR0] | memory[FR0 + 1], 0);
}

// ---------------------------------------------------------------------------------------
// PLYEVL and the functions built on it.

// Horner's rule, each product and sum rounded as FMUL and FADD round.
Number Horner(const std::vector<Number> &coef, const Number &x) {
    Number r = coef[0];
    for (size_t i = 1; i < coef.size(); i++) {
        r = Round(Mul(ToDec(r), ToDec(x))).bytes;
        r = Round(Add(ToDec(r), ToDec(coef[i]))).bytes;
    }
    return r;
}

TEST(FpPoly, PlyevlIsHornersRuleKeepingXInPlyarg) {
    const std::vector<Number> coef = {Num("2"), Num("-3"), Num("0.5"), Num("7")};
    Machine m;
    for (size_t i = 0; i < coef.size(); i++)
        m.Put((uint16_t)(0x3000 + 6 * i), coef[i]);
    struct Case {
        const char *x, *expect; // 2x^3 - 3x^2 + x/2 + 7, worked by hand
    } cases[] = {
        {"0", "7"},        {"1", "6.5"},   {"2", "12"},
        {"-1.5", "-7.25"}, {"10", "1712"}, {"1.23456789", "" /* rounding */},
    };
    for (auto &c : cases) {
        Number x = Num(c.x);
        m.Put(FR0, x);
        m.Call(PLYEVL, (uint8_t)coef.size(), 0x00, 0x30);
        EXPECT_FALSE(Machine::Carry()) << c.x;
        EXPECT_EQ(Hex(m.Get(FR0)), Hex(Horner(coef, x))) << c.x;
        if (*c.expect) {
            EXPECT_EQ(Hex(m.Get(FR0)), Hex(Num(c.expect))) << c.x;
        }
        EXPECT_EQ(m.Get(PLYARG), x) << "PLYARG holds x";
    }
    m.Put(FR0, Num("1E40"));
    m.Call(PLYEVL, (uint8_t)coef.size(), 0x00, 0x30);
    EXPECT_TRUE(Machine::Carry()) << "an overflow on the way";
}

TEST(FpFunctions, PowersOfTenAndTheirLogarithmsAreExact) {
    Machine m;
    for (int k = -98; k <= 97; k++) {
        std::string ten = "1E" + std::to_string(k);
        bool carry;
        Number got = m.Fn(EXP10, Num(std::to_string(k)), &carry);
        ASSERT_FALSE(carry) << k;
        ASSERT_EQ(Hex(got), Hex(Num(ten))) << "10^" << k;
        got = m.Fn(LOG10, Num(ten), &carry);
        ASSERT_FALSE(carry) << k;
        ASSERT_EQ(Hex(got), Hex(Num(std::to_string(k)))) << "log10 " << ten;
    }
}

TEST(FpFunctions, ErrorsAndTheEndsOfTheRange) {
    struct Case {
        uint16_t entry;
        const char *x;
        bool carry;
        const char *expect; // when no carry
    } cases[] = {
        {LOG, "0", true, ""},         {LOG, "-1", true, ""},     {LOG10, "0", true, ""},
        {LOG10, "-5", true, ""},      {EXP10, "98", true, ""},   {EXP10, "100", true, ""},
        {EXP10, "1E50", true, ""},    {EXP, "226", true, ""},    {EXP10, "-99", false, "0"},
        {EXP10, "-1E50", false, "0"}, {EXP, "-230", false, "0"}, {EXP10, "0", false, "1"},
        {EXP, "0", false, "1"},       {LOG, "1", false, "0"},    {EXP10, "-98", false, "1E-98"},
    };
    Machine m;
    for (auto &c : cases) {
        bool carry;
        Number got = m.Fn(c.entry, Num(c.x), &carry);
        const char *name = c.entry == LOG     ? "LOG"
                           : c.entry == LOG10 ? "LOG10"
                           : c.entry == EXP   ? "EXP"
                                              : "EXP10";
        std::string what = std::string(name) + " of " + c.x;
        EXPECT_EQ(carry, c.carry) << what;
        if (!c.carry) {
            EXPECT_EQ(Hex(got), Hex(Num(c.expect))) << what;
        }
        EXPECT_FALSE(Machine::Decimal()) << what;
    }
}

// Half the unit of the last place of n.
long double HalfUnit(const Number &n) {
    return n[1] ? 0.5L * std::pow(10.0L, (long double)(2 * ((n[0] & 0x7f) - 68))) : 0;
}

// Against the host's long double over a table and seeded random points: EXP10 and EXP to a
// relative error, LOG10 and LOG to an absolute one (relative above 1), beyond the half unit
// of the result's last place; EXP's bound grows with |x|, whose own rounding it carries.
TEST(FpFunctions, AccuracyAgainstLongDouble) {
    Machine m;
    std::mt19937 rng(99);
    struct Fn {
        uint16_t entry;
        const char *name;
        bool relative;
        long double bound;
    } fns[] = {
        {EXP10, "EXP10", true, 1e-8L},
        {EXP, "EXP", true, 1e-8L},
        {LOG10, "LOG10", false, 5e-9L},
        {LOG, "LOG", false, 5e-9L},
    };
    const char *table[] = {"0.5", "1", "2", "3.16227766", "0.001", "12.5", "-0.75", "-33.3", "1E-5", "97.5"};
    for (auto &f : fns) {
        long double worst = 0;
        for (int i = 0; i < 1000; i++) {
            Number x;
            if (i < 10) {
                x = Num(table[i]);
                if (!f.relative) x[0] &= 0x7f;
            } else if (f.relative) {
                // |x| up to 90 for EXP10, 200 for EXP
                long double v =
                    std::uniform_real_distribution<double>(-1, 1)(rng) * (f.entry == EXP ? 200 : 90);
                char s[40];
                snprintf(s, sizeof s, "%.10LE", v);
                x = Num(s);
            } else {
                x = Random(rng, 0x0f, 0x70);
                x[0] &= 0x7f;
            }
            long double xv = ToLong(x);
            long double want = f.entry == EXP10   ? powl(10, xv)
                               : f.entry == EXP   ? expl(xv)
                               : f.entry == LOG10 ? log10l(xv)
                                                  : logl(xv);
            bool carry;
            Number got = m.Fn(f.entry, x, &carry);
            ASSERT_FALSE(carry) << f.name << " " << Hex(x);
            long double gv = ToLong(got);
            // Less the half unit of the result's last place, which no result can beat.
            long double err = fabsl(gv - want) - HalfUnit(got);
            err /= f.relative ? fabsl(want) : fmaxl(1, fabsl(want));
            if (f.entry == EXP) err /= fmaxl(1, fabsl(xv)); // x log10 e carries x's rounding
            worst = fmaxl(worst, err);
            EXPECT_LE(err, f.bound) << f.name << " " << Hex(x) << " = " << (double)xv << ": " << (double)gv
                                    << " against " << (double)want;
        }
        RecordProperty(std::string(f.name) + "_worst", std::to_string((double)worst));
    }
}

// ---------------------------------------------------------------------------------------
// Work areas: the package writes only its own cells (page zero from FR0 on but not DEGFLG,
// LBUFF to the end of page 5, the stack); every other byte of RAM below $0800 stays (but
// the test's own call at STUB).
TEST(FpWorkAreas, OnlyThePackagesCellsChange) {
    Machine m;
    std::mt19937 rng(3);
    for (int i = 0; i < 0x800; i++)
        memory[i] = (uint8_t)rng();
    memory[0x700] = '1', memory[0x701] = '.', memory[0x702] = '5', memory[0x703] = 0x9b;
    memory[INBUFF] = 0x00, memory[INBUFF + 1] = 0x07, memory[CIX] = 0;
    std::vector<uint8_t> before(memory, memory + 0x800);
    auto put = [&](const char *a, const char *b) {
        m.Put(FR0, Num(a));
        m.Put(FR1, Num(b));
    };
    put("1.5", "2");
    m.Call(FADD);
    put("1.5", "2");
    m.Call(FSUB);
    put("1.5", "-2");
    m.Call(FMUL);
    put("1.5", "7");
    m.Call(FDIV);
    put("7", "0");
    m.Call(LOG);
    put("1.5", "0");
    m.Call(EXP);
    m.Call(FASC);
    memory[INBUFF] = 0x00, memory[INBUFF + 1] = 0x07, memory[CIX] = 0;
    m.Call(AFP);
    m.Call(FPI);
    m.Call(IFP);
    for (int a = 0; a < 0x800; a++) {
        bool own = (a >= FR0 && a <= 0xff && a != DEGFLG) || (a >= 0x100 && a < 0x200) ||
                   (a >= 0x580 && a < 0x600) || (a >= STUB && a < STUB + 6);
        if (!own) {
            ASSERT_EQ(memory[a], before[a]) << "address " << a;
        }
    }
}

// ---------------------------------------------------------------------------------------
// On the real start-up path: the package is laid in at $D800 with the built-in OS on both
// machine families, and a program that prints through FASC and CIO shows its numbers.
class FpOnTheMachine : public support::EmuOsMachine, public ::testing::WithParamInterface<const char *> {};

TEST_P(FpOnTheMachine, AProgramPrintsItsResultsThroughFascAndCio) {
    ASSERT_TRUE(Start(GetParam(), "48"));
    EXPECT_EQ(memcmp(memory + 0xd800, emufp_image, EMUFP_SIZE), 0) << "the package at $D800";
    RunFrames(30);
    ASSERT_TRUE(RunProgram("fp_print"));
    EXPECT_EQ(memory[0x2ffd], 1) << "PUT RECORD status";
    std::string screen = ScreenText();
    const char *lines[] = {"12345", "6.28318", "0.3333333333", "2.71828183", "-1.5E-20", "99.5"};
    int row = CursorRow() - 6;
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(ScreenRow(row + i).substr(2, strlen(lines[i]) + 1), std::string(lines[i]) + " ")
            << "line " << i << "\n"
            << screen;
}

INSTANTIATE_TEST_SUITE_P(Machines, FpOnTheMachine, ::testing::Values("Atari OS/B", "Atari XL/XE"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param[6] == 'O' ? "OSB" : "XL");
                         });

} // namespace
