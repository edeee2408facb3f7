// The artwork folder of a game and the order of its pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include "launcher/views/dashboard/artwork_catalog.h"
#include "tests/launcher/views/support/views_tree.h"

namespace fs = std::filesystem;

namespace {

// These tests follow a game id to its pictures: the id is checked, turned into a folder under the
// artwork root, and the files there are filtered and sorted. The rules for ids, ranks and roots
// are tried on plain paths, the scan on real files in a temporary tree. This helper drops the
// directories but keeps the order, so one comparison covers both which files were taken and how
// they were sorted.
std::vector<std::string> names(const launcher_artwork::Catalog& c) {
    std::vector<std::string> out;
    for (const fs::path& p : c.images) out.push_back(p.filename().string());
    return out;
}

TEST(ArtworkIds, OnlyShortPlainIdsNameAFolder) {
    const struct {
        std::string id;
        bool ok;
    } cases[] = {
        {"ABC-123_v1.0", true}, {"SLUS-00001", true},    {std::string(64, 'a'), true}, {"a", true},
        {"..", false},          {".hidden", false},      {"a/b", false},               {"a b", false},
        {"", false},            {std::string(65, 'a'), false}, {"caf\xc3\xa9", false}, {"a\\b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launcher_artwork::valid_game_id(c.id), c.ok) << c.id;
        // A refused id gives an empty path, not the artwork root itself. The longest accepted id
        // has 64 characters.
        EXPECT_EQ(launcher_artwork::folder("/art", c.id).empty(), !c.ok) << c.id;
    }
    EXPECT_EQ(launcher_artwork::folder("/art/x/..", "ABC"), fs::path("/art/ABC"));
}

TEST(ArtworkRank, FrontThenBackThenDiscWhateverTheOrderInTheName) {
    // The name holds both words, and the lower rank wins.
    EXPECT_EQ(launcher_artwork::rank("/x/backfront.png"), 0);
    EXPECT_EQ(launcher_artwork::rank("/x/Back.PNG"), 1);
    EXPECT_EQ(launcher_artwork::rank("/x/DISC-back.png"), 1);
    EXPECT_EQ(launcher_artwork::rank("/x/disc1.tga"), 2);
    // Only the file name is ranked; a directory called front does not count.
    EXPECT_EQ(launcher_artwork::rank("/front/zz.jpeg"), 3);
}

TEST(ArtworkRoot, ATrailingSeparatorGivesTheSameRoot) {
    // Paths compare element by element, and a trailing separator adds an empty element, so the two
    // are equal only once it has been removed.
    EXPECT_EQ(launcher_artwork::root("/games/lib/"), launcher_artwork::root("/games/lib"));
    EXPECT_EQ(launcher_artwork::root("/games/lib/"), fs::path("/games/lib/artwork"));
    EXPECT_EQ(launcher_artwork::root("/games/./lib"), fs::path("/games/lib/artwork"));
}

using ArtworkScan = TempTree;

TEST_F(ArtworkScan, PicturesComeInRankThenByteOrderAndOtherFilesAreLeftOut) {
    for (const char* n : {"Back.PNG", "front_cover.jpg", "disc1.tga", "notes.txt", "zz.jpeg", "Disc2.png"})
        file(std::string("artwork/GAME-1/") + n);
    folder("artwork/GAME-1/front.png");  // a folder, whatever its name
    const auto cat = launcher_artwork::scan(launcher_artwork::root(root), "GAME-1");
    // Both discs have rank 2, and in byte order a capital D comes before a small d, so Disc2
    // precedes disc1.
    const std::vector<std::string> want = {"front_cover.jpg", "Back.PNG", "Disc2.png", "disc1.tga", "zz.jpeg"};
    EXPECT_EQ(names(cat), want);
    for (const fs::path& p : cat.images) EXPECT_TRUE(p.is_absolute()) << p;
}

TEST_F(ArtworkScan, OverLimitFilesAndSymbolicLinksAreLeftOut) {
    const std::string big = file("artwork/G/front_big.png");
    // truncate sets the length without writing 40 MiB of data.
    ASSERT_EQ(::truncate(big.c_str(), 40 * 1024 * 1024), 0);
    const std::string edge = file("artwork/G/edge.png");
    // A file of exactly the limit is still taken.
    ASSERT_EQ(::truncate(edge.c_str(), off_t(launcher_artwork::k_max_image_bytes)), 0);
    const std::string real = file("elsewhere/cover.png");
    fs::create_symlink(real, root + "/artwork/G/front_link.png");
    EXPECT_EQ(names(launcher_artwork::scan(launcher_artwork::root(root), "G")), std::vector<std::string>{"edge.png"});
}

TEST_F(ArtworkScan, AnInvalidIdOrAMissingFolderGivesNothing) {
    file("artwork/ok/front.png");
    // This picture would turn up for "ok/.." if that id were folded back to the artwork root
    // instead of being refused.
    file("artwork/front.png");
    EXPECT_TRUE(launcher_artwork::scan(launcher_artwork::root(root), "..").images.empty());
    EXPECT_TRUE(launcher_artwork::scan(launcher_artwork::root(root), "ok/..").images.empty());
    EXPECT_TRUE(launcher_artwork::scan(launcher_artwork::root(root), "missing").images.empty());
    // A file stands where the folder should be; the scan gives an empty catalog here too.
    file("artwork/plain");
    EXPECT_TRUE(launcher_artwork::scan(launcher_artwork::root(root), "plain").images.empty());
    EXPECT_EQ(launcher_artwork::scan(launcher_artwork::root(root), "ok").images.size(), 1u);
}

}  // namespace
