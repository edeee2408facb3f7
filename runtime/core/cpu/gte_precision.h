// GTE precision tracking and projection enhancements: the services the
// command path, the interpreter, the GPU decoder, render passes and the
// debug server use.
#pragma once
#include <cstdint>

#include "runtime/core/cpu/gte.h"

extern "C" {
// --- Precision timeline, speculation, replay sandbox ---
// After an SWC2 of a GTE data register to a guest address.
void gte_precision_store_word(uint32_t address, uint32_t index);
void gte_precision_invalidate_word(void);
void gte_precision_timeline_invalidate(void);
int gte_precision_speculative_begin(void);
void gte_precision_speculative_end(void);
int gte_precision_tracking_set(int on);
// Nonzero while a native overlay run is replayed (side effects must not land).
int gte_replay_sandbox_active(void);
bool gte_replay_side_effects_begin(void);
void gte_replay_side_effects_end(void);
// Precise value recorded for a GTE screen word stored at addr (still matching word).
int gte_precision_load_word(uint32_t addr, uint32_t word, int32_t* out_x16, int32_t* out_y, uint16_t* out_z);

// --- Geometry correction: integer screen point -> precise 16.16 position ---
int gte_geometry_correction_set(int on);
int gte_geometry_correction_enabled(void);
uint32_t gte_geometry_correction_hits(void);
void gte_geometry_correction_stats(uint32_t* lookups, uint32_t* hits, uint32_t* miss_unrecorded,
                                   uint32_t* miss_ambiguous);
bool gte_geometry_correction_lookup(uint32_t sxy, int32_t* out_x16, int32_t* out_y16);
bool gte_geometry_correction_lookup_probe(uint32_t sxy, int32_t* out_x16, int32_t* out_y16);
// Render-pass checkpoints of the cache (nesting; only the outermost journals).
void gte_precision_checkpoint_begin(void);
void gte_precision_checkpoint_rollback(void);

// --- Frame-generation vertex sources ---
// A lookup result. The sequence (larger = newer) lets the GPU side break ties.
struct GteFgSource {
    uint32_t seq;
    uint32_t hash;
    uint32_t call_site;
    int32_t x, y, z;  // camera space
    int32_t h;        // effective H of the projection
};
typedef GteFgSource FgSourceInfo;
void gte_fg_source_set(int on);
// Nonzero when the frame-generation source table exists.
int gte_fg_source_enabled(void);
// Up to two recent sources of a packed screen XY word; the number found.
int gte_fg_source_lookup(uint32_t sxy, GteFgSource* out2);

// --- Projection parameters for post effects (readable from another thread) ---
void gte_postfx_projection_enable(int on);
bool gte_postfx_projection_read(int32_t* out3);

// --- Debug-server placeholders ---
uint64_t gte_rtp_ring_total(void);
uint64_t gte_latch_total(void);
uint64_t gte_intpl_ring_total(void);
int gte_rtp_ring_dump_json(char* buf, int capacity, ...);
int gte_latch_dump_json(char* buf, int capacity, ...);
int gte_intpl_ring_dump_json(char* buf, int capacity, ...);
int gte_fstat_dump_json(char* buf, int capacity, ...);

// --- Projection enhancements ---
int gte_set_display_aspect(int num, int den);
// The horizontal projection factor num/den the display aspect gives (1/1: none).
void gte_get_display_squash(int32_t* num, int32_t* den);
int gte_set_fov_scale(int num, int den);
double psx_projection_scale_load_config(const char* path);
int gte_ws_set_suppress(int on);
int gte_ws_set_far_threshold(int threshold);
int gte_ws_get_far_threshold(void);
void gte_ws_get_sz_stats(int32_t* min, int32_t* max, int32_t* count, int32_t* far_count);
int gte_ws_set_dome_expand(int on, int num, int den);
void gte_ws_configure_dome_sites(const uint32_t* sites, int count);
void gte_dome_probe(int on, int threshold);
int gte_dome_probe_dump(uint32_t* sites, uint32_t* counts, int32_t* largest_sz3, int max);

struct GteRenderPose {
    int32_t enabled;
    int32_t m[9];  // 4.12, row by row
    int32_t view[3];
    int32_t projective;
    int32_t reference_h;
    int32_t x_scale, y_scale;
    int32_t x_offset, y_offset;  // 16.16
    int32_t matrix_mode;
    double camera[9];
    double translation[3];
};
void gte_render_pose_get(GteRenderPose* out);
void gte_render_pose_set(const GteRenderPose* pose);
void gte_render_view_get(int32_t* xyz);
void gte_render_view_set(const int32_t* xyz);

struct NclipStatSlot {
    uint32_t key;  // 0 = empty
    uint32_t calls;
    uint32_t events[2];
    uint32_t last_frame;
};
void gte_nclip_exact_set_enabled(int on);
int gte_nclip_exact_enabled(void);
bool gte_nclip_native_wide_sign(int native, int* sign);
bool gte_nclip_native_wide_previous_sign(int native, int* sign);
bool gte_nclip_zero_positive(int skip, uint32_t site);
int gte_nclip_exact_sign(int native, uint32_t site);
void gte_nclip_precise_stats(uint64_t* hits, uint64_t* fallbacks, uint64_t* disagreements);
int gte_nclip_func_stats(NclipStatSlot* out, int max);
int gte_nclip_site_stats(NclipStatSlot* out, int max);
void gte_nclip_stats_reset(void);
// Drop counters of the two tables (records that found no free slot).
void gte_nclip_stats_dropped(uint32_t* func_dropped, uint32_t* site_dropped);

// Back to power-on: timeline, sandbox, counters, journal, source table,
// post-effect record; and every projection setting, statistic and NCLIP state.
void gte_precision_power_on_reset(void);
void gte_projection_power_on_reset(void);
// Test seams: refuse large allocations; set the timeline generation; read it;
// which large tables exist (bit 0 geometry cache, 1 source table, 2 its ring).
void gte_precision_refuse_alloc_for_test(int on);
void gte_precision_set_generation_for_test(uint32_t generation);
uint32_t gte_precision_generation(void);
int gte_precision_tables_allocated(void);
// Forgets the once-only warnings (netplay, configuration) of the projection.
void gte_projection_warnings_reset_for_test(void);
// Test seam: the precise NCLIP inputs (null: the PGXP layer's).
struct GteNclipSources {
    int (*precise_on)(void);
    int (*sxy_checked)(uint32_t slot, uint32_t sxy, int32_t check, int32_t* out_x16, int32_t* out_y16);
    int (*nclip_precise)(const uint32_t* sxy3, int64_t* out_area);
    int (*culling)(void);
};
void gte_nclip_sources_for_test(const GteNclipSources* sources);
}

namespace Kelvane::GTE {
// Records a projected vertex for frame generation.
void fgsrc_note(const GTEState* s, uint32_t sxy, uint32_t call_site, const GteVertex* v);
}
