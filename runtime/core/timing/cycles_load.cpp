// Load timing, the per-instruction credit protocol and execution-unit latencies.
#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_internal.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/core/dispatch/data_shards.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/host/env.h"
#include "runtime/include/psx_contract.h"
#include "runtime/state/savestate.h"
#include "runtime/state/section_io.h"

// Charges guest loads, multiply/divide waits and GTE waits to the cycle count, and carries out the
// loads themselves. Each instruction consumes, touches and commits; a load then leaves its cost
// pending in delay_credit and delay_reg, the next instruction's commit moves it into that
// register's slot, and later instructions spend it instead of paying a cycle each. Multiply/divide
// and GTE results are kept as absolute ready cycles in the CPU state, compared with the count
// after the batch is folded in. The last part saves and restores this state, with the ready cycles
// as distances from the count.
int32_t g_psx_load_delay = -1;
uint8_t* g_psx_ram_base = memory_get_ram_ptr();

int32_t g_psx_mmio_wait = -1;
int32_t g_psx_poll_proof = -1;

// Indexed by the operand's leading zeros. Operands from 0x100000 up cost 14, 0x800 to 0xFFFFF cost
// 10, and smaller ones 7. The callers' OR with 0x400 caps the index at 21 and keeps zero away from
// __builtin_clz, which is undefined for it.
const uint8_t PSX_MULT_TAB24[32] = {
    14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14,  // 0-11 leading zeros
    10, 10, 10, 10, 10, 10, 10, 10, 10,              // 12-20
    7,                                               // 21
    7,  7,  7,  7,  7,  7,  7,  7,  7,  7,           // never reached: x | 0x400
};

// Indexed by the low six bits of the GTE command. A 0 entry makes the unit ready at once:
// psx_gte_set then stores the current count and the next stall finds nothing to wait for.
const uint8_t PSX_GTE_LAT_M1[64] = {
    /*00*/ 14, 14, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 5, 0, 0, 0,
    /*10*/ 7, 7, 7, 18, 12, 0, 43, 0, 0, 0, 7, 16, 10, 0, 13, 0,
    /*20*/ 29, 0, 0, 0, 0, 0, 0, 0, 4, 7, 16, 0, 0, 4, 4, 0,
    /*30*/ 22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 38,
};

// ---- switches --------------------------------------------------------------

// The interpreter reads these globals inline, and tests set them directly, so
// they go back to unread (-1) at a switch reset however they were set.
static void forget_switches(void) {
    g_psx_load_delay = -1;
    g_psx_mmio_wait = -1;
    g_psx_poll_proof = -1;
}

extern "C" int psx_load_delay_enabled(void) {
    // The reset hook is registered before the value is cached, so a switch reset makes the next
    // call read the environment again.
    if (g_psx_load_delay < 0) {
        env_on_reset(forget_switches);
        g_psx_load_delay = env_flag("PSX_LOAD_DELAY", ENV_UNLESS_0, 1);
    }
    return g_psx_load_delay;
}

extern "C" int psx_mmio_wait_enabled(void) {
    if (g_psx_mmio_wait < 0) {
        env_on_reset(forget_switches);
        g_psx_mmio_wait = env_flag("PSX_MMIO_WAIT", ENV_UNLESS_0, 1);
    }
    return g_psx_mmio_wait;
}

extern "C" uint32_t psx_poll_proof_cycles(void) {
    if (g_psx_poll_proof < 0) {
        env_on_reset(forget_switches);
        // The lower bound of 0 keeps a stored value from being mistaken for the unread mark, -1.
        g_psx_poll_proof = int32_t(env_int("PSX_POLL_PROOF", 0, 0, INT32_MAX, ENV_DECIMAL | ENV_CLAMP));
    }
    return uint32_t(g_psx_poll_proof);
}

void psx_load_timing_power_on_reset(void) {
    g_psx_ram_base = memory_get_ram_ptr();
    // Registered here too, because a switch set directly never passes through the first-use path
    // that registers the hook.
    env_on_reset(forget_switches);
}

// ---- the credit protocol ------------------------------------------------------

// The charges of a load take the contract's inline forms: the same steps
// without a call per charge.
static inline void consume(CPUState* cpu) {
    // A cycle of credit pays for this instruction; only with the selected slot empty does it cost
    // a cycle.
    uint8_t& c = cpu->load_credit[cpu->credit_slot];
    if (c) --c;
    else psx_contract::psx_cyc_charge(1);
}

static inline void touch(CPUState* cpu, uint32_t mask) {
    // Using a register ends the overlap with its load, so the credit left there is dropped. Bit 0
    // is masked out: slot 0 is not cleared by naming register 0. m &= m - 1 removes the lowest set
    // bit, giving one pass per register.
    for (uint32_t m = mask & ~1u; m; m &= m - 1) cpu->load_credit[__builtin_ctz(m)] = 0;
}

static inline void commit(CPUState* cpu, uint32_t slot) {
    // With slot 32 (no load pending) the credit lands in an entry that consume does not pick
    // through this commit, since 32 & 31 is 0.
    cpu->load_credit[slot] = uint8_t(cpu->delay_credit);
    cpu->retired_slot = uint8_t(slot);
    // The OR leaves the selection alone when nothing was pending, so a running credit goes on
    // being spent. After a load the selection is 0, so the first commit simply selects that load's
    // register.
    cpu->credit_slot = uint8_t(cpu->credit_slot | (slot & 31));
    cpu->delay_reg = 32;
}

extern "C" void psx_cyc_step(CPUState* cpu, uint32_t mask) {
    // Touch comes before commit, so the instruction right after a load cannot clear the credit it
    // is about to commit. Example: a RAM load into r8 leaves 5; the next instruction commits it,
    // and the five after that pay nothing. If one of them uses r8, its own cycle is still covered,
    // but the rest is lost.
    consume(cpu);
    touch(cpu, mask);
    commit(cpu, cpu->delay_reg);
}

// A load's consume, touch and commit: the new load's own commit sends a same-register credit to slot 0.
static inline void load_prologue(CPUState* cpu, uint32_t dest, uint32_t mask) {
    consume(cpu);
    touch(cpu, mask);
    // Slot 0 still differs from 32, so readmem sees that a load was pending and leaves out its two
    // extra cycles.
    commit(cpu, dest == cpu->delay_reg ? 0u : cpu->delay_reg);
}

// ---- load timing -----------------------------------------------------------------

// The bodies are inlined into the loads that use them; the extern entry points wrap them.
[[gnu::always_inline]] static inline void readmem(CPUState* cpu, uint32_t p, uint32_t size, uint32_t base,
                                                  uint32_t dest) {
    // The prologue may just have selected the previous load's slot. Clearing it means credit does
    // not carry across a new load.
    cpu->load_credit[cpu->credit_slot] = 0;
    cpu->credit_slot = 0;
    // The 1 KB at 0x1F800000 adds no cost and no credit. delay_reg is still set, so a load
    // straight after it counts as following a load.
    if ((p & 0x1FFFFC00u) == 0x1F800000u) {
        cpu->delay_credit = 0;
        cpu->delay_reg = uint8_t(dest);
        return;
    }
    uint32_t w = psx_cyc_region_wait(p, size);
    cpu->delay_credit = base + w;
    // The two extra cycles apply when no load was pending before this one, and are not part of the
    // credit. A lone RAM word load costs 2 + 3 + 2 = 7, one directly after another load 5; both
    // leave a credit of 5.
    uint32_t cost = base + w + (cpu->retired_slot == 32 ? 2u : 0u);
    psx_contract::psx_cpu_charge(cost);
    cpu->delay_reg = uint8_t(dest);

    const int32_t proof = g_psx_poll_proof;
    uint32_t n = proof >= 0 ? uint32_t(proof) : psx_poll_proof_cycles();
    // Optional extra cycles for RAM reads only, left out during a lockstep replay. At scale 1 the
    // count is stored directly if it stays within the fast limit; otherwise psx_advance_cycles
    // does the work.
    if (n && p <= 0x7FFFFFu && !g_ls_replay_active) {
        if (g_psx_gcs_recip_q16 != 65536u) {
            psx_cpu_charge(n);
        } else if (g_psx_cycle_fast_limit && !g_event_step_conservative &&
                   psx_cycle_count + n <= g_psx_cycle_fast_limit) {
            psx_count_store(psx_cycle_count + n);
        } else {
            psx_advance_cycles(n);
        }
    }
}

extern "C" void psx_cyc_readmem(CPUState* cpu, uint32_t p, uint32_t size, uint32_t base, uint32_t dest) {
    readmem(cpu, p, size, base, dest);
}

[[gnu::always_inline]] static inline void load_timing(CPUState* cpu, uint32_t address, uint32_t size, uint32_t dest,
                                                      uint32_t mask) {
    int ld = g_psx_load_delay;
    // With load delay off, neither the credit fields nor the count change here.
    if (ld < 0) ld = psx_load_delay_enabled();
    if (!ld) return;
    load_prologue(cpu, dest, mask);
    readmem(cpu, address & 0x1FFFFFFFu, size, 2, dest);
}

extern "C" void psx_cyc_load_timing(CPUState* cpu, uint32_t address, uint32_t size, uint32_t dest, uint32_t mask) {
    load_timing(cpu, address, size, dest, mask);
}

static inline bool direct_ram_ok(uint32_t address) {
    // Whatever must see each read (lockstep, recording, a read watch, a running DMA) forces the
    // full read path. The bound on the unmasked address matters because 0xC0000000 would otherwise
    // mask down to RAM address 0.
    return g_ls_mode == 0 && !g_ls_replay_active && !g_ds_recording && address <= 0xBFFFFFFFu &&
           (address & 0x1FFFFFFFu) < 0x800000u && !g_ram_read_watch_active && g_dma_exec_depth == 0;
}

extern "C" uint32_t psx_cyc_load_word_slow(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask) {
    // The cost is charged before the read, so a device register is read with this load's time
    // already counted.
    load_timing(cpu, address, 4, dest, mask);
    return psx_read_word(address);
}

extern "C" uint32_t psx_cyc_load_half_slow(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask) {
    load_timing(cpu, address, 2, dest, mask);
    return psx_read_half(address);
}

extern "C" void psx_cyc_load_word_timing_only(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask) {
    psx_cyc_load_timing(cpu, address, 4, dest, mask);
}

extern "C" uint32_t psx_cyc_load_byte(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask) {
    psx_cyc_load_timing(cpu, address, 1, dest, mask);
    if (direct_ram_ok(address)) return g_psx_ram_base[address & 0x1FFFFFFFu & g_psx_ram_mask];
    return psx_read_byte(address);
}

extern "C" uint32_t psx_cyc_lwc2_read(CPUState* cpu, uint32_t address) {
    // Base 1 instead of 2, and destination 32 because no CPU register receives the value, so no
    // later instruction gains credit. Consume and touch are not done here. A RAM read costs 1 + 3
    // = 4, or 6 when no load was pending.
    if (psx_load_delay_enabled()) psx_cyc_readmem(cpu, address & 0x1FFFFFFFu, 4, 1, 32);
    uint32_t p = address & 0x1FFFFFFFu;
    if (direct_ram_ok(address)) {
        uint32_t off = p & g_psx_ram_mask;
        // An unaligned word can run past the end of RAM. With a mask of 0x1FFFFF, offset 0x1FFFFE
        // needs bytes up to 0x200001, so it goes to psx_read_word. The 64-bit sums cannot wrap.
        if (uint64_t(off) + 4 <= uint64_t(g_psx_ram_mask) + 1) {
            uint32_t v;
            std::memcpy(&v, g_psx_ram_base + off, 4);
            return v;
        }
    }
    return psx_read_word(address);
}

// Fast path of word and halfword loads; the RAM read is aligned down so an odd
// address at the top of RAM never reads past the array.
static inline void fast_ram_timing(CPUState* cpu, uint32_t dest, uint32_t mask) {
    int ld = g_psx_load_delay;
    if (ld < 0) ld = psx_load_delay_enabled();
    if (!ld) return;
    load_prologue(cpu, dest, mask);
    cpu->load_credit[cpu->credit_slot] = 0;
    cpu->credit_slot = 0;
    // readmem's figures for RAM as constants: base 2 plus wait 3, and two more cycles in the
    // charge when no load was pending. A change to the RAM wait or the base must be made here as
    // well.
    cpu->delay_credit = 5;
    psx_cyc_charge(cpu->retired_slot == 32 ? 7u : 5u);
    cpu->delay_reg = uint8_t(dest);
}

extern "C" uint32_t psx_cyc_load_word(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask) {
    uint32_t p = address & 0x1FFFFFFFu;
    if (g_ls_mode != 0 || g_ds_recording || (address & 0x5F800000u))
        return psx_cyc_load_word_slow(cpu, address, dest, mask);
    fast_ram_timing(cpu, dest, mask);
    uint32_t v;
    std::memcpy(&v, g_psx_ram_base + (p & g_psx_ram_mask & ~3u), 4);
    return v;
}

extern "C" uint32_t psx_cyc_load_half(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask) {
    uint32_t p = address & 0x1FFFFFFFu;
    if (g_ls_mode != 0 || g_ds_recording || (address & 0x5F800000u))
        return psx_cyc_load_half_slow(cpu, address, dest, mask);
    fast_ram_timing(cpu, dest, mask);
    uint16_t v;
    std::memcpy(&v, g_psx_ram_base + (p & g_psx_ram_mask & ~1u), 2);
    return v;
}

extern "C" uint32_t psx_lwl(CPUState* cpu, uint32_t address, uint32_t rt, uint32_t mask) {
    uint32_t old = rt < 32 ? cpu->gpr[rt] : 0;
    uint32_t mem = psx_cyc_load_word(cpu, address & ~3u, rt, mask);
    uint32_t sh = (address & 3u) * 8;
    // Address offset 1 gives sh = 8: the low two bytes of rt stay and the word's low two bytes
    // move to the top. Offset 3 replaces all of rt.
    return (old & (0x00FFFFFFu >> sh)) | (mem << (24 - sh));
}

extern "C" uint32_t psx_lwr(CPUState* cpu, uint32_t address, uint32_t rt, uint32_t mask) {
    uint32_t old = rt < 32 ? cpu->gpr[rt] : 0;
    uint32_t mem = psx_cyc_load_word(cpu, address & ~3u, rt, mask);
    uint32_t sh = (address & 3u) * 8;
    // Offset 1 gives sh = 8: the top byte of rt stays and the word's upper three bytes move down.
    // At offset 0 the mask shifts out to 0 and the whole word is taken.
    return (old & (0xFFFFFF00u << (24 - sh))) | (mem >> sh);
}

extern "C" void psx_swl(CPUState* cpu, uint32_t address, uint32_t value) {
    uint32_t a = address & ~3u;
    uint32_t sh = (address & 3u) * 8;
    uint32_t mem = cpu->read_word(a);
    // Read-modify-write of the aligned word. Offset 1 keeps its upper two bytes and puts the upper
    // half of value below them; offset 3 stores all of value.
    cpu->write_word(a, (mem & (0xFFFFFF00u << sh)) | (value >> (24 - sh)));
}

extern "C" void psx_swr(CPUState* cpu, uint32_t address, uint32_t value) {
    uint32_t a = address & ~3u;
    uint32_t sh = (address & 3u) * 8;
    uint32_t mem = cpu->read_word(a);
    // The counterpart of psx_swl: offset 1 keeps the word's lowest byte and stores the low three
    // bytes of value above it; offset 0 stores all of value.
    cpu->write_word(a, (mem & (0x00FFFFFFu >> (24 - sh))) | (value << sh));
}

// ---- latencies ---------------------------------------------------------------------

extern "C" uint32_t psx_mult_latency_u(uint32_t x) { return PSX_MULT_TAB24[__builtin_clz(x | 0x400u)]; }

extern "C" uint32_t psx_mult_latency_s(uint32_t x) {
    // Flips the bits of a negative operand so its leading sign bits count as zeros: -1 becomes 0
    // and costs 7, like a small positive value.
    uint32_t m = x ^ uint32_t(int32_t(x) >> 31);
    return PSX_MULT_TAB24[__builtin_clz(m | 0x400u)];
}

extern "C" uint32_t psx_gte_cmd_latency(uint32_t command) { return PSX_GTE_LAT_M1[command & 0x3Fu]; }

static inline uint32_t cycles_until(uint64_t ready) {
    // Reads the bare count, so callers flush the batch first; otherwise the distance comes out too
    // long by the cycles still batched.
    uint64_t now = psx_cycle_count;
    if (ready <= now) return 0;
    uint64_t d = ready - now;
    return d > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(d);
}

extern "C" void psx_muldiv_set(CPUState* cpu, uint32_t latency) {
    psx_cyc_batch_flush();
    // The ready cycle is compared with a scaled count, so the latency is scaled as well.
    cpu->muldiv_ready_cycle = psx_cycle_count + psx_gcs_scale(latency);
}

extern "C" void psx_muldiv_stall(CPUState* cpu) {
    psx_cyc_batch_flush();
    uint32_t d = cycles_until(cpu->muldiv_ready_cycle);
    if (d == 0) return;
    // A wait of one cycle is not charged. Moving the ready cycle back to now makes a following
    // stall find nothing left.
    if (d == 1) {
        cpu->muldiv_ready_cycle -= 1;
        return;
    }
    uint8_t& c = cpu->load_credit[cpu->credit_slot];
    // Time spent waiting also uses up load credit: with credit 5, a wait of 3 leaves 2 and a wait
    // of 8 leaves 0.
    c = c > d ? uint8_t(c - d) : 0;
    psx_advance_cycles(d);
}

extern "C" void psx_gte_stall(CPUState* cpu) {
    psx_cyc_batch_flush();
    uint32_t d = cycles_until(cpu->gte_ready_cycle);
    if (d) psx_advance_cycles(d);
}

extern "C" void psx_gte_set(CPUState* cpu, uint32_t latency) {
    // A command waits for the one before it, so the new latency starts from the count after that
    // wait.
    psx_gte_stall(cpu);
    cpu->gte_ready_cycle = psx_cycle_count + psx_gcs_scale(latency);
}

extern "C" void psx_gte_read(CPUState* cpu, uint32_t dest) {
    psx_cyc_batch_flush();
    uint32_t d = cycles_until(cpu->gte_ready_cycle);
    // The wait is charged in full and also becomes the credit of dest: with 4 cycles left, the
    // count moves 4 and a credit of 4 is pending. Any earlier pending load must already be
    // committed, as its delay fields are overwritten.
    cpu->delay_credit = d;
    if (d) psx_advance_cycles(d);
    cpu->delay_reg = uint8_t(dest);
}

// ---- machine-state section 20 ----------------------------------------------------------

namespace {
// The section's view of the CPU timing: the two ready cycles as distances ahead
// of the count.
struct CpuTimingImage {
    uint32_t gte_ahead;
    uint32_t muldiv_ahead;
    // One byte per register plus slot 32.
    uint8_t load_credit[33];
    uint8_t credit_slot;
    uint8_t retired_slot;
    uint8_t delay_reg;
    uint32_t delay_credit;
};
}  // namespace

static void cpu_timing_fields(Kelvane::SectionIo& io, CpuTimingImage& v) {
    // Writer and reader share this one list, so its order is the saved layout: 4 + 4 + 33 + 3 + 4
    // = 48 bytes.
    io.u32(v.gte_ahead);
    io.u32(v.muldiv_ahead);
    io.array(v.load_credit);
    io.u8(v.credit_slot);
    io.u8(v.retired_slot);
    io.u8(v.delay_reg);
    io.u32(v.delay_credit);
    io.expect_offset(PSX_CPU_TIMING_STATE_BYTES);
}

extern "C" int psx_cpu_timing_state_write(const CPUState* cpu, uint8_t* out, size_t size) {
    if (!cpu || !out || size != PSX_CPU_TIMING_STATE_BYTES) return 0;
    // Takes in cycles still batched, which the bare count used by cycles_until would miss. A ready
    // cycle already past is saved as 0.
    uint64_t now = psx_get_cycle_count();
    auto ahead = [now](uint64_t ready) -> uint32_t {
        if (ready <= now) return 0;
        uint64_t d = ready - now;
        return d > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(d);
    };
    CpuTimingImage v = {};
    v.gte_ahead = ahead(cpu->gte_ready_cycle);
    v.muldiv_ahead = ahead(cpu->muldiv_ready_cycle);
    std::memcpy(v.load_credit, cpu->load_credit, sizeof v.load_credit);
    v.credit_slot = cpu->credit_slot;
    v.retired_slot = cpu->retired_slot;
    v.delay_reg = cpu->delay_reg;
    v.delay_credit = cpu->delay_credit;
    Kelvane::SectionIo io = Kelvane::SectionIo::writer(out, size);
    cpu_timing_fields(io, v);
    return io.ok() ? 1 : 0;
}

extern "C" int psx_cpu_timing_state_read(CPUState* cpu, const uint8_t* in, size_t size) {
    if (!cpu || !in || size != PSX_CPU_TIMING_STATE_BYTES) return 0;
    // Decoded into a local copy first, so a refused section leaves the CPU state as it was.
    CpuTimingImage v = {};
    Kelvane::SectionIo io = Kelvane::SectionIo::reader(in, size);
    cpu_timing_fields(io, v);
    if (!io.ok()) return 0;
    if (v.credit_slot > 32 || v.retired_slot > 32 || v.delay_reg > 32) return 0;  // each indexes load_credit
    // The distances are added to the current count, so the count must be restored before this
    // section is applied.
    cpu->gte_ready_cycle = psx_cycle_count + v.gte_ahead;
    cpu->muldiv_ready_cycle = psx_cycle_count + v.muldiv_ahead;
    std::memcpy(cpu->load_credit, v.load_credit, sizeof v.load_credit);
    cpu->credit_slot = v.credit_slot;
    cpu->retired_slot = v.retired_slot;
    cpu->delay_reg = v.delay_reg;
    cpu->delay_credit = v.delay_credit;
    g_boot_state_cpu_timing_restored = 1;
    return 1;
}
