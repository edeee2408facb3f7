// MDEC: macroblock decoder for full-motion video.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

// Register access from the bus (address bits 0-2 nonzero select register 1).
uint32_t mdec_read(uint32_t address);
void mdec_write(uint32_t address, uint32_t value);

// Word interfaces for DMA channels 0 (in) and 1 (out).
int mdec_dma_write_ready(void);
int mdec_dma_read_ready(void);
void mdec_dma_write_word(uint32_t word);
uint32_t mdec_dma_write_words(const uint32_t* words, uint32_t n);
uint32_t mdec_dma_read_word(void);
uint32_t mdec_dma_read_words(uint32_t* dest, uint32_t n);
void mdec_debug_dma_in_start(uint32_t address);
void mdec_debug_dma_out_start(uint32_t address);
void mdec_debug_dma_in_end(uint32_t where, uint32_t words);
void mdec_debug_dma_out_end(uint32_t where, uint32_t words);
void mdec_debug_clear(void);
uint32_t mdec_debug_get_event_total(void);
uint32_t mdec_debug_copy_events(void* dest, uint32_t capacity);

// Movie-playback detection.
extern uint32_t g_mdec_decode_count;
extern uint64_t mdec_last_color_decode_cycle;  // k_mdec_no_color_decode when none ran
uint32_t mdec_get_decode_count(void);
int mdec_recently_active(uint32_t n);
int64_t mdec_color_age_cycles(void);

struct MdecDebugState {
    uint32_t command, expected, received, output_length, output_pos, depth, signed_out, bit15, receiving,
        reserved_flag, data_in_enable, data_out_enable, last_status, blocks_decoded, rle_blocks, result_code,
        consumed, given, dma_in_words, out_words_read, empty_reads;
};
void mdec_debug_get_state(MdecDebugState* out);

// Machine-state section payload (version 2 written, 1 and 2 read).
uint32_t mdec_snapshot_bytes(void);
// The largest section the reader accepts: full parameter and output buffers.
uint32_t mdec_snapshot_max_bytes(void);
void mdec_snapshot_write(uint8_t* buffer);
int mdec_snapshot_validate(const uint8_t* buffer, size_t size);
int mdec_snapshot_read(const uint8_t* buffer, size_t size);

// Resets the device and proves the vector code against the scalar formulas.
void mdec_init(void);
// The proof alone, for a device the power-on pass has just reset.
void mdec_bring_up(void);
// The decoder, its tables, counters and decode history back to power-on; the
// parameter and output buffers stay allocated.
void mdec_power_on_reset(void);

// Inverse transform of one coefficient block (transposed storage) with the
// given table (transposed, already divided by 8) into 64 samples in row order.
void mdec_idct_scalar(const int16_t* coeffs, const int16_t* table, int8_t* out);
void mdec_idct_sse2(const int16_t* coeffs, const int16_t* table, int8_t* out);
// Eight pixels of 24-bit output: 8 luma, 4 Cb, 4 Cr samples; xor_mask 0x80
// for unsigned output, 0 for signed.
void mdec_encode_row24_sse2(const int8_t* y, const int8_t* cb, const int8_t* cr, uint8_t xor_mask,
                            uint8_t* out);
void mdec_encode_row24_scalar(const int8_t* y, const int8_t* cb, const int8_t* cr, uint8_t xor_mask,
                              uint8_t* out);
}

constexpr uint64_t k_mdec_no_color_decode = (uint64_t)-1000;
