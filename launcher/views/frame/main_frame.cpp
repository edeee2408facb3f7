/*
 * Draws one launcher frame across the whole viewport: the backdrop, a header, the page chosen by
 * the model's view number, the footer, and last the dialogs. draw_ui fixes that order and first
 * lets the netplay client's room state correct the view, so that header and page agree on it.
 * Buttons in the header do not draw pages themselves; they set the view, and the body drawn after
 * them follows it. The dashboard and settings pages look up their panels by name in the profile's
 * lists and lay out whichever are usable. A few globals pass layout hints from a page to its
 * panels and are set before those panels are drawn.
 */
#include "launcher/views/frame/main_frame.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_options.h"
#include "launcher/model/model_setup.h"
#include "launcher/views/dashboard/panel_registry.h"
#include "launcher/views/frame/footer.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/netplay/netplay_client.h"
#include "launcher/views/widgets/fit_child.h"
#include "launcher/views/widgets/widgets.h"
#include "ui/launcher_theme.h"

// Height of the window the dashboard is drawn in, taken before its columns open. Inside a column
// that grows with its content a panel could not measure this any more.
float g_game_visible_h = 0.0f;
// True when the game panel's column takes all the remaining height and the panel may stretch to
// it. False where the column follows its content, as there is then no given height to fill.
bool g_game_fill_h = false;
// Raised just around the save panel's draw call in the layout for three or more players, and
// lowered right after.
bool g_save_fill_h = false;
// Written by settings() in each frame before a settings panel is drawn.
bool g_settings_two_col = false;
// Cleared on entering and on leaving a room, so that settings synced in one room do not count as
// synced in the next.
bool g_lobby_settings_synced = false;

namespace {

constexpr float kNavW = 110.0f, kNavH = 34.0f, kNavGap = 6.0f;
constexpr float kTitleScale = 1.55f;
// Below this window width the Dashboard is one column.
constexpr int kDashboardTwoColumns = 820;

// draw_modals calls the rows in this order. A true in the last column skips the row unless the
// model offers netplay.
const LauncherFrameModal kModals[] = {
    {"setup wizard", draw_setup_wizard_modal, false},
    {"Switch BIOS?", draw_bios_switch_modal, false},
    {"BIOS not ready to Play", draw_bios_play_modal, false},
    {"Optimize FMV Playback?", draw_pgo_modal, false},
    {"Apply FMV Timing Opt?", draw_fmv_timing_modal, false},
    {"built-in picker", draw_builtin_picker_modal, false},
    {"Skip the launcher on boot?", draw_skip_launcher_modal, false},
    {"Player Name", draw_player_name_modal, false},
    {"Network Settings", draw_network_settings_modal, false},
    {"Host Lobby", draw_host_lobby_modal, false},
    {"Join Lobby", draw_join_lobby_modal, false},
    {"Join Direct", draw_join_direct_modal, false},
    {"Automatch", draw_automatch_modal, true},
    {"Match found", draw_match_found_modal, true},
    {"Ignored & Blocked", draw_moderation_list_modal, false},
    {"Report Message", draw_netplay_report_modal, false},
    {"Restore default settings?", draw_restore_defaults_modal, false},
};
// The table in use: kModals, or rows put in by a test. Those are not copied, so they have to live
// as long as they are in use.
const LauncherFrameModal* s_modals = kModals;
size_t s_modal_count = sizeof kModals / sizeof kModals[0];

ImVec4 colour(const LauncherTheme& th, int index) {
    const float* c = th.colours[index];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

const char* tr(const char* text) { return launcher_i18n_text(text); }

bool empty(const char* s) { return !s || !s[0]; }

// Carries the texture number in ImGui's pointer-sized handle; the step through intptr_t widens it
// before the cast to a pointer.
ImTextureID texture_id(const LauncherTexture& t) {
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id));
}

bool is_system(const LauncherModel* m, const char* id) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// The colour is popped right after BeginChild, which has used it by then, so child windows inside
// keep the theme's background. The caller ends the child with ImGui::EndChild, whatever its size.
void begin_clear_child(const char* name, ImVec2 size, ImGuiWindowFlags flags = 0) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild(name, size, false, flags);
    ImGui::PopStyleColor();
}

// A transparent child `width` wide whose height follows its content.
void begin_fit_child(const char* name, float width) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    views_begin_fit_child(name, width);
    ImGui::PopStyleColor();
}
// Takes the same name as the begin_fit_child it closes.
void end_fit_child(const char* name) { views_end_fit_child(name); }

const VivovaLauncherCModProvider* provider_of(const LauncherModel* m) {
    return static_cast<const VivovaLauncherCModProvider*>(m->mod_provider);
}

// Follow the client into and out of its room.
void lobby_routing(LauncherModel* m) {
    // Keeps the view in step with the room. While the client is in one the view is held at 7, so a
    // change made elsewhere is undone on the next frame; once it is out, view 7 falls back to 3.
    if (!m->netplay_offered) return;
    const np::Table* t = m->netplay;
    bool in_lobby = false;
    // A client that can tell whether it is in a room is asked; for one that cannot, lobby_joined
    // decides. Without a client there is no room.
    if (t) in_lobby = t->in_room ? np::ask(t, &np::Table::in_room, 0) != 0 : m->lobby_joined;
    if (in_lobby && m->view != 7) {
        launcher_model_set_view(m, 7);
        g_lobby_settings_synced = false;
    } else if (!in_lobby && m->view == 7) {
        // What belonged to the room is closed with it, or its dialogs would still be open in the
        // next one. Clearing lobby_list_requested after the view change lets the list be asked for
        // afresh.
        m->lobby_joined = false;
        m->room_settings_open = false;
        m->room_mods_open = false;
        g_lobby_settings_synced = false;
        launcher_model_set_view(m, 3);
        m->lobby_list_requested = false;
    }
}

void draw_logo(const LauncherModel* m, float y, float title_block_h) {
    float box_w = 44.0f, box_h = 33.0f;
    if (!g_view_textures.brand.id || g_view_textures.brand.width <= 0) {
        // The empty item keeps the title in its usual place when there is no picture, and gives
        // the SameLine in draw_header something to follow.
        ImGui::Dummy(ImVec2(box_w, box_h));
        return;
    }
    // A profile's own brand image gets a box 32 high and up to 130 wide. One of 400 x 100 is drawn
    // at 128 x 32; one of 600 x 100 would need 192, so the width limits it and it comes out at 130
    // x 21.7.
    if (m->profile && !empty(m->profile->brand_image) && g_view_textures.brand.height >= 1) {
        box_h = 32.0f;
        box_w = std::min(130.0f, static_cast<float>(g_view_textures.brand.width) * 32.0f /
                                     static_cast<float>(g_view_textures.brand.height));
    }
    const float gw = static_cast<float>(g_view_textures.brand.width),
                gh = static_cast<float>(std::max(g_view_textures.brand.height, 1));
    const float f = std::min(box_w / gw, box_h / gh);
    const ImVec2 drawn(gw * f, gh * f);
    // Centres the picture on the title block; draw_header moves the cursor back to the top of the
    // row for the title.
    ImGui::SetCursorPosY(y + (title_block_h - drawn.y) / 2);
    ImGui::Image(texture_id(g_view_textures.brand), drawn);
}

// Grouped so that ImGui treats the heading and the line under it as one item beside the logo, and
// the next line starts below both.
void draw_title_group(const LauncherModel* m, const LauncherTheme& th) {
    ImGui::BeginGroup();
    ImGui::SetWindowFontScale(kTitleScale);
    // A host without a title still gets a readable heading.
    ImGui::TextUnformatted(empty(m->title) ? "this game" : m->title);
    // The scale belongs to the window and would otherwise enlarge all the text that follows in it.
    ImGui::SetWindowFontScale(1.0f);
    if (g_view_textures.wordmark.id && g_view_textures.wordmark.width > 0) {
        ImGui::Dummy(ImVec2(0, 2));
        if (g_view_textures.wordmark.height > 0) {
            const float w = static_cast<float>(g_view_textures.wordmark.width),
                        h = static_cast<float>(g_view_textures.wordmark.height);
            // Fits the picture into 240 x 20 without distortion: 480 x 80 gives the factors 0.5
            // and 0.25, and the smaller makes it 120 x 20.
            const float f = std::min(240.0f / w, 20.0f / h);
            ImGui::Image(texture_id(g_view_textures.wordmark), ImVec2(w * f, h * f));
        } else {
            // A texture of unknown height cannot be scaled, so its box is kept empty.
            ImGui::Dummy(ImVec2(240, 20));
        }
    } else if (!empty(m->system_name)) {
        ImGui::PushStyleColor(ImGuiCol_Text, colour(th, TH_DIM));
        ImGui::TextUnformatted(m->system_name);
        ImGui::PopStyleColor();
    }
    ImGui::EndGroup();
}

bool nav_button(const char* label, ImVec2 size = ImVec2(kNavW, kNavH)) { return ImGui::Button(label, size); }

void dashboard_nav(LauncherModel* m, float right, float y) {
    const bool mods = m->mod_provider != nullptr;
    const bool assist = m->assist_mode_offered;
    const bool credits = !empty(m->credits);
    // The flags add up as 0 or 1. With Mods and Credits but no Assist Tools there are 3 buttons,
    // and the row starts 3 x 110 + 2 x 6 = 342 points left of the right edge. A new button has to
    // be counted here too.
    const int n = 1 + mods + assist + credits;
    ImGui::SetCursorPos(ImVec2(right - (n * kNavW + (n - 1) * kNavGap), y));
    if (nav_button(tr("Settings"))) launcher_model_set_view(m, 1);
    if (mods) {
        ImGui::SameLine(0, kNavGap);
        const bool can = launcher_model_can_open_mods(m);
        ImGui::BeginDisabled(!can);
        if (nav_button(tr("Mods"))) launcher_model_set_view(m, 4);
        ImGui::EndDisabled();
        // Has to follow the button directly, as it asks about the last item. A disabled item
        // reports no hover unless the flag allows it, and the tooltip is meant for just that
        // state.
        if (!can && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s", tr("Please select a valid game disc first."));
    }
    if (assist) {
        ImGui::SameLine(0, kNavGap);
        if (nav_button(tr("Assist Tools"))) launcher_model_set_view(m, 5);
    }
    if (credits) {
        ImGui::SameLine(0, kNavGap);
        if (nav_button(tr("Credits"))) launcher_model_set_view(m, 6);
    }
}

// The name the lobby shows for the player: the signed-in account's, else the
// chosen one; empty when neither.
void player_name(const LauncherModel* m, char (&out)[64]) {
    out[0] = '\0';
    const np::Table* t = m->netplay;
    // State 2 is signed in. The test on out afterwards also covers an account that gives no name,
    // which then falls back to the chosen one.
    if (np::ask(t, &np::Table::sign_in_state, 0) == 2) np::text(t, &np::Table::signed_in_name, out);
    if (!out[0]) np::copy_cut(out, sizeof out, m->settings.player_name);
}

void player_name_button(LauncherModel* m, float right, float y) {
    char name[64];
    player_name(m, name);
    char shown[96];
    emoji_display(name[0] ? name : tr("Set player name"), shown, sizeof shown);
    char label[128];
    // ImGui takes the button's identity from the part after ###, so it stays the same button when
    // the name changes.
    std::snprintf(label, sizeof label, "%s###player_name", shown);
    // Leaves the last 110 points and a gap free for the Back button, which the views with this
    // button also show.
    ImGui::SetCursorPos(ImVec2(right - kNavW - 170.0f - kNavGap, y));
    if (ImGui::Button(label, ImVec2(170.0f, kNavH))) {
        // Editing starts from the plain name, not from the form made for display, and without the
        // error of an earlier try.
        np::copy_cut(m->name_edit, sizeof m->name_edit, name);
        m->name_error[0] = '\0';
        m->name_dialog_open = true;
    }
}

// "Mods: ..." naming the first listed enabled feature, or "LOBBY".
void lobby_label(const LauncherModel* m, char (&out)[192]) {
    const VivovaLauncherCModProvider* p = provider_of(m);
    if (!p) {
        np::copy_cut(out, sizeof out, tr("LOBBY"));
        return;
    }
    int counted = 0;
    char first[128] = {};
    const int n = p->feature_count ? p->feature_count(p->user_data) : 0;
    // Goes on after the first hit, because the label also needs the number of the others: three
    // listed features give the first name and +2 more.
    for (int i = 0; i < n && p->feature_get; ++i) {
        VivovaLauncherCModFeature f;
        // Zeroed before each call, so that a field the provider does not fill reads as off or
        // empty instead of holding the last feature's value.
        std::memset(&f, 0, sizeof f);
        if (!p->feature_get(p->user_data, i, &f)) continue;
        // The provider may fill the array to its end, so the terminator is forced before the name
        // is read as a string.
        f.name[sizeof f.name - 1] = '\0';
        if (!f.enabled || !launcher_mod_feature_listed(p, &f)) continue;
        if (counted++ == 0) np::copy_cut(first, sizeof first, f.name);
    }
    if (counted == 0)
        np::copy_cut(out, sizeof out, tr("Mods: vanilla match"));
    else if (counted == 1)
        std::snprintf(out, sizeof out, "Mods: %s", first);
    else
        std::snprintf(out, sizeof out, "Mods: %s +%d more", first, counted - 1);
}

void draw_header(LauncherModel* m, const LauncherTheme& th) {
    const float y = ImGui::GetCursorPosY();
    const float line = ImGui::GetTextLineHeight();
    // The heading at 1.55 times the line height, the spacing, and one normal line: with lines of
    // 16 and a spacing of 4 that is 24.8 + 4 + 16 = 44.8.
    const float block_h = kTitleScale * line + ImGui::GetStyle().ItemSpacing.y + line;

    draw_logo(m, y, block_h);
    ImGui::SameLine(0, 12.0f);
    ImGui::SetCursorPosY(y);
    draw_title_group(m, th);
    // The controls on the right are placed by absolute position and leave the cursor there; it is
    // put back to this spot at the end, or the rule and the page would start at the wrong place.
    const ImVec2 after_title = ImGui::GetCursorPos();

    const float right = ImGui::GetWindowContentRegionMax().x;
    const float row_y = y + 6.0f;
    // A copy, because a button below may change m->view. Reading the live value would draw the
    // Back button over the dashboard's buttons in the frame of the click.
    const int view = m->view;
    if (view == 0) dashboard_nav(m, right, row_y);
    if ((view == 3 || view == 8) && m->netplay_offered) player_name_button(m, right, row_y);
    // The lobby gets no Back button: lobby_routing would return to view 7 on the next frame for as
    // long as the client is in the room.
    if (view != 0 && view != 7) {
        ImGui::SetCursorPos(ImVec2(right - kNavW, row_y));
        // The netplay page and the sign-in page go back to the mode page, all others to the
        // dashboard.
        if (nav_button(tr("< Back"))) launcher_model_set_view(m, view == 9 || view == 3 ? 8 : 0);
    }
    if (view == 7) {
        char label[192];
        lobby_label(m, label);
        const float w = ImGui::CalcTextSize(label).x;
        ImGui::SetCursorPos(ImVec2(right - w, row_y + (kNavH - line) / 2));
        ImGui::PushStyleColor(ImGuiCol_Text, colour(th, TH_ACCENT));
        ImGui::TextUnformatted(label);
        ImGui::PopStyleColor();
    }
    ImGui::SetCursorPos(after_title);
}

void draw_header_rule(const LauncherTheme& th) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImVec4 c = colour(th, TH_ACCENT);
    const float a = c.w;
    const ImU32 left = ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, a * 0.90f));
    const ImU32 right = ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, a * 0.15f));
    const ImVec2 p0 = at, p1(at.x + w, at.y + 2.0f);
    // The colours run clockwise from the top left corner, so the rule fades from left to right.
    dl->AddRectFilledMultiColor(p0, p1, left, right, right, left);
    const ImVec2 h1(at.x + w / 2, p1.y);
    // Three rectangles of shrinking size lie over the left half of the rule. Where all overlap
    // their shares add up to about 1/60 + 1/30 + 1/20 = 0.1 of the accent's alpha, and less
    // towards the outside.
    const struct {
        float grow, alpha;
    } glows[] = {{6.0f, 1.0f / 60.0f}, {4.0f, 1.0f / 30.0f}, {2.0f, 1.0f / 20.0f}};
    for (const auto& g : glows)
        dl->AddRectFilled(ImVec2(p0.x - g.grow, p0.y - g.grow), ImVec2(h1.x + g.grow, h1.y + g.grow),
                          ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, a * g.alpha)), g.grow);
    // Drawing into the list does not move the cursor, so the rule's space is reserved by hand.
    ImGui::Dummy(ImVec2(w, 2.0f));
}

// A null panel is allowed and draws nothing, so a lookup's result can be passed straight in.
void draw_panel(const LauncherPanel* p, LauncherModel* m, const LauncherTheme& th) {
    if (p && p->draw) p->draw(m, th);
}

// Chooses among three layouts: one column in a narrow window, two columns whose height follows the
// content when there is a save panel, and two columns filling the height when there is none.
void dashboard(LauncherModel* m, const LauncherTheme& th, int window_width) {
    g_game_visible_h = ImGui::GetWindowHeight();
    const char* const* list = m->profile ? m->profile->dashboard_panels : nullptr;
    const LauncherPanel* game = launcher_panel_usable(m, list, "game");
    const LauncherPanel* ctrl = launcher_panel_usable(m, list, "controller");
    const LauncherPanel* save = launcher_panel_usable(m, list, "save");
    const LauncherPanel* tpak = launcher_panel_usable(m, list, "tpak");
    const LauncherPanel* identity = launcher_panel_usable(m, list, "identity");
    const float gap = th.metrics[TH_METRIC_GAP];

    if (window_width < kDashboardTwoColumns) {
        g_game_fill_h = false;
        bool drawn = false;
        // In a single column the save panel comes last; unusable panels are left out and spacing
        // goes just between those drawn.
        for (const LauncherPanel* p : {game, ctrl, tpak, identity, save}) {
            if (!p) continue;
            if (drawn) ImGui::Spacing();
            draw_panel(p, m, th);
            drawn = true;
        }
        return;
    }
    if (save) {
        if (game) {
            g_game_fill_h = false;
            begin_fit_child("dash_l", 400.0f);
            draw_panel(game, m, th);
            end_fit_child("dash_l");
        }
        if (!ctrl) return;
        if (game) ImGui::SameLine(0, gap);
        // With three or more players the controller panel may outgrow the window. It gets a
        // scrolling child of its own, so that the save panel stays in sight below it.
        if (launcher_model_visible_player_count(m) >= 3) {
            begin_clear_child("dash_r", ImVec2(0, std::max(ImGui::GetContentRegionAvail().y, 80.0f)),
                              ImGuiWindowFlags_NoScrollbar);
            // Leaves 300 points and a gap for what follows: with 700 available and a gap of 12 the
            // child is 388 high, and it does not go below 100.
            begin_clear_child("dash_ctrl", ImVec2(0, std::max(ImGui::GetContentRegionAvail().y - 300.0f - gap, 100.0f)));
            draw_panel(ctrl, m, th);
            ImGui::EndChild();
            for (const LauncherPanel* p : {tpak, identity}) {
                if (!p) continue;
                ImGui::Dummy(ImVec2(0, gap));
                draw_panel(p, m, th);
            }
            ImGui::Dummy(ImVec2(0, gap));
            g_save_fill_h = true;
            draw_panel(save, m, th);
            // Lowered at once, since the other layouts draw the save panel without touching this
            // flag.
            g_save_fill_h = false;
            ImGui::EndChild();
        } else {
            begin_fit_child("dash_r", 0.0f);
            draw_panel(ctrl, m, th);
            for (const LauncherPanel* p : {tpak, identity, save}) {
                if (!p) continue;
                ImGui::Dummy(ImVec2(0, gap));
                draw_panel(p, m, th);
            }
            end_fit_child("dash_r");
        }
        return;
    }
    if (game) {
        g_game_fill_h = true;
        // A height of 0 makes ImGui give the child all that remains below the cursor.
        begin_clear_child("dash_l", ImVec2(400.0f, 0));
        draw_panel(game, m, th);
        ImGui::EndChild();
    }
    if (!ctrl) return;
    if (game) ImGui::SameLine(0, gap);
    begin_clear_child("dash_r", ImVec2(0, 0));
    draw_panel(ctrl, m, th);
    for (const LauncherPanel* p : {tpak, identity}) {
        if (!p) continue;
        ImGui::Dummy(ImVec2(0, gap));
        draw_panel(p, m, th);
    }
    ImGui::EndChild();
}

// A Settings column `width` wide: 240 high when `fixed`, else as high as the panel.
void settings_column(const char* name, float width, bool fixed, const LauncherPanel* p, LauncherModel* m,
                     const LauncherTheme& th) {
    if (fixed) {
        begin_clear_child(name, ImVec2(width, 240.0f));
        draw_panel(p, m, th);
        ImGui::EndChild();
        return;
    }
    begin_fit_child(name, width);
    draw_panel(p, m, th);
    end_fit_child(name);
}

void settings(LauncherModel* m, const LauncherTheme& th) {
    if (m->settings_saved_note) {
        ImGui::TextDisabled("%s", tr("Changes are saved when you press Play or close the launcher."));
        ImGui::Spacing();
    }
    const float gap = th.metrics[TH_METRIC_GAP];
    const float avail = ImGui::GetContentRegionAvail().x;
    // Two columns need room in each for this label, 150 points of control and three gaps. With a
    // label of 190 and a gap of 12 that is 376 a column, so 764 in all. Measuring the label keeps
    // the limit right when the font changes.
    const bool two = (avail - gap) / 2 >= ImGui::CalcTextSize("Affine background smoothing").x + 150.0f + 3 * gap;
    const float col = two ? (avail - gap) / 2 : avail;
    g_settings_two_col = two;
    const bool video_basic = launcher_video_panel_basic(m);
    const bool audio_basic = launcher_audio_panel_basic(m);

    const char* const* list = m->profile ? m->profile->settings_panels : nullptr;
    const LauncherPanel* video = launcher_panel_usable(m, list, "video");
    const LauncherPanel* audio = launcher_panel_usable(m, list, "audio");
    const LauncherPanel* hotkeys = launcher_panel_usable(m, list, "hotkeys");
    const ImVec2 left_top = ImGui::GetCursorScreenPos();
    float left_bottom = left_top.y;

    if (video) {
        // The fixed height applies just to a short panel side by side with the other column;
        // stacked panels follow their content.
        settings_column("set_l", col, two && video_basic, video, m, th);
        // Refers to the child that has just ended, so it has to be read before another item is
        // drawn.
        left_bottom = ImGui::GetItemRectMax().y;
    }
    float right_x = 0.0f, right_bottom = 0.0f;
    if (audio) {
        if (video) {
            if (two)
                ImGui::SameLine(0, gap);
            else
                ImGui::SetCursorScreenPos(ImVec2(left_top.x, left_bottom + gap));
        }
        settings_column("set_r", col, two && audio_basic, audio, m, th);
        // Taken from the column as drawn, so the panels added below line up with it whether it
        // stands beside the video column or under it.
        right_x = ImGui::GetItemRectMin().x;
        right_bottom = ImGui::GetItemRectMax().y;
    }

    const bool psx = is_system(m, "psx");
    bool hotkeys_drawn = false, added = false;
    for (const char* const* it = list; it && *it; ++it) {
        const char* id = *it;
        if (!id[0] || std::strcmp(id, "video") == 0 || std::strcmp(id, "audio") == 0) continue;
        const bool is_hotkeys = std::strcmp(id, "hotkeys") == 0;
        // Hotkeys join the right column on psx; for other systems they are drawn after the loop,
        // below everything.
        if (is_hotkeys && !psx) continue;
        const LauncherPanel* p = launcher_panel_usable(m, list, id);
        if (!p || !(p->placement == LAUNCHER_PANEL_SIDE || is_hotkeys)) continue;
        // With an audio column each extra panel is placed under the one before it, and
        // right_bottom moves down with it. Without one the panels just follow the cursor.
        if (audio) {
            char name[48];
            // The panel's id makes the child's name unique; two children of one name would share
            // their state.
            std::snprintf(name, sizeof name, "set_r_%s", id);
            ImGui::SetCursorScreenPos(ImVec2(right_x, right_bottom + gap));
            settings_column(name, col, false, p, m, th);
            right_bottom = ImGui::GetItemRectMax().y;
        } else {
            draw_panel(p, m, th);
        }
        added = true;
        if (is_hotkeys) hotkeys_drawn = true;
    }
    // The last panel left the cursor in the right column. This returns it to the left margin below
    // the longer column: bottoms at 500 and 640 with a gap of 12 give 652.
    if (audio && added) ImGui::SetCursorScreenPos(ImVec2(left_top.x, std::max(left_bottom, right_bottom) + gap));
    if (hotkeys && !hotkeys_drawn) draw_panel(hotkeys, m, th);
}

void controller(LauncherModel* m, const LauncherTheme& th) {
    const char* const* list = m->profile ? m->profile->controller_panels : nullptr;
    draw_panel(launcher_panel_usable(m, list, "controller_config"), m, th);
}

void body(LauncherModel* m, const LauncherTheme& th, int window_width) {
    // These numbers are what launcher_model_set_view is called with across the views, so changing
    // one means changing its callers. An unknown number leaves the body empty.
    switch (m->view) {
    case 0: dashboard(m, th, window_width); break;
    case 1: settings(m, th); break;
    case 2: controller(m, th); break;
    case 3: draw_netplay(m, th); break;
    case 4: draw_mods_view(m, th); break;
    case 5: draw_assist_page(m, th); break;
    case 6: draw_credits_page(m, th); break;
    case 7: draw_lobby(m, th); break;
    case 8: draw_netplay_mode_page(m, th); break;
    case 9: draw_signin_page(m, th); break;
    default: break;
    }
}

void draw_modals(LauncherModel* m, const LauncherTheme& th) {
    // The loop shows its own progress dialog while a commit runs.
    if (views_commit_busy()) return;
    for (size_t i = 0; i < s_modal_count; ++i) {
        const LauncherFrameModal& d = s_modals[i];
        if (d.netplay && !m->netplay_offered) continue;
        if (d.draw) d.draw(m, th);
    }
}

}  // namespace

// Tells settings() whether the column may have its short fixed height. An option added to the
// video panel has to be listed here too, or the panel is still treated as short when that option
// is offered. A null model counts as basic.
bool launcher_video_panel_basic(const LauncherModel* m) {
    if (!m) return true;
    const bool offered = m->window_size_offered || launcher_model_renderer_offered(m) ||
                         m->internal_resolution_offered || m->texture_filter_offered || m->screen_kind_offered ||
                         m->scanlines_offered || m->fmv_filter_offered || m->frame_interp_offered ||
                         m->rewind_offered || m->aspect_count > 0 || m->aspect_mask != 0 || m->shader_offered ||
                         m->scaling_filter_offered || m->affine_filter_offered || m->frame_blend_offered ||
                         m->vsync_offered || m->run_ahead_offered || m->display_layout_count > 0 ||
                         m->integer_scale_offered || m->hdpack_offered;
    return !offered;
}

bool launcher_audio_panel_basic(const LauncherModel* m) {
    return !m || (!m->spu_hq_offered && m->language_count <= 0 && m->audio_device_count <= 0);
}

// To be called right before the popup is begun, since the position applies to the next window.
// OpenPopup is skipped while the popup is open, as calling it each frame would keep reopening it.
// The position is set just on appearing, so a dialog can be moved afterwards.
void frame_modal_prepare(const char* name, bool requested) {
    if (requested && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

void draw_ui(LauncherModel* m, const LauncherTheme& th, int window_width, int) {
    if (!m) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    draw_crt_background(vp->Pos, vp->Size);
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    // Transparent, so that the backdrop, which is drawn into the background list, shows through.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    ImGui::Begin("##launcher", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleColor();

    // Runs before the header, which reads the view to choose its controls.
    lobby_routing(m);
    draw_header(m, th);

    ImGui::Dummy(ImVec2(0, 8));
    draw_header_rule(th);
    ImGui::Dummy(ImVec2(0, 12));
    // Flattened: the arrow keys go on from the view's last control to the
    // footer's buttons instead of stopping at the view's edge.
    begin_clear_child("body", ImVec2(0, std::max(80.0f, ImGui::GetContentRegionAvail().y - 92.0f)),
                      ImGuiWindowFlags_NavFlattened);
    body(m, th, window_width);
    ImGui::EndChild();

    // A window of its own, flattened as the body is: the frame's window then
    // holds only the header's controls, so the arrow keys score the body's
    // lists against the header and the footer by distance instead of always
    // preferring a control of the frame's own window.
    begin_clear_child("footer", ImVec2(0, 0),
                      ImGuiWindowFlags_NavFlattened | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    draw_footer(m, th);
    ImGui::EndChild();
    // Stays in the frame's own window: ImGui derives a popup's identity from the window it is
    // opened in, so a call from inside a child would name different popups.
    draw_modals(m, th);
    ImGui::End();
}

const LauncherFrameModal* launcher_frame_modals(size_t* count) {
    if (count) *count = s_modal_count;
    return s_modals;
}

void launcher_frame_modals_override_for_test(const LauncherFrameModal* rows, size_t count) {
    // Null rows bring back the built-in table, and count is then ignored.
    s_modals = rows ? rows : kModals;
    s_modal_count = rows ? count : sizeof kModals / sizeof kModals[0];
}

void launcher_frame_reset_for_test() {
    // Puts the layout hints back to their starting values along with the stored child heights. A
    // modal table put in by a test stays until the override is called with null.
    views_fit_child_reset();
    g_game_visible_h = 0.0f;
    g_game_fill_h = g_save_fill_h = g_settings_two_col = g_lobby_settings_synced = false;
}
