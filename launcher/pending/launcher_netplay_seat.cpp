// Provisional until the netplay client table lands: without a table the seat
// is the first.
#include "launcher/views/panel_controller.h"

int controller_netplay_seat(const LauncherModel*) { return 1; }
