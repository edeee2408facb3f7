// The confirmations of actions with lasting effects: switching to or playing
// with a BIOS that the build does not contain, the two movie-playback
// rebuilds, skipping the launcher and restoring defaults, plus the frame of
// the built-in file browser. Each opens when the model raises its flag and
// stays while the flag is set.
#include <imgui.h>

#include "launcher/model/model_setup.h"
#include "launcher/views/files/builtin_picker.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/setup/setup_wizard_internal.h"

namespace {

// The window fits itself to its text, and ImGui keeps its position and size out of the settings
// file.
constexpr ImGuiWindowFlags kModalFlags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;

// The dialog's own answers to the three generation buttons.
struct GenerationAnswers {
    // Callers fill these by position, and all three have the same type, so a swapped pair would
    // compile and put the wrong action behind a button.
    void (*generate)(LauncherModel*);
    void (*openbios)(LauncherModel*);
    void (*cancel)(LauncherModel*);
};

void switch_use_openbios(LauncherModel* m) {
    // The pending confirmation is cancelled before the new path is requested, so the click does
    // not leave the staged switch waiting beside the new request.
    launcher_model_bios_confirm_cancel(m);
    launcher_model_request_bios_path(m, "");
}

// All three buttons are drawn first and their handlers run at the end. A handler that changes the
// model therefore cannot alter the row halfway through the frame.
void generation_buttons(LauncherModel* m, const GenerationAnswers& a) {
    const ImVec2 size(200.0f, 32.0f);
    bool generate = false;
    if (launcher_model_bios_prepare_available(m)) {
        const char* caption = launcher_model_bios_prepare_button(m);
        generate = ImGui::Button(caption && caption[0] ? caption : "Prepare BIOS", size);
    } else {
        // Without the prepare route, the button needs a generator or a disc preparer and also a
        // selected image. With a generator but no image it is greyed out and the tooltip asks for
        // a disc image.
        const bool available = m->generate || m->prepare_disc;
        const bool image = m->image_selected && m->image_path[0];
        const bool enabled = available && image;
        ImGui::BeginDisabled(!enabled);
        generate = ImGui::Button("Generate & rebuild\xE2\x80\xA6", size) && enabled;
        ImGui::EndDisabled();
        // ImGui reports no hover for a disabled item unless this flag is given, and the query
        // concerns the last item, so it has to come before the next button.
        if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            // The missing project is named before the missing image; when both are absent, the
            // tooltip mentions the project alone.
            if (!available)
                ImGui::SetTooltip(
                    "Generate is unavailable (project/SDK not found).\n"
                    "Run the game from its source tree (src/current) to generate and rebuild.");
            else if (!image)
                ImGui::SetTooltip("Select a disc image first");
            else
                ImGui::SetTooltip("Generate is unavailable.");
        }
    }
    ImGui::SameLine();
    const bool openbios = ImGui::Button("Use OpenBIOS", ImVec2(130.0f, 32.0f));
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", ImVec2(100.0f, 32.0f));
    if (generate) a.generate(m);
    if (openbios) a.openbios(m);
    if (cancel) a.cancel(m);
}

// The common body of both BIOS dialogs.
void bios_dialog(LauncherModel* m, const LauncherTheme& th, float wrap, const char* fallback_note,
                 const char* caption, const char* value, const GenerationAnswers& answers) {
    // An auto-sized window takes its width from its content, so the text needs a fixed wrap
    // position or the long note would stretch the dialog.
    ImGui::PushTextWrapPos(wrap);
    // generation_buttons asks the same question, so the note and the first button describe the
    // same route.
    const bool prepare = launcher_model_bios_prepare_available(m);
    const char* note = prepare ? launcher_model_bios_prepare_note(m) : fallback_note;
    // TextUnformatted measures the string itself and cannot take null, so a missing note becomes
    // an empty line.
    ImGui::TextUnformatted(note ? note : "");
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    // A path is printed on its own line below the caption. Without one, caption and name share a
    // line, as in "Selected: OpenBIOS".
    if (value && value[0]) {
        ImGui::TextColored(setup_colour(th, TH_DIM), "%s", caption);
        ImGui::TextUnformatted(value);
    } else {
        ImGui::TextColored(setup_colour(th, TH_DIM), "%s OpenBIOS", caption);
    }
    // The dialog stays up while its flag is set, so a status text that a handler leaves behind can
    // be read here in the next frame.
    if (m->bios_status[0]) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        ImGui::TextColored(setup_colour(th, TH_WARNING), "%s", m->bios_status);
    }
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
    generation_buttons(m, answers);
}

// The shared layout of the two rebuild dialogs.
void rebuild_dialog(LauncherModel* m, const LauncherTheme& th, const char* text, const char* warning,
                    const char* note, const char* accept, float accept_w, void (*on_accept)(LauncherModel*),
                    void (*on_cancel)(LauncherModel*)) {
    ImGui::PushTextWrapPos(460.0f);
    ImGui::TextUnformatted(text);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    // The colour is pushed around TextUnformatted, which takes the text literally, whereas
    // TextColored would treat it as a format string. Each push needs its own pop before the next
    // paragraph.
    ImGui::PushStyleColor(ImGuiCol_Text, setup_colour(th, TH_WARNING));
    ImGui::TextUnformatted(warning);
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, setup_colour(th, TH_DIM));
    ImGui::TextUnformatted(note);
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
    // Both answers are read before either handler runs. Neither closes the popup here; the callers
    // do that once their flag has dropped.
    const bool yes = ImGui::Button(accept, ImVec2(accept_w, 32.0f));
    ImGui::SameLine();
    const bool no = ImGui::Button("Cancel", ImVec2(100.0f, 32.0f));
    if (yes) on_accept(m);
    if (no) on_cancel(m);
}

// A question with two answers that both close it.
void two_answer_dialog(LauncherModel* m, const char* text, float no_w, const char* yes, float yes_w,
                       void (*on_no)(LauncherModel*), void (*on_yes)(LauncherModel*)) {
    ImGui::PushTextWrapPos(420.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    // Either click runs its handler and closes the popup at once, so the callers do not look at
    // their flag afterwards. The handler still has to lower the flag, because a raised flag is
    // what opens the dialog.
    if (ImGui::Button("Cancel", ImVec2(no_w, 0.0f))) {
        on_no(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(yes, ImVec2(yes_w, 0.0f))) {
        on_yes(m);
        ImGui::CloseCurrentPopup();
    }
}

}  // namespace

void draw_bios_switch_modal(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    // The title doubles as the popup's ImGui identity, so this string and the one passed to
    // BeginPopupModal have to stay identical.
    frame_modal_prepare("Switch BIOS?", m->bios_confirm);
    if (!ImGui::BeginPopupModal("Switch BIOS?", nullptr, kModalFlags)) return;
    bios_dialog(m, th, 420.0f,
                "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS "
                "C and rebuild the game binary with your current disc and toolchain. OpenBIOS switches never need "
                "this \xE2\x80\x94 use Use OpenBIOS instead.",
                "Selected:", m->bios_staged_path,
                {launcher_model_bios_confirm_accept, switch_use_openbios, launcher_model_bios_confirm_cancel});
    // Tested after the buttons, so an answer that lowers the flag closes the dialog in the same
    // frame; a flag lowered elsewhere closes it too. CloseCurrentPopup works on the popup being
    // drawn and so belongs before EndPopup.
    if (!m->bios_confirm) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void draw_bios_play_modal(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    frame_modal_prepare("BIOS not ready to Play", m->bios_play_prompt);
    if (!ImGui::BeginPopupModal("BIOS not ready to Play", nullptr, kModalFlags)) return;
    // Shows the BIOS already in the settings, whereas the switch dialog shows the staged path that
    // has yet to be accepted.
    bios_dialog(m, th, 440.0f,
                "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and "
                "toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the current "
                "selection.",
                "Current selection:", m->settings.bios_path,
                {launcher_model_bios_play_generate, launcher_model_bios_play_use_openbios,
                 launcher_model_bios_play_cancel});
    if (!m->bios_play_prompt) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void draw_pgo_modal(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    frame_modal_prepare("Optimize FMV Playback?", m->pgo_confirm);
    if (!ImGui::BeginPopupModal("Optimize FMV Playback?", nullptr, kModalFlags)) return;
    rebuild_dialog(m, th,
                   "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window "
                   "open \xE2\x80\x94 do not close or interact with it), then rebuild the game with those profiles. "
                   "Existing generated C is reused; the setup wizard is not run.",
                   "Expect several minutes. Keep this launcher open until training finishes, then the optimized "
                   "binary relaunches.",
                   "Each peer may run this independently for rollback netplay. Digests must still match.",
                   "Start training", 160.0f, launcher_model_pgo_confirm_accept, launcher_model_pgo_confirm_cancel);
    // The flag decides, not the click: if the accept handler leaves pgo_confirm set, the dialog
    // stays open.
    if (!m->pgo_confirm) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void draw_fmv_timing_modal(LauncherModel* m, const LauncherTheme& th) {
    if (!m) return;
    frame_modal_prepare("Apply FMV Timing Opt?", m->fmv_timing_confirm);
    if (!ImGui::BeginPopupModal("Apply FMV Timing Opt?", nullptr, kModalFlags)) return;
    // The two function arguments have the same type and go in the order accept, cancel, the
    // reverse of two_answer_dialog.
    rebuild_dialog(m, th,
                   "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then "
                   "rebuilds. It does not disable load-delay and does not run PGO training.",
                   "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done.",
                   "Both peers need the same load_charge_batch setting for matching rollback digests.",
                   "Generate & rebuild", 180.0f, launcher_model_fmv_timing_confirm_accept,
                   launcher_model_fmv_timing_confirm_cancel);
    if (!m->fmv_timing_confirm) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void draw_builtin_picker_modal(LauncherModel* m, const LauncherTheme& th) {
    // The browser's state lives in g_picker, not in a model flag, so this dialog opens its popup
    // itself. An inline request belongs to the setup wizard and must not appear here as a second
    // window.
    if (!g_picker.open || g_picker.wizard_inline) return;
    constexpr const char kName[] = "##builtin_picker_modal";
    if (!ImGui::IsPopupOpen(kName)) ImGui::OpenPopup(kName);
    // The pivot puts the window's middle on the viewport's centre, and doing so each frame keeps
    // it centred as its height changes. In a viewport 1280 wide, starting at 0, the 720 wide
    // window runs from 280 to 1000.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // The fixed width overrides the automatic sizing on that axis; a height of 0 leaves the other
    // axis to fit the content.
    ImGui::SetNextWindowSize(ImVec2(720.0f, 0.0f), ImGuiCond_Always);
    if (!ImGui::BeginPopupModal(kName, nullptr, kModalFlags | ImGuiWindowFlags_NoMove))
        return;
    draw_builtin_rom_picker_contents(m, th, true);
    ImGui::EndPopup();
}

void draw_skip_launcher_modal(LauncherModel* m, const LauncherTheme&) {
    if (!m) return;
    frame_modal_prepare("Skip the launcher on boot?", m->skip_confirm);
    if (!ImGui::BeginPopupModal("Skip the launcher on boot?", nullptr, kModalFlags)) return;
    // The handler for Cancel comes before the one for the accepting button. Both have the same
    // type, so the compiler would not notice a swap.
    two_answer_dialog(m,
                      "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or "
                      "set \"SkipLauncher = 0\" in config.ini to bring it back.",
                      120.0f, "Skip on Boot", 140.0f, launcher_model_skip_cancel, launcher_model_skip_confirm);
    ImGui::EndPopup();
}

void draw_restore_defaults_modal(LauncherModel* m, const LauncherTheme&) {
    if (!m) return;
    frame_modal_prepare("Restore default settings?", m->restore_confirm);
    if (!ImGui::BeginPopupModal("Restore default settings?", nullptr, kModalFlags)) return;
    // Cancel again comes first, though here the two handler names differ by little more than one
    // word.
    two_answer_dialog(m,
                      "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and "
                      "save states are not changed.",
                      120.0f, "Restore Defaults", 150.0f, launcher_model_cancel_restore_defaults,
                      launcher_model_restore_defaults);
    ImGui::EndPopup();
}
