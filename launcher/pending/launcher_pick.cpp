// Provisional: no picker is available yet, so a request is never answered.
#include "launcher/pending/launcher_pick.h"

void ui_pick_file(LauncherModel*, const char*, std::vector<std::string>, const char*, PickCallback) {}
