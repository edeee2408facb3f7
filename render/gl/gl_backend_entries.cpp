// The renderer's hand-over to the GPU core: the machine names no render/
// function, it calls what arrives here.
#include "render/gl/pass/gl_pass.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/draw/gl_textured.h"
#include "render/hd_textures/hd_textures.h"

namespace {

// Gathers the OpenGL renderer's functions into one constant table of pointers, through which the
// GPU core reaches drawing, texture banks, frame generation and replacement textures without
// naming any of them. The designated initialisers have to keep the member order of
// GpuBackendEntries, as C++ requires.
const GpuBackendEntries k_gl_entries = {
    .table = gl_backend_get,
    .texture_banks_supported = gl_renderer_texture_banks_supported,
    .select_texture_bank = gl_renderer_select_texture_bank,
    .select_texture_bank_live_clut = gl_renderer_select_texture_bank_live_clut,
    .note_wide_triangle_recovery = gl_renderer_note_wide_triangle_recovery,
    .pgxp_render_wanted = gl_renderer_pgxp_render_wanted,
    .frame_generation = gl_renderer_frame_generation,
    .fg_source = gl_renderer_fg_source,
    .hd_set_vram = gpu_hd_textures_set_vram,
    .hd_active = gpu_hd_textures_active,
    .hd_dump_enabled = gpu_hd_textures_dump_enabled,
    .hd_invalidate = gpu_hd_textures_invalidate,
    .hd_begin_upload = gpu_hd_textures_begin_upload,
    .hd_track_upload = gpu_hd_textures_track_upload,
    .hd_begin_copy = gpu_hd_textures_begin_copy,
    .hd_end_copy = gpu_hd_textures_end_copy,
    .hd_observe_draw = gpu_hd_textures_observe_draw,
    .projective_supported = gl_renderer_projective_supported,
    .draw_projected_triangle = gl_renderer_draw_projected_triangle,
    .post_mask_wanted = gl_renderer_post_mask_wanted,
};

}  // namespace

// Passes the table by address, which stays valid for the whole run because the table has static
// storage. Registration takes no window or context, so gl_renderer_init_context is a separate
// step.
extern "C" void gl_renderer_register_backend(void) {
    gpu_backend_register(&k_gl_entries);
    gl_pass_register();
}
