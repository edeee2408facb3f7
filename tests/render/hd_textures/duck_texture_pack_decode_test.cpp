// The decode cache of DuckStation-layout packs: requests, the worker's
// decodes and evictions, leases, and the preload pool.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "render/hd_textures/duck_texture_pack.h"
#include "render/hd_textures/duck_texture_pack_internal.h"
#include "tests/render/hd_textures/duck_pack_fixture.h"
#include "tests/support/hd_pack_writer.h"
#include "tests/support/texture_image_writer.h"

namespace {

using namespace duck_test;
using kelvane_test::HdPackFolder;

// Built from iterators, so zero bytes inside an image are kept and do not end the string.
std::string bytes_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

struct ImageSpec {
    int width, height;
    // The last three kinds are meant to fail: a PNG with a header but no usable image, three bytes
    // that match no format, and a PNG whose data inflates to far more than its header declares.
    enum { PNG, JPEG, WEBP, HEADER_ONLY, BROKEN, INFLATE_BOMB } kind = PNG;
};

// A pack on disk with one C16 upload replacement per image (keys 1..n in
// name order, the images' own sizes).
struct DecodePack {
    // Members are destroyed in reverse order, so the pack and its worker go before the folder
    // object whose files they read.
    HdPackFolder dir;
    PackPtr pack;
    // The source pixels of each image, at index key - 1, for comparison with what was decoded.
    std::vector<std::vector<uint8_t>> rgba;

    // Builds the names first, lets the fixture lay out the pack, then writes the real image bytes
    // under those names, and opens the pack last, so the scan sees the finished folder.
    explicit DecodePack(const std::vector<ImageSpec>& images, const std::string& config = {}) {
        std::vector<std::string> names;
        // The hash grows with the index, so sorting by path keeps the order of the list and image
        // i gets key i + 1. The size in the name is capped at 1024x512, so a 4096x4096 image is
        // named 1024x512 while its file keeps its own size.
        for (size_t i = 0; i < images.size(); ++i)
            names.push_back(kelvane_test::duck_name(kelvane_test::duck_upload_key(
                DUCK_TEXTURE_C16, 0x1000 + i, uint16_t(std::min(images[i].width, 1024)),
                uint16_t(std::min(images[i].height, 512)))));
        const auto root = dir.duck("pack", names, config);
        for (size_t i = 0; i < images.size(); ++i) {
            const ImageSpec& s = images[i];
            // The seed differs per image, so pixels served for the wrong key do not pass the
            // comparison.
            rgba.push_back(kelvane_test::test_rgba(s.width, s.height, uint32_t(i + 1)));
            std::vector<uint8_t> file;
            switch (s.kind) {
            case ImageSpec::PNG: file = kelvane_test::png_rgba(rgba.back(), s.width, s.height); break;
            case ImageSpec::WEBP: file = kelvane_test::webp_lossless(rgba.back(), s.width, s.height); break;
            case ImageSpec::JPEG: {
                std::vector<uint8_t> rgb;
                // JPEG has no alpha, so three of every four bytes are copied.
                for (size_t p = 0; p < rgba.back().size(); p += 4) rgb.insert(rgb.end(), &rgba.back()[p], &rgba.back()[p + 3]);
                file = kelvane_test::jpeg(rgb, s.width, s.height, 3);
                break;
            }
            case ImageSpec::HEADER_ONLY: file = kelvane_test::png_header_only(uint32_t(s.width), uint32_t(s.height)); break;
            case ImageSpec::BROKEN: file = {1, 2, 3}; break;
            case ImageSpec::INFLATE_BOMB:
                // The data inflates to 8 MiB whatever the header says; a 64x64 RGBA image needs 16
                // KiB.
                file = kelvane_test::png_inflating_to(uint32_t(s.width), uint32_t(s.height), 8ull << 20);
                break;
            }
            // Every kind is stored under the default extension, so the format has to be recognised
            // from the bytes and not from the name.
            dir.file("pack/replacements/" + names[i], bytes_of(file));
        }
        Opened o = open(root);
        // A constructor cannot use the ASSERT macros, because they return from the function; a
        // failed open is therefore reported and construction goes on.
        EXPECT_EQ(o.result, 1) << o.error;
        pack = std::move(o.pack);
        // Entries are sorted by path; the test keys follow the hash order, which is the name order.
    }
    DuckTexturePack* get() const { return pack.get(); }
    // Keys start at 1, so the entry's position is one less.
    std::string path_of(uint64_t key) const { return pack->entries[key - 1].path; }
};

// Asks until the answer is no longer 0 (a minute at most, far above a loaded
// machine's time).
int request_until_done(DuckTexturePack* pack, uint64_t key) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int r = duck_texture_pack_request_decode(pack, key);
    while (r == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        r = duck_texture_pack_request_decode(pack, key);
    }
    return r;
}

// Returns 99 for a key without an entry, a value outside the states used in these tests: 0
// waiting, 2 ready, 3 failed.
uint32_t state_of(DuckTexturePack* pack, uint64_t key) {
    std::lock_guard<std::mutex> lock(pack->worker.mutex);
    auto it = pack->worker.decodes.find(key);
    return it == pack->worker.decodes.end() ? 99 : it->second.state;
}

// Refused requests must leave no trace: no entry in the decode map and no worker thread.
TEST(DuckTextureDecode, RequestsOfKeysOutsideTheEntriesAreRefused) {
    DecodePack p({{16, 16}, {16, 16}});
    p.pack->entries[1].duplicated = true;
    // With two entries, 0 is below the first key, 2 is the entry marked as duplicated, 3 is the
    // first key past the end and 1000 lies far beyond it.
    for (uint64_t key : {uint64_t(0), uint64_t(2), uint64_t(3), uint64_t(1000)}) {
        EXPECT_EQ(duck_texture_pack_request_decode(p.get(), key), -1) << key;
        EXPECT_TRUE(p.pack->worker.decodes.empty()) << key;
    }
    EXPECT_EQ(duck_texture_pack_request_decode(nullptr, 1), -1);
    // A budget of 0 turns decoding off, so even the good key 1 is refused.
    duck_texture_pack_set_decode_budget(p.get(), 0);
    EXPECT_EQ(duck_texture_pack_request_decode(p.get(), 1), -1);
    EXPECT_TRUE(p.pack->worker.decodes.empty());
    // The thread starts with the first accepted request, so a pack that never decodes has none to
    // join.
    EXPECT_FALSE(p.pack->worker.thread.joinable());
}

TEST(DuckTextureDecode, EachFormatDecodesToItsPixelsAndLeasesThem) {
    DecodePack p({{16, 16}, {32, 8, ImageSpec::WEBP}, {16, 16, ImageSpec::JPEG}});
    for (uint64_t key = 1; key <= 3; ++key) {
        ASSERT_EQ(request_until_done(p.get(), key), 1) << key;
        DuckTexturePixels lease;
        ASSERT_EQ(duck_texture_pack_acquire_decoded(p.get(), key, &lease), 1);
        const auto& e = p.pack->entries[key - 1].key;
        // The key's size equals the image's here because these images are below the cap used for
        // the names.
        EXPECT_EQ(lease.width, e.width);
        EXPECT_EQ(lease.height, e.height);
        // Rows are packed without padding, four bytes per pixel, which is why one memcmp can cover
        // the whole image below.
        EXPECT_EQ(lease.stride, lease.width * 4);
        ASSERT_NE(lease.holder, nullptr);
        if (key != 3) {  // JPEG is lossy
            const size_t index = size_t(key - 1);
            // Entries follow the path order, which is the hash order of the test names.
            EXPECT_EQ(0, std::memcmp(lease.pixels, p.rgba[index].data(), p.rgba[index].size())) << key;
        }
        duck_texture_pixels_release(&lease);
        // Release also clears the lease, so the caller is not left with a pointer to pixels it no
        // longer holds.
        EXPECT_EQ(lease.pixels, nullptr);
        EXPECT_EQ(lease.holder, nullptr);
    }
    DuckTexturePackInfo info = info_of(p.get());
    EXPECT_EQ(info.decoded_images, 3u);
    // The JPEG counts with four bytes per pixel like the others: 1024 + 1024 + 1024 = 3072 bytes.
    EXPECT_EQ(info.decoded_bytes, 16u * 16 * 4 * 2 + 32 * 8 * 4);
}

// Data that inflates past its header is refused, on demand and in preload.
TEST(DuckTextureDecode, AnInflateBombFailsOnTheWorkerAndInThePreload) {
    DecodePack p({{64, 64, ImageSpec::INFLATE_BOMB}, {16, 16}});
    EXPECT_EQ(request_until_done(p.get(), 1), -1);
    // One bad image must not stop the worker; the next key still decodes.
    EXPECT_EQ(request_until_done(p.get(), 2), 1);
    // A second pack is used because the first already remembers its results, and the preload has
    // to meet the bad file itself.
    DecodePack q({{64, 64, ImageSpec::INFLATE_BOMB}, {16, 16}});
    DuckTexturePreloadReport r;
    // The answer is 0, not -1, when the preload ran but could not pin every image.
    EXPECT_EQ(duck_texture_pack_preload(q.get(), 2ull << 30, 2, &r), 0);
    EXPECT_EQ(r.loaded, 1u);
    EXPECT_EQ(r.failed, 1u);
}

// Files the decoder would refuse for their size are never read whole.
TEST(DuckTextureDecode, AReplacementFileOverTheDecoderLimitIsNotRead) {
    HdPackFolder dir;
    const std::string path = (dir.path() / "image.png").string();
    struct Case {
        uint64_t size;
        bool read;
    };
    // The limit of 64 MiB is inclusive, one byte more is refused, and an empty file is refused as
    // well.
    const std::vector<Case> cases = {
        {0, false}, {1, true}, {64ull << 20, true}, {(64ull << 20) + 1, false}, {512ull << 20, false}};
    for (const Case& c : cases) {
        dir.file("image.png", "");
        // Extending a file this way fills it with zeros, and on file systems with sparse files the
        // 512 MiB take up almost no space.
        std::filesystem::resize_file(path, c.size);
        // The buffer starts with one byte, so the size check below shows that a refused read also
        // empties it.
        std::vector<uint8_t> data = {1};
        EXPECT_EQ(duck_pack::read_replacement_file(path, data), c.read) << c.size;
        EXPECT_EQ(data.size(), c.read ? c.size : 0) << c.size;
    }
}

// Acquire answers 1 with a lease, 0 while there is no image yet, and -1 for a failed image or null
// arguments.
TEST(DuckTextureDecode, AcquireAnswersByState) {
    DecodePack p({{16, 16}, {16, 16, ImageSpec::BROKEN}});
    DuckTexturePixels lease;
    // Filled with junk, so the null pixel pointer below shows that acquire clears the lease even
    // when it has nothing to give.
    std::memset(&lease, 0xAB, sizeof lease);
    EXPECT_EQ(duck_texture_pack_acquire_decoded(p.get(), 1, &lease), 0);  // absent
    EXPECT_EQ(lease.pixels, nullptr);
    EXPECT_EQ(duck_texture_pack_acquire_decoded(p.get(), 1, nullptr), -1);
    EXPECT_EQ(duck_texture_pack_acquire_decoded(nullptr, 1, &lease), -1);
    EXPECT_EQ(request_until_done(p.get(), 2), -1);
    EXPECT_EQ(duck_texture_pack_acquire_decoded(p.get(), 2, &lease), -1);
    duck_texture_pixels_release(nullptr);
    duck_texture_pixels_release(&lease);  // empty
}

// The header declares 4096 * 4096 * 4 = 64 MiB against a budget of 32 MiB. The failure is stored
// as state 3, so later requests are answered from the map without opening the file.
TEST(DuckTextureDecode, AnImageOverTheBudgetFailsOnceAndIsNotReadAgain) {
    DecodePack p({{4096, 4096, ImageSpec::HEADER_ONLY}});
    duck_texture_pack_set_decode_budget(p.get(), 32ull << 20);
    EXPECT_EQ(request_until_done(p.get(), 1), -1);
    EXPECT_EQ(state_of(p.get(), 1), 3u);
    // A file that would now decode is not looked at again.
    p.dir.file("pack/replacements/" + std::filesystem::path(p.path_of(1)).filename().string(),
               bytes_of(kelvane_test::png_rgba(kelvane_test::test_rgba(16, 16, 1), 16, 16)));
    // The file now holds a good 16x16 PNG under the same name, so -1 can only come from the
    // remembered failure.
    EXPECT_EQ(duck_texture_pack_request_decode(p.get(), 1), -1);
    EXPECT_EQ(info_of(p.get()).decoded_images, 0u);
}

// A ready entry with an image of `bytes` made up in place.
void put_ready(DuckTexturePack* pack, uint64_t key, uint64_t bytes, uint64_t stamp, bool pinned = false) {
    std::lock_guard<std::mutex> lock(pack->worker.mutex);
    auto image = std::make_shared<duck_pack::Image>();
    image->pixels.resize(bytes);
    // One row of bytes / 4 pixels keeps the size consistent with the four bytes per pixel of real
    // images.
    image->width = uint32_t(bytes / 4);
    image->height = 1;
    duck_pack::Decode d{2, "made-up", image, stamp, uint8_t(pinned ? 1 : 0)};
    pack->worker.decodes[key] = d;
    // The running total covers unpinned images alone; adding pinned ones would make the worker
    // evict too much.
    if (!pinned) pack->worker.decoded_bytes += bytes;
    // The clock must not lag behind a made-up stamp, or a real decode could be given an older
    // stamp than this entry and be evicted first.
    pack->worker.lru_clock = std::max(pack->worker.lru_clock, stamp);
}

// The incoming 128x120 image takes 128 * 120 * 4 = 61440 bytes, or 60 units. Entries go by age,
// one at a time, and eviction stops as soon as the new image fits.
TEST(DuckTextureDecode, ADecodeEvictsTheOldestUnpinnedImagesUntilItFits) {
    // Units of 1 KiB: a budget of 100, A (stamp 5) and B (stamp 9), then a 60 image.
    constexpr uint64_t unit = 1024;
    // For 50 and 45, the sum with the new image is 155; dropping A leaves 105, still over 100, so
    // B goes too. With A pinned, the sum is 45 + 60 = 105 and B alone has to go.
    struct Case {
        uint64_t a, b;
        bool a_pinned;
        bool a_left, b_left, decoded;
    } cases[] = {
        {20, 20, false, true, true, true},    // 100 fits
        {30, 30, false, false, true, true},   // A goes, 90 fits
        {50, 45, false, false, false, true},  // both go
        {50, 45, true, true, false, true},    // pinned A is never chosen nor counted
        {50, 50, true, true, false, true},
    };
    for (const Case& c : cases) {
        DecodePack p({{16, 16}, {16, 16}, {128, 120}});  // the third is 60 KiB
        duck_texture_pack_set_decode_budget(p.get(), 100 * unit);
        put_ready(p.get(), 1, c.a * unit, 5, c.a_pinned);
        put_ready(p.get(), 2, c.b * unit, 9);
        EXPECT_EQ(request_until_done(p.get(), 3), c.decoded ? 1 : -1);
        std::lock_guard<std::mutex> lock(p.pack->worker.mutex);
        const auto& d = p.pack->worker.decodes;
        EXPECT_EQ(d.count(1) == 1, c.a_left) << c.a << " " << c.b;
        EXPECT_EQ(d.count(2) == 1, c.b_left) << c.a << " " << c.b;
        // What should remain counted: A if it is left and not pinned, B if it is left, and the new
        // 60 units.
        const uint64_t expect = (c.a_left && !c.a_pinned ? c.a : 0) + (c.b_left ? c.b : 0) + 60;
        EXPECT_EQ(p.pack->worker.decoded_bytes, expect * unit);
        EXPECT_EQ(p.pack->worker.decode_evictions, uint64_t(!c.a_left) + uint64_t(!c.b_left));
    }
}

TEST(DuckTextureDecode, AnImageLargerThanTheWholeBudgetFails) {
    DecodePack p({{64, 64}});
    // One byte less than the 16384 bytes the image needs. An empty cache does not help, since
    // there is nothing to evict.
    duck_texture_pack_set_decode_budget(p.get(), 64 * 64 * 4 - 1);
    EXPECT_EQ(request_until_done(p.get(), 1), -1);
}

// A full queue is a passing state, so the answer is 0 and not -1, and the caller can ask again
// later. The request leaves no entry behind that would look as if it were queued.
TEST(DuckTextureDecode, TheQueueHoldsAtMost128Keys) {
    DecodePack p({{16, 16}});
    {
        std::lock_guard<std::mutex> lock(p.pack->worker.mutex);
        // The filler keys lie far above the single real entry and are put straight into the queue,
        // which starts no worker, so they stay there until the check.
        for (uint64_t k = 0; k < 128; ++k) p.pack->worker.decode_queue.push_back(100000 + k);
    }
    EXPECT_EQ(duck_texture_pack_request_decode(p.get(), 1), 0);
    EXPECT_EQ(p.pack->worker.decode_queue.size(), 128u);
    EXPECT_TRUE(p.pack->worker.decodes.empty());
    EXPECT_FALSE(p.pack->worker.thread.joinable());
    p.pack->worker.decode_queue.clear();
}

// The decode map holds at most 32768 entries. At the limit, a request drops the oldest finished
// entry; waiting ones are never dropped for it.
TEST(DuckTextureDecode, AFullMapMakesRoomByTheOldestFinishedEntry) {
    DecodePack p({{16, 16}});
    {
        std::lock_guard<std::mutex> lock(p.pack->worker.mutex);
        // Only k = 7 is finished, as failed, with stamp 17. Seven waiting entries have older
        // stamps, from 10 to 16, so the choice must go by state before age. None of them is in the
        // queue, so the worker does not pick them up.
        for (uint64_t k = 0; k < 32768; ++k)
            p.pack->worker.decodes[100000 + k] = duck_pack::Decode{k == 7 ? 3u : 0u, "x", {}, k + 10, 0};
    }
    EXPECT_EQ(request_until_done(p.get(), 1), 1);
    EXPECT_EQ(p.pack->worker.decodes.count(100007), 0u);  // the only finished one
    EXPECT_EQ(p.pack->worker.decodes.size(), 32768u);
    // With no finished entry left there is no room.
    {
        std::lock_guard<std::mutex> lock(p.pack->worker.mutex);
        // Takes out the decoded key and puts 100007 back as waiting, so the map is full again,
        // this time without a finished entry.
        p.pack->worker.decodes.erase(1);
        p.pack->worker.decodes[100007] = duck_pack::Decode{0, "x", {}, 1, 0};
    }
    EXPECT_EQ(duck_texture_pack_request_decode(p.get(), 1), 0);
    EXPECT_EQ(p.pack->worker.decodes.count(1), 0u);
}

// The lease shares ownership of the pixels. Eviction takes the image out of the map and out of the
// byte count, but the memory lives until the lease is released.
TEST(DuckTextureDecode, ALeaseOutlivesEviction) {
    DecodePack p({{32, 32}});
    ASSERT_EQ(request_until_done(p.get(), 1), 1);
    DuckTexturePixels lease;
    ASSERT_EQ(duck_texture_pack_acquire_decoded(p.get(), 1, &lease), 1);
    // Lowering the budget evicts at once, inside this call, which is why the next lines need no
    // waiting.
    duck_texture_pack_set_decode_budget(p.get(), 0);
    EXPECT_EQ(p.pack->worker.decodes.count(1), 0u);
    EXPECT_EQ(info_of(p.get()).decode_evictions, 1u);
    EXPECT_EQ(info_of(p.get()).decoded_bytes, 0u);
    EXPECT_EQ(0, std::memcmp(lease.pixels, p.rgba[0].data(), p.rgba[0].size()));
    duck_texture_pixels_release(&lease);
}

// Preloaded images are pinned: they are limited by the preload's own budget, stay outside the
// decode budget, and are not evicted by it.
TEST(DuckTexturePreload, PinsEveryImageWithinItsBudget) {
    DecodePack p({{16, 16}, {32, 32, ImageSpec::WEBP}, {16, 16, ImageSpec::BROKEN}, {64, 64}});
    DuckTexturePreloadReport r;
    // 16x16 + 32x32 fit; 64x64 does not once those are in, or first.
    const uint64_t budget = 16 * 16 * 4 + 32 * 32 * 4 + 100;
    EXPECT_EQ(duck_texture_pack_preload(p.get(), budget, 12, &r), 0);
    EXPECT_EQ(r.total, 4u);
    // Each image ends in exactly one of the three groups, whatever the order of the threads.
    EXPECT_EQ(r.failed + r.loaded + r.over_cap, 4u);
    EXPECT_GE(r.failed, 1u);  // the broken file
    EXPECT_EQ(r.worker_errors, 0u);
    EXPECT_EQ(info_of(p.get()).decoded_bytes, 0u);  // pinned images are not counted
    uint64_t bytes = 0;
    for (const auto& [key, d] : p.pack->worker.decodes) {
        EXPECT_TRUE(d.pinned);
        bytes += d.image->pixels.size();
    }
    // The report's bytes must match the images really held, so a reservation for a failed or
    // oversized image must not stay in the sum.
    EXPECT_EQ(r.bytes, bytes);
    EXPECT_EQ(r.loaded, p.pack->worker.decodes.size());
    EXPECT_LE(bytes, budget);
    // A pinned image answers requests without the worker and survives any budget.
    const uint64_t pinned_key = p.pack->worker.decodes.begin()->first;
    EXPECT_EQ(duck_texture_pack_request_decode(p.get(), pinned_key), 1);
    duck_texture_pack_set_decode_budget(p.get(), 0);
    EXPECT_EQ(p.pack->worker.decodes.count(pinned_key), 1u);

    // Below what is pinned: -1 with the pinned count and bytes.
    const uint32_t loaded = r.loaded;
    // The budget is one byte below what is already pinned. The call gives up without unpinning
    // anything, and the images that are not pinned are reported as failed, none as over the cap:
    // with 2 pinned, failed is 2.
    EXPECT_EQ(duck_texture_pack_preload(p.get(), bytes - 1, 12, &r), -1);
    EXPECT_EQ(r.total, 4u);
    EXPECT_EQ(r.loaded, loaded);
    EXPECT_EQ(r.over_cap, 0u);
    EXPECT_EQ(r.failed, 4u - loaded);
    EXPECT_EQ(r.bytes, bytes);
}

// Failed images are named in the pack's notes with the decoder's reason,
// the first four of them.
TEST(DuckTexturePreload, TheFirstFailuresAreNotedByFileAndReason) {
    DecodePack p({{16, 16, ImageSpec::BROKEN}, {16, 16}, {64, 64, ImageSpec::INFLATE_BOMB},
                  {16, 16, ImageSpec::HEADER_ONLY}, {16, 16, ImageSpec::BROKEN}, {16, 16, ImageSpec::BROKEN}});
    const std::string before = status_of(p.get());
    DuckTexturePreloadReport r;
    EXPECT_EQ(duck_texture_pack_preload(p.get(), 2ull << 30, 4, &r), 0);
    EXPECT_EQ(r.failed, 5u);
    const auto name = [&](uint64_t key) { return std::filesystem::path(p.path_of(key)).filename().string(); };
    std::vector<std::string> expected;
    for (uint64_t key = 1; key <= 6; ++key) {
        // The bytes of BROKEN match no known format, while the two damaged PNGs are recognised as
        // PNG and fail in their payload.
        const std::string reason = key == 2   ? ""
                                   : key == 3 ? "malformed PNG/JPEG texture image payload"
                                   : key == 4 ? "malformed PNG/JPEG texture image payload"
                                              : "texture image must be PNG, JPEG, or WebP";
        if (!reason.empty() && expected.size() < 4) expected.push_back("cannot preload " + name(key) + ": " + reason);
    }
    std::string notes = before;
    // Preload notes are added to those of the scan with the same "; " separator.
    for (const std::string& e : expected) notes += (notes.empty() ? "" : "; ") + e;
    EXPECT_EQ(status_of(p.get()), notes);
    EXPECT_EQ(info_of(p.get()).ignored, 0u) << "failures are no ignored files";
}

TEST(DuckTexturePreload, AllImagesPinnedAnswers1AndAnEmptyPackTooWithAZeroReport) {
    DecodePack p({{16, 16}, {16, 16, ImageSpec::JPEG}});
    DuckTexturePreloadReport r;
    EXPECT_EQ(duck_texture_pack_preload(p.get(), 2ull << 30, 12, &r), 1);
    EXPECT_EQ(r.total, 2u);
    EXPECT_EQ(r.loaded, 2u);
    // 2 * 16 * 16 * 4 = 2048 bytes.
    EXPECT_EQ(r.bytes, 2u * 16 * 16 * 4);
    EXPECT_EQ(info_of(p.get()).decoded_images, 2u);
    // Again: nothing left to do.
    EXPECT_EQ(duck_texture_pack_preload(p.get(), 2ull << 30, 12, nullptr), 1);

    DecodePack empty({});
    // Junk in the report shows that the call writes zeros even when there is nothing to load.
    std::memset(&r, 0xFF, sizeof r);
    EXPECT_EQ(duck_texture_pack_preload(empty.get(), 2ull << 30, 12, &r), 1);
    EXPECT_EQ(r.total + r.loaded + r.over_cap + r.failed + r.worker_errors, 0u);
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_EQ(duck_texture_pack_preload(nullptr, 1, 1, &r), -1);
}

// The preload must not replace an entry that is waiting for the worker. It leaves the entry
// unpinned and in state 0, keeps its own image out of the byte count, and answers 0, as for any
// incomplete run.
TEST(DuckTexturePreload, AKeyQueuedForDecodingKeepsItsEntryAndCountsAsFailed) {
    DecodePack p({{16, 16}});
    {
        std::lock_guard<std::mutex> lock(p.pack->worker.mutex);
        p.pack->worker.decodes[1] = duck_pack::Decode{0, p.path_of(1), {}, 1, 0};
    }
    DuckTexturePreloadReport r;
    EXPECT_EQ(duck_texture_pack_preload(p.get(), 2ull << 30, 4, &r), 0);
    EXPECT_EQ(r.loaded, 0u);
    EXPECT_EQ(r.failed, 1u);
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_EQ(p.pack->worker.decodes[1].state, 0u);
    EXPECT_FALSE(p.pack->worker.decodes[1].pinned);
}

// Each index must run exactly once, and an item that throws is counted without ending its thread
// or the run.
TEST(DuckTexturePreload, ThePoolUsesTheCallingThreadAndAtMostOneThreadPerItem) {
    struct Case {
        size_t count;
        unsigned threads;
        size_t max_threads;
    } cases[] = {{0, 12, 0}, {1, 12, 1}, {5, 1, 1}, {3, 0, 1}, {200, 12, 12}, {2, 12, 2}};
    const std::thread::id caller = std::this_thread::get_id();
    for (const Case& c : cases) {
        std::mutex m;
        std::set<std::thread::id> ids;
        std::vector<int> seen(c.count, 0);
        const uint64_t errors = psx_texpreload::run(c.count, c.threads, [&](size_t i) {
            // Items run on several threads at once, so the shared set and counters need the lock;
            // it is also released when the item throws.
            std::lock_guard<std::mutex> lock(m);
            ids.insert(std::this_thread::get_id());
            ++seen[i];
            // Throws for 3, 10, 17 and so on: 29 of 200 items, one of 5, and none of 3.
            if (i % 7 == 3) throw std::runtime_error("x");
        });
        size_t throwing = 0;
        for (size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(seen[i], 1);
            throwing += i % 7 == 3;
        }
        EXPECT_EQ(errors, throwing);
        // The pool is also capped by the machine's thread count. That query may return 0 when the
        // count is unknown, hence the minimum of 1.
        EXPECT_LE(ids.size(), std::min<size_t>(c.max_threads, std::max(1u, std::thread::hardware_concurrency())));
        // With a single item or at most one thread, no extra thread may be started, so the one id
        // must be the caller's.
        if (c.count == 1 || c.threads <= 1) {
            ASSERT_EQ(ids.size(), c.count ? 1u : 0u);
            if (c.count) {
                EXPECT_EQ(*ids.begin(), caller);
            }
        }
    }
}

// Request, acquire and evict on two threads against the worker (run under
// ThreadSanitizer in its own build).
TEST(DuckTextureDecode, RequestsAcquiresAndEvictionsFromTwoThreads) {
    std::vector<ImageSpec> images(12, ImageSpec{16, 16});
    DecodePack p(images);
    std::atomic<bool> done{false};
    std::thread evictor([&] {
        for (int i = 0; !done.load(); ++i) {
            // Switches between 1 MiB, enough for all twelve 1 KiB images, and 0, which evicts them
            // and refuses requests.
            duck_texture_pack_set_decode_budget(p.get(), i % 2 ? 0 : 1ull << 20);
            std::this_thread::yield();
        }
    });
    int ready = 0;
    for (int round = 0; round < 2000; ++round) {
        const uint64_t key = 1 + uint64_t(round % 12);
        if (duck_texture_pack_request_decode(p.get(), key) == 1) {
            DuckTexturePixels lease;
            // A request that answered 1 guarantees nothing for this call, as the evictor may have
            // run in between; the lease is therefore used only if it is granted.
            if (duck_texture_pack_acquire_decoded(p.get(), key, &lease) == 1) {
                ++ready;
                // Inside the loop only EXPECT is used: an ASSERT would return while the evictor is
                // still joinable, and destroying such a thread terminates the program.
                EXPECT_EQ(lease.width, 16u);
                EXPECT_EQ(lease.pixels[3], p.rgba[key - 1][3]);
                duck_texture_pixels_release(&lease);
            }
        }
    }
    // Must be set before the join, or the evictor would loop forever.
    done = true;
    evictor.join();
    // The number of leases depends on timing and may be small, so it is not checked.
    SUCCEED() << ready;
}

}  // namespace
