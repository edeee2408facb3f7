// The setup wizard's helpers: the modal that stands in for it while a setup
// job runs, the disc-set block, its outside links and their addresses.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/model_setup.h"
#include "launcher/views/files/launcher_links.h"
#include "launcher/views/files/launcher_pick.h"
#include "launcher/views/frame/imgui_compat.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/setup/setup_wizard.h"
#include "launcher/views/setup/setup_wizard_internal.h"

namespace {

constexpr const char kProgressPopup[] = "Setup progress";
// Three bytes in UTF-8; setup_status_cut subtracts them from the room its buffer has for text.
constexpr const char kEllipsis[] = "\xE2\x80\xA6";  // U+2026

// The Browse button of the disc rows passes the number of these patterns as a literal 6, so a
// pattern added or removed here needs that count changed too.
const char* const kDiscPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};

SetupLinks s_links{};

// UTF-8 bytes of the form 10xxxxxx continue a character. In E2 80 A6 the first byte masks to C0
// and starts the character, while 80 and A6 both mask to 80.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// "WARNING" counts only at the start of the text, the other two phrases anywhere in it, and all
// three only in exactly this case.
bool status_is_warning(const char* s) {
    return std::strncmp(s, "WARNING", 7) == 0 || std::strstr(s, "Do not close") || std::strstr(s, "DO NOT");
}

}  // namespace

// Formats into a fixed buffer, so text past 1023 bytes is dropped. The result is drawn
// unformatted: a percent sign inside an argument is shown as it is, but `format` itself is a
// printf format, which is why callers hand ready text over through "%s".
void setup_wrapped(const LauncherTheme& th, int index, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ImGui::PushStyleColor(ImGuiCol_Text, setup_colour(th, index));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// Null resets every link to its empty state, and setup_url_link then draws a label without an
// address as disabled text.
void setup_links_configure(const SetupLinks* links) { s_links = links ? *links : SetupLinks{}; }

const SetupLinks& setup_links(void) { return s_links; }

// The hover test must directly follow the link because it asks about the last item drawn. A failed
// open puts its error into job_message, which the wizard pages show in their status lines; without
// a model the error is dropped.
void setup_url_link(const char* label, const char* url, LauncherModel* m) {
    if (!label) return;
    if (!url || !url[0]) {
        ImGui::TextDisabled("%s", label);
        return;
    }
    const bool clicked = vcompat::text_link(label);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", url);
    if (!clicked) return;
    std::string error;
    if (!launcher_open_link(url, LAUNCHER_LINK_WEB, "The link could not be opened.", error) && m)
        std::snprintf(m->job_message, sizeof m->job_message, "%s", error.c_str());
}

// Copies `text` to `out`, shortened with an ellipsis when it would wrap to more than `max_height`.
// Null text counts as empty. A buffer too small for the ellipsis and its terminator gives an empty
// string.
char* setup_status_cut(const char* text, float wrap_width, float max_height, char* out, size_t out_size) {
    if (!out || out_size == 0) return out;
    out[0] = '\0';
    const char* s = text ? text : "";
    const size_t len = std::strlen(s);
    if (ImGui::CalcTextSize(s, s + len, false, wrap_width).y <= max_height) {
        std::snprintf(out, out_size, "%s", s);
        return out;
    }
    // The longest prefix that fits with the ellipsis, by bisection over byte
    // counts; each count moves back to the start of its character.
    const size_t ell = sizeof kEllipsis - 1;
    if (out_size <= ell) return out;
    // A 260-byte buffer leaves 260 - 1 - 3 = 256 bytes for the prefix, so the ellipsis itself is
    // never cut.
    const size_t room = out_size - 1 - ell;
    // For "a" followed by E2 80 A6, a count of 3 moves back to 1, so the character is dropped
    // whole. Reading s[n] at n == len is fine: it is the terminator, which is no continuation
    // byte.
    auto boundary = [s](size_t n) {
        while (n > 0 && is_continuation(static_cast<unsigned char>(s[n]))) --n;
        return n;
    };
    // Uses `out` as scratch space, so after the search it holds the last prefix tried, not the
    // best one; the final snprintf writes the result again.
    auto fits = [&](size_t n) {
        std::snprintf(out, out_size, "%.*s%s", static_cast<int>(n), s, kEllipsis);
        return ImGui::CalcTextSize(out, out + n + ell, false, wrap_width).y <= max_height;
    };
    size_t lo = 0, hi = len < room ? len : room;
    while (lo < hi) {
        // Rounding up keeps the loop moving: with lo 3 and hi 4 this tries 4, where rounding down
        // would try 3 again and never end. A count of 0 is not tested, so the ellipsis alone is
        // the smallest result.
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (fits(boundary(mid)))
            lo = mid;
        else
            hi = mid - 1;
    }
    std::snprintf(out, out_size, "%.*s%s", static_cast<int>(boundary(lo)), s, kEllipsis);
    return out;
}

// Closes a popup from outside its own Begin/End, where CloseCurrentPopup cannot reach it. The ID
// depends on the current window and ID stack, so call this from the scope that opened the popup.
// Popups stacked above it close too.
void setup_close_popup(const char* name) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID id = ImGui::GetID(name);
    for (int n = 0; n < g.OpenPopupStack.Size; ++n)
        if (g.OpenPopupStack[n].PopupId == id) {
            ImGui::ClosePopupToLevel(n, true);
            return;
        }
}

void draw_setup_progress_modal(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    // Opened only when it is not open yet, since this runs on every frame of a job.
    if (!ImGui::IsPopupOpen(kProgressPopup)) ImGui::OpenPopup(kProgressPopup);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(480.0f, 0.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse;
    if (ImGui::BeginPopupModal(kProgressPopup, nullptr, flags)) {
        const char* title = m->job_title[0]                                   ? m->job_title
                            : m->setup_action_label && m->setup_action_label[0] ? m->setup_action_label
                                                                                : "Setup";
        ImGui::TextColored(setup_colour(th, TH_ACCENT_STRONG), "%s", title);
        const char* game = m->title && m->title[0] ? m->title : "this game";
        setup_wrapped(th, TH_DIM, "Please wait \xE2\x80\x94 %s is working. Do not close this window.", game);
        setup_gap(14.0f);

        const char* status = m->job_progress_text[0] ? m->job_progress_text : "Working\xE2\x80\xA6";
        // With a 20-point line the limit is 41: two wrapped lines (40) fit and a third (60) does
        // not.
        const float limit = ImGui::GetTextLineHeight() * 2.0f + 1.0f;
        char line[260];
        setup_status_cut(status, ImGui::GetContentRegionAvail().x, limit, line, sizeof line);
        // The line below stays in place whether the status takes one line or two.
        const float top = ImGui::GetCursorPosY();
        // The colour is chosen from the full status, so a warning phrase that the cut removed
        // still counts.
        setup_wrapped(th, status_is_warning(status) ? TH_WARNING : TH_ACCENT_STRONG, "%s", line);
        ImGui::SetCursorPosY(top + limit);

        setup_gap(8.0f);
        // The model's pulse runs from 0 to 1; a negative fraction asks for the
        // indeterminate bar at that phase.
        const float value = m->job_progress >= 0.0f ? m->job_progress : -1.0f - m->job_phase;
        // With no known fraction and a phase of 0.25 the bar gets -1.25.
        vcompat::progress_bar(value, ImVec2(-1.0f, 14.0f), "");
        if (m->job_message[0]) {
            setup_gap(8.0f);
            setup_wrapped(th, TH_WARNING, "%s", m->job_message);
        }
        ImGui::EndPopup();
    }
    // A popup closed during this frame is opened again while the job still runs.
    if (m->job_running && !ImGui::IsPopupOpen(kProgressPopup)) ImGui::OpenPopup(kProgressPopup);
}

void setup_end_progress_modal(void) {
    // The wizard calls this on each frame without a job, so a modal that is not open must be left
    // as a no-op.
    if (ImGui::IsPopupOpen(kProgressPopup)) setup_close_popup(kProgressPopup);
}

void draw_setup_disc_frame(LauncherModel* m, const LauncherTheme& th, float, int) {
    if (!m) return;
    const int n = launcher_model_disc_count(m);
    const int k = launcher_model_discs_ready_count(m);
    ImGui::TextColored(setup_colour(th, k == n ? TH_SUCCESS : TH_WARNING), "%d of %d located", k, n);
    ImGui::SameLine();
    ImGui::TextColored(setup_colour(th, TH_DIM), "- all discs are required.");
    ImGui::SameLine();
    ImGui::TextColored(setup_colour(th, TH_DIM), "(?)");
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
        ImGui::TextUnformatted(
            "kelvane games accept a .cue + .bin dump of each disc, a .chd compressed dump, or an official "
            "re-release image (.car), such as the game's own digital re-release.");
        ImGui::Spacing();
        ImGui::TextUnformatted(
            "A single-track .bin or .iso cannot be turned into a multitrack disc. Redump-style dumps are the usual "
            "source; you can make your own with the free tool redumper (see the redumper project page).");
        ImGui::Spacing();
        ImGui::TextUnformatted("Always point Generate at the .cue when one exists.");
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }

    const ImGuiStyle& style = ImGui::GetStyle();
    // The child has no scrollbar, so it must be tall enough for every row: 4 discs at 28 points
    // with a padding of 8 give 112 + 16 = 128.
    const float height = static_cast<float>(n) * ImGui::GetFrameHeightWithSpacing() + 2.0f * style.WindowPadding.y;
    ImGui::BeginChild("##setup_discs", ImVec2(0.0f, height), true, ImGuiWindowFlags_NoScrollbar);
    for (int i = 0; i < n; ++i) {
        // Every row has a button called "Browse"; the index keeps their IDs apart.
        ImGui::PushID(i);
        ImGui::AlignTextToFramePadding();
        const char* label = launcher_model_disc_label(m, i);
        ImGui::TextColored(setup_colour(th, TH_TEXT), "%s", label ? label : "");
        ImGui::SameLine(72.0f);
        char shown[260];
        const float room = ImGui::GetContentRegionAvail().x - 100.0f;
        const char* suggested = launcher_model_disc_suggested_name(m, i);
        if (launcher_model_disc_ready(m, i)) {
            const char* path = launcher_model_disc_path(m, i);
            ImGui::TextColored(setup_colour(th, TH_TEXT), "%s", elide_left(path, room, shown, sizeof shown));
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", path ? path : "");
        } else if (suggested && suggested[0]) {
            ImGui::TextColored(setup_colour(th, TH_DIM), "%s", elide_left(suggested, room, shown, sizeof shown));
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Look for a file named:\n%s", suggested);
        } else {
            ImGui::TextColored(setup_colour(th, TH_DIM), "(not selected)");
        }
        ImGui::SameLine();
        const float right = ImGui::GetWindowContentRegionMax().x - 88.0f;
        // Moves only to the right, so in a narrow window the button follows the text instead of
        // covering it.
        if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
        if (ImGui::Button("Browse", ImVec2(88.0f, 0.0f))) {
            char title[96];
            std::snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)", label ? label : "");
            PickRequest r = rom_pick_request(m, title, kDiscPatterns, 6, "Disc image (.cue .bin .img .iso .car .chd)",
                                             true);
            // Captures the disc index by value, because the loop variable is gone if the answer
            // comes after this frame. A null path keeps the disc as it was.
            r.on_pick = [m, i](const char* path) {
                if (path) launcher_model_set_disc_path(m, i, path);
            };
            ui_pick(m, std::move(r));
        }
        ImGui::PopID();
    }
    ImGui::EndChild();

    // The search starts from a disc already located and needs one still missing: 1 to 3 of 4
    // enable it, 0 and 4 do not.
    const bool can_look = k >= 1 && k < n;
    ImGui::BeginDisabled(!can_look);
    const bool clicked = ImGui::Button("Find other discs", ImVec2(150.0f, 28.0f));
    ImGui::EndDisabled();
    if (k == 0 && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Pick one disc first, then this looks for the rest.");
    if (clicked && can_look) {
        const int found = launcher_model_autofill_sibling_discs(m);
        // Either result goes to job_progress_text, which the media page draws below through
        // status_lines.
        if (found > 0)
            std::snprintf(m->job_progress_text, sizeof m->job_progress_text, "Located %d more disc image(s).", found);
        else
            std::snprintf(m->job_progress_text, sizeof m->job_progress_text, "%s",
                          "No sibling disc images found next to the one you picked -- browse for them.");
    }
}
