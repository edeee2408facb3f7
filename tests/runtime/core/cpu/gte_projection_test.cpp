// GTE projection enhancements: aspect, dome and field-of-view factors, the
// sky-dome call sites, render view and pose, NCLIP rules and statistics, and
// the field-of-view configuration file.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/gte_enhance.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "tests/support/guest_exe.h"

namespace {

using namespace Kelvane::GTE;

constexpr uint32_t k_rtps = 0x0180001;

// The casts keep a negative x from running into the half that holds y.
uint32_t xy(int x, int y) { return (uint32_t)(uint16_t)x | ((uint32_t)(uint16_t)y << 16); }
// The cast to int16_t restores the sign: a low half of 0xFFFF reads as -1, not 65535.
int sx_of(uint32_t sxy) { return (int16_t)(sxy & 0xFFFF); }

// Identity rotation, no translation, centre (160, 120) and H 1000, so depth 1000 projects one unit
// to one pixel and depth 800 projects 100 units to 125 pixels. The enhancement settings are
// global, which is why the GTE is reset before and after each test.
struct Machine {
    CPUState cpu;
    Machine() {
        psx_cycles_reset_for_boot();
        gte_power_on_reset();
        std::memset(&cpu, 0, sizeof cpu);
        gte_write_ctrl(&cpu, 0, 0x1000);
        gte_write_ctrl(&cpu, 2, 0x1000);
        gte_write_ctrl(&cpu, 4, 0x1000);
        gte_write_ctrl(&cpu, 24, 160u << 16);
        gte_write_ctrl(&cpu, 25, 120u << 16);
        gte_write_ctrl(&cpu, 26, 1000);
    }
    ~Machine() { gte_power_on_reset(); }
    uint32_t project(int x, int y, int z, uint32_t r31 = 0) {
        gte_write_data(&cpu, 0, xy(x, y));
        gte_write_data(&cpu, 1, (uint32_t)z);
        // The projection finds its caller through r31; the dome sites and the dome probe depend on
        // it.
        cpu.gpr[31] = r31;
        gte_execute(&cpu, k_rtps);
        return gte_read_data(&cpu, 14);
    }
};

// The factor is the 4:3 aspect divided by the display's, (4 * den) / (3 * num) in lowest terms.
// For 16:9 that is 36/48 = 3/4, for 21:9 it is 36/63 = 4/7, and 3:4 gives 16/9, which widens.
// Aspects with a zero or negative term fall back to 1/1.
TEST(GteProjectionFactors, DisplayAspectGivesTheReducedHorizontalFactor) {
    struct Case {
        int num, den, result, xnum, xden;
    };
    const Case cases[] = {
        {16, 9, 4, 3, 4},  {4, 3, 1, 1, 1},  {0, 9, 0, 1, 1},   {16, 0, 1, 1, 1},
        {-16, 9, 0, 1, 1}, {21, 9, 7, 4, 7}, {16, 10, 6, 5, 6}, {3, 4, 9, 16, 9},
    };
    for (const Case& c : cases) {
        // 7:3 sets the factor 4/7, so a refused aspect that merely left the old factor in place
        // would be noticed.
        gte_set_display_aspect(7, 3);  // something else first
        // For the usable aspects the answer is the reduced denominator.
        EXPECT_EQ(gte_set_display_aspect(c.num, c.den), c.result) << c.num << ":" << c.den;
        EXPECT_EQ(g_ws_xnum, c.xnum) << c.num << ":" << c.den;
        EXPECT_EQ(g_ws_xden, c.xden) << c.num << ":" << c.den;
    }
}

// The dome factor is the inverse of the aspect factor, (3 * num) / (4 * den), stored without
// reduction: 16:9 gives 48/36. Equal terms, as for 4:3, are stored as 1/1, and so are unusable
// ones. INT32_MAX / 3 is the largest numerator whose triple, 2147483646, still fits an int; one
// more is refused.
TEST(GteProjectionFactors, DomeFactorIsKeptUnreduced) {
    struct Case {
        int on, num, den, result, dnum, dden;
    };
    const Case cases[] = {
        {1, 16, 9, 48, 48, 36}, {1, 4, 3, 1, 1, 1}, {0, 16, 9, 48, 48, 36}, {1, 0, 9, 1, 1, 1}, {1, 16, -9, 1, 1, 1},
        // A factor whose kept terms would pass an int is refused, as a debug request may ask for one.
        {1, INT32_MAX / 3, 9, 3 * (INT32_MAX / 3), 3 * (INT32_MAX / 3), 36},
        {1, INT32_MAX / 3 + 1, 9, 1, 1, 1}, {1, INT32_MAX, INT32_MAX / 4 + 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gte_ws_set_dome_expand(c.on, c.num, c.den), c.result);
        // The switch is stored as given, even when the factor is refused or the switch is 0.
        EXPECT_EQ(g_ws_dome_on, c.on);
        EXPECT_EQ(g_ws_dome_num, c.dnum);
        EXPECT_EQ(g_ws_dome_den, c.dden);
    }
}

// The effective H is h * num / den, held within 16 bits: 0x9000 doubled is 0x12000 and becomes
// 0xFFFF. A nonzero H does not shrink to 0, while H 0 stays 0. A scale with a zero or negative
// term leaves H unchanged.
TEST(GteProjectionFactors, EffectiveHIsScaledAndLimited) {
    struct Case {
        int num, den;
        uint32_t h, heff;
    };
    const Case cases[] = {
        {1, 1, 0x9000, 0x9000}, {2, 1, 0x9000, 0xFFFF}, {2, 1, 0x100, 0x200}, {1, 2, 1, 1},      {1, 3, 2, 1},
        {3, 2, 1000, 1500},     {2, 1, 0, 0},           {0, 1, 500, 500},     {5, -1, 500, 500}, {2, 3, 1001, 667},
    };
    for (const Case& c : cases) {
        // The setter answers 1 for every case here, including the scales that then have no effect.
        EXPECT_EQ(gte_set_fov_scale(c.num, c.den), 1);
        EXPECT_EQ(gte_h_scaled(c.h), c.heff) << c.num << "/" << c.den << " H " << c.h;
    }
    // There is no Machine in this test to reset the global scale, so it is put back by hand.
    gte_set_fov_scale(1, 1);
}

TEST(GteProjectionFactors, WiderFieldOfViewShrinksTheProjection) {
    Machine m;
    gte_set_fov_scale(1, 2);
    // H is effectively 500, so 100 shrinks to 50 and 50 to 25 around the centre (160, 120).
    EXPECT_EQ(m.project(100, 50, 1000), xy(210, 145));
    EXPECT_EQ(gte_read_ctrl(&m.cpu, 26), 1000u);  // the register keeps its value
}

TEST(GteProjectionFactors, SixteenByNineMovesAVertexAHundredRightToSeventyFive) {
    Machine m;
    EXPECT_EQ(sx_of(m.project(100, 0, 1000)), 260);
    gte_set_display_aspect(16, 9);
    // The factor acts on the distance from OFX, 100 * 3/4 = 75, and not on the screen coordinate
    // itself; y is left alone.
    EXPECT_EQ(m.project(100, 0, 1000), xy(235, 120));
    EXPECT_EQ(sx_of(m.project(-100, 0, 1000)), 85);
    // Still -100: the squeeze is applied on the way to the screen, so a guest that reads the
    // camera-space result sees the usual value.
    EXPECT_EQ(gte_read_data(&m.cpu, 9), 0xFFFFFF9Cu);  // IR1 is untouched
}

// Reads a little-endian word; the caller must keep at + 3 inside the vector. The top byte is cast
// first because shifting it by 24 as an int could reach the sign bit.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}

// Loads a small guest program by hand, runs it in the interpreter with the 16:9 factor set and
// reads the results it stored in RAM. This covers the path from guest instructions to the
// projection, where the other tests call the GTE directly.
TEST(GteProjectionFactors, GuestProgramProjectsWideWithTheSixteenByNineFactor) {
    const std::vector<uint8_t> exe = kelvane_test::read_file_bytes(kelvane_test::guest_exe_path("gte_basic"));
    // A PS-X EXE has a 2048-byte header, with the entry point at 0x10, the load address at 0x18
    // and the size at 0x1C. The program follows it, so a shorter file could not be read.
    ASSERT_GT(exe.size(), 2048u);
    const uint32_t entry = le32(exe, 0x10), load = le32(exe, 0x18), size = le32(exe, 0x1C);
    uint8_t* ram = memory_get_ram_ptr();
    // The load address is a mapped guest address; the mask keeps its offset within the 2 MB of
    // RAM.
    std::memcpy(ram + (load & 0x1FFFFF), exe.data() + 2048, size);
    uint32_t stop = 0;
    // Looks for 0x1000FFFF, a branch to itself, which is where the program ends up when it has
    // finished. Its address is the point at which the interpreter is to stop.
    for (uint32_t off = 0; off + 4 <= size && !stop; off += 4)
        if (le32(exe, 2048 + off) == 0x1000FFFFu) stop = load + off;
    ASSERT_NE(stop, 0u);
    gte_set_display_aspect(16, 9);
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    // The stack starts just below the top of RAM, as no loader has set it up here.
    cpu.gpr[29] = 0x801FFF00;
    ASSERT_EQ(dirty_ram_run_span(&cpu, entry, stop, 100000), 1);
    // Restored before the checks, so a failing one cannot leave the wide factor behind.
    gte_set_display_aspect(4, 3);
    // The program's results start at RAM offset 0x100. They are copied out with memcpy, so the
    // byte pointer needs no cast to a wider type.
    auto word = [&](uint32_t off) {
        uint32_t v;
        std::memcpy(&v, ram + 0x100 + off, 4);
        return v;
    };
    EXPECT_EQ(word(0), 0x007800A0u);  // on OFX: unchanged
    EXPECT_EQ(word(4), 0x007800EBu);  // 100 right of OFX -> 75
    EXPECT_EQ(word(8), 0x004600A0u);
    // -3750, which is 75 * 50 with its sign; unsqueezed, the triangle would give 100 * 50 = 5000.
    EXPECT_EQ(word(12), 0xFFFFF15Au);  // NCLIP of the narrower triangle
    EXPECT_EQ(word(20), 0u);
    // A plain run allocates neither the geometry cache nor the source table.
    EXPECT_EQ(gte_precision_tables_allocated(), 0);
}

// With suppression on, vertices beyond the threshold keep their normal width and nearer ones are
// still squeezed. The depth statistics cover the projections since they were last read.
TEST(GteProjectionFactors, SuppressExemptsFarVerticesAndCountsDepths) {
    Machine m;
    gte_set_display_aspect(16, 9);
    EXPECT_EQ(gte_ws_set_suppress(5), 1);
    EXPECT_EQ(gte_ws_set_far_threshold(900), 900);
    // 100 * 1000 / 800 is 125, and three quarters of that, 93.75, is cut to 93.
    EXPECT_EQ(sx_of(m.project(100, 0, 800)), 160 + 93);  // 125 px, times 3/4
    EXPECT_EQ(sx_of(m.project(100, 0, 1000)), 260);      // far: exempt
    int32_t mn, mx, n, far;
    gte_ws_get_sz_stats(&mn, &mx, &n, &far);
    EXPECT_EQ(mn, 800);
    EXPECT_EQ(mx, 1000);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(far, 1);
    // Reading the statistics also clears them, so a second read finds no vertices and the minimum
    // back at 0.
    gte_ws_get_sz_stats(&mn, &mx, &n, &far);
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(n, 0);
    // The sandbox projects the same but counts nothing.
    ASSERT_TRUE(gte_replay_side_effects_begin());
    EXPECT_EQ(sx_of(m.project(100, 0, 800)), 253);
    gte_replay_side_effects_end();
    gte_ws_get_sz_stats(nullptr, nullptr, &n, nullptr);
    EXPECT_EQ(n, 0);
}

// Vertices projected from a configured call site are widened by the dome factor, and those from
// other sites are squeezed by the aspect factor. The site is the address of the jal, which is r31
// - 8 because the delay slot lies between the call and the return address.
TEST(GteProjectionFactors, SkyDomeSiteConfiguredAtAGuestCallMatchesItsProjection) {
    Machine m;
    gte_set_display_aspect(16, 9);
    gte_ws_set_dome_expand(1, 16, 9);
    const uint32_t r31 = 0x80012350;  // returns past a jal at 0x80012348
    const uint32_t site = gte_call_site_of(r31);
    ASSERT_EQ(site, 0x00012348u);
    // Configured with the top bit set while the site computed from r31 has it clear; they match
    // because the configuration masks it.
    const uint32_t sites[1] = {0x80000000u | site};  // masked on configuration
    gte_ws_configure_dome_sites(sites, 1);
    // 100 * 48/36 is 133.33, cut to 133.
    EXPECT_EQ(sx_of(m.project(100, 0, 1000, r31)), 160 + 133);        // dome: 4/3
    EXPECT_EQ(sx_of(m.project(100, 0, 1000, r31 + 0x40)), 160 + 75);  // other site: 3/4
    EXPECT_EQ(sx_of(m.project(100, 0, 800, r31)), 160 + 125);         // near: neither
    // No site configured: a caller with r31 = 0 used to stand for every site.
    gte_ws_configure_dome_sites(sites, 0);
    // With a count of 0 the array is ignored and the former site is squeezed like the others, 160
    // + 75.
    EXPECT_EQ(sx_of(m.project(100, 0, 1000, r31)), 235);
    const uint32_t zero_site[1] = {k_gte_no_site};
    gte_ws_configure_dome_sites(zero_site, 1);
    EXPECT_EQ(sx_of(m.project(100, 0, 1000, r31)), 235);
    // A caller whose r31 is 0 has no site and matches only when that value is configured; 160 +
    // 133 is 293.
    EXPECT_EQ(sx_of(m.project(100, 0, 1000, 0)), 293);
}

// The probe collects vertices at or beyond its depth threshold, one slot for each call site, with
// the number seen and the largest depth.
TEST(GteProjectionFactors, DomeProbeFilesVerticesUnderTheirCallSite) {
    Machine m;
    gte_dome_probe(1, 900);
    m.project(1, 0, 1000, 0x80012350);
    m.project(1, 0, 3000, 0x80012350);
    m.project(1, 0, 950, 0x80020008);
    m.project(1, 0, 800, 0x80030008);  // below the threshold
    uint32_t sites[4], counts[4];
    int32_t largest[4];
    ASSERT_EQ(gte_dome_probe_dump(sites, counts, largest, 4), 2);
    // 0x80012350 - 8 without the top bit. Two vertices came from here, so the slot counts 2 and
    // keeps the larger depth, 3000.
    EXPECT_EQ(sites[0], 0x00012348u);
    EXPECT_EQ(counts[0], 2u);
    EXPECT_EQ(largest[0], 3000);
    EXPECT_EQ(sites[1], 0x00020000u);
    // The answer is the number of entries written, so it is limited by the room the caller offers.
    EXPECT_EQ(gte_dome_probe_dump(sites, counts, largest, 1), 1);
    // 48 slots: the 49th site finds none.
    gte_dome_probe(1, 0);
    // Return addresses 16 bytes apart give 49 different sites, one more than there are slots. The
    // last is dropped and pushes no earlier one out.
    for (uint32_t i = 0; i < 49; ++i) m.project(1, 0, 1000, 0x80100008 + 16 * i);
    // All three arrays may be null when only the count is wanted.
    EXPECT_EQ(gte_dome_probe_dump(nullptr, nullptr, nullptr, 100), 48);
}

// An identity matrix leaves the rotation flag off, so the rotation step is skipped, but the pose's
// view offset is still added to the camera-space vertex: 100 + 10 + 160 = 270.
TEST(GteProjectionPose, IdentityPoseDoesNotRotateButAddsItsView) {
    Machine m;
    GteRenderPose pose = {};
    pose.enabled = 1;
    const int32_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    std::memcpy(pose.m, identity, sizeof identity);
    pose.view[0] = 10;
    gte_render_pose_set(&pose);
    EXPECT_FALSE(g_render_rotate);
    EXPECT_EQ(m.project(100, 50, 1000), xy(270, 170));
    int32_t view[3];
    gte_render_view_get(view);
    EXPECT_EQ(view[0], 10);
    const int32_t moved[3] = {0, -20, 0};
    // Setting the view replaces the offset inside the current pose and does not add to it. The 10
    // in x is gone, and y becomes 50 - 20 + 120 = 150.
    gte_render_view_set(moved);
    GteRenderPose back;
    gte_render_pose_get(&back);
    EXPECT_EQ(back.view[1], -20);
    EXPECT_EQ(m.project(100, 50, 1000), xy(260, 150));
}

// A quarter turn about z in 4.12, so x becomes -y and y becomes x. The view offset is added after
// the rotation, which gives depth 2000.
TEST(GteProjectionPose, RotatedPoseTurnsTheCameraSpaceVertex) {
    Machine m;
    GteRenderPose pose = {};
    pose.enabled = 1;
    const int32_t quarter[9] = {0, -4096, 0, 4096, 0, 0, 0, 0, 4096};
    std::memcpy(pose.m, quarter, sizeof quarter);
    pose.view[2] = 1000;
    gte_render_pose_set(&pose);
    EXPECT_TRUE(g_render_rotate);
    // (100, 50, 1000) -> (-50, 100, 1000 + 1000)
    const uint32_t sxy = m.project(100, 50, 1000);
    // Registers 25 and 27 are MAC1 and MAC3, so the pose changes the camera-space results
    // themselves and not just the screen point.
    EXPECT_EQ(gte_read_data(&m.cpu, 25), (uint32_t)-50);
    EXPECT_EQ(gte_read_data(&m.cpu, 27), 2000u);
    EXPECT_EQ(sxy, gte_read_data(&m.cpu, 14));
    // The matrix is still a quarter turn, but a disabled pose must not rotate.
    pose.enabled = 0;
    gte_render_pose_set(&pose);
    EXPECT_FALSE(g_render_rotate);
}

// The area is a product of two 16.16 numbers, so one whole unit is 1 << 32. It is rounded to the
// nearest integer with halves away from zero, 2.5 to 3 and -2.5 to -3. A nonzero area that would
// round to 0 becomes 1 or -1, so its sign is not lost, and large ones are limited to 31 bits.
TEST(GteProjectionNclip, PreciseAreaRoundsToWholePixelsAtLeastOne) {
    struct Case {
        int64_t area, value;
    };
    const int64_t px = 1LL << 32;
    const Case cases[] = {
        {px * 3 / 10, 1}, {-px * 3 / 10, -1}, {px * 5 / 2, 3},         {-px * 5 / 2, -3},
        {px * 12 / 5, 2}, {px * 7, 7},        {INT64_MAX, 0x7FFFFFFF}, {INT64_MIN + 1, -0x7FFFFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(nclip_precise_value(c.area), c.value) << c.area;
}

// Checks when precise vertices may stand in for native ones. agree asks whether the precise
// positions reduce to the native pixels, clamping included; inside asks whether the native points
// stay clear of the screen limits; saturated reports a vertex that was clamped. Depth matters as
// well: 2 * 400 is below an H of 1000, where the GTE's division overflows, so that triangle fails
// both tests.
TEST(GteProjectionNclip, ClassifyAgreementEdgesAndSaturation) {
    struct Case {
        const char* name;
        int32_t px[3], py[3], sx[3], sy[3];
        uint32_t sz[3];
        uint32_t heff;
        bool agree, inside, saturated;
    };
    // One pixel in 16.16. The small additions of 5 and 9 in the first case are fractions that must
    // not disturb the agreement.
    const int32_t u = 1 << 16;
    const Case cases[] = {
        {"exact",
         {10 * u, 20 * u + 5, 15 * u},
         {5 * u, 5 * u, 30 * u + 9},
         {10, 20, 15},
         {5, 5, 30},
         {900, 900, 900},
         1000,
         true,
         true,
         false},
        {"x differs",
         {10 * u, 21 * u, 15 * u},
         {5 * u, 5 * u, 30 * u},
         {10, 20, 15},
         {5, 5, 30},
         {900, 900, 900},
         1000,
         false,
         true,
         false},
        {"saturated right",
         {1100 * u, 20 * u, 15 * u},
         {5 * u, 5 * u, 30 * u},
         {1023, 20, 15},
         {5, 5, 30},
         {900, 900, 900},
         1000,
         true,
         false,
         true},
        {"saturated left",
         {-1200 * u, 20 * u, 15 * u},
         {5 * u, 5 * u, 30 * u},
         {-1024, 20, 15},
         {5, 5, 30},
         {900, 900, 900},
         1000,
         true,
         false,
         true},
        {"too near the eye",
         {10 * u, 20 * u, 15 * u},
         {5 * u, 5 * u, 30 * u},
         {10, 20, 15},
         {5, 5, 30},
         {900, 400, 900},
         1000,
         false,
         false,
         false},
        {"zero depth",
         {10 * u, 20 * u, 15 * u},
         {5 * u, 5 * u, 30 * u},
         {10, 20, 15},
         {5, 5, 30},
         {900, 900, 0},
         1000,
         false,
         false,
         false},
        {"far outside",
         {5000 * u, 20 * u, 15 * u},
         {5 * u, 5 * u, 30 * u},
         {1023, 20, 15},
         {5, 5, 30},
         {900, 900, 900},
         1000,
         false,
         false,
         false},
        {"edge y",
         {10 * u, 20 * u, 15 * u},
         {-1024 * u, 5 * u, 30 * u},
         {10, 20, 15},
         {-1024, 5, 30},
         {900, 900, 900},
         1000,
         true,
         false,
         false},
    };
    for (const Case& c : cases) {
        const NclipVerdict v = nclip_classify(c.px, c.py, c.sx, c.sy, c.sz, c.heff);
        EXPECT_EQ(v.agree, c.agree) << c.name;
        EXPECT_EQ(v.inside, c.inside) << c.name;
        // saturated is compared only together with agree, since on a mismatch its value carries no
        // meaning.
        EXPECT_EQ(v.agree && v.saturated, c.agree && c.saturated) << c.name;
    }
}

// Precise inputs for the NCLIP tests: each slot's precise position is its
// native one moved by s_nudge (16.16), and the PGXP area is s_area.
int32_t s_nudge_x[3], s_nudge_y[3];
// Has 32 fraction bits; 0 makes nclip_precise report that it has no area.
int64_t s_area;
int s_culling;
int on(void) { return 1; }
// Answers for slots 0 to 2, the vertices in registers 12 to 14. The native half is multiplied by
// 65536 instead of shifted, since it may be negative.
int sxy_checked(uint32_t slot, uint32_t sxy, int32_t, int32_t* x, int32_t* y) {
    *x = (int32_t)(int16_t)(sxy & 0xFFFF) * 65536 + s_nudge_x[slot];
    *y = (int32_t)(int16_t)(sxy >> 16) * 65536 + s_nudge_y[slot];
    return 1;
}
int nclip_precise(const uint32_t*, int64_t* area) {
    *area = s_area;
    return s_area != 0;
}
// Read at each call, so a test can change s_culling after the sources are installed.
int culling(void) { return s_culling; }

// A Machine whose NCLIP takes its precise data from the functions above. The base constructor
// resets the GTE first, then the shared inputs are cleared and the sources installed. Tests must
// therefore set their nudges and area after building one.
struct PreciseNclip : Machine {
    PreciseNclip() {
        std::memset(s_nudge_x, 0, sizeof s_nudge_x);
        std::memset(s_nudge_y, 0, sizeof s_nudge_y);
        s_area = 0;
        s_culling = 0;
        const GteNclipSources src = {on, sxy_checked, nclip_precise, culling};
        gte_nclip_sources_for_test(&src);
    }
    ~PreciseNclip() { gte_nclip_sources_for_test(nullptr); }
    int32_t nclip(uint32_t a, uint32_t b, uint32_t c) {
        gte_write_data(&cpu, 12, a);
        gte_write_data(&cpu, 13, b);
        gte_write_data(&cpu, 14, c);
        // Registers 17 to 19 are SZ1 to SZ3. Depth 1000 with H 1000 is far enough from the eye for
        // the precise vertices to be accepted.
        for (uint8_t i = 17; i <= 19; ++i) gte_write_data(&cpu, i, 1000);
        gte_execute(&cpu, 0x1400006);
        return (int32_t)gte_read_data(&cpu, 24);
    }
};

// All three points lie on one line, so the native area is 0, yet half a pixel in y on the third
// makes the precise area 10 * 0.5 = 5. That positive answer holds only for the NCLIP just
// executed.
TEST(GteProjectionNclip, ZeroAreaWithMatchingPreciseVerticesIsSafeUntilTheNextCommand) {
    PreciseNclip m;
    s_nudge_y[2] = 0x8000;  // half a pixel down: positive precise area
    ASSERT_EQ(m.nclip(xy(0, 0), xy(10, 0), xy(20, 0)), 0);
    EXPECT_TRUE(gte_nclip_zero_positive(0, 0x4000));
    EXPECT_FALSE(gte_nclip_zero_positive(1, 0x4000));  // skipped
    EXPECT_EQ(gte_nclip_exact_sign(0, 0x4000), 1);
    gte_execute(&m.cpu, 0x158002D);  // AVSZ3
    EXPECT_FALSE(gte_nclip_zero_positive(0, 0x4000));
    // A register write forgets it too.
    ASSERT_EQ(m.nclip(xy(0, 0), xy(10, 0), xy(20, 0)), 0);
    // Writes the value the register already holds: the write itself drops the result, whether or
    // not anything changes.
    gte_write_ctrl(&m.cpu, 26, 1000);
    EXPECT_FALSE(gte_nclip_zero_positive(0, 0x4000));
    // A vertex whose integer part differs from its native one is not safe.
    s_nudge_x[1] = 0x10000;
    ASSERT_EQ(m.nclip(xy(0, 0), xy(10, 0), xy(20, 0)), 0);
    EXPECT_FALSE(gte_nclip_zero_positive(0, 0x4000));
    uint64_t hits, fallbacks, disagree;
    gte_nclip_precise_stats(&hits, &fallbacks, &disagree);
    EXPECT_EQ(hits, 3u);
    EXPECT_EQ(fallbacks, 0u);
    EXPECT_EQ(disagree, 3u);  // precise positive against e = 0, three times
    NclipStatSlot slots[4];
    ASSERT_EQ(gte_nclip_func_stats(slots, 4), 1);
    EXPECT_EQ(slots[0].calls, 3u);
}

// A clamped vertex can still give the sign of the real, wider triangle. Here the native area is 10
// * 50 - 1023 * 100 = -101800 and with x 1223 it is -121800, so both are negative.
TEST(GteProjectionNclip, SaturatedVertexGivesTheNativeWideSign) {
    PreciseNclip m;
    s_nudge_x[2] = 200 << 16;  // really at x 1223, saturated to 1023
    const int32_t e = m.nclip(xy(0, 0), xy(10, 100), xy(1023, 50));
    int sign = 0;
    ASSERT_TRUE(gte_nclip_native_wide_sign(e, &sign));
    EXPECT_EQ(sign, e > 0 ? 1 : -1);
    // The query is keyed by the native value, so a caller asking with another e is not given this
    // triangle's sign.
    EXPECT_FALSE(gte_nclip_native_wide_sign(e + 1, &sign));
    m.nclip(xy(0, 0), xy(10, 0), xy(20, 5));
    EXPECT_FALSE(gte_nclip_native_wide_sign(e, &sign));
    // The result before the latest one stays available through a separate query until the timeline
    // is invalidated.
    EXPECT_TRUE(gte_nclip_native_wide_previous_sign(e, &sign));
    gte_precision_timeline_invalidate();
    EXPECT_FALSE(gte_nclip_native_wide_previous_sign(e, &sign));
}

// With culling on, a precise sign that differs from the native one replaces MAC0 with the rounded
// precise area. With culling off, or without a precise area, the native value stands.
TEST(GteProjectionNclip, PgxpCullingReplacesADisagreeingSign) {
    struct Case {
        int64_t area;
        int culling;
        int32_t mac0;
    };
    const int64_t px2 = 1LL << 32;
    const Case cases[] = {
        {px2 * 3 / 10, 1, 1},  // +0.3 against 0: raised to +1
        {px2 * 3 / 10, 0, 0},  // culling off: noted only
        {-px2 * 7, 1, -7},
        {0, 1, 0},  // no precise area
    };
    for (const Case& c : cases) {
        PreciseNclip m;
        gte_geometry_correction_set(1);
        // Set after the PreciseNclip is built, because its constructor clears both inputs.
        s_area = c.area;
        s_culling = c.culling;
        EXPECT_EQ(m.nclip(xy(0, 0), xy(10, 0), xy(20, 0)), c.mac0) << c.area << " " << c.culling;
    }
    // Same sign as the native value: left alone.
    PreciseNclip m;
    gte_geometry_correction_set(1);
    s_area = px2 * 1000;
    s_culling = 1;
    // The precise area of 1000 has the same sign as the native 100, so the guest keeps its own
    // magnitude.
    EXPECT_EQ(m.nclip(xy(0, 0), xy(10, 0), xy(0, 10)), 100);
}

// Without precise data the sign queries either decline or go by the native value they are handed:
// -7 gives -1 although MAC0 holds 100. Each such answer is counted as a fallback under its site.
TEST(GteProjectionNclip, WithoutPreciseDataEveryQueryFallsBackToTheNativeValue) {
    Machine m;
    gte_write_data(&m.cpu, 12, xy(0, 0));
    gte_write_data(&m.cpu, 13, xy(10, 0));
    gte_write_data(&m.cpu, 14, xy(0, 10));
    gte_execute(&m.cpu, 0x1400006);
    EXPECT_EQ(gte_read_data(&m.cpu, 24), 100u);
    // A recognisable value: a query that declines must leave the output as it was.
    int sign = 9;
    EXPECT_FALSE(gte_nclip_native_wide_sign(100, &sign));
    EXPECT_FALSE(gte_nclip_native_wide_previous_sign(100, &sign));
    EXPECT_EQ(sign, 9);
    EXPECT_FALSE(gte_nclip_zero_positive(0, 0x1000));
    EXPECT_EQ(gte_nclip_exact_sign(100, 0x1000), 1);
    EXPECT_EQ(gte_nclip_exact_sign(-7, 0x1000), -1);
    EXPECT_EQ(gte_nclip_exact_sign(0, 0x2000), 0);
    NclipStatSlot slots[4];
    ASSERT_EQ(gte_nclip_site_stats(slots, 4), 2);
    // The table's order is not part of what is tested, so the slot is picked by its key.
    const NclipStatSlot& a = slots[0].key == 0x1000 ? slots[0] : slots[1];
    EXPECT_EQ(a.calls, 3u);
    EXPECT_EQ(a.events[0], 0u);  // no overrides
    EXPECT_EQ(a.events[1], 3u);  // three fallbacks
    EXPECT_EQ(gte_nclip_exact_enabled(), 1);
    gte_nclip_exact_set_enabled(0);
    EXPECT_EQ(gte_nclip_exact_enabled(), 0);
}

// The site table has 256 slots. Of 300 different keys the last 44 find no room; they are dropped
// and counted, and keys already stored go on being counted.
TEST(GteProjectionNclip, FullStatisticsTableDropsAndCounts) {
    Machine m;
    for (uint32_t site = 1; site <= 300; ++site) gte_nclip_exact_sign(1, site * 77);
    // 77 is the key of the first site, 1 * 77, so its slot now has two calls.
    gte_nclip_exact_sign(1, 77);  // an existing key still finds its slot
    uint32_t fd = 9, sd = 0;
    gte_nclip_stats_dropped(&fd, &sd);
    EXPECT_EQ(fd, 0u);
    EXPECT_EQ(sd, 44u);
    std::vector<NclipStatSlot> all(300);
    ASSERT_EQ(gte_nclip_site_stats(all.data(), 300), 256);
    uint32_t calls77 = 0;
    for (const auto& s : all)
        if (s.key == 77) calls77 = s.calls;
    EXPECT_EQ(calls77, 2u);
    EXPECT_EQ(gte_nclip_site_stats(all.data(), 3), 3);
    // Clears the slots and the dropped counts alike.
    gte_nclip_stats_reset();
    EXPECT_EQ(gte_nclip_site_stats(all.data(), 300), 0);
    gte_nclip_stats_dropped(nullptr, &sd);
    EXPECT_EQ(sd, 0u);
    // The sandbox records nothing.
    ASSERT_TRUE(gte_replay_side_effects_begin());
    gte_nclip_exact_sign(1, 5);
    gte_replay_side_effects_end();
    EXPECT_EQ(gte_nclip_site_stats(all.data(), 300), 0);
}

// The scale is taken from the [video] table if it is a number above 0 and at most 8, whole numbers
// included. A bad value or a broken file gives 1.0 and one line on stderr, while an absent key
// gives 1.0 without a word.
TEST(GteProjectionConfig, FovScaleValuesFromTheVideoTable) {
    struct Case {
        const char* text;
        double value;
        // An empty string stands for any message: it is found in every text, so only the fixed
        // start and end of the line are checked, as for the unclosed table header.
        const char* message;  // null: silent
    };
    const Case cases[] = {
        {"[video]\nfov_scale = 1.25\n", 1.25, nullptr},
        {"[video]\nfov_scale = 8\n", 8.0, nullptr},
        {"[video]\nfov_scale = 2\n", 2.0, nullptr},
        {"[video]\nfov_scale = 0\n", 1.0, "must be > 0 and <= 8"},
        {"[video]\nfov_scale = 9.5\n", 1.0, "must be > 0 and <= 8"},
        {"[video]\nfov_scale = -1.0\n", 1.0, "must be > 0 and <= 8"},
        {"[video]\nfov_scale = nan\n", 1.0, "must be > 0 and <= 8"},
        {"[video]\nfov_scale = inf\n", 1.0, "must be > 0 and <= 8"},
        {"[video]\nfov_scale = \"wide\"\n", 1.0, "must be a number"},
        {"[video]\nfov_scale = true\n", 1.0, "must be a number"},
        {"[video]\nwidth = 3\n", 1.0, nullptr},
        {"[audio]\nfov_scale = 3\n", 1.0, nullptr},
        {"[video\nfov_scale = 3\n", 1.0, ""},
    };
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kelvane_fov_" + std::to_string(::getpid()) + ".toml")).string();
    for (const Case& c : cases) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(c.text, f);
        std::fclose(f);
        testing::internal::CaptureStderr();
        const double v = psx_projection_scale_load_config(path.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        // Exact comparison is fine here, as 1.25, 8, 2 and 1 have exact binary forms.
        EXPECT_EQ(v, c.value) << c.text;
        if (!c.message) {
            EXPECT_EQ(err, "") << c.text;
        } else {
            const std::string head = "kelvane: [video] fov_scale ignored (";
            // rfind with position 0 can match only at the start, so this tests for a prefix.
            EXPECT_EQ(err.rfind(head, 0), 0u) << err;
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
            EXPECT_NE(err.find("); using 1.0 (faithful)\n"), std::string::npos) << err;
            // The first line break must be the last character, which rules out a second line.
            EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        }
    }
    // Besides cleaning up, this turns path into the name of a missing file, the first case of the
    // loop below; the others are an empty name and a null pointer.
    std::remove(path.c_str());
    // No game file is no error: nothing is said.
    for (const char* none : {path.c_str(), "", static_cast<const char*>(nullptr)}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(psx_projection_scale_load_config(none), 1.0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

}  // namespace
