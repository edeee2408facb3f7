// Frame-generation capture over synthetic record streams (no GL): which
// records are kept, frame boundaries between display buffers, the raw
// triangle records with their held positions, depths and sources, closing a
// slot, and running out of memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_control.h"
#include "render/effects/framegen/fg_state.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/rt_ring.h"

namespace {

// Made-up records go straight into fg_capture_record, and the tests then read the outcome from the
// global g_fg state. Order matters throughout: display buffers have to be noted before drawing
// into them is recognised, and source, precise-position and depth records are held for the next
// triangle, which uses them up. A triangle in a different known buffer, a present of the buffer
// being drawn, or a direct fg_rotate closes the current slot and makes another one current. That
// state outlives a test, so the fixture resets it before and after, and the table tests reset it
// between rows.
void feed(uint16_t op, std::vector<int32_t> words, uint16_t tag = 0) {
    RtRecordHeader h = {};
    h.opcode = op;
    h.tag = tag;
    h.payload = uint32_t(words.size() * 4);
    // The words die when this function returns, so what later checks read from a slot has to be
    // capture's own copy.
    fg_capture_record(&h, reinterpret_cast<const uint8_t*>(words.data()));
}

// Records carry 32-bit words, so a float travels as its bit pattern. A plain conversion would turn
// 0.5 into 0.
int32_t fbits(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// Sets the draw state directly and feeds no record. The corners are inclusive: a buffer 320 wide
// and 240 high at the origin is 0, 0, 319, 239.
void area(int x1, int y1, int x2, int y2) {
    g_gl_draw.area_x1 = x1;
    g_gl_draw.area_y1 = y1;
    g_gl_draw.area_x2 = x2;
    g_gl_draw.area_y2 = y2;
}

// The colour is part of a flat triangle's identity, so the fixed default lets two calls describe
// the same element.
void flat(int x0, int y0, int x1, int y1, int x2, int y2, int colour = 0x1234) {
    feed(RT_OP_DRAW_FLAT_TRIANGLE, {x0, y0, x1, y1, x2, y2, colour});
}

// Builds 21 words: three keys counting up from key, six screen coordinates, nine view coordinates
// 100 to 108 and three distances 300 to 302. The counting values show which word landed where,
// e.g. view_pos[8] is 108.
void source(uint32_t key, int x0, int y0, int x1, int y1, int x2, int y2) {
    std::vector<int32_t> w = {int32_t(key), int32_t(key + 1), int32_t(key + 2), x0, y0, x1, y1, x2, y2};
    for (int k = 0; k < 9; ++k) w.push_back(100 + k);
    for (int k = 0; k < 3; ++k) w.push_back(300 + k);
    feed(RT_OP_FG_SOURCE, w);
}

// Positions travel as 16.16 fixed point: 101.5 becomes 6651904. Halves and quarters convert
// exactly, so a case placed right on the 1.5 pixel limit is not blurred by rounding.
void precise(double x0, double y0, double x1, double y1, double x2, double y2) {
    auto f = [](double v) { return int32_t(v * 65536.0); };
    feed(RT_OP_SET_PRECISE_TRIANGLE, {1, f(x0), f(y0), f(x1), f(y1), f(x2), f(y2)});
}

// Each is x, y, width, height. The two are stacked, A on rows 0 to 239 and B on rows 256 to 495,
// so moving the draw area down by 256 switches buffers.
const int32_t k_buf_a[4] = {0, 0, 320, 240};
const int32_t k_buf_b[4] = {0, 256, 320, 240};

class FgCapture : public ::testing::Test {
protected:
    void SetUp() override {
        fg_power_on_reset();
        area(0, 0, 319, 239);
    }
    void TearDown() override {
        // The hook is global and would make allocations fail in later tests. It goes first, so
        // that the reset runs with the normal allocator.
        fg_set_realloc_for_test(nullptr);
        fg_power_on_reset();
        area(0, 0, 0, 0);
    }
    // Looks up the current slot at the time of the call. After a rotation an earlier reference
    // still names the closed slot, so tests that need that one keep its index.
    static FgFrameSlot& cur() { return g_fg.capture.slot[g_fg.capture.cur]; }
};

TEST_F(FgCapture, EdgeCases) {
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"no buffer yet: no boundary, records accumulate",
         [] {
             flat(0, 0, 10, 0, 0, 10);
             area(0, 256, 319, 495);
             flat(0, 300, 10, 300, 0, 310);
             // With no display buffer noted, moving the draw area from A to B closes nothing: both
             // triangles stay in slot 2.
             EXPECT_EQ(g_fg.capture.cur, 2);
             EXPECT_EQ(g_fg.capture.slot[2].cmd_count, 2u);
             EXPECT_EQ(g_fg.capture.nraw, 2);
             EXPECT_EQ(g_fg.capture.cur_buf, -1);
         }},
        {"area outside the displayed buffer: remap -1, no primitive",
         [] {
             fg_note_display(k_buf_a);
             flat(0, 0, 10, 0, 0, 10);  // starts the frame in buffer A
             area(400, 0, 600, 200);    // an off-screen target
             flat(400, 0, 410, 0, 400, 10);
             const int closing = g_fg.capture.cur;
             fg_rotate();
             const FgFrameSlot& s = g_fg.capture.slot[closing];
             EXPECT_EQ(s.valid, 1);
             ASSERT_EQ(s.cmd_count, 2u);
             ASSERT_EQ(s.prims.count, 1u);
             // remap is indexed by command and gives the primitive's index. The off-screen
             // triangle keeps its command, hence two commands, one primitive and -1 in the second
             // entry.
             EXPECT_EQ(s.remap[0], 0);
             EXPECT_EQ(s.remap[1], -1);
         }},
        {"source 1.6 px off is not attached, 1.5 is",
         [] {
             source(7, 100, 50, 200, 50, 150, 120);
             precise(100.0, 50.0, 201.6, 50.0, 150.0, 120.0);
             flat(100, 50, 202, 50, 150, 120);
             source(7, 100, 50, 200, 50, 150, 120);
             // Corner 0 is off by 1.5 in both x and y and is still accepted, so the limit includes
             // 1.5 and applies to each axis and not to the distance, which is about 2.12. The
             // rounded corner below is 2 pixels off in x, which shows that the precise positions
             // are the ones compared.
             precise(101.5, 48.5, 200.0, 50.0, 150.0, 121.5);
             flat(102, 49, 200, 50, 150, 122);
             ASSERT_EQ(g_fg.capture.nraw, 2);
             EXPECT_EQ(g_fg.capture.raw[0].source_key[0], 0u);
             EXPECT_EQ(g_fg.capture.raw[0].view_pos[0], 0.0f);
             EXPECT_EQ(g_fg.capture.raw[1].source_key[0], 7u);
             EXPECT_EQ(g_fg.capture.raw[1].source_key[2], 9u);
             EXPECT_EQ(g_fg.capture.raw[1].view_pos[8], 108.0f);
             EXPECT_EQ(g_fg.capture.raw[1].proj_dist[2], 302.0f);
             EXPECT_EQ(g_fg.capture.raw[1].x[0], 101.5f) << "the precise position";
             EXPECT_EQ(g_fg_stats.src_seen.load(), 2u);
         }},
        {"no carry to a second triangle",
         [] {
             source(5, 10, 10, 20, 10, 10, 20);
             precise(10.25, 10.0, 20.0, 10.0, 10.0, 20.0);
             feed(RT_OP_SET_DEPTH_TRIANGLE, {1, fbits(0.5f), fbits(4.0f), fbits(9.0f)});
             flat(10, 10, 20, 10, 10, 20);
             // The same triangle without new source, position or depth records. It must fall back
             // to whole pixels and zeros, while its identity still equals the first one's.
             flat(10, 10, 20, 10, 10, 20);
             ASSERT_EQ(g_fg.capture.nraw, 2);
             EXPECT_EQ(g_fg.capture.raw[0].source_key[1], 6u);
             EXPECT_EQ(g_fg.capture.raw[0].x[0], 10.25f);
             EXPECT_EQ(g_fg.capture.raw[0].depth[0], 0.0f) << "depths below 1 are 0";
             EXPECT_EQ(g_fg.capture.raw[0].depth[2], 9.0f);
             EXPECT_EQ(g_fg.capture.raw[1].source_key[1], 0u);
             EXPECT_EQ(g_fg.capture.raw[1].x[0], 10.0f);
             EXPECT_EQ(g_fg.capture.raw[1].depth[2], 0.0f);
             EXPECT_EQ(g_fg.capture.raw[0].identity, g_fg.capture.raw[1].identity);
         }},
        {"fifth buffer pushes the oldest out",
         [] {
             for (int i = 0; i < 4; ++i) {
                 const int32_t r[4] = {i * 64, 0, 64, 64};
                 fg_note_display(r);
             }
             flat(0, 0, 1, 0, 0, 1);
             EXPECT_EQ(g_fg.capture.cur_buf, 0);
             const int32_t same_pos[4] = {64, 0, 48, 32};
             fg_note_display(same_pos);
             EXPECT_EQ(g_fg.capture.nbuf, 4) << "same position takes the size";
             EXPECT_EQ(g_fg.capture.buf[1][2], 48);
             EXPECT_EQ(g_fg.capture.cur_buf, 0);
             const int32_t fifth[4] = {512, 0, 64, 64};
             // The four known buffers sit at x 0, 64, 128 and 192. The fifth moves them down by
             // one, so 64 is now entry 0 and 512 entry 3. The buffer being drawn was entry 0 and
             // has left the table, so cur_buf becomes -1.
             fg_note_display(fifth);
             EXPECT_EQ(g_fg.capture.nbuf, 4);
             EXPECT_EQ(g_fg.capture.buf[0][0], 64);
             EXPECT_EQ(g_fg.capture.buf[3][0], 512);
             EXPECT_EQ(g_fg.capture.cur_buf, -1);
         }},
        {"fg_hash of one zero word is FNV-1a of four zero bytes",
         [] {
             const unsigned char bytes[4] = {0, 0, 0, 0};
             uint32_t h = 2166136261u;
             for (unsigned char b : bytes) h = (h ^ b) * 16777619u;
             const uint32_t zero = 0;
             EXPECT_EQ(fg_hash(k_fg_fnv_basis, &zero, 1), h);
             const uint32_t w = 0x04030201u;
             const unsigned char lsb_first[4] = {1, 2, 3, 4};
             uint32_t h2 = 2166136261u;
             for (unsigned char b : lsb_first) h2 = (h2 ^ b) * 16777619u;
             EXPECT_EQ(fg_hash(k_fg_fnv_basis, &w, 1), h2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole table, so each row needs its own reset.
        fg_power_on_reset();
        area(0, 0, 319, 239);
        c.run();
    }
}

TEST_F(FgCapture, CapturesTheListedOpcodesOnly) {
    for (int op = 1; op <= 42; ++op) {
        if (op == RT_OP_FG_SOURCE || op == RT_OP_FRAME_MARK) continue;
        const uint32_t before = cur().cmd_count;
        feed(uint16_t(op), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        const bool kept = (op >= 1 && op <= 7) || (op >= 9 && op <= 17) || op == 20 || op == 21 ||
                          (op >= 23 && op <= 28) || op == 33 || op == 39 || op == 41;
        EXPECT_EQ(cur().cmd_count - before, kept ? 1u : 0u) << "opcode " << op;
    }
    feed(RT_OP_FG_SOURCE, std::vector<int32_t>(21, 0));
    feed(RT_OP_FRAME_MARK, {});
    // The ranges above add up as 7 + 9 + 2 + 6 + 3 = 27. The two records just fed add nothing to
    // that.
    EXPECT_EQ(cur().cmd_count, 27u);
    // The captured form: opcode, tag, length, the payload padded to 4.
    fg_power_on_reset();
    feed(RT_OP_SET_DITHER, {1}, 0x0005);
    feed(RT_OP_FILL_RECT, {3, 4, 5, 6, 7});
    const FgFrameSlot& s = cur();
    ASSERT_EQ(s.cmd_count, 2u);
    FgCapturedHeader h;
    std::memcpy(&h, s.cmds, sizeof h);
    EXPECT_EQ(h.opcode, RT_OP_SET_DITHER);
    EXPECT_EQ(h.tag, 0x0005);
    EXPECT_EQ(h.payload, 4u);
    // A header of 8 bytes and a payload of 4 put the second record at byte 12. With its own header
    // and five words the slot ends at 12 + 8 + 20 = 40 bytes.
    EXPECT_EQ(s.cmd_offsets[1], 12u);
    std::memcpy(&h, s.cmds + 12, sizeof h);
    EXPECT_EQ(h.opcode, RT_OP_FILL_RECT);
    EXPECT_EQ(s.cmd_bytes, 12u + 8u + 20u);
}

TEST_F(FgCapture, AlternatingBuffersCloseOneValidSlotPerSwitch) {
    fg_note_display(k_buf_a);
    fg_note_display(k_buf_b);
    g_gl_prim.modulate_r = 77;
    std::vector<int> closed;
    for (int frame = 0; frame < 6; ++frame) {
        const bool b = frame & 1;
        const int prev = g_fg.capture.cur;
        area(0, b ? 256 : 0, 319, b ? 495 : 239);
        // The frame boundary falls at the first triangle in the new buffer and not at this record.
        // It therefore still lands in the outgoing slot, which makes that frame's third command;
        // in frame 0 the restart discards it.
        feed(RT_OP_SET_DRAW_AREA, {0, b ? 256 : 0, 319, b ? 495 : 239});
        flat(5, 5 + (b ? 256 : 0), 50, 5 + (b ? 256 : 0), 5, 60 + (b ? 256 : 0));
        feed(RT_OP_FILL_RECT, {0, b ? 256 : 0, 16, 16, 0});
        if (frame == 0) {
            EXPECT_EQ(g_fg.capture.cur, prev) << "the first buffer only restarts the slot";
            continue;
        }
        EXPECT_NE(g_fg.capture.cur, prev);
        EXPECT_EQ(g_fg.capture.newer, prev);
        closed.push_back(prev);
        const FgFrameSlot& s = g_fg.capture.slot[prev];
        EXPECT_EQ(s.valid, 1) << frame;
        EXPECT_EQ(s.display[1], b ? 0 : 256) << "the buffer drawn before the switch";
        ASSERT_EQ(s.prims.count, 1u);
        // The triangle was drawn at y 5 or 261; taking off the display's y of 0 or 256 gives 5 for
        // both buffers. The area's bottom edge works the same way, 495 - 256 = 239.
        EXPECT_EQ(s.prims.items[0].y[0], 5.0f) << "relative to the display";
        EXPECT_EQ(s.prims.items[0].area[3], 239.0f);
        EXPECT_EQ(s.state[8], 77) << "modulation red when the frame began";
        EXPECT_EQ(s.cmd_count, 3u) << "triangle, fill, then the next frame's draw area";
    }
    // Two slots are kept as newer and older; the next one is never either.
    for (size_t i = 1; i < closed.size(); ++i) EXPECT_NE(closed[i], closed[i - 1]);
    EXPECT_NE(g_fg.capture.cur, g_fg.capture.newer);
    EXPECT_NE(g_fg.capture.cur, g_fg.capture.older);

    // A capture break: the frame under way closes invalid, the others are gone.
    fg_capture_break();
    for (int i = 0; i < 4; ++i) {
        if (i == g_fg.capture.cur) continue;
        EXPECT_EQ(g_fg.capture.slot[i].valid, 0) << i;
    }
    const int broken = g_fg.capture.cur;
    // Frame 5 was drawn in B, so a triangle in A is the switch that closes the interrupted frame.
    // That frame stays invalid; the return to B then closes the first frame begun after the break.
    area(0, 0, 319, 239);
    flat(5, 5, 50, 5, 5, 60);
    EXPECT_EQ(g_fg.capture.newer, broken);
    EXPECT_EQ(g_fg.capture.slot[broken].valid, 0);
    EXPECT_EQ(g_fg.plan.partial, 0);
    area(0, 256, 319, 495);
    flat(5, 300, 50, 300, 5, 350);
    EXPECT_EQ(g_fg.capture.slot[g_fg.capture.newer].valid, 1) << "the next frame closes valid again";
    // The fixture does not reset g_gl_prim, so the value is put back here.
    g_gl_prim.modulate_r = 0;
}

TEST_F(FgCapture, IdentityCoversTextureAndArgumentsNotPositionsOrColours) {
    auto gouraud = [](int x, int c) { feed(RT_OP_DRAW_GOURAUD_TRIANGLE, {x, 0, c, x + 5, 0, c, x, 5, c}); };
    auto textured = [](int x, int u, int page) {
        feed(RT_OP_DRAW_TEXTURED_TRIANGLE, {x, 0, u, 2, x + 5, 0, u + 1, 2, x, 5, u, 3, 16, 480, page});
    };
    auto shaded = [](int x, int c, int raw) {
        feed(RT_OP_DRAW_SHADED_TEXTURED_TRIANGLE,
             {x, 0, 1, 2, c, x + 5, 0, 3, 4, c, x, 5, 5, 6, c, 16, 480, 7, raw});
    };
    gouraud(0, 0x10);
    gouraud(40, 0x7fff);
    textured(0, 8, 7);
    textured(60, 8, 7);
    textured(0, 9, 7);
    textured(0, 8, 8);
    shaded(0, 0x10, 0);
    shaded(20, 0x20, 0);
    shaded(0, 0x10, 1);
    flat(0, 0, 5, 0, 0, 5, 1);
    flat(0, 0, 5, 0, 0, 5, 2);
    ASSERT_EQ(g_fg.capture.nraw, 11);
    const FgRawPrim* r = g_fg.capture.raw;
    EXPECT_EQ(r[0].identity, r[1].identity);
    const uint32_t w10 = 10;
    // The hash covers the single word 10, with no position or colour in it, which is why the first
    // two triangles match.
    EXPECT_EQ(r[0].identity, fg_hash(k_fg_fnv_basis, &w10, 1));
    EXPECT_EQ(r[2].identity, r[3].identity);
    EXPECT_NE(r[2].identity, r[4].identity) << "texture coordinates";
    EXPECT_NE(r[2].identity, r[5].identity) << "texture page";
    EXPECT_EQ(r[6].identity, r[7].identity);
    EXPECT_NE(r[6].identity, r[8].identity) << "the fourth argument";
    EXPECT_NE(r[9].identity, r[10].identity) << "a flat triangle's colour";
    // Each texture coordinate pair is packed into one word, u low and v high: u 8 and v 2 give 8 +
    // 131072 = 131080. The last three words are the record's trailing arguments.
    const uint32_t tw[7] = {8u | (2u << 16), 9u | (2u << 16), 8u | (3u << 16), 11, 16, 480, 7};
    EXPECT_EQ(r[2].identity, fg_hash(k_fg_fnv_basis, tw, 7));
    EXPECT_EQ(r[3].x[1], 65.0f);
    EXPECT_EQ(r[3].cmd_index, 3);
}

TEST_F(FgCapture, ProjectedTriangleUsesItsOwnPositionsAndTextureGrid) {
    std::vector<int32_t> w(54, 0);
    double v[24] = {};
    // Each corner takes 8 doubles, of which five are set here. The first two are divided by the
    // third: 200 / 2 = 100 and 60 / 0.5 = 120. The last two are not divided but put on a grid of
    // sixteenths for the identity: 1.5 gives 24 and 2.25 gives 36.
    const double pos[3][5] = {{200, 100, 2, 1.5, 2.25}, {30, 40, 1, 3.0, 4.0}, {50, 60, 0.5, 0.0, 0.0}};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 5; ++j) v[8 * k + j] = pos[k][j];
    std::memcpy(w.data(), v, sizeof v);
    const int32_t args[6] = {5, 16, 480, 0, 1, 1};
    std::memcpy(w.data() + 48, args, sizeof args);
    precise(1.0, 1.0, 2.0, 2.0, 3.0, 3.0);
    feed(RT_OP_PROJECTED_TRIANGLE, w);
    ASSERT_EQ(g_fg.capture.nraw, 1);
    EXPECT_EQ(g_fg.capture.raw[0].x[0], 100.0f);
    EXPECT_EQ(g_fg.capture.raw[0].y[2], 120.0f);
    const uint32_t id[8] = {24u | (36u << 16), 48u | (64u << 16), 0, 28, 5, 16, 480, 0};
    EXPECT_EQ(g_fg.capture.raw[0].identity, fg_hash(k_fg_fnv_basis, id, 8));
    EXPECT_EQ(g_fg.capture.pc_valid, 0) << "the held positions go with the triangle";
}

uint64_t s_fail_bytes = 0;
// Fails requests of exactly one size, which lets a test pick a single allocation by its byte count
// while the others succeed. As with realloc, the old block stays valid on failure.
void* fail_size(void* p, uint64_t bytes) { return bytes == s_fail_bytes ? nullptr : std::realloc(p, bytes); }

TEST_F(FgCapture, OutOfMemoryDropsOrClosesInvalid) {
    struct Case {
        const char* what;
        uint64_t fail_bytes;
        uint32_t cmds, raws;
        int valid;
    };
    // The first two failures strike while the triangle is recorded, so it or its raw record is
    // lost and the frame still closes valid. The last two strike inside fg_rotate, after one
    // command and one raw record were kept, and leave the slot invalid.
    const Case cases[] = {
        {"record storage: the record is not captured", 1u << 20, 0, 0, 1},
        {"raw records: the raw record is dropped", 4096 * sizeof(FgRawPrim), 1, 0, 1},
        {"remap: closed invalid", sizeof(int32_t), 1, 1, 0},
        {"primitive list: closed invalid", 1024 * sizeof(FgPrim), 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fg_power_on_reset();
        area(0, 0, 319, 239);
        fg_note_display(k_buf_a);
        s_fail_bytes = c.fail_bytes;
        fg_set_realloc_for_test(fail_size);
        flat(0, 0, 5, 0, 0, 5);
        EXPECT_EQ(cur().cmd_count, c.cmds);
        EXPECT_EQ(g_fg.capture.nraw, int(c.raws));
        const int closing = g_fg.capture.cur;
        g_fg.capture.cur_buf = 0;
        fg_rotate();
        EXPECT_EQ(g_fg.capture.slot[closing].valid, c.valid);
        fg_set_realloc_for_test(nullptr);
    }
}

TEST_F(FgCapture, AllSlotsTakenGivesUpThePendingGeneration) {
    // The state is set by hand so that rotation finds no free slot: 2 and 1 become newer and
    // older, and the pending pair holds 3 and 0. Giving up that pair frees both, and the lower
    // one, 0, becomes current.
    g_fg.plan.pending = 1;
    g_fg.plan.n = 2;
    g_fg.plan.k = 1;
    g_fg.plan.pa = 3;
    g_fg.plan.pb = 0;
    g_fg.capture.cur = 2;
    g_fg.capture.newer = 1;
    g_fg.capture.older = 0;
    fg_rotate();  // newer 2, older 1; 0 and 3 held by the pair
    EXPECT_EQ(g_fg.capture.cur, 0);
    EXPECT_EQ(g_fg_stats.flushed.load(), 1u);
    EXPECT_EQ(g_fg.plan.pending, 0);
    g_fg.plan.pending = 1;
    g_fg.plan.pa = 3;
    g_fg.plan.pb = 2;
    // This time the pair shares slot 2 with older, so 0, 2 and 3 are taken and 1 is free. The
    // pending generation need not be given up, and flushed stays at 1.
    fg_rotate();  // newer 0, older 2
    EXPECT_EQ(g_fg.capture.cur, 1) << "the lowest free of the pair";
    EXPECT_EQ(g_fg_stats.flushed.load(), 1u);
}

}  // namespace

namespace {

// The four numbers fill bytes 44 to 59 of an 80-byte payload; the rest stays zero.
std::vector<uint8_t> present_payload(int x, int y, int w, int h) {
    std::vector<uint8_t> p(80, 0);
    const int32_t a[4] = {x, y, w, h};
    std::memcpy(p.data() + 44, a, sizeof a);
    return p;
}

TEST_F(FgCapture, PresentsFeedTheBufferTableAndCloseTheShownFrame) {
    struct Step {
        const char* what;
        int y;     // the displayed buffer (0 or 256)
        int draw;  // then a triangle into this buffer (-1 none)
        // flips, dups and nbuf are running totals, while the others belong to the step. result is
        // 1 for a change of buffer and 0 for a repeat. flip_vb holds how many presents the
        // outgoing buffer had: 2 at the third step, 1 at the last.
        int result, flips, dups, flip_vb, nbuf, closes;
    };
    // Double buffering at 30 fps: each buffer is shown for two VBlanks. A
    // buffer is known once it was shown.
    const Step steps[] = {
        {"first present", 0, 256, 1, 1, 0, 1, 1, 0},
        {"shown again", 0, -1, 0, 1, 1, 1, 1, 0},
        {"the other buffer, drawn before it was known", 256, 0, 1, 2, 1, 2, 2, 0},
        {"duplicate", 256, -1, 0, 2, 2, 2, 2, 0},
        {"a flip to the buffer drawn: its frame closes", 0, 256, 1, 3, 2, 2, 2, 1},
        {"a flip after one VBlank", 256, -1, 1, 4, 2, 1, 2, 1},
    };
    int closed = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const int newer = g_fg.capture.newer;
        const std::vector<uint8_t> p = present_payload(0, s.y, 320, 240);
        EXPECT_EQ(fg_capture_present(RT_OP_PRESENT_VRAM, p.data()), s.result);
        if (s.closes) {
            EXPECT_NE(g_fg.capture.newer, newer) << "the shown frame is closed";
            EXPECT_EQ(g_fg.capture.slot[g_fg.capture.newer].valid, 1);
            EXPECT_EQ(g_fg.capture.slot[g_fg.capture.newer].display[1], s.y);
            EXPECT_EQ(g_fg.capture.cur_buf, -1);
            ++closed;
        }
        if (!s.closes) {
            EXPECT_EQ(g_fg.capture.newer, newer);
        }
        EXPECT_EQ(g_fg.swap.flips, uint64_t(s.flips));
        EXPECT_EQ(g_fg_stats.dups.load(), uint64_t(s.dups));
        EXPECT_EQ(g_fg.plan.flip_vb.load(), s.flip_vb);
        EXPECT_EQ(g_fg.capture.nbuf, s.nbuf);
        // Drawing comes after the checks, so it affects later steps. The triangle drawn into A at
        // the third step is closed when the fifth presents A. The one drawn into B at the first
        // step closes nothing, because B was not yet known.
        if (s.draw >= 0) {
            area(0, s.draw, 319, s.draw + 239);
            flat(5, s.draw + 5, 50, s.draw + 5, 5, s.draw + 60);
        }
    }
    EXPECT_EQ(closed, 2);
    // The wide present's width is the wide surface's less its margins.
    const std::vector<uint8_t> wide = present_payload(512, 0, 224, 1);
    // This record's third number is read as the height: 224 ends up in the table's height entry
    // and not in its width.
    fg_capture_present(RT_OP_PRESENT_WIDE, wide.data());
    EXPECT_EQ(g_fg.capture.buf[g_fg.capture.nbuf - 1][2], 320) << "no wide surface: 320";
    EXPECT_EQ(g_fg.capture.buf[g_fg.capture.nbuf - 1][3], 224);
    // After the context was taken mid-frame the next present repairs the slots.
    for (FgFrameSlot& s : g_fg.capture.slot) s.valid = 1;
    g_fg.ctl.broken = 1;
    const std::vector<uint8_t> p = present_payload(0, 256, 320, 240);
    EXPECT_EQ(fg_capture_present(RT_OP_PRESENT_VRAM, p.data()), 1) << "no previous flip is known after a break";
    EXPECT_EQ(g_fg.ctl.broken, 0);
    EXPECT_EQ(g_fg.plan.flip_vb.load(), 1);
    for (int i = 0; i < 4; ++i) {
        if (i == g_fg.capture.cur) continue;
        EXPECT_EQ(g_fg.capture.slot[i].valid, 0) << i;
    }
    EXPECT_EQ(g_fg.plan.partial, 1);
}

}  // namespace
