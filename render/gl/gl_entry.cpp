/*
 * Looks up the renderer's GL functions by name in the current context and keeps them in global
 * pointers. The three lists in the header are expanded again and again with a different macro, so
 * the definitions, the lookup and the reset cover the same names. A load goes through one lookup
 * helper, which also applies the test hook, and ends by copying the framebuffer bind aside. The
 * window's context has to be current before a load, since on Windows the lookup answers null
 * without one. Nothing may be called through the pointers before a load or after a clear.
 */
#include "render/gl/gl_entry.h"

#include <cstring>
#include <string>

#include "render/gl/gl_host.h"

// Each list entry becomes one definition, for example PFNGLENABLEPROC g_glEnable = nullptr. Null
// is a constant initialiser, so the pointers already hold it before any constructor of a global
// object runs.
#define GL_ENTRY_DEFINE(type, name) type g_##name = nullptr;
GL_ENTRY_BASE(GL_ENTRY_DEFINE)
GL_ENTRY_REQUIRED(GL_ENTRY_DEFINE)
GL_ENTRY_OPTIONAL(GL_ENTRY_DEFINE)
#undef GL_ENTRY_DEFINE

PFNGLBINDFRAMEBUFFERPROC g_gl_driver_bind_framebuffer = nullptr;

namespace {
// Name the lookup answers null for; empty hides nothing. It is a copy, so the string given to the
// hook need not outlive the call, and it stays in force over later loads and clears.
std::string s_hidden;

// Both fetch macros come through here, so a hidden name takes the same path as a function the
// driver lacks. The match is on the whole name and is case-sensitive.
void* fetch(const char* name) {
    if (!s_hidden.empty() && s_hidden == name) return nullptr;
    return host_gl_get_proc_address(name);
}
}  // namespace

// Overwrites every pointer on each call, including g_glBindFramebuffer, so a redirect has to be
// installed after the load, and again after a later one. A failed load does not roll back: the
// pointers that were found stay set until gl_entry_clear.
int gl_entry_load(const char** missing) {
    const char* first_missing = nullptr;
// Keeps going after a miss, so the remaining pointers are still filled, and only the first absent
// name in list order is kept. With glLinkProgram and glUseProgram both absent, the name reported
// is glLinkProgram. The #name operator makes the lookup string from the list entry itself.
#define GL_ENTRY_FETCH_REQUIRED(type, name)                              \
    g_##name = reinterpret_cast<type>(fetch(#name));                     \
    if (!g_##name && !first_missing) first_missing = #name;
    GL_ENTRY_BASE(GL_ENTRY_FETCH_REQUIRED)
    GL_ENTRY_REQUIRED(GL_ENTRY_FETCH_REQUIRED)
#undef GL_ENTRY_FETCH_REQUIRED
#define GL_ENTRY_FETCH_OPTIONAL(type, name) g_##name = reinterpret_cast<type>(fetch(#name));
    GL_ENTRY_OPTIONAL(GL_ENTRY_FETCH_OPTIONAL)
#undef GL_ENTRY_FETCH_OPTIONAL
    g_gl_driver_bind_framebuffer = g_glBindFramebuffer;
    // The name is a string literal, so it stays valid for good and the caller must not free it. On
    // success null is written here, and a caller that does not want the name may pass null.
    if (missing) *missing = first_missing;
    return first_missing == nullptr;
}

// Makes no GL call, so it works with or without a current context. The copy of the driver's bind
// has to be cleared by hand because it is in none of the lists.
void gl_entry_clear(void) {
#define GL_ENTRY_RESET(type, name) g_##name = nullptr;
    GL_ENTRY_BASE(GL_ENTRY_RESET)
    GL_ENTRY_REQUIRED(GL_ENTRY_RESET)
    GL_ENTRY_OPTIONAL(GL_ENTRY_RESET)
#undef GL_ENTRY_RESET
    g_gl_driver_bind_framebuffer = nullptr;
}

// Takes effect at the next gl_entry_load; pointers already fetched keep their values. One name is
// held at a time, and a new call replaces it. Hiding glCreateShader makes the load answer 0 with
// that name, while hiding glFenceSync leaves the answer at 1 and only that pointer null.
extern "C" void gl_entry_hide_for_test(const char* name) { s_hidden = name ? name : ""; }
