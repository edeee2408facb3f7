// HD texture replacement until it is built: no session, nothing tracked.
#include <cstdio>

#include "render/hd_textures/hd_textures.h"

// With no session there is nothing to hold: the VRAM pointer is not kept and the upload, copy and
// draw notices are dropped, so they may come in any order.
extern "C" void gpu_hd_textures_set_vram(uint16_t*) {}
extern "C" void gpu_hd_textures_shutdown(void) {}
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
    // Cleared even though the answer is 0, so a caller that looks at it anyway finds no stale
    // image.
    if (out) *out = {};
    return 0;
}
// Frees nothing, because acquire never hands out an image; it only clears the caller's struct.
extern "C" void gpu_hd_textures_release_image(GpuHdTextureImage* image) {
    if (image) *image = {};
}
extern "C" void gpu_hd_textures_note_applied(void) {}
extern "C" void gpu_hd_textures_note_gl_cache(int) {}

// Diagnostics of no session: zeros and empty texts.
extern "C" void gpu_hd_textures_get_diag(GpuHdTexturesDiag* out) {
    if (!out) return;
    *out = GpuHdTexturesDiag{};
    // Set after the reset above, which would otherwise wipe them.
    out->root = "";
    out->diagnostic = "";
}
// The text is cut to fit and still terminated: with size 8 the caller reads "HD text".
extern "C" int gpu_hd_textures_configure(const char*, int, int, char* message, int size) {
    if (message && size > 0) snprintf(message, size_t(size), "%s", "HD texture replacement is not available.");
    return 0;
}
extern "C" int gpu_hd_textures_reload(char* message, int size) {
    if (message && size > 0) snprintf(message, size_t(size), "%s", "No texture-pack session is active.");
    return 0;
}
extern "C" void gpu_hd_textures_set_dump_enabled(int) {}
// A buffer of one byte or more still gets its terminator.
extern "C" int gpu_hd_textures_debug_uploads_at(int, int, char* text, int size) {
    if (text && size > 0) text[0] = '\0';
    return 0;
}
