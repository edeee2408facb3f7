// What drives each player, the pad mode and deadzone, mouse and gyro options,
// and the capture state the Controller view runs its bindings through. These
// only change fields; the window loop feeds captured input back.
#include <cmath>
#include <cstring>

#include "launcher/model/model_internal.h"

// Changes the input settings and runs the captures that bind keys and pad buttons. A begin
// function marks what is being captured, a set_captured function stores the code that arrives, and
// the capture stays open until it is cancelled, replaced or advanced. Map-all walks this table,
// which holds each button index from 0 to 23 once, in the order the user is asked for them. Player
// numbers are clamped to 0 to 7 before they index the settings. Both set_captured functions store
// for config_player, not for a player passed in.
extern "C" const int32_t kPsxGamepadBindOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4,
                                                      20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

namespace {

using lm::clamp;

int player_of(int player) { return clamp(player, 0, 7); }

// Entry 0 serves player 0, entry 1 every other player.
int32_t* pad_mode_entry(LauncherModel* m, int player) {
    return lm_settings_pad_mode(&m->settings, player == 0 ? 0 : 1);
}

bool has_pad_mode_table(const LauncherModel* m) { return m->profile && m->profile->pad_mode_count > 0; }

// After a source change: keyboard plays digital, a gamepad analog.
void follow_source(LauncherModel* m, int player, int source) {
    // With a mode table the valid ids are the profile's own, so the fixed values 1 and 2 are not
    // written over them.
    if (!m->pad_modes_offered || !m->pad_mode_per_player || has_pad_mode_table(m)) return;
    if (source == 1) *lm_settings_pad_mode(&m->settings, player) = 2;
    if (source == 2) *lm_settings_pad_mode(&m->settings, player) = 1;
}

// Undoes what launcher_model_set_source stores for a gamepad. The saved instance is the id plus
// one, so 0 stands for no pad even though 0 can be an id.
void clear_pad(LauncherModel* m, int player) {
    m->pad_instance_ids[player] = 0;
    m->settings.pad_instance_plus_one[player] = 0;
    m->pad_names[player][0] = '\0';
    lm_settings_guid(&m->settings, player)[0] = '\0';
}

// Buttons a capture may target: the profile's, at most 24; 12 without one.
int capture_limit(const LauncherModel* m) {
    if (!m->profile) return 12;
    return clamp(m->profile->button_count, 0, 24);
}

// Resets the slot to 0 and the target to a button, so a caller that wants another slot sets it
// afterwards. Camera and hotkey captures are switched off so that the next input has one
// destination.
void start_capture(LauncherModel* m, int button, bool pad) {
    m->capture_active = true;
    m->capture_index = button;
    m->capture_slot = 0;
    m->capture_armed = true;
    m->camera_capture_active = false;
    m->capture_pad = pad;
    m->assist_capture = false;
    m->capture_accepts_mouse = true;
    m->hotkey_capture_active = false;
}

// The source alone is not enough: without a stored GUID no particular pad has been attached.
bool player_on_gamepad(LauncherModel* m, int player) {
    return *lm_settings_source(&m->settings, player) == 2 && lm_settings_guid(&m->settings, player)[0] != '\0';
}

float clampf(float v, float lo, float hi) {
    // NaN compares false with everything and would pass both limits, so it is sent to the lower
    // one.
    if (std::isnan(v) || v < lo) return lo;
    return v > hi ? hi : v;
}

}  // namespace

extern "C" {

// Steps through 0, 1, 2 and back to 0. A stored value out of range is clamped first, so 7 counts
// as 2 and goes to 0. Returns the player index actually used.
int launcher_model_cycle_player_src(LauncherModel* m, int player) {
    const int p = player_of(player);
    if (!m) return p;
    int32_t* source = lm_settings_source(&m->settings, p);
    *source = (clamp(*source, 0, 2) + 1) % 3;
    follow_source(m, p, *source);
    return p;
}

// Attaches a gamepad for source 2 and drops the stored pad for the others, so pad details do not
// outlive the switch. The pad mode follows last, from the clamped source.
void launcher_model_set_source(LauncherModel* m, int player, int source, int32_t instance_id, const char* name,
                               const char* guid) {
    if (!m) return;
    const int p = player_of(player);
    const int s = clamp(source, 0, 2);
    *lm_settings_source(&m->settings, p) = s;
    if (s == 2) {
        m->pad_instance_ids[p] = instance_id;
        m->settings.pad_instance_plus_one[p] = instance_id + 1;
        lm::copy(m->pad_names[p], name ? name : "Gamepad");
        lm::copy(lm_settings_guid(&m->settings, p), 40, guid);
    } else {
        clear_pad(m, p);
    }
    follow_source(m, p, s);
}

// With a mode table, an id the table lacks is ignored. Without one, a keyboard player accepts just
// mode 2, and for others the value is clamped to 1 or 2, so 5 becomes 2.
void launcher_model_set_pad_mode(LauncherModel* m, int player, int mode) {
    if (!m || !m->pad_modes_offered || !m->pad_mode_per_player) return;
    const int p = player_of(player);
    int32_t* entry = pad_mode_entry(m, p);
    if (has_pad_mode_table(m)) {
        for (int i = 0; i < m->profile->pad_mode_count; ++i)
            if (m->profile->pad_modes[i].id == mode) *entry = mode;
        return;
    }
    // The entry's own player: 0, or 1 for the shared entry.
    if (mode != 2 && *lm_settings_source(&m->settings, p == 0 ? 0 : 1) == 1) return;
    *entry = clamp(mode, 1, 2);
}

int launcher_model_active_button_count(const LauncherModel* m, int player) {
    if (!m || !m->profile) return 12;
    const LauncherSystemProfile* prof = m->profile;
    // The profile's count holds unless the current mode is found in the table and brings its own.
    int n = prof->button_count;
    if (prof->pad_mode_count > 0) {
        // The cast is there because pad_mode_entry takes a mutable model; the entry is only read.
        const int32_t mode = *pad_mode_entry(const_cast<LauncherModel*>(m), player_of(player));
        for (int i = 0; i < prof->pad_mode_count; ++i)
            if (prof->pad_modes[i].id == mode) n = prof->pad_modes[i].button_count;
    }
    return clamp(n, 0, 24);
}

int launcher_model_deadzone_delta(LauncherModel* m, int player, int delta) {
    if (!m) return 0;
    int32_t* d = lm_settings_deadzone(&m->settings, player_of(player));
    // Added in 64 bits so that an extreme delta cannot overflow before the limits apply: 95 plus
    // 10 gives 100.
    const int64_t v = int64_t(*d) + delta;
    *d = v < 0 ? 0 : v > 100 ? 100 : int32_t(v);
    return *d;
}

void launcher_model_set_deadzone(LauncherModel* m, int player, int value) {
    if (m) *lm_settings_deadzone(&m->settings, player_of(player)) = clamp(value, 0, 100);
}

// Either value of on moves player 0 to source 1 and drops the pad; on itself decides just whether
// the mouse pointer is used.
void launcher_model_set_mouse_source(LauncherModel* m, int on) {
    if (!m || !m->mouse_offered) return;
    *lm_settings_source(&m->settings, 0) = 1;
    clear_pad(m, 0);
    follow_source(m, 0, 1);
    m->settings.mouse_pointer = on != 0;
}

void launcher_model_set_mouse_sensitivity(LauncherModel* m, float value) {
    if (m) m->settings.mouse_sensitivity = clampf(value, 0.01f, 0.5f);
}

void launcher_model_toggle_mouse_invert_x(LauncherModel* m) {
    if (m) m->settings.mouse_invert_x = m->settings.mouse_invert_x ? 0 : 1;
}

void launcher_model_toggle_mouse_invert_y(LauncherModel* m) {
    if (m) m->settings.mouse_invert_y = m->settings.mouse_invert_y ? 0 : 1;
}

// Takes indexes 0 to 2. Any negative value is stored as -1, which leaves a single form for readers
// to test.
void launcher_model_set_mouse_bind(LauncherModel* m, int index, int32_t value) {
    if (!m || index < 0 || index > 2) return;
    m->settings.mouse_buttons[index] = value < 0 ? -1 : value;
}

void launcher_model_set_gyro_sensitivity(LauncherModel* m, float value) {
    if (m && m->gyro_offered) m->settings.gyro_sensitivity = clampf(value, 0.25f, 4.0f);
}

// Switching the option off takes effect at once. Switching it on merely raises skip_confirm, and
// the setting changes in launcher_model_skip_confirm.
void launcher_model_request_skip_toggle(LauncherModel* m) {
    if (!m) return;
    if (m->settings.SkipLauncher)
        m->settings.SkipLauncher = 0;
    else
        m->skip_confirm = true;
}

void launcher_model_skip_confirm(LauncherModel* m) {
    if (!m) return;
    m->settings.SkipLauncher = 1;
    m->skip_confirm = false;
}

void launcher_model_skip_cancel(LauncherModel* m) {
    if (m) m->skip_confirm = false;
}

// Returns the number of buttons that can be captured, whether or not this one was in range;
// capture_active shows whether a capture is running.
int launcher_model_begin_capture(LauncherModel* m, int button) {
    if (!m) return 0;
    const int n = capture_limit(m);
    if (button >= 0 && button < n) start_capture(m, button, false);
    return n;
}

int launcher_model_begin_capture_slot(LauncherModel* m, int button, int slot) {
    if (!m) return 0;
    const int n = capture_limit(m);
    if (button < 0 || button >= n) return n;
    start_capture(m, button, false);
    // Has to come after start_capture, which sets the slot to 0. Anything but 1 means slot 0.
    m->capture_slot = slot == 1 ? 1 : 0;
    return m->capture_slot;
}

// A button out of range starts nothing new, but turns a capture already running into a pad capture
// for the same target.
int launcher_model_begin_pad_capture(LauncherModel* m, int button) {
    if (!m) return 0;
    const int n = capture_limit(m);
    if (button >= 0 && button < n)
        start_capture(m, button, true);
    else if (m->capture_active)
        m->capture_pad = true;
    return n;
}

void launcher_model_begin_map_all(LauncherModel* m) {
    if (!m || !m->profile || std::strcmp(m->profile->id, "psx") != 0) return;
    m->map_all_active = true;
    m->map_all_pad = false;
    m->map_all_pos = 0;
    const int n = capture_limit(m);
    // The configured player's device decides whether keys or pad buttons are asked for.
    if (player_on_gamepad(m, player_of(m->config_player))) {
        if (n >= 1)
            start_capture(m, 0, true);
        else if (m->capture_active)
            m->capture_pad = true;
    } else if (n >= 1) {
        // Button 0 is also the first entry of kPsxGamepadBindOrder, so position and target agree
        // from the start.
        start_capture(m, 0, false);
    }
}

void launcher_model_map_all_advance(LauncherModel* m) {
    if (!m || !m->map_all_active) return;
    const int old = m->map_all_pos++;
    // 23 is the last position, so stepping past it ends the walk and closes the capture instead of
    // reading beyond the table.
    if (old >= 23) {
        m->map_all_active = m->map_all_pad = false;
        m->map_all_pos = 0;
        m->capture_active = m->capture_pad = false;
        return;
    }
    // The position is not the button: after position 3 comes position 4, which asks for button 16.
    const int target = kPsxGamepadBindOrder[m->map_all_pos];
    const int n = capture_limit(m);
    // Checked again at each step, so a change of device during the walk is followed.
    if (player_on_gamepad(m, player_of(m->config_player))) {
        m->map_all_pad = true;
        if (target < n)
            start_capture(m, target, true);
        else if (m->capture_active)
            m->capture_pad = true;
    } else {
        m->map_all_pad = false;
        if (target < n) start_capture(m, target, false);
    }
}

void launcher_model_begin_assist_capture(LauncherModel* m, int action, int pad) {
    if (!m || action < 0 || action >= m->assist_count) return;
    m->capture_active = true;
    m->capture_armed = true;
    // Makes the set_captured functions read capture_index as an assist action instead of a button.
    m->assist_capture = true;
    m->capture_accepts_mouse = false;
    m->hotkey_capture_active = false;
    m->capture_pad = pad != 0;
    m->capture_index = action;
    m->capture_slot = 0;
}

void launcher_model_set_captured_key(LauncherModel* m, int32_t code) {
    // A key that arrives during a pad capture is ignored; launcher_model_set_captured_pad has the
    // opposite test.
    if (!m || !m->capture_active || m->capture_pad) return;
    const int i = m->capture_index;
    if (m->assist_capture) {
        if (i >= 0 && i < m->assist_count && i < 8) m->settings.assist_key[i] = code;
        return;
    }
    const int p = player_of(m->config_player);
    // The active mode may have fewer buttons than the profile. With 24 in the profile and 14 in
    // the mode, a capture for button 16 can start, but its code is not stored.
    if (i >= 0 && i < launcher_model_active_button_count(m, p)) m->settings.key_binds[p][i] = code;
}

void launcher_model_set_captured_pad(LauncherModel* m, int32_t code) {
    if (!m || !m->capture_active || !m->capture_pad) return;
    const int i = m->capture_index;
    if (m->assist_capture) {
        if (i >= 0 && i < m->assist_count && i < 8) *lm_settings_assist_pad(&m->settings, i) = code;
        return;
    }
    const int p = player_of(m->config_player);
    if (i >= 0 && i < launcher_model_active_button_count(m, p)) m->settings.pad_binds[p][i] = code;
}

// An ordinary action gets the button number plus one, so button 0 gives 1 and 0 stays free for no
// binding. The special action gets 1000 plus the button's bit, so button 3 gives 1008.
int32_t launcher_model_assist_pad_button_capture_binding(const LauncherModel* m, int action, int button) {
    if (button < 0 || button >= 32) return 0;
    // A chord mask: buttons above 20 never fire with SDL2, so the sum stays in range.
    if (m && action == m->assist_pad_special) return int32_t(1000u + (1u << button));
    return button + 1;
}

// Ends button, assist and map-all captures together; hotkey and camera captures have their own
// cancel functions.
void launcher_model_cancel_capture(LauncherModel* m) {
    if (!m) return;
    m->capture_active = m->capture_pad = m->assist_capture = false;
    m->map_all_active = m->map_all_pad = false;
    m->map_all_pos = 0;
}

void launcher_model_reset_player_bindings(LauncherModel* m, int player) {
    // Without loaded defaults the copy below would overwrite the player's bindings with values
    // nobody set.
    if (!m || !m->bindings_in_settings || !m->has_defaults) return;
    const int p = player_of(player);
    std::memcpy(m->settings.key_binds[p], m->default_settings.key_binds[p], sizeof m->settings.key_binds[p]);
    std::memcpy(m->settings.pad_binds[p], m->default_settings.pad_binds[p], sizeof m->settings.pad_binds[p]);
}

void launcher_model_reset_assist_bindings(LauncherModel* m) {
    if (!m) return;
    for (int i = 0; i < 8; ++i) {
        m->settings.assist_key[i] = m->assist_key_defaults[i];
        *lm_settings_assist_pad(&m->settings, i) = m->assist_pad_defaults[i];
    }
}

// Takes hotkeys 0 to 17 and closes the other kinds of capture first, so a key press is not also
// taken as a binding.
void launcher_model_begin_hk_capture(LauncherModel* m, int hotkey) {
    if (!m || hotkey < 0 || hotkey > 17) return;
    m->capture_active = false;
    m->camera_capture_active = false;
    m->hotkey_capture_active = true;
    m->hotkey_capture_index = hotkey;
}

void launcher_model_cancel_hk_capture(LauncherModel* m) {
    if (m) m->hotkey_capture_active = false;
}

// Takes actions 0 to 11. An index out of range returns before anything changes, so a capture
// already running goes on.
void launcher_model_begin_camera_capture(LauncherModel* m, int action) {
    if (!m || action < 0 || action > 11) return;
    m->capture_active = false;
    m->capture_pad = false;
    m->hotkey_capture_active = false;
    m->camera_capture_active = true;
    m->camera_capture_index = action;
}

void launcher_model_cancel_camera_capture(LauncherModel* m) {
    if (m) m->camera_capture_active = false;
}

}  // extern "C"
