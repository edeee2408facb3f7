// The record ring, the render thread's body and the hand-over, with fake
// make-current, exec and tick callbacks (no GL). These tests also build alone
// for the thread-check build (label "threads").
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/gl/thread/rt_ring.h"

#ifndef KELVANE_RTH_STRESS_RECORDS
// Plays the emulation thread against the ring: tests record with rt_cmd_begin and rt_cmd_commit,
// and the render thread hands each record to fake_exec. Fake collects what arrived, and its
// FakeContext counts each moment when two threads would have held the context. A blocked executor
// or a held park freezes the render thread, so waits can be observed through the counters. The
// calling thread must own the context before rt_start, and both blocks must be lifted before
// rt_stop, or the stop waits for ever.
#define KELVANE_RTH_STRESS_RECORDS 200000
#endif

namespace {

// Polls `done` until it holds or 60 s (far above a loaded machine's time) have passed.
template <class F>
bool eventually(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// A fake GL context: current on at most one thread at a time.
struct FakeContext {
    std::mutex m;
    std::thread::id owner;
    bool owned = false;
    // Counts binds while another thread is the owner and releases by a thread that is not the
    // owner. Binding again on the owning thread is allowed.
    int violations = 0;
    // One entry per call: the calling thread and whether it bound (1) or let go (0).
    std::vector<std::pair<std::thread::id, int>> calls;

    void make_current(int on) {
        std::lock_guard<std::mutex> g(m);
        calls.push_back({std::this_thread::get_id(), on});
        if (on) {
            if (owned && owner != std::this_thread::get_id()) ++violations;
            owned = true;
            owner = std::this_thread::get_id();
        } else {
            if (!owned || owner != std::this_thread::get_id()) ++violations;
            owned = false;
        }
    }
    // Relative to the caller: run from the test thread, it counts the binds of the render thread
    // and of helper threads.
    int binds_by_other_threads() {
        std::lock_guard<std::mutex> g(m);
        int n = 0;
        for (auto& c : calls)
            if (c.second == 1 && c.first != std::this_thread::get_id()) ++n;
        return n;
    }
};

// What the fake executor saw and can be told to do.
struct Fake {
    FakeContext ctx;
    std::atomic<uint64_t> executed{0};
    std::atomic<uint64_t> checksum{0};
    std::atomic<uint32_t> last_seq{0};
    std::atomic<int> bad{0};
    std::atomic<int> block{0};       // opcode RT_OP_FRAME_MARK waits while set
    std::atomic<int> blocked{0};     // the render thread is waiting in exec
    std::atomic<int> tick_calls{0};
    std::atomic<int> tick_from_exec{0};  // exec of RT_OP_DYNRES_STEP calls rt_tick_at with payload value
    // Not atomic, so read it only after a drain, when the executor is idle.
    std::thread::id exec_thread;
};

Fake* g_fake = nullptr;

// Xor then multiply makes each byte's effect depend on its position, so swapped or shifted bytes
// change the result. Sums of whole records are simply added up; their order is checked by sequence
// instead.
uint64_t payload_sum(const uint8_t* p, uint32_t n) {
    uint64_t s = 1469598103934665603ull;
    for (uint32_t i = 0; i < n; ++i) s = (s ^ p[i]) * 1099511628211ull;
    return s;
}

void fake_exec(void*, const RtRecordHeader* h, const uint8_t* p) {
    Fake& f = *g_fake;
    f.exec_thread = std::this_thread::get_id();
    if (h->opcode == RT_OP_FRAME_MARK) {
        // Set before the wait, so block_render_thread can tell that the thread is stuck here and
        // not just slow.
        f.blocked.store(1);
        while (f.block.load()) std::this_thread::yield();
        f.blocked.store(0);
    }
    if (h->opcode == RT_OP_DYNRES_STEP && h->payload >= 8) {
        uint64_t at;
        std::memcpy(&at, p, 8);
        // The value 1 stands for the present moment, read on the render thread; other values,
        // including 0, are passed on as they are.
        rt_tick_at(at == 1 ? rt_now_ns() : at);
    }
    if (h->opcode == RT_OP_COPY_RECT) {
        // Stress records: the first four payload bytes are the sequence.
        uint32_t seq = 0;
        if (h->payload >= 4) std::memcpy(&seq, p, 4);
        if (h->payload >= 4 && seq != h->sequence) f.bad.fetch_add(1);
        // The first record has sequence 0 and last_seq also starts at 0, so the comparison is made
        // only after something has run.
        if (f.executed.load() && h->sequence <= f.last_seq.load()) f.bad.fetch_add(1);
        f.last_seq.store(h->sequence);
        f.checksum.fetch_add(payload_sum(p, h->payload));
    }
    // Counted last, so whoever sees the new count also sees the checksum and sequence of that
    // record.
    f.executed.fetch_add(1);
}

void fake_make_current(void*, int on) { g_fake->ctx.make_current(on); }

uint64_t fake_tick(void*, uint64_t) {
    g_fake->tick_calls.fetch_add(1);
    return 0;
}

class RtRing : public ::testing::Test {
protected:
    Fake fake;
    void SetUp() override {
        g_fake = &fake;
        // The clock, the note sink and the park hold outlive a single ring, so each test clears
        // what another may have left.
        rt_set_wait_clock_for_test(nullptr, 0);
        rt_set_wait_note_sink_for_test(nullptr);
        rt_hold_park_for_test(0);
    }
    // Lets a blocked or held render thread go before rt_stop, which runs the remaining records and
    // waits for the thread to end.
    void TearDown() override {
        fake.block.store(0);
        rt_hold_park_for_test(0);
        rt_stop();
        rt_set_wait_clock_for_test(nullptr, 0);
        rt_set_wait_note_sink_for_test(nullptr);
        EXPECT_EQ(fake.ctx.violations, 0) << "the context was current on two threads";
        g_fake = nullptr;
    }
    // The defaults are the smallest ring allowed, so wrapping and waiting come early, and two
    // frames in flight.
    bool start(uint64_t bytes = k_rt_min_ring_bytes, int frames = 2, bool tick = false) {
        // The calling thread holds the context before the start, as the GL side does.
        fake.ctx.make_current(1);
        const RtConfig c = {bytes, frames, fake_exec, fake_make_current, nullptr, tick ? fake_tick : nullptr};
        return rt_start(&c) == 1;
    }
    // Records one record; false when refused.
    static bool record(uint16_t op, uint32_t bytes, uint16_t tag = 0) {
        // The payload is left unwritten, so use this only with opcodes whose bytes fake_exec does
        // not read.
        uint8_t* p = rt_cmd_begin(op, tag, bytes);
        if (!p) return false;
        rt_cmd_commit();
        return true;
    }
    // A record of 128 KiB wakes a sleeping render thread at once; smaller ones
    // wait for the batch.
    void block_render_thread() {
        // Set before the record is published, or the executor could run through the mark without
        // stopping.
        fake.block.store(1);
        ASSERT_TRUE(record(RT_OP_FRAME_MARK, k_rt_wake_bytes));
        ASSERT_TRUE(eventually([&] { return fake.blocked.load() == 1; }));
    }
};

TEST_F(RtRing, StartRefusesBadConfigurationsWithoutSideEffects) {
    struct Case {
        const char* what;
        uint64_t bytes;
        bool exec, make_current;
    };
    const Case cases[] = {
        {"below 1 MiB", k_rt_min_ring_bytes / 2, true, true},
        {"not a power of two", k_rt_min_ring_bytes * 3, true, true},
        {"no executor", k_rt_min_ring_bytes, false, true},
        {"no make-current", k_rt_min_ring_bytes, true, false},
    };
    // The null and the four bad configurations are tried before any ring exists, so each refusal
    // is due to its arguments.
    EXPECT_EQ(rt_start(nullptr), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RtConfig cfg = {c.bytes, 2, c.exec ? fake_exec : nullptr, c.make_current ? fake_make_current : nullptr,
                              nullptr, nullptr};
        EXPECT_EQ(rt_start(&cfg), 0);
        EXPECT_EQ(rt_running(), 0);
    }
    // The refusals came before the context was touched: not one make-current call was made.
    EXPECT_TRUE(fake.ctx.calls.empty());
    ASSERT_TRUE(start());
    const RtConfig again = {k_rt_min_ring_bytes, 2, fake_exec, fake_make_current, nullptr, nullptr};
    EXPECT_EQ(rt_start(&again), 0) << "one ring per process";
    EXPECT_EQ(rt_running(), 1);
}

TEST_F(RtRing, RecordSizesLimitsAndRefusals) {
    ASSERT_TRUE(start(k_rt_ring_bytes));
    struct Case {
        uint32_t payload;
        uint32_t size;  // 0: refused
    };
    // The size is the payload plus the 16-byte header, rounded up to a multiple of 16: 1 gives 17
    // and so 32, 17 gives 33 and so 48. 16777200 reaches exactly 16 MiB, and one byte more is
    // refused.
    const Case cases[] = {{0, 16}, {1, 32}, {16, 32}, {17, 48}, {16777200, 16777216}, {16777201, 0}};
    uint32_t seq = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        RtStats before;
        rt_get_stats(&before);
        uint8_t* p = rt_cmd_begin(RT_OP_FILL_RECT, RT_TAG_PRIM, c.payload);
        RtStats after;
        rt_get_stats(&after);
        if (!c.size) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(after.oversize, before.oversize + 1);
            continue;
        }
        ASSERT_NE(p, nullptr);
        // The header lies directly before the payload, so stepping back one header from the
        // returned pointer finds it.
        const auto* h = reinterpret_cast<const RtRecordHeader*>(p) - 1;
        EXPECT_EQ(h->size, c.size);
        EXPECT_EQ(h->opcode, RT_OP_FILL_RECT);
        EXPECT_EQ(h->tag, RT_TAG_PRIM);
        EXPECT_EQ(h->payload, c.payload);
        // The expected number moves on only for accepted records; a refused one uses up no
        // sequence.
        EXPECT_EQ(h->sequence, seq++);
        rt_cmd_commit();
        rt_get_stats(&after);
        EXPECT_EQ(after.bytes, before.bytes + c.size);
        EXPECT_EQ(after.oversize, before.oversize);
    }
    rt_drain();
    EXPECT_EQ(fake.executed.load(), 5u);
}

TEST_F(RtRing, BeginsThatReturnNull) {
    EXPECT_EQ(rt_cmd_begin(RT_OP_FILL_RECT, 0, 4), nullptr) << "not running";
    rt_cmd_commit();  // nothing open: no effect
    rt_frame_end();
    EXPECT_EQ(rt_frames_ahead(), 0);
    ASSERT_TRUE(start());
    EXPECT_EQ(rt_cmd_begin(0, 0, 4), nullptr) << "opcode 0";
    ASSERT_NE(rt_cmd_begin(RT_OP_FILL_RECT, 0, 4), nullptr);
    // The refusal leaves the first reservation open, so the commit that follows publishes that
    // one.
    EXPECT_EQ(rt_cmd_begin(RT_OP_FILL_RECT, 0, 4), nullptr) << "a reservation is open";
    rt_cmd_commit();
    rt_cmd_commit();  // the second one has nothing to publish
    rt_drain();
    RtStats st;
    rt_get_stats(&st);
    EXPECT_EQ(st.records, 1u);
    EXPECT_EQ(fake.executed.load(), 1u);
}

TEST_F(RtRing, PaddingCoversTheRestOfTheRingAndIsPublishedWithItsRecord) {
    ASSERT_TRUE(start());
    // Fill up to 32 bytes before the end: records of 16 bytes.
    const uint64_t n = (k_rt_min_ring_bytes - 32) / 16;
    for (uint64_t i = 0; i < n; ++i) {
        ASSERT_TRUE(record(RT_OP_SET_DITHER, 0));
        // At most 4096 records of 16 bytes, 64 KiB, are outstanding at a time, so the loop does
        // not have to wait for space.
        if (i % 4096 == 0) rt_drain();
    }
    rt_drain();
    const uint64_t before = fake.executed.load();
    // 16 + 40 is 56, rounded up to 64. The 32 bytes left are covered by padding and the record
    // goes to the start of the ring.
    uint8_t* p = rt_cmd_begin(RT_OP_SET_DITHER, 0, 40);  // 64 bytes: does not fit in 32
    ASSERT_NE(p, nullptr);
    const auto* h = reinterpret_cast<const RtRecordHeader*>(p) - 1;
    const auto* base = reinterpret_cast<const uint8_t*>(h);  // the record starts the ring again
    const auto* pad = reinterpret_cast<const RtRecordHeader*>(base + k_rt_min_ring_bytes - 32);
    EXPECT_EQ(pad->size, 32u);
    // rt_cmd_begin refuses opcode 0 to callers, so padding cannot be taken for a record.
    EXPECT_EQ(pad->opcode, 0);
    EXPECT_EQ(pad->tag, 0);
    EXPECT_EQ(pad->payload, 0u);
    EXPECT_EQ(pad->sequence, 0u);
    EXPECT_EQ(h->size, 64u);
    // The 65534 small records used 0 to n - 1; padding takes no sequence number.
    EXPECT_EQ(h->sequence, uint32_t(n));
    rt_drain();  // nothing published yet: returns at once
    EXPECT_EQ(fake.executed.load(), before);
    rt_cmd_commit();
    rt_drain();
    EXPECT_EQ(fake.executed.load(), before + 1);
    RtStats st;
    rt_get_stats(&st);
    EXPECT_EQ(st.bytes, n * 16 + 64) << "padding is not a committed record";
}

TEST_F(RtRing, FramesAheadCountsFramesBeyondTheOneExecuting) {
    // Eight frames in flight, so the four frame ends below do not wait while the executor is
    // blocked.
    ASSERT_TRUE(start(k_rt_min_ring_bytes, 8));
    block_render_thread();
    // Produced minus consumed minus the one executing, never below 0: with three produced and none
    // consumed that is 2.
    const int64_t expect[] = {0, 0, 1, 2, 3};  // after 0..4 frame ends
    EXPECT_EQ(rt_frames_ahead(), expect[0]);
    for (int i = 1; i < 5; ++i) {
        rt_frame_end();
        EXPECT_EQ(rt_frames_ahead(), expect[i]) << i << " frame(s) produced, none consumed";
    }
    fake.block.store(0);
    rt_drain();
    RtStats st;
    rt_get_stats(&st);
    EXPECT_EQ(st.frames_produced, 4u);
    EXPECT_EQ(st.frames_consumed, 4u);
    EXPECT_EQ(rt_frames_ahead(), 0);
}

TEST_F(RtRing, FramesInFlightHoldTheProducerBack) {
    ASSERT_TRUE(start(k_rt_min_ring_bytes, 1));
    block_render_thread();
    rt_frame_end();  // frame 1 recorded while frame 0's records run: no wait
    std::atomic<int> returned{0};
    // The second frame end blocks, so it runs on its own thread while this one watches the counter
    // and lifts the block.
    std::thread producer([&] {
        rt_frame_end();  // two frames not consumed > 1 in flight: waits
        returned.store(1);
    });
    // Once the wait has been counted, a zero in returned means held back and not merely not
    // started.
    ASSERT_TRUE(eventually([&] {
        RtStats st;
        rt_get_stats(&st);
        return st.frame_waits == 1;
    }));
    EXPECT_EQ(returned.load(), 0);
    fake.block.store(0);
    producer.join();
    EXPECT_EQ(returned.load(), 1);
    EXPECT_EQ(rt_backpressure_events(), 1u);
}

TEST_F(RtRing, AFullRingMakesTheProducerWaitForSpace) {
    ASSERT_TRUE(start());
    block_render_thread();
    // Half the ring twice, less what is in use: the third big record must wait.
    const uint32_t big = uint32_t(k_rt_min_ring_bytes / 2 - 16);
    ASSERT_TRUE(record(RT_OP_VRAM_TRANSFER_IN, big - 16));
    std::atomic<int> done{0};
    std::thread producer([&] {
        EXPECT_TRUE(record(RT_OP_VRAM_TRANSFER_IN, big));
        done.store(1);
    });
    ASSERT_TRUE(eventually([&] {
        RtStats st;
        rt_get_stats(&st);
        return st.space_waits == 1;
    }));
    EXPECT_EQ(done.load(), 0);
    fake.block.store(0);
    producer.join();
    rt_drain();
    RtStats st;
    rt_get_stats(&st);
    EXPECT_EQ(st.records, 3u);
    EXPECT_GE(st.high_water, uint64_t(big));
}

// Millions of random-size records (fewer outside the thread-check build):
// every record arrives once, in order, with its bytes intact.
TEST_F(RtRing, StressKeepsSequenceAndBytes) {
    ASSERT_TRUE(start(k_rt_min_ring_bytes, 2));
    // A fixed non-zero seed gives the same sizes and bytes on every run; from 0 this generator
    // would produce only zeros.
    uint32_t r = 12345;
    auto next = [&] {
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        return r;
    };
    uint64_t sum = 0;
    const uint64_t count = KELVANE_RTH_STRESS_RECORDS;
    uint32_t frame_end_seqs = 0, last_seq = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // 4 to 203 bytes, never fewer than the four that hold the sequence.
        uint32_t bytes = 4 + next() % 200;
        // About one record in 1024 may be as long as 100003 bytes, which mixes large jumps and
        // wraps in among the small records.
        if (next() % 1024 == 0) bytes = 4 + next() % 100000;
        uint8_t* p = rt_cmd_begin(RT_OP_COPY_RECT, 0, bytes);
        ASSERT_NE(p, nullptr);
        const auto* h = reinterpret_cast<const RtRecordHeader*>(p) - 1;
        // The sequence goes into the payload too, so fake_exec can tell when a header is paired
        // with another record's bytes.
        std::memcpy(p, &h->sequence, 4);
        last_seq = h->sequence;
        for (uint32_t k = 4; k < bytes; ++k) p[k] = uint8_t(next());
        // Summed before the commit, while the bytes still belong to this thread; afterwards the
        // render thread may already be using them.
        sum += payload_sum(p, bytes);
        rt_cmd_commit();
        if (next() % 512 == 0) {
            rt_frame_end();
            ++frame_end_seqs;
        }
    }
    rt_drain();
    // Equal to the copy records alone: the frame ends mixed in among them do not reach the
    // executor.
    EXPECT_EQ(fake.executed.load(), count);
    EXPECT_EQ(fake.bad.load(), 0);
    EXPECT_EQ(fake.checksum.load(), sum);
    EXPECT_EQ(fake.last_seq.load(), last_seq);
    RtStats st;
    rt_get_stats(&st);
    EXPECT_EQ(st.frames_produced, frame_end_seqs);
    EXPECT_EQ(st.frames_consumed, frame_end_seqs);
}

TEST_F(RtRing, TakingIsIdempotentAndGivingBackResumesTheThread) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(record(RT_OP_SET_DITHER, 4));
    rt_acquire("first");
    EXPECT_EQ(rt_held(), 1);
    EXPECT_EQ(fake.executed.load(), 1u) << "taking drains first";
    // A take while already held changes nothing: no second count and no second log entry.
    rt_acquire("second");
    RtStats st;
    rt_get_stats(&st);
    EXPECT_EQ(st.acquires, 1u);
    RtAcquireEvent ev[4];
    ASSERT_EQ(rt_acquire_events(ev, 4), 1);
    EXPECT_STREQ(ev[0].reason, "first");
    {
        // The lock ends with this block, because make_current needs it again when the context goes
        // back.
        std::lock_guard<std::mutex> g(fake.ctx.m);
        EXPECT_TRUE(fake.ctx.owned);
        EXPECT_EQ(fake.ctx.owner, std::this_thread::get_id());
    }
    // Frame ends while held write no marker and never wait.
    for (int i = 0; i < 5; ++i) rt_frame_end();
    rt_get_stats(&st);
    EXPECT_EQ(st.frames_produced, 5u);
    // With the context held there is nothing to run, so each frame counts as consumed when it
    // ends. Five frames pass without a wait although only two may be in flight.
    EXPECT_EQ(st.frames_consumed, 5u);
    EXPECT_EQ(st.records, 1u);
    rt_release();
    rt_release();  // not held: no effect
    rt_get_stats(&st);
    EXPECT_EQ(st.releases, 1u);
    EXPECT_EQ(rt_held(), 0);
    ASSERT_TRUE(record(RT_OP_SET_DITHER, 4));
    rt_drain();
    EXPECT_EQ(fake.executed.load(), 2u);
    // Read after the drain. It shows that the thread resumed and that the record was not run by
    // the caller.
    EXPECT_NE(fake.exec_thread, std::this_thread::get_id());
    rt_acquire(nullptr);
    ASSERT_EQ(rt_acquire_events(ev, 4), 2);
    // A null reason is logged as a question mark, so readers of the log always find a string.
    EXPECT_STREQ(ev[0].reason, "?");
    EXPECT_STREQ(ev[1].reason, "first");
}

TEST_F(RtRing, StopWhileParkedNeverMakesTheContextCurrentAgain) {
    ASSERT_TRUE(start());
    rt_acquire("park");
    // Taken after the hand-over, so an additional bind by the render thread during the stop would
    // raise the count.
    const int binds = fake.ctx.binds_by_other_threads();
    rt_stop();
    EXPECT_EQ(fake.ctx.binds_by_other_threads(), binds);
    std::lock_guard<std::mutex> g(fake.ctx.m);
    EXPECT_TRUE(fake.ctx.owned);
    EXPECT_EQ(fake.ctx.owner, std::this_thread::get_id());
}

TEST_F(RtRing, StopExecutesWhatIsLeftAndGivesTheContextBack) {
    ASSERT_TRUE(start());
    // Small records wait for a batch before they wake the thread, so the stop must run them even
    // if it was still asleep.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(record(RT_OP_SET_DITHER, 4));
    rt_stop();
    EXPECT_EQ(fake.executed.load(), 100u);
    EXPECT_EQ(rt_running(), 0);
    std::lock_guard<std::mutex> g(fake.ctx.m);
    EXPECT_TRUE(fake.ctx.owned);
    EXPECT_EQ(fake.ctx.owner, std::this_thread::get_id());
}

TEST_F(RtRing, TheLogKeepsTheNewest64) {
    ASSERT_TRUE(start());
    // Static, so the names are still there when the log is read back, even if it holds only
    // pointers to them.
    static char names[70][8];
    for (int i = 0; i < 70; ++i) {
        std::snprintf(names[i], sizeof names[i], "r%d", i);
        rt_acquire(names[i]);
        // One frame ends per round, so the take of round i happens with i frames produced.
        rt_frame_end();
        rt_release();
    }
    RtAcquireEvent ev[100];
    ASSERT_EQ(rt_acquire_events(ev, 100), 64);
    EXPECT_STREQ(ev[0].reason, "r69");
    // 70 takes less the 64 kept drop r0 to r5, which makes r6 the oldest.
    EXPECT_STREQ(ev[63].reason, "r6");
    EXPECT_EQ(ev[0].frame, 69u) << "frames produced when taken";
    EXPECT_EQ(rt_acquire_events(ev, 0), 0);
    EXPECT_EQ(rt_acquire_events(ev, 3), 3);
    EXPECT_STREQ(ev[2].reason, "r67");
}

TEST_F(RtRing, TickDeadlinesComeOnlyFromTheRenderThread) {
    ASSERT_TRUE(start(k_rt_min_ring_bytes, 2, true));
    rt_tick_at(rt_now_ns());  // emulation thread: no effect
    auto tick_request = [](uint64_t at) {
        uint8_t* p = rt_cmd_begin(RT_OP_DYNRES_STEP, 0, 8);
        ASSERT_NE(p, nullptr);
        std::memcpy(p, &at, 8);
        rt_cmd_commit();
        // Waits until the request has been executed, so the zero request is known to have had its
        // chance before the count is checked.
        rt_drain();
    };
    tick_request(0);  // zero: no effect
    EXPECT_EQ(fake.tick_calls.load(), 0);
    tick_request(1);  // now, from the render thread
    // Polled, because the drain covers the record that asked for the tick and not the tick itself.
    EXPECT_TRUE(eventually([&] { return fake.tick_calls.load() == 1; }));
}

// Clock and sink of the wait-note tests.
std::atomic<uint64_t> s_clock{0};
// Lets a test wait until the waiting thread has looked at the clock again, without sleeping.
std::atomic<int> s_clock_reads{0};
std::mutex s_lines_lock;
std::vector<std::string> s_lines;
uint64_t test_clock() {
    s_clock_reads.fetch_add(1);
    return s_clock.load();
}
void test_sink(const char* line) {
    // Notes may come from another thread while a test counts the lines.
    std::lock_guard<std::mutex> g(s_lines_lock);
    s_lines.push_back(line);
}
size_t line_count() {
    std::lock_guard<std::mutex> g(s_lines_lock);
    return s_lines.size();
}

TEST_F(RtRing, AHandOverThatLastsIsReportedAtOneAndElevenSeconds) {
    struct Case {
        const char* wait;
        bool hold_park;  // else the executor does not return
    };
    const Case cases[] = {{"park", true}, {"drain", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        // Four frames in flight, so the three frame ends below do not wait and the take is the
        // only thing that gets stuck.
        ASSERT_TRUE(start(k_rt_min_ring_bytes, 4));
        s_clock.store(0);
        s_clock_reads.store(0);
        {
            std::lock_guard<std::mutex> g(s_lines_lock);
            s_lines.clear();
        }
        rt_set_wait_clock_for_test(test_clock, 1);
        rt_set_wait_note_sink_for_test(test_sink);
        rt_frame_end();
        if (c.hold_park)
            rt_hold_park_for_test(1);
        else
            block_render_thread();
        rt_frame_end();
        rt_frame_end();
        // The take does not return until the park or the executor is let go, so it needs its own
        // thread.
        std::thread taker([] { rt_acquire("held_by_test"); });
        // A failed check must still let the taker finish before the thread dies.
        struct Release {
            // Declared after the taker and therefore destroyed before it. Destroying a thread that
            // is still joinable would end the process, so the destructor lifts both blocks and
            // joins; on the normal path the join below has already happened.
            std::thread& t;
            std::atomic<int>& block;
            ~Release() {
                rt_hold_park_for_test(0);
                block.store(0);
                if (t.joinable()) t.join();
            }
        } release{taker, fake.block};
        // Other waits may come first (a drain before the park); the clock moves
        // only once the waiter is in the one under test, so its start reads 0.
        ASSERT_TRUE(eventually([&] {
            // Null while nothing is waiting, hence the check before the comparison.
            const char* w = rt_current_wait();
            return w && std::strcmp(w, c.wait) == 0;
        }));
        // One nanosecond short of a second, so no note may appear yet.
        s_clock.store(999999999);
        int reads = s_clock_reads.load();
        // A read already under way may have returned the old time. Three more make sure that the
        // waiter has judged the new one.
        ASSERT_TRUE(eventually([&] { return s_clock_reads.load() >= reads + 3; }));
        EXPECT_EQ(line_count(), 0u);
        s_clock.store(1000000000);
        ASSERT_TRUE(eventually([] { return line_count() == 1; }));
        // Ten seconds is still too early: the second note is due ten seconds after the first, at
        // 11.
        s_clock.store(10000000000ull);
        reads = s_clock_reads.load();
        ASSERT_TRUE(eventually([&] { return s_clock_reads.load() >= reads + 3; }));
        EXPECT_EQ(line_count(), 1u);
        s_clock.store(11000000000ull);
        ASSERT_TRUE(eventually([] { return line_count() == 2; }));
        rt_hold_park_for_test(0);
        fake.block.store(0);
        // Joined before the checks, so the take is complete and both notes are in the list.
        taker.join();
        EXPECT_EQ(rt_held(), 1);
        {
            std::lock_guard<std::mutex> g(s_lines_lock);
            const std::string want = std::string("kelvane: render thread: ") + c.wait +
                                     " wait still going after 1 s (reason \"held_by_test\", ";
            // rfind with position 0 can match only at the start, so this checks that the line
            // begins with the wanted text.
            EXPECT_EQ(s_lines[0].rfind(want, 0), 0u) << s_lines[0];
            EXPECT_NE(s_lines[1].find("after 11 s"), std::string::npos) << s_lines[1];
            EXPECT_NE(s_lines[0].find("frame(s) ahead)\n"), std::string::npos) << s_lines[0];
        }
        rt_stop();
        rt_set_wait_clock_for_test(nullptr, 0);
        rt_set_wait_note_sink_for_test(nullptr);
        std::lock_guard<std::mutex> g(fake.ctx.m);
        // The taker was the last to bind the context, and stopping while held does not bind it
        // again. Without this reset, the bind in the next start would count as a violation against
        // a thread that has already ended.
        fake.ctx.owned = false;
        fake.ctx.calls.clear();
    }
}

}  // namespace
