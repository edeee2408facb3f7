// The built-in browser's frame in the headless view harness over temp trees.
#include <gtest/gtest.h>

#include "launcher/views/files/builtin_picker.h"
#include "tests/launcher/views/support/view_harness.h"
#include "tests/launcher/views/support/views_tree.h"

namespace {

using view_test::TextRun;
using view_test::ViewHarness;

// Runs the browser's real drawing code in a headless window and works it as a user would, by
// clicking visible text and pressing keys. The body function is handed to the harness for each
// frame; clicks change the shared g_picker state, and the next frame shows the result. Tests
// therefore check both sides, the state and the drawn runs, and draw once more where the text must
// catch up with the state. The base fixture supplies the temp tree, opens the pick and records how
// often and with what path it called back.
class BrowserFrame : public PickerTree {
protected:
    // The browser inside a plain window filling the harness.
    std::function<void()> body() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1280, 720));
            ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
            // A click can close the browser while the harness still has frames to draw with this
            // body; those then show only the empty host window.
            if (g_picker.open) draw_builtin_rom_picker_contents(nullptr, h.theme, false);
            ImGui::End();
        };
    }
    // Clicks the middle of `part`: a run starting with it (a button's label)
    // before any run holding it; buttons on one line share a run, so the
    // place inside the run is measured in the font.
    void click_text(const std::string& part) {
        // Draws first, so that the positions measured below belong to the current state and not to
        // the one before the last action.
        h.frame(body());
        const std::vector<TextRun> runs = h.texts();
        const TextRun* t = nullptr;
        for (const TextRun& r : runs)
            if (!t && r.text.rfind(part, 0) == 0) t = &r;
        for (const TextRun& r : runs)
            if (!t && r.text.find(part) != std::string::npos) t = &r;
        // A fatal check in a helper leaves only the helper: the test goes on after it, but the
        // null run is never read.
        ASSERT_NE(t, nullptr) << part << "\n" << h.all_text();
        const std::string before = t->text.substr(0, t->text.find(part));
        // Start of the run, plus the width of the text before the part, plus half the part. With
        // 40 points before it and a part 20 wide, the click lands 50 points into the run.
        const float x = t->min.x + ImGui::CalcTextSize(before.c_str()).x + ImGui::CalcTextSize(part.c_str()).x / 2;
        h.click(x, (t->min.y + t->max.y) / 2, body());
    }
    ImU32 colour(int index) const {
        const float* c = h.theme.colours[index];
        // Packs the theme's four floats into the 32-bit form that draw data uses, so that colours
        // can be compared for equality.
        return ImGui::ColorConvertFloat4ToU32(ImVec4(c[0], c[1], c[2], c[3]));
    }
    ViewHarness h;
};

TEST_F(BrowserFrame, AnOpenPickShowsItsHeadingsRowsAndButtons) {
    file("d/game.cue");
    file("d/notes.txt");
    folder("d/sub");
    open(PICK_OPEN, root + "/d", {"*.cue"}, "Cue sheets");
    h.frame(body());
    const TextRun* title = h.find_text("Select file");
    ASSERT_NE(title, nullptr) << h.all_text();
    EXPECT_EQ(title->colour, colour(7));
    const TextRun* note = h.find_text("Built-in browser (no desktop file-picker service required)");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->colour, colour(12));
    ASSERT_NE(h.find_text("Showing: Cue sheets"), nullptr);
    for (const char* s : {"Folder", "Up", "Home", "[Folder] sub", "game.cue", "File", "Use selected file", "Cancel"})
        EXPECT_NE(h.find_text(s), nullptr) << s << "\n" << h.all_text();
    // The filter hides files that do not match, while the folder stays listed although its name
    // does not match either.
    EXPECT_EQ(h.find_text("notes.txt"), nullptr);
    // The folder row comes before the file row.
    EXPECT_LT(h.find_text("[Folder] sub")->min.y, h.find_text("game.cue")->min.y);
}

TEST_F(BrowserFrame, AFolderPickListsOnlyFoldersAndHasNoNameField) {
    file("d/game.cue");
    folder("d/sub");
    open(PICK_FOLDER, root + "/d");
    h.frame(body());
    EXPECT_NE(h.find_text("Select folder"), nullptr);
    EXPECT_NE(h.find_text("Use this folder"), nullptr);
    EXPECT_EQ(h.find_text("game.cue"), nullptr);
    EXPECT_EQ(h.find_text("File"), nullptr);
    EXPECT_EQ(h.find_text("Save as"), nullptr);
}

TEST_F(BrowserFrame, ClickingAFileThenConfirmingFinishesWithItsPath) {
    const std::string disc = file("d/game.cue");
    open(PICK_OPEN, root + "/d", {"*.cue"});
    click_text("game.cue");
    // A click on a row only fills in the full path; the callback waits for the confirm button.
    EXPECT_STREQ(g_picker.name, disc.c_str());
    click_text("Use selected file");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(picked, disc);
    EXPECT_FALSE(g_picker.open);
}

TEST_F(BrowserFrame, AFolderRowOpensTheFolderAndUpComesBack) {
    file("d/sub/inner.bin");
    open(PICK_OPEN, root + "/d");
    click_text("[Folder] sub");
    EXPECT_STREQ(g_picker.dir, (root + "/d/sub").c_str());
    // The click has changed the folder already, but the new listing can be read only from a frame
    // drawn afterwards.
    h.frame(body());
    EXPECT_NE(h.find_text("inner.bin"), nullptr);
    click_text("Up");
    EXPECT_STREQ(g_picker.dir, (root + "/d").c_str());
}

TEST_F(BrowserFrame, ASaveOntoAnExistingFileWarnsInTheWarningColourThenOverwrites) {
    const std::string existing = file("s/out.sav");
    open(PICK_SAVE, existing);
    h.frame(body());
    EXPECT_NE(h.find_text("Save as"), nullptr);
    // The first press only arms the overwrite and shows the warning. The second press, on the
    // renamed button, is the one that calls back.
    click_text("Save here");
    h.frame(body());
    const TextRun* warn = h.find_text("That file already exists. Press Overwrite to replace it.");
    ASSERT_NE(warn, nullptr) << h.all_text();
    EXPECT_EQ(warn->colour, colour(14));
    click_text("Overwrite");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(picked, existing);
}

TEST_F(BrowserFrame, TypingInTheFocusedNameFieldDisarmsTheOverwrite) {
    const std::string existing = file("s/out.sav");
    open(PICK_SAVE, existing);
    click_text("Save here");
    // Fatal, because finding the flag clear at the end means something only if it was set here.
    ASSERT_TRUE(g_picker.overwrite_armed);
    click_text("s/out.sav");  // into the name field
    // The click left the caret somewhere inside the path; End moves it behind the last character
    // so that the letter is appended.
    h.press(ImGuiKey_End, body());
    h.type("x");
    h.frame(body());
    EXPECT_FALSE(g_picker.overwrite_armed);
    EXPECT_STREQ(g_picker.name, (existing + "x").c_str());
    // The button's label depends on the armed flag, so another frame is drawn before looking for
    // the first label again.
    h.frame(body());
    EXPECT_NE(h.find_text("Save here"), nullptr) << h.all_text();
}

TEST_F(BrowserFrame, EnterOnAMissingFolderShowsTheFolderMessageOnce) {
    open(PICK_FOLDER, folder("d"));
    // Written straight into the state, so the missing folder has not been checked until Enter is
    // pressed in the field.
    std::snprintf(g_picker.dir, sizeof g_picker.dir, "%s", (root + "/gone").c_str());
    click_text(root.substr(0, 8));  // into the folder field
    h.press(ImGuiKey_Enter, body());
    h.frame(body());
    EXPECT_STREQ(g_picker.message, "That folder does not exist or cannot be opened.");
    const TextRun* m = h.find_text("That folder does not exist or cannot be opened.");
    ASSERT_NE(m, nullptr) << h.all_text();
    EXPECT_EQ(m->colour, colour(14));
    // Listing the missing folder has a message of its own, which must not replace or join the one
    // set by Enter.
    EXPECT_EQ(h.find_text("Unable to open this folder."), nullptr);
}

TEST_F(BrowserFrame, CancelCallsBackWithNull) {
    open(PICK_OPEN, root);
    click_text("Cancel");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(picked, "(null)");
    EXPECT_FALSE(g_picker.open);
}

}  // namespace
