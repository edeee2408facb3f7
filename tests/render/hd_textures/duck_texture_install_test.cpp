// The install check of DuckStation-layout packs: the folder search, the game
// id, texture-pack.toml, and the decode of every image at a whole scale.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render/hd_textures/duck_texture_install.h"
#include "tests/support/hd_pack_writer.h"
#include "tests/support/texture_image_writer.h"

namespace {

namespace fs = std::filesystem;
using kelvane_test::HdPackFolder;

// Writes small packs to disk, runs the install check on them and compares its result, path and
// status text. An Image and a seed describe one file: name_of builds its name, image_bytes its
// contents, and make_pack puts both under the pack's replacements folder. The check helper then
// calls the validator with buffers full of junk and returns what it wrote. A test therefore breaks
// one thing in an otherwise good pack and expects the matching message.
std::string bytes_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// An upload replacement of w x h words (C16, so texels) and its image, at
// `scale` or the given image size.
struct Image {
    uint16_t w, h;
    int image_w, image_h;
    enum { PNG, JPEG, WEBP } kind = PNG;
};

std::string image_bytes(const Image& i, uint32_t seed) {
    const auto rgba = kelvane_test::test_rgba(i.image_w, i.image_h, seed);
    switch (i.kind) {
    case Image::WEBP: return bytes_of(kelvane_test::webp_lossless(rgba, i.image_w, i.image_h));
    case Image::JPEG: {
        std::vector<uint8_t> rgb;
        // JPEG has no alpha, so three of every four bytes are copied; the end pointer is the alpha
        // byte and is left out.
        for (size_t p = 0; p < rgba.size(); p += 4) rgb.insert(rgb.end(), &rgba[p], &rgba[p + 3]);
        return bytes_of(kelvane_test::jpeg(rgb, i.image_w, i.image_h, 3));
    }
    default: return bytes_of(kelvane_test::png_rgba(rgba, i.image_w, i.image_h));
    }
}

// The key uses the size of the replaced texture, not of the image, which is how a scale can be
// worked out later. The seed goes into the key as well, so two images of equal size get different
// names: seed 9 gives 0x509.
std::string name_of(const Image& i, uint32_t seed) {
    return kelvane_test::duck_name(kelvane_test::duck_upload_key(DUCK_TEXTURE_C16, 0x500 + seed, i.w, i.h),
                                   i.kind == Image::WEBP ? ".webp" : i.kind == Image::JPEG ? ".jpg" : ".png");
}

// A pack at `relative` with the images (names from their keys), a PNG, a
// WebP and a JPEG by default.
fs::path make_pack(const HdPackFolder& dir, const std::string& relative,
                   std::vector<Image> images = {{64, 32, 64, 32}, {32, 32, 64, 64, Image::WEBP},
                                                {16, 16, 32, 32, Image::JPEG}},
                   const std::string& config = {}) {
    std::vector<std::string> names;
    // The index is the seed for the name here and for the pixels below. Tests rely on it to name
    // an existing file again, as with name_of(..., 0) for the first image.
    for (size_t i = 0; i < images.size(); ++i) names.push_back(name_of(images[i], uint32_t(i)));
    const fs::path root = dir.duck(relative, names, config);
    for (size_t i = 0; i < images.size(); ++i)
        dir.file(relative + "/replacements/" + names[i], image_bytes(images[i], uint32_t(i)));
    return root;
}

struct Answer {
    int result;
    std::string path, status;
};

// Runs the validator with a path buffer of the given size. A size of 0 passes a null pointer,
// which tests a caller that gives no buffer at all.
Answer check(const fs::path& folder, const char* game = "SLES-06482", size_t path_size = 4096) {
    // The buffer is filled with x and has no terminator, so the string built from it below is only
    // right if the validator writes one, on refusals too.
    std::vector<char> path(path_size ? path_size : 1, 'x');
    char status[1024] = "junk";
    const std::string f = folder.string();
    Answer a;
    a.result = gpu_hd_textures_validate_install(f.c_str(), game, path_size ? path.data() : nullptr, path_size,
                                                status, sizeof status);
    a.path = path_size ? std::string(path.data()) : std::string();
    a.status = status;
    return a;
}

// Three is the number of images in make_pack's default set, so the text has to change if that set
// does.
const std::string k_installed = "Installed - 3 validated images; target SLES-06482. Asset coverage depends on the pack.";

TEST(DuckTextureInstall, AGameIdFolderOrADeclaringTomlQualifies) {
    HdPackFolder dir;
    const fs::path pack = make_pack(dir, "SLES-06482");
    // Game ids are compared without regard to case, dashes or underscores.
    for (const char* game : {"SLES-06482", "sles06482", "sles_06482"}) {
        const Answer a = check(pack, game);
        EXPECT_EQ(a.result, 1) << a.status;
        EXPECT_EQ(a.path, fs::absolute(pack).lexically_normal().string());
        if (std::string(game) == "SLES-06482") {
            EXPECT_EQ(a.status, k_installed);
        }
    }
    // The replacements folder itself, and the parent of the pack.
    EXPECT_EQ(check(pack / "replacements").path, check(pack).path);
    EXPECT_EQ(check(pack / "replacements").result, 1);
    EXPECT_EQ(check(dir.path()).path, check(pack).path);
    EXPECT_EQ(check(pack, "SCUS-94900").status,
              "Not installed - Incompatible or unidentified pack: no target for SCUS-94900. Select a matching game-ID "
              "folder or a pack declaring game_ids in texture-pack.toml.");

    HdPackFolder other;
    // This folder name carries no id, so the toml alone makes the pack match.
    const fs::path named = make_pack(other, "Pack");
    other.file("Pack/texture-pack.toml", "game_ids = [\"SCUS-1\", \"SLES-06482\"]\n");
    EXPECT_EQ(check(named).result, 1) << check(named).status;
    // The loose comparison holds for ids from the toml too: SCUS1 matches the listed SCUS-1, and
    // any id in the list will do.
    EXPECT_EQ(check(named, "SCUS1").result, 1);
    // A toml that names other games wins over a matching folder name.
    HdPackFolder third;
    const fs::path wrong = make_pack(third, "SLES-06482");
    third.file("SLES-06482/texture-pack.toml", "game_ids = [\"SCUS-1\"]\n");
    EXPECT_EQ(check(wrong).result, 0);
}

// One case rule for the replacement folder: the check finds, opens and
// decodes a pack whose folder is spelt "Replacements", chosen by its root, by
// the folder itself or by the folder above.
TEST(DuckTextureInstall, AReplacementsFolderInAnyCaseQualifies) {
    HdPackFolder dir;
    const fs::path pack = make_pack(dir, "SLES-06482");
    fs::rename(pack / "replacements", pack / "Replacements");
    for (const fs::path& chosen : {pack, pack / "Replacements", dir.path()}) {
        const Answer a = check(chosen);
        EXPECT_EQ(a.result, 1) << chosen << ": " << a.status;
        EXPECT_EQ(a.status, k_installed) << chosen;
        // Whichever of the three folders was chosen, the answer is the pack's root, absolute and
        // normalised, in the spelling found on disk.
        EXPECT_EQ(a.path, fs::absolute(pack).lexically_normal().string());
    }
}

TEST(DuckTextureInstall, TheSearchFindsExactlyOnePackWithinFourLevels) {
    // Levels are counted below the chosen folder: 1/2/3/SLES-06482 is the fourth and is found, one
    // more is too deep. Two matches are refused instead of one being picked, and a pack under
    // dumps is passed over.
    struct Case {
        std::vector<std::string> packs;
        int result;
        std::string status;
    } cases[] = {
        {{"a/SLES-06482", "b/SLES-06482"}, 0, "Not installed - Several compatible packs found; select the desired pack folder."},
        {{"1/2/3/SLES-06482"}, 1, k_installed},
        {{"1/2/3/4/SLES-06482"}, 0, "Not installed - Incompatible or unidentified pack: no target for SLES-06482. "
                                    "Select a matching game-ID folder or a pack declaring game_ids in texture-pack.toml."},
        {{"dumps/SLES-06482"}, 0, "Not installed - Incompatible or unidentified pack: no target for SLES-06482. "
                                  "Select a matching game-ID folder or a pack declaring game_ids in texture-pack.toml."},
    };
    for (const Case& c : cases) {
        HdPackFolder dir;
        for (const std::string& p : c.packs) make_pack(dir, "top/" + p);
        const Answer a = check(dir.path() / "top");
        EXPECT_EQ(a.result, c.result) << c.packs[0];
        EXPECT_EQ(a.status, c.status) << c.packs[0];
        if (!c.result) {
            // A refusal also empties the path, so a caller cannot pick up a stale one.
            EXPECT_EQ(a.path, "");
        }
    }
    HdPackFolder many;
    // One more than 4096 plain files. They count towards the limit although none could be a pack,
    // and the message differs from the one for no match.
    for (int i = 0; i < 4097; ++i) many.file("top/f" + std::to_string(i));
    EXPECT_EQ(check(many.path() / "top").status,
              "Not installed - Folder scan limit reached; select the pack folder itself.");
}

TEST(DuckTextureInstall, EveryImageMustBeANamedDecodableWholeScale) {
    // Width and height must grow by the same whole factor: 128 / 64 is 2 but 96 / 32 is 3, so the
    // first is refused. The factor is judged for each image, so a pack may mix 2 and 1. Half size
    // is no whole factor.
    struct Case {
        const char* what;
        std::vector<Image> images;
        // Some messages go on with details that are not pinned here, so the test only asks that
        // the status starts with this text.
        std::string status;  // prefix
    } cases[] = {
        {"128x96 over 64x32", {{64, 32, 128, 96}}, "Not installed - Replacement image has an incompatible scale: "},
        {"128x64 and 64x32", {{64, 32, 128, 64}, {64, 32, 64, 32}}, "Installed - 2 validated images; target SLES-06482."},
        {"half size", {{64, 32, 32, 16}}, "Not installed - Replacement image has an incompatible scale: "},
    };
    for (const Case& c : cases) {
        HdPackFolder dir;
        const Answer a = check(make_pack(dir, "SLES-06482", c.images));
        EXPECT_EQ(a.status.rfind(c.status, 0), 0u) << c.what << ": " << a.status;
    }

    // Each row adds one file to a good pack. A sound PNG without a key in its name is refused,
    // while a text file is ignored and the count stays 3. The last image declares 8 x 8, or 256
    // bytes of RGBA, but its data inflates to 8 MiB.
    struct Extra {
        const char* what;
        std::string file, contents;
        std::string status;
    } extras[] = {
        {"cover.png", "cover.png", bytes_of(kelvane_test::png_rgba(kelvane_test::test_rgba(4, 4, 1), 4, 4)),
         "Not installed - Invalid replacement filename: cover.png"},
        {"a readme", "readme.txt", "hello", k_installed},
        {"an empty image", name_of({8, 8, 8, 8}, 9), "", "Not installed - Replacement image exceeds installer limits."},
        {"a broken image", name_of({8, 8, 8, 8}, 9), "not an image", "Not installed - Invalid image " + name_of({8, 8, 8, 8}, 9) + ": "},
        {"an image inflating past its header", name_of({8, 8, 8, 8}, 9),
         bytes_of(kelvane_test::png_inflating_to(8, 8, 8ull << 20)),
         "Not installed - Invalid image " + name_of({8, 8, 8, 8}, 9) + ": malformed PNG/JPEG texture image payload"},
    };
    for (const Extra& e : extras) {
        HdPackFolder dir;
        const fs::path pack = make_pack(dir, "SLES-06482");
        // The file goes into a subfolder, so these rows also show that the check looks below the
        // replacements folder. Seed 9 keeps its name apart from the default images, which use 0 to
        // 2.
        dir.file("SLES-06482/replacements/sub/" + e.file, e.contents);
        const Answer a = check(pack);
        EXPECT_EQ(a.status.rfind(e.status, 0), 0u) << e.what << ": " << a.status;
        EXPECT_EQ(a.result, e.status == k_installed ? 1 : 0) << e.what;
    }
}

TEST(DuckTextureInstall, PackLevelRefusals) {
    {
        HdPackFolder dir;
        // Seed 40 gives a key that no file has. The config aliases it, without its four-character
        // ending, to the one real image, which makes two replacements for one image.
        const std::string alias_from = name_of({64, 32, 64, 32}, 40);
        const fs::path pack = make_pack(dir, "SLES-06482", {{64, 32, 64, 32}}, kelvane_test::duck_config({}, {{alias_from.substr(0, alias_from.size() - 4), name_of({64, 32, 64, 32}, 0)}}));
        EXPECT_EQ(check(pack).status, "Not installed - Incomplete or aliased pack: replacement/image counts differ.");
    }
    {
        HdPackFolder dir;
        const fs::path pack = make_pack(dir, "SLES-06482");
        // The name linked.png holds no key either, yet the message is about the link, so that
        // refusal wins over the filename one.
        fs::create_symlink(pack / "replacements" / name_of({64, 32, 64, 32}, 0), pack / "replacements" / "linked.png");
        EXPECT_EQ(check(pack).status, "Not installed - Linked replacement files are not supported.");
    }
    {
        HdPackFolder dir;
        // The folder name matches, but there is not one image. The answer is the same text as for
        // no folder at all, without the "Not installed" prefix.
        const fs::path pack = make_pack(dir, "SLES-06482", {});
        dir.folder("SLES-06482/replacements/empty");
        EXPECT_EQ(check(pack).status, "No texture pack installed");
        EXPECT_EQ(check(pack).result, 0);
    }
    {
        HdPackFolder dir;
        const fs::path pack = make_pack(dir, "Pack");
        // A toml without game_ids leaves the pack unidentified. The exact wording is left open,
        // but there must be a reason and it must name the missing key.
        dir.file("Pack/texture-pack.toml", "title = \"x\"\n");
        const Answer a = check(pack);
        EXPECT_EQ(a.status.rfind("Not installed - ", 0), 0u);
        EXPECT_GT(a.status.size(), std::string("Not installed - ").size());
        EXPECT_NE(a.status.find("game_ids"), std::string::npos) << a.status;
    }
    {
        HdPackFolder dir;
        const fs::path pack = make_pack(dir, "Pack");
        // The byte C3 opens a two-byte character and 28 cannot continue it, so the file must be
        // refused instead of read in part.
        dir.file("Pack/texture-pack.toml", "game_ids = [\"\xC3\x28\"]\n");  // invalid UTF-8
        EXPECT_EQ(check(pack).status.rfind("Not installed - ", 0), 0u);
    }
}

TEST(DuckTextureInstall, FolderArgumentsAndThePathBuffer) {
    HdPackFolder dir;
    const fs::path pack = make_pack(dir, "SLES-06482");
    char status[64];
    // A null folder and an empty one both mean that nothing was chosen, and get the same text.
    EXPECT_EQ(gpu_hd_textures_validate_install(nullptr, "SLES-06482", nullptr, 0, status, sizeof status), 0);
    EXPECT_STREQ(status, "No texture pack installed");
    EXPECT_EQ(gpu_hd_textures_validate_install("", "SLES-06482", nullptr, 0, status, sizeof status), 0);
    EXPECT_STREQ(status, "No texture pack installed");
    EXPECT_EQ(check(dir.path() / "missing").status, "No texture pack installed - selected folder is missing.");
    // A path that exists but is a plain file is reported like a missing folder.
    dir.file("plain");
    EXPECT_EQ(check(dir.path() / "plain").status, "No texture pack installed - selected folder is missing.");
    // The path and its terminator must fit.
    const std::string absolute = fs::absolute(pack).lexically_normal().string();
    // A path of n characters needs n + 1 bytes. With exactly n the good pack is refused and the
    // path comes back empty, not cut short.
    EXPECT_EQ(check(pack, "SLES-06482", absolute.size()).status, "Not installed - Selected path is too long.");
    EXPECT_EQ(check(pack, "SLES-06482", absolute.size()).path, "");
    EXPECT_EQ(check(pack, "SLES-06482", absolute.size() + 1).path, absolute);
    EXPECT_EQ(check(pack, "SLES-06482", 0).status, "Not installed - Selected path is too long.");
    // The status is cut to its buffer.
    char tiny[8];
    const std::string f = pack.string();
    char path[4096];
    // Eight bytes hold seven characters and the terminator, so "Installed" becomes "Install".
    // Unlike a path that does not fit, a cut status does not change the result.
    EXPECT_EQ(gpu_hd_textures_validate_install(f.c_str(), "SLES-06482", path, sizeof path, tiny, sizeof tiny), 1);
    EXPECT_STREQ(tiny, "Install");
}

}  // namespace
