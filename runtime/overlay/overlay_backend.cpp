// Which compiler backend builds shards: the configured wish, overridden by
// PSX_OVERLAY_BACKEND; the answer is always gcc (1) or tcc (3).
#include <cstring>

#include "runtime/host/env.h"
#include "runtime/overlay/shard_cache.h"

namespace {

int s_backend_active = 0;

int wish_code(const char* wanted) {
    if (!wanted || !wanted[0]) return 0;
    if (std::strcmp(wanted, "gcc") == 0) return OVERLAY_BACKEND_GCC;
    if (std::strcmp(wanted, "tcc") == 0) return OVERLAY_BACKEND_TCC;
    if (std::strcmp(wanted, "auto-no-gcc") == 0) return OVERLAY_BACKEND_AUTO_NO_GCC;
    return 0;  // "auto" and anything else leave the choice open
}

// The switch's answer, or 0 when it is unset or says nothing we know.
int env_choice(int gcc_available) {
    const char* v = env_text("PSX_OVERLAY_BACKEND");
    if (!v || !v[0]) return 0;
    if (std::strcmp(v, "gcc") == 0) return OVERLAY_BACKEND_GCC;
    if (std::strcmp(v, "tcc") == 0 || std::strcmp(v, "auto-no-gcc") == 0) return OVERLAY_BACKEND_TCC;
    if (std::strcmp(v, "auto") == 0) return gcc_available ? OVERLAY_BACKEND_GCC : OVERLAY_BACKEND_TCC;
    return 0;
}

}  // namespace

extern "C" int overlay_backend_resolve(const char* wanted, int gcc_available) {
    const int wish = wish_code(wanted);
    int result = env_choice(gcc_available);
    if (!result) {
        // A wish for gcc holds even without a gcc toolchain.
        if (wish == OVERLAY_BACKEND_GCC) result = OVERLAY_BACKEND_GCC;
        else if (wish == OVERLAY_BACKEND_TCC || wish == OVERLAY_BACKEND_AUTO_NO_GCC) result = OVERLAY_BACKEND_TCC;
        else result = gcc_available ? OVERLAY_BACKEND_GCC : OVERLAY_BACKEND_TCC;
    }
    s_backend_active = result;
    return result;
}

extern "C" int overlay_backend_active(void) { return s_backend_active; }

extern "C" const char* overlay_backend_name(int code) {
    switch (code) {
    case OVERLAY_BACKEND_GCC: return "gcc";
    case OVERLAY_BACKEND_TCC: return "tcc";
    case OVERLAY_BACKEND_AUTO_NO_GCC: return "auto-no-gcc";
    default: return "auto";
    }
}
