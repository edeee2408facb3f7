// The stereo pair presenter's shed policy until it is built: no pairs are
// presented, so there is nothing to shed and nothing to reset.
#include "render/gl/render_pass.h"

extern "C" void stereo_shed_policy_init(void) {}
extern "C" void stereo_shed_policy_configure_from_env(void) {}
extern "C" void stereo_shed_policy_reset(void) {}
