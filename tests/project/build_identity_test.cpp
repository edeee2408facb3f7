// The program's identity is computed at build time over every folder of its
// sources: an edit anywhere changes it, a build with no edit leaves the
// generated header alone, and the built program carries the identity of the
// sources it was built from.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The identity the build script computes for the sources under `source`.
std::string identity_of(const fs::path& source, const fs::path& header) {
    const std::string cmd = std::string("'") + KELVANE_CMAKE_COMMAND + "' -DSOURCE_DIR='" + source.string() +
                            "' -DOUTPUT='" + header.string() + "' -P '" + KELVANE_SOURCE_DIR +
                            "/cmake/BuildIdentity.cmake' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return "(script failed)";
    const std::string text = read_file(header);
    const std::string key = "#define KELVANE_BUILD_IDENTITY \"";
    const size_t at = text.find(key);
    return at == std::string::npos ? "(no identity)" : text.substr(at + key.size(), 64);
}

// What the program prints as its identity.
std::string program_identity(const fs::path& dir) {
    const std::string cmd = std::string("cd '") + dir.string() + "' && PSX_HEADLESS=1 '" + KELVANE_TOOL_DIR +
                            "/brightmoor' --audit-mod-plugins 2>&1 >/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "(not run)";
    std::string err;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) err.append(buf, n);
    pclose(p);
    const std::string key = "identity=";
    const size_t at = err.find(key);
    return at == std::string::npos ? "(no identity)" : err.substr(at + key.size(), 64);
}

class BuildIdentity : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(KELVANE_TEST_OUT_DIR) / ("build_identity_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

}  // namespace

TEST_F(BuildIdentity, AnEditInAnyFolderOfTheProgramChangesIt) {
    const fs::path tree = dir / "tree", header = dir / "identity.h";
    const char* const files[] = {"runtime/core/a.cpp", "render/gl/b.cpp", "frontend/c.h",  "generated/d.cpp",
                                 "debug/e.cpp",        "ui/f.h",          "mods/g.h",      "pending/h.cpp",
                                 "runtime/include/i.h"};
    for (const char* f : files) {
        fs::create_directories((tree / f).parent_path());
        std::ofstream(tree / f) << "// " << f << "\n";
    }
    std::set<std::string> seen = {identity_of(tree, header)};
    ASSERT_EQ(64u, seen.begin()->size()) << *seen.begin();

    // Nothing changed: the same identity, and the header is not rewritten, so
    // nothing that includes it is rebuilt.
    utimbuf old{1000000, 1000000};
    ASSERT_EQ(0, utime(header.c_str(), &old));
    EXPECT_EQ(*seen.begin(), identity_of(tree, header));
    struct stat st;
    ASSERT_EQ(0, stat(header.c_str(), &st));
    EXPECT_EQ(1000000, st.st_mtime);

    for (const char* f : files) {
        SCOPED_TRACE(f);
        std::ofstream(tree / f, std::ios::app) << "int edited;\n";
        const std::string id = identity_of(tree, header);
        EXPECT_TRUE(seen.insert(id).second) << "unchanged after an edit: " << id;
    }
    // Files outside the program's folders are not part of it.
    fs::create_directories(tree / "tests");
    std::ofstream(tree / "tests" / "t.cpp") << "int t;\n";
    EXPECT_TRUE(seen.count(identity_of(tree, header)));
}

TEST_F(BuildIdentity, TheProgramCarriesTheIdentityOfItsSources) {
    const std::string built = program_identity(dir);
    ASSERT_EQ(64u, built.size()) << built;
    EXPECT_EQ(identity_of(KELVANE_SOURCE_DIR, dir / "identity.h"), built)
        << "the program was built from other sources than these";
}
