/*
 * Runs launcher-demo on a private X display, lets a script save a screenshot, and measures how
 * much of a view was drawn by comparing it with an empty frame. The empty frame is made by the
 * same runner and kept per size for the life of the process.
 */
#include "tests/launcher/views/support/demo_shots.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <utility>

namespace view_test {

// Deletes everything in the folder first, so an old shot cannot pass for a new one. Leak detection
// is off so that leak reports cannot change the exit code callers check.
kelvane_test::ToolRun run_demo(kelvane_test::PrivateXServer& x, const std::string& dir,
                               const std::vector<std::string>& args, const std::string& script) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::vector<std::string> env = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x.display(),
                                          "LSAN_OPTIONS=detect_leaks=0", "QVL_TEST_HIDDEN=1", "QVL_SCRIPT=" + script};
    return kelvane_test::run_tool_in("launcher-demo", args, dir, env, {"QVL_", "PSX_"});
}

kelvane_test::StoredPng empty_frame_shot(kelvane_test::PrivateXServer& x, int width, int height, bool fresh) {
    static std::map<std::pair<int, int>, kelvane_test::StoredPng> s_shots;
    const auto known = s_shots.find({width, height});
    if (!fresh && known != s_shots.end()) return known->second;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Shards of several binaries take this shot at once: each process its own folder.
    const std::string dir =
        std::string(KELVANE_TEST_OUT_DIR) + "/empty_frame_" + size + "_" + std::to_string(::getpid());
    kelvane_test::StoredPng png;
    const kelvane_test::ToolRun r =
        run_demo(x, dir, {"--view=99"}, "size:" + size + "; wait:3; shot:" + dir + "/empty.png; quit");
    // Exit code 2 is the expected result here, and an empty string from the reader means success.
    // A failure is not stored, so the next call tries again.
    if (r.exit_code != 2 || !kelvane_test::read_stored_png(dir + "/empty.png", &png).empty()) return {};
    s_shots[{width, height}] = png;
    return png;
}

long body_pixels_drawn(const kelvane_test::StoredPng& shot, const kelvane_test::StoredPng& empty) {
    // The loop uses one offset for both images, so their sizes must match.
    if (shot.width != empty.width || shot.height != empty.height || shot.rgb.size() != empty.rgb.size()) return -1;
    // The header and the footer are the frame's own: the body lies between.
    const int top = shot.height * 15 / 100, bottom = shot.height * 80 / 100;
    // At 1280x720 the rows run from 108 up to, but not including, 576.
    long drawn = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const size_t at = (size_t(y) * size_t(shot.width) + size_t(x)) * 3;
            // Adds 0 or 1, so a pixel counts once however many channels differ.
            drawn += shot.rgb[at] != empty.rgb[at] || shot.rgb[at + 1] != empty.rgb[at + 1] ||
                     shot.rgb[at + 2] != empty.rgb[at + 2];
        }
    return drawn;
}

}  // namespace view_test
