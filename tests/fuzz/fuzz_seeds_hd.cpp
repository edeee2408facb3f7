// Seeds for the texture-pack tracking record: records a pack saved after
// uploads, cuts and resets.
#include <cstdlib>
#include <vector>

#include "render/hd_textures/hd_texture_pack.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/hd_pack_writer.h"

namespace kelvane_test {

namespace {

std::vector<uint8_t> save(const HdTexturePack* pack) {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    if (!hd_texture_pack_tracking_state_save(pack, &bytes, &size)) return {};
    std::vector<uint8_t> out(bytes, bytes + size);
    std::free(bytes);
    return out;
}

}  // namespace

void add_hd_hdt1_seeds(std::vector<FuzzSeed>& out) {
    HdPackFolder dir;
    const auto root = dir.flat("pack", {"0-0.png"});
    HdTexturePack* pack = nullptr;
    if (!hd_texture_pack_create(root.string().c_str(), &pack, nullptr, 0)) return;
    std::vector<uint16_t> words(64 * 64);
    for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(i * 37);
    auto track = [&](int x, int y, unsigned w, unsigned h) {
        hd_texture_pack_track_upload(pack, x, y, w, h, words.data(), words.size(), nullptr);
    };

    for (int i = 0; i < 4; ++i) track(0, 0, 8, 8);
    hd_texture_pack_reset_tracking(pack);
    out.push_back({"hd_hdt1", "seed-empty-next-5", save(pack)});

    track(0, 0, 16, 16);
    out.push_back({"hd_hdt1", "seed-one-upload", save(pack)});

    track(1000, 500, 64, 64);
    hd_texture_pack_invalidate(pack, 1010, 505, 8, 8);
    track(300, 200, 32, 32);
    out.push_back({"hd_hdt1", "seed-wrapped-and-cut", save(pack)});

    // One upload worn down to many fragments.
    track(512, 256, 64, 64);
    for (int i = 0; i < 6; ++i) hd_texture_pack_invalidate(pack, unsigned(516 + i * 10), unsigned(260 + i * 9), 3, 5);
    out.push_back({"hd_hdt1", "seed-many-fragments", save(pack)});
    hd_texture_pack_destroy(pack);
}

}  // namespace kelvane_test
