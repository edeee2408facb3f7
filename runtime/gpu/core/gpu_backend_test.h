// Test seams of the renderer switch.
#pragma once
#include <cstdint>

#include "runtime/gpu/core/gpu_backend.h"

extern "C" {
// Stands in for HD texture replacement while set (null restores it).
struct GrHdHooks {
    int (*active)(void);
    int (*dump_enabled)(void);
    void (*note)(int kind, int a, int b, int c, int d, int e, int f);
    void (*observe)(int texpage, int clut_x, int clut_y, const HdUvBounds* bounds, uint32_t window, int semi);
};
void gr_test_set_hd_hooks(const GrHdHooks* hooks);

// UV bounds as reported to the texture dump.
HdUvBounds gr_triangle_uv_bounds(const int* xs, const int* ys, const int* us, const int* vs, int perspective);
HdUvBounds gr_rect_uv_bounds(int ua, int va, int ub, int vb);
}
