// The memory-card formatter: the layout byte for byte, exclusive creation,
// and no file left behind by a failed write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launcher/services/memcard_format.h"
#include "tests/support/guest_exe.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Opens in binary mode so no byte is translated. A file that cannot be opened gives an empty
// vector, not an error.
Bytes slurp_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The card as its layout table describes it.
Bytes expected_card() {
    // 131072 bytes are 1024 frames of 128. Frames 64 and up are not written below, so they keep
    // the 0xFF fill.
    Bytes img(131072, 0xFF);
    auto frame = [&](int n) { return img.data() + n * 128; };
    // XORs the first 127 bytes into the last one, so all 128 together XOR to 0. It must run after
    // the frame's other bytes are set: 'M' ^ 'C' is 0x4D ^ 0x43 = 0x0E.
    auto finish = [&](int n) {
        uint8_t x = 0;
        for (int i = 0; i < 127; ++i) x ^= frame(n)[i];
        frame(n)[127] = x;
    };
    std::fill(frame(0), frame(0) + 128, 0);
    frame(0)[0] = 'M';
    frame(0)[1] = 'C';
    finish(0);
    for (int n = 1; n <= 15; ++n) {
        std::fill(frame(n), frame(n) + 128, 0);
        frame(n)[0] = 0xA0;
        // The two 0xFF bytes cancel in the XOR, which leaves 0xA0 as the checksum.
        frame(n)[8] = frame(n)[9] = 0xFF;
        finish(n);
    }
    for (int n = 16; n <= 35; ++n) {
        std::fill(frame(n), frame(n) + 128, 0);
        for (int i = 0; i < 4; ++i) frame(n)[i] = 0xFF;
        frame(n)[8] = frame(n)[9] = 0xFF;
        finish(n);
    }
    // The end is exclusive, so this clears frames 36 to 62. Frame 63 then takes a copy of frame 0,
    // checksum included, so finish(0) has to come first.
    std::fill(frame(36), frame(63), 0);
    std::copy(frame(0), frame(0) + 128, frame(63));
    return img;
}

class MemcardFormat : public testing::Test {
protected:
    // The limit is not tied to a fixture object, so it is put back here even when a test stops
    // early.
    void TearDown() override { tesselui_memcard_set_write_limit_for_test(0); }
    std::string dir_ = kelvane_test::test_out_dir();
};

TEST_F(MemcardFormat, ANewCardHasTheLayoutByteForByte) {
    const std::string path = dir_ + "/new.mcd";
    // The formatter refuses an existing path, so a card left by an earlier run would fail the
    // test.
    std::filesystem::remove(path);
    ASSERT_EQ(tesselui_memcard_format_file(path.c_str()), 0);
    const Bytes card = slurp_bytes(path);
    ASSERT_EQ(card.size(), 131072u);
    EXPECT_TRUE(card == expected_card());
    for (int n = 0; n <= 35; ++n) {
        uint8_t x = 0;
        for (int i = 0; i < 128; ++i) x ^= card[size_t(n) * 128 + size_t(i)];
        EXPECT_EQ(x, 0) << n;
    }
    // 0x1F80 is 63 * 128, the start of frame 63.
    EXPECT_TRUE(std::equal(card.begin(), card.begin() + 128, card.begin() + 0x1F80));
    const Bytes dir1(card.begin() + 128, card.begin() + 256);
    Bytes want(128, 0);
    want[0] = 0xA0;
    want[8] = want[9] = 0xFF;
    want[127] = 0xA0;
    EXPECT_EQ(dir1, want);
    EXPECT_EQ(card[127], 0x0E);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(MemcardFormat, AnExistingCardIsLeftAloneAndAFailedWriteLeavesNoFile) {
    const std::string path = dir_ + "/old.mcd";
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << "precious card bytes";
    }
    EXPECT_EQ(tesselui_memcard_format_file(path.c_str()), -1);
    const Bytes old = slurp_bytes(path);
    EXPECT_EQ(std::string(old.begin(), old.end()), "precious card bytes");

    EXPECT_EQ(tesselui_memcard_format_file(""), -1);
    EXPECT_EQ(tesselui_memcard_format_file(nullptr), -1);
    EXPECT_EQ(tesselui_memcard_format_file((dir_ + "/no/such/folder/x.mcd").c_str()), -1);

    const std::string short_path = dir_ + "/short.mcd";
    // With the path free, the -1 below comes from the 1000-byte limit and not from the file
    // already existing.
    std::filesystem::remove(short_path);
    tesselui_memcard_set_write_limit_for_test(1000);
    EXPECT_EQ(tesselui_memcard_format_file(short_path.c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(short_path));
}

}  // namespace
