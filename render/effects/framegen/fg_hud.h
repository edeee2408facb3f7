// Screen-space elements (primitives without a GTE source) found again in the
// other real frame, so they can glide between their two positions.
#pragma once
#include <cstdint>

struct FgPrimList;

// out_x/out_y hold three positions per primitive of `self` and must already
// hold its own; only matched elements that moved within `tolerance` are
// rewritten, to self + (other - self) f. Nothing is written when f <= 0,
// f >= 1, a list is missing or `self` is empty.
void fg_hud_lerp(const FgPrimList* self, const FgPrimList* other, float f, float* out_x, float* out_y,
                 float tolerance);
// One flag per primitive of `self`: set for small (at most 48 px each way)
// elements that move towards `other`.
void fg_hud_match(const FgPrimList* self, const FgPrimList* other, float tolerance, uint8_t* flags);
