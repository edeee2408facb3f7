// HD texture replacement until it is built: no session, nothing tracked.
#include <cstdio>

#include "render/hd_textures/hd_textures.h"

extern "C" void gpu_hd_textures_set_vram(uint16_t*) {}
extern "C" int gpu_hd_textures_active(void) { return 0; }
extern "C" int gpu_hd_textures_dump_enabled(void) { return 0; }
extern "C" void gpu_hd_textures_invalidate(int, int, int, int) {}
extern "C" void gpu_hd_textures_begin_upload(int, int, int, int) {}
extern "C" void gpu_hd_textures_track_upload(int, int, int, int) {}
extern "C" void gpu_hd_textures_begin_copy(int, int, int, int, int, int) {}
extern "C" void gpu_hd_textures_end_copy(void) {}
extern "C" void gpu_hd_textures_observe_draw(int, int, int, const HdUvBounds*, uint32_t, int) {}
// No session: no replacement is ever found, and the notices go nowhere.
extern "C" int gpu_hd_textures_acquire_gl_draw(int, int, int, const HdUvBounds*, uint32_t, int,
                                               GpuHdTextureImage* out) {
    if (out) *out = {};
    return 0;
}
extern "C" void gpu_hd_textures_release_image(GpuHdTextureImage* image) {
    if (image) *image = {};
}
extern "C" void gpu_hd_textures_note_applied(void) {}
extern "C" void gpu_hd_textures_note_gl_cache(int) {}
// No pack reader in this build: no folder can be confirmed as a usable pack.
extern "C" int gpu_hd_textures_validate_install(const char*, const char*, char* info, uint32_t info_size,
                                                char* message, uint32_t message_size) {
    if (info && info_size) info[0] = 0;
    if (message && message_size) std::snprintf(message, message_size, "%s", "not available in this build");
    return 0;
}
