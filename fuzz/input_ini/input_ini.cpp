// input.ini beside the program: every section and key of the gamepad maps.
// Values land clamped where the pad pipeline reads them.
#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "frontend/host/host_input.h"
#include "frontend/host/keybinds.h"

extern "C" int fuzz_input_ini(const uint8_t* data, size_t size) {
    if (Kelvane::fuzz_input_file("input.ini", data, size).empty()) return 0;
    const std::string exe = Kelvane::fuzz_scratch_dir() + "/brightmoor";
    load_input_config(exe.c_str());
    KELVANE_FUZZ_CHECK("input_ini", controller_deadzone >= 0 && controller_deadzone <= 32767);
    KELVANE_FUZZ_CHECK("input_ini", controller_default_map() != nullptr);
    uint8_t out[2];
    psx_stick_to_dualshock(-32768, 32767, controller_deadzone, controller_anti_deadzone, &out[0], &out[1]);
    psx_keybinds_power_on_reset();  // the reader also took the keybinds beside it
    return 0;
}
