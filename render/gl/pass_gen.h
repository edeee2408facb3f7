// What blending's hold mode asks of the render passes' generations: whether a
// slot's generated sequence belongs to a guest flip, which matching slot is
// oldest, its capture, its frames and their presentation at a deadline.
#pragma once
#include <cstdint>

#include "render/gl/gl_entry.h"

extern "C" {
// 1 when generation slot `slot` was made for this flip: its origin, source
// path (0 VRAM, 1 wide) and capture size.
int render_pass_gen_flip_matches(int slot, int origin_x, int origin_y, int source_path, int width, int height);
// The oldest slot of `bits` (slot i is bit i) by its guest cycle stamp, or -1.
int render_pass_generation_oldest(uint32_t bits, const uint64_t* stamps, int count);
// Captures the slot's frames into tex; 1 when captured.
int pass_capture_into(GLuint tex, int slot);
// The promoted generation presents its frame for `deadline` (counter ticks); 0 when none did.
int pass_gen_present(uint64_t deadline);
// The slot's generated frames, and frame i's texture, size and tag (0 when none).
int pass_gen_frame_count(int slot);
GLuint pass_gen_frame_texture(int slot, int index, int* width, int* height, uint32_t* tag);
// The presentation's cost mean: an invalid sample (negative, infinite, not a
// number) leaves it; a positive mean becomes 0.75 x mean + 0.25 x sample;
// otherwise the sample.
double render_pass_ema(double mean, double sample);
}
