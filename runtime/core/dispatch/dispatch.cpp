// Dispatch entry points and the dispatch loop of table-driven BIOS backends.
#include "runtime/core/dispatch/dispatch.h"

#include <cstdio>

#include "runtime/diag/hooks.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/core/dispatch/bios_hle.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/timing/icache.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/vsync_hle.h"
#include "runtime/include/psx_contract.h"

// Runs guest code by address. psx_dispatch and psx_dispatch_call hand over to the active backend,
// while psx_dispatch_loop drives a table-driven one: each turn records the target, zeroes cpu->pc,
// lets dispatch_one run one piece of code and takes the next address from cpu->pc. A call normally
// ends at stop_pc with the stack pointer it began with. When a return fits no such call,
// g_psx_call_bail makes nested loops return one by one until a level matches or the outermost loop
// carries on. g_psx_dispatch_depth tells the loops which is outermost, so every exit has to
// decrement it.
int32_t g_psx_dispatch_depth = 0;
uint64_t g_dispatch_static_hits = 0;
uint32_t g_debug_current_func_addr = 0;
int g_psx_call_bail = 0;
uint64_t g_psx_bail_first = 0;
uint64_t g_psx_bail_resolved = 0;
uint64_t g_psx_bail_flattened = 0;

void psx_dispatch(CPUState* cpu, uint32_t pc) {
    const PsxBiosBackend* b = psx_bios_active;
    if (b && b->dispatch) b->dispatch(cpu, pc);
}

void psx_dispatch_call(CPUState* cpu, uint32_t pc, uint32_t stop_pc) {
    const PsxBiosBackend* b = psx_bios_active;
    if (b && b->dispatch_call) b->dispatch_call(cpu, pc, stop_pc);
}

static constexpr uint32_t kRegT0 = 8;
static constexpr uint32_t kJrT0 = 0x01000008;

// Accounts for a stub instruction that is matched but not executed: first the cache fetch, then
// the cycle step. touched is a register bit mask, so t0 is bit 8 and the closing nop passes 0.
static void charge_stub_insn(CPUState* cpu, uint32_t address, uint32_t touched) {
    psx_icache_fetch(cpu, address);
    psx_cyc_step(cpu, touched);
}

// The A0/B0/C0 vectors are tiny trampolines; follow them without a table entry.
static int follow_vector_stub(CPUState* cpu, uint32_t pc, uint32_t phys) {
    const uint32_t w0 = cpu->read_word(phys);
    const uint32_t w1 = cpu->read_word(phys + 4);
    const uint32_t w2 = cpu->read_word(phys + 8);
    const uint32_t w3 = cpu->read_word(phys + 12);
    const uint32_t t0 = 1u << kRegT0;
    uint32_t target;
    // Long form: lui t0, addiu t0, jr t0, nop. All four words must match before anything is
    // charged or changed, so a refused stub leaves the CPU as it was for the later steps of
    // dispatch_one.
    if ((w0 >> 16) == 0x3C08 && (w1 >> 16) == 0x2508 && w2 == kJrT0 && w3 == 0) {
        // addiu sign-extends its immediate, so the low half can lower the upper one: 0x8001 and
        // 0x8000 give 0x80010000 - 0x8000 = 0x80008000.
        target = ((w0 & 0xFFFF) << 16) + (uint32_t)(int32_t)(int16_t)(w1 & 0xFFFF);
        charge_stub_insn(cpu, pc, t0);
        charge_stub_insn(cpu, pc + 4, t0);
        charge_stub_insn(cpu, pc + 8, t0);
        charge_stub_insn(cpu, pc + 12, 0);
    } else if ((w0 >> 16) == 0x2408 && w1 == kJrT0 && w2 == 0 && w3 == 0) {
        target = (uint32_t)(int32_t)(int16_t)(w0 & 0xFFFF);
        charge_stub_insn(cpu, pc, t0);
        charge_stub_insn(cpu, pc + 4, t0);
        charge_stub_insn(cpu, pc + 8, 0);
    } else {
        return 0;
    }
    // t0 keeps the target, as it would after the real stub.
    cpu->gpr[kRegT0] = target;
    cpu->pc = target;
    return 1;
}

// A kernel vector with nothing in it: no kernel was ever copied to RAM (a
// program side-loaded on a blank ROM). Running on would slide through zeros
// into whatever follows, so stop at the call.
static void stop_at_empty_vector(CPUState* cpu, uint32_t phys) {
    // One non-zero word is enough to carry on: the vector then holds code of another shape, which
    // dispatch_one handles like any other address.
    for (uint32_t off = 0; off < 16; off += 4)
        if (cpu->read_word(phys + off) != 0) return;
    char text[160];
    std::snprintf(text, sizeof text, "kernel call %02X function 0x%02X (t1): the vector at 0x%08X is empty, no kernel in RAM",
                  phys, cpu->gpr[9], phys);
    trap_crash(text);
}

// Subtracting after v >= lo cannot wrap, whereas lo + len could. A zero length matches nothing.
static inline int in_window(uint32_t v, uint32_t lo, uint32_t len) { return len != 0 && v >= lo && v - lo < len; }

// Turns a physical address into the table's key. RAM mirrors fold first (with a mask of 0x1FFFFF,
// 0x200500 becomes 0x500), then kernel ROM moves to its RAM address and shell RAM to its ROM
// address. Each window test sees the result of the step before.
static uint32_t lookup_key(const PsxBiosDispatchTable* t, uint32_t phys) {
    uint32_t key = phys < 0x800000 ? (phys & g_psx_ram_mask) : phys;
    if (in_window(key, t->kernel_rom_lo, t->kernel_rom_len)) key = key - t->kernel_rom_lo + t->kernel_ram_lo;
    if (in_window(key, t->shell_ram_lo, t->shell_len)) key = key - t->shell_ram_lo + t->shell_rom_lo;
    return key;
}

// Binary search, so entries must be sorted by ascending key. The signed bounds let high reach -1
// when the key lies below the first entry.
static const PsxBiosDispatchEntry* table_find(const PsxBiosDispatchTable* t, uint32_t key) {
    if (!t->entries || t->count == 0) return nullptr;
    int64_t low = 0, high = (int64_t)t->count - 1;
    while (low <= high) {
        const int64_t mid = (low + high) / 2;
        const uint32_t k = t->entries[mid].key;
        if (k > key)
            high = mid - 1;
        else if (k < key)
            low = mid + 1;
        else
            return &t->entries[mid];
    }
    return nullptr;
}

// Puts back the segment that a key belongs to: shell keys return to their RAM address at
// 0x80000000, ROM keys go to 0xA0000000 (0x1FC01234 becomes 0xBFC01234), and others stay bare.
static uint32_t canonical_address(const PsxBiosDispatchTable* t, uint32_t key) {
    if (in_window(key, t->shell_rom_lo, t->shell_len)) return 0x80000000u + t->shell_ram_lo + (key - t->shell_rom_lo);
    if ((key & 0x1FF80000u) == 0x1FC00000u) return (key & 0x1FFFFFFFu) | 0xA0000000u;
    return key;
}

// One dispatch after the trace: a mod's guest function, the BIOS HLE hook, the A0/B0/C0
// vectors, an override, changed code, the backend's table, then untranslated code or the
// unknown-target report. Leaves the next address in cpu->pc.
static void dispatch_one(const PsxBiosDispatchTable* t, CPUState* cpu, uint32_t pc, uint32_t stop_pc) {
    const uint32_t phys = pc & 0x1FFFFFFFu;

    if (g_psx_mod_guest_functions && psx_mod_dispatch_guest_function(cpu, pc)) return;
    if (g_psx_bios_hle_hook && g_psx_bios_hle_hook(cpu, phys)) {
        // The hook did the function's work on the host, so control goes to the return address as
        // after jr ra.
        cpu->pc = cpu->gpr[31];
        return;
    }
    if (phys == 0xA0 || phys == 0xB0 || phys == 0xC0) {
        if (follow_vector_stub(cpu, pc, phys)) return;
        stop_at_empty_vector(cpu, phys);
    }
    if (g_psx_func_override_hook && g_psx_func_override_hook(cpu, phys)) {
        cpu->pc = cpu->gpr[31];
        return;
    }
    // lookup_key maps the shell's RAM window to shell ROM entries, so after game start the RAM
    // contents must get their chance before the table does. If dirty_ram_dispatch declines, the
    // table is still tried.
    if ((fntrace_is_game_started() && in_window(phys, t->shell_ram_lo, t->shell_len)) ||
        (psx_game_address_in_text(pc) && dirty_ram_is_dirty(phys))) {
        if (dirty_ram_dispatch(cpu, pc, stop_pc)) return;
    }

    const uint32_t key = lookup_key(t, phys);
    const PsxBiosDispatchEntry* e = table_find(t, key);
    // Inside the bless range an entry counts only with the kernel check's consent. Dropping it
    // sends the call on to dirty_ram_dispatch.
    if (e && key >= t->bless_ram_lo && key < t->bless_ram_hi && !psx_kernel_bless_dispatchable(key)) e = nullptr;
    if (e && e->fn) {
        g_debug_current_func_addr = key;
        debug_server_trace_dispatch(key);
        const uint32_t canonical = canonical_address(t, key);
        // Only notes a call made through another segment, such as 0x9FC01234 for 0xBFC01234. The
        // function runs either way.
        if (canonical != 0 && ((canonical ^ pc) & 0xE0000000u) != 0)
            psx_segment_miss_record_kind(pc, canonical, cpu->gpr[31], cpu->gpr[29], (uint32_t)g_frame_count, PSX_SEGMENT_MISS_KIND_BIOS);
        e->fn(cpu);
        ++g_dispatch_static_hits;
        return;
    }
    if (dirty_ram_dispatch(cpu, pc, stop_pc)) return;
    if (t->run_untranslated && t->run_untranslated(cpu, pc, stop_pc)) return;
    psx_unknown_dispatch(cpu, pc, key);
}

static inline int in_scratchpad(uint32_t sp) { return sp >= 0x1F800000u && sp <= 0x1F8003FFu; }

void psx_dispatch_loop(const PsxBiosDispatchTable* t, CPUState* cpu, uint32_t pc, uint32_t stop_pc) {
    const int outer = g_psx_dispatch_depth == 0;
    ++g_psx_dispatch_depth;
    // The return address alone cannot identify this call, since a recursive one may share it. The
    // stack pointer tells them apart.
    const uint32_t sp0 = cpu->gpr[29];

    for (;;) {
        fntrace_record(cpu, pc);
        // Zero marks "no next address", so a stale pc cannot pass for a new target.
        cpu->pc = 0;
        dispatch_one(t, cpu, pc, stop_pc);
        psx_rfe_escape_check(cpu);

        const uint32_t next = cpu->pc;
        if (g_psx_call_bail) {
            // A bail started deeper down ends here if its return address and stack pointer are
            // those of this call.
            if (stop_pc != 0 && next == stop_pc && cpu->gpr[29] == sp0) {
                g_psx_call_bail = 0;
                ++g_psx_bail_resolved;
                break;
            }
            if (!outer) {
                --g_psx_dispatch_depth;
                return;
            }
            // No loop is left to unwind to, so the pending address becomes a plain jump.
            g_psx_call_bail = 0;
            ++g_psx_bail_flattened;
            pc = next;
            continue;
        }
        if (next == 0) {
            if (stop_pc == 0) {
                --g_psx_dispatch_depth;
                if (outer) psx_check_interrupts(cpu);
                return;
            }
            if (cpu->gpr[29] == sp0 && cpu->gpr[31] == stop_pc) break;
            // The callee left without returning to its caller: unwind to the
            // level whose call this return matches.
            ++g_psx_bail_first;
            g_psx_call_bail = 1;
            cpu->pc = cpu->gpr[31];
            if (!outer) {
                --g_psx_dispatch_depth;
                return;
            }
            g_psx_call_bail = 0;
            ++g_psx_bail_flattened;
            pc = cpu->gpr[31];
            continue;
        }
        if (next != stop_pc) {
            pc = next;
            continue;
        }
        if (cpu->gpr[29] == sp0) break;
        // A function may return with its stack moved between RAM and the scratchpad. The pointers
        // then differ, and ra together with the change of region is accepted instead.
        if (cpu->gpr[31] == stop_pc && in_scratchpad(sp0) != in_scratchpad(cpu->gpr[29])) break;
        // stop_pc was reached at another stack depth, as when an inner recursive call returns, so
        // the code there runs as an ordinary target.
        pc = stop_pc;
    }

    cpu->pc = 0;
    --g_psx_dispatch_depth;
    if (outer) {
        psx_check_interrupts_at(cpu, stop_pc);
        // The interrupt check may set pc. Coming back to stop_pc means nothing is pending, and
        // callers see that as 0.
        if (cpu->pc == stop_pc) cpu->pc = 0;
    }
}

extern "C" void psx_dispatch_power_on_reset(void) {
    // A leftover depth would make the next loop take itself for a nested one and return on a bail
    // instead of flattening it.
    g_psx_dispatch_depth = 0;
    g_dispatch_static_hits = 0;
    g_debug_current_func_addr = 0;
    g_psx_call_bail = 0;
    g_psx_bail_first = g_psx_bail_resolved = g_psx_bail_flattened = 0;
}
