// Host audio output: the SPU's 44,100 Hz stereo frames go to the sound device
// through the resampling ring (or, in legacy mode, straight into SDL's queue).
// Every SDL audio call of the program lives in host_audio.cpp.
#pragma once
#include <cstdint>

#include "frontend/host/audio_ring.h"

extern "C" {

typedef void (*PsxAudioPullFn)(void* userdata, uint8_t* buffer, int bytes);

struct PsxAudioSpec {
    int32_t freq;
    uint32_t format;  // SDL format value; 0x8010 is signed 16-bit little-endian
    uint8_t channels;
    uint16_t samples;  // buffer-size hint in frames, carried into the result
    PsxAudioPullFn callback;
    void* userdata;
};

enum { PSX_AUDIO_FORMAT_S16LE = 0x8010, PSX_AUDIO_RATE = 44100 };

// One device per process; the device-id arguments are accepted for symmetry.
uint32_t psx_sdl_audio_open(const PsxAudioSpec* want, PsxAudioSpec* have);
int psx_sdl_audio_resume(uint32_t dev);
void psx_sdl_audio_set_paused(uint32_t dev, int paused);
void psx_sdl_audio_close(uint32_t dev);
void psx_sdl_audio_clear(uint32_t dev);
uint32_t psx_sdl_audio_queued_size(uint32_t dev);
int psx_sdl_audio_queue(uint32_t dev, const void* data, uint32_t bytes);
void psx_sdl_audio_lock(uint32_t dev);
void psx_sdl_audio_unlock(uint32_t dev);

extern uint32_t sdl_audio_device;             // 0 while audio is off
extern int32_t sdl_audio_fadein_left;         // frames of fade-in still to apply
extern int32_t g_audio_gate;                  // 0 normal, 1 muted, 2 sink
extern uint8_t g_audio_cycle_resync;          // flush the SPU output at the next pump
extern int32_t g_audio_unmute_resync;         // rebase the underrun baseline
extern uint64_t g_turbo_audio_sink_frames;    // SPU frames discarded in sink mode
extern uint64_t g_legacy_underruns;
extern int32_t g_audio_host_rate;

// KELVANE_AUDIO_LEGACY, read once.
bool audio_legacy_mode(void);
void sdl_drc_callback(void* userdata, uint8_t* buffer, int bytes);
void sdl_audio_pump(bool sink);
void sdl_audio_pump_midframe(void);
int spu_output_suppressed(void);
int psx_audio_out_stats(double* fill_ms, double* target_ms, uint64_t* underruns, uint64_t* overflows,
                        double* adjust, int* legacy, int32_t* host_rate);

// Start-up: opens the device (unless headless), builds the ring, installs the
// pump and the SPU output gate and pumps once. `buffer_ms` is the [audio]
// buffer length (0 for the default 180 ms). Never fails: without a device the
// game runs silently and the pump discards.
void psx_host_audio_start(int headless, int buffer_ms);
// Teardown: the stream goes before the ring it reads.
void psx_host_audio_shutdown(void);

// The ring itself, for statistics and tests.
RabState* psx_host_audio_ring(void);
int psx_host_audio_ring_ready(void);

// Gate, fade-in, flags and counters back to their start; the device stays.
void host_audio_power_on_reset(void);
}
