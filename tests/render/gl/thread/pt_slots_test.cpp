// The present thread's slot queue with fake context, present and dispose
// callbacks (no GL). Also built alone for the thread-check build.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "render/gl/thread/pt_slots.h"

namespace {

// Drives the slot queue from a drawing thread while its present thread calls back into the fakes,
// which find the current test's Fake through g_fake. pt_submit queues the current slot with a
// fence and returns the next slot to draw in, together with the fence of that slot's last present.
// The gate stops fake_present halfway, so a test can look at queued and presenting slots without a
// race. The polling helper here bounds each such wait to 60 s, so a hang becomes a failed check.
template <class F>
bool eventually(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

struct Fake {
    // Guards the three vectors and present_thread, which the present thread writes while a test
    // may read them.
    std::mutex m;
    std::vector<int> presented;          // slots in present order
    std::vector<uint64_t> fences;        // fences that came with them
    std::vector<uint64_t> disposed;
    std::atomic<int> context_ok{1};
    std::atomic<int> context_on{0}, context_off{0};
    std::atomic<int> gate{0};            // presents wait while set
    std::atomic<int> in_present{0};
    // Starts at 1000, so in the tests that check done fences they cannot be confused with the
    // submitted ones, such as 100 to 105.
    std::atomic<uint64_t> next_done{1000};
    std::thread::id present_thread;
};
Fake* g_fake = nullptr;

// Only making the context current can fail, and that makes pt_start refuse. Letting go always
// succeeds.
int fake_context(void*, int on) {
    if (on) {
        g_fake->context_on.fetch_add(1);
        return g_fake->context_ok.load();
    }
    g_fake->context_off.fetch_add(1);
    return 1;
}

uint64_t fake_present(void*, int slot, uint64_t fence) {
    Fake& f = *g_fake;
    // Raised before the wait at the gate, so a test that sees 1 knows the slot has left the queue.
    f.in_present.store(1);
    while (f.gate.load()) std::this_thread::yield();
    f.in_present.store(0);
    // Locked only after the gate, so a held present does not keep a test from the vectors.
    std::lock_guard<std::mutex> g(f.m);
    f.present_thread = std::this_thread::get_id();
    f.presented.push_back(slot);
    f.fences.push_back(fence);
    return f.next_done.fetch_add(1);
}

void fake_dispose(void*, uint64_t fence) {
    std::lock_guard<std::mutex> g(g_fake->m);
    g_fake->disposed.push_back(fence);
}

class PtSlots : public ::testing::Test {
protected:
    Fake fake;
    void SetUp() override { g_fake = &fake; }
    void TearDown() override {
        // The gate must open before the stop, which presents what is queued and waits for the
        // thread; with the gate shut it would never return.
        fake.gate.store(0);
        pt_stop();
        // Cleared only after the thread has ended, because the callbacks use it.
        g_fake = nullptr;
    }
    static PtConfig config(int slots) { return {slots, 0, fake_context, fake_present, fake_dispose, nullptr}; }
};

TEST_F(PtSlots, StartRefusals) {
    struct Case {
        const char* what;
        PtConfig cfg;
        int context_ok;
    };
    const Case cases[] = {
        {"one slot", config(1), 1},
        {"five slots", config(5), 1},
        {"no context callback", {2, 0, nullptr, fake_present, fake_dispose, nullptr}, 1},
        {"no present callback", {2, 0, fake_context, nullptr, fake_dispose, nullptr}, 1},
        {"the context cannot be made current", config(3), 0},
    };
    EXPECT_EQ(pt_start(nullptr), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.context_ok.store(c.context_ok);
        EXPECT_EQ(pt_start(&c.cfg), 0);
        EXPECT_EQ(pt_running(), 0);
        EXPECT_EQ(pt_current(), -1);
    }
    // Both start at 7 to show that a refused submit still writes 0 to its outputs.
    uint64_t done = 7, waited = 7;
    EXPECT_EQ(pt_submit(1, &done, &waited), -1);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(waited, 0u);
    fake.context_ok.store(1);
    // Four slots are the most that is accepted, since five were refused above. It also shows that
    // the failed starts left nothing behind.
    const PtConfig ok = config(4);
    ASSERT_EQ(pt_start(&ok), 1);
    EXPECT_EQ(pt_start(&ok), 0) << "already running";
    PtStats st;
    pt_get_stats(&st);
    EXPECT_EQ(st.slots, 4);
}

TEST_F(PtSlots, TwoSlotsAlternateAndHandBackTheirDoneFences) {
    const PtConfig cfg = config(2);
    ASSERT_EQ(pt_start(&cfg), 1);
    EXPECT_EQ(pt_current(), 0);
    EXPECT_EQ(pt_slot_state(0), PT_SLOT_DRAWING);
    std::vector<int> got;
    std::vector<uint64_t> dones;
    // With two slots, the second submit can only return slot 0 after its present has finished,
    // which makes the fence 1000 certain.
    for (int i = 0; i < 6; ++i) {
        uint64_t done = 0;
        got.push_back(pt_submit(100 + i, &done, nullptr));
        dones.push_back(done);
    }
    EXPECT_EQ(got, (std::vector<int>{1, 0, 1, 0, 1, 0}));
    // Slot 1 had never been presented; slot 0 comes back with the fence of its present.
    EXPECT_EQ(dones[0], 0u);
    EXPECT_EQ(dones[1], 1000u);
    pt_stop();
    std::lock_guard<std::mutex> g(fake.m);
    EXPECT_EQ(fake.presented, (std::vector<int>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(fake.fences, (std::vector<uint64_t>{100, 101, 102, 103, 104, 105}));
    EXPECT_NE(fake.present_thread, std::this_thread::get_id());
    EXPECT_EQ(fake.context_off.load(), 1);
}

TEST_F(PtSlots, StoppingPresentsWhatIsQueuedAndDisposesDoneFences) {
    const PtConfig cfg = config(3);
    ASSERT_EQ(pt_start(&cfg), 1);
    fake.gate.store(1);
    uint64_t waited = 0;
    EXPECT_EQ(pt_submit(11, nullptr, &waited), 1);
    // Without this wait slot 0 could still be queued, and its state and the queue's high mark
    // would depend on timing.
    ASSERT_TRUE(eventually([&] { return fake.in_present.load() == 1; }));
    EXPECT_EQ(pt_slot_state(0), PT_SLOT_PRESENTING);
    EXPECT_EQ(pt_submit(12, nullptr, nullptr), 2);
    EXPECT_EQ(pt_slot_state(1), PT_SLOT_QUEUED);
    // Stopped from a second thread, because the call cannot return while the gate is shut.
    std::thread stopper([] { pt_stop(); });
    fake.gate.store(0);
    stopper.join();
    EXPECT_EQ(pt_running(), 0);
    PtStats st;
    pt_get_stats(&st);
    EXPECT_EQ(st.submits, 2u);
    EXPECT_EQ(st.presents, 2u);
    EXPECT_EQ(st.queued_high, 1) << "slot 0 left the queue when its present began";
    // Slot 2 was free for the second submit, so neither submit had to wait.
    EXPECT_EQ(st.waits, 0u);
    EXPECT_GE(st.swap_ns_max, 1u);
    std::lock_guard<std::mutex> g(fake.m);
    EXPECT_EQ(fake.presented, (std::vector<int>{0, 1}));
    // Slots 0 and 1 were not handed out for drawing again, so the fences of their presents were
    // still unclaimed at the stop.
    EXPECT_EQ(fake.disposed, (std::vector<uint64_t>{1000, 1001}));
}

TEST_F(PtSlots, ASubmitWaitsWhileEveryOtherSlotIsBusy) {
    const PtConfig cfg = config(2);
    ASSERT_EQ(pt_start(&cfg), 1);
    fake.gate.store(1);
    EXPECT_EQ(pt_submit(1, nullptr, nullptr), 1);
    ASSERT_TRUE(eventually([&] { return fake.in_present.load() == 1; }));
    // -2 is no result of pt_submit, which returns -1 or a slot, so it means the call has not
    // returned.
    std::atomic<int> got{-2};
    std::atomic<uint64_t> waited{0};
    std::thread drawer([&] {
        uint64_t w = 0;
        got.store(pt_submit(2, nullptr, &w));
        waited.store(w);
    });
    // The count of waits shows that the drawer is really stuck in the submit before the test
    // checks that it has not returned.
    ASSERT_TRUE(eventually([] {
        PtStats st;
        pt_get_stats(&st);
        return st.waits == 1;
    }));
    EXPECT_EQ(got.load(), -2);
    fake.gate.store(0);
    drawer.join();
    EXPECT_EQ(got.load(), 0);
    EXPECT_GT(waited.load(), 0u);
    pt_drain();
    PtStats st;
    pt_get_stats(&st);
    EXPECT_EQ(st.presents, 2u);
    EXPECT_GT(st.wait_ns, 0u);
}

// Many frames through 3 slots from a drawing thread: each fence presented
// once, in submit order.
TEST_F(PtSlots, StressPresentsEveryFrameOnceInOrder) {
    const PtConfig cfg = config(3);
    ASSERT_EQ(pt_start(&cfg), 1);
    constexpr int k_frames = 20000;
    std::thread drawer([] {
        // A submit waits when no slot is free, so no frame is dropped however far the drawer gets
        // ahead.
        for (int i = 1; i <= k_frames; ++i) pt_submit(uint64_t(i), nullptr, nullptr);
    });
    drawer.join();
    pt_stop();
    PtStats st;
    pt_get_stats(&st);
    EXPECT_LE(st.queued_high, 3);
    std::lock_guard<std::mutex> g(fake.m);
    ASSERT_EQ(fake.fences.size(), size_t(k_frames));
    for (int i = 0; i < k_frames; ++i) ASSERT_EQ(fake.fences[size_t(i)], uint64_t(i + 1));
}

}  // namespace
