// The setup host wired into the launcher: its offer copied into the game-info
// record, and the relaunch the launcher asks for after Generate or a rebuild.
#pragma once

#include "runtime/overlay/codegen_host.h"

extern "C" {
// Fills the setup part of `game_info` (a VivovaLauncherCGameInfo) from what the
// setup host finds for `config`; nothing without a record or a linked config.
void kelvane_codegen_host_apply(void* game_info, const CodegenHostConfig* config);
// Relaunches the recorded executable with the setup choices; exits 1 when
// none was recorded.
[[noreturn]] void kelvane_codegen_host_relaunch_or_exit(const char* text);

// The same with the build's own record.
void psx_game_codegen_setup_apply(void* game_info);
[[noreturn]] void psx_game_codegen_relaunch_or_exit(const char* text);
}
