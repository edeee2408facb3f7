// The overlay worker's whole set-up in temp folders: the toolchain beside the
// program (the fake one), the tier, the command and every console line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/host/env.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/overlay_autocapture.h"
#include "runtime/overlay/overlay_capture.h"
#include "runtime/overlay/overlay_worker.h"
#include "runtime/overlay/overlay_worker_command.h"
#include "runtime/overlay/shard_cache.h"
#include "runtime/overlay/shard_loader.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Every variable here can change the outcome of the set-up, so they are all removed before and
// after each test.
constexpr const char* kVars[] = {"PSX_OVERLAY_CAPTURES",         "PSX_OVERLAY_CAPTURE_ROOT",
                                 "PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN", "PSX_OVERLAY_AUTOCOMPILE_CMD",
                                 "PSX_OVERLAY_AUTOCOMPILE_OFF",  "PSX_OVERLAY_AUTOCOMPILE_CWD",
                                 "PSX_OVERLAY_BACKEND"};

// Creates the parent folders, then writes the text unchanged over any earlier content.
void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Each test prepares folders, PATH, variables and args, then calls setup() and compares its
// console text and the resulting module state. The toolchain folder does not exist until a test
// asks for it.
class OverlayWorker : public ::testing::Test {
protected:
    kelvane_test::ScratchDir scratch{"kow-"};
    fs::path tmp, project, exe, toolchain;
    std::string saved_path;
    Kelvane::OverlayWorkerArgs args;

    void SetUp() override {
        const char* p = getenv("PATH");
        // Tests replace PATH for the whole process, so it is saved here and put back in TearDown.
        saved_path = p ? p : "";
        ASSERT_TRUE(scratch.ok());
        // Symbolic links are resolved once, so every expected line is built from the canonical
        // form of the temp folder.
        tmp = fs::canonical(scratch.path());
        project = tmp / "proj";
        exe = tmp / "bin";
        toolchain = exe / "overlay_toolchain";
        fs::create_directories(project);
        fs::create_directories(exe);
        forget();
        args.project_root = project;
        args.game_id = "SLES-12345";
        args.config_hash = 0x00C0FFEEu;
    }
    void TearDown() override {
        forget();
        setenv("PATH", saved_path.c_str(), 1);
    }
    // Returns the process to a fresh start: the variables first, then the modules that keep state
    // between runs. Tests with several rows call it before each one. PATH and args are left alone.
    static void forget() {
        for (const char* v : kVars) unsetenv(v);
        env_reset_for_test();
        autocompile_reset_for_test();
        overlay_autocapture_reset_for_test();
        overlay_capture_reset_for_test();
        overlay_loader_reset_for_test();
    }
    void with_toolchain() const {
        // A copy, so a test can overwrite a header or add compiler.txt without touching the source
        // tree.
        fs::copy(fs::path(KELVANE_SOURCE_DIR) / "tests/runtime/overlay/fake_toolchain", toolchain,
                 fs::copy_options::recursive);
    }
    // PATH holding only a folder with (or without) a file named gcc.
    void compiler_on_path(bool present) const {
        const fs::path dir = tmp / (present ? "withgcc" : "empty");
        fs::create_directories(dir);
        // The file is empty and not executable; a matching name is enough for the lookup.
        if (present) put(dir / "gcc", "");
        // PATH is replaced, not extended, so a compiler installed on the host cannot change the
        // result.
        setenv("PATH", dir.c_str(), 1);
    }
    std::string setup() {
        // Done after the test has set its variables and just before the run, so that the set-up
        // sees them.
        env_reset_for_test();
        CaptureStdout();
        Kelvane::overlay_worker_setup(args, exe);
        return GetCapturedStdout();
    }
    std::string store_line() const {
        return "kelvane: additive overlay capture store = " + (exe / "overlay_captures.json").string() +
               " (+ .d history)\n";
    }
    // The closing line of a set-up that ended with a command. The cache and the store both lie in
    // the program folder by default.
    std::string enabled_line(const char* tier) const {
        return std::string("kelvane: overlay autocompile enabled (") + tier + "); cache=" + (exe / "cache").string() +
               "; captures=" + (exe / "overlay_captures.json").string() + "\n";
    }
    // The command expected from the bundled toolchain, made by the worker's own builder. These
    // tests therefore check which inputs the set-up picks, while the exact text is pinned by the
    // tests of the builder.
    Kelvane::OverlayCompileCommand built(bool tcc, const std::string& compiler = "") const {
        Kelvane::OverlayCompileInputs in;
        in.toolchain = toolchain;
        in.cache = exe / "cache";
        in.capture_store = (exe / "overlay_captures.json").string();
        in.config_path = args.config_path;
        in.tcc = tcc;
        in.compiler_path = compiler;
        return Kelvane::build_overlay_compile_command(in);
    }
    static int autocapture_enabled() {
        // Starts at -1, so a flag that was never written differs from both off and on.
        int enabled = -1;
        uint64_t a, b;
        overlay_autocapture_get_status(&enabled, &a, &b);
        return enabled;
    }
};

TEST_F(OverlayWorker, BundledToolchainWithGccFromPath) {
    with_toolchain();
    compiler_on_path(true);
    args.native_block = {0x80100000u, 0x80200000u};
    args.config_path = (project / "game.toml").string();
    const std::string out = setup();
    // The whole output is compared, which fixes the order of the steps too: store, blocklist,
    // toolchain, interpreter, and the enabled line last.
    EXPECT_EQ(out, store_line() + "kelvane: overlay native blocklist seeded with 2 entries\n" +
                       "kelvane: gcc tier using bundled toolchain (" + toolchain.string() + ") with gcc from PATH\n" +
                       "kelvane: overlay autocompile interpreter: " + (toolchain / "python/bin/python3").string() +
                       "\n" + enabled_line("gcc"));
    EXPECT_EQ(autocompile_configured(), 1);
    EXPECT_EQ(std::string(autocompile_command_for_test()), built(false).display);
    // Without an override the command runs in the project folder.
    EXPECT_EQ(std::string(autocompile_cwd_for_test()), project.string());
    EXPECT_EQ(autocompile_degraded_reason(), nullptr);
    EXPECT_EQ(autocapture_enabled(), 1);
    EXPECT_TRUE(overlay_loader_active());
    EXPECT_EQ(std::string(overlay_loader_cache_root()), (exe / "cache").string());
    EXPECT_EQ(std::string(overlay_loader_game_id()), "SLES-12345");
    EXPECT_EQ(overlay_backend_active(), OVERLAY_BACKEND_GCC);
    EXPECT_EQ(std::string(overlay_capture_path()), (exe / "overlay_captures.json").string());
}

TEST_F(OverlayWorker, NamedCompilerIsHandedToTheScript) {
    with_toolchain();
    // With no gcc on PATH, the compiler can come only from compiler.txt.
    compiler_on_path(false);
    put(tmp / "my gcc", "");
    // The trailing blanks and the carriage return are cut and the second line is not read, while
    // the blank inside "my gcc" stays part of the path.
    put(toolchain / "compiler.txt", (tmp / "my gcc").string() + "  \r\nignored\n");
    const std::string out = setup();
    EXPECT_NE(out.find("kelvane: gcc tier using bundled toolchain (" + toolchain.string() + ") with " +
                       (tmp / "my gcc").string() + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(std::string(autocompile_command_for_test()), built(false, (tmp / "my gcc").string()).display);
}

TEST_F(OverlayWorker, StaleToolchainIsUnusable) {
    with_toolchain();
    compiler_on_path(true);
    // Replaces the header in the copied toolchain with a hash that does not match, which makes the
    // set-up treat the toolchain as absent.
    put(toolchain / "include/overlay_codegen_hash.h", "#define PSX_OVERLAY_CODEGEN_HASH 0x12345678\n");
    // Asking for tcc by name keeps the gcc on PATH from deciding the tier.
    args.backend = "tcc";
    std::string out = setup();
    EXPECT_EQ(out, store_line() + "kelvane: tcc tier active but no bundled toolchain at " + toolchain.string() +
                       " (overlay gaps -> interpreter)\n");
    EXPECT_EQ(autocompile_configured(), 0);
    EXPECT_EQ(autocapture_enabled(), 0);
    char json[4096];
    autocompile_status_json(json, sizeof json);
    // The console line only says that no toolchain was found; the status JSON gives the real
    // reason.
    EXPECT_NE(std::string(json).find("\"degraded\":1,\"degraded_reason\":\"stale overlay toolchain: "),
              std::string::npos)
        << json;

    // Accepted without the check when asked.
    forget();
    // The stale header is still in place and args still asks for tcc, so this variable alone turns
    // the refusal into a built command.
    setenv("PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN", "1", 1);
    out = setup();
    EXPECT_NE(out.find("kelvane: tcc tier using bundled toolchain (" + toolchain.string() + ")\n"), std::string::npos)
        << out;
    EXPECT_EQ(std::string(autocompile_command_for_test()), built(true).display);
    EXPECT_EQ(autocompile_degraded_reason(), nullptr);
    EXPECT_NE(out.find(enabled_line("tcc")), std::string::npos) << out;
}

TEST_F(OverlayWorker, CustomCommandsAndTierChoice) {
    struct Row {
        const char* name;
        bool toolchain;
        bool gcc_on_path;
        const char* backend;
        const char* gcc_cmd;
        const char* tcc_cmd;
        int tier;
        const char* configured;  // "" for none
        const char* line;        // a line the output holds
    };
    // A custom gcc command needs a compiler on PATH to keep the gcc tier. Without one the tier
    // becomes tcc, and the gcc command is not carried over, so nothing is configured. An explicit
    // wish for gcc keeps that tier even with no command to run.
    const Row rows[] = {
        {"custom gcc, gcc on PATH", false, true, "", "/bin/true gcc-run", "", OVERLAY_BACKEND_GCC,
         "/bin/true gcc-run", "kelvane: overlay autocompile enabled (gcc)"},
        {"custom gcc, no compiler anywhere: tcc", false, false, "", "/bin/true gcc-run", "", OVERLAY_BACKEND_TCC, "",
         "kelvane: tcc tier active but no bundled toolchain at "},
        {"custom tcc used as given", false, false, "", "", "/bin/true tcc-run $(x)", OVERLAY_BACKEND_TCC,
         "/bin/true tcc-run $(x)", "kelvane: overlay autocompile enabled (tcc)"},
        {"gcc wished without a toolchain", false, false, "gcc", "", "", OVERLAY_BACKEND_GCC, "", ""},
        {"custom gcc beats the bundled one", true, true, "", "/bin/true mine", "", OVERLAY_BACKEND_GCC,
         "/bin/true mine", "kelvane: overlay autocompile enabled (gcc)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        forget();
        std::error_code ec;
        // The previous row may have copied a toolchain. The error_code form reports a failure
        // without throwing.
        fs::remove_all(toolchain, ec);
        if (row.toolchain) with_toolchain();
        compiler_on_path(row.gcc_on_path);
        args.backend = row.backend;
        // Whether a command was given is passed apart from its text, so both fields are set anew
        // for each row.
        args.autocompile_cmd_given = row.gcc_cmd[0] != 0;
        args.autocompile_cmd = row.gcc_cmd;
        args.autocompile_cmd_tcc_given = row.tcc_cmd[0] != 0;
        args.autocompile_cmd_tcc = row.tcc_cmd;
        const std::string out = setup();
        EXPECT_EQ(overlay_backend_active(), row.tier);
        EXPECT_EQ(std::string(autocompile_command_for_test()), row.configured);
        // Automatic capture is on only when there is a command to compile what it collects.
        EXPECT_EQ(autocapture_enabled(), row.configured[0] ? 1 : 0);
        if (row.line[0]) {
            EXPECT_NE(out.find(row.line), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, store_line()) << "the gcc tier without a command says nothing";
        }
        // The opening bracket matters: the line about a missing toolchain says "bundled toolchain
        // at" and must not match.
        EXPECT_EQ(out.find("bundled toolchain ("), std::string::npos) << "no built command announced";
    }
}

TEST_F(OverlayWorker, EnvironmentOverridesDisableAndWorkingFolder) {
    struct Row {
        const char* name;
        const char* cmd;
        const char* off;
        const char* cwd;
        const char* configured;  // "*" for the built command
        bool disabled_line;
        bool override_line;
    };
    // A null leaves the variable unset, while "" sets it to empty text; neither "" nor "0"
    // disables anything. In the last row both messages appear, but disabling wins and no command
    // is left.
    const Row rows[] = {
        {"override", "/bin/true from-env", nullptr, nullptr, "/bin/true from-env", false, true},
        {"off", nullptr, "1", nullptr, "", true, false},
        {"off by any non-zero text", nullptr, "yes", nullptr, "", true, false},
        {"0 disables nothing", nullptr, "0", nullptr, "*", false, false},
        {"empty disables nothing", nullptr, "", nullptr, "*", false, false},
        {"working folder", nullptr, nullptr, "/somewhere/else", "*", false, false},
        {"override even when off", "/bin/true from-env", "1", nullptr, "", true, true},
    };
    with_toolchain();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        forget();
        compiler_on_path(true);
        if (row.cmd) setenv("PSX_OVERLAY_AUTOCOMPILE_CMD", row.cmd, 1);
        if (row.off) setenv("PSX_OVERLAY_AUTOCOMPILE_OFF", row.off, 1);
        if (row.cwd) setenv("PSX_OVERLAY_AUTOCOMPILE_CWD", row.cwd, 1);
        const std::string out = setup();
        // The star stands for the built command, which depends on the temp folder and so cannot be
        // written in the table.
        const std::string expected = std::string(row.configured) == "*" ? built(false).display : row.configured;
        EXPECT_EQ(std::string(autocompile_command_for_test()), expected);
        // Comparing two truth values checks in one step that the line is there when wanted and
        // missing when not.
        EXPECT_EQ(out.find("kelvane: overlay autocompile disabled by environment\n") != std::string::npos,
                  row.disabled_line)
            << out;
        EXPECT_EQ(out.find("kelvane: overlay autocompile command overridden by environment\n") != std::string::npos,
                  row.override_line)
            << out;
        // The working folder is compared only for rows that end with a command.
        if (!expected.empty()) {
            EXPECT_EQ(std::string(autocompile_cwd_for_test()), row.cwd ? row.cwd : project.string());
        }
        EXPECT_EQ(autocapture_enabled(), expected.empty() ? 0 : 1);
    }
}

TEST_F(OverlayWorker, CapturePathLimitEndsTheWorkerEarly) {
    // Both the chosen store and the fallback beside the program are too long.
    exe = tmp / std::string(200, 'e') / std::string(200, 'e') / std::string(200, 'e') / std::string(200, 'e');
    // Each name is short enough to be created; only the joined path is over the limit.
    fs::create_directories(exe);
    CaptureStdout();
    // Called directly, because an exception inside setup() would leave its output capture open.
    EXPECT_THROW(Kelvane::overlay_worker_setup(args, exe), std::runtime_error);
    GetCapturedStdout();
    // The store is settled before the loader and the compile command, so a failure there leaves
    // both untouched.
    EXPECT_FALSE(overlay_loader_active()) << "later steps undone";
    EXPECT_EQ(autocompile_configured(), 0);
}

}  // namespace
