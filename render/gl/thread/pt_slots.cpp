// The present thread and its slot queue.
#include "render/gl/thread/pt_slots.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A slot cycles FREE, DRAWING, QUEUED, PRESENTING and back to FREE. `fence` travels from pt_submit
// to the present callback, `done` from that callback to the next pt_submit that picks the slot; 0
// means none.
struct Slot {
    int32_t state;
    uint64_t fence, done;
};

// `fifo` is a circular list of slot numbers starting at `head` with `count` entries; a slot leaves
// it when its present begins, not when it ends.
struct State {
    PtConfig cfg;
    bool stop, started;
    int start_ok;
    Slot slot[k_pt_max_slots];
    int fifo[k_pt_max_slots];
    int head, count;
    int current;
    PtStats stats;
};

// Guarded by s_lock; `s_running` changes only on the starting and stopping
// thread.
std::mutex s_lock;
std::atomic<bool> s_running{false};
std::condition_variable s_cv;
State s = {};
std::thread s_thread;

uint64_t now_ns() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Above normal where the system lets us; a refusal changes nothing.
void raise_priority() {
    const long tid = syscall(SYS_gettid);
    // getpriority can return -1 as a real nice value, so errno has to be cleared first to tell
    // that from a failure.
    errno = 0;
    const int nice_now = getpriority(PRIO_PROCESS, id_t(tid));
    if (errno == 0) (void)setpriority(PRIO_PROCESS, id_t(tid), nice_now - 1);
}

void present_main() {
    raise_priority();
    // Called without the lock; pt_start fills in the config before it creates this thread and then
    // waits for `started`.
    const int ok = s.cfg.context(s.cfg.user, 1);
    std::unique_lock<std::mutex> lk(s_lock);
    s.started = true;
    s.start_ok = ok;
    s_cv.notify_all();
    if (!ok) return;
    for (;;) {
        s_cv.wait(lk, [] { return s.count > 0 || s.stop; });
        // Tests the count, not `stop`, so frames still queued at a stop are presented first: with
        // two queued, the loop runs twice more before it ends.
        if (s.count == 0) break;
        const int n = s.fifo[s.head];
        s.head = (s.head + 1) % k_pt_max_slots;
        --s.count;
        Slot& sl = s.slot[n];
        sl.state = PT_SLOT_PRESENTING;
        const uint64_t fence = sl.fence;
        sl.fence = 0;
        // The present may take long, so it runs unlocked and pt_submit can go on queueing. The
        // PRESENTING state keeps the slot from being picked meanwhile.
        lk.unlock();
        const uint64_t t0 = now_ns();
        const uint64_t done = s.cfg.present(s.cfg.user, n, fence);
        const uint64_t took = now_ns() - t0;
        lk.lock();
        ++s.stats.presents;
        s.stats.swap_ns_total += took;
        if (took > s.stats.swap_ns_max) s.stats.swap_ns_max = took;
        // Stored under the same lock as the FREE state, so whoever finds the slot free also finds
        // its done fence.
        sl.done = done;
        sl.state = PT_SLOT_FREE;
        s_cv.notify_all();
    }
    // Done fences that no pt_submit collected are disposed of here, while the present context is
    // still current.
    for (Slot& sl : s.slot)
        if (sl.done) {
            if (s.cfg.dispose) s.cfg.dispose(s.cfg.user, sl.done);
            sl.done = 0;
        }
    lk.unlock();
    s.cfg.context(s.cfg.user, 0);
}

}  // namespace

extern "C" {

int pt_start(const PtConfig* config) {
    if (!config || s_running.load() || !config->context || !config->present) return 0;
    if (config->slots < 2 || config->slots > k_pt_max_slots) return 0;
    {
        std::lock_guard<std::mutex> g(s_lock);
        s = {};
        s.cfg = *config;
        s.current = 0;
        // Slot 0 is the first one drawn into, so pt_current is valid before any submit; the others
        // are FREE through the zeroed state.
        s.slot[0].state = PT_SLOT_DRAWING;
        s.stats.slots = config->slots;
    }
    try {
        s_thread = std::thread(present_main);
    } catch (...) {
        return 0;
    }
    int ok = 0;
    {
        std::unique_lock<std::mutex> lk(s_lock);
        // Waits for the thread's verdict on its context, so a failed start is joined here and
        // leaves s_running false.
        s_cv.wait(lk, [] { return s.started; });
        ok = s.start_ok;
    }
    if (!ok) {
        s_thread.join();
        return 0;
    }
    s_running.store(true);
    return 1;
}

// The slot still being drawn into was not queued, so it is not presented. Stats stay readable
// until the next pt_start resets them.
void pt_stop(void) {
    if (!s_running.load()) return;
    {
        std::lock_guard<std::mutex> g(s_lock);
        s.stop = true;
        s_cv.notify_all();
    }
    s_thread.join();
    s_running.store(false);
}

int pt_running(void) { return s_running.load() ? 1 : 0; }

int pt_current(void) {
    if (!s_running.load()) return -1;
    std::lock_guard<std::mutex> g(s_lock);
    return s.current;
}

int pt_submit(uint64_t fence, uint64_t* done_out, uint64_t* wait_ns_out) {
    if (done_out) *done_out = 0;
    if (wait_ns_out) *wait_ns_out = 0;
    if (!s_running.load()) return -1;
    std::unique_lock<std::mutex> lk(s_lock);
    const int n = s.cfg.slots;
    Slot& cur = s.slot[s.current];
    cur.fence = fence;
    cur.state = PT_SLOT_QUEUED;
    // The queue cannot overflow, as a slot is in it at most once. With head 3 and count 1, the new
    // entry goes to (3 + 1) % 4 = 0.
    s.fifo[(s.head + s.count) % k_pt_max_slots] = s.current;
    ++s.count;
    ++s.stats.submits;
    if (s.count > s.stats.queued_high) s.stats.queued_high = s.count;
    s_cv.notify_all();
    int found = -1;
    bool waited = false;
    uint64_t t0 = 0;
    for (;;) {
        // Looks from the slot after the current one and comes to the current one last: with 3
        // slots and current 2 the order is 0, 1, 2.
        for (int i = 1; i <= n && found < 0; ++i) {
            const int k = (s.current + i) % n;
            if (s.slot[k].state == PT_SLOT_FREE) found = k;
        }
        if (found >= 0) break;
        if (!waited) {
            waited = true;
            ++s.stats.waits;
            t0 = now_ns();
        }
        // Any wake-up just leads to another scan, so spurious ones and those meant for other
        // waiters do no harm.
        s_cv.wait(lk);
    }
    if (waited) {
        const uint64_t w = now_ns() - t0;
        s.stats.wait_ns += w;
        if (wait_ns_out) *wait_ns_out = w;
    }
    Slot& next = s.slot[found];
    next.state = PT_SLOT_DRAWING;
    s.current = found;
    const uint64_t done = next.done;
    next.done = 0;
    lk.unlock();
    // The lock is already released here, so a dispose callback does not hold up the present
    // thread.
    if (done_out)
        *done_out = done;
    else if (done && s.cfg.dispose)
        s.cfg.dispose(s.cfg.user, done);
    return found;
}

void pt_drain(void) {
    if (!s_running.load()) return;
    std::unique_lock<std::mutex> lk(s_lock);
    // The count alone is not enough, because the frame being presented has already left the queue.
    s_cv.wait(lk, [] {
        if (s.count > 0) return false;
        for (const Slot& sl : s.slot)
            if (sl.state == PT_SLOT_PRESENTING) return false;
        return true;
    });
}

void pt_get_stats(PtStats* out) {
    if (!out) return;
    std::lock_guard<std::mutex> g(s_lock);
    *out = s.stats;
}

int pt_slot_state(int slot) {
    if (slot < 0 || slot >= k_pt_max_slots) return -1;
    std::lock_guard<std::mutex> g(s_lock);
    return s.slot[slot].state;
}
}
