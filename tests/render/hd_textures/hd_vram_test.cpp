// The session's VRAM front door: resets for what cannot be tracked, wrapping
// uploads, the restage list's bounds and its use after a load, copies, and the
// residency record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/state/savestate.h"
#include "tests/render/hd_textures/hd_session_fixture.h"

namespace {

using namespace hd_session_test;
namespace fs = std::filesystem;

// Packs are built from words read out of the fixture's VRAM, so a test chooses which uploads have
// a replacement. hd_uploads() then tells what is tracked and restage_count() what is listed.
class FrontDoor : public SessionTest {
protected:
    // A Hashes.ini pack with a replacement for the CRC of each word list.
    void open_pack(const std::vector<std::vector<uint16_t>>& textures, const char* name = "flat") {
        std::vector<std::string> names;
        for (const auto& t : textures) names.push_back(kelvane_test::hd_key_name(crc(t), 0));
        if (names.empty()) names.push_back(kelvane_test::hd_key_name(0xDEAD, 0));
        const Configured c = configure(dir.flat(name, names), 1, 0);
        ASSERT_EQ(c.result, 1) << c.message;
        ASSERT_NE(current()->hd_pack, nullptr);
    }
    static uint32_t crc(const std::vector<uint16_t>& w) { return hd_texture_crc32_words_le(w.data(), w.size()); }
    // Rows outside, columns inside: the CRC is taken over this flat list, so another order would
    // name a texture the upload never matches.
    std::vector<uint16_t> words(unsigned x, unsigned y, unsigned w, unsigned h) {
        std::vector<uint16_t> out;
        for (unsigned r = 0; r < h; ++r)
            for (unsigned c = 0; c < w; ++c) out.push_back(at(x + c, y + r));
        return out;
    }
    size_t restage_count() const { return current()->restage_rects.size(); }
    // Returns a copy of the record, or an empty vector when the save is refused. The saved buffer
    // belongs to the caller and is released with std::free, not delete.
    std::vector<uint8_t> residency() {
        uint8_t* bytes = nullptr;
        size_t len = 0;
        if (!gpu_hd_textures_residency_save(&bytes, &len)) return {};
        std::vector<uint8_t> out(bytes, bytes + len);
        std::free(bytes);
        return out;
    }
};

TEST_F(FrontDoor, RectanglesTheTrackersCannotDescribeResetAllTracking) {
    struct Case {
        const char* name;
        void (*report)();
        bool resets;
    };
    const Case cases[] = {
        {"upload of all of VRAM", [] { gpu_hd_textures_track_upload(0, 0, 1024, 512); }, true},
        {"invalidate wider than VRAM", [] { gpu_hd_textures_invalidate(0, 0, 1025, 1); }, true},
        {"begin upload taller than VRAM", [] { gpu_hd_textures_begin_upload(0, 0, 1, 513); }, true},
        {"copy of width 0", [] { gpu_hd_textures_begin_copy(0, 0, 100, 100, 0, 16); }, true},
        {"copy taller than VRAM", [] { gpu_hd_textures_begin_copy(0, 0, 100, 100, 16, 513); }, true},
        {"invalidate of width 0 is nothing", [] { gpu_hd_textures_invalidate(0, 256, 0, 16); }, false},
        {"negative height is nothing", [] { gpu_hd_textures_begin_upload(0, 256, 16, -4); }, false},
        {"upload of height 0 is nothing", [] { gpu_hd_textures_track_upload(0, 0, 16, 0); }, false},
        {"invalidate elsewhere", [] { gpu_hd_textures_invalidate(512, 0, 64, 64); }, false},
    };
    fill(0, 256, 16, 16, 4);
    open_pack({words(0, 256, 16, 16)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that resets nothing leaves its upload behind, so each case starts from zero and
        // then tracks exactly one.
        gpu_hd_textures_reset_tracking();
        gpu_hd_textures_track_upload(0, 256, 16, 16);
        ASSERT_EQ(hd_uploads(), 1u);
        c.report();
        // Size zero is judged by call: a copy of width 0 resets, while an invalidate or upload
        // with a zero or negative size is ignored.
        EXPECT_EQ(hd_uploads(), c.resets ? 0u : 1u);
    }
}

TEST_F(FrontDoor, AnUploadAcrossTheRightEdgeWrapsItsColumns) {
    fill(0, 0, 1024, 4, 11);
    // Columns 1000 to 1023 give 24 words and columns 0 to 75 the other 76, all from the same row:
    // the wrap does not step down a line. Four rows make 400 words.
    std::vector<uint16_t> wrapped;
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 1000; c < 1024; ++c) wrapped.push_back(at(c, r));
        for (unsigned c = 0; c < 76; ++c) wrapped.push_back(at(c, r));
    }
    open_pack({wrapped});
    gpu_hd_textures_track_upload(1000, 0, 100, 4);
    ASSERT_EQ(restage_count(), 1u) << "the pack saw the wrapped words";
    const hd_session::RestageRect r = current()->restage_rects[0];
    EXPECT_EQ(r.x, 1000);
    EXPECT_EQ(r.w, 100);
    // Coordinates are reduced before they reach the trackers.
    gpu_hd_textures_track_upload(1000 + 1024, 512, 100, 4);
    // x = 2024 reduces to 1000 and y = 512 to 0, so this is the rectangle already listed and no
    // second entry appears.
    EXPECT_EQ(restage_count(), 1u);
}

TEST_F(FrontDoor, TheRestageListIsBounded) {
    // With one value everywhere, all 1x1 rectangles share a CRC and so do all 1024x511 ones, so
    // two replacements cover every upload below.
    std::fill(vram.begin(), vram.end(), uint16_t(0x1234));
    open_pack({std::vector<uint16_t>(1, 0x1234), std::vector<uint16_t>(size_t(1024) * 511, 0x1234)});
    gpu_hd_textures_track_upload(5, 5, 1, 1);
    gpu_hd_textures_track_upload(5, 5, 1, 1);
    EXPECT_EQ(restage_count(), 1u) << "listed once";
    for (unsigned i = 1; i <= 256; ++i) gpu_hd_textures_track_upload(int(i), 100, 1, 1);
    ASSERT_EQ(restage_count(), 256u);
    EXPECT_EQ(current()->restage_rects.front().y, 100) << "the oldest, at (5, 5), left";
    EXPECT_EQ(current()->restage_rects.front().x, 1);
    EXPECT_EQ(current()->restage_rects.back().x, 256);
    // 511 rows is as tall as a full-width upload can be here, since 1024x512 resets tracking
    // instead. The entry pushes out (1, 100) and leaves x = 2 to 256: 523,264 + 255 = 523,519
    // texels.
    gpu_hd_textures_track_upload(0, 0, 1024, 511);
    EXPECT_EQ(restage_count(), 256u) << "523,264 texels and 255 single ones still fit";
    // A second large rectangle would bring the total past 1,046,528 texels, so the 255 single ones
    // and the first large one all leave.
    gpu_hd_textures_track_upload(0, 1, 1024, 511);
    ASSERT_EQ(restage_count(), 1u);
    EXPECT_EQ(current()->restage_rects[0].y, 1) << "the newest always stays";
    // Resets leave the list alone.
    gpu_hd_textures_reset_tracking();
    EXPECT_EQ(restage_count(), 1u);
}

TEST_F(FrontDoor, RestageRetracksFromTheLoadedVram) {
    fill(0, 256, 16, 16, 21);
    open_pack({words(0, 256, 16, 16)});
    gpu_hd_textures_track_upload(0, 256, 16, 16);
    upload(64, 256, 16, 16, 22);  // no replacement: not listed
    ASSERT_EQ(hd_uploads(), 2u);
    EXPECT_EQ(gpu_hd_textures_restage(), 1);
    // Restage starts tracking over from the list, so the upload at x = 64, tracked but never
    // listed, is lost and the count falls from 2 to 1.
    EXPECT_EQ(hd_uploads(), 1u);
    // A load that brought other words there finds nothing to re-track.
    fill(0, 256, 16, 16, 23);
    gpu_hd_textures_restage();
    EXPECT_EQ(hd_uploads(), 0u);
    // The rectangle stays listed though its words no longer match, so a later restage can try it
    // again.
    EXPECT_EQ(restage_count(), 1u);
}

TEST_F(FrontDoor, ResidencyRecordRoundTripsAndRefusesAnotherPackOrOtherVram) {
    fill(0, 256, 16, 16, 31);
    open_pack({words(0, 256, 16, 16)});
    gpu_hd_textures_track_upload(0, 256, 16, 16);
    const std::vector<uint8_t> rec = residency();
    // Guards the fixed offsets used below: magic at 0, version at 4 with its low byte first, VRAM
    // CRC at 8, pack identity at 12.
    ASSERT_GE(rec.size(), 16u);
    EXPECT_EQ(std::string(rec.begin(), rec.begin() + 4), "PHDR");
    EXPECT_EQ(rec[4], 2);
    EXPECT_EQ(rec[5] | rec[6] | rec[7], 0);

    gpu_hd_textures_reset_tracking();
    ASSERT_EQ(hd_uploads(), 0u);
    EXPECT_EQ(gpu_hd_textures_residency_load(rec.data(), rec.size()), 1);
    EXPECT_EQ(hd_uploads(), 1u);

    struct Case {
        const char* name;
        size_t offset;  // byte changed, or size when cut
        bool cut;
    };
    const Case broken[] = {{"magic", 0, false}, {"version", 4, false}, {"VRAM CRC", 8, false},
                           {"pack identity", 12, false}, {"cut header", 15, true}, {"cut state", rec.size() - 1, true}};
    // One reset is enough for the whole loop: a refused load must leave tracking empty, so the
    // next case starts from zero too.
    gpu_hd_textures_reset_tracking();
    for (const Case& c : broken) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> r = rec;
        if (c.cut) r.resize(c.offset);
        else r[c.offset] ^= 0x40;
        EXPECT_EQ(gpu_hd_textures_residency_load(r.data(), r.size()), 0);
        EXPECT_EQ(hd_uploads(), 0u);
    }

    // Other VRAM under the same pack.
    at(700, 400) ^= 1;
    // The changed word lies far outside the tracked 16x16 rectangle, so the stored CRC must cover
    // VRAM beyond the uploads.
    EXPECT_EQ(gpu_hd_textures_residency_load(rec.data(), rec.size()), 0);
    at(700, 400) ^= 1;
    // Another pack.
    open_pack({words(0, 256, 16, 16), std::vector<uint16_t>(4, 7)}, "other");
    // This pack still has the replacement for the same words and one more besides, so a matching
    // texture is not enough.
    EXPECT_EQ(gpu_hd_textures_residency_load(rec.data(), rec.size()), 0);
    EXPECT_EQ(hd_uploads(), 0u);
}

TEST_F(FrontDoor, ResidencyNeedsAHashesIniPackAndBothOutputs) {
    // Junk in both outputs shows that a refused save still clears them to null and 0.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
    size_t len = 9;
    EXPECT_EQ(gpu_hd_textures_residency_save(&bytes, &len), 0) << "no session";
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(len, 0u);
    ASSERT_EQ(configure(dir.folder("duck"), 1, 0).result, 1);
    EXPECT_EQ(gpu_hd_textures_residency_save(&bytes, &len), 0) << "DuckStation layout only";
    EXPECT_EQ(gpu_hd_textures_residency_save(&bytes, nullptr), 0);
    const uint8_t junk[16] = {'P', 'H', 'D', 'R', 2};
    EXPECT_EQ(gpu_hd_textures_residency_load(junk, sizeof junk), 0);
}

TEST_F(FrontDoor, CopiesAreTakenOverByTheDuckStationPack) {
    struct Case {
        const char* config;
        size_t after_begin, after_end;
    };
    // Converted copies come back re-captured at the destination.
    const Case cases[] = {{"", 1, 1}, {"ConvertCopiesToWrites: true", 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        kelvane_test::HdPackFolder d;
        const fs::path root = d.duck("pack", {}, c.config[0] ? kelvane_test::duck_config({c.config}) : "");
        ASSERT_EQ(configure(root, 0, 1).result, 1);
        upload(640, 0, 8, 32, 41);
        upload(704, 0, 8, 32, 42);
        ASSERT_EQ(duck_uploads(), 2u);
        gpu_hd_textures_begin_copy(704, 0, 640, 0, 8, 32);
        EXPECT_TRUE(current()->copy_open);
        EXPECT_EQ(duck_uploads(), c.after_begin) << "the destination's upload is gone";
        // The session only watches the copy; the test moves the words itself. This must happen
        // between begin and end, because a converted copy is captured from the destination as it
        // then stands.
        for (unsigned r = 0; r < 32; ++r)
            for (unsigned col = 0; col < 8; ++col) at(640 + col, r) = at(704 + col, r);
        gpu_hd_textures_end_copy();
        EXPECT_FALSE(current()->copy_open);
        EXPECT_EQ(duck_uploads(), c.after_end);
        // An end without a begin does nothing.
        gpu_hd_textures_end_copy();
        EXPECT_EQ(duck_uploads(), c.after_end);
        gpu_hd_textures_shutdown();
    }
}

TEST_F(FrontDoor, BindingVramKeepsTrackingAndSettingItResets) {
    fill(0, 256, 16, 16, 51);
    open_pack({words(0, 256, 16, 16)});
    gpu_hd_textures_track_upload(0, 256, 16, 16);
    // The same words at another address: binding only swaps the pointer, so tracking holds.
    // Setting drops it even though the words are again the same.
    std::vector<uint16_t> copy = vram;
    gpu_hd_textures_bind_vram(copy.data());
    EXPECT_EQ(hd_uploads(), 1u);
    EXPECT_EQ(hd_session::g_hd.native_vram, copy.data());
    gpu_hd_textures_set_vram(vram.data());
    EXPECT_EQ(hd_uploads(), 0u);
    // Without VRAM nothing is tracked.
    gpu_hd_textures_bind_vram(nullptr);
    gpu_hd_textures_track_upload(0, 256, 16, 16);
    EXPECT_EQ(hd_uploads(), 0u);
}

}  // namespace
