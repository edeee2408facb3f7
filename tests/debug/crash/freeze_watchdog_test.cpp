// Freeze watchdog: wedge classes, function diversity, the dump policy and file
// names as tables; the running thread in forked children with a short period.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "debug/crash/freeze_watchdog.h"
#include "debug/debug_server.h"
#include "runtime/core/dispatch/dispatch.h"
#include "tests/debug/json_lite.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using json_lite::Value;

// ---- classification --------------------------------------------------------

std::vector<FreezeWindowSample> window(uint64_t frames, uint64_t reentry, bool same_fn) {
    // Each counter climbs in a straight line, so the last sample exceeds the first by exactly the
    // amount asked for, despite the integer division. With frames = 20 the window runs from 1000
    // to 1020.
    std::vector<FreezeWindowSample> w(FREEZE_WINDOW);
    for (uint32_t i = 0; i < FREEZE_WINDOW; ++i) {
        w[i].frame = 1000 + frames * i / (FREEZE_WINDOW - 1);
        w[i].reentry_blocks = reentry * i / (FREEZE_WINDOW - 1);
        w[i].interp_insns = 5;
        // Either every sample has the same function or each has its own. The store address and
        // instruction count stay constant, so same_fn alone decides whether the guest seems to
        // stand still.
        w[i].current_func = same_fn ? 0x80010000u : 0x80010000u + 4 * i;
        w[i].last_store_pc = 0x80020000u;
    }
    return w;
}

int busy_yes(uint32_t) { return 1; }
int busy_no(uint32_t) { return 0; }

TEST(FreezeClassify, TableOfWindows) {
    // A diversity of -1 means that no profile was available. The rows fix the order and the
    // limits: a stopped counter wins over all else, 20000 re-entries a frame still pass and 20001
    // do not, and up to eight functions count as spinning while nine do not.
    static const struct {
        const char* name;
        uint64_t frames, reentry;
        bool same_fn;
        int diversity;
        FreezeBusyProbe busy;
        uint32_t kind;
    } k_cases[] = {
        {"frame counter stopped", 0, 0, true, -1, nullptr, FREEZE_WEDGE_HARD},
        {"stopped beats everything", 0, 1000000, false, 9, busy_yes, FREEZE_WEDGE_HARD},
        {"re-entry storm", 20, 20 * 20001, false, -1, nullptr, FREEZE_WEDGE_REENTRY},
        {"re-entry at the limit", 20, 20 * 20000, false, -1, nullptr, FREEZE_WEDGE_NONE},
        {"slow frames", 9, 0, false, -1, nullptr, FREEZE_WEDGE_SLOW},
        {"healthy, moving", 20, 0, false, -1, nullptr, FREEZE_WEDGE_NONE},
        {"same spot, no profile", 20, 0, true, -1, nullptr, FREEZE_WEDGE_SPIN},
        {"same spot, eight functions", 20, 0, true, 8, busy_no, FREEZE_WEDGE_SPIN},
        {"same spot, nine functions", 20, 0, true, 9, nullptr, FREEZE_WEDGE_NONE},
        {"same spot, movie decoding", 20, 0, true, -1, busy_yes, FREEZE_WEDGE_NONE},
    };
    for (const auto& c : k_cases) {
        const auto w = window(c.frames, c.reentry, c.same_fn);
        EXPECT_EQ(freeze_wedge_classify(w.data(), FREEZE_WINDOW, c.diversity, c.busy), c.kind) << c.name;
    }
    EXPECT_EQ(freeze_wedge_classify(nullptr, 20, -1, nullptr), 0u);
    // A single sample has nothing to be compared with, so even a still counter gives no wedge.
    EXPECT_EQ(freeze_wedge_classify(window(0, 0, true).data(), 1, -1, nullptr), 0u);
    // A counter that went backwards counts as not advancing.
    auto w = window(20, 0, false);
    // The window starts at frame 1000 and now ends at 10. A plain unsigned subtraction would wrap
    // to a huge advance and look healthy, so the classifier must compare before it subtracts.
    w.back().frame = 10;
    EXPECT_EQ(freeze_wedge_classify(w.data(), FREEZE_WINDOW, -1, nullptr), uint32_t(FREEZE_WEDGE_HARD));
}

TEST(FreezeClassify, KindNames) {
    // The index is the kind. Kind 4 is named although no window in the table above yields it, and
    // numbers past the last kind give "unknown" instead of reading beyond the names.
    static const char* const k_names[] = {"unknown", "hard_freeze", "reentry_storm", "slow_frames", "fatal",
                                          "spin_freeze", "unknown"};
    for (uint32_t k = 0; k < 7; ++k) EXPECT_STREQ(freeze_wedge_kind_name(k), k_names[k]) << k;
}

// Profile samples for the diversity walk: index i has function i % s_span,
// odd indexes below s_exc_below are taken in an exception, index 3 is unreadable.
uint32_t s_span = 1;
// Limit for exception samples: with 100, the odd indexes 1, 5, 7 and so on are marked, and with 0
// none are.
uint64_t s_exc_below = 0;
// A return of 0 means that the sample could not be read; fn and exc are then left alone, so the
// caller must not use them.
int fake_sample(uint64_t i, uint32_t* fn, int* exc) {
    if (i == 3) return 0;
    *fn = uint32_t(i % s_span) + 0x100;
    *exc = (i < s_exc_below && (i & 1)) ? 1 : 0;
    return 1;
}

TEST(FreezeClassify, FunctionDiversity) {
    s_span = 4;
    s_exc_below = 0;
    // Unreadable index 3 does not lower the count, because index 7 has the same function: 7 % 4 is
    // 3.
    EXPECT_EQ(freeze_window_fn_diversity(0, 100, 0, fake_sample), 4);
    s_span = 50;
    // Fifty functions are present, but counting stops at nine, which is already enough to rule out
    // a spin.
    EXPECT_EQ(freeze_window_fn_diversity(0, 100, 0, fake_sample), 9);
    EXPECT_EQ(freeze_window_fn_diversity(5, 5, 0, fake_sample), -1);       // nothing read
    EXPECT_EQ(freeze_window_fn_diversity(3, 4, 0, fake_sample), -1);       // unreadable only
    // The third argument is the oldest index still kept, so only 8 and 9 are read, and they have
    // two different functions.
    EXPECT_EQ(freeze_window_fn_diversity(0, 10, 8, fake_sample), 2);       // starts at the oldest kept
    s_exc_below = 100;
    EXPECT_EQ(freeze_window_fn_diversity(0, 8, 0, fake_sample), 4);        // odd ones in exceptions: 0, 2, 4, 6
    // Without a reader the answer is -1, the same "no profile" value that the classifier accepts.
    EXPECT_EQ(freeze_window_fn_diversity(0, 10, 0, nullptr), -1);

    FreezeDistinctSet set{};
    // The result says whether the set is full, not whether the value was new. Eight distinct
    // values leave room for one more.
    for (uint32_t v = 0; v < 8; ++v) EXPECT_FALSE(freeze_distinct_add(&set, v));
    EXPECT_FALSE(freeze_distinct_add(&set, 3));  // already there
    EXPECT_TRUE(freeze_distinct_add(&set, 99));  // the ninth fills it
    // Once full, the set still answers true but does not store the value, so the count stays at
    // nine.
    EXPECT_TRUE(freeze_distinct_add(&set, 100));
    EXPECT_EQ(set.count, 9u);
}

// ---- dump policy -------------------------------------------------------------

struct PolicyStep {
    // The wedge kind seen in this sample, with 0 for a healthy one.
    uint32_t kind;
    int fatal;
    int expect_dump;
    // Read only when the policy asked for a dump; 0 means that the dump failed.
    int result;  // reported when a dump was asked for
};

TEST(FreezePolicy, TableOfEpisodes) {
    // Each step lists kind, fatal flag, expected answer and dump result. In the last row three
    // attempts at kind 2 fail, so the fourth is refused: 3 failed, 1 suppressed. In the
    // spin-then-hard row the more serious kind gets its own dump within the same episode.
    static const struct {
        const char* name;
        std::vector<PolicyStep> steps;
        uint32_t written, failed, suppressed;
    } k_cases[] = {
        {"one hard freeze, one dump", {{1, 0, 1, 1}, {1, 0, 0, 0}, {1, 0, 0, 0}}, 1, 0, 0},
        {"a second hard freeze episode is suppressed",
         {{1, 0, 1, 1}, {0, 0, 0, 0}}, 1, 0, 0},
        {"spin then hard in one episode: two dumps", {{5, 0, 1, 1}, {5, 0, 0, 0}, {1, 0, 1, 1}}, 2, 0, 0},
        {"hard then spin: the spin waits", {{1, 0, 1, 1}, {5, 0, 0, 0}}, 1, 0, 0},
        {"fatal stops automatic dumps", {{1, 1, 0, 0}, {5, 1, 0, 0}}, 0, 0, 0},
        {"healthy samples count nothing", {{0, 0, 0, 0}, {0, 0, 0, 0}}, 0, 0, 0},
        {"unknown kinds are ignored", {{4, 0, 0, 0}, {7, 0, 0, 0}}, 0, 0, 0},
        {"a failure closes the episode and tries again", {{2, 0, 1, 0}, {2, 0, 1, 0}, {2, 0, 1, 0}, {2, 0, 0, 0}},
         0, 3, 1},
    };
    for (const auto& c : k_cases) {
        // Every row starts from a zeroed policy, which is a valid initial state, so the rows
        // cannot affect each other.
        FreezeDumpPolicy p{};
        int i = 0;
        for (const PolicyStep& s : c.steps) {
            const int yes = freeze_dump_policy_observe(&p, s.kind, s.fatal);
            EXPECT_EQ(yes, s.expect_dump) << c.name << " step " << i;
            // The result goes back to the policy only after a yes. Its counters and its choice in
            // the next step depend on it.
            if (yes) freeze_dump_policy_record_result(&p, s.result);
            ++i;
        }
        EXPECT_EQ(p.written, c.written) << c.name;
        EXPECT_EQ(p.failed, c.failed) << c.name;
        EXPECT_EQ(p.suppressed, c.suppressed) << c.name;
    }
}

TEST(FreezePolicy, TwentyHealthySamplesCloseAnEpisode) {
    FreezeDumpPolicy p{};
    ASSERT_TRUE(freeze_dump_policy_observe(&p, FREEZE_WEDGE_SPIN, 0));
    freeze_dump_policy_record_result(&p, 1);
    // Nineteen healthy samples are one short of closing the episode, and the next one closes it,
    // so the limit is pinned from both sides.
    for (int i = 0; i < 19; ++i) freeze_dump_policy_observe(&p, 0, 0);
    EXPECT_EQ(p.episode_open, 1u);
    freeze_dump_policy_observe(&p, 0, 0);
    EXPECT_EQ(p.episode_open, 0u);
    // The next episode of another kind would dump, but non-hard dumps are blocked now.
    EXPECT_FALSE(freeze_dump_policy_observe(&p, FREEZE_WEDGE_SLOW, 0));
    EXPECT_EQ(p.suppressed, 1u);
    // A dump other than hard has been spent, yet a hard freeze is still granted one. This is what
    // allows two automatic dumps in one run.
    EXPECT_TRUE(freeze_dump_policy_observe(&p, FREEZE_WEDGE_HARD, 0));  // upgrade of the open episode
    EXPECT_FALSE(freeze_dump_policy_observe(nullptr, FREEZE_WEDGE_HARD, 0));
    // Only has to return without touching the null policy.
    freeze_dump_policy_record_result(nullptr, 1);
}

TEST(FreezeDump, FileNamesAreBoundedTo127Characters) {
    char path[256];
    ASSERT_TRUE(freeze_dump_format_path(path, sizeof path, "psx-runtime", 1700000000, 3));
    EXPECT_STREQ(path, "psx_freeze_dump_psx-runtime_1700000000_3.json");
    // The fixed parts of the name take 25 characters, which leaves 102 for the tag. The buffer
    // holds 256, so it is the limit of 127 that refuses one more character, not the buffer.
    const std::string fits(127 - std::strlen("psx_freeze_dump__1_0.json"), 'b');
    EXPECT_TRUE(freeze_dump_format_path(path, sizeof path, fits.c_str(), 1, 0));
    EXPECT_EQ(std::strlen(path), 127u);
    EXPECT_FALSE(freeze_dump_format_path(path, sizeof path, (fits + "b").c_str(), 1, 0));
    // Here the buffer is the limit: the name does not fit in 10 bytes, and the call must fail
    // instead of giving a cut name.
    EXPECT_FALSE(freeze_dump_format_path(path, 10, "x", 1, 0));
}

TEST(FreezeDump, CpuFragmentOfAShortBufferIsEmpty) {
    char buf[64];
    // Returns 0 instead of a cut fragment, since part of a JSON member would spoil the document
    // around it.
    EXPECT_EQ(hb_format_cpu_scratchpad(buf, 63), 0u);
    char big[6144];
    const size_t n = hb_format_cpu_scratchpad(big, sizeof big);
    // The scratchpad alone takes 2048 hex digits for its 1024 bytes, so a complete fragment must
    // be longer than that.
    ASSERT_GT(n, 2048u);
    Value v;
    // The fragment is a list of members without the outer braces, made to be set into a larger
    // object, so the test adds the braces before parsing.
    ASSERT_TRUE(json_lite::parse("{" + std::string(big) + "}", &v)) << big;
    EXPECT_EQ(v["scratchpad"].str.size(), 2048u);
    EXPECT_EQ(v["ram_peeks"]["overlay_80165000"]["len"].num, 64);
}

// ---- the thread, in children ---------------------------------------------------

struct Run {
    std::string dir;
    int code = -1;
};

// Forks a child in dir that starts the watchdog (period ms) and then runs body
// on its emulation thread.
// Forks a child that runs the watchdog and `body`. Fork before starting any
// thread of your own: a thread holding the allocator's lock at the fork would
// leave the child deadlocked.
pid_t start_watchdog_child(const std::string& dir, uint32_t period_ms, const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(100);
        // Period and sample gap are set before the start, so the watchdog thread runs with the
        // short values from its first pass.
        freeze_heartbeat_set_period_for_test(period_ms);
        freeze_dump_set_sample_gap_for_test(1);
        // The thread that calls this also runs body, so it is the one whose stack the dumps show.
        // The name becomes the backend field and part of the dump's file name.
        freeze_heartbeat_start("wd-test");
        body();
        // Ends the process with the watchdog thread still running; there is no stop or join.
        _exit(0);
    }
    return pid;
}

int wait_child(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which no exit status can equal, so a crash cannot pass
    // for code 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_watchdog_child(const std::string& dir, uint32_t period_ms, const std::function<void()>& body) {
    return wait_child(start_watchdog_child(dir, period_ms, body));
}

std::vector<std::string> dumps_in(const std::string& dir) {
    // The prefix includes the name given to freeze_heartbeat_start, so only dumps made under that
    // name count.
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("psx_freeze_dump_wd-test_", 0) == 0) out.push_back(e.path().string());
    return out;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The watchdog's first dump in the working folder, whole (it is written in place).
bool dump_written() {
    // The working folder is the child's own, so this is meant to be called inside the child.
    for (const auto& path : dumps_in("."))
        if (json_lite::parse(kelvane_test::slurp(path), nullptr)) return true;
    return false;
}

// Runs step every millisecond for at least min_ms, then on until the first dump is
// written (a loaded machine may delay it), 20 s at most.
void run_until_dumped(int min_ms, const std::function<void()>& step) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0;; ++i) {
        // Each step sleeps at least 1 ms, so i is a lower bound on the elapsed milliseconds. The
        // folder is searched only after min_ms, and that minimum also gives an unwanted second
        // dump time to appear.
        if (i >= min_ms && (dump_written() || std::chrono::steady_clock::now() > deadline)) return;
        step();
        sleep_ms(1);
    }
}

TEST(FreezeWatchdog, StalledFrameCounterGetsExactlyOneHardFreezeDumpWithTheStack) {
    const std::string dir = kelvane_test::test_out_dir();
    // The step does nothing, so the frame counter never moves, and 600 ms at a period of 5 ms
    // covers many windows in a row.
    EXPECT_EQ(run_watchdog_child(dir, 5, [] { run_until_dumped(600, [] {}); }), 0);
    const auto dumps = dumps_in(dir);
    ASSERT_EQ(dumps.size(), 1u);
    Value d;
    ASSERT_TRUE(json_lite::parse(kelvane_test::slurp(dumps[0]), &d));
    EXPECT_EQ(d["wedge_kind"].num, 1);
    EXPECT_EQ(d["wedge_kind_name"].str, "hard_freeze");
    EXPECT_EQ(d["backend"].str, "wd-test");
    ASSERT_GT(d["main_stack"].items.size(), 1u);
    EXPECT_TRUE(d["main_stack_samples"].items.empty());
    bool symbol = false;
    // One named frame is enough, since frames in stripped libraries may have no symbol.
    for (const Value& f : d["main_stack"].items) symbol = symbol || !f["symbol"].str.empty();
    EXPECT_TRUE(symbol) << "no frame of the emulation thread was symbolised";
    EXPECT_EQ(d["main_stack"][0]["depth"].num, 0);
    EXPECT_GE(d["heartbeat_ring"].items.size(), 20u);
    EXPECT_EQ(d["caps"]["frames"].num, 3600);

    Value hb;
    ASSERT_TRUE(json_lite::parse(kelvane_test::slurp(dir + "/psx_freeze_heartbeat.json"), &hb));
    EXPECT_EQ(hb["automatic_freeze_dumps"].num, 1);
    EXPECT_EQ(hb["automatic_freeze_dump_limit"].num, 2);
    EXPECT_GT(hb["suppressed_freeze_events"].num, -1);
    EXPECT_EQ(hb["fatal"].kind, Value::Null);
    EXPECT_GE(hb["ring"].items.size(), 20u);
    // The ring is bounded: a longer run replaces old samples and does not lengthen the file.
    EXPECT_LE(hb["ring"].items.size(), 64u);
}

TEST(FreezeWatchdog, RunningGuestGetsNoDump) {
    const std::string dir = kelvane_test::test_out_dir();
    EXPECT_EQ(run_watchdog_child(dir, 5,
                                 [] {
                                     for (int i = 0; i < 400; ++i) {
                                         // The watchdog thread reads these two globals while this
                                         // one writes them, so the access must be atomic. Relaxed
                                         // order is enough, as neither value guards other data.
                                         __atomic_fetch_add(&g_frame_count, 1, __ATOMIC_RELAXED);
                                         // A new function at every step keeps the window from
                                         // looking like a spin, just as the frame count keeps it
                                         // from looking like a hard freeze.
                                         __atomic_store_n(&g_debug_current_func_addr, 0x80010000u + 4u * uint32_t(i),
                                                          __ATOMIC_RELAXED);
                                         sleep_ms(1);
                                     }
                                 }),
              0);
    EXPECT_TRUE(dumps_in(dir).empty());
    Value hb;
    ASSERT_TRUE(json_lite::parse(kelvane_test::slurp(dir + "/psx_freeze_heartbeat.json"), &hb));
    EXPECT_EQ(hb["automatic_freeze_dumps"].num, 0);
    EXPECT_GT(hb["frame_count"].num, 0);
}

TEST(FreezeWatchdog, SpinFreezeDumpHoldsEightStackSamples) {
    const std::string dir = kelvane_test::test_out_dir();
    EXPECT_EQ(run_watchdog_child(dir, 5,
                                 [] {
                                     run_until_dumped(400, [] {
                                         // Frames advance but the current function stays the same,
                                         // which is the pattern of a spin and not of a hard
                                         // freeze.
                                         __atomic_fetch_add(&g_frame_count, 1, __ATOMIC_RELAXED);
                                     });
                                 }),
              0);
    const auto dumps = dumps_in(dir);
    ASSERT_EQ(dumps.size(), 1u);
    Value d;
    ASSERT_TRUE(json_lite::parse(kelvane_test::slurp(dumps[0]), &d));
    EXPECT_EQ(d["wedge_kind_name"].str, "spin_freeze");
    // The opposite of a hard freeze: the single stack is empty and the samples are filled, since
    // one snapshot of a moving thread would not show the loop it is in.
    EXPECT_TRUE(d["main_stack"].items.empty());
    ASSERT_EQ(d["main_stack_samples"].items.size(), 8u);
    // The last sample must hold frames too, so all eight rounds were really taken.
    EXPECT_FALSE(d["main_stack_samples"][7].items.empty());
}

TEST(FreezeWatchdog, PausedGuestIsNeverAWedge) {
    const std::string dir = kelvane_test::test_out_dir();
    EXPECT_EQ(run_watchdog_child(dir, 5,
                                 [] {
                                     // The frame counter stands still here just as in the hard
                                     // freeze test, so only the pause flag keeps a dump from being
                                     // written.
                                     freeze_heartbeat_set_paused(1);
                                     sleep_ms(400);
                                 }),
              0);
    EXPECT_TRUE(dumps_in(dir).empty());
    Value hb;
    ASSERT_TRUE(json_lite::parse(kelvane_test::slurp(dir + "/psx_freeze_heartbeat.json"), &hb));
    EXPECT_LE(hb["ring"].items.size(), 1u);  // the run restarts on every paused pass
}

TEST(FreezeWatchdog, AReaderNeverSeesAPartialHeartbeat) {
    const std::string dir = kelvane_test::test_out_dir();
    // The child first, then the reader thread (see start_watchdog_child).
    const pid_t child = start_watchdog_child(dir, 1, [] {
        // Waits up to about 10 seconds for the first heartbeat, then keeps the watchdog rewriting
        // it every millisecond for half a second while the parent reads.
        for (int i = 0; i < 2000 && !std::filesystem::exists("psx_freeze_heartbeat.json"); ++i) sleep_ms(5);
        sleep_ms(500);
    });
    // Checked before the reader exists, because returning from the test with a thread not yet
    // joined would end the whole program.
    ASSERT_GT(child, 0);
    std::atomic<bool> done{false};
    // Plain integers are enough: only the reader changes them, and the test looks at them after
    // the join.
    int reads = 0, bad = 0;
    std::thread reader([&] {
        const std::string path = dir + "/psx_freeze_heartbeat.json";
        // Loops without a pause to hit as many moments of replacement as possible.
        while (!done.load()) {
            if (!std::filesystem::exists(path)) continue;
            const std::string text = kelvane_test::slurp(path);
            if (text.empty()) continue;  // replaced between the check and the open
            ++reads;
            if (!json_lite::parse(text, nullptr)) ++bad;
        }
    });
    EXPECT_EQ(wait_child(child), 0);
    done.store(true);
    reader.join();
    // Without at least one read, the check for zero bad reads would pass without having tested
    // anything.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(bad, 0);
}

}  // namespace
