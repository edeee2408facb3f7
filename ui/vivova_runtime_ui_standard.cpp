// The standard builder: a menu model from a catalogue of built-in items picked
// by a flags word, laid out in one fixed order so every host shares the keys.
#include <bit>
#include <cstdio>
#include <cstring>

#include "ui/vivova_runtime_ui.h"
#include "ui/vivova_runtime_ui_model.h"

namespace {

const char* const kFullscreenChoices[] = {"Windowed", "Borderless", "Exclusive"};
const char* const kTextureFilterChoices[] = {"Nearest", "Linear"};
const char* const kFmvFilterChoices[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};

constexpr int32_t k_default_window_scale_max = 8;
constexpr int32_t k_default_resolution_scale_max = 8;
constexpr int32_t k_default_state_slot_count = 10;
constexpr uint32_t k_view_fixed_169 = 1u << 1;
constexpr uint32_t k_view_adaptive = 1u << 2;
constexpr uint64_t k_view_modes = 3;

// Which upper bound a catalogue range takes from the descriptor.
enum class Cap {
    none,
    window_scale,
    resolution_scale,
    state_slots
};

struct Entry {
    uint32_t bit;
    const char* key;
    const char* page;
    const char* label;
    const char* help;
    uint32_t kind;
    int32_t min, max, step;
    const char* const* choices;
    uint64_t choice_count;
    Cap cap;
    const char* press_twice;
};

constexpr uint32_t T = VIVOVA_UI_TOGGLE, R = VIVOVA_UI_RANGE, C = VIVOVA_UI_CHOICE, A = VIVOVA_UI_ACTION;

// The layout order; it does not follow the bit numbers. The view mode's
// labels and values come from the descriptor.
const Entry k_catalogue[] = {
    {VIVOVA_UI_STD_FULLSCREEN, "display.fullscreen", "Display", "Fullscreen", "Choose windowed or fullscreen output.",
     C, 0, 2, 1, kFullscreenChoices, 3, Cap::none, nullptr},
    {VIVOVA_UI_STD_WINDOW_SCALE, "display.window_scale", "Display", "Window scale",
     "Resize the window in native-size steps.", R, 1, 0, 1, nullptr, 0, Cap::window_scale, nullptr},
    {VIVOVA_UI_STD_VIEW_MODE, "display.view_mode", "Display", "View mode",
     "Native, fixed widescreen, or live window aspect.", C, 0, 2, 1, nullptr, 0, Cap::none, nullptr},
    {VIVOVA_UI_STD_WIDESCREEN_HUD, "display.widescreen_hud", "Display", "Edge HUD",
     "Anchor status groups to widescreen edges.", T, 0, 1, 1, nullptr, 0, Cap::none, nullptr},
    {VIVOVA_UI_STD_MENU_BACKDROP, "display.menu_dim", "Display", "Game dimming",
     "How dark the game gets behind a menu.", R, 0, 100, 10, nullptr, 0, Cap::none, nullptr},
    {VIVOVA_UI_STD_MENU_BACKDROP, "display.menu_opacity", "Display", "Menu opacity",
     "How solid the menus' backgrounds are.", R, 0, 100, 10, nullptr, 0, Cap::none, nullptr},
    {VIVOVA_UI_STD_INTEGER_SCALE, "graphics.integer_scale", "Graphics", "Integer scaling",
     "Snap output to whole native-pixel multiples.", T, 0, 1, 1, nullptr, 0, Cap::none, nullptr},
    {VIVOVA_UI_STD_LINEAR_FILTER, "graphics.linear_filter", "Graphics", "Linear filter", "Smooth the final game image.",
     T, 0, 1, 1, nullptr, 0, Cap::none, nullptr},
    {VIVOVA_UI_STD_TEXTURE_FILTER, "graphics.texture_filter", "Graphics", "Texture filtering",
     "Choose nearest or linear sampling.", C, 0, 1, 1, kTextureFilterChoices, 2, Cap::none, nullptr},
    {VIVOVA_UI_STD_FMV_FILTER, "graphics.fmv_filter", "Graphics", "FMV filtering",
     "Choose how full-motion video is scaled up.", C, 0, 3, 1, kFmvFilterChoices, 4, Cap::none, nullptr},
    {VIVOVA_UI_STD_RESOLUTION_SCALE, "graphics.resolution_scale", "Graphics", "Resolution scale",
     "Set the internal rendering resolution.", R, 1, 0, 1, nullptr, 0, Cap::resolution_scale, nullptr},
    {VIVOVA_UI_STD_COLOR_CORRECTION, "graphics.color_correction", "Graphics", "Color correction",
     "Use display-aware handheld color correction.", T, 0, 1, 1, nullptr, 0, Cap::none, nullptr},
    {VIVOVA_UI_STD_LCD_GHOSTING, "graphics.lcd_ghosting", "Graphics", "LCD ghosting",
     "Simulate the original LCD response.", T, 0, 1, 1, nullptr, 0, Cap::none, nullptr},
    {VIVOVA_UI_STD_AUDIO_ENABLED, "audio.enabled", "Audio", "Audio", "Enable or mute game audio output.", T, 0, 1, 1,
     nullptr, 0, Cap::none, nullptr},
    {VIVOVA_UI_STD_VOLUME, "audio.volume", "Audio", "Volume", "Set the in-game mixer volume.", R, 0, 100, 5, nullptr, 0,
     Cap::none, nullptr},
    {VIVOVA_UI_STD_RESUME, "system.resume", "System", "Resume game", "Close settings and return to the game.", A, 0, 0,
     0, nullptr, 0, Cap::none, nullptr},
    {VIVOVA_UI_STD_STATE_SLOT, "system.state_slot", "System", "State slot", "The slot Save state and Load state use.",
     R, 1, 0, 1, nullptr, 0, Cap::state_slots, nullptr},
    {VIVOVA_UI_STD_SAVE_STATE, "system.save_state", "System", "Save state", "Save the current state.", A, 0, 0, 0,
     nullptr, 0, Cap::none, nullptr},
    {VIVOVA_UI_STD_LOAD_STATE, "system.load_state", "System", "Load state", "Load the current state slot.", A, 0, 0, 0,
     nullptr, 0, Cap::none, nullptr},
    {VIVOVA_UI_STD_PAUSE_IN_MENU, "system.pause_in_menu", "System", "Pause in menu",
     "Hold the game while a menu is open.", T, 0, 1, 1, nullptr, 0, Cap::none, nullptr},
    {VIVOVA_UI_STD_RESET, "system.reset", "System", "Reset game", "Reset the emulated machine.", A, 0, 0, 0, nullptr, 0,
     Cap::none, nullptr},
    {VIVOVA_UI_STD_RETURN_TO_LAUNCHER, "system.return_to_launcher", "System", "Return to launcher",
     "Close the game, open the launcher. Press twice.", A, 0, 0, 0, nullptr, 0, Cap::none,
     "Press again for the launcher"},
    {VIVOVA_UI_STD_QUIT, "system.quit", "System", "Quit game", "Close the game. Press twice.", A, 0, 0, 0, nullptr, 0,
     Cap::none, "Press again to quit"},
};

bool has_bit(uint64_t flags, uint32_t bit) { return (flags >> bit) & 1u; }

int32_t cap_or(int32_t value, int32_t fallback) { return value > 0 ? value : fallback; }

int32_t cap_of(const VivovaRuntimeUiStandardDesc* d, Cap cap, int32_t table_max) {
    switch (cap) {
    case Cap::window_scale: return cap_or(d->window_scale_max, k_default_window_scale_max);
    case Cap::resolution_scale: return cap_or(d->resolution_scale_max, k_default_resolution_scale_max);
    case Cap::state_slots: return cap_or(d->state_slot_count, k_default_state_slot_count);
    case Cap::none: break;
    }
    return table_max;
}

// What the builder allocates; the model takes all four on success.
struct Owned {
    VivovaRuntimeUiItem* items = nullptr;
    const char** press_twice = nullptr;
    const char** view_labels = nullptr;  // three pointers, then their buffers
    int32_t* view_values = nullptr;

    void release() {
        Kelvane::vivova_ui_free(items);
        Kelvane::vivova_ui_free(press_twice);
        Kelvane::vivova_ui_free(view_labels);
        Kelvane::vivova_ui_free(view_values);
    }
};

// The offered view modes as copies cut to their buffers; the count offered.
uint64_t fill_view_modes(const VivovaRuntimeUiStandardDesc* d, const char** labels, int32_t* values) {
    const char* names[k_view_modes] = {d->view_mode_label0 ? d->view_mode_label0 : "Native",
                                       d->view_mode_label1 ? d->view_mode_label1 : "16:9 fixed",
                                       d->view_mode_label2 ? d->view_mode_label2 : "Adaptive"};
    const bool offered[k_view_modes] = {true, (d->view_mode_flags & k_view_fixed_169) != 0,
                                        (d->view_mode_flags & k_view_adaptive) != 0};
    char* buffers = reinterpret_cast<char*>(labels + k_view_modes);
    uint64_t n = 0;
    for (uint64_t mode = 0; mode < k_view_modes; ++mode) {
        if (!offered[mode]) continue;
        char* text = buffers + n * VIVOVA_UI_VIEW_LABEL;
        std::snprintf(text, VIVOVA_UI_VIEW_LABEL, "%s", names[mode]);
        labels[n] = text;
        values[n] = int32_t(mode);
        ++n;
    }
    return n;
}

}  // namespace

extern "C" {

VivovaRuntimeUi* vivova_runtime_ui_create_standard(const VivovaRuntimeUiStandardDesc* desc) {
    if (!desc) return nullptr;
    const uint64_t flags = desc->flags;
    // Without an array there is nothing to copy, so a stray count reserves nothing.
    const uint64_t extras = desc->extra_items ? desc->extra_item_count : 0;
    const uint64_t built_in = uint64_t(std::popcount(flags)) + (has_bit(flags, VIVOVA_UI_STD_MENU_BACKDROP) ? 1 : 0);
    if (extras > UINT64_MAX - built_in) return nullptr;
    const uint64_t capacity = built_in + extras;
    if (!capacity) return nullptr;

    Owned own;
    own.items = static_cast<VivovaRuntimeUiItem*>(Kelvane::vivova_ui_alloc(capacity, sizeof(VivovaRuntimeUiItem)));
    if (!own.items) return nullptr;
    if (has_bit(flags, VIVOVA_UI_STD_RETURN_TO_LAUNCHER) || has_bit(flags, VIVOVA_UI_STD_QUIT)) {
        own.press_twice = static_cast<const char**>(Kelvane::vivova_ui_alloc(capacity, sizeof(const char*)));
        if (!own.press_twice) {
            own.release();
            return nullptr;
        }
    }
    uint64_t view_count = 0;
    if (has_bit(flags, VIVOVA_UI_STD_VIEW_MODE)) {
        own.view_labels = static_cast<const char**>(
            Kelvane::vivova_ui_alloc(1, k_view_modes * (sizeof(const char*) + VIVOVA_UI_VIEW_LABEL)));
        own.view_values =
            own.view_labels ? static_cast<int32_t*>(Kelvane::vivova_ui_alloc(k_view_modes, sizeof(int32_t))) : nullptr;
        if (!own.view_values) {
            own.release();
            return nullptr;
        }
        view_count = fill_view_modes(desc, own.view_labels, own.view_values);
    }

    uint64_t filled = 0;
    for (const Entry& e : k_catalogue) {
        if (!has_bit(flags, e.bit)) continue;
        VivovaRuntimeUiItem& it = own.items[filled];
        it.key = e.key;
        it.path = e.page;
        it.label = e.label;
        it.help = e.help;
        it.kind = e.kind;
        it.min = e.min;
        it.max = cap_of(desc, e.cap, e.max);
        it.step = e.step;
        it.choice_labels = e.choices;
        it.choice_count = e.choice_count;
        if (e.bit == VIVOVA_UI_STD_VIEW_MODE) {
            it.choice_labels = own.view_labels;
            it.choice_count = view_count;
            it.choice_values = own.view_values;
        }
        if (e.press_twice) own.press_twice[filled] = e.press_twice;
        ++filled;
    }
    if (extras) {
        std::memcpy(own.items + filled, desc->extra_items, size_t(extras) * sizeof(VivovaRuntimeUiItem));
        filled += extras;
    }

    VivovaRuntimeUiDesc base = desc->base;
    base.items = own.items;
    base.item_count = filled;
    VivovaRuntimeUi* ui = vivova_runtime_ui_create(&base);
    if (!ui) {
        own.release();
        return nullptr;
    }
    ui->owned_items = own.items;
    ui->owned_view_labels = own.view_labels;
    ui->owned_view_values = own.view_values;
    ui->press_twice = own.press_twice;
    return ui;
}

}  // extern "C"
