// One connected pad as the launcher's platform layer reports it.
#pragma once
#include <cstdint>

struct LauncherPadInfo {
    uint32_t instance_id;  // SDL joystick instance id
    char name[64];         // "Gamepad" when SDL has none
    char guid[40];
    int32_t gyro_valid;
    float gyro_z;  // radians per second
};
