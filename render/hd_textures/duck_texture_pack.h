// DuckStation-layout texture packs: a root folder with a "replacements" tree of
// images named by the grammar of duck_texture_key.h, a "dumps" folder, and an
// optional config.yaml with options and aliases.
//
// Creation reads only folder entries, names and config.yaml (no image is
// opened). Trouble with single files or lines becomes a note in the pack's
// status text; only trouble with the pack as a whole fails creation.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/hd_textures/duck_texture_key.h"
#include "render/hd_textures/hd_texture_query.h"

struct DuckTexturePack;

// The config.yaml options, in the file's key names.
struct DuckTextureConfig {
    uint16_t max_vram_write_splits;           // MaxVRAMWriteSplits, 0
    uint16_t max_vram_write_coalesce_width;   // MaxVRAMWriteCoalesceWidth, 0
    uint16_t max_vram_write_coalesce_height;  // MaxVRAMWriteCoalesceHeight, 0
    uint16_t dump_texture_width_threshold;    // DumpTextureWidthThreshold, 16
    uint16_t dump_texture_height_threshold;   // DumpTextureHeightThreshold, 16
    uint16_t dump_vram_write_width_threshold;   // DumpVRAMWriteWidthThreshold, 128
    uint16_t dump_vram_write_height_threshold;  // DumpVRAMWriteHeightThreshold, 128
    bool dump_texture_pages;                  // DumpTexturePages, false
    bool dump_full_texture_pages;             // DumpFullTexturePages, false
    bool dump_texture_force_alpha_channel;    // DumpTextureForceAlphaChannel, false
    bool dump_vram_write_force_alpha_channel;  // DumpVRAMWriteForceAlphaChannel, true
    bool dump_c16_textures;                   // DumpC16Textures, false
    bool reduce_palette_range;                // ReducePaletteRange, true
    bool convert_copies_to_writes;            // ConvertCopiesToWrites, false
    bool replacement_scale_linear_filter;     // ReplacementScaleLinearFilter, false
};
static_assert(sizeof(DuckTextureConfig) == 22);

struct DuckTexturePackInfo {
    const char* root;    // valid until the next get_info on the pack, or its destruction
    const char* status;  // the creation notes, then dump failures, joined by "; "
    uint64_t replacements;  // entries
    uint64_t ambiguous;     // entries that met a second file of the same name
    uint64_t ignored;       // notes made
    uint64_t dumped_textures;
    uint64_t pending_dump_sources;       // sources waiting to be dumped that hold usage records
    uint64_t pending_dump_observations;  // usage records they hold
    uint64_t tracked_source_bytes;
    uint64_t decoded_images;
    uint64_t decode_evictions;
    uint64_t decoded_bytes;
};
static_assert(sizeof(DuckTexturePackInfo) == 96);

// A lease on decoded RGBA8 pixels; the holder keeps them alive after the
// pack evicts them, until duck_texture_pixels_release.
struct DuckTexturePixels {
    const uint8_t* pixels;
    uint32_t width, height;
    uint32_t stride;  // 4 x width
    void* holder;
};

struct DuckTexturePreloadReport {
    uint32_t total;          // entries not duplicated
    uint32_t loaded;         // of them pinned after the call
    uint32_t over_cap;       // skipped, the budget being spent
    uint32_t failed;         // total - loaded - over_cap
    uint32_t worker_errors;  // decodes that threw
    uint64_t bytes;          // of all pinned images
};

extern "C" {

// 1 with the new pack in *out. 0 with *out null (when out is given) and the
// reason in `error` (cut to fit) when error and error_size are nonzero.
// A root whose last folder is "replacements" (any case) is taken as the
// replacement folder of the pack root above it; a root that does not exist
// gives an empty pack.
int duck_texture_pack_create(const char* root, DuckTexturePack** out, char* error, size_t error_size);
// Flushes pending dumps (a failure is one line on standard error naming the
// dumps folder), stops the pack's worker and frees it; null is ignored.
void duck_texture_pack_destroy(DuckTexturePack* pack);
// 1 when every pending dump was finalised and written; -1 with the reason in
// `error` otherwise (also for a null pack).
int duck_texture_pack_flush_dumps(DuckTexturePack* pack, char* error, size_t error_size);
// Zeroes *info, then fills it for a non-null pack; a null info is ignored.
void duck_texture_pack_get_info(DuckTexturePack* pack, DuckTexturePackInfo* info);
// The options (zeros for a null pack); a null out is ignored.
void duck_texture_pack_get_config(const DuckTexturePack* pack, DuckTextureConfig* out);
// 1 when the pack asks for linear filtering of scaled replacements.
int duck_texture_pack_linear_filter(const DuckTexturePack* pack);
// The tracking revision (starts at 1); 0 for a null pack.
uint64_t duck_texture_pack_revision(const DuckTexturePack* pack);

// Tracking of what the game put into VRAM (1024 x 512 words, vram_words at
// least 524,288). An upload first invalidates its rectangle, then snapshots
// it: 1 when tracked or when nothing needs tracking, 0 when refused.
int duck_texture_pack_track_upload(DuckTexturePack* pack, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                                   const uint16_t* vram, size_t vram_words);
// A VRAM-to-VRAM copy: begin before VRAM changes (0 when refused; the caller
// then invalidates the destination itself), end after the words landed
// (1 when every re-capture was done, 0 without a begun copy or on failure).
int duck_texture_pack_begin_copy(DuckTexturePack* pack, unsigned src_x, unsigned src_y, unsigned dst_x,
                                 unsigned dst_y, unsigned w, unsigned h, const uint16_t* vram, size_t vram_words);
int duck_texture_pack_end_copy(DuckTexturePack* pack, const uint16_t* vram, size_t vram_words);
// VRAM (x mod 1024, y mod 512, w, h) was overwritten, wrapping at the edges.
// Wider than 1024 or taller than 512 forgets all tracking; w or h 0 is nothing.
void duck_texture_pack_invalidate(DuckTexturePack* pack, unsigned x, unsigned y, uint16_t w, uint16_t h);
// Flushes dumps and forgets every upload, page source and cached match; the
// sources stay when the flush failed, so a later flush can still write them.
void duck_texture_pack_reset_tracking(DuckTexturePack* pack);
// dst takes over a copy of src's tracking (a reloaded pack): 1 when done or
// dst is src, 0 with dst unchanged for a null pack or when it does not fit.
int duck_texture_pack_copy_tracking(DuckTexturePack* dst, DuckTexturePack* src);

// The replacement parts that cover a textured draw, ordered texpage first,
// then larger, then by key and position. 1 with 1..64 parts in out; 0 for a
// query that samples no valid texture rectangle or matches nothing; 2 when a
// matched name is held by more than one file; -1 for bad arguments, a lookup
// over budget, more than 64 parts or more than `capacity`. *out_count gets
// the number written.
int duck_texture_pack_match_parts(DuckTexturePack* pack, const HdTextureDrawQuery* query, int semi_transparent,
                                  DuckTextureMatch* out, size_t capacity, size_t* out_count);
// The single part that covers the whole sampled box: 1 with it in *out (zeroed
// first), 0 when none does, 2 when several do; other answers as match_parts.
// match asks as an opaque draw.
int duck_texture_pack_match(DuckTexturePack* pack, const HdTextureDrawQuery* query, DuckTextureMatch* out);
int duck_texture_pack_match_draw(DuckTexturePack* pack, const HdTextureDrawQuery* query, int semi_transparent,
                                 DuckTextureMatch* out);

// Decoding on the pack's worker. 1 ready; 0 queued or pending (or not queued
// this time: ask again); -1 for a bad key, decoding off (budget 0), a failed
// decode or allocation failure. A failed file is never read again.
int duck_texture_pack_request_decode(DuckTexturePack* pack, uint64_t key);
// Zeroes *out; 1 with the lease filled for a ready image, 0 when absent or
// not ready, -1 when failed or for null arguments.
int duck_texture_pack_acquire_decoded(DuckTexturePack* pack, uint64_t key, DuckTexturePixels* out);
// Drops the lease and zeroes it; null or empty leases are ignored.
void duck_texture_pixels_release(DuckTexturePixels* lease);
// Evicts unpinned images until the decoded bytes fit.
void duck_texture_pack_set_decode_budget(DuckTexturePack* pack, uint64_t bytes);
// Decodes and pins every entry on a pool of threads within budget_bytes:
// 1 when all are pinned, 0 when some are not, -1 when the pinned images
// already exceed the budget or a thread could not start.
int duck_texture_pack_preload(DuckTexturePack* pack, uint64_t budget_bytes, unsigned threads,
                              DuckTexturePreloadReport* report);

// Dumps. 1 when the draw added or widened an observation; 0 when there was
// nothing to record; -1 for null arguments or a pending dump, tracking or
// checkpoint failure, its text in `error`.
int duck_texture_pack_dump_draw(DuckTexturePack* pack, const HdTextureDrawQuery* query, int semi_transparent,
                                char* error, size_t error_size);
// Queues the dumps of every changed source, keeping its observations.
int duck_texture_pack_checkpoint_dumps(DuckTexturePack* pack, char* error, size_t error_size);
// Flushes, then forgets every dumped name and dump failure.
void duck_texture_pack_reset_dump(DuckTexturePack* pack);
}
