// Unknown dispatches, BIOS calls, the guest's TTY output, the BIOS image in
// use and the BIOS HLE ring. Only the unknown-dispatch summary changes state:
// it rebuilds the count table from the records the ring still holds.
#include <cstdlib>
#include <cstring>

#include "debug/commands/exec_commands.h"
#include "debug/commands/exec_text.h"
#include "debug/recorders/recorders.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/dispatch/bios_hle.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/memory/memory.h"

using exec_cmd::ReplyText;

namespace {

// All the *_cut limits lie below their buffer size, so that one more record and the closing text
// still fit after the last size check. A bioscall list entry is about 240 characters, and its cut
// leaves 2097152 - 2096640 = 512 bytes. Anyone adding a field to a record has to keep it within
// that margin.
constexpr size_t k_log_bytes = 2097152;
constexpr size_t k_unknown_list_cut = 2096896;
constexpr size_t k_unknown_summary_cut = 2097024;
constexpr size_t k_bioscall_count_cut = 2096896;
constexpr size_t k_bioscall_list_cut = 2096640;
constexpr int k_summary_max = 200;
constexpr int32_t k_tty_default = 4096;
constexpr int32_t k_tty_max = 65536;
// Used as the number of records the HLE ring holds when working out the oldest sequence number a
// dump can start from, so it has to agree with the ring's real size.
constexpr uint64_t k_hle_ring = 16384;
constexpr size_t k_hle_bytes = 8388608;
constexpr size_t k_hle_cut = 8388096;

// Writes the most frequent addresses first by repeated selection: every pass scans the whole table
// for the largest remaining count. The comparison is strict, so on a tie the lower slot wins;
// counts 5, 9, 9 in slots 0, 1, 2 come out as slots 1, 2, 0.
void add_unknown_summary(ReplyText& t) {
    DebugUnknownUnique table[DEBUG_UNKNOWN_UNIQUE];
    // Works on a copy because the selection below destroys the counts as it goes.
    std::memcpy(table, debug_unknown_unique(), sizeof table);
    t.add(",\"summary\":[");
    for (int k = 0; k < k_summary_max && t.size() <= k_unknown_summary_cut; ++k) {
        int best = -1;
        for (uint32_t i = 0; i < DEBUG_UNKNOWN_UNIQUE; ++i)
            if (table[i].physical != 0 && table[i].count > 0 && (best < 0 || table[i].count > table[best].count))
                best = int(i);
        // No slot with a nonzero address and count is left, so the list ends before k_summary_max.
        if (best < 0) break;
        t.add("%s{\"phys\":\"0x%08X\",\"count\":%llu}", k ? "," : "", table[best].physical,
              (unsigned long long)table[best].count);
        // Takes the entry out of the running; without this every pass would pick the same one
        // again.
        table[best].count = 0;
    }
    t.add("]");
}

// Both conditions must hold for a call to pass. A negative index and any_table each switch their
// own condition off, so a request without keys lets everything through.
struct BiosCallFilter {
    int32_t index;  // negative: any
    bool any_table;
    uint32_t table;
    bool passes(uint32_t tbl, uint32_t idx) const {
        return (index < 0 || uint32_t(index) == idx) && (any_table || table == tbl);
    }
};

BiosCallFilter read_bioscall_filter(const char* line) {
    BiosCallFilter f{json_get_int(line, "index", -1), true, 0};
    char text[32];
    if (json_get_str(line, "table", text, sizeof text)) {
        f.any_table = false;
        // Base 0 accepts hexadecimal and decimal alike, so "0xA0" and "160" both select table 160,
        // while a leading zero means octal. Text that is no number becomes 0 and still filters,
        // matching table 0 alone.
        f.table = uint32_t(std::strtoul(text, nullptr, 0));
    }
    return f;
}

}  // namespace

// A positive tail lists the newest records; a zero, negative or missing one gives the summary and
// then rebuilds the count table.
extern "C" void handle_unknown_dispatch_log(int id, const char* line) {
    const int32_t tail = json_get_int(line, "tail", 0);
    ReplyText t(k_log_bytes);
    if (!exec_cmd::have_buffer(id, t)) return;
    // Read once, so that the total in the reply and the window computed from it agree.
    const uint64_t total = g_debug_rec.unknown_seq;
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u", id, (unsigned long long)total,
          g_debug_rec.unknown_unique_count);
    if (tail > 0) {
        const exec_cmd::Window w = exec_cmd::last_records(total, uint64_t(tail), DEBUG_UNKNOWN_RING);
        const DebugUnknownRecord* ring = debug_unknown_ring();
        // The tail field is the size of the window and goes out before the loop, so it can exceed
        // the number of entries when the list is cut for size or there is no ring.
        t.add(",\"tail\":%llu,\"entries\":[", (unsigned long long)(w.total - w.first));
        for (uint64_t s = w.first; ring && s < w.total; ++s) {
            if (s > w.first && t.size() > k_unknown_list_cut) break;
            // Sequence numbers keep growing; the remainder gives the slot, so the loop can run
            // across the ring's end without special handling.
            const DebugUnknownRecord& r = ring[s % DEBUG_UNKNOWN_RING];
            t.add("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"phys\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\","
                  "\"a1\":\"0x%08X\",\"frame\":%u}",
                  s > w.first ? "," : "", (unsigned long long)r.seq, r.address, r.physical, r.ra, r.a0, r.a1, r.frame);
        }
        t.add("]}");
    } else {
        add_unknown_summary(t);
        t.add("}");
        // Has to come after the summary is written: the reply shows the counts as they stood
        // before the rebuild.
        debug_unknown_unique_rebuild();
    }
    debug_server_send_line(t.text());
}

// Without a positive tail this writes counts for each table and index pair, otherwise the newest
// records. The filter narrows the entries of both forms, but total and unique stay unfiltered.
extern "C" void handle_bioscall_dump(int id, const char* line) {
    const int32_t tail = json_get_int(line, "tail", 0);
    const BiosCallFilter filter = read_bioscall_filter(line);
    ReplyText t(k_log_bytes);
    if (!exec_cmd::have_buffer(id, t)) return;
    const uint64_t total = g_debug_rec.bioscall_seq;
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu", id, (unsigned long long)total);
    // Commas depend on what was written, not on the loop position, since the filter may skip the
    // leading records.
    bool first = true;
    if (tail <= 0) {
        t.add(",\"unique\":%u,\"counts\":[", g_debug_rec.bioscall_unique_count);
        const DebugBiosCallUnique* table = debug_bioscall_unique();
        for (uint32_t i = 0; i < DEBUG_BIOSCALL_UNIQUE && t.size() <= k_bioscall_count_cut; ++i) {
            const DebugBiosCallUnique& u = table[i];
            if (u.count == 0 || !filter.passes(u.table, u.index)) continue;
            t.add("%s{\"table\":\"0x%08X\",\"index\":%u,\"count\":%llu}", first ? "" : ",", u.table, u.index,
                  (unsigned long long)u.count);
            first = false;
        }
        t.add("]}");
    } else {
        // The window is taken before the filter is applied, so tail 100 means "look at the last
        // 100 calls" and can return far fewer entries.
        const exec_cmd::Window w = exec_cmd::last_records(total, uint64_t(tail), DEBUG_BIOSCALL_RING);
        const DebugBiosCallRecord* ring = debug_bioscall_ring();
        t.add(",\"tail\":%llu,\"entries\":[", (unsigned long long)(w.total - w.first));
        for (uint64_t s = w.first; ring && s < w.total; ++s) {
            const DebugBiosCallRecord& r = ring[s % DEBUG_BIOSCALL_RING];
            if (!filter.passes(r.table, r.index)) continue;
            // Tested after the filter, so skipped records never end the list early.
            if (t.size() > k_bioscall_list_cut) break;
            t.add("%s{\"seq\":%llu,\"table\":\"0x%08X\",\"index\":%u,\"func\":\"0x%08X\",\"a0\":\"0x%08X\","
                  "\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"ra\":\"0x%08X\",\"current_func\":\"0x%08X\","
                  "\"in_exc\":%u,\"frame\":%u}",
                  first ? "" : ",", (unsigned long long)r.seq, r.table, r.index, r.func, r.a0, r.a1, r.a2, r.a3, r.ra,
                  r.current_func, unsigned(r.in_exception), r.frame);
            first = false;
        }
        t.add("]}");
    }
    debug_server_send_line(t.text());
}

// Sends the bytes as hex, two digits each, so control characters and bytes outside ASCII need no
// JSON escaping.
extern "C" void handle_guest_tty_dump(int id, const char* line) {
    const int32_t tail = debug_cmd::clamp_i32(json_get_int(line, "tail", k_tty_default), 0, k_tty_max);
    uint64_t total = 0;
    // The first call passes no buffer and only asks for the total, which then sizes both buffers.
    psx_guest_tty_snapshot(nullptr, 0, &total);
    uint64_t held = uint64_t(tail) < total ? uint64_t(tail) : total;
    if (held > uint64_t(k_tty_max)) held = uint64_t(k_tty_max);
    // The extra byte keeps the request above zero when nothing is held.
    ReplyText bytes(held + 1);
    // Two digits per byte, plus 160 for the fixed text and its numbers.
    ReplyText t(held * 2 + 160);
    if (!exec_cmd::have_buffer(id, bytes) || !exec_cmd::have_buffer(id, t)) return;
    const uint64_t n = held ? psx_guest_tty_snapshot(bytes.data(), held, nullptr) : 0;
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"tail\":%llu,\"hex\":\"", id, (unsigned long long)total,
          (unsigned long long)n);
    static const char k_digits[] = "0123456789abcdef";
    // The digits are written straight into the buffer after the header, bypassing add; byte 0x4A
    // becomes "4a".
    char* out = t.data() + t.size();
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t c = uint8_t(bytes.data()[i]);
        *out++ = k_digits[c >> 4];
        *out++ = k_digits[c & 15];
    }
    *out = '\0';
    // The buffer does not know about the digits written directly, so its size must be moved past
    // them before the closing text is added.
    t.set_size(t.size() + size_t(n) * 2);
    t.add("\"}");
    debug_server_send_line(t.text());
}

// The sha256, crc32 and size are printed as the image description states them. Only the word sum
// is compared with what memory reports as loaded, and match is the result of that comparison
// alone.
extern "C" void handle_bios_info(int id, const char*) {
    const PsxBiosImage& b = psx_bios_image;
    char image_id[256], sha[256];
    debug_json_escape(b.image_id ? b.image_id : "(null)", image_id, sizeof image_id);
    debug_json_escape(b.sha256 ? b.sha256 : "(null)", sha, sizeof sha);
    const uint32_t loaded = memory_get_bios_checksum();
    ReplyText t(1024);
    if (!exec_cmd::have_buffer(id, t)) return;
    t.add("{\"id\":%d,\"ok\":true,\"image_id\":\"%s\",\"sha256\":\"%s\",\"crc32\":\"%08X\",\"size\":%u,\"bundled\":%u,"
          "\"kbless_ram_lo\":\"0x%X\",\"kbless_ram_hi\":\"0x%X\",\"kbless_rom_off\":\"0x%X\","
          "\"shell_entry_phys\":\"0x%X\",\"deliver_event_ret\":\"0x%X\",\"image_wordsum\":\"%08X\","
          "\"loaded_wordsum\":\"%08X\",\"match\":%d}\n",
          id, image_id, sha, b.crc32, b.size, b.bundled, b.kbless_ram_lo, b.kbless_ram_hi, b.kbless_rom_off,
          b.shell_entry_phys, b.deliver_event_ret, b.image_wordsum, loaded, b.image_wordsum == loaded ? 1 : 0);
    debug_server_send_line(t.text());
}

// Without a positive tail the reply is just the backend state and the total, even if since is
// given. With one, since takes precedence and the value of tail no longer matters.
extern "C" void handle_hle_dump(int id, const char* line) {
    const int32_t tail = json_get_int(line, "tail", 0);
    const int32_t fn = json_get_int(line, "fn", -1);
    const int32_t route = json_get_int(line, "route", -1);
    const uint64_t total = psx_hle_ring_seq();
    if (tail <= 0) {
        char backend[128];
        debug_json_escape(psx_bios_hle_backend_name(), backend, sizeof backend);
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"backend\":\"%s\",\"boot_skip\":%d,\"boot_turbo_active\":%d,"
                              "\"total\":%llu}\n",
                              id, backend, psx_bios_hle_boot_skip_enabled(), psx_bios_hle_boot_turbo_active(),
                              (unsigned long long)total);
        return;
    }
    const int32_t since = json_get_int(line, "since", -1);
    uint64_t start = 0;
    if (since >= 0) {
        start = uint64_t(since);
        // With total 20000 and since 100, 100 + 16384 is below 20000, so the dump starts at 3616.
        // The reply carries the adjusted start, which lets a client notice the gap. A since at or
        // past the total gives an empty list.
        if (start + k_hle_ring < total) start = total - k_hle_ring;  // older records are gone
    } else {
        start = exec_cmd::last_records(total, uint64_t(tail), k_hle_ring).first;
    }
    ReplyText t(k_hle_bytes);
    if (!t.ok()) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}\n", id);
        return;
    }
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"start\":%llu,\"entries\":[", id, (unsigned long long)total,
          (unsigned long long)start);
    bool first = true, truncated = false;
    for (uint64_t s = start; s < total; ++s) {
        const BiosCallRecord* r = psx_hle_ring_entry(s);
        // An entry the ring cannot supply is passed over rather than ending the dump.
        if (!r) continue;
        if (fn >= 0 && uint32_t(fn) != r->function) continue;
        if (route >= 0 && uint32_t(route) != r->handled) continue;
        // Checked after the filters, so truncated is set only when at least one more matching
        // record was left out.
        if (t.size() > k_hle_cut) {
            truncated = true;
            break;
        }
        t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"cycle_last\":%llu,\"vec\":\"0x%X\",\"fn\":\"0x%02X\",\"a0\":\"0x%08X\","
              "\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"ra\":\"0x%08X\",\"v0\":\"0x%08X\",\"repeat\":%u,"
              "\"tcb\":\"0x%08X\",\"exc\":%u,\"route\":%u}",
              first ? "" : ",", (unsigned long long)r->seq, (unsigned long long)r->first_cycle,
              (unsigned long long)r->last_cycle, r->vector, r->function, r->a0, r->a1, r->a2, r->a3, r->ra, r->result,
              r->hits, r->thread, unsigned(r->in_exception), unsigned(r->handled));
        first = false;
    }
    t.add("],\"truncated\":%d}\n", truncated ? 1 : 0);
    debug_server_send_line(t.text());
}
