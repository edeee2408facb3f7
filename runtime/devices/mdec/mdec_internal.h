// MDEC module record shared by the mdec_*.cpp files; not an interface.
#pragma once
#include <cstdint>

struct MdecRecord {
    uint32_t command;
    uint32_t expected;  // parameter halfwords
    uint32_t received;
    int16_t* input;
    uint32_t input_capacity;  // halfwords
    uint8_t* output;
    uint32_t output_length;
    uint32_t output_pos;
    uint32_t output_capacity;
    uint8_t quant_y[64];
    uint8_t quant_c[64];
    int16_t idct[64];  // transposed, divided by 8
    uint8_t bit15;
    uint8_t signed_out;
    uint8_t depth;  // 0 4-bit, 1 8-bit, 2 24-bit, 3 15-bit
    uint8_t current_block;
    uint8_t receiving;
    uint8_t reserved;
    uint8_t data_in_enable;
    uint8_t data_out_enable;
    uint32_t last_status;
    uint32_t blocks_decoded;
    uint32_t rle_blocks;
    uint32_t result_code;
    uint32_t consumed;
    uint32_t given;
    uint32_t dma_in_words;
    uint32_t out_words_read;
    uint32_t empty_reads;
};

extern MdecRecord mdec;

// Grows a buffer by doubling from `start` until it holds `need` elements.
bool mdec_grow_input(uint32_t need_halfwords);
bool mdec_grow_output(uint32_t need_bytes);
// Runs a completed command on the received parameters.
void mdec_run_command(void);
// The vector routines the self-test proves against the scalar formulas.
typedef void (*MdecIdctFn)(const int16_t* coeffs, const int16_t* table, int8_t* out);
typedef void (*MdecRowFn)(const int8_t* y, const int8_t* cb, const int8_t* cr, uint8_t xor_mask, uint8_t* out);
// 0 on success, else 1 with a report.
int mdec_self_test(MdecIdctFn idct, MdecRowFn row, char* report, uint32_t capacity);
