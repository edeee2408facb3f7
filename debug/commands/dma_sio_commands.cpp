// DMA controller, serial port (pads and memory cards) and the two cards, with
// the DMA and SIO trace rings. Only dma_trace_clear changes anything. The
// chain, SIO pc and control-register traces have no recorder here: their
// commands answer empty lists in their usual forms.
#include <cstdint>
#include <cstdlib>

#include "debug/commands/device_handlers.h"
#include "debug/commands/device_text.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/dma/gpu_ll.h"
#include "runtime/devices/sio/memcard.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/devices/sio/sio.h"

using debug_cmd::clamp_i32;
using debug_cmd::ReplyText;
using debug_cmd::send_error;

namespace {

typedef unsigned long long ull;

// The reply buffer holds 4096 bytes, and the item loops in handle_dma_state stop starting new
// items at 3904. That leaves 192 bytes, while the longest cancel item takes under 120 characters,
// so an item begun at 3903 still fits together with the closing brackets.
constexpr size_t k_state_text = 4096;
constexpr size_t k_state_stop = 3904;
// Must equal the length of the ring that sio_get_trace hands out: both SIO trace handlers reduce
// slot numbers modulo this value, so a different length would pair records with the wrong slots.
constexpr uint32_t k_sio_ring = 1u << 20;
// Signed, so that handle_card_buffer_dump can compare it with the signed offset and length of a
// request without a negative value turning into a huge unsigned one.
constexpr int32_t k_card_bytes = int32_t(MEMCARD_IMAGE_BYTES);

const char* dma_kind(uint32_t letter) {
    return letter == 'W' ? "write" : letter == 'S' ? "start" : letter == 'C' ? "complete" : "unknown";
}

// The codes here run 1 card, 2 pad, the reverse of the device codes in handle_sio_arm_audit (2
// card, 1 pad). The two sets must not be swapped or shared.
const char* bus_owner(uint32_t owner) {
    return owner == 0 ? "none" : owner == 1 ? "card" : owner == 2 ? "pad" : "unknown";
}

// Reasons 1, 2 and 3 go with the break counters in values[3], [4] and [5] of
// handle_sio_burst_stats. Zero, as in a cleared struct, gives "n/a".
const char* break_reason(uint64_t reason) {
    return reason == 1 ? "idle" : reason == 2 ? "mode_clear" : reason == 3 ? "capped" : "n/a";
}

// Sends one record as a bare object; the caller sends the comma between two of them. The reply
// counts card slots from 0 and the record from 1, so slot1_state goes out as slot0 and slot2_state
// as slot1.
void send_sio_entry(const SioTraceRecord& r) {
    debug_server_send_fmt(
        "{\"seq\":%u,\"tx\":\"0x%02X\",\"rx\":\"0x%02X\",\"mc_pre\":%d,\"mc_post\":%d,\"dev_pre\":%d,\"dev_post\":%d,"
        "\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"abort\":%d,\"irq_cd\":%d,\"in_exc\":%d,\"ctr\":%d,\"sr\":\"0x%08X\","
        "\"slot0\":%d,\"slot1\":%d}",
        r.seq, r.sent, r.replied, r.card_state_before, r.card_state_after, r.device_before, r.device_after, r.ctrl,
        r.func, r.aborted, r.legacy_countdown, r.in_exception, r.guest_7514, r.sr, r.slot1_state, r.slot2_state);
}

// The traces without a recorder: a head line and a closing line.
void send_empty_trace(int id) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[", id);
    debug_server_send_fmt("]}\n");
}

void send_empty_window(int id, const char* line) {
    // The default -1 doubles as the mark for a missing key, so a negative byte_seq in the request
    // gets the same error. A valid one is only echoed back.
    const int32_t byte_seq = json_get_int(line, "byte_seq", -1);
    if (byte_seq < 0) return send_error(id, "missing byte_seq");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"byte_seq\":%d,\"entries\":[", id,
                          byte_seq);
    debug_server_send_fmt("],\"emitted\":0}\n");
}

// Appends one member, named by the caller, with no separator before it. The name goes in unescaped
// and so has to be plain text. The masks keep the three register values to the four digits their
// format shows, since %04X sets a minimum width and not a maximum.
bool add_audit(ReplyText& t, const char* name, uint32_t device) {
    SioCardArmAudit a{};
    sio_get_card_arm_audit(device, &a);
    return t.add("\"%s\":{\"tx_total\":%u,\"armed\":%u,\"no_ack\":%u,\"no_ackirqen\":%u,\"ctrl_last\":\"0x%04X\","
                 "\"stat_pre_last\":\"0x%04X\",\"stat_post_last\":\"0x%04X\"}",
                 name, a.bytes, a.acks_armed, a.no_ack, a.ack_without_irq, a.last_ctrl & 0xFFFFu,
                 a.stat_before & 0xFFFFu, a.stat_after & 0xFFFFu);
}

}  // namespace

// Builds the whole reply in one buffer and sends it once: the seven channels first, then the
// gpu_ot totals, then the recorded cancels from oldest to newest.
extern "C" void handle_dma_state(int id, const char*) {
    ReplyText t(k_state_text);
    if (!t.ok()) return send_error(id, "oom");
    DmaDebugState s{};
    dma_debug_get_state(&s);
    t.add("{\"id\":%d,\"ok\":true,\"dpcr\":\"0x%08X\",\"dicr\":\"0x%08X\",\"channels\":[", id, s.dpcr, s.dicr);
    for (int c = 0; c < 7 && t.size() < k_state_stop; ++c) {
        const DmaDebugChannel& ch = s.ch[c];
        // The reply keys differ from the field names: pending goes out as active, progress0 as
        // remaining_words and progress1 as cycles_accum.
        t.add("%s{\"ch\":%d,\"madr\":\"0x%08X\",\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"active\":%u,"
              "\"remaining_words\":%u,\"cycles_accum\":%u}",
              c ? "," : "", c, ch.madr, ch.bcr, ch.chcr, ch.pending, ch.progress0, ch.progress1);
    }
    DmaGpuOtStats ot{};
    dma_debug_get_gpu_ot_stats(&ot);
    t.add("],\"gpu_ot\":{\"starts\":%llu,\"starts_dropped\":%llu,\"completes\":%llu,\"cancels\":%llu,"
          "\"nodes_last\":%u,\"nodes_max\":%u,\"words_last\":%u,\"words_max\":%u,\"cycles_last\":%llu,"
          "\"cycles_max\":%llu,\"active\":%u},\"gpu_ot_chcr\":{\"reads_total\":%llu,\"reads_in_walk\":%llu,"
          "\"cancel_ring_count\":%u,\"initiator_pc\":\"0x%08X\"},\"gpu_ot_cancels\":[",
          ull(ot.walks_started), ull(ot.starts_while_active), ull(ot.walks_completed), ull(ot.walks_cancelled),
          ot.last_nodes, ot.max_nodes, ot.last_steps, ot.max_steps, ull(ot.last_cycles), ull(ot.max_cycles),
          unsigned(ot.walk_active), ull(ot.chcr_reads), ull(ot.chcr_reads_during_walk), ot.cancel_count,
          ot.initiator_pc);
    // cancel_count keeps counting past the ring size, so it is cut to the number of records the
    // ring can hold. The uncut count goes out as cancel_ring_count.
    const uint32_t held = ot.cancel_count < GPU_OT_CANCEL_RING ? ot.cancel_count : GPU_OT_CANCEL_RING;
    // Slot of the oldest cancel still held. Until the ring has filled, that is slot 0. With a ring
    // of 16, say, and 20 cancels, it is (20 - 16) % 16 = 4, and the loop reads slots 4 to 15 and
    // then 0 to 3.
    const uint32_t first = ot.cancel_count >= GPU_OT_CANCEL_RING ? (ot.cancel_count - GPU_OT_CANCEL_RING) % GPU_OT_CANCEL_RING : 0;
    for (uint32_t i = 0; i < held && t.size() < k_state_stop; ++i) {
        // The record's second word is the channel's MADR at the cancel.
        const DmaGpuOtCancel& c = ot.cancels[(first + i) % GPU_OT_CANCEL_RING];
        t.add("%s{\"pc\":\"0x%08X\",\"chcr\":\"0x%08X\",\"nodes\":%u,\"words\":%u,\"cycles\":%u,\"polls\":%u}",
              i ? "," : "", c.last_store_pc, c.madr, c.nodes, c.steps, c.cycles, c.chcr_reads);
    }
    t.add("]}");
    debug_server_send_line(t.text());
}

extern "C" void handle_dma_trace_dump(int id, const char* line) {
    // The clamp comes before the buffer is sized, so the request cannot ask for more than a full
    // ring. The default of 256 records gives 256 * 512 + 256 = 131328 bytes: 512 for each record
    // and 256 for the text around them.
    const int32_t count = clamp_i32(json_get_int(line, "count", 256), 1, int32_t(DMA_TRACE_RING));
    ReplyText t(size_t(count) * 512 + 256);
    if (!t.ok()) return send_error(id, "oom");
    const DmaTraceRecord* ring = nullptr;
    const uint64_t total = dma_debug_get_trace(&ring);
    // The callback formats one record behind the separator it is given. It returns 1 when the
    // record went into the text and -1 when add refused it.
    debug_cmd::send_ring_dump(
        t, id, ring, total, DMA_TRACE_RING, debug_cmd::ring_tail_start(total, DMA_TRACE_RING, uint64_t(count)), false,
        uint64_t(count), 512, [&](const DmaTraceRecord& r, const char* sep) {
            return t.add("%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"ch\":%u,\"words\":%u,\"madr\":\"0x%08X\","
                         "\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\",\"dicr_before\":\"0x%08X\","
                         "\"dicr_after\":\"0x%08X\",\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\","
                         "\"func\":\"0x%08X\",\"pc\":\"0x%08X\"}",
                         sep, ull(r.seq), r.frame, dma_kind(r.kind), uint32_t(r.channel), r.words, r.madr, r.bcr,
                         r.chcr, r.dpcr, r.dicr_before, r.dicr_after, r.i_stat_before, r.i_stat_after, r.func_addr,
                         r.last_store_pc)
                       ? 1
                       : -1;
        });
}

extern "C" void handle_dma_trace_clear(int id, const char*) {
    dma_debug_clear_trace();
    send_ok(id);
}

// Lists CD-ROM transfers whose start frame lies in frame_lo to frame_hi, both ends included. A
// bound of -1 is open. A transfer that starts before frame_lo is left out even if it ends inside
// the range.
extern "C" void handle_dma_cdrom_history(int id, const char* line) {
    const int32_t count = clamp_i32(json_get_int(line, "count", 256), 1, int32_t(DMA_CDROM_HISTORY_RING));
    const int32_t frame_lo = json_get_int(line, "frame_lo", -1);
    const int32_t frame_hi = json_get_int(line, "frame_hi", -1);
    const bool newest = json_get_int(line, "newest", 0) != 0;
    ReplyText t(size_t(count) * 1152 + 256);
    if (!t.ok()) return send_error(id, "oom");
    const DmaCdromHistoryRecord* ring = nullptr;
    const uint64_t total = dma_debug_get_cdrom_history(&ring);
    const uint64_t oldest = debug_cmd::ring_oldest(total, DMA_CDROM_HISTORY_RING);
    // With newest set, the walk starts at the tail worked out for count records, before the frame
    // filter runs, so records the filter drops are not made up for with older ones. Otherwise it
    // starts at the oldest record held.
    const uint64_t from = newest ? debug_cmd::ring_tail_start(total, DMA_CDROM_HISTORY_RING, uint64_t(count)) : oldest;
    debug_cmd::send_ring_dump(
        t, id, ring, total, DMA_CDROM_HISTORY_RING, from, false, uint64_t(count), 1152,
        [&](const DmaCdromHistoryRecord& r, const char* sep) {
            // Both sides are widened to 64 bits because the frame is unsigned and the bound
            // signed: a bound of -2 would otherwise compare as a huge number. Returning 0 skips
            // the record before anything is added, so the text is unchanged.
            if (frame_lo != -1 && int64_t(r.frame_start) < int64_t(frame_lo)) return 0;
            if (frame_hi != -1 && int64_t(r.frame_start) > int64_t(frame_hi)) return 0;
            if (!t.add("%s{\"seq\":%llu,\"frame_start\":%u,\"frame_end\":%u,\"start_addr\":\"0x%08X\","
                       "\"final_addr\":\"0x%08X\",\"requested_words\":%u,\"moved_words\":%u,\"bcr\":\"0x%08X\","
                       "\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\",\"dicr_start\":\"0x%08X\",\"dicr_end\":\"0x%08X\","
                       "\"i_stat_start\":\"0x%08X\",\"i_stat_end\":\"0x%08X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\","
                       "\"lba\":%d,\"sector_size\":%d,\"sector_read_pos_start\":%d,\"sector_read_pos_end\":%d,"
                       "\"mode\":\"0x%02X\",\"sector_available_start\":%u,\"sector_available_end\":%u,"
                       "\"completed\":%u,\"first_words\":",
                       sep, ull(r.seq), r.frame_start, r.frame_end, r.start_address, r.end_address, r.words_planned,
                       r.words_moved, r.bcr, r.chcr, r.dpcr, r.dicr_start, r.dicr_end, r.i_stat_start, r.i_stat_end,
                       r.func_addr, r.last_store_pc, int32_t(r.cd_lba), int32_t(r.fifo_size),
                       int32_t(r.fifo_pos_start), int32_t(r.fifo_pos_end), r.sector_mode, r.fifo_held_start,
                       r.fifo_held_end, r.completed))
                return -1;
            // append_word_array writes straight into the buffer and moves pos, so the new length
            // has to be handed back with set_size before the next add. The count is cut to 16, so
            // no more than 16 words are taken from the record.
            size_t pos = t.size();
            append_word_array(t.data(), t.capacity(), &pos, r.first_words, r.first_count < 16 ? r.first_count : 16);
            t.set_size(pos);
            if (!t.add(",\"last_words\":")) return -1;
            // The position is taken again because the add above moved the end of the text.
            pos = t.size();
            append_word_array(t.data(), t.capacity(), &pos, r.last_words, r.last_count < 16 ? r.last_count : 16);
            t.set_size(pos);
            return t.add("}") ? 1 : -1;
        });
}

extern "C" void handle_sio_state(int id, const char*) {
    // The values come from separate calls, not from one snapshot struct. The masks hold the
    // status, control and button values to four hexadecimal digits and the received byte to two.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\",\"sio_rx\":\"0x%02X\","
        "\"pad_buttons\":\"0x%04X\",\"mc_probes\":%d,\"mc_acks\":%d,\"mc_cmds\":%d,\"mc_reads\":%d,"
        "\"mc_read_done\":%d,\"mc_last_caller\":\"0x%08X\",\"mc_aborts\":%d,\"mc_abort_state\":%d,"
        "\"mc_abort_ctrl\":\"0x%04X\",\"mc_max_state\":%d,\"tx_writes\":%d,\"tx_gated\":%d,"
        "\"last_ctrl_on_tx\":\"0x%04X\"}",
        id, sio_peek_stat() & 0xFFFFu, sio_peek_ctrl() & 0xFFFFu, sio_peek_rx_data() & 0xFFu,
        unsigned(sio_get_pad_buttons()) & 0xFFFFu, int32_t(sio_get_mc_probe_count()), int32_t(sio_get_mc_ack_count()),
        int32_t(sio_get_mc_cmd_count()), int32_t(sio_get_mc_read_count()), int32_t(sio_get_mc_read_done()),
        sio_get_mc_last_caller(), int32_t(sio_get_mc_abort_count()), int32_t(sio_get_mc_abort_state()),
        sio_get_mc_abort_ctrl() & 0xFFFFu, int32_t(sio_get_mc_max_state()), int32_t(sio_get_tx_writes()),
        int32_t(sio_get_tx_gated()), sio_get_last_ctrl_on_tx() & 0xFFFFu);
}

extern "C" void handle_mc_status(int id, const char*) {
    // This comes to 2456 bytes. Two escaped paths of at most 1023 characters take up to 2046 of
    // them, which leaves 410 for the head and the other fields of both slots.
    ReplyText t(2 * 1100 + 256);
    if (!t.ok()) return send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true", id);
    for (int slot = 0; slot < 2; ++slot) {
        char path[1024] = {};
        char escaped[1024];
        uint8_t magic[2] = {};
        int present = 0, dirty = 0;
        memcard_debug_info(slot, path, sizeof path, magic, &present, &dirty);
        debug_json_escape(path, escaped, sizeof escaped);
        const auto shown = [](uint8_t c) { return c >= 0x20 && c <= 0x7E ? char(c) : '?'; };
        // Five characters are the worst case: two bytes, each with a backslash before it, and the
        // terminator.
        char chars[5];
        // A quote or backslash in the magic would break the text: escape those two.
        size_t n = 0;
        for (uint8_t c : magic) {
            const char ch = shown(c);
            if (ch == '"' || ch == '\\') chars[n++] = '\\';
            chars[n++] = ch;
        }
        chars[n] = '\0';
        t.add(",\"slot%d\":{\"present\":%s,\"dirty\":%s,\"path\":\"%s\",\"magic\":\"%s\",\"magic_hex\":\"%02X%02X\","
              "\"flush_result\":%d}",
              slot, debug_cmd::bool_text(present != 0), debug_cmd::bool_text(dirty != 0), escaped, chars, magic[0],
              magic[1], memcard_last_flush_result(slot));
    }
    t.add("}");
    debug_server_send_line(t.text());
}

// Replies with a stretch of a card image as hexadecimal text. The length is cut to what lies
// between offset and the end of the image, and "len" reports the bytes actually read, which may be
// fewer than asked for.
extern "C" void handle_card_buffer_dump(int id, const char* line) {
    const int32_t slot = json_get_int(line, "slot", 0);
    const int32_t offset = json_get_int(line, "offset", 0);
    const int32_t len = json_get_int(line, "len", 256);
    if (slot != 0 && slot != 1) return send_error(id, "bad slot");
    // An offset equal to the card size passes this test; the length below then becomes 0.
    if (offset < 0 || offset > k_card_bytes) return send_error(id, "bad offset");
    if (len <= 0) return send_error(id, "bad len");
    int32_t length = len < k_card_bytes ? len : k_card_bytes;
    // Finds the room by subtraction, which cannot go below zero because offset was checked above.
    // If the image is 131072 bytes, offset 131000 with len 256 is cut to 72.
    if (length > k_card_bytes - offset) length = k_card_bytes - offset;
    // Asks for at least one byte, because malloc(0) may return null and that would be reported as
    // a failed allocation.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size_t(length > 0 ? length : 1)));
    if (!bytes) return send_error(id, "alloc failed");
    const uint32_t got = memcard_debug_read_buffer(slot, uint32_t(offset), uint32_t(length), bytes);
    if (got == 0) {
        std::free(bytes);
        return send_error(id, "slot empty or read failed");
    }
    // Two digits for each byte read, and 256 for the head and the closing text. From the
    // allocation of bytes onwards, each way out of the function has to free it.
    ReplyText t(size_t(got) * 2 + 256);
    if (!t.ok()) {
        std::free(bytes);
        return send_error(id, "alloc failed");
    }
    t.add("{\"id\":%d,\"ok\":true,\"slot\":%d,\"offset\":%d,\"len\":%u,\"hex\":\"", id, slot, offset, got);
    for (uint32_t i = 0; i < got; ++i) t.add("%02x", bytes[i]);
    t.add("\"}");
    std::free(bytes);
    debug_server_send_line(t.text());
}

// The reply goes out in pieces, so the buffer is checked before the first one: an error sent later
// would land in the middle of a reply already begun.
extern "C" void handle_sio_arm_audit(int id, const char*) {
    ReplyText t(1024);
    if (!t.ok()) return send_error(id, "oom");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"countdown_after_last_card\":%d,\"by_device\":{", id,
                          int32_t(sio_get_card_arm_countdown_after()));
    // Device codes of the port: 2 card, 1 pad, 0 none.
    static const struct {
        const char* name;
        uint32_t device;
    } devices[] = {{"card", 2}, {"pad", 1}, {"none", 0}};
    for (size_t i = 0; i < 3; ++i) {
        if (i) debug_server_send_line(",");
        // One buffer serves all three devices. Without emptying it here, the second piece would
        // repeat the first.
        t.cut(0);
        add_audit(t, devices[i].name, devices[i].device);
        debug_server_send_line(t.text());
    }
    debug_server_send_fmt("}}\n");
}

// The reply gives meaning to values[] by position alone, from 0 for calls to 7 for last_iters. A
// change to the order in SioBurstStats has to be made here as well, or the numbers appear under
// the wrong keys.
extern "C" void handle_sio_burst_stats(int id, const char*) {
    SioBurstStats b{};
    sio_get_burst_stats(&b);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"calls\":%llu,\"iters_total\":%llu,\"iter_max\":%llu,\"break_idle\":%llu,"
        "\"break_mode_clear\":%llu,\"break_capped\":%llu,\"fires_in_burst\":%llu,\"last_iters\":%llu,"
        "\"last_break_reason\":\"%s\"}\n",
        id, ull(b.values[0]), ull(b.values[1]), ull(b.values[2]), ull(b.values[3]), ull(b.values[4]), ull(b.values[5]),
        ull(b.values[6]), ull(b.values[7]), break_reason(b.last_break_reason));
}

// Reports one snapshot of the pacing state, except timing_active, which is asked for separately.
// The keys tx_writes_dropped_cross_device and cross_device_pad_during_card are filled from the
// fields zero1 and zero2.
extern "C" void handle_pace_state(int id, const char*) {
    SioPaceState p{};
    sio_get_pace_state(&p);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"sio_model\":\"%s\",\"sio_quantum_cycles\":%llu,\"timing_active\":%d,"
        "\"shift_active\":%llu,\"shift_remaining\":%llu,\"tx_buffered\":%llu,\"ack_active\":%llu,"
        "\"ack_remaining\":%llu,\"bus_owner\":\"%s\",\"bus_byte_index\":%llu,\"tx_writes_buffered\":%llu,"
        "\"tx_writes_dropped_busy\":%llu,\"tx_writes_dropped_cross_device\":%llu,\"tx_buffer_promoted\":%llu,"
        "\"tx_buffer_promoted_during_card\":%llu,\"pad_byte_processed_in_card_data\":%llu,"
        "\"cross_device_pad_during_card\":%llu}\n",
        id, p.mode ? "cycle_paced" : "access_legacy", ull(p.quantum), sio_timing_active(), ull(p.shift_active),
        ull(p.shift_remaining), ull(p.buffered), ull(p.ack_pending), ull(p.ack_remaining), bus_owner(p.bus_owner),
        ull(p.byte_index), ull(p.writes_buffered), ull(p.writes_dropped), ull(p.zero1), ull(p.buffers_promoted),
        ull(p.promoted_card_owned), ull(p.pad_bytes_in_card_data), ull(p.zero2));
}

extern "C" void handle_chain_trace(int id, const char* line) {
    (void)json_get_int(line, "count", 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}", id);
}

// Sends the last count records, oldest first, one piece for each record and each comma, so no
// buffer for the whole list is needed.
extern "C" void handle_sio_trace(int id, const char* line) {
    const uint32_t count = uint32_t(clamp_i32(json_get_int(line, "count", 64), 1, int32_t(k_sio_ring)));
    const SioTraceRecord* ring = nullptr;
    uint32_t index = 0;
    const uint32_t total = sio_get_trace(&ring, &index);
    // Since count is at most the ring length, n is too, and no slot is sent twice. Without a ring
    // the list is empty, though total is still reported.
    const uint32_t n = ring ? (total < count ? total : count) : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"count\":%u,\"entries\":[", id, total, n);
    // Steps back n slots from index, which is taken as the slot after the newest record. With
    // index 5 and n 8 this gives 1048573, and the loop reads 1048573 to 1048575 and then 0 to 4.
    // Adding the ring length first keeps the unsigned difference from going below zero; a full
    // ring starts at index itself.
    const uint32_t first = (index + k_sio_ring - n % k_sio_ring) % k_sio_ring;
    for (uint32_t i = 0; i < n; ++i) {
        if (i) debug_server_send_line(",");
        send_sio_entry(ring[(first + i) % k_sio_ring]);
    }
    debug_server_send_fmt("]}\n");
}

// Sends the records from seq - before to seq + after, cut to those the ring still holds. With 100
// records in total, seq 95 and the default 8 and 16, that is 87 to 99. A seq of 500 gives a low
// end of 492 above the high end of 99, so the list is empty and emitted is 0.
extern "C" void handle_sio_trace_window(int id, const char* line) {
    const int32_t seq = json_get_int(line, "seq", -1);
    int32_t before = json_get_int(line, "before", 8);
    int32_t after = json_get_int(line, "after", 16);
    if (before < 1) before = 0;
    if (after < 1) after = 0;
    if (seq < 0) return send_error(id, "missing seq");
    const SioTraceRecord* ring = nullptr;
    const uint32_t total = sio_get_trace(&ring, nullptr);
    const uint64_t oldest = debug_cmd::ring_oldest(total, k_sio_ring);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"oldest\":%llu,\"seq\":%d,\"entries\":[", id, total,
                          ull(oldest), seq);
    uint32_t emitted = 0;
    if (total > 0 && ring) {
        // Cut to 0 when before reaches back past the first record: seq 3 with before 8 starts at
        // 0, not at a negative number cast to a huge one.
        const uint64_t low = before > seq ? 0 : uint64_t(seq - before);
        const uint64_t lo = low > oldest ? low : oldest;
        // Added in 64 bits, because seq plus after can exceed the 32-bit signed range.
        const uint64_t high = uint64_t(seq) + uint64_t(after);
        // total - 1 cannot wrap here, since total > 0 was tested above.
        const uint64_t hi = high < uint64_t(total) - 1 ? high : uint64_t(total) - 1;
        for (uint64_t s = lo; s <= hi; ++s) {
            const SioTraceRecord& r = ring[s % k_sio_ring];
            // Record s is expected in slot s % k_sio_ring. If the slot holds another number, it is
            // skipped and not shown under the wrong place in the window.
            if (r.seq != uint32_t(s)) continue;
            // The comma depends on what was sent, not on s, so a skipped first record leaves no
            // stray comma.
            if (emitted) debug_server_send_line(",");
            send_sio_entry(r);
            ++emitted;
        }
    }
    debug_server_send_fmt("],\"emitted\":%u}\n", emitted);
}

// The range keys are read into a variable that is then dropped, so requests with or without them
// get the same empty list.
extern "C" void handle_sio_pc_trace(int id, const char* line) {
    uint32_t unused = 0;
    (void)json_get_int(line, "count", 0);
    (void)json_get_hex(line, "addr_lo", &unused);
    (void)json_get_hex(line, "addr_hi", &unused);
    send_empty_trace(id);
}

extern "C" void handle_sio_pc_window(int id, const char* line) {
    uint32_t unused = 0;
    (void)json_get_int(line, "before", 0);
    (void)json_get_int(line, "after", 0);
    (void)json_get_hex(line, "addr_lo", &unused);
    (void)json_get_hex(line, "addr_hi", &unused);
    send_empty_window(id, line);
}

extern "C" void handle_sio_ctrl_reg_trace(int id, const char* line) {
    (void)json_get_int(line, "count", 0);
    send_empty_trace(id);
}

extern "C" void handle_sio_ctrl_reg_window(int id, const char* line) {
    (void)json_get_int(line, "before", 0);
    (void)json_get_int(line, "after", 0);
    send_empty_window(id, line);
}

extern "C" void handle_sio_ctrl_reg_clear(int id, const char*) { send_ok(id); }
