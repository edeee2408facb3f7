// Port 1's motor commands mirrored onto player 1's host gamepad once per host
// frame: the DualShock's two motors, mods' rumble requests, and the JogCon's
// force feedback through the host's haptic device.
#pragma once
#include <cstdint>

#include "frontend/frontend_services.h"

extern uint32_t g_rumble_vblank;

extern "C" {
void update_controller_rumble(void);
// The VBlank counter and the mod request back to power-on.
void present_rumble_power_on_reset(void);
}
