// Opening Hashes.ini-layout packs: layouts, the key grammar, labels,
// duplicates, identity and every refusal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/hd_textures/hd_texture_pack.h"
#include "render/hd_textures/hd_texture_pack_internal.h"
#include "runtime/host/env.h"
#include "tests/support/hd_pack_writer.h"

namespace fs = std::filesystem;
using kelvane_test::HdPackFolder;

namespace {

// Builds small pack folders, opens them through the C functions and checks what was found or why
// the folder was refused. The helper open returns the pack, the result code and the error text
// together, info_of reads the totals, and entry looks straight into the pack's key map. A key is a
// texture hash and a palette hash, both hexadecimal in file names, with "index" standing for
// palette 0xFFFFFFFF. Packs are mostly held by a unique_ptr with this deleter, so a failed
// assertion does not leak them.
struct PackDeleter {
    void operator()(HdTexturePack* p) const { hd_texture_pack_destroy(p); }
};
using PackPtr = std::unique_ptr<HdTexturePack, PackDeleter>;

// The result code is kept beside the pack so that a refusal can be checked on both: 0 returned and
// no pack handed out.
struct Opened {
    PackPtr pack;
    int result = 0;
    std::string error;
};

Opened open(const fs::path& root) {
    Opened o;
    // Starts with text in it so that a successful open has to clear the buffer, not just leave it
    // alone.
    char error[256] = "junk";
    // A non-null marker, so a refusal has to write null itself. If it did not, the unique_ptr
    // below would take over address 1 and try to destroy it.
    HdTexturePack* p = reinterpret_cast<HdTexturePack*>(1);
    o.result = hd_texture_pack_create(root.string().c_str(), &p, error, sizeof error);
    o.pack.reset(p);
    o.error = error;
    return o;
}

// The text fields are plain pointers, so the tests read or copy them while the pack is still open.
HdTexturePackInfo info_of(const HdTexturePack* pack) {
    HdTexturePackInfo info;
    hd_texture_pack_get_info(pack, &info);
    return info;
}

// Returns null for a missing key. Duplicate keys are found here too, with their path and label,
// while the public lookup gives no path for them. The pointer leads into the pack's map and must
// not outlive the pack.
const hd_pack::EntryRecord* entry(const HdTexturePack* pack, uint32_t texture, uint32_t palette) {
    const auto it = pack->entries.find(hd_pack::make_key(texture, palette));
    return it == pack->entries.end() ? nullptr : &it->second;
}

// Sets the root variable for one scope; a null value removes it, while "" sets it to empty. The
// reset after each change makes the program's own environment reading start afresh, and without it
// a later open could see the previous value.
class EnvRoot {
public:
    explicit EnvRoot(const char* value) {
        if (value) setenv("KELVANE_HD_TEXTURE_ROOT", value, 1);
        else unsetenv("KELVANE_HD_TEXTURE_ROOT");
        env_reset_for_test();
    }
    // Leaves the variable unset at the end of the scope, so later tests do not pick up this root.
    ~EnvRoot() {
        unsetenv("KELVANE_HD_TEXTURE_ROOT");
        env_reset_for_test();
    }
};

TEST(HdPackLayout, FlatPackReadsTheRootAndItsOwnHashesIni) {
    HdPackFolder dir;
    // The third name is in capitals to show that both the hex digits and the word "index" are read
    // without regard to case.
    const fs::path root = dir.flat("pack", {"1a2b3c4d-5e6f7a8b.png", "0-0.png", "ABC-INDEX.png"},
                                   "1a2b3c4d-5e6f7a8b = castle wall\n");
    dir.file("Hashes.ini", "0-0=from the parent\n");
    const Opened o = open(root);
    ASSERT_EQ(o.result, 1) << o.error;
    EXPECT_EQ(o.error, "");
    const HdTexturePackInfo info = info_of(o.pack.get());
    EXPECT_EQ(std::string(info.root), root.lexically_normal().string());
    EXPECT_EQ(std::string(info.replacement_directory), root.lexically_normal().string());
    EXPECT_EQ(info.png_files, 3u);
    EXPECT_EQ(info.usable_keys, 3u);
    EXPECT_EQ(info.duplicate_keys, 0u);
    // Only the line in the pack's own file counts; the parent's 0-0 line is not added.
    EXPECT_EQ(info.hashes_ini_entries, 1u);
    const auto* e = entry(o.pack.get(), 0x1a2b3c4d, 0x5e6f7a8b);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->label, "castle wall");
    EXPECT_EQ(e->png_path, (root / "1a2b3c4d-5e6f7a8b.png").string());
    // 0-0 is an ordinary key, so zero hashes do not mean "no texture".
    ASSERT_NE(entry(o.pack.get(), 0, 0), nullptr);
    EXPECT_EQ(entry(o.pack.get(), 0, 0)->label, "");  // the root's own Hashes.ini wins over the parent's
    ASSERT_NE(entry(o.pack.get(), 0xabc, 0xFFFFFFFF), nullptr);
    // This question is asked by texture hash alone, whatever the palette.
    EXPECT_EQ(hd_texture_pack_has_texture(o.pack.get(), 0xabc), 1);
    EXPECT_EQ(hd_texture_pack_has_texture(o.pack.get(), 0xabd), 0);
}

TEST(HdPackLayout, AFlatRootBesideAReplacementSubfolderIgnoresTheSubfolder) {
    HdPackFolder dir;
    dir.nested("pack", "game", {"11-22.png", "33-44.png"}, "11-22=x\n");
    // One key-named PNG in the root is enough to make the pack flat, and the two images in the
    // subfolder are then not scanned.
    dir.file("pack/55-66.png");
    const Opened o = open(dir.path() / "pack");
    ASSERT_EQ(o.result, 1) << o.error;
    const HdTexturePackInfo info = info_of(o.pack.get());
    EXPECT_EQ(std::string(info.replacement_directory), (dir.path() / "pack").string());
    EXPECT_EQ(info.png_files, 1u);
    EXPECT_NE(entry(o.pack.get(), 0x55, 0x66), nullptr);
    EXPECT_EQ(entry(o.pack.get(), 0x11, 0x22), nullptr);
}

TEST(HdPackLayout, NestedPackAndItsReplacementFolderShareTheLabels) {
    HdPackFolder dir;
    const fs::path root = dir.nested("pack", "Brightmoor", {"11-22.png", "33-index.png"}, "11-22 = door\n33-index=sky\n");
    // Opening the replacement folder directly has to find the labels in the Hashes.ini one level
    // up, so both ways give the same entries.
    for (const fs::path& where : {root, root / "Brightmoor-texture-replacements"}) {
        const Opened o = open(where);
        ASSERT_EQ(o.result, 1) << where << ": " << o.error;
        const HdTexturePackInfo info = info_of(o.pack.get());
        EXPECT_EQ(std::string(info.replacement_directory), (root / "Brightmoor-texture-replacements").string());
        // The root reported is the folder that was opened, while the replacement directory is the
        // same for both.
        EXPECT_EQ(std::string(info.root), where.string());
        EXPECT_EQ(entry(o.pack.get(), 0x11, 0x22)->label, "door");
        EXPECT_EQ(entry(o.pack.get(), 0x33, 0xFFFFFFFF)->label, "sky");
        EXPECT_EQ(info.hashes_ini_entries, 2u);
    }
    // A subfolder named exactly the suffix, in another letter case, counts too.
    HdPackFolder bare;
    // An empty Hashes.ini is enough to mark a nested pack; no labels are needed.
    bare.file("p/Hashes.ini", "");
    bare.file("p/-Texture-Replacements/1-2.png");
    EXPECT_EQ(open(bare.path() / "p").result, 1);
}

TEST(HdPackLayout, KeysThatNameTheSameReplacementAreOneDuplicateKeepingTheFirstFile) {
    struct Case {
        std::vector<std::string> files;
        uint32_t texture, palette;
        std::string kept;
    };
    // The kept file is the first by byte order of the name, not by order of writing. Capital A
    // sorts before small a, "f" before "i", and "00000007" before "07" before "7".
    const Case cases[] = {
        {{"1a2b3c4d-f.png", "1A2B3C4D-0F.PNG"}, 0x1a2b3c4d, 0xF, "1A2B3C4D-0F.PNG"},
        {{"abc-index.png", "abc-ffffffff.png"}, 0xabc, 0xFFFFFFFF, "abc-ffffffff.png"},
        {{"7-7.png", "07-007.png", "00000007-00000007.png"}, 7, 7, "00000007-00000007.png"},
    };
    for (const Case& c : cases) {
        HdPackFolder dir;
        std::string ini;
        // Cuts the name at the first dot to get the key, so 7-7.png gives the line "7-7=label of
        // 7-7.png".
        for (const auto& f : c.files) ini += f.substr(0, f.find('.')) + "=label of " + f + "\n";
        const fs::path root = dir.flat("", c.files, ini);
        const Opened o = open(root);
        ASSERT_EQ(o.result, 1) << o.error;
        const HdTexturePackInfo info = info_of(o.pack.get());
        EXPECT_EQ(info.png_files, c.files.size()) << c.kept;
        // Duplicates are counted by key and not by file: the last case has three files but one
        // duplicate key, and no usable key is left.
        EXPECT_EQ(info.duplicate_keys, 1u) << c.kept;
        EXPECT_EQ(info.usable_keys, 0u) << c.kept;
        const auto* e = entry(o.pack.get(), c.texture, c.palette);
        ASSERT_NE(e, nullptr) << c.kept;
        EXPECT_TRUE(e->duplicate);
        EXPECT_EQ(fs::path(e->png_path).filename().string(), c.kept);
        // The last Hashes.ini line for the key gives the label.
        EXPECT_EQ(e->label, "label of " + c.files.back());
        HdTexturePackEntryInfo looked;
        // The answer 2 sets a duplicate apart from a found key (1) and a missing one (0), and no
        // path is given, so a caller cannot use either file by accident.
        EXPECT_EQ(hd_texture_pack_lookup(o.pack.get(), c.texture, c.palette, &looked), 2);
        EXPECT_EQ(looked.path, nullptr);
    }
}

TEST(HdPackLayout, TheScanTakesOnlyKeyNamedPngFiles) {
    HdPackFolder dir;
    // Each name breaks one part of the grammar, such as a missing half, a third part, a ninth hex
    // digit, a stray space, a non-hex letter or another extension. A lenient number parser such as
    // strtoul would take "0x1" and "+1", so these two show that only bare digits are accepted.
    const std::vector<std::string> ignored = {"abc-def.png.bak", "abc.png",       "abc-def-1.png",
                                              "abc-123456789.png", "a-index2.png", "abc -def.png",
                                              "0x1-2.png",       "+1-2.png",      "-12.png",
                                              "12-.png",         "g-1.png",       "1-2.jpg"};
    const fs::path root = dir.flat("", ignored);
    dir.file("1-2.png");
    dir.folder("3-4.png");  // a folder with a key name is not a file
    const Opened o = open(root);
    ASSERT_EQ(o.result, 1) << o.error;
    EXPECT_EQ(info_of(o.pack.get()).png_files, 1u);
    // The map is checked as well as the file count, so an ignored name cannot slip in as an entry.
    EXPECT_EQ(o.pack->entries.size(), 1u);
    EXPECT_NE(entry(o.pack.get(), 1, 2), nullptr);
}

TEST(HdPackLayout, HashesIniLinesAreTrimmedAndOnlyKeyedLabelsCount) {
    HdPackFolder dir;
    // Mixes line endings, tabs, comments, empty values and bad keys. Each line is meant to be
    // judged alone, so a bad one must not stop those after it.
    const std::string ini =
        "[Textures]\r\n"
        "# 1-1=comment\n"
        "   1-1\t=\t  spaced label  \r\n"
        "2-2=\n"
        "3-3 =   \n"
        "4-4 no equals\n"
        "zz-1=bad key\n"
        "5-5=first\n"
        "5-5=second = with equals\n"
        "  [6-6=section-looking]\n"
        "7-7=no image for this key\n"
        "\n";
    const fs::path root = dir.flat("", {"1-1.png", "2-2.png", "3-3.png", "5-5.png", "6-6.png"}, ini);
    const Opened o = open(root);
    ASSERT_EQ(o.result, 1) << o.error;
    EXPECT_EQ(entry(o.pack.get(), 1, 1)->label, "spaced label");
    EXPECT_EQ(entry(o.pack.get(), 2, 2)->label, "");
    EXPECT_EQ(entry(o.pack.get(), 3, 3)->label, "");
    // The line is split at its first equals sign, so later ones belong to the label. The second
    // 5-5 line replaces the first.
    EXPECT_EQ(entry(o.pack.get(), 5, 5)->label, "second = with equals");
    // Once trimmed, the line starts with a bracket and is passed over as a section heading,
    // although it contains an equals sign.
    EXPECT_EQ(entry(o.pack.get(), 6, 6)->label, "");
    // The count is of keys with a label. The two 5-5 lines make one, 7-7 counts without an image,
    // and 2-2 and 3-3 drop out because their labels are empty.
    EXPECT_EQ(info_of(o.pack.get()).hashes_ini_entries, 3u);  // 1-1, 5-5, 7-7
    HdTexturePackEntryInfo looked;
    ASSERT_EQ(hd_texture_pack_lookup(o.pack.get(), 5, 5, &looked), 1);
    EXPECT_STREQ(looked.label, "second = with equals");
    EXPECT_EQ(looked.texture_hash, 5u);
    // A label alone does not make an entry; there has to be an image for the key.
    EXPECT_EQ(hd_texture_pack_lookup(o.pack.get(), 7, 7, &looked), 0);
    EXPECT_EQ(hd_texture_pack_lookup(nullptr, 5, 5, &looked), -1);
}

TEST(HdPackLayout, RefusalsWriteTheirMessageAndLeaveNoPack) {
    HdPackFolder dir;
    dir.file("only-ini/Hashes.ini", "1-1=a\n");
    dir.file("two/Hashes.ini", "");
    dir.folder("two/a-texture-replacements");
    // A second matching folder makes the choice ambiguous, and the pack is refused instead of one
    // being picked.
    dir.folder("two/b-texture-replacements");
    dir.file("empty-nested/Hashes.ini", "");
    dir.file("empty-nested/x-texture-replacements/readme.txt", "no images");
    dir.folder("nothing");
    dir.file("a-file.txt", "x");
    // Has a proper replacement folder with a good image, but without a Hashes.ini in the root it
    // is not taken for a nested pack.
    dir.file("no-ini/x-texture-replacements/1-1.png");
    struct Case {
        fs::path root;
        const char* message;
    };
    const Case cases[] = {
        {dir.path() / "missing", "HD asset root is not a directory"},
        {dir.path() / "a-file.txt", "HD asset root is not a directory"},
        {dir.path() / "nothing", "no numeric PNGs or Hashes.ini + replacement directory found"},
        {dir.path() / "no-ini", "no numeric PNGs or Hashes.ini + replacement directory found"},
        {dir.path() / "only-ini", "pack root must contain exactly one *-texture-replacements directory"},
        {dir.path() / "two", "pack root must contain exactly one *-texture-replacements directory"},
        {dir.path() / "empty-nested", "replacement directory has no numeric PNGs"},
    };
    for (const Case& c : cases) {
        const Opened o = open(c.root);
        EXPECT_EQ(o.result, 0) << c.root;
        EXPECT_EQ(o.pack, nullptr) << c.root;
        // The left side is a std::string, so this compares the text and not the pointers.
        EXPECT_EQ(o.error, c.message) << c.root;
    }
    char error[64] = "junk";
    // This folder is no pack either, so getting the out_pack message shows that the null pointer
    // is checked before the folder is looked at.
    EXPECT_EQ(hd_texture_pack_create(dir.path().string().c_str(), nullptr, error, sizeof error), 0);
    EXPECT_STREQ(error, "out_pack is null");
}

TEST(HdPackLayout, TheEnvironmentRootIsTheFallbackForAMissingRoot) {
    HdPackFolder dir;
    const fs::path root = dir.flat("env", {"9-9.png"});
    char error[128];
    HdTexturePack* pack = nullptr;
    {
        // Each block has its own EnvRoot, so the variable is cleared again before the next case
        // sets it.
        EnvRoot env(nullptr);
        EXPECT_EQ(hd_texture_pack_create(nullptr, &pack, error, sizeof error), 0);
        EXPECT_STREQ(error, "HD asset root is unset (KELVANE_HD_TEXTURE_ROOT)");
    }
    {
        // An empty variable is treated like an unset one and gives the same message.
        EnvRoot env("");
        EXPECT_EQ(hd_texture_pack_create("", &pack, error, sizeof error), 0);
        EXPECT_STREQ(error, "HD asset root is unset (KELVANE_HD_TEXTURE_ROOT)");
    }
    {
        EnvRoot env(root.string().c_str());
        // The cast gives both list items one type; a bare nullptr beside a string literal would
        // not let the loop deduce one.
        for (const char* arg : {static_cast<const char*>(nullptr), ""}) {
            ASSERT_EQ(hd_texture_pack_create(arg, &pack, error, sizeof error), 1) << error;
            EXPECT_EQ(std::string(info_of(pack).root), root.string());
            // This test holds a raw pointer because it reuses one variable, so each pack that
            // opens has to be destroyed by hand.
            hd_texture_pack_destroy(pack);
        }
        // A root argument wins over the environment.
        EXPECT_EQ(hd_texture_pack_create((dir.path() / "none").string().c_str(), &pack, error, sizeof error), 0);
        EXPECT_STREQ(error, "HD asset root is not a directory");
    }
}

TEST(HdPackLayout, RelativeRootsBecomeAbsoluteAndNormal) {
    HdPackFolder dir;
    dir.flat("a/b", {"1-2.png"});
    // The working directory belongs to the whole process. It is put back before the first
    // assertion, so a failure here cannot leave later tests in the wrong folder.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    // The dot goes, "x/.." cancels out and the last slash is dropped, which leaves a/b. Folder x
    // does not exist, so the path has to be tidied as text before it is used.
    const Opened o = open("a/./x/../b/");
    fs::current_path(cwd);
    ASSERT_EQ(o.result, 1) << o.error;
    EXPECT_EQ(std::string(info_of(o.pack.get()).root), (dir.path() / "a" / "b").string());
    // Image paths are absolute too, so they still hold after the working directory has changed
    // back.
    EXPECT_EQ(entry(o.pack.get(), 1, 2)->png_path, (dir.path() / "a" / "b" / "1-2.png").string());
}

TEST(HdPackLayout, ErrorBuffersGetWhatFits) {
    // With room for one byte, only the terminator fits.
    char one[1] = {'x'};
    HdTexturePack* pack = nullptr;
    EXPECT_EQ(hd_texture_pack_create("/no/such/folder", &pack, one, sizeof one), 0);
    EXPECT_EQ(one[0], '\0');
    // Five bytes hold the first four characters of "HD asset root is not a directory" and the
    // terminator.
    char five[5] = "abcd";
    EXPECT_EQ(hd_texture_pack_create("/no/such/folder", &pack, five, sizeof five), 0);
    EXPECT_STREQ(five, "HD a");
    // A null buffer is left alone even when the size given with it is not 0.
    EXPECT_EQ(hd_texture_pack_create("/no/such/folder", &pack, nullptr, 100), 0);
    char untouched[4] = "abc";
    // With a size of 0 there is no room even for a terminator, so the buffer must stay as it was.
    EXPECT_EQ(hd_texture_pack_create("/no/such/folder", &pack, untouched, 0), 0);
    EXPECT_STREQ(untouched, "abc");
    EXPECT_EQ(pack, nullptr);
    hd_texture_pack_destroy(nullptr);
}

TEST(HdPackLayout, IdentityDependsOnTheKeysOnly) {
    HdPackFolder dir;
    const fs::path a = dir.flat("a", {"1-2.png", "abc-index.png"}, "1-2=one\n");
    // The same two keys as in the first pack, but with other spellings, labels, layout and file
    // order. None of these may change the identity.
    const fs::path b = dir.nested("b", "other", {"ABC-FFFFFFFF.png", "01-02.png"}, "abc-index=two\n");
    // Differs from the first pack in one palette hash only, which is enough to change the
    // identity.
    const fs::path c = dir.flat("c", {"1-2.png", "abc-3.png"});
    const Opened pa = open(a), pb = open(b), pc = open(c);
    // Each successful open returns 1, so a sum of 3 means that all three opened.
    ASSERT_EQ(pa.result + pb.result + pc.result, 3);
    // FNV-1a over the sorted keys, least significant byte first.
    uint32_t h = 0x811C9DC5u;
    // The texture hash is the upper half of the key and the palette the lower, so 1-2 becomes
    // 0x0000000100000002 and abc-index ends in FFFFFFFF. The list is already in rising order, as
    // the hash needs.
    for (uint64_t key : {0x0000000100000002ull, 0x00000ABCFFFFFFFFull})
        for (int i = 0; i < 8; ++i) h = (h ^ uint32_t((key >> (8 * i)) & 0xFF)) * 0x01000193u;
    EXPECT_EQ(hd_texture_pack_identity(pa.pack.get()), h);
    EXPECT_EQ(hd_texture_pack_identity(pb.pack.get()), h);
    EXPECT_NE(hd_texture_pack_identity(pc.pack.get()), h);
    // No pack gives 0, not the start value that hashing an empty list would give.
    EXPECT_EQ(hd_texture_pack_identity(nullptr), 0u);
}

TEST(HdPackLayout, InfoOfNothing) {
    HdTexturePackInfo info;
    // The pattern makes sure the call clears the struct even when there is no pack, so callers do
    // not read stale pointers.
    std::memset(&info, 0xAB, sizeof info);
    hd_texture_pack_get_info(nullptr, &info);
    EXPECT_EQ(info.root, nullptr);
    EXPECT_EQ(info.png_files, 0u);
    hd_texture_pack_get_info(nullptr, nullptr);
}

}  // namespace
