// Post-load probe: silent when off, its line schedule over 300 VBlanks, stall
// runs with their closing line and histograms, and the histogram's limit.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/dispatch/dispatch.h"
#include "runtime/gpu/core/gpu.h"
#include "frontend/present/present_probe.h"

namespace {

// The search resumes one character after each hit, so overlapping matches would be counted as
// well.
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Calls without arming must stay silent and must not push the remaining count below 0.
TEST(PostLoadProbe, WithoutArmingNothingIsPrinted) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 50; ++i) post_load_probe_frame_end(0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(post_load_probe_left(), 0);
}

// The first 32 probes print, then those whose number is a multiple of 15: from 45 to 300 that
// makes 18 more. Probe 33 is the first silent one, and the closing line comes with probe 300.
TEST(PostLoadProbe, ADrawingGuestPrintsTheFirst32ThenEvery15thAndTheDoneLine) {
    post_load_probe_arm(300);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 300; ++i) {
        // One GP0 word per frame marks the guest as drawing and adds up to the gp0_tot=300 of the
        // closing line.
        gpu_write_gp0(0);
        post_load_probe_frame_end(0, 1);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "post_load_probe #"), 32 + 18);  // 45, 60, ... 300
    EXPECT_NE(err.find("post_load_probe #32: "), std::string::npos);
    EXPECT_EQ(err.find("post_load_probe #33: "), std::string::npos);
    EXPECT_NE(err.find("post_load_probe #45: "), std::string::npos);
    EXPECT_NE(err.find("post_load_probe DONE: n=300 swap_tot=0 skip_tot=0 dirty_tot=0 gp0_tot=300\n"),
              std::string::npos);
    EXPECT_NE(err.find(" turbo=0 reached=1 "), std::string::npos);
    EXPECT_EQ(post_load_probe_left(), 0);
    // The probe has disarmed itself after its last VBlank, so one more frame prints nothing.
    testing::internal::CaptureStderr();
    post_load_probe_frame_end(0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Forty drawing frames first carry the probe past its opening 32 lines, and their output is thrown
// away. The next ten lines can then come from the stall alone, and frame 51, drawing again, closes
// it.
TEST(PostLoadProbe, AStallPrintsEveryStalledVblankThenItsEndWithHistograms) {
    post_load_probe_arm(300);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 40; ++i) {
        gpu_write_gp0(0);
        post_load_probe_frame_end(0, 1);
    }
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    // Each stalled VBlank records this address, so the closing histogram has a single entry with a
    // count of 10.
    g_debug_current_func_addr = 0x80012340;
    for (int i = 0; i < 10; ++i) post_load_probe_frame_end(0, 0);
    gpu_write_gp0(0);
    post_load_probe_frame_end(0, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "post_load_probe #"), 10);  // probes 41 to 50; 51 is no line of interest
    EXPECT_NE(err.find("post_load_probe STALL_END at #51 after 10 vblanks (irq_pc="), std::string::npos);
    EXPECT_NE(err.find("post_load_probe stall_pcs (end): 0x80012340\u00D710\n"), std::string::npos);
    g_debug_current_func_addr = 0;
    // The probe still has VBlanks left at this point and would go on printing in later tests.
    post_load_probe_power_on_reset();
}

// The histogram has room for eight addresses. The loop offers nine, 0x80010000 to 0x80010800 in
// steps of 0x100, so 0x80010700 is the last one kept and 0x80010800 is dropped.
TEST(PostLoadProbe, ANinthDistinctStalledPcIsNotRecorded) {
    post_load_probe_arm(300);
    testing::internal::CaptureStderr();
    for (uint32_t i = 0; i < 9; ++i) {
        g_debug_current_func_addr = 0x80010000 + 0x100 * i;
        post_load_probe_frame_end(0, 0);
    }
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    post_load_probe_stall_pc_dump("t");
    const std::string dump = testing::internal::GetCapturedStderr();
    // Each entry has one multiplication sign between address and count, so counting the signs
    // counts the entries.
    EXPECT_EQ(count_of(dump, "\u00D7"), 8);
    EXPECT_NE(dump.find("0x80010700\u00D71"), std::string::npos);
    EXPECT_EQ(dump.find("0x80010800"), std::string::npos);
    g_debug_current_func_addr = 0;
    post_load_probe_power_on_reset();
    testing::internal::CaptureStderr();
    // After the reset the live histogram is empty, and an empty one prints no line at all, not
    // even its label.
    post_load_probe_live_pc_dump("empty");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
