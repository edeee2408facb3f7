// The launcher's pickers over the host dialog layer, with a fake zenity.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/platform/launcher_pickers.h"
#include "runtime/host/env.h"
#include "tests/support/fake_zenity.h"

namespace {

using kelvane_test::FakeZenity;

// Drives the launcher's pickers against FakeZenity, which hands back the path set with answer()
// and records the arguments it was started with. A test sets the answer, calls a picker, then
// compares the return value, the output buffer and the recorded arguments. The try forms return 1
// for a choice, 0 for none and -1 when no dialog could be shown, while the plain forms turn -1
// into 0.
TEST(LauncherPickers, AwkwardTitlesAndPathsPassWholeWithoutAShell) {
    FakeZenity z;
    const std::string odd = "/tmp/it's \"here\" $(touch /tmp/kv_pwned) `id`.cue";
    z.answer(odd);
    char out[512];
    const char* cue[] = {"*.cue"};
    ASSERT_EQ(launcher_try_pick_file("Pick \"it\" $(id)", cue, 1, "Cue sheets", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), odd);
    // The title arrives as one argument with its quotes and $(id) unexpanded. The lower-case
    // pattern is handed over in both cases, because zenity's filter matches case exactly.
    const std::vector<std::string> want = {"--file-selection", "--title=Pick \"it\" $(id)",
                                           "--file-filter=Cue sheets | *.cue *.CUE"};
    EXPECT_EQ(z.args(), want);
    // A shell given the returned path would have run its touch command and left this file behind.
    EXPECT_FALSE(std::filesystem::exists("/tmp/kv_pwned"));
}

TEST(LauncherPickers, ThePatternTakesAnyCaseAndRefusesOtherTypesWithTheWarning) {
    FakeZenity z;
    char out[512];
    const char* cue[] = {"*.cue"};
    z.answer("/games/Disc.CUE");
    EXPECT_EQ(launcher_try_pick_file("Select disc", cue, 1, "Cue", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), "/games/Disc.CUE");
    z.answer("/games/Disc.bin");
    testing::internal::CaptureStderr();
    // A null title falls back to "Select file", which also opens the warning text.
    EXPECT_EQ(launcher_try_pick_file(nullptr, cue, 1, "Cue", out, sizeof out), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Select file: That file type is not allowed for this picker.\nPlease choose a file matching the filter "
              "(for PlayStation discs, select the .cue sheet).\n");
    // A refused file leaves an empty string, so the caller cannot go on with the rejected path.
    EXPECT_EQ(out[0], '\0');
    z.answer("/games/Disc.bin");
    EXPECT_EQ(launcher_pick_file("Select disc", cue, 1, "Cue", out, sizeof out), 0);
}

struct NameCase {
    const char* path;
    std::vector<const char*> patterns;
    int want;
};

TEST(LauncherPickers, TheTypeCheckReadsTheLastDotOfTheFinalComponent) {
    // In /a.cue/readme the dot belongs to the folder, so the file has no extension and *.cue
    // refuses it. In game.cue.bin only .bin counts. The patterns *.* and * accept a name without a
    // dot, and a list of no patterns accepts the file.
    const NameCase cases[] = {
        {"/a/b.cue", {"*.cue"}, 1},
        {"C:\\games\\b.Cue", {"*.iso", "*.cue"}, 1},
        {"/a.cue/readme", {"*.cue"}, 0},
        {"/a/readme", {"*.*"}, 1},
        {"/a/readme", {"*"}, 1},
        {"/a/game.cue.bin", {"*.cue"}, 0},
        {"/a/game.bin", {"", "*.cue"}, 0},
        {"/a/game.bin", {}, 1},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(launcher_picker_name_allowed(c.path, c.patterns.data(), int(c.patterns.size())), c.want) << c.path;
}

TEST(LauncherPickers, FolderSaveAndRomDialogsAskForTheirKind) {
    FakeZenity z;
    // Sixteen bytes hold 15 characters and the terminator, so the 29-character folder path comes
    // back as its first 15.
    char out[16];
    z.answer("/home/user/a-long-folder-name");
    EXPECT_EQ(launcher_try_pick_folder_in(nullptr, "/start", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), "/home/user/a-lo");  // cut to the buffer
    z.answer("/x/save.srm");
    EXPECT_EQ(launcher_pick_save_file(nullptr, nullptr, 0, nullptr, out, sizeof out), 1);
    z.answer("/x/rom.sfc");
    EXPECT_EQ(launcher_pick_rom(out, sizeof out), 1);
    // The three dialogs' arguments stand in one list, in call order. The start folder gains a
    // closing slash, which makes zenity open inside it, and a call without patterns adds no
    // --file-filter.
    const std::vector<std::string> want = {
        "--file-selection", "--title=Select folder", "--directory", "--filename=/start/",
        "--file-selection", "--title=Save file", "--save", "--confirm-overwrite",
        "--file-selection", "--title=Select game file"};
    EXPECT_EQ(z.args(), want);
    z.answer("", 1);
    EXPECT_EQ(launcher_try_pick_folder("Music", out, sizeof out), 0);
    EXPECT_EQ(launcher_pick_folder("Music", out, sizeof out), 0);
}

TEST(LauncherPickers, WithoutZenityOrABufferTheTryFormsAnswerMinusOne) {
    FakeZenity z;
    z.remove();
    char out[64] = "kept";
    const char* any[] = {"*"};
    EXPECT_EQ(launcher_try_pick_file("t", any, 1, "all", out, sizeof out), -1);
    EXPECT_EQ(launcher_try_pick_save_file("t", any, 1, "all", out, sizeof out), -1);
    EXPECT_EQ(launcher_try_pick_folder("t", out, sizeof out), -1);
    // With no dialog shown the buffer keeps its old text, unlike after a refused file, where it is
    // emptied.
    EXPECT_EQ(std::string(out), "kept");
    EXPECT_EQ(launcher_pick_rom(out, sizeof out), 0);
    EXPECT_EQ(launcher_try_pick_folder("t", nullptr, 10), -1);
    EXPECT_EQ(launcher_try_pick_file("t", any, 1, "all", out, 0), -1);
    EXPECT_EQ(launcher_pick_rom(nullptr, 10), 0);
}

TEST(LauncherPickers, TheSelfTestRunsOnlyWhenSwitchedOn) {
    FakeZenity z;
    for (const char* off : {"", "0", "false"}) {
        setenv("TESSEL_UI_PICKER_SELFTEST", off, 1);
        // The reset makes the next read see the value just set, so it is repeated for each value.
        env_reset_for_test();
        EXPECT_EQ(launcher_file_picker_selftest(), 0) << off;
    }
    setenv("TESSEL_UI_PICKER_SELFTEST", "1", 1);
    env_reset_for_test();
    z.answer("/x/game.cue");
    testing::internal::CaptureStdout();
    EXPECT_EQ(launcher_file_picker_selftest(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[picker-selftest] native_available=1\n[picker-selftest] result=1 path=[/x/game.cue]\n"
              "[picker-selftest] builtin_fallback=no\n");
    // There is no fixture to tidy up here, so the switch is removed by hand before other tests
    // run.
    unsetenv("TESSEL_UI_PICKER_SELFTEST");
    env_reset_for_test();
}

}  // namespace
