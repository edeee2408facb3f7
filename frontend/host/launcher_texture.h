// The game launcher's image loader (declared with the launcher library's
// textures in launcher/platform/launcher_platform.h) and what tests read of it.
#pragma once

extern "C" {
// stb_image's reason for the last failed probe or decode ("unknown image type",
// "can't fopen", ...); null before any failure.
const char* launcher_texture_failure_reason(void);
// Puts the quit-SDL flag back to its first state, on.
void launcher_texture_power_on_reset(void);
}
