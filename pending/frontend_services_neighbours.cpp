// Neighbours of the front-end services whose owner is not built yet: the
// projection history. It answers "nothing here", never a success it cannot
// back.
#include "frontend/frontend_services.h"

// No projection history in this build.
extern "C" void psx_projection_reset_session(void) {}
