// The configuration step of start-up: game.toml's facts copied into the
// start-up values, the front-end globals and the runtime's setters, in one
// fixed order, before the user settings can override them.
#include "frontend/apply_config.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/brightmoor_main.h"
#include "frontend/disc_bios.h"
#include "frontend/frontend_services.h"
#include "frontend/frontend_state.h"
#include "frontend/host/host_button_names.h"
#include "frontend/host/host_input.h"
#include "frontend/present/present_cadence.h"
#include "frontend/startup_services.h"
#include "mods/session/mod_runtime.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_wide.h"
#include "runtime/config/run_settings.h"
#include "runtime/config/run_settings_fill.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/dispatch/precise_slice.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/dispatch/vsync_hle.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/host/env.h"
#include "runtime/patches/site_patches.h"
#include "runtime/patches/text_xlate.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "runtime/patches/widescreen/ws_tags.h"

namespace Kelvane {

namespace {

constexpr uint32_t k_phys_mask = 0x1FFFFFFFu;
constexpr uint32_t k_min_overlay_floor = 0x10000u;

bool s_env_read = false;
ApplyEnv s_env;

// The switches are parsed together once, and again after they are re-read.
void forget_env() { s_env_read = false; }

// Switches that count as on only for a leading "1".
void read_leading_one(const char* name, bool& set, bool& on) {
    set = env_text(name) != nullptr;
    on = env_flag(name, ENV_FIRST_1, 0) != 0;
}


ApplyEnv read_env() {
    ApplyEnv e;
    read_leading_one("PSX_IDLE_SKIP", e.idle_skip_set, e.idle_skip);
    read_leading_one("PSX_IDLE_SKIP_EXT", e.idle_skip_ext_set, e.idle_skip_ext);
    read_leading_one("PSX_GCS_BATCH", e.gcs_batch_set, e.gcs_batch);
    // A whole decimal number above 0, else 0.
    e.guest_cycle_scale = uint32_t(env_int("PSX_GUEST_CYCLE_SCALE", 0, 1, 0xFFFFFFFF, ENV_DIGITS));
    if (const char* v = env_text("PSX_OVERLAY_REGION_FLOOR"); v && *v) {
        e.overlay_floor_set = true;
        e.overlay_floor = uint32_t(env_int("PSX_OVERLAY_REGION_FLOOR", 0, INT64_MIN, INT64_MAX, ENV_BASE_PREFIX));
    }
    e.force_cpu_present = env_flag("PSX_GL_FORCE_CPU_PRESENT", ENV_NONZERO, 0) != 0;
    return e;
}

std::string upper_stem(const std::filesystem::path& p) {
    std::string s = p.stem().string();
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void fill_disc_map(std::unordered_map<std::string, std::string>& map, const std::vector<std::filesystem::path>& discs,
                   const std::vector<std::string>& values) {
    map.clear();
    for (size_t i = 0; i < discs.size() && i < values.size(); ++i)
        if (!values[i].empty()) map[upper_stem(discs[i])] = values[i];
}

std::vector<int32_t> as_int32(const std::vector<uint32_t>& v) { return std::vector<int32_t>(v.begin(), v.end()); }

int direct_shortcut_index(const std::string& s) {
    if (s == "rewind") return 0;
    if (s == "save_state_menu") return 1;
    if (s == "fast_forward") return 2;
    if (s == "fast_forward_toggle") return 3;
    return -1;
}

void apply_idle_skip(const Kelvane::RuntimeConfig& rt, const ApplyEnv& env, const ApplyCalls& calls) {
    const bool on = env.idle_skip_set ? env.idle_skip : rt.idle_skip;
    g_idle_skip_enabled = on ? 1 : 0;
    std::printf("kelvane: idle_skip %s%s\n", on ? "enabled" : "disabled",
                env.idle_skip_set ? " (environment override)" : "");
    calls.idle_skip_set_host_writer(psx_host_write_word);
    calls.idle_skip_set_store_tracker(&g_psx_track_last_store, &g_guest_last_store_addr, &g_guest_last_store_val);
    const bool ext = env.idle_skip_ext_set ? env.idle_skip_ext : rt.idle_skip_store_counters;
    g_idle_skip_ext = ext ? 1 : 0;
    const std::vector<uint32_t>& sites = rt.idle_skip_store_counter_sites;
    calls.idle_skip_set_store_counter_sites(sites.data(), int(sites.size()));
    if (on && ext)
        std::printf("kelvane: idle_skip store-counter loops on%s, %zu audited site(s)%s\n",
                    env.idle_skip_ext_set ? " (environment override)" : "", sites.size(),
                    sites.empty() ? " -- none listed, so nothing is skipped" : "");
}

void apply_guest_cycle_scale(const Kelvane::RuntimeConfig& rt, const ApplyEnv& env, const ApplyCalls& calls) {
    calls.gcs_set_gated(rt.guest_cycle_scale_gated ? 1 : 0);
    g_psx_gcs_batch = (env.gcs_batch_set ? env.gcs_batch : rt.guest_cycle_scale_batch) ? 1u : 0u;
    calls.gcs_ram_gate_clear();
    calls.gcs_set_ram_reader(::gcs_gate_read_ram);
    for (const Kelvane::RuntimeConfig::GuestCycleScaleGatePred& p : rt.guest_cycle_scale_gate)
        calls.gcs_ram_gate_add(p.addr, p.size, p.mask, p.value);
    calls.gcs_set(uint32_t(rt.guest_cycle_scale));
    if (env.guest_cycle_scale > 0) calls.gcs_set(env.guest_cycle_scale);
    const uint32_t scale = calls.gcs_config();
    if (scale != 1)
        std::fprintf(stderr,
                     "[timing] guest_cycle_scale %u%s%s (instructions charge 1/%u of their guest cycles; "
                     "VBlank/timers/CD/SPU/DMA unchanged)\n",
                     scale, rt.guest_cycle_scale_gate.empty() ? "" : ", RAM gate",
                     rt.guest_cycle_scale_gated ? ", mod gate" : "", scale);
}

void apply_direct_shortcut(const Kelvane::RuntimeConfig& rt, const ApplyCalls& calls) {
    if (rt.direct_shortcut.empty()) return;
    const int index = direct_shortcut_index(rt.direct_shortcut);
    const int button = calls.button_from_string(rt.direct_shortcut_button.c_str());
    if (index < 0 || button < 0 || button > 25) {
        std::fprintf(stderr, "kelvane: [controller] direct_shortcut '%s' / button '%s' not recognised; ignored\n",
                     rt.direct_shortcut.c_str(), rt.direct_shortcut_button.c_str());
        return;
    }
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.hotkeys.direct_shortcut = index;
        rs.hotkeys.direct_shortcut_button = button;
        int* const chords[] = {&rs.hotkeys.pad_rewind, &rs.hotkeys.pad_save_state_menu, &rs.hotkeys.pad_fast_forward,
                               &rs.hotkeys.pad_fast_forward_toggle};
        *chords[index] = 1000 + (1 << button);
    });
}

void apply_controller(const Kelvane::RuntimeConfig& rt, GameStartup& start, const ApplyCalls& calls) {
    if (rt.controller_modes_set) start.p1_mode = rt.p1_mode;
    if (rt.p1_device_set) start.p1_device = rt.p1_device;
    start.deadzone_given = rt.deadzone_set ? rt.deadzone : -1;
    start.deadzone = rt.deadzone_set ? rt.deadzone : 3277;
    if (rt.anti_deadzone_set) controller_anti_deadzone = rt.anti_deadzone;
    start.effective_pad_mode = start.p1_mode;
    start.pad_mode_locked = rt.lock_mode;
    start.device_locked = rt.lock_device;
    if (rt.multitap_port_set) calls.sio_set_multitap_port(rt.multitap_port == 2 ? 1 : 0, 1);
    start.multitap_analog = rt.multitap_analog_set ? rt.multitap_analog : true;
    calls.sio_set_multitap_analog(start.multitap_analog ? 1 : 0);
    calls.sio_set_legacy_cfg(rt.legacy_pad_config ? 1 : 0);
}

// Game text ends where the overlays begin; addresses are physical.
void apply_overlay_floor(const Kelvane::GameConfig& gc, const ApplyEnv& env) {
    const uint32_t lo = gc.load_address & k_phys_mask;
    const uint32_t end = (lo + gc.text_size) & k_phys_mask;
    if (end > k_min_overlay_floor) g_overlay_region_floor = end;
    if (lo >= k_min_overlay_floor + 1 && lo < g_overlay_region_floor) g_text_image_lo = lo;
    if (gc.runtime.overlay_region_floor_set && (gc.runtime.overlay_region_floor & k_phys_mask) >= k_min_overlay_floor)
        g_overlay_region_floor = gc.runtime.overlay_region_floor & k_phys_mask;
    if (env.overlay_floor_set && (env.overlay_floor & k_phys_mask) >= k_min_overlay_floor)
        g_overlay_region_floor = env.overlay_floor & k_phys_mask;
    std::printf("kelvane: overlay_region_floor = 0x%05X (game text end), text_image_lo = 0x%05X\n",
                g_overlay_region_floor, g_text_image_lo);
}

void apply_overlay_cache(const Kelvane::GameConfig& gc, GameStartup& start) {
    const Kelvane::RuntimeConfig& rt = gc.runtime;
    start.overlay_cache = rt.overlay_cache;
    if (!rt.overlay_cache) return;
    start.project_root = gc.project_root;
    start.overlay_native_block = rt.overlay_native_block;
    start.overlay_config_hash = Kelvane::overlay_codegen_config_hash(gc);
    start.overlay_backend = rt.overlay_backend;
    start.autocompile_cmd_given = rt.overlay_autocompile_cmd_set;
    start.autocompile_cmd = rt.overlay_autocompile_cmd;
    start.autocompile_cmd_tcc_given = rt.overlay_autocompile_cmd_tcc_set;
    start.autocompile_cmd_tcc = rt.overlay_autocompile_cmd_tcc;
    start.overlay_capture_history = rt.overlay_capture_history;
    start.overlay_capture_dir = rt.overlay_capture_persist_dir;
}

}  // namespace

const ApplyEnv& apply_env() {
    if (!s_env_read) {
        env_on_reset(forget_env);
        s_env = read_env();
        s_env_read = true;
    }
    return s_env;
}

void apply_game_config(const Kelvane::GameConfig& gc, GameStartup& start, const ApplyCalls& calls) {
    const Kelvane::RuntimeConfig& rt = gc.runtime;
    const ApplyEnv& env = apply_env();

    // 1. Identity.
    start.game_name = gc.name;
    start.game_id = gc.id;
    start.game_region = gc.region;
    start.players = gc.players;
    start.disc_crc_given = gc.has_disc_crc;
    start.disc_crc = gc.disc_crc;
    start.multitap = rt.multitap_set ? rt.multitap : true;
    start.audio_buffer_ms = rt.buffer_ms;
    Kelvane::run_settings_fill_game(gc);

    // 2-3. Netplay disc requirements (in the record) and the split-screen local viewport.
    calls.ws_set_local_viewport_width_sites(gc.local_viewport_width_sites.data(),
                                            int32_t(gc.local_viewport_width_sites.size()));
    calls.ws_set_local_viewport_native_wide(run_settings().netplay.local_viewport == 1 &&
                                            !run_settings().netplay.local_viewport_projection);
    const std::vector<int32_t> state_values = as_int32(gc.local_viewport_state_values);
    calls.ws_set_local_viewport_state_gate(gc.local_viewport_state_addr, state_values.data(),
                                           int32_t(state_values.size()));

    // 4. Content negotiation.
    bool negotiate = gc.content_negotiation;
    if (!negotiate) {
        const PSXModNetplayProfile* profile = calls.mod_netplay_profile();
        negotiate = profile && profile->settings_package_id && *profile->settings_package_id;
    }
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.netplay.content_negotiation = negotiate ? 1 : 0; });
    calls.mod_set_content_negotiation(negotiate);

    // 5. Disc roster and the per-disc maps.
    start.disc_roster = gc.discs;
    fill_disc_map(g_disc_serials, gc.discs, gc.disc_serials);
    fill_disc_map(g_disc_netplay_fps, gc.discs, gc.required_disc_fps);
    if (!gc.discs.empty()) start.selected_disc = gc.discs.front();

    // 6. Paths and title.
    if (rt.memcard_dir_set) start.writable_dir = rt.memcard_dir;
    if (rt.window_title_set) start.window_title = rt.window_title;

    // 7. Localisation and CD-ROM speed.
    calls.text_xlate_init(gc.project_root.string().c_str(), rt.language.c_str());
    start.language = rt.language;
    start.language_options = rt.languages;
    if (rt.disc_speed_set) start.disc_speed = rt.disc_speed;
    start.instant_max_per_frame = rt.instant_max_per_frame_set ? rt.instant_max_per_frame : 0;
    start.warm_cd_routes = rt.warm_cd_routes;

    // 8. Deprecated and opt-in load keys.
    if (rt.turbo_loads_set || rt.offer_turbo_loads_set)
        std::printf("kelvane: game.toml [runtime] %s%s%s is DEPRECATED and ignored; load acceleration is off unless "
                    "the player enables the \"Fast Loading (host pacing)\" mod. Remove the key from game.toml.\n",
                    rt.turbo_loads_set ? "turbo_loads" : "",
                    rt.turbo_loads_set && rt.offer_turbo_loads_set ? " / " : "",
                    rt.offer_turbo_loads_set ? "offer_turbo_loads" : "");
    if (rt.turbo_audio_sink) std::printf("kelvane: turbo_audio_sink enabled (opt-in)\n");

    // 9. Idle skip.
    apply_idle_skip(rt, env, calls);

    // 10. Slicing and the VSync-query horizon sites.
    calls.precise_slice_init_from_env();
    for (uint32_t site : gc.event_horizon_sites) calls.vsync_add_event_horizon_site(site);
    for (uint32_t site : gc.event_horizon_extra_sites) calls.vsync_add_extra_event_horizon_site(site);

    // 11-13. Video.
    const double fov = calls.projection_scale_load_config(gc.config_path.string().c_str());
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.widescreen.fov_scale = fov; });
    calls.gl_set_texture_window_batching(rt.texture_window_batching ? 1 : 0);

    // 14. Guest cycle scale.
    apply_guest_cycle_scale(rt, env, calls);

    // 16. Site tables.
    apply_site_tables(gc, start, calls);

    // 17. Force feedback (the title's look and audio are in the record).
    g_jogcon_ffb = rt.experimental_jogcon_force_feedback;
    g_jogcon_ffb_invert = rt.experimental_jogcon_force_feedback_invert;
    if (g_jogcon_ffb)
        std::printf("kelvane: EXPERIMENTAL JogCon force feedback on by the title's default (wheels only; the player "
                    "setting overrides)\n");

    // 18. Direct pad shortcut.
    apply_direct_shortcut(rt, calls);

    // 19. Controller.
    apply_controller(rt, start, calls);

    // 20. CPU present forced from the environment; never cleared here.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        if (env.force_cpu_present) rs.video.framebuffer_present = true;
    });

    // 21. BIOS and HLE.
    start.entry_pc = gc.entry_pc;
    start.fast_boot = rt.fast_boot;
    start.bios_hle = rt.bios_hle;
    start.keep_bios_intro = rt.bios_hle_keep_intro;
    calls.mod_set_hide_hidden_features(rt.hide_hidden_mod_features);
    g_openbios_allowed = rt.openbios;
    start.exe_path = gc.exe_path.string();
    start.load_address = gc.load_address;
    calls.hle_scheduler_set_default(rt.hle_scheduler ? 1 : 0);

    // 22. Overlay region floor.
    apply_overlay_floor(gc, env);

    // 23. Overlay cache.
    apply_overlay_cache(gc, start);
}

void apply_picker_game_name(const GameStartup& start) {
    if (!start.game_name.empty()) g_picker_game_name = start.game_name;
}

const ApplyCalls& apply_calls_runtime() {
    static const ApplyCalls calls = {
        gpu_ws_set_local_viewport_width_sites,
        gpu_ws_set_local_viewport_native_wide,
        gpu_ws_set_local_viewport_state_gate,
        psx_mod_netplay_profile,
        Kelvane::mod_runtime_set_netplay_content_negotiation,
        text_xlate_init,
        psx_idle_skip_set_host_writer,
        psx_idle_skip_set_store_tracker,
        psx_idle_skip_set_store_counter_sites,
        psx_precise_slice_init_from_env,
        psx_vsync_query_hle_add_event_horizon_site,
        psx_vsync_query_hle_add_extra_event_horizon_site,
        psx_projection_scale_load_config,
        gl_renderer_set_texture_window_batching,
        psx_guest_cycle_scale_set_gated,
        psx_guest_cycle_scale_ram_gate_clear,
        psx_guest_cycle_scale_set_ram_reader,
        psx_guest_cycle_scale_ram_gate_add,
        psx_guest_cycle_scale_set,
        psx_guest_cycle_scale_config,
        host_gamepad_button_from_string,
        sio_set_multitap_port,
        sio_set_multitap_analog,
        sio_set_legacy_cfg,
        Kelvane::mod_runtime_set_hide_hidden_features,
        psx_hle_scheduler_set_default,
        gpu_ws_set_auto_ui_squash,
        gpu_ws_set_auto_ui_in_place,
        gpu_ws_set_auto_ui_proportional,
        gpu_ws_set_full_2d,
        gpu_ws_bg2d_configure,
        gpu_ws_set_gte_game_mode,
        gpu_ws_set_precise_nclip,
        gpu_ws_set_gameplay_state_gate,
        gpu_ws_set_nw_hud_corners,
        gpu_ws_set_nw_left_hud_packet_range,
        gpu_ws_set_nw_backdrop,
        gpu_ws_set_nw_flat_backdrop,
        gpu_ws_set_nw_phase_backdrop,
        gpu_ws_set_nw_textured_edges,
        gl_renderer_set_wide_fast,
        gpu_ws_set_signed_x_bound_sites,
        gpu_ws_set_clear_reveal,
        gpu_ws_set_cull_guard_pixels,
        gpu_ws_set_activation_guard_pixels,
        gpu_ws_set_explicit_cull_sites,
        gpu_ws_set_slti_lower_cull_sites,
        gpu_ws_set_bias_lower_cull_sites,
        gpu_ws_set_negsub_cull_sites,
        gpu_ws_set_vxrange_cull_sites,
        gpu_ws_set_depth_cull_sites,
        gpu_ws_set_plane_nx_sites,
        gpu_ws_set_xclip_load_sites,
        gpu_ws_set_branch_cull_sites,
        [](const uint32_t* a, int32_t n, uint32_t w) { return int32_t(gpu_ws_set_clip_edge_x_load_sites(a, n, w)); },
        gpu_ws_set_cull_keep_sites,
        gpu_ws_set_sxy_cull_sites,
        gpu_ws_set_packed_x_sites,
        gpu_ws_set_masked_reject_sites,
        gpu_ws_set_cull_scale_sites,
        gpu_ws_set_angle_sites,
        psx_draw_distance_set_clamp_sites,
        psx_mod_immediate_set_sites,
        // The configuration holds the queue capacities signed; negative ones never pass its checks.
        [](const uint32_t* a, const uint32_t* w, const uint32_t* cos, const uint32_t* obj, const uint32_t* x,
           const uint32_t* z, const uint32_t* y, const uint32_t* guard, int32_t n, uint32_t fwd, const int32_t* offs,
           int32_t type_off, int32_t hyst, int32_t reserve, const uint32_t* qaddr, const int32_t* qcap,
           const uint32_t* qmask) {
            uint32_t caps[3] = {};
            for (int i = 0; i < 3 && qcap; ++i) caps[i] = uint32_t(qcap[i]);
            gpu_ws_set_aspect_cone(a, w, cos, obj, x, z, y, guard, n, fwd, offs, type_off, hyst, reserve, qaddr,
                                   qcap ? caps : nullptr, qmask);
        },
        gte_ws_configure_dome_sites,
        gpu_ws_set_auto_hooks,
        gpu_ws_set_cull_screen_x_sites,
        gpu_ws_set_cull_imms,
        psx_ws_set_backdrop_sites,
    };
    return calls;
}

}  // namespace Kelvane

namespace Kelvane {
bool frontend_apply_game_config(const Kelvane::GameConfig& config, StartupValues& values) {
    apply_game_config(config, values.start, apply_calls_runtime());
    return true;
}
}  // namespace Kelvane
