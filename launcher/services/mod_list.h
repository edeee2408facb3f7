// Which of the mod provider's features and packages the launcher's lists,
// counts and bulk operations show, and the display-text hook every caption
// passes through. Plain functions without state, for the UI thread.
#pragma once

#include "mods/mod_launcher_provider.h"

extern "C" {
// 1 when the feature is hidden and the provider conceals hidden features.
int launcher_mod_feature_concealed(const VivovaLauncherCModProvider* provider,
                                   const VivovaLauncherCModFeature* feature);
// A feature that is not hidden is listed; a hidden one only while it is
// enabled and the provider (when there is one) does not conceal it.
int launcher_mod_feature_listed(const VivovaLauncherCModProvider* provider, const VivovaLauncherCModFeature* feature);
// 0 only when the provider conceals hidden features and every feature of the
// package (at least one) is hidden; ids are compared exactly.
int launcher_mod_package_listed(const VivovaLauncherCModProvider* provider, const char* package_id);
// The features read successfully that are listed.
int launcher_mod_listed_feature_count(const VivovaLauncherCModProvider* provider);
// The display text of an English source text: the text itself ("" for null),
// valid as long as the text is.
const char* launcher_i18n_text(const char* text);
// "en".
const char* launcher_i18n_language(void);
}
