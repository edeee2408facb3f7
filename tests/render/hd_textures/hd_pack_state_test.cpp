// The "HDT1" tracking record: its bytes, every refusal, and loads that
// replace the tracker only when the record is valid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/render/hd_textures/hd_pack_fixture.h"

using namespace hd_test;

namespace {

// Appends the low 16 bits, low byte first; higher bits are dropped. 1025 still fits and is written
// as 01 04, so out-of-range sizes reach the loader unchanged.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// The low half goes first, which together with put16 gives plain little-endian order: 0xABCD
// becomes CD AB 00 00.
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void put64(std::vector<uint8_t>& b, uint64_t v) {
    put32(b, uint32_t(v));
    put32(b, uint32_t(v >> 32));
}

// One upload as the tests want it written. Nothing is checked here, so invalid values can be put
// in on purpose. The hash may be any number, because the record carries no texture words to
// compare it with.
struct RecUpload {
    uint64_t serial;
    uint32_t hash;
    uint32_t width, height;
    std::vector<hd_pack::Fragment> fragments;
};

// Builds a record byte by byte, independently of the code under test. The header takes 24 bytes,
// an upload 20 and a fragment 12. Version, reserved word and count can be given wrong values; a
// negative count means the real number of uploads.
std::vector<uint8_t> record(uint64_t next_serial, const std::vector<RecUpload>& uploads, uint32_t version = 1,
                            uint32_t reserved = 0, int64_t count = -1) {
    std::vector<uint8_t> b = {'H', 'D', 'T', '1'};
    put32(b, version);
    put64(b, next_serial);
    put32(b, count < 0 ? uint32_t(uploads.size()) : uint32_t(count));
    put32(b, reserved);
    for (const RecUpload& u : uploads) {
        put64(b, u.serial);
        put32(b, u.hash);
        put16(b, u.width);
        put16(b, u.height);
        put32(b, uint32_t(u.fragments.size()));
        // Six 16-bit values per fragment: its place and size in VRAM, then the position in the
        // uploaded image that its top left word came from.
        for (const auto& f : u.fragments) {
            put16(b, f.x);
            put16(b, f.y);
            put16(b, f.w);
            put16(b, f.h);
            put16(b, f.src_x);
            put16(b, f.src_y);
        }
    }
    return b;
}

// Many small fragments of one upload: a 32 x 32 upload cut into columns.
std::vector<hd_pack::Fragment> columns(uint32_t n) {
    std::vector<hd_pack::Fragment> f;
    // Column i sits at x 100 + i and shows source column i, so 32 of them tile columns 100..131 of
    // rows 50..81, touching without overlap.
    for (uint32_t i = 0; i < n; ++i) f.push_back({100 + i, 50, 1, 32, i, 0});
    return f;
}

// Fixture for saving and loading the tracker. The pack is made from dir while the members are
// initialised, so dir has to be declared before it.
class HdPackState : public ::testing::Test {
protected:
    kelvane_test::HdPackFolder dir;
    PackPtr pack = make_pack(dir);
    Vram vram;
    // Uploads and tracks in one step. The result code is not checked; the returned hash starts at
    // 0.
    uint32_t track(int x, int y, int w, int h, uint16_t seed = 1) {
        const auto data = vram.upload(x, y, w, h, seed);
        uint32_t hash = 0;
        hd_texture_pack_track_upload(pack.get(), x, y, unsigned(w), unsigned(h), data.data(), data.size(), &hash);
        return hash;
    }
};

TEST_F(HdPackState, OneSmallUploadSavesFiftySixBytes) {
    const uint32_t hash = track(0, 0, 16, 16);
    const std::vector<uint8_t> bytes = saved(pack.get());
    // The next serial is 2 because the upload took serial 1. The size is 24 for the header, 20 for
    // the upload and 12 for its fragment, 56 in all.
    const std::vector<uint8_t> expected = record(2, {{1, hash, 16, 16, {{0, 0, 16, 16, 0, 0}}}});
    EXPECT_EQ(expected.size(), 56u);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(hd_texture_pack_tracking_state_check(bytes.data(), bytes.size()), 1);
}

TEST_F(HdPackState, EmptyTrackersSaveTheHeaderWithTheirNextSerial) {
    // A null pack saves like a new tracker: no uploads and next serial 1.
    EXPECT_EQ(saved(nullptr), record(1, {}));
    track(0, 0, 4, 4);
    track(0, 0, 4, 4);
    hd_texture_pack_reset_tracking(pack.get());
    const auto bytes = saved(pack.get());
    EXPECT_EQ(bytes.size(), 24u);
    // Serials 1 and 2 were handed out before the reset, so the saved next serial is 3 and not 1.
    EXPECT_EQ(bytes, record(3, {}));
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    uint64_t size = 9;
    // A null for either output is refused with 0.
    EXPECT_EQ(hd_texture_pack_tracking_state_save(pack.get(), nullptr, &size), 0);
    EXPECT_EQ(hd_texture_pack_tracking_state_save(pack.get(), &out, nullptr), 0);
}

TEST_F(HdPackState, AnEmptyRecordEmptiesTheTrackerAndSetsTheNextSerial) {
    track(0, 0, 16, 16);
    track(200, 0, 16, 16);
    const auto empty = record(5, {});
    ASSERT_EQ(hd_texture_pack_tracking_state_load(pack.get(), empty.data(), empty.size()), 1);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack.get()), 0u);
    // With no uploads left the bounding extent has to be empty too, or it would go on describing
    // the two that were replaced.
    EXPECT_EQ(pack->tracked_extent.w, 0u);
    track(0, 0, 8, 8);
    // The serial comes from the record: the tracker had used 1 and 2, but the first upload after
    // the load gets 5.
    EXPECT_NE(upload(pack.get(), 5), nullptr);
    // Without a pack the load still judges the record and returns 1 for a valid one.
    EXPECT_EQ(hd_texture_pack_tracking_state_load(nullptr, empty.data(), empty.size()), 1);
}

TEST_F(HdPackState, InvalidRecordsAreRefusedAndChangeNothing) {
    // The valid starting point: serial 4 is below the next serial 9, and one fragment shows the
    // full 16 x 16 image.
    const RecUpload good{4, 0xABCD, 16, 16, {{0, 0, 16, 16, 0, 0}}};
    // Edits a copy of the valid upload, so a case carries its own change and none from the cases
    // before it.
    auto with = [&](std::function<void(RecUpload&)> edit) {
        RecUpload u = good;
        edit(u);
        return record(9, {u});
    };
    auto trailing = record(9, {good});
    trailing.push_back(0);
    auto bad_magic = record(9, {good});
    bad_magic[3] = '2';
    auto truncated = record(9, {good});
    truncated.pop_back();
    auto cut_header = record(9, {});
    cut_header.pop_back();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Range checks are on position plus size. x 1010 + 16 ends at 1026, past 1024, and y 500 + 16
    // ends at 516, past 512. On the source side 9 + 8 = 17 passes the 16 words of the image.
    const std::vector<Case> cases = {
        {"one trailing byte", trailing},
        {"reserved 1", record(9, {good}, 1, 1)},
        {"version 2", record(9, {good}, 2)},
        {"8193 uploads", record(9, {}, 1, 0, 8193)},
        {"count beyond the bytes", record(9, {}, 1, 0, 1)},
        {"magic", bad_magic},
        {"truncated fragment", truncated},
        {"23 bytes", cut_header},
        {"next serial 0", record(0, {})},
        {"fragment w 0", with([](RecUpload& u) { u.fragments[0].w = 0; })},
        {"fragment h 0", with([](RecUpload& u) { u.fragments[0].h = 0; })},
        {"fragment past x 1024", with([](RecUpload& u) { u.fragments[0].x = 1010; })},
        {"fragment past y 512", with([](RecUpload& u) { u.fragments[0].y = 500; })},
        {"fragment x 1024", with([](RecUpload& u) { u.fragments[0] = {1024, 0, 1, 1, 0, 0}; })},
        {"source past the width", with([](RecUpload& u) { u.fragments[0] = {0, 0, 8, 8, 9, 0}; })},
        {"source past the height", with([](RecUpload& u) { u.fragments[0] = {0, 0, 8, 8, 0, 9}; })},
        {"source x at the width", with([](RecUpload& u) { u.fragments[0] = {0, 0, 1, 1, 16, 0}; })},
        {"no fragment", with([](RecUpload& u) { u.fragments.clear(); })},
        {"serial 0", with([](RecUpload& u) { u.serial = 0; })},
        {"serial equal to the next", with([](RecUpload& u) { u.serial = 9; })},
        {"width 0", with([](RecUpload& u) { u.width = 0; })},
        {"width 1025", with([](RecUpload& u) { u.width = 1025; })},
        {"height 513", with([](RecUpload& u) { u.height = 513; })},
        {"two overlapping fragments",
         with([](RecUpload& u) { u.fragments = {{0, 0, 8, 8, 0, 0}, {7, 7, 8, 8, 7, 7}}; })},
        {"many fragments, the last overlapping",
         with([](RecUpload& u) {
             u.width = 32;
             u.height = 32;
             u.fragments = columns(32);
             // This piece covers columns 120 and 121 of rows 60 and 61, which the tiles already
             // hold. It comes last, so it has to be compared with tiles far back in the list.
             u.fragments.push_back({120, 60, 2, 2, 0, 0});
         })},
        {"two uploads with one serial", record(9, {good, {4, 1, 8, 8, {{100, 100, 8, 8, 0, 0}}}})},
    };
    // One tracked upload gives a refused load something to destroy. On an empty tracker, a load
    // that cleared first and checked later would go unnoticed.
    track(300, 200, 32, 32);
    const auto before = saved(pack.get());
    for (const Case& c : cases) {
        EXPECT_EQ(hd_texture_pack_tracking_state_check(c.bytes.data(), c.bytes.size()), 0) << c.name;
        EXPECT_EQ(hd_texture_pack_tracking_state_load(pack.get(), c.bytes.data(), c.bytes.size()), 0) << c.name;
        // Check, load into a pack and load without a pack must agree on every case.
        EXPECT_EQ(hd_texture_pack_tracking_state_load(nullptr, c.bytes.data(), c.bytes.size()), 0) << c.name;
        EXPECT_EQ(saved(pack.get()), before) << c.name;
    }
    EXPECT_EQ(hd_texture_pack_tracking_state_check(nullptr, 24), 0);
    // Over 8 MiB is refused before anything else is read.
    std::vector<uint8_t> huge = record(9, {});
    huge.resize((8u << 20) + 1);
    EXPECT_EQ(hd_texture_pack_tracking_state_check(huge.data(), huge.size()), 0);
}

TEST_F(HdPackState, ValidRecordsLoadWholeAndSaveBackToTheSameBytes) {
    const std::vector<std::vector<uint8_t>> records = {
        record(9, {{4, 0xABCD, 16, 16, {{0, 0, 16, 16, 0, 0}}}}),
        // Edges of every range: a full-VRAM upload, a 1x1 at the far corner.
        record(100, {{1, 1, 1024, 512, {{0, 0, 1024, 512, 0, 0}}}, {99, 2, 1, 1, {{1023, 511, 1, 1, 0, 0}}}}),
        // Many fragments that only touch.
        record(50, {{7, 3, 32, 32, columns(32)}}),
        // Fragments of different uploads may overlap.
        record(20, {{10, 1, 8, 8, {{10, 10, 8, 8, 0, 0}}}, {3, 2, 8, 8, {{12, 12, 8, 8, 0, 0}, {0, 0, 2, 2, 6, 6}}}}),
    };
    for (const auto& r : records) {
        // Leaves an extra upload in the tracker before the load. If loading merged instead of
        // replacing, it would show up in the saved bytes.
        track(900, 400, 16, 16);
        ASSERT_EQ(hd_texture_pack_tracking_state_check(r.data(), r.size()), 1);
        ASSERT_EQ(hd_texture_pack_tracking_state_load(pack.get(), r.data(), r.size()), 1);
        // Equal bytes also mean equal order: the last record lists serial 10 before serial 3, and
        // saving must not sort them.
        EXPECT_EQ(saved(pack.get()), r);
    }
    // The last record: its uploads only, bounding rectangles from the fragments, indexed.
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack.get()), 2u);
    const hd_pack::Upload* u = upload(pack.get(), 3);
    ASSERT_NE(u, nullptr);
    // The fragments (12, 12, 8, 8) and (0, 0, 2, 2) are bounded by columns and rows 0..19, hence
    // 20 x 20 at the origin, although the upload itself is 8 x 8.
    EXPECT_EQ(std::vector<uint32_t>({u->x, u->y, u->w, u->h}), std::vector<uint32_t>({0, 0, 20, 20}));
    EXPECT_EQ(pack->cells[0], (std::vector<uint64_t>{10, 3}));
    // The next upload cuts the loaded ones like any other.
    track(0, 0, 32, 32);
    // The new upload covers everything the two loaded ones still showed, so both disappear. It
    // takes serial 20, the record's next serial.
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack.get()), 1u);
    EXPECT_NE(upload(pack.get(), 20), nullptr);
}

TEST_F(HdPackState, TrackedStateSurvivesARoundTripIntoAnotherPack) {
    // Wraps at both edges, so the saved state has an upload in four pieces at the corners of VRAM
    // as well as the one with a hole cut below.
    track(1000, 500, 64, 64);
    track(100, 100, 64, 64, 2);
    hd_texture_pack_invalidate(pack.get(), 120, 120, 8, 8);
    const auto bytes = saved(pack.get());
    kelvane_test::HdPackFolder other_dir;
    // The second pack has a texture name of its own, which shows that the tracking state does not
    // depend on what the pack contains.
    PackPtr other = make_pack(other_dir, {"1-1.png"});
    ASSERT_EQ(hd_texture_pack_tracking_state_load(other.get(), bytes.data(), bytes.size()), 1);
    EXPECT_EQ(saved(other.get()), bytes);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(other.get()), 2u);
    // The hole lies inside the second upload, which leaves pieces above, below, left and right of
    // it; the round trip keeps all four.
    EXPECT_EQ(upload(other.get(), 2)->fragments.size(), 4u);
    EXPECT_EQ(other->next_serial, 3u);
}

}  // namespace
