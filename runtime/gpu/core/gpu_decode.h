// Shared helpers of the GP0 decoder files (internal to the GPU core).
#pragma once
#include <cstdint>

void parse_vertex(uint32_t word, int32_t* x, int32_t* y);
void prim_sx_extent(uint32_t opcode, int32_t* min_x, int32_t* max_x);
int gpu_triangle_rejected(const int32_t* xs, const int32_t* ys, int a, int b);
int draw_area_out_bbox(const int32_t* xs, const int32_t* ys, int n);
void prepare_precise_triangle(int i0, int i1, int i2, const int32_t* xs, const int32_t* ys);
void prepare_texture_triangle(int i0, int i1, int i2);
// Drawing-area horizontal limits, widened by the native-wide margin.
void gpu_cull_limits(int32_t* left, int32_t* right);
// Local-viewport width, else the display width, else 320.
int32_t gpu_view_width(void);
// Rectangles, fill, copies, transfers, environment; false when not one of those.
bool gp0_dispatch_rect_fill_env(uint32_t opcode);

// x' = anchor + round((x - anchor) * num / den), halves away from zero.
int32_t gpu_scale_about(int32_t x, int32_t anchor, int32_t num, int32_t den);
int32_t gpu_scale_len(int32_t w, int32_t num, int32_t den);
