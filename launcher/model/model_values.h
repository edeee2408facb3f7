// The value lists the option rows cycle through, in cycling order.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lm {

inline constexpr int32_t k_window_widths[] = {960, 1280, 1600, 1920};
inline constexpr int32_t k_aa_samples[] = {0, 2, 4, 8};
// 0 is the display's own refresh rate.
inline constexpr int32_t k_interp_rates[] = {90, 120, 144, 165, 240, 0};
inline constexpr int32_t k_vsync_modes[] = {1, 2, 3};  // on, off, adaptive
inline constexpr int32_t k_fmv_filters[] = {1, 2, 3, 4};
inline constexpr int32_t k_audio_rates[] = {32040, 32000, 44100, 48000};
inline constexpr int32_t k_rewind_depths[] = {50, 100, 150, 200};
inline constexpr int32_t k_rewind_intervals[] = {1, 4, 8, 12, 15, 30};
inline constexpr const char* k_source_names[] = {"None", "Keyboard", "Gamepad"};

// A switch turned over: 0 becomes 1, anything else 0.
inline int32_t flip(int32_t v) { return v ? 0 : 1; }

template <size_t N>
bool listed(const int32_t (&list)[N], int32_t v) {
    for (int32_t x : list)
        if (x == v) return true;
    return false;
}

// The entry after v (the last one wraps to the first); `fallback` when v is
// not listed.
template <size_t N>
int32_t next_listed(const int32_t (&list)[N], int32_t v, int32_t fallback) {
    for (size_t i = 0; i < N; ++i)
        if (list[i] == v) return list[(i + 1) % N];
    return fallback;
}

}  // namespace lm
