// The launcher's INI files from hostile bytes: the PSX keyboard binds, the
// generic keyboard binds, the gamepad profiles and the one-key writer. What is
// read stays in range, and what the keyboard stores save reads back the same.
#include <cstring>
#include <string>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "launcher/input/generic_kb_binds.h"
#include "launcher/input/ini_kv.h"
#include "launcher/input/pad_profiles.h"
#include "launcher/input/psx_kb_binds.h"

namespace {

// Feeds the same bytes to three separate checks, each of which puts them in a file of its own
// before a store reads it. The two keyboard checks record what the store answers, save, load again
// and compare; the pad check walks the known profiles, then adds one key to the file and loads it
// once more. A file that could not be set up ends only its own check, and the others still run.
constexpr const char* k_target = "launcher_ini";

void psx_keyboard(const uint8_t* data, size_t size) {
    const std::string path = Kelvane::fuzz_input_file("keybinds_psx.ini", data, size);
    if (path.empty()) return;
    // The reset comes before the first read so that binds held from an earlier input cannot answer
    // for this file; the one after the save does the same for the second pass.
    vez_psx_binds_reset_for_test();
    int32_t first[VEZ_PSX_KB_PLAYERS][VEZ_PSX_KB_INPUTS][2];
    for (int p = 0; p < VEZ_PSX_KB_PLAYERS; ++p)
        for (int i = 0; i < VEZ_PSX_KB_INPUTS; ++i)
            for (int s = 0; s < 2; ++s) first[p][i][s] = vez_psx_binds_get_slot(path.c_str(), p, i, s);
    vez_psx_binds_save(path.c_str());
    vez_psx_binds_reset_for_test();
    for (int p = 0; p < VEZ_PSX_KB_PLAYERS; ++p)
        for (int i = 0; i < VEZ_PSX_KB_INPUTS; ++i)
            for (int s = 0; s < 2; ++s)
                KELVANE_FUZZ_CHECK(k_target, vez_psx_binds_get_slot(path.c_str(), p, i, s) == first[p][i][s]);
    vez_psx_binds_reset_for_test();
}

void generic_keyboard(const uint8_t* data, size_t size) {
    const std::string path = Kelvane::fuzz_input_file("keybinds.ini", data, size);
    if (path.empty()) return;
    tesselui_keybinds_init(path.c_str());
    const int count = tesselui_keybinds_button_count();
    // 16 is the second dimension of first, which the loops below index up to count - 1.
    KELVANE_FUZZ_CHECK(k_target, count >= 0 && count <= 16);
    int32_t first[4][16] = {};
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < count; ++i) first[p][i] = tesselui_keybinds_get_button(p, i);
    // Save is given no path, so it depends on the init above having named the file.
    tesselui_keybinds_save();
    tesselui_keybinds_init(path.c_str());
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < count; ++i) KELVANE_FUZZ_CHECK(k_target, tesselui_keybinds_get_button(p, i) == first[p][i]);
}

void pad_profiles(const uint8_t* data, size_t size) {
    const std::string path = Kelvane::fuzz_input_file("input.ini", data, size);
    if (path.empty()) return;
    vez_psx_pad_binds_init(path.c_str());
    const int known = vez_psx_pad_binds_known_count(path.c_str());
    KELVANE_FUZZ_CHECK(k_target, known >= 0 && known <= VEZ_PAD_MAX_PROFILES);
    for (int i = 0; i < known; ++i) {
        char guid[40], name[64], label[64];
        // guid and name start uninitialised, so they are looked at only after the call reports
        // success.
        if (!vez_psx_pad_binds_known_at(path.c_str(), i, guid, sizeof guid, name, sizeof name)) continue;
        // memchr stops at the array's end, so a missing terminator is noticed without reading past
        // it. guid goes on to the calls below as a C string and needs one.
        KELVANE_FUZZ_CHECK(k_target, std::memchr(guid, 0, sizeof guid) && std::memchr(name, 0, sizeof name));
        const int deadzone = vez_psx_pad_binds_deadzone(path.c_str(), guid);
        KELVANE_FUZZ_CHECK(k_target, deadzone >= 0 && deadzone <= 100);
        for (int k = 0; k < kPsxPadSpec.count; ++k) {
            vez_psx_pad_binds_label(path.c_str(), guid, k, label, sizeof label);
            KELVANE_FUZZ_CHECK(k_target, std::memchr(label, 0, sizeof label) != nullptr);
        }
    }
    // The one-key writer keeps the file readable by the same store.
    launcher_ini_kv_write(path.c_str(), "Fuzz", "key", "value");
    vez_psx_pad_binds_init(path.c_str());
    KELVANE_FUZZ_CHECK(k_target, vez_psx_pad_binds_known_count(path.c_str()) <= VEZ_PAD_MAX_PROFILES);
}

}  // namespace

extern "C" int fuzz_launcher_ini(const uint8_t* data, size_t size) {
    psx_keyboard(data, size);
    generic_keyboard(data, size);
    pad_profiles(data, size);
    return 0;
}
