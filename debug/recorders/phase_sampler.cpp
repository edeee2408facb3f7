// Phase sampler thread and PC probe table. The sampler reads the emulation
// thread's phase, exception flag and last function word as relaxed atomics;
// its counters have one writer and are approximate by nature.
#include "debug/recorders/phase_sampler.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "debug/recorders/recorders.h"
#include "debug/rings/event_ring.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/timing/irq.h"
#include "runtime/diag/hooks.h"
#include "runtime/host/env.h"
#include "runtime/include/psx_contract.h"

namespace {
// One slot per second, found by second % 64, so a slot may still hold an older second until a new
// sample lands in it. Readers must check the second field.
PhaseBucket s_buckets[PHASE_BUCKETS];
uint64_t s_phase_samples_all = 0, s_phase_interp_all = 0;
// Open-addressing tables where address 0 marks an empty slot. Row 0 is fed by phase 2 samples, row
// 1 by phase 3.
uint32_t s_phot_addr[2][PHOT_SLOTS];
uint64_t s_phot_cnt[2][PHOT_SLOTS];
// A drop is a sample whose probe run held only other addresses. The totals below also count
// samples with address 0, which are neither stored nor dropped, so total can exceed counts plus
// drops.
uint64_t s_phot_drops[2] = {0, 0};
uint64_t s_phot_total[2] = {0, 0};

// Entries 0 to s_pc_probe_n - 1 are in use, packed in the order they were added, with unique
// nonzero addresses.
PcProbe s_pc_probe[PC_PROBE_SLOTS];
uint32_t s_pc_probe_n = 0;
uint32_t s_pc_probe_sample_max = 32;

std::atomic<bool> s_started{false};
std::atomic<int> s_hold{0};

// Lets a plainly declared variable be loaded atomically. Relaxed order ties no two loads together,
// so the phase and the function word may belong to slightly different moments.
template <class T>
T relaxed(const T& v) {
    return __atomic_load_n(&v, __ATOMIC_RELAXED);
}

uint64_t now_ms() {
    struct timespec ts;
    // The monotonic clock keeps a change of system date from moving samples to another bucket. For
    // example, 12 s and 345678901 ns give 12345.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

void probe_add(uint32_t address) {
    // Dropping the top three bits folds the segment mirrors together: 0x80044580 and 0xA0044580
    // both become 0x44580. pc_probe_note must use the same mask.
    const uint32_t pc = address & 0x1FFFFFFFu;
    if (pc == 0) return;
    for (uint32_t i = 0; i < s_pc_probe_n; ++i)
        if (s_pc_probe[i].pc == pc) return;
    // A 17th distinct address is ignored without notice, so whatever is added first wins.
    if (s_pc_probe_n >= PC_PROBE_SLOTS) return;
    s_pc_probe[s_pc_probe_n++] = PcProbe{pc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Adding a probe also arms the table, with no separate call to pc_probe_set_armed.
    g_pc_probe_armed |= PC_PROBE_TABLE;
}

template <size_t N>
void probe_set(const uint32_t (&set)[N]) {
    for (uint32_t a : set) probe_add(a);
}
}  // namespace

// Bit set shared by two users: the probe table here and the break and cycle watches in
// recorders.cpp. Each must change only its own bit.
uint32_t g_pc_probe_armed = 0;

extern "C" void phot_add_to(uint32_t* addresses, uint64_t* counts, uint64_t* drops, uint32_t address) {
    if (address == 0) return;
    // Dividing by 4 drops the alignment bits and the odd factor spreads neighbours: 0x1000 starts
    // at slot 1024, 0x1004 at slot 3505.
    const uint32_t h = (address / 4) * 2481u;
    for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t slot = (h + k) % PHOT_SLOTS;
        if (addresses[slot] == address) {
            ++counts[slot];
            return;
        }
        // Entries are never removed singly, so the first empty slot proves that the address is not
        // stored.
        if (addresses[slot] == 0) {
            addresses[slot] = address;
            counts[slot] = 1;
            return;
        }
    }
    ++*drops;
}

extern "C" void phase_sampler_sample(uint64_t ms) {
    const uint64_t second = ms / 1000;
    PhaseBucket& b = s_buckets[second % PHASE_BUCKETS];
    // Buckets are reset lazily. Second 130 lands in slot 2, finds second 66 there and starts again
    // from zero.
    if (b.second != second) b = PhaseBucket{second, 0, 0, 0, 0, 0, 0};
    ++b.total;
    ++s_phase_samples_all;
    // Other phase values count in total only, so the named counters need not add up to it.
    switch (relaxed(g_exec_phase)) {
        case 1:
            ++b.interp;
            ++s_phase_interp_all;
            break;
        case 2:
            ++b.native;
            ++s_phot_total[0];
            phot_add_to(s_phot_addr[0], s_phot_cnt[0], &s_phot_drops[0], overlay_loader_get_inprogress());
            break;
        case 3:
            ++b.compiled;
            ++s_phot_total[1];
            phot_add_to(s_phot_addr[1], s_phot_cnt[1], &s_phot_drops[1], relaxed(g_psx_last_fn_entry));
            break;
        case 4: ++b.gpu; break;
        default: break;
    }
    // Counted on top of the phase, so exc overlaps the other counters.
    if (relaxed(in_exception)) ++b.exc;
}

extern "C" void* phase_sampler_main(void*) {
    for (;;) {
        struct timespec ts{0, 1000000};
        // An interrupted nanosleep writes the time left back into ts, so the loop sleeps only the
        // rest. Sleep is at least 1 ms plus the work, so shares should be taken against total, not
        // against 1000 samples a second.
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
        if (!s_hold.load(std::memory_order_relaxed)) phase_sampler_sample(now_ms());
    }
    return nullptr;
}

extern "C" void phase_sampler_start(void) {
    // The exchange lets one caller through. A failed create clears the flag so that a later call
    // can try again.
    if (s_started.exchange(true)) return;
    pthread_t t;
    if (pthread_create(&t, nullptr, phase_sampler_main, nullptr) != 0) {
        s_started.store(false);
        return;
    }
    pthread_setname_np(t, "psx-phase");
    pthread_detach(t);
}

extern "C" void phase_sampler_hold_for_test(int hold) { s_hold.store(hold ? 1 : 0); }

extern "C" void phase_sampler_bucket(uint32_t index, PhaseBucket* out) {
    // The index wraps, so a second can be passed directly. The copy takes no lock and may mix
    // neighbouring samples.
    if (out) *out = s_buckets[index % PHASE_BUCKETS];
}
extern "C" uint64_t phase_sampler_samples_all(void) { return s_phase_samples_all; }
extern "C" uint64_t phase_sampler_interp_all(void) { return s_phase_interp_all; }

extern "C" uint64_t phase_hot_count(int table, uint32_t address) {
    const int t = table ? 1 : 0;
    // Scans the whole table instead of following the hash. Address 0 must give 0 because it marks
    // empty slots.
    for (uint32_t i = 0; i < PHOT_SLOTS; ++i)
        if (s_phot_addr[t][i] == address && address) return s_phot_cnt[t][i];
    return 0;
}
extern "C" int phase_hot_slot(int table, uint32_t index, uint32_t* address, uint64_t* count) {
    if (index >= PHOT_SLOTS) return 0;
    const int t = table ? 1 : 0;
    // An empty slot is also returned with result 1, showing address 0.
    if (address) *address = s_phot_addr[t][index];
    if (count) *count = s_phot_cnt[t][index];
    return 1;
}
extern "C" uint64_t phase_sampler_now_ms(void) { return now_ms(); }
extern "C" uint64_t phase_hot_total(int table) { return s_phot_total[table ? 1 : 0]; }
extern "C" uint64_t phase_hot_drops(int table) { return s_phot_drops[table ? 1 : 0]; }

extern "C" void pc_probe_parse_list(const char* text) {
    int64_t pcs[256];
    const int n = env_parse_list(text, pcs, 256, ENV_BASE_PREFIX);
    for (int i = 0; i < n; ++i) probe_add(uint32_t(pcs[i]));
}

extern "C" void pc_probe_arm_nd_intro_defaults(void) {
    static const uint32_t k_set[] = {0x44580, 0x44C80, 0x44CB0, 0x44CDC, 0x44D10, 0x44D18, 0x44DA4, 0x44E58, 0x44EC8};
    // Sets append and shared addresses take one slot: this set of 9 and the ot set of 8 share two,
    // filling 15 of 16 slots.
    probe_set(k_set);
}
extern "C" void pc_probe_arm_nd_intro_ot_defaults(void) {
    static const uint32_t k_set[] = {0x44580, 0x440A0, 0x44120, 0x44154, 0x441A8, 0x441C0, 0x44268, 0x44DA4};
    probe_set(k_set);
}
extern "C" void pc_probe_arm_nd_intro_wood_defaults(void) {
    static const uint32_t k_set[] = {0x6A52C, 0x6A564, 0x6A57C, 0x6A590, 0x6A5B4, 0x6A610, 0x6A69C, 0x6A6B8};
    probe_set(k_set);
}
extern "C" void pc_probe_arm_nd_intro_depth_defaults(void) {
    static const uint32_t k_set[] = {0x6A608, 0x23094, 0x53E10, 0x440A0, 0x44580, 0x441A8, 0x52F98, 0x444EC, 0x44DA4};
    probe_set(k_set);
}
extern "C" void pc_probe_arm_nd_intro_wood_dl_defaults(void) {
    static const uint32_t k_set[] = {0x6AAF0, 0x6AB58, 0x6ACE0, 0x6A52C, 0x6A608, 0x6AE90, 0x6AD20, 0x44580};
    probe_set(k_set);
}

extern "C" void pc_probe_arm_from_env(void) {
    if (const char* set = env_text("PSX_ND_INTRO_PROBE"); set && *set) {
        // Any non-empty text arms something: 0 and 1 both fall to the default set.
        switch (env_int("PSX_ND_INTRO_PROBE", 0, INT32_MIN, INT32_MAX, ENV_DECIMAL)) {
            case 2: pc_probe_arm_nd_intro_ot_defaults(); break;
            case 3: pc_probe_arm_nd_intro_wood_defaults(); break;
            case 4: pc_probe_arm_nd_intro_depth_defaults(); break;
            case 5: pc_probe_arm_nd_intro_wood_dl_defaults(); break;
            default: pc_probe_arm_nd_intro_defaults(); break;
        }
    }
    int64_t pcs[256];
    // Added after the built-in set, so when slots run out the end of this list is lost.
    const int n = env_list("PSX_PC_PROBE", pcs, 256, ENV_BASE_PREFIX);
    for (int i = 0; i < n; ++i) probe_add(uint32_t(pcs[i]));
    if (s_pc_probe_n) s_pc_probe_sample_max = 48;
}

// Called by the interpreter for every instruction while probing is armed.
extern "C" void pc_probe_note(CPUState* cpu, uint32_t pc) {
    // Runs before the table test because either bit can be set alone. The result is ignored, so
    // execution carries on.
    if (g_pc_probe_armed & PC_PROBE_BREAK_WATCH) debug_server_dirty_break_maybe_pause(pc, cpu);
    if (!(g_pc_probe_armed & PC_PROBE_TABLE)) return;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    for (uint32_t i = 0; i < s_pc_probe_n; ++i) {
        PcProbe& p = s_pc_probe[i];
        if (p.pc != phys) continue;
        // In the MIPS register convention gpr 8 is t0, 30 is fp and 2 is v0.
        const uint32_t t0 = cpu->gpr[8];
        ++p.count;
        ++(t0 ? p.t0_nonzero : p.t0_zero);
        p.last_t0 = t0;
        p.last_fp = cpu->gpr[30];
        p.last_v0 = cpu->gpr[2];
        p.last_frame = uint32_t(s_frame_count);
        return;
    }
}

extern "C" void pc_probe_set_sample_max(uint32_t n) { s_pc_probe_sample_max = n; }
extern "C" void pc_probe_set_armed(int armed) {
    // Arming an empty table leaves the bit clear, and the break watch bit is kept either way.
    g_pc_probe_armed = (g_pc_probe_armed & ~uint32_t(PC_PROBE_TABLE)) | (armed && s_pc_probe_n ? PC_PROBE_TABLE : 0u);
}

extern "C" uint32_t pc_probe_count(void) { return s_pc_probe_n; }
extern "C" int pc_probe_armed(void) { return (g_pc_probe_armed & PC_PROBE_TABLE) ? 1 : 0; }
extern "C" uint32_t pc_probe_sample_max(void) { return s_pc_probe_sample_max; }
extern "C" const PcProbe* pc_probe_get(uint32_t index) { return index < s_pc_probe_n ? &s_pc_probe[index] : nullptr; }

extern "C" void pc_probe_clear(void) {
    std::memset(s_pc_probe, 0, sizeof s_pc_probe);
    s_pc_probe_n = 0;
    g_pc_probe_armed &= ~uint32_t(PC_PROBE_TABLE);
}

// s_started stays set because the thread still runs; clearing it would let a second writer start.
extern "C" void phase_sampler_power_on_reset(void) {
    std::memset(s_buckets, 0, sizeof s_buckets);
    s_phase_samples_all = 0;
    s_phase_interp_all = 0;
    std::memset(s_phot_addr, 0, sizeof s_phot_addr);
    std::memset(s_phot_cnt, 0, sizeof s_phot_cnt);
    s_phot_drops[0] = s_phot_drops[1] = 0;
    s_phot_total[0] = s_phot_total[1] = 0;
    pc_probe_clear();
    s_pc_probe_sample_max = 32;
}
