// Audio trace: four PCM taps along the audio path and a ring of audio events.
// Passive: nothing in the emulation reads it back.
#pragma once
#include <cstdint>

extern "C" {

#pragma pack(push, 1)
struct AudioTraceEvent {
    uint64_t seq;
    uint64_t tap0_frames;  // frames counted by tap 0 when recorded
    uint32_t frame;        // frame number last noted
    uint16_t kind;
    uint16_t zero;
    int32_t value;
    uint32_t extra;
};
struct AudioTraceStats {
    uint64_t frames[4];
    uint64_t nonzero_frames[4];
    uint64_t loud_frames[4];
    uint32_t peak[4];
    uint64_t pump_calls;
    uint64_t pump_skips;
    uint64_t underruns;
    uint32_t queue_hiwater;
    uint32_t queue_lowater;  // 0 while unset
    uint64_t mute_events;
    uint64_t unmute_events;
    uint64_t events;
};
#pragma pack(pop)
static_assert(sizeof(AudioTraceEvent) == 32);
static_assert(sizeof(AudioTraceStats) == 168);

enum AudioTraceTap : uint32_t {
    AUDIO_TAP_SPU_OUT = 0,    // the SPU's output
    AUDIO_TAP_CD_IN = 1,      // CD audio into the SPU
    AUDIO_TAP_HOST_OUT = 2,   // the host's output stage
    AUDIO_TAP_VOICE_MIX = 3,  // the SPU's voices mixed alone
};

// Kinds of the event ring; the debugger prints them by the names after AUDIO_EV_.
enum AudioTraceKind : uint32_t {
    AUDIO_EV_REG = 1,       // an SPU register write
    AUDIO_EV_RENDER = 2,    // a host pump call (extra: the queue fill, kept as high and low water)
    AUDIO_EV_SKIP = 3,      // a pump call skipped
    AUDIO_EV_UNDERRUN = 4,  // the host ran out of frames
    AUDIO_EV_MUTE = 5,
    AUDIO_EV_UNMUTE = 6,
    AUDIO_EV_CD_PUSH = 7,     // CD audio pushed into the SPU
    AUDIO_EV_DMA = 8,         // a DMA into SPU RAM
    AUDIO_EV_XA_ZERO = 9,     // a silent run in XA audio
    AUDIO_EV_SINK_DROP = 10,  // frames the fast-forward sink drops instead of playing
    AUDIO_EV_DMA_OUT = 11,    // a DMA out of SPU RAM (no debugger name: printed as "?")
};

enum { AUDIO_TRACE_RING = 524288 };

// Taps and counters back to zero; the tap rates stay.
void audio_trace_init(void);
// As audio_trace_init, and the tap rates back to 44,100.
void audio_trace_power_on_reset(void);
void audio_trace_pcm(uint32_t tap, const int16_t* frames, int n);
void audio_trace_event(uint32_t kind, uint32_t value, uint32_t extra);
void audio_trace_note_frame(uint32_t frame);
void audio_trace_set_tap_rate(uint32_t tap, int32_t rate);
int32_t audio_trace_tap_rate(uint32_t tap);
uint64_t audio_trace_tap_total(uint32_t tap);
uint64_t audio_trace_events_total(void);
uint32_t audio_trace_events_get(AudioTraceEvent* dest, uint32_t n);
void audio_trace_get_stats(AudioTraceStats* out);
// No WAV dump in this build: always -1.
int audio_trace_dump_wav(uint32_t tap, const char* path, uint64_t start, uint32_t count);
}
