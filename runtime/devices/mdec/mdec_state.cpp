// MDEC machine-state section.
#include <cstring>

#include "runtime/core/timing/cycles.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/mdec/mdec_internal.h"

static constexpr uint32_t k_header_bytes = 340;
static constexpr uint32_t k_max_params = 0x400000;
static constexpr uint32_t k_max_output = 0x800000;
static constexpr uint32_t k_max_expected = 0xFFFF * 2;  // largest decode command

static inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
static inline uint32_t get32(const uint8_t* p) {
    return p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

extern "C" uint32_t mdec_snapshot_bytes(void) {
    const uint64_t n = k_header_bytes + 2ull * mdec.received + mdec.output_length;
    return n > 0xFFFFFFFFull ? 0 : (uint32_t)n;
}

extern "C" void mdec_snapshot_write(uint8_t* b) {
    if (!b || mdec_snapshot_bytes() == 0) return;
    std::memset(b, 0, k_header_bytes);
    const uint32_t head[13] = {2,
                               mdec.command,
                               mdec.expected,
                               mdec.last_status,
                               mdec.blocks_decoded,
                               mdec.rle_blocks,
                               mdec.result_code,
                               mdec.consumed,
                               mdec.given,
                               mdec.dma_in_words,
                               mdec.out_words_read,
                               mdec.empty_reads,
                               mdec.output_pos};
    for (int i = 0; i < 13; ++i) put32(b + 4 * i, head[i]);
    const uint8_t flags[8] = {mdec.bit15,     mdec.signed_out, mdec.depth,          mdec.current_block,
                              mdec.receiving, 0,               mdec.data_in_enable, mdec.data_out_enable};
    std::memcpy(b + 60, flags, 8);
    std::memcpy(b + 68, mdec.quant_y, 64);
    std::memcpy(b + 132, mdec.quant_c, 64);
    for (int i = 0; i < 64; ++i) {
        b[196 + 2 * i] = (uint8_t)mdec.idct[i];
        b[197 + 2 * i] = (uint8_t)((uint16_t)mdec.idct[i] >> 8);
    }
    put32(b + 324, mdec.received);
    put32(b + 328, mdec.output_length);
    int64_t age = -1;
    if (mdec_last_color_decode_cycle != k_mdec_no_color_decode) {
        const uint64_t now = psx_get_cycle_count();
        if (now >= mdec_last_color_decode_cycle) age = (int64_t)(now - mdec_last_color_decode_cycle);
    }
    put32(b + 332, (uint32_t)age);
    put32(b + 336, (uint32_t)((uint64_t)age >> 32));
    uint8_t* p = b + k_header_bytes;
    for (uint32_t i = 0; i < mdec.received; ++i) {
        const uint16_t h = mdec.input ? (uint16_t)mdec.input[i] : 0;
        p[2 * i] = (uint8_t)h;
        p[2 * i + 1] = (uint8_t)(h >> 8);
    }
    p += 2ull * mdec.received;
    if (mdec.output) std::memcpy(p, mdec.output, mdec.output_length);
    else std::memset(p, 0, mdec.output_length);
}

extern "C" int mdec_snapshot_validate(const uint8_t* b, size_t size) {
    if (!b || size < k_header_bytes) return 0;
    const uint32_t version = get32(b);
    if (version != 1 && version != 2) return 0;
    const uint32_t count = get32(b + 324);
    const uint32_t length = get32(b + 328);
    const uint32_t pos = get32(b + 48);
    if (count > k_max_params || length > k_max_output || pos > length) return 0;
    if (size - k_header_bytes < (uint64_t)length + 2ull * count) return 0;
    // Values no running decoder can hold would let later writes run past the
    // input buffer or misreport the status.
    const uint32_t expected = get32(b + 8);
    const uint8_t* f = b + 60;
    if (expected > k_max_expected) return 0;
    if (f[0] > 1 || f[1] > 1 || f[2] > 3 || f[3] > 7 || f[4] > 1 || f[6] > 1 || f[7] > 1) return 0;
    if (f[4] && count > expected) return 0;
    return 1;
}

extern "C" int mdec_snapshot_read(const uint8_t* b, size_t size) {
    if (!mdec_snapshot_validate(b, size)) return 0;
    const uint32_t version = get32(b);
    const uint32_t count = get32(b + 324);
    const uint32_t length = get32(b + 328);
    const uint32_t expected = get32(b + 8);
    // Grow first so a failed allocation leaves the decoder untouched.
    uint32_t need_in = count > expected ? count : expected;
    if (need_in < 1) need_in = 1;
    if (!mdec_grow_input(need_in) || !mdec_grow_output(length ? length : 1)) return 0;

    mdec.command = get32(b + 4);
    mdec.expected = expected;
    mdec.last_status = get32(b + 12);
    mdec.blocks_decoded = get32(b + 16);
    mdec.rle_blocks = get32(b + 20);
    mdec.result_code = get32(b + 24);
    mdec.consumed = get32(b + 28);
    mdec.given = get32(b + 32);
    mdec.dma_in_words = get32(b + 36);
    mdec.out_words_read = get32(b + 40);
    mdec.empty_reads = get32(b + 44);
    mdec.output_pos = get32(b + 48);
    const uint8_t* f = b + 60;
    mdec.bit15 = f[0];
    mdec.signed_out = f[1];
    mdec.depth = f[2];
    mdec.current_block = f[3];
    mdec.receiving = f[4];
    mdec.reserved = 0;
    mdec.data_in_enable = f[6];
    mdec.data_out_enable = f[7];
    std::memcpy(mdec.quant_y, b + 68, 64);
    std::memcpy(mdec.quant_c, b + 132, 64);
    for (int i = 0; i < 64; ++i) mdec.idct[i] = (int16_t)(uint16_t)(b[196 + 2 * i] | (b[197 + 2 * i] << 8));
    mdec.received = count;
    mdec.output_length = length;
    const int64_t age = (int64_t)((uint64_t)get32(b + 332) | ((uint64_t)get32(b + 336) << 32));
    const uint8_t* p = b + k_header_bytes;
    for (uint32_t i = 0; i < count; ++i) mdec.input[i] = (int16_t)(uint16_t)(p[2 * i] | (p[2 * i + 1] << 8));
    p += 2ull * count;
    if (length) std::memcpy(mdec.output, p, length);

    const uint64_t now = psx_get_cycle_count();
    if (age == -1 || (age > 0 && (uint64_t)age > now) || (version == 1 && age == 1000))
        mdec_last_color_decode_cycle = k_mdec_no_color_decode;
    else
        mdec_last_color_decode_cycle = now - (uint64_t)age;
    return 1;
}
