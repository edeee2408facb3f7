/* The kernel calls and registers the C guest programs use (kernel.S). */
#ifndef GUEST_KERNEL_H
#define GUEST_KERNEL_H
#include <stdint.h>

#define I_STAT (*(volatile uint32_t*)0x1F801070u)
#define I_MASK (*(volatile uint32_t*)0x1F801074u)

/* {pc, sp, fp, s0-s7, gp}: where the kernel leaves an interrupt to. */
struct ExitRecord {
    uint32_t pc, sp, fp, s[8], gp;
};

int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void FlushCache(void);
int CdRemove(void);
void ReturnFromException(void) __attribute__((noreturn));
void ResetEntryInt(void);
void SetCustomExitFromException(struct ExitRecord* record);
void ChangeClearPAD(int flag);
int ChangeClearRCnt(int timer, int flag);
int EnterCriticalSection(void);
void ExitCriticalSection(void);

/* The stack the start-up was entered with (crt0.S). */
extern uint32_t start_sp;
#endif
