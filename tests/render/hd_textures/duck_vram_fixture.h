// A VRAM model for DuckStation-layout tracking and matching tests: 1024 x 512
// words with patterned fills, copies and hashes, packs made from replacement
// keys whose hashes come from it, and draw queries.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "render/hd_textures/duck_texture_pack.h"
#include "render/hd_textures/duck_texture_pack_internal.h"
#include "tests/render/hd_textures/duck_pack_fixture.h"
#include "tests/support/hd_pack_writer.h"

namespace duck_test {

struct Vram {
    std::vector<uint16_t> words = std::vector<uint16_t>(k_duck_texture_vram_words);

    const uint16_t* data() const { return words.data(); }
    size_t size() const { return words.size(); }
    uint16_t& at(unsigned x, unsigned y) { return words[size_t(y) * 1024 + x]; }

    // Words that differ per position and per seed.
    void fill(unsigned x, unsigned y, unsigned w, unsigned h, uint32_t seed) {
        for (unsigned r = 0; r < h; ++r)
            for (unsigned c = 0; c < w; ++c) at(x + c, y + r) = uint16_t((seed * 0x9E37u) ^ (r * 131u + c * 7u + seed));
    }
    void copy(unsigned sx, unsigned sy, unsigned dx, unsigned dy, unsigned w, unsigned h) {
        std::vector<uint16_t> block(size_t(w) * h);
        for (unsigned r = 0; r < h; ++r) std::memcpy(&block[size_t(r) * w], &at(sx, sy + r), w * 2);
        for (unsigned r = 0; r < h; ++r) std::memcpy(&at(dx, dy + r), &block[size_t(r) * w], w * 2);
    }
    uint64_t hash(unsigned x, unsigned y, unsigned w, unsigned h) const {
        return duck_texture_hash_rect(data(), size(), x, y, w, h);
    }
    uint64_t palette(unsigned x, unsigned y, unsigned count) const {
        return duck_texture_hash_words_le(data() + size_t(y) * 1024 + x, count);
    }
};

// A pack of empty image files named after the keys (extensions as given),
// with config.yaml when `config` is not empty.
inline PackPtr make_pack(const std::vector<std::string>& images, const std::string& config = {}) {
    kelvane_test::HdPackFolder dir;
    Opened o = open(dir.duck("pack", images, config));
    EXPECT_EQ(o.result, 1) << o.error;
    return std::move(o.pack);
}

// A pack in memory with one texupload replacement, so uploads are tracked.
inline std::unique_ptr<DuckTexturePack> tracking_pack(uint16_t max_splits = 0) {
    auto pack = std::make_unique<DuckTexturePack>();
    duck_pack::add_entry(*pack, kelvane_test::duck_upload_key(DUCK_TEXTURE_C16, 1, 1, 1), "x.png");
    pack->config.max_vram_write_splits = max_splits;
    return pack;
}

// A usage of the source that cannot be dumped: big enough to be written, but
// the worker has already failed with k_failed_dump.
inline constexpr const char* k_failed_dump = "texture dump failed for the test";
inline void add_undumpable_usage(DuckTexturePack& pack, duck_pack::Source& source) {
    {
        std::lock_guard<std::mutex> lock(pack.worker.mutex);
        pack.worker.dump_error = k_failed_dump;
    }
    duck_pack::Observation o{};
    o.rect = duck_pack::Rect{0, 0, std::min(16u, source.rect.w), std::min(16u, source.rect.h)};
    o.count = 16;
    source.usages.push_back(o);
}

inline int track(DuckTexturePack* pack, const Vram& vram, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    return duck_texture_pack_track_upload(pack, x, y, w, h, vram.data(), vram.size());
}

inline HdTextureDrawQuery draw(const Vram& vram, uint16_t page_x, uint16_t page_y, uint8_t depth, uint8_t u_min,
                               uint8_t u_max, uint8_t v_min, uint8_t v_max, uint16_t clut_x = 0, uint16_t clut_y = 0) {
    return HdTextureDrawQuery{page_x, page_y, depth,  u_min,       u_max,      v_min,
                              v_max,  clut_x, clut_y, vram.data(), vram.size()};
}

struct Parts {
    int result = 0;
    std::vector<DuckTextureMatch> parts;
};

inline Parts match(DuckTexturePack* pack, const HdTextureDrawQuery& q, int semi = 0, size_t capacity = 64) {
    Parts p;
    p.parts.resize(capacity);
    size_t count = 99;
    p.result = duck_texture_pack_match_parts(pack, &q, semi, p.parts.data(), capacity, &count);
    p.parts.resize(count);
    return p;
}

inline std::vector<duck_pack::Rect> upload_rects(const DuckTexturePack& pack) {
    std::vector<duck_pack::Rect> out;
    for (const auto& u : pack.uploads) out.push_back(u.rect);
    return out;
}

}  // namespace duck_test

namespace duck_pack {
inline bool operator==(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << "," << r.y << "," << r.w << "," << r.h << ")";
}
}  // namespace duck_pack
