// The record ring, the render thread's body and the context hand-over.
//
// Positions are absolute byte counts that only grow: the producer publishes
// the write position with a release store, the consumer the read position
// with an atomic exchange, each after the bytes it covers are written or
// consumed. The lock guards nothing but sleeping and waking; every flag a
// sleeper tests is set under it, and a waker puts a full fence between its
// publish and its look at the sleeper's flag.
#include "render/gl/thread/rt_ring.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace {

// Atomic fields let rt_acquire_events read while rt_acquire writes. Only the reason's pointer is
// kept, so the string must outlive the ring; a literal does.
struct AcquireSlot {
    std::atomic<uint64_t> frame{0}, wait_ns{0};
    std::atomic<const char*> reason{nullptr};
};

// Counters read by other threads; each has one writer unless noted. The
// producer's and the consumer's hot fields sit on cache lines of their own.
struct Counters {
    alignas(64) std::atomic<uint64_t> records{0}, bytes{0}, high_water{0};
    std::atomic<uint64_t> acquires{0}, releases{0}, oversize{0};
    std::atomic<uint64_t> frame_waits{0}, space_waits{0}, frame_wait_ns{0}, space_wait_ns{0};
    std::atomic<uint64_t> acquire_ns{0}, backpressure{0};
    alignas(64) std::atomic<uint64_t> busy_ns{0}, idle_ns{0};
};

struct Ring {
    uint8_t* buf = nullptr;
    // The size is a power of two and mask is size - 1, so position & mask gives the offset in the
    // buffer.
    uint64_t size = 0, mask = 0;
    int32_t frames_in_flight = 1;
    RtConfig cfg = {};
    // write - read is the number of bytes not yet consumed; equal positions mean an empty ring.
    alignas(64) std::atomic<uint64_t> write{0};
    alignas(64) std::atomic<uint64_t> read{0};
    alignas(64) std::atomic<uint64_t> produced{0};
    // held is 1 from rt_acquire to rt_release, while the producer side has the context and the
    // render thread is parked.
    std::atomic<int> producer_waiting{0}, held{0};
    alignas(64) std::atomic<uint64_t> consumed{0};
    // Time of the next tick on the rt_now_ns clock; 0 means none is due.
    std::atomic<uint64_t> tick_deadline{0};
    std::atomic<int> consumer_sleeping{0};
    alignas(64) std::atomic<int> running{0}, park_req{0}, stop_req{0}, parked{0};
    // Producer only.
    alignas(64) uint64_t res_start = 0, res_size = 0;
    // The read position as the producer last loaded it: never ahead of the
    // real one, so a record that fits by it fits.
    uint64_t read_seen = 0;
    int res_open = 0;
    // What was committed since the last wake, so that small records share one wake-up instead of
    // paying for one each.
    uint32_t wake_bytes = 0, wake_records = 0;
    uint32_t sequence = 0;
    Counters c;
    AcquireSlot log[k_rt_acquire_log];
    std::atomic<uint64_t> log_count{0};
    std::thread thread;
};

// One ring per process; the lock and conditions outlive every start.
Ring* s_ring = nullptr;
std::mutex s_lock;
std::condition_variable s_work_cv, s_space_cv;
thread_local int t_render_thread = 0;

uint64_t (*s_wait_clock)(void) = nullptr;
int s_wait_slice_ms = 100;
void (*s_note_sink)(const char*) = nullptr;
std::atomic<int> s_hold_park{0};
std::atomic<const char*> s_current_wait{nullptr};

void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// A separate load and store, cheaper than an atomic add but right only for counters with a single
// writer; two writers would lose counts.
void add(std::atomic<uint64_t>& v, uint64_t n) { v.store(v.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }

uint64_t wait_clock() { return s_wait_clock ? s_wait_clock() : rt_now_ns(); }

void note_wait(const char* wait, const char* reason, uint64_t waited_ns) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "kelvane: render thread: %s wait still going after %llu s (reason \"%s\", %lld frame(s) ahead)\n",
                  wait, (unsigned long long)(waited_ns / 1000000000ull), reason ? reason : "?",
                  (long long)rt_frames_ahead());
    if (s_note_sink) {
        s_note_sink(line);
        return;
    }
    std::fputs(line, stderr);
    std::fflush(stderr);
}

// Sleeps on `cv` until `done()`, without a time limit, looking at the clock
// every slice so that a long wait is reported (1 s, then every 10 s).
template <class Done>
void wait_noted(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, Done done, const char* wait,
                const char* reason) {
    // The caller holds `lk`. A condition already met costs no clock read and is not shown by
    // rt_current_wait.
    if (done()) return;
    const uint64_t t0 = wait_clock();
    s_current_wait.store(wait);
    uint64_t next = k_rt_wait_first_note_ns;
    const auto slice = std::chrono::milliseconds(s_wait_slice_ms > 0 ? s_wait_slice_ms : 100);
    while (!done()) {
        // `done` is checked again after each slice, so a spurious or missed wake-up delays the
        // waiter by one slice at most.
        cv.wait_for(lk, slice);
        const uint64_t waited = wait_clock() - t0;
        if (waited >= next && !done()) {
            note_wait(wait, reason, waited);
            next += k_rt_wait_next_note_ns;
        }
    }
    s_current_wait.store(nullptr);
}

void wake_consumer(Ring& r) {
    r.wake_bytes = r.wake_records = 0;
    // The producer publishes `write` and then reads consumer_sleeping; the consumer sets that flag
    // and then reads `write`. Without the fence the load could pass the store, and the consumer
    // would sleep on a record nobody wakes it for.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    r.read_seen = r.read.load(std::memory_order_acquire);
    if (r.consumer_sleeping.load()) {
        // The consumer holds this lock from setting its flag until it waits, so the notify cannot
        // fall between its last check and its sleep.
        std::lock_guard<std::mutex> g(s_lock);
        s_work_cv.notify_all();
    }
}

// The producer sleeps until the record ending at `end` fits.
void wait_space(Ring& r, uint64_t end, const char* reason) {
    // rt_cmd_commit batches its wake-ups, so the consumer may be asleep with records waiting;
    // unless it is woken first, both threads would sleep.
    wake_consumer(r);
    std::unique_lock<std::mutex> lk(s_lock);
    // A full read-modify-write ahead of the first look at `read`; execute_one does the reverse,
    // exchanging `read` and then looking at this flag, so one side sees the other.
    r.producer_waiting.exchange(1);
    wait_noted(lk, s_space_cv, [&] { return end - r.read.load() <= r.size; }, "ring space", reason);
    r.producer_waiting.store(0);
}

// Producer side: sleeps until `done()`, waking the consumer first.
template <class Done>
void producer_wait(Ring& r, Done done, const char* wait, const char* reason) {
    wake_consumer(r);
    std::unique_lock<std::mutex> lk(s_lock);
    r.producer_waiting.exchange(1);
    wait_noted(lk, s_space_cv, done, wait, reason);
    r.producer_waiting.store(0);
}

void drain(Ring& r, const char* reason) {
    // While held, the render thread is parked and would not move the read position, so waiting for
    // it would not end.
    if (r.held.load() || r.write.load() == r.read.load()) return;
    const uint64_t w = r.write.load();
    producer_wait(r, [&] { return r.read.load() == w; }, "drain", reason);
}

bool ring_empty(const Ring& r, uint64_t rd) { return r.write.load() == rd; }

// True when the tick ran.
bool run_tick(Ring& r) {
    if (!r.cfg.tick) return false;
    const uint64_t deadline = r.tick_deadline.load();
    if (!deadline) return false;
    const uint64_t now = rt_now_ns();
    if (now < deadline) return false;
    // Cleared before the callback so that an rt_tick_at made inside it is kept. Afterwards the
    // earlier of the two times wins: a returned 500 does not replace a stored 300, but does
    // replace 0.
    r.tick_deadline.store(0);
    const uint64_t next = r.cfg.tick(r.cfg.user, now);
    const uint64_t stored = r.tick_deadline.load();
    if (next && (stored == 0 || next < stored)) r.tick_deadline.store(next);
    add(r.c.busy_ns, rt_now_ns() - now);
    return true;
}

// `t` is the time the record began; returns the time it ended.
uint64_t execute_one(Ring& r, uint64_t& rd, uint64_t t) {
    const auto* h = reinterpret_cast<const RtRecordHeader*>(r.buf + (rd & r.mask));
    // Opcode 0 marks the ring's own records: a frame end counts the frame as consumed, and filler
    // is merely stepped over by its size.
    if (h->opcode != 0)
        r.cfg.exec(r.cfg.user, h, reinterpret_cast<const uint8_t*>(h + 1));
    else if (h->tag & RT_TAG_FRAME_END)
        r.consumed.fetch_add(1);
    rd += h->size;
    // Published only after exec returns, because from here on the producer may overwrite the
    // record's bytes, payload included.
    r.read.exchange(rd);
    const uint64_t end = rt_now_ns();
    add(r.c.busy_ns, end - t);
    if (r.producer_waiting.load()) {
        std::lock_guard<std::mutex> g(s_lock);
        s_space_cv.notify_all();
    }
    return end;
}

// Sleeps while there is nothing to do; parks when asked. Returns false when
// the thread is to end. `owns` tracks whether this thread has the context.
bool idle(Ring& r, uint64_t rd, bool& owns) {
    const uint64_t t0 = rt_now_ns();
    std::unique_lock<std::mutex> lk(s_lock);
    // Set before the ring is checked below; in the other order, a commit in between would see no
    // sleeper and skip the wake.
    r.consumer_sleeping.store(1);
    for (;;) {
        const bool park = r.park_req.load() && !s_hold_park.load();
        if (!ring_empty(r, rd) || r.stop_req.load() || park) break;
        const uint64_t deadline = r.tick_deadline.load();
        if (deadline == 0) {
            // No time limit is needed: rt_tick_at works only on this thread, so no deadline can
            // appear while it sleeps.
            s_work_cv.wait(lk);
            continue;
        }
        const uint64_t now = rt_now_ns();
        if (now >= deadline) break;
        // Rounded up to whole milliseconds, so 1.2 ms left waits 2 ms rather than waking early and
        // going round again.
        const uint64_t ms = (deadline - now + 999999) / 1000000;
        s_work_cv.wait_for(lk, std::chrono::milliseconds(ms < 1 ? 1 : ms));
    }
    r.consumer_sleeping.store(0);
    // Parks only on an empty ring. If records came in, the thread returns to render_main, runs
    // them and comes back here.
    if (r.park_req.load() && !s_hold_park.load() && ring_empty(r, rd)) {
        lk.unlock();
        r.cfg.make_current(r.cfg.user, 0);
        owns = false;
        lk.lock();
        // Set only after the context is let go, because rt_acquire makes it current on its own
        // thread as soon as it sees this flag.
        r.parked.store(1);
        s_space_cv.notify_all();
        s_work_cv.wait(lk, [&] { return !r.park_req.load() || r.stop_req.load(); });
        r.parked.store(0);
        // On a stop while parked the context stays with the producer side; `owns` remains false,
        // so render_main does not release it either.
        if (!r.stop_req.load()) {
            lk.unlock();
            r.cfg.make_current(r.cfg.user, 1);
            owns = true;
            lk.lock();
        }
    }
    // Records still in the ring keep the thread alive; it ends once they have run.
    const bool end = r.stop_req.load() && ring_empty(r, rd);
    lk.unlock();
    add(r.c.idle_ns, rt_now_ns() - t0);
    return !end;
}

void render_main(Ring* rp) {
    Ring& r = *rp;
    t_render_thread = 1;
    r.cfg.make_current(r.cfg.user, 1);
    bool owns = true;
    uint64_t rd = r.read.load();
    // A record that follows another begins when the previous one ended.
    uint64_t t = 0;
    for (;;) {
        // run_tick adds its own time to busy_ns, so the record start is reset to keep that time
        // from being counted twice.
        if (run_tick(r)) t = 0;
        if (ring_empty(r, rd)) {
            t = 0;
            bool moved = false;
            // Polls for a short while before idle(), since a record that arrives now needs neither
            // the lock nor a wake-up.
            for (int i = 0; i < k_rt_spin_polls; ++i) {
                cpu_pause();
                if (!ring_empty(r, rd)) {
                    moved = true;
                    break;
                }
            }
            if (moved) continue;
            if (!idle(r, rd, owns)) break;
            continue;
        }
        t = execute_one(r, rd, t ? t : rt_now_ns());
    }
    if (owns) r.cfg.make_current(r.cfg.user, 0);
    t_render_thread = 0;
}

// The thread must have been joined or not started, as destroying a joinable std::thread ends the
// process.
void free_ring() {
    std::free(s_ring->buf);
    delete s_ring;
    s_ring = nullptr;
}

}  // namespace

extern "C" {

uint64_t rt_now_ns(void) {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

int rt_start(const RtConfig* config) {
    if (!config || s_ring || !config->exec || !config->make_current) return 0;
    const uint64_t n = config->ring_bytes;
    // n & (n - 1) is 0 only for powers of two, which the offset mask depends on: 4096 & 4095 is 0,
    // 5000 & 4999 is not.
    if (n < k_rt_min_ring_bytes || (n & (n - 1))) return 0;
    Ring* r = new (std::nothrow) Ring;
    if (!r) return 0;
    r->buf = static_cast<uint8_t*>(std::aligned_alloc(64, size_t(n)));
    if (!r->buf) {
        delete r;
        return 0;
    }
    r->size = n;
    r->mask = n - 1;
    r->frames_in_flight = config->frames_in_flight < 2 ? 1 : config->frames_in_flight;
    r->cfg = *config;
    s_ring = r;
    // The caller lets go of the context before the thread exists, because render_main makes it
    // current first thing; a failed thread start takes it back.
    config->make_current(config->user, 0);
    r->running.store(1);
    try {
        r->thread = std::thread(render_main, r);
    } catch (...) {
        r->running.store(0);
        config->make_current(config->user, 1);
        free_ring();
        return 0;
    }
    return 1;
}

void rt_stop(void) {
    if (!s_ring) return;
    Ring& r = *s_ring;
    // When held, the caller already has the context and the render thread is parked, so both the
    // drain and the make_current after the join are left out.
    const int was_held = r.held.load();
    if (!was_held) drain(r, "stop");
    {
        std::lock_guard<std::mutex> g(s_lock);
        r.park_req.store(0);
        r.stop_req.store(1);
        s_work_cv.notify_all();
    }
    r.thread.join();
    r.running.store(0);
    r.held.store(0);
    if (!was_held) r.cfg.make_current(r.cfg.user, 1);
    free_ring();
}

int rt_running(void) { return s_ring && s_ring->running.load() ? 1 : 0; }

uint8_t* rt_cmd_begin(uint16_t opcode, uint16_t tag, uint32_t payload_bytes) {
    if (opcode == 0 || !s_ring || s_ring->res_open) return nullptr;
    Ring& r = *s_ring;
    // Adds the 16-byte header and rounds up to 16: payloads of 1 and 16 bytes take 32, 17 takes
    // 48. The 64-bit sum cannot wrap for sizes near 4 GiB.
    const uint64_t size = (uint64_t(payload_bytes) + 31) & ~uint64_t(15);
    // Padding is smaller than the record that causes it, so with a record of at most half the ring
    // the two together fit once the ring has drained.
    if (size > r.size / 2) {
        r.c.oversize.fetch_add(1);
        return nullptr;
    }
    const uint64_t w = r.write.load(std::memory_order_relaxed);
    const uint64_t off = w & r.mask;
    // A record is not split across the end of the buffer; filler covers the rest. With a 1024-byte
    // ring, offset 960 and size 128, pad is 64 and the record starts at offset 0.
    const uint64_t pad = off + size > r.size ? r.size - off : 0;
    const uint64_t start = w + pad, end = start + size;
    // The remembered read position is tried first, which leaves the consumer's cache line alone as
    // long as there is room by it.
    if (end - r.read_seen > r.size) r.read_seen = r.read.load(std::memory_order_acquire);
    if (end - r.read_seen > r.size) {
        r.c.space_waits.fetch_add(1);
        const uint64_t t0 = rt_now_ns();
        if (end - r.read.load() > r.size) wait_space(r, end, "record");
        r.c.space_wait_ns.fetch_add(rt_now_ns() - t0);
        r.c.backpressure.fetch_add(1);
    }
    // The filler stays invisible until rt_cmd_commit, since `write` has not moved yet.
    if (pad) {
        auto* p = reinterpret_cast<RtRecordHeader*>(r.buf + off);
        *p = {uint32_t(pad), 0, 0, 0, 0};
    }
    auto* h = reinterpret_cast<RtRecordHeader*>(r.buf + (start & r.mask));
    *h = {uint32_t(size), opcode, tag, payload_bytes, r.sequence++};
    r.res_start = start;
    r.res_size = size;
    r.res_open = 1;
    return reinterpret_cast<uint8_t*>(h + 1);
}

void rt_cmd_commit(void) {
    if (!s_ring || !s_ring->res_open) return;
    Ring& r = *s_ring;
    r.res_open = 0;
    const uint64_t w = r.res_start + r.res_size;
    // Publishes the filler and the record in one step, after the caller has filled in the payload.
    r.write.store(w, std::memory_order_release);
    add(r.c.records, 1);
    add(r.c.bytes, r.res_size);
    // Measured against the remembered read position, so the high-water mark may come out above the
    // true fill but not below it.
    const uint64_t used = w - r.read_seen;
    if (used > r.c.high_water.load(std::memory_order_relaxed)) r.c.high_water.store(used, std::memory_order_relaxed);
    r.wake_bytes += uint32_t(r.res_size);
    r.wake_records += 1;
    if (r.wake_bytes >= k_rt_wake_bytes || r.wake_records >= k_rt_wake_records) wake_consumer(r);
}

void rt_frame_end(void) {
    if (!s_ring) return;
    Ring& r = *s_ring;
    r.produced.fetch_add(1);
    // The parked render thread cannot count the frame, so it is counted as consumed here and no
    // marker is written.
    if (r.held.load()) {
        r.consumed.fetch_add(1);
        return;
    }
    const uint64_t w = r.write.load(std::memory_order_relaxed);
    // No filler is needed: positions are multiples of 16, so a 16-byte marker fits before the end
    // of the buffer.
    if (w + 16 - r.read.load() > r.size) wait_space(r, w + 16, "frame_end");
    auto* h = reinterpret_cast<RtRecordHeader*>(r.buf + (w & r.mask));
    *h = {16, 0, RT_TAG_FRAME_END, 0, r.sequence++};
    r.write.store(w + 16, std::memory_order_release);
    wake_consumer(r);
    // With frames_in_flight 1, produced 5 and consumed 3 the difference of 2 makes the producer
    // wait until consumed reaches 4.
    const auto ahead = [&] { return r.produced.load() - r.consumed.load() > uint64_t(r.frames_in_flight); };
    if (!ahead()) return;
    r.c.frame_waits.fetch_add(1);
    const uint64_t t0 = rt_now_ns();
    if (ahead()) producer_wait(r, [&] { return !ahead(); }, "frames in flight", "frame_end");
    r.c.frame_wait_ns.fetch_add(rt_now_ns() - t0);
    r.c.backpressure.fetch_add(1);
}

void rt_drain(void) {
    if (s_ring) drain(*s_ring, "drain");
}

int64_t rt_frames_ahead(void) {
    if (!s_ring) return 0;
    // One unfinished frame is not counted as being ahead: produced 5 and consumed 3 give 1, and
    // equal counts give -1, returned as 0.
    const int64_t d = int64_t(s_ring->produced.load() - s_ring->consumed.load()) - 1;
    return d < 0 ? 0 : d;
}

void rt_tick_at(uint64_t ns) {
    if (!ns || !t_render_thread || !s_ring) return;
    const uint64_t d = s_ring->tick_deadline.load();
    // Keeps the earliest request; a later time does not push back a tick already due sooner.
    if (d == 0 || d > ns) s_ring->tick_deadline.store(ns);
}

uint64_t rt_render_idle_ns(void) { return s_ring ? s_ring->c.idle_ns.load() : 0; }
uint64_t rt_backpressure_events(void) { return s_ring ? s_ring->c.backpressure.load() : 0; }

void rt_get_stats(RtStats* out) {
    if (!out) return;
    *out = {};
    if (!s_ring) return;
    // Each counter is loaded on its own, so values read while the threads run need not belong to
    // the same instant.
    const Ring& r = *s_ring;
    const Counters& c = r.c;
    *out = {c.records.load(),     c.bytes.load(),       r.produced.load(),   r.consumed.load(),
            c.acquires.load(),    c.releases.load(),    c.oversize.load(),   c.frame_waits.load(),
            c.space_waits.load(), c.frame_wait_ns.load(), c.space_wait_ns.load(), c.acquire_ns.load(),
            c.busy_ns.load(),     c.idle_ns.load(),     c.high_water.load(), r.frames_in_flight,
            r.running.load(),     r.held.load()};
}

int rt_on_render_thread(void) { return t_render_thread; }
int rt_held(void) { return s_ring && s_ring->held.load() ? 1 : 0; }

void rt_acquire(const char* reason) {
    if (!s_ring || s_ring->held.load()) return;
    Ring& r = *s_ring;
    const char* why = reason ? reason : "?";
    const uint64_t t0 = rt_now_ns();
    // Recorded work runs first, so the caller takes over the context with everything it committed
    // already executed.
    drain(r, why);
    {
        std::lock_guard<std::mutex> g(s_lock);
        r.park_req.store(1);
        s_work_cv.notify_all();
    }
    // parked and park_req change under the lock, so an acquire right after a release finds the
    // thread either still parked or with the flag cleared, and then waits.
    if (!r.parked.load()) producer_wait(r, [&] { return r.parked.load() != 0; }, "park", why);
    r.cfg.make_current(r.cfg.user, 1);
    r.held.store(1);
    const uint64_t waited = rt_now_ns() - t0;
    add(r.c.acquires, 1);
    add(r.c.acquire_ns, waited);
    const uint64_t n = r.log_count.load();
    // The log is a circle indexed by mask, with the newest entry overwriting the oldest. The count
    // is raised last, so a reader that sees it finds the entry filled in.
    AcquireSlot& e = r.log[n & (k_rt_acquire_log - 1)];
    e.frame.store(r.produced.load());
    e.wait_ns.store(waited);
    e.reason.store(why);
    r.log_count.store(n + 1);
}

void rt_release(void) {
    if (!s_ring || !s_ring->held.load()) return;
    Ring& r = *s_ring;
    // Let go before the park request is withdrawn, because the render thread makes the context
    // current as soon as it wakes.
    r.cfg.make_current(r.cfg.user, 0);
    {
        std::lock_guard<std::mutex> g(s_lock);
        r.park_req.store(0);
        s_work_cv.notify_all();
    }
    r.held.store(0);
    add(r.c.releases, 1);
}

int rt_acquire_events(RtAcquireEvent* out, int max) {
    if (!s_ring || !out || max <= 0) return 0;
    const uint64_t n = s_ring->log_count.load();
    uint64_t k = n < uint64_t(k_rt_acquire_log) ? n : uint64_t(k_rt_acquire_log);
    if (k > uint64_t(max)) k = uint64_t(max);
    for (uint64_t i = 0; i < k; ++i) {
        // Newest first: with 3 acquires logged, the entries come out as 2, 1, 0.
        const AcquireSlot& e = s_ring->log[(n - 1 - i) & (k_rt_acquire_log - 1)];
        out[i] = {e.frame.load(), e.wait_ns.load(), e.reason.load()};
    }
    return int(k);
}

void rt_set_wait_clock_for_test(uint64_t (*now_ns)(void), int slice_ms) {
    s_wait_clock = now_ns;
    s_wait_slice_ms = slice_ms > 0 ? slice_ms : 100;
}

void rt_set_wait_note_sink_for_test(void (*sink)(const char*)) { s_note_sink = sink; }
const char* rt_current_wait(void) { return s_current_wait.load(); }

void rt_hold_park_for_test(int hold) {
    std::lock_guard<std::mutex> g(s_lock);
    s_hold_park.store(hold ? 1 : 0);
    // Wakes the render thread so that a park request it passed over during the hold is looked at
    // again.
    s_work_cv.notify_all();
}
}
