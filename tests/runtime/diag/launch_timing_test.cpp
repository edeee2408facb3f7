// The launch timing ring: record order and wrap-around, nesting per thread,
// labels and their cut, and the stage names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/diag/launch_timing.h"

namespace {

using namespace Kelvane;

// Opens and closes timing scopes, then reads the ring back to check what each one recorded. A
// scope gets its id when it opens but adds its record when it closes, so an inner scope comes
// before the outer one in a snapshot. The default ring is shared by the whole process, so the
// fixture resets it before and after each test; sequence numbers and ids then start again from 1.
class LaunchTiming : public ::testing::Test {
protected:
    void SetUp() override { host_launch_timing_reset_for_test(); }
    void TearDown() override { host_launch_timing_reset_for_test(); }
};

// The buffer has a fixed size of k_launch_timing_slots, so capacity must not exceed it. The vector
// is then cut to the number of records copied.
std::vector<HostLaunchTimingRecord> snapshot(uint32_t capacity = k_launch_timing_slots) {
    std::vector<HostLaunchTimingRecord> r(k_launch_timing_slots);
    r.resize(host_launch_timing_snapshot(r.data(), capacity, nullptr, nullptr));
    return r;
}

TEST_F(LaunchTiming, TheRingKeepsTheLast256RecordsOldestFirst) {
    // Half of the scopes open on a second thread while the first one runs.
    std::thread other([] {
        // The scope lives for one pass of the loop, so each pass adds one record.
        for (int i = 0; i < 150; ++i) HostLaunchTimingScope s(k_launch_overlay_worker, "worker", nullptr);
    });
    for (int i = 0; i < 150; ++i) HostLaunchTimingScope s(k_launch_resolve, "main", nullptr);
    // Joining first fixes the total at 300 before the snapshot is taken.
    other.join();

    HostLaunchTimingRecord records[k_launch_timing_slots];
    uint64_t total = 0, overwritten = 0;
    ASSERT_EQ(host_launch_timing_snapshot(records, k_launch_timing_slots, &total, &overwritten), 256u);
    EXPECT_EQ(total, 300u);
    EXPECT_EQ(overwritten, 44u);
    std::vector<uint64_t> ids;
    for (uint32_t i = 0; i < 256; ++i) {
        // With 300 records in 256 slots, the first 300 - 256 = 44 are gone, so the oldest one left
        // is number 45.
        EXPECT_EQ(records[i].seq, 45u + i);
        EXPECT_EQ(records[i].parent_id, 0u);  // nothing nests here
        EXPECT_STREQ(records[i].package, records[i].stage == k_launch_resolve ? "main" : "worker");
        ids.push_back(records[i].scope_id);
    }
    // Records lie in closing order, which can differ from id order when two threads interleave.
    // Sorting puts equal ids side by side, where std::unique can find them.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());  // every scope its own id
    EXPECT_LE(ids.back(), 300u);

    // A capacity of 0 and a null buffer both copy nothing and return 0.
    EXPECT_EQ(host_launch_timing_snapshot(records, 0, &total, &overwritten), 0u);
    EXPECT_EQ(host_launch_timing_snapshot(nullptr, 256, &total, &overwritten), 0u);
    EXPECT_EQ(total, 300u);
    // A small capacity copies the most recent ones.
    const auto last = snapshot(3);
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0].seq, 298u);
    EXPECT_EQ(last[2].seq, 300u);
}

TEST_F(LaunchTiming, ScopesNestPerThreadAndRecordTheirOutcome) {
    // The 1 only shows later that the thread ran; the parent it recorded is checked in r[0].
    uint64_t outer_id = 0, inner_id = 0, thread_first_parent = 1;
    {
        HostLaunchTimingScope outer(k_launch_commit, nullptr, nullptr);
        outer_id = outer.scope_id();
        {
            HostLaunchTimingScope inner(k_launch_resolve, nullptr, nullptr);
            inner_id = inner.scope_id();
            inner.set_ok();
            // Another thread's first scope does not adopt this thread's scope.
            std::thread([&] {
                // The thread is joined while outer and inner are still open, so its record is the
                // first in the ring.
                HostLaunchTimingScope s(k_launch_overlay_worker, nullptr, nullptr);
                thread_first_parent = 0;
            }).join();
        }
        // The inner scope restored the outer one as parent.
        HostLaunchTimingScope sibling(k_launch_save_state, nullptr, nullptr);
        // A scope of another ring has no parent from this one.
        HostLaunchTimingRing other;
        // Declared after its ring, so it closes into it before the ring is destroyed. Its id of 1
        // shows that each ring counts its own ids, and its record stays out of the snapshot below.
        HostLaunchTimingScope foreign(k_launch_disc_hash, nullptr, nullptr, other);
        EXPECT_EQ(foreign.scope_id(), 1u);
    }
    EXPECT_EQ(thread_first_parent, 0u);
    const auto r = snapshot();
    ASSERT_EQ(r.size(), 4u);  // worker, inner, sibling, outer
    EXPECT_EQ(r[0].stage, uint32_t(k_launch_overlay_worker));
    EXPECT_EQ(r[0].parent_id, 0u);
    EXPECT_EQ(r[1].scope_id, inner_id);
    EXPECT_EQ(r[1].parent_id, outer_id);
    EXPECT_EQ(r[1].ok, 1u);
    EXPECT_EQ(r[2].stage, uint32_t(k_launch_save_state));
    EXPECT_EQ(r[2].parent_id, outer_id);
    EXPECT_EQ(r[3].scope_id, outer_id);
    EXPECT_EQ(r[3].parent_id, 0u);
    EXPECT_EQ(r[3].ok, 0u);  // closed without success
    // The outer scope opens before the inner one and closes after it, so it can be neither shorter
    // nor later.
    EXPECT_GE(r[3].duration_us, r[1].duration_us);
    EXPECT_LE(r[3].start_us, r[1].start_us);
    // After every scope closed, the next one has no parent.
    { HostLaunchTimingScope after(k_launch_commit, nullptr, nullptr); }
    EXPECT_EQ(snapshot().back().parent_id, 0u);
}

TEST_F(LaunchTiming, LabelsAreCutAt63Bytes) {
    const std::string b63(63, 'p'), b64(64, 'f');
    // The labels point into b63 and b64, which must outlive this table. Exactly 63 bytes fit
    // uncut, 64 lose the last one, and a null label is stored as an empty string. One cut label is
    // enough to set the flag.
    const struct {
        const char* package;
        const char* feature;
        std::string want_package, want_feature;
        uint32_t truncated;
    } cases[] = {
        {nullptr, nullptr, "", "", 0},
        {b63.c_str(), "x", b63, "x", 0},
        {"x", b64.c_str(), "x", b64.substr(0, 63), 1},
        {b64.c_str(), b63.c_str(), std::string(63, 'f'), b63, 1},
    };
    for (const auto& c : cases) {
        { HostLaunchTimingScope s(k_launch_media_provider, c.package, c.feature); }
    }
    const auto r = snapshot();
    // Stops the test here on a wrong count, because the loop below indexes four records.
    ASSERT_EQ(r.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(r[i].package), cases[i].want_package);
        EXPECT_EQ(std::string(r[i].feature), cases[i].want_feature);
        EXPECT_EQ(r[i].labels_truncated, cases[i].truncated);
        EXPECT_EQ(r[i].stage, uint32_t(k_launch_media_provider));
    }
}

// A name's position in the table is its stage number, so reordering the stages breaks this test. A
// stage appended at the end would take number 16, which is expected here to be unknown.
TEST_F(LaunchTiming, StageNames) {
    const char* const names[] = {"provider_commit",   "runtime_commit",  "commit",
                                 "disc_hash",         "prepare_resources", "media_provider",
                                 "resolve",           "overlay_verify",  "derived_disc",
                                 "save_state",        "build_disc_index", "overlay_worker",
                                 "overlay_join",      "plugin_activation", "plugin_callback",
                                 "provider_netplay_commit"};
    for (uint32_t i = 0; i < 16; ++i) EXPECT_STREQ(host_launch_timing_stage_name(i), names[i]);
    EXPECT_STREQ(host_launch_timing_stage_name(16), "unknown");
    EXPECT_STREQ(host_launch_timing_stage_name(0xFFFFFFFFu), "unknown");
}

}  // namespace
