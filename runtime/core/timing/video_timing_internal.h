// State shared by the scheduled-event files (not an interface).
#pragma once
#include "runtime/core/timing/video_timing.h"

extern PsxAudioPumpFn g_vt_audio_pump;
