// Redrawing a captured frame through the OpenGL table: at the replayed frame's
// own instant the picture equals the frame drawn directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_replay.h"
#include "render/effects/framegen/fg_state.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/gpu/sw/sw_internal.h"
#include "tests/support/gl_dual.h"
#include "tests/support/gl_fixture.h"

namespace {

using gl_dual::Op;
using gl_dual::Scene;

// Checks the replay of captured draw commands by looking at the VRAM pixels it leaves. Lists of
// Rec become a Slot, packed as a captured frame; a replay callback then snapshots the render
// state, sets up g_fg and calls fg_replay. Tests hand the callback to gl_dual::run_gl_split with a
// small background scene, then compare the picture with a direct drawing or probe single pixels.
// Callbacks take no arguments, so a test passes its case through file-level variables set before
// the run. An empty pixel vector means no GL pipeline: a failure where one is required, a skip
// otherwise.
struct Rec {
    uint16_t op;
    std::vector<int32_t> w;
};

// A slot holding the records as the capture keeps them, one primitive per
// triangle at its recorded positions, the display the whole of VRAM.
struct Slot {
    // The vectors own the storage that `s` points into, so a Slot has to outlive any use of `s`,
    // and a copied Slot would still point at the original's buffers.
    std::vector<uint8_t> cmds;
    std::vector<uint32_t> offsets;
    // One entry per record: the index of its primitive in `prims`, or -1 for a record that is not
    // a triangle.
    std::vector<int32_t> remap;
    std::vector<FgPrim> prims;
    FgFrameSlot s{};

    explicit Slot(const std::vector<Rec>& recs) {
        for (const Rec& r : recs) {
            // Taken before the buffer grows, so the offset is where this record's header starts.
            offsets.push_back(uint32_t(cmds.size()));
            const FgCapturedHeader h{r.op, 0, uint32_t(4 * r.w.size())};
            const size_t at = cmds.size();
            cmds.resize(at + sizeof h + 4 * r.w.size());
            std::memcpy(cmds.data() + at, &h, sizeof h);
            std::memcpy(cmds.data() + at + sizeof h, r.w.data(), 4 * r.w.size());
            // Words from one vertex to the next: x, y for flat, x, y, colour for Gouraud, x, y, u,
            // v for textured. In k_frame's Gouraud triangle vertex 1 is read from words 3 and 4,
            // giving 900, 120. Other ops get 0, which marks them as having no primitive.
            const int stride = r.op == RT_OP_DRAW_FLAT_TRIANGLE       ? 2
                               : r.op == RT_OP_DRAW_GOURAUD_TRIANGLE  ? 3
                               : r.op == RT_OP_DRAW_TEXTURED_TRIANGLE ? 4
                                                                      : 0;
            if (!stride) {
                remap.push_back(-1);
                continue;
            }
            FgPrim p{};
            for (int k = 0; k < 3; ++k) p.x[k] = float(r.w[stride * k]), p.y[k] = float(r.w[stride * k + 1]);
            remap.push_back(int32_t(prims.size()));
            prims.push_back(p);
        }
        // The pointers are taken only after the loop, because each push_back or resize above may
        // move a vector's buffer.
        s.cmds = cmds.data();
        s.cmd_bytes = cmds.size();
        s.cmd_offsets = offsets.data();
        s.cmd_count = uint32_t(offsets.size());
        s.prims = FgPrimList{prims.data(), uint32_t(prims.size()), uint32_t(prims.size())};
        s.remap = remap.data();
        s.remap_cap = int32_t(remap.size());
        s.valid = 1;
        const int32_t d[4] = {0, 0, 1024, 512};
        std::memcpy(s.display, d, sizeof d);
    }
};

// Matches k_direct from its second entry on. The first fill is the exception: it has no
// counterpart there, so a replay that drew it would show up as a difference at 400, 400.
const std::vector<Rec> k_frame = {
    {RT_OP_FILL_RECT, {400, 400, 64, 64, 0x001F}},  // before any draw: not redrawn
    {RT_OP_DRAW_FLAT_TRIANGLE, {20, 20, 300, 40, 120, 260, 0x7C00}},
    {RT_OP_FILL_RECT, {400, 50, 32, 32, 0x03E0}},
    {RT_OP_DRAW_FLAT_RECT, {500, 300, 40, 20, 0x1234}},
    {RT_OP_DRAW_GOURAUD_TRIANGLE, {600, 100, 0x001F, 900, 120, 0x03E0, 700, 400, 0x7C00}},
};

// The first entry clears the whole of VRAM and doubles as the background the replay draws over;
// the rest has to stay in step with k_frame, word for word.
const Scene k_direct = {
    {Op::fill, {0, 0, 1024, 512, 0x0C63}},
    {Op::flat_tri, {20, 20, 300, 40, 120, 260, 0x7C00}},
    {Op::fill, {400, 50, 32, 32, 0x03E0}},
    {Op::flat_rect, {500, 300, 40, 20, 0x1234}},
    {Op::gouraud_tri, {600, 100, 0x001F, 900, 120, 0x03E0, 700, 400, 0x7C00}},
};

// Chooses whether replay_frame supplies a zeroed placement for each vertex or leaves the fit's
// vertex array as it is.
bool s_with_placements = false;
int s_movers_only = 0;

void replay_frame() {
    static Slot slot(k_frame);
    // Taken on every call although the slot is built once, so the replay gets the state current in
    // this run and not that of an earlier scale.
    fg_state_snapshot(slot.s.state);
    g_fg.replay.movers_only = s_movers_only;
    if (s_with_placements) {
        // Placements are stored three to a primitive, vertex k of primitive i at 3 * i + k. The
        // array is cleared after reserving so that no values from an earlier use remain.
        ASSERT_EQ(fg_verts_reserve(3 * slot.s.prims.count), 1);
        std::memset(g_fg.fit.verts, 0, sizeof(FgVertexPlacement) * 3 * slot.s.prims.count);
    }
    fg_replay(nullptr, &slot.s, 1.0, 0);
    // g_fg is global: left set, the flag would carry over into the full replays of other tests.
    g_fg.replay.movers_only = 0;
}

class GlFgReplay : public GlTest {
protected:
    // Drops the replay and fit state the callbacks wrote into g_fg, before the base fixture is
    // torn down, so the next test does not start with this one's placements.
    void TearDown() override {
        fg_replay_power_on_reset();
        fg_fit_power_on_reset();
        GlTest::TearDown();
    }
};

TEST_F(GlFgReplay, ReplayAtItsOwnInstantEqualsTheFrame) {
    for (int scale : {1, 2}) {
        for (bool placed : {false, true}) {
            s_with_placements = placed;
            const std::vector<uint16_t> direct = gl_dual::run_gl(k_direct, scale, window());
            if (direct.empty()) {
                if (required()) FAIL() << "no GL pipeline";
                GTEST_SKIP();
            }
            // Only the clearing fill. Everything else in the picture then has to come from
            // replay_frame, and a record the replay misses leaves background where k_direct has
            // drawn.
            const Scene background(k_direct.begin(), k_direct.begin() + 1);
            const std::vector<uint16_t> replayed =
                gl_dual::run_gl_split(background, scale, window(), background.size(), replay_frame);
            const auto d = gl_dual::differences(direct, replayed);
            EXPECT_TRUE(d.empty()) << "scale " << scale << (placed ? " placed" : " recorded") << ": "
                                   << gl_dual::show(d);
        }
    }
}

// Over a reprojection only the moving parts and what moves alone are redrawn: fills,
// rectangles and scenery without a camera-placed view never are.
TEST_F(GlFgReplay, MoversOnlyRedrawsNoSceneryRectanglesOrFills) {
    s_with_placements = true;
    s_movers_only = 1;
    const Scene background(k_direct.begin(), k_direct.begin() + 1);
    const std::vector<uint16_t> plain = gl_dual::run_gl(background, 1, window());
    // The flag is put back before the skip or failure as well, since both leave the test at once
    // and replay_frame is shared with the full-replay test.
    if (plain.empty()) {
        s_movers_only = 0;
        if (required()) FAIL() << "no GL pipeline";
        GTEST_SKIP();
    }
    const std::vector<uint16_t> replayed = gl_dual::run_gl_split(background, 1, window(), 1, replay_frame);
    s_movers_only = 0;
    const auto d = gl_dual::differences(plain, replayed);
    EXPECT_TRUE(d.empty()) << gl_dual::show(d);
}

// Movers-only replay redraws a textured triangle moving on its own
// only when its screen box is at most 96 wide and 64 high; the view's first
// camera-placed primitive (scenery) goes by undrawn.
struct MoverCase {
    const char* what;
    // The legs of a right triangle with its corner at 200, 100, and so also the size of its screen
    // box.
    int w, h;
    bool drawn;
};
const MoverCase* s_mover = nullptr;

void replay_mover() {
    const MoverCase& c = *s_mover;
    static std::vector<Rec> recs;
    // Both records are triangles, so record and primitive indices agree: 0 is the scenery, 1 the
    // mover.
    recs = {
        {RT_OP_DRAW_FLAT_TRIANGLE, {20, 300, 80, 300, 20, 360, 0x7FFF}},
        {RT_OP_DRAW_TEXTURED_TRIANGLE, {200, 100, 0, 0, 200 + c.w, 100, 31, 0, 200, 100 + c.h, 0, 31, 0, 0, 0x108}},
    };
    static std::unique_ptr<Slot> slot;
    slot = std::make_unique<Slot>(recs);
    fg_state_snapshot(slot->s.state);
    FgPrim& mover = slot->prims[1];
    ASSERT_EQ(fg_verts_reserve(6), 1);
    for (int k = 0; k < 3; ++k) {
        // View positions are chosen to project back onto the recorded pixels: 2x * 50 / 100 = x.
        // The mover's placement lies 10 units to the left of its own position, and that offset is
        // the motion the fit is made to report.
        mover.view_pos[3 * k] = 2.0f * mover.x[k];
        mover.view_pos[3 * k + 1] = 2.0f * mover.y[k];
        mover.view_pos[3 * k + 2] = 100.0f;
        mover.proj_dist[k] = 50.0f;
        g_fg.fit.verts[k] = FgVertexPlacement{k_fg_vert_camera, 0, 1, {0, 0, 0}};
        g_fg.fit.verts[3 + k] = FgVertexPlacement{
            k_fg_vert_object, 0, 1, {mover.view_pos[3 * k] - 10.0f, mover.view_pos[3 * k + 1], mover.view_pos[3 * k + 2]}};
    }
    // A hand-made successful fit with one view. Only rotation[0] is set and the rest stays zero,
    // which stands for a camera that does not turn.
    g_fg.fit.result = FgFitResult{};
    g_fg.fit.result.ok = 1;
    g_fg.fit.result.views = 1;
    g_fg.fit.result.view[0].ok = 1;
    g_fg.fit.result.view[0].rotation[0] = 1.0;
    // Confirms the setup really counts as moving alone; otherwise an undrawn triangle would say
    // nothing about the size limit. It comes before movers_only is set because a failed ASSERT
    // returns from here and would leave the flag on.
    ASSERT_EQ(fg_prim_moves_alone(&slot->s.prims, 1), 1) << "moved 10 against a limit of 4.04";
    g_fg.replay.movers_only = 1;
    fg_replay(nullptr, &slot->s, 1.0, 0);
    g_fg.replay.movers_only = 0;
}

TEST_F(GlFgReplay, MoversOnlyRedrawsMoversUpTo96By64) {
    // The first case sits on both limits at once, so the limits are inclusive; each of the others
    // exceeds one limit by a single pixel and stays well within the other.
    const MoverCase cases[] = {
        {"64 high, 96 wide", 96, 64, true},
        {"65 high", 32, 65, false},
        {"97 wide", 97, 32, false},
    };
    // Covers only x 512 to 575 and y 0 to 63, so both probed pixels are still 0 unless the replay
    // draws there.
    const Scene texture = {{Op::fill, {512, 0, 64, 64, 0x001F}}};
    for (const MoverCase& c : cases) {
        s_mover = &c;
        const std::vector<uint16_t> px = gl_dual::run_gl_split(texture, 1, window(), 1, replay_mover);
        if (px.empty()) {
            if (required()) FAIL() << "no GL pipeline";
            GTEST_SKIP();
        }
        // Pixels are indexed y * 1024 + x. The point 205, 105 is 5 pixels in from the mover's
        // corner along both axes and inside the triangle in each case; 30, 310 below is likewise
        // inside the scenery triangle.
        EXPECT_EQ(px[105 * 1024 + 205] != 0, c.drawn) << c.what;
        EXPECT_EQ(px[310 * 1024 + 30], 0) << c.what << ": scenery is left to the reprojection";
    }
    s_mover = nullptr;
}

// Full replay at an in-between instant: a primitive whose placement came out
// NaN is not drawn; the others are, where placement puts them (unmoved under a
// still camera).
void replay_with_nan() {
    static std::vector<Rec> recs;
    recs = {
        {RT_OP_DRAW_FLAT_TRIANGLE, {20, 20, 120, 20, 20, 120, 0x7C00}},
        {RT_OP_DRAW_FLAT_TRIANGLE, {300, 20, 400, 20, 300, 120, 0x03E0}},
    };
    static std::unique_ptr<Slot> slot;
    slot = std::make_unique<Slot>(recs);
    fg_state_snapshot(slot->s.state);
    ASSERT_EQ(fg_verts_reserve(6), 1);
    for (int i = 0; i < 2; ++i) {
        FgPrim& p = slot->prims[size_t(i)];
        for (int k = 0; k < 3; ++k) {
            p.view_pos[3 * k] = 2.0f * p.x[k];
            p.view_pos[3 * k + 1] = 2.0f * p.y[k];
            p.view_pos[3 * k + 2] = 100.0f;
            p.proj_dist[k] = 50.0f;
            // Each placement equals the primitive's own position, so nothing moves between the two
            // instants and a drawn triangle stays at its recorded pixels even at 0.5.
            g_fg.fit.verts[3 * i + k] = FgVertexPlacement{i ? k_fg_vert_object : k_fg_vert_camera, 0, 1,
                                                      {p.view_pos[3 * k], p.view_pos[3 * k + 1], 100.0f}};
        }
    }
    // One coordinate of one vertex is enough. It is set after the placements are filled in, so the
    // placement stays finite and the NaN comes from the primitive's side alone.
    slot->prims[1].view_pos[0] = std::nanf("");
    g_fg.fit.result = FgFitResult{};
    g_fg.fit.result.ok = 1;
    g_fg.fit.result.views = 1;
    g_fg.fit.result.view[0].ok = 1;
    g_fg.fit.result.view[0].rotation[0] = 1.0;
    fg_replay(nullptr, &slot->s, 0.5, 0);
}

TEST_F(GlFgReplay, ANaNPlacementIsNotDrawn) {
    const Scene background = {{Op::fill, {0, 0, 1024, 512, 0x0C63}}};
    const std::vector<uint16_t> px = gl_dual::run_gl_split(background, 1, window(), 1, replay_with_nan);
    if (px.empty()) {
        if (required()) FAIL() << "no GL pipeline";
        GTEST_SKIP();
    }
    // Each probe is 20 pixels in from its triangle's corner on both axes, well inside. The second
    // must show the background 0x0C63, where a drawn triangle would give 0x03E0.
    EXPECT_EQ(px[40 * 1024 + 40], 0x7C00) << "placed";
    EXPECT_EQ(px[40 * 1024 + 320], 0x0C63) << "NaN: left out";
}

// Full replay hands a triangle's sub-pixel place to the renderer (16.16,
// rounded to nearest, display origin added) when a coordinate has a fraction
// or a depth triangle is valid, and draws it at the rounded whole pixels; the
// picture equals the same calls made directly.
// The first vertex is placed as the case says; the other two sit on whole
// pixels at (200, 40) and (60, 180).
struct SubPixelCase {
    const char* what;
    float x, y;         // placed, relative to the display
    int32_t origin[2];  // display x, y
    int depth;          // -1 no depth triangle record, else its first depth
    bool handed;
    int32_t fx, fy;  // 16.16 handed over
    int ix, iy;      // whole pixels drawn
};

constexpr int32_t k16 = 65536;
constexpr int k_rest_x[2] = {200, 60}, k_rest_y[2] = {40, 180};
// In the second case x is 20.5 + 100 = 120.5, so 120.5 * 65536 = 7897088 is handed over and 121
// drawn. In the third, 20.3 * 65536 = 1330380.8 becomes 1330381. Where `handed` is false, fx and
// fy are placeholders that go unused.
const SubPixelCase k_subpixel[] = {
    {"whole pixels without a depth triangle are not handed over", 20, 20, {0, 0}, -1, false, 0, 0, 20, 20},
    {"a fraction is handed over, display origin added", 20.5f, 20, {100, 50}, -1, true, 7897088, 70 * k16, 121, 70},
    {"16.16 rounds to nearest, whole pixels round half up", 20.3f, 20.7f, {0, 0}, -1, true, 1330381, 1356595, 20, 21},
    {"a negative place rounds toward the larger whole pixel", -10.5f, 20, {0, 0}, -1, true, -688128, 20 * k16, -10, 20},
    {"whole pixels under a valid depth triangle are handed over", 20, 20, {0, 0}, 5, true, 20 * k16, 20 * k16, 20, 20},
    {"a depth triangle with a zero depth is not valid", 20, 20, {0, 0}, 0, false, 0, 0, 20, 20},
};

// The case's three vertices: 16.16 handed over and whole pixels drawn.
void subpixel_vertices(const SubPixelCase& c, int32_t* fx, int32_t* fy, int* ix, int* iy) {
    fx[0] = c.fx, fy[0] = c.fy, ix[0] = c.ix, iy[0] = c.iy;
    // These vertices have no fraction, so their 16.16 value is the exact multiple: with origin x
    // 100, vertex 1 is at 300, handed over as 300 * 65536.
    for (int k = 1; k < 3; ++k) {
        ix[k] = k_rest_x[k - 1] + c.origin[0];
        iy[k] = k_rest_y[k - 1] + c.origin[1];
        fx[k] = ix[k] * k16;
        fy[k] = iy[k] * k16;
    }
}

const SubPixelCase* s_sub = nullptr;
bool s_sub_placed = false;
bool s_sub_precise = true;  // the direct drawing hands the sub-pixel place over
// Marks a coordinate the replay did not write. Read as 16.16 it lies beyond pixel 1445, further
// right or down than any place in k_subpixel, so it cannot be mistaken for a result.
constexpr int32_t k_unset = 0x5A5A5A5;
int32_t s_sub_fx[3], s_sub_fy[3];
// Starts nonzero so that the check for 0 cannot pass before a replay has stored the flags.
int s_sub_flags_after = -1;

// Gives the bit pattern of the float, the form in which a depth record keeps its depths among
// integer words.
uint32_t float_word(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

void replay_subpixel() {
    const SubPixelCase& c = *s_sub;
    static std::vector<Rec> recs;
    recs.clear();
    const int32_t z0 = int32_t(float_word(float(c.depth))), z = int32_t(float_word(5.0f));
    // The record goes before the triangle it applies to. It gets no primitive of its own, so
    // prims[0] is the flat triangle with or without it.
    if (c.depth >= 0) recs.push_back({RT_OP_SET_DEPTH_TRIANGLE, {1, z0, z, z}});
    // The recorded corners are all zero and the real ones go only into the primitive below, so a
    // replay that drew from the recorded words would give a different picture.
    recs.push_back({RT_OP_DRAW_FLAT_TRIANGLE, {0, 0, 0, 0, 0, 0, 0x7C00}});
    static std::unique_ptr<Slot> slot;
    slot = std::make_unique<Slot>(recs);
    slot->s.display[0] = c.origin[0];
    slot->s.display[1] = c.origin[1];
    FgPrim& p = slot->prims[0];
    p.x[0] = c.x, p.y[0] = c.y;
    for (int k = 1; k < 3; ++k) p.x[k] = float(k_rest_x[k - 1]), p.y[k] = float(k_rest_y[k - 1]);
    fg_state_snapshot(slot->s.state);
    if (s_sub_placed) {
        ASSERT_EQ(fg_verts_reserve(3), 1);
        std::memset(g_fg.fit.verts, 0, sizeof(FgVertexPlacement) * 3);
    }
    for (int k = 0; k < 3; ++k) Kelvane::g_precise_x16[k] = Kelvane::g_precise_y16[k] = k_unset;
    fg_replay(nullptr, &slot->s, 1.0, 0);
    // Read right after the replay, before another drawing can overwrite these globals.
    std::memcpy(s_sub_fx, Kelvane::g_precise_x16, sizeof s_sub_fx);
    std::memcpy(s_sub_fy, Kelvane::g_precise_y16, sizeof s_sub_fy);
    s_sub_flags_after = g_gl_triangle.xy_valid | g_gl_triangle.q_valid | g_gl_triangle.uv_valid | g_gl_triangle.z_valid;
}

void draw_subpixel_directly() {
    const SubPixelCase& c = *s_sub;
    int32_t fx[3], fy[3];
    int ix[3], iy[3];
    subpixel_vertices(c, fx, fy, ix, iy);
    // Depth and sub-pixel place are set ahead of the draw because they hold for one triangle and
    // their flags are cleared once it is drawn.
    if (c.depth >= 0) GL_BACKEND.set_depth_triangle(1, float(c.depth), 5.0f, 5.0f);
    if (c.handed && s_sub_precise) GL_BACKEND.set_precise_triangle(1, fx[0], fy[0], fx[1], fy[1], fx[2], fy[2]);
    GL_BACKEND.draw_flat_triangle(ix[0], iy[0], ix[1], iy[1], ix[2], iy[2], 0x7C00);
}

TEST_F(GlFgReplay, SubPixelPlacesAreHandedOverOnlyWhenNeeded) {
    const Scene background = {{Op::fill, {0, 0, 1024, 512, 0x0C63}}};
    for (int scale : {1, 2}) {
        for (bool placed : {false, true}) {
            for (const SubPixelCase& c : k_subpixel) {
                SCOPED_TRACE(testing::Message() << c.what << ", scale " << scale << (placed ? ", placed" : ""));
                s_sub = &c;
                s_sub_placed = placed;
                // Has to be set again for each case, as the last drawing of an earlier one may
                // have left it false.
                s_sub_precise = true;
                const std::vector<uint16_t> direct =
                    gl_dual::run_gl_split(background, scale, window(), 1, draw_subpixel_directly);
                if (direct.empty()) {
                    if (required()) FAIL() << "no GL pipeline";
                    GTEST_SKIP();
                }
                const std::vector<uint16_t> replayed =
                    gl_dual::run_gl_split(background, scale, window(), 1, replay_subpixel);
                // An ASSERT that fails in replay_subpixel ends only the callback; without this the
                // comparisons would run on coordinates stored by an earlier case.
                if (HasFatalFailure()) return;
                int32_t fx[3], fy[3];
                int ix[3], iy[3];
                subpixel_vertices(c, fx, fy, ix, iy);
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(s_sub_fx[k], c.handed ? fx[k] : k_unset) << "x of vertex " << k;
                    EXPECT_EQ(s_sub_fy[k], c.handed ? fy[k] : k_unset) << "y of vertex " << k;
                }
                EXPECT_EQ(s_sub_flags_after, 0) << "the per-triangle flags are cleared after the draw";
                const auto d = gl_dual::differences(direct, replayed);
                EXPECT_TRUE(d.empty()) << gl_dual::show(d);
                // Goes on only when rounding moved the first vertex by at least half a pixel on
                // some axis. 120.5 drawn at 121 is off by exactly 32768 and is tested further, as
                // is -10.5 at -10; 20.3 at 20 is off by 19661 and is left out.
                if (!c.handed || (std::abs(c.ix * k16 - c.fx) < k16 / 2 && std::abs(c.iy * k16 - c.fy) < k16 / 2))
                    continue;
                // The hand-over shows: the rounded triangle alone is drawn elsewhere.
                s_sub_precise = false;
                const std::vector<uint16_t> rounded =
                    gl_dual::run_gl_split(background, scale, window(), 1, draw_subpixel_directly);
                EXPECT_FALSE(gl_dual::differences(rounded, replayed).empty()) << "the fraction was dropped";
            }
        }
    }
    s_sub = nullptr;
}

}  // namespace
