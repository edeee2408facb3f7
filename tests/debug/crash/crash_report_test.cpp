// The last-run report and the stop paths, each run in a forked child that works
// in its own folder: fatal signals, soft exits, normal exit and the fatal halt.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "debug/crash/crash_report.h"
#include "debug/crash/freeze_watchdog.h"
#include "debug/debug_server.h"
#include "runtime/diag/hooks.h"
#include "runtime/core/memory/memory.h"
#include "runtime/overlay/autocompile.h"
#include "tests/debug/json_lite.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using json_lite::Value;

struct ChildResult {
    bool exited = false;
    int code = -1;    // exit status when exited
    int signal = 0;   // terminating signal otherwise
};

// Runs body in a child process whose working folder is dir.
ChildResult run_child(const std::string& dir, const std::function<void()>& body) {
    // The child gets a copy of any output still waiting in the stdio buffers. A body that ends
    // through std::exit would flush that copy and print it a second time, so the buffers are
    // emptied before the fork.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Code 100 marks a failed setup, so a wrong folder shows up as an unexpected exit code
        // instead of a report written in the parent's folder.
        if (chdir(dir.c_str()) != 0) _exit(100);
        body();
        // A body that simply returns ends here without running atexit handlers. Tests that want
        // the normal-exit report must call std::exit themselves.
        _exit(0);
    }
    int status = 0;
    // This wait has no time limit, so a child that hangs would hang the whole run. The two lock
    // tests further down fork by hand and poll for that reason.
    waitpid(pid, &status, 0);
    ChildResult r;
    r.exited = WIFEXITED(status);
    // Code and signal exclude each other: a child ended by a signal has code -1, and one that
    // exited has signal 0.
    r.code = r.exited ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return r;
}

// Uses EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and cannot stand
// in a function that returns one. After a parse failure the caller still goes on with whatever v
// holds, so the first failure printed is the one to look at.
Value read_report(const std::string& dir) {
    const std::string text = kelvane_test::slurp(dir + "/psx_last_run_report.json");
    Value v;
    EXPECT_TRUE(json_lite::parse(text, &v)) << "report is not JSON:\n" << text.substr(0, 2000);
    return v;
}

// Counts by file name prefix alone, whatever the extension. The path put in first is the first one
// in directory order, which is unspecified, so it identifies a dump only when the count is 1; with
// no dump it is left untouched.
int count_dumps(const std::string& dir, std::string* first = nullptr) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("psx_freeze_dump_", 0) == 0) {
            if (first && n == 0) *first = e.path().string();
            ++n;
        }
    }
    return n;
}

// The child must still die of the signal after the handler has written its files, so a parent that
// waits for it sees the true cause. The handler therefore has to write first and let SIGABRT end
// the process afterwards.
TEST(CrashReport, AbortWritesSignalSixWithTheHostContext) {
    const std::string dir = kelvane_test::test_out_dir();
    const ChildResult r = run_child(dir, [] {
        psx_crash_trace_install_handlers();
        std::abort();
    });
    EXPECT_EQ(r.signal, SIGABRT);
    const Value rep = read_report(dir);
    EXPECT_EQ(rep["reason"].str, "signal_6");
    EXPECT_EQ(rep["exit_origin"].str, "unknown");
    ASSERT_EQ(rep["seh"].kind, Value::Object);
    // The code field holds the signal number as eight hex digits, 6 for SIGABRT.
    EXPECT_EQ(rep["seh"]["code"].str, "0x00000006");
    // An abort is not a memory access, so there is neither a read nor a write to name.
    EXPECT_EQ(rep["seh"]["access"].str, "?");
    EXPECT_EQ(rep["native_stack"].kind, Value::Object);
    EXPECT_EQ(rep["segment_misses"]["total"].num, 0);
    // The fatal dump goes with the report.
    std::string dump;
    ASSERT_EQ(count_dumps(dir, &dump), 1);
    Value d;
    ASSERT_TRUE(json_lite::parse(kelvane_test::slurp(dump), &d));
    // Kind 4 is the one freeze_wedge_kind_name calls "fatal".
    EXPECT_EQ(d["wedge_kind"].num, 4);
}

// One kind of faulting access: name becomes the test's suffix, write picks the instruction that
// faults, and access is the word expected in the report.
struct FaultCase {
    const char* name;
    bool write;
    const char* access;
};

class CrashFault : public testing::TestWithParam<FaultCase> {};

TEST_P(CrashFault, AccessViolationNamesTheAccessAndTheAddress) {
    const FaultCase c = GetParam();
    const std::string dir = kelvane_test::test_out_dir();
    const ChildResult r = run_child(dir, [c] {
        psx_crash_trace_install_handlers();
        // A small address that is not mapped, but not null either, so a report that merely left
        // the field at zero would fail. The volatile keeps the compiler from dropping the read,
        // whose value is thrown away.
        volatile int* p = reinterpret_cast<volatile int*>(uintptr_t(0x1238));
        if (c.write) *p = 1;
        else (void)*p;
    });
    EXPECT_EQ(r.signal, SIGSEGV);
    const Value rep = read_report(dir);
    EXPECT_EQ(rep["reason"].str, "signal_11");
    EXPECT_EQ(rep["seh"]["access"].str, c.access);
    // The faulting address is padded to 16 digits after 0x, while the address field checked below
    // has 16 characters in all and so no room for such a prefix before a full 64-bit value.
    EXPECT_EQ(rep["seh"]["fault_addr"].str, "0x0000000000001238");
    EXPECT_NE(rep["seh"]["rip"].str, "0x0");
    EXPECT_EQ(rep["seh"]["address"].str.size(), 16u);
}

// The last argument names the instances "write" and "read". gtest accepts only letters, digits and
// underscores here, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Access, CrashFault,
                         testing::Values(FaultCase{"write", true, "write"}, FaultCase{"read", false, "read"}),
                         [](const testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

// A signal that asks the process to leave, with the exit origin the report must then give.
struct SoftCase {
    int signo;
    const char* origin;
};

class CrashSoftExit : public testing::TestWithParam<SoftCase> {};

TEST_P(CrashSoftExit, ExitsWithTheSignalsCodeTheOriginAndAnAtexitReport) {
    const SoftCase c = GetParam();
    const std::string dir = kelvane_test::test_out_dir();
    const ChildResult r = run_child(dir, [c] {
        psx_crash_trace_install_handlers();
        raise(c.signo);
        // pause returns after every handled signal, hence the loop. The body must not return, or
        // the _exit(0) in run_child could win against the exit thread and hide the code under
        // test.
        for (;;) pause();  // the exit thread ends the process
    });
    EXPECT_TRUE(r.exited);
    // For example SIGTERM is 15 and gives 143, SIGINT gives 130 and SIGHUP 129.
    EXPECT_EQ(r.code, 128 + c.signo);  // as a shell reports the signal's end, never 0
    const Value rep = read_report(dir);
    EXPECT_EQ(rep["reason"].str, "atexit");
    EXPECT_EQ(rep["exit_origin"].str, c.origin);
    // A soft exit has no fault to describe, so the member must be absent, not just empty.
    EXPECT_FALSE(rep.has("seh"));
    // The temporary name must be gone once the report stands under its final name.
    EXPECT_FALSE(std::filesystem::exists(dir + "/psx_last_run_report.json.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashSoftExit,
                         testing::Values(SoftCase{SIGTERM, "signal_sigterm"}, SoftCase{SIGINT, "signal_sigint"},
                                         SoftCase{SIGHUP, "console_close"}),
                         [](const testing::TestParamInfo<SoftCase>& i) {
                             // The origin strings hold only letters and underscores, so they can
                             // serve as test names too.
                             return std::string(i.param.origin);
                         });

TEST(CrashReport, NormalExitWritesAtexitWithTheOriginOfTheQuitPath) {
    const std::string dir = kelvane_test::test_out_dir();
    ChildResult r = run_child(dir, [] {
        psx_crash_trace_install_handlers();
        std::exit(0);
    });
    EXPECT_EQ(r.code, 0);
    Value rep = read_report(dir);
    EXPECT_EQ(rep["reason"].str, "atexit");
    EXPECT_EQ(rep["exit_origin"].str, "unknown");

    // The second child works in the same folder and must replace the first report. If it wrote
    // nothing, the origin read below would still be "unknown" and the test would fail.
    r = run_child(dir, [] {
        psx_crash_trace_install_handlers();
        psx_crash_trace_set_exit_origin("tcp_quit");
        psx_crash_trace_set_exit_origin(nullptr);  // ignored
        std::exit(0);
    });
    rep = read_report(dir);
    EXPECT_EQ(rep["exit_origin"].str, "tcp_quit");
    // Covers both children: a normal exit leaves a report but no dump, unlike the fatal paths.
    EXPECT_EQ(count_dumps(dir), 0);
}

TEST(CrashReport, FatalHaltWithoutTheServerExitsOneAndKeepsItsReason) {
    const std::string dir = kelvane_test::test_out_dir();
    const ChildResult r = run_child(dir, [] {
        psx_crash_trace_install_handlers();
        // The text mixes what JSON must escape, a quote and a backslash, with a control character.
        // The first two come back unchanged after parsing; byte 0x01 is dropped, which leaves two
        // spaces in a row before "end".
        psx_fatal_halt("bad \"quote\" back\\slash \x01 end");
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.code, 1);
    const Value rep = read_report(dir);
    // The exit handler leaves the fatal report alone.
    EXPECT_EQ(rep["reason"].str, "bad \"quote\" back\\slash  end");
    std::string dump;
    ASSERT_EQ(count_dumps(dir, &dump), 1);
    Value d;
    ASSERT_TRUE(json_lite::parse(kelvane_test::slurp(dump), &d));
    EXPECT_EQ(d["wedge_kind"].num, 4);
    EXPECT_EQ(d["wedge_kind_name"].str, "fatal");
    // A fatal dump carries neither form of the emulation thread's stack: the single stack belongs
    // to a hard freeze and the samples to a spin freeze, as the watchdog tests show.
    EXPECT_TRUE(d["main_stack"].items.empty());
    EXPECT_TRUE(d["main_stack_samples"].items.empty());
}

TEST(CrashReport, UtcStampsAreFormattedWithoutTheLibrary) {
    // The cases sit on the edges of the calendar arithmetic: the epoch, a negative count, a leap
    // day in a century year divisible by 400, the day after 28 February in 2100, which is no leap
    // year, and the last second with a four-digit year.
    static const struct {
        int64_t seconds;
        const char* expect;
    } k_cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1798761599, "2026-12-31T23:59:59Z"},
        {4107542400, "2100-03-01T00:00:00Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
    };
    for (const auto& c : k_cases) {
        char out[32] = "x";
        // The result is the length without the terminator: "1970-01-01T00:00:00Z" has 20
        // characters.
        EXPECT_EQ(crash_format_utc(c.seconds, out, sizeof out), 20u) << c.seconds;
        EXPECT_STREQ(out, c.expect);
    }
    // Twenty characters and the terminator need 21 bytes, so 20 is the largest size that must be
    // refused. The "x" shows that a refused call leaves the buffer as it was.
    char small[20] = "x";
    EXPECT_EQ(crash_format_utc(0, small, sizeof small), 0u);
    EXPECT_STREQ(small, "x");
    EXPECT_EQ(crash_format_utc(253402300800, small, sizeof small), 0u);
}

// A fault while another thread holds the C library's time-zone lock still
// writes the report and ends: here that thread waits in tzset on a FIFO
// named by TZ, as a thread stopped inside localtime would.
TEST(CrashReport, FaultWhileTheTimeZoneLockIsHeldStillEnds) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::string fifo = dir + "/zone.fifo";
    // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does here,
    // so the thread that loads the zone stays stuck inside tzset.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(100);
        psx_crash_trace_install_handlers();
        // The leading colon makes the C library take the rest of TZ as the name of a zone file. It
        // is set before the thread starts, because changing the environment while another thread
        // reads it is a race.
        setenv("TZ", (":" + fifo).c_str(), 1);
        std::thread([] { tzset(); }).detach();
        // Gives the detached thread time to enter tzset and block there before the abort. Nothing
        // signals that it has arrived, so the test relies on this delay.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::abort();
    }
    int status = 0;
    pid_t done = 0;
    // Polls up to 300 times, 100 ms apart, so a child that hangs is noticed after about 30 seconds
    // instead of blocking the run.
    for (int i = 0; i < 300 && done == 0; ++i) {
        done = waitpid(pid, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (done == 0) {
        // A stuck child is killed and then reaped, so that neither a process nor a zombie outlives
        // the test. FAIL then returns from the test.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the fatal report hung on the time-zone lock";
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const Value rep = read_report(dir);
    EXPECT_EQ(rep["reason"].str, "signal_6");
    // The stamp must still be there at full length, which shows that the report did not skip the
    // time to get round the lock.
    EXPECT_EQ(rep["timestamp"].str.size(), 20u) << rep["timestamp"].str;
}

// A fault whose handler allocated would wait for ever on the allocator a
// stopped thread holds: here that thread prints the allocator's statistics to
// a stream whose writer never returns, with the main arena's lock held.
std::atomic<int> s_allocator_held{0};
// The volatile pointer forces each store, so the compiler cannot remove the allocations that empty
// the small-block cache. The blocks are not freed, as freeing would put them back into the cache.
void* volatile s_kept_block = nullptr;

// Write callback of the stuck stream. It raises the flag first, to tell the main thread that the
// printing thread is now inside the stream, and then never returns, so whatever locks its caller
// holds stay held.
ssize_t hold_allocator(void*, const char*, size_t) {
    s_allocator_held.store(1);
    for (;;) pause();
}

TEST(CrashReport, FaultWhileAnotherThreadHoldsTheAllocatorStillEnds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator answers the statistics itself";
#endif
    const std::string dir = kelvane_test::test_out_dir();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(100);
        // The handlers go in before the allocator is blocked, so that anything installing them
        // needs to allocate is done by then.
        psx_crash_trace_install_handlers();
        cookie_io_functions_t io{};
        io.write = hold_allocator;
        FILE* stuck = fopencookie(nullptr, "w", io);
        if (!stuck) _exit(101);
        // Without buffering, the first output of malloc_stats goes straight to hold_allocator
        // instead of waiting in a buffer while the lock is let go.
        setvbuf(stuck, nullptr, _IONBF, 0);
        // Each thread's cache of small blocks answers without the lock: empty it.
        for (size_t size = 8; size <= 1032; size += 16)
            for (int i = 0; i < 8; ++i) s_kept_block = std::malloc(size);
        // malloc_stats prints to stderr, so the stuck stream has to take its place before the
        // thread starts. From here on, anything this child prints to stderr would block as well.
        stderr = stuck;
        std::thread([] { malloc_stats(); }).detach();
        // Waits for the flag, up to about 60 seconds, rather than for a fixed delay, so the fault
        // comes only once the other thread is known to be stuck.
        for (int i = 0; i < 60000 && !s_allocator_held.load(); ++i) usleep(1000);
        if (!s_allocator_held.load()) _exit(102);
        *reinterpret_cast<volatile int*>(uintptr_t(0x40)) = 1;
        // Reached only if the write above did not fault. Codes 101 to 103 tell which step of the
        // setup went wrong, and the parent prints the code.
        _exit(103);
    }
    int status = 0;
    pid_t done = 0;
    // Up to 600 polls of 100 ms, about a minute.
    for (int i = 0; i < 600 && done == 0; ++i) {
        done = waitpid(pid, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the fatal report hung on the allocator";
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(read_report(dir)["reason"].str, "signal_11");
    std::string dump;
    ASSERT_EQ(count_dumps(dir, &dump), 1);
    // The dump must have its final name, and the directory walk at the end checks that no file
    // with another extension stays behind.
    EXPECT_EQ(dump.substr(dump.size() - 5), ".json") << dump;
    Value d;
    ASSERT_TRUE(json_lite::parse(kelvane_test::slurp(dump), &d)) << kelvane_test::slurp(dump).substr(0, 500);
    EXPECT_EQ(d["wedge_kind_name"].str, "fatal");
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().extension(), ".json") << e.path() << " left behind";
}

TEST(CrashReport, ReasonsOfAnyTextGiveValidJson) {
    // Null and empty reasons share one placeholder. Control characters below 0x20 vanish, so
    // "tab\there" loses its tab, while 0x7f and the bytes of UTF-8 text pass through unchanged.
    static const struct {
        const char* reason;
        const char* expect;
    } k_cases[] = {
        {nullptr, "(unknown)"},
        {"", "(unknown)"},
        {"plain", "plain"},
        {"q\"q", "q\"q"},
        {"b\\b", "b\\b"},
        {"tab\there\nline", "tabhereline"},
        {"\x7f high \xc3\xa9", "\x7f high \xc3\xa9"},
    };
    for (const auto& c : k_cases) {
        const std::string dir = kelvane_test::test_out_dir();
        run_child(dir, [&c] { psx_crash_trace_dump(c.reason, nullptr); });
        const Value rep = read_report(dir);
        EXPECT_EQ(rep["reason"].str, c.expect) << (c.reason ? c.reason : "(null)");
    }
    // A long reason is cut, still valid.
    const std::string dir = kelvane_test::test_out_dir();
    // Each quote takes two characters once escaped, so a careless cut could fall between a
    // backslash and its quote and leave broken JSON. read_report would catch that.
    const std::string long_reason(5000, '"');
    run_child(dir, [&long_reason] { psx_crash_trace_dump(long_reason.c_str(), nullptr); });
    const Value rep = read_report(dir);
    EXPECT_GT(rep["reason"].str.size(), 100u);
    // The bound applies to the text after parsing, where each escaped quote counts once.
    EXPECT_LT(rep["reason"].str.size(), 384u);
}

// The report carries the autocompiler's state: none, then the reason it gave
// once degraded (a stale toolchain here), escaped as JSON.
TEST(CrashReport, TheAutocompilerDegradedStateIsTheRealOne) {
    const std::string dir = kelvane_test::test_out_dir();
    run_child(dir, [] {
        // The reset touches only the child's copy of the state, so the second child starts from
        // the same point.
        autocompile_reset_for_test();
        psx_crash_trace_dump("healthy", nullptr);
    });
    Value rep = read_report(dir);
    EXPECT_EQ(rep["autocompile_degraded"].num, 0);
    EXPECT_EQ(rep["autocompile_degraded_reason"].str, "");

    // The quote in the folder name ends up in the degraded reason, so the report parses only if
    // that string is escaped too.
    const std::string include = dir + "/inc\"q";
    std::filesystem::create_directories(include);
    ASSERT_TRUE(kelvane_test::write_text(include + "/overlay_codegen_hash.h",
                                         "#define PSX_OVERLAY_CODEGEN_HASH 0x12345678\n"));
    run_child(dir, [&include] {
        autocompile_reset_for_test();
        // A stale toolchain must answer 0. Otherwise the child leaves before the dump, the first
        // report stays in place, and the check for 1 below fails.
        if (autocompile_check_toolchain_hash(include.c_str(), kRuntimeCodegenHash) != 0) _exit(3);
        psx_crash_trace_dump("degraded", nullptr);
    });
    rep = read_report(dir);
    EXPECT_EQ(rep["autocompile_degraded"].num, 1);
    const std::string reason = rep["autocompile_degraded_reason"].str;
    // rfind with position 0 is a prefix test, so the message may go on after the hash.
    EXPECT_EQ(reason.rfind("stale overlay toolchain: " + include + "/overlay_codegen_hash.h names codegen hash "
                           "0x12345678", 0),
              0u)
        << reason;
    std::filesystem::remove_all(include);
}

// The report goes to the folder it was given, not the working folder; a
// folder whose path cannot be held leaves it where it was.
TEST(CrashReport, TheReportGoesToTheFolderItWasGiven) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::string kept = dir + "/kept";
    std::filesystem::create_directories(kept);
    // Removes any report already in the working folder, so that the later check for its absence
    // speaks of this child only.
    std::filesystem::remove(dir + "/psx_last_run_report.json");
    run_child(dir, [&kept] {
        // The refused path comes first and the good one second, so this also shows that a refusal
        // does not block a later change. Either wrong answer ends the child before the dump, and
        // reading from kept then fails.
        if (psx_crash_trace_set_folder(std::string(5000, 'x').c_str()) != 0) _exit(3);
        if (psx_crash_trace_set_folder(kept.c_str()) != 1) _exit(4);
        psx_crash_trace_dump("moved", nullptr);
    });
    EXPECT_EQ(read_report(kept)["reason"].str, "moved");
    EXPECT_FALSE(std::filesystem::exists(dir + "/psx_last_run_report.json"));
    EXPECT_FALSE(std::filesystem::exists(kept + "/psx_last_run_report.json.tmp"));
}

TEST(CrashReport, PeeksFollowTheGuestRegistersAndStopAtTheEndOfMemory) {
    const std::string dir = kelvane_test::test_out_dir();
    run_child(dir, [] {
        static CPUState cpu{};
        uint8_t* ram = memory_get_ram_ptr();
        const uint32_t size = g_psx_ram_size;
        // ra after a JAL to 0x80012340 placed at ra - 8.
        cpu.gpr[31] = 0x80001008u;
        // Opcode 3 goes in the top six bits and the target's word index in the other 26:
        // 0x80012340 >> 2 is 0x200048D0, masked to 0x48D0, which makes the word 0x0C0048D0. It
        // lies at ra - 8 because a JAL returns past its delay slot.
        const uint32_t jal = (3u << 26) | (0x80012340u >> 2 & 0x03FFFFFFu);
        std::memcpy(ram + 0x1000, &jal, 4);
        cpu.gpr[16] = 0x80000000u + size - 8;  // s0 near the end of RAM
        cpu.pc = 0x1F8003F0u;                  // pc in the scratchpad
        debug_server_set_cpu(&cpu);
        psx_crash_trace_dump("peeks", nullptr);
    });
    const Value rep = read_report(dir);
    const Value& p = rep["ram_peeks"];
    // The window starts 32 bytes before ra: 0x80001008 - 0x20 = 0x80000FE8, so the call itself
    // falls inside it.
    EXPECT_EQ(p["ra"]["addr"].str, "0x80000FE8");
    EXPECT_EQ(p["ra"]["len"].num, 64);
    EXPECT_EQ(p["ra"]["hex"].str.size(), 128u);
    // The 26-bit field gives only 0x00012340; the top four bits have to come from the address of
    // the call.
    EXPECT_EQ(p["jal_target"]["addr"].str, "0x80012340");
    EXPECT_EQ(p["jal_target"]["len"].num, 64);
    EXPECT_EQ(p["s0"]["len"].num, 24);  // 16 before s0, 8 after it, then RAM ends
    // The window starts 64 bytes before pc: 0x1F8003F0 - 0x40 = 0x1F8003B0. The scratchpad ends at
    // 0x1F800400, which leaves 80 bytes.
    EXPECT_EQ(p["pc"]["addr"].str, "0x1F8003B0");
    EXPECT_EQ(p["pc"]["len"].num, 80);  // cut at the end of the scratchpad
    EXPECT_EQ(p["scratchpad"]["len"].num, 1024);
    EXPECT_EQ(rep["cpu"]["gpr"].items.size(), 32u);
    EXPECT_EQ(rep["cpu"]["gpr"][31].str, "0x80001008");
}

TEST(CrashReport, NoCallBeforeTheReturnAddressGivesAnEmptyJalTarget) {
    // For 0 and 4, ra - 8 wraps round below zero and names no RAM. For 0x80002008 it names the
    // word at 0x2000, which the child clears.
    for (uint32_t ra : {0u, 4u, 0x80002008u}) {
        const std::string dir = kelvane_test::test_out_dir();
        run_child(dir, [ra] {
            static CPUState cpu{};
            cpu.gpr[31] = ra;
            std::memset(memory_get_ram_ptr() + 0x2000, 0, 4);  // a NOP, not J or JAL
            debug_server_set_cpu(&cpu);
            psx_crash_trace_dump("jal", nullptr);
        });
        const Value rep = read_report(dir);
        EXPECT_EQ(rep["ram_peeks"]["jal_target"]["addr"].str, "0x00000000") << ra;
        EXPECT_EQ(rep["ram_peeks"]["jal_target"]["len"].num, 0) << ra;
    }
}

TEST(CrashReport, WithoutACpuRecordTheCpuIsNull) {
    const std::string dir = kelvane_test::test_out_dir();
    run_child(dir, [] {
        debug_server_set_cpu(nullptr);
        psx_crash_trace_dump("no cpu", nullptr);
    });
    const Value rep = read_report(dir);
    EXPECT_EQ(rep["cpu"].kind, Value::Null);
    // The peeks object exists even without a CPU record, and with no ra to follow its jal_target
    // is empty.
    EXPECT_EQ(rep["ram_peeks"]["jal_target"]["len"].num, 0);
}

TEST(CrashReport, FatalHaltUnderTheTestHookWritesNothing) {
    const std::string dir = kelvane_test::test_out_dir();
    const ChildResult r = run_child(dir, [] {
        // The hook leaves the process itself, so exit code 7 proves that it was called, and the
        // missing report shows that nothing was written before it.
        psx_fatal_halt_set_hook([](const char*) { _exit(7); });
        psx_fatal_halt("hooked");
    });
    EXPECT_EQ(r.code, 7);
    EXPECT_FALSE(std::filesystem::exists(dir + "/psx_last_run_report.json"));
}

}  // namespace
