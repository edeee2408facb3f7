// The Mods view over a fake provider (recording, failing and absent slots):
// the editors' arithmetic, the searches, "Disable all", the file prompts, the
// author links and the view's frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/views/files/builtin_picker.h"
#include "launcher/views/files/launcher_links.h"
#include "launcher/views/files/launcher_pick.h"
#include "launcher/views/frame/imgui_compat.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/mods/mod_options.h"
#include "launcher/views/mods/mods_view.h"
#include "launcher/views/widgets/cta_widgets.h"
#include "tests/launcher/views/support/fake_opener.h"
#include "tests/launcher/views/support/view_harness.h"

namespace {

// N is deduced from the array, so the copy is bounded by the real field size; a plain pointer
// would not compile. Longer text is cut and still terminated.
template <size_t N>
void put(char (&dst)[N], const char* s) {
    std::snprintf(dst, N, "%s", s);
}

// p.user_data points back at this object, and the slots are captureless lambdas that reach it
// through self(). A copied or moved FakeMods would keep calling the old one, so it must stay where
// it was built. The vectors are public for a test to change between frames.
struct FakeMods {
    std::vector<VivovaLauncherCModFeature> features;
    std::vector<VivovaLauncherCModPackage> packages;
    std::vector<VivovaLauncherCModResource> resources;
    std::vector<VivovaLauncherCModDiagnostic> load_errors;
    std::vector<std::string> calls;
    int fail_enable_at = -1;  // the n-th disabling call (0-based) fails
    int enable_calls = 0;
    std::string error;
    VivovaLauncherCModProvider p{};

    static FakeMods* self(void* u) { return static_cast<FakeMods*>(u); }
    FakeMods() {
        p.user_data = this;
        // The returned pointer belongs to `error` and goes stale when that string changes, so a
        // caller that needs the text later has to copy it first.
        p.error = [](void* u) { return self(u)->error.c_str(); };
        p.feature_count = [](void* u) { return int(self(u)->features.size()); };
        p.feature_get = [](void* u, int i, VivovaLauncherCModFeature* out) {
            if (i < 0 || i >= int(self(u)->features.size())) return 0;
            *out = self(u)->features[size_t(i)];
            return 1;
        };
        // Returning 0 means that there are no options, yet the slot is filled: the view treats a
        // missing slot differently, with an empty page.
        p.feature_option_get = [](void*, const char*, const char*, int, VivovaLauncherCModOption*) { return 0; };
        p.feature_set_option = [](void*, const char*, const char*, const char*, const char*) { return 1; };
        p.feature_enable = [](void* u, const char* pkg, const char* id, int on) {
            FakeMods* f = self(u);
            f->calls.push_back(std::string(id) + "=" + std::to_string(on));
            // Only switching off counts, because `!on` is tested first. With fail_enable_at = 2
            // the calls numbered 0 and 1 pass, and the third fails before any feature is changed.
            if (!on && f->enable_calls++ == f->fail_enable_at) {
                f->error = "Feature " + std::string(id) + " is locked.";
                return 0;
            }
            // A later successful switch-on overwrites the error text. Code that undoes its work
            // first and asks for the reason afterwards would show "later text" instead.
            if (on) f->error = "later text";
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
                    v.erase(v.begin() + long(i));
                    return 1;
                }
            return 0;
        };
        p.load_error_count = [](void* u) { return int(self(u)->load_errors.size()); };
        p.load_error_get = [](void* u, int i, VivovaLauncherCModDiagnostic* out) {
            // The index is not checked here, so callers have to stay below load_error_count.
            const VivovaLauncherCModDiagnostic& d = self(u)->load_errors[size_t(i)];
            if (!d.message[0]) return 0;  // an entry that cannot be read
            *out = d;
            return 1;
        };
        p.feature_resource_count = [](void* u, const char*, const char*) { return int(self(u)->resources.size()); };
        p.feature_resource_get = [](void* u, const char*, const char*, int i, VivovaLauncherCModResource* out) {
            *out = self(u)->resources[size_t(i)];
            return 1;
        };
        p.feature_resource_set_path = [](void* u, const char*, const char*, const char* id, const char* path) {
            // The path is stored as given. An empty one is how a cleared selection arrives,
            // recorded as "path cap=" for the resource "cap".
            FakeMods* f = self(u);
            f->calls.push_back(std::string("path ") + id + "=" + path);
            for (auto& r : f->resources)
                if (!std::strcmp(r.id, id)) put(r.path, path);
            return 1;
        };
    }
    // The new feature starts enabled, with its id as its name. The reference points into the
    // vector, and a further call may reallocate it, so use it before adding another feature.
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
    void drop_features() {
        p.feature_count = nullptr;
        p.feature_get = nullptr;
        p.feature_option_get = nullptr;
        p.feature_enable = nullptr;
        p.feature_set_option = nullptr;
    }
};

struct IntCase {
    int64_t min, max, step;
    const char* typed;
    int64_t stored;
};

TEST(ModIntegerEditor, ParsesClampsAndSnapsToTheStepGrid) {
    // The grid is counted up from min and rounded down: 12 from 3 in steps of 5 gives 3 + 5 = 8,
    // and -6 from -10 in steps of 3 gives -10 + 3 = -7. A number such as 250 is clamped, but text
    // that is not a whole number fitting in 64 bits gives the minimum.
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
        // The full int64 range spans 2^64 - 1, more than a signed 64-bit value holds, so the
        // distance from min needs unsigned arithmetic. INT64_MAX - 1 lies 2^64 - 2 above the
        // bottom, which leaves 2 when divided by 3, hence INT64_MAX - 3.
        EXPECT_EQ(mod_integer_commit(v, c.min, c.max, c.step), c.stored);
    }
    // A step of 0 counts as 1; otherwise a press of "+" or "-" would leave the value where it is.
    EXPECT_EQ(mod_integer_step(0), 1);
    EXPECT_EQ(mod_integer_step(1), 1);
    EXPECT_EQ(mod_integer_step(7), 7);
    // The sum stops at the ends of the type, since signed overflow is undefined in C++.
    EXPECT_EQ(mod_integer_add(INT64_MAX, 3), INT64_MAX);
    EXPECT_EQ(mod_integer_add(INT64_MIN, -3), INT64_MIN);
    EXPECT_EQ(mod_integer_commit(mod_integer_add(INT64_MAX - 1, 3), INT64_MIN, INT64_MAX, 3), INT64_MAX);
}

TEST(ModResources, PatternsSplitAtEveryCommaAndFoldersAreExact) {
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
    const auto spans = mod_author_link_spans("Ann and Bea, with Ann", links, 3);
    // A span is the byte offset in the text and the index in `links`. "Ann" is links[1] and occurs
    // at 0 and 18, so it gives two spans around the one for "Bea" at 8. The order follows the
    // text, not the array.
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
    f.channel = 1;
    // "exp" is not in the name "Widescreen", so the match has to come from channel 1; with channel
    // 0 the same search fails.
    EXPECT_TRUE(mod_feature_matches("exp", f));
    EXPECT_TRUE(mod_feature_matches("WIDE", f));
    f.channel = 0;
    EXPECT_FALSE(mod_feature_matches("exp", f));
    f.channel = 2;
    EXPECT_TRUE(mod_feature_matches("develop", f));
    VivovaLauncherCModPackage k{};
    put(k.name, "hd pack");
    put(k.author, "Ann");
    // An empty search filters nothing out; the author is searched as well as the name.
    EXPECT_TRUE(mod_text_matches("", k));
    EXPECT_TRUE(mod_text_matches("HD", k));
    EXPECT_TRUE(mod_text_matches("ann", k));
    EXPECT_FALSE(mod_text_matches("bea", k));
}

TEST(ModDisableAll, AFailureSwitchesTheFirstOnesBackWithTheTextOfThatMoment) {
    FakeMods fake;
    LauncherModel m{};
    m.mod_provider = &fake.p;
    mod_disable_all(&m);  // no features at all
    EXPECT_STREQ(m.mods_message, "All mod features disabled. Changes apply on PLAY.");
    for (const char* id : {"a", "b", "c", "d"}) fake.feature(id);
    fake.features[3].enabled = 0;
    // The third switch-off fails: "a" and "b" are already off and are switched on again in
    // reverse, "b" then "a". "d" is never reached. Switching on rewrites the fake's error, so the
    // message for "c" must be taken before the rollback starts.
    fake.fail_enable_at = 2;
    mod_disable_all(&m);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"a=0", "b=0", "c=0", "b=1", "a=1"}));
    EXPECT_STREQ(m.mods_message, "Feature c is locked.");
    EXPECT_EQ(fake.features[0].enabled, 1);
    EXPECT_EQ(fake.features[1].enabled, 1);
}

class ModsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The picker and the editor state live outside the fixture, so a prompt left open by one
        // test would still be open in the next.
        launcher_pick_reset();
        mod_options_reset();
        m.mod_provider = &fake.p;
        m.profile = &kSystemProfileSnes;
    }
    void TearDown() override {
        launcher_pick_reset();
        mod_options_reset();
    }
    // The body inside a full-size window, for h.frame and h.click.
    static std::function<void()> in_window(const std::function<void()>& body) {
        // The body is copied into the closure, so the std::function passed in may be a temporary.
        // What the body itself captured by reference must still live while frames are drawn.
        return [body] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1280, 720));
            ImGui::Begin("mods", nullptr, ImGuiWindowFlags_NoDecoration);
            body();
            ImGui::End();
        };
    }
    void draw(const std::function<void()>& body) { h.frame(in_window(body)); }
    void click(float x, float y, const std::function<void()>& body) { h.click(x, y, in_window(body)); }
    void view() {
        draw([&] { draw_mods_view(&m, h.theme); });
    }
    view_test::ViewHarness h;
    FakeMods fake;
    LauncherModel m{};
};

TEST_F(ModsViewTest, AMissingPageSlotGivesAnEmptyPage) {
    fake.feature("a");
    // One absent slot is enough: the list could still be read through the other slots, but the
    // page draws no text at all.
    fake.p.feature_option_get = nullptr;
    draw([&] { draw_mod_features(&m, h.theme); });
    EXPECT_EQ(h.all_text(), "");
}

TEST_F(ModsViewTest, TheSelectionMovesIntoTheList) {
    // Group, name and package are equal, so under mod_feature_less the id alone decides: the order
    // is "a" to "e", the reverse of the provider's indices.
    for (const char* id : {"e", "d", "c", "b", "a"}) {
        auto& f = fake.feature(id, "Video");
        put(f.name, "Same");
    }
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
    // Finishing the picker runs the whole next step: the path goes to the provider, the message is
    // set and the picker opens again for the following file.
    builtin_picker_finish("/tmp/base.bin");
    EXPECT_STREQ(m.mods_message, "Base ROM verified. Changes apply on PLAY.");
    ASSERT_TRUE(g_picker.open);  // the next required file
    EXPECT_STREQ(g_picker.title, "Sound BIOS");
    // A null path means cancelled. It ends the chain without setting a path, so only the first
    // file appears in the record.
    builtin_picker_finish(nullptr);
    EXPECT_STREQ(m.mods_message, "Sound BIOS not selected. Select it under Files before PLAY.");
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"path rom=/tmp/base.bin"}));
}

TEST_F(ModsViewTest, WithoutFeatureSlotsThePackagesShowTheirStateAndRemovalReselects) {
    // With no feature slots to read, the view switches itself to the packages page (mode 1) and
    // drops the Features tab.
    fake.drop_features();
    fake.package("alpha", 1);
    fake.package("beta", 0);
    view();
    EXPECT_EQ(m.mods_view_mode, 1);
    EXPECT_EQ(h.find_text("Features"), nullptr);
    EXPECT_NE(h.find_text("[enabled]"), nullptr);
    EXPECT_NE(h.find_text("[disabled]"), nullptr);
    EXPECT_NE(h.find_text("Enabled"), nullptr);
    // The selected index 1 now points past the single package left. The view has to notice by
    // itself, since the removal went around it; by the second frame it has chosen 0.
    m.selected_package = 1;
    fake.packages.erase(fake.packages.begin() + 1);  // gone between frames
    view();
    view();
    EXPECT_EQ(m.selected_package, 0);
    EXPECT_NE(h.find_text("alpha"), nullptr);
}

// Clicks the middle of the first drawn text holding `part` (drawn by `body`).
#define CLICK_TEXT(part, body)                                    \
    do {                                                          \
        draw(body);                                               \
        const auto* run_ = h.find_text(part);                     \
        ASSERT_NE(run_, nullptr) << part;                         \
        const size_t at_ = run_->text.find(part);                 \
        const float share_ = (float(at_) + std::strlen(part) / 2.0f) / float(run_->text.size()); \
        const float x_ = run_->min.x + (run_->max.x - run_->min.x) * share_; \
        const float y_ = (run_->min.y + run_->max.y) / 2;         \
        click(x_, y_, body);                     \
    } while (0)

// The type numbers pair with the editors as the tests below use them: 0 bool, 1 choice, 2 integer,
// 3 text.
VivovaLauncherCModOption option(int type, const char* value, int64_t min = 0, int64_t max = 100, int64_t step = 5) {
    VivovaLauncherCModOption o{};
    put(o.id, "opt");
    put(o.label, "Width");
    put(o.value, value);
    o.type = type;
    o.min = min;
    o.max = max;
    o.step = step;
    return o;
}

TEST_F(ModsViewTest, IntegerTypingCommitsOnLeavingAndStepButtonsAtOnce) {
    VivovaLauncherCModOption o = option(2, "40");
    char buffer[128] = "";
    int commits = 0;
    auto body = [&] {
        if (draw_mod_integer_option(o, buffer, sizeof buffer)) ++commits;
    };
    draw(body);
    const auto* label = h.find_text("Width");
    ASSERT_NE(label, nullptr);
    click(300.0f, (label->min.y + label->max.y) / 2, body);
    h.type("42");
    draw(body);
    draw(body);
    EXPECT_EQ(commits, 0) << "nothing while typing";
    // An empty spot near the bottom of the window takes the focus away, which triggers the commit.
    click(5.0f, 700.0f, body);
    EXPECT_EQ(commits, 1);
    // 42 snaps down to 40. Had the typing been added to the old text, as in "4042", the clamp
    // would give 100 instead. Leaving counts as a commit even though the result equals the old
    // value.
    EXPECT_STREQ(buffer, "40");
    put(o.value, "40");  // the provider took it
    // The buttons step from o.value, here 40 + 5 = 45, and commit with the click instead of
    // waiting for the focus to move.
    CLICK_TEXT("+", body);
    EXPECT_EQ(commits, 2);
    EXPECT_STREQ(buffer, "45");
    put(o.value, "letters");  // not a number: the minimum
    draw(body);
    // "letters" reads as 0, and 0 - 5 is clamped back to the minimum 0.
    CLICK_TEXT("-", body);
    EXPECT_STREQ(buffer, "0");
}

TEST_F(ModsViewTest, TextCommitsOnDeactivateAndBoolAndChoiceReadValuesExactly) {
    VivovaLauncherCModOption text = option(3, "old");
    char buffer[128] = "";
    int commits = 0;
    auto body = [&] {
        if (draw_mod_text_option(text, buffer, sizeof buffer)) ++commits;
    };
    draw(body);
    const auto* label = h.find_text("Width");
    ASSERT_NE(label, nullptr);
    click(300.0f, (label->min.y + label->max.y) / 2, body);
    // End puts the cursor behind "old", so that the typed "er" is appended. The frame drawn
    // between press and release lets the field see the key.
    h.key(ImGuiKey_End, true);
    draw(body);
    h.key(ImGuiKey_End, false);
    h.type("er");
    draw(body);
    EXPECT_EQ(commits, 0);
    click(5.0f, 700.0f, body);
    EXPECT_EQ(commits, 1);
    EXPECT_STREQ(buffer, "older");

    VivovaLauncherCModOption check = option(0, "True");  // not exactly "true": unchecked
    auto check_body = [&] { draw_mod_bool_option(check, buffer, sizeof buffer); };
    draw(check_body);
    // The click turns the unchecked box on. Had "True" been read as checked, the same click would
    // have turned it off.
    CLICK_TEXT("Width", check_body);
    EXPECT_STREQ(buffer, "true");

    VivovaLauncherCModOption choice = option(1, "raw-value");
    choice.choice_count = 2;
    auto choice_body = [&] {
        draw_mod_choice_option(
            choice,
            [](int i, VivovaLauncherCModChoice& c) {
                put(c.value, i ? "b" : "a");
                put(c.label, i ? "Bee" : "");
                return true;
            },
            buffer, sizeof buffer);
    };
    draw(choice_body);
    EXPECT_NE(h.find_text("raw-value"), nullptr) << "no choice matches: the raw value";
    put(choice.value, "a");
    draw(choice_body);
    EXPECT_NE(h.find_text("a"), nullptr) << "an empty label falls back to the value";
}

TEST_F(ModsViewTest, FilesShowTheirStatusAndTheirButtonsReport) {
    FakeOpener opener;
    const std::string tmp = std::filesystem::temp_directory_path() / ("kv_modfiles_" + std::to_string(getpid()));
    std::filesystem::create_directories(tmp + "/pack");
    opener.install(tmp);
    fake.feature("a");
    auto add = [&](const char* id, const char* label, const char* status, int selected, int required,
                   const char* format, const char* description, const char* path) {
        VivovaLauncherCModResource r{};
        put(r.id, id);
        put(r.label, label);
        put(r.status, status);
        put(r.format, format);
        put(r.file_description, description);
        put(r.path, path);
        r.selected = selected;
        r.required = required;
        fake.resources.push_back(r);
    };
    // "Textures" is selected and shown in green, "Voices" is neither selected nor has a path and
    // is dim, and "Music" is not selected but has a path and gets the warning colour.
    add("hd", "Textures", "Installed", 1, 1, "", "HD texture pack", "");
    add("ni", "Voices", "Not installed (download it)", 0, 1, "", "", "");
    add("cap", "Music", "Missing", 0, 0, "Folder", "", "/x/music.bin");
    add("dir", "Pack", "Chosen", 0, 0, "folder", "", (tmp + "/pack").c_str());
    auto body = [&] { draw_mod_features(&m, h.theme); };
    draw(body);
    const ImVec4 dim = th_colour(h.theme, TH_DIM), warn = th_colour(h.theme, TH_WARNING);
    EXPECT_EQ(h.find_text("Installed")->colour, ImGui::GetColorU32(ImVec4(0.25f, 0.80f, 0.35f, 1.0f)));
    EXPECT_EQ(h.find_text("Not installed")->colour, ImGui::GetColorU32(dim));
    EXPECT_EQ(h.find_text("Missing")->colour, ImGui::GetColorU32(warn)) << "it has a path";
    EXPECT_NE(h.find_text("Select Texture Pack Folder"), nullptr);
    EXPECT_NE(h.find_text("Change file"), nullptr) << "\"Folder\" is a file resource";
    EXPECT_NE(h.find_text("Change folder"), nullptr);
    CLICK_TEXT("Open folder", body);
    EXPECT_STREQ(m.mods_message, "Pack opened.");
    const std::string recorded = opener.recorded();
    EXPECT_EQ(recorded.rfind("argc=1\nfile://", 0), 0u) << recorded;
    // Music and Pack both have a path. The click goes to the first matching text, and Music stands
    // before Pack in the resource list, so the "cap" entry gets the empty path.
    CLICK_TEXT("Clear selection", body);
    EXPECT_STREQ(m.mods_message, "Music selection cleared. Changes apply on PLAY.");
    EXPECT_EQ(fake.calls.back(), "path cap=");
    opener.uninstall();
    std::filesystem::remove_all(tmp);
}

TEST_F(ModsViewTest, AuthorLinksOpenOnlyWebPagesAsOneArgument) {
    FakeOpener opener;
    const std::string tmp = std::filesystem::temp_directory_path() / ("kv_modlinks_" + std::to_string(getpid()));
    opener.install(tmp);
    VivovaLauncherCModAuthorLink links[2]{};
    put(links[0].name, "Bea");
    put(links[0].url, "javascript:alert(1)");
    put(links[1].name, "Ann");
    // The address holds characters that a shell would act on, "&" and "$(id)". They must arrive
    // unchanged in one argument, which shows that no shell expands them on the way.
    put(links[1].url, "https://a.example/x?y=1&z=$(id)");
    auto body = [&] { draw_linkified_mod_author("Ann and Bea", links, 2, h.theme, &m); };
    draw(body);
    const auto* ann = h.find_text("Ann");
    const auto* bea = h.find_text("Bea");
    ASSERT_TRUE(ann && bea);
    EXPECT_LT(ann->min.x, bea->min.x);
    EXPECT_EQ(ann->colour, ImGui::GetColorU32(vcompat::text_link_colour()));
    EXPECT_EQ(h.find_text("and")->colour, ImGui::GetColorU32(th_colour(h.theme, TH_DIM)));
    // A refused address is still clickable text: the click explains itself in the message and
    // starts no program.
    CLICK_TEXT("Bea", body);
    EXPECT_STREQ(m.mods_message, "Only http and https links are opened.");
    EXPECT_EQ(opener.recorded(), "");
    CLICK_TEXT("Ann", body);
    EXPECT_EQ(opener.recorded(), "argc=1\nhttps://a.example/x?y=1&z=$(id)\n");
    opener.uninstall();
    std::filesystem::remove_all(tmp);
}

TEST_F(ModsViewTest, TheInstallButtonAsksForTheExtensionAndInstalls) {
    fake.feature("a");
    fake.p.install = [](void* u, const char* path) {
        FakeMods::self(u)->calls.push_back(std::string("install ") + path);
        return 1;
    };
    auto body = [&] { draw_mods_view(&m, h.theme); };
    draw(body);
    EXPECT_NE(h.find_text("Features"), nullptr);
    CLICK_TEXT("Install .psxmod", body);
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Install Mod Package");
    EXPECT_EQ(g_picker.filters, std::vector<std::string>{"*.psxmod"});
    EXPECT_EQ(g_picker.filter_label, "Kelvane mod package (.psxmod)");
    // The install happens only here, when a path comes back from the picker, and the success
    // message follows the provider's 1.
    builtin_picker_finish("/tmp/x.psxmod");
    EXPECT_EQ(fake.calls.back(), "install /tmp/x.psxmod");
    EXPECT_STREQ(m.mods_message, "Package installed. Changes apply when you press PLAY.");
    CLICK_TEXT("Installed packages", body);
    EXPECT_EQ(m.mods_view_mode, 1);
}

}  // namespace

TEST_F(ModsViewTest, FailedPackagesGetAHeaderCountedInTheSingularOrPlural) {
    fake.feature("a");
    auto fail = [&](const char* message, const char* subject) {
        VivovaLauncherCModDiagnostic d{};
        put(d.message, message);
        put(d.resource, subject);
        fake.load_errors.push_back(d);
    };
    view();
    EXPECT_EQ(h.find_text("could not be loaded"), nullptr) << "no failures, no header";

    fail("broken.psxmod: manifest is not valid JSON", "mods/broken.psxmod");
    view();
    ASSERT_NE(h.find_text("1 mod package could not be loaded"), nullptr);
    EXPECT_EQ(h.find_text("packages could not"), nullptr);
    const auto* hint = h.find_text("These are not installed.");
    ASSERT_NE(hint, nullptr) << "open at first";
    EXPECT_EQ(hint->colour, ImGui::GetColorU32(th_colour(h.theme, TH_DIM)));
    ASSERT_NE(h.find_text("manifest is not valid JSON"), nullptr);
    EXPECT_EQ(h.find_text("manifest is not valid JSON")->colour, ImGui::GetColorU32(th_colour(h.theme, TH_WARNING)));
    EXPECT_NE(h.find_text("mods/broken.psxmod"), nullptr);
    EXPECT_NE(h.find_text("Features"), nullptr) << "the page goes on below";

    fail("", "unreadable");  // a failed read is skipped, but still counted
    // The header shows load_error_count, here 3, while only the two entries that load_error_get
    // returns get a line.
    fail("old.psxmod: needs a newer runtime", "");
    view();
    EXPECT_NE(h.find_text("3 mod packages could not be loaded"), nullptr);
    EXPECT_NE(h.find_text("needs a newer runtime"), nullptr);
    EXPECT_EQ(h.find_text("unreadable"), nullptr);

    fake.p.load_error_get = nullptr;  // a count alone is not enough
    view();
    EXPECT_EQ(h.find_text("could not be loaded"), nullptr);
}

TEST_F(ModsViewTest, CameraFeaturesPointToTheirBindings) {
    auto& f = fake.feature("voxel");
    // The section depends on camera_controls; whether the feature is enabled only decides what is
    // in it: a hint while off, the button to the bindings while on.
    f.camera_controls = 1;
    f.enabled = 0;
    view();
    ASSERT_NE(h.find_text("3D camera controls"), nullptr);
    EXPECT_EQ(h.find_text("3D camera controls")->colour, ImGui::GetColorU32(th_colour(h.theme, TH_ACCENT_STRONG)));
    EXPECT_NE(h.find_text("Enable this feature to expose"), nullptr);
    EXPECT_EQ(h.find_text("Review Camera Bindings"), nullptr);

    fake.features[0].enabled = 1;
    // A player other than the first is planted, so the 0 found after the click shows that the
    // button reset it.
    m.config_player = 3;
    auto body = [&] { draw_mods_view(&m, h.theme); };
    draw(body);
    EXPECT_NE(h.find_text("This mod adds live camera input."), nullptr);
    EXPECT_EQ(h.find_text("Enable this feature to expose"), nullptr);
    CLICK_TEXT("Review Camera Bindings", body);
    EXPECT_EQ(m.view, 2) << "the Controller view";
    EXPECT_EQ(m.config_player, 0) << "of the first player";

    // The feature is still enabled here, so the missing section follows from camera_controls
    // alone.
    fake.features[0].camera_controls = 0;
    view();
    EXPECT_EQ(h.find_text("3D camera controls"), nullptr);
}
