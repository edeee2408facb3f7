// The user settings a Super Nintendo host keeps in config.ini beside its key
// and pad maps: read into the flat settings record, and written back key by
// key so every other line of the file survives. Every other console keeps
// its settings elsewhere, and there these do nothing.
#pragma once

#include "launcher/launcher_bridge.h"

extern "C" {
// 1 when the host's system name is "SUPER NINTENDO" in any letter case.
int launcher_settings_supported(const VivovaLauncherCGameInfo* game_info);
// Fields the file lacks, gates off or gives an unusable value keep what the
// record held. A missing file changes nothing.
void launcher_settings_load(VivovaLauncherCSettings* settings, const VivovaLauncherCGameInfo* game_info);
// Writes only what differs from `baseline`.
void launcher_settings_save(const VivovaLauncherCSettings* settings, const VivovaLauncherCSettings* baseline,
                            const VivovaLauncherCGameInfo* game_info);
}
