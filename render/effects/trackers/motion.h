// Motion sets: guest-memory values a mod names every guest frame (matrices,
// vectors, angle triples, words), kept for the current and the previous frame,
// paired, and blended back into guest memory at any fraction between the two.
// Emulation thread only; a set belongs to the mod that created it.
#pragma once
#include <cstddef>
#include <cstdint>

// The guest's rotation-translation matrix: 4.12 rotation, row by row.
struct PSXMotionMatrix {
    int16_t m[9];
    int16_t pad;
    int32_t t[3];
};
static_assert(sizeof(PSXMotionMatrix) == 32 && offsetof(PSXMotionMatrix, t) == 20);

// Value kinds of psx_motion_track.
enum : int32_t {
    PSX_MOTION_MATRIX = 1,       // PSXMotionMatrix, all of it written back
    PSX_MOTION_TRANSLATION = 2,  // PSXMotionMatrix, only its translation written back
    PSX_MOTION_VEC_WORD = 3,     // three words
    PSX_MOTION_VEC_HALF = 4,     // three signed halfwords
    PSX_MOTION_ANGLES = 5,       // three halfwords, 4096 to a turn
    PSX_MOTION_WORD = 6,         // one word
    PSX_MOTION_ROTATION = 7,     // the nine rotation halfwords only
};

struct PSXMotionEntry {
    uint32_t address;
    int32_t key;
    uint32_t order;  // sequence number within its frame
    uint8_t type;
    uint8_t spare[3];
    int32_t value[12];  // rotation then translation; or three components; or one word
};
static_assert(sizeof(PSXMotionEntry) == 64);

struct PSXMotionSet {
    uint32_t capacity;
    PSXMotionEntry* entries[2];
    uint32_t count[2];
    int32_t frame_id[2];
    int32_t valid[2];
    int32_t sorted[2];
    int32_t current;
    int32_t previous_valid;
    uint32_t (*pairs)[2];  // previous index, current index
    uint32_t pair_count;
    uint32_t gap;
};
static_assert(sizeof(PSXMotionSet) == 80);

struct PSXMotionStats {
    uint32_t entries, pairs, rejected, unmatched, gap;
};

extern "C" {
// 32-bit FNV-1a over the three words, low byte first: a key for entries.
uint32_t psx_motion_identity(uint32_t a, uint32_t b, uint32_t c);
// Null for capacity 0 or when memory runs out.
PSXMotionSet* psx_motion_set_create(uint32_t capacity);
void psx_motion_set_destroy(PSXMotionSet* set);
// Forgets both frames.
void psx_motion_invalidate(PSXMotionSet* set);
void psx_motion_begin(PSXMotionSet* set, int32_t frame_id);
// Reads the value now; 0 for a bad type, no current frame or a full buffer.
int psx_motion_track(PSXMotionSet* set, int32_t type, uint32_t address, int32_t key);
void psx_motion_read_matrix(uint32_t address, PSXMotionMatrix* out);
void psx_motion_write_matrix(uint32_t address, const PSXMotionMatrix* matrix, int with_rotation);
// 1 blended; 0 when they cannot blend (out is then a copy of b).
int psx_motion_blend_matrix(const PSXMotionMatrix* a, const PSXMotionMatrix* b, double fraction, double max_angle,
                            PSXMotionMatrix* out);
// limits: null or {largest movement per frame, largest rotation in radians}.
// Returns the pair count.
uint32_t psx_motion_prepare(PSXMotionSet* set, const double* limits, PSXMotionStats* stats);
void psx_motion_apply(PSXMotionSet* set, double fraction);
// 1 blended, 0 tracked without a partner (its current value), -1 not found.
// out: PSXMotionMatrix for types 1, 2 and 7, one word for 6, three for 3-5.
int psx_motion_blend_at(PSXMotionSet* set, int32_t type, uint32_t address, double fraction, void* out);
}
