// Memory-card protocol: read, write and identification exchanges per slot,
// with the transaction log, hand-off ring and present hold.
#include <cstdlib>
#include <cstring>

#include "debug/debug_server.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/sio/sio_internal.h"
#include "runtime/include/psx_contract.h"

namespace sio {

CardState card;
CardState mc_slots[2];
uint32_t mc_slot = 0;

static uint32_t s_probe = 0, s_ack = 0, s_cmd = 0, s_read = 0, s_read_done = 0, s_last_caller = 0;
static uint32_t s_abort = 0, s_abort_state = 0, s_abort_ctrl = 0, s_max_state = 0;

static constexpr uint32_t k_txn_cap = 65536;
static SioCardTxn* s_txns = nullptr;  // allocated on first use
static uint32_t s_txn_seq = 0;
static SioCardTxn s_open_txn;
static bool s_txn_open = false;

static SioCardHandoff s_handoff[256];
static uint32_t s_handoff_index = 0, s_handoff_count = 0;
static bool s_handoff_armed = false;

static uint32_t s_hold_seq = 0;
static uint64_t s_hold_cycle = 0;
static bool s_hold_armed = false;

bool mc_in_exchange(const CardState& c) { return c.state != 0; }

void mc_reset_all() {
    std::memset(&card, 0, sizeof card);
    std::memset(mc_slots, 0, sizeof mc_slots);
    card.flag = mc_slots[0].flag = mc_slots[1].flag = 0x08;
    mc_slot = 0;
    s_txn_open = false;
}

void mc_note_probe() {
    ++s_probe;
    s_last_caller = g_debug_current_func_addr;
}

void mc_count_abort(uint32_t state, uint32_t ctrl) {
    ++s_abort;
    s_abort_state = state;
    s_abort_ctrl = ctrl;
}

void mc_txn_open() {
    if (s_txn_open) return;
    std::memset(&s_open_txn, 0, sizeof s_open_txn);
    s_open_txn.seq = s_txn_seq;
    s_open_txn.first_byte_seq = byte_seq;
    s_open_txn.func_start = g_debug_current_func_addr;
    s_open_txn.slot = uint8_t(mc_slot);
    s_open_txn.sector = 0xFFFF;
    s_txn_open = true;
}

void mc_txn_close(uint8_t reason) {
    if (!s_txn_open) return;
    if (reason == 0) {  // nothing happened worth logging
        s_txn_open = false;
        return;
    }
    // A read that ended after 81 52 and one more byte arms the hand-off ring.
    if (s_open_txn.bytes == 3 && s_open_txn.command == 'R') {
        s_handoff_armed = true;
        mc_handoff_record(1, 0x52);
    }
    s_open_txn.last_byte_seq = byte_seq;
    s_open_txn.func_end = g_debug_current_func_addr;
    s_open_txn.end_state = uint8_t(card.state);
    s_open_txn.end_reason = reason;
    if (!s_txns) s_txns = static_cast<SioCardTxn*>(std::calloc(k_txn_cap, sizeof(SioCardTxn)));
    if (s_txns) s_txns[s_txn_seq % k_txn_cap] = s_open_txn;
    ++s_txn_seq;
    s_txn_open = false;
}

void mc_txn_note_byte(uint8_t sent, uint8_t replied, bool ack) {
    if (!s_txn_open) return;
    if (s_open_txn.bytes < 256) {
        s_open_txn.sent[s_open_txn.bytes] = sent;
        s_open_txn.replied[s_open_txn.bytes] = replied;
    }
    if (s_open_txn.bytes < 0xFFFF) ++s_open_txn.bytes;
    if (ack) ++s_open_txn.acks;
    if (card.command) s_open_txn.command = card.command;
}

void mc_handoff_arm() { s_handoff_armed = true; }
bool mc_handoff_is_armed() { return s_handoff_armed; }

void mc_handoff_record(uint8_t kind, uint8_t value) {
    if (!s_handoff_armed) return;
    SioCardHandoff& h = s_handoff[s_handoff_index];
    h.kind = kind;
    h.value = value;
    h.i_mask = uint16_t(i_mask & 0x7FF);
    h.store_pc = g_debug_last_store_pc;
    h.func = g_debug_current_func_addr;
    h.ctrl = port.ctrl;
    h.stat = port.stat;
    h.card_state = card.state;
    h.cycle = psx_get_cycle_count();
    s_handoff_index = (s_handoff_index + 1) % 256;
    ++s_handoff_count;
}

static void step(uint8_t rx, uint32_t next) {
    const bool ends = next == 0;
    card.state = next;
    if (next > s_max_state) s_max_state = next;
    reply(rx, !ends);
}

static void finish(uint8_t rx, uint8_t reason) {
    card.state = 0;
    reply(rx, false);
    mc_txn_close(reason);
}

static uint8_t sector_checksum(const CardState& c) {
    uint8_t x = uint8_t(c.msb ^ c.lsb);
    for (uint8_t b : c.data) x ^= b;
    return x;
}

void mc_process_byte(uint8_t b) {
    const uint32_t slot = mc_slot;
    switch (card.state) {
    case 0:
        if (b == 0x81 && memcard_is_present(int(slot))) {
            ++s_ack;
            step(0xFF, 1);
        } else {
            card.state = 0;
            reply(0xFF, false);
        }
        break;
    case 1:
        ++s_cmd;
        if (b == 'R' || b == 'W' || b == 'S') {
            card.command = b;
            if (b == 'R') ++s_read;
            step(card.flag, 2);
            if (s_txn_open) s_open_txn.command = b;
        } else {
            card.state = 0;
            reply(0xFF, false);
            mc_txn_close(5);
        }
        break;
    case 2: step(0x5A, 3); break;
    case 3: step(0x5D, card.command == 'S' ? 19 : 4); break;
    case 4:
        card.msb = b;
        step(0x00, 5);
        break;
    case 5:
        card.lsb = b;
        card.sector = uint16_t(card.msb << 8 | b);
        if (s_txn_open) s_open_txn.sector = card.sector;
        if (card.command == 'R') {
            if (card.msb <= 3) memcard_read_sector(int(slot), card.sector, card.data);
            else std::memset(card.data, 0xFF, 128);
            card.checksum = sector_checksum(card);
            card.index = 0;
            step(0x00, 6);
        } else {
            card.index = 0;
            step(card.msb, 13);
        }
        break;
    case 6: step(0x5C, 7); break;
    case 7: step(0x5D, 8); break;
    case 8: step(card.msb, 9); break;
    case 9: step(card.lsb, 10); break;
    case 10: {
        const uint8_t v = card.data[card.index & 127];
        ++card.index;
        step(v, card.index >= 128 ? 11 : 10);
        break;
    }
    case 11: step(card.checksum, 12); break;
    case 12: {
        const uint8_t end = card.sector > 0x3FF ? 0xFF : 0x47;
        ++s_read_done;
        card_read_summary_record(slot, card.command, card.sector, card.checksum, card.index, card.data);
        // A three-byte read that ended arms the hand-off recording.
        finish(end, 1);
        break;
    }
    case 13:
        card.data[0] = b;
        card.index = 1;
        step(card.lsb, 14);
        break;
    case 14:
        card.data[card.index & 127] = b;
        ++card.index;
        step(0x00, card.index >= 128 ? 15 : 14);
        break;
    case 15: {
        const uint8_t expect = sector_checksum(card);
        if (card.sector > 0x3FF) {
            card.checksum = 0xFF;
        } else if (b != expect || memcard_write_sector(int(slot), card.sector, card.data) != 0) {
            card.checksum = 0x4E;
        } else {
            memcard_flush(int(slot));
            card.checksum = memcard_last_flush_result(int(slot)) == 0 ? 0x47 : 0x4E;
        }
        step(0x00, 16);
        break;
    }
    case 16: step(0x5C, 17); break;
    case 17: step(0x5D, 18); break;
    case 18:
        card.flag = 0x00;
        finish(card.checksum, 1);
        break;
    case 19: step(0x04, 20); break;
    case 20: step(0x00, 21); break;
    case 21: step(0x00, 22); break;
    case 22: finish(0x80, 1); break;
    default: finish(0xFF, 6); break;
    }
    mc_txn_note_byte(b, port.rx_data, (port.stat & 0x80) != 0);
}

}  // namespace sio

using namespace sio;

extern "C" int sio_card_protocol_active(void) {
    return card.state != 0 || mc_slots[0].state != 0 || mc_slots[1].state != 0;
}

extern "C" int sio_hold_present_for_card(void) {
    if (!sio_card_protocol_active()) {
        s_hold_armed = false;
        return 0;
    }
    const uint64_t now = psx_get_cycle_count();
    if (!s_hold_armed || s_hold_seq != byte_seq) {
        s_hold_armed = true;
        s_hold_seq = byte_seq;
        s_hold_cycle = now;
        return 1;
    }
    return now - s_hold_cycle < 5644800 ? 1 : 0;
}

extern "C" void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask) {
    if (!s_handoff_armed) return;
    if (!(old_mask & 0x80) && (new_mask & 0x80)) mc_handoff_record(2, 0);
    else if ((old_mask & 0x80) && !(new_mask & 0x80)) mc_handoff_record(3, 0);
}

extern "C" uint32_t sio_get_mc_probe_count(void) { return s_probe; }
extern "C" uint32_t sio_get_mc_ack_count(void) { return s_ack; }
extern "C" uint32_t sio_get_mc_cmd_count(void) { return s_cmd; }
extern "C" uint32_t sio_get_mc_read_count(void) { return s_read; }
extern "C" uint32_t sio_get_mc_read_done(void) { return s_read_done; }
extern "C" uint32_t sio_get_mc_last_caller(void) { return s_last_caller; }
extern "C" uint32_t sio_get_mc_abort_count(void) { return s_abort; }
extern "C" uint32_t sio_get_mc_abort_state(void) { return s_abort_state; }
extern "C" uint32_t sio_get_mc_abort_ctrl(void) { return s_abort_ctrl; }
extern "C" uint32_t sio_get_mc_max_state(void) { return s_max_state; }

extern "C" uint32_t sio_get_card_txns(const SioCardTxn** ring, uint32_t* index, const SioCardTxn** open) {
    if (ring) *ring = s_txns;
    if (index) *index = s_txn_seq % k_txn_cap;
    if (open) *open = s_txn_open ? &s_open_txn : nullptr;
    return s_txn_seq;
}
extern "C" const SioCardTxn* sio_get_card_txn_live(void) { return s_txn_open ? &s_open_txn : nullptr; }
extern "C" const SioCardHandoff* sio_get_card_handoff(uint32_t* index, uint32_t* count) {
    if (index) *index = s_handoff_index;
    if (count) *count = s_handoff_count;
    return s_handoff;
}
extern "C" uint32_t sio_card_handoff_cap(void) { return 256; }
extern "C" int sio_card_handoff_armed(void) { return s_handoff_armed ? 1 : 0; }
