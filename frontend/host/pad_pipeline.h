// Player 1's pad frame, assembled once per VBlank: an optional mod controller
// source, the local capture of gamepad, keyboard and developer inputs, an
// optional mod presentation policy, an optional mod pad transform and the
// local mouse fold. Only player 0 takes part.
#pragma once
#include <cstdint>

#include "runtime/state/netplay.h"

extern "C" {

struct PadSources {
    bool device;       // the player's own source is not none
    bool keyboard;     // always set
    bool any_gamepad;  // developer input, player 0 only
};

struct PadLiveBlockers {
    int32_t reserved;
    int32_t headless;
    int32_t netplay_session;
    int32_t netplay_resim;
    int32_t selfcheck_input_lock;
    int32_t selfcheck_resim;
    int32_t render_pass;
    int32_t savestate_menu;
    int32_t rewind_browser;
    int32_t savestate_guard;
    int32_t ui_capture;
};

struct PSXModControllerState {
    uint32_t struct_size;  // 28
    uint32_t buttons;
    uint32_t lx, ly, rx, ry;
    uint32_t analog;
};

struct PSXModPadFrame {
    uint32_t struct_size;  // 44
    uint32_t player;
    uint32_t buttons;
    uint32_t lx, ly, rx, ry;
    uint32_t type;
    uint32_t host_flags;  // bit 0 gamepad open, 1/2 trigger axes, 3 from a mod source
    uint32_t left_trigger, right_trigger;
};

struct PSXModPadOutput {
    uint32_t struct_size;  // 40
    uint32_t buttons;
    uint32_t type;
    uint32_t sticks[4];
    uint32_t extra[3];
};

typedef uint32_t (*PSXModPadTransformFn)(const PSXModPadFrame* frame, PSXModPadOutput* proposal,
                                         const PSXModPadOutput* previous, PSXModPadOutput* output);

struct PSXModPadTransform {
    uint32_t struct_size;    // 24
    uint32_t allowed_types;  // bit n allows type n
    uint32_t initial_type;
    PSXModPadTransformFn callback;
};

// Fills the state (passed twice, as input and output); nonzero when filled.
typedef uint32_t (*PSXModControllerSourceFn)(PSXModControllerState* in, PSXModControllerState* out, void* reserved);

struct PadExtOps {
    bool (*guard_active)(void* user);
    bool (*capture_local)(void* user, int player, PsxNetPad* pad, bool neutral);
    bool (*source_sample)(void* user, int player, PSXModControllerState* state, bool* released);
    void (*source_release)(void* user, int player, PsxNetPad* pad);
    void (*source_resolve)(void* user, int player, const PSXModControllerState* state, bool guard, PsxNetPad* pad);
    void (*mouse_reset)(void* user);
    void (*mouse_fold)(void* user, int present, int type, uint16_t buttons, uint8_t* rx, uint8_t* ry);
    void (*host_extras)(void* user, int player, uint32_t* flags, uint32_t* left_trigger, uint32_t* right_trigger);
    bool (*pad_transform)(void* user, int player, const PSXModPadFrame* frame, const PSXModPadOutput* proposal,
                          PSXModPadOutput* output);
    bool (*host_pad)(void* user, int player, uint16_t* buttons, uint8_t sticks[4]);
    void* user;
};

// Mod-facing (player 0 only).
int psx_mod_set_controller_source(int player, PSXModControllerSourceFn callback);
int psx_mod_set_controller_source_connected(int player, int connected);
int psx_mod_set_pad_transform(int player, const PSXModPadTransform* transform);

// Host side.
bool mod_controller_source_connected(int player);
bool mod_controller_source_present(int player);
void mod_controller_source_reset(void);
void mod_controller_source_begin_frame(void);
bool mod_controller_source_sample(int player, PSXModControllerState* state, bool* released);
void mod_pad_transform_reset(void);
int mod_pad_transform_initial_type(int player);
bool mod_pad_transform_run(int player, const PSXModPadFrame* frame, const PSXModPadOutput* previous,
                           PSXModPadOutput* output);
bool capture_pad_slot_view(int player, PsxNetPad* pad, bool neutral, bool force_sticks);
int controller_policy_resolve_mode(int player, int port, int mode, const PadSources* sources,
                                   const struct PlayerInput* player_input, uint16_t buttons, const uint8_t sticks[4]);
bool pad_ext_resolve(const PadExtOps* ops, int player, PsxNetPad* pad);
void pad_ext_default_ops(PadExtOps* ops);
void sample_pad_into_sio(int player);
void apply_input_override_to_sio(uint16_t buttons);
bool pad_ext_live(const PadLiveBlockers* blockers);
// The blockers as they stand now.
void pad_live_blockers_now(PadLiveBlockers* out);

// The keyboard state the pipeline reads (SDL's unless a test installs one).
void pad_pipeline_set_keyboard_state_for_test(const uint8_t* state);
// Source, transform, counters and caches back to none.
void pad_pipeline_power_on_reset(void);
}
