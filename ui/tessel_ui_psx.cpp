// The built-in in-game menu provider: builds the standard menu with the
// game's own items, answers its callbacks through the host table, maps
// gamepad and keyboard events to menu input, and draws the menu with ImGui in
// a private context over the game's GL frame.
#include "ui/tessel_ui_psx.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "ui/tessel_ui_host.h"
#include "ui/vivova_runtime_ui.h"
#include "ui/vivova_runtime_ui_model.h"

namespace {

// Runs the in-game menu between the host and the menu model. p_attach keeps the host table and
// creates the model; events become model input codes, the model answers through the cb_ functions,
// and those read or change the statics below and call the host. Drawing renders the open model in
// a separate ImGui context. One non-recursive mutex guards the shared state: the entry points take
// it, while the callbacks and tui_psx::input run with it already held, so neither they nor the
// host functions they call may enter a locking function again.
constexpr uint32_t k_back_and_left_stick = (1u << tui_psx::PAD_BACK) | (1u << tui_psx::PAD_LEFT_STICK);
constexpr int k_disc_changes_unavailable = 3;
constexpr int k_exit_quit = 0, k_exit_launcher = 1, k_exit_restart = 2;

// Guarded by s_mutex.
std::mutex s_mutex;
// Owned here: created by p_attach and destroyed on a new attach, on detach or on a power-on reset.
// Null means there is no menu.
VivovaRuntimeUi* s_ui = nullptr;
// Borrowed, not copied, so the host's table must stay valid until detach or reset.
const PsxMenuHost* s_host = nullptr;
char s_subtitle[96] = "";
// Working copy of the host's settings, refilled on opening. The menu edits two fields, but
// apply_video sends the whole record.
PsxHostVideoSettings s_video = {};
int s_pause_in_menu = 1;
// Set only when the host accepted a pause, so the menu releases no pause it did not take.
int s_paused = 0;
// Low three bits of the last accepted video_apply result; nonzero makes closing the menu request a
// restart.
uint32_t s_restart = 0;
int32_t s_disc = 1;
char s_status[160] = "";
// A status a callback set during one input: the model overwrites it with
// "Saved" when the set returns, so it is put back once the input is done.
bool s_status_again = false;
// One bit for each held button numbered 0 to 31, tracked even while the menu is closed so that the
// opening combination can be recognised.
uint32_t s_pad_held = 0;
ImGuiContext* s_ctx = nullptr;
int s_gl_ready = 0;
// Holds a host_counter reading, in ticks of host_counter_frequency; 0 means no frame has been
// drawn yet.
uint64_t s_last_ns = 0;

// Order matters: p_attach passes only the first item when there is no disc, and writes the disc
// count to s_extra[1].max.
VivovaRuntimeUiItem s_extra[] = {
    {"graphics.render_thread", "Graphics", "Render thread", "Use a second CPU thread; restarts when this menu closes.",
     VIVOVA_UI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
    {"media.disc", "Disc", "Selected disc", "Choose a disc, then Insert disc and resume.", VIVOVA_UI_RANGE, 1, 1, 1,
     nullptr, 0, nullptr},
    {"media.insert", "Disc", "Insert disc and resume", "Change the disc while the game keeps running.",
     VIVOVA_UI_ACTION, 0, 0, 0, nullptr, 0, nullptr},
};

bool is(const VivovaRuntimeUiItem* item, const char* key) { return item && item->key && !std::strcmp(item->key, key); }

int disc_count() { return s_host && s_host->disc_count ? s_host->disc_count() : 0; }

// The model keeps a status in a fixed record: a text that would not fit is
// refused here rather than shown cut.
template <size_t N>
void say(const char (&text)[N]) {
    // N counts the terminator, hence the + 1: "Applies after the match" has 23 characters and N is
    // 24.
    static_assert(N <= VIVOVA_UI_STATUS_CHARS + 1, "a status text must fit the model's record");
    std::snprintf(s_status, sizeof s_status, "%s", text);
    vivova_runtime_ui_set_status(s_ui, s_status);
    s_status_again = true;
}

void close_menu() { vivova_runtime_ui_close(s_ui); }

// Returns 0 for an unknown key and leaves *out untouched.
int cb_get(void*, const VivovaRuntimeUiItem* item, int32_t* out) {
    if (is(item, "display.fullscreen"))
        *out = s_video.fullscreen;
    else if (is(item, "graphics.render_thread"))
        *out = s_video.render_thread;
    else if (is(item, "system.pause_in_menu"))
        *out = s_pause_in_menu;
    else if (is(item, "media.disc"))
        *out = s_disc;
    else
        return 0;
    return 1;
}

void apply_video() {
    if (!s_host || !s_host->video_apply) return;
    // Read as signed, a result with the top bit set means the host has put the change off;
    // s_restart then keeps its earlier value.
    const int32_t result = int32_t(s_host->video_apply(&s_video));
    if (result < 0) {
        say("Applies after the match");
        return;
    }
    // Replaces the earlier bits instead of adding to them, so a later change that returns 0
    // cancels a pending restart. A result of 9 gives 9 & 7 = 1.
    s_restart = uint32_t(result) & 7u;
    if (s_restart) say("Applies on a quick restart after closing");
}

int cb_set(void*, const VivovaRuntimeUiItem* item, int32_t value) {
    if (is(item, "display.fullscreen") || is(item, "graphics.render_thread")) {
        if (is(item, "display.fullscreen"))
            s_video.fullscreen = value;
        else
            s_video.render_thread = value != 0;
        apply_video();
        return 1;
    }
    if (is(item, "system.pause_in_menu")) {
        s_pause_in_menu = value != 0;
        // The option takes effect at once while the menu is open: switching it on asks for a
        // pause, switching it off releases the one held. Comparing with s_paused avoids asking the
        // host twice.
        const bool wanted = value != 0 && vivova_runtime_ui_is_open(s_ui);
        if (s_host && s_host->set_paused) {
            if (wanted && !s_paused) {
                s_paused = s_host->set_paused(1) != 0;
            } else if (!wanted && s_paused) {
                s_host->set_paused(0);
                s_paused = 0;
            }
        }
        return 1;
    }
    if (is(item, "media.disc")) {
        // Checked against the host's present count, since the item's maximum was fixed at attach.
        // This only selects a disc; "media.insert" makes the change.
        if (value < 1 || !s_host || !s_host->disc_count || s_host->disc_count() < value) return 0;
        s_disc = value;
        return 1;
    }
    return 0;
}

int cb_action(void*, const VivovaRuntimeUiItem* item) {
    if (!s_host) return 0;
    if (is(item, "system.resume")) {
        close_menu();
    } else if (is(item, "system.return_to_launcher") || is(item, "system.quit")) {
        close_menu();
        if (s_host->request_exit) s_host->request_exit(is(item, "system.quit") ? k_exit_quit : k_exit_launcher);
    } else if (is(item, "media.insert")) {
        // A host without disc_insert counts as a failure. Only success closes the menu; otherwise
        // it stays open so the message can be read.
        const int result = s_host->disc_insert ? s_host->disc_insert(s_disc) : -1;
        if (result == 0)
            close_menu();
        else if (result == k_disc_changes_unavailable)
            say("Disc changes are unavailable in this game mode.");
        else
            say("That disc could not be inserted.");
    }
    // Never "Done": each action says what became of it.
    return 0;
}

int cb_enabled(void*, const VivovaRuntimeUiItem* item) {
    // Only "media." items can be disabled: they need at least one disc and no netplay session in
    // progress.
    if (!item || !item->key || std::strncmp(item->key, "media.", 6) != 0) return 1;
    if (!s_host || !s_host->disc_count || s_host->disc_count() < 1) return 0;
    if (s_host->netplay_active && s_host->netplay_active()) return 0;
    return 1;
}

// Opening refreshes everything the host may have changed since last time; closing releases the
// pause first and then requests any restart still due.
void cb_visibility(void*, int open) {
    if (!s_host) return;
    if (open) {
        s_ui->current_page = 0;
        s_ui->in_page = 0;
        if (s_host->video_get) s_host->video_get(&s_video);
        s_restart = 0;
        const int mounted = s_host->disc_mounted ? s_host->disc_mounted() : 0;
        // Disc numbers start at 1, so the selection falls back to 1 when no disc is reported as
        // mounted.
        s_disc = mounted >= 1 ? mounted : 1;
        if (disc_count() >= 1)
            std::snprintf(s_subtitle, sizeof s_subtitle, "Mounted: Disc %d", mounted);
        else
            s_subtitle[0] = '\0';
        s_paused = 0;
        if (s_pause_in_menu && s_host->set_paused) {
            s_paused = s_host->set_paused(1) != 0;
            if (!s_paused) say("Online: the game keeps running");
        }
        return;
    }
    if (s_paused && s_host->set_paused) s_host->set_paused(0);
    s_paused = 0;
    if (s_restart) {
        // Cleared before the request, so one pending restart is requested only once.
        s_restart = 0;
        if (s_host->request_exit) s_host->request_exit(k_exit_restart);
    }
}

// One model input; a status a callback set survives the model's own.
void feed(int code, int repeat) {
    // Opening the menu can set the flag outside feed; clearing it here keeps that older status
    // from being put back after this input.
    s_status_again = false;
    vivova_runtime_ui_handle_input(s_ui, code, 1, repeat);
    if (s_status_again && s_ui) vivova_runtime_ui_set_status(s_ui, s_status);
    s_status_again = false;
}

// Returns -1 for a button the menu has no use for; sdl_event still consumes it while the menu is
// open.
int pad_code(int button) {
    switch (button) {
    case tui_psx::PAD_SOUTH: return VIVOVA_UI_IN_CONFIRM;
    case tui_psx::PAD_EAST: return VIVOVA_UI_IN_BACK;
    case tui_psx::PAD_DPAD_UP: return VIVOVA_UI_IN_UP;
    case tui_psx::PAD_DPAD_DOWN: return VIVOVA_UI_IN_DOWN;
    case tui_psx::PAD_DPAD_LEFT: return VIVOVA_UI_IN_LEFT;
    case tui_psx::PAD_DPAD_RIGHT: return VIVOVA_UI_IN_RIGHT;
    default: return -1;
    }
}

int key_code(tui_psx::Key key) {
    using tui_psx::Key;
    switch (key) {
    case Key::backspace:
    case Key::escape: return VIVOVA_UI_IN_BACK;
    case Key::enter:
    case Key::space:
    case Key::keypad_enter: return VIVOVA_UI_IN_CONFIRM;
    case Key::right: return VIVOVA_UI_IN_RIGHT;
    case Key::left: return VIVOVA_UI_IN_LEFT;
    case Key::down: return VIVOVA_UI_IN_DOWN;
    case Key::up: return VIVOVA_UI_IN_UP;
    default: return -1;
    }
}

int p_attach(void*, void*, void*, const PsxMenuHost* host) {
    std::lock_guard<std::mutex> lock(s_mutex);
    // Both refusals come before any state changes, so an earlier attachment survives a refused
    // one.
    if (!host || host->version != 1) return 0;
    // As the default choice the menu serves every game with a disc in the
    // drive, one disc as well as several; without a disc count the host's own
    // runtime menu stays.
    if (host->default_selection && (!host->disc_count || host->disc_count() < 1)) return 0;
    // Must be set before disc_count below, which reads through it.
    s_host = host;
    vivova_runtime_ui_destroy(s_ui);
    s_ui = nullptr;
    const int discs = disc_count();
    // Keeps the range at least 1 to 1 when the host reports no discs.
    s_extra[1].max = std::max(discs, 1);

    VivovaRuntimeUiStandardDesc d{};
    d.base.title = "Game menu";
    d.base.subtitle = s_subtitle;
    d.base.platform = "psx";
    d.base.confirm_hint = "Enter / Cross";
    d.base.back_hint = "Esc / Circle";
    d.base.get = cb_get;
    d.base.set = cb_set;
    d.base.action = cb_action;
    d.base.enabled = cb_enabled;
    d.base.visibility = cb_visibility;
    // The VIVOVA_UI_STD_ values are bit positions; widening the 1 first makes positions above 31
    // usable.
    d.flags = (uint64_t(1) << VIVOVA_UI_STD_FULLSCREEN) | (uint64_t(1) << VIVOVA_UI_STD_RESUME) |
              (uint64_t(1) << VIVOVA_UI_STD_RETURN_TO_LAUNCHER) | (uint64_t(1) << VIVOVA_UI_STD_QUIT) |
              (uint64_t(1) << VIVOVA_UI_STD_PAUSE_IN_MENU);
    d.extra_items = s_extra;
    d.extra_item_count = discs >= 1 ? 3 : 1;
    s_ui = vivova_runtime_ui_create_standard(&d);
    if (!s_ui) {
        s_host = nullptr;
        return 0;
    }
    return 1;
}

int p_event(void*, const void* event) { return tui_psx::sdl_event(event); }

int p_is_open(void*) {
    std::lock_guard<std::mutex> lock(s_mutex);
    return vivova_runtime_ui_is_open(s_ui);
}

void p_set_open(void*, int open) {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (open)
        vivova_runtime_ui_open(s_ui);
    else
        vivova_runtime_ui_close(s_ui);
}

void p_draw(void*, int width, int height) { tui_psx::draw(width, height); }

void p_detach(void*) {
    // Comes before the lock because release_gl takes the same mutex. The game's GL context must
    // still be current here.
    tui_psx::release_gl();
    std::lock_guard<std::mutex> lock(s_mutex);
    // Closed while s_host is still set, so a visibility callback can still release the pause.
    vivova_runtime_ui_close(s_ui);
    vivova_runtime_ui_destroy(s_ui);
    s_ui = nullptr;
    s_host = nullptr;
}

// Filled by position, so the order must follow the members of PsxMenuProvider; the leading 1 is
// the version.
const PsxMenuProvider s_provider = {1,         "tessel-ui", nullptr, p_attach, p_event,
                                    p_is_open, p_set_open,  p_draw,  p_detach};

}  // namespace

namespace tui_psx {

// For callers of model and input, which do not lock. The pointer from model is only good while
// this is held, since attach and detach replace it.
std::mutex& lock() { return s_mutex; }

VivovaRuntimeUi* model() { return s_ui; }

void input(int code) {
    if (code == VIVOVA_UI_IN_MENU) {
        if (vivova_runtime_ui_is_open(s_ui))
            vivova_runtime_ui_close(s_ui);
        else
            vivova_runtime_ui_open(s_ui);
        return;
    }
    feed(code, 0);
}

// Returns 1 to keep an event from the game. An open menu consumes the pad, key, text and mouse
// events listed below, even those it has no use for; a closed one takes only the presses that open
// it.
int sdl_event(const void* event) {
    if (!event) return 0;
    const Event e = host_read_event(event);
    std::lock_guard<std::mutex> guard(s_mutex);
    if (!s_ui) return 0;
    const bool open = vivova_runtime_ui_is_open(s_ui) != 0;
    switch (e.kind) {
    case EventKind::pad_down:
    case EventKind::pad_up: {
        const uint32_t before = s_pad_held;
        // The range check keeps the shift defined; a button outside 0 to 31 gives no bit and
        // changes nothing.
        const uint32_t bit = e.button >= 0 && e.button < 32 ? 1u << e.button : 0u;
        if (e.kind == EventKind::pad_down)
            s_pad_held |= bit;
        else
            s_pad_held &= ~bit;
        if (e.kind == EventKind::pad_up) return open ? 1 : 0;
        // Only the press that completes the pair toggles the menu. The mask is 0x90: with Back
        // held (0x10), pressing the left stick gives 0x90 and toggles; pressing South next finds
        // 0x90 already in before and does not.
        if ((s_pad_held & k_back_and_left_stick) == k_back_and_left_stick &&
            (before & k_back_and_left_stick) != k_back_and_left_stick) {
            input(VIVOVA_UI_IN_MENU);
            return 1;
        }
        if (!open) return 0;
        const int code = pad_code(e.button);
        if (code >= 0) feed(code, 0);
        return 1;
    }
    case EventKind::key_down: {
        // Ignoring repeats keeps a held F10 from opening and closing the menu over and over.
        if (!e.repeat && (e.key == Key::f10 || (e.key == Key::l && e.ctrl))) {
            input(VIVOVA_UI_IN_MENU);
            return 1;
        }
        if (!open) return 0;
        const int code = key_code(e.key);
        if (code >= 0) feed(code, e.repeat);
        return 1;
    }
    case EventKind::key_up:
    case EventKind::text:
    case EventKind::mouse_button:
    case EventKind::mouse_wheel:
    case EventKind::pad_axis: return open ? 1 : 0;
    case EventKind::other: break;
    }
    return 0;
}

void draw(int width, int height) {
    std::lock_guard<std::mutex> guard(s_mutex);
    if (!s_ui || !vivova_runtime_ui_is_open(s_ui) || width <= 0 || height <= 0) return;
    // ImGui's current context is global, so the caller's is put back on every way out once ours
    // has been set.
    ImGuiContext* const caller = ImGui::GetCurrentContext();
    if (!s_ctx) {
        s_ctx = ImGui::CreateContext();
        ImGui::SetCurrentContext(s_ctx);
        ImGui::GetIO().IniFilename = nullptr;
    }
    ImGui::SetCurrentContext(s_ctx);
    // Kept apart from the s_ctx test because the context can exist while the backend failed to
    // start.
    if (!s_gl_ready) {
        if (!host_gl_init()) {
            // Tried again on the next draw.
            ImGui::SetCurrentContext(caller);
            return;
        }
        s_gl_ready = 1;
    }
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(width), float(height));
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    // ImGui's value for no mouse, so nothing is hovered.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    const uint64_t now = host_counter(), frequency = host_counter_frequency();
    float seconds = 1.0f / 60.0f;
    // The first frame, or a counter that has not advanced, uses 1/60 second because ImGui needs a
    // positive step. Otherwise 16,000,000 ticks at 1,000,000,000 a second give 0.016.
    if (s_last_ns && now > s_last_ns && frequency) seconds = float(double(now - s_last_ns) / double(frequency));
    s_last_ns = now;
    io.DeltaTime = seconds;
    host_gl_new_frame();
    ImGui::NewFrame();
    vivova_runtime_ui_render_imgui(s_ui);
    ImGui::Render();
    host_gl_render();
    ImGui::SetCurrentContext(caller);
}

void release_gl() {
    std::lock_guard<std::mutex> guard(s_mutex);
    if (!s_ctx) return;
    ImGuiContext* const caller = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(s_ctx);
    // The backend lives in the current ImGui context, so it is shut down after switching to s_ctx
    // and before that context is destroyed.
    if (s_gl_ready) host_gl_shutdown();
    ImGui::DestroyContext(s_ctx);
    // If the caller's context was this one it no longer exists, so null is set instead.
    ImGui::SetCurrentContext(caller == s_ctx ? nullptr : caller);
    s_ctx = nullptr;
    s_gl_ready = 0;
    s_last_ns = 0;
}

}  // namespace tui_psx

extern "C" {

const PsxMenuProvider* tessel_ui_psx_menu_provider(void) { return &s_provider; }

// The name the front end's set-up asks for: the same provider.
const PsxMenuProvider* vivova_ui_psx_menu_provider(void) { return tessel_ui_psx_menu_provider(); }

void tessel_ui_psx_menu_input(int code) {
    std::lock_guard<std::mutex> guard(s_mutex);
    tui_psx::input(code);
}

void tessel_ui_psx_power_on_reset(void) {
    std::lock_guard<std::mutex> guard(s_mutex);
    // The host of an earlier session is gone: nothing may call it now.
    s_host = nullptr;
    vivova_runtime_ui_destroy(s_ui);
    s_ui = nullptr;
    // A context whose GL backend is live needs its GL context to go; a
    // session ends with detach, which releases it there.
    if (s_ctx && !s_gl_ready) {
        ImGuiContext* const caller = ImGui::GetCurrentContext();
        ImGui::DestroyContext(s_ctx);
        ImGui::SetCurrentContext(caller == s_ctx ? nullptr : caller);
        s_ctx = nullptr;
    }
    s_subtitle[0] = '\0';
    s_video = {};
    s_pause_in_menu = 1;
    s_paused = 0;
    s_restart = 0;
    s_disc = 1;
    s_status[0] = '\0';
    s_status_again = false;
    s_pad_held = 0;
    s_last_ns = 0;
    // The static item table outlives the session, so the disc limit written by p_attach is undone
    // too.
    s_extra[1].max = 1;
}
}
