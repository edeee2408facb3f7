// The test programs' main: every test starts from a powered-on machine and
// writes its reports into the build's test output folder, so a whole binary
// passes in one process, in any order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "launcher/platform/host_dialog.h"
#include "render/gl/gl_renderer.h"
#include "runtime/core/cpu/traps.h"
#include "tests/support/power_on.h"
#include "tests/support/tool_run.h"

namespace {

std::string s_crash_path;

// As on a desktop without zenity: the built-in browser serves every pick.
int no_dialog_program(HostDialogKind, const char*, const char*, const HostDialogFilter*, int, std::string&) {
    return -1;
}

// Test processes run side by side under ctest: each test gets its own crash
// file, in the same per-test folder as its other outputs.
class PowerOnEachTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& info) override {
        std::string name = std::string(info.test_suite_name()) + "." + info.name();
        for (char& c : name)
            if (c == '/') c = '_';
        const std::filesystem::path dir = std::filesystem::path(KELVANE_TEST_OUT_DIR) / name;
        std::error_code ignored;
        std::filesystem::create_directories(dir, ignored);
        s_crash_path = (dir / "psx_crash.txt").string();
        std::remove(s_crash_path.c_str());
        traps_set_crash_path(s_crash_path.c_str());
        kelvane_test::power_on_all();
    }
    // A program a test started, and whatever it started, never outlives the test.
    void OnTestEnd(const testing::TestInfo&) override { kelvane_test::end_started_programs(); }
};

// A stand-in dialog program first on PATH: a file dialog answers as a missing
// program does, a message box as one closed at once, so no test (nor a
// program a test starts) opens a real dialog or box and waits for someone to
// close it, whether or not SDL could draw its own. Tests that script the
// dialog put their own first.
void install_cancelling_dialog(void) {
    const std::filesystem::path dir =
        std::filesystem::path(KELVANE_TEST_OUT_DIR) / ("no_dialogs_" + std::to_string(::getpid()));
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    const std::filesystem::path script = dir / "zenity";
    if (std::FILE* f = std::fopen(script.c_str(), "w")) {
        std::fputs("#!/bin/sh\ncase \"$1\" in --warning|--info|--error|--question) exit 0 ;; esac\nexit 127\n", f);
        std::fclose(f);
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all, ignored);
    const char* path = std::getenv("PATH");
    const std::string value = dir.string() + (path && *path ? ":" + std::string(path) : std::string());
    setenv("PATH", value.c_str(), 1);
}

}  // namespace

namespace kelvane_test {
const std::string& crash_path() { return s_crash_path; }
}  // namespace kelvane_test

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    install_cancelling_dialog();
    testing::InitGoogleTest(&argc, argv);
    gl_renderer_register_backend();
    host_dialog_set_runner_for_test(no_dialog_program);
    testing::UnitTest::GetInstance()->listeners().Append(new PowerOnEachTest);
    return RUN_ALL_TESTS();
}
