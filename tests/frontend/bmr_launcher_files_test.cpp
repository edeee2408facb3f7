// The game launcher's files and state without a window: the disc search near
// the program, the first state from the settings record, the presets and the
// layout arithmetic, and the exit save into config.ini, game.toml and the
// record. Every case runs in a fresh working folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "frontend/bmr_launcher.h"
#include "runtime/config/run_settings.h"
#include "runtime/host/file_write.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

using kelvane_test::slurp;

// A bare name such as "b.cue" has an empty parent path, and creating a directory from an empty
// path is an error, so "." stands in for it. The single byte written makes the file exist and not
// be empty; its content does not matter to the search.
void touch(const fs::path& p) {
    fs::create_directories(p.parent_path().empty() ? fs::path(".") : p.parent_path());
    std::ofstream(p) << "x";
}

// The working folder belongs to the whole process, and both save names set here are relative, so
// they land in whatever folder is current when a case calls the save. Cases that move elsewhere
// have to return to root before they rely on those names again.
class BmrLauncherFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no case writes its files
        // into the folder the test program was started from.
        ASSERT_TRUE(scratch.ok());
        root = scratch.path();
        old_cwd = fs::current_path();
        fs::current_path(root);
        bmr_launcher_set_save_files_for_test("config.ini", "game.toml");
    }
    void TearDown() override {
        // The names are set through a free function and not held by the fixture, so they would
        // otherwise outlast this case.
        bmr_launcher_set_save_files_for_test(nullptr, nullptr);
        // Leave the scratch folder while it still exists: the scratch member is destroyed only
        // after TearDown has returned.
        fs::current_path(old_cwd);
        std::error_code ec;
        // A case may have ended with the folder at mode 0555, where nothing in it can be deleted.
        // Owner rights are put back for that, and the error_code form keeps a failure here from
        // throwing.
        fs::permissions(root, fs::perms::owner_all, ec);
    }
    // A path below the current working folder in its absolute form.
    static std::string abs(const std::string& rel) { return (fs::current_path() / rel).lexically_normal().string(); }
    kelvane_test::ScratchDir scratch{"kv_bmr_"};
    fs::path root, old_cwd;
};

// ---- The disc search ----

struct SearchCase {
    // Printed with a failed check, since the rows share one loop and one set of expectations.
    const char* what;
    std::vector<const char*> files;
    // Both null and "" mean that nothing is configured; the rows use each of them.
    const char* configured;
    const char* disc1;  // relative to the folder, "" when not found
    const char* disc2;
    const char* shown;  // "=": the configured path unchanged
    // The disc number expected to be marked: 1 when nothing is configured, even if only disc 2 was
    // found, and otherwise as the configured path implies.
    int active;
};

// The rows keep two results apart. disc1 and disc2 come from the search over fixed names, while
// shown comes from the configured path if there is one and from disc 1 if not. So "mine/Brightmoor
// (Disc 2).cue" is shown and makes disc 2 active, yet leaves disc2 empty, because "mine/" is not
// among the searched places.
const SearchCase k_search[] = {
    {"nothing", {}, nullptr, "", "", "", 1},
    {"only disc 2 in disc/",
     {"disc/Brightmoor (Spain) (Disc 2).cue"},
     nullptr,
     "",
     "disc/Brightmoor (Spain) (Disc 2).cue",
     "",
     1},
    {"the first name of the table wins",
     {"Brightmoor (Spain) (Disc 1).cue", "disc/Brightmoor (Spain) (Disc 1).cue", "Brightmoor (Disc 2).chd"},
     "",
     "disc/Brightmoor (Spain) (Disc 1).cue",
     "Brightmoor (Disc 2).chd",
     "disc/Brightmoor (Spain) (Disc 1).cue",
     1},
    {"the last names",
     {"disc/Brightmoor (Disc 1).cue", "Brightmoor (Spain) (Disc 2).chd"},
     nullptr,
     "disc/Brightmoor (Disc 1).cue",
     "Brightmoor (Spain) (Disc 2).chd",
     "disc/Brightmoor (Disc 1).cue",
     1},
    {"a configured disc 2 is shown and active",
     {"Brightmoor (Disc 1).chd", "mine/Brightmoor (Disc 2).cue"},
     "mine/Brightmoor (Disc 2).cue",
     "Brightmoor (Disc 1).chd",
     "",
     "mine/Brightmoor (Disc 2).cue",
     2},
    {"a configured path that does not exist stays as given",
     {"Brightmoor (Disc 1).chd"},
     "gone/Game (Disc 2).cue",
     "Brightmoor (Disc 1).chd",
     "",
     "=",
     2},
    {"other names are not searched",
     {"disc/Brightmoor (USA) (Disc 1).cue", "Brightmoor (Disc 1).cue"},
     nullptr,
     "",
     "",
     "",
     1},
};

TEST_F(BmrLauncherFiles, TheDiscSearchFollowsTheTableAndTheConfiguredPath) {
    int n = 0;
    for (const SearchCase& c : k_search) {
        // A folder per row (case0, case1 and so on) keeps the files of earlier rows from being
        // found by later ones.
        const fs::path dir = root / ("case" + std::to_string(n++));
        fs::create_directory(dir);
        fs::current_path(dir);
        for (const char* f : c.files) touch(f);
        BmrLauncherState s;
        bmr_launcher_state_init(&s, nullptr, c.configured);
        // abs() reads the current folder, so the expected path is only right while this row's
        // folder is still the working one.
        EXPECT_EQ(std::string(s.disc1), c.disc1[0] ? abs(c.disc1) : "") << c.what;
        EXPECT_EQ(std::string(s.disc2), c.disc2[0] ? abs(c.disc2) : "") << c.what;
        // "=" expects the configured text as given, so "gone/Game (Disc 2).cue" stays relative,
        // whereas an existing path is expected in absolute form. A row with "=" needs a configured
        // path that is not null, because a std::string is built from it.
        const std::string shown = std::string(c.shown) == "=" ? c.configured : c.shown[0] ? abs(c.shown) : "";
        EXPECT_EQ(std::string(s.shown), shown) << c.what;
        EXPECT_EQ(s.active_disc, c.active) << c.what;
    }
}

// With only disc 2 present the first state shows an empty path, so the text that appears later can
// only come from the card or from browsing.
TEST_F(BmrLauncherFiles, ClickingTheDisc2CardFillsTheShownPathWithItsFullPath) {
    touch("disc/Brightmoor (Spain) (Disc 2).cue");
    BmrLauncherState s;
    bmr_launcher_state_init(&s, nullptr, nullptr);
    ASSERT_EQ(s.shown[0], '\0');
    bmr_select_disc(&s, 1);  // not found: only the card changes
    EXPECT_EQ(s.active_disc, 1);
    EXPECT_EQ(s.shown[0], '\0');
    bmr_select_disc(&s, 2);
    EXPECT_EQ(s.active_disc, 2);
    EXPECT_EQ(std::string(s.shown), abs("disc/Brightmoor (Spain) (Disc 2).cue"));
    // A browsed path is kept whether it exists or not; "Disc 2" marks disc 2.
    bmr_take_browsed(&s, "/nowhere/Other (Disc 1).cue");
    // Disc 2 was active just before, so this proves that a browsed name can move the mark back to
    // disc 1 as well as on to disc 2.
    EXPECT_EQ(s.active_disc, 1);
    bmr_take_browsed(&s, "/nowhere/Brightmoor (Disc 2).bin");
    EXPECT_EQ(s.active_disc, 2);
    EXPECT_STREQ(s.shown, "/nowhere/Brightmoor (Disc 2).bin");
}

// The calls are made from bin/, one level below the files, so each hit has to come through a
// prefix that climbs out of that folder.
TEST_F(BmrLauncherFiles, ResolvingTriesThePrefixesAndNeverHandsOutACutPath) {
    fs::create_directories("bin");
    touch("disc/a.cue");
    touch("b.cue");
    fs::current_path(root / "bin");
    // The marker text shows whether a failed call wrote to the buffer; both failures below must
    // leave it alone.
    char out[k_bmr_path_size] = "untouched";
    EXPECT_FALSE(try_resolve_disc_path("", out, sizeof out));
    EXPECT_FALSE(try_resolve_disc_path("missing.cue", out, sizeof out));
    EXPECT_STREQ(out, "untouched");
    // The expected paths are built from root, so a result that still held "bin/.." would not
    // match.
    const std::string top = root.string();
    ASSERT_TRUE(try_resolve_disc_path("a.cue", out, sizeof out));  // "../disc/"
    EXPECT_EQ(std::string(out), top + "/disc/a.cue");
    ASSERT_TRUE(try_resolve_disc_path("b.cue", out, sizeof out));  // "../"
    EXPECT_EQ(std::string(out), top + "/b.cue");
    ASSERT_TRUE(try_resolve_disc_path("disc/a.cue", out, sizeof out));  // "../", whatever the name holds
    EXPECT_EQ(std::string(out), top + "/disc/a.cue");
    fs::current_path(root);

    // Deep enough that the full path passes 259 bytes: the name itself.
    fs::path deep = root;
    std::string rel;
    // Each round adds 41 bytes, a 40-byte name and its separator, to both paths. A root of 20
    // bytes takes seven rounds: the full path reaches 307 bytes, and rel with "c.cue" is 292. Six
    // rounds would give only 251, below the limit, so a root of 54 bytes or more trips the
    // assertion on the length of rel further down instead of testing the wrong thing.
    while (deep.string().size() < 300) {
        deep /= std::string(40, 'd');
        rel += std::string(40, 'd') + "/";
    }
    fs::create_directories(deep);
    // From inside the deep folder the short name exists as it stands, while its absolute form is
    // too long for the buffer.
    fs::current_path(deep);
    touch("c.cue");
    ASSERT_TRUE(try_resolve_disc_path("c.cue", out, sizeof out));
    EXPECT_STREQ(out, "c.cue");
    // rel is relative to root, so the long name reaches the existing file only from here. The
    // refusal is then due to its length and not to a missing file.
    fs::current_path(root);
    // The relative name alone is over 259 bytes: it fails rather than be cut.
    ASSERT_GT((rel + "c.cue").size(), 259u);
    // The call before succeeded and left "c.cue" in the buffer, so the marker has to be set again.
    std::strcpy(out, "untouched");
    EXPECT_FALSE(try_resolve_disc_path((rel + "c.cue").c_str(), out, sizeof out));
    EXPECT_STREQ(out, "untouched");
    // A directory is not a disc.
    EXPECT_FALSE(try_resolve_disc_path("disc", out, sizeof out));
}

// ---- First state, presets, layout ----

struct RecordCase {
    // The first four values go into the record; the want fields hold what the window state must
    // show for them.
    int volume, aspect, scale, vsync;
    int want_volume, want_aspect, want_scale;
    bool want_vsync;
};

TEST_F(BmrLauncherFiles, TheRecordGivesFourFieldsAndOutOfRangeValuesTheirDefaults) {
    // Bad values fall back to a default and are not clamped to the nearest limit: volume -5 gives
    // 100, not 0. Volume 250 gives 100 too, while 0 is a valid volume and stays. Aspects -1, 3 and
    // 7 give 1, and scales 0 and -4 give 3, but scale 9 is kept. VSync is on only for 1; the
    // values 0, 2 and 3 all read as off.
    const RecordCase cases[] = {
        {50, 0, 2, 1, 50, 0, 2, true}, {250, 2, 1, 2, 100, 2, 1, false}, {-5, -1, 0, 3, 100, 1, 3, false},
        {0, 3, -4, 0, 0, 1, 3, false}, {100, 7, 9, 1, 100, 1, 9, true},
    };
    for (const RecordCase& c : cases) {
        // Zeroing the record fixes the fields that the rows do not set, and the checks on
        // fullscreen and resolution below depend on those zeros.
        VivovaLauncherCSettings r{};
        r.Volume = c.volume;
        r.DisplayAspect = c.aspect;
        r.WindowScale = c.scale;
        r.VSync = c.vsync;
        BmrLauncherState s;
        bmr_launcher_state_init(&s, &r, nullptr);
        EXPECT_EQ(s.volume, c.want_volume) << c.volume;
        EXPECT_EQ(s.aspect, c.want_aspect) << c.aspect;
        EXPECT_EQ(s.window_scale, c.want_scale) << c.scale;
        EXPECT_EQ(s.vsync, c.want_vsync) << c.vsync;
        EXPECT_EQ(s.tab, 0);
        EXPECT_FALSE(s.fullscreen);  // the record's 0
        // PGXP is compared with the run settings, not with the record, because the state takes it
        // from there.
        EXPECT_EQ(s.pgxp, run_settings().geometry.correction != 0);
        EXPECT_EQ(s.resolution, BMR_RES_1080P);  // the record's scale 0: 1x is in force
        EXPECT_EQ(s.deadzone, 10);
        EXPECT_EQ(s.preset, 0);
    }
    // Without a record the state gets the same defaults that replace values out of range.
    BmrLauncherState s;
    bmr_launcher_state_init(&s, nullptr, nullptr);
    EXPECT_FALSE(s.vsync);
    EXPECT_EQ(s.volume, 100);
    EXPECT_EQ(s.aspect, BMR_ASPECT_16_9);
    EXPECT_EQ(s.window_scale, 3);
}

TEST_F(BmrLauncherFiles, TheWindowStartsFromTheSavedModeAndTheRunsPgxpAndKeepsAnUntouchedMode) {
    // The run settings are shared by the whole process, so the value found here is put back at the
    // end. The checks in between do not stop the test, so that last line is reached even when one
    // of them fails.
    const int was = run_settings().geometry.correction;
    // Mode 2 is the telling one: the state holds only a yes or no, so a save that wrote the flag
    // back would turn 2 into 1.
    for (int saved : {0, 1, 2}) {
        for (int pgxp : {0, 1}) {
            // The change must come before the state is made, since the state copies the PGXP
            // choice at that moment.
            run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.geometry.correction = pgxp; });
            VivovaLauncherCSettings r{};
            r.Fullscreen = saved;
            BmrLauncherState s;
            bmr_launcher_state_init(&s, &r, nullptr);
            EXPECT_EQ(s.fullscreen, saved != 0) << saved;
            EXPECT_EQ(s.pgxp, pgxp != 0) << pgxp;
            // A null buffer of size 0 is accepted when the caller does not want the disc path.
            save_bmr_config_all(s, &r, nullptr, 0);
            EXPECT_EQ(r.Fullscreen, saved) << "an untouched choice keeps its mode";
            EXPECT_EQ(run_settings().geometry.correction, pgxp);
            // The same state is saved again with both choices flipped. Mode 0 then becomes 1, and
            // both 1 and 2 become 0.
            s.pgxp = !s.pgxp;
            s.fullscreen = !s.fullscreen;
            save_bmr_config_all(s, &r, nullptr, 0);
            EXPECT_EQ(r.Fullscreen, saved == 0 ? 1 : 0);
            EXPECT_EQ(run_settings().geometry.correction, pgxp ? 0 : 1) << "the run takes the PGXP choice";
        }
    }
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.geometry.correction = was; });
}

TEST_F(BmrLauncherFiles, PresetsSetTheirRowAndALaterSingleChangeKeepsTheCard) {
    // There is no fullscreen field, because a preset uses one value for PGXP and fullscreen; the
    // loop compares both with pgxp.
    struct Want {
        int resolution;
        bool vsync;
        int aspect;
        bool pgxp;
    };
    const Want want[4] = {{BMR_RES_4K, false, BMR_ASPECT_16_9, true},
                          {BMR_RES_4K, false, BMR_ASPECT_21_9, true},
                          {BMR_RES_1080P, true, BMR_ASPECT_4_3, false},
                          {BMR_RES_1080P, true, BMR_ASPECT_16_9, true}};
    BmrLauncherState s;
    bmr_launcher_state_init(&s, nullptr, nullptr);
    // Starting at 2 moves away from card 0, which the first state already has. Cards 2 and 0 come
    // round again after others, so a field that a preset failed to set would show as a leftover.
    // The list ends on 0, which the check after the loop relies on.
    for (int order : {2, 0, 1, 3, 2, 0}) {
        bmr_apply_preset(&s, order);
        EXPECT_EQ(s.preset, order);
        EXPECT_EQ(s.resolution, want[order].resolution) << order;
        EXPECT_EQ(s.vsync, want[order].vsync) << order;
        EXPECT_EQ(s.aspect, want[order].aspect) << order;
        EXPECT_EQ(s.pgxp, want[order].pgxp) << order;
        EXPECT_EQ(s.fullscreen, want[order].pgxp) << order;
    }
    // Card 0 sets 16:9. If the unknown card 9 were treated as card 0, this 4:3 would be
    // overwritten.
    s.aspect = BMR_ASPECT_4_3;
    bmr_apply_preset(&s, 9);  // no such card
    EXPECT_EQ(s.preset, 0);
    EXPECT_EQ(s.aspect, BMR_ASPECT_4_3);
    EXPECT_STREQ(k_bmr_presets[2].badge, "Retro");
    EXPECT_STREQ(k_bmr_presets[1].line, "3440x1440 / 21:9");
}

// A card's note promises nothing its click does not set: no sharpening or
// scanlines (no preset sets them), 60 FPS only with VSync, and PGXP as set.
TEST_F(BmrLauncherFiles, EachPresetCardSaysOnlyWhatItSets) {
    for (int i = 0; i < 4; ++i) {
        const BmrPreset& p = k_bmr_presets[i];
        SCOPED_TRACE(p.badge);
        const std::string note = p.note;
        EXPECT_EQ(note.find("CAS"), std::string::npos) << note;
        EXPECT_EQ(note.find("Scanlines"), std::string::npos) << note;
        // The check runs one way only: a card with VSync may leave 60 FPS unmentioned, but a card
        // without it must not claim it.
        if (!p.vsync) {
            EXPECT_EQ(note.find("60 FPS"), std::string::npos) << note;
        }
        // "Sin VSync" contains "VSync", so this finds both wordings. The inner check then requires
        // the plain one exactly when the preset turns VSync on.
        if (note.find("VSync") != std::string::npos) {
            EXPECT_EQ(note.find("Sin VSync") == std::string::npos, p.vsync) << note;
        }
        // The same test as for VSync, against the one value that drives both PGXP and fullscreen.
        if (note.find("PGXP") != std::string::npos) {
            EXPECT_EQ(note.find("Sin PGXP") == std::string::npos, p.pgxp_and_fullscreen) << note;
        }
    }
}

// The scale is the height over 1080, held between 0.8 and 2.5: 720 gives 0.67 and is raised to
// 0.8, 864 gives exactly 0.8, and 4320 gives 4 and is cut to 2.5.
TEST_F(BmrLauncherFiles, TheScaleBannerAndPosterCropFollowTheWindow) {
    const struct {
        int h;
        float f;
    } scales[] = {{720, 0.8f}, {864, 0.8f}, {1080, 1.0f}, {1440, 1440.0f / 1080.0f}, {2160, 2.0f}, {4320, 2.5f}};
    for (const auto& c : scales) EXPECT_FLOAT_EQ(bmr_ui_scale(c.h), c.f) << c.h;
    // The banner takes 32% of the width between two limits: 1920 gives 614.4, 1000 gives 320 and
    // is raised to 380, and 4000 gives 1280 and is cut to 640. At scale 2 the result 1228.8 is
    // above 640, so the upper limit has to grow with the scale.
    EXPECT_FLOAT_EQ(bmr_banner_width(1.0f, 1920.0f), 614.4f);
    EXPECT_FLOAT_EQ(bmr_banner_width(1.0f, 1000.0f), 380.0f);
    EXPECT_FLOAT_EQ(bmr_banner_width(2.0f, 3840.0f), 1228.8f);
    EXPECT_FLOAT_EQ(bmr_banner_width(1.0f, 4000.0f), 640.0f);
    // A wide poster in a tall box keeps its middle columns.
    BmrUvRange r = bmr_poster_cover(1000, 1000, 500.0f, 1000.0f);
    // Filling the height of a 500 by 1000 box shows a square poster at 1000 by 1000. Half of its
    // width fits, and centring that half gives 0.25 to 0.75.
    EXPECT_FLOAT_EQ(r.u0, 0.25f);
    EXPECT_FLOAT_EQ(r.u1, 0.75f);
    EXPECT_FLOAT_EQ(r.v0, 0.0f);
    EXPECT_FLOAT_EQ(r.v1, 1.0f);
    // The opposite case: a 500 by 1000 poster is doubled to fill the width, becoming 2000 high in
    // a box of 1000, so the middle half of its rows remains.
    r = bmr_poster_cover(500, 1000, 1000.0f, 1000.0f);
    EXPECT_FLOAT_EQ(r.v0, 0.25f);
    EXPECT_FLOAT_EQ(r.v1, 0.75f);
    EXPECT_FLOAT_EQ(r.u0, 0.0f);
    // A poster without width has no aspect ratio to work with; the full range is expected instead
    // of a division by zero.
    r = bmr_poster_cover(0, 10, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(r.u1, 1.0f);
}

// ---- game.toml keys ----

struct TomlCase {
    // The key holds the " = " and the value holds its own quotes, so both are the literal text of
    // the line.
    const char* what;
    const char* text;
    const char* key;
    const char* value;
    const char* want;  // null: unchanged
};

// A line counts only if it lies in [video] and starts with the key after optional blanks. That
// rules out "present_vsync" and "# vsync", although both contain the key text. Everything after
// the key up to the line feed is replaced, comments included, and a missing final line feed is not
// added. [video.extra] and [[video]] are different tables from [video] in TOML.
const TomlCase k_toml[] = {
    {"a plain line", "[video]\nvsync = \"on\"\n", "vsync = ", "\"off\"", "[video]\nvsync = \"off\"\n"},
    {"a trailing comment goes with the old value", "[video]\nvsync = \"on\" # keep it smooth\nx = 1\n",
     "vsync = ", "\"off\"", "[video]\nvsync = \"off\"\nx = 1\n"},
    {"blanks before the key stay", "[video]\n  \tsupersample = 1.0\n", "supersample = ", "2.0",
     "[video]\n  \tsupersample = 2.0\n"},
    {"the last line without a line feed", "[video]\npgxp_depth_buffer = false", "pgxp_depth_buffer = ", "true",
     "[video]\npgxp_depth_buffer = true"},
    {"a longer key holding the key", "[video]\npresent_vsync = \"on\"\n# vsync = \"on\"\n", "vsync = ", "\"off\"",
     nullptr},
    {"another table", "[audio]\nvsync = \"on\"\n[video]\nscale = 2\n", "vsync = ", "\"off\"", nullptr},
    {"only the first line of [video]", "[video]\naspect_ratio = \"4:3\"\n[video.extra]\naspect_ratio = \"4:3\"\n",
     "aspect_ratio = ", "\"16:9\"", "[video]\naspect_ratio = \"16:9\"\n[video.extra]\naspect_ratio = \"4:3\"\n"},
    {"an array table is not [video]", "[[video]]\nvsync = \"on\"\n", "vsync = ", "\"off\"", nullptr},
    {"a table header with blanks", "[ video ]\nvsync = \"on\"\n", "vsync = ", "\"off\"",
     "[ video ]\nvsync = \"off\"\n"},
    {"no key", "[video]\n", "aspect_ratio = ", "\"16:9\"", nullptr},
};

TEST_F(BmrLauncherFiles, GameTomlKeysAreReplacedOnlyOnTheirOwnVideoLine) {
    for (const TomlCase& c : k_toml) {
        // The replacement edits the string in place, so each row works on a copy and can be
        // compared with its own original when nothing should change.
        std::string text = c.text;
        const bool replaced = bmr_toml_replace_key(text, c.key, c.value);
        // The return value has to agree with the text: true only when a line was replaced.
        EXPECT_EQ(replaced, c.want != nullptr) << c.what;
        EXPECT_EQ(text, c.want ? c.want : c.text) << c.what;
    }
}

TEST_F(BmrLauncherFiles, TheResolutionButtonsStartFromTheScaleInForceAndSaveWholeScales) {
    VivovaLauncherCSettings r{};
    BmrLauncherState s;
    r.supersampling = 2;
    bmr_launcher_state_init(&s, &r, nullptr);
    EXPECT_EQ(s.resolution, BMR_RES_4K);
    r.supersampling = 1;
    bmr_launcher_state_init(&s, &r, nullptr);
    EXPECT_EQ(s.resolution, BMR_RES_1080P);
    // The record holds whole scales, so 1440p shares 2 with 4K here even though game.toml gets 1.5
    // for it.
    EXPECT_EQ(bmr_resolution_scale(BMR_RES_4K), 2);
    EXPECT_EQ(bmr_resolution_scale(BMR_RES_1440P), 2);
    EXPECT_EQ(bmr_resolution_scale(BMR_RES_1080P), 1);
    s.resolution = BMR_RES_4K;
    save_bmr_config_all(s, &r, nullptr, 0);
    EXPECT_EQ(r.supersampling, 2);
    // A scale past 2x shows as the 4K button and, left there, stays as it was.
    const struct {
        int32_t in_force;
        int clicked;  // -1: none
        int32_t want;
    } cases[] = {{9, -1, 9}, {9, BMR_RES_1080P, 1}, {9, BMR_RES_1440P, 2}, {1, -1, 1}, {1, BMR_RES_4K, 2}};
    // Scale 9 shows as 4K, which alone would save as 2, so keeping 9 means that the save looks at
    // whether the choice changed. Clicking 1440p from there does save 2, since the button differs
    // from the one first shown.
    for (const auto& c : cases) {
        r.supersampling = c.in_force;
        // The state is made afresh in each round, so the choice the save compares with belongs to
        // this row and not to the one before.
        bmr_launcher_state_init(&s, &r, nullptr);
        if (c.clicked >= 0) s.resolution = c.clicked;
        save_bmr_config_all(s, &r, nullptr, 0);
        EXPECT_EQ(r.supersampling, c.want) << c.in_force << " " << c.clicked;
    }
}

// ---- The exit save ----

// Every game.toml choice changed from what the window showed first (VSync on,
// 4K, PGXP off, 16:9).
BmrLauncherState chosen_state(const char* shown) {
    BmrLauncherState s;
    // This record only supplies the starting choices. It is separate from the record a test later
    // hands to the save.
    VivovaLauncherCSettings shown_first{};
    shown_first.VSync = 1;
    shown_first.supersampling = 2;
    shown_first.DisplayAspect = BMR_ASPECT_16_9;
    // PGXP is read from the run settings when the state is made, so it has to be off before the
    // next line.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.geometry.correction = 0; });
    bmr_launcher_state_init(&s, &shown_first, nullptr);
    // The path is copied in directly, without going through the disc selection, so a relative path
    // stays relative.
    std::snprintf(s.shown, sizeof s.shown, "%s", shown);
    s.aspect = BMR_ASPECT_21_9;
    s.resolution = BMR_RES_1440P;
    s.vsync = false;
    s.pgxp = true;
    s.fullscreen = false;
    // Volume and deadzone differ from the defaults of 100 and 10, so a save that ignored the state
    // would show in the files.
    s.volume = 65;
    s.deadzone = 22;
    s.window_scale = 3;
    return s;
}

// The text expected for chosen_state, with the disc path as its one format argument. Widescreen is
// 1 because the aspect is 21:9; the 4:3 case further down expects 0.
const char k_written_ini[] =
    "[General]\nSkipLauncher = 0\nDisc = %s\n\n"
    "[Graphics]\nFullscreen = 0\nDisplayAspect = 21:9\nWidescreen = 1\nVSync = 0\nPGXP = 1\nRenderer = opengl\n\n"
    "[Sound]\nEnableAudio = 1\nVolume = 65\nAudioFreq = 48000\nSPU_HQ = 1\n\n"
    "[Controller]\nPadMode = 1\nDeadzone = 22\n";

TEST_F(BmrLauncherFiles, TheSaveWritesBothFilesTheRecordAndTheChosenDisc) {
    touch("disc/Brightmoor (Disc 1).cue");
    // The lines "present_vsync" and "# vsync" are decoys that must survive next to the real key,
    // whose comment goes with its old value.
    std::ofstream("game.toml") << "[game]\nname = \"Brightmoor\"\n\n[video]\naspect_ratio = \"4:3\"\n"
                                  "internal_resolution = \"4k\"\nsupersample = 2.0\nvsync = \"on\" # smooth\n"
                                  "present_vsync = \"on\"\n# vsync = \"on\"\npgxp_depth_buffer = false\n";
    const BmrLauncherState s = chosen_state("disc/Brightmoor (Disc 1).cue");
    VivovaLauncherCSettings r{};
    r.VSync = 1;
    // A marker in a field that the save must not touch.
    r.Renderer[0] = 'x';
    char out[1024] = "old";
    save_bmr_config_all(s, &r, out, sizeof out);

    char want_ini[1024];
    std::snprintf(want_ini, sizeof want_ini, k_written_ini, "disc/Brightmoor (Disc 1).cue");
    // config.ini keeps the disc path as shown, relative here, while the caller's buffer receives
    // the absolute form checked at the end.
    EXPECT_EQ(slurp("config.ini"), want_ini);
    EXPECT_EQ(
        slurp("game.toml"),
        "[game]\nname = \"Brightmoor\"\n\n[video]\naspect_ratio = \"21:9\"\ninternal_resolution = \"1440p\"\n"
        "supersample = 1.5\nvsync = \"off\"\npresent_vsync = \"on\"\n# vsync = \"on\"\npgxp_depth_buffer = true\n");
    EXPECT_EQ(r.Fullscreen, 0);
    EXPECT_EQ(r.WindowScale, 3);
    EXPECT_EQ(r.DisplayAspect, 2);
    EXPECT_EQ(r.widescreen_16_9, 1);
    // The record started zeroed, so this 1 was written by the save.
    EXPECT_EQ(r.LinearFiltering, 1);
    EXPECT_EQ(r.Volume, 65);
    EXPECT_EQ(r.VSync, 2);  // the record's "off"
    EXPECT_EQ(r.supersampling, 2);  // 1.5x is held as the nearest whole scale
    EXPECT_EQ(r.pad_mode, 1);
    EXPECT_EQ(r.Deadzone, 22);
    EXPECT_EQ(r.Renderer[0], 'x');  // not the launcher's
    EXPECT_EQ(std::string(out), abs("disc/Brightmoor (Disc 1).cue"));
}

TEST_F(BmrLauncherFiles, TheSaveKeepsWhatOtherPartsKeepInConfigIni) {
    // The old file tests the merge: an unknown section, an unknown key with a carriage return, a
    // key in lower case without blanks, and sections in another order. The keys the launcher owns
    // are matched regardless of case and come out once in its own spelling, so "displayaspect=4:3"
    // does not remain as a second line.
    std::ofstream("config.ini") << "; my notes\n[KeyMap]\nScreenshot = F12\n\n[Graphics]\nVSync = 1\n"
                                   "Shader = crt\r\ndisplayaspect=4:3\n[General]\nDisc = old.cue\n";
    std::ofstream("game.toml") << "[video]\nvsync = \"on\"\n";
    // An empty path also replaces the old Disc value: "old.cue" gives way to an empty entry.
    BmrLauncherState s = chosen_state("");
    s.aspect = BMR_ASPECT_4_3;
    s.vsync = true;
    s.resolution = BMR_RES_1080P;
    char out[8] = "keep";
    save_bmr_config_all(s, nullptr, out, sizeof out);
    // The leading comment stays on top, the launcher's four sections follow in fixed order, and
    // the unknown [KeyMap] moves to the end. Shader stays in [Graphics] after the known keys and
    // loses its carriage return.
    EXPECT_EQ(slurp("config.ini"),
              "; my notes\n\n[General]\nSkipLauncher = 0\nDisc = \n\n"
              "[Graphics]\nFullscreen = 0\nDisplayAspect = 4:3\nWidescreen = 0\nVSync = 1\nPGXP = 1\n"
              "Renderer = opengl\nShader = crt\n\n"
              "[Sound]\nEnableAudio = 1\nVolume = 65\nAudioFreq = 48000\nSPU_HQ = 1\n\n"
              "[Controller]\nPadMode = 1\nDeadzone = 22\n\n"
              "[KeyMap]\nScreenshot = F12\n");
    // VSync is back at the value first shown, and the changed choices have no line here, so there
    // is nothing to replace and nothing is added.
    EXPECT_EQ(slurp("game.toml"), "[video]\nvsync = \"on\"\n");
    EXPECT_STREQ(out, "keep");  // no disc shown: the buffer stays

    // A game.toml without an aspect line keeps having none.
    std::ofstream("game.toml") << "[video]\ninternal_resolution = \"4k\"\n";
    // Only the line that exists is changed; no supersample line is added beside it.
    save_bmr_config_all(s, nullptr, nullptr, 0);
    EXPECT_EQ(slurp("game.toml"), "[video]\ninternal_resolution = \"1080p\"\n");
    // A missing or empty game.toml is not made.
    fs::remove("game.toml");
    save_bmr_config_all(s, nullptr, nullptr, 0);
    EXPECT_FALSE(fs::exists("game.toml"));
}

// game.toml keys the user left as shown are never written: closing an
// untouched window leaves the file as it was, a changed choice only its keys.
TEST_F(BmrLauncherFiles, TheSaveWritesOnlyTheGameTomlKeysOfChangedChoices) {
    // Values that differ from what the window shows, and a comment on each line.
    const std::string toml =
        "[game]\nname = \"Brightmoor\"\n\n[video]\naspect_ratio = \"4:3\" # mine\n"
        "internal_resolution = \"1440p\" # mine\nsupersample = 1.5 # mine\nvsync = \"off\" # mine\n"
        "pgxp_depth_buffer = true # mine\ngeometry_correction = true # mine\n";
    // The change is a plain function pointer, which the lambdas convert to because they capture
    // nothing.
    struct Case {
        const char* what;
        void (*change)(BmrLauncherState&);
        std::vector<std::pair<const char*, const char*>> lines;  // {old line, new line}
    };
    // The save compares choices with what the window first showed, not with the file. In the vsync
    // row the file already says "off", yet moving the button from on to off rewrites the line,
    // which shows as the lost comment. The preset row ends on its starting values, so the clicks
    // in between do not count.
    const Case cases[] = {
        {"nothing", [](BmrLauncherState&) {}, {}},
        {"presets that end where they started",
         [](BmrLauncherState& s) {
             bmr_apply_preset(&s, 2);
             s.resolution = BMR_RES_4K, s.vsync = true, s.aspect = BMR_ASPECT_16_9, s.pgxp = false;
         },
         {}},
        {"aspect", [](BmrLauncherState& s) { s.aspect = BMR_ASPECT_21_9; },
         {{"aspect_ratio = \"4:3\" # mine", "aspect_ratio = \"21:9\""}}},
        {"resolution", [](BmrLauncherState& s) { s.resolution = BMR_RES_1080P; },
         {{"internal_resolution = \"1440p\" # mine", "internal_resolution = \"1080p\""},
          {"supersample = 1.5 # mine", "supersample = 1.0"}}},
        {"vsync", [](BmrLauncherState& s) { s.vsync = false; }, {{"vsync = \"off\" # mine", "vsync = \"off\""}}},
        {"pgxp", [](BmrLauncherState& s) { s.pgxp = true; },
         {{"pgxp_depth_buffer = true # mine", "pgxp_depth_buffer = true"},
          {"geometry_correction = true # mine", "geometry_correction = true"}}},
    };
    const int was = run_settings().geometry.correction;
    for (const Case& c : cases) {
        std::ofstream("game.toml", std::ios::binary | std::ios::trunc) << toml;
        // Taken after the file is written and before the save, so a different inode afterwards can
        // only come from the save.
        struct stat before {};
        ASSERT_EQ(::stat("game.toml", &before), 0);
        // The record and the PGXP setting below give the starting choices that the rows rely on:
        // VSync on, 4K, 16:9 and PGXP off.
        VivovaLauncherCSettings r{};
        r.VSync = 1;
        r.supersampling = 2;
        r.DisplayAspect = BMR_ASPECT_16_9;
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.geometry.correction = 0; });
        BmrLauncherState s;
        bmr_launcher_state_init(&s, &r, nullptr);
        c.change(s);
        save_bmr_config_all(s, &r, nullptr, 0);
        std::string want = toml;
        // A row whose old line is not in the text fails loudly, because replace throws when given
        // the position npos.
        for (const auto& [from, to] : c.lines) want.replace(want.find(from), std::strlen(from), to);
        EXPECT_EQ(slurp("game.toml"), want) << c.what;
        struct stat after {};
        ASSERT_EQ(::stat("game.toml", &after), 0);
        // The writer replaces the file, so a rewrite shows as another inode.
        if (c.lines.empty()) {
            EXPECT_EQ(after.st_ino, before.st_ino) << c.what << ": rewritten";
        }
    }
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.geometry.correction = was; });
}

TEST_F(BmrLauncherFiles, AnUnwritableFolderLeavesBothFilesWholeWithAMessage) {
    const std::string ini = "[KeyMap]\nPause = P\n", toml = "[video]\nvsync = \"on\"\n";
    std::ofstream("config.ini") << ini;
    std::ofstream("game.toml") << toml;
    // Root ignores the folder's mode: the temporaries' names are taken too.
    fs::create_directory(psx::atomic_write_temp_path("config.ini"));
    fs::create_directory(psx::atomic_write_temp_path("game.toml"));
    ::chmod(root.c_str(), 0555);
    const BmrLauncherState s = chosen_state("a very long disc path.cue");
    // Five characters and the terminator fit, so "a very long disc path.cue" arrives as "a ver".
    // The disc is handed out even though neither file could be saved.
    char out[6] = {};
    testing::internal::CaptureStdout();
    save_bmr_config_all(s, nullptr, out, sizeof out);
    const std::string said = testing::internal::GetCapturedStdout();
    ::chmod(root.c_str(), 0755);
    EXPECT_EQ(slurp("config.ini"), ini);
    EXPECT_EQ(slurp("game.toml"), toml);
    EXPECT_NE(said.find("kelvane: launcher: config.ini was not saved"), std::string::npos) << said;
    EXPECT_NE(said.find("kelvane: launcher: game.toml was not saved"), std::string::npos) << said;
    EXPECT_STREQ(out, "a ver");  // the disc is cut to the caller's buffer
}

TEST_F(BmrLauncherFiles, TheRelaunchExecutableIsHandedOutOnlyWhenRecorded) {
    char buf[8] = "x";
    // The path lives in a global, so it is cleared before the first check and again at the end to
    // keep the cases independent.
    g_last_relaunch_exe[0] = '\0';
    EXPECT_EQ(vivova_launcher_relaunch_exe(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "x");
    std::snprintf(g_last_relaunch_exe, sizeof g_last_relaunch_exe, "/opt/game/brightmoor");
    // A null buffer or a size of 0 gives 0 even though a path is recorded.
    EXPECT_EQ(vivova_launcher_relaunch_exe(nullptr, 8), 0);
    EXPECT_EQ(vivova_launcher_relaunch_exe(buf, 0), 0);
    // The 8-byte buffer holds seven characters and the terminator, so the path is cut to
    // "/opt/ga". The call still returns 1, so that result does not promise a complete path.
    EXPECT_EQ(vivova_launcher_relaunch_exe(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "/opt/ga");
    g_last_relaunch_exe[0] = '\0';
}

}  // namespace
