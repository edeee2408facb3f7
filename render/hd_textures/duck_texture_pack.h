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

extern "C" {

// 1 with the new pack in *out. 0 with *out null (when out is given) and the
// reason in `error` (cut to fit) when error and error_size are nonzero.
// A root whose last folder is "replacements" (any case) is taken as the
// replacement folder of the pack root above it; a root that does not exist
// gives an empty pack.
int duck_texture_pack_create(const char* root, DuckTexturePack** out, char* error, size_t error_size);
// Flushes pending dumps, stops the pack's worker and frees it; null is ignored.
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
}
