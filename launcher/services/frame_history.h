// What the frame blender and the flash guard share: the frame checks, the
// history buffer they grow only when a frame is larger, and 4-pixel
// vectors (the compiler's own vector types: plain SSE2 on x86-64).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vivova_frames {

typedef uint32_t Pixels4 __attribute__((vector_size(16)));

template <typename V>
inline V load(const void* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename V>
inline void store(void* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

inline bool frame_ok(const void* pixels, int32_t width, int32_t height, int32_t pitch) {
    return pixels && width > 0 && height > 0 && int64_t(pitch) >= int64_t(width) * 4;
}

inline uint8_t* frame_row(void* pixels, int32_t pitch, int32_t y) {
    return static_cast<uint8_t*>(pixels) + size_t(pitch) * size_t(y);
}

// Room for width x height pixels, keeping the buffer when it is large enough.
// False leaves history and capacity as they were.
inline bool grow_history(uint32_t** history, uint64_t* capacity, int32_t width, int32_t height) {
    const uint64_t need = uint64_t(width) * uint64_t(height);
    if (need <= *capacity) return true;
    if (need > SIZE_MAX / 4) return false;
    uint32_t* fresh = static_cast<uint32_t*>(std::malloc(size_t(need) * 4));
    if (!fresh) return false;
    std::free(*history);
    *history = fresh;
    *capacity = need;
    return true;
}

// Copies the frame's rows, packed, into the history.
inline void copy_into_history(uint32_t* history, void* pixels, int32_t width, int32_t height, int32_t pitch) {
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(history + size_t(y) * size_t(width), frame_row(pixels, pitch, y), size_t(width) * 4);
}

}  // namespace vivova_frames
