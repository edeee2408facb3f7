// The "HDT1" tracking record of Hashes.ini texture packs. The check and both
// loads agree; a refused record leaves the tracker as it was; an accepted one
// saves back to the same bytes and the tracker keeps working on top of it.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "render/hd_textures/hd_texture_pack.h"

namespace {

struct PackDeleter {
    void operator()(HdTexturePack* p) const { hd_texture_pack_destroy(p); }
};
using PackPtr = std::unique_ptr<HdTexturePack, PackDeleter>;

PackPtr open_pack() {
    const std::string dir = Kelvane::fuzz_scratch_dir() + "/hd-hdt1-pack";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!Kelvane::fuzz_write_file(dir + "/0-0.png", nullptr, 0)) return nullptr;
    HdTexturePack* pack = nullptr;
    if (!hd_texture_pack_create(dir.c_str(), &pack, nullptr, 0)) return nullptr;
    return PackPtr(pack);
}

std::vector<uint8_t> save(const HdTexturePack* pack) {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    if (!hd_texture_pack_tracking_state_save(pack, &bytes, &size)) return {};
    std::vector<uint8_t> out(bytes, bytes + size);
    std::free(bytes);
    return out;
}

}  // namespace

extern "C" int fuzz_hd_hdt1(const uint8_t* data, size_t size) {
    // Its own process keeps one pack; the replay test opens one per input.
    static PackPtr s_kept;
    PackPtr local;
    if (Kelvane::fuzz_own_process() && !s_kept) s_kept = open_pack();
    if (!Kelvane::fuzz_own_process()) local = open_pack();
    HdTexturePack* pack = Kelvane::fuzz_own_process() ? s_kept.get() : local.get();
    KELVANE_FUZZ_CHECK("hd_hdt1", pack != nullptr);
    if (!pack) return 0;

    // Something tracked beforehand, so a refusal has something to leave alone.
    std::vector<uint16_t> words(32 * 32, 0x5A5A);
    hd_texture_pack_reset_tracking(pack);
    hd_texture_pack_track_upload(pack, 1000, 500, 32, 32, words.data(), words.size(), nullptr);
    const std::vector<uint8_t> before = save(pack);
    KELVANE_FUZZ_CHECK("hd_hdt1", !before.empty());

    const int valid = hd_texture_pack_tracking_state_check(data, size);
    KELVANE_FUZZ_CHECK("hd_hdt1", hd_texture_pack_tracking_state_load(nullptr, data, size) == valid);
    KELVANE_FUZZ_CHECK("hd_hdt1", hd_texture_pack_tracking_state_load(pack, data, size) == valid);
    if (!valid) {
        KELVANE_FUZZ_CHECK("hd_hdt1", save(pack) == before);
        return 0;
    }
    const std::vector<uint8_t> after = save(pack);
    KELVANE_FUZZ_CHECK("hd_hdt1", after.size() == size && std::equal(after.begin(), after.end(), data));
    const uint64_t loaded = hd_texture_pack_tracking_upload_count(pack);
    KELVANE_FUZZ_CHECK("hd_hdt1", loaded <= 8192);

    // The loaded uploads answer the listing, a match and further tracking.
    char text[2048];
    hd_texture_pack_debug_uploads_at(pack, 5, 5, text, sizeof text);
    std::vector<uint16_t> vram(1024 * 512, 0);
    HdTexturePackMatch match;
    const int result = hd_texture_pack_match_draw(pack, 0x100, 0, 480, 0, 255, 0, 255, vram.data(), vram.size(), &match);
    KELVANE_FUZZ_CHECK("hd_hdt1", result >= 0 && result <= 2);
    hd_texture_pack_invalidate(pack, 1016, 508, 16, 16);
    hd_texture_pack_track_upload(pack, 0, 0, 16, 16, words.data(), words.size(), nullptr);
    KELVANE_FUZZ_CHECK("hd_hdt1", hd_texture_pack_tracking_upload_count(pack) <= loaded + 1);
    const std::vector<uint8_t> again = save(pack);
    KELVANE_FUZZ_CHECK("hd_hdt1", hd_texture_pack_tracking_state_check(again.data(), again.size()) == 1);
    return 0;
}
