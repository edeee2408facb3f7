// Snapshot ring: capacity rules, replacement of a tick and of the oldest
// entry, drop-after, oldest and newest, and the callback store and load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/state/snap_ring.h"

namespace {

// Fills small rings with heap blobs and checks which ticks survive. The first byte of a blob often
// repeats its tick, so a peek or a restore can be matched to the store that made it. Blobs come
// from malloc because a store that returns 1 hands the buffer to the ring, which then releases it
// on replacement, drop, clear or destroy; after a return of 0 the caller still has to free it.
uint8_t* blob(uint8_t fill, size_t n = 16) {
    auto* p = static_cast<uint8_t*>(std::malloc(n));
    std::memset(p, fill, n);
    return p;
}

// Lists used entries in slot order, not by age, so a test can see which slot a store took.
std::vector<uint32_t> ticks(const RbeSnapRing* r) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < r->capacity; ++i)
        if (r->entries[i].used) out.push_back(r->entries[i].tick);
    return out;
}

TEST(SnapRing, CapacityRules) {
    // Asking for 0 gives the default of 40, and requests above 512 are cut to 512.
    const struct {
        uint32_t asked, got;
    } cases[] = {{0, 40}, {1, 1}, {50, 50}, {512, 512}, {513, 512}, {600, 512}};
    for (const auto& c : cases) {
        RbeSnapRing* r = rbe_snap_ring_create(c.asked);
        ASSERT_TRUE(r);
        EXPECT_EQ(c.got, rbe_snap_ring_depth(r)) << c.asked;
        EXPECT_EQ(0u, rbe_snap_ring_count(r));
        rbe_snap_ring_destroy(r);
    }
    EXPECT_EQ(0u, rbe_snap_ring_depth(nullptr));
    EXPECT_EQ(0u, rbe_snap_ring_count(nullptr));
    rbe_snap_ring_destroy(nullptr);
    rbe_snap_ring_clear(nullptr);
}

TEST(SnapRing, StoreReplacesAndEvictsTheOldest) {
    RbeSnapRing* r = rbe_snap_ring_create(3);
    uint8_t* keep = blob(1);
    EXPECT_EQ(0, rbe_snap_ring_store(r, 1, keep, 0));  // refused: the caller keeps it
    EXPECT_EQ(0, rbe_snap_ring_store(r, 1, nullptr, 4));
    EXPECT_EQ(0, rbe_snap_ring_store(nullptr, 1, keep, 16));
    std::free(keep);
    ASSERT_EQ(1, rbe_snap_ring_store(r, 7, blob(1), 16));
    // The same tick again replaces the entry instead of adding one: the count stays 1, and the
    // peek finds the second blob with length 8 and fill 2.
    ASSERT_EQ(1, rbe_snap_ring_store(r, 7, blob(2), 8));
    EXPECT_EQ(1u, rbe_snap_ring_count(r));
    uint64_t len = 0;
    const uint8_t* p = rbe_snap_ring_peek(r, 7, &len);
    ASSERT_TRUE(p);
    EXPECT_EQ(8u, len);
    EXPECT_EQ(2, p[0]);
    rbe_snap_ring_clear(r);
    EXPECT_EQ(0u, rbe_snap_ring_count(r));
    for (uint32_t t : {10u, 20u, 30u}) ASSERT_EQ(1, rbe_snap_ring_store(r, t, blob(uint8_t(t)), 16));
    // All three slots are taken, so tick 10 in slot 0 gives way to 40 and the next search starts
    // at slot 1.
    ASSERT_EQ(1, rbe_snap_ring_store(r, 40, blob(40), 16));
    EXPECT_EQ((std::vector<uint32_t>{40, 20, 30}), ticks(r));
    EXPECT_EQ(1u, r->next);
    EXPECT_EQ(0, rbe_snap_ring_has(r, 10));
    EXPECT_EQ(20u, rbe_snap_ring_oldest_tick(r));
    EXPECT_EQ(40u, rbe_snap_ring_newest_tick(r));
    // A freed slot is found from the search start, wrapping around.
    EXPECT_EQ(1, rbe_snap_ring_drop_tick(r, 40));
    EXPECT_EQ(0, rbe_snap_ring_drop_tick(r, 40));
    // Slots 1 and 2 still hold 20 and 30, so 50 lands in the freed slot 0 and nothing is evicted.
    ASSERT_EQ(1, rbe_snap_ring_store(r, 50, blob(50), 16));
    EXPECT_EQ((std::vector<uint32_t>{50, 20, 30}), ticks(r));
    rbe_snap_ring_destroy(r);
}

TEST(SnapRing, DropAfterOldestNewest) {
    RbeSnapRing* r = rbe_snap_ring_create(8);
    EXPECT_EQ(0u, rbe_snap_ring_oldest_tick(r));
    EXPECT_EQ(0u, rbe_snap_ring_newest_tick(r));
    // Stored out of order, so oldest and newest have to come from the tick values and not from
    // slot positions.
    for (uint32_t t : {30u, 10u, 40u, 20u}) rbe_snap_ring_store(r, t, blob(uint8_t(t)), 16);
    // The limit itself stays: 30 and 40 go, 20 remains.
    EXPECT_EQ(2u, rbe_snap_ring_drop_after(r, 20));
    EXPECT_EQ(2u, rbe_snap_ring_count(r));
    EXPECT_EQ(1, rbe_snap_ring_has(r, 10));
    EXPECT_EQ(1, rbe_snap_ring_has(r, 20));
    EXPECT_EQ(0u, rbe_snap_ring_drop_after(r, 20));
    EXPECT_EQ(10u, rbe_snap_ring_oldest_tick(r));
    EXPECT_EQ(20u, rbe_snap_ring_newest_tick(r));
    // Starts at 99 so that a miss visibly sets the length to 0.
    uint64_t len = 99;
    EXPECT_EQ(nullptr, rbe_snap_ring_peek(r, 30, &len));
    EXPECT_EQ(0u, len);
    rbe_snap_ring_destroy(r);
}

// Passed to both callbacks as their user pointer; clearing hand_over makes capture refuse to
// deliver a blob.
struct Calls {
    int captures = 0, restores = 0;
    uint32_t last_tick = 0;
    uint8_t seen = 0;
    bool hand_over = true;
};

// On success the new blob goes to the ring, filled with the low byte of the tick; on refusal the
// outputs stay untouched.
int capture(void* user, uint32_t tick, uint8_t** out, uint64_t* len) {
    auto* c = static_cast<Calls*>(user);
    c->captures++;
    if (!c->hand_over) return 0;
    *out = blob(uint8_t(tick), 4);
    *len = 4;
    return 1;
}
// Only reads the data, which still belongs to the ring. The unusual result 5 shows that load
// passes the callback's own return value on.
int restore(void* user, uint32_t tick, const uint8_t* data, uint64_t) {
    auto* c = static_cast<Calls*>(user);
    c->restores++;
    c->last_tick = tick;
    c->seen = data[0];
    return 5;
}

TEST(SnapRing, CallbackSaveAndLoad) {
    RbeSnapRing* r = rbe_snap_ring_create(4);
    Calls calls;
    const RbeSnapCallbacks cb{&calls, capture, restore};
    EXPECT_EQ(1, rbe_snap_ring_save(r, 9, &cb));
    EXPECT_EQ(5, rbe_snap_ring_load(r, 9, &cb));
    EXPECT_EQ(9u, calls.last_tick);
    EXPECT_EQ(9, calls.seen);
    EXPECT_EQ(0, rbe_snap_ring_load(r, 8, &cb));
    calls.hand_over = false;
    EXPECT_EQ(0, rbe_snap_ring_save(r, 11, &cb));
    EXPECT_EQ(1u, rbe_snap_ring_count(r));
    // With null callbacks both directions return 0, even for tick 9, which is stored.
    const RbeSnapCallbacks none{&calls, nullptr, nullptr};
    EXPECT_EQ(0, rbe_snap_ring_save(r, 12, &none));
    EXPECT_EQ(0, rbe_snap_ring_load(r, 9, &none));
    rbe_snap_ring_destroy(r);
}

}  // namespace
