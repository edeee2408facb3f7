// GPU, PGXP, GPU-history and GTE commands in-process: the display and drawing
// state the GPU was given, the option switches and their re-derived enable,
// the ring filters and their order, shadow slots, the histories and the
// shaded-quad capture, and the empty GP0 and GTE rings.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_server.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_diag.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/pgxp/pgxp_internal.h"
#include "tests/debug/run_command.h"
#include "tests/support/power_on.h"

namespace {

using json_lite::Value;
using rings_test::raw;
using rings_test::run;

// Packs a vertex the way GP0 expects it, y in the high half and x in the low half. The mask on x
// keeps a negative x from spilling its sign bits into y. For example xy(30, 25) is 0x0019001E.
uint32_t xy(int x, int y) { return uint32_t(y) << 16 | (uint32_t(x) & 0xFFFFu); }

// Each test starts from powered-on state with an initialised GPU, because several tests compare
// exact totals such as nine GP0 writes or 300 reads. The same reset runs again afterwards so that
// switched options and counters do not reach the next suite in the process.
class GpuCommands : public testing::Test {
protected:
    void SetUp() override {
        kelvane_test::power_on_all();
        gpu_init();
    }
    void TearDown() override {
        // A test may have given the server the address of a CPUState on its own stack, so the
        // pointer is dropped before anything else runs.
        debug_server_set_cpu(nullptr);
        pgxp_set_enabled(0);
        kelvane_test::power_on_all();
    }
    static void gp0(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) gpu_write_gp0(w);
    }
    // Builds a triangle whose vertices step 10 right and 5 down, so it spans x0 to x0 + 20 and y0
    // to y0 + 10. The filter cases depend on these spans. Each field gets its own recognisable
    // value, so a reply that swaps two columns fails.
    static PgxpTriDetail tri(uint32_t frame, uint8_t pass, int16_t x0, int16_t y0) {
        PgxpTriDetail t{};
        t.frame = frame;
        t.packet = 0x80100000u + frame * 16;
        t.opcode = 0x20;
        t.pass = pass;
        for (int v = 0; v < 3; ++v) {
            t.index[v] = uint8_t(1 + v);
            t.x[v] = int16_t(x0 + 10 * v);
            t.y[v] = int16_t(y0 + 5 * v);
            t.word[v] = xy(t.x[v], t.y[v]);
            // 16.16 fixed point with half a pixel added on x only, which tells x16 apart from both
            // x and y16. A vertex at x = 30 becomes 30 * 65536 + 0x8000, or 30.5.
            t.x16[v] = t.x[v] * 65536 + 0x8000;
            t.y16[v] = t.y[v] * 65536;
            t.result[v] = 1;
            t.z[v] = 0xFFFF;
        }
        return t;
    }
};

TEST_F(GpuCommands, StateShowsTheDisplayAreaDrawAreaAndCommandCounts) {
    gpu_write_gp1(0x05000000u | (64u << 10) | 320u);  // display start 320, 64
    gpu_write_gp1(0x03000000u);                       // display on
    gp0({0xE3000000u | (8u << 10) | 16u});            // draw area top-left 16, 8
    gp0({0xE4000000u | (200u << 10) | 300u});         // bottom-right 300, 200
    // The offsets are signed 11-bit fields. Masking -4 with 0x7FF gives 0x7FC, and the reply has
    // to sign-extend it back to -4 rather than show 2044.
    gp0({0xE5000000u | (uint32_t(0x7FF & -4) << 11) | 7u});
    gp0({0x28FF0000u, xy(0, 0), xy(10, 0), xy(0, 10), xy(10, 10)});
    gp0({0x00000000u});
    const Value v = run("{\"cmd\":\"gpu_state\",\"id\":1}");
    EXPECT_EQ(v["display_x"].num, 320);
    EXPECT_EQ(v["display_y"].num, 64);
    EXPECT_EQ(v["depth"].num, 15);
    EXPECT_EQ(v["depth24"].num, 0);
    EXPECT_EQ(v["disabled"].num, 0);
    ASSERT_EQ(v["draw_area"].items.size(), 4u);
    EXPECT_EQ(v["draw_area"][0].num, 16);
    EXPECT_EQ(v["draw_area"][1].num, 8);
    EXPECT_EQ(v["draw_area"][2].num, 300);
    EXPECT_EQ(v["draw_area"][3].num, 200);
    EXPECT_EQ(v["draw_offset"][0].num, 7);
    EXPECT_EQ(v["draw_offset"][1].num, -4);
    // Nine words make only five commands: three environment words, one five-word quad and one
    // no-op. The writes counter counts words, while the three counters below count commands. The
    // two GP1 writes are in neither.
    EXPECT_EQ(v["gp0_writes"].num, 9);
    EXPECT_EQ(v["gp0_draw"].num, 1);
    EXPECT_EQ(v["gp0_env"].num, 3);
    EXPECT_EQ(v["gp0_nop"].num, 1);
    EXPECT_EQ(v["gpustat"].str.size(), 10u);
    EXPECT_TRUE(v["vertical_split"].has("right_age"));
    for (const char* key : {"auto_ui", "aspect_cone", "terrain_angle", "backdrop"}) EXPECT_TRUE(v["ws"].has(key)) << key;
    EXPECT_EQ(v["ws"]["aspect_cone"]["queue_highwater"].items.size(), 3u);
    EXPECT_EQ(v["ws"]["squash"].items.size(), 2u);

    const Value ops = run("{\"cmd\":\"gpu_opcodes\",\"id\":2}");
    // Opcodes are keyed by hex text, and one that was not sent is left out instead of being listed
    // with a zero.
    EXPECT_EQ(ops["opcodes"]["0x28"].num, 1);
    EXPECT_EQ(ops["opcodes"]["0xE3"].num, 1);
    EXPECT_FALSE(ops["opcodes"].has("0x38"));
}

TEST_F(GpuCommands, PgxpOptionsApplyInOrderAndNoKeysChangeNothing) {
    // A tolerance set directly through the runtime shows that the command reads the live value.
    // The two queries share an id so that their replies can be compared byte for byte, which shows
    // that a request without option keys changes nothing.
    pgxp_set_tolerance(2.0f);
    const std::string before = raw("{\"cmd\":\"pgxp\",\"id\":3}");
    EXPECT_EQ(raw("{\"cmd\":\"pgxp\",\"id\":3}"), before);
    Value v = run("{\"cmd\":\"pgxp\",\"id\":3}");
    EXPECT_EQ(v["enabled"].num, 0);
    EXPECT_NEAR(v["tolerance"].num, 2.0, 1e-9);

    // Geometry alone re-derives the enable and leaves texture correction off.
    v = run("{\"cmd\":\"pgxp\",\"id\":4,\"geometry\":1}");
    EXPECT_EQ(v["enabled"].num, 1);
    // Asks the runtime's own getters as well as the reply, so a command that only echoed its input
    // would fail here.
    EXPECT_EQ(gte_geometry_correction_enabled(), 1);
    EXPECT_EQ(gpu_texture_correction_enabled(), 0);

    // The rows run in order and share state. "off" is not a number and leaves the tolerance alone,
    // so it expects the 0.5 set by the row before it; moving that row changes its expected value.
    // Quoted numbers, a leading dot and negative values are accepted as they are.
    const struct {
        const char* tolerance;
        double expected;
    } cases[] = {{"\"0.5\"", 0.5}, {"\"off\"", 0.5}, {"1.25", 1.25}, {"-0.75", -0.75}, {".5", 0.5}, {"3", 3.0}};
    for (const auto& c : cases) {
        v = run(std::string("{\"cmd\":\"pgxp\",\"id\":5,\"tolerance\":") + c.tolerance + "}");
        EXPECT_NEAR(v["tolerance"].num, c.expected, 1e-9) << c.tolerance;
    }
    v = run("{\"cmd\":\"pgxp\",\"id\":6,\"cpu_mode\":1,\"culling\":5,\"position_fallback\":0,\"preserve_projection\":-1}");
    // The options are switches, not numbers: a culling value of 5 reads back as 1.
    EXPECT_EQ(v["cpu_mode"].num, 1);
    EXPECT_EQ(v["culling"].num, 1);
    EXPECT_EQ(v["position_fallback"].num, 0);
    for (const char* key : {"config", "area", "fill", "threshold", "present"})
        EXPECT_TRUE(v["depth_clear_reasons"].has(key)) << key;

    // Geometry is still on from request 4, since requests that leave out a key keep its earlier
    // setting. The second command must report the same switches.
    const Value g = run("{\"cmd\":\"geom_correction\",\"id\":7}");
    EXPECT_EQ(g["geometry_correction"].num, 1);
    EXPECT_EQ(g["texture_correction"].num, 0);
    EXPECT_EQ(g["pgxp"]["cpu_mode"].num, 1);
    EXPECT_TRUE(g["pgxp"].has("nclip_corrected"));
    EXPECT_TRUE(g["pgxp"]["word"].has("no_z"));
    EXPECT_TRUE(g["texcorr"].has("no_depth"));

    // One request turns geometry off and texture on. Either one is enough to keep the enable at 1,
    // so it drops only when the next request turns texture off too. The cpu_mode set in request 6
    // does not hold it up.
    v = run("{\"cmd\":\"pgxp\",\"id\":8,\"geometry\":0,\"texture\":1}");
    EXPECT_EQ(gpu_texture_correction_enabled(), 1);
    EXPECT_EQ(v["enabled"].num, 1);
    v = run("{\"cmd\":\"pgxp\",\"id\":9,\"texture\":0}");
    EXPECT_EQ(v["enabled"].num, 0);
}

TEST_F(GpuCommands, TriangleRingFiltersSelectNewestAndPrintOldestFirst) {
    EXPECT_EQ(raw("{\"cmd\":\"pgxp_tri_ring\",\"id\":10}"), "{\"id\":10,\"ok\":true,\"total\":0,\"count\":0,\"tris\":[]}\n");
    // Frames 1..6; frame 4 in a render pass; frame 5 at the far right.
    for (uint32_t f = 1; f <= 6; ++f) {
        // Frame f covers x from 10f to 10f + 20, except frame 5, which covers 600 to 620. They
        // share y 20 to 30 and pass 0, so the filter for pass 1 finds nothing.
        const PgxpTriDetail t = tri(f, 0, int16_t(f == 5 ? 600 : 10 * f), int16_t(20));
        pgxp_note_triangle_detail(&t);
    }
    // An area filter accepts a triangle that lies only partly inside. With x 0 to 25, frame 1 (10
    // to 30) and frame 2 (20 to 40) match, while frame 3 starts at 30. A y bound without x0 is
    // ignored, which is why y0 500 alone still returns six. A count of 0 is raised to 1 and keeps
    // the newest entry, and filters combine, so frame 6 with x0 500 is empty.
    const struct {
        const char* keys;
        std::vector<int> frames;
    } cases[] = {
        {"", {1, 2, 3, 4, 5, 6}},
        {",\"count\":2", {5, 6}},
        {",\"count\":0", {6}},
        {",\"count\":99999999", {1, 2, 3, 4, 5, 6}},
        {",\"frame\":3", {3}},
        {",\"pass\":1", {}},
        {",\"pass\":256", {1, 2, 3, 4, 5, 6}},
        {",\"x0\":500", {5}},
        {",\"x0\":0,\"x1\":25", {1, 2}},
        {",\"y0\":500", {1, 2, 3, 4, 5, 6}},
        {",\"x0\":0,\"y0\":21,\"y1\":29", {1, 2, 3, 4, 5, 6}},
        {",\"x0\":0,\"y0\":31", {}},
        {",\"frame\":6,\"x0\":500", {}},
    };
    for (const auto& c : cases) {
        const Value v = run(std::string("{\"cmd\":\"pgxp_tri_ring\",\"id\":11") + c.keys + "}");
        // The total ignores the filters, while count is the number of entries actually listed.
        EXPECT_EQ(v["total"].num, 6) << c.keys;
        ASSERT_EQ(v["tris"].items.size(), c.frames.size()) << c.keys;
        EXPECT_EQ(v["count"].num, double(c.frames.size())) << c.keys;
        for (size_t i = 0; i < c.frames.size(); ++i) EXPECT_EQ(v["tris"][i]["f"].num, c.frames[i]) << c.keys;
    }
    const Value v = run("{\"cmd\":\"pgxp_tri_ring\",\"id\":12,\"frame\":2}");
    // Frame 2 starts at (20, 20), so its second vertex is (30, 25). The eight columns are index,
    // packed word, x, y, x16, y16, result and z.
    const Value& t = v["tris"][0];
    EXPECT_EQ(t["a"].str, "0x80100020");
    EXPECT_EQ(t["op"].str, "0x20");
    ASSERT_EQ(t["v"].items.size(), 3u);
    ASSERT_EQ(t["v"][1].items.size(), 8u);
    EXPECT_EQ(t["v"][1][0].num, 2);
    EXPECT_EQ(t["v"][1][1].str, "0x0019001E");
    EXPECT_EQ(t["v"][1][2].num, 30);
    EXPECT_EQ(t["v"][1][3].num, 25);
    EXPECT_EQ(t["v"][1][4].num, 30 * 65536 + 0x8000);
    EXPECT_EQ(t["v"][1][5].num, 25 * 65536);
    EXPECT_EQ(t["v"][1][6].num, 1);
    EXPECT_EQ(t["v"][1][7].num, 65535);
}

TEST_F(GpuCommands, StoreRingFiltersAndMissRingCount) {
    pgxp_set_enabled(1);
    pgxp_store_ring_record(1);  // as the server's start turns it on
    uint32_t capacity = 0;
    const uint64_t before = pgxp_store_ring(nullptr, &capacity);
    ASSERT_GT(capacity, 0u);
    // Stores at 0x80010000 + 4k from pc 0x100 or 0x200.
    for (uint32_t k = 0; k < 8; ++k) {
        uint32_t pc = (k & 1) ? 0x200u : 0x100u;
        pgxp_set_trace_sources(&pc, nullptr);
        Kelvane::pgxp_store_ring_append(0x80010000u + 4 * k, 0xAB00u + k, 43, 2, 1, 3, 4, int32_t(k) << 16, -1);
    }
    pgxp_set_trace_sources(nullptr, nullptr);
    const struct {
        const char* keys;
        std::vector<uint32_t> values;
    } cases[] = {
        {",\"count\":3", {0xAB05, 0xAB06, 0xAB07}},
        {",\"addr_lo\":\"80010008\",\"addr_hi\":\"0x80010014\"", {0xAB02, 0xAB03, 0xAB04}},
        {",\"addr_hi\":\"0\"", {}},
        {",\"pc\":\"0x200\",\"count\":2", {0xAB05, 0xAB07}},
        {",\"pc\":\"100\",\"addr_lo\":\"0x80010004\"", {0xAB02, 0xAB04, 0xAB06}},
        {",\"frame\":5", {}},
    };
    for (const auto& c : cases) {
        const Value v = run(std::string("{\"cmd\":\"pgxp_store_ring\",\"id\":13") + c.keys + "}");
        EXPECT_EQ(v["total"].num, double(before + 8)) << c.keys;
        ASSERT_EQ(v["stores"].items.size(), c.values.size()) << c.keys;
        for (size_t i = 0; i < c.values.size(); ++i) {
            char want[16];
            std::snprintf(want, sizeof want, "0x%08X", c.values[i]);
            EXPECT_EQ(v["stores"][i]["v"].str, want) << c.keys;
        }
    }
    const Value one = run("{\"cmd\":\"pgxp_store_ring\",\"id\":14,\"count\":1}");
    EXPECT_EQ(one["stores"][0]["pc"].str, "0x00000200");
    EXPECT_EQ(one["stores"][0]["op"].str, "0x2B");
    EXPECT_EQ(one["stores"][0]["x16"].num, 7 * 65536);
    EXPECT_EQ(one["stores"][0]["dst_flags"].num, 4);

}

TEST_F(GpuCommands, MissRingListsTheNewestOldestFirst) {
    pgxp_set_enabled(1);
    // Three lookups of words no shadow tracks.
    for (uint32_t k = 0; k < 3; ++k) pgxp_load_precise_word(0x80020000u + 4 * k, 0x5000u + k, nullptr, nullptr, nullptr);
    const PgxpMissRingEntry* ring = nullptr;
    uint32_t capacity = 0;
    // The total is read back from the runtime and used as the baseline for the replies, so earlier
    // misses would not break the test.
    const uint64_t misses = pgxp_word_miss_ring(&ring, &capacity);
    ASSERT_GE(misses, 3u);
    const std::string total = std::to_string(misses);
    // Here a count of 0 or less returns an empty list, unlike the triangle ring, where 0 is raised
    // to 1.
    for (const char* count : {"0", "-4"})
        EXPECT_EQ(raw(std::string("{\"cmd\":\"pgxp_miss_ring\",\"id\":15,\"count\":") + count + "}"),
                  "{\"id\":15,\"ok\":true,\"total\":" + total + ",\"entries\":[]}\n");
    const Value v = run("{\"cmd\":\"pgxp_miss_ring\",\"id\":16,\"count\":2}");
    ASSERT_EQ(v["entries"].items.size(), 2u);
    EXPECT_EQ(v["entries"][0]["addr"].str, "0x80020004");
    EXPECT_EQ(v["entries"][1]["addr"].str, "0x80020008");
    EXPECT_EQ(v["entries"][1]["packet"].str, "0x00005002");
    EXPECT_EQ(v["entries"][1]["reason"].str, "untracked");
    // Sequence numbers start at 0, so the newest miss has the total minus one.
    EXPECT_EQ(v["entries"][1]["seq"].num, double(misses - 1));
    EXPECT_EQ(run("{\"cmd\":\"pgxp_miss_ring\",\"id\":17}")["entries"].items.size(), misses < 256 ? misses : 256u);
}

TEST_F(GpuCommands, ShadowSlotsStopAtTheSpacesEnd) {
    // Register spaces stop at their last slot: gpr has 34, so index 30 leaves 30 to 33, and gte
    // has 32, which leaves two. Index 34 is one past the end and gives none. A count of 0 becomes
    // 1 and 999 is cut to the whole space. The addresses 0x1F400000 and 0xBFC00000 have no slots.
    // A null first_key marks the rows with nothing to look at.
    const struct {
        const char* keys;
        size_t slots;
        const char* first_key;
    } cases[] = {
        {"\"space\":\"gpr\",\"index\":30,\"count\":10", 4, "0x0000001E"},
        {"\"space\":\"gte\",\"index\":30,\"count\":10", 2, "0x0000001E"},
        {"\"space\":\"gpr\",\"index\":34", 0, nullptr},
        {"\"space\":\"gpr\",\"count\":999", 34, "0x00000000"},
        {"\"space\":\"gpr\",\"count\":0", 1, "0x00000000"},
        {"\"addr\":\"0x80010000\",\"count\":3", 3, "0x80010000"},
        {"\"addr\":\"0x1F400000\",\"count\":3", 0, nullptr},
        {"\"space\":\"ram\",\"addr\":\"0xBFC00000\"", 0, nullptr},
    };
    pgxp_set_enabled(1);
    for (const auto& c : cases) {
        const Value v = run(std::string("{\"cmd\":\"pgxp_shadow\",\"id\":16,") + c.keys + "}");
        ASSERT_EQ(v["slots"].items.size(), c.slots) << c.keys;
        if (c.first_key) {
            EXPECT_EQ(v["slots"][0]["key"].str, c.first_key) << c.keys;
        }
    }
}

TEST_F(GpuCommands, ReadHistoryKeepsTheLast256) {
    for (int i = 0; i < 300; ++i) {
        // A 2 by 1 copy is two 16-bit pixels, exactly one word, so the single read below completes
        // the transfer before the next command is sent.
        gp0({0xC0000000u, xy(i, 3), xy(2, 1)});
        gpu_read_gpuread();
    }
    const Value v = run("{\"cmd\":\"c0_history\",\"id\":17}");
    EXPECT_EQ(v["count"].num, 256);
    EXPECT_EQ(v["total"].num, 300);
    ASSERT_EQ(v["reads"].items.size(), 256u);
    EXPECT_EQ(v["reads"][0]["i"].num, 0);
    // 300 reads into 256 places lose the first 44, so the oldest one left has x = 44. The i field
    // counts from the start of the reply, not from the first read ever made.
    EXPECT_EQ(v["reads"][0]["x"].num, 44);
    EXPECT_EQ(v["reads"][0]["y"].num, 3);
    EXPECT_EQ(v["reads"][255]["x"].num, 299);
    EXPECT_EQ(v["reads"][0]["fw0"].str.size(), 10u);

    // The upload's only data word holds both pixels, so words is 1 and fw0 is that word.
    gp0({0xA0000000u, xy(5, 6), xy(2, 1), 0x12345678u});
    const Value a = run("{\"cmd\":\"a0_history\",\"id\":18}");
    EXPECT_EQ(a["count"].num, 1);
    EXPECT_EQ(a["uploads"][0]["x"].num, 5);
    EXPECT_EQ(a["uploads"][0]["y"].num, 6);
    EXPECT_EQ(a["uploads"][0]["fw0"].str, "0x12345678");
    EXPECT_EQ(a["uploads"][0]["words"].num, 1);
    EXPECT_EQ(a["uploads"][0]["stk"].items.size(), 10u);
}

TEST_F(GpuCommands, QuadCaptureArmsEmptiesAndKeepsItsList) {
    EXPECT_EQ(raw("{\"cmd\":\"capture_quads\",\"id\":19}"), "{\"id\":19,\"ok\":true}\n");
    EXPECT_EQ(raw("{\"cmd\":\"get_quads\",\"id\":20}"), "{\"id\":20,\"ok\":true,\"count\":0,\"quads\":[]}\n");
    // Opens the drawing area to the whole 1024 by 512 VRAM, so that clipping cannot be the reason
    // a quad is missing.
    gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u});
    // Disarmed: a quad drawn now is not captured.
    gp0({0x38FF0000u, xy(0, 0), 0x00FF00u, xy(8, 0), 0x0000FFu, xy(0, 8), 0x102030u, xy(8, 8)});
    EXPECT_EQ(run("{\"cmd\":\"get_quads\",\"id\":21}")["count"].num, 0);
    // get_quads ended the capture, so it has to be armed again before the next quad.
    run("{\"cmd\":\"capture_quads\",\"id\":22}");
    gp0({0x38FF0000u, xy(1, 2), 0x00FF00u, xy(9, 2), 0x0000FFu, xy(1, 10), 0x102030u, xy(9, 10)});
    const std::string first = raw("{\"cmd\":\"get_quads\",\"id\":23}");
    // Reading stops the capture but keeps the list, so a second read returns the same text.
    const std::string again = raw("{\"cmd\":\"get_quads\",\"id\":23}");
    EXPECT_EQ(first, again);
    Value v;
    ASSERT_TRUE(json_lite::parse(first, &v));
    ASSERT_EQ(v["count"].num, 1);
    const Value& q = v["quads"][0];
    ASSERT_EQ(q["v"].items.size(), 8u);
    EXPECT_EQ(q["v"][0].num, 1);
    EXPECT_EQ(q["v"][1].num, 2);
    EXPECT_EQ(q["v"][6].num, 9);
    EXPECT_EQ(q["v"][7].num, 10);
    // The first colour shares its word with opcode 0x38, which must be stripped. The 24 colour
    // bits are printed in the order they have in the packet, without swapping red and blue.
    EXPECT_EQ(q["c"][0].str, "0xFF0000");
    EXPECT_EQ(q["c"][1].str, "0x00FF00");
    EXPECT_EQ(q["c"][3].str, "0x102030");
}

TEST_F(GpuCommands, EmptyRingsAndTheGteRegisters) {
    EXPECT_EQ(raw("{\"cmd\":\"gpu_frame_dump\",\"id\":24}"), "{\"id\":24,\"ok\":false,\"error\":\"missing frame\"}\n");
    EXPECT_EQ(raw("{\"cmd\":\"gpu_frame_dump\",\"id\":25,\"frame\":-3}"),
              "{\"id\":25,\"ok\":false,\"error\":\"missing frame\"}\n");
    // The last count does not fit in 32 bits and still has to give a normal empty reply.
    for (const char* count : {"0", "1", "99999999999"})
        EXPECT_EQ(raw(std::string("{\"cmd\":\"gpu_frame_dump\",\"id\":26,\"frame\":1,\"count\":") + count + "}"),
                  "{\"id\":26,\"ok\":true,\"frame\":1,\"count\":0,\"max_words\":12,\"entries\":[]}\n");
    EXPECT_EQ(raw("{\"cmd\":\"gpu_ring_stats\",\"id\":27}"),
              "{\"id\":27,\"ok\":true,\"total\":0,\"capacity\":0,\"max_words\":12,\"oldest_frame\":0,\"newest_frame\":0}\n");
    EXPECT_EQ(raw("{\"cmd\":\"gte_ring_dump\",\"id\":28,\"render\":2,\"count\":0}"),
              "{\"id\":28,\"ok\":true,\"total\":0,\"emitted\":0,\"entries\":[]}\n");
    // A negative offset is raised to 0, while one past the end is echoed unchanged with no
    // entries.
    EXPECT_EQ(raw("{\"cmd\":\"gte_intpl_dump\",\"id\":29,\"offset\":-5}"),
              "{\"id\":29,\"ok\":true,\"total\":0,\"emitted\":0,\"offset\":0,\"entries\":[]}\n");
    EXPECT_EQ(raw("{\"cmd\":\"gte_intpl_dump\",\"id\":29,\"offset\":7}"),
              "{\"id\":29,\"ok\":true,\"total\":0,\"emitted\":0,\"offset\":7,\"entries\":[]}\n");
    EXPECT_EQ(raw("{\"cmd\":\"gte_frame_stats\",\"id\":30,\"frames\":100000}"),
              "{\"id\":30,\"ok\":true,\"emitted\":0,\"frames\":[]}\n");
    EXPECT_EQ(raw("{\"cmd\":\"gte_latch_dump\",\"id\":31}"),
              "{\"id\":31,\"ok\":true,\"latch_total\":0,\"emitted\":0,\"entries\":[]}\n");

    // Must run before a CPU is attached below, as the error depends on there being none.
    EXPECT_EQ(raw("{\"cmd\":\"gte_state\",\"id\":32}"), "{\"id\":32,\"ok\":false,\"error\":\"no cpu\"}\n");
    CPUState cpu{};
    // The 64 registers are one array, with data in 0 to 31 and control in 32 to 63. Control
    // register 0 is therefore element 32, or 0x1000 + 0x20 = 0x1020.
    for (uint32_t i = 0; i < 64; ++i) cpu.gte[i] = 0x1000u + i;
    debug_server_set_cpu(&cpu);
    const Value v = run("{\"cmd\":\"gte_state\",\"id\":33}");
    ASSERT_EQ(v["gte_data"].items.size(), 32u);
    ASSERT_EQ(v["gte_ctrl"].items.size(), 32u);
    EXPECT_EQ(v["gte_data"][5].str, "0x00001005");
    EXPECT_EQ(v["gte_ctrl"][0].str, "0x00001020");
    EXPECT_EQ(v["gte_ctrl"][31].str, "0x0000103F");
    EXPECT_TRUE(v.has("gte_exec"));
}

}  // namespace
