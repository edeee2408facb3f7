// The Mods view (view 4): the ROM patch block, the packages that failed to
// load, the Features page and the installed-packages list. All mod work is
// the provider's; these views call its slots and show its records.
#pragma once
#include <string>

#include "mods/mod_launcher_provider.h"

struct LauncherModel;
struct LauncherTheme;

// The package search: name, id, author and description, ASCII case folded.
bool mod_text_matches(const char* search, const VivovaLauncherCModPackage& package);
// The feature search: its texts plus "EXPERIMENTAL" / "DEVELOPER" by channel.
bool mod_feature_matches(const char* search, const VivovaLauncherCModFeature& feature);
// The provider has the five slots the Features page needs.
bool mod_features_offered(const VivovaLauncherCModProvider* p);
// The Install button of both modes: caption "Install <extension>", one
// pattern "*<extension>", the picked file goes to the provider's install.
void draw_mod_install_button(LauncherModel* m);
// The install callback behind it (null path: cancelled, nothing happens).
void mod_install_picked(LauncherModel* m, const char* path);
// "Disable all": all or nothing.
void mod_disable_all(LauncherModel* m);

void draw_mod_features(LauncherModel* m, const LauncherTheme& th);
void draw_mod_packages(LauncherModel* m, const LauncherTheme& th);
