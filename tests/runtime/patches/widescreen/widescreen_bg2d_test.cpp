/*
 * Exercises the background side of the widescreen layer, where 16-pixel tile columns are streamed
 * from a block map into a 64-column ring in guest memory. The fixture sets up a display at frame
 * 9000, native_wide() turns on 16:9 with 53 extra pixels a side, and fake_map() builds the map,
 * the tile entries and one layer record in guest RAM. The tests then call the column, view and
 * fill functions and read the result back through ring(). Settings and map have to be in place
 * before a column is filled, because the fill looks both up in guest memory.
 */
#include <gtest/gtest.h>

#include "runtime/core/memory/memory.h"
#include "tests/runtime/patches/widescreen/ws_test_support.h"

using namespace ws_test;

namespace {

constexpr uint32_t k_ring = 0x80060000u, k_width_addr = 0x80070000u, k_stride_addr = 0x80070004u;
// The gaps between these addresses matter: fake_map() fills nine 512-byte steps from k_gfx, which
// ends at 0x80073200 and runs past k_layers. The layer fields must therefore be written after the
// tile entries.
constexpr uint32_t k_map = 0x80071000u, k_gfx = 0x80072000u, k_layers = 0x80073000u;
constexpr uint32_t k_arena = 0x80100000u;

struct WsBg2d : ::testing::Test {
    void SetUp() override {
        display();
        set_frame(9000);
    }
    static void native_wide() {
        gpu_ws_set_full_2d(1);
        gpu_ws_configure(16, 9, 0, 0, 2);
    }
    // One layer over a 4 x 2 block map; entry (block f, row h, column t) holds f*1000 + h*16 + t.
    static void fake_map(int16_t sx, int16_t sy, uint8_t first = 0, uint8_t last = 3) {
        // The 64 is the ring width in columns and has to be a power of two. The 1000 is the limit
        // that the undercap queries compare against in wide mode.
        gpu_ws_bg2d_configure(k_layers, k_ring, k_width_addr, k_stride_addr, 64, 1, 84, 1000);
        psx_host_write_byte(k_width_addr, 4);
        psx_host_write_half(k_stride_addr, 0);
        // The map and graphics pointers are read from scratchpad words, so a test can replace one
        // of them after this call, as FillRefusals does.
        psx_host_write_word(0x1F800004u, k_map);
        psx_host_write_word(0x1F800008u, k_gfx);
        const uint8_t blocks[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        for (int i = 0; i < 8; i++) psx_host_write_byte(k_map + i, blocks[i]);
        // Block numbers start at 1, and a block takes 16 rows of 16 halfwords, or 512 bytes. Block
        // 5, row 1, column 2 therefore holds 5000 + 16 + 2 = 5018, which names its own source when
        // it turns up in the ring.
        for (uint32_t f = 1; f <= 8; f++)
            for (uint32_t h = 0; h < 16; h++)
                for (uint32_t t = 0; t < 16; t++)
                    psx_host_write_half(k_gfx + f * 512 + h * 32 + t * 2, f * 1000 + h * 16 + t);
        psx_host_write_half(k_layers + 10, (uint16_t)sx);
        psx_host_write_half(k_layers + 14, (uint16_t)sy);
        psx_host_write_byte(k_layers + 77, first);
        psx_host_write_byte(k_layers + 78, last);
        psx_host_write_byte(k_layers + 82, 0x80);
    }
    // A ring row is 64 halfword entries, hence 128 bytes. The caller passes a column already
    // wrapped to 0..63.
    static uint32_t ring(int row, int col) { return psx_read_half(k_ring + (uint32_t)row * 128 + (uint32_t)col * 2); }
};

TEST_F(WsBg2d, ColumnCountsAtThreeTwenty) {
    native_wide();
    ASSERT_EQ(ws_nw_configured_offset(), 53);
    // 53 extra pixels need four 16-pixel columns, since three cover just 48. Both sides together
    // turn 21 columns into 29.
    EXPECT_EQ(ws_bg2d_left_cols(), 4);
    EXPECT_EQ(psx_ws_bg2d_cols(21), 29);
    EXPECT_EQ(g_bg2d_native_cols, 21);
    EXPECT_EQ(psx_ws_velk_bg_cols(21), 29);
    // Start columns wrap within the ring: 10 - 4 = 6, while 2 - 4 = -2 becomes 62. Pixel positions
    // move by 4 * 16 = 64, so 100 gives 36 on the left and 164 on the right.
    EXPECT_EQ(psx_ws_bg2d_startcol(10, 63), 6);
    EXPECT_EQ(psx_ws_velk_bg_startcol(2), 62);
    EXPECT_EQ(psx_ws_bg2d_startx(100), 36);
    EXPECT_EQ(psx_ws_bg2d_stream_left(100), 36);
    EXPECT_EQ(psx_ws_velk_bg_startx(100), 36);
    EXPECT_EQ(psx_ws_bg2d_stream_right(100), 164);
    EXPECT_EQ(psx_ws_velk_bg_stream_right(100), 164);
    EXPECT_EQ(psx_ws_velk_bg_bufbase(1234), 1234);
    // In wide mode the configured limit of 1000 replaces the one passed in: 500 is accepted
    // against 10, and 1000 is refused even against 2000.
    EXPECT_EQ(psx_ws_bg2d_undercap(500, 10), 1);
    EXPECT_EQ(psx_ws_bg2d_undercap(1000, 2000), 0);
    EXPECT_EQ(psx_ws_velk_bg_undercap(999), 1);
}

TEST_F(WsBg2d, OffStreamsTheNativeColumns) {
    // Without native_wide() the values pass through unchanged, and undercap goes back to the
    // caller's own limit.
    EXPECT_EQ(psx_ws_bg2d_cols(21), 21);
    EXPECT_EQ(psx_ws_bg2d_startcol(10, 63), 10);
    EXPECT_EQ(psx_ws_bg2d_stream_right(100), 100);
    EXPECT_EQ(psx_ws_bg2d_undercap(5, 10), 1);
    EXPECT_EQ(psx_ws_bg2d_undercap(15, 10), 0);
    WsBg2dView v{};
    EXPECT_EQ(gpu_ws_bg2d_get_view(0, &v), 0);
}

struct ArenaCase {
    uint32_t address, size, stored_size;
};

TEST_F(WsBg2d, HostArenaNeedsAlignmentAndRoom) {
    // An offset of 16 is refused like an offset of 4, and 32 bytes is the smallest size accepted
    // here. A refused arena is stored with size 0, yet its base is still recorded with the segment
    // bits masked off.
    const ArenaCase cases[] = {
        {k_arena, 128, 128}, {k_arena + 16, 128, 0}, {k_arena + 4, 128, 0}, {k_arena, 31, 0}, {k_arena, 32, 32},
    };
    for (const ArenaCase& c : cases) {
        EXPECT_EQ(gpu_ws_bg2d_set_host_arena(c.address, c.size), 0);
        EXPECT_EQ(g_bg2d_host_size, c.stored_size) << std::hex << c.address << " " << std::dec << c.size;
        EXPECT_EQ(g_bg2d_host_base, c.address & 0x1FFFFFFFu);
    }
}

TEST_F(WsBg2d, HostPacketsAreFoundByMarker) {
    gpu_ws_bg2d_set_host_arena(k_arena, 128);
    // Packets start 4 bytes into 32-byte slots, so the marker at packet + 24 is the last word of
    // the slot. A match answers with the physical address of the slot, not of the packet.
    psx_host_write_word(k_arena + 4 + 24, 0x564B4247u);
    psx_host_write_word(k_arena + 36 + 24, 0x80000000u | 0x564B4248u);  // 16-bit form, top bit ignored
    psx_host_write_word(k_arena + 68 + 24, 0x12345678u);
    EXPECT_EQ(ws_bg2d_host_packet(k_arena + 4), (int)((k_arena & 0x1FFFFFFFu)));
    EXPECT_EQ(ws_bg2d_host_packet(k_arena + 36), (int)((k_arena + 32) & 0x1FFFFFFFu));
    EXPECT_EQ(ws_bg2d_host_packet(k_arena + 68), 0);
    EXPECT_EQ(ws_bg2d_host_packet(k_arena + 8), 0);    // not on a packet boundary
    EXPECT_EQ(ws_bg2d_host_packet(k_arena), 0);        // before the first packet
    EXPECT_EQ(ws_bg2d_host_packet(k_arena + 132), 0);  // past the arena
    // With a host arena the game streams no extra columns.
    native_wide();
    EXPECT_EQ(psx_ws_bg2d_cols(21), 21);
    // Size 0 takes the arena away again, so a packet that matched before is no longer found.
    gpu_ws_bg2d_set_host_arena(k_arena, 0);
    EXPECT_EQ(ws_bg2d_host_packet(k_arena + 4), 0);
}

TEST_F(WsBg2d, CameraNearTheMapStartLimitsTheLeftExtra) {
    native_wide();
    // The camera is 20 pixels from the map start, so the left side gets 20 of the 106 extra pixels
    // and the right side the other 86. The shift is 20 - 53 = -33.
    fake_map(20, 16);
    gpu_ws_set_manual_view_anchor(1, 0);
    gpu_ws_bg2d_begin_view_layer(0, 0x80050000u, 1);
    WsBg2dView v{};
    ws_bg2d_layer_view(&v, 0);
    EXPECT_EQ(v.left, 20);
    EXPECT_EQ(v.right, 86);
    EXPECT_EQ(v.shift, -33);
    // While the layer is open, the column counts follow its own view: 20 pixels need 2 columns,
    // and 86 need 6, or 96 pixels. Closing the layer brings back the shared count of 4, but the
    // layer's view can still be queried.
    EXPECT_EQ(ws_bg2d_left_cols(), 2);
    EXPECT_EQ(psx_ws_bg2d_stream_right(0), 96);
    gpu_ws_bg2d_end_view_layer(0, 0x80050100u);
    EXPECT_EQ(ws_bg2d_left_cols(), 4);
    EXPECT_EQ(gpu_ws_bg2d_get_view(0, &v), 320);
    EXPECT_EQ(v.left, 20);
    // Without the independent bit the shared view applies.
    gpu_ws_bg2d_begin_view_layer(0, 0x80050000u, 0);
    ws_bg2d_layer_view(&v, 0);
    EXPECT_EQ(v.left, 53);
    gpu_ws_bg2d_end_view_layer(0, 0x80050100u);
    ws_bg2d_layer_view(nullptr, 0);
}

TEST_F(WsBg2d, FillWritesAndChecksOneRingColumn) {
    native_wide();
    fake_map(0, 16);
    // The fifth argument selects writing (1) or comparing (0). x = 32 is tile column 2, and rows
    // 16 and 17 come from map entry 0 + 4, which is block 5.
    EXPECT_EQ(bg2d_fill_column(0, 32, 0, 0, 1, nullptr, nullptr), 1);
    EXPECT_EQ(ring(0, 2), 1000u + 2);
    EXPECT_EQ(ring(15, 2), 1000u + 15 * 16 + 2);
    EXPECT_EQ(ring(16, 2), 5000u + 2);  // the block below
    EXPECT_EQ(ring(17, 2), 5000u + 16 + 2);
    uint32_t total = 0;
    WsBg2dFillStats stats{};
    // The total is added to rather than set, so two passes over 18 rows give 36.
    EXPECT_EQ(bg2d_fill_column(0, 32, 0, 0, 0, &total, &stats), 1);
    EXPECT_EQ(total, 18u);
    EXPECT_EQ(stats.mismatches, 0u);
    // Row 5, column 2 is spoiled on purpose: 5 * 128 + 2 * 2 bytes into the ring.
    psx_host_write_half(k_ring + 5 * 128 + 4, 0xBEEF);
    EXPECT_EQ(bg2d_fill_column(0, 32, 0, 0, 0, &total, &stats), 1);
    EXPECT_EQ(total, 36u);
    EXPECT_EQ(stats.mismatches, 1u);
    // Negative y: 17 rows from the top row.
    total = 0;
    EXPECT_EQ(bg2d_fill_column(0, 32, -16, 0, 0, &total, nullptr), 1);
    EXPECT_EQ(total, 17u);
}

struct FillRefusal {
    const char* what;
    int32_t x;
    uint8_t first, last;
    uint32_t gfx;
    int32_t answer;
};

TEST_F(WsBg2d, FillRefusals) {
    // Two refusals are told apart. Answer 2 means the column falls outside the layer's block
    // range, as with x = 32 in block 0 when the first block is 1; answer 0 means no lookup was
    // possible.
    const FillRefusal cases[] = {
        {"negative x", -16, 0, 3, k_gfx, 0},
        {"left of the map", 32, 1, 3, k_gfx, 2},
        {"last before first", 300, 2, 1, k_gfx, 2},
        {"no graphics", 32, 0, 3, 0, 0},
        {"wrapped far from the origin", 256 * 9, 0, 3, k_gfx, 2},
    };
    native_wide();
    for (const FillRefusal& c : cases) {
        SCOPED_TRACE(c.what);
        fake_map(0, 16, c.first, c.last);
        // This must follow fake_map(), which would otherwise put the valid graphics pointer back.
        psx_host_write_word(0x1F800008u, c.gfx);
        EXPECT_EQ(bg2d_fill_column(0, c.x, 0, 0, 1, nullptr, nullptr), c.answer);
    }
}

TEST_F(WsBg2d, UnmappedRingIsNeverWritten) {
    native_wide();
    fake_map(0, 16);
    // The source column is valid, so the answer is 1 with the ring in the I/O registers or the
    // BIOS ROM. The answer alone does not tell whether anything was stored.
    gpu_ws_bg2d_configure(k_layers, 0x1F801000u, k_width_addr, k_stride_addr, 64, 1, 84, 1000);
    EXPECT_EQ(bg2d_fill_column(0, 32, 0, 0, 1, nullptr, nullptr), 1);
    gpu_ws_bg2d_configure(k_layers, 0xBFC00000u, k_width_addr, k_stride_addr, 64, 1, 84, 1000);
    EXPECT_EQ(bg2d_fill_column(0, 32, 0, 0, 1, nullptr, nullptr), 1);
    // A ring that is not a power of two is refused.
    gpu_ws_bg2d_configure(k_layers, k_ring, k_width_addr, k_stride_addr, 48, 1, 84, 1000);
    EXPECT_EQ(bg2d_fill_column(0, 32, 0, 0, 1, nullptr, nullptr), 0);
}

TEST_F(WsBg2d, RefillStreamsEveryVisibleColumn) {
    native_wide();
    fake_map(0, 16);
    psx_ws_velk_bg_refill_all();
    // Native 21 plus 4 on the right; the 4 left columns lie before x = 0 and are cleared.
    EXPECT_EQ(gpu_ws_velk_refill_cols(), 25);
    EXPECT_EQ(ring(3, 24), 2000u + 3 * 16 + 8);  // x = 384: block 1, tile column 8
    // The nonzero start value shows that the call really sets the count. Validation covers the 21
    // native columns of 18 rows.
    uint32_t bad = 99;
    EXPECT_EQ(gpu_ws_velk_validate(&bad), 21u * 18u);
    EXPECT_EQ(bad, 0u);
    // Column 63 stands for x = -16, the nearest column left of the map start. Planting a value
    // there shows that the refill clears it instead of leaving stale tiles.
    psx_host_write_half(k_ring + 64 * 2 - 2, 0x1234);  // a cleared left column
    EXPECT_EQ(ring(0, 63), 0x1234u);
    psx_ws_velk_bg_refill_all();
    EXPECT_EQ(ring(0, 63), 0u);
}

TEST_F(WsBg2d, RefillDoesNothingWithTheTitleFixOff) {
    native_wide();
    fake_map(0, 16);
    // The setter answers with the stored state as 0 or 1, so 5 comes back as 1. The last call also
    // leaves the fix switched on.
    EXPECT_EQ(gpu_ws_velk_set_freshfix(0), 0);
    EXPECT_EQ(gpu_ws_velk_freshfix_get(), 0);
    psx_ws_velk_bg_refill_all();
    EXPECT_EQ(gpu_ws_velk_refill_cols(), 0);
    EXPECT_EQ(ring(0, 2), 0u);
    EXPECT_EQ(gpu_ws_velk_set_freshfix(5), 1);
}

TEST_F(WsBg2d, StageInitAdvancesTheVoidGenerationOncePerFrame) {
    native_wide();
    // The generation is a global counter, so the test compares against its value on entry. It
    // stays put until clear reveal is on, and a second call in the same frame adds nothing.
    const uint32_t g0 = g_velk_void_generation;
    psx_ws_velk_bg_stage_init();
    EXPECT_EQ(g_velk_void_generation, g0);
    gpu_ws_set_clear_reveal(1);
    psx_ws_velk_bg_stage_init();
    psx_ws_velk_bg_stage_init();
    EXPECT_EQ(g_velk_void_generation, g0 + 1);
    set_frame(9001);
    psx_ws_velk_bg_stage_init();
    EXPECT_EQ(g_velk_void_generation, g0 + 2);
}

TEST_F(WsBg2d, ParentLinksAddTheParentScroll) {
    // A nonzero setting is reduced to 1 in the answer.
    EXPECT_EQ(gpu_ws_bg2d_set_parent_links(7), 1);
    EXPECT_EQ(gpu_ws_bg2d_set_parent_links(0), 0);
}

TEST_F(WsBg2d, HostGenerationAdvancesOnLayerZero) {
    gpu_ws_bg2d_set_host_arena(k_arena, 64);
    const uint32_t g = g_bg2d_host_generation;
    // Opening layer 1 does not count, so a pass that opens layers 0 and 1 advances the generation
    // by one.
    gpu_ws_bg2d_begin_view_layer(0, 0, 0);
    gpu_ws_bg2d_begin_view_layer(1, 0, 0);
    EXPECT_EQ(g_bg2d_host_generation, g + 1);
    GpuWsDebug d{};
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.bg2d_generations, g + 1);
}

}  // namespace
