// The OpenGL renderer's part of the power-on list.
#pragma once

// Registers the renderer's resets with the machine group, in their order.
void gl_power_on_register(void);
