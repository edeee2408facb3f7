// MDEC macroblock decoding: whole device path and the two kernel variants.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "runtime/devices/mdec/mdec.h"

namespace {

// A plausible movie table and a stream of macroblocks with a few AC terms each.
std::vector<uint32_t> make_stream(uint32_t macroblocks) {
    // A fixed seed yields the same stream on every run, so timings from separate runs cover the
    // same work.
    std::mt19937 rng(99);
    std::vector<uint16_t> h;
    for (uint32_t mb = 0; mb < macroblocks; ++mb) {
        for (int b = 0; b < 6; ++b) {
            // One block is a head halfword with scale 4 in the top six bits and a ten-bit DC
            // value, then 3 to 12 run/level pairs, then the 0xFE00 end code. Runs stay at 0 to 3,
            // so even 12 pairs advance at most 48 positions and cannot pass the 64 coefficients of
            // a block.
            h.push_back((uint16_t)((4u << 10) | (rng() & 0x3FF)));
            const int terms = 3 + (int)(rng() % 10);
            for (int t = 0; t < terms; ++t) h.push_back((uint16_t)(((rng() % 4) << 10) | (rng() & 0x3FF)));
            h.push_back(0xFE00);
        }
    }
    // The packing loop below reads h[i + 1], so an odd count needs one more halfword; a further
    // end code serves as padding.
    if (h.size() & 1) h.push_back(0xFE00);
    std::vector<uint32_t> w;
    // Command 1 sits in the top three bits and the output depth, 2 for 24-bit, in bits 27 and 28.
    // The low half counts the parameter words after this one. With 320 macroblocks that is at most
    // 320 * 6 * 14 / 2 = 13440, which fits in 16 bits.
    w.push_back((1u << 29) | (2u << 27) | (uint32_t)(h.size() / 2));
    for (size_t i = 0; i < h.size(); i += 2) w.push_back(h[i] | ((uint32_t)h[i + 1] << 16));
    return w;
}

void load_tables() {
    mdec_init();
    mdec_write(0x1F801820, 0x40000001);
    for (int i = 0; i < 64; ++i) mdec_write(0x1F801820, 0x10101010u + (uint32_t)i * 0x01010101u);
    mdec_write(0x1F801820, 0x60000000);
    for (int i = 0; i < 32; ++i) {
        // Two table entries go into one word: i = 5 gives entry 10, so u = 1 and k = 2, and the
        // word carries k = 2 and 3. k is even, so k + 1 stays in the same row.
        const int u = (i * 2) / 8, k = (i * 2) % 8;
        const double cu = u == 0 ? 0.353553 : 0.5;
        // The cast goes through int16_t first because converting a negative double straight to an
        // unsigned type is undefined. Row 0 comes out as 0.353553 * 32767, truncated to 11584.
        auto val = [&](int kk) { return (uint16_t)(int16_t)(cu * 32767 * __builtin_cos((2 * kk + 1) * u * 3.14159265 / 16)); };
        mdec_write(0x1F801820, val(k) | ((uint32_t)val(k + 1) << 16));
    }
}

void BM_MdecDecodeMacroblocks(benchmark::State& st) {
    const uint32_t n = 320;  // one 320x256 slice set
    const std::vector<uint32_t> stream = make_stream(n);
    load_tables();
    // A 16x16 macroblock at 3 bytes per pixel takes 768 bytes, or 192 words, so 320 of them need
    // 61440 words.
    std::vector<uint32_t> out(n * 768 / 4);
    for (auto _ : st) {
        mdec_dma_write_words(stream.data(), (uint32_t)stream.size());
        mdec_dma_read_words(out.data(), (uint32_t)out.size());
        benchmark::DoNotOptimize(out.data());
    }
    st.SetItemsProcessed((int64_t)st.iterations() * n);
    st.SetLabel("macroblocks, 24-bit, vector path");
}

// The condition on Vector is a plain if, so both kernels must compile and link in either
// instantiation, though one is run.
template <bool Vector>
void BM_MdecMacroblockKernels(benchmark::State& st) {
    std::mt19937 rng(5);
    // A 16-byte boundary permits aligned SSE2 loads, and blocks of 128 bytes keep all six on it.
    alignas(16) int16_t table[64], coeffs[6][64];
    for (auto& t : table) t = (int16_t)((int16_t)rng() >> 4);
    for (auto& blk : coeffs) {
        std::memset(blk, 0, sizeof blk);
        // Positions may repeat, so a block holds at most ten non-zero coefficients, with values
        // from -1024 to 1023.
        for (int i = 0; i < 10; ++i) blk[rng() % 64] = (int16_t)((int)(rng() % 2048) - 1024);
    }
    alignas(16) int8_t px[6][64];
    uint8_t out[768];
    for (auto _ : st) {
        for (int b = 0; b < 6; ++b) {
            if (Vector) mdec_idct_sse2(coeffs[b], table, px[b]);
            else mdec_idct_scalar(coeffs[b], table, px[b]);
        }
        for (int row = 0; row < 16; ++row) {
            // Blocks 0 and 1 are Cr and Cb at half resolution, blocks 2 to 5 the luma quarters.
            // Row 9 thus takes chroma row 4 and row 1 of luma blocks 4 and 5.
            const int8_t* cr = px[0] + (row / 2) * 8;
            const int8_t* cb = px[1] + (row / 2) * 8;
            const int8_t* yl = px[row < 8 ? 2 : 4] + (row & 7) * 8;
            const int8_t* yr = px[row < 8 ? 3 : 5] + (row & 7) * 8;
            if (Vector) {
                // A call encodes 8 pixels into 24 bytes. The right half therefore starts 24 bytes
                // on and at chroma column 4, since four chroma samples span eight pixels.
                mdec_encode_row24_sse2(yl, cb, cr, 0x80, out + row * 48);
                mdec_encode_row24_sse2(yr, cb + 4, cr + 4, 0x80, out + row * 48 + 24);
            } else {
                mdec_encode_row24_scalar(yl, cb, cr, 0x80, out + row * 48);
                mdec_encode_row24_scalar(yr, cb + 4, cr + 4, 0x80, out + row * 48 + 24);
            }
        }
        benchmark::DoNotOptimize(out);
    }
    st.SetItemsProcessed((int64_t)st.iterations());
}

BENCHMARK(BM_MdecDecodeMacroblocks);
BENCHMARK_TEMPLATE(BM_MdecMacroblockKernels, false)->Name("BM_MdecMacroblockScalar");
BENCHMARK_TEMPLATE(BM_MdecMacroblockKernels, true)->Name("BM_MdecMacroblockSse2");

}  // namespace
