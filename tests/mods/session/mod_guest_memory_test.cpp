// The guest-memory interface of plug-ins: the host-output rule, the arenas,
// commands, counters and the display size.
#include "mods/session/mod_guest_memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mods/session/mod_runtime_state.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/patches/widescreen.h"

namespace {
using namespace Kelvane;

constexpr uint32_t k_word = 0x80040000;
constexpr uint32_t k_i_mask = 0x1F801074;  // an I/O register: peeks answer 0

// The plug-in object belongs to the fixture because the runtime state holds only a pointer to it
// while a test runs.
class ModGuestMemory : public ::testing::Test {
protected:
    // HostOutputRule also calls this by hand between its rows, so it has to work repeatedly within
    // one test. The seed word is written last, since clearing RAM after it would wipe it.
    void SetUp() override {
        mod_runtime_reset_for_test();
        mod_guest_memory_reset_for_test();
        std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
        mod_memory_power_on_reset();
        // Stored little-endian, the bytes from k_word upward are D4, C3, B2, A1. So the byte at +2
        // is 0xB2 and the half-word at +2 is 0xA1B2.
        psx_write_word(k_word, 0xA1B2C3D4);
    }
    void TearDown() override {
        mod_runtime_state().netplay_view = false;
        // The pointer may still name this fixture's host_output, which is destroyed after the
        // test, so it must not stay in the runtime state.
        mod_runtime_state().current_plugin = nullptr;
        mod_guest_memory_reset_for_test();
    }
    ModResolution::Plugin host_output;
};

TEST_F(ModGuestMemory, HostOutputRule) {
    host_output.host_output = true;
    struct Case {
        const char* what;
        bool view;
        int depth;
        bool host_output_plugin;
        bool peeks;   // reads peek instead of reaching the bus
        bool drops;   // writes, code writes and allocations do nothing
    };
    // Allocation follows the peeks column: in the fourth row writes are dropped, yet both arenas
    // still hand out blocks. Only an open scope under a netplay view refuses them.
    const Case cases[] = {
        {"no netplay view, no scope", false, 0, false, false, false},
        {"no netplay view, a scope open", false, 1, true, false, false},
        {"netplay view, no scope", true, 0, false, false, false},
        {"netplay view, host-output plug-in running", true, 0, true, false, true},
        {"netplay view, scope open", true, 1, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework runs this once per test, not once per row. Without it a dropping row would
        // find the values an earlier row wrote, such as 0x2222 at +4, where it expects 0.
        SetUp();
        RuntimeMods& s = mod_runtime_state();
        s.netplay_view = c.view;
        s.current_plugin = c.host_output_plugin ? &host_output : nullptr;
        mod_host_output_depth() = c.depth;
        // An open scope counts only under a netplay view: the second row has depth 1 and still
        // reports 0.
        EXPECT_EQ(c.view && c.depth > 0 ? 1 : 0, psx_mod_host_output_scope());
        EXPECT_EQ(c.drops ? 1 : 0, mod_host_output_write_blocked());

        EXPECT_EQ(0xA1B2C3D4u, psx_mod_read_word(k_word));
        if (c.peeks) {
            EXPECT_EQ(0xA1B2C3D4u, psx_mod_read_word(k_word + 2)) << "peeks read the aligned word";
        }
        EXPECT_EQ(0xB2u, psx_mod_read_byte(k_word + 2));
        EXPECT_EQ(0xA1B2u, psx_mod_read_half(k_word + 2));
        // An I/O register: the peek answers 0, the bus read reaches the device.
        psx_write_word(k_i_mask, 0x5);
        // The mask keeps the low 11 bits, so whatever the bus read returns above them cannot upset
        // the comparison.
        EXPECT_EQ(c.peeks ? 0u : 0x5u, psx_mod_read_word(k_i_mask) & 0x7FF);

        // Each width gets its own word, so a single write that slips through shows up by itself in
        // the checks below.
        psx_mod_write_word(k_word, 0x11111111);
        psx_mod_write_half(k_word + 4, 0x2222);
        psx_mod_write_byte(k_word + 8, 0x33);
        psx_mod_write_code_word(k_word + 12, 0x44444444);
        EXPECT_EQ(c.drops ? 0xA1B2C3D4u : 0x11111111u, psx_read_word(k_word));
        EXPECT_EQ(c.drops ? 0u : 0x2222u, psx_read_word(k_word + 4));
        EXPECT_EQ(c.drops ? 0u : 0x33u, psx_read_word(k_word + 8));
        EXPECT_EQ(c.drops ? 0u : 0x44444444u, psx_read_word(k_word + 12));

        const uint32_t block = psx_mod_alloc_guest_memory(64, 16);
        const uint32_t packets = psx_mod_alloc_gpu_dma_memory(64, 16);
        if (c.peeks) {
            EXPECT_EQ(0u, block);
            EXPECT_EQ(0u, packets);
        } else {
            // The masks strip the offset inside each arena: the block must lie in the 1 MB from
            // 0x9F000000, the packets in the 8 MB from 0x80800000.
            EXPECT_EQ(0x9F000000u, block & 0xFFF00000u);
            EXPECT_EQ(0x80800000u, packets & 0xFF800000u);
        }
        // The register lies outside the RAM that is zeroed for each row, so the 5 is taken out by
        // hand.
        psx_write_word(k_i_mask, 0);
    }
}

TEST_F(ModGuestMemory, CodeWordWritesMarkRunTimeCode) {
    dirty_ram_boot_clear();
    // Proves the page starts unmarked, so the mark found below must come from the code write.
    ASSERT_EQ(0, dirty_ram_is_dirty(0x00041000));
    // 0xA0041000 and 0x80041000 are two views of physical 0x00041000, so the mark and the value
    // must both be found under the other addresses.
    psx_mod_write_code_word(0xA0041000, 0x24080001);
    EXPECT_NE(0, dirty_ram_is_dirty(0x00041000));
    EXPECT_EQ(0x24080001u, psx_read_word(0x80041000));
}

// No view is set and no scope opened here, so these callbacks must peek and drop without
// consulting either.
TEST_F(ModGuestMemory, HostOutputCallbacksAlwaysPeekAndDrop) {
    EXPECT_EQ(0xA1B2C3D4u, ho_peek_word(k_word + 1));
    EXPECT_EQ(0xA1B2u, ho_peek_half(k_word + 2));
    EXPECT_EQ(0xC3u, ho_peek_byte(k_word + 1));
    EXPECT_EQ(0u, ho_peek_word(0x1F000000));
    ho_drop_word(k_word, 0);
    ho_drop_half(k_word, 0);
    ho_drop_byte(k_word, 0);
    EXPECT_EQ(0xA1B2C3D4u, psx_read_word(k_word));
}

// The return value tells which handler ran: 7 here, 8 for the other one. snprintf cuts the text to
// the size given and still terminates it.
int32_t echo(const char* args, char* out, int32_t size) {
    std::snprintf(out, size_t(size), "echo:%s", args);
    return 7;
}
int32_t other(const char*, char*, int32_t) { return 8; }
// The registration result becomes the command's result, so the caller can see whether the nested
// call was refused.
int32_t registers_inside(const char*, char*, int32_t) { return psx_mod_register_command("late", other); }

TEST_F(ModGuestMemory, CommandTable) {
    const std::string n63(63, 'x');
    const std::string n64(64, 'x');
    EXPECT_EQ(0, psx_mod_register_command(nullptr, echo));
    EXPECT_EQ(0, psx_mod_register_command("", echo));
    EXPECT_EQ(0, psx_mod_register_command("a", nullptr));
    EXPECT_EQ(0, psx_mod_register_command(n64.c_str(), echo));
    EXPECT_EQ(1, psx_mod_register_command(n63.c_str(), echo));
    // Fourteen names, c1 to c14, join the 63-character one to make 15 entries, leaving one free
    // slot.
    for (int i = 1; i < 15; ++i) EXPECT_EQ(1, psx_mod_register_command(("c" + std::to_string(i)).c_str(), other));
    EXPECT_EQ(1, psx_mod_register_command("nested", registers_inside));  // the 16th
    EXPECT_EQ(0, psx_mod_register_command("c17", other));
    // c1 was bound to the handler returning 8; the 7 expected further down shows that the new
    // binding replaced it.
    EXPECT_EQ(1, psx_mod_register_command("c1", echo)) << "re-binding a name still works";

    char out[32];
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(-1, psx_mod_run_command("c1", "q", nullptr, 32));
    EXPECT_EQ(-1, psx_mod_run_command("c1", "q", out, 0));
    // With no buffer or no size the call fails before writing, so the filler is still there.
    EXPECT_EQ('z', out[0]);
    EXPECT_EQ(7, psx_mod_run_command("c1", "q", out, sizeof out));
    EXPECT_STREQ("echo:q", out);
    // Null arguments reach the handler as an empty string.
    EXPECT_EQ(7, psx_mod_run_command("c1", nullptr, out, sizeof out));
    EXPECT_STREQ("echo:", out);
    EXPECT_EQ(7, psx_mod_run_command("c1", "long text", out, 1));
    EXPECT_EQ('\0', out[0]);
    EXPECT_EQ(-1, psx_mod_run_command("C1", "q", out, sizeof out)) << "names are case-sensitive";
    EXPECT_STREQ("", out);
    EXPECT_EQ(-1, psx_mod_run_command(nullptr, "q", out, sizeof out));
    // A handler may use the table itself: the lock is not held during the call.
    EXPECT_EQ(0, psx_mod_run_command("nested", "", out, sizeof out)) << "full: refused, no dead lock";
    EXPECT_EQ(7, psx_mod_run_command(n63.c_str(), "", out, sizeof out));

    mod_guest_memory_reset_for_test();
    // The buffer held "echo:" from the previous call, so the empty string below shows that a
    // failed lookup clears it.
    EXPECT_EQ(-1, psx_mod_run_command("c1", "q", out, sizeof out)) << "an empty table";
    EXPECT_STREQ("", out);
}

TEST_F(ModGuestMemory, Counters) {
    // Static because the counter table keeps the pointers, and TearDown runs after the test's
    // locals are gone. 129 names are one more than the table's 128.
    static char names[129][8];
    const uint64_t vblanks = g_mod_vblanks;
    for (int i = 0; i < 129; ++i) std::snprintf(names[i], sizeof names[i], "c.%d", i);
    // Counter c.i starts at i + 1, so c.5 holds 6 and the refused c.128 sends 129 to the overflow.
    for (int i = 0; i < 129; ++i) psx_mod_counter_add(names[i], uint32_t(i + 1));
    psx_mod_counter_add(nullptr, 5);
    psx_mod_counter_add("", 5);
    EXPECT_EQ(1u, psx_mod_counter_value("c.0"));
    EXPECT_EQ(0u, psx_mod_counter_value("c.128")) << "the 129th name only adds to the overflow";
    g_mod_vblanks = vblanks + 3;
    char copy[] = "c.5";  // the same text at another address
    psx_mod_counter_add(copy, 10);
    // 6 + 10 = 16: counters are matched by text, not by pointer.
    EXPECT_EQ(16u, psx_mod_counter_value("c.5"));
    psx_mod_counter_add(names[128], 1);

    const char* got_names[2] = {};
    uint64_t values[2] = {}, stamps[2] = {}, overflow = 0;
    EXPECT_EQ(128, psx_mod_counters_snapshot(got_names, values, stamps, 0, &overflow));
    EXPECT_EQ(nullptr, got_names[0]) << "capacity 0 copies nothing";
    // 129 from the loop plus 1 just above. The null and empty names added nothing, or their fives
    // would show here.
    EXPECT_EQ(130u, overflow);
    EXPECT_EQ(128, psx_mod_counters_snapshot(got_names, values, stamps, -1, nullptr));
    // The result is the number of counters in use, whatever the capacity, and null arrays are
    // accepted.
    EXPECT_EQ(128, psx_mod_counters_snapshot(nullptr, nullptr, nullptr, 200, nullptr));
    EXPECT_EQ(128, psx_mod_counters_snapshot(got_names, values, stamps, 2, &overflow));
    // On const char pointers this compares addresses, not text.
    EXPECT_EQ(names[0], got_names[0]) << "the caller's pointer is kept";
    EXPECT_EQ(2u, values[1]);
    // c.0 was last added to before the VBlank count moved on, so it keeps the older stamp.
    EXPECT_EQ(vblanks, stamps[0]);
    const char* five[6];
    uint64_t five_values[6], five_stamps[6];
    psx_mod_counters_snapshot(five, five_values, five_stamps, 6, nullptr);
    EXPECT_EQ(vblanks + 3, five_stamps[5]) << "an addition stamps the VBlank";
    // The count is a global, so later tests must find it as it was.
    g_mod_vblanks = vblanks;
}

// The expected values are read from the same sources at run time, so the test holds for any
// display mode or widescreen setting.
TEST_F(ModGuestMemory, DisplayAndWidescreenPassThroughs) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    EXPECT_EQ(info.width, psx_mod_display_width());
    EXPECT_EQ(info.height, psx_mod_display_height());
    EXPECT_EQ(psx_ws_x_margin(), psx_mod_widescreen_x_margin());
    EXPECT_EQ(gpu_ws_configured_x_reveal(), psx_mod_widescreen_view_x_margin());
}

}  // namespace
