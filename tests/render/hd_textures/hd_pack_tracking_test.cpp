// Upload tracking: fragments, wrapping, cutting, the cell index, resets and
// the debug listing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "tests/render/hd_textures/hd_pack_fixture.h"

using namespace hd_test;
using hd_pack::Fragment;

namespace {

// Turns the fragments into tuples, which compare with == and keep their order. The tests therefore
// fix the order in which a cut leaves its pieces, not just the set. The upload must not be null.
std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>> fragments_of(
    const hd_pack::Upload* u) {
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>> out;
    for (const Fragment& f : u->fragments) out.emplace_back(f.x, f.y, f.w, f.h, f.src_x, f.src_y);
    return out;
}

// Fixture for tracking itself, starting from an empty tracker. Tests look straight into the pack
// (uploads, cells, extent) as well as calling the public functions. The pack is initialised from
// dir, so the order of these members matters.
class HdPackTracking : public ::testing::Test {
protected:
    kelvane_test::HdPackFolder dir;
    PackPtr pack = make_pack(dir);
    Vram vram;

    // Uploads and tracks in one step, expects success, and returns the hash that the tracker
    // reported.
    uint32_t track(int x, int y, int w, int h, uint16_t seed = 1) {
        const auto data = vram.upload(x, y, w, h, seed);
        uint32_t hash = 0;
        EXPECT_EQ(hd_texture_pack_track_upload(pack.get(), x, y, unsigned(w), unsigned(h), data.data(), data.size(),
                                               &hash),
                  1);
        return hash;
    }
    std::string listing(unsigned x, unsigned y, size_t size = 4096, int* count = nullptr) {
        // The buffer starts as 'x' with its own terminator behind the size passed on. A call that
        // writes nothing is thus seen as a run of 'x' and not mistaken for an empty listing.
        std::vector<char> text(size + 2, 'x');
        text[size + 1] = '\0';
        const int n = hd_texture_pack_debug_uploads_at(pack.get(), x, y, text.data(), size);
        if (count) *count = n;
        return std::string(text.data());
    }
};

TEST_F(HdPackTracking, AWrappedUploadSplitsIntoFourFragmentsAndSpansVram) {
    ASSERT_NE(pack, nullptr);
    const auto data = vram.upload(1000, 500, 64, 64, 3);
    uint32_t hash = 0;
    ASSERT_EQ(hd_texture_pack_track_upload(pack.get(), 1000, 500, 64, 64, data.data(), data.size(), &hash), 1);
    EXPECT_EQ(hash, hd_texture_crc32_words_le(data.data(), data.size()));
    const hd_pack::Upload* u = upload(pack.get(), 1);
    ASSERT_NE(u, nullptr);
    using F = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;
    // 1000 + 64 passes the right edge after 24 columns and 500 + 64 passes the bottom after 12
    // rows. The remaining 40 columns and 52 rows continue at 0, with source offsets 24 and 12 that
    // say where each piece begins in the image.
    EXPECT_EQ(fragments_of(u), (std::vector<F>{F{1000, 500, 24, 12, 0, 0}, F{0, 500, 40, 12, 24, 0},
                                               F{1000, 0, 24, 52, 0, 12}, F{0, 0, 40, 52, 24, 12}}));
    // Pieces at opposite edges force the bounding rectangle to the whole of VRAM, even though the
    // upload is just 64 x 64.
    EXPECT_EQ(std::tie(u->x, u->y, u->w, u->h), std::make_tuple(0u, 0u, 1024u, 512u));
    EXPECT_EQ(u->width, 64);
    EXPECT_EQ(u->height, 64);
    // Entered in every cell its bounding rectangle covers.
    EXPECT_EQ(u->cells.size(), 512u);
    for (const auto& cell : pack->cells) EXPECT_EQ(cell, std::vector<uint64_t>{1});
    // Negative coordinates keep only their low bits: -24 is column 1000.
    const auto again = vram.upload(1000, 500, 64, 64, 3);
    // -24 & 1023 is 1000 and -12 & 511 is 500, the same place as before. The new upload therefore
    // replaces the first one and takes serial 2.
    ASSERT_EQ(hd_texture_pack_track_upload(pack.get(), -24, -12, 64, 64, again.data(), again.size(), nullptr), 1);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack.get()), 1u);
    EXPECT_EQ(upload(pack.get(), 2)->fragments.size(), 4u);
}

TEST_F(HdPackTracking, TheSameRectangleTwiceKeepsOnlyTheNewerUpload) {
    track(64, 32, 32, 16, 1);
    const uint32_t second = track(64, 32, 32, 16, 2);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack.get()), 1u);
    EXPECT_EQ(upload(pack.get(), 1), nullptr);
    ASSERT_NE(upload(pack.get(), 2), nullptr);
    EXPECT_EQ(upload(pack.get(), 2)->hash, second);
    // Cells are 32 x 32 words, 32 to a row: (64, 32) is column 2 of row 1. The replaced serial
    // must be gone from the cell, not just from the list of uploads.
    EXPECT_EQ(pack->cells[2 + 32 * 1], std::vector<uint64_t>{2});
}

TEST_F(HdPackTracking, AFillInsideAnUploadLeavesFourFragmentsPointingIntoTheOldData) {
    track(128, 64, 64, 64);
    hd_texture_pack_invalidate(pack.get(), 152, 88, 16, 16);
    using F = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;
    // The cut leaves full-width bands above and below the hole, then the pieces left and right of
    // it. Source offsets still count from the original corner: the lower band starts at row 104,
    // and 104 - 64 = 40.
    EXPECT_EQ(fragments_of(upload(pack.get(), 1)),
              (std::vector<F>{F{128, 64, 64, 24, 0, 0}, F{128, 104, 64, 24, 0, 40}, F{128, 88, 24, 16, 0, 24},
                              F{168, 88, 24, 16, 40, 24}}));
    // A later upload over the left half cuts further; over everything, it is gone.
    track(100, 60, 60, 80, 2);
    // The new upload ends at column 159. Both bands lose 32 columns on the left and their source x
    // moves to 32, the piece left of the hole is covered completely and goes, and the right one is
    // untouched.
    EXPECT_EQ(fragments_of(upload(pack.get(), 1)),
              (std::vector<F>{F{160, 64, 32, 24, 32, 0}, F{160, 104, 32, 24, 32, 40}, F{168, 88, 24, 16, 40, 24}}));
    // The bounding rectangle shrinks with the fragments and now covers columns 160..191.
    EXPECT_EQ(std::tie(upload(pack.get(), 1)->x, upload(pack.get(), 1)->w), std::make_tuple(160u, 32u));
    track(0, 0, 1024, 512, 3);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack.get()), 1u);
    EXPECT_NE(upload(pack.get(), 3), nullptr);
}

TEST_F(HdPackTracking, InvalidationsOfNoSizeOrTooLargeChangeNothing) {
    track(0, 0, 64, 64);
    track(512, 256, 64, 64, 2);
    const auto before = saved(pack.get());
    struct Case {
        unsigned x, y, w, h;
    };
    // A width of 65536 has its low 16 bits zero and so counts as no width. 1025 and 513 are each
    // one past the VRAM size and are ignored, not clamped.
    const Case ignored[] = {{0, 0, 0, 64}, {0, 0, 1025, 64}, {0, 0, 64, 513}, {0, 0, 64, 0}, {0, 0, 65536, 64},
                            {600, 300, 10, 10} /* beside both */};
    for (const Case& c : ignored) {
        hd_texture_pack_invalidate(pack.get(), c.x, c.y, c.w, c.h);
        EXPECT_EQ(saved(pack.get()), before) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    hd_texture_pack_invalidate(nullptr, 0, 0, 10, 10);
    // w is taken as 16 bits: 65536 + 8 is 8 words.
    hd_texture_pack_invalidate(pack.get(), 0, 0, 65536 + 8, 64);
    // The cut takes columns 0..7 over the full height, so one piece is left, now starting at
    // column 8.
    EXPECT_EQ(upload(pack.get(), 1)->fragments.size(), 1u);
    EXPECT_EQ(upload(pack.get(), 1)->fragments[0].x, 8u);
    for (unsigned x : {0u, 37u, 1023u}) {
        track(x, 5, 16, 16, 4);
        track(700, 400, 16, 16, 5);
        // A rectangle of 1024 x 512 covers all of VRAM from any start, because it wraps at both
        // edges. At x 1023 the tracked upload wraps as well.
        hd_texture_pack_invalidate(pack.get(), x, 300 + x % 7, 1024, 512);
        EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack.get()), 0u) << x;
        // The extent has to become empty along with the uploads.
        EXPECT_EQ(pack->tracked_extent.w, 0u);
    }
}

TEST_F(HdPackTracking, AWrappingInvalidationCutsAtBothEdges) {
    track(0, 0, 32, 32);
    track(992, 480, 32, 32, 2);
    hd_texture_pack_invalidate(pack.get(), 1016, 508, 16, 8);  // wraps to (0..7, 0..3)
    using F = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;
    // The first upload loses its top left corner, 8 x 4 words. There is nothing above or left of
    // the hole, so just the lower band and the right piece remain; no empty pieces are kept.
    EXPECT_EQ(fragments_of(upload(pack.get(), 1)), (std::vector<F>{F{0, 4, 32, 28, 0, 4}, F{8, 0, 24, 4, 8, 0}}));
    // The same call takes the bottom right corner of the other upload, columns 1016..1023 of rows
    // 508..511.
    EXPECT_EQ(fragments_of(upload(pack.get(), 2)),
              (std::vector<F>{F{992, 480, 32, 28, 0, 0}, F{992, 508, 24, 4, 0, 28}}));
}

TEST_F(HdPackTracking, BadUploadsAreRefusedWithHashZero) {
    // The buffer is as large as VRAM, so no case reads past it. What gets a call refused is the
    // arguments.
    std::vector<uint16_t> words(1024 * 512, 7);
    struct Case {
        bool pack, words;
        unsigned w, h;
        uint64_t count;
    };
    // The rows are: no pack, no data, width 0, width above 1024, height 0, height above 512, and a
    // count one short of 16 * 16.
    const Case cases[] = {{false, true, 16, 16, 256}, {true, false, 16, 16, 256}, {true, true, 0, 16, 256},
                          {true, true, 1025, 1, 1025}, {true, true, 16, 0, 256}, {true, true, 16, 513, 16 * 513},
                          {true, true, 16, 16, 255}};
    for (const Case& c : cases) {
        // Starts as junk so that the check for 0 proves the refused call wrote to it.
        uint32_t hash = 0xDEAD;
        EXPECT_EQ(hd_texture_pack_track_upload(c.pack ? pack.get() : nullptr, 0, 0, c.w, c.h,
                                               c.words ? words.data() : nullptr, c.count, &hash),
                  0)
            << c.w << "x" << c.h;
        EXPECT_EQ(hash, 0u);
    }
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack.get()), 0u);
    // Sizes are 16-bit values: 65536 + 16 is 16.
    uint32_t hash = 0;
    EXPECT_EQ(hd_texture_pack_track_upload(pack.get(), 0, 0, 65536 + 16, 16, words.data(), 256, &hash), 1);
    // The refused calls used up no serial: the first accepted upload is number 1. Its stored width
    // is the reduced value, 16.
    EXPECT_EQ(upload(pack.get(), 1)->width, 16);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(nullptr), 0u);
}

TEST_F(HdPackTracking, SerialsContinueAfterAReset) {
    track(0, 0, 8, 8);
    track(100, 0, 8, 8);
    track(200, 0, 8, 8);
    hd_texture_pack_reset_tracking(pack.get());
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack.get()), 0u);
    for (const auto& cell : pack->cells) EXPECT_TRUE(cell.empty());
    EXPECT_TRUE(pack->uploads_by_serial.empty());
    track(0, 0, 8, 8);
    // Three serials were used before the reset and the count goes on, so the next upload is 4. A
    // serial from before a reset can therefore never name a newer upload.
    EXPECT_NE(upload(pack.get(), 4), nullptr);
    hd_texture_pack_reset_tracking(nullptr);
}

TEST_F(HdPackTracking, TheLastSerialIsNeverHandedOutSoNoneWrapsToZero) {
    // Serial 0xFFFF...FE loaded over (0, 0, 8, 8); next serial 0xFFFF...FF.
    std::vector<uint8_t> record = {'H', 'D', 'T', '1', 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   1, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   1, 0, 0, 0, 8, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 0, 0, 0, 0};
    ASSERT_EQ(hd_texture_pack_tracking_state_load(pack.get(), record.data(), record.size()), 1);
    const auto data = vram.upload(4, 0, 8, 8, 1);
    uint32_t hash = 1;
    // The one serial left is the maximum value, and it is refused instead of used, since the next
    // serial would have to wrap to 0, which a record may not hold.
    EXPECT_EQ(hd_texture_pack_track_upload(pack.get(), 4, 0, 8, 8, data.data(), data.size(), &hash), 0);
    EXPECT_EQ(hash, 0u);
    ASSERT_EQ(hd_texture_pack_tracking_upload_count(pack.get()), 1u);
    // The upload is refused, but the words it reports have still changed. Columns 4..7 of the old
    // upload are cut away and 4 of its 8 columns remain.
    EXPECT_EQ(upload(pack.get(), 0xFFFFFFFFFFFFFFFEull)->fragments[0].w, 4u);  // the new data still cut it
    const auto bytes = saved(pack.get());
    // Serial ...FE is still below the next serial ...FF, so the saved record passes its own check.
    EXPECT_EQ(hd_texture_pack_tracking_state_check(bytes.data(), bytes.size()), 1);
    hd_texture_pack_reset_tracking(pack.get());
    // A reset keeps the next serial, so it does not free any numbers and the refusal stays.
    EXPECT_EQ(hd_texture_pack_track_upload(pack.get(), 4, 0, 8, 8, data.data(), data.size(), &hash), 0);
}

TEST_F(HdPackTracking, ThePointListingShowsLiveFragmentsNewestFirst) {
    const uint32_t hash = track(128, 64, 64, 64);
    hd_texture_pack_invalidate(pack.get(), 152, 88, 16, 16);
    int n = -1;
    char expected[256];
    // The entry names the fragment under the point, not the whole upload: (170, 90) lies in the
    // piece to the right of the hole, which begins 40 columns and 24 rows into the image.
    std::snprintf(expected, sizeof expected,
                  "{\"serial\":1,\"hash\":\"%08x\",\"w\":64,\"h\":64,\"rect\":[168,88,24,16],\"src\":[40,24],"
                  "\"in_pack\":0}",
                  hash);
    EXPECT_EQ(listing(170, 90, 4096, &n), expected);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(listing(160, 95, 4096, &n), "");  // the hole
    EXPECT_EQ(n, 0);
    EXPECT_EQ(listing(1000, 500, 4096, &n), "");
    // Too small for the object: nothing, not a piece of it.
    EXPECT_EQ(listing(170, 90, std::strlen(expected), &n), "");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(listing(170, 90, std::strlen(expected) + 1, &n), expected);
    // With size 0 not even a terminator may be written, so the filler stays in place.
    EXPECT_EQ(listing(170, 90, 0, &n), "x");
    EXPECT_EQ(n, 0);
    char text[8] = "junk";
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(nullptr, 0, 0, text, sizeof text), 0);
    // Without a pack the text is still ended at once, so a caller never reads what was in the
    // buffer before.
    EXPECT_STREQ(text, "");
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(pack.get(), 0, 0, nullptr, 10), 0);
}

TEST_F(HdPackTracking, OverlappingLoadedUploadsListNewestFirstAndMarkPackTextures) {
    // Two uploads over the same words can only come from a record.
    const std::vector<uint8_t> record = {
        'H', 'D', 'T', '1', 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
        // serial 3, hash 0xffff, 8x8, one fragment at (10, 10)
        3, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 8, 0, 8, 0, 1, 0, 0, 0, 10, 0, 10, 0, 8, 0, 8, 0, 0, 0, 0, 0,
        // serial 7, hash 0x1234, 4x4 at (12, 12)
        7, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x12, 0, 0, 4, 0, 4, 0, 1, 0, 0, 0, 12, 0, 12, 0, 4, 0, 4, 0, 0, 0, 0, 0};
    // The record lists serial 3 before 7 and the listing turns that round. It has no field for
    // in_pack either, so that flag is worked out from the pack for each hash.
    ASSERT_EQ(hd_texture_pack_tracking_state_load(pack.get(), record.data(), record.size()), 1);
    int n = 0;
    EXPECT_EQ(listing(13, 13, 4096, &n),
              "{\"serial\":7,\"hash\":\"00001234\",\"w\":4,\"h\":4,\"rect\":[12,12,4,4],\"src\":[0,0],\"in_pack\":0},"
              "{\"serial\":3,\"hash\":\"0000ffff\",\"w\":8,\"h\":8,\"rect\":[10,10,8,8],\"src\":[0,0],\"in_pack\":1}");
    EXPECT_EQ(n, 2);
    // Room for the first object only: the second is left out whole.
    const std::string first =
        "{\"serial\":7,\"hash\":\"00001234\",\"w\":4,\"h\":4,\"rect\":[12,12,4,4],\"src\":[0,0],\"in_pack\":0}";
    // Twenty spare bytes are too few for a second object. The separating comma has to be left out
    // with it, or the text would end in one.
    EXPECT_EQ(listing(13, 13, first.size() + 20, &n), first);
    EXPECT_EQ(n, 1);
}

TEST_F(HdPackTracking, FarAwayFillsLeaveTheIndexAlone) {
    track(0, 0, 16, 16);
    track(64, 0, 16, 16, 2);
    // Columns 0..15 and 64..79 give an extent 80 wide that includes the gap between the two.
    EXPECT_EQ(std::tie(pack->tracked_extent.x, pack->tracked_extent.w), std::make_tuple(0u, 80u));
    hd_texture_pack_invalidate(pack.get(), 200, 200, 10, 10);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack.get()), 2u);
    // Cutting one of them away shrinks the extent at the next rebuild.
    hd_texture_pack_invalidate(pack.get(), 64, 0, 16, 16);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack.get()), 1u);
    EXPECT_EQ(std::tie(pack->tracked_extent.x, pack->tracked_extent.w), std::make_tuple(0u, 16u));
    // The cell at column 64 must be emptied, or a query there would be led to an upload that no
    // longer exists.
    EXPECT_EQ(pack->cells[2], std::vector<uint64_t>{});
    EXPECT_EQ(pack->cells[0], std::vector<uint64_t>{1});
}

// Tracking follows an upload through a bounded number of cuts, and holds as
// many uploads as a saved tracking record may carry.
TEST_F(HdPackTracking, CutsAndUploadsAreBoundedAsTheTrackingRecordIs) {
    struct Case {
        const char* name;
        int cuts;
        bool survives;
    };
    // The limit counts cuts and not lost area: after 17 rows the upload still has 47, yet it is
    // dropped as a whole.
    const Case cases[] = {{"16 cuts", 16, true}, {"17 cuts", 17, false}};
    for (const Case& c : cases) {
        hd_texture_pack_reset_tracking(pack.get());
        track(0, 0, 64, 64);
        // Each cut takes the top row, so the fragments stay one.
        for (int i = 0; i < c.cuts; ++i) hd_texture_pack_invalidate(pack.get(), 0, unsigned(i), 64, 1);
        EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack.get()), c.survives ? 1u : 0u) << c.name;
        // The point at row 40 is below all the rows cut, so an empty listing there means that the
        // upload was dropped.
        EXPECT_EQ(listing(10, 40).empty(), !c.survives) << c.name;
    }
    // Holes on a diagonal multiply the fragments: the upload goes before 32.
    hd_texture_pack_reset_tracking(pack.get());
    track(0, 0, 64, 64);
    for (unsigned i = 0; i < 12; ++i) {
        // The holes are 5 apart, so each falls inside a single piece and turns it into four, a
        // gain of three: 31 pieces after ten holes, 34 after eleven. Twelve cuts stay below the
        // cut limit, so it is the number of pieces that ends this upload.
        hd_texture_pack_invalidate(pack.get(), 4 + 5 * i, 4 + 5 * i, 1, 1);
        for (const hd_pack::Upload& u : pack->uploads) EXPECT_LE(u.fragments.size(), 32u) << i;
    }
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack.get()), 0u);

    // 8,193 uploads: the oldest leaves, and the record still saves.
    hd_texture_pack_reset_tracking(pack.get());
    std::vector<uint16_t> word = {1};
    // Each upload is one word at a place of its own, 1024 to a row, so none cuts another and the
    // count can grow until the limit acts.
    for (unsigned i = 0; i < 8193; ++i) {
        word[0] = uint16_t(i);
        ASSERT_EQ(hd_texture_pack_track_upload(pack.get(), int(i % 1024), int(i / 1024), 1, 1, word.data(), 1, nullptr),
                  1);
    }
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack.get()), 8192u);
    // Removing the oldest shifts the front of the list, so the lookup by serial has to follow and
    // still find the upload that is now first.
    EXPECT_EQ(pack->uploads.front().serial, upload(pack.get(), pack->uploads.front().serial)->serial);
    // Word (0, 0) belonged to the first upload, the one that was pushed out.
    EXPECT_EQ(listing(0, 0), "");
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(hd_texture_pack_tracking_state_save(pack.get(), &bytes, &size), 1);
    // The saved buffer belongs to the caller and is released with free.
    std::free(bytes);
}

// The index kept up upload by upload names what a rebuild from the uploads would.
TEST_F(HdPackTracking, TheIndexKeptUpToDateEqualsARebuiltOne) {
    // A fixed seed repeats the same steps on a given C library, so a failure reported by step
    // number can be run again.
    std::srand(7);
    for (int step = 0; step < 600; ++step) {
        // Positions go up to (1099, 559), beyond VRAM, so that wrapping is exercised too; sizes
        // run from 1 to 80.
        const int x = std::rand() % 1100, y = std::rand() % 560, w = 1 + std::rand() % 80, h = 1 + std::rand() % 80;
        // Two steps in three upload and the third invalidates, so uploads are cut by each other as
        // well as by fills.
        if (step % 3 == 2) hd_texture_pack_invalidate(pack.get(), unsigned(x), unsigned(y), unsigned(w), unsigned(h));
        else track(x, y, w, h, uint16_t(step));
        if (step % 50 != 49) continue;
        // Copies are taken before the rebuild, which overwrites the index in place. They hold what
        // the step-by-step updates produced.
        const auto cells = pack->cells;
        const auto by_serial = pack->uploads_by_serial;
        const hd_pack::Rect extent = pack->tracked_extent;
        hd_pack::upload_index_rebuild(*pack);
        for (size_t i = 0; i < cells.size(); ++i) {
            auto a = cells[i], b = pack->cells[i];
            // The order of serials within a cell is not part of the rule: both sides are sorted,
            // and just the set has to agree.
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            ASSERT_EQ(a, b) << "cell " << i << " at step " << step;
        }
        ASSERT_EQ(by_serial, pack->uploads_by_serial) << step;
        // The extent has to be exact. One merely large enough to hold the uploads would fail here.
        ASSERT_EQ(std::tie(extent.x, extent.y, extent.w, extent.h),
                  std::tie(pack->tracked_extent.x, pack->tracked_extent.y, pack->tracked_extent.w,
                           pack->tracked_extent.h))
            << step;
    }
}

}  // namespace
