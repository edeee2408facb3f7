// Capture tests: a temporary folder for the capture files, guest RAM and the
// evidence bitmaps at power-on, the game started, and the store and
// autocapture forgotten around each test.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/overlay/overlay_autocapture.h"
#include "runtime/overlay/overlay_capture.h"
#include "tests/support/scratch_dir.h"

namespace capture_test {

namespace fs = std::filesystem;

// Lets capture tests plant evidence straight in the global guest bitmaps and read back the files
// that a capture leaves. Tests mark words with executed and dispatched, and inspect results with
// slurp, lines_of and count_files. CaptureTest calls forget before and after each test because
// this state is shared by the whole process. Its start method then goes through a fixed order:
// path, enabling, optional history, the game-started flag and one DMA that makes capture active.
inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> lines_of(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    // A last line without a newline is still returned, and a file that can't be opened gives an
    // empty list.
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// One bit stands for a 4-byte word and one element for 32 words, or 128 bytes. Address 0x10084
// gives element 0x201 and bit 0x4021 & 31 = 1. The address must be physical, since segment bits
// would push the index far out of range.
inline void set_bit(uint32_t* map, uint32_t phys) { map[phys >> 7] |= 1u << ((phys >> 2) & 31); }
inline bool has_bit(const uint32_t* map, uint32_t phys) { return (map[phys >> 7] >> ((phys >> 2) & 31)) & 1u; }

// An executed word; its page is marked too, as the interpreter does.
inline void executed(uint32_t phys) {
    set_bit(g_dirty_ram_exec_pc_bitmap, phys);
    // Here one bit is a 4,096-byte page, so 0x10084 sets bit 16 of element 0.
    g_dirty_ram_exec_page_bitmap[phys >> 17] |= 1u << ((phys >> 12) & 31);
}
// A dispatch entry through segment 0 (kuseg), 1 (kseg0) or 2 (kseg1).
inline void dispatched(uint32_t phys, int seg) {
    // The entry is marked in the combined map and in the segment's own, but not as executed; a
    // test that needs both calls executed too.
    set_bit(g_dirty_ram_dispatch_pc_bitmap, phys);
    set_bit(g_dirty_ram_dispatch_seg_bitmap[seg], phys);
}

inline void clear_evidence() {
    std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof g_dirty_ram_dispatch_seg_bitmap);
    std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
}

class CaptureTest : public ::testing::Test {
protected:
    kelvane_test::ScratchDir scratch{"kc-"};
    fs::path dir;

    void SetUp() override {
        // Comes before the scratch check, so the state is reset even when that check fails and the
        // test body is skipped.
        forget();
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
    }
    void TearDown() override { forget(); }
    static void forget() {
        overlay_autocapture_reset_for_test();
        overlay_capture_reset_for_test();
        memory_power_on_reset();
        g_overlay_region_floor = 0x98000;
        clear_evidence();
        fntrace_reset_for_test();
        g_dirty_window_dispatches = 0;
        g_dirty_ram_insns_run = 0;
    }
    fs::path latest() const { return dir / "overlay_captures.json"; }
    fs::path history_dir() const { return dir / "overlay_captures.json.d"; }
    fs::path addendum() const { return dir / "overlay_captures.addendum.jsonl"; }
    // Capture into `dir`, enabled and active (a first DMA after the game started).
    void start(bool history = false, const char* durable = nullptr) {
        // A failed ASSERT returns from start only, and the calling test goes on.
        ASSERT_EQ(overlay_capture_set_path(latest().c_str()), 1);
        overlay_capture_set_enabled(1);
        if (history) overlay_capture_configure_history(1, durable, "SLES-12345");
        g_fntrace_game_started = 1;
        static const uint8_t byte = 1;
        overlay_capture_on_dma(0x80010000u, 1, &byte);
        ASSERT_EQ(overlay_capture_active(), 1);
    }
    static size_t count_files(const fs::path& d) {
        // With an error code, a missing folder counts as 0 files and doesn't throw.
        std::error_code ec;
        size_t n = 0;
        for (auto it = fs::directory_iterator(d, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
        return n;
    }
};

}  // namespace capture_test
