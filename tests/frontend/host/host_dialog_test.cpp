// The one dialog layer, and the runtime's BIOS and disc picker on top of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/command_line.h"
#include "frontend/host/host_message_box.h"
#include "frontend/launch_paths.h"
#include "launcher/platform/host_dialog.h"
#include "tests/support/fake_zenity.h"

namespace {

using kelvane_test::FakeZenity;

// The picker refuses to prompt on headless runs; these cases have a "user".
struct Prompting {
    // Member initialisers run before the constructor body, so both flags are saved before the body
    // clears them. The destructor puts them back, even when an assertion leaves the case early.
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
    // The second pick gets an empty answer and the value 1, and must report that no file was
    // chosen.
    z.answer("", 1);
    EXPECT_FALSE(pick_runtime_file("Select disc", PickFilter::Disc, out, "--disc"));
    // args() holds the arguments of both runs one after the other, so the disc picker's follow the
    // BIOS picker's. The named filters list each extension in lower and upper case.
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
    // Quotes, blanks, a command substitution and separators would be split or run if the command
    // line passed through a shell. The whole title must arrive unchanged as one argument.
    const char* title = "a'b \"c\" $(rm -rf ~) ;|&";
    ASSERT_EQ(host_dialog_run(HOST_DIALOG_FOLDER, title, "/dir with space/$(x)", nullptr, 0, out), 1);
    EXPECT_EQ(out, "/picked");
    // Folder mode adds --directory, and the start folder gets a closing slash.
    const std::vector<std::string> want = {"--file-selection", std::string("--title=") + title, "--directory",
                                           "--filename=/dir with space/$(x)/"};
    EXPECT_EQ(z.args(), want);
    // With the fake gone no dialog can run. That gives -1, apart from the 1 of a successful pick,
    // and leaves the caller's string untouched.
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

namespace {

// Characters of the longest line, counting a multi-byte character once.
size_t widest_line(const std::string& text) {
    size_t widest = 0, run = 0;
    for (char c : text) {
        if (c == '\n') {
            widest = std::max(widest, run);
            run = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the three-byte
            // dash E2 80 94 counts as one character.
            ++run;
        }
    }
    // The last line need not end in a newline, so its run is compared here.
    return std::max(widest, run);
}

TEST(HostMessageBox, LongLinesWrapAtBlanksAndKeepTheirWords) {
    const std::string line =
        "In the next window, select your PlayStation BIOS dump. This build runs the BIOS through its interpreter, "
        "so any 524,288-byte image works \xE2\x80\x94 usually named SCPH1001.BIN.";
    const std::string text = "Title line\n\n" + line;
    const std::string wrapped = host_message_box_wrap(text.c_str(), 40);
    EXPECT_LE(widest_line(wrapped), 40u) << wrapped;
    // Both texts are flattened by turning line breaks into blanks. If they then match, wrapping
    // swapped characters one for one and neither added nor lost any.
    std::string joined = wrapped;
    for (char& c : joined)
        if (c == '\n') c = ' ';
    std::string flat = text;
    for (char& c : flat)
        if (c == '\n') c = ' ';
    EXPECT_EQ(joined, flat);                                // only blanks became line breaks
    EXPECT_EQ(wrapped.rfind("Title line\n\n", 0), 0u);      // short lines and paragraphs stay
    EXPECT_EQ(host_message_box_wrap("short", 40), "short");
    // A word longer than the limit is not cut: with a limit of 10 the 50-character word gets a
    // line to itself.
    const std::string word(50, 'x');
    EXPECT_EQ(host_message_box_wrap(("a " + word + " b").c_str(), 10), "a\n" + word + "\nb");
}

}  // namespace
