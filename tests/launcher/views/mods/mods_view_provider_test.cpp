// The Mods view over the mod runtime's own provider and a temporary mods
// folder: the feature list, an integer option edited through its step button
// and the installed-packages list.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <functional>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/mods/mod_options.h"
#include "launcher/views/mods/mods_view.h"
#include "mods/mod_launcher_provider.h"
#include "tests/launcher/views/support/view_harness.h"
#include "tests/mods/mod_live_fixture.h"

namespace {

class ModsViewOverTheRuntime : public kelvane_test::LiveModsTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so both option resets run while it
        // is in place. mod_options_reset takes no argument: the state it clears is not part of
        // this fixture.
        LiveModsTest::SetUp();
        mod_options_reset();
        Kelvane::mod_runtime_set_hide_hidden_features(false);
    }
    void TearDown() override {
        mod_options_reset();
        LiveModsTest::TearDown();
    }
    std::function<void()> body() {
        // Frames and clicks use the same closure. The window is pinned to one place and size, so a
        // position read from one frame still holds in the next.
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1280, 720));
            ImGui::Begin("mods", nullptr, ImGuiWindowFlags_NoDecoration);
            draw_mods_view(&m, h.theme);
            ImGui::End();
        };
    }
    void click_text(const char* part) {
        h.frame(body());
        const auto* run = h.find_text(part);
        ASSERT_NE(run, nullptr) << part;
        const size_t at = run->text.find(part);
        // Estimates the middle of `part` inside a longer text by its share of the characters: a
        // 4-character part starting at 6 in a run of 16 gives (6 + 2) / 16 = 0.5 of the width.
        const float share = (float(at) + std::strlen(part) / 2.0f) / float(run->text.size());
        h.click(run->min.x + (run->max.x - run->min.x) * share, (run->min.y + run->max.y) / 2, body());
    }
    view_test::ViewHarness h;
    LauncherModel m{};
};

TEST_F(ModsViewOverTheRuntime, FeaturesOptionsAndPackagesReachTheProvider) {
    package("wide", feature("f", "group = \"Video\"\n") +
                        "[[option]]\nfeature = \"f\"\nid = \"speed\"\nlabel = \"Speed\"\ntype = \"integer\"\n"
                        "min = 1\nmax = 9\nstep = 2\ndefault = 3\n");
    start();
    const VivovaLauncherCModProvider* p = mod_runtime_launcher_provider();
    m.mod_provider = p;
    m.profile = &kSystemProfileSnes;
    h.frame(body());
    EXPECT_NE(h.find_text("Features"), nullptr);
    EXPECT_NE(h.find_text("Video"), nullptr);
    EXPECT_NE(h.find_text("Speed"), nullptr) << "the first feature is selected";
    // One press adds the step of 2 to the default 3, and 5 lies on the grid 1, 3, 5, 7, 9 that
    // starts at min.
    click_text("+");
    VivovaLauncherCModOption o{};
    // The value is read back through the provider, which shows that the edit left the view's own
    // buffer.
    ASSERT_EQ(p->feature_option_get(p->user_data, "wide", "f", 0, &o), 1);
    EXPECT_STREQ(o.value, "5");
    EXPECT_STREQ(m.mods_message, "");

    click_text("Installed packages");
    EXPECT_EQ(m.mods_view_mode, 1);
    h.frame(body());
    h.frame(body());
    EXPECT_NE(h.find_text("wide"), nullptr);
    EXPECT_EQ(h.find_text("[enabled]"), nullptr) << "feature-managed: no per-package switch";
}

}  // namespace
