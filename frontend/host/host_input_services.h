// What the pad layers ask of neighbours that own these services: the mod
// presentation policy, save states, rewind, the determinism self-check, the
// presentation step's claimed buttons.
#pragma once
#include <cstdint>

#include "frontend/frontend_state.h"  // g_mod_controller_mode_override: 1, 2 or -1 for none
#include "runtime/state/rewind.h"
#include "runtime/state/selfcheck.h"

extern "C" {

// What a mod presentation policy sees (twelve words).
struct ControllerPolicyRequest {
    uint32_t struct_size;  // 48
    uint32_t port;         // 1-based
    uint32_t player;
    uint32_t mode;
    uint32_t mode_again;
    uint32_t stick_active;
    uint32_t dpad_active;
    uint32_t buttons;
    uint32_t sticks[4];
};
typedef uint32_t (*PsxControllerPolicyFn)(const ControllerPolicyRequest* request);
// Installed by the mod services; a null callback means none.
struct PsxModControllerPolicy {
    PsxControllerPolicyFn callback;
    int32_t initial_mode;  // 1 or 2
    int32_t config_capable;
};
extern PsxModControllerPolicy g_mod_controller_policy;

// Gamepad buttons the host's hot-key handling holds for itself (player 0).
extern uint32_t g_p1_claimed_buttons;
extern bool g_rewind_enabled;
int psx_savestate_menu_needs_present(void);
// The input guard after a state load is up.
bool psx_savestate_input_guard_active(void);
}
