// The overlay autocompiler: configuration checks, the result grammar, runs of
// shell commands and of the fake toolchain (process group, priority, the
// child's own environment, one-argument paths), failure back-off and its
// warning, shutdown of a whole process group, and the status JSON.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "tests/runtime/overlay/autocompile_fixture.h"
#include "tests/support/json_check.h"

namespace autocompile_test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Each row goes through the parser once, and the rows together fix the grammar. The three counts
// come first, then optional name=digits pairs, with spaces, tabs or a carriage return allowed at
// the end. So "note=7" is accepted, while "note=x", "ms=", "ms=5x" and a pair with no name reject
// the whole line, even though its three counts are good.
TEST(AutocompileGrammar, ResultLines) {
    struct Row {
        const char* line;
        int accepted;
        uint32_t ok, failed, skipped;
    };
    const Row rows[] = {
        {"PSX_SHARD_RESULT ok=3 failed=0 skipped=12 ms=5400", 1, 3, 0, 12},
        {"PSX_SHARD_RESULT ok=1 failed=0 skipped=0", 1, 1, 0, 0},
        {"PSX_SHARD_RESULT ok=1 failed=0 skipped=0 note=x", 0, 0, 0, 0},
        {"PSX_SHARD_RESULT ok=1 failed=0 skipped=0 note=7", 1, 1, 0, 0},
        {"PSX_SHARD_RESULT ok=1 failed=2 skipped=3\r", 1, 1, 2, 3},
        {"PSX_SHARD_RESULT ok=1 failed=2 skipped=3 \t a_B9=12\t", 1, 1, 2, 3},
        {"PSX_SHARD_RESULT ok=1 failed=0", 0, 0, 0, 0},
        {"PSX_SHARD_RESULT ok=1 failed=0 skipped=3x", 0, 0, 0, 0},
        {"PSX_SHARD_RESULT ok=1 failed=0 skipped=3 =5", 0, 0, 0, 0},
        {"PSX_SHARD_RESULT ok=1 failed=0 skipped=3 ms=", 0, 0, 0, 0},
        {"PSX_SHARD_RESULT ok=1 failed=0 skipped=3 ms=5x", 0, 0, 0, 0},
        {"PSX_SHARD_RESULTS ok=1 failed=0 skipped=3", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // 99 occurs in no row, so an accepted line whose count is 0 still proves that the parser
        // wrote that output. What the outputs hold after a rejected line is not checked.
        uint32_t ok = 99, failed = 99, skipped = 99;
        EXPECT_EQ(autocompile_parse_result_line(row.line, &ok, &failed, &skipped), row.accepted);
        if (row.accepted) {
            EXPECT_EQ(ok, row.ok);
            EXPECT_EQ(failed, row.failed);
            EXPECT_EQ(skipped, row.skipped);
        }
    }
}

TEST(AutocompileGrammar, BackoffDoublesFromOneSecondToFiveMinutes) {
    // The wait is 1000 ms doubled n - 1 times and capped at 300000: n = 9 gives 256000, and n = 10
    // would give 512000 and is cut. The row for 31 guards the arithmetic, since 1000 shifted left
    // by 30 is a multiple of 2^32 and would come out as 0 in 32 bits.
    const std::pair<uint32_t, uint64_t> rows[] = {{1, 1000},   {2, 2000},   {3, 4000},   {8, 128000},
                                                  {9, 256000}, {10, 300000}, {19, 300000}, {31, 300000}};
    for (const auto& [n, ms] : rows) EXPECT_EQ(autocompile_backoff_ms(n), ms) << n;
}

TEST(AutocompileGrammar, EscapingRules) {
    char out[64];
    const char in[] = "a\"b\\c\td\ne\rf\x01\xe2z";
    json_escape_into(out, sizeof out, in, sizeof in - 1);
    EXPECT_STREQ(out, "a\\\"b\\\\c\\td\\nef\\u0001\\u00e2z");
    // Stops once the output is within 8 bytes of the end, always terminated.
    char small[12];
    // With 12 bytes of room, writing stops after 12 - 8 = 4 characters. The reserve is enough for
    // the longest escape, six characters, and the terminator.
    json_escape_into(small, sizeof small, "abcdefghijkl", 12);
    EXPECT_STREQ(small, "abcd");
}

TEST_F(AutocompileTest, StatusBeforeConfigurationIsEmptyAndParses) {
    const std::string s = status();
    EXPECT_TRUE(kelvane_test::json_well_formed(s)) << s;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check. It also pins the order of the first fields. The same idiom is used for messages
    // throughout these tests.
    EXPECT_EQ(s.rfind("{\"degraded\":0,\"degraded_reason\":\"\",\"configured\":0,\"state\":\"idle\",\"runs\":0,", 0),
              0u)
        << s;
    EXPECT_EQ(status_num("last_exit"), -1);
    EXPECT_NE(s.find("\"output_tail\":\"\"}"), std::string::npos);
    // With no command set, a request is refused, and polling and shutting down must return
    // although there is no run to collect or stop.
    EXPECT_EQ(autocompile_request(), 0);
    autocompile_poll_main();
    autocompile_shutdown();
    EXPECT_EQ(autocompile_busy(), 0);
    EXPECT_EQ(code_provider_active()->configured(), 0);
    EXPECT_STREQ(code_provider_active()->name, "gcc");
}

TEST_F(AutocompileTest, CommandLengthLimit) {
    // "/bin/true " is 10 characters long, so 8181 filler characters bring the command to exactly
    // 8191, the longest one accepted.
    const std::string ok = "/bin/true " + std::string(8191 - 10, 'x');
    autocompile_configure(ok.c_str(), "/tmp");
    EXPECT_EQ(autocompile_configured(), 1);
    EXPECT_EQ(std::string(autocompile_command_for_test()).size(), 8191u);

    autocompile_reset_for_test();
    // One character more makes 8192. The command is then refused as a whole instead of being cut
    // to fit, and the message names both numbers.
    const std::string over = ok + "y";
    CaptureStderr();
    autocompile_configure(over.c_str(), "/some/dir");
    EXPECT_EQ(GetCapturedStderr(),
              "kelvane: overlay autocompile command is 8192 chars, over the 8191-char limit; autocompile DISABLED. "
              "Shorten the command (an @file for long --force-interior lists) instead of relying on truncation.\n");
    EXPECT_EQ(autocompile_configured(), 0);
    // The working directory is stored even when the command is refused.
    EXPECT_STREQ(autocompile_cwd_for_test(), "/some/dir");
    EXPECT_EQ(autocompile_request(), 0) << "no lock, no run";
}

TEST_F(AutocompileTest, InterpreterAndPathOptionChecks) {
    struct Row {
        const char* name;
        std::string command;
        std::string cwd;
        std::string out;     // what stdout starts with
        std::string reason;  // the degraded reason's start, "" for none
    };
    // Gives the relative "cg" in the table something to resolve to: with root as the working
    // directory, both of that row's options find root/cg.
    fs::create_directories(root / "cg");
    // The rows cover both spellings of an option, "--codegen cg" and "--runtime-include=cg", with
    // and without quotes. A relative path is joined to the working directory, so "nope dir" is
    // reported as root/nope dir, while "/no/such" is reported unchanged. The PATH row expects no
    // more than a leading slash, because where sh lives differs between machines.
    const Row rows[] = {
        {"found", "/bin/sh -c true", "", "kelvane: overlay autocompile interpreter: /bin/sh\n", ""},
        {"found on PATH", "sh -c true", "", "kelvane: overlay autocompile interpreter: /", ""},
        {"quoted", "\"/bin/sh\" -c true", "", "kelvane: overlay autocompile interpreter: /bin/sh\n", ""},
        {"missing", "no-such-interpreter-kv --x", "",
         "kelvane: overlay autocompile interpreter 'no-such-interpreter-kv' does not resolve on PATH \u2014 every "
         "compile run will fail.\n",
         "overlay autocompile interpreter \"no-such-interpreter-kv\" does not resolve on PATH; every compile run"},
        {"codegen relative to cwd", "/bin/sh x --codegen cg --runtime-include=\"cg\"", root.string(),
         "kelvane: overlay autocompile interpreter: /bin/sh\n", ""},
        {"codegen missing", "/bin/sh x --codegen \"nope dir\" --runtime-include /", root.string(),
         "kelvane: overlay autocompile interpreter: /bin/sh\nkelvane: WARNING: overlay autocompile --codegen "
         "\"nope dir\" does not exist (resolved to \"" +
             root.string() + "/nope dir\").\n",
         "overlay autocompile cannot start: --codegen \"nope dir\" does not exist (resolved to \"" + root.string() +
             "/nope dir\"). Every compile will fail"},
        {"include missing", "/bin/sh x --runtime-include=/no/such", "",
         "kelvane: overlay autocompile interpreter: /bin/sh\nkelvane: WARNING: overlay autocompile "
         "--runtime-include \"/no/such\" does not exist (resolved to \"/no/such\").\n",
         "overlay autocompile cannot start: --runtime-include \"/no/such\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the degraded reason of the row before, since a row with an empty reason requires
        // a null pointer below.
        autocompile_reset_for_test();
        CaptureStdout();
        autocompile_configure(row.command.c_str(), row.cwd.c_str());
        const std::string out = GetCapturedStdout();
        EXPECT_EQ(out.rfind(row.out, 0), 0u) << out;
        const char* reason = autocompile_degraded_reason();
        if (row.reason.empty()) {
            EXPECT_EQ(reason, nullptr) << reason;
        } else {
            ASSERT_NE(reason, nullptr);
            EXPECT_EQ(std::string(reason).rfind(row.reason, 0), 0u) << reason;
        }
        EXPECT_EQ(autocompile_configured(), 1) << "no check disables the autocompiler";
    }
    // The three-line warning ends with the pointer to the debug server.
    autocompile_reset_for_test();
    CaptureStdout();
    autocompile_configure("/bin/sh --codegen /no/such", "");
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("\n  Query the debug server's autocompile_status (\"degraded_reason\") to see this without a "
                       "console.\n"),
              std::string::npos)
        << out;
}

TEST_F(AutocompileTest, StaleToolchainHeader) {
    struct Row {
        const char* text;
        int result;
    };
    // The result is 0 only where a number can be read and differs from the runtime's hash. Text
    // that is no number, or a header without the define, counts as nothing to object to and gives
    // 1. Numbers follow C rules, so 01234 is octal: 512 + 128 + 24 + 4 = 668, which the message
    // further down prints as 0x0000029c.
    const Row rows[] = {
        {"#define PSX_OVERLAY_CODEGEN_HASH 0x1BF58ED4u\n", 1},
        {"#define PSX_OVERLAY_CODEGEN_HASH 469077716\n", 1},  // the same in decimal
        {"#define PSX_OVERLAY_CODEGEN_HASH 0x12345678\n", 0},
        {"#define PSX_OVERLAY_CODEGEN_HASH 01234\n", 0},  // octal
        {"#define PSX_OVERLAY_CODEGEN_HASH nope\n", 1},
        {"#define SOMETHING_ELSE 0x12345678\n", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        autocompile_reset_for_test();
        loader_test::write_text(root / "inc" / "overlay_codegen_hash.h", row.text);
        EXPECT_EQ(autocompile_check_toolchain_hash((root / "inc").c_str(), kRuntimeCodegenHash), row.result);
        // The reason must be set in exactly the rows that return 0.
        EXPECT_EQ(autocompile_degraded_reason() != nullptr, row.result == 0);
    }
    autocompile_reset_for_test();
    // Two spaces before the number this time: the width of the gap must not matter.
    loader_test::write_text(root / "inc" / "overlay_codegen_hash.h", "#define PSX_OVERLAY_CODEGEN_HASH  01234\n");
    EXPECT_EQ(autocompile_check_toolchain_hash((root / "inc").c_str(), kRuntimeCodegenHash), 0);
    EXPECT_EQ(std::string(autocompile_degraded_reason()),
              "stale overlay toolchain: " + (root / "inc").string() +
                  "/overlay_codegen_hash.h names codegen hash 0x0000029c but this runtime was built with 0x1bf58ed4, "
                  "so compiled shards would land in a cache directory the runtime never reads and every overlay would "
                  "stay interpreted. Restage overlay_toolchain/ from the framework this runtime was built against "
                  "(kelvane_cli.py rebuild, or tools/release_stage.py).");
    EXPECT_EQ(autocompile_check_toolchain_hash((root / "none").c_str(), kRuntimeCodegenHash), 1) << "no file";
    EXPECT_EQ(autocompile_check_toolchain_hash("", kRuntimeCodegenHash), 1);
    EXPECT_EQ(autocompile_check_toolchain_hash((root / "inc").c_str(), 0), 1) << "nothing to compare with";
    // The three calls just above returned 1, yet the mismatch found before them is still reported.
    // A later check that finds nothing wrong does not clear an earlier reason.
    EXPECT_NE(status().find("\"degraded\":1,\"degraded_reason\":\"stale overlay toolchain: "), std::string::npos);
}

TEST_F(AutocompileTest, CompilerSearchSplitsPathAtColons) {
    const char* saved = getenv("PATH");
    // Copied into a string because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const std::string keep = saved ? saved : "";
    struct Row {
        std::string path;
        const char* file;  // placed in root/b
        int result;
    };
    // This test does not create root/a, so the first two rows must get past a folder that is not
    // there, and the second past an empty entry as well. In the third row a gcc exists in root/b,
    // but PATH does not lead there.
    const Row rows[] = {
        {(root / "a").string() + ":" + (root / "b").string(), "cc", 1},
        {(root / "a").string() + "::" + (root / "b").string(), "clang", 1},
        {(root / "a").string(), "gcc", 0},
        {"", "gcc", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        autocompile_reset_for_test();
        std::error_code ec;
        // Removes the compiler the previous row placed. Otherwise the cc of the first row would
        // satisfy the clang row without clang being looked for.
        fs::remove_all(root / "b", ec);
        loader_test::write_text(root / "b" / row.file, "");
        setenv("PATH", row.path.c_str(), 1);
        EXPECT_EQ(autocompile_toolchain_available(), row.result);
        // PATH now names the usual system folders, where a real compiler may well be installed.
        // The first answer has to stand regardless, including a 0, until the reset at the top of
        // the loop drops it.
        setenv("PATH", "/usr/bin:/bin", 1);
        EXPECT_EQ(autocompile_toolchain_available(), row.result) << "kept for the process";
    }
    setenv("PATH", keep.c_str(), 1);
}

// Shell commands: the result line, the exit code and the line rules decide.
TEST_F(AutocompileTest, RunOutcomes) {
    struct Row {
        const char* name;
        std::string command;
        bool success;
    };
    // Success takes a well-formed result line, failed=0 and exit code 0 together; each failing row
    // spoils one of the conditions. In the over-long row, 1100 digits come before a perfectly good
    // result line and the run still counts as failed, so a fault in one line is not made good by a
    // later one.
    const Row rows[] = {
        {"result and exit 0", "echo 'PSX_SHARD_RESULT ok=2 failed=0 skipped=1 ms=9'", true},
        {"CR LF line", "printf 'PSX_SHARD_RESULT ok=2 failed=0 skipped=1\\r\\n'", true},
        {"result but exit 1", "echo 'PSX_SHARD_RESULT ok=1 failed=0 skipped=0'; exit 1", false},
        {"exit 0 without result", "echo compiled", false},
        {"result reports failures", "echo 'PSX_SHARD_RESULT ok=1 failed=2 skipped=0'", false},
        {"no final line feed", "printf 'PSX_SHARD_RESULT ok=1 failed=0 skipped=0'", false},
        {"over-long line", "printf '%01100d\\n' 0; echo 'PSX_SHARD_RESULT ok=1 failed=0 skipped=0'", false},
        {"result in the tail only", "echo 'PSX_SHARD_RESULT ok=1 failed=0 skipped=0 note=x'", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        autocompile_reset_for_test();
        // Set again after each reset, so that the back-off runs on the test's own time and not on
        // the real clock.
        autocompile_set_clock_for_test(fake_now);
        CaptureStdout();
        autocompile_configure(row.command.c_str(), root.c_str());
        ASSERT_TRUE(run());
        GetCapturedStdout();
        EXPECT_EQ(status_num("fails"), row.success ? 0 : 1) << status();
        EXPECT_EQ(status_num("runs"), 1);
        // The failing rows expect a rescan too: one follows the end of a run whatever its outcome.
        EXPECT_EQ(status_num("rescans"), 1);
        EXPECT_NE(status().find("\"state\":\"idle\""), std::string::npos);
    }
    // The finishing search reads the tail when the live line was not seen.
    autocompile_reset_for_test();
    CaptureStdout();
    autocompile_configure("printf 'x\\nPSX_SHARD_RESULT ok=4 failed=1 skipped=2'", root.c_str());
    ASSERT_TRUE(run());
    GetCapturedStdout();
    // The text after "x" has no line feed, so it was never completed as a line while the command
    // ran. The counts 4 and 1 can therefore only come from the stored output.
    EXPECT_EQ(status_num("shard_result_seen"), 1);
    EXPECT_EQ(status_num("shard_ok"), 4);
    EXPECT_EQ(status_num("shard_fail_total"), 1);
    EXPECT_EQ(status_num("last_exit"), 0);
}

TEST_F(AutocompileTest, AnnouncedPathLengths) {
    // Announced paths that name no shard fail to prepare (three attempts), but
    // one of 767 characters is queued, and one of 768 is a parse fault.
    const std::string p767 = "/" + std::string(766, 'q');
    const std::string p768 = "/" + std::string(767, 'q');
    CaptureStdout();
    autocompile_configure(("echo 'PSX_SHARD_PUBLISHED " + p767 + "'; echo 'PSX_SHARD_PUBLISHED '; " +
                           "echo 'PSX_SHARD_RESULT ok=1 failed=0 skipped=0'")
                              .c_str(),
                          root.c_str());
    ASSERT_TRUE(run());
    EXPECT_EQ(status_num("publish_prepare_count"), 1) << "the empty announcement is ignored";
    // Three attempts are one first try and two retries. They still add up to a single prepared
    // path, a single failure and a single give-up.
    EXPECT_EQ(status_num("publish_prepare_retry"), 2);
    EXPECT_EQ(status_num("publish_prepare_fail"), 1);
    EXPECT_EQ(status_num("publish_prepare_giveup"), 1);
    // The command exited with 0 and reported failed=0, so the path that could not be prepared is
    // what fails the run.
    EXPECT_EQ(status_num("fails"), 1);

    autocompile_reset_for_test();
    autocompile_configure(
        ("echo 'PSX_SHARD_PUBLISHED " + p768 + "'; echo 'PSX_SHARD_RESULT ok=1 failed=0 skipped=0'").c_str(),
        root.c_str());
    ASSERT_TRUE(run());
    GetCapturedStdout();
    // The path that is one character too long is not cut and queued; preparation never starts.
    EXPECT_EQ(status_num("publish_prepare_count"), 0);
    EXPECT_EQ(status_num("fails"), 1) << "a parse fault";
}

TEST_F(AutocompileTest, FailuresBackOffAndWarnOnce) {
    CaptureStdout();
    autocompile_configure("/bin/false", root.c_str());
    GetCapturedStdout();
    std::string third_warning;
    // Ten runs take the wait up to its cap. After run n the clock stops 1 ms short of the wait,
    // where a request must be refused, and then moves that last millisecond, which lets the next
    // turn's run start. For n = 1 that is 999 ms and then 1.
    for (uint32_t n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        CaptureStdout();
        ASSERT_TRUE(run());
        const std::string out = GetCapturedStdout();
        // Only the third failure in a row prints anything; runs 4 to 10 stay silent although the
        // count keeps rising.
        if (n == 3) third_warning = out;
        else EXPECT_EQ(out, "");
        const uint64_t wait = autocompile_backoff_ms(n);
        EXPECT_EQ(status_num("retry_ms"), (long long)wait);
        EXPECT_EQ(status_num("consecutive_fails"), n);
        g_now += wait - 1;
        EXPECT_EQ(autocompile_request(), 0);
        EXPECT_EQ(status_num("runs"), n) << "a refused request counts nothing";
        g_now += 1;
    }
    EXPECT_EQ(third_warning.rfind("kelvane: WARNING: overlay autocompile has failed 3 consecutive runs (last exit "
                                  "1).\n",
                                  0),
              0u)
        << third_warning;
    EXPECT_NE(third_warning.find("  Last compiler output:\n    (no output captured)\n"), std::string::npos);
    EXPECT_EQ(std::string(autocompile_degraded_reason()).rfind("overlay autocompile failed 3 consecutive runs (last "
                                                               "exit 1); nothing is being compiled",
                                                               0),
              0u);
    // A success clears the back-off; later failures never warn again.
    autocompile_configure("echo 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'", root.c_str());
    CaptureStdout();
    ASSERT_TRUE(run());
    EXPECT_EQ(status_num("consecutive_fails"), 0);
    EXPECT_EQ(status_num("retry_ms"), 0);
    autocompile_configure("echo oops; exit 3", root.c_str());
    // Waits of 1000, 2000 and 4000 ms follow these failures, so 10000 ms is enough each time. The
    // third brings the streak back to 3, where the first streak warned, yet nothing is printed.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(run());
        g_now += 10000;
    }
    EXPECT_EQ(GetCapturedStdout().find("WARNING"), std::string::npos);
    // Ten failures from the loop and three from here: a success resets the streak but not the
    // total.
    EXPECT_EQ(status_num("fails"), 13);
}

TEST_F(AutocompileTest, WarningShowsTheCompilerOutput) {
    autocompile_configure("echo first line; printf 'no newline'; exit 4", root.c_str());
    CaptureStdout();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(run());
        g_now += 10000;
    }
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("(last exit 4).\n"), std::string::npos) << out;
    // The block holds the output of the last run alone; text left from the earlier runs would
    // stand between "no newline" and the line feed. That line feed is added by the warning,
    // because the command printed none.
    EXPECT_NE(out.find("  Last compiler output:\nfirst line\nno newline\n"), std::string::npos) << out;
}

TEST_F(AutocompileTest, RequestRefusedWhileRunning) {
    autocompile_configure("sleep 0.3; echo 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'", root.c_str());
    ASSERT_EQ(autocompile_request(), 1);
    EXPECT_EQ(autocompile_busy(), 1);
    EXPECT_NE(status().find("\"state\":\"running\""), std::string::npos);
    EXPECT_EQ(autocompile_request(), 0);
    EXPECT_EQ(status_num("runs"), 1);
    // This waits by reading the status alone. The run stays "done" until the main thread polls,
    // which is what poll_to_idle does further down, so the state can be observed here without a
    // race.
    ASSERT_TRUE(wait_for([] { return status().find("\"state\":\"done\"") != std::string::npos; }));
    EXPECT_EQ(autocompile_request(), 0) << "done is still busy";
    ASSERT_TRUE(poll_to_idle());
    EXPECT_EQ(status_num("fails"), 0);
}

// The fake toolchain's report: own process group, niceness 10, the compiler
// variables in its environment only, temporary folders in the cache.
TEST_F(AutocompileTest, ChildRunsInItsOwnGroupAtLowPriorityWithItsOwnEnvironment) {
    CaptureStdout();
    configure_fake("report\nsay PSX_SHARD_RESULT ok=0 failed=0 skipped=0\n", (root / "caps.json").string());
    ASSERT_TRUE(run());
    const std::string out = GetCapturedStdout();
    // Nothing but the interpreter line may appear: the child's own report goes to the stored
    // output and not to the runtime's stdout.
    EXPECT_EQ(out, "kelvane: overlay autocompile interpreter: " + (fake_toolchain() / "python/bin/python3").string() +
                       "\n");
    const std::string t = tail();
    int pid = 0, pgid = 0, nice_value = -100;
    const size_t at = t.find("FAKE_PROC ");
    ASSERT_NE(at, std::string::npos) << t;
    ASSERT_EQ(std::sscanf(t.c_str() + at, "FAKE_PROC pid=%d pgid=%d nice=%d", &pid, &pgid, &nice_value), 3);
    // A group id equal to its own process id makes the child the leader of a new group, which lets
    // shutdown signal it and its descendants without hitting the test process.
    EXPECT_EQ(pgid, pid);
    EXPECT_NE(pgid, getpgrp());
    // A test that is itself started at niceness 15 expects 15 here, because the child is not
    // raised back to 10.
    EXPECT_EQ(nice_value, std::max(10, getpriority(PRIO_PROCESS, 0)));
    const std::string r = root.string();
    EXPECT_NE(t.find("FAKE_ENV cache=" + r + " captures=" + r + "/caps.json live=1 flavor=0 abi=linux-x64"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("FAKE_TMP tmpdir=" + r + "/tmp tmp=" + r + "/tmp temp=" + r + "/tmp"), std::string::npos) << t;
    EXPECT_TRUE(fs::is_directory(root / "tmp"));
    // These variables would show up here if they were set in the parent before the child was
    // started.
    for (const char* name : {"PSX_OVERLAY_LIVE_AUTOCOMPILE", "PSX_OVERLAY_FLAVOR", "PSX_OVERLAY_ARCH_ABI",
                             "PSX_OVERLAY_CACHE_DIR"})
        EXPECT_EQ(getenv(name), nullptr) << name << " leaked into the runtime's environment";
    EXPECT_EQ(status_num("fails"), 0) << status();
}

TEST_F(AutocompileTest, CapturePathReachesTheChildAsOneArgument) {
    const fs::path project = root / "project";
    fs::create_directories(project);
    // Spaces, both kinds of quotes and two forms of command substitution: unquoted or badly
    // quoted, the path would be split, or would create the files x and y.
    const std::string captures = (root / "my caps \"q\" 'x' $(touch x) `touch y`.json").string();
    configure_fake("report\nsay PSX_SHARD_RESULT ok=0 failed=0 skipped=0\n", captures, project.string());
    CaptureStdout();
    ASSERT_TRUE(run());
    GetCapturedStdout();
    const std::string t = tail();
    EXPECT_NE(t.find("FAKE_CAPTURES_ARG=" + captures + "\n"), std::string::npos) << t;
    EXPECT_NE(t.find("[--captures] [" + captures + "] [--game-toml] [game.toml]"), std::string::npos) << t;
    // The folders in which a substituted touch could have run: the project, the cache root and the
    // test's own working directory.
    for (const fs::path& dir : {project, root, fs::current_path()}) {
        EXPECT_FALSE(fs::exists(dir / "x")) << dir;
        EXPECT_FALSE(fs::exists(dir / "y")) << dir;
    }
}

TEST_F(AutocompileTest, ShutdownDuringARunKillsTheWholeGroup) {
    configure_fake("sleep\n");
    CaptureStdout();
    ASSERT_EQ(autocompile_request(), 1);
    GetCapturedStdout();
    // The grandchild's id must have arrived before the shutdown; otherwise the run could be killed
    // before there is a grandchild, and the test would prove nothing about the group.
    ASSERT_TRUE(wait_for([this] { return tail().find("FAKE_GRANDCHILD ") != std::string::npos; })) << tail();
    const std::string t = tail();
    // 16 is the length of "FAKE_GRANDCHILD " with its space, so the conversion starts at the first
    // digit.
    const int grandchild = std::atoi(t.c_str() + t.find("FAKE_GRANDCHILD ") + 16);
    ASSERT_GT(grandchild, 0);
    const auto started = std::chrono::steady_clock::now();
    autocompile_shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(autocompile_busy(), 0);
    // Gone, or a zombie waiting for whoever adopted it.
    EXPECT_TRUE(wait_for([grandchild] {
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string text;
        if (!std::getline(stat, text)) return true;
        // The state letter follows the program name, which stands in parentheses and may itself
        // contain spaces or parentheses. Looking for the last one finds the real end of the name,
        // and the letter is two characters further on.
        const size_t close = text.rfind(')');
        return close != std::string::npos && text.size() > close + 2 && text[close + 2] == 'Z';
    }));
    EXPECT_TRUE(kelvane_test::json_well_formed(status()));
}

TEST_F(AutocompileTest, StatusEscapesReasonAndTail) {
    CaptureStdout();
    autocompile_configure("printf 'tab\\there \"q\" \\342\\200\\224\\n'", root.c_str());
    ASSERT_TRUE(run());
    GetCapturedStdout();
    CaptureStdout();
    // Configuring again keeps the output of the finished run, so one status shows both the new
    // reason and the old tail. The interpreter name runs past the tab and ends at the space.
    autocompile_configure("no\"such\ttool\xe2 x", root.c_str());
    GetCapturedStdout();
    const std::string s = status();
    EXPECT_TRUE(kelvane_test::json_well_formed(s)) << s;
    EXPECT_NE(s.find("\"degraded_reason\":\"overlay autocompile interpreter \\\"no\\\"such\\ttool\\u00e2\\\" does "
                     "not resolve on PATH;"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("\"output_tail\":\"tab\\there \\\"q\\\" \\u00e2\\u0080\\u0094\\n\"}"), std::string::npos) << s;
    const char* keys[] = {"degraded", "degraded_reason", "configured", "state", "runs", "fails", "rescans",
                          "last_exit", "consecutive_fails", "retry_ms", "shard_ok", "shard_fail", "shard_skipped",
                          "shard_fail_total", "shard_result_seen", "publish_ready", "publish_ready_highwater",
                          "publish_preparing", "publish_prepare_count", "publish_prepare_fail",
                          "publish_prepare_retry", "publish_prepare_giveup", "publish_prepare_total_us",
                          "publish_prepare_max_us", "publish_prepare_last_us", "output_tail"};
    size_t last = 0;
    for (const char* k : keys) {
        // The quotes and the colon are part of the search, so "degraded" cannot match inside
        // "degraded_reason". Comparing each position with the one before pins the order of the
        // fields.
        const size_t at = s.find(std::string("\"") + k + "\":");
        ASSERT_NE(at, std::string::npos) << k;
        EXPECT_GE(at, last) << k << " out of order";
        last = at;
    }
    char tiny[16];
    autocompile_status_json(tiny, sizeof tiny);
    // A buffer that is too small gets 15 characters and the terminator: the text is cut off, not
    // left out.
    EXPECT_EQ(std::strlen(tiny), 15u);
}

}  // namespace
}  // namespace autocompile_test
