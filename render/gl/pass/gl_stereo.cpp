// The GL side of stereo eye pairs: the staging and published pair of eye
// textures, each eye's capture out of an eye transaction, publishing (with
// the PNG dumps), the capture pair's read-back and the figures.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_hd_cache.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/gl_state.h"
#include "render/gl/pass/gl_pass.h"
#include "render/gl/pass/pass_diag.h"
#include "render/gl/pass/render_stereo.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/png_writer.h"

namespace {

// Ceiling that stereo_end holds against width times height times 16 for one scaled eye, so an eye
// may have at most 2^24 pixels, for example 4096 by 4096.
constexpr uint64_t k_eye_bytes_max = 1ull << 28;

// What the stereo side owns of one pair; the presentation reads the
// published one through g_gl_stereo.pairs.
struct StereoEyePair {
    // Entry 0 is the left eye and entry 1 the right, in every two-element array here.
    GLuint tex[2], fbo[2];
    // Scaled texture sizes, unlike rw and rh, which hold the rectangle before g_gl_scale.target is
    // applied.
    int w[2], h[2];
    int x, y, rw, rh;
    // Bit 0 is set once the left eye has been captured and bit 1 once the right has; publishing
    // demands both, so 3.
    uint32_t staged;
    uint64_t pair_id, guest_cycle;
    int32_t views[2][3];
};
// Double buffer indexed in step with g_gl_stereo.pairs: the entry at current is the published
// pair, the other one is being filled. Publishing swaps the roles by moving current, so no eye
// image is copied.
StereoEyePair s_eyes[2];

GlStereoCapture s_stereo_captures[k_stereo_captures_max];
// Records filled since the last arming; it also serves as the next free index in
// s_stereo_captures.
int s_stereo_capture_count = 0;
char s_stereo_dump_dir[k_render_dump_path_max + 1] = {};
int s_stereo_dump_left = 0;

// Masking current to its low bit and flipping it gives the index that is not shown: current 0
// stages into 1, current 1 into 0. The answer changes as soon as a publish succeeds, so don't keep
// the reference across one.
StereoEyePair& staging() { return s_eyes[(g_gl_stereo.current & 1) ^ 1]; }

// Reads RGBA into the caller's scratch buffer, which must hold w * h * 4 bytes, then packs it to
// three bytes per pixel in rgb. It leaves the read framebuffer bound to fbo; dump_pair puts the
// earlier binding back.
bool read_eye_rgb(GLuint fbo, int w, int h, std::vector<uint8_t>& rgba, uint8_t* rgb) {
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // With a pack buffer bound, glReadPixels would take the pointer as an offset into that buffer
    // instead of client memory.
    g_glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g_glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const size_t n = size_t(w) * size_t(h);
    // Drops alpha: pixel 2 is read from bytes 8 to 10 and written to bytes 6 to 8.
    for (size_t p = 0; p < n; ++p)
        for (int c = 0; c < 3; ++c) rgb[p * 3 + size_t(c)] = rgba[p * 4 + size_t(c)];
    return g_glGetError() == GL_NO_ERROR;
}

// A failed write only logs a line; dump_pair goes on, and the pair is still recorded and counted.
void write_png(const char* path, const uint8_t* rgb, int w, int h) {
    if (!png_write_rgb_new_file(path, rgb, w, h)) std::fprintf(stderr, "kelvane: stereo pair dump failed: %s\n", path);
}

// Writes the left, right and side-by-side PNGs of a pair, then adds its capture record. Publish
// runs it inline, so the read-back and the encoding delay that call. Both eyes are read at eye 0's
// size, which holds because publish refuses pairs of unequal size.
void dump_pair(const StereoEyePair& p) {
    const int w = p.w[0], h = p.h[0];
    const size_t n = size_t(w) * size_t(h);
    // The two eyes' RGB one after the other, and the side-by-side image.
    std::vector<uint8_t> rgba, eyes, sbs;
    // When memory runs out the dump is skipped before any GL state changes, and the count of pairs
    // left stays as it was.
    try {
        rgba.resize(n * 4);
        // Two eyes of three bytes per pixel: at 640 by 480, n is 307200, eyes takes 1843200 bytes
        // and the right eye starts at byte 921600.
        eyes.resize(n * 6);
        sbs.resize(n * 6);
    } catch (const std::bad_alloc&) {
        return;
    }
    uint8_t* left = eyes.data();
    uint8_t* right = eyes.data() + n * 3;
    GLint read_fbo = 0;
    g_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    read_eye_rgb(p.fbo[0], w, h, rgba, left);
    read_eye_rgb(p.fbo[1], w, h, rgba, right);
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fbo));
    // The 64 spare bytes cover the slash, the p, up to 20 digits of the id, the longest suffix and
    // the terminator.
    char path[k_render_dump_path_max + 64];
    std::snprintf(path, sizeof path, "%s/p%06llu_left.png", s_stereo_dump_dir, (unsigned long long)p.pair_id);
    write_png(path, left, w, h);
    std::snprintf(path, sizeof path, "%s/p%06llu_right.png", s_stereo_dump_dir, (unsigned long long)p.pair_id);
    write_png(path, right, w, h);
    const size_t row = size_t(w) * 3;
    for (int y = 0; y < h; ++y) {
        // Each output row is two eye rows long, the left eye's row followed directly by the right
        // eye's.
        std::memcpy(sbs.data() + size_t(y) * row * 2, left + size_t(y) * row, row);
        std::memcpy(sbs.data() + size_t(y) * row * 2 + row, right + size_t(y) * row, row);
    }
    std::snprintf(path, sizeof path, "%s/p%06llu_sbs.png", s_stereo_dump_dir, (unsigned long long)p.pair_id);
    write_png(path, sbs.data(), w * 2, h);
    if (s_stereo_capture_count < k_stereo_captures_max) {
        GlStereoCapture& c = s_stereo_captures[s_stereo_capture_count++];
        c.pair_id = p.pair_id;
        c.guest_cycle = p.guest_cycle;
        c.width = uint32_t(w);
        c.height = uint32_t(h);
        std::memcpy(c.view_offset, p.views, sizeof c.view_offset);
    }
    --s_stereo_dump_left;
}

}  // namespace

// Returns RENDER_PASS_AVAILABLE when stereo may run, otherwise a reason. The context and target
// are tested first; 2 covers the modes and settings that exclude stereo. The 24-bit display test
// applies only to callers off the render thread.
extern "C" int gl_renderer_stereo_unavailable(void) {
    gl_rth_acquire("stereo_unavailable");
    if (!g_gl_context.handle || !g_gl_context.pipeline_ready || !g_gl_surfaces.target_fbo ||
        (!rt_on_render_thread() && gpu_display_is_depth24()))
        return RENDER_PASS_NO_PIPELINE;
    if (g_gl_present_surfaces.wide_w > 0 || gl_pass_refuse_switch() || gl_renderer_hd_texture_mode() ||
        g_gl_coherence.cpu_auth_dual || g_gl_scale.high_res_window)
        return 2;
    return RENDER_PASS_AVAILABLE;
}

extern "C" int gl_renderer_stereo_available(void) { return gl_renderer_stereo_unavailable() == 0 ? 1 : 0; }

// Sets the unscaled rectangle that stereo_end captures for the staging pair, so it has to come
// before the eyes are ended. Publish later hands the same rectangle on as the pair's origin and
// source size.
extern "C" int gl_stereo_stage_rect(int x, int y, int w, int h) {
    StereoEyePair& p = staging();
    p.x = x;
    p.y = y;
    p.rw = w;
    p.rh = h;
    return 1;
}

extern "C" int gl_renderer_stereo_begin(int x, int y, int w, int h, int reuse) {
    gl_rth_acquire("stereo_begin");
    return transaction_begin(x, y, w, h, 0, 0, reuse, 1);
}

// Closes an eye's transaction, capturing its image first if commit is set. Returns 1 for a staged
// eye or a plain discard, and 0 when no pass is active or a wanted capture failed.
extern "C" int gl_renderer_stereo_end(int eye, int commit) {
    gl_rth_acquire("stereo_end");
    if (!g_pass_active) return 0;
    // Draws still batched must reach the target before it is captured.
    pass_flush_all();
    StereoEyePair& p = staging();
    const uint64_t s = uint64_t(g_gl_scale.target > 0 ? g_gl_scale.target : 1);
    // The products are taken in 64 bits so the size test comes before narrowing to int. A 320 by
    // 240 rectangle at scale 4 gives 1280 by 960, or 19660800 against the limit of 268435456.
    const uint64_t ew = uint64_t(p.rw) * s, eh = uint64_t(p.rh) * s;
    if (eye >= 0 && eye < 2 && commit && ew * eh * 16 <= k_eye_bytes_max) {
        if (pass_make_color_fbo(&p.tex[eye], nullptr, &p.fbo[eye], &p.w[eye], &p.h[eye], int(ew), int(eh), GL_RGBA8,
                                GL_RGBA, GL_UNSIGNED_BYTE)) {
            // Empties older errors, so that the check after the capture reports only the capture's
            // own.
            while (g_glGetError() != GL_NO_ERROR) {
            }
            const PassRegion region = {p.x, p.y, p.rw, p.rh, 0};
            pass_capture_into(p.tex[eye], &region);
            if (g_glGetError() == GL_NO_ERROR) {
                // The bit is set only after an error-free capture, so a failed eye cannot complete
                // the mask through this path.
                p.staged |= 1u << eye;
                // The restore must follow the capture, which needs the eye's picture still in the
                // target. Every path past the active-pass check restores exactly once.
                transaction_restore_ex(0);
                return 1;
            }
            while (g_glGetError() != GL_NO_ERROR) {
            }
        }
    }
    transaction_restore_ex(0);
    return commit ? 0 : 1;
}

// Marks an eye as staged from a given texture name and size, with no transaction or capture, so
// publish's mask and size tests can be met directly. The framebuffer field is left alone.
extern "C" void gl_renderer_stereo_stage_for_test(int eye, uint32_t texture, int width, int height) {
    if (eye < 0 || eye > 1) return;
    StereoEyePair& p = staging();
    p.tex[eye] = texture;
    p.w[eye] = width;
    p.h[eye] = height;
    p.staged |= 1u << eye;
}

// Call this before staging a new pair. Publish does not clear the mask, so the pair that goes back
// to staging still reads 3 from its earlier use, and a single new eye could otherwise be published
// beside an old one.
extern "C" void gl_renderer_stereo_stage_reset(void) {
    gl_rth_acquire("stereo_stage_reset");
    staging().staged = 0;
}

// Makes the staged pair the shown one. It returns 0 and changes nothing unless both eyes are
// staged at equal sizes.
extern "C" int gl_renderer_stereo_publish(uint64_t pair_id, uint64_t guest_cycle, const int32_t views[2][3]) {
    gl_rth_acquire("stereo_publish");
    const int next = (g_gl_stereo.current & 1) ^ 1;
    StereoEyePair& p = s_eyes[next];
    if (p.staged != 3u || p.w[0] != p.w[1] || p.h[0] != p.h[1]) return 0;
    p.pair_id = pair_id;
    p.guest_cycle = guest_cycle;
    // With null views the slot keeps the offsets it already held.
    if (views) std::memcpy(p.views, views, sizeof p.views);
    GlStereoPair& shown = g_gl_stereo.pairs[next];
    for (int e = 0; e < 2; ++e) {
        shown.tex[e] = p.tex[e];
        shown.w[e] = p.w[e];
        shown.h[e] = p.h[e];
    }
    shown.origin_x = p.x;
    shown.origin_y = p.y;
    shown.src_w = p.rw;
    shown.src_h = p.rh;
    shown.cycles = guest_cycle;
    // Moved only after the new entry is filled, so current never names a half-written pair.
    g_gl_stereo.current = next;
    g_gl_stereo.valid = 1;
    if (s_stereo_dump_left > 0) dump_pair(p);
    return 1;
}

// Scales both staged eyes into one temporary image, left eye in rows 0 to h - 1 and right eye in
// rows h to 2h - 1, and reads it in one go. Output must hold w * h * 8 bytes, at most 4 MiB. It
// works on the staging pair, so call it before publishing.
extern "C" int gl_renderer_stereo_stage_readback_pair(int w, int h, void* output) {
    gl_rth_acquire("stereo_readback_pair");
    const StereoEyePair& p = staging();
    if (w < 1 || w > 1024 || h < 1 || h > 512 || !output || p.staged != 3u) return 0;
    // The GL state touched below is saved before the temporary target is made and put back whether
    // or not that succeeds.
    GLint read_fbo = 0, draw_fbo = 0, tex = 0, pack_buf = 0, align = 4, row_len = 0, skip_rows = 0, skip_px = 0;
    const GLboolean scissor = g_glIsEnabled(GL_SCISSOR_TEST), srgb = g_glIsEnabled(GL_FRAMEBUFFER_SRGB);
    g_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    g_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
    g_glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex);
    g_glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buf);
    g_glGetIntegerv(GL_PACK_ALIGNMENT, &align);
    g_glGetIntegerv(GL_PACK_ROW_LENGTH, &row_len);
    g_glGetIntegerv(GL_PACK_SKIP_ROWS, &skip_rows);
    g_glGetIntegerv(GL_PACK_SKIP_PIXELS, &skip_px);

    GLuint rtex = 0, rfbo = 0;
    int rw = 0, rh = 0;
    const int made =
        pass_make_color_fbo(&rtex, nullptr, &rfbo, &rw, &rh, w, 2 * h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    if (made) {
        // Scissoring would clip the blit and sRGB conversion could alter the colours.
        g_glDisable(GL_SCISSOR_TEST);
        g_glDisable(GL_FRAMEBUFFER_SRGB);
        g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, rfbo);
        for (int e = 0; e < 2; ++e) {
            g_glBindFramebuffer(GL_READ_FRAMEBUFFER, p.fbo[e]);
            // With h at 240, eye 0 fills rows 0 to 239 and eye 1 rows 240 to 479.
            g_glBlitFramebuffer(0, 0, p.w[e], p.h[e], 0, e * h, w, e * h + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        g_glBindFramebuffer(GL_READ_FRAMEBUFFER, rfbo);
        g_glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Row length and skips are zeroed so the rows land tightly packed from the start of
        // output.
        g_glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        g_glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        g_glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        g_glReadPixels(0, 0, w, 2 * h, GL_RGBA, GL_UNSIGNED_BYTE, output);
    }
    // Deleting a bound framebuffer resets its binding to 0, so the saved bindings are restored
    // after this.
    if (rfbo) g_glDeleteFramebuffers(1, &rfbo);
    if (rtex) g_glDeleteTextures(1, &rtex);
    if (scissor) g_glEnable(GL_SCISSOR_TEST);
    else g_glDisable(GL_SCISSOR_TEST);
    if (srgb) g_glEnable(GL_FRAMEBUFFER_SRGB);
    else g_glDisable(GL_FRAMEBUFFER_SRGB);
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fbo));
    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_fbo));
    g_glBindTexture(GL_TEXTURE_2D, GLuint(tex));
    g_glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pack_buf));
    g_glPixelStorei(GL_PACK_ALIGNMENT, align);
    g_glPixelStorei(GL_PACK_ROW_LENGTH, row_len);
    g_glPixelStorei(GL_PACK_SKIP_ROWS, skip_rows);
    g_glPixelStorei(GL_PACK_SKIP_PIXELS, skip_px);
    return made ? 1 : 0;
}

// Accepts 0 or 1; another value returns 0 and leaves the mode unchanged.
extern "C" int gl_renderer_stereo_set_presentation(int mode) {
    gl_rth_acquire("stereo_set_presentation");
    if (mode != 0 && mode != 1) return 0;
    g_gl_stereo.mode = mode;
    return 1;
}

// Drops the published pair, the staging masks, the records and any armed dump, but keeps the eye
// textures and framebuffers in s_eyes for later captures.
extern "C" void gl_renderer_stereo_reset(void) {
    gl_rth_acquire("stereo_reset");
    for (StereoEyePair& p : s_eyes) {
        p.staged = 0;
        p.pair_id = p.guest_cycle = 0;
        std::memset(p.views, 0, sizeof p.views);
    }
    g_gl_stereo.valid = 0;
    g_gl_stereo.mode = 0;
    g_gl_stereo.pairs[0] = g_gl_stereo.pairs[1] = {};
    g_gl_stereo.presents = 0;
    s_stereo_capture_count = 0;
    s_stereo_dump_left = 0;
    s_stereo_dump_dir[0] = 0;
}

extern "C" void gl_renderer_stereo_diag(GlStereoDiag* out) {
    gl_rth_acquire("stereo_diag");
    if (!out) return;
    const StereoEyePair& p = s_eyes[g_gl_stereo.current & 1];
    *out = GlStereoDiag{};
    out->pair_id = p.pair_id;
    out->guest_cycle = p.guest_cycle;
    out->presents = g_gl_stereo.presents;
    out->valid = uint32_t(g_gl_stereo.valid);
    out->staged_mask = staging().staged;
    out->mode = uint32_t(g_gl_stereo.mode);
    // The size counts only while a pair is valid, since a reset leaves the old texture sizes in
    // s_eyes.
    out->width = g_gl_stereo.valid ? uint32_t(p.w[0]) : 0;
    out->height = g_gl_stereo.valid ? uint32_t(p.h[0]) : 0;
}

extern "C" int gl_renderer_stereo_dump_arm(const char* folder, int count) {
    gl_rth_acquire("stereo_dump_arm");
    // Cleared before the arguments are checked, so a refused call also disarms an earlier dump.
    s_stereo_dump_left = 0;
    if (!folder || !folder[0] || count <= 0) return 0;
    if (!render_dump_folder_ok(folder, "stereo pair dump")) return 0;
    std::snprintf(s_stereo_dump_dir, sizeof s_stereo_dump_dir, "%s", folder);
    // Capped at the record array's size, and the records restart at 0, so each dumped pair has
    // room for its record: asking for 250 arms 100.
    s_stereo_dump_left = count < k_stereo_captures_max ? count : k_stereo_captures_max;
    s_stereo_capture_count = 0;
    return s_stereo_dump_left;
}

extern "C" int gl_renderer_stereo_capture_records(GlStereoCapture* out, int max) {
    gl_rth_acquire("stereo_capture_records");
    if (!out || max <= 0) return 0;
    // Records come out oldest first: with 25 held and max 10, the first ten are copied.
    const int n = s_stereo_capture_count < max ? s_stereo_capture_count : max;
    std::memcpy(out, s_stereo_captures, sizeof(GlStereoCapture) * size_t(n));
    return n;
}

// Both the id and the cycle read as 0 while nothing valid is published.
extern "C" uint64_t gl_stereo_published_pair(uint64_t* guest_cycle) {
    const StereoEyePair& p = s_eyes[g_gl_stereo.current & 1];
    if (guest_cycle) *guest_cycle = g_gl_stereo.valid ? p.guest_cycle : 0;
    return g_gl_stereo.valid ? p.pair_id : 0;
}

// Output pointers may be null and are then skipped; on a 0 return none is written. The names stay
// owned by s_eyes, so the caller must not delete them.
extern "C" int gl_stereo_published_eye(int eye, uint32_t* texture, uint32_t* framebuffer, int* width, int* height) {
    if (!g_gl_stereo.valid || eye < 0 || eye > 1) return 0;
    const StereoEyePair& p = s_eyes[g_gl_stereo.current & 1];
    if (texture) *texture = p.tex[eye];
    if (framebuffer) *framebuffer = p.fbo[eye];
    if (width) *width = p.w[eye];
    if (height) *height = p.h[eye];
    return 1;
}

// Clears the names without any GL call, for when the objects are already deleted or went with
// their context.
extern "C" void gl_stereo_forget(void) {
    std::memset(s_eyes, 0, sizeof s_eyes);
    s_stereo_capture_count = 0;
    s_stereo_dump_left = 0;
    s_stereo_dump_dir[0] = 0;
}

// Needs the context that owns the objects. Forgetting the names afterwards keeps a second call
// from deleting them again.
extern "C" void gl_stereo_shutdown(void) {
    for (StereoEyePair& p : s_eyes)
        for (int e = 0; e < 2; ++e) {
            if (p.fbo[e]) g_glDeleteFramebuffers(1, &p.fbo[e]);
            if (p.tex[e]) g_glDeleteTextures(1, &p.tex[e]);
        }
    gl_stereo_forget();
}
