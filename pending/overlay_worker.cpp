// The overlay worker until native overlays are built: nothing to prepare, so
// it finishes at once with no overlays.
#include "runtime/overlay/overlay_worker.h"

namespace KelvaneV4 {
void overlay_worker_run(const OverlayWorkerArgs&) {}
}  // namespace KelvaneV4

// No overlay compiler runs.
extern "C" int autocompile_busy(void) { return 0; }
