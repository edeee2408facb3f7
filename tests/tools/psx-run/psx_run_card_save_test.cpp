// A guest saving to the memory card sector by sector through psx-run: the card
// file holds every sector it wrote once the run ends, by its frame count or by
// a stop signal, and a sector the host cannot write ends in the failed status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/debug/debug_client.h"
#include "tests/debug/json_lite.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

constexpr size_t k_sector = 128;

// Sectors 16-31 as card_save_loop writes them: 128 bytes of 0x5A each.
bool holds_the_save(const std::string& card) {
    const std::string bytes = kelvane_test::slurp(card);
    if (bytes.size() != 131072) return false;
    for (size_t i = 16 * k_sector; i < 32 * k_sector; ++i)
        if (bytes[i] != 0x5A) return false;
    return true;
}

std::vector<std::string> save_args(const std::string& frames, const std::string& cards) {
    return {"--exe", kelvane_test::guest_exe_path("card_save_loop"), "--frames", frames, "--memcard-dir", cards};
}

TEST(PsxRunCardSave, TheCardFileHoldsTheSectorsAfterTheRunAndAfterAStopSignal) {
    const std::string dir = kelvane_test::test_out_dir();
    {
        const auto run = kelvane_test::run_psx_run(save_args("30", dir + "/ended"), dir);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(holds_the_save(dir + "/ended/card1.mcd"));
    }
    const pid_t pid = kelvane_test::start_tool_in("psx-run", save_args("1000000", dir + "/stopped"), dir);
    ASSERT_GT(pid, 0);
    // Every sector in the file as the guest goes on writing them over.
    const std::string card = dir + "/stopped/card1.mcd";
    bool saved = false;
    for (int i = 0; i < 1200 && !saved; ++i) {
        saved = holds_the_save(card);
        if (!saved) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(saved);
    ASSERT_EQ(0, ::kill(pid, SIGTERM));
    EXPECT_EQ(kelvane_test::wait_exit(pid, 60000), 128 + SIGTERM);
    EXPECT_TRUE(holds_the_save(card));
}

TEST(PsxRunCardSave, ASectorTheHostCannotWriteEndsInTheFailedStatus) {
    const std::string dir = kelvane_test::test_out_dir();
    // A formatted card first, then a run that may not write past its first
    // sectors (a file size limit): the save's sector 16 lies beyond it.
    ASSERT_EQ(kelvane_test::run_psx_run(save_args("1", dir + "/cards"), dir).exit_code, 0);
    const std::string card = dir + "/cards/card1.mcd";
    std::filesystem::resize_file(card, 131072);
    const std::string before = kelvane_test::slurp(card);
    const int port = loopback::free_port();
    rlimit saved{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
    rlimit small = saved;
    small.rlim_cur = 16 * k_sector;
    struct sigaction ignore {}, old_xfsz {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old_xfsz);  // a write past the limit fails with EFBIG instead
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    auto args = save_args("1000000", dir + "/cards");
    args.insert(args.end(), {"--debug-port", std::to_string(port)});
    const pid_t pid = kelvane_test::start_tool_in("psx-run", args, dir);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old_xfsz, nullptr);
    ASSERT_GT(pid, 0);
    const json_lite::Value txns = debug_client::ask_until(port, "{\"cmd\":\"card_txn_dump\",\"id\":1}",
                                                          [](const json_lite::Value& v) { return v["total_closed"].num >= 2; });
    ASSERT_GE(txns["entries"].items.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(txns["entries"][i]["cmd"].str, "0x57");
        EXPECT_EQ(txns["entries"][i]["rx"][137].str, "0x4E") << i;  // the status: the write failed
    }
    const json_lite::Value status = debug_client::ask(port, "{\"cmd\":\"mc_status\",\"id\":2}");
    EXPECT_NE(status["slot0"]["flush_result"].num, 0);
    ASSERT_EQ(0, ::kill(pid, SIGTERM));
    EXPECT_EQ(kelvane_test::wait_exit(pid, 60000), 128 + SIGTERM);
    EXPECT_EQ(kelvane_test::slurp(card), before);
    EXPECT_NE(kelvane_test::slurp(dir + "/stderr.txt").find("Memory card 1"), std::string::npos);
}

}  // namespace
