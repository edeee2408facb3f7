// Function-entry trace arming and dump, dispatch statistics and segment misses.
#include <cstdio>
#include <cstdlib>

#include "debug/debug_server.h"
#include "debug/recorders/recorders.h"
#include "debug/rings/segment_miss.h"
#include "debug/server/debug_handlers.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/host/text_util.h"

namespace {

// Address key: hexadecimal digits with an optional 0x; 1 when present and readable.
int address_key(const char* line, const char* name, uint32_t* out) {
    char text[32];
    if (!json_get_str(line, name, text, sizeof text)) return 0;
    char* end = nullptr;
    // Base 16 reads "80010000" and "0x80010000" alike. Text after the digits is ignored, and the
    // value is cut to 32 bits.
    const unsigned long long v = std::strtoull(text, &end, 16);
    // On failure out stays as it was, so callers can preset a default and ignore the result.
    if (end == text) return 0;
    *out = uint32_t(v);
    return 1;
}

// Number key with base prefix read as text.
int number_key(const char* line, const char* name, uint64_t* out) {
    char text[32];
    if (!json_get_str(line, name, text, sizeof text)) return 0;
    char* end = nullptr;
    // Unlike the address keys, plain digits are decimal here: "100" is one hundred and "0x100" is
    // 256.
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (end == text) return 0;
    *out = v;
    return 1;
}

using Kelvane::put_whole;

void reply_oom(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}", id); }

}  // namespace

extern "C" void handle_fntrace_arm(int id, const char* line) {
    uint32_t target = 0;
    if (!address_key(line, "target", &target)) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"missing target\"}", id);
        return;
    }
    // Zero is not armed as an address; it is the request to drop the armed targets.
    if (target == 0) {
        fntrace_arm_clear();
        send_ok(id);
        return;
    }
    fntrace_arm(target);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"target\":\"0x%08X\",\"armed\":%u}", id, target,
                          fntrace_arm_count());
}

extern "C" void handle_fntrace_arm_clear(int id, const char*) {
    fntrace_arm_clear();
    send_ok(id);
}

// Builds the list by index from the armed set, with a comma before each target but the first.
extern "C" void handle_fntrace_armed(int id, const char*) {
    const size_t cap = 2048;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) {
        reply_oom(id);
        return;
    }
    size_t pos = 0;
    put_whole(buf, cap, &pos, "{\"id\":%d,\"ok\":true,\"count\":%u,\"targets\":[", id, fntrace_arm_count());
    for (uint32_t i = 0; i < fntrace_arm_count(); ++i)
        put_whole(buf, cap, &pos, "%s\"0x%08X\"", i ? "," : "", fntrace_arm_get(i));
    put_whole(buf, cap, &pos, "]}");
    debug_server_send_line(buf);
    std::free(buf);
}

extern "C" void handle_fntrace_clear(int id, const char*) {
    fntrace_clear();
    send_ok(id);
}

// Dumps trace entries in one of two orders. Giving seq_lo or seq_hi selects a sequence window
// listed oldest first; with neither, the scan starts at the newest entry and goes backwards. The
// target filter and the count limit apply in both.
extern "C" void handle_fntrace_dump(int id, const char* line) {
    // The upper target bound is exclusive. The address_key results are ignored because these
    // defaults survive a missing or unreadable key.
    uint32_t target_lo = 0, target_hi = 0xFFFFFFFFu;
    address_key(line, "target_lo", &target_lo);
    address_key(line, "target_hi", &target_hi);
    uint64_t seq_lo = 0, seq_hi = 0;
    const bool have_lo = number_key(line, "seq_lo", &seq_lo) != 0;
    const bool have_hi = number_key(line, "seq_hi", &seq_hi) != 0;
    const bool seq_mode = have_lo || have_hi;
    // This limits the matching entries written, not the entries scanned; it is held between 1 and
    // the ring size.
    int64_t count = json_get_int(line, "count", 256);
    if (count < 1) count = 1;
    if (count > int64_t(PSX_FNTRACE_RING_SIZE)) count = PSX_FNTRACE_RING_SIZE;

    // Entries start only at or below limit, which leaves 1280 bytes of the buffer for the last one
    // and the closing text.
    const size_t cap = 4194304, limit = 4193024;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) {
        reply_oom(id);
        return;
    }
    // Read once, so the window, the scan and the reported figures all rest on the same number.
    const uint64_t total = g_fntrace_seq;
    const uint64_t available = total < uint64_t(PSX_FNTRACE_RING_SIZE) ? total : uint64_t(PSX_FNTRACE_RING_SIZE);
    uint64_t lo = 0, hi = 0;
    if (seq_mode) {
        // A missing, zero or too large seq_hi means up to the newest entry. The bound itself is
        // exclusive.
        hi = (seq_hi > 0 && seq_hi <= total) ? seq_hi : total;
        // Older entries have been overwritten, so the start is raised to the oldest one held. With
        // total 5000 and 4096 available, seq_lo 100 becomes 904.
        lo = seq_lo > total - available ? seq_lo : total - available;
        // A window lying wholly before the held entries, or given backwards, shrinks to an empty
        // one: in the same case seq_hi 500 pulls lo from 904 down to 500.
        if (lo > hi) lo = hi;
    }
    size_t pos = 0;
    put_whole(buf, cap, &pos,
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,"
        "\"target_lo\":\"0x%08X\",\"target_hi\":\"0x%08X\",\"armed\":%u,\"entries\":[",
        id, (unsigned long long)total, (unsigned long long)available, (unsigned long long)lo,
        (unsigned long long)hi, target_lo, target_hi, fntrace_arm_count());
    int64_t emitted = 0;
    // Returns false to end the scan and true to go on. An entry outside the target range returns
    // true before the count test, so skipped entries do not use up the count.
    auto emit = [&](uint64_t seq) {
        // The sequence number modulo the ring size finds the slot, which is valid only for the
        // newest available entries; both loops stay inside that range.
        const PsxFnTraceEntry& e = g_fntrace_ring[seq % PSX_FNTRACE_RING_SIZE];
        if (e.target < target_lo || e.target >= target_hi) return true;
        if (emitted >= count || pos > limit) return false;
        put_whole(buf, cap, &pos,
            "%s{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
            "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"s3\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u}",
            emitted ? "," : "", (unsigned long long)seq, e.target, e.r31, e.a0, e.a1, e.a2, e.a3, e.s3, e.r29,
            e.frame);
        ++emitted;
        return true;
    };
    // With no ring allocated, the reply still goes out with an empty entry list.
    if (g_fntrace_ring) {
        if (seq_mode) {
            for (uint64_t s = lo; s < hi; ++s)
                if (!emit(s)) break;
        } else {
            // k stays below available, which is at most total, so the subtraction cannot wrap
            // below sequence 0.
            for (uint64_t k = 0; k < available; ++k)
                if (!emit(total - 1 - k)) break;
        }
    }
    put_whole(buf, cap, &pos, "],\"emitted\":%lld}\n", (long long)emitted);
    debug_server_send_line(buf);
    std::free(buf);
}

// The plain miss figures come straight from the recorder state in g_debug_rec, the segment figures
// from the segment-miss functions.
extern "C" void handle_dispatch_stats(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"static_hits\":%llu,\"miss_total\":%llu,\"miss_unique\":%u,"
        "\"segment_miss_total\":%llu,\"segment_miss_unique\":%u}",
        id, (unsigned long long)g_dispatch_static_hits, (unsigned long long)g_debug_rec.unknown_seq,
        g_debug_rec.unknown_unique_count, (unsigned long long)psx_segment_miss_total(), psx_segment_miss_unique());
}

// A missing, zero or negative tail gives the summary per address; a positive one lists that many
// of the newest records.
extern "C" void handle_segment_misses(int id, const char* line) {
    const int32_t tail = json_get_int(line, "tail", 0);
    const size_t cap = 524288;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) {
        reply_oom(id);
        return;
    }
    const uint64_t total = psx_segment_miss_total();
    size_t pos = 0;
    put_whole(buf, cap, &pos, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,", id, (unsigned long long)total,
        psx_segment_miss_unique());
    if (tail <= 0) {
        // These four arrays take 4000 bytes, kept off the stack by being static. Only the first n
        // rows belong to the current request; the rest may be left from an earlier one.
        static uint32_t pcs[200], homes[200], kinds[200];
        static uint64_t counts[200];
        const uint32_t n = psx_segment_miss_summary(pcs, homes, counts, kinds, 200);
        put_whole(buf, cap, &pos, "\"summary\":[");
        for (uint32_t i = 0; i < n && pos < 524176; ++i)
            put_whole(buf, cap, &pos, "%s{\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"count\":%llu,\"kind\":\"%s\"}",
                i ? "," : "", pcs[i], homes[i], (unsigned long long)counts[i], psx_segment_miss_kind_name(kinds[i]));
        put_whole(buf, cap, &pos, "]}\n");
    } else {
        // n ends as the smallest of the total, the request and the ring size, so the subtraction
        // below cannot wrap.
        uint64_t n = total;
        if (n > uint64_t(tail)) n = uint64_t(tail);
        if (n > PSX_SEGMENT_MISS_RING) n = PSX_SEGMENT_MISS_RING;
        put_whole(buf, cap, &pos, "\"tail\":%llu,\"entries\":[", (unsigned long long)n);
        for (uint64_t i = 0; i < n && pos < 524128; ++i) {
            SegmentMissRecord r{};
            // Lists oldest first, unlike the default function trace dump: with total 1000 and tail
            // 50 it asks for 950 up to 999.
            psx_segment_miss_get(&r, uint32_t(total - n + i));
            put_whole(buf, cap, &pos,
                "%s{\"seq\":%llu,\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
                "\"frame\":%u,\"kind\":\"%s\"}",
                i ? "," : "", (unsigned long long)r.seq, r.pc, r.home, r.ra, r.sp, r.frame,
                psx_segment_miss_kind_name(r.kind));
        }
        put_whole(buf, cap, &pos, "]}\n");
    }
    debug_server_send_line(buf);
    std::free(buf);
}
