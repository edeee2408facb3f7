// DMA controller: state and helpers shared by the dma_ and gpu_ll_ files.
#pragma once
#include <cstdint>

#include "runtime/devices/dma/dma.h"
#include "runtime/devices/dma/gpu_ll.h"

struct DmaChannelRegs {
    uint32_t madr, bcr, chcr;
};
struct DmaMdecAsync {
    uint8_t active, started;
    uint32_t total, remaining, accumulated, reserved;
};
struct DmaCdromAsync {
    uint8_t active, reserved;
    uint32_t total, remaining, accumulated, start;
};
struct DmaDelayedComplete {
    uint8_t active;
    uint32_t words, remaining;
};
struct DmaController {
    DmaChannelRegs channels[7];
    uint32_t dpcr, dicr;
    DmaMdecAsync mdec_async[2];
    DmaCdromAsync cdrom_async;
    DmaGpuLinkedList gpu_linked_list;
    DmaDelayedComplete delayed_complete[7];
    uint32_t ch_initiator_pc[7];  // PC of the store that last started each channel
};
extern DmaController g_dma;
extern DmaDeviceOps g_dma_dev;

enum : uint32_t {
    DMA_CHCR_TO_DEVICE = 1u << 0,
    DMA_CHCR_BACKWARDS = 1u << 1,
    DMA_CHCR_START = 1u << 24,
    DMA_CHCR_TRIGGER = 1u << 28,
    DMA_DICR_FORCE = 1u << 15,
    DMA_DICR_MASTER_ENABLE = 1u << 23,
    DMA_DICR_FLAGS = 0x7F000000u,
};

// The execution context, saved around every stretch that moves words.
struct DmaExecContext {
    int32_t ch;
    uint32_t madr, bcr, pc;
};
DmaExecContext dma_ctx_enter(int32_t ch, uint32_t madr, uint32_t bcr, uint32_t pc);
void dma_ctx_leave(const DmaExecContext& saved);

inline uint32_t dma_sync_mode(uint32_t chcr) { return (chcr >> 9) & 3u; }
inline bool dma_channel_enabled(uint32_t c) { return (g_dma.dpcr >> (3 + 4 * c)) & 1u; }
uint32_t dma_dicr_read_form(uint32_t dicr);
uint32_t dma_guest_address(uint32_t madr);
uint32_t dma_next_address(uint32_t address, uint32_t chcr);
// 0x1C0000-0x1FFFFF holds no overlay code: kept out of capture and the log.
bool dma_outside_capture_window(uint32_t address);

void dma_complete_transfer(uint32_t c);
void dma_cancel_async_transfer(uint32_t c);
void dma_advance_mdec_channel(uint32_t c, uint32_t n);
void dma_finish_async_mdec_transfer(uint32_t c);
void dma_advance_cdrom(uint32_t n);

// Diagnostics.
void dma_trace_record(uint32_t kind, int32_t channel, uint32_t words, uint32_t reg_address, uint32_t value,
                      uint32_t byte_mask, uint32_t dicr_before, uint32_t i_stat_before);
void dma_trace_reset(void);
// Trace, CD-ROM DMA history and CD-ROM DMA log back to empty.
void dma_stats_reset(void);
void dma_cdrom_history_open(uint32_t words_planned);
void dma_cdrom_history_note_word(uint32_t word);
void dma_cdrom_history_close(bool completed);
void dma_cdrom_history_reset(void);
void dma_cd_log_append(int32_t tag, uint32_t address, uint32_t length);

// Linked-list side of channel 2.
void dma_gpu_ll_start_walk(void);
void dma_gpu_ll_cancel_walk(void);
void dma_gpu_ll_note_chcr_read(void);
void dma_gpu_ll_advance_channel(uint32_t n);
