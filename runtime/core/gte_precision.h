// GTE precision tracking: the services the GPU decoder and the SWC2 path use.
#pragma once
#include <cstdint>

extern "C" {
// Precise value recorded for a GTE screen word stored at addr (still matching word).
int gte_precision_load_word(uint32_t addr, uint32_t word, int32_t* out_x16, int32_t* out_y, uint16_t* out_z);
int gte_geometry_correction_enabled(void);

// Frame-generation vertex sources.
struct GteFgSource {
    uint32_t seq;  // larger = newer
    uint32_t frame;
    float x, y, z, w;
};
void gte_fg_source_set(int on);
int gte_fg_source_enabled(void);
// Up to two recent sources of a packed screen XY word; the number found.
int gte_fg_source_lookup(uint32_t sxy, GteFgSource* out2);
// SWC2 stored GTE data register reg at address.
void gte_precision_store_word(uint32_t address, uint32_t reg);
}
