// The Controller view's binding cards: the PSX gamepad and keyboard tables,
// the generic grid with its Auto Map All, the light gun and the assist or host
// shortcuts with fast forward.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/model_binds.h"
#include "launcher/model/model_media.h"
#include "launcher/views/controller/controller_view.h"
#include "launcher/views/controller/controller_view_internal.h"
#include "launcher/views/frame/assist_shortcuts.h"
#include "launcher/views/frame/views_internal.h"

using namespace cview;

namespace {

// Draws a player's binding cards with ImGui, so each function runs again every frame and reads its
// labels afresh from the model. Clicking a binding starts a capture through a launcher_model_begin
// function, and later frames compare capture_active, capture_index and capture_slot with each cell
// to show which one is listening. draw_controller_binding_cards picks a PSX table or the generic
// grid, then adds the light gun and shortcut cards where the model offers them. The Auto Map
// position and the times until which the saved notes show are file statics that last between
// frames, and reset_view_state clears them.
int s_automap_i = -1;
// Ties the run to one player. While another player's grid is shown the run does not advance, yet
// controller_automap_running still reports it.
int s_automap_player = -1;
// A moment on the ImGui::GetTime clock up to which the note is drawn. Pad and keyboard have one
// each, so saving one profile does not show the other's note.
double s_profile_saved_until = 0.0;
double s_kb_profile_saved_until = 0.0;

constexpr const char* kMapAllSuffix = " \xE2\x80\x94 Map All";

float text_w(const char* s) { return ImGui::CalcTextSize(s).x; }

// The wider of `floor` and 20 + the widest of the first `count` names.
float label_width(const LauncherModel* m, int count, float floor) {
    // With a floor of 90 and a widest name of 84 the result is 104; with a widest name of 50 the
    // floor wins.
    float l = floor;
    for (int b = 0; b < count; ++b) l = std::max(l, 20.0f + text_w(button_name(m, b)));
    return l;
}

// The name, muted, then the gap up to the label column.
void cell_name(const LauncherModel* m, const LauncherTheme& th, int button, float label_w) {
    const char* name = button_name(m, button);
    ImGui::AlignTextToFramePadding();
    text_in(th, kMuted, name);
    // The gap fills what the name leaves of the column: a 34-wide name in a 90-wide column gets
    // 56. At least 6 stays when the name is wider than the column.
    ImGui::SameLine(0.0f, std::max(6.0f, label_w - text_w(name)));
}

// A button in the detail colour while `capturing`.
bool capture_button(const LauncherTheme& th, const char* label, float width, bool capturing) {
    // The push and the pop test the same unchanged argument, which keeps ImGui's colour stack
    // balanced even when the click itself starts a capture.
    if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, col(th, kDetail));
    const bool pressed = ImGui::Button(label, ImVec2(width, 0.0f));
    if (capturing) ImGui::PopStyleColor();
    return pressed;
}

uint32_t pad_id(const LauncherModel* m, int player) { return uint32_t(m->pad_instance_ids[player]); }

// An id of 0 counts as no pad, and is tested first so that the rest check is asked only about a
// real id.
bool pad_held(const LauncherModel* m, int player) {
    const uint32_t id = pad_id(m, player);
    return id != 0 && !launcher_input_gamepad_at_rest(id);
}

// A capture started from a click waits for the release only while the
// player's pad is still held.
void wait_release_rule(LauncherModel* m, int player) {
    // Reads the capture fields, so it has to run after the begin call that starts the capture. For
    // a key capture the flag comes out false.
    m->capture_armed = m->capture_active && m->capture_pad && pad_held(m, player);
}

// Assist shortcuts use the same capture fields; leaving them out here keeps a shortcut capture
// from lighting up a player's binding cell.
bool player_pad_capture(const LauncherModel* m) { return m->capture_active && m->capture_pad && !m->assist_capture; }
bool player_key_capture(const LauncherModel* m) { return m->capture_active && !m->capture_pad && !m->assist_capture; }

const char* shown(const char* text) { return text[0] ? text : "(unbound)"; }
// The placeholder text counts as unbound as well, so two unbound cells are not reported as sharing
// a key.
bool bound(const char* text) { return text[0] && std::strcmp(text, "(unbound)") != 0; }

void save_note(const LauncherTheme& th, double until) {
    if (ImGui::GetTime() < until) text_in(th, kAccent, "Input Profile Saved!");
}

// The PSX layout: three columns of eight, row r showing the r-th button of
// each column; `slots` draws a cell's controls after its name.
template <class Slots>
void psx_table(const LauncherModel* m, const LauncherTheme& th, const char* id, float label_w, float column_w,
               Slots&& slots) {
    // ImGui requires EndTable only after BeginTable returned true, hence the early return.
    if (!ImGui::BeginTable(id, 3, ImGuiTableFlags_SizingFixedFit)) return;
    for (int c = 0; c < 3; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, column_w);
    for (int r = 0; r < 8; ++r) {
        ImGui::TableNextRow();
        for (int c = 0; c < 3; ++c) {
            ImGui::TableNextColumn();
            // The order list runs down each column while the table is filled across each row: row
            // 2 of column 1 reads entry 1 * 8 + 2 = 10.
            const int b = kPsxGamepadBindOrder[c * 8 + r];
            // Many cells can carry the same label, such as "(unbound)"; the button number in the
            // id keeps their ImGui buttons apart.
            ImGui::PushID(b);
            cell_name(m, th, b, label_w);
            slots(b);
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

// Map All (waiting for a held pad's release), Reset and Save Profile under a
// PSX table; a save shows its note for 2.5 seconds.
void psx_card_buttons(LauncherModel* m, int p, void (*save)(LauncherModel*, int), double& saved_until) {
    ImGui::Spacing();
    if (ImGui::Button("Map All Bindings")) {
        m->capture_armed = false;
        launcher_model_begin_map_all(m);
        wait_release_rule(m, p);
    }
    ImGui::SameLine();
    // Player numbers here count from 0, while the launcher_binds functions and the save callback
    // take 1 for the first player.
    if (ImGui::Button("Reset to Defaults")) launcher_binds_reset_player(m, p + 1);
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 120.0f);
    if (ImGui::Button("Save Profile", ImVec2(120.0f, 0.0f))) {
        save(m, p + 1);
        // The caller passes its own static by reference, so the time set here is what save_note
        // compares after the table.
        saved_until = ImGui::GetTime() + 2.5;
    }
}

void psx_pad_table(LauncherModel* m, const LauncherTheme& th, int p) {
    char title[64];
    std::snprintf(title, sizeof title, "GAMEPAD BINDINGS - PLAYER %d", p + 1);
    text_in(th, kAccent, title);
    ImGui::Spacing();
    const float l = label_width(m, 24, 90.0f);
    // The column holds the label, a 140-wide button and 16 of spacing: a label width of 90 gives
    // 246.
    psx_table(m, th, "psx_pad_binds", l, l + 140.0f + 16.0f, [&](int b) {
        const bool capturing = player_pad_capture(m) && m->capture_index == b;
        const char* label = !capturing         ? shown(m->pad_labels[p][b])
                            : m->capture_armed ? "[ release button... ]"
                                               : "[ press a button... ]";
        if (capture_button(th, label, 140.0f, capturing)) {
            // Clicking a single cell leaves Map All, so the prompt below loses its suffix and only
            // this button was asked for.
            m->map_all_active = false;
            m->capture_armed = false;
            launcher_model_begin_pad_capture(m, b);
            wait_release_rule(m, p);
        }
    });
    psx_card_buttons(m, p, launcher_binds_save_psx_gamepad, s_profile_saved_until);
    if (player_pad_capture(m)) {
        const char* suffix = m->map_all_active ? kMapAllSuffix : "";
        char line[192];
        if (m->capture_armed)
            std::snprintf(line, sizeof line, "Release Button (Esc cancels, Backspace unbinds)%s", suffix);
        else
            std::snprintf(line, sizeof line, "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                          m->capture_index < 24 ? button_name(m, m->capture_index) : "?", suffix);
        text_in(th, kWarning, line);
    }
    save_note(th, s_profile_saved_until);
}

// How often `text` occurs among the player's 24 primary and 24 alternate keys.
int key_uses(const LauncherModel* m, int p, const char* text) {
    // The cell asking is counted too, so a key used once gives 1 and callers treat 2 or more as
    // repeated. A button with the same key in both slots adds 2.
    int n = 0;
    for (int b = 0; b < 24; ++b) {
        n += std::strcmp(m->key_labels[p][b], text) == 0;
        n += std::strcmp(m->alt_key_labels[p][b], text) == 0;
    }
    return n;
}

// Draws one of the two key buttons in a cell. Every hover test below refers to the last item
// submitted, so no other widget may be placed between the button and those tests.
void psx_key_slot(LauncherModel* m, const LauncherTheme& th, int p, int b, int slot) {
    const char* text = slot == 0 ? m->key_labels[p][b] : m->alt_key_labels[p][b];
    const bool capturing = player_key_capture(m) && m->capture_index == b && m->capture_slot == slot;
    const bool is_bound = bound(text);
    const bool repeated = is_bound && key_uses(m, p, text) >= 2;
    const char* label = capturing ? "[ press... ]" : is_bound ? text : slot == 0 ? "(unbound)" : "-";
    // Both slots of a cell may show the same text, so the slot number is needed to give them
    // separate ids.
    ImGui::PushID(slot);
    if (repeated && !capturing) ImGui::PushStyleColor(ImGuiCol_Text, col(th, kWarning));
    // This case needs an unbound slot and the one above needs a bound one, so at most one colour
    // is pushed and the single pop below matches. The capturing flag was taken before the click,
    // so the pop sees the same answer as the push.
    if (!is_bound && !capturing && slot == 1) ImGui::PushStyleColor(ImGuiCol_Text, col(th, kMuted));
    const bool pressed = capture_button(th, label, 112.0f, capturing);
    if ((repeated || (!is_bound && slot == 1)) && !capturing) ImGui::PopStyleColor();
    if (pressed) {
        m->map_all_active = false;
        launcher_model_begin_capture_slot(m, b, slot);
    }
    // Code 0 clears the slot. It is ignored while any capture is running, including one started by
    // this very button just above.
    if (is_bound && !m->capture_active && ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right))
        launcher_binds_set_button_slot(m, p + 1, b, slot, 0);
    if (!capturing && ImGui::IsItemHovered()) {
        char others[160] = "";
        if (repeated) {
            size_t used = 0;
            for (int o = 0; o < 24; ++o) {
                // Only the exact cell under the mouse is left out, not its button: with the same
                // key in both slots, hovering one lists the button's own name because of the
                // other. A button matching in both slots is listed once.
                const bool in_primary = std::strcmp(m->key_labels[p][o], text) == 0 && !(o == b && slot == 0);
                const bool in_alt = std::strcmp(m->alt_key_labels[p][o], text) == 0 && !(o == b && slot == 1);
                if (!in_primary && !in_alt) continue;
                const int n = std::snprintf(others + used, sizeof others - used, "%s%s", used ? ", " : "",
                                            button_name(m, o));
                // snprintf returns the length it wanted, so a result that reaches the space left
                // means the name was cut. Stopping here keeps used below the buffer size, so the
                // subtraction cannot wrap.
                if (n < 0 || size_t(n) >= sizeof others - used) break;
                used += size_t(n);
            }
        }
        const char* which = slot == 0 ? "Primary" : "Alternate";
        if (others[0])
            ImGui::SetTooltip(
                "%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click to clear", which,
                label, others);
        else
            ImGui::SetTooltip("%s bind: %s\nClick to rebind (key or mouse button), right-click to clear", which, label);
    }
    ImGui::PopID();
}

void psx_key_table(LauncherModel* m, const LauncherTheme& th, int p) {
    char title[64];
    std::snprintf(title, sizeof title, "KEYBOARD BINDINGS - PLAYER %d", p + 1);
    text_in(th, kAccent, title);
    ImGui::SameLine();
    text_in(th, kMuted, "  (click to rebind, right-click to clear; yellow = bound more than once)");
    // A rebind that will not reach the file must not look as if it did.
    const char* notice = launcher_binds_keyboard_notice(m);
    if (notice[0]) wrapped_in(th, kWarning, notice);
    ImGui::Spacing();
    const float l = label_width(m, 24, 90.0f);
    // Two 112-wide buttons make 224, then 6 between them and 16 after: a label width of 90 gives a
    // column of 336.
    psx_table(m, th, "psx_key_binds", l, l + 224.0f + 6.0f + 16.0f, [&](int b) {
        psx_key_slot(m, th, p, b, 0);
        ImGui::SameLine(0.0f, 6.0f);
        psx_key_slot(m, th, p, b, 1);
    });
    psx_card_buttons(m, p, launcher_binds_save_psx_keyboard, s_kb_profile_saved_until);
    if (player_key_capture(m)) {
        char line[192];
        std::snprintf(line, sizeof line, "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                      m->capture_slot == 1 ? "an alternate key / mouse button" : "a key",
                      m->capture_index >= 0 && m->capture_index < 24 ? button_name(m, m->capture_index) : "?",
                      m->map_all_active ? kMapAllSuffix : "");
        text_in(th, kWarning, line);
    }
    save_note(th, s_kb_profile_saved_until);
}

// Codes below 1 are not looked up, and SDL gives an empty name for a code it cannot name; both
// appear as "(unbound)".
void scancode_text(int32_t code, char* out, size_t size) {
    const char* name = code >= 1 ? SDL_GetScancodeName(SDL_Scancode(code)) : nullptr;
    std::snprintf(out, size, "%s", name && name[0] ? name : "(unbound)");
}

// The grid's layout: the profile's order when it fills the grid exactly, else
// the buttons in list order over as many columns as fit (1..4).
struct Grid {
    int columns;
    int cells;
    const LauncherSystemProfile* profile;
    // Set only by grid_for once the profile, its order list and its dimensions have been checked,
    // so button() may use them without testing again.
    bool ordered;
    int button(int cell) const {
        if (!ordered) return cell;
        const int rows = profile->bind_order_words[1];
        // Turns a cell counted across rows into an entry of a list stored column by column. With 3
        // columns and 4 rows, cell 4 is row 1, column 1, and reads entry 1 + 1 * 4 = 5.
        return profile->gamepad_bind_order[cell / columns + (cell % columns) * rows];
    }
};

Grid grid_for(const LauncherModel* m, int n, float column_w) {
    Grid g{1, n, m->profile, false};
    const LauncherSystemProfile* pr = m->profile;
    // The product must equal the number of buttons, or cells would lack an entry or entries would
    // lack a cell: 3 by 4 is used for 12 buttons, but 10 buttons fall back to list order.
    if (pr && pr->gamepad_bind_order && pr->bind_order_words[0] > 0 && pr->bind_order_words[1] > 0 &&
        pr->bind_order_words[0] * pr->bind_order_words[1] == n) {
        g.columns = pr->bind_order_words[0];
        g.ordered = true;
        return g;
    }
    // An available width of 700 with columns of 246 gives 2. A window narrower than one column
    // gives 0, which the clamp raises to 1.
    g.columns = std::clamp(int(std::floor(ImGui::GetContentRegionAvail().x / column_w)), 1, 4);
    return g;
}

void generic_grid(LauncherModel* m, const LauncherTheme& th, int p) {
    const bool host = m->bindings_in_settings;
    // Host settings hold one key per button, so a second slot is never drawn there. Without a
    // profile, or with a slot count of 0, one slot is used.
    const int slots = host ? 1 : std::max(1, m->profile ? int(m->profile->key_slots) : 1);
    launcher_binds_refresh(m);
    const bool has_pad_binds = m->profile && m->profile->pad_view_word != 0;
    char title[64];
    bool pad_mode = false;
    // pad_mode stays false in this branch, so the cells, Auto Map and the prompts below all use
    // the keyboard.
    if (!has_pad_binds && !host) {
        std::snprintf(title, sizeof title, "KEYBOARD BINDINGS - PLAYER %d", p + 1);
    } else {
        std::snprintf(title, sizeof title, "INPUT BINDINGS - PLAYER %d", p + 1);
        pad_mode = gamepad_source(m, p);
    }
    text_in(th, kAccent, title);
    ImGui::Spacing();

    const int n = std::clamp(launcher_model_active_button_count(m, p), 0, 24);
    const float l = label_width(m, n, 70.0f);
    // With two slots this also covers the first button: a label width of 70 gives 70 + 118 + 6 =
    // 194, and the column 194 + 118 + 16 = 328. With one slot the column is 70 + 160 + 16 = 246.
    const float g_w = slots >= 2 ? l + 118.0f + 6.0f : l;
    const float b_w = slots >= 2 ? 118.0f : 160.0f;
    const float c_w = b_w + g_w + 16.0f;
    const Grid grid = grid_for(m, n, c_w);
    if (n > 0 && ImGui::BeginTable("binds", grid.columns, ImGuiTableFlags_SizingFixedFit)) {
        for (int c = 0; c < grid.columns; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, c_w);
        for (int i = 0; i < grid.cells; ++i) {
            // Moves to the next row by itself after the last column, so cells are laid out left to
            // right, then down.
            ImGui::TableNextColumn();
            const int b = grid.button(i);
            ImGui::PushID(b);
            cell_name(m, th, b, l);
            if (slots >= 2) {
                // There are only two label arrays, so a profile with more key slots still shows
                // two.
                for (int j = 0; j < slots && j < 2; ++j) {
                    if (j) ImGui::SameLine(0.0f, 6.0f);
                    ImGui::PushID(j);
                    const bool capturing =
                        m->capture_active && !m->assist_capture && m->capture_index == b && m->capture_slot == j;
                    const char* text = j == 0 ? m->key_labels[p][b] : m->alt_key_labels[p][b];
                    if (capture_button(th, capturing ? "[ press a key... ]" : shown(text), j == 0 ? 118.0f : b_w,
                                       capturing))
                        launcher_model_begin_capture_slot(m, b, j);
                    ImGui::PopID();
                }
            } else {
                // One 160-wide button: the pad binding in pad mode, else the key.
                char text[96];
                if (pad_mode && host)
                    settings_pad_label(m->settings.pad_binds[p][b], text, sizeof text);
                else if (host)
                    scancode_text(m->settings.key_binds[p][b], text, sizeof text);
                else
                    std::snprintf(text, sizeof text, "%s", shown(pad_mode ? m->pad_labels[p][b] : m->key_labels[p][b]));
                const bool capturing =
                    (pad_mode ? player_pad_capture(m) : player_key_capture(m)) && m->capture_index == b;
                // Gives the pad button another id than the key button of the same cell, so ImGui
                // does not carry press state over when the player's source changes.
                if (pad_mode) ImGui::PushID("pad");
                if (capture_button(th, !capturing ? text : pad_mode ? "[ press a button... ]" : "[ press a key... ]",
                                   160.0f, capturing)) {
                    if (pad_mode)
                        launcher_model_begin_pad_capture(m, b);
                    else
                        launcher_model_begin_capture(m, b);
                }
                if (pad_mode) ImGui::PopID();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }

    ImGui::Spacing();
    // s_automap_i is the next cell to ask for, not the one being captured. This block starts at
    // most one capture a frame, and moves on only when no capture is active and the pad is at
    // rest, so one long press cannot fill several cells.
    bool active = s_automap_i >= 0 && s_automap_player == p;
    const bool held = pad_mode && pad_held(m, p);
    if (active) {
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
            s_automap_i = s_automap_player = -1;
        } else if (!m->capture_active && !held) {
            // Tested only once the last capture is over: with 12 cells the position becomes 12 as
            // the last capture begins, and the run ends on the first idle frame after it.
            if (s_automap_i >= grid.cells) {
                s_automap_i = s_automap_player = -1;
            } else {
                const int b = grid.button(s_automap_i);
                if (pad_mode)
                    launcher_model_begin_pad_capture(m, b);
                else
                    launcher_model_begin_capture(m, b);
                ++s_automap_i;
            }
        }
        // The run may just have ended, and the button and status line below depend on the new
        // state.
        active = s_automap_i >= 0 && s_automap_player == p;
    }
    if (active) {
        if (ImGui::Button("Cancel Auto Map")) s_automap_i = s_automap_player = -1;
    } else if (ImGui::Button("Auto Map All")) {
        // Only the position is set here; the first capture starts on the next frame, in the block
        // above.
        s_automap_i = 0;
        s_automap_player = p;
    }
    ImGui::SameLine();
    if (ImGui::Button("Reset to Defaults")) {
        // Host bindings live in the settings record and are reset by zero-based player; the other
        // path counts players from 1.
        if (host)
            launcher_model_reset_player_bindings(m, p);
        else
            launcher_binds_reset_player(m, p + 1);
    }
    if (active) {
        if (pad_mode && pad_id(m, p) != 0 && !m->capture_active && held) {
            text_in(th, kWarning, "Auto Map - release the controller to continue");
        } else {
            char line[160];
            // The position was already advanced, so the cell being asked for is one back: during
            // the third capture of 12 it is 3, and cell 2 is named. Right after Cancel or before
            // the first capture the step is negative, hence the range check.
            const int step = s_automap_i - 1;
            std::snprintf(line, sizeof line, "Auto Map %d/%d - press %s%s", s_automap_i, grid.cells,
                          button_name(m, step >= 0 && step < grid.cells ? grid.button(step) : 0),
                          pad_mode ? " on the controller" : "");
            text_in(th, kDetail, line);
        }
    } else if (m->capture_active) {
        text_in(th, kWarning, "Listening... (Esc cancels, Backspace unbinds)");
    }
}

void zapper_card(LauncherModel* m, const LauncherTheme& th) {
    begin_card("cfg_zapper");
    text_in(th, kDetail, "ZAPPER (LIGHT GUN)");
    ImGui::Spacing();
    text_in(th, kMuted, "The mouse is the Zapper: move to aim, left-click to fire.");
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    // The checkboxes edit these copies, and the model is changed only through its toggle functions
    // when a box is clicked.
    bool mouse = m->zapper_mouse, crosshair = m->zapper_crosshair;
    if (ImGui::Checkbox("Mouse acts as the Zapper", &mouse)) launcher_model_toggle_zapper_mouse(m);
    if (ImGui::Checkbox("Show crosshair (hides the OS cursor)", &crosshair)) launcher_model_toggle_zapper_crosshair(m);
    end_card();
}

void fast_forward_block(LauncherModel* m) {
    // The speed is stored as a whole number of units per 1.0x: with a unit of 10, a stored 25 is
    // shown as 2.5x. The unit divides below, so it must not be 0; the caller draws this block only
    // from 2 up.
    const int scale = m->fast_forward_unit;
    ImGui::TextUnformatted("FAST FORWARD");
    ImGui::Separator();
    const float lo = float(m->fast_forward_min) / float(scale), hi = float(m->fast_forward_max) / float(scale);
    float value = float(m->settings.fast_forward_speed) / float(scale);
    bool changed = false;
    ImGui::SetNextItemWidth(220.0f);
    changed |= ImGui::SliderFloat("##ff_slider", &value, lo, hi, "%.1fx");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s",
                          "Set fast-forward speed in 0.1 steps. Music and sound also speed up. Normal play remains at "
                          "the original speed.");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120.0f);
    changed |= ImGui::InputFloat("Speed", &value, 0.1f, 1.0f, "%.1f");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", "Enter a target speed from 1.0x to 5.0x. Actual speed depends on your PC.");
    // Typed input can be infinite or not a number, which has no usable integer, so it is dropped.
    // Rounding after the clamp matters because a decimal such as 2.3 is inexact as a float and
    // cutting it could lose a unit; with a unit of 10, 2.34 is stored as 23.
    if (changed && std::isfinite(value))
        m->settings.fast_forward_speed = int32_t(std::lround(std::clamp(value, lo, hi) * float(scale)));
    for (int n = 2; n <= 5; ++n) {
        char label[8];
        std::snprintf(label, sizeof label, "%dx", n);
        if (n > 2) ImGui::SameLine();
        // Presets are stored in units as well: 3x with a unit of 10 stores 30.
        if (ImGui::Button(label)) m->settings.fast_forward_speed = scale * n;
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Select this fast-forward speed preset.");
    }
    static const char* const kModes[2] = {"Hold", "Toggle"};
    // Any stored value other than 1 is shown as Hold, but the setting is rewritten only when the
    // user picks an entry.
    int mode = m->settings.fast_forward_toggle_mode == 1 ? 1 : 0;
    if (ImGui::Combo("Shortcut mode", &mode, kModes, 2)) m->settings.fast_forward_toggle_mode = mode;
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", "Hold: fast-forward while pressed. Toggle: press once to start and again to stop.");
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(
        "Target speed: 1.0x to 5.0x in 0.1 steps. Actual speed depends on hardware. Fast-forward Toggle always "
        "switches on/off independently.");
    ImGui::PopTextWrapPos();
}

void shortcuts_card(LauncherModel* m, const LauncherTheme& th) {
    begin_card("cfg_assist_binds");
    const bool assist = m->assist_mode_offered;
    text_in(th, kAccent, assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
    ImGui::SameLine();
    text_in(th, kMuted, assist ? "(global; requires Assist Tools)" : "(keyboard and controller)");
    if (m->fast_forward_unit >= 2) fast_forward_block(m);

    // Worked out once and passed to both calls, so the table and the notes agree on whether there
    // is a controller column.
    const bool with_pad = assist_controller_column(m);
    static const AssistTableLook kCardLook = {
        "controller_assist_binds", ImGuiTableFlags_RowBg, ImGuiTableColumnFlags_WidthStretch, {1.1f, 1.0f, 1.0f},
        -FLT_MIN, "[ key... ]", "[ button... ]"};
    assist_table(m, kCardLook, with_pad);
    assist_notes(m, th, with_pad);
    if (m->capture_active && m->assist_capture)
        text_in(th, kWarning, "Listening... (Esc cancels, Backspace unbinds)");
    end_card();
}

}  // namespace

void draw_controller_binding_cards(LauncherModel* m, const LauncherTheme& th, int p) {
    begin_card("cfg_binds");
    if (is_system(m, "psx")) {
        // The pad table replaces the key table while a pad profile is present for this player; the
        // two are not shown together.
        if (pad_profile_present(m, p))
            psx_pad_table(m, th, p);
        else
            psx_key_table(m, th, p);
    } else {
        generic_grid(m, th, p);
    }
    end_card();
    if (m->zapper_offered) zapper_card(m, th);
    // Needs both a count and an action list, since either alone would leave the shortcut table
    // without rows to draw.
    if (m->assist_count >= 1 && m->assist_actions) shortcuts_card(m, th);
}

bool controller_automap_running(void) { return s_automap_i >= 0; }

namespace cview {
// Ends an Auto Map run and hides both saved notes. A capture already begun belongs to the model
// and is not cancelled here.
void reset_view_state() {
    s_automap_i = s_automap_player = -1;
    s_profile_saved_until = s_kb_profile_saved_until = 0.0;
}
}  // namespace cview
