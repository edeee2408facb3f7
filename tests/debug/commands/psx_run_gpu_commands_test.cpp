// A client on 127.0.0.1 drives psx-run --debug-port running the GPU guest
// programs: phase profile, GPU state and opcodes, the VRAM read history and
// the shaded-quad capture, PGXP triangles, widescreen knobs, the census file
// rule, the GTE registers and the empty GP0 ring; quit ends each run.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/commands/guest_run.h"
#include "tests/debug/debug_client.h"
#include "tests/debug/json_lite.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using debug_commands_test::GuestRun;
using json_lite::Value;
using debug_client::ask;
using debug_client::request;

// Each test boots its own guest, waits for it to reach a frame, then sends one-line JSON requests
// to the debug port and checks the answers. Replies checked field by field go through ask, which
// yields a parsed Value; replies whose exact text matters go through request, and this helper
// builds the refusal line they are compared with, trailing newline included. The guest keeps
// running between requests, so counters that grow with frames are checked as lower bounds and only
// settled values as equalities.
std::string err(int id, const std::string& text) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n";
}

TEST(PsxRunGpuCommands, GpuDemoStateOpcodesPhasesAndEmptyRings) {
    GuestRun run("gpu_demo");
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.frames(3));
    const int port = run.port();

    const Value state = ask(port, "{\"cmd\":\"gpu_state\",\"id\":2}");
    // This display setup does not change from frame to frame, so exact values hold however far the
    // guest has run.
    EXPECT_EQ(state["display_x"].num, 0);
    EXPECT_EQ(state["display_y"].num, 0);
    EXPECT_EQ(state["width"].num, 320);
    EXPECT_EQ(state["height"].num, 240);
    EXPECT_EQ(state["depth"].num, 15);
    EXPECT_EQ(state["disabled"].num, 0);
    // Entries 2 and 3 are the right and bottom edges, and they are inclusive: 320 by 240 gives 319
    // and 239.
    EXPECT_EQ(state["draw_area"][2].num, 319);
    EXPECT_EQ(state["draw_area"][3].num, 239);
    // Three frames have passed, so at least 4 + 3 = 7 draws; a slower client only sees more.
    EXPECT_GE(state["gp0_draw"].num, 7);  // four shapes, then a square every frame
    EXPECT_GE(state["gp0_fill"].num, 2);
    // An exact count on a running guest: it holds only because the environment commands are not
    // sent again with each frame.
    EXPECT_EQ(state["gp0_env"].num, 4);

    const Value ops = ask(port, "{\"cmd\":\"gpu_opcodes\",\"id\":3}");
    for (const char* op : {"0x02", "0x20", "0x30", "0x40", "0x60", "0x70", "0xE1", "0xE3", "0xE4", "0xE5"})
        EXPECT_GE(ops["opcodes"][op].num, 1) << op;
    // An opcode that was not used has no key at all, rather than a key with a zero count.
    EXPECT_FALSE(ops["opcodes"].has("0x38"));

    // Three seconds of samples: every sample is in one phase or "other".
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    // The sleep of 3100 ms is slightly longer than this window of 3 s, so the whole window lies
    // within the run.
    const Value phases = ask(port, "{\"cmd\":\"phase_profile\",\"id\":4,\"window\":3}");
    EXPECT_EQ(phases["window_s"].num, 3);
    EXPECT_GT(phases["samples"].num, 100);
    // The phases must not overlap: a sample counted twice, or in none of them, breaks this sum.
    EXPECT_EQ(phases["other_samples"].num, phases["samples"].num - phases["interp_samples"].num -
                                               phases["native_samples"].num - phases["static_samples"].num -
                                               phases["gpu_samples"].num);
    EXPECT_GE(phases["samples_total"].num, phases["samples"].num);

    const std::string pgxp = request(port, "{\"cmd\":\"pgxp\",\"id\":5}");
    // The same request twice must give the same text, so asking changes nothing in the state and
    // the passing frames do not alter it.
    EXPECT_EQ(request(port, "{\"cmd\":\"pgxp\",\"id\":5}"), pgxp);
    EXPECT_EQ(request(port, "{\"cmd\":\"pgxp_store_ring\",\"id\":6}"),
              err(6, "pgxp store ring not allocated (engine never armed)"));
    // A frame without records is a success with an empty list, not an error.
    EXPECT_EQ(request(port, "{\"cmd\":\"gpu_frame_dump\",\"id\":7,\"frame\":1}"),
              "{\"id\":7,\"ok\":true,\"frame\":1,\"count\":0,\"max_words\":12,\"entries\":[]}\n");
    EXPECT_EQ(ask(port, "{\"cmd\":\"gte_ring_dump\",\"id\":8}")["entries"].items.size(), 0u);
    EXPECT_EQ(run.quit(), 0);
}

TEST(PsxRunGpuCommands, ReadHistoryAndShadedQuadCapture) {
    GuestRun run("gpu_shaded_quad");
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.frames(2));
    const int port = run.port();

    const Value reads = ask(port, "{\"cmd\":\"c0_history\",\"id\":2}");
    // An ASSERT, because element 0 is read below.
    ASSERT_GE(reads["count"].num, 1);
    EXPECT_GE(reads["total"].num, reads["count"].num);
    const Value& r = reads["reads"][0];
    EXPECT_EQ(r["x"].num, 4);
    EXPECT_EQ(r["y"].num, 2);
    EXPECT_EQ(r["w"].num, 2);
    EXPECT_EQ(r["h"].num, 1);

    EXPECT_EQ(request(port, "{\"cmd\":\"capture_quads\",\"id\":3}"), "{\"id\":3,\"ok\":true}\n");
    // The word at 0x80000100 serves as the guest's frame count, and frames takes a count to reach,
    // not a number of frames to add. If it reads 7 here, the wait is for 9; a plain 2 was already
    // reached above and would leave no time for a quad to be drawn after arming.
    const uint32_t armed_at = run.word(0x80000100u);
    ASSERT_TRUE(run.frames(armed_at + 2));
    const Value quads = ask(port, "{\"cmd\":\"get_quads\",\"id\":4}");
    ASSERT_GE(quads["count"].num, 1);
    const Value& q = quads["quads"][0];
    // Four x,y pairs in the order top left, top right, bottom left, bottom right: a box of 80 by
    // 60 pixels.
    const int want[8] = {40, 30, 120, 30, 40, 90, 120, 90};
    ASSERT_EQ(q["v"].items.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(q["v"][size_t(i)].num, want[i]) << i;
    const char* colours[4] = {"0x0000FF", "0x00FF00", "0xFF0000", "0x808080"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(q["c"][size_t(i)].str, colours[i]) << i;
    // Disarmed: later frames add nothing, asking again gives the same list.
    ASSERT_TRUE(run.frames(run.word(0x80000100u) + 2));
    // The count is compared with the first answer instead of a fixed number, since how many quads
    // were caught before disarming depends on timing.
    EXPECT_EQ(ask(port, "{\"cmd\":\"get_quads\",\"id\":4}")["count"].num, quads["count"].num);
    EXPECT_EQ(run.quit(), 0);
}

TEST(PsxRunGpuCommands, PgxpTriangleOfTheVertexProgram) {
    GuestRun run("pgxp_vertex", {"PSX_GEOMETRY_CORRECTION=1"});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.frames(2));
    const int port = run.port();
    // The guest stores the address of its triangle's packet here; zero would mean there is nothing
    // to compare the ring with.
    const uint32_t packet = run.word(0x80000104u);
    ASSERT_NE(packet, 0u);

    EXPECT_EQ(ask(port, "{\"cmd\":\"geom_correction\",\"id\":2}")["geometry_correction"].num, 1);
    const Value tris = ask(port, "{\"cmd\":\"pgxp_tri_ring\",\"id\":3}");
    ASSERT_GE(tris["total"].num, 1);
    ASSERT_GE(tris["tris"].items.size(), 1u);
    const Value& t = tris["tris"][0];
    // The command's first word follows the linked-list header.
    char addr[16];
    // Adding 4 skips the header word, and the mask drops the segment bits, as the ring reports
    // physical addresses: 0x80012340 becomes 0x00012344.
    std::snprintf(addr, sizeof addr, "0x%08X", (packet + 4) & 0x1FFFFFFFu);
    EXPECT_EQ(t["a"].str, addr) << std::hex << packet;
    EXPECT_EQ(t["op"].str, "0x20");
    // The first vertex came through SWC2: precise (109.5, 79.5), native (109, 79).
    EXPECT_EQ(t["v"][0][2].num, 109);
    EXPECT_EQ(t["v"][0][3].num, 79);
    // The precise position is 16.16 fixed point: 109.5 * 65536 = 7176192. The half is exact in a
    // double, so plain equality works.
    EXPECT_EQ(t["v"][0][4].num, 109.5 * 65536);
    EXPECT_EQ(t["v"][0][5].num, 79.5 * 65536);
    // A box around the far vertex keeps it; one beside the triangle does not.
    EXPECT_EQ(ask(port, "{\"cmd\":\"pgxp_tri_ring\",\"id\":4,\"x0\":200,\"x1\":220,\"y0\":70,\"y1\":90}")["count"].num,
              tris["count"].num);
    // Only the lower bounds are given here; the box still has to exclude the triangle.
    EXPECT_EQ(ask(port, "{\"cmd\":\"pgxp_tri_ring\",\"id\":5,\"x0\":300,\"y0\":0}")["count"].num, 0);
    // Ten slots are asked for from index 30 but four come back, 30 to 33: a request past the end
    // of the register space is cut short, not refused.
    EXPECT_EQ(ask(port, "{\"cmd\":\"pgxp_shadow\",\"id\":6,\"space\":\"gpr\",\"index\":30,\"count\":10}")["slots"]
                  .items.size(),
              4u);
    // This address is in neither main RAM nor the scratchpad, so the list is empty.
    EXPECT_EQ(ask(port, "{\"cmd\":\"pgxp_shadow\",\"id\":7,\"addr\":\"0x1F400000\",\"count\":4}")["slots"].items.size(),
              0u);
    EXPECT_EQ(run.quit(), 0);
}

TEST(PsxRunGpuCommands, GteRegistersOfTheProjectionProgram) {
    GuestRun run("gte_project");
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.frames(1));
    const Value v = ask(run.port(), "{\"cmd\":\"gte_state\",\"id\":2}");
    ASSERT_EQ(v["gte_ctrl"].items.size(), 32u);
    ASSERT_EQ(v["gte_data"].items.size(), 32u);
    // One register holds two 4.12 matrix entries: the low half 0x1000 is 1.0 and the high half is
    // 0.
    EXPECT_EQ(v["gte_ctrl"][0].str, "0x00001000");   // rotation: identity
    EXPECT_EQ(v["gte_ctrl"][7].str, "0x000003E8");   // translation z 1000
    // The screen offset is 16.16 fixed point: 160 * 65536 = 0x00A00000.
    EXPECT_EQ(v["gte_ctrl"][24].str, "0x00A00000");  // OFX 160
    EXPECT_EQ(v["gte_ctrl"][26].str, "0x000001F4");  // H 500
    // The last projected point sits in SXY2; the program stored it at 0x80000118.
    GuestRun* r = &run;
    char sxy2[16];
    std::snprintf(sxy2, sizeof sxy2, "0x%08X", r->word(0x80000118u));
    // Data register 14 is SXY2, with x in the low half and y in the high half, so one string
    // comparison covers both coordinates.
    EXPECT_EQ(v["gte_data"][14].str, sxy2);
    EXPECT_GE(v["gte_exec"].num, 0);
    EXPECT_EQ(run.quit(), 0);
}

TEST(PsxRunGpuCommands, WidescreenKnobsAndTheCensusFileRule) {
    GuestRun run("ws_wide_scene");
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.frames(2));
    const int port = run.port();
    // Zero and the two negative values each select a mode of their own; 12 stands for a positive
    // margin, which is a number of columns.
    const struct {
        int m;
        const char* mode;
    } margins[] = {{-2, "adaptive"}, {-1, "whole-row"}, {0, "off"}, {12, "widen-cols"}};
    for (const auto& c : margins) {
        const Value v = ask(port, "{\"cmd\":\"ws_backdrop_margin\",\"id\":2,\"m\":" + std::to_string(c.m) + "}");
        EXPECT_EQ(v["margin"].num, c.m);
        EXPECT_EQ(v["mode"].str, c.mode);
    }
    EXPECT_EQ(ask(port, "{\"cmd\":\"ws_backdrop_stretch\",\"id\":3,\"on\":0}")["on"].num, 0);
    // Without "on" the command only reports, so this shows that the 0 set just before was kept.
    EXPECT_EQ(ask(port, "{\"cmd\":\"ws_backdrop_stretch\",\"id\":4}")["on"].num, 0);
    EXPECT_EQ(request(port, "{\"cmd\":\"ws_aspect\",\"id\":5,\"num\":16,\"den\":9}"),
              "{\"id\":5,\"ok\":true,\"num\":16,\"den\":9}\n");
    // Leaving out den is refused; it does not fall back to a default or to the 9 set before.
    EXPECT_EQ(request(port, "{\"cmd\":\"ws_aspect\",\"id\":6,\"num\":16}"), err(6, "need num>0 den>0 (4 3 = squash off)"));
    EXPECT_EQ(request(port, "{\"cmd\":\"ws_census\",\"id\":7,\"start\":0,\"end\":100,\"out\":\"/var/c.csv\"}"),
              err(7, "path must be a bare file name in the working folder"));
    // The refusal must come before the file is opened, or an empty file could be left behind.
    EXPECT_FALSE(std::filesystem::exists("/var/c.csv"));
    // The end frame is far beyond what the run has reached, so the range takes in the frames drawn
    // so far. The bare name is resolved in the run's own folder, where the file is looked for
    // below.
    const Value census = ask(port, "{\"cmd\":\"ws_census\",\"id\":8,\"start\":0,\"end\":100000,\"out\":\"c.csv\"}");
    EXPECT_TRUE(census["ok"].b);
    EXPECT_GE(census["rows"].num, 1);
    EXPECT_TRUE(std::filesystem::exists(run.dir() + "/c.csv"));
    EXPECT_EQ(run.quit(), 0);
}

}  // namespace
