// The present's source notes for the post-effect chain.
#include "render/gl/present/gl_postfx_notes.h"

#include <cmath>

#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/gl_state.h"

// Records where the picture just presented came from: the depth-stencil renderbuffer and
// framebuffer behind it and its rectangle in real texels. Each note goes through surface_rb to
// find the renderbuffer and note_rect to scale the rectangle, and its valid flag is raised last.
// The source note has to be made before the centre note, because postfx_note_source invalidates
// both while postfx_note_center invalidates only its own.
int g_mask_src_valid = 0;
GLuint g_mask_src_rb = 0, g_mask_src_fbo = 0;
int g_mask_src_tw = 0, g_mask_src_th = 0;
int g_mask_src[4] = {};
int g_mask_ctr_valid = 0;
GLuint g_mask_ctr_rb = 0, g_mask_ctr_fbo = 0;
int g_mask_ctr_tw = 0, g_mask_ctr_th = 0;
int g_mask_ctr[4] = {};
float g_mask_ctr_x0 = 0.0f, g_mask_ctr_x1 = 0.0f;
int g_pfx_depth_on = 0;

namespace {

bool inputs_on() { return g_bcls_on != 0 || g_pfx_depth_on != 0; }

// The depth-stencil renderbuffer of a presentation surface, 0 for any other framebuffer.
GLuint surface_rb(GLuint fbo) {
    if (!fbo) return 0;
    if (fbo == g_gl_surfaces.target_fbo) return g_gl_surfaces.target_depth_stencil;
    for (const HiwTile& t : g_gl_present_surfaces.hiw_tiles)
        if (t.fbo && t.fbo == fbo) return t.rb;
    for (int i = 0; i < k_wide_slots; ++i)
        if (g_gl_present_surfaces.wide_fbo[i] && g_gl_present_surfaces.wide_fbo[i] == fbo)
            return g_gl_present_surfaces.wide_rb[i];
    return 0;
}

// The texture's real size and the rectangle scaled from extent units into its texels.
void note_rect(GLuint tex, float extent_w, float extent_h, int sx, int sy, int sw, int sh, int* tw, int* th,
               int rect[4]) {
    GLint w = 0, h = 0;
    // The size is asked from GL at level 0, so the note holds the texture as allocated, whatever
    // scale the caller's extent is in. Texture binding 0 is left behind on the active unit.
    g_glBindTexture(GL_TEXTURE_2D, tex);
    g_glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    g_glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    g_glBindTexture(GL_TEXTURE_2D, 0);
    *tw = w;
    *th = h;
    // Both edges are rounded separately instead of rounding a width, so neighbouring rectangles
    // share an edge. With extent 1024 on a 4096 texel texture, sx 320 and sw 320 give 1280 and
    // 2560.
    rect[0] = int(std::lround(double(sx) * w / extent_w));
    rect[1] = int(std::lround(double(sy) * h / extent_h));
    rect[2] = int(std::lround(double(sx + sw) * w / extent_w));
    rect[3] = int(std::lround(double(sy + sh) * h / extent_h));
}

}  // namespace

extern "C" void postfx_note_source(GLuint fbo, GLuint tex, float extent_w, float extent_h, int sx, int sy, int sw,
                                   int sh) {
    g_mask_src_valid = 0;
    g_mask_ctr_valid = 0;
    // The negated comparisons also turn away a NaN extent. An early return leaves both notes
    // invalid, so an old picture is not taken for this one.
    if (!(extent_w > 0.0f) || !(extent_h > 0.0f) || !tex || !fbo || !inputs_on()) return;
    const GLuint rb = surface_rb(fbo);
    if (!rb) return;
    g_mask_src_rb = rb;
    note_rect(tex, extent_w, extent_h, sx, sy, sw, sh, &g_mask_src_tw, &g_mask_src_th, g_mask_src);
    g_mask_src_fbo = fbo;
    g_mask_src_valid = 1;
}

extern "C" void postfx_note_center(GLuint fbo, GLuint tex, float extent_w, float extent_h, int sx, int sy,
                                   int centre_w, int sh, int offset, int wide_w) {
    g_mask_ctr_valid = 0;
    if (wide_w <= 0 || !tex || !fbo || !inputs_on()) return;
    const GLuint rb = surface_rb(fbo);
    if (!rb) return;
    g_mask_ctr_rb = rb;
    note_rect(tex, extent_w, extent_h, sx, sy, centre_w, sh, &g_mask_ctr_tw, &g_mask_ctr_th, g_mask_ctr);
    g_mask_ctr_fbo = fbo;
    // For a centre 320 wide at offset 53 in a picture 426 wide, the range is 53/426 to 373/426,
    // about 0.124 to 0.876.
    g_mask_ctr_x0 = float(offset) / float(wide_w);
    g_mask_ctr_x1 = float(centre_w + offset) / float(wide_w);
    g_mask_ctr_valid = 1;
}

extern "C" void gl_postfx_notes_power_on_reset(void) {
    g_mask_src_valid = g_mask_ctr_valid = 0;
    g_mask_src_rb = g_mask_src_fbo = g_mask_ctr_rb = g_mask_ctr_fbo = 0;
    g_mask_src_tw = g_mask_src_th = g_mask_ctr_tw = g_mask_ctr_th = 0;
    for (int i = 0; i < 4; ++i) g_mask_src[i] = g_mask_ctr[i] = 0;
    g_mask_ctr_x0 = g_mask_ctr_x1 = 0.0f;
}
