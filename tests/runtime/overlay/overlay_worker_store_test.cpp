// The worker's capture store location and history folder, in temp folders.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "runtime/overlay/overlay_capture.h"
#include "runtime/overlay/overlay_worker_store.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Kelvane::OverlayEnvKeys;

// Cleared around every test, since either variable would redirect the store before any file is
// searched.
constexpr const char* kVars[] = {"PSX_OVERLAY_CAPTURES", "PSX_OVERLAY_CAPTURE_ROOT"};

// Makes the parent folders first, because opening a stream does not create them. An existing file
// is replaced.
void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

TEST(OverlayEnvFile, ParsesAssignmentsAsWritten) {
    struct Case {
        const char* text;
        // Kept apart from the values, because a key set to "" counts as found while both texts are
        // empty.
        bool found;
        const char* captures;
        const char* root;
    };
    // A line is split at its first "=", so "a=b" survives as a value. Blanks around key and value
    // go, but inner ones stay. Quotes are removed only as a matching pair; a lone or mixed one is
    // kept. The last assignment of a key wins. Keys are case-sensitive, and "export" in front
    // makes a different key.
    const Case cases[] = {
        {"", false, "", ""},
        {"# PSX_OVERLAY_CAPTURES=a\nPSX_OVERLAY_CAPTURES\nOTHER=1\n", false, "", ""},
        {"  PSX_OVERLAY_CAPTURES  =  a b.json  \r\n", true, "a b.json", ""},
        {"PSX_OVERLAY_CAPTURES=\"q.json\"", true, "q.json", ""},
        {"PSX_OVERLAY_CAPTURES='q.json'", true, "q.json", ""},
        {"PSX_OVERLAY_CAPTURES=\"q.json", true, "\"q.json", ""},
        {"PSX_OVERLAY_CAPTURES=q.json'", true, "q.json'", ""},
        {"PSX_OVERLAY_CAPTURES=\"q.json'", true, "\"q.json'", ""},
        {"PSX_OVERLAY_CAPTURES=\"\"", true, "", ""},
        {"PSX_OVERLAY_CAPTURES=\"", true, "\"", ""},
        {"PSX_OVERLAY_CAPTURES=a=b", true, "a=b", ""},
        {"PSX_OVERLAY_CAPTURES=1\nPSX_OVERLAY_CAPTURES=2\n", true, "2", ""},
        {"PSX_OVERLAY_CAPTURE_ROOT=r\n\n   \n#x\n", true, "", "r"},
        {"psx_overlay_captures=lower\nexport PSX_OVERLAY_CAPTURES=x\n", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const OverlayEnvKeys k = Kelvane::overlay_env_file_parse(c.text);
        EXPECT_EQ(k.found, c.found);
        EXPECT_EQ(k.captures, c.captures);
        EXPECT_EQ(k.root, c.root);
    }
}

TEST(OverlayEnvFile, ResolvesAbsoluteAsItIsAndRelativeUnderTheBase) {
    EXPECT_EQ(Kelvane::resolve_overlay_capture_path("/base", "/abs/c.json"), fs::path("/abs/c.json"));
    EXPECT_EQ(Kelvane::resolve_overlay_capture_path("/base", "rel/c.json"), fs::path("/base/rel/c.json"));
}

// The program folder lies four levels below the temp folder, which leaves parents between them
// where a test can place environment files.
class OverlayWorkerStore : public ::testing::Test {
protected:
    kelvane_test::ScratchDir scratch{"kws-"};
    fs::path tmp, project, exe;

    void SetUp() override {
        for (const char* v : kVars) unsetenv(v);
        overlay_capture_reset_for_test();
        ASSERT_TRUE(scratch.ok());
        tmp = scratch.path();
        project = tmp / "proj";
        exe = tmp / "a" / "b" / "c" / "bin";
        fs::create_directories(project);
        fs::create_directories(exe);
    }
    void TearDown() override {
        for (const char* v : kVars) unsetenv(v);
        overlay_capture_reset_for_test();
    }
    // Runs the search with the fixture's folders and a fixed game id, which shows up as a
    // subfolder only when a capture root is used.
    fs::path locate() const { return Kelvane::overlay_capture_store_locate(project, exe, "SLUS-1"); }
};

TEST_F(OverlayWorkerStore, NothingSetUsesTheExecutableFolder) {
    EXPECT_EQ(locate(), exe / "overlay_captures.json");
    setenv("PSX_OVERLAY_CAPTURES", "", 1);  // present but empty counts as unset
    EXPECT_EQ(locate(), exe / "overlay_captures.json");
}

TEST_F(OverlayWorkerStore, VariablesResolveAgainstTheProjectRoot) {
    struct Case {
        const char* captures;
        const char* root;
        fs::path want;
    };
    // PSX_OVERLAY_CAPTURES names the store file itself. PSX_OVERLAY_CAPTURE_ROOT names a folder,
    // to which the game id and the file name are added: "caps" gives
    // caps/SLUS-1/overlay_captures.json.
    const Case cases[] = {
        {nullptr, "caps", fs::path("caps") / "SLUS-1" / "overlay_captures.json"},
        {"mine.json", nullptr, "mine.json"},
        {"mine.json", "caps", "mine.json"},  // the explicit store wins
        {"/abs/s.json", nullptr, "/abs/s.json"},
        {nullptr, "/abs/root", "/abs/root/SLUS-1/overlay_captures.json"},
    };
    // A file would otherwise be found; set variables skip the search.
    put(project / ".env", "PSX_OVERLAY_CAPTURES=from-file.json\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want.string());
        // A null in the table means unset, so whatever the previous case set has to be removed.
        for (const char* v : kVars) unsetenv(v);
        if (c.captures) setenv("PSX_OVERLAY_CAPTURES", c.captures, 1);
        if (c.root) setenv("PSX_OVERLAY_CAPTURE_ROOT", c.root, 1);
        EXPECT_EQ(locate(), c.want.is_absolute() ? c.want : project / c.want);
    }
}

TEST_F(OverlayWorkerStore, EnvironmentFilesAreSearchedInOrder) {
    // The files are added from the lowest rank to the highest, and each new one takes over from
    // those already there. A relative value is resolved against the folder of the file that holds
    // it.
    put(exe / ".kelvane.env", "PSX_OVERLAY_CAPTURES=beside-exe.json\n");
    EXPECT_EQ(locate(), exe / "beside-exe.json");
    put(project / ".env", "PSX_OVERLAY_CAPTURES=from-env.json\n");
    EXPECT_EQ(locate(), project / "from-env.json");
    // The quotes are stripped and the blank inside them is kept, so the folder is named "r o".
    put(project / ".kelvane.env", "PSX_OVERLAY_CAPTURE_ROOT='r o'\n");
    EXPECT_EQ(locate(), project / "r o" / "SLUS-1" / "overlay_captures.json");
}

TEST_F(OverlayWorkerStore, AFileSettingNeitherKeyDoesNotEndTheSearch) {
    // None of these three files sets a known key: one has another key and a comment, one is empty,
    // one has a misspelt key. The search goes on to the parents of the program folder and finds
    // a/b two levels up.
    put(project / ".kelvane.env", "OTHER=1\n# PSX_OVERLAY_CAPTURES=x\n");
    put(project / ".env", "");
    put(exe / ".kelvane.env", "PSX_OVERLAY_ROOT=typo\n");
    put(tmp / "a" / "b" / ".kelvane.env", "PSX_OVERLAY_CAPTURES=up.json\n");
    EXPECT_EQ(locate(), tmp / "a" / "b" / "up.json");
    // Only .kelvane.env counts beside the executable.
    fs::remove(tmp / "a" / "b" / ".kelvane.env");
    put(exe / ".env", "PSX_OVERLAY_CAPTURES=plain.json\n");
    EXPECT_EQ(locate(), exe / "overlay_captures.json");
}

TEST_F(OverlayWorkerStore, ParentSearchStopsAfterEightFolders) {
    fs::path deep = tmp;
    for (int i = 0; i < 9; ++i) deep /= "d" + std::to_string(i);
    fs::create_directories(deep);
    // deep is d8; eight folders counting it reach d1, so tmp/d0 is not read.
    put(tmp / "d0" / ".kelvane.env", "PSX_OVERLAY_CAPTURES=too-far.json\n");
    // The project folder holds no environment file, so only the walk upwards from deep can find
    // one. With nothing in reach, the store falls back to deep itself.
    EXPECT_EQ(Kelvane::overlay_capture_store_locate(project, deep, "G"), deep / "overlay_captures.json");
    put(tmp / "d0" / "d1" / ".kelvane.env", "PSX_OVERLAY_CAPTURES=eighth.json\n");
    EXPECT_EQ(Kelvane::overlay_capture_store_locate(project, deep, "G"), tmp / "d0" / "d1" / "eighth.json");
}

TEST_F(OverlayWorkerStore, SetupMakesTheFolderNormalisesAndEnables) {
    // The folder x does not exist. The ".." is resolved in the path text, so x appears neither in
    // the result nor in the printed line.
    setenv("PSX_OVERLAY_CAPTURES", "x/../deep/er/store.json", 1);
    testing::internal::CaptureStdout();
    const std::string path = Kelvane::overlay_worker_setup_capture_store(project, exe, "G");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(path, (project / "deep" / "er" / "store.json").string());
    EXPECT_TRUE(fs::is_directory(project / "deep" / "er"));
    // The returned path must be the one the capture module was given, or the worker would report
    // one store and write another.
    EXPECT_STREQ(overlay_capture_path(), path.c_str());
    EXPECT_EQ(out, "kelvane: additive overlay capture store = " + path + " (+ .d history)\n");
}

TEST_F(OverlayWorkerStore, AnUncreatableFolderFallsBackBesideTheExecutable) {
    // A regular file where a folder is needed makes creating blocker/G fail, whatever rights the
    // test runs with.
    put(project / "blocker", "a file, not a folder");
    setenv("PSX_OVERLAY_CAPTURE_ROOT", "blocker", 1);
    testing::internal::CaptureStderr();
    const std::string path = Kelvane::overlay_worker_setup_capture_store(project, exe, "G");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(path, (exe / "overlay_captures.json").string());
    // rfind with position 0 tests for a prefix. What follows the colon is the system's error text,
    // which differs between platforms.
    EXPECT_EQ(err.rfind("kelvane: cannot create overlay capture store " + (project / "blocker" / "G").string() + ": ",
                        0),
              0u)
        << err;
    EXPECT_STREQ(overlay_capture_path(), path.c_str());
}

TEST_F(OverlayWorkerStore, ATooLongPathRetriesOnceThenThrows) {
    // Each part is short enough for a file name, so the folders can be made. Only the whole, 808
    // characters before the project folder is added, is over the capture limit.
    const std::string long_name = std::string(200, 'n') + "/" + std::string(200, 'n') + "/" +
                                  std::string(200, 'n') + "/" + std::string(200, 'n') + ".json";
    setenv("PSX_OVERLAY_CAPTURES", long_name.c_str(), 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Kelvane::overlay_worker_setup_capture_store(project, exe, "G"), (exe / "overlay_captures.json").string());
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();

    // Forgets the fallback path that was just accepted, so the second half starts without a store.
    overlay_capture_reset_for_test();
    // The variable still names the long store, and now the fallback is over 750 characters as
    // well, so the single retry fails too.
    const fs::path long_exe = tmp / std::string(250, 'e') / std::string(250, 'e') / std::string(250, 'e');
    fs::create_directories(long_exe);
    testing::internal::CaptureStderr();
    try {
        Kelvane::overlay_worker_setup_capture_store(project, long_exe, "G");
        // Reached only when the call returns normally, which would otherwise pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "overlay capture path exceeds runtime limit");
    }
    // Taken after the catch, because the capture is still open when the exception leaves the call.
    // Only one capture of a stream can be open at a time.
    testing::internal::GetCapturedStderr();
}

TEST_F(OverlayWorkerStore, HistoryFolderIsMadeOnlyWhenOnAndNamed) {
    struct Case {
        bool on;
        const char* dir;
        bool made;
    };
    const Case cases[] = {{true, "hist/sub", true}, {false, "hist/sub", false}, {true, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + (c.on ? " on" : " off"));
        // Removes what an earlier case made, so that a folder found below was created by this
        // case.
        fs::remove_all(project / "hist");
        Kelvane::overlay_worker_setup_capture_history(c.on, project, c.dir, "SLUS 1");
        EXPECT_EQ(fs::is_directory(project / "hist" / "sub"), c.made);
        // The second case also shows that switching history off clears the folder the first case
        // had set.
        EXPECT_STREQ(overlay_capture_durable_dir(), c.made ? (project / "hist" / "sub").c_str() : "");
        // The game id is set in all three cases, with or without a folder; its blank becomes an
        // underscore.
        EXPECT_STREQ(overlay_capture_game_id(), "SLUS_1");
    }
}

TEST_F(OverlayWorkerStore, AnUncreatableHistoryFolderIsReportedAndLeftOut) {
    // A file named hist keeps hist/sub from being created. The failure is reported without an
    // exception, and the history folder stays empty.
    put(project / "hist", "a file");
    testing::internal::CaptureStderr();
    Kelvane::overlay_worker_setup_capture_history(true, project, "hist/sub", "G");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("kelvane: cannot create overlay capture history " + (project / "hist" / "sub").string() + ": ",
                        0),
              0u)
        << err;
    EXPECT_STREQ(overlay_capture_durable_dir(), "");
}

}  // namespace
