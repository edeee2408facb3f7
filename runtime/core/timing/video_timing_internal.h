// State shared by the scheduled-event files (not an interface).
#pragma once
#include "runtime/core/timing/video_timing.h"

extern PsxAudioPumpFn g_vt_audio_pump;  // wiring: installed by the front end

// Video timing state; power-on is VideoTimingState{} with the NTSC frame.
struct VideoTimingState {
    int pal;
    uint32_t generation;
    uint32_t cycles_since_vblank;
    uint32_t last_sio_seq_seen;
    uint64_t last_sio_progress_cycle;
};
extern VideoTimingState g_video_timing;
extern PsxSpuSampleEventStats g_spu_sample_event_stats;
