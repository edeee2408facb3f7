// The Mods view over a fake provider (recording, failing and absent slots):
// the editors' arithmetic, the searches, "Disable all", the file prompts, the
// author links and the view's frame.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/views/builtin_picker.h"
#include "launcher/views/launcher_links.h"
#include "launcher/views/launcher_pick.h"
#include "launcher/views/mod_options.h"
#include "launcher/views/mods_view.h"
#include "launcher/views/views_internal.h"
#include "tests/launcher/views/view_harness.h"

namespace {

// The array reference lets the compiler deduce N, so the destination has to be a real char array
// and not a pointer. Text longer than the field is cut at N - 1 characters and still ends in a
// terminator.
template <size_t N>
void put(char (&dst)[N], const char* s) {
    std::snprintf(dst, N, "%s", s);
}

// A provider table whose slots are captureless lambdas working on this object through user_data.
// The constructor stores its own address there, so an instance has to stay where it was built: a
// copy's table would still act on the original. Tests change the vectors directly, or null a slot
// to play a provider that lacks it.
struct FakeMods {
    std::vector<VivovaLauncherCModFeature> features;
    std::vector<VivovaLauncherCModPackage> packages;
    std::vector<VivovaLauncherCModResource> resources;
    std::vector<VivovaLauncherCModDiagnostic> load_errors;
    std::vector<std::string> calls;
    int fail_enable_at = -1;  // the n-th disabling call (0-based) fails
    // Counts the disabling calls alone; switching a feature back on does not advance it.
    int enable_calls = 0;
    // Handed out by pointer through the error slot, so a later assignment changes what an earlier
    // reader still points at.
    std::string error;
    VivovaLauncherCModProvider p{};

    static FakeMods* self(void* u) { return static_cast<FakeMods*>(u); }
    FakeMods() {
        p.user_data = this;
        p.error = [](void* u) { return self(u)->error.c_str(); };
        p.feature_count = [](void* u) { return int(self(u)->features.size()); };
        p.feature_get = [](void* u, int i, VivovaLauncherCModFeature* out) {
            // An index outside the list returns 0 and leaves the output record untouched.
            if (i < 0 || i >= int(self(u)->features.size())) return 0;
            *out = self(u)->features[size_t(i)];
            return 1;
        };
        p.feature_option_get = [](void*, const char*, const char*, int, VivovaLauncherCModOption*) { return 0; };
        p.feature_set_option = [](void*, const char*, const char*, const char*, const char*) { return 1; };
        p.feature_enable = [](void* u, const char* pkg, const char* id, int on) {
            FakeMods* f = self(u);
            f->calls.push_back(std::string(id) + "=" + std::to_string(on));
            // The increment sits behind !on, so re-enabling calls are not counted. With
            // fail_enable_at at 2, disabling calls 0 and 1 succeed and the third fails. The
            // default of -1 matches no call, because the counter starts at 0.
            if (!on && f->enable_calls++ == f->fail_enable_at) {
                f->error = "Feature " + std::string(id) + " is locked.";
                return 0;
            }
            // A successful enable overwrites the reason. A caller that switches features back on
            // first and reads the error afterwards would show this text instead of the real cause.
            if (on) f->error = "later text";
            // Both ids have to match, since a feature id is looked up within its package. The
            // failing path above returns before this loop, so a refused feature keeps its state.
            for (auto& x : f->features)
                if (!std::strcmp(x.package_id, pkg) && !std::strcmp(x.id, id)) x.enabled = on;
            return 1;
        };
        p.package_count = [](void* u) { return int(self(u)->packages.size()); };
        p.package_get = [](void* u, int i, VivovaLauncherCModPackage* out) {
            if (i < 0 || i >= int(self(u)->packages.size())) return 0;
            *out = self(u)->packages[size_t(i)];
            return 1;
        };
        p.remove = [](void* u, const char* id, const char*) {
            auto& v = self(u)->packages;
            for (size_t i = 0; i < v.size(); ++i)
                if (!std::strcmp(v[i].id, id)) {
                    // Erasing moves every later package down by one, so an index the view kept may
                    // now be past the end. The return follows at once because the loop has nothing
                    // left to find.
                    v.erase(v.begin() + long(i));
                    return 1;
                }
            return 0;
        };
        p.feature_resource_count = [](void* u, const char*, const char*) { return int(self(u)->resources.size()); };
        p.feature_resource_get = [](void* u, const char*, const char*, int i, VivovaLauncherCModResource* out) {
            *out = self(u)->resources[size_t(i)];
            return 1;
        };
        p.feature_resource_set_path = [](void* u, const char*, const char*, const char* id, const char* path) {
            FakeMods* f = self(u);
            // Recorded as "path id=path", so one string comparison checks both which resource was
            // set and what it was set to.
            f->calls.push_back(std::string("path ") + id + "=" + path);
            for (auto& r : f->resources)
                if (!std::strcmp(r.id, id)) put(r.path, path);
            return 1;
        };
    }
    // Adds a feature that starts enabled in package "pkg", with its id as its name. The reference
    // points into the vector, and the next call may move the elements, so finish changing one
    // feature before adding another.
    VivovaLauncherCModFeature& feature(const char* id, const char* group = "", int channel = 0) {
        VivovaLauncherCModFeature f{};
        put(f.id, id);
        put(f.package_id, "pkg");
        put(f.name, id);
        put(f.group, group);
        f.channel = channel;
        f.enabled = 1;
        features.push_back(f);
        return features.back();
    }
    void package(const char* id, int enabled) {
        VivovaLauncherCModPackage k{};
        put(k.id, id);
        put(k.name, id);
        put(k.version, "1.0");
        k.has_enabled_feature = enabled;
        k.removable = 1;
        packages.push_back(k);
    }
    // Leaves the package and resource slots in place, which makes a provider that can list
    // packages but has no feature page.
    void drop_features() {
        p.feature_count = nullptr;
        p.feature_get = nullptr;
        p.feature_option_get = nullptr;
        p.feature_enable = nullptr;
        p.feature_set_option = nullptr;
    }
};

// One row of editor input: the limits and step, the text as typed, and the value expected once it
// is parsed and committed.
struct IntCase {
    int64_t min, max, step;
    const char* typed;
    int64_t stored;
};

TEST(ModIntegerEditor, ParsesClampsAndSnapsToTheStepGrid) {
    // The grid starts at min, not at zero: with min 3 and step 5 the values are 3, 8, 13, so 12
    // becomes 8, and with min -10 and step 3 they are -10, -7, -4, so -6 becomes -7. Snapping goes
    // down, as 42 to 40 shows. Text that is not entirely a number, or is too large for 64 bits,
    // ends as 0 in these ranges, while 250 is held at 100.
    const IntCase cases[] = {
        {0, 100, 5, "42", 40},
        {0, 100, 5, "250", 100},
        {0, 100, 5, "abc", 0},
        {0, 100, 5, "", 0},
        {0, 100, 5, "4x", 0},
        {10, 100, 5, "3", 10},
        {3, 100, 5, "12", 8},
        {0, 100, 0, "41", 41},
        {0, 100, 1, "41", 41},
        {-10, 10, 3, "-6", -7},
        {0, 100, 5, "99999999999999999999", 0},
        // 2^64 - 1 is a multiple of 3: the top is on the grid, 0 (2^63 above the
        // bottom) is 2 above it.
        {INT64_MIN, INT64_MAX, 3, "9223372036854775807", INT64_MAX},
        {INT64_MIN, INT64_MAX, 3, "9223372036854775806", INT64_MAX - 3},
        {INT64_MIN, INT64_MAX, 3, "-9223372036854775808", INT64_MIN},
        {INT64_MIN, INT64_MAX, 3, "0", -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const int64_t v = mod_integer_parse(c.typed, c.min, c.max);
        // The expectation covers parse and commit together, so a row does not say which of the two
        // applied the limit.
        EXPECT_EQ(mod_integer_commit(v, c.min, c.max, c.step), c.stored);
    }
    // A step of 0 counts as 1, which is why "41" with step 0 is stored unchanged in the table
    // above.
    EXPECT_EQ(mod_integer_step(0), 1);
    EXPECT_EQ(mod_integer_step(1), 1);
    EXPECT_EQ(mod_integer_step(7), 7);
    // Addition stops at the ends of the 64-bit range instead of wrapping round to the other sign.
    EXPECT_EQ(mod_integer_add(INT64_MAX, 3), INT64_MAX);
    EXPECT_EQ(mod_integer_add(INT64_MIN, -3), INT64_MIN);
    // INT64_MAX - 1 plus 3 is held at INT64_MAX, and that value is on the grid of 3 counted from
    // INT64_MIN, so the commit leaves it alone.
    EXPECT_EQ(mod_integer_commit(mod_integer_add(INT64_MAX - 1, 3), INT64_MIN, INT64_MAX, 3), INT64_MAX);
}

TEST(ModResources, PatternsSplitAtEveryCommaAndFoldersAreExact) {
    // Empty pieces between commas are dropped, but blanks inside a piece belong to the pattern, as
    // the next case shows.
    EXPECT_EQ(mod_resource_patterns("*.bin,,*.img"), (std::vector<std::string>{"*.bin", "*.img"}));
    EXPECT_EQ(mod_resource_patterns(" *.a ,"), (std::vector<std::string>{" *.a "}));
    EXPECT_TRUE(mod_resource_patterns("").empty());
    VivovaLauncherCModResource r{};
    put(r.format, "folder");
    EXPECT_TRUE(mod_resource_is_folder(r));
    put(r.format, "directory");
    EXPECT_TRUE(mod_resource_is_folder(r));
    put(r.format, "Folder");  // exact: a file resource
    EXPECT_FALSE(mod_resource_is_folder(r));
}

TEST(ModAuthorLinks, LabelsBecomeLinksInTextOrder) {
    VivovaLauncherCModAuthorLink links[3]{};
    put(links[0].name, "Bea");
    put(links[0].url, "https://b.example");
    put(links[1].name, "Ann");
    put(links[1].url, "https://a.example");
    put(links[2].name, "Nobody");  // never in the text
    put(links[2].url, "https://n.example");
    // Each span pairs a byte offset in the text with an index into links. The order follows the
    // text, so Ann (link 1) at 0 comes before Bea (link 0) at 8, and the second Ann at 18 gets a
    // span of its own.
    const auto spans = mod_author_link_spans("Ann and Bea, with Ann", links, 3);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0], (std::pair<size_t, int>{0, 1}));
    EXPECT_EQ(spans[1], (std::pair<size_t, int>{8, 0}));
    EXPECT_EQ(spans[2], (std::pair<size_t, int>{18, 1}));
    put(links[1].url, "");  // without a url it is no link
    EXPECT_EQ(mod_author_link_spans("Ann and Bea", links, 3).size(), 1u);
    // What a manifest may link to: the launcher's opener takes web pages only.
    EXPECT_FALSE(launcher_link_allowed("javascript:alert(1)", LAUNCHER_LINK_WEB));
    EXPECT_TRUE(launcher_link_allowed("https://a.example/x", LAUNCHER_LINK_WEB));
}

TEST(ModSearch, FeaturesAndPackagesFoldAsciiCase) {
    VivovaLauncherCModFeature f{};
    put(f.name, "Widescreen");
    // The name holds no "exp", so that match has to come from the channel. With channel 0 the same
    // query fails, and channel 2 answers to "develop".
    f.channel = 1;
    EXPECT_TRUE(mod_feature_matches("exp", f));
    EXPECT_TRUE(mod_feature_matches("WIDE", f));
    f.channel = 0;
    EXPECT_FALSE(mod_feature_matches("exp", f));
    f.channel = 2;
    EXPECT_TRUE(mod_feature_matches("develop", f));
    VivovaLauncherCModPackage k{};
    put(k.name, "hd pack");
    put(k.author, "Ann");
    // An empty query matches a package; otherwise the name or the author may hold the text, in
    // either case.
    EXPECT_TRUE(mod_text_matches("", k));
    EXPECT_TRUE(mod_text_matches("HD", k));
    EXPECT_TRUE(mod_text_matches("ann", k));
    EXPECT_FALSE(mod_text_matches("bea", k));
}

TEST(ModDisableAll, AFailureSwitchesTheFirstOnesBackWithTheTextOfThatMoment) {
    FakeMods fake;
    LauncherModel m{};
    m.mod_provider = &fake.p;
    // An empty list still reports success, and it makes no feature call, since the recorded calls
    // checked below begin with "a=0".
    mod_disable_all(&m);  // no features at all
    EXPECT_STREQ(m.mods_message, "All mod features disabled. Changes apply on PLAY.");
    for (const char* id : {"a", "b", "c", "d"}) fake.feature(id);
    fake.features[3].enabled = 0;
    fake.fail_enable_at = 2;
    mod_disable_all(&m);
    // a and b go off, c is the third disabling call and fails, and then b and a come back on in
    // reverse order. d stands after the failing feature and is not reached.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"a=0", "b=0", "c=0", "b=1", "a=1"}));
    // The reason has to be copied before the features are switched back, because each of those
    // enables replaces the provider's error text.
    EXPECT_STREQ(m.mods_message, "Feature c is locked.");
    EXPECT_EQ(fake.features[0].enabled, 1);
    EXPECT_EQ(fake.features[1].enabled, 1);
}

// The model points into the fake's provider table, and both live in the fixture, so a test can
// change the fake between frames and the next draw sees it.
class ModsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The prompt and option state lives outside the model, so it is cleared before each test
        // and again after it; otherwise a prompt left open would reach the next one.
        launcher_pick_reset();
        mod_options_reset();
        m.mod_provider = &fake.p;
        m.profile = &kSystemProfileSnes;
    }
    void TearDown() override {
        launcher_pick_reset();
        mod_options_reset();
    }
    // Runs one harness frame with a 1280 by 720 window around the body, so a test can draw a
    // single page or the whole view under the same conditions.
    void draw(const std::function<void()>& body) {
        h.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1280, 720));
            ImGui::Begin("mods", nullptr, ImGuiWindowFlags_NoDecoration);
            body();
            ImGui::End();
        });
    }
    void view() {
        draw([&] { draw_mods_view(&m, h.theme); });
    }
    view_test::ViewHarness h;
    FakeMods fake;
    LauncherModel m{};
};

TEST_F(ModsViewTest, AMissingPageSlotGivesAnEmptyPage) {
    fake.feature("a");
    // One missing slot is enough to empty the page: the feature exists and the count and get slots
    // still work, yet no text is drawn.
    fake.p.feature_option_get = nullptr;
    draw([&] { draw_mod_features(&m, h.theme); });
    EXPECT_EQ(h.all_text(), "");
}

TEST_F(ModsViewTest, TheSelectionMovesIntoTheList) {
    // The features share a name and a group, so the ids are what tells them apart.
    for (const char* id : {"e", "d", "c", "b", "a"}) {
        auto& f = fake.feature(id, "Video");
        put(f.name, "Same");
    }
    // Seven is past the end of five features, so drawing has to bring the index back to 4 before
    // it is used.
    m.selected_feature = 7;
    view();
    EXPECT_EQ(m.selected_feature, 4);  // clamped to n - 1, listed
    EXPECT_NE(h.find_text("Video"), nullptr);
    m.selected_feature = 0;
    put(m.mod_search, "zzz");  // nothing matches: a listed selection stays
    view();
    EXPECT_EQ(m.selected_feature, 0);
    EXPECT_NE(h.find_text("No matching features."), nullptr);
}

TEST_F(ModsViewTest, ThePromptChainEndsWithTheCancelMessage) {
    fake.feature("a");
    // Neither resource has a path yet and both are required, so the prompts have two files to ask
    // for.
    for (const char* id : {"rom", "bios"}) {
        VivovaLauncherCModResource r{};
        put(r.id, id);
        put(r.label, id == std::string("rom") ? "Base ROM" : "Sound BIOS");
        put(r.file_patterns, "*.bin,,*.img");
        r.required = 1;
        fake.resources.push_back(r);
    }
    prompt_missing_mod_resources(&m, "pkg", "a", 0);
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Base ROM");
    EXPECT_EQ(g_picker.filters, (std::vector<std::string>{"*.bin", "*.img"}));
    // The fake stores the path in the resource, so the base file is no longer missing and the
    // chain moves on to the second one.
    builtin_picker_finish("/tmp/base.bin");
    EXPECT_STREQ(m.mods_message, "Base ROM verified. Changes apply on PLAY.");
    ASSERT_TRUE(g_picker.open);  // the next required file
    EXPECT_STREQ(g_picker.title, "Sound BIOS");
    // A null path means the prompt was cancelled. No path call is made for this resource, which
    // the last check confirms.
    builtin_picker_finish(nullptr);
    EXPECT_STREQ(m.mods_message, "Sound BIOS not selected. Select it under Files before PLAY.");
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"path rom=/tmp/base.bin"}));
}

TEST_F(ModsViewTest, WithoutFeatureSlotsThePackagesShowTheirStateAndRemovalReselects) {
    fake.drop_features();
    fake.package("alpha", 1);
    fake.package("beta", 0);
    view();
    // The view changes to the package page by itself, because there is no feature page to show.
    EXPECT_EQ(m.mods_view_mode, 1);
    EXPECT_EQ(h.find_text("Features"), nullptr);
    EXPECT_NE(h.find_text("[enabled]"), nullptr);
    EXPECT_NE(h.find_text("[disabled]"), nullptr);
    EXPECT_NE(h.find_text("Enabled"), nullptr);
    m.selected_package = 1;
    // The package is taken out behind the view's back, so selected_package still says 1 while one
    // package remains.
    fake.packages.erase(fake.packages.begin() + 1);  // gone between frames
    view();
    view();
    EXPECT_EQ(m.selected_package, 0);
    EXPECT_NE(h.find_text("alpha"), nullptr);
}

}  // namespace
