/*
 * Plays one scene of draw calls through the software or the GL backend and compares the resulting
 * 1024 by 512 images of 16-bit pixels. The run functions clear the VRAM, initialise a backend,
 * send the scene through play and return a copy. All runs share the same VRAM array, so they must
 * follow one another, and each result is copied out before the next run clears it. The comparison
 * helpers work on those copies, while coverage_map works from the scene's geometry alone and tells
 * where a difference lies relative to edges.
 */
#include "tests/support/gl_dual.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_context.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/sw/sw_renderer.h"

namespace gl_dual {
namespace {

// The same size and seed give the same pixels, so both backends receive identical uploads. Bits 9
// to 23 of the generator state become the colour, because its lowest bits repeat quickly. An odd
// seed also sets bit 15 on every third pixel, which gives the mask check something to act on.
std::vector<uint16_t> upload_data(int w, int h, int seed) {
    std::vector<uint16_t> d(size_t(w) * h);
    uint32_t r = uint32_t(seed) * 2654435761u + 1;
    for (size_t i = 0; i < d.size(); ++i) {
        r = r * 1664525u + 1013904223u;
        d[i] = uint16_t((r >> 9) & 0x7FFF);
        if ((seed & 1) && i % 3 == 0) d[i] |= 0x8000;
    }
    return d;
}

// A copy cut at the right and bottom edges, read whole before writing.
void model_copy_cut(int sx, int sy, int dx, int dy, int w, int h, int mask_set, int mask_check) {
    uint16_t* v = gpu_get_vram();
    sx = std::max(sx, 0);
    sy = std::max(sy, 0);
    dx = std::max(dx, 0);
    dy = std::max(dy, 0);
    // Cuts the size to what fits from both corners: sx 1000 with w 50 leaves 24 columns, however
    // far left the destination is.
    w = std::min({w, 1024 - sx, 1024 - dx});
    h = std::min({h, 512 - sy, 512 - dy});
    if (w < 1 || h < 1) return;
    // With overlapping rectangles, writing while reading would pick up pixels already copied, so
    // the source is saved first.
    std::vector<uint16_t> src(size_t(w) * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) src[size_t(j) * w + i] = v[(sy + j) * 1024 + sx + i];
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            uint16_t& d = v[(dy + j) * 1024 + dx + i];
            // The check looks at the destination's bit 15, not the source's, and leaves such a
            // pixel as it was.
            if (mask_check && (d & 0x8000)) continue;
            d = uint16_t(src[size_t(j) * w + i] | (mask_set ? 0x8000 : 0));
        }
}

// The mask flags last given by Op::mask, kept here because model_copy_cut writes VRAM itself and
// does not go through the backend.
int s_mask_set_now = 0, s_mask_check_now = 0;


void fresh_vram() {
    std::memset(gpu_get_vram(), 0, size_t(1024) * 512 * 2);
    sw_power_on_reset();
    gl_prims_power_on_reset();
}

// Copies the pixels, since the next run clears the array they come from.
std::vector<uint16_t> snapshot() {
    const uint16_t* v = gpu_get_vram();
    return std::vector<uint16_t>(v, v + 1024 * 512);
}

}  // namespace

void play(const GpuBackend& b, const Scene& scene, bool software) {
    s_mask_set_now = s_mask_check_now = 0;
    for (const Call& c : scene) {
        const int* a = c.a;
        switch (c.op) {
        case Op::fill: b.fill_rect(a[0], a[1], a[2], a[3], uint16_t(a[4])); break;
        case Op::copy: b.copy_rect(a[0], a[1], a[2], a[3], a[4], a[5]); break;
        // The two sides differ on purpose: the software run uses the model above as its reference,
        // and the GL run uses its own copy_rect.
        case Op::copy_cut:
            if (software)
                model_copy_cut(a[0], a[1], a[2], a[3], a[4], a[5], s_mask_set_now, s_mask_check_now);
            else
                b.copy_rect(a[0], a[1], a[2], a[3], a[4], a[5]);
            break;
        case Op::flat_tri: b.draw_flat_triangle(a[0], a[1], a[2], a[3], a[4], a[5], uint16_t(a[6])); break;
        case Op::gouraud_tri:
            b.draw_gouraud_triangle(a[0], a[1], uint16_t(a[2]), a[3], a[4], uint16_t(a[5]), a[6], a[7],
                                    uint16_t(a[8]));
            break;
        case Op::flat_rect: b.draw_flat_rect(a[0], a[1], a[2], a[3], uint16_t(a[4])); break;
        case Op::line: b.draw_line(a[0], a[1], a[2], a[3], uint16_t(a[4])); break;
        case Op::shaded_line: b.draw_shaded_line(a[0], a[1], uint16_t(a[2]), a[3], a[4], uint16_t(a[5])); break;
        case Op::semi: b.set_semi_transparency(a[0], a[1]); break;
        case Op::mask:
            s_mask_set_now = a[0];
            s_mask_check_now = a[1];
            b.set_mask_bits(a[0], a[1]);
            break;
        case Op::area: b.set_draw_area(a[0], a[1], a[2], a[3]); break;
        case Op::dither:
            // This is the one entry treated as optional; the others are called without a null
            // test.
            if (b.set_dither) b.set_dither(a[0]);
            break;
        case Op::upload: {
            // The pixels live only until the end of this case, so the pointer must not be used
            // after the call returns.
            const std::vector<uint16_t> d = upload_data(a[2], a[3], a[4]);
            b.vram_transfer_in(a[0], a[1], a[2], a[3], d.data());
            break;
        }
        case Op::poke: b.vram_write(a[0], a[1], uint16_t(a[2])); break;
        case Op::modulation: b.set_color_modulation(a[0], a[1], a[2], a[3]); break;
        case Op::window: b.set_texture_window(uint32_t(a[0])); break;
        case Op::tex_rect: b.draw_textured_rect(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); break;
        case Op::tex_rect_scaled:
            b.draw_textured_rect_scaled(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
            break;
        case Op::tex_tri:
            b.draw_textured_triangle(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
                                     a[13], a[14]);
            break;
        }
    }
}

std::vector<uint16_t> run_software(const Scene& scene) {
    fresh_vram();
    SW_BACKEND.init(gpu_get_vram());
    play(SW_BACKEND, scene, true);
    return snapshot();
}

// Returns an empty image when the context cannot be set up or the scale in effect is not the one
// asked for. Callers must test for that before differences, which indexes a full image.
std::vector<uint16_t> run_gl(const Scene& scene, int scale, void* window) {
    fresh_vram();
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(scale);
    if (!gl_renderer_init_context(window) || gl_renderer_hr_scale() != scale) return {};
    GL_BACKEND.init(gpu_get_vram());
    play(GL_BACKEND, scene, false);
    // The snapshot reads the VRAM array in main memory, so this has to come first.
    ensure_cpu();
    return snapshot();
}

std::vector<uint16_t> run_gl_split(const Scene& scene, int scale, void* window, size_t at, void (*between)(void)) {
    fresh_vram();
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(scale);
    if (!gl_renderer_init_context(window)) return {};
    GL_BACKEND.init(gpu_get_vram());
    // A cut past the end plays the whole scene first; `between` still runs, followed by an empty
    // second part.
    const size_t cut = std::min(at, scene.size());
    play(GL_BACKEND, Scene(scene.begin(), scene.begin() + long(cut)), false);
    if (between) between();
    play(GL_BACKEND, Scene(scene.begin() + long(cut), scene.end()), false);
    ensure_cpu();
    return snapshot();
}

// Both images must hold all 524,288 pixels. The index splits into column and row: 2053 is 2 * 1024
// + 5, so x is 5 and y is 2.
std::vector<Pixel> differences(const std::vector<uint16_t>& sw, const std::vector<uint16_t>& gl) {
    std::vector<Pixel> d;
    for (int i = 0; i < 1024 * 512; ++i)
        if (sw[i] != gl[i]) d.push_back({i & 1023, i >> 10, sw[i], gl[i]});
    return d;
}

std::string show(const std::vector<Pixel>& d, size_t max) {
    std::string s;
    char buf[64];
    for (size_t i = 0; i < d.size() && i < max; ++i) {
        std::snprintf(buf, sizeof buf, "(%d,%d) sw %04X gl %04X; ", d[i].x, d[i].y, d[i].sw, d[i].gl);
        s += buf;
    }
    // The total is added only when the list was cut, so a short list is known to be complete.
    if (d.size() > max) s += "... " + std::to_string(d.size()) + " in all";
    return s;
}

// Gives the largest difference among the three 5-bit channels: 0x0421 against 0x0C22 differs by 1,
// 0 and 2, so the result is 2. A differing bit 15 gives 99, above the 31 a channel can reach, so
// no colour tolerance lets it through.
int channel_step(uint16_t a, uint16_t b) {
    if ((a ^ b) & 0x8000) return 99;
    int m = 0;
    for (int sh = 0; sh < 15; sh += 5) m = std::max(m, std::abs(((a >> sh) & 31) - ((b >> sh) & 31)));
    return m;
}

namespace {
double seg_dist(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len = dx * dx + dy * dy;
    // The projection is clamped to the segment below, so points beyond an end measure to that end.
    // A zero-length segment takes t as 0 and measures to its single point, avoiding a division by
    // zero.
    double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    const double qx = ax + t * dx - px, qy = ay + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}
}  // namespace

// Each pixel gets 1 when its centre is within 1.5 of an edge or line, and 2 when it is covered.
// Bits from all triangles and lines of the scene are combined, so 3 can come from two different
// primitives.
std::vector<uint8_t> coverage_map(const Scene& scene) {
    std::vector<uint8_t> map(1024 * 512, 0);
    for (const Call& c : scene) {
        double xs[4], ys[4];
        int n = 0;
        bool line = false;
        const int* a = c.a;
        switch (c.op) {
        case Op::flat_tri:
            n = 3;
            for (int k = 0; k < 3; ++k) xs[k] = a[2 * k], ys[k] = a[2 * k + 1];
            break;
        case Op::tex_tri:
            n = 3;
            for (int k = 0; k < 3; ++k) xs[k] = a[4 * k], ys[k] = a[4 * k + 1];
            break;
        case Op::gouraud_tri:
            n = 3;
            for (int k = 0; k < 3; ++k) xs[k] = a[3 * k], ys[k] = a[3 * k + 1];
            break;
        case Op::line:
            n = 2;
            line = true;
            xs[0] = a[0], ys[0] = a[1], xs[1] = a[2], ys[1] = a[3];
            break;
        case Op::shaded_line:
            n = 2;
            line = true;
            xs[0] = a[0], ys[0] = a[1], xs[1] = a[3], ys[1] = a[4];
            break;
        // Continues with the next call of the scene, so fills, rectangles, copies and state
        // changes leave no mark.
        default: continue;
        }
        if (line) {
            // Pixel centres lie on the line through the pixel centres.
            for (int k = 0; k < 2; ++k) xs[k] += 0.5, ys[k] += 0.5;
        }
        const double x1 = *std::min_element(xs, xs + n), x2 = *std::max_element(xs, xs + n);
        const double y1 = *std::min_element(ys, ys + n), y2 = *std::max_element(ys, ys + n);
        // Twice the signed area, whose sign gives the winding: (0,0), (4,0), (0,4) gives 16, and
        // the reverse order gives -16.
        const double area = n == 3 ? (xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0]) : 0.0;
        // The margin of 2 pixels takes in every centre within 1.5 of the shape; the clamps keep
        // the index inside the map.
        for (int y = std::max(int(y1) - 2, 0); y <= std::min(int(y2) + 2, 511); ++y)
            for (int x = std::max(int(x1) - 2, 0); x <= std::min(int(x2) + 2, 1023); ++x) {
                const double px = x + 0.5, py = y + 0.5;
                double d = 1e9;
                bool in;
                if (line) {
                    d = seg_dist(px, py, xs[0], ys[0], xs[1], ys[1]);
                    in = d <= 0.75;
                } else {
                    for (int k = 0; k < 3; ++k)
                        d = std::min(d, seg_dist(px, py, xs[k], ys[k], xs[(k + 1) % 3], ys[(k + 1) % 3]));
                    in = area != 0;
                    // A centre is inside when it lies on the same side of all three edges, with
                    // the side picked by the winding. For the triangle (0,0), (4,0), (0,4), the
                    // centre (1.5,1.5) gives 6, 4 and 6, so it is covered. Centres exactly on an
                    // edge count as inside, and a triangle without area covers nothing but still
                    // marks its edges.
                    for (int k = 0; k < 3 && in; ++k) {
                        const int k2 = (k + 1) % 3;
                        const double e = (xs[k2] - xs[k]) * (py - ys[k]) - (ys[k2] - ys[k]) * (px - xs[k]);
                        in = area > 0 ? e >= 0 : e <= 0;
                    }
                }
                uint8_t& m = map[y * 1024 + x];
                if (d <= 1.5) m |= 1;
                if (in) m |= 2;
            }
    }
    return map;
}

}  // namespace gl_dual
