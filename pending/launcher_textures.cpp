// The game launcher's texture loader, not built yet: no texture.
#include "launcher/platform/launcher_platform.h"

extern "C" {
LauncherTexture* launcher_texture_load_impl(LauncherTexture* t, const char*, int) {
    if (t) *t = {};
    return t;
}
LauncherTexture* launcher_texture_load(LauncherTexture* t, const char* path) {
    return launcher_texture_load_impl(t, path, -1);
}
}
