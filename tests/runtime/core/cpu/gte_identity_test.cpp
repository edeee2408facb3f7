// With every enhancement at its default, each GTE command must leave exactly
// the registers and FLAG the plain arithmetic gives. The digests below were
// taken from the plain command set before the enhancement steps existed.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/timing/cycles.h"

namespace {

uint32_t s_rng;
uint32_t next_rand() {
    s_rng ^= s_rng << 13;
    s_rng ^= s_rng >> 17;
    s_rng ^= s_rng << 5;
    return s_rng;
}

// Register contents from small, mid-size and wild values so that every
// saturation and overflow path is taken by some seed.
uint32_t value_for(int kind) {
    const uint32_t r = next_rand();
    switch (kind) {
    case 0: return (uint32_t)(int32_t)(int16_t)(r & 0x0FFF) | ((r & 0x0FFF0000u) >> 0);
    case 1: return r & 0x3FFF3FFFu;
    default: return r;
    }
}

uint32_t digest(uint32_t command, uint32_t seed) {
    s_rng = seed * 2654435761u + 1;
    CPUState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    const int kind = (int)(seed % 3);
    for (uint8_t i = 0; i < 32; ++i) gte_write_ctrl(&cpu, i, value_for(kind));
    for (uint8_t i = 0; i < 32; ++i) gte_write_data(&cpu, i, value_for(kind));
    // Realistic projection constants for the calmer seeds.
    if (kind != 2) {
        gte_write_ctrl(&cpu, 24, 0x00A00000);
        gte_write_ctrl(&cpu, 25, 0x00780000);
        gte_write_ctrl(&cpu, 26, 300 + (next_rand() & 0x3FF));
        gte_write_ctrl(&cpu, 7, 500 + (next_rand() & 0x1FFF));
    }
    gte_execute(&cpu, command);
    uint32_t h = 0x811C9DC5u;
    for (uint8_t i = 0; i < 32; ++i) {
        h = (h ^ gte_read_data(&cpu, i)) * 0x01000193u;
        h = (h ^ gte_read_ctrl(&cpu, i)) * 0x01000193u;
    }
    return h;
}

struct Row {
    uint32_t command;
    uint32_t expect;
};

// Every function, sf on and off, lm on and off, and the MVMVA selectors.
const Row k_rows[] = {
#include "tests/runtime/core/cpu/gte_identity_digests.inc"
};

void check_all_rows(void) {
    for (const Row& r : k_rows) {
        uint32_t h = 0;
        for (uint32_t seed = 1; seed <= 48; ++seed) h = (h ^ digest(r.command, seed)) * 0x01000193u;
        EXPECT_EQ(h, r.expect) << std::hex << "command 0x" << r.command;
    }
}

TEST(GteIdentity, DefaultsGiveThePlainResultsBitForBit) {
    psx_cycles_reset_for_boot();
    gte_power_on_reset();
    check_all_rows();
}

// Tracking records what the commands did; it must never change it.
TEST(GteIdentity, PrecisionTrackingOnGivesThePlainResultsBitForBit) {
    psx_cycles_reset_for_boot();
    gte_power_on_reset();
    gte_geometry_correction_set(1);
    gte_fg_source_set(1);
    gte_postfx_projection_enable(1);
    gte_dome_probe(1, 1);
    gte_precision_checkpoint_begin();
    check_all_rows();
    gte_precision_checkpoint_rollback();
    ASSERT_TRUE(gte_replay_side_effects_begin());
    check_all_rows();
    gte_replay_side_effects_end();
    gte_power_on_reset();
}

}  // namespace
