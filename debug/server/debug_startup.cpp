// Debug-server start-up: environment switches and the diagnostic rings.
#include "debug/server/debug_startup.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/recorders/phase_sampler.h"
#include "debug/recorders/recorders.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/host/env.h"

namespace {

// Built at compile time: the 32 KB record needs no static initializer, and its
// pages stay untouched until a command or a power-on writes them.
constexpr DebugInputOverride input_override_defaults() {
    // Value-initialisation zeroes the whole record first, so only fields whose idle value is not
    // zero are set below. A field added later starts at zero unless it gets a line here.
    DebugInputOverride o{};
    o.input_override = -1;
    o.pad_type_override = -1;
    o.pad_connected_override[0] = o.pad_connected_override[1] = -1;
    o.pad_word_frame = ~0ull;
    o.pad_word = -1;
    // 128 is the middle of a byte's 0 to 255 range, so the sticks rest centred.
    for (uint8_t& b : o.axis_st) b = 128;
    o.input_override_p2 = -1;
    // Pad button bits are active low: all ones means nothing is held.
    o.host_buttons = 0xFFFF;
    for (uint8_t& b : o.host_axes) b = 128;
    return o;
}

}  // namespace

// constinit turns an initializer that stops being constant into a compile error, so other static
// initializers can already read the record.
constinit DebugInputOverride g_debug_input_override = input_override_defaults();
DebugTraceSetup g_debug_trace_setup;

namespace {

// Indexed directly by DebugRingId, so the rows must keep the enum's order. The two numbers are the
// record count and the bytes per record; their product is what debug_ring_get allocates, for
// example 36000 * 920 = 33,120,000 bytes for frame_history.
constexpr DebugRingInfo k_rings[DEBUG_RING_COUNT] = {
    {"frame_history", 36000, 920},   {"wtrace", 262144, 104},     {"wtrace_boot", 262144, 104},
    {"wtrace_all", 4194304, 32},     {"wtrace_trans", 1048576, 72}, {"fn_entry", 262144, 72},
    {"fn_exit", 262144, 40},         {"call_focus", 1048576, 208}, {"evcb_ring", 4096, 960},
    {"mmio_trace", 262144, 80},      {"gp1_trace", 524288, 80},    {"mmio_rtrace", 262144, 80},
};

constexpr uint32_t k_rtrace_defaults[2][2] = {{0x1F801800, 0x1F801804}, {0x1F801070, 0x1F801078}};
constexpr int k_max_boot_ranges = 8;

// An entry is null until debug_ring_get first succeeds for that id. After that the block keeps its
// address, since clearing zeroes it in place.
void* s_ring_ptr[DEBUG_RING_COUNT];
bool s_rings_enabled = false;

// A variable set to an empty text counts as not set.
const char* env_value(const char* name) {
    const char* v = env_text(name);
    return v && *v ? v : nullptr;
}

// Keeps the low 32 bits of the scanned value. On failure neither *out nor *end is written, and the
// callers rely on that for their preset values.
bool read_unsigned(const char* p, const char** end, uint32_t* out, int rule) {
    int64_t v = 0;
    const char* e = env_scan_int(p, rule, &v);
    if (!e) return false;
    *out = uint32_t(v);
    if (end) *end = e;
    return true;
}

const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

}  // namespace

extern "C" const DebugRingInfo* debug_ring_info(DebugRingId id) {
    return id >= 0 && id < DEBUG_RING_COUNT ? &k_rings[id] : nullptr;
}

// Allocates on first use, zero-filled by calloc. Null for a bad id, before the rings are enabled,
// or when memory runs out; in that last case the next call tries again.
extern "C" void* debug_ring_get(DebugRingId id) {
    if (id < 0 || id >= DEBUG_RING_COUNT || !s_rings_enabled) return nullptr;
    if (!s_ring_ptr[id]) s_ring_ptr[id] = std::calloc(k_rings[id].records, k_rings[id].record_bytes);
    return s_ring_ptr[id];
}

// Never allocates and ignores the enabled flag: null here means that no ring memory exists yet.
extern "C" void* debug_ring_peek(DebugRingId id) {
    return id >= 0 && id < DEBUG_RING_COUNT ? s_ring_ptr[id] : nullptr;
}

extern "C" int debug_rings_ready(void) { return s_rings_enabled ? 1 : 0; }
// Switching off frees nothing: debug_ring_get then returns null while debug_ring_peek still gives
// the old block.
extern "C" void debug_rings_set_ready_for_test(int ready) { s_rings_enabled = ready != 0; }

extern "C" void debug_ring_clear(DebugRingId id) {
    if (id < 0 || id >= DEBUG_RING_COUNT || !s_ring_ptr[id]) return;
    std::memset(s_ring_ptr[id], 0, size_t(k_rings[id].records) * k_rings[id].record_bytes);
}

extern "C" DebugInputOverride debug_input_override_defaults(void) { return input_override_defaults(); }

extern "C" int debug_parse_pad_type(const char* text, long* out) {
    if (!text || !*text) return 0;
    int64_t v = 0;
    const char* end = env_scan_int(text, ENV_BASE_PREFIX, &v);
    // The number must end the text and lie in 0 to 2; *out is written only after these checks.
    if (!end || *end != '\0' || v < 0 || v > 2) return 0;
    *out = v;
    return 1;
}

extern "C" int debug_parse_read_watch(const char* text, uint32_t* lo, uint32_t* hi) {
    if (!text) return 0;
    int64_t a = 0, b = 0;
    if (!env_parse_pair(text, ',', ENV_BASE_PREFIX, &a, &b)) return 0;
    *lo = uint32_t(a);
    *hi = uint32_t(b);
    return 1;
}

extern "C" int debug_parse_cyc_watch(const char* text, uint32_t* start, uint32_t* end) {
    if (!text || !*text) return 0;
    const char* p = nullptr;
    if (!read_unsigned(text, &p, start, ENV_BASE_PREFIX)) return 0;
    *end = 0;
    // The end is optional: "0x80010000" gives end 0. An unreadable end also leaves the 0 in place,
    // and the call still succeeds.
    if (*p == '-') read_unsigned(p + 1, nullptr, end, ENV_BASE_PREFIX);
    return 1;
}

// Absent text gives 16; a parsed value is clamped to 1 to 1024, so "0" gives 1 and "5000" gives
// 1024.
extern "C" uint32_t debug_parse_cyc_watch_n(const char* text) {
    if (!text || !*text) return 16;
    int64_t v = 0;
    env_parse_int(text, ENV_BASE_PREFIX, &v);
    return uint32_t(v < 1 ? 1 : v > 1024 ? 1024 : v);
}

// Takes two numbers split by one of , - : ; with optional blanks around it. The second must be
// greater than the first, and the outputs stay untouched on refusal.
extern "C" int debug_parse_fn_filter(const char* text, uint32_t* lo, uint32_t* hi) {
    if (!text) return 0;
    const char* p = skip_blanks(text);
    uint32_t a = 0, b = 0;
    if (!read_unsigned(p, &p, &a, ENV_BASE_PREFIX)) return 0;
    p = skip_blanks(p);
    if (*p != ',' && *p != '-' && *p != ':' && *p != ';') return 0;
    p = skip_blanks(p + 1);
    if (!read_unsigned(p, &p, &b, ENV_BASE_PREFIX) || b <= a) return 0;
    *lo = a;
    *hi = b;
    return 1;
}

// Checks and counts the ranges without handing their bounds back: "1000-2000, 3000-4000" returns
// 2. Null or blank text returns 0; the first bad range returns -1 with the reason in fault.
extern "C" int debug_parse_wtrace_boot_ranges(const char* text, char* fault, size_t fault_size) {
    if (fault && fault_size) fault[0] = '\0';
    if (!text) return 0;
    int count = 0;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        if (!*p) break;
        // Tested only once more text follows, so eight ranges with a trailing comma still pass.
        if (count == k_max_boot_ranges) {
            std::snprintf(fault, fault_size, "more than %d ranges", k_max_boot_ranges);
            return -1;
        }
        uint32_t lo = 0, hi = 0;
        const char* q = p;
        bool ok = read_unsigned(q, &q, &lo, ENV_HEX);
        if (ok) {
            q = skip_blanks(q);
            ok = *q == '-';
            if (ok) ok = read_unsigned(skip_blanks(q + 1), &q, &hi, ENV_HEX);
        }
        if (!ok) {
            std::snprintf(fault, fault_size, "range %d: expected hex lo-hi", count + 1);
            return -1;
        }
        // The mask drops the top three address bits, so mirrors of one physical address compare
        // equal: 80010000-A0010000 is refused as empty, while 80010000-A0020000 passes.
        if ((hi & 0x1FFFFFFFu) <= (lo & 0x1FFFFFFFu)) {
            std::snprintf(fault, fault_size, "range %d: hi must exceed lo (physical)", count + 1);
            return -1;
        }
        ++count;
        p = skip_blanks(q);
        // Ranges need a comma between them. In "1000-2000 3000-4000" the count is already 1 here,
        // so the message names range 2.
        if (*p && *p != ',') {
            std::snprintf(fault, fault_size, "range %d: expected hex lo-hi", count + 1);
            return -1;
        }
    }
    return count;
}

extern "C" void debug_startup_env_before_listen(void) {
    fntrace_arm_from_env("PSX_FNTRACE_ARM");
    pc_probe_arm_from_env();
    if (const char* v = env_value("PSX_DEBUG_INITIAL_PAD_TYPE")) {
        long type = 0;
        if (debug_parse_pad_type(v, &type)) {
            DebugInputOverride& o = g_debug_input_override;
            // Any value but the default -1 replaces the live input; 0xFFFF holds no button.
            o.input_override = 0xFFFF;
            o.input_frames = 0;
            o.axis_override = 1;
            for (uint8_t& b : o.axis_st) b = 0x80;
            o.pad_type_override = int32_t(type);
            std::printf("kelvane: debug cold-boot pad type=%ld\n", type);
        } else {
            env_bad_text("PSX_DEBUG_INITIAL_PAD_TYPE", v, "expected 0, 1, or 2");
        }
    }
    // Must come before the read watch below, which is armed with rec_frame.
    if (env_value("PSX_RECORD_FRAME")) {
        g_debug_rec.rec_frame = env_int("PSX_RECORD_FRAME", 0, INT64_MIN, INT64_MAX, ENV_BASE_PREFIX);
        g_debug_rec.rec_count = 0;
        g_debug_rec.rec_overflow = 0;
    }
    if (const char* v = env_value("PSX_READ_WATCH")) {
        uint32_t lo = 0, hi = 0;
        if (debug_parse_read_watch(v, &lo, &hi)) debug_read_watch_arm(g_debug_rec.rec_frame, lo, hi);
    }
    if (const char* v = env_value("PSX_CYC_WATCH")) {
        uint32_t start = 0, end = 0;
        if (debug_parse_cyc_watch(v, &start, &end)) {
            const uint32_t n = debug_parse_cyc_watch_n(env_value("PSX_CYC_WATCH_N"));
            debug_cyc_watch_arm(start, end, n);
            std::printf("kelvane: cyc_watch armed from boot pc=0x%08X end=0x%08X n=%u\n", start, end, n);
        }
    }
}

extern "C" void debug_startup_after_listen(void) {
    // From here on debug_ring_get may allocate.
    s_rings_enabled = true;
    g_debug_rec.history_count = 0;
    DebugTraceSetup& t = g_debug_trace_setup;
    t.fn_filter_on = 0;
    t.fn_filter_lo = 0;
    t.fn_filter_hi = 0xFFFFFFFFu;
    if (const char* v = env_value("PSX_FN_FILTER")) {
        uint32_t lo = 0, hi = 0;
        if (debug_parse_fn_filter(v, &lo, &hi)) {
            t.fn_filter_on = 1;
            t.fn_filter_lo = lo;
            t.fn_filter_hi = hi;
        }
    }
    // No range nobody asked for: the table starts empty.
    std::memset(t.wtrace_ranges, 0, sizeof t.wtrace_ranges);
    std::memset(t.wtrace_slot_used, 0, sizeof t.wtrace_slot_used);
    t.wtrace_range_count = 0;
    // Both counts start at one and the environment's ranges are added on top: two of them make 3.
    t.wtrace_boot_range_count = 1;
    t.wtrace_trans_range_count = 1;
    if (const char* v = env_value("PSX_WTRACE_BOOT_RANGES")) {
        char fault[96];
        const int n = debug_parse_wtrace_boot_ranges(v, fault, sizeof fault);
        // One bad range refuses the whole list. The reason is kept in the setup as well as
        // printed.
        if (n < 0) {
            std::printf("kelvane: PSX_WTRACE_BOOT_RANGES refused (%s); no extra write-ring ranges armed\n", fault);
            std::fflush(stdout);
            std::snprintf(t.wtrace_env_fault, sizeof t.wtrace_env_fault, "%s", fault);
        } else {
            t.wtrace_boot_range_count += uint32_t(n);
            t.wtrace_trans_range_count += uint32_t(n);
            t.wtrace_env_range_count = uint32_t(n);
            t.wtrace_env_fault[0] = '\0';
        }
    }
    std::memcpy(t.mmio_rtrace_ranges, k_rtrace_defaults, sizeof k_rtrace_defaults);
    t.mmio_rtrace_range_count = 2;
    for (int i = 0; i < 4; ++i) {
        g_debug_rec.snapshot_addrs[i] = 0;
        g_debug_rec.snapshot_active[i] = 0;
    }
}

// Zeroes the rings already allocated but leaves them enabled. It also drops the pad type, filter
// and range counts taken from the environment, which stay gone until the start-up functions run
// again.
extern "C" void debug_startup_power_on_reset(void) {
    for (int i = 0; i < DEBUG_RING_COUNT; ++i) debug_ring_clear(DebugRingId(i));
    g_debug_input_override = debug_input_override_defaults();
    g_debug_trace_setup = {};
}
