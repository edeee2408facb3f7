// Video telemetry. The presenting thread writes; readers detect a concurrent
// update through the generation and version counters and retry up to three times.
#include "debug/rings/video_telemetry.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "debug/rings/host_clock.h"
#include "debug/server/debug_handlers.h"
#include "debug/server/debug_server_core.h"

namespace {
// Collects figures on composed and presented pictures and turns the times between presents into
// frame-rate statistics for the perf command. The writer makes a counter odd before an update and
// even after it, one counter for the composition and one for the intervals. Readers copy the data
// and accept it if the counter was even and has not moved. A reader does not clear the intervals
// itself but raises a flag that the next successful present acts on.
std::atomic<uint32_t> s_generation{0};
std::atomic<int32_t> s_comp[8];
std::atomic<uint64_t> s_presents{0}, s_errors{0};
std::atomic<uint32_t> s_status_available{0};

std::atomic<uint32_t> s_intervals[VIDEO_INTERVAL_RING];
// Intervals recorded since the last reset; the newest is at (count - 1) modulo the ring size.
std::atomic<uint64_t> s_count{0};
std::atomic<uint64_t> s_version{0};
std::atomic<uint32_t> s_reset_pending{0};
std::atomic<uint32_t> s_have_prev{0};
std::atomic<uint64_t> s_prev_us{0};

uint32_t s_samples[VIDEO_INTERVAL_RING];  // reader scratch (one reader at a time)
}  // namespace

// The generation is odd while the eight values are being replaced. Each exchange releases the odd
// generation along with its value, so a reader that picks up a new value also sees the generation
// change and discards its copy.
extern "C" void psx_video_telemetry_compose(int path, int scale, int src_w, int src_h, int out_w, int out_h,
                                            int view_w, int view_h) {
    s_generation.fetch_add(1, std::memory_order_acq_rel);
    const int32_t v[8] = {path, scale, src_w, src_h, out_w, out_h, view_w, view_h};
    for (int i = 0; i < 8; ++i) s_comp[i].exchange(v[i], std::memory_order_acq_rel);
    s_generation.fetch_add(1, std::memory_order_acq_rel);
}

// A status of 0 counts as an error and leaves the timing alone, so the next interval runs from the
// last present that did not fail. A negative status counts as a present but marks the status as
// unavailable.
extern "C" void psx_video_telemetry_present_at(int status, uint64_t now) {
    s_status_available.store(status >= 0 ? 1 : 0);
    if (status == 0) {
        s_errors.fetch_add(1);
        return;
    }
    s_presents.fetch_add(1);
    s_version.fetch_add(1, std::memory_order_acq_rel);
    // The present that carries out a reset clears the ring and becomes the new starting point; the
    // one after it gives the first interval.
    if (s_reset_pending.exchange(0)) {
        s_count.store(0, std::memory_order_relaxed);
    } else if (s_have_prev.load(std::memory_order_relaxed) && now > s_prev_us.load(std::memory_order_relaxed)) {
        const uint64_t d = now - s_prev_us.load(std::memory_order_relaxed);
        const uint64_t k = s_count.load(std::memory_order_relaxed);
        // Longer gaps are held at the 32-bit limit, about 71.6 minutes.
        s_intervals[k % VIDEO_INTERVAL_RING].store(d > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(d),
                                                   std::memory_order_relaxed);
        s_count.store(k + 1, std::memory_order_relaxed);
    }
    s_prev_us.store(now, std::memory_order_relaxed);
    s_have_prev.store(1, std::memory_order_relaxed);
    s_version.fetch_add(1, std::memory_order_acq_rel);
}

// A nanosecond clock is divided exactly in integers. Other rates go through double, since ticks
// times a million could overflow 64 bits; a frequency of 0 passes the ticks on unchanged.
extern "C" void psx_video_telemetry_present(int status) {
    const uint64_t f = diag_clock_frequency();
    const uint64_t ticks = diag_clock_now();
    // Microseconds of the monotonic clock.
    const uint64_t us = f == 1000000000ull ? ticks / 1000 : f ? uint64_t(double(ticks) * 1e6 / double(f)) : ticks;
    psx_video_telemetry_present_at(status, us);
}

extern "C" void psx_video_telemetry_cadence(int window_ms, int reset, PsxVideoCadence* out) {
    if (!out) return;
    *out = PsxVideoCadence{};
    bool valid = false;
    size_t n = 0;
    uint64_t sum = 0;
    for (int attempt = 0; attempt < 3 && !valid; ++attempt) {
        const uint64_t v0 = s_version.load(std::memory_order_acquire);
        // The writer is in the middle of an update; this uses up one of the three attempts.
        if (v0 & 1) continue;
        n = 0;
        sum = 0;
        // The old intervals are already given up, so the answer is valid but empty until the next
        // present.
        if (s_reset_pending.load()) {
            valid = true;
            break;
        }
        const uint64_t count = s_count.load(std::memory_order_relaxed);
        const uint64_t avail = std::min<uint64_t>(count, VIDEO_INTERVAL_RING);
        const uint64_t limit = window_ms >= 1 ? uint64_t(window_ms) * 1000 : 0;
        for (uint64_t i = 0; i < avail; ++i) {
            const uint32_t d = s_intervals[(count - 1 - i) % VIDEO_INTERVAL_RING].load(std::memory_order_relaxed);
            // Walks back from the newest and stops before the interval that would exceed the
            // window. At 16,667 microseconds each, a 100 ms window holds five, as the sixth would
            // reach 100,002.
            if (limit && sum + d > limit) break;
            s_samples[n++] = d;
            sum += d;
        }
        // Keeps the relaxed reads above ahead of the version check that decides whether they
        // belong together.
        std::atomic_thread_fence(std::memory_order_acquire);
        valid = s_version.load(std::memory_order_relaxed) == v0;
    }
    // Set after the copy, so the caller still gets the figures up to now, and set even when all
    // attempts failed.
    if (reset) s_reset_pending.store(1);
    if (!valid) return;
    out->valid = 1;
    if (n == 0) return;
    std::sort(s_samples, s_samples + n);
    out->swaps = uint32_t(n);
    out->mean_us = uint32_t(sum / n);
    out->p50_us = s_samples[n / 2];
    // Percentiles are positions in the sorted samples, rounded down: of 60 samples, p50 is index
    // 30, p95 index 56 and p99 index 58. A hitch is longer than one and a half times the median,
    // so with 16,667 it starts at 25,001.
    out->p95_us = s_samples[(n - 1) * 95 / 100];
    out->p99_us = s_samples[(n - 1) * 99 / 100];
    out->max_us = s_samples[n - 1];
    for (size_t i = 0; i < n; ++i)
        if (2ull * s_samples[i] > 3ull * out->p50_us) ++out->hitches;
    out->span_ms = double(sum) / 1000.0;
    out->fps = sum ? double(n) * 1000000.0 / double(sum) : 0.0;
}

// Produces the members without enclosing braces, for the caller to place in an object. The result
// is the length actually stored, size - 1 when the text was cut.
extern "C" size_t psx_video_telemetry_cadence_json(int window_ms, int reset, char* buf, size_t size) {
    if (!buf || size == 0) return 0;
    PsxVideoCadence c;
    psx_video_telemetry_cadence(window_ms, reset, &c);
    const int n = std::snprintf(buf, size,
                                "\"valid\":%s,\"measurement\":\"host_api_completion\",\"swaps\":%u,\"span_ms\":%.1f,"
                                "\"fps\":%.2f,\"mean_us\":%u,\"p50_us\":%u,\"p95_us\":%u,\"p99_us\":%u,\"max_us\":%u,"
                                "\"hitches\":%u",
                                c.valid ? "true" : "false", c.swaps, c.span_ms, c.fps, c.mean_us, c.p50_us, c.p95_us,
                                c.p99_us, c.max_us, c.hitches);
    if (n < 0) return 0;
    return size_t(n) < size ? size_t(n) : size - 1;
}

extern "C" void psx_video_telemetry_snapshot(PsxVideoTelemetrySnapshot* out) {
    if (!out) return;
    *out = PsxVideoTelemetrySnapshot{};
    out->presents = s_presents.load();
    out->errors = s_errors.load();
    out->status_available = s_status_available.load();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const uint32_t g = s_generation.load(std::memory_order_acquire);
        // Generation 0 means nothing has been composed yet. If no attempt succeeds,
        // composition_valid stays 0 while the present and error counts are still filled in.
        if (g == 0 || (g & 1)) continue;
        int32_t v[8];
        for (int i = 0; i < 8; ++i) v[i] = s_comp[i].load(std::memory_order_acquire);
        if (s_generation.load(std::memory_order_acquire) != g) continue;
        out->composition_valid = 1;
        out->path = v[0];
        out->scale = v[1];
        out->src_w = v[2];
        out->src_h = v[3];
        out->out_w = v[4];
        out->out_h = v[5];
        out->view_w = v[6];
        out->view_h = v[7];
        return;
    }
}

extern "C" void psx_video_telemetry_power_on_reset(void) {
    s_generation.store(0);
    for (auto& c : s_comp) c.store(0);
    s_presents.store(0);
    s_errors.store(0);
    s_status_available.store(0);
    for (auto& i : s_intervals) i.store(0, std::memory_order_relaxed);
    s_count.store(0);
    s_version.store(0);
    s_reset_pending.store(0);
    s_have_prev.store(0);
    s_prev_us.store(0);
}

// A missing or zero window_ms sets no time limit, so every interval in the ring is used.
extern "C" void handle_perf(int id, const char* line) {
    char frag[512];
    psx_video_telemetry_cadence_json(json_get_int(line, "window_ms", 0), json_get_int(line, "reset", 0), frag,
                                     sizeof frag);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, frag);
}
