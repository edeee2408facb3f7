/*
 * Calls the GL renderer's entry points one after another and checks that each leaves the GL
 * context in one agreed resting state. A snapshot of bindings, pixel-store values, blend
 * equations, enables and write masks is taken after init and again after each call, then compared
 * with a fixed expected vector. The table of queried names, the snapshot and the expected vector
 * share one index order, which is also how a mismatch gets its name. The calls run in list order
 * on a single renderer, so each one starts from whatever the calls before it drew, queued or
 * configured.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_stencil.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_present.h"
#include "runtime/gpu/core/gpu.h"
#include "tests/support/gl_fixture.h"

namespace {

struct Item {
    const char* name;
    GLenum pname;
    bool enabled;  // glIsEnabled rather than glGetIntegerv
};

// Position matters here: entry i is entry i of snapshot() and of k_settled, so a row added,
// removed or moved needs the same edit in k_settled. The texture 2D row reports the binding of the
// active unit only, which the row before it expects to be unit 0.
const Item k_items[] = {
    {"draw framebuffer", GL_DRAW_FRAMEBUFFER_BINDING, false},
    {"read framebuffer", GL_READ_FRAMEBUFFER_BINDING, false},
    {"program", GL_CURRENT_PROGRAM, false},
    {"vertex array", GL_VERTEX_ARRAY_BINDING, false},
    {"array buffer", GL_ARRAY_BUFFER_BINDING, false},
    {"pixel pack buffer", GL_PIXEL_PACK_BUFFER_BINDING, false},
    {"pixel unpack buffer", GL_PIXEL_UNPACK_BUFFER_BINDING, false},
    {"blend equation rgb", GL_BLEND_EQUATION_RGB, false},
    {"blend equation alpha", GL_BLEND_EQUATION_ALPHA, false},
    {"pack alignment", GL_PACK_ALIGNMENT, false},
    {"unpack alignment", GL_UNPACK_ALIGNMENT, false},
    {"pack row length", GL_PACK_ROW_LENGTH, false},
    {"unpack row length", GL_UNPACK_ROW_LENGTH, false},
    {"active texture", GL_ACTIVE_TEXTURE, false},
    {"texture 2D", GL_TEXTURE_BINDING_2D, false},
    {"renderbuffer", GL_RENDERBUFFER_BINDING, false},
    {"stencil write mask", GL_STENCIL_WRITEMASK, false},
    {"blend", GL_BLEND, true},
    {"stencil test", GL_STENCIL_TEST, true},
    {"scissor test", GL_SCISSOR_TEST, true},
    {"depth test", GL_DEPTH_TEST, true},
    {"cull face", GL_CULL_FACE, true},
};

// Returns one value per k_items row and then the colour mask, 23 values for 22 rows. It issues
// only glGet and glIsEnabled queries, so taking a snapshot doesn't disturb the state it reports.
std::vector<GLint> snapshot() {
    std::vector<GLint> v;
    for (const Item& it : k_items) {
        GLint x = 0;
        if (it.enabled)
            x = g_glIsEnabled(it.pname);
        else
            g_glGetIntegerv(it.pname, &x);
        v.push_back(x);
    }
    GLboolean cm[4] = {};
    g_glGetBooleanv(GL_COLOR_WRITEMASK, cm);
    // The four channel flags are packed into one number with red as bit 0: all four on gives 1 + 2
    // + 4 + 8 = 15, and alpha off alone gives 7.
    v.push_back(cm[0] + cm[1] * 2 + cm[2] * 4 + cm[3] * 8);
    return v;
}

// Expected values in k_items order, with the packed colour mask last. The two 4s are the pack and
// unpack alignments, so code that needs tighter rows has to put 4 back.
const std::vector<GLint> k_settled = {0,           0, 0, 0, 0, 0, 0, GL_FUNC_ADD, GL_FUNC_ADD, 4, 4, 0, 0,
                                      GL_TEXTURE0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 15};

// Lists each differing entry as name=value. Index 22 lies past the end of k_items and is reported
// as the colour mask. Both vectors are indexed together, so got must not be longer than k_settled.
std::string diff(const std::vector<GLint>& got) {
    std::string s;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != k_settled[i])
            s += std::string(i < std::size(k_items) ? k_items[i].name : "colour mask") + "=" + std::to_string(got[i]) +
                 " ";
    return s;
}

using GlState = GlTest;

TEST_F(GlState, EveryEntryPointLeavesTheSettledState) {
    ASSERT_TRUE(init());
    ASSERT_EQ(snapshot(), k_settled) << "after init: " << diff(snapshot());
    std::vector<uint16_t> words(64 * 64);
    std::vector<uint32_t> argb(64 * 64);
    int w = 0, h = 0;
    GlCoherenceEvent ev = {};
    const int v0[2] = {0, 0}, v1[2] = {30, 0}, v2[2] = {0, 30};
    const GLuint tex = make_tex(GL_RGBA8, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE);
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"flush_cpu_uploads", [] { gl_renderer_flush_cpu_uploads(); }},
        {"queued upload",
         [] {
             // This rectangle runs past both VRAM edges, 1000 + 100 = 1100 against 1024 and 500 +
             // 40 = 540 against 512, so the flush also meets a wrapping upload.
             up_add_transfer(1000, 500, 100, 40);
             gl_renderer_flush_cpu_uploads();
         }},
        {"fbo_peek", [&] { gl_renderer_fbo_peek(3, 4, 64, 64, words.data()); }},
        {"read_display_argb", [&] { gl_read_display_argb(0, 0, 64, 64, argb.data(), 256, 64 * 64, &w, &h); }},
        {"capture_display_hires", [&] { gl_renderer_capture_display_hires(argb.data(), 256, 8, 8, 64, 64); }},
        {"restage after a save state", [] { gl_renderer_restage_vram_after_savestate(); }},
        {"draw, pack and read back",
         [&] {
             mark_prim_dirty(v0, v1, 0, v2);
             ensure_cpu();
         }},
        {"sampling check",
         [&] {
             mark_prim_dirty(v0, v1, 0, v2);
             flush_pack_if_sampling_rect(0, 0, 2, 0, 0, nullptr);
         }},
        {"swap interval",
         [] {
             gl_renderer_set_swap_interval(0);
             gl_renderer_get_swap_interval();
             gl_renderer_set_swap_interval(1);
         }},
        {"authority",
         [] {
             gl_renderer_set_cpu_auth_dual(1);
             gl_renderer_set_cpu_auth_dual(0);
             gl_renderer_note_present_depth24(0);
         }},
        {"coherence ring",
         [&] {
             gl_renderer_coh_get(gl_renderer_coh_total() - 1, &ev);
             gl_renderer_present_rect_dirty(0, 0, 10, 10);
         }},
        {"display settings",
         [] {
             gl_renderer_set_post_gamma(1.5f);
             gl_renderer_set_post_gamma(1.0f);
             gl_renderer_set_scanlines(0, 0.5f);
             gl_renderer_set_fmv_chroma_smoothing(0);
             gl_renderer_set_fmv_filter(0);
             gl_renderer_set_display_aspect(4, 3);
         }},
        {"present draw",
         [&] {
             gl_present_draw(tex, {4, 4, {0, 0, 1, 1}, 0, 0, 32, 32, 1, 2, 1});
         }},
        {"primitives, flushed by a read",
         [] {
             GL_BACKEND.init(gpu_get_vram());
             GL_BACKEND.set_semi_transparency(1, 3);
             GL_BACKEND.draw_flat_triangle(0, 0, 30, 0, 0, 30, 0x1F);
             GL_BACKEND.draw_gouraud_triangle(0, 0, 1, 30, 0, 2, 0, 30, 3);
             GL_BACKEND.draw_flat_rect(4, 4, 8, 8, 0x7C00);
             GL_BACKEND.draw_line(0, 0, 40, 17, 0x03E0);
             GL_BACKEND.draw_shaded_line(0, 0, 1, 17, 40, 0x7FFF);
             GL_BACKEND.set_semi_transparency(0, 0);
             GL_BACKEND.vram_read(1, 1);
         }},
        {"fill, copy and transfers",
         [] {
             const uint16_t px[4] = {1, 2, 3, 0x8004};
             uint16_t out[4] = {};
             GL_BACKEND.fill_rect(1000, 500, 100, 20, 0x1234);
             GL_BACKEND.copy_rect(0, 0, 200, 100, 64, 64);
             GL_BACKEND.vram_transfer_in(5, 5, 2, 2, px);
             GL_BACKEND.vram_write(7, 7, 0x8000);
             GL_BACKEND.vram_transfer_out(5, 5, 2, 2, out);
         }},
        {"mask checking with a stale stencil",
         [] {
             // The stencil is invalidated before mask checking is switched on, so the rectangle
             // that follows is drawn with a stencil that has to be brought up to date first. The
             // mask bits go back to 0 before the flush.
             gl_renderer_invalidate_stencil();
             GL_BACKEND.set_mask_bits(1, 1);
             GL_BACKEND.draw_flat_rect(0, 0, 9, 9, 0x1F);
             GL_BACKEND.set_mask_bits(0, 0);
             flush_batches(k_site_ensure_cpu);
         }},
        {"textured batch",
         [] {
             GlTexKeys k = {};
             k.cls = gl_batch_classify(1, 0, 1);
             GlTexVertex v[3] = {};
             tex_batch_add(k, v);
             flush_batches(k_site_ensure_cpu);
         }},
        {"program settings",
         [] {
             gl_renderer_set_accurate_blending(0);
             gl_renderer_set_accurate_blending(1);
             gl_renderer_set_dithering(2);
             gl_renderer_set_dithering(1);
         }},
        {"tiled stencil rebuild",
         [] { rebuild_target_stencil_tiled(g_gl_surfaces.target_fbo, 1024, 512, 10, 10, 300, 200); }},
    };
    for (const auto& [name, call] : calls) {
        call();
        // The message is evaluated only when the comparison fails, so diff() then works on a
        // second snapshot taken at that moment.
        EXPECT_EQ(snapshot(), k_settled) << name << ": " << diff(snapshot());
    }
    g_glDeleteTextures(1, &tex);
    // GL keeps a recorded error until glGetError reads it, so one check at the end can still show
    // an error raised by an earlier call in the list.
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
