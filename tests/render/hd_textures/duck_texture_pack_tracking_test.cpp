// Upload and copy tracking of DuckStation-layout packs: snapshots and their
// budget, coalescing, refusals that still invalidate, the two 8,192 caps and
// the copy bracket with ConvertCopiesToWrites.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/render/hd_textures/duck_vram_fixture.h"

namespace {

using duck_pack::Rect;
using duck_test::make_pack;
using duck_test::track;
using duck_test::tracking_pack;
using duck_test::upload_rects;
using duck_test::Vram;
using kelvane_test::duck_config;
using kelvane_test::duck_name;
using kelvane_test::duck_upload_key;

// Feeds uploads and copies from a model VRAM into packs that hold one token replacement, which is
// enough to switch tracking on. After each step the tests read the record itself: the upload
// rectangles, the snapshots behind them with their hashes, and the byte count charged to the
// budget. Copies are a bracket: begin sees VRAM before the words move, end sees it afterwards. The
// remaining cases cover refusals, and what a refusal leaves behind or removes.
std::vector<std::string> one_upload_name() { return {duck_name(duck_upload_key(DUCK_TEXTURE_C16, 1, 1, 1))}; }

TEST(DuckPackTracking, TheSnapshotBudgetAdmitsAWholeVramOnlyWhenItFits) {
    Vram vram;
    vram.fill(0, 0, 1024, 512, 3);
    auto pack = make_pack(one_upload_name(), duck_config({"MaxHashCacheVRAMUsageMB: 1"}));
    // A whole VRAM is 1024 x 512 words of 2 bytes, exactly 1 << 20, so this budget fits it with
    // nothing to spare.
    ASSERT_EQ(pack->source_budget_bytes, 1u << 20);
    EXPECT_EQ(track(pack.get(), vram, 0, 0, 1024, 512), 1);
    ASSERT_EQ(pack->uploads.size(), 1u);
    EXPECT_EQ(pack->captured_bytes, 1u << 20);
    EXPECT_EQ(pack->uploads[0].source->hash, vram.hash(0, 0, 1024, 512));
    // The snapshot holds the words themselves, not just their hash.
    EXPECT_EQ(pack->uploads[0].source->pixels, vram.words);

    auto tight = tracking_pack();
    // One word less than the snapshot needs.
    tight->source_budget_bytes = (1u << 20) - 2;
    EXPECT_EQ(track(tight.get(), vram, 0, 0, 1024, 512), 0);
    EXPECT_EQ(tight->last_error, "upload snapshot exceeds bounded authoring budget");
    // A refused capture must leave no half-made state: no upload, no source and no bytes charged.
    EXPECT_TRUE(tight->uploads.empty());
    EXPECT_TRUE(tight->pending_sources.empty());
    EXPECT_EQ(tight->captured_bytes, 0u);
}

TEST(DuckPackTracking, TheBudgetMakesRoomByDroppingTheOldestSources) {
    Vram vram;
    auto pack = tracking_pack();
    // Room for three 16 x 16 snapshots of 512 bytes, 1,536 in all.
    pack->source_budget_bytes = 3 * 2 * 16 * 16;
    for (uint16_t i = 0; i < 4; ++i) ASSERT_EQ(track(pack.get(), vram, uint16_t(i * 32), 0, 16, 16), 1);
    // The fourth upload pushed out the one at x 0; the others keep their order.
    EXPECT_EQ(upload_rects(*pack), (std::vector<Rect>{{32, 0, 16, 16}, {64, 0, 16, 16}, {96, 0, 16, 16}}));
    EXPECT_EQ(pack->pending_sources.size(), 3u);
    EXPECT_EQ(pack->captured_bytes, pack->source_budget_bytes);
}

TEST(DuckPackTracking, AdjacentUploadsCoalesceWithinTheConfiguredSize) {
    struct Case {
        const char* name;
        std::vector<std::string> config;
        Rect first, second;
        bool draw_between;
        std::vector<Rect> expected;
    };
    // The limits apply to the pieces, not to the joined result: a height option of 16 still lets
    // two 16-row uploads become 32 rows, while a width option of 31 refuses pieces 32 wide. Width
    // and height are separate options, and without either nothing joins.
    const Case cases[] = {
        {"side by side", {"MaxVRAMWriteCoalesceWidth: 64"}, {0, 0, 32, 16}, {32, 0, 32, 16}, false, {{0, 0, 64, 16}}},
        {"side by side after a draw",
         {"MaxVRAMWriteCoalesceWidth: 64"},
         {0, 0, 32, 16},
         {32, 0, 32, 16},
         true,
         {{0, 0, 32, 16}, {32, 0, 32, 16}}},
        {"wider than the option",
         {"MaxVRAMWriteCoalesceWidth: 31"},
         {0, 0, 32, 16},
         {32, 0, 32, 16},
         false,
         {{0, 0, 32, 16}, {32, 0, 32, 16}}},
        {"side by side needs the same rows",
         {"MaxVRAMWriteCoalesceWidth: 64"},
         {0, 0, 32, 16},
         {32, 0, 32, 8},
         false,
         {{0, 0, 32, 16}, {32, 0, 32, 8}}},
        {"stacked", {"MaxVRAMWriteCoalesceHeight: 16"}, {0, 0, 32, 16}, {0, 16, 32, 16}, false, {{0, 0, 32, 32}}},
        {"stacked needs the height option",
         {"MaxVRAMWriteCoalesceWidth: 64"},
         {0, 0, 32, 16},
         {0, 16, 32, 16},
         false,
         {{0, 0, 32, 16}, {0, 16, 32, 16}}},
        {"defaults never join", {}, {0, 0, 32, 16}, {32, 0, 32, 16}, false, {{0, 0, 32, 16}, {32, 0, 32, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vram vram;
        vram.fill(0, 0, 128, 64, 9);
        auto pack = make_pack(one_upload_name(), c.config.empty() ? std::string() : duck_config(c.config));
        ASSERT_EQ(
            track(pack.get(), vram, uint16_t(c.first.x), uint16_t(c.first.y), uint16_t(c.first.w), uint16_t(c.first.h)),
            1);
        if (c.draw_between) {
            // Texels 0 to 3 of a 15-bit page at the origin lie inside the first upload. Matching a
            // draw against it ends its chance to grow, so the second upload stays separate.
            const auto q = duck_test::draw(vram, 0, 0, DUCK_TEXTURE_C16, 0, 3, 0, 3);
            duck_test::match(pack.get(), q);
        }
        const uint32_t generation = pack->generation;
        ASSERT_EQ(track(pack.get(), vram, uint16_t(c.second.x), uint16_t(c.second.y), uint16_t(c.second.w),
                        uint16_t(c.second.h)),
                  1);
        // A new upload has to move the generation on whether or not it joins, since the words
        // under earlier matches may have changed.
        EXPECT_GT(pack->generation, generation);
        EXPECT_EQ(upload_rects(*pack), c.expected);
        for (const auto& u : pack->uploads) {
            const Rect& r = u.source->rect;
            // For a joined upload this means the snapshot was taken again over the union, as the
            // hash must equal that of the whole rectangle.
            EXPECT_EQ(u.source->hash, vram.hash(r.x, r.y, r.w, r.h));
        }
        // The joined-away snapshot is freed with its upload.
        EXPECT_EQ(pack->pending_sources.size(), c.expected.size());
    }
}

TEST(DuckPackTracking, RefusedUploadsStillInvalidateWhatTheyOverwrite) {
    struct Case {
        const char* name;
        uint16_t x, y, w, h;
        bool short_vram, null_vram;
    };
    // Each rectangle overlaps the tracked upload, which spans x 1000 to 1023 and y 0 to 7. The
    // first two run one column or row past VRAM, as 1001 + 24 = 1025 and 1 + 512 = 513.
    const Case cases[] = {
        {"x + w is 1025", 1001, 0, 24, 8, false, false},
        {"y + h is 513", 1000, 1, 24, 512, false, false},
        {"no VRAM", 1000, 0, 4, 4, false, true},
        {"short VRAM", 1000, 0, 4, 4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vram vram;
        auto pack = tracking_pack();
        ASSERT_EQ(track(pack.get(), vram, 1000, 0, 24, 8), 1);
        const uint16_t* words = c.null_vram ? nullptr : vram.data();
        // One word short of a full VRAM is enough for a refusal.
        const size_t size = c.short_vram ? vram.size() - 1 : vram.size();
        EXPECT_EQ(duck_texture_pack_track_upload(pack.get(), c.x, c.y, c.w, c.h, words, size), 0);
        // The call reports failure, yet the old upload and its snapshot are gone, because they may
        // no longer describe the words on screen.
        EXPECT_TRUE(pack->uploads.empty());
        EXPECT_TRUE(pack->pending_sources.empty());
    }
    Vram vram;
    auto pack = tracking_pack();
    // An empty rectangle or a null pack returns 0 and records nothing.
    EXPECT_EQ(track(pack.get(), vram, 0, 0, 0, 8), 0);
    EXPECT_EQ(track(pack.get(), vram, 0, 0, 8, 0), 0);
    EXPECT_EQ(track(nullptr, vram, 0, 0, 8, 8), 0);
    EXPECT_TRUE(pack->uploads.empty());
}

TEST(DuckPackTracking, WithoutUploadReplacementsOrDumpsNothingIsTracked) {
    Vram vram;
    auto pack = std::make_unique<DuckTexturePack>();
    // The result is 1 although nothing is recorded: having no use for an upload is not a failure.
    EXPECT_EQ(track(pack.get(), vram, 0, 0, 16, 16), 1);
    EXPECT_TRUE(pack->uploads.empty());
    EXPECT_TRUE(pack->pending_sources.empty());
}

TEST(DuckPackTracking, TheUploadAfter8192DropsTheOldestFirst) {
    Vram vram;
    auto pack = tracking_pack();
    // One-word uploads fill rows 0 to 7 without overlapping, so none invalidates another; i = 1025
    // lands at (1, 1).
    for (unsigned i = 0; i < 8192; ++i)
        ASSERT_EQ(track(pack.get(), vram, uint16_t(i % 1024), uint16_t(i / 1024), 1, 1), 1);
    ASSERT_EQ(pack->uploads.size(), 8192u);
    // Row 100 is still unused, so the cap alone can remove an older upload.
    EXPECT_EQ(track(pack.get(), vram, 0, 100, 1, 1), 1);
    ASSERT_EQ(pack->uploads.size(), 8192u);
    // The upload at (0, 0) was the oldest, so the list now starts at (1, 0).
    EXPECT_EQ(pack->uploads.front().rect, (Rect{1, 0, 1, 1}));
    EXPECT_EQ(pack->uploads.back().rect, (Rect{0, 100, 1, 1}));
    EXPECT_EQ(pack->pending_sources.size(), 8192u);
    EXPECT_EQ(pack->captured_bytes, 2u * 8192);
}

TEST(DuckPackTracking, AFailedFinaliseKeepsTheOldestAndRefusesTheCapture) {
    Vram vram;
    auto pack = tracking_pack();
    // Holds exactly one 16 x 16 snapshot, so the second capture can succeed only by dropping the
    // first.
    pack->source_budget_bytes = 2 * 16 * 16;
    ASSERT_EQ(track(pack.get(), vram, 0, 0, 16, 16), 1);
    // Dropping a source first has to write out its recorded uses, and the worker's stored error
    // makes that fail.
    duck_test::add_undumpable_usage(*pack, *pack->uploads[0].source);
    EXPECT_EQ(track(pack.get(), vram, 64, 0, 16, 16), 0);
    EXPECT_EQ(pack->last_error, duck_test::k_failed_dump);
    // The old source stays and the new capture is given up, so uses not yet dumped are not lost.
    EXPECT_EQ(upload_rects(*pack), (std::vector<Rect>{{0, 0, 16, 16}}));
}

// Passes VRAM as it stands, so it must be called before the words are moved. The arguments run
// source, destination, size.
int begin(DuckTexturePack* pack, const Vram& vram, unsigned sx, unsigned sy, unsigned dx, unsigned dy, unsigned w,
          unsigned h) {
    return duck_texture_pack_begin_copy(pack, sx, sy, dx, dy, w, h, vram.data(), vram.size());
}

TEST(DuckPackTracking, AnEndWithoutABegunCopyChangesNothing) {
    Vram vram;
    auto pack = tracking_pack();
    ASSERT_EQ(track(pack.get(), vram, 100, 100, 16, 16), 1);
    const uint64_t revision = pack->revision;
    const uint32_t generation = pack->generation;
    EXPECT_EQ(duck_texture_pack_end_copy(pack.get(), vram.data(), vram.size()), 0);
    // A refused begin opens no bracket either.
    EXPECT_EQ(begin(pack.get(), vram, 0, 0, 1020, 0, 8, 8), 0);
    EXPECT_EQ(duck_texture_pack_end_copy(pack.get(), vram.data(), vram.size()), 0);
    // Neither counter may move, or a stray end would throw away valid matches.
    EXPECT_EQ(pack->revision, revision);
    EXPECT_EQ(pack->generation, generation);
    EXPECT_EQ(pack->uploads.size(), 1u);
    EXPECT_EQ(duck_texture_pack_end_copy(nullptr, vram.data(), vram.size()), 0);
    EXPECT_EQ(begin(nullptr, vram, 0, 0, 0, 0, 8, 8), 0);
    EXPECT_EQ(duck_texture_pack_begin_copy(pack.get(), 0, 0, 0, 0, 8, 8, nullptr, vram.size()), 0);
}

TEST(DuckPackTracking, CopiesIntoATrackedUploadWithConvertCopiesToWrites) {
    struct Case {
        const char* name;
        std::vector<std::string> config;
        Rect dst;
        int begin_result;
        std::vector<Rect> expected;
        bool rehashed;
    };
    // With the option on, a copy that stays inside the upload keeps it and hashes it again. The
    // copy at (60, 60) covers only the upload's 4 x 4 corner. One allowed split keeps the rest as
    // two pieces, 64 x 60 below and 60 x 4 to the right, 4,080 of 4,096 words; without splits the
    // upload goes.
    const Case cases[] = {
        {"into the middle", {"ConvertCopiesToWrites: true"}, {80, 80, 8, 8}, 1, {{64, 64, 64, 64}}, true},
        {"the whole upload", {"ConvertCopiesToWrites: true"}, {64, 64, 64, 64}, 1, {{64, 64, 64, 64}}, true},
        {"over its edge", {"ConvertCopiesToWrites: true"}, {60, 60, 8, 8}, 1, {}, false},
        {"over its edge with splits",
         {"ConvertCopiesToWrites: true", "MaxVRAMWriteSplits: 1"},
         {60, 60, 8, 8},
         1,
         {{64, 68, 64, 60}, {68, 64, 60, 4}},
         false},
        {"into the middle without the option", {}, {80, 80, 8, 8}, 1, {}, false},
        {"a destination over the VRAM edge",
         {"ConvertCopiesToWrites: true"},
         {1020, 64, 8, 8},
         0,
         {{64, 64, 64, 64}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vram vram;
        vram.fill(0, 0, 1024, 512, 5);
        auto pack = make_pack(one_upload_name(), c.config.empty() ? std::string() : duck_config(c.config));
        ASSERT_EQ(track(pack.get(), vram, 64, 64, 64, 64), 1);
        const uint64_t old_hash = pack->uploads[0].source->hash;
        const uint64_t revision = pack->revision;
        // The source at (300, 300) lies well away from the upload, so only the destination affects
        // it.
        ASSERT_EQ(begin(pack.get(), vram, 300, 300, c.dst.x, c.dst.y, c.dst.w, c.dst.h), c.begin_result);
        // The words move between begin and end, and only if begin accepted the copy.
        if (c.begin_result) vram.copy(300, 300, c.dst.x, c.dst.y, c.dst.w, c.dst.h);
        EXPECT_EQ(duck_texture_pack_end_copy(pack.get(), vram.data(), vram.size()), c.begin_result);
        EXPECT_EQ(upload_rects(*pack), c.expected);
        if (c.begin_result) {
            EXPECT_GT(pack->revision, revision);
        }
        for (const auto& u : pack->uploads) {
            const Rect& r = u.source->rect;
            // Remainders keep the snapshot taken before the copy.
            EXPECT_EQ(u.source->hash, c.rehashed ? vram.hash(r.x, r.y, r.w, r.h) : old_hash);
            if (c.begin_result) {
                // The opposite check shows that the copy really changed the words; without it, an
                // unchanged area would satisfy either hash.
                EXPECT_NE(u.source->hash, c.rehashed ? old_hash : vram.hash(r.x, r.y, r.w, r.h));
            }
            // A split narrows the upload's own rectangle, while its source still describes the
            // full 64 x 64 snapshot.
            EXPECT_EQ(r, (Rect{64, 64, 64, 64}));
        }
        EXPECT_EQ(pack->copy_pending, 0);
        EXPECT_TRUE(pack->copy_updates.empty());
    }
}

TEST(DuckPackTracking, ACopyOverAnUploadWithUndumpedUsesIsRefused) {
    Vram vram;
    auto pack = tracking_pack();
    pack->config.convert_copies_to_writes = true;
    ASSERT_EQ(track(pack.get(), vram, 64, 64, 64, 64), 1);
    duck_test::add_undumpable_usage(*pack, *pack->uploads[0].source);
    // The copy would change the source, so its uses must be dumped first; when that fails, no
    // bracket opens and the upload stays.
    EXPECT_EQ(begin(pack.get(), vram, 0, 0, 80, 80, 8, 8), 0);
    EXPECT_EQ(pack->copy_pending, 0);
    EXPECT_TRUE(pack->copy_updates.empty());
    EXPECT_EQ(pack->uploads.size(), 1u);
}

TEST(DuckPackTracking, ABegunCopyWithoutUploadReplacementsOnlyInvalidates) {
    Vram vram;
    auto pack = std::make_unique<DuckTexturePack>();
    // Accepted, but with nothing to update no bracket opens, so the matching end returns 0.
    EXPECT_EQ(begin(pack.get(), vram, 0, 0, 64, 64, 8, 8), 1);
    EXPECT_EQ(pack->copy_pending, 0);
    EXPECT_EQ(duck_texture_pack_end_copy(pack.get(), vram.data(), vram.size()), 0);
}

}  // namespace
