// MDEC ports, command intake, output reads and the DMA word interfaces.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/mdec/mdec_internal.h"

// Turns port and DMA words into decoder commands and hands decoded bytes back as words, keeping
// the decoder's state in the one record `mdec`. A command word sets how many parameter halfwords
// must follow; later words fill the input buffer, and the one that meets the count runs the
// command. Output drains four bytes at a time, and the block DMA path takes no input while any is
// left. Port and DMA accesses share the same intake and output helpers, so either can carry on
// what the other began.
MdecRecord mdec;
uint32_t g_mdec_decode_count = 0;
uint64_t mdec_last_color_decode_cycle = k_mdec_no_color_decode;

static inline bool output_pending(void) { return mdec.output_pos < mdec.output_length; }
// False both when idle and when the count is met; in either state write_data takes the next word
// as a command.
static inline bool wants_params(void) { return mdec.receiving && mdec.received < mdec.expected; }

static void go_idle(void) {
    mdec.expected = 0;
    mdec.received = 0;
    mdec.receiving = 0;
}

// The capacity is worked out in 64 bits so that doubling cannot wrap: from 256, a need of 700 goes
// through 512 to 1024. A refused size or a failed realloc leaves the old buffer and capacity in
// place.
static bool grow(void** buf, uint32_t* capacity, uint32_t start, uint32_t need, uint32_t elem) {
    if (need <= *capacity && *buf) return true;
    uint64_t cap = *capacity ? *capacity : start;
    while (cap < need) cap *= 2;
    if (cap * elem > 0x7FFFFFFFull) return false;
    void* p = std::realloc(*buf, (size_t)(cap * elem));
    if (!p) return false;
    *buf = p;
    *capacity = (uint32_t)cap;
    return true;
}

bool mdec_grow_input(uint32_t need) {
    void* p = mdec.input;
    const bool ok = grow(&p, &mdec.input_capacity, 256, need, 2);
    mdec.input = (int16_t*)p;
    return ok;
}

bool mdec_grow_output(uint32_t need) {
    void* p = mdec.output;
    const bool ok = grow(&p, &mdec.output_capacity, 4096, need, 1);
    mdec.output = (uint8_t*)p;
    return ok;
}

static uint32_t status_word(void) {
    const bool pending = output_pending();
    // The low half is the parameter words still to come, less one: 64 halfwords expected and none
    // received give (64 + 1) / 2 - 1 = 31. With nothing awaited it reads 0xFFFF.
    uint32_t st = wants_params() ? ((mdec.expected - mdec.received + 1) / 2 - 1) & 0xFFFF : 0xFFFF;
    st |= (uint32_t)(mdec.current_block & 7) << 16;
    st |= (uint32_t)(mdec.bit15 & 1) << 23;
    st |= (uint32_t)(mdec.signed_out & 1) << 24;
    st |= (uint32_t)(mdec.depth & 3) << 25;
    if (pending && mdec.data_out_enable) st |= 1u << 27;
    // Input is requested only once the output is drained, and not while a full parameter set still
    // waits to be run.
    if (!pending && mdec.data_in_enable && (!mdec.receiving || mdec.received < mdec.expected)) st |= 1u << 28;
    if (mdec.receiving || mdec.output_length - mdec.output_pos > 128) st |= 1u << 29;
    if (pending || (mdec.receiving && mdec.received >= mdec.expected)) st |= 1u << 30;
    if (!pending) st |= 1u << 31;
    return st;
}

// The buffer pointers and capacities are put back because the memset would otherwise lose the
// allocations. The tables survive as well, while the counters and both enables go to zero.
static void reset_keeping_buffers(void) {
    MdecRecord keep = mdec;
    std::memset(&mdec, 0, sizeof mdec);
    mdec.input = keep.input;
    mdec.input_capacity = keep.input_capacity;
    mdec.output = keep.output;
    mdec.output_capacity = keep.output_capacity;
    std::memcpy(mdec.quant_y, keep.quant_y, sizeof mdec.quant_y);
    std::memcpy(mdec.quant_c, keep.quant_c, sizeof mdec.quant_c);
    std::memcpy(mdec.idct, keep.idct, sizeof mdec.idct);
    mdec.depth = 3;
    mdec.current_block = 4;
}

static void write_control(uint32_t value) {
    // The reset comes first because it clears both enables, which are then set from the same word:
    // 0xE0000000 resets and leaves both on.
    if (value & 0x80000000u) reset_keeping_buffers();
    mdec.data_in_enable = (value >> 30) & 1;
    mdec.data_out_enable = (value >> 29) & 1;
}

static void take_halfwords(uint32_t word) {
    mdec.input[mdec.received++] = (int16_t)(uint16_t)word;
    // If the low half already met the count, the high half is dropped, which keeps an odd count
    // inside the buffer.
    if (mdec.received < mdec.expected) mdec.input[mdec.received++] = (int16_t)(uint16_t)(word >> 16);
}

// A word is a parameter or a command purely by the current state. From idle, 0x38000020 has top
// bits 001, depth 3 and a count of 0x20 words, so 64 halfwords are awaited.
static void write_data(uint32_t word) {
    if (wants_params()) {
        take_halfwords(word);
        if (mdec.received >= mdec.expected) mdec_run_command();
        return;
    }
    mdec.command = word;
    // The output settings are latched before the command is told apart, so even a word that ends
    // up idle changes what the status shows.
    mdec.bit15 = (word >> 25) & 1;
    mdec.signed_out = (word >> 26) & 1;
    mdec.depth = (word >> 27) & 3;
    mdec.current_block = 4;
    mdec.received = 0;
    mdec.receiving = 1;
    switch (word >> 29) {
        case 1:
            mdec.expected = (word & 0xFFFF) * 2;
            if (mdec.expected == 0) {
                go_idle();
                return;
            }
            break;
        // The tables come packed two bytes to a halfword: one of 64 bytes takes 32 halfwords, and
        // bit 0 asks for both, 64.
        case 2: mdec.expected = (word & 1) ? 64 : 32; break;
        case 3: mdec.expected = 64; break;
        default: go_idle(); return;
    }
    // take_halfwords stores without a capacity check, so the room for every parameter must exist
    // before the first one arrives.
    if (!mdec_grow_input(mdec.expected)) go_idle();
}

static uint32_t read_output_word(void) {
    ++mdec.out_words_read;
    if (!output_pending()) {
        ++mdec.empty_reads;
        return 0;
    }
    uint32_t v = 0;
    // Bytes go in lowest first and a short tail is filled with zeros: six bytes left give one full
    // word, then one with only its low half set.
    for (uint32_t i = 0; i < 4 && mdec.output_pos < mdec.output_length; ++i)
        v |= (uint32_t)mdec.output[mdec.output_pos++] << (8 * i);
    // Dropping the spent bytes also keeps them out of a snapshot, whose size follows
    // output_length.
    if (mdec.output_pos >= mdec.output_length) {
        mdec.output_pos = 0;
        mdec.output_length = 0;
    }
    return v;
}

extern "C" uint32_t mdec_read(uint32_t address) {
    // A multiple of 8 selects the data port, any other address the status port. The status is
    // recorded as it was read, for the debug state and snapshots.
    if (address & 7) {
        mdec.last_status = status_word();
        return mdec.last_status;
    }
    return read_output_word();
}

extern "C" void mdec_write(uint32_t address, uint32_t value) {
    if (address & 7) write_control(value);
    else write_data(value);
}

extern "C" int mdec_dma_write_ready(void) {
    if (output_pending()) return 0;
    return (!mdec.receiving || mdec.received < mdec.expected) ? 1 : 0;
}

extern "C" int mdec_dma_read_ready(void) { return output_pending() ? 1 : 0; }

extern "C" void mdec_dma_write_word(uint32_t word) { write_data(word); }

// Returns how many words were taken, which may be fewer than n: output left by a command stops the
// transfer, and the caller still holds the rest.
extern "C" uint32_t mdec_dma_write_words(const uint32_t* words, uint32_t n) {
    if (!words) return 0;
    uint32_t i = 0;
    while (i < n) {
        if (output_pending()) break;
        if (mdec.receiving) {
            // With the count met, the run below would be 0 words and the loop would repeat the
            // command without advancing.
            if (mdec.received >= mdec.expected) break;
            // Rounded up so that an odd last halfword still takes a word: 60 of 64 received leaves
            // a run of 2 words.
            uint32_t run = (mdec.expected - mdec.received + 1) / 2;
            if (run > n - i) run = n - i;
            for (uint32_t k = 0; k < run; ++k) take_halfwords(words[i + k]);
            i += run;
            if (mdec.received >= mdec.expected) mdec_run_command();
        } else {
            write_data(words[i++]);
        }
    }
    return i;
}

extern "C" uint32_t mdec_dma_read_word(void) { return read_output_word(); }

// Testing for output before each read means that running dry here does not add to empty_reads.
extern "C" uint32_t mdec_dma_read_words(uint32_t* dest, uint32_t n) {
    uint32_t i = 0;
    while (dest && i < n && output_pending()) dest[i++] = read_output_word();
    return i;
}

extern "C" void mdec_debug_dma_in_start(uint32_t) {}
extern "C" void mdec_debug_dma_out_start(uint32_t) {}
extern "C" void mdec_debug_dma_in_end(uint32_t, uint32_t words) { mdec.dma_in_words += words; }
extern "C" void mdec_debug_dma_out_end(uint32_t, uint32_t) {}
extern "C" void mdec_debug_clear(void) {}
extern "C" uint32_t mdec_debug_get_event_total(void) { return 0; }
extern "C" uint32_t mdec_debug_copy_events(void*, uint32_t) { return 0; }

extern "C" uint32_t mdec_get_decode_count(void) { return g_mdec_decode_count; }

// The window is n and a half spans of 338688 cycles, its end included: n = 2 allows an age up to
// 846720. A decode stamped later than the present clock counts as inactive, as the subtraction
// would wrap.
extern "C" int mdec_recently_active(uint32_t n) {
    if (mdec_last_color_decode_cycle == k_mdec_no_color_decode) return 0;
    const uint64_t now = psx_get_cycle_count();
    if (now < mdec_last_color_decode_cycle) return 0;
    return now - mdec_last_color_decode_cycle <= (uint64_t)n * 338688u + 169344u ? 1 : 0;
}

extern "C" int64_t mdec_color_age_cycles(void) {
    if (mdec_last_color_decode_cycle == k_mdec_no_color_decode) return -1;
    const uint64_t now = psx_get_cycle_count();
    if (now < mdec_last_color_decode_cycle) return -1;
    return (int64_t)(now - mdec_last_color_decode_cycle);
}

// The initializer is positional, so its order must follow the fields of MdecDebugState.
extern "C" void mdec_debug_get_state(MdecDebugState* out) {
    if (!out) return;
    *out = MdecDebugState{mdec.command,         mdec.expected,       mdec.received,      mdec.output_length,
                          mdec.output_pos,      mdec.depth,          mdec.signed_out,    mdec.bit15,
                          mdec.receiving,       mdec.reserved,       mdec.data_in_enable, mdec.data_out_enable,
                          mdec.last_status,     mdec.blocks_decoded, mdec.rle_blocks,    mdec.result_code,
                          mdec.consumed,        mdec.given,          mdec.dma_in_words,  mdec.out_words_read,
                          mdec.empty_reads};
}

// The shared reset keeps the tables, so they are overwritten here afterwards; the buffers stay
// allocated for reuse.
extern "C" void mdec_power_on_reset(void) {
    reset_keeping_buffers();
    std::memset(mdec.idct, 0, sizeof mdec.idct);
    std::memset(mdec.quant_y, 1, sizeof mdec.quant_y);
    std::memset(mdec.quant_c, 1, sizeof mdec.quant_c);
    g_mdec_decode_count = 0;
    mdec_last_color_decode_cycle = k_mdec_no_color_decode;
}

extern "C" void mdec_init(void) {
    mdec_power_on_reset();
    mdec_bring_up();
}

extern "C" void mdec_bring_up(void) {
    char report[160];
    // A vector routine that disagrees with the scalar formulas halts the program with the
    // self-test's report.
    if (mdec_self_test(mdec_idct_sse2, mdec_encode_row24_sse2, report, sizeof report) != 0) psx_fatal_halt(report);
}
