// A small render target for GL tests and benchmarks: an RGBA8 texture (filled
// from `rgba` when given) on a framebuffer, with a depth-stencil renderbuffer
// when `rb` is not null. The framebuffer name, 0 when it is incomplete.
#pragma once
#include <cstdint>

#include "render/gl/gl_context.h"

inline GLuint gl_test_target(int w, int h, const uint8_t* rgba, GLuint* tex, GLuint* rb) {
    *tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    if (rgba) {
        g_glBindTexture(GL_TEXTURE_2D, *tex);
        g_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        g_glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (rb) {
        g_glGenRenderbuffers(1, rb);
        g_glBindRenderbuffer(GL_RENDERBUFFER, *rb);
        g_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        g_glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    GLuint fbo = 0;
    make_fbo(&fbo, *tex, rb ? *rb : 0);
    return fbo;
}
