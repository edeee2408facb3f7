// The overlay worker until native overlays are built: nothing to prepare, so
// it finishes at once with no overlays.
#include <cstdio>

#include "runtime/overlay/overlay_worker.h"

namespace KelvaneV4 {
void overlay_worker_run(const OverlayWorkerArgs&) {}
}  // namespace KelvaneV4

// No overlay compiler runs, so it has no status to give.
extern "C" int autocompile_busy(void) { return 0; }
extern "C" int autocompile_status_json(char* buffer, size_t size) {
    return buffer && size > 0 ? std::snprintf(buffer, size, "{}") : 0;
}
