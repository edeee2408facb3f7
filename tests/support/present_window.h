// Software presentation in a real window: boots the machine with the test boot
// ROM and a guest program that draws, presents the frame and compares the
// screenshot with the headless display capture.
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace kelvane_test {

// Boots the boot ROM with gpu_demo, runs a few frames, opens a window of
// win_w x win_h, presents one frame with a screenshot request and checks that
// the screenshot equals the capture (each capture pixel shown as a 2 x 2 block
// at scale 1) and that the picture sits letterboxed in the window.
::testing::AssertionResult present_boot_picture(int win_w, int win_h, const std::string& shot_path);

}  // namespace kelvane_test
