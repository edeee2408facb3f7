#include "runtime/config/host_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/guest_exe.h"

using KelvaneV4::host_path_is_absolute;

TEST(HostPaths, AbsoluteRules) {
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
    EXPECT_EQ("D:\\games\\saves\\a.mcd", KelvaneV4::host_resolve("D:\\games", "saves\\a.mcd").string());
    EXPECT_EQ("E:\\x", KelvaneV4::host_resolve("D:\\games", "E:\\x").string());
    EXPECT_EQ("/base/a.mcd", KelvaneV4::host_resolve("/base", "a.mcd").string());
    std::error_code ec;
    EXPECT_EQ("/abs", KelvaneV4::host_absolute("/abs", ec).string());
    EXPECT_FALSE(ec);
    EXPECT_TRUE(KelvaneV4::host_absolute("rel", ec).is_absolute());
}

TEST(HostPaths, ProjectRootMarkers) {
    namespace fs = std::filesystem;
    const fs::path dir = kelvane_test::test_out_dir();
    fs::create_directories(dir / "proj" / "a" / "b");
    std::ofstream(dir / "proj" / "CMakeLists.txt") << "";
    EXPECT_EQ(dir / "proj", KelvaneV4::find_project_root(dir / "proj" / "a" / "b" / "game.toml"));
    fs::create_directories(dir / "inst" / "licenses");
    std::ofstream(dir / "inst" / "licenses" / "kelvane-LICENSE") << "";
    EXPECT_EQ(dir / "inst", KelvaneV4::find_project_root(dir / "inst" / "game.toml"));
}
