// Memory-card read summaries and the one-shot data-write watch: where the
// game's code copies memory-card data.
#pragma once
#include <cstdint>

#include "runtime/diag/hooks.h"

extern "C" {

enum : uint32_t { CARD_READ_SUMMARIES = 32, CARD_DATA_WRITE_RING = 4096 };

struct CardReadSummary {
    uint64_t seq, cyc;
    uint32_t current_func, last_store_pc;
    uint16_t sector;
    uint8_t slot, cmd, checksum, data_idx;
    uint32_t dest_ram;
    uint8_t data_peek[16];
};

struct CardDataWrite {
    uint64_t seq, cyc;
    uint32_t addr, store_pc, func, value;
    uint16_t mc_state;
    uint8_t mc_idx, width, slot;
};

uint32_t card_read_summary_get(const CardReadSummary** array);
void card_read_summary_set_dest(uint32_t dest);
void card_read_summary_reset(void);
uint32_t card_data_writes_get(const CardDataWrite** ring, uint64_t* total, uint32_t* head);
void card_data_writes_reset(void);
// Power-on: both recorders empty and the watch disarmed.
void card_watch_power_on_reset(void);
}
