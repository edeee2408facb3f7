// The BIOS choice with fake verifiers: the refresh, picks that are accepted,
// refused or staged, confirming and declining, the Play question and what the
// wizard may offer.
#include <cstring>
#include <map>
#include <string>

#include "launcher/model/model_setup.h"
#include "tests/launcher/model/model_fixture.h"

namespace {

using Info = VivovaLauncherCGameInfo;

// What the fake verifier answers per path ("" is OpenBIOS); unknown paths get
// `fallback`.
struct Verdict {
    // The callback's return value. With 0 the model drops the rest of the record: {0, 1, 1, 1, 1,
    // "ignored"} still ends with every flag false and the model's own failure text.
    int result = 1;
    // The tests fill this struct by position, so the field order is part of every table below: {1,
    // 0, 0, 1} reads as result 1, not ok, no warning, can be built. Fields left out keep the
    // defaults given here.
    int ok = 0, warning = 0, can_build = 0, builtin = 0;
    const char* message = "";
};

struct FakeVerifier {
    // Keyed by the exact string the model passes, after any path expansion. A relative pick
    // therefore has to be looked up by its absolute form.
    std::map<std::string, Verdict> answers;
    Verdict fallback;
    int calls = 0;
    std::string last_path, last_image;

    // Static so that it fits a plain function pointer; the instance travels through `user`, which
    // bios_host points at the fixture's verifier.
    static int verify_ex(void* user, const char* bios, const char* image, VivovaLauncherCBiosVerify* out) {
        FakeVerifier& f = *static_cast<FakeVerifier*>(user);
        ++f.calls;
        // Both strings are copied into std::string, so the model must pass non-null pointers. A
        // missing BIOS or image has to arrive as "".
        f.last_path = bios;
        f.last_image = image;
        auto it = f.answers.find(bios);
        const Verdict& v = it == f.answers.end() ? f.fallback : it->second;
        // The model hands over a zeroed record every time.
        EXPECT_EQ(out->ok | out->crc_mismatch | out->action_needed | out->alt_ok | out->message[0], 0);
        // The record is filled even when v.result is 0. That is what lets the "check did not run"
        // case show that the model ignores the contents after a failed call.
        out->ok = v.ok;
        out->crc_mismatch = v.warning;
        out->action_needed = v.can_build;
        out->alt_ok = v.builtin;
        std::snprintf(out->message, sizeof out->message, "%s", v.message);
        return v.result;
    }
};

// The plain callback has no user pointer, so its instance is passed through this static. It must
// be set before a model using plain_verify is initialised, because the pointer is dereferenced
// without a check.
FakeVerifier* s_plain = nullptr;
int plain_verify(const char* path, VivovaLauncherCBiosVerify* out) {
    // There is no image argument to forward here, so a marker that differs from "" is recorded
    // instead.
    return FakeVerifier::verify_ex(s_plain, path, "(none)", out);
}

// Counts readiness queries across the whole test program; a test that checks it has to reset it
// first.
int s_ready_calls = 0;
int toolchain_missing() {
    ++s_ready_calls;
    return 0;
}
// These two callbacks only need to be present: the wizard test asks what could be started and
// never starts a job, so neither body's return value matters there.
int fake_bios_prepare(const char*, char*, size_t, VivovaLauncherProgressFn, void*) { return 1; }
int fake_generate(const char*, char*, size_t, char*, size_t, VivovaLauncherProgressFn, void*) { return 0; }

class BiosTest : public ModelTest {
protected:
    // Waits for the preparation work to go idle before the base fixture is torn down, so that
    // nothing is still running against state the base class releases.
    void TearDown() override {
        lm_prep_wait_idle_for_test();
        ModelTest::TearDown();
    }
    // A host that offers a BIOS choice and has the extended verifier, but no prepare or generate
    // callback. `setup` decides whether the wizard may be opened. The model keeps a pointer to the
    // fixture's verifier, so answers changed after start() take effect on the next check.
    Info bios_host(bool setup = false) {
        Info g = host();
        g.bios_offered = 1;
        g.bios_verify_ex = &FakeVerifier::verify_ex;
        g.bios_verify_user = &verifier;
        g.setup_supported = setup;
        return g;
    }
    // Starts with `path` chosen (not verified against staging).
    void start(Info g, const char* path = "") {
        // Zeroed so that each setting other than the BIOS path is empty.
        VivovaLauncherCSettings s{};
        std::snprintf(s.bios_path, sizeof s.bios_path, "%s", path);
        // init already runs one BIOS check, so the verifier has been called before start()
        // returns. Tests that count calls take their baseline after this point.
        init(&g, &s);
        // Closed by force so that picks take the path outside the wizard. A test that wants the
        // wizard open must set this again after start().
        model->setup_open = false;
    }
    std::string bios() const { return model->settings.bios_path; }
    std::string full(const std::string& name) const { return dir + "/" + name; }

    FakeVerifier verifier;
};

// Maps each verifier record to the model's flags and status text. A builtin BIOS counts as ok even
// when the record's ok is 0, and OpenBIOS (the empty path) does not ask for a build even when
// can_build is 1. The text "Using OpenBIOS." fills in only when the verifier is silent, the BIOS
// is usable and no BIOS name is required.
TEST_F(BiosTest, RefreshReadsTheVerifiersRecord) {
    struct Case {
        const char* name;
        const char* path;
        Verdict v;
        const char* required;
        // Expected model flags, not verifier input. They can differ from `v`, as in "own BIOS",
        // where ok is 0 in the record and true here.
        bool ok, warning, needs_build, builtin;
        const char* status;
    };
    const Case cases[] = {
        {"usable", "/b.bin", {1, 1, 0, 0, 0, "SCPH-1001 (CRC OK)."}, nullptr, true, false, false, false,
         "SCPH-1001 (CRC OK)."},
        {"flagged", "/b.bin", {1, 1, 1, 0, 0, "CRC32 12345678"}, nullptr, true, true, false, false, "CRC32 12345678"},
        {"can be built", "/b.bin", {1, 0, 0, 1, 0, "Prepare it once."}, nullptr, false, false, true, false,
         "Prepare it once."},
        {"own BIOS", "/b.bin", {1, 0, 0, 0, 1, ""}, nullptr, true, false, false, true, ""},
        {"check did not run", "/b.bin", {0, 1, 1, 1, 1, "ignored"}, nullptr, false, false, false, false,
         "BIOS verification failed."},
        {"OpenBIOS, silent", "", {1, 1, 0, 1, 0, ""}, nullptr, true, false, false, false, "Using OpenBIOS."},
        {"OpenBIOS, required name", "", {1, 1, 0, 0, 0, ""}, "SCPH-5501", true, false, false, false, ""},
        {"OpenBIOS, not ok", "", {1, 0, 0, 0, 0, ""}, nullptr, false, false, false, false, ""},
        {"OpenBIOS, own text", "", {1, 1, 0, 0, 0, "OpenBIOS 0.9"}, "SCPH-5501", true, false, false, false,
         "OpenBIOS 0.9"},
        {"OpenBIOS, builtin", "", {1, 0, 0, 0, 1, ""}, nullptr, true, false, false, true, "Using OpenBIOS."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fallback answers for both "/b.bin" and "", so no case needs an entry in `answers`.
        verifier.fallback = c.v;
        Info g = bios_host();
        g.bios_required_name = c.required;
        start(g, c.path);
        // Set beforehand so that the check below proves the refresh clears it, rather than finding
        // it false from the start.
        model->bios_unusable = true;
        launcher_model_refresh_bios_status(model.get());
        EXPECT_EQ(verifier.last_path, c.path);
        EXPECT_EQ(verifier.last_image, "");  // no image selected
        EXPECT_EQ(model->bios_ok, c.ok);
        EXPECT_EQ(model->bios_warning, c.warning);
        EXPECT_EQ(model->bios_needs_build, c.needs_build);
        EXPECT_EQ(model->bios_builtin, c.builtin);
        EXPECT_FALSE(model->bios_unusable);
        EXPECT_STREQ(model->bios_status, c.status);
        // A builtin BIOS leaves nothing for the user to choose, so the choice does not apply and
        // nothing can be missing, whatever ok says.
        EXPECT_EQ(launcher_model_bios_applies(model.get()), !c.builtin);
        EXPECT_EQ(launcher_model_bios_missing(model.get()), !c.builtin && !c.ok);
    }
}

// Without a verifier the model can only test that the file exists: 16 bytes of filler pass with an
// empty status, a path that is not there fails, and the empty path counts as OpenBIOS.
TEST_F(BiosTest, RefreshWithoutAVerifierOrWithoutABios) {
    const std::string real = file("scph.bin", std::string(16, 'b'));
    Info g = host();
    g.bios_offered = 1;
    struct Case {
        std::string path;
        bool ok;
        const char* status;
    } cases[] = {{real, true, ""}, {dir + "/gone.bin", false, "BIOS file not found."}, {"", true, "Using OpenBIOS."}};
    for (const Case& c : cases) {
        start(g, c.path.c_str());
        EXPECT_EQ(model->bios_ok, c.ok) << c.path;
        EXPECT_STREQ(model->bios_status, c.status) << c.path;
    }
    // The plain verifier is used when the extended one is absent.
    FakeVerifier plain;
    plain.fallback = {1, 1, 0, 0, 0, "plain says ok"};
    s_plain = &plain;
    // This `g` comes from host() and has no extended callback, so the model falls back to the
    // plain one.
    g.bios_verify = plain_verify;
    start(g, "/p.bin");
    EXPECT_EQ(plain.last_path, "/p.bin");
    EXPECT_STREQ(model->bios_status, "plain says ok");
    // A game without a BIOS is always fine.
    g = bios_host();
    // The verifier stays installed, so zero calls shows that bios_offered is tested before any
    // check is made.
    g.bios_offered = 0;
    start(g, "/p.bin");
    EXPECT_TRUE(model->bios_ok);
    EXPECT_EQ(verifier.calls, 0);
}

// The image is handed to init together with the BIOS path, and the check made during init must
// already see it. A verifier may answer differently per image, so the order of loading matters.
TEST_F(BiosTest, TheVerifierSeesTheSelectedImage) {
    const std::string image = file("game.sfc", std::string(1024, 'g'));
    Info g = bios_host();
    VivovaLauncherCSettings s{};
    std::strcpy(s.bios_path, "/b.bin");
    init(&g, &s, image.c_str());
    EXPECT_EQ(verifier.last_image, image);
}

// Whether a pick is "the same" is decided by the file it leads to, not by its spelling: a symbolic
// link to the current BIOS counts as the same file, while a name that differs only in letter case
// does not.
TEST_F(BiosTest, PickingTheSameFileAgainDoesNothing) {
    verifier.fallback = {1, 1};
    const std::string current = file("Scph1001.BIN", "A");
    // Relies on a case-sensitive file system; elsewhere this write would land in the file created
    // above.
    const std::string other_case = file("SCPH1001.bin", "B");  // another file here
    const std::string link = dir + "/link.bin";
    std::filesystem::create_symlink(current, link);
    struct Case {
        const char* name;
        std::string pick;
        bool same;
    } cases[] = {
        {"the same name", current, true},
        {"a link to it", link, true},
        {"another letter case", other_case, false},
        {"a missing file in another case", dir + "/scph1001.BIN", false},
    };
    for (const Case& c : cases) {
        start(bios_host(), current.c_str());
        // Taken after start(), whose own check has already raised the counter.
        const int calls = verifier.calls;
        std::strcpy(model->bios_status, "kept");
        launcher_model_request_bios_path(model.get(), c.pick.c_str());
        // Works in both directions: a same-file pick must not reach the verifier, and a different
        // one must.
        EXPECT_EQ(verifier.calls == calls, c.same) << c.name;
        // Picking the link keeps the original spelling of the path; it is not replaced by the
        // link's name.
        EXPECT_EQ(bios(), c.same ? current : c.pick) << c.name;
    }
    // OpenBIOS requested while OpenBIOS is in use: nothing either.
    start(bios_host(), "");
    const int calls2 = verifier.calls;
    launcher_model_request_bios_path(model.get(), "");
    // Null is treated like "", a request for OpenBIOS.
    launcher_model_request_bios_path(model.get(), nullptr);
    EXPECT_EQ(verifier.calls, calls2);
}

// Outside the wizard a pick ends in one of three ways. An ok answer replaces the path at once, a
// plain "not ok" keeps the old path and sets bios_unusable, and an answer that can be built is
// staged behind a confirmation. A check that did not run is staged too, since it says nothing
// against the file. In the wizard the path switches immediately, without a confirmation, and the
// previous one is remembered.
TEST_F(BiosTest, PicksAreAcceptedRefusedOrStaged) {
    struct Case {
        const char* name;
        Verdict v;
        bool wizard;
        std::string path;  // after the pick
        std::string staged;
        bool confirm, unusable, has_previous;
        const char* status;
    };
    // This file does not exist on disk; with a verifier installed, its answer alone decides.
    const std::string pick = "/new.bin";
    const Case cases[] = {
        {"accepted", {1, 1, 0, 0, 0, "fine"}, false, pick, "", false, false, false, "fine"},
        {"refused", {1, 0, 0, 0, 0, "Not a BIOS."}, false, "/old.bin", "", false, true, false, "Not a BIOS."},
        {"refused silently", {1, 0, 0, 0, 0, ""}, false, "/old.bin", "", false, true, false,
         "That file is not a usable BIOS."},
        {"staged", {1, 0, 0, 1, 0, "Prepare it once."}, false, "/old.bin", pick, true, false, false,
         "Prepare it once."},
        {"staged silently", {1, 0, 0, 1, 0, ""}, false, "/old.bin", pick, true, false, false,
         "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS)."},
        {"check failed", {0, 1, 0, 0, 0, "ignored"}, false, "/old.bin", pick, true, false, false,
         "BIOS verification failed."},
        {"staged in the wizard", {1, 0, 0, 1, 0, "Prepare it once."}, true, pick, pick, false, false, true,
         "Prepare it once."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The verifier outlives each case, so the previous case's answer for the pick is dropped
        // first.
        verifier.answers.clear();
        verifier.answers["/old.bin"] = {1, 1};
        verifier.answers[pick] = c.v;
        start(bios_host(true), "/old.bin");
        // Has to follow start(), which closes the wizard.
        model->setup_open = c.wizard;
        // Rewritten for each case, so that a path saved by an earlier accepted pick cannot pass
        // for a result of this one.
        file("bios.cfg", "untouched\n");
        launcher_model_request_bios_path(model.get(), pick.c_str());
        EXPECT_EQ(bios(), c.path);
        EXPECT_STREQ(model->bios_staged_path, c.staged.c_str());
        EXPECT_EQ(model->bios_confirm, c.confirm);
        EXPECT_EQ(model->bios_unusable, c.unusable);
        EXPECT_EQ(model->bios_has_previous, c.has_previous);
        EXPECT_STREQ(model->bios_status, c.status);
        // Only an accepted pick is written; a staged switch waits for its job.
        EXPECT_EQ(read(dir + "/bios.cfg"), c.path == pick && !c.has_previous ? pick + "\n" : "untouched\n");
    }
}

// bios_unusable describes the rejected pick, not the BIOS in use. The next refresh checks
// "/old.bin" again, so the flag goes and bios_ok follows the path that was kept.
TEST_F(BiosTest, ARefusedFileKeepsThePathUntilTheNextRefresh) {
    verifier.answers["/old.bin"] = {1, 1};
    verifier.answers["/junk.bin"] = {1, 0, 0, 0, 0, "No."};
    start(bios_host(), "/old.bin");
    launcher_model_request_bios_path(model.get(), "/junk.bin");
    EXPECT_TRUE(model->bios_unusable);
    EXPECT_EQ(bios(), "/old.bin");
    launcher_model_refresh_bios_status(model.get());
    EXPECT_FALSE(model->bios_unusable);
    EXPECT_TRUE(model->bios_ok);
}

TEST_F(BiosTest, PicksAreMadeAbsoluteAndOpenBiosClearsWhateverTheVerifierSays) {
    verifier.fallback = {1, 1};
    start(bios_host(), "");
    // The relative path is resolved and its ".." folded before the check, so the verifier and the
    // settings see the same absolute string.
    launcher_model_request_bios_path(model.get(), "sub/../bios.bin");
    EXPECT_EQ(bios(), full("bios.bin"));
    EXPECT_EQ(verifier.last_path, full("bios.bin"));
    // Result 0 would leave an ordinary pick staged. Going back to OpenBIOS must work regardless,
    // so that the user can always leave a bad BIOS.
    verifier.answers[""] = {0, 0, 0, 0, 0, "refused"};
    launcher_model_request_bios_path(model.get(), "");
    EXPECT_EQ(bios(), "");
    // A path too long for the full-path buffer is kept as given.
    const std::string deep = "d/" + std::string(300, 'x') + ".bin";
    // The name is 306 characters long (2 + 300 + 4). It stays relative but is not cut short, so
    // the settings field holds more than the buffer used for expansion.
    launcher_model_set_bios_path(model.get(), deep.c_str());
    EXPECT_EQ(bios(), deep);
    // Without a verifier a pick is taken as it is.
    Info g = host();
    g.bios_offered = 1;
    start(g, "");
    // The pick is stored although the file does not exist; only the status reports that.
    launcher_model_request_bios_path(model.get(), "/nowhere/b.bin");
    EXPECT_EQ(bios(), "/nowhere/b.bin");
    EXPECT_STREQ(model->bios_status, "BIOS file not found.");
}

TEST_F(BiosTest, DecliningEmptiesTheStagedPath) {
    verifier.answers["/new.bin"] = {1, 0, 0, 1};
    start(bios_host(true), "/old.bin");
    launcher_model_request_bios_path(model.get(), "/new.bin");
    ASSERT_TRUE(model->bios_confirm);
    // Marks the question as having come from the wizard. Declining then reopens the wizard and
    // clears the flag, so a later question does not return there by mistake.
    model->bios_return_to_setup = true;
    launcher_model_bios_confirm_cancel(model.get());
    EXPECT_FALSE(model->bios_confirm);
    EXPECT_STREQ(model->bios_staged_path, "");
    EXPECT_EQ(bios(), "/old.bin");
    EXPECT_TRUE(model->setup_open);
    EXPECT_FALSE(model->bios_return_to_setup);
}

// bios_host installs neither a prepare nor a generate callback, so accepting cannot start a job.
// The switch must then leave no trace: old path, nothing staged, no previous path remembered, and
// the wizard open for the user to go on.
TEST_F(BiosTest, ConfirmingWithoutAnyJobReopensTheWizardOnStepOne) {
    verifier.answers["/new.bin"] = {1, 0, 0, 1};
    start(bios_host(true), "/old.bin");
    launcher_model_request_bios_path(model.get(), "/new.bin");
    // Starts from another step so that the expected 1 proves the step was set.
    model->setup_step = 0;
    launcher_model_bios_confirm_accept(model.get());
    EXPECT_EQ(bios(), "/old.bin");
    EXPECT_FALSE(model->bios_has_previous);
    EXPECT_STREQ(model->bios_staged_path, "");
    EXPECT_TRUE(model->setup_open);
    EXPECT_EQ(model->setup_step, 1);
    EXPECT_FALSE(model->bios_confirm);
    EXPECT_FALSE(model->job_running);
}

// Accepting while the toolchain is missing has two outcomes. With no way into the wizard the old
// path comes back. If the question came from the wizard, or a build is required anyway, the new
// path stays and the wizard opens on its first step so the tools can be installed.
TEST_F(BiosTest, ConfirmingWithoutBuildToolsPutsTheOldPathBack) {
    verifier.answers["/new.bin"] = {1, 0, 0, 1};
    Info g = bios_host(true);
    g.toolchain_supported = 1;
    g.toolchain_is_ready = toolchain_missing;
    struct Case {
        bool return_to_setup, build_required;
        bool wizard;
        std::string path;
    } cases[] = {{false, false, false, "/old.bin"}, {true, false, true, "/new.bin"}, {false, true, true, "/new.bin"}};
    for (const Case& c : cases) {
        start(g, "/old.bin");
        model->build_required = c.build_required;
        launcher_model_request_bios_path(model.get(), "/new.bin");
        model->bios_return_to_setup = c.return_to_setup;
        // The counter is shared by all cases; after the reset, the check below shows that one
        // accept asks for readiness exactly once.
        s_ready_calls = 0;
        launcher_model_bios_confirm_accept(model.get());
        EXPECT_EQ(s_ready_calls, 1);
        EXPECT_EQ(bios(), c.path);
        EXPECT_EQ(model->setup_open, c.wizard);
        if (c.wizard) {
            EXPECT_EQ(model->setup_step, 0);  // the build-tools step
        }
        EXPECT_FALSE(model->bios_return_to_setup);
    }
}

// When setup is not supported there is no wizard to fall back on, so the old path returns and the
// wizard stays closed even though bios_return_to_setup asks for it. The flag is still cleared.
TEST_F(BiosTest, WithoutSetupAKickUndoesTheSwitch) {
    verifier.answers["/new.bin"] = {1, 0, 0, 1};
    start(bios_host(false), "/old.bin");
    launcher_model_request_bios_path(model.get(), "/new.bin");
    model->bios_return_to_setup = true;
    launcher_model_bios_confirm_accept(model.get());
    EXPECT_EQ(bios(), "/old.bin");
    EXPECT_FALSE(model->bios_return_to_setup);
    EXPECT_FALSE(model->setup_open);
}

// A BIOS that is not ok normally holds up Play. With a required name it does so only if there is
// something to build, and OpenBIOS never does, even with ok 0. A running job or an unused BIOS
// also silences the question.
TEST_F(BiosTest, PlayIsAskedAboutOnlyForABiosThatNeedsIt) {
    const std::string image = file("game.sfc", std::string(1024, 'g'));
    struct Case {
        const char* name;
        const char* path;
        Verdict v;
        const char* required;
        bool blocks;
    };
    const Case cases[] = {
        {"usable", "/b.bin", {1, 1}, nullptr, false},
        {"unusable", "/b.bin", {1, 0}, nullptr, true},
        {"needs building", "/b.bin", {1, 0, 0, 1}, nullptr, true},
        {"required name, nothing to build", "/b.bin", {1, 0}, "SCPH-5501", false},
        {"required name, needs building", "/b.bin", {1, 0, 0, 1}, "SCPH-5501", true},
        {"OpenBIOS", "", {1, 0}, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        verifier.fallback = c.v;
        Info g = bios_host();
        g.bios_required_name = c.required;
        VivovaLauncherCSettings s{};
        std::strcpy(s.bios_path, c.path);
        // An image is needed here; without one the question is not asked and the blocking cases
        // could not show anything.
        init(&g, &s, image.c_str());
        EXPECT_EQ(launcher_model_bios_blocks_play(model.get()), c.blocks);
        model->job_running = true;
        EXPECT_FALSE(launcher_model_bios_blocks_play(model.get()));
        // Restored so that the next check depends on bios_used alone.
        model->job_running = false;
        model->bios_used = false;
        EXPECT_FALSE(launcher_model_bios_blocks_play(model.get()));
    }
    // No image, or a disc-based profile with a refused disc: no question.
    verifier.fallback = {1, 0};
    start(bios_host(), "/b.bin");
    EXPECT_FALSE(launcher_model_bios_blocks_play(model.get()));
    Info g = bios_host();
    VivovaLauncherCSettings s{};
    std::strcpy(s.bios_path, "/b.bin");
    init(&g, &s, image.c_str());
    // Switched by hand, because disc_verdict matters only for a disc-based profile.
    model->profile = &kSystemProfilePsx;
    for (int verdict : {0, 3}) {
        model->disc_verdict = verdict;
        EXPECT_FALSE(launcher_model_bios_blocks_play(model.get()));
    }
    // Same model, different verdict: the question returns, so the silence above came from the disc
    // and not from the BIOS.
    model->disc_verdict = 2;
    EXPECT_TRUE(launcher_model_bios_blocks_play(model.get()));
}

TEST_F(BiosTest, PlayAnswers) {
    verifier.fallback = {1, 1};
    start(bios_host(), "/b.bin");
    // The BIOS is usable here and the prompt opens all the same. Opening it does not test the
    // need; callers ask launcher_model_bios_blocks_play for that.
    launcher_model_bios_play_prompt(model.get());
    EXPECT_TRUE(model->bios_play_prompt);
    launcher_model_bios_play_cancel(model.get());
    EXPECT_FALSE(model->bios_play_prompt);
    launcher_model_bios_play_prompt(model.get());
    launcher_model_bios_play_use_openbios(model.get());
    EXPECT_FALSE(model->bios_play_prompt);
    EXPECT_EQ(bios(), "");
    // Generate while a job runs is refused; otherwise it kicks (here without
    // setup, so nothing else happens).
    launcher_model_bios_play_prompt(model.get());
    model->job_running = true;
    launcher_model_bios_play_generate(model.get());
    // The refused request leaves the prompt open, so the user can answer again once the job ends.
    EXPECT_TRUE(model->bios_play_prompt);
    model->job_running = false;
    launcher_model_bios_play_generate(model.get());
    EXPECT_FALSE(model->bios_play_prompt);
}

// The blocker returns a reason why generating cannot start, or null. The cases add one capability
// at a time: no callback, then a prepare callback, then a generate callback, which also needs an
// accepted image.
TEST_F(BiosTest, WizardQuestionsAndTexts) {
    const std::string image = file("game.sfc", std::string(1024, 'g'));
    verifier.fallback = {1, 0, 0, 1};
    Info g = bios_host(true);
    start(g, "/b.bin");
    EXPECT_TRUE(launcher_model_setup_needs_bios_regen(model.get()));
    EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(model.get()),
                 "Generate is unavailable (project/SDK not found)");
    EXPECT_FALSE(launcher_model_setup_media_confirm_only(model.get()));
    EXPECT_FALSE(launcher_model_bios_prepare_available(model.get()));
    EXPECT_STREQ(launcher_model_bios_prepare_title(model.get()), "Prepare this BIOS");
    EXPECT_STREQ(launcher_model_bios_prepare_button(model.get()), "Prepare BIOS");
    const std::string note = launcher_model_bios_prepare_note(nullptr);
    // Finding the text at position 0 makes this a prefix test, so the rest of the note may change
    // freely. The note is also available for a null model.
    EXPECT_EQ(note.rfind("This BIOS is not part of the build yet.", 0), 0u);

    // A BIOS prepare callback needs no image at all.
    g.bios_prepare = fake_bios_prepare;
    // Entry 0 replaces the title and entry 2 the button; without them the default texts checked
    // above are used.
    g.bios_prepare_texts[0] = "Compile BIOS";
    g.bios_prepare_texts[2] = "Go";
    // start() copies `g`, so changes to the host take effect only after another start.
    start(g, "/b.bin");
    EXPECT_EQ(launcher_model_setup_bios_regen_blocker(model.get()), nullptr);
    EXPECT_TRUE(launcher_model_can_start_bios_regen(model.get()));
    EXPECT_TRUE(launcher_model_bios_prepare_available(model.get()));
    EXPECT_STREQ(launcher_model_bios_prepare_title(model.get()), "Compile BIOS");
    EXPECT_STREQ(launcher_model_bios_prepare_button(model.get()), "Go");
    model->job_running = true;
    EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(model.get()), "Wait for the current job to finish");
    EXPECT_FALSE(launcher_model_can_start_bios_regen(model.get()));
    model->job_running = false;

    // With a generate callback the image decides.
    g.bios_prepare = nullptr;
    g.setup_generate = reinterpret_cast<void*>(fake_generate);
    start(g, "/b.bin");
    EXPECT_TRUE(launcher_model_setup_media_confirm_only(model.get()));
    EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(model.get()), "Select a disc image first");
    VivovaLauncherCSettings s{};
    std::strcpy(s.bios_path, "/b.bin");
    init(&g, &s, image.c_str());
    EXPECT_EQ(launcher_model_setup_bios_regen_blocker(model.get()), nullptr);
    model->profile = &kSystemProfilePsx;
    model->disc_verdict = 3;
    EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(model.get()), "Disc image not accepted");
    // Confirming the media alone is enough only while no build is required.
    model->build_required = true;
    EXPECT_FALSE(launcher_model_setup_media_confirm_only(model.get()));

    // The question does not arise for a usable BIOS or OpenBIOS.
    verifier.fallback = {1, 1};
    start(g, "/b.bin");
    EXPECT_FALSE(launcher_model_setup_needs_bios_regen(model.get()));
    // Null here means there is nothing to generate, not that generating may start: no image is
    // selected and the blocker is still null. can_start therefore needs both a BIOS that wants
    // building and a null blocker.
    EXPECT_EQ(launcher_model_setup_bios_regen_blocker(model.get()), nullptr);
    EXPECT_FALSE(launcher_model_can_start_bios_regen(model.get()));
}

// The void calls pass simply by returning. The queries answer as if there were no BIOS choice at
// all, and the title falls back to its default text.
TEST_F(BiosTest, NullModelsAnswerTheDefaults) {
    LauncherModel* none = nullptr;
    launcher_model_refresh_bios_status(none);
    launcher_model_request_bios_path(none, "/b.bin");
    launcher_model_bios_confirm_accept(none);
    launcher_model_bios_confirm_cancel(none);
    lm_bios_kick_generate(none);
    lm_bios_revert_uncommitted(none);
    launcher_model_setup_start_bios_regen(none);
    EXPECT_FALSE(launcher_model_bios_applies(none));
    EXPECT_FALSE(launcher_model_bios_missing(none));
    EXPECT_FALSE(launcher_model_bios_blocks_play(none));
    EXPECT_EQ(launcher_model_setup_bios_regen_blocker(none), nullptr);
    EXPECT_STREQ(launcher_model_bios_prepare_title(none), "Prepare this BIOS");
}

}  // namespace
