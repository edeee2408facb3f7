// The confirmation dialogs: each opened by its model flag, staying while the
// flag is set and answering through the model's operations.
#include <atomic>

#include "tests/launcher/views/support/setup_fixture.h"

namespace {

// Exercises the confirmation dialogs by setting a model flag, drawing frames and pressing buttons
// by their caption. The fixture draws one dialog function at a time, and the answers are read back
// from the model: a cleared flag, a changed setting or a started job. The rebuild jobs are
// replaced by functions that count their runs in these atomics, which a test reads after waiting
// for the job to go idle. The built-in file picker is the exception, since it opens through
// g_picker and not through a flag on the model.
std::atomic<int> s_pgo_runs{0}, s_fmv_runs{0};
// The comma operator counts the run first and then yields 1 as the job's result.
int pgo_job(const char*, char*, size_t, char*, size_t, VivovaLauncherProgressFn, void*) { return ++s_pgo_runs, 1; }
int fmv_job(const char*, char*, size_t, char*, size_t, VivovaLauncherProgressFn, void*) { return ++s_fmv_runs, 1; }
// Keeps no count because it is never meant to run: the test that uses it needs generate to be
// non-null and does no more than hover the button afterwards.
int no_job(const char*, char*, size_t, char*, size_t, VivovaLauncherProgressFn, void*) { return 1; }

class ConfirmModals : public SetupViewTest {
protected:
    void SetUp() override {
        // The base goes first, so whatever it puts in setup_open is overridden by the next line
        // and the dialogs are drawn with the wizard closed.
        SetupViewTest::SetUp();
        model->setup_open = false;
        // The counters belong to the file and not to the fixture, so a run count of 1 holds in any
        // test order only if they restart here.
        s_pgo_runs = s_fmv_runs = 0;
    }
    void show(void (*fn)(LauncherModel*, const LauncherTheme&)) {
        // The model is looked up again on each draw, so a flag changed between frames is seen by
        // the next one without calling show again.
        draw = [this, fn] { fn(model.get(), theme); };
    }
};

// Opened by the flag, the dialog stays up over frames and a button that
// clears it closes it.
struct ModalCase {
    const char* name;
    void (*draw)(LauncherModel*, const LauncherTheme&);
    // A pointer to member lets one loop set and read a different flag for each dialog.
    bool LauncherModel::*flag;
    const char* button;
    const char* text;
};

// Takes each dialog through its whole life: absent while the flag is clear, present once it is
// set, flag cleared by the button, popup gone after the following frames.
TEST_F(ConfirmModals, EachDialogOpensByItsFlagStaysAndClosesThroughItsCancel) {
    const ModalCase cases[] = {
        {"Switch BIOS?", draw_bios_switch_modal, &LauncherModel::bios_confirm, "Cancel",
         "This retail BIOS is not compiled"},
        {"BIOS not ready to Play", draw_bios_play_modal, &LauncherModel::bios_play_prompt, "Cancel",
         "The selected retail BIOS is not"},
        {"Optimize FMV Playback?", draw_pgo_modal, &LauncherModel::pgo_confirm, "Cancel",
         "Expect several minutes."},
        {"Apply FMV Timing Opt?", draw_fmv_timing_modal, &LauncherModel::fmv_timing_confirm, "Cancel",
         "Both peers need the same"},
        {"Skip the launcher on boot?", draw_skip_launcher_modal, &LauncherModel::skip_confirm, "Cancel",
         "The launcher will no longer appear"},
        {"Restore default settings?", draw_restore_defaults_modal, &LauncherModel::restore_confirm, "Cancel",
         "This resets display, audio,"},
    };
    for (const ModalCase& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.draw);
        frames();
        EXPECT_EQ(popup(c.name), nullptr);
        (*model).*c.flag = true;
        // Several frames with the flag set just once show that the dialog does not close or toggle
        // by itself.
        frames(5);
        ImGuiWindow* w = popup(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(shows(c.text)) << harness->all_text();
        // Centred on the viewport.
        EXPECT_NEAR(w->Pos.x + w->Size.x / 2, 640.0f, 1.0f);
        ASSERT_TRUE(press(c.button));
        // The press clears the flag itself; the popup needs the frames below to notice and close.
        EXPECT_FALSE((*model).*c.flag);
        frames();
        EXPECT_EQ(popup(c.name), nullptr);
    }
}

TEST_F(ConfirmModals, BiosDialogsWithoutAGeneratorDisableGenerateWithTheirReason) {
    const struct {
        void (*draw)(LauncherModel*, const LauncherTheme&);
        bool LauncherModel::*flag;
    } dialogs[] = {{draw_bios_switch_modal, &LauncherModel::bios_confirm},
                   {draw_bios_play_modal, &LauncherModel::bios_play_prompt}};
    for (const auto& d : dialogs) {
        show(d.draw);
        (*model).*d.flag = true;
        model->generate = nullptr;
        // Both hooks are emptied so that neither can supply a generator. The image is missing as
        // well at this point, so the text expected below also shows that the generator is checked
        // before the image.
        model->prepare_disc = nullptr;
        frames();
        // The note names the button first.
        EXPECT_LT(alpha("Generate & rebuild", 1), 1.0f);
        ASSERT_TRUE(hover("Generate & rebuild", 1));
        EXPECT_TRUE(shows("Generate is unavailable (project/SDK not found)."));
        EXPECT_TRUE(shows("src/current"));
        // Pressing the disabled button leaves the dialog up.
        ASSERT_TRUE(press("Generate & rebuild", 1));
        EXPECT_TRUE((*model).*d.flag);
        // With a generator but no image, the reason is the image.
        model->generate = no_job;
        frames();
        ASSERT_TRUE(hover("Generate & rebuild", 1));
        EXPECT_TRUE(shows("Select a disc image first")) << harness->all_text();
        (*model).*d.flag = false;
        // Draws once more with the flag down, so this dialog has closed before the loop moves on
        // to the other one.
        frames();
    }
}

// The dialog shows the staged path, not the one in the settings. With /b/old.bin saved and
// /b/SCPH7502.BIN staged, the second is listed as selected, and choosing OpenBIOS empties both.
TEST_F(ConfirmModals, SwitchBiosShowsTheSelectionAndUseOpenBiosEndsWithOpenBios) {
    model->bios_used = true;
    std::snprintf(model->settings.bios_path, sizeof model->settings.bios_path, "%s", "/b/old.bin");
    std::snprintf(model->bios_staged_path, sizeof model->bios_staged_path, "%s", "/b/SCPH7502.BIN");
    std::snprintf(model->bios_status, sizeof model->bios_status, "%s", "Retail BIOS not in this build");
    model->bios_confirm = true;
    show(draw_bios_switch_modal);
    frames();
    EXPECT_EQ(rgb("Selected:"), colour_of(TH_DIM));
    EXPECT_TRUE(shows("/b/SCPH7502.BIN"));
    EXPECT_EQ(rgb("Retail BIOS not in this build"), colour_of(TH_WARNING));
    ASSERT_TRUE(press("Use OpenBIOS", 1));  // the note names the button first
    EXPECT_FALSE(model->bios_confirm);
    EXPECT_EQ(model->bios_staged_path[0], '\0');
    // An empty path is how the settings express OpenBIOS, so the saved path has to go along with
    // the staged one.
    EXPECT_EQ(model->settings.bios_path[0], '\0');
    frames();
    EXPECT_EQ(popup("Switch BIOS?"), nullptr);
    // Nothing staged reads OpenBIOS.
    model->bios_confirm = true;
    model->bios_status[0] = '\0';
    frames();
    EXPECT_TRUE(shows("Selected: OpenBIOS"));
}

TEST_F(ConfirmModals, BiosPlayShowsTheCurrentSelectionAndItsAnswers) {
    model->bios_play_prompt = true;
    show(draw_bios_play_modal);
    frames();
    EXPECT_TRUE(shows("Current selection: OpenBIOS")) << harness->all_text();
    std::snprintf(model->settings.bios_path, sizeof model->settings.bios_path, "%s", "/b/SCPH1001.BIN");
    frames();
    EXPECT_TRUE(shows("Current selection:"));
    EXPECT_TRUE(shows("/b/SCPH1001.BIN"));
    // No occurrence number is passed here, unlike in the switch dialog, where a note holds the
    // same words ahead of the button.
    ASSERT_TRUE(press("Use OpenBIOS"));
    EXPECT_FALSE(model->bios_play_prompt);
    EXPECT_EQ(model->settings.bios_path[0], '\0');
}

TEST_F(ConfirmModals, ABiosPrepareHostGetsItsOwnEnabledButton) {
    // A lambda without captures converts to the plain function pointer of the C interface.
    model->bios_prepare = [](const char*, char*, size_t, VivovaLauncherProgressFn, void*) { return 1; };
    model->bios_prepare_button = "Prepare BIOS now";
    model->bios_play_prompt = true;
    show(draw_bios_play_modal);
    frames();
    EXPECT_EQ(alpha("Prepare BIOS now"), 1.0f);
    // The host's own button replaces the generate button instead of standing beside it.
    EXPECT_FALSE(shows("Generate & rebuild"));
    EXPECT_TRUE(shows("This BIOS is not part of the"));
}

TEST_F(ConfirmModals, TheRebuildDialogsStartTheirJobs) {
    model->pgo_optimize = pgo_job;
    model->fmv_timing_optimize = fmv_job;
    select_image(touch("game.cue").c_str());
    model->pgo_confirm = true;
    show(draw_pgo_modal);
    frames();
    EXPECT_EQ(rgb("Expect several minutes."), colour_of(TH_WARNING));
    EXPECT_EQ(rgb("Each peer may run this independently"), colour_of(TH_DIM));
    ASSERT_TRUE(press("Start training"));
    // The press starts the job and may return before it has run, so reading the counter without
    // this wait could still see 0.
    lm_prep_wait_idle_for_test();
    EXPECT_EQ(s_pgo_runs.load(), 1);
    EXPECT_FALSE(model->pgo_confirm);
    // Lets the model take in the finished job before the second dialog asks for another one.
    launcher_model_poll_prepare_disc(model.get());

    model->fmv_timing_confirm = true;
    show(draw_fmv_timing_modal);
    frames();
    ASSERT_TRUE(press("Generate & rebuild"));
    lm_prep_wait_idle_for_test();
    EXPECT_EQ(s_fmv_runs.load(), 1);
    EXPECT_FALSE(model->fmv_timing_confirm);
    launcher_model_poll_prepare_disc(model.get());
}

TEST_F(ConfirmModals, SkipAndRestoreAnswerThroughTheModel) {
    model->skip_confirm = true;
    show(draw_skip_launcher_modal);
    frames();
    ASSERT_TRUE(press("Skip on Boot"));
    EXPECT_FALSE(model->skip_confirm);
    EXPECT_EQ(model->settings.SkipLauncher, 1);
    frames();
    EXPECT_EQ(popup("Skip the launcher on boot?"), nullptr);

    model->has_defaults = true;
    // The default and the current volume differ, 37 against 90, so the check at the end can tell a
    // real restore from an untouched setting.
    model->default_settings.Volume = 37;
    model->settings.Volume = 90;
    model->restore_confirm = true;
    show(draw_restore_defaults_modal);
    frames();
    ASSERT_TRUE(press("Restore Defaults"));
    EXPECT_FALSE(model->restore_confirm);
    EXPECT_EQ(model->settings.Volume, 37);
}

// Whether this modal appears depends on the argument of open_browser: with false it hosts the
// browser at a fixed width of 720, with true it stays away even though the browser is open.
TEST_F(ConfirmModals, TheBuiltInPickerModalHostsTheBrowserOutsideTheWizard) {
    show(draw_builtin_picker_modal);
    open_browser(false);
    frames();
    ImGuiWindow* w = popup("##builtin_picker_modal");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, 720.0f);
    EXPECT_TRUE(shows("Built-in browser"));
    ASSERT_TRUE(press("Cancel"));
    // Cancel closes the picker's own state at once, and the popup follows on the next frames.
    EXPECT_FALSE(g_picker.open);
    frames();
    EXPECT_EQ(popup("##builtin_picker_modal"), nullptr);
    // Inside the wizard the wizard draws it, not this modal.
    open_browser(true);
    frames();
    EXPECT_EQ(popup("##builtin_picker_modal"), nullptr);
}

}  // namespace
