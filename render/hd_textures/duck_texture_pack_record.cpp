// The DuckStation-layout pack record: construction with its defaults, the
// worker's stop at destruction, the cache reset, and the small text helpers of
// the config.yaml reader.
#include <algorithm>
#include <chrono>

#include "render/hd_textures/duck_texture_pack_internal.h"
#include "runtime/host/text_util.h"

namespace duck_pack {

DuckTextureConfig default_config() {
    DuckTextureConfig c{};
    c.dump_texture_width_threshold = 16;
    c.dump_texture_height_threshold = 16;
    c.dump_vram_write_width_threshold = 128;
    c.dump_vram_write_height_threshold = 128;
    c.dump_vram_write_force_alpha_channel = true;
    c.reduce_palette_range = true;
    return c;
}

// An empty string means the key could not be formatted into the name buffer, so callers have to
// check for it before building a path.
std::string stem(const DuckTextureKey& key) {
    char name[k_duck_texture_name_max];
    if (!duck_texture_format_name(&key, name, sizeof name)) return {};
    return name;
}

namespace {

// config.yaml's blanks: no vertical tab or form feed.
constexpr std::string_view k_blanks = " \t\r\n";

std::string_view trim_view(std::string_view text) { return Kelvane::trim_view(text, k_blanks); }

}  // namespace

std::string trim(std::string_view text) { return Kelvane::trim(text, k_blanks); }

std::string unquote(std::string_view text) {
    const std::string_view t = trim_view(text);
    // The size test stops a lone quote character from counting as its own closing pair. Quoted
    // text is cut out as it stands, so a # inside survives and no escapes are decoded.
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front())
        return std::string(t.substr(1, t.size() - 2));
    // A # starts a comment only after a space or tab: `16 # wide` yields `16`, while `a#b` stays
    // whole.
    for (size_t i = 0; i + 1 < t.size(); ++i)
        if ((t[i] == ' ' || t[i] == '\t') && t[i + 1] == '#') return std::string(trim_view(t.substr(0, i)));
    return std::string(t);
}

}  // namespace duck_pack

DuckTexturePack::DuckTexturePack()
    : hash_rect_cache(std::make_unique<duck_pack::HashRectEntry[]>(duck_pack::k_hash_rect_cache_entries)),
      fast_match_sets(std::make_unique<FastMatchSet[]>(duck_pack::k_fast_match_set_count)),
      dump_history(std::make_shared<duck_pack::DumpHistory>()),
      config(duck_pack::default_config()),
      checkpoint_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(1)) {
    // The counters form a 2 by 16 array, filled here as one run of 32.
    std::fill(&page_generation[0][0], &page_generation[0][0] + 32, 1u);
    std::fill(std::begin(clut_generation), std::end(clut_generation), 1u);
}

DuckTexturePack::~DuckTexturePack() {
    {
        // Setting the flag under the mutex keeps it from slipping between a waiter's check and its
        // sleep, which would lose the wakeup and hang the join below.
        std::lock_guard<std::mutex> lock(worker.mutex);
        worker.stop = 1;
    }
    worker.cv.notify_all();
    if (worker.thread.joinable()) worker.thread.join();
}

// Forgets cached answers only: uploads and page sources stay, so callers dropping those clear them
// separately. The usage bitmaps are zeroed with the lists.
void DuckTexturePack::clear_caches() {
    ++cache_epoch;
    ++generation;
    page_usage = 0;
    std::fill(std::begin(clut_usage), std::end(clut_usage), 0u);
    invalidation_list.clear();
    match_caches.clear();
}
