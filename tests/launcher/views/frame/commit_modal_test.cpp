// The "Preparing game" modal the loop draws while a mod commit runs, and the
// launch commit's own checks.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>

#include "launcher/views/frame/views_internal.h"
#include "tests/launcher/views/support/view_harness.h"

namespace {

using view_test::TextRun;
using view_test::ViewHarness;

// Draws the commit modal headlessly in both wordings, then runs the launch commit against a fake C
// provider and checks the pad button labels. The modal finds its state through g_launch_commit, so
// the test points that global at a live preparation object, draws, and clears it again. The commit
// checks go another way: a provider table hangs on a LauncherModel, and the outcome comes back as
// the return value plus mods_message. FakeProvider travels as the table's user_data, so the
// callbacks write to the same object that the test reads.
TEST(LauncherCommitModal, ShowsTheWaitTextOrTheClosingTextOverTheBackdrop) {
    for (bool closing : {false, true}) {
        ViewHarness h(1000, 700);
        LauncherModPreparation prep;
        prep.busy = true;
        prep.closing = closing;
        g_launch_commit = &prep;
        EXPECT_TRUE(views_commit_busy());
        h.frame(draw_commit_modal);
        h.frame(draw_commit_modal);  // placed with its auto height
        // Cleared before the checks because a failing ASSERT leaves the test at once and would
        // leave the global pointing at a dead prep. The harness still holds the drawn text.
        g_launch_commit = nullptr;
        EXPECT_NE(h.find_text("Preparing game"), nullptr) << h.all_text();
        const TextRun* first = h.find_text("Preparing your game...");
        ASSERT_NE(first, nullptr) << h.all_text();
        const char* want = closing ? "Closing when preparation finishes." : "Checking and preparing your";
        const char* other = closing ? "Checking and preparing" : "Closing when";
        EXPECT_NE(h.find_text(want), nullptr) << h.all_text();
        EXPECT_EQ(h.find_text(other), nullptr) << h.all_text();
        ImGuiWindow* w = ImGui::FindWindowByName("Preparing game##launch_commit");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Size.x, 420.0f);
        // The middle of the 1000 by 700 display is 500, 350; one point of slack allows for a
        // window placed on whole pixels.
        EXPECT_NEAR(w->Pos.x + w->Size.x / 2, 500.0f, 1.0f);
        EXPECT_NEAR(w->Pos.y + w->Size.y / 2, 350.0f, 1.0f);
        // The backdrop lies under it.
        EXPECT_EQ(h.quads(ImGui::GetBackgroundDrawList()).size(), 3u);
    }
    EXPECT_FALSE(views_commit_busy());
}

struct FakeProvider {
    int commits = 0;
    bool ok = true;
    const char* error = nullptr;
    std::string path;
};

int fake_commit(void* user, const char* path) {
    auto* f = static_cast<FakeProvider*>(user);
    ++f->commits;
    // A std::string cannot be assigned from a null pointer, so a null path is recorded as text.
    f->path = path ? path : "(null)";
    return f->ok ? 1 : 0;
}
const char* fake_error(void* user) { return static_cast<FakeProvider*>(user)->error; }

TEST(LauncherLaunchCommit, CommitsThroughTheProviderAndReportsItsReason) {
    // A null model has nothing to commit and counts as success.
    EXPECT_TRUE(mod_commit_launch(nullptr));
    const struct {
        bool has_commit, has_error, ok;
        const char* error;
        bool want;
        const char* message;
    } cases[] = {
        {false, false, false, nullptr, true, ""},
        {true, false, true, nullptr, true, ""},
        {true, false, false, nullptr, false, "The mod operation failed."},
        {true, true, false, "", false, "The mod operation failed."},
        {true, true, false, "Disc build failed.", false, "Disc build failed."},
    };
    // A provider without a commit callback passes, and an error that is absent or empty falls back
    // to the general sentence.
    for (const auto& c : cases) {
        FakeProvider f;
        f.ok = c.ok;
        f.error = c.error;
        VivovaLauncherCModProvider p{};
        p.user_data = &f;
        if (c.has_commit) p.commit = fake_commit;
        if (c.has_error) p.error = fake_error;
        static LauncherModel m;
        // The static model keeps its contents between rounds, so a message from one case would
        // leak into the next without this reset.
        m = LauncherModel{};
        std::strcpy(m.image_path, "/games/a.cue");
        m.image_selected = true;
        m.mod_provider = &p;
        EXPECT_EQ(mod_commit_launch(&m), c.want);
        EXPECT_STREQ(m.mods_message, c.message);
        EXPECT_EQ(f.commits, c.has_commit ? 1 : 0);
    }
    // A long reason is cut at the message's size.
    FakeProvider f;
    f.ok = false;
    const std::string reason(600, 'x');
    f.error = reason.c_str();
    VivovaLauncherCModProvider p{};
    p.user_data = &f;
    p.commit = fake_commit;
    p.error = fake_error;
    static LauncherModel m;
    m = LauncherModel{};
    m.mod_provider = &p;
    EXPECT_FALSE(mod_commit_launch(&m));
    // Of the 600 characters 255 remain, which with the terminator makes 256 bytes.
    EXPECT_EQ(std::strlen(m.mods_message), 255u);
}

TEST(LauncherPadLabels, SdlNamesWithTheLauncherRenamings) {
    const struct {
        int button;
        const char* want;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, "a"},
        {SDL_CONTROLLER_BUTTON_BACK, "select"},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, "l3"},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, "r3"},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "l1"},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "r1"},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, "dpup"},
        {SDL_CONTROLLER_BUTTON_START, "start"},
        {-1, "button"},
        {SDL_CONTROLLER_BUTTON_MAX, "button"},
        {99, "button"},
    };
    // Values outside SDL's button range, here -1, SDL_CONTROLLER_BUTTON_MAX and 99, must give the
    // plain word and not a null name.
    for (const auto& c : cases) EXPECT_STREQ(settings_pad_button_label(c.button), c.want) << c.button;
}

}  // namespace
