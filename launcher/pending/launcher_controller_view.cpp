// The controller configuration view is not built yet: its panel draws nothing.
#include "launcher/views/panel_controller.h"

void draw_controller_config_view(LauncherModel*, const LauncherTheme&) {}
