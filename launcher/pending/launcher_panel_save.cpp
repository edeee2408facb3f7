// Provisional: the pak selector and transfer-pak body draw nothing yet.
#include "launcher/pending/launcher_panel_save.h"

void pak_body_transfer(LauncherModel*, const LauncherTheme&, int) {}
void pak_kind_picker(LauncherModel*, int, float) {}
