/*
 * Checks how host path text is classified and joined, and how a project root is found from a file
 * path inside it. Drive-letter and backslash forms are tested beside slash forms on the same host,
 * and a joined path takes the separator style of its base.
 */
#include "runtime/config/host_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/guest_exe.h"

using Kelvane::host_path_is_absolute;

TEST(HostPaths, AbsoluteRules) {
    // D: and \x each lack half of a Windows root, the one a separator and the other a drive, so
    // both count as relative.
    struct Case {
        const char* path;
        bool absolute;
    } cases[] = {
        {"\\\\srv\\share", true}, {"//srv/share", true}, {"D:\\", true},  {"D:/x", true},  {"/usr", true},
        {"D:", false},            {"D:tmp", false},      {"\\x", false},  {"x\\y", false}, {"", false},
        {"rel/path", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.absolute, host_path_is_absolute(c.path)) << c.path;
}

TEST(HostPaths, ResolveJoinsOrKeeps) {
    EXPECT_EQ("D:\\games\\saves\\a.mcd", Kelvane::host_resolve("D:\\games", "saves\\a.mcd").string());
    EXPECT_EQ("E:\\x", Kelvane::host_resolve("D:\\games", "E:\\x").string());
    EXPECT_EQ("/base/a.mcd", Kelvane::host_resolve("/base", "a.mcd").string());
    std::error_code ec;
    EXPECT_EQ("/abs", Kelvane::host_absolute("/abs", ec).string());
    EXPECT_FALSE(ec);
    EXPECT_TRUE(Kelvane::host_absolute("rel", ec).is_absolute());
}

TEST(HostPaths, ProjectRootMarkers) {
    namespace fs = std::filesystem;
    const fs::path dir = kelvane_test::test_out_dir();
    fs::create_directories(dir / "proj" / "a" / "b");
    // An empty file is marker enough; the search climbs from proj/a/b to the directory holding it.
    std::ofstream(dir / "proj" / "CMakeLists.txt") << "";
    EXPECT_EQ(dir / "proj", Kelvane::find_project_root(dir / "proj" / "a" / "b" / "game.toml"));
    fs::create_directories(dir / "inst" / "licenses");
    std::ofstream(dir / "inst" / "licenses" / "kelvane-LICENSE") << "";
    EXPECT_EQ(dir / "inst", Kelvane::find_project_root(dir / "inst" / "game.toml"));
}
