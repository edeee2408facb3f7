// Commands that look at the guest machine: the frame counter, the fingerprint
// ring, the one-frame access recording, the registers, guest memory, video
// memory and the function override table.
//
// Memory is read through the bus decode without its lockstep, data-shard and
// read-watch wrappers, so an inspection never joins a replay, a recording or
// the guest's own read log; the device registers read as zeros through the
// side-effect-free peek, so no FIFO is popped.
#include <cstring>

#include "debug/commands/command_text.h"
#include "debug/commands/guest_commands.h"
#include "debug/recorders/recorders.h"
#include "debug/server/debug_handlers.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu_diag.h"

using debug_cmd::clamp_i32;
using debug_cmd::ReplyText;

namespace {

constexpr int32_t k_fp_default = 1024;
constexpr int32_t k_dump_default = 1500;
// Bounds the record dumps: 4000 entries at 160 bytes plus 512 make a reply buffer of 640,512
// bytes. Longer recordings are fetched in pages through "offset".
constexpr int32_t k_dump_max = 4000;
constexpr size_t k_override_buf = 16384;
constexpr size_t k_override_limit = 16128;

// handle_func_override reads the table through these two pointers, so a test can supply its own
// table. They start at the real functions and are not null at any point, which is why the handler
// calls them unchecked.
FuncOverrideCountFn s_override_count = func_override_count;
FuncOverrideGetFn s_override_get = func_override_get_ex;

// The position in the table is the number a request passes as "kind": 0 selects "ramw" and 4
// selects "ramr". Kind 3, "mmior", is the one handle_record_reads_dump lists.
const char* read_kind_name(uint8_t kind) {
    static const char* const names[] = {"ramw", "spw", "mmiow", "mmior", "ramr"};
    return kind < 5 ? names[kind] : "?";
}

// The bulk text is its own reply line.
void send_bulk(const ReplyText& t) { debug_server_send_line(t.text()); }

// The text goes between quotes without escaping, so messages must not contain quotes or
// backslashes.
void send_error(int id, const char* text) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, text); }

}  // namespace

extern "C" uint32_t debug_bus_peek_word(uint32_t address) {
    // Reads are by whole word, so the low two bits are dropped: 0x80010003 reads the word at
    // 0x80010000.
    address &= ~3u;
    // The cache control register lies above 0xC0000000, so this test has to come before the one
    // that answers 0 for that region.
    if (address == PSX_CACHE_CTRL_ADDR) return psx_read_word_raw(address);
    if (address >= 0xC0000000u) return 0;
    // Removing the top three bits folds the segments together, so 0x9F801070 and 0xBF801070 are
    // both recognised as 0x1F801070. The folded value serves the range test alone; the reads below
    // get the word address as given.
    const uint32_t p = address & 0x1FFFFFFFu;
    if (p >= 0x1F801000u && p <= 0x1F803FFFu) {
        // As the guest reads it, for the registers whose read changes nothing.
        uint32_t word = 0;
        return psx_peek_io_word(address, &word) ? word : 0;
    }
    return psx_read_word_raw(address);
}

extern "C" uint8_t debug_bus_peek_byte(uint32_t address) {
    // Bytes are little endian within the word. For an address ending in 2 the shift is 16, so the
    // word 0x44332211 yields 0x33.
    return uint8_t(debug_bus_peek_word(address) >> ((address & 3u) * 8));
}

// The two pointers are replaced independently, and null puts the real function back, so passing
// null twice restores the normal table.
extern "C" void debug_func_override_set_source_for_test(FuncOverrideCountFn count, FuncOverrideGetFn get) {
    s_override_count = count ? count : func_override_count;
    s_override_get = get ? get : func_override_get_ex;
}

extern "C" void handle_frame(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu}", id, (unsigned long long)g_frame_count);
}

// Sets the frame to record. An absent or negative frame is stored as -1.
extern "C" void handle_record_frame(int id, const char* line) {
    int32_t frame = json_get_int(line, "frame", -1);
    if (frame < 0) frame = -1;
    g_debug_rec.rec_frame = frame;
    // Clearing the count hides the earlier recording, since both dumps stop at rec_count. A dump
    // must therefore be taken before the next arming.
    g_debug_rec.rec_count = 0;
    g_debug_rec.rec_overflow = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed_frame\":%lld,\"cur_frame\":%llu}", id, (long long)frame,
                          (unsigned long long)g_frame_count);
}

// Here "offset" is a position in the raw recording, applied before the kind filter. "i" in the
// reply is the raw index too, so the next page starts at the last "i" plus 1, even when a filter
// is set.
extern "C" void handle_record_frame_dump(int id, const char* line) {
    int32_t offset = json_get_int(line, "offset", 0);
    if (offset <= 0) offset = 0;
    const int32_t count = clamp_i32(json_get_int(line, "count", k_dump_default), 1, k_dump_max);
    const int32_t kind = json_get_int(line, "kind", -1);
    ReplyText t(size_t(count) * 160 + 512);
    if (!t.ok()) return send_error(id, "oom");
    const DebugRecorders& d = g_debug_rec;
    t.add("{\"id\":%d,\"ok\":true,\"frame\":%lld,\"total\":%u,\"overflow\":%u,\"offset\":%d,\"entries\":[", id,
          (long long)d.rec_frame, d.rec_count, d.rec_overflow, offset);
    const DebugReadRecord* recs = debug_read_watch_records();
    int32_t listed = 0;
    for (uint32_t i = uint32_t(offset); recs && i < d.rec_count && listed < count; ++i) {
        const DebugReadRecord& r = recs[i];
        // Records of another kind are passed over without using up `count`, so a filtered page can
        // still be full.
        if (kind >= 0 && int32_t(r.kind) != kind) continue;
        t.add("%s{\"i\":%u,\"kind\":\"%s\",\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"pc\":\"0x%08X\",\"ra\":\"0x%08X\","
              "\"cyc\":%llu}",
              listed ? "," : "", i, read_kind_name(r.kind), r.address, r.value, r.pc, r.ra,
              (unsigned long long)r.cycle);
        ++listed;
    }
    t.add("]}\n");
    send_bulk(t);
}

// Here "offset" counts matching records, not raw positions. With kinds 0, 3, 3, 1, 3 and offset 1
// the reply lists the records at i = 2 and i = 4. The next page starts at offset plus the number
// listed, not at the last "i" plus 1 as in handle_record_frame_dump.
extern "C" void handle_record_reads_dump(int id, const char* line) {
    int32_t offset = json_get_int(line, "offset", 0);
    if (offset < 1) offset = 0;
    const int32_t count = clamp_i32(json_get_int(line, "count", k_dump_default), 1, k_dump_max);
    ReplyText t(size_t(count) * 112 + 512);
    if (!t.ok()) return send_error(id, "oom");
    const DebugRecorders& d = g_debug_rec;
    t.add("{\"id\":%d,\"ok\":true,\"frame\":%lld,\"total\":%u,\"offset\":%d,\"entries\":[", id, (long long)d.rec_frame,
          d.rec_count, offset);
    const DebugReadRecord* recs = debug_read_watch_records();
    int32_t skipped = 0, listed = 0;
    // The scan begins at record 0 for each request because the place of the n-th match is not
    // known without counting.
    for (uint32_t i = 0; recs && i < d.rec_count && listed < count; ++i) {
        const DebugReadRecord& r = recs[i];
        if (r.kind != 3) continue;
        if (skipped < offset) {
            ++skipped;
            continue;
        }
        t.add("%s{\"i\":%u,\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"pc\":\"0x%08X\"}", listed ? "," : "", i, r.address,
              r.value, r.pc);
        ++listed;
    }
    t.add("]}\n");
    send_bulk(t);
}

extern "C" void handle_frame_fingerprint(int id, const char* line) {
    DebugRecorders& d = g_debug_rec;
    // Arming is a separate mode: it sets the flag, replies and returns, so a request with this key
    // gets no ring entries and its other keys are ignored.
    if (json_get_int(line, "reset_on_load", 0) != 0) {
        d.fp_reset_on_load = true;
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":1}", id);
        return;
    }
    const int32_t count = clamp_i32(json_get_int(line, "count", k_fp_default), 1, int32_t(DEBUG_FP_RING));
    const int32_t frame_lo = json_get_int(line, "frame_lo", -1);
    const int32_t frame_hi = json_get_int(line, "frame_hi", -1);
    ReplyText t(size_t(count) * 320 + 512);
    if (!t.ok()) return send_error(id, "oom");
    const uint64_t ring_size = DEBUG_FP_RING;
    const uint64_t available = d.fp_total < ring_size ? d.fp_total : ring_size;
    // armed: the ring is cleared at the next state load.
    t.add("{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":%llu,\"available\":%llu,\"entries\":[", id,
          d.fp_reset_on_load ? 1 : 0, (unsigned long long)d.fp_total, (unsigned long long)available);
    const DebugFpRecord* ring = debug_fp_ring();
    // In a full ring the head is the slot written next, which holds the oldest record; before the
    // first wrap the oldest is in slot 0. With 8 slots and head 2, the walk goes 2 to 7, then 0
    // and 1.
    const uint64_t start = d.fp_total >= DEBUG_FP_RING ? d.fp_head : 0;
    int32_t listed = 0;
    // The walk is oldest first and stops at `count`, so when more records match, the newest are
    // the ones left out. To see recent frames, raise the count or set frame_lo.
    for (uint64_t k = 0; ring && k < available && listed < count; ++k) {
        const DebugFpRecord& r = ring[(k + start) % DEBUG_FP_RING];
        // Both frame limits are inclusive, and a negative or absent one does not restrict the
        // list. Equal limits pick out a single frame.
        if (frame_lo >= 0 && r.frame < uint32_t(frame_lo)) continue;
        if (frame_hi >= 0 && r.frame > uint32_t(frame_hi)) continue;
        // Values are tied to keys by their position in `v`. Entries 0, 1, 4 and 6 are printed as
        // 16-digit hex, the others in decimal.
        t.add("%s{\"frame\":%u,\"wr\":\"0x%016llx\",\"pc\":\"0x%016llx\",\"wc\":%llu,\"ws\":%llu,\"mmio\":\"0x%016llx\","
              "\"mc\":%llu,\"sp\":\"0x%016llx\",\"sc\":%llu,\"qc\":%llu,\"cyc\":%llu}",
              listed ? "," : "", r.frame, (unsigned long long)r.v[0], (unsigned long long)r.v[1],
              (unsigned long long)r.v[2], (unsigned long long)r.v[3], (unsigned long long)r.v[4],
              (unsigned long long)r.v[5], (unsigned long long)r.v[6], (unsigned long long)r.v[7],
              (unsigned long long)r.v[8], (unsigned long long)r.cycle);
        ++listed;
    }
    t.add("]}\n");
    send_bulk(t);
}

extern "C" void handle_get_registers(int id, const char*) {
    const CPUState* cpu = g_recorder_cpu;
    if (!cpu) return send_error(id, "no cpu");
    ReplyText t(4096);
    if (!t.ok()) return send_error(id, "alloc failed");
    t.add("{\"id\":%d,\"ok\":true,\"frame\":%llu,\"gpr\":", id, (unsigned long long)g_frame_count);
    size_t pos = t.size();
    append_word_array(t.data(), t.capacity(), &pos, cpu->gpr, 32);
    t.set_size(pos);
    // Indexes 12, 13 and 14 are the MIPS status, cause and exception PC registers.
    t.add(",\"hi\":\"0x%08X\",\"lo\":\"0x%08X\",\"cop0_sr\":\"0x%08X\",\"cop0_cause\":\"0x%08X\",\"cop0_epc\":\"0x%08X\","
          "\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pc\":\"0x%08X\"}",
          cpu->hi, cpu->lo, cpu->cop0[12], cpu->cop0[13], cpu->cop0[14], i_stat, i_mask, cpu->pc);
    send_bulk(t);
}

extern "C" void handle_read_ram(int id, const char* line) {
    uint32_t addr = 0;
    if (!json_get_hex(line, "addr", &addr)) return send_error(id, "missing addr");
    int32_t len = json_get_int_min(line, "len", 1, 1);
    if (len < 2) len = 1;
    // Caps the length at the size of RAM, which also bounds the reply buffer. The start address is
    // not tied to RAM: bytes go through the bus peek, so device registers and other regions can be
    // dumped as well.
    if (uint32_t(len) > g_psx_ram_size) len = int32_t(g_psx_ram_size);
    ReplyText t(size_t(len) * 2 + 256);
    if (!t.ok()) return send_error(id, "alloc failed");
    t.add("{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"", id, addr, len);
    static const char digits[] = "0123456789abcdef";
    // Digits are written straight into the reply buffer, past the end of the text. The size is
    // corrected once after the loop, and the closing text must not be added before that.
    char* out = t.data() + t.size();
    uint32_t word_addr = 0, word = 0;
    bool have_word = false;
    for (int32_t i = 0; i < len; ++i) {
        const uint32_t a = addr + uint32_t(i);  // wraps in 32 bits as the bus does
        // A word is fetched once and then serves the bytes that fall in it. Four bytes from
        // 0x80010002 need two fetches, at 0x80010000 and 0x80010004. `have_word` is needed because
        // word_addr starts at 0 and would otherwise match address 0 before anything was read.
        if (!have_word || (a & ~3u) != word_addr) {
            word_addr = a & ~3u;
            word = debug_bus_peek_word(word_addr);
            have_word = true;
        }
        const uint8_t b = uint8_t(word >> ((a & 3u) * 8));
        *out++ = digits[b >> 4];
        *out++ = digits[b & 15];
    }
    t.set_size(t.size() + size_t(len) * 2);
    t.add("\"}");
    send_bulk(t);
}

extern "C" void handle_write_ram(int id, const char* line) {
    uint32_t addr = 0, val = 0;
    if (!json_get_hex(line, "addr", &addr)) return send_error(id, "missing addr");
    if (!json_get_hex(line, "val", &val)) return send_error(id, "missing val");
    // Writes one byte whatever the size of the value: val 0x1234 stores 0x34. Longer patches take
    // one command per byte.
    psx_host_write_byte(addr, val & 0xFFu);
    send_ok(id);
}

extern "C" void handle_mem_words(int id, const char* line) {
    uint32_t addr = 0;
    if (!json_get_hex(line, "addr", &addr)) return send_error(id, "missing addr");
    const int32_t count = clamp_i32(json_get_int(line, "count", 16), 1, 256);
    ReplyText t(size_t(count) * 32 + 256);
    if (!t.ok()) return send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",", id, addr);
    // Words are read whole: an address inside one names the word it begins.
    if (addr & 3u) t.add("\"aligned\":\"0x%08X\",", addr & ~3u);
    t.add("\"words\":[");
    // An unaligned start keeps its low bits in the sum and the peek drops them again. From
    // 0x80010002 the third word is read at 0x80010008.
    for (int32_t i = 0; i < count && t.size() < t.capacity() - 32; ++i)
        t.add("%s\"0x%08X\"", i ? "," : "", debug_bus_peek_word(addr + uint32_t(i) * 4u));
    t.add("]}");
    send_bulk(t);
}

extern "C" void handle_vram_peek(int id, const char* line) {
    int32_t x = json_get_int(line, "x", 0);
    int32_t y = json_get_int(line, "y", 0);
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    const int32_t w = clamp_i32(json_get_int(line, "w", 8), 1, 128);
    const int32_t h = clamp_i32(json_get_int(line, "h", 1), 1, 128);
    // Four hex digits per pixel and one terminator. The largest block, 128 by 128, takes 65,537
    // bytes.
    const size_t size = size_t(w) * size_t(h) * 4 + 1;
    char* hex = static_cast<char*>(std::malloc(size));
    if (!hex) return send_error(id, "alloc failed");
    size_t pos = 0;
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) {
            // The position moves by a fixed four characters, so the value has to fit in 16 bits.
            // Rows follow one another without a separator; a reader splits the text every w * 4
            // digits.
            std::snprintf(hex + pos, size - pos, "%04x", gpu_vram_peek(uint32_t(x) + uint32_t(i), uint32_t(y) + uint32_t(j)));
            pos += 4;
        }
    hex[pos] = '\0';
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"hex\":\"%s\"}", id, x, y, w, h, hex);
    std::free(hex);
}

extern "C" void handle_func_override(int id, const char*) {
    ReplyText t(k_override_buf);
    if (!t.ok()) return send_error(id, "alloc failed");
    // "count" comes from the table itself, so it can exceed the number of entries listed when the
    // reply fills up.
    t.add("{\"id\":%d,\"ok\":true,\"count\":%d,\"overrides\":[", id, s_override_count());
    // Room kept for the closing brackets, so the reply is always whole.
    const size_t limit = k_override_limit;
    int listed = 0;
    for (int index = 0;; ++index) {
        char name[64] = {};
        uint32_t addr = 0;
        uint64_t calls = 0, misses = 0;
        int guarded = 0, credit = 0;
        // The table is walked by index until the getter reports no entry; the count above does not
        // control the loop.
        if (!s_override_get(index, name, sizeof name, &addr, &calls, &misses, &guarded, &credit)) break;
        name[sizeof name - 1] = '\0';
        char escaped[64 * 6 + 1];
        debug_json_escape(name, escaped, sizeof escaped);
        char credit_text[24];
        // The type of "credit" varies: a negative value is sent as the string "self", others as a
        // plain number, so the text carries its own quotes.
        if (credit < 0) std::snprintf(credit_text, sizeof credit_text, "\"self\"");
        else std::snprintf(credit_text, sizeof credit_text, "%d", credit);
        const size_t before = t.size();
        const bool fit = t.add("%s{\"id\":\"%s\",\"addr\":\"0x%08X\",\"calls\":%llu,\"guard_misses\":%llu,\"guarded\":%d,"
                               "\"credit\":%s}",
                               listed ? "," : "", escaped, addr, (unsigned long long)calls, (unsigned long long)misses,
                               guarded, credit_text);
        // An entry that does not fit, or that reaches into the last 256 bytes, is removed whole.
        // `before` was taken ahead of its comma, so the list still ends on a complete entry.
        if (!fit || t.size() >= limit) {
            t.cut(before);
            break;
        }
        ++listed;
    }
    t.add("]}");
    send_bulk(t);
}
