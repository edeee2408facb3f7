/*
 * Drives the GP0 command stream word by word and checks how it is parsed: operand counts, VRAM
 * uploads and downloads, polylines, counters and unknown commands. Results are read back from
 * VRAM, from the parser state in g_gp0 and from the calls that the fake backend records. A
 * gp0_state of 0 means that the next word starts a command, so tests check it to prove that a
 * transfer or polyline has really ended. Order matters throughout, since the same word can be a
 * command, a vertex, a colour or pixel data depending on what came before it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/host/env.h"
#include "tests/runtime/gpu/core/fake_backend.h"
#include "tests/support/fatal_trap.h"

using namespace gpu_test;

namespace {

struct Gp0Stream : ::testing::Test {
    void SetUp() override { install_and_init(true); }
    uint16_t px(int x, int y) { return gpu_get_vram()[y * 1024 + x]; }
};

// Packs y above x, and serves for sizes as well, with the height on top. Neither value is masked,
// so a negative x would spill into the y half; a caller with one has to mask it first.
uint32_t pos(int x, int y) { return (uint32_t)y << 16 | (uint32_t)x; }

// Counts include the command word. Polylines give -1 because only a terminator ends them, unknown
// opcodes give 0, and the transfers at 0xA0 and 0xC0 count their three header words without the
// pixel data.
TEST(Gp0WordCount, Table) {
    struct {
        uint32_t op;
        int n;
    } rows[] = {{0x00, 1}, {0x02, 3}, {0x1F, 1}, {0x20, 4},  {0x24, 7},  {0x28, 5},  {0x2C, 9},  {0x30, 6},
                {0x34, 9}, {0x38, 8}, {0x3C, 12}, {0x40, 3}, {0x48, -1}, {0x50, 4},  {0x58, -1}, {0x60, 3},
                {0x64, 4}, {0x68, 2}, {0x6C, 3},  {0x70, 2}, {0x74, 3},  {0x78, 2},  {0x7C, 3},  {0x80, 4},
                {0xA0, 3}, {0xC0, 3}, {0xE0, 1},  {0xEF, 1}, {0xF0, 0},  {0xFE, 0},  {0xFF, 1}};
    for (auto r : rows) EXPECT_EQ(gpu_gp0_command_word_count(r.op), r.n) << std::hex << r.op;
}

TEST_F(Gp0Stream, OneByOneUploadTakesOneWord) {
    // One pixel still costs a full data word. The low half is stored and the high half, 0xBEEF, is
    // dropped.
    gp0({0xA0000000u, pos(4, 4), pos(1, 1), 0xBEEF1234u});
    EXPECT_EQ(px(4, 4), 0x1234);
    EXPECT_EQ(px(5, 4), 0);
    EXPECT_EQ(g_gp0.gp0_state, 0);
    auto in = calls_named("vram_transfer_in");
    ASSERT_EQ(in.size(), 1u);
    // The recorded arguments are x, y, width and height, followed by the pixels themselves.
    EXPECT_EQ(in[0].args, (std::vector<int64_t>{4, 4, 1, 1, 0x1234}));
    // The upload window was opened and closed around the commit.
    auto open = calls_named("vram_upload_open");
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].args[0], 1);
    EXPECT_EQ(open[1].args[0], 0);
    // The next word is a command again.
    gp0({0xE6000001u});
    EXPECT_EQ(g_gpu.set_mask_bit, 1);
}

TEST_F(Gp0Stream, ThreeByOneUploadDropsFourthHalf) {
    // Three pixels need two words, and the 4 in the last high half is padding that must not reach
    // column 3.
    gp0({0xA0000000u, pos(0, 0), pos(3, 1), 0x00020001u, 0x00040003u});
    EXPECT_EQ(px(0, 0), 1);
    EXPECT_EQ(px(1, 0), 2);
    EXPECT_EQ(px(2, 0), 3);
    EXPECT_EQ(px(3, 0), 0);
    EXPECT_EQ(g_gp0.gp0_state, 0);
}

TEST_F(Gp0Stream, CheckMaskKeepsProtectedPixels) {
    // Bit 15 is set here, which is what protects the pixel once mask checking is switched on.
    gpu_get_vram()[1] = 0x8ABC;
    gp0({0xE6000002u});
    gp0({0xA0000000u, pos(0, 0), pos(2, 1), 0x22221111u});
    EXPECT_EQ(px(0, 0), 0x1111);
    EXPECT_EQ(px(1, 0), 0x8ABC);
    auto in = calls_named("vram_transfer_in");
    ASSERT_EQ(in.size(), 1u);
    // Index 5 is the second pixel, after the four position and size arguments.
    EXPECT_EQ(in[0].args[5], 0x8ABC);  // the staging copy shows the kept value
}

TEST_F(Gp0Stream, SetMaskForcesBit15) {
    // Mask setting ORs 0x8000 into uploaded pixels, so 1 and 2 are stored as 0x8001 and 0x8002.
    gp0({0xE6000001u, 0xA0000000u, pos(0, 0), pos(2, 1), 0x00020001u});
    EXPECT_EQ(px(0, 0), 0x8001);
    EXPECT_EQ(px(1, 0), 0x8002);
}

TEST_F(Gp0Stream, UploadWrapsAtRightEdge) {
    gp0({0xA0000000u, pos(1020, 7), pos(8, 1)});
    // The words number the pixels 1 to 8 in stream order, beginning with 0x00020001. Columns 1020
    // to 1023 take the first four and columns 0 to 3 of the same row take the rest.
    for (uint32_t i = 0; i < 4; i++) gpu_write_gp0((2 * i + 2) << 16 | (2 * i + 1));
    for (int i = 0; i < 4; i++) EXPECT_EQ(px(1020 + i, 7), i + 1);
    for (int i = 0; i < 4; i++) EXPECT_EQ(px(i, 7), i + 5);
}

TEST_F(Gp0Stream, OddUploadAndDownloadRoundTrip) {
    // Fifteen pixels travel in eight words, so one half is padding. Rows are not padded: with a
    // width of 5, the third word carries the last pixel of row 0 and the first of row 1.
    const int w = 5, h = 3;
    gp0({0xA0000000u, pos(100, 200), pos(w, h)});
    uint16_t src[16];
    for (int i = 0; i < w * h; i++) src[i] = (uint16_t)(0x100 + i);
    src[w * h] = 0;
    for (int i = 0; i < (w * h + 1) / 2; i++) gpu_write_gp0((uint32_t)src[2 * i + 1] << 16 | src[2 * i]);
    EXPECT_EQ(g_gp0.gp0_state, 0);
    gp0({0xC0000000u, pos(100, 200), pos(w, h)});
    uint16_t got[16] = {};
    for (int i = 0; i < (w * h + 1) / 2; i++) {
        uint32_t word = gpu_read_gpuread();
        got[2 * i] = (uint16_t)word;
        got[2 * i + 1] = (uint16_t)(word >> 16);
    }
    for (int i = 0; i < w * h; i++) EXPECT_EQ(got[i], src[i]) << i;
    // The unused high half of the last download word reads as zero.
    EXPECT_EQ(got[w * h], 0);
}

TEST_F(Gp0Stream, UploadMarksDirtyRowsWhenTracking) {
    gpu_vram_dirty_set_tracking(1);
    // Clearing first means that the count of 2 comes from this upload alone, which covers rows 9
    // and 10.
    gpu_vram_dirty_clear();
    gp0({0xA0000000u, pos(0, 9), pos(2, 2), 0x00010001u, 0x00010001u});
    EXPECT_EQ(gpu_vram_dirty_row_count(), 2);
    gpu_vram_dirty_set_tracking(0);
}

TEST_F(Gp0Stream, FlatPolylineTerminatorNeedsTwoVertices) {
    gp0({0x48FFFFFFu, pos(10, 10), 0x55555555u});
    EXPECT_EQ(g_gp0.gp0_state, 3);  // 0x55555555 was a vertex: x = y = 0x555 as 11-bit = -683
    EXPECT_EQ(g_gp0.polyline_prev_x, -683);
    EXPECT_EQ(g_gp0.polyline_prev_y, -683);
    // The same word now ends the line, because two vertices have been taken.
    gp0({0x55555555u});
    EXPECT_EQ(g_gp0.gp0_state, 0);
    EXPECT_TRUE(calls_named("draw_line").empty());  // 693 rows apart: too tall
}

TEST_F(Gp0Stream, ShadedPolylineTerminatorLookingColour) {
    // Shaded lines alternate colour and vertex after the command word, so the third word is the
    // colour of the second vertex and is not tested as a terminator.
    gp0({0x580000FFu, pos(0, 0), 0x5000F000u, pos(20, 0)});
    EXPECT_EQ(g_gp0.gp0_state, 4);
    auto lines = calls_named("draw_shaded_line");
    ASSERT_EQ(lines.size(), 1u);
    // c0 from the command (red), c1 from the terminator-looking word
    EXPECT_EQ(lines[0].args[2], 0x1F);
    EXPECT_EQ(lines[0].args[5], gpu_color15(0x5000F000u));
    gp0({0x55555555u});
    EXPECT_EQ(g_gp0.gp0_state, 0);
}

TEST_F(Gp0Stream, LongPolylineSegmentSkippedButPositionMoves) {
    // The first segment spans 1500 columns and is not drawn. Its end point still becomes the start
    // of the next one, so the line from 800 to 810 appears.
    gp0({0x48000000u, (uint32_t)(-700 & 0xFFFF), pos(800, 0), pos(810, 0), 0x50005000u});
    auto lines = calls_named("draw_line");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].args, (std::vector<int64_t>{800, 0, 810, 0, 0}));
}

TEST_F(Gp0Stream, PolylineAppliesOffsetAndSemiTransparency) {
    // The offset is x 3 and y 4, with y packed from bit 11. Vertices (1, 1) and (2, 2) therefore
    // reach the backend as (4, 5) and (5, 6).
    gp0({0xE5000000u | 3u | (4u << 11)});
    gp0({0x4A000000u, pos(1, 1), pos(2, 2), 0x50005000u});
    auto semi = calls_named("set_semi_transparency");
    ASSERT_FALSE(semi.empty());
    EXPECT_EQ(semi.back().args[0], 1);
    auto lines = calls_named("draw_line");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].args, (std::vector<int64_t>{4, 5, 5, 6, 0}));
}

TEST_F(Gp0Stream, CountersCountWordsAndKinds) {
    uint64_t before = gpu_get_gp0_count();
    // The 17 words form six commands: a no-op of 1 word, a fill of 3, an environment setting of 1,
    // and a triangle, a polyline and a copy of 4 each. Operands raise the word count but not the
    // kind counts.
    gp0({0x00000000u, 0x02000000u, 0, pos(16, 16), 0xE1000000u, 0x20000000u, 0, pos(1, 0), pos(0, 1),
         0x48000000u, 0, pos(1, 1), 0x55555555u, 0x80000000u, 0, 0, pos(1, 1)});
    EXPECT_EQ(gpu_get_gp0_count() - before, 17u);
    uint64_t nop, fill, draw, env, copy;
    gpu_get_gp0_stats(&nop, &fill, &draw, &env, &copy);
    EXPECT_EQ(nop, 1u);
    EXPECT_EQ(fill, 1u);
    EXPECT_EQ(draw, 2u);
    EXPECT_EQ(env, 1u);
    EXPECT_EQ(copy, 1u);
    EXPECT_EQ(gpu_get_opcode_count(0x48), 1u);
    EXPECT_EQ(gpu_get_opcode_count(0x20), 1u);
}

TEST_F(Gp0Stream, SourceAddressLatchedAtCommandWord) {
    gpu_set_gp0_source(0x80010000u);
    gpu_write_gp0(0x20000000u);
    // The source moves on before the operand word, yet the recorded address must stay that of the
    // command.
    gpu_set_gp0_source(0x80010004u);
    gpu_write_gp0(0);
    EXPECT_EQ(g_gp0.gp0_cmd_source_addr, 0x80010000u);
}

TEST_F(Gp0Stream, UnknownCommandIsLoggedOnceAndIgnored) {
    testing::internal::CaptureStderr();
    // The two 0xF5 words differ, but logging goes by opcode, so one line appears. The mask command
    // that follows still works, which shows that an unknown command swallows no further words.
    gp0({0xF5000001u, 0xF5000002u, 0xE6000001u});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "kelvane: GPU GP0 unknown command 0xF5 (word 0xF5000001), ignored\n");
    EXPECT_EQ(g_gpu.set_mask_bit, 1);
}

TEST_F(Gp0Stream, UnknownCommandHaltsWithDebugSwitch) {
    setenv("PSX_GPU_HALT_UNKNOWN", "1", 1);
    // The switch is read again only after this reset, so it must come between setenv and the
    // write.
    env_reset_for_test();
    std::string msg = kelvane_test::fatal_message_of([] { gpu_write_gp0(0xF0ABCDEFu); });
    EXPECT_EQ(msg, "GPU GP0 unknown command 0xF0 (word 0xF0ABCDEF)");
}

TEST_F(Gp0Stream, InterruptRequestSetsFlag) {
    gp0({0x1F000000u});
    EXPECT_TRUE(gpu_read_gpustat() & (1u << 24));
    // GP1 02 acknowledges the request; until then the flag in bit 24 stays up.
    gp1(0x02000000u);
    EXPECT_FALSE(gpu_read_gpustat() & (1u << 24));
}

}  // namespace
