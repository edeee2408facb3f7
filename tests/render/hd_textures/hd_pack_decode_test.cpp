// The pack's decode cache: requests, leases, the budget and eviction, the
// queue limit, failures, preloading, and stopping the worker.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/texture_image.h"
#include "tests/render/hd_textures/hd_pack_fixture.h"
#include "tests/support/texture_image_writer.h"

using namespace hd_test;
using kelvane_test::hd_key_name;

namespace {

// Writes image files into a folder, builds a pack from it and drives the pack through its C
// functions, while a worker thread decodes in the background. Requests and acquires answer 1 for
// ready, 0 for not yet and -1 for refused or failed, so the tests poll with settle and probe with
// ready. Where a test reads the cache map itself, it holds the decode mutex, because the worker
// shares that map. The decoder and preload thread counters take no pack, so tests compare them
// with an earlier reading rather than with fixed totals.
std::string as_text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class HdPackDecode : public ::testing::Test {
protected:
    kelvane_test::HdPackFolder dir;
    // Declared after the folder, so it is destroyed first and the pack's worker has stopped before
    // the folder object goes.
    PackPtr pack;

    // Images keyed (i + 1, 0) for i = 0..count-1, each side x side pixels.
    void open(int count, int side, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& extra = {}) {
        // Key k holds test_rgba(side, side, k - 1), so key 1 has the pixels made with 0. A test
        // that compares pixels has to apply the same shift.
        for (int i = 0; i < count; ++i)
            dir.file("pack/" + hd_key_name(uint32_t(i + 1), 0),
                     as_text(kelvane_test::png_rgba(kelvane_test::test_rgba(side, side, uint32_t(i)), side, side)));
        // Extra files go in byte for byte under the given names, which lets a test add broken
        // images or two spellings of one key.
        for (const auto& [name, bytes] : extra) dir.file("pack/" + name, as_text(bytes));
        HdTexturePack* p = nullptr;
        char error[256];
        // A fatal gtest assertion returns from the function it stands in, so open has to return
        // void.
        ASSERT_EQ(hd_texture_pack_create((dir.path() / "pack").string().c_str(), &p, error, sizeof error), 1) << error;
        pack.reset(p);
    }
    // Asks until the answer is not "pending", within a generous deadline.
    int settle(uint32_t texture, uint32_t palette = 0) {
        // The steady clock keeps the deadline independent of changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            // Each poll is a full request. The first one queues the image, and later ones queue it
            // again if the queue had no room before, which the queue limit test relies on.
            const int r = hd_texture_pack_request_decode(pack.get(), texture, palette);
            // On a timeout this returns 0, so a caller expecting 1 or -1 fails instead of hanging.
            if (r != 0 || std::chrono::steady_clock::now() > deadline) return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Probes by acquiring, which does not start a decode but does count as a use for eviction
    // order. The release runs whatever the result, so acquire has to write px even when it has
    // nothing to lease.
    bool ready(uint32_t texture) {
        HdTexturePixels px;
        const int r = hd_texture_pack_acquire_decoded(pack.get(), texture, 0, &px);
        hd_texture_pixels_release(&px);
        return r == 1;
    }
    // Counts entries in every state, waiting and failed ones included, not just decoded images.
    size_t items() {
        std::lock_guard<std::mutex> lock(pack->decode.mutex);
        return pack->decode.items.size();
    }
};

TEST_F(HdPackDecode, ARequestedImageIsDecodedAndLeased) {
    // Key 0x77 is an empty file. The names 78-0 and 78-00 both parse to key 0x78, which makes that
    // key a duplicate.
    open(2, 16, {{"77-0.png", {}}, {"78-0.png", {}}, {"78-00.png", {}}});
    HdTexturePixels px;
    // Filled with a pattern so that a field the call leaves unwritten shows up in the checks
    // below.
    std::memset(&px, 0xAB, sizeof px);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack.get(), 1, 0, &px), 0);  // never asked for
    EXPECT_EQ(px.pixels, nullptr);
    // The first request only queues the image, so it answers pending; the result comes from a
    // later call.
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), 1, 0), 0);
    EXPECT_EQ(settle(1), 1);
    ASSERT_EQ(hd_texture_pack_acquire_decoded(pack.get(), 1, 0, &px), 1);
    EXPECT_EQ(px.width, 16);
    EXPECT_EQ(px.height, 16);
    // Stride is in bytes: 16 pixels of 4 bytes each make 64, with no padding between rows.
    EXPECT_EQ(px.stride, 64u);
    EXPECT_EQ(px.reserved, 0u);
    EXPECT_NE(px.lease, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(px.pixels, px.pixels + 16 * 16 * 4), kelvane_test::test_rgba(16, 16, 0));
    hd_texture_pixels_release(&px);
    EXPECT_EQ(px.pixels, nullptr);
    EXPECT_EQ(px.lease, nullptr);
    // Release clears the struct, so a second release finds no lease and does nothing. A null
    // pointer is accepted as well.
    hd_texture_pixels_release(&px);
    hd_texture_pixels_release(nullptr);

    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), 99, 0), -1);  // no such key
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), 0x78, 0), -1);  // duplicate key
    EXPECT_EQ(hd_texture_pack_request_decode(nullptr, 1, 0), -1);
    // An empty file fails, and stays failed.
    EXPECT_EQ(settle(0x77), -1);
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), 0x77, 0), -1);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack.get(), 0x77, 0, &px), -1);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack.get(), 1, 0, nullptr), -1);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(nullptr, 1, 0, &px), -1);
}

TEST_F(HdPackDecode, BudgetZeroRefusesNewRequestsButServesWhatIsPinned) {
    open(2, 8);
    HdTexturePreloadStats stats;
    // One 8 x 8 image takes 256 bytes, so the second does not fit. The answer is 0 rather than 1
    // because an image was left out.
    ASSERT_EQ(hd_texture_pack_preload(pack.get(), 8 * 8 * 4, 1, &stats), 0);  // room for one
    // The test does not assume which image was pinned. 3 - pinned gives the other key: 1 gives 2,
    // and 2 gives 1.
    const uint32_t pinned = ready(1) ? 1 : 2, other = 3 - pinned;
    hd_texture_pack_set_decode_budget(pack.get(), 0);
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), pinned, 0), 1);
    EXPECT_TRUE(ready(pinned));
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), other, 0), -1);
    // The refused request left no entry behind; only the pinned image is in the map.
    EXPECT_EQ(items(), 1u);
    hd_texture_pack_set_decode_budget(nullptr, 0);
}

TEST_F(HdPackDecode, TheThirtyThirdWaitingRequestIsLeftForLater) {
    open(34, 4);
    // With decoding held, the worker cannot drain the queue while it is being filled. Otherwise a
    // slot could come free and the 33rd request would be queued.
    hd_texture_pack_hold_decodes_for_test(pack.get(), 1);
    for (uint32_t k = 1; k <= 32; ++k) EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), k, 0), 0) << k;
    // A request that finds the queue full answers 0 just like a queued one, so only the entry
    // count below tells them apart.
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), 33, 0), 0);
    EXPECT_EQ(items(), 32u);  // nothing made for the 33rd
    hd_texture_pack_hold_decodes_for_test(pack.get(), 0);
    EXPECT_EQ(settle(33), 1);
    for (uint32_t k = 1; k <= 32; ++k) EXPECT_EQ(settle(k), 1) << k;
    // The 32 queued images plus key 33. Key 34 was never requested, and 33 images of 64 bytes are
    // far too small to cause eviction.
    EXPECT_EQ(items(), 33u);
}

TEST_F(HdPackDecode, ImagesAboveTheBudgetFailWithoutBeingDecoded) {
    // A 100-byte PNG declaring 8,192 x 8,192 would need 256 MiB.
    open(1, 8, {{"100-0.png", kelvane_test::png_header_only(8192, 8192, 100)}});
    ASSERT_EQ(kelvane_test::png_header_only(8192, 8192, 100).size(), 100u);
    // One byte less than the 256 that the 8 x 8 image needs, which tests the exact edge of the
    // limit.
    hd_texture_pack_set_decode_budget(pack.get(), 8 * 8 * 4 - 1);
    const uint64_t calls = hd_texture_pack_decoder_calls_for_test();
    EXPECT_EQ(settle(1), -1);
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), 1, 0), -1);
    hd_texture_pack_set_decode_budget(pack.get(), 64ull << 20);
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), 1, 0), -1);  // failed for good
    // Even at 64 MiB the 256 MiB image does not fit.
    EXPECT_EQ(settle(0x100), -1);
    {
        std::lock_guard<std::mutex> lock(pack->decode.mutex);
        // A failure stays in the map as an entry, which is how later requests are answered without
        // another attempt. The lock is needed because the worker shares the map.
        EXPECT_EQ(pack->decode.items.at(hd_pack::make_key(0x100, 0)).state, uint32_t(hd_pack::DECODE_FAILED));
    }
    // Neither image reached the decoder, so both were turned down on the size in their headers.
    EXPECT_EQ(hd_texture_pack_decoder_calls_for_test(), calls);
}

// Data inflating past its header fails on demand and in the preload.
TEST_F(HdPackDecode, AnImageInflatingPastItsHeaderFails) {
    // The header promises 64 x 64 pixels, or 16,384 bytes, while the data inflates to 8 MiB.
    open(1, 8, {{"100-0.png", kelvane_test::png_inflating_to(64, 64, 8ull << 20)}});
    EXPECT_EQ(settle(0x100), -1);
    // The worker carries on after a bad image and still decodes the next one.
    EXPECT_EQ(settle(1), 1);
    kelvane_test::HdPackFolder other;
    other.file("pack/100-0.png", as_text(kelvane_test::png_inflating_to(64, 64, 8ull << 20)));
    HdTexturePack* p = nullptr;
    char error[256];
    ASSERT_EQ(hd_texture_pack_create((other.path() / "pack").string().c_str(), &p, error, sizeof error), 1) << error;
    PackPtr preloaded(p);
    HdTexturePreloadStats stats;
    // The declared 16,384 bytes fit the 1 MiB budget, so this image counts as failed and not as
    // over the cap.
    EXPECT_EQ(hd_texture_pack_preload(preloaded.get(), 1 << 20, 2, &stats), 0);
    EXPECT_EQ(stats.preloaded, 0);
    EXPECT_EQ(stats.failed, 1);
}

// Failed images are named in the pack's notes with the decoder's reason, the
// first four by file name.
TEST_F(HdPackDecode, TheFirstPreloadFailuresAreNotedByFileAndReason) {
    const std::vector<uint8_t> header_only = kelvane_test::png_header_only(16, 16);
    const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    // The files are written out of key order, so notes that come out as 0x10, 0x11, 0x12, 0x13
    // must have been sorted. Keys 0x14 and 0x15 fail too but fall outside the first four.
    open(1, 8,
         {{hd_key_name(0x15, 0), junk},
          {hd_key_name(0x10, 0), junk},
          {hd_key_name(0x14, 0), kelvane_test::png_header_only(8192, 8192, 100)},
          {hd_key_name(0x11, 0), {}},
          {hd_key_name(0x13, 0), header_only},
          {hd_key_name(0x12, 0), kelvane_test::png_inflating_to(64, 64, 8ull << 20)}});
    HdTexturePackInfo info;
    hd_texture_pack_get_info(pack.get(), &info);
    EXPECT_STREQ(info.notes, "");

    // stb_image's own word for the missing data, as its decoder gives it.
    int w = 0, h = 0;
    std::string stb_reason;
    EXPECT_EQ(texture_stb::load_rgba(header_only.data(), header_only.size(), &w, &h, &stb_reason), nullptr);
    // rfind with position 0 tests for a prefix. The detail after the bracket is taken from the
    // decoder at run time, so the test does not depend on the library's wording.
    EXPECT_EQ(stb_reason.rfind("malformed PNG/JPEG texture image payload (", 0), 0u) << stb_reason;

    HdTexturePreloadStats stats;
    EXPECT_EQ(hd_texture_pack_preload(pack.get(), 1 << 20, 4, &stats), 0);
    EXPECT_EQ(stats.preloaded, 1);
    // All six bad files count, although only four are named in the notes.
    EXPECT_EQ(stats.failed, 6);
    EXPECT_EQ(stats.worker_errors, 0);
    const auto noted = [](uint32_t key, const std::string& reason) {
        return "cannot preload " + hd_key_name(key, 0) + ": " + reason;
    };
    const std::string expected =
        noted(0x10, "texture image must be PNG or JPEG") + "; " + noted(0x11, "texture image is empty") + "; " +
        noted(0x12, "malformed PNG/JPEG texture image payload") + "; " + noted(0x13, stb_reason);
    hd_texture_pack_get_info(pack.get(), &info);
    EXPECT_EQ(std::string(info.notes), expected);

    // Above the on-demand budget is a reason of its own.
    kelvane_test::HdPackFolder other;
    // Key 0x14 gets a pack of its own, because among the six failures above it came fifth and was
    // not noted.
    other.file("pack/" + hd_key_name(0x14, 0), as_text(kelvane_test::png_header_only(8192, 8192, 100)));
    HdTexturePack* p = nullptr;
    char error[256];
    ASSERT_EQ(hd_texture_pack_create((other.path() / "pack").string().c_str(), &p, error, sizeof error), 1) << error;
    PackPtr big(p);
    EXPECT_EQ(hd_texture_pack_preload(big.get(), 1 << 20, 1, &stats), 0);
    hd_texture_pack_get_info(big.get(), &info);
    // The limit named is the 64 MiB one for on-demand decoding, not the 1 MiB passed to this
    // preload.
    EXPECT_EQ(std::string(info.notes), noted(0x14, "texture image exceeds decoded RGBA budget (maximum 64 MiB)"));
}

TEST_F(HdPackDecode, ASmallerBudgetEvictsTheLeastRecentlyUsedAndKeepsPinnedImages) {
    open(4, 16);  // 1,024 bytes each
    HdTexturePreloadStats stats;
    hd_texture_pack_preload(pack.get(), 1024, 1, &stats);
    ASSERT_EQ(stats.preloaded, 1);
    uint32_t pinned = 0;
    std::vector<uint32_t> rest;
    // Finds out which image the preload pinned; the other three go through the evictable part of
    // the cache.
    for (uint32_t k = 1; k <= 4; ++k) {
        if (ready(k)) {
            pinned = k;
        } else {
            rest.push_back(k);
        }
    }
    ASSERT_EQ(rest.size(), 3u);
    // Each image is finished before the next is asked for, so the use order starts out as rest[0],
    // rest[1], rest[2].
    for (uint32_t k : rest) ASSERT_EQ(settle(k), 1);
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), rest[0], 0), 1);  // the oldest is now the newest
    HdTexturePixels lease;
    // Acquiring counts as a use too. The request above made the order 1, 2, 0; this call makes it
    // 2, 0, 1; the request for rest[2] ends it at 0, 1, 2. Without this use rest[1] would be
    // evicted instead of rest[0].
    ASSERT_EQ(hd_texture_pack_acquire_decoded(pack.get(), rest[1], 0, &lease), 1);
    const std::vector<uint8_t> leased(lease.pixels, lease.pixels + 1024);
    EXPECT_EQ(hd_texture_pack_request_decode(pack.get(), rest[2], 0), 1);
    // Use order now: rest[0], rest[1], rest[2]; 3,072 bytes used.
    hd_texture_pack_set_decode_budget(pack.get(), 2048);
    EXPECT_FALSE(ready(rest[0]));
    EXPECT_TRUE(ready(rest[1]));
    EXPECT_TRUE(ready(rest[2]));
    EXPECT_TRUE(ready(pinned));
    hd_texture_pack_set_decode_budget(pack.get(), 0);
    EXPECT_FALSE(ready(rest[1]));
    EXPECT_FALSE(ready(rest[2]));
    EXPECT_TRUE(ready(pinned));
    // The lease taken before its image left the cache still reads it.
    EXPECT_EQ(std::vector<uint8_t>(lease.pixels, lease.pixels + 1024), leased);
    // The lease keeps its pixels alive without the pack, so it may be read and released after the
    // pack is destroyed.
    pack.reset();
    EXPECT_EQ(std::vector<uint8_t>(lease.pixels, lease.pixels + 1024), leased);
    hd_texture_pixels_release(&lease);
}

TEST_F(HdPackDecode, PreloadPinsWithinItsBudgetAndCountsWhatItLeft) {
    // Key 0x50 is 40 bytes that are no image, and key 0x51 has two files. That leaves four good
    // images of 1,024 bytes, one broken and one duplicate.
    open(4, 16, {{"50-0.png", std::vector<uint8_t>(40, 7)}, {"51-0.png", {}}, {"51-000.png", {}}});
    const uint64_t calls = hd_texture_pack_decoder_calls_for_test();
    HdTexturePreloadStats stats;
    std::memset(&stats, 0xAB, sizeof stats);
    EXPECT_EQ(hd_texture_pack_preload(pack.get(), 2048, 4, &stats), 0);
    EXPECT_EQ(stats.images, 5);  // the duplicate key is not counted
    EXPECT_EQ(stats.preloaded, 2);
    EXPECT_EQ(stats.over_cap, 2);
    EXPECT_EQ(stats.failed, 1);
    EXPECT_EQ(stats.worker_errors, 0);
    EXPECT_EQ(stats.reserved, 0);
    EXPECT_EQ(stats.bytes, 2048u);
    // Only the two pinned images reached the decoder; the broken file and those over the cap were
    // settled before it.
    EXPECT_EQ(hd_texture_pack_decoder_calls_for_test() - calls, 2u);
    // A budget below what is pinned decodes nothing.
    EXPECT_EQ(hd_texture_pack_preload(pack.get(), 2047, 4, &stats), -1);
    EXPECT_EQ(stats.images, 5);
    EXPECT_EQ(stats.preloaded, 2);
    // When the call is refused, whatever is not pinned counts as failed: 5 images less 2 pinned
    // make 3.
    EXPECT_EQ(stats.failed, 3);
    EXPECT_EQ(stats.bytes, 2048u);
    EXPECT_EQ(hd_texture_pack_decoder_calls_for_test() - calls, 2u);
    // More room: the rest is pinned; the broken file stays out.
    EXPECT_EQ(hd_texture_pack_preload(pack.get(), 1 << 20, 4, &stats), 0);
    EXPECT_EQ(stats.preloaded, 4);
    EXPECT_EQ(stats.over_cap, 0);
    EXPECT_EQ(stats.failed, 1);
    EXPECT_EQ(stats.bytes, 4096u);
    EXPECT_EQ(hd_texture_pack_preload(nullptr, 1, 1, &stats), -1);
}

TEST_F(HdPackDecode, ASecondPreloadDecodesNothingAndSmallPoolsUseTheCallingThread) {
    open(6, 8);
    // An on-demand image is replaced by the pinned one; used bytes follow.
    ASSERT_EQ(settle(1), 1);
    const uint64_t threads = hd_texture_pack_preload_threads_for_test();
    HdTexturePreloadStats stats;
    // Asking for 0 threads still does the work, on the calling thread, as the unchanged thread
    // counter shows.
    EXPECT_EQ(hd_texture_pack_preload(pack.get(), 1 << 20, 0, &stats), 1);
    EXPECT_EQ(stats.preloaded, 6);
    EXPECT_EQ(hd_texture_pack_preload_threads_for_test(), threads);
    {
        std::lock_guard<std::mutex> lock(pack->decode.mutex);
        // Only unpinned images count here. Key 1 held 256 bytes on demand, and pinning it brings
        // the sum back to 0.
        EXPECT_EQ(pack->decode.used_bytes, 0u);
        EXPECT_TRUE(pack->decode.items.at(hd_pack::make_key(1, 0)).pinned);
    }
    const uint64_t calls = hd_texture_pack_decoder_calls_for_test();
    EXPECT_EQ(hd_texture_pack_preload(pack.get(), 1 << 20, 12, &stats), 1);
    EXPECT_EQ(stats.preloaded, 6);
    EXPECT_EQ(stats.bytes, 6u * 256);
    EXPECT_EQ(hd_texture_pack_decoder_calls_for_test(), calls);

    // The first pack has its images pinned already and would decode nothing, so the thread checks
    // need fresh packs.
    kelvane_test::HdPackFolder other_dir;
    for (int i = 0; i < 6; ++i)
        other_dir.file(hd_key_name(uint32_t(i + 1), 0),
                       as_text(kelvane_test::png_rgba(kelvane_test::test_rgba(8, 8, 1), 8, 8)));
    HdTexturePack* other = nullptr;
    ASSERT_EQ(hd_texture_pack_create(other_dir.path().string().c_str(), &other, nullptr, 0), 1);
    EXPECT_EQ(hd_texture_pack_preload(other, 1 << 20, 1, &stats), 1);
    EXPECT_EQ(hd_texture_pack_preload_threads_for_test(), threads);
    hd_texture_pack_destroy(other);
    ASSERT_EQ(hd_texture_pack_create(other_dir.path().string().c_str(), &other, nullptr, 0), 1);
    EXPECT_EQ(hd_texture_pack_preload(other, 1 << 20, 4, &stats), 1);
    // The calling thread is one of the workers, so one less is started: 8 cores give 3 and 2 cores
    // give 1. hardware_concurrency may return 0, which the max turns into 1, so no thread is
    // expected.
    const uint64_t expected = std::min<uint64_t>(4, std::max(1u, std::thread::hardware_concurrency())) - 1;
    EXPECT_EQ(hd_texture_pack_preload_threads_for_test() - threads, expected);
    hd_texture_pack_destroy(other);
}

TEST_F(HdPackDecode, DestroyingAPackWithQueuedRequestsWaitsForOneDecodeAtMost) {
    open(32, 256);
    // Exactly fills the queue of 32, so no request is put off for lack of room.
    for (uint32_t k = 1; k <= 32; ++k) ASSERT_EQ(hd_texture_pack_request_decode(pack.get(), k, 0), 0);
    // Read after queueing, because the worker may already have decoded some images by now.
    const uint64_t before = hd_texture_pack_decoder_calls_for_test();
    pack.reset();
    // A decode already running may finish, but the rest of the queue is dropped undone.
    EXPECT_LE(hd_texture_pack_decoder_calls_for_test() - before, 1u);
}

}  // namespace
