// GL entry points of the renderer, fetched at run time from the window's
// context. Types come from the system GL headers; no loader library.
#pragma once
#include <GL/glcorearb.h>

// Core 1.x functions every context has; treated as required.
#define GL_ENTRY_BASE(X)                                                                   \
    X(PFNGLGETSTRINGPROC, glGetString)                                                     \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                                 \
    X(PFNGLGETBOOLEANVPROC, glGetBooleanv)                                                 \
    X(PFNGLGETERRORPROC, glGetError)                                                       \
    X(PFNGLENABLEPROC, glEnable)                                                           \
    X(PFNGLDISABLEPROC, glDisable)                                                         \
    X(PFNGLISENABLEDPROC, glIsEnabled)                                                     \
    X(PFNGLVIEWPORTPROC, glViewport)                                                       \
    X(PFNGLSCISSORPROC, glScissor)                                                         \
    X(PFNGLCLEARPROC, glClear)                                                             \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                                   \
    X(PFNGLCLEARSTENCILPROC, glClearStencil)                                               \
    X(PFNGLCLEARDEPTHPROC, glClearDepth)                                                   \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                                     \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                     \
    X(PFNGLCOLORMASKPROC, glColorMask)                                                     \
    X(PFNGLSTENCILFUNCPROC, glStencilFunc)                                                 \
    X(PFNGLSTENCILOPPROC, glStencilOp)                                                     \
    X(PFNGLSTENCILMASKPROC, glStencilMask)                                                 \
    X(PFNGLBLENDFUNCPROC, glBlendFunc)                                                     \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                                 \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                           \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                                 \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                                   \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                             \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                             \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                                 \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                                   \
    X(PFNGLREADBUFFERPROC, glReadBuffer)                                                   \
    X(PFNGLCOPYTEXSUBIMAGE2DPROC, glCopyTexSubImage2D)                                     \
    X(PFNGLGETTEXPARAMETERIVPROC, glGetTexParameteriv)                                     \
    X(PFNGLGETTEXLEVELPARAMETERIVPROC, glGetTexLevelParameteriv)                           \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                                   \
    X(PFNGLLINEWIDTHPROC, glLineWidth)                                                     \
    X(PFNGLFINISHPROC, glFinish)                                                           \
    X(PFNGLFLUSHPROC, glFlush)                                                             \
    X(PFNGLDRAWBUFFERPROC, glDrawBuffer)

// Functions the load insists on: one absent name fails it, so code that runs after a successful
// load can call these without a null test. An entry added here is declared, defined, fetched and
// cleared with no other edit. The name must be spelled exactly as GL spells it, since it is also
// the lookup string, and the type must be that function's own, since the cast checks nothing. A
// name may stand in only one of the three lists, or its pointer is defined twice.
// glBindFragDataLocationIndexed became core in OpenGL 3.3.
#define GL_ENTRY_REQUIRED(X)                                                               \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                               \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                               \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                             \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                 \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                       \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                               \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                             \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                               \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                 \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                               \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                     \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                   \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                   \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                     \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                                     \
    X(PFNGLUNIFORM2IPROC, glUniform2i)                                                     \
    X(PFNGLUNIFORM4IPROC, glUniform4i)                                                     \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                                     \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                                     \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                                                     \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                                   \
    X(PFNGLBLENDCOLORPROC, glBlendColor)                                                   \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                                     \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)                             \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                         \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                         \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                             \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                   \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                                           \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                             \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                   \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                   \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                   \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                             \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                 \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                         \
    X(PFNGLBINDFRAGDATALOCATIONINDEXEDPROC, glBindFragDataLocationIndexed)                 \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                         \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                         \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                   \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                               \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                           \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                                         \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                       \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                                 \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                       \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                                 \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)

// Functions whose absence does not fail the load and is not reported through `missing`, so a
// caller has to test the pointer before using it. Each is fetched on its own: a found glFenceSync
// says nothing about glClientWaitSync, and a feature that needs several must test each one. Moving
// an entry to the required list makes a context without it fail to load; moving one the other way
// takes away the guarantee that callers without a null test depend on.
#define GL_ENTRY_OPTIONAL(X)                                                               \
    X(PFNGLGENQUERIESPROC, glGenQueries)                                                   \
    X(PFNGLDELETEQUERIESPROC, glDeleteQueries)                                             \
    X(PFNGLBEGINQUERYPROC, glBeginQuery)                                                   \
    X(PFNGLENDQUERYPROC, glEndQuery)                                                       \
    X(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v)                                 \
    X(PFNGLGETQUERYOBJECTIVPROC, glGetQueryObjectiv)                                       \
    X(PFNGLQUERYCOUNTERPROC, glQueryCounter)                                               \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                             \
    X(PFNGLMAPBUFFERPROC, glMapBuffer)                                                     \
    X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer)                                                 \
    X(PFNGLFENCESYNCPROC, glFenceSync)                                                     \
    X(PFNGLWAITSYNCPROC, glWaitSync)                                                       \
    X(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync)                                           \
    X(PFNGLDELETESYNCPROC, glDeleteSync)

// One module pointer per entry point: g_glCreateShader and so on.
#define GL_ENTRY_DECLARE(type, name) extern type g_##name;
// An entry such as X(PFNGLENABLEPROC, glEnable) expands to extern PFNGLENABLEPROC g_glEnable. The
// g_ prefix keeps the pointer apart from the GL function's own name, which a system header may
// already declare. The definitions come from the same three lists, so a changed type reaches both
// sides together. There is one set of pointers for the whole program, not one per context or
// thread, so a load or a clear is seen by all users at once and takes no lock.
GL_ENTRY_BASE(GL_ENTRY_DECLARE)
GL_ENTRY_REQUIRED(GL_ENTRY_DECLARE)
GL_ENTRY_OPTIONAL(GL_ENTRY_DECLARE)
#undef GL_ENTRY_DECLARE

// The driver's framebuffer bind, kept aside while g_glBindFramebuffer holds
// the redirect.
extern PFNGLBINDFRAMEBUFFERPROC g_gl_driver_bind_framebuffer;

// Fetches every entry point. 0 when a required one is missing (its name in
// `missing`); optional ones stay null.
int gl_entry_load(const char** missing);
// Clears every pointer.
void gl_entry_clear(void);

extern "C" {
// Test hook: the loader treats `name` as absent (null: none).
void gl_entry_hide_for_test(const char* name);
}
