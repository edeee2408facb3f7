// Motion sets over guest RAM: pairing across frames, the blends of each value
// kind, the limits and the answers for null or bad arguments.
#include "render/effects/trackers/motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "mods/session/mod_guest_memory.h"

namespace {

// Each test writes values into guest RAM, tracks them under a frame number, writes new values,
// tracks them again under a later number, and then checks the pairing and the blend. The order of
// calls matters: begin opens a frame, track takes the value RAM holds at that moment, and prepare
// builds the pairs that blend_at and apply need. blend_at hands a value back to the caller, while
// apply writes it over guest RAM. The tests share the address k_at, so each one writes or
// overwrites what it relies on.
constexpr uint32_t k_at = 0x80010000;
constexpr double k_pi = 3.14159265358979323846;

void put_matrix(uint32_t a, const PSXMotionMatrix& m) { psx_motion_write_matrix(a, &m, 1); }

// Builds a rotation about z in fixed point, where 4096 stands for 1.0, plus a translation.
// Rounding with lround makes a quarter turn exact: cos gives 0 and sin 4096, so the expected
// entries can be written as whole numbers.
PSXMotionMatrix rot_z(double radians, int32_t tx = 0, int32_t ty = 0, int32_t tz = 0) {
    const int16_t c = int16_t(std::lround(std::cos(radians) * 4096)), s = int16_t(std::lround(std::sin(radians) * 4096));
    PSXMotionMatrix m{};
    // Row by row, so m[1] is minus the sine and m[3] the sine; the expectations below index the
    // matrix in this order.
    const int16_t r[9] = {c, int16_t(-s), 0, s, c, 0, 0, 0, 4096};
    std::memcpy(m.m, r, sizeof r);
    m.t[0] = tx;
    m.t[1] = ty;
    m.t[2] = tz;
    return m;
}

// Three consecutive words. The casts keep the two's complement bits, so negative components
// survive the trip through the unsigned writer.
void put_vec(uint32_t a, int32_t x, int32_t y, int32_t z) {
    psx_mod_write_word(a, uint32_t(x));
    psx_mod_write_word(a + 4, uint32_t(y));
    psx_mod_write_word(a + 8, uint32_t(z));
}

// Owns one motion set with room for 8 entries a frame and destroys it at the end of the scope.
// Declaring it inside a loop gives each case a set with no earlier frames. Do not copy it, since
// both copies would destroy the same set.
struct Set {
    PSXMotionSet* s = psx_motion_set_create(8);
    ~Set() { psx_motion_set_destroy(s); }
};

TEST(MotionSets, IdentityIsFnv1aOverTheWordsLowByteFirst) {
    EXPECT_EQ(psx_motion_identity(1, 2, 3), 0x794671B5u);
    EXPECT_NE(psx_motion_identity(1, 2, 3), psx_motion_identity(3, 2, 1));
}

TEST(MotionSets, FramesPairOnlyOneToEightApart) {
    struct Case {
        // The pair -1 to 0 shows that a negative frame number is a real frame and not a mark for
        // "none".
        int32_t prev, cur;
        uint32_t pairs;
    } cases[] = {{10, 11, 1}, {10, 18, 1}, {10, 19, 0}, {10, 10, 0}, {10, 9, 0}, {-1, 0, 1}};
    for (const Case& c : cases) {
        Set set;
        psx_motion_begin(set.s, c.prev);
        put_vec(k_at, 0, 0, 0);
        ASSERT_EQ(psx_motion_track(set.s, PSX_MOTION_VEC_WORD, k_at, 7), 1);
        psx_motion_begin(set.s, c.cur);
        put_vec(k_at, 100, 0, 0);
        ASSERT_EQ(psx_motion_track(set.s, PSX_MOTION_VEC_WORD, k_at, 7), 1);
        PSXMotionStats st;
        EXPECT_EQ(psx_motion_prepare(set.s, nullptr, &st), c.pairs) << c.prev << " -> " << c.cur;
        EXPECT_EQ(st.entries, 1u);
        // With a single entry the result is either a pair or an unmatched entry, and the gap is
        // reported as 0 when the frames do not pair.
        EXPECT_EQ(st.unmatched, 1u - c.pairs);
        EXPECT_EQ(st.gap, c.pairs ? uint32_t(c.cur - c.prev) : 0u);
    }
}

TEST(MotionSets, TheLastOfTwoEntriesOfOneAddressAndKindWins) {
    Set set;
    psx_motion_begin(set.s, 1);
    put_vec(k_at, 0, 0, 0);
    psx_motion_track(set.s, PSX_MOTION_VEC_WORD, k_at, 1);
    psx_motion_begin(set.s, 2);
    put_vec(k_at, 10, 0, 0);
    psx_motion_track(set.s, PSX_MOTION_VEC_WORD, k_at, 1);
    // A second value for the same address within the same frame. The two tracked values must
    // differ, or the test could not tell which entry survived.
    put_vec(k_at, 20, 0, 0);
    psx_motion_track(set.s, PSX_MOTION_VEC_WORD, k_at, 1);
    int32_t v[3];
    // The return value has three meanings here: 1 for a blended value, 0 for the newest value
    // without a blend, and -1 when no entry fits.
    EXPECT_EQ(psx_motion_blend_at(set.s, PSX_MOTION_VEC_WORD, k_at, 0.5, v), 0) << "unsorted: newest, unblended";
    EXPECT_EQ(v[0], 20);
    PSXMotionStats st;
    EXPECT_EQ(psx_motion_prepare(set.s, nullptr, &st), 1u);
    EXPECT_EQ(st.entries, 1u);
    EXPECT_EQ(psx_motion_blend_at(set.s, PSX_MOTION_VEC_WORD, k_at, 0.5, v), 1);
    // Halfway from 0 to 20. Had the first entry won, the blend from 0 to 10 would give 5.
    EXPECT_EQ(v[0], 10);
    // Lookup needs the exact address of an entry and its kind: an address inside the tracked
    // vector finds nothing, nor does the right address with another kind.
    EXPECT_EQ(psx_motion_blend_at(set.s, PSX_MOTION_VEC_WORD, k_at + 4, 0.5, v), -1);
    EXPECT_EQ(psx_motion_blend_at(set.s, PSX_MOTION_VEC_HALF, k_at, 0.5, v), -1);
}

TEST(MotionSets, AnglesBlendTheShorterWayAndWriteBackTwelveBits) {
    // A full turn is 4096. From 4000 to 100 the short way is +196, so half of it gives 4098, which
    // is written back as 4098 - 4096 = 2. From 100 to 4000 it is -196, giving 2 directly. Exactly
    // half a turn, 0 to 2048, goes upwards to 1024.
    struct Case {
        uint16_t prev, cur;
        int32_t blended;
        uint16_t written;
    } cases[] = {{4000, 100, 4098, 2}, {100, 4000, 2, 2}, {0, 2048, 1024, 1024}, {10, 30, 20, 20}};
    for (const Case& c : cases) {
        Set set;
        psx_motion_begin(set.s, 1);
        psx_mod_write_half(k_at, c.prev);
        psx_motion_track(set.s, PSX_MOTION_ANGLES, k_at, 3);
        psx_motion_begin(set.s, 2);
        psx_mod_write_half(k_at, c.cur);
        psx_motion_track(set.s, PSX_MOTION_ANGLES, k_at, 3);
        ASSERT_EQ(psx_motion_prepare(set.s, nullptr, nullptr), 1u);
        int32_t v[3];
        EXPECT_EQ(psx_motion_blend_at(set.s, PSX_MOTION_ANGLES, k_at, 0.5, v), 1);
        // blend_at returns the angle before it is wrapped, so it may exceed 4095; the wrap to
        // twelve bits shows only in what apply writes.
        EXPECT_EQ(v[0], c.blended) << c.prev << " -> " << c.cur;
        psx_motion_apply(set.s, 0.5);
        EXPECT_EQ(psx_mod_read_half(k_at), c.written) << c.prev << " -> " << c.cur;
    }
}

TEST(MotionSets, ApplyWritesEachKindInItsGuestLayout) {
    // The identity against a quarter turn, so halfway both cosine and sine are 0.7071 x 4096, or
    // 2896 after rounding.
    const PSXMotionMatrix a = rot_z(0.0, 0, 0, 0), b = rot_z(k_pi / 2, 100, -50, 8);
    struct Case {
        int32_t type;
        bool rotation_written, translation_written;
    } cases[] = {{PSX_MOTION_MATRIX, true, true},
                 {PSX_MOTION_TRANSLATION, false, true},
                 {PSX_MOTION_ROTATION, true, false}};
    for (const Case& c : cases) {
        Set set;
        psx_motion_begin(set.s, 1);
        put_matrix(k_at, a);
        psx_motion_track(set.s, c.type, k_at, 0);
        psx_motion_begin(set.s, 2);
        put_matrix(k_at, b);
        psx_motion_track(set.s, c.type, k_at, 0);
        ASSERT_EQ(psx_motion_prepare(set.s, nullptr, nullptr), 1u) << c.type;
        // RAM still holds matrix b here. Whatever a kind does not cover must keep b's values,
        // which is why the unwritten expectations are 0 and 4096 for the rotation and 100, -50 and
        // 8 for the translation.
        psx_motion_apply(set.s, 0.5);
        PSXMotionMatrix got;
        psx_motion_read_matrix(k_at, &got);
        // 45 degrees about z, and the halfway translation.
        EXPECT_EQ(got.m[0], c.rotation_written ? 2896 : 0) << c.type;
        EXPECT_EQ(got.m[3], c.rotation_written ? 2896 : 4096) << c.type;
        EXPECT_EQ(got.m[8], 4096) << c.type;
        EXPECT_EQ(got.t[0], c.translation_written ? 50 : 100) << c.type;
        EXPECT_EQ(got.t[1], c.translation_written ? -25 : -50) << c.type;
        EXPECT_EQ(got.t[2], c.translation_written ? 4 : 8) << c.type;
    }
    Set set;
    psx_motion_begin(set.s, 1);
    // The two entries sit at separate addresses so that neither write-back can touch the other's
    // value.
    psx_mod_write_half(k_at + 0x100, uint16_t(-10));
    psx_mod_write_word(k_at + 0x200, 1000);
    psx_motion_track(set.s, PSX_MOTION_VEC_HALF, k_at + 0x100, 0);
    psx_motion_track(set.s, PSX_MOTION_WORD, k_at + 0x200, 0);
    psx_motion_begin(set.s, 2);
    psx_mod_write_half(k_at + 0x100, 30);
    psx_mod_write_word(k_at + 0x200, 2001);
    psx_motion_track(set.s, PSX_MOTION_VEC_HALF, k_at + 0x100, 0);
    psx_motion_track(set.s, PSX_MOTION_WORD, k_at + 0x200, 0);
    ASSERT_EQ(psx_motion_prepare(set.s, nullptr, nullptr), 2u);
    psx_motion_apply(set.s, 0.25);
    // The halfword has to be read as signed: -10 + 0.25 x 40 = 0. Taken as unsigned, the start
    // would be 65526 and the result far off.
    EXPECT_EQ(int16_t(psx_mod_read_half(k_at + 0x100)), 0);
    EXPECT_EQ(psx_mod_read_word(k_at + 0x200), 1250u);  // 1250.25
}

TEST(MotionSets, MirroredRotationsNeverBlend) {
    const PSXMotionMatrix a = rot_z(0.1, 0, 0, 0);
    PSXMotionMatrix mirror = rot_z(0.2, 100, 0, 0);
    // Negating the third row turns the determinant from 1 to -1. No rotation leads from one sign
    // to the other, so there is nothing sensible between the two matrices.
    for (int i = 6; i < 9; ++i) mirror.m[i] = int16_t(-mirror.m[i]);
    PSXMotionMatrix out;
    EXPECT_EQ(psx_motion_blend_matrix(&a, &mirror, 0.5, 0.0, &out), 0);
    EXPECT_EQ(std::memcmp(&out, &mirror, sizeof out), 0) << "out is the current matrix";

    // Two mirrored matrices blend, and the result stays mirrored.
    PSXMotionMatrix mirror_a = a;
    for (int i = 6; i < 9; ++i) mirror_a.m[i] = int16_t(-mirror_a.m[i]);
    // Both determinants are now -1, so a proper rotation joins them again. The translation still
    // blends linearly, from 0 to 100 giving 50.
    EXPECT_EQ(psx_motion_blend_matrix(&mirror_a, &mirror, 0.5, 0.0, &out), 1);
    EXPECT_EQ(out.m[8], -4096);
    EXPECT_EQ(out.t[0], 50);

    Set set;
    psx_motion_begin(set.s, 1);
    put_matrix(k_at, a);
    psx_motion_track(set.s, PSX_MOTION_MATRIX, k_at, 0);
    psx_motion_begin(set.s, 2);
    put_matrix(k_at, mirror);
    psx_motion_track(set.s, PSX_MOTION_MATRIX, k_at, 0);
    PSXMotionStats st;
    EXPECT_EQ(psx_motion_prepare(set.s, nullptr, &st), 0u);
    // The entries do match by address, kind and key; the pair is dropped afterwards for its
    // values, so it counts as rejected and not as unmatched.
    EXPECT_EQ(st.rejected, 1u);
}

TEST(MotionSets, RotationBlendCases) {
    const PSXMotionMatrix same = rot_z(0.0, 0, 0, 0);
    PSXMotionMatrix scaled{};  // twice unit length: blends entry by entry
    scaled.m[0] = scaled.m[4] = scaled.m[8] = 8192;
    PSXMotionMatrix scaled_b = scaled;
    scaled_b.m[1] = 4000;
    PSXMotionMatrix far_b = scaled;
    // An entry difference of 4000 is still blended and 4097 is not, so these two rows enclose the
    // limit for matrices that are not orthonormal.
    far_b.m[1] = 4097;
    struct Case {
        const char* what;
        PSXMotionMatrix a, b;
        double f, max_angle;
        // When 0 is wanted, the expected entries are those of b unchanged: a refused blend still
        // fills the output with the current matrix. A max_angle of 0.0 means no limit; 1.0 is in
        // radians and lies below the quarter turn's 1.57.
        int want;
        int16_t m0, m1;
        int32_t t0;
    } cases[] = {
        {"no angle: plain weights, no division by zero", same, rot_z(0.0, 400, 0, 0), 0.25, 0.0, 1, same.m[0],
         same.m[1], 100},
        {"quarter turn halfway", rot_z(0.0), rot_z(k_pi / 2, 10), 0.5, 0.0, 1, 2896, -2896, 5},
        {"beyond the largest angle", rot_z(0.0), rot_z(k_pi / 2, 10), 0.5, 1.0, 0, 0, -4096, 10},
        {"not orthonormal, near: linear", scaled, scaled_b, 0.5, 0.0, 1, 8192, 2000, 0},
        {"not orthonormal, far apart", scaled, far_b, 0.5, 0.0, 0, 8192, 4097, 0},
    };
    for (const Case& c : cases) {
        PSXMotionMatrix out;
        EXPECT_EQ(psx_motion_blend_matrix(&c.a, &c.b, c.f, c.max_angle, &out), c.want) << c.what;
        EXPECT_EQ(out.m[0], c.m0) << c.what;
        EXPECT_EQ(out.m[1], c.m1) << c.what;
        EXPECT_EQ(out.t[0], c.t0) << c.what;
    }
}

TEST(MotionSets, LimitsRejectPairsThatMoveTooFar) {
    struct Case {
        const char* what;
        int32_t type;
        int32_t delta;
        // The first limit is movement per frame of gap, the second an angle in radians; zero
        // switches either off. With a gap of 2, a move of 10 allows 20 and refuses 21. The angle
        // is not scaled by the gap: 2 pi/8 is 512 of 4096 steps, and 513 is refused.
        double limits[2];
        uint32_t pairs;
    } cases[] = {
        {"vector within gap x move", PSX_MOTION_VEC_WORD, 20, {10.0, 0.0}, 1},
        {"vector beyond", PSX_MOTION_VEC_WORD, 21, {10.0, 0.0}, 0},
        {"word within", PSX_MOTION_WORD, -20, {10.0, 0.0}, 1},
        {"word beyond", PSX_MOTION_WORD, -21, {10.0, 0.0}, 0},
        {"no movement limit", PSX_MOTION_VEC_WORD, 100000, {0.0, 0.0}, 1},
        {"angle within 2 pi/8", PSX_MOTION_ANGLES, 512, {0.0, 2 * k_pi / 8}, 1},
        {"angle beyond", PSX_MOTION_ANGLES, 513, {0.0, 2 * k_pi / 8}, 0},
        {"angle without a limit: half a turn", PSX_MOTION_ANGLES, 2048, {0.0, 0.0}, 1},
    };
    for (const Case& c : cases) {
        Set set;
        psx_motion_begin(set.s, 1);
        put_vec(k_at, 0, 0, 0);
        psx_motion_track(set.s, c.type, k_at, 0);
        psx_motion_begin(set.s, 3);  // a gap of 2
        // An angle is a halfword, so the mask keeps the delta within the low half of the word that
        // put_vec writes.
        put_vec(k_at, c.type == PSX_MOTION_ANGLES ? c.delta & 0xFFFF : c.delta, 0, 0);
        psx_motion_track(set.s, c.type, k_at, 0);
        PSXMotionStats st;
        EXPECT_EQ(psx_motion_prepare(set.s, c.limits, &st), c.pairs) << c.what;
        EXPECT_EQ(st.rejected, 1u - c.pairs) << c.what;
    }
}

TEST(MotionSets, AnotherKeyIsUnmatched) {
    Set set;
    psx_motion_begin(set.s, 1);
    psx_motion_track(set.s, PSX_MOTION_WORD, k_at, 1);
    psx_motion_begin(set.s, 2);
    psx_motion_track(set.s, PSX_MOTION_WORD, k_at, 2);
    // The first entry has the old address with a new key, this one the old key at a new address.
    // Both must agree for a pair, so neither finds a partner.
    psx_motion_track(set.s, PSX_MOTION_WORD, k_at + 4, 1);
    PSXMotionStats st;
    EXPECT_EQ(psx_motion_prepare(set.s, nullptr, &st), 0u);
    EXPECT_EQ(st.unmatched, 2u);
    psx_motion_invalidate(set.s);
    EXPECT_EQ(psx_motion_prepare(set.s, nullptr, &st), 0u);
    EXPECT_EQ(st.entries, 0u);
}

TEST(MotionSets, NullSetsBadKindsAndFullBuffers) {
    EXPECT_EQ(psx_motion_set_create(0), nullptr);
    psx_motion_set_destroy(nullptr);
    psx_motion_invalidate(nullptr);
    psx_motion_begin(nullptr, 1);
    psx_motion_apply(nullptr, 0.5);
    EXPECT_EQ(psx_motion_track(nullptr, PSX_MOTION_WORD, k_at, 0), 0);
    // Filled with ones so that the zeros checked below prove that prepare clears the statistics
    // even without a set.
    PSXMotionStats st{1, 1, 1, 1, 1};
    EXPECT_EQ(psx_motion_prepare(nullptr, nullptr, &st), 0u);
    EXPECT_EQ(st.entries + st.pairs + st.rejected + st.unmatched + st.gap, 0u);
    int32_t v[3];
    EXPECT_EQ(psx_motion_blend_at(nullptr, PSX_MOTION_WORD, k_at, 0.5, v), -1);

    PSXMotionSet* s = psx_motion_set_create(2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(psx_motion_track(s, PSX_MOTION_WORD, k_at, 0), 0) << "no frame begun";
    EXPECT_EQ(psx_motion_blend_at(s, PSX_MOTION_WORD, k_at, 0.5, v), -1) << "no current frame";
    psx_motion_begin(s, 1);
    // Refused kinds take up no room: two entries still fit afterwards in a set of two.
    for (int32_t type : {0, 8, -1}) EXPECT_EQ(psx_motion_track(s, type, k_at, 0), 0) << type;
    EXPECT_EQ(psx_motion_track(s, PSX_MOTION_WORD, k_at, 0), 1);
    EXPECT_EQ(psx_motion_track(s, PSX_MOTION_WORD, k_at + 4, 0), 1);
    EXPECT_EQ(psx_motion_track(s, PSX_MOTION_WORD, k_at + 8, 0), 0) << "full";
    psx_motion_begin(s, 2);
    EXPECT_EQ(psx_motion_track(s, PSX_MOTION_WORD, k_at, 0), 1) << "a new frame has room again";
    psx_motion_set_destroy(s);
}

}  // namespace
