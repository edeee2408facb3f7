// The pack record shared by the pack's own files (loading, tracking, the
// tracking record, matching). Nothing outside render/hd_textures includes it.
#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "render/hd_textures/hd_texture_pack.h"

namespace hd_pack {

inline constexpr uint32_t k_vram_width = 1024;
inline constexpr uint32_t k_vram_height = 512;
inline constexpr uint64_t k_vram_words = uint64_t(k_vram_width) * k_vram_height;
inline constexpr uint32_t k_index_palette = 0xFFFFFFFFu;
// How far tracking follows an upload that keeps being cut, and how many it
// holds: within these every tracking record fits the saved-state format.
inline constexpr uint32_t k_max_upload_splits = 16;
inline constexpr size_t k_max_upload_fragments = 32;
inline constexpr size_t k_max_tracked_uploads = 8192;
// The upload index: 32 x 16 cells of 32 x 32 words.
inline constexpr uint32_t k_cell_columns = 32;
inline constexpr uint32_t k_cell_rows = 16;
inline constexpr uint32_t k_cell_count = k_cell_columns * k_cell_rows;

struct Rect {
    uint32_t x, y, w, h;
};

// A part of an upload still intact in VRAM; src is where its first word lies
// inside the uploaded rectangle.
struct Fragment {
    uint32_t x, y, w, h;
    uint32_t src_x, src_y;
};

struct Upload {
    uint64_t serial;
    uint32_t hash;
    uint16_t width, height;
    uint32_t x, y, w, h;  // bounding rectangle of the live fragments
    std::vector<Fragment> fragments;
    std::vector<uint16_t> cells;  // index cells this upload is entered in
    uint32_t splits;              // cuts it has taken; past the bound it is dropped
};

struct EntryRecord {
    uint32_t texture_hash;
    uint32_t palette_key;
    std::string png_path;
    std::string label;
    bool duplicate;
};

inline uint64_t make_key(uint32_t texture_hash, uint32_t palette_key) {
    return (uint64_t(texture_hash) << 32) | palette_key;
}

// Up to four pieces of a rectangle split at the VRAM edges, in a fixed order.
struct Pieces {
    Fragment piece[4];
    int count = 0;
};

Pieces physical_fragments(uint32_t x, uint32_t y, uint32_t w, uint32_t h);
// The parts of `f` outside `r`, appended to `out` (f itself when they do not
// overlap): top, bottom, left, right.
void subtract_fragment(const Fragment& f, const Rect& r, std::vector<Fragment>& out);
bool overlaps(const Rect& a, const Rect& b);

// Decoded RGBA8 pixels, shared by the cache and every lease.
struct DecodedImage {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
};

enum DecodeState : uint32_t { DECODE_QUEUED = 0, DECODE_DECODING = 1, DECODE_READY = 2, DECODE_FAILED = 3 };

struct DecodeItem {
    uint32_t state = DECODE_QUEUED;
    std::string path;
    std::shared_ptr<const DecodedImage> image;
    uint64_t bytes = 0;
    uint64_t last_use = 0;
    bool pinned = false;  // placed by preload: never evicted, not in used bytes
};

inline constexpr uint64_t k_default_decode_budget = 64ull << 20;
inline constexpr size_t k_named_preload_failures = 4;
inline constexpr size_t k_max_notes = 2048;
inline constexpr size_t k_max_queued_decodes = 32;

// One worker thread per pack decodes requested images within the budget.
struct DecodeCache {
    std::mutex mutex;
    std::condition_variable cv;
    std::unordered_map<uint64_t, DecodeItem> items;
    std::deque<uint64_t> queue;
    std::thread worker;
    uint64_t budget = k_default_decode_budget;
    uint64_t used_bytes = 0;  // ready, unpinned items
    uint64_t use_counter = 0;
    bool worker_started = false;
    bool stop = false;
    bool held_for_test = false;  // the worker leaves the queue alone while set
};

}  // namespace hd_pack

struct HdTexturePack {
    HdTexturePack() = default;
    // Stops the decode worker (it finishes at most the image it is decoding).
    ~HdTexturePack();
    HdTexturePack(const HdTexturePack&) = delete;
    HdTexturePack& operator=(const HdTexturePack&) = delete;

    std::string root;
    std::string replacement_directory;
    std::unordered_map<uint64_t, hd_pack::EntryRecord> entries;
    std::unordered_set<uint32_t> texture_hashes;
    uint32_t identity = 0;
    uint64_t png_count = 0;
    uint64_t duplicate_keys = 0;
    uint64_t hashes_ini_entries = 0;
    std::string notes;  // appended while under k_max_notes characters

    uint64_t next_serial = 1;
    std::vector<hd_pack::Upload> uploads;  // oldest first
    std::array<std::vector<uint64_t>, hd_pack::k_cell_count> cells;
    std::unordered_map<uint64_t, size_t> uploads_by_serial;  // serial -> position in uploads
    hd_pack::Rect tracked_extent{0, 0, 0, 0};
    hd_pack::DecodeCache decode;
};

namespace hd_pack {
// Serials entered in the cells under the rectangles (already inside VRAM),
// ascending, without repeats.
void upload_index_collect(const HdTexturePack& pack, const Rect* rects, int count, std::vector<uint64_t>& out);
void upload_index_rebuild(HdTexturePack& pack);
const Upload* find_upload(const HdTexturePack& pack, uint64_t serial);
}  // namespace hd_pack
