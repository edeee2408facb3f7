// Depth reprojection is not built: no resources to free, nothing counted.
#include "render/effects/fg_state.h"

std::atomic<uint64_t> s_rp_older_frames{0}, s_rp_frames{0}, s_rp_fallback{0};
std::atomic<double> s_rp_pzs_last{0.0}, s_rp_t_z{0.0}, s_rp_t_w{0.0};
std::atomic<uint32_t> s_rp_zn{0};
void rp_free(void) {}
// Without reprojection every in-between frame takes the redraw fallback.
#include "render/effects/fg_tick.h"
int rp_resources(void) { return 0; }
int fg_reproject(const FgFrameSlot*, const FgFrameSlot*, double, GLuint, int, int, int, int) { return 0; }
