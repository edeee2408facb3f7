// The SIO machine-state section: port, pad, cards and pacing in one packed
// little-endian payload. One emitter both counts and writes.
#include <cstring>

#include "runtime/devices/sio/sio_internal.h"

namespace sio {

namespace {


struct Cursor {
    uint8_t* p;
    const uint8_t* end;
    uint32_t count;
    void bytes(const void* src, uint32_t n) {
        if (p && p + n <= end) {
            std::memcpy(p, src, n);
            p += n;
        } else if (p) {
            p = const_cast<uint8_t*>(end);
        }
        count += n;
    }
    void u8(uint8_t v) { bytes(&v, 1); }
    void u16(uint16_t v) {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        bytes(b, 2);
    }
    void u32(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
};

void emit_port(Cursor& c) {
    c.u8(port.tx_data);
    c.u8(port.rx_data);
    c.u16(port.stat);
    c.u16(port.mode);
    c.u16(port.ctrl);
    c.u16(port.baud);
}

void emit_pads(Cursor& c) {
    c.u8(pad.type);
    c.u8(pad.connected);
    c.u32(pad.state);
    c.u32(port.selected_slot);
    c.bytes(pad.response, 8);
    c.u8(pad.response_len);
    c.u8(pad.response_index);
    c.u8(pad.command);
    c.u8(pad.in_config);
    c.u16(uint16_t(int16_t(int8_t(pad.type_request))));
}

void emit_card_fields(Cursor& c, const CardState& s) {
    c.u8(s.command);
    c.u16(s.sector);
    c.u8(s.msb);
    c.u8(s.lsb);
    c.bytes(s.data, 128);
    c.u32(s.index);
    c.u8(s.checksum);
    c.u8(s.flag);
}

void emit_mc(Cursor& c) {
    c.u32(card.state);
    c.u32(mc_slot);
    emit_card_fields(c, card);
    for (const CardState& s : mc_slots) {
        c.u32(s.state);
        emit_card_fields(c, s);
    }
    c.u32(port.active_device);
}

void emit_fsm_pace(Cursor& c) {
    c.u32(port.timing_active);
    c.u32(port.shift_active);
    c.u8(port.shift_byte);
    c.u32(uint32_t(port.shift_remaining));
    c.u32(port.tx_buffered);
    c.u8(port.tx_buffer);
    c.u32(port.shift_irq_latch);
    c.u32(port.buffer_irq_latch);
    c.u32(port.ack_pending);
    c.u32(uint32_t(port.ack_remaining));
    c.u32(port.ack_irq_latch);
    c.u32(port.bus_owner);
    c.u32(port.byte_index);
    c.u32(port.legacy_pending);
    c.u32(uint32_t(port.legacy_countdown));
    c.u32(port.ack_visible_reads);
}

void emit_tail(Cursor& c) {
    c.u8(port.pend_source);
    c.u8(port.pend_slot);
    c.u8(port.pend_delay);
    c.u8(port.pend_card_state);
    c.u32(port.pend_byte_seq);
    c.bytes(pad.rumble_map, 6);
    c.u8(pad.rumble_small);
    c.u8(pad.rumble_large);
    c.u8(pad.jog_steering);
    c.u8(pad.jog_motor_cmd);
    c.u8(pad.mode_locked);
    c.u8(pad.analog_device == 2 ? 2 : 0);
}

void sio_snap_emit(Cursor& c) {
    emit_port(c);
    emit_pads(c);
    emit_mc(c);
    emit_fsm_pace(c);
    emit_tail(c);
}

struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;
    void bytes(void* dst, uint32_t n) {
        if (p + n > end) {
            ok = false;
            return;
        }
        std::memcpy(dst, p, n);
        p += n;
    }
    uint8_t u8() {
        uint8_t v = 0;
        bytes(&v, 1);
        return v;
    }
    uint16_t u16() {
        uint8_t b[2] = {0, 0};
        bytes(b, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
    uint32_t u32() {
        uint8_t b[4] = {0, 0, 0, 0};
        bytes(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
};

bool size_accepted(uint32_t n) { return n == 549 || n == 547 || n == 545 || n == 537; }

void read_card_fields(Reader& r, CardState& s) {
    s.command = r.u8();
    s.sector = r.u16();
    s.msb = r.u8();
    s.lsb = r.u8();
    r.bytes(s.data, 128);
    s.index = r.u32();
    s.checksum = r.u8();
    s.flag = r.u8();
}

// Parses into copies; nothing live changes unless the whole payload is sound.
bool parse(const uint8_t* buf, uint32_t n, Port& po, Pad& pa, CardState& cur, CardState (&slots)[2], uint32_t& slot) {
    Reader r{buf, buf + n};
    po.tx_data = r.u8();
    po.rx_data = r.u8();
    po.stat = r.u16();
    po.mode = r.u16();
    po.ctrl = r.u16();
    po.baud = r.u16();
    pa.type = r.u8();
    pa.connected = r.u8();
    pa.state = r.u32();
    po.selected_slot = r.u32();
    r.bytes(pa.response, 8);
    pa.response_len = r.u8();
    pa.response_index = r.u8();
    pa.command = r.u8();
    pa.in_config = r.u8();
    pa.type_request = uint8_t(r.u16());
    cur.state = r.u32();
    slot = r.u32();
    read_card_fields(r, cur);
    for (CardState& s : slots) {
        s.state = r.u32();
        read_card_fields(r, s);
    }
    po.active_device = r.u32();
    po.timing_active = r.u32();
    po.shift_active = r.u32();
    po.shift_byte = r.u8();
    po.shift_remaining = int32_t(r.u32());
    po.tx_buffered = r.u32();
    po.tx_buffer = r.u8();
    po.shift_irq_latch = r.u32();
    po.buffer_irq_latch = r.u32();
    po.ack_pending = r.u32();
    po.ack_remaining = int32_t(r.u32());
    po.ack_irq_latch = r.u32();
    po.bus_owner = r.u32();
    po.byte_index = r.u32();
    po.legacy_pending = r.u32();
    po.legacy_countdown = int32_t(r.u32());
    po.ack_visible_reads = r.u32();
    po.pend_source = r.u8();
    po.pend_slot = r.u8();
    po.pend_delay = r.u8();
    po.pend_card_state = r.u8();
    po.pend_byte_seq = r.u32();
    if (n >= 545) {
        r.bytes(pa.rumble_map, 6);
        pa.rumble_small = r.u8();
        pa.rumble_large = r.u8();
    } else {
        const uint8_t map[6] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
        std::memcpy(pa.rumble_map, map, 6);
        pa.rumble_small = pa.rumble_large = 0;
    }
    uint8_t saved_device = 0;
    if (n >= 547) {
        pa.jog_steering = r.u8();
        pa.jog_motor_cmd = r.u8();
    } else {
        pa.jog_steering = pa.jog_motor_cmd = pa.jog_motor_strength = 0;
    }
    if (n >= 549) {
        pa.mode_locked = r.u8();
        saved_device = r.u8();
    } else {
        pa.mode_locked = 0;
    }
    if (!r.ok || r.p != buf + n) return false;
    // Out-of-range values are refused whole.
    if (cur.index > 128 || slots[0].index > 128 || slots[1].index > 128) return false;
    if (cur.state > 22 || slots[0].state > 22 || slots[1].state > 22) return false;
    if (slot > 1 || po.active_device > 2 || po.bus_owner > 3 || pa.state > 2 || pa.type > 3) return false;
    if (n >= 549) pa.analog_device = saved_device == 2 ? 2 : 1;
    else pa.analog_device = pa.type == 2 ? 2 : 1;
    return true;
}

}  // namespace

}  // namespace sio

using namespace sio;

extern "C" uint32_t sio_snapshot_bytes(void) {
    Cursor c{nullptr, nullptr, 0};
    sio_snap_emit(c);
    return c.count;
}

extern "C" int sio_snapshot_write(uint8_t* buffer, uint32_t length) {
    const uint32_t need = sio_snapshot_bytes();
    if (!buffer || length < need) return 0;
    Cursor c{buffer, buffer + need, 0};
    sio_snap_emit(c);
    return 1;
}

extern "C" int sio_snapshot_section_ends(uint32_t* ends, int capacity) {
    Cursor c{nullptr, nullptr, 0};
    uint32_t v[5];
    emit_port(c);
    v[0] = c.count;
    emit_pads(c);
    v[1] = c.count;
    emit_mc(c);
    v[2] = c.count;
    emit_fsm_pace(c);
    v[3] = c.count;
    emit_tail(c);
    v[4] = c.count;
    for (int i = 0; i < 5 && i < capacity; ++i)
        if (ends) ends[i] = v[i];
    return 5;
}

extern "C" int sio_snapshot_validate(const uint8_t* buffer, uint32_t length) {
    if (!buffer || !size_accepted(length)) return 0;
    Port po = port;
    Pad pa = pad;
    CardState cur = card, slots[2] = {mc_slots[0], mc_slots[1]};
    uint32_t slot = 0;
    return parse(buffer, length, po, pa, cur, slots, slot) ? 1 : 0;
}

extern "C" int sio_snapshot_read(const uint8_t* buffer, uint32_t length) {
    if (!buffer || !size_accepted(length)) return 0;
    Port po = port;
    Pad pa = pad;
    CardState cur = card, slots[2] = {mc_slots[0], mc_slots[1]};
    uint32_t slot = 0;
    if (!parse(buffer, length, po, pa, cur, slots, slot)) return 0;
    port = po;
    pad = pa;
    card = cur;
    mc_slots[0] = slots[0];
    mc_slots[1] = slots[1];
    mc_slot = slot;
    pad.served = port.selected_slot <= 1 ? port.selected_slot : 0xFFFFFFFFu;
    if (pad.response_len > 8) {
        pad.state = 0;
        pad.response_len = pad.response_index = 0;
    }
    byte_seq = port.pend_byte_seq;
    return 1;
}
