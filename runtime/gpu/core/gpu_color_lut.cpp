// Screen colour tables: display gamma, gain, phosphor-to-output primaries,
// black lift, sRGB encoding.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/gpu/core/color_lut.h"

// Precomputes an 8-bit-per-channel colour for each of the 32768 values of a 15-bit pixel, so
// converting a pixel for display is a single lookup. A caller can turn a name into a kind, builds
// a table for it with color_lut_create, maps pixels through it and releases it with
// color_lut_destroy. Nothing here writes to a table once it has been created, and the functions
// share no mutable state.
static constexpr int k_entries = 32768;

// Entries are R, G, B byte triples at pixel * 3, with red taken from bits 0-4 of the pixel, green
// from 5-9 and blue from 10-14.
struct ColorLut {
    uint8_t rgb[k_entries * 3];
    uint8_t passthrough;
};
static_assert(sizeof(ColorLut) == 98305, "LUT block layout");

// The position in k_names is the kind, so its order must match the kind numbers color_lut_create
// switches on. Matching is exact and case-sensitive; on failure *kind is left untouched.
extern "C" int screen_kind_from_name(const char* name, int* kind) {
    if (!name || !kind) return 0;
    static const char* const k_names[4] = {"raw", "crt", "composite", "trinitron"};
    for (int i = 0; i < 4; i++) {
        if (std::strcmp(name, k_names[i]) == 0) {
            *kind = i;
            return 1;
        }
    }
    return 0;
}

struct Chroma {
    double x, y;
};

// Normalised primary matrix (RGB -> XYZ) for D65 white.
static void npm(const Chroma p[3], double m[3][3]) {
    // Each column is one primary's XYZ scaled to Y = 1, so every y must be nonzero.
    double c[3][3];
    for (int i = 0; i < 3; i++) {
        c[0][i] = p[i].x / p[i].y;
        c[1][i] = 1.0;
        c[2][i] = (1.0 - p[i].x - p[i].y) / p[i].y;
    }
    const double wx = 0.3127 / 0.329, wy = 1.0, wz = 0.3583 / 0.329;
    // Solve c * s = white for the primary scales.
    double det = c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) - c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
                 c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0]);
    double inv[3][3];
    inv[0][0] = (c[1][1] * c[2][2] - c[1][2] * c[2][1]) / det;
    inv[0][1] = (c[0][2] * c[2][1] - c[0][1] * c[2][2]) / det;
    inv[0][2] = (c[0][1] * c[1][2] - c[0][2] * c[1][1]) / det;
    inv[1][0] = (c[1][2] * c[2][0] - c[1][0] * c[2][2]) / det;
    inv[1][1] = (c[0][0] * c[2][2] - c[0][2] * c[2][0]) / det;
    inv[1][2] = (c[0][2] * c[1][0] - c[0][0] * c[1][2]) / det;
    inv[2][0] = (c[1][0] * c[2][1] - c[1][1] * c[2][0]) / det;
    inv[2][1] = (c[0][1] * c[2][0] - c[0][0] * c[2][1]) / det;
    inv[2][2] = (c[0][0] * c[1][1] - c[0][1] * c[1][0]) / det;
    double s[3];
    // These scales make RGB (1,1,1) land exactly on the white point. Source and output matrices
    // share that white, so greys stay neutral through the conversion.
    for (int i = 0; i < 3; i++) s[i] = inv[i][0] * wx + inv[i][1] * wy + inv[i][2] * wz;
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++) m[r][k] = c[r][k] * s[k];
}

// Adjugate divided by determinant. The input must be non-singular, and o must not alias a, which
// is still being read while o is filled.
static void invert3(const double a[3][3], double o[3][3]) {
    double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                 a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    o[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
    o[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    o[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    o[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
    o[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    o[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    o[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
    o[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    o[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
}

static uint8_t encode_srgb(double v) {
    v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    if (v > 1.0) v = 1.0;
    return (uint8_t)(int)(v * 255.0 + 0.5);
}

// Repeating the top three bits in the low ones reaches the full range: 31 becomes 248 | 7 = 255,
// and 0 stays 0.
static uint8_t expand5(unsigned c) { return (uint8_t)((c << 3) | (c >> 2)); }

// The caller owns the result, which is null only when allocation fails.
extern "C" ColorLut* color_lut_create(const ColorLutConfig* config) {
    ColorLut* lut = new (std::nothrow) ColorLut;
    if (!lut) return nullptr;
    if (!config || config->kind < 1 || config->kind > 3) {
        // Kind 0, a missing config (and kinds nobody asks for) pass colours through.
        for (int p = 0; p < k_entries; p++) {
            lut->rgb[p * 3 + 0] = expand5(p & 31);
            lut->rgb[p * 3 + 1] = expand5((p >> 5) & 31);
            lut->rgb[p * 3 + 2] = expand5((p >> 10) & 31);
        }
        lut->passthrough = 1;
        return lut;
    }
    static const Chroma k_ntsc_phosphor[3] = {{0.63, 0.34}, {0.31, 0.595}, {0.155, 0.07}};
    static const Chroma k_trinitron[3] = {{0.625, 0.34}, {0.28, 0.595}, {0.155, 0.07}};
    static const Chroma k_srgb[3] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    static const Chroma k_p3[3] = {{0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}};
    double gamma, gain, black;
    const Chroma* src;
    switch (config->kind) {
    case 1:
    case 2: {
        // A negative strength picks the kind's default, and values above 1 count as 1. Kind 2 by
        // default gets 2.4 + 0.4 * 0.25 = 2.5.
        double s = config->strength < 0 ? (config->kind == 1 ? 0.0 : 0.25) : config->strength;
        gamma = 2.4 + 0.4 * (s < 1.0 ? s : 1.0);
        gain = config->kind == 1 ? 0.92 : 0.90;
        black = config->kind == 1 ? 0.004 : 0.012;
        src = k_ntsc_phosphor;
        break;
    }
    // Only kind 3 gets here, after the range check above; it ignores strength.
    default:
        gamma = 2.35;
        gain = 0.95;
        black = 0.002;
        src = k_trinitron;
        break;
    }
    double n_src[3][3], n_out[3][3], n_out_inv[3][3], m[3][3];
    npm(src, n_src);
    npm(config->gamut == 1 ? k_p3 : k_srgb, n_out);
    invert3(n_out, n_out_inv);
    // Source RGB goes to XYZ, then to output RGB, so the inverted output matrix stands on the
    // left.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            m[r][c] = n_out_inv[r][0] * n_src[0][c] + n_out_inv[r][1] * n_src[1][c] + n_out_inv[r][2] * n_src[2][c];

    // A channel has just 32 levels, so the power function runs once per level instead of for every
    // entry.
    double lin[32];
    for (int c = 0; c < 32; c++) {
        double v = std::pow(c / 31.0, gamma) * gain;
        lin[c] = v < 1.0 ? v : 1.0;
    }
    for (int p = 0; p < k_entries; p++) {
        double in[3] = {lin[p & 31], lin[(p >> 5) & 31], lin[(p >> 10) & 31]};
        for (int r = 0; r < 3; r++) {
            double v = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2];
            // Colours outside the output gamut fall below 0 or above 1. Clamping before the lift
            // maps 0 to black and keeps 1 at 1, so encode_srgb never sees a negative.
            v = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
            v = v * (1.0 - black) + black;
            lut->rgb[p * 3 + r] = encode_srgb(v);
        }
    }
    lut->passthrough = 0;
    return lut;
}

extern "C" void color_lut_destroy(ColorLut* lut) { delete lut; }

extern "C" int color_lut_is_passthrough(const ColorLut* lut) { return lut ? lut->passthrough : 0; }

// Bit 15 is the mask flag, not colour; dropping it keeps the index inside the table, so 0x801F
// reads entry 31 at byte 93. lut must not be null here, unlike in color_lut_is_passthrough.
extern "C" void color_lut_map555(const ColorLut* lut, uint16_t pixel, uint8_t* r, uint8_t* g, uint8_t* b) {
    const uint8_t* e = lut->rgb + (pixel & 0x7FFF) * 3;
    *r = e[0];
    *g = e[1];
    *b = e[2];
}
