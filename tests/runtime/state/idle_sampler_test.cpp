// A cycle sampler reads the machine at the device services its cycles fall
// to: idle skip's jumps leave those services where the passes they stand for
// would, so each call lands at the same cycle, on the same pc and registers,
// with the skip off and on, cached and uncached.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/cpu/interp_block.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/host/env.h"
#include "tests/runtime/state/state_machine_support.h"

namespace {

using namespace state_test;

struct Sample {
    uint64_t cycle;
    uint32_t periods, pc, hi, lo;
    uint32_t gpr[32];
    bool operator==(const Sample&) const = default;
};

const CPUState* s_cpu = nullptr;
std::vector<Sample> s_samples;
void note_sample(uint64_t now, uint32_t periods) {
    Sample s{now, periods, s_cpu->pc, s_cpu->hi, s_cpu->lo, {}};
    for (int r = 0; r < 32; ++r) s.gpr[r] = s_cpu->gpr[r];
    s_samples.push_back(s);
}

struct SampledRun {
    uint64_t cycles = 0, insns = 0, skips = 0, skipped = 0;
    std::vector<Sample> samples;
};

SampledRun run_sampled(const char* program, uint64_t frames, uint32_t period, bool idle, bool cached) {
    if (idle)
        setenv("PSX_IDLE_SKIP", "1", 1);
    else
        unsetenv("PSX_IDLE_SKIP");
    env_reset_for_test();
    static CPUState cpu;
    cpu = CPUState{};
    SampledRun r;
    if (!boot_guest(&cpu, program)) return r;
    if (idle) {
        psx_idle_skip_set_host_writer(psx_host_write_word);
        psx_idle_skip_set_store_tracker(&g_psx_track_last_store, &g_guest_last_store_addr, &g_guest_last_store_val);
    }
    interp_block_cache_set_enabled(cached);
    s_cpu = &cpu;
    s_samples.clear();
    psx_cycle_sample_hook = note_sample;
    psx_cycle_sample_period = period;
    const uint64_t insns = boot_guest_instructions();
    const uint64_t skips = g_idle_skip_count, skipped = g_idle_skip_cycles;
    EXPECT_EQ(frames, run_frames(&cpu, frames)) << program;
    psx_cycle_sample_period = 0;
    psx_cycle_sample_hook = nullptr;
    interp_block_cache_set_enabled(1);
    r.cycles = psx_get_cycle_count();
    r.insns = boot_guest_instructions() - insns;
    r.skips = g_idle_skip_count - skips;
    r.skipped = g_idle_skip_cycles - skipped;
    r.samples = s_samples;
    return r;
}

// The first sample two runs disagree on, as text (empty when they agree).
std::string first_difference(const std::vector<Sample>& a, const std::vector<Sample>& b) {
    for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
        if (a[k] == b[k]) continue;
        std::string d = "sample " + std::to_string(k) + ": cycle " + std::to_string(a[k].cycle) + " against " +
                        std::to_string(b[k].cycle) + ", pc " + std::to_string(a[k].pc) + " against " +
                        std::to_string(b[k].pc);
        for (int r = 0; r < 32; ++r)
            if (a[k].gpr[r] != b[k].gpr[r]) d += ", r" + std::to_string(r) + " differs";
        return d;
    }
    if (a.size() != b.size()) return std::to_string(a.size()) + " samples against " + std::to_string(b.size());
    return "";
}

class IdleSampler : public ::testing::Test {
protected:
    void TearDown() override {
        psx_cycle_sample_period = 0;
        psx_cycle_sample_hook = nullptr;
        interp_block_cache_set_enabled(1);
        unsetenv("PSX_IDLE_SKIP");
        env_reset_for_test();
        psx_idle_skip_power_on_reset();
    }
};

TEST_F(IdleSampler, SamplesLandAsWithoutTheSkipCachedAndUncached) {
    const struct {
        const char* program;
        uint64_t frames;
        uint32_t period;
        bool jumps;  // idle skip jumps some of its waits
    } cases[] = {
        // Counted waits of a unit step, each a round longer than the last.
        {"idle_unit_waits", 4, 997, true},
        {"idle_unit_waits", 4, 4096, true},
        // Short inner loops beside a long one, marked busy.
        {"idle_busy_marks", 10, 997, true},
        // A counted exit read from the loop's own test.
        {"idle_count_exit", 6, 4096, true},
        // A wait entered from a device poll.
        {"idle_after_poll", 12, 997, true},
        // The SDK's VBlank wait on a handler's count.
        {"sdk_vblank", 10, 4096, true},
        // A period longer than a device deadline's step.
        {"sdk_vblank", 6, 40000, true},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.program) + ", period " + std::to_string(c.period);
        const SampledRun plain = run_sampled(c.program, c.frames, c.period, false, true);
        ASSERT_GT(plain.samples.size(), 20u) << name << ": the sampler was called";
        EXPECT_EQ(0u, plain.skips) << name;
        for (const bool cached : {false, true}) {
            const std::string mode = name + (cached ? ", idle skip, cached" : ", idle skip, uncached");
            const SampledRun skip = run_sampled(c.program, c.frames, c.period, true, cached);
            if (c.jumps) {
                EXPECT_GT(skip.skips, 0u) << mode << ": the waits were jumped";
            }
            EXPECT_EQ(plain.cycles, skip.cycles) << mode;
            EXPECT_EQ(plain.insns, skip.insns) << mode << ": instructions";
            EXPECT_EQ("", first_difference(plain.samples, skip.samples)) << mode << ": the sampler's calls";
        }
        const SampledRun uncached = run_sampled(c.program, c.frames, c.period, false, false);
        EXPECT_EQ("", first_difference(plain.samples, uncached.samples)) << name << ": uncached without the skip";
    }
}

// The bound costs the skip little: with a sampler each run jumps as many
// waits, and nearly as many cycles, as without one.
TEST_F(IdleSampler, ASamplerLeavesTheJumps) {
    for (const char* program : {"idle_unit_waits", "idle_busy_marks", "sdk_vblank"}) {
        for (const bool cached : {false, true}) {
            const std::string name = std::string(program) + (cached ? ", cached" : ", uncached");
            const SampledRun without = run_sampled(program, 6, 0, true, cached);
            const SampledRun with = run_sampled(program, 6, 997, true, cached);
            EXPECT_GT(without.skips, 0u) << name;
            EXPECT_GE(with.skips, without.skips) << name << ": waits jumped";
            EXPECT_GE(with.skipped, without.skipped - without.skipped / 32u) << name << ": cycles jumped";
            EXPECT_EQ(without.cycles, with.cycles) << name;
        }
    }
}

// The block cache's chain notes a wait as the uncached loop does: each run
// jumps as many waits, with a sampler and without, and nearly as many cycles
// (the chain's first note of a loop may come a pass apart from the loop's;
// a loop on itself among a cycle's legs, the routine idle_busy_marks calls
// for short and then long counts, is observed a run of transfers apart, so
// a long count's first jump may come that run later).
TEST_F(IdleSampler, CachedRunsJumpTheWaitsUncachedRunsJump) {
    const struct {
        const char* program;
        uint32_t period;
        double within;  // the share of the uncached run's cycles jumped the cached run's may differ by
    } cases[] = {
        {"idle_unit_waits", 0, 1 / 4096.0},  {"idle_unit_waits", 997, 1 / 4096.0},
        {"idle_count_exit", 0, 1 / 4096.0},  {"idle_count_exit", 997, 1 / 4096.0},
        {"idle_after_poll", 0, 1 / 4096.0},  {"idle_after_poll", 997, 1 / 4096.0},
        {"idle_toggle_spin", 0, 1 / 4096.0}, {"sdk_vblank", 0, 1 / 4096.0},
        {"sdk_vblank", 997, 1 / 4096.0},     {"idle_busy_marks", 0, 1 / 64.0},
        {"idle_busy_marks", 997, 1 / 64.0},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.program) + ", period " + std::to_string(c.period);
        const SampledRun uncached = run_sampled(c.program, 6, c.period, true, false);
        const SampledRun cached = run_sampled(c.program, 6, c.period, true, true);
        EXPECT_EQ(uncached.cycles, cached.cycles) << name;
        EXPECT_EQ(uncached.insns, cached.insns) << name;
        EXPECT_EQ(uncached.skips, cached.skips) << name << ": waits jumped";
        EXPECT_NEAR(double(uncached.skipped), double(cached.skipped), double(uncached.skipped) * c.within)
            << name << ": cycles jumped";
    }
}

}  // namespace
