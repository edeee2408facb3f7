// Host copies of the displayed picture and of VRAM for screenshots and tests.
#include <cstring>

#include "frontend/boot.h"
#include "runtime/gpu/core/gpu.h"

static uint8_t widen5(unsigned c) { return uint8_t(((c & 31) << 3) | ((c & 31) >> 2)); }

int boot_capture_display(uint8_t* rgb, size_t capacity, int* width, int* height) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    *width = 0;
    *height = 0;
    if (info.width <= 0 || info.height <= 0) return 0;
    const int w = info.width < 640 ? info.width : 640;
    const int h = info.height < 512 ? info.height : 512;
    if (size_t(w) * size_t(h) * 3 > capacity) return 0;
    *width = w;
    *height = h;
    if (info.disabled) {
        std::memset(rgb, 0, size_t(w) * size_t(h) * 3);
        return 1;
    }
    // A 24-bit picture starts below the lines its window cuts off at the top.
    const int first_row = info.is_24bit ? info.lines_cut : 0;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = rgb + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x) gpu_display_pixel_rgb(&info, x, y + first_row, &row[x * 3], &row[x * 3 + 1], &row[x * 3 + 2]);
    }
    return 1;
}

void boot_capture_vram(uint8_t* rgb) {
    const uint16_t* vram = gpu_get_vram();
    for (int i = 0; i < BOOT_VRAM_WIDTH * BOOT_VRAM_HEIGHT; ++i) {
        const uint16_t p = vram[i];
        rgb[i * 3] = widen5(p);
        rgb[i * 3 + 1] = widen5(p >> 5);
        rgb[i * 3 + 2] = widen5(p >> 10);
    }
}
