// The serial port's memory-card transactions, SIO interrupt events and card
// hand-off events. Replies go out in pieces, one line each (a transaction's
// every byte too); together they form one JSON text, and the closing piece
// ends with a line break of its own. Nothing here changes device state.
#include <cstdint>

#include "debug/commands/device_handlers.h"
#include "debug/commands/device_text.h"
#include "runtime/devices/sio/sio.h"

using debug_cmd::bool_text;
using debug_cmd::send_error;

namespace {

// The two ring sizes serve as the modulus for slots in rings that arrive as bare pointers, so they
// have to match the sizes the serial port code uses.
constexpr uint32_t k_txn_ring = 65536;
constexpr uint32_t k_irq_ring = 1u << 20;
constexpr uint32_t k_txn_bytes = 256;

// The code is the position in the table, so the order of the names matters; 7 and above fall
// outside it and give "unknown".
const char* end_reason(uint8_t code) {
    static const char* const names[] = {"open",       "success",       "abort_reselect", "abort_reset",
                                        "abort_slot", "abort_bad_cmd", "abort_other"};
    return code < 7 ? names[code] : "unknown";
}

const char* irq_source(uint8_t src) { return src == 1 ? "card" : src == 2 ? "pad" : "unknown"; }

const char* handoff_kind(uint8_t kind) {
    static const char* const names[] = {"?", "probe_abort", "b7_set", "b7_clear", "tx", "card_ack"};
    return kind < 6 ? names[kind] : "?";
}

// `count` keys whose values below 2 mean 1, with an upper bound.
uint32_t count_key(const char* line, int32_t fallback, uint32_t most) {
    const int32_t v = json_get_int(line, "count", fallback);
    // Negative values have to be caught before the cast below: -5 as an unsigned number would be
    // 4294967291 and end up as the upper bound instead of 1.
    if (v < 2) return 1;
    return uint32_t(v) > most ? most : uint32_t(v);
}

// Sends one transaction in many pieces without a comma before it; the caller sends the separator,
// since only it knows whether an entry came earlier.
void emit_card_txn_json(const SioCardTxn& r, bool live) {
    debug_server_send_fmt(
        "{\"txn_seq\":%u,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":\"0x%04X\",\"bytes\":%u,\"acks\":%u,"
        "\"start_byte_seq\":%u,\"end_byte_seq\":%u,\"start_func\":\"0x%08X\",\"end_func\":\"0x%08X\","
        "\"end_reason\":\"%s\",\"terminal_state\":%u,\"live\":%s,\"tx\":[",
        r.seq, r.slot, r.command, r.sector, r.bytes, r.acks, r.first_byte_seq, r.last_byte_seq, r.func_start,
        r.func_end, end_reason(r.end_reason), r.end_state, bool_text(live));
    // The bytes field above reports the full count, while tx and rx hold at most the 256 stored
    // ones. A transaction of 300 bytes shows bytes 300 and two arrays of 256.
    const uint32_t m = r.bytes < k_txn_bytes ? r.bytes : k_txn_bytes;
    for (uint32_t i = 0; i < m; ++i) {
        if (i) debug_server_send_line(",");
        debug_server_send_fmt("\"0x%02X\"", r.sent[i]);
    }
    debug_server_send_line("],\"rx\":[");
    for (uint32_t i = 0; i < m; ++i) {
        if (i) debug_server_send_line(",");
        debug_server_send_fmt("\"0x%02X\"", r.replied[i]);
    }
    debug_server_send_line("]}");
}

void emit_irq_event(const SioIrqRecord& e) {
    debug_server_send_fmt(
        "{\"seq\":%u,\"src\":\"%s\",\"slot\":%u,\"delay\":%u,\"byte_seq\":%u,\"mc_state\":%u,\"active_device\":%u,"
        "\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"counter_7514\":%u,\"i_stat_before\":\"0x%08X\","
        "\"i_stat_after\":\"0x%08X\"}",
        e.seq, irq_source(e.source), e.slot, e.delay, e.byte_seq, e.card_state, e.device, e.ctrl & 0xFFFFu, e.func,
        e.guest_7514, e.i_stat_before, e.i_stat_after);
}

// Writes the k-th record from `first` on, for k below n, that `keep` accepts,
// with comma pieces between them; returns how many.
template <class Keep>
uint32_t emit_irq_events(const SioIrqRecord* ring, uint32_t first, uint32_t n, Keep keep) {
    // Counts accepted records only. It decides on the comma, so a rejected first record leaves no
    // stray separator, and callers report it as emitted.
    uint32_t emitted = 0;
    for (uint32_t k = 0; ring && k < n; ++k) {
        const SioIrqRecord& e = ring[(first + k) % k_irq_ring];
        if (!keep(e)) continue;
        if (emitted) debug_server_send_line(",");
        emit_irq_event(e);
        ++emitted;
    }
    return emitted;
}

}  // namespace

extern "C" void handle_card_trace_dump(int id, const char* line) {
    int32_t count = json_get_int(line, "count", 200);
    if (count > 65536) count = 65536;
    char unused[64];
    // Only whether either key is found matters: the text itself is dropped, and the reply shows
    // the outcome as filtered 0 or 1.
    const bool lo = json_get_str(line, "addr_lo", unused, sizeof unused) != nullptr;
    const bool hi = json_get_str(line, "addr_hi", unused, sizeof unused) != nullptr;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"count\":%d,\"filtered\":%d,\"entries\":[]}", id, count,
                          lo || hi ? 1 : 0);
}

// Lists closed transactions oldest first, then the one still open, if any. The slot filter works
// inside the newest count transactions, so count in the reply is the number examined and emitted
// the number written.
extern "C" void handle_card_txn_dump(int id, const char* line) {
    const uint32_t count = count_key(line, 16, k_txn_ring);
    const int32_t slot = json_get_int(line, "slot", -1);
    const SioCardTxn* ring = nullptr;
    uint32_t index = 0;
    const SioCardTxn* open = nullptr;
    const uint32_t closed = sio_get_card_txns(&ring, &index, &open);
    const uint32_t n = closed < count ? closed : count;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total_closed\":%u,\"open\":%s,\"slot_filter\":%d,\"count\":%u,\"entries\":[", id,
        closed, bool_text(open != nullptr), slot, n);
    uint32_t emitted = 0;
    if (closed != 0 && ring) {
        // Steps back n slots from index, the end of the newest records. With index 5 and n 16 this
        // gives 65525, so the list runs from 65525 to 65535 and on from 0 to 4. Adding the ring
        // size first keeps the unsigned subtraction from wrapping; a full ring makes n %
        // k_txn_ring zero and starts at index itself.
        const uint32_t first = (index + k_txn_ring - n % k_txn_ring) % k_txn_ring;
        for (uint32_t i = 0; i < n; ++i) {
            const SioCardTxn& r = ring[(first + i) % k_txn_ring];
            if (slot != -1 && int32_t(r.slot) != slot) continue;
            if (emitted) debug_server_send_line(",");
            emit_card_txn_json(r, false);
            ++emitted;
        }
    }
    // The open transaction is not part of the ring and comes on top of count, so emitted can be
    // one higher than count.
    const SioCardTxn* live = sio_get_card_txn_live();
    if (live && (slot == -1 || int32_t(live->slot) == slot)) {
        if (emitted) debug_server_send_line(",");
        emit_card_txn_json(*live, true);
        ++emitted;
    }
    debug_server_send_fmt("],\"emitted\":%u}\n", emitted);
}

// Shows the newest count events in order of age. As the source filter is applied afterwards, shown
// is the number looked at and emitted the number that matched.
extern "C" void handle_sio_irq_dump(int id, const char* line) {
    const uint32_t count = count_key(line, 64, k_irq_ring);
    const int32_t src = json_get_int(line, "src", -1);
    const SioIrqRecord* ring = nullptr;
    uint32_t index = 0;
    const uint32_t total = sio_get_irq_ring(&ring, &index);
    const uint32_t n = total < count ? total : count;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"shown\":%u,\"src_filter\":%d,\"entries\":[", id, total,
                          n, src);
    // Same step back from index as for the transactions: with three events so far, index 3 and n 3
    // give slot 0.
    const uint32_t first = (index + k_irq_ring - n % k_irq_ring) % k_irq_ring;
    const uint32_t emitted =
        emit_irq_events(ring, first, n, [&](const SioIrqRecord& e) { return src == -1 || int32_t(e.source) == src; });
    debug_server_send_fmt("],\"emitted\":%u}\n", emitted);
}

// Finds the interrupt events around one serial byte, from byte_seq - before to byte_seq + after,
// both ends included. It searches by the recorded byte number, so it scans every record the ring
// still holds.
extern "C" void handle_sio_irq_window(int id, const char* line) {
    const int32_t byte_seq = json_get_int(line, "byte_seq", -1);
    if (byte_seq < 0) return send_error(id, "missing byte_seq");
    int32_t before = json_get_int(line, "before", 8);
    int32_t after = json_get_int(line, "after", 16);
    if (before < 0) before = 0;
    if (after < 0) after = 0;
    const int32_t src = json_get_int(line, "src", -1);
    const SioIrqRecord* ring = nullptr;
    const uint32_t total = sio_get_irq_ring(&ring, nullptr);
    const uint32_t available = total < k_irq_ring ? total : k_irq_ring;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%u,\"available\":%u,\"byte_seq\":%d,\"src_filter\":%d,\"entries\":[", id,
        total, available, byte_seq, src);
    // Compared as the ring's unsigned 32-bit numbers.
    const uint32_t at = uint32_t(byte_seq), lo = at - uint32_t(before), hi = at + uint32_t(after);
    // Without this test, byte_seq 3 with before 8 would wrap lo to 4294967291 and reject every
    // event near the start; the lower bound is dropped instead. The upper bound needs no such
    // care, since two nonnegative 32-bit signed values cannot overflow an unsigned sum.
    const bool lower = at > uint32_t(before);
    const uint32_t emitted =
        emit_irq_events(ring, (total - available) % k_irq_ring, available, [&](const SioIrqRecord& e) {
            return (!lower || e.byte_seq >= lo) && e.byte_seq <= hi && (src == -1 || int32_t(e.source) == src);
        });
    debug_server_send_fmt("],\"emitted\":%u}\n", emitted);
}

extern "C" void handle_card_handoff(int id, const char* line) {
    const int32_t count = json_get_int(line, "count", 64);
    uint32_t index = 0, total = 0;
    const SioCardHandoff* ring = sio_get_card_handoff(&index, &total);
    const uint32_t cap = sio_card_handoff_cap();
    // Kept as a signed 64-bit value so that a negative count stays negative when compared with the
    // unsigned total and capacity; it then yields an empty list and count 0.
    int64_t n = count;
    if (n > int64_t(total)) n = total;
    if (n > int64_t(cap)) n = cap;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":%u,\"count\":%lld,\"entries\":[", id,
                          sio_card_handoff_armed(), total, (long long)(n > 0 ? n : 0));
    // The capacity is tested here because the slot arithmetic below divides by it.
    if (n > 0 && ring && cap) {
        // With capacity 8, index 2 and n 5 this gives (8 + 2 - 5) % 8 = 5, so slots 5, 6, 7, 0, 1
        // are sent, oldest first.
        const uint32_t first = uint32_t((int64_t(cap) + int64_t(index % cap) - n) % int64_t(cap));
        for (uint32_t i = 0; i < uint32_t(n); ++i) {
            const SioCardHandoff& h = ring[(first + i) % cap];
            // Nothing is filtered in this list, so the position alone decides on the comma.
            if (i) debug_server_send_line(",");
            debug_server_send_fmt(
                "{\"kind\":\"%s\",\"byte\":\"0x%02X\",\"imask\":\"0x%03X\",\"pc\":\"0x%08X\",\"func\":\"0x%08X\","
                "\"ctrl\":\"0x%04X\",\"stat\":\"0x%04X\",\"card_state\":%u,\"cyc\":%llu}",
                handoff_kind(h.kind), h.value, unsigned(h.i_mask), h.store_pc, h.func, h.ctrl & 0xFFFFu,
                h.stat & 0xFFFFu, h.card_state, (unsigned long long)h.cycle);
        }
    }
    debug_server_send_line("]}");
}
