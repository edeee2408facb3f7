// Widescreen switches whose owner (the mod interface) is not built: the
// backdrop stretch keeps its start values for the software wide target.
#include "runtime/patches/widescreen.h"

int g_ws_bd_stretch_on = 1;
int g_ws_bd_stretch_pct = 0;
