// The gamepad profiles of the PSX, SNES and N64 consoles: one VezPadSpec
// each, and the thin entry points that bind a spec to the pad-profile store
// (launcher/input/pad_binds.h). Arguments are the store's, the file first.
#pragma once
#include <cstddef>

#include "launcher/input/pad_binds.h"

extern "C" {

extern const VezPadSpec kPsxPadSpec;
extern const VezPadSpec kSnesPadSpec;
extern const VezPadSpec kN64PadSpec;

#define VEZ_PAD_FAMILY(sys, label_fn)                                                                              \
    void vez_##sys##_pad_binds_init(const char* path);                                                            \
    void label_fn(const char* path, const char* guid, int input, char* out, size_t size);                         \
    void vez_##sys##_pad_binds_set(const char* path, const char* guid, int input, int kind, int index,            \
                                   int direction);                                                                 \
    void vez_##sys##_pad_binds_reset(const char* path, const char* guid);                                         \
    void vez_##sys##_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone);      \
    void vez_##sys##_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom,     \
                                            int deadzone);                                                         \
    void vez_##sys##_pad_binds_rename(const char* path, const char* guid, const char* name);                      \
    void vez_##sys##_pad_binds_delete(const char* path, const char* guid);                                        \
    int vez_##sys##_pad_binds_known_count(const char* path);                                                      \
    int vez_##sys##_pad_binds_known_at(const char* path, int position, char* guid, size_t guid_size, char* name,  \
                                       size_t name_size);                                                          \
    void vez_##sys##_pad_binds_name(const char* path, const char* guid, char* out, size_t size);                  \
    int vez_##sys##_pad_binds_name_is_custom(const char* path, const char* guid);                                 \
    int vez_##sys##_pad_binds_deadzone(const char* path, const char* guid);

VEZ_PAD_FAMILY(psx, vez_psx_pad_binds_label)
VEZ_PAD_FAMILY(snes, vez_snes_pad_binds_label)
VEZ_PAD_FAMILY(n64, vez_n64_pad_binds_source)

// "input.ini" in the folder of `base` (the runner's input.cfg).
void vez_n64_pad_binds_path(const char* base, char* out, size_t size);
// The current token for an old SNES source token, or null.
const char* vez_snes_pad_binds_legacy_token(const char* token);
// Store index of SNES configuration-screen row 0..11, else -1.
int vez_snes_pad_binds_index_from_ui(int row);
}
