// SPU CD audio input: the ring the CD-ROM drive pushes decoded audio into.
#include <cstring>

#include "runtime/core/timing/cycles.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/spu/spu_internal.h"

namespace Kelvane {

// 8 seconds of stereo frames; its positions live in g_spu.
static int16_t s_cd_ring[k_spu_cd_ring_frames * 2];

// Zeroes the samples but leaves the positions in g_spu alone, so emptying the ring also means
// resetting those, as spu_cd_audio_reset does.
void spu_cd_ring_clear(void) { std::memset(s_cd_ring, 0, sizeof s_cd_ring); }

// On an empty ring both outputs stay untouched, so the caller must preset them; the mixer passes
// in zeros to get silence.
bool spu_cd_take_frame(int16_t* left, int16_t* right) {
    if (g_spu.cd_frame_count == 0) return false;
    *left = s_cd_ring[g_spu.cd_read_pos * 2];
    *right = s_cd_ring[g_spu.cd_read_pos * 2 + 1];
    g_spu.cd_read_pos = (g_spu.cd_read_pos + 1) % k_spu_cd_ring_frames;
    g_spu.cd_frame_count--;
    return true;
}

}  // namespace Kelvane

using namespace Kelvane;

uint32_t g_spu_cd_restored = 0;

extern "C" void spu_cd_audio_push(const int16_t* frames, int n) {
    // Frames already due are rendered first, so they cannot consume audio that arrives only now.
    spu_catch_up();
    if (!frames || n <= 0) return;
    const int16_t* src = frames;
    uint32_t count = uint32_t(n);
    // A push larger than the ring keeps its newest frames: of 352810 frames the first 10 are
    // skipped and counted as overflow.
    if (count > k_spu_cd_ring_frames) {
        const uint32_t skipped = count - k_spu_cd_ring_frames;
        g_spu_stats.cd_overflow_frames += skipped;
        src += size_t(skipped) * 2;
        count = k_spu_cd_ring_frames;
    }
    if (g_spu.cd_frame_count + count > k_spu_cd_ring_frames) {
        // Makes room by dropping the oldest queued frames: 352000 queued plus 1000 new is 200 too
        // many, so the read position moves on by 200.
        const uint32_t excess = g_spu.cd_frame_count + count - k_spu_cd_ring_frames;
        g_spu.cd_read_pos = (g_spu.cd_read_pos + excess) % k_spu_cd_ring_frames;
        g_spu.cd_frame_count -= excess;
        g_spu_stats.cd_overflow_frames += excess;
    }
    // Two copies at most: up to the end of the ring, then from its start.
    uint32_t left = count;
    while (left) {
        const uint32_t room = k_spu_cd_ring_frames - g_spu.cd_write_pos;
        const uint32_t part = left < room ? left : room;
        std::memcpy(&s_cd_ring[g_spu.cd_write_pos * 2], src, size_t(part) * 4);
        src += size_t(part) * 2;
        g_spu.cd_write_pos = (g_spu.cd_write_pos + part) % k_spu_cd_ring_frames;
        left -= part;
    }
    g_spu.cd_frame_count += count;
    // Counts the whole push, dropped frames included. A nonzero total also lets the mixer start
    // counting underflows.
    g_spu_stats.cd_push_frames += uint64_t(n);
    audio_trace_pcm(AUDIO_TAP_CD_IN, frames, n);
    audio_trace_event(AUDIO_EV_CD_PUSH, uint32_t(psx_get_cycle_count()), g_spu.cd_frame_count);
}

extern "C" void spu_cd_audio_reset(void) {
    spu_cd_ring_clear();
    g_spu.cd_read_pos = g_spu.cd_write_pos = g_spu.cd_frame_count = 0;
    g_spu_stats.cd_push_frames = g_spu_stats.cd_overflow_frames = g_spu_stats.cd_underflow_frames = 0;
}

extern "C" uint32_t spu_cd_snapshot_bytes(void) { return 4 + 4 * g_spu.cd_frame_count; }
extern "C" uint32_t spu_cd_snapshot_max_bytes(void) { return 4 + 4 * k_spu_cd_ring_frames; }

extern "C" void spu_cd_snapshot_write(uint8_t* buffer) {
    if (!buffer) return;
    std::memcpy(buffer, &g_spu.cd_frame_count, 4);
    // Frames are saved oldest first from the read position, which unrolls the ring and lets a
    // restore start reading at 0.
    uint32_t pos = g_spu.cd_read_pos;
    for (uint32_t i = 0; i < g_spu.cd_frame_count; ++i) {
        std::memcpy(buffer + 4 + size_t(i) * 4, &s_cd_ring[pos * 2], 4);
        pos = (pos + 1) % k_spu_cd_ring_frames;
    }
}

extern "C" int spu_cd_snapshot_read(const uint8_t* buffer, uint32_t length) {
    if (!buffer || length < 4) return 0;
    uint32_t n;
    std::memcpy(&n, buffer, 4);
    // Rejects a bad count or length before any state changes. Three frames, for example, need
    // exactly 16 bytes.
    if (n > k_spu_cd_ring_frames || uint64_t(length) != 4 + uint64_t(n) * 4) return 0;
    std::memcpy(s_cd_ring, buffer + 4, size_t(n) * 4);
    g_spu.cd_read_pos = 0;
    // After a full restore the next write goes to slot 0, since index 352800 would lie past the
    // end.
    g_spu.cd_write_pos = n == k_spu_cd_ring_frames ? 0 : n;
    g_spu.cd_frame_count = n;
    g_spu_cd_restored = 1;
    return 1;
}
