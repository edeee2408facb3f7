// Display colour LUT: maps 15-bit pixels as a chosen kind of screen shows them.
#pragma once
#include <cstdint>

extern "C" {
struct ColorLutConfig {
    int kind;         // 0 raw, 1 crt, 2 composite, 3 trinitron
    double strength;  // 0..1; negative: the kind's default
    int gamut;        // 1 Display P3 output, anything else sRGB
};
struct ColorLut;

// "raw", "crt", "composite", "trinitron" -> 0..3; 1 on a match, else 0 (kind untouched).
int screen_kind_from_name(const char* name, int* kind);
ColorLut* color_lut_create(const ColorLutConfig* config);
void color_lut_destroy(ColorLut* lut);
int color_lut_is_passthrough(const ColorLut* lut);
void color_lut_map555(const ColorLut* lut, uint16_t pixel, uint8_t* r, uint8_t* g, uint8_t* b);
}
