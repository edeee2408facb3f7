/*
 * Puts the context's framebuffer, program and buffer bindings, blending, tests, write masks and
 * pixel alignments back to fixed values, so that the next GL code starts from a known state.
 */
#include "render/gl/gl_state.h"

void gl_state_settle(void) {
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_glUseProgram(0);
    g_glBindVertexArray(0);
    g_glBindBuffer(GL_ARRAY_BUFFER, 0);
    g_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    g_glDisable(GL_BLEND);
    g_glDisable(GL_STENCIL_TEST);
    g_glDisable(GL_SCISSOR_TEST);
    g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g_glStencilMask(0xFF);
    g_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    g_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g_glActiveTexture(GL_TEXTURE0);
    g_glBindTexture(GL_TEXTURE_2D, 0);
}
