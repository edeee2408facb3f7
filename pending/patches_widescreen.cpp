// Widescreen switches whose owner (the mod interface) is not built: the
// backdrop stretch keeps its start values for the software wide target, and
// proportional automatic UI stays as the configuration left it.
#include "runtime/patches/widescreen.h"

int g_ws_bd_stretch_on = 1;
int g_ws_bd_stretch_pct = 0;
// Phase mode asks the widescreen layer, as the software wide target does.
int g_ws_bd_phase_mode = 1;
int g_ws_bd_phase_thresh = 0;
bool g_ws_auto_ui_proportional_cfg = false;
