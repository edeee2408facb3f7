// The Mods page's resource prompts are not built yet: nothing is asked.
#include "launcher/views/mod_features.h"

void prompt_missing_mod_resources(LauncherModel*, const char*, const char*, int) {}
