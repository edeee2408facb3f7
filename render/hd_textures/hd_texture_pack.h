// The Hashes.ini-layout replacement pack: a folder of PNGs named by the CRC-32
// of one VRAM upload and of the CLUT a draw uses. The pack reads the folder,
// tracks uploads so a draw can be traced back to the upload it samples, saves
// and restores that tracking, matches draws against its keys, and decodes the
// matched images off the drawing thread.
//
// Tracking and matching share one set of structures without a lock: every
// tracker call and every match comes from one thread at a time. The entry
// table is fixed at creation and may be read from anywhere. The decode calls
// take the pack's own lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/hd_textures/hd_texture_query.h"

struct HdTexturePack;

struct HdTexturePackInfo {
    const char* root;                 // owned by the pack
    const char* replacement_directory;  // owned by the pack
    uint64_t png_files;      // files accepted by the scan, duplicates included
    uint64_t usable_keys;    // keys minus duplicate keys
    uint64_t duplicate_keys;  // keys that more than one file carried
    uint64_t hashes_ini_entries;  // distinct keys Hashes.ini gave a label
    const char* notes;            // owned by the pack: images the preloads could not decode, joined by "; "
};

struct HdTexturePackMatch {
    uint32_t texture_hash;
    uint32_t palette_key;  // 0xFFFFFFFF for an "index" entry
    const char* path;      // owned by the pack
    const char* label;     // owned by the pack; "" when none
    uint64_t upload_serial;
    uint16_t upload_width, upload_height;
    uint16_t u_origin;  // word column inside the upload of the draw's first texel column
    uint16_t v_origin;  // row inside the upload of the draw's first texel row
};
static_assert(sizeof(HdTexturePackMatch) == 40);

struct HdTexturePackEntryInfo {
    uint32_t texture_hash;
    uint32_t palette_key;
    const char* path;
    const char* label;
};
static_assert(sizeof(HdTexturePackEntryInfo) == 24);

// Pixels leased from the decode cache; valid until hd_texture_pixels_release,
// even when the pack has evicted the image or is gone.
struct HdTexturePixels {
    const uint8_t* pixels;  // RGBA8
    int32_t width, height;
    uint32_t stride;  // width x 4 bytes
    uint32_t reserved;
    void* lease;
};
static_assert(sizeof(HdTexturePixels) == 32);

struct HdTexturePreloadStats {
    int32_t images;         // entries that are not duplicates
    int32_t preloaded;      // of those, pinned after the call (earlier preloads included)
    int32_t over_cap;       // refused because the preload budget was used up
    int32_t failed;         // images - over_cap - preloaded
    int32_t worker_errors;  // failures raised inside the preload threads
    int32_t reserved;
    uint64_t bytes;  // bytes of every pinned image of the pack
};
static_assert(sizeof(HdTexturePreloadStats) == 32);

extern "C" {

// Opens the pack under `root` (null or empty: KELVANE_HD_TEXTURE_ROOT). 1 with
// the pack in *out; 0 with null there and the reason in `error` (cut to fit,
// always terminated when error_size is not 0).
int hd_texture_pack_create(const char* root, HdTexturePack** out, char* error, size_t error_size);
void hd_texture_pack_destroy(HdTexturePack* pack);
// Zeroes *info, then fills it when the pack is not null.
void hd_texture_pack_get_info(const HdTexturePack* pack, HdTexturePackInfo* info);

// Upload tracking. x and y wrap inside VRAM; w 1..1024 and h 1..512 (as 16-bit
// values). 1 with the upload's CRC-32 in *hash; 0 (hash 0) for bad arguments,
// and when no serial is left (the area is still cut out of older uploads).
int hd_texture_pack_track_upload(HdTexturePack* pack, int x, int y, unsigned w, unsigned h, const uint16_t* words,
                                 uint64_t word_count, uint32_t* hash);
// The rectangle's words were overwritten (fill, copy destination, upload).
void hd_texture_pack_invalidate(HdTexturePack* pack, unsigned x, unsigned y, unsigned w, unsigned h);
// Forgets every upload; serials keep counting.
void hd_texture_pack_reset_tracking(HdTexturePack* pack);
uint64_t hd_texture_pack_tracking_upload_count(const HdTexturePack* pack);
// JSON objects, newest first, of the uploads whose live fragments hold the
// point, comma separated; only whole objects are written. The object count.
int hd_texture_pack_debug_uploads_at(const HdTexturePack* pack, unsigned x, unsigned y, char* text, size_t size);

// The "HDT1" tracking record. Save: 1 with a malloc'd buffer the caller frees.
// Check: 1 when valid. Load: 1 when valid (also for a null pack), and then the
// pack's tracking is replaced; an invalid record changes nothing.
int hd_texture_pack_tracking_state_save(const HdTexturePack* pack, uint8_t** bytes, uint64_t* size);
int hd_texture_pack_tracking_state_check(const uint8_t* bytes, uint64_t size);
int hd_texture_pack_tracking_state_load(HdTexturePack* pack, const uint8_t* bytes, uint64_t size);

// 1 matched (record filled), 2 ambiguous, 0 no replacement, -1 unusable query.
// The record is zeroed first; the match changes nothing in the pack.
int hd_texture_pack_match(const HdTexturePack* pack, const HdTextureDrawQuery* query, HdTexturePackMatch* match);
// The same from raw GPU state; texpage depth 3 gives -1.
int hd_texture_pack_match_draw(const HdTexturePack* pack, uint32_t texpage, uint32_t clut_x, uint32_t clut_y,
                               uint8_t u_min, uint8_t u_max, uint8_t v_min, uint8_t v_max, const uint16_t* vram,
                               uint64_t vram_words, HdTexturePackMatch* match);
// -1 null pack, 0 absent, 2 duplicate key (record not filled), 1 found.
int hd_texture_pack_lookup(const HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_key,
                           HdTexturePackEntryInfo* info);
// FNV-1a of the sorted keys (never 0); 0 for a null pack.
uint32_t hd_texture_pack_identity(const HdTexturePack* pack);
int hd_texture_pack_has_texture(const HdTexturePack* pack, uint32_t texture_hash);

// Decoding on the pack's worker thread. Request: 1 ready, 0 pending (queued,
// decoding, or 32 already waiting: ask again later), -1 unavailable (unknown or
// duplicate key, failed earlier, budget 0). Acquire: 1 with a lease taken, 0
// not ready, -1 failed or bad arguments.
int hd_texture_pack_request_decode(HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_key);
int hd_texture_pack_acquire_decoded(HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_key,
                                    HdTexturePixels* pixels);
void hd_texture_pixels_release(HdTexturePixels* pixels);
// Sets the on-demand budget and evicts least recently used images to fit.
void hd_texture_pack_set_decode_budget(HdTexturePack* pack, uint64_t bytes);
// Decodes and pins every entry within `byte_budget` with up to `workers`
// threads (the caller's included). 1 all pinned, 0 some left to on-demand
// decoding, -1 null pack, a budget already below the pinned bytes, or a
// failure of the call itself. The first four images that fail are added to
// the pack's notes with the reason, in file-name order.
int hd_texture_pack_preload(HdTexturePack* pack, uint64_t byte_budget, uint32_t workers,
                            HdTexturePreloadStats* stats);

// Tests only: images handed to the decoder so far (all packs), threads the
// preload pools started, and holding a pack's worker away from its queue.
uint64_t hd_texture_pack_decoder_calls_for_test(void);
uint64_t hd_texture_pack_preload_threads_for_test(void);
void hd_texture_pack_hold_decodes_for_test(HdTexturePack* pack, int hold);

// CRC-32 of 16-bit words fed low byte first; 0 for null or no words.
uint32_t hd_texture_crc32_words_le(const uint16_t* words, uint64_t count);
// CRC-32 of the 16 (4-bit) or 256 (8-bit) CLUT words, wrapping at x = 1023;
// 0 for depth 2 or above, or without a whole VRAM.
uint32_t hd_texture_hash_clut(const uint16_t* vram, uint64_t vram_words, uint32_t clut_x, uint32_t clut_y,
                              uint8_t depth);
}
