// Snapshot ring: linear scans over at most 512 entries; a full ring replaces
// its oldest snapshot in place.
#include "runtime/state/snap_ring.h"

#include <cstdlib>

namespace {

constexpr uint32_t k_default_capacity = 40;
constexpr uint32_t k_max_capacity = 512;

// The zeroed slot reads as unused and can be filled again. The slot must be in use when this is
// called, because the count drops by one each time; the test only keeps it from wrapping below 0.
// The next index stays where it is.
void free_entry(RbeSnapRing* ring, RbeSnapEntry& e) {
    std::free(e.data);
    e = {};
    if (ring->count) ring->count--;
}

// The used test matters because an empty slot is all zeros and would otherwise answer for tick 0.
// A null ring gives null, so callers that only look up a tick need no check of their own.
RbeSnapEntry* find(const RbeSnapRing* ring, uint32_t tick) {
    if (!ring) return nullptr;
    for (uint32_t i = 0; i < ring->capacity; ++i)
        if (ring->entries[i].used && ring->entries[i].tick == tick) return &ring->entries[i];
    return nullptr;
}

}  // namespace

extern "C" RbeSnapRing* rbe_snap_ring_create(uint32_t capacity) {
    const uint32_t cap = capacity == 0 ? k_default_capacity : (capacity > k_max_capacity ? k_max_capacity : capacity);
    auto* ring = static_cast<RbeSnapRing*>(std::calloc(1, sizeof(RbeSnapRing)));
    if (!ring) return nullptr;
    // The zeroed array makes every slot start out unused.
    ring->entries = static_cast<RbeSnapEntry*>(std::calloc(cap, sizeof(RbeSnapEntry)));
    if (!ring->entries) {
        std::free(ring);
        return nullptr;
    }
    ring->capacity = cap;
    return ring;
}

extern "C" void rbe_snap_ring_clear(RbeSnapRing* ring) {
    if (!ring) return;
    for (uint32_t i = 0; i < ring->capacity; ++i) {
        std::free(ring->entries[i].data);
        ring->entries[i] = {};
    }
    // The entry array and capacity stay, so a cleared ring can be filled again at once.
    ring->count = 0;
    ring->next = 0;
}

extern "C" void rbe_snap_ring_destroy(RbeSnapRing* ring) {
    if (!ring) return;
    rbe_snap_ring_clear(ring);
    std::free(ring->entries);
    std::free(ring);
}

extern "C" uint32_t rbe_snap_ring_depth(const RbeSnapRing* ring) { return ring ? ring->capacity : 0; }
extern "C" uint32_t rbe_snap_ring_count(const RbeSnapRing* ring) { return ring ? ring->count : 0; }
extern "C" int rbe_snap_ring_has(const RbeSnapRing* ring, uint32_t tick) { return find(ring, tick) ? 1 : 0; }

extern "C" int rbe_snap_ring_store(RbeSnapRing* ring, uint32_t tick, uint8_t* data, uint64_t len) {
    if (!ring || !data || !len) return 0;
    // A tick already held is replaced in its own slot, so ticks stay unique and neither the count
    // nor the next index moves.
    if (RbeSnapEntry* same = find(ring, tick)) {
        std::free(same->data);
        same->data = data;
        same->len = len;
        return 1;
    }
    int chosen = -1;
    if (ring->count < ring->capacity) {
        // The search starts at the next index and wraps, so slots emptied by a drop are found
        // wherever they lie. With capacity 4 and next 3 it tries 3, 0, 1, 2.
        for (uint32_t k = 0; k < ring->capacity; ++k) {
            const uint32_t i = (ring->next + k) % ring->capacity;
            if (!ring->entries[i].used) {
                chosen = int(i);
                break;
            }
        }
        if (chosen >= 0) ring->count++;
    } else {
        // Oldest means the lowest tick, not the one stored first: a full ring holding 20 and 10
        // gives up 10, even when the new tick is 5. The count stays, as one snapshot takes the
        // place of another.
        for (uint32_t i = 0; i < ring->capacity; ++i)
            if (chosen < 0 || ring->entries[i].tick <= ring->entries[chosen].tick) chosen = int(i);
        if (chosen >= 0) std::free(ring->entries[chosen].data);
    }
    // A ring without entries cannot take the snapshot; 0 means the caller
    // keeps its buffer, as everywhere else.
    if (chosen < 0) return 0;
    ring->entries[chosen] = RbeSnapEntry{1, tick, data, len};
    ring->next = (uint32_t(chosen) + 1) % ring->capacity;
    return 1;
}

// The pointer still belongs to the ring and holds only until that snapshot is replaced, dropped or
// cleared.
extern "C" const uint8_t* rbe_snap_ring_peek(const RbeSnapRing* ring, uint32_t tick, uint64_t* out_len) {
    const RbeSnapEntry* e = find(ring, tick);
    if (out_len) *out_len = e ? e->len : 0;
    return e ? e->data : nullptr;
}

extern "C" int rbe_snap_ring_drop_tick(RbeSnapRing* ring, uint32_t tick) {
    RbeSnapEntry* e = find(ring, tick);
    if (!e) return 0;
    free_entry(ring, *e);
    return 1;
}

// The given tick itself stays: with 10, 20 and 30 held, dropping after 20 frees 30 alone and
// returns 1.
extern "C" uint32_t rbe_snap_ring_drop_after(RbeSnapRing* ring, uint32_t tick) {
    if (!ring) return 0;
    uint32_t dropped = 0;
    for (uint32_t i = 0; i < ring->capacity; ++i)
        if (ring->entries[i].used && ring->entries[i].tick > tick) {
            free_entry(ring, ring->entries[i]);
            ++dropped;
        }
    return dropped;
}

extern "C" uint32_t rbe_snap_ring_oldest_tick(const RbeSnapRing* ring) {
    if (!ring) return 0;
    // Tick 0 is a valid tick, so a flag marks whether one was seen. The result 0 can also mean an
    // empty ring; the count tells the two apart.
    bool any = false;
    uint32_t t = 0;
    for (uint32_t i = 0; i < ring->capacity; ++i)
        if (ring->entries[i].used && (!any || ring->entries[i].tick < t)) {
            t = ring->entries[i].tick;
            any = true;
        }
    return t;
}

extern "C" uint32_t rbe_snap_ring_newest_tick(const RbeSnapRing* ring) {
    if (!ring) return 0;
    uint32_t t = 0;
    for (uint32_t i = 0; i < ring->capacity; ++i)
        if (ring->entries[i].used && ring->entries[i].tick > t) t = ring->entries[i].tick;
    return t;
}

extern "C" int rbe_snap_ring_save(RbeSnapRing* ring, uint32_t tick, const RbeSnapCallbacks* cb) {
    if (!ring || !cb || !cb->capture) return 0;
    uint8_t* data = nullptr;
    uint64_t len = 0;
    // A capture can fail after it has set a buffer, so the buffer is freed on this path too;
    // freeing null does nothing.
    if (!cb->capture(cb->user, tick, &data, &len) || !data || !len) {
        std::free(data);
        return 0;
    }
    const int stored = rbe_snap_ring_store(ring, tick, data, len);
    // A refused store leaves the buffer with this function, which has to free it.
    if (!stored) std::free(data);
    return stored;
}

extern "C" int rbe_snap_ring_load(RbeSnapRing* ring, uint32_t tick, const RbeSnapCallbacks* cb) {
    if (!cb || !cb->restore) return 0;
    uint64_t len = 0;
    // The snapshot stays in the ring after a restore, so the same tick can be loaded again. A null
    // ring or an unknown tick ends as 0 without calling restore.
    const uint8_t* data = rbe_snap_ring_peek(ring, tick, &len);
    return data ? cb->restore(cb->user, tick, data, len) : 0;
}
