// The host side's part of the power-on list.
#pragma once

// Registers the host resets (platform, audio, input, hooks, pads, mouse,
// keyboard binds) with the host session group.
void host_power_on_register(void);
