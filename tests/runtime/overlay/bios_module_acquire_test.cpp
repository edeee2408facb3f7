// Acquiring a BIOS backend for a forged image: each refusal, the build through
// the fake builder with its progress, the cache on a second run, a rejected
// cached module, and how the builder is started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/runtime/overlay/bios_module_fixture.h"

using namespace bios_module_test;

namespace {

class BiosModuleAcquire : public BiosModuleTest {};

const std::string k_ellipsis = "\xE2\x80\xA6";

TEST_F(BiosModuleAcquire, RefusalsBeforeAnyBuild) {
    install_toolchain();
    const std::string known = image(0x37157331u);
    // A known image with one more byte; an unknown one; too small or too big to read.
    std::vector<uint8_t> longer = kelvane_test::forged_image(524288, 0x37157331u);
    longer.push_back(0);
    write_bytes(dir / "longer.bin", longer);
    const std::string unknown = image(0x12345678u, "other.bin");
    write_bytes(dir / "empty.bin", {});
    write_bytes(dir / "huge.bin", std::vector<uint8_t>(8388609, 1));
    const struct {
        std::string path;
        int build;
        const char* reason;
    } cases[] = {
        {(dir / "absent.bin").string(), 1, "cannot read the BIOS file"},
        {(dir / "empty.bin").string(), 1, "cannot read the BIOS file"},
        {(dir / "huge.bin").string(), 1, "cannot read the BIOS file"},
        {dir.string(), 1, "cannot read the BIOS file"},
        {(dir / "longer.bin").string(), 1, "no shipped profile matches this image (size/CRC)"},
        {unknown, 1, "no shipped profile matches this image (size/CRC)"},
        {known, 0, "not built yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(acquire(c.path, c.build), nullptr);
        EXPECT_EQ(why, c.reason);
    }
    EXPECT_FALSE(fs::exists(exe_dir / "cache")) << "nothing was built or created";
    EXPECT_TRUE(g_reports.empty());

    // Without the built-in backend nothing else is looked at.
    psx_dispatch_reset_for_test();
    EXPECT_EQ(acquire(known), nullptr);
    EXPECT_EQ(why, "no bundled backend (setup host)");
}

TEST_F(BiosModuleAcquire, NoToolchainNoBuild) {
    EXPECT_EQ(acquire(image(0x37157331u)), nullptr);
    EXPECT_EQ(why, "no overlay toolchain beside the executable (or no compiler)");
    EXPECT_EQ(psx_bios_module_is_cached(image(0x37157331u).c_str(), exe_dir.c_str()), 0);
}

// The whole path: a forged SCPH-1001 dump, the fake builder's progress lines,
// the module loaded, checked and registered; then a second acquire that does
// not look at the cache.
TEST_F(BiosModuleAcquire, BuildsLoadsAndRegistersThenReusesTheBackend) {
    install_toolchain();
    plan("say   dump: reading 524288 bytes\n"
         "say emit: 1203 functions\n"
         "say skipping opcode 0x2F at 0xBFC01234\n"
         "stderr compile: unit 1 of 4\n"
         "say\n"
         "say a line of its own\n"
         "say self-check: ok\n"
         "module " + fixture_module("good") + "\n"
         "say PSX_BIOS_MODULE_PUBLISHED\n");
    const std::string bios = image(0x37157331u);
    EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), exe_dir.c_str()), 0);
    testing::internal::CaptureStdout();
    const PsxBiosBackend* b = acquire(bios);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(b, nullptr) << why << out;
    EXPECT_EQ(b->image->crc32, 0x37157331u);
    EXPECT_EQ(psx_bios_find("SCPH-1001"), b);

    const std::vector<Report> expected = {
        {0.02f, "Starting the BIOS build" + k_ellipsis},
        {0.05f, "dump: reading 524288 bytes"},
        {0.15f, "Translating your BIOS image" + k_ellipsis},
        {0.3f, "Compiling the BIOS backend (this is the long step)" + k_ellipsis},
        {-1.0f, "a line of its own"},
        {0.9f, "Checking the built backend" + k_ellipsis},
        {1.0f, "BIOS backend ready."},
    };
    EXPECT_EQ(g_reports, expected);
    const std::string module = cache_path();
    EXPECT_NE(out.find("psx_bios_module: building SCPH1001 backend from " + bios +
                       " with gcc (one-time; this can take a while)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("psx_bios_module: \"" + (toolchain / "python/bin/python3").string() + "\""),
              std::string::npos);
    EXPECT_NE(out.find("skipping opcode 0x2F at 0xBFC01234\n"), std::string::npos) << "the builder's output is echoed";
    EXPECT_EQ(psx_bios_module_last_message(), "loaded " + module + " (SCPH-1001, CRC 37157331)");
    EXPECT_TRUE(fs::is_regular_file(module));
    EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), exe_dir.c_str()), 1);

    // The second acquire answers from the registry: with neither the cache
    // nor the toolchain there any more, it returns the same backend.
    fs::remove_all(exe_dir / "cache");
    fs::remove_all(toolchain);
    g_reports.clear();
    EXPECT_EQ(acquire(bios), b);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_FALSE(fs::exists(exe_dir / "cache"));
}

TEST_F(BiosModuleAcquire, ACachedModuleIsLoadedWithoutBuilding) {
    const std::string bios = image(0xFF3EEB8Cu, "scph5500.bin");
    const std::string module = cache_path("SCPH5500", 0xFF3EEB8Cu);
    fs::create_directories(fs::path(module).parent_path());
    fs::copy_file(fixture_module("scph5500"), module);
    EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), exe_dir.c_str()), 1);
    const PsxBiosBackend* b = acquire(bios, 0);
    ASSERT_NE(b, nullptr) << why;
    EXPECT_STREQ(b->image->image_id, "SCPH-5500");
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(BiosModuleAcquire, ACachedModuleOfAnotherAbiIsDeletedAndRebuilt) {
    install_toolchain();
    plan("module " + fixture_module("good") + "\n");
    const std::string bios = image(0x37157331u);
    const std::string module = cache_path();
    fs::create_directories(fs::path(module).parent_path());
    const std::string rejected =
        "psx_bios_module: cached module " + module + " rejected: ABI tag 00000003 != host 00000002 (rebuilding)\n";

    // Without permission to build it is deleted and not replaced.
    fs::copy_file(fixture_module("abi3"), module);
    testing::internal::CaptureStdout();
    EXPECT_EQ(acquire(bios, 0), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(why, "not built yet");
    EXPECT_NE(out.find(rejected), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(module));

    // With it, the same call builds a new one.
    fs::copy_file(fixture_module("abi3"), module);
    testing::internal::CaptureStdout();
    const PsxBiosBackend* b = acquire(bios, 1);
    out = testing::internal::GetCapturedStdout();
    ASSERT_NE(b, nullptr) << why << out;
    EXPECT_NE(out.find(rejected), std::string::npos) << out;
    EXPECT_EQ(psx_bios_module_last_message(), "loaded " + module + " (SCPH-1001, CRC 37157331)");
}

TEST_F(BiosModuleAcquire, BuildFailuresHaveTheirReasons) {
    install_toolchain();
    const std::string bios = image(0x37157331u);
    const struct {
        std::string plan;
        const char* reason;
    } cases[] = {
        {"say compile: nothing\n", "builder reported success but wrote no module"},
        {"say compile: broken\nexit 3\n", "bios_module_build.py exited 3 (see log above)"},
        {"module " + fixture_module("abi3") + "\n",
         "freshly built module rejected: ABI tag 00000003 != host 00000002"},
        {"module " + fixture_module("hash") + "\n",
         "freshly built module rejected: codegen hash 12345678 != host 1bf58ed4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        plan(c.plan);
        testing::internal::CaptureStdout();
        EXPECT_EQ(acquire(bios), nullptr);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(why, c.reason);
        std::error_code ec;
        fs::remove(cache_path(), ec);
    }
    // A builder that fails before it reads any plan.
    fs::remove(toolchain / "bios_module_build.py");
    write_text(toolchain / "bios_module_build.py", "exit 7\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(acquire(bios), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(why, "bios_module_build.py exited 7 (see log above)");
}

// The BIOS path is handed over as one argument, whatever it holds: no shell
// ever sees it. The builder runs below normal priority.
TEST_F(BiosModuleAcquire, TheBuilderGetsAnArgumentVectorAtLowPriority) {
    install_toolchain();
    plan("args\nreport\nmodule " + fixture_module("good") + "\n");
    const std::string bios = image(0x37157331u, "my \"bios\" $(touch pwned) `id`.bin");
    testing::internal::CaptureStdout();
    const PsxBiosBackend* b = acquire(bios);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(b, nullptr) << why << out;
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    const std::string module = cache_path();
    const std::vector<std::string> expected = {"--dump", bios, "--toolchain", toolchain.string(), "--stem",
                                               "SCPH1001", "--out", module, "--flavor", "0", "--arch-abi",
                                               "linux-x64", "--compiler", "gcc"};
    std::string args;
    for (const std::string& a : expected) args += a + "\n";
    EXPECT_EQ(slurp(toolchain / "fake_bios_args"), args);
    const size_t at = out.find("FAKE_BIOS_PROC nice=");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_GE(std::atoi(out.c_str() + at + 20), 10);
}

// Output arrives in pieces: lines are cut at line feeds and at 1,023
// characters, and a last line without a line feed still counts.
TEST_F(BiosModuleAcquire, LongAndUnterminatedLinesAreReported) {
    install_toolchain();
    const std::string long_line = "L" + std::string(1499, 'y');
    plan("say " + long_line + "\nmodule " + fixture_module("good") + "\npartial dump: last words\n");
    testing::internal::CaptureStdout();
    ASSERT_NE(acquire(image(0x37157331u)), nullptr) << why;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(long_line + "\n"), std::string::npos) << "echoed unchanged";
    const std::vector<Report> expected = {
        {0.02f, "Starting the BIOS build" + k_ellipsis},
        {-1.0f, long_line.substr(0, 199)},
        {-1.0f, long_line.substr(1023, 199)},
        {0.05f, "dump: last words"},
    };
    EXPECT_EQ(g_reports, expected);
}

}  // namespace
