// A bounded set of in-memory machine-state snapshots keyed by tick (the frame
// they were taken on). The ring owns every snapshot handed to it.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {
struct RbeSnapEntry {
    uint32_t used;
    uint32_t tick;
    uint8_t* data;
    uint64_t len;
};

struct RbeSnapRing {
    RbeSnapEntry* entries;
    uint32_t capacity;
    uint32_t count;
    uint32_t next;
};

// capture hands over a malloc'd snapshot; restore answers what the caller wants.
struct RbeSnapCallbacks {
    void* user;
    int (*capture)(void* user, uint32_t tick, uint8_t** out_data, uint64_t* out_len);
    int (*restore)(void* user, uint32_t tick, const uint8_t* data, uint64_t len);
};

// 0 gives 40 entries; more than 512 gives 512. Null when out of memory.
RbeSnapRing* rbe_snap_ring_create(uint32_t capacity);
void rbe_snap_ring_destroy(RbeSnapRing* ring);
void rbe_snap_ring_clear(RbeSnapRing* ring);
uint32_t rbe_snap_ring_depth(const RbeSnapRing* ring);
uint32_t rbe_snap_ring_count(const RbeSnapRing* ring);
int rbe_snap_ring_has(const RbeSnapRing* ring, uint32_t tick);
// 1 when stored (the ring owns data from then on); 0 and the caller keeps data.
int rbe_snap_ring_store(RbeSnapRing* ring, uint32_t tick, uint8_t* data, uint64_t len);
const uint8_t* rbe_snap_ring_peek(const RbeSnapRing* ring, uint32_t tick, uint64_t* out_len);
int rbe_snap_ring_drop_tick(RbeSnapRing* ring, uint32_t tick);
uint32_t rbe_snap_ring_drop_after(RbeSnapRing* ring, uint32_t tick);
uint32_t rbe_snap_ring_oldest_tick(const RbeSnapRing* ring);
uint32_t rbe_snap_ring_newest_tick(const RbeSnapRing* ring);
int rbe_snap_ring_save(RbeSnapRing* ring, uint32_t tick, const RbeSnapCallbacks* callbacks);
int rbe_snap_ring_load(RbeSnapRing* ring, uint32_t tick, const RbeSnapCallbacks* callbacks);
}
