// Device interrupt trace, the range-list parser and the devtrace commands.
#include "debug/rings/device_trace.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/debug_server.h"
#include "debug/server/debug_handlers.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/host/env.h"

namespace {
// Logs device interrupt requests into a ring while armed, and holds the commands that control and
// dump it together with a parser for guest address ranges. A single running total serves as the
// next sequence number, the write position and the measure of how much is valid, so no separate
// head is kept. The dump command copies the newest records out in order, then filters that copy
// while writing JSON. The parser shares no state with the trace.
DeviceTraceRecord s_ring[DEVICE_TRACE_RING];  // zero pages until the trace is armed
uint64_t s_total = 0;
int s_armed = 0;
}  // namespace

extern "C" uint64_t parity_host_frame(void) { return g_frame_count; }
extern "C" uint64_t parity_host_cycle(void) { return psx_get_cycle_count(); }

// Stores 0 or 1 for any input. The ring and total are left alone, so stopping and restarting
// continues the same sequence.
extern "C" void device_trace_arm(int on) { s_armed = on != 0; }

extern "C" void device_trace_reset(void) {
    // With a total of zero nothing has been written since the last clear, so the clear is skipped
    // and untouched pages of this large array stay untouched.
    if (s_total) std::memset(s_ring, 0, sizeof s_ring);
    s_total = 0;
}

extern "C" int device_trace_is_armed(void) { return s_armed; }
extern "C" uint64_t device_trace_total(void) { return s_total; }

extern "C" const char* device_source_str(uint32_t source) {
    static const char* const k_names[] = {"vblank", "gpu",    "cdrom", "dma",  "timer0", "timer1",
                                          "timer2", "sio0",   "sio1",  "spu",  "pio"};
    return source < 11 ? k_names[source] : "?";
}

extern "C" void device_trace_note(uint32_t source, uint32_t value) {
    if (!s_armed) return;
    // The total picks the slot and is stored as seq, so record 1048576 overwrites slot 0. The
    // frame number is cut to 32 bits.
    s_ring[s_total % DEVICE_TRACE_RING] = {s_total, parity_host_cycle(), uint32_t(parity_host_frame()), source, value};
    ++s_total;
}

extern "C" uint32_t device_trace_get(DeviceTraceRecord* out, uint32_t max) {
    if (!out || max == 0) return 0;
    const uint64_t ring = DEVICE_TRACE_RING;
    uint64_t n = s_total < ring ? s_total : ring;
    if (n > max) n = max;
    // With a total of 1048580 and max 10, this copies sequence numbers 1048570 to 1048579, the
    // last four from slots 0 to 3.
    for (uint64_t i = 0; i < n; ++i) out[i] = s_ring[(s_total - n + i) % DEVICE_TRACE_RING];
    return uint32_t(n);
}

extern "C" void device_trace_arm_from_env(void) {
    if (!env_flag("PSX_DEVTRACE", ENV_NONZERO, 0)) return;
    device_trace_arm(1);
    std::printf("kelvane: device-event trace ARMED\n");
    // Flushing makes the line appear at once even when stdout is buffered.
    std::fflush(stdout);
}

extern "C" void device_trace_power_on_reset(void) {
    device_trace_reset();
    s_armed = 0;
}

namespace {
// Advances the caller's own pointer. The cast matters because isspace is undefined for negative
// char values.
void skip_space(const char*& p) {
    while (*p && std::isspace((unsigned char)*p)) ++p;
}

// One number with base prefix, no sign; false when none or out of range.
bool read_number(const char*& p, uint32_t* out) {
    // strtoull accepts a sign itself and would turn "-1" into a huge value, so signs are refused
    // beforehand. It would also skip leading blanks, so callers skip them first to let this check
    // see the sign.
    if (*p == '-' || *p == '+') return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 reads "0x10" as 16, "010" as octal 8 and "10" as ten.
    const unsigned long long v = std::strtoull(p, &end, 0);
    if (end == p || errno == ERANGE || v > 0xFFFFFFFFull) return false;
    *out = uint32_t(v);
    p = end;
    return true;
}
}  // namespace

// Blank text gives 0 ranges, while a null pointer gives -1. Ranges are stored as they are parsed,
// so out may already hold the earlier ones when an error is returned.
extern "C" int psx_debug_parse_trace_ranges(const char* text, TraceRange* out, int capacity) {
    if (!text || !out || capacity < 0) return -1;
    const char* p = text;
    skip_space(p);
    if (!*p) return 0;
    int n = 0;
    for (;;) {
        skip_space(p);
        uint32_t lo = 0, hi = 0;
        if (!read_number(p, &lo)) return -1;
        skip_space(p);
        if (*p++ != ',') return -1;
        skip_space(p);
        if (!*p || !read_number(p, &hi)) return -1;
        // Dropping the top three bits maps segment addresses to physical ones:
        // 0x80010000,0x80010100 becomes 0x00010000 to 0x00010100. The order is tested after
        // masking, so an upper bound of 0x20000000 turns into 0 and is refused.
        lo &= 0x1FFFFFFFu;
        hi &= 0x1FFFFFFFu;
        if (lo >= hi) return -1;
        // Tested after the range itself, so a malformed range beyond capacity still reports -1
        // rather than -2.
        if (n >= capacity) return -2;
        out[n++] = {lo, hi};
        skip_space(p);
        if (!*p) return n;
        if (*p++ != ';') return -1;
        skip_space(p);
        if (!*p) return -1;  // a trailing ';'
    }
}

extern "C" void handle_devtrace_ctl(int id, const char* line) {
    // Reset comes before arming, so one request can empty the trace and start it. Without either
    // key nothing changes and the reply is a plain status query.
    if (json_get_int(line, "reset", 0)) device_trace_reset();
    const int32_t arm = json_get_int(line, "arm", -1);
    if (arm == 0 || arm == 1) device_trace_arm(arm);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%s,\"total\":%llu}\n", id, s_armed ? "true" : "false",
                          (unsigned long long)s_total);
}

extern "C" void handle_devtrace_dump(int id, const char* line) {
    int32_t count = json_get_int(line, "count", 65536);
    if (count < 1) count = 1;
    if (count > int32_t(DEVICE_TRACE_RING)) count = DEVICE_TRACE_RING;
    uint64_t cyc_lo = 0, cyc_hi = ~0ull;
    char text[32];
    if (json_get_str(line, "cyc_lo", text, sizeof text)) cyc_lo = std::strtoull(text, nullptr, 0);
    if (json_get_str(line, "cyc_hi", text, sizeof text)) cyc_hi = std::strtoull(text, nullptr, 0);
    const int32_t src = json_get_int(line, "src", -1);
    const size_t cap = 12582912;
    auto* recs = static_cast<DeviceTraceRecord*>(std::malloc(sizeof(DeviceTraceRecord) * size_t(count)));
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!recs || !buf) {
        std::free(recs);
        std::free(buf);
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}", id);
        return;
    }
    // The count limits how many of the newest records are examined, not how many match; the cycle
    // and source filters below only thin out this set.
    const uint32_t n = device_trace_get(recs, uint32_t(count));
    int w = std::snprintf(buf, cap, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"armed\":%s,\"count\":%u,\"events\":[", id,
                          (unsigned long long)s_total, s_armed ? "true" : "false", n);
    size_t pos = size_t(w);
    uint32_t emitted = 0;
    for (uint32_t i = 0; i < n && pos < 12582657; ++i) {
        const DeviceTraceRecord& r = recs[i];
        // The lower cycle bound is inclusive and the upper one exclusive.
        if (r.cycle < cyc_lo || r.cycle >= cyc_hi) continue;
        if (src >= 0 && r.source != uint32_t(src)) continue;
        w = std::snprintf(buf + pos, cap - pos,
                          "%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"srcn\":%u,\"src\":\"%s\",\"detail\":%u}",
                          emitted ? "," : "", (unsigned long long)r.seq, (unsigned long long)r.cycle, r.frame, r.source,
                          device_source_str(r.source), r.value);
        // An entry that does not fit is dropped: pos has not moved, so the closing text overwrites
        // the partial one.
        if (w < 0 || size_t(w) >= cap - pos) break;
        pos += size_t(w);
        ++emitted;
    }
    std::snprintf(buf + pos, cap - pos, "],\"emitted\":%u}", emitted);
    debug_server_send_line(buf);
    std::free(recs);
    std::free(buf);
}
