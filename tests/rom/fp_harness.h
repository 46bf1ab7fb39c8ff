// Calling the floating-point package (rom/fp) from 6502 code, and the exact decimal
// arithmetic its results are checked against. A bare machine holds the package at
// $D800-$DFFF (marked as ROM); a call is a JSR at $0600 followed by JMP *, run one
// instruction at a time so that its cycles can be counted.
//
// The package's rule, restated here from the number format: a number is M x 10^p with M the
// ten digits of its five mantissa bytes and p = 2 (exponent - 68); a result is the exact
// value rounded to the nearest such number (a half away from zero), zero below 1E-98 and an
// overflow from 1E+98 on.
#pragma once
#include "core/cpu.h"
#include "core/emuos.h"
#include "core/memory.h"
#include "tests/support/machine.h"
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

namespace fp {

// Published entry points.
constexpr uint16_t AFP = 0xd800, FASC = 0xd8e6, IFP = 0xd9aa, FPI = 0xd9d2, ZFR0 = 0xda44, ZF1 = 0xda46;
constexpr uint16_t ZFL = 0xda48, LDBUFA = 0xda51, FSUB = 0xda60, FADD = 0xda66, FMUL = 0xdadb;
constexpr uint16_t FDIV = 0xdb28, SKPSPC = 0xdba1, ISDIGT = 0xdbaf, NORMALIZE = 0xdc00, PLYEVL = 0xdd40;
constexpr uint16_t FLD0R = 0xdd89, FLD0P = 0xdd8d, FLD1R = 0xdd98, FLD1P = 0xdd9c, FST0R = 0xdda7;
constexpr uint16_t FST0P = 0xddab, FMOVE = 0xddb6, EXP = 0xddc0, EXP10 = 0xddcc, LOG = 0xdecd, LOG10 = 0xded1;
// Published cells.
constexpr uint16_t FR0 = 0xd4, FR1 = 0xe0, CIX = 0xf2, INBUFF = 0xf3, FLPTR = 0xfc, FPTR2 = 0xfe;
constexpr uint16_t LBUFF = 0x580, PLYARG = 0x5e0, DEGFLG = 0xfb;
constexpr uint16_t STUB = 0x0600; // JSR entry; JMP *

using Number = std::array<uint8_t, 6>;
#if defined(__SIZEOF_INT128__)
using u128 = unsigned __int128;
#else
// A 32-bit host has no 128-bit integer: a small one of two 64-bit halves, with the few
// operations the exact decimal arithmetic needs (division bit by bit: slow, and exact).
struct u128 {
    uint64_t hi = 0, lo = 0;
    u128() = default;
    u128(uint64_t v) : lo(v) {} // NOLINT: converts as the built-in type does
    explicit operator bool() const { return hi || lo; }
    explicit operator int() const { return (int)lo; }
    explicit operator uint64_t() const { return lo; }
    friend bool operator==(u128 a, u128 b) { return a.hi == b.hi && a.lo == b.lo; }
    friend bool operator!=(u128 a, u128 b) { return !(a == b); }
    friend bool operator<(u128 a, u128 b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); }
    friend bool operator>=(u128 a, u128 b) { return !(a < b); }
    friend bool operator>(u128 a, u128 b) { return b < a; }
    friend bool operator<=(u128 a, u128 b) { return !(b < a); }
    friend u128 operator+(u128 a, u128 b) {
        u128 r;
        r.lo = a.lo + b.lo;
        r.hi = a.hi + b.hi + (r.lo < a.lo);
        return r;
    }
    friend u128 operator-(u128 a, u128 b) {
        u128 r;
        r.lo = a.lo - b.lo;
        r.hi = a.hi - b.hi - (a.lo < b.lo);
        return r;
    }
    friend u128 operator*(u128 a, u128 b) {
        // The low 128 bits of the product, from 32-bit pieces of the low halves.
        uint64_t a0 = a.lo & 0xffffffffu, a1 = a.lo >> 32, b0 = b.lo & 0xffffffffu, b1 = b.lo >> 32;
        uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
        u128 r;
        r.lo = (p00 & 0xffffffffu) | (mid << 32);
        r.hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32) + a.hi * b.lo + a.lo * b.hi;
        return r;
    }
    bool bit(int i) const { return i >= 64 ? (hi >> (i - 64)) & 1 : (lo >> i) & 1; }
    u128 shl1() const {
        u128 r;
        r.hi = hi << 1 | lo >> 63;
        r.lo = lo << 1;
        return r;
    }
    static void divmod(u128 n, u128 d, u128 *q, u128 *rem) {
        u128 quot, r;
        for (int i = 127; i >= 0; i--) {
            r = r.shl1();
            if (n.bit(i)) r.lo |= 1;
            quot = quot.shl1();
            if (r >= d) {
                r = r - d;
                quot.lo |= 1;
            }
        }
        *q = quot;
        *rem = r;
    }
    friend u128 operator/(u128 a, u128 b) {
        u128 q, r;
        divmod(a, b, &q, &r);
        return q;
    }
    friend u128 operator%(u128 a, u128 b) {
        u128 q, r;
        divmod(a, b, &q, &r);
        return r;
    }
    u128 &operator*=(u128 b) { return *this = *this * b; }
    u128 &operator/=(u128 b) { return *this = *this / b; }
    u128 &operator+=(u128 b) { return *this = *this + b; }
    u128 &operator++() { return *this = *this + 1; }
    u128 operator++(int) {
        u128 old = *this;
        ++*this;
        return old;
    }
};
#endif

// An exact decimal: (-1)^neg x n x 10^p.
struct Dec {
    bool neg;
    u128 n;
    int p;
};

inline u128 Pow10(int k) {
    u128 r = 1;
    while (k-- > 0)
        r *= 10;
    return r;
}
inline int Digits(u128 n) {
    int d = 0;
    while (n) {
        n /= 10;
        d++;
    }
    return d;
}
inline int FloorDiv2(int a) {
    return a >= 0 ? a / 2 : -((-a + 1) / 2);
}

// Outcome of rounding an exact value into the format.
struct Packed {
    Number bytes;
    bool overflow;
};

// The exact value rounded by the package's rule.
inline Packed Round(Dec d) {
    Packed out{{0, 0, 0, 0, 0, 0}, false};
    if (d.n == 0) return out;
    int lead = Digits(d.n) - 1 + d.p; // decimal exponent of the first digit
    int e = FloorDiv2(lead);          // exponent of 100
    int s = d.p - 2 * e + 8;          // the mantissa is n x 10^s, 10^8 <= it < 10^10
    u128 m;
    if (s >= 0) {
        m = d.n * Pow10(s);
    } else {
        u128 unit = Pow10(-s);
        m = d.n / unit;
        if (2 * (d.n % unit) >= unit) m++;
    }
    if (m == Pow10(10)) {
        m = Pow10(8);
        e++;
    }
    if (e + 64 > 0x70) {
        out.overflow = true;
        return out;
    }
    if (e + 64 < 0x0f) return out;
    out.bytes[0] = (uint8_t)((d.neg ? 0x80 : 0) | (e + 64));
    for (int i = 5; i >= 1; i--) {
        int pair = (int)(m % 100);
        m /= 100;
        out.bytes[i] = (uint8_t)((pair / 10) << 4 | (pair % 10));
    }
    return out;
}

inline Dec ToDec(const Number &b) {
    u128 m = 0;
    for (int i = 1; i <= 5; i++)
        m = m * 100 + (b[i] >> 4) * 10 + (b[i] & 15);
    return Dec{(b[0] & 0x80) != 0 && m != 0, m, 2 * ((b[0] & 0x7f) - 68)};
}

// Exact results of the four operations (before rounding).
inline Dec Mul(Dec a, Dec b) {
    return Dec{a.neg != b.neg, a.n * b.n, a.p + b.p};
}
inline Dec Div(Dec a, Dec b) {
    return Dec{a.neg != b.neg, a.n * Pow10(20) / b.n, a.p - b.p - 20};
}
inline Dec Add(Dec a, Dec b) {
    if (a.n == 0) return b;
    if (b.n == 0) return a;
    if (a.p < b.p) std::swap(a, b);
    int shift = a.p - b.p;
    if (shift > 24) return a; // the smaller is below a 10^-14 of the larger's last digit
    u128 an = a.n * Pow10(shift);
    if (a.neg == b.neg) return Dec{a.neg, an + b.n, b.p};
    if (an >= b.n) return Dec{a.neg && an != b.n, an - b.n, b.p};
    return Dec{b.neg, b.n - an, b.p};
}
inline Dec Neg(Dec a) {
    return Dec{!a.neg && a.n != 0, a.n, a.p};
}

// A decimal text "[-]digits[.digits][E[-]digits]" as an exact value (the test's own reading).
inline Dec Parse(const std::string &text) {
    Dec d{false, 0, 0};
    size_t i = 0;
    if (text[i] == '-' || text[i] == '+') d.neg = text[i++] == '-';
    bool point = false;
    for (; i < text.size() && (isdigit((unsigned char)text[i]) || text[i] == '.'); i++) {
        if (text[i] == '.') {
            point = true;
            continue;
        }
        d.n = d.n * 10 + (text[i] - '0');
        if (point) d.p--;
    }
    if (i < text.size() && text[i] == 'E') d.p += std::stoi(text.substr(i + 1));
    if (d.n == 0) d.neg = false;
    return d;
}
// The number a text stands for, by the package's rule (the test's own rounding).
inline Number Num(const std::string &text) {
    return Round(Parse(text)).bytes;
}

inline std::string Hex(const Number &b) {
    char s[40];
    snprintf(s, sizeof s, "%02X %02X %02X %02X %02X %02X", b[0], b[1], b[2], b[3], b[4], b[5]);
    return s;
}

inline long double ToLong(const Number &b) {
    Dec d = ToDec(b);
    long double v = (long double)(uint64_t)d.n;
    v *= std::pow(10.0L, (long double)d.p);
    return d.neg ? -v : v;
}

// A bare machine with the package at $D800 as ROM.
class Machine {
  public:
    Machine() {
        memcpy(memory + 0xd800, emufp_image, EMUFP_SIZE);
        memset(attrib + 0xd800, ATTR_ROM, EMUFP_SIZE);
    }
    // JSR entry from STUB with A, X and Y set, decimal mode off; runs to the JMP * after it
    // and returns the cycles from the JSR to the RTS (or -1 when it does not come back).
    long Call(uint16_t entry, uint8_t a = 0, uint8_t x = 0, uint8_t y = 0) {
        const uint8_t stub[] = {0x20, (uint8_t)entry, (uint8_t)(entry >> 8), 0x4c, 0x03, 0x06};
        memcpy(memory + STUB, stub, sizeof stub);
        support::SetRegisters(STUB, a, x, y, 0xff, 0x34);
        long cycles = 0;
        for (long i = 0; i < 3000000; i++) {
            cycles += support::StepInstruction();
            if (regPC == STUB + 3) return cycles - 6; // less the JSR's own cycles
        }
        return -1;
    }
    static bool Carry() { return C != 0; }
    static bool Decimal() { return (support::Status() & 0x08) != 0; }
    static void Put(uint16_t addr, const Number &n) { memcpy(memory + addr, n.data(), 6); }
    static Number Get(uint16_t addr) {
        Number n;
        memcpy(n.data(), memory + addr, 6);
        return n;
    }
    // FR0 op FR1 through the entry; the carry in *carry.
    Number Op(uint16_t entry, const Number &a, const Number &b, bool *carry) {
        Put(FR0, a);
        Put(FR1, b);
        Call(entry);
        *carry = Carry();
        return Get(FR0);
    }
    Number Fn(uint16_t entry, const Number &a, bool *carry) {
        Put(FR0, a);
        Call(entry);
        *carry = Carry();
        return Get(FR0);
    }
    // AFP of text at $0700 (a byte 0x9B after it), CIX from `start`.
    Number Afp(const std::string &text, bool *carry, int start = 0) {
        for (size_t i = 0; i < text.size(); i++)
            memory[0x700 + i] = (uint8_t)text[i];
        memory[0x700 + text.size()] = 0x9b;
        memory[INBUFF] = 0x00;
        memory[INBUFF + 1] = 0x07;
        memory[CIX] = (uint8_t)start;
        Call(AFP);
        *carry = Carry();
        return Get(FR0);
    }
    // FASC of n: the text from INBUFF up to the character with bit 7 set (that bit dropped).
    std::string Fasc(const Number &n) {
        Put(FR0, n);
        Call(FASC);
        uint16_t at = memory[INBUFF] | memory[INBUFF + 1] << 8;
        std::string s;
        for (int i = 0; i < 40; i++) {
            uint8_t c = memory[(uint16_t)(at + i)];
            s += (char)(c & 0x7f);
            if (c & 0x80) return s;
        }
        return s + "<no end>";
    }

  private:
    support::FreshMachine fresh_;
};

} // namespace fp
