// The present thread, OpenGL side: its shared context, the slot framebuffers
// the drawing thread renders each finished frame into, the three callbacks
// and the bind redirect that sends framebuffer 0 to the current slot.
#include <cstdio>
#include <cstring>

#include "render/gl/gl_host.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/gl_rth.h"
#include "render/gl/thread/pt_slots.h"

int g_pt_want = 0;
int g_pt_slots = 3;
std::atomic<bool> g_pt_on{false};
// Counts interval changes, so the present thread can tell that it must apply a new one in its own
// context.
std::atomic<int> g_pt_interval_gen{0};

namespace {
void* s_pt_ctx = nullptr;
GLenum s_pt_format = GL_RGBA8;
// Render side, per slot.
GLuint s_pts_fbo[k_pt_max_slots] = {}, s_pts_tex[k_pt_max_slots] = {}, s_pts_rb[k_pt_max_slots] = {};
// The generation goes up whenever a slot's texture is rebuilt. Comparing texture names would not
// do, since the driver may hand out a deleted name again.
int s_pts_w[k_pt_max_slots] = {}, s_pts_h[k_pt_max_slots] = {}, s_pts_gen[k_pt_max_slots] = {};
// Present side: read framebuffers and the slot generation they were attached for.
GLuint s_ptp_fbo[k_pt_max_slots] = {};
int s_ptp_gen[k_pt_max_slots] = {};
int s_ptp_interval_gen = -1;
// The interval the present thread applies, written with each generation bump.
std::atomic<int> s_pt_interval{1};
// A negative width means the real window size is used.
int s_size_override_w = -1, s_size_override_h = -1;

void log_line(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void window_size(int* w, int* h) {
    if (s_size_override_w >= 0) {
        *w = s_size_override_w;
        *h = s_size_override_h;
        return;
    }
    host_gl_drawable_size(g_gl_window.window, w, h);
}

int pt_cb_ctx(void*, int on) {
    if (on) {
        if (!host_gl_make_current(g_gl_window.window, s_pt_ctx)) return 0;
        // Generations count up from 0, so -1 makes the first present after a start set the swap
        // interval.
        s_ptp_interval_gen = -1;
        return 1;
    }
    // Framebuffer objects are not shared between contexts, so these have to be deleted here, while
    // the present context is still current.
    for (int i = 0; i < k_pt_max_slots; ++i) {
        if (s_ptp_fbo[i]) g_glDeleteFramebuffers(1, &s_ptp_fbo[i]);
        s_ptp_fbo[i] = 0;
        s_ptp_gen[i] = 0;
    }
    g_glFinish();
    // The context must be released on this thread before pt_end deletes it from another one.
    host_gl_make_current(g_gl_window.window, nullptr);
    host_gl_thread_release();
    return 1;
}

uint64_t pt_cb_present(void*, int slot, uint64_t fence) {
    const int gen = g_pt_interval_gen.load();
    if (gen != s_ptp_interval_gen) {
        s_ptp_interval_gen = gen;
        const int interval = s_pt_interval.load();
        // A negative interval asks for adaptive sync; where the driver refuses it, ordinary sync
        // to each refresh is used.
        if (!host_gl_set_swap_interval(interval) && interval < 0) host_gl_set_swap_interval(1);
    }
    if (fence) {
        // The wait happens on the GPU: the blit is ordered after the drawing of the frame without
        // blocking this thread. Deleting the fence right after is allowed, as GL keeps it alive
        // until the wait is done.
        g_glWaitSync(reinterpret_cast<GLsync>(fence), 0, GL_TIMEOUT_IGNORED);
        g_glDeleteSync(reinterpret_cast<GLsync>(fence));
    }
    // The present context's own bindings: the redirect belongs to the drawing side.
    if (!s_ptp_fbo[slot]) g_glGenFramebuffers(1, &s_ptp_fbo[slot]);
    g_gl_driver_bind_framebuffer(GL_READ_FRAMEBUFFER, s_ptp_fbo[slot]);
    // The texture is attached again after a rebuild; otherwise the read framebuffer would still
    // refer to the old, deleted one.
    if (s_ptp_gen[slot] != s_pts_gen[slot]) {
        g_glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_pts_tex[slot], 0);
        s_ptp_gen[slot] = s_pts_gen[slot];
    }
    g_gl_driver_bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A scissor rectangle would clip both the clear and the blit.
    g_glDisable(GL_SCISSOR_TEST);
    int W = 0, H = 0;
    window_size(&W, &H);
    const int sw = s_pts_w[slot], sh = s_pts_h[slot];
    // Equal sizes are copied pixel for pixel. If the window was resized after the frame was drawn,
    // say a 1280x720 slot for a 1920x1080 window, the frame is stretched over the whole window
    // with linear filtering.
    if (W == sw && H == sh) {
        g_glBlitFramebuffer(0, 0, sw, sh, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        g_glViewport(0, 0, W, H);
        g_glClearColor(0, 0, 0, 1);
        g_glClear(GL_COLOR_BUFFER_BIT);
        g_glBlitFramebuffer(0, 0, sw, sh, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    // Marks the end of this read of the slot, so that drawing into it again can be ordered after
    // the blit.
    GLsync done = g_glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl_window_swap();
    return reinterpret_cast<uint64_t>(done);
}

void pt_cb_dispose(void*, uint64_t fence) {
    if (fence) g_glDeleteSync(reinterpret_cast<GLsync>(fence));
}

// Testing the framebuffer name alone is enough, because pt_target_fbo creates the three objects
// together. The generation is left untouched, so the next build still gets a number the present
// side has not seen.
void delete_slot(int i) {
    if (s_pts_fbo[i]) {
        g_glDeleteFramebuffers(1, &s_pts_fbo[i]);
        if (s_pts_rb[i]) g_glDeleteRenderbuffers(1, &s_pts_rb[i]);
        if (s_pts_tex[i]) g_glDeleteTextures(1, &s_pts_tex[i]);
    }
    s_pts_fbo[i] = s_pts_rb[i] = s_pts_tex[i] = 0;
    s_pts_w[i] = s_pts_h[i] = 0;
}

// The back buffer's alpha size, 8 when the driver cannot say.
GLint back_alpha_bits(bool* failed) {
    using GetAttachment = void(APIENTRY*)(GLenum, GLenum, GLenum, GLint*);
    auto get = reinterpret_cast<GetAttachment>(host_gl_get_proc_address("glGetFramebufferAttachmentParameteriv"));
    GLint alpha = 8;
    g_gl_driver_bind_framebuffer(GL_FRAMEBUFFER, 0);
    // Clears old errors so that the check after the query reports on the query itself. The cap of
    // 64 keeps a context that reports errors without end from hanging the loop.
    for (int i = 0; i < 64 && g_glGetError() != GL_NO_ERROR; ++i) {
    }
    *failed = !get;
    if (get) {
        get(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
        *failed = g_glGetError() != GL_NO_ERROR;
    }
    return alpha;
}
}  // namespace

void APIENTRY gl_bind_fb_redirect(GLenum target, GLuint fb) {
    if (fb == 0 && g_pt_on.load(std::memory_order_relaxed)) fb = pt_target_fbo();
    g_gl_driver_bind_framebuffer(target, fb);
}

// Returns the framebuffer of the slot being drawn, building it on first use and again when the
// window size changes. After a build the new framebuffer stays bound to both targets, while the
// texture and renderbuffer bindings are restored.
GLuint pt_target_fbo(void) {
    if (!g_pt_on.load()) return 0;
    int slot = pt_current();
    if (slot < 0) slot = 0;
    int W = 0, H = 0;
    window_size(&W, &H);
    // A window can report a zero size, and a zero-sized attachment would make the framebuffer
    // incomplete.
    if (W < 1) W = 1;
    if (H < 1) H = 1;
    if (s_pts_fbo[slot] && s_pts_w[slot] == W && s_pts_h[slot] == H) return s_pts_fbo[slot];
    GLint tex = 0, rb = 0;
    g_glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex);
    g_glGetIntegerv(GL_RENDERBUFFER_BINDING, &rb);
    delete_slot(slot);
    g_glGenTextures(1, &s_pts_tex[slot]);
    g_glBindTexture(GL_TEXTURE_2D, s_pts_tex[slot]);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g_glTexImage2D(GL_TEXTURE_2D, 0, GLint(s_pt_format), W, H, 0, s_pt_format == GL_RGB8 ? GL_RGB : GL_RGBA,
                   GL_UNSIGNED_BYTE, nullptr);
    g_glGenRenderbuffers(1, &s_pts_rb[slot]);
    g_glBindRenderbuffer(GL_RENDERBUFFER, s_pts_rb[slot]);
    g_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, W, H);
    g_glGenFramebuffers(1, &s_pts_fbo[slot]);
    g_gl_driver_bind_framebuffer(GL_FRAMEBUFFER, s_pts_fbo[slot]);
    g_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_pts_tex[slot], 0);
    g_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s_pts_rb[slot]);
    if (g_glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        log_line("kelvane: present thread: slot FBO incomplete\n");
    g_glBindTexture(GL_TEXTURE_2D, GLuint(tex));
    g_glBindRenderbuffer(GL_RENDERBUFFER, GLuint(rb));
    // The size is stored even if the framebuffer proved incomplete, so a failed build is not
    // repeated on each bind at the same size.
    s_pts_w[slot] = W;
    s_pts_h[slot] = H;
    ++s_pts_gen[slot];
    return s_pts_fbo[slot];
}

void pt_gl_start(void) {
    if (!g_pt_want || g_pt_on.load() || !g_gl_window.window || !g_gl_context.handle) return;
    if (!g_glFenceSync || !g_glWaitSync || !g_glDeleteSync) {
        log_line("kelvane: present thread: no sync objects; swaps stay on the render thread\n");
        return;
    }
    bool failed = false;
    const GLint alpha = back_alpha_bits(&failed);
    // The slot has an alpha channel if the window has one, so blending that reads destination
    // alpha behaves the same in both. When the query fails, alpha is kept.
    s_pt_format = failed || alpha > 0 ? GL_RGBA8 : GL_RGB8;
    s_pt_ctx = host_gl_create_shared_context(g_gl_window.window);
    if (!s_pt_ctx) {
        std::printf("kelvane: present thread: shared context failed (%s); swaps stay on the render thread\n",
                    host_gl_error());
        std::fflush(stdout);
        host_gl_make_current(g_gl_window.window, g_gl_context.handle);
        return;
    }
    // Creating a context may make it current on this thread, so the render context is put back, as
    // in the failure branch above.
    host_gl_make_current(g_gl_window.window, g_gl_context.handle);
    // Names left from an earlier run mean nothing in the new contexts. This has to happen before
    // pt_start, while no present thread is reading the arrays.
    for (int i = 0; i < k_pt_max_slots; ++i) {
        s_pts_fbo[i] = s_pts_tex[i] = s_pts_rb[i] = 0;
        s_pts_w[i] = s_pts_h[i] = s_pts_gen[i] = 0;
        s_ptp_fbo[i] = 0;
        s_ptp_gen[i] = 0;
    }
    s_pt_interval.store(g_gl_window.swap_interval);
    const PtConfig cfg = {g_pt_slots, 0, pt_cb_ctx, pt_cb_present, pt_cb_dispose, nullptr};
    if (pt_start(&cfg)) {
        // Set after a successful start, so framebuffer 0 is not redirected to slots that nobody
        // presents.
        g_pt_on.store(true);
        std::printf("kelvane: present thread on (%d slots)\n", g_pt_slots);
        std::fflush(stdout);
        return;
    }
    log_line("kelvane: present thread: start failed; swaps stay on the render thread\n");
    host_gl_delete_context(s_pt_ctx);
    s_pt_ctx = nullptr;
    host_gl_make_current(g_gl_window.window, g_gl_context.handle);
}

void pt_end(void) {
    if (!g_pt_on.load()) return;
    g_glFlush();
    // The thread is stopped before the slots are deleted, because its callback reads their
    // textures, sizes and generations.
    pt_stop();
    g_pt_on.store(false);
    for (int i = 0; i < k_pt_max_slots; ++i) delete_slot(i);
    host_gl_delete_context(s_pt_ctx);
    s_pt_ctx = nullptr;
    host_gl_make_current(g_gl_window.window, g_gl_context.handle);
    // g_pt_on is already false here, so 0 means the window itself again.
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void pt_gl_swap(void) {
    // Makes sure the slot has a texture to present even if nothing bound framebuffer 0 during the
    // frame.
    pt_target_fbo();
    GLsync fence = g_glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The fence has to reach the GPU before another context waits on it; left in this context's
    // queue, it could keep that wait from finishing.
    g_glFlush();
    uint64_t reuse = 0;
    pt_submit(reinterpret_cast<uint64_t>(fence), &reuse, nullptr);
    if (reuse) {
        g_glWaitSync(reinterpret_cast<GLsync>(reuse), 0, GL_TIMEOUT_IGNORED);
        g_glDeleteSync(reinterpret_cast<GLsync>(reuse));
    }
    // The submit can change the current slot, yet GL still has the old slot's framebuffer bound.
    // Binding 0 again goes through the redirect and lands on the new slot; bindings to other
    // framebuffers are left alone.
    GLint draw = 0, read = 0;
    g_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    g_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    for (GLuint f : s_pts_fbo) {
        if (!f) continue;
        if (GLuint(draw) == f) g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        if (GLuint(read) == f) g_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
}

void gl_pt_note_swap_interval(int interval) {
    // Stored before the generation goes up: a present thread that sees the new generation then
    // reads this interval or a later one.
    s_pt_interval.store(interval);
    g_pt_interval_gen.fetch_add(1);
}

extern "C" {

void gl_renderer_set_present_thread(int want, int slots) {
    g_pt_want = want != 0;
    // Clamped to between 2 and k_pt_max_slots. The value is handed over in pt_gl_start, so a
    // change waits for the next start.
    g_pt_slots = slots < 2 ? 2 : slots > k_pt_max_slots ? k_pt_max_slots : slots;
}

int gl_renderer_present_thread_active(void) { return g_pt_on.load() ? 1 : 0; }
int gl_renderer_present_thread_slots(void) { return g_pt_slots; }

int gl_renderer_present_thread_json(char* buf, int size) {
    if (!buf || size <= 0) return 0;
    PtStats st;
    pt_get_stats(&st);
    // Nanoseconds to milliseconds, with 0 before the first present: 50,000,000 ns over 10 presents
    // gives 5.0.
    const double avg = st.presents ? double(st.swap_ns_total) / double(st.presents) / 1e6 : 0.0;
    // Writes a bare member without outer braces, for use inside a larger object. The result is
    // snprintf's, so a value of size or more means the text was cut.
    return std::snprintf(buf, size_t(size),
                         "\"present_thread\":{\"active\":%d,\"slots\":%d,\"submits\":%llu,\"presents\":%llu,"
                         "\"waits\":%llu,\"wait_ms\":%.3f,\"swap_ms_avg\":%.3f,\"swap_ms_max\":%.3f,\"queued_high\":%d}",
                         g_pt_on.load() ? 1 : 0, st.slots, (unsigned long long)st.submits,
                         (unsigned long long)st.presents, (unsigned long long)st.waits, double(st.wait_ns) / 1e6, avg,
                         double(st.swap_ns_max) / 1e6, st.queued_high);
}

void gl_renderer_present_slot_info_for_test(int slot, int* w, int* h, int* gen) {
    const bool in = slot >= 0 && slot < k_pt_max_slots;
    if (w) *w = in ? s_pts_w[slot] : 0;
    if (h) *h = in ? s_pts_h[slot] : 0;
    if (gen) *gen = in ? s_pts_gen[slot] : 0;
}

void gl_renderer_present_window_size_for_test(int w, int h) {
    // A negative width returns to the real window size.
    s_size_override_w = w;
    s_size_override_h = h < 0 ? 0 : h;
}
}
