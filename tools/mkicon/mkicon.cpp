// Draws the window icon the program looks for beside itself, "kelvane.png":
// a rounded tile shading from violet to deep blue with a white K of three
// strokes, 64 x 64 RGBA, edges smoothed by four-by-four sampling, written by
// the project's PNG writer. The build runs it into the programs' assets folder.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "runtime/host/png_writer.h"

namespace {

constexpr int k_size = 64;

// Distance from (x, y) to the segment (ax, ay)-(bx, by).
double segment_distance(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

bool inside_tile(double x, double y) {
    const double r = 12.0, lo = 2.0, hi = k_size - 2.0;
    const double cx = x < lo + r ? lo + r : (x > hi - r ? hi - r : x);
    const double cy = y < lo + r ? lo + r : (y > hi - r ? hi - r : y);
    return x >= lo && x <= hi && y >= lo && y <= hi && std::hypot(x - cx, y - cy) <= r;
}

bool inside_letter(double x, double y) {
    const double half = 3.6;
    return segment_distance(x, y, 22, 16, 22, 48) <= half || segment_distance(x, y, 24, 34, 43, 16) <= half ||
           segment_distance(x, y, 29, 29, 44, 48) <= half;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkicon OUT.png\n");
        return 2;
    }
    std::vector<uint8_t> px(size_t(k_size) * k_size * 4, 0);
    constexpr int k_sub = 4;
    for (int y = 0; y < k_size; ++y)
        for (int x = 0; x < k_size; ++x) {
            int tile = 0, letter = 0;
            for (int sy = 0; sy < k_sub; ++sy)
                for (int sx = 0; sx < k_sub; ++sx) {
                    const double fx = x + (sx + 0.5) / k_sub, fy = y + (sy + 0.5) / k_sub;
                    if (inside_tile(fx, fy)) {
                        ++tile;
                        letter += inside_letter(fx, fy) ? 1 : 0;
                    }
                }
            if (!tile) continue;
            // The tile's shade, top left violet to bottom right deep blue.
            const double t = (x + y) / (2.0 * (k_size - 1));
            const double r = 122 + (28 - 122) * t, g = 72 + (36 - 72) * t, b = 204 + (120 - 204) * t;
            const double w = double(letter) / tile;
            uint8_t* p = &px[(size_t(y) * k_size + size_t(x)) * 4];
            p[0] = uint8_t(std::lround(r + (255 - r) * w));
            p[1] = uint8_t(std::lround(g + (255 - g) * w));
            p[2] = uint8_t(std::lround(b + (255 - b) * w));
            p[3] = uint8_t(std::lround(255.0 * tile / (k_sub * k_sub)));
        }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const int ok = png_write_rgba(f, px.data(), k_size, k_size);
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "mkicon: could not write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
