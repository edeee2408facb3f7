// Redrawing a captured frame through the OpenGL table: at the replayed frame's
// own instant the picture equals the frame drawn directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "render/effects/fg_fit.h"
#include "render/effects/fg_replay.h"
#include "render/gl/gl_batch.h"
#include "render/gl/gl_prims.h"
#include "render/gl/gl_rt_backend.h"
#include "render/gl/gl_wide.h"
#include "render/gl/rt_ring.h"
#include "tests/render/gl/gl_dual.h"
#include "tests/render/gl/gl_fixture.h"

namespace {

using gl_dual::Op;
using gl_dual::Scene;

// One captured command in readable form: its opcode and the 32-bit payload words that Slot packs
// behind a header.
struct Rec {
    uint16_t op;
    std::vector<int32_t> w;
};

// A slot holding the records as the capture keeps them, one primitive per
// triangle at its recorded positions, the display the whole of VRAM.
struct Slot {
    std::vector<uint8_t> cmds;
    std::vector<uint32_t> offsets;
    // One entry per record: the record's index in prims, or -1 when it isn't a triangle. k_frame
    // gives -1, 0, -1, -1, 1.
    std::vector<int32_t> remap;
    std::vector<FgPrim> prims;
    // Borrows the storage of the vectors above, so it is usable only while this Slot lives and the
    // vectors keep their size. Editing an element of prims shows through s.prims at once.
    FgFrameSlot s{};

    explicit Slot(const std::vector<Rec>& recs) {
        for (const Rec& r : recs) {
            // Taken before the buffer grows, so it is the byte offset of this record's header.
            offsets.push_back(uint32_t(cmds.size()));
            const FgCapturedHeader h{r.op, 0, uint32_t(4 * r.w.size())};
            const size_t at = cmds.size();
            cmds.resize(at + sizeof h + 4 * r.w.size());
            std::memcpy(cmds.data() + at, &h, sizeof h);
            std::memcpy(cmds.data() + at + sizeof h, r.w.data(), 4 * r.w.size());
            // Words per vertex: x and y, then a colour for Gouraud or u and v for textured. Vertex
            // k starts at word stride * k, so the Gouraud record's second vertex is read from
            // words 3 and 4, giving (900, 120).
            const int stride = r.op == RT_OP_DRAW_FLAT_TRIANGLE       ? 2
                               : r.op == RT_OP_DRAW_GOURAUD_TRIANGLE  ? 3
                               : r.op == RT_OP_DRAW_TEXTURED_TRIANGLE ? 4
                                                                      : 0;
            if (!stride) {
                remap.push_back(-1);
                continue;
            }
            // View positions, projection distances and source keys stay zero here; a test that
            // needs placement fills them in afterwards.
            FgPrim p{};
            for (int k = 0; k < 3; ++k) p.x[k] = float(r.w[stride * k]), p.y[k] = float(r.w[stride * k + 1]);
            remap.push_back(int32_t(prims.size()));
            prims.push_back(p);
        }
        // The pointers are taken only after the loop, because each push_back or resize may move a
        // vector's storage.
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


const std::vector<Rec> k_frame = {
    {RT_OP_FILL_RECT, {400, 400, 64, 64, 0x001F}},  // before any draw: not redrawn
    {RT_OP_DRAW_FLAT_TRIANGLE, {20, 20, 300, 40, 120, 260, 0x7C00}},
    {RT_OP_FILL_RECT, {400, 50, 32, 32, 0x03E0}},
    {RT_OP_DRAW_FLAT_RECT, {500, 300, 40, 20, 0x1234}},
    {RT_OP_DRAW_GOURAUD_TRIANGLE, {600, 100, 0x001F, 900, 120, 0x03E0, 700, 400, 0x7C00}},
};

// The picture k_frame must reproduce. The first fill is the background and is also used alone
// under the replay; the other entries repeat k_frame without its leading fill, so a change to
// either list has to be made in both.
const Scene k_direct = {
    {Op::fill, {0, 0, 1024, 512, 0x0C63}},
    {Op::flat_tri, {20, 20, 300, 40, 120, 260, 0x7C00}},
    {Op::fill, {400, 50, 32, 32, 0x03E0}},
    {Op::flat_rect, {500, 300, 40, 20, 0x1234}},
    {Op::gouraud_tri, {600, 100, 0x001F, 900, 120, 0x03E0, 700, 400, 0x7C00}},
};

// replay_frame takes no arguments, so a test chooses its variant through these two statics before
// starting the run.
bool s_with_placements = false;
int s_objects_only = 0;

void replay_frame() {
    static Slot slot(k_frame);
    fg_state_snapshot(slot.s.state);
    s_fg_replay_objects_only = s_objects_only;
    if (s_with_placements) {
        // Three placements per primitive: k_frame has two triangles, so six entries are reserved
        // and cleared.
        ASSERT_EQ(fg_verts_reserve(3 * slot.s.prims.count), 1);
        std::memset(s_fg_verts, 0, sizeof(FgVertexPlacement) * 3 * slot.s.prims.count);
    }
    // An instant of 1.0 is the captured frame's own time; 0.5 would lie halfway to it.
    fg_replay(nullptr, &slot.s, 1.0, 0);
    s_fg_replay_objects_only = 0;
}

class GlFgReplay : public GlTest {
protected:
    // The replays write shared placements and a shared fit, so both modules are reset before the
    // fixture goes down.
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
            // Only the full-VRAM fill. The split index equals the scene's length, so the replay
            // draws over a finished background.
            const Scene background(k_direct.begin(), k_direct.begin() + 1);
            const std::vector<uint16_t> replayed =
                gl_dual::run_gl_split(background, scale, window(), background.size(), replay_frame);
            const auto d = gl_dual::differences(direct, replayed);
            EXPECT_TRUE(d.empty()) << "scale " << scale << (placed ? " placed" : " recorded") << ": "
                                   << gl_dual::show(d);
        }
    }
}

// Over a reprojection only moving elements and cars are redrawn: fills,
// rectangles and scenery without a camera-placed view never are.
TEST_F(GlFgReplay, ObjectsOnlyRedrawsNoSceneryRectanglesOrFills) {
    s_with_placements = true;
    s_objects_only = 1;
    const Scene background(k_direct.begin(), k_direct.begin() + 1);
    const std::vector<uint16_t> plain = gl_dual::run_gl(background, 1, window());
    if (plain.empty()) {
        // Cleared ahead of FAIL and GTEST_SKIP, which both return from the test and would leave
        // the static set for the next one.
        s_objects_only = 0;
        if (required()) FAIL() << "no GL pipeline";
        GTEST_SKIP();
    }
    const std::vector<uint16_t> replayed = gl_dual::run_gl_split(background, 1, window(), 1, replay_frame);
    s_objects_only = 0;
    const auto d = gl_dual::differences(plain, replayed);
    EXPECT_TRUE(d.empty()) << gl_dual::show(d);
}

// Objects-only replay redraws a car, a textured triangle moving on its own,
// only when its screen box is at most 96 wide and 64 high; the view's first
// camera-placed primitive (scenery) goes by undrawn.
struct CarCase {
    const char* what;
    // Legs of a right triangle with its corner at (200, 100), so they are also the width and
    // height of its screen box.
    int w, h;
    bool drawn;
};
// Points into the running test's local array, so it is set before each run and cleared at the end.
const CarCase* s_car = nullptr;

void replay_car() {
    const CarCase& c = *s_car;
    static std::vector<Rec> recs;
    recs = {
        {RT_OP_DRAW_FLAT_TRIANGLE, {20, 300, 80, 300, 20, 360, 0x7FFF}},
        {RT_OP_DRAW_TEXTURED_TRIANGLE, {200, 100, 0, 0, 200 + c.w, 100, 31, 0, 200, 100 + c.h, 0, 31, 0, 0, 0x108}},
    };
    static std::unique_ptr<Slot> slot;
    slot = std::make_unique<Slot>(recs);
    fg_state_snapshot(slot->s.state);
    // Primitive 1 is the textured triangle; primitive 0 is the scenery.
    FgPrim& car = slot->prims[1];
    ASSERT_EQ(fg_verts_reserve(6), 1);
    // View positions are chosen to project back onto the recorded pixels: x 200 becomes 400 at Z
    // 100, and 400 * 50 / 100 is 200 again.
    for (int k = 0; k < 3; ++k) {
        car.view_pos[3 * k] = 2.0f * car.x[k];
        car.view_pos[3 * k + 1] = 2.0f * car.y[k];
        car.view_pos[3 * k + 2] = 100.0f;
        car.proj_dist[k] = 50.0f;
        s_fg_verts[k] = FgVertexPlacement{k_fg_vert_camera, 0, 1, {0, 0, 0}};
        // Placements are indexed by 3 * primitive + vertex. The car's lie 10 units away in view X,
        // which under a still camera is motion of its own.
        s_fg_verts[3 + k] = FgVertexPlacement{
            k_fg_vert_object, 0, 1, {car.view_pos[3 * k] - 10.0f, car.view_pos[3 * k + 1], car.view_pos[3 * k + 2]}};
    }
    s_fg_fit = FgFitResult{};
    s_fg_fit.ok = 1;
    s_fg_fit.views = 1;
    s_fg_fit.view[0].ok = 1;
    // With the other components zero this is a camera that doesn't turn.
    s_fg_fit.view[0].rotation[0] = 1.0;
    // Checked first, so that a car left undrawn can be put down to its box and not to its motion.
    ASSERT_EQ(rp_is_car(&slot->s.prims, 1), 1) << "moved 10 against a limit of 4.04";
    s_fg_replay_objects_only = 1;
    fg_replay(nullptr, &slot->s, 1.0, 0);
    s_fg_replay_objects_only = 0;
}

TEST_F(GlFgReplay, ObjectsOnlyRedrawsCarsUpTo96By64) {
    // The first case sits on both limits; each of the others exceeds one limit by a single pixel
    // and keeps the other side at 32.
    const CarCase cases[] = {
        {"64 high, 96 wide", 96, 64, true},
        {"65 high", 32, 65, false},
        {"97 wide", 97, 32, false},
    };
    // A single non-zero colour covering texels 0 to 31 in both directions, so a drawn car leaves a
    // non-zero pixel.
    const Scene texture = {{Op::fill, {512, 0, 64, 64, 0x001F}}};
    for (const CarCase& c : cases) {
        s_car = &c;
        const std::vector<uint16_t> px = gl_dual::run_gl_split(texture, 1, window(), 1, replay_car);
        if (px.empty()) {
            if (required()) FAIL() << "no GL pipeline";
            GTEST_SKIP();
        }
        // Pixel (205, 105) lies inside the car's triangle at all three sizes, and (30, 310) inside
        // the scenery triangle.
        EXPECT_EQ(px[105 * 1024 + 205] != 0, c.drawn) << c.what;
        EXPECT_EQ(px[310 * 1024 + 30], 0) << c.what << ": scenery is left to the reprojection";
    }
    s_car = nullptr;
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
            // Each placement equals the vertex's own view position, so nothing moves between the
            // two instants and the expected pixels are the recorded ones.
            s_fg_verts[3 * i + k] = FgVertexPlacement{i ? k_fg_vert_object : k_fg_vert_camera, 0, 1,
                                                      {p.view_pos[3 * k], p.view_pos[3 * k + 1], 100.0f}};
        }
    }
    // Set after the loop so the placement itself stays finite. One NaN coordinate in one vertex
    // must drop the whole triangle.
    slot->prims[1].view_pos[0] = std::nanf("");
    s_fg_fit = FgFitResult{};
    s_fg_fit.ok = 1;
    s_fg_fit.views = 1;
    s_fg_fit.view[0].ok = 1;
    s_fg_fit.view[0].rotation[0] = 1.0;
    fg_replay(nullptr, &slot->s, 0.5, 0);
}

TEST_F(GlFgReplay, ANaNPlacementIsNotDrawn) {
    const Scene background = {{Op::fill, {0, 0, 1024, 512, 0x0C63}}};
    const std::vector<uint16_t> px = gl_dual::run_gl_split(background, 1, window(), 1, replay_with_nan);
    if (px.empty()) {
        if (required()) FAIL() << "no GL pipeline";
        GTEST_SKIP();
    }
    EXPECT_EQ(px[40 * 1024 + 40], 0x7C00) << "placed";
    // (320, 40) is inside the second triangle, so 0x03E0 would appear here if it were drawn.
    EXPECT_EQ(px[40 * 1024 + 320], 0x0C63) << "NaN: left out";
}

}  // namespace
