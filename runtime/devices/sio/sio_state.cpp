// The SIO machine-state section: port, pad, cards and pacing in one packed
// little-endian payload. Older payloads end earlier; the length tells which
// trailing fields they carry.
#include <cstring>
#include <initializer_list>

#include "runtime/devices/sio/sio_internal.h"
#include "runtime/state/section_io.h"

using namespace Kelvane;

namespace {

// Saves the live g_sio state to a byte buffer and restores it from one. Writing, reading and
// measuring share one field walk, so a field added there changes the layout for them together. A
// restore first decodes into s_image, checks length, offset and ranges, and then replaces g_sio in
// one assignment. After that it rebuilds what the payload does not hold, such as the served slot.
// Validation takes the same decoding path but stops before g_sio is touched.
constexpr uint32_t k_port_end = 10, k_pad_end = 34, k_card_end = 471, k_pace_end = 529;
// Each name tells what a payload of that length still lacks: 545 bytes include the 8 rumble bytes
// but not the 2 that follow, so the walk tests for rumble with length >= k_without_jogcon.
constexpr uint32_t k_without_rumble = 537, k_without_jogcon = 545, k_without_lock = 547, k_without_seq = 549;
constexpr uint32_t k_full = 553;

// Offsets where the port, pad, card and pacing parts end, filled by a walk.
struct SioSectionEnds {
    uint32_t at[5];
};

// Leaves out c.state, which the caller walks itself, because for s.card the slot number sits
// between the state and these fields.
void card_fields(SectionIo& io, SioCardState& c) {
    io.u8(c.command);
    io.u16(c.sector);
    io.u8(c.msb);
    io.u8(c.lsb);
    io.array(c.data);
    io.u32(c.index);
    io.u8(c.checksum);
    io.u8(c.flag);
}

// The one field list of the section, walked by the writer and the reader;
// `length` decides which trailing fields are present.
void sio_section_fields(SectionIo& io, SioState& s, uint32_t length, uint8_t& saved_device, SioSectionEnds* ends) {
    SioPort& po = s.port;
    SioPad& pa = s.pad;
    io.u8(po.tx_data);
    io.u8(po.rx_data);
    io.u16(po.stat);
    io.u16(po.mode);
    io.u16(po.ctrl);
    io.u16(po.baud);
    // Two bytes and four halfwords make up these 10 bytes; a field added above moves every later
    // offset and needs the constants changed too.
    io.expect_offset(k_port_end);
    if (ends) ends->at[0] = uint32_t(io.offset());

    io.u8(pa.type);
    io.u8(pa.connected);
    io.u32(pa.state);
    io.u32(po.selected_slot);
    io.array(pa.response);
    io.u8(pa.response_len);
    io.u8(pa.response_index);
    io.u8(pa.command);
    io.u8(pa.in_config);
    // "No request" (0xFF) is kept sign-extended.
    uint16_t type_request = uint16_t(int16_t(int8_t(pa.type_request)));
    io.u16(type_request);
    // The walk also runs over the live state when writing, so the narrowed value is stored back
    // only on a read: 0xFF travels as 0xFFFF and returns as 0xFF.
    if (io.reading()) pa.type_request = uint8_t(type_request);
    io.expect_offset(k_pad_end);
    if (ends) ends->at[1] = uint32_t(io.offset());

    io.u32(s.card.state);
    io.u32(s.mc_slot);
    card_fields(io, s.card);
    for (SioCardState& c : s.mc_slots) {
        io.u32(c.state);
        card_fields(io, c);
    }
    io.u32(po.active_device);
    io.expect_offset(k_card_end);
    if (ends) ends->at[2] = uint32_t(io.offset());

    io.u32(po.timing_active);
    io.u32(po.shift_active);
    io.u8(po.shift_byte);
    io.i32(po.shift_remaining);
    io.u32(po.tx_buffered);
    io.u8(po.tx_buffer);
    io.u32(po.shift_irq_latch);
    io.u32(po.buffer_irq_latch);
    io.u32(po.ack_pending);
    io.i32(po.ack_remaining);
    io.u32(po.ack_irq_latch);
    io.u32(po.bus_owner);
    io.u32(po.byte_index);
    io.u32(po.legacy_pending);
    io.i32(po.legacy_countdown);
    io.u32(po.ack_visible_reads);
    io.expect_offset(k_pace_end);
    if (ends) ends->at[3] = uint32_t(io.offset());

    io.u8(po.pend_source);
    io.u8(po.pend_slot);
    io.u8(po.pend_delay);
    io.u8(po.pend_card_state);
    io.u32(po.pend_byte_seq);
    // The tests go from older to newer additions, so a 547-byte payload takes this block and the
    // next and skips the last two.
    if (length >= k_without_jogcon) {
        io.array(pa.rumble_map);
        io.u8(pa.rumble_small);
        io.u8(pa.rumble_large);
    }
    if (length >= k_without_lock) {
        io.u8(pa.jog_steering);
        io.u8(pa.jog_motor_cmd);
    }
    if (length >= k_without_seq) {
        io.u8(pa.mode_locked);
        io.u8(saved_device);
    }
    // The byte counter runs on past the pending byte's number.
    if (length >= k_full) io.u32(s.byte_seq);
    if (ends) ends->at[4] = uint32_t(io.offset());
}

bool size_accepted(uint32_t n) {
    return n == k_full || n == k_without_seq || n == k_without_lock || n == k_without_jogcon || n == k_without_rumble;
}

// Values the protocols cannot run from refuse the whole section.
bool sio_section_in_range(const SioState& s) {
    // An index of 128 passes because it is the position just past the last data byte, where a
    // finished transfer stands.
    for (const SioCardState* c : {&s.card, &s.mc_slots[0], &s.mc_slots[1]})
        if (c->index > 128 || c->state > 22) return false;
    return s.mc_slot <= 1 && s.port.active_device <= 2 && s.port.bus_owner <= 3 && s.pad.state <= 2 && s.pad.type <= 3;
}

// Reads into a copy of the live state; nothing live changes unless the whole
// payload is sound.
bool parse(const uint8_t* buf, uint32_t n, SioState& img) {
    // Starting from the live state means that fields the payload does not carry keep their current
    // values unless they are set below.
    img = g_sio;
    SioPad& pa = img.pad;
    // Short payloads get fixed defaults here, before the walk, so that rumble and motor settings
    // of the running session do not leak into the restored one.
    if (n < k_without_jogcon) {
        const uint8_t map[6] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
        std::memcpy(pa.rumble_map, map, 6);
        pa.rumble_small = pa.rumble_large = 0;
    }
    if (n < k_without_lock) pa.jog_steering = pa.jog_motor_cmd = pa.jog_motor_strength = 0;
    if (n < k_without_seq) pa.mode_locked = 0;
    uint8_t saved_device = 0;
    SectionIo io = SectionIo::reader(buf, n);
    sio_section_fields(io, img, n, saved_device, nullptr);
    // The offset must equal n exactly, so a payload with bytes left over is refused as well.
    if (!io.ok() || io.offset() != n || !sio_section_in_range(img)) return false;
    // The writer stores 2 or 0, and anything but 2 comes back as 1. Without the saved byte the
    // device is derived from the pad type.
    if (n >= k_without_seq) pa.analog_device = saved_device == 2 ? 2 : 1;
    else pa.analog_device = pa.type == 2 ? 2 : 1;
    return true;
}

// Shared by validate and read, and possibly half filled after a refused payload; read parses
// afresh before copying from it.
SioState s_image;

}  // namespace

extern "C" uint32_t sio_snapshot_bytes(void) { return k_full; }

extern "C" int sio_snapshot_write(uint8_t* buffer, uint32_t length) {
    // A larger buffer is accepted, but just the first k_full bytes are used.
    if (!buffer || length < k_full) return 0;
    uint8_t saved_device = g_sio.pad.analog_device == 2 ? 2 : 0;
    SectionIo io = SectionIo::writer(buffer, k_full);
    sio_section_fields(io, g_sio, k_full, saved_device, nullptr);
    return io.ok() ? 1 : 0;
}

// Runs a real write into a scratch buffer to collect the offsets. The result is 5 whatever the
// capacity, so a caller may pass null to learn the count.
extern "C" int sio_snapshot_section_ends(uint32_t* ends, int capacity) {
    static uint8_t scratch[k_full];
    SioSectionEnds e{};
    uint8_t saved_device = 0;
    SectionIo io = SectionIo::writer(scratch, k_full);
    sio_section_fields(io, g_sio, k_full, saved_device, &e);
    for (int i = 0; i < 5 && i < capacity; ++i)
        if (ends) ends[i] = e.at[i];
    return 5;
}

extern "C" int sio_snapshot_validate(const uint8_t* buffer, uint32_t length) {
    if (!buffer || !size_accepted(length)) return 0;
    return parse(buffer, length, s_image) ? 1 : 0;
}

extern "C" int sio_snapshot_read(const uint8_t* buffer, uint32_t length) {
    if (!buffer || !size_accepted(length)) return 0;
    if (!parse(buffer, length, s_image)) return 0;
    g_sio = s_image;
    SioPad& pad = g_sio.pad;
    // A selected slot above 1 is not refused; it is mapped to the "none served" value 0xFFFFFFFF.
    pad.served = g_sio.port.selected_slot <= 1 ? g_sio.port.selected_slot : 0xFFFFFFFFu;
    // The response buffer holds 8 bytes, so a longer length drops the pad exchange back to its
    // start instead of refusing the payload.
    if (pad.response_len > 8) {
        pad.state = 0;
        pad.response_len = pad.response_index = 0;
    }
    // Older payloads carry only the pending byte's number.
    if (length < k_full) g_sio.byte_seq = g_sio.port.pend_byte_seq;
    return 1;
}
