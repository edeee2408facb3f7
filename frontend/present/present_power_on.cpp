// The presentation code's resets, registered with the runtime's power-on list.
#include "frontend/present/present_power_on.h"

#include "frontend/present/present_cadence.h"
#include "frontend/present/present_dynres.h"
#include "frontend/present/present_fastforward.h"
#include "frontend/present/present_input.h"
#include "frontend/present/present_netplay.h"
#include "frontend/present/present_probe.h"
#include "frontend/present/present_rumble.h"
#include "frontend/present/present_shot.h"
#include "frontend/present/present_vblank.h"
#include "frontend/present/present_telemetry.h"
#include "frontend/present/present_video.h"
#include "runtime/config/run_settings.h"
#include "runtime/machine/power_on.h"

// Connects the presentation modules to two runtime lists: functions that reset their state at
// power-on, and functions that apply a changed group of run settings. Nothing is reset or applied
// here; the loops only pass names and function pointers on. A module that starts to keep state
// between frames needs its reset in the first table, or that state is not cleared with the rest.
// Both tables are static, so their rows outlive the call.
void present_power_on_register(void) {
    static const PowerOnEntry k_resets[] = {
        {"present cadence", present_cadence_power_on_reset},
        {"VBlank present", vblank_present_power_on_reset},
        {"present input", present_input_power_on_reset},
        {"present rumble", present_rumble_power_on_reset},
        {"fast-forward", present_fastforward_power_on_reset},
        {"post-load probe", post_load_probe_power_on_reset},
        {"present netplay", present_netplay_power_on_reset},
        {"present shots", present_shot_power_on_reset},
        {"dynamic resolution", dynres_power_on_reset},
        {"video settings", present_video_power_on_reset},
        {"frame telemetry", present_telemetry_power_on_reset},
    };
    // Every row goes under POWER_ON_MACHINE, in table order.
    for (const PowerOnEntry& e : k_resets) power_on_register(POWER_ON_MACHINE, e.name, e.fn);
    // What a live settings change tells.
    static const struct {
        const char* name;
        // The settings group that the row's function is registered for; each row names a single
        // one.
        uint32_t parts;
        RunSettingsConsumer fn;
    } k_consumers[] = {
        {"video look", RUN_SETTINGS_LOOK, present_video_apply_look},
        {"scanlines", RUN_SETTINGS_SCANLINES, present_video_apply_scanlines},
        {"internal resolution", RUN_SETTINGS_RESOLUTION, present_video_apply_resolution},
        {"frame generation", RUN_SETTINGS_FRAME_GENERATION, present_video_apply_frame_generation},
        {"display aspect", RUN_SETTINGS_DISPLAY_ASPECT, present_apply_display_aspect},
        {"native wide", RUN_SETTINGS_NATIVE_WIDE, present_apply_native_wide},
        {"renderer switches", RUN_SETTINGS_RENDERER_SWITCHES, present_video_apply_renderer_switches},
    };
    // A settings group without a row gets no consumer from this function, so a new group needs
    // both its constant and an apply function listed above.
    for (const auto& c : k_consumers) run_settings_register_consumer(c.name, c.parts, c.fn);
}
