// The game card: which image the launcher will start and whether it is the
// right one. Also the last step before a launch hands the game to the host
// (the synchronous mod commit and the BIOS check), and the cover gallery's
// release at the end of a run.
#include "launcher/views/dashboard/panel_game.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "launcher/model/model_rom_patch.h"
#include "launcher/model/model_setup.h"
#include "launcher/platform/launcher_pickers.h"
#include "launcher/views/dashboard/artwork_catalog.h"
#include "launcher/views/dashboard/panel_common.h"
#include "launcher/views/dashboard/panel_layout.h"
#include "launcher/views/dashboard/panel_save.h"
#include "launcher/views/files/launcher_pick.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/mods/mod_features.h"

using panel::col;
using panel::empty;
using panel::spacer;
using panel::tr;

namespace {

constexpr const char kDash[] = "\xE2\x80\x94";  // U+2014

// Replacements for the texture loader and its release; null selects the launcher's own functions.
// A texture is released by whichever function is set at that moment, so swap the two together and
// while the gallery is empty.
GalleryLoadFn s_load = nullptr;
GalleryFreeFn s_free = nullptr;

LauncherTexture* load_texture(LauncherTexture* t, const char* path) {
    return s_load ? s_load(t, path) : launcher_texture_load(t, path);
}
void free_texture(LauncherTexture* t) {
    if (s_free)
        s_free(t);
    else
        launcher_texture_free(t);
}

bool disc_mode(const LauncherModel* m) { return m->profile && m->profile->disc_based; }
const char* noun(const LauncherModel* m) { return empty(m->media_noun) ? "ROM" : m->media_noun; }
bool several_discs(LauncherModel* m) { return launcher_model_disc_count(m) >= 2; }
bool bios_notice(const LauncherModel* m) { return !empty(m->bios_required_name) && launcher_model_bios_missing(m); }
// The same test, negated, lets draw_image_selection return before its built-in picker button, so
// the cover's reserve and the extra rows follow one condition.
bool picker_notice() { return g_native_picker_failed || !launcher_native_file_picker_available(); }

float wrapped_height(const char* text, float width) {
    return ImGui::CalcTextSize(text, nullptr, false, width).y;
}

// The cover is drawn first, yet its height depends on what comes below it. The fields filled here
// repeat the conditions under which the later blocks appear, so a block added below the cover
// needs its counterpart here. w must be the width the messages are drawn at, because their wrapped
// height is measured with it.
float cover_height(LauncherModel* m, float w) {
    GameCoverRoom r;
    r.disc_mode = disc_mode(m);
    r.several_discs = several_discs(m);
    r.sram_offered = save_row_sram_offered(m);
    r.password_store = save_row_password_present(m);
    r.bios_missing = bios_notice(m);
    r.msu1_offer = m->msu1_patch_pending;
    r.picker_notice = picker_notice();
    if (m->job_message[0]) r.error_height = wrapped_height(m->job_message, w) + ImGui::GetStyle().ItemSpacing.y;
    if (m->verdict_message[0]) r.detail_height = wrapped_height(m->verdict_message, w) + 40.0f;
    return game_cover_height(g_game_visible_h, ImGui::GetStyle().WindowPadding.y, game_cover_reserve(r));
}

// The image fitted into w x h, centred in w, as a button; true on a click.
bool fitted_image_button(const LauncherTexture& t, float w, float h, const char* id) {
    // A 600 x 800 picture in a 300 x 200 area is scaled by min(0.5, 0.25) to 150 x 200 and starts
    // 75 to the right.
    ImVec2 size = panel::fit(t, w, h);
    // ImGui's InvisibleButton asserts on a zero size, so a picture without usable dimensions still
    // gets a clickable area: 200 x 200 for a 300 x 200 box.
    if (size.x < 1.0f || size.y < 1.0f) size = ImVec2(ImMin(w, h), h);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 p0(at.x + (w - size.x) * 0.5f, at.y);
    ImGui::SetCursorScreenPos(p0);
    const bool clicked = ImGui::InvisibleButton(id, size);
    if (panel::loaded(t))
        ImGui::GetWindowDrawList()->AddImage(panel::texture_id(t), p0, ImVec2(p0.x + size.x, p0.y + size.y));
    return clicked;
}

// Runs in every frame that draws the gallery, open or not, because a modal must be submitted each
// frame to stay up. The title doubles as the popup's ID and has to match the OpenPopup call in
// draw_artwork_gallery, at the same ID stack level.
void draw_cover_modal(const LauncherTexture& shown) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The size is applied only as the popup appears, so a size the user drags it to stays while it
    // is open.
    ImGui::SetNextWindowSize(ImVec2(display.x * 0.80f, display.y * 0.85f), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(tr("Cover gallery"), nullptr, ImGuiWindowFlags_NoSavedSettings)) {
        // BeginPopupModal returns false when the popup is closed by any route, so the flag is
        // brought back in line here. EndPopup must not be called on this path.
        g_artwork.open = false;
        return;
    }
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // Two rows are held back below the picture, which leaves room for the Close button.
    const float h = ImMax(1.0f, avail.y - 2.0f * ImGui::GetFrameHeightWithSpacing());
    fitted_image_button(shown, ImMax(1.0f, avail.x), h, "##large_cover");
    if (ImGui::Button(tr("Close"))) {
        g_artwork.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void draw_headline(LauncherModel* m, const LauncherTheme& th, float w) {
    char headline[64];
    launcher_model_rom_headline(m, headline, sizeof headline);
    const bool verified = launcher_model_rom_verified(m);
    const float line = ImGui::GetTextLineHeight();
    // The mark is counted as one line height wide. With a 16 pixel line and 120 pixels of text the
    // row is 142, so a width of 300 indents it by 79. A row wider than w starts at the left edge.
    const float row = line + 6.0f + ImGui::CalcTextSize(headline).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImMax(0.0f, (w - row) * 0.5f));
    state_mark(verified, th);
    ImGui::SameLine(0.0f, 6.0f);
    panel::text_in(th, verified ? TH_SUCCESS : TH_WARNING, headline);
    if (m->verdict_message[0]) {
        spacer(4.0f);
        panel::wrapped_in(th, TH_DIM, m->verdict_message, w);
        if (ImGui::SmallButton(tr("Copy details"))) {
            char report[2048];
            launcher_model_rom_report(m, report, sizeof report);
            ImGui::SetClipboardText(report);
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Copy this file's checksums and the required ROM"));
    }
}

void draw_meta(LauncherModel* m, const LauncherTheme& th) {
    spacer(10.0f);
    if (ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76.0f);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        // Labels are translated here and values are shown as they come. TextUnformatted keeps a
        // percent sign in a path from being read as a format.
        auto row = [&](const char* label, const char* value) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            panel::text_in(th, TH_DIM, tr(label));
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(value);
        };
        // In disc mode the verdict checklist has its own Region row, so this one is left to
        // cartridge games.
        if (!disc_mode(m) && !empty(m->region)) row("Region", m->region);
        row("File", m->image_path);
        ImGui::EndTable();
    }
    spacer(12.0f);
}

using Patterns = GameImagePatterns;
// The model's own list takes precedence over the profile's. Only the profile brings a filter
// label, so with the model's list the label keeps its default, and with neither list the whole
// result does.
Patterns image_patterns(const LauncherModel* m) {
    Patterns p;
    if (m->game_images && m->game_image_count >= 1) {
        p.list = m->game_images;
        p.count = m->game_image_count;
    } else if (m->profile && m->profile->image_patterns) {
        p.list = m->profile->image_patterns;
        p.count = m->profile->image_pattern_count;
        p.label = m->profile->image_filter_label;
    }
    return p;
}

void draw_image_selection(LauncherModel* m, const LauncherTheme& th, float w) {
    // A locked image gets the explanation alone: neither picker button is drawn, so this card
    // offers no way to change it.
    if (m->image_locked) {
        ImGui::TextDisabled("%s",
                            tr("This disc was chosen before the game started. To change it, quit and start again."));
        return;
    }
    const char* n = tr(noun(m));
    const int disc = launcher_model_disc_number(m, launcher_model_disc_selected(m));
    // The number appears only with two or more discs and a disc number of at least 1, as in
    // "Browse For Disc 2"; otherwise the label ends at the noun.
    const bool numbered = several_discs(m) && disc >= 1;
    char label[48], title[64];
    if (numbered) {
        std::snprintf(label, sizeof label, "%s %s %d", tr("Browse For"), n, disc);
        std::snprintf(title, sizeof title, "Select %s %d", n, disc);
    } else {
        std::snprintf(label, sizeof label, "%s %s", tr("Browse For"), n);
        std::snprintf(title, sizeof title, "Select %s", n);
    }
    const Patterns p = image_patterns(m);
    if (ImGui::Button(label, ImVec2(w, 34.0f))) request_rom_picker(m, title, p.list, p.count, p.label, false);
    // Read after the button above, so a failure recorded during that click already brings up the
    // fallback in this frame.
    const bool failed = g_native_picker_failed;
    if (!failed && launcher_native_file_picker_available()) return;
    panel::text_in(th, TH_DIM,
                   tr(failed ? "The desktop file picker could not run." : "No desktop file picker (zenity/kdialog) found."));
    char builtin[64];
    std::snprintf(builtin, sizeof builtin, "%s %s%s", tr("Browse For"), n, tr(" (built-in)"));
    if (ImGui::Button(builtin, ImVec2(w, 28.0f))) {
        char plain[64];
        std::snprintf(plain, sizeof plain, "Select %s", n);
        PickRequest r = rom_pick_request(m, plain, p.list, p.count, p.label, false);
        // The callback keeps the bare model pointer, so the model must outlive the open picker. A
        // null path leaves the current image as it is.
        r.on_pick = [m](const char* path) {
            if (path) launcher_model_set_rom(m, path);
        };
        open_builtin_picker(m, std::move(r));
    }
}

void draw_notices(LauncherModel* m, const LauncherTheme& th, float w) {
    // These blocks are independent and can all show at once, in this order: BIOS, job message,
    // MSU-1 offer, save row.
    if (bios_notice(m)) {
        spacer(10.0f);
        char need[192];
        std::snprintf(need, sizeof need, "%s %s", m->bios_required_name, tr("required"));
        panel::wrapped_in(th, TH_WARNING, need, w);
        if (m->bios_status[0]) panel::wrapped_in(th, TH_DIM, m->bios_status, w);
        panel::wrapped_in(th, TH_DIM, tr("Select it in Settings > System."), w);
    }
    if (m->job_message[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, col(th, TH_WARNING));
        ImGui::TextWrapped("%s", m->job_message);
        ImGui::PopStyleColor();
    }
    if (m->msu1_patch_pending) {
        spacer(10.0f);
        // Both colours are pushed before the child begins and popped after it ends. ImGui checks
        // its style stacks per window, so the pop must not move inside the block.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, col(th, TH_PANEL));
        ImGui::PushStyleColor(ImGuiCol_Border, col(th, TH_WARNING));
        panel::begin_fit_child("msu1_patch_block", w, true, ImGuiWindowFlags_NoScrollWithMouse);
        panel::text_in(th, TH_WARNING, tr("MSU-1 patch available"));
        // The model's note replaces the built-in question when it has one; either text goes
        // through translation.
        const char* prompt = empty(m->msu1_patch_note) ? "An MSU-1 patch exists for this game. Patch a copy beside "
                                                         "your ROM (the original is never modified)?"
                                                       : m->msu1_patch_note;
        ImGui::PushStyleColor(ImGuiCol_Text, col(th, TH_DIM));
        ImGui::TextWrapped("%s", tr(prompt));
        ImGui::PopStyleColor();
        spacer(8.0f);
        if (ImGui::Button(tr("Patch ROM"), ImVec2(-1.0f, 32.0f))) launcher_model_apply_msu1_patch(m);
        spacer(panel::smallest_gap(th));
        if (ImGui::Button(tr("Skip (Play Unpatched)"), ImVec2(-1.0f, 32.0f))) launcher_model_skip_msu1_patch(m);
        panel::end_fit_child();
        ImGui::PopStyleColor(2);
    }
    // The same two conditions feed cover_height, so the cover gives up room exactly when the save
    // row is drawn.
    if (save_row_sram_offered(m) || save_row_password_present(m)) {
        spacer(8.0f);
        const ImVec2 a = ImGui::GetCursorScreenPos();
        // A draw list line takes no space in the layout; the one pixel Dummy after it moves the
        // cursor on.
        ImGui::GetWindowDrawList()->AddLine(a, ImVec2(a.x + w, a.y), ImGui::GetColorU32(col(th, TH_BORDER)));
        ImGui::Dummy(ImVec2(w, 1.0f));
        spacer(6.0f);
        draw_save_row(m, th);
    }
}

}  // namespace

GameImagePatterns game_image_patterns(const LauncherModel* m) { return image_patterns(m); }

void artwork_gallery_set_textures_for_test(GalleryLoadFn load, GalleryFreeFn release) {
    s_load = load;
    s_free = release;
}

void artwork_gallery_refresh(const LauncherModel* m) {
    ArtworkGallery& g = g_artwork;
    // Called on every draw, so an unchanged serial must return at once. Pictures added to the
    // folder meanwhile are not noticed until the key changes or the gallery is cleared.
    if (!m || g.key == m->disc_serial) return;
    g.clear();
    // The key is set before the scan, so a game without artwork is scanned once and not on every
    // frame.
    g.key = m->disc_serial;
    const std::filesystem::path root = !empty(m->artwork_dir) ? std::filesystem::path(m->artwork_dir)
                                                               : launcher_artwork::root(asset(""));
    for (const std::filesystem::path& p : launcher_artwork::scan(root, g.key).images) g.paths.push_back(p.string());
    uint64_t used = 0;
    for (const std::string& path : g.paths) {
        LauncherTexture t{};
        load_texture(&t, path.c_str());
        if (!t.id) continue;  // unreadable: left out
        // Widened before multiplying: 70000 x 70000 is 4.9 billion pixels, more than 32 bits hold.
        // Negative sizes count as zero.
        const uint64_t px = uint64_t(t.width > 0 ? t.width : 0) * uint64_t(t.height > 0 ? t.height : 0);
        // The pair stands for what is already kept and this candidate; element 1 is the answer for
        // the candidate. The size is known only after loading, so a refused picture is released at
        // once, and the loop goes on to give later, smaller ones their turn.
        if (!gallery_budget_keep({used, px})[1]) {
            free_texture(&t);
            continue;
        }
        used += px;
        // From here the gallery owns the texture, and clear() releases it. textures can be shorter
        // than paths, so index counts textures and must not be used on paths.
        g.textures.push_back(t);
    }
}

void draw_artwork_gallery(LauncherModel* m, const LauncherTheme& th, float w, float h) {
    (void)th;
    artwork_gallery_refresh(m);
    ArtworkGallery& g = g_artwork;
    // With neither gallery pictures nor box art, an empty texture is passed for the cover and the
    // function ends before any button or modal. Note that hero_boxart_centered takes the height
    // before the width.
    if (g.textures.empty() && !panel::loaded(g_view_textures.boxart)) {
        hero_boxart_centered(LauncherTexture{}, h, w);
        ImGui::TextDisabled("%s", tr("No readable cover images in this folder."));
        return;
    }
    const size_t count = g.textures.size();
    // Guards the element access below, since the index may stem from a longer list.
    if (count && g.index >= count) g.index = 0;
    const LauncherTexture& shown = count ? g.textures[g.index] : g_view_textures.boxart;
    // Arrows need room on both sides: with a 20 pixel frame height the margin is 24, which leaves
    // 252 of a 300 pixel width for the picture. A single picture uses the full width.
    const float margin = count >= 2 ? ImGui::GetFrameHeight() + 4.0f : 0.0f;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(top.x + margin, top.y));
    if (fitted_image_button(shown, ImMax(1.0f, w - 2.0f * margin), h, "##enlarge_cover")) {
        g.open = true;
        ImGui::OpenPopup(tr("Cover gallery"));
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Click to enlarge"));
    // Still refers to the picture button, so it has to be read before the arrows become the last
    // item.
    const float box_h = ImGui::GetItemRectSize().y;
    const ImVec2 after = ImGui::GetCursorScreenPos();
    if (count >= 2) {
        const float y = top.y + (box_h - ImGui::GetFrameHeight()) * 0.5f;
        ImGui::SetCursorScreenPos(ImVec2(top.x, y));
        // The index is unsigned, so count is added before subtracting: from 0 of 3 this gives (0 +
        // 3 - 1) % 3 = 2. The other arrow wraps from 2 to 0.
        if (ImGui::ArrowButton("##cover_previous", ImGuiDir_Left)) g.index = (g.index + count - 1) % count;
        ImGui::SetCursorScreenPos(ImVec2(top.x + w - ImGui::GetFrameHeight(), y));
        if (ImGui::ArrowButton("##cover_next", ImGuiDir_Right)) g.index = (g.index + 1) % count;
        // The arrows moved the cursor up beside the picture; this returns it below the picture for
        // the counter.
        ImGui::SetCursorScreenPos(ImVec2(top.x, after.y));
        char counter[32];
        std::snprintf(counter, sizeof counter, "%u / %u", unsigned(g.index + 1), unsigned(count));
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImMax(0.0f, (w - ImGui::CalcTextSize(counter).x) * 0.5f));
        ImGui::TextDisabled("%s", counter);
    } else {
        ImGui::SetCursorScreenPos(ImVec2(top.x, after.y));
        ImGui::Dummy(ImVec2(w, 0.0f));
    }
    // The picture is looked up again because an arrow click above may have changed the index after
    // shown was bound.
    draw_cover_modal(count ? g.textures[g.index] : g_view_textures.boxart);
}

// Draws the verdict line, then the disc choice when there is one to make, then the checklist. The
// line's text, icon and colour are picked together, so a new verdict value needs all three;
// without a selected image the defaults stand whatever the stored verdict says.
void draw_verdict_block(LauncherModel* m, const LauncherTheme& th, float width) {
    if (!m) return;
    const char* text = "No disc selected";
    const LauncherTexture* icon = &g_view_textures.verdict_none;
    ImVec4 colour = col(th, TH_DIM);
    if (m->image_selected) {
        switch (m->disc_verdict) {
        case 1: text = "Disc verified", icon = &g_view_textures.verdict_ok, colour = col(th, TH_SUCCESS); break;
        case 2:
            text = "Disc verified (warnings)", icon = &g_view_textures.verdict_warn, colour = col(th, TH_WARNING);
            break;
        case 3:
            text = "Disc verification failed", icon = &g_view_textures.verdict_bad,
            colour = ImVec4(0.945f, 0.322f, 0.322f, 1.0f);
            break;
        default:
            text = "Disc not recognized", icon = &g_view_textures.verdict_none, colour = col(th, TH_WARNING);
            break;
        }
    }
    text = tr(text);
    const float ih = 1.35f * ImGui::GetTextLineHeight();
    // The icon keeps its aspect: a 20 pixel line gives a height of 27, so a 64 x 32 icon becomes
    // 54 wide. An icon without height counts as square, which also avoids dividing by zero.
    const float iw = icon->height > 0 ? ih * float(icon->width) / float(icon->height) : ih;
    const float row = iw + 6.0f + ImGui::CalcTextSize(text).x;
    const float x0 = ImGui::GetCursorPosX();
    ImGui::SetCursorPosX(x0 + ImMax(0.0f, (width - row) * 0.5f));
    const float y0 = ImGui::GetCursorPosY();
    // Without a loaded icon a selected image gets the drawn mark, positive for verdict 1 only, and
    // no image gets an empty box of the same size.
    if (panel::loaded(*icon)) {
        ImGui::Image(panel::texture_id(*icon), ImVec2(iw, ih));
    } else if (m->image_selected) {
        state_mark(m->disc_verdict == 1, th);
    } else {
        const ImVec2 a = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddRect(a, ImVec2(a.x + iw, a.y + ih), ImGui::GetColorU32(col(th, TH_DIM)));
        ImGui::Dummy(ImVec2(iw, ih));
    }
    ImGui::SameLine(0.0f, 6.0f);
    // Centres the text on the taller icon: 27 against 20 moves it down 3.5 pixels.
    ImGui::SetCursorPosY(y0 + ImMax(0.0f, (ih - ImGui::GetTextLineHeight()) * 0.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    // Moving the text changed where the next line would start, so the cursor is put below the icon
    // at least.
    ImGui::SetCursorPosY(ImMax(ImGui::GetCursorPosY(), y0 + ih + ImGui::GetStyle().ItemSpacing.y));
    spacer(8.0f);

    if (!m->image_locked && several_discs(m)) {
        panel::text_in(th, TH_DIM, tr("Disc Selection"));
        spacer(4.0f);
        const int n = launcher_model_disc_count(m);
        const int sel = launcher_model_disc_selected(m);
        ImGui::SetNextItemWidth(width);
        // A selection outside the list, such as -1, shows an empty preview and asks for no label.
        const char* preview = sel >= 0 && sel < n ? launcher_model_disc_label(m, sel) : "";
        if (ImGui::BeginCombo("##disc_selection", preview ? preview : "")) {
            for (int i = 0; i < n; ++i) {
                // The index in the ID keeps two discs with the same label apart.
                ImGui::PushID(i);
                const char* label = launcher_model_disc_label(m, i);
                // n and sel were read before the list, so the highlight moves to the new disc in
                // the next frame.
                if (ImGui::Selectable(label ? label : "", i == sel)) launcher_model_select_disc(m, i);
                if (i == sel) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        spacer(10.0f);
    }

    const bool sel = m->image_selected;
    const bool netplay = sel && m->netplay_offered;
    const char* netplay_message = m->disc_message;
    if (ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp, ImVec2(width, 0.0f))) {
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed,
                                ImMax(96.0f, ImGui::CalcTextSize(tr("ISO header")).x + 18.0f));
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28.0f);
        if (sel) {
            kv_row("Serial", m->disc_serial[0] ? m->disc_serial : kDash, th, true, m->disc_serial[0] != '\0');
            kv_row("Region", m->disc_version[0] ? m->disc_version : kDash, th, true, m->disc_version[0] != '\0');
            kv_row("ISO header", m->disc_identified ? "OK" : "Mismatch", th, true, m->disc_identified);
        } else {
            kv_row("Serial", kDash, th, false, false);
            kv_row("Region", kDash, th, false, false);
            kv_row("ISO header", kDash, th, false, false);
        }
        // The Tracks row has three outcomes: a match above 0 shows the number, no match with a
        // message shows a dash, and no match without a message leaves the row out.
        if (netplay) {
            char tracks[16];
            std::snprintf(tracks, sizeof tracks, "%d", m->disc_match);
            if (m->disc_match > 0)
                kv_row("Tracks", tracks, th, true, m->disc_examined != 0);
            else if (netplay_message[0])
                kv_row("Tracks", kDash, th, true, m->disc_examined != 0);
        }
        ImGui::EndTable();
    }
    // The full message appears only while disc_examined is 0, whatever the Tracks row shows.
    if (netplay && netplay_message[0] && m->disc_examined == 0) {
        spacer(4.0f);
        panel::wrapped_in(th, TH_WARNING, netplay_message, width);
    }
}

void panel_game_draw(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    // The two kinds of child need different ends: end_fit_child also stores the height and pops
    // the region's ID. The flag is tested again at the bottom, so it must not change in between.
    if (g_game_fill_h)
        ImGui::BeginChild("game", ImVec2(0.0f, 0.0f), true);
    else
        panel::begin_fit_child("game", 0.0f, true);
    const float w = ImGui::GetContentRegionAvail().x;
    // Measured inside the child, because the window padding and wrap width it uses are those of
    // the card.
    const float h = cover_height(m, w);
    // At zero height the cover is left out together with its gap, and the text and buttons move
    // up.
    if (h > 0.0f) {
        if (disc_mode(m))
            draw_artwork_gallery(m, th, w, h);
        else
            hero_boxart_centered(g_view_textures.boxart, h, w);
        spacer(10.0f);
    }
    if (disc_mode(m))
        draw_verdict_block(m, th, w);
    else
        draw_headline(m, th, w);
    draw_meta(m, th);
    draw_image_selection(m, th, w);
    draw_notices(m, th, w);
    if (g_game_fill_h)
        ImGui::EndChild();
    else
        panel::end_fit_child();
}

// True lets the launch go on; false stops it and leaves the reason in mods_message. A null model,
// or a provider without a commit function, does not block the launch.
bool mod_commit_launch(LauncherModel* m) {
    if (!m) return true;
    const auto* provider = static_cast<const VivovaLauncherCModProvider*>(m->mod_provider);
    // The commit runs before the BIOS check and gets the effective ROM path. If it fails, the
    // function returns here and the BIOS status is not refreshed.
    if (provider && provider->commit && !provider->commit(provider->user_data, launcher_model_effective_rom_path(m))) {
        std::snprintf(m->mods_message, sizeof m->mods_message, "%s", mod_error_text(provider));
        return false;
    }
    if (mod_bios_check_applies(m)) {
        // Refreshed first so that bios_ok reflects the state at launch and not an earlier look.
        launcher_model_refresh_bios_status(m);
        if (!m->bios_ok) {
            std::snprintf(m->mods_message, sizeof m->mods_message, "%s", m->bios_status);
            return false;
        }
    }
    return true;
}

void ArtworkGallery::clear() {
    // Textures are released before the vector is emptied, since dropping the entries would lose
    // the handles. With the key emptied as well, the next refresh for a disc with a serial loads
    // its pictures again.
    for (LauncherTexture& t : textures) free_texture(&t);
    textures.clear();
    paths.clear();
    key.clear();
    index = 0;
    open = false;
}
