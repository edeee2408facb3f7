// MDEC decoding: run-length blocks, inverse transform, colour conversion.
#include <emmintrin.h>

#include <cstdio>
#include <cstring>

#include "runtime/core/timing/cycles.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/mdec/mdec_internal.h"

// Executes a received MDEC command: it loads the quantiser tables, loads the transform table, or
// decodes the buffered input into output bytes. When decoding, each run-length block is
// dequantised into transposed coefficients and inverse transformed, then stored as monochrome or
// gathered with five others into a 16 by 16 colour macroblock. The paths share the global mdec
// state, so both kinds of table must be loaded before a decode that relies on them. Scalar and
// vector versions of the transform and colour conversion must agree bit for bit, which the
// self-test checks.
static const uint8_t zigzag_to_linear[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};

static inline int32_t clamp_i32(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
// Flipping the sign bit and subtracting its weight extends the sign: 0x3FF gives -1 and 0x200
// gives -512.
static inline int32_t sext10(uint32_t v) { return (int32_t)((v & 0x3FF) ^ 0x200) - 0x200; }
static inline int32_t sext9(int32_t v) { return (int32_t)(((uint32_t)v & 0x1FF) ^ 0x100) - 0x100; }
// Pulls a dequantised value 8 toward zero, and leaves an exact zero alone.
static inline int32_t rounding_of(int32_t v) { return v == 0 ? 0 : v < 0 ? 8 : -8; }

// Second-pass output: the sum is taken modulo 2^24 by the shift into 32 bits.
static inline int8_t idct_out(int32_t sum) {
    // Equals (sum + 0x4000) >> 15 kept to nine signed bits. A sum of 0x8000 gives 1, while
    // 0x800000 wraps to -256 and is then clamped to -128.
    const int32_t v = (int32_t)((uint32_t)sum * 256u + 0x400000u) >> 23;
    return (int8_t)clamp_i32(v, -128, 127);
}

static bool dc_only(const int16_t* c) {
    for (int i = 1; i < 64; ++i)
        if (c[i]) return false;
    return true;
}

// The DC-only shortcut, shared by both paths: F[0][0] times row 0 of M.
static void idct_dc(int32_t dc, const int16_t* table, int8_t* out) {
    // table[y * 8] = M[0][y]
    int16_t t[8];
    // With one nonzero coefficient both passes shrink to a single product, rounded as in the full
    // transform. For dc = 800 and table entries of 1024, t is 835584 >> 15 = 25, and the sample
    // becomes 1.
    for (int y = 0; y < 8; ++y) t[y] = (int16_t)((dc * table[y * 8] + 0x4000) >> 15);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) out[y * 8 + x] = idct_out(t[y] * table[x * 8]);
}

// Reference version against which the vector code is compared. The first pass combines
// coefficients over u into t, the second combines t over w into samples; storing the input and the
// table transposed makes both passes read memory in row order.
extern "C" void mdec_idct_scalar(const int16_t* c, const int16_t* table, int8_t* out) {
    if (dc_only(c)) {
        idct_dc(c[0], table, out);
        return;
    }
    // c[w * 8 + u] = F[u][w]; table[a * 8 + b] = M[b][a].
    int16_t t[64];  // t[y * 8 + w]
    for (int w = 0; w < 8; ++w) {
        const int16_t* col = c + w * 8;
        // Skipping an all-zero line changes nothing but time, because the rounding term alone
        // gives 0x4000 >> 15 = 0.
        bool zero = true;
        for (int u = 0; u < 8; ++u) zero = zero && col[u] == 0;
        for (int y = 0; y < 8; ++y) {
            if (zero) {
                t[y * 8 + w] = 0;
                continue;
            }
            // Summed as unsigned so that an overflow wraps, as the vector additions do, instead of
            // being undefined.
            uint32_t sum = 0x4000;
            for (int u = 0; u < 8; ++u) sum += (uint32_t)((int32_t)table[y * 8 + u] * col[u]);
            t[y * 8 + w] = (int16_t)((int32_t)sum >> 15);
        }
    }
    for (int y = 0; y < 8; ++y) {
        const int16_t* row = t + y * 8;
        bool zero = true;
        for (int w = 0; w < 8; ++w) zero = zero && row[w] == 0;
        for (int x = 0; x < 8; ++x) {
            if (zero) {
                out[y * 8 + x] = 0;
                continue;
            }
            // Starts at zero, unlike the first pass, because idct_out adds the rounding itself.
            uint32_t sum = 0;
            for (int w = 0; w < 8; ++w) sum += (uint32_t)((int32_t)row[w] * table[x * 8 + w]);
            out[y * 8 + x] = idct_out((int32_t)sum);
        }
    }
}

// Four 4-lane int32 vectors reduced to one vector of their four sums.
static inline __m128i hsum4(__m128i a, __m128i b, __m128i c, __m128i d) {
    // Interleaving lets three rounds of vertical additions replace horizontal ones; the result
    // holds the sums of a, b, c and d in that lane order.
    const __m128i ab_lo = _mm_unpacklo_epi32(a, b), ab_hi = _mm_unpackhi_epi32(a, b);
    const __m128i cd_lo = _mm_unpacklo_epi32(c, d), cd_hi = _mm_unpackhi_epi32(c, d);
    const __m128i ab = _mm_add_epi32(ab_lo, ab_hi);  // a0+a2 b0+b2 a1+a3 b1+b3
    const __m128i cd = _mm_add_epi32(cd_lo, cd_hi);
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// Dot products of one 8-element row with eight rows: out lanes 0-3 and 4-7.
static inline void dot8(__m128i row, const __m128i* rows, __m128i* lo, __m128i* hi) {
    *lo = hsum4(_mm_madd_epi16(row, rows[0]), _mm_madd_epi16(row, rows[1]), _mm_madd_epi16(row, rows[2]),
                _mm_madd_epi16(row, rows[3]));
    *hi = hsum4(_mm_madd_epi16(row, rows[4]), _mm_madd_epi16(row, rows[5]), _mm_madd_epi16(row, rows[6]),
                _mm_madd_epi16(row, rows[7]));
}

// Computes the same two passes as the scalar version with eight dot products at a time. Loads and
// stores are unaligned, so callers need not align their buffers.
extern "C" void mdec_idct_sse2(const int16_t* c, const int16_t* table, int8_t* out) {
    if (dc_only(c)) {
        idct_dc(c[0], table, out);
        return;
    }
    __m128i m[8], g[8];
    for (int i = 0; i < 8; ++i) {
        m[i] = _mm_loadu_si128((const __m128i*)(table + i * 8));
        g[i] = _mm_loadu_si128((const __m128i*)(c + i * 8));
    }
    // First pass: t[y][w] = row y of the table · row w of the coefficients.
    const __m128i round1 = _mm_set1_epi32(0x4000);
    __m128i t[8];
    for (int y = 0; y < 8; ++y) {
        __m128i lo, hi;
        dot8(m[y], g, &lo, &hi);
        lo = _mm_srai_epi32(_mm_add_epi32(lo, round1), 15);
        hi = _mm_srai_epi32(_mm_add_epi32(hi, round1), 15);
        // Keep the low 16 bits as the scalar store does (no saturation).
        lo = _mm_srai_epi32(_mm_slli_epi32(lo, 16), 16);
        hi = _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16);
        // Each lane already fits 16 bits after the shifts above, so the saturating pack cannot
        // alter a value.
        t[y] = _mm_packs_epi32(lo, hi);
    }
    // Second pass: out[y][x] = t row y · row x of the table.
    const __m128i round2 = _mm_set1_epi32(0x400000);
    // Rows are handled in pairs because the final pack joins two rows of eight samples into one
    // 16-byte store.
    for (int y = 0; y < 8; y += 2) {
        __m128i r[2];
        for (int k = 0; k < 2; ++k) {
            __m128i lo, hi;
            dot8(t[y + k], m, &lo, &hi);
            // The left shift by 8 drops the top byte, giving the same modulo 2^24 as idct_out. The
            // results lie in -256 to 255, and the signed pack to bytes below does the clamping.
            lo = _mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(lo, 8), round2), 23);
            hi = _mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(hi, 8), round2), 23);
            r[k] = _mm_packs_epi32(lo, hi);
        }
        _mm_storeu_si128((__m128i*)(out + y * 8), _mm_packs_epi16(r[0], r[1]));
    }
}

static inline void convert_pixel(int32_t y, int32_t cb, int32_t cr, int32_t* r, int32_t* g, int32_t* b) {
    // The Cb part of green is rounded down to a multiple of 32 before Cr is added: cb = 1 gives
    // -88, then -96. Each channel then wraps to nine bits before clamping, so y = 127 with cr =
    // 127 makes 305 in red, which wraps to -207 and ends at -128.
    const int32_t cb88 = ((-88 * cb) >> 5) * 32;
    *r = clamp_i32(sext9(y + ((359 * cr + 128) >> 8)), -128, 127);
    *g = clamp_i32(sext9(y + ((cb88 - 183 * cr + 128) >> 8)), -128, 127);
    *b = clamp_i32(sext9(y + ((454 * cb + 128) >> 8)), -128, 127);
}

extern "C" void mdec_encode_row24_scalar(const int8_t* y, const int8_t* cb, const int8_t* cr, uint8_t xor_mask,
                                         uint8_t* out) {
    for (int i = 0; i < 8; ++i) {
        int32_t r, g, b;
        // One chroma sample serves two neighbouring pixels, so eight pixels use only four samples
        // of each kind.
        convert_pixel(y[i], cb[i / 2], cr[i / 2], &r, &g, &b);
        out[i * 3 + 0] = (uint8_t)(r ^ xor_mask);
        out[i * 3 + 1] = (uint8_t)(g ^ xor_mask);
        out[i * 3 + 2] = (uint8_t)(b ^ xor_mask);
    }
}

// Sign-extended 32-bit lanes of (v, 1) pairs for chroma samples 0-1 or 2-3,
// each repeated for the two pixels it covers.
static inline void chroma_pairs(const int8_t* c, __m128i* lo, __m128i* hi) {
    const __m128i dup = _mm_setr_epi16(c[0], c[0], c[1], c[1], c[2], c[2], c[3], c[3]);
    const __m128i one = _mm_set1_epi16(1);
    *lo = _mm_unpacklo_epi16(dup, one);
    *hi = _mm_unpackhi_epi16(dup, one);
}

static inline __m128i finish_channel(__m128i y32, __m128i delta) {
    __m128i v = _mm_add_epi32(y32, delta);
    return _mm_srai_epi32(_mm_slli_epi32(v, 23), 23);  // sext9
}

extern "C" void mdec_encode_row24_sse2(const int8_t* y, const int8_t* cb, const int8_t* cr, uint8_t xor_mask,
                                       uint8_t* out) {
    __m128i cr_lo, cr_hi, cb_lo, cb_hi;
    chroma_pairs(cr, &cr_lo, &cr_hi);
    chroma_pairs(cb, &cb_lo, &cb_hi);
    // Multiplied with the (v, 1) pairs, each lane becomes 359 * v + 128, so the product and its
    // rounding come from one instruction.
    const __m128i k_r = _mm_setr_epi16(359, 128, 359, 128, 359, 128, 359, 128);
    const __m128i k_b = _mm_setr_epi16(454, 128, 454, 128, 454, 128, 454, 128);
    const __m128i k_gcr = _mm_setr_epi16(-183, 128, -183, 128, -183, 128, -183, 128);
    // The second factor is 0 because k_gcr already supplies the single 128 that green needs.
    const __m128i k_gcb = _mm_setr_epi16(-88, 0, -88, 0, -88, 0, -88, 0);
    const __m128i y16 = _mm_setr_epi16(y[0], y[1], y[2], y[3], y[4], y[5], y[6], y[7]);
    // Pairing each sample with itself puts it in the upper half of a 32-bit lane, and the
    // arithmetic shift brings it down sign-extended.
    const __m128i y_lo = _mm_srai_epi32(_mm_unpacklo_epi16(y16, y16), 16);
    const __m128i y_hi = _mm_srai_epi32(_mm_unpackhi_epi16(y16, y16), 16);

    auto g_delta = [&](__m128i cbv, __m128i crv) {
        const __m128i cb88 = _mm_slli_epi32(_mm_srai_epi32(_mm_madd_epi16(cbv, k_gcb), 5), 5);
        return _mm_srai_epi32(_mm_add_epi32(cb88, _mm_madd_epi16(crv, k_gcr)), 8);
    };
    const __m128i r_lo = finish_channel(y_lo, _mm_srai_epi32(_mm_madd_epi16(cr_lo, k_r), 8));
    const __m128i r_hi = finish_channel(y_hi, _mm_srai_epi32(_mm_madd_epi16(cr_hi, k_r), 8));
    const __m128i g_lo = finish_channel(y_lo, g_delta(cb_lo, cr_lo));
    const __m128i g_hi = finish_channel(y_hi, g_delta(cb_hi, cr_hi));
    const __m128i b_lo = finish_channel(y_lo, _mm_srai_epi32(_mm_madd_epi16(cb_lo, k_b), 8));
    const __m128i b_hi = finish_channel(y_hi, _mm_srai_epi32(_mm_madd_epi16(cb_hi, k_b), 8));

    const __m128i x = _mm_set1_epi8((char)xor_mask);
    // Nine-bit values pass the first pack unchanged, and the second saturates to -128 to 127,
    // which is the scalar clamp. The mask must come after it, since it turns the signed result
    // into an unsigned one.
    const __m128i rg = _mm_xor_si128(_mm_packs_epi16(_mm_packs_epi32(r_lo, r_hi), _mm_packs_epi32(g_lo, g_hi)), x);
    const __m128i bb = _mm_xor_si128(_mm_packs_epi16(_mm_packs_epi32(b_lo, b_hi), _mm_packs_epi32(b_lo, b_hi)), x);
    alignas(16) uint8_t rgv[16], bv[16];
    _mm_store_si128((__m128i*)rgv, rg);
    _mm_store_si128((__m128i*)bv, bb);
    for (int i = 0; i < 8; ++i) {
        out[i * 3 + 0] = rgv[i];
        out[i * 3 + 1] = rgv[8 + i];
        out[i * 3 + 2] = bv[i];
    }
}

// One run-length block into `samples`; false when no input is left.
static bool decode_block(const uint8_t* qt, uint32_t* index, uint32_t n, int8_t* samples) {
    alignas(16) int16_t coeffs[64];
    std::memset(coeffs, 0, sizeof coeffs);
    uint32_t i = *index;
    // Returning here leaves the index, the block count and the samples untouched, so the caller
    // sees only that the input ran out.
    if (i >= n) return false;
    ++mdec.rle_blocks;
    const int16_t* in = mdec.input;

    // Leading 0xFE00 words are padding and are skipped. The header then holds the quantiser scale
    // in its top six bits and the signed DC value in the low ten.
    uint32_t h = (uint16_t)in[i++];
    while (h == 0xFE00 && i < n) h = (uint16_t)in[i++];
    const int32_t q = (int32_t)(h >> 10);
    int32_t v = sext10(h);
    // With qt[0] = 2 and v = 10 this is 320 - 8 = 312. A zero table entry selects the unquantised
    // form, v * 32. The quantiser scale q is not applied to DC.
    int32_t dc = qt[0] ? v * qt[0] * 16 + rounding_of(v) : v * 32;
    coeffs[0] = (int16_t)clamp_i32(dc, -16384, 16383);

    int k = 0;
    while (i < n) {
        h = (uint16_t)in[i++];
        if (h == 0xFE00) break;
        // The top six bits count the zeros to skip: from k = 0, a run of 2 lands on k = 3. A
        // position past 63 ends the block with that word already consumed.
        k += (int)(h >> 10) + 1;
        if (k > 63) break;
        v = sext10(h);
        const int32_t s = (int32_t)qt[k] * q;
        // Masking rounds the product down to a multiple of 8 before doubling: v = -3 and s = 3
        // give -9, then -16, then -32 + 8 = -24.
        const int32_t c = s ? 2 * ((v * s) & ~7) + rounding_of(v) : v * 32;
        // The table maps scan order straight to transposed storage, so position 1 goes to element
        // 8, as the transform expects.
        coeffs[zigzag_to_linear[k]] = (int16_t)clamp_i32(c, -16384, 16383);
        // A block filled to position 63 stops without looking for an end marker; one that follows
        // is skipped as padding by the next block.
        if (i >= n || k == 63) break;
    }
    *index = i;
    mdec_idct_sse2(coeffs, mdec.idct, samples);
    return true;
}

static inline uint16_t pixel15(const uint8_t* rgb, uint16_t xor_bits) {
    uint16_t px = 0;
    for (int ch = 0; ch < 3; ++ch) {
        // Reduces eight bits to five with rounding: 132 becomes 136 >> 3 = 17, while 255 would
        // become 32 and is held at 31.
        uint32_t c5 = (((uint32_t)rgb[ch] & ~3u) + 4) >> 3;
        if (c5 > 31) c5 = 31;
        px |= (uint16_t)(c5 << (5 * ch));
    }
    return px ^ xor_bits;
}

// Blocks in order Cr, Cb, Y1, Y2, Y3, Y4.
static void convert_macroblock(const int8_t blocks[6][64], uint8_t* dst) {
    const bool depth24 = mdec.depth == 2;
    // The 15-bit path always converts to unsigned first, because pixel15 rounds unsigned bytes.
    // Signed output is then made by 0x4210, which flips the top bit of each five-bit channel.
    const uint8_t xor_mask = depth24 && mdec.signed_out ? 0 : 0x80;
    const uint16_t xor15 = (uint16_t)((mdec.bit15 ? 0x8000 : 0) ^ (mdec.signed_out ? 0x4210 : 0));
    for (int row = 0; row < 16; ++row) {
        // Each chroma row serves two pixel rows, and the left and right halves below take four
        // chroma columns each. Pixel row 9 thus uses chroma row 4 and row 1 of the lower luma
        // blocks.
        const int8_t* cr = blocks[0] + (row / 2) * 8;
        const int8_t* cb = blocks[1] + (row / 2) * 8;
        const int8_t* yl = blocks[row < 8 ? 2 : 4] + (row & 7) * 8;
        const int8_t* yr = blocks[row < 8 ? 3 : 5] + (row & 7) * 8;
        uint8_t rgb[48];
        mdec_encode_row24_sse2(yl, cb, cr, xor_mask, rgb);
        mdec_encode_row24_sse2(yr, cb + 4, cr + 4, xor_mask, rgb + 24);
        if (depth24) {
            std::memcpy(dst + row * 48, rgb, 48);
        } else {
            for (int x = 0; x < 16; ++x) {
                const uint16_t px = pixel15(rgb + x * 3, xor15);
                dst[row * 32 + x * 2] = (uint8_t)px;
                dst[row * 32 + x * 2 + 1] = (uint8_t)(px >> 8);
            }
        }
    }
}

static void run_decode(void) {
    ++g_mdec_decode_count;
    mdec.output_length = 0;
    mdec.output_pos = 0;
    mdec.blocks_decoded = 0;
    mdec.rle_blocks = 0;
    mdec.result_code = 0;
    mdec.consumed = 0;
    mdec.out_words_read = 0;
    mdec.empty_reads = 0;
    mdec.given = mdec.received;

    const uint32_t n = mdec.received;
    uint32_t index = 0;
    // Depths 0 and 1 share the monochrome path, which uses only the luma table and stores one byte
    // per sample.
    if (mdec.depth <= 1) {
        alignas(16) int8_t samples[64];
        while (index < n) {
            decode_block(mdec.quant_y, &index, n, samples);
            // If the output cannot grow, the block is dropped, but decoding goes on so the
            // consumed and decoded counts still cover the whole input.
            if (mdec_grow_output(mdec.output_length + 64)) {
                uint8_t* dst = mdec.output + mdec.output_length;
                for (int i = 0; i < 64; ++i)
                    dst[i] = mdec.signed_out ? (uint8_t)samples[i] : (uint8_t)(samples[i] ^ 0x80);
                mdec.output_length += 64;
            }
            ++mdec.blocks_decoded;
        }
        mdec.result_code = 1;
        mdec.consumed = index;
        return;
    }

    // A macroblock of 256 pixels takes three bytes per pixel at depth 2 and two otherwise.
    const uint32_t size = mdec.depth == 2 ? 768 : 512;
    uint32_t result = 1;
    alignas(16) int8_t blocks[6][64];
    while (index < n) {
        bool complete = true;
        for (int b = 0; b < 6; ++b) {
            if (!decode_block(b < 2 ? mdec.quant_c : mdec.quant_y, &index, n, blocks[b])) {
                // The code tells which block found no input: running out at the third (b = 2)
                // gives 4. The blocks already decoded for that macroblock are discarded. Input
                // that ends exactly between macroblocks keeps the result at 1.
                result = 2 + (uint32_t)b;
                complete = false;
                break;
            }
        }
        if (!complete) break;
        if (mdec_grow_output(mdec.output_length + size)) {
            convert_macroblock(blocks, mdec.output + mdec.output_length);
            mdec.output_length += size;
        }
        ++mdec.blocks_decoded;
    }
    mdec.result_code = result;
    mdec.consumed = index;
    // Set only on the colour path, since the monochrome branch returns earlier.
    mdec_last_color_decode_cycle = psx_get_cycle_count();
}

// The top three bits of the command select the action. Whatever it was, the receive state is
// cleared afterwards, and only then, because the handlers still read the received count and input.
void mdec_run_command(void) {
    switch (mdec.command >> 29) {
        case 1: run_decode(); break;
        case 2: {
            uint8_t params[128] = {};
            // Each 16-bit input word yields two table bytes, low byte first. Words not received
            // leave zeros.
            for (uint32_t i = 0; i < mdec.received && i < 64; ++i) {
                params[i * 2] = (uint8_t)mdec.input[i];
                params[i * 2 + 1] = (uint8_t)((uint16_t)mdec.input[i] >> 8);
            }
            std::memcpy(mdec.quant_y, params, 64);
            // Bit 0 says a separate chroma table follows the luma one; without it both use the
            // same 64 bytes.
            if (mdec.command & 1) std::memcpy(mdec.quant_c, params + 64, 64);
            else std::memcpy(mdec.quant_c, params, 64);
            break;
        }
        case 3:
            // Stores the table transposed and divided by 8, the form both transforms expect: input
            // element 1 goes to index 8.
            for (uint32_t j = 0; j < 64; ++j) mdec.idct[(j % 8) * 8 + j / 8] = (int16_t)(mdec.input[j] >> 3);
            break;
        default: break;
    }
    mdec.expected = 0;
    mdec.received = 0;
    mdec.receiving = 0;
}

// A fixed generator, so the self-test uses the same inputs on each run and a reported block or row
// can be reproduced.
static uint32_t lcg_next(uint32_t* x) {
    *x = *x * 1664525u + 1013904223u;
    return *x;
}

// Returns 0 when the given vector functions match the scalar ones, 1 at the first difference. It
// uses the live mdec state as scratch, so it belongs to bring-up and must not run while a decode
// depends on the loaded table.
int mdec_self_test(MdecIdctFn idct, MdecRowFn row_fn, char* report, uint32_t capacity) {
    static const int16_t k_seq[9] = {-1024, -768, -512, -256, 0, 256, 512, 768, 1024};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) mdec.idct[r * 8 + c] = k_seq[(c - r + 9) % 9];

    uint32_t x = 0xC0FFEE;
    alignas(16) int16_t coeffs[64];
    alignas(16) int8_t a[64], b[64];
    for (int blk = 0; blk < 512; ++blk) {
        std::memset(coeffs, 0, sizeof coeffs);
        // The first eight blocks have only a DC value, 0 to 700, to exercise the shortcut; the
        // generator still advances 64 times for each. The rest fill all coefficients with 16-bit
        // values.
        if (blk < 8) {
            coeffs[0] = (int16_t)(100 * blk);
            for (int i = 0; i < 64; ++i) lcg_next(&x);
        } else {
            for (int i = 0; i < 64; ++i) coeffs[i] = (int16_t)(uint16_t)((lcg_next(&x) >> 16) ^ 0x8000);
        }
        mdec_idct_scalar(coeffs, mdec.idct, a);
        idct(coeffs, mdec.idct, b);
        if (std::memcmp(a, b, sizeof a) != 0) {
            if (report && capacity)
                std::snprintf(report, capacity, "MDEC self-test: vector inverse transform differs on block %d", blk);
            return 1;
        }
    }

    std::memset(mdec.idct, 0, sizeof mdec.idct);
    mdec.depth = 2;
    mdec.signed_out = 0;
    x = 0xBADC0DEE;
    // Rows 0 to 255 test unsigned output and the last 64 signed output. Each row holds eight luma
    // samples, then four Cb and four Cr, with values from -128 to 126.
    for (int row = 0; row < 320; ++row) {
        const bool is_signed = row >= 256;
        int8_t s[16];
        for (int i = 0; i < 16; ++i) s[i] = (int8_t)((int32_t)(lcg_next(&x) % 255) - 128);
        uint8_t va[24], vb[24];
        const uint8_t mask = is_signed ? 0 : 0x80;
        row_fn(s, s + 8, s + 12, mask, va);
        mdec_encode_row24_scalar(s, s + 8, s + 12, mask, vb);
        if (std::memcmp(va, vb, sizeof va) != 0) {
            if (report && capacity)
                std::snprintf(report, capacity, "MDEC self-test: vector colour conversion differs on row %d", row);
            return 1;
        }
    }
    // After a full pass the device is left with a zeroed transform table and these field values,
    // not with what it held before the test.
    mdec.depth = 3;
    mdec.current_block = 4;
    mdec.signed_out = 0;
    return 0;
}
