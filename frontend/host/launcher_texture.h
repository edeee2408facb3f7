// The game launcher's image loader (declared with the launcher library's
// textures in launcher/platform/launcher_platform.h) and what tests read of it.
#pragma once
#include <cstdint>

#include "launcher/platform/launcher_platform.h"

extern "C" {
// w x h RGBA pixels as a linear, edge-clamped texture of the current context,
// GL_TEXTURE_2D unbound afterwards; {0, 0, 0} when GL is not there.
LauncherTexture launcher_texture_from_rgba(const uint8_t* pixels, int w, int h);
// stb_image's reason for the last failed probe or decode ("unknown image type",
// "can't fopen", ...); null before any failure.
const char* launcher_texture_failure_reason(void);
// Puts the quit-SDL flag back to its first state, on.
void launcher_texture_power_on_reset(void);
}
