// Checkpoints around extra render passes, word-shadow records and the store ring.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/patches/pgxp.h"

namespace {

// SW of register 8 with base register 4 and offset 0; its opcode field, 0x2B, is the 43 the store
// ring test reads back.
constexpr uint32_t k_sw_r8 = 0x2Bu << 26 | 4u << 21 | 8u << 16;
constexpr int32_t fx(double v) { return int32_t(v * 65536.0); }

// Builds a record whose generation stays 0, so making it live is left to whatever puts it into a
// register or word.
PGXPValue shadow(uint32_t value, int32_t x16, int32_t y16, uint16_t flags) {
    PGXPValue v{};
    v.x16 = x16;
    v.y16 = y16;
    v.flags = flags;
    v.value = value;
    return v;
}

class PgxpCheckpoint : public ::testing::Test {
  protected:
    void SetUp() override {
        pgxp_set_enabled(1);
        pgxp_store_ring_record(1);
    }
    const uint32_t regs[32] = {};
    void store(uint32_t addr, uint32_t v, const PGXPValue& s) {
        pgxp_test_seed_gpr(8, &s);
        psx_pgxp_store(regs, k_sw_r8, addr, v);
    }
};

TEST_F(PgxpCheckpoint, RollbackRestoresTheShadowExactly) {
    const PGXPValue before = shadow(0x10, fx(16.5), 0, 0x03);
    pgxp_test_seed_word(0x80001000, &before);
    // Copied by value, since pgxp_test_word returns a pointer to the record the stores are about
    // to change.
    const PGXPValue saved = *pgxp_test_word(0x80001000);
    const PGXPValue reg_before = *pgxp_test_gpr(8);
    pgxp_checkpoint_begin();
    store(0x80001000, 0x20, shadow(0x20, fx(32.25), 0, 0x03));
    store(0x80001000, 0x30, shadow(0x30, fx(48.25), 0, 0x03));  // logged once
    store(0x1F800040, 0x30, shadow(0x30, fx(48.25), 0, 0x03));
    EXPECT_EQ(pgxp_test_word(0x80001000)->x16, fx(48.25));
    pgxp_checkpoint_rollback();
    EXPECT_EQ(std::memcmp(pgxp_test_word(0x80001000), &saved, sizeof saved), 0);
    EXPECT_EQ(pgxp_test_word(0x1F800040)->generation, 0u);
    EXPECT_EQ(std::memcmp(pgxp_test_gpr(8), &reg_before, sizeof reg_before), 0);
    // The bits are clear again: a second checkpoint logs the same word afresh.
    pgxp_checkpoint_begin();
    store(0x80001000, 0x40, shadow(0x40, fx(64.25), 0, 0x03));
    pgxp_checkpoint_rollback();
    EXPECT_EQ(std::memcmp(pgxp_test_word(0x80001000), &saved, sizeof saved), 0);
}

// The inner rollback returns 1, the level still open, and leaves the word as stored; the outer one
// returns 0 and undoes it. A rollback with nothing open returns 0 too, so the result does not tell
// these two apart.
TEST_F(PgxpCheckpoint, NestedRollbackWaitsForTheOutermost) {
    pgxp_checkpoint_begin();
    pgxp_checkpoint_begin();
    store(0x80001000, 0x20, shadow(0x20, fx(32.25), 0, 0x03));
    EXPECT_EQ(pgxp_checkpoint_rollback(), 1);
    EXPECT_EQ(pgxp_test_word(0x80001000)->x16, fx(32.25));
    EXPECT_EQ(pgxp_checkpoint_rollback(), 0);
    EXPECT_EQ(pgxp_test_word(0x80001000)->generation, 0u);
    EXPECT_EQ(pgxp_checkpoint_rollback(), 0);  // nothing open
}

// Bringing back a record stamped with an old generation number after the counter wrapped could
// make stale shadows count as live. So rollback must neither return to 0xFFFFFFFF nor leave the
// word in the current generation.
TEST_F(PgxpCheckpoint, GenerationWrapInsideACheckpointMakesRollbackInvalidate) {
    pgxp_test_set_generation(0xFFFFFFFF);
    const PGXPValue s = shadow(0x10, fx(16.5), 0, 0x03);
    pgxp_test_seed_word(0x80001000, &s);
    pgxp_checkpoint_begin();
    pgxp_invalidate_all();  // wraps: the log can no longer restore
    pgxp_checkpoint_rollback();
    EXPECT_NE(pgxp_test_generation(), 0xFFFFFFFFu);
    EXPECT_NE(pgxp_test_word(0x80001000)->generation, pgxp_test_generation());
}

TEST_F(PgxpCheckpoint, ManyWordsGrowTheLog) {
    pgxp_checkpoint_begin();
    // 0x10010 words are 16 more than 0x10000; the last, index 0x1000F, lies at 0x8004003C. The
    // checks below look at the last and the first word logged.
    for (uint32_t i = 0; i < 0x10010; ++i) store(0x80000000 + i * 4, i, shadow(i, 0, 0, 0));
    pgxp_checkpoint_rollback();
    EXPECT_EQ(pgxp_test_word(0x80000000 + 0x1000F * 4)->generation, 0u);
    EXPECT_EQ(pgxp_test_word(0x80000000)->generation, 0u);
}

TEST_F(PgxpCheckpoint, StoreRingWrapsAndKeepsCounting) {
    const PgxpStoreRingEntry* ring = nullptr;
    uint32_t cap = 0;
    pgxp_store_ring(&ring, &cap);
    ASSERT_EQ(cap, 0x40000u);
    // One store more than the ring holds: number 0x40000, counted from 0, lands in slot 0 over the
    // oldest entry, while the returned total goes on to 0x40001. The addresses cycle through 4096
    // words.
    for (uint32_t i = 0; i <= cap; ++i) psx_pgxp_store(regs, k_sw_r8, 0x80000000 + (i & 0xFFF) * 4, i);
    EXPECT_EQ(pgxp_store_ring(&ring, &cap), uint64_t(cap) + 1);
    EXPECT_EQ(ring[0].sequence, uint64_t(cap));
    EXPECT_EQ(ring[0].value, cap);
    EXPECT_EQ(ring[0].opcode, 43);
}

TEST_F(PgxpCheckpoint, WordRecordsRoundTripInsideACheckpoint) {
    const PGXPValue s = shadow(0x00140010, fx(16.5), fx(20.5), 0x03);
    pgxp_test_seed_word(0x80001000, &s);
    PGXPWordShadow rec{};
    ASSERT_EQ(pgxp_capture_word_shadow(0xA0201000, 0x00140010, &rec), 1);  // a mirror of the same word
    EXPECT_EQ(rec.address, 0x1000u);
    EXPECT_EQ(rec.live, 1u);
    EXPECT_EQ(pgxp_restore_word_shadow(0x80001000, 0x00140010, &rec), 0);  // no checkpoint open
    pgxp_checkpoint_begin();
    pgxp_invalidate_word(0x80001000);
    ASSERT_EQ(pgxp_restore_word_shadow(0x80001000, 0x00140010, &rec), 1);
    EXPECT_EQ(pgxp_test_word(0x80001000)->x16, fx(16.5));
    EXPECT_EQ(pgxp_restore_relocated_word_shadow(0x80002000, 0x00140010, &rec), 1);
    EXPECT_EQ(pgxp_restore_word_shadow(0x80002000, 0x00140010, &rec), 0);  // wrong address
    EXPECT_EQ(pgxp_restore_word_shadow(0x80001000, 0x00140011, &rec), 0);  // wrong value
    pgxp_checkpoint_rollback();
    // A record captured in an older generation than the open checkpoint's is refused.
    pgxp_invalidate_all();
    pgxp_checkpoint_begin();
    EXPECT_EQ(pgxp_restore_word_shadow(0x80001000, 0x00140010, &rec), 0);
    pgxp_checkpoint_rollback();
    // Capture refuses an address off word alignment, and the next line one that has no shadow.
    EXPECT_EQ(pgxp_capture_word_shadow(0x80001001, 0, &rec), 0);
    EXPECT_EQ(pgxp_capture_word_shadow(0xC0000000, 0, &rec), 0);
}

}  // namespace
