// What temporal blending of guest frames reports about itself.
#pragma once
#include <cstdint>

extern "C" {
// Any out-argument may be null.
void gl_renderer_interpolation_diag(uint32_t* enabled, uint32_t* suspended, int32_t* history, double* host_hz,
                                    double* target_hz, uint64_t* swaps);
// The source flag is non-zero when blending follows guest page flips.
void gl_renderer_interpolation_source_diag(int32_t* flip_source, int32_t* flip_period, uint64_t* captures,
                                           uint64_t* duplicates);
}
