// State shared by the SIO port, pad and card protocol files.
#pragma once
#include <cstdint>

#include "runtime/devices/sio/memcard.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/devices/sio/sio.h"

namespace Kelvane {

constexpr int32_t k_sio_shift_cycles = 1088;
constexpr int32_t k_sio_ack_cycles = 170;

enum SioDevice : uint32_t { SIO_DEV_NONE = 0, SIO_DEV_PAD = 1, SIO_DEV_CARD = 2 };

struct SioCardState {
    uint32_t state;
    uint8_t command;
    uint16_t sector;
    uint8_t msb, lsb;
    uint8_t data[128];
    uint32_t index;
    uint8_t checksum;
    uint8_t flag;
};

struct SioPort {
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

struct SioPad {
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

// The port, the pad and the card exchanges: what the SIO state section carries
// and what drives the protocol.
struct SioState {
    SioPort port;
    SioPad pad;
    SioCardState card;         // the current exchange
    SioCardState mc_slots[2];  // parked per slot
    uint32_t mc_slot;
    uint32_t byte_seq;  // one per processed byte
    // Present hold while a card exchange is open.
    uint32_t hold_seq;
    uint64_t hold_cycle;
    bool hold_armed;
};

// Counters, the card transaction log and the hand-off ring, for the debug server.
struct SioStats {
    uint64_t writes_buffered, writes_dropped;
    uint64_t buffers_promoted, promoted_card_owned, pad_bytes_in_card_data;
    uint32_t access_count;
    uint32_t probe, ack, cmd, read, read_done, last_caller;
    uint32_t abort, abort_state, abort_ctrl, max_state;
    uint32_t txn_seq;
    SioCardTxn open_txn;
    bool txn_open;
    SioCardHandoff handoff[256];
    uint32_t handoff_index, handoff_count;
    bool handoff_armed;
    uint32_t irq_seq;
    SioCardArmAudit audit[3];
    uint32_t audit_countdown_after;
};

extern SioState g_sio;
extern SioStats g_sio_stats;

// Replies from the protocols: RX byte and whether the device acknowledged.
void sio_reply(uint8_t rx, bool ack);

void sio_pad_reset();
void sio_pad_process_byte(uint8_t b);
void sio_mc_reset_all();
void sio_mc_process_byte(uint8_t b);
bool sio_mc_in_exchange(const SioCardState& c);
void sio_mc_txn_open();
void sio_mc_txn_close(uint8_t reason);
void sio_mc_txn_note_byte(uint8_t sent, uint8_t replied, bool ack);
void sio_mc_count_abort(uint32_t state, uint32_t ctrl);
void sio_mc_handoff_record(uint8_t kind, uint8_t value);
void sio_mc_handoff_arm();
bool sio_mc_handoff_is_armed();
void sio_mc_note_probe();

// Diagnostics.
void sio_trace_byte(uint8_t sent, uint8_t replied, uint8_t card_before, uint8_t dev_before, bool aborted);
void sio_irq_ring_record(uint32_t i_stat_before, uint8_t source);
void sio_starvation(uint8_t kind, uint8_t value);

}  // namespace Kelvane
