// Provisional: the controller_config panel, until its owner lands, hands the
// region to the controller configuration view as it will.
#include "launcher/views/controller_view.h"
#include "launcher/views/views_internal.h"

void panel_controller_config_draw(LauncherModel* m, const LauncherTheme& th) { draw_controller_config_view(m, th); }
