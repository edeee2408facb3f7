// Audio trace taps and event ring.
#include "runtime/devices/spu/audio_trace.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Tap 2 may be fed from the audio device's thread while the emulation thread
// reads, so every tap counter is a relaxed atomic.
struct Tap {
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> nonzero{0};
    std::atomic<uint64_t> loud{0};
    std::atomic<uint32_t> peak{0};
};

Tap s_taps[4];
int32_t s_tap_rate[4] = {44100, 44100, 44100, 44100};
AudioTraceEvent* s_events = nullptr;  // 16 MiB, allocated by the first event
uint64_t s_event_head = 0;
uint32_t s_noted_frame = 0;
uint64_t s_pump_calls = 0, s_pump_skips = 0, s_underruns = 0, s_mute_events = 0, s_unmute_events = 0;
uint32_t s_queue_hiwater = 0;
uint32_t s_queue_lowater = 0xFFFFFFFFu;

}  // namespace

extern "C" void audio_trace_init(void) {
    for (Tap& t : s_taps) {
        t.frames.store(0, std::memory_order_relaxed);
        t.nonzero.store(0, std::memory_order_relaxed);
        t.loud.store(0, std::memory_order_relaxed);
        t.peak.store(0, std::memory_order_relaxed);
    }
    s_event_head = 0;
    s_noted_frame = 0;
    s_pump_calls = s_pump_skips = s_underruns = s_mute_events = s_unmute_events = 0;
    s_queue_hiwater = 0;
    s_queue_lowater = 0xFFFFFFFFu;
}

extern "C" void audio_trace_pcm(uint32_t tap, const int16_t* frames, int n) {
    if (!frames || tap > 3 || n <= 0) return;
    uint64_t nonzero = 0, loud = 0;
    uint32_t top = 0;
    for (int i = 0; i < n; ++i) {
        const int32_t l = frames[i * 2], r = frames[i * 2 + 1];
        const uint32_t al = uint32_t(l < 0 ? -l : l), ar = uint32_t(r < 0 ? -r : r);
        const uint32_t p = al > ar ? al : ar;
        if (p) nonzero++;
        if (p > 256) loud++;
        if (p > top) top = p;
    }
    Tap& t = s_taps[tap];
    t.nonzero.fetch_add(nonzero, std::memory_order_relaxed);
    t.loud.fetch_add(loud, std::memory_order_relaxed);
    uint32_t old = t.peak.load(std::memory_order_relaxed);
    while (top > old && !t.peak.compare_exchange_weak(old, top, std::memory_order_relaxed)) {
    }
    t.frames.fetch_add(uint64_t(n), std::memory_order_relaxed);
}

extern "C" void audio_trace_event(uint32_t kind, uint32_t value, uint32_t extra) {
    if (!s_events) s_events = static_cast<AudioTraceEvent*>(std::calloc(AUDIO_TRACE_RING, sizeof(AudioTraceEvent)));
    if (s_events) {
        AudioTraceEvent& e = s_events[s_event_head % AUDIO_TRACE_RING];
        e.seq = s_event_head;
        e.tap0_frames = s_taps[0].frames.load(std::memory_order_relaxed);
        e.frame = s_noted_frame;
        e.kind = uint16_t(kind);
        e.zero = 0;
        e.value = int32_t(value);
        e.extra = extra;
        s_event_head++;
    }
    switch (kind) {
    case 2:
        s_pump_calls++;
        if (extra > s_queue_hiwater) s_queue_hiwater = extra;
        if (extra < s_queue_lowater) s_queue_lowater = extra;
        break;
    case 3: s_pump_skips++; break;
    case 4: s_underruns++; break;
    case 5: s_mute_events++; break;
    case 6: s_unmute_events++; break;
    default: break;
    }
}

extern "C" void audio_trace_note_frame(uint32_t frame) { s_noted_frame = frame; }

extern "C" void audio_trace_set_tap_rate(uint32_t tap, int32_t rate) {
    if (tap <= 3 && rate != 0) s_tap_rate[tap] = rate;
}

extern "C" int32_t audio_trace_tap_rate(uint32_t tap) { return tap <= 3 ? s_tap_rate[tap] : 44100; }

extern "C" uint64_t audio_trace_tap_total(uint32_t tap) {
    return tap <= 3 ? s_taps[tap].frames.load(std::memory_order_relaxed) : 0;
}

extern "C" uint64_t audio_trace_events_total(void) { return s_event_head; }

extern "C" uint32_t audio_trace_events_get(AudioTraceEvent* dest, uint32_t n) {
    if (!dest || n == 0 || s_event_head == 0 || !s_events) return 0;
    uint64_t count = n;
    if (count > s_event_head) count = s_event_head;
    if (count > AUDIO_TRACE_RING) count = AUDIO_TRACE_RING;
    const uint64_t first = s_event_head - count;
    for (uint64_t i = 0; i < count; ++i) dest[i] = s_events[(first + i) % AUDIO_TRACE_RING];
    return uint32_t(count);
}

extern "C" void audio_trace_get_stats(AudioTraceStats* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    for (int i = 0; i < 4; ++i) {
        out->frames[i] = s_taps[i].frames.load(std::memory_order_relaxed);
        out->nonzero_frames[i] = s_taps[i].nonzero.load(std::memory_order_relaxed);
        out->loud_frames[i] = s_taps[i].loud.load(std::memory_order_relaxed);
        out->peak[i] = s_taps[i].peak.load(std::memory_order_relaxed);
    }
    out->pump_calls = s_pump_calls;
    out->pump_skips = s_pump_skips;
    out->underruns = s_underruns;
    out->queue_hiwater = s_queue_hiwater;
    out->queue_lowater = s_queue_lowater == 0xFFFFFFFFu ? 0 : s_queue_lowater;
    out->mute_events = s_mute_events;
    out->unmute_events = s_unmute_events;
    out->events = s_event_head;
}

extern "C" int audio_trace_dump_wav(uint32_t, const char*, uint64_t, uint32_t) { return -1; }
