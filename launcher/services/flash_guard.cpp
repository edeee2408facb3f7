// The flash guard: sampled channel averages, a damped step towards the frame
// last shown when the average jumps past the limit, and a 45-frame hold while
// the picture keeps reversing.
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "launcher/services/frame_filters.h"
#include "launcher/services/frame_history.h"

using namespace vivova_frames;

// Limits how fast a frame's average colour may move, working in place on the pixels. An apply call
// that passes its checks samples the channel averages, compares them with the previous input to
// find reversals, then with the frame last shown to decide whether to damp. A damped frame is
// blended towards the history, which takes the blended result, so the next step starts from what
// was on screen. While has_previous is 0 the history and both averages are not read, and the next
// frame only seeds them.
struct VivovaFlashGuard {
    uint32_t* history;  // the last frame shown, after damping
    uint64_t capacity;
    int32_t width, height;
    int32_t has_previous;
    int32_t limit;
    int32_t shown_average[3];
    int32_t input_average[3];
    int32_t damped_run;
    int32_t direction;
    int32_t hold_frames;
    uint64_t frames;
    uint64_t damped_frames;
    uint64_t flashes;
    int32_t largest_step;
};

namespace {
constexpr int32_t k_default_limit = 12;
constexpr int32_t k_hold_frames = 45;

int32_t clamp_limit(int32_t limit) { return limit < 0 ? 0 : limit > 255 ? 255 : limit; }
int32_t abs32(int32_t v) { return v < 0 ? -v : v; }

// Averages of channels 0..2 over every fourth pixel of every second row.
void sample_averages(const void* pixels, int32_t width, int32_t height, int32_t pitch, int32_t out[3]) {
    uint64_t sum[3] = {0, 0, 0};
    uint64_t count = 0;
    for (int32_t y = 0; y < height; y += 2) {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) + size_t(pitch) * size_t(y);
        for (int32_t x = 0; x < width; x += 4) {
            const uint8_t* p = row + size_t(x) * 4;
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
            ++count;
        }
    }
    // The count is at least 1, since pixel (0, 0) is sampled in any frame that passed frame_ok.
    for (int c = 0; c < 3; ++c) out[c] = int32_t(sum[c] / count);
}

// The channel that moved most decides, so red +40 with blue -40 counts as 40 although the sum
// stays the same.
int32_t largest_difference(const int32_t a[3], const int32_t b[3]) {
    int32_t most = 0;
    for (int c = 0; c < 3; ++c)
        if (abs32(a[c] - b[c]) > most) most = abs32(a[c] - b[c]);
    return most;
}

// out = h + floor((c - h) * factor / 256) on channels 0..2 (C++20 shifts of
// negative values round towards minus infinity, so out lies between h and c);
// the fourth byte is the frame's. The result goes to the frame and history.
inline uint8_t damp_channel(int32_t c, int32_t h, int32_t factor) {
    // With factor 64, c = 200 and h = 100 give 125. Flooring favours downward moves: c = 99
    // against h = 100 reaches 99 at once, while c = 101 stays at 100.
    return uint8_t(h + (((c - h) * factor) >> 8));
}

#if defined(__SSE2__)
// Four pixels: differences and products in 16-bit lanes; the product's bits
// 8..23 (the high half shifted up, the low half shifted down) are the floored
// quotient, which always fits.
inline __m128i damp4(__m128i c, __m128i h, __m128i factor, __m128i alpha) {
    const __m128i zero = _mm_setzero_si128();
    __m128i out[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i c16 = half ? _mm_unpackhi_epi8(c, zero) : _mm_unpacklo_epi8(c, zero);
        const __m128i h16 = half ? _mm_unpackhi_epi8(h, zero) : _mm_unpacklo_epi8(h, zero);
        const __m128i d = _mm_sub_epi16(c16, h16);
        // For d = -100 and factor 64 the product is 0xFFFFE700: the halves give 0xFF00 and 0x00E7,
        // joined as 0xFFE7, which is -25. The low half needs the logical shift, as sign bits would
        // spoil the OR.
        const __m128i q = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(d, factor), 8),
                                       _mm_srli_epi16(_mm_mullo_epi16(d, factor), 8));
        out[half] = _mm_add_epi16(h16, q);
    }
    const __m128i mixed = _mm_packus_epi16(out[0], out[1]);
    return _mm_or_si128(_mm_andnot_si128(alpha, mixed), _mm_and_si128(alpha, c));
}
#endif

void damp_row(uint8_t* row, uint32_t* history_row, int32_t width, int32_t factor) {
    uint8_t* hist = reinterpret_cast<uint8_t*>(history_row);
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i f = _mm_set1_epi16(int16_t(factor));
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    for (; x + 4 <= width; x += 4) {
        const size_t at = size_t(x) * 4;
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hist + at));
        const __m128i out = damp4(c, h, f, alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + at), out);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(hist + at), out);
    }
#endif
    // Finishes the pixels left over from the groups of four (two of them at width 10), or the
    // whole row without SSE2, with the same rounding as the vector path.
    for (; x < width; ++x) {
        uint8_t* p = row + size_t(x) * 4;
        uint8_t* q = hist + size_t(x) * 4;
        for (int c = 0; c < 3; ++c) p[c] = damp_channel(p[c], q[c], factor);
        std::memcpy(q, p, 4);
    }
}

// Clearing has_previous is enough to retire the old averages and pixels, so they are not wiped;
// the statistics and the buffer stay.
void restart_detection(VivovaFlashGuard* s) {
    s->has_previous = 0;
    s->damped_run = 0;
    s->direction = 0;
    s->hold_frames = 0;
}

// Flash detection: a large input step sets the direction; a reversal of it
// starts or extends a hold.
void detect(VivovaFlashGuard* s, const int32_t averages[3]) {
    if (!s->has_previous) return;
    const int32_t step = largest_difference(averages, s->input_average);
    if (step > s->largest_step) s->largest_step = step;
    int32_t direction = s->direction;
    const int32_t sum = (averages[0] - s->input_average[0]) + (averages[1] - s->input_average[1]) +
                        (averages[2] - s->input_average[2]);
    // A step below the limit, or one whose channel changes cancel out, keeps the old direction. A
    // reversal is therefore still recognised after a run of quiet frames.
    if (step >= s->limit && sum != 0) direction = sum > 0 ? 1 : -1;
    // Direction 0 means no large step has been seen yet, so the first one cannot count as a
    // reversal. Further reversals during a hold refill it without adding to flashes.
    if (s->direction != 0 && s->direction != direction) {
        if (s->hold_frames == 0) ++s->flashes;
        s->hold_frames = k_hold_frames;
    }
    s->direction = direction;
}
}  // namespace

extern "C" VivovaFlashGuard* vivova_flash_guard_create(void) {
    VivovaFlashGuard* s = static_cast<VivovaFlashGuard*>(std::calloc(1, sizeof(VivovaFlashGuard)));
    if (s) s->limit = k_default_limit;
    return s;
}

extern "C" void vivova_flash_guard_destroy(VivovaFlashGuard* state) {
    if (!state) return;
    std::free(state->history);
    std::free(state);
}

// At 255 nothing is damped, because a jump between byte averages cannot exceed 255.
extern "C" void vivova_flash_guard_set_limit(VivovaFlashGuard* state, int32_t limit) {
    if (state) state->limit = clamp_limit(limit);
}

extern "C" int32_t vivova_flash_guard_get_limit(const VivovaFlashGuard* state) { return state ? state->limit : 0; }

extern "C" void vivova_flash_guard_reset(VivovaFlashGuard* state) {
    if (state) restart_detection(state);
}

extern "C" int vivova_flash_guard_apply(VivovaFlashGuard* state, void* pixels, int32_t width, int32_t height,
                                        int32_t pitch) {
    if (!state || !frame_ok(pixels, width, height, pitch) || state->limit == 0) return 0;
    VivovaFlashGuard* s = state;
    // A new shape needs a restart even when the buffer is big enough, because rows are packed by
    // width. If growing fails, the old size and history stay and the frame passes uncounted.
    if (!s->history || s->width != width || s->height != height) {
        if (!grow_history(&s->history, &s->capacity, width, height)) return 0;
        s->width = width;
        s->height = height;
        restart_detection(s);
    }
    ++s->frames;
    int32_t averages[3];
    sample_averages(pixels, width, height, pitch, averages);
    detect(s, averages);
    if (s->hold_frames > 0) --s->hold_frames;  // the reversal's own frame is the first of the hold
    // Must follow detect, which needs the previous input's averages to measure the step.
    std::memcpy(s->input_average, averages, sizeof averages);

    if (!s->has_previous) {
        copy_into_history(s->history, pixels, width, height, pitch);
        std::memcpy(s->shown_average, averages, sizeof averages);
        s->has_previous = 1;
        s->damped_run = 0;
        return 0;
    }
    const int32_t jump = largest_difference(averages, s->shown_average);
    // Outside a hold at most two frames in a row are damped, so a lasting scene change gets
    // through. With limit 12, a flat 50 changing to 98 shows 62, then 73, then 98.
    if (jump > s->limit && (s->damped_run < 2 || s->hold_frames > 0)) {
        // The share of the change that brings the jump down to about the limit: limit 12 and jump
        // 48 give 64, a quarter.
        int32_t factor = s->limit * 256 / jump;
        factor = factor < 1 ? 1 : factor > 255 ? 255 : factor;
        for (int32_t y = 0; y < height; ++y)
            damp_row(frame_row(pixels, pitch, y), s->history + size_t(y) * size_t(width), width, factor);
        // Measured again from the damped pixels, since per-pixel flooring makes the new average
        // differ from a computed one.
        sample_averages(pixels, width, height, pitch, s->shown_average);
        ++s->damped_run;
        ++s->damped_frames;
        return 1;
    }
    s->damped_run = 0;
    copy_into_history(s->history, pixels, width, height, pitch);
    std::memcpy(s->shown_average, averages, sizeof averages);
    return 0;
}

extern "C" void vivova_flash_guard_get_stats(const VivovaFlashGuard* state, VivovaFlashGuardStats* stats) {
    if (!stats) return;
    *stats = VivovaFlashGuardStats{};
    // Without a state the caller still gets zeroed statistics.
    if (!state) return;
    stats->frames = state->frames;
    stats->damped_frames = state->damped_frames;
    stats->flashes = state->flashes;
    stats->largest_step = state->largest_step;
    stats->holding = state->hold_frames > 0 ? 1 : 0;
}
