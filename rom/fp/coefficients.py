#!/usr/bin/env python3
"""Coefficients of the floating-point package's polynomials (rom/fp/transcend.s), printed
as ca65 rows in the package's number format, highest power first, as PLYEVL takes them.

  10^f = 1 + f*R(f) on 0 <= f <= 1            (R of degree 9: 11 coefficients with the 1)
  log10(y) = t*Q(t*t), t = (y-1)/(y+1), |t| <= 0.52  (Q of degree 7)

Each polynomial is the Chebyshev fit of mpmath, its coefficients rounded to the package's
ten digits; the script prints the worst error of the rounded polynomial on a fine grid.
Run: python3 rom/fp/coefficients.py"""
import mpmath as mp

mp.mp.dps = 40


def to_fp(x):
    """The six bytes of x: sign and excess-64 exponent of base 100, five BCD bytes."""
    if x == 0:
        return [0] * 6
    sign = 0x80 if x < 0 else 0
    x = abs(x)
    e = int(mp.floor(mp.log(x, 100)))
    while mp.mpf(100) ** e > x:
        e -= 1
    while mp.mpf(100) ** (e + 1) <= x:
        e += 1
    m = int(mp.nint(x / mp.mpf(100) ** (e - 4)))
    if m >= 100 ** 5:
        m //= 100
        e += 1
    digits = "%010d" % m
    return [sign | (e + 64)] + [int(digits[i:i + 2], 16) for i in range(0, 10, 2)]


def from_fp(b):
    if b[1] == 0:
        return mp.mpf(0)
    m = int("".join("%02x" % v for v in b[1:]))
    v = mp.mpf(m) * mp.mpf(100) ** ((b[0] & 0x7f) - 64 - 4)
    return -v if b[0] & 0x80 else v


def row(x, note):
    b = to_fp(x)
    return "        .byte   " + ",".join("$%02X" % v for v in b) + "  ; " + note


def exp10_coefficients():
    r = mp.chebyfit(lambda f: (mp.power(10, f) - 1) / f if f else mp.log(10), [0, 1], 10)
    c = [from_fp(to_fp(v)) for v in r] + [mp.mpf(1)]
    worst = max(abs(mp.polyval(c, mp.mpf(i) / 4000) / mp.power(10, mp.mpf(i) / 4000) - 1)
                for i in range(4001))
    return c, worst


def log10_coefficients():
    tmax = mp.mpf("0.52")

    def q(z):
        if z == 0:
            return 2 / mp.log(10)
        t = mp.sqrt(z)
        return mp.log10((1 + t) / (1 - t)) / t
    r = mp.chebyfit(q, [0, tmax ** 2], 8)
    c = [from_fp(to_fp(v)) for v in r]
    worst = 0
    for i in range(-4000, 4001):
        t = tmax * i / 4000
        worst = max(worst, abs(t * mp.polyval(c, t * t) - mp.log10((1 + t) / (1 - t))))
    return c, worst


if __name__ == "__main__":
    c, worst = exp10_coefficients()
    print("; 10^f = P(f), 0 <= f <= 1; relative error of the rounded coefficients %s"
          % mp.nstr(worst, 2))
    for i, v in enumerate(c):
        print(row(v, "f^%d: %s" % (len(c) - 1 - i, mp.nstr(v, 10))))
    c, worst = log10_coefficients()
    print("; log10((1+t)/(1-t)) = t*Q(t*t), |t| <= 0.52; absolute error %s" % mp.nstr(worst, 2))
    for i, v in enumerate(c):
        print(row(v, "z^%d: %s" % (len(c) - 1 - i, mp.nstr(v, 10))))
    print(row(1 / mp.log(10), "log10(e)"))
