// Controller and memory-card port (SIO0): registers, byte pacing, routing to
// the pad and card protocols, and the SIO state section.
#pragma once
#include <cstdint>

extern "C" {

void sio_init(void);
// Port, pad, card exchanges and every counter and log back to power-on.
void sio_power_on_reset(void);
uint32_t sio_read(uint32_t address);
void sio_write(uint32_t address, uint32_t value);
void sio_advance(uint32_t cycles);
// Steps the byte pacing by `cycles` when positive, then the legacy countdown.
void sio_tick(int cycles);
// 1 while sio_tick(0) changes nothing (no legacy countdown running).
int sio_tick_idle(void);
// 1 while a read of the status, mode, control or baud register changes
// nothing and answers what it would after any catch-up short of the port's
// next event: its answers move only at events (a byte shifted, an
// acknowledge), and no read countdown runs.
int sio_reads_untimed(void);
// How many more reads of those registers may be counted at once
// (sio_reads_counted) short of the one whose count polls the debug server.
uint32_t sio_reads_room(void);
void sio_reads_counted(uint32_t reads);
// sio_reads_room while sio_reads_untimed, else 0.
uint32_t sio_repeat_room(void);
// A read of a port register (0x1F801040-0x1F80104F) of `size` bytes, routed as
// the bus routes it, made with no other device's event due by now: the port
// comes up to now first (psx_devices_catch_up_one) unless the register is one
// sio_reads_untimed covers.
uint32_t sio_read_quiet(uint32_t address, uint32_t size);
void sio_tick_quantum(void);
uint32_t sio_cycles_to_irq(uint32_t i_mask);

uint32_t sio_peek_stat(void);
uint32_t sio_peek_ctrl(void);
uint32_t sio_peek_rx_data(void);
uint32_t sio_peek_ack_visible_reads(void);
uint32_t sio_get_seq(void);  // one per processed byte

// Card hooks.
void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask);
int sio_card_protocol_active(void);
int sio_hold_present_for_card(void);

// Card counters.
uint32_t sio_get_mc_probe_count(void);
uint32_t sio_get_mc_ack_count(void);
uint32_t sio_get_mc_cmd_count(void);
uint32_t sio_get_mc_read_count(void);
uint32_t sio_get_mc_read_done(void);
uint32_t sio_get_mc_last_caller(void);
uint32_t sio_get_mc_abort_count(void);
uint32_t sio_get_mc_abort_state(void);
uint32_t sio_get_mc_abort_ctrl(void);
uint32_t sio_get_mc_max_state(void);

// Diagnostics.
struct SioTraceRecord {
    uint32_t seq;
    uint8_t sent, replied;
    uint8_t card_state_before, card_state_after;
    uint8_t device_before, device_after;
    uint16_t ctrl;
    uint32_t func;
    uint8_t aborted;
    uint8_t legacy_countdown;
    uint8_t in_exception;
    uint8_t guest_7514;
    uint32_t sr;
    uint8_t slot1_state, slot2_state;
};
struct SioIrqRecord {
    uint32_t seq;
    uint32_t byte_seq;
    uint32_t i_stat_before, i_stat_after;
    uint32_t card_state;
    uint32_t device;
    uint32_t ctrl;
    uint32_t func;
    uint32_t guest_7514;
    uint8_t source, slot, delay;
};
struct SioPaceState {
    uint32_t mode, quantum, shift_active, shift_remaining, buffered, ack_pending, ack_remaining, bus_owner,
        byte_index, writes_buffered, writes_dropped, zero1, buffers_promoted, promoted_card_owned,
        pad_bytes_in_card_data, zero2;
};
struct SioFreezeDiag {
    uint32_t legacy_pending, legacy_countdown, stat, ctrl, card_exchange_active;
};
// Calls, iterations total, most iterations, breaks when idle, on mode clear,
// when capped, fires in a burst, iterations of the last burst.
struct SioBurstStats {
    uint64_t values[8];
    uint64_t last_break_reason;  // 1 idle, 2 mode clear, 3 capped
};
struct SioCardArmAudit {
    uint32_t bytes, acks_armed, no_ack, ack_without_irq, last_ctrl, stat_before, stat_after, countdown;
};
struct SioCardTxn {
    uint32_t seq;
    uint32_t first_byte_seq, last_byte_seq;
    uint32_t func_start, func_end;
    uint8_t slot;
    uint8_t command;
    uint16_t sector;
    uint16_t acks;
    uint8_t end_state;
    uint8_t end_reason;
    uint16_t bytes;
    uint8_t sent[256];
    uint8_t replied[256];
};
struct SioCardHandoff {
    uint8_t kind;
    uint8_t value;
    uint16_t i_mask;
    uint32_t store_pc;
    uint32_t func;
    uint32_t ctrl;
    uint32_t stat;
    uint32_t card_state;
    uint64_t cycle;
};
uint32_t sio_get_trace(const SioTraceRecord** ring, uint32_t* index);
uint32_t sio_get_irq_ring(const SioIrqRecord** ring, uint32_t* index);
void sio_get_pace_state(SioPaceState* out);
void sio_get_freeze_diag(SioFreezeDiag* out);
void sio_get_burst_stats(SioBurstStats* out);
uint64_t sio_get_advance_called(void);
uint64_t sio_get_advance_with_work(void);
// Non-zero while a byte shift or an acknowledge is being paced.
int32_t sio_timing_active(void);
uint64_t sio_get_tx_writes(void);
uint64_t sio_get_tx_gated(void);
uint32_t sio_get_last_ctrl_on_tx(void);
void sio_get_card_arm_audit(uint32_t device, SioCardArmAudit* out);
uint32_t sio_get_card_arm_countdown_after(void);
void sio_card_arm_audit_record(uint32_t device, uint32_t armed, uint32_t irq_enabled, uint32_t stat_before,
                               uint32_t stat_after);
uint32_t sio_get_card_txns(const SioCardTxn** ring, uint32_t* index, const SioCardTxn** open);
const SioCardTxn* sio_get_card_txn_live(void);
const SioCardHandoff* sio_get_card_handoff(uint32_t* index, uint32_t* count);
uint32_t sio_card_handoff_cap(void);
int sio_card_handoff_armed(void);

// The SIO machine-state section (549 bytes; 547, 545 and 537 accepted).
uint32_t sio_snapshot_bytes(void);
int sio_snapshot_write(uint8_t* buffer, uint32_t length);
int sio_snapshot_validate(const uint8_t* buffer, uint32_t length);
int sio_snapshot_read(const uint8_t* buffer, uint32_t length);
// Offsets where the port, pad, card and pacing parts end; returns the count (5).
int sio_snapshot_section_ends(uint32_t* ends, int capacity);

}  // extern "C"
