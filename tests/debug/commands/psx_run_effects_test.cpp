// Commands that answer ok reach what the guest sees, in psx-run: a guest that
// reads its pad every frame reads the word `press` and `set_input` hold, its
// frames show in `history`, a dirty break and a cycle watch catch its code, a
// watched byte reports the guest's stores, and the switches that have nothing
// to act on say "applied":false.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/debug/commands/command_cases.h"
#include "tests/debug/debug_client.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using command_cases::cmd;
using debug_client::ask;
using debug_client::ask_until;
using debug_client::request;
using json_lite::Value;

// pad_word_view keeps the word it read at 0x80100000 and its frame count at 0x80100004.
std::string pad_word(int port) {
    return ask(port, cmd("read_ram", 50, "\"addr\":\"0x80100000\",\"len\":2"))["hex"].str;
}

Value until_pad(int port, const std::string& hex) {
    return ask_until(port, cmd("read_ram", 51, "\"addr\":\"0x80100000\",\"len\":2"),
                     [&](const Value& v) { return v["hex"].str == hex; });
}

class PsxRunEffects : public testing::Test {
protected:
    void SetUp() override {
        dir_ = kelvane_test::test_out_dir();
        port_ = loopback::free_port();
        pid_ = kelvane_test::start_tool_in("psx-run",
                                           {"--exe", kelvane_test::guest_exe_path("pad_word_view"), "--frames",
                                            "1000000", "--debug-port", std::to_string(port_)},
                                           dir_);
        ASSERT_GT(pid_, 0);
        // The guest polls its pad: nothing pressed yet.
        ASSERT_EQ(until_pad(port_, "ffff")["hex"].str, "ffff");
    }
    void TearDown() override {
        if (pid_ <= 0) return;
        EXPECT_EQ(request(port_, cmd("quit", 99)), "{\"id\":99,\"ok\":true}\n");
        EXPECT_EQ(kelvane_test::wait_exit(pid_, 30000), 0);
    }
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

TEST_F(PsxRunEffects, TheGuestReadsThePadWordTheServerHolds) {
    // Held until cleared: the guest reads it at every poll.
    EXPECT_EQ(request(port_, cmd("set_input", 1, "\"buttons\":\"FFEF\"")), "{\"id\":1,\"ok\":true}\n");
    EXPECT_EQ(until_pad(port_, "efff")["hex"].str, "efff");
    EXPECT_EQ(ask(port_, cmd("pad_status", 2))["override"].num, 0xFFEF);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pad_word(port_), "efff");
    EXPECT_EQ(request(port_, cmd("clear_input", 3)), "{\"id\":3,\"ok\":true}\n");
    EXPECT_EQ(until_pad(port_, "ffff")["hex"].str, "ffff");

    // Pressed for 30 frames (Cross, bit 14), then let go by itself. The run
    // is unpaced, so a press lasts milliseconds: the frame ring's copy of the
    // guest's word, not a live poll, shows the frames that read it.
    ASSERT_TRUE(ask(port_, cmd("set_snapshot", 40, "\"slot\":0,\"addr\":\"0x80100000\""))["ok"].b);
    const int64_t before = int64_t(ask(port_, cmd("history", 41))["newest"].num) + 1;
    EXPECT_EQ(request(port_, cmd("press", 4, "\"buttons\":49151,\"frames\":30")), "{\"id\":4,\"ok\":true}\n");
    const int64_t asked = int64_t(ask(port_, cmd("history", 42))["newest"].num);
    const int64_t last = asked + 40;
    ask_until(port_, cmd("history", 43), [&](const Value& v) { return int64_t(v["newest"].num) >= last; });
    EXPECT_EQ(until_pad(port_, "ffff")["hex"].str, "ffff");
    int held = 0;
    for (int64_t f = before; f <= last; ++f) {
        const Value ram = ask(port_, cmd("read_frame_ram", 44,
                                         "\"frame\":" + std::to_string(f) + ",\"addr\":\"0x80100000\",\"len\":2"));
        ASSERT_TRUE(ram["ok"].b) << "frame " << f;
        held += ram["hex"].str == "ffbf";
    }
    EXPECT_EQ(held, 30);

    // Port 2 has no pad of its own: kept, and said to have no effect.
    EXPECT_EQ(request(port_, cmd("press", 5, "\"port\":2,\"buttons\":0")),
              "{\"id\":5,\"ok\":true,\"applied\":false}\n");
    EXPECT_EQ(pad_word(port_), "ffff");
}

TEST_F(PsxRunEffects, FramesShowInTheHistory) {
    const Value first = ask(port_, cmd("history", 1));
    ASSERT_GT(first["count"].num, 0);
    const Value later = ask_until(port_, cmd("history", 2),
                                  [&](const Value& v) { return v["count"].num > first["count"].num + 5; });
    EXPECT_GT(later["count"].num, first["count"].num + 5);
    EXPECT_EQ(later["newest"].num, later["count"].num - 1);
    // A held frame has the guest's registers and the pad word it saw.
    const int newest = int(later["newest"].num);
    const Value frame = ask(port_, cmd("get_frame", 3, "\"frame\":" + std::to_string(newest)));
    ASSERT_TRUE(frame["ok"].b) << newest;
    EXPECT_EQ(frame["frame"].num, newest);
    EXPECT_EQ(frame["pad_buttons"].str, "0xFFFF");
    EXPECT_EQ(frame["gpr"].items.size(), 32u);
    // The snapshot regions copy guest RAM into each later frame.
    ASSERT_TRUE(ask(port_, cmd("set_snapshot", 4, "\"slot\":0,\"addr\":\"0x80100000\""))["ok"].b);
    // Counted from after the set: under load many frames pass between two asks, and a frame
    // recorded before the set holds no region.
    const Value set_at = ask(port_, cmd("history", 7));
    const Value after = ask_until(port_, cmd("history", 5),
                                  [&](const Value& v) { return v["newest"].num > set_at["newest"].num + 2; });
    const Value ram = ask(port_, cmd("read_frame_ram", 6,
                                     "\"frame\":" + std::to_string(int(after["newest"].num)) +
                                         ",\"addr\":\"0x80100000\",\"len\":2"));
    EXPECT_TRUE(ram["ok"].b) << ram["error"].str;
    EXPECT_EQ(ram["hex"].str, "ffff");
}

TEST_F(PsxRunEffects, ADirtyBreakAndACycleWatchCatchTheGuestsCode) {
    // Any of the guest's code: the break catches the next instruction it runs there, once.
    EXPECT_TRUE(ask(port_, cmd("dirty_break_range", 1, "\"lo\":\"0x80010000\",\"hi\":\"0x80020000\""))["ok"].b);
    const Value caught = ask_until(port_, cmd("dirty_break_state", 2), [](const Value& v) { return !v["active"].b; });
    EXPECT_FALSE(caught["active"].b);
    EXPECT_EQ(caught["hits"].num, 1);
    const std::string target = caught["target"].str;
    ASSERT_EQ(target.substr(0, 6), "0x8001") << target;
    // The guest runs its frame loop for ever: the address it was caught at comes round again.
    EXPECT_TRUE(ask(port_, cmd("cyc_watch", 3, "\"pc\":\"" + target + "\",\"n\":3"))["ok"].b);
    const Value dump = ask_until(port_, cmd("cyc_watch_dump", 4), [](const Value& v) { return v["hits"].num >= 3; });
    ASSERT_EQ(dump["hits"].num, 3);
    EXPECT_EQ(dump["armed"].num, 0);  // the hit limit disarms it
    ASSERT_EQ(dump["entries"].items.size(), 3u);
    EXPECT_LT(dump["entries"][0]["cycles"].num, dump["entries"][2]["cycles"].num);
}

TEST_F(PsxRunEffects, SwitchesWithNothingToActOnSaySo) {
    // A headless run never waits for the wall clock: turbo has nothing to lift.
    EXPECT_EQ(request(port_, cmd("turbo", 1, "\"enabled\":1")), "{\"id\":1,\"ok\":true,\"enabled\":1,\"applied\":false}\n");
    // No recorder feeds the write trace yet.
    EXPECT_FALSE(ask(port_, cmd("wtrace_add", 3, "\"lo\":\"0x80100004\",\"hi\":\"0x80100008\""))["applied"].b);
}

TEST_F(PsxRunEffects, AWatchedByteReportsEachChangeTheGuestStores) {
    // The guest stores its frame count at 0x80100004 every frame.
    EXPECT_EQ(request(port_, cmd("watch", 1, "\"addr\":\"0x80100004\"")),
              "{\"id\":1,\"ok\":true,\"slot\":0,\"addr\":\"0x80100004\",\"existing\":false}\n");
    const std::string start = ask(port_, cmd("read_ram", 2, "\"addr\":\"0x80100004\",\"len\":1"))["hex"].str;
    ask_until(port_, cmd("read_ram", 3, "\"addr\":\"0x80100004\",\"len\":1"),
              [&](const Value& v) { return v["hex"].str != start; });
    EXPECT_EQ(request(port_, cmd("unwatch", 4, "\"addr\":\"0x80100004\"")), "{\"id\":4,\"ok\":true}\n");
    EXPECT_EQ(request(port_, cmd("quit", 5)), "{\"id\":5,\"ok\":true}\n");
    const kelvane_test::ToolRun r = kelvane_test::finish_program(pid_, dir_);
    pid_ = -1;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("kelvane: watch slot 0 0x80100004: 0x"), std::string::npos) << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("(pc 0x8001"), std::string::npos) << "the guest's store names its pc";
}

}  // namespace
