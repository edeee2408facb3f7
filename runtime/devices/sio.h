// Serial I/O: controller and memory-card ports.
#pragma once

extern "C" {
// Nonzero while a memory-card exchange asks presentation to wait.
int sio_hold_present_for_card(void);
}
