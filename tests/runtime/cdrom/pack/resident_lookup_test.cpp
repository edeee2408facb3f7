/*
 * Checks what can be asked of a pack once it is prepared: finding bytes by file index or by disc
 * sector, comparing guest RAM with a hash, and reading the event ring and the status list as JSON.
 * The lookup tests prepare a pack from the fixture's spec and compare the answers with the
 * fixture's own copies of the files and sectors. The hash and event tests need no pack and work on
 * guest memory and the shared event ring. Bad indexes, null pointers and short buffers must give
 * null or 0.
 */
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "tests/runtime/cdrom/pack/resident_test_support.h"
#include "tests/support/json_check.h"

using namespace restest;

namespace {

bool valid_json(const std::string& s) { return kelvane_test::json_well_formed(s); }

}  // namespace

TEST_F(PackTest, LookupsByFileAndByLba) {
    PSXResidentPack* p = psx_resident_prepare(&spec);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(4u, psx_resident_file_count(p));
    uint32_t size = 0, pad = 0;
    const uint8_t* c = psx_resident_file(p, 2, &size, &pad);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(9000u, size);
    // The padded size rounds up to whole 2048-byte sectors: 9000 bytes need five, which is 10240.
    EXPECT_EQ(10240u, pad);
    EXPECT_EQ(0, std::memcmp(c, contents[2].data(), 9000));
    EXPECT_EQ(lbas[2], psx_resident_file_lba(p, 2));
    // Four files have indexes 0 to 3, so 4 is the first one out of range.
    EXPECT_EQ(nullptr, psx_resident_file(p, 4, &size, &pad));
    EXPECT_EQ(0u, psx_resident_file_lba(p, 4));
    EXPECT_EQ(nullptr, psx_resident_file(nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(0u, psx_resident_file_count(nullptr));

    // Every sector of every file reads back as the disc holds it.
    for (uint32_t f = 0; f < 4; ++f) {
        // Rounds up to whole sectors: 5000 bytes give 7047 / 2048 = 3, and a 1-byte file still
        // gives 1.
        const uint32_t sectors_of = (uint32_t(contents[f].size()) + 2047) / 2048;
        for (uint32_t s = 0; s < sectors_of; ++s) {
            // 99 is no file's index, so an output that was left unset fails the check below.
            uint32_t which = 99;
            const uint8_t* b = psx_resident_find_lba(p, lbas[f] + s, 2048, &which);
            ASSERT_NE(nullptr, b) << f << "/" << s;
            EXPECT_EQ(0, std::memcmp(b, sectors[lbas[f] + s].data(), 2048)) << f << "/" << s;
            // Files 0 and 1 hold the same bytes and share one blob, so either index is accepted
            // for both.
            EXPECT_TRUE(which == f || (f == 1 && which == 0) || (f == 0 && which == 1)) << which;
        }
    }
    // The length is in bytes and may run up to the padded end of the file: 10240 fits exactly, one
    // more byte does not.
    EXPECT_NE(nullptr, psx_resident_find_lba(p, lbas[2], 10240, nullptr));
    EXPECT_EQ(nullptr, psx_resident_find_lba(p, lbas[2], 10241, nullptr));
    EXPECT_EQ(nullptr, psx_resident_find_lba(p, lbas[2] + 4, 4096, nullptr));  // last sector, two asked
    EXPECT_EQ(nullptr, psx_resident_find_lba(p, 0, 2048, nullptr));            // before the first file
    EXPECT_NE(nullptr, psx_resident_find_lba(p, lbas[3], 2048, nullptr));      // 1 byte, padded to 2048
    EXPECT_EQ(nullptr, psx_resident_find_lba(p, lbas[3], 2049, nullptr));
    EXPECT_EQ(nullptr, psx_resident_find_lba(nullptr, lbas[0], 1, nullptr));
}

TEST_F(PackTest, ARangeRunningIntoTheNextFileIsRefused) {
    PSXResidentPack* p = psx_resident_prepare(&spec);
    ASSERT_NE(nullptr, p);
    // Two files that follow each other on the disc.
    int first = -1;
    // Looks for a file whose padded end is another file's first LBA. The layout comes from the
    // disc image, so the pair is searched for and not assumed.
    for (uint32_t i = 0; i < 4 && first < 0; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            if (lbas[i] + p->files[i].padded / 2048 == lbas[j]) first = int(i);
    ASSERT_GE(first, 0);
    const uint32_t last = lbas[first] + p->files[first].padded / 2048 - 1;
    EXPECT_NE(nullptr, psx_resident_find_lba(p, last, 2048, nullptr));
    EXPECT_NE(nullptr, psx_resident_find_lba(p, last + 1, 2048, nullptr));
    // Each of the two sectors is found alone, but one pointer cannot cover both: files that are
    // neighbours on the disc need not be neighbours in the pack's data.
    EXPECT_EQ(nullptr, psx_resident_find_lba(p, last, 4096, nullptr));
}

TEST_F(PackTest, GuestRangesMatchTheirHashUntilOneByteChanges) {
    const std::vector<uint8_t> a = pattern(600, 3), b = pattern(40, 9);
    for (size_t i = 0; i < a.size(); ++i) psx_write_byte(0x80010000u + uint32_t(i), a[i]);
    for (size_t i = 0; i < b.size(); ++i) psx_write_byte(0x80020000u + uint32_t(i), b[i]);
    // The expected hash covers the ranges' bytes joined in list order, here 600 + 40 = 640 bytes.
    // The empty range between them adds nothing and is not an error.
    std::vector<uint8_t> both(a);
    both.insert(both.end(), b.begin(), b.end());
    const std::string want = sha_hex(both.data(), both.size());
    const PSXResidentRange ranges[] = {
        {0x80010000u, 0x80010000u + 600}, {0x80030000u, 0x80030000u}, {0x80020000u, 0x80020000u + 40}};
    EXPECT_EQ(1, psx_resident_guest_ranges_match(ranges, 3, want.c_str()));
    // The hash text must match exactly: lower-case hex, with nothing after the last digit.
    std::string upper = want;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(0, psx_resident_guest_ranges_match(ranges, 3, upper.c_str()));
    EXPECT_EQ(0, psx_resident_guest_ranges_match(ranges, 3, (want + "0").c_str()));
    EXPECT_EQ(0, psx_resident_guest_ranges_match(ranges, 0, want.c_str()));
    EXPECT_EQ(0, psx_resident_guest_ranges_match(nullptr, 3, want.c_str()));
    EXPECT_EQ(0, psx_resident_guest_ranges_match(ranges, 3, nullptr));
    const PSXResidentRange backwards[] = {{0x80010010u, 0x80010000u}};
    // The hash given is that of no bytes at all, so a reversed range that was treated as empty
    // would match; it must be refused for its order.
    EXPECT_EQ(0, psx_resident_guest_ranges_match(backwards, 1, sha_hex(nullptr, 0).c_str()));
    // Flips a single bit in the middle of the first range.
    psx_write_byte(0x80010000u + 300, uint8_t(a[300] ^ 0x10));
    EXPECT_EQ(0, psx_resident_guest_ranges_match(ranges, 3, want.c_str()));
}

TEST_F(PackTest, EventRingKeepsTheLatest8192) {
    // 8200 events go into 8192 places, so numbers 0 to 7 are overwritten and 8 becomes the oldest.
    // The frame is i / 100, which puts events 8100 to 8199 in frame 81.
    for (uint32_t i = 0; i < 8200; ++i) {
        g_frame_count = i / 100;
        // The call hands back its served flag. The last event gets an empty operation name, which
        // the JSON shows as "?".
        EXPECT_EQ(i & 1 ? 1 : 0, psx_resident_record(i == 8199 ? "" : "read", int32_t(i % 7), i, 2048, int32_t(i & 1)));
    }
    // 8192 entries of roughly 100 bytes each take under 1 MB, so 2 MB holds the whole ring.
    std::vector<char> buf(2 << 20);
    ASSERT_EQ(1, psx_resident_events_json(buf.data(), int32_t(buf.size()), 0, ~0ull, 100000));
    std::string all = buf.data();
    EXPECT_TRUE(valid_json(all));
    EXPECT_EQ(0u, all.find("{\"total\":8200,\"capacity\":8192,\"entries\":[{\"seq\":8,\"frame\":0,"));
    size_t entries = 0;
    for (size_t at = all.find("{\"seq\":"); at != std::string::npos; at = all.find("{\"seq\":", at + 1)) ++entries;
    EXPECT_EQ(8192u, entries);
    EXPECT_NE(std::string::npos, all.find("\"op\":\"?\",\"file\":2,\"lba\":8199,\"bytes\":2048,\"served\":1}]}"));

    // Frame 81 matches 100 events, but the limit is 2: the newest two are kept and still listed
    // oldest first.
    ASSERT_EQ(1, psx_resident_events_json(buf.data(), int32_t(buf.size()), 81, 81, 2));
    EXPECT_EQ("{\"total\":8200,\"capacity\":8192,\"entries\":[{\"seq\":8198,\"frame\":81,\"cycle\":" +
                  std::to_string(psx_get_cycle_count()) +
                  ",\"op\":\"read\",\"file\":1,\"lba\":8198,\"bytes\":2048,\"served\":0},{\"seq\":8199,\"frame\":81,"
                  "\"cycle\":" +
                  std::to_string(psx_get_cycle_count()) +
                  ",\"op\":\"?\",\"file\":2,\"lba\":8199,\"bytes\":2048,\"served\":1}]}",
              std::string(buf.data()));
    // A frame range without events, like a limit of 0 below, succeeds with an empty list, and
    // total still counts everything recorded.
    ASSERT_EQ(1, psx_resident_events_json(buf.data(), int32_t(buf.size()), 500, 600, 10));
    EXPECT_STREQ("{\"total\":8200,\"capacity\":8192,\"entries\":[]}", buf.data());
    ASSERT_EQ(1, psx_resident_events_json(buf.data(), int32_t(buf.size()), 0, ~0ull, 0));
    EXPECT_STREQ("{\"total\":8200,\"capacity\":8192,\"entries\":[]}", buf.data());
    psx_resident_power_on_reset();
    ASSERT_EQ(1, psx_resident_events_json(buf.data(), int32_t(buf.size()), 0, ~0ull, 10));
    EXPECT_STREQ("{\"total\":0,\"capacity\":8192,\"entries\":[]}", buf.data());
    // The frame counter is global, so it is put back for the tests that follow.
    g_frame_count = 0;
}

TEST_F(PackTest, StatusReportEscapesTitlesAndRefusesASmallBuffer) {
    spec.title = "Quote\"And\tTab";
    ASSERT_NE(nullptr, psx_resident_prepare(&spec));
    specs[0].name = "MISSING.BIN";
    // A different title gives a second record, so the report shows the prepared pack and the
    // failed one side by side.
    spec.title = "Second";
    EXPECT_EQ(nullptr, psx_resident_prepare(&spec));
    char buf[4096];
    ASSERT_EQ(1, psx_resident_status_json(buf, sizeof buf));
    const std::string s = buf;
    EXPECT_TRUE(valid_json(s)) << s;
    EXPECT_EQ(0u, s.find("[{\"title\":\"Quote\\\"And\\u0009Tab\",\"format\":\"tex-v1\",\"state\":\"prepared\","
                         "\"error\":\"\",\"path\":\""))
        << s;
    // The shared blob is counted once: 6144 + 10240 + 2048 = 18432 bytes in 3 blobs for 4 files.
    EXPECT_NE(std::string::npos,
              s.find("\"files\":4,\"modified\":0,\"derived\":0,\"blobs\":3,\"bytes\":18432,\"ms\":"));
    EXPECT_NE(std::string::npos,
              s.find("{\"title\":\"Second\",\"format\":\"tex-v1\",\"state\":\"failed\",\"error\":\"MISSING.BIN: not "
                     "found on the disc\",\"path\":"));
    EXPECT_NE(std::string::npos, s.find("\"files\":0,\"modified\":0,\"derived\":0,\"blobs\":0,\"bytes\":0,\"ms\":"));
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(0, psx_resident_status_json(buf, int32_t(s.size())));  // no room for the terminator
    // The first byte is still the filler, so a refused call does not leave the start of a cut-off
    // report behind.
    EXPECT_EQ('x', buf[0]);
    EXPECT_EQ(1, psx_resident_status_json(buf, int32_t(s.size() + 1)));
    EXPECT_EQ(0, psx_resident_status_json(nullptr, 100));
    EXPECT_EQ(0, psx_resident_events_json(buf, 10, 0, 1, 1));
    psx_resident_reset_for_test();
    ASSERT_EQ(1, psx_resident_status_json(buf, sizeof buf));
    EXPECT_STREQ("[]", buf);
}
