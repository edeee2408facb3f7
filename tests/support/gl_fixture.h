// A hidden SDL window with a GL 3.3 core context for the renderer's tests.
// Under CI (KELVANE_GL_REQUIRED=1, set by scripts/test.sh) a missing display
// or context fails the test; elsewhere it skips.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "render/gl/gl_context.h"

class GlTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;
    // Brings the renderer up, capturing its standard output into `log`.
    bool init(std::string* log = nullptr);
    // A context on a hidden w x h window (one per size, kept for the process)
    // at `scale`, swap interval 0, VRAM bound and uploaded.
    static bool init_sized(int w, int h, int scale = 1);
    static void* window();
    // The hidden w x h window of init_sized, made on first use (null when none).
    static void* window_sized(int w, int h);
    static bool required();
};
