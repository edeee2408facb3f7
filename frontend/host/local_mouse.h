// Local mouse policy: a mod may let the mouse steer the game. While the
// player holds the left button over the window the mouse is captured in
// relative mode, its motion goes to the mod, and each frame the mod may turn
// it into player 1's right stick. Times are nanoseconds of the host tick.
#pragma once
#include <cstdint>

extern "C" {

struct PSXModMouseEvent {
    uint32_t struct_size;  // 32
    uint32_t kind;         // 0 released, 1 captured, 2 motion, 3 hold began, 4 hold ended
    uint64_t time;
    double dx, dy;
};

struct PSXModMouseSample {
    uint32_t struct_size;  // 16
    uint32_t valid;
    uint32_t x, y;
};

struct PSXModMousePolicy {
    uint32_t struct_size;  // 32
    uint32_t hold_mode;    // 0 none, 1 right button, 2 Left Alt
    uint32_t (*wants)(uint32_t pad_buttons);
    void (*on_event)(const PSXModMouseEvent* event);
    void (*sample)(uint64_t now, PSXModMouseSample* sample);
};
static_assert(sizeof(PSXModMouseEvent) == 32);
static_assert(sizeof(PSXModMouseSample) == 16);
static_assert(sizeof(PSXModMousePolicy) == 32);
}

namespace psx {

enum class MouseControl : int { None = 0, Left = 1, Middle = 2, Right = 3, X1 = 4, X2 = 5, Escape = 6, LeftAlt = 7 };

// The keyboard-bind code of a control (512 + n for mouse button n).
int32_t mouse_control_code(MouseControl c);

struct LocalMouseHost {
    uint32_t pad_buttons = 0xFFFF;
    bool window_active = false;
    bool window_focused = false;
    bool pad_present = false;
    bool pad_not_digital = false;
    bool sticks_off_centre = false;
    bool start_held = false;
    bool hold_bound_p1 = false;
};

struct LocalMouseCallbacks {
    bool (*capture)(void* user, bool on);
    void (*suppress)(void* user, MouseControl control);
    void (*notice)(void* user, const char* text);
};

class LocalMousePolicy {
public:
    LocalMousePolicy(void* user, const LocalMouseCallbacks& callbacks);

    bool install(const PSXModMousePolicy* policy);
    bool installed() const { return installed_; }
    void clear();
    bool set_persistent(bool on);
    bool set_across_transitions(bool on);

    void update(uint64_t now, const LocalMouseHost& host);
    // Whether the control event was consumed.
    bool control(uint64_t t, uint64_t now, MouseControl control, bool down, bool repeat);
    void motion(uint64_t t, uint64_t now, double dx, double dy);
    // Folds the mod's sample into the right stick.
    void sample(uint64_t now, uint8_t* x, uint8_t* y);
    void release();
    void suspend(uint64_t at);

    bool eligible() const;
    bool wanted() const;
    bool allowed() const { return eligible() && wanted(); }
    bool capture_allowed() const;
    int dispatch(const PSXModMouseEvent* event);
    MouseControl hold_control() const;

    bool captured() const { return captured_; }
    bool holding() const { return holding_; }
    bool suspended() const { return suspended_; }
    bool left_down() const { return left_down_; }
    bool hold_pressed() const { return hold_pressed_; }
    const LocalMouseHost& host() const { return host_; }
    LocalMouseHost& host() { return host_; }

private:
    bool four_flags() const;
    bool valid_time(uint64_t t, uint64_t now);
    void send(uint32_t kind, uint64_t time, double dx = 0, double dy = 0);
    void off_eligible(uint64_t now);

    void* user_;
    LocalMouseCallbacks cb_;
    PSXModMousePolicy policy_{};
    bool installed_ = false;
    LocalMouseHost host_;
    uint64_t last_update_ = 0;
    uint64_t last_event_ = 0;
    uint64_t accept_from_ = 0;
    bool has_last_update_ = false;
    bool has_last_event_ = false;
    bool captured_ = false;
    bool hold_pressed_ = false;
    bool latched_ = false;
    bool left_down_ = false;
    bool just_started_ = false;
    bool holding_ = false;
    bool bound_notice_ = false;
    bool failed_notice_ = false;
    bool persistent_ = false;
    bool across_ = false;
    bool suspended_ = false;
};

}  // namespace psx

extern "C" {
int psx_mod_set_local_mouse_policy(const PSXModMousePolicy* policy);
int psx_mod_set_local_mouse_persistent_capture(uint32_t on);
int psx_mod_set_local_mouse_capture_across_transitions(uint32_t on);
bool psx_local_mouse_installed(void);
// `window` is the game's SDL window.
void psx_local_mouse_begin(void* window, bool active);
// `event` is an SDL_Event; true when consumed.
bool psx_local_mouse_event(const void* event);
void psx_local_mouse_pad(bool present, bool not_digital, uint16_t buttons, uint8_t* x, uint8_t* y);
void psx_local_mouse_reset(void);
void psx_local_mouse_clear(void);
bool local_mouse_live(int player);
// The host tick in nanoseconds (SDL's unless a test installs a clock).
void psx_local_mouse_set_clock_for_test(uint64_t (*now_ns)(void));
psx::LocalMousePolicy* psx_local_mouse_policy(void);
}
