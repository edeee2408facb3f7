// A guest run from a boot is a fresh start whatever ran before it in the
// process: the same program booted again, after other programs and the other
// idle-skip setting, runs the same cycles, instructions, idle jumps and cycle
// samples, plain and with idle skip; and as psx-run runs it alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/cpu/interp_block.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/host/env.h"
#include "runtime/core/memory/memory.h"
#include "tests/runtime/state/state_machine_support.h"

namespace {

using namespace state_test;

std::vector<uint64_t> s_samples;
void note_sample(uint64_t now, uint32_t periods) {
    s_samples.push_back(now);
    s_samples.push_back(periods);
}

struct GuestRun {
    uint64_t cycles = 0, insns = 0, skips = 0, skipped = 0;
    uint32_t ram_crc = 0;
    std::vector<uint64_t> samples;
    std::vector<uint64_t> counts;  // the interpreter's counts of the run (InterpBlockStats)
    bool operator==(const GuestRun&) const = default;
};

constexpr uint64_t k_frames = 30;

// program booted and run as psx-run runs it, a cycle sampler on if asked;
// its k_frames frames unless it ends before (whole false).
GuestRun run_program(const char* program, bool idle, bool sampler = true, bool whole = true) {
    if (idle)
        setenv("PSX_IDLE_SKIP", "1", 1);
    else
        unsetenv("PSX_IDLE_SKIP");
    env_reset_for_test();
    CPUState cpu{};
    GuestRun r;
    if (!boot_guest(&cpu, program)) return r;
    if (idle) {
        psx_idle_skip_set_host_writer(psx_host_write_word);
        psx_idle_skip_set_store_tracker(&g_psx_track_last_store, &g_guest_last_store_addr, &g_guest_last_store_val);
    }
    s_samples.clear();
    if (sampler) {
        psx_cycle_sample_hook = note_sample;
        psx_cycle_sample_period = 997;
    }
    const uint64_t insns = boot_guest_instructions();
    const uint64_t frames = run_frames(&cpu, k_frames);
    if (whole) {
        EXPECT_EQ(k_frames, frames) << program;
    }
    psx_cycle_sample_period = 0;
    psx_cycle_sample_hook = nullptr;
    r.cycles = psx_get_cycle_count();
    r.insns = boot_guest_instructions() - insns;
    r.skips = g_idle_skip_count;
    r.skipped = g_idle_skip_cycles;
    r.ram_crc = crc32_compute(memory_get_ram_ptr(), memory_get_ram_bytes());
    r.samples = s_samples;
    const uint64_t* c = reinterpret_cast<const uint64_t*>(&g_interp_block_stats);
    r.counts.assign(c, c + sizeof g_interp_block_stats / sizeof *c);
    return r;
}

// The idle jumps and cycles jumped psx-run reports for program alone in its process.
std::pair<uint64_t, uint64_t> psx_run_alone(const char* program) {
    const std::string cmd = std::string(KELVANE_TOOL_DIR) + "/psx-run --exe " + kelvane_test::guest_exe_path(program) +
                            " --frames " + std::to_string(k_frames) + " --idle-skip 2>/dev/null";
    std::FILE* p = popen(cmd.c_str(), "r");
    std::pair<uint64_t, uint64_t> out{~uint64_t(0), ~uint64_t(0)};
    if (!p) return out;
    char line[512];
    unsigned long long skips = 0, cycles = 0;
    while (std::fgets(line, sizeof line, p))
        if (std::sscanf(line, "idle_skips=%llu idle_cycles=%llu", &skips, &cycles) == 2) out = {skips, cycles};
    EXPECT_EQ(0, pclose(p)) << cmd;
    return out;
}

class FreshRun : public ::testing::Test {
protected:
    void TearDown() override {
        unsetenv("PSX_IDLE_SKIP");
        env_reset_for_test();
        psx_idle_skip_power_on_reset();
    }
};

// Waits idle skip jumps (a RAM countdown, a counted exit, busy marks, a
// wait after a device poll, the SDK's VBlank wait) and loops it never jumps.
constexpr const char* k_programs[] = {"idle_unit_waits", "idle_count_exit", "idle_busy_marks",
                                      "idle_after_poll", "sdk_vblank",      "cd_tray_poll"};

TEST_F(FreshRun, AProgramBootedAgainRunsAsItsFirstBoot) {
    for (const bool idle : {false, true}) {
        for (const char* program : k_programs) {
            const std::string name = std::string(program) + (idle ? " (idle skip)" : "");
            const GuestRun first = run_program(program, idle);
            ASSERT_GT(first.insns, 0u) << name;
            if (idle && std::string(program) != "cd_tray_poll") {
                EXPECT_GT(first.skips, 0u) << name << ": idle skip jumped";
            }
            // Others between, with the other setting, then the program again.
            run_program(program == k_programs[0] ? k_programs[1] : k_programs[0], !idle);
            run_program("cd_tray_poll", idle);
            const GuestRun again = run_program(program, idle);
            if (idle) {
                const GuestRun plain = run_program(program, idle, false);
                EXPECT_EQ(std::make_pair(plain.skips, plain.skipped), psx_run_alone(program)) << name << ": as psx-run alone";
            }
            EXPECT_EQ(first.cycles, again.cycles) << name;
            EXPECT_EQ(first.insns, again.insns) << name << ": instructions";
            EXPECT_EQ(first.skips, again.skips) << name << ": idle jumps";
            EXPECT_EQ(first.skipped, again.skipped) << name << ": cycles jumped";
            EXPECT_EQ(first.ram_crc, again.ram_crc) << name << ": RAM";
            EXPECT_TRUE(first.samples == again.samples) << name << ": the cycle sampler's calls";
            // Nothing an earlier run kept (a verdict, a recording) moves how it runs.
            for (size_t k = 0; k < first.counts.size() && k < again.counts.size(); ++k)
                EXPECT_EQ(first.counts[k], again.counts[k]) << name << ": the interpreter's count " << k;
        }
    }
}

// Programs that end (their last instruction a return to 0), booted again
// after programs whose loops the block cache recorded and kept aside at
// their own addresses: the same run, and the same counts of how it ran.
TEST_F(FreshRun, AProgramBootedAfterOthersRunsAsItsFirstBootCountsAndAll) {
    for (const char* program : {"interp_block_steady_nested", "interp_pgxp_pointer_chain", "interp_block_tags_aside"}) {
        const GuestRun first = run_program(program, false, false, false);
        ASSERT_GT(first.insns, 0u) << program;
        run_program("interp_block_served_before", false, false, false);
        run_program("interp_block_tags_aside", false, false, false);
        const GuestRun again = run_program(program, false, false, false);
        EXPECT_EQ(first.cycles, again.cycles) << program;
        EXPECT_EQ(first.insns, again.insns) << program << ": instructions";
        EXPECT_EQ(first.ram_crc, again.ram_crc) << program << ": RAM";
        for (size_t k = 0; k < first.counts.size() && k < again.counts.size(); ++k)
            EXPECT_EQ(first.counts[k], again.counts[k]) << program << ": the interpreter's count " << k;
    }
}

}  // namespace
