// Port 1's motor commands mirrored onto player 1's host gamepad once per host
// frame: the DualShock's two motors, mods' rumble requests, and the JogCon's
// force feedback through the host's haptic device.
#pragma once
#include <cstdint>

struct ModRumbleRequest {
    uint8_t small;   // small motor on
    uint8_t large;   // large motor level
    uint8_t active;
    uint32_t vblank; // g_rumble_vblank when set
};

extern uint32_t g_rumble_vblank;
extern ModRumbleRequest g_mod_rumble;

extern "C" {
// A mod's rumble request; only port 0 is taken (1), others return 0.
int psx_mod_set_host_rumble(int port, int small, int large);
void update_controller_rumble(void);
// The VBlank counter and the mod request back to power-on.
void present_rumble_power_on_reset(void);
// Forgets the cached PSX_RUMBLE_TRACE.
void present_rumble_env_reset_for_test(void);
}
