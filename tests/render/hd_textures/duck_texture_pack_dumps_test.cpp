// Texture dumps of DuckStation-layout packs: observations of draws, the names
// and images finalising makes, the worker's PNG files and their publication,
// back-pressure, and the failures that stop dumping.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "render/hd_textures/duck_texture_pack.h"
#include "render/hd_textures/duck_texture_pack_internal.h"
#include "runtime/host/png_writer.h"
#include "runtime/host/texture_image.h"
#include "tests/render/hd_textures/duck_vram_fixture.h"
#include "tests/support/hd_pack_writer.h"

namespace {

using namespace duck_test;
namespace fs = std::filesystem;

// A tracking pack whose dumps go to a private folder.
struct DumpPack {
    // The folder is declared before the pack, and members are destroyed in reverse order, so the
    // folder object outlives the pack whose dumps_dir points into it.
    kelvane_test::HdPackFolder dir;
    std::unique_ptr<DuckTexturePack> pack = tracking_pack();
    Vram vram;

    DumpPack() { pack->dumps_dir = dir.path() / "dumps"; }
    DuckTexturePack* get() const { return pack.get(); }

    // The published dumps, temporary files left out.
    std::vector<std::string> files() const {
        // With the error code overload a folder that was never created gives an empty range
        // instead of an exception, so tests can expect no files from a dump that was skipped.
        // Directory order is unspecified, hence the sort before lists are compared.
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(pack->dumps_dir, ec))
            if (e.path().extension() == ".png") out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Starts from an empty buffer on each call, so last_error holds the text of this call alone
    // and not that of an earlier failure.
    int flush() {
        char error[256] = "";
        const int r = duck_texture_pack_flush_dumps(pack.get(), error, sizeof error);
        last_error = error;
        return r;
    }
    int dump(const HdTextureDrawQuery& q, int semi = 0) {
        char error[256] = "";
        const int r = duck_texture_pack_dump_draw(pack.get(), &q, semi, error, sizeof error);
        last_error = error;
        return r;
    }
    std::string last_error;
};

struct Rgba {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    // Row-major, four bytes per pixel, with no range check: callers assert the image size first,
    // because an image that failed to decode has no pixels to point at.
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};

// A missing or undecodable file returns with an empty pixel vector rather than failing here. The
// decoder's buffer is copied before it is freed, so the result owns its pixels.
Rgba read_png(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Rgba out;
    uint8_t* p = texture_stb::load_rgba(bytes.data(), bytes.size(), &out.width, &out.height);
    if (p) out.pixels.assign(p, p + size_t(out.width) * out.height * 4);
    texture_stb::free(p);
    return out;
}

// Scales a 5-bit channel to 8 bits, rounded to nearest by adding 15, half of 31, before the
// division: 16 gives (4080 + 15) / 31 = 132, where plain truncation would give 131.
uint8_t expand(uint16_t c) { return uint8_t((c * 255 + 15) / 31); }

// A 4-bit upload of 16 x 64 words at (512, 0) whose texels use indices 3..9,
// and a 16-entry palette at (0, 480).
void four_bit_texture(Vram& v) {
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 16; ++x) {
            uint16_t w = 0;
            // The texel in column x * 4 + n has index 3 + (column + y) % 7, and the lowest four
            // bits hold the leftmost texel. The first word of row 0 holds 3, 4, 5, 6 and is
            // therefore 0x6543.
            for (unsigned n = 0; n < 4; ++n) w |= uint16_t((3 + (x * 4 + n + y) % 7) << (4 * n));
            v.at(512 + x, y) = w;
        }
    // 0x0421 is 1 in each 5-bit channel, so entry i is a grey of level i + 1. No entry is zero or
    // has bit 15 set, which keeps the dumped texels opaque; entry 3 is 0x1084.
    for (unsigned i = 0; i < 16; ++i) v.at(i, 480) = uint16_t(0x0421 * (i + 1) & 0x7FFF);
}

// Runs one texture with range reduction on and off. The draw and the upload are the same in both
// runs; what differs is the palette range and the palette hash in the expected file name.
TEST(DuckTextureDumps, AFourBitUploadDumpsOneFileWithTheReducedPaletteRange) {
    struct Case {
        bool reduce;
        uint8_t min, max;
    } cases[] = {{true, 3, 9}, {false, 0, 15}};
    for (const Case& c : cases) {
        DumpPack d;
        d.pack->config.reduce_palette_range = c.reduce;
        four_bit_texture(d.vram);
        ASSERT_EQ(track(d.get(), d.vram, 512, 0, 16, 64), 1);
        // The first draw adds an observation and returns 1. The identical second draw adds none
        // and returns 0, so one file is expected after the flush.
        EXPECT_EQ(d.dump(draw(d.vram, 512, 0, 0, 0, 63, 0, 63, 0, 480)), 1) << d.last_error;
        EXPECT_EQ(d.dump(draw(d.vram, 512, 0, 0, 0, 63, 0, 63, 0, 480)), 0);  // nothing new
        ASSERT_EQ(d.flush(), 1) << d.last_error;

        DuckTextureKey key = kelvane_test::duck_upload_key(DUCK_TEXTURE_P4, d.vram.hash(512, 0, 16, 64), 16, 64);
        key.palette_min = c.min;
        key.palette_max = c.max;
        // Reduction hashes 7 palette words, since 9 - 3 + 1 = 7, against 16 without it. The column
        // passed stays 0 in both cases, although the reduced range begins at index 3.
        key.palette_hash = d.vram.palette(0, 480, c.reduce ? 7 : 16);
        const std::string name = kelvane_test::duck_name(key);
        ASSERT_EQ(d.files(), std::vector<std::string>{name});
        // The upload key was built from 16 words, and each word packs four 4-bit texels, which
        // makes the dump 64 texels wide.
        EXPECT_EQ(key.width, 64);
        EXPECT_EQ(key.height, 64);
        const Rgba image = read_png(d.pack->dumps_dir / name);
        ASSERT_EQ(image.width, 64);
        ASSERT_EQ(image.height, 64);
        // The probes reach both ends of the index range. Texel (5, 1) lies in word 513, shifted by
        // 4, with index 3 + (5 + 1) % 7 = 9, while (0, 0) and (63, 63) have index 3.
        for (auto [u, v] : {std::pair{0, 0}, {5, 1}, {63, 63}, {17, 40}}) {
            const unsigned index = (d.vram.at(512 + u / 4, v) >> (4 * (u % 4))) & 15;
            const uint16_t colour = d.vram.at(index, 480);
            EXPECT_EQ(image.at(u, v)[0], expand(colour & 31));
            EXPECT_EQ(image.at(u, v)[1], expand((colour >> 5) & 31));
            EXPECT_EQ(image.at(u, v)[2], expand((colour >> 10) & 31));
            EXPECT_EQ(image.at(u, v)[3], 255);
        }
        EXPECT_EQ(info_of(d.get()).dumped_textures, 1u);
    }
}

TEST(DuckTextureDumps, ThresholdsDepthAndPalettesDecideWhatIsDumped) {
    // A texture 8 texels wide is below the width threshold of 16.
    {
        DumpPack d;
        four_bit_texture(d.vram);
        // Two words of 4-bit texels make the 8 texel width. The draw is still recorded and returns
        // 1; the size is judged when the source is finalised, so the flush succeeds and leaves no
        // file.
        ASSERT_EQ(track(d.get(), d.vram, 512, 0, 2, 64), 1);
        EXPECT_EQ(d.dump(draw(d.vram, 512, 0, 0, 0, 7, 0, 63, 0, 480)), 1);
        ASSERT_EQ(d.flush(), 1);
        EXPECT_TRUE(d.files().empty());
    }
    // Two palettes: two observations, two files.
    {
        DumpPack d;
        four_bit_texture(d.vram);
        // The second palette sits 16 words to the right of the first, on the next valid palette
        // position, and has different colours, so the same texels yield a second name.
        for (unsigned i = 0; i < 16; ++i) d.vram.at(16 + i, 480) = uint16_t(0x1234 + i);
        ASSERT_EQ(track(d.get(), d.vram, 512, 0, 16, 64), 1);
        EXPECT_EQ(d.dump(draw(d.vram, 512, 0, 0, 0, 63, 0, 63, 0, 480)), 1);
        EXPECT_EQ(d.dump(draw(d.vram, 512, 0, 0, 0, 63, 0, 63, 16, 480)), 1);
        EXPECT_EQ(d.pack->usage_records, 2u);
        ASSERT_EQ(d.flush(), 1);
        EXPECT_EQ(d.files().size(), 2u);
        // Finalising hands the records back to the budget, so the count returns to zero once both
        // files are made.
        EXPECT_EQ(d.pack->usage_records, 0u);
    }
    // A palette position off the 16-word grid records nothing; 15-bit draws
    // only with DumpC16Textures.
    {
        DumpPack d;
        four_bit_texture(d.vram);
        ASSERT_EQ(track(d.get(), d.vram, 512, 0, 16, 64), 1);
        EXPECT_EQ(d.dump(draw(d.vram, 512, 0, 0, 0, 63, 0, 63, 8, 480)), 0);
        EXPECT_EQ(d.dump(draw(d.vram, 512, 0, 2, 0, 15, 0, 15)), 0);
        EXPECT_EQ(d.pack->usage_records, 0u);
        // Recording nothing is not the same as not being drawn: the source is marked as used even
        // though both draws returned 0.
        EXPECT_TRUE(d.pack->uploads.front().source->used_by_draw);
    }
}

// Each case changes the first texel of a 15-bit texture and reads its alpha back from the PNG. Bit
// 15 lowers alpha to 143 for a semi-transparent draw alone, a zero word becomes 0, and forcing
// alpha gives 255 whatever the word or draw.
TEST(DuckTextureDumps, AlphaFollowsBit15SemiTransparencyAndTheForceOption) {
    struct Case {
        uint16_t colour;
        int semi;
        bool force;
        uint8_t alpha;
    } cases[] = {
        {0x8000 | 0x1F, 1, false, 143}, {0x8000 | 0x1F, 0, false, 255}, {0x8000 | 0x1F, 1, true, 255},
        {0x001F, 1, false, 255},        {0x0000, 0, false, 0},          {0x0000, 1, true, 255},
    };
    for (const Case& c : cases) {
        DumpPack d;
        d.pack->config.dump_c16_textures = true;
        d.pack->config.dump_texture_force_alpha_channel = c.force;
        d.vram.fill(512, 0, 16, 16, 3);
        d.vram.at(512, 0) = c.colour;
        ASSERT_EQ(track(d.get(), d.vram, 512, 0, 16, 16), 1);
        EXPECT_EQ(d.dump(draw(d.vram, 512, 0, 2, 0, 15, 0, 15), c.semi), 1);
        ASSERT_EQ(d.flush(), 1);
        const auto files = d.files();
        ASSERT_EQ(files.size(), 1u);
        DuckTextureKey key;
        ASSERT_EQ(duck_texture_parse_name(files[0].c_str(), &key), 1);
        // Forcing alpha also clears the semi-transparent flag in the name, so a forced dump of a
        // semi-transparent draw is named like an opaque one.
        EXPECT_EQ(key.semitransparent, c.force ? 0 : c.semi);
        const Rgba image = read_png(d.pack->dumps_dir / files[0]);
        ASSERT_EQ(image.width, 16);
        EXPECT_EQ(image.at(0, 0)[3], c.alpha) << std::hex << c.colour << " " << c.semi << " " << c.force;
        EXPECT_EQ(image.at(0, 0)[0], expand(c.colour & 31));
    }
}

// Pins the exact bytes of the smallest dump. The thresholds are lowered to 1 so that a 1 x 1
// texture passes, and 0x7C1F has red and blue at 31 with green at 0, giving the pixel 255, 0, 255,
// 255.
TEST(DuckTextureDumps, ATextureDumpIsOneStoredBlockOfAFilteredRow) {
    DumpPack d;
    d.pack->config.dump_c16_textures = true;
    d.pack->config.dump_texture_width_threshold = 1;
    d.pack->config.dump_texture_height_threshold = 1;
    d.vram.at(512, 0) = 0x7C1F;
    ASSERT_EQ(track(d.get(), d.vram, 512, 0, 1, 1), 1);
    ASSERT_EQ(d.dump(draw(d.vram, 512, 0, 2, 0, 0, 0, 0)), 1);
    ASSERT_EQ(d.flush(), 1);
    const auto files = d.files();
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(d.pack->dumps_dir / files[0], std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The minimum is the 8-byte signature, a 25-byte IHDR chunk, a 28-byte IDAT chunk and a
    // 12-byte IEND chunk.
    ASSERT_GE(b.size(), 8u + 25 + 28 + 12);
    EXPECT_EQ(b[8 + 8 + 9], 6);  // colour type RGBA
    const size_t idat = 8 + 25;
    EXPECT_EQ(std::string(b.begin() + idat + 4, b.begin() + idat + 8), "IDAT");
    // The low byte of the big-endian chunk length: 2 bytes of zlib header, 5 of stored block
    // header, 5 of row data and 4 of checksum make 16.
    EXPECT_EQ(b[idat + 3], 16);
    // The zlib header is 78 01. Then 01 marks a final stored block, 05 00 is its length in
    // little-endian order and FA FF the complement of that length. The row follows, starting with
    // filter byte 0.
    const std::vector<uint8_t> expect_head = {0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 0x00, 255, 0, 255, 255};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + idat + 8, b.begin() + idat + 20), expect_head);
    const uint8_t raw[5] = {0, 255, 0, 255, 255};
    // The checksum covers the uncompressed row with its filter byte, and zlib stores it
    // big-endian, so its highest byte comes right after the row at offset 20 and its lowest at 23.
    const uint32_t adler = png_adler32(1, raw, 5);
    EXPECT_EQ(b[idat + 20], uint8_t(adler >> 24));
    EXPECT_EQ(b[idat + 23], uint8_t(adler));
}

TEST(DuckTextureDumps, AnExistingTargetIsLeftAloneAndNoTemporaryFileRemains) {
    DumpPack d;
    four_bit_texture(d.vram);
    ASSERT_EQ(track(d.get(), d.vram, 512, 0, 16, 64), 1);
    DuckTextureKey key = kelvane_test::duck_upload_key(DUCK_TEXTURE_P4, d.vram.hash(512, 0, 16, 64), 16, 64);
    key.palette_min = 3;
    key.palette_max = 9;
    key.palette_hash = d.vram.palette(0, 480, 7);
    const std::string name = kelvane_test::duck_name(key);
    // The file is planted under the exact name the dump will get, so the worker meets an occupied
    // target. Keeping the old content counts as success: the flush returns 1 and the status stays
    // empty.
    d.dir.file("dumps/" + name, "mine");
    EXPECT_EQ(d.dump(draw(d.vram, 512, 0, 0, 0, 63, 0, 63, 0, 480)), 1);
    ASSERT_EQ(d.flush(), 1) << d.last_error;
    EXPECT_EQ(d.files(), std::vector<std::string>{name});
    // This counts all directory entries, unlike files(), which would hide a leftover without the
    // .png extension.
    EXPECT_EQ(std::distance(fs::directory_iterator(d.pack->dumps_dir), fs::directory_iterator()), 1);
    std::ifstream in(d.pack->dumps_dir / name);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "mine");
    EXPECT_EQ(status_of(d.get()), "");
}

// n sources of 16 x 16 C16 words side by side, each drawn once.
void draw_sources(DumpPack& d, unsigned n) {
    d.pack->config.dump_c16_textures = true;
    for (unsigned i = 0; i < n; ++i) {
        d.vram.fill(512, 16 * i, 16, 16, 100 + i);
        ASSERT_EQ(track(d.get(), d.vram, 512, uint16_t(16 * i), 16, 16), 1);
        ASSERT_EQ(d.dump(draw(d.vram, 512, 0, 2, 0, 15, uint8_t(16 * i), uint8_t(16 * i + 15))), 1);
    }
}

uint64_t queued_of(DuckTexturePack* pack) {
    std::lock_guard<std::mutex> lock(pack->worker.mutex);
    return pack->dumps_queued;
}

TEST(DuckTextureDumps, TheNinthDumpWaitsForTheWorker) {
    DumpPack d;
    draw_sources(d, 10);
    // The lock has to be held before the producer starts, or the worker could finish files and
    // free room in the queue before the count is read.
    std::unique_lock<std::mutex> writer(png_writer_mutex());  // the worker stalls on its first file
    // Between here and the join only EXPECT checks are used. An ASSERT would return early and
    // destroy a joinable thread, which terminates the process.
    std::thread producer([&] { EXPECT_EQ(duck_texture_pack_checkpoint_dumps(d.get(), nullptr, 0), 1); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Eight fit in the queue; the worker takes one but cannot write it, and
    // nothing more is queued until a file is written.
    while (queued_of(d.get()) < 8 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Leaves time for the worker to take its first job and for the producer to run on if it were
    // not held back. The count may then be 8 or 9, but not 10.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t queued = queued_of(d.get());
    EXPECT_TRUE(queued == 8 || queued == 9) << queued;
    {
        std::lock_guard<std::mutex> lock(d.pack->worker.mutex);
        // The right side was read under an earlier lock, so the two agree because the count no
        // longer moves while the writer is held: a queued dump is either waiting or in the
        // worker's hands.
        EXPECT_EQ(d.pack->worker.dump_queue.size() + d.pack->worker.dump_busy, queued);
        EXPECT_GE(d.pack->worker.dump_queue.size(), 7u);
    }
    EXPECT_TRUE(d.files().empty());
    // The unlock must come before the join, since the producer waits for the worker and the worker
    // waits for this lock.
    writer.unlock();
    producer.join();
    ASSERT_EQ(d.flush(), 1);
    EXPECT_EQ(d.files().size(), 10u);
    EXPECT_EQ(d.pack->worker.pending_dump_bytes, 0u);
}

TEST(DuckTextureDumps, DestroyingAPackWritesItsQueuedDumps) {
    kelvane_test::HdPackFolder dir;
    // The pack is released from its smart pointer because duck_texture_pack_destroy takes it over
    // further down.
    auto* pack = tracking_pack().release();
    pack->dumps_dir = dir.path() / "dumps";
    pack->config.dump_c16_textures = true;
    Vram vram;
    for (unsigned i = 0; i < 3; ++i) {
        vram.fill(512, 16 * i, 16, 16, 7 + i);
        ASSERT_EQ(track(pack, vram, 512, uint16_t(16 * i), 16, 16), 1);
        const HdTextureDrawQuery q = draw(vram, 512, 0, 2, 0, 15, uint8_t(16 * i), uint8_t(16 * i + 15));
        ASSERT_EQ(duck_texture_pack_dump_draw(pack, &q, 0, nullptr, 0), 1);
    }
    std::unique_lock<std::mutex> writer(png_writer_mutex());
    ASSERT_EQ(duck_texture_pack_checkpoint_dumps(pack, nullptr, 0), 1);
    // Destruction runs on its own thread because it waits for the queued files, and the worker
    // cannot write them until this thread gives up the lock. The short sleep lets it begin while
    // the dumps are still queued.
    std::thread destroyer([&] { duck_texture_pack_destroy(pack); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writer.unlock();
    destroyer.join();
    size_t files = 0;
    // Temporary files would be counted too, so exactly 3 also shows that nothing half-written
    // stays behind.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path() / "dumps")) ++files;
    EXPECT_EQ(files, 3u);
}

TEST(DuckTextureDumps, AFailingDumpsFolderStopsDumpingAndIsReportedAtShutdown) {
    kelvane_test::HdPackFolder dir;
    dir.file("blocker", "a file where the folder should be");
    auto* pack = tracking_pack().release();
    // A directory cannot be created below a regular file, which makes the failure certain on any
    // platform.
    pack->dumps_dir = dir.path() / "blocker" / "dumps";
    pack->config.dump_c16_textures = true;
    Vram vram;
    vram.fill(512, 0, 32, 16, 9);
    ASSERT_EQ(track(pack, vram, 512, 0, 16, 16), 1);
    HdTextureDrawQuery q = draw(vram, 512, 0, 2, 0, 15, 0, 15);
    // The draw still succeeds, because the folder is not needed until dumps are written; the flush
    // is the first call to return the failure.
    ASSERT_EQ(duck_texture_pack_dump_draw(pack, &q, 0, nullptr, 0), 1);
    char error[256] = "";
    EXPECT_EQ(duck_texture_pack_flush_dumps(pack, error, sizeof error), -1);
    // A match of rfind at position 0 means the text starts with this prefix; the rest of the
    // message is left open.
    EXPECT_EQ(std::string(error).rfind("cannot create texture dump directory: ", 0), 0u) << error;
    // Every later draw report fails with the same text.
    ASSERT_EQ(track(pack, vram, 528, 0, 16, 16), 1);
    q = draw(vram, 512, 0, 2, 16, 31, 0, 15);
    char again[256] = "";
    EXPECT_EQ(duck_texture_pack_dump_draw(pack, &q, 0, again, sizeof again), -1);
    EXPECT_STREQ(again, error);
    EXPECT_NE(status_of(pack).find("cannot create texture dump directory: "), std::string::npos);

    // Capturing must begin before the pack is destroyed, since that is when the report is printed.
    // One newline means one line even though several calls have failed by then.
    testing::internal::CaptureStderr();
    duck_texture_pack_destroy(pack);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
    EXPECT_NE(printed.find((dir.path() / "blocker" / "dumps").string()), std::string::npos) << printed;
    EXPECT_NE(printed.find("cannot create texture dump directory: "), std::string::npos) << printed;
}

TEST(DuckTextureDumps, ResetDumpForgetsNamesAndFailures) {
    DumpPack d;
    draw_sources(d, 1);
    ASSERT_EQ(d.flush(), 1);
    EXPECT_EQ(d.pack->dump_history->names.size(), 1u);
    // The flush succeeded, so both error fields are filled by hand to give the reset something to
    // clear.
    d.pack->worker.dump_error = "earlier failure";
    d.pack->last_error = "earlier failure";
    duck_texture_pack_reset_dump(d.get());
    EXPECT_TRUE(d.pack->dump_history->names.empty());
    EXPECT_TRUE(d.pack->last_error.empty());
    EXPECT_TRUE(d.pack->worker.dump_error.empty());
}

TEST(DuckTextureDumps, TheObservationBudgetFinalisesTheOldestSourcesFirst) {
    DumpPack d;
    draw_sources(d, 1);
    duck_pack::Source* first = d.pack->uploads.front().source.get();
    ASSERT_EQ(first->usages.size(), 1u);
    // The counter is raised by hand while one real record exists. The next draw must first
    // finalise the oldest source, which brings the count to one below the limit, and its own
    // record takes it back to the limit.
    d.pack->usage_records = duck_pack::k_max_usage_records;  // as if 8,192 were held
    d.vram.fill(512, 100, 16, 16, 55);
    ASSERT_EQ(track(d.get(), d.vram, 512, 100, 16, 16), 1);
    EXPECT_EQ(d.dump(draw(d.vram, 512, 0, 2, 0, 15, 100, 115)), 1) << d.last_error;
    EXPECT_TRUE(first->usages.empty());
    EXPECT_EQ(d.pack->usage_records, duck_pack::k_max_usage_records);

    // Nothing left to finalise: the budget is exhausted.
    for (auto& s : d.pack->pending_sources) {
        d.pack->usage_records -= s->usages.size();
        s->usages.clear();
    }
    // With the usage lists empty and the count at the limit, finalising can free no room, so the
    // draw is refused with an error instead of exceeding the budget.
    d.pack->usage_records = duck_pack::k_max_usage_records;
    d.vram.fill(512, 200, 16, 16, 56);
    ASSERT_EQ(track(d.get(), d.vram, 512, 200, 16, 16), 1);
    EXPECT_EQ(d.dump(draw(d.vram, 512, 0, 2, 0, 15, 200, 215)), -1);
    EXPECT_EQ(d.last_error, "palette record budget exhausted");
    d.pack->usage_records = 0;
}

// No upload is tracked, so the dump comes from a page source. The draw covers u 16 to 47 and v 8
// to 39, which gives a 32 x 32 area at offset (16, 8) of a 256 x 256 page, and the hash covers
// that area from column 512 + 16 = 528.
TEST(DuckTextureDumps, PageDumpsNameTheSampledAreaOfTheTexturePage) {
    DumpPack d;
    d.pack->config.dump_texture_pages = true;
    d.pack->config.dump_c16_textures = true;
    d.vram.fill(512, 0, 256, 256, 4);
    EXPECT_EQ(d.dump(draw(d.vram, 512, 0, 2, 16, 47, 8, 39)), 1);
    // The same area drawn semi-transparently returns 1 because the flag is new, but it joins the
    // existing observation: one page source and one file remain, and the name carries the flag.
    EXPECT_EQ(d.dump(draw(d.vram, 512, 0, 2, 16, 47, 8, 39), 1), 1);  // now semi-transparent too
    ASSERT_EQ(d.pack->page_sources.size(), 1u);
    ASSERT_EQ(d.flush(), 1);
    const auto files = d.files();
    ASSERT_EQ(files.size(), 1u);
    DuckTextureKey key;
    ASSERT_EQ(duck_texture_parse_name(files[0].c_str(), &key), 1);
    EXPECT_EQ(key.kind, DUCK_TEXTURE_TEXPAGE);
    EXPECT_EQ(key.texture_hash, d.vram.hash(528, 8, 32, 32));
    EXPECT_EQ(key.semitransparent, 1);
    EXPECT_EQ(std::vector<int>({key.source_width, key.source_height, key.offset_x, key.offset_y, key.width, key.height}),
              std::vector<int>({256, 256, 16, 8, 32, 32}));
}

// A null pack or query is an error and gives -1, while a query that describes no valid page is
// ignored with 0. Passing no error buffer is allowed in all these calls.
TEST(DuckTextureDumps, BadArgumentsAndInvalidQueries) {
    DumpPack d;
    HdTextureDrawQuery q = draw(d.vram, 512, 0, 2, 0, 15, 0, 15);
    EXPECT_EQ(duck_texture_pack_dump_draw(nullptr, &q, 0, nullptr, 0), -1);
    EXPECT_EQ(duck_texture_pack_dump_draw(d.get(), nullptr, 0, nullptr, 0), -1);
    q.page_x = 3;
    EXPECT_EQ(duck_texture_pack_dump_draw(d.get(), &q, 0, nullptr, 0), 0);
    EXPECT_EQ(duck_texture_pack_checkpoint_dumps(nullptr, nullptr, 0), -1);
    duck_texture_pack_reset_dump(nullptr);
}

}  // namespace
