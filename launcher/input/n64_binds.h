// The N64 runners' input.cfg: for the keyboard (device 0, "kb") and the
// shared controller mapping (device 1, "pad"), 18 inputs with a primary and
// a secondary binding each. A binding is {kind, value}: 0 none (-1), 1 key
// scancode, 2 gamepad button, 3/4 gamepad axis +/-, 5 joystick button, 6/7
// joystick axis +/-. `path` null or empty: "input.cfg".
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

enum { VEZ_N64_DEVICES = 2, VEZ_N64_INPUTS = 18, VEZ_N64_SLOTS = 2 };

extern const char* const kN64InputKey[VEZ_N64_INPUTS];

void vez_n64_binds_init(const char* path);
void vez_n64_binds_get(const char* path, int device, int input, int slot, int32_t* kind_out, int32_t* value_out);
void vez_n64_binds_set(const char* path, int device, int input, int slot, int32_t kind, int32_t value);
void vez_n64_binds_reset_device(const char* path, int device);
void vez_n64_binds_label(int32_t kind, int32_t value, char* buf, size_t size);

// Tests: unloaded again.
void vez_n64_binds_reset_for_test(void);
}
