// The native-wide guest scene (tests/guest/ws_wide_scene.S) booted the way the
// front end boots a game: a game.toml asking for native wide at an aspect,
// the configuration step, the boot ROM hand-over, then host frames.
#pragma once
#include <cstdint>

namespace kelvane_test {

// Failures are reported to the running test. `after_machine`, when given, runs
// once the machine is up and before the configuration step (a renderer
// switch, for instance); `after_config` right after that step (a front-end
// setting the configuration would overwrite).
void boot_ws_wide_scene(const char* aspect, uint64_t frames, void (*after_machine)(void) = nullptr,
                        void (*after_config)(void) = nullptr);

}  // namespace kelvane_test
