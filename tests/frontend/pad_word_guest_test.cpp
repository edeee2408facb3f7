// The pad-word program booted through the machine: a key held on the host
// keyboard, sampled into port 1 by the pad pipeline after each host frame,
// shows up in the cells the guest draws into VRAM; its tone voice keeps
// playing.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/command_line.h"
#include "frontend/host/host_input.h"
#include "frontend/host/keybinds.h"
#include "frontend/host/pad_pipeline.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/gpu/core/gpu.h"
#include "tests/runtime/state/state_machine_support.h"

namespace {

// Cell i of the word: 16x16 at x = 16 + 18 * i, y = 112; probed at its middle.
constexpr int k_cell_x0 = 16, k_cell_step = 18, k_cell_y = 112, k_vram_width = 1024;
constexpr uint16_t k_white = 0x7FFF, k_red = 0x001F;

// The word the cells show; -1 when a cell holds neither colour.
int32_t word_on_screen() {
    const uint16_t* vram = gpu_get_vram();
    uint32_t word = 0;
    for (int i = 0; i < 16; ++i) {
        const int x = k_cell_x0 + k_cell_step * i + 8, y = k_cell_y + 8;
        const uint16_t p = vram[y * k_vram_width + x] & 0x7FFF;
        if (p == k_white) word |= 1u << i;
        else if (p != k_red) return -1;
    }
    return int32_t(word);
}

uint8_t s_keys[512];
bool s_inject = false;
uint16_t s_sampled = 0xFFFF;

// After each host frame (which releases the port in a headless run), the
// keyboard is sampled into port 1 the way a windowed frame does it.
void sample_after_host_frame(uint64_t, void*) {
    if (!s_inject) return;
    sample_pad_into_sio(0);
    s_sampled = sio_get_pad_buttons_slot(0);
}

TEST(PadWordGuest, AHeldKeyReachesTheWordOnScreen) {
    CPUState cpu{};
    ASSERT_NE(0u, state_test::boot_guest(&cpu, "pad_word_view"));
    sio_set_pad_connected(0, 1);
    const bool saved_headless = g_headless;
    g_headless = true;
    g_players[0].source = 1;
    std::memset(s_keys, 0, sizeof s_keys);
    pad_pipeline_set_keyboard_state_for_test(s_keys);

    const struct {
        const char* name;
        int button;  // index of player 1's key binding; -1 none
    } cases[] = {{"nothing held", -1}, {"first button", 0}, {"another button", 5}, {"released again", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(s_keys, 0, sizeof s_keys);
        if (c.button >= 0) {
            const int32_t code = psx_keybinds_get_button(1, c.button);
            ASSERT_GT(code, 0);
            ASSERT_LT(code, 512);
            s_keys[code] = 1;
        }
        s_inject = true;
        s_sampled = 0xFFFF;
        EXPECT_EQ(state_test::run_frames(&cpu, 4, sample_after_host_frame, nullptr), 4u);
        if (c.button >= 0) {
            EXPECT_NE(s_sampled, 0xFFFF);
        } else {
            EXPECT_EQ(s_sampled, 0xFFFF);
        }
        EXPECT_EQ(word_on_screen(), int32_t(s_sampled));
        const uint8_t* ram = memory_get_ram_ptr() + 0x100000;
        EXPECT_EQ(uint32_t(ram[0] | ram[1] << 8), uint32_t(s_sampled));
    }
    s_inject = false;
    // The tone voice keeps playing from the looped sample.
    SpuVoiceState voice;
    spu_get_voice_state(0, &voice);
    EXPECT_EQ(voice.state, 1u);
    EXPECT_EQ(voice.repeat_addr, 0x1000u);

    pad_pipeline_set_keyboard_state_for_test(nullptr);
    g_players[0].source = 0;
    g_headless = saved_headless;
}

}  // namespace
