// The three ways the host frame runs the guest faster than real time (fast
// forward, load acceleration, FMV auto-skip) and the hand-off of the frame's
// audio that goes with them. Emulation thread only.
#pragma once
#include <cstdint>

// What the host frame's fast paths share with the pause loops, the load
// services and the debug host.
struct PresentFastForward {
    int manual_latched = 0;  // fast forward latched on
    int skip = 0, was_down = 0;
    int load_release_frames = 6;
    int load_wall_multiplier = 0;  // >= 2 paces loads faster
    uint64_t loads_frames = 0;
    int audio_sink_active = 0;
};
extern PresentFastForward g_present_fastforward;

#pragma pack(push, 1)
struct LoadTransition {
    uint32_t frame;
    uint32_t host_ms;
    uint16_t load_run;  // capped at 65,535
    uint8_t read, load, turbo;
    uint8_t pad[3];
};
#pragma pack(pop)
static_assert(sizeof(LoadTransition) == 16);
enum { LOAD_TRANSITION_RING = 512 };

extern "C" {
void load_accel_fmv_audio_tick(void);
int load_acceleration_active(void);
// 1 when the frame is decimated; *paced set when fast forward or load
// acceleration paced it.
int fast_forward_frame_step(int* paced);
int fmv_skip_decimate(void);
// 1 when the FMV skip acted on the last frame.
int fmv_skip_acting(void);

// Oldest first, at most n; returns how many were copied.
uint32_t load_transitions_get(LoadTransition* out, uint32_t n);
uint64_t load_transition_total(void);
// The ring as a JSON array; 1 when it fitted.
int load_transitions_json(char* out, int size);

// Defaults of the host ops that live here.
int32_t present_spu_pop_default(int16_t* frames, int32_t n);
void present_audio_out_default(const int16_t* frames, int32_t n);
void present_pacer_wait_default(double period_ms);

// Counters, runs, decimation, the FMV skip, the audio mute and the transition
// ring back to power-on; the settings stay.
void present_fastforward_power_on_reset(void);
}
