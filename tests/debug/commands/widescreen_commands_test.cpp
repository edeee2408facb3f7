// Widescreen commands in-process: the sentinel, the mode names, the knobs
// read back from the layer, the aspect squash, the refusal texts, the dome
// probe's order and the census file rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/core/cpu/gte_enhance.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "runtime/patches/widescreen/ws_tags.h"
#include "tests/debug/run_command.h"
#include "tests/support/power_on.h"
#include "tests/support/tool_run.h"

namespace {

using json_lite::Value;
using rings_test::raw;
using rings_test::run;

// Drives the widescreen debug commands and checks both the JSON reply and the layer state behind
// it, read from globals or getters. Requests within a test build on each other: a knob set by one
// is expected in the reply to the next, so reordering them changes the expected values. The
// fixture powers on around each test to drop those settings. Refused requests are compared with
// the full line err builds; it inserts the text as it stands, so a message with quotes or
// backslashes would have to be escaped by the caller.
std::string err(int id, const std::string& text) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n";
}

class WidescreenCommands : public testing::Test {
protected:
    void SetUp() override { kelvane_test::power_on_all(); }
    void TearDown() override {
        psx_ws_set_native_wide(0);  // a presenter setting: power-on keeps it
        kelvane_test::power_on_all();
    }
};

TEST_F(WidescreenCommands, BackdropMarginModesAndTheSentinel) {
    // The rows run in order on one margin. -123456789 means "leave it alone", so that row expects
    // the 12 set by the row before. Zero is off, a positive margin widens columns, -2 is adaptive,
    // and the other negatives tried, -1 and -7, both give whole-row.
    const struct {
        const char* m;
        int margin;
        const char* mode;
    } cases[] = {
        {"-2", -2, "adaptive"},    {"-1", -1, "whole-row"},       {"0", 0, "off"},
        {"12", 12, "widen-cols"},  {"-123456789", 12, "widen-cols"}, {"-7", -7, "whole-row"},
    };
    for (const auto& c : cases) {
        const Value v = run(std::string("{\"cmd\":\"ws_backdrop_margin\",\"id\":1,\"m\":") + c.m + "}");
        EXPECT_EQ(v["margin"].num, c.margin) << c.m;
        EXPECT_EQ(v["mode"].str, c.mode) << c.m;
        EXPECT_EQ(g_ws_bd_margin, c.margin) << c.m;
    }
    // Leaving m out is a plain read, so the margin of the last row is still there.
    EXPECT_EQ(run("{\"cmd\":\"ws_backdrop_margin\",\"id\":2}")["margin"].num, -7);
}

TEST_F(WidescreenCommands, BackdropStretchKnobsReadBack) {
    // Taken right after power-on, this line fixes the defaults and also serves as the reference
    // for the next request.
    const std::string start = raw("{\"cmd\":\"ws_backdrop_stretch\",\"id\":3}");
    EXPECT_EQ(start,
              "{\"id\":3,\"ok\":true,\"on\":1,\"pct\":0,\"thresh\":0,\"mode\":1,\"dbg\":{\"applied\":0,\"prims\":0,"
              "\"wide_cur\":0,\"base\":0,\"wide_w\":0,\"off\":0,\"bd_lo\":\"00000000\",\"bd_hi\":\"00000000\",\"src_lo\":"
              "\"00000000\",\"src_hi\":\"00000000\"}}\n");
    // Negative values for on and pct count as not given, so the reply must equal the first one to
    // the byte.
    EXPECT_EQ(raw("{\"cmd\":\"ws_backdrop_stretch\",\"id\":3,\"on\":-1,\"pct\":-4}"), start);
    Value v = run("{\"cmd\":\"ws_backdrop_stretch\",\"id\":4,\"on\":0}");
    EXPECT_EQ(v["on"].num, 0);
    EXPECT_EQ(g_ws_bd_stretch_on, 0);
    // All three knobs change in one request. The phase mode of 0 set here, with stretching already
    // off, is what lets the ws_dbg_stretch check below see both being switched back on.
    v = run("{\"cmd\":\"ws_backdrop_stretch\",\"id\":5,\"pct\":120,\"thresh\":6,\"mode\":0}");
    EXPECT_EQ(g_ws_bd_stretch_pct, 120);
    EXPECT_EQ(g_ws_bd_phase_thresh, 6);
    EXPECT_EQ(g_ws_bd_phase_mode, 0);
    EXPECT_EQ(v["mode"].num, 0);
    // Written straight to the global to show that the dbg block reports live state, as eight
    // lower-case hex digits without a prefix.
    g_ws_backdrop_lo = 0x8001ABCDu;
    EXPECT_EQ(run("{\"cmd\":\"ws_backdrop_stretch\",\"id\":6}")["dbg"]["bd_lo"].str, "8001abcd");

    // A debug stretch mode, even 0, switches stretching and the phase answer on.
    v = run("{\"cmd\":\"ws_dbg_stretch\",\"id\":7,\"mode\":0,\"lo\":\"0x80010000\",\"hi\":\"A0020000\",\"clut\":\"0x12345\"}");
    EXPECT_EQ(v["on"].num, 1);
    EXPECT_EQ(g_ws_bd_phase_mode, 1);
    // The segment bits are dropped from both bounds, with or without an 0x prefix: A0020000
    // becomes 00020000. The clut keeps its low 16 bits, so 0x12345 reads back as 2345.
    EXPECT_EQ(v["lo"].str, "00010000");
    EXPECT_EQ(v["hi"].str, "00020000");
    EXPECT_EQ(v["clut"].str, "2345");
    EXPECT_EQ(v["applied"].num, 0);
    // Sending pct alone must leave the bounds from the request before in place.
    v = run("{\"cmd\":\"ws_dbg_stretch\",\"id\":8,\"pct\":50}");
    EXPECT_EQ(v["pct"].num, 50);
    EXPECT_EQ(v["lo"].str, "00010000");
}

TEST_F(WidescreenCommands, AspectSquashAndRefusals) {
    EXPECT_EQ(raw("{\"cmd\":\"ws_aspect\",\"id\":9,\"num\":16,\"den\":9}"), "{\"id\":9,\"ok\":true,\"num\":16,\"den\":9}\n");
    int32_t num = 0, den = 0;
    gte_get_display_squash(&num, &den);
    // The factor is (4 * 9) / (3 * 16) = 36 / 48. Cross-multiplying compares the ratio without
    // depending on whether the layer reduces the fraction.
    EXPECT_EQ(num * 4, den * 3);  // 48:36 as a factor on x: 3/4
    // Both keys must be present and above zero. The empty row sends neither and leaves a trailing
    // comma in the request, which still gets this refusal and not a parse error.
    const char* refused[] = {"\"num\":16", "\"den\":9", "\"num\":0,\"den\":9", "\"num\":16,\"den\":-9", ""};
    for (const char* keys : refused) {
        EXPECT_EQ(raw(std::string("{\"cmd\":\"ws_aspect\",\"id\":10,") + keys + "}"),
                  err(10, "need num>0 den>0 (4 3 = squash off)"))
            << keys;
        // A refused request must not change half of the pair, so the squash is read again and
        // compared with the 16:9 one.
        int32_t n2 = 0, d2 = 0;
        gte_get_display_squash(&n2, &d2);
        EXPECT_EQ(n2, num) << keys;
        EXPECT_EQ(d2, den) << keys;
    }
    run("{\"cmd\":\"ws_aspect\",\"id\":11,\"num\":4,\"den\":3}");
    gte_get_display_squash(&num, &den);
    // At 4:3 the two numbers are equal, a factor of 1.
    EXPECT_EQ(num, den);

    EXPECT_EQ(raw("{\"cmd\":\"ws_margin\",\"id\":12}"), err(12, "missing value (>=0 to force, -1 to clear)"));
    // -1 is the one negative with a meaning here: it clears the override. -2 gets the same refusal
    // as a missing value.
    EXPECT_EQ(raw("{\"cmd\":\"ws_margin\",\"id\":12,\"value\":-2}"), err(12, "missing value (>=0 to force, -1 to clear)"));
    EXPECT_EQ(run("{\"cmd\":\"ws_margin\",\"id\":13,\"value\":-1}")["override"].num, -1);
    Value v = run("{\"cmd\":\"ws_margin\",\"id\":14,\"value\":20}");
    EXPECT_EQ(v["override"].num, 20);
    EXPECT_TRUE(v.has("activation_margin"));

    EXPECT_EQ(raw("{\"cmd\":\"ws_hud_mode\",\"id\":15}"), err(15, "missing tag_rects (0|1)"));
    EXPECT_EQ(raw("{\"cmd\":\"ws_hud_mode\",\"id\":15,\"tag_rects\":-1}"), err(15, "missing tag_rects (0|1)"));
    // Any positive value tried here is stored as a flag, so 3 comes back as 1, while a negative
    // counts as missing.
    EXPECT_EQ(raw("{\"cmd\":\"ws_hud_mode\",\"id\":16,\"tag_rects\":3}"), "{\"id\":16,\"ok\":true,\"tag_rects\":1}\n");
    EXPECT_EQ(raw("{\"cmd\":\"ws_hud_mode\",\"id\":17,\"tag_rects\":0}"), "{\"id\":17,\"ok\":true,\"tag_rects\":0}\n");

    // The address is checked before the site: without one the reply names the missing key, and
    // with one it says that no site is configured.
    EXPECT_EQ(raw("{\"cmd\":\"ws_aspect_cone_site\",\"id\":18}"), err(18, "missing address"));
    EXPECT_EQ(raw("{\"cmd\":\"ws_aspect_cone_site\",\"id\":18,\"address\":\"0x80012345\"}"),
              err(18, "aspect-cone site not configured"));
}

TEST_F(WidescreenCommands, FarThresholdDomeAndNativeWide) {
    // Read from the layer first, so the check on the "leave it alone" value does not depend on
    // what the default threshold is.
    const int before = gte_ws_get_far_threshold();
    Value v = run("{\"cmd\":\"ws_far_threshold\",\"id\":19,\"t\":-123456789}");
    EXPECT_EQ(v["threshold"].num, before);
    // A small negative is a real threshold, which is why -1 could not serve as the "not given"
    // value for this key.
    v = run("{\"cmd\":\"ws_far_threshold\",\"id\":20,\"t\":-40}");
    EXPECT_EQ(v["threshold"].num, -40);
    v = run("{\"cmd\":\"ws_far_threshold\",\"id\":21}");
    EXPECT_EQ(v["threshold"].num, -40);
    EXPECT_EQ(v["sz_n"].num, 0);
    EXPECT_EQ(v["sz_min"].num, 0);

    EXPECT_EQ(raw("{\"cmd\":\"ws_dome\",\"id\":22}"), "{\"id\":22,\"ok\":true,\"on\":1,\"num\":16,\"den\":9}\n");
    // The on key is stored as a flag, so 5 reads back as 1, while num and den are taken as sent.
    EXPECT_EQ(raw("{\"cmd\":\"ws_dome\",\"id\":23,\"on\":5,\"num\":21,\"den\":9}"),
              "{\"id\":23,\"ok\":true,\"on\":1,\"num\":21,\"den\":9}\n");

    // Counts 2, 5, 2, 9 in slot order: 9, 5, then the two 2s as they came.
    EXPECT_EQ(run("{\"cmd\":\"ws_dome_probe\",\"id\":24,\"on\":1,\"thr\":1}")["n"].num, 0);
    const struct {
        uint32_t ra;
        int hits;
        uint32_t depth;
    } notes[] = {{0x80010000u, 2, 100}, {0x80020000u, 5, 300}, {0x80030000u, 2, 50}, {0x80040000u, 9, 70}};
    // Each hit is one deeper than the last and stays above the threshold of 1. The fourth address
    // gets depths 70 to 78, which gives the maximum of 78 expected below.
    for (const auto& n : notes)
        for (int i = 0; i < n.hits; ++i) Kelvane::GTE::dome_probe_note(n.ra, n.depth + uint32_t(i));
    v = run("{\"cmd\":\"ws_dome_probe\",\"id\":25}");
    // ASSERT, because the loop below indexes four funcs.
    ASSERT_EQ(v["n"].num, 4);
    const char* order[] = {"0x80040000", "0x80020000", "0x80010000", "0x80030000"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v["funcs"][i]["ra"].str, order[i]) << i;
    EXPECT_EQ(v["funcs"][0]["n"].num, 9);
    EXPECT_EQ(v["funcs"][0]["max_sz"].num, 78);
    // Switching on again clears the slots.
    EXPECT_EQ(run("{\"cmd\":\"ws_dome_probe\",\"id\":26,\"on\":1,\"thr\":10}")["n"].num, 0);
    run("{\"cmd\":\"ws_dome_probe\",\"id\":27,\"on\":0}");

    v = run("{\"cmd\":\"ws_nw\",\"id\":28,\"on\":1,\"projection_correction\":1}");
    EXPECT_EQ(v["native_wide"].num, 1);
    EXPECT_EQ(v["projection_correction"].num, 1);
    EXPECT_EQ(v["projection_vertices"].num, 0);
    // A negative on keeps the current state, so native wide stays at 1 until the explicit 0 that
    // follows.
    v = run("{\"cmd\":\"ws_nw\",\"id\":29,\"on\":-1}");
    EXPECT_EQ(v["native_wide"].num, 1);
    EXPECT_EQ(run("{\"cmd\":\"ws_nw\",\"id\":30,\"on\":0}")["native_wide"].num, 0);
    EXPECT_EQ(psx_ws_get_native_wide(), 0);
}

TEST_F(WidescreenCommands, ReportsCarryTheLayersKeys) {
    // For the larger reports mostly the presence of keys is checked; the counters compared are
    // zero because nothing has been tagged since power-on.
    const Value tags = run("{\"cmd\":\"ws_tag_stats\",\"id\":31}");
    for (const char* key : {"hud", "background", "hud_roles", "world_roles"}) ASSERT_TRUE(tags.has(key)) << key;
    EXPECT_EQ(tags["hud_roles"]["tag_calls"].num, 0);
    EXPECT_EQ(tags["world_roles"]["last_hit_frame"].num, 0);
    const Value ring = run("{\"cmd\":\"ws_backdrop_ring\",\"id\":32}");
    EXPECT_TRUE(ring.has("seq"));
    EXPECT_TRUE(ring.has("ents"));
    const Value groups = run("{\"cmd\":\"ws_ui_groups\",\"id\":33}");
    EXPECT_TRUE(groups.has("items"));
    EXPECT_TRUE(groups.has("rejected"));
    Value v = run("{\"cmd\":\"velk_freshfix\",\"id\":34}");
    EXPECT_EQ(v["validate_total"].num, 0);
    // -1 stands for "no validation result" until the request below turns validate on; from then on
    // the count is zero or more.
    EXPECT_EQ(v["validate_bad"].num, -1);
    v = run("{\"cmd\":\"velk_freshfix\",\"id\":35,\"on\":1,\"validate\":1}");
    EXPECT_EQ(v["freshfix"].num, 1);
    EXPECT_GE(v["validate_bad"].num, 0);
}

TEST_F(WidescreenCommands, CensusActionsAndFileRules) {
    // The action is case-sensitive: "ON" is no action, so the command falls back to asking for
    // start and end. A start without an end gets the same text.
    EXPECT_EQ(raw("{\"cmd\":\"ws_census\",\"id\":36,\"action\":\"ON\"}"), err(36, "missing start/end (or action on|off)"));
    EXPECT_EQ(raw("{\"cmd\":\"ws_census\",\"id\":36,\"start\":3}"), err(36, "missing start/end (or action on|off)"));
    Value v = run("{\"cmd\":\"ws_census\",\"id\":37,\"action\":\"off\"}");
    EXPECT_EQ(v["on"].num, 0);
    EXPECT_EQ(gpu_ws_census_enabled(), 0);
    v = run("{\"cmd\":\"ws_census\",\"id\":38,\"action\":\"on\"}");
    EXPECT_EQ(v["on"].num, 1);
    EXPECT_TRUE(v.has("seq"));

    const std::string dir = std::filesystem::current_path().string();
    // An absolute path, a parent step, a subfolder and a bare ".." are each refused, which keeps
    // dumps inside the working folder.
    const char* refused[] = {"/var/c.csv", "../c.csv", "sub/c.csv", ".."};
    for (const char* path : refused) {
        EXPECT_EQ(raw(std::string("{\"cmd\":\"ws_census\",\"id\":39,\"start\":0,\"end\":9,\"out\":\"") + path + "\"}"),
                  err(39, "path must be a bare file name in the working folder"))
            << path;
    }
    EXPECT_FALSE(std::filesystem::exists("/var/c.csv"));

    // Draw one command with the census on, then dump it.
    gpu_init();
    // The first two words set the drawing area from (0, 0) to (1023, 511), so the triangle is not
    // clipped away. The rest is one flat white triangle with corners (0, 0), (16, 0) and (0, 16).
    for (uint32_t w : {0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0x20FFFFFFu, 0x00000000u, 0x00000010u,
                       0x00100000u})
        gpu_write_gp0(w);
    // The process id keeps test runs sharing a folder apart. A leftover of that name is removed
    // first, since the dump refuses an existing file.
    const std::string name = "ws_census_" + std::to_string(getpid()) + ".csv";
    std::filesystem::remove(name);
    // An end of 4000000000 is above the signed 32-bit maximum of 2147483647 but fits an unsigned
    // frame number; read as signed it would turn negative and the range would match nothing.
    v = run("{\"cmd\":\"ws_census\",\"id\":40,\"start\":0,\"end\":4000000000,\"out\":\"" + name + "\"}");
    ASSERT_TRUE(v["ok"].b) << v["error"].str;
    EXPECT_GE(v["rows"].num, 1);
    EXPECT_EQ(v["path"].str, name);
    {
        // The inner block closes the reader before the file is rewritten below.
        std::ifstream in(name);
        std::string header;
        std::getline(in, header);
        EXPECT_EQ(header, "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged");
    }
    // An existing file is never replaced: a second dump to the name is refused.
    std::ofstream(name, std::ios::trunc) << "keep";
    EXPECT_EQ(raw("{\"cmd\":\"ws_census\",\"id\":41,\"start\":0,\"end\":10,\"out\":\"" + name + "\"}"),
              err(41, "file exists (dumps never replace a file)"));
    // The error reply alone would not show that the file was left as it was, so its content is
    // read back.
    EXPECT_EQ(kelvane_test::slurp(name), "keep");
    std::filesystem::remove(name);
}

}  // namespace
