// The "First-run setup" modal over fake model states in the headless harness.
#include "tests/launcher/views/support/setup_fixture.h"

namespace {

// Stands in as the model's generator. It leaves every argument untouched and returns 1 at once;
// the tests that set it check what a non-null generator makes the wizard draw.
int fake_job(const char*, char*, size_t, char*, size_t, VivovaLauncherProgressFn, void*) { return 1; }
int fake_bios_prepare(const char*, char*, size_t, VivovaLauncherProgressFn, void*) { return 1; }

// Adds nothing to SetupViewTest except a suite name. The plain TEST below needs a different suite
// name, since GoogleTest does not let TEST and TEST_F share one.
class SetupWizard : public SetupViewTest {};

// Pins both the matching and its order. Case does not matter, a null or empty name falls to OTHER,
// and a name that fits two kinds takes the earlier one: PlayStation before GBA ("PSX and GBA"),
// GBA before SNES ("GBA SNES").
TEST(SetupWizardKinds, SystemNamesGiveTheirKind) {
    const struct {
        const char* name;
        int kind;
    } cases[] = {
        {nullptr, SETUP_KIND_OTHER},
        {"", SETUP_KIND_OTHER},
        {"NES", SETUP_KIND_OTHER},  // holds no "SNES"
        {"Nintendo Entertainment System", SETUP_KIND_OTHER},
        {"Sega Genesis", SETUP_KIND_OTHER},
        {"PLAYSTATION", SETUP_KIND_PSX},
        {"Sony PlayStation", SETUP_KIND_PSX},
        {"ps1", SETUP_KIND_PSX},
        {"PSX and GBA", SETUP_KIND_PSX},  // PlayStation is tested first
        {"Game Boy Advance", SETUP_KIND_GBA},
        {"gba", SETUP_KIND_GBA},
        {"GBA SNES", SETUP_KIND_GBA},
        {"Super Nintendo", SETUP_KIND_SNES},
        {"snes", SETUP_KIND_SNES},
    };
    for (const auto& c : cases) EXPECT_EQ(setup_system_kind(c.name), c.kind) << (c.name ? c.name : "(null)");
}

// Takes the two flags one at a time, so neither alone can open the popup: first not supported,
// then supported but closed, then both set.
TEST_F(SetupWizard, DrawsNothingUnlessSetupIsOfferedAndOpen) {
    model->setup_supported = false;
    frames();
    EXPECT_EQ(popup("First-run setup"), nullptr);
    model->setup_supported = true;
    model->setup_open = false;
    frames();
    EXPECT_EQ(popup("First-run setup"), nullptr);
    model->setup_open = true;
    frames();
    ImGuiWindow* w = popup("First-run setup");
    // An assertion that stops the test, because the next line reads through the pointer.
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, 640.0f);
    EXPECT_TRUE(shows("Setup required"));
    EXPECT_TRUE(shows("Continue to launcher"));
}

TEST_F(SetupWizard, ConfirmOnlyWithABiosNeedingRegenerationShowsTheRebuildStep) {
    model->generate = fake_job;  // sources present + a generator: confirm-only
    model->bios_used = true;
    std::snprintf(model->settings.bios_path, sizeof model->settings.bios_path, "%s", "/b/SCPH5501.BIN");
    model->bios_needs_build = true;
    std::snprintf(model->bios_status, sizeof model->bios_status, "%s", "Not in this build");
    // Checks the precondition in the model itself, so that a failure further down points at the
    // drawing and not at a setup that never became confirm-only.
    ASSERT_TRUE(launcher_model_setup_media_confirm_only(model.get()));
    frames();
    EXPECT_TRUE(shows("Rebuild required for this BIOS")) << harness->all_text();
    EXPECT_TRUE(shows("Generate & rebuild"));
    EXPECT_TRUE(shows("Use OpenBIOS"));
    EXPECT_FALSE(shows("Confirm BIOS and disc"));
    EXPECT_FALSE(shows("Continue to launcher"));
    EXPECT_FALSE(shows("Generate from disc"));
    EXPECT_EQ(rgb("Not in this build"), colour_of(TH_WARNING));
    // No image: the rebuild waits, and says why.
    EXPECT_LT(alpha("Generate & rebuild", 1), 1.0f);  // after the heading's note
    // The index counts matches from zero, so 1 picks the button; 0 would be the earlier text that
    // contains the same words.
    ASSERT_TRUE(hover("Generate & rebuild", 1));
    EXPECT_TRUE(shows("Select a disc image first"));
    // "Use OpenBIOS" goes back to the bundled BIOS.
    model->bios_used = true;
    ASSERT_TRUE(press("Use OpenBIOS"));
    // The path held "/b/SCPH5501.BIN" before the press, so a terminator in the first byte shows
    // that the button cleared it.
    EXPECT_EQ(model->settings.bios_path[0], '\0');
}

// Each row checks the caption that must appear and the opposite one that must not. A null required
// name makes the BIOS optional and offers OpenBIOS; a given name makes it required and takes that
// offer away.
TEST_F(SetupWizard, TheBiosStepCallsTheBiosRequiredOnlyWhenTheHostNamesIt) {
    struct Case {
        const char* required_name;
        const char* caption;
        const char* other_caption;
        bool open_bios_button;
    } cases[] = {
        {nullptr, "1. PlayStation BIOS (optional)", "1. PlayStation BIOS (required)", true},
        {"PlayStation BIOS", "1. PlayStation BIOS (required)", "1. PlayStation BIOS (optional)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        model->bios_used = true;
        model->bios_required_name = c.required_name;
        // Runs after the required name is set and before drawing, so the status belongs to this
        // row and is not left over from the row before.
        launcher_model_refresh_bios_status(model.get());
        frames();
        EXPECT_TRUE(shows(c.caption)) << harness->all_text();
        EXPECT_FALSE(shows(c.other_caption));
        // Comparing with the expected flag checks presence in the first row and absence in the
        // second.
        EXPECT_EQ(shows("Use OpenBIOS"), c.open_bios_button);
        EXPECT_EQ(shows("OpenBIOS is used unless you browse"), c.open_bios_button);
    }
}

TEST_F(SetupWizard, WithGenerateOfferedTheGenerateStepShowsAndSetupFinishesByItself) {
    model->generate = fake_job;
    model->build_required = true;  // sources missing: generate is offered
    model->bios_used = true;
    model->bios_ok = true;
    std::snprintf(model->settings.bios_path, sizeof model->settings.bios_path, "%s", "/b/SCPH5501.BIN");
    model->bios_needs_build = true;
    model->setup_panel_flag = true;
    display_h = 1000;  // the verdict block and three steps
    frames();
    EXPECT_TRUE(shows("Rebuild required for this BIOS"));
    EXPECT_TRUE(shows("3. Generate from disc")) << harness->all_text();
    EXPECT_TRUE(shows("Prepare disc"));
    // The rebuild pair is not drawn: only the BIOS row's own OpenBIOS button.
    EXPECT_TRUE(shows("Use OpenBIOS"));
    // A second match would be the rebuild step's own button, so finding none at index 1 proves
    // that only one is drawn.
    EXPECT_FALSE(find("Use OpenBIOS", 1));
    EXPECT_FALSE(shows("Continue to launcher"));
    ASSERT_TRUE(hover("Prepare disc"));
    EXPECT_TRUE(shows("Select a verified disc first"));
    // Once the build is done and the disc accepted, the wizard ends itself.
    select_image(touch("game.cue").c_str());
    // Clears the last obstacles together: the image is selected just above, the BIOS no longer
    // needs a build and the build is done. The next frames must then close the wizard with no
    // button pressed.
    model->bios_needs_build = false;
    model->build_done = true;
    frames();
    EXPECT_FALSE(model->setup_open);
}

TEST_F(SetupWizard, SourcesMissingHasNoContinueAndClosesItselfUnlessARestartIsPending) {
    model->build_required = true;
    model->build_done = true;
    select_image(touch("game.cue").c_str());
    // The build is done and an image is selected, so this non-zero exit action is the only thing
    // holding the wizard open. Setting it back to 0 below, with nothing else changed, lets the
    // next frames close it.
    model->exit_action = 3;
    frames();
    EXPECT_TRUE(model->setup_open);
    EXPECT_FALSE(shows("Continue to launcher"));
    EXPECT_TRUE(shows("Quit"));
    model->exit_action = 0;
    frames();
    EXPECT_FALSE(model->setup_open);
    // The frames before this one cleared the open flag while drawing; the popup's absence is
    // checked after drawing again with the flag already off.
    frames();
    EXPECT_EQ(popup("First-run setup"), nullptr);
}

// Changes one condition at a time: first a track file on the fixture's own system, then the same
// file on another system, then a PlayStation again with a .cue file. Only the first combination
// warns.
TEST_F(SetupWizard, ATrackImageWarnsOnThePlayStationOnly) {
    const std::string path = touch("Track01.BIN");
    select_image(path.c_str());
    frames();
    EXPECT_TRUE(shows("You picked a track image (.BIN)")) << harness->all_text();
    EXPECT_EQ(rgb("You picked a track image"), colour_of(TH_WARNING));
    model->system_name = "Super Nintendo";
    frames();
    EXPECT_FALSE(shows("You picked a track image"));
    model->system_name = "PLAYSTATION";
    select_image(touch("game.cue").c_str());
    frames();
    EXPECT_FALSE(shows("You picked a track image"));
}

TEST_F(SetupWizard, TheInlineBrowserWidensTheWizardAndShowsOnlyItself) {
    open_browser(true);
    frames();
    ImGuiWindow* w = popup("First-run setup");
    ASSERT_NE(w, nullptr);
    // The wizard is 720 wide while it holds the browser, and must return to 640 once Cancel closes
    // it.
    EXPECT_FLOAT_EQ(w->Size.x, 720.0f);
    EXPECT_TRUE(shows("Built-in browser")) << harness->all_text();
    EXPECT_FALSE(shows("Setup required"));
    EXPECT_FALSE(shows("Quit"));
    ASSERT_TRUE(press("Cancel"));
    EXPECT_FALSE(g_picker.open);
    EXPECT_TRUE(shows("Setup required"));
    EXPECT_FLOAT_EQ(popup("First-run setup")->Size.x, 640.0f);
}

// Each row builds a state that blocks finishing and names the one tooltip expected. The rebuild
// row is the unchecked row plus bios_needs_build, yet it shows the rebuild text, so a needed build
// outranks a missing check.
TEST_F(SetupWizard, TheDisabledFinishButtonGivesTheFirstReasonThatApplies) {
    const std::string cue = touch("game.cue");
    const struct {
        const char* what;
        // The setters capture the cue path and call a fixture method, which a plain function
        // pointer could not carry.
        std::function<void(LauncherModel&)> set;
        const char* tooltip;
    } cases[] = {
        {"no image", [](LauncherModel&) {}, "Select a disc first"},
        {"BIOS to rebuild",
         [&](LauncherModel& m) {
             select_image(cue.c_str());
             m.bios_used = true;
             m.bios_needs_build = true;
         },
         "Generate & rebuild with this BIOS first, or switch to OpenBIOS"},
        {"BIOS to prepare",
         [&](LauncherModel& m) {
             select_image(cue.c_str());
             m.bios_used = true;
             m.bios_needs_build = true;
             // The only difference from the row above: with a prepare callback present, the same
             // BIOS state asks for "Prepare" in place of "Generate & rebuild".
             m.bios_prepare = fake_bios_prepare;
         },
         "Prepare this BIOS first, or switch to OpenBIOS"},
        {"BIOS unchecked",
         [&](LauncherModel& m) {
             select_image(cue.c_str());
             m.bios_used = true;
         },
         "BIOS check required"},
        {"netplay disc",
         [&](LauncherModel& m) {
             select_image(cue.c_str());
             m.netplay_offered = true;
         },
         "Disc mount / track layout not accepted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LauncherModel& m = *model;
        // All rows share one model, so whatever an earlier row may have set is cleared first.
        // Without this, the netplay row would still have a BIOS in use and could show a BIOS
        // reason. A field set by a new row must be reset here too.
        m.image_selected = false;
        m.image_path[0] = '\0';
        m.bios_used = m.bios_needs_build = false;
        m.netplay_offered = false;
        m.bios_prepare = nullptr;
        c.set(m);
        frames();
        // Ties the faint button to the model's own decision: the tooltip explains a refusal that
        // the model really makes.
        ASSERT_FALSE(launcher_model_can_finish_setup(&m));
        EXPECT_LT(alpha("Continue to launcher"), 1.0f);
        ASSERT_TRUE(hover("Continue to launcher")) << harness->all_text();
        EXPECT_TRUE(shows(c.tooltip)) << harness->all_text();
    }
}

// With a generator, an accepted BIOS and a selected disc, nothing is left to build. The wizard
// still waits for the confirming press instead of closing itself.
TEST_F(SetupWizard, ConfirmOnlyCaptionsAndFinishing) {
    model->generate = fake_job;
    model->bios_used = true;
    model->bios_ok = true;
    select_image(touch("game.cue").c_str());
    frames();
    EXPECT_TRUE(shows("Confirm BIOS and disc"));
    EXPECT_TRUE(shows("This build is already generated."));
    ASSERT_TRUE(press("Confirm BIOS and disc", 1));  // the heading reads the same
    EXPECT_FALSE(model->setup_open);
    frames();
    EXPECT_EQ(popup("First-run setup"), nullptr);
}

TEST_F(SetupWizard, TheBuildToolsPageAsksForDownloadOrAZip) {
    // This flag alone puts the toolchain page in front of the BIOS and disc steps.
    model->toolchain_supported = true;
    frames();
    EXPECT_TRUE(shows("Build tools")) << harness->all_text();
    EXPECT_TRUE(shows("1. Portable toolchain"));
    EXPECT_TRUE(shows("Toolchain zip"));
    EXPECT_TRUE(shows("(none selected)"));
    EXPECT_EQ(rgb("Needed"), colour_of(TH_WARNING));
    // No address is configured: the links are plain text.
    EXPECT_TRUE(shows("Open tolvern-toolchains releases"));
    // Next stays faint while there is neither a download choice nor a zip; either one is enough,
    // as its tooltip says.
    EXPECT_LT(alpha("Next"), 1.0f);
    ASSERT_TRUE(hover("Next"));
    EXPECT_TRUE(shows("Enable automatic download or select a toolchain zip"));
    // Download starts off; ticking it with no install callback in this build
    // reports that instead of fetching anything.
    EXPECT_FALSE(model->toolchain_auto_download);
    ASSERT_TRUE(press("Download latest portable toolchain"));
    EXPECT_TRUE(model->toolchain_auto_download);
    // Choosing the download makes the zip row needless, so it disappears.
    EXPECT_FALSE(shows("Toolchain zip"));
    ASSERT_TRUE(press("Next"));
    // With no install callback no job may start, otherwise the page would wait for one that never
    // ends.
    EXPECT_FALSE(model->job_running);
    EXPECT_TRUE(shows("Toolchain install is not available in this build.")) << harness->all_text();
    EXPECT_EQ(rgb("Toolchain install is not available in this build."), colour_of(TH_WARNING));
    ASSERT_TRUE(press("Quit"));
    // Quit only records its choice in the model, here as exit action 2.
    EXPECT_EQ(model->exit_action, 2);
}

TEST_F(SetupWizard, UpdateModeShowsVersionsAndSkips) {
    // All three flags are needed for update mode: a toolchain that is supported, already
    // installed, and has an update on offer.
    model->toolchain_supported = true;
    model->toolchain_ready = true;
    model->toolchain_update = true;
    std::snprintf(model->toolchain_version, sizeof model->toolchain_version, "%s", "v1.0");
    frames();
    EXPECT_TRUE(shows("Toolchain update"));
    // The escaped bytes are the UTF-8 form of a long dash, shown in place of the latest version
    // because the test sets none.
    EXPECT_TRUE(shows("Installed: v1.0   Latest: \xE2\x80\x94")) << harness->all_text();
    EXPECT_EQ(rgb("Installed: v1.0"), colour_of(TH_WARNING));
    EXPECT_TRUE(shows("Update"));
    ASSERT_TRUE(hover("Skip for now"));
    EXPECT_TRUE(shows("Keep the installed toolchain for this session."));
    ASSERT_TRUE(press("Skip for now"));
    // Step 0 is the toolchain page and step 1 the BIOS and disc page. Skipping moves on to 1; Back
    // returns to 0 and also withdraws the skip, so the update is offered again.
    EXPECT_EQ(model->setup_step, 1);
    EXPECT_TRUE(shows("Setup required"));
    EXPECT_TRUE(shows("Keeping current toolchain"));
    ASSERT_TRUE(press("Back"));
    EXPECT_EQ(model->setup_step, 0);
    EXPECT_FALSE(model->toolchain_update_skipped);
    EXPECT_TRUE(shows("Toolchain update"));
}

TEST_F(SetupWizard, AChosenZipIsCopiedAndClearsTheError) {
    model->toolchain_supported = true;
    const std::string zip = touch("cmake-clang-v1-linux.zip");
    // Seeds a message so that finding it empty later proves the choice cleared it.
    std::snprintf(model->job_message, sizeof model->job_message, "%s", "old error");
    frames();
    // No desktop picker on the search path: the built-in browser serves the
    // request inside the wizard.
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    // The old value was copied into a string first, because setenv may invalidate the pointer that
    // getenv returned.
    setenv("PATH", dir.c_str(), 1);
    // The result is kept and asserted only after PATH is restored. A failing ASSERT_TRUE returns
    // from the test at once and would leave the changed PATH to later tests in the same process.
    const bool pressed = press("Browse zip");
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(g_picker.open);
    EXPECT_TRUE(g_picker.wizard_inline);
    EXPECT_EQ(g_picker.filter_label, "Toolchain zip archives");
    // Ends the request directly with a path, as if the file had been chosen in the browser.
    builtin_picker_finish(zip.c_str());
    EXPECT_STREQ(model->toolchain_zip_path, zip.c_str());
    EXPECT_EQ(model->job_message[0], '\0');
    frames();
    EXPECT_EQ(rgb("OK"), colour_of(TH_SUCCESS));
}

TEST_F(SetupWizard, AMultiDiscGameShowsTheDiscSetInsteadOfOneImage) {
    // Static because the model keeps a bare pointer to the array, which must stay valid after the
    // test body returns. The count set below has to match its two entries.
    static const VivovaLauncherCDisc discs[2] = {{1, "Disc 1", nullptr}, {2, "Disc 2", nullptr}};
    model->discs = discs;
    model->disc_count = 2;
    frames();
    EXPECT_TRUE(shows("1. Disc images (2)")) << harness->all_text();
    EXPECT_TRUE(shows("0 of 2 located"));
    EXPECT_FALSE(shows("Browse disc"));
}

}  // namespace

namespace {

// A host disc check: a file that does not open is refused.
int refusing_disc_verify(const char* path, VivovaLauncherCDiscVerify* out) {
    // Being able to open the file is the whole check. Both outcomes return 1, so the answer lies
    // in the verdict: 1 for a file that opens, 3 for one that does not.
    if (FILE* f = std::fopen(path, "rb")) {
        std::fclose(f);
        out->verdict = 1;
        return 1;
    }
    out->verdict = 3;
    out->checked = 1;
    return 1;
}

TEST_F(SetupWizard, APickedFileThatDoesNotExistShowsTheModelsVerdict) {
    // Installed before the path is set, so the hook is in place whenever the model checks the
    // file.
    model->disc_verify = refusing_disc_verify;
    // The "gone" folder is never created, so opening this path fails.
    const std::string missing = dir + "/gone/game.cue";
    launcher_model_set_rom(model.get(), missing.c_str());
    frames();
    EXPECT_EQ(rgb("Needed"), colour_of(TH_WARNING));
    // The verdict block reads the model's refusal.
    EXPECT_TRUE(shows("Disc verification failed")) << harness->all_text();
    EXPECT_LT(alpha("Continue to launcher"), 1.0f);
}

}  // namespace
