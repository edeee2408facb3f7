// The toolchain cache: readiness with repair, healing, adoption of legacy and
// Store-Python packs, and the small path rules under them.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/runtime/overlay/setup_host/setup_fixture.h"

namespace {

using namespace setup_test;

// Relative, because it is joined both to the per-user cache and to the fake Store package's copy
// of it.
const fs::path k_base_rel = "tolvern/toolchains/cmake-clang-v1";

// Every test starts with a discovered project and, through the base fixture, an empty per-user
// cache inside dir.
class ToolchainCacheTest : public SetupHostTest {
protected:
    void SetUp() override {
        SetupHostTest::SetUp();
        // The project must exist and be named by the variable before discovery runs. If that
        // fails, the ASSERT in SetUp keeps the test body from running.
        project = make_project(dir / "proj");
        ::setenv("KELVANE_PROJECT_ROOT", project.c_str(), 1);
        ASSERT_EQ(discover_project_root(), 1);
    }
    // XDG_CACHE_HOME points at dir/cache, so this is where the host looks for the shared cache. It
    // only names the folder and does not create it.
    fs::path shared() const { return dir / "cache" / k_base_rel; }
    fs::path project;
};

TEST_F(ToolchainCacheTest, AHealthyPackIsReadyWithoutRepair) {
    make_pack(shared() / "1.0.14");
    fs::create_directories(shared());
    fs::create_directory_symlink(shared() / "1.0.14", shared() / "latest");
    EXPECT_EQ(host_toolchain_is_ready(), 1);
    // No note means that nothing had to be repaired.
    EXPECT_EQ(host_toolchain_repair_note(), nullptr);
    // The stored path goes through the "latest" link, not through the version folder it leads to.
    EXPECT_EQ(fs::path(g_setup.toolchain_bin), shared() / "latest" / "bin");
}

TEST_F(ToolchainCacheTest, ABrokenLatestIsHealedAway) {
    // A pack without a linker is incomplete, and as "latest" it is deleted outright, unlike the
    // set-aside pack in the next test.
    make_pack(shared() / "latest", {.linker = false});
    EXPECT_EQ(host_toolchain_is_ready(), 0);
    EXPECT_FALSE(fs::exists(shared() / "latest"));
    // Asserted, because building a string from a null pointer in the next line is undefined.
    ASSERT_NE(host_toolchain_repair_note(), nullptr);
    EXPECT_EQ(std::string(host_toolchain_repair_note()).rfind("Removed a broken portable toolchain cache", 0), 0u);
}

TEST_F(ToolchainCacheTest, ABrokenPackIsSetAsideOnlyInsideACacheBase) {
    // All programs are present but clang fails when run, so the pack counts as installed yet
    // unusable. It is renamed, from 1.0.20 to 1.0.20.broken, and its files are kept.
    make_pack(shared() / "1.0.20", {.clang_exit = 1});
    ::setenv("TOLVERN_TOOLCHAIN_DIR", (shared() / "1.0.20").c_str(), 1);
    // This file names the pack's bin folder. It has to go along with the pack, or it would point
    // at a folder that is no longer there.
    write_file(project / "toolchain" / ".kelvane-bin", (shared() / "1.0.20" / "bin").string() + "\n");
    EXPECT_EQ(host_toolchain_is_ready(), 0);
    EXPECT_FALSE(fs::exists(shared() / "1.0.20"));
    EXPECT_TRUE(fs::exists(shared() / "1.0.20.broken" / "bin" / "cmake"));
    EXPECT_FALSE(fs::exists(shared() / "1.0.20.broken.broken"));  // set aside once, not found again
    EXPECT_FALSE(fs::exists(project / "toolchain" / ".kelvane-bin"));
    ASSERT_NE(host_toolchain_repair_note(), nullptr);
    EXPECT_EQ(std::string(host_toolchain_repair_note()).rfind("Portable toolchain is installed but cannot", 0), 0u);

    // A user's own folder named by the variable is reported and left alone.
    setup_host_reset_for_test();
    // The reset also forgets the project root, so it must be discovered again before the next
    // call.
    ASSERT_EQ(discover_project_root(), 1);
    make_pack(dir / "my tools", {.clang_exit = 1});
    ::setenv("TOLVERN_TOOLCHAIN_DIR", (dir / "my tools").c_str(), 1);
    EXPECT_EQ(host_toolchain_is_ready(), 0);
    EXPECT_TRUE(fs::exists(dir / "my tools" / "bin" / "cmake"));
    EXPECT_FALSE(fs::exists(dir / "my tools.broken"));
    EXPECT_NE(host_toolchain_repair_note(), nullptr);
}

TEST_F(ToolchainCacheTest, EnsureWithNoPackFailsWithoutTheNetworkInModeZero) {
    char err[512] = {};
    std::vector<std::string> steps;
    // A lambda without captures converts to the plain function pointer, so the vector travels
    // through the user pointer.
    const SetupProgressFn progress = [](void* user, float, const char* text) {
        static_cast<std::vector<std::string>*>(user)->push_back(text ? text : "");
    };
    EXPECT_EQ(host_ensure_toolchain_with_progress(0, nullptr, err, sizeof err, progress, &steps), 0);
    EXPECT_STREQ(err,
                 "No portable toolchain found. Enable automatic download, pick a cmake-clang-v1 zip, or set "
                 "TOLVERN_TOOLCHAIN_DIR.");
    // Asserted before steps[1] is read.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1], "Repairing broken toolchain cache if needed\xE2\x80\xA6");
    // Mode 1 may download, but no release is configured.
    EXPECT_EQ(host_ensure_toolchain_with_progress(1, nullptr, err, sizeof err, nullptr, nullptr), 0);
    EXPECT_STREQ(err, "No toolchain release is configured; set TOLVERN_TOOLCHAIN_RELEASE_URL.");
    // Mode 2 goes for the download even with a usable pack.
    make_pack(dir / "good");
    ::setenv("TOLVERN_TOOLCHAIN_DIR", (dir / "good").c_str(), 1);
    // Mode 0 accepts this pack, which proves that the failure in mode 2 below comes from the mode
    // and not from the pack.
    EXPECT_EQ(host_ensure_toolchain_with_progress(0, nullptr, err, sizeof err, nullptr, nullptr), 1);
    EXPECT_EQ(host_ensure_toolchain_with_progress(2, nullptr, err, sizeof err, nullptr, nullptr), 0);
    EXPECT_STREQ(err, "No toolchain release is configured; set TOLVERN_TOOLCHAIN_RELEASE_URL.");
    setup_host_reset_for_test();
    // The good pack is still named by the variable, yet the missing project root is reported, so a
    // usable pack does not make up for it.
    EXPECT_EQ(host_ensure_toolchain_with_progress(0, nullptr, err, sizeof err, nullptr, nullptr), 0);
    EXPECT_STREQ(err, "Project root is not available.");
}

TEST_F(ToolchainCacheTest, AStorePythonPackIsAdoptedIntoTheSharedCache) {
    // Python from the Store has its writes to the per-user folder redirected into LocalCache/Local
    // of its package, so the usual cache path appears again below that.
    const fs::path store = dir / "cache" / "Packages" / "PythonSoftwareFoundation.Python.3.11_qbz" / "LocalCache" /
                           "Local" / k_base_rel / "latest";
    make_pack(store);
    // Its copy of the per-user cache is a cache base of its own, so the pack is usable at once.
    char err[256] = {};
    EXPECT_EQ(host_ensure_toolchain_with_progress(0, nullptr, err, sizeof err, nullptr, nullptr), 1) << err;
    // Adoption links it into the shared cache and the project.
    EXPECT_EQ(harvest_store_python_toolchain(1), 1);
    // fs::exists follows links, so this and the next check pass only if the links lead to a real
    // pack.
    EXPECT_TRUE(fs::exists(shared() / "latest" / "bin" / "cmake"));
    EXPECT_TRUE(fs::exists(project / "toolchain" / "bin" / "cmake"));
    // The adopted path is the one in the shared cache, not the one in the Store package.
    EXPECT_EQ(std::string(g_setup.cli_toolchain_bin), (shared() / "latest" / "bin").string());
    EXPECT_EQ(slurp(project / "toolchain" / ".kelvane-bin"), (shared() / "latest" / "bin").string() + "\n");
}

TEST_F(ToolchainCacheTest, ALegacyPackIsLinkedOnlyWhileTheSharedLatestHasNone) {
    const fs::path legacy = dir / "cache" / "kelvane/toolchains/cmake-clang-v1/latest";
    make_pack(legacy);
    migrate_legacy_kelvane_toolchain();
    EXPECT_TRUE(fs::is_symlink(shared() / "latest"));
    EXPECT_EQ(fs::read_symlink(shared() / "latest"), legacy);
    // Removing a symlink leaves its target alone, so the legacy pack is still on offer for the
    // second migration.
    fs::remove(shared() / "latest");
    // A version other than the legacy pack's 1.0.14 shows afterwards which of the two is in place.
    make_pack(shared() / "latest", {.version = "2.0.0"});
    migrate_legacy_kelvane_toolchain();
    EXPECT_FALSE(fs::is_symlink(shared() / "latest"));
    EXPECT_NE(slurp(shared() / "latest" / "tolvern-toolchain.json").find("2.0.0"), std::string::npos);
}

// `under` is the expected return value, 1 or 0.
struct PathCase {
    const char* path;
    const char* dir;
    int under;
};

TEST_F(ToolchainCacheTest, PathRules) {
    // Whole path parts are compared, so /a/bc is not under /a/b, and letter case is ignored. Dots
    // are resolved first, which turns /a/b/../x into /a/x. A folder counts as under itself, with
    // or without a trailing slash, and an empty path is under nothing.
    const PathCase cases[] = {
        {"/a/b/c", "/a/b", 1}, {"/a/b", "/a/b", 1}, {"/a/bc", "/a/b", 0}, {"/A/B/c", "/a/b", 1},
        {"/a/b/../x", "/a/b", 0}, {"/a/b/", "/a/b", 1}, {"/a", "/a/b", 0}, {"", "/a", 0},
    };
    for (const PathCase& c : cases) EXPECT_EQ(path_is_under_dir(c.path, c.dir), c.under) << c.path << " in " << c.dir;
    // The name must be exactly "latest". A trailing slash or a bin folder below it still counts,
    // while latest2 and a version folder do not.
    EXPECT_EQ(path_is_toolchain_latest_leaf("/x/latest"), 1);
    EXPECT_EQ(path_is_toolchain_latest_leaf("/x/latest/"), 1);
    EXPECT_EQ(path_is_toolchain_latest_leaf("/x/latest/bin"), 1);
    EXPECT_EQ(path_is_toolchain_latest_leaf("/x/latest2"), 0);
    EXPECT_EQ(path_is_toolchain_latest_leaf("/x/1.0.14/bin"), 0);
    char root[k_setup_path_max];
    // The pack sits one folder down, and the unwrap step returns that inner folder.
    make_pack(dir / "wrap" / "inner");
    EXPECT_EQ(unwrap_toolchain_pack_root((dir / "wrap").c_str(), root, sizeof root), 1);
    EXPECT_EQ(fs::path(root), dir / "wrap" / "inner");
    EXPECT_EQ(unwrap_toolchain_pack_root((dir / "nothing").c_str(), root, sizeof root), 0);
    // A link that already holds a pack is kept; an empty folder in its place is replaced.
    fs::create_directories(dir / "link-here");
    // link-here is an empty folder at this point and becomes a link to the pack.
    EXPECT_EQ(junction_dir((dir / "link-here").c_str(), (dir / "wrap" / "inner").c_str()), 1);
    EXPECT_TRUE(fs::is_symlink(dir / "link-here"));
    EXPECT_EQ(junction_dir((dir / "link-here").c_str(), (dir / "missing").c_str()), 0);
    EXPECT_EQ(mkdir_p((dir / "m" / "n" / "o").c_str()), 1);
    // The second call finds the folders already there, which counts as success.
    EXPECT_EQ(mkdir_p((dir / "m" / "n" / "o").c_str()), 1);
}

}  // namespace
