// The DuckStation-layout pack record shared by the pack's own files (creation,
// config.yaml, tracking, matching, decoding, dumps). Nothing outside
// render/hd_textures includes it, tests aside.
//
// Everything outside `worker` belongs to the thread that drives the texture
// replacement layer and takes no lock; the worker mutex guards every field of
// `worker`, which the pack's one background thread shares.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "render/hd_textures/duck_texture_pack.h"

namespace duck_pack {

inline constexpr size_t k_max_entries = 262144;
inline constexpr size_t k_max_candidates = 262144;
inline constexpr uint64_t k_max_scan_entries = 1048576;
inline constexpr int k_max_depth = 16;
inline constexpr size_t k_notes_cap = 2048;
inline constexpr size_t k_max_uploads = 8192;
inline constexpr size_t k_max_sources = 8192;
inline constexpr uint64_t k_max_usage_records = 8192;
inline constexpr size_t k_hash_rect_cache_entries = 65536;
inline constexpr size_t k_fast_match_set_count = 16384;
inline constexpr size_t k_fast_match_ways = 4;
inline constexpr size_t k_max_queued_decodes = 128;
inline constexpr size_t k_max_queued_dumps = 8;
inline constexpr uint64_t k_max_pending_dump_bytes = 32ull << 20;
inline constexpr size_t k_max_dump_history = 8192;
inline constexpr uint64_t k_mib = 1ull << 20;
inline constexpr uint64_t k_default_source_budget = 512 * k_mib;
inline constexpr uint64_t k_default_replacement_cache = 2048 * k_mib;
inline constexpr uint64_t k_default_hash_cache_entries = 256;
inline constexpr uint64_t k_max_hash_cache_entries = 4096;

// VRAM rectangles count words and rows; texture-page rectangles texels and rows.
struct Rect {
    uint32_t x, y, w, h;
};

struct Entry {
    DuckTextureKey key;
    std::string path;  // UTF-8
    bool duplicated;   // a second file carried the same name
};

// The texpage replacements of one mode that cover one texel rectangle of a page.
struct PageGroup {
    uint32_t x, y, w, h;
    std::unordered_map<uint64_t, std::vector<uint32_t>> by_hash;  // texture hash -> entry indices
    uint32_t visit_stamp = 0;
};

inline uint64_t page_area_key(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    return (uint64_t(x) << 48) | (uint64_t(y) << 32) | (uint64_t(w) << 16) | uint64_t(h);
}

// One use of a source by draws with one palette.
struct Observation {
    Rect rect;  // relative to the source's top-left
    uint16_t palette[256];
    uint64_t palette_hash;
    uint16_t count;
    uint16_t clut_x, clut_y;
    uint16_t texpage_x, texpage_y;
    uint8_t depth;
    uint8_t semi_transparent;
};

struct Source {
    Rect rect;
    uint64_t hash;
    std::vector<uint16_t> pixels;  // rect.w x rect.h words, row by row
    std::vector<Observation> usages;
    DuckTexturePack* pack;
    uint8_t page_source;
    uint8_t used_by_draw;
    uint8_t dirty;  // holds usages not yet turned into dumps
};

struct Upload {
    std::shared_ptr<Source> source;
    Rect rect;  // the part still live in VRAM
    uint32_t splits;
};

struct PageSource {
    std::shared_ptr<Source> source;
    uint8_t depth;
    uint16_t clut_x, clut_y;
};

struct CopyUpdate {
    Rect source_rect;
    Rect upload_rect;
    uint32_t splits;
};

struct MatchCache {
    uint16_t page_x, page_y;
    uint8_t mode;
    uint16_t palette_x, palette_y;
};

struct HashRectEntry {
    const uint16_t* vram;
    uint32_t x, y, w, h;
    uint64_t hash;
    uint32_t epoch;
    uint32_t page_hash;
};

struct Image {
    std::vector<uint8_t> pixels;  // RGBA8, rows top to bottom
    uint32_t width, height;
};

struct Decode {
    uint32_t state;  // 0 queued, 1 decoding, 2 ready, 3 failed
    std::string path;
    std::shared_ptr<const Image> image;
    uint64_t stamp;
    uint8_t pinned;
};

struct Dump {
    std::filesystem::path path;
    std::shared_ptr<const Image> image;
};

// Names already queued for dumping; the oldest leaves first.
struct DumpHistory {
    std::unordered_set<std::string> names;
    std::deque<std::string> order;
};

struct Worker {
    std::mutex mutex;
    std::condition_variable cv;
    std::unordered_map<uint64_t, Decode> decodes;
    std::deque<uint64_t> decode_queue;
    std::deque<Dump> dump_queue;
    std::thread thread;  // started on first need
    uint64_t decode_budget = k_default_replacement_cache;  // MaxReplacementCacheVRAMUsage
    uint64_t decoded_bytes = 0;
    uint64_t pending_dump_bytes = 0;
    uint64_t lru_clock = 0;
    uint64_t images_decoded = 0;
    uint64_t decode_evictions = 0;
    uint64_t pinned = 0;
    uint8_t stop = 0;
    uint8_t dump_busy = 0;
    std::string dump_error;
};

}  // namespace duck_pack

struct DuckTexturePack {
    // 16 x 16 cells of 16 x 16 texels over one texture page; a cell lists the
    // groups of its mode whose area touches it.
    struct PageSpatialGrid {
        std::vector<duck_pack::PageGroup*> cells[16][16];
    };
    struct FastMatchSet {
        struct Way {
            uint64_t signature;
            uint16_t page_x, page_y, palette_x, palette_y;
            uint8_t depth, u_min, u_max, v_min, v_max;
            uint8_t semi_transparent;
            int8_t result;
            uint32_t generation;
            uint32_t page_hash;
            uint32_t palette_generation;
            const uint16_t* vram;
            std::vector<DuckTextureMatch> matches;
        };
        Way ways[duck_pack::k_fast_match_ways];
        uint8_t next;  // the way replaced next, modulo 4
    };

    // Allocation failure throws, with nothing left allocated.
    DuckTexturePack();
    // Stops the worker under its mutex and joins it when it was started.
    ~DuckTexturePack();
    DuckTexturePack(const DuckTexturePack&) = delete;
    DuckTexturePack& operator=(const DuckTexturePack&) = delete;

    // Every match cache goes stale at once.
    void clear_caches();

    // contents
    std::string root;  // absolute, lexically normal
    std::string notes;
    std::string status_text;  // rebuilt by duck_texture_pack_get_info
    std::filesystem::path replacements_dir;
    std::filesystem::path dumps_dir;
    std::vector<duck_pack::Entry> entries;  // index + 1 is the replacement key
    std::unordered_map<uint64_t, std::vector<uint32_t>> upload_index[3];  // texupload: hash -> entries
    std::unordered_map<uint64_t, duck_pack::PageGroup> page_groups[3];     // texpage: area key -> group
    std::unordered_map<std::string, uint64_t> names;                       // canonical name -> entry index

    // tracking
    std::vector<duck_pack::Upload> uploads;  // oldest first
    std::vector<duck_pack::PageSource> page_sources;
    std::deque<std::shared_ptr<duck_pack::Source>> pending_sources;
    std::vector<duck_pack::CopyUpdate> copy_updates;
    duck_pack::Rect copy_rect{};
    uint8_t copy_pending = 0;
    std::vector<duck_pack::Rect> invalidation_list;  // rectangles of cached matches

    // caches
    std::vector<duck_pack::MatchCache> match_caches;
    std::unique_ptr<duck_pack::HashRectEntry[]> hash_rect_cache;
    uint32_t cache_epoch = 1;
    std::unique_ptr<FastMatchSet[]> fast_match_sets;
    uint32_t generation = 1;
    uint32_t page_usage = 0;
    uint32_t clut_usage[32] = {};
    uint32_t page_generation[2][16];
    uint32_t clut_generation[32];
    PageSpatialGrid page_grids[3];
    uint32_t visit_stamp = 0;

    // dumps
    std::shared_ptr<duck_pack::DumpHistory> dump_history;

    // options
    DuckTextureConfig config{};

    uint64_t captured_bytes = 0;
    uint64_t usage_records = 0;
    uint64_t dumps_queued = 0;
    uint64_t source_budget_bytes = duck_pack::k_default_source_budget;  // MaxHashCacheVRAMUsageMB
    uint64_t max_hash_cache_entries = duck_pack::k_default_hash_cache_entries;
    uint64_t revision = 1;

    // status
    std::string last_error;
    uint64_t ignored = 0;    // notes made, appended or not
    uint64_t ambiguous = 0;  // entries that met a second file of their name
    uint8_t budget_noted = 0;

    uint32_t dump_draw_count = 0;
    std::chrono::steady_clock::time_point checkpoint_deadline;

    duck_pack::Worker worker;
};

namespace duck_pack {

DuckTextureConfig default_config();

// One note: counted always, appended while the notes are under 2,048 characters.
void note(DuckTexturePack& pack, std::string_view text);
// Appended the same way, not counted: for what is no ignored file or key.
void append_note(DuckTexturePack& pack, std::string_view text);
// `text` into the buffer with "%s" when the buffer is usable.
void error_text(char* buffer, size_t size, const char* text);
// Thrown by creation with its failure text; the partly built pack is freed.
struct PackRefusal {
    std::string message;
};
// A new entry, or the duplicate mark on the entry that holds the name.
// Throws PackRefusal at the entry limit.
void add_entry(DuckTexturePack& pack, const DuckTextureKey& key, const std::string& path);
// Reads root/config.yaml into the options, cache limits and alias entries.
void read_config(DuckTexturePack& pack);

// The canonical name of a key; empty when it cannot be formatted.
std::string stem(const DuckTextureKey& key);
// Without leading and trailing spaces, tabs, carriage returns and line feeds.
std::string trim(std::string_view text);
// Trimmed; one pair of matching quotes stripped, else an end-of-line comment cut.
std::string unquote(std::string_view text);

// A snapshot of the VRAM rectangle, made room for by finalising and dropping
// the oldest pending sources; empty when it cannot be had (the reason, if
// any, in last_error).
std::shared_ptr<Source> capture_source(DuckTexturePack& pack, const Rect& rect, const uint16_t* vram,
                                       bool page_source);
// Finalises and frees the pending sources no upload or page source holds.
void retire_unused(DuckTexturePack& pack);
// The VRAM rectangle a draw samples; false when the query is no valid texture
// rectangle.
bool query_rect(const HdTextureDrawQuery& query, Rect& out);

// Hands a source's usage records to the dump writer; `keep` leaves them in
// place. False with the reason in the pack's last_error.
bool finalize_source(DuckTexturePack& pack, Source& source, bool keep);
// Finalises this pack's pending sources, oldest first (only the dirty ones
// when `dirty_only`); false when any failed, its reason in last_error.
bool finalize_pending(DuckTexturePack& pack, bool dirty_only, bool keep);
// Records one draw's use of a source (`rect` in VRAM words): true when an
// observation was added or widened.
bool record_usage(DuckTexturePack& pack, Source& source, const Rect& rect, const HdTextureDrawQuery& query,
                  bool semi_transparent);

// The worker: started on first need, under the worker mutex.
void start_worker(DuckTexturePack& pack);
void worker_main(Worker* worker);
// Writes one dump file on the worker; empty on success, else the failure text.
std::string write_dump(const Dump& dump);
// A whole replacement file of 1 byte to the decoder's 64 MiB; false (and data
// empty) otherwise, a bigger file never read.
// `reason`, when given, says why not.
bool read_replacement_file(const std::string& path, std::vector<uint8_t>& data, std::string* reason = nullptr);

}  // namespace duck_pack

namespace psx_texpreload {
// body(i) for every i below count, on up to `threads` threads (the calling
// one among them, never more than the hardware has); the calls that threw.
uint64_t run(size_t count, unsigned threads, const std::function<void(size_t)>& body);
}  // namespace psx_texpreload
