/* A small program that does its arithmetic on the x87 unit: it tabulates a
 * few functions of long doubles with the x87 instructions themselves, so
 * that a count of its instructions shows every figure of the summary. */
#include <stdio.h>
#include <stdlib.h>

static long double x87_sin(long double x)
{
    long double r;
    __asm__("fsin" : "=t"(r) : "0"(x));
    return r;
}

static long double x87_cos(long double x)
{
    long double r;
    __asm__("fcos" : "=t"(r) : "0"(x));
    return r;
}

static void x87_sincos(long double x, long double* s, long double* c)
{
    __asm__("fsincos" : "=t"(*c), "=u"(*s) : "0"(x));
}

static long double x87_tan(long double x)
{
    long double r, one;
    __asm__("fptan" : "=t"(one), "=u"(r) : "0"(x));
    (void)one;
    return r;
}

static long double x87_atan2(long double y, long double x)
{
    long double r;
    __asm__("fpatan" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
    return r;
}

/* y * log2(x) */
static long double x87_ylog2x(long double y, long double x)
{
    long double r;
    __asm__("fyl2x" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
    return r;
}

/* The partial remainder, repeated until complete. */
static long double x87_fmod(long double x, long double y)
{
    long double r;
    __asm__("1: fprem\n\t"
            "fnstsw %%ax\n\t"
            "testw $0x400, %%ax\n\t"
            "jnz 1b"
            : "=t"(r)
            : "0"(x), "u"(y)
            : "ax", "cc");
    return r;
}

static long double x87_sqrt(long double x)
{
    long double r;
    __asm__("fsqrt" : "=t"(r) : "0"(x));
    return r;
}

int main(int argc, char** argv)
{
    const int steps = argc > 1 ? atoi(argv[1]) : 1000;
    long double total = 0, pi = 0;
    __asm__("fldpi" : "=t"(pi));
    for (int i = 1; i <= steps; ++i) {
        const long double x = (long double)i / steps;
        long double s, c;
        x87_sincos(x, &s, &c);
        total += x87_sin(x) * x87_cos(x) - s * c;
        total += x87_tan(x) / (x + 1);
        total += x87_atan2(s, c) - x87_fmod(x * 7, pi);
        total += x87_ylog2x(x, x + 1) + x87_sqrt(x);
    }
    printf("x87 demonstration: %d steps, total %.15Lf\n", steps, total);
    return 0;
}
