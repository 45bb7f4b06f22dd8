/* The program both sides of the ptrace benchmark single-step: a loop of
 * ordinary and x87 instructions, N times. Without a C library, so that
 * nearly every step is the loop's. */
#ifdef __x86_64__
#define EXIT_GROUP "mov $231, %eax\n\txor %edi, %edi\n\tsyscall\n"
#else
#define EXIT_GROUP "mov $252, %eax\n\txor %ebx, %ebx\n\tint $0x80\n"
#endif

__asm__(".globl _start\n_start:\n"
        "\tmov $" WORKLOAD_ITERATIONS ", %ecx\n"
        "1:\n"
        "\tfld1\n\tfldpi\n\tfaddp\n\tfstp %st(0)\n"
        "\tadd $3, %eax\n\tsub $1, %edx\n\txor %eax, %edx\n"
        "\tdec %ecx\n\tjnz 1b\n" EXIT_GROUP);
