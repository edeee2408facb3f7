// BIOS module tests in a temporary executable folder: a built-in backend
// standing for the bundled BIOS, the fake toolchain beside the executable with
// a plan for its builder, forged images and the fixture modules.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/dispatch/dispatch.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/bios_module.h"
#include "tests/support/forged_image.h"
#include "tests/support/guest_exe.h"

namespace bios_module_test {

namespace fs = std::filesystem;

// Gives BIOS module tests a scratch executable folder and resets the global dispatch, module and
// autocompile state around each test. SetUp makes the folder and registers one built-in backend; a
// test that builds then calls install_toolchain, writes the builder's steps with plan and hands an
// image path to acquire. Progress passes through record_progress into the shared g_reports, and
// the reason for a failure ends up in why.
inline fs::path fake_toolchain() { return fs::path(KELVANE_SOURCE_DIR) / "tests/runtime/overlay/fake_toolchain"; }
inline std::string fixture_module(const char* variant) {
    return std::string(KELVANE_BIOS_MODULE_DIR) + "/bios_module_" + variant + ".so";
}

inline void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be read at once.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
inline void write_text(const fs::path& p, const std::string& text) {
    write_bytes(p, std::vector<uint8_t>(text.begin(), text.end()));
}
inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One progress report.
struct Report {
    float fraction;
    std::string text;
    bool operator==(const Report& o) const { return fraction == o.fraction && text == o.text; }
};
inline std::vector<Report> g_reports;
inline void record_progress(void* context, float fraction, const char* text) {
    // The address of g_reports doubles as the context, which shows that the callback gets back
    // what was registered with it. Null text is stored as "(null)", since a std::string can't be
    // built from a null pointer.
    EXPECT_EQ(context, &g_reports);
    g_reports.push_back({fraction, text ? text : "(null)"});
}

class BiosModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        psx_dispatch_reset_for_test();
        bios_module_reset_for_test();
        autocompile_reset_for_test();
        g_reports.clear();
        dir = kelvane_test::test_out_dir();
        exe_dir = dir / "exe";
        toolchain = exe_dir / "overlay_toolchain";
        fs::create_directories(exe_dir);
        // Built once for the process but registered in every SetUp, because the dispatch reset
        // above drops it and psx_bios_module_supported answers 0 without a built-in backend.
        static kelvane_test::ForgedBackend built_in(0x0BADF00Du, 1, "OpenBIOS");
        psx_bios_register(&built_in.backend);
    }
    void TearDown() override {
        psx_bios_module_set_progress(nullptr, nullptr);
        bios_module_reset_for_test();
        autocompile_reset_for_test();
        psx_dispatch_reset_for_test();
    }
    // The fake toolchain's builder, interpreter and BIOS tool beside the executable.
    void install_toolchain() {
        // Call this once per test: create_symlink throws when the link's name already exists.
        fs::create_directories(toolchain / "python" / "bin");
        fs::create_symlink(fake_toolchain() / "python/bin/python3", toolchain / "python/bin/python3");
        fs::create_symlink(fake_toolchain() / "bios_module_build.py", toolchain / "bios_module_build.py");
        fs::create_symlink(fake_toolchain() / "kelvane-bios", toolchain / "kelvane-bios");
    }
    // Replaces the whole plan, so steps from an earlier call in the same test are gone.
    void plan(const std::string& steps) { write_text(toolchain / "fake_bios_plan", steps); }
    // A forged image of the given CRC at exe_dir/name.
    std::string image(uint32_t crc, const char* name = "SCPH1001.BIN", size_t size = 524288) {
        const fs::path p = dir / name;
        write_bytes(p, kelvane_test::forged_image(size, crc));
        return p.string();
    }
    std::string cache_path(const char* stem = "SCPH1001", uint32_t crc = 0x37157331u) {
        char buf[1400];
        // The buffer fits the longest path the function accepts, 1,399 characters and the
        // terminator. EXPECT is used because ASSERT can't return from a function with a result.
        EXPECT_EQ(psx_bios_module_cache_path(exe_dir.c_str(), stem, crc, buf, sizeof buf), 1);
        return buf;
    }
    // Acquire with the progress recorder; the reason in `why`.
    const PsxBiosBackend* acquire(const std::string& bios, int build = 1) {
        // Prefilled so that a call that writes no reason can be told from one that writes an empty
        // reason.
        char err[512] = "untouched";
        // Reports are added to g_reports without clearing it, so a second acquire in one test
        // appends to those of the first.
        psx_bios_module_set_progress(record_progress, &g_reports);
        const PsxBiosBackend* b = psx_bios_module_acquire(bios.c_str(), exe_dir.c_str(), build, err, sizeof err);
        psx_bios_module_set_progress(nullptr, nullptr);
        why = err;
        return b;
    }
    fs::path dir, exe_dir, toolchain;
    std::string why;
};

}  // namespace bios_module_test
