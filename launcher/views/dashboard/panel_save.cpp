/*
 * Draws the save card, the memory-card tiles with their quick mods, and the Transfer Pak cards.
 * ImGui redraws everything each frame, so what must outlast a frame sits in statics: the password
 * being edited and one error text per memory-card slot, which panel_save_reset clears. Buttons act
 * through launcher_model calls, and file choices arrive in callbacks that hold the model pointer,
 * so the model must still exist when they run. panel_save_draw chooses between the plain save row
 * and the tiles by the profile's save kind; panel_tpak_draw lays out one card per enabled port.
 */
#include "launcher/views/dashboard/panel_save.h"

#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "launcher/model/model_media.h"
#include "launcher/model/model_setup.h"
#include "launcher/views/dashboard/panel_common.h"
#include "launcher/views/dashboard/panel_layout.h"
#include "launcher/views/files/launcher_pick.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/mods/mod_features.h"

using panel::col;
using panel::empty;
using panel::spacer;
using panel::tr;

// tpak_cart_info copies the model's raw bytes over a TpakCartInfo, so a size change on either side
// has to stop the build rather than shift or overrun the copy.
static_assert(sizeof(TpakCartInfo) == sizeof(LauncherTpakInfo), "the pak inspector's record");

namespace {

constexpr const char kEllipsis[] = "\xE2\x80\xA6";  // U+2026

// There is one password row, so a single flag and buffer serve it. The buffer is meaningful while
// the flag is set; Edit fills it again each time.
bool s_pw_editing = false;
char s_pw_buf[128];
std::string s_card_error[2];

const VivovaLauncherCModProvider* provider_of(const LauncherModel* m) {
    return static_cast<const VivovaLauncherCModProvider*>(m->mod_provider);
}

// The file opens for reading and its size can be read.
bool save_file_present(const char* path) {
    if (empty(path)) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    const bool sized = std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) >= 0;
    std::fclose(f);
    return sized;
}

void right_aligned(float width) {
    // After an item the cursor is already at the start of the next line, so its x is the left
    // edge. Taking the larger value keeps a group wider than the panel from starting left of that
    // edge.
    const float x = ImGui::GetWindowContentRegionMax().x - width;
    ImGui::SameLine(ImMax(ImGui::GetCursorPosX(), x));
}

void draw_password_row(LauncherModel* m, const LauncherTheme& th) {
    const char* label = !empty(m->password_label) ? m->password_label : "Password";
    ImGui::AlignTextToFramePadding();
    panel::text_in(th, TH_DIM, tr(label));
    ImGui::SameLine(0.0f, panel::large_gap(th));
    const float g = panel::small_gap(th);
    if (s_pw_editing) {
        // The two 84-wide buttons and the gaps before them are taken off the row, and the field
        // keeps at least 80 in a narrow panel.
        ImGui::SetNextItemWidth(ImMax(80.0f, ImGui::GetContentRegionAvail().x - 168.0f - 2.0f * g));
        ImGui::InputText("##pwedit", s_pw_buf, sizeof s_pw_buf);
        ImGui::SameLine(0.0f, g);
        if (ImGui::Button(tr("Save"), ImVec2(84.0f, 30.0f))) {
            // The model sees the typed text here and not before, so Cancel has nothing to undo.
            launcher_model_password_commit(m, s_pw_buf);
            s_pw_editing = false;
        }
        ImGui::SameLine(0.0f, g);
        if (ImGui::Button(tr("Cancel"), ImVec2(84.0f, 30.0f))) s_pw_editing = false;
        return;
    }
    if (m->password_text[0])
        ImGui::TextUnformatted(m->password_text);
    else
        panel::text_in(th, TH_DIM, tr("(Not set)"));
    right_aligned(84.0f);
    if (ImGui::Button(tr("Edit"), ImVec2(84.0f, 30.0f))) {
        // Editing starts from the stored text, copied so that typing does not touch the model;
        // snprintf keeps the copy terminated within the buffer.
        std::snprintf(s_pw_buf, sizeof s_pw_buf, "%s", m->password_text);
        s_pw_editing = true;
    }
}

void draw_battery_row(LauncherModel* m, const LauncherTheme& th) {
    const float x0 = ImGui::GetCursorPosX();
    const float g = panel::small_gap(th);
    const float room = ImGui::GetContentRegionAvail().x - g - 168.0f - panel::panel_gap(th);
    ImGui::AlignTextToFramePadding();
    panel::text_in(th, TH_DIM, tr("Save"));
    ImGui::SameLine(x0 + 76.0f);
    const char* path = m->battery_save_path;
    const bool present = save_file_present(path);
    // Checked afresh on each draw, so an imported or cleared save changes the text and the Clear
    // button without any stored flag.
    if (present) {
        const char* name = panel::base_name(path);
        // The name is cut only when it is too wide for a positive room; elide_right adds its
        // ellipsis whatever the text's width, so it must not be called for a name that fits.
        if (room > 0.0f && room < ImGui::CalcTextSize(name).x) {
            const std::string cut = elide_right(name, room, [](const char* s) { return ImGui::CalcTextSize(s).x; });
            ImGui::TextUnformatted(cut.c_str());
        } else {
            ImGui::TextUnformatted(name);
        }
    } else {
        panel::text_in(th, TH_DIM, tr("no save yet"));
    }
    right_aligned(168.0f + g);
    if (ImGui::Button(tr("Import"), ImVec2(84.0f, 30.0f)))
        ui_pick_file(m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)", [m](const char* p) {
            if (p) launcher_model_import_sram(m, p);
        });
    ImGui::SameLine(0.0f, g);
    // Clear needs an existing file, while Import stays usable because it can supply the first one.
    ImGui::BeginDisabled(!present);
    if (ImGui::Button(tr("Clear"), ImVec2(84.0f, 30.0f))) launcher_model_clear_sram(m);
    ImGui::EndDisabled();
}

// Draws one card slot at positions worked out from the tile's origin. With `fill` the picture and
// the space above the buttons stretch to the tile's height, so the enclosing child needs a fixed
// height; without it the sizes are constant and the child can shrink to fit.
void draw_memcard_tile(LauncherModel* m, const LauncherTheme& th, int s, bool fill) {
    ImGui::PushID(s);
    // Read once before the checkbox, so a click changes the model now but the colours and dimming
    // below follow on the next draw.
    const bool enabled = *lm_settings_memcard_enabled(&m->settings, s) > 0;
    const uint16_t mask = launcher_model_memcard_blocks_used(m, s);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // A filling tile of 400 x 300 allows 221.6 by width and 190 by height, so the picture is 190
    // high; the clamp holds the result within 92 to 200.
    const float h = fill ? std::clamp(std::min(avail.x * 0.5f * 1.10811f, avail.y - 110.0f), 92.0f, 200.0f) : 108.0f;
    const ImVec2 origin = ImGui::GetCursorPos();
    // The reciprocal of the ratio above, so the space held for a picture that is not loaded has
    // the shape the height was computed for.
    float pic_w = 0.902439f * h;
    if (panel::loaded(g_view_textures.memcard)) {
        pic_w = h * float(g_view_textures.memcard.width) / float(g_view_textures.memcard.height);
        ImGui::Image(panel::texture_id(g_view_textures.memcard), ImVec2(pic_w, h));
    } else {
        ImGui::Dummy(ImVec2(pic_w, h));
    }
    const float tx = origin.x + pic_w + 14.0f;
    ImGui::SetCursorPos(ImVec2(tx, origin.y));
    // ImGui flips this local copy; the model's own setting changes through the toggle call, not
    // through the checkbox.
    bool on = enabled;
    if (ImGui::Checkbox(tr("Enabled"), &on)) launcher_model_toggle_memcard(m, s);
    ImGui::SetCursorPos(ImVec2(tx, origin.y + ImGui::GetFrameHeight() + 10.0f));
    const char* path = lm_settings_memcard_path(&m->settings, s);
    char name[64];
    if (empty(path))
        std::snprintf(name, sizeof name, "%s %d", tr("Memory Card"), s + 1);
    else
        std::snprintf(name, sizeof name, "%s", panel::base_name(path));
    panel::text_in(th, enabled ? TH_ACCENT_STRONG : TH_DIM, name);
    ImGui::SetCursorPos(ImVec2(tx, origin.y + ImGui::GetFrameHeight() + 10.0f + ImGui::GetTextLineHeight() + 6.0f));
    char used[16];
    std::snprintf(used, sizeof used, "%d / 15", memcard_blocks_count(mask));
    panel::text_in(th, TH_DIM, used);

    ImGui::SetCursorPos(ImVec2(origin.x, origin.y + h + 14.0f));
    // Dims the blocks and buttons of a disabled card by opacity alone. They still take clicks, so
    // a card can be chosen before it is enabled. Multiplying by the current alpha preserves any
    // dimming already in force.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (enabled ? 1.0f : 0.4f));
    // Fifteen squares have 14 gaps of 4, which is the 56. A width of 272 gives squares of 14.4,
    // and from 326 up they stay at 18. A width of 56 or less gives no positive size, and the loop
    // draws nothing.
    const float b = std::min(18.0f, (ImGui::GetContentRegionAvail().x - 56.0f) / 15.0f);
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int j = 0; j < 15 && b > 0.0f; ++j) {
        const ImVec2 p0(a.x + float(j) * (b + 4.0f), a.y), p1(p0.x + b, p0.y + b);
        // Bit j of the mask is block j, with the lowest bit leftmost.
        dl->AddRectFilled(p0, p1, ImGui::GetColorU32(col(th, (mask >> j) & 1 ? TH_ACCENT_STRONG : TH_BUTTON)), 3.0f);
        dl->AddRect(p0, p1, ImGui::GetColorU32(col(th, TH_BORDER)), 3.0f, 0, 1.0f);
    }
    // Draw-list shapes do not move the cursor, so this reserves the strip's area; without it the
    // buttons would land on the blocks.
    ImGui::Dummy(ImVec2(15.0f * ImMax(b, 0.0f) + 56.0f, ImMax(b, 0.0f)));
    // In a filling tile the gap takes all the height left but the 32 of the buttons, which puts
    // them at the bottom edge.
    spacer(fill ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32.0f) : 16.0f);
    const float g = panel::small_gap(th);
    const float bw = (ImGui::GetContentRegionAvail().x - g) / 2.0f;
    if (ImGui::Button(tr("Browse"), ImVec2(bw, 32.0f)))
        ui_pick_file(m, "Select memory card image", {"*.mcd", "*.mcr", "*.mc"}, "PS1 memory card (.mcd .mcr .mc)",
                     [m, s](const char* p) {
                         // No path means nothing was chosen, and the card and any earlier message
                         // stay as they are.
                         if (!p) return;
                         launcher_model_set_memcard_path(m, s, p);
                         // The message came from a failed attempt to create a card in this slot
                         // and no longer applies once another card is chosen.
                         s_card_error[s].clear();
                     });
    ImGui::SameLine(0.0f, g);
    if (ImGui::Button(tr("New"), ImVec2(bw, 32.0f))) {
        PickRequest r;
        r.kind = PICK_SAVE;
        r.title = "Create new memory card";
        r.filters = {"*.mcd", "*.mcr", "*.mc"};
        r.filter_label = "PS1 memory card (.mcd)";
        // Creation goes through memcard_new_at rather than straight to the model, so a failure
        // leaves a message for this tile to show.
        r.on_pick = [m, s](const char* p) {
            if (p) memcard_new_at(m, s, p);
        };
        ui_pick(m, std::move(r));
    }
    ImGui::PopStyleVar();
    // Drawn after the alpha is restored, so the warning is readable on a disabled card too.
    if (!s_card_error[s].empty()) panel::wrapped_in(th, TH_WARNING, s_card_error[s].c_str(), ImGui::GetContentRegionAvail().x);
    ImGui::PopID();
}

void draw_quick_mods(LauncherModel* m) {
    eyebrow_tracked(tr("Quick Mods"));
    const VivovaLauncherCModProvider* p = provider_of(m);
    // The provider's callbacks are optional pointers; if one used here is null, the tile shows its
    // heading alone.
    if (!p || !p->feature_count || !p->feature_get || !p->feature_enable) return;
    std::vector<ModFeatureListItem> items;
    const int n = p->feature_count(p->user_data);
    for (int i = 0; i < n; ++i) {
        ModFeatureListItem it{};
        // The provider's own index is stored with the item, since sorting and skipped entries
        // break the link between list position and index.
        it.index = i;
        if (!p->feature_get(p->user_data, i, &it.feature)) continue;
        if (!it.feature.quick_visible || !launcher_mod_feature_listed(p, &it.feature)) continue;
        items.push_back(it);
    }
    // A stable sort keeps features that compare equal in the provider's order, so they don't swap
    // places from one draw to the next.
    std::stable_sort(items.begin(), items.end(), mod_feature_less);
    const bool usable = launcher_model_can_open_mods(m);
    ImGui::BeginChild("##quick_mod_list", ImVec2(0.0f, 0.0f), false);
    ImGui::BeginDisabled(!usable);
    for (const ModFeatureListItem& it : items) {
        const VivovaLauncherCModFeature& f = it.feature;
        // The checkboxes share one label, so the package and feature ids together tell them apart;
        // a feature id alone could repeat in another package.
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        bool on = f.enabled != 0;
        bool changed = ImGui::Checkbox("##enabled", &on);
        bool hovered = ImGui::IsItemHovered();
        ImGui::SameLine();
        ImGui::TextWrapped("%s", f.name);
        hovered = hovered || ImGui::IsItemHovered();
        // The name is plain text beside the checkbox, so a click on it is turned into a toggle
        // here. The new value is the opposite of the stored state, the same as a click on the box
        // would give.
        if (ImGui::IsItemClicked()) {
            on = !(f.enabled != 0);
            changed = true;
        }
        if (changed) change_mod_feature(m, f, on);
        if (hovered) {
            // The feature's own diagnostic takes precedence over the general mods message; with
            // neither there is no tooltip.
            const char* tip = f.has_diagnostics ? f.diagnostic : (m->mods_message[0] ? m->mods_message : nullptr);
            if (tip) ImGui::SetTooltip("%s", tip);
        }
        ImGui::PopID();
        ImGui::PopID();
    }
    ImGui::EndDisabled();
    ImGui::EndChild();
}

}  // namespace

// A named path is enough: the row is offered before the file exists, which is when Import is
// needed.
bool save_row_sram_offered(const LauncherModel* m) { return m && !empty(m->battery_save_path); }
bool save_row_password_present(const LauncherModel* m) {
    return m && (!empty(m->password_text_path) || !empty(m->password_save_path));
}

TpakCartInfo tpak_cart_info(const LauncherModel* m, int port) {
    TpakCartInfo c{};
    // An out-of-range port gives the zeroed record, whose strings are empty, so callers need no
    // separate check before reading them.
    if (!m || port < 0 || port > 3) return c;
    std::memcpy(&c, m->tpak_info[port].bytes, sizeof c);
    // The bytes may fill a text field to its end, so the last byte of each is forced to zero
    // before anything prints it.
    c.title[sizeof c.title - 1] = c.code[sizeof c.code - 1] = c.id[sizeof c.id - 1] = '\0';
    return c;
}

// Returns the longest start of the text that fits `room` with an ellipsis after it. If each
// character and the ellipsis measure 10, "save.srm" in a room of 60 keeps five characters,
// "save.", plus the ellipsis.
std::string elide_right(const char* text, float room, const std::function<float(const char*)>& width) {
    const std::string s = text ? text : "";
    // This is also the result when not even the first character fits, or the text is empty or
    // null, so it can be wider than the room.
    std::string best = kEllipsis;
    for (size_t cut = 1; cut <= s.size(); ++cut) {
        // A byte of the form 10xxxxxx continues a UTF-8 character, and cutting before it would
        // split that character. For the bytes C3 A9, cut 1 is skipped because A9 & C0 is 80, and
        // cut 2 is tried.
        if (cut < s.size() && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) continue;
        const std::string t = s.substr(0, cut) + kEllipsis;
        // Stopping at the first overflow assumes that a longer start is never narrower.
        if (width(t.c_str()) > room) break;
        best = t;
    }
    return best;
}

// An unknown slot gives an empty string, not null. The pointer leads into the slot's string, so it
// must not be kept past the next change to that message.
const char* memcard_new_error(int slot) { return slot == 0 || slot == 1 ? s_card_error[slot].c_str() : ""; }

void memcard_new_at(LauncherModel* m, int slot, const char* path) {
    if (!m || slot < 0 || slot > 1 || empty(path)) return;
    struct stat st {};
    // Checked before the creation call, because afterwards a file there could no longer be told
    // from one that was there already. lstat does not follow links, so a link whose target is gone
    // also counts as existing.
    const bool existed = ::lstat(path, &st) == 0;
    if (launcher_model_new_memcard(m, slot, path) != -1) {
        s_card_error[slot].clear();
        return;
    }
    char why[320];
    // A failed creation where something already stood is worded as a name clash; other failures
    // get the general message.
    if (existed)
        std::snprintf(why, sizeof why, "%s already exists and was left as it was. Choose a new file name for a new card.",
                      panel::base_name(path));
    else
        std::snprintf(why, sizeof why, "Could not create the memory card %s.", panel::base_name(path));
    s_card_error[slot] = why;
}

// Drops an unfinished password edit and both card messages, so none of them carries over to
// whatever is shown next.
void panel_save_reset(void) {
    s_pw_editing = false;
    s_pw_buf[0] = '\0';
    s_card_error[0].clear();
    s_card_error[1].clear();
    g_save_fill_h = false;
}

void draw_save_row(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    const bool sram = save_row_sram_offered(m);
    if (save_row_password_present(m)) {
        draw_password_row(m, th);
        // With both kinds of save the password row comes first and a small gap separates the two;
        // without a battery save no trailing gap is left.
        if (!sram) return;
        spacer(4.0f);
    }
    if (sram) draw_battery_row(m, th);
}

void panel_save_draw(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    // A missing profile counts as kind 0 and takes the plain save row, so the code past this
    // branch can use the profile unchecked.
    const int kind = m->profile ? m->profile->save_slots : 0;
    if (kind != 2) {
        panel::begin_fit_child("save", 0.0f, true);
        eyebrow_tracked(tr("SAVES"));
        draw_save_row(m, th);
        panel::end_fit_child();
        g_save_fill_h = false;
        return;
    }
    // The count is 1 or 2, which keeps the tile index inside s_card_error; the quick mods tile
    // comes after the cards and uses no slot.
    const int cards = memcard_card_count(m->profile->save_slots_shown);
    const int tiles = cards + (m->quick_mods_offered ? 1 : 0);
    const float g = panel::small_gap(th);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const TileLayout lay = save_tile_layout(avail.x, g, tiles);
    // Filling needs both the request in g_save_fill_h and more than 180 of height; in less room
    // the tiles fall back to their fixed layout.
    const bool fill = avail.y > 180.0f && g_save_fill_h;
    // The flag holds the actual decision while the tiles are drawn and is cleared at the end, so a
    // request lasts for one draw and has to be made again for the next.
    g_save_fill_h = fill;
    char outer[16], inner[16];
    for (int i = 0; i < tiles; ++i) {
        // Three tiles at two per row: tile 1 joins tile 0's line, and tile 2 starts a new row
        // after a gap.
        if (i % lay.per_row != 0)
            ImGui::SameLine(0.0f, g);
        else if (i > 0)
            spacer(g);
        std::snprintf(outer, sizeof outer, "mcc%d", i);
        std::snprintf(inner, sizeof inner, "mcp%d", i);
        if (i < cards) {
            if (fill) {
                panel::begin_clear_child(outer, ImVec2(lay.tile_w, 0.0f));
                ImGui::BeginChild(inner, ImVec2(0.0f, 0.0f), true, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
                draw_memcard_tile(m, th, i, true);
                ImGui::EndChild();
                ImGui::EndChild();
            } else {
                // The clear background is meant for the outer child alone, so it is popped before
                // the inner one begins; otherwise the bordered card would be transparent too.
                ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
                panel::begin_fit_child(outer, lay.tile_w, false);
                ImGui::PopStyleColor();
                panel::begin_fit_child(inner, 0.0f, true);
                draw_memcard_tile(m, th, i, false);
                panel::end_fit_child();
                panel::end_fit_child();
            }
        } else {
            // The quick mods tile has a fixed height of 250 in both layouts, because its list
            // scrolls inside instead of growing the tile.
            panel::begin_clear_child(outer, ImVec2(lay.tile_w, 250.0f));
            ImGui::BeginChild(inner, ImVec2(0.0f, 0.0f), true);
            draw_quick_mods(m);
            ImGui::EndChild();
            ImGui::EndChild();
        }
    }
    g_save_fill_h = false;
}

void pak_kind_picker(LauncherModel* m, int port, float width) {
    if (!m) return;
    ImGui::PushID("pak");
    const bool on = launcher_model_tpak_enabled(m, port) != 0;
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##pakkind", tr(on ? "Transfer Pak" : "None"))) {
        // The model offers a toggle, not a setter, so picking the entry that is already current
        // must do nothing; without the `on` test it would switch the pak off or on.
        if (ImGui::Selectable(tr("None"), !on) && on) launcher_model_toggle_tpak(m, port);
        if (ImGui::Selectable(tr("Transfer Pak"), on) && !on) launcher_model_toggle_tpak(m, port);
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

void pak_body_transfer(LauncherModel* m, const LauncherTheme& th, int port) {
    if (!m || port < 0 || port > 3) return;
    const ImVec2 o = ImGui::GetCursorPos();
    // The body is at most 420 wide, and the text column T is what remains right of the 100-wide
    // picture column, at least 80: a width of 360 gives 260.
    const float B = std::min(420.0f, ImGui::GetContentRegionAvail().x);
    const float T = std::max(80.0f, B - 100.0f);
    const char* cart = m->settings.tpak_rom_path[port];
    const bool has_cart = cart[0] != '\0';
    const bool valid = m->tpak_info_valid[port];
    const TpakCartInfo info = tpak_cart_info(m, port);
    auto image = [](const LauncherTexture& t, float w, float h) {
        if (!panel::loaded(t)) {
            ImGui::Dummy(ImVec2(w, h));
            return;
        }
        ImGui::Image(panel::texture_id(t), panel::fit(t, w, h));
    };
    image(g_view_textures.tpak, 88.0f, 112.0f);
    ImGui::SetCursorPos(ImVec2(o.x + 100.0f, o.y));
    // Colours 1 to 4 select their own cartridge picture. An empty slot, an unread cartridge or any
    // other value uses 0, which keeps the index inside the range the pictures cover.
    const int c = has_cart && valid && info.colour >= 1 && info.colour <= 4 ? info.colour : 0;
    image(g_view_textures.cart[c], 28.0f, 28.0f);
    ImGui::SetCursorPos(ImVec2(o.x + 132.0f, o.y + 2.0f));
    char line[256], cut[256];
    // The title read from the cartridge is preferred; a file name stands in when the info is not
    // valid or the title is blank.
    if (has_cart)
        std::snprintf(line, sizeof line, "%s", valid && info.title[0] ? info.title : panel::base_name(cart));
    else
        std::snprintf(line, sizeof line, "%s", tr("Empty"));
    // The text starts 32 right of the column's edge, past the small cartridge picture, so that
    // much comes off its width.
    panel::text_in(th, has_cart ? TH_TEXT : TH_DIM, elide_left(line, T - 32.0f, cut, sizeof cut));
    ImGui::SetCursorPos(ImVec2(o.x + 132.0f, o.y + 2.0f + ImGui::GetTextLineHeight() + 4.0f));
    if (!has_cart)
        std::snprintf(line, sizeof line, "%s", tr("No cartridge"));
    else if (valid && info.code[0] && info.id[0])
        std::snprintf(line, sizeof line, "%s  \xC2\xB7  ID %s", info.code, info.id);
    else if (valid && info.code[0])
        std::snprintf(line, sizeof line, "%s", info.code);
    else
        std::snprintf(line, sizeof line, "%s", tr("No save data"));
    panel::text_in(th, TH_DIM, elide_left(line, T - 32.0f, cut, sizeof cut));
    ImGui::SetCursorPos(ImVec2(o.x + 100.0f, o.y + 48.0f));
    if (ImGui::Button(tr(has_cart ? "Change cartridge..." : "Insert cartridge..."), ImVec2(T, 30.0f)))
        ui_pick_file(m, "Select Game Boy cartridge", {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                     [m, port](const char* p) {
                         if (p) launcher_model_set_tpak_rom(m, port, p);
                     });
    if (has_cart) {
        ImGui::SetCursorPos(ImVec2(o.x + 100.0f, o.y + 80.0f));
        if (ImGui::Button(tr("Remove"), ImVec2(T, 26.0f))) {
            launcher_model_clear_tpak(m, port);
            // The pak stays inserted without a cartridge.
            if (!launcher_model_tpak_enabled(m, port)) launcher_model_toggle_tpak(m, port);
        }
    }
    // The cursor goes below the 112-high picture whether or not Remove was drawn, so the upper
    // part has the same height with and without a cartridge.
    ImGui::SetCursorPos(ImVec2(o.x, o.y + 122.0f));
    if (!has_cart) return;
    panel::text_in(th, TH_DIM, tr("Battery save"));
    const char* save = m->settings.tpak_save_path[port];
    // An empty path stands for the default save, and the Use default button goes back to it by
    // setting the path to "".
    std::snprintf(line, sizeof line, "%s", save[0] ? panel::base_name(save) : tr("Default (runtime chooses)"));
    ImGui::TextUnformatted(elide_left(line, B, cut, sizeof cut));
    const float g = panel::small_gap(th);
    const float bw = (B - g) / 2.0f;
    if (ImGui::Button(tr("Browse save..."), ImVec2(bw, 26.0f)))
        ui_pick_file(m, "Select battery save", {"*.srm"}, "Game Boy battery save (.srm)", [m, port](const char* p) {
            if (p) launcher_model_set_tpak_save(m, port, p);
        });
    ImGui::SameLine(0.0f, g);
    if (ImGui::Button(tr("Use default"), ImVec2(bw, 26.0f))) launcher_model_set_tpak_save(m, port, "");
}

void draw_pak_card(LauncherModel* m, const LauncherTheme& th, int port, float width) {
    if (!m) return;
    ImGui::PushID(port);
    char outer[16], inner[16], title[96];
    std::snprintf(outer, sizeof outer, "pk%d", port);
    std::snprintf(inner, sizeof inner, "pak%d", port);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    panel::begin_fit_child(outer, width, false);
    ImGui::PopStyleColor();
    panel::begin_fit_child(inner, 0.0f, true);
    const bool on = launcher_model_tpak_enabled(m, port) != 0;
    std::snprintf(title, sizeof title, "%s %d - %s", tr("PLAYER"), port + 1, tr(on ? "Transfer Pak" : "None"));
    // Only ASCII letters are raised, so the bytes of a translated title's UTF-8 characters pass
    // through unchanged.
    for (char* c = title; *c; ++c)
        if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
    eyebrow_tracked(title);
    if (on) pak_body_transfer(m, th, port);
    panel::end_fit_child();
    panel::end_fit_child();
    ImGui::PopID();
}

void panel_tpak_draw(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    int ports[4], n = 0;
    // The array holds four ports, so the model's count is capped at that; a count of zero or less
    // leaves the list empty and nothing is drawn.
    const int count = std::min(launcher_model_pak_ports(m), 4);
    for (int p = 0; p < count; ++p)
        if (launcher_model_tpak_enabled(m, p)) ports[n++] = p;
    if (n == 0) return;
    const float g = panel::panel_gap(th);
    // The cards share the row's width by the number of enabled ports, not the number of ports: two
    // cards in 940 with gap 12 are 464 wide each.
    const PakLayout lay = pak_card_layout(ImGui::GetContentRegionAvail().x, g, n);
    for (int i = 0; i < n; ++i) {
        if (i % lay.per_row != 0)
            ImGui::SameLine(0.0f, g);
        else if (i > 0)
            spacer(g);
        // The card gets the port number and not the position in the row, so with ports 0 and 2
        // enabled the second card is headed player 3.
        draw_pak_card(m, th, ports[i], lay.card_w);
    }
}
