// The switches over the run's settings.
#include "runtime/config/run_settings_switches.h"

#include <cstdint>
#include <limits>

#include "runtime/config/run_settings.h"
#include "runtime/host/env.h"

namespace {

// Set, not empty and not beginning with "0" is on; empty or "0..." is off.
void env_switch(const char* name, int& value) { value = env_flag(name, ENV_NONZERO, value); }

// Leading-digits conversion, as atoi reads it (wrapping to int as atoi does).
void env_number(const char* name, int& value) { value = int(env_int(name, value, INT64_MIN, INT64_MAX, ENV_DECIMAL)); }

// Leading number, as atof reads it.
void env_float(const char* name, float& value) {
    // Infinite bounds put no limit on the number; the current value goes in as the fallback.
    value = float(env_real(name, value, -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::infinity(), ENV_DECIMAL));
}

// An integer switch; false when unset (set but empty reads as 0).
bool env_integer(const char* name, long& out) {
    // An unset switch leaves `out` alone, so callers must test the result before reading it.
    if (!env_text(name)) return false;
    out = long(env_int(name, 0, INT64_MIN, INT64_MAX, ENV_DECIMAL));
    return true;
}

// A count switch whose 0 or less means the default.
void env_count(const char* name, int& value, int fallback) {
    if (!env_text(name)) return;
    // Starting from 0 sends text without a number to the fallback too; -1 with a fallback of 2
    // gives 2.
    int n = 0;
    env_number(name, n);
    value = n > 0 ? n : fallback;
}

}  // namespace

// Overrides whatever the configuration fills stored, so it has to run after them; an unset switch
// keeps their value.
extern "C" void run_settings_fill_display_switches(void) {
    run_settings_change(0, [](Kelvane::RunSettings& rs) {
        int num = 0, den = 0;
        // Read into locals so the record takes both halves or neither.
        if (env_ratio("PSX_ASPECT_RATIO", &num, &den)) {
            rs.video.aspect_num = num;
            rs.video.aspect_den = den;
        }
        // Shared by the switches below; `&&` and `if` make sure each reads it only after its own
        // call has set it.
        long n = 0;
        if (env_integer("PSX_LOW_LATENCY_INPUT", n)) rs.present.low_latency_input = n != 0;
        // Kept as a number, since -1 and 2 are modes of their own.
        if (env_integer("PSX_VSYNC", n)) rs.video.vsync = int(n);
        if (env_integer("PSX_SMOOTH_60FPS", n)) rs.video.smooth_60fps = n != 0;
        if (env_integer("PSX_FRAME_INTERPOLATION", n)) rs.present.frame_interpolation = n != 0;
        // Takes 0 or a rate from 90 up: 120 is stored, while 60 is ignored and the configured rate
        // stays.
        if (env_integer("PSX_FRAME_INTERPOLATION_FPS", n) && (n == 0 || n >= 90))
            rs.present.frame_interpolation_fps = int(n);
    });
}

extern "C" void run_settings_fill_renderer_switches(void) {
    // Static, so the lambda below can use the tables without capturing them. The counts passed to
    // env_word must match their lengths.
    static const EnvWord k_aa_words[] = {{"off", 0}, {"fxaa", 1}, {"fxaa_hq", 2}};
    static const EnvWord k_frame_gen_words[] = {{"redraw", 0}, {"reprojection", 1}};
    run_settings_change(0, [](Kelvane::RunSettings& rs) {
        // Set but empty counts as unset and draws no message.
        if (const char* v = env_text("PSX_SUPERSAMPLE"); v && *v) {
            // Zero can signal failure because the smallest valid result is 1000.
            if (const int milli = psx_ss_parse_milli(v))
                rs.video.supersample_milli = milli;
            else
                env_bad_text("PSX_SUPERSAMPLE", v, "1.0..4.0");
        }
        rs.video.post_antialiasing = env_word("PSX_AA_MODE", k_aa_words, 3, rs.video.post_antialiasing);
        env_number("PSX_TEXTURE_FILTER", rs.video.texture_filtering);
        env_switch("PSX_PGXP_DEPTH", rs.geometry.depth_buffer);
        env_switch("PSX_PGXP_COLOR", rs.geometry.color_correction);
        env_number("PSX_PGXP_SEAM", rs.geometry.seam);
        env_switch("PSX_FMV_CHROMA", rs.video.fmv_chroma_smoothing);
        env_number("PSX_TEXTURE_LOD", rs.video.texture_lod);
        env_number("PSX_ANISO", rs.video.anisotropic_filtering);
        env_switch("PSX_ACCURATE_BLENDING", rs.video.accurate_blending);
        env_number("PSX_DITHERING", rs.video.dithering);
        env_float("PSX_PGXP_DEPTH_THRESHOLD", rs.geometry.depth_threshold);
        env_switch("PSX_RENDER_THREAD", rs.present.render_thread);
        env_switch("PSX_PRESENT_THREAD", rs.present.present_thread);
        env_count("PSX_PRESENT_THREAD_SLOTS", rs.present.present_thread_slots, 3);
        env_switch("PSX_FRAME_GEN", rs.present.frame_generation);
        rs.present.frame_generation_method =
            env_word("PSX_FRAME_GEN_METHOD", k_frame_gen_words, 2, rs.present.frame_generation_method);
        env_count("PSX_RENDER_THREAD_FRAMES", rs.present.render_thread_frames, 2);
        env_switch("PSX_SCANLINES", rs.video.scanlines);
        rs.video.scanline_strength =
            float(env_real("PSX_SCANLINE_STRENGTH", rs.video.scanline_strength, 0.0, 1.0, ENV_DECIMAL));
    });
}

// Turns a scale such as `1.5` or `2x` into thousandths using integers only; null or malformed text
// gives 0.
extern "C" int psx_ss_parse_milli(const char* text) {
    if (!text) return 0;
    const char* p = text;
    // Refuses signs, leading spaces and forms like `.5`.
    if (*p < '0' || *p > '9') return 0;
    long whole = 0;
    while (*p >= '0' && *p <= '9') {
        whole = whole * 10 + (*p - '0');
        // Stops long digit strings before `whole` can overflow.
        if (whole > 100) return 0;
        ++p;
    }
    long frac = 0;
    if (*p == '.') {
        ++p;
        if (*p < '0' || *p > '9') return 0;
        int digits = 0;
        // Digits after the third are read but dropped: `1.2345` gives 1234.
        for (; *p >= '0' && *p <= '9'; ++p, ++digits)
            if (digits < 3) frac = frac * 10 + (*p - '0');
        // Pads to thousandths, so the 5 of `1.5` becomes 500 and the result 1500.
        for (; digits < 3; ++digits) frac *= 10;
    }
    if (*p == 'x' || *p == 'X') ++p;
    // Anything left after the optional x, even a space, rejects the whole text.
    if (*p != '\0') return 0;
    const long milli = whole * 1000 + frac;
    // The range is checked on the combined value: `4.001` gives 4001 and is refused.
    return milli >= 1000 && milli <= 4000 ? int(milli) : 0;
}
