/*
 * Builds the filtered textured program once per context and hands it out, with 0 standing for a
 * failed build or no context. Setup needs a current context and a final target_shift, since the
 * value is copied into the program here.
 */
#include "render/gl/draw/gl_filters.h"

#include <cstdio>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_programs.h"
#include "render/gl/gl_state.h"

namespace {
GLuint s_filtered_prog = 0;
}  // namespace

void gl_filters_setup(void) {
    // A new context: the previous program went with the old one.
    s_filtered_prog = build_program_ex(k_gl_tex_vs, k_gl_tex_filtered_fs, 1);
    if (!s_filtered_prog) {
        std::printf("kelvane: filtered textured program unavailable; texture filters sample nearest\n");
        std::fflush(stdout);
        return;
    }
    GLint cur = 0;
    // Uniforms are set on the program in use, so the caller's program is remembered and put back
    // at the end.
    g_glGetIntegerv(GL_CURRENT_PROGRAM, &cur);
    const GLuint p = s_filtered_prog;
    g_glUseProgram(p);
    g_glUniform1f(g_glGetUniformLocation(p, "u_xscale"), 1.0f);
    g_glUniform1f(g_glGetUniformLocation(p, "u_xcenter"), 0.0f);
    g_glUniform1f(g_glGetUniformLocation(p, "u_xoff"), 0.0f);
    g_glUniform1f(g_glGetUniformLocation(p, "u_xhalf"), 512.0f);
    g_glUniform1f(g_glGetUniformLocation(p, "u_shift"), g_gl_scale.target_shift);
    g_glUniform1i(g_glGetUniformLocation(p, "u_vram"), 0);
    g_glUniform1i(g_glGetUniformLocation(p, "u_palette"), 1);
    // Texture unit 2 is also where the HD cache binds its textures while uploading.
    g_glUniform1i(g_glGetUniformLocation(p, "u_hd_texture"), 2);
    g_glUseProgram(GLuint(cur));
}

GLuint gl_filters_program(void) { return g_gl_context.handle ? s_filtered_prog : 0; }
