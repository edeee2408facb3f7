// The image-warm thread: which index entries become jobs, the claim that
// makes the thread skip a job, a module loaded after a claim unloaded at
// once, and the references the loader releases.
#include <dlfcn.h>

#include <chrono>
#include <thread>

#include "runtime/core/memory/coherence.h"
#include "tests/runtime/overlay/loader_fixture.h"

namespace {

using namespace loader_test;

// The region floor is a global that outlives a test, so it is saved and put back around each one.
// Tests set the delay or hook before init(), because init() is what queues the jobs.
class ImageWarm : public LoaderTest {
protected:
    uint32_t floor = 0;
    void SetUp() override {
        LoaderTest::SetUp();
        floor = g_overlay_region_floor;
        g_overlay_region_floor = 0x80000u;  // below 0x90000: warming is allowed
    }
    void TearDown() override {
        // The base class finishes first, so the floor does not change under a loader that is still
        // set up.
        LoaderTest::TearDown();
        g_overlay_region_floor = floor;
    }
    fs::path add_low(const char* name, int functions = 1) {
        ManifestSpec spec;
        // Functions are 0x10 long and 0x10 apart, so they touch without overlapping; with nine,
        // the last is at 80010080.
        for (int i = 0; i < functions; ++i) spec.entries.push_back(fn_entry(0x80010000u + uint32_t(i) * 0x10u, 0x10));
        return add_shard(tier_dir(), name, functions > 1 ? "multi" : "low", spec);
    }
    static bool wait_for_jobs() {
        // Gives up after about 2000 * 5 ms = 10 seconds, so a stuck thread fails the test and does
        // not hang it.
        for (int i = 0; i < 2000; ++i) {
            if (g_overlay_image_warm_pending.load() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST_F(ImageWarm, SmallShardsOfTheLowRegionAreWarmedAndAClaimedOneIsSkipped) {
    const fs::path a = add_low("00010000_00000001.dll");
    const fs::path b = add_low("00010000_00000002.dll");
    add_low("00010000_00000003.dll", 9);                                 // more than 8 functions
    add_shard(tier_dir(), "00100000_00000004.dll", "good", ManifestSpec{{fn_entry(0x80100000u)}});  // other region
    // The delay leaves time to look at the queued states and claim the first job before the thread
    // gets to it.
    overlay_image_warm_set_delay_for_test(300);
    init();
    ASSERT_EQ(g_cache_idx_count, 4);
    EXPECT_EQ(overlay_image_warm_state(0), WARM_QUEUED);
    EXPECT_EQ(overlay_image_warm_state(1), WARM_QUEUED);
    EXPECT_EQ(overlay_image_warm_state(2), WARM_IDLE);
    EXPECT_EQ(overlay_image_warm_state(3), WARM_IDLE);
    EXPECT_EQ(overlay_image_warm_claim(0), 1) << "the loader takes the first before the thread is due";
    // A slot can be claimed once; the second caller gets 0 and does not own it.
    EXPECT_EQ(overlay_image_warm_claim(0), 0);
    ASSERT_TRUE(wait_for_jobs());
    EXPECT_EQ(overlay_image_warm_state(0), WARM_CLAIMED);
    EXPECT_EQ(overlay_image_warm_state(1), WARM_LOADED);
    EXPECT_EQ(g_overlay_image_warm_loaded.load(), 1);
    EXPECT_EQ(dlopen(a.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "a claimed job is never loaded";
    void* held = dlopen(b.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(held, nullptr) << "the warm thread keeps the image mapped";
    // A successful probe takes a reference of its own, which must be given back or the module
    // would stay mapped.
    dlclose(held);

    // The loader's own load, then the release of the warm reference.
    ASSERT_EQ(load_one_dll(b.c_str(), nullptr), 1);
    // Released only after the loader holds its own reference, so the image is never unmapped in
    // between.
    overlay_image_warm_release(1);
    EXPECT_EQ(overlay_image_warm_state(1), WARM_IDLE);
    overlay_image_warm_release(4096);  // ignored
}

int s_hook_entry = -1;
// Stands in for a loader that claims the job just after the thread has loaded the module but
// before it records that.
void claim_in_hook(int entry) {
    s_hook_entry = entry;
    overlay_image_warm_claim(entry);
}

TEST_F(ImageWarm, AModuleLoadedAfterAClaimIsUnloadedAtOnce) {
    const fs::path a = add_low("00010000_00000001.dll");
    s_hook_entry = -1;
    overlay_image_warm_set_delay_for_test(0);
    overlay_image_warm_set_after_load_hook_for_test(claim_in_hook);
    init();
    ASSERT_TRUE(wait_for_jobs());
    EXPECT_EQ(s_hook_entry, 0);
    // The thread undoes its own load and leaves the slot idle, unlike a job claimed before
    // loading, which stays WARM_CLAIMED.
    EXPECT_EQ(overlay_image_warm_state(0), WARM_IDLE);
    EXPECT_EQ(g_overlay_image_warm_loaded.load(), 0);
    EXPECT_EQ(dlopen(a.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(ImageWarm, TheSwitchAndAHighFloorKeepTheThreadAway) {
    add_low("00010000_00000001.dll");
    overlay_image_warm_set_delay_for_test(0);
    for (const char* value : {"0", "no", "N"}) {
        SCOPED_TRACE(value);
        // The order matters: drop the previous start-up, change the variable, reset the
        // environment state, then init() again so that it sees the new value.
        forget();
        setenv("PSX_OVERLAY_IMAGE_WARM", value, 1);
        env_reset_for_test();
        init();
        EXPECT_EQ(overlay_image_warm_state(0), WARM_IDLE);
        EXPECT_EQ(g_overlay_image_warm_pending.load(), 0);
    }
    forget();
    g_overlay_region_floor = 0x90000u;
    init();
    EXPECT_EQ(overlay_image_warm_state(0), WARM_IDLE);
    forget();
    setenv("PSX_OVERLAY_IMAGE_WARM", "1", 1);
    env_reset_for_test();
    g_overlay_region_floor = 0x80000u;
    init();
    EXPECT_EQ(overlay_image_warm_state(0), WARM_QUEUED);
}

TEST_F(ImageWarm, RegionLoadingClaimsTheWarmSlotAndReleasesTheReference) {
    const fs::path a = add_low("00010000_00000001.dll");
    overlay_image_warm_set_delay_for_test(0);
    init();
    ASSERT_TRUE(wait_for_jobs());
    ASSERT_EQ(overlay_image_warm_state(0), WARM_LOADED);
    // One call loads the region's shard and gives up the warm reference, leaving the module held
    // by the loader alone.
    EXPECT_EQ(try_load_region(kSegKseg0, 0x10000u), 1);
    EXPECT_EQ(overlay_image_warm_state(0), WARM_IDLE);
    void* held = dlopen(a.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(held, nullptr) << "the loader's own reference stays";
    if (held) dlclose(held);
}

TEST_F(ImageWarm, AShortfallDropsTheWarmReferences) {
    const fs::path a = add_low("00010000_00000001.dll", 2);
    const fs::path b = add_low("00010000_00000002.dll");
    overlay_image_warm_set_delay_for_test(0);
    init();
    ASSERT_TRUE(wait_for_jobs());
    ASSERT_EQ(overlay_image_warm_state(0), WARM_LOADED);
    ASSERT_EQ(overlay_image_warm_state(1), WARM_LOADED);
    // Fills the candidate table directly, without modules, so that the next real load finds no
    // room.
    for (int i = 0; i < kCandCap; ++i) {
        const ShardManifestEntry e = fn_entry(0x80200000u + uint32_t(i) * 8u, 4);
        ASSERT_EQ(cand_register(e.entry & 0x1FFFFFFFu, nullptr, &e, 0, 1), 1);
    }
    // The table is full: every warm reference goes, once.
    EXPECT_EQ(load_one_dll(a.c_str(), nullptr), 0);
    // Two warm references go but the counter reads 1: it counts the shortfall and not the modules.
    EXPECT_EQ(overlay_loader_capacity_warm_dropped(), 1);
    EXPECT_EQ(overlay_image_warm_state(0), WARM_IDLE);
    EXPECT_EQ(overlay_image_warm_state(1), WARM_IDLE);
    // This shard was not the one being loaded, yet its image is unmapped as well.
    EXPECT_EQ(dlopen(b.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
