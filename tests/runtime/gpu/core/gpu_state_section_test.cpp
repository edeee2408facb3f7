/*
 * Checks the fixed-size snapshot section of the GPU state, along with the pass hash, the one-shot
 * checkpoint and the text dump. Tests drive the GPU with command words, capture its state through
 * section(), patch single fields by byte offset where needed, and hand the bytes to
 * gpu_snapshot_read. They then compare a second capture, or the calls recorded by the fake
 * backend, with what is expected. The GPU is global state, so install_and_init runs before each
 * test and again wherever a test needs a fresh GPU to load into.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"
#include "tests/runtime/gpu/core/fake_backend.h"
#include "tests/support/image_diff.h"

using namespace gpu_test;

namespace {

struct GpuSection : ::testing::Test {
    void SetUp() override { install_and_init(true); }
};

// Nothing is masked, so a negative x would spread its sign bits over y. pos(100, 50) gives
// 0x00320064.
uint32_t pos(int x, int y) { return (uint32_t)y << 16 | (uint32_t)x; }
// Drawing-area corner operand.
uint32_t area(int x, int y) { return (uint32_t)y << 10 | (uint32_t)x; }

std::vector<uint8_t> section() {
    std::vector<uint8_t> b(gpu_snapshot_bytes());
    gpu_snapshot_write(b.data());
    return b;
}

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// Low byte first whatever the host's byte order, matching how get32 and the offset checks read the
// section.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never lands in
// the sign bit of an int.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// An upload of a 37x9 gradient, split into words.
std::vector<uint32_t> upload_words() {
    std::vector<uint32_t> w = {0xA0000000u, pos(100, 50), pos(37, 9)};
    // 333 pixels is an odd count, so the loop emits 167 words and the high half of the last one is
    // padding outside the rectangle. With the three header words the list holds 170.
    const int pixels = 37 * 9;
    for (int i = 0; i < pixels; i += 2) {
        const uint32_t lo = uint32_t((i * 97) & 0x7FFF), hi = uint32_t(((i + 1) * 97) & 0x7FFF);
        w.push_back(lo | hi << 16);
    }
    return w;
}

void feed(const std::vector<uint32_t>& words, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) gpu_write_gp0(words[i]);
}

TEST_F(GpuSection, SizeIsFixed) {
    EXPECT_EQ(gpu_snapshot_bytes(), 288u);
    // Leaves an upload open with no pixel data yet; a transfer in progress must not make the
    // section grow.
    gp0({0xE1000234u, 0xE3000000u | area(5, 6), 0xA0000000u, pos(0, 0), pos(4, 4)});
    EXPECT_EQ(gpu_snapshot_bytes(), 288u);
}

TEST_F(GpuSection, LayoutOffsets) {
    gp0({0xE3000000u | (7u << 10) | 9u});  // drawing area top-left 9,7
    // An offset of -3 travels as the 11-bit value 0x7FD, and the section holds it sign-extended to
    // 32 bits.
    gp0({0xE5000000u | (uint32_t(-3 & 0x7FF) << 11) | 5u});
    // One data word fills two of the six pixels, so the upload stays open with its column at 2.
    gp0({0xA0000000u, pos(12, 34), pos(3, 2), 0x00020001u});
    auto b = section();
    EXPECT_EQ(get32(b, 48), 9u);
    EXPECT_EQ(get32(b, 52), 7u);
    EXPECT_EQ(get32(b, 64), 5u);
    EXPECT_EQ(get32(b, 68), uint32_t(-3));
    EXPECT_EQ(get32(b, 140), 2u);  // upload in progress
    EXPECT_EQ(b[244] | b[245] << 8, 12);
    EXPECT_EQ(b[246] | b[247] << 8, 34);
    EXPECT_EQ(b[248] | b[249] << 8, 3);
    EXPECT_EQ(b[252] | b[253] << 8, 2);  // column after two pixels
    EXPECT_EQ(get32(b, 280) & 0x200u, 0x200u);
}

TEST_F(GpuSection, WriteReadWriteIsByteIdentical) {
    gp0({0xE1000634u, 0xE2012345u, 0xE3000000u | area(1, 2), 0xE4000000u | (200u << 10) | 300u});
    gp0({0xE6000001u, 0xA0000000u, pos(10, 10), pos(5, 3), 0x11112222u});
    gp1(0x08000001u);
    auto first = section();
    // The restart wipes the state, so the second capture can only match if the read brought
    // everything back, the half-done upload included.
    install_and_init(true);
    ASSERT_EQ(gpu_snapshot_read(first.data(), uint32_t(first.size())), 1);
    EXPECT_EQ(section(), first);
}

TEST_F(GpuSection, ReadResyncsBackend) {
    gp0({0xE2012345u, 0xE3000000u | area(1, 2), 0xE4000000u | (200u << 10) | 300u, 0xE5000000u | 7u,
         0xE6000003u, 0xE1000200u});
    gp0({0xA0000000u, pos(0, 0), pos(4, 4)});
    auto b = section();
    install_and_init(true);
    // Drops the calls made by the restart, leaving only those that the read itself sends to the
    // backend.
    clear_calls();
    ASSERT_EQ(gpu_snapshot_read(b.data(), uint32_t(b.size())), 1);
    ASSERT_EQ(calls_named("set_texture_window").size(), 1u);
    EXPECT_EQ(calls_named("set_texture_window")[0].args[0], 0x012345);
    EXPECT_EQ(calls_named("set_draw_area")[0].args, (std::vector<int64_t>{1, 2, 300, 200}));
    EXPECT_EQ(calls_named("set_draw_offset")[0].args, (std::vector<int64_t>{7, 0}));
    EXPECT_EQ(calls_named("set_mask_bits")[0].args, (std::vector<int64_t>{1, 1}));
    EXPECT_EQ(calls_named("set_dither")[0].args, (std::vector<int64_t>{1}));
    // The section was taken with an upload open, so the read must also open one on the backend,
    // exactly once.
    ASSERT_EQ(calls_named("vram_upload_open").size(), 1u);
    EXPECT_EQ(calls_named("vram_upload_open")[0].args, (std::vector<int64_t>{1}));
}

// Stopped half-way through an upload, saved (section plus VRAM), loaded into
// a freshly started GPU: finishing the upload gives the uninterrupted picture.
TEST_F(GpuSection, UploadResumesAfterLoad) {
    const auto words = upload_words();
    feed(words, 0, words.size());
    // This fill lies clear of the upload and shows that the GPU takes commands again afterwards.
    // If it still expected pixel data, these three words would be swallowed as pixels.
    gp0({0x02FF0000u, pos(0, 0), pos(16, 16)});
    std::vector<uint16_t> expected(gpu_get_vram(), gpu_get_vram() + 1024 * 512);

    install_and_init(true);
    // Works out as 3 + 167 / 2 = 86: the header and 83 data words, or 166 pixels. That stops the
    // upload inside a row, after four full rows of 37 and 18 pixels of the fifth.
    const size_t half = 3 + (words.size() - 3) / 2;
    feed(words, 0, half);
    auto sec = section();
    std::vector<uint16_t> vram(gpu_get_vram(), gpu_get_vram() + 1024 * 512);

    install_and_init(true);
    // The section carries no pixels, so the half-drawn VRAM has to be put back separately.
    std::memcpy(gpu_get_vram(), vram.data(), vram.size() * 2);
    ASSERT_EQ(gpu_snapshot_read(sec.data(), uint32_t(sec.size())), 1);
    EXPECT_EQ(g_gp0.gp0_state, 2);
    feed(words, half, words.size());
    EXPECT_EQ(g_gp0.gp0_state, 0);
    gp0({0x02FF0000u, pos(0, 0), pos(16, 16)});
    EXPECT_TRUE(kelvane_test::images_match(gpu_get_vram(), expected.data(), 1024, 0, 0, 1024, 512,
                                           "gpu_section_upload_resume"));
}

TEST_F(GpuSection, PresentWordForms) {
    // The low bits give the hold and 0x100 the skip. The rows show that 0x200 makes a clear skip
    // bit count: 2 alone loads with skip 1, while 0x202 loads with skip 0.
    struct {
        uint32_t word;
        int hold, skip;
    } rows[] = {{2, 2, 1}, {0x202, 2, 0}, {0x302, 2, 1}, {0, 0, 0}, {0x100, 0, 1}, {0x200, 0, 0}};
    for (auto r : rows) {
        install_and_init(true);
        auto b = section();
        put32(b, 280, r.word);
        ASSERT_EQ(gpu_snapshot_read(b.data(), uint32_t(b.size())), 1) << std::hex << r.word;
        EXPECT_EQ(g_d24_present_hold, r.hold) << std::hex << r.word;
        EXPECT_EQ(g_d24_present_skip, r.skip) << std::hex << r.word;
    }
}

// Every damaged section is refused whole and leaves the GPU as it was.
TEST_F(GpuSection, DamagedSectionsAreRefused) {
    // The field `at` is a byte offset into the section, and `width` is the field's size in bytes,
    // which picks put16 or put32.
    struct Damage {
        const char* what;
        size_t at;
        int width;
        uint32_t value;
    } rows[] = {
        {"gp0_state 5", 140, 4, 5},
        {"gp0_state negative", 140, 4, 0xFFFFFFFFu},
        {"words collected 17", 208, 4, 17},
        {"words collected negative", 208, 4, 0x80000000u},
        {"words needed 17", 212, 4, 17},
        {"write width 1025", 248, 2, 1025},
        {"write height 513", 250, 2, 513},
        {"write width 0 while uploading", 248, 2, 0},
        {"write column past width", 252, 2, 4},
        {"write row past height", 254, 2, 4},
        {"write remaining past rectangle", 256, 4, 9},
        {"read active 2", 260, 4, 2},
        {"read width 1025", 268, 2, 1025},
        {"read height 513", 270, 2, 513},
    };
    for (const auto& r : rows) {
        install_and_init(true);
        // A 4x4 upload takes eight words and has columns and rows 0 to 3, so the table's column 4,
        // row 4 and 9 remaining each go just past what this rectangle allows.
        gp0({0xA0000000u, pos(8, 8), pos(4, 4), 0x00020001u});
        auto good = section();
        auto bad = good;
        if (r.width == 2) put16(bad, r.at, uint16_t(r.value));
        else put32(bad, r.at, r.value);
        gp0({0xE3000000u | area(3, 3)});  // the GPU moves on; a refused load must not undo this
        // This capture differs from the one being loaded in its drawing area, so even a partly
        // applied load would show up in the comparison.
        auto before = section();
        clear_calls();
        EXPECT_EQ(gpu_snapshot_read(bad.data(), uint32_t(bad.size())), 0) << r.what;
        EXPECT_EQ(section(), before) << r.what;
        EXPECT_TRUE(calls().empty()) << r.what;
    }
}

TEST_F(GpuSection, ReadActiveNeedsRectangle) {
    gp0({0xC0000000u, pos(0, 0), pos(2, 2)});
    auto b = section();
    ASSERT_EQ(get32(b, 260), 1u);
    auto bad = b;
    put16(bad, 272, 2);  // column at width
    EXPECT_EQ(gpu_snapshot_read(bad.data(), uint32_t(bad.size())), 0);
    // The column goes back to 0 so that the zero width set next is the only fault in the section.
    put16(bad, 272, 0);
    put16(bad, 268, 0);
    EXPECT_EQ(gpu_snapshot_read(bad.data(), uint32_t(bad.size())), 0);
    // The unpatched section still loads, which ties both refusals to the patched fields.
    EXPECT_EQ(gpu_snapshot_read(b.data(), uint32_t(b.size())), 1);
}

TEST_F(GpuSection, WrongSizesAreRefused) {
    auto b = section();
    gp0({0xE3000000u | area(3, 3)});
    auto before = section();
    for (uint32_t size : {0u, 1u, 284u, 287u}) EXPECT_EQ(gpu_snapshot_read(b.data(), size), 0) << size;
    // The buffer really holds 289 bytes now, so the refusal is about the stated size and not about
    // running out of data.
    b.resize(400);
    EXPECT_EQ(gpu_snapshot_read(b.data(), 289), 0);
    EXPECT_EQ(gpu_snapshot_read(nullptr, 288), 0);
    EXPECT_EQ(section(), before);
}

TEST_F(GpuSection, HashFollowsPollCount) {
    const uint64_t h0 = gpu_pass_state_hash();
    EXPECT_NE(h0, 0u);
    EXPECT_EQ(gpu_pass_state_hash(), h0);
    // Reading the status counts as a poll and changes the hash. Setting the count back to 0
    // restores h0, so the read altered nothing else that is hashed.
    gpu_read_gpustat();
    const uint64_t h1 = gpu_pass_state_hash();
    EXPECT_NE(h1, h0);
    gpu_set_gpustat_poll_count(0);
    EXPECT_EQ(gpu_pass_state_hash(), h0);
}

TEST_F(GpuSection, HashIsFnvOverSectionThenPollCount) {
    auto b = section();
    uint64_t h = 0x14650FB0739D0383ull;
    for (uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    // The poll count goes in after the last section byte as one more step, so the order matters as
    // well as the values.
    h = (h ^ 3u) * 1099511628211ull;
    gpu_set_gpustat_poll_count(3);
    EXPECT_EQ(gpu_pass_state_hash(), h);
}

TEST_F(GpuSection, CheckpointRestoresOnce) {
    EXPECT_EQ(gpu_pass_checkpoint_restore(), 0);
    gp0({0xE3000000u | area(1, 1)});
    // Makes the poll count part of what the checkpoint must restore, since the hash covers it.
    gpu_read_gpustat();
    const uint64_t saved = gpu_pass_state_hash();
    ASSERT_EQ(gpu_pass_checkpoint_save(), 1);
    gp0({0xE3000000u | area(9, 9), 0xE5000004u});
    gpu_read_gpustat();
    EXPECT_NE(gpu_pass_state_hash(), saved);
    clear_calls();
    EXPECT_EQ(gpu_pass_checkpoint_restore(), 1);
    EXPECT_EQ(gpu_pass_state_hash(), saved);
    // The bottom-right corner was not set in this test, hence the two zeros after 1, 1.
    EXPECT_EQ(calls_named("set_draw_area")[0].args, (std::vector<int64_t>{1, 1, 0, 0}));
    gp0({0xE3000000u | area(9, 9)});
    // The earlier restore used up the checkpoint, so this one returns 0 and the left edge stays at
    // 9.
    EXPECT_EQ(gpu_pass_checkpoint_restore(), 0);
    EXPECT_EQ(g_gpu.draw_area_left, 9);
}

TEST_F(GpuSection, CosimDump) {
    // 0x1A is chosen because it prints differently in hex (1a) and decimal (26), which pins down
    // the number base of the dump.
    gp0({0xE3000000u | area(0x1A, 2)});
    char line[4096];
    gpu_cosim_dump(line, sizeof line);
    const std::string s(line);
    // rfind with a start position of 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(s.rfind(" texpage_x 0 texpage_y 0", 0), 0u) << s;
    EXPECT_NE(s.find(" draw_area_left 1a draw_area_top 2 "), std::string::npos);
    EXPECT_EQ(s.find(" lcf "), std::string::npos);
    EXPECT_NE(s.find(" gp0_cmd_buf15 00000000 gp0_words_collected "), std::string::npos);
    EXPECT_NE(s.find(" vram_read_row 0\n"), std::string::npos);
    EXPECT_EQ(s.back(), '\n');
    char small[10];
    // Filling with x first means a missing terminator could not pass by luck: ten bytes must hold
    // nine characters and the closing zero.
    std::memset(small, 'x', sizeof small);
    gpu_cosim_dump(small, sizeof small);
    EXPECT_STREQ(small, " texpage_");
    EXPECT_EQ(gpu_cosim_snapshot_bytes(), 288u);
}

}  // namespace
