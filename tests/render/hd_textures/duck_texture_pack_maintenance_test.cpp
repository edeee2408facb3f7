// Keeping DuckStation-layout tracking true when VRAM changes: wrapped
// invalidation, split limits, selective cache invalidation, page sources and
// their palette lines, reset, and carrying tracking into a reloaded pack.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/render/hd_textures/duck_vram_fixture.h"

namespace {

using duck_pack::Rect;
using duck_test::make_pack;
using duck_test::tracking_pack;
using duck_test::upload_rects;
using duck_test::Vram;
using kelvane_test::duck_config;
using kelvane_test::duck_name;
using kelvane_test::duck_upload_key;

// Narrows a Rect for the fixture's function of the same name. The ASSERT returns from this helper
// alone, so a test continues after a failed upload.
void track(DuckTexturePack* pack, const Vram& vram, Rect r) {
    ASSERT_EQ(duck_test::track(pack, vram, uint16_t(r.x), uint16_t(r.y), uint16_t(r.w), uint16_t(r.h)), 1);
}

// Compares the top-left corner and not the covered area, so a remainder that keeps its upload's
// corner still counts as tracked.
bool tracked_at(const DuckTexturePack& pack, unsigned x, unsigned y) {
    for (const auto& u : pack.uploads)
        if (u.rect.x == x && u.rect.y == y) return true;
    return false;
}

TEST(DuckPackMaintenance, AWriteOverTheCornerWrapsIntoFourPieces) {
    struct Probe {
        unsigned x, y;
        bool overwritten;
    };
    // The corners of (1000, 500, 24, 12), (0, 500, 24, 12), (1000, 0, 24, 8)
    // and (0, 0, 24, 8), and the words just outside them.
    const Probe probes[] = {
        {1000, 500, true}, {1023, 511, true}, {0, 500, true},     {23, 511, true},   {1000, 0, true},
        {1023, 7, true},   {0, 0, true},      {23, 7, true},      {999, 500, false}, {1000, 499, false},
        {24, 500, false},  {0, 499, false},   {999, 0, false},    {1000, 8, false},  {24, 0, false},
        {0, 8, false},     {23, 8, false},    {1023, 499, false},
    };
    Vram vram;
    auto pack = tracking_pack();
    // Uploads of a single word cannot be split, so each probe is either dropped whole or left
    // untouched.
    for (const Probe& p : probes) track(pack.get(), vram, Rect{p.x, p.y, 1, 1});
    const uint64_t revision = pack->revision;
    // The start lies one full VRAM size too far and wraps to (1000, 500). The 48 columns become
    // 1000 to 1023 and 0 to 23, the 20 rows 500 to 511 and 0 to 7. All four pieces count as one
    // change, so the revision moves once.
    duck_texture_pack_invalidate(pack.get(), 1000 + 1024, 500 + 512, 48, 20);
    EXPECT_EQ(pack->revision, revision + 1);
    for (const Probe& p : probes) EXPECT_EQ(tracked_at(*pack, p.x, p.y), !p.overwritten) << p.x << "," << p.y;
    // The dropped snapshots are freed.
    EXPECT_EQ(pack->pending_sources.size(), pack->uploads.size());
    // A snapshot takes two bytes per word. Of the 18 probes 8 are overwritten, so 10 sources and
    // 20 bytes remain.
    EXPECT_EQ(pack->captured_bytes, 2u * pack->uploads.size());
}

TEST(DuckPackMaintenance, OversizedWritesResetAndEmptyOnesDoNothing) {
    struct Case {
        const char* name;
        uint16_t w, h;
        bool reset;
    };
    // The oversized writes start at (0, 0) and do not touch the upload at (600, 300), so losing it
    // shows a full reset. A write of 1024 x 512 is within the limits and empties the list by
    // covering everything.
    const Case cases[] = {
        {"w 1025", 1025, 1, true},          {"h 513", 1, 513, true}, {"w 0", 0, 8, false}, {"h 0", 8, 0, false},
        {"w 1024 h 512", 1024, 512, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vram vram;
        auto pack = tracking_pack();
        track(pack.get(), vram, Rect{600, 300, 8, 8});
        const uint64_t revision = pack->revision;
        duck_texture_pack_invalidate(pack.get(), 0, 0, c.w, c.h);
        const bool emptied = pack->uploads.empty();
        EXPECT_EQ(emptied, c.reset || (c.w && c.h));
        EXPECT_EQ(pack->pending_sources.empty(), emptied);
        EXPECT_EQ(pack->revision, revision + (emptied ? 1 : 0));
    }
    duck_texture_pack_invalidate(nullptr, 0, 0, 8, 8);
}

// Follows one upload through repeated cuts. A write leaves up to four remainders, each with one
// split more than the piece it came from, and a piece that has used up its splits is dropped whole
// at the next partial write.
TEST(DuckPackMaintenance, SplitLimitsCutRemaindersUntilTheLimit) {
    Vram vram;
    auto pack =
        make_pack({duck_name(duck_upload_key(DUCK_TEXTURE_C16, 1, 1, 1))}, duck_config({"MaxVRAMWriteSplits: 2"}));
    track(pack.get(), vram, Rect{0, 0, 64, 64});
    duck_texture_pack_invalidate(pack.get(), 10, 20, 1, 1);
    // The order is top, bottom, left, right. The top and bottom parts keep the full width, and the
    // side parts fill the written row: 10 words before column 10 and 64 - 11 = 53 after it.
    EXPECT_EQ(upload_rects(*pack),
              (std::vector<Rect>{{0, 0, 64, 20}, {0, 21, 64, 43}, {0, 20, 10, 1}, {11, 20, 53, 1}}));
    for (const auto& u : pack->uploads) {
        EXPECT_EQ(u.splits, 1u);
        // The remainders share the snapshot taken at upload time, so a split neither copies pixels
        // nor adds a pending source.
        EXPECT_EQ(u.source, pack->uploads[0].source);
    }
    EXPECT_EQ(pack->pending_sources.size(), 1u);

    duck_texture_pack_invalidate(pack.get(), 5, 5, 1, 1);  // into the top remainder
    // The four new pieces take the place of the one that was cut, ahead of the untouched ones.
    // That is why index 0 has two splits and index 4 still has one.
    EXPECT_EQ(upload_rects(*pack), (std::vector<Rect>{{0, 0, 64, 5},
                                                      {0, 6, 64, 14},
                                                      {0, 5, 5, 1},
                                                      {6, 5, 58, 1},
                                                      {0, 21, 64, 43},
                                                      {0, 20, 10, 1},
                                                      {11, 20, 53, 1}}));
    EXPECT_EQ(pack->uploads[0].splits, 2u);
    EXPECT_EQ(pack->uploads[4].splits, 1u);

    duck_texture_pack_invalidate(pack.get(), 7, 2, 1, 1);  // a third cut drops the piece
    EXPECT_FALSE(tracked_at(*pack, 0, 0));
    // The piece at the limit disappears with no remainders, taking the list from 7 to 6 although
    // one word was written.
    EXPECT_EQ(pack->uploads.size(), 6u);

    // A write that covers an upload exactly removes it whatever the limit.
    duck_texture_pack_invalidate(pack.get(), 0, 21, 64, 43);
    EXPECT_FALSE(tracked_at(*pack, 0, 21));
    EXPECT_EQ(pack->uploads.size(), 5u);

    // Without the configured split limit the first partial write drops the upload, and its
    // snapshot goes as well because no piece refers to it any more.
    auto plain = tracking_pack();
    track(plain.get(), vram, Rect{0, 0, 64, 64});
    duck_texture_pack_invalidate(plain.get(), 10, 20, 1, 1);
    EXPECT_TRUE(plain->uploads.empty());
    EXPECT_TRUE(plain->pending_sources.empty());
}

TEST(DuckPackMaintenance, CachedMatchesGoStaleOnlyWhereVramChanged) {
    Vram vram;
    auto pack = tracking_pack();
    track(pack.get(), vram, Rect{600, 300, 8, 8});
    // A C16 draw on the page at (512, 0) marks its four 64-word pages; a P4
    // palette at (64, 480) marks its cell row.
    duck_test::match(pack.get(), duck_test::draw(vram, 512, 0, DUCK_TEXTURE_C16, 0, 15, 0, 15));
    duck_test::match(pack.get(), duck_test::draw(vram, 832, 256, DUCK_TEXTURE_P4, 0, 15, 0, 15, 64, 480));
    // Page bits count 64-word columns, with 16 added for the lower half. Column 512 / 64 = 8
    // starts the four pages of the 15-bit draw, and 832 / 64 = 13 in the lower half is the one
    // page of the 4-bit draw.
    ASSERT_EQ(pack->page_usage, 0xFu << 8 | 1u << (16 + 13));
    // Palette cells are 16 lines high and 32 words wide: 480 / 16 = 30 selects the row and 64 / 32
    // = 2 the bit.
    ASSERT_EQ(pack->clut_usage[30], 1u << 2);

    struct Case {
        const char* name;
        Rect write;
        bool revision_moves;
        int page;  // -1: none
        int row;   // -1: none
        bool cleared;
    };
    // The cases share one pack, and the upload case goes last because it wipes the usage marks the
    // others depend on. A write to the palette at (70, 481) moves palette row 30 and also page 17,
    // from 70 / 64 = 1 plus 16. A write at column 200 falls in cell 6, which is unmarked.
    const Case cases[] = {
        {"untouched VRAM", {0, 0, 16, 16}, false, -1, -1, false},
        {"a sampled page", {700, 10, 1, 1}, true, 10, -1, false},
        {"an unsampled page beside it", {300, 10, 1, 1}, false, -1, -1, false},
        {"the palette row", {70, 481, 1, 1}, true, 17, 30, false},
        {"the palette row, another column", {200, 481, 1, 1}, false, -1, -1, false},
        {"an upload", {604, 304, 1, 1}, true, -1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t revision = pack->revision;
        const uint32_t generation = pack->generation, epoch = pack->cache_epoch;
        uint32_t pages[32], rows[32];
        // The counters are copied before the write so the loop below can show that just the
        // expected page and row moved, by exactly one.
        std::memcpy(pages, pack->page_generation, sizeof pages);
        std::memcpy(rows, pack->clut_generation, sizeof rows);
        duck_texture_pack_invalidate(pack.get(), c.write.x, c.write.y, uint16_t(c.write.w), uint16_t(c.write.h));
        EXPECT_EQ(pack->revision, revision + (c.revision_moves ? 1 : 0));
        EXPECT_EQ(pack->generation, generation + (c.cleared ? 1 : 0));
        EXPECT_EQ(pack->cache_epoch, epoch + (c.cleared ? 1 : 0));
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(pack->page_generation[i / 16][i % 16], pages[i] + (i == c.page ? 1 : 0)) << i;
            EXPECT_EQ(pack->clut_generation[i], rows[i] + (i == c.row ? 1 : 0)) << i;
        }
        if (c.cleared) {
            EXPECT_EQ(pack->page_usage, 0u);
        }
    }
}

// A page source as the dump writer keeps one, with a usage on a palette line.
void add_page_source(DuckTexturePack& pack, const Vram& vram, Rect page, uint16_t clut_x, uint16_t clut_y) {
    auto source = duck_pack::capture_source(pack, page, vram.data(), true);
    ASSERT_TRUE(source);
    duck_pack::Observation o{};
    o.count = 16;
    o.clut_x = clut_x;
    o.clut_y = clut_y;
    source->usages.push_back(o);
    pack.page_sources.push_back(duck_pack::PageSource{source, DUCK_TEXTURE_P4, clut_x, clut_y});
}

TEST(DuckPackMaintenance, AWriteOverAPaletteLineInUseDropsThePageSource) {
    Vram vram;
    auto pack = tracking_pack();
    add_page_source(*pack, vram, Rect{640, 0, 64, 256}, 512, 300);
    // This usage makes finalising fail, which shows what happens to a source that is dropped from
    // the page list but could not be dumped.
    duck_test::add_undumpable_usage(*pack, *pack->page_sources.back().source);
    const uint64_t revision = pack->revision;
    duck_texture_pack_invalidate(pack.get(), 530, 301, 8, 8);  // beside the line
    EXPECT_EQ(pack->page_sources.size(), 1u);
    EXPECT_EQ(pack->revision, revision);
    duck_texture_pack_invalidate(pack.get(), 520, 300, 1, 1);
    EXPECT_TRUE(pack->page_sources.empty());
    EXPECT_EQ(pack->revision, revision + 1);
    // Its usage cannot be dumped, so the source stays queued.
    EXPECT_EQ(pack->pending_sources.size(), 1u);
    EXPECT_EQ(pack->last_error, duck_test::k_failed_dump);

    // Emptying the usages removes the reason the earlier source was kept. The new page source also
    // gets none, so the next write can release both and bring the captured bytes to zero.
    pack->pending_sources.front()->usages.clear();
    add_page_source(*pack, vram, Rect{640, 0, 64, 256}, 512, 300);
    pack->page_sources.back().source->usages.clear();
    duck_texture_pack_invalidate(pack.get(), 700, 255, 1, 1);  // the page itself
    EXPECT_TRUE(pack->page_sources.empty());
    EXPECT_TRUE(pack->pending_sources.empty());
    EXPECT_EQ(pack->captured_bytes, 0u);
}

TEST(DuckPackMaintenance, ResetForgetsTrackingButKeepsSourcesWhoseDumpsFailed) {
    Vram vram;
    auto pack = tracking_pack();
    track(pack.get(), vram, Rect{0, 0, 16, 16});
    track(pack.get(), vram, Rect{64, 0, 16, 16});
    // A copy is left open on purpose, so that the reset has a pending one to cancel.
    ASSERT_EQ(duck_texture_pack_begin_copy(pack.get(), 0, 0, 200, 200, 4, 4, vram.data(), vram.size()), 1);
    const uint64_t revision = pack->revision;
    const uint32_t generation = pack->generation;
    duck_texture_pack_reset_tracking(pack.get());
    EXPECT_TRUE(pack->uploads.empty());
    EXPECT_TRUE(pack->pending_sources.empty());
    EXPECT_EQ(pack->captured_bytes, 0u);
    EXPECT_EQ(pack->copy_pending, 0);
    EXPECT_EQ(pack->revision, revision + 1);
    EXPECT_EQ(pack->generation, generation + 1);

    track(pack.get(), vram, Rect{0, 0, 16, 16});
    duck_test::add_undumpable_usage(*pack, *pack->uploads[0].source);
    duck_texture_pack_reset_tracking(pack.get());
    EXPECT_TRUE(pack->uploads.empty());
    // The upload entry is gone, but the source stays queued because its dump failed, and its 512
    // bytes stay charged to the capture budget.
    EXPECT_EQ(pack->pending_sources.size(), 1u);
    EXPECT_EQ(pack->captured_bytes, 2u * 16 * 16);
    duck_texture_pack_reset_tracking(nullptr);
}

TEST(DuckPackMaintenance, TrackingCarriesOverIntoAReloadedPack) {
    Vram vram;
    vram.fill(0, 0, 1024, 512, 11);
    auto src = tracking_pack(4);
    track(src.get(), vram, Rect{0, 0, 64, 64});
    // Cutting one upload gives four entries with one source, so the copy has to preserve sharing
    // and not just duplicate each entry.
    duck_texture_pack_invalidate(src.get(), 10, 10, 1, 1);  // four pieces of one source
    track(src.get(), vram, Rect{128, 0, 16, 16});
    add_page_source(*src, vram, Rect{640, 0, 64, 256}, 512, 300);
    src->root = "/packs/a";

    EXPECT_EQ(duck_texture_pack_copy_tracking(src.get(), src.get()), 1);
    EXPECT_EQ(duck_texture_pack_copy_tracking(nullptr, src.get()), 0);
    EXPECT_EQ(duck_texture_pack_copy_tracking(src.get(), nullptr), 0);

    auto small = tracking_pack();
    track(small.get(), vram, Rect{500, 500, 2, 2});
    // One byte less than needed makes the copy fail before it changes anything: the target keeps
    // its own upload, its source and its revision.
    small->source_budget_bytes = src->captured_bytes - 1;
    const uint64_t small_revision = small->revision;
    EXPECT_EQ(duck_texture_pack_copy_tracking(small.get(), src.get()), 0);
    EXPECT_EQ(upload_rects(*small), (std::vector<Rect>{{500, 500, 2, 2}}));
    EXPECT_EQ(small->revision, small_revision);
    EXPECT_EQ(small->pending_sources.size(), 1u);

    // Another root: the clone's usages still need dumping there.
    auto dst = tracking_pack();
    dst->root = "/packs/b";
    track(dst.get(), vram, Rect{500, 500, 2, 2});
    const uint64_t revision = dst->revision;
    ASSERT_EQ(duck_texture_pack_copy_tracking(dst.get(), src.get()), 1);
    // A successful copy replaces what the target tracked, so its own upload at (500, 500) is gone.
    EXPECT_EQ(upload_rects(*dst), upload_rects(*src));
    EXPECT_EQ(dst->pending_sources.size(), 3u);  // the 64 x 64 source once
    EXPECT_EQ(dst->captured_bytes, src->captured_bytes);
    // The page source's usage was never counted in the original pack, so this 1 shows the copy
    // counts the records it takes over.
    EXPECT_EQ(dst->usage_records, 1u);
    EXPECT_EQ(dst->revision, revision + 1);
    // Entries 0 to 3 are the pieces of the cut upload, and they share one source in the copy as
    // they did in the original.
    EXPECT_EQ(dst->uploads[0].source, dst->uploads[3].source);
    for (size_t i = 0; i < dst->uploads.size(); ++i) {
        // Sources are cloned rather than shared between packs, and each clone points to its new
        // pack, so it does not depend on the old one.
        EXPECT_NE(dst->uploads[i].source, src->uploads[i].source);
        EXPECT_EQ(dst->uploads[i].source->pack, dst.get());
        EXPECT_EQ(dst->uploads[i].source->hash, src->uploads[i].source->hash);
        EXPECT_EQ(dst->uploads[i].splits, src->uploads[i].splits);
    }
    ASSERT_EQ(dst->page_sources.size(), 1u);
    // Marked dirty on the clone because the roots differ; the original's flag is left at 0, as the
    // last check shows.
    EXPECT_EQ(dst->page_sources[0].source->dirty, 1);
    EXPECT_EQ(dst->page_sources[0].source->pixels, src->page_sources[0].source->pixels);
    EXPECT_EQ(dst->page_sources[0].clut_x, 512);
    EXPECT_EQ(src->page_sources[0].source->dirty, 0);
}

}  // namespace
