// Generate with a fake SDK tool (a shell script run by a fake Python), the
// progress lines and output tail it feeds, and the rebuild helper run for real
// in a child that must wait for its parent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "frontend/bmr_launcher.h"
#include "frontend/launcher_setup.h"
#include "launcher/launcher_bridge.h"
#include "runtime/overlay/codegen_host.h"
#include "runtime/overlay/setup_host/setup_paths.h"
#include "tests/runtime/overlay/setup_host/setup_host_record.h"

using namespace setup_test;

namespace {

// One call of the progress function. The fractions are compared exactly, which works because the
// expected values are the same float literals or, like 0.5 and 0.25, exact in binary.
struct Report {
    float fraction;
    std::string text;
    bool operator==(const Report& o) const { return fraction == o.fraction && text == o.text; }
};
// Shared by the whole process, so SetUp clears it, and a test that checks several inputs clears it
// between them.
std::vector<Report> g_reports;
// Null is stored as "(null)" so that a report without a text differs from one with an empty text.
void record(void*, float fraction, const char* text) { g_reports.push_back({fraction, text ? text : "(null)"}); }

// Tests call wire() to build a project whose SDK tool is a shell script, then generate() to run
// the host against it, and read the results from err, out and g_reports.
class SetupGenerate : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        g_reports.clear();
        // A path left by an earlier test in this process could otherwise satisfy a later check.
        g_last_relaunch_exe[0] = '\0';
        // The host refuses a project root inside the temporary folder. Pointing TMPDIR at dir/tmp
        // makes it a sibling of dir/project, so the root is accepted even when dir itself lies
        // under the system's temporary folder.
        fs::create_directories(dir / "tmp");
        ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    }
    // The tree with a fake interpreter that runs the SDK "tool" as a shell
    // script; `cli` is that script's body.
    void wire(const std::string& cli) {
        // make_tree writes a tool of its own that only exits 0, so it has to run before the next
        // line puts the test's script in its place.
        make_tree();
        write_file(root / "kelvane" / "kelvane_cli.py", cli);
        // It notes the script it runs, then runs it.
        write_file(dir / "python3", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (dir / "python.log").string() +
                                        "'\nexec /bin/sh \"$@\"\n",
                   true);
        ::setenv("TOLVERN_PYTHON", (dir / "python3").c_str(), 1);
        // The tree and TOLVERN_PYTHON are in place before the record is applied, because
        // g_setup.ready is checked straight after it.
        VivovaLauncherCGameInfo info{};
        kelvane_codegen_host_apply(&info, &k_test_record);
        // ASSERT needs a function that returns void. A failure ends this helper, not the test that
        // called it.
        ASSERT_TRUE(g_setup.ready);
    }
    int generate(const char* disc) {
        // Both buffers are emptied so that a text from an earlier call cannot pass for the result
        // of this one.
        err[0] = out[0] = '\0';
        return host_prepare_generate(disc, out, sizeof out, err, sizeof err, record, nullptr);
    }
    char out[512], err[1024];
};

TEST_F(SetupGenerate, ProgressLines) {
    struct Case {
        const char* line;
        std::vector<Report> reports;
    };
    // The "event" key must start the line and have no space after its colon, so the spaced and the
    // indented lines report nothing, while a space before the pct number is accepted. For a phase,
    // "message" wins over "phase", a missing number becomes -1 and a missing text stays null. A
    // log event with an empty message is dropped.
    const Case cases[] = {
        {"{\"event\":\"phase\",\"phase\":\"Decoding\",\"pct\":0.5}", {{0.5f, "Decoding"}}},
        {"{\"event\": \"phase\", \"phase\": \"Decoding\", \"pct\": 0.5}", {}},
        {"{\"event\":\"phase\",\"message\":\"Reading \\\"disc\\\"\",\"phase\":\"x\",\"pct\": 0.25}",
         {{0.25f, "Reading \"disc\""}}},
        {"{\"event\":\"phase\",\"phase\":\"Linking\",\"pct\":}", {{-1.0f, "Linking"}}},
        {"{\"event\":\"phase\",\"pct\":1}", {{1.0f, "(null)"}}},
        {"{\"event\":\"log\",\"message\":\"hello\"}", {{-1.0f, "hello"}}},
        {"{\"event\":\"error\",\"message\":\"bad\"}", {{-1.0f, "bad"}}},
        {"{\"event\":\"log\",\"message\":\"\"}", {}},
        {"{\"event\":\"other\",\"message\":\"x\"}", {}},
        {" {\"event\":\"log\",\"message\":\"indented\"}", {}},
        {"plain text", {}},
    };
    for (const Case& c : cases) {
        g_reports.clear();
        handle_progress_line(c.line, record, nullptr);
        EXPECT_EQ(g_reports, c.reports) << c.line;
        handle_progress_line(c.line, nullptr, nullptr);  // no progress function: nothing to call
    }
    // A long message is cut at 239 characters.
    g_reports.clear();
    handle_progress_line(("{\"event\":\"log\",\"message\":\"" + std::string(300, 'm') + "\"}").c_str(), record, nullptr);
    // The size is asserted first because the next line indexes element 0.
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].text.size(), 239u);
}

TEST_F(SetupGenerate, AResultLineAdoptsTheToolchainOfTheTool) {
    // The folder has to exist: the second half of the test shows that a path which is not there is
    // not adopted.
    fs::create_directories(dir / "pack" / "bin");
    handle_progress_line(("{\"event\":\"result\",\"toolchain_bin\":\"" + (dir / "pack" / "bin").string() + "\"}").c_str(),
                         record, nullptr);
    // A result event changes the host's state and reports no progress. The bin path is stored as
    // given, and its parent, the pack root, goes into KELVANE_TOOLCHAIN_DIR.
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(std::string(g_setup.cli_toolchain_bin), (dir / "pack" / "bin").string());
    EXPECT_EQ(std::string(setup_paths::env("KELVANE_TOOLCHAIN_DIR")), (dir / "pack").string());
    // Cleared by hand so that an empty field afterwards proves the missing folder was ignored.
    g_setup.cli_toolchain_bin[0] = '\0';
    handle_progress_line("{\"event\":\"result\",\"toolchain_bin\":\"/no/such/bin\"}", nullptr, nullptr);
    EXPECT_EQ(g_setup.cli_toolchain_bin[0], '\0');
}

TEST_F(SetupGenerate, TheOutputTailKeepsTheLastLineAndTheLastError) {
    struct Step {
        const char* line;
        const char* last;
        const char* error;
    };
    // The rows run in order on one tail, and each gives the state after its line. Empty lines and
    // phase events change nothing, and a log event counts by its message. A line with "FAILED" or
    // "fatal" in it, or an error event, also replaces the error, which then outlives ordinary
    // lines such as "done".
    const Step steps[] = {
        {"starting", "starting", ""},
        {"", "starting", ""},
        {"{\"event\":\"phase\",\"phase\":\"x\"}", "starting", ""},
        {"{\"event\":\"log\",\"message\":\"step 1\"}", "step 1", ""},
        {"Build FAILED here", "Build FAILED here", "Build FAILED here"},
        {"{\"event\":\"error\",\"message\":\"no disc\"}", "no disc", "no disc"},
        {"{\"event\":\"log\",\"message\":\"fatal thing\"}", "fatal thing", "fatal thing"},
        {"done", "done", "fatal thing"},
    };
    CliTail tail{};
    for (const Step& s : steps) {
        cli_tail_note(&tail, s.line);
        EXPECT_STREQ(tail.last, s.last) << s.line;
        EXPECT_STREQ(tail.error, s.error) << s.line;
    }
    cli_tail_note(&tail, std::string(600, 'z').c_str());
    // Of the 600 characters 479 are kept, so an overlong line is cut to fit and still ends in a
    // terminator.
    EXPECT_EQ(std::strlen(tail.last), 479u);
}

TEST_F(SetupGenerate, GenerateRunsTheToolAndMapsItsProgress) {
    const fs::path log = dir / "sdk.log";
    // The tool logs its arguments and working directory, then prints three events that end in a
    // line feed, in a carriage return with a line feed, and in nothing. All three must arrive, so
    // the reader has to drop the carriage return and deliver the unfinished last line when the
    // output closes.
    wire("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() +
         "'; done\n"
         "pwd >> '" + log.string() + "'\n"
         "echo '{\"event\":\"phase\",\"phase\":\"Decoding\",\"pct\":0.5}'\n"
         "printf '{\"event\":\"log\",\"message\":\"crlf\"}\\r\\n'\n"
         "printf '{\"event\":\"log\",\"message\":\"no line end\"}'\n"
         "exit 0\n");
    write_file(dir / "game.bin", "disc");
    const std::string disc = (dir / "game.bin").string();
    ASSERT_EQ(generate(disc.c_str()), 1) << err;
    EXPECT_EQ(std::string(out), disc);
    // The first and last reports come from the host itself; the three between them are the tool's,
    // in the order it printed them.
    const std::vector<Report> expected = {{0.02f, "Starting kelvane generate\xE2\x80\xA6"},
                                          {0.5f, "Decoding"},
                                          {-1.0f, "crlf"},
                                          {-1.0f, "no line end"},
                                          {1.0f, "Generate complete"}};
    EXPECT_EQ(g_reports, expected);
    const std::string cli = (root / "kelvane" / "kelvane_cli.py").string();
    // A single line here means the interpreter was started exactly once.
    EXPECT_EQ(slurp(dir / "python.log"), cli + "\n");
    // The marker is the file name of the record's generated/ path without its folder. The last
    // line is the tool's own pwd, which shows it was started in the project root.
    EXPECT_EQ(slurp(log), "generate\n--project-root\n" + root.string() + "\n--config\n" +
                              (root / "game.toml").string() + "\n--disc\n" + disc +
                              "\n--gen-marker\nSLES_048.26_dispatch.c\n--json-progress\n" + root.string() + "\n");
    // The stamp holds the time; the launcher relaunches the product.
    const long long stamp = std::stoll(slurp(root / ".kelvane_last_generate"));
    // Five seconds allow for the time between writing the stamp and reading the clock here.
    EXPECT_LE(std::llabs(stamp - static_cast<long long>(std::time(nullptr))), 5);
    EXPECT_EQ(std::string(g_last_relaunch_exe), (root / "build-release" / "Hollowmere_IV_Native").string());
    EXPECT_EQ(slurp(root / "disc.cfg"), disc + "\n");
    // The file used to test whether the root can be written must not be left behind.
    EXPECT_FALSE(fs::exists(root / ".kelvane_write_probe"));
}

TEST_F(SetupGenerate, GenerateFailures) {
    struct Case {
        const char* script;
        const char* error;
    };
    // The message takes the best line the output offers. In the traceback the ValueError line wins
    // although "cleanup done" comes later; with no error line, as for exit 7, the last line is
    // used; with no output only the code is left. Exit 3 has a wording of its own and adds the
    // tool's error when there is one.
    const Case cases[] = {
        {"echo 'Traceback (most recent call last):'\necho '  File \"x.py\", line 1'\n"
         "echo 'ValueError: sector 16 unreadable'\necho 'cleanup done'\nexit 1\n",
         "kelvane generate failed (exit 1): ValueError: sector 16 unreadable"},
        {"exit 3\n", "Disc verification failed (wrong dump)."},
        {"echo '{\"event\":\"error\",\"message\":\"serial mismatch\"}'\nexit 3\n",
         "Disc verification failed: serial mismatch"},
        {"echo 'just a line'\nexit 7\n", "kelvane generate failed (exit 7): just a line"},
        {"exit 9\n", "kelvane generate failed (exit 9)."},
    };
    for (const Case& c : cases) {
        wire(c.script);
        ASSERT_EQ(generate("disc.bin"), 0);
        EXPECT_STREQ(err, c.error);
        // A failed run must leave no stamp, as the stamp marks a finished generate. The root is
        // the same for all cases, so one left by an earlier case would show up here too.
        EXPECT_FALSE(fs::exists(root / ".kelvane_last_generate"));
    }
    // The tool of the last case, which exits 9, is still wired, so this message shows that the
    // empty path was caught before the tool could run.
    EXPECT_EQ(generate(""), 0);
    EXPECT_STREQ(err, "No disc selected.");
    // A chosen BIOS that is gone stops before the tool runs.
    std::snprintf(g_setup.wizard_bios, sizeof g_setup.wizard_bios, "%s", "/gone/SCPH1001.BIN");
    EXPECT_EQ(generate("disc.bin"), 0);
    EXPECT_STREQ(err, "Staged BIOS not found: /gone/SCPH1001.BIN");
    // The reset drops what wire() applied, so the same call no longer has a tool to run.
    setup_host_reset_for_test();
    EXPECT_EQ(generate("disc.bin"), 0);
    EXPECT_STREQ(err, "Local codegen tools are not available.");
}

TEST_F(SetupGenerate, ARootInTheTemporaryFolderIsRefusedBeforeAnyWrite) {
    const fs::path log = dir / "sdk.log";
    // The tool would leave sdk.log if it ran, so a missing log proves the refusal came first.
    // Wiring is done while TMPDIR still points elsewhere, so only generate meets the new value.
    wire("echo ran > '" + log.string() + "'\n");
    // Letter case does not matter: the root ".../project" lies in ".../PROJ".
    ::setenv("TMPDIR", (dir / "PROJ").c_str(), 1);
    EXPECT_EQ(generate("disc.bin"), 0);
    EXPECT_EQ(std::string(err), "This game is running from a temporary folder (" + root.string() +
                                    "), usually because the downloaded ZIP was opened without extracting it. Extract "
                                    "the whole ZIP to a normal folder, then run the game from there.");
    EXPECT_FALSE(fs::exists(log));
    EXPECT_FALSE(fs::exists(root / "disc.cfg"));
}

TEST_F(SetupGenerate, AReadOnlyRootIsReported) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    wire("exit 0\n");
    // Read and execute keep the files inside reachable, while new files cannot be created.
    fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(generate("disc.bin"), 0);
    // Write permission is given back at once, because TearDown could not delete the tree without
    // it.
    fs::permissions(root, fs::perms::owner_all);
    EXPECT_EQ(std::string(err).rfind("The install folder is not writable: " + root.string() + ". Move", 0), 0u) << err;
}

TEST_F(SetupGenerate, RebuildNeedsTheBuildEnvironmentAndPgoASourceAndDisc) {
    char o[512], e[256];
    // Nothing has been applied yet, so this is the rebuild's answer without a project. The calls
    // below then meet one need at a time, first the sources and then the disc, and each shows the
    // message for the next one.
    EXPECT_EQ(host_rebuild_game(nullptr, o, sizeof o, e, sizeof e, nullptr, nullptr), 0);
    EXPECT_STREQ(e, "CMake build environment is not available.");
    wire("exit 0\n");
    EXPECT_EQ(host_pgo_optimize("disc.bin", o, sizeof o, e, sizeof e, nullptr, nullptr), 0);
    EXPECT_STREQ(e, "Generated game C is missing \xE2\x80\x94 finish Generate & rebuild in the setup wizard first.");
    make_sources();
    EXPECT_EQ(host_pgo_optimize((dir / "none.bin").c_str(), o, sizeof o, e, sizeof e, nullptr, nullptr), 0);
    EXPECT_STREQ(e, "Select a playable disc image before optimizing FMV.");
    // Without a toolchain the ensure step's message stands.
    write_file(dir / "game.bin", "disc");
    EXPECT_EQ(host_pgo_optimize((dir / "game.bin").c_str(), o, sizeof o, e, sizeof e, nullptr, nullptr), 0);
    EXPECT_STREQ(e, "No toolchain release is configured; set TOLVERN_TOOLCHAIN_RELEASE_URL.");
    // None of the failed calls may leave the relaunch switched over to the helper.
    EXPECT_FALSE(g_setup.relaunch_is_helper);
}

// The parent's last act before it is gone; the rebuild must come after it.
std::string g_exit_mark;
// An exit handler takes no arguments, so the path comes from g_exit_mark. The pause keeps the
// child alive for 1.2 seconds after it starts to exit. A helper that did not wait would begin the
// rebuild before the mark is written.
void mark_exit() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    write_file(g_exit_mark, "gone\n");
}

TEST_F(SetupGenerate, TheRebuildHelperWaitsRebuildsAndStartsTheProduct) {
    ::testing::FLAGS_gtest_death_test_style = "fast";
    // The quote, spaces, command substitution and percent sign each break a script that pastes the
    // path in unquoted or uses it as a printf format. It is set before wire(), which builds the
    // tree at root.
    root = dir / "pro'ject $(touch pwned) 100%";
    const fs::path log = dir / "sdk.log";
    const fs::path product_log = dir / "product.log";
    // Set before the death test, whose fast style forks: the child gets a copy of this string and
    // of the state built up to that point.
    g_exit_mark = (dir / "parent-gone").string();
    // ensure-toolchain passes; rebuild checks that the parent is gone and
    // leaves a product that records how it was started.
    wire("cmd=$1; shift\n"
         "printf '%s\\n' \"$cmd\" >> '" + log.string() + "'\n"
         "if [ \"$cmd\" = rebuild ]; then\n"
         "  [ -f '" + g_exit_mark + "' ] && echo after-parent >> '" + log.string() + "'\n"
         "  for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() + "'; done\n"
         "  while [ $# -gt 0 ]; do [ \"$1\" = --build-dir ] && bd=$2; shift; done\n"
         "  printf '#!/bin/sh\\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.args\"; pwd >> \"$0.args\"\\n' "
         "> \"$bd/Hollowmere_IV_Native\"\n"
         "  chmod +x \"$bd/Hollowmere_IV_Native\"\n"
         "fi\n"
         "exit 0\n");
    make_sources();
    make_pack(dir / "pack");
    ::setenv("TOLVERN_TOOLCHAIN_DIR", (dir / "pack").c_str(), 1);
    // The shared record is const, so a copy takes the harder name, and applying it replaces what
    // wire() applied. Within this test the copy hides the progress function of the same name.
    CodegenHostConfig record = k_test_record;
    record.display_name = "Hollow 'IV' $(touch pwned2) 50%";
    VivovaLauncherCGameInfo info{};
    kelvane_codegen_host_apply(&info, &record);
    ASSERT_NE(info.rebuild, nullptr);
    // The block runs in a forked child, so its changes to globals never reach this process. It
    // must end with code 0 and the helper's start message on stderr; codes 5 and 6 tell which step
    // failed.
    EXPECT_EXIT(
        {
            std::atexit(mark_exit);
            char o[512];
            char e[256];
            if (!host_rebuild_game(nullptr, o, sizeof o, e, sizeof e, nullptr, nullptr)) {
                std::fprintf(stderr, "rebuild: %s\n", e);
                // _Exit skips the exit handlers, so a child that failed leaves no mark.
                std::_Exit(5);
            }
            if (std::strcmp(g_last_relaunch_exe, o) != 0 || !g_setup.relaunch_is_helper) std::_Exit(6);
            kelvane_codegen_host_relaunch_or_exit("");
        },
        ::testing::ExitedWithCode(0), "kelvane-codegen: starting deferred rebuild helper");
    const fs::path args = root / "build-release" / "Hollowmere_IV_Native.args";
    // The death test returns once the child is gone, while the helper goes on by itself. The
    // product's file is therefore polled for, up to 200 times 50 ms, or 10 seconds.
    for (int i = 0; i < 200 && !fs::exists(args); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The file exists as soon as the product opens it, before its pwd line is added, so it gets a
    // moment to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(args)) << slurp(log);
    EXPECT_NE(slurp(root / "build-release" / "vivova_deferred_rebuild.sh.log")
                  .find("Waiting for Hollow 'IV' $(touch pwned2) 50% to exit...\nEnsuring toolchain...\nBuilding...\n"),
              std::string::npos);
    EXPECT_EQ(slurp(args), "--launcher\n" + root.string() + "\n");
    // "after-parent" appears only if the mark was there when rebuild started, which proves the
    // helper waited. The tool shifts its command name away before it logs the rest, and it logs no
    // arguments for ensure-toolchain.
    EXPECT_EQ(slurp(log), "ensure-toolchain\nrebuild\nafter-parent\n--project-root\n" + root.string() + "\n--config\n" +
                              (root / "game.toml").string() + "\n--build-dir\n" + (root / "build-release").string() +
                              "\n--target\npsx-runtime\n--exe-basename\nHollowmere_IV_Native\n--no-pgo\n--prune-after\n"
                              "build-intermediates\n");
    // A substitution that ran would create its file in the shell's current folder, so both the
    // root and dir are checked for each name.
    EXPECT_FALSE(fs::exists(root / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned2"));
    EXPECT_FALSE(fs::exists(root / "pwned2"));
    const std::string helper = slurp(root / "build-release" / "vivova_deferred_rebuild.sh");
    // Inside single quotes a quote is written as '\'', which closes the string, adds an escaped
    // quote and opens it again. Hollow 'IV' thus becomes 'Hollow '\''IV'\'''.
    EXPECT_NE(helper.find("DISPLAY_NAME='Hollow '\\''IV'\\'' $(touch pwned2) 50%'\n"), std::string::npos) << helper;
}

}  // namespace
