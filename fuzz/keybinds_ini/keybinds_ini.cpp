// keybinds.ini: every code read lies in the bind range, and what is saved
// reads back to the same binds.
#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "frontend/host/keybinds.h"

// Loads the input as a keybinds file, records the primary and alternate code of each player's
// inputs, then saves, resets and loads again to compare against that record. The calls carry no
// handle: the binds are shared state inside the keybinds module, so the order of save, reset and
// load matters.
extern "C" int fuzz_keybinds_ini(const uint8_t* data, size_t size) {
    if (Kelvane::fuzz_input_file("keybinds.ini", data, size).empty()) return 0;
    const std::string folder = Kelvane::fuzz_scratch_dir() + "/";
    psx_keybinds_init(folder.c_str());
    int32_t first[PSX_KEYBIND_PLAYERS][PSX_KEYBIND_INPUTS], alt[PSX_KEYBIND_PLAYERS][PSX_KEYBIND_INPUTS];
    for (int p = 0; p < PSX_KEYBIND_PLAYERS; ++p)
        for (int i = 0; i < PSX_KEYBIND_INPUTS; ++i) {
            // Players count from 1 in this interface and from 0 in the arrays, so p = 0 asks for
            // player 1.
            first[p][i] = psx_keybinds_get_button(p + 1, i);
            alt[p][i] = psx_keybinds_get_button_alt(p + 1, i);
            KELVANE_FUZZ_CHECK("keybinds_ini", first[p][i] >= 0 && first[p][i] < PSX_KEYBIND_CODES);
            KELVANE_FUZZ_CHECK("keybinds_ini", alt[p][i] >= 0 && alt[p][i] < PSX_KEYBIND_CODES);
        }
    psx_keybinds_save();
    // Without this reset, binds still in memory could hide one that the save left out.
    psx_keybinds_power_on_reset();
    psx_keybinds_init(folder.c_str());
    for (int p = 0; p < PSX_KEYBIND_PLAYERS; ++p)
        for (int i = 0; i < PSX_KEYBIND_INPUTS; ++i) {
            KELVANE_FUZZ_CHECK("keybinds_ini", psx_keybinds_get_button(p + 1, i) == first[p][i]);
            KELVANE_FUZZ_CHECK("keybinds_ini", psx_keybinds_get_button_alt(p + 1, i) == alt[p][i]);
        }
    psx_keybinds_power_on_reset();
    return 0;
}
