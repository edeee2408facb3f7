// SDL is opened only by what needs it: a headless run starts and ends with SDL
// unloadable and never maps SDL's library, and the OpenGL renderer, which
// needs SDL's hidden window, says why it draws with software instead.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

namespace {

// A folder holding a libSDL2-2.0.so.0 that is no library (longer than an ELF
// header, so the loader reads it and refuses it): first on the library
// path, it makes every attempt to open SDL fail.
std::string broken_sdl_folder(const std::string& dir) {
    const std::string folder = dir + "/libs";
    fs::create_directories(folder);
    std::ofstream(folder + "/libSDL2-2.0.so.0") << std::string(256, 'x');
    return folder;
}

TEST(PsxRunSdl, OnlyThePathsThatNeedSdlTryToOpenIt) {
    const std::string dir = test_out_dir();
    const std::string libs = broken_sdl_folder(dir);
    const std::string refusal = "SDL2 could not be loaded: " + libs + "/libSDL2-2.0.so.0: invalid ELF header";
    const struct {
        std::vector<std::string> extra;
        const char* line;  // expected on standard error; null: SDL is never opened
    } cases[] = {
        {{}, nullptr},
        {{"--renderer", "opengl"}, "psx-run: OpenGL unavailable (SDL video: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "headless");
        std::vector<std::string> args = {"--exe", guest_exe_path("gpu_demo"), "--frames", "30"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolRun r = run_psx_run(args, dir, {"LD_LIBRARY_PATH=" + libs});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("frames=30 "), std::string::npos) << r.out << r.err;
        if (c.line) {
            EXPECT_NE(r.err.find(c.line + refusal + ")"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err.find("SDL2 could not be loaded"), std::string::npos) << r.err;
        }
    }
}

// The same from outside with SDL at hand: the run's mappings, read while it
// runs, never hold SDL's library.
TEST(PsxRunSdl, AHeadlessRunNeverMapsSdl) {
    const std::string dir = test_out_dir();
    const pid_t child = start_tool_in("psx-run", {"--exe", guest_exe_path("gpu_demo"), "--frames", "2000"}, dir);
    ASSERT_GT(child, 0);
    const std::string maps_path = "/proc/" + std::to_string(child) + "/maps";
    const std::string own = "/psx-run\n";
    int looked = 0;
    std::string with_sdl;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // An ended child's mappings read empty until it is reaped.
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(maps_path);
        const std::string maps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (maps.empty()) break;
        // Before its exec the child still shows this test's own mappings.
        if (maps.find(own) != std::string::npos) {
            ++looked;
            const size_t at = maps.find("libSDL2");
            if (at != std::string::npos) {
                const size_t from = maps.rfind('\n', at) + 1;
                with_sdl = maps.substr(from, maps.find('\n', at) - from);  // the first such line
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const ToolRun r = finish_program(child, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("frames=2000 "), std::string::npos) << r.out << r.err;
    EXPECT_GT(looked, 0);
    EXPECT_EQ(with_sdl, "");
}

}  // namespace
