/*
 * Plays one scene, a list of drawing calls, through either the software or the GL backend and
 * returns the resulting VRAM, so that tests can compare the two pixel by pixel. Both runs use the
 * same global VRAM buffer, which is cleared first and copied out at the end, so a result outlives
 * the next run. A GL run leaves its context up, and shutting it down is left to the caller. The
 * remaining helpers list and print differences, measure colour distance and mark which pixels the
 * draws touch.
 */
#include "tests/render/gl/gl_dual.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/gl/gl_coherence.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_prims.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/sw/sw_renderer.h"

namespace gl_dual {
namespace {

std::vector<uint16_t> upload_data(int w, int h, int seed) {
    std::vector<uint16_t> d(size_t(w) * h);
    // The data depends only on size and seed, so both backends receive identical texels for the
    // same call.
    uint32_t r = uint32_t(seed) * 2654435761u + 1;
    for (size_t i = 0; i < d.size(); ++i) {
        r = r * 1664525u + 1013904223u;
        d[i] = uint16_t((r >> 9) & 0x7FFF);
        // Odd seeds set the mask bit on every third texel (0, 3, 6 and so on), which gives mask
        // checks something to act on; even seeds leave it clear everywhere.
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
    // The width is cut by whichever of source and destination reaches the edge first: from x 1000
    // to x 0 with width 60, only 24 columns are copied.
    w = std::min({w, 1024 - sx, 1024 - dx});
    h = std::min({h, 512 - sy, 512 - dy});
    if (w < 1 || h < 1) return;
    // The source is read in full before the first write, so an overlapping copy never picks up its
    // own output.
    std::vector<uint16_t> src(size_t(w) * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) src[size_t(j) * w + i] = v[(sy + j) * 1024 + sx + i];
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            uint16_t& d = v[(dy + j) * 1024 + dx + i];
            // The check looks at the pixel about to be overwritten, not at the source. A source
            // pixel's own bit 15 is carried over even when mask setting is off.
            if (mask_check && (d & 0x8000)) continue;
            d = uint16_t(src[size_t(j) * w + i] | (mask_set ? 0x8000 : 0));
        }
}

// The modelled copy bypasses the backend, so the current mask setting has to be remembered here
// for it.
int s_mask_set_now = 0, s_mask_check_now = 0;

void play(const GpuBackend& b, const Scene& scene, bool software) {
    s_mask_set_now = s_mask_check_now = 0;
    for (const Call& c : scene) {
        const int* a = c.a;
        switch (c.op) {
        case Op::fill: b.fill_rect(a[0], a[1], a[2], a[3], uint16_t(a[4])); break;
        case Op::copy: b.copy_rect(a[0], a[1], a[2], a[3], a[4], a[5]); break;
        case Op::copy_cut:
            // The software side takes the model above in place of the backend's copy, so the GL
            // copy is measured against a copy cut at the edges.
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
            // A backend may leave this entry null, and the call is then skipped.
            if (b.set_dither) b.set_dither(a[0]);
            break;
        case Op::upload: {
            const std::vector<uint16_t> d = upload_data(a[2], a[3], a[4]);
            b.vram_transfer_in(a[0], a[1], a[2], a[3], d.data());
            break;
        }
        case Op::poke: b.vram_write(a[0], a[1], uint16_t(a[2])); break;
        }
    }
}

void fresh_vram() {
    // Besides the pixels, the state of both renderers is reset, so that settings from one scene do
    // not reach the next.
    std::memset(gpu_get_vram(), 0, size_t(1024) * 512 * 2);
    sw_power_on_reset();
    gl_prims_power_on_reset();
}

std::vector<uint16_t> snapshot() {
    const uint16_t* v = gpu_get_vram();
    return std::vector<uint16_t>(v, v + 1024 * 512);
}

}  // namespace

std::vector<uint16_t> run_software(const Scene& scene) {
    fresh_vram();
    SW_BACKEND.init(gpu_get_vram());
    play(SW_BACKEND, scene, true);
    return snapshot();
}

std::vector<uint16_t> run_gl(const Scene& scene, int scale, void* window) {
    fresh_vram();
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(scale);
    // An empty result means that there is no context or that VRAM did not get the requested scale.
    // Window mode, which keeps VRAM at 1x, also ends here for larger requests. Callers must check
    // for it before comparing.
    if (!gl_renderer_init_context(window) || gl_renderer_hr_scale() != scale) return {};
    GL_BACKEND.init(gpu_get_vram());
    play(GL_BACKEND, scene, false);
    // The snapshot reads the processor's VRAM, so the GL results have to be brought back there
    // first.
    ensure_cpu();
    return snapshot();
}

std::vector<Pixel> differences(const std::vector<uint16_t>& sw, const std::vector<uint16_t>& gl) {
    std::vector<Pixel> d;
    // Both pictures must hold all 1024 * 512 pixels, as their sizes are not checked. The index
    // splits into column and line: 2053 is (5,2).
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
    if (d.size() > max) s += "... " + std::to_string(d.size()) + " in all";
    return s;
}

int channel_step(uint16_t a, uint16_t b) {
    // A differing mask bit returns 99, far above the largest channel step of 31, so no sensible
    // tolerance accepts it. Otherwise the widest channel counts: 0x0421 against 0x0843 gives 2.
    if ((a ^ b) & 0x8000) return 99;
    int m = 0;
    for (int sh = 0; sh < 15; sh += 5) m = std::max(m, std::abs(((a >> sh) & 31) - ((b >> sh) & 31)));
    return m;
}

std::vector<uint8_t> coverage_map(const Scene& scene) {
    // Bit 0 marks pixels at an outline, on either side of it, and bit 1 marks covered ones: 1 is
    // just outside, 2 inside and 3 on the covered rim. Each draw is played alone by the software
    // renderer, which overwrites the global VRAM, so callers must have saved what they need from
    // it.
    std::vector<uint8_t> map(1024 * 512, 0);
    for (const Call& c : scene) {
        if (c.op != Op::flat_tri && c.op != Op::gouraud_tri && c.op != Op::line && c.op != Op::shaded_line &&
            c.op != Op::flat_rect)
            continue;
        // The area calls of the whole scene go in front of the single draw, wherever they stand in
        // the scene.
        Scene one;
        for (const Call& k : scene)
            if (k.op == Op::area) one.push_back(k);
        Call draw = c;
        // Opaque white with bit 15 off marks the covered pixels.
        switch (c.op) {
        case Op::flat_tri: draw.a[6] = 0x7FFF; break;
        // Shaded draws become flat ones by dropping the colour after each corner, since only the
        // shape matters here.
        case Op::gouraud_tri: draw = {Op::flat_tri, {c.a[0], c.a[1], c.a[3], c.a[4], c.a[6], c.a[7], 0x7FFF}}; break;
        case Op::line: draw.a[4] = 0x7FFF; break;
        case Op::shaded_line: draw = {Op::line, {c.a[0], c.a[1], c.a[3], c.a[4], 0x7FFF}}; break;
        case Op::flat_rect: draw.a[4] = 0x7FFF; break;
        default: break;
        }
        one.push_back(draw);
        const std::vector<uint16_t> v = run_software(one);
        int x1 = 1023, y1 = 511, x2 = 0, y2 = 0;
        const int n = c.op == Op::flat_tri || c.op == Op::gouraud_tri ? 3 : 2;
        const int stride = c.op == Op::gouraud_tri || c.op == Op::shaded_line ? 3 : 2;
        if (c.op == Op::flat_rect) {
            x1 = c.a[0];
            y1 = c.a[1];
            x2 = c.a[0] + c.a[2];
            y2 = c.a[1] + c.a[3];
        } else {
            for (int k = 0; k < n; ++k) {
                x1 = std::min(x1, c.a[k * stride]);
                x2 = std::max(x2, c.a[k * stride]);
                y1 = std::min(y1, c.a[k * stride + 1]);
                y2 = std::max(y2, c.a[k * stride + 1]);
            }
        }
        // Two pixels of margin take in the uncovered neighbours of the outline, and the clamps
        // keep the scan inside VRAM.
        x1 = std::max(x1 - 2, 0);
        y1 = std::max(y1 - 2, 0);
        x2 = std::min(x2 + 2, 1023);
        y2 = std::min(y2 + 2, 511);
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) {
                const bool in = v[y * 1024 + x] != 0;
                bool boundary = false;
                for (int j = -1; j <= 1 && !boundary; ++j)
                    for (int i = -1; i <= 1; ++i) {
                        const int nx = x + i, ny = y + j;
                        // Positions outside VRAM count as uncovered, so a shape touching the
                        // border has an outline there too.
                        const bool nin = nx >= 0 && ny >= 0 && nx < 1024 && ny < 512 && v[ny * 1024 + nx] != 0;
                        if (nin != in) {
                            boundary = true;
                            break;
                        }
                    }
                if (boundary) map[y * 1024 + x] |= 1;
                if (in) map[y * 1024 + x] |= 2;
            }
    }
    return map;
}

}  // namespace gl_dual
