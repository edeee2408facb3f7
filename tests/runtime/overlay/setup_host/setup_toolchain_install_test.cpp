// Installing toolchain pack archives into the shared cache, the download with
// its published checksum, and the update check, against a fake curl on PATH.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/cdrom/hash.h"
#include "tests/runtime/overlay/setup_host/setup_fixture.h"
#include "tests/support/zip_writer.h"

namespace {

using namespace setup_test;
using kelvane_test::bytes_of;
using kelvane_test::zip_archive;
using kelvane_test::ZipFile;

// Builds small toolchain ZIP archives and drives the host's install, download, update-check and
// ensure calls with them, then looks at the files, error texts and progress steps they leave.
// Entries are made in memory, written as a ZIP below the scratch folder and unpacked by the host
// into the cache that base() names. For downloads, a shell script placed first on PATH copies
// prepared files to the requested output and logs its arguments, so the log shows what was
// requested. PATH and the release variables belong to the whole process, so the fixture puts them
// back after each test.
constexpr uint32_t k_exec = 0100755u << 16;

// The prefix is joined to the names as it stands, so a folder needs its trailing slash and an
// empty prefix puts bin/ at the top level. The version is pasted into the JSON without escaping,
// so it must not hold quotes or backslashes.
std::vector<ZipFile> pack_entries(const std::string& prefix, const std::string& version) {
    std::vector<ZipFile> files;
    for (const char* tool : {"bin/cmake", "bin/clang", "bin/ld.lld"}) {
        // The clang stub creates an empty file for the argument after -o, so `clang a.c -o a.out`
        // leaves a.out behind for a caller that looks for its output. The other two stubs just
        // succeed.
        ZipFile f{prefix + tool, bytes_of(std::string("#!/bin/sh\n") +
                                          (std::strcmp(tool, "bin/clang") == 0
                                               ? "prev=\nfor a in \"$@\"; do [ \"$prev\" = -o ] && : > \"$a\"; prev=$a; done\n"
                                               : "") +
                                          "exit 0\n")};
        // The upper 16 bits of a ZIP entry's external attributes carry the Unix mode, here a
        // regular file with 0755.
        f.external_attributes = k_exec;
        // Method 8 is deflate, so extracting the tools has to decompress them. The manifest keeps
        // the defaults of ZipFile.
        f.method = 8;
        files.push_back(f);
    }
    files.emplace_back(prefix + "tolvern-toolchain.json", bytes_of("{\"version\": \"" + version + "\"}"));
    return files;
}

fs::path write_zip(const fs::path& p, const std::vector<ZipFile>& files) {
    const std::vector<uint8_t> bytes = zip_archive(files);
    fs::create_directories(p.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the archive is complete
    // on disk before its path is returned.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
}

class ToolchainInstallTest : public SetupHostTest {
protected:
    void SetUp() override {
        SetupHostTest::SetUp();
        // getenv() returns null for an unset variable, and a std::string must not be built from
        // null; old_path then stays empty.
        if (const char* p = std::getenv("PATH")) old_path = p;
        project = make_project(dir / "proj");
        ::setenv("KELVANE_PROJECT_ROOT", project.c_str(), 1);
        // Needs KELVANE_PROJECT_ROOT from the line above. A failed assertion here skips the test
        // body, but TearDown() still runs.
        ASSERT_EQ(discover_project_root(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path.c_str(), 1);
        ::unsetenv("TOLVERN_TOOLCHAIN_RELEASE_URL");
        ::unsetenv("TOLVERN_TOOLCHAIN_RELEASE_API");
        ::unsetenv("TOLVERN_TOOLCHAIN_SKIP_UPDATE");
        SetupHostTest::TearDown();
    }
    fs::path base() const { return dir / "cache" / "tolvern/toolchains/cmake-clang-v1"; }
    // A curl that serves `zip`, a digest file and release metadata from disk,
    // and logs every call.
    void fake_curl(const fs::path& zip, const std::string& digest, const std::string& tag) {
        const fs::path bin = dir / "fakebin";
        // Same layout as sha256sum output: the digest, two blanks, the file name.
        write_file(dir / "served" / "digest", digest + "  cmake-clang-v1-linux-x64.zip\n");
        write_file(dir / "served" / "meta.json", "{\"url\": \"x\", \"tag_name\": \"" + tag + "\"}");
        // The script takes the argument after -o as the output and the last argument as the URL,
        // then picks the served file by how the URL ends. A URL that fits no case copies nothing
        // and still exits 0. Paths stand in single quotes, so blanks in them work but an
        // apostrophe would break the script.
        write_file(bin / "curl",
                   "#!/bin/sh\necho \"$@\" >> '" + (dir / "curl.log").string() +
                       "'\nout=\nprev=\nfor a in \"$@\"; do [ \"$prev\" = -o ] && out=$a; prev=$a; url=$a; done\n"
                       "case \"$url\" in\n*.sha256) cp '" + (dir / "served" / "digest").string() + "' \"$out\" ;;\n"
                       "*.zip) cp '" + zip.string() + "' \"$out\" ;;\n*/releases/latest) cp '" +
                       (dir / "served" / "meta.json").string() + "' \"$out\" ;;\nesac\nexit 0\n",
                   true);
        ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    }
    // PATH as it was before the test. fake_curl() prepends to this value and not to the current
    // one, so several calls in one test do not pile up entries.
    std::string old_path;
    fs::path project;
};

TEST_F(ToolchainInstallTest, APackInOneTopFolderIsInstalledLinkedAndActivated) {
    write_file(base() / "1.0.10" / "tolvern-toolchain.json", "{\"version\": \"1.0.10\"}");  // an older pack
    write_file(base() / "notes" / "readme.txt", "mine");                                   // not a pack: stays
    const fs::path zip = write_zip(dir / "pack.zip", pack_entries("cmake-clang-v1/", "1.0.15"));
    char err[256] = {};
    std::vector<std::string> steps;
    // A lambda without captures converts to the plain function pointer type, so the vector has to
    // travel through the user pointer.
    const SetupProgressFn progress = [](void* user, float, const char* text) {
        static_cast<std::vector<std::string>*>(user)->push_back(text);
    };
    ASSERT_EQ(host_install_toolchain_from_zip(zip.c_str(), progress, &steps, err, sizeof err), 1) << err;
    // The cmake-clang-v1/ level of the archive is gone, and the folder is named after the version
    // in the pack's JSON file.
    EXPECT_TRUE(fs::is_regular_file(base() / "1.0.15" / "bin" / "cmake"));
    EXPECT_EQ(fs::status(base() / "1.0.15" / "bin" / "clang").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
    EXPECT_TRUE(fs::is_symlink(base() / "latest"));
    EXPECT_FALSE(fs::exists(base() / ".staging-host"));
    EXPECT_FALSE(fs::exists(base() / "1.0.10"));
    EXPECT_TRUE(fs::exists(base() / "notes" / "readme.txt"));
    EXPECT_TRUE(fs::exists(project / "toolchain" / "bin" / "cmake"));
    EXPECT_EQ(slurp(project / "toolchain" / ".kelvane-bin"), (base() / "1.0.15" / "bin").string() + "\n");
    EXPECT_EQ(std::string(g_setup.cli_toolchain_bin), (base() / "1.0.15" / "bin").string());
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps.back(), "Removing older toolchain installs\xE2\x80\xA6");
}

// `folder` is the expected directory below base() and is read just for cases that install.
struct ZipCase {
    const char* name;
    std::vector<ZipFile> files;
    const char* error;  // "" = installs
    const char* folder;
};

TEST_F(ToolchainInstallTest, ArchiveShapesAndHostileEntries) {
    // The three bad archives start from a complete pack and add one entry, so that entry alone can
    // be the reason for the refusal.
    std::vector<ZipFile> link = pack_entries("", "1.0.14");
    ZipFile l{"evil", bytes_of("/etc")};
    // Mode 0120777 marks a symbolic link; the data of such an entry is the link's target, here
    // /etc.
    l.external_attributes = 0120777u << 16;
    link.push_back(l);
    std::vector<ZipFile> escape = pack_entries("", "1.0.14");
    escape.emplace_back("../x", bytes_of("x"));
    std::vector<ZipFile> absolute = pack_entries("", "1.0.14");
    absolute.emplace_back("/abs", bytes_of("x"));
    // A version becomes one folder name: in "1.0 beta/2" the blank and the slash each turn into an
    // underscore, so no extra level appears. "latest" becomes "offline", since latest is the name
    // of the link beside the packs. With "a/b/" the archive does hold a cmake, but one level
    // deeper than the installer looks, hence an error other than the one for no cmake.
    const ZipCase cases[] = {
        {"top level", pack_entries("", "1.0.14"), "", "1.0.14"},
        {"says latest", pack_entries("", "latest"), "", "offline"},
        {"odd version text", pack_entries("", "1.0 beta/2"), "", "1.0_beta_2"},
        {"two folders deep", pack_entries("a/b/", "1.0.14"), "Extracted toolchain but cmake was not found.", ""},
        {"no cmake", {{"readme.txt", bytes_of("x")}}, "Toolchain zip missing bin/cmake.", ""},
        {"link entry", link, "Failed to extract toolchain zip: link entries are not supported: evil.", ""},
        {"parent path", escape, "Failed to extract toolchain zip: unsafe ZIP path: ../x.", ""},
        {"absolute path", absolute, "Failed to extract toolchain zip: unsafe ZIP path: /abs.", ""},
    };
    for (const ZipCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path zip = write_zip(dir / "z" / (std::string(c.name) + ".zip"), c.files);
        char err[256] = {};
        const int ok = host_install_toolchain_from_zip(zip.c_str(), nullptr, nullptr, err, sizeof err);
        EXPECT_EQ(ok, *c.error ? 0 : 1) << err;
        if (*c.error) {
            EXPECT_STREQ(err, c.error);
        } else {
            EXPECT_TRUE(fs::is_regular_file(base() / c.folder / "bin" / "cmake"));
        }
        EXPECT_FALSE(fs::exists(base() / ".staging-host"));
        // ../x would land here if resolved from the archive's folder z, and in base() if resolved
        // from the staging folder.
        EXPECT_FALSE(fs::exists(dir / "x"));
        EXPECT_FALSE(fs::exists(base() / "x"));
        EXPECT_FALSE(fs::exists("/abs"));
    }
    char err[256] = {};
    EXPECT_EQ(host_install_toolchain_from_zip((dir / "none.zip").c_str(), nullptr, nullptr, err, sizeof err), 0);
    EXPECT_EQ(std::string(err), "Toolchain zip not found: " + (dir / "none.zip").string());
}

TEST_F(ToolchainInstallTest, ADownloadIsInstalledOnlyWhenItsChecksumMatches) {
    const fs::path zip = write_zip(dir / "served" / "pack.zip", pack_entries("", "1.0.16"));
    uint8_t digest[32];
    ASSERT_EQ(psx_sha256_file(zip.c_str(), digest), 0);
    static const char k_hex[] = "0123456789abcdef";
    std::string good;
    // Appends two characters per byte, high half first: 0xAF gives "af".
    for (uint8_t b : digest) good += {k_hex[b >> 4], k_hex[b & 15]};
    char err[256] = {};
    // No endpoint configured: nothing is fetched.
    fake_curl(zip, good, "v1.0.16");
    EXPECT_EQ(host_download_and_install_toolchain(nullptr, nullptr, err, sizeof err), 0);
    // The script logs before it does anything else, so a missing log means that curl was not run.
    EXPECT_FALSE(fs::exists(dir / "curl.log"));
    ::setenv("TOLVERN_TOOLCHAIN_RELEASE_URL", "https://releases.example/owner/tools/", 1);
    // A wrong digest: nothing is extracted.
    fake_curl(zip, std::string(64, '0'), "v1.0.16");
    EXPECT_EQ(host_download_and_install_toolchain(nullptr, nullptr, err, sizeof err), 0);
    EXPECT_STREQ(err, "Toolchain download failed verification: its SHA-256 does not match the release.");
    EXPECT_FALSE(fs::exists(base() / "1.0.16"));
    EXPECT_FALSE(fs::exists(base() / ".staging-host"));
    // The configured URL ends in a slash, yet the request has a single slash before releases.
    EXPECT_NE(slurp(dir / "curl.log").find("https://releases.example/owner/tools/releases/latest/download/"
                                           "cmake-clang-v1-linux-x64.zip"),
              std::string::npos);
    // No published digest at all.
    fake_curl(zip, "", "v1.0.16");
    EXPECT_EQ(host_download_and_install_toolchain(nullptr, nullptr, err, sizeof err), 0);
    EXPECT_STREQ(err, "Toolchain download could not be verified: the release publishes no SHA-256.");
    // The good download comes last, because the 1.0.16 folder it creates would defeat the check
    // above that nothing was extracted.
    fake_curl(zip, good, "v1.0.16");
    ASSERT_EQ(host_download_and_install_toolchain(nullptr, nullptr, err, sizeof err), 1) << err;
    EXPECT_TRUE(fs::is_regular_file(base() / "1.0.16" / "bin" / "cmake"));
}

TEST_F(ToolchainInstallTest, TheUpdateCheckComparesTheReleaseTag) {
    char installed[64], latest[64];
    ::setenv("TOLVERN_TOOLCHAIN_RELEASE_URL", "https://releases.example/owner/tools", 1);
    ::setenv("TOLVERN_TOOLCHAIN_RELEASE_API", "https://api.releases.example/repos/owner/tools", 1);
    make_pack(base() / "latest", {.version = "1.0.14"});
    const fs::path zip = dir / "served" / "unused.zip";
    write_file(zip, "");
    struct Case {
        const char* tag;
        int newer;
    };
    // Parts compare as numbers: 1.0.9 is older than 1.0.14 although it sorts after it as text. A
    // leading v is ignored in the comparison but kept in the reported tag.
    for (const Case& c : {Case{"v1.0.15", 1}, Case{"v1.0.14", 0}, Case{"1.0.9", 0}}) {
        fake_curl(zip, "", c.tag);
        EXPECT_EQ(host_toolchain_update_available(installed, sizeof installed, latest, sizeof latest), c.newer)
            << c.tag;
        EXPECT_STREQ(installed, "1.0.14");
        EXPECT_STREQ(latest, c.tag);
    }
    // An unknown installed version never reports one.
    fake_curl(zip, "", "v9.0.0");
    // Without a buffer for the installed version the answer is 0, though v9.0.0 is newer than the
    // 1.0.14 pack; the latest tag is still filled in.
    EXPECT_EQ(host_toolchain_update_available(nullptr, 0, latest, sizeof latest), 0);
    EXPECT_STREQ(latest, "v9.0.0");
    // Skipped: no request at all, both outputs empty.
    fs::remove(dir / "curl.log");
    ::setenv("TOLVERN_TOOLCHAIN_SKIP_UPDATE", "1", 1);
    // Both buffers still hold text from the calls above, so the empty strings below prove that the
    // skipped check clears them.
    EXPECT_EQ(host_toolchain_update_available(installed, sizeof installed, latest, sizeof latest), 0);
    EXPECT_STREQ(installed, "");
    EXPECT_STREQ(latest, "");
    EXPECT_FALSE(fs::exists(dir / "curl.log"));
}

}  // namespace

namespace {

TEST_F(ToolchainInstallTest, EnsureInstallsAPickedArchive) {
    // Blanks in both the folder and the file name check that the path survives whole.
    const fs::path zip = write_zip(dir / "picked dir" / "my pack.zip", pack_entries("", "1.0.14"));
    char err[256] = {};
    EXPECT_EQ(host_ensure_toolchain_with_progress(0, zip.c_str(), err, sizeof err, nullptr, nullptr), 1) << err;
    EXPECT_EQ(host_toolchain_is_ready(), 1);
    // This archive does not exist. The call still succeeds with an empty error because the
    // toolchain installed above is ready, so the order of the two calls matters.
    EXPECT_EQ(host_ensure_toolchain_with_progress(0, (dir / "gone.zip").c_str(), err, sizeof err, nullptr, nullptr), 1);
    EXPECT_STREQ(err, "");
}

}  // namespace
