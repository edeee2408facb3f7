// The debug floor's part of the power-on list.
#pragma once

// Registers the debug server's recorders and rings with the machine group.
void debug_power_on_register(void);
