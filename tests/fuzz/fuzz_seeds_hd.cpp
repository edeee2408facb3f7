// Seeds for the texture packs: tracking records a Hashes.ini pack saved after
// uploads, cuts and resets; DuckStation-layout packs as config.yaml texts and
// file names.
#include <cstdlib>
#include <string>
#include <vector>

#include "render/hd_textures/hd_texture_pack.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/hd_pack_writer.h"
#include "tests/support/texture_image_writer.h"

namespace kelvane_test {

namespace {

// The buffer comes from the pack but is freed here, after the copy. A failed save gives an empty
// vector, which the caller still pushes as a seed.
std::vector<uint8_t> save(const HdTexturePack* pack) {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    if (!hd_texture_pack_tracking_state_save(pack, &bytes, &size)) return {};
    std::vector<uint8_t> out(bytes, bytes + size);
    std::free(bytes);
    return out;
}

}  // namespace

// One pack goes through all the steps and is reset only after the first uploads, so each later
// seed builds on the uploads and cuts before it and the order of the steps matters. Without a pack
// no seed is added.
void add_hd_hdt1_seeds(std::vector<FuzzSeed>& out) {
    HdPackFolder dir;
    const auto root = dir.flat("pack", {"0-0.png"});
    HdTexturePack* pack = nullptr;
    if (!hd_texture_pack_create(root.string().c_str(), &pack, nullptr, 0)) return;
    std::vector<uint16_t> words(64 * 64);
    // 37 is odd, so all 4096 words differ even after the cut to 16 bits: the last, 4095 * 37 =
    // 151515, becomes 20443. The 64 by 64 uploads need every word; smaller ones pass the same full
    // buffer.
    for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(i * 37);
    auto track = [&](int x, int y, unsigned w, unsigned h) {
        hd_texture_pack_track_upload(pack, x, y, w, h, words.data(), words.size(), nullptr);
    };

    for (int i = 0; i < 4; ++i) track(0, 0, 8, 8);
    hd_texture_pack_reset_tracking(pack);
    out.push_back({"hd_hdt1", "seed-empty-next-5", save(pack)});

    track(0, 0, 16, 16);
    out.push_back({"hd_hdt1", "seed-one-upload", save(pack)});

    // VRAM is 1024 by 512, so this upload runs 40 columns past the right edge and 52 rows past the
    // bottom. The cut covers rows 505 to 512 and so crosses the bottom edge by one row.
    track(1000, 500, 64, 64);
    hd_texture_pack_invalidate(pack, 1010, 505, 8, 8);
    track(300, 200, 32, 32);
    out.push_back({"hd_hdt1", "seed-wrapped-and-cut", save(pack)});

    // One upload worn down to many fragments.
    track(512, 256, 64, 64);
    // The last cut starts at 566, 305, still inside the upload, which ends at 575, 319. The steps
    // of 10 and 9 are larger than the 3 by 5 cut, so the six holes never touch.
    for (int i = 0; i < 6; ++i) hd_texture_pack_invalidate(pack, unsigned(516 + i * 10), unsigned(260 + i * 9), 3, 5);
    out.push_back({"hd_hdt1", "seed-many-fragments", save(pack)});
    hd_texture_pack_destroy(pack);
}

namespace {

// Puts one NUL between the config text and the file names, which end in a newline each. Added as a
// char, the NUL stays in the string and the iterators copy past it; an empty config leaves it as
// the first byte.
std::vector<uint8_t> duck_input(const std::string& config, const std::vector<std::string>& files) {
    std::string text = config;
    text += '\0';
    for (const std::string& f : files) text += f + "\n";
    return {text.begin(), text.end()};
}

}  // namespace

void add_duck_pack_seeds(std::vector<FuzzSeed>& out) {
    const std::string p4 = duck_name(duck_upload_key(DUCK_TEXTURE_P4, 0x0123456789ABCDEFull, 64, 32, 0xFEDCBA9876543210ull));
    const std::string page = duck_name(duck_page_key(DUCK_TEXTURE_C16, 0x42, 16, 32, 64, 48), ".webp");
    const std::string p8 = duck_name(duck_upload_key(DUCK_TEXTURE_P8, 0x77, 8, 8, 0x99), "");
    const std::string alias = duck_name(duck_upload_key(DUCK_TEXTURE_C16, 0xA11A5, 8, 8), "");
    out.push_back({"duck_pack", "seed-names", duck_input("", {p4, "sub/deeper/" + page, "vram-write-1.png", "readme.txt",
                                                              p4.substr(0, p4.size() - 4) + ".bmp", "a/" + p4})});
    out.push_back({"duck_pack", "seed-options",
                   duck_input(duck_config({"# options", "DumpTexturePages: Yes", "ReducePaletteRange: 'no'",
                                           "DumpC16Textures: no # keep", "MaxHashCacheVRAMUsageMB: 4096",
                                           "MaxReplacementCacheVRAMUsage: 0", "MaxHashCacheEntries: 99999",
                                           "MaxVRAMWriteSplits: 70000", "  DumpFullTexturePages: on", "Unknown: 1",
                                           "no colon here"}),
                              {p4})});
    // Only sub/tex.png is also in the file list; sub/none.png is not. One alias key comes twice
    // with different paths, and the text added after duck_config's own names both keys again, with
    // YAML block scalars whose values stand on the next line.
    out.push_back({"duck_pack", "seed-aliases",
                   duck_input(duck_config({"DumpTexturePages: on"}, {{alias, "sub/tex.png"},
                                                                      {p8 + ".png", "sub/none.png"},
                                                                      {alias, "../x.png"},
                                                                      {"texupload-bad", "x.png"},
                                                                      {p8, "C:\\x.png"}}) +
                                  "Aliases:\n  " + p8 + ": |\n    sub/tex.png\n  " + alias + ": >\n  short\n",
                              {"sub/tex.png", p4})});
}

void add_texture_image_seeds(std::vector<FuzzSeed>& out) {
    const auto rgba = test_rgba(12, 9, 3);
    std::vector<uint8_t> rgb, grey(12 * 9, 77);
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    out.push_back({"texture_image", "seed-png", png_rgba(rgba, 12, 9)});
    out.push_back({"texture_image", "seed-png-stored", png_rgb_stored(rgb, 12, 9)});
    out.push_back({"texture_image", "seed-png-interlaced",
                   png_inflating_to(16, 16, png_rgba8_raw_bytes(16, 16, true), true, 2)});
    // An 8-bit RGBA image of 16 by 16 needs 16 rows of 1 + 64 bytes, 1040 in all, while this data
    // inflates to 4 MiB.
    out.push_back({"texture_image", "seed-png-inflates-past-header", png_inflating_to(16, 16, 4ull << 20)});
    out.push_back({"texture_image", "seed-png-header-only", png_header_only(4096, 4096)});
    out.push_back({"texture_image", "seed-jpeg", jpeg(rgb, 12, 9, 3)});
    out.push_back({"texture_image", "seed-jpeg-grey", jpeg(grey, 12, 9, 1)});
    out.push_back({"texture_image", "seed-webp-lossless", webp_lossless(rgba, 12, 9)});
    out.push_back({"texture_image", "seed-webp-lossy", webp_lossy(rgba, 12, 9)});
    out.push_back({"texture_image", "seed-webp-animated", webp_animated_header(8, 8)});
    out.push_back({"launcher_image", "seed-png", png_rgba(rgba, 12, 9)});
    out.push_back({"launcher_image", "seed-png-header-only", png_header_only(9000, 9000)});
    out.push_back({"launcher_image", "seed-jpeg", jpeg(rgb, 12, 9, 3)});
}

}  // namespace kelvane_test
