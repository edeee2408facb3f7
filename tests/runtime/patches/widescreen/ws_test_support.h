// Shared set-up for the widescreen tests: a 15-bit 320 x 240 display drawn by
// the software rasteriser, and control of the presented-frame counter.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "runtime/diag/hooks.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/env.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_internal.h"

namespace ws_test {

inline void gp1(uint32_t w) { gpu_write_gp1(w); }
inline void gp0(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) gpu_write_gp0(w);
}
inline uint32_t xy(int x, int y) { return ((uint32_t)y & 0xFFFF) << 16 | ((uint32_t)x & 0xFFFF); }

// hres: GP1 08 low bits; range: GP1 06 x1 and x2.
inline void display(uint32_t mode_word = 0x08000001u, uint32_t x1 = 0x260, uint32_t x2 = 0xC60) {
    gr_set_backend(0);
    gpu_init();
    gp1(0x00000000u);
    gp1(0x03000000u);
    gp1(mode_word);
    gp1(0x05000000u);
    gp1(0x06000000u | x1 | (x2 << 12));
    gp1(0x07000000u | 16u | (256u << 10));
    gp0({0xE1000000u, 0xE3000000u, 0xE4000000u | 319u | (239u << 10), 0xE5000000u});
}

inline void set_frame(uint64_t f) { g_frame_count = f; }

// Sets an environment variable for one test and forgets the widescreen caches.
struct EnvVar {
    const char* name;
    EnvVar(const char* n, const char* v) : name(n) {
        setenv(n, v, 1);
        env_reset_for_test();
    }
    ~EnvVar() {
        unsetenv(name);
        env_reset_for_test();
    }
};

}  // namespace ws_test
