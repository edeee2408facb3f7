// The game launcher window until its library is part of the build: no window,
// said in one line, so start-up goes on as with --no-launcher.
#include <cstdio>

#include "frontend/launcher_bridge.h"

extern "C" int vivova_launcher_run_window(const char*, VivovaLauncherCSettings*, VivovaLauncherCGameInfo*,
                                          const char*, const char*, char*, size_t) {
    std::printf("kelvane: the launcher window is not available in this build; starting as with --no-launcher\n");
    return 2;
}

extern "C" void vivova_launcher_set_preserve_sdl(int) {}
