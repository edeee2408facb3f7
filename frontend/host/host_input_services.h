// What the gamepad layer asks of neighbours that own these services: the
// local mouse policy, mod pad presentation and transform, rewind and the
// direct-shortcut mask.
#pragma once
#include <cstdint>

extern "C" {
// Local mouse policy: releases its capture when pads are rebound.
void psx_local_mouse_reset(void);
// A mod's controller presentation policy: 1 with its initial mode and
// configuration flag when one is installed, else 0.
int psx_mod_controller_presentation_policy(int* initial_mode, int* config_flag);
// The mod pad transform's initial pad type for a player, or -1.
int mod_pad_transform_initial_type(int player);
// Hot keys whose single-button gamepad shortcut needs no Back modifier.
extern uint32_t g_direct_shortcut_allowed;
extern bool g_rewind_enabled;
bool psx_rewind_title_blocked(void);
}
