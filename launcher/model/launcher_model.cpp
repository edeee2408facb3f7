// The model's lifecycle: init with every clamp, commit with its sidecar, the
// defaults snapshot, the current view and the small shared queries.
#include "launcher/model/launcher_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>

#include "launcher/input/psx_kb_binds.h"
#include "launcher/model/model_binds.h"
#include "launcher/model/model_internal.h"
#include "launcher/model/model_values.h"

using lm::clamp;
using lm::copy;

namespace {

bool one_of(int32_t v, std::initializer_list<int32_t> set) {
    for (int32_t x : set)
        if (v == x) return true;
    return false;
}

// A host list is used only with a pointer and a positive count.
template <class P>
void take_list(P& dst, int32_t& dst_count, P src, int32_t count) {
    // src and count are copies, so copy_game_facts can pass the same field as both source and
    // destination. A null pointer with count 3, or a list with count -1, ends as null and 0, so
    // later code may test either half of the pair.
    const bool use = src && count > 0;
    dst = use ? src : nullptr;
    dst_count = use ? count : 0;
}

int32_t flag01(int32_t v) { return v ? 1 : 0; }

// The model is the game's record plus what the launcher derives from it: the
// record is taken whole, then its texts get their defaults, its yes/no words
// become 0 or 1 and the lists without a count (or the count without a list) go.
void copy_game_facts(LauncherModel* m, const VivovaLauncherCGameInfo* g) {
    // Assigns only the base part of the model, so the derived fields keep the zeros that init's
    // memset gave them. Pointers are copied, not what they point to: the host's texts and lists
    // must outlive the model.
    static_cast<VivovaLauncherCGameInfo&>(*m) = *g;
    if (lm::empty(m->title)) m->title = "Unknown Game";
    if (lm::empty(m->sidecar_name)) m->sidecar_name = "rom.cfg";
    if (lm::empty(m->media_noun)) m->media_noun = "ROM";
    // A negative or larger word also becomes 1. netplay_offered is settled further down, because
    // it depends on the callback table as well.
    for (int32_t* f : {&m->widescreen_offered, &m->msu1_offered, &m->integer_scale_offered, &m->zapper_offered,
                       &m->solar_offered, &m->hdpack_offered, &m->host_persists_setup, &m->setup_supported,
                       &m->render_pipeline_offered, &m->mouse_offered, &m->gyro_offered, &m->scaling_filter_offered,
                       &m->affine_filter_offered, &m->frame_blend_offered, &m->run_ahead_offered, &m->shader_offered,
                       &m->adaptive_view_offered, &m->stylus_offered, &m->pad_mode_per_player, &m->pak_offered,
                       &m->window_size_offered, &m->internal_resolution_offered, &m->texture_filter_offered,
                       &m->fmv_filter_offered, &m->screen_kind_offered, &m->scanlines_offered,
                       &m->frame_interp_offered, &m->spu_hq_offered, &m->rewind_offered, &m->vsync_offered,
                       &m->deadzone_offered, &m->identity_offered, &m->rom_patch_offered, &m->bindings_in_settings,
                       &m->has_built_from_crc32, &m->setup_panel_flag, &m->rebuild_after_prepare,
                       &m->restart_after_build, &m->build_required, &m->toolchain_supported})
        *f = flag01(*f);
    take_list(m->audio_devices, m->audio_device_count, m->audio_devices, m->audio_device_count);
    take_list(m->internal_resolution_labels, m->internal_resolution_count, m->internal_resolution_labels,
              m->internal_resolution_count);
    // The values run parallel to the labels and share their count, so they go once take_list has
    // dropped the labels. normalise_display relies on this when it reads values[0].
    if (!m->internal_resolution_count) m->internal_resolution_values = nullptr;
    take_list(m->aspects, m->aspect_count, m->aspects, m->aspect_count);
    take_list(m->display_layouts, m->display_layout_count, m->display_layouts, m->display_layout_count);
    take_list(m->built_from_sha256, m->built_from_sha256_count, m->built_from_sha256, m->built_from_sha256_count);
    take_list(m->built_from_sha1, m->built_from_sha1_count, m->built_from_sha1, m->built_from_sha1_count);
    take_list(m->known_dumps, m->known_dump_count, m->known_dumps, m->known_dump_count);
    take_list(m->game_images, m->game_image_count, m->game_images, m->game_image_count);
    take_list(m->bios_choices, m->bios_choice_count, m->bios_choices, m->bios_choice_count);
    // All three parts are needed. With the count at 0, normalise_display treats the stored texture
    // filter as a plain 0 or 1 instead of looking it up.
    if (!(m->texture_filter_labels && m->texture_filter_values && m->texture_filter_count > 0)) {
        m->texture_filter_labels = nullptr;
        m->texture_filter_values = nullptr;
        m->texture_filter_count = 0;
    }
    // Four is also the size of the model's tpak_info arrays.
    m->pak_port_count = clamp(m->pak_port_count, 0, 4);
    // Only an exact 1 counts here, unlike the flags above: a 2 becomes 0.
    m->settings_saved_note = m->settings_saved_note == 1;
    m->bindings_hidden = m->bindings_hidden != 0;
    // From here on netplay_offered implies a non-null netplay pointer. start_on_netplay and
    // launcher_model_netplay_room_max_players dereference it on the strength of that alone.
    m->netplay_offered = m->netplay_offered && m->netplay;
    if (m->netplay_offered && m->netplay_choices) {
        m->netplay_choice_count = clamp(m->netplay_choice_count, 0, 16);
    } else {
        m->netplay_choices = nullptr;
        m->netplay_choice_count = 0;
    }
    // Zero means the host gave no count and becomes 2, while a negative count becomes 1 and 12
    // becomes 8. The per-player arrays hold eight entries.
    m->player_count = m->player_count == 0 ? 2 : clamp(m->player_count, 1, 8);
    int32_t discs = 0;
    if (m->discs) {
        // Counting stops at the first disc without a path, so the set has no gaps: with disc_count
        // 5 and the third path empty, two discs remain and the later ones are dropped. A negative
        // count gives none.
        const int32_t limit = m->disc_count < 8 ? m->disc_count : 8;
        while (discs < limit && !lm::empty(m->discs[discs].path)) ++discs;
    }
    if (!discs) m->discs = nullptr;
    m->disc_count = discs;

    // Runs after the flag loop, so setup_supported is already 0 or 1. In the other branch the
    // fields filled here simply stay null from init's memset, and only those that came with the
    // record have to be cleared.
    if (m->setup_supported) {
        m->generate = reinterpret_cast<VivovaLauncherJobFn>(g->setup_generate);
        // The five texts are found by position, so their order in the host's array is part of the
        // contract.
        m->bios_prepare_title = g->bios_prepare_texts[0];
        m->bios_prepare_note = g->bios_prepare_texts[1];
        m->bios_prepare_button = g->bios_prepare_texts[2];
        m->bios_prepare_progress_text = g->bios_prepare_texts[3];
        m->bios_ready_text = g->bios_prepare_texts[4];
    } else {
        // A game without set-up offers none of its steps.
        m->prepare_disc = nullptr;
        m->bios_prepare = nullptr;
        m->rebuild = nullptr;
        m->setup_action_label = m->setup_action_note = m->prepare_title = m->prepare_progress_text = nullptr;
        m->prepare_done_text = m->rebuild_progress_text = m->rebuild_done_text = nullptr;
        m->setup_panel_flag = m->rebuild_after_prepare = m->restart_after_build = m->build_required = 0;
        m->toolchain_supported = 0;
        m->toolchain_is_ready = nullptr;
        m->toolchain_ensure = nullptr;
        m->toolchain_update_available = nullptr;
    }
    // What the launcher derives.
    m->region = lm::text(g->region_label);
    // The pointer alone makes the offer: an empty label still counts.
    m->password_offered = g->password_label != nullptr;
    m->quick_mods_offered = g->quick_controls != 0;
    m->persist_user = g->setup_user;
    // renderer_offer serves as the number of labels. Whether the renderer row is offered comes
    // separately, from option_words[2].
    take_list(m->renderer_labels, m->renderer_count, g->renderer_labels, g->renderer_offer);
    m->pad_modes_offered = g->pad_mode_selectable;
    m->renderer_offered = g->option_words[2];
    m->bios_used = g->bios_offered;
    m->assist_mode_offered = g->host_shortcuts_offered;
    m->assist_actions = g->host_shortcut_labels;
    // Without labels there are no assists. The cap of 8 matches the assist key and pad arrays,
    // which normalise_settings indexes up to this count.
    m->assist_count = g->host_shortcut_labels ? clamp(g->host_shortcut_count, 0, 8) : 0;
    // The host counts slots from 1 and the model from 0, with -1 for none. With five assists, slot
    // 3 becomes 2, while slots 0 and 6 become -1. assist_count must be final before this test.
    m->assist_pad_special = (g->direct_shortcut_slot >= 1 && g->direct_shortcut_slot <= m->assist_count)
                                ? g->direct_shortcut_slot - 1
                                : -1;
    // The range never turns upside down, which the clamp in normalise_settings needs: words 0 and
    // 0 give 2..2, 3 and 1 give 3..3, and 2 and 8 give 2..8.
    m->fast_forward_min = g->range_words[0] > 0 ? g->range_words[0] : 2;
    m->fast_forward_max = g->range_words[1] > m->fast_forward_min ? g->range_words[1] : m->fast_forward_min;
    m->fast_forward_unit = (g->launcher_word >= 1 && g->launcher_word <= 1000) ? g->launcher_word : 1;
    m->default_pad_mode = clamp(g->pad_mode, 0, 2);
    take_list(m->languages, m->language_count, g->language_labels, g->language_count);
}

// Brings the stored settings inside what the game offers. It reads counts and ranges that
// copy_game_facts has already cleaned, so it must run after it; g may be null. Checks that need
// the system profile wait for the later normalise functions.
void normalise_settings(LauncherModel* m, const VivovaLauncherCGameInfo* g) {
    VivovaLauncherCSettings& s = m->settings;
    if (s.netplay_choice < 0 || s.netplay_choice >= m->netplay_choice_count) s.netplay_choice = 0;
    // The setting counts discs from 1 and the model from 0. With three discs, a stored 2 selects
    // index 1, 9 selects index 2, and 0 or less selects index 0. The stored setting itself is left
    // as it was.
    m->selected_disc = m->disc_count == 0 ? -1
                       : s.selected_disc <= 0 ? 0
                                              : clamp(s.selected_disc - 1, 0, m->disc_count - 1);
    if (!lm::listed(lm::k_rewind_depths, s.rewind_depth)) s.rewind_depth = 50;
    // 30 is one of the intervals the rewind options cycle through.
    if (!lm::listed(lm::k_rewind_intervals, s.rewind_interval)) s.rewind_interval = 15;
    // A patch cannot be on without a path. When patching is not offered the path goes too, so a
    // later commit does not hand it back to the host.
    if (m->rom_patch_offered) {
        s.rom_patch_enabled = (s.rom_patch_enabled && s.rom_patch_path[0]) ? 1 : 0;
    } else {
        s.rom_patch_enabled = 0;
        s.rom_patch_path[0] = '\0';
    }
    // The stored base path and checksums are dropped even when patching is offered.
    s.rom_patch_base_path[0] = '\0';
    s.rom_patch_sha1[0] = '\0';
    s.rom_patch_crc32[0] = '\0';
    s.assist_mode = flag01(s.assist_mode);
    // With a range of 2..8, a stored 0 becomes 2 and 20 becomes 8.
    if (s.fast_forward_speed <= 0) s.fast_forward_speed = m->fast_forward_min;
    s.fast_forward_speed = clamp(s.fast_forward_speed, m->fast_forward_min, m->fast_forward_max);

    // Both tables are needed. A stored 0 means unbound so far and takes the host's default; other
    // values are the user's and stay. Without the tables, the bindings just loaded are themselves
    // recorded as the defaults.
    if (g && g->shortcut_key_defaults && g->shortcut_pad_defaults) {
        // Only the host's assists are read: its tables may be that short.
        for (int i = 0; i < m->assist_count; ++i) {
            m->assist_key_defaults[i] = g->shortcut_key_defaults[i];
            m->assist_pad_defaults[i] = g->shortcut_pad_defaults[i];
            if (s.assist_key[i] == 0) s.assist_key[i] = m->assist_key_defaults[i];
            int32_t* pad = lm_settings_assist_pad(&s, i);
            if (*pad == 0) *pad = m->assist_pad_defaults[i];
        }
    } else {
        for (int i = 0; i < 8; ++i) {
            m->assist_key_defaults[i] = s.assist_key[i];
            m->assist_pad_defaults[i] = *lm_settings_assist_pad(&s, i);
        }
    }
    if (m->scaling_filter_offered) {
        s.LinearFiltering = flag01(s.LinearFiltering);
        // The two filters exclude each other, and linear filtering wins when both are stored as
        // on.
        s.sharp_fractional = (s.sharp_fractional && !s.LinearFiltering) ? 1 : 0;
    }
    if (m->frame_blend_offered) s.FrameBlend = flag01(s.FrameBlend);
    if (m->run_ahead_offered) s.RunAhead = clamp(s.RunAhead, 0, 4);
    // The netplay launch record after the name is the last session's; a new
    // launcher starts without one.
    std::memset(&s.netplay, 0, sizeof s.netplay);
}

void netplay_texts(LauncherModel* m) {
    VivovaLauncherCSettings& s = m->settings;
    const VivovaLauncherCNetplayCallbacks* np = m->netplay;
    // A stored name wins; the host is asked only when there is none. This has to come first,
    // because the shown name and the lobby name below are both built from the result. Without a
    // name the lobby name stays empty.
    if (!s.player_name[0] && np && np->get_display_name) copy(s.player_name, np->get_display_name(np->user_data));
    copy(m->player_name_shown, s.player_name);
    if (np && np->lobby_url) copy(m->lobby_url, np->lobby_url(np->user_data));
    if (s.player_name[0]) std::snprintf(m->lobby_name, sizeof m->lobby_name, "%s's Lobby", s.player_name);
    copy(m->host_port_text, "7777");
    // This is display text rather than an address, and it stands until a real one is written over
    // it.
    copy(m->host_address, "Detecting...");
    copy(m->direct_host, "127.0.0.1");
    copy(m->direct_port, "7777");
    // Zero would be the first row of the list, so the zeroed field has to be set to say that
    // nothing is selected.
    m->lobby_selected = -1;
    m->lobby_form = LauncherLobbyForm{};
    m->lobby_form.seats = 6;
    m->lobby_form.second = 10;
    // A starting value only: init replaces it if the host's spectators callback answers, and
    // start_on_netplay may replace it again for a pending join.
    m->lobby_form.allow = 1;
}

// Needs m->profile, so init calls it after the profile lookup.
void normalise_pad_modes(LauncherModel* m) {
    if (!m->pad_modes_offered) return;
    VivovaLauncherCSettings& s = m->settings;
    const LauncherSystemProfile* p = m->profile;
    const bool table = p && p->pad_modes && p->pad_mode_count > 0;
    for (int i = 0; i < 8; ++i) {
        int32_t* mode = lm_settings_pad_mode(&s, i);
        // Without a choice per player, all eight stored modes are overwritten by the host's
        // default.
        if (!m->pad_mode_per_player) {
            *mode = m->default_pad_mode;
            continue;
        }
        // With a table, an id it does not list falls back to the first entry. Without one, 0
        // becomes 1, and a player whose source is 1 gets mode 2 whatever was stored.
        if (table) {
            bool known = false;
            for (int k = 0; k < p->pad_mode_count; ++k) known = known || p->pad_modes[k].id == *mode;
            if (!known) *mode = p->pad_modes[0].id;
        } else {
            if (*mode == 0) *mode = 1;
            if (*lm_settings_source(&s, i) == 1) *mode = 2;
        }
    }
}

void inspect_tpaks(LauncherModel* m) {
    // The port count depends on the profile, the capped player count and the multitap setting, so
    // those must be settled first.
    const int ports = launcher_model_pak_ports(m);
    for (int i = 0; i < ports && i < 4; ++i) {
        m->tpak_info[i] = LauncherTpakInfo{};
        m->tpak_info_valid[i] = false;
        const char* rom = m->settings.tpak_rom_path[i];
        if (m->tpak_inspect && rom[0]) {
            // A missing save is passed to the inspector as null, not as an empty string.
            const char* save = m->settings.tpak_save_path[i][0] ? m->settings.tpak_save_path[i] : nullptr;
            // tpak_info_valid is what tells a successful inspection; the bytes alone do not. It
            // stays false without an inspector, without a path or after a failure.
            if (m->tpak_inspect(rom, save, &m->tpak_info[i])) m->tpak_info_valid[i] = true;
        }
    }
}

bool value_listed(const int32_t* values, int32_t count, int32_t v) {
    for (int32_t i = 0; i < count; ++i)
        if (values[i] == v) return true;
    return false;
}

void normalise_display(LauncherModel* m) {
    VivovaLauncherCSettings& s = m->settings;
    // A list of aspects takes precedence over the mask. With neither, the stored aspect is left
    // alone.
    if (m->aspect_count > 0) {
        s.DisplayAspect = clamp(s.DisplayAspect, 0, m->aspect_count - 1);
    } else if (m->aspect_mask) {
        s.DisplayAspect = clamp(s.DisplayAspect, 0, 2);
        // An aspect that is not offered steps down to the next narrower one. A stored 2 becomes 1
        // if only bit 1 is set, and 0 if neither bit is; a stored 1 without bit 1 becomes 0 even
        // when bit 2 is set.
        const bool wide = m->aspect_mask & (1 << 1), ultra = m->aspect_mask & (1 << 2);
        if (s.DisplayAspect == 2 && !ultra) s.DisplayAspect = wide ? 1 : 0;
        if (s.DisplayAspect == 1 && !wide) s.DisplayAspect = 0;
    }
    s.display_layout = m->display_layout_count > 0 ? clamp(s.display_layout, 0, m->display_layout_count - 1) : 0;
    // An unlisted width goes to 960, not to the nearest entry: 1900 becomes 960 as well.
    if (m->window_size_offered && !one_of(s.window_width, {960, 1280, 1600, 1920})) s.window_width = 960;
    if (m->internal_resolution_offered) {
        if (s.supersampling == 0) s.supersampling = 1;
        s.supersampling = clamp(s.supersampling, 1, 4);
        const int32_t* values = m->internal_resolution_values;
        // A host may give labels without values. The stored resolution cannot be checked then and
        // stays as it is.
        if (values && m->internal_resolution_count > 0 &&
            !value_listed(values, m->internal_resolution_count, s.internal_resolution))
            s.internal_resolution = values[0];
    }
    if (m->screen_kind_offered) {
        const int32_t kinds = m->profile && m->profile->screen_kinds ? m->profile->screen_kind_count : 4;
        s.screen_kind = clamp(s.screen_kind, 0, kinds - 1);
    }
    if (m->texture_filter_offered) {
        if (m->texture_filter_count > 0) {
            if (!value_listed(m->texture_filter_values, m->texture_filter_count, s.texture_filter))
                s.texture_filter = m->texture_filter_values[0];
        } else {
            s.texture_filter = flag01(s.texture_filter);
        }
    }
    // Anything outside 1..4 becomes 4, so a 0 from an unset record gives 4 rather than the nearest
    // bound, 1.
    if (m->fmv_filter_offered && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
}

void normalise_late(LauncherModel* m) {
    VivovaLauncherCSettings& s = m->settings;
    if (m->frame_interp_offered && !one_of(s.frame_interpolation_fps, {0, 90, 120, 144, 165, 240}))
        s.frame_interpolation_fps = 0;
    // Zero, the unset value, is out of range here and becomes 1.
    if (m->vsync_offered && (s.VSync < 1 || s.VSync > 3)) s.VSync = 1;
    if (m->language_count > 0) s.language_index = clamp(s.language_index, 0, m->language_count - 1);
    if (m->deadzone_offered) {
        // Rounds down to a multiple of 5 before clamping: 23 gives 20, 57 gives 55 and then 50,
        // and a negative value gives 0. Player two takes the same value, so its own stored one is
        // overwritten.
        const int32_t dz = clamp(s.Deadzone - s.Deadzone % 5, 0, 50);
        s.Deadzone = dz;
        s.DeadzoneP2 = dz;
    }
    if (m->mouse_offered) {
        // A sensitivity of zero or less marks mouse settings that were never stored, and the whole
        // group gets its defaults together, player one's source included. Written as a negated
        // comparison, the test also catches NaN, which would fail a plain <= 0. A stored 0.9 only
        // comes down to 0.5.
        if (!(s.mouse_sensitivity > 0.0f)) {
            s.SourceP1 = 1;
            s.mouse_pointer = 1;
            s.mouse_sensitivity = 0.06f;
            s.mouse_invert_x = 0;
            s.mouse_invert_y = 1;
            s.mouse_buttons[0] = 0;
            s.mouse_buttons[1] = 2;
            s.mouse_buttons[2] = -1;
        } else {
            s.mouse_sensitivity = std::fmin(std::fmax(s.mouse_sensitivity, 0.01f), 0.5f);
        }
    }
    // Zero, negative and NaN give 1.0; other values are held within 0.25..4.
    if (m->gyro_offered)
        s.gyro_sensitivity =
            s.gyro_sensitivity > 0.0f ? std::fmin(std::fmax(s.gyro_sensitivity, 0.25f), 4.0f) : 1.0f;
    if (m->profile && m->profile->has_widescreen_cells) {
        // Must come before the clamp, which would turn an unset 0 into 1 instead of 8.
        if (s.widescreen_cells == 0) s.widescreen_cells = 8;
        s.widescreen_cells = clamp(s.widescreen_cells, 1, 16);
    }
}

// Opens the launcher directly on view 3 when the host asks for it, and takes over a pending join.
// Init calls it after the spectators query, so that the join's own preference has the last word on
// lobby_form.allow.
void start_on_netplay(LauncherModel* m, const VivovaLauncherCGameInfo* g) {
    if (!g || !g->start_on_netplay || !m->netplay_offered) return;
    const VivovaLauncherCNetplayCallbacks* np = m->netplay;
    const int r = np->pending_join ? np->pending_join(np->user_data) : 0;
    // The flag makes the hook fire once per entry. The arguments match those
    // launcher_model_set_view sends for view 3.
    if (!m->in_netplay_view) {
        m->in_netplay_view = true;
        if (m->netplay_view_hook) m->netplay_view_hook(1, 3, 0);
    }
    m->view = 3;
    m->netplay_view_pending = true;
    // The join is announced only if the host also supplied a text. The preference and seat count
    // below are taken over either way.
    if (r && !lm::empty(g->netplay_join_text)) {
        m->netplay_join_pending = true;
        copy(m->netplay_join_text, g->netplay_join_text);
    } else {
        m->netplay_join_pending = false;
        m->netplay_join_text[0] = '\0';
    }
    if (r) {
        if (np->join_preference) m->lobby_form.allow = np->join_preference(np->user_data) ? 1 : 0;
        if (np->seats) {
            const int seats = np->seats(np->user_data);
            // Fewer than two seats is no usable answer and falls back to the form's usual 6.
            m->lobby_form.seats = seats >= 2 ? seats : 6;
        }
    }
}

// Decides whether set-up opens and at which step. It reads the selected image and the BIOS state,
// so init runs it after launcher_model_set_rom and launcher_model_refresh_bios_status.
void open_setup(LauncherModel* m, const VivovaLauncherCGameInfo* g) {
    if (!m->setup_supported) return;
    // A BIOS that only needs building does not open set-up by itself; one that is neither ok nor
    // buildable does.
    m->setup_open = g->disc_needs_setup || !m->image_selected || std::strcmp(m->image_size_text, "--") == 0 ||
                    (m->bios_used && !m->bios_ok && !m->bios_needs_build);
    if (!m->toolchain_supported) {
        m->setup_step = 1;
        m->toolchain_ready = true;
        return;
    }
    // Without a callback to ask, the toolchain counts as not ready.
    m->toolchain_ready = m->toolchain_is_ready && m->toolchain_is_ready();
    if (!m->toolchain_ready && g->repair_note) {
        const char* note = g->repair_note();
        if (!lm::empty(note)) copy(m->job_progress_text, note);
    }
    if (m->toolchain_ready && m->toolchain_update_available) {
        char installed[64] = {}, latest[64] = {};
        const int r = m->toolchain_update_available(installed, sizeof installed, latest, sizeof latest);
        // The buffers are terminated again after the callback, so a version that fills all 64
        // bytes still ends inside them.
        installed[63] = latest[63] = '\0';
        if (r) m->toolchain_update = true;
        // When an update is reported without an installed version, the shown version is emptied
        // rather than left as it was.
        if (r || installed[0]) copy(m->toolchain_version, installed);
        if (latest[0]) copy(m->toolchain_latest, latest);
    }
    // Step 0 deals with the toolchain, so an open set-up starts there if the tools are missing or
    // have an update, and at step 1 otherwise.
    m->setup_step = m->setup_open ? ((m->toolchain_ready && !m->toolchain_update) ? 1 : 0) : 1;
}

void binding_labels(LauncherModel* m) {
    static const char* const primary[12] = {"Up", "Down", "Left", "Right", "X", "Z",
                                            "S",  "A",    "D",    "C",     "Enter", "RShift"};
    // A label row holds 24 entries, which caps the profile's count. Only players 0 and 1 get
    // starting labels; the rows of the others stay empty.
    const int count = m->profile ? (m->profile->button_count < 24 ? m->profile->button_count : 24) : 12;
    // Until the stores are read, the PlayStation keys show what its store
    // would answer, so a first rebind changes no other label.
    const bool psx = m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
    for (int b = 0; b < count; ++b) {
        if (psx) launcher_scancode_label(kPsxDefaults[b], m->key_labels[0][b]);
        else copy(m->key_labels[0][b], b < 12 ? primary[b] : "(unbound)");
        copy(m->key_labels[1][b], "(unbound)");
        copy(m->pad_labels[0][b], "(unbound)");
        copy(m->pad_labels[1][b], "(unbound)");
    }
}

}  // namespace

// Builds the whole model from scratch; settings and info may each be null. The order matters: game
// facts first, then the settings checked against them, then the profile and the checks that need
// it, then the image and BIOS, and last the netplay and set-up views that depend on all of these.
extern "C" void launcher_model_init(LauncherModel* m, const VivovaLauncherCSettings* settings,
                                    const VivovaLauncherCGameInfo* info, const char* initial_path) {
    if (!m) return;
    // Anything the record held is wiped without being released. The steps below count on fields
    // they do not set being zero, null or empty.
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    // Paths are bytes on Linux: there is no code page to warn about.
    if (info) {
        copy_game_facts(m, info);
    } else {
        m->title = "Unknown Game";
        m->region = "";
        m->sidecar_name = "rom.cfg";
        m->player_count = 2;
        m->media_noun = "ROM";
        m->assist_pad_special = -1;
        m->fast_forward_min = m->fast_forward_max = 2;
        m->fast_forward_unit = 1;
    }
    // Without settings the record stays zero, and the normalise functions turn those zeros into
    // defaults.
    if (settings) m->settings = *settings;
    normalise_settings(m, info);
    netplay_texts(m);
    if (info && info->defaults) {
        // The snapshot is kept as the host gave it, not normalised, which is why
        // launcher_model_restore_defaults checks some values again.
        m->default_settings = *info->defaults;
        m->has_defaults = true;
    }
    VivovaLauncherCSettings& s = m->settings;
    s.adaptive_view = m->adaptive_view_offered ? flag01(s.adaptive_view) : 0;
    for (int slot = 0; slot < 2; ++slot) {
        // Off is kept as -1: 0 is what an unset record holds, and means on.
        int32_t* on = lm_settings_memcard_enabled(&s, slot);
        *on = *on < 0 ? -1 : 1;
    }
    // The result is used right below without a null test, so the lookup has to give a profile for
    // a null info too.
    m->profile = launcher_system_profile_for(info);
    // A profile limit of 0 means no cap. A game for five players on a profile for two ends with 2.
    if (m->profile->max_players > 0)
        m->player_count = m->player_count <= 0 ? 1
                          : m->player_count < m->profile->max_players ? m->player_count
                                                                      : m->profile->max_players;
    // Uses the capped player count. The result is also what the spectators callback receives.
    m->room_max_players = launcher_model_netplay_room_max_players(m, 0);
    if (m->netplay && m->netplay->spectators) {
        const int r = m->netplay->spectators(m->netplay->user_data, m->room_max_players);
        // A negative answer means no preference and keeps the value netplay_texts set.
        if (r >= 0) m->lobby_form.allow = r ? 1 : 0;
    }
    normalise_pad_modes(m);
    inspect_tpaks(m);
    normalise_display(m);
    launcher_model_apply_renderer_settings(m);
    normalise_late(m);

    const bool fixed = info && info->disc_selection_locked;
    char cached[1024] = {};
    const char* path = initial_path;
    // A remembered path replaces the host's only when the lookup succeeds, and is not looked for
    // when the host has locked the disc.
    if (!fixed && lm_load_cached_rom_path(info, initial_path, cached)) path = cached;
    launcher_model_set_rom(m, path);
    if (info) {
        // Set after launcher_model_set_rom, so the lock is still off while init selects its own
        // image.
        m->image_locked = info->disc_selection_locked;
        m->artwork_dir = info->artwork_dir;
        m->save_panel_flag = flag01(info->save_panel_flag);
    }
    launcher_model_password_reload(m);
    lm_inspect_memcard(m, 0);
    lm_inspect_memcard(m, 1);
    m->setup_step = 1;
    m->toolchain_auto_download = false;  // downloading tools that then run is the user's choice
    m->job_phase = 0.0f;
    m->job_progress = -1.0f;
    launcher_model_refresh_bios_status(m);
    start_on_netplay(m, info);
    if (info) open_setup(m, info);
    binding_labels(m);
}

// Hands the settings back and, for a simple single-image game, remembers the image path in a
// sidecar. The settings are copied out first, so each early return below skips only the sidecar.
extern "C" void launcher_model_commit(LauncherModel* m, VivovaLauncherCSettings* out) {
    if (!m) return;
    if (out) *out = m->settings;
    if (m->setup_supported || m->disc_count > 1 || (m->profile && m->profile->disc_based) || !m->image_path[0] ||
        !lm::file_opens(m->image_path))
        return;
    // An image that fails a known fingerprint is not remembered. A game without fingerprints has
    // nothing to check against, so its image passes.
    if (launcher_model_rom_has_fingerprint(m) && !launcher_model_rom_verified(m)) return;
    std::error_code ec;
    // The path is made absolute so that it still resolves when the launcher is next started from
    // another folder.
    const std::filesystem::path full = std::filesystem::absolute(m->image_path, ec).lexically_normal();
    if (ec) return;
    const std::string text = full.string();
    // 1023 characters plus the terminator fill the 1024-byte buffer that lm_load_cached_rom_path
    // reads into. A longer path is not stored at all rather than cut short.
    if (text.empty() || text.size() > 1023) return;
    const char* name = lm::empty(m->sidecar_name) ? "rom.cfg" : m->sidecar_name;
    lm_write_sidecar_in_dir(nullptr, name, text.c_str());
    const std::string exe = lm::exe_dir();
    // A second copy goes into the executable's folder, unless that folder could not be determined.
    if (!exe.empty()) lm_write_sidecar_in_dir(exe.c_str(), name, text.c_str());
}

extern "C" bool launcher_model_can_restore_defaults(const LauncherModel* m) { return m && m->has_defaults; }

// Only raises the question. The settings change in launcher_model_restore_defaults, and both it
// and the cancel function take the question down.
extern "C" void launcher_model_request_restore_defaults(LauncherModel* m) {
    if (m && m->has_defaults) m->restore_confirm = true;
}

extern "C" void launcher_model_restore_defaults(LauncherModel* m) {
    if (!m || !m->has_defaults) return;
    VivovaLauncherCSettings& s = m->settings;
    // Replaces the whole record, not just the options on one page. The snapshot stays intact, so
    // defaults can be restored again.
    s = m->default_settings;
    if (!lm::listed(lm::k_rewind_depths, s.rewind_depth)) s.rewind_depth = 50;
    if (!lm::listed(lm::k_rewind_intervals, s.rewind_interval)) s.rewind_interval = 15;
    s.RunAhead = clamp(s.RunAhead, 0, 4);
    m->restore_confirm = false;
}

extern "C" void launcher_model_cancel_restore_defaults(LauncherModel* m) {
    if (m) m->restore_confirm = false;
}

extern "C" void launcher_model_set_view(LauncherModel* m, unsigned view) {
    if (!m || view > 9) return;
    const bool netplay_view = view == 3 || view == 7 || view == 8 || view == 9;
    // The hook hears about entering once, not about moves between the netplay views. Its third
    // argument is 1 when the entry is through view 8 or 9.
    if (netplay_view && m->netplay_offered && !m->in_netplay_view) {
        m->in_netplay_view = true;
        if (m->netplay_view_hook) m->netplay_view_hook(1, static_cast<int>(view), view >= 8 ? 1 : 0);
    } else if (view == 0 && m->in_netplay_view) {
        m->in_netplay_view = false;
        if (m->netplay_view_hook) m->netplay_view_hook(0, 0, 1);
    }
    // Back on the browser, the lobby list is asked for again.
    if (m->view == 3 && view != 3) m->netplay_view_pending = m->lobby_list_requested = false;
    m->view = static_cast<int32_t>(view);
}

extern "C" void launcher_model_open_config(LauncherModel* m, int player) {
    if (!m) return;
    m->config_player = clamp(player, 0, 7);
    // Set directly, without launcher_model_set_view, so no hook runs and the lobby list's request
    // flags are kept.
    m->view = 2;
}

extern "C" int32_t launcher_model_netplay_room_max_players(const LauncherModel* m, int want_browser) {
    if (!m) return 2;
    int32_t n = m->player_count < 1 ? 2 : m->player_count;
    if (m->netplay_offered && m->netplay->room_player_limit) {
        const int r = m->netplay->room_player_limit(m->netplay->user_data, want_browser ? 1 : 0);
        // An answer below 2 is ignored in favour of the game's own count.
        if (r >= 2) n = r;
    }
    // A room needs two sides, so a one-player game still gives 2, and a host limit of 12 gives 8.
    return clamp(n, 2, 8);
}

extern "C" int32_t launcher_model_visible_player_count(const LauncherModel* m) {
    if (!m) return 1;
    int32_t n = clamp(m->player_count, 1, 8);
    if (m->profile && std::strcmp(m->profile->id, "psx") == 0 && n > 2 && !m->settings.multitap) n = 2;
    return n;
}

extern "C" int32_t launcher_model_pak_ports(const LauncherModel* m) {
    if (!m) return 0;
    int32_t n = clamp(m->player_count, 1, 8);
    // The same multitap rule as in launcher_model_visible_player_count; the two must change
    // together, or ports would be counted for players who are not shown.
    if (m->profile && std::strcmp(m->profile->id, "psx") == 0 && n > 2 && !m->settings.multitap) n = 2;
    // A pak-capable profile ignores the host's pak_port_count. With four players and a count of 2,
    // such a profile gives 4 ports and any other gives 2.
    if (m->profile && m->profile->pak_capable) return n < 4 ? n : 4;
    const int32_t allowed = m->pak_port_count < 0 ? 0 : m->pak_port_count;
    if (allowed < n) n = allowed;
    return n < 4 ? n : 4;
}

extern "C" int lm_inspect_memcard(LauncherModel* m, int slot) {
    if (!m || slot < 0 || slot > 1) return 0;
    // Cleared before anything can fail, so a missing path or a failed read leaves no stale result.
    // memcard_used_blocks is not cleared, so it means something only while memcard_inspected is
    // true.
    m->memcard_formatted[slot] = false;
    m->memcard_inspected[slot] = false;
    const char* path = lm_settings_memcard_path(&m->settings, slot);
    if (!m->memcard_inspect || !path[0]) return 0;
    VivovaLauncherCMemcard card{};
    const int r = m->memcard_inspect(path, &card);
    if (r) {
        uint16_t used = 0;
        // One bit per block, lowest first: with blocks 0 and 3 in use the mask is 9.
        for (int i = 0; i < 15; ++i)
            if (card.block_used[i]) used = static_cast<uint16_t>(used | (1u << i));
        m->memcard_used_blocks[slot] = used;
        m->memcard_formatted[slot] = card.formatted != 0;
        m->memcard_inspected[slot] = true;
    }
    return r;
}
