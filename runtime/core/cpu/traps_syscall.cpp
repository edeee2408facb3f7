// SYSCALL, BREAK, overflow and address-error stops, and the crash file.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/game_sites.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/include/cpu_state.h"

// ---------------------------------------------------------------- crash file

static char s_crash_path[1024] = "psx_crash.txt";

extern "C" void traps_set_crash_path(const char* path) {
    std::snprintf(s_crash_path, sizeof s_crash_path, "%s", (path && *path) ? path : "psx_crash.txt");
}

extern "C" void trap_crash(const char* message) {
    const char* text = message ? message : "(fatal)";
    if (FILE* f = std::fopen(s_crash_path, "we")) {
        std::fputs(text, f);
        std::fputc('\n', f);
        std::fclose(f);
    }
    psx_fatal_halt(text);
}

[[noreturn]] static void crash_fmt(const char* fmt, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    trap_crash(text);
}

// ---------------------------------------------------------------- thread blocks

static int tcb_valid(CPUState* cpu, uint32_t tcb) {
    uint32_t base = cpu->read_word(0x110);
    uint32_t size = cpu->read_word(0x114);
    if (size == 0 || tcb < base) return 0;
    uint32_t off = tcb - base;
    return off < size && off % 192 == 0;
}

static uint32_t current_tcb(CPUState* cpu) {
    uint32_t pcb = cpu->read_word(0x108);
    return pcb ? cpu->read_word(pcb) : 0;
}

static inline uint32_t sr_pop(uint32_t sr) { return (sr & ~0x3Fu) | ((sr >> 2) & 0x0Fu); }
static inline uint32_t sr_push(uint32_t sr) { return (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu); }

// ChangeThread from inside the exception handler: leave the handler into the
// current block's saved context (the target is not used).
static void change_thread_in_handler(CPUState* cpu) {
    uint32_t cur = current_tcb(cpu);
    if (cur && tcb_valid(cpu, cur)) {
        for (uint32_t r = 1; r < 32; r++) cpu->gpr[r] = cpu->read_word(cur + 0x0C + 4 * (r - 1));
        cpu->hi = cpu->read_word(cur + 0x8C);
        cpu->lo = cpu->read_word(cur + 0x90);
        cpu->cop0[PSX_COP0_SR] = sr_pop(cpu->read_word(cur + 0x94));
        uint32_t resume = cpu->read_word(cur + 0x88);
        cpu->pc = resume ? resume : cpu->cop0[PSX_COP0_EPC];
    } else {
        cpu->cop0[PSX_COP0_SR] = sr_pop(cpu->cop0[PSX_COP0_SR]);
        cpu->pc = cpu->cop0[PSX_COP0_EPC];
    }
    g_exc_escape_reason = 2;
    g_rfe_escape_pending = 0;
    psx_exception_longjmp();
}

// ---------------------------------------------------------------- entry points

// SYSCALL; the guest's own handler is run nested (native code goes on after
// the call once it returns) or, from the interpreter, jumped to.
static int syscall_raise(CPUState* cpu, bool jump) {
    uint32_t& sr = cpu->cop0[PSX_COP0_SR];
    const uint32_t a0 = cpu->gpr[4];
    switch (a0) {
        case 1:  // EnterCriticalSection
            cpu->gpr[2] = sr & 1;
            sr &= ~1u;
            g_pc0_reason = 3;
            cpu->pc = 0;
            return 0;
        case 2:  // ExitCriticalSection
            sr |= 0x401u;
            g_pc0_reason = 3;
            cpu->pc = 0;
            return 0;
        case 3: {  // ChangeThread
            const uint32_t target = cpu->gpr[5];
            debug_server_log_thread_event(in_exception ? THREAD_EV_SYSCALL_CHANGE_IN_HANDLER : THREAD_EV_SYSCALL_CHANGE, cpu, current_tcb(cpu), target, cpu->pc);
            if (in_exception) {
                change_thread_in_handler(cpu);
                cpu->pc = 0;  // no delivery to leave
                return 0;
            }
            if (psx_sched_change_thread(cpu, target)) return 1;
            cpu->pc = 0;
            return 0;
        }
        default:
            break;
    }
    if (cpu->read_word(0x80000080u) == 0) crash_fmt("SYSCALL %u with no handler @ PC=0x%08X", a0, cpu->pc);
    const uint32_t vector = psx_exception_enter(cpu, cpu->pc, 8);
    if (jump)
        cpu->pc = vector;
    else
        psx_irq_dispatch_handler(cpu, vector);
    return 1;
}

extern "C" int psx_syscall(CPUState* cpu, uint32_t) { return syscall_raise(cpu, false); }

extern "C" int psx_syscall_jump(CPUState* cpu, uint32_t) { return syscall_raise(cpu, true); }

uint32_t g_psx_delay_slot_branch = 0;

extern "C" uint32_t psx_exception_enter(CPUState* cpu, uint32_t pc, uint32_t code) {
    const uint32_t branch = g_psx_delay_slot_branch;
    g_psx_delay_slot_branch = 0;
    // A handler that resumes at EPC must run the branch again, not only its slot.
    const bool bd = branch != 0 && branch + 4 == pc;
    uint32_t* c0 = cpu->cop0;
    c0[PSX_COP0_EPC] = bd ? branch : pc;
    c0[PSX_COP0_CAUSE] = (c0[PSX_COP0_CAUSE] & 0x7FFFFF83u) | ((code & 31) << 2) | (bd ? 0x80000000u : 0u);
    c0[PSX_COP0_SR] = sr_push(c0[PSX_COP0_SR]);
    return (c0[PSX_COP0_SR] & (1u << 22)) ? 0xBFC00180u : 0x80000080u;
}

static int s_break_exceptions = 0;

extern "C" void psx_break_exceptions_set(int on) { s_break_exceptions = on ? 1 : 0; }

// Raises exception code at pc into the guest's RAM vector: cpu->pc becomes
// the vector, as the CPU jumps there. A handler run nested instead would leave
// one dispatch level behind per fault when it resumes elsewhere with JR + RFE,
// and a program that takes many would trip the recursion guard. 0 (nothing
// changed) when it cannot be raised.
static int raise_into_ram_vector(CPUState* cpu, uint32_t pc, uint32_t code) {
    uint32_t& sr = cpu->cop0[PSX_COP0_SR];
    if (!s_break_exceptions || (sr & (1u << 22)) || (pc & 0x1FFFFFFFu) >= g_psx_ram_size) return 0;
    if (cpu->read_word(0x80000080u) == 0) return 0;
    cpu->pc = psx_exception_enter(cpu, pc, code);
    return 1;
}

extern "C" int psx_break_raise(CPUState* cpu) { return raise_into_ram_vector(cpu, cpu->pc, 9); }

extern "C" int psx_address_error_raise(CPUState* cpu, uint32_t pc, uint32_t address, uint32_t code) {
    const uint32_t bad = cpu->cop0[PSX_COP0_BADVADDR];
    cpu->cop0[PSX_COP0_BADVADDR] = address;
    if (raise_into_ram_vector(cpu, pc, code)) return 1;
    cpu->cop0[PSX_COP0_BADVADDR] = bad;
    return 0;
}

extern "C" int psx_reserved_raise(CPUState* cpu, uint32_t pc) { return raise_into_ram_vector(cpu, pc, 10); }

extern "C" void psx_break(CPUState*, uint32_t code, uint32_t pc) {
    crash_fmt("BREAK @ PC=0x%08X, code=0x%05X", pc, code & 0xFFFFF);
}

extern "C" void psx_arith_overflow(CPUState* cpu) { crash_fmt("OVERFLOW @ PC=0x%08X", cpu->pc); }

// Misaligned-address reports made since power-on.
static int s_unaligned_hits = 0;

void traps_syscall_power_on_reset(void) {
    s_unaligned_hits = 0;
    s_break_exceptions = 0;
}

extern "C" void psx_unaligned_access(CPUState* cpu, uint32_t address, uint32_t pc) {
    char text[1024];
    size_t n = 0;
    auto add = [&](const char* fmt, auto... args) {
        if (n >= sizeof text) return;
        int w = std::snprintf(text + n, sizeof text - n, fmt, args...);
        if (w > 0) n += size_t(w);
    };
    s_unaligned_hits++;
    add("ADEL: addr=0x%08X PC=0x%08X ra=0x%08X v0=0x%08X a0=0x%08X t9=0x%08X (hit #%d)\n  Callback table at 0x800DFEE0:",
        address, pc, cpu->gpr[31], cpu->gpr[2], cpu->gpr[4], cpu->gpr[25], s_unaligned_hits);
    for (uint32_t i = 0; i <= 10; i++) add(" [%d]=0x%08X", int(i), cpu->read_word(k_game_callback_table + 4 * i));
    add("\n  Mask=0x%08X s0=0x%08X s1=0x%08X s2=0x%08X", cpu->read_word(k_game_callback_mask), cpu->gpr[16], cpu->gpr[17],
        cpu->gpr[18]);
    trap_crash(text);
}
