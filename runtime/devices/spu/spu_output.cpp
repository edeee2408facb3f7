// SPU output ring drained by the host audio output, with its gate and the
// PCM overlay that mods install.
#include <cstring>

#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/spu/spu_internal.h"

namespace Kelvane {

// Holds finished stereo frames between the mixer and the host's audio output. Each rendered chunk
// passes through spu_run_output_hooks, which applies the overlay, traces the result and queues it
// unless the gate is closed. The consumer then pops or drops frames from the oldest end. The head
// and count live in g_spu, and the next free slot is derived from them, so both must change
// together.
static int16_t s_out[k_spu_out_ring_frames * 2];
// Null means no gate is installed, which leaves the output open.
static SpuOutputGate s_output_suppressed = nullptr;
static SpuPcmOverlay pcm_overlay = nullptr;

// Resets just the positions; old samples stay in the array but can no longer be reached. The drop
// counter is kept.
void spu_output_clear(void) {
    g_spu.out_head = 0;
    g_spu.out_count = 0;
}

bool spu_output_gate_closed(void) { return s_output_suppressed && s_output_suppressed() != 0; }

void spu_output_append(const int16_t* block, int frames) {
    for (int f = 0; f < frames; ++f) {
        // A full ring gives up its oldest frame for the new one, so a stalled consumer later hears
        // the latest 16384 frames.
        if (g_spu.out_count == k_spu_out_ring_frames) {
            g_spu.out_head = (g_spu.out_head + 1) % k_spu_out_ring_frames;
            g_spu.out_count--;
            g_spu_stats.out_drops++;
        }
        const uint32_t slot = (g_spu.out_head + g_spu.out_count) % k_spu_out_ring_frames;
        s_out[slot * 2] = block[f * 2];
        s_out[slot * 2 + 1] = block[f * 2 + 1];
        g_spu.out_count++;
    }
}

void spu_run_output_hooks(int16_t* block, int frames, bool gated) {
    // The overlay edits the block in place before the trace and the queue see it. It runs even
    // when gated, so it sees a continuous stream.
    if (pcm_overlay) pcm_overlay(block, frames);
    audio_trace_pcm(AUDIO_TAP_SPU_OUT, block, frames);
    if (!gated) spu_output_append(block, frames);
}

}  // namespace Kelvane

using namespace Kelvane;

extern "C" int32_t spu_output_available(void) { return int32_t(g_spu.out_count); }

extern "C" int32_t spu_output_pop(int16_t* dest, int32_t n) {
    // May return fewer frames than asked, and does not pad the rest of dest.
    if (!dest || n <= 0) return 0;
    const uint32_t take = uint32_t(n) < g_spu.out_count ? uint32_t(n) : g_spu.out_count;
    for (uint32_t i = 0; i < take; ++i) {
        dest[i * 2] = s_out[g_spu.out_head * 2];
        dest[i * 2 + 1] = s_out[g_spu.out_head * 2 + 1];
        g_spu.out_head = (g_spu.out_head + 1) % k_spu_out_ring_frames;
    }
    g_spu.out_count -= take;
    return int32_t(take);
}

// Skips the oldest frames without copying them; asking for more than is queued empties the ring.
extern "C" void spu_output_drop(int32_t n) {
    if (n <= 0) return;
    const uint32_t take = uint32_t(n) < g_spu.out_count ? uint32_t(n) : g_spu.out_count;
    g_spu.out_head = (g_spu.out_head + take) % k_spu_out_ring_frames;
    g_spu.out_count -= take;
}

extern "C" void spu_output_flush(void) { spu_output_clear(); }
extern "C" uint64_t spu_output_overflow_drops(void) { return g_spu_stats.out_drops; }
extern "C" void spu_set_output_gate(SpuOutputGate gate) { s_output_suppressed = gate; }
extern "C" void spu_set_pcm_overlay(SpuPcmOverlay overlay) { pcm_overlay = overlay; }
