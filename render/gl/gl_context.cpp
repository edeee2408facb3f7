// GL context bring-up, the eight programs, the high-resolution surfaces and
// shutdown.
#include "render/gl/gl_context.h"
#include "render/gl/pass/gl_pass.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/effects/framegen/fg_control.h"
#include "render/effects/post/postfx.h"
#include "render/effects/xr/openxr_bridge.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/gl_diag.h"
#include "render/gl/gl_host.h"
#include "render/gl/gl_programs.h"
#include "render/gl/gl_state.h"
#include "render/gl/scale/gl_dynres.h"
#include "render/gl/scale/gl_scale.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/host/env.h"

// Module state shared by the renderer's files (see gl_state.h).
GlWindowState g_gl_window;
GlContextState g_gl_context;
GlScaleState g_gl_scale;
// Zero means "no object" in these three structs. The delete helpers skip zero names, which lets
// one teardown routine serve a half-built context as well as a complete one.
GlPrograms g_gl_programs = {};
GlVertexArrays g_gl_arrays = {};
GlSurfaceObjects g_gl_surfaces = {};

namespace {
// Size of the upload staging block: 2097152 bytes, equal to 1024 * 512 pixels of 4 bytes.
constexpr size_t k_conv_bytes = 2u << 20;
constexpr int k_info_log_chars = 1024;

// The test settings from here to s_broken_program are not touched by forget_state, so they outlast
// a shutdown and act on the next initialisation.
uint32_t s_fail_scales = 0;
GlScaleLimits s_test_limits = {};
int s_broken_program = -1;
// `broken` is never declared, so this source fails in compile_stage rather than at link time, and
// build_program_ex answers 0.
const char* const k_broken_fs = "#version 330 core\nout vec4 frag;\nvoid main() { frag = broken; }\n";

// Scale switches, read once.
struct ScaleEnv {
    // The strings are own copies of the environment text. The has_ flags keep an unset switch
    // apart from one that is set but empty, a difference the copied string alone would lose.
    bool read;
    std::string max_dim, budget, hires;
    bool has_max_dim, has_budget, has_hires;
};
ScaleEnv s_scale_env = {};

// Runs when the environment is reset. Clearing `read` along with the texts makes the next
// scale_env() call fetch the switches again.
void forget_scale_env() { s_scale_env = {}; }

const ScaleEnv& scale_env() {
    if (!s_scale_env.read) {
        env_on_reset(forget_scale_env);
        auto get = [](const char* name, std::string* out, bool* has) {
            const char* v = env_text(name);
            *has = v != nullptr;
            *out = v ? v : "";
        };
        get("PSX_GL_MAX_DIM", &s_scale_env.max_dim, &s_scale_env.has_max_dim);
        get("PSX_GL_VRAM_BUDGET_MB", &s_scale_env.budget, &s_scale_env.has_budget);
        get("PSX_GL_HIRES_WINDOW", &s_scale_env.hires, &s_scale_env.has_hires);
        s_scale_env.read = true;
    }
    return s_scale_env;
}

// Program n's fragment source, or a broken one when a test asks for it.
const char* fs_for(int n, const char* fs) { return n == s_broken_program ? k_broken_fs : fs; }

void log_out(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// Clears stale error flags so that a later glGetError speaks only for the calls made after this
// one. The bound of 64 ends the loop even when the driver keeps reporting an error, as it can once
// a context is lost.
void drain_errors() {
    for (int i = 0; i < 64 && g_glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Answers "?" instead of null, because initialisation prints and searches these strings before it
// has checked that all entry points were loaded.
const char* gl_string(GLenum name) {
    const GLubyte* s = g_glGetString ? g_glGetString(name) : nullptr;
    return s ? reinterpret_cast<const char*>(s) : "?";
}

// Compiles one stage and answers its name, or 0 after logging the driver's message and deleting
// the shader. The zeroed log buffer is one character longer than the length given to GL, so the
// text is terminated even if the driver writes nothing.
GLuint compile_stage(GLenum kind, const char* src) {
    GLuint sh = g_glCreateShader(kind);
    g_glShaderSource(sh, 1, &src, nullptr);
    g_glCompileShader(sh);
    GLint ok = 0;
    g_glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[k_info_log_chars + 1] = {};
        g_glGetShaderInfoLog(sh, k_info_log_chars, nullptr, log);
        std::printf("kelvane: GL shader compile failed: %s\n", log);
        std::fflush(stdout);
        g_glDeleteShader(sh);
        return 0;
    }
    return sh;
}

void delete_program(GLuint& p) {
    // Without glDeleteProgram the program lives until the context goes.
    if (p && g_glDeleteProgram) g_glDeleteProgram(p);
    p = 0;
}

// Like its neighbours, this takes the name by reference and zeroes it, so a second call on the
// same object does nothing.
void delete_tex(GLuint& t) {
    if (t) g_glDeleteTextures(1, &t);
    t = 0;
}

void delete_fbo(GLuint& f) {
    if (f) g_glDeleteFramebuffers(1, &f);
    f = 0;
}

void delete_rb(GLuint& r) {
    if (r) g_glDeleteRenderbuffers(1, &r);
    r = 0;
}

// Framebuffers go before their attachments, so no texture or renderbuffer is still attached when
// it is deleted. This runs both at teardown and between allocation attempts, when some of the
// names may still be 0.
void free_hr_surfaces() {
    delete_fbo(g_gl_surfaces.target_fbo);
    delete_fbo(g_gl_surfaces.scratch_fbo);
    delete_tex(g_gl_surfaces.target_tex);
    delete_tex(g_gl_surfaces.scratch_tex);
    delete_rb(g_gl_surfaces.target_depth_stencil);
    g_gl_surfaces.scratch_w = g_gl_surfaces.scratch_h = 0;
}

// Below scale 3 the scratch surface is as large as the main one. From 3 upwards its width stays at
// 2048 and its height stops at 2048: scale 2 gives 2048x1024, scale 3 gives 2048x1536, and scales
// 4 and 8 both give 2048x2048.
void scratch_size(int s, int* w, int* h) {
    if (s < 3) {
        *w = 1024 * s;
        *h = 512 * s;
        return;
    }
    *w = 2048;
    *h = 512 * s > 1536 ? 2048 : 512 * s;
}

// Tries to create the target, the scratch surface and the depth-stencil buffer at scale s. On
// false, whatever was already created stays in g_gl_surfaces, and the caller has to run
// free_hr_surfaces before trying again, or those names would be overwritten and leaked.
bool alloc_hr_at(int s) {
    drain_errors();
    if (s_fail_scales & (1u << s)) return false;
    g_gl_surfaces.target_tex = make_tex(GL_RGBA8, 1024 * s, 512 * s, GL_RGBA, GL_UNSIGNED_BYTE);
    scratch_size(s, &g_gl_surfaces.scratch_w, &g_gl_surfaces.scratch_h);
    g_gl_surfaces.scratch_tex =
        make_tex(GL_RGBA8, g_gl_surfaces.scratch_w, g_gl_surfaces.scratch_h, GL_RGBA, GL_UNSIGNED_BYTE);
    g_glGenRenderbuffers(1, &g_gl_surfaces.target_depth_stencil);
    g_glBindRenderbuffer(GL_RENDERBUFFER, g_gl_surfaces.target_depth_stencil);
    g_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1024 * s, 512 * s);
    g_glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // Running out of memory shows up here as a GL error, not as a zero name, since glGen* hands
    // out names before any storage exists. The drain at the top ensures the error belongs to these
    // allocations.
    if (g_glGetError() != GL_NO_ERROR) return false;
    if (!make_fbo(&g_gl_surfaces.target_fbo, g_gl_surfaces.target_tex, g_gl_surfaces.target_depth_stencil))
        return false;
    if (!make_fbo(&g_gl_surfaces.scratch_fbo, g_gl_surfaces.scratch_tex, 0)) return false;
    return g_glGetError() == GL_NO_ERROR;
}

// Steps down from the planned scale until everything fits, and gives up when scale 1 fails too.
// With a plan of 4 where 4 and 3 fail, it ends with target, output and target_allocated at 2 and
// with two more retries counted.
bool alloc_hr_surfaces() {
    for (int s = g_gl_scale.target;; --s) {
        if (alloc_hr_at(s)) {
            g_gl_scale.target_allocated = s;
            return true;
        }
        free_hr_surfaces();
        if (s <= 1) return false;
        std::printf("kelvane: GL hr surface %dx%d (%dx) failed to allocate; retrying at %dx\n", 1024 * s, 512 * s, s,
                    s - 1);
        std::fflush(stdout);
        // Both scales drop to the same value, whatever the plan had chosen for output. Later steps
        // read them from g_gl_scale, so the lower size reaches the uniforms, the clear and the log
        // line.
        g_gl_scale.target = s - 1;
        g_gl_scale.output = s - 1;
        ++g_gl_scale.retries;
    }
}

// Negative intervals ask for adaptive sync, which a driver may refuse. In that case plain vsync is
// set and 1 is stored, so later calls do not ask for the refused mode again. A refused interval of
// 0 or more is left as requested.
void apply_swap_interval() {
    if (!host_gl_set_swap_interval(g_gl_window.swap_interval) && g_gl_window.swap_interval < 0) {
        host_gl_set_swap_interval(1);
        g_gl_window.swap_interval = 1;
    }
}

// Turns the driver's limits, the environment switches and the requested scale into the scales used
// from here on. It needs a current context for the queries and has to run before
// alloc_hr_surfaces, which starts from the target set here.
void size_scale() {
    GlScaleLimits lim = {};
    g_glGetIntegerv(GL_MAX_TEXTURE_SIZE, &lim.max_texture);
    g_glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &lim.max_renderbuffer);
    GLint vp[2] = {};
    g_glGetIntegerv(GL_MAX_VIEWPORT_DIMS, vp);
    lim.max_viewport_w = vp[0];
    lim.max_viewport_h = vp[1];
    drain_errors();
    // A test limit of 0 keeps the driver's value. The viewport override sets width and height
    // together from its one width field.
    if (s_test_limits.max_texture) lim.max_texture = s_test_limits.max_texture;
    if (s_test_limits.max_renderbuffer) lim.max_renderbuffer = s_test_limits.max_renderbuffer;
    if (s_test_limits.max_viewport_w) lim.max_viewport_w = lim.max_viewport_h = s_test_limits.max_viewport_w;
    const ScaleEnv& env = scale_env();
    // Null tells the plan that a switch is not set. The pointers reach into the static switch
    // copy, so they hold until the environment is reset.
    const GlScaleSwitches sw = {env.has_max_dim ? env.max_dim.c_str() : nullptr,
                                env.has_budget ? env.budget.c_str() : nullptr,
                                env.has_hires ? env.hires.c_str() : nullptr};
    const GlScalePlan plan = gl_scale_plan(lim, sw, g_gl_scale.requested);
    g_gl_scale.target = plan.hr_scale;
    g_gl_scale.output = plan.out_scale;
    g_gl_scale.high_res_window = plan.hiw;
    g_gl_scale.max_dimension = plan.limit;
    g_scale_clamp_reason = plan.reason;
    g_gl_budget_mib = plan.budget_mib;
    // MiB to bytes: a budget of 512 becomes 536870912.
    g_gl_present_surfaces.vram_budget = plan.budget_mib << 20;
    if (!plan.message.empty()) log_out(plan.message.c_str());
}

// Creates the arrays and buffers for drawing, but sets an attribute layout for the blit array
// alone; the empty one is left without attributes. The present array is not made here, because
// initialisation generates it earlier, yet delete_vertex_arrays removes it with the rest.
void make_vertex_arrays() {
    g_glGenVertexArrays(1, &g_gl_arrays.geometry);
    g_glGenBuffers(1, &g_gl_arrays.geometry_buffer);
    g_glGenVertexArrays(1, &g_gl_arrays.textured);
    g_glGenBuffers(1, &g_gl_arrays.textured_buffer);
    g_glGenVertexArrays(1, &g_gl_arrays.blit);
    g_glGenBuffers(1, &g_gl_arrays.blit_buffer);
    g_glGenVertexArrays(1, &g_gl_arrays.empty);
    g_glBindVertexArray(g_gl_arrays.blit);
    g_glBindBuffer(GL_ARRAY_BUFFER, g_gl_arrays.blit_buffer);
    // Each blit vertex is two tightly packed floats, hence the stride of 8 bytes. The pointer call
    // captures the buffer bound at that moment, so the buffer must be bound before it.
    g_glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    g_glEnableVertexAttribArray(0);
    g_glBindVertexArray(0);
    g_glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void delete_vertex_arrays() {
    GLuint vaos[] = {g_gl_arrays.geometry, g_gl_arrays.textured, g_gl_arrays.blit, g_gl_arrays.empty,
                     g_gl_arrays.present};
    GLuint bufs[] = {g_gl_arrays.geometry_buffer, g_gl_arrays.textured_buffer, g_gl_arrays.blit_buffer};
    for (GLuint v : vaos)
        if (v) g_glDeleteVertexArrays(1, &v);
    for (GLuint b : bufs)
        if (b) g_glDeleteBuffers(1, &b);
    g_gl_arrays = {};
}

// Sets the start values of the program uniforms. Uniforms belong to the program in use, so each
// group follows its own glUseProgram, and they keep their values until changed or relinked.
void set_program_uniforms() {
    // Half an output pixel in VRAM units, less 1/64. Scale 1 gives 0.484375, scale 4 gives
    // 0.109375, and scale 32 gives exactly 0.
    g_gl_scale.target_shift = 0.5f / float(g_gl_scale.target) - 1.0f / 64.0f;
    g_gl_scale.output_shift = 0.5f / float(g_gl_scale.output) - 1.0f / 64.0f;
    g_gl_programs.pack_uniforms.src = g_glGetUniformLocation(g_gl_programs.pack, "u_src");
    g_gl_programs.pack_uniforms.scale = g_glGetUniformLocation(g_gl_programs.pack, "u_scale");
    // Both primitive programs get the same list. A uniform that one of them lacks has location -1,
    // which GL ignores without an error.
    for (GLuint p : {g_gl_programs.geometry, g_gl_programs.textured}) {
        g_glUseProgram(p);
        g_glUniform1f(g_glGetUniformLocation(p, "u_xscale"), 1.0f);
        g_glUniform1f(g_glGetUniformLocation(p, "u_xcenter"), 0.0f);
        g_glUniform1f(g_glGetUniformLocation(p, "u_xoff"), 0.0f);
        g_glUniform1f(g_glGetUniformLocation(p, "u_xhalf"), 512.0f);
        g_glUniform1f(g_glGetUniformLocation(p, "u_shift"), g_gl_scale.target_shift);
        // Accurate blending and native-grid dithering are the defaults.
        g_glUniform1i(g_glGetUniformLocation(p, "u_accurate"), 1);
        g_glUniform1i(g_glGetUniformLocation(p, "u_dither"), 1);
    }
    g_glUseProgram(g_gl_programs.textured);
    // Samplers take texture unit numbers, not texture names, so draws must bind to units 0, 1 and
    // 2 to match.
    g_glUniform1i(g_glGetUniformLocation(g_gl_programs.textured, "u_vram"), 0);
    g_glUniform1i(g_glGetUniformLocation(g_gl_programs.textured, "u_palette"), 1);
    g_glUniform1i(g_glGetUniformLocation(g_gl_programs.textured, "u_hd_texture"), 2);
    g_glUniform1f(g_glGetUniformLocation(g_gl_programs.textured, "u_aniso"), 1.0f);
    g_glUseProgram(g_gl_programs.blit);
    g_glUniform1f(g_glGetUniformLocation(g_gl_programs.blit, "u_shift"), g_gl_scale.target_shift);
    g_glUseProgram(g_gl_programs.blit_output);
    g_glUniform1f(g_glGetUniformLocation(g_gl_programs.blit_output, "u_shift"), g_gl_scale.output_shift);
    g_glUniform1f(g_glGetUniformLocation(g_gl_programs.blit_output, "u_xoff"), 0.0f);
    g_glUniform1f(g_glGetUniformLocation(g_gl_programs.blit_output, "u_xhalf"), 512.0f);
    g_glUseProgram(0);
}

// New storage has undefined contents, so colour, depth and stencil are cleared before the first
// draw. glClear obeys the scissor test and the stencil mask, which is why the test is turned off
// and all eight stencil bits are opened first.
void clear_hr_target() {
    g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.target_fbo);
    g_glDisable(GL_SCISSOR_TEST);
    g_glViewport(0, 0, 1024 * g_gl_scale.target, 512 * g_gl_scale.target);
    g_glClearColor(0, 0, 0, 0);
    g_glClearStencil(0);
    g_glStencilMask(0xFF);
    g_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Deletes the renderer's GL objects and needs the context to be current still. Since the helpers
// skip zero names, it can run after initialisation has failed at any stage past the loading of the
// entry points.
void free_gl_objects() {
    gl_pass_shutdown();
    delete_program(g_gl_programs.present);
    delete_program(g_gl_programs.interp);
    delete_program(g_gl_programs.geometry);
    delete_program(g_gl_programs.textured);
    delete_program(g_gl_programs.blit);
    delete_program(g_gl_programs.blit_output);
    delete_program(g_gl_programs.pack);
    delete_program(g_gl_programs.stencil);
    delete_vertex_arrays();
    for (GLuint& t : g_gl_surfaces.interp_frames) delete_tex(t);
    free_hr_surfaces();
    dyn_free();
    delete_fbo(g_gl_surfaces.hires_copy_fbo);
    delete_tex(g_gl_surfaces.hires_copy_tex);
    delete_fbo(g_gl_surfaces.vram_raw_fbo);
    delete_tex(g_gl_surfaces.vram_raw_tex);
    delete_tex(g_gl_surfaces.upload_tex);
    postfx_gl_free();
    // Frame generation's objects go with the context, not left as stale names.
    fg_gl_free();
}

// Everything back to "no context"; GL names are forgotten, not deleted.
void forget_state() {
    g_gl_programs = {};
    g_gl_arrays = {};
    g_gl_surfaces = {};
    g_gl_scale.target_allocated = 0;
    dyn_forget();
    // The staging block is ordinary heap memory that does not go with the context. It has to be
    // freed before the struct is cleared, which drops the last pointer to it.
    std::free(g_gl_context.upload_staging);
    g_gl_context = {};
}

// Unbinds the context before deleting it, then drops the names it owned. The entry points are
// cleared last, so nothing above has to work with null function pointers.
void destroy_context() {
    if (g_gl_context.handle) {
        host_gl_make_current(g_gl_window.window, nullptr);
        host_gl_delete_context(g_gl_context.handle);
    }
    forget_state();
    gl_entry_clear();
}

// Shared exit for failures after the context is current. It answers 0 so that callers can return
// it directly. If glGetError was not loaded, no objects were made and only the context has to go.
int init_fail() {
    log_out("kelvane: GL pipeline init failed \xE2\x80\x94 falling back to software renderer\n");
    if (g_glGetError) free_gl_objects();
    destroy_context();
    return 0;
}
}  // namespace

// Allocates storage with undefined contents. The explicit minifying filter matters: GL's default
// expects mipmaps, and a texture without them would be incomplete when sampled. A failed
// allocation still gives a non-zero name, so callers that care must check glGetError.
GLuint make_tex(GLint internal_format, int width, int height, GLenum format, GLenum type) {
    GLuint t = 0;
    g_glGenTextures(1, &t);
    g_glBindTexture(GL_TEXTURE_2D, t);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g_glTexImage2D(GL_TEXTURE_2D, 0, internal_format, width, height, 0, format, type, nullptr);
    g_glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// Compiles and links a pair of stages. The stage objects are released on each path, including when
// only the second fails to compile, and a program that does not link is deleted after its log is
// printed.
GLuint build_program_ex(const char* vs, const char* fs, int dual) {
    GLuint v = compile_stage(GL_VERTEX_SHADER, vs);
    if (!v) return 0;
    GLuint f = compile_stage(GL_FRAGMENT_SHADER, fs);
    if (!f) {
        g_glDeleteShader(v);
        return 0;
    }
    GLuint p = g_glCreateProgram();
    g_glAttachShader(p, v);
    g_glAttachShader(p, f);
    // Output locations are fixed at link time, so these bindings have no effect unless made before
    // glLinkProgram.
    if (dual) {
        g_glBindFragDataLocationIndexed(p, 0, 0, "frag");
        g_glBindFragDataLocationIndexed(p, 0, 1, "blend_factor");
    }
    g_glLinkProgram(p);
    g_glDeleteShader(v);
    g_glDeleteShader(f);
    GLint ok = 0;
    g_glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[k_info_log_chars + 1] = {};
        g_glGetProgramInfoLog(p, k_info_log_chars, nullptr, log);
        std::printf("kelvane: GL program link failed: %s\n", log);
        std::fflush(stdout);
        delete_program(p);
        return 0;
    }
    return p;
}

// Reuses the framebuffer in *fbo or creates one when it is 0. With `rb` 0 it attaches no
// depth-stencil buffer. On failure the name stays in *fbo for the caller to delete. Either way
// framebuffer 0 is bound on return, and the status is kept for diagnostics.
int make_fbo(GLuint* fbo, GLuint tex, GLuint rb) {
    if (!*fbo) g_glGenFramebuffers(1, fbo);
    g_glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    g_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    if (rb) g_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
    const GLenum status = g_glCheckFramebufferStatus(GL_FRAMEBUFFER);
    g_gl_present_surfaces.last_fbo_status = status;
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::printf("kelvane: GL FBO incomplete (0x%X)\n", unsigned(status));
        std::fflush(stdout);
        return 0;
    }
    return 1;
}

// Brings up the context, entry points, present programs, scales, raster programs, textures,
// surfaces, uniforms and vertex arrays, in that order. An existing context is shut down first. The
// two failures before the context is current return directly because no GL objects exist yet;
// later ones go through init_fail, which frees whatever was made so far.
extern "C" int gl_renderer_init_context(void* window) {
    if (g_gl_context.handle) gl_renderer_shutdown();
    g_gl_window.window = window;
    gl_present_forget_size();
    host_gl_request_default_framebuffer();
    g_gl_context.handle = host_gl_create_context(window);
    if (!g_gl_context.handle) {
        std::printf("kelvane: GL context creation failed (%s)\n", host_gl_error());
        std::fflush(stdout);
        return 0;
    }
    if (!host_gl_make_current(window, g_gl_context.handle)) {
        std::printf("kelvane: MakeCurrent failed (%s)\n", host_gl_error());
        std::fflush(stdout);
        host_gl_delete_context(g_gl_context.handle);
        g_gl_context.handle = nullptr;
        return 0;
    }
    apply_swap_interval();

    const char* missing = nullptr;
    // The result is not tested until after the version line below, so the log names the driver
    // even when an entry point is missing. That is also why glDisable is checked for null first.
    const int loaded = gl_entry_load(&missing);
    if (g_glDisable) {
        g_glDisable(GL_DEPTH_TEST);
        g_glDisable(GL_CULL_FACE);
    }
    std::printf("kelvane: OpenGL context created (%s; %s)\n", gl_string(GL_VERSION), gl_string(GL_RENDERER));
    std::fflush(stdout);
    g_gl_window.vendor_nvidia = std::strstr(gl_string(GL_VENDOR), "NVIDIA") != nullptr;
    if (!loaded) {
        std::printf("kelvane: GL entry point %s missing\n", missing);
        std::fflush(stdout);
        return init_fail();
    }
    // From here on, framebuffer binds made through this pointer go to gl_bind_fb_redirect. It
    // comes after the load, which is what fills in the entry points.
    g_glBindFramebuffer = gl_bind_fb_redirect;

    g_gl_programs.present = build_program_ex(k_gl_fullscreen_vs, fs_for(0, k_gl_present_fs), 0);
    g_gl_programs.interp = build_program_ex(k_gl_fullscreen_vs, fs_for(1, k_gl_interp_fs), 0);
    if (!g_gl_programs.present || !g_gl_programs.interp) return init_fail();
    g_glGenVertexArrays(1, &g_gl_arrays.present);
    gl_present_lookup_uniforms();
    // One-pixel textures give the interpolation frames valid names from the start; free_gl_objects
    // deletes them.
    for (GLuint& t : g_gl_surfaces.interp_frames) t = make_tex(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE);

    size_scale();
    g_gl_programs.geometry = build_program_ex(k_gl_geo_vs, fs_for(2, k_gl_geo_fs), 0);
    // The textured program is the one built with `dual` set, because its shader writes a blend
    // factor beside its colour for dual-source blending.
    g_gl_programs.textured = build_program_ex(k_gl_tex_vs, fs_for(3, k_gl_tex_fs), 1);
    g_gl_programs.blit = build_program_ex(k_gl_blit_vs, fs_for(4, k_gl_blit_fs), 0);
    g_gl_programs.blit_output = build_program_ex(k_gl_blit_hi_vs, fs_for(5, k_gl_blit_fs), 0);
    g_gl_programs.pack = build_program_ex(k_gl_fullscreen_vs, fs_for(6, k_gl_pack_fs), 0);
    g_gl_programs.stencil = build_program_ex(k_gl_fullscreen_vs, fs_for(7, k_gl_stencil_fs), 0);
    if (!g_gl_programs.geometry || !g_gl_programs.textured || !g_gl_programs.blit || !g_gl_programs.blit_output ||
        !g_gl_programs.pack || !g_gl_programs.stencil)
        return init_fail();

    g_gl_context.upload_staging = static_cast<uint8_t*>(std::malloc(k_conv_bytes));
    if (!g_gl_context.upload_staging) return init_fail();

    g_gl_surfaces.upload_tex = make_tex(GL_RGBA8, 1024, 512, GL_RGBA, GL_UNSIGNED_BYTE);
    // An integer texture: GL demands GL_RED_INTEGER for its uploads, and shaders read the 16-bit
    // values unconverted. Nearest filtering, set by make_tex, is the filtering such formats allow.
    g_gl_surfaces.vram_raw_tex = make_tex(GL_R16UI, 1024, 512, GL_RED_INTEGER, GL_UNSIGNED_SHORT);
    const uint32_t zero = 0;
    g_glBindTexture(GL_TEXTURE_2D, g_gl_surfaces.upload_tex);
    g_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &zero);
    g_glBindTexture(GL_TEXTURE_2D, g_gl_surfaces.vram_raw_tex);
    // Unpack alignment is a context-wide setting. It is lowered to 2 for the 16-bit texel and then
    // put back to GL's default of 4, so later uploads do not inherit it.
    g_glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    g_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, &zero);
    g_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g_glBindTexture(GL_TEXTURE_2D, 0);
    g_glFinish();

    if (!alloc_hr_surfaces()) return init_fail();
    if (!make_fbo(&g_gl_surfaces.vram_raw_fbo, g_gl_surfaces.vram_raw_tex, 0)) return init_fail();
    // This copy surface is optional. If its framebuffer is incomplete, both names return to 0 and
    // initialisation carries on.
    if (g_gl_scale.high_res_window) {
        g_gl_surfaces.hires_copy_tex = make_tex(GL_RGBA8, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE);
        if (!make_fbo(&g_gl_surfaces.hires_copy_fbo, g_gl_surfaces.hires_copy_tex, 0)) {
            delete_fbo(g_gl_surfaces.hires_copy_fbo);
            delete_tex(g_gl_surfaces.hires_copy_tex);
        }
    }
    // Must follow alloc_hr_surfaces, which may have lowered the scales that the uniform shifts are
    // computed from.
    set_program_uniforms();
    make_vertex_arrays();
    gl_batch_setup();
    clear_hr_target();
    gl_coherence_reset();
    // Set once every required object exists. Shutdown and the diagnostics test this flag before
    // they touch the coherence state, so a failed initialisation leaves it 0.
    g_gl_context.pipeline_ready = 1;
    gl_state_settle();
    dyn_init_context();

    std::printf("kelvane: GL GPU pipeline ready (internal scale %dx%s, mask-bit stencil, texture window, GPU "
                "copy/upload)\n",
                g_gl_scale.output, g_gl_scale.high_res_window ? " windowed" : "");
    std::printf("kelvane: GL textured batching = %s\n", gl_batch_policy_name());
    std::fflush(stdout);
    return 1;
}

// The render thread stops first, so it cannot use objects while they are being deleted. The GL
// objects go while the context still exists, and the context follows. Without a context the
// guarded steps are skipped, so repeated calls do no GL deletion.
extern "C" void gl_renderer_shutdown(void) {
    gl_renderer_render_thread_stop();
    psx_openxr_shutdown();
    if (g_gl_context.handle && g_gl_context.pipeline_ready) gl_coherence_shutdown();
    if (g_gl_context.handle && g_glGetError) free_gl_objects();
    destroy_context();
    gl_present_forget_size();
}

// Without a context the interval is just stored, and the next initialisation applies it. With one
// it takes effect at once, and a refused negative value is replaced by 1.
extern "C" void gl_renderer_set_swap_interval(int interval) {
    gl_rth_acquire("set_swap_interval");
    g_gl_window.swap_interval = interval;
    gl_pt_note_swap_interval(interval);
    if (g_gl_context.handle) apply_swap_interval();
}

extern "C" int gl_renderer_get_swap_interval(void) {
    gl_rth_acquire("get_swap_interval");
    if (!g_gl_context.handle) return -2;
    return host_gl_get_swap_interval();
}

extern "C" int gl_renderer_vendor_is_nvidia(void) { return g_gl_window.vendor_nvidia; }
extern "C" void gl_renderer_request_scale(int scale) { g_gl_scale.requested = scale < 1 ? 1 : scale > 32 ? 32 : scale; }
extern "C" int gl_renderer_raster_ok(void) { return g_gl_context.pipeline_ready; }
// The target and output scales keep their last values after shutdown, whereas target_allocated
// returns to 0. Use gl_renderer_raster_ok to tell whether they describe live surfaces.
extern "C" int gl_renderer_hr_scale(void) { return g_gl_scale.target; }
extern "C" int gl_renderer_out_scale(void) { return g_gl_scale.output; }
extern "C" int gl_renderer_hiw(void) { return g_gl_scale.high_res_window; }
extern "C" int gl_renderer_hr_alloc(void) { return g_gl_scale.target_allocated; }
extern "C" int gl_renderer_scale_retries(void) { return g_gl_scale.retries; }
extern "C" void gl_renderer_fail_scales_for_test(uint32_t mask) { s_fail_scales = mask; }
extern "C" void gl_renderer_break_program_for_test(int n) { s_broken_program = n; }
extern "C" void gl_renderer_limits_for_test(int max_texture, int max_renderbuffer, int max_viewport) {
    s_test_limits = {max_texture, max_renderbuffer, max_viewport, max_viewport};
}
