// Guest cycle scale: configuration, mod and RAM gates, snapshot.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_internal.h"
#include "runtime/core/timing/cycles_scale.h"
#include "tests/runtime/core/timing/cycles_fakes.h"

namespace {

using cyc_test::CycleCore;

// Sixteen bytes of guest RAM, which the reader below repeats over the whole address space by
// keeping the low four address bits.
uint32_t s_fake_ram[4];
// The result starts at zero so that a one- or two-byte read comes back zero-extended. An access
// must not run past byte 15, which holds for naturally aligned ones.
uint32_t fake_ram_read(uint32_t address, uint32_t size) {
    uint32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(s_fake_ram) + (address & 15), size);
    return v;
}

class GuestCycleScale : public CycleCore {
protected:
    void SetUp() override {
        CycleCore::SetUp();
        // The array is static and outlives each test, so words set by one test would otherwise
        // still be there for the next.
        std::memset(s_fake_ram, 0, sizeof s_fake_ram);
    }
};

TEST_F(GuestCycleScale, PowerOnIsScaleOne) {
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    EXPECT_EQ(psx_guest_cycle_scale_config(), 1u);
    EXPECT_EQ(g_psx_gcs_recip_q16, 65536u);
}

TEST_F(GuestCycleScale, ConfiguredScaleIsClampedAndSetsTheReciprocal) {
    struct Case {
        uint32_t set, cfg, recip;
    };
    // The reciprocal is 65536 divided by the clamped scale, rounded down: 65536 / 3 gives 21845
    // and 65536 / 7 gives 9362. A scale of 0 is raised to 1 and 100 is cut to 64.
    const Case cases[] = {{0, 1, 65536}, {1, 1, 65536}, {2, 2, 32768}, {3, 3, 21845},
                          {7, 7, 9362},  {64, 64, 1024}, {100, 64, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        // A non-zero carry, so that the zero expected below can only come from the change of live
        // scale.
        g_psx_gcs_frac = 0x1234;
        psx_guest_cycle_scale_set(5);  // a different live scale first, so every case changes it
        psx_guest_cycle_scale_set(c.set);
        EXPECT_EQ(psx_guest_cycle_scale_config(), c.cfg);
        EXPECT_EQ(psx_guest_cycle_scale(), c.cfg);
        EXPECT_EQ(psx_mod_guest_cycle_scale(), c.cfg);
        EXPECT_EQ(g_psx_gcs_recip_q16, c.recip);
        EXPECT_EQ(g_psx_gcs_frac, 0u);
    }
}

TEST_F(GuestCycleScale, CarryIsKeptWhenTheLiveScaleStays) {
    psx_guest_cycle_scale_set(4);
    g_psx_gcs_frac = 0x77;
    psx_guest_cycle_scale_set(4);
    EXPECT_EQ(g_psx_gcs_frac, 0x77u);
}

TEST_F(GuestCycleScale, ClosedModGateForcesScaleOne) {
    psx_guest_cycle_scale_set_gated(1);
    psx_guest_cycle_scale_set(4);
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    EXPECT_EQ(g_psx_gcs_recip_q16, 65536u);
    psx_guest_cycle_scale_gate_open(1);
    EXPECT_EQ(psx_guest_cycle_scale(), 4u);
    EXPECT_EQ(g_psx_gcs_recip_q16, 16384u);
    EXPECT_EQ(psx_mod_set_guest_cycle_scale_gate(0), 0);
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    // The gate is still shut here, but it no longer counts once gating is off, and the configured
    // 4 has survived underneath.
    psx_guest_cycle_scale_set_gated(0);
    EXPECT_EQ(psx_guest_cycle_scale(), 4u);
}

TEST_F(GuestCycleScale, ScaledChargesDivideTheCount) {
    psx_guest_cycle_scale_set(4);
    const uint64_t before = psx_get_cycle_count();
    // At scale 4 a charge of 2 is worth half a cycle, so the fraction has to carry from one charge
    // to the next: 200 / 4 = 50, where dropping it each time would give 0.
    for (int i = 0; i < 100; ++i) psx_cyc_charge(2);
    psx_cyc_batch_flush();
    EXPECT_EQ(psx_get_cycle_count() - before, 50u);
}

TEST_F(GuestCycleScale, RamGateClosesAtOnceAndOpensAtAVBlankWhenAllHold) {
    psx_guest_cycle_scale_set_ram_reader(fake_ram_read);
    psx_guest_cycle_scale_set(8);
    s_fake_ram[1] = 0x00AB0000;
    // Address 0x80000006 reaches bytes 6 and 7, the upper half of word 1, which reads 0x00AB. The
    // expected 0x12AB is compared under the cut mask too, so both sides come to 0xAB.
    ASSERT_EQ(psx_guest_cycle_scale_ram_gate_add(0x80000006, 2, 0xFFFF00FF, 0x12AB), 1);  // mask cut to 0xFF
    ASSERT_EQ(psx_guest_cycle_scale_ram_gate_add(0x00000000, 4, 0xFFFFFFFF, 0), 1);
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);  // holds already, but waits for a VBlank
    psx_guest_cycle_scale_vblank();
    EXPECT_EQ(psx_guest_cycle_scale(), 8u);
    s_fake_ram[0] = 1;  // the second predicate fails
    psx_guest_cycle_scale_vblank();
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    s_fake_ram[0] = 0;
    psx_guest_cycle_scale_vblank();
    EXPECT_EQ(psx_guest_cycle_scale(), 8u);
    psx_guest_cycle_scale_ram_gate_clear();
    EXPECT_EQ(psx_guest_cycle_scale(), 8u);  // no predicates: the configured scale
}

TEST_F(GuestCycleScale, RamGateWithoutAReaderStaysClosed) {
    psx_guest_cycle_scale_set(8);
    // The predicate expects 0, so a missing reader must not pass for a read of zero.
    ASSERT_EQ(psx_guest_cycle_scale_ram_gate_add(0x100, 4, ~0u, 0), 1);
    psx_guest_cycle_scale_vblank();
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
}

TEST_F(GuestCycleScale, BadPredicatesAreRefusedWithoutChange) {
    psx_guest_cycle_scale_set(4);
    struct Case {
        uint32_t address, size;
    };
    // In order: misaligned halfword, address beyond RAM, misaligned word, two unsupported sizes,
    // and the first byte past the 8 MB range.
    const Case cases[] = {{0x101, 2}, {0x1F800000, 2}, {0x102, 4}, {0x100, 3}, {0x100, 0}, {0x800000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(c.address, c.size, ~0u, 0), 0);
        // An accepted predicate would drop the live scale to 1 at once, so 4 shows that nothing
        // was registered.
        EXPECT_EQ(psx_guest_cycle_scale(), 4u);
    }
    // Identical predicates each take a slot. The address is the last one in range, so the refusal
    // that follows is due to the full table alone.
    for (uint32_t i = 0; i < PSX_GCS_MAX_RAM_GATES; ++i)
        EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(0x7FFFFF, 1, ~0u, 0), 1);
    EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(0x7FFFFF, 1, ~0u, 0), 0);
}

TEST_F(GuestCycleScale, SnapshotIsTwelveBytesLittleEndian) {
    psx_guest_cycle_scale_set_gated(1);
    psx_guest_cycle_scale_gate_open(1);
    psx_guest_cycle_scale_set(4);
    g_psx_gcs_frac = 0xBEEF;
    // One byte more than the snapshot needs, to show that the write stops at its end.
    uint8_t out[PSX_GCS_SNAPSHOT_BYTES + 1];
    std::memset(out, 0xCC, sizeof out);
    psx_guest_cycle_scale_snapshot(out);
    // The carry comes first, low byte first, then the mod gate's state; the configured scale of 4
    // is not stored.
    const uint8_t want[] = {0xEF, 0xBE, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xCC};
    EXPECT_EQ(std::memcmp(out, want, sizeof want), 0);
}

TEST_F(GuestCycleScale, RestoreSetsGatesAndTheCarry) {
    psx_guest_cycle_scale_set(4);
    // The stored carry 0x00012345 is cut to its low 16 bits, and a gate value of 7 is taken as 1.
    const uint8_t snap[] = {0x45, 0x23, 0x01, 0, 7, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(psx_guest_cycle_scale_restore(snap), 16384u);
    EXPECT_EQ(g_psx_gcs_frac, 0x2345u);
    EXPECT_EQ(psx_gcs_mod_gate_open(), 1u);

    // The same bytes under scale 1 restore no carry, since whole cycles leave no fraction.
    psx_guest_cycle_scale_set(1);
    EXPECT_EQ(psx_guest_cycle_scale_restore(snap), 65536u);
    EXPECT_EQ(g_psx_gcs_frac, 0u);
}

TEST_F(GuestCycleScale, PowerOnResetForgetsEverything) {
    psx_guest_cycle_scale_set_gated(1);
    psx_guest_cycle_scale_set(9);
    psx_guest_cycle_scale_ram_gate_add(0x100, 4, ~0u, 0);
    psx_cycles_power_on_reset();
    EXPECT_EQ(psx_guest_cycle_scale_config(), 1u);
    // Scale 1 would look the same with a gate shut, so a larger one is needed to tell.
    psx_guest_cycle_scale_set(9);
    EXPECT_EQ(psx_guest_cycle_scale(), 9u);  // neither gate nor predicates remain
}

}  // namespace
