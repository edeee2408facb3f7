// Filters a host runs in place over each finished output frame before it is
// presented: frame blending (each frame mixed half and half with the one
// before) and the flash guard (limits how far the picture's average colour may
// jump between frames). Frames are width x height 32-bit pixels, rows `pitch`
// bytes apart (at least width x 4); the bytes between rows are never touched.
// A state belongs to one output path and one thread. After the first frame of
// a size, neither filter allocates.
#pragma once
#include <cstdint>

extern "C" {
struct VivovaFrameBlend;
struct VivovaFlashGuard;

struct VivovaFlashGuardStats {
    uint64_t frames;
    uint64_t damped_frames;
    uint64_t flashes;      // reversals that began a hold
    int32_t largest_step;  // largest input-to-input change of a channel average
    int32_t holding;       // 1 while a hold runs
};

// Null when memory is short.
VivovaFrameBlend* vivova_frame_blend_create(void);
void vivova_frame_blend_destroy(VivovaFrameBlend* state);
// The next frame passes unchanged.
void vivova_frame_blend_reset(VivovaFrameBlend* state);
// Mixes the frame with the previous one and remembers it unmixed; 1 when it
// mixed. The first frame, and the first after a reset or a size change, pass.
int vivova_frame_blend_apply(VivovaFrameBlend* state, void* pixels, int32_t width, int32_t height, int32_t pitch);
// Mixes the frame with the remembered one and keeps that one (for a frame
// shown again); 1 when it mixed. After a size change it only starts over.
int vivova_frame_blend_apply_holding(VivovaFrameBlend* state, void* pixels, int32_t width, int32_t height,
                                     int32_t pitch);

// Null when memory is short; the limit starts at 12.
VivovaFlashGuard* vivova_flash_guard_create(void);
void vivova_flash_guard_destroy(VivovaFlashGuard* state);
// Clamped to 0..255; 0 turns the guard off.
void vivova_flash_guard_set_limit(VivovaFlashGuard* state, int32_t limit);
int32_t vivova_flash_guard_get_limit(const VivovaFlashGuard* state);
// Detection starts over; the counters stay.
void vivova_flash_guard_reset(VivovaFlashGuard* state);
// Filters the frame in place; 1 when it damped it. The fourth byte of every
// pixel passes through.
int vivova_flash_guard_apply(VivovaFlashGuard* state, void* pixels, int32_t width, int32_t height, int32_t pitch);
void vivova_flash_guard_get_stats(const VivovaFlashGuard* state, VivovaFlashGuardStats* stats);
}
