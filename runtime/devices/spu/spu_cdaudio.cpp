// SPU CD audio input: the ring the CD-ROM drive pushes decoded audio into.
#include <cstring>

#include "runtime/core/timing/cycles.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/spu/spu_internal.h"

namespace spu_detail {

int16_t cd_ring[k_cd_ring_frames * 2];
uint32_t cd_read_pos = 0, cd_write_pos = 0, cd_frame_count = 0;
uint64_t cd_push_frames = 0, cd_overflow_frames = 0, cd_underflow_frames = 0;

bool cd_take_frame(int16_t* left, int16_t* right) {
    if (cd_frame_count == 0) return false;
    *left = cd_ring[cd_read_pos * 2];
    *right = cd_ring[cd_read_pos * 2 + 1];
    cd_read_pos = (cd_read_pos + 1) % k_cd_ring_frames;
    cd_frame_count--;
    return true;
}

}  // namespace spu_detail

using namespace spu_detail;

uint32_t g_spu_cd_restored = 0;

extern "C" void spu_cd_audio_push(const int16_t* frames, int n) {
    spu_catch_up();
    if (!frames || n <= 0) return;
    const int16_t* src = frames;
    uint32_t count = uint32_t(n);
    if (count > k_cd_ring_frames) {
        const uint32_t skipped = count - k_cd_ring_frames;
        cd_overflow_frames += skipped;
        src += size_t(skipped) * 2;
        count = k_cd_ring_frames;
    }
    if (cd_frame_count + count > k_cd_ring_frames) {
        const uint32_t excess = cd_frame_count + count - k_cd_ring_frames;
        cd_read_pos = (cd_read_pos + excess) % k_cd_ring_frames;
        cd_frame_count -= excess;
        cd_overflow_frames += excess;
    }
    // Two copies at most: up to the end of the ring, then from its start.
    uint32_t left = count;
    while (left) {
        const uint32_t room = k_cd_ring_frames - cd_write_pos;
        const uint32_t part = left < room ? left : room;
        std::memcpy(&cd_ring[cd_write_pos * 2], src, size_t(part) * 4);
        src += size_t(part) * 2;
        cd_write_pos = (cd_write_pos + part) % k_cd_ring_frames;
        left -= part;
    }
    cd_frame_count += count;
    cd_push_frames += uint64_t(n);
    audio_trace_pcm(1, frames, n);
    audio_trace_event(7, uint32_t(psx_get_cycle_count()), cd_frame_count);
}

extern "C" void spu_cd_audio_reset(void) {
    std::memset(cd_ring, 0, sizeof cd_ring);
    cd_read_pos = cd_write_pos = cd_frame_count = 0;
    cd_push_frames = cd_overflow_frames = cd_underflow_frames = 0;
}

extern "C" uint32_t spu_cd_snapshot_bytes(void) { return 4 + 4 * cd_frame_count; }

extern "C" void spu_cd_snapshot_write(uint8_t* buffer) {
    if (!buffer) return;
    std::memcpy(buffer, &cd_frame_count, 4);
    uint32_t pos = cd_read_pos;
    for (uint32_t i = 0; i < cd_frame_count; ++i) {
        std::memcpy(buffer + 4 + size_t(i) * 4, &cd_ring[pos * 2], 4);
        pos = (pos + 1) % k_cd_ring_frames;
    }
}

extern "C" int spu_cd_snapshot_read(const uint8_t* buffer, uint32_t length) {
    if (!buffer || length < 4) return 0;
    uint32_t n;
    std::memcpy(&n, buffer, 4);
    if (n > k_cd_ring_frames || uint64_t(length) != 4 + uint64_t(n) * 4) return 0;
    std::memcpy(cd_ring, buffer + 4, size_t(n) * 4);
    cd_read_pos = 0;
    cd_write_pos = n == k_cd_ring_frames ? 0 : n;
    cd_frame_count = n;
    g_spu_cd_restored = 1;
    return 1;
}
