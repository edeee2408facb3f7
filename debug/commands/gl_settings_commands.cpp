// Renderer settings and GL diagnostics commands: the OpenGL backend's
// switches and its post effects read back after each change, temporal
// blending's state, and the GPU's copy of VRAM read and compared.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "debug/commands/command_text.h"
#include "debug/commands/render_handlers.h"
#include "debug/server/debug_server_core.h"
#include "render/effects/post/post_effects.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_diag.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/interp_diag.h"
#include "runtime/config/run_settings.h"
#include "runtime/gpu/core/gpu_backend.h"

using debug_cmd::clamp_i32;
using debug_cmd::ReplyText;
using debug_cmd::send_error;

namespace {

// Longest path in characters; the buffer in handle_post_shader adds one for the terminator.
constexpr size_t k_post_path_max = 511;
constexpr size_t k_post_debug_buffer = 1536;
// Limits each side of a peek, so the largest one is 128 x 128 = 16384 words: 32768 bytes on the
// stack and 65536 hex digits in the reply.
constexpr int32_t k_peek_side_max = 128;

// The one-key settings: a value of 0 or more goes to the setter, and the
// reply reads the stored value back.
int32_t setting_value(const char* line, const char* key) { return json_get_int(line, key, -1); }

template <class Set, class Get>
void one_setting(int id, const char* line, const char* key, Set set, Get get) {
    const int32_t value = setting_value(line, key);
    // A missing key reads as -1, so a request without it is a plain query. The setter runs before
    // the getter below, and the reply therefore shows the state after the change.
    if (value >= 0) set(value);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%d}", id, key, int(get()));
}

// A one-key setting the settings record holds: a value of 0 or more goes into
// its field through the record's change; the field keeps what was asked, the
// reply what the renderer took (it clamps what it cannot do).
template <class Get>
void record_setting(int id, const char* line, const char* key, int Kelvane::VideoSettings::*field, uint32_t part,
                    Get get) {
    // The member pointer selects the field and part tells run_settings_change which setting is
    // meant, so one body serves several commands. The lambda runs just for values of 0 or more,
    // which leaves the record alone on a query.
    one_setting(
        id, line, key,
        [field, part](int32_t v) { run_settings_change(part, [&](Kelvane::RunSettings& rs) { rs.video.*field = v; }); },
        get);
}

}  // namespace

// A float key: the text after the first colon that follows the quoted name,
// blanks skipped; what is no number reads 0, a missing key or colon -1.
extern "C" double debug_float_key(const char* line, const char* name) {
    if (!line || !name) return -1.0;
    const size_t n = std::strlen(name);
    // Tries each double quote in the line as the possible start of the name.
    for (const char* p = std::strchr(line, '"'); p; p = std::strchr(p + 1, '"')) {
        // The character after the match must be the closing quote, so "time" does not match
        // "timeout". It is read after the comparison has succeeded, which keeps the index inside
        // the string.
        if (std::strncmp(p + 1, name, n) != 0 || p[1 + n] != '"') continue;
        const char* colon = std::strchr(p + 2 + n, ':');
        if (!colon) return -1.0;
        const char* v = colon + 1;
        while (*v == ' ' || *v == '\t') ++v;
        // Conversion stops at the first character that is no part of a number: 0.75, reads as
        // 0.75, while a number in quotes reads as 0 because the quote comes first.
        return std::strtod(v, nullptr);
    }
    return -1.0;
}

extern "C" void handle_post_aa(int id, const char* line) {
    const int32_t mode = setting_value(line, "mode");
    if (mode >= 0) {
        // The request goes into the settings record, while the mode in the reply is asked from the
        // renderer. The two can differ, so a client should go by the reply.
        run_settings_change(RUN_SETTINGS_POST_AA, [&](Kelvane::RunSettings& rs) { rs.video.post_antialiasing = mode; });
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%u,\"passes\":%llu,\"gpu_us\":%.1f}", id,
                          gl_renderer_post_aa(), (unsigned long long)gl_renderer_post_aa_passes(),
                          gl_renderer_post_aa_gpu_us());
}

extern "C" void handle_post_shader(int id, const char* line) {
    char path[k_post_path_max + 1];
    // A cut path names another file: it is not loaded.
    if (json_get_str(line, "path", path, sizeof path) && !debug_request_value_cut()) {
        run_settings_change(RUN_SETTINGS_POST_SHADER, [&](Kelvane::RunSettings& rs) { rs.video.post_shader = path; });
    }
    char fragment[k_post_debug_buffer];
    // The fragment is a run of JSON members without braces, pasted into the reply after loaded.
    // The path was applied before this point, so the error reply does not undo a shader change.
    if (!gl_renderer_post_shader_debug(fragment, int(sizeof fragment)))
        return send_error(id, "post shader diagnostics exceed response capacity");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"loaded\":%d,%s}", id, gl_renderer_post_shader_loaded(), fragment);
}

extern "C" void handle_fmv_chroma(int id, const char* line) {
    const int32_t on = setting_value(line, "on");
    // Zero is a real value here and switches the smoothing off; a missing key reads -1 and changes
    // nothing.
    if (on >= 0) {
        run_settings_change(RUN_SETTINGS_FMV_CHROMA,
                            [&](Kelvane::RunSettings& rs) { rs.video.fmv_chroma_smoothing = on; });
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"frames\":%llu}", id, gl_renderer_fmv_chroma_smoothing(),
                          (unsigned long long)gl_renderer_fmv_chroma_frames());
}

extern "C" void handle_texture_lod(int id, const char* line) {
    int32_t mode = json_get_int(line, "mode", -1);
    int32_t aniso = json_get_int(line, "aniso", -1);
    if (mode >= 0 || aniso >= 0) {
        // The change below writes both fields, so a key that was not given is filled with the
        // renderer's present value. With mode 2 alone and anisotropy at 8, the record gets 2 and
        // 8. With neither key nothing is written.
        if (mode < 0) mode = gl_renderer_texture_lod();
        if (aniso < 0) aniso = gl_renderer_anisotropy();
        run_settings_change(RUN_SETTINGS_TEXTURE_LOD, [&](Kelvane::RunSettings& rs) {
            rs.video.texture_lod = mode;
            rs.video.anisotropic_filtering = aniso;
        });
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d,\"aniso\":%d}", id, gl_renderer_texture_lod(),
                          gl_renderer_anisotropy());
}

extern "C" void handle_accurate_blending(int id, const char* line) {
    // The key is named on, but the field is an integer and takes any value of 0 or more as given;
    // the reply shows what the renderer made of it.
    record_setting(id, line, "on", &Kelvane::VideoSettings::accurate_blending, RUN_SETTINGS_ACCURATE_BLENDING,
                   gl_renderer_accurate_blending);
}

extern "C" void handle_texture_filter(int id, const char* line) {
    record_setting(id, line, "mode", &Kelvane::VideoSettings::texture_filtering, RUN_SETTINGS_TEXTURE_FILTER,
                   gr_texture_filter);
}

extern "C" void handle_bloom(int id, const char* line) {
    const double strength = debug_float_key(line, "strength");
    const double threshold = debug_float_key(line, "threshold");
    const int32_t time = json_get_int(line, "time", -1);
    GlBloomDebug b{};
    // Missing keys arrive here as -1. One call both hands the values over and fills the struct the
    // reply is printed from; the settings record is not involved, unlike for the other post
    // effects.
    gl_renderer_bloom_debug(float(strength), float(threshold), time, &b);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"strength\":%.3f,\"threshold\":%.3f,\"passes\":%llu,\"timed\":%llu,"
                          "\"us_mean\":%.1f,\"gen_timed\":%llu,\"gen_us_mean\":%.1f,\"reused\":%llu}",
                          id, double(b.strength), double(b.threshold), (unsigned long long)b.passes,
                          (unsigned long long)b.timed, b.us_mean, (unsigned long long)b.gen_timed, b.gen_us_mean,
                          (unsigned long long)b.reused);
}

extern "C" void handle_dithering(int id, const char* line) {
    record_setting(id, line, "mode", &Kelvane::VideoSettings::dithering, RUN_SETTINGS_DITHERING, gl_renderer_dithering);
}

extern "C" void handle_gl_ws_ablate(int id, const char* line) {
    // The setter takes an unsigned value, hence the cast; one_setting has already held back
    // negative ones. This switch goes straight to the renderer and is not kept in the settings
    // record.
    one_setting(id, line, "mode", [](int32_t v) { gl_renderer_set_ws_ablate(unsigned(v)); }, gl_renderer_get_ws_ablate);
}

extern "C" void handle_gl_interp(int id, const char*) {
    uint32_t enabled = 0, suspended = 0;
    int32_t history = 0, flip_source = 0, flip_period = 0;
    double host_hz = 0, target_hz = 0;
    uint64_t swaps = 0, captures = 0, duplicates = 0;
    // The state comes from two calls, the first for the display side and the second for the source
    // of the frames. Their outputs are preset to 0, and a flip source of 0 is reported as vblank.
    gl_renderer_interpolation_diag(&enabled, &suspended, &history, &host_hz, &target_hz, &swaps);
    gl_renderer_interpolation_source_diag(&flip_source, &flip_period, &captures, &duplicates);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"suspended\":%d,\"history\":%d,\"host_hz\":%.3f,"
                          "\"target_hz\":%.3f,\"swaps\":%llu,\"source\":\"%s\",\"flip_period\":%u,\"captures\":%llu,"
                          "\"duplicates\":%llu}",
                          id, int(enabled), int(suspended), history, host_hz, target_hz, (unsigned long long)swaps,
                          flip_source ? "flip" : "vblank", uint32_t(flip_period), (unsigned long long)captures,
                          (unsigned long long)duplicates);
}

extern "C" void handle_gl_wide_fast(int id, const char* line) {
    // Set directly on the renderer, as is the next command's switch, so the settings record does
    // not hold it.
    one_setting(id, line, "on", gl_renderer_set_wide_fast, gl_renderer_get_wide_fast);
}

extern "C" void handle_gl_texwin_batch(int id, const char* line) {
    one_setting(id, line, "on", gl_renderer_set_texture_window_batching, gl_renderer_get_texture_window_batching);
}

// An empty operation that still answers, so a client never waits on a
// connection that closes with no reply.
extern "C" void handle_synth_recurse(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"effect\":\"none\"}", id);
}

extern "C" void handle_gl_fbo_peek(int id, const char* line) {
    const int32_t x = json_get_int(line, "x", 0);
    const int32_t y = json_get_int(line, "y", 0);
    // Width and height are forced into 1 through 128 because the array below has a fixed size. The
    // position is passed on as given, and gl_renderer_fbo_peek decides whether the rectangle is
    // acceptable.
    const int32_t w = clamp_i32(json_get_int(line, "w", 8), 1, k_peek_side_max);
    const int32_t h = clamp_i32(json_get_int(line, "h", 1), 1, k_peek_side_max);
    uint16_t words[k_peek_side_max * k_peek_side_max];
    if (!gl_renderer_fbo_peek(x, y, w, h, words)) return send_error(id, "GL pipeline inactive or rect out of range");
    int gpu_dirty = 0, pending[5] = {}, pack[5] = {};
    // This is read after the peek, so the dirty flag and the counts describe the state the peek
    // left behind.
    gl_renderer_diag(&gpu_dirty, pending, pack);
    const size_t n = size_t(w) * size_t(h);
    // Four digits per word and one terminator, 65537 bytes for the largest peek. The nothrow form
    // returns null when memory runs out, which becomes an error reply instead of an exception.
    std::unique_ptr<char[]> hex(new (std::nothrow) char[n * 4 + 1]);
    if (!hex) return send_error(id, "alloc failed");
    static const char k_digits[] = "0123456789abcdef";
    // Each word is written with its highest digit first, using shifts of 12, 8, 4 and 0, so 0x7C1F
    // becomes 7c1f.
    for (size_t i = 0; i < n; ++i)
        for (int d = 0; d < 4; ++d) hex[i * 4 + size_t(d)] = k_digits[(words[i] >> (12 - 4 * d)) & 0xF];
    hex[n * 4] = '\0';
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"gpu_dirty\":%d,"
                          "\"pending\":[%d,%d,%d,%d,%d],\"pack\":[%d,%d,%d,%d,%d],\"hex\":\"%s\"}",
                          id, x, y, w, h, gpu_dirty, pending[0], pending[1], pending[2], pending[3], pending[4], pack[0],
                          pack[1], pack[2], pack[3], pack[4], hex.get());
}

extern "C" void handle_gl_vram_diff(int id, const char*) {
    uint32_t mismatches = 0;
    // The box starts inside out, with its low corner at 1024,512, the size of PlayStation VRAM,
    // and its high corner at -1. A low corner beyond the high one in the reply therefore means an
    // empty box.
    int box[4] = {1024, 512, -1, -1}, xy[16] = {};
    uint16_t words[16] = {};
    const int r = gl_renderer_vram_diff(&mismatches, box, xy, words);
    if (r <= 0) return send_error(id, "GL pipeline inactive");
    int gpu_dirty = 0;
    gl_renderer_diag(&gpu_dirty, nullptr, nullptr);
    // A positive result is one more than the number of samples, so 1 means none and 4 means three.
    // The limit of 8 matches the arrays, which hold two numbers and two words per sample.
    const int samples = r - 1 < 8 ? r - 1 : 8;
    // Each sample is allowed 40 characters. The longest one inside VRAM, with its comma, such as
    // [1023,511,"0xFFFF","0xFFFF"], takes 29, so the write position stays within the list. With no
    // samples the list remains an empty string.
    char list[8 * 40 + 1] = "";
    size_t pos = 0;
    for (int i = 0; i < samples; ++i)
        pos += size_t(std::snprintf(list + pos, sizeof list - pos, "%s[%d,%d,\"0x%04X\",\"0x%04X\"]", i ? "," : "",
                                    xy[2 * i], xy[2 * i + 1], words[2 * i], words[2 * i + 1]));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mismatches\":%u,\"bbox\":[%d,%d,%d,%d],\"gpu_dirty\":%d,"
                          "\"samples_xy_fbo_cpu\":[%s]}",
                          id, mismatches, box[0], box[1], box[2], box[3], gpu_dirty, list);
}
