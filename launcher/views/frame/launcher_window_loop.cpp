// The launcher window's run: Dear ImGui and its backends for one run, the frame
// loop (events, pads, the main frame or the commit modal, mod preparation,
// automation, present) and the way out with the chosen action.
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_binds.h"
#include "launcher/platform/host_calls.h"
#include "launcher/platform/launcher_automation.h"
#include "launcher/services/moderation.h"
#include "launcher/views/frame/imgui_compat.h"
#include "launcher/views/frame/launcher_imgui.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/netplay/lobby_actions.h"
#include "runtime/host/env.h"

// Constructed at start-up in this order, whether or not a run ever happens.
ArtworkGallery g_artwork;
std::vector<EmojiSprite> g_emoji_sprites;
std::unordered_map<std::string, int> g_emoji_lookup(0);

// The caller's theme for the length of a run and null outside it, so drawing code tests it before
// use.
const LauncherTheme* g_th = nullptr;
// Points at a local object of launcher_backend_run and has to be null again before that object is
// destroyed. Null means no run, which views_commit_busy reads as not busy.
LauncherModPreparation* g_launch_commit = nullptr;
bool g_pad_nav_armed = false;
// The result of the latest poll, with g_pad_count entries filled in. While a commit runs it is not
// refreshed.
LauncherPadInfo g_pads[8];
int g_pad_count = 0;

namespace {

const VivovaLauncherCModProvider* provider_of(const LauncherModel* m) {
    return static_cast<const VivovaLauncherCModProvider*>(m->mod_provider);
}

// The numbers are those body() in main_frame.cpp switches on: the netplay page, the lobby, the
// mode page and the sign-in page.
bool netplay_view(int view) { return view == 3 || view == 7 || view == 8 || view == 9; }

bool is_psx(const LauncherModel* m) { return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0; }

// The D-pad buttons Up, Down, Left, Right expect.
constexpr int kExpect[4] = {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                            SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT};

void set_mods_message(LauncherModel* m, const char* text) {
    std::snprintf(m->mods_message, sizeof m->mods_message, "%s", text ? text : "");
}

// A commit that ended: true when the loop is to stop.
bool finish_commit(LauncherModPreparation& prep, LauncherPlatform* p, LauncherModel* m) {
    // Asked once a frame; false means that no commit has just ended and the frame goes on.
    if (!prep.finish()) return false;
    // A close asked for during the commit wins over its success, so a preparation that ends well
    // does not start the game any more.
    if (prep.closing || p->close_requested) {
        p->close_requested = 1;
    } else if (prep.success) {
        m->mods_message[0] = '\0';
        if (prep.launch_after_commit) m->exit_action = 1;
    } else {
        // A failure keeps the launcher open and moves to the mods view with the reason in
        // mods_message.
        set_mods_message(m, prep.job_message());
        launcher_model_set_view(m, 4);
    }
    return p->close_requested || m->exit_action != 0;
}

// Pads of the frame, and the D-pad presses that come without a button event.
void poll_pads(LauncherModel* m) {
    g_pad_count = launcher_input_poll(g_pads, 8, m->gyro_offered ? 1 : 0);
    // The count goes on to the calls below and to loops over g_pads, so a negative result becomes
    // no pads.
    if (g_pad_count < 0) g_pad_count = 0;
    launcher_binds_sync_psx_pad_sources(m, g_pads, g_pad_count);
    launcher_binds_hydrate_snes_pad_names(m, g_pads, g_pad_count);
    if (!m->capture_active || !m->capture_pad) return;
    const int player = m->config_player >= 0 && m->config_player < 8 ? m->config_player : 0;
    const uint32_t pad = uint32_t(m->pad_instance_ids[player]);
    // Rest is polled here as well as on events, since a pad that already lies still may send no
    // further event to end the waiting.
    if (m->capture_armed && pad != 0 && launcher_input_gamepad_at_rest(pad)) m->capture_armed = false;
    const int button = m->capture_index;
    if (m->capture_armed || button < 0 || button > 3 || !is_psx(m) || pad == 0) return;
    // The capture index picks the button to look for: index 2 tests the bit of DPAD_LEFT in the
    // held mask.
    if (!(launcher_input_gamepad_button_mask(pad) & (1u << kExpect[button]))) return;
    launcher_binds_set_pad_button(m, m->config_player + 1, button, 1, kExpect[button], 0);
    if (m->map_all_active)
        launcher_model_map_all_advance(m);
    else
        launcher_model_cancel_capture(m);
}

// Platforms that report pixels: ImGui lays out in points, and the mouse of
// drivers with a global position is fed in points too.
void high_density_fixup(const LauncherPlatform* p) {
    // At ratio 1 pixels and points are the same and the backend's own numbers stand.
    if (!p->window || p->pixel_ratio == 1.0f || p->logical_w <= 0 || p->logical_h <= 0) return;
    // Overwrites what ImGui_ImplSDL2_NewFrame has just stored, so this has to run after that call
    // and before ImGui::NewFrame reads it.
    ImGuiIO& io = ImGui::GetIO();
    // A minimised window gets an empty display, which leaves ImGui nothing to render.
    if (SDL_GetWindowFlags(p->window) & SDL_WINDOW_MINIMIZED) {
        io.DisplaySize = ImVec2(0.0f, 0.0f);
        return;
    }
    io.DisplaySize = ImVec2(float(p->logical_w), float(p->logical_h));
    io.DisplayFramebufferScale = ImVec2(p->display_scale, p->display_scale);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_GetKeyboardFocus() != p->window) return;
    // The drivers for which ImGui's own SDL2 backend reads the global mouse. Under others the
    // position from the events stands, which scale_mouse has already turned into points.
    static const char* const kGlobalMouse[] = {"windows", "cocoa", "x11", "DIVE", "VMAN"};
    for (const char* prefix : kGlobalMouse) {
        if (std::strncmp(driver, prefix, std::strlen(prefix)) != 0) continue;
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(p->window, &wx, &wy);
        // A mouse at 900 on the desktop over a window at 100 is 800 pixels in, which at ratio 2 is
        // 400 points.
        io.MousePos = ImVec2(float(gx - wx) / p->pixel_ratio, float(gy - wy) / p->pixel_ratio);
        break;
    }
}

bool nav_cursor_always() { return env_flag("QVL_NAV_ALWAYS", ENV_FIRST_1, 0) != 0; }

// The automatic preparation of the current selection while the user browses.
void prepare_when_idle(LauncherModPreparation& prep, const LauncherPlatform* p, LauncherModel* m) {
    // Waits while an item is held or edited or a popup is open, so that a half-made choice is not
    // prepared. Netplay views and a running job hold it off too.
    if (prep.busy || m->exit_action != 0 || p->close_requested || !m->image_selected || m->job_running ||
        netplay_view(m->view) || ImGui::IsAnyItemActive() ||
        ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        return;
    // 1 clears the old message and 3 shows a failure in the mods view; other results leave the
    // model as it is.
    const int r = prep.prepare_if_changed(provider_of(m), m->in_game, launcher_model_effective_rom_path(m));
    if (r == 1) {
        m->mods_message[0] = '\0';
    } else if (r == 3) {
        // The preparation's own message hides the one of its base class, hence the qualified name
        // for the fallback.
        set_mods_message(m, prep.message[0] ? prep.message : prep.LauncherModCommitJob::message);
        launcher_model_set_view(m, 4);
    }
}

}  // namespace

bool views_commit_busy(void) { return g_launch_commit && g_launch_commit->busy; }

// Drawn instead of draw_ui while a commit runs, so no control of the normal frame can change the
// model meanwhile.
void draw_commit_modal(void) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    draw_crt_background(vp->Pos, vp->Size);
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(420.0f, 0.0f), ImGuiCond_Always);
    const float* bg = g_th ? g_th->colours[0] : nullptr;
    ImGui::PushStyleColor(ImGuiCol_WindowBg, bg ? ImVec4(bg[0], bg[1], bg[2], bg[3]) : ImVec4(0, 0, 0, 1));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("Preparing game##launch_commit", nullptr, flags)) {
        ImGui::TextUnformatted(launcher_i18n_text("Preparing your game..."));
        // A negative fraction that moves with the clock gives a bar running without a known end,
        // as the job reports no share done.
        vcompat::progress_bar(-float(ImGui::GetTime()), ImVec2(-1.0f, 12.0f), "");
        const bool closing = g_launch_commit && g_launch_commit->closing;
        ImGui::TextWrapped("%s",
                           launcher_i18n_text(closing ? "Closing when preparation finishes."
                                                      : "Checking and preparing your selected content. Please wait."));
    }
    // ImGui wants End even when Begin returned false, so it stands outside the if.
    ImGui::End();
    ImGui::PopStyleColor();
}

extern "C" const char* launcher_backend_name(void) { return "Dear ImGui"; }

extern "C" int32_t launcher_backend_run(LauncherPlatform* p, LauncherModel* m, const LauncherTheme* theme) {
    // A missing argument counts as quit, before anything has been created that would need tearing
    // down.
    if (!p || !m || !theme) return 2;
    LauncherModPreparation prep;
    g_launch_commit = &prep;
    launcher_boot_timing_mark("vez:backend_run:begin");

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Keeps ImGui from reading or writing its imgui.ini in the working directory.
    io.IniFilename = nullptr;
    g_pad_nav_armed = false;
    const bool nav_always = nav_cursor_always();

    g_th = theme;
    ImGui_ImplSDL2_InitForOpenGL(p->window, p->gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");
    launcher_boot_timing_mark("vez:imgui_gl_ready");

    views_load_textures(m);
    launcher_boot_timing_mark("vez:textures_loaded");
    views_resolve_font_paths();
    // The new context holds none of the fonts an earlier run in this process built, so the record
    // of the build starts over as well.
    views_reset_font_build();
    np_actions_reset();
    launcher_debug_init();
    vivova_moderation_load(asset("").c_str());
    // 0, the default, means no limit on the number of frames.
    const int64_t smoke = env_int("QVL_SMOKE_FRAMES", 0, INT_MIN, INT_MAX, ENV_DECIMAL);

    int64_t frames = 0;
    bool presented = false;
    // Left by break alone, since the teardown below has to run whichever way the loop ends.
    for (;;) {
        // 1-2: the exit test, and a finished commit.
        if ((m->exit_action != 0 || p->close_requested) && !prep.busy) break;
        if (finish_commit(prep, p, m)) break;
        // 3: the smoke limit.
        if (smoke > 0 && frames >= smoke) {
            // A running commit cannot be dropped at the limit: it is marked as closing and the
            // loop goes on until finish_commit sees it end.
            if (!prep.busy) {
                p->close_requested = 1;
                break;
            }
            prep.closing = true;
        }
        ++frames;
        // 4: events, paced by the 16 ms wait.
        views_begin_event_frame();
        SDL_Event e;
        // The first event may take up to 16 ms to come, the rest are drained without waiting, so a
        // frame is drawn from all the input at hand. An idle launcher thus draws at most about 62
        // frames a second.
        if (SDL_WaitEventTimeout(&e, 16)) {
            views_route_event(p, m, &e);
            while (SDL_PollEvent(&e)) views_route_event(p, m, &e);
        }
        // 5: metrics, fonts and style.
        launcher_platform_refresh_metrics(p);
        // Has to happen before ImGui::NewFrame, which locks the font atlas until the frame is
        // rendered.
        if (views_fonts_due(p->display_scale)) {
            views_build_fonts_and_style(*theme, p->display_scale, true);
            if (!presented) launcher_boot_timing_mark("vez:fonts_built");
        }
        // 6: pads, not while a commit runs.
        if (!prep.busy) poll_pads(m);
        // 7: the frame.
        ImGui_ImplOpenGL3_NewFrame();
        // Worked out anew each frame, because a capture can begin in any of them; with navigation
        // left on, the button being bound would also move the focus.
        const bool pad_nav = !prep.busy && !views_capture_active(m) && !m->map_all_active &&
                             !controller_automap_running() && g_pad_nav_armed;
        if (pad_nav)
            io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        else
            io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
        ImGui_ImplSDL2_NewFrame();
        high_density_fixup(p);
        ImGui::NewFrame();
        // Set after NewFrame and in every frame, since use of the mouse hides the highlight again.
        if (nav_always) ImGui::GetCurrentContext()->NavDisableHighlight = false;
        // 8-9: draw.
        if (prep.busy)
            draw_commit_modal();
        else
            draw_ui(m, *theme, p->logical_w, 0);
        ImGui::Render();
        // 10-11: mod preparation, and a queued commit's start.
        prepare_when_idle(prep, p, m);
        // A commit queued while this frame was drawn begins here, after ImGui::Render, so the
        // frame itself was drawn whole by one branch.
        if (prep.start_pending) {
            if (p->close_requested) prep.closing = true;
            prep.start();
        }
        // 12: render.
        launcher_platform_clear(p, theme->colours[0]);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        // 13: automation.
        if (prep.busy) {
            if (launcher_debug_step_pending(p)) prep.closing = true;
        } else {
            launcher_debug_step(p, m);
        }
        // 14: present.
        launcher_platform_present(p);
        if (!presented) launcher_boot_timing_mark("vez:first_swap");
        presented = true;
    }

    launcher_boot_timing_mark("vez:action_requested");
    launcher_input_shutdown();
    launcher_boot_timing_mark("vez:input_closed");
    // Textures go first, while the renderer is still up; then the two backends, which need the
    // ImGui context, and the context last.
    g_artwork.clear();
    views_free_textures();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    // The font belonged to the destroyed context, so the pointer would dangle into the next run.
    g_emoji_font = nullptr;
    launcher_boot_timing_mark("vez:backend_closed");

    // An action already chosen wins over a close. Without one, closing means resume in a game and
    // quit outside it.
    if (p->close_requested && m->exit_action == 0) {
        if (m->in_game) {
            // Resuming is the only way back to the game, so a failed commit
            // still resumes; its reason is not lost.
            if (!mod_commit_launch(m)) {
                char line[sizeof m->mods_message];
                std::snprintf(line, sizeof line, "%s", m->mods_message);
                // Line breaks become spaces so that the reason stays one line of the log; the copy
                // leaves the model's message as it was.
                for (char& c : line)
                    if (c == '\n' || c == '\r') c = ' ';
                std::fprintf(stderr, "[vez] %s\n", line);
            }
            m->exit_action = 1;
        } else {
            m->exit_action = 2;
        }
    }
    // Works from the list of the last poll, as input has already been shut down. Restart needs the
    // assignments as much as play does.
    if (m->exit_action == 1 || m->exit_action == 3) launcher_binds_prepare_psx_launch(m, g_pads, g_pad_count);
    const int32_t result = m->exit_action;
    g_launch_commit = nullptr;
    g_th = nullptr;
    return result;
}
