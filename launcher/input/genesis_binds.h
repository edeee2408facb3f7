// The Genesis front end's settings.ini: "[input.p1]".."[input.p4]" sections of
// "key.NAME = scancode" and "pad.NAME = button:N | axis:N:+/- | none" lines for
// 12 buttons. Only the changed player's section is rewritten.
#pragma once
#include <cstdint>

extern "C" {

enum { VEZ_GEN_PLAYERS = 4, VEZ_GEN_BUTTONS = 12 };
// Pad binding kinds.
enum { VEZ_GEN_PAD_NONE = 0, VEZ_GEN_PAD_BUTTON = 1, VEZ_GEN_PAD_AXIS = 2 };

extern const char* const kGenKeyName[VEZ_GEN_BUTTONS];

void vez_genesis_binds_init(const char* path);
int32_t vez_genesis_binds_get_key(const char* path, int player, int button);
int32_t vez_genesis_binds_get_pad(const char* path, int player, int button, int32_t* kind_out, int32_t* index_out,
                                  int32_t* direction_out);
void vez_genesis_binds_set_key(const char* path, int player, int button, int32_t scancode);
void vez_genesis_binds_set_pad(const char* path, int player, int button, int32_t kind, int32_t index,
                               int32_t direction);
void vez_genesis_binds_reset(const char* path, int player);

// Tests: unloaded again.
void vez_genesis_binds_reset_for_test(void);
}
