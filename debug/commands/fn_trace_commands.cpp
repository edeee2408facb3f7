// Commands over three traces nothing records: the dispatch record, the
// memory-card manager trace and the server's own function entry/exit trace.
// They keep their request and reply forms and answer empty; the function
// trace keeps its filter (preset from PSX_FN_FILTER at start-up) and two rings
// that stay zero.
#include <cstdlib>

#include "debug/commands/trace_keys.h"
#include "debug/commands/trace_watch_handlers.h"
#include "debug/server/debug_startup.h"

using trace_cmd::reply_error;
using trace_cmd::reply_sized;

namespace {

// Text key with automatic base (0x hexadecimal, a leading 0 octal); absent or
// empty is 0.
uint64_t auto_base_key(const char* line, const char* name) {
    char text[32];
    if (!json_get_str(line, name, text, sizeof text)) return 0;
    // Base 0 lets the prefix decide: "0x10" gives 16, "010" gives 8 and "10" gives 10. Text that
    // does not start with a number gives 0, so callers cannot tell it from a missing key.
    return std::strtoull(text, nullptr, 0);
}

}  // namespace

extern "C" void handle_dispatch_check(int id, const char* line) {
    // The cast keeps the low 32 bits, so a longer value wraps: 0x180010000 becomes 0x80010000.
    const uint32_t addr = uint32_t(auto_base_key(line, "addr"));
    // With no record to search, found depends on the address alone: 0 answers true, and so does a
    // request whose key is missing, since that reads as 0.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"found\":%s,\"total\":0}\n", id, addr,
                          addr == 0 ? "true" : "false");
}

extern "C" void handle_dispatch_tail(int id, const char* line) {
    char count[32];
    json_get_str(line, "count", count, sizeof count);
    // The reply goes out in two sends. This one leaves the array open and the next closes it, so
    // neither may be dropped or returned past.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"count\":0,\"addrs\":[", id);
    debug_server_send_line("]}");
}

extern "C" void handle_card_mgr_trace(int id, const char* line) {
    // The three keys are read and their values dropped; the reply is the same whatever they ask
    // for.
    json_get_int(line, "count", 0);
    json_get_int(line, "newest", 0);
    json_get_int(line, "before", 0);
    reply_sized(id, 256, [&](debug_cmd::ReplyText& r) {
        r.add("{\"id\":%d,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[]}", id);
    });
}

extern "C" void handle_card_mgr_clear(int id, const char*) { send_ok(id); }

extern "C" void handle_fn_filter(int id, const char* line) {
    DebugTraceSetup& t = g_debug_trace_setup;
    // Both bounds start from the stored ones, which serve as the fallback for a key the request
    // leaves out.
    uint32_t lo = t.fn_filter_lo, hi = t.fn_filter_hi;
    json_get_hex(line, "lo", &lo);
    json_get_hex(line, "hi", &hi);
    // This check must come before the stores below: a request with a cut value then leaves bounds
    // and switch as they were. No reply is sent from here in that case.
    if (debug_request_value_cut()) return;
    t.fn_filter_lo = lo;
    t.fn_filter_hi = hi;
    t.fn_filter_on = 1;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"active\":1}\n", id, lo, hi);
}

extern "C" void handle_fn_disable(int id, const char*) {
    // Just the switch is cleared. The bounds stay stored, so the stats command still shows them
    // and a later filter request starts from them.
    g_debug_trace_setup.fn_filter_on = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":0}\n", id);
}

extern "C" void handle_fn_clear(int id, const char*) {
    debug_ring_clear(DEBUG_RING_FN_ENTRY);
    debug_ring_clear(DEBUG_RING_FN_EXIT);
    send_ok(id);
}

extern "C" void handle_fn_stats(int id, const char*) {
    const DebugTraceSetup& t = g_debug_trace_setup;
    // The counters are literal zeros; the two capacities, the bounds and the switch are read live.
    // The arguments follow the order of the keys in the format.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"entry_total\":0,\"exit_total\":0,\"stack_top\":0,\"unmatched_returns\":0,"
        "\"stack_overflows\":0,\"tail_calls\":0,\"entry_capacity\":%u,\"exit_capacity\":%u,\"filter_lo\":\"0x%08X\","
        "\"filter_hi\":\"0x%08X\",\"active\":%u,\"direct_seen\":0,\"direct_no_cpu\":0,\"direct_filtered\":0}\n",
        id, debug_ring_info(DEBUG_RING_FN_ENTRY)->records, debug_ring_info(DEBUG_RING_FN_EXIT)->records,
        t.fn_filter_lo, t.fn_filter_hi, t.fn_filter_on ? 1u : 0u);
}

extern "C" int32_t fn_dump_parse(const char* line, uint64_t* seq_lo, uint64_t* seq_hi, uint32_t* addr_lo,
                                 uint32_t* addr_hi, int32_t* count) {
    *seq_lo = auto_base_key(line, "seq_lo");
    *seq_hi = auto_base_key(line, "seq_hi");
    *addr_lo = 0;
    *addr_hi = 0xFFFFFFFFu;
    // The address range was preset to the whole 32-bit space, so a request without these keys
    // filters nothing out.
    json_get_hex(line, "addr_lo", addr_lo);
    json_get_hex(line, "addr_hi", addr_hi);
    int32_t asked = json_get_int(line, "count", 256);
    // A count of 0, 1 or less becomes 1, so the stored count lies between 1 and 2048.
    if (asked < 2) asked = 1;
    *count = asked > 2048 ? 2048 : asked;
    // The return value is the count before its upper limit: a request for 5000 stores 2048 in
    // count and returns 5000.
    return asked;
}

namespace {

// Nothing records into the rings: every dump is empty.
void fn_dump(int id, const char* line, size_t per_entry) {
    if (!debug_rings_ready()) return reply_error(id, "not initialized");
    uint64_t seq_lo = 0, seq_hi = 0;
    uint32_t addr_lo = 0, addr_hi = 0;
    int32_t count = 0;
    // The returned count is ignored here. Of the parsed values, seq_lo is echoed and count sizes
    // the reply; the rest have no effect on it.
    fn_dump_parse(line, &seq_lo, &seq_hi, &addr_lo, &addr_hi, &count);
    // Room is requested for count entries even though the list is empty: the default 256 entries
    // at 640 bytes ask for 164096 bytes.
    reply_sized(id, size_t(count) * per_entry + 256, [&](debug_cmd::ReplyText& r) {
        r.add("{\"id\":%d,\"ok\":true,\"total\":0,\"oldest\":0,\"seq_lo\":%llu,\"seq_hi\":0,\"entries\":[],"
              "\"emitted\":0}",
              id, (unsigned long long)seq_lo);
    });
}

}  // namespace

extern "C" void handle_fn_entry_dump(int id, const char* line) { fn_dump(id, line, 640); }
extern "C" void handle_fn_exit_dump(int id, const char* line) { fn_dump(id, line, 512); }

extern "C" void handle_fn_entry_tail(int id, const char* line) {
    if (!debug_rings_ready()) return reply_error(id, "not initialized");
    const int32_t count = trace_cmd::count_key(line, 64, 256);
    reply_sized(id, size_t(count) * 512 + 256, [&](debug_cmd::ReplyText& r) {
        r.add("{\"id\":%d,\"ok\":true,\"total\":0,\"entries\":[],\"emitted\":0}", id);
    });
}
