// Byte watchpoints, the write-trace range table, and the dump, statistics and
// reset commands of the four write-trace rings and the call-focus ring. The
// guest's stores are compared with the watchpoints (a change is reported on
// standard output, at most one line a frame per slot and a summary of the
// rest); no recorder feeds the rings or consults the range table
// yet: the commands keep the table, clear ring memory on request and report
// empty rings. A ring never touched stays unallocated: its reset does nothing
// and its dump is empty.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "debug/commands/trace_keys.h"
#include "debug/commands/trace_watch_handlers.h"
#include "debug/server/debug_startup.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/store_pages.h"
#include "runtime/diag/hooks.h"
#include "runtime/include/psx_contract.h"

using trace_cmd::count_key;
using trace_cmd::reply_error;
using trace_cmd::reply_sized;

namespace {

constexpr int k_watch_slots = 8;
constexpr uint32_t k_phys_mask = 0x1FFFFFFFu;

struct Watchpoint {
    uint32_t addr;
    uint8_t last;
    uint32_t active;
    // A word the guest stores every few instructions would print millions of
    // lines: the first change in a frame is printed, the rest counted and
    // summed up in one line when a later frame changes it again or ends.
    uint64_t frame;      // frame of the last printed change
    uint64_t held;       // changes since, not printed
    uint8_t held_first;  // value before the first of them
    uint32_t held_pc;    // store of the last of them
};
Watchpoint s_watchpoints[k_watch_slots];

// The store path's flag: set while any slot is active; only stores on the
// watched addresses' pages are sent to the bus, which reports them here.
void watch_flag_update() {
    uint32_t n = 0, addrs[k_watch_slots] = {};
    for (const Watchpoint& w : s_watchpoints)
        if (w.active) addrs[n++] = w.addr;
    g_debug_write_watch = n;
    memory_debug_watch_pages(addrs, n);
}

// A byte of guest memory without read side effects: device registers and
// unmapped addresses read as 0.
uint8_t peek_byte(uint32_t addr) {
    uint32_t w = 0;
    if (!psx_peek_word(addr & ~3u, &w)) return 0;
    return uint8_t(w >> (8 * (addr & 3u)));
}

uint32_t capacity(DebugRingId id) { return debug_ring_info(id)->records; }

// Said in every write-trace reply: the flag alone reads like a passing fault.
#define NO_RECORDER \
    ",\"note\":\"no recorder feeds the write-trace rings in this program: ranges are kept, no write is recorded\""

// The address keys lo and hi, both required; false after the error reply.
bool range_keys(int id, const char* line, uint32_t* lo, uint32_t* hi) {
    if (!json_get_hex(line, "lo", lo)) return reply_error(id, "missing lo"), false;
    if (!json_get_hex(line, "hi", hi)) return reply_error(id, "missing hi"), false;
    return !debug_request_value_cut();  // a cut value is refused by the server
}

// Keys a dump reads for filtering; with no recorder there is nothing to filter.
void read_ignored(const char* line, const char* const* hex_keys, const char* const* int_keys) {
    uint32_t v = 0;
    for (; *hex_keys; ++hex_keys) json_get_hex(line, *hex_keys, &v);
    for (; *int_keys; ++int_keys) json_get_int(line, *int_keys, 0);
}

void reset_ring(int id, DebugRingId ring) {
    debug_ring_clear(ring);  // only a ring that exists
    send_ok(id);
}

}  // namespace

uint32_t g_debug_write_watch = 0;

namespace {

// Printed as they happen: a developer watches for them while the run goes on.
void watch_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void watch_line(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stdout, format, ap);
    va_end(ap);
    std::fflush(stdout);
}

void watch_summary(int slot, Watchpoint& w) {
    if (w.held == 0) return;
    watch_line("kelvane: watch slot %d 0x%08X: %llu more change%s in frame %llu: 0x%02X -> 0x%02X (last pc 0x%08X)\n",
               slot, w.addr, (unsigned long long)w.held, w.held == 1 ? "" : "s", (unsigned long long)w.frame,
               w.held_first, w.last, w.held_pc);
    w.held = 0;
}

}  // namespace

extern "C" void debug_server_note_write(uint32_t address, uint32_t value, uint32_t size) {
    const uint32_t p = address & k_phys_mask;
    const uint64_t frame = g_frame_count;
    for (int i = 0; i < k_watch_slots; ++i) {
        Watchpoint& w = s_watchpoints[i];
        const uint32_t off = (w.addr & k_phys_mask) - p;
        if (!w.active || off >= size) continue;
        const uint8_t now = uint8_t(value >> (8 * off));
        if (now == w.last) continue;
        if (w.frame == frame) {
            if (w.held++ == 0) w.held_first = w.last;
            w.held_pc = g_debug_last_store_pc;
            w.last = now;
            continue;
        }
        watch_summary(i, w);
        watch_line("kelvane: watch slot %d 0x%08X: 0x%02X -> 0x%02X (pc 0x%08X, frame %llu)\n", i, w.addr, w.last, now,
                   g_debug_last_store_pc, (unsigned long long)frame);
        w.last = now;
        w.frame = frame;
    }
}

extern "C" void debug_watch_frame_end(void) {
    if (!g_debug_write_watch) return;
    for (int i = 0; i < k_watch_slots; ++i)
        if (s_watchpoints[i].active) watch_summary(i, s_watchpoints[i]);
}

extern "C" void debug_trace_watch_power_on_reset(void) {
    std::memset(s_watchpoints, 0, sizeof s_watchpoints);
    watch_flag_update();
    g_capture_freeze_frame = 0;
}

// ---- watchpoints -------------------------------------------------------------

extern "C" void handle_watch(int id, const char* line) {
    uint32_t addr = 0;
    if (!json_get_hex(line, "addr", &addr)) return reply_error(id, "missing addr");
    if (debug_request_value_cut()) return;
    // A byte already watched (under any of its addresses) keeps its one slot.
    for (int i = 0; i < k_watch_slots; ++i) {
        const Watchpoint& w = s_watchpoints[i];
        if (w.active && (w.addr & k_phys_mask) == (addr & k_phys_mask)) {
            debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\",\"existing\":true}", id, i,
                                  w.addr);
            return;
        }
    }
    for (int i = 0; i < k_watch_slots; ++i) {
        Watchpoint& w = s_watchpoints[i];
        if (w.active) continue;
        w = {};
        w.addr = addr;
        w.last = peek_byte(addr);
        w.active = 1;
        w.frame = ~0ull;
        watch_flag_update();
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\",\"existing\":false}", id, i, addr);
        return;
    }
    reply_error(id, "all watchpoint slots full (max 8)");
}

extern "C" void handle_unwatch(int id, const char* line) {
    uint32_t addr = 0;
    if (!json_get_hex(line, "addr", &addr)) return reply_error(id, "missing addr");
    if (debug_request_value_cut()) return;
    for (Watchpoint& w : s_watchpoints) {
        if (w.active && w.addr == addr) {
            watch_summary(int(&w - s_watchpoints), w);
            w.active = 0;
            watch_flag_update();
            return send_ok(id);
        }
    }
    reply_error(id, "watchpoint not found");
}

// ---- write-trace range table ---------------------------------------------------

extern "C" void handle_wtrace_add(int id, const char* line) {
    DebugTraceSetup& t = g_debug_trace_setup;
    uint32_t slot = 0;
    while (slot < DEBUG_WTRACE_RANGES_MAX && t.wtrace_slot_used[slot]) ++slot;
    if (slot == DEBUG_WTRACE_RANGES_MAX) return reply_error(id, "write trace range table full (max 64)");
    uint32_t lo = 0, hi = 0;
    if (!range_keys(id, line, &lo, &hi)) return;
    // The lowest free slot: the others keep the numbers their add answered.
    t.wtrace_slot_used[slot] = 1;
    ++t.wtrace_range_count;
    t.wtrace_ranges[slot][0] = lo & k_phys_mask;
    t.wtrace_ranges[slot][1] = hi & k_phys_mask;
    // Nothing records into the write-trace ring yet: the range is kept, and the reply says it has no effect.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%u,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"applied\":false" NO_RECORDER "}",
                          id, slot, t.wtrace_ranges[slot][0], t.wtrace_ranges[slot][1]);
}

extern "C" void handle_wtrace_del(int id, const char* line) {
    DebugTraceSetup& t = g_debug_trace_setup;
    const int32_t slot = json_get_int(line, "slot", -1);
    if (slot < 0 || slot >= int32_t(DEBUG_WTRACE_RANGES_MAX) || !t.wtrace_slot_used[slot])
        return reply_error(id, "invalid slot");
    t.wtrace_slot_used[slot] = 0;
    t.wtrace_ranges[slot][0] = t.wtrace_ranges[slot][1] = 0;
    --t.wtrace_range_count;
    send_ok(id);
}

namespace {
void wtrace_clear_table(DebugTraceSetup& t) {
    std::memset(t.wtrace_slot_used, 0, sizeof t.wtrace_slot_used);
    std::memset(t.wtrace_ranges, 0, sizeof t.wtrace_ranges);
    t.wtrace_range_count = 0;
}
}  // namespace

extern "C" void handle_wtrace_disarm_all(int id, const char*) {
    wtrace_clear_table(g_debug_trace_setup);
    send_ok(id);
}

extern "C" void handle_wtrace_range(int id, const char* line) {
    DebugTraceSetup& t = g_debug_trace_setup;
    uint32_t lo = 0, hi = 0;
    if (!range_keys(id, line, &lo, &hi)) return;
    // The one range from now on, in slot 0; an empty one leaves the table empty.
    wtrace_clear_table(t);
    t.wtrace_ranges[0][0] = lo & k_phys_mask;
    t.wtrace_ranges[0][1] = hi & k_phys_mask;
    t.wtrace_slot_used[0] = t.wtrace_ranges[0][0] != t.wtrace_ranges[0][1];
    t.wtrace_range_count = t.wtrace_slot_used[0];
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"applied\":false" NO_RECORDER "}",
                          id, t.wtrace_ranges[0][0], t.wtrace_ranges[0][1]);
}

// Sized for a full table: a slot's object takes at most 54 characters.
extern "C" void handle_wtrace_ranges(int id, const char*) {
    const DebugTraceSetup& t = g_debug_trace_setup;
    reply_sized(id, 64 * DEBUG_WTRACE_RANGES_MAX + 256, [&](debug_cmd::ReplyText& r) {
        r.add("{\"id\":%d,\"ok\":true,\"count\":%u,\"ranges\":[", id, t.wtrace_range_count);
        bool first = true;
        for (uint32_t i = 0; i < DEBUG_WTRACE_RANGES_MAX; ++i) {
            if (!t.wtrace_slot_used[i]) continue;
            r.add("%s{\"slot\":%u,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", first ? "" : ",", i, t.wtrace_ranges[i][0],
                  t.wtrace_ranges[i][1]);
            first = false;
        }
        r.add("]}");
    });
}

// ---- ring dumps ----------------------------------------------------------------

extern "C" void handle_wtrace_dump(int id, const char* line) {
    if (!debug_rings_ready()) return reply_error(id, "trace not initialized");
    static const char* const hex_keys[] = {"addr_lo", "addr_hi", nullptr};
    static const char* const int_keys[] = {"frame_lo", "frame_hi", "newest", nullptr};
    read_ignored(line, hex_keys, int_keys);
    uint32_t pc_lo = 0, pc_hi = 0xFFFFFFFFu;
    json_get_hex(line, "pc_lo", &pc_lo);
    json_get_hex(line, "pc_hi", &pc_hi);
    const int32_t count = count_key(line, 256, 2048);
    reply_sized(id, size_t(count) * 512 + 256, [&](debug_cmd::ReplyText& r) {
        r.add("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"pc_lo\":\"0x%08X\",\"pc_hi\":\"0x%08X\","
              "\"entries\":[],\"emitted\":0" NO_RECORDER "}",
              id, pc_lo, pc_hi);
    });
}

extern "C" void handle_wtrace_boot_dump(int id, const char* line) {
    if (!debug_rings_ready()) return reply_error(id, "boot trace not initialized");
    static const char* const hex_keys[] = {"addr_lo", "addr_hi", nullptr};
    static const char* const int_keys[] = {"newest", nullptr};
    read_ignored(line, hex_keys, int_keys);
    const int32_t count = count_key(line, 256, 1024);
    reply_sized(id, size_t(count) * 512 + 256, [&](debug_cmd::ReplyText& r) {
        r.add("{\"id\":%d,\"ok\":true,\"total\":0,\"stored\":0,\"entries\":[],\"emitted\":0" NO_RECORDER "}", id);
    });
}

extern "C" void handle_wtrace_boot_summary(int id, const char* line) {
    if (!debug_rings_ready()) return reply_error(id, "boot trace not initialized");
    static const char* const hex_keys[] = {"addr_lo", "addr_hi", nullptr};
    static const char* const int_keys[] = {"max_addrs", nullptr};
    read_ignored(line, hex_keys, int_keys);
    reply_sized(id, 512, [&](debug_cmd::ReplyText& r) {
        r.add("{\"id\":%d,\"ok\":true,\"total\":0,\"stored\":0,\"distinct\":0,\"overflow\":false,\"entries\":[]" NO_RECORDER "}", id);
    });
}

extern "C" void handle_wtrace_all_dump(int id, const char* line) {
    if (!debug_rings_ready()) return reply_error(id, "wtrace_all not initialized");
    static const char* const hex_keys[] = {"addr_lo", "addr_hi", nullptr};
    static const char* const int_keys[] = {"newest", nullptr};
    read_ignored(line, hex_keys, int_keys);
    const int32_t count = count_key(line, 256, 2048);
    reply_sized(id, size_t(count) * 200 + 256, [&](debug_cmd::ReplyText& r) {
        r.add("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0" NO_RECORDER "}", id);
    });
}

extern "C" void handle_wtrace_trans_dump(int id, const char* line) {
    if (!debug_rings_ready()) return reply_error(id, "wtrace_trans not initialized");
    static const char* const hex_keys[] = {"addr_lo", "addr_hi", nullptr};
    static const char* const int_keys[] = {"newest", nullptr};
    read_ignored(line, hex_keys, int_keys);
    uint64_t seq_lo = 0;
    trace_cmd::seq_key(line, "seq_lo", &seq_lo);
    const int32_t count = count_key(line, 256, 2048);
    reply_sized(id, size_t(count) * 448 + 256, [&](debug_cmd::ReplyText& r) {
        r.add("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0" NO_RECORDER "}", id);
    });
}

extern "C" void handle_call_focus_dump(int id, const char* line) {
    if (!debug_rings_ready()) return reply_error(id, "call_focus not initialized");
    static const char* const func_keys[] = {"func_lo", "func_hi", nullptr};
    static const char* const int_keys[] = {"frame_lo", "frame_hi", "newest", nullptr};
    static const char* const none[] = {nullptr};
    uint64_t seq = 0;
    trace_cmd::seq_key(line, "seq_lo", &seq);
    trace_cmd::seq_key(line, "seq_hi", &seq);
    uint32_t func = 0;
    read_ignored(line, json_get_hex(line, "func", &func) ? none : func_keys, int_keys);  // func, or else the pair
    const int32_t count = count_key(line, 128, 512);
    reply_sized(id, size_t(count) * 1280 + 256, [&](debug_cmd::ReplyText& r) {
        r.add("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"oldest\":0,\"seq_lo\":0,\"seq_hi\":0,"
              "\"entries\":[],\"emitted\":0}",
              id);
    });
}

// ---- statistics ------------------------------------------------------------------

extern "C" void handle_wtrace_stats(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":0,\"capacity\":%u,\"oldest_seq\":0,\"newest_seq\":0,\"ranges\":%u" NO_RECORDER "}", id,
        capacity(DEBUG_RING_WTRACE), g_debug_trace_setup.wtrace_range_count);
}

extern "C" void handle_wtrace_boot_stats(int id, const char*) {
    const DebugTraceSetup& t = g_debug_trace_setup;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"stored\":0,\"capacity\":%u,\"newest_seq\":0,"
                          "\"ranges\":%u,\"full\":false,\"env_ranges\":%u,\"env_error\":\"%s\"" NO_RECORDER "}",
                          id, capacity(DEBUG_RING_WTRACE_BOOT), t.wtrace_boot_range_count, t.wtrace_env_range_count,
                          t.wtrace_env_fault);
}

extern "C" void handle_wtrace_all_stats(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"capacity\":%u,\"oldest_seq\":0,\"newest_seq\":0" NO_RECORDER "}", id,
                          capacity(DEBUG_RING_WTRACE_ALL));
}

extern "C" void handle_wtrace_trans_stats(int id, const char*) {
    const DebugTraceSetup& t = g_debug_trace_setup;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"capacity\":%u,\"oldest_seq\":0,\"newest_seq\":0,"
                          "\"ranges\":%u,\"env_ranges\":%u,\"env_error\":\"%s\"" NO_RECORDER "}",
                          id, capacity(DEBUG_RING_WTRACE_TRANS), t.wtrace_trans_range_count, t.wtrace_env_range_count,
                          t.wtrace_env_fault);
}

extern "C" void handle_call_focus_stats(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"capacity\":%u,\"oldest_seq\":0,\"newest_seq\":0}", id,
                          capacity(DEBUG_RING_CALL_FOCUS));
}

// ---- resets ----------------------------------------------------------------------

extern "C" void handle_wtrace_clear(int id, const char*) { reset_ring(id, DEBUG_RING_WTRACE); }
extern "C" void handle_wtrace_boot_clear(int id, const char*) { reset_ring(id, DEBUG_RING_WTRACE_BOOT); }
extern "C" void handle_wtrace_all_reset(int id, const char*) { reset_ring(id, DEBUG_RING_WTRACE_ALL); }
extern "C" void handle_wtrace_trans_reset(int id, const char*) { reset_ring(id, DEBUG_RING_WTRACE_TRANS); }
extern "C" void handle_call_focus_reset(int id, const char*) { reset_ring(id, DEBUG_RING_CALL_FOCUS); }
