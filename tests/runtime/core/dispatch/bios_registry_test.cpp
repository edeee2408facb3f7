// BIOS backend registry: seeding, registration limits, lookups and activation.
#include <gtest/gtest.h>

#include "runtime/core/dispatch/dispatch.h"

namespace {

// The tests store these stubs in backends but never run guest code through them, so empty bodies
// are enough.
void no_dispatch(CPUState*, uint32_t) {}
void no_dispatch_call(CPUState*, uint32_t, uint32_t) {}

const PsxKernelBody k_bodies[] = {{0x540, 0x540, 0x560}};
const PsxKernelPatchRange k_patches[] = {{0x27B4, 0x27E4}};
const PsxBiosImage k_images[9] = {
    {0x500, 0x4BA0, 0x1E4D4, 0x30000, 0x1234, 0x80000, 0xAB, 0xCD, "00", "RETAIL0", 0},
    {0, 0, 0, 0, 0, 0x80000, 0, 0, "", "RETAIL1", 0}, {0, 0, 0, 0, 0, 0x80000, 0, 0, "", "RETAIL2", 0},
    {0, 0, 0, 0, 0, 0x80000, 0, 0, "", "RETAIL3", 0}, {0, 0, 0, 0, 0, 0x80000, 0, 0, "", "RETAIL4", 0},
    {0, 0, 0, 0, 0, 0x80000, 0, 0, "", "RETAIL5", 0}, {0, 0, 0, 0, 0, 0x80000, 0, 0, "", "RETAIL6", 0},
    {0, 0, 0, 0, 0, 0x80000, 0, 0, "", "RETAIL7", 0}, {0, 0, 0, 0, 0, 0x80000, 0, 0, "", "RETAIL8", 0},
};
// The result points into the static tables above, and i must be 0 to 8. The registry keeps the
// address it is given, so a backend that gets registered needs static storage in the caller.
PsxBiosBackend backend(int i) {
    return {&k_images[i], no_dispatch, no_dispatch_call, k_bodies, 1, k_patches, 1};
}

class Registry : public ::testing::Test {
protected:
    // The registry and the active backend are global, so they are reset on both sides of each
    // test. Otherwise entries from one test would change the counts in the next.
    void SetUp() override { psx_dispatch_reset_for_test(); }
    void TearDown() override { psx_dispatch_reset_for_test(); }
};

TEST_F(Registry, SeedsTheBuiltInInterpretedBios) {
    EXPECT_EQ(1u, psx_bios_registry_seeded_count());
    const PsxBiosBackend* b = psx_bios_registry[0];
    ASSERT_NE(nullptr, b);
    EXPECT_STREQ("LLE (interpreted BIOS)", b->image->image_id);
    EXPECT_EQ(0x80000u, b->image->size);
    EXPECT_EQ(b, psx_bios_find("LLE (interpreted BIOS)"));
    EXPECT_EQ(nullptr, psx_bios_find(nullptr));
    EXPECT_EQ(nullptr, psx_bios_find("OPENBIOS"));
    EXPECT_EQ(1, psx_bios_has_selectable());
    EXPECT_EQ(nullptr, psx_bios_bundled());
    EXPECT_EQ(nullptr, psx_bios_active);
}

TEST_F(Registry, RegisteringTheSameBackendTwiceKeepsOneEntry) {
    static PsxBiosBackend b = backend(0);
    EXPECT_EQ(1, psx_bios_register(&b));
    EXPECT_EQ(1, psx_bios_register(&b));
    // One seeded entry plus b makes two. The repeated call reports success but takes no further
    // slot.
    EXPECT_EQ(2u, psx_bios_registry_count);
}

TEST_F(Registry, RefusesNullAndMoreThanEight) {
    static PsxBiosBackend bs[9];
    EXPECT_EQ(0, psx_bios_register(nullptr));
    PsxBiosBackend no_image = backend(0);
    no_image.image = nullptr;
    EXPECT_EQ(0, psx_bios_register(&no_image));
    // The seeded entry already holds one of the eight slots, so only seven more fit.
    for (int i = 0; i < 7; ++i) {
        bs[i] = backend(i);
        EXPECT_EQ(1, psx_bios_register(&bs[i])) << i;
    }
    EXPECT_EQ(8u, psx_bios_registry_count);
    bs[8] = backend(8);
    EXPECT_EQ(0, psx_bios_register(&bs[8]));
    EXPECT_EQ(8u, psx_bios_registry_count);
    // The refused ninth entry must leave the earlier ones in place, including the last one
    // accepted.
    EXPECT_EQ(&bs[6], psx_bios_find("RETAIL6"));
}

TEST_F(Registry, BundledIsTheFirstBuiltInImage) {
    // k_images is const, so a copy is made to set the flag. Null kernel tables with zero counts
    // are accepted.
    static PsxBiosImage img = k_images[1];
    img.bundled = 1;
    static PsxBiosBackend b = {&img, no_dispatch, no_dispatch_call, nullptr, 0, nullptr, 0};
    ASSERT_EQ(1, psx_bios_register(&b));
    // The seeded entry comes first in the registry but does not count as bundled, so the lookup
    // has to pass over it.
    EXPECT_EQ(&b, psx_bios_bundled());
}

TEST_F(Registry, ActivateCopiesImageAndKernelTables) {
    static PsxBiosBackend b = backend(0);
    EXPECT_EQ(0, psx_bios_activate(nullptr));
    PsxBiosBackend no_image = b;
    no_image.image = nullptr;
    EXPECT_EQ(0, psx_bios_activate(&no_image));
    // Activation does not depend on registration: b was never registered here.
    ASSERT_EQ(1, psx_bios_activate(&b));
    EXPECT_EQ(&b, psx_bios_active);
    EXPECT_STREQ("RETAIL0", psx_bios_image.image_id);
    EXPECT_EQ(0x1234u, psx_bios_image.deliver_event_ret);
    // The image is copied into a global, but the kernel tables are compared by address, so the
    // arrays must outlive the activation.
    EXPECT_EQ(k_bodies, psx_bios_kernel_bodies);
    EXPECT_EQ(1u, psx_bios_kernel_body_count);
    EXPECT_EQ(k_patches, psx_bios_kernel_patch_ranges);
    EXPECT_EQ(1u, psx_bios_kernel_patch_range_count);
}

}  // namespace
