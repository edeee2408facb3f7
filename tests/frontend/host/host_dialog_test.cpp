// The one dialog layer, and the runtime's BIOS and disc picker on top of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/command_line.h"
#include "frontend/launch_paths.h"
#include "launcher/platform/host_dialog.h"
#include "tests/support/fake_zenity.h"

namespace {

using kelvane_test::FakeZenity;

// The picker refuses to prompt on headless runs; these cases have a "user".
struct Prompting {
    bool headless = g_headless, hidden = g_hidden_window;
    Prompting() { g_headless = g_hidden_window = false; }
    ~Prompting() {
        g_headless = headless;
        g_hidden_window = hidden;
    }
};

TEST(HostDialog, TheBiosAndDiscPickersGoThroughTheSharedLayer) {
    FakeZenity z;
    Prompting p;
    std::string out;
    z.answer("/bios/SCPH1001.BIN");
    ASSERT_TRUE(pick_runtime_file("Select BIOS", PickFilter::Bios, out, "--bios"));
    EXPECT_EQ(out, "/bios/SCPH1001.BIN");
    z.answer("", 1);
    EXPECT_FALSE(pick_runtime_file("Select disc", PickFilter::Disc, out, "--disc"));
    const std::vector<std::string> want = {
        "--file-selection", "--title=Select BIOS", "--file-filter=PlayStation BIOS (*.bin) | *.bin *.BIN",
        "--file-filter=All Files (*.*) | *", "--file-selection", "--title=Select disc",
        "--file-filter=PS1 Disc Images (*.cue;*.bin;*.img;*.iso;*.car;*.chd) | *.cue *.CUE *.bin *.BIN *.img *.IMG "
        "*.iso *.ISO *.car *.CAR *.chd *.CHD",
        "--file-filter=All Files (*.*) | *"};
    EXPECT_EQ(z.args(), want);
}

TEST(HostDialog, AStartFolderAndATitleWithShellTextStayOneArgumentEach) {
    FakeZenity z;
    z.answer("/picked");
    std::string out;
    const char* title = "a'b \"c\" $(rm -rf ~) ;|&";
    ASSERT_EQ(host_dialog_run(HOST_DIALOG_FOLDER, title, "/dir with space/$(x)", nullptr, 0, out), 1);
    EXPECT_EQ(out, "/picked");
    const std::vector<std::string> want = {"--file-selection", std::string("--title=") + title, "--directory",
                                           "--filename=/dir with space/$(x)/"};
    EXPECT_EQ(z.args(), want);
    z.remove();
    out = "kept";
    EXPECT_EQ(host_dialog_run(HOST_DIALOG_OPEN, "t", nullptr, nullptr, 0, out), -1);
    EXPECT_EQ(out, "kept");
}

TEST(HostDialog, AWarningWithoutABoxIsOneStderrLine) {
    testing::internal::CaptureStderr();
    host_dialog_warning("Title", "Text");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Title: Text\n");
}

}  // namespace
