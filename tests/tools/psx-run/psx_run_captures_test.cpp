// psx-run --captures: a guest program that brings code into RAM by CD-ROM DMA
// and calls it leaves a capture of that page with its executed words, from
// its entry on; an identical second run adds nothing to the history.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

TEST(PsxRunCaptures, CodeBroughtByDmaIsCapturedOnceWithItsExecutedWordsAndEntry) {
    const fs::path dir = fs::path(kelvane_test::test_out_dir()) / "psx_run_captures";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const std::string disc = (dir / "overlay.iso").string();
    const auto made = kelvane_test::run_tool_in("mkpsxdisc", {disc, kelvane_test::guest_exe_path("overlay_dma")},
                                                dir.string());
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string caps = (dir / "caps.json").string();
    for (int run = 0; run < 2; ++run) {
        const auto r = kelvane_test::run_psx_run({"--disc", disc, "--frames", "40", "--captures", caps}, dir.string());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string text = kelvane_test::slurp(caps);
        const size_t at = text.find("\"load_addr\": \"0x80110000\"");
        ASSERT_NE(at, std::string::npos) << text.substr(0, 2000);
        const std::string entry = text.substr(at, text.find("\n  }", at) - at);
        EXPECT_NE(entry.find("\"executed_pcs\": [\"0x80110008\", \"0x8011000C\"]"), std::string::npos) << entry;
        // The call comes from RAM code, which the interpreter follows without
        // a dispatch, so the entry shows as the first executed word.
        EXPECT_NE(entry.find("\"size\": 4100,"), std::string::npos);
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(caps + ".d")) files += e.is_regular_file();
        EXPECT_EQ(files, 1u) << "run " << run;
    }
}

}  // namespace
