// The eleven built-in plug-ins activated against the setters they call (the
// values those record), every option fallback, and their live option changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "frontend/frontend_services.h"
#include "mods/plugins/mod_builtin_plugins.h"
#include "mods/plugins/mod_plugins.h"
#include "render/hd_textures/hd_textures.h"
#include "runtime/core/memory/memory_internal.h"
#include "runtime/patches/pgxp.h"
#include "tests/mods/mod_live_fixture.h"
#include "tests/support/hd_pack_writer.h"
#include "tests/support/texture_image_writer.h"

using namespace Kelvane;

namespace {

// Formats up to four numbers. Arguments the format does not name are ignored by snprintf, so
// readings of one number and of four share this helper. The result is cut at 63 characters.
std::string text(const char* format, int a, int b = 0, int c = 0, int d = 0) {
    char out[64];
    std::snprintf(out, sizeof out, format, a, b, c, d);
    return out;
}
// Fetches the whole record anew on each call, so a reading shows the state after the latest
// activation or live change.
PsxHostEnhRequests requests() {
    PsxHostEnhRequests r{};
    psx_host_enh_requests(&r);
    return r;
}
// What each setter and the request record hold after activation.
std::string load_accel() { return text("%d/%d", g_mod_load_accel_multiplier, g_mod_load_accel_release_frames); }
// The divisor comes first, then the instant rate: "4/-1" is the plain fallback and "0/32" is
// instant mode with its fallback budget.
std::string disc_speed() { return text("%d/%d", g_mod_disc_speed_divisor, g_mod_disc_instant_rate); }
std::string pgxp() {
    int32_t cpu = 0, cull = 0;
    // The call fills cpu and cull through the pointers, so it needs a statement of its own. Inside
    // the argument list of text() the two could be read before they are written, as C++ leaves
    // that order open.
    const int32_t on = pgxp_mod_requested(&cpu, &cull);
    return text("%d,%d,%d", on, cpu, cull);
}
std::string bezel() { return g_bezel_path.empty() ? "<none>" : g_bezel_path; }
std::string ram() { return text("%d", g_mem_bus.ram_8mb_requested); }
// Reads as requested:screen kind,scanlines,strength. In "1:-1,-1,50" the filter was requested,
// neither screen model nor scanlines were chosen, and the strength is the fallback.
std::string crt() {
    const PsxHostEnhRequests r = requests();
    return text("%d:%d,%d,%d", r.crt_requested, r.crt_screen_kind, r.crt_scanlines, r.crt_scanline_strength);
}
// After the colon come smoothing, texture filter and FMV filter, each -1 when its option is
// absent. "1:-1,3,-1" is a texture filter alone.
std::string image() {
    const PsxHostEnhRequests r = requests();
    return text("%d:%d,%d,%d", r.image_requested, r.image_smoothing, r.image_texture_filter, r.image_fmv_filter);
}
std::string audio() { return text("%d", requests().audio_requested); }
std::string rewind() {
    const PsxHostEnhRequests r = requests();
    return text("%d:%d,%d", r.rewind_requested, r.rewind_depth, r.rewind_interval);
}
// After the colon, 0 is the reading when no resolution was recognised, -1 stands for "display",
// and other values are a line count such as 2160.
std::string resolution() {
    const PsxHostEnhRequests r = requests();
    return text("%d:%d", r.resolution_requested, r.resolution_lines);
}

// SetUp() makes a package of each row, and activate() uses the feature name as an option prefix:
// "pgxp:culling" is stored under psx.enhancement.pgxp. The last row is no plug-in's fixed home,
// only a neutral package from which the tests name plug-ins. A plug-in with fixed settings needs a
// row here, or its prefixed options end up, prefix and all, in the package that names it.
const char* const k_fixed[][2] = {
    {"psx.enhancement.fast-loading", "fast-loading"},
    {"psx.enhancement.cd-speed", "cd-speed"},
    {"psx.enhancement.pgxp", "pgxp"},
    {"psx.enhancement.crt-filter", "crt-filter"},
    {"psx.enhancement.image-filtering", "image-filtering"},
    {"psx.feature.rewind", "rewind"},
    {"psx.enhancement.internal-resolution", "internal-resolution"},
    {"own.look", "look"},
};

// Activates one plug-in at a time in a live mod session, then lets the readers above show what
// reached the setters. The recorded values are process globals, so they are cleared around each
// test and again before each activation.
class BuiltinPlugins : public kelvane_test::LiveModsTest {
protected:
    void SetUp() override {
        LiveModsTest::SetUp();
        for (const auto& f : k_fixed) package(f[0], feature(f[1]));
        start();
        // Comes last, so that anything start() may write to the globals is wiped before the test
        // reads them.
        reset_values();
    }
    void TearDown() override {
        reset_values();
        LiveModsTest::TearDown();
    }
    // The four numbers go to -1 so that a refused setting can be told from an accepted one:
    // multiplier 2000 leaves "-1/-1", while the fallback gives "4/0". The bezel path, PGXP, the
    // RAM request and the host requests are each cleared in their own way.
    static void reset_values() {
        g_mod_load_accel_multiplier = g_mod_load_accel_release_frames = -1;
        g_mod_disc_speed_divisor = g_mod_disc_instant_rate = -1;
        g_bezel_path.clear();
        psx_pgxp_session_reset();
        psx_ram_reset_size_request();
        psx_host_enh_reset();
    }
    // Activates the one plug-in under (package, feature); returns what it printed.
    std::string activate(const char* id, const char* package, const char* feature,
                         const std::vector<std::pair<const char*, const char*>>& options,
                         const ModResolution::Resource* resource = nullptr) {
        // Without this, a plug-in whose setting is refused would still show what the previous
        // activation left.
        reset_values();
        plan({entry(id, package, feature)});
        // Replaces the plan's resource list with this single copy, so the caller's object is not
        // referred to afterwards. With a null pointer the list stays as plan() left it.
        if (resource) s().plan.resources = {*resource};
        for (const auto& [option, value] : options) {
            // Settings come from the fixed package feature when the plug-in names one.
            bool fixed = false;
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test. The colon is part of the prefix, which keeps a feature name from matching a
            // longer one that merely begins with it.
            for (const auto& f : k_fixed)
                if (std::string(option).rfind(std::string(f[1]) + ":", 0) == 0) {
                    // Skips the feature name and the colon: for "crt-filter:scanlines" that is 10
                    // + 1 characters, leaving "scanlines".
                    choose(f[0], f[1], option + std::strlen(f[1]) + 1, value);
                    fixed = true;
                }
            // Options without a known prefix, such as "dump" of the HD textures, belong to the
            // feature that names the plug-in.
            if (!fixed) choose(package, feature, option, value);
        }
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // The plan, the resource and the options must all be in place by now, because the
        // activation callbacks read them during this call.
        mod_runtime_activate_plugins();
        std::string printed = ::testing::internal::GetCapturedStdout();
        // Joins standard output and then standard error, whatever order the lines were printed in.
        // Both captures have to end here, since the next activation starts them again.
        return printed + ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(BuiltinPlugins, ElevenAreRegisteredBeforeMain) {
    // The list is searched and not compared as a whole, so further registered plug-ins and the
    // order of registration do not matter.
    const std::vector<std::string> ids = mod_registered_plugin_ids();
    for (const char* id :
         {"psx.fast-loading", "psx.cd-speed", "psx.pgxp", "psx.bezel", "psx.8mb-ram", "psx.hd-textures",
          "psx.crt-filter", "psx.image-filtering", "psx.enhanced-audio", "psx.rewind", "psx.internal-resolution"})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    EXPECT_EQ(psx_register_builtin_plugins(), 11);  // a second call registers nothing twice
}

TEST_F(BuiltinPlugins, SettingsParseWithTheirFallbacks) {
    using Reader = std::string (*)();
    // The cases keep only its c_str() pointer, so this string has to outlive them.
    const std::string long_text(32, '1');  // does not fit the 32-byte buffer with its NUL
    // Two kinds of bad value are told apart. Text that does not parse or is out of the option's
    // own range falls back: "8x", "0" and "-2" all give multiplier 4, and rewind buffer 75 gives
    // 50. A value that parses but that the setter refuses, such as multiplier 2000 or instant
    // budget 300, sets nothing and prints a message.
    const struct {
        const char* id;
        // Switches are on for the exact text "true" alone: "True", "true ", "1" and "yes" all read
        // as off. Names are matched by case too, so "4k" gives 2160 lines while "4K" gives 0.
        std::vector<std::pair<const char*, const char*>> options;
        Reader read;
        // Some fallbacks sit right beside an accepted value. CRT strength 100 is kept, while 0 and
        // 101 both become 50; rewind interval 4 is kept, while 5 becomes 15.
        std::string expected;
        const char* printed;  // "" when nothing must be printed
    } cases[] = {
        {"psx.fast-loading", {}, load_accel, "4/0", ""},
        {"psx.fast-loading",
         {{"fast-loading:uncapped", "true"}, {"fast-loading:multiplier", "16"}},
         load_accel,
         "0/0",
         ""},
        {"psx.fast-loading",
         {{"fast-loading:uncapped", "True"}, {"fast-loading:multiplier", "16"}},
         load_accel,
         "16/0",
         ""},
        {"psx.fast-loading", {{"fast-loading:uncapped", "true "}}, load_accel, "4/0", ""},
        {"psx.fast-loading", {{"fast-loading:multiplier", "8x"}}, load_accel, "4/0", ""},
        {"psx.fast-loading", {{"fast-loading:multiplier", "0"}}, load_accel, "4/0", ""},
        {"psx.fast-loading", {{"fast-loading:multiplier", "-2"}}, load_accel, "4/0", ""},
        {"psx.fast-loading", {{"fast-loading:multiplier", "16"}}, load_accel, "16/0", ""},
        {"psx.fast-loading", {{"fast-loading:multiplier", long_text.c_str()}}, load_accel, "4/0", ""},
        {"psx.fast-loading", {{"fast-loading:multiplier", "4294967296"}}, load_accel, "4/0", ""},
        {"psx.fast-loading", {{"fast-loading:multiplier", "99999999999999999999"}}, load_accel, "4/0", ""},
        {"psx.fast-loading",
         {{"fast-loading:multiplier", "2000"}},
         load_accel,
         "-1/-1",
         "kelvane: mod rejected load acceleration (multiplier 2000, release frames 0)\n"},
        {"psx.cd-speed", {}, disc_speed, "4/-1", ""},
        {"psx.cd-speed", {{"cd-speed:instant", "true"}}, disc_speed, "0/32", ""},
        {"psx.cd-speed", {{"cd-speed:instant", "true"}, {"cd-speed:instant_budget", "64"}}, disc_speed, "0/64", ""},
        {"psx.cd-speed",
         {{"cd-speed:instant", "true"}, {"cd-speed:instant_budget", "300"}},
         disc_speed,
         "-1/-1",
         "kelvane: mod rejected disc speed (divisor 0, instant budget 300)\n"},
        {"psx.cd-speed", {{"cd-speed:multiplier", "16"}, {"cd-speed:instant", "yes"}}, disc_speed, "16/-1", ""},
        {"psx.pgxp", {}, pgxp, "1,0,0", ""},
        {"psx.pgxp", {{"pgxp:cpu_mode", "true"}, {"pgxp:culling", "true"}}, pgxp, "1,1,1", ""},
        {"psx.pgxp", {{"pgxp:cpu_mode", "1"}, {"pgxp:culling", "true"}}, pgxp, "1,0,1", ""},
        {"psx.8mb-ram", {}, ram, "1", ""},
        {"psx.crt-filter", {}, crt, "1:-1,-1,50", ""},
        {"psx.crt-filter",
         {{"crt-filter:screen_model", "trinitron"},
          {"crt-filter:scanlines", "on"},
          {"crt-filter:scanline_strength", "100"}},
         crt,
         "1:3,1,100",
         ""},
        {"psx.crt-filter",
         {{"crt-filter:scanlines", "off"}, {"crt-filter:scanline_strength", "0"}},
         crt,
         "1:-1,0,50",
         ""},
        {"psx.crt-filter", {{"crt-filter:scanline_strength", "101"}}, crt, "1:-1,-1,50", ""},
        {"psx.image-filtering", {{"image-filtering:texture_filtering", "xbr"}}, image, "1:-1,3,-1", ""},
        {"psx.image-filtering",
         {{"image-filtering:smoothing", "smooth"}, {"image-filtering:fmv_filtering", "bicubic"}},
         image,
         "1:1,-1,3",
         ""},
        {"psx.enhanced-audio", {}, audio, "1", ""},
        {"psx.rewind", {}, rewind, "1:50,15", ""},
        {"psx.rewind", {{"rewind:buffer", "75"}, {"rewind:interval", "15"}}, rewind, "1:50,15", ""},
        {"psx.rewind", {{"rewind:buffer", "200"}, {"rewind:interval", "5"}}, rewind, "1:200,15", ""},
        {"psx.rewind", {{"rewind:buffer", "150"}, {"rewind:interval", "4"}}, rewind, "1:150,4", ""},
        {"psx.internal-resolution", {}, resolution, "1:0", ""},
        {"psx.internal-resolution", {{"internal-resolution:resolution", "4K"}}, resolution, "1:0", ""},
        {"psx.internal-resolution", {{"internal-resolution:resolution", "4k"}}, resolution, "1:2160", ""},
        {"psx.internal-resolution", {{"internal-resolution:resolution", "display"}}, resolution, "1:-1", ""},
    };
    for (const auto& c : cases) {
        // Names the failing case by its plug-in and the value of its first option; further options
        // are not shown.
        SCOPED_TRACE(std::string(c.id) + " " + (c.options.empty() ? "" : c.options[0].second));
        // Every plug-in is named by a package of its own here.
        const std::string printed = activate(c.id, "own.look", "look", c.options);
        EXPECT_EQ(c.read(), c.expected);
        if (*c.printed) {
            // Looked up as a part of the output, so other lines around the message are allowed.
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        }
    }
}

// Two packages naming one plug-in read the same fixed settings.
TEST_F(BuiltinPlugins, AFixedFeatureIsReadWhicheverPackageNamesThePlugin) {
    // The same option is set twice with different values. Screen kind 1 in the reading belongs to
    // "crt" from the fixed feature, so "composite" under own.look was not used.
    activate("psx.crt-filter", "own.look", "look", {{"screen_model", "composite"}, {"crt-filter:screen_model", "crt"}});
    EXPECT_EQ(crt(), "1:1,-1,50");
    // Now the fixed package itself names the plug-in, and the same setting must give the same
    // reading.
    activate("psx.crt-filter", "psx.enhancement.crt-filter", "crt-filter", {{"crt-filter:screen_model", "crt"}});
    EXPECT_EQ(crt(), "1:1,-1,50");
}

// Package and feature are the pair under which the tests activate the plug-in, which is what makes
// the resource its own. The id selects the role: "artwork" for the bezel, "pack" for HD textures.
ModResolution::Resource resource(const char* id, const std::string& path) {
    ModResolution::Resource r;
    r.package = "own.look";
    r.feature = "look";
    r.id = id;
    r.path = path;
    return r;
}

TEST_F(BuiltinPlugins, BezelAndHdTexturesUseTheirOwnFeaturesResources) {
    std::string printed = activate("psx.bezel", "own.look", "look", {});
    EXPECT_EQ(printed, "kelvane: bezel artwork enabled with no image selected\n");
    EXPECT_EQ(bezel(), "<none>");
    const ModResolution::Resource art = resource("artwork", "/art/frame.png");
    printed = activate("psx.bezel", "own.look", "look", {}, &art);
    EXPECT_EQ(printed, "kelvane: mod selected bezel artwork /art/frame.png\n");
    EXPECT_EQ(bezel(), "/art/frame.png");
    // A slash and 1023 letters make 1024 characters, 1025 bytes with the terminator. A path this
    // long counts as no image selected and is not cut short.
    const ModResolution::Resource long_art = resource("artwork", "/" + std::string(1023, 'a'));
    EXPECT_EQ(activate("psx.bezel", "own.look", "look", {}, &long_art),
              "kelvane: bezel artwork enabled with no image selected\n");

    EXPECT_EQ(activate("psx.hd-textures", "own.look", "look", {}),
              "kelvane: HD textures require a selected pack folder\n");

    kelvane_test::HdPackFolder packs;
    // The file name is derived from the upload key of a 64 by 32 texture, and the PNG below has
    // the same size, so the pack holds one real replacement.
    const std::string name = kelvane_test::duck_name(kelvane_test::duck_upload_key(DUCK_TEXTURE_C16, 0x77, 64, 32));
    const auto png = kelvane_test::png_rgba(kelvane_test::test_rgba(64, 32, 3), 64, 32);
    const std::string root = packs.duck("GAME", {name}).string();
    packs.file("GAME/replacements/" + name, std::string(png.begin(), png.end()));
    const ModResolution::Resource pack = resource("pack", root);
    // An absent option and an unrecognised one differ here. Without "replacements" they are on,
    // but "yes" turns them off, because a value that is present counts as on only when it is
    // "true". Dumping is off unless asked for.
    const struct {
        std::vector<std::pair<const char*, const char*>> options;
        const char* flags;
    } cases[] = {
        {{}, "(replacements on, dumping off)"},
        {{{"replacements", "true"}, {"dump", "true"}}, "(replacements on, dumping on)"},
        {{{"replacements", "yes"}}, "(replacements off, dumping off)"},
        {{{"replacements", "false"}, {"dump", "True"}}, "(replacements off, dumping off)"},
    };
    for (const auto& c : cases) {
        printed = activate("psx.hd-textures", "own.look", "look", c.options, &pack);
        // The pack's own report lines come first.
        EXPECT_TRUE(printed.ends_with("\nkelvane: HD textures: " + root + " " + c.flags + "\n")) << printed;
    }
    // Runs while `packs` is still in scope, so the textures are shut down before the folder object
    // goes away.
    gpu_hd_textures_shutdown();
}

// Counts the calls, so the test can tell that an accepted look change reached the front end
// exactly once.
int s_look_applied = 0;
void look_applier() { ++s_look_applied; }
int s_resolution_taken = 0;
// Gives the answer the test has chosen: 0 refuses the new resolution and 1 takes it.
int resolution_applier() { return s_resolution_taken; }

// A change during play: the callbacks re-read their feature's options (the
// new live value first) and answer with the front end's appliers.
TEST_F(BuiltinPlugins, LiveChangesAreTakenThroughTheAppliersOrRolledBack) {
    activate("psx.crt-filter", "psx.enhancement.crt-filter", "crt-filter", {{"crt-filter:scanlines", "on"}});
    // These two join the plan without being activated. The live calls below find them through the
    // plan, so no new activation is needed.
    s().plan.plugins.push_back(
        entry("psx.internal-resolution", "psx.enhancement.internal-resolution", "internal-resolution"));
    s().plan.plugins.push_back(entry("psx.rewind", "psx.feature.rewind", "rewind"));
    const char* const crt_pkg = "psx.enhancement.crt-filter";
    const char* const res_pkg = "psx.enhancement.internal-resolution";
    // Being in the plan is not enough: the CRT filter can change during play, while rewind cannot.
    EXPECT_EQ(psx_mod_option_live_capable(crt_pkg, "crt-filter"), 1);
    EXPECT_EQ(psx_mod_option_live_capable("psx.feature.rewind", "rewind"), 0);

    // No applier registered yet: the change is withdrawn but the request keeps it.
    EXPECT_EQ(psx_mod_set_option_live(crt_pkg, "crt-filter", "screen_model", "trinitron"), 0);
    // The rolled-back live value is gone from the settings, although the reading below still shows
    // screen kind 3 until the next change rebuilds the request.
    EXPECT_EQ(value(crt_pkg, "crt-filter", "screen_model"), "<absent>");
    EXPECT_EQ(crt(), "1:3,1,50");

    psx_host_enh_set_live_applier(look_applier);
    psx_host_enh_set_resolution_applier(resolution_applier);
    s_look_applied = 0;
    // With an applier registered the change is kept. The options are read again as a whole, so the
    // "on" for scanlines from the start survives beside the new strength 70.
    EXPECT_EQ(psx_mod_set_option_live(crt_pkg, "crt-filter", "scanline_strength", "70"), 1);
    EXPECT_EQ(s_look_applied, 1);
    EXPECT_EQ(value(crt_pkg, "crt-filter", "scanline_strength"), "70");
    EXPECT_EQ(crt(), "1:-1,1,70");  // the withdrawn screen model is gone again

    // Unlike the look applier, this one can refuse. A refusal must answer 0 and leave no live
    // value behind; the same change goes through once the applier answers 1.
    s_resolution_taken = 0;
    EXPECT_EQ(psx_mod_set_option_live(res_pkg, "internal-resolution", "resolution", "1440p"), 0);
    EXPECT_EQ(value(res_pkg, "internal-resolution", "resolution"), "<absent>");
    s_resolution_taken = 1;
    EXPECT_EQ(psx_mod_set_option_live(res_pkg, "internal-resolution", "resolution", "1440p"), 1);
    EXPECT_EQ(value(res_pkg, "internal-resolution", "resolution"), "1440p");
    EXPECT_EQ(resolution(), "1:1440");
    // Buffer 200 is a valid setting, as the cases above show, so it is refused here only because
    // rewind takes no live changes.
    EXPECT_EQ(psx_mod_set_option_live("psx.feature.rewind", "rewind", "buffer", "200"), 0);
}

}  // namespace
