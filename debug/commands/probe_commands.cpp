// PC probe arming and dump, the MMIO write, MMIO read and GP1 rings (no
// recorder feeds them, so their dumps are empty), the MMIO read-trace range
// table, the capture freeze frame, and the MDEC and FMV status commands.
#include <cstring>

#include "debug/commands/trace_keys.h"
#include "debug/commands/trace_watch_handlers.h"
#include "debug/recorders/phase_sampler.h"
#include "debug/server/debug_host.h"
#include "debug/server/debug_startup.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/timing/irq.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/diag/hooks.h"

using trace_cmd::count_key;
using trace_cmd::reply_error;
using trace_cmd::reply_sized;

// These handlers read keys from the request line, call the module that owns the data and reply
// under the request's id, some in several sends whose order makes up the JSON. Arming probes
// rebuilds a table that the probe dump later walks. Arming a read range appends to
// g_debug_trace_setup, from which the stats and ranges commands report. The freeze frame is the
// one variable kept in this file; it lasts between requests, and 0 means no freeze. The MDEC and
// FMV commands take a snapshot of the device state and print it.
uint32_t g_capture_freeze_frame = 0;

namespace {

constexpr size_t k_dump_bytes_max = 134217728;

// The MMIO and GP1 dumps: the count sizes the buffer, the other keys are read
// and have nothing to filter. A ring not touched yet is empty, not missing.
void mmio_style_dump(int id, const char* line, const char* missing, bool has_addr,
                     int32_t count_default, int32_t count_max) {
    // Comes before any key is read, so a request made too early gets the caller's own message
    // instead of an empty dump.
    if (!debug_rings_ready()) return reply_error(id, missing);
    uint32_t addr = 0;
    if (has_addr) json_get_hex(line, "addr", &addr);
    json_get_int(line, "frame_lo", 0);
    json_get_int(line, "frame_hi", 0);
    json_get_int(line, "newest", 0);
    // The default of 65536 entries asks for 33554688 bytes. The largest counts go past the cap:
    // 262144 * 512 + 256 is 256 bytes above it, so the next line takes the smaller value.
    const size_t want = size_t(count_key(line, count_default, count_max)) * 512 + 256;
    reply_sized(id, want < k_dump_bytes_max ? want : k_dump_bytes_max, [&](debug_cmd::ReplyText& r) {
        r.add("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0}", id);
    });
}

// The set picked by pc_probe_arm's nd_intro value.
void load_probe_set(int32_t set) {
    // 0 is a valid choice that loads nothing. Each value without a case of its own, such as 1, 9
    // or a negative one, loads the general defaults.
    switch (set) {
        case 0: break;
        case 2: pc_probe_arm_nd_intro_ot_defaults(); break;
        case 3: pc_probe_arm_nd_intro_wood_defaults(); break;
        case 4: pc_probe_arm_nd_intro_depth_defaults(); break;
        case 5: pc_probe_arm_nd_intro_wood_dl_defaults(); break;
        default: pc_probe_arm_nd_intro_defaults(); break;
    }
}

}  // namespace

// ---- PC probes ---------------------------------------------------------------------

extern "C" void handle_pc_probe_arm(int id, const char* line) {
    // Room for 511 characters and the terminator.
    char pcs[512];
    const bool have_pcs = json_get_str(line, "pcs", pcs, sizeof pcs) != nullptr;
    if (debug_request_value_cut()) return;  // a cut list is refused whole, the table untouched
    // Arming replaces the old table instead of adding to it. From here on the former probes are
    // gone, even if the request then fails.
    pc_probe_clear();
    const int32_t n = json_get_int(line, "n", 32);
    // A request for 500 samples is held to 64, and 0 or less becomes 1.
    pc_probe_set_sample_max(uint32_t(debug_cmd::clamp_i32(n, 1, 64)));  // kept even when arming fails
    int32_t nd_intro = 0;
    // int_key tells a missing key from a given 0. Neither loads a set, and both are reported as
    // nd_intro 0.
    if (trace_cmd::int_key(line, "nd_intro", &nd_intro)) load_probe_set(nd_intro);
    else nd_intro = 0;
    // Runs after the set is loaded and without another clear, so a request may give both keys.
    if (have_pcs) pc_probe_parse_list(pcs);
    // Counted after both sources have had their turn, so a list that yields no probe ends here
    // just like a request with neither key. Disarming keeps an earlier armed state from outliving
    // its table.
    if (pc_probe_count() == 0) {
        pc_probe_set_armed(0);
        return reply_error(id, "pc_probe_arm needs pcs=... and/or nd_intro=1..5");
    }
    pc_probe_set_armed(1);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":1,\"n_pcs\":%u,\"sample_max\":%u,\"nd_intro\":%d}", id,
                          pc_probe_count(), pc_probe_sample_max(), nd_intro);
}

extern "C" void handle_pc_probe_dump(int id, const char*) {
    // The reply goes out in pieces: this head, one send per probe, then the tail. An early return
    // in between would leave the client with broken JSON.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"n_pcs\":%u,\"sample_max\":%u,\"samples_n\":0,\"slots\":[",
                          id, pc_probe_armed() ? 1 : 0, pc_probe_count(), pc_probe_sample_max());
    // pc_probe_get's result is dereferenced without a null check, so the index must stay below
    // pc_probe_count.
    for (uint32_t i = 0; i < pc_probe_count(); ++i) {
        const PcProbe& p = *pc_probe_get(i);
        debug_server_send_fmt("%s{\"pc\":\"0x%08X\",\"count\":%llu,\"t0_zero\":%u,\"t0_nonzero\":%u,\"last_t0\":\"0x%08X\","
                              "\"last_fp\":\"0x%08X\",\"last_v0\":\"0x%08X\",\"last_mode\":\"0x%08X\","
                              "\"last_depth\":\"0x%08X\",\"last_ot_base\":\"0x%08X\",\"last_ot_index\":\"0x%08X\","
                              "\"last_frame\":%u}",
                              i ? "," : "", p.pc, (unsigned long long)p.count, p.t0_zero, p.t0_nonzero, p.last_t0,
                              p.last_fp, p.last_v0, p.last_mode, p.last_depth, p.last_ot_base, p.last_ot_index,
                              p.last_frame);
    }
    // Closes the slots and opens a samples array that stays empty, in keeping with the fixed
    // samples_n of 0 in the head.
    debug_server_send_line("],\"samples\":[");
    debug_server_send_line("]}");
}

extern "C" void handle_pc_probe_clear(int id, const char*) {
    pc_probe_clear();
    send_ok(id);
}

// ---- MMIO and GP1 rings ---------------------------------------------------------------

extern "C" void handle_mmio_dump(int id, const char* line) {
    mmio_style_dump(id, line, "mmio trace not initialized", true, 65536, 262144);
}

extern "C" void handle_rtrace_dump(int id, const char* line) {
    mmio_style_dump(id, line, "rtrace not initialized", true, 65536, 262144);
}

extern "C" void handle_gp1_dump(int id, const char* line) {
    // This dump reads no addr key, hence the false. Its default of 4096 entries asks for 2097408
    // bytes, and its maximum of 524288 would need twice the cap.
    mmio_style_dump(id, line, "gp1 trace not initialized", false, 4096, 524288);
}

extern "C" void handle_mmio_clear(int id, const char*) {
    debug_ring_clear(DEBUG_RING_MMIO_TRACE);
    send_ok(id);
}

extern "C" void handle_rtrace_clear(int id, const char*) {
    debug_ring_clear(DEBUG_RING_MMIO_RTRACE);
    send_ok(id);
}

extern "C" void handle_rtrace_stats(int id, const char*) {
    // The totals and sequence numbers are constants because the ring is never fed. Only the
    // capacity and the number of armed ranges are looked up.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":0,\"capacity\":%u,\"oldest_seq\":0,\"newest_seq\":0,\"ranges\":%u}", id,
        debug_ring_info(DEBUG_RING_MMIO_RTRACE)->records, g_debug_trace_setup.mmio_rtrace_range_count);
}

// Nothing consults these ranges: they are stored and listed.
extern "C" void handle_rtrace_arm(int id, const char* line) {
    DebugTraceSetup& t = g_debug_trace_setup;
    // Tested first, so the slot taken below is always a valid index into the range table.
    if (t.mmio_rtrace_range_count >= DEBUG_RTRACE_RANGES_MAX) return reply_error(id, "max ranges reached");
    uint32_t lo = 0, hi = 0;
    if (!json_get_hex(line, "lo", &lo)) return reply_error(id, "missing lo");
    if (!json_get_hex(line, "hi", &hi)) return reply_error(id, "missing hi");
    // The last check before the table changes: a request that fails up to this point uses no slot.
    if (debug_request_value_cut()) return;
    // The old count becomes the slot: with three ranges stored the new one goes into slot 3 and
    // the count becomes 4.
    const uint32_t slot = t.mmio_rtrace_range_count++;
    // Clearing the top three bits turns a MIPS segment address into a physical one, so 0xBF801070
    // and 0x9F801070 are both stored as 0x1F801070. The reply shows the stored values, which may
    // differ from those sent.
    t.mmio_rtrace_ranges[slot][0] = lo & 0x1FFFFFFFu;
    t.mmio_rtrace_ranges[slot][1] = hi & 0x1FFFFFFFu;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%u,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, slot,
                          t.mmio_rtrace_ranges[slot][0], t.mmio_rtrace_ranges[slot][1]);
}

extern "C" void handle_rtrace_ranges(int id, const char*) {
    const DebugTraceSetup& t = g_debug_trace_setup;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%u,\"ranges\":[", id, t.mmio_rtrace_range_count);
    for (uint32_t i = 0; i < t.mmio_rtrace_range_count; ++i) {
        // The comma goes before each range but the first, so an empty table gives a plain [].
        if (i) debug_server_send_line(",");
        debug_server_send_fmt("{\"slot\":%u,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", i, t.mmio_rtrace_ranges[i][0],
                              t.mmio_rtrace_ranges[i][1]);
    }
    debug_server_send_line("]}");
}

// ---- capture freeze ---------------------------------------------------------------------

// Nothing else reads the freeze frame.
extern "C" void handle_capture_freeze(int id, const char* line) {
    // Without the key, or with a negative value, the command only reports. Frame 0 is accepted and
    // lifts the freeze.
    const int32_t frame = json_get_int(line, "frame", -1);
    if (frame >= 0) g_capture_freeze_frame = uint32_t(frame);
    const uint32_t cur = uint32_t(g_frame_count);
    // The freeze frame itself counts as frozen: with 100 set, frame 99 answers 0 and frame 100
    // answers 1. The test for at least 1 keeps the unset value 0 from matching every frame.
    const int frozen = g_capture_freeze_frame >= 1 && g_capture_freeze_frame <= cur;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_frame\":%u,\"cur_frame\":%u,\"frozen\":%d}", id,
                          g_capture_freeze_frame, cur, frozen);
}

// ---- MDEC and FMV -------------------------------------------------------------------------

extern "C" void handle_mdec_state(int id, const char*) {
    MdecDebugState s{};
    mdec_debug_get_state(&s);
    // Several JSON keys differ from the fields behind them: decode_macroblocks is blocks_decoded,
    // decode_blocks is rle_blocks and input_full is reserved_flag. Clients see the keys, so a
    // field can be renamed without touching them.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"command\":\"0x%08X\",\"expected_halfwords\":%u,\"input_count\":%u,"
        "\"output_size\":%u,\"output_pos\":%u,\"output_depth\":%u,\"output_signed\":%u,\"output_bit15\":%u,"
        "\"busy\":%u,\"input_full\":%u,\"enable_dma_in\":%u,\"enable_dma_out\":%u,\"last_status\":\"0x%08X\","
        "\"decode_macroblocks\":%u,\"decode_blocks\":%u,\"decode_stop_reason\":%u,\"decode_input_pos\":%u,"
        "\"decode_input_end\":%u,\"dma_in_words\":%u,\"dma_out_words\":%u,\"dma_read_underflows\":%u,"
        "\"trace_total\":%u}",
        id, s.command, s.expected, s.received, s.output_length, s.output_pos, s.depth, s.signed_out, s.bit15,
        s.receiving, s.reserved_flag, s.data_in_enable, s.data_out_enable, s.last_status, s.blocks_decoded,
        s.rle_blocks, s.result_code, s.consumed, s.given, s.dma_in_words, s.out_words_read, s.empty_reads,
        mdec_debug_get_event_total());
}

// The device keeps no event trace: the window is worked out and stays empty.
extern "C" void handle_mdec_trace(int id, const char* line) {
    const uint64_t total = mdec_debug_get_event_total();
    // The default window is the last 256 events, or all of them when there are fewer. The keys
    // read next may replace either end.
    uint64_t seq_lo = total >= 256 ? total - 256 : 0, seq_hi = total;
    trace_cmd::seq_key(line, "seq_lo", &seq_lo);
    trace_cmd::seq_key(line, "seq_hi", &seq_hi);
    if (seq_hi > total) seq_hi = total;
    // At most the last 4096 sequences count as held: with a total of 10000 the oldest is 5904, so
    // a requested seq_lo of 100 is raised to 5904.
    const uint64_t oldest = total >= 4096 ? total - 4096 : 0;
    if (seq_lo < oldest) seq_lo = oldest;
    const int32_t v = json_get_int(line, "count", 256);
    // The lower bound keeps the buffer below from having size zero, and the upper one holds it to
    // 4096 * 56 = 229376 bytes.
    const uint32_t count = uint32_t(debug_cmd::clamp_i32(v, 1, 4096));
    debug_cmd::ReplyText events(size_t(count) * 56);
    if (!events.ok()) return reply_error(id, "oom");
    // The buffer serves here as raw storage for event records, not as text. Only the number copied
    // is used afterwards, to size the reply; with none copied that leaves 256 bytes, enough for
    // the fixed fields.
    const uint32_t copied = mdec_debug_copy_events(events.data(), count);
    reply_sized(id, size_t(copied) * 384 + 256, [&](debug_cmd::ReplyText& r) {
        r.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,\"entries\":[],"
              "\"emitted\":0}",
              id, (unsigned long long)total, (unsigned long long)oldest, (unsigned long long)seq_lo,
              (unsigned long long)seq_hi);
    });
}

extern "C" void handle_mdec_trace_clear(int id, const char*) {
    mdec_debug_clear();
    send_ok(id);
}

namespace {

// The configuration path as a JSON string body of at most 1,023 characters:
// quote and backslash escaped, control characters as \u00XX; an escape that
// would not fit ends the copy.
void escape_path(const char* path, char* out, size_t size) {
    size_t n = 0;
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 names, are copied unchanged. As
    // signed values they would fall below 0x20 and be escaped as control characters.
    for (const unsigned char* p = (const unsigned char*)path; *p; ++p) {
        // The longest escape has six characters, and snprintf adds a terminator, so eight bytes
        // are enough.
        char esc[8];
        int len = 1;
        if (*p == '"' || *p == '\\') esc[0] = '\\', esc[1] = char(*p), len = 2;
        else if (*p < 0x20) len = std::snprintf(esc, sizeof esc, "\\u00%02X", *p);
        else esc[0] = char(*p);
        // The + 1 reserves the terminator's place. With 1024 bytes and n = 1018 a six-character
        // escape would need 1025, so the copy ends there instead of leaving half an escape that
        // would break the JSON.
        if (n + size_t(len) + 1 > size) break;
        std::memcpy(out + n, esc, size_t(len));
        n += size_t(len);
    }
    // Also ends an empty path, which gives an empty string. The size must be at least 1.
    out[n] = '\0';
}

}  // namespace

extern "C" void handle_fmv_state(int id, const char*) {
    // The zeros and the null path stand for whatever fmv_config does not fill in. A null path is
    // reported as the text (null).
    int skip = 0, total_table = 0, movie_id = 0, no_xa_hold = 0;
    const char* path = nullptr;
    debug_host()->fmv_config(&skip, &total_table, &movie_id, &no_xa_hold, &path);
    char escaped[1024];
    escape_path(path ? path : "(null)", escaped, sizeof escaped);
    MdecDebugState s{};
    mdec_debug_get_state(&s);
    // The table and movie values are held as int but shown as eight hex digits, so the casts print
    // -1 as 0xFFFFFFFF. The pad word is masked to 16 bits to fit its four digits.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"config_path\":\"%s\",\"auto_skip_fmv\":%d,\"fmv_skip_no_xa_hold\":%d,"
        "\"fmv_skip_total_table\":\"0x%08X\",\"fmv_skip_movie_id\":\"0x%08X\",\"mdec_decode_count\":%u,"
        "\"mdec_decode_macroblocks\":%u,\"mdec_dma_out_words\":%u,\"xa_stream_active\":%d,\"cd_dataready_fires\":%llu,"
        "\"cd_irq_delivered\":%llu,\"pad1\":\"0x%04X\"}",
        id, escaped, skip, no_xa_hold, uint32_t(total_table), uint32_t(movie_id), mdec_get_decode_count(),
        s.blocks_decoded, s.out_words_read, cdrom_xa_stream_active(), (unsigned long long)cdrom_get_dataready_fires(),
        (unsigned long long)psx_irq_cdrom_deliveries(), unsigned(sio_get_pad_buttons() & 0xFFFFu));
}
