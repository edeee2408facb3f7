// The OpenGL side of render transactions: whether they can run, backups of the
// pass rectangle in every surface, the journal of writes outside it, capture,
// the restore and its verification.
#include "render/gl/pass/gl_pass.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_hd_cache.h"
#include "render/gl/draw/gl_stencil.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_diag.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/gl_state.h"
#include "render/gl/pass/pass_gen.h"
#include "render/gl/pass/pass_plan.h"
#include "render/gl/pass/render_stereo.h"
#include "render/gl/present/gl_interp.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/pass/render_pass_checkpoint.h"
#include "runtime/host/env.h"

// Set as the last step of a successful transaction_begin and cleared by the restore, a shutdown, a
// forget or a reset. Write checks do nothing while it is 0.
int g_pass_active = 0;
// The running pass is a local view (kind 2); gl_renderer_local_view_end refuses other passes by
// it.
int g_pass_local = 0;
// Running totals until a power-on reset: writes refused, writes journaled, begins that reused a
// backup, and local views kept.
uint64_t g_pass_leaks = 0, g_pj_total = 0, g_pb_reused = 0, g_local_commits = 0;
// The second is a snapshot taken at begin, so the difference is what the current pass had to
// allocate.
uint64_t g_pass_allocs = 0, g_pass_allocs_begin = 0;
// Result of the last verification. A kept pass sets it to 1 without comparing; with verification
// off, a discarded pass leaves it as it was.
int g_pv_ok = 1;
PassBeginDiag g_pass_begin_diag = {};

namespace {

constexpr int k_vram_w = 1024, k_vram_h = 512;
constexpr EnvFlag k_refuse_env{"PSX_RENDER_PASS_REFUSE", ENV_NONZERO, 0};

// -1 means not read yet; the environment is consulted on first use. s_pass_verify follows the same
// rule.
int s_pass_force_refuse = -1;
bool s_refuse_announced = false;
int s_pass_verify = -1;
int s_fail_allocs = 0;

// An offscreen surface. `rb` stays 0 for targets without depth-stencil, and w and h stay 0 unless
// the framebuffer was complete.
struct Target {
    GLuint tex, rb, fbo;
    int w, h;
};

// What a begin saved of the surfaces and of the coherence bookkeeping.
struct Backup {
    // `hr` holds the rectangle at the target scale, `raw` its 16-bit words at 1:1, `wide` the
    // rectangle's rows over the full wide width.
    Target hr, raw, wide;
    // Framebuffer the wide backup was read from, 0 when there was none; the restore writes back
    // only to this same one.
    GLuint wide_src;
    uint16_t* cpu;
    // Capacity in pixels, not bytes.
    uint64_t cpu_cap;
    GlRect cpu_dirty, pack_dirty;
    GlRect up_rects[k_gl_max_up_rects];
    int up_nrects;
    int gpu_dirty, stencil_valid;
    uint64_t present_dirty[32];
    int force_present_remaining, last_present_path;
    int last_dx, last_dy, last_dw, last_dh;
    int x, y, w, h, scale;
    // The surfaces still match this backup as the last pass left them, so a later begin may reuse
    // it.
    int valid;
};
Backup s_pb = {};

struct JournalSurface {
    Target hr, raw;
};
// Entry i of the processor journal and s_pj[i] describe the same write; its count is the count of
// both.
PassJournal s_pj_cpu = {};
JournalSurface s_pj[k_pass_journal_max] = {};
uint32_t s_refusals_logged = 0;

// Verification read-backs at begin and at the end.
struct VerifyBuffers {
    uint8_t* rgba;
    size_t rgba_cap;
    uint16_t* raw;
    size_t raw_cap;
    int ok;
};
VerifyBuffers s_pv_begin = {}, s_pv_end = {};
uint64_t s_pv_hash_begin = 0;

// Shared by both switches: whichever is read first registers it, and a reset makes both read their
// settings again.
void forget_refuse_switch() {
    s_pass_force_refuse = -1;
    s_refuse_announced = false;
    s_pass_verify = -1;
}

// A value set by gl_renderer_pass_force_refuse is not negative, so it hides the environment until
// the switches are forgotten. The notice is printed once per forgetting.
int refuse_switch() {
    if (s_pass_force_refuse < 0) {
        env_on_reset(forget_refuse_switch);
        s_pass_force_refuse = k_refuse_env.get();
    }
    if (s_pass_force_refuse && !s_refuse_announced) {
        s_refuse_announced = true;
        std::fputs("kelvane: render passes refused by the backend (PSX_RENDER_PASS_REFUSE, debug)\n", stderr);
    }
    return s_pass_force_refuse;
}

int verify_switch() {
    if (s_pass_verify < 0) {
        env_on_reset(forget_refuse_switch);
        s_pass_verify = render_pass_verification_enabled() ? 1 : 0;
    }
    return s_pass_verify;
}

// GL names are deleted only while a context and its entry points exist; the record is cleared in
// either case, so a second call does nothing.
void delete_target(Target& t) {
    if (g_gl_context.handle && g_glDeleteFramebuffers) {
        if (t.fbo) g_glDeleteFramebuffers(1, &t.fbo);
        if (t.tex) g_glDeleteTextures(1, &t.tex);
        if (t.rb) g_glDeleteRenderbuffers(1, &t.rb);
    }
    t = Target{};
}

// A null renderbuffer pointer is how pass_make_color_fbo learns that no depth-stencil is wanted.
int make_target(Target& t, bool depth_stencil, int w, int h, GLenum ifmt, GLenum fmt, GLenum type) {
    return pass_make_color_fbo(&t.tex, depth_stencil ? &t.rb : nullptr, &t.fbo, &t.w, &t.h, w, h, ifmt, fmt, type);
}

int make_rgba(Target& t, int w, int h) { return make_target(t, true, w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE); }
int make_raw(Target& t, int w, int h) {
    return make_target(t, false, w, h, GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT);
}

// At least 1, so sizes multiplied by it cannot become zero.
int scale_now() { return std::max(g_gl_scale.target, 1); }

GLuint wide_fbo_at(int x) { return g_gl_present_surfaces.wide_w >= 1 ? pass_wide_fbo_for(x) : 0; }

// Returns 0 so a begin can refuse in one statement. The resource name set earlier stays in the
// record and tells which allocation failed.
int refuse_begin(const char* reason) {
    g_pass_begin_diag.reason = reason;
    return 0;
}

// Drawing in a pass changes the dirty rectangles and the presentation record along with the
// pixels. This list must match restore_bookkeeping: a field missing from either would describe the
// pass's pixels after they are gone.
void save_bookkeeping(Backup& b) {
    b.cpu_dirty = g_gl_coherence.cpu_dirty;
    b.pack_dirty = g_gl_coherence.pack_dirty;
    std::memcpy(b.up_rects, g_gl_coherence.up_rects, sizeof b.up_rects);
    b.up_nrects = g_gl_coherence.up_nrects;
    b.gpu_dirty = g_gl_coherence.gpu_dirty;
    b.stencil_valid = g_stencil_valid;
    std::memcpy(b.present_dirty, g_gl_coherence.present_dirty, sizeof b.present_dirty);
    b.force_present_remaining = g_force_present_remaining;
    b.last_present_path = g_gl_present.last_path;
    b.last_dx = g_gl_present.last_dx;
    b.last_dy = g_gl_present.last_dy;
    b.last_dw = g_gl_present.last_dw;
    b.last_dh = g_gl_present.last_dh;
}

void restore_bookkeeping(const Backup& b) {
    g_gl_coherence.cpu_dirty = b.cpu_dirty;
    g_gl_coherence.pack_dirty = b.pack_dirty;
    std::memcpy(g_gl_coherence.up_rects, b.up_rects, sizeof g_gl_coherence.up_rects);
    g_gl_coherence.up_nrects = b.up_nrects;
    g_gl_coherence.gpu_dirty = b.gpu_dirty;
    g_stencil_valid = b.stencil_valid;
    std::memcpy(g_gl_coherence.present_dirty, b.present_dirty, sizeof g_gl_coherence.present_dirty);
    g_force_present_remaining = b.force_present_remaining;
    g_gl_present.last_path = b.last_present_path;
    g_gl_present.last_dx = b.last_dx;
    g_gl_present.last_dy = b.last_dy;
    g_gl_present.last_dw = b.last_dw;
    g_gl_present.last_dh = b.last_dh;
}

// Pitches count pixels. Rows go one by one because the packed backup and the 1024-pixel-wide VRAM
// have different pitches.
void copy_cpu_rect(uint16_t* dst, int dst_pitch, const uint16_t* src, int src_pitch, int w, int h) {
    for (int r = 0; r < h; ++r)
        std::memcpy(dst + size_t(r) * size_t(dst_pitch), src + size_t(r) * size_t(src_pitch), size_t(w) * 2);
}

// New backups of the rectangle; the reason of a failure, null on success.
const char* take_backups(int x, int y, int w, int h) {
    // With a 320x240 rectangle at scale 4, `hr` is 1280x960 and `raw` stays 320x240. The caller
    // must have flushed queued work, or the copies would miss it.
    Backup& b = s_pb;
    const int s = scale_now();
    g_pass_begin_diag.resource = "backup_hr";
    if (!make_rgba(b.hr, w * s, h * s)) return "backup_hr";
    g_pass_begin_diag.resource = "backup_raw";
    if (!make_raw(b.raw, w, h)) return "backup_raw";
    // Stencil goes along with colour because it carries the mask bit.
    pass_blit(g_gl_surfaces.target_fbo, b.hr.fbo, x * s, y * s, 0, 0, w * s, h * s,
              GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    pass_blit(g_gl_surfaces.vram_raw_fbo, b.raw.fbo, x, y, 0, 0, w, h, GL_COLOR_BUFFER_BIT);
    if (g_gl_present_surfaces.wide_w >= 1) {
        b.wide_src = pass_wide_fbo_for(x);
        if (b.wide_src) {
            g_pass_begin_diag.resource = "backup_wide";
            if (!make_rgba(b.wide, g_gl_present_surfaces.wide_w * s, h * s)) return "backup_wide";
            // Takes the whole width of the wide surface, since drawing there is not bounded by the
            // rectangle's x range, but just the rectangle's rows.
            pass_blit(b.wide_src, b.wide.fbo, 0, y * s, 0, 0, g_gl_present_surfaces.wide_w * s, h * s,
                      GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        }
    } else {
        b.wide_src = 0;
    }
    const uint64_t need = uint64_t(w) * uint64_t(h);
    // The buffer only grows. Pointer and capacity are cleared before the allocation, so a failure
    // leaves no capacity without memory behind it.
    if (b.cpu_cap < need || !b.cpu) {
        std::free(b.cpu);
        b.cpu = nullptr;
        b.cpu_cap = 0;
        b.cpu = static_cast<uint16_t*>(std::malloc(size_t(need) * 2));
        if (!b.cpu) return "backup_cpu";
        b.cpu_cap = need;
    }
    if (g_gl_coherence.bound_vram)
        copy_cpu_rect(b.cpu, w, g_gl_coherence.bound_vram + size_t(y) * k_vram_w + size_t(x), k_vram_w, w, h);
    save_bookkeeping(b);
    // Written last, once every copy has been made; these are the values a later begin compares for
    // reuse.
    b.x = x;
    b.y = y;
    b.w = w;
    b.h = h;
    b.scale = s;
    return nullptr;
}

// Covers the whole of VRAM, not just the rectangle, so a stray processor write elsewhere shows up
// too. Without bound VRAM both hashes are 0 and compare equal.
uint64_t hash_cpu_vram() {
    return g_gl_coherence.bound_vram
               ? render_pass_hash_bytes(g_gl_coherence.bound_vram, size_t(k_vram_w) * k_vram_h * 2)
               : 0;
}

void verify_read(VerifyBuffers& v) {
    v.ok = pass_verify_read(&v.rgba, &v.rgba_cap, &v.raw, &v.raw_cap);
    gl_state_settle();
}

void mark_present_dirty(int x, int y, int w, int h) {
    // One bit per 16x16 tile, 64 columns by 32 rows. The last pixel is inclusive: x 100 with w 60
    // ends at 159 and marks columns 6 to 9.
    const int x0 = std::clamp(x, 0, k_vram_w - 1), y0 = std::clamp(y, 0, k_vram_h - 1);
    const int x1 = std::clamp(x + w - 1, 0, k_vram_w - 1), y1 = std::clamp(y + h - 1, 0, k_vram_h - 1);
    for (int ty = y0 / 16; ty <= y1 / 16; ++ty)
        for (int tx = x0 / 16; tx <= x1 / 16; ++tx) g_gl_coherence.present_dirty[ty] |= uint64_t(1) << tx;
    ++g_gl_coherence.probe_dirty_marks;
}

// Journals one stray write: its processor and GL copies. 0 refuses it.
int journal_write(int x, int y, int w, int h) {
    // The journal has a fixed number of slots; when they are used up the write is refused, as it
    // could not be undone.
    const int i = s_pj_cpu.count;
    if (i >= k_pass_journal_max) return 0;
    const int s = scale_now();
    JournalSurface& e = s_pj[i];
    // Allocation comes before the processor journal grows, so a failure here leaves no entry
    // without GL copies.
    if (!make_rgba(e.hr, w * s, h * s) || !make_raw(e.raw, w, h)) return 0;
    // Brings queued draws and uploads into the surfaces first; otherwise the saved pixels would be
    // older than the state to return to.
    pass_flush_all();
    if (!g_gl_coherence.bound_vram ||
        render_pass_journal_add(&s_pj_cpu, g_gl_coherence.bound_vram, k_vram_w, x, y, w, h) != i)
        return 0;
    pass_blit(g_gl_surfaces.target_fbo, e.hr.fbo, x * s, y * s, 0, 0, w * s, h * s,
              GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    pass_blit(g_gl_surfaces.vram_raw_fbo, e.raw.fbo, x, y, 0, 0, w, h, GL_COLOR_BUFFER_BIT);
    gl_state_settle();
    ++g_pj_total;
    return 1;
}

}  // namespace

// ---- offscreen targets ----

int pass_make_color_fbo(GLuint* tex, GLuint* rb, GLuint* fbo, int* w_out, int* h_out, int w, int h, GLenum ifmt,
                        GLenum fmt, GLenum type) {
    // A target of the same size is reused with its old contents. The format is not compared, so a
    // target must be asked for with one format throughout.
    if (*fbo && *w_out == w && *h_out == h && (!rb || *rb)) return 1;
    // Takes out an error left by earlier calls, so it is not reported as this allocation's.
    g_pass_begin_diag.gl_error_before = int32_t(g_glGetError());
    if (*fbo) g_glDeleteFramebuffers(1, fbo);
    if (*tex) g_glDeleteTextures(1, tex);
    if (rb && *rb) g_glDeleteRenderbuffers(1, rb);
    *fbo = *tex = 0;
    if (rb) *rb = 0;
    *w_out = *h_out = 0;
    // The forced failure comes after the old objects were deleted, so the caller sees an empty
    // target and has to rebuild it next time.
    if (s_fail_allocs > 0) {
        --s_fail_allocs;
        return 0;
    }
    ++g_pass_allocs;
    *tex = make_tex(GLint(ifmt), w, h, fmt, type);
    if (rb) {
        g_glGenRenderbuffers(1, rb);
        g_glBindRenderbuffer(GL_RENDERBUFFER, *rb);
        g_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        g_glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    const int complete = make_fbo(fbo, *tex, rb ? *rb : 0);
    g_pass_begin_diag.fbo_status = int32_t(g_gl_present_surfaces.last_fbo_status);
    g_pass_begin_diag.gl_error = int32_t(g_glGetError());
    // The size outputs are still 0 here, so the next call does not take the incomplete target for
    // a usable one; it deletes these names and starts again.
    if (!complete) return 0;
    *w_out = w;
    *h_out = h;
    return 1;
}

// Needed before surfaces are saved, captured or restored: work still queued would otherwise land
// after the copy.
void pass_flush_all(void) {
    flush_batches(k_site_render_pass);
    flush_cpu_upload();
}

// Copies the region to the texture's origin; the texture must already have storage for the scaled
// size. A wide region takes the full wide width and ignores r->x and r->w, except that x selects
// the surface.
void pass_capture_into(GLuint tex, const PassRegion* r) {
    if (!tex || !r) return;
    hiw_flush_queue();
    const int s = scale_now();
    GLuint src = g_gl_surfaces.target_fbo;
    int sx = r->x * s, sy = r->y * s, w = r->w * s, h = r->h * s;
    if (r->wide) {
        if (g_gl_present_surfaces.wide_w <= 0) return;
        src = pass_wide_fbo_for(r->x);
        if (!src) return;
        wide_blit_center(src, r->x);
        sx = 0;
        sy = r->y * s;
        w = g_gl_present_surfaces.wide_w * s;
    }
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
    g_glBindTexture(GL_TEXTURE_2D, tex);
    // Reads from the read framebuffer bound above, so no draw framebuffer is needed for the
    // texture.
    g_glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sx, sy, w, h);
    g_glBindTexture(GL_TEXTURE_2D, 0);
    gl_state_settle();
}

// ---- availability ----

extern "C" int gl_pass_refuse_switch(void) { return refuse_switch(); }

extern "C" int gl_renderer_pass_unavailable(void) {
    // The context is taken back before any renderer state is read, since the render thread may be
    // changing it.
    gl_rth_acquire("pass_unavailable");
    const int refuse = refuse_switch();
    // Checked from lasting causes to passing ones: no pipeline or capture source, then modes that
    // exclude passes, then frames not held yet. The negated comparison also rejects a NaN rate.
    if (!g_gl_context.handle || !g_gl_context.pipeline_ready || !g_gl_interp.enabled || g_gl_interp.suspended ||
        g_gl_interp.follow_flips != 1 || !(g_gl_interp.source_hz > 0.0))
        return RENDER_PASS_NO_PIPELINE;
    if (gl_renderer_hd_texture_mode() || (g_gl_coherence.cpu_auth_dual && !render_pass_netplay_enabled()) || refuse ||
        g_gl_scale.high_res_window)
        return 2;
    if (!g_gl_interp.frames_held) return RENDER_PASS_BUSY;
    return RENDER_PASS_AVAILABLE;
}

extern "C" int gl_renderer_local_view_unavailable(void) {
    const int refuse = refuse_switch();
    if (!g_gl_context.handle || !g_gl_context.pipeline_ready || !g_gl_surfaces.target_fbo || gpu_display_is_depth24())
        return RENDER_PASS_NO_PIPELINE;
    // Here cpu_auth_dual is required, whereas gl_renderer_pass_unavailable rejects it unless
    // netplay is on.
    if (refuse || !g_gl_coherence.cpu_auth_dual || g_gl_scale.high_res_window) return 2;
    return RENDER_PASS_AVAILABLE;
}

extern "C" int gl_renderer_projective_supported(void) {
    // Within a pass the mode checks are skipped, as begin settled them; just the pipeline is
    // tested.
    if (g_pass_active) return g_gl_context.pipeline_ready ? 1 : 0;
    // While recording for the render thread the recorder's mirror tells the wide target.
    const bool wide = rth_record_mode() ? g_rt_mirror.cur != 0 : g_wide_cur != 0;
    return g_gl_context.pipeline_ready && wide && !gl_renderer_hd_texture_mode() && !g_gl_coherence.cpu_auth_dual &&
                   !g_gl_coherence.depth24_skip_up
               ? 1
               : 0;
}

extern "C" int gl_renderer_pass_ready(void) {
    gl_rth_acquire("pass_ready");
    return gl_renderer_pass_unavailable() == 0 ? 1 : 0;
}

extern "C" void gl_renderer_pass_force_refuse(int on) {
    gl_rth_acquire("pass_force_refuse");
    s_pass_force_refuse = on ? 1 : 0;
}

// ---- begin ----

extern "C" int transaction_begin(int x, int y, int w, int h, int open, uint64_t period, int reuse, int kind) {
    // Kind 0 is a pass with generated images, 1 stereo, 2 a local view. The diagnostics are filled
    // before the first refusal, so a failed begin can be examined too.
    PassBeginDiag& d = g_pass_begin_diag;
    d = PassBeginDiag{};
    d.status = kind == 2 ? gl_renderer_local_view_unavailable()
               : kind == 1 ? gl_renderer_stereo_unavailable()
                           : gl_renderer_pass_unavailable();
    d.active = g_pass_active;
    d.open_gen = open;
    d.hr_scale = g_gl_scale.target;
    d.out_scale = g_gl_scale.output;
    d.source_path = g_gl_interp.capture_path;
    d.capture_w = g_gl_interp.capture_w;
    d.capture_h = g_gl_interp.capture_h;
    d.generation = -1;
    if (open && kind != 1) pass_gen_choose_write(&d);
    if (d.status != 0) return refuse_begin("gl_status");
    if (g_pass_active) return refuse_begin("gl_active");
    // The rectangle must lie inside VRAM without wrapping: x 1000 with w 24 passes, w 25 is
    // refused.
    if (w < 1 || h < 1 || x < 0 || y < 0 || x + w > k_vram_w || y + h > k_vram_h) return refuse_begin("rect_range");

    g_pass_allocs_begin = g_pass_allocs;
    // Writes queued before the pass belong to the state that the restore must bring back, so they
    // have to reach the surfaces before the backup.
    pass_flush_all();
    const int s = scale_now();
    // Wide needs all three: the capture path is 1, wide surfaces exist, and one of them serves
    // this x.
    const bool wide = g_gl_interp.capture_path == 1 && g_gl_present_surfaces.wide_w > 0 && pass_wide_fbo_for(x) != 0;
    PassRegion region = {x, y, w, h, wide ? 1 : 0};
    // Narrows the captured region to the presented crop, whose offsets are relative to the
    // rectangle. With w 320, crop_dx 8 and crop_w 304, the region starts at x + 8. The backup
    // still covers the whole rectangle.
    if (kind == 0 && !wide && g_gl_present.crop_w > 0 && g_gl_present.crop_h > 0) {
        if (g_gl_present.crop_dx < 0 || g_gl_present.crop_dy < 0 || g_gl_present.crop_dx + g_gl_present.crop_w > w ||
            g_gl_present.crop_dy + g_gl_present.crop_h > h)
            return refuse_begin("present_crop");
        region = {x + g_gl_present.crop_dx, y + g_gl_present.crop_dy, g_gl_present.crop_w, g_gl_present.crop_h, 0};
    }
    d.wide = region.wide;
    d.requested_w = s * (wide ? g_gl_present_surfaces.wide_w : region.w);
    d.requested_h = s * region.h;
    if (kind == 1) {
        if (!gl_stereo_stage_rect(x, y, w, h)) return refuse_begin("stereo_stage");
    } else if (kind == 0) {
        if (const char* why = pass_gen_begin(open, period, x, y, w, h, &region, d.requested_w, d.requested_h))
            return refuse_begin(why);
    }

    const GLuint wide_now = wide_fbo_at(x);
    // Compares place, scale and wide surface, not pixels: `reuse` is the caller's word that the
    // contents have not changed since. A reused backup also keeps the bookkeeping saved when it
    // was taken.
    if (reuse && s_pb.valid && s_pb.x == x && s_pb.y == y && s_pb.w == w && s_pb.h == h && s_pb.scale == s &&
        wide_now == s_pb.wide_src) {
        ++g_pb_reused;
    } else {
        // Cleared first, so a backup that fails halfway cannot be reused by a later begin.
        s_pb.valid = 0;
        if (const char* why = take_backups(x, y, w, h)) {
            gl_state_settle();
            return refuse_begin(why);
        }
        s_pb.valid = 1;
    }
    d.resource = nullptr;
    // Must be stored before the verification read, which is given no rectangle, and before the
    // write checks start to use it.
    g_gl_present_surfaces.pass_x = x;
    g_gl_present_surfaces.pass_y = y;
    g_gl_present_surfaces.pass_w = w;
    g_gl_present_surfaces.pass_h = h;
    if (verify_switch()) {
        verify_read(s_pv_begin);
        s_pv_hash_begin = hash_cpu_vram();
    }
    // Empties the journal but keeps its GL targets, which the next entries of the same size reuse.
    s_pj_cpu.count = 0;
    g_pass_active = 1;
    g_pass_local = kind == 2 ? 1 : 0;
    gl_state_settle();
    return 1;
}

extern "C" int gl_renderer_pass_begin(int x, int y, int w, int h, int open, uint64_t period, int reuse) {
    gl_rth_acquire("pass_begin");
    return transaction_begin(x, y, w, h, open, period, reuse, 0);
}

extern "C" int gl_renderer_local_view_begin(int x, int y, int w, int h) {
    gl_rth_acquire("local_view_begin");
    // No open generation, no period and no reuse: a local view takes a fresh backup each time.
    return transaction_begin(x, y, w, h, 0, 0, 0, 2);
}

// ---- writes during a pass ----

namespace {
int refuse_piece(const char* op, int x, int y, int w, int h) {
    // The policy may change these four through its pointers, so the journal and the message use
    // the adjusted area, not the one passed in.
    int cx = x, cy = y, cw = w, ch = h;
    const int d = render_pass_vram_policy(&s_pj_cpu, g_gl_present_surfaces.pass_x, g_gl_present_surfaces.pass_y,
                                          g_gl_present_surfaces.pass_w, g_gl_present_surfaces.pass_h, k_vram_w,
                                          k_vram_h, 1, &cx, &cy, &cw, &ch);
    if (d == PASS_WRITE_ALLOW) return 0;
    // A write that cannot be journaled falls through and is refused like a forbidden one.
    if (d == PASS_WRITE_JOURNAL && journal_write(cx, cy, cw, ch)) return 0;
    // Eight messages at most until a power-on reset; g_pass_leaks goes on counting.
    if (s_refusals_logged < 8) {
        ++s_refusals_logged;
        std::fprintf(stderr, "kelvane: render pass refused %s %d,%d %dx%d outside %d,%d %dx%d\n", op ? op : "", cx, cy,
                     cw, ch, g_gl_present_surfaces.pass_x, g_gl_present_surfaces.pass_y, g_gl_present_surfaces.pass_w,
                     g_gl_present_surfaces.pass_h);
    }
    ++g_pass_leaks;
    return 1;
}
}  // namespace

extern "C" int pass_refuse_write(const char* op, int x, int y, int w, int h) {
    if (!g_pass_active) return 0;
    // Negative or empty areas go to the policy unchanged; only writes crossing the right or bottom
    // edge are split.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || (x + w <= k_vram_w && y + h <= k_vram_h))
        return refuse_piece(op, x, y, w, h);
    // A write past the right or bottom edge lands wrapped around VRAM (as a
    // fill does), so each piece is decided, and journaled, on its own.
    const int bx = x & (k_vram_w - 1), by = y & (k_vram_h - 1);
    const int fw = std::min(w, k_vram_w), fh = std::min(h, k_vram_h);
    const int wa = std::min(fw, k_vram_w - bx), ha = std::min(fh, k_vram_h - by);
    const int pieces[4][4] = {{bx, by, wa, ha}, {0, by, fw - wa, ha}, {bx, 0, wa, fh - ha}, {0, 0, fw - wa, fh - ha}};
    // Stops at the first refused piece. Pieces journaled before it stay in the journal and are
    // rolled back at the end of the pass.
    for (const auto& p : pieces)
        if (p[2] >= 1 && p[3] >= 1 && refuse_piece(op, p[0], p[1], p[2], p[3])) return 1;
    return 0;
}

// ---- end and restore ----

extern "C" int transaction_restore_ex(int keep) {
    // With no pass running, a discard has nothing to do and succeeds, while a keep has nothing to
    // keep and fails.
    if (!g_pass_active) return keep ? 0 : 1;
    const int s = scale_now();
    // Newest first: where two journaled areas overlap, the older entry holds the pixels from
    // before both writes and must land last.
    for (int i = s_pj_cpu.count - 1; i >= 0; --i) {
        const JournalSurface& e = s_pj[i];
        const int jx = s_pj_cpu.x[i], jy = s_pj_cpu.y[i], jw = s_pj_cpu.w[i], jh = s_pj_cpu.h[i];
        pass_blit(e.hr.fbo, g_gl_surfaces.target_fbo, 0, 0, jx * s, jy * s, jw * s, jh * s,
                  GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        pass_blit(e.raw.fbo, g_gl_surfaces.vram_raw_fbo, 0, 0, jx, jy, jw, jh, GL_COLOR_BUFFER_BIT);
    }
    render_pass_journal_rollback(&s_pj_cpu, g_gl_coherence.bound_vram, k_vram_w);
    const Backup& b = s_pb;
    const int x = g_gl_present_surfaces.pass_x, y = g_gl_present_surfaces.pass_y, w = g_gl_present_surfaces.pass_w,
              h = g_gl_present_surfaces.pass_h;
    // Keeping leaves the new colours at the target scale but still returns the stencil. The raw
    // words, processor VRAM and bookkeeping go back in both cases, so a kept view changes what is
    // shown and not the guest's data.
    pass_blit(b.hr.fbo, g_gl_surfaces.target_fbo, 0, 0, x * s, y * s, w * s, h * s,
              keep ? GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    pass_blit(b.raw.fbo, g_gl_surfaces.vram_raw_fbo, 0, 0, x, y, w, h, GL_COLOR_BUFFER_BIT);
    // The wide surface for this x may have changed during the pass; writing the old rows into
    // another surface would damage it.
    if (b.wide.fbo && b.wide_src && pass_wide_fbo_for(x) == b.wide_src) {
        pass_blit(b.wide.fbo, b.wide_src, 0, 0, 0, y * s, b.wide.w, h * s,
                  keep ? GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        const int slot = wide_slot_of(b.wide_src);
        if (slot >= 0)
            wst_add(slot, 0, std::clamp(y, 0, k_vram_h), g_gl_present_surfaces.wide_w, std::clamp(y + h, 0, k_vram_h));
    }
    if (g_gl_coherence.bound_vram && b.cpu)
        copy_cpu_rect(g_gl_coherence.bound_vram + size_t(y) * k_vram_w + size_t(x), k_vram_w, b.cpu, w, w, h);
    restore_bookkeeping(b);
    gl_state_settle();
    g_pass_active = 0;
    g_pass_local = 0;
    // After a discard the surfaces equal the backup, so it can serve again; after a keep the
    // colours differ from it.
    s_pb.valid = keep ? 0 : 1;
    if (keep) {
        // Has to follow restore_bookkeeping, which would overwrite these marks; without them the
        // kept colours might not be presented.
        mark_present_dirty(x, y, w, h);
        g_pv_ok = 1;
        return 1;
    }
    if (verify_switch()) {
        verify_read(s_pv_end);
        // Byte counts: 320x240 at scale 2 compares 1228800 bytes of colour and 153600 bytes of raw
        // words.
        const size_t rgba = size_t(w) * size_t(h) * size_t(s) * size_t(s) * 4, raw = size_t(w) * size_t(h) * 2;
        // A failed read-back at either end counts as a failed verification, not as a match.
        const bool read = s_pv_begin.ok && s_pv_end.ok && s_pv_begin.rgba && s_pv_end.rgba && s_pv_begin.raw &&
                          s_pv_end.raw;
        g_pv_ok = read && std::memcmp(s_pv_begin.rgba, s_pv_end.rgba, rgba) == 0 &&
                          std::memcmp(s_pv_begin.raw, s_pv_end.raw, raw) == 0 && hash_cpu_vram() == s_pv_hash_begin
                      ? 1
                      : 0;
    }
    return 1;
}

extern "C" void gl_renderer_pass_end(uint32_t alpha, int commit) {
    gl_rth_acquire("pass_end");
    if (!g_pass_active) return;
    // The pass's queued draws must land now: the image below needs them, and any run after the
    // restore would stay in the restored surfaces.
    pass_flush_all();
    // The image is taken before the restore wipes the drawing; an alpha of 0 adds none.
    if (commit && alpha) pass_gen_add_image(alpha);
    transaction_restore_ex(0);
}

extern "C" int gl_renderer_local_view_end(int commit) {
    gl_rth_acquire("local_view_end");
    // Refuses to end a pass of another kind, which stays active.
    if (!g_pass_active || !g_pass_local) return 0;
    pass_flush_all();
    transaction_restore_ex(commit ? 1 : 0);
    if (commit) ++g_local_commits;
    return 1;
}

// ---- figures ----

extern "C" void gl_renderer_pass_begin_diag(PassBeginDiag* out) {
    gl_rth_acquire("pass_begin_diag");
    if (out) *out = g_pass_begin_diag;
}
extern "C" uint64_t gl_renderer_pass_leaks(void) {
    gl_rth_acquire("pass_leaks");
    return g_pass_leaks;
}
extern "C" int gl_renderer_pass_verify_vram(void) {
    gl_rth_acquire("pass_verify_vram");
    return g_pv_ok;
}
extern "C" uint64_t gl_renderer_pass_journaled(void) {
    gl_rth_acquire("pass_journaled");
    return g_pj_total;
}
extern "C" uint64_t gl_renderer_pass_backups_reused(void) {
    gl_rth_acquire("pass_backups_reused");
    return g_pb_reused;
}

// Counts GL names in the backup, the journal targets and the generated images, so a test can see
// whether a shutdown released them.
extern "C" int gl_pass_objects_held(void) {
    int n = 0;
    auto count = [&](const Target& t) { n += (t.tex ? 1 : 0) + (t.rb ? 1 : 0) + (t.fbo ? 1 : 0); };
    count(s_pb.hr);
    count(s_pb.raw);
    count(s_pb.wide);
    for (const JournalSurface& e : s_pj) {
        count(e.hr);
        count(e.raw);
    }
    return n + pass_gen_textures_held();
}

extern "C" void gl_pass_fail_allocations_for_test(int n) { s_fail_allocs = n > 0 ? n : 0; }

// Draws on the same countdown as pass_make_color_fbo, so a forced failure hits whichever
// allocation comes next.
int pass_gen_take_failed_allocation(void) {
    if (s_fail_allocs <= 0) return 0;
    --s_fail_allocs;
    return 1;
}

// ---- lifecycle ----

namespace {
// Plain memory, which can be freed without a GL context.
void free_buffers() {
    std::free(s_pb.cpu);
    s_pb.cpu = nullptr;
    s_pb.cpu_cap = 0;
    render_pass_journal_free(&s_pj_cpu);
    for (VerifyBuffers* v : {&s_pv_begin, &s_pv_end}) {
        std::free(v->rgba);
        std::free(v->raw);
        *v = VerifyBuffers{};
    }
}

// Drops the names without deleting them, for a context that is already gone and took its objects
// along. Processor buffers are left alone.
void forget_targets() {
    s_pb.hr = s_pb.raw = s_pb.wide = Target{};
    s_pb.wide_src = 0;
    s_pb.valid = 0;
    for (JournalSurface& e : s_pj) e = JournalSurface{};
}
}  // namespace

extern "C" void gl_pass_shutdown(void) {
    // Must run while the context is still there; afterwards delete_target would just clear the
    // names.
    delete_target(s_pb.hr);
    delete_target(s_pb.raw);
    delete_target(s_pb.wide);
    for (JournalSurface& e : s_pj) {
        delete_target(e.hr);
        delete_target(e.raw);
    }
    pass_gen_shutdown();
    gl_stereo_shutdown();
    forget_targets();
    free_buffers();
    g_pass_active = 0;
    g_pass_local = 0;
}

extern "C" void gl_pass_forget(void) {
    // Unlike gl_pass_shutdown this deletes no targets and keeps the processor buffers for the next
    // context.
    forget_targets();
    pass_gen_forget();
    gl_stereo_forget();
    g_pass_active = 0;
    g_pass_local = 0;
}

extern "C" void gl_pass_power_on_reset(void) {
    // Deletes GL objects when there is a context and otherwise forgets them; the processor buffers
    // are freed on both paths.
    if (g_gl_context.handle && g_glDeleteFramebuffers) {
        gl_pass_shutdown();
    } else {
        forget_targets();
        pass_gen_forget();
        gl_stereo_forget();
        free_buffers();
    }
    g_pass_active = 0;
    g_pass_local = 0;
    g_pass_leaks = g_pj_total = g_pb_reused = g_local_commits = 0;
    g_pass_allocs = g_pass_allocs_begin = 0;
    g_pv_ok = 1;
    s_pv_hash_begin = 0;
    g_pass_begin_diag = PassBeginDiag{};
    s_refusals_logged = 0;
    s_fail_allocs = 0;
    forget_refuse_switch();
    g_gl_present_surfaces.pass_x = g_gl_present_surfaces.pass_y = g_gl_present_surfaces.pass_w =
        g_gl_present_surfaces.pass_h = 0;
    // Comes after free_buffers on both paths; clearing the record earlier would lose the pointer
    // to the processor backup.
    s_pb = Backup{};
    pass_gen_power_on_reset();
}

// ---- the hand-over to the render passes ----

namespace {

// Filled by position, so the order must follow the members of RenderPassGlSide; two entries with
// the same signature could be swapped without a compile error.
const RenderPassGlSide k_gl_side = {
    gl_renderer_pass_unavailable, gl_renderer_stereo_unavailable, gl_renderer_local_view_unavailable,
    gl_renderer_pass_begin,       gl_renderer_local_view_begin,   gl_renderer_stereo_begin,
    gl_renderer_pass_end,         gl_renderer_local_view_end,     gl_renderer_stereo_end,
    gl_renderer_pass_begin_diag,  gl_renderer_pass_leaks,         gl_renderer_pass_verify_vram,
    gl_renderer_pass_note_cost,   gl_renderer_pass_service_presents, gl_renderer_pass_set_flip_shown,
    gl_renderer_stereo_reset,     gl_renderer_pass_draw_counts,
};
const RenderPassRenderer k_renderer = {&k_gl_side, gl_renderer_pass_plan, render_stereo_pair_busy,
                                       render_stereo_reset_session};

}  // namespace

// Passes a pointer to a constant with static lifetime, so the receiver may keep it.
extern "C" void gl_pass_register(void) { render_pass_register_renderer(&k_renderer); }
