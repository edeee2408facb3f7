// Precise depth packed into one vertex float, and back.
#pragma once
#include <cstdint>

struct GlDepthCode {
    float sz;  // 0 when the vertex carries no depth
    int mask, p, dither;
    int clear;  // depth-clear vertex
};

// Untextured vertex code: mask + 262144 dither + 2 (sz + 65536 p) up to
// depth 65535 (depth rounded to whole units), a negative float carrying the
// flags in its low bits above, -1 for a depth-clear vertex.
float gl_geo_depth_code(int mask, float sz, int p, int dither);
GlDepthCode gl_geo_depth_decode(float code);
// Textured vertex: the fourth colour float. 1.0 without depth.
float gl_tex_depth_code(float sz, int p);
GlDepthCode gl_tex_depth_decode(float code);
