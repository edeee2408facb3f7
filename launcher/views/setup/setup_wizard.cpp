// The "First-run setup" modal: the build-tools page, then the media page
// (BIOS, game image or disc set, the optional generate step and the finish
// or rebuild buttons). The model verifies and runs the jobs; the wizard only
// shows the steps and hands over to "Setup progress" while a job runs.
#include "launcher/views/setup/setup_wizard.h"

#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/model_setup.h"
#include "launcher/model/system_profiles.h"
#include "launcher/views/dashboard/panel_game.h"
#include "launcher/views/files/ascii_fold.h"
#include "launcher/views/files/builtin_picker.h"
#include "launcher/views/files/launcher_pick.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/setup/setup_wizard_internal.h"

// The model's names for the wizard's facts: setup_supported (setup offered),
// setup_open (the wizard), job_running, job_progress_text / job_message (the
// status and error lines), toolchain_supported (the build-tools page),
// build_required (generated sources missing), generate / prepare_disc /
// rebuild (the host's jobs), setup_panel_flag (the generate step works on the
// selected image), rebuild_after_prepare (it also rebuilds), prepare_title /
// setup_action_note / setup_action_label (its texts), image_size_text (the
// identity code, "--" unknown) and exit_action (the frame outcome).

namespace {

// Opening, testing and closing the wizard all derive the popup's ID from this one string, and all
// do so outside the popup, in the same window scope.
constexpr const char kWizardPopup[] = "First-run setup";

// Null and empty titles both fall back, so the texts below can insert the result without a check.
const char* game_name(const LauncherModel* m) { return m->title && m->title[0] ? m->title : "this game"; }
const char* noun(const LauncherModel* m) { return m->media_noun && m->media_noun[0] ? m->media_noun : "ROM"; }
bool no_image(const LauncherModel* m) { return !m->image_selected || !m->image_path[0]; }
// Stricter than no_image: an image may be selected and still have no identity code. The media
// row's status word and the generate button go by this test, while finish_tooltip asks only
// whether an image is there.
bool unidentified(const LauncherModel* m) { return no_image(m) || std::strcmp(m->image_size_text, "--") == 0; }
bool disc_system(const LauncherModel* m) { return m->profile && m->profile->disc_based; }

// Null copies as an empty string; longer text is cut to fit and the result is always terminated.
void copy(char* out, size_t size, const char* s) { std::snprintf(out, size, "%s", s ? s : ""); }

// Texts of the disabled item just drawn, also while it is disabled.
void disabled_tooltip(bool disabled, const char* text) {
    // Asks about the last item drawn, so call it right after the item's EndDisabled. ImGui reports
    // no hover for a disabled item unless the flag allows it, and a null text shows nothing.
    if (disabled && text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// The larger padding is popped again at once, so it applies to this button alone.
bool padded_button(const char* label, ImVec2 size) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f, 6.0f));
    const bool clicked = ImGui::Button(label, size);
    ImGui::PopStyleVar();
    return clicked;
}

// "OK" or "Needed" before a file row.
void status_word(const LauncherTheme& th, bool ok) {
    // Lowers the word to the text line of the framed button that follows on the same row. The
    // SameLine at the end leaves the cursor there for elided and the Browse button.
    ImGui::AlignTextToFramePadding();
    if (ok)
        ImGui::TextColored(setup_colour(th, TH_SUCCESS), "OK");
    else
        ImGui::TextColored(setup_colour(th, TH_WARNING), "Needed");
    ImGui::SameLine();
}

void elided(const LauncherTheme& th, const char* text, const char* none, float width) {
    char shown[520];
    const bool set = text && text[0];
    // A real path is drawn in the normal text colour and the placeholder `none` in the dim one.
    // Both are shortened from the left when wider than `width`, which keeps the file name at the
    // end readable.
    ImGui::TextColored(setup_colour(th, set ? TH_TEXT : TH_DIM), "%s", elide_left(set ? text : none, width, shown, sizeof shown));
    ImGui::SameLine();
}

// The status and error lines of both pages.
void status_lines(const LauncherModel* m, const LauncherTheme& th) {
    // Both texts belong to the model and outlive a page change, so whatever leaves a page or
    // starts afresh has to clear them, as the Back button does.
    if (m->job_progress_text[0]) {
        setup_gap(8.0f);
        setup_wrapped(th, TH_SUCCESS, "%s", m->job_progress_text);
    }
    if (m->job_message[0]) {
        setup_gap(6.0f);
        setup_wrapped(th, TH_WARNING, "%s", m->job_message);
    }
}

bool quit_button(LauncherModel* m, bool same_line) {
    if (same_line) ImGui::SameLine();
    // Quitting is only recorded here as the frame's outcome; the page still finishes drawing and
    // the popup is closed properly.
    if (ImGui::Button("Quit", ImVec2(100.0f, 34.0f))) m->exit_action = 2;
    return false;
}

// --- Build tools ---

// Returns true when a job started and the progress modal takes over.
bool tools_page(LauncherModel* m, const LauncherTheme& th) {
    // True only for a working toolchain with a newer one on offer that was not skipped. It
    // switches the heading, the explanation, the checkbox and button captions, and whether "Skip
    // for now" is drawn; without it the page reads as a first install.
    const bool update = m->toolchain_ready && m->toolchain_update && !m->toolchain_update_skipped;
    const SetupLinks& links = setup_links();
    const char* repo = links.toolchain_repo_name && links.toolchain_repo_name[0] ? links.toolchain_repo_name
                                                                                  : "tolvern-toolchains";
    ImGui::TextColored(setup_colour(th, TH_ACCENT_STRONG), "%s", update ? "Toolchain update" : "Build tools");
    if (update)
        setup_wrapped(th, TH_DIM,
                      "%s found a newer portable cmake/clang pack. Update now (recommended), keep your current "
                      "install for this session, or install from an offline zip.",
                      game_name(m));
    else
        setup_wrapped(th, TH_DIM,
                      "%s builds game sources on your machine. Install the portable cmake/clang pack "
                      "(cmake-clang-v1), or provide a matching zip for offline setup.",
                      game_name(m));
    setup_gap(12.0f);
    ImGui::TextUnformatted("1. Portable toolchain");
    setup_wrapped(th, TH_DIM, "%s",
                  "Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across titles "
                  "(no per-game version pin). Uncheck to browse a local zip instead (for offline machines, grab a "
                  "release asset from the repo below).");
    // Shown as soon as one version is known; the unknown one appears as a dash. For example, an
    // installed version without a known latest one still gives a line.
    if (update || m->toolchain_version[0] || m->toolchain_latest[0]) {
        setup_gap(4.0f);
        char versions[160];
        std::snprintf(versions, sizeof versions, "Installed: %s   Latest: %s",
                      m->toolchain_version[0] ? m->toolchain_version : "\xE2\x80\x94",
                      m->toolchain_latest[0] ? m->toolchain_latest : "\xE2\x80\x94");
        ImGui::TextColored(setup_colour(th, update ? TH_WARNING : TH_SUCCESS), "%s", versions);
    }
    setup_gap(4.0f);
    ImGui::TextColored(setup_colour(th, TH_DIM), "Source / manual download:");
    ImGui::SameLine();
    setup_url_link(repo, links.toolchain_repo_url, m);
    setup_gap(6.0f);
    // The caption differs between update and first install, and so does the ID built from it;
    // "##tc" only adds to the ID and is not shown. Toggling the box drops an error left by the
    // other way of installing.
    if (ImGui::Checkbox(update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc",
                        &m->toolchain_auto_download))
        m->job_message[0] = '\0';

    // The zip is asked for only when the download is switched off. Switching it on again hides the
    // row but does not clear the path picked before.
    if (!m->toolchain_auto_download) {
        setup_gap(8.0f);
        ImGui::TextUnformatted("Toolchain zip");
        setup_wrapped(th, TH_DIM, "Select a cmake-clang-v1-*.zip from %s releases.", repo);
        setup_url_link("Open tolvern-toolchains releases", links.toolchain_releases_url, m);
        setup_gap(4.0f);
        status_word(th, m->toolchain_zip_path[0] != 0);
        elided(th, m->toolchain_zip_path, "(none selected)", 320.0f);
        if (padded_button("Browse zip\xE2\x80\xA6##tc", ImVec2(128.0f, 32.0f))) {
            PickRequest r;
            r.kind = PICK_OPEN;
            r.title = "Select cmake-clang-v1 toolchain zip";
            r.filters = {"*.zip"};
            r.filter_label = "Toolchain zip archives";
            r.start_path = m->toolchain_zip_path;
            // Makes draw_setup_wizard_modal draw the built-in browser inside the wizard's own
            // popup, in place of this page, for as long as the picker is open.
            r.wizard_inline = true;
            // May run after this frame, so it captures only the model pointer. Null leaves both
            // the earlier path and the error line untouched; a new path clears the error, which
            // spoke of the old choice.
            r.on_pick = [m](const char* path) {
                if (!path) return;
                copy(m->toolchain_zip_path, sizeof m->toolchain_zip_path, path);
                m->job_message[0] = '\0';
            };
            ui_pick(m, std::move(r));
        }
    }
    status_lines(m, th);
    setup_gap(14.0f);

    // Asked once and used for the greying, the tooltip and the click, so the three agree within
    // the frame.
    const bool can_next = launcher_model_can_advance_toolchain(m);
    ImGui::BeginDisabled(!can_next);
    const bool next = ImGui::Button(update ? "Update##tc_next" : "Next##tc_next", ImVec2(140.0f, 34.0f));
    ImGui::EndDisabled();
    disabled_tooltip(!can_next, "Enable automatic download or select a toolchain zip");
    if (next && can_next) {
        launcher_model_start_ensure_toolchain(m);
        // A start can fail without a job running. Then the page stays open, and the model's
        // message can be read in the status lines on the next frame.
        if (m->job_running) return true;
    }
    if (update) {
        ImGui::SameLine();
        if (ImGui::Button("Skip for now##tc_skip", ImVec2(140.0f, 34.0f))) launcher_model_skip_toolchain_update(m);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Keep the installed toolchain for this session.");
    }
    quit_button(m, true);
    return false;
}

// --- Media page ---

struct MediaFacts {
    // One of the SETUP_KIND values from setup_system_kind; it selects texts and file filters.
    int kind;
    // Taken once per frame by media_page, so that the intro, the steps and the buttons all work
    // from the same answers even when a click changes the model halfway through the page.
    bool bios, confirm_only, regen, generate_offered;
};

// Picks the heading and text by the most pressing need: a BIOS that needs a rebuild comes first,
// then picks that only want confirming, then the first setup. The order matters, because a build
// can meet the first two conditions together and the rebuild is what blocks playing.
void media_intro(const LauncherModel* m, const LauncherTheme& th, const MediaFacts& f) {
    char heading[128];
    char text[768];
    const char* game = game_name(m);
    const char* media = noun(m);
    // The model's own preparation texts take precedence over the general rebuild text. The same
    // test picks the button caption in media_buttons and the wording in finish_tooltip, so the
    // three stay in step.
    if (f.regen && launcher_model_bios_prepare_available(m)) {
        copy(heading, sizeof heading, launcher_model_bios_prepare_title(m));
        copy(text, sizeof text, launcher_model_bios_prepare_note(m));
    } else if (f.regen) {
        copy(heading, sizeof heading, "Rebuild required for this BIOS");
        std::snprintf(text, sizeof text,
                      "%s was built against a different BIOS. Keep your selection below and choose Generate & "
                      "rebuild to compile this one in (you need a disc image for that), or switch back to OpenBIOS "
                      "to play now.",
                      game);
    } else if (f.confirm_only && f.bios) {
        std::snprintf(heading, sizeof heading, "Confirm BIOS and %s", media);
        if (f.kind == SETUP_KIND_PSX)
            std::snprintf(text, sizeof text,
                          "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a "
                          "Redump-style .cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS "
                          "picks were cleared from settings.",
                          game);
        else
            std::snprintf(text, sizeof text,
                          "This build is already ready. Confirm a BIOS image and a playable %s below \xE2\x80\x94 "
                          "previous picks were cleared from settings.",
                          media);
    } else if (f.confirm_only) {
        std::snprintf(heading, sizeof heading, "Confirm %s", media);
        std::snprintf(text, sizeof text,
                      "This build is already ready. Confirm a playable %s below \xE2\x80\x94 the previous pick was "
                      "cleared from settings.",
                      media);
    } else {
        // First setup, worded by system. A Game Boy Advance host that uses no BIOS falls through
        // to the last text, which asks for the game file alone.
        copy(heading, sizeof heading, "Setup required");
        if (f.kind == SETUP_KIND_GBA && f.bios)
            std::snprintf(text, sizeof text,
                          "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both "
                          "below (you must legally own these dumps).",
                          game, media);
        else if (f.kind == SETUP_KIND_SNES)
            std::snprintf(text, sizeof text,
                          "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you "
                          "must legally own this dump).",
                          game, media);
        else if (f.kind == SETUP_KIND_PSX && f.bios)
            std::snprintf(text, sizeof text, "%s needs a %s to launch. You must legally own the dumps.", game, media);
        else if (f.kind == SETUP_KIND_OTHER && f.bios)
            std::snprintf(text, sizeof text,
                          "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must "
                          "legally own these dumps).",
                          game, media);
        else
            std::snprintf(text, sizeof text,
                          "%s needs a playable %s before you can launch. Pick your file below (you must legally own "
                          "this dump).",
                          game, media);
    }
    ImGui::TextColored(setup_colour(th, TH_ACCENT_STRONG), "%s", heading);
    setup_wrapped(th, TH_DIM, "%s", text);
    setup_gap(10.0f);
}

void bios_step(LauncherModel* m, const LauncherTheme& th, int kind) {
    // A host naming the BIOS has no OpenBIOS to fall back on.
    const bool named = m->bios_required_name && m->bios_required_name[0];
    // OpenBIOS is offered only on a PlayStation host that names no BIOS. This one flag decides the
    // "(optional)" heading, the placeholder in the path row and the "Use OpenBIOS" button.
    const bool open_bios = kind == SETUP_KIND_PSX && !named;
    ImGui::TextUnformatted(kind == SETUP_KIND_GBA ? "1. GBA BIOS (required)"
                           : open_bios            ? "1. PlayStation BIOS (optional)"
                           : kind == SETUP_KIND_PSX ? "1. PlayStation BIOS (required)"
                                                    : "1. BIOS");
    if (kind == SETUP_KIND_PSX && named)
        setup_wrapped(th, TH_DIM, "%s",
                      "Browse for your own retail dump (exactly 512 KB): this build has no OpenBIOS to fall back on.");
    else if (kind == SETUP_KIND_PSX)
        setup_wrapped(th, TH_DIM, "%s",
                      "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).");
    else if (kind == SETUP_KIND_GBA)
        setup_wrapped(th, TH_DIM, "%s",
                      "Browse for your own gba_bios.bin (16 KB, dumped from a Game Boy Advance you own; SHA-1 "
                      "begins 300c20df). Setup packages do not ship a redistributable GBA BIOS.");
    else
        setup_wrapped(th, TH_DIM, "%s", "Browse for a BIOS image required by this console.");

    const char* path = m->settings.bios_path;
    // The word comes from the model's check, not from the path, so with OpenBIOS in use the row
    // can say "OK" while no file is selected.
    status_word(th, m->bios_ok);
    elided(th, path, open_bios ? "OpenBIOS" : "(none selected)", 300.0f);
    if (padded_button("Browse BIOS##setup", ImVec2(120.0f, 32.0f)))
        request_bios_picker(m,
                            kind == SETUP_KIND_GBA   ? "Select GBA BIOS (gba_bios.bin)"
                            : kind == SETUP_KIND_PSX ? "Select PlayStation BIOS (SCPH1001.BIN)"
                                                     : "Select BIOS file",
                            true);
    if (open_bios) {
        ImGui::SameLine();
        const bool has_path = path[0] != 0;
        // Greyed when no path is set, since OpenBIOS is then in use already; the tooltip is shown
        // in both states and says which one applies.
        ImGui::BeginDisabled(!has_path);
        const bool use = ImGui::Button("Use OpenBIOS##setup", ImVec2(128.0f, 32.0f));
        ImGui::EndDisabled();
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s", has_path ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.");
        if (use && has_path) launcher_model_request_bios_path(m, "");
    }
    // A BIOS that still needs a build is coloured as a warning, like a doubtful one, because
    // finishing is held up until it is built in.
    if (m->bios_status[0])
        setup_wrapped(th, m->bios_warning || m->bios_needs_build ? TH_WARNING : TH_DIM, "%s", m->bios_status);
    setup_gap(12.0f);
}

void image_step(LauncherModel* m, const LauncherTheme& th, int kind, int number) {
    const int discs = launcher_model_disc_count(m);
    // A set of several discs has its own block with a row per disc and leaves here. The verdict
    // block and the track-image hint below are therefore for single-image games only.
    if (discs > 1) {
        ImGui::Text("%d. Disc images (%d)", number, discs);
        draw_setup_disc_frame(m, th);
        return;
    }
    const char* media = noun(m);
    ImGui::Text("%d. %s image", number, media);
    switch (kind) {
    case SETUP_KIND_GBA: ImGui::TextColored(setup_colour(th, TH_DIM), "Select your verified Game Boy Advance ROM (.gba)."); break;
    case SETUP_KIND_SNES: ImGui::TextColored(setup_colour(th, TH_DIM), "Select your Super Nintendo ROM (.sfc / .smc)."); break;
    case SETUP_KIND_PSX:
        setup_wrapped(th, TH_DIM, "%s",
                      "NOTE: kelvane games require a .cue + .bin dump of the disc, a .chd compressed dump, or an "
                      "official re-release image (.car, such as the game's own digital store release). Note the "
                      "number of tracks required by this project; multitrack discs are often Redump-formatted dumps. "
                      "You can generate your own from the");
        setup_url_link("Open redumper", setup_links().dump_tool_url, m);
        break;
    default: ImGui::TextColored(setup_colour(th, TH_DIM), "Select your game ROM file."); break;
    }

    // An identity alone is not enough on a disc system: the disc verdict must also be something
    // other than 0 or 3. On other systems the verdict is not looked at.
    bool ok = !unidentified(m);
    if (ok && disc_system(m)) ok = m->disc_verdict != 0 && m->disc_verdict != 3;
    status_word(th, ok);
    // image_path counts only while image_selected is set, so an unselected leftover path is shown
    // as "(none selected)".
    elided(th, m->image_selected ? m->image_path : "", "(none selected)", 360.0f);
    char browse[48];
    // "##setup" belongs to the ID and is not displayed: with the noun "ROM" the button reads
    // "Browse ROM".
    std::snprintf(browse, sizeof browse, "Browse %s##setup", media);
    if (padded_button(browse, ImVec2(128.0f, 32.0f))) {
        char title[96];
        if (kind == SETUP_KIND_PSX)
            std::snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)", media);
        else
            std::snprintf(title, sizeof title, "Select %s", media);
        const char* const* patterns = nullptr;
        int count = 0;
        const char* label = nullptr;
        // The game's own list of images goes before the system profile's patterns, and only the
        // profile brings a filter label. With neither, the picker is asked with null patterns and
        // a count of 0.
        if (m->game_images && m->game_image_count >= 1) {
            patterns = m->game_images;
            count = m->game_image_count;
        } else if (m->profile && m->profile->image_patterns && m->profile->image_pattern_count >= 1) {
            patterns = m->profile->image_patterns;
            count = m->profile->image_pattern_count;
            label = m->profile->image_filter_label;
        }
        request_rom_picker(m, title, patterns, count, label, true);
    }
    if (disc_system(m)) draw_verdict_block(m, th, ImGui::GetContentRegionAvail().x);
    if (kind == SETUP_KIND_PSX && m->image_selected) {
        // Only a hint: a .bin or .img stays selected and usable. The last dot is what counts, so
        // "game.v2.bin" is seen as ".bin"; a path without a dot gives null and no hint.
        const char* ext = std::strrchr(m->image_path, '.');
        if (ext && (lps_streq_ci(ext, ".bin") || lps_streq_ci(ext, ".img")))
            setup_wrapped(th, TH_WARNING,
                          "You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack "
                          "discs are handled correctly.",
                          ext);
    }
}

// Returns true when a job started and the progress modal takes over.
bool generate_step(LauncherModel* m, const LauncherTheme& th, int kind, int number) {
    setup_gap(12.0f);
    // Texts given by the host come first, here and in the note and caption below; the wording by
    // system is only the fallback.
    if (m->prepare_title && m->prepare_title[0])
        ImGui::Text("%d. %s", number, m->prepare_title);
    else if (kind == SETUP_KIND_PSX)
        ImGui::Text("%d. Generate from disc", number);
    else
        ImGui::Text("%d. Convert raw dump (optional)", number);
    if (m->setup_action_note && m->setup_action_note[0])
        setup_wrapped(th, TH_DIM, "%s", m->setup_action_note);
    else if (kind == SETUP_KIND_PSX)
        setup_wrapped(th, TH_DIM, "%s",
                      "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) with the "
                      "local SDK, then verifies digests against the game identity. Always point Generate at the .cue "
                      "when one exists.");
    else
        setup_wrapped(th, TH_DIM, "%s",
                      "If your disc image is a raw dump that this game cannot boot directly, convert it here. Output "
                      "is written next to the game.");

    // The first that applies: the host's label, then "Generate & rebuild" when the step also
    // rebuilds and the host has a rebuild job, then the wording by system.
    const char* caption = m->setup_action_label && m->setup_action_label[0] ? m->setup_action_label
                          : m->rebuild_after_prepare && m->rebuild      ? "Generate & rebuild\xE2\x80\xA6"
                          : kind == SETUP_KIND_PSX                      ? "Prepare disc\xE2\x80\xA6"
                                                                        : "Convert raw dump\xE2\x80\xA6";
    // With the flag set, the step works on the image chosen above and needs it identified. Without
    // it, the button asks for a file of its own, so it is never greyed and the image row does not
    // matter.
    if (m->setup_panel_flag) {
        const bool blocked = unidentified(m);
        ImGui::BeginDisabled(blocked);
        const bool clicked = ImGui::Button(caption, ImVec2(240.0f, 32.0f));
        ImGui::EndDisabled();
        if (blocked && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("Select a verified %s first", noun(m));
        // The job is started straight from the selected image, without another file dialog.
        if (clicked && !blocked) launcher_model_start_prepare_disc(m, m->image_path);
    } else if (ImGui::Button(caption, ImVec2(240.0f, 32.0f))) {
        PickRequest r;
        r.kind = PICK_OPEN;
        r.wizard_inline = true;
        if (kind == SETUP_KIND_PSX) {
            r.title = "Select disc (.cue/.bin/.car)";
            r.filters = {"*.cue", "*.bin", "*.car"};
            r.filter_label = "PlayStation disc (.cue/.bin/.car)";
        } else {
            r.title = "Select raw disc dump to convert";
            r.filters = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
            r.filter_label = "Disc dump";
        }
        // The job starts from the callback, possibly after this frame; draw_setup_wizard_modal
        // then sees job_running and swaps the wizard for the progress modal. Null starts nothing.
        r.on_pick = [m](const char* path) {
            if (path) launcher_model_start_prepare_disc(m, path);
        };
        ui_pick(m, std::move(r));
    }
    // Reports the job and not the click, so a start that the model refused keeps the wizard on
    // this page.
    return m->job_running;
}

// The first reason that applies, or null.
const char* finish_tooltip(const LauncherModel* m, char (&select)[96]) {
    // The returned pointer may point into the caller's buffer, so the buffer has to live until the
    // tooltip is drawn. Taking the array by reference keeps sizeof at 96 rather than the size of a
    // pointer.
    std::snprintf(select, sizeof select, "Select a %s first", noun(m));
    if (no_image(m)) return select;
    if (m->job_running) return "Wait for the current job to finish";
    // Tested before bios_ok: a BIOS that only lacks its build gets the advice to build it rather
    // than the general "BIOS check required".
    if (m->bios_used && m->bios_needs_build)
        return launcher_model_bios_prepare_available(m) ? "Prepare this BIOS first, or switch to OpenBIOS"
                                                        : "Generate & rebuild with this BIOS first, or switch to OpenBIOS";
    if (m->bios_used && !m->bios_ok) return "BIOS check required";
    if (m->netplay_offered && disc_system(m) && !launcher_model_netplay_disc_ok(m))
        return "Disc mount / track layout not accepted";
    // The button can be disabled for a reason not covered here; it then has no tooltip.
    return nullptr;
}

// The buttons under the media page. Returns 1 when a job took over, 2 when
// the wizard finished, else 0.
int media_buttons(LauncherModel* m, const MediaFacts& f) {
    // Tells whether something already stands on the button row. It decides each SameLine, so that
    // the first button drawn starts the row under the status lines instead of being pulled up
    // beside them.
    bool on_row = false;
    if (m->toolchain_supported) {
        if (ImGui::Button("Back", ImVec2(100.0f, 34.0f))) {
            // Step 0 is the build-tools page. Forgetting the skip lets a pending toolchain update
            // be offered there again, and both lines are cleared because the two pages share them.
            m->setup_step = 0;
            m->toolchain_update_skipped = false;
            m->job_message[0] = '\0';
            m->job_progress_text[0] = '\0';
        }
        on_row = true;
    }
    // Drawn only when the page has no generate step, so there are never two ways to start the
    // rebuild on one page.
    if (f.regen && !f.generate_offered) {
        if (on_row) ImGui::SameLine();
        const char* caption =
            launcher_model_bios_prepare_available(m) ? launcher_model_bios_prepare_button(m) : "Generate & rebuild";
        // Null means that the rebuild may start; otherwise the text both greys the button and
        // explains why in its tooltip.
        const char* blocker = launcher_model_setup_bios_regen_blocker(m);
        ImGui::BeginDisabled(blocker != nullptr);
        const bool regen = ImGui::Button(caption ? caption : "Generate & rebuild", ImVec2(220.0f, 34.0f));
        ImGui::EndDisabled();
        disabled_tooltip(blocker != nullptr, blocker);
        ImGui::SameLine();
        const bool openbios = ImGui::Button("Use OpenBIOS", ImVec2(130.0f, 34.0f));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Play now with the bundled OpenBIOS (no rebuild).");
        // Acted on after both buttons are drawn. If the model starts no job, the page goes on and
        // Quit still appears on the row.
        if (regen && !blocker) {
            launcher_model_setup_start_bios_regen(m);
            if (m->job_running) return 1;
        }
        if (openbios) launcher_model_request_bios_path(m, "");
        on_row = true;
    } else if (m->build_required) {
        // Generated sources are missing: the wizard ends by itself once the
        // model lets it, unless a rebuild restart is on its way.
        if (launcher_model_can_finish_setup(m) && m->exit_action != 3) {
            launcher_model_finish_setup(m);
            // Returns before Quit is drawn; the caller closes the popup in this same frame.
            return 2;
        }
    } else {
        if (on_row) ImGui::SameLine();
        char caption[64];
        if (f.confirm_only && f.bios)
            std::snprintf(caption, sizeof caption, "Confirm BIOS and %s", noun(m));
        else if (f.confirm_only)
            std::snprintf(caption, sizeof caption, "Confirm %s", noun(m));
        else
            copy(caption, sizeof caption, "Continue to launcher");
        // The model alone decides whether setup may end. finish_tooltip only explains the refusal,
        // so a new condition in the model may need a new line there.
        const bool can = launcher_model_can_finish_setup(m);
        ImGui::BeginDisabled(!can);
        const bool finish = ImGui::Button(caption, ImVec2(220.0f, 34.0f));
        ImGui::EndDisabled();
        if (!can && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            char select[96];
            if (const char* tip = finish_tooltip(m, select)) ImGui::SetTooltip("%s", tip);
        }
        if (finish && can) {
            launcher_model_finish_setup(m);
            return 2;
        }
        on_row = true;
    }
    quit_button(m, on_row);
    return 0;
}

// Returns 1 when a job took over, 2 when the wizard finished, else 0.
int media_page(LauncherModel* m, const LauncherTheme& th) {
    MediaFacts f{};
    // Only the system name sets the kind, and a name that fits none of the known systems gets the
    // general texts.
    f.kind = setup_system_kind(m->system_name);
    f.bios = m->bios_used;
    f.confirm_only = launcher_model_setup_media_confirm_only(m);
    f.regen = launcher_model_setup_needs_bios_regen(m);
    // A build that only wants its picks confirmed has nothing to generate, so the step is left out
    // even when the host offers the job.
    f.generate_offered = !f.confirm_only && (m->generate || m->prepare_disc);
    media_intro(m, th, f);
    if (f.bios) bios_step(m, th, f.kind);
    // The steps are numbered without gaps: with a BIOS they run 1, 2, 3; without one the image is
    // step 1 and generating step 2.
    image_step(m, th, f.kind, f.bios ? 2 : 1);
    // Leaves before the status lines and buttons once a job runs, so no click on this page can act
    // on the model in the same frame.
    if (f.generate_offered && generate_step(m, th, f.kind, f.bios ? 3 : 2)) return 1;
    status_lines(m, th);
    setup_gap(14.0f);
    return media_buttons(m, f);
}

}  // namespace

// Looks for parts of the name in lower-case form, in a fixed order, and the first hit wins. "SUPER
// NINTENDO" gives SETUP_KIND_SNES, while "Game Boy" alone lacks "advance" and gives
// SETUP_KIND_OTHER, as null and empty names do.
int setup_system_kind(const char* system_name) {
    if (!system_name || !system_name[0]) return SETUP_KIND_OTHER;
    const std::string name = ascii_folded(system_name);
    auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
    if (has("playstation") || has("psx") || has("ps1")) return SETUP_KIND_PSX;
    if (has("game boy advance") || has("gba")) return SETUP_KIND_GBA;
    if (has("super nintendo") || has("snes")) return SETUP_KIND_SNES;
    return SETUP_KIND_OTHER;
}

void draw_setup_wizard_modal(LauncherModel* m, const LauncherTheme& th) {
    // A running job keeps this going even when the wizard itself is closed, so the progress modal
    // still has someone to draw it.
    if (!m || !m->setup_supported || (!m->setup_open && !m->job_running)) return;
    // Polled before job_running is read, so the choice between progress and wizard below rests on
    // the state after the poll.
    launcher_model_poll_prepare_disc(m);
    if (m->job_running) {
        // The wizard's popup is closed before the progress popup opens; only one of the two modals
        // is meant to be up at a time.
        if (ImGui::IsPopupOpen(kWizardPopup)) setup_close_popup(kWizardPopup);
        draw_setup_progress_modal(m, th);
        return;
    }
    // The reverse change: the progress popup goes first, also when the wizard is not open and the
    // next line returns.
    setup_end_progress_modal();
    if (!m->setup_open) return;

    const bool inline_browser = g_picker.open && g_picker.wizard_inline;
    if (!ImGui::IsPopupOpen(kWizardPopup)) ImGui::OpenPopup(kWizardPopup);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(inline_browser ? 720.0f : 640.0f, 0.0f));
    // The width never falls below 520 points, and the height stops at 92 percent of the viewport,
    // so 920 of 1000, however long the page gets.
    ImGui::SetNextWindowSizeConstraints(ImVec2(520.0f, 0.0f), ImVec2(FLT_MAX, vp->Size.y * 0.92f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    // EndPopup may only follow a BeginPopupModal that returned true, hence the early return.
    if (!ImGui::BeginPopupModal(kWizardPopup, nullptr, flags)) return;
    // 0 keeps the wizard, 1 hands over to a job, 2 means that setup finished.
    int outcome = 0;
    if (inline_browser) {
        draw_builtin_rom_picker_contents(m, th, false);
    } else if (m->toolchain_supported && m->setup_step == 0) {
        outcome = tools_page(m, th) ? 1 : 0;
    } else {
        outcome = media_page(m, th);
    }
    // Has to come before EndPopup, since it closes the popup being drawn at that moment.
    if (outcome != 0) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    // Shown in the same frame, so no frame passes without a modal. It comes after EndPopup so that
    // the popup's ID is made in the same scope as in the job branch above; opened inside the
    // wizard it would get another ID.
    if (outcome == 1) draw_setup_progress_modal(m, th);
    // If the popup was closed by something other than the end of setup, it is opened again: the
    // wizard stays up for as long as the model keeps setup_open.
    if (m->setup_open && !m->job_running && !ImGui::IsPopupOpen(kWizardPopup)) ImGui::OpenPopup(kWizardPopup);
}
