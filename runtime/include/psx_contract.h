// The generated-code contract: the globals generated functions write, the
// runtime entry points they call, and the contract routines of which every
// generated source file carries its own inline copy (namespace psx_contract).
// A file that defines PSX_CONTRACT_INLINE before including this header calls
// the inline copies unqualified, as generated code does; every other file
// gets the runtime's own routines of the same names (runtime/core/cycles.h).
// Both forms must give exactly the same counts.
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/include/cpu_state.h"

extern "C" {
// Guest address of the store instruction now executing.
extern uint32_t g_debug_last_store_pc;
// Last function entered.
extern uint32_t g_psx_last_fn_entry;

// Cycles posted so far. Charges still held in g_psx_cyc_batch or in the local accumulator are
// missing from it until psx_cyc_batch_flush runs.
extern uint64_t psx_cycle_count;
extern uint32_t g_psx_cyc_batch;
// Batch size at which pending cycles are posted, chosen when an empty batch takes its first
// undeferred charge; posting resets it to 0.
extern uint32_t g_psx_cyc_batch_limit;
// While above 0, charges pile up in the batch without a deadline check.
extern int32_t g_psx_cyc_bb_defer;
// When set, ordinary charges go to this counter instead of the batch; null means none is in use.
extern uint32_t* g_psx_cyc_local_acc;
// 0 means no deadline is known, so each posting outside device service calls the service routine.
extern uint64_t psx_next_service_cycle;
extern int psx_in_device_service;
extern int g_event_step_conservative;
extern int g_ls_replay_active;
extern int g_ls_mode;
extern int g_ds_recording;
// Cycle scale in 16.16 fixed point; 65536 is 1.0 and skips the scaling.
extern uint32_t g_psx_gcs_recip_q16;
extern uint32_t g_psx_gcs_frac;
extern uint32_t g_psx_gcs_batch;
// Negative means undecided: the load path then asks psx_load_delay_enabled.
extern int32_t g_psx_load_delay;
extern uint8_t* g_psx_ram_base;
extern uint32_t g_psx_ram_mask;

// Runtime entry points generated code calls.
void psx_devices_service_deadline(void);
void psx_advance_cycles_slow(uint32_t n);
int psx_load_delay_enabled(void);
uint32_t psx_cyc_load_word_slow(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask);
uint32_t psx_cyc_load_half_slow(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask);
uint32_t psx_cyc_load_byte(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask);
uint32_t psx_cyc_lwc2_read(CPUState* cpu, uint32_t address);
void psx_icache_fetch(CPUState* cpu, uint32_t address);
uint32_t psx_mult_latency_s(uint32_t x);
uint32_t psx_mult_latency_u(uint32_t x);
void psx_muldiv_set(CPUState* cpu, uint32_t latency);
void psx_muldiv_stall(CPUState* cpu);
void psx_gte_stall(CPUState* cpu);
void psx_gte_read(CPUState* cpu, uint32_t dest);
}

namespace psx_contract {

// Relaxed so a watchdog thread may read the count; a plain store on x86-64.
static inline void psx_count_store(uint64_t v) { __atomic_store_n(&psx_cycle_count, v, __ATOMIC_RELAXED); }

static inline bool psx_contract_exact_stepping() { return g_ls_replay_active || g_event_step_conservative; }

// The count is stored before the service call, so the service routine sees the new time. The
// psx_in_device_service test keeps cycles charged during a service from starting another one.
static inline void psx_contract_add_and_service(uint64_t n) {
    psx_count_store(psx_cycle_count + n);
    if (!psx_in_device_service && (psx_next_service_cycle == 0 || psx_cycle_count >= psx_next_service_cycle))
        psx_devices_service_deadline();
}

// Carries the fraction between calls so that rounding loses nothing over time. With a factor of
// 32768 and no fraction, charging 3 twice returns 1, then 2: 3 in all for 6.
static inline uint32_t psx_contract_scale(uint32_t n) {
    uint64_t t = uint64_t(g_psx_gcs_frac) + uint64_t(n) * g_psx_gcs_recip_q16;
    g_psx_gcs_frac = uint32_t(t & 0xFFFFu);
    return uint32_t(t >> 16);
}

// Posts n together with the pending batch. The batch is cleared first, so a service routine that
// charges cycles cannot post it twice; if the sum would wrap 32 bits, the batch is posted on its
// own.
static inline void psx_advance_cycles(uint32_t n) {
    uint32_t b = g_psx_cyc_batch;
    if (b) {
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
        if (uint32_t(b + n) < b) psx_contract_add_and_service(b);
        else n = b + n;
    }
    if (psx_contract_exact_stepping()) {
        psx_advance_cycles_slow(n);
        return;
    }
    psx_contract_add_and_service(n);
}

static inline void psx_cpu_charge(uint32_t n) {
    if (g_psx_gcs_recip_q16 != 65536u) {
        n = psx_contract_scale(n);
        if (!n) return;
    }
    psx_advance_cycles(n);
}

// Holds small charges back without passing a deadline unnoticed. With the count at 990 and the
// deadline at 1000 the limit is 10: charges of 4 and 4 wait, and a third makes 12, which posts
// 1002 and runs the service. A missing or passed deadline gives limit 1, so any nonzero charge
// posts at once.
static inline void psx_contract_batch_limit_rule(uint32_t n) {
    uint32_t b = g_psx_cyc_batch;
    if (uint32_t(b + n) < b) {
        psx_advance_cycles(n);
        return;
    }
    if (b == 0) {
        uint64_t dl = psx_next_service_cycle;
        uint32_t limit = 1;
        if (dl != 0 && dl > psx_cycle_count) {
            uint64_t d = dl - psx_cycle_count;
            limit = d < 64 ? uint32_t(d) : 64u;
        }
        g_psx_cyc_batch_limit = limit;
    }
    if (b + n < g_psx_cyc_batch_limit) {
        g_psx_cyc_batch = b + n;
        return;
    }
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    psx_contract_add_and_service(uint64_t(b) + n);
}

// The order of the tests decides where a charge goes: scaling, exact stepping, device service,
// local accumulator, deferral, then the limit rule. Scaled charges with batching on go straight to
// the limit rule, past the accumulator and deferral, unless stepping is exact or a service is
// running.
static inline void psx_cyc_charge(uint32_t n) {
    if (g_psx_gcs_recip_q16 != 65536u) [[unlikely]] {
        if (!g_psx_gcs_batch) {
            psx_cpu_charge(n);
            return;
        }
        n = psx_contract_scale(n);
        if (!n) return;
        if (!psx_contract_exact_stepping() && !psx_in_device_service) {
            psx_contract_batch_limit_rule(n);
            return;
        }
    }
    if (psx_contract_exact_stepping()) [[unlikely]] {
        psx_advance_cycles(n);
        return;
    }
    if (psx_in_device_service) [[unlikely]] {
        psx_count_store(psx_cycle_count + n);
        return;
    }
    if (uint32_t* acc = g_psx_cyc_local_acc) [[unlikely]] {
        uint32_t v = *acc;
        if (uint32_t(v + n) >= v && v + n <= 0x0FFFFFFFu) {
            *acc = v + n;
            return;
        }
        *acc = 0;
        // Detached while the old sum is posted, so charges made by a service routine don't land in
        // this counter. The new charge then starts the next sum.
        g_psx_cyc_local_acc = nullptr;
        psx_advance_cycles(v);
        g_psx_cyc_local_acc = acc;
        *acc = n;
        return;
    }
    if (g_psx_cyc_bb_defer > 0) [[likely]] {
        uint32_t b = g_psx_cyc_batch;
        if (uint32_t(b + n) < b) [[unlikely]] {
            psx_advance_cycles(n);
            return;
        }
        g_psx_cyc_batch = b + n;
        return;
    }
    psx_contract_batch_limit_rule(n);
}

// Posting goes through psx_advance_cycles, which takes the pending batch along; with an empty
// accumulator the batch is left untouched.
static inline void psx_contract_fold_local_acc(bool keep_pointer) {
    uint32_t* p = g_psx_cyc_local_acc;
    if (!p) return;
    uint32_t v = *p;
    if (v) {
        *p = 0;
        g_psx_cyc_local_acc = nullptr;
        psx_advance_cycles(v);
    }
    g_psx_cyc_local_acc = keep_pointer ? p : nullptr;
}

static inline void psx_cyc_batch_flush(void) {
    psx_contract_fold_local_acc(true);
    uint32_t b = g_psx_cyc_batch;
    if (!b) return;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    if (psx_contract_exact_stepping()) psx_advance_cycles_slow(b);
    else psx_contract_add_and_service(b);
}

static inline void psx_cyc_bb_defer_flush(void) { psx_contract_fold_local_acc(false); }

// Deferral nests: only the call that brings the count to 0 posts what has gathered, and calls at 0
// or below do nothing.
static inline void psx_cyc_bb_defer_cleanup(void) {
    if (g_psx_cyc_bb_defer <= 0) return;
    if (--g_psx_cyc_bb_defer == 0) {
        psx_contract_fold_local_acc(false);
        psx_cyc_batch_flush();
    }
}

// The credit is spent before the touched registers lose theirs, so an instruction that uses a
// loaded register still gets one free cycle from it. Bit 0 is skipped: mask 0xD clears slots 2 and
// 3.
static inline void psx_contract_consume_touch(CPUState* cpu, uint32_t mask) {
    uint8_t& c = cpu->load_credit[cpu->credit_slot];
    if (c) c = uint8_t(c - 1);
    else psx_cyc_charge(1);
    for (uint32_t m = mask & ~1u; m; m &= m - 1) cpu->load_credit[__builtin_ctz(m)] = 0;
}

// Slot 32 masks to 0 in the OR, so committing "no register" leaves credit_slot as it was.
static inline void psx_contract_commit(CPUState* cpu, uint32_t slot) {
    cpu->load_credit[slot] = uint8_t(cpu->delay_credit);
    cpu->retired_slot = uint8_t(slot);
    cpu->credit_slot = uint8_t(cpu->credit_slot | (slot & 31));
    cpu->delay_reg = 32;
}

// Per instruction: consume a credit or charge one cycle, touch, commit.
static inline void psx_cyc_step(CPUState* cpu, uint32_t mask) {
    psx_contract_consume_touch(cpu, mask);
    psx_contract_commit(cpu, cpu->delay_reg);
}

// Includes the consume, touch and commit that psx_cyc_step does. A load into r4 sets delay_credit
// to 5; the next step commits it to slot 4, and up to five later steps are free until one touches
// r4. A load right after another pays 5 cycles rather than 7.
static inline void psx_contract_ram_load_timing(CPUState* cpu, uint32_t dest, uint32_t mask) {
    int ld = g_psx_load_delay;
    if (ld < 0) [[unlikely]] ld = psx_load_delay_enabled();
    if (!ld) return;
    psx_contract_consume_touch(cpu, mask);
    psx_contract_commit(cpu, dest == cpu->delay_reg ? 0u : cpu->delay_reg);
    cpu->load_credit[cpu->credit_slot] = 0;
    cpu->credit_slot = 0;
    cpu->delay_credit = 5;
    psx_cyc_charge(cpu->retired_slot == 32 ? 7u : 5u);
    cpu->delay_reg = uint8_t(dest);
}

static inline uint32_t psx_cyc_load_word(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask) {
    uint32_t p = address & 0x1FFFFFFFu;
    if (g_ls_mode != 0 || g_ds_recording || (address & 0x5F800000u)) [[unlikely]]
        return psx_cyc_load_word_slow(cpu, address, dest, mask);
    psx_contract_ram_load_timing(cpu, dest, mask);
    uint32_t v;
    std::memcpy(&v, g_psx_ram_base + (p & g_psx_ram_mask & ~3u), 4);
    return v;
}

static inline uint32_t psx_cyc_load_half(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask) {
    uint32_t p = address & 0x1FFFFFFFu;
    if (g_ls_mode != 0 || g_ds_recording || (address & 0x5F800000u)) [[unlikely]]
        return psx_cyc_load_half_slow(cpu, address, dest, mask);
    psx_contract_ram_load_timing(cpu, dest, mask);
    uint16_t v;
    std::memcpy(&v, g_psx_ram_base + (p & g_psx_ram_mask & ~1u), 2);
    return v;
}

// LWL/LWR: the aligned word merged into the old rt; returns the new rt.
static inline uint32_t psx_lwl(CPUState* cpu, uint32_t address, uint32_t rt, uint32_t mask) {
    uint32_t old = rt < 32 ? cpu->gpr[rt] : 0;
    // Qualified because CPUState is a global type: argument-dependent lookup would also consider a
    // global function of this name.
    uint32_t mem = psx_contract::psx_cyc_load_word(cpu, address & ~3u, rt, mask);
    uint32_t sh = (address & 3u) * 8;
    return (old & (0x00FFFFFFu >> sh)) | (mem << (24 - sh));
}

// With address & 3 equal to 1, the top byte of rt stays and the upper three memory bytes move down
// into the rest.
static inline uint32_t psx_lwr(CPUState* cpu, uint32_t address, uint32_t rt, uint32_t mask) {
    uint32_t old = rt < 32 ? cpu->gpr[rt] : 0;
    uint32_t mem = psx_contract::psx_cyc_load_word(cpu, address & ~3u, rt, mask);
    uint32_t sh = (address & 3u) * 8;
    return (old & (0xFFFFFF00u << (24 - sh))) | (mem >> sh);
}

// Read-modify-write of the aligned word, with no cycles charged here. With address & 3 equal to 1,
// the upper half of value replaces the lower half of the word.
static inline void psx_swl(CPUState* cpu, uint32_t address, uint32_t value) {
    uint32_t a = address & ~3u;
    uint32_t sh = (address & 3u) * 8;
    uint32_t mem = cpu->read_word(a);
    cpu->write_word(a, (mem & (0xFFFFFF00u << sh)) | (value >> (24 - sh)));
}

// The counterpart for the other end: with address & 3 equal to 1, only the word's lowest byte
// survives, below value shifted left by 8.
static inline void psx_swr(CPUState* cpu, uint32_t address, uint32_t value) {
    uint32_t a = address & ~3u;
    uint32_t sh = (address & 3u) * 8;
    uint32_t mem = cpu->read_word(a);
    cpu->write_word(a, (mem & (0x00FFFFFFu >> (24 - sh))) | (value << sh));
}

}  // namespace psx_contract

#ifdef PSX_CONTRACT_INLINE
using namespace psx_contract;
#else
extern "C" {
// Global C-linkage names, kept apart from the inline copies because this branch does not import
// the namespace.
void psx_cyc_step(CPUState* cpu, uint32_t mask);
void psx_cyc_charge(uint32_t n);
void psx_cpu_charge(uint32_t n);
void psx_advance_cycles(uint32_t n);
void psx_cyc_batch_flush(void);
uint32_t psx_cyc_load_word(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask);
uint32_t psx_cyc_load_half(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask);
uint32_t psx_lwl(CPUState* cpu, uint32_t address, uint32_t rt, uint32_t mask);
uint32_t psx_lwr(CPUState* cpu, uint32_t address, uint32_t rt, uint32_t mask);
void psx_swl(CPUState* cpu, uint32_t address, uint32_t value);
void psx_swr(CPUState* cpu, uint32_t address, uint32_t value);
void psx_cyc_bb_defer_flush(void);
void psx_cyc_bb_defer_cleanup(void);
}
#endif
