// A client on 127.0.0.1 drives psx-run --renderer opengl --debug-port running
// the textured program: the present and coherence rings, settings folded by
// the renderer, the GPU's VRAM read and compared with the CPU copy, and the
// refusals of the render-pass, stereo, XR and frame-performance commands.
// The same program on the software renderer refuses the GL reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/debug/commands/guest_run.h"
#include "tests/debug/debug_client.h"
#include "tests/debug/json_lite.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using debug_commands_test::GuestRun;
using debug_client::ask;
using debug_client::ask_until;
using debug_client::request;
using json_lite::Value;

std::string err(int id, const std::string& text) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n";
}

bool gl_required() {
    const char* v = std::getenv("KELVANE_GL_REQUIRED");
    return v && v[0] == '1';
}

// gpu_textured with a debug port on the given renderer.
GuestRun textured(const char* renderer) {
    return GuestRun("gpu_textured", {"DBUS_SESSION_BUS_ADDRESS=disabled:", "LIBGL_ALWAYS_SOFTWARE=1"},
                    {"--renderer", renderer});
}

TEST(PsxRunRenderCommands, OpenGlRunAnswersTheRequestTable) {
    GuestRun run = textured("opengl");
    ASSERT_TRUE(run.started());
    const int port = run.port();
    const Value peek0 = ask_until(port, "{\"cmd\":\"gl_fbo_peek\",\"id\":1,\"x\":0,\"y\":20,\"w\":40}",
                                  [](const Value& v) { return v.has("id"); });
    if (!peek0["ok"].b) {
        run.quit();
        if (gl_required()) FAIL() << "OpenGL unavailable to psx-run";
        GTEST_SKIP() << "OpenGL unavailable to psx-run";
    }

    // Past frame 110: the front end's ring gets a record every frame.
    const Value fronts = ask_until(port, "{\"cmd\":\"present_ring\",\"id\":2,\"n\":3}", [](const Value& v) {
        return v["events"].items.size() == 3 && v["events"][2][1].num >= 110;
    });
    ASSERT_EQ(fronts["events"].items.size(), 3u);
    EXPECT_EQ(fronts["events"][2][3].num, 320);

    // The program draws its scene once; later frames are unchanged and the
    // renderer skips presenting them, so its ring holds the first presents.
    const Value pres = ask(port, "{\"cmd\":\"gl_present_ring\",\"id\":3,\"n\":5}");
    const uint64_t total = uint64_t(pres["total"].num);
    ASSERT_GE(total, 1u);
    ASSERT_EQ(pres["events"].items.size(), total < 5 ? total : 5u);
    for (size_t i = 0; i < pres["events"].items.size(); ++i) {
        const Value& e = pres["events"][i];
        EXPECT_EQ(uint64_t(e[0].num), total - pres["events"].items.size() + i);
        EXPECT_EQ(e[2].str, "vram");
        EXPECT_EQ(e[4].items.size(), 4u);
        EXPECT_EQ(e[4][2].num, 320);
    }
    EXPECT_GT(pres["now_ms"].num, 0);

    // A VRAM comparison now is a coherence event of a frame past 100.
    ask(port, "{\"cmd\":\"gl_vram_diff\",\"id\":4}");
    const Value coh = ask(port, "{\"cmd\":\"gl_coh_ring\",\"id\":5,\"n\":500,\"frame_min\":100}");
    ASSERT_FALSE(coh["events"].items.empty());
    for (const Value& e : coh["events"].items) EXPECT_GE(e[1].num, 100);
    EXPECT_EQ(coh["events"].items.back()[2].str, "diff");
    EXPECT_EQ(coh["events"].items.back()[5].num, 1024);

    EXPECT_EQ(request(port, "{\"cmd\":\"dithering\",\"id\":5,\"mode\":3}"), "{\"id\":5,\"ok\":true,\"mode\":0}\n");
    EXPECT_EQ(ask(port, "{\"cmd\":\"texture_lod\",\"id\":6,\"aniso\":32}")["aniso"].num, 16);

    EXPECT_EQ(request(port, "{\"cmd\":\"gl_fbo_peek\",\"id\":7,\"x\":1020}"),
              err(7, "GL pipeline inactive or rect out of range"));
    // The program's sprites in the GPU's copy equal the CPU copy once synced.
    const Value diff = ask_until(port, "{\"cmd\":\"gl_vram_diff\",\"id\":8}",
                                 [](const Value& v) { return v["ok"].b && v["mismatches"].num == 0; });
    EXPECT_EQ(diff["mismatches"].num, 0);
    ASSERT_EQ(diff["bbox"].items.size(), 4u);
    EXPECT_EQ(diff["bbox"][0].num, 1024);
    EXPECT_EQ(diff["bbox"][1].num, 512);
    EXPECT_EQ(diff["bbox"][2].num, -1);
    EXPECT_EQ(diff["bbox"][3].num, -1);
    EXPECT_TRUE(diff["samples_xy_fbo_cpu"].items.empty());
    const Value peek = ask(port, "{\"cmd\":\"gl_fbo_peek\",\"id\":9,\"x\":0,\"y\":20,\"w\":40}");
    const Value cpu = ask(port, "{\"cmd\":\"vram_peek\",\"id\":10,\"x\":0,\"y\":20,\"w\":40}");
    ASSERT_EQ(peek["hex"].str.size(), 160u);
    EXPECT_EQ(peek["hex"].str, cpu["hex"].str);
    EXPECT_NE(peek["hex"].str, std::string(160, '0'));
    EXPECT_EQ(peek["pending"].items.size(), 5u);

    EXPECT_EQ(request(port, "{\"cmd\":\"synth_recurse\",\"id\":11}"), "{\"id\":11,\"ok\":true,\"effect\":\"none\"}\n");
    EXPECT_EQ(request(port, "{\"cmd\":\"render_pass_dump\",\"id\":12,\"path\":\"/var\"}"),
              err(12, "path must be a bare folder name in the working folder"));
    EXPECT_EQ(request(port, "{\"cmd\":\"stereo_dump\",\"id\":13,\"path\":\"shots\",\"count\":101}"),
              err(13, "count must be 1..100"));
    EXPECT_EQ(request(port, "{\"cmd\":\"openxr_control\",\"id\":14,\"enable\":1}"),
              err(14, "OpenXR enable refused (not compiled or rendering)"));
    EXPECT_EQ(ask(port, "{\"cmd\":\"openxr_stats\",\"id\":15}")["stage"].str, "not_compiled");
    EXPECT_EQ(request(port, "{\"cmd\":\"frame_perf\",\"id\":16}"),
              err(16, "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)"));
    const Value rp = ask(port, "{\"cmd\":\"render_pass_stats\",\"id\":17}");
    EXPECT_EQ(rp["last_failure"].kind, Value::Null);
    EXPECT_EQ(run.quit(), 0);
}

TEST(PsxRunRenderCommands, SoftwareRunRefusesTheGlReads) {
    GuestRun run = textured("software");
    ASSERT_TRUE(run.started());
    const int port = run.port();
    const Value ping =
        ask_until(port, "{\"cmd\":\"ping\",\"id\":1}", [](const Value& v) { return v["ok"].b; });
    ASSERT_TRUE(ping["ok"].b);
    EXPECT_EQ(request(port, "{\"cmd\":\"gl_fbo_peek\",\"id\":2}"), err(2, "GL pipeline inactive or rect out of range"));
    EXPECT_EQ(request(port, "{\"cmd\":\"gl_vram_diff\",\"id\":3}"), err(3, "GL pipeline inactive"));
    EXPECT_EQ(run.quit(), 0);
}

}  // namespace
