// Crafted CHD files: every length and count the reader takes from a file is
// checked before it allocates, so a file never makes it hold more than the
// file's size plus a fixed slack.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/cdrom/chd/chd.h"
#include "runtime/cdrom/image/iso_reader.h"
#include "tests/support/chd_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

namespace {
// Each ISO sector is wrapped as a raw sector under its own index; the crafted options then change
// only how this same track is written.
std::vector<ChdTrackSpec> one_data_track(uint32_t sectors) {
    auto iso = build_iso_sectors(sample_iso_files(), "BOUNDS", sectors);
    ChdTrackSpec t;
    for (uint32_t i = 0; i < iso.size(); ++i) t.sectors.push_back(make_raw_sector(i, iso[i]));
    return {t};
}

struct Outcome {
    bool opened = false;
    bool all_hunks_read = false;
    std::string error;
    uint64_t peak = 0;  // most bytes held beyond what was held before
};

// Opens the file, reads every hunk and closes it, with the reader's allocation counters measured
// around it. A refused open skips the reads but still gets its peak and its leak check.
Outcome open_and_read_everything(const std::string& path) {
    Outcome o;
    // Live bytes are noted before the peak is reset: the counters are not tied to one file, so
    // only the difference belongs to this one.
    const uint64_t before = Kelvane::chd_alloc_live_bytes();
    Kelvane::chd_alloc_reset_peak();
    Kelvane::ChdFile* chd = Kelvane::chd_open_file(path, o.error);
    o.opened = chd != nullptr;
    if (chd) {
        std::vector<uint8_t> hunk(Kelvane::chd_hunk_bytes(chd));
        // A failed hunk clears the flag but does not end the loop, so the peak covers the hunks
        // after it as well.
        o.all_hunks_read = true;
        for (uint32_t h = 0; h < Kelvane::chd_hunk_count(chd); ++h)
            if (!Kelvane::chd_read_hunk(chd, h, hunk.data(), o.error)) o.all_hunks_read = false;
        Kelvane::chd_close_file(chd);
    }
    o.peak = Kelvane::chd_alloc_peak_bytes() - before;
    EXPECT_EQ(before, Kelvane::chd_alloc_live_bytes()) << "the reader gave back what it took";
    return o;
}
}  // namespace

class ChdBounds : public ::testing::Test {
protected:
    void SetUp() override { dir = test_out_dir(); }
    std::string dir;
};

TEST_F(ChdBounds, CraftedLengthsAreRefusedBeforeAnyAllocation) {
    struct Case {
        const char* what;
        ChdWriteOptions options;
        const char* reason;  // part of the refusal
    };
    auto with = [](auto set) {
        ChdWriteOptions o;
        set(o);
        return o;
    };
    const Case cases[] = {
        {"map stream longer than the file", with([](ChdWriteOptions& o) { o.map_stream_bytes_override = 100u << 20; }),
         "hunk map runs past the end of the file"},
        {"hunk length beyond the file", with([](ChdWriteOptions& o) { o.first_hunk_len_override = 100u << 20; }),
         "hunk 0"},
        {"hunk length beyond the codec's worst case", with([](ChdWriteOptions& o) {
             // The 200 KiB of padding makes the file long enough to hold the claimed 100 KiB, so
             // only the codec's bound can refuse the length.
             o.first_hunk_len_override = 100u << 10;
             o.trailing_bytes = 200u << 10;
         }),
         "hunk 0"},
        {"more hunks than a CD holds", with([](ChdWriteOptions& o) {
             // 1,200,000 hunks of 19,584 bytes claim 23,500,800,000 bytes, more than 32 bits hold,
             // hence the uint64_t cast.
             o.logical_bytes_override = uint64_t(1200000) * 19584;
             o.trailing_bytes = 300u << 10;
         }),
         "larger than a CD"},
        {"uncompressed map of more hunks than a CD holds", with([](ChdWriteOptions& o) {
             o.codec = ChdCodec::None;
             o.hunk_bytes = 2448;
             o.logical_bytes_override = uint64_t(20000000) * 2448;
             o.trailing_bytes = 2600u << 10;
         }),
         "larger than a CD"},
        {"uncompressed map beyond the file", with([](ChdWriteOptions& o) {
             o.codec = ChdCodec::None;
             o.hunk_bytes = 2448;
             // 400,000 frames pass the CD limit, unlike the 20,000,000 above, so the missing room
             // for their map entries is what refuses the file.
             o.logical_bytes_override = uint64_t(400000) * 2448;
         }),
         "hunk map runs past the end of the file"},
    };
    const auto tracks = one_data_track(8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/crafted.chd";
        ASSERT_TRUE(write_chd(path, tracks, c.options));
        // Taken from the written file, so padding counts towards the bound and the claimed lengths
        // do not.
        const uint64_t file_size = fs::file_size(path);
        const Outcome o = open_and_read_everything(path);
        // A crafted length may be refused on opening or only when its hunk is read; either will do
        // here.
        EXPECT_FALSE(o.opened && o.all_hunks_read);
        EXPECT_NE(std::string::npos, o.error.find(c.reason)) << o.error;
        EXPECT_LE(o.peak, file_size + Kelvane::k_chd_alloc_slack);
        // The disc reader is held to more: it must refuse in Open, even if the CHD layer gets as
        // far as opening the file.
        PS1::ISOReader reader;
        EXPECT_FALSE(reader.Open(path));
    }
}

// Good files stay within the same bound while every hunk is read.
TEST_F(ChdBounds, GoodFilesStayWithinTheBound) {
    struct Case {
        ChdCodec codec;
        // Every size is a whole number of 2448-byte frames: 19584 is 8 of them.
        uint32_t hunk_bytes;
    } cases[] = {{ChdCodec::Zlib, 19584}, {ChdCodec::Zlib, 2448}, {ChdCodec::Zstd, 2448 * 32},
                 {ChdCodec::Huff, 2448 * 4}, {ChdCodec::None, 2448 * 2}};
    const auto tracks = one_data_track(60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hunk_bytes);
        ChdWriteOptions o;
        o.codec = c.codec;
        o.hunk_bytes = c.hunk_bytes;
        const std::string path = dir + "/good.chd";
        ASSERT_TRUE(write_chd(path, tracks, o));
        const Outcome r = open_and_read_everything(path);
        EXPECT_TRUE(r.opened && r.all_hunks_read) << r.error;
        EXPECT_LE(r.peak, fs::file_size(path) + Kelvane::k_chd_alloc_slack);
    }
    // Ready-made files from the test data are held to the same bound as those written above.
    for (const char* name : {"sample.chd", "sample-cdzl.chd", "sample-cdfl.chd", "sample-none.chd"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(KELVANE_TEST_DATA_DIR) + "/chd/" + name;
        const Outcome r = open_and_read_everything(path);
        EXPECT_TRUE(r.opened && r.all_hunks_read) << r.error;
        EXPECT_LE(r.peak, fs::file_size(path) + Kelvane::k_chd_alloc_slack);
    }
}
