// Present-path choice for one host frame and the frame composed on the CPU:
// the present ring, 60 FPS smoothing of repeated frames and the frame blend.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/gpu/core/gpu.h"

// One present as the debug server reads it (28 bytes, little-endian).
struct PresentRingEntry {
    uint32_t frame;
    uint16_t width, height, present_width, nw_extra;
    uint8_t kind;  // PRESENT_KIND_*
    uint8_t fallback;
    uint8_t game_mode, native_43;
    int32_t since_tag;
    uint16_t gte_verts, ovh_prims;
    uint8_t backdrop;
    uint8_t pad[3];
};
static_assert(sizeof(PresentRingEntry) == 28, "present ring records are 28 bytes");

enum : int { PRESENT_KIND_BLANK = 0, PRESENT_KIND_NATIVE43 = 1, PRESENT_KIND_WIDE = 2, PRESENT_KIND_CANONICAL = 3 };
enum : uint32_t { PRESENT_RING_SIZE = 4096, PRESENT_BLEND_PIXELS = 0x50000 };

// The 60 FPS smoothing state: the previous frame, its hash and size.
struct Smooth60State {
    std::vector<uint32_t> prev;
    uint64_t hash;
    uint32_t width, height;
    uint8_t valid, repeat_seen, announced;
};
extern Smooth60State g_smooth_60_state;

// Flags of the present step.
extern int g_force_present_after_load;
extern int g_disabled_frame_presented;

// How the present step went, for the caller and the tests.
struct PresentStepResult {
    int presented;    // 1 when a frame (or blank) reached a presenter
    int kind;         // PRESENT_KIND_* recorded in the ring, -1 when none
    int width, height;  // composed size (0 for GL direct and blanks)
    int pillarbox;
};

extern "C" {
// The present step of the host frame: reads the display, picks the path and
// presents. Fills out when given.
void present_choose_path_and_present(PresentStepResult* out);

PresentRingEntry* present_ring_commit(int kind, int width, int height, int present_width);
uint64_t present_ring_total(void);
// 1 and the record when seq is below the total and at most 4,096 behind it.
int present_ring_get(uint64_t seq, PresentRingEntry* out);

void smooth_60_present(uint32_t* pixels, int width, int height, int enabled);
// Drops the smoothing state (empty frame, hash and size 0, flags clear).
void smooth_60_reset(void);

// The frame blend of PSX_FRAME_BLEND: 1 when the frame was averaged with the
// previous one, 0 when it was only stored (first frame, other size, too large).
int present_frame_blend(uint32_t* pixels, int width, int height);
// The cached switch (-1 until read).
int present_frame_blend_enabled(void);

// Composes the canonical (not wide) display at scale s into out, which holds
// capacity_pixels. 24-bit frames are staged. Answers the scale composed: 1 when
// the renderer cannot give the picture at s.
int present_compose_canonical(const GpuDisplayInfo* info, uint32_t* out, size_t capacity_pixels, int s);
// 15-bit display at scale 1: width x height pixels, row after row.
void present_compose_15bit(const GpuDisplayInfo* info, uint32_t* out);

// Ring, smoothing, blend history and present flags back to power-on.
void present_compose_power_on_reset(void);
}
