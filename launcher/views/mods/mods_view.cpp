/*
 * Draws the Mods page in one of two modes, a feature list or a package list, each with a detail
 * pane beside it. Both modes read their entries from the provider again on each frame; the model
 * keeps the selected index, the search text, the view mode and the last message. The list is drawn
 * first because it settles the selection that the detail pane then reads. Changes go straight to
 * the provider, and a refusal is passed to mod_note_error. When the provider offers the feature
 * functions, enabling and options belong to the feature page, and the package page leaves them
 * out.
 */
#include "launcher/views/mods/mods_view.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_setup.h"
#include "launcher/services/mod_list.h"
#include "launcher/views/controller/controller_view.h"
#include "launcher/views/files/folder_links.h"
#include "launcher/views/files/launcher_links.h"
#include "launcher/views/files/launcher_pick.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/mods/mod_features.h"
#include "launcher/views/mods/mod_options.h"
#include "launcher/views/widgets/cta_widgets.h"
#include "launcher/views/widgets/widgets.h"
#include "runtime/host/text_util.h"
#include "ui/launcher_theme.h"

namespace {

// The pane helpers below use the result without a null check, because the functions that draw the
// pages return early when there is no provider.
const VivovaLauncherCModProvider* provider_of(const LauncherModel* m) {
    return m ? static_cast<const VivovaLauncherCModProvider*>(m->mod_provider) : nullptr;
}

const char* tr(const char* text) { return launcher_i18n_text(text); }

void set_message(LauncherModel* m, const char* text) {
    // The text is passed as an argument, not as the format, so a percent sign in a provider's
    // error prints as it is.
    std::snprintf(m->mods_message, sizeof m->mods_message, "%s", text);
}

using Kelvane::lower;

// Both sides go through lower, and the search is looked for as one piece: "pack hd" does not find
// "hd pack". An empty search matches everything.
bool haystack_has(const std::string& haystack, const char* search) {
    if (!search || !search[0]) return true;
    return lower(haystack).find(lower(search)) != std::string::npos;
}

void bios_recheck(LauncherModel* m) {
    if (mod_bios_check_applies(m)) launcher_model_refresh_bios_status(m);
}

void dim_text(const LauncherTheme& th, const char* text) {
    ImGui::TextColored(th_colour(th, TH_DIM), "%s", text);
}

// The link decides whether the line appears: a name without a url draws nothing, while a url
// without a name gets a general label.
void source_line(LauncherModel* m, const LauncherTheme& th, const char* name, const char* url) {
    if (!url[0]) return;
    dim_text(th, tr("Source: "));
    ImGui::SameLine(0.0f, 0.0f);
    // Keeps this link's id apart from an author link with the same label.
    ImGui::PushID("source");
    mod_web_link(m, name[0] ? name : tr("Project page"), url);
    ImGui::PopID();
}

// Every channel other than 1 gets the developer wording here and in the two helpers below, so
// callers first check that the channel is 1 or 2.
const char* channel_word(int channel) { return channel == 1 ? "EXPERIMENTAL" : "DEVELOPER"; }
const char* channel_explanation(int channel) {
    return channel == 1 ? "Works, but has not been validated on this game. Expect rough edges, and turn it off if "
                          "something looks wrong."
                        : "A work-in-progress instrument rather than a player feature. Released builds do not "
                          "include it -- you are seeing it because this is a local build.";
}
int channel_colour(int channel) { return channel == 1 ? TH_WARNING : TH_ACCENT; }

void tooltip_text(const char* text) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text);
    ImGui::EndTooltip();
}

// --- Files of the selected feature ---

ImVec4 resource_status_colour(const LauncherTheme& th, const VivovaLauncherCModResource& r) {
    // A selected resource is coloured first, whatever its status text says.
    if (r.selected)
        return !std::strcmp(r.file_description, "HD texture pack") ? ImVec4(0.25f, 0.80f, 0.35f, 1.0f)
                                                                   : th_colour(th, TH_ACCENT);
    // Only the beginning of the status is compared, so text may follow it. The test comes before
    // the required check, so a required resource with such a status is dim rather than in the
    // warning colour.
    if (!std::strncmp(r.status, "Not installed", 13) || !std::strncmp(r.status, "No texture pack installed", 25))
        return th_colour(th, TH_DIM);
    // A path that is set but not selected is worth a warning even for an optional resource.
    return th_colour(th, (r.required || r.path[0]) ? TH_WARNING : TH_DIM);
}

// Turns the path into a url and then opens that. Success returns from inside, so the code at the
// end runs only for failures of either step.
void open_resource_folder(LauncherModel* m, const VivovaLauncherCModResource& r) {
    std::string url, error;
    if (launcher_directory_url(r.path, url, error)) {
        if (launcher_open_link(url.c_str(), LAUNCHER_LINK_FOLDER, "The system folder opener failed.", error)) {
            std::snprintf(m->mods_message, sizeof m->mods_message, "%s opened.", r.label);
            return;
        }
        // The general text stands in only when the opener gave no reason of its own.
        if (error.empty()) error = "The system folder opener failed.";
    }
    if (!error.empty()) std::snprintf(m->mods_message, sizeof m->mods_message, "Could not open folder: %s", error.c_str());
}

void draw_feature_files(LauncherModel* m, const LauncherTheme& th, const VivovaLauncherCModFeature& f) {
    const VivovaLauncherCModProvider* p = provider_of(m);
    // All three functions are needed, because each listed resource gets a button that sets its
    // path.
    if (!p->feature_resource_count || !p->feature_resource_get || !p->feature_resource_set_path) return;
    const int n = p->feature_resource_count(p->user_data, f.package_id, f.id);
    if (n <= 0) return;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::TextColored(th_colour(th, TH_ACCENT_STRONG), "%s", tr("Files"));
    for (int i = 0; i < n; ++i) {
        VivovaLauncherCModResource r{};
        if (!p->feature_resource_get(p->user_data, f.package_id, f.id, i, &r)) continue;
        // The button captions repeat from one resource to the next, so the resource id has to keep
        // them apart.
        ImGui::PushID(r.id);
        if (r.required)
            ImGui::TextUnformatted(r.label);
        else
            ImGui::Text("%s %s", r.label, tr("(optional)"));
        if (r.description[0]) ImGui::TextWrapped("%s", r.description);
        // A negative wrap position turns wrapping off, so the status stays on one line.
        ImGui::PushTextWrapPos(-1.0f);
        ImGui::TextColored(resource_status_colour(th, r), "%s", r.status[0] ? r.status : tr("Not selected"));
        ImGui::PopTextWrapPos();
        if (r.path[0]) {
            // Finds the part behind the last separator of either kind: "/mods/hd/a.bin" shows as
            // "a.bin", and a path without separators shows whole. The full path is in the tooltip.
            const char* base = r.path;
            for (const char* c = r.path; *c; ++c)
                if (*c == '/' || *c == '\\') base = c + 1;
            dim_text(th, base);
            if (ImGui::IsItemHovered()) tooltip_text(r.path);
        }
        const bool folder = mod_resource_is_folder(r);
        // The description text is tested before the folder format, so a texture pack keeps its
        // caption whether or not a path is set.
        const char* caption = !std::strcmp(r.file_description, "HD texture pack") ? "Select Texture Pack Folder"
                              : folder ? (r.path[0] ? "Change folder" : "Select folder")
                                       : (r.path[0] ? "Change file" : "Select file");
        // No follow-up is passed: the result shows in mods_message, and the new path when the
        // resource is next read.
        if (ImGui::Button(tr(caption))) pick_mod_feature_resource(m, f.package_id, f.id, r, nullptr);
        // Only an optional resource can be cleared; a required one can only be replaced by another
        // pick.
        if (!r.required && r.path[0]) {
            ImGui::SameLine();
            if (ImGui::Button(tr("Clear selection"))) {
                // An empty path is how the provider is told to drop the selection.
                if (p->feature_resource_set_path(p->user_data, f.package_id, f.id, r.id, ""))
                    std::snprintf(m->mods_message, sizeof m->mods_message,
                                  "%s selection cleared. Changes apply on PLAY.", r.label);
                else
                    mod_note_error(m);
            }
        }
        if (folder && r.path[0]) {
            ImGui::SameLine();
            if (ImGui::Button(tr("Open folder"))) open_resource_folder(m, r);
        }
        ImGui::Spacing();
        ImGui::PopID();
    }
}

// --- The Features page ---

void draw_feature_row(LauncherModel* m, const LauncherTheme& th, const ModFeatureListItem& row) {
    const VivovaLauncherCModFeature& f = row.feature;
    // Both ids are pushed, since two packages may each have a feature with the same id.
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    bool on = f.enabled != 0;
    // The box works on a copy of the state read this frame; the result of change_mod_feature shows
    // when the feature is read again.
    if (ImGui::Checkbox("##enabled", &on)) change_mod_feature(m, f, on);
    if (ImGui::IsItemHovered()) {
        char tip[1024];
        // The last line break is added only with a diagnostic, so the tooltip does not end in an
        // empty line. Text beyond the buffer is cut.
        std::snprintf(tip, sizeof tip, "%s %s\n%s%s%s", tr(f.enabled ? "Disable" : "Enable"), f.name, f.description,
                      f.diagnostic[0] ? "\n" : "", f.diagnostic);
        tooltip_text(tip);
    }
    ImGui::SameLine();
    if (f.has_diagnostics) {
        ImGui::TextColored(th_colour(th, TH_WARNING), "!");
        if (ImGui::IsItemHovered() && f.diagnostic[0]) tooltip_text(f.diagnostic);
        ImGui::SameLine();
    }
    if (f.channel == 1 || f.channel == 2) {
        ImGui::TextColored(th_colour(th, channel_colour(f.channel)), "%s", f.channel == 1 ? "EXP" : "DEV");
        if (ImGui::IsItemHovered()) {
            char tip[512];
            std::snprintf(tip, sizeof tip, "%s\n%s", tr(channel_word(f.channel)), tr(channel_explanation(f.channel)));
            tooltip_text(tip);
        }
        ImGui::SameLine();
    }
    char label[320];
    // The second line reads like "Package  1.2"; the package id stands in for a missing name, and
    // the two spaces appear only with a version.
    std::snprintf(label, sizeof label, "%s\n%s%s%s", f.name, f.package_name[0] ? f.package_name : f.package_id,
                  f.version[0] ? "  " : "", f.version);
    // The index is the provider's, not the position in the list, because the rows have been
    // filtered and sorted.
    if (ImGui::Selectable(label, row.index == m->selected_feature, 0, ImVec2(0.0f, 44.0f)))
        m->selected_feature = row.index;
    ImGui::PopID();
    ImGui::PopID();
}

// Relies on mod_features_offered having been checked by the caller, as it calls feature_get and
// feature_option_get without testing them.
void draw_feature_detail(LauncherModel* m, const LauncherTheme& th, int listed) {
    const VivovaLauncherCModProvider* p = provider_of(m);
    VivovaLauncherCModFeature f{};
    // The feature is read again by index, because a click in the list may have changed the
    // selection or the enabled state in this same frame. The count is tested first, so an empty
    // list never asks the provider for an entry.
    if (listed == 0 || !p->feature_get(p->user_data, m->selected_feature, &f) || !launcher_mod_feature_listed(p, &f)) {
        dim_text(th, tr("Install or select a feature to configure it."));
        return;
    }
    ImGui::TextColored(th_colour(th, TH_ACCENT), "%s", f.name);
    if (m->quick_mods_offered && p->feature_set_quick) {
        bool quick = f.quick_visible != 0;
        // The provider is called only when the box was clicked, since the right side of the
        // condition is skipped otherwise. After a refusal the box returns to the provider's state.
        if (ImGui::Checkbox(tr("Show in Quick Mods"), &quick) &&
            !p->feature_set_quick(p->user_data, f.package_id, f.id, quick ? 1 : 0))
            mod_note_error(m);
    }
    if (f.channel == 1 || f.channel == 2) {
        ImGui::SameLine();
        ImGui::TextColored(th_colour(th, channel_colour(f.channel)), "%s", tr(channel_word(f.channel)));
    }
    if (f.group[0]) {
        ImGui::SameLine();
        dim_text(th, f.group);
    }
    ImGui::TextColored(th_colour(th, TH_DIM), "%s %s%s%s", tr("From"), f.package_name[0] ? f.package_name : f.package_id,
                       f.version[0] ? " " : "", f.version);
    draw_linkified_mod_author(f.author, f.author_links, f.author_link_count, th, m);
    source_line(m, th, f.source_name, f.source_url);
    if (f.channel == 1 || f.channel == 2) {
        ImGui::PushStyleColor(ImGuiCol_Text, th_colour(th, channel_colour(f.channel)));
        ImGui::TextWrapped("%s", tr(channel_explanation(f.channel)));
        ImGui::PopStyleColor();
        ImGui::Spacing();
    }
    if (f.description[0]) {
        ImGui::TextWrapped("%s", f.description);
        ImGui::Spacing();
    }
    if (f.camera_controls) {
        ImGui::Separator();
        ImGui::TextColored(th_colour(th, TH_ACCENT_STRONG), "%s", tr("3D camera controls"));
        if (f.enabled) {
            ImGui::TextWrapped("%s", tr("This mod adds live camera input. Review the current right-stick and keyboard "
                                        "bindings before playing."));
            if (ImGui::Button(tr("Review Camera Bindings"))) launcher_model_open_config(m, 0);
        } else {
            ImGui::TextWrapped("%s", tr("Enable this feature to expose its camera bindings on the Controller page."));
        }
    }
    draw_feature_files(m, th, f);
    draw_mod_feature_diagnostics(m, th, f);
    if (f.option_count > 0) {
        ImGui::Spacing();
        ImGui::Separator();
        std::string previous;
        for (int i = 0; i < f.option_count; ++i) {
            VivovaLauncherCModOption o{};
            if (!p->feature_option_get(p->user_data, f.package_id, f.id, i, &o)) continue;
            // A heading marks a change from one readable option to the next, not a collected
            // group: the order A, A, B, A draws the heading A twice.
            if (previous != o.group) {
                ImGui::Spacing();
                ImGui::TextColored(th_colour(th, TH_ACCENT_STRONG), "%s", o.group[0] ? o.group : tr("Configuration"));
                ImGui::Separator();
                previous = o.group;
            }
            draw_mod_feature_option(m, f, o);
        }
    }
}

// --- Installed packages ---

bool package_option_matches(const char* search, const VivovaLauncherCModPackage& pkg, const VivovaLauncherCModOption& o) {
    // Reuses mod_text_matches by putting the option's label, description and group into a copy of
    // the package. The package's id and author stay in the searched text, so a search for the
    // author matches each of its options, while the package's own name and description no longer
    // count.
    VivovaLauncherCModPackage copy = pkg;
    std::snprintf(copy.name, sizeof copy.name, "%s", o.label);
    const std::string joined = std::string(o.description) + " " + o.group;
    std::snprintf(copy.description, sizeof copy.description, "%s", joined.c_str());
    return mod_text_matches(search, copy);
}

// The package itself or one of its options answers the search.
bool package_listed_for_search(const VivovaLauncherCModProvider* p, const char* search,
                               const VivovaLauncherCModPackage& pkg) {
    // Tested first because it needs no provider calls; an empty search also ends here, and the
    // options are read only if the package itself does not match.
    if (mod_text_matches(search, pkg)) return true;
    if (!p->option_get) return false;
    for (int i = 0; i < pkg.option_count; ++i) {
        VivovaLauncherCModOption o{};
        if (p->option_get(p->user_data, pkg.id, i, &o) && package_option_matches(search, pkg, o)) return true;
    }
    return false;
}

bool set_package_option(LauncherModel* m, const VivovaLauncherCModPackage& pkg, const VivovaLauncherCModOption& o,
                        const char* value) {
    const VivovaLauncherCModProvider* p = provider_of(m);
    const bool ok = p->set_option && p->set_option(p->user_data, pkg.id, o.id, value);
    if (!ok) mod_note_error(m);
    // Runs whether or not the provider accepted the value.
    bios_recheck(m);
    return ok;
}

void draw_package_options(LauncherModel* m, const LauncherTheme& th, const VivovaLauncherCModPackage& pkg) {
    const VivovaLauncherCModProvider* p = provider_of(m);
    if (!p->option_get) return;
    std::string previous;
    bool first = true;
    for (int i = 0; i < pkg.option_count; ++i) {
        VivovaLauncherCModOption o{};
        if (!p->option_get(p->user_data, pkg.id, i, &o)) continue;
        // While a search is active only matching options are shown, so a hit on the package's name
        // alone lists the package without necessarily showing an option.
        if (m->mod_search[0] && !package_option_matches(m->mod_search, pkg, o)) continue;
        // The first flag gives a heading even to a leading option without a group, whose empty
        // name would equal the initial value. Options skipped above do not touch either variable,
        // so a group with no shown option gets no heading.
        if (first || previous != o.group) {
            ImGui::Spacing();
            ImGui::TextColored(th_colour(th, TH_ACCENT_STRONG), "%s", o.group[0] ? o.group : tr("General"));
            ImGui::Separator();
        }
        previous = o.group;
        first = false;
        // The option id separates the edit states that the editors keep by ImGui id.
        ImGui::PushID(o.id);
        // The buffer starts with the current value and is sent only when the editor reports a
        // commit.
        char value[128];
        std::snprintf(value, sizeof value, "%s", o.value);
        const bool changed = draw_mod_option_editor(
            o,
            [&](int c, VivovaLauncherCModChoice& out) {
                return p->choice_get && p->choice_get(p->user_data, pkg.id, o.id, c, &out) != 0;
            },
            value, sizeof value);
        if (changed) set_package_option(m, pkg, o, value);
        ImGui::PopID();
    }
}

// With feature_managed set, the Enabled box and the options are left out, while version choice and
// removal stay available.
void draw_package_detail(LauncherModel* m, const LauncherTheme& th, const VivovaLauncherCModPackage& pkg,
                         bool feature_managed) {
    const VivovaLauncherCModProvider* p = provider_of(m);
    ImGui::TextColored(th_colour(th, TH_ACCENT), "%s", pkg.name);
    ImGui::SameLine();
    dim_text(th, pkg.version);
    draw_linkified_mod_author(pkg.author, pkg.author_links, pkg.author_link_count, th, m);
    if (pkg.description[0]) ImGui::TextWrapped("%s", pkg.description);
    source_line(m, th, pkg.source_name, pkg.source_url);
    if (pkg.license[0]) ImGui::TextColored(th_colour(th, TH_DIM), "License: %s", pkg.license);
    ImGui::Spacing();
    if (!feature_managed) {
        bool on = pkg.has_enabled_feature != 0;
        if (ImGui::Checkbox(tr("Enabled"), &on)) {
            // A provider without an enable function is reported like a refusal.
            if (!p->enable || !p->enable(p->user_data, pkg.id, on ? 1 : 0)) mod_note_error(m);
            bios_recheck(m);
        }
    }
    // With fewer than two installed versions there is nothing to switch between, so the combo is
    // not drawn.
    if (p->version_count && p->version_get && p->select && p->version_count(p->user_data, pkg.id) >= 2) {
        const int n = p->version_count(p->user_data, pkg.id);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(170.0f);
        if (ImGui::BeginCombo("##mod_version", pkg.version)) {
            for (int i = 0; i < n; ++i) {
                VivovaLauncherCModVersion v{};
                if (!p->version_get(p->user_data, pkg.id, i, &v)) continue;
                ImGui::PushID(i);
                // The version is selected by its text, not by its position in the list.
                if (ImGui::Selectable(v.version, v.selected != 0) && !p->select(p->user_data, pkg.id, v.version))
                    mod_note_error(m);
                if (v.selected) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        if (ImGui::IsItemHovered()) tooltip_text(tr("Select an installed version (rollback)"));
    }
    if (pkg.removable) {
        ImGui::SameLine();
        // The popup opens only if this name and the one given to BeginPopupModal are the same at
        // the same id level. The name is therefore not translated, unlike the button caption.
        if (ImGui::Button(tr("Remove"))) ImGui::OpenPopup("Remove mod package?");
        if (ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::Text("Remove %s %s from this installation?", pkg.name, pkg.version);
            if (ImGui::Button(tr("Cancel"), ImVec2(110.0f, 0.0f))) ImGui::CloseCurrentPopup();
            ImGui::SameLine();
            if (ImGui::Button(tr("Remove"), ImVec2(110.0f, 0.0f))) {
                // Removes only the version shown, not every version of the package.
                if (p->remove && p->remove(p->user_data, pkg.id, pkg.version)) {
                    // The list may be shorter now, so the selection steps back by one and stays at
                    // 0 for the first entry. The package list checks the index again in the next
                    // frame.
                    if (m->selected_package > 0) --m->selected_package;
                } else {
                    mod_note_error(m);
                }
                // Closes after a refusal too; the error is then read from the page's message.
                ImGui::CloseCurrentPopup();
            }
            // Must be called only when BeginPopupModal returned true, hence inside the block.
            ImGui::EndPopup();
        }
    }
    ImGui::Separator();
    if (!feature_managed && pkg.option_count > 0) draw_package_options(m, th, pkg);
}

}  // namespace

// The fields are joined with single spaces, so a search can also run from the end of one field
// into the start of the next.
bool mod_text_matches(const char* search, const VivovaLauncherCModPackage& p) {
    if (!search || !search[0]) return true;
    return haystack_has(std::string(p.name) + " " + p.id + " " + p.author + " " + p.description, search);
}

bool mod_feature_matches(const char* search, const VivovaLauncherCModFeature& f) {
    if (!search || !search[0]) return true;
    std::string h = std::string(f.name) + " " + f.id + " " + f.group + " " + f.author + " " + f.description + " " +
                    f.package_name + " " + f.package_id + " " + f.diagnostic;
    // The channel is stored as a number; adding its word lets a search for "experimental" or
    // "developer" find these features. Channel 0 adds nothing.
    if (f.channel == 1) h += " EXPERIMENTAL";
    if (f.channel == 2) h += " DEVELOPER";
    return haystack_has(h, search);
}

// All five functions must exist. The feature page relies on this check and calls several of them
// without testing again, and the package page uses it to decide what to leave out.
bool mod_features_offered(const VivovaLauncherCModProvider* p) {
    return p && p->feature_count && p->feature_get && p->feature_option_get && p->feature_enable &&
           p->feature_set_option;
}

void mod_install_picked(LauncherModel* m, const char* path) {
    // A null path means the picker was cancelled, so the present message stays.
    if (!path || !m) return;
    const VivovaLauncherCModProvider* p = provider_of(m);
    if (p && p->install && p->install(p->user_data, path))
        set_message(m, "Package installed. Changes apply when you press PLAY.");
    else
        mod_note_error(m);
}

void draw_mod_install_button(LauncherModel* m) {
    const VivovaLauncherCModProvider* p = provider_of(m);
    // An empty extension counts as a missing one, so the caption and the pattern always have
    // something to show.
    const char* ext = p && p->package_extension && p->package_extension[0] ? p->package_extension : ".psxmod";
    const char* desc = p && p->package_file_description && p->package_file_description[0]
                           ? p->package_file_description
                           : "Kelvane mod package (.psxmod)";
    char caption[96];
    std::snprintf(caption, sizeof caption, "%s %s", tr("Install"), ext);
    if (!ImGui::Button(caption)) return;
    char pattern[64];
    // The extension brings its own dot: ".psxmod" becomes "*.psxmod".
    std::snprintf(pattern, sizeof pattern, "*%s", ext);
    // The callback keeps only the model and looks the provider up again when the pick arrives, so
    // the model must still exist then.
    ui_pick_file(m, "Install Mod Package", {pattern}, desc, [m](const char* path) { mod_install_picked(m, path); });
}

// Works as all or nothing: it first copies every feature, then switches them off one by one, and
// puts back those already switched if one is refused. With A, B and C enabled and C refused, B and
// then A are enabled again.
void mod_disable_all(LauncherModel* m) {
    const VivovaLauncherCModProvider* p = provider_of(m);
    if (!p || !p->feature_count || !p->feature_get || !p->feature_enable) return;
    const int n = p->feature_count(p->user_data);
    std::vector<VivovaLauncherCModFeature> snapshot;
    for (int i = 0; i < n; ++i) {
        VivovaLauncherCModFeature f{};
        // A failed read stops here, before any feature has been changed.
        if (!p->feature_get(p->user_data, i, &f)) {
            mod_note_error(m);
            return;
        }
        snapshot.push_back(f);
    }
    std::vector<size_t> switched;
    for (size_t i = 0; i < snapshot.size(); ++i) {
        const VivovaLauncherCModFeature& f = snapshot[i];
        // Concealed features keep their state. Those already off are skipped, so a rollback cannot
        // touch them.
        if (launcher_mod_feature_concealed(p, &f) || !f.enabled) continue;
        if (p->feature_enable(p->user_data, f.package_id, f.id, 0)) {
            switched.push_back(i);
            continue;
        }
        char kept[256];
        // The reason is copied before the rollback, because the calls that restore the features
        // may replace the provider's error.
        const char* why = p->error ? p->error(p->user_data) : nullptr;
        std::snprintf(kept, sizeof kept, "%s", why ? why : "");
        // Goes backwards through the switched features, so the last one turned off comes back
        // first. Results are ignored; the first refusal is what gets reported.
        for (auto it = switched.rbegin(); it != switched.rend(); ++it)
            (void)p->feature_enable(p->user_data, snapshot[*it].package_id, snapshot[*it].id, snapshot[*it].enabled);
        if (kept[0])
            set_message(m, kept);
        else
            mod_note_error(m);
        return;
    }
    bios_recheck(m);
    set_message(m, "All mod features disabled. Changes apply on PLAY.");
}

void draw_mod_features(LauncherModel* m, const LauncherTheme& th) {
    const VivovaLauncherCModProvider* p = provider_of(m);
    if (!mod_features_offered(p)) return;
    const int n = p->feature_count(p->user_data);
    draw_mod_install_button(m);
    ImGui::SameLine();
    if (ImGui::Button(tr("Disable all"))) mod_disable_all(m);
    if (ImGui::IsItemHovered()) tooltip_text(tr("Disable every installed mod feature"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300.0f);
    // The search text is shared with the package page and stays when the user changes between the
    // two.
    ImGui::InputTextWithHint("##mod_search", tr("Search features, groups, packages..."), m->mod_search,
                             sizeof m->mod_search);
    if (m->mods_message[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, th_colour(th, TH_WARNING));
        ImGui::TextWrapped("%s", tr(m->mods_message));
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();

    std::vector<ModFeatureListItem> rows;
    int listed = 0, first_listed = -1;
    bool selected_listed = false;
    if (n < 1) {
        // With no features the index goes back to 0, ready for the first one installed.
        m->selected_feature = 0;
    } else {
        // The provider may have fewer features than in the last frame, which would leave the index
        // past the end.
        if (m->selected_feature >= n) m->selected_feature = n - 1;
        for (int i = 0; i < n; ++i) {
            ModFeatureListItem row{};
            row.index = i;
            if (!p->feature_get(p->user_data, i, &row.feature) || !launcher_mod_feature_listed(p, &row.feature))
                continue;
            // Counted before the search is applied, so the empty list can tell "none installed"
            // from "none matching", and a selection hidden only by the search still counts as
            // listed.
            ++listed;
            if (first_listed < 0) first_listed = i;
            if (i == m->selected_feature) selected_listed = true;
            if (mod_feature_matches(m->mod_search, row.feature)) rows.push_back(row);
        }
    }
    // Features that compare equal keep the provider's order, so rows do not change places between
    // frames. The grouping below needs equal groups to lie side by side.
    std::stable_sort(rows.begin(), rows.end(), mod_feature_less);
    // The selection moves only when its feature is no longer listed, to the first row shown or, if
    // the search hides them all, to the first listed feature.
    if (!selected_listed && listed > 0) m->selected_feature = rows.empty() ? first_listed : rows.front().index;

    // Measured once before either pane is drawn, so both get the same height.
    const float height = ImGui::GetContentRegionAvail().y;
    ImGui::BeginChild("##mod_feature_list", ImVec2(330.0f, height), true);
    // Each round handles one run of rows with the same group: for the groups A, A, B the runs are
    // rows 0 to 1 and row 2. Setting i to end at the bottom starts the next run.
    for (size_t i = 0; i < rows.size();) {
        const char* group = rows[i].feature.group;
        size_t end = i;
        while (end < rows.size() && !std::strcmp(rows[end].feature.group, group)) ++end;
        // A feature without a group still needs an id that is not empty and does not depend on the
        // translated heading.
        ImGui::PushID(group[0] ? group : "##general");
        // Reopens the groups on each frame while a search is active, so a closed one cannot hide a
        // match.
        if (m->mod_search[0]) ImGui::SetNextItemOpen(true, ImGuiCond_Always);
        if (ImGui::CollapsingHeader(group[0] ? group : tr("General"), ImGuiTreeNodeFlags_DefaultOpen))
            for (size_t r = i; r < end; ++r) draw_feature_row(m, th, rows[r]);
        ImGui::PopID();
        i = end;
    }
    if (rows.empty()) dim_text(th, tr(listed == 0 ? "No mod features installed." : "No matching features."));
    // EndChild belongs to each BeginChild, whatever that returned, so it stands outside any
    // condition.
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##mod_feature_detail", ImVec2(0.0f, height), true);
    draw_feature_detail(m, th, listed);
    ImGui::EndChild();
}

void draw_mod_packages(LauncherModel* m, const LauncherTheme& th) {
    const VivovaLauncherCModProvider* p = provider_of(m);
    if (!p || !p->package_count || !p->package_get) return;
    const bool feature_managed = mod_features_offered(p);
    draw_mod_install_button(m);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300.0f);
    ImGui::InputTextWithHint("##mod_search", tr("Search mods and options..."), m->mod_search, sizeof m->mod_search);
    if (m->mods_message[0]) {
        ImGui::SameLine();
        ImGui::TextColored(th_colour(th, TH_WARNING), "%s", tr(m->mods_message));
    }
    ImGui::Spacing();

    const float height = ImGui::GetContentRegionAvail().y;
    // Read after the install button has been handled, so the loop uses the count as it stands
    // then.
    const int n = p->package_count(p->user_data);
    int first_listed = -1;
    bool selected_listed = false, any_row = false;
    ImGui::BeginChild("##mod_list", ImVec2(300.0f, height), true);
    for (int i = 0; i < n; ++i) {
        VivovaLauncherCModPackage pkg{};
        if (!p->package_get(p->user_data, i, &pkg) || !launcher_mod_package_listed(p, pkg.id)) continue;
        if (first_listed < 0) first_listed = i;
        // Noted before the search filter, so a package that the search hides stays selected and
        // its details stay open.
        if (i == m->selected_package) selected_listed = true;
        if (!package_listed_for_search(p, m->mod_search, pkg)) continue;
        any_row = true;
        char label[196];
        // With feature management the enabled state is shown per feature on the other page, so the
        // label leaves it out here.
        if (feature_managed)
            std::snprintf(label, sizeof label, "%s\n%s", pkg.name, pkg.version);
        else
            std::snprintf(label, sizeof label, "%s\n%s  %s", pkg.name, pkg.version,
                          pkg.has_enabled_feature ? "[enabled]" : "[disabled]");
        // Two packages may share name and version, which would make their labels, and so their
        // ids, equal.
        ImGui::PushID(i);
        if (ImGui::Selectable(label, i == m->selected_package, 0, ImVec2(0.0f, 52.0f))) m->selected_package = i;
        if (pkg.has_problem) {
            ImGui::PushStyleColor(ImGuiCol_Text, th_colour(th, TH_WARNING));
            ImGui::TextWrapped("%s", pkg.problem);
            ImGui::PopStyleColor();
        }
        ImGui::PopID();
    }
    if (!any_row) dim_text(th, tr("No matching packages."));
    if (!selected_listed && first_listed >= 0) m->selected_package = first_listed;
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##mod_detail", ImVec2(0.0f, height), true);
    VivovaLauncherCModPackage pkg{};
    // The flag describes the selection as it was met in the loop. A frame that had to move the
    // selection shows the hint, and the next frame shows the package.
    if (selected_listed && p->package_get(p->user_data, m->selected_package, &pkg) &&
        launcher_mod_package_listed(p, pkg.id))
        draw_package_detail(m, th, pkg, feature_managed);
    else
        dim_text(th, tr("Install or select a package to configure it."));
    ImGui::EndChild();
}

namespace {

// Packages the provider could not load never reach the lists; say so above them.
void draw_failed_packages(const VivovaLauncherCModProvider* p, const LauncherTheme& th) {
    if (!p->load_error_count || !p->load_error_get) return;
    const int n = p->load_error_count(p->user_data);
    if (n < 1) return;
    char title[128];
    // The translated text serves as the format, so each translation must keep exactly one %d.
    std::snprintf(title, sizeof title,
                  tr(n == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded"), n);
    // The count is part of the title; the id after ### keeps the open state when it changes.
    const std::string label = std::string(title) + "###mod_load_errors";
    if (ImGui::CollapsingHeader(label.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
        dim_text(th, tr("These are not installed. Fix the manifest and restart, or run: psxmod validate <path>"));
        for (int i = 0; i < n; ++i) {
            VivovaLauncherCModDiagnostic d{};
            // An entry that cannot be read is skipped here but still counts in the title.
            if (!p->load_error_get(p->user_data, i, &d)) continue;
            ImGui::PushStyleColor(ImGuiCol_Text, th_colour(th, TH_WARNING));
            ImGui::TextWrapped("%s", d.message);
            ImGui::PopStyleColor();
            if (d.resource[0]) ImGui::TextWrapped("%s", d.resource);
        }
        ImGui::Spacing();
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
}

}  // namespace

void draw_mods_view(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    // Comes before the provider check, so the patch block also appears when there is no mod
    // provider.
    if (m->rom_patch_offered) draw_rom_patch(m, th);
    const VivovaLauncherCModProvider* p = provider_of(m);
    if (!p) return;
    draw_failed_packages(p, th);
    if (mod_features_offered(p)) {
        // Any mode other than 1 counts as Features, so an unexpected stored number still selects a
        // page.
        if (ImGui::RadioButton(tr("Features"), m->mods_view_mode != 1)) m->mods_view_mode = 0;
        ImGui::SameLine();
        if (ImGui::RadioButton(tr("Installed packages"), m->mods_view_mode == 1)) m->mods_view_mode = 1;
        ImGui::Spacing();
        if (m->mods_view_mode != 1) {
            draw_mod_features(m, th);
            return;
        }
    } else {
        // Without the feature functions only the package page can be drawn; the mode is stored as
        // well, so the model agrees with what is shown.
        m->mods_view_mode = 1;
    }
    draw_mod_packages(m, th);
}
