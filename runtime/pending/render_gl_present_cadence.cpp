// Display-cadence state that the host-frame code keeps, until it is built: the
// start values it gives them (no GL or Vulkan presenter live, scale 1, 4:3,
// widescreen off) and no swap interval asked for.
#include <cstdint>

int g_video_scale = 1;
int g_logical_w = 640;
uint8_t g_gl_active = 0, g_vk_active = 0;
int g_ws_native_wide = 0;
uint8_t g_ws_engaged = 0;
int g_ws_projection_mode = -1;
int g_video_aspect_num = 4, g_video_aspect_den = 3;
double g_frame_period_ms = 16.683350016683352;
extern "C" int present_effective_swap_interval(void) { return 0; }
