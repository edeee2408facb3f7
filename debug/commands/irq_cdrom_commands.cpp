// Interrupt controller, video timing, root counters and the CD-ROM controller
// with its three history rings. Only the three clears change anything.
#include <cstdint>
#include <cstdlib>

#include "debug/commands/device_handlers.h"
#include "debug/commands/device_text.h"
#include "debug/recorders/recorders.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/timers/timers.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"

using debug_cmd::clamp_i32;
using debug_cmd::ReplyText;
using debug_cmd::send_error;

namespace {

// uint64_t is unsigned long on some 64-bit platforms, while %llu takes unsigned long long. Casting
// through this name keeps the 64-bit arguments and their formats in step in the variadic calls
// below.
typedef unsigned long long ull;

// Slot counts handed to the ring helpers together with the ring pointers the controller returns. A
// ring resized in the controller needs the same change here, or the dumps would look for records
// in the wrong slots.
constexpr uint64_t k_sector_ring = 8192;
constexpr uint64_t k_command_ring = 8192;
constexpr uint64_t k_trace_ring = 65536;

// Upper and lower case are different events: 'S' is a delivered sector and 's' a skipped one, 'D'
// is dma and 'd' a cdda sector. A letter without a case still yields a printable word, so its
// record stays in the dump.
const char* event_kind(uint8_t letter) {
    switch (letter) {
        case 'A': return "xa_audio";
        case 'C': return "cmd";
        case 'D': return "dma";
        case 'F': return "fire_irq";
        case 'I': return "set_irq";
        case 'N': return "init";
        case 'O': return "overwrite";
        case 'P': return "int1_lost";
        case 'R': return "read";
        case 'S': return "sector";
        case 'W': return "write";
        case 'X': return "xa_unsupported";
        case 'a': return "xa_skip";
        case 'd': return "cdda_sector";
        case 'f': return "irq_masked";
        case 's': return "sector_skip";
        default: return "unknown";
    }
}

const char* command_kind(uint8_t letter) { return letter == 'C' ? "exec" : letter == 'Q' ? "queued" : "unknown"; }

// frame_lo / frame_hi: -1 (the default) is no bound.
struct FrameBounds {
    // Both bounds are inclusive: lo 100 and hi 100 pass frame 100 alone, and a lo above hi passes
    // nothing.
    int32_t lo, hi;
    // A missing key and an explicit -1 mean the same. Other negative values do count as bounds: a
    // lo of -5 passes every frame, a hi of -5 rejects every frame.
    explicit FrameBounds(const char* line)
        : lo(json_get_int(line, "frame_lo", -1)), hi(json_get_int(line, "frame_hi", -1)) {}
    // Compares in 64 bits because frame is unsigned and the bounds are signed. Frame 3000000000
    // would turn negative as an int32_t and fail a lo of 100, whereas here it passes.
    bool pass(uint32_t frame) const {
        if (lo != -1 && int64_t(frame) < int64_t(lo)) return false;
        if (hi != -1 && int64_t(frame) > int64_t(hi)) return false;
        return true;
    }
};

}  // namespace

extern "C" void handle_irq_state(int id, const char*) {
    // The recorder's CPU pointer can be null, and the status register then reads as 0. IEc, IM2
    // and BEV in the reply are 0 in that case too, which looks the same as a CPU with those bits
    // clear.
    const uint32_t sr = g_recorder_cpu ? g_recorder_cpu->cop0[12] : 0;
    // The pending word is i_stat masked by i_mask, so a raised but masked interrupt shows in
    // i_stat alone. The three flags are bits 0, 10 and 22 of the status register: 0x00400401 gives
    // 1 for each of them.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pending\":\"0x%08X\","
        "\"cop0_sr\":\"0x%08X\",\"IEc\":%u,\"IM2\":%u,\"BEV\":%u,\"dpcr\":\"0x%08X\",\"dicr\":\"0x%08X\"}",
        id, i_stat, i_mask, i_stat & i_mask, sr, sr & 1u, (sr >> 10) & 1u, (sr >> 22) & 1u, dma_get_dpcr(),
        dma_get_dicr());
}

extern "C" void handle_vblank_rate(int id, const char*) {
    // Arguments are matched to the keys by position alone, so a new key needs its value at the
    // same place in the list. The PAL or NTSC word is worked out at the moment of the reply, not
    // stored.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"cycle_paced_raise\":%llu,\"delivered\":%llu,\"pollhack_raise\":%llu,"
        "\"doff_min\":%d,\"doff_max\":%d,\"doff_cnt\":%u,\"video_standard\":\"%s\",\"vblank_cycles\":%u,"
        "\"hblank_cycles\":%u,\"lines_per_frame\":%u,\"video_standard_changes\":%u}",
        id, ull(g_vblank_raise_count), ull(g_vblank_deliver_count), ull(g_pollhack_vblank_count), g_doff_min_last,
        g_doff_max_last, uint32_t(g_doff_cnt_last), psx_video_timing_is_pal() ? "PAL" : "NTSC", g_psx_vblank_cycles,
        g_psx_hblank_cycles, g_psx_lines_per_frame, psx_video_timing_generation());
}

extern "C" void handle_cycles_to_next_event(int id, const char*) {
    const uint32_t next = cycles_to_next_event();
    // One read of the mask serves both the printed i_mask and the four device queries, so the
    // per-device cycle counts belong to the mask shown beside them.
    const uint32_t mask = i_mask;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"cycles_to_next_event\":%u,"
        "\"timers\":%u,\"cdrom\":%u,\"dma\":%u,\"sio\":%u}",
        id, i_stat, mask, next, timers_cycles_to_irq(mask), cdrom_cycles_to_irq(mask), dma_cycles_to_irq(mask),
        sio_cycles_to_irq(mask));
}

extern "C" void handle_timers_state(int id, const char*) {
    uint16_t counters[3] = {}, targets[3] = {};
    uint32_t modes[3] = {}, lines[3] = {}, fracs[3] = {};
    // The order here is counters, modes, targets, unlike the declarations above. Counters and
    // targets have the same type, so swapping those two would compile and quietly exchange the
    // values in the reply.
    timers_get_snapshot(counters, modes, targets, lines, fracs);
    // An entry is under 100 characters at its widest, so three of them with the opening and
    // closing fit well within 1024.
    ReplyText t(1024);
    if (!t.ok()) return send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"timers\":[", id);
    // The comma goes before an entry and is left out for channel 0, which keeps the array valid
    // without a trailing comma. The mode is masked to 16 bits to match its four hex digits.
    for (int ch = 0; ch < 3; ++ch)
        t.add("%s{\"ch\":%d,\"counter\":%u,\"mode\":\"0x%04X\",\"target\":%u,\"irq_line\":%d,\"frac\":%u}", ch ? "," : "",
              ch, counters[ch], modes[ch] & 0xFFFFu, targets[ch], int32_t(lines[ch]), fracs[ch]);
    t.add("]}");
    debug_server_send_line(t.text());
}

extern "C" void handle_cdrom_state(int id, const char*) {
    CdromDebugSnapshot s{};
    cdrom_debug_snapshot(&s);
    const int64_t due = s.cycles_to_pending;
    // The 64-bit distance is squeezed into the %d the reply uses. An overdue event of -20 shows as
    // 0, and 5000000000 shows as 2147483647 instead of wrapping to an unrelated number.
    const int32_t delay = due <= 0 ? 0 : due > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(due);
    // The seq key carries trace_total, the number that handle_cdrom_trace_dump also works from, so
    // a client can relate this state to the trace. The pending delay is the clamped value from
    // above, not the raw snapshot field.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"seq\":%llu,\"has_disc\":%u,\"index\":%u,\"stat\":\"0x%02X\",\"request\":\"0x%02X\","
        "\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\",\"mode\":\"0x%02X\",\"param_count\":%d,"
        "\"response_read\":%d,\"response_count\":%d,\"sector_available\":%d,\"sector_read_pos\":%d,"
        "\"sector_size\":%d,\"reading\":%d,\"read_msf\":[%d,%d,%d],\"read_cmd\":\"0x%02X\",\"read_delay\":%d,"
        "\"read_hold_cycles\":%llu,\"read_hold_events\":%llu,\"int1_pended\":%llu,\"int1_lost\":%llu,"
        "\"int1_pending_now\":%u,\"accel_consumer_waits\":%llu,\"accel_consumer_wait_cycles\":%llu,"
        "\"ring_starved\":%llu,\"ring_dropped\":%llu,\"filter_file\":%u,\"filter_channel\":%u,\"muted\":%u,"
        "\"seek_msf\":[%u,%u,%u],\"pending\":{\"cmd\":\"0x%02X\",\"active\":%d,\"delay\":%d,\"phase\":%d},"
        "\"last_sector\":{\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\",\"have_raw\":%u},"
        "\"i_stat\":\"0x%08X\"}",
        id, ull(s.trace_total), s.disc_present, s.index_reg, s.stat_reg, s.request_reg, s.irq_enable, s.irq_flag,
        s.mode_reg, s.param_count, s.response_read, s.response_count, s.sector_available, s.fifo_position,
        s.fifo_size, s.reading, s.read_min, s.read_sec, s.read_sect, s.read_cmd, s.read_delay, ull(s.read_hold_cycles),
        ull(s.read_hold_events), ull(s.int1_pended), ull(s.int1_lost), unsigned(s.pending_dataready),
        ull(s.consumer_waits), ull(s.consumer_wait_cycles), ull(s.ring_starved), ull(s.ring_dropped), s.filter_file,
        s.filter_channel, s.muted, s.seek_min, s.seek_sec, s.seek_sect, s.pending_cmd, s.pending_active, delay,
        s.pending_phase, s.last_lba, s.last_size, uint32_t(s.last_frame), s.last_mode, s.last_have_raw, s.i_stat);
}

extern "C" void handle_cdrom_sector_dump(int id, const char* line) {
    const int32_t offset = json_get_int(line, "offset", 0);
    // A len of 5000 becomes 2340 and a missing one 128. The upper limit also bounds the allocation
    // below, so it must stay in place if the default changes.
    const uint32_t len = uint32_t(clamp_i32(json_get_int_min(line, "len", 128, 1), 1, 2340));
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(len));
    if (!bytes) return send_error(id, "oom");
    CdromLastSectorInfo info{};
    // A negative offset starts at 0, and the reply reports this adjusted offset rather than the
    // requested one.
    const uint32_t from = offset < 0 ? 0 : uint32_t(offset);
    // The copy may return fewer bytes than asked for. The reply's len and the hex text both follow
    // copied, so the unfilled rest of the buffer is not printed.
    const uint32_t copied = cdrom_debug_copy_last_sector(from, len, bytes, &info);
    // Two hex digits for a byte plus 512 for the keys around them: 128 copied bytes give a text of
    // 768.
    ReplyText t(size_t(copied) * 2 + 512);
    if (!t.ok()) {
        // From the malloc on, each way out has to release bytes, and this early return is one of
        // them.
        std::free(bytes);
        return send_error(id, "oom");
    }
    t.add("{\"id\":%d,\"ok\":true,\"current\":{\"available\":%d,\"read_pos\":%d,\"size\":%d},\"last\":{\"lba\":%d,"
          "\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\",\"have_raw\":%u},\"offset\":%u,\"len\":%u,\"hex\":\"",
          id, info.fifo_has_data, info.fifo_position, info.fifo_size, info.last_lba, info.last_size,
          uint32_t(info.last_frame), info.last_mode, info.have_raw, from, copied);
    for (uint32_t i = 0; i < copied; ++i) t.add("%02x", bytes[i]);
    t.add("\"}");
    // The text holds its own hex copy by now, so the raw bytes can go before the reply is sent.
    std::free(bytes);
    debug_server_send_line(t.text());
}

extern "C" void handle_cdrom_sector_history(int id, const char* line) {
    const int32_t count = clamp_i32(json_get_int(line, "count", 64), 1, 8192);
    uint32_t want = 0;
    // An lba of 0x80000000 or more cannot be a non-negative int32_t. It switches the filter off,
    // so the dump then lists sectors of any address instead of comparing against a negative
    // number.
    const bool filter = debug_cmd::hex_key_or_zero(line, "lba", &want) && want < 0x80000000u;
    // The 760 is the budget for one record and is passed on to the dump helper as well, so the two
    // must change together. The default count of 64 reserves 64 * 760 + 256 = 48896.
    ReplyText t(size_t(count) * 760 + 256);
    if (!t.ok()) return send_error(id, "oom");
    const CdromSectorHistoryRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_sector_history(&ring);
    debug_cmd::send_ring_dump(
        t, id, ring, total, k_sector_ring, debug_cmd::ring_oldest(total, k_sector_ring), true, uint64_t(count), 760,
        [&](const CdromSectorHistoryRecord& r, const char* sep) {
            // The callback's result steers the dump: 0 means the record was filtered out and
            // nothing was written, 1 that it was written, and -1 that the text had no room for it.
            if (filter && r.lba != int32_t(want)) return 0;
            // Limits the loop to the bytes the excerpt array holds. The bytes_len key still
            // reports the recorded length, so it can be larger than the number of bytes in hex.
            const uint32_t n = r.excerpt_len < sizeof r.excerpt ? r.excerpt_len : uint32_t(sizeof r.excerpt);
            if (!t.add("%s{\"seq\":%llu,\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\",\"have_raw\":%u,"
                       "\"raw_mode\":\"0x%02X\",\"xa_file\":%u,\"xa_channel\":%u,\"xa_submode\":\"0x%02X\","
                       "\"xa_coding\":\"0x%02X\",\"data_delivered\":%u,\"xa_audio_delivered\":%u,\"skip_reason\":%u,"
                       "\"bytes_len\":%u,\"hex\":\"",
                       sep, ull(r.seq), r.lba, r.length, uint32_t(r.frame), r.mode_reg, r.have_raw, r.header_mode,
                       r.subheader[0], r.subheader[1], r.subheader[2], r.subheader[3], r.delivered, r.xa_decoded,
                       r.xa_filtered, unsigned(r.excerpt_len)))
                return -1;
            // Bytes only while the text stays 3 short of the end: the closing always fits.
            for (uint32_t i = 0; i < n && t.room() > 3 + 2; ++i) t.add("%02x", r.excerpt[i]);
            return t.add("\"}") ? 1 : -1;
        });
}

extern "C" void handle_cdrom_sector_history_clear(int id, const char*) {
    // The clear is done before the acknowledgement goes out, so a client that has the reply can
    // count on later dumps starting afresh.
    cdrom_debug_clear_sector_history();
    send_ok(id);
}

extern "C" void handle_cdrom_command_history(int id, const char* line) {
    const int32_t count = clamp_i32(json_get_int(line, "count", 128), 1, 8192);
    const FrameBounds frames(line);
    // Same scheme as the sector history with 800 for a record: the default of 128 reserves 102656.
    ReplyText t(size_t(count) * 800 + 256);
    if (!t.ok()) return send_error(id, "oom");
    const CdromCommandRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_command_history(&ring);
    debug_cmd::send_ring_dump(
        t, id, ring, total, k_command_ring, debug_cmd::ring_oldest(total, k_command_ring), true, uint64_t(count), 800,
        [&](const CdromCommandRecord& r, const char* sep) {
            // The frame test comes before any text is added, because a skipped record must leave
            // no separator behind.
            if (!frames.pass(uint32_t(r.frame))) return 0;
            if (!t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"kind\":\"%s\",\"cmd\":\"0x%02X\",\"param_count\":%u,"
                       "\"params\":[",
                       sep, ull(r.seq), ull(r.cycle), uint32_t(r.frame), command_kind(r.kind), r.command, r.param_count))
                return -1;
            // The count key shows what was recorded, while the list stops at 16 values, so 20
            // recorded parameters would print 20 and list 16.
            const uint32_t np = r.param_count < 16 ? r.param_count : 16;
            for (uint32_t i = 0; i < np && t.room() > 96; ++i) t.add("%s\"0x%02X\"", i ? "," : "", r.params[i]);
            // Closes the parameter array and carries on up to the opening of the response array.
            // The room test above can end the parameters early, and this add then decides whether
            // the record fits at all.
            if (!t.add("],\"stat\":\"0x%02X\",\"request\":\"0x%02X\",\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\","
                       "\"mode\":\"0x%02X\",\"seek_msf\":[%u,%u,%u],\"read_msf\":[%u,%u,%u],\"read_cmd\":\"0x%02X\","
                       "\"reading\":%u,\"pending_cmd\":\"0x%02X\",\"pending\":%u,\"queued_cmd\":\"0x%02X\",\"queued\":%u,"
                       "\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"response\":[",
                       r.stat_reg, r.request_reg, r.irq_enable, r.irq_flag, r.mode_reg, r.seek_min, r.seek_sec,
                       r.seek_sect, r.read_min, r.read_sec, r.read_sect, r.read_cmd, r.reading, r.pending_cmd,
                       r.pending_active, r.queued_cmd, r.queued_valid, uint32_t(r.func_addr), uint32_t(r.store_pc),
                       uint32_t(r.i_stat)))
                return -1;
            // The response list has the same limit of 16. A byte takes at most 7 characters with
            // its comma, so stopping at 16 or less leaves room for the closing bracket and brace.
            const uint32_t nr = r.response_count < 16 ? r.response_count : 16;
            for (uint32_t i = 0; i < nr && t.room() > 16; ++i) t.add("%s\"0x%02X\"", i ? "," : "", r.response[i]);
            return t.add("]}") ? 1 : -1;
        });
}

extern "C" void handle_cdrom_command_history_clear(int id, const char*) {
    cdrom_debug_clear_command_history();
    send_ok(id);
}

extern "C" void handle_cdrom_trace_dump(int id, const char* line) {
    const int32_t count = clamp_i32(json_get_int(line, "count", 256), 1, 65536);
    const FrameBounds frames(line);
    // The largest request, 65536 records, reserves about 42 MB, the default of 256 about 164 KB. A
    // failed allocation is answered with an error.
    ReplyText t(size_t(count) * 640 + 256);
    if (!t.ok()) return send_error(id, "oom");
    const CdromTraceRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_trace(&ring);
    // The start comes from count before the frame bounds are looked at. The bounds therefore thin
    // out the stretch from this start on and do not make the dump reach further back for matches.
    const uint64_t from = debug_cmd::ring_tail_start(total, k_trace_ring, uint64_t(count));
    debug_cmd::send_ring_dump(
        t, id, ring, total, k_trace_ring, from, false, uint64_t(count), 640,
        [&](const CdromTraceRecord& r, const char* sep) {
            if (!frames.pass(uint32_t(r.frame))) return 0;
            // The keys addr, val and w come from the general fields value, value2 and flag for
            // every kind of event, so they have to be read together with kind.
            return t.add("%s{\"seq\":%llu,\"kind\":\"%s\",\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"w\":%u,"
                         "\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"frame\":%u,\"i_stat\":\"0x%08X\",\"index\":%u,"
                         "\"stat\":\"0x%02X\",\"request\":\"0x%02X\",\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\","
                         "\"mode\":\"0x%02X\",\"param\":%u,\"resp_read\":%u,\"resp_count\":%u,\"sector_avail\":%u,"
                         "\"sector_pos\":%d,\"sector_size\":%d,\"pending_cmd\":\"0x%02X\",\"pending\":%u,"
                         "\"pending_delay\":%d,\"reading\":%u,\"read_cmd\":\"0x%02X\",\"read_delay\":%d}",
                         sep, ull(r.seq), event_kind(r.kind), uint32_t(r.value), uint32_t(r.value2), r.flag,
                         uint32_t(r.func_addr), uint32_t(r.store_pc), uint32_t(r.frame), uint32_t(r.i_stat),
                         r.index_reg, r.stat_reg, r.request_reg, r.irq_enable, r.irq_flag, r.mode_reg, r.param_count,
                         r.response_read, r.response_count, r.data_fifo_has_data, r.fifo_pos, r.fifo_size,
                         r.pending_cmd, r.pending_active, r.cycles_to_pending, r.reading, r.read_cmd, r.read_delay)
                       ? 1
                       : -1;
        });
}

extern "C" void handle_cdrom_trace_clear(int id, const char*) {
    cdrom_debug_clear_trace();
    send_ok(id);
}
