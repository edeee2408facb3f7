// CD-ROM controller: services reached by the execution core.
#pragma once
#include <cstdint>

extern "C" {
uint32_t cdrom_cycles_to_irq(uint32_t i_mask);

// DMA channel 3.
int cdrom_dma_ready(void);
uint32_t cdrom_dma_read(void);
uint32_t cdrom_dma_sector_word_count(void);
int32_t cdrom_get_setloc_lba(void);

// Debug record.
struct CdromDebugSnapshot {
    uint8_t index_reg, stat_reg, request_reg, irq_enable, irq_flag, mode_reg;
    int32_t param_count, response_read, response_count;
    uint8_t queued_cmd;
    int32_t queued_valid;
    int32_t reading;
    uint8_t read_cmd;
    int32_t read_min, read_sec, read_sect;
    uint8_t filter_file, filter_channel;
    int32_t read_delay;
    int64_t cycles_to_present;
    int64_t cycles_to_pending;
    int32_t speed_divisor;
    uint64_t int1_pended, int1_lost, ring_starved, ring_dropped, consumer_waits, consumer_wait_cycles;
    uint8_t pending_dataready;
    uint32_t i_stat;
    int32_t last_lba, last_size, last_frame;
    uint8_t last_mode, last_have_raw;
    int32_t data_fifo_size, data_fifo_pos;  // data FIFO level: has data while pos < size
};
void cdrom_debug_snapshot(CdromDebugSnapshot* out);
}
