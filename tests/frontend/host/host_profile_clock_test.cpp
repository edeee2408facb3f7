// Host profile clock: the span and frame-stamp rings.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime/host/host_profile.h"

namespace {

// Exercises the span ring and the frame-stamp ring of the host profile clock through their record,
// total and get calls. The rings outlive a single test, so each test takes the total first and
// uses it as the index of the next record it writes. The two rings are linked: stamping a frame
// marks the calling thread, and spans recorded there afterwards carry that mark and the frame
// number. The indexing relies on nobody else recording meanwhile, except in the concurrent test,
// which checks contents instead.
TEST(HostProfileClock, SpansUnder50usAreNotRecorded) {
    const uint64_t before = host_span_total();
    host_span_record(HOST_SPAN_MOD_WORK, 1000, 49, 7);
    EXPECT_EQ(host_span_total(), before);
    host_span_record(HOST_SPAN_MOD_WORK, 1000, 50, 7);
    ASSERT_EQ(host_span_total(), before + 1);
    HostSpanRecord r{};
    ASSERT_TRUE(host_span_get(before, &r));
    EXPECT_EQ(r.start_us, 1000u);
    EXPECT_EQ(r.duration_us, 50u);
    EXPECT_EQ(r.argument, 7u);
    EXPECT_EQ(r.kind, HOST_SPAN_MOD_WORK);
    EXPECT_FALSE(host_span_get(before + 1, &r));  // not yet written
}

TEST(HostProfileClock, LongDurationsSaturate) {
    const uint64_t before = host_span_total();
    // 5,000,000,000 does not fit in 32 bits. Plain truncation would store 705,032,704, a
    // believable but wrong duration, so the largest value is expected instead.
    host_span_record(HOST_SPAN_DISC_READ, 5, 5000000000ull, 0);
    HostSpanRecord r{};
    ASSERT_TRUE(host_span_get(before, &r));
    EXPECT_EQ(r.duration_us, 0xFFFFFFFFu);
}

TEST(HostProfileClock, SpanEndTimesFromTheBegin) {
    const uint64_t before = host_span_total();
    host_span_end(HOST_SPAN_FRAME_PRESENT, host_span_begin(), 1);  // far below 50 µs
    EXPECT_EQ(host_span_total(), before);
    const uint64_t now = host_clock_us();
    // A begin set 200 µs in the past gives a recordable span without sleeping. If the clock has
    // not yet passed 200, the begin is 0 and the checks on the record are skipped.
    host_span_end(HOST_SPAN_FRAME_PRESENT, now > 200 ? now - 200 : 0, 2);
    if (now > 200) {
        ASSERT_EQ(host_span_total(), before + 1);
        HostSpanRecord r{};
        ASSERT_TRUE(host_span_get(before, &r));
        EXPECT_GE(r.duration_us, 200u);
    }
    // A begin in the future is a zero duration, never recorded.
    host_span_end(HOST_SPAN_FRAME_PRESENT, host_clock_us() + 1000000, 3);
    // An upper bound, because whether the span above was recorded depends on the clock.
    EXPECT_LE(host_span_total(), before + 1);
}

TEST(HostProfileClock, ReadsOnlyTheLastRingFull) {
    host_span_record(HOST_SPAN_LAZY_LOAD, 0, 60, 0);
    const uint64_t start = host_span_total() - 1;
    // Writes exactly one ring of records after the marker at index start, which pushes the marker
    // out. The arguments count from 0, so the oldest record still readable has argument 0.
    for (int i = 0; i < HOST_SPAN_RING; ++i) host_span_record(HOST_SPAN_LAZY_LOAD, uint64_t(i), 60, uint32_t(i));
    const uint64_t total = host_span_total();
    HostSpanRecord r{};
    EXPECT_FALSE(host_span_get(total - HOST_SPAN_RING - 1, &r));  // 65,537 behind
    ASSERT_EQ(total - HOST_SPAN_RING, start + 1);
    ASSERT_TRUE(host_span_get(total - HOST_SPAN_RING, &r));  // 65,536 behind
    EXPECT_EQ(r.argument, 0u);
    EXPECT_FALSE(host_span_get(start, &r));  // overwritten
}

TEST(HostProfileClock, KindNames) {
    struct Case {
        uint32_t kind;
        const char* name;
    };
    for (const Case& k : {Case{0, "none"}, Case{1, "autocapture_tick"}, Case{8, "capture_before_dma"},
                          Case{12, "ac_child"}, Case{16, "disc_read"}, Case{17, "?"}, Case{0xFFFFFFFF, "?"}})
        EXPECT_STREQ(host_span_kind_name(k.kind), k.name) << k.kind;
}

TEST(HostProfileClock, ClockIsMonotonic) {
    uint64_t prev = host_clock_us();
    for (int i = 0; i < 1000; ++i) {
        const uint64_t now = host_clock_us();
        // Equal readings are allowed, since two calls can fall in the same microsecond.
        ASSERT_GE(now, prev);
        prev = now;
    }
}

TEST(HostProfileClock, FrameStampsCarryTheirValuesAndProcessCounters) {
    const uint64_t before = host_frame_stamp_total();
    host_frame_stamp(41, 7, 0);
    host_frame_stamp(42, 8, 0);
    ASSERT_EQ(host_frame_stamp_total(), before + 2);
    // b starts at 1 because the stamp's value is 0; a call that left it alone would be noticed.
    uint32_t frame = 0, a = 0, b = 1, faults = 0, kib = 0;
    uint64_t t = 0;
    ASSERT_TRUE(host_frame_stamp_get(before + 1, &frame, &t, &a, &b, &faults, &kib));
    EXPECT_EQ(frame, 42u);
    EXPECT_EQ(a, 8u);
    EXPECT_EQ(b, 0u);
    EXPECT_GT(faults, 0u);  // every process has faulted its pages in
    // Any of the outputs may be null, and the return value still tells whether the stamp exists.
    EXPECT_TRUE(host_frame_stamp_get(before, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(host_frame_stamp_get(before + 2, &frame, &t, &a, &b, &faults, &kib));
    // Spans recorded on the stamping thread are marked as the emulation thread's.
    const uint64_t s = host_span_total();
    host_span_record(HOST_SPAN_MOD_WORK, 0, 100, 0);
    HostSpanRecord r{};
    ASSERT_TRUE(host_span_get(s, &r));
    EXPECT_EQ(r.on_emu_thread, 1);
    EXPECT_EQ(r.frame, 42u);
    // This thread has never stamped a frame, so its span must not inherit the mark of the thread
    // that did.
    std::thread([&] {
        const uint64_t s2 = host_span_total();
        host_span_record(HOST_SPAN_MOD_WORK, 0, 100, 0);
        HostSpanRecord r2{};
        ASSERT_TRUE(host_span_get(s2, &r2));
        EXPECT_EQ(r2.on_emu_thread, 0);
    }).join();
}

// Writers on several threads and a reader: every record read is whole.
TEST(HostProfileClock, ConcurrentWritersNeverTearARecord) {
    std::atomic<bool> stop{false};
    std::atomic<int> finished{0};
    const uint64_t first = host_span_total();
    const uint64_t first_frame = host_frame_stamp_total();
    std::vector<std::thread> writers;
    for (uint32_t w = 0; w < 6; ++w) {
        writers.emplace_back([w, &stop, &finished] {
            for (uint32_t i = 0; !stop.load(std::memory_order_relaxed) && i < 200000; ++i) {
                // The writer number fills the top byte and the round the lower 24 bits, and the
                // other fields are computed from this value. Writer 2 in round 5 has argument
                // 0x02000005, kind 2 and duration 55, so a reader can check a record on its own.
                // The duration starts at 50 to stay above the recording limit.
                const uint32_t arg = (w << 24) | (i & 0xFFFFFF);
                host_span_record(w % 17, uint64_t(arg) * 3, 50 + (arg & 0xFF), arg);
                if ((i & 15) == 0) host_frame_stamp(arg, arg ^ 0x5A5A5A5Au, 0);
            }
            finished.fetch_add(1);
        });
    }
    uint64_t checked = 0, torn = 0;
    while (finished.load() < 6) {
        const uint64_t total = host_span_total();
        // Looks at the newest 32 records, but no further back than first: records of earlier tests
        // do not follow the writers' formula and would count as torn.
        for (uint64_t k = 0; k < 32 && total > first + k; ++k) {
            HostSpanRecord r{};
            // A refused read is allowed while writers run; it counts neither as checked nor as
            // torn.
            if (!host_span_get(total - 1 - k, &r)) continue;
            if (r.start_us != uint64_t(r.argument) * 3 || r.duration_us != 50 + (r.argument & 0xFF) ||
                r.kind != (r.argument >> 24) % 17)
                ++torn;
            ++checked;
        }
        const uint64_t ft = host_frame_stamp_total();
        uint32_t frame = 0, a = 0;
        if (ft > first_frame && host_frame_stamp_get(ft - 1, &frame, nullptr, &a, nullptr, nullptr, nullptr) &&
            a != (frame ^ 0x5A5A5A5Au))
            ++torn;
    }
    stop = true;
    for (auto& t : writers) t.join();
    // Without this, a reader that was refused every time would pass.
    EXPECT_GT(checked, 0u);
    EXPECT_EQ(torn, 0u);
}

TEST(HostProfileClock, SamplerIsNotOffered) {
    host_sampler_start();
    EXPECT_EQ(host_sampler_supported(), 0);
    EXPECT_EQ(host_sampler_image_base(), nullptr);
    EXPECT_EQ(host_sampler_seq(), 0u);
    char rec[16];
    EXPECT_FALSE(host_sampler_get(0, rec));
}

}  // namespace
