// DMA controller: seven channels, DPCR and DICR at 0x1F801080-0x1F8010F7,
// interrupt line 3.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

enum : uint32_t {
    DMA_STATE_BYTES = 253,
    DMA_TRACE_RING = 16384,
    DMA_CDROM_HISTORY_RING = 8192,
    CD_DMA_LOG_ENTRIES = 65536,
};

// Execution context: set while the controller stores into guest RAM so the
// bus and checkpoints can tell DMA stores from CPU stores.
extern int32_t g_dma_exec_depth;    // raised while a transfer or an advance moves words
extern int32_t g_dma_cur_ch;        // channel being moved, -1 when none
extern uint32_t g_dma_cur_madr;     // address of the word being stored
extern uint32_t g_dma_cur_bcr;      // BCR of that channel (word count for a host CD write)
extern uint32_t g_dma_initiator_pc; // PC of the store that started that channel

void dma_init(void);
// Registers, transfers, the walker, the execution context and every
// diagnostic ring and count back to power-on. The device ops are kept.
void dma_power_on_reset(void);
uint32_t dma_read(uint32_t address);
// The register as a read would answer it, with nothing noted or counted.
uint32_t dma_peek(uint32_t address);
void dma_write(uint32_t address, uint32_t value);
// `mask` holds the bits the store covers (the lanes of a 16- or 8-bit store).
void dma_write_masked(uint32_t address, uint32_t value, uint32_t mask);

// Device catch-up.
void dma_advance(uint32_t cycles);
uint32_t dma_cycles_to_irq(uint32_t i_mask);
uint32_t dma_cycles_to_deliverable_irq(uint32_t i_mask);
uint32_t dma_cycles_to_internal_event(void);

uint32_t dma_get_dicr(void);  // read form: bit 31 is the computed master flag
uint32_t dma_get_dpcr(void);
int dma_gpu_linked_list_active(void);
// A channel-3 transfer to RAM is started and enabled: sector data waits for it.
int dma_cdrom_transfer_active(void);

// CD data delivered by the host into RAM as if by channel 3. False for an
// unaligned address or length, a null pointer with data, or a range outside RAM.
// A negative tag keeps the write out of the CD DMA log.
bool dma_host_cdrom_write(uint32_t address, const uint8_t* data, uint32_t length, int32_t tag);

// CD-ROM DMA log: {tag (sector LBA), RAM address, bytes}.
uint32_t cd_dma_log_get_total(void);
// 1 when index is one of the last 65,536 entries; otherwise the tag is -1 and 0 is answered.
int cd_dma_log_get_entry(uint32_t index, int32_t* tag, uint32_t* address, uint32_t* length);

// Machine-state section 12.
uint32_t dma_snapshot_bytes(void);
void dma_snapshot_write(uint8_t* buffer);
// 1 when applied; 0 (nothing changed) for a size other than 253 or an impossible walker.
int dma_snapshot_read(const uint8_t* buffer, size_t size);

// ---- diagnostics ----
struct DmaTraceRecord {
    uint64_t seq;
    uint32_t frame;
    uint32_t kind;  // 'S' start, 'C' completion, 'W' DICR write
    int32_t channel;
    uint32_t words;
    uint32_t reg_address, value, byte_mask;
    uint32_t madr, bcr, chcr;
    uint32_t dpcr, dicr_before, dicr_after;
    uint32_t i_stat_before, i_stat_after;
    uint32_t func_addr;
    uint32_t last_store_pc;
    uint32_t reserved;
};
struct DmaCdromHistoryRecord {
    uint64_t seq;
    uint32_t frame_start, frame_end;
    uint32_t start_address, end_address;
    uint32_t words_planned, words_moved;
    uint32_t bcr, chcr, dpcr;
    uint32_t dicr_start, dicr_end;
    uint32_t i_stat_start, i_stat_end;
    uint32_t func_addr;
    uint32_t last_store_pc;
    uint32_t cd_lba;
    uint32_t fifo_size;
    uint32_t fifo_pos_start, fifo_pos_end;
    uint8_t sector_mode;
    uint8_t fifo_held_start, fifo_held_end;
    uint8_t completed;
    uint8_t first_count, last_count;
    uint32_t first_words[16];
    uint32_t last_words[16];  // sliding window of the most recent words
};
struct DmaDebugChannel {
    uint32_t madr, bcr, chcr, pending, progress0, progress1;
};
struct DmaDebugState {
    uint32_t dpcr, dicr;
    DmaDebugChannel ch[7];
};
void dma_debug_get_state(DmaDebugState* out);
// The ring (null before the first record) and its sequence.
uint64_t dma_debug_get_trace(const DmaTraceRecord** ring);
void dma_debug_clear_trace(void);
uint64_t dma_debug_get_cdrom_history(const DmaCdromHistoryRecord** ring);
void dma_debug_clear_cdrom_history(void);

// ---- test seam ----
// The devices and cycle-core entry the controller reaches; a null member
// keeps the real one.
struct DmaDeviceOps {
    void (*gpu_write_gp0)(uint32_t word);
    void (*gpu_set_gp0_source)(uint32_t address);
    uint32_t (*gpu_read_gpuread)(void);
    void (*spu_dma_write)(uint32_t word);
    uint32_t (*spu_dma_read)(void);
    int (*mdec_dma_write_ready)(void);
    int (*mdec_dma_read_ready)(void);
    void (*mdec_dma_write_word)(uint32_t word);
    uint32_t (*mdec_dma_write_words)(const uint32_t* words, uint32_t n);
    uint32_t (*mdec_dma_read_word)(void);
    void (*mdec_debug_dma_in_start)(uint32_t address);
    void (*mdec_debug_dma_out_start)(uint32_t address);
    void (*mdec_debug_dma_in_end)(uint32_t where, uint32_t words);
    void (*mdec_debug_dma_out_end)(uint32_t where, uint32_t words);
    int (*cdrom_dma_ready)(void);
    uint32_t (*cdrom_dma_read)(void);
    uint32_t (*cdrom_dma_sector_word_count)(void);
    int32_t (*cdrom_get_setloc_lba)(void);
    void (*overlay_capture_before_dma)(uint32_t address, uint32_t length);
    void (*overlay_capture_on_dma)(uint32_t address, uint32_t length, const uint8_t* data);
    void (*devices_service_to_now)(void);
};
void dma_set_device_ops(const DmaDeviceOps* ops);  // null restores the devices
}
