// The mod floor's part of the power-on list.
#pragma once

// Registers the mod runtime's resets with the host session group.
void mods_power_on_register(void);
