// Dual driver: one list of backend calls goes into the software table, then,
// after a module reset, into the OpenGL table; VRAM is compared afterwards.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/gpu/core/gpu_backend.h"

namespace gl_dual {

enum class Op {
    fill,
    copy,
    copy_cut,  // a copy the OpenGL side cuts at the edges (modelled on the software side)
    flat_tri,
    gouraud_tri,
    flat_rect,
    line,
    shaded_line,
    semi,
    mask,
    area,
    dither,
    upload,  // a: x, y, w, h, seed (bit 15 set on every third pixel when seed is odd)
    poke,
    modulation,  // r, g, b, raw
    window,      // texture window word
    tex_rect,    // x, y, w, h, u, v, clut x, clut y, page
    tex_rect_scaled,  // x, y, w, h, u0, v0, u1, v1, clut x, clut y, page
    tex_tri,     // x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut x, clut y, page
};

struct Call {
    Op op;
    int a[16];
};
using Scene = std::vector<Call>;

struct Pixel {
    int x, y;
    uint16_t sw, gl;
};

// The calls into table `b` (`software`: the software side's modelling of
// copies the OpenGL side cuts).
void play(const GpuBackend& b, const Scene& scene, bool software);
// Zeroed VRAM, every renderer module at power-on, then the calls.
std::vector<uint16_t> run_software(const Scene& scene);
// The same through the OpenGL table at `scale`; empty when the pipeline
// cannot come up. VRAM is read after ensure_cpu.
std::vector<uint16_t> run_gl(const Scene& scene, int scale, void* window);
// The OpenGL run as it comes up (whatever scale and mode the context
// chose), with `between` called before call `at`; empty when the pipeline
// cannot come up. The context stays up for the caller.
std::vector<uint16_t> run_gl_split(const Scene& scene, int scale, void* window, size_t at, void (*between)(void));
std::vector<Pixel> differences(const std::vector<uint16_t>& sw, const std::vector<uint16_t>& gl);
std::string show(const std::vector<Pixel>& d, size_t max = 24);
// Per pixel: bit 0 where the boundary of some primitive of the scene lies
// within one pixel, bit 1 inside some primitive (as the software draws it).
std::vector<uint8_t> coverage_map(const Scene& scene);
// Largest difference of the three 5-bit channels; 99 when bit 15 differs.
int channel_step(uint16_t a, uint16_t b);

}  // namespace gl_dual
