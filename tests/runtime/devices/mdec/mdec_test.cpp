// MDEC: commands, run-length decode, transforms, colour output, DMA words, state.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/mdec/mdec_internal.h"

namespace {

// Writes to k_data carry commands and parameters and reads take output; k_ctrl takes control bits
// on a write and gives the status on a read.
constexpr uint32_t k_data = 0x1F801820;
constexpr uint32_t k_ctrl = 0x1F801824;

uint32_t status() { return mdec_read(k_ctrl); }
void put(uint32_t w) { mdec_write(k_data, w); }
// The low halfword comes first in the decoder's stream, so pair(dc, k_eob) is a complete DC-only
// block.
uint32_t pair(uint16_t lo, uint16_t hi) { return lo | ((uint32_t)hi << 16); }

// Game table with only its first row set: every block is DC-only in effect.
void load_flat_idct() {
    // Command 3 takes 64 halfwords in 32 words. The first four words give eight entries of 0x5A82,
    // or 23170, stored as 23170 >> 3 = 2896. The net effect on a DC value is a division by 8: 200
    // gives 25, and 100 gives 12 rather than 12.5.
    put(0x60000000);
    for (int i = 0; i < 32; ++i) put(i < 4 ? 0x5A825A82u : 0u);
}

// Command 1 sits in bits 29 to 31, depth in bits 27 and 28, and the parameter count in words in
// the low 16 bits. The count is not masked, so a larger one would spill into the flags.
uint32_t decode_cmd(uint32_t depth, uint32_t words, bool is_signed = false, bool bit15 = false) {
    return (1u << 29) | (depth << 27) | (is_signed ? 1u << 26 : 0) | (bit15 ? 1u << 25 : 0) | words;
}

std::vector<uint8_t> read_all() {
    std::vector<uint8_t> out;
    // Drains the output completely, low byte of each word first. Tests also rely on this to make
    // room for the next command, since pending output holds back DMA input.
    while (mdec_dma_read_ready()) {
        const uint32_t w = mdec_dma_read_word();
        for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(w >> (8 * i)));
    }
    return out;
}

MdecDebugState state() {
    MdecDebugState s;
    mdec_debug_get_state(&s);
    return s;
}

std::vector<uint8_t> snapshot() {
    // The section grows with the pending parameters and output, so its size has to be asked for at
    // the moment of writing.
    std::vector<uint8_t> b(mdec_snapshot_bytes());
    mdec_snapshot_write(b.data());
    return b;
}

// DC words: v = 200 gives 25 through the flat table, v = 100 gives 12, 0 gives 0.
constexpr uint16_t k_dc25 = 200, k_dc12 = 100, k_eob = 0xFE00;

TEST(MdecRegisters, StatusAfterInitAndReset) {
    mdec_init();
    EXPECT_EQ(status(), 0x8604FFFFu);
    // Leaves a command waiting for four words, so the reset that follows has something to abort.
    put(decode_cmd(2, 4, true, true));
    EXPECT_NE(status(), 0x8604FFFFu);
    mdec_write(k_ctrl, 0x80000000u);
    EXPECT_EQ(status(), 0x8604FFFFu);
    mdec_write(k_ctrl, 0x60000000u);  // request enables only
    // Bit 28, the data-in request, appears because the device can take input. Bit 27, the data-out
    // request, stays clear since there is no output, though both enables are set.
    EXPECT_EQ(status(), 0x9604FFFFu);
    EXPECT_EQ(state().last_status, 0x9604FFFFu);
}

TEST(MdecRegisters, ReachedThroughTheBus) {
    mdec_init();
    // 0xBF801824 is the uncached mirror of the control address, so the bus must reduce it to the
    // same register.
    EXPECT_EQ(psx_read_word(0xBF801824), 0x8604FFFFu);
    psx_write_word(0x1F801824, 0x40000000u);
    EXPECT_EQ(psx_read_word(0x1F801824), 0x9604FFFFu);
    load_flat_idct();
    psx_write_word(0x1F801820, decode_cmd(1, 1));
    psx_write_word(0x1F801820, pair(k_dc25, k_eob));
    // DC 25 with its top bit flipped for unsigned output is 0x99, the same in all four pixels of
    // the word.
    EXPECT_EQ(psx_read_word(0x1F801820), 0x99999999u);
}

TEST(MdecRegisters, ParameterCountInStatus) {
    mdec_init();
    put(decode_cmd(1, 2));  // four halfwords
    // The field holds the remaining words minus one: 1 with two words to come, 0 with one, and
    // 0xFFFF once nothing is expected, the same value as when idle.
    EXPECT_EQ(status() & 0xFFFF, 1u);
    EXPECT_TRUE(status() & (1u << 29));  // busy while receiving
    put(pair(k_dc25, k_eob));
    EXPECT_EQ(status() & 0xFFFF, 0u);
    put(pair(k_dc25, k_eob));
    EXPECT_EQ(status() & 0xFFFF, 0xFFFFu);
    EXPECT_TRUE(mdec_dma_read_ready());
}

TEST(MdecCommands, ZeroCountDecodeAndUnknownCommandsStayIdle) {
    mdec_init();
    const uint32_t before = mdec_get_decode_count();
    // A count of zero must not enter the receiving state: no parameter would ever arrive to finish
    // the command.
    put(decode_cmd(3, 0));
    EXPECT_EQ(mdec_get_decode_count(), before);
    EXPECT_FALSE(mdec_dma_read_ready());
    EXPECT_EQ(state().receiving, 0u);
    put(0x00000123);  // command 0
    put(0xE0000000);  // command 7
    EXPECT_EQ(state().receiving, 0u);
    EXPECT_EQ(status() & 0xFFFF, 0xFFFFu);
}

TEST(MdecCommands, TablesAreStoredAsLoaded) {
    mdec_init();
    put(0x40000001);  // both quantisation tables
    // Word i packs the bytes 4i to 4i + 3, so byte n of the stream has the value n. The first
    // table must then hold 0 to 63 and the second 64 to 127.
    for (int i = 0; i < 64; ++i) put(pair((uint16_t)((i * 4 + 1) << 8 | i * 4), (uint16_t)((i * 4 + 3) << 8 | (i * 4 + 2))));
    std::vector<uint8_t> s = snapshot();
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(s[68 + i], (uint8_t)i);
        EXPECT_EQ(s[132 + i], (uint8_t)(64 + i));
    }
    put(0x40000000);  // luminance only: colour becomes a copy
    // Sixteen words fill the one table. The second table must read 7 too, although it held 64 to
    // 127 a moment ago.
    for (int i = 0; i < 16; ++i) put(0x07070707u);
    s = snapshot();
    for (int i = 0; i < 64; ++i) EXPECT_EQ(s[132 + i], 7);

    put(0x60000000);
    for (int j = 0; j < 64; j += 2) put(pair((uint16_t)(j * 8 - 100), (uint16_t)((j + 1) * 8 - 100)));
    s = snapshot();
    for (int j = 0; j < 64; ++j) {
        // Entries are stored transposed and shifted right by 3, rounding down. Entry 1 goes to
        // position 8 with (8 - 100) >> 3 = -12, and entry 10 to position 17 with -20 >> 3 = -3.
        const int pos = (j % 8) * 8 + j / 8;
        const int16_t v = (int16_t)(s[196 + 2 * pos] | (s[197 + 2 * pos] << 8));
        EXPECT_EQ(v, (int16_t)(j * 8 - 100) >> 3) << j;
    }
}

TEST(MdecDecode, MonochromeBlocksBothDepths) {
    for (uint32_t depth : {0u, 1u}) {
        for (bool is_signed : {false, true}) {
            mdec_init();
            load_flat_idct();
            put(decode_cmd(depth, 2, is_signed));
            put(pair(k_dc25, k_eob));
            put(pair(k_dc12, k_eob));
            const std::vector<uint8_t> out = read_all();
            ASSERT_EQ(out.size(), 128u);
            for (int i = 0; i < 64; ++i) {
                // Signed output is the value itself; unsigned output flips its top bit, so 25
                // becomes 0x99. Both depths give one byte per pixel here, 64 for each block.
                EXPECT_EQ(out[i], is_signed ? 25 : 25 ^ 0x80);
                EXPECT_EQ(out[64 + i], is_signed ? 12 : 12 ^ 0x80);
            }
            EXPECT_EQ(state().blocks_decoded, 2u);
            EXPECT_EQ(state().result_code, 1u);
            EXPECT_EQ(mdec_recently_active(0), 0);  // monochrome is not a movie frame
        }
    }
}

TEST(MdecDecode, PaddingOnlyYieldsOneBlockFromTheLastPad) {
    mdec_init();
    load_flat_idct();
    put(decode_cmd(1, 3));
    // Six halfwords of 0xFE00. Ahead of a block they are skipped as padding, but the last one has
    // nothing behind it and is taken as a DC word.
    for (int i = 0; i < 3; ++i) put(0xFE00FE00u);
    const std::vector<uint8_t> out = read_all();
    ASSERT_EQ(out.size(), 64u);
    // DC word 0xFE00: scale 63, value -512 -> -64 through the flat table.
    EXPECT_EQ(out[0], (uint8_t)(-64 ^ 0x80));
    EXPECT_EQ(state().blocks_decoded, 1u);
    EXPECT_EQ(state().consumed, 6u);
}

TEST(MdecDecode, RunPastPosition63StopsTheBlock) {
    mdec_init();
    load_flat_idct();
    // Block 1: DC then a run of 63 (k = 64): dropped. Block 2 begins after it,
    // skipping a 0xFE00 pad. The final pad becomes a third block.
    put(decode_cmd(1, 3));
    // 0xFC05 is a run of 63 with level 5. From position 0 it lands on 0 + 63 + 1 = 64, outside the
    // block, which ends the block without an end code.
    put(pair(k_dc25, 0xFC05));
    put(pair(k_eob, k_dc12));
    put(pair(k_eob, k_eob));
    const std::vector<uint8_t> out = read_all();
    // Three blocks of 64 bytes. The six halfwords split into 2 for the first block, 3 for the
    // second with its pad, and 1 for the third.
    ASSERT_EQ(out.size(), 192u);
    EXPECT_EQ(out[0], 25 ^ 0x80);
    EXPECT_EQ(out[63], 25 ^ 0x80);
    EXPECT_EQ(out[64], 12 ^ 0x80);
    EXPECT_EQ(out[128], (uint8_t)(-64 ^ 0x80));
    EXPECT_EQ(state().rle_blocks, 3u);
}

// One macroblock: Cr, Cb, Y1..Y4 as DC-only blocks.
void put_macroblock(uint16_t cr, uint16_t cb, uint16_t y) {
    // Chroma must come first, as the decoder goes by position in the stream. The six blocks take
    // six words, the count per macroblock passed to decode_cmd.
    put(pair(cr, k_eob));
    put(pair(cb, k_eob));
    for (int i = 0; i < 4; ++i) put(pair(y, k_eob));
}

TEST(MdecDecode, ColourMacroblock24Bit) {
    mdec_init();
    load_flat_idct();
    put(decode_cmd(2, 12));
    put_macroblock(0, 0, k_dc25);
    put_macroblock(k_dc12, k_dc12, k_dc25);
    const std::vector<uint8_t> out = read_all();
    ASSERT_EQ(out.size(), 1536u);
    // The first macroblock has no chroma, so all three channels equal luma. The second starts 256
    // * 3 = 768 bytes in and shows each chroma sign: red and blue rise above 25 while green falls.
    for (int p = 0; p < 256; ++p) {
        EXPECT_EQ(out[p * 3 + 0], 0x99);
        EXPECT_EQ(out[p * 3 + 1], 0x99);
        EXPECT_EQ(out[p * 3 + 2], 0x99);
        // Y 25, Cr 12, Cb 12 -> R 42, G 12, B 46
        EXPECT_EQ(out[768 + p * 3 + 0], 42 ^ 0x80);
        EXPECT_EQ(out[768 + p * 3 + 1], 12 ^ 0x80);
        EXPECT_EQ(out[768 + p * 3 + 2], 46 ^ 0x80);
    }
    // blocks_decoded counts whole macroblocks in colour mode, whereas rle_blocks counts the 6
    // blocks inside each of them.
    EXPECT_EQ(state().blocks_decoded, 2u);
    EXPECT_EQ(state().rle_blocks, 12u);
    EXPECT_EQ(mdec_recently_active(0), 1);
    EXPECT_EQ(mdec_color_age_cycles(), 0);
}

TEST(MdecDecode, ColourMacroblock15Bit) {
    struct Mode {
        bool is_signed, bit15;
        uint16_t pixel;
    };
    // u = 0x99 -> (0x98 + 4) >> 3 = 19 per channel.
    for (Mode m : {Mode{false, false, 0x4E73}, Mode{false, true, 0xCE73}, Mode{true, false, 0x4E73 ^ 0x4210},
                   Mode{true, true, 0x4E73 ^ 0x4210 ^ 0x8000}}) {
        mdec_init();
        load_flat_idct();
        put(decode_cmd(3, 6, m.is_signed, m.bit15));
        put_macroblock(0, 0, k_dc25);
        const std::vector<uint8_t> out = read_all();
        ASSERT_EQ(out.size(), 512u);
        for (int p = 0; p < 256; ++p) EXPECT_EQ(out[p * 2] | (out[p * 2 + 1] << 8), m.pixel) << p;
    }
}

TEST(MdecDecode, QuadrantsComeFromTheirLumaBlocks) {
    mdec_init();
    load_flat_idct();
    // Signed output lets the luma values be compared directly, and zero chroma keeps them
    // unchanged in the colour channels.
    put(decode_cmd(2, 6, true));
    put(pair(0, k_eob));
    put(pair(0, k_eob));
    for (uint16_t y : {k_dc25, k_dc12, (uint16_t)0, k_dc25}) put(pair(y, k_eob));
    const std::vector<uint8_t> out = read_all();
    ASSERT_EQ(out.size(), 768u);
    // The index is (row * 16 + column) * 3. The four luma blocks cover top left, top right, bottom
    // left and bottom right in stream order, so a swap of the middle two would show as 0 and 12
    // exchanged.
    EXPECT_EQ(out[(0 * 16 + 0) * 3], 25);
    EXPECT_EQ(out[(0 * 16 + 8) * 3], 12);
    EXPECT_EQ(out[(8 * 16 + 0) * 3], 0);
    EXPECT_EQ(out[(15 * 16 + 15) * 3], 25);
}

TEST(MdecDecode, InputEndingAfterCrGivesResultThree) {
    mdec_init();
    load_flat_idct();
    put(decode_cmd(2, 7));
    put_macroblock(0, 0, k_dc25);
    put(pair(k_dc12, k_eob));  // Cr only
    EXPECT_EQ(state().result_code, 3u);
    // All 14 halfwords are used up: 12 for the finished macroblock and 2 for the lone Cr block,
    // which adds no pixels to the output.
    EXPECT_EQ(state().consumed, state().given);
    EXPECT_EQ(state().given, 14u);
    EXPECT_EQ(read_all().size(), 768u);
}

TEST(MdecDecode, EarlyEndResultCodesPerBlock) {
    for (uint32_t blocks = 0; blocks < 6; ++blocks) {
        mdec_init();
        put(decode_cmd(3, 6 + blocks));
        put_macroblock(0, 0, 0);
        for (uint32_t b = 0; b < blocks; ++b) put(pair(0, k_eob));
        // The code tells which block the input ran out at: 1 after whole macroblocks, 3 when just
        // Cr was there, and so on up to 7 when the last luma block is lacking.
        EXPECT_EQ(state().result_code, blocks == 0 ? 1u : 2u + blocks) << blocks;
    }
}

TEST(MdecOutput, LastByteReadResetsAndShowsEmpty) {
    mdec_init();
    load_flat_idct();
    put(decode_cmd(1, 1));
    put(pair(k_dc25, k_eob));
    EXPECT_FALSE(status() & 0x80000000u);
    // Bit 30 marks the input as full while output is pending, and bit 31 marks the output as
    // empty; the last read below turns bit 31 on.
    EXPECT_TRUE(status() & (1u << 30));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(mdec_read(k_data), 0x99999999u);
    EXPECT_EQ(state().output_length, 0u);
    EXPECT_EQ(state().output_pos, 0u);
    EXPECT_TRUE(status() & 0x80000000u);
    // A read past the end gives 0 and changes no position. It is counted twice over, in
    // empty_reads and as the 17th of out_words_read.
    EXPECT_EQ(mdec_read(k_data), 0u);
    EXPECT_EQ(state().empty_reads, 1u);
    EXPECT_EQ(state().out_words_read, 17u);
}

TEST(MdecDma, WordInterfaces) {
    mdec_init();
    load_flat_idct();
    EXPECT_EQ(mdec_dma_write_ready(), 1);
    const uint32_t stream[] = {decode_cmd(1, 2), pair(k_dc25, k_eob), pair(k_dc12, k_eob), decode_cmd(1, 1),
                               pair(k_dc25, k_eob)};
    // Takes the command and its parameters, then stops: output is pending.
    EXPECT_EQ(mdec_dma_write_words(stream, 5), 3u);
    EXPECT_EQ(mdec_dma_write_ready(), 0);
    EXPECT_EQ(mdec_dma_write_words(stream + 3, 2), 0u);
    EXPECT_EQ(mdec_dma_read_ready(), 1);
    uint32_t words[40];
    // Two blocks make 128 bytes, or 32 words, so asking for 40 returns short instead of padding
    // the buffer.
    EXPECT_EQ(mdec_dma_read_words(words, 40), 32u);
    EXPECT_EQ(words[0], 0x99999999u);
    EXPECT_EQ(words[16], 0x8C8C8C8Cu);
    EXPECT_EQ(mdec_dma_write_words(stream + 3, 2), 2u);
    EXPECT_EQ(mdec_dma_read_ready(), 1);

    // A run that stops part-way keeps the command receiving.
    read_all();
    mdec_dma_write_word(decode_cmd(1, 2));
    EXPECT_EQ(mdec_dma_write_words(stream + 1, 1), 1u);
    EXPECT_EQ(mdec_dma_write_ready(), 1);
    EXPECT_EQ(mdec_dma_write_words(stream + 2, 1), 1u);
    EXPECT_EQ(read_all().size(), 128u);

    mdec_debug_dma_in_end(0, 7);
    mdec_debug_dma_in_end(0, 3);
    // 7 + 3: this counter is fed by the end-of-transfer calls. The words actually written through
    // the interface in this test number 8 and do not enter it.
    EXPECT_EQ(state().dma_in_words, 10u);
    EXPECT_EQ(mdec_debug_get_event_total(), 0u);
}

TEST(MdecTransform, VectorPathMatchesScalarOnRandomBlocks) {
    // A fixed seed gives the same blocks on each run, so a failing round number can be reproduced.
    std::mt19937 rng(12345);
    alignas(16) int16_t table[64], coeffs[64];
    alignas(16) int8_t a[64], b[64];
    for (int round = 0; round < 20000; ++round) {
        const int mode = round % 4;
        for (int i = 0; i < 64; ++i) {
            // Three rounds in four keep the table within the range a loaded one can have after its
            // shift by 3. Mode 3 uses the full 16 bits, and mode 2 does the same for the
            // coefficients, to compare behaviour at the numeric limits.
            table[i] = mode == 3 ? (int16_t)rng() : (int16_t)((int16_t)rng() >> 3);
            const int density = 1 + (int)(rng() % 64);
            coeffs[i] = (int)(rng() % 64) < density ? (int16_t)((int)(rng() % 32768) - 16384) : 0;
            if (mode == 2) coeffs[i] = (int16_t)rng();
        }
        // Zeroing after the random fill steers rounds into the shortcuts for sparse input. On
        // multiples of 35 both clears apply and the whole block is zero.
        if (round % 7 == 0) std::memset(coeffs + 1, 0, 63 * sizeof(int16_t));  // DC-only path
        if (round % 5 == 0)
            for (int w = 0; w < 8; w += 2) std::memset(coeffs + w * 8, 0, 8 * sizeof(int16_t));  // zero columns
        mdec_idct_scalar(coeffs, table, a);
        mdec_idct_sse2(coeffs, table, b);
        ASSERT_EQ(std::memcmp(a, b, 64), 0) << "round " << round;
    }
}

TEST(MdecTransform, VectorColourRowsMatchScalar) {
    std::mt19937 rng(777);
    for (int round = 0; round < 50000; ++round) {
        // Eight luma samples, then four of each chroma: one chroma sample serves two neighbouring
        // pixels. Eight pixels of three bytes fill the 24-byte output.
        int8_t s[16];
        for (auto& v : s) v = (int8_t)rng();
        uint8_t a[24], b[24];
        const uint8_t mask = (round & 1) ? 0x80 : 0;
        mdec_encode_row24_sse2(s, s + 8, s + 12, mask, a);
        mdec_encode_row24_scalar(s, s + 8, s + 12, mask, b);
        ASSERT_EQ(std::memcmp(a, b, 24), 0) << round;
    }
    // Extremes of every channel.
    for (int y : {-128, 127}) {
        for (int c : {-128, 127}) {
            int8_t s[16];
            // The clear of 8 bytes at s + 8 covers both chroma groups, so the two channels reach
            // the same extreme together, where the conversion has to clamp.
            std::memset(s, y, 8);
            std::memset(s + 8, c, 8);
            uint8_t a[24], b[24];
            mdec_encode_row24_sse2(s, s + 8, s + 12, 0, a);
            mdec_encode_row24_scalar(s, s + 8, s + 12, 0, b);
            EXPECT_EQ(std::memcmp(a, b, 24), 0);
        }
    }
}

// Drops the mask it is given and uses 0x80, so its output is right for unsigned rows and wrong for
// signed ones.
void row_wrong_sign(const int8_t* y, const int8_t* cb, const int8_t* cr, uint8_t, uint8_t* out) {
    mdec_encode_row24_scalar(y, cb, cr, 0x80, out);
}

TEST(MdecTransform, SelfTestReportsAMismatch) {
    char report[160] = "";
    mdec_init();
    EXPECT_EQ(mdec_self_test(mdec_idct_sse2, mdec_encode_row24_sse2, report, sizeof report), 0);
    EXPECT_EQ(mdec_self_test(mdec_idct_scalar, mdec_encode_row24_scalar, report, sizeof report), 0);
    // A transform that is wrong on any coefficient pattern fails the first stage.
    auto always_wrong = [](const int16_t* c, const int16_t* t, int8_t* out) {
        mdec_idct_scalar(c, t, out);
        // Flips one bit of the last pixel, which proves that the comparison reaches the end of the
        // block.
        out[63] ^= 0x40;
    };
    EXPECT_EQ(mdec_self_test(always_wrong, mdec_encode_row24_sse2, report, sizeof report), 1);
    EXPECT_NE(std::string(report).find("inverse transform"), std::string::npos);
    // Signed rows ignored: only the signed half of the colour stage catches it.
    EXPECT_EQ(mdec_self_test(mdec_idct_sse2, row_wrong_sign, report, sizeof report), 1);
    EXPECT_NE(std::string(report).find("row 256"), std::string::npos) << report;
    // The device stays usable after init.
    mdec_init();
    EXPECT_EQ(status(), 0x8604FFFFu);
}

TEST(MdecTransform, ScalarFormulaByHand) {
    // Flat first row of 2896: DC 3192 -> 282 after the first pass -> 25.
    int16_t table[64] = {};
    // The same table that load_flat_idct produces after the transpose and shift, here written
    // straight into its stored form.
    for (int y = 0; y < 8; ++y) table[y * 8] = 2896;
    int16_t coeffs[64] = {};
    coeffs[0] = 3192;
    int8_t out[64];
    mdec_idct_scalar(coeffs, table, out);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], 25);
    // A second nonzero coefficient takes the block off the DC-only path, so the general path must
    // agree with the shortcut.
    coeffs[1] = 1000;  // not DC-only: F[1][0] meets M[1][y] = 0, same result
    mdec_idct_scalar(coeffs, table, out);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], 25);
}

TEST(MdecState, RoundTripMidCommand) {
    mdec_init();
    load_flat_idct();
    put(decode_cmd(2, 6));
    put(pair(k_dc12, k_eob));
    put(pair(k_dc12, k_eob));
    const std::vector<uint8_t> saved = snapshot();
    // A fixed part of 340 bytes plus the two parameter words received so far, 8 bytes. There is no
    // output yet to add to it.
    EXPECT_EQ(saved.size(), 340u + 8u);
    EXPECT_EQ(saved[0], 2);
    ASSERT_EQ(mdec_snapshot_validate(saved.data(), saved.size()), 1);

    mdec_init();
    ASSERT_EQ(mdec_snapshot_read(saved.data(), saved.size()), 1);
    EXPECT_EQ(snapshot(), saved);
    // The four luma blocks complete the restored command. Red 42 needs the saved Cr of 12 and the
    // saved transform table, since mdec_init ran in between.
    for (int i = 0; i < 4; ++i) put(pair(k_dc25, k_eob));
    const std::vector<uint8_t> out = read_all();
    ASSERT_EQ(out.size(), 768u);
    EXPECT_EQ(out[0], 42 ^ 0x80);
}

// Distinct tables, pending output part-read, a new command receiving while it
// is pending, both request enables, and a recent colour decode.
TEST(MdecState, SectionWritesReadsAndWritesAgainByteIdentically) {
    mdec_init();
    psx_cycle_count = 70000;
    mdec_write(k_ctrl, 0x60000000);
    put(0x40000001);
    for (int i = 0; i < 64; ++i) put(pair((uint16_t)((i * 4 + 1) << 8 | i * 4), (uint16_t)((i * 4 + 3) << 8 | (i * 4 + 2))));
    load_flat_idct();
    put(decode_cmd(2, 6, true));
    put_macroblock(k_dc12, k_dc25, k_dc25);
    // Two words read move the position to 8. The output stays in the section at its full 768
    // bytes, with the position saved beside it.
    mdec_read(k_data);
    mdec_read(k_data);
    // Lets the colour decode grow old before saving, so the stored age is a distinct number rather
    // than 0.
    psx_cycle_count += 321;
    put(decode_cmd(3, 8, false, true));
    put(pair(k_dc12, k_eob));
    status();
    const std::vector<uint8_t> first = snapshot();
    ASSERT_EQ(first.size(), 340u + 4u + 768u);
    // The age of the last colour decode is the 8-byte field that closes the fixed part, at 332 to
    // 339. It is stored as an age and not as a clock value, so it holds under another clock.
    int64_t age;
    std::memcpy(&age, first.data() + 332, 8);
    EXPECT_EQ(age, 321);
    EXPECT_EQ(first[64], 1);  // receiving
    EXPECT_EQ(first[66], 1);  // data-in enable
    EXPECT_EQ(first[67], 1);  // data-out enable
    EXPECT_EQ(first[48], 8);  // read position

    mdec_power_on_reset();
    ASSERT_EQ(mdec_snapshot_read(first.data(), first.size()), 1);
    EXPECT_EQ(snapshot(), first);
    // The cycle counter is shared with the other tests, so each test that moves it puts it back to
    // 0.
    psx_cycle_count = 0;
}

TEST(MdecState, PowerOnResetMatchesInitAndForgetsDecodes) {
    mdec_init();
    // Reference taken straight after init. Comparing whole sections covers the tables and the last
    // decode as well as the registers.
    const std::vector<uint8_t> fresh = snapshot();
    psx_cycle_count = 9000;
    load_flat_idct();
    put(decode_cmd(2, 6));
    put_macroblock(0, 0, k_dc25);
    ASSERT_GT(mdec_get_decode_count(), 0u);
    ASSERT_EQ(mdec_recently_active(1), 1);
    mdec_power_on_reset();
    EXPECT_EQ(snapshot(), fresh);
    EXPECT_EQ(status(), 0x8604FFFFu);
    EXPECT_EQ(mdec_get_decode_count(), 0u);
    EXPECT_EQ(mdec_recently_active(30), 0);
    psx_cycle_count = 0;
}

TEST(MdecState, PendingOutputSurvives) {
    mdec_init();
    load_flat_idct();
    put(decode_cmd(1, 1));
    put(pair(k_dc25, k_eob));
    mdec_read(k_data);
    const std::vector<uint8_t> saved = snapshot();
    EXPECT_EQ(saved.size(), 340u + 64u);
    mdec_init();
    ASSERT_EQ(mdec_snapshot_read(saved.data(), saved.size()), 1);
    // The read position survives, so the 4 bytes already taken are not delivered again and 60 of
    // the 64 remain.
    EXPECT_EQ(state().output_pos, 4u);
    EXPECT_EQ(read_all().size(), 60u);
}

TEST(MdecState, BadSectionsAreRefusedWhole) {
    mdec_init();
    load_flat_idct();
    // A command with one of its two words received gives a section with 4 payload bytes, so that
    // the counts and the receiving flag can each be contradicted.
    put(decode_cmd(1, 2));
    put(pair(k_dc25, k_eob));
    const std::vector<uint8_t> good = snapshot();
    // Each edit works on a fresh copy of the good section, so one fault at a time is what causes
    // the refusal.
    auto corrupt = [&](auto edit) {
        std::vector<uint8_t> b = good;
        edit(b);
        return b;
    };
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const std::vector<std::vector<uint8_t>> bad = {
        corrupt([&](auto& b) { put32(b, 0, 3); }),                       // version
        corrupt([&](auto& b) { put32(b, 324, 0x400001); }),              // parameter count
        corrupt([&](auto& b) { put32(b, 324, 10); }),                    // count past the payload
        corrupt([&](auto& b) { put32(b, 328, 0x800001); }),              // output length
        corrupt([&](auto& b) { put32(b, 48, 8); }),                      // read position past length
        corrupt([&](auto& b) { put32(b, 8, 0x20000); }),                 // expected beyond any command
        corrupt([&](auto& b) { put32(b, 8, 1); }),                       // receiving more than expected
        corrupt([&](auto& b) { b[62] = 4; }),                            // depth
        corrupt([&](auto& b) { b[64] = 2; }),                            // receiving flag
        corrupt([&](auto& b) { b.resize(339); }),                        // short
    };
    const std::vector<uint8_t> before = snapshot();
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_EQ(mdec_snapshot_validate(bad[i].data(), bad[i].size()), 0) << i;
        EXPECT_EQ(mdec_snapshot_read(bad[i].data(), bad[i].size()), 0) << i;
        // A refused read must not have changed anything, so the checks have to be finished before
        // the first field is written to the device.
        EXPECT_EQ(snapshot(), before) << i;
    }
    EXPECT_EQ(mdec_snapshot_read(nullptr, 1000), 0);
}

TEST(MdecState, ColourDecodeAge) {
    mdec_init();
    psx_cycle_count = 50000;
    put(decode_cmd(3, 6));
    put_macroblock(0, 0, 0);
    EXPECT_EQ(mdec_recently_active(0), 1);
    // The window for an argument of 0 includes its last cycle: an age of 169344 still counts as
    // recent, while 169345 needs an argument of 1.
    psx_cycle_count = 50000 + 169344;
    EXPECT_EQ(mdec_recently_active(0), 1);
    psx_cycle_count += 1;
    EXPECT_EQ(mdec_recently_active(0), 0);
    EXPECT_EQ(mdec_recently_active(1), 1);
    EXPECT_EQ(mdec_color_age_cycles(), 169345);
    // A decode in the future has no valid age, which is reported as -1 and never as recent,
    // however wide the window.
    psx_cycle_count = 40000;  // clock behind the decode
    EXPECT_EQ(mdec_recently_active(30), 0);
    EXPECT_EQ(mdec_color_age_cycles(), -1);

    // Moving the clock past 50000 again makes the remembered decode valid once more, with an age
    // of 51000 - 50000 = 1000.
    psx_cycle_count = 51000;
    std::vector<uint8_t> s = snapshot();
    int64_t age;
    std::memcpy(&age, s.data() + 332, 8);
    EXPECT_EQ(age, 1000);
    psx_cycle_count = 300000;
    // Version 2: the same age again, relative to the new clock.
    ASSERT_EQ(mdec_snapshot_read(s.data(), s.size()), 1);
    // The decode is placed at 300000 - 1000 = 299000 on the new clock. Restoring the old value of
    // 50000 would have given an age of 250000.
    EXPECT_EQ(mdec_color_age_cycles(), 1000);
    EXPECT_EQ(mdec_recently_active(0), 1);
    // Version 1 with age 1000 means "never".
    s[0] = 1;
    ASSERT_EQ(mdec_snapshot_read(s.data(), s.size()), 1);
    EXPECT_EQ(mdec_recently_active(30), 0);
    EXPECT_EQ(mdec_color_age_cycles(), -1);
    // -1 and ages beyond the clock mean "never" too.
    s[0] = 2;
    // 300001 is one more than the current clock, so the decode would lie before cycle 0. The
    // section is still accepted; just the age is discarded.
    for (int64_t bad : {(int64_t)-1, (int64_t)300001}) {
        std::memcpy(s.data() + 332, &bad, 8);
        ASSERT_EQ(mdec_snapshot_read(s.data(), s.size()), 1);
        EXPECT_EQ(mdec_recently_active(30), 0) << bad;
    }
    psx_cycle_count = 0;
}

}  // namespace
