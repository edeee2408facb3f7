// State shared by the SIO port, pad and card protocol files.
#pragma once
#include <cstdint>

#include "runtime/devices/sio/memcard.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/devices/sio/sio.h"

namespace sio {

constexpr int32_t k_shift_cycles = 1088;
constexpr int32_t k_ack_cycles = 170;

enum Device : uint32_t { DEV_NONE = 0, DEV_PAD = 1, DEV_CARD = 2 };

struct CardState {
    uint32_t state;
    uint8_t command;
    uint16_t sector;
    uint8_t msb, lsb;
    uint8_t data[128];
    uint32_t index;
    uint8_t checksum;
    uint8_t flag;
};

struct Port {
    uint8_t tx_data;
    uint8_t rx_data;
    uint16_t stat;
    uint16_t mode;
    uint16_t ctrl;
    uint16_t baud;
    uint32_t active_device;
    uint32_t selected_slot;
    // Pacing.
    uint32_t timing_active;
    uint32_t shift_active;
    uint8_t shift_byte;
    int32_t shift_remaining;
    uint32_t tx_buffered;
    uint8_t tx_buffer;
    uint32_t shift_irq_latch;
    uint32_t buffer_irq_latch;
    uint32_t ack_pending;
    int32_t ack_remaining;
    uint32_t ack_irq_latch;
    uint32_t bus_owner;  // 0 none, 1 card, 2 pad, 3 other
    uint32_t byte_index;
    uint32_t legacy_pending;
    int32_t legacy_countdown;
    uint32_t ack_visible_reads;
    // Pending-interrupt facts.
    uint8_t pend_source, pend_slot, pend_delay, pend_card_state;
    uint32_t pend_byte_seq;
};

struct Pad {
    uint8_t type;
    uint8_t connected;
    uint16_t buttons;
    uint8_t sticks[4];
    uint8_t negcon[3];
    uint8_t config_capable;
    uint8_t in_config;
    uint8_t mode_locked;
    uint8_t analog_device;
    uint8_t type_request;
    uint8_t rumble_map[6];
    uint8_t rumble_small, rumble_large;
    uint8_t jog_steering, jog_motor_cmd, jog_motor_strength;
    uint32_t legacy_cfg;
    uint32_t multitap_analog;
    // Protocol.
    uint32_t state;
    uint32_t served;  // logical pad being served
    uint8_t command;
    uint8_t response[8];
    uint8_t response_len;
    uint8_t response_index;
    int8_t last_steering_valid;
    int16_t last_steering;
};

extern Port port;
extern Pad pad;
extern CardState card;        // the current exchange
extern CardState mc_slots[2];  // parked per slot
extern uint32_t mc_slot;
extern uint32_t byte_seq;

// Replies from the protocols: RX byte and whether the device acknowledged.
void reply(uint8_t rx, bool ack);

void pad_reset();
void pad_process_byte(uint8_t b);
void mc_reset_all();
void mc_process_byte(uint8_t b);
bool mc_in_exchange(const CardState& c);
void mc_txn_open();
void mc_txn_close(uint8_t reason);
void mc_txn_note_byte(uint8_t sent, uint8_t replied, bool ack);
void mc_count_abort(uint32_t state, uint32_t ctrl);
void mc_handoff_record(uint8_t kind, uint8_t value);
void mc_handoff_arm();
bool mc_handoff_is_armed();
void mc_note_probe();

// Diagnostics.
void trace_byte(uint8_t sent, uint8_t replied, uint8_t card_before, uint8_t dev_before, bool aborted);
void irq_ring_record(uint32_t i_stat_before, uint8_t source);
void diag_reset();
void diag_counters_reset();
void starvation(uint8_t kind, uint8_t value);

}  // namespace sio
