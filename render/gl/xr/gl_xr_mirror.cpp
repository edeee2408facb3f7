// The XR eye draw, the native-surface copy for the XR runtime and the
// desktop mirror switch.
#include "render/gl/xr/gl_xr_mirror.h"

#include <cstring>

#include "render/gl/gl_context.h"
#include "render/gl/gl_programs.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/gl_rth.h"
#include "render/gl/xr/openxr_bridge.h"
#include "runtime/host/env.h"

namespace {

// Copies the presented picture into a texture for an XR runtime, draws a texture with gamma and
// colour conversion, and tells which eye images the desktop mirrors. openxr_copy_native blits
// straight from the native surface when the swapchain is GL_SRGB8_ALPHA8; otherwise it goes
// through a staging texture and openxr_color_draw. The program, the staging texture and its size
// are made on first use and kept in statics tied to one GL context, so gl_xr_forget has to run
// after that context is lost and before the next draw or copy.
int s_xr_mirror = -2;
GLuint s_xr_color_prog = 0;
GLint s_xr_u_tex = -1, s_xr_u_gamma = -1, s_xr_u_linear = -1, s_xr_u_uv_rect = -1;
GLuint s_xr_native_tex = 0;
int s_xr_native_w = 0, s_xr_native_h = 0;

const char* const k_xr_color_fs = R"(#version 330 core
uniform sampler2D u_tex;
uniform float u_gamma;
uniform int u_linear;
in vec2 v_uv;
out vec4 frag;
void main() {
    vec3 c = texture(u_tex, v_uv).rgb;
    if (u_gamma > 0.0 && u_gamma != 1.0) c = pow(max(c, vec3(0.0)), vec3(1.0 / u_gamma));
    if (u_linear == 1) {
        vec3 lo = c / 12.92;
        vec3 hi = pow((max(c, vec3(0.0)) + 0.055) / 1.055, vec3(2.4));
        c = mix(hi, lo, vec3(lessThanEqual(c, vec3(0.04045))));
    }
    frag = vec4(c, 1.0);
}
)";

// -2 lies outside the XR_MIRROR values 0 to 3 and means not parsed yet, so the next xr_mirror_mode
// call reads the variable again.
void forget_mode() { s_xr_mirror = -2; }

// Matching is case-sensitive and unknown words fall through to the left eye: "SBS" gives left, not
// side by side.
int parse_mode(const char* v) {
    if (!v || !v[0]) return XR_MIRROR_LEFT;
    if (v[0] == '0') return XR_MIRROR_OFF;
    if (!std::strcmp(v, "sbs") || !std::strcmp(v, "both") || !std::strcmp(v, "2")) return XR_MIRROR_BOTH;
    if (!std::strcmp(v, "right") || !std::strcmp(v, "3") || !std::strcmp(v, "r")) return XR_MIRROR_RIGHT;
    return XR_MIRROR_LEFT;
}

// Builds once and caches. A failed build leaves the handle at 0, so the next call tries again.
bool color_program() {
    if (s_xr_color_prog) return true;
    s_xr_color_prog = build_program_ex(k_gl_fullscreen_vs, k_xr_color_fs, 0);
    if (!s_xr_color_prog) return false;
    s_xr_u_tex = g_glGetUniformLocation(s_xr_color_prog, "u_tex");
    s_xr_u_gamma = g_glGetUniformLocation(s_xr_color_prog, "u_gamma");
    s_xr_u_linear = g_glGetUniformLocation(s_xr_color_prog, "u_linear");
    s_xr_u_uv_rect = g_glGetUniformLocation(s_xr_color_prog, "u_uv_rect");
    return true;
}

void set_enabled(GLenum cap, GLboolean on) { on ? g_glEnable(cap) : g_glDisable(cap); }

// GL can hold several error flags at once, hence the loop; the limit of 64 keeps it from spinning
// forever if glGetError never comes back clean, as can happen without a usable context.
void clear_errors() {
    for (int i = 0; i < 64 && g_glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace

extern "C" int xr_mirror_mode(void) {
    if (s_xr_mirror == -2) {
        env_on_reset(forget_mode);
        s_xr_mirror = parse_mode(env_text("PSX_VR_DESKTOP_MIRROR"));
    }
    return s_xr_mirror;
}

extern "C" int xr_mirror_active(void) {
    if (xr_mirror_mode() == XR_MIRROR_OFF) return 0;
    OpenXrStats st{};
    psx_openxr_stats(&st);
    return st.running ? 1 : 0;
}

extern "C" int openxr_color_draw(GLuint tex, int w, int h, int flip, float gamma, int linear) {
    // Tested before any state is changed, so a refusal has nothing to restore.
    if (!g_gl_arrays.present || !color_program()) return 0;
    GLint prog = 0, vao = 0, viewport[4] = {}, unit = 0, bound = 0, min_f = 0, mag_f = 0, tex_min = 0, tex_mag = 0;
    GLboolean mask[4] = {};
    g_glGetIntegerv(GL_CURRENT_PROGRAM, &prog);
    g_glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    g_glGetIntegerv(GL_VIEWPORT, viewport);
    g_glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    g_glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // The unit is switched only after the caller's active unit was saved; the binding and filters
    // read next are those of unit 0.
    g_glActiveTexture(GL_TEXTURE0);
    g_glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    g_glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_f);
    g_glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_f);
    const GLboolean blend = g_glIsEnabled(GL_BLEND), depth = g_glIsEnabled(GL_DEPTH_TEST),
                    stencil = g_glIsEnabled(GL_STENCIL_TEST), cull = g_glIsEnabled(GL_CULL_FACE);

    // Filters belong to the texture object, so tex's own values must be read before GL_LINEAR
    // overwrites them. Scissor and GL_FRAMEBUFFER_SRGB are left alone here and apply as the caller
    // set them.
    g_glBindTexture(GL_TEXTURE_2D, tex);
    // The drawn texture's own filters come back too when it is not the bound one.
    g_glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &tex_min);
    g_glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &tex_mag);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g_glDisable(GL_BLEND);
    g_glDisable(GL_DEPTH_TEST);
    g_glDisable(GL_STENCIL_TEST);
    g_glDisable(GL_CULL_FACE);
    g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g_glViewport(0, 0, w, h);
    g_glUseProgram(s_xr_color_prog);
    g_glUniform1i(s_xr_u_tex, 0);
    g_glUniform1i(s_xr_u_linear, linear ? 1 : 0);
    g_glUniform1f(s_xr_u_gamma, gamma);
    // flip must be 0 or 1: 0 sends (0, 1, 1, 0) and 1 sends (0, 0, 1, 1), which swaps the vertical
    // ends.
    g_glUniform4f(s_xr_u_uv_rect, 0.0f, 1.0f - float(flip), 1.0f, float(flip));
    g_glBindVertexArray(g_gl_arrays.present);
    g_glDrawArrays(GL_TRIANGLES, 0, 3);

    // Has to run while tex is still bound. When tex was the bound texture already, min_f and mag_f
    // below restore the same object.
    if (GLuint(bound) != tex) {
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, tex_min);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, tex_mag);
    }
    // Rebinding comes before the active unit is restored, because the saved binding belongs to
    // unit 0.
    g_glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_f);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_f);
    g_glActiveTexture(GLenum(unit));
    g_glUseProgram(GLuint(prog));
    g_glBindVertexArray(GLuint(vao));
    g_glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    g_glColorMask(mask[0], mask[1], mask[2], mask[3]);
    set_enabled(GL_BLEND, blend);
    set_enabled(GL_DEPTH_TEST, depth);
    set_enabled(GL_STENCIL_TEST, stencil);
    set_enabled(GL_CULL_FACE, cull);
    return 1;
}

extern "C" int openxr_copy_native(void*, GLuint target_tex, int w, int h) {
    const GLboolean scissor = g_glIsEnabled(GL_SCISSOR_TEST), srgb = g_glIsEnabled(GL_FRAMEBUFFER_SRGB);
    GLint read_fb = 0, draw_fb = 0, read_buf = 0;
    g_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
    g_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb);
    g_glGetIntegerv(GL_READ_BUFFER, &read_buf);
    OpenXrStats st{};
    psx_openxr_stats(&st);

    GLuint fbo = 0;
    g_glGenFramebuffers(1, &fbo);
    // Each return after this point must call it. The read buffer is state of the bound
    // framebuffer, so read_fb is bound first; the temporary framebuffer goes last, once it is no
    // longer bound.
    auto restore = [&] {
        g_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fb));
        g_glReadBuffer(GLenum(read_buf));
        g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_fb));
        set_enabled(GL_SCISSOR_TEST, scissor);
        set_enabled(GL_FRAMEBUFFER_SRGB, srgb);
        g_glDeleteFramebuffers(1, &fbo);
    };
    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    g_glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_tex, 0);
    if (g_glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        restore();
        return 0;
    }
    g_glDisable(GL_SCISSOR_TEST);
    // With sRGB conversion off, the blit passes encoded values through unchanged and the shader's
    // linear output is not encoded again.
    g_glDisable(GL_FRAMEBUFFER_SRGB);
    // Binding 0 reaches the present thread's slot while that thread runs.
    const bool slot = g_pt_on.load(std::memory_order_relaxed);
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL_BACK is valid only for the default framebuffer; a framebuffer object needs an attachment
    // name.
    g_glReadBuffer(slot ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    // Drops errors left from before, so the check at the end reports on the copy itself.
    clear_errors();

    const int* r = g_native_surface_rect;
    if (st.swapchain_format == GL_SRGB8_ALPHA8) {
        // The rectangle is x, y, width, height, while the blit wants corners: {100, 50, 640, 480}
        // reads from (100, 50) to (740, 530) and scales that to w x h.
        g_glBlitFramebuffer(r[0], r[1], r[0] + r[2], r[1] + r[3], 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    } else {
        GLint bound = 0;
        g_glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        if (!s_xr_native_tex) {
            g_glGenTextures(1, &s_xr_native_tex);
            // A zero size makes the comparison below allocate storage for the new texture.
            s_xr_native_w = s_xr_native_h = 0;
        }
        g_glBindTexture(GL_TEXTURE_2D, s_xr_native_tex);
        if (s_xr_native_w != r[2] || s_xr_native_h != r[3]) {
            g_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, r[2], r[3], 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            // Without clamping, the default repeat mode would let linear filtering blend in the
            // opposite edge at the border.
            g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            s_xr_native_w = r[2];
            s_xr_native_h = r[3];
        }
        if (r[2] > 0 && r[3] > 0) g_glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, r[0], r[1], r[2], r[3]);
        g_glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        // Draws into the temporary framebuffer bound above, with linear light requested because
        // this target does not take sRGB-encoded values.
        if (!openxr_color_draw(s_xr_native_tex, w, h, 0, 1.0f, 1)) {
            restore();
            return 0;
        }
    }
    // Submits the commands without waiting for the GPU to finish them.
    g_glFlush();
    const int ok = g_glGetError() == GL_NO_ERROR ? 1 : 0;
    clear_errors();
    restore();
    return ok;
}

// Only clears the names and deletes nothing: in a new context the same numbers may belong to other
// objects.
void gl_xr_forget(void) {
    s_xr_color_prog = 0;
    s_xr_u_tex = s_xr_u_gamma = s_xr_u_linear = s_xr_u_uv_rect = -1;
    s_xr_native_tex = 0;
    gl_xr_surface_forget();
    s_xr_native_w = s_xr_native_h = 0;
}
