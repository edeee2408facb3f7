// The presentation code's part of the power-on list.
#pragma once

// Registers the per-VBlank presentation resets with the machine group and the
// presentation's settings consumers with the settings record.
void present_power_on_register(void);
