// The eye copy the bridge calls at frame end: overlay surfaces drawn over one
// eye of the published stereo pair, then that eye into the swapchain texture.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "render/gl/gl_context.h"
#include "render/gl/gl_state.h"
#include "render/gl/pass/render_stereo.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/xr/gl_xr_mirror.h"
#include "render/gl/xr/openxr_bridge.h"

namespace {

// Copies one published eye image into a swapchain texture after drawing up to two overlay quads
// onto that eye. openxr_copy_eye fetches the held surfaces, passes them to draw_surfaces, and then
// blits or shader-draws the eye into the target. draw_surfaces brackets its work with save_draw
// and restore_draw and takes its clip-space corners from openxr_surface_quad. The program, vertex
// array, buffer and textures are made on first use and kept in file-level names until
// gl_xr_surface_forget zeroes them.
GLuint s_xr_surface_program = 0, s_xr_surface_vao = 0, s_xr_surface_vbo = 0;
// Held surface i uploads into texture i. Both names are generated together, so testing the first
// is enough.
GLuint s_xr_surface_tex[2] = {};

// Negating y stores the eye image with its top at row 0. The copy in openxr_copy_eye flips the
// rows again, so the overlay ends upright.
const char* const k_surface_vs = R"(#version 330 core
layout(location = 0) in vec4 p;
layout(location = 1) in vec2 uv;
out vec2 v_uv;
void main() {
    gl_Position = vec4(p.x, -p.y, p.z, p.w);
    v_uv = uv;
}
)";
const char* const k_surface_fs = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_tex;
out vec4 frag;
void main() { frag = texture(u_tex, v_uv); }
)";

struct Vec3 {
    double x, y, z;
};
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 scale(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
// A zero vector comes back unchanged instead of being divided by zero.
Vec3 unit(Vec3 a) {
    const double n = std::sqrt(dot(a, a));
    return n > 0.0 ? scale(a, 1.0 / n) : a;
}

// v rotated by the unit quaternion (x, y, z, w).
Vec3 rotate(const float q[4], Vec3 v, bool inverse) {
    // Negating the vector part gives the conjugate, which for a unit quaternion is the inverse
    // rotation.
    const Vec3 u = {inverse ? -q[0] : q[0], inverse ? -q[1] : q[1], inverse ? -q[2] : q[2]};
    const double w = q[3];
    // With t = 2(u x v), v + w*t + u x t is the rotated vector without building a matrix. For q =
    // (0, 0.7071, 0, 0.7071), a quarter turn about y, and v = (0, 0, 1): t = (1.414, 0, 0), w*t =
    // (1, 0, 0), u x t = (0, 0, -1), and the sum is (1, 0, 0).
    const Vec3 t = scale(cross(u, v), 2.0);
    return add(add(v, scale(t, w)), cross(u, t));
}

void set_enabled(GLenum cap, GLboolean on) { on ? g_glEnable(cap) : g_glDisable(cap); }

// A failed build leaves the name at 0, so the next call tries again.
bool surface_program(void) {
    if (s_xr_surface_program) return true;
    s_xr_surface_program = build_program_ex(k_surface_vs, k_surface_fs, 0);
    return s_xr_surface_program != 0;
}

// Every state the overlay draw touches, as it was.
struct SavedDraw {
    // unit is the caller's active texture unit, while texture is the 2D binding of unit 0, the one
    // the overlay draws with.
    GLint program, vao, array_buffer, unit, texture, draw_fbo, viewport[4];
    GLboolean mask[4];
    GLint blend_src_rgb, blend_dst_rgb, blend_src_a, blend_dst_a, eq_rgb, eq_a;
    GLint unpack_buffer, unpack_align, unpack_row, unpack_skip_rows, unpack_skip_px;
    GLboolean blend, depth, stencil, cull, scissor, srgb;
};

// Besides recording, this changes state: it selects unit 0 and turns six capabilities off. Each
// call therefore needs a restore_draw, on failure paths too.
void save_draw(SavedDraw* s) {
    g_glGetIntegerv(GL_CURRENT_PROGRAM, &s->program);
    g_glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s->vao);
    g_glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s->array_buffer);
    g_glGetIntegerv(GL_ACTIVE_TEXTURE, &s->unit);
    // The binding query below reads the active unit, so unit 0 is selected first, after the
    // caller's own unit has been recorded.
    g_glActiveTexture(GL_TEXTURE0);
    g_glGetIntegerv(GL_TEXTURE_BINDING_2D, &s->texture);
    g_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s->draw_fbo);
    g_glGetIntegerv(GL_VIEWPORT, s->viewport);
    g_glGetBooleanv(GL_COLOR_WRITEMASK, s->mask);
    g_glGetIntegerv(GL_BLEND_SRC_RGB, &s->blend_src_rgb);
    g_glGetIntegerv(GL_BLEND_DST_RGB, &s->blend_dst_rgb);
    g_glGetIntegerv(GL_BLEND_SRC_ALPHA, &s->blend_src_a);
    g_glGetIntegerv(GL_BLEND_DST_ALPHA, &s->blend_dst_a);
    g_glGetIntegerv(GL_BLEND_EQUATION_RGB, &s->eq_rgb);
    g_glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s->eq_a);
    g_glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s->unpack_buffer);
    g_glGetIntegerv(GL_UNPACK_ALIGNMENT, &s->unpack_align);
    g_glGetIntegerv(GL_UNPACK_ROW_LENGTH, &s->unpack_row);
    g_glGetIntegerv(GL_UNPACK_SKIP_ROWS, &s->unpack_skip_rows);
    g_glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &s->unpack_skip_px);
    s->blend = g_glIsEnabled(GL_BLEND);
    s->depth = g_glIsEnabled(GL_DEPTH_TEST);
    s->stencil = g_glIsEnabled(GL_STENCIL_TEST);
    s->cull = g_glIsEnabled(GL_CULL_FACE);
    s->scissor = g_glIsEnabled(GL_SCISSOR_TEST);
    s->srgb = g_glIsEnabled(GL_FRAMEBUFFER_SRGB);
    // A depth, stencil, culling or scissor setting left by the caller could drop parts of the
    // quads, and sRGB encoding would alter the colours written. draw_surfaces turns blending back
    // on itself.
    for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_FRAMEBUFFER_SRGB})
        g_glDisable(cap);
}

void restore_draw(const SavedDraw& s) {
    g_glUseProgram(GLuint(s.program));
    g_glBindVertexArray(GLuint(s.vao));
    g_glBindBuffer(GL_ARRAY_BUFFER, GLuint(s.array_buffer));
    // Unit 0 is still active here. Switching to the caller's unit before this line would put the
    // saved texture on the wrong unit.
    g_glBindTexture(GL_TEXTURE_2D, GLuint(s.texture));
    g_glActiveTexture(GLenum(s.unit));
    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(s.draw_fbo));
    g_glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    g_glColorMask(s.mask[0], s.mask[1], s.mask[2], s.mask[3]);
    g_glBlendFuncSeparate(GLenum(s.blend_src_rgb), GLenum(s.blend_dst_rgb), GLenum(s.blend_src_a),
                          GLenum(s.blend_dst_a));
    g_glBlendEquationSeparate(GLenum(s.eq_rgb), GLenum(s.eq_a));
    g_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(s.unpack_buffer));
    g_glPixelStorei(GL_UNPACK_ALIGNMENT, s.unpack_align);
    g_glPixelStorei(GL_UNPACK_ROW_LENGTH, s.unpack_row);
    g_glPixelStorei(GL_UNPACK_SKIP_ROWS, s.unpack_skip_rows);
    g_glPixelStorei(GL_UNPACK_SKIP_PIXELS, s.unpack_skip_px);
    set_enabled(GL_BLEND, s.blend);
    set_enabled(GL_DEPTH_TEST, s.depth);
    set_enabled(GL_STENCIL_TEST, s.stencil);
    set_enabled(GL_CULL_FACE, s.cull);
    set_enabled(GL_SCISSOR_TEST, s.scissor);
    set_enabled(GL_FRAMEBUFFER_SRGB, s.srgb);
}

// 0 when the program cannot be built; else draws what it can.
int draw_surfaces(int eye, const OpenXrStats& st, const OpenXrSurface* held, const int* have) {
    GLuint fbo = 0;
    int ew = 0, eh = 0;
    // This return comes before any state is saved, so there is nothing to restore.
    if (!gl_stereo_published_eye(eye, nullptr, &fbo, &ew, &eh)) return 1;
    SavedDraw saved;
    save_draw(&saved);
    // openxr_copy_eye does not look at the result, so the eye is still copied, just without
    // overlays.
    if (!surface_program()) {
        restore_draw(saved);
        return 0;
    }
    if (!s_xr_surface_vao) g_glGenVertexArrays(1, &s_xr_surface_vao);
    if (!s_xr_surface_vbo) g_glGenBuffers(1, &s_xr_surface_vbo);
    if (!s_xr_surface_tex[0]) g_glGenTextures(2, s_xr_surface_tex);

    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    g_glViewport(0, 0, ew, eh);
    g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g_glEnable(GL_BLEND);
    // Colour blends by straight alpha, while the alpha channel adds up coverage: alpha 0.5 over
    // 0.5 gives 0.5 + 0.5 * 0.5 = 0.75. The colour factors would give 0.5 there.
    g_glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    g_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    g_glUseProgram(s_xr_surface_program);
    g_glUniform1i(g_glGetUniformLocation(s_xr_surface_program, "u_tex"), 0);
    g_glBindVertexArray(s_xr_surface_vao);
    g_glBindBuffer(GL_ARRAY_BUFFER, s_xr_surface_vbo);
    g_glEnableVertexAttribArray(0);
    g_glEnableVertexAttribArray(1);
    // A vertex is six floats, 24 bytes: four clip coordinates, then u and v from byte 16. This
    // must match the rows openxr_surface_quad writes.
    g_glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 24, nullptr);
    g_glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(16));
    // With an unpack buffer bound, glTexImage2D would take the pixel pointer as an offset into it.
    // The settings below make it read tightly packed rows from the start of the pixels.
    g_glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    g_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    g_glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    g_glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    // Both eyes use the same midpoint, so a viewer-facing quad has one orientation in the world.
    // Using each eye's own position would turn it differently in the two images.
    const float between[3] = {0.5f * (st.eyes[0].position_m[0] + st.eyes[1].position_m[0]),
                              0.5f * (st.eyes[0].position_m[1] + st.eyes[1].position_m[1]),
                              0.5f * (st.eyes[0].position_m[2] + st.eyes[1].position_m[2])};
    // Depth testing is off, so surface 1 covers surface 0 where they overlap. A surface that
    // cannot be drawn is skipped without stopping the other.
    for (int i = 0; i < 2; ++i) {
        float v[6][6];
        if (!have[i] || !held[i].pixels || !openxr_surface_quad(&held[i], &st.eyes[eye], between, v)) continue;
        g_glBindTexture(GL_TEXTURE_2D, s_xr_surface_tex[i]);
        // Only level 0 is uploaded, and the default minifying filter needs mipmaps, so without
        // this the texture would be incomplete.
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        g_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(held[i].pixel_w), GLsizei(held[i].pixel_h), 0, GL_RGBA,
                       GL_UNSIGNED_BYTE, held[i].pixels);
        g_glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
        g_glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    restore_draw(saved);
    return 1;
}

}  // namespace

// Writes two triangles as rows of clip x, y, z, w, u, v and returns 1, or returns 0 when the quad
// must not be drawn. Corners are tested one at a time, so out may be partly written on 0. A null
// between_eyes_m counts as the origin and matters only for viewer-facing surfaces.
extern "C" int openxr_surface_quad(const OpenXrSurface* s, const OpenXrEyeView* eye, const float between_eyes_m[3],
                                   float out[6][6]) {
    if (!s || !eye || !out) return 0;
    // The angles are signed radians in the order left, right, up, down; their tangents are the
    // frustum's edges at distance 1.
    const double tl = std::tan(double(eye->fov_lrud[0])), tr = std::tan(double(eye->fov_lrud[1]));
    const double tu = std::tan(double(eye->fov_lrud[2])), td = std::tan(double(eye->fov_lrud[3]));
    // The negated form also refuses NaN, and it keeps the divisors tr - tl and tu - td above zero.
    if (!(tl < tr) || !(td < tu)) return 0;
    const Vec3 pos = {s->position_m[0], s->position_m[1], s->position_m[2]};
    // The quad's axes in the world: from its quaternion, or turned to face the
    // point between the eyes (its +z toward it, upright).
    Vec3 ax, ay, az;
    if (s->flags & OPENXR_SURFACE_FACE_VIEWER) {
        const Vec3 mid = {between_eyes_m ? between_eyes_m[0] : 0.0f, between_eyes_m ? between_eyes_m[1] : 0.0f,
                          between_eyes_m ? between_eyes_m[2] : 0.0f};
        const Vec3 d = sub(mid, pos);
        // This is a squared distance, so the limit is 0.02 m from the midpoint. Any closer, the
        // facing direction has little meaning.
        if (dot(d, d) < 0.0004) return 0;
        az = unit(d);
        // World up crossed with the facing direction gives a horizontal x axis, which keeps the
        // quad upright. At (0, 0, -2) with the midpoint at the origin, az is (0, 0, 1), ax (1, 0,
        // 0) and ay (0, 1, 0).
        Vec3 x = cross({0.0, 1.0, 0.0}, az);
        // Straight above or below the midpoint the cross product vanishes, so world x stands in.
        if (dot(x, x) < 1e-12) x = {1.0, 0.0, 0.0};
        ax = unit(x);
        ay = cross(az, ax);
    } else {
        ax = rotate(s->orientation_xyzw, {1.0, 0.0, 0.0}, false);
        ay = rotate(s->orientation_xyzw, {0.0, 1.0, 0.0}, false);
        az = rotate(s->orientation_xyzw, {0.0, 0.0, 1.0}, false);
    }
    (void)az;
    // The two triangles share the diagonal from (0, 0) to (1, 1). v = 0 is both the lower edge and
    // the first uploaded pixel row.
    static const float k_corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    const Vec3 eye_pos = {eye->position_m[0], eye->position_m[1], eye->position_m[2]};
    for (int i = 0; i < 6; ++i) {
        const double u = k_corners[i][0], v = k_corners[i][1];
        const Vec3 world =
            add(pos, add(scale(ax, (u - 0.5) * s->width_m), scale(ay, (v - 0.5) * s->height_m)));
        const Vec3 p = rotate(eye->orientation_xyzw, sub(world, eye_pos), true);
        // Eye space looks along -z. One corner behind the eye or within 0.02 m of its plane drops
        // the whole quad, so w stays above 0.02 for each corner written.
        if (p.z >= -0.02) return 0;
        // Off-centre projection: after division by w = -p.z, slope tl lands at -1 and tr at 1.
        // With tl = -1, tr = 0.5 and p = (1, 0, -2), x is (2 + 1) / 1.5 = 2 and w is 2, giving 1,
        // the right edge.
        out[i][0] = float((2.0 * p.x + p.z * (tl + tr)) / (tr - tl));
        out[i][1] = float((2.0 * p.y + p.z * (td + tu)) / (tu - td));
        // With w positive, z = 0 lies inside the clip range, so the near and far planes never cut
        // the quad.
        out[i][2] = 0.0f;
        out[i][3] = float(-p.z);
        out[i][4] = float(u);
        out[i][5] = float(v);
    }
    return 1;
}

// Returns 1 when the eye was copied and 0 otherwise. psx_mod_openxr_end hands this function to
// psx_openxr_end as its copy callback.
extern "C" int openxr_copy_eye(int eye, uint32_t texture, int width, int height) {
    gl_rth_acquire("openxr_copy_eye");
    GLuint eye_tex = 0, eye_fbo = 0;
    int ew = 0, eh = 0;
    if (!gl_stereo_published_eye(eye, &eye_tex, &eye_fbo, &ew, &eh) || !texture || width <= 0 || height <= 0)
        return 0;
    OpenXrStats st;
    psx_openxr_stats(&st);
    OpenXrSurface held[2] = {};
    int have[2] = {};
    for (int i = 0; i < 2; ++i) have[i] = psx_openxr_surface_get(i, &held[i]);
    // The overlays go into the published eye image itself, so this has to come before the copy
    // that picks them up.
    if (have[0] || have[1]) draw_surfaces(eye, st, held, have);

    // draw_surfaces has already put its changes back, so these are the caller's values.
    const GLboolean scissor = g_glIsEnabled(GL_SCISSOR_TEST), srgb = g_glIsEnabled(GL_FRAMEBUFFER_SRGB);
    GLint read_fbo = 0, draw_fbo = 0;
    g_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    g_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
    GLuint tmp = 0;
    g_glGenFramebuffers(1, &tmp);
    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, tmp);
    g_glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(texture), 0);
    int result = 0;
    // An incomplete target leaves result at 0 but still runs the cleanup below, so the caller's
    // bindings come back.
    if (g_glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        g_glDisable(GL_SCISSOR_TEST);
        g_glDisable(GL_FRAMEBUFFER_SRGB);
        const bool srgb_target = st.swapchain_format == GL_SRGB8_ALPHA8;
        // With an sRGB target and a gamma of exactly 1, a plain blit will do; encoding is off, so
        // the values are written without conversion. Any other case goes through
        // openxr_color_draw, which also receives the gamma.
        if (srgb_target && g_present_gamma == 1.0f) {
            g_glBindFramebuffer(GL_READ_FRAMEBUFFER, eye_fbo);
            // Source rows run from eh down to 0, which flips the image, and linear filtering
            // covers a difference in size.
            g_glBlitFramebuffer(0, eh, ew, 0, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            result = 1;
        } else {
            result = openxr_color_draw(eye_tex, width, height, 1, g_present_gamma, srgb_target ? 0 : 1);
        }
        // Hands the queued commands to the driver without waiting for them to finish.
        g_glFlush();
    }
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fbo));
    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_fbo));
    set_enabled(GL_SCISSOR_TEST, scissor);
    set_enabled(GL_FRAMEBUFFER_SRGB, srgb);
    g_glDeleteFramebuffers(1, &tmp);
    return result;
}

// Only zeroes the names and deletes nothing in GL, so it suits a context whose objects are already
// gone. The next overlay draw creates them again.
void gl_xr_surface_forget(void) {
    s_xr_surface_program = s_xr_surface_vao = s_xr_surface_vbo = 0;
    s_xr_surface_tex[0] = s_xr_surface_tex[1] = 0;
}
