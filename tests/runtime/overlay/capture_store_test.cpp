// The capture store: DMA records, the preserve before a DMA, the capture
// file's text and floor windows, the commit into the latest file and the
// content-addressed history, durable copies and the addendum log.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/cdrom/hash.h"
#include "tests/runtime/overlay/capture_fixture.h"

namespace {

using namespace capture_test;

// ---- DMA records -------------------------------------------------------------------

TEST_F(CaptureTest, ADmaBeforeTheGameStartedIsNotRecordedAndTheFirstAfterActivates) {
    // Recording is switched on here while the game has not started, so the refusal of the first
    // DMA comes from the start flag alone. The same four bytes sent again after the flag is set
    // give one record and make the store active.
    overlay_capture_set_path(latest().c_str());
    overlay_capture_set_enabled(1);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    overlay_capture_on_dma(0x80100000u, 4, bytes);
    EXPECT_EQ(overlay_capture_count(), 0u);
    EXPECT_EQ(overlay_capture_active(), 0);
    EXPECT_EQ(overlay_capture_write_json(), 0u);  // nothing is written before
    g_fntrace_game_started = 1;
    overlay_capture_on_dma(0x80100000u, 4, bytes);
    EXPECT_EQ(overlay_capture_count(), 1u);
    EXPECT_EQ(overlay_capture_active(), 1);
}

// Each call breaks a single condition: the first has a byte to record but capture is off, the
// second runs with capture on but a length of zero. The started flag is set beforehand, so it
// cannot be the cause of either refusal.
TEST_F(CaptureTest, DisabledOrEmptyDmasAreIgnored) {
    overlay_capture_set_path(latest().c_str());
    g_fntrace_game_started = 1;
    const uint8_t b = 7;
    overlay_capture_on_dma(0x80100000u, 1, &b);  // not enabled
    overlay_capture_set_enabled(1);
    overlay_capture_on_dma(0x80100000u, 0, &b);  // empty
    EXPECT_EQ(overlay_capture_count(), 0u);
    EXPECT_EQ(overlay_capture_active(), 0);
}

// Records are keyed by address. The count stays at 2, the one record start() leaves plus this one,
// while the stored bytes and length follow the newest DMA. The CRC of a window larger than the
// record exposes what is stored, since bytes no record covers count as zero.
TEST_F(CaptureTest, RepeatsAreIgnoredAndChangesReplaceTheRecordedCopy) {
    start();
    const uint32_t at = 0x80100000u;
    const uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t b[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    overlay_capture_on_dma(at, 8, a);
    const uint32_t crc_a = overlay_capture_get_region_crc(at, 16);
    uint8_t expect[16] = {};
    std::memcpy(expect, a, 8);
    EXPECT_EQ(crc_a, crc32_compute(expect, 16));
    overlay_capture_on_dma(at, 8, a);  // identical
    EXPECT_EQ(overlay_capture_count(), 2u);
    EXPECT_EQ(overlay_capture_get_region_crc(at, 16), crc_a);
    overlay_capture_on_dma(at, 8, b);  // same address, new bytes
    std::memcpy(expect, b, 8);
    EXPECT_EQ(overlay_capture_get_region_crc(at, 16), crc32_compute(expect, 16));
    // A shorter DMA replaces the whole record and does not patch its front. The window must read
    // 1, 2, 3, 4 and then twelve zeros; if the tail of the former eight bytes survived, offsets 4
    // to 7 would still hold 4, 3, 2, 1.
    overlay_capture_on_dma(at, 4, a);  // new length
    std::memset(expect, 0, sizeof expect);
    std::memcpy(expect, a, 4);
    EXPECT_EQ(overlay_capture_get_region_crc(at, 16), crc32_compute(expect, 16));
    EXPECT_EQ(overlay_capture_count(), 2u);
}

// The window is 0x80100000 to 0x80100007. The record at 0x80100004 fills offsets 4 to 7 with 1, 2,
// 3, 4 and its other four bytes are cut. The record at 0x800FFFFC overlaps offsets 0 to 3, yet it
// contributes nothing because it starts below the window, so those bytes stay zero.
TEST_F(CaptureTest, RegionCrcPlacesRecordsInsideTheWindowAndCutsAtItsEnd) {
    start();
    const uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    overlay_capture_on_dma(0x80100004u, 8, a);  // runs past a window of 8
    overlay_capture_on_dma(0x800FFFFCu, 8, a);  // starts before the window
    uint8_t expect[8] = {};
    std::memcpy(expect + 4, a, 4);
    EXPECT_EQ(overlay_capture_get_region_crc(0x80100000u, 8), crc32_compute(expect, 8));
}

TEST_F(CaptureTest, The4097thDistinctAddressIsIgnored) {
    start();  // one record already
    const uint8_t b = 1;
    // Starting at 1 leaves room for the record start() made: 4095 new addresses, four bytes apart,
    // bring the total to exactly 4096. The last of them is 0x80103FFC, so the address tried next,
    // 0x801FFFFC, is a new one and is dropped without pushing out an older record.
    for (uint32_t i = 1; i < CAPTURE_DMA_RECORDS_MAX; ++i) overlay_capture_on_dma(0x80100000u + i * 4, 1, &b);
    EXPECT_EQ(overlay_capture_count(), 4096u);
    overlay_capture_on_dma(0x80200000u - 4, 1, &b);
    EXPECT_EQ(overlay_capture_count(), 4096u);
    // A known address is still replaced when full.
    const uint8_t c = 2;
    // This address was recorded by the loop at i = 1 with the byte 1. The four-byte window ends
    // before the next record at 0x80100008, so the CRC covers just the replaced byte and three
    // zeros.
    overlay_capture_on_dma(0x80100004u, 1, &c);
    uint8_t expect[4] = {2, 0, 0, 0};
    EXPECT_EQ(overlay_capture_get_region_crc(0x80100004u, 4), crc32_compute(expect, 4));
}

// ---- path and history settings ----------------------------------------------------------

TEST_F(CaptureTest, APathOf768BytesIsRefusedAndOneOf767Accepted) {
    // The two lengths sit on either side of the limit: 767 characters are taken, 768 are refused.
    // A refusal returns 0, reports the length on stderr and leaves the path in force untouched,
    // which is why the default name is still expected after it.
    std::string p767(767, 'a'), p768(768, 'a');
    p767[0] = '/';
    p768[0] = '/';
    testing::internal::CaptureStderr();
    EXPECT_EQ(overlay_capture_set_path(p768.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kelvane: overlay capture path is too long (768 bytes)\n");
    EXPECT_STREQ(overlay_capture_path(), "overlay_captures.json");
    EXPECT_EQ(overlay_capture_set_path(p767.c_str()), 1);
    EXPECT_EQ(std::string(overlay_capture_path()), p767);
    EXPECT_EQ(overlay_capture_set_path(""), 1);
    EXPECT_STREQ(overlay_capture_path(), "overlay_captures.json");
}

// The log takes the folder of the capture path and a fixed leaf name, so caps.json does not appear
// in it. A path without a folder gives "./", and a backslash counts as a separator too. In the
// game name the hyphen stays while the dot, the space and both UTF-8 bytes of the last letter each
// become an underscore, hence three at the end.
TEST_F(CaptureTest, HistoryConfigurationNamesTheGameSessionAndLog) {
    struct Case {
        const char* path;
        const char* game;
        const char* want_game;
        const char* want_log;
    } cases[] = {
        {"/x/y/caps.json", "SLES-123.45 ä", "SLES-123_45___", "/x/y/overlay_captures.addendum.jsonl"},
        {"caps.json", nullptr, "UNKNOWN", "./overlay_captures.addendum.jsonl"},
        {"c:\\w\\caps.json", "", "UNKNOWN", "c:\\w/overlay_captures.addendum.jsonl"},
    };
    for (const Case& c : cases) {
        overlay_capture_set_path(c.path);
        testing::internal::CaptureStdout();
        overlay_capture_configure_history(1, nullptr, c.game);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_STREQ(overlay_capture_game_id(), c.want_game);
        EXPECT_STREQ(overlay_capture_addendum_path(), c.want_log);
        EXPECT_EQ(out, std::string("kelvane: durable overlay capture history enabled (") + c.want_log + ")\n");
    }
    // The capture path is still the one from the last case, so the log stays in that folder even
    // though a separate durable folder is now given. The message names both places.
    testing::internal::CaptureStdout();
    overlay_capture_configure_history(1, "/d", std::string(100, 'g').c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kelvane: durable overlay capture history enabled (c:\\w/overlay_captures.addendum.jsonl; immutable "
              "dir=/d)\n");
    // The 100-character name is cut to 63 characters and the call still succeeds, so two long
    // names that differ only after that point would give the same game id.
    EXPECT_EQ(std::strlen(overlay_capture_game_id()), 63u);
    const std::string session = overlay_capture_session_id();
    // The session id holds the current time and the process id, so its shape is checked instead of
    // its text: eight date digits, a T at index 8, six time digits, then "Z-p" from index 15 and
    // the pid.
    EXPECT_EQ(session.size(), std::strlen("20261219T084400Z-p") + std::to_string(getpid()).size());
    EXPECT_EQ(session.substr(8, 1), "T");
    EXPECT_EQ(session.substr(15), "Z-p" + std::to_string(getpid()));
    testing::internal::CaptureStdout();
    // Switching the history off prints nothing, so the message can be taken as a sign that it was
    // switched on.
    overlay_capture_configure_history(0, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// ---- the capture file --------------------------------------------------------------

TEST_F(CaptureTest, Base64IsStandardWithPadding) {
    // The lengths 1, 2 and 3 cover two, one and no padding characters. The bytes FF FE split into
    // the six-bit values 63, 63 and 56, giving "//4="; this pins the standard alphabet, as the URL
    // variant would write underscores for 63. Inputs are measured with strlen, so none may contain
    // a zero byte.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
    for (const auto& c : cases)
        EXPECT_EQ(capture_base64(reinterpret_cast<const uint8_t*>(c.in), std::strlen(c.in)), c.out) << c.in;
}

TEST_F(CaptureTest, AnEmptyCaptureIsTheBareArray) {
    // Sixteen words of 32 bits hold one bit for each of the 512 pages of 4096 bytes in 2 MiB of
    // RAM. With no page listed and no evidence the writer still emits both brackets, so a reader
    // gets a valid empty JSON array.
    std::vector<uint8_t> ram(0x200000);
    std::vector<uint32_t> zero(DIRTY_PC_BITMAP_WORDS), pages(16);
    const uint32_t* segs[3] = {zero.data(), zero.data(), zero.data()};
    const CaptureImage im{ram.data(), 0x200000, 0x98000, zero.data(), segs, zero.data(), pages.data()};
    EXPECT_EQ(capture_json_text(im), "[\n\n]\n");
}

// A synthetic RAM and evidence set: a two-page overlay with code, entries in
// every segment, a listed page without evidence, and a run at the end of RAM.
TEST_F(CaptureTest, TheCaptureOfASyntheticSetEqualsTheGoldenFile) {
    uint8_t* ram = memory_get_ram_ptr();
    // Both fills depend on the offset, so bytes taken from a shifted position would change the
    // encoded text and no longer match the golden file.
    for (uint32_t i = 0; i < 0x2000; ++i) ram[0xA0000 + i] = uint8_t(i * 7 + 3);
    for (uint32_t i = 0; i < 0x1000; ++i) ram[0x1FF000 + i] = uint8_t(i ^ 0x5A);
    ram[0xA2000] = 0xAB;  // the guard word after the run
    executed(0xA0000);
    executed(0xA0004);
    // This is the last word of the second page, so the evidence reaches right up to the end of the
    // run, next to the guard word at 0xA2000.
    executed(0xA1FFC);
    dispatched(0xA0000, 0);
    dispatched(0xA0000, 1);
    dispatched(0xA1000, 2);
    executed(0x1FFFF0);
    dispatched(0x1FFFF0, 1);
    std::vector<uint32_t> pages(16);
    // A page number selects word pg / 32 and bit pg % 32: page 0xA1 is word 5, bit 1, and page
    // 0x1FF is word 15, bit 31. Page 0xC0 is the one listed with no executed or dispatched address
    // in it.
    for (uint32_t pg : {0xA0u, 0xA1u, 0xC0u, 0x1FFu}) pages[pg >> 5] |= 1u << (pg & 31);
    const uint32_t* segs[3] = {g_dirty_ram_dispatch_seg_bitmap[0], g_dirty_ram_dispatch_seg_bitmap[1],
                               g_dirty_ram_dispatch_seg_bitmap[2]};
    const CaptureImage im{ram, 0x200000, 0x98000, g_dirty_ram_dispatch_pc_bitmap, segs, g_dirty_ram_exec_pc_bitmap,
                          pages.data()};
    const std::string text = capture_json_text(im);
    const std::string golden = slurp(fs::path(KELVANE_SOURCE_DIR) / "tests/runtime/overlay/data/capture_golden.json");
    // An empty golden stops the test here, before the comparison can print the entire capture as a
    // difference.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(text, golden);
}

// A run normally carries the four bytes that follow it: page 0x100 alone gives 4096 + 4 = 4100.
// Pages 0x1FE and 0x1FF join into one run of 8192 bytes that ends at 0x200000, where RAM stops, so
// there is no following word to read and the guard count is 0.
TEST_F(CaptureTest, RunsEndingAtTheLastPageHaveNoGuard) {
    executed(0x1FF000);
    executed(0x1FE000);
    executed(0x100000);
    std::vector<uint32_t> pages(16);
    for (uint32_t pg : {0x100u, 0x1FEu, 0x1FFu}) pages[pg >> 5] |= 1u << (pg & 31);
    const uint32_t* segs[3] = {g_dirty_ram_dispatch_seg_bitmap[0], g_dirty_ram_dispatch_seg_bitmap[1],
                               g_dirty_ram_dispatch_seg_bitmap[2]};
    const CaptureImage im{memory_get_ram_ptr(), 0x200000, 0x98000, g_dirty_ram_dispatch_pc_bitmap, segs,
                          g_dirty_ram_exec_pc_bitmap, pages.data()};
    const std::string text = capture_json_text(im);
    EXPECT_NE(text.find("\"load_addr\": \"0x80100000\",\n    \"size\": 4100,\n    \"guard_bytes\": 4,"),
              std::string::npos);
    EXPECT_NE(text.find("\"load_addr\": \"0x801FE000\",\n    \"size\": 8192,\n    \"guard_bytes\": 0,"),
              std::string::npos);
}

// Entries' load addresses for pages 14 to 17 and 126 to 129, all listed and
// executed, under several floors.
TEST_F(CaptureTest, FloorWindowsSplitRunsAndLeaveResidentCodeOut) {
    // The pages form two blocks, 0xE000 to 0x11FFF and 0x7E000 to 0x81FFF. Floors 0x90000 and
    // 0x98000 leave out all eight. Under the lower floors both blocks appear, split at 0x10000 and
    // at the floor itself: floor 0x7F000 cuts the second block after its first page, while floor
    // 0x8F000 lies above the block and leaves it in one piece.
    struct Case {
        uint32_t floor;
        std::vector<uint32_t> loads;
    } cases[] = {
        {0x98000, {}},
        {0x80000, {0x8000E000, 0x80010000, 0x8007E000, 0x80080000}},
        {0x90000, {}},
        {0x8F000, {0x8000E000, 0x80010000, 0x8007E000}},
        {0x7F000, {0x8000E000, 0x80010000, 0x8007E000, 0x8007F000}},
    };
    std::vector<uint32_t> pages(16);
    for (uint32_t pg : {14u, 15u, 16u, 17u, 126u, 127u, 128u, 129u}) {
        pages[pg >> 5] |= 1u << (pg & 31);
        executed(pg * 4096);
    }
    const uint32_t* segs[3] = {g_dirty_ram_dispatch_seg_bitmap[0], g_dirty_ram_dispatch_seg_bitmap[1],
                               g_dirty_ram_dispatch_seg_bitmap[2]};
    for (const Case& c : cases) {
        const CaptureImage im{memory_get_ram_ptr(), 0x200000, c.floor, g_dirty_ram_dispatch_pc_bitmap, segs,
                              g_dirty_ram_exec_pc_bitmap, pages.data()};
        const std::string text = capture_json_text(im);
        std::vector<uint32_t> loads;
        // The searched key is 14 characters long, so the ten characters after it are the address
        // with its 0x prefix, which stoul accepts in base 16. Addresses are collected in file
        // order, so the comparison also checks the order of the entries.
        for (size_t at = text.find("\"load_addr\": \""); at != std::string::npos;
             at = text.find("\"load_addr\": \"", at + 1))
            loads.push_back(uint32_t(std::stoul(text.substr(at + 14, 10), nullptr, 16)));
        EXPECT_EQ(loads, c.loads) << std::hex << c.floor;
    }
}

// With extend set, the page before and the page after the range are considered as well, and a page
// is listed if code ran in it. At address 0 there is no page before, so the list starts at 0
// without wrapping; an end of 0x300000 is cut to the last RAM page, 0x1FF.
TEST_F(CaptureTest, ExecutedPageListsExtendByOnePageWithinRam) {
    struct Case {
        uint32_t start, end;
        int extend;
        std::vector<uint32_t> want;
    } cases[] = {
        {0x10000, 0x11000, 0, {0x10}},
        {0x10000, 0x11000, 1, {0x0F, 0x10, 0x11}},
        {0x0, 0x1000, 1, {0x0, 0x1}},
        {0x1FF000, 0x300000, 1, {0x1FE, 0x1FF}},
        {0x20000, 0x20000, 1, {}},
    };
    for (uint32_t pg : {0x0u, 0x1u, 0x0Fu, 0x10u, 0x11u, 0x1FEu, 0x1FFu}) executed(pg * 4096 + 8);
    for (const Case& c : cases) {
        // The array is left uninitialised on purpose of the check below: all 512 bits are read
        // back, so the call has to write the sixteen words in full, clear bits included.
        uint32_t pages[16];
        capture_executed_pages(pages, 16, g_dirty_ram_exec_pc_bitmap, 0x200000, c.start, c.end, c.extend);
        std::vector<uint32_t> got;
        for (uint32_t pg = 0; pg < 512; ++pg)
            if ((pages[pg >> 5] >> (pg & 31)) & 1u) got.push_back(pg);
        EXPECT_EQ(got, c.want) << std::hex << c.start;
    }
}

// ---- commits ----------------------------------------------------------------------------

TEST_F(CaptureTest, WritingTheSameCaptureTwiceKeepsOneHistoryFileAndOneLogLine) {
    // The returned value is the FNV-1a hash of the file's exact text, and the history file is
    // named after it in sixteen upper-case hex digits. A repeated commit therefore finds its own
    // file and returns the same hash, adding neither a history file nor a log line.
    start(true);
    executed(0x100000);
    const uint64_t h1 = overlay_capture_write_json();
    ASSERT_NE(h1, 0u);
    const std::string text = slurp(latest());
    EXPECT_EQ(capture_fnv1a64(text.data(), text.size()), h1);
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "%016llX.json", (unsigned long long)h1);
    EXPECT_EQ(slurp(history_dir() / leaf), text);
    EXPECT_EQ(overlay_capture_write_json(), h1);
    EXPECT_EQ(count_files(history_dir()), 1u);
    const auto lines = lines_of(addendum());
    ASSERT_EQ(lines.size(), 1u);
    char fnv[24];
    std::snprintf(fnv, sizeof fnv, "%016llX", (unsigned long long)h1);
    // The log line embeds the capture array itself in compact form, so one line can be read
    // without the capture file. The session id is fetched at run time because it differs between
    // runs.
    EXPECT_EQ(lines[0], std::string("{\"schema\":\"kelvane overlay capture addendum v1\",\"game\":\"SLES-12345\","
                                    "\"session\":\"") +
                            overlay_capture_session_id() + "\",\"sequence\":1,\"reason\":\"shutdown-or-manual\","
                                                           "\"fnv64\":\"" + fnv + "\",\"captures\":" +
                            capture_json_compact(text) + "}");
    // Blanks only inside strings (the schemas).
    EXPECT_EQ(lines[0].find(' ', lines[0].find("\"captures\"")), lines[0].find("kelvane overlay capture v3") + 7);
    EXPECT_EQ(count_files(dir), 3u);  // no temporary file left
}

// The hash picks the name, but the content decides whether a capture is already stored. With
// foreign text under the plain name, the commit writes the capture as "-1"; the next commit reads
// that file, finds equal content and stops there, so no "-2" appears. The returned hash never
// carries the suffix.
TEST_F(CaptureTest, ADifferentCaptureWithTheSameHashTakesTheNextSuffix) {
    start();
    executed(0x100000);
    const uint64_t h = overlay_capture_write_json();
    ASSERT_NE(h, 0u);
    char leaf[32], leaf1[32];
    std::snprintf(leaf, sizeof leaf, "%016llX.json", (unsigned long long)h);
    std::snprintf(leaf1, sizeof leaf1, "%016llX-1.json", (unsigned long long)h);
    const std::string text = slurp(history_dir() / leaf);
    // Another file already holds that name.
    {
        std::ofstream(history_dir() / leaf, std::ios::binary) << "something else";
    }
    EXPECT_EQ(overlay_capture_write_json(), h);
    EXPECT_EQ(slurp(history_dir() / leaf1), text);
    EXPECT_EQ(overlay_capture_write_json(), h);  // found under the suffix
    EXPECT_EQ(count_files(history_dir()), 2u);
}

// A snapshot fixes the evidence at the time it is created: code run at 0x120000 afterwards does
// not enter the older one, so the two hashes differ. The sequence number given at creation, not
// the order of the commits, decides which one may stand in the latest file.
TEST_F(CaptureTest, AnOlderSnapshotNeverReplacesANewerLatestFile) {
    start();
    executed(0x100000);
    CaptureSnapshot* older = capture_snapshot_create(0, 0x200000, 1);
    ASSERT_NE(older, nullptr);
    executed(0x120000);
    CaptureSnapshot* newer = capture_snapshot_create(0, 0x200000, 1);
    ASSERT_NE(newer, nullptr);
    EXPECT_GT(newer->sequence, older->sequence);
    const uint64_t hn = capture_snapshot_commit(newer, "autocap");
    const std::string newest = slurp(latest());
    const uint64_t ho = capture_snapshot_commit(older, "autocap");
    // A commit that leaves the latest file alone still counts as a success, since the capture
    // reached the history, so it returns its hash and not 0.
    EXPECT_NE(ho, 0u);
    EXPECT_NE(ho, hn);
    EXPECT_EQ(slurp(latest()), newest);  // but the older one is in the history
    EXPECT_EQ(count_files(history_dir()), 2u);
    // Committing does not release a snapshot; the caller still owns it and frees it afterwards.
    capture_snapshot_free(older);
    capture_snapshot_free(newer);
}

// A failed durable copy does not fail the commit: the capture is logged as a v1 line without a
// snapshot path. The copy stays owed, so the next write of the same capture tries again and, on
// success, adds a v2 line with sequence 2 that names the copy. A third write finds nothing owed.
TEST_F(CaptureTest, AnUnwritableDurableFolderLogsVersion1AndRetriesUntilItIsWritable) {
    const fs::path durable = dir / "durable";
    {
        std::ofstream(durable) << "a file, not a folder";  // root writes any folder, so block it this way
    }
    start(true, durable.c_str());
    executed(0x100000);
    testing::internal::CaptureStderr();
    const uint64_t h = overlay_capture_write_json();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(h, 0u);
    EXPECT_NE(err.find("kelvane: failed to persist overlay capture snapshot " + durable.string() + "/SLES-12345_"),
              std::string::npos);
    fs::remove(durable);
    fs::create_directory(durable);
    EXPECT_EQ(overlay_capture_write_json(), h);  // the same capture, retried
    EXPECT_EQ(overlay_capture_write_json(), h);  // now recorded: nothing more
    const auto lines = lines_of(addendum());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("{\"schema\":\"kelvane overlay capture addendum v1\"", 0), 0u);
    EXPECT_NE(lines[0].find("\"sequence\":1,"), std::string::npos);
    EXPECT_EQ(lines[1].rfind("{\"schema\":\"kelvane overlay capture addendum v2\"", 0), 0u);
    EXPECT_NE(lines[1].find("\"sequence\":2,"), std::string::npos);
    char name[64];
    // The durable name joins game, session, sequence in four digits and hash. The sequence is 0002
    // because the failed first attempt was logged as number 1, so copy and log line can be matched
    // by number.
    std::snprintf(name, sizeof name, "_0002_%016llX.json", (unsigned long long)h);
    const std::string copy =
        (durable / (std::string("SLES-12345_") + overlay_capture_session_id() + name)).string();
    EXPECT_NE(lines[1].find(",\"snapshot\":\"" + copy + "\"}"), std::string::npos);
    EXPECT_EQ(slurp(copy), slurp(latest()));
}

// A log may end in a line cut short, for example by a killed process. Appending straight to it
// would fuse the new record with the fragment and spoil both; the added newline keeps the damage
// to the one old line.
TEST_F(CaptureTest, ALogWithoutAFinalNewlineGetsOneBeforeTheNextLine) {
    start(true);
    {
        std::ofstream(addendum(), std::ios::binary) << "{\"cut\":";
    }
    executed(0x100000);
    ASSERT_NE(overlay_capture_write_json(), 0u);
    const auto lines = lines_of(addendum());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{\"cut\":");
}

TEST_F(CaptureTest, AWriteKilledMidwayLeavesThePreviousLatestFileWhole) {
    start();
    executed(0x100000);
    ASSERT_NE(overlay_capture_write_json(), 0u);
    const std::string before = slurp(latest());
    // Buffered output is written out before the fork, otherwise the child would inherit a copy of
    // it and could print it a second time.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Bigger captures, again and again, until killed.
        for (uint32_t pg = 0x99; pg < 0x1F0; ++pg) executed(pg * 4096);
        for (uint32_t i = 0;; ++i) {
            // Changing a captured byte on each pass alters the text, so the child has a different
            // capture to commit than on the pass before and keeps replacing the latest file.
            memory_get_ram_ptr()[0x100000] = uint8_t(i);
            overlay_capture_write_json();
        }
    }
    // The delay gives the child time to get into its loop, but the result does not depend on it: a
    // kill before the first replacement leaves the old text, which the checks below accept too.
    usleep(150 * 1000);
    kill(child, SIGKILL);
    int status = 0;
    // Waiting reaps the child and makes sure it is gone before the file is read.
    waitpid(child, &status, 0);
    const std::string after = slurp(latest());
    // Either the old capture or a whole new one, never a cut file.
    ASSERT_GE(after.size(), 4u);
    EXPECT_EQ(after.substr(0, 2), "[\n");
    EXPECT_EQ(after.substr(after.size() - 3), "\n]\n");
    if (after != before) {
        // The child marked many more pages as executed, so a complete capture from it has to be
        // longer than the one-page capture written before the fork.
        EXPECT_GT(after.size(), before.size());
    }
}

// ---- the preserve before a DMA ------------------------------------------------------------

TEST_F(CaptureTest, ADmaOverPagesWithoutExecutedCodePreservesAndClearsNothing) {
    // Executed code is what makes a page worth preserving; a dispatch entry alone is not enough,
    // and its bit survives. The wait comes before the file check so that no background write can
    // still be on its way when the file is found absent.
    start();
    dispatched(0x100000, 1);  // an entry, but nothing executed
    overlay_capture_before_dma(0x80100000u, 0x800);
    overlay_capture_wait_pending();
    EXPECT_FALSE(fs::exists(latest()));
    EXPECT_TRUE(has_bit(g_dirty_ram_dispatch_pc_bitmap, 0x100000));
}

// The bits are already clear when the call returns, before the wait, yet the file still lists
// 0x80100010: the evidence has to be copied before it is cleared. Clearing goes by whole pages, as
// 0x100010 lies in page 0x100 but below the first overwritten byte at 0x100800.
TEST_F(CaptureTest, ADmaOverExecutedCodeIsPreservedInTheBackgroundAndStartsANewEpoch) {
    start();
    executed(0x100010);
    dispatched(0x100010, 1);
    executed(0x102000);  // outside the overwritten range
    overlay_capture_before_dma(0xA0100800u, 0x1000);  // pages 0x100 and 0x101, through KSEG1
    EXPECT_FALSE(has_bit(g_dirty_ram_exec_pc_bitmap, 0x100010));
    EXPECT_FALSE(has_bit(g_dirty_ram_dispatch_pc_bitmap, 0x100010));
    EXPECT_FALSE(has_bit(g_dirty_ram_dispatch_seg_bitmap[1], 0x100010));
    EXPECT_EQ((g_dirty_ram_exec_page_bitmap[0x100 >> 5] >> (0x100 & 31)) & 1u, 0u);
    EXPECT_TRUE(has_bit(g_dirty_ram_exec_pc_bitmap, 0x102000));
    overlay_capture_wait_pending();
    const std::string text = slurp(latest());
    // The range plus one page on each side (0xFF to 0x102) is listed where
    // code ran: 0x100 and 0x102, two entries.
    EXPECT_NE(text.find("\"load_addr\": \"0x80100000\",\n    \"size\": 4100,"), std::string::npos);
    EXPECT_NE(text.find("\"load_addr\": \"0x80102000\",\n    \"size\": 4100,"), std::string::npos);
    EXPECT_NE(text.find("\"executed_pcs\": [\"0x80100010\"]"), std::string::npos);
    EXPECT_NE(text.find("\"kseg0\": [\"0x80100010\"]"), std::string::npos);
}

TEST_F(CaptureTest, APreserveWritesSynchronouslyWhenTheWriterCannotRun) {
    start(true);
    executed(0x100010);
    // Blocking takes effect together with the wait: the wait ends the writer that is already
    // running, and the block keeps the next DMA from starting another.
    overlay_capture_set_writer_blocked_for_test(1);
    overlay_capture_wait_pending();  // the running writer stops
    overlay_capture_before_dma(0x80100000u, 4);
    // No wait is needed before reading the files here, because the fallback commits within the
    // call itself. The log reason tells such a capture apart from one made by the background
    // writer.
    EXPECT_EQ(overlay_capture_preserve_queued(), 0u);
    EXPECT_NE(slurp(latest()).find("\"0x80100010\""), std::string::npos);
    EXPECT_NE(slurp(addendum()).find("\"reason\":\"preserve-sync-fallback\""), std::string::npos);
    EXPECT_FALSE(has_bit(g_dirty_ram_exec_pc_bitmap, 0x100010));
}

// The path is accepted although its folder cannot be created; the problem shows up at the write.
// The evidence is cleared even then, because it describes code the DMA is about to overwrite and
// would otherwise be attributed to the new bytes.
TEST_F(CaptureTest, AFailedSynchronousPreserveIsReportedAndTheEpochStillEnds) {
    start();
    ASSERT_EQ(overlay_capture_set_path((dir / "missing" / "sub" / "c.json").c_str()), 1);
    {
        std::ofstream(dir / "missing") << "a file blocks the folder";
    }
    executed(0x100010);
    overlay_capture_set_writer_blocked_for_test(1);
    overlay_capture_wait_pending();
    testing::internal::CaptureStderr();
    overlay_capture_before_dma(0x80100000u, 4);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("kelvane: ERROR: additive capture history write failed: "), std::string::npos);
    EXPECT_NE(err.find("kelvane: ERROR: could not preserve outgoing overlay evidence; discarding stale epoch\n"),
              std::string::npos);
    EXPECT_FALSE(has_bit(g_dirty_ram_exec_pc_bitmap, 0x100010));
}

// Unlike the synchronous case, the failure happens on the writer's side, after the DMA call has
// returned. The wait must end even though the folder stays blocked, so the snapshot is dropped
// with an error and the queue count falls to 0 instead of holding the stop forever.
TEST_F(CaptureTest, ThePreserveWriterRetriesAFailedNodeAndGivesUpAfterShutdownRetries) {
    start();
    ASSERT_EQ(overlay_capture_set_path((dir / "blocked" / "c.json").c_str()), 1);
    {
        std::ofstream(dir / "blocked") << "a file blocks the folder";
    }
    executed(0x100010);
    testing::internal::CaptureStderr();
    overlay_capture_before_dma(0x80100000u, 4);
    overlay_capture_wait_pending();  // five failed attempts, the last ones while stopping
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("kelvane: ERROR: outgoing overlay snapshot could not be retained after shutdown retries\n"),
              std::string::npos);
    EXPECT_EQ(overlay_capture_preserve_queued(), 0u);
}

}  // namespace
