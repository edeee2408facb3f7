/* A program written as SDK-built ones are: the start-up gives it the stack
   the loader handed over and a cleared BSS; its set-up turns off the kernel's
   own acknowledging of VBlank, takes out the CD handling and installs its
   interrupt handler as the custom exception exit, which serves I_STAT
   itself and leaves with ReturnFromException. main then polls the VBlank
   count, prints what it saw with the kernel's printf and stops. */
#include "kernel.h"

static volatile uint32_t s_vblanks;
static volatile uint32_t s_handler_sp;
static volatile uint32_t s_other_lines;
static uint32_t s_zeroed[32];
static uint32_t s_handler_stack[512];
static struct ExitRecord s_exit;

static void irq_handler(void) {
    uint32_t sp;
    __asm__ volatile("move %0, $sp" : "=r"(sp));
    s_handler_sp = sp;
    const uint32_t pending = I_STAT & I_MASK;
    if (pending & 1) ++s_vblanks;
    if (pending & ~1u) ++s_other_lines;
    I_STAT = ~pending;
    ReturnFromException();
}

static void wait_vblank(void) {
    const uint32_t seen = s_vblanks;
    while (s_vblanks == seen) {
    }
}

int main(void) {
    int zeroed = 1;
    for (unsigned i = 0; i < sizeof s_zeroed / sizeof s_zeroed[0]; ++i)
        if (s_zeroed[i]) zeroed = 0;
    printf("sdk: entered with sp %08x, bss %s\n", (unsigned)start_sp, zeroed ? "cleared" : "NOT cleared");

    EnterCriticalSection();
    CdRemove();
    ChangeClearPAD(0);
    ChangeClearRCnt(3, 0);
    s_exit.pc = (uint32_t)irq_handler;
    s_exit.sp = (uint32_t)&s_handler_stack[510];
    s_exit.fp = s_exit.sp;
    SetCustomExitFromException(&s_exit);
    I_STAT = 0;
    I_MASK = 1;
    FlushCache();
    ExitCriticalSection();

    for (int frame = 0; frame < 30; ++frame) wait_vblank();
    const uint32_t stack_lo = (uint32_t)&s_handler_stack[0], stack_hi = (uint32_t)&s_handler_stack[512];
    printf("sdk: %u vblanks, handler on its own stack: %s, other lines: %u\n", (unsigned)s_vblanks,
           s_handler_sp >= stack_lo && s_handler_sp < stack_hi ? "yes" : "no", (unsigned)s_other_lines);
    printf("sdk: [%5d] [%-5d] [%05d] [%+d] [% d] [%.3d]\n", 42, 42, -42, 7, 7, 5);
    printf("sdk: [%x] [%#x] [%08X] [%o] [%#o] [%u]\n", 0xBEEFu, 0xBEEFu, 0xBEEFu, 8u, 8u, 4000000000u);
    printf("sdk: [%s] [%6s] [%-6s] [%.2s] [%c] [%%]\n", "text", "ab", "ab", "abc", 'Z');
    /* A flag after the width, as programs written for this printf have it. */
    const char* flag_after_width = "sdk: [%2-d]\n";
    printf(flag_after_width, 3);

    I_MASK = 0;
    ResetEntryInt();
    ChangeClearPAD(1);
    printf("sdk: done\n");
    return 0;
}
