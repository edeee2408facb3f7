// A Hashes.ini-layout pack over a fake 1024 x 512 VRAM, for the tracker,
// record and matching tests.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "render/hd_textures/hd_texture_pack.h"
#include "render/hd_textures/hd_texture_pack_internal.h"
#include "tests/support/hd_pack_writer.h"

namespace hd_test {

struct PackDeleter {
    void operator()(HdTexturePack* p) const { hd_texture_pack_destroy(p); }
};
using PackPtr = std::unique_ptr<HdTexturePack, PackDeleter>;

// A pack whose folder holds the given key names (at least one is added).
inline PackPtr make_pack(const kelvane_test::HdPackFolder& dir, std::vector<std::string> names = {}) {
    if (names.empty()) names.push_back("ffff-ffff.png");
    const auto root = dir.flat("pack", names);
    HdTexturePack* pack = nullptr;
    char error[256];
    if (!hd_texture_pack_create(root.string().c_str(), &pack, error, sizeof error)) return nullptr;
    return PackPtr(pack);
}

struct Vram {
    std::vector<uint16_t> words = std::vector<uint16_t>(1024 * 512);
    // Writes a w x h block of words (wrapping like the GPU) and returns them row by row.
    std::vector<uint16_t> upload(int x, int y, int w, int h, uint16_t seed) {
        std::vector<uint16_t> data(size_t(w) * h);
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint16_t(seed * 31 + i * 7 + (i >> 5));
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) words[size_t((y + r) & 511) * 1024 + ((x + c) & 1023)] = data[size_t(r) * w + c];
        return data;
    }
};

inline const hd_pack::Upload* upload(const HdTexturePack* pack, uint64_t serial) {
    return hd_pack::find_upload(*pack, serial);
}

inline std::vector<uint8_t> saved(const HdTexturePack* pack) {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    if (!hd_texture_pack_tracking_state_save(pack, &bytes, &size)) return {};
    std::vector<uint8_t> out(bytes, bytes + size);
    std::free(bytes);
    return out;
}

}  // namespace hd_test
