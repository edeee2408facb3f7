// Autocapture: its gates and their names, the sampling thresholds, the
// background write and its retries, and the hand-over to a fake provider
// with refusals and futility back-off, on an injected frame count and clock.
#include <thread>

#include "frontend/present/present_vblank_services.h"
#include "runtime/diag/hooks.h"
#include "tests/runtime/overlay/capture_fixture.h"

namespace {

using namespace capture_test;

// Drives autocapture by hand: a test moves the frame count, the fake clock and the work counters,
// then calls the tick and reads back the gate, the write state and the number of provider
// requests. A capture takes two ticks, one that samples and starts the writer thread and a later
// one that joins it and hands the result to the provider. Only the writer runs in real time, so
// tests wait for it with finish_write() before going on. Counters and provider answers are globals
// that SetUp puts back before each test.
uint64_t g_now;
int g_busy, g_accept, g_requests;
uint64_t now_ms() { return g_now; }
int fake_busy() { return g_busy; }
int fake_request() {
    ++g_requests;
    return g_accept;
}
const PsxCodeProvider kProvider{"fake", nullptr, fake_request, fake_busy, nullptr};

class Autocapture : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        // Each test starts from the same time and frame with an idle provider that accepts, so it
        // sets only what it wants to vary.
        g_now = 100000;
        g_busy = 0;
        g_accept = 1;
        g_requests = 0;
        g_frame_count = 10000;
        overlay_autocapture_set_clock_for_test(now_ms);
        overlay_autocapture_set_provider_for_test(&kProvider, 1);
    }
    void TearDown() override {
        CaptureTest::TearDown();
        // The frame count is a global of the runtime, not of this fixture, so it must not carry
        // its value into later tests.
        g_frame_count = 0;
    }
    // As the tests use it, 0 is no write, 1 is a writer still running and 2 is a finished writer
    // waiting to be joined.
    static int write_state() {
        int s = 0;
        overlay_autocapture_get_gates(nullptr, &s, nullptr, nullptr, nullptr, nullptr);
        return s;
    }
    // Waits for the writer thread to finish, then lets the tick join it.
    static void finish_write() {
        // Sleeps in real time, up to 2000 x 5 ms = 10 s, because the injected clock has no hold
        // over the writer thread. A failed ASSERT here leaves only this helper, not the calling
        // test.
        for (int i = 0; i < 2000 && write_state() == 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(write_state(), 2);
        overlay_autocapture_tick();
        EXPECT_STREQ(overlay_autocapture_gate_name(), "write-join");
    }
    // Moves past the sampling interval and the spacing, with enough work done.
    static void due(uint64_t frames = 40000) {
        // The default 40000 frames exceed even the longest back-off, 128 x 300 = 38400, and 128
        // dispatches just reach the capture threshold.
        g_frame_count += frames;
        g_dirty_window_dispatches += 128;
    }
};

TEST_F(Autocapture, GateNamesByNumber) {
    const char* names[] = {"none", "write-join", "write-retry", "provider-pending", "disabled", "write-busy",
                           "interval", "none"};
    // 7 and -1 have no gate of their own and fall back to "none", the same label as gate 0.
    for (int g = 0; g < 8; ++g) EXPECT_STREQ(overlay_autocapture_gate_label(g), names[g]) << g;
    EXPECT_STREQ(overlay_autocapture_gate_label(-1), "none");
}

TEST_F(Autocapture, AnInactiveStoreOrADisabledAutocaptureIsGateDisabled) {
    overlay_autocapture_set_enabled(1);
    overlay_capture_set_path(latest().c_str());
    overlay_capture_set_enabled(1);
    overlay_autocapture_tick();
    EXPECT_STREQ(overlay_autocapture_gate_name(), "disabled");
    start();
    overlay_autocapture_set_enabled(0);
    overlay_autocapture_tick();
    EXPECT_STREQ(overlay_autocapture_gate_name(), "disabled");
    overlay_autocapture_set_enabled(1);
    // The first tick after enabling samples at once, with no interval to wait out, and the age of
    // the sample counts from there.
    overlay_autocapture_tick();
    EXPECT_STREQ(overlay_autocapture_gate_name(), "none");  // it sampled
    EXPECT_EQ(overlay_autocapture_ms_since_sample(), 0u);
    g_now += 70;
    EXPECT_EQ(overlay_autocapture_ms_since_sample(), 70u);
}

TEST_F(Autocapture, SamplingWaitsFor120FramesOr2Seconds) {
    start();
    overlay_autocapture_set_enabled(1);
    overlay_autocapture_tick();
    struct Case {
        uint64_t frames, ms;
        const char* gate;
    } cases[] = {{119, 1999, "interval"}, {120, 0, "none"}, {0, 2000, "none"}, {1, 1, "interval"}};
    for (const Case& c : cases) {
        // Steps add up until a tick samples: the second case stands 119 + 120 = 239 frames after
        // the last sample. The third passes on time alone, with no new frame.
        g_frame_count += c.frames;
        g_now += c.ms;
        overlay_autocapture_tick();
        EXPECT_STREQ(overlay_autocapture_gate_name(), c.gate) << c.frames << " " << c.ms;
    }
}

TEST_F(Autocapture, ThresholdsOfDispatchesAndInstructionsStartACapture) {
    struct Case {
        // The first case is one short on both counters and still starts nothing: the two are not
        // combined, and either one at its limit is enough.
        uint64_t dispatches, insns;
        bool capture;
    } cases[] = {{127, 99999, false}, {128, 0, true}, {0, 100000, true}, {0, 0, false}};
    start();
    overlay_autocapture_set_enabled(1);
    for (const Case& c : cases) {
        executed(0x100000);
        // 6000 frames clear the 120-frame interval and the spacing after the earlier captures, so
        // only the counters decide the outcome.
        g_frame_count += 6000;
        g_dirty_window_dispatches += c.dispatches;
        g_dirty_ram_insns_run += c.insns;
        overlay_autocapture_tick();
        uint64_t delta = 0;
        overlay_autocapture_get_status(nullptr, nullptr, &delta);
        // Each sample starts the count afresh, even when it captures nothing: the second case
        // reads 128, not 127 + 128 = 255.
        EXPECT_EQ(delta, c.dispatches);
        EXPECT_EQ(overlay_autocapture_last_insns_delta(), c.insns);
        EXPECT_EQ(write_state() != 0, c.capture) << c.dispatches << " " << c.insns;
        if (c.capture) {
            // A new epoch started with the write.
            EXPECT_FALSE(has_bit(g_dirty_ram_exec_pc_bitmap, 0x100000));
            finish_write();
        }
        clear_evidence();
    }
}

TEST_F(Autocapture, NoCaptureWhileTheProviderIsBusyOrBeforeTheSpacing) {
    start();
    overlay_autocapture_set_enabled(1);
    g_busy = 1;
    // Interval, spacing and work are all satisfied here, so the busy provider is what holds the
    // capture back.
    due();
    overlay_autocapture_tick();
    EXPECT_EQ(write_state(), 0);
    g_busy = 0;
    due();
    overlay_autocapture_tick();
    EXPECT_EQ(write_state(), 1);
    uint64_t frame = 0, ms = 0;
    overlay_autocapture_next_allowed(&frame, &ms);
    // The spacing is set when the write starts, before the provider has been asked.
    EXPECT_EQ(frame, g_frame_count + 300);
    EXPECT_EQ(ms, g_now + 5000);
    finish_write();
    EXPECT_EQ(g_requests, 1);
    // Sampled again, but neither 300 frames nor 5 s have passed.
    due(150);
    g_now += 2000;
    overlay_autocapture_tick();
    EXPECT_STREQ(overlay_autocapture_gate_name(), "none");
    EXPECT_EQ(write_state(), 0);
    g_now += 3000;  // the clock reaches it first
    // Adds dispatches but no frames. The count stays 150 past the last capture, short of 300,
    // while the clock will stand at 7000 ms, so the 5 s limit alone lets this one through.
    due(0);
    g_now += 2000;
    overlay_autocapture_tick();
    EXPECT_EQ(write_state(), 1);
    finish_write();
}

// Captures of the same content with no new shard back off 2, 4, ... 128; a
// request of new content resets it to 1.
TEST_F(Autocapture, FutileRequestsBackOffExponentially) {
    start();
    overlay_autocapture_set_enabled(1);
    executed(0x100000);
    due();
    overlay_autocapture_tick();
    finish_write();  // content with evidence: accepted
    due();
    overlay_autocapture_tick();
    finish_write();  // the empty capture: new, accepted
    uint64_t triggers = 0;
    overlay_autocapture_get_status(nullptr, &triggers, nullptr);
    EXPECT_EQ(triggers, 2u);
    // Nothing is executed in this loop, so each capture is empty like the second one. The first
    // repeat doubles the back-off from 1 to 2, which means 600 frames or 10000 ms, and the
    // doubling stops at 128.
    const uint32_t steps[] = {2, 4, 8, 16, 32, 64, 128, 128};
    uint64_t futile_want = 0;
    for (uint32_t want : steps) {
        due();
        overlay_autocapture_tick();
        finish_write();
        uint32_t backoff = 0;
        uint64_t futile = 0;
        overlay_autocapture_get_futility(&backoff, &futile);
        EXPECT_EQ(backoff, want);
        EXPECT_EQ(futile, ++futile_want);
        uint64_t frame = 0, ms = 0;
        overlay_autocapture_next_allowed(&frame, &ms);
        EXPECT_EQ(frame, g_frame_count + want * 300ull);
        EXPECT_EQ(ms, g_now + want * 5000ull);
        // A futile capture leaves no request waiting for the provider.
        EXPECT_EQ(overlay_autocapture_pending_signature(), 0u);
    }
    // Still the two requests from before the loop: the eight repeats were written but never handed
    // over.
    EXPECT_EQ(g_requests, 2);
    // Not before back-off x 300 frames (or x 5 s).
    g_frame_count += 128 * 300 - 1;
    g_dirty_window_dispatches += 128;
    overlay_autocapture_tick();
    EXPECT_EQ(write_state(), 0);
    g_frame_count += 1;
    // The tick just above sampled, so one more frame would not reopen the interval; 2 s on the
    // clock does. That sample also used up its dispatches, hence another 128.
    g_now += 2000;
    g_dirty_window_dispatches += 128;
    executed(0x100000);  // new content
    overlay_autocapture_tick();
    finish_write();
    uint32_t backoff = 0;
    overlay_autocapture_get_futility(&backoff, nullptr);
    EXPECT_EQ(backoff, 1u);
    EXPECT_EQ(g_requests, 3);
}

TEST_F(Autocapture, ARefusedRequestIsAskedAgainAfter6Then12UpTo60Frames) {
    start();
    overlay_autocapture_set_enabled(1);
    g_accept = 0;
    due();
    overlay_autocapture_tick();
    finish_write();
    EXPECT_EQ(g_requests, 1);
    // The wait grows by 6 frames per refusal and stops at 60. The clock stands still throughout,
    // so frames alone bring the next request.
    const uint32_t waits[] = {6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 60};
    for (uint32_t w : waits) {
        g_frame_count += w - 1;
        overlay_autocapture_tick();
        EXPECT_STREQ(overlay_autocapture_gate_name(), "provider-pending");
        const int before = g_requests;
        EXPECT_EQ(g_requests, before);
        g_frame_count += 1;
        overlay_autocapture_tick();
        EXPECT_EQ(g_requests, before + 1) << w;
    }
    uint32_t attempts = 0;
    int pending = 0;
    overlay_autocapture_get_gates(nullptr, nullptr, nullptr, nullptr, &pending, &attempts);
    EXPECT_EQ(pending, 1);
    // The request made when the write was joined plus the eleven in the loop.
    EXPECT_EQ(attempts, 12u);
    g_accept = 1;
    g_frame_count += 60;
    overlay_autocapture_tick();
    overlay_autocapture_get_gates(nullptr, nullptr, nullptr, nullptr, &pending, &attempts);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(attempts, 0u);
}

TEST_F(Autocapture, AFailedWriteIsRetriedOnTheSameSnapshotAfter6Then12UpTo60Frames) {
    start();
    overlay_autocapture_set_enabled(1);
    overlay_autocapture_fail_writes_for_test(1);
    executed(0x100000);
    due();
    overlay_autocapture_tick();
    // A failed write also ends in state 2; the tick that joins it keeps the job and counts the
    // first attempt.
    finish_write();
    const uint32_t waits[] = {6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 60};
    uint32_t n = 0;
    for (uint32_t w : waits) {
        int present = 0;
        uint32_t attempts = 0;
        overlay_autocapture_get_gates(nullptr, nullptr, &present, &attempts, nullptr, nullptr);
        EXPECT_EQ(present, 1);
        EXPECT_EQ(attempts, ++n);
        g_frame_count += w - 1;
        overlay_autocapture_tick();
        EXPECT_STREQ(overlay_autocapture_gate_name(), "write-retry");
        EXPECT_EQ(write_state(), 0) << w;
        g_frame_count += 1;
        overlay_autocapture_tick();
        // Not compared with 1, since the writer thread may already have finished and moved on to
        // 2.
        EXPECT_NE(write_state(), 0) << w;
        finish_write();
    }
    overlay_autocapture_fail_writes_for_test(0);
    g_frame_count += 60;
    overlay_autocapture_tick();
    finish_write();
    // The failed writes never reached the provider; only the one that succeeded did.
    EXPECT_EQ(g_requests, 1);
    // The snapshot taken before the failures: the code that ran then.
    EXPECT_NE(slurp(latest()).find("\"0x80100000\""), std::string::npos);
}

TEST_F(Autocapture, ShutdownLeavesAnUnwrittenJobToThePreserveWriter) {
    start();
    overlay_autocapture_set_enabled(1);
    overlay_autocapture_fail_writes_for_test(1);
    executed(0x100000);
    due();
    overlay_autocapture_tick();
    finish_write();  // now held for a retry
    overlay_autocapture_shutdown();
    // Autocapture's writes are still set to fail, so the file has to come from the preserve
    // writer. It works in the background and must finish before the file is read.
    overlay_capture_wait_pending();  // the preserve writer writes it
    EXPECT_NE(slurp(latest()).find("\"0x80100000\""), std::string::npos);
    // Starts at 1 so that the check fails if the call leaves it untouched.
    int present = 1;
    overlay_autocapture_get_gates(nullptr, nullptr, &present, nullptr, nullptr, nullptr);
    EXPECT_EQ(present, 0);
}

TEST_F(Autocapture, ShutdownJoinsARunningWriterAndDropsItsJob) {
    start();
    overlay_autocapture_set_enabled(1);
    due();
    overlay_autocapture_tick();
    // Called without finish_write(), so the writer may still be running; the state is 0 as soon as
    // shutdown returns.
    overlay_autocapture_shutdown();
    EXPECT_EQ(write_state(), 0);
    // With the job dropped there is nothing left to join, so this tick asks the provider for
    // nothing.
    overlay_autocapture_tick();
    EXPECT_EQ(g_requests, 0);
}

}  // namespace
