// Stand-ins for the mod option editors and the resource picker: no editor is
// drawn and no picker opens.
#include "launcher/pending/launcher_mod_options.h"

void draw_mod_feature_option(LauncherModel*, const VivovaLauncherCModFeature&, const VivovaLauncherCModOption&) {}
void pick_mod_feature_resource(LauncherModel*, const char*, const char*, const VivovaLauncherCModResource&,
                               ModResourceDone) {}
