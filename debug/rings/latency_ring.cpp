// Latency ring. Stamps come from the presenting paths (possibly the render
// thread) and are read on the emulation thread: every stamp is one relaxed
// atomic 64-bit store, and readers check seq and skip zero or unordered stamps.
#include "debug/rings/latency_ring.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/rings/host_clock.h"
#include "debug/server/debug_handlers.h"
#include "debug/server/debug_server_core.h"
#include "runtime/host/text_util.h"

namespace {
LatencyRingRecord s_ring[LATENCY_RING];
uint64_t s_count = 0;
char s_backend[16] = "?";
int s_present_mode = 1;
double s_samples[LATENCY_RING];

template <class T>
T load(const T& v) {
    return __atomic_load_n(&v, __ATOMIC_RELAXED);
}
template <class T>
void store(T& v, T x) {
    __atomic_store_n(&v, x, __ATOMIC_RELAXED);
}

double ticks_to_us(int64_t ticks) {
    const uint64_t f = diag_clock_frequency();
    return double(ticks) * (f ? 1000000.0 / double(f) : 1000000.0);
}

using Kelvane::put;

}  // namespace

extern "C" uint64_t latency_ring_frame_begin(void) {
    const uint64_t f = load(s_count);
    LatencyRingRecord& r = s_ring[f % LATENCY_RING];
    store(r.paced, uint64_t(0));
    store(r.swap_begin, uint64_t(0));
    store(r.swap_end, uint64_t(0));
    store(r.seq, f);
    const uint64_t now = diag_clock_now();
    store(r.input, now);
    store(s_count, f + 1);
    return now;
}

extern "C" uint64_t latency_ring_mark(int point) {
    const uint64_t n = load(s_count);
    if (n == 0 || point < 1 || point > 3) return 0;
    LatencyRingRecord& r = s_ring[(n - 1) % LATENCY_RING];
    const uint64_t now = diag_clock_now();
    store(point == 1 ? r.paced : point == 2 ? r.swap_begin : r.swap_end, now);
    return now;
}

extern "C" void latency_ring_restamp_input(void) {
    const uint64_t n = load(s_count);
    if (n) store(s_ring[(n - 1) % LATENCY_RING].input, diag_clock_now());
}

extern "C" void latency_ring_set_backend(const char* name) {
    if (name) std::snprintf(s_backend, sizeof s_backend, "%s", name);
}

extern "C" void latency_ring_set_present_mode(int mode) { s_present_mode = mode; }

extern "C" int dcmp(const void* a, const void* b) {
    const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    return x > y ? 1 : x < y ? -1 : 0;
}

extern "C" size_t latency_ring_summary_json(char* buf, size_t size, int window) {
    if (!buf || size == 0) return 0;
    if (window <= 0) window = 240;
    const uint64_t count = load(s_count);
    size_t pos = 0;
    char backend[40];
    debug_json_escape(s_backend, backend, sizeof backend);
    put(buf, size, &pos, "{\"backend\":\"%s\",\"present_mode\":%d,\"frames\":%llu", backend, s_present_mode,
        (unsigned long long)count);
    static const char* const k_metrics[] = {"frame_period", "input_to_swap", "swap_block", "input_to_paced"};
    const uint64_t first = count > uint64_t(window) ? count - uint64_t(window) : 0;
    for (int m = 0; m < 4; ++m) {
        size_t n = 0;
        for (uint64_t f = first; f < count && n < LATENCY_RING; ++f) {
            const LatencyRingRecord& r = s_ring[f % LATENCY_RING];
            if (load(r.seq) != f) continue;
            const uint64_t input = load(r.input);
            uint64_t from = 0, to = 0;
            if (m == 0) {
                if (f == 0) continue;
                const LatencyRingRecord& p = s_ring[(f - 1) % LATENCY_RING];
                if (load(p.seq) != f - 1) continue;
                from = load(p.input);
                to = input;
            } else if (m == 1) {
                from = input;
                to = load(r.swap_begin);
            } else if (m == 2) {
                from = load(r.swap_begin);
                to = load(r.swap_end);
            } else {
                from = input;
                to = load(r.paced);
            }
            if (!from || !to || to < from) continue;
            s_samples[n++] = ticks_to_us(int64_t(to - from));
        }
        double mean = 0, lo = 0, hi = 0, p50 = 0, p95 = 0;
        if (n) {
            std::qsort(s_samples, n, sizeof(double), dcmp);
            double sum = 0;
            for (size_t i = 0; i < n; ++i) sum += s_samples[i];
            mean = sum / double(n);
            lo = s_samples[0];
            hi = s_samples[n - 1];
            p50 = s_samples[size_t(0.5 * double(n))];
            p95 = s_samples[size_t(0.95 * double(n))];
        }
        put(buf, size, &pos,
            ",\"%s\":{\"mean_us\":%.1f,\"min_us\":%.1f,\"max_us\":%.1f,\"p50_us\":%.1f,\"p95_us\":%.1f,\"n\":%zu}",
            k_metrics[m], mean, lo, hi, p50, p95, n);
    }
    put(buf, size, &pos, "}");
    return pos;
}

extern "C" size_t latency_ring_dump_json(char* buf, size_t size, int count) {
    if (!buf || size < 2) return 0;
    if (count <= 0) count = 120;
    size_t pos = 0;
    put(buf, size, &pos, "[");
    const uint64_t total = load(s_count);
    if (total) {
        const uint64_t first = total > uint64_t(count) ? total - uint64_t(count) : 0;
        const uint64_t walk = total < uint64_t(count) ? total : uint64_t(count);
        uint64_t base = 0;
        bool have_base = false, any = false;
        // A stamp may precede the base (input re-stamped later): signed difference.
        auto rel = [&](uint64_t stamp) { return stamp ? ticks_to_us(int64_t(stamp - base)) : -1.0; };
        for (uint64_t f = first; f < first + walk; ++f) {
            const LatencyRingRecord& r = s_ring[f % LATENCY_RING];
            if (load(r.seq) != f) continue;
            if (!have_base) {
                base = load(r.input);
                have_base = true;
            }
            put(buf, size, &pos, "%s{\"f\":%llu,\"input\":%.1f,\"paced\":%.1f,\"swap_begin\":%.1f,\"swap_end\":%.1f}",
                any ? "," : "", (unsigned long long)f, rel(load(r.input)), rel(load(r.paced)),
                rel(load(r.swap_begin)), rel(load(r.swap_end)));
            any = true;
            if (size - pos < 128) break;
        }
    }
    if (pos + 2 > size) pos = size - 2;
    buf[pos++] = ']';
    buf[pos] = '\0';
    return pos;
}

extern "C" void latency_ring_power_on_reset(void) {
    std::memset(s_ring, 0, sizeof s_ring);
    s_count = 0;
    std::snprintf(s_backend, sizeof s_backend, "?");
    s_present_mode = 1;
}

extern "C" void handle_latency(int id, const char* line) {
    static char summary[2048];
    static char frames[16384];
    latency_ring_summary_json(summary, sizeof summary, json_get_int(line, "window", 240));
    if (json_get_int(line, "raw", 0)) {
        latency_ring_dump_json(frames, sizeof frames, json_get_int(line, "count", 120));
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"summary\":%s,\"frames\":%s}", id, summary, frames);
    } else {
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"summary\":%s}", id, summary);
    }
}
