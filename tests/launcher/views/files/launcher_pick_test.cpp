// Pick requests: the native dialog first (a fake zenity that records its
// arguments), the built-in browser after a failure, and the common requests.
#include <gtest/gtest.h>

#include <memory>

#include "launcher/model/launcher_model.h"
#include "launcher/views/files/builtin_picker.h"
#include "launcher/views/files/launcher_pick.h"
#include "tests/launcher/views/support/views_tree.h"
#include "tests/support/fake_zenity.h"

namespace {

using kelvane_test::FakeZenity;

// Records what a pick callback was told. The callback captures this, so a Heard must stay in place
// and outlive the request that holds it. The path is copied during the call, so nothing depends on
// the pointer afterwards, and the null flag tells a cancel from an empty path.
struct Heard {
    int calls = 0;
    bool null = false;
    std::string path;
    PickCallback callback() {
        return [this](const char* p) {
            ++calls;
            null = p == nullptr;
            path = p ? p : "";
        };
    }
};

// Adds a new LauncherModel for each test to the temp tree. The base SetUp runs first, so root,
// file() and folder() are ready when a test begins.
class PickTest : public TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        model = std::make_unique<LauncherModel>();
    }
    std::unique_ptr<LauncherModel> model;
};

TEST_F(PickTest, ANativeCancelCallsBackWithNullAndAChoiceWithThePath) {
    FakeZenity z;
    Heard h;
    // The fake is given the text to print and its exit code. Exit code 1 with no text is how
    // zenity reports a cancel.
    z.answer("", 1);
    ui_pick_file(model.get(), "Pick", {"*.cue"}, "Cue sheets", h.callback());
    EXPECT_EQ(h.calls, 1);
    EXPECT_TRUE(h.null);
    z.answer("/games/a.cue", 0);
    ui_pick_file(model.get(), "Pick", {"*.cue"}, "Cue sheets", h.callback());
    EXPECT_EQ(h.calls, 2);
    EXPECT_EQ(h.path, "/games/a.cue");
    // Neither a cancel nor a choice counts as a failure, so the built-in browser stays closed.
    EXPECT_FALSE(g_native_picker_failed);
    EXPECT_FALSE(g_picker.open);
    // A chosen file of another type is refused by the platform layer: null.
    z.answer("/games/a.bin", 0);
    testing::internal::CaptureStderr();
    ui_pick_file(model.get(), "Pick", {"*.cue"}, nullptr, h.callback());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(h.calls, 3);
    // The pick before this one set null to false, so a true here comes from the third call.
    EXPECT_TRUE(h.null);
    EXPECT_FALSE(g_native_picker_failed);
}

TEST_F(PickTest, EachKindReachesItsDialogAndOnlyTheFolderDialogGetsTheStart) {
    FakeZenity z;
    const std::string start = folder("start");
    // One cancel answer serves both dialogs, as only their arguments matter here. Neither request
    // sets on_pick, so an empty callback must be accepted too.
    z.answer("", 1);
    PickRequest folder_pick;
    folder_pick.kind = PICK_FOLDER;
    folder_pick.start_path = start;
    ui_pick(model.get(), std::move(folder_pick));
    PickRequest save;
    save.kind = PICK_SAVE;
    save.title = "Save card";
    save.start_path = start;
    save.filters = {"*.mcd"};
    ui_pick(model.get(), std::move(save));
    // The arguments of both runs follow one another: four for the folder dialog, then five for the
    // save dialog. The folder start gains a trailing slash, while the save request's start_path
    // does not appear at all. The untitled folder request gets a default title, and *.mcd is
    // offered in upper case as well.
    const std::vector<std::string> want = {
        "--file-selection", "--title=Select folder", "--directory", "--filename=" + start + "/",
        "--file-selection", "--title=Save card",     "--save",      "--confirm-overwrite",
        "--file-filter= | *.mcd *.MCD"};
    EXPECT_EQ(z.args(), want);
}

TEST_F(PickTest, AFailedNativeDialogMarksTheFailureAndTheBrowserServesTheSameRequest) {
    FakeZenity z;
    // Without the program the native dialog cannot run, which is a failure and not a cancel, so
    // the request moves on to the browser.
    z.remove();
    Heard h;
    const std::string start = file("discs/game.cue");
    PickRequest r;
    r.title = "Select disc";
    r.filters = {"*.cue"};
    r.filter_label = "Cue sheets";
    r.start_path = start;
    r.wizard_inline = true;
    r.on_pick = h.callback();
    ui_pick(model.get(), std::move(r));
    EXPECT_TRUE(g_native_picker_failed);
    // The failure itself is not reported to the caller. The same callback waits in the browser and
    // is called once, when that finishes.
    EXPECT_EQ(h.calls, 0);
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Select disc");
    EXPECT_EQ(g_picker.filters, std::vector<std::string>{"*.cue"});
    EXPECT_EQ(g_picker.filter_label, "Cue sheets");
    EXPECT_TRUE(g_picker.wizard_inline);
    // A start path that is a file is split up: its folder is opened, the name field holds the full
    // path, and that field gets the focus.
    EXPECT_STREQ(g_picker.dir, (root + "/discs").c_str());
    EXPECT_STREQ(g_picker.name, start.c_str());
    EXPECT_TRUE(g_picker.focus_name);
    // Passing the picker's own buffer checks that the path reaches the callback intact while the
    // picker is being closed.
    builtin_picker_finish(g_picker.name);
    EXPECT_EQ(h.calls, 1);
    EXPECT_EQ(h.path, start);
    // The mark stays for the rest of the run, even after a native success.
    z.answer("/a.cue");
    ui_pick_file(model.get(), nullptr, {}, nullptr, h.callback());
    EXPECT_TRUE(g_native_picker_failed);
}

TEST_F(PickTest, AnUnknownKindGoesToTheBrowserAndMarksTheFailure) {
    FakeZenity z;
    PickRequest r;
    // The fake dialog is present and would answer, so the empty argument list below shows that the
    // native dialog was not tried. The title falls back to the wording for files.
    r.kind = 7;
    ui_pick(model.get(), std::move(r));
    EXPECT_TRUE(g_native_picker_failed);
    EXPECT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Select file");
    EXPECT_TRUE(z.args().empty());
}

TEST_F(PickTest, ASecondBuiltInRequestDropsTheFirstCallbackUnheard) {
    Heard first, second;
    PickRequest a;
    a.on_pick = first.callback();
    open_builtin_picker(model.get(), std::move(a));
    PickRequest b;
    b.kind = PICK_FOLDER;
    b.on_pick = second.callback();
    // There is a single g_picker, so this takes the place of the request still open. The first
    // callback does not even get a null, so a caller cannot count on hearing back from every
    // request.
    open_builtin_picker(model.get(), std::move(b));
    EXPECT_STREQ(g_picker.title, "Select folder");
    builtin_picker_finish(nullptr);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    EXPECT_TRUE(second.null);
    EXPECT_FALSE(g_picker.open);
}

TEST_F(PickTest, TheDiscHintIsUsedOnlyForAnExistingFile) {
    const std::string hint = file("hint/disc.cue");
    // A null entry is skipped and does not end the list: four slots give two filters.
    const char* cue[] = {nullptr, "*.cue", nullptr, "*.chd"};
    const struct {
        std::string value;
        std::string want;
    } cases[] = {
        {hint, hint},
        {root + "/hint", ""},
        {root + "/hint/missing.cue", ""},
    };
    for (const auto& c : cases) {
        setenv("VIVOVA_DISC_HINT", c.value.c_str(), 1);
        // The reset follows setenv in each round, so a value kept from the round before cannot
        // decide the result.
        env_reset_for_test();
        const PickRequest r = rom_pick_request(model.get(), "", cue, 4, "Discs", true);
        EXPECT_EQ(r.start_path, c.want) << c.value;
        EXPECT_EQ(r.title, "Select game file");
        EXPECT_EQ(r.filters, (std::vector<std::string>{"*.cue", "*.chd"}));
        EXPECT_EQ(r.filter_label, "Discs");
        EXPECT_TRUE(r.wizard_inline);
        // The request is only built here; on_pick is left empty for the caller to fill in.
        EXPECT_FALSE(r.on_pick);
    }
    // The current image wins over the hint when it exists.
    const std::string current = file("games/current.cue");
    std::snprintf(model->image_path, sizeof model->image_path, "%s", current.c_str());
    setenv("VIVOVA_DISC_HINT", hint.c_str(), 1);
    env_reset_for_test();
    // The pattern pointer is null although the count says 3, so the pointer has to be checked
    // before the count is used.
    EXPECT_EQ(rom_pick_request(model.get(), "Disc 2", nullptr, 3, nullptr, false).start_path, current);
    // A null model is accepted, and a count of 0 gives no filters even though the array holds
    // some.
    EXPECT_TRUE(rom_pick_request(nullptr, "x", cue, 0, nullptr, false).filters.empty());
}

TEST_F(PickTest, ARomPickServedByTheBrowserStartsAtTheHintAndSelectsThePick) {
    FakeZenity z;
    z.remove();
    const std::string hint = file("hint/disc.cue");
    setenv("VIVOVA_DISC_HINT", hint.c_str(), 1);
    env_reset_for_test();
    request_rom_picker(model.get(), nullptr, nullptr, 0, nullptr, false);
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Select game file");
    EXPECT_STREQ(g_picker.dir, (root + "/hint").c_str());
    // A cancel leaves the selection as it was; a pick selects the image.
    VivovaLauncherCGameInfo g{};
    g.title = "Test Game";
    g.system_name = "SUPER NINTENDO";
    launcher_model_init(model.get(), nullptr, &g, nullptr);
    builtin_picker_finish(nullptr);
    // The null from the cancel must not be stored as a path.
    EXPECT_STREQ(launcher_model_rom_path(model.get()), "");
    request_rom_picker(model.get(), "", nullptr, 0, nullptr, false);
    const std::string rom = file("roms/game.sfc");
    builtin_picker_finish(rom.c_str());
    EXPECT_EQ(std::string(launcher_model_rom_path(model.get())), rom);
}

TEST_F(PickTest, ABiosRequestOffersTheSystemsPatternsOrTheDefaults) {
    FakeZenity z;
    z.remove();
    // With no patterns in the model and no title given, the title, patterns and label all come
    // from the defaults.
    request_bios_picker(model.get(), nullptr, false);
    EXPECT_STREQ(g_picker.title, "Select BIOS file");
    EXPECT_EQ(g_picker.filters, (std::vector<std::string>{"*.bin", "*.rom"}));
    EXPECT_EQ(g_picker.filter_label, "BIOS image (.bin .rom)");
    const char* pats[] = {"*.bios", nullptr};
    model->bios_patterns = pats;
    model->bios_pattern_count = 2;
    // An empty title counts as none. The null slot in the patterns is skipped, so a count of 2
    // gives one filter, and the label no longer lists the default extensions.
    request_bios_picker(model.get(), "", true);
    EXPECT_STREQ(g_picker.title, "Select BIOS file");
    EXPECT_EQ(g_picker.filters, std::vector<std::string>{"*.bios"});
    EXPECT_EQ(g_picker.filter_label, "BIOS image");
    model->bios_filter_text = "Console BIOS";
    const std::string bios = file("bios/scph.bin");
    std::snprintf(model->settings.bios_path, sizeof model->settings.bios_path, "%s", bios.c_str());
    // The BIOS already set decides where the browser starts, and bios_filter_text now replaces the
    // plain label.
    request_bios_picker(model.get(), "Pick the BIOS", false);
    EXPECT_STREQ(g_picker.title, "Pick the BIOS");
    EXPECT_EQ(g_picker.filter_label, "Console BIOS");
    EXPECT_STREQ(g_picker.dir, (root + "/bios").c_str());
    EXPECT_STREQ(g_picker.name, bios.c_str());
    // A cancel keeps the BIOS; a pick goes to the model's BIOS request.
    builtin_picker_finish(nullptr);
    EXPECT_STREQ(model->settings.bios_path, bios.c_str());
    request_bios_picker(model.get(), nullptr, false);
    const std::string other = file("bios/other.bin");
    builtin_picker_finish(other.c_str());
    EXPECT_STREQ(model->settings.bios_path, other.c_str());
}

// The places are tried in order: the request's start path, the AppImage's folder, HOME, then the
// working folder. Each step below makes the place before it unusable, so the next one has to be
// taken.
TEST_F(PickTest, TheBrowserStartsFromTheFirstPlaceThatExists) {
    const std::string app = file("app/brightmoor.AppImage");
    const std::string home = folder("home");
    setenv("HOME", home.c_str(), 1);
    std::filesystem::current_path(folder("cwd"));
    // Read back from the system and not taken from folder(), since the system may spell the same
    // folder differently when a symbolic link is involved.
    const std::string cwd = std::filesystem::current_path().string();

    PickRequest r;
    r.kind = PICK_FOLDER;
    r.start_path = file("start/file.txt");
    open_builtin_picker(model.get(), std::move(r));
    EXPECT_STREQ(g_picker.dir, (root + "/start").c_str());
    EXPECT_STREQ(g_picker.name, "");  // a folder pick names no file

    setenv("VIVOVA_APPIMAGE_PATH", app.c_str(), 1);
    env_reset_for_test();
    PickRequest missing;
    missing.start_path = root + "/nowhere";
    open_builtin_picker(model.get(), std::move(missing));
    EXPECT_STREQ(g_picker.dir, (root + "/app").c_str());

    // The folder of this path is missing as well as the file, so the search goes on to HOME.
    setenv("VIVOVA_APPIMAGE_PATH", (root + "/gone/x.AppImage").c_str(), 1);
    env_reset_for_test();
    open_builtin_picker(model.get(), PickRequest());
    EXPECT_STREQ(g_picker.dir, home.c_str());

    setenv("HOME", (root + "/no-home").c_str(), 1);
    open_builtin_picker(model.get(), PickRequest());
    EXPECT_EQ(std::string(g_picker.dir), cwd);
    unsetenv("HOME");
    // An unset HOME ends at the same place as a missing one, and a null model is accepted as well.
    open_builtin_picker(nullptr, PickRequest());
    EXPECT_EQ(std::string(g_picker.dir), cwd);
}

TEST_F(PickTest, TitlesAreCutToTheBrowsersField) {
    PickRequest r;
    r.title = std::string(200, 't');
    r.kind = PICK_SAVE;
    open_builtin_picker(model.get(), std::move(r));
    // Of 200 letters 95 are kept, and the field still ends in a NUL, or the comparison would read
    // on past it.
    EXPECT_EQ(std::string(g_picker.title), std::string(95, 't'));
    open_builtin_picker(model.get(), [] {
        PickRequest s;
        s.kind = PICK_SAVE;
        return s;
    }());
    EXPECT_STREQ(g_picker.title, "Save file");
}

}  // namespace
