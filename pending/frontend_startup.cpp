// The launcher's boot-timing marks, not built yet: they record nothing.
#include "frontend/startup_services.h"

extern "C" void launcher_boot_timing_mark(const char*) {}
