/*
 * Moves SPU output to the sound device in one of two ways. The pump pops frames from the SPU,
 * fades and scales them, then either queues them on the device (legacy mode) or pushes them into a
 * ring. In ring mode SDL calls the feed, which pulls from that ring through sdl_drc_callback. The
 * ring is shared by both sides: pushes hold the device lock, and s_drc_ready tells each side
 * whether it exists. Start must come before sound is expected, and shutdown closes the device
 * before freeing the ring. Without a device the pump still empties the SPU output and discards it.
 */
#include "frontend/host/host_audio.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/host/host_input_services.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/host/env.h"
#include "runtime/host/host_osd.h"
#include "runtime/state/netplay.h"

extern "C" {
uint32_t sdl_audio_device = 0;
int32_t sdl_audio_fadein_left = 0;
int32_t g_audio_gate = 0;
uint8_t g_audio_cycle_resync = 0;
int32_t g_audio_unmute_resync = 0;
uint64_t g_turbo_audio_sink_frames = 0;
uint64_t g_legacy_underruns = 0;
int32_t g_audio_host_rate = 0;
}

namespace {

// The most frames one pump takes, about 46 ms at 44,100 Hz. sdl_audio_buf is sized from it, two
// samples per frame, so the pop in the pump must stay within this count.
constexpr int k_pump_frames = 2048;
constexpr int k_fade_frames = 1764;             // 40 ms at 44,100 Hz
constexpr uint32_t k_legacy_cap_bytes = 35280;  // 200 ms of stereo 16-bit
// In bytes: 4096 whole stereo 16-bit frames, so a chunk boundary never splits a frame.
constexpr int k_feed_chunk = 16384;

// The one device; SDL2's device id stands for SDL3's stream.
SDL_AudioDeviceID s_audio_stream = 0;
PsxAudioPullFn s_audio_callback = nullptr;
void* s_audio_userdata = nullptr;
bool s_audio_subsystem_up = false;

RabState s_drc;
// Stored with release once rab_init has succeeded, so a callback that reads true with acquire also
// sees the finished ring.
std::atomic<bool> s_drc_ready{false};
int16_t sdl_audio_buf[k_pump_frames * 2];
// Set by the first legacy queueing, so that the empty queue before any sound is not counted as an
// underrun.
bool had_audio = false;
// The ring's running underrun total at the last report; the pump traces only the growth since
// then.
uint64_t prev_underruns = 0;
const EnvFlag s_legacy{"KELVANE_AUDIO_LEGACY", ENV_NONZERO, 0};

}  // namespace

// SDL's data callback. SDL2 hands the whole period buffer at once; it is
// filled in chunks of at most 16 KB so a puller never sees more than that.
extern "C" void psx_sdl3_audio_feed(void* /*userdata*/, Uint8* stream, int len) {
    int done = 0;
    while (done < len) {
        PsxAudioPullFn cb = s_audio_callback;
        if (!cb) break;
        const int n = len - done < k_feed_chunk ? len - done : k_feed_chunk;
        cb(s_audio_userdata, stream + done, n);
        done += n;
    }
    // With no puller set, whatever is left of the buffer becomes silence instead of stale memory.
    if (done < len) std::memset(stream + done, 0, size_t(len - done));
}

// Returns 0 when a device is already open, without touching its callback. On success `have`
// repeats the requested format, which holds because SDL is allowed no changes and converts
// internally.
extern "C" uint32_t psx_sdl_audio_open(const PsxAudioSpec* want, PsxAudioSpec* have) {
    if (!want || s_audio_stream) return 0;
    // Set before the device opens, so the feed finds its puller from the first call; a failed open
    // clears both again.
    s_audio_callback = want->callback;
    s_audio_userdata = want->userdata;
    SDL_AudioSpec w{};
    w.freq = want->freq;
    w.format = SDL_AudioFormat(want->format);
    w.channels = want->channels;
    w.samples = want->samples ? want->samples : 1024;
    // A null callback puts the SDL device into queue mode, which SDL_QueueAudio needs; legacy mode
    // depends on this.
    w.callback = want->callback ? psx_sdl3_audio_feed : nullptr;
    SDL_AudioSpec got{};
    // No allowed changes: SDL converts from exactly what we ask for.
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &w, &got, 0);
    if (dev == 0) {
        s_audio_callback = nullptr;
        s_audio_userdata = nullptr;
        return 0;
    }
    s_audio_stream = dev;
    if (have) {
        *have = PsxAudioSpec{};
        have->freq = want->freq;
        have->format = want->format;
        have->channels = want->channels;
        have->samples = want->samples;
    }
    return uint32_t(dev);
}

// SDL opens devices paused, so nothing plays until this call. Returns 0 only if SDL then reports
// the device as playing.
extern "C" int psx_sdl_audio_resume(uint32_t) {
    if (!s_audio_stream) return -1;
    SDL_PauseAudioDevice(s_audio_stream, 0);
    return SDL_GetAudioDeviceStatus(s_audio_stream) == SDL_AUDIO_PLAYING ? 0 : -1;
}

extern "C" void psx_sdl_audio_set_paused(uint32_t, int paused) {
    if (s_audio_stream) SDL_PauseAudioDevice(s_audio_stream, paused ? 1 : 0);
}

// The device closes first, as SDL ends its callback there; only then are the puller and its user
// data cleared.
extern "C" void psx_sdl_audio_close(uint32_t) {
    if (s_audio_stream) SDL_CloseAudioDevice(s_audio_stream);
    s_audio_stream = 0;
    s_audio_callback = nullptr;
    s_audio_userdata = nullptr;
}

extern "C" void psx_sdl_audio_clear(uint32_t) {
    if (s_audio_stream) SDL_ClearQueuedAudio(s_audio_stream);
}

extern "C" uint32_t psx_sdl_audio_queued_size(uint32_t) {
    return s_audio_stream ? uint32_t(SDL_GetQueuedAudioSize(s_audio_stream)) : 0u;
}

extern "C" int psx_sdl_audio_queue(uint32_t, const void* data, uint32_t bytes) {
    if (!s_audio_stream) return -1;
    return SDL_QueueAudio(s_audio_stream, data, bytes) == 0 ? 0 : -1;
}

// Keeps SDL's callback from running until the unlock, so the ring can be changed without the feed
// reading it midway.
extern "C" void psx_sdl_audio_lock(uint32_t) {
    if (s_audio_stream) SDL_LockAudioDevice(s_audio_stream);
}

extern "C" void psx_sdl_audio_unlock(uint32_t) {
    if (s_audio_stream) SDL_UnlockAudioDevice(s_audio_stream);
}

extern "C" bool audio_legacy_mode(void) {
    return s_legacy.get() == 1;
}

// Ring-mode puller, run from SDL's callback. A frame is 4 bytes, so 4098 bytes give 1024 frames
// from the ring and 2 trailing bytes set to zero. Before the ring is ready it delivers silence.
extern "C" void sdl_drc_callback(void*, uint8_t* buffer, int bytes) {
    if (!s_drc_ready.load(std::memory_order_acquire)) {
        std::memset(buffer, 0, size_t(bytes));
        return;
    }
    const int frames = bytes / 4;
    int16_t* out = reinterpret_cast<int16_t*>(buffer);
    rab_pull(&s_drc, out, frames);
    audio_trace_pcm(AUDIO_TAP_HOST_OUT, out, frames);
    if (bytes & 3) std::memset(buffer + frames * 4, 0, size_t(bytes & 3));
}

// Takes one batch of SPU frames and sends it on, or discards it when `sink` is set. Device state
// is sampled first, into `allowed` and `fill_metric`; the frames are popped in either case, so a
// closed or overfull device does not leave them waiting in the SPU output.
extern "C" void sdl_audio_pump(bool sink) {
    const bool legacy = audio_legacy_mode();
    const bool ring_ready = s_drc_ready.load(std::memory_order_relaxed);
    bool allowed = false;
    uint32_t fill_metric = 0;
    if (!sink) {
        if (legacy && sdl_audio_device) {
            const uint32_t q = psx_sdl_audio_queued_size(sdl_audio_device);
            allowed = true;
            fill_metric = q;
            if (q == 0 && had_audio) {
                g_legacy_underruns++;
                audio_trace_event(AUDIO_EV_UNDERRUN, 0, 0);
            }
            // Above 200 ms of queued sound this batch is popped but not queued, which lets the
            // device play the backlog down and bounds the latency.
            if (q > k_legacy_cap_bytes) {
                audio_trace_event(AUDIO_EV_SKIP, q, 0);
                allowed = false;
            }
        } else if (!legacy && sdl_audio_device && ring_ready) {
            // The ring's counter only accumulates, so the event carries the difference: a baseline
            // of 300 and a count of 420 report 120 frames. After a resync the baseline is moved up
            // silently instead.
            const uint64_t now = s_drc.underrun_frames.load(std::memory_order_relaxed);
            if (g_audio_unmute_resync) {
                prev_underruns = now;
                g_audio_unmute_resync = 0;
            } else if (now > prev_underruns) {
                audio_trace_event(AUDIO_EV_UNDERRUN, uint32_t(now - prev_underruns), 1);
                prev_underruns = now;
            }
            fill_metric = uint32_t(s_drc.last_fill_ms.load(std::memory_order_relaxed));
            allowed = true;
        }
    }

    spu_catch_up();
    // A requested resync throws away the pending SPU output and sends nothing in this call. Legacy
    // mode also empties the device queue; ring mode leaves the ring alone and has the next
    // non-sink pump rebase the underrun baseline.
    if (g_audio_cycle_resync == 1) {
        spu_output_flush();
        g_audio_cycle_resync = 0;
        if (legacy && sdl_audio_device) psx_sdl_audio_clear(sdl_audio_device);
        if (!legacy) g_audio_unmute_resync = 1;
        return;
    }

    int32_t drop = 0;
    const int32_t n = rab_pump_split(spu_output_available(), k_pump_frames, &drop);
    if (n <= 0) return;
    // The surplus is discarded before the pop, so the batch is taken from what remains. In sink
    // mode these frames count as sunk too, along with the popped ones below.
    if (drop > 0) {
        spu_output_drop(drop);
        if (sink) g_turbo_audio_sink_frames += uint64_t(drop);
    }
    audio_trace_event(AUDIO_EV_RENDER, uint32_t(n), sink ? 0u : fill_metric);
    const int32_t count = spu_output_pop(sdl_audio_buf, n);

    if (sink) {
        g_turbo_audio_sink_frames += uint64_t(count);
        audio_trace_event(AUDIO_EV_SINK_DROP, uint32_t(count), 0);
        return;
    }
    // In ring mode `allowed` is true only if the ring was ready, so the push below never meets an
    // unbuilt ring.
    if (!allowed || !sdl_audio_device) return;

    // The fade counts down sdl_audio_fadein_left across calls, so a fade can span several batches.
    rab_fade_in(sdl_audio_buf, count, &sdl_audio_fadein_left, k_fade_frames);
    rab_scale_volume(sdl_audio_buf, count, host_volume_get());

    if (legacy) {
        audio_trace_pcm(AUDIO_TAP_HOST_OUT, sdl_audio_buf, count);
        psx_sdl_audio_queue(sdl_audio_device, sdl_audio_buf, uint32_t(count) * 4u);
        had_audio = true;
    } else {
        psx_sdl_audio_lock(sdl_audio_device);
        rab_push(&s_drc, sdl_audio_buf, count);
        psx_sdl_audio_unlock(sdl_audio_device);
    }
}

// Gate 1 skips the pump entirely; gate 2 pumps in sink mode, so frames are still taken and
// counted.
extern "C" void sdl_audio_pump_midframe(void) {
    if (g_audio_gate == 1) return;
    sdl_audio_pump(g_audio_gate == 2);
}

// Nonzero while netplay or the self-check replays frames already run, and while muted. Sink mode
// is not suppressed here: the pump discards that output itself.
extern "C" int spu_output_suppressed(void) {
    return psx_netplay_is_resimulating() || psx_selfcheck_resim_active() || g_audio_gate == 1;
}

// Any of the pointers may be null. Returns 1 with ring figures when the ring is in use, otherwise
// the device queue's figures, with 1 if a device is open and 0 if not.
extern "C" int psx_audio_out_stats(double* fill_ms, double* target_ms, uint64_t* underruns, uint64_t* overflows,
                                   double* adjust, int* legacy, int32_t* host_rate) {
    const bool leg = audio_legacy_mode();
    if (legacy) *legacy = leg ? 1 : 0;
    if (host_rate) *host_rate = g_audio_host_rate;
    if (!leg && s_drc_ready.load(std::memory_order_acquire)) {
        RabStats st{};
        rab_get_stats(&s_drc, &st);
        if (fill_ms) *fill_ms = st.fill_ms;
        if (target_ms) *target_ms = s_drc.cfg.target_ms;
        if (underruns) *underruns = st.underrun_frames;
        if (overflows) *overflows = st.overflow_frames;
        if (adjust) *adjust = st.adjust;
        return 1;
    }
    const bool open = sdl_audio_device != 0;
    // 176,400 bytes are one second of 44,100 Hz stereo 16-bit sound, so 35,280 queued bytes read
    // as 200 ms.
    if (fill_ms) *fill_ms = open ? double(psx_sdl_audio_queued_size(sdl_audio_device)) / 176400.0 * 1000.0 : 0.0;
    if (target_ms) *target_ms = 0.0;
    if (underruns) *underruns = g_legacy_underruns;
    if (overflows) *overflows = 0;
    if (adjust) *adjust = 0.0;
    return open ? 1 : 0;
}

extern "C" void psx_host_audio_start(int headless, int buffer_ms) {
    bool ready_to_open = !headless;
    if (ready_to_open && !s_audio_subsystem_up) {
        // A failure here or at the device open only skips the device part; the hooks at the end
        // are installed regardless.
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "kelvane: audio off (%s)\n", SDL_GetError());
            ready_to_open = false;
        } else {
            s_audio_subsystem_up = true;
        }
    }
    if (ready_to_open) {
        const bool legacy = audio_legacy_mode();
        PsxAudioSpec want{};
        want.freq = PSX_AUDIO_RATE;
        want.format = PSX_AUDIO_FORMAT_S16LE;
        want.channels = 2;
        want.samples = 1024;
        want.callback = legacy ? nullptr : sdl_drc_callback;
        PsxAudioSpec have{};
        sdl_audio_device = psx_sdl_audio_open(&want, &have);
        if (!sdl_audio_device) {
            std::fprintf(stderr, "kelvane: audio off (%s)\n", SDL_GetError());
        } else {
            if (!legacy) {
                RabConfig cfg;
                rab_config_defaults(&cfg);
                cfg.in_rate = PSX_AUDIO_RATE;
                cfg.out_rate = have.freq;
                // Only 30 to 500 ms is accepted: 100 stays 100, while 0, 20 or 600 become 180.
                cfg.target_ms = buffer_ms >= 30 && buffer_ms <= 500 ? double(buffer_ms) : 180.0;
                // A ring that cannot be built leaves the device open and silent.
                if (rab_init(&s_drc, &cfg) == 0) s_drc_ready.store(true, std::memory_order_release);
            }
            g_audio_host_rate = have.freq;
            audio_trace_set_tap_rate(AUDIO_TAP_HOST_OUT, have.freq);
            // Comes after the ring is published, so the first callbacks already find it.
            psx_sdl_audio_resume(sdl_audio_device);
        }
    }
    psx_set_midframe_audio_pump(sdl_audio_pump_midframe);
    spu_set_output_gate(spu_output_suppressed);
    if (g_audio_gate != 1) sdl_audio_pump(g_audio_gate == 2);
}

extern "C" void psx_host_audio_shutdown(void) {
    if (sdl_audio_device) {
        psx_sdl_audio_clear(sdl_audio_device);
        psx_sdl_audio_close(sdl_audio_device);
        sdl_audio_device = 0;
    }
    if (s_drc_ready.load(std::memory_order_acquire)) {
        // Cleared before the free, so that later pumps and statistics calls take their paths
        // without a ring.
        s_drc_ready.store(false, std::memory_order_release);
        rab_free(&s_drc);
    }
    if (s_audio_subsystem_up) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s_audio_subsystem_up = false;
    }
}

extern "C" RabState* psx_host_audio_ring(void) { return &s_drc; }
extern "C" int psx_host_audio_ring_ready(void) { return s_drc_ready.load(std::memory_order_acquire) ? 1 : 0; }

extern "C" void host_audio_power_on_reset(void) {
    sdl_audio_fadein_left = 0;
    g_audio_gate = 0;
    g_audio_cycle_resync = 0;
    g_audio_unmute_resync = 0;
    g_turbo_audio_sink_frames = 0;
    g_legacy_underruns = 0;
    had_audio = false;
    prev_underruns = 0;
}
