/* Reset, console output and the small kernel: A0/B0/C0 tables, exception
   handler with SYSCALL 1/2, the programs' interrupt chains and VBlank, their
   exception exits, pad polling. */
#include "rom.h"

void* memset(void* d, int c, size_t n) {
    uint8_t* p = (uint8_t*)d;
    while (n--) *p++ = (uint8_t)c;
    return d;
}

void* memcpy(void* d, const void* s, size_t n) {
    uint8_t* p = (uint8_t*)d;
    const uint8_t* q = (const uint8_t*)s;
    while (n--) *p++ = *q++;
    return d;
}

size_t strlen(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

/* ---------------------------------------------------------------- console */

void rom_putchar(int c) { IO8(0x2023) = (uint8_t)c; }

void rom_puts(const char* s) {
    if (!s) s = "<NULL>";
    while (*s) rom_putchar(*s++);
}

/* A conversion's flags, width and precision (-1: none given). */
struct Conv {
    int left, zero, alt, plus, space;
    int width, prec;
};

static void put_repeat(int c, int n) {
    for (; n > 0; --n) rom_putchar(c);
}

/* Sign or 0x prefix, zeros up to the precision (or across the width with the
   0 flag), the digits, and spaces before or after as the - flag says. */
static void put_integer(uint32_t v, int is_signed, char conv, const struct Conv* f) {
    const unsigned base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : 10;
    const char* set = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    const int negative = is_signed && (int32_t)v < 0;
    if (negative) v = 0u - v;
    char digits[12];
    int n = 0;
    /* A zero value with precision 0 prints no digits. */
    for (uint32_t u = v; u || (n == 0 && f->prec != 0); u /= base) digits[n++] = set[u % base];
    char prefix[2];
    int np = 0;
    if (negative) prefix[np++] = '-';
    else if (is_signed && f->plus) prefix[np++] = '+';
    else if (is_signed && f->space) prefix[np++] = ' ';
    if (f->alt && (conv == 'x' || conv == 'X' || conv == 'p') && v) {
        prefix[np++] = '0';
        prefix[np++] = conv == 'X' ? 'X' : 'x';
    }
    int zeros = f->prec > n ? f->prec - n : 0;
    if (f->alt && conv == 'o' && !zeros && (n == 0 || digits[n - 1] != '0')) zeros = 1;
    int fill = f->width - (np + zeros + n);
    if (f->zero && !f->left && f->prec < 0 && fill > 0) {
        zeros += fill;
        fill = 0;
    }
    if (!f->left) put_repeat(' ', fill);
    for (int i = 0; i < np; ++i) rom_putchar(prefix[i]);
    put_repeat('0', zeros);
    while (n) rom_putchar(digits[--n]);
    if (f->left) put_repeat(' ', fill);
}

static void put_text(const char* s, int len, const struct Conv* f) {
    if (!f->left) put_repeat(' ', f->width - len);
    for (int i = 0; i < len; ++i) rom_putchar(s[i]);
    if (f->left) put_repeat(' ', f->width - len);
}

/* Arguments come from a plain word list: the kernel's printf reads them from
   a1-a3 and then the caller's stack. Flags may also follow width digits
   ("%2-d" is "%-2d"), as programs written for the console's printf have them. */
static void format_words(const char* fmt, const uint32_t* args) {
    for (; *fmt; ++fmt) {
        if (*fmt != '%') {
            rom_putchar(*fmt);
            continue;
        }
        ++fmt;
        struct Conv f = {0, 0, 0, 0, 0, 0, -1};
        for (;; ++fmt) {
            const char c = *fmt;
            if (c == '-') f.left = 1;
            else if (c == '+') f.plus = 1;
            else if (c == ' ') f.space = 1;
            else if (c == '#') f.alt = 1;
            else if (c == '0' && f.width == 0) f.zero = 1;
            else if (c >= '0' && c <= '9') f.width = f.width * 10 + (c - '0');
            else if (c == '*') {
                const int32_t w = (int32_t)*args++;
                if (w < 0) f.left = 1;
                f.width = w < 0 ? -w : w;
            } else break;
        }
        if (*fmt == '.') {
            ++fmt;
            f.prec = 0;
            if (*fmt == '*') {
                const int32_t p = (int32_t)*args++;
                f.prec = p < 0 ? -1 : p;
                ++fmt;
            }
            while (*fmt >= '0' && *fmt <= '9') f.prec = f.prec * 10 + (*fmt++ - '0');
        }
        while (*fmt == 'l' || *fmt == 'h') ++fmt;
        switch (*fmt) {
            case '\0': return;
            case '%': rom_putchar('%'); break;
            case 'c': {
                const char ch = (char)*args++;
                put_text(&ch, 1, &f);
                break;
            }
            case 's': {
                const char* s = (const char*)*args++;
                if (!s) s = "<NULL>";
                int len = 0;
                while (s[len] && (f.prec < 0 || len < f.prec)) ++len;
                put_text(s, len, &f);
                break;
            }
            case 'd':
            case 'i': put_integer(*args++, 1, 'd', &f); break;
            case 'u':
            case 'o':
            case 'x':
            case 'X': put_integer(*args++, 0, *fmt, &f); break;
            case 'p':
                /* Every digit of the address, as the kernel printed it before. */
                if (f.prec < 8) f.prec = 8;
                put_integer(*args++, 0, 'p', &f);
                break;
            default: rom_putchar('%'); rom_putchar(*fmt); break;
        }
    }
}

void rom_vprintf(const char* fmt, va_list ap) {
    uint32_t words[8];
    for (int i = 0; i < 8; ++i) words[i] = va_arg(ap, uint32_t);
    format_words(fmt, words);
}

void rom_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    rom_vprintf(fmt, ap);
    va_end(ap);
}

void rom_fail(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    rom_vprintf(fmt, ap);
    va_end(ap);
    rom_putchar('\n');
    rom_break();
}

void rom_boot_exception(uint32_t cause, uint32_t epc) {
    rom_fail("boot ROM: exception %d at 0x%08x during start-up", (int)((cause >> 2) & 31), epc);
}

/* ---------------------------------------------------------------- pads */

struct PadState {
    uint8_t* buf[2];
    uint32_t size[2];
    uint8_t* outdated_dest;
    /* 1 = held, the pad's button bits inverted: port 0 in the low half, port
       1 in the high; an absent pad holds nothing. */
    uint32_t pressed;
    int running;
};
static struct PadState s_pad;

static int sio_exchange(uint8_t out, uint8_t* in) {
    IO8(0x1040) = out;
    for (int spin = 0; spin < 20000; ++spin) {
        if (IO16(0x1044) & 2) {
            *in = IO8(0x1040);
            IO16(0x104A) = IO16(0x104A) | 0x10;
            return 1;
        }
    }
    return 0;
}

/* One digital read of a port, as the pad sends it: status (0 there, 0xFF
   not), id, then the buttons low active. Nothing there reads 0xFF throughout. */
static void pad_read_port(int port, uint8_t reply[6]) {
    static const uint8_t k_poll[5] = {0x01, 0x42, 0x00, 0x00, 0x00};
    uint8_t in[5];
    memset(reply, 0xFF, 6);
    IO16(0x104A) = (uint16_t)(0x1003 | (port ? 0x2000 : 0));
    int n = 0;
    for (; n < 5; ++n) {
        if (!sio_exchange(k_poll[n], &in[n])) break;
        if (n == 1 && in[1] == 0xFF) break;
    }
    IO16(0x104A) = 0;
    if (n < 5) return;
    reply[0] = 0x00;
    reply[1] = in[1];
    reply[2] = in[3];
    reply[3] = in[4];
}

void pads_poll(void) {
    if (!s_pad.running) return;
    uint32_t pressed = 0;
    for (int port = 0; port < 2; ++port) {
        uint8_t reply[6];
        pad_read_port(port, reply);
        pressed |= (uint32_t)(uint16_t)~(reply[2] | (reply[3] << 8)) << (port * 16);
        if (s_pad.buf[port]) {
            uint32_t n = s_pad.size[port] < 6 ? s_pad.size[port] : 6;
            for (uint32_t i = 0; i < n; ++i) s_pad.buf[port][i] = reply[i];
        }
    }
    s_pad.pressed = pressed;
    /* B0:15's word holds what B0:16 answers, not the pad's reply: programs
       test its bits as held buttons. Byte stores: it need not be aligned. */
    if (s_pad.outdated_dest) memcpy(s_pad.outdated_dest, &pressed, 4);
}

static void pads_start(void) {
    s_pad.running = 1;
    IO16(0x104E) = 0x88;   /* 250 kHz */
    IO16(0x1048) = 0x000D; /* 8 bits, MUL1 */
    IO32(0x1074) = IO32(0x1074) | 1;
    cop0_sr_set((cop0_sr_get() & ~0x00400000u) | 0x401u);
}

/* ---------------------------------------------------------------- interrupt chains */

/* A program's interrupt entry: the first function runs on every interrupt;
   when it returns non-zero, the second runs with that value. */
struct IntEntry {
    struct IntEntry* next;
    uint32_t (*second)(uint32_t);
    uint32_t (*first)(void);
    uint32_t unused;
};
enum { INT_PRIORITIES = 4, INT_CHAIN_MAX = 32 };
static struct IntEntry* s_int_chain[INT_PRIORITIES];

static int in_ram_word(uint32_t a) {
    const uint32_t seg = a & 0xE0000000u;
    return (seg == 0 || seg == 0x80000000u || seg == 0xA0000000u) && (a & 0x1FFFFFFFu) < 0x200000u - 16 && !(a & 3);
}

static int int_chain_holds(const struct IntEntry* e) {
    for (int p = 0; p < INT_PRIORITIES; ++p)
        for (const struct IntEntry* q = s_int_chain[p]; q; q = q->next)
            if (q == e) return 1;
    return 0;
}

static uint32_t int_enqueue(uint32_t priority, uint32_t entry) {
    if (priority >= INT_PRIORITIES || !in_ram_word(entry))
        rom_fail("kernel: C0:02 SysEnqIntRP(%d, 0x%08x) has no such priority or entry", (int)priority, entry);
    struct IntEntry* e = (struct IntEntry*)entry;
    /* Queued twice it would point at itself and the dispatch never end. */
    if (int_chain_holds(e)) return 0;
    e->next = s_int_chain[priority];
    s_int_chain[priority] = e;
    return 0;
}

static uint32_t int_dequeue(uint32_t priority, uint32_t entry) {
    if (priority >= INT_PRIORITIES) return 0;
    for (struct IntEntry** link = &s_int_chain[priority]; *link; link = &(*link)->next) {
        if (*link == (struct IntEntry*)entry) {
            *link = (*link)->next;
            return 1;
        }
    }
    return 0;
}

/* Priority 0 first; the next entry is taken before the call, so an entry may
   dequeue itself. */
static void int_chains_run(void) {
    for (int p = 0; p < INT_PRIORITIES; ++p) {
        int walked = 0;
        for (struct IntEntry* e = s_int_chain[p]; e;) {
            struct IntEntry* next = e->next;
            if (++walked > INT_CHAIN_MAX || !in_ram_word((uint32_t)e))
                rom_fail("kernel: interrupt chain %d is broken at 0x%08x", p, (uint32_t)e);
            if (e->first) {
                const uint32_t r = e->first();
                if (r && e->second) e->second(r);
            }
            e = next;
        }
    }
}

/* ---------------------------------------------------------------- strings */

/* Null strings compare as the console's kernel has them: equal to each
   other, before any text. */
static int32_t rom_strncmp(const char* a, const char* b, uint32_t n) {
    if (!a || !b) return a == b ? 0 : a ? 1 : -1;
    for (; n; --n, ++a, ++b) {
        const uint8_t x = (uint8_t)*a, y = (uint8_t)*b;
        if (x != y) return (int32_t)x - (int32_t)y;
        if (!x) break;
    }
    return 0;
}

/* ---------------------------------------------------------------- exceptions */

/* The process block's address, and entry 40h of the A0 table in low RAM:
   what the kernel calls for an exception it does not serve. Programs
   overwrite that entry with their own handler. */
#define PCB_POINTER (*(volatile uint32_t*)0x80000108u)
#define UNRESOLVED_ENTRY (*(volatile uint32_t*)0x80000300u)

/* Words of a thread block, and of the register frame exc_entry hands over
   (the block from its r0 on). */
enum { TCB_IN_USE = 0x4000, TCB_EPC = 34, TCB_CAUSE = 38 };
enum { FRAME_V0 = 2, FRAME_A0 = 4, FRAME_EPC = 32, FRAME_SR = 35 };

static const uint32_t* s_custom_exit;
/* Whether the kernel acknowledges VBlank (B0:5B, the pad's handler) and the
   root counters 0-2 and 3 (VBlank) (C0:0A): programs that serve them
   themselves turn these off. */
static uint32_t s_clear_pad;
static uint32_t s_clear_rcnt[4];

static int block_address(uint32_t a) { return (a >> 21) == 0x400u && !(a & 3); }

/* As exc_entry finds it: word 0x108, then the process block's first word. */
static uint32_t* current_block(void) {
    const uint32_t pcb = PCB_POINTER;
    if (block_address(pcb)) {
        const uint32_t tcb = *(volatile uint32_t*)pcb;
        if (block_address(tcb)) return (uint32_t*)tcb;
    }
    return kernel_tcb;
}

static int code_address(uint32_t a) {
    return in_ram_word(a) || ((a & ~0x7FFFFu) == 0xBFC00000u && !(a & 3));
}

/* The R3000's names of its exception codes (Cause bits 2-6); 13 and above
   are reserved. */
static const char* exception_name(uint32_t code) {
    static const char* const k_names[] = {
        "interrupt", "TLB modification", "TLB miss on load", "TLB miss on store", "address error on load",
        "address error on store", "bus error on fetch", "bus error on data", "syscall", "breakpoint",
        "reserved instruction", "coprocessor unusable", "arithmetic overflow",
    };
    return code < sizeof k_names / sizeof k_names[0] ? k_names[code] : "reserved code";
}

/* The default entry 40h: one line naming the exception, where it happened
   (EPC; with BD set the branch before the faulting word) and, for an address
   error, the address refused; then the stop. */
static void unresolved_exception(void) {
    const uint32_t cause = exc_block[TCB_CAUSE], code = (cause >> 2) & 31;
    const uint32_t bd = cause >> 31;
    if (code >= 1 && code <= 5)
        rom_fail("kernel: exception %d (%s) at 0x%08x, BD %d, BadVaddr 0x%08x", (int)code, exception_name(code),
                 exc_block[TCB_EPC], (int)bd, cop0_badvaddr_get());
    rom_fail("kernel: exception %d (%s) at 0x%08x, BD %d", (int)code, exception_name(code), exc_block[TCB_EPC],
             (int)bd);
}

static uint32_t set_custom_exit(uint32_t record) {
    if (record && !in_ram_word(record))
        rom_fail("kernel: B0:19 SetCustomExitFromException(0x%08x) has no such record", record);
    s_custom_exit = (const uint32_t*)record;
    return 0;
}

static uint32_t change_clear_rcnt(uint32_t timer, uint32_t flag) {
    if (timer > 3) return 0;
    const uint32_t old = s_clear_rcnt[timer];
    s_clear_rcnt[timer] = flag;
    return old;
}

/* ---------------------------------------------------------------- tables */

static uint32_t stack_arg(const uint32_t* caller_sp, int index) { return caller_sp[index]; }

static void printf_call(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, const uint32_t* caller_sp) {
    uint32_t words[8] = {a1, a2, a3};
    for (int i = 3; i < 8; ++i) words[i] = stack_arg(caller_sp, i + 1);
    format_words((const char*)a0, words);
}

static void no_function(const char* table, uint32_t fn) {
    rom_fail("no kernel function %s:%02X", table, fn & 0xFF);
}

uint32_t kernel_a0(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t fn, const uint32_t* caller_sp) {
    switch (fn) {
        case 0x18: return (uint32_t)rom_strncmp((const char*)a0, (const char*)a1, a2);
        case 0x3C: rom_putchar((int)a0); return a0;
        case 0x3E: rom_puts((const char*)a0); return 0;
        case 0x3F: printf_call(a0, a1, a2, a3, caller_sp); return 0;
        case 0x44: icache_flush(); return 0;
        case 0x72: return 0; /* no CD handling to take out */
        default: no_function("A0", fn);
    }
    return 0;
}

uint32_t kernel_b0(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t fn, const uint32_t* caller_sp) {
    (void)caller_sp;
    switch (fn) {
        case 0x12:
            s_pad.buf[0] = (uint8_t*)a0;
            s_pad.size[0] = a1;
            s_pad.buf[1] = (uint8_t*)a2;
            s_pad.size[1] = a3;
            return 1;
        case 0x13: pads_start(); return 1;
        case 0x14: s_pad.running = 0; return 1;
        case 0x15:
            /* The word is the program's until the first VBlank writes it. */
            s_pad.outdated_dest = (uint8_t*)a1;
            s_pad.pressed = 0;
            pads_start();
            return 1;
        case 0x16: return s_pad.pressed;
        case 0x17: exc_return(current_block());
        case 0x18: s_custom_exit = 0; return 0;
        case 0x19: return set_custom_exit(a0);
        case 0x3D: rom_putchar((int)a0); return a0;
        case 0x3F: rom_puts((const char*)a0); return 0;
        case 0x5B: s_clear_pad = a0; return 0;
        default: no_function("B0", fn);
    }
    return 0;
}

uint32_t kernel_c0(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t fn, const uint32_t* caller_sp) {
    (void)a2; (void)a3; (void)caller_sp;
    switch (fn) {
        case 0x02: return int_enqueue(a0, a1);
        case 0x03: return int_dequeue(a0, a1);
        case 0x0A: return change_clear_rcnt(a0, a1);
        default: no_function("C0", fn);
    }
    return 0;
}

/* frame is the saved block from r0 on: changes to it are what the program
   gets back. Returns the custom exit record to take, or 0. */
uint32_t kernel_exception(uint32_t cause, uint32_t epc, uint32_t* frame) {
    const uint32_t code = (cause >> 2) & 31;
    if (code == 8) { /* SYSCALL */
        switch (frame[FRAME_A0]) {
            case 1: /* enter critical section: interrupts stay off after RFE */
                frame[FRAME_V0] = (frame[FRAME_SR] >> 2) & 1;
                frame[FRAME_SR] &= ~4u;
                break;
            case 2:
                frame[FRAME_SR] |= 4u | 0x400u;
                break;
            default:
                rom_fail("no kernel function SYSCALL:%02X", frame[FRAME_A0] & 0xFF);
        }
        frame[FRAME_EPC] = epc + 4;
        return 0;
    }
    if (code != 0) {
        /* A handler the program installed may resume: back as the block says. */
        uint32_t entry = UNRESOLVED_ENTRY;
        if (!code_address(entry)) entry = (uint32_t)unresolved_exception;
        ((void (*)(void))entry)();
        return 0;
    }
    /* Taken before the program's handlers, which may acknowledge their lines. */
    const uint32_t pending = IO32(0x1070) & IO32(0x1074);
    int_chains_run();
    uint32_t ack = 0;
    if (pending & 1) {
        pads_poll();
        if (s_clear_pad || s_clear_rcnt[3]) ack |= 1;
    }
    for (int t = 0; t < 3; ++t)
        if (s_clear_rcnt[t]) ack |= pending & (0x10u << t);
    /* Lines no handler here serves: acknowledged so they do not fire forever,
       unless the program's exit is there to serve them. */
    if (!s_custom_exit) ack |= pending & ~0x71u;
    if (ack) IO32(0x1070) = ~ack;
    return (uint32_t)s_custom_exit;
}

/* ---------------------------------------------------------------- reset */

static void put_vector(uint32_t at, uint32_t target, int reg) {
    volatile uint32_t* v = (volatile uint32_t*)at;
    const uint32_t lo = target & 0xFFFF;
    const uint32_t hi = (target >> 16) + ((lo & 0x8000) ? 1 : 0);
    v[0] = 0x3C000000u | ((uint32_t)reg << 16) | hi;                       /* lui reg, hi */
    v[1] = 0x24000000u | ((uint32_t)reg << 21) | ((uint32_t)reg << 16) | lo; /* addiu reg, reg, lo */
    v[2] = 0x00000008u | ((uint32_t)reg << 21);                             /* jr reg */
    v[3] = 0;
}

void kernel_install(void) {
    put_vector(0x80000080u, (uint32_t)exc_entry, 26);
    put_vector(0x800000A0u, (uint32_t)a0_entry, 8);
    put_vector(0x800000B0u, (uint32_t)b0_entry, 8);
    put_vector(0x800000C0u, (uint32_t)c0_entry, 8);
    memset(&s_pad, 0, sizeof s_pad);
    memset(s_int_chain, 0, sizeof s_int_chain);
    kernel_tcb[0] = TCB_IN_USE;
    kernel_pcb[0] = (uint32_t)kernel_tcb;
    PCB_POINTER = (uint32_t)kernel_pcb;
    UNRESOLVED_ENTRY = (uint32_t)unresolved_exception;
    s_custom_exit = 0;
    s_clear_pad = 1;
    for (int t = 0; t < 4; ++t) s_clear_rcnt[t] = 1;
}

static void devices_reset(void) {
    IO32(0x10F0) = 0x07654321; /* DMA priorities, channels off */
    IO32(0x10F4) = 0;
    /* The console's video standard survives the GPU reset, as a ROM built
       for its region would set it. */
    const uint32_t pal = (IO32(0x1814) >> 20) & 1;
    IO32(0x1814) = 0x00000000; /* GPU reset */
    IO32(0x1814) = 0x08000000u | (pal << 3);
    IO32(0x1814) = 0x03000001; /* display off */
    IO16(0x1DAA) = 0;          /* SPU off and muted */
    IO16(0x1D80) = 0;
    IO16(0x1D82) = 0;
    IO16(0x1D84) = 0;
    IO16(0x1D86) = 0;
    for (uint32_t t = 0; t < 3; ++t) {
        IO16(0x1104 + t * 16) = 0;
        IO16(0x1100 + t * 16) = 0;
    }
    IO32(0x1070) = 0;
}

void rom_main(void) {
    devices_reset();
    rom_puts(ROM_VERSION "\n");
    kernel_install();
    cop0_sr_set(0); /* exceptions now go to the RAM vector */

    volatile uint32_t* handover = (volatile uint32_t*)SIDELOAD_RECORD;
    if (handover[0] == SIDELOAD_MAGIC) {
        const uint32_t pc = handover[1], gp = handover[2], sp = handover[3] ? handover[3] : DEFAULT_STACK;
        handover[0] = 0;
        icache_flush();
        exe_enter(pc, gp, sp);
    }
    cd_boot();
    rom_break();
}
