/*
 * Checks the host layer against the real operating system: game mode detection, clocks and sleeps,
 * text and number parsing, frame timing stamps, and file replacement. The detection, parsing and
 * failure tests run tables of inputs with expected results. The file tests share a scratch
 * directory whose entry count reveals leftover temporaries, and two of them fork a child that the
 * kernel kills partway through a write. Environment variables, the umask and the timing switch
 * belong to the whole process, so tests that change them put them back or clear them.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "frontend/host/host_platform.h"
#include "runtime/config/config_parsers.h"
#include "runtime/host/env.h"
#include "runtime/host/file_write.h"

namespace fs = std::filesystem;

namespace {

// One row of detection inputs and the expected answer. no_record passes a null record instead of
// an empty one. cli is -1 when the command line says nothing, 0 to force the mode off and 1 to
// force it on.
struct GameModeCase {
    bool no_record;
    const char* psx_game_mode;
    const char* xdg;
    const char* gamescope;
    const char* steam;
    int cli;
    int expect;
    const char* reason;
};

// The rows fix the precedence: command line, then PSX_GAME_MODE, then a gamescope session, then
// Steam. Only the exact text "0" turns PSX_GAME_MODE off, so "00" means on, while an empty string
// counts as unset. Steam needs exactly "1", so "01" and "true" fall through to desktop.
const GameModeCase k_game_mode_cases[] = {
    {true, nullptr, nullptr, nullptr, nullptr, -1, 0, "no environment"},
    {false, nullptr, nullptr, nullptr, nullptr, -1, 0, "desktop"},
    {false, "1", "gamescope", nullptr, nullptr, 0, 0, "--no-game-mode"},
    {false, "0", nullptr, nullptr, nullptr, 1, 1, "--game-mode"},
    {false, "1", nullptr, nullptr, nullptr, -1, 1, "PSX_GAME_MODE"},
    {false, "0", "gamescope", nullptr, "1", -1, 0, "PSX_GAME_MODE"},
    {false, "00", nullptr, nullptr, nullptr, -1, 1, "PSX_GAME_MODE"},
    {false, "", "KDE", nullptr, nullptr, -1, 0, "desktop"},
    {false, nullptr, "x:gamescope:y", nullptr, nullptr, -1, 1, "gamescope session"},
    {false, nullptr, "GNOME", "gamescope-0", nullptr, -1, 1, "gamescope session"},
    {false, nullptr, "GNOME", "", nullptr, -1, 0, "desktop"},
    {false, nullptr, nullptr, nullptr, "1", -1, 1, "Steam gamepad session"},
    {false, nullptr, nullptr, nullptr, "01", -1, 0, "desktop"},
    {false, nullptr, nullptr, nullptr, "true", -1, 0, "desktop"},
};

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, so
// callers compare contents or size rather than rely on an error.
std::vector<uint8_t> slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Gives each test an empty directory named after the process id, so parallel test processes do not
// collide. Clearing it first removes what an earlier run with the same id may have left.
class AtomicWrite : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(KELVANE_TEST_OUT_DIR) / ("atomic_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    size_t entries() const { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
    fs::path dir;
};

}  // namespace

TEST(GameMode, DetectionTable) {
    for (const GameModeCase& c : k_game_mode_cases) {
        const PsxGameModeEnv env{c.psx_game_mode, c.xdg, c.gamescope, c.steam, c.cli};
        const char* reason = nullptr;
        EXPECT_EQ(c.expect, psx_game_mode_detect(c.no_record ? nullptr : &env, &reason)) << c.reason;
        EXPECT_STREQ(c.reason, reason);
        // The reason pointer is optional, and leaving it out must not change the answer.
        EXPECT_EQ(c.expect, psx_game_mode_detect(c.no_record ? nullptr : &env, nullptr));
    }
}

TEST(GameMode, ReadsTheProcessEnvironment) {
    ::setenv("PSX_GAME_MODE", "1", 1);
    // Drops remembered environment values so that the one just set is read.
    env_reset_for_test();
    const PsxGameModeEnv env = psx_game_mode_env_from_process(-1);
    ::unsetenv("PSX_GAME_MODE");
    // The variable is already unset here, so the record's string has to stay valid without the
    // environment entry.
    ASSERT_NE(nullptr, env.psx_game_mode);
    EXPECT_EQ(1, psx_game_mode_detect(&env, nullptr));
}

TEST(HostClock, SleepsWithinTolerance) {
    // Never short; and on the best of several tries within half a millisecond,
    // which a sleep rounded to whole milliseconds misses. The best try keeps a
    // loaded machine's late wake-ups out of the verdict.
    for (uint32_t micros : {250u, 500u, 1000u, 3000u}) {
        int64_t best = INT64_MAX;
        for (int i = 0; i < 9; ++i) {
            timespec a, b;
            clock_gettime(CLOCK_MONOTONIC, &a);
            psx_host_sleep_micros(micros);
            clock_gettime(CLOCK_MONOTONIC, &b);
            // The nanosecond difference can be negative, and the seconds term makes up for it:
            // from 1.9 s to 2.1 s is 1000000000 - 800000000 = 200000000 ns.
            const int64_t ns = int64_t(b.tv_sec - a.tv_sec) * 1000000000 + (b.tv_nsec - a.tv_nsec);
            // Waking early fails on any try, while lateness is judged only on the smallest
            // overshoot of the nine.
            ASSERT_GE(ns, int64_t(micros) * 1000) << micros;
            best = std::min(best, ns - int64_t(micros) * 1000);
        }
        EXPECT_LT(best, 500000) << micros;
    }
    const uint64_t t0 = psx_host_mono_ms();
    psx_host_sleep_ms(20);
    const uint64_t t1 = psx_host_mono_ms();
    EXPECT_GE(t1 - t0, 19u);
    // The upper bound is loose to allow for a busy machine. The subtraction is unsigned, so a
    // clock running backwards would wrap to a huge value and fail here.
    EXPECT_LT(t1 - t0, 2000u);
    psx_host_sleep_micros(0);
    psx_host_sleep_ms(0);
}

TEST(HostText, MultiStringsEndInTwoZeros) {
    const char filter[] = "All Files (*.*)\0*.*\0";
    const std::string out = psx_win_utf8::multi_sz_from_utf8(filter);
    // The length is spelled out because a plain literal would stop at its first zero. It is 15
    // characters and a zero, 3 characters and a zero, then the closing zero: 21 in all.
    EXPECT_EQ(std::string("All Files (*.*)\0*.*\0\0", 21), out);
    EXPECT_EQ(std::string(2, '\0'), psx_win_utf8::multi_sz_from_utf8(nullptr));
    EXPECT_EQ(std::string(2, '\0'), psx_win_utf8::multi_sz_from_utf8(""));
    EXPECT_EQ("caf\xc3\xa9", psx_win_utf8::from_utf8("caf\xc3\xa9"));
    EXPECT_EQ("", psx_win_utf8::from_utf8(nullptr));
}

TEST(HostText, DeviceNamesAndEnvironmentNumbers) {
    EXPECT_EQ("keyboard", Kelvane::normalize_launcher_device(" Keyboard\t"));
    EXPECT_EQ("", Kelvane::normalize_launcher_device(" \r\n\v\f"));
    struct Case {
        const char* value;
        uint64_t expect;
    };
    // The fallback of 77 applies only to an unset or empty variable. The prefix chooses the base,
    // so "010" is octal 8, and parsing stops at the first bad character: "12zz" gives 12 and "zz"
    // gives 0, not the fallback.
    const Case cases[] = {{nullptr, 77}, {"", 77}, {"10", 10}, {"0x1F", 31}, {"010", 8}, {"12zz", 12}, {"zz", 0}};
    for (const Case& c : cases) {
        if (c.value) ::setenv("KELVANE_TEST_NUMBER", c.value, 1);
        else ::unsetenv("KELVANE_TEST_NUMBER");
        env_reset_for_test();
        EXPECT_EQ(c.expect, Kelvane::host_env_number("KELVANE_TEST_NUMBER", 77)) << (c.value ? c.value : "unset");
    }
    ::unsetenv("KELVANE_TEST_NUMBER");
}

TEST(HostPerf, FrameScopeStampsOnlyWhenOn) {
    psx_runtime_perf_set_enabled(0);
    // An earlier test may have left a stamp, so the disabled scope is checked for no change rather
    // than for zero.
    const uint64_t before = psx_runtime_perf_frame_end_ns();
    { RuntimePerfFrameScope scope; }
    EXPECT_EQ(before, psx_runtime_perf_frame_end_ns());
    psx_runtime_perf_set_enabled(1);
    { RuntimePerfFrameScope scope; }
    EXPECT_GT(psx_runtime_perf_frame_end_ns(), before);
    psx_runtime_perf_set_enabled(0);
    host_platform_power_on_reset();
    EXPECT_EQ(0u, psx_runtime_perf_frame_end_ns());
}

TEST_F(AtomicWrite, ReplacesKeepingPermissions) {
    const fs::path dest = dir / "file.bin";
    std::ofstream(dest) << "old";
    ::chmod(dest.c_str(), 0640);
    const std::vector<uint8_t> bytes(100000, 0x5A);
    // The marker text shows that a successful write leaves the caller's error string alone.
    std::string error = "untouched";
    ASSERT_TRUE(psx::atomic_write_file(dest, bytes.data(), bytes.size(), &error));
    EXPECT_EQ("untouched", error);
    EXPECT_EQ(bytes, slurp(dest));
    struct stat st;
    ASSERT_EQ(0, ::stat(dest.c_str(), &st));
    // The mask drops the file type bits and keeps the permission bits, which must survive although
    // the file is replaced.
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(1u, entries());
    // An empty write is a valid file too.
    ASSERT_TRUE(psx::atomic_write_file(dest, nullptr, 0));
    EXPECT_EQ(0u, fs::file_size(dest));
}

TEST_F(AtomicWrite, FailuresNameTheirCauseAndLeaveNothing) {
    struct Case {
        fs::path dest;
        const char* error;
    };
    // The inner folder makes the destination a directory with contents, so replacing it with a
    // file has to fail and the contents can be checked afterwards.
    fs::create_directories(dir / "folder" / "inner");
    const Case cases[] = {
        {dir / "", "destination has no filename"},
        {dir / "missing" / "file.bin", "temporary write failed: No such file or directory"},
        {dir / "folder", "atomic replace failed: Is a directory"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(psx::atomic_write_file(c.dest, "x", 1, &error)) << c.dest;
        EXPECT_EQ(c.error, error) << c.dest;
        // The error pointer may be left out on the failing paths too.
        EXPECT_FALSE(psx::atomic_write_file(c.dest, "x", 1)) << c.dest;
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // Only "folder" may remain: a temporary left behind by the failed replace would raise the
    // count.
    EXPECT_EQ(1u, entries());
    EXPECT_TRUE(fs::is_directory(dir / "folder" / "inner"));
}

TEST_F(AtomicWrite, StaleTemporaryOfThisProcessIsReplaced) {
    const fs::path dest = dir / "file.bin";
    // The temporary sits beside the destination and carries the process id, so a crashed process
    // with the same id could have left one under this very name.
    const fs::path tmp = psx::atomic_write_temp_path(dest);
    EXPECT_EQ(dest.string() + "." + std::to_string(::getpid()) + ".tmp", tmp.string());
    std::ofstream(tmp) << "stale stale stale";
    ASSERT_TRUE(psx::atomic_write_file(dest, "new", 3));
    EXPECT_EQ(std::vector<uint8_t>({'n', 'e', 'w'}), slurp(dest));
    EXPECT_FALSE(fs::exists(tmp));
}

// Threads of one process writing one file each get a temporary of their own:
// every write succeeds and the file is always one writer's whole bytes.
TEST_F(AtomicWrite, ThreadsWritingOneFileNeverShareATemporary) {
    const fs::path dest = dir / "shared.bin";
    std::atomic<int> failed{0};
    std::vector<std::thread> writers;
    std::vector<std::string> temps(4);
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            // Each thread writes only its own slot of a vector sized beforehand, and the slots are
            // read after the joins, so no lock is needed.
            temps[size_t(t)] = psx::atomic_write_temp_path(dest).string();
            const std::vector<uint8_t> bytes(65536, uint8_t(0x40 + t));
            for (int i = 0; i < 100; ++i)
                if (!psx::atomic_write_file(dest, bytes.data(), bytes.size())) ++failed;
        });
    for (std::thread& w : writers) w.join();
    EXPECT_EQ(0, failed.load());
    for (int t = 1; t < 4; ++t) EXPECT_NE(temps[0], temps[size_t(t)]);
    const std::vector<uint8_t> got = slurp(dest);
    ASSERT_EQ(65536u, got.size());
    // Any writer may finish last, so the first byte tells which one won and the rest must match
    // it. A mixture of two writers would differ somewhere.
    EXPECT_EQ(std::vector<uint8_t>(65536, got[0]), got);
    EXPECT_EQ(1u, entries());
}

TEST_F(AtomicWrite, ChildKilledMidWriteLeavesTheOldFileWhole) {
    const fs::path dest = dir / "file.bin";
    const std::vector<uint8_t> old(5000, 0x11);
    ASSERT_TRUE(psx::atomic_write_file(dest, old.data(), old.size()));
    const std::vector<uint8_t> big(1 << 20, 0x22);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The kernel stops the writer once the temporary passes 64 KiB.
        signal(SIGXFSZ, SIG_DFL);
        rlimit lim{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &lim);
        psx::atomic_write_file(dest, big.data(), big.size());
        // Reached only if the write was not stopped. It ends the child without running the
        // parent's test framework or exit handlers, and the normal exit makes the WIFSIGNALED
        // check fail.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not stopped mid-write";
    // The child was writing to a temporary, so the destination still has the old 5000 bytes. That
    // temporary carries the child's process id, so it does not get in the way of the parent's next
    // write.
    EXPECT_EQ(old, slurp(dest));
    // The next write goes through and the file holds exactly its bytes.
    ASSERT_TRUE(psx::atomic_write_file(dest, big.data(), big.size()));
    EXPECT_EQ(big, slurp(dest));
}

// With every umask bit open, the temporary of a writer stopped mid-write shows
// the mode the file had from its creation.
TEST_F(AtomicWrite, AnOwnerOnlyFileIsNeverOpenToOthers) {
    const fs::path dest = dir / "private.bin";
    std::ofstream(dest) << "old";
    ::chmod(dest.c_str(), 0644);
    const std::vector<uint8_t> big(1 << 20, 0x33);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::umask(0);
        signal(SIGXFSZ, SIG_DFL);
        rlimit lim{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &lim);
        // The destination is 0644 and the child's umask is 0, so a temporary that took its mode
        // from either the old file or the default would be readable by others.
        psx::atomic_write_file(dest, big.data(), big.size(), nullptr, 0600);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not stopped mid-write";
    // The killed child could not clean up, so its temporary is found by the child's process id,
    // not the parent's.
    const fs::path left = dest.string() + "." + std::to_string(child) + ".tmp";
    struct stat st;
    ASSERT_EQ(0, ::stat(left.c_str(), &st)) << left;
    EXPECT_EQ(0600u, st.st_mode & 07777);
    // Removed by hand so that the final count covers only the two finished files.
    fs::remove(left);

    // A finished write has the mode asked for, whatever the old file or the umask had.
    const mode_t old_mask = ::umask(0);
    const bool ok = psx::atomic_write_file(dest, "new", 3, nullptr, 0600);
    ::umask(077);
    // A umask of 077 would cut 0644 down to 0600, so the requested mode has to be applied
    // regardless of it.
    const bool ok_narrow = psx::atomic_write_file(dir / "shared.bin", "x", 1, nullptr, 0644);
    ::umask(old_mask);
    // The results are checked only after the umask is restored, because a failed ASSERT returns at
    // once and would leave the altered mask to later tests.
    ASSERT_TRUE(ok);
    ASSERT_TRUE(ok_narrow);
    ASSERT_EQ(0, ::stat(dest.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    ASSERT_EQ(0, ::stat((dir / "shared.bin").c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    EXPECT_EQ(2u, entries());
}

TEST_F(AtomicWrite, BiosNamesMatchIgnoringCase) {
    fs::create_directories(dir / "bios");
    std::ofstream(dir / "bios" / "openbios.bin") << "x";
    // The result carries the name as it is spelled on disk, not as it was asked for. A name that
    // is merely a prefix, or a folder that does not exist, gives an empty path.
    EXPECT_EQ(dir / "bios" / "openbios.bin", Kelvane::host_find_file_nocase(dir / "bios" / "OpenBIOS.BIN"));
    EXPECT_EQ(dir / "bios" / "openbios.bin", Kelvane::host_find_file_nocase(dir / "bios" / "openbios.bin"));
    EXPECT_EQ(fs::path(), Kelvane::host_find_file_nocase(dir / "bios" / "OpenBIOS.BI"));
    EXPECT_EQ(fs::path(), Kelvane::host_find_file_nocase(dir / "nofolder" / "openbios.bin"));
}
