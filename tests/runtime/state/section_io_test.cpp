// The shared field walker of machine-state sections.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/state/section_io.h"

using Kelvane::SectionIo;

namespace {

// Runs one set of fields through SectionIo in both directions. A single walker, fields(), serves
// writer and reader alike, so the order of its calls is the stored layout and cannot differ
// between the two. Tests build an Image with sample(), walk it into a byte buffer, and check
// bytes, offset and ok(). Failures do not stop the walk, so the tests look at ok() only after it.
enum class Phase : uint8_t { Idle = 0, Busy = 3 };

struct Image {
    uint8_t a = 0;
    uint16_t b = 0;
    uint32_t c = 0;
    int64_t d = 0;
    bool e = false;
    Phase f = Phase::Idle;
    int wide = 0;  // held as int, stored as one byte
    uint16_t list[3] = {};
    uint8_t raw[5] = {};
};

void fields(SectionIo& io, Image& v) {
    io.u8(v.a);
    io.u16(v.b);
    io.u32(v.c);
    io.i64(v.d);
    io.boolean(v.e);
    io.field(v.f);
    // The member is an int but takes one byte in the section: 200 fits, while 300 is above 255 and
    // makes the writer fail.
    io.as<uint8_t>(v.wide);
    io.array(v.list);
    io.pad(2);
    io.bytes(v.raw, sizeof v.raw);
}

// The sum is 31, one term per call in fields() and in the same order; the bool sits at 15, the
// padding at 24 and 25. A new field needs its term here.
constexpr size_t kBytes = 1 + 2 + 4 + 8 + 1 + 1 + 1 + 6 + 2 + 5;

Image sample() {
    Image v;
    v.a = 0xA5;
    v.b = 0x1234;
    v.c = 0xDEADBEEF;
    v.d = -2;
    v.e = true;
    v.f = Phase::Busy;
    v.wide = 200;
    v.list[0] = 1, v.list[1] = 0xFFFF, v.list[2] = 7;
    for (int i = 0; i < 5; ++i) v.raw[i] = uint8_t(0x10 + i);
    return v;
}

}  // namespace

TEST(SectionIo, WritesLittleEndianAndReadsBackByteIdentically) {
    // The 0xCC fill shows that the writer itself stores the padding zeros.
    std::vector<uint8_t> bytes(kBytes, 0xCC);
    Image v = sample();
    SectionIo w = SectionIo::writer(bytes.data(), bytes.size());
    fields(w, v);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w.offset(), kBytes);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0x12);
    EXPECT_EQ(bytes[3], 0xEF);
    EXPECT_EQ(bytes[8], 0xFF);  // -2 as 64 bits
    EXPECT_EQ(bytes[kBytes - 7], 0);  // padding is zero

    Image back;
    SectionIo r = SectionIo::reader(bytes.data(), bytes.size());
    fields(r, back);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(back.d, -2);
    EXPECT_EQ(back.f, Phase::Busy);
    EXPECT_EQ(back.wide, 200);

    std::vector<uint8_t> again(kBytes);
    SectionIo w2 = SectionIo::writer(again.data(), again.size());
    fields(w2, back);
    ASSERT_TRUE(w2.ok());
    EXPECT_EQ(again, bytes);
}

TEST(SectionIo, RefusesShortBuffersBadBooleansAndValuesThatDoNotFit) {
    Image v = sample();
    std::vector<uint8_t> bytes(kBytes);
    SectionIo w = SectionIo::writer(bytes.data(), bytes.size());
    fields(w, v);

    for (size_t n : {size_t(0), size_t(1), kBytes - 1}) {
        Image back;
        SectionIo r = SectionIo::reader(bytes.data(), n);
        fields(r, back);
        EXPECT_FALSE(r.ok()) << n;
    }

    std::vector<uint8_t> bad = bytes;
    bad[15] = 2;  // the bool
    Image back;
    SectionIo r = SectionIo::reader(bad.data(), bad.size());
    fields(r, back);
    EXPECT_FALSE(r.ok());

    v.wide = 300;
    SectionIo w3 = SectionIo::writer(bytes.data(), bytes.size());
    fields(w3, v);
    EXPECT_FALSE(w3.ok());
}

TEST(SectionIo, ExpectOffsetCatchesALayoutThatMoved) {
    uint8_t buf[8] = {};
    SectionIo w = SectionIo::writer(buf, sizeof buf);
    uint32_t x = 1;
    w.u32(x);
    w.expect_offset(4);
    EXPECT_TRUE(w.ok());
    // The offset is still 4, so expecting 6 clears ok().
    w.expect_offset(6);
    EXPECT_FALSE(w.ok());
}
