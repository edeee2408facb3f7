// Memory-card protocol: read, write and identification exchanges per slot,
// with the transaction log, hand-off ring and present hold.
#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/sio/sio_internal.h"
#include "runtime/include/psx_contract.h"

namespace Kelvane {



// Ring capacity in transactions. At 544 bytes a record the full ring takes 34 MiB, hence the
// allocation at the first logged close.
static constexpr uint32_t k_txn_cap = 65536;
static SioCardTxn* s_txns = nullptr;  // allocated on first use



bool sio_mc_in_exchange(const SioCardState& c) { return c.state != 0; }

// Drops any open transaction without logging it, while counters and finished log entries stay. The
// flags are set after both memsets, which would otherwise wipe them; 0x08 then answers commands
// until a write exchange completes.
void sio_mc_reset_all() {
    std::memset(&g_sio.card, 0, sizeof g_sio.card);
    std::memset(g_sio.mc_slots, 0, sizeof g_sio.mc_slots);
    g_sio.card.flag = g_sio.mc_slots[0].flag = g_sio.mc_slots[1].flag = 0x08;
    g_sio.mc_slot = 0;
    g_sio_stats.txn_open = false;
}

void sio_mc_note_probe() {
    ++g_sio_stats.probe;
    g_sio_stats.last_caller = g_debug_current_func_addr;
}

void sio_mc_count_abort(uint32_t state, uint32_t ctrl) {
    ++g_sio_stats.abort;
    g_sio_stats.abort_state = state;
    g_sio_stats.abort_ctrl = ctrl;
}

// Does nothing if a transaction is already open, so repeated calls keep the first start position.
// Sector 0xFFFF stays in place until both address bytes have arrived.
void sio_mc_txn_open() {
    if (g_sio_stats.txn_open) return;
    std::memset(&g_sio_stats.open_txn, 0, sizeof g_sio_stats.open_txn);
    g_sio_stats.open_txn.seq = g_sio_stats.txn_seq;
    g_sio_stats.open_txn.first_byte_seq = g_sio.byte_seq;
    g_sio_stats.open_txn.func_start = g_debug_current_func_addr;
    g_sio_stats.open_txn.slot = uint8_t(g_sio.mc_slot);
    g_sio_stats.open_txn.sector = 0xFFFF;
    g_sio_stats.txn_open = true;
}

// Reason 0 discards the open record without using up a sequence number; any other reason stores it
// in the ring.
void sio_mc_txn_close(uint8_t reason) {
    if (!g_sio_stats.txn_open) return;
    if (reason == 0) {  // nothing happened worth logging
        g_sio_stats.txn_open = false;
        return;
    }
    // A read that ended after 81 52 and one more byte arms the hand-off ring.
    if (g_sio_stats.open_txn.bytes == 3 && g_sio_stats.open_txn.command == 'R') {
        // Must precede the record call, which returns at once while the ring is unarmed.
        g_sio_stats.handoff_armed = true;
        sio_mc_handoff_record(1, 0x52);
    }
    g_sio_stats.open_txn.last_byte_seq = g_sio.byte_seq;
    g_sio_stats.open_txn.func_end = g_debug_current_func_addr;
    g_sio_stats.open_txn.end_state = uint8_t(g_sio.card.state);
    g_sio_stats.open_txn.end_reason = reason;
    if (!s_txns) s_txns = static_cast<SioCardTxn*>(std::calloc(k_txn_cap, sizeof(SioCardTxn)));
    // The oldest entry is overwritten once the ring is full: sequence 65537 lands in entry 1. If
    // the allocation failed the record is lost, but the sequence still advances.
    if (s_txns) s_txns[g_sio_stats.txn_seq % k_txn_cap] = g_sio_stats.open_txn;
    ++g_sio_stats.txn_seq;
    g_sio_stats.txn_open = false;
}

void sio_mc_txn_note_byte(uint8_t sent, uint8_t replied, bool ack) {
    if (!g_sio_stats.txn_open) return;
    // Only the first 256 byte pairs are kept; the count goes on past them and stops at 65535.
    if (g_sio_stats.open_txn.bytes < 256) {
        g_sio_stats.open_txn.sent[g_sio_stats.open_txn.bytes] = sent;
        g_sio_stats.open_txn.replied[g_sio_stats.open_txn.bytes] = replied;
    }
    if (g_sio_stats.open_txn.bytes < 0xFFFF) ++g_sio_stats.open_txn.bytes;
    if (ack) ++g_sio_stats.open_txn.acks;
    if (g_sio.card.command) g_sio_stats.open_txn.command = g_sio.card.command;
}

void sio_mc_handoff_arm() { g_sio_stats.handoff_armed = true; }
bool sio_mc_handoff_is_armed() { return g_sio_stats.handoff_armed; }

void sio_mc_handoff_record(uint8_t kind, uint8_t value) {
    if (!g_sio_stats.handoff_armed) return;
    SioCardHandoff& h = g_sio_stats.handoff[g_sio_stats.handoff_index];
    h.kind = kind;
    h.value = value;
    // The console has eleven interrupt sources, bits 0 to 10, so the mask fits in 16 bits.
    h.i_mask = uint16_t(i_mask & 0x7FF);
    h.store_pc = g_debug_last_store_pc;
    h.func = g_debug_current_func_addr;
    h.ctrl = g_sio.port.ctrl;
    h.stat = g_sio.port.stat;
    h.card_state = g_sio.card.state;
    h.cycle = psx_get_cycle_count();
    g_sio_stats.handoff_index = (g_sio_stats.handoff_index + 1) % 256;
    // The count does not wrap with the index, so a count above 256 tells a reader that old entries
    // have been overwritten.
    ++g_sio_stats.handoff_count;
}

// Moves to the next state and replies, passing true to sio_reply unless next is 0. The highest
// state is recorded too: a full read peaks at 12, a write at 18, an identification at 22.
static void step(uint8_t rx, uint32_t next) {
    const bool ends = next == 0;
    g_sio.card.state = next;
    if (next > g_sio_stats.max_state) g_sio_stats.max_state = next;
    sio_reply(rx, !ends);
}

// The ending byte belongs to the transaction it ends: noted before the close.
static void finish(uint8_t sent, uint8_t rx, uint8_t reason) {
    g_sio.card.state = 0;
    // Comes before the note, which reads the reply and the status bit back from the port. As the
    // state is already 0, the closed record shows end state 0.
    sio_reply(rx, false);
    sio_mc_txn_note_byte(sent, g_sio.port.rx_data, (g_sio.port.stat & 0x80) != 0);
    sio_mc_txn_close(reason);
}

// XOR of both address bytes and the data, used to send a read and to verify a write. Sector 0x0123
// with all-zero data gives 0x01 ^ 0x23 = 0x22.
static uint8_t sector_checksum(const SioCardState& c) {
    uint8_t x = uint8_t(c.msb ^ c.lsb);
    for (uint8_t b : c.data) x ^= b;
    return x;
}

// Takes one host byte and gives one reply per call. States 0 to 3 are common, 4 and 5 take the
// address, 6 to 12 serve a read, 13 to 18 a write and 19 to 22 identification. The exchange lives
// in g_sio.card; the slot only selects which card is accessed.
void sio_mc_process_byte(uint8_t b) {
    const uint32_t slot = g_sio.mc_slot;
    switch (g_sio.card.state) {
    case 0:
        // With no card present, or another address byte, the state stays 0 and sio_reply gets
        // false, so the exchange never starts.
        if (b == 0x81 && memcard_is_present(int(slot))) {
            ++g_sio_stats.ack;
            step(0xFF, 1);
        } else {
            g_sio.card.state = 0;
            sio_reply(0xFF, false);
        }
        break;
    case 1:
        ++g_sio_stats.cmd;
        if (b == 'R' || b == 'W' || b == 'S') {
            g_sio.card.command = b;
            if (b == 'R') ++g_sio_stats.read;
            step(g_sio.card.flag, 2);
            if (g_sio_stats.txn_open) g_sio_stats.open_txn.command = b;
        } else {
            g_sio.card.state = 0;
            sio_reply(0xFF, false);
            sio_mc_txn_close(5);
        }
        break;
    case 2: step(0x5A, 3); break;
    // Identification carries no sector address, so it skips states 4 and 5.
    case 3: step(0x5D, g_sio.card.command == 'S' ? 19 : 4); break;
    case 4:
        g_sio.card.msb = b;
        step(0x00, 5);
        break;
    case 5:
        g_sio.card.lsb = b;
        g_sio.card.sector = uint16_t(g_sio.card.msb << 8 | b);
        if (g_sio_stats.txn_open) g_sio_stats.open_txn.sector = g_sio.card.sector;
        if (g_sio.card.command == 'R') {
            // A high byte up to 3 means sectors 0 to 0x3FF, 1024 sectors of 128 bytes. Beyond that
            // the exchange still runs to its end, with 0xFF data and an 0xFF end byte.
            if (g_sio.card.msb <= 3) memcard_read_sector(int(slot), g_sio.card.sector, g_sio.card.data);
            else std::memset(g_sio.card.data, 0xFF, 128);
            g_sio.card.checksum = sector_checksum(g_sio.card);
            g_sio.card.index = 0;
            step(0x00, 6);
        } else {
            g_sio.card.index = 0;
            // Write replies echo the address one byte late: the high byte goes out here, the low
            // byte in state 13.
            step(g_sio.card.msb, 13);
        }
        break;
    case 6: step(0x5C, 7); break;
    case 7: step(0x5D, 8); break;
    case 8: step(g_sio.card.msb, 9); break;
    case 9: step(g_sio.card.lsb, 10); break;
    case 10: {
        // The mask keeps the access within 128 bytes whatever the index holds.
        const uint8_t v = g_sio.card.data[g_sio.card.index & 127];
        ++g_sio.card.index;
        // The index is already advanced here, so sending data[127] makes it 128 and moves on to
        // the checksum.
        step(v, g_sio.card.index >= 128 ? 11 : 10);
        break;
    }
    case 11: step(g_sio.card.checksum, 12); break;
    case 12: {
        const uint8_t end = g_sio.card.sector > 0x3FF ? 0xFF : 0x47;
        ++g_sio_stats.read_done;
        card_read_summary_record(slot, g_sio.card.command, g_sio.card.sector, g_sio.card.checksum, g_sio.card.index, g_sio.card.data);
        // A three-byte read that ended arms the hand-off recording.
        finish(b, end, 1);
        break;
    }
    case 13:
        // State 13 already receives the first data byte, so the index starts at 1 and state 14
        // collects the other 127.
        g_sio.card.data[0] = b;
        g_sio.card.index = 1;
        step(g_sio.card.lsb, 14);
        break;
    case 14:
        g_sio.card.data[g_sio.card.index & 127] = b;
        ++g_sio.card.index;
        step(0x00, g_sio.card.index >= 128 ? 15 : 14);
        break;
    case 15: {
        // In this state b is the host's checksum. The order of the tests matters: an out-of-range
        // sector or a checksum mismatch is settled before memcard_write_sector can run.
        const uint8_t expect = sector_checksum(g_sio.card);
        if (g_sio.card.sector > 0x3FF) {
            g_sio.card.checksum = 0xFF;
        } else if (b != expect || memcard_write_sector(int(slot), g_sio.card.sector, g_sio.card.data) != 0) {
            g_sio.card.checksum = 0x4E;
        } else {
            memcard_write_through(int(slot));
            // The checksum field now carries the end code, 0x47 for success or 0x4E for failure,
            // which must survive two more replies until state 18 sends it.
            g_sio.card.checksum = memcard_last_flush_result(int(slot)) == 0 ? 0x47 : 0x4E;
        }
        step(0x00, 16);
        break;
    }
    case 16: step(0x5C, 17); break;
    case 17: step(0x5D, 18); break;
    case 18:
        // Later commands then answer 0x00 where a freshly reset card answers 0x08.
        g_sio.card.flag = 0x00;
        finish(b, g_sio.card.checksum, 1);
        break;
    // The last four replies, 04 00 00 80, give the card's size: 0x0400 sectors of 0x0080 bytes.
    case 19: step(0x04, 20); break;
    case 20: step(0x00, 21); break;
    case 21: step(0x00, 22); break;
    case 22: finish(b, 0x80, 1); break;
    default: finish(b, 0xFF, 6); break;
    }
    // After finish the transaction is closed and this call returns at once, so the ending byte is
    // not logged twice.
    sio_mc_txn_note_byte(b, g_sio.port.rx_data, (g_sio.port.stat & 0x80) != 0);
}

}  // namespace Kelvane

using namespace Kelvane;

extern "C" int sio_card_protocol_active(void) {
    return g_sio.card.state != 0 || g_sio.mc_slots[0].state != 0 || g_sio.mc_slots[1].state != 0;
}

extern "C" int sio_hold_present_for_card(void) {
    if (!sio_card_protocol_active()) {
        g_sio.hold_armed = false;
        return 0;
    }
    const uint64_t now = psx_get_cycle_count();
    // Each newly processed byte restarts the hold, timed from the first call that notices it. If
    // that call came at cycle 1000000 and no byte follows, the hold ends at cycle 6644800 even
    // though the exchange is still open.
    if (!g_sio.hold_armed || g_sio.hold_seq != g_sio.byte_seq) {
        g_sio.hold_armed = true;
        g_sio.hold_seq = g_sio.byte_seq;
        g_sio.hold_cycle = now;
        return 1;
    }
    return now - g_sio.hold_cycle < 5644800 ? 1 : 0;
}

// Records only changes of bit 7, the controller and card interrupt: kind 2 when it becomes
// enabled, kind 3 when it becomes masked. A change from 0x80 to 0x81 records nothing.
extern "C" void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask) {
    if (!g_sio_stats.handoff_armed) return;
    if (!(old_mask & 0x80) && (new_mask & 0x80)) sio_mc_handoff_record(2, 0);
    else if ((old_mask & 0x80) && !(new_mask & 0x80)) sio_mc_handoff_record(3, 0);
}

extern "C" uint32_t sio_get_mc_probe_count(void) { return g_sio_stats.probe; }
extern "C" uint32_t sio_get_mc_ack_count(void) { return g_sio_stats.ack; }
extern "C" uint32_t sio_get_mc_cmd_count(void) { return g_sio_stats.cmd; }
extern "C" uint32_t sio_get_mc_read_count(void) { return g_sio_stats.read; }
extern "C" uint32_t sio_get_mc_read_done(void) { return g_sio_stats.read_done; }
extern "C" uint32_t sio_get_mc_last_caller(void) { return g_sio_stats.last_caller; }
extern "C" uint32_t sio_get_mc_abort_count(void) { return g_sio_stats.abort; }
extern "C" uint32_t sio_get_mc_abort_state(void) { return g_sio_stats.abort_state; }
extern "C" uint32_t sio_get_mc_abort_ctrl(void) { return g_sio_stats.abort_ctrl; }
extern "C" uint32_t sio_get_mc_max_state(void) { return g_sio_stats.max_state; }

// The index is the entry to be written next, so the newest record sits just before it, wrapping at
// 0. The ring is null until a transaction has been logged, and open points at live data that later
// bytes change.
extern "C" uint32_t sio_get_card_txns(const SioCardTxn** ring, uint32_t* index, const SioCardTxn** open) {
    if (ring) *ring = s_txns;
    if (index) *index = g_sio_stats.txn_seq % k_txn_cap;
    if (open) *open = g_sio_stats.txn_open ? &g_sio_stats.open_txn : nullptr;
    return g_sio_stats.txn_seq;
}
extern "C" const SioCardTxn* sio_get_card_txn_live(void) { return g_sio_stats.txn_open ? &g_sio_stats.open_txn : nullptr; }
extern "C" const SioCardHandoff* sio_get_card_handoff(uint32_t* index, uint32_t* count) {
    if (index) *index = g_sio_stats.handoff_index;
    if (count) *count = g_sio_stats.handoff_count;
    return g_sio_stats.handoff;
}
// Must match the modulo in sio_mc_handoff_record, which is written there as a separate literal.
extern "C" uint32_t sio_card_handoff_cap(void) { return 256; }
extern "C" int sio_card_handoff_armed(void) { return g_sio_stats.handoff_armed ? 1 : 0; }
