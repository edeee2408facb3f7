// The HD texture session's own records, shared by its three files: the session
// (hd_session.cpp), the VRAM front door and residency (hd_vram.cpp) and the
// draw answers with their compositions (hd_acquire.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/hd_textures/duck_texture_pack.h"
#include "render/hd_textures/hd_texture_pack.h"
#include "render/hd_textures/hd_textures.h"

namespace hd_session {

inline constexpr uint64_t k_vram_words = 1024 * 512;

// One image built from a draw's own texture and its DuckStation parts.
struct Composition {
    std::vector<uint64_t> signature;
    std::vector<uint8_t> pixels;  // RGBA8, rows of width x 4 bytes
    int32_t width = 0, height = 0;
    uint64_t key = 0;  // top bit set: never a pack's texture key
    uint64_t lru_stamp = 0;
    uint64_t mask = 0;  // bit j: part j was decoded
    uint64_t hash = 0;
    std::list<std::shared_ptr<Composition>>::iterator lru_position;
};

// What keeps one answered draw's pixels alive.
struct Lease {
    HdTexturePixels hd{};
    DuckTexturePixels duck{};
    std::shared_ptr<Composition> composition;
};

struct RestageRect {
    uint16_t x, y, w, h;
};

struct Session {
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // The packs first; the members then go in reverse order of declaration.
    ~Session() {
        hd_texture_pack_destroy(hd_pack);
        duck_texture_pack_destroy(duck_pack);
    }

    std::string root;
    HdTexturePack* hd_pack = nullptr;
    DuckTexturePack* duck_pack = nullptr;
    bool replacements = false;
    bool dump = false;
    bool dump_failed = false;
    bool copy_open = false;
    std::list<std::shared_ptr<Composition>> composition_lru;  // most recently used first
    std::unordered_map<uint64_t, std::vector<Composition*>> composition_index;
    uint64_t composition_bytes = 0;
    uint64_t lru_clock = 0;
    std::string dump_message;
    std::deque<std::string> diagnostic_texts;
    std::vector<RestageRect> restage_rects;
    GpuHdTexturesDiag diag{};
};

// The module's state, one for the process; back to power-on with `= {}`.
struct SessionState {
    std::unique_ptr<Session> session;
    uint16_t* native_vram = nullptr;
    bool dumps_suppressed = false;
};
extern SessionState g_hd;

// Stamps that only grow while the process lives, so an image or composition
// of an ended session never passes for a later one's.
struct SessionStamps {
    uint64_t generation = 0;
    uint64_t composition_serial = 0;
};
extern SessionStamps g_hd_stamps;

inline constexpr size_t k_max_parts = 64;
inline constexpr size_t k_signature_head = 5;
inline constexpr size_t k_words_per_part = 10;
inline constexpr size_t k_max_signature = k_signature_head + k_words_per_part * k_max_parts;

// What a composition is built from: the draw, its texels and palette, the
// pack's filter and every matched part, in match order.
struct Signature {
    uint64_t words[k_max_signature];
    size_t count;
};
// The lookup key of a draw: false for no usable UV rectangle, depth 3 or no VRAM.
bool build_query(int texpage, int clut_x, int clut_y, const HdUvBounds* bounds, uint32_t window,
                 HdTextureDrawQuery* q);
void build_signature(const Session& s, const HdTextureDrawQuery& q, const uint16_t* clut,
                     const DuckTextureMatch* parts, size_t count, Signature* sig);
uint64_t composition_hash(const Signature& sig, uint64_t mask);
// A cached composition of exactly this signature and mask (a hit), or null.
std::shared_ptr<Composition> find_composition(Session& s, const Signature& sig, uint64_t mask);
// The draw's texture with the decoded parts (bit j of mask: decoded[j] holds
// part j) laid over it, cached; null when refused for position or size.
std::shared_ptr<Composition> compose(Session& s, const HdTextureDrawQuery& q, const uint16_t* clut,
                                     const Signature& sig, const DuckTextureMatch* parts, size_t count,
                                     const DuckTexturePixels* decoded, uint64_t mask);

// Every cached composition dropped (leases keep theirs).
void drop_compositions(Session& s);
// "%s" of text into a caller's buffer, cut to fit, when both are given.
void put_message(char* buffer, int size, const char* text);

}  // namespace hd_session
