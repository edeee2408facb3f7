// The built-in browser's listing, filters, navigation and confirm steps over
// temp trees.
#include <gtest/gtest.h>

#include "launcher/views/files/builtin_picker.h"
#include "tests/launcher/views/support/views_tree.h"

namespace fs = std::filesystem;

namespace {

// Drives the browser's logic without drawing it, calling the same steps that its rows and buttons
// stand for. The shared g_picker state carries everything between calls: tests write its folder
// and name buffers as typing would, call a step, then read back the buffers, the message and the
// armed flag. A pick ends in two stages, a confirm that accepts or refuses and a finish that
// closes the browser and calls back. The base fixture counts those callbacks and keeps the last
// path.
class Browser : public PickerTree {
protected:
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const PickerEntry& e : builtin_picker_entries())
            out.push_back((e.is_dir ? "[Folder] " : "") + fs::path(e.path).filename().string());
        return out;
    }
    // The confirm button; finishes as the drawing would.
    void confirm() {
        std::string path;
        // The path is used only when confirm returns true; a refusal leaves the browser open with
        // its message set.
        if (builtin_picker_confirm(path)) builtin_picker_finish(path.c_str());
    }
};

TEST_F(Browser, FoldersComeFirstAndEachGroupIsInCaseFoldedOrder) {
    for (const char* n : {"b.bin", "A.BIN", "ab.bin", "a.bin", "readme.txt", "_x.bin", "Zed.cue"}) file(std::string("d/") + n);
    for (const char* n : {"zeta", "Alpha", "beta", "alp"}) folder(std::string("d/") + n);
    open(PICK_OPEN, root + "/d");
    // The underscore sorts before the letters because names are compared in lower case, where it
    // precedes 'a'; in upper case it would follow 'Z'. The dot sorts before 'b', which puts a.bin
    // ahead of ab.bin.
    const std::vector<std::string> all = {"[Folder] alp", "[Folder] Alpha", "[Folder] beta", "[Folder] zeta",
                                          "_x.bin",       "a.bin",          "A.BIN",         "ab.bin",
                                          "b.bin",        "readme.txt",     "Zed.cue"};
    // "A.BIN" and "a.bin" fold to the same name: either order is sorted.
    std::vector<std::string> got = rows();
    ASSERT_EQ(got.size(), all.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (i == 5 || i == 6) continue;
        EXPECT_EQ(got[i], all[i]) << i;
    }
    open(PICK_OPEN, root + "/d", {"*.BIN"});
    got = rows();
    // Four folders, which no pattern hides, and the five files ending in .bin in either case.
    EXPECT_EQ(got.size(), 9u);
    EXPECT_EQ(got.back(), "b.bin");
    open(PICK_FOLDER, root + "/d", {"*.bin"});
    EXPECT_EQ(rows(), (std::vector<std::string>{"[Folder] alp", "[Folder] Alpha", "[Folder] beta", "[Folder] zeta"}));
}

TEST_F(Browser, PatternsMatchTheFileNameWhateverTheCase) {
    // Only the last path component counts, so a folder named x.cue does not make readme match. A
    // pattern without a star has to equal the whole name, and "*.bin" needs the dot, so a file
    // called just bin is refused. No filter, an empty one and "*.*" accept names without an
    // extension.
    const struct {
        std::vector<std::string> filters;
        const char* path;
        bool match;
    } cases[] = {
        {{}, "/x/anything", true},
        {{"*.*"}, "/x/noext", true},
        {{"*"}, "/x/noext", true},
        {{""}, "/x/noext", true},
        {{"*.BIN"}, "/x/scph.bin", true},
        {{"*.cue"}, "/x/Game (Disc 1).CUE", true},
        {{"*.cue"}, "/x.cue/readme", false},
        {{"*.iso", "*.cue"}, "/x/a.cue", true},
        {{"scph1001.bin"}, "/x/SCPH1001.BIN", true},
        {{"scph1001.bin"}, "/x/xscph1001.bin", false},
        {{"*1.bin"}, "/x/scph1001.bin", true},
        {{"*.bin"}, "/x/bin", false},
    };
    for (const auto& c : cases) {
        open(PICK_OPEN, root, c.filters);
        EXPECT_EQ(builtin_picker_matches(c.path), c.match) << c.path;
    }
}

TEST_F(Browser, UpStopsAtTheRootAndHomeNeedsTheVariable) {
    open(PICK_OPEN, folder("a/b"));
    // Old values are planted in both buffers so that clearing them on the way up can be seen.
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", "typed");
    std::snprintf(g_picker.message, sizeof g_picker.message, "%s", "old");
    builtin_picker_up();
    EXPECT_STREQ(g_picker.dir, (root + "/a").c_str());
    EXPECT_STREQ(g_picker.name, "");
    EXPECT_STREQ(g_picker.message, "");
    std::snprintf(g_picker.dir, sizeof g_picker.dir, "%s", "/");
    builtin_picker_up();
    EXPECT_STREQ(g_picker.dir, "/");
    // A name without any slash has no parent to go to, so the folder stays as it is.
    std::snprintf(g_picker.dir, sizeof g_picker.dir, "%s", "relative");
    builtin_picker_up();
    EXPECT_STREQ(g_picker.dir, "relative");

    unsetenv("HOME");
    // Without HOME the step has to leave everything alone, including a name already typed; with
    // HOME set, the same step clears the name.
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", "kept");
    builtin_picker_home();
    EXPECT_STREQ(g_picker.dir, "relative");
    EXPECT_STREQ(g_picker.name, "kept");
    setenv("HOME", (root + "/a").c_str(), 1);
    builtin_picker_home();
    EXPECT_STREQ(g_picker.dir, (root + "/a").c_str());
    EXPECT_STREQ(g_picker.name, "");
}

TEST_F(Browser, AMissingFolderShowsOneMessageAndListsNothing) {
    open(PICK_OPEN, root);
    std::snprintf(g_picker.dir, sizeof g_picker.dir, "%s", (root + "/nope").c_str());
    builtin_picker_folder_entered();
    EXPECT_STREQ(g_picker.message, "That folder does not exist or cannot be opened.");
    // Listing the folder fails too, but must not replace the message already there. Once the
    // message is emptied below, the same failure writes its own text.
    EXPECT_TRUE(rows().empty());
    EXPECT_STREQ(g_picker.message, "That folder does not exist or cannot be opened.");
    g_picker.message[0] = '\0';
    EXPECT_TRUE(rows().empty());
    EXPECT_STREQ(g_picker.message, "Unable to open this folder.");
    // A file where a folder should be lists nothing either.
    std::snprintf(g_picker.dir, sizeof g_picker.dir, "%s", file("plain.txt").c_str());
    EXPECT_TRUE(rows().empty());
    std::snprintf(g_picker.dir, sizeof g_picker.dir, "%s", root.c_str());
    builtin_picker_folder_entered();
    EXPECT_STREQ(g_picker.message, "");
}

TEST_F(Browser, RowClicksNavigateOrChooseAndAConfirmedFileFinishesWithItsPath) {
    const std::string disc = file("d/game.cue");
    folder("d/sub");
    open(PICK_OPEN, root + "/d", {"*.cue"}, "Cue sheets");
    std::snprintf(g_picker.message, sizeof g_picker.message, "%s", "old");
    builtin_picker_click({disc, false});
    EXPECT_STREQ(g_picker.name, disc.c_str());
    EXPECT_STREQ(g_picker.message, "");
    // Entering a folder also drops the file chosen before, so the confirm that follows has nothing
    // to accept.
    builtin_picker_click({root + "/d/sub", true});
    EXPECT_STREQ(g_picker.dir, (root + "/d/sub").c_str());
    EXPECT_STREQ(g_picker.name, "");
    EXPECT_STREQ(builtin_picker_confirm_label(), "Use selected file");
    confirm();
    // The refusal quotes the description given when the pick was opened; a pick without one gets a
    // general wording.
    EXPECT_STREQ(g_picker.message, "Select an existing file matching: Cue sheets");
    EXPECT_EQ(calls, 0);
    builtin_picker_click({disc, false});
    confirm();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(picked, disc);
    EXPECT_FALSE(g_picker.open);
}

TEST_F(Browser, AnOpenPickRefusesWrongFilesAndReadsABareNameFromTheWorkingFolder) {
    file("shown/game.cue");
    file("cwd/game.cue");
    const std::string bin = file("cwd/track.bin");
    // The working folder belongs to the whole process. It is deliberately not the folder shown, so
    // the two ways of reading a bare name give different results.
    std::filesystem::current_path(root + "/cwd");
    open(PICK_OPEN, root + "/shown", {"*.cue"});
    // This file exists but fails the filter; the next attempt names something that exists but is a
    // folder. Both are refused without a callback.
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", bin.c_str());
    confirm();
    EXPECT_STREQ(g_picker.message, "Select an existing file of the right type.");
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", (root + "/cwd").c_str());
    confirm();
    EXPECT_EQ(calls, 0);
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", "game.cue");
    confirm();
    EXPECT_EQ(calls, 1);
    // The name comes back just as typed, not joined to the folder shown, so the caller has to
    // resolve it against the same working folder.
    EXPECT_EQ(picked, "game.cue");
    // The same bare name with no such file in the working folder is refused.
    open(PICK_OPEN, root + "/shown", {"*.cue"});
    // The folder shown still holds a game.cue, which proves that it is not searched for a bare
    // name.
    std::filesystem::current_path(root);
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", "game.cue");
    confirm();
    EXPECT_EQ(calls, 1);
}

TEST_F(Browser, SavingArmsOnAnExistingFileAndAnyEditDisarms) {
    const std::string saves = folder("saves");
    const std::string existing = file("saves/out.sav");
    open(PICK_SAVE, saves);
    EXPECT_STREQ(builtin_picker_confirm_label(), "Save here");
    confirm();
    EXPECT_STREQ(g_picker.message, "Type a file name to save as.");
    // A name ending in a slash has no file part, so it is treated like an empty one.
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", "sub/");
    confirm();
    EXPECT_STREQ(g_picker.message, "Type a file name to save as.");
    // When saving, a bare name belongs to the folder shown, unlike in an open pick; the path
    // reported at the end has that folder in front.
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", "out.sav");
    confirm();
    EXPECT_TRUE(g_picker.overwrite_armed);
    EXPECT_STREQ(g_picker.message, "That file already exists. Press Overwrite to replace it.");
    EXPECT_STREQ(builtin_picker_confirm_label(), "Overwrite");
    builtin_picker_name_edited();
    EXPECT_FALSE(g_picker.overwrite_armed);
    // After an edit the confirm has to arm again instead of saving, so the count is still 0 here
    // and becomes 1 with the next press.
    confirm();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(g_picker.overwrite_armed);
    confirm();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(picked, existing);

    open(PICK_SAVE, saves);
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", "missing/new.sav");
    confirm();
    EXPECT_STREQ(g_picker.message, "That folder does not exist.");
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", "new.sav");
    confirm();
    // A file that does not exist yet needs no arming: a single confirm brings the second callback.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(picked, saves + "/new.sav");
}

TEST_F(Browser, AnAbsoluteNameTypedInAnotherFolderSavesThere) {
    folder("x");
    open(PICK_SAVE, folder("elsewhere"));
    const std::string target = root + "/x/card.mcd";
    // The folder shown is a different one, so the expected path shows that an absolute name is
    // taken whole and not joined to it.
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", target.c_str());
    confirm();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(picked, target);
}

TEST_F(Browser, AFolderPickNeedsAnExistingFolder) {
    open(PICK_FOLDER, folder("f"));
    EXPECT_STREQ(builtin_picker_confirm_label(), "Use this folder");
    // For a folder pick the folder buffer is itself the answer, so it is checked again on confirm
    // and may have gone since the pick was opened.
    std::snprintf(g_picker.dir, sizeof g_picker.dir, "%s", (root + "/gone").c_str());
    confirm();
    EXPECT_STREQ(g_picker.message, "Open an existing folder first.");
    std::snprintf(g_picker.dir, sizeof g_picker.dir, "%s", (root + "/f").c_str());
    confirm();
    EXPECT_EQ(picked, root + "/f");
}

TEST_F(Browser, FinishingResetsFirstSoTheCallbackMayOpenANewPick) {
    bool reopened = false;
    PickRequest r;
    r.on_pick = [&](const char* p) {
        EXPECT_EQ(p, nullptr);
        EXPECT_FALSE(g_picker.open);
        PickRequest next;
        next.kind = PICK_FOLDER;
        // This callback runs after the outer one has returned. It may still set the flag, because
        // the flag belongs to the test body and not to the outer callback.
        next.on_pick = [&](const char*) { reopened = true; };
        open_builtin_picker(nullptr, std::move(next));
    };
    open_builtin_picker(nullptr, std::move(r));
    builtin_picker_finish(nullptr);
    // The new pick survives the end of the first finish. Resetting after the callback instead of
    // before it would have wiped the pick the callback had just opened.
    EXPECT_TRUE(g_picker.open);
    EXPECT_EQ(g_picker.kind, PICK_FOLDER);
    builtin_picker_finish(root.c_str());
    EXPECT_TRUE(reopened);
    // Without a callable the browser closes silently.
    open_builtin_picker(nullptr, PickRequest());
    builtin_picker_finish(nullptr);
    EXPECT_FALSE(g_picker.open);
}

}  // namespace
