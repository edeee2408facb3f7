// GLSL sources of the renderer's eight programs.
#pragma once

extern const char* const k_gl_fullscreen_vs;
extern const char* const k_gl_present_fs;
extern const char* const k_gl_interp_fs;
extern const char* const k_gl_geo_vs;
extern const char* const k_gl_geo_fs;
extern const char* const k_gl_tex_vs;
extern const char* const k_gl_tex_fs;
// The same stage with the bilinear, stable, xBR, level-of-detail and HD paths.
extern const char* const k_gl_tex_filtered_fs;
extern const char* const k_gl_blit_vs;
extern const char* const k_gl_blit_hi_vs;
extern const char* const k_gl_blit_fs;
extern const char* const k_gl_pack_fs;
extern const char* const k_gl_stencil_fs;
extern const char* const k_gl_stencil_export_fs;
