// The renderer command families in-process, without a GL context: ring
// windows, the precise winding switch, settings folded by their owners and
// read back, the float key rule, the refusals of the GL-only commands, the
// render-pass and stereo replies and their dump folders, and the OpenXR
// bridge's stage.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "debug/commands/render_handlers.h"
#include "render/effects/post/post_effects.h"
#include "render/effects/post/postfx.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_diag.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/present_compose.h"
#include "render/gl/xr/openxr_bridge.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/pass/render_pass.h"
#include "tests/debug/commands/command_cases.h"

// The renderer's present ring, written here as its presents would.
extern GlPresentEvent g_pres_ring[k_gl_pres_ring_entries];
// Counts the presents written so far. The ring test below sets it to zero so that a present's
// sequence number equals its index in the ring, and puts the old value back afterwards.
extern uint64_t g_pres_seq;

namespace {

using command_cases::cmd;
using command_cases::err;
using command_cases::Step;
using json_lite::Value;

// Shared ground for the renderer command tests. The base class sets up first and tears down last,
// so the resets here run while its server state is in place. The settings tests change more state
// than this resets and have to put that back themselves.
class RenderCommands : public command_cases::ListeningServer {
protected:
    void SetUp() override {
        ListeningServer::SetUp();
        // Both resets matter to tests that read a starting state: the OpenXR test expects the
        // stage "off", and the render-pass statistics test expects no failure on record.
        psx_openxr_power_on_reset();
        render_pass_power_on_reset();
    }
    void TearDown() override {
        psx_openxr_power_on_reset();
        // The coherence test leaves the frame counter at 104; cleared here, it cannot leak into a
        // later test's frame numbers.
        g_frame_count = 0;
        ListeningServer::TearDown();
    }
};

// Gives the member names in the order they stand in the reply. Comparing the result with a list
// therefore checks the order of the keys as well as their presence, and lets a test pick a key by
// position.
std::vector<std::string> keys(const Value& v) {
    std::vector<std::string> k;
    for (const auto& m : v.members) k.push_back(m.first);
    return k;
}

// Sequence numbers run on from whatever earlier tests committed, so the expectations are built
// from the total before the loop. A window of 7 must end at total - 1 and start at total - 7.
TEST_F(RenderCommands, PresentRingWindowsAreTheLastNSequencesOldestFirst) {
    const uint64_t before = present_ring_total();
    // 4100 commits are four more than the largest window the reply gives, so even in a fresh
    // process the window of 4096 is full and the oldest four entries have dropped out of it.
    for (int i = 0; i < 4100; ++i) {
        // The commit takes the kind and the sizes; the tag and the extra width are written
        // afterwards through the returned entry. The reply must show both sorts, the late ones in
        // columns 9 and 10.
        PresentRingEntry* e = present_ring_commit(PRESENT_KIND_WIDE, 320, 240, 428);
        ASSERT_NE(e, nullptr);
        e->since_tag = -3;
        e->nw_extra = 54;
    }
    const uint64_t total = before + 4100;
    struct Case {
        std::string args;
        size_t listed;
    };
    // How n is folded: left out it means 300, zero and negative values are raised to 1, a value in
    // range is taken as it is, and 10000 is cut to 4096.
    for (const Case& c : std::vector<Case>{{"", 300}, {"\"n\":0", 1}, {"\"n\":-5", 1}, {"\"n\":7", 7},
                                           {"\"n\":10000", 4096}}) {
        const Value v = rings_test::run(cmd("present_ring", 3, c.args));
        ASSERT_TRUE(v["ok"].b) << c.args;
        EXPECT_EQ(uint64_t(v["total"].num), total);
        ASSERT_EQ(v["events"].items.size(), c.listed) << c.args;
        const Value& last = v["events"].items.back();
        EXPECT_EQ(uint64_t(last[0].num), total - 1);
        EXPECT_EQ(uint64_t(v["events"][0][0].num), total - c.listed);
        EXPECT_EQ(last[2].str, "wide");
        EXPECT_EQ(last[3].num, 428);
        EXPECT_EQ(last[4].num, 320);
        EXPECT_EQ(last[5].num, 240);
        EXPECT_EQ(last[9].num, -3);
        EXPECT_EQ(last[10].num, 54);
        EXPECT_EQ(last.items.size(), 14u);
    }
}

// Nine presents are written and five asked for, so the reply holds sequences 4 to 8. Its first
// event is the one written with i = 4: frame 104, time 5004, path 4, which reads "interp".
TEST_F(RenderCommands, GlPresentRingListsTheLastPresentsWithSignedRectangles) {
    const uint64_t saved = g_pres_seq;
    g_pres_seq = 0;
    for (uint32_t i = 0; i < 9; ++i) {
        GlPresentEvent& e = g_pres_ring[i];
        e = {};
        e.frame = 100 + i;
        e.time_ms = 5000 + i;
        // The first six entries take the path numbers 0 to 5, the last three take 9, which has no
        // name. Event 1 of the reply is i = 5, "stereo"; event 4 is i = 8 and must read "?".
        e.path = uint8_t(i < 6 ? i : 9);
        // Stored in 16 unsigned bits this is 65528. The reply must give -8 again, so the value has
        // to be read back as signed before it is printed.
        e.src_x = uint16_t(-8);
        e.src_w = 320;
        e.dst_w = 640;
        e.r = 1, e.g = 2, e.b = 3;
        e.gl_error = 0x502;
        e.src_valid = 1;
        ++g_pres_seq;
    }
    const Value v = rings_test::run(cmd("gl_present_ring", 1, "\"n\":5"));
    // Put back before the first ASSERT, since a failing ASSERT leaves the test at once and would
    // leave the counter at 9 for the tests that follow.
    g_pres_seq = saved;
    ASSERT_EQ(v["events"].items.size(), 5u);
    EXPECT_EQ(v["total"].num, 9);
    const Value& e = v["events"][0];
    EXPECT_EQ(e[0].num, 4);
    EXPECT_EQ(e[1].num, 104);
    EXPECT_EQ(e[2].str, "interp");
    EXPECT_EQ(e[3].num, 5004);
    EXPECT_EQ(e[4][0].num, -8);
    EXPECT_EQ(e[4][2].num, 320);
    EXPECT_EQ(e[5][2].num, 640);
    EXPECT_EQ(e[6][2].num, 3);
    EXPECT_EQ(e[7].num, 0x502);
    EXPECT_EQ(e[8][3].num, 1);
    EXPECT_EQ(v["events"][1][2].str, "stereo");
    EXPECT_EQ(v["events"][4][2].str, "?");
}

// Seven events go in: six draws in frames 97 to 102 and one of an unnamed kind in frame 104. With
// a lowest frame of 100, the frames 100, 101, 102 and 104 remain, which makes four events.
TEST_F(RenderCommands, CoherenceRingFiltersByFrameAndGivesRectangles) {
    const uint64_t before = gl_renderer_coh_total();
    for (uint32_t f = 97; f < 103; ++f) {
        g_frame_count = f;
        // The far corner moves right by one a frame, so a rectangle's width tells which frame it
        // came from. Corners are inclusive: in frame 100 the far x is 13, and 13 - 10 + 1 gives a
        // width of 4.
        gl_coh_log(k_coh_draw, 10, 20, 10 + int(f) - 97, 29);
    }
    g_frame_count = 104;
    // Kind 99 has no name and must be listed as "?" instead of being dropped. It is the newest
    // event, so it comes last in the reply.
    gl_coh_log(99, 0, 0, 0, 0);
    const uint64_t total = before + 7;
    Value v = rings_test::run(cmd("gl_coh_ring", 1, "\"n\":7,\"frame_min\":100"));
    ASSERT_EQ(v["events"].items.size(), 4u);
    EXPECT_EQ(uint64_t(v["total"].num), total);
    EXPECT_EQ(v["events"][0][1].num, 100);
    EXPECT_EQ(v["events"][0][2].str, "draw");
    // Corners 10,20 .. 13,29: a 4 x 10 rectangle.
    EXPECT_EQ(v["events"][0][3].num, 10);
    EXPECT_EQ(v["events"][0][4].num, 20);
    EXPECT_EQ(v["events"][0][5].num, 4);
    EXPECT_EQ(v["events"][0][6].num, 10);
    EXPECT_EQ(v["events"][3][2].str, "?");
    // Only the last n are looked at, the filter after.
    v = rings_test::run(cmd("gl_coh_ring", 2, "\"n\":2,\"frame_min\":100"));
    EXPECT_EQ(v["events"].items.size(), 2u);
    v = rings_test::run(cmd("gl_coh_ring", 3, "\"n\":7"));
    EXPECT_EQ(v["events"].items.size(), 7u);
    EXPECT_EQ(v["events"][0][1].num, 97);
}

TEST_F(RenderCommands, NclipStatsReportsTheStateBeforeItsChanges) {
    // Switched on first so that the states before and after differ: the command that turns it off
    // must still answer 1, and the next query 0.
    gte_nclip_exact_set_enabled(1);
    Value v = rings_test::run(cmd("nclip_stats", 1, "\"exact\":0,\"reset\":1"));
    EXPECT_EQ(keys(v), (std::vector<std::string>{"id", "ok", "enabled", "exact", "hits", "fallbacks", "disagreements",
                                                 "funcs", "sites"}));
    EXPECT_EQ(v["exact"].num, 1);
    v = rings_test::run(cmd("nclip_stats", 2));
    EXPECT_EQ(v["exact"].num, 0);
    // The reset sent with the first command shows here, in the second reply: both lists are empty.
    EXPECT_TRUE(v["funcs"].items.empty());
    EXPECT_TRUE(v["sites"].items.empty());
    // A negative value leaves the switch.
    rings_test::run(cmd("nclip_stats", 3, "\"exact\":-1"));
    EXPECT_EQ(gte_nclip_exact_enabled(), 0);
}

TEST_F(RenderCommands, FixedRepliesWithoutAPipeline) {
    // The steps below compare whole reply lines, default values included, so batch and post-effect
    // settings left by an earlier test would break them. The bloom step, for one, sends a strength
    // alone and expects the threshold at 0.550.
    gl_batch_power_on_reset();
    postfx_reset_for_test();
    // A refused peek gives the same text with and without a position, as the pipeline is missing
    // either way. An antialiasing mode of 7 is no error: the reply is ok and reads back mode 0.
    command_cases::run_steps({
        {cmd("frame_perf", 1), err(1, "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)")},
        {cmd("batch_sites", 2), "{\"id\":2,\"ok\":true,\"tex\":[],\"flat\":[]}\n"},
        {cmd("gl_fbo_peek", 3), err(3, "GL pipeline inactive or rect out of range")},
        {cmd("gl_fbo_peek", 4, "\"x\":1020"), err(4, "GL pipeline inactive or rect out of range")},
        {cmd("gl_vram_diff", 5), err(5, "GL pipeline inactive")},
        {cmd("synth_recurse", 6), "{\"id\":6,\"ok\":true,\"effect\":\"none\"}\n"},
        // Blending off: one VBlank per flip until flips are seen.
        {cmd("gl_interp", 7),
         "{\"id\":7,\"ok\":true,\"enabled\":0,\"suspended\":0,\"history\":0,\"host_hz\":0.000,\"target_hz\":0.000,"
         "\"swaps\":0,\"source\":\"vblank\",\"flip_period\":1,\"captures\":0,\"duplicates\":0}\n"},
        {cmd("post_aa", 8, "\"mode\":7"), "{\"id\":8,\"ok\":true,\"mode\":0,\"passes\":0,\"gpu_us\":0.0}\n"},
        // The preset is read at once; none is there.
        {cmd("post_shader", 9, "\"path\":\"crt.slangp\""),
         "{\"id\":9,\"ok\":true,\"loaded\":0,\"path\":\"crt.slangp\",\"status\":\"not loaded: cannot open "
         "'crt.slangp'\",\"uniforms\":{}}\n"},
        {cmd("bloom", 10, "\"strength\":0.5"),
         "{\"id\":10,\"ok\":true,\"strength\":0.500,\"threshold\":0.550,\"passes\":0,\"timed\":0,\"us_mean\":0.0,"
         "\"gen_timed\":0,\"gen_us_mean\":0.0,\"reused\":0}\n"},
    });
    // The post-effect settings last for the process.
    postfx_reset_for_test();
}

// Each setter folds the value into its own range; the reply reads it back.
TEST_F(RenderCommands, SettingsFoldAsTheirOwnersDo) {
    gl_batch_power_on_reset();
    // These three start at zero, so the first nonzero answer in the table must come from the
    // command itself.
    gl_renderer_set_ws_ablate(0);
    gl_renderer_set_fmv_chroma_smoothing(0);
    gl_renderer_set_wide_fast(0);
    struct Case {
        const char* command;
        const char* args;
        const char* key;
        int expect;
    };
    // The rows run in order on one state, and some depend on the row before. Dithering is set to
    // 2; -1 and a missing key then both leave it at 2, while 3 is outside its range and folds to
    // 0. For the on/off switches, values such as 5 and 9 fold to 1.
    const Case cases[] = {
        {"dithering", "\"mode\":2", "mode", 2},
        {"dithering", "\"mode\":-1", "mode", 2},
        {"dithering", "", "mode", 2},
        {"dithering", "\"mode\":3", "mode", 0},
        {"gl_ws_ablate", "\"mode\":3", "mode", 3},
        {"gl_ws_ablate", "\"mode\":4", "mode", 0},
        {"fmv_chroma", "\"on\":5", "on", 1},
        {"fmv_chroma", "\"on\":0", "on", 0},
        {"accurate_blending", "\"on\":2", "on", 1},
        {"accurate_blending", "\"on\":-4", "on", 1},
        {"accurate_blending", "\"on\":0", "on", 0},
        {"gl_wide_fast", "\"on\":9", "on", 1},
        {"gl_texwin_batch", "\"on\":0", "on", 0},
        {"gl_texwin_batch", "\"on\":3", "on", 1},
    };
    int id = 0;
    for (const Case& c : cases) {
        const Value v = rings_test::run(cmd(c.command, ++id, c.args));
        EXPECT_TRUE(v["ok"].b) << c.command << " " << c.args;
        EXPECT_EQ(v[c.key].num, c.expect) << c.command << " " << c.args;
    }
    // Asks the renderer directly, past the replies. The values come from the last row of each
    // command: dithering 3 folded to 0, texture-window batching 3 folded to 1, movie chroma 0.
    EXPECT_EQ(gl_renderer_dithering(), 0);
    EXPECT_EQ(gl_renderer_get_texture_window_batching(), 1);
    EXPECT_EQ(gl_renderer_fmv_chroma_smoothing(), 0);
    // The settings record keeps what was asked; the renderer's answer is what took.
    EXPECT_EQ(run_settings().video.dithering, 3);
    EXPECT_EQ(run_settings().video.fmv_chroma_smoothing, 0);
    EXPECT_EQ(run_settings().video.accurate_blending, 0);
    // The record outlives the test, so its video part goes back to defaults. A mask of 0 names no
    // part to apply: the record changes and the renderer is left alone.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video = {}; });
}

// Each renderer switch the record holds reaches the renderer through its own
// part of the apply step, and applying one part leaves the others as they are.
TEST_F(RenderCommands, EachRendererSwitchReachesTheRendererThroughItsPart) {
    gl_batch_power_on_reset();
    gl_renderer_set_fmv_chroma_smoothing(0);
    // The filter in force is kept here and set again at the end, because one of the cases changes
    // it to 0.
    const int filter = gr_texture_filter();
    // Pairs the two sides of a switch: set_field writes the record with a mask of 0, so nothing
    // reaches the renderer yet, and in_force asks the renderer. Both are plain function pointers,
    // so the lambdas in the table must not capture.
    struct Case {
        const char* name;
        uint32_t part;
        void (*set_field)(void);
        int (*in_force)(void);
        int expect;
    };
    // The texture LOD part carries two settings. They are packed into one number so that a single
    // comparison covers both: mode 1 and anisotropy 8 give 1 * 100 + 8 = 108.
    const Case cases[] = {
        {"dithering", RUN_SETTINGS_DITHERING,
         [] { run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.dithering = 2; }); },
         gl_renderer_dithering, 2},
        {"accurate blending", RUN_SETTINGS_ACCURATE_BLENDING,
         [] { run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.accurate_blending = 0; }); },
         gl_renderer_accurate_blending, 0},
        {"movie chroma", RUN_SETTINGS_FMV_CHROMA,
         [] { run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.fmv_chroma_smoothing = 1; }); },
         gl_renderer_fmv_chroma_smoothing, 1},
        {"texture LOD", RUN_SETTINGS_TEXTURE_LOD,
         [] {
             run_settings_change(
                 0, [&](Kelvane::RunSettings& rs) { rs.video.texture_lod = 1, rs.video.anisotropic_filtering = 8; });
         },
         [] { return gl_renderer_texture_lod() * 100 + gl_renderer_anisotropy(); }, 108},
        {"texture filter", RUN_SETTINGS_TEXTURE_FILTER,
         [] { run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.texture_filtering = 0; }); },
         gr_texture_filter, 0},
        {"post antialiasing", RUN_SETTINGS_POST_AA,
         [] { run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.post_antialiasing = 1; }); },
         [] { return int(gl_renderer_post_aa()); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = c.in_force();
        c.set_field();
        // Applies the other renderer parts while the record already holds the new value. If one of
        // them also carried this switch, the value in force would change here. The post shader's
        // part is masked out in this test.
        run_settings_change(RUN_SETTINGS_RENDERER_SWITCHES & ~c.part & ~RUN_SETTINGS_POST_SHADER,
                            [](Kelvane::RunSettings&) {});
        EXPECT_EQ(c.in_force(), before) << "another part's apply";
        // Now the switch's own part is applied, with an empty change, so the value that arrives
        // can only be the one set_field left in the record.
        run_settings_change(c.part, [](Kelvane::RunSettings&) {});
        EXPECT_EQ(c.in_force(), c.expect);
    }
    // Clearing the record with a mask of 0 does not reach the renderer, so the renderer's own
    // values are put back separately by the calls that follow.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video = {}; });
    gl_batch_power_on_reset();
    gl_renderer_set_fmv_chroma_smoothing(0);
    gr_set_texture_filter(filter);
    postfx_reset_for_test();
}

TEST_F(RenderCommands, TextureLodKeepsTheMissingKey) {
    gl_batch_power_on_reset();
    // Starts from mode 1 and anisotropy 4, so a step that sends one key shows whether the other
    // was kept. The first step sends 32, which is cut to 16, and mode stays 1; the second sends
    // mode 0 and 16 stays. In the third, mode 5 folds to 1 and anisotropy 0 is raised to 1.
    gl_renderer_set_texture_lod(1, 4);
    command_cases::run_steps({
        {cmd("texture_lod", 1, "\"aniso\":32"), "{\"id\":1,\"ok\":true,\"mode\":1,\"aniso\":16}\n"},
        {cmd("texture_lod", 2, "\"mode\":0"), "{\"id\":2,\"ok\":true,\"mode\":0,\"aniso\":16}\n"},
        {cmd("texture_lod", 3, "\"mode\":5,\"aniso\":0"), "{\"id\":3,\"ok\":true,\"mode\":1,\"aniso\":1}\n"},
        {cmd("texture_lod", 4), "{\"id\":4,\"ok\":true,\"mode\":1,\"aniso\":1}\n"},
    });
}

// The key is looked up in the raw command line. A missing key, or one with no value after it,
// gives -1, so a sent -1 cannot be told from no key; other negative numbers such as -2 come
// through. A value that is no bare number, quoted "0.5" or the word off, gives 0.
TEST(RenderCommandKeys, FloatKeyRule) {
    struct Case {
        const char* line;
        double expect;
    };
    const Case cases[] = {
        {"{\"cmd\":\"bloom\",\"strength\":1.25}", 1.25},
        {"{\"cmd\":\"bloom\",\"strength\":   0.5,\"threshold\":2}", 0.5},
        {"{\"cmd\":\"bloom\",\"strength\":3.0}", 3.0},
        {"{\"cmd\":\"bloom\",\"strength\":\"0.5\"}", 0.0},
        {"{\"cmd\":\"bloom\",\"strength\":off}", 0.0},
        {"{\"cmd\":\"bloom\",\"strength\":-2}", -2.0},
        {"{\"cmd\":\"bloom\"}", -1.0},
        {"{\"cmd\":\"bloom\",\"strength\"}", -1.0},
        {"{\"cmd\":\"bloom\",\"strengthx\":1}", -1.0},
        // The first quoted occurrence counts, even as a value.
        {"{\"note\":\"strength\",\"x\":\"a\",\"strength\":1}", 0.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(debug_float_key(c.line, "strength"), c.expect) << c.line;
}

TEST(RenderCommandKeys, AbortDetailEscaping) {
    struct Case {
        std::string text;
        size_t size;
        std::string expect;
    };
    // In the size 8 row, "ab" takes 2 characters, the escape 6 and the closing zero 1, which makes
    // 9. That is one too many, so the text ends after "ab".
    const Case cases[] = {
        {"plain", 64, "plain"},
        {"a\"b\\c", 64, "a\\\"b\\\\c"},
        {"tab\there\n", 64, "tab\\u0009here\\u000A"},
        {"\x1f", 64, "\\u001F"},
        {"ab\n", 8, "ab"},  // the escape would not fit whole
        {"\xc3\xa9", 64, "\xc3\xa9"},
    };
    for (const Case& c : cases) {
        // A row's size is passed on as the room in this buffer, so no row may give more than 64.
        char out[64];
        debug_abort_detail_escape(c.text.c_str(), out, c.size);
        EXPECT_EQ(std::string(out), c.expect) << c.text;
    }
}

TEST_F(RenderCommands, RenderPassStatsBeforeAnyFailure) {
    const Value v = rings_test::run(cmd("render_pass_stats", 1));
    ASSERT_TRUE(v["ok"].b);
    // With no failure yet the field is a JSON null, while the abort detail beside it is an empty
    // string; a client has to tell the two apart.
    EXPECT_EQ(v["last_failure"].kind, Value::Null);
    EXPECT_EQ(v["last_abort_detail"].str, "");
    EXPECT_EQ(v["last_device_read"].str, "0x00000000");
    EXPECT_EQ(v["admission"]["budget_ms"].num, 0);
    EXPECT_EQ(keys(v["dropped"]), (std::vector<std::string>{"spu", "cd", "timer", "dma", "gpu", "other"}));
    EXPECT_EQ(keys(v["span_fail"]), (std::vector<std::string>{"reason", "pc", "start", "stop", "ra", "after", "insns"}));
    const std::vector<std::string> k = keys(v);
    // Count and positions pin the layout of the reply. "plans" is at 2 because "id" and "ok" come
    // first. A field added to or taken from the reply means changing these numbers too.
    ASSERT_EQ(k.size(), 55u);
    EXPECT_EQ(k[2], "plans");
    EXPECT_EQ(k[33], "cost_us");
    EXPECT_EQ(k.back(), "span_fail");
    // The first line break must be the last character, which shows that there is none inside the
    // reply.
    const std::string raw = rings_test::raw(cmd("render_pass_stats", 2));
    EXPECT_EQ(raw.find('\n'), raw.size() - 1) << "one reply line";
}

// Adds a real folder to the fixture, made in the working folder because the dump commands take a
// bare folder name. The process id in the name keeps test processes that run side by side out of
// each other's way.
class DumpFolder : public RenderCommands {
protected:
    void SetUp() override {
        RenderCommands::SetUp();
        folder_ = "render_dump_" + std::to_string(getpid());
        // mkdir fails when the name already exists, so a folder left behind by an earlier run
        // stops the test here.
        ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
    }
    void TearDown() override {
        // rmdir removes an empty folder and nothing else, so cleaning up relies on the dumps being
        // armed without writing a file.
        rmdir(folder_.c_str());
        RenderCommands::TearDown();
    }
    // The bare key and value without braces, so that a step can append further keys such as a
    // count.
    std::string path() const { return "\"path\":\"" + folder_ + "\""; }
    std::string folder_;
};

TEST_F(DumpFolder, DumpsArmOnlyIntoAFolderOfTheWorkingFolder) {
    const std::string refused = "path must be a bare folder name in the working folder";
    // The two commands treat count differently. For render_pass_dump 0 is accepted and a missing
    // count means 1; stereo_dump refuses 0 and 101 and takes 100. The path is checked first: step
    // 7 has a bad count as well, yet is told that the path is missing.
    command_cases::run_steps({
        {cmd("render_pass_dump", 1), err(1, "missing path")},
        {cmd("render_pass_dump", 2, "\"path\":\"/var\""), err(2, refused)},
        {cmd("render_pass_dump", 3, "\"path\":\"../x\""), err(3, refused)},
        // A folder not there yet is made, as overlay_dump makes its own.
        {cmd("render_pass_dump", 4, "\"path\":\"" + folder_ + "_new\",\"count\":0"), "{\"id\":4,\"ok\":true,\"count\":0}\n"},
        {cmd("render_pass_dump", 5, path() + ",\"count\":0"), "{\"id\":5,\"ok\":true,\"count\":0}\n"},
        {cmd("render_pass_dump", 6, path()), "{\"id\":6,\"ok\":true,\"count\":1}\n"},
        {cmd("stereo_dump", 7, "\"count\":0"), err(7, "missing path")},
        {cmd("stereo_dump", 8, path() + ",\"count\":101"), err(8, "count must be 1..100")},
        {cmd("stereo_dump", 9, path() + ",\"count\":0"), err(9, "count must be 1..100")},
        {cmd("stereo_dump", 10, "\"path\":\"/var\""), err(10, refused)},
        {cmd("stereo_dump", 11, path() + ",\"count\":100"), "{\"id\":11,\"ok\":true,\"count\":100}\n"},
    });
    // A plain file is no folder.
    const std::string file = folder_ + "_file";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(rings_test::raw(cmd("stereo_dump", 12, "\"path\":\"" + file + "\"")), err(12, refused));
    std::remove(file.c_str());
    // The folder was made although that step asked for a count of 0.
    EXPECT_TRUE(std::filesystem::is_directory(folder_ + "_new"));
    rmdir((folder_ + "_new").c_str());
    // A link to a folder is not one of the working folder.
    const std::string link = folder_ + "_link";
    // The link leads to a folder that exists, so a check that followed links would accept it; the
    // refusal shows that the link itself is examined.
    ASSERT_EQ(symlink("/tmp", link.c_str()), 0);
    EXPECT_EQ(rings_test::raw(cmd("render_pass_dump", 13, "\"path\":\"" + link + "\"")), err(13, refused));
    unlink(link.c_str());
}

TEST_F(RenderCommands, RenderPassRefuseDefaultsToOn) {
    Value v = rings_test::run(cmd("render_pass_refuse", 1));
    EXPECT_EQ(v["on"].num, 1);
    EXPECT_EQ(uint32_t(v["status"].num), uint32_t(psx_mod_render_pass_status()));
    v = rings_test::run(cmd("render_pass_refuse", 2, "\"on\":0"));
    EXPECT_EQ(v["on"].num, 0);
    v = rings_test::run(cmd("render_pass_refuse", 3, "\"on\":7"));
    EXPECT_EQ(v["on"].num, 1);
}

TEST_F(RenderCommands, StereoStatsKeysAndEmptyCaptures) {
    const Value v = rings_test::run(cmd("stereo_stats", 1));
    ASSERT_TRUE(v["ok"].b);
    const std::vector<std::string> k = keys(v);
    // As with the render-pass statistics, the positions are part of the check: "published" and
    // "captures" must close the reply.
    ASSERT_EQ(k.size(), 35u);
    EXPECT_EQ(k[7], "status");
    EXPECT_EQ(k[33], "published");
    EXPECT_EQ(k[34], "captures");
    EXPECT_EQ(v["eye_hashes"][0].str, "0000000000000000");
    // Without a capture the last eye is -1, which cannot be mistaken for eye 0.
    EXPECT_EQ(v["last_eye"].num, -1);
    EXPECT_TRUE(v["captures"].items.empty());
    EXPECT_EQ(keys(v["published"]), (std::vector<std::string>{"valid", "pair_id", "guest_cycle", "width", "height",
                                                              "staged_mask", "mode", "presents"}));
}

// Written for a build without OpenXR: the stage is "off" after the reset, and a refused enable
// turns it to "not_compiled". The steps build on each other, so their order matters.
TEST_F(RenderCommands, OpenXrStageAndRefusals) {
    const std::string stats = rings_test::raw(cmd("openxr_stats", 1));
    Value v;
    ASSERT_TRUE(json_lite::parse(stats, &v));
    EXPECT_EQ(v["stage"].str, "off");
    EXPECT_EQ(v["runtime"].str, "");
    EXPECT_EQ(v["ipd_m"].num, 0);
    EXPECT_EQ(keys(v).size(), 43u);
    EXPECT_NE(stats.find("\"units_per_meter\":0.000000,"), std::string::npos);
    // No keys: exactly the stats reply.
    EXPECT_EQ(rings_test::raw(cmd("openxr_control", 1)), stats);
    // The recentre and the refused enable each start a new hand record.
    const uint64_t seq = rings_test::run(cmd("openxr_hands", 2))["sequence"].num;
    // The recentre is carried out although the enable in the same command is refused. Each adds
    // one to the hand sequence, hence seq + 2 below.
    EXPECT_EQ(rings_test::raw(cmd("openxr_control", 3, "\"recenter\":1,\"enable\":1")),
              err(3, "OpenXR enable refused (not compiled or rendering)"));
    v = rings_test::run(cmd("openxr_hands", 4));
    EXPECT_EQ(uint64_t(v["sequence"].num), seq + 2);
    EXPECT_EQ(v["age_ms"].num, 4294967295.0);
    EXPECT_EQ(v["pose"].items.size(), 2u);
    EXPECT_EQ(v["pose"][1].items.size(), 2u);
    EXPECT_EQ(rings_test::run(cmd("openxr_stats", 5))["stage"].str, "not_compiled");
    v = rings_test::run(cmd("openxr_control", 6, "\"enable\":0"));
    // A disable is accepted here, but does not bring the stage back to "off".
    EXPECT_TRUE(v["ok"].b);
    EXPECT_EQ(v["stage"].str, "not_compiled");
    // A render pass running refuses even a disable.
    g_pass_active = 1;
    EXPECT_EQ(rings_test::raw(cmd("openxr_control", 7, "\"enable\":0")),
              err(7, "OpenXR enable refused (not compiled or rendering)"));
    // Cleared by hand, since a flag left set would have later OpenXR commands refused. The check
    // before it is an EXPECT, so this line is reached even when that check fails.
    g_pass_active = 0;
}

TEST_F(RenderCommands, OpenXrViewsAreOneLineOfOneObject) {
    const std::string text = rings_test::raw(cmd("openxr_views", 1));
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 1u);
    std::string joined;
    for (char c : text)
        if (c != '\n') joined += c;
    Value v;
    // Parsed with the line break taken out, so the text must be one complete object and nothing
    // more.
    ASSERT_TRUE(json_lite::parse(joined, &v)) << text;
    ASSERT_EQ(v["eyes"].items.size(), 2u);
    EXPECT_EQ(v["eyes"][1]["eye"].num, 1);
    EXPECT_EQ(v["eyes"][0]["rotation_q12"].items.size(), 9u);
    EXPECT_EQ(v["eyes"][0]["projection_q16"].items.size(), 4u);
    const Value in = rings_test::run(cmd("openxr_input", 2));
    EXPECT_EQ(keys(in), (std::vector<std::string>{"id", "ok", "sequence", "synthetic", "focused", "active", "stick",
                                                  "trigger", "squeeze", "trigger_active", "squeeze_active", "buttons",
                                                  "buttons_active", "p1_source"}));
    EXPECT_EQ(in["p1_source"].num, 0);
}

}  // namespace
