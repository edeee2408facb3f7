// psx-run with a debug port tells a developer what happened: a save or load
// answers once it was carried out (or why not), a watch on a hot word prints
// a few lines a frame as they happen, the history holds each guest frame
// once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/debug/commands/guest_run.h"

namespace {

using debug_commands_test::ask;
using debug_commands_test::GuestRun;
using debug_commands_test::request;

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(PsxRunTruthfulReplies, SavestateAnswersWhatHappened) {
    // Beside the runs' own folder, which each run starts afresh.
    const std::string dir = kelvane_test::test_out_dir() + "-states";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    GuestRun run("gpu_demo", {}, {"--state-dir", dir});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.frames(3));
    const json_lite::Value missing = ask(run.port(), "{\"cmd\":\"savestate\",\"id\":1,\"op\":\"load\",\"slot\":2}");
    EXPECT_FALSE(missing["ok"].b);
    EXPECT_NE(missing["error"].str.find("LOAD FAILED slot 2 "), std::string::npos) << missing["error"].str;
    EXPECT_NE(missing["error"].str.find(": the slot holds no saved state"), std::string::npos) << missing["error"].str;
    const json_lite::Value saved = ask(run.port(), "{\"cmd\":\"savestate\",\"id\":2,\"op\":\"save\",\"slot\":3}");
    EXPECT_TRUE(saved["ok"].b) << saved["error"].str;
    EXPECT_TRUE(saved["done"].b);
    const json_lite::Value loaded = ask(run.port(), "{\"cmd\":\"savestate\",\"id\":3,\"op\":\"load\",\"slot\":3}");
    EXPECT_TRUE(loaded["ok"].b) << loaded["error"].str;
    EXPECT_TRUE(loaded["done"].b);
    EXPECT_EQ(run.quit(), 0);

    // Another program that loads at the same address has a slot 3 of its own:
    // empty, and its save there leaves the first program's as it was.
    size_t states = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) states += e.path().extension() == ".pst";
    ASSERT_EQ(1u, states);
    GuestRun other("hello", {}, {"--state-dir", dir});
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(other.frames(1));
    const json_lite::Value foreign = ask(other.port(), "{\"cmd\":\"savestate\",\"id\":4,\"op\":\"load\",\"slot\":3}");
    EXPECT_FALSE(foreign["ok"].b);
    EXPECT_NE(foreign["error"].str.find(": the slot holds no saved state"), std::string::npos) << foreign["error"].str;
    const json_lite::Value own = ask(other.port(), "{\"cmd\":\"savestate\",\"id\":5,\"op\":\"save\",\"slot\":3}");
    EXPECT_TRUE(own["ok"].b) << own["error"].str;
    EXPECT_EQ(other.quit(), 0);
    states = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) states += e.path().extension() == ".pst";
    EXPECT_EQ(2u, states);
}

TEST(PsxRunTruthfulReplies, AWatchOnAHotWordPrintsAFewLinesAFrameAsTheyHappen) {
    GuestRun run("watch_hot_store");
    ASSERT_TRUE(run.started());
    json_lite::Value frame;
    for (int i = 0; i < 400 && !frame.has("frame"); ++i) {
        json_lite::parse(request(run.port(), "{\"cmd\":\"frame\",\"id\":0}"), &frame);
        if (!frame.has("frame")) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(frame.has("frame"));
    EXPECT_EQ(ask(run.port(), "{\"cmd\":\"watch\",\"id\":1,\"addr\":\"0x80100000\"}")["slot"].num, 0);
    const double from = ask(run.port(), "{\"cmd\":\"frame\",\"id\":2}")["frame"].num;
    std::string out;
    for (int i = 0; i < 400 && count_of(out, "more changes in frame") < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        out = kelvane_test::slurp(run.dir() + "/stdout.txt");
    }
    // Seen while the run goes on: the summaries of three frames.
    EXPECT_GE(count_of(out, "more changes in frame"), 3u) << out.substr(0, 2000);
    EXPECT_EQ(ask(run.port(), "{\"cmd\":\"unwatch\",\"id\":3,\"addr\":\"0x80100000\"}")["ok"].b, true);
    const double to = ask(run.port(), "{\"cmd\":\"frame\",\"id\":4}")["frame"].num;
    out = kelvane_test::slurp(run.dir() + "/stdout.txt");
    // One change line and one summary a frame, and the frames at either end.
    EXPECT_LE(double(count_of(out, "kelvane: watch slot 0 ")), 2 * (to - from) + 4) << out.substr(0, 2000);
    EXPECT_EQ(run.quit(), 0);
}

// The history, the fingerprints and the frame number count guest frames,
// each once, as the guest's own counter does.
TEST(PsxRunTruthfulReplies, HistoryHoldsEachGuestFrameOnce) {
    GuestRun run("gpu_demo");
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.frames(20));
    // The guest counts its frames from its first, so the frame number asked
    // just before its counter is read is at most a few past it, and the one
    // asked just after is no less: frames go on while asking, under load many.
    const double before = ask(run.port(), "{\"cmd\":\"frame\",\"id\":1}")["frame"].num;
    const uint32_t guest = run.word(0x80000100);
    const double after = ask(run.port(), "{\"cmd\":\"frame\",\"id\":2}")["frame"].num;
    EXPECT_LE(before, double(guest) + 8);
    EXPECT_GE(after, double(guest));
    EXPECT_EQ(run.quit(), 0);
}

}  // namespace
