// The fallback "Game menu": a three-item menu on the menu model that offers
// the disc swap while no in-game menu provider is attached.
#include <cstdio>
#include <cstring>

#include "frontend/disc_tray.h"
#include "frontend/frontend_services.h"
#include "render/gl/gl_host.h"
#include "runtime/state/netplay.h"
#include "ui/vivova_runtime_ui.h"

namespace {

// Runs the small disc-swap menu on top of a generic menu model. s_menu holds the chosen disc, the
// two text lines and the model, and the model calls back into get_value, set_value, action and
// enabled, which forward to the psx_runtime_menu functions. Choosing a disc only changes
// s_menu.disc; nothing reaches the drive until psx_runtime_menu_insert passes it to
// psx_disc_tray_cycle. psx_runtime_menu_init has to find a disc roster first, as without one there
// is no model and the menu refuses to open.
constexpr int k_overlay_w = 640, k_overlay_h = 480;

// The disc range has to stay first: init and the power-on reset write its upper limit through
// s_items[0].max. The "media." prefix of a key is what lets `enabled` turn an item off.
VivovaRuntimeUiItem s_items[] = {
    {"media.disc", "Disc", "Selected disc", "Choose a disc, then select Insert disc and resume.", VIVOVA_UI_RANGE, 1, 1,
     1, nullptr, 0, nullptr},
    {"media.insert", "Disc", "Insert disc and resume", "Change the disc while keeping your game running.",
     VIVOVA_UI_ACTION, 0, 0, 0, nullptr, 0, nullptr},
    {"system.resume", "Game", "Resume", "Return to your game without changing discs.", VIVOVA_UI_ACTION, 0, 0, 0,
     nullptr, 0, nullptr},
};

struct RuntimeMenu {
    VivovaRuntimeUi* ui;
    int disc;
    // The model's description points at this buffer, and opening the menu or a failed insert
    // rewrites it in place.
    char mounted[64];
    char status[128];
    // The default makes `s_menu = {}` switch the fallback back on, as init does explicitly.
    int fallback_enabled = 1;
};
RuntimeMenu s_menu;
uint32_t s_overlay[k_overlay_w * k_overlay_h];

bool is_media(const VivovaRuntimeUiItem* item) {
    return item && item->key && std::strncmp(item->key, "media.", 6) == 0;
}

void set_status(const char* text) {
    // Null becomes an empty text, which is how psx_runtime_menu_open clears the last message.
    std::snprintf(s_menu.status, sizeof s_menu.status, "%s", text ? text : "");
    vivova_runtime_ui_set_status(s_menu.ui, s_menu.status);
}

// A message for the model's fixed status record: one too long is refused here
// rather than shown cut.
template <size_t N>
void say(const char (&text)[N]) {
    // N counts the closing zero of the literal, hence the + 1: a text of exactly
    // VIVOVA_UI_STATUS_CHARS characters still fits.
    static_assert(N <= VIVOVA_UI_STATUS_CHARS + 1, "a status text must fit the model's record");
    set_status(text);
}

int get_value(void*, const VivovaRuntimeUiItem*, int32_t* out) {
    if (out) *out = s_menu.disc;
    return 1;
}
int set_value(void*, const VivovaRuntimeUiItem*, int32_t value) { return psx_runtime_menu_select_disc(value) ? 1 : 0; }
int action(void*, const VivovaRuntimeUiItem* item) {
    // A failed insert returns 0 and leaves the menu open with its message. Any item other than
    // "media.insert" falls through to the close below, so Resume needs no test of its own.
    if (item && item->key && !std::strcmp(item->key, "media.insert")) return psx_runtime_menu_insert() ? 1 : 0;
    psx_runtime_menu_close();
    return 1;
}
int enabled(void*, const VivovaRuntimeUiItem* item) {
    if (!is_media(item)) return 1;
    // Both disc items go dead during netplay, where psx_disc_tray_cycle would refuse the change
    // anyway. Resume stays usable.
    return psx_disc_tray_disc_count() >= 1 && !psx_netplay_active() ? 1 : 0;
}

VivovaRuntimeUiDesc make_desc() {
    VivovaRuntimeUiDesc d{};
    d.title = "Game menu";
    d.subtitle = s_menu.mounted;
    d.items = s_items;
    d.item_count = sizeof s_items / sizeof s_items[0];
    d.get = get_value;
    d.set = set_value;
    d.action = action;
    d.enabled = enabled;
    d.platform = "psx";
    d.confirm_hint = "Enter / Cross";
    d.back_hint = "Esc / Circle";
    return d;
}

}  // namespace

extern "C" void psx_runtime_menu_init(void) {
    // The model is rebuilt from the roster as it is now, so init has to run again when the number
    // of discs changes.
    vivova_runtime_ui_destroy(s_menu.ui);
    s_menu.ui = nullptr;
    s_menu.disc = 0;
    s_menu.fallback_enabled = 1;
    const int count = psx_disc_tray_disc_count();
    if (count) {
        // Set before the model is created, because the description hands over s_items.
        s_items[0].max = count;
        const VivovaRuntimeUiDesc desc = make_desc();
        s_menu.ui = vivova_runtime_ui_create(&desc);
    }
}

extern "C" bool psx_runtime_menu_open(void) {
    if (!s_menu.ui || !s_menu.fallback_enabled || psx_netplay_active()) return false;
    s_menu.disc = psx_disc_tray_mounted_disc();
    if (s_menu.disc) {
        std::snprintf(s_menu.mounted, sizeof s_menu.mounted, "Mounted: Disc %d", s_menu.disc);
    } else {
        std::snprintf(s_menu.mounted, sizeof s_menu.mounted, "No disc inserted");
        // With nothing mounted the selection starts at disc 1, since 0 lies outside the range and
        // would mean a reinsert to the tray.
        s_menu.disc = 1;
    }
    vivova_runtime_ui_open(s_menu.ui);
    // Clears a message left from the last time the menu was open.
    set_status(nullptr);
    return true;
}

extern "C" void psx_runtime_menu_close(void) { vivova_runtime_ui_close(s_menu.ui); }
extern "C" bool psx_runtime_menu_is_open(void) { return vivova_runtime_ui_is_open(s_menu.ui) != 0; }

extern "C" void psx_runtime_menu_input(int code, int repeat) {
    if (code < 0 || code > VIVOVA_UI_IN_CONFIRM) return;
    vivova_runtime_ui_handle_input(s_menu.ui, code, 1, repeat);
}

extern "C" bool psx_runtime_menu_insert(void) {
    if (!psx_runtime_menu_is_open()) return false;
    // The mounted disc is passed by its own number, not as 0, so inserting it again goes through a
    // real select. The ok result also covers a change that waits for the boot, and the menu closes
    // then too.
    const int result = psx_disc_tray_cycle(s_menu.disc, PSX_DISC_TRAY_MENU);
    if (result == PSX_DISC_TRAY_OK) {
        psx_runtime_menu_close();
        return true;
    }
    // A failed open can leave the drive empty, so the "Mounted" line must not go on naming the old
    // disc. The selection is kept for another try.
    if (!psx_disc_tray_mounted_disc()) std::snprintf(s_menu.mounted, sizeof s_menu.mounted, "No disc inserted");
    if (result == PSX_DISC_TRAY_OPEN_FAILED)
        say("Could not open that disc. Check its files.");
    else
        say("Disc changes are unavailable in this game mode.");
    return false;
}

extern "C" bool psx_runtime_menu_select_disc(int disc) {
    // Checked here as well as in `enabled`, because the debug commands call this function
    // directly, without the model.
    if (!psx_runtime_menu_is_open() || disc < 1 || disc > psx_disc_tray_disc_count() || psx_netplay_active())
        return false;
    s_menu.disc = disc;
    return true;
}

extern "C" int psx_runtime_menu_selected_disc(void) { return s_menu.disc; }
extern "C" VivovaRuntimeUi* psx_runtime_menu_model(void) { return s_menu.ui; }
extern "C" const char* psx_runtime_menu_subtitle(void) { return s_menu.mounted; }
extern "C" const char* psx_runtime_menu_status(void) { return s_menu.status; }

extern "C" void psx_runtime_menu_set_fallback_enabled(int on) {
    s_menu.fallback_enabled = on ? 1 : 0;
    // Switching the fallback off also closes an open menu; switching it on opens nothing.
    if (!on) psx_runtime_menu_close();
}

extern "C" bool psx_runtime_menu_overlay_image(const uint32_t** pixels, int* width, int* height) {
    const bool open = psx_runtime_menu_is_open();
    if (open) {
        // The buffer is reused, so each call first covers the last image with an opaque
        // background. The pitch passed next is in bytes: 640 pixels of 4 bytes make 2560. The
        // caller's pointer shows new contents after the next call.
        for (uint32_t& p : s_overlay) p = 0xFF10151Cu;
        vivova_runtime_ui_render_argb8888(s_menu.ui, s_overlay, k_overlay_w, k_overlay_h, k_overlay_w * 4);
    }
    if (pixels) *pixels = open ? s_overlay : nullptr;
    if (width) *width = open ? k_overlay_w : 0;
    if (height) *height = open ? k_overlay_h : 0;
    return open;
}

extern "C" bool psx_host_menu_overlay_image(const uint32_t** pixels, int* width, int* height) {
    // The game menu wins when both are open. On failure it has already written null and zeros,
    // which the save-state menu's answer then replaces.
    if (psx_runtime_menu_overlay_image(pixels, width, height)) return true;
    int w = 0, h = 0;
    const uint32_t* px = nullptr;
    const bool ok = psx_savestate_menu_overlay_image(&px, &w, &h) != 0;
    if (pixels) *pixels = ok ? px : nullptr;
    if (width) *width = ok ? w : 0;
    if (height) *height = ok ? h : 0;
    return ok;
}

extern "C" void psx_runtime_menu_power_on_reset(void) {
    // Has to come before the record is cleared, which would lose the only pointer to the model.
    vivova_runtime_ui_destroy(s_menu.ui);
    s_menu = {};
    // The item table lies outside s_menu, so its limit needs a reset of its own.
    s_items[0].max = 1;
}
