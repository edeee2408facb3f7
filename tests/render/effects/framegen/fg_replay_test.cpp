#include <gtest/gtest.h>

#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_replay.h"
#include "render/effects/framegen/fg_state.h"

namespace {

struct MoverCase {
    const char* what;
    uint8_t state;
    int8_t view;
    float moved;  // distance of vertex 0 from where the camera alone takes it
    int moves_alone;
};

// Identity camera motion: a primitive moves alone when a vertex moved on its own by more
// than 0.04 x (|Z| + 1).
TEST(FgReplay, MovingAloneIsMeasuredAgainstTheCameraMotion) {
    const MoverCase cases[] = {
        {"moved past the limit", k_fg_vert_object, 0, 4.5f, 1},
        {"within the limit", k_fg_vert_object, 0, 3.9f, 0},
        {"camera-placed vertex", k_fg_vert_camera, 0, 50.0f, 0},
        {"no view", k_fg_vert_object, -1, 50.0f, 0},
        {"view without a fit", k_fg_vert_object, 2, 50.0f, 0},
    };
    for (const MoverCase& c : cases) {
        fg_fit_power_on_reset();
        g_fg.fit.result.ok = 1;
        g_fg.fit.result.views = 1;
        g_fg.fit.result.view[0].ok = 1;
        g_fg.fit.result.view[0].rotation[0] = 1.0;
        ASSERT_EQ(fg_verts_reserve(3), 1);
        FgPrim p{};
        for (int k = 0; k < 3; ++k) p.view_pos[3 * k + 2] = 99.0f;  // limit 4.0
        FgPrimList list{&p, 1, 1};
        for (int k = 0; k < 3; ++k) {
            g_fg.fit.verts[k] = FgVertexPlacement{c.state, c.view, 1, {0.0f, 0.0f, 99.0f}};
        }
        g_fg.fit.verts[0].old_pos[0] = -c.moved;
        EXPECT_EQ(fg_prim_moves_alone(&list, 0), c.moves_alone) << c.what;
    }
    FgPrimList empty{};
    EXPECT_EQ(fg_prim_moves_alone(&empty, 0), 0) << "index outside the list";
    fg_fit_power_on_reset();
}

}  // namespace
