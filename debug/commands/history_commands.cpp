// Frame history ring readers and the RAM regions each frame record copies.
// The readers never allocate the ring: one never touched holds no frame.
#include <cstring>

#include "debug/commands/command_text.h"
#include "debug/recorders/recorders.h"
#include "debug/server/debug_handlers.h"
#include "debug/server/debug_server_core.h"
#include "debug/server/debug_startup.h"

using debug_cmd::ReplyText;

namespace {

// The range is inclusive and the test uses >=, so start 0 with end 199 passes as exactly 200
// frames and end 200 is refused. The reply buffers of both range handlers are sized from this
// limit, so raising it means enlarging them too.
constexpr int64_t k_range_max = 200;
// Length of one captured RAM region. It bounds the readable length, the region's end and the hex
// buffer in handle_read_frame_ram, so it has to agree with the size of each snapshot array in the
// record.
constexpr uint32_t k_snapshot_bytes = 128;

// The text goes into the JSON unescaped, so callers must pass plain literals without quotes or
// backslashes.
void send_error(int id, const char* text) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, text); }

// Inclusive span of frame numbers the ring can hold. An empty history also has oldest and newest
// at 0, so only count tells it apart from a history holding just frame 0.
struct Window {
    uint64_t count, oldest, newest;
    // The sign is tested before the casts, so a negative frame is never compared as a huge
    // unsigned number.
    bool holds(int64_t f) const { return count > 0 && f >= 0 && uint64_t(f) >= oldest && uint64_t(f) <= newest; }
};

Window window() {
    // Read once, so the three values describe the same moment. If the ring had 100 slots, a count
    // of 105 would give oldest 5 and newest 104.
    const uint64_t count = g_debug_rec.history_count;
    return {count, count > DEBUG_FRAME_HISTORY ? count - DEBUG_FRAME_HISTORY : 0, count ? count - 1 : 0};
}

const DebugFrameRecord* ring() {
    return static_cast<const DebugFrameRecord*>(debug_ring_peek(DEBUG_RING_FRAME_HISTORY));
}

// Maps any frame number to some slot, including frames long overwritten or not yet recorded.
// Callers must check the window first, and the record's own frame number where they need to be
// sure whose data it is.
const DebugFrameRecord* slot_of(const DebugFrameRecord* r, uint64_t f) { return r ? &r[f % DEBUG_FRAME_HISTORY] : nullptr; }

// The record of frame f when the window holds f and the record is that frame's.
const DebugFrameRecord* held(const DebugFrameRecord* r, const Window& w, int64_t f) {
    if (!w.holds(f)) return nullptr;
    const DebugFrameRecord* rec = slot_of(r, uint64_t(f));
    // The record keeps a 32-bit frame number, so the wanted one is narrowed before comparing. A
    // slot still holding another frame's data counts as absent.
    return rec && rec->frame == uint32_t(f) ? rec : nullptr;
}

// start and end of frame_range and frame_timeseries; false after an error reply.
bool read_range(int id, const char* line, int32_t* start, int32_t* end) {
    *start = json_get_int(line, "start", -1);
    *end = json_get_int(line, "end", -1);
    // A missing field and a negative one end up in the same error, because the default is -1.
    if (*start < 0 || *end < 0) {
        send_error(id, "missing start/end");
        return false;
    }
    // An end before start gives a negative difference and passes. The callers' loops then run zero
    // times and reply with an empty array.
    if (int64_t(*end) - int64_t(*start) >= k_range_max) {
        send_error(id, "max 200 frames per request");
        return false;
    }
    return true;
}

}  // namespace

extern "C" void handle_history(int id, const char*) {
    const Window w = window();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%llu,\"oldest\":%llu,\"newest\":%llu}", id,
                          (unsigned long long)w.count, (unsigned long long)w.oldest, (unsigned long long)w.newest);
}

// Does the steps of held() separately, so that a frame outside the window and a slot holding
// another frame get different error texts.
extern "C" void handle_get_frame(int id, const char* line) {
    const int32_t frame = json_get_int(line, "frame", -1);
    if (frame < 0) return send_error(id, "missing frame");
    const Window w = window();
    const DebugFrameRecord* r = ring();
    // With the ring known to be non-null here, slot_of cannot return null below.
    if (!w.holds(frame) || !r) return send_error(id, "frame not in buffer");
    const DebugFrameRecord& f = *slot_of(r, uint64_t(frame));
    if (f.frame != uint32_t(frame)) return send_error(id, "frame record mismatch");
    ReplyText t(8192);
    if (!t.ok()) return send_error(id, "alloc failed");
    // The recorded name may fill its array without a terminator, so it is copied into a buffer one
    // byte longer and terminated there.
    char func[sizeof f.last_func + 1];
    std::memcpy(func, f.last_func, sizeof f.last_func);
    func[sizeof f.last_func] = '\0';
    char escaped[sizeof func * 6];
    debug_json_escape(func, escaped, sizeof escaped);
    // The display fields are reinterpreted as signed 16-bit values, so a stored 0xFFF0 prints as
    // -16.
    t.add("{\"id\":%d,\"ok\":true,\"frame\":%u,\"verify_pass\":%d,\"diff_count\":%d,\"cop0_sr\":\"0x%08X\","
          "\"cop0_cause\":\"0x%08X\",\"cop0_epc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\","
          "\"display\":{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"disabled\":%u},\"pad_buttons\":\"0x%04X\","
          "\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\",\"dispatch_count\":%u,\"total_dispatches\":%llu,"
          "\"last_func\":\"%s\",\"gpr\":",
          id, f.frame, f.verify, int32_t(f.zero0), f.sr, f.cause, f.epc, f.i_stat, f.i_mask, int16_t(f.disp_x),
          int16_t(f.disp_y), int16_t(f.disp_w), int16_t(f.disp_h), f.display_off, f.pad_buttons, f.sio_stat, f.sio_ctrl,
          f.dispatch_count, (unsigned long long)f.total_dispatches, escaped);
    // append_word_array writes straight into the reply's buffer and moves pos. The new length must
    // be handed back before the next add, or the closing brace would not land after the array.
    size_t pos = t.size();
    append_word_array(t.data(), t.capacity(), &pos, f.gpr, 32);
    t.set_size(pos);
    t.add("}");
    debug_server_send_line(t.text());
}

// Each requested frame gets an entry, held or not. With no ring, held() returns null throughout
// and the reply is still well formed, with every frame marked unavailable.
extern "C" void handle_frame_range(int id, const char* line) {
    int32_t start = 0, end = 0;
    if (!read_range(id, line, &start, &end)) return;
    // 200 entries of 256 bytes plus 256 for the surrounding text.
    ReplyText t(51456);
    if (!t.ok()) return send_error(id, "alloc failed");
    const Window w = window();
    const DebugFrameRecord* r = ring();
    t.add("{\"id\":%d,\"ok\":true,\"frames\":[", id);
    // The counter is 64-bit because end may be 2147483647, where incrementing a 32-bit counter
    // would overflow before the loop could stop.
    for (int64_t f = start; f <= end; ++f) {
        const char* sep = f > start ? "," : "";
        if (const DebugFrameRecord* rec = held(r, w, f))
            t.add("%s{\"frame\":%lld,\"verify\":%d,\"sr\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"pad\":\"0x%04X\"}", sep,
                  (long long)f, rec->verify, rec->sr, rec->i_stat, rec->pad_buttons);
        else
            t.add("%s{\"frame\":%lld,\"available\":false}", sep, (long long)f);
    }
    t.add("]}");
    debug_server_send_line(t.text());
}

// A frame that is not held becomes null instead of being skipped, so element i of ts is always
// frame start + i.
extern "C" void handle_frame_timeseries(int id, const char* line) {
    int32_t start = 0, end = 0;
    if (!read_range(id, line, &start, &end)) return;
    // 200 entries of 320 bytes plus 256 for the surrounding text.
    ReplyText t(64256);
    if (!t.ok()) return send_error(id, "alloc failed");
    const Window w = window();
    const DebugFrameRecord* r = ring();
    t.add("{\"id\":%d,\"ok\":true,\"ts\":[", id);
    for (int64_t f = start; f <= end; ++f) {
        const char* sep = f > start ? "," : "";
        if (const DebugFrameRecord* rec = held(r, w, f))
            t.add("%s{\"f\":%lld,\"v\":%d,\"sr\":\"0x%08X\",\"ist\":\"0x%08X\",\"imk\":\"0x%08X\",\"pad\":\"0x%04X\","
                  "\"dc\":%u}",
                  sep, (long long)f, rec->verify, rec->sr, rec->i_stat, rec->i_mask, rec->pad_buttons,
                  rec->dispatch_count);
        else
            t.add("%snull", sep);
    }
    t.add("]}");
    debug_server_send_line(t.text());
}

// Scans from oldest to newest and stops at the first record whose verify is 0. Only frames still
// in the ring are seen, so a failure already overwritten is not reported, and an empty or absent
// ring answers "no failures found".
extern "C" void handle_first_failure(int id, const char*) {
    const Window w = window();
    const DebugFrameRecord* r = ring();
    // Without the count test an empty history would still visit slot 0, since oldest and newest
    // are both 0.
    for (uint64_t f = w.oldest; r && w.count > 0 && f <= w.newest; ++f) {
        const DebugFrameRecord& rec = *slot_of(r, f);
        if (rec.frame == uint32_t(f) && rec.verify == 0) {
            debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu,\"diff_count\":%d,\"message\":\"the first frame that failed its check\"}", id, (unsigned long long)f,
                                  int32_t(rec.zero0));
            return;
        }
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":-1,\"diff_count\":0,\"message\":\"no failures found\"}", id);
}

extern "C" void handle_read_frame_ram(int id, const char* line) {
    const int32_t frame = json_get_int(line, "frame", -1);
    if (frame < 0) return send_error(id, "missing frame");
    const auto* r = static_cast<const DebugFrameRecord*>(debug_ring_get(DEBUG_RING_FRAME_HISTORY));
    if (!r) return send_error(id, "ring buffer not allocated");
    uint32_t addr = 0;
    if (!json_get_hex(line, "addr", &addr)) return send_error(id, "missing addr");
    int32_t len = json_get_int_min(line, "len", 1, 1);
    // Together with the next line this keeps len within 1..128. The reply carries the adjusted
    // length, so a caller asking for more can see that it got less.
    if (len < 2) len = 1;
    if (len > int32_t(k_snapshot_bytes)) len = int32_t(k_snapshot_bytes);
    if (!window().holds(frame)) return send_error(id, "frame not in buffer");
    const DebugFrameRecord& rec = *slot_of(r, uint64_t(frame));
    // In 64 bits: a region near the top of the address space must not let
    // addr + len wrap past its end.
    int region = -1;
    // The first region containing the whole span wins, and a base of 0 marks an unused one. With
    // base 0x80010000 and addr 0x80010070, a len of 16 ends exactly at the region's end and fits,
    // while 17 does not. The bases come from the record, so a later set_snapshot does not change
    // how an old frame is read.
    for (int i = 0; i < 4 && region < 0; ++i) {
        const uint64_t base = rec.snapshot_addr[i];
        if (base != 0 && base <= addr && uint64_t(addr) + uint64_t(len) <= base + k_snapshot_bytes) region = i;
    }
    if (region < 0) return send_error(id, "address not in any snapshot region for this frame");
    // The match above guarantees addr is not below the base, so the unsigned difference is the
    // offset into the copy, 0x70 in that example.
    const uint8_t* bytes = rec.snapshot[region] + (addr - rec.snapshot_addr[region]);
    char hex[k_snapshot_bytes * 2 + 1];
    static const char digits[] = "0123456789abcdef";
    for (int32_t i = 0; i < len; ++i) {
        hex[2 * i] = digits[bytes[i] >> 4];
        hex[2 * i + 1] = digits[bytes[i] & 15];
    }
    hex[2 * len] = '\0';
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%d,\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"%s\"}", id, frame,
                          addr, len, hex);
}

// Address 0 switches the slot off, in line with the reader treating a base of 0 as unused. The
// slot is range-checked first because it indexes both arrays directly.
extern "C" void handle_set_snapshot(int id, const char* line) {
    const int32_t slot = json_get_int(line, "slot", -1);
    if (slot < 0 || slot > 3) return send_error(id, "invalid slot (0-3)");
    uint32_t addr = 0;
    if (!json_get_hex(line, "addr", &addr)) return send_error(id, "missing addr");
    g_debug_rec.snapshot_addrs[slot] = addr;
    g_debug_rec.snapshot_active[slot] = addr != 0 ? 1 : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\"}", id, slot, addr);
}

extern "C" void handle_get_snapshots(int id, const char*) {
    char text[512];
    // pos sums the lengths snprintf reports, which is right only while nothing is cut. Four
    // entries of about 42 characters and the header come to roughly 210, well inside 512.
    size_t pos = size_t(std::snprintf(text, sizeof text, "{\"id\":%d,\"ok\":true,\"snapshots\":[", id));
    for (int i = 0; i < 4; ++i)
        pos += size_t(std::snprintf(text + pos, sizeof text - pos, "%s{\"slot\":%d,\"addr\":\"0x%08X\",\"active\":%u}",
                                    i ? "," : "", i, g_debug_rec.snapshot_addrs[i], g_debug_rec.snapshot_active[i]));
    std::snprintf(text + pos, sizeof text - pos, "]}");
    debug_server_send_line(text);
}
