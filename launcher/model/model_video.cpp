// Video, renderer and rendering-quality option rows of the model.
#include <cstdio>
#include <cstring>

#include "launcher/model/model_internal.h"
#include "launcher/model/model_options.h"
#include "launcher/model/model_values.h"
#include "mods/mod_launcher_provider.h"

using lm::clamp;
using lm::copy;

namespace {

// A host's own aspect list takes precedence over aspect_mask in the cycles and labels below;
// DisplayAspect is then an index into that list.
bool has_aspect_list(const LauncherModel* m) { return m->aspects && m->aspect_count > 0; }

// The stored switch counts only while the host offers the view, so a setting kept from elsewhere
// has no effect here.
bool adaptive_on(const LauncherModel* m) { return m->settings.adaptive_view && m->adaptive_view_offered; }

// This tests the pointer alone: a host can hand over an id list with no entries. Code that indexes
// the list must check renderer_count as well.
bool has_renderer_ids(const LauncherModel* m) { return m->renderer_ids != nullptr; }

bool has_renderer_labels(const LauncherModel* m) { return m->renderer_labels && m->renderer_count > 0; }

const char* const k_aspect_names[3] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
const char* const k_fullscreen_names[3] = {"Off", "Borderless", "Exclusive"};
const char* const k_screen_kind_names[4] = {"Raw", "CRT", "Composite", "Trinitron"};

// Needs has_aspect_list to hold. With a count of 0 the upper bound would be -1 and the index would
// fall outside the list.
const char* aspect_list_entry(const LauncherModel* m) {
    return lm::text(m->aspects[clamp(m->settings.DisplayAspect, 0, m->aspect_count - 1)]);
}

// The next mode of the mask's 4:3 -> 16:9 -> 21:9 walk; -1 past the last one.
int next_masked_aspect(int32_t mask, int32_t current) {
    // Bits 1 and 2 offer 16:9 and 21:9, while 4:3 needs no bit. A mask of 6 walks 0, 1, 2 and then
    // -1; a mask of 4 skips the middle and walks 0, 2, -1. A negative current value restarts at 0.
    const bool wide = mask & (1 << 1), ultra = mask & (1 << 2);
    if (current < 0) return 0;
    if (current == 0) return wide ? 1 : ultra ? 2 : -1;
    if (current == 1) return ultra ? 2 : -1;
    return -1;
}

// Labels and values are parallel arrays under one count, so all of them must be present before
// either is indexed.
bool internal_resolution_usable(const LauncherModel* m) {
    return m->internal_resolution_offered && m->internal_resolution_labels && m->internal_resolution_values &&
           m->internal_resolution_count > 0;
}

bool texture_values(const LauncherModel* m) { return m->texture_filter_values && m->texture_filter_count > 0; }

// The fallback of 4 must match the size of k_screen_kind_names, which supplies the names when the
// profile has none. Needs a model.
int screen_kinds(const LauncherModel* m) {
    const LauncherSystemProfile* p = m->profile;
    return p && p->screen_kinds && p->screen_kind_count > 0 ? p->screen_kind_count : 4;
}

}  // namespace

extern "C" {

// Window and output.

int launcher_model_cycle_scale(LauncherModel* m) {
    if (!m) return 0;
    int32_t& v = m->settings.WindowScale;
    // Steps 1 to 6 and back to 1. A stored value outside that range also lands on 1.
    v = (v >= 1 && v <= 5) ? v + 1 : 1;
    return v;
}

void launcher_model_set_scale(LauncherModel* m, int scale) {
    if (m) m->settings.WindowScale = clamp(scale, 1, 6);
}

// The text lives in a static buffer that the next call overwrites, so a caller that keeps it must
// copy it. The other labels built with snprintf work the same way.
const char* launcher_model_scale_label(const LauncherModel* m) {
    static char s_label[16];
    const int v = m ? m->settings.WindowScale : 1;
    std::snprintf(s_label, sizeof s_label, "%dx", v < 2 ? 1 : v);
    return s_label;
}

int launcher_model_cycle_fullscreen(LauncherModel* m) {
    if (!m) return 0;
    int32_t& v = m->settings.Fullscreen;
    // Off, Borderless, Exclusive and back to Off. A negative value counts as Off and anything
    // above 1 returns to it.
    v = v <= 0 ? 1 : v == 1 ? 2 : 0;
    return v;
}

void launcher_model_set_fullscreen(LauncherModel* m, int value) {
    if (m) m->settings.Fullscreen = clamp(value, 0, 2);
}

// Unlike the cycle this does not reach Exclusive: Off becomes Borderless, and either fullscreen
// mode becomes Off.
int launcher_model_toggle_fullscreen(LauncherModel* m) {
    if (!m) return 0;
    m->settings.Fullscreen = m->settings.Fullscreen == 0 ? 1 : 0;
    return m->settings.Fullscreen;
}

const char* launcher_model_fullscreen_label(const LauncherModel* m) {
    return launcher_model_fullscreen_name(m ? m->settings.Fullscreen : 0);
}

const char* launcher_model_fullscreen_name(int value) { return k_fullscreen_names[clamp(value, 0, 2)]; }

int launcher_model_cycle_window_size(LauncherModel* m) {
    if (!m) return 0;
    // A width that is not listed goes to 1280. That fits the label, which shows an unset width as
    // 960, the entry before it.
    m->settings.window_width = lm::next_listed(lm::k_window_widths, m->settings.window_width, 1280);
    return m->settings.window_width;
}

const char* launcher_model_window_size_label(const LauncherModel* m) {
    static char s_label[48];
    const int w = (m && m->settings.window_width > 0) ? m->settings.window_width : 960;
    const int aspect = m ? m->settings.DisplayAspect : 0;
    // Integer division drops the fraction: a width of 1280 gives 960 at 4:3, 720 at 16:9 and 548
    // at 21:9. Any aspect above 1 is computed as 21:9.
    const int h = aspect <= 0 ? w * 3 / 4 : aspect == 1 ? w * 9 / 16 : w * 9 / 21;
    std::snprintf(s_label, sizeof s_label, "%d \u00d7 %d", w, h);
    return s_label;
}

void launcher_model_toggle_filter(LauncherModel* m) {
    if (!m) return;
    VivovaLauncherCSettings& s = m->settings;
    s.LinearFiltering = lm::flip(s.LinearFiltering);
    // Linear and sharp fractional exclude each other, so turning one on clears the other.
    // Otherwise the label, which tests sharp first, would go on showing the old filter.
    if (s.LinearFiltering && m->scaling_filter_offered) s.sharp_fractional = 0;
}

void launcher_model_cycle_scaling_filter(LauncherModel* m) {
    if (!m || !m->scaling_filter_offered) return;
    VivovaLauncherCSettings& s = m->settings;
    // The walk is Nearest, Linear, Sharp fractional and back. Sharp is tested first, as in the
    // label, so a record with both flags set moves on from the filter the user sees.
    if (s.sharp_fractional) {
        s.sharp_fractional = 0, s.LinearFiltering = 0;
    } else if (s.LinearFiltering) {
        s.sharp_fractional = 1, s.LinearFiltering = 0;
    } else {
        s.LinearFiltering = 1;
    }
}

const char* launcher_model_scaling_filter_label(const LauncherModel* m) {
    if (m && m->settings.sharp_fractional) return "Sharp fractional";
    if (m && m->settings.LinearFiltering) return "Linear";
    return "Nearest";
}

void launcher_model_toggle_affine_filter(LauncherModel* m) {
    if (m && m->affine_filter_offered) m->settings.affine_filter = lm::flip(m->settings.affine_filter);
}

void launcher_model_toggle_frame_blend(LauncherModel* m) {
    if (m && m->frame_blend_offered) m->settings.FrameBlend = lm::flip(m->settings.FrameBlend);
}

void launcher_model_set_run_ahead(LauncherModel* m, int frames) {
    // Without the host's offer the stored value is left alone, not reset; the other rows guarded
    // by an offered flag behave the same way.
    if (m && m->run_ahead_offered) m->settings.RunAhead = clamp(frames, 0, 4);
}

int launcher_model_toggle_skip_fmv(LauncherModel* m) {
    if (!m) return 0;
    m->settings.auto_skip_fmv = lm::flip(m->settings.auto_skip_fmv);
    return m->settings.auto_skip_fmv;
}

// View, aspect and layout.

void launcher_model_toggle_widescreen(LauncherModel* m) {
    if (m && m->widescreen_offered) m->settings.widescreen_16_9 = lm::flip(m->settings.widescreen_16_9);
}

void launcher_model_toggle_adaptive_view(LauncherModel* m) {
    if (m && m->adaptive_view_offered) m->settings.adaptive_view = lm::flip(m->settings.adaptive_view);
}

// One button walks the fixed views, then Adaptive if offered, then starts again. The fixed views
// come from the host's list, from aspect_mask, or, with neither, from the plain widescreen switch.
void launcher_model_cycle_view_mode(LauncherModel* m) {
    if (!m) return;
    VivovaLauncherCSettings& s = m->settings;
    const bool list = has_aspect_list(m);
    const bool simple = !list && m->aspect_mask == 0;
    // Adaptive is the last stop, so leaving it also resets the fixed view to its first entry.
    // Without that reset the walk would resume at the last aspect and go straight back to
    // Adaptive.
    if (adaptive_on(m)) {
        s.adaptive_view = 0;
        if (simple)
            s.widescreen_16_9 = 0;
        else
            s.DisplayAspect = 0;
        return;
    }
    if (simple) {
        // With both views offered the steps are Native, 16:9 fixed, Adaptive. Without widescreen
        // the first press goes from Native to Adaptive.
        if (m->widescreen_offered && !s.widescreen_16_9) {
            s.widescreen_16_9 = 1;
        } else {
            s.widescreen_16_9 = 0;
            if (m->adaptive_view_offered) s.adaptive_view = 1;
        }
        return;
    }
    int next = -1;
    if (list) {
        // The sum is taken in 64 bits because a stored DisplayAspect may be the largest int32,
        // where adding 1 would overflow. An index past the list becomes -1, the same end mark the
        // mask walk gives.
        const int64_t candidate = int64_t(s.DisplayAspect) + 1;
        next = (candidate >= 0 && candidate < m->aspect_count) ? static_cast<int>(candidate) : -1;
    } else {
        next = next_masked_aspect(m->aspect_mask, s.DisplayAspect);
    }
    // With a mask of 2 and Adaptive offered, presses go 4:3, 16:9, Adaptive, 4:3. Without Adaptive
    // the end of the walk wraps to aspect 0.
    if (next >= 0)
        s.DisplayAspect = next;
    else if (m->adaptive_view_offered)
        s.adaptive_view = 1;
    else
        s.DisplayAspect = 0;
}

const char* launcher_model_view_mode_label(const LauncherModel* m) {
    if (!m) return "Native";
    // The tests run in the same order of precedence as the cycle, so the label names the view the
    // next press will leave.
    if (adaptive_on(m)) return "Adaptive";
    if (has_aspect_list(m)) return aspect_list_entry(m);
    if (m->aspect_mask) return k_aspect_names[clamp(m->settings.DisplayAspect, 0, 2)];
    return m->settings.widescreen_16_9 ? "16:9 fixed" : "Native";
}

// This answers for the mask's three aspects, with 4:3 offered to any model; a host's own aspect
// list is not consulted.
bool launcher_model_aspect_offered(const LauncherModel* m, int kind) {
    if (!m) return false;
    if (kind == 0) return true;
    if (kind == 1 || kind == 2) return (m->aspect_mask & (1 << kind)) != 0;
    return false;
}

void launcher_model_cycle_aspect(LauncherModel* m) {
    if (!m) return;
    // In fullscreen with the adaptive view on, the press is ignored and DisplayAspect keeps its
    // value. In a window it still steps.
    if (adaptive_on(m) && m->settings.Fullscreen != 0) return;
    int32_t& v = m->settings.DisplayAspect;
    if (has_aspect_list(m)) {
        // Clamping before the step brings a stale index back into the list: with 3 entries a
        // stored 7 counts as 2 and wraps to 0.
        v = (clamp(v, 0, m->aspect_count - 1) + 1) % m->aspect_count;
        return;
    }
    if (!m->aspect_mask) return;
    const int from = clamp(v, 0, 2);
    int next = next_masked_aspect(m->aspect_mask, from);
    v = next < 0 ? 0 : next;
}

const char* launcher_model_aspect_label(const LauncherModel* m) {
    if (m && has_aspect_list(m)) return aspect_list_entry(m);
    return k_aspect_names[clamp(m ? m->settings.DisplayAspect : 0, 0, 2)];
}

void launcher_model_cycle_display_layout(LauncherModel* m) {
    if (!m || !m->display_layouts || m->display_layout_count <= 0) return;
    const int n = m->display_layout_count;
    // The stored index is clamped before it steps, so a value left from a longer list still lands
    // on a valid layout.
    m->settings.display_layout = (clamp(m->settings.display_layout, 0, n - 1) + 1) % n;
}

const char* launcher_model_display_layout_label(const LauncherModel* m) {
    if (!m || !m->display_layouts || m->display_layout_count <= 0) return "Default";
    return lm::text(m->display_layouts[clamp(m->settings.display_layout, 0, m->display_layout_count - 1)]);
}

// Changes nothing unless the profile has the cell setting, and returns the stored value, which may
// be 0 for the default.
int launcher_model_ws_cells_delta(LauncherModel* m, int delta) {
    if (!m) return 0;
    int32_t& v = m->settings.widescreen_cells;
    if (!m->profile || !m->profile->has_widescreen_cells) return v;
    // A stored 0 stands for 8 cells, so a delta of 1 from 0 gives 9. The 64-bit sum keeps a large
    // delta from overflowing before the result is held to 1 to 16.
    const int64_t next = int64_t(v == 0 ? 8 : v) + delta;
    v = next < 1 ? 1 : next > 16 ? 16 : static_cast<int32_t>(next);
    return v;
}

const char* launcher_model_ws_cells_label(const LauncherModel* m) {
    static char s_label[24];
    int v = m ? m->settings.widescreen_cells : 0;
    v = v == 0 ? 8 : clamp(v, 1, 16);
    std::snprintf(s_label, sizeof s_label, "%d cells", v);
    return s_label;
}

// Renderer.

bool launcher_model_renderer_offered(const LauncherModel* m) {
    // A host that supplies an id list without entries has no renderer to choose, so its row is
    // withdrawn even though the offered flag is set.
    return m && m->renderer_offered && (!has_renderer_ids(m) || m->renderer_count > 0);
}

// Without an id list there are two built-in choices, and a label list with no positive count falls
// back to them as well.
int launcher_model_renderer_count(const LauncherModel* m) {
    if (!m) return 0;
    if (has_renderer_ids(m)) return m->renderer_count < 0 ? 0 : m->renderer_count;
    if (m->renderer_labels) return m->renderer_count > 0 ? m->renderer_count : 2;
    return 2;
}

const char* launcher_model_renderer_id(const LauncherModel* m) { return m ? m->settings.Renderer : ""; }

// The index and the id text describe the same choice and are set together. An unknown id changes
// neither.
void launcher_model_set_renderer_id(LauncherModel* m, const char* id) {
    if (!launcher_model_renderer_offered(m) || !has_renderer_ids(m) || lm::empty(id)) return;
    for (int i = 0; i < m->renderer_count; ++i) {
        if (m->renderer_ids[i] && std::strcmp(m->renderer_ids[i], id) == 0) {
            m->settings.renderer = i;
            copy(m->settings.Renderer, m->renderer_ids[i]);
            return;
        }
    }
}

void launcher_model_set_renderer(LauncherModel* m, int index) {
    if (!launcher_model_renderer_offered(m)) return;
    int n = 2;
    if (has_renderer_ids(m)) {
        n = m->renderer_count;
        // Stops before the clamp: an empty id list would otherwise be indexed at -1.
        if (n < 1) return;
    } else if (has_renderer_labels(m)) {
        n = m->renderer_count;
    }
    m->settings.renderer = clamp(index, 0, n - 1);
    // Without ids the index alone names the renderer, so the text is cleared and cannot contradict
    // it.
    copy(m->settings.Renderer, has_renderer_ids(m) ? m->renderer_ids[m->settings.renderer] : "");
}

void launcher_model_toggle_renderer(LauncherModel* m) {
    if (!m) return;
    int32_t& index = m->settings.renderer;
    // An id list steps through its entries and updates the text too; an empty id list changes
    // nothing. Hosts without ids step through their labels, or between 0 and 1 when they have
    // none.
    if (has_renderer_ids(m) && m->renderer_count > 0) {
        index = (index + 1) % m->renderer_count;
        copy(m->settings.Renderer, (index >= 0 && index < m->renderer_count) ? m->renderer_ids[index] : "");
    } else if (!has_renderer_ids(m)) {
        if (has_renderer_labels(m))
            index = (index + 1) % m->renderer_count;
        else
            index = index == 0 ? 1 : 0;
    }
}

// The name comes from the host's labels, else the profile's pair, else the built-in pair. With an
// id list the index must be in range, and an entry without a label shows its id.
const char* launcher_model_renderer_label_at(const LauncherModel* m, int index) {
    if (!m) return "";
    if (!has_renderer_ids(m)) {
        if (has_renderer_labels(m))
            return (index >= 0 && index < m->renderer_count) ? lm::text(m->renderer_labels[index]) : "";
        // Both profile labels must be present, so a half-filled pair is not mixed with the
        // built-in names.
        if (m->profile && m->profile->renderer_labels[0] && m->profile->renderer_labels[1])
            return m->profile->renderer_labels[index == 0 ? 0 : 1];
        return index == 0 ? "Software" : "OpenGL";
    }
    if (index < 0 || index >= m->renderer_count) return "";
    if (m->renderer_labels && !lm::empty(m->renderer_labels[index])) return m->renderer_labels[index];
    return lm::text(m->renderer_ids[index]);
}

const char* launcher_model_renderer_label(const LauncherModel* m) {
    if (!m) return "";
    int index = m->settings.renderer;
    // Only a label list has its index clamped here. With ids an index out of range yields an empty
    // label.
    if (!has_renderer_ids(m) && has_renderer_labels(m)) index = clamp(index, 0, m->renderer_count - 1);
    return launcher_model_renderer_label_at(m, index);
}

const char* launcher_model_renderer_note(const LauncherModel* m) { return m ? m->renderer_note : nullptr; }

// Brings the stored choice into line with what this host offers, so that the index is usable by
// the rows above.
void launcher_model_apply_renderer_settings(LauncherModel* m) {
    if (!m || !m->renderer_offered) return;
    VivovaLauncherCSettings& s = m->settings;
    // With ids the saved text decides and the stored index is recomputed from it, so a reordered
    // list still finds the same renderer. An empty or unknown text selects entry 0, and the text
    // is rewritten to match.
    if (has_renderer_ids(m)) {
        int found = 0;
        if (s.Renderer[0]) {
            for (int i = 0; i < m->renderer_count; ++i) {
                if (m->renderer_ids[i] && std::strcmp(m->renderer_ids[i], s.Renderer) == 0) {
                    found = i;
                    break;
                }
            }
        }
        s.renderer = found;
        copy(s.Renderer, m->renderer_count > 0 ? m->renderer_ids[found] : "");
        return;
    }
    if (has_renderer_labels(m)) {
        // Label lists have no ids to match, so an index in range is kept as it is. One out of
        // range goes to the first label containing "OpenGL", or to 0 when there is none.
        if (s.renderer >= 0 && s.renderer < m->renderer_count) return;
        s.renderer = 0;
        for (int i = 0; i < m->renderer_count; ++i) {
            if (m->renderer_labels[i] && std::strstr(m->renderer_labels[i], "OpenGL")) {
                s.renderer = i;
                break;
            }
        }
        return;
    }
    s.renderer = clamp(s.renderer, 0, 1);
}

void launcher_model_set_vsync(LauncherModel* m, int mode) {
    // A mode outside 1 to 3 is ignored, not clamped, so a bad argument cannot change the setting.
    if (m && m->vsync_offered && mode >= 1 && mode <= 3) m->settings.VSync = mode;
}

void launcher_model_cycle_vsync(LauncherModel* m) {
    if (!m || !m->vsync_offered) return;
    // On, Off, Adaptive and back to On. An unlisted value is labelled On, so the fallback of 2
    // makes the next press show Off.
    m->settings.VSync = lm::next_listed(lm::k_vsync_modes, m->settings.VSync, 2);
}

void launcher_model_toggle_vsync(LauncherModel* m) {
    // Any mode but Off becomes Off, and Off becomes On. Adaptive is therefore not restored by a
    // second press.
    if (m && m->vsync_offered) m->settings.VSync = m->settings.VSync == 2 ? 1 : 2;
}

const char* launcher_model_vsync_label(const LauncherModel* m) {
    return launcher_model_vsync_mode_name(m ? m->settings.VSync : 1);
}

const char* launcher_model_vsync_mode_name(int mode) { return mode == 2 ? "Off" : mode == 3 ? "Adaptive" : "On"; }

// Names the first enabled mod feature that asks for vsync off; null when there is none. The name
// sits in a static buffer that the next hit overwrites.
const char* launcher_model_vsync_forced_off_by(const LauncherModel* m) {
    static char s_name[128];
    if (!m || !m->mod_provider) return nullptr;
    // The cast is unchecked: mod_provider must point to a VivovaLauncherCModProvider. Both
    // callbacks are needed, because the count bounds the indices passed to the getter.
    const auto* p = static_cast<const VivovaLauncherCModProvider*>(m->mod_provider);
    if (!p->feature_count || !p->feature_get) return nullptr;
    const int count = p->feature_count(p->user_data);
    for (int i = 0; i < count; ++i) {
        // A fresh zeroed record for each feature keeps fields the provider leaves unset from
        // carrying over from the one before.
        VivovaLauncherCModFeature f{};
        if (!p->feature_get(p->user_data, i, &f)) continue;
        if (!f.enabled || !f.vsync_off) continue;
        // The provider terminates its texts; a foreign one may not.
        f.id[sizeof f.id - 1] = '\0';
        f.name[sizeof f.name - 1] = '\0';
        // A feature without a name is shown by its id.
        copy(s_name, f.name[0] ? f.name : f.id);
        return s_name;
    }
    return nullptr;
}

// Rendering quality.

int launcher_model_cycle_supersampling(LauncherModel* m) {
    if (!m) return 0;
    int32_t& v = m->settings.supersampling;
    // An unset 0 counts as 1x, so the first press gives 2, the same as from 1. The walk ends at 4
    // and returns to 1, which also catches values out of range.
    const int32_t from = v == 0 ? 1 : v;
    v = (from >= 1 && from <= 3) ? from + 1 : 1;
    return v;
}

const char* launcher_model_supersampling_label(const LauncherModel* m) {
    static char s_label[16];
    const int v = m ? m->settings.supersampling : 0;
    if (v <= 1) return "1x";
    std::snprintf(s_label, sizeof s_label, "%dx", v > 4 ? 4 : v);
    return s_label;
}

bool launcher_model_render_pipeline_offered(const LauncherModel* m) {
    // The pipeline options belong to renderer index 1, so choosing another renderer withdraws the
    // row without touching its settings.
    return m && m->render_pipeline_offered && m->settings.renderer == 1;
}

bool launcher_model_render_pipeline_children_enabled(const LauncherModel* m) {
    return launcher_model_render_pipeline_offered(m) && m->settings.render_thread != 0;
}

bool launcher_model_internal_resolution_offered(const LauncherModel* m) { return m && internal_resolution_usable(m); }

// Zero covers a null model, a host that does not offer the row and incomplete lists. The functions
// below test their index against this count and so need no null check of their own.
int launcher_model_internal_resolution_count(const LauncherModel* m) {
    return launcher_model_internal_resolution_offered(m) ? m->internal_resolution_count : 0;
}

const char* launcher_model_internal_resolution_label_at(const LauncherModel* m, int index) {
    if (index < 0 || index >= launcher_model_internal_resolution_count(m)) return "";
    return lm::text(m->internal_resolution_labels[index]);
}

// The setting stores a value, not an index, so the index is searched for each time. With values 1,
// 2, 4 a stored 4 gives 2, and a stored 3 gives -1, which the label turns into an empty text.
int launcher_model_internal_resolution_index(const LauncherModel* m) {
    const int n = launcher_model_internal_resolution_count(m);
    for (int i = 0; i < n; ++i)
        if (m->internal_resolution_values[i] == m->settings.internal_resolution) return i;
    return -1;
}

const char* launcher_model_internal_resolution_label(const LauncherModel* m) {
    return launcher_model_internal_resolution_label_at(m, launcher_model_internal_resolution_index(m));
}

void launcher_model_set_internal_resolution(LauncherModel* m, int index) {
    if (index < 0 || index >= launcher_model_internal_resolution_count(m)) return;
    m->settings.internal_resolution = m->internal_resolution_values[index];
}

const char* launcher_model_internal_resolution_note(const LauncherModel* m) {
    return launcher_model_internal_resolution_count(m) > 0 ? m->internal_resolution_note : nullptr;
}

void launcher_model_apply_internal_resolution_settings(LauncherModel* m) {
    if (launcher_model_internal_resolution_count(m) <= 0) return;
    // A stored value the host does not list is replaced by its first one; a listed value stays.
    if (launcher_model_internal_resolution_index(m) < 0)
        m->settings.internal_resolution = m->internal_resolution_values[0];
}

// Returns the setting from before the step, unlike the neighbouring cycles, which return the new
// one. The walk is 0, 2, 4, 8 and back, and an unlisted value goes to 0.
int launcher_model_cycle_aa(LauncherModel* m) {
    if (!m) return 0;
    const int32_t old = m->settings.anti_aliasing;
    m->settings.anti_aliasing = lm::next_listed(lm::k_aa_samples, old, 0);
    return old;
}

const char* launcher_model_aa_label(const LauncherModel* m) {
    switch (m ? m->settings.anti_aliasing : 0) {
        case 0: return "Off";
        case 2: return "2x";
        case 4: return "4x";
        case 8: return "8x";
        default: return "On";
    }
}

int launcher_model_toggle_texture_filter(LauncherModel* m) {
    if (!m) return 0;
    int32_t& v = m->settings.texture_filter;
    if (texture_values(m)) {
        // Finds the current value in the host's list and takes the next, wrapping at the end. With
        // values 0, 3, 5 a stored 5 gives 0, and an unlisted value also gives the first entry.
        int at = -1;
        for (int i = 0; i < m->texture_filter_count && at < 0; ++i)
            if (m->texture_filter_values[i] == v) at = i;
        v = m->texture_filter_values[at < 0 ? 0 : (at + 1) % m->texture_filter_count];
    } else {
        v = lm::flip(v);
    }
    return v;
}

// Labels are matched through the value at the same index, so both arrays must run in parallel. A
// value that is not listed shows the first label, the entry the toggle would move it to.
const char* launcher_model_texture_filter_label(const LauncherModel* m) {
    if (m && m->texture_filter_labels && m->texture_filter_count > 0) {
        if (m->texture_filter_values)
            for (int i = 0; i < m->texture_filter_count; ++i)
                if (m->texture_filter_values[i] == m->settings.texture_filter)
                    return lm::text(m->texture_filter_labels[i]);
        return lm::text(m->texture_filter_labels[0]);
    }
    return (m && m->settings.texture_filter) ? "Bilinear" : "Nearest";
}

// Turns any number into one this host accepts: a listed value stays, an unlisted one becomes the
// first entry, and without a list anything but 0 becomes 1. The model itself is not changed.
int launcher_model_normalize_texture_filter(const LauncherModel* m, int value) {
    if (!m || !texture_values(m)) return value ? 1 : 0;
    for (int i = 0; i < m->texture_filter_count; ++i)
        if (m->texture_filter_values[i] == value) return value;
    return m->texture_filter_values[0];
}

void launcher_model_cycle_fmv_filter(LauncherModel* m) {
    if (!m || !m->fmv_filter_offered) return;
    m->settings.fmv_filter = lm::next_listed(lm::k_fmv_filters, m->settings.fmv_filter, 1);
}

const char* launcher_model_fmv_filter_label(const LauncherModel* m) {
    switch (m ? m->settings.fmv_filter : 0) {
        case 1: return "Nearest";
        case 2: return "Bilinear";
        case 3: return "Sharp";
        // Covers 4 and also an unset 0, from which the cycle's fallback moves on to 1, Nearest.
        default: return "Bicubic";
    }
}

void launcher_model_set_shader_path(LauncherModel* m, const char* path) {
    if (!m || !m->shader_offered) return;
    VivovaLauncherCSettings& s = m->settings;
    copy(s.Shader, path);
    // An empty or null path clears the preset and stops here, so the output method and the
    // renderer keep their values.
    if (!s.Shader[0]) return;
    // A shader preset needs the OpenGL output and the second renderer.
    s.OutputMethod = 2;
    s.renderer = 1;
    // The id text has to follow the index set above; without a second id it is cleared, leaving
    // the index to decide.
    copy(s.Renderer, (has_renderer_ids(m) && m->renderer_count > 1) ? m->renderer_ids[1] : "");
}

void launcher_model_clear_shader_path(LauncherModel* m) {
    // The output method and renderer that setting a preset chose are not put back.
    if (m && m->shader_offered) m->settings.Shader[0] = '\0';
}

// Returns 1 when the step has wrapped to the first kind and 0 otherwise, not the new index.
int launcher_model_cycle_screen_kind(LauncherModel* m) {
    if (!m) return 0;
    const int n = screen_kinds(m);
    int32_t& v = m->settings.screen_kind;
    v = (clamp(v, 0, n - 1) + 1) % n;
    return v == 0 ? 1 : 0;
}

int launcher_model_screen_kind_count(const LauncherModel* m) { return m ? screen_kinds(m) : 4; }

// The profile's names and the built-in four are clamped separately, because the profile's list may
// have another length.
const char* launcher_model_screen_kind_name(const LauncherModel* m, int index) {
    const LauncherSystemProfile* p = m ? m->profile : nullptr;
    if (p && p->screen_kinds && p->screen_kind_count > 0)
        return lm::text(p->screen_kinds[clamp(index, 0, p->screen_kind_count - 1)]);
    return k_screen_kind_names[clamp(index, 0, 3)];
}

void launcher_model_set_screen_kind(LauncherModel* m, int index) {
    if (m && m->screen_kind_offered) m->settings.screen_kind = clamp(index, 0, screen_kinds(m) - 1);
}

const char* launcher_model_screen_kind_label(const LauncherModel* m) {
    return launcher_model_screen_kind_name(m, m ? m->settings.screen_kind : 0);
}

void launcher_model_toggle_scanlines(LauncherModel* m) {
    if (!m || !m->scanlines_offered) return;
    VivovaLauncherCSettings& s = m->settings;
    s.scanlines = lm::flip(s.scanlines);
    // Switching on with a strength of 0 would show no effect, so it starts at 50. A strength
    // chosen earlier survives switching off and on.
    if (s.scanlines && s.scanline_strength == 0) s.scanline_strength = 50;
}

void launcher_model_set_scanline_strength_pct(LauncherModel* m, int pct) {
    // The minimum is 1, since 0 is taken as unset by the toggle and the getter.
    if (m && m->scanlines_offered) m->settings.scanline_strength = clamp(pct, 1, 100);
}

int launcher_model_scanline_strength_pct(const LauncherModel* m) {
    const int v = m ? m->settings.scanline_strength : 0;
    // Unset or out-of-range strengths read as 50, the same default the toggle stores.
    return (v >= 1 && v <= 100) ? v : 50;
}

int launcher_model_toggle_frame_interp(LauncherModel* m) {
    if (!m) return 0;
    m->settings.frame_interpolation = lm::flip(m->settings.frame_interpolation);
    return m->settings.frame_interpolation;
}

int launcher_model_cycle_interp_fps(LauncherModel* m) {
    if (!m) return 0;
    int32_t& v = m->settings.frame_interpolation_fps;
    // After 240 comes 0, the display's own rate, and then 90. A rate that is not listed goes to
    // 90.
    v = lm::next_listed(lm::k_interp_rates, v, 90);
    return v;
}

const char* launcher_model_interp_fps_label(const LauncherModel* m) {
    static char s_label[24];
    const int v = m ? m->settings.frame_interpolation_fps : 0;
    if (v == 0) return "Display refresh";
    std::snprintf(s_label, sizeof s_label, "%d fps", v);
    return s_label;
}

// Lists the texts a cycling row can show by pressing it on a copy until a label repeats, so the
// caller's settings stay as they are. For the fullscreen row the sink gets Off, Borderless and
// Exclusive, and the result is 3. A sink must not call this again, since the probe and the labels
// are static.
int launcher_model_each_cycle_label(const LauncherModel* m, LauncherCycleFn cycle, LauncherLabelFn label,
                                    LauncherLabelSinkFn sink, void* user) {
    static LauncherModel s_cycle_probe;
    static char s_labels[64][64];
    if (!m || !cycle || !label || !sink) return 0;
    s_cycle_probe = *m;
    int seen = 0;
    // The cap of 64 matches the label table and also ends a cycle whose labels do not repeat.
    while (seen < 64) {
        const char* text = lm::text(label(&s_cycle_probe));
        for (int i = 0; i < seen; ++i)
            if (std::strncmp(s_labels[i], text, 63) == 0) return seen;
        // The label function may return a static buffer that its next call overwrites, so the text
        // is copied before the cycle moves on. The sink receives the copy, which stays valid until
        // this function runs again.
        copy(s_labels[seen], text);
        sink(s_labels[seen], user);
        ++seen;
        cycle(&s_cycle_probe);
    }
    return seen;
}

}  // extern "C"
