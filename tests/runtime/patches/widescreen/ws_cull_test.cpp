// Widened screen tests: the plain instruction with no margin, the widened
// bounds with a 53-pixel margin, record-list evaluators, angle and cone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "tests/runtime/patches/widescreen/ws_test_support.h"

using namespace ws_test;

namespace {

struct WsCull : ::testing::Test {
    void SetUp() override {
        display();
        // The cone tests count their later frame numbers, 9120 and 9241, from this one.
        set_frame(9000);
    }
    // Sets the margin directly, so the expected numbers do not depend on an aspect. This is the M
    // of the tables below.
    static void margin(int32_t m) { gpu_ws_set_margin_override(m); }
};

struct PredCase {
    const char* what;
    int32_t m;
    int (*fn)(int32_t);
    int32_t v;
    int expect;
};

TEST_F(WsCull, BranchPredicates) {
    // The margin moves the zero limit to -M: BLTZ becomes v < -53 and BGEZ becomes v >= -53, so
    // -53 is still on screen and -54 is not. The _hi form holds the pixel in the upper halfword,
    // so its limit is -53 * 65536 and one unit less is already outside.
    const PredCase cases[] = {
        {"bltz", 0, psx_ws_cull_bltz, -1, 1},       {"bltz", 0, psx_ws_cull_bltz, 0, 0},
        {"bgez", 0, psx_ws_cull_bgez, -1, 0},       {"bgez", 0, psx_ws_cull_bgez, 0, 1},
        {"bltz_hi", 0, psx_ws_cull_bltz_hi, -1, 1}, {"bltz_hi", 0, psx_ws_cull_bltz_hi, 0, 0},
        {"bltz", 53, psx_ws_cull_bltz, -53, 0},     {"bltz", 53, psx_ws_cull_bltz, -54, 1},
        {"bgez", 53, psx_ws_cull_bgez, -53, 1},     {"bgez", 53, psx_ws_cull_bgez, -54, 0},
        {"bltz_hi", 53, psx_ws_cull_bltz_hi, -53 * 65536, 0},
        {"bltz_hi", 53, psx_ws_cull_bltz_hi, -53 * 65536 - 1, 1},
    };
    for (const PredCase& c : cases) {
        margin(c.m);
        EXPECT_EQ(c.fn(c.v), c.expect) << c.what << "(" << c.v << ") M=" << c.m;
    }
}

struct CompareCase {
    int32_t m;
    int32_t v;
    int32_t imm;
    // Expected results of four different compares on the same v and imm.
    int slti, slti_lower, sltiu, vxrange;
};

TEST_F(WsCull, ImmediateComparesAreThePlainOnesWithoutAMargin) {
    // With a margin, slti tests v < imm + M, so 372 passes against 320 and 373 does not.
    // slti_lower tests v < imm - M: 100 passes against 154 (limit 101) but not against 153 (limit
    // 100). sltiu and vxrange accept -M <= v < imm + M, so -53 passes and -54 fails.
    const CompareCase cases[] = {
        // M = 0: the plain SLTI / SLTIU on 16-bit values.
        {0, 319, 320, 1, 1, 1, 1},
        {0, 320, 320, 0, 0, 0, 0},
        {0, -1, 320, 1, 1, 0, 0},
        {0, -5, -4, 1, 1, 1, 1},
        // M = 53.
        {53, 372, 320, 1, 0, 1, 1},
        {53, 373, 320, 0, 0, 0, 0},
        {53, -53, 320, 1, 1, 1, 1},
        {53, -54, 320, 1, 1, 0, 0},
        {53, 100, 154, 1, 1, 1, 1},
        {53, 100, 153, 1, 0, 1, 1},
    };
    for (const CompareCase& c : cases) {
        margin(c.m);
        SCOPED_TRACE("M=" + std::to_string(c.m) + " v=" + std::to_string(c.v) + " imm=" + std::to_string(c.imm));
        // Two of the functions take the whole SLTI instruction word instead of the immediate. The
        // mask keeps a negative immediate such as -4 from overwriting the opcode and register
        // bits.
        const uint32_t word = 0x28420000u | (uint32_t(c.imm) & 0xFFFF);
        EXPECT_EQ(psx_ws_cull_slti(c.v, c.imm), c.slti);
        EXPECT_EQ(psx_ws_cull_slti_lower(c.v, word), c.slti_lower);
        EXPECT_EQ(psx_ws_cull_sltiu(c.v, c.imm), c.sltiu);
        EXPECT_EQ(psx_ws_cull_vxrange(c.v, word), c.vxrange);
        // Without a margin the results are also compared with C++'s own signed and unsigned
        // compares, so the table is not the only reference.
        if (c.m == 0) {
            EXPECT_EQ(psx_ws_cull_slti(c.v, c.imm), int(c.v < c.imm));
            EXPECT_EQ(psx_ws_cull_sltiu(c.v, c.imm), int(uint32_t(c.v) < uint32_t(c.imm)));
        }
    }
}

TEST_F(WsCull, SltuBand) {
    struct Case {
        int32_t m;
        uint32_t a, b;
        int expect;
    } cases[] = {
        {0, 5, 10, 1}, {0, 0xFFFFFFFFu, 10, 0}, {0, 10, 10, 0},
        {53, 0xFFFFu & uint32_t(-212), 320, 1},  // s = -212 = -4M
        {53, 0xFFFFu & uint32_t(-213), 320, 0}, {53, 319, 320, 1}, {53, 320, 320, 0},
    };
    for (const Case& c : cases) {
        margin(c.m);
        EXPECT_EQ(psx_ws_cull_sltu_band(c.a, c.b), c.expect) << c.m << " " << c.a << " " << c.b;
    }
}

TEST_F(WsCull, BoundOperations) {
    struct Case {
        const char* what;
        int32_t m;
        int32_t (*fn)(int32_t);
        int32_t v, expect;
    } cases[] = {
        {"screen_x", 53, psx_ws_screen_x_bound, -1, -54},
        {"screen_x", 53, psx_ws_screen_x_bound, 0, 0},
        {"screen_x", 53, psx_ws_screen_x_bound, 320, 373},
        {"screen_x", 0, psx_ws_screen_x_bound, 320, 320},
        {"screen_x", 0, psx_ws_screen_x_bound, -1, -1},
        {"xclip", 53, psx_ws_xclip_bound, 100, 0x7FFFFFFF},
        {"xclip", 0, psx_ws_xclip_bound, 100, 100},
        {"player_x", 0, psx_ws_player_x_bound, 0x01400000, 0x01400000},
        {"player_x", 40, psx_ws_player_x_bound, 320, 400},
        {"player_x", 40, psx_ws_player_x_bound, -160, -200},
    };
    for (const auto& c : cases) {
        margin(c.m);
        EXPECT_EQ(c.fn(c.v), c.expect) << c.what << "(" << c.v << ") M=" << c.m;
    }
}

TEST_F(WsCull, WidenedLui) {
    struct Case {
        int32_t m;
        uint32_t imm, expect;
    } cases[] = {
        {53, 0x0140, 0x01750000u}, {53, 0xFFC0, uint32_t(-117) << 16}, {53, 0, 0},
        {0, 0x0140, 0x01400000u},  {0, 0xFFC0, 0xFFC00000u},
    };
    for (const auto& c : cases) {
        margin(c.m);
        EXPECT_EQ(psx_ws_cull_lui_hi(0x3C020000u | c.imm), c.expect) << std::hex << c.imm << " M=" << std::dec << c.m;
    }
}

TEST_F(WsCull, ClipEdge) {
    // Only an x exactly on an edge moves: 0 goes to -M and the full width to width + M. An x
    // between them, such as 100, is a real position and stays.
    const int32_t cases[][4] = {{53, 0, 320, -53}, {53, 320, 320, 373}, {53, 100, 320, 100}, {0, 0, 320, 0},
                                {0, 320, 320, 320}};
    for (const auto& c : cases) {
        margin(c[0]);
        EXPECT_EQ(psx_ws_clip_edge_x(c[1], c[2]), c[3]) << c[1] << " M=" << c[0];
    }
}

TEST_F(WsCull, DepthAndPlaneAt16by9) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    margin(53);
    // Depth bounds grow by 4/3 and plane normals shrink by 3/4, rounded to the nearest integer:
    // 300 gives 400, while 1 gives 1.33 and stays 1. On the plane side 2 gives 1.5 and stays 2.
    // The factor comes from the aspect, since 4096 gives exactly 3072.
    const int32_t depth[][2] = {{300, 400}, {-300, -400}, {1, 1}, {0, 0}, {3, 4}};
    for (const auto& c : depth) EXPECT_EQ(psx_ws_depth_bound(c[0]), c[1]) << c[0];
    const int32_t plane[][2] = {{400, 300}, {-400, -300}, {4096, 3072}, {2, 2}, {1, 1}};
    for (const auto& c : plane) EXPECT_EQ(psx_ws_plane_nx(c[0]), c[1]) << c[0];
    // The aspect is still 16:9 here, so a zero margin alone turns both functions off.
    margin(0);
    EXPECT_EQ(psx_ws_depth_bound(300), 300);
    EXPECT_EQ(psx_ws_plane_nx(400), 400);
}

TEST_F(WsCull, ScaleKeepAndMaskedReject) {
    margin(0);
    EXPECT_EQ(psx_ws_cull_scale(100, 160), 100);
    EXPECT_EQ(psx_ws_cull_keep_result(1, 0), 1);
    EXPECT_EQ(psx_ws_cull_keep_result(0, 1), 0);
    EXPECT_EQ(psx_ws_masked_reject(0x10, 0x01), 1) << "plain: any set bit";
    EXPECT_EQ(psx_ws_masked_reject(0, 0x01), 0);
    margin(40);
    // The factor is (160 + 40) / 160, so 100 becomes 125. A half-width of 0 cannot be divided by
    // and leaves the value alone, and an overflowing product is held at the largest int.
    EXPECT_EQ(psx_ws_cull_scale(100, 160), 125);
    EXPECT_EQ(psx_ws_cull_scale(-100, 160), -125);
    EXPECT_EQ(psx_ws_cull_scale(100, 0), 100);
    EXPECT_EQ(psx_ws_cull_scale(0x7FFFFFFF, 1), 0x7FFFFFFF) << "clamped";
    // The first argument is the game's result and the second the one to force. With a margin the
    // second wins, reduced to 0 or 1, so 7 gives 1.
    EXPECT_EQ(psx_ws_cull_keep_result(1, 0), 0);
    EXPECT_EQ(psx_ws_cull_keep_result(0, 7), 1);
    // With a margin only bits inside the mask still reject: 0x10 & 0x01 is 0, while 0x11 & 0x01 is
    // not.
    EXPECT_EQ(psx_ws_masked_reject(0x10, 0x01), 0);
    EXPECT_EQ(psx_ws_masked_reject(0x11, 0x01), 1);
}

TEST_F(WsCull, RecordSitesMatchAddressAndWord) {
    const uint32_t addr = 0x80080000u, slt = 0x0043102Au, sltu = 0x0043102Bu;
    // The arrays run in parallel, one index per site. In flags, 0 scales the rs operand and 1 the
    // rt operand.
    const uint32_t addrs[] = {addr, addr + 4}, words[] = {slt, sltu}, results[] = {1, 0};
    const uint32_t flags[] = {0, 1}, halves[] = {160, 160};
    gpu_ws_set_cull_keep_sites(addrs, words, results, 2);
    gpu_ws_set_cull_scale_sites(addrs, words, flags, halves, 2);
    uint32_t out = 99;
    EXPECT_EQ(psx_ws_cull_keep_site(addr, sltu, 0, &out), 0) << "word differs";
    margin(0);
    // The same address with another segment bit still finds the site.
    EXPECT_EQ(psx_ws_cull_keep_site(addr | 0x20000000u, slt, 0, &out), 1);
    EXPECT_EQ(out, 0u) << "no margin: the given status";
    margin(40);
    EXPECT_EQ(psx_ws_cull_keep_site(addr, slt, 0, &out), 1);
    EXPECT_EQ(out, 1u);
    EXPECT_EQ(psx_ws_cull_keep_site(addr + 4, sltu, 1, &out), 1);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(psx_ws_cull_keep_site(addr, slt, 0, nullptr), 1) << "null out only reports the site";
    // rs operand scaled (SLT): 100 * 200 / 160 = 125 < 120 is false.
    EXPECT_EQ(psx_ws_cull_scale_site(addr, slt, 100, 120, &out), 1);
    EXPECT_EQ(out, 0u);
    // rt operand scaled (SLTU): 130 < 120 * 200 / 160 = 150.
    EXPECT_EQ(psx_ws_cull_scale_site(addr + 4, sltu, 130, 120, &out), 1);
    EXPECT_EQ(out, 1u);
    EXPECT_EQ(psx_ws_cull_scale_site(addr + 8, sltu, 130, 120, &out), 0);
}

TEST_F(WsCull, PackedX) {
    const uint32_t addr = 0x80081000u, word = 0x0043102Bu;
    gpu_ws_set_packed_x_sites(&addr, &word, 1);
    uint32_t out = 0;
    // A return of 0 means that this is not a site; the compare result itself goes through the last
    // pointer.
    EXPECT_EQ(psx_ws_cull_packed_x_site(addr, word + 1, 0, 0, &out), 0);
    EXPECT_EQ(psx_ws_cull_packed_x_site(addr, word, 0, 0, nullptr), 1);
    margin(53);
    struct Case {
        uint32_t a, b, expect;
    } cases[] = {
        {0x00050000u, 0, 0},                     // b = 0: plain SLTU
        {0x00050000u, 0x04010000u, 1},           // above the packed range: plain SLTU
        {uint32_t(-53) << 16, 0x01400000u, 1},   // x = -53 kept
        {uint32_t(-54) << 16, 0x01400000u, 0},   // x = -54 dropped
        {372u << 16, 0x01400000u, 1},            // x = 372 < 320 + 53
        {373u << 16, 0x01400000u, 0},
        {0x00050001u, 0x01400000u, 1},           // low half set: plain SLTU
    };
    for (const Case& c : cases) {
        EXPECT_EQ(psx_ws_cull_packed_x_site(addr, word, c.a, c.b, &out), 1);
        EXPECT_EQ(out, c.expect) << std::hex << c.a << " " << c.b;
    }
    margin(0);
    // The site still answers without a margin, but with the plain unsigned compare: 0xFFCA0000 is
    // not below 0x01400000, so the result is 0.
    EXPECT_EQ(psx_ws_cull_packed_x_site(addr, word, uint32_t(-54) << 16, 0x01400000u, &out), 1);
    EXPECT_EQ(out, uint32_t((uint32_t(-54) << 16) < 0x01400000u));
}

TEST_F(WsCull, SxyFoldClearsTheSignOnlyInsideTheLeftMargin) {
    struct Case {
        int32_t m;
        uint32_t a;
        int32_t x;
        uint32_t expect_bit15;
    } cases[] = {
        {53, 0xFFFFFFFFu, -20, 0}, {53, 0xFFFFFFFFu, -60, 0x8000}, {0, 0xFFFFFFFFu, -20, 0x8000},
        {53, 0xFFFF7FFFu, -20, 0},
    };
    for (const Case& c : cases) {
        margin(c.m);
        const uint32_t vertex = 0x00100000u | (uint32_t(c.x) & 0xFFFF);
        const uint32_t r = psx_ws_cull_sxy_and(c.a, vertex);
        EXPECT_EQ(r & 0x8000u, c.expect_bit15) << c.x << " M=" << c.m;
        // The other bits, y included, must come out as an ordinary AND.
        EXPECT_EQ(r & ~0x8000u, (c.a & vertex) & ~0x8000u);
    }
}

TEST_F(WsCull, AngleWidening) {
    // 4096 units make a full turn, so 512 is 45 degrees. The tangent is scaled by (160 + 53) /
    // 160: 1 becomes 1.331, whose angle is about 53.1 degrees or 604 units. Results stop at 1023,
    // just below a right angle, where the tangent has no value. Zero and negative margins leave
    // the angle alone.
    const int32_t cases[][3] = {{512, 53, 604}, {100, 53, 132}, {0, 53, 0}, {2000, 53, 1023}, {512, 0, 512},
                                {512, -4, 512}, {1023, 53, 1023}};
    for (const auto& c : cases) EXPECT_EQ(psx_ws_widen_angle_q12(c[0], c[1]), c[2]) << c[0] << "," << c[1];
    const uint32_t addr = 0x80082000u, word = 0x24020200u;  // addiu v0, zero, 512
    gpu_ws_set_angle_sites(&addr, &word, 1);
    uint32_t out = 0;
    margin(0);
    EXPECT_EQ(psx_ws_angle_site(addr, word, &out), 1);
    EXPECT_EQ(out, 512u);
    margin(53);
    EXPECT_EQ(psx_ws_angle_site(addr, word, &out), 1);
    EXPECT_EQ(out, 604u);
    uint64_t calls = 0, identity = 0;
    uint32_t maxv = 0, maxw = 0;
    gpu_ws_angle_stats(&calls, &identity, &maxv, &maxw);
    // Only the two site calls count, not the direct calls in the loop above. One of them ran
    // without a margin and is the identity; the maxima are the largest input, 512, and the largest
    // output, 604.
    EXPECT_EQ(calls, 2u);
    EXPECT_EQ(identity, 1u);
    EXPECT_EQ(maxv, 512u);
    EXPECT_EQ(maxw, 604u);
    GpuWsDebug d{};
    gpu_ws_get_debug(&d);  // the debug record carries the same figures
    EXPECT_EQ(d.angle_counters[0], 2u);
    EXPECT_EQ(d.angle_counters[1], 1u);
    EXPECT_EQ(d.angle_max[0], 512);
    EXPECT_EQ(d.angle_max[1], 604);
    gpu_ws_set_angle_sites(&addr, &word, 1);
    gpu_ws_angle_stats(&calls, nullptr, nullptr, nullptr);
    EXPECT_EQ(calls, 0u) << "configuring clears the statistics";
}

TEST_F(WsCull, AutomaticDetection) {
    const uint32_t slti_w = 0x28620140u;    // slti v0, v1, 320
    const uint32_t sltiu_h = 0x2C6200E0u;   // sltiu v0, v1, 224
    const uint32_t bltz = 0x04400003u;      // bltz v0
    const uint32_t addu = 0x00851021u;      // addu v0, a0, a1
    const uint32_t subu = 0x00851823u;      // subu v1, a0, a1
    const uint32_t nop = 0;
    const uint32_t both[] = {nop, slti_w, nop, sltiu_h};
    // A function qualifies only with both a width compare (320) and a height compare (224).
    // Cutting the list to three words drops the height compare.
    EXPECT_EQ(psx_ws_func_has_screen_cull(both, 4), 1);
    EXPECT_EQ(psx_ws_func_has_screen_cull(both, 3), 0) << "width only";
    EXPECT_EQ(psx_ws_func_has_screen_cull(both, 0), 0);
    const uint32_t direct[] = {bltz, slti_w};
    EXPECT_EQ(psx_ws_cull_bltz_at(direct, 2, 0), 1);
    EXPECT_EQ(psx_ws_cull_bltz_at(direct, 2, 1), 0) << "not a BLTZ";
    EXPECT_EQ(psx_ws_cull_bltz_at(direct, 2, 2), 0);
    // The usual pair of edge tests: the sum of a0 and a1 is tested for below 0, their difference
    // for 320 or more. The BLTZ counts because the ADDU writes the register it tests and the width
    // compare follows. A length of 5 cuts that compare off.
    const uint32_t chain[] = {addu, bltz, nop, subu, nop, slti_w};
    EXPECT_EQ(psx_ws_cull_bltz_at(chain, 6, 1), 1);
    EXPECT_EQ(psx_ws_cull_bltz_at(chain, 5, 1), 0) << "the compare is outside the window";
    const uint32_t other_add[] = {0x00851821u, bltz, nop, subu, slti_w};  // addu v1: not the tested register
    EXPECT_EQ(psx_ws_cull_bltz_at(other_add, 5, 1), 0);
}

// The aspect cone: camera looking down +z, object records in RAM.
struct WsCone : WsCull {
    static constexpr uint32_t k_forward = 0x80090000u, k_object = 0x80090100u, k_queue = 0x80090200u;
    static constexpr uint32_t k_site = 0x80091000u, k_word = 0x28420100u;
    void SetUp() override {
        WsCull::SetUp();
        // Clears 0x2000 bytes from the forward vector on, which also covers the object and the
        // queue count, so values from an earlier test cannot leak in.
        std::memset(memory_get_ram_ptr() + 0x90000, 0, 0x2000);
        psx_write_half(k_forward, 0);
        // The three halfwords are x, z and y, so 4096 here points the camera along z.
        psx_write_half(k_forward + 2, 4096);
        psx_write_half(k_forward + 4, 0);
        psx_write_byte(k_object + 8, 3);  // object type 3
    }
    // 45-degree half-angle cone (cos = 724/1024), queue 0 takes type 3.
    static void configure(uint32_t capacity, int32_t reserve, int32_t hysteresis, uint32_t guard = 1) {
        // One-entry arrays describe a single site. Registers 4 to 7 supply the object, x, z and y.
        // Of the three queues only the first has a counter address and a type mask, and the 8
        // passed below matches the offset at which SetUp writes the type byte.
        const uint32_t addrs[] = {k_site}, words[] = {k_word}, cosines[] = {724};
        const uint32_t obj[] = {4}, xr[] = {5}, zr[] = {6}, yr[] = {7}, guards[] = {guard};
        const uint32_t counts[] = {k_queue, 0, 0}, caps[] = {capacity, 0, 0}, masks[] = {1u << 3, 0, 0};
        gpu_ws_set_aspect_cone(addrs, words, cosines, obj, xr, zr, yr, guards, 1, k_forward, nullptr, 8, hysteresis,
                               reserve, counts, caps, masks);
    }
    // Status 1 means rejected and 0 means kept, both for the argument and for the result.
    static int32_t eval(uint32_t status, int32_t x, int32_t z) {
        return psx_ws_aspect_cone_result(k_site, status, k_object, x, z, 0);
    }
    // Reads one of the eight running totals. The tests use 1 for identity results, 3 for visible
    // keeps, 4 for guard keeps, 5 for hysteresis keeps, 6 for rejects and 7 for full-queue
    // rejects.
    static uint64_t total(int i) {
        uint64_t t[8];
        gpu_ws_aspect_cone_totals(t, nullptr);
        return t[i];
    }
};

TEST_F(WsCone, ContainmentFollowsTheWidenedHalfWidth) {
    // At depth 1000 the 45-degree cone reaches about 1000 units to the side.
    EXPECT_EQ(psx_ws_aspect_cone_contains(990, 1000, 0, 0, 4096, 0, 724, 0), 1);
    EXPECT_EQ(psx_ws_aspect_cone_contains(1100, 1000, 0, 0, 4096, 0, 724, 0), 0);
    // The margin widens the sideways reach at depth 1000 to 1000 * 213 / 160, about 1331, so 1100
    // is now inside.
    EXPECT_EQ(psx_ws_aspect_cone_contains(1100, 1000, 0, 0, 4096, 0, 724, 53), 1);
    EXPECT_EQ(psx_ws_aspect_cone_contains(0, -10, 0, 0, 4096, 0, 724, 53), 0) << "behind the camera";
    EXPECT_EQ(psx_ws_aspect_cone_contains(0, 100, 0, 0, 0, 4096, 724, 53), 0) << "no horizontal forward";
    EXPECT_EQ(psx_ws_aspect_cone_contains(0, 100, 0, 0, 4096, 0, 0, 53), 0) << "cosine out of range";
    EXPECT_EQ(psx_ws_aspect_cone_contains(0, 100, 0, 0, 4096, 0, 724, -1), 0);
}

TEST_F(WsCone, WithoutAMarginTheGameDecides) {
    configure(10, 0, 0);
    margin(0);
    // Both statuses pass through whatever the position: 1100 stays rejected, and 5000 stays kept
    // although it lies far outside the cone.
    EXPECT_EQ(eval(1, 1100, 1000), 1);
    EXPECT_EQ(eval(0, 5000, 1000), 0);
    EXPECT_EQ(total(1), 2u) << "4:3 identity";
}

TEST_F(WsCone, VisibleKeepLatchesAndHysteresisHoldsIt) {
    configure(10, 0, 40);
    margin(53);
    // The order of these calls matters, because each one reads and updates the object's latch.
    // Being inside the widened cone sets it.
    EXPECT_EQ(eval(1, 1100, 1000), 0) << "inside the widened cone";
    EXPECT_EQ(total(3), 1u);
    // Just outside the widened cone (reach x 213/160 ~ 1331) but within the
    // hysteresis (x 253/160 ~ 1581): kept while latched.
    EXPECT_EQ(eval(1, 1400, 1000), 0);
    EXPECT_EQ(total(5), 1u) << "hysteresis keep";
    EXPECT_EQ(eval(1, 1700, 1000), 1) << "beyond the hysteresis";
    // The same position was kept two calls earlier. Going out to 1700 released the latch, so 1400
    // must now pass the narrower limit of about 1331 and fails.
    EXPECT_EQ(eval(1, 1400, 1000), 1) << "no longer latched";
    EXPECT_EQ(total(6), 2u);
}

TEST_F(WsCone, AnObjectNotSeenFor121FramesStartsUnlatched) {
    configure(10, 0, 40);
    margin(53);
    EXPECT_EQ(eval(1, 1100, 1000), 0);
    set_frame(9120);
    // This call also renews the last-seen frame, so the next gap is counted from 9120: 9241 - 9120
    // = 121.
    EXPECT_EQ(eval(1, 1400, 1000), 0) << "120 frames: still latched";
    set_frame(9241);
    EXPECT_EQ(eval(1, 1400, 1000), 1) << "121 frames: a fresh entry";
}

TEST_F(WsCone, AFullQueueRejectsOnlyTheGuardBand) {
    configure(10, 2, 0);
    // The guard splits the widened cone at depth 1000. With 53 - 20 = 33 the inner part reaches
    // 1000 * 193 / 160, about 1206, and the band goes on to about 1331. So 1100 is inner and 1300
    // is in the band.
    gpu_ws_set_cull_guard_pixels(20);
    margin(53);
    psx_write_half(k_queue, 8);  // 10 - 2 reserved: full
    EXPECT_EQ(eval(1, 1100, 1000), 0) << "inner cone (m - guard = 33) is never queue-rejected";
    EXPECT_EQ(eval(1, 1300, 1000), 1) << "guard band with a full queue";
    EXPECT_EQ(total(7), 1u);
    psx_write_half(k_queue, 7);
    EXPECT_EQ(eval(1, 1300, 1000), 0) << "room left";
    EXPECT_EQ(total(4), 1u) << "guard keep";
    uint32_t high[3];
    gpu_ws_aspect_cone_totals(nullptr, high);
    // The highest queue count seen stays at 8, although the last evaluation read 7.
    EXPECT_EQ(high[0], 8u);
}

TEST_F(WsCone, SiteReadsItsRegisters) {
    configure(10, 0, 0);
    margin(53);
    uint32_t regs[32] = {};
    regs[4] = k_object;
    regs[5] = 1100;
    regs[6] = 0x00AB0000u | 1000;  // only the low halfword counts
    uint32_t out = 7;
    EXPECT_EQ(psx_ws_aspect_cone_site(regs, k_site, k_word + 1, 1, &out), 0) << "word differs";
    // The segment bit in the address is ignored, and the game's reject (1) becomes a keep (0)
    // because x 1100 lies inside the widened cone.
    EXPECT_EQ(psx_ws_aspect_cone_site(regs, k_site | 0x20000000u, k_word, 1, &out), 1);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(psx_ws_aspect_cone_site(regs, k_site, 0, 1, nullptr), 1) << "word 0: the address decides";
    uint32_t addr = 0;
    uint64_t counters[8];
    ASSERT_EQ(gpu_ws_get_aspect_cone_site_debug(0, &addr, counters), 1);
    EXPECT_EQ(addr, k_site & 0x1FFFFFFFu);
    // Just one evaluation is counted, and it was a visible keep. Neither the call with the wrong
    // word nor the one with a null result pointer adds to it.
    EXPECT_EQ(counters[0], 1u);
    EXPECT_EQ(counters[3], 1u);
    EXPECT_EQ(gpu_ws_get_aspect_cone_site_debug(1, nullptr, nullptr), 0);
}

TEST_F(WsCull, LocalViewportHalfWidthWidensOnlyInASplitProjection) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_netplay_local_viewport(1, 0);
    split_recent_left_age = 1;
    split_recent_right_age = 2;
    struct Case {
        int32_t v, expect;
    } cases[] = {{160, 214}, {159, 159}, {0, 0}, {-160, -160}};
    // Only the exact half-width 160 changes: 160 * 4/3 is 213.3, rounded up to 214. The neighbour
    // 159 and the negative -160 are left alone.
    for (const Case& c : cases) EXPECT_EQ(psx_ws_local_viewport_width(c.v), c.expect) << c.v;
    // Both halves of the split must have been seen recently. Ages 1 and 2 qualified above; an age
    // of 9 on one side is enough to stop the widening.
    split_recent_right_age = 9;
    EXPECT_EQ(psx_ws_local_viewport_width(160), 160) << "no recent split";
    split_recent_right_age = 2;
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(psx_ws_local_viewport_width(160), 160) << "native wide";
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_netplay_local_viewport(0, 0);
    EXPECT_EQ(psx_ws_local_viewport_width(160), 160) << "switch off";
}

TEST_F(WsCull, MaskedRejectSiteNeedsAMargin) {
    const uint32_t addr = 0x80083000u, word = 0x14400003u, mask = 0x4;
    gpu_ws_set_masked_reject_sites(&addr, &word, &mask, 1);
    margin(0);
    // Without a margin the status passed last comes back, whatever the bits.
    EXPECT_EQ(psx_ws_masked_reject_site(addr, word, 0x3, 1), 1);
    margin(53);
    // With a margin the mask decides and the passed status is ignored: 0x3 & 0x4 is 0, so nothing
    // rejects, while 0x4 rejects even though the status was 0.
    EXPECT_EQ(psx_ws_masked_reject_site(addr, word, 0x3, 1), 0);
    EXPECT_EQ(psx_ws_masked_reject_site(addr, word, 0x4, 0), 1);
    EXPECT_EQ(psx_ws_masked_reject_site(addr, word + 1, 0x3, 1), 1) << "not the site's word";
}

// Precise NCLIP inputs: every vertex half a pixel lower than its native one
// on the last vertex, so a flat native triangle has a positive precise area.
int nclip_on(void) { return 1; }
// Coordinates are 16.16 fixed point, so 0x8000 is half a pixel, added only for slot 2. For x 0, 10
// and 20 on one line this gives a doubled area of 10 * 0.5 = 5, where the whole-pixel one is 0.
int nclip_sxy(uint32_t slot, uint32_t sxy, int32_t, int32_t* x, int32_t* y) {
    *x = int32_t(int16_t(sxy & 0xFFFF)) * 65536;
    *y = int32_t(int16_t(sxy >> 16)) * 65536 + (slot == 2 ? 0x8000 : 0);
    return 1;
}
int nclip_area(const uint32_t*, int64_t* area) {
    *area = 1;
    return 1;
}
int nclip_culling(void) { return 0; }

TEST_F(WsCull, NclipZeroSiteRescuesAPositivePreciseTriangle) {
    const uint32_t addr = 0x80084000u, blez = 0x18400004u;  // blez v0
    psx_mod_set_native_wide_nclip_zero_sites(&addr, &blez, 1);
    gpu_ws_set_precise_nclip(1);
    psx_cycles_reset_for_boot();
    gte_power_on_reset();
    const GteNclipSources src = {nclip_on, nclip_sxy, nclip_area, nclip_culling};
    // The sources are set for the whole GTE, so they are taken out again at the end, before src
    // goes out of scope and other tests run.
    gte_nclip_sources_for_test(&src);
    CPUState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    gte_write_ctrl(&cpu, 24, 160u << 16);
    gte_write_ctrl(&cpu, 25, 120u << 16);
    gte_write_ctrl(&cpu, 26, 1000);
    // The three screen points have y 0 and x 0, 10 and 20, so they lie on one line and the native
    // NCLIP result in data register 24 must be 0.
    gte_write_data(&cpu, 12, 0);
    gte_write_data(&cpu, 13, 10);
    gte_write_data(&cpu, 14, 20);
    for (uint8_t i = 17; i <= 19; ++i) gte_write_data(&cpu, i, 1000);
    gte_execute(&cpu, 0x1400006);  // NCLIP of a flat triangle: 0
    ASSERT_EQ(int32_t(gte_read_data(&cpu, 24)), 0);

    margin(0);
    EXPECT_EQ(psx_ws_nclip_branch(addr, blez, 0, 1), 1) << "no margin: the plain branch";
    margin(53);
    EXPECT_EQ(psx_ws_nclip_branch(addr, blez + 1, 0, 1), 1) << "not the site's word";
    // An NCLIP of 5 is already decided, so the branch keeps the given result and no rescue is
    // counted.
    EXPECT_EQ(psx_ws_nclip_branch(addr, blez, 5, 0), 0) << "a non-zero NCLIP keeps its decision";
    EXPECT_EQ(gpu_ws_native_wide_nclip_rescues(), 0u);
    // BLEZ would be taken on 0 and drop the triangle. All conditions hold here, namely the margin,
    // the matching word, the zero NCLIP and a positive precise area, so the answer turns from 1 to
    // 0 and the counter rises.
    EXPECT_EQ(psx_ws_nclip_branch(addr, blez, 0, 1), 0) << "zero NCLIP, positive precise: not taken";
    EXPECT_EQ(gpu_ws_native_wide_nclip_rescues(), 1u);
    gte_nclip_sources_for_test(nullptr);
    gte_power_on_reset();
}

}  // namespace
