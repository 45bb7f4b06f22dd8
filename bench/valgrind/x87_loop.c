/* The benchmark's workload: N iterations of a long double divide and add.
 *   x87_loop [N [DIVISOR]] */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    long n = argc > 1 ? atol(argv[1]) : 100000000L;
    /* From the command line, so that it stays in a register of the loop. */
    long double divisor = argc > 2 ? strtold(argv[2], NULL) : 3.0L;
    long double value = 1.0L;
    for (long i = 0; i < n; ++i)
        value = value / divisor + 1.0L;
    printf("%.6Lf\n", value);
    return 0;
}
