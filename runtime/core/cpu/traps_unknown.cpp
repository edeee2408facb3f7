// Unknown code: the exception sentinel, trampoline shapes, and the reports.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/host/env.h"
#include "runtime/include/cpu_state.h"

// Settles what happens when dispatch has no route for an address. psx_unknown_dispatch first
// handles the exception sentinel and the PCs that simply end the run of code, then stops on a
// misaligned target, then tries to read the code at pc as a known jump stub. What is left is
// recorded, and either halts with a report or goes on with cpu->pc = 0, depending on the fail-fast
// switch. The order matters: the stub matcher reads guest words at pc, and a stub it can follow
// must not be recorded as unknown.
uint64_t g_sentinel_reach_traps = 0;
uint64_t g_async_rfe_fire_count = 0;
uint32_t g_sentinel_reach_async = 0;

// On unless the variable is 0; the power-on reset does not touch it.
static const EnvFlag s_fail_fast{"PSX_FAIL_FAST_UNKNOWN_DISPATCH", ENV_UNLESS_0, 1};

static int fail_fast_enabled(void) { return s_fail_fast.get(); }

void traps_unknown_power_on_reset(void) {
    g_sentinel_reach_traps = 0;
    g_async_rfe_fire_count = 0;
    g_sentinel_reach_async = 0;
}

// ---------------------------------------------------------------- trampolines

static inline uint32_t op_of(uint32_t w) { return w >> 26; }
static inline uint32_t rs_of(uint32_t w) { return (w >> 21) & 31; }
static inline uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }
static inline uint32_t rd_of(uint32_t w) { return (w >> 11) & 31; }
static inline uint32_t sa_of(uint32_t w) { return (w >> 6) & 31; }
// Sign-extends the immediate: 0xFFFC becomes 0xFFFFFFFC, so adding it subtracts 4.
static inline uint32_t imm_s(uint32_t w) { return uint32_t(int32_t(int16_t(w & 0xFFFF))); }
static inline uint32_t jr_of(uint32_t rs) { return (rs << 21) | 0x08; }
// The mask leaves out only the rs field, so JR through any register matches, while JALR (function
// 0x09) does not.
static inline bool is_jr(uint32_t w) { return (w & 0xFC1FFFFFu) == 0x08; }

// LUI rt,hi then ORI/ADDIU rt,rt,lo; 0 when w0/w1 are not that pair.
static bool lui_pair(uint32_t w0, uint32_t w1, uint32_t* rt, uint32_t* value) {
    if (op_of(w0) != 0x0F || rs_of(w0) != 0) return false;
    uint32_t r = rt_of(w0);
    // Both halves must build the same register, or the value would not be what the later JR jumps
    // to.
    if (rs_of(w1) != r || rt_of(w1) != r) return false;
    uint32_t hi = (w0 & 0xFFFF) << 16;
    // ORI fills the low half as it is, while ADDIU sign-extends it: hi 0x80010000 with 0x8000
    // gives 0x80018000 by ORI but 0x80008000 by ADDIU.
    if (op_of(w1) == 0x0D) *value = hi | (w1 & 0xFFFF);
    else if (op_of(w1) == 0x09) *value = hi + imm_s(w1);
    else return false;
    *rt = r;
    return true;
}

// Matches the words at pc against fixed stub shapes, from the shortest to the longest, and works
// out the jump target without running them. *target is written only on a match, so the caller can
// go on to report the address after a false.
static bool follow_trampoline(CPUState* cpu, uint32_t pc, uint32_t* target) {
    const uint32_t w0 = cpu->read_word(pc);
    const uint32_t w1 = cpu->read_word(pc + 4);
    const uint32_t w2 = cpu->read_word(pc + 8);
    if (is_jr(w0)) {
        *target = cpu->gpr[rs_of(w0)];
        return true;
    }
    // J keeps the top four bits of the PC: word 0x08004000 at 0x80001000 goes to 0x80010000.
    if (op_of(w0) == 0x02) {
        *target = (pc & 0xF0000000u) | ((w0 & 0x03FFFFFFu) << 2);
        return true;
    }
    // ADDIU rt,zero,imm then JR rt, the usual form of a BIOS call stub: 0x240A00B0 loads 0xB0 into
    // $t2, and the target is 0xB0.
    if ((w0 & 0xFFE00000u) == 0x24000000u && w1 == jr_of(rt_of(w0))) {
        *target = imm_s(w0);
        // The JR's delay slot runs before the target does, and in a BIOS stub it loads the
        // function number, so its effect is applied here. Register 0 is left out to keep $zero at
        // 0.
        if ((w2 & 0xFFE00000u) == 0x24000000u && rt_of(w2) != 0) cpu->gpr[rt_of(w2)] = imm_s(w2);
        return true;
    }
    uint32_t rt = 0, base = 0;
    if (!lui_pair(w0, w1, &rt, &base)) return false;
    if (w2 == jr_of(rt)) {
        *target = base;
        return true;
    }
    // Jump table: SLL rd,rt2,2 / ADD(U) rt,rt,rd / LW rt,imm(rt) / [NOP] / JR rt.
    if (op_of(w2) != 0 || (w2 & 0x3F) != 0 || sa_of(w2) != 2 || rs_of(w2) != 0) return false;
    const uint32_t rd = rd_of(w2), rt2 = rt_of(w2);
    const uint32_t w3 = cpu->read_word(pc + 12);
    const uint32_t w4 = cpu->read_word(pc + 16);
    const uint32_t w5 = cpu->read_word(pc + 20);
    // 0x20 is ADD and 0x21 is ADDU. The register checks make sure that the scaled index is added
    // to the table base and that the sum lands back in rt.
    const uint32_t funct3 = w3 & 0x3F;
    if (op_of(w3) != 0 || (funct3 != 0x20 && funct3 != 0x21) || sa_of(w3) != 0 || rd_of(w3) != rt ||
        rs_of(w3) != rt || rt_of(w3) != rd)
        return false;
    if (op_of(w4) != 0x23 || rs_of(w4) != rt || rt_of(w4) != rt) return false;
    bool jumps = w5 == jr_of(rt);
    // A NOP may fill the load delay slot of the LW, which puts the JR one word later.
    if (!jumps && w5 == 0) jumps = cpu->read_word(pc + 24) == jr_of(rt);
    if (!jumps) return false;
    *target = cpu->read_word(base + 4 * cpu->gpr[rt2]);
    return true;
}

// ---------------------------------------------------------------- misaligned-target report

static constexpr size_t k_report_cap = 16384;

// Collects registers, the latest dispatches and the places in RAM that hold the bad address, then
// halts. The buffer is static, which keeps its 16 KB off the stack.
[[noreturn]] static void misaligned_target_report(CPUState* cpu, uint32_t pc, uint32_t key) {
    static char text[k_report_cap];
    size_t n = 0;
    auto add = [&](const char* fmt, auto... args) {
        if (n >= k_report_cap) return;
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"  // every caller passes a literal
#endif
        int w = std::snprintf(text + n, k_report_cap - n, fmt, args...);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
        // snprintf returns the length it wanted to write, so a cut-off line would push n past the
        // end. Clamping to the last byte keeps text + n inside the buffer.
        if (w > 0) n = n + size_t(w) < k_report_cap ? n + size_t(w) : k_report_cap - 1;
    };
    const uint32_t aligned = pc & ~3u;
    add("DISPATCH FATAL: misaligned target 0x%08X\n  aligned form: 0x%08X\n  physical:     0x%08X\n"
        "  cpu->pc:      0x%08X\n  $ra:          0x%08X\n  $t9:          0x%08X\n  $v0:          0x%08X\n"
        "  $a0:          0x%08X\n  $a1:          0x%08X\n  $a2:          0x%08X\n  $a3:          0x%08X\n"
        "  COP0_EPC:     0x%08X\n  COP0_SR:      0x%08X\n  COP0_Cause:   0x%08X\n",
        pc, aligned, key, cpu->pc, cpu->gpr[31], cpu->gpr[25], cpu->gpr[2], cpu->gpr[4], cpu->gpr[5], cpu->gpr[6],
        cpu->gpr[7], cpu->cop0[PSX_COP0_EPC], cpu->cop0[PSX_COP0_SR], cpu->cop0[PSX_COP0_CAUSE]);
    const uint64_t seq = crash_trace_dispatch_seq_get();
    // Before 32 dispatches have run, only those that exist are listed. With seq = 100 the tail
    // covers 68 to 99, oldest first.
    const int tail = int(seq < 32 ? seq : 32);
    add("\n  dispatch_tail (last %d of %llu):\n", tail, (unsigned long long)seq);
    for (int i = 0; i < tail && n <= 16335; i++) {
        uint64_t s = seq - uint64_t(tail) + uint64_t(i);
        add("    [%3d] 0x%08X\n", i, crash_trace_dispatch_ring_get(uint32_t(s & 0xFFFF)));
    }
    const uint8_t* ram = memory_get_ram_ptr();
    const uint32_t ram_bytes = g_psx_ram_size;
    // The first pass looks for the address as jumped to, the second for its word-aligned form. A
    // hit may be the pointer or table entry that the jump was loaded from.
    for (int pass = 0; pass < 2; pass++) {
        const uint32_t want = pass == 0 ? pc : aligned;
        if (pass == 1 && aligned == pc) break;
        add("\n  RAM scan for 0x%08X:\n", want);
        int found = 0;
        // Checks whole aligned words only, and stops after 16 hits or when the buffer is nearly
        // full. Without a RAM pointer the loop is skipped and the report says not found.
        for (uint32_t off = 0; ram && off + 4 <= ram_bytes && found < 16 && n <= 16319; off += 4) {
            uint32_t v;
            std::memcpy(&v, ram + off, 4);
            if (v != want) continue;
            add("    RAM[0x%08X] = 0x%08X\n", 0x80000000u + off, v);
            found++;
        }
        if (!found) add("    (not found in live PSX RAM)\n");
    }
    // Printed and flushed first, as trap_crash does not come back.
    std::fputs(text, stderr);
    std::fflush(stderr);
    trap_crash(text);
}

// ---------------------------------------------------------------- unknown dispatch

extern "C" void psx_unknown_dispatch(CPUState* cpu, uint32_t pc, uint32_t key) {
    // Inside an exception the sentinel means that the handler is done, so control leaves through
    // the exception longjmp. Outside one, execution goes on at the pending async resume PC; if
    // that is 0, the sentinel is treated like any other address by the checks below.
    if (pc == PSX_EXCEPTION_SENTINEL) {
        if (in_exception) {
            cpu->pc = 0;
            psx_exception_longjmp();
            return;
        }
        g_sentinel_reach_traps++;
        // Holds the resume PC seen at the latest such arrival, 0 when none was pending.
        g_sentinel_reach_async = g_async_rfe_resume_pc;
        if (g_async_rfe_resume_pc != 0) {
            g_async_rfe_fire_count++;
            cpu->pc = g_async_rfe_resume_pc;
            return;
        }
    } else if (pc == 0) {
        g_pc0_reason = 4;
        cpu->pc = 0;
        return;
    }
    if (key == 0xE10) {
        cpu->pc = 0;
        return;
    }
    // Comes before the stub matcher, which reads instruction words at pc. Does not return.
    if (pc & 3) misaligned_target_report(cpu, pc, key);
    uint32_t target = 0;
    if (follow_trampoline(cpu, pc, &target)) {
        cpu->pc = target;
        return;
    }
    // Recorded before the fail-fast test, so the address is logged whether the run stops or goes
    // on.
    psx_unknown_dispatch_record(pc, key, cpu->gpr[31], cpu->gpr[4], cpu->gpr[5]);
    if (fail_fast_enabled()) {
        psx_crash_trace_dump("fail_fast_unknown_dispatch", nullptr);
        char text[1024];
        std::snprintf(text, sizeof text,
                      "FAIL-FAST unknown dispatch: addr=0x%08X phys=0x%08X ra=0x%08X a0=0x%08X a1=0x%08X \xE2\x80\x94 "
                      "see psx_last_run_report.json\n(codegen discovery gap: if addr is BIOS ROM, seed it \xE2\x80\x94 "
                      "codegen/seeds/ \xE2\x80\x94 and regen; PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 to survive-and-log "
                      "instead)\n",
                      pc, key, cpu->gpr[31], cpu->gpr[4], cpu->gpr[5]);
        // An address with code the interpreter refused: the last line names that code.
        char line[160];
        if (interp_unsupported_line(pc, line, sizeof line)) {
            // snprintf ended the text inside the buffer, so at least one byte is left here and the
            // extra line is cut if it does not fit.
            const size_t n = std::strlen(text);
            std::snprintf(text + n, sizeof text - n, "%s", line);
        }
        trap_crash(text);
    }
    // With fail-fast off the run goes on, leaving the same reason and PC as a dispatch to address
    // 0.
    g_pc0_reason = 4;
    cpu->pc = 0;
}
