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
    // Frames whose louder channel exceeds 256; a peak of exactly 256 does not count.
    std::atomic<uint64_t> loud{0};
    // Wider than a sample because the magnitude of -32768 is 32768, which an int16_t cannot hold.
    std::atomic<uint32_t> peak{0};
};

// The counters and marks beside the taps; the event ring itself is allocated
// by the first event and kept.
struct AudioTraceState {
    int32_t tap_rate[4];
    // Number of events recorded since the last reset. It does not wrap with the ring; the slot is
    // this value modulo AUDIO_TRACE_RING.
    uint64_t event_head;
    uint32_t noted_frame;
    uint64_t pump_calls, pump_skips, underruns, mute_events, unmute_events;
    uint32_t queue_hiwater;
    // Starts at 0xFFFFFFFF so that the first reported fill always becomes the low mark.
    uint32_t queue_lowater;
};

constexpr AudioTraceState k_power_on{{44100, 44100, 44100, 44100}, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu};

Tap s_taps[4];
AudioTraceState s_trace = k_power_on;
AudioTraceEvent* s_events = nullptr;  // 16 MiB, allocated by the first event

}  // namespace

// The event ring is neither freed nor cleared. With event_head at 0 its old entries can no longer
// be fetched, and new events overwrite them from slot 0.
extern "C" void audio_trace_power_on_reset(void) {
    for (Tap& t : s_taps) {
        t.frames.store(0, std::memory_order_relaxed);
        t.nonzero.store(0, std::memory_order_relaxed);
        t.loud.store(0, std::memory_order_relaxed);
        t.peak.store(0, std::memory_order_relaxed);
    }
    s_trace = k_power_on;
}

extern "C" void audio_trace_init(void) {
    // The host sets the tap rates once at start-up; a restart keeps them.
    int32_t rates[4];
    std::memcpy(rates, s_trace.tap_rate, sizeof rates);
    // The reset also puts the rates back to 44100, hence the copy taken before it and restored
    // after it.
    audio_trace_power_on_reset();
    std::memcpy(s_trace.tap_rate, rates, sizeof rates);
}

// n counts stereo frames, so 2 * n samples are read. Totals are gathered in locals and added once
// per block, which keeps atomic operations out of the sample loop.
extern "C" void audio_trace_pcm(uint32_t tap, const int16_t* frames, int n) {
    if (!frames || tap > 3 || n <= 0) return;
    uint64_t nonzero = 0, loud = 0;
    uint32_t top = 0;
    for (int i = 0; i < n; ++i) {
        const int32_t l = frames[i * 2], r = frames[i * 2 + 1];
        const uint32_t al = uint32_t(l < 0 ? -l : l), ar = uint32_t(r < 0 ? -r : r);
        // A frame is judged by its louder channel: left -300 and right 200 give 300, which counts
        // as both nonzero and loud.
        const uint32_t p = al > ar ? al : ar;
        if (p) nonzero++;
        if (p > 256) loud++;
        if (p > top) top = p;
    }
    Tap& t = s_taps[tap];
    t.nonzero.fetch_add(nonzero, std::memory_order_relaxed);
    t.loud.fetch_add(loud, std::memory_order_relaxed);
    uint32_t old = t.peak.load(std::memory_order_relaxed);
    // A failed exchange reloads old with the current peak, so the loop ends either when top is
    // stored or when another thread has already set a peak at least as high.
    while (top > old && !t.peak.compare_exchange_weak(old, top, std::memory_order_relaxed)) {
    }
    t.frames.fetch_add(uint64_t(n), std::memory_order_relaxed);
}

extern "C" void audio_trace_event(uint32_t kind, uint32_t value, uint32_t extra) {
    // If the allocation fails, the event is not stored and event_head stays put, but the counters
    // below still advance; the next event tries again.
    if (!s_events) s_events = static_cast<AudioTraceEvent*>(std::calloc(AUDIO_TRACE_RING, sizeof(AudioTraceEvent)));
    if (s_events) {
        // Once the ring is full the oldest entry is overwritten: event number 524288 lands in slot
        // 0 again.
        AudioTraceEvent& e = s_events[s_trace.event_head % AUDIO_TRACE_RING];
        e.seq = s_trace.event_head;
        e.tap0_frames = s_taps[0].frames.load(std::memory_order_relaxed);
        e.frame = s_trace.noted_frame;
        e.kind = uint16_t(kind);
        e.zero = 0;
        e.value = int32_t(value);
        e.extra = extra;
        s_trace.event_head++;
    }
    switch (kind) {
    case AUDIO_EV_RENDER:
        s_trace.pump_calls++;
        // Fills of 700 and then 300 leave a high mark of 700 and a low mark of 300.
        if (extra > s_trace.queue_hiwater) s_trace.queue_hiwater = extra;
        if (extra < s_trace.queue_lowater) s_trace.queue_lowater = extra;
        break;
    case AUDIO_EV_SKIP: s_trace.pump_skips++; break;
    case AUDIO_EV_UNDERRUN: s_trace.underruns++; break;
    case AUDIO_EV_MUTE: s_trace.mute_events++; break;
    case AUDIO_EV_UNMUTE: s_trace.unmute_events++; break;
    // Other kinds have no counter and appear in the ring alone.
    default: break;
    }
}

extern "C" void audio_trace_note_frame(uint32_t frame) { s_trace.noted_frame = frame; }

extern "C" void audio_trace_set_tap_rate(uint32_t tap, int32_t rate) {
    if (tap <= 3 && rate != 0) s_trace.tap_rate[tap] = rate;
}

extern "C" int32_t audio_trace_tap_rate(uint32_t tap) { return tap <= 3 ? s_trace.tap_rate[tap] : 44100; }

extern "C" uint64_t audio_trace_tap_total(uint32_t tap) {
    return tap <= 3 ? s_taps[tap].frames.load(std::memory_order_relaxed) : 0;
}

extern "C" uint64_t audio_trace_events_total(void) { return s_trace.event_head; }

// Copies the newest events, oldest of them first, and returns how many were copied. The count is
// capped by n, by the events recorded and by the ring size.
extern "C" uint32_t audio_trace_events_get(AudioTraceEvent* dest, uint32_t n) {
    if (!dest || n == 0 || s_trace.event_head == 0 || !s_events) return 0;
    uint64_t count = n;
    if (count > s_trace.event_head) count = s_trace.event_head;
    if (count > AUDIO_TRACE_RING) count = AUDIO_TRACE_RING;
    // With 600000 events recorded and n = 1000, first is 599000, which is slot 74712.
    const uint64_t first = s_trace.event_head - count;
    for (uint64_t i = 0; i < count; ++i) dest[i] = s_events[(first + i) % AUDIO_TRACE_RING];
    return uint32_t(count);
}

extern "C" void audio_trace_get_stats(AudioTraceStats* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    for (int i = 0; i < 4; ++i) {
        // Each counter is loaded separately, so a block being added on another thread may show up
        // in some totals and not yet in others.
        out->frames[i] = s_taps[i].frames.load(std::memory_order_relaxed);
        out->nonzero_frames[i] = s_taps[i].nonzero.load(std::memory_order_relaxed);
        out->loud_frames[i] = s_taps[i].loud.load(std::memory_order_relaxed);
        out->peak[i] = s_taps[i].peak.load(std::memory_order_relaxed);
    }
    out->pump_calls = s_trace.pump_calls;
    out->pump_skips = s_trace.pump_skips;
    out->underruns = s_trace.underruns;
    out->queue_hiwater = s_trace.queue_hiwater;
    // The start value is reported as 0, so a 0 here can mean either no render event yet or a queue
    // that was really empty.
    out->queue_lowater = s_trace.queue_lowater == 0xFFFFFFFFu ? 0 : s_trace.queue_lowater;
    out->mute_events = s_trace.mute_events;
    out->unmute_events = s_trace.unmute_events;
    out->events = s_trace.event_head;
}

extern "C" int audio_trace_dump_wav(uint32_t, const char*, uint64_t, uint32_t) { return -1; }
