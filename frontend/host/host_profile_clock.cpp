/*
 * Keeps timing records in two fixed rings, one for spans of work and one for frame stamps, on a
 * microsecond clock that starts at its first use. A writer draws a sequence number from an atomic
 * counter, takes the slot at that number modulo the ring size and marks it with the number plus
 * one. A reader accepts a slot only if the mark fits the number it asked for. Slot locks are tried
 * once, so on a clash a writer drops its record and a reader reports failure instead of waiting.
 * Each frame stamp also sets the frame and thread that later spans are tagged with.
 */
#include "runtime/host/host_profile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Plain words with the lock taken through atomic_ref: the slots stay trivial,
// so the rings need no static initializer and stay zero pages until written.
struct SpanSlot {
    // 0 is free and 1 is held, so zeroed storage starts out unlocked. Only try_lock and unlock
    // touch it.
    uint32_t lock;
    uint64_t committed;  // sequence + 1 once written
    uint64_t start_us;
    uint32_t duration_us;
    uint32_t frame;
    uint32_t argument;
    uint16_t kind;
    // 1 when the span was recorded on the thread that last stamped a frame.
    uint16_t on_emu;
};

struct FrameSlot {
    uint32_t lock;
    uint64_t committed;
    uint64_t time_us;
    uint32_t frame;
    uint32_t value_a;
    uint32_t value_b;
    // This and read_kib are running totals for the process; the cost of one frame is the
    // difference between two slots.
    uint32_t faults;
    uint32_t read_kib;
};

std::atomic<uint64_t> s_origin_us{0};
// 0 until the first frame stamp. No thread has id 0, so spans before that count as not on this
// thread.
std::atomic<long> s_emu_tid{0};
std::atomic<uint32_t> s_cur_frame{0};

SpanSlot s_spans[HOST_SPAN_RING];
std::atomic<uint64_t> s_span_seq{0};
FrameSlot s_frames[HOST_FRAME_RING];
std::atomic<uint64_t> s_frame_seq{0};

uint64_t raw_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

// Asks the kernel once per thread and keeps the answer, as each recorded span needs it.
long this_tid() {
    static thread_local long tid = 0;
    if (!tid) tid = long(syscall(SYS_gettid));
    return tid;
}

// The acquire here pairs with the release in unlock, so the new holder sees all that the last one
// wrote. The strong form matters because callers do not retry: it fails only when the lock is
// really held.
bool try_lock(uint32_t& l) {
    uint32_t expected = 0;
    return std::atomic_ref<uint32_t>(l).compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                                                std::memory_order_relaxed);
}

void unlock(uint32_t& l) { std::atomic_ref<uint32_t>(l).store(0, std::memory_order_release); }

// Adds faults served from memory and those that needed the disk; 0 if the query fails.
uint32_t page_faults() {
    rusage ru;
    if (getrusage(RUSAGE_SELF, &ru) != 0) return 0;
    return uint32_t(ru.ru_minflt + ru.ru_majflt);
}

// /proc/self/io is opened once and re-read in place each frame.
uint32_t read_kib() {
    static const int fd = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[512];
    // Reading at offset 0 gives fresh figures without a seek, and one byte is kept free for the
    // zero that the text search needs.
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return 0;
    buf[n] = '\0';
    const char* at = std::strstr(buf, "rchar:");
    unsigned long long rchar = 0;
    if (!at || std::sscanf(at, "rchar: %llu", &rchar) != 1) return 0;
    // rchar counts bytes passed through read calls, cached ones included. 5,000,000 bytes give
    // 4882 KiB.
    return uint32_t(rchar >> 10);
}

}  // namespace

// The first call sets the origin and so returns 0 itself.
extern "C" uint64_t host_clock_us(void) {
    const uint64_t now = raw_us();
    uint64_t origin = s_origin_us.load(std::memory_order_relaxed);
    if (origin == 0) {
        uint64_t want = now ? now : 1;  // 0 means unset
        // If another thread sets the origin first, the failed exchange loads that value into
        // `origin`, so all threads measure from the same point.
        if (s_origin_us.compare_exchange_strong(origin, want, std::memory_order_relaxed)) origin = want;
    }
    // A thread may have read its time just before another set the origin; it gets 0 instead of a
    // huge wrapped number.
    return now > origin ? now - origin : 0;
}

extern "C" uint64_t host_span_begin(void) { return host_clock_us(); }

extern "C" void host_span_record(uint32_t kind, uint64_t begin_us, uint64_t duration_us, uint32_t argument) {
    // Short spans are dropped before they take a number, so they cannot push longer ones out of
    // the ring.
    if (duration_us < HOST_SPAN_MIN_US) return;
    // The number is spent even if the lock below is missed, so the total can include a record that
    // host_span_get refuses.
    const uint64_t n = s_span_seq.fetch_add(1, std::memory_order_relaxed);
    SpanSlot& s = s_spans[n % HOST_SPAN_RING];
    if (!try_lock(s.lock)) return;
    // A writer that lapped a slower one keeps the newer record.
    if (n >= s.committed) {
        s.start_us = begin_us;
        s.duration_us = duration_us > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(duration_us);
        s.frame = s_cur_frame.load(std::memory_order_relaxed);
        s.argument = argument;
        s.kind = uint16_t(kind);
        s.on_emu = this_tid() == s_emu_tid.load(std::memory_order_relaxed) ? 1 : 0;
        // Plus one, so that 0 keeps meaning never written: record 0 stores 1.
        s.committed = n + 1;
    }
    unlock(s.lock);
}

extern "C" void host_span_end(uint32_t kind, uint64_t begin_us, uint32_t argument) {
    const uint64_t now = host_clock_us();
    // Compares by adding, because now - begin_us would wrap if the begin time lay ahead.
    if (now < begin_us + HOST_SPAN_MIN_US) return;
    host_span_record(kind, begin_us, now - begin_us, argument);
}

extern "C" const char* host_span_kind_name(uint32_t kind) {
    // Indexed by the kind's number, so the order must match the kind constants. There are 17
    // names, and a kind of 17 or more gives "?".
    static const char* const k_names[] = {"none",          "autocapture_tick",   "provider_poll",
                                          "publish_commit", "loader_rescan",     "dll_register",
                                          "lazy_load",      "capture_on_dma",    "capture_before_dma",
                                          "ac_request",     "ac_done_join",      "ac_prepare_image",
                                          "ac_child",       "overlay_dispatch",  "mod_work",
                                          "frame_present",  "disc_read"};
    return kind < sizeof k_names / sizeof k_names[0] ? k_names[kind] : "?";
}

extern "C" uint64_t host_span_total(void) { return s_span_seq.load(std::memory_order_relaxed); }

extern "C" bool host_span_get(uint64_t seq, HostSpanRecord* out) {
    const uint64_t total = host_span_total();
    // Only the last HOST_SPAN_RING numbers can still be in the ring: once five more than that have
    // been handed out, number 5 is the oldest accepted.
    if (!out || seq >= total || total - seq > HOST_SPAN_RING) return false;
    SpanSlot& s = s_spans[seq % HOST_SPAN_RING];
    if (!try_lock(s.lock)) return false;
    // Checked under the lock, so the copied fields belong to one record. A mismatch means that
    // record was dropped, is not written yet or was overwritten.
    const bool ok = s.committed == seq + 1;
    if (ok) {
        out->start_us = s.start_us;
        out->duration_us = s.duration_us;
        out->frame = s.frame;
        out->argument = s.argument;
        out->kind = s.kind;
        out->on_emu_thread = s.on_emu;
    }
    unlock(s.lock);
    return ok;
}

extern "C" void host_frame_stamp(uint32_t frame, uint32_t value_a, uint32_t value_b) {
    // Whichever thread stamps frames becomes the one on_emu refers to.
    s_emu_tid.store(this_tid(), std::memory_order_relaxed);
    s_cur_frame.store(frame, std::memory_order_relaxed);
    const uint64_t now = host_clock_us();
    // Both counters cost system calls; an unpaced run stamps frames microseconds
    // apart, so they are read again only once a millisecond has passed.
    static thread_local uint64_t counters_at = 0;
    static thread_local uint32_t faults = 0, kib = 0;
    // Stamps less than a millisecond after the last reading repeat its figures. The 0 test makes a
    // thread's first stamp read at once.
    if (counters_at == 0 || now - counters_at >= 1000) {
        faults = page_faults();
        kib = read_kib();
        // The clock can be 0 on its very first call; storing 1 keeps 0 free to mean not read yet.
        counters_at = now ? now : 1;
    }
    const uint64_t n = s_frame_seq.fetch_add(1, std::memory_order_relaxed);
    FrameSlot& s = s_frames[n % HOST_FRAME_RING];
    if (!try_lock(s.lock)) return;
    // As with spans, a late writer must not replace a record from a newer lap.
    if (n >= s.committed) {
        s.time_us = now;
        s.frame = frame;
        s.value_a = value_a;
        s.value_b = value_b;
        s.faults = faults;
        s.read_kib = kib;
        s.committed = n + 1;
    }
    unlock(s.lock);
}

extern "C" uint64_t host_frame_stamp_total(void) { return s_frame_seq.load(std::memory_order_relaxed); }

// Follows the range and mark checks of host_span_get. Each output pointer may be null when its
// value is not wanted.
extern "C" bool host_frame_stamp_get(uint64_t seq, uint32_t* frame, uint64_t* time_us, uint32_t* value_a,
                                     uint32_t* value_b, uint32_t* faults, uint32_t* read_kib_out) {
    const uint64_t total = host_frame_stamp_total();
    if (seq >= total || total - seq > HOST_FRAME_RING) return false;
    FrameSlot& s = s_frames[seq % HOST_FRAME_RING];
    if (!try_lock(s.lock)) return false;
    const bool ok = s.committed == seq + 1;
    if (ok) {
        if (frame) *frame = s.frame;
        if (time_us) *time_us = s.time_us;
        if (value_a) *value_a = s.value_a;
        if (value_b) *value_b = s.value_b;
        if (faults) *faults = s.faults;
        if (read_kib_out) *read_kib_out = s.read_kib;
    }
    unlock(s.lock);
    return ok;
}

// The sampler calls are inert: start does nothing, support is reported as 0, and no sample is ever
// returned.
extern "C" void host_sampler_start(void) {}
extern "C" int host_sampler_supported(void) { return 0; }
extern "C" const void* host_sampler_image_base(void) { return nullptr; }
extern "C" uint64_t host_sampler_seq(void) { return 0; }
extern "C" bool host_sampler_get(uint64_t, void*) { return false; }
