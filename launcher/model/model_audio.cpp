// Audio, rewind, fast-load, language, deadzone and input-source option rows.
#include <cstdio>
#include <cstring>

#include "launcher/model/model_internal.h"
#include "launcher/model/model_options.h"
#include "launcher/model/model_values.h"

using lm::clamp;

namespace {
// The value as text when it is listed, else the fallback's.
template <size_t N>
const char* listed_label(char (&buf)[16], const int32_t (&list)[N], int32_t v, int32_t fallback) {
    // Sixteen bytes hold the longest int32_t text: "-2147483648" needs 12 with its terminator. The
    // setting itself stays unchanged when the fallback is shown.
    std::snprintf(buf, sizeof buf, "%d", lm::listed(list, v) ? v : fallback);
    return buf;
}
}  // namespace

extern "C" {

int launcher_model_cycle_freq(LauncherModel* m) {
    if (!m) return 0;
    m->settings.AudioFreq = lm::next_listed(lm::k_audio_rates, m->settings.AudioFreq, 32000);
    return m->settings.AudioFreq;
}

const char* launcher_model_freq_label(const LauncherModel* m) {
    static char s_label[24];
    // The text lives in a static buffer, so the pointer stays usable after the return, but the
    // next call overwrites it. The other numeric labels here work the same way.
    std::snprintf(s_label, sizeof s_label, "%d Hz", m ? m->settings.AudioFreq : 0);
    return s_label;
}

void launcher_model_volume_delta(LauncherModel* m, int delta) {
    if (!m) return;
    // Widened to 64 bits so that a large delta cannot overflow before the limits apply: 95 + 10
    // gives 105 and is stored as 100.
    const int64_t v = int64_t(m->settings.Volume) + delta;
    m->settings.Volume = v < 0 ? 0 : v > 100 ? 100 : static_cast<int32_t>(v);
}

void launcher_model_toggle_spu_hq(LauncherModel* m) {
    if (m) m->settings.spu_hq = lm::flip(m->settings.spu_hq);
}

void launcher_model_toggle_rewind_enabled(LauncherModel* m) {
    // Where rewind is not offered, the rewind setters leave the record as it is.
    if (m && m->rewind_offered) m->settings.rewind_enabled = lm::flip(m->settings.rewind_enabled);
}

void launcher_model_cycle_rewind_depth(LauncherModel* m) {
    if (m && m->rewind_offered)
        m->settings.rewind_depth = lm::next_listed(lm::k_rewind_depths, m->settings.rewind_depth, 100);
}

const char* launcher_model_rewind_depth_label(const LauncherModel* m) {
    static char s_label[16];
    // A null model is looked up as depth 0.
    return listed_label(s_label, lm::k_rewind_depths, m ? m->settings.rewind_depth : 0, 50);
}

void launcher_model_cycle_rewind_interval(LauncherModel* m) {
    if (m && m->rewind_offered)
        m->settings.rewind_interval = lm::next_listed(lm::k_rewind_intervals, m->settings.rewind_interval, 30);
}

const char* launcher_model_rewind_interval_label(const LauncherModel* m) {
    static char s_label[16];
    return listed_label(s_label, lm::k_rewind_intervals, m ? m->settings.rewind_interval : 0, 15);
}

int launcher_model_toggle_turbo_loads(LauncherModel* m) {
    if (!m) return 0;
    m->settings.turbo_loads = lm::flip(m->settings.turbo_loads);
    return m->settings.turbo_loads;
}

void launcher_model_cycle_language(LauncherModel* m) {
    if (!m || m->language_count <= 0) return;
    // The remainder keeps the sign of a negative index, hence the correction below: with 3
    // languages, -5 becomes -4 % 3 = -1 and is stored as 2. The 64-bit sum keeps the largest index
    // from overflowing.
    const int64_t next = (int64_t(m->settings.language_index) + 1) % m->language_count;
    m->settings.language_index = static_cast<int32_t>(next < 0 ? next + m->language_count : next);
}

const char* launcher_model_language_label(const LauncherModel* m) {
    // The count is tested before the clamp, whose upper bound would be -1 for an empty list.
    if (!m || !m->languages || m->language_count <= 0) return "";
    return lm::text(m->languages[clamp(m->settings.language_index, 0, m->language_count - 1)]);
}

int launcher_model_cycle_deadzone_pct(LauncherModel* m) {
    if (!m) return 0;
    int32_t v = clamp(m->settings.Deadzone, 0, 50);
    // Rounds down to a multiple of 5 before stepping: 12 becomes 10 and then 15, while 50 wraps to
    // 0.
    v -= v % 5;
    v = v >= 50 ? 0 : v + 5;
    // Both players take the same value, although the settings keep two fields.
    m->settings.Deadzone = m->settings.DeadzoneP2 = v;
    return v;
}

const char* launcher_model_deadzone_pct_label(const LauncherModel* m) {
    static char s_label[16];
    // Clamped for display only: a stored 80 reads "50%".
    std::snprintf(s_label, sizeof s_label, "%d%%", clamp(m ? m->settings.Deadzone : 0, 0, 50));
    return s_label;
}

const char* launcher_model_player_src_label(const LauncherModel* m, int player) {
    if (!m) return lm::k_source_names[0];
    const int p = clamp(player, 0, 7);
    // lm_settings_source and lm_settings_guid are called with a non-const record; nothing is
    // written through the pointer here.
    auto* s = const_cast<VivovaLauncherCSettings*>(&m->settings);
    const int source = clamp(*lm_settings_source(s, p), 0, 2);
    if (source == 1 && p == 0 && m->mouse_offered) return m->settings.mouse_pointer ? "Keyboard + Mouse" : "Keyboard";
    // A pad is shown by its real name, then by its GUID, and by the general source name when it
    // has neither. "Gamepad" counts as no name.
    if (source == 2) {
        const char* name = m->pad_names[p];
        if (name[0] && std::strcmp(name, "Gamepad") != 0) return name;
        // The GUID field comes from the host's record: never read past it.
        static char s_guid[40];
        lm::copy(s_guid, sizeof s_guid, lm_settings_guid(s, p));
        if (s_guid[0]) return s_guid;
    }
    return lm::k_source_names[source];
}

}  // extern "C"
