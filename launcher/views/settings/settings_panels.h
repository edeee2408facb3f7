// The Settings and Dashboard panels of this file set: video, audio, system,
// solar sensor and online identity (the registry calls their draws).
#pragma once

// Power-on state of the solar panel's edits (no field being edited).
void launcher_settings_panels_reset(void);
