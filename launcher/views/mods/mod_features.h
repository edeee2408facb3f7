// The mod features shared by the Mods page and the save panel's Quick Mods
// tile: one listed row, the list order and switching one feature.
#pragma once
#include <cstdint>

#include "mods/mod_launcher_provider.h"

struct LauncherModel;

struct ModFeatureListItem {
    int32_t index;  // the provider's feature index
    VivovaLauncherCModFeature feature;
};

// Byte order of group, then name, package id and feature id (no case folding).
bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b);
// The provider's error text, or "The mod operation failed." when it has none.
const char* mod_error_text(const VivovaLauncherCModProvider* provider);
// The host declares a BIOS and verifies it: mod changes and launches check it
// again.
bool mod_bios_check_applies(const LauncherModel* m);
// mods_message = the provider's error text.
void mod_note_error(LauncherModel* m);
// Switches one feature on or off through the provider; failures land in
// mods_message, and the BIOS is checked again when the host verifies one.
void change_mod_feature(LauncherModel* m, const VivovaLauncherCModFeature& feature, bool enable);
