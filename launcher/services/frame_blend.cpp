// Frame blending: each channel the floor of the average of this frame and the
// last, computed on whole 32-bit words.
#include <cstdlib>

#include "launcher/services/frame_filters.h"
#include "launcher/services/frame_history.h"

using namespace vivova_frames;

struct VivovaFrameBlend {
    uint32_t* history;
    uint64_t capacity;
    int32_t width, height;
    int32_t has_previous;
};

namespace {
constexpr uint32_t k_low7 = 0x7F7F7F7Fu;

// The carry-free per-byte floor average: shared bits plus half the differing
// ones, with each byte's shifted-in bit masked off.
inline uint32_t mix(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) >> 1) & k_low7); }
inline Pixels4 mix(Pixels4 a, Pixels4 b) { return (a & b) + (((a ^ b) >> 1) & k_low7); }

// Mixes one row with its history row; with `remember`, the history takes the
// row as it came in.
// Rows need not be 4-byte aligned (any pitch is allowed): every access is a
// copy.
void mix_row(uint8_t* row, uint32_t* history, int32_t width, bool remember) {
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const Pixels4 c = load<Pixels4>(row + size_t(x) * 4);
        const Pixels4 h = load<Pixels4>(history + x);
        store(row + size_t(x) * 4, mix(c, h));
        if (remember) store(history + x, c);
    }
    for (; x < width; ++x) {
        const uint32_t c = load<uint32_t>(row + size_t(x) * 4);
        store(row + size_t(x) * 4, mix(c, history[x]));
        if (remember) history[x] = c;
    }
}

void mix_frame(VivovaFrameBlend* s, void* pixels, int32_t width, int32_t height, int32_t pitch, bool remember) {
    for (int32_t y = 0; y < height; ++y)
        mix_row(frame_row(pixels, pitch, y), s->history + size_t(y) * size_t(width),
                width, remember);
}

// A new size or no history yet: room for the frame, and nothing to mix with.
bool fit(VivovaFrameBlend* s, int32_t width, int32_t height) {
    if (s->history && s->width == width && s->height == height) return true;
    if (!grow_history(&s->history, &s->capacity, width, height)) return false;
    s->width = width;
    s->height = height;
    s->has_previous = 0;
    return true;
}
}  // namespace

extern "C" VivovaFrameBlend* vivova_frame_blend_create(void) {
    return static_cast<VivovaFrameBlend*>(std::calloc(1, sizeof(VivovaFrameBlend)));
}

extern "C" void vivova_frame_blend_destroy(VivovaFrameBlend* state) {
    if (!state) return;
    std::free(state->history);
    std::free(state);
}

extern "C" void vivova_frame_blend_reset(VivovaFrameBlend* state) {
    if (state) state->has_previous = 0;
}

extern "C" int vivova_frame_blend_apply(VivovaFrameBlend* state, void* pixels, int32_t width, int32_t height,
                                        int32_t pitch) {
    if (!state || !frame_ok(pixels, width, height, pitch)) return 0;
    if (!fit(state, width, height)) return 0;
    int blended = 0;
    if (!state->has_previous) {
        copy_into_history(state->history, pixels, width, height, pitch);
    } else {
        mix_frame(state, pixels, width, height, pitch, true);
        blended = 1;
    }
    state->has_previous = 1;
    return blended;
}

extern "C" int vivova_frame_blend_apply_holding(VivovaFrameBlend* state, void* pixels, int32_t width, int32_t height,
                                                int32_t pitch) {
    if (!state || !frame_ok(pixels, width, height, pitch)) return 0;
    const bool same = state->history && state->width == width && state->height == height;
    if (!same) {
        fit(state, width, height);
        return 0;
    }
    if (!state->has_previous) return 0;
    mix_frame(state, pixels, width, height, pitch, false);
    return 1;
}
