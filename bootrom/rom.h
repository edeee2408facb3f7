/* Shared declarations of the boot ROM. */
#ifndef KELVANE_BOOTROM_H
#define KELVANE_BOOTROM_H
#include <stdint.h>
#include <stddef.h>
#include <stdarg.h>

#define IO8(a) (*(volatile uint8_t*)(0xBF800000u + (a)))
#define IO16(a) (*(volatile uint16_t*)(0xBF800000u + (a)))
#define IO32(a) (*(volatile uint32_t*)(0xBF800000u + (a)))

#define ROM_VERSION "Kelvane boot ROM 1.0"

/* Where a program gets its stack when its header gives none. */
#define DEFAULT_STACK 0x801FFFF0u

/* Kernel work areas (the linker places .bss at 0x80007000). */
#define SIDELOAD_RECORD 0x8000F800u
#define SIDELOAD_MAGIC 0x4C53564Bu /* "KVSL" */

void* memset(void* d, int c, size_t n);
void* memcpy(void* d, const void* s, size_t n);
size_t strlen(const char* s);

void rom_putchar(int c);
void rom_puts(const char* s);
void rom_vprintf(const char* fmt, va_list ap);
void rom_printf(const char* fmt, ...);
/* One failure line, then BREAK: the runner stops with it. */
void rom_fail(const char* fmt, ...) __attribute__((noreturn));

void kernel_install(void);
void pads_poll(void);

int cd_boot(void);

/* start.S */
void rom_break(void) __attribute__((noreturn));
void icache_flush(void);
void exe_enter(uint32_t pc, uint32_t gp, uint32_t sp) __attribute__((noreturn));
uint32_t cop0_sr_get(void);
uint32_t cop0_badvaddr_get(void);
void cop0_sr_set(uint32_t v);
void exc_leave(uint32_t* block) __attribute__((noreturn));
void exc_return(uint32_t* block) __attribute__((noreturn));
extern char a0_entry[], b0_entry[], c0_entry[], exc_entry[];
/* The process block word 0x108 points to, the thread block its first word
   names, and the block the exception being served saved into. */
extern uint32_t kernel_pcb[2], kernel_tcb[48], *exc_block;
#endif
