/*
 * Builds a RuntimeConfig from a parsed TOML tree by running one reader for each known table that
 * is present, in a fixed order. The readers all write into the same object, which starts from its
 * defaults, so an absent key keeps whatever value is already there. Small key helpers do the
 * lookup, check and store, and report whether the key was present; several fields pair that result
 * with a "_set" flag. Order matters where keys share a field, since the later write wins. A bad
 * value throws out of the whole parse, so the caller gets either a complete configuration or none.
 */
#include "runtime/config/runtime_config.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>

#include "runtime/config/config_parsers.h"
#include "runtime/config/host_paths.h"
#include "runtime/config/runtime_block_values.h"
#include "runtime/host/text_util.h"

namespace Kelvane {

namespace {

using Path = std::filesystem::path;

// A present table that holds something else fails here, with the reader's
// type error, as it would at its first key lookup.
TomlValue table_of(const TomlValue& root, const char* name) {
    const TomlValue t = toml_find(root, name);
    (void)t.contains(std::string());
    return t;
}

// Keeps the low 32 bits and reads them as signed: 0xFFFFFFFF becomes -1 and 0x100000001 becomes 1.
// Callers that must refuse large values have to check the 64-bit number first.
int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The result says whether the key was present, not what its value was, so a key set to false still
// returns true. The "_set" flags rely on this. If the lookup throws, `out` has not been written.
template <typename T>
bool opt(const TomlValue& t, const char* key, T& out) {
    if (!t.contains(key)) return false;
    out = toml_find<T>(t, key);
    return true;
}

// Integer key checked as a 64-bit value against lo..hi; `message` has one "{}".
bool ranged(const TomlValue& t, const char* key, int64_t lo, int64_t hi, const char* message, int32_t& out) {
    if (!t.contains(key)) return false;
    const int64_t v = toml_find<int64_t>(t, key);
    // The test comes before the narrowing, so 4294967297 against 1..32 is refused instead of
    // wrapping to 1. fmt::runtime is needed because the message is a parameter, which fmt cannot
    // check at compile time.
    if (v < lo || v > hi) throw std::runtime_error(fmt::format(fmt::runtime(message), v));
    out = low32(v);
    return true;
}

// "32-bit integer": the low 32 bits, signed, are what is checked.
bool int32_key(const TomlValue& t, const char* key, int32_t& out) {
    if (!t.contains(key)) return false;
    out = low32(toml_find<int64_t>(t, key));
    return true;
}

// A TOML float, or an integer converted; anything else is the reader's cast error.
bool number(const TomlValue& t, const char* key, double& out) {
    if (!t.contains(key)) return false;
    const TomlValue v = toml_find(t, key);
    out = v.is_integer() ? static_cast<double>(v.as_integer()) : v.get<double>();
    return true;
}

// One accepted spelling and the number stored for it. Several spellings may share a number.
struct Word {
    const char* text;
    int32_t value;
};

// Matches the text exactly, including case, so "FXAA" is refused where "fxaa" is listed. An absent
// key leaves `out` alone; an unlisted word throws instead of falling back to a default.
void word(const TomlValue& t, const char* key, std::initializer_list<Word> words, const char* message, int32_t& out) {
    if (!t.contains(key)) return;
    const std::string s = toml_find<std::string>(t, key);
    for (const Word& w : words) {
        if (s == w.text) {
            out = w.value;
            return;
        }
    }
    throw std::runtime_error(fmt::format(fmt::runtime(message), s));
}

// ---- [localization] and [runtime] ----

void read_localization(const TomlValue& t, RuntimeConfig& rc, const Path&) {
    opt(t, "language", rc.language);
    // Read after "language" into the same field, so "default" wins when both keys are given.
    opt(t, "default", rc.language);
    if (!t.contains("languages")) return;
    const TomlValue list = toml_find(t, "languages");
    // A "languages" value that is not an array is ignored without an error.
    if (!list.is_array()) return;
    for (const TomlValue& e : list.as_array()) {
        std::string code, label;
        opt(e, "code", code);
        // Only a missing label is replaced by the code; a label given as an empty string stays
        // empty. Entries with a missing or empty code are dropped below.
        if (!opt(e, "label", label)) label = code;
        if (code.empty()) continue;
        rc.languages.push_back({code, label});
    }
}

// Works on the text alone and touches no file system. An empty string passes, and both slash kinds
// count as separators on every host, so a configuration is judged the same way everywhere.
void persist_dir_check(const std::string& text) {
    static const char* k_label = "runtime.overlay_capture_persist_dir";
    // std::string can hold a NUL, but a C path call would stop at it and see a shorter path than
    // the one checked here.
    if (text.find('\0') != std::string::npos)
        throw std::runtime_error(fmt::format("{} must not contain a NUL byte", k_label));
    if (text.empty()) return;
    // The drive letter is refused even without a slash after it, as "C:data" is not relative to
    // the project either.
    const bool drive = text.size() >= 2 && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z')) &&
                       text[1] == ':';
    if (drive || text[0] == '/' || text[0] == '\\')
        throw std::runtime_error(fmt::format("{} must be project-relative", k_label));
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos) end = text.size();
        // Compares whole path components: "a/../b" and "a\\..\\b" are refused, while "..data" and
        // "a..b" pass. On the last component `end` is the text's size, so the next start lies past
        // it and the loop ends.
        if (text.compare(start, end - start, "..") == 0)
            throw std::runtime_error(fmt::format("{} must stay inside the project", k_label));
        start = end + 1;
    }
}

void region_floor(const TomlValue& t, RuntimeConfig& rc) {
    if (!t.contains("overlay_region_floor")) return;
    const TomlValue v = toml_find(t, "overlay_region_floor");
    uint32_t floor = 0;
    // A string is parsed as hexadecimal; otherwise the value is taken as a TOML integer and must
    // fit 32 bits before the cast.
    if (v.is_string()) {
        floor = parse_hex(v.as_string(), "runtime.overlay_region_floor");
    } else {
        const int64_t n = v.as_integer();
        if (n < 0 || n > 0xFFFFFFFFll)
            throw std::runtime_error(fmt::format(
                "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix "
                "allowed): {}",
                n));
        floor = static_cast<uint32_t>(n);
    }
    // The mask drops the three segment bits at the top and the low 16 bits, so the range is tested
    // in 64 KiB steps. 0x80012345 becomes 0x00010000 and passes; 0x8000FFFF becomes 0 and
    // 0x80800000 becomes 0x00800000, and both are refused.
    const uint32_t phys = floor & 0x1FFF0000u;
    if (phys < 0x10000u || phys >= 0x800000u)
        throw std::runtime_error(fmt::format(
            "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed): "
            "0x{:08X}",
            floor));
    // The value is stored as written, with its segment prefix and low bits, not in the masked form
    // used for the test.
    rc.overlay_region_floor = floor;
    rc.overlay_region_floor_set = true;
}

// Appends to `out` without clearing it, in the order of the list.
void hex_list(const TomlValue& t, const char* key, const char* label, std::vector<uint32_t>& out) {
    if (!t.contains(key)) return;
    for (const auto& s : toml_find<std::vector<std::string>>(t, key)) out.push_back(parse_hex(s, label));
}

void read_runtime(const TomlValue& t, RuntimeConfig& rc, const Path& root) {
    // [runtime] is read after [localization], so a language given here replaces the one from that
    // table.
    opt(t, "language", rc.language);
    // Goes through a 32-bit local because the field is only 16 bits wide; the range check makes
    // the cast lossless.
    int32_t port = 0;
    if (ranged(t, "debug_port", 0, 65535, "[runtime] debug_port out of range (0..65535): {}", port)) {
        rc.debug_port = static_cast<uint16_t>(port);
        rc.debug_port_set = true;
    }
    // With |= the flag can only be raised: an absent key does not clear it, and a present key
    // raises it even if the value equals the default.
    rc.window_title_set |= opt(t, "window_title", rc.window_title);
    if (opt(t, "controller", rc.controller)) {
        // Lowered before the comparison, so mixed case is accepted and the stored text is one of
        // the two lower-case words.
        rc.controller = lower(rc.controller);
        if (rc.controller != "digital" && rc.controller != "dualshock")
            throw std::runtime_error(
                fmt::format("[runtime] controller must be 'digital' or 'dualshock', got '{}'", rc.controller));
        rc.controller_set = true;
    }
    std::string memcard;
    if (opt(t, "memcard_dir", memcard)) {
        rc.memcard_dir = host_resolve(root, memcard);
        rc.memcard_dir_set = true;
    }
    rc.disc_speed_set |= opt(t, "disc_speed", rc.disc_speed);
    rc.instant_max_per_frame_set |= ranged(t, "instant_max_per_frame", 1, 4096,
                                           "[runtime] instant_max_per_frame out of range (1..4096): {}",
                                           rc.instant_max_per_frame);
    // The single table and the array below feed the same list, this one first, so a route given in
    // both forms is caught as a duplicate. The limit of 16 counts the array alone.
    if (t.contains("warm_cd_route")) {
        std::fputs("kelvane: warning: [runtime.warm_cd_route] is deprecated; use [[runtime.warm_cd_routes]]\n",
                   stderr);
        read_warm_cd_route(rc.warm_cd_routes, toml_find(t, "warm_cd_route"), "[runtime.warm_cd_route]");
    }
    if (t.contains("warm_cd_routes")) {
        const TomlValue list = toml_find(t, "warm_cd_routes");
        if (!list.is_array() || list.as_array().empty() || list.as_array().size() > 16)
            throw std::runtime_error("[[runtime.warm_cd_routes]] must contain 1..16 routes");
        size_t i = 0;
        for (const TomlValue& e : list.as_array()) {
            if (!e.is_table()) throw std::runtime_error("[[runtime.warm_cd_routes]] entries must be tables");
            // The index starts at 0, so an error in the first array element is reported as "entry
            // 0".
            read_warm_cd_route(rc.warm_cd_routes, e, fmt::format("[[runtime.warm_cd_routes]] entry {}", i++));
        }
    }
    opt(t, "fast_boot", rc.fast_boot);
    opt(t, "openbios", rc.openbios);
    opt(t, "bios_hle", rc.bios_hle);
    opt(t, "bios_hle_keep_intro", rc.bios_hle_keep_intro);
    opt(t, "hide_hidden_mod_features", rc.hide_hidden_mod_features);
    opt(t, "hle_scheduler", rc.hle_scheduler);
    opt(t, "overlay_cache", rc.overlay_cache);
    opt(t, "overlay_capture_history", rc.overlay_capture_history);
    // The text is stored before it is checked; that is harmless because a throw discards the whole
    // configuration.
    if (opt(t, "overlay_capture_persist_dir", rc.overlay_capture_persist_dir))
        persist_dir_check(rc.overlay_capture_persist_dir);
    rc.turbo_loads_set |= opt(t, "turbo_loads", rc.turbo_loads);
    rc.offer_turbo_loads_set |= opt(t, "offer_turbo_loads", rc.offer_turbo_loads);
    opt(t, "turbo_audio_sink", rc.turbo_audio_sink);
    opt(t, "idle_skip_store_counters", rc.idle_skip_store_counters);
    hex_list(t, "idle_skip_store_counter_sites", "runtime.idle_skip_store_counter_sites",
             rc.idle_skip_store_counter_sites);
    opt(t, "idle_skip", rc.idle_skip);
    // Stored as written: whoever runs them keeps the argument-vector / plain
    // `/bin/sh -c` rule and substitutes no path into the text.
    if (opt(t, "overlay_autocompile_cmd", rc.overlay_autocompile_cmd))
        rc.overlay_autocompile_cmd_set = !rc.overlay_autocompile_cmd.empty();
    // For both commands the flag follows the text and not the key's presence: an empty string
    // counts as not set.
    if (opt(t, "overlay_autocompile_cmd_tcc", rc.overlay_autocompile_cmd_tcc))
        rc.overlay_autocompile_cmd_tcc_set = !rc.overlay_autocompile_cmd_tcc.empty();
    opt(t, "overlay_backend", rc.overlay_backend);
    region_floor(t, rc);
    hex_list(t, "overlay_native_block", "runtime.overlay_native_block", rc.overlay_native_block);
}

// ---- [mirradel_timing], [timing] ----

void read_mirradel_timing(const TomlValue& t, RuntimeConfig& rc, const Path&) {
    // The reader runs only when the table exists, so an empty [mirradel_timing] is enough to raise
    // this flag.
    rc.mirradel_timing_set = true;
    // The mode is lowered but not compared with a list of words here, so any text is stored.
    if (opt(t, "mode", rc.mirradel_mode)) rc.mirradel_mode = lower(rc.mirradel_mode);
    if (t.contains("extra_early")) rc.mirradel_extra_early = read_mirradel_timing_value(t, "extra_early");
    if (t.contains("extra_late")) rc.mirradel_extra_late = read_mirradel_timing_value(t, "extra_late");
}

void read_timing(const TomlValue& t, RuntimeConfig& rc, const Path&) {
    if (t.contains("guest_cycle_scale")) {
        const int64_t v = toml_find<int64_t>(t, "guest_cycle_scale");
        if (v < 1 || v > 64) throw std::runtime_error("[timing] guest_cycle_scale must be 1..64");
        rc.guest_cycle_scale = static_cast<int32_t>(v);
    }
    opt(t, "guest_cycle_scale_gated", rc.guest_cycle_scale_gated);
    opt(t, "guest_cycle_scale_batch", rc.guest_cycle_scale_batch);
    if (!t.contains("guest_cycle_scale_gate")) return;
    const TomlValue g = toml_find(t, "guest_cycle_scale_gate");
    std::vector<TomlValue> elems;
    // Accepts one predicate or an array of them; a lone value becomes a list of one, so the loop
    // below handles both forms. An empty array adds no predicates.
    if (g.is_array())
        for (const TomlValue& e : g.as_array()) elems.push_back(e);
    else
        elems.push_back(g);
    if (elems.size() > 8) throw std::runtime_error("[timing] guest_cycle_scale_gate: at most 8 predicates");
    for (const TomlValue& e : elems) {
        // Starts from the struct's defaults, which stay in place for size and mask when those keys
        // are omitted; addr and value are read without a presence test.
        RuntimeConfig::GuestCycleScaleGatePred p;
        p.addr = read_gate_word(e, "addr");
        p.value = read_gate_word(e, "value");
        if (e.contains("size")) p.size = read_gate_word(e, "size");
        if (e.contains("mask")) p.mask = read_gate_word(e, "mask");
        const bool size_ok = p.size == 1 || p.size == 2 || p.size == 4;
        // For a valid size, size - 1 is the alignment mask: size 4 gives 3, so an address ending
        // in 2 is refused, while size 2 accepts it. The constant covers bits 23 to 28, which
        // limits the physical address to below 0x800000 and lets the segment bits above pass. The
        // size test must come first, as size 0 would wrap the mask to all ones.
        if (!size_ok || (p.addr & (0x1F800000u | (p.size - 1))) != 0)
            throw std::runtime_error(
                "[timing] guest_cycle_scale_gate: addr must be an aligned main-RAM address and size 1, 2 or 4");
        rc.guest_cycle_scale_gate.push_back(p);
    }
}

// ---- [video] ----

// internal_resolution and dynamic_resolution_min: an integer line count or a
// resolution name; any other value, of any type, is refused with `message`.
void resolution(const TomlValue& t, const char* key, bool allow_auto, const char* message, int32_t& out) {
    if (!t.contains(key)) return;
    const TomlValue v = toml_find(t, key);
    int32_t parsed = 0;
    bool ok = false;
    if (v.is_integer()) {
        const int64_t n = v.as_integer();
        // An integer must be a real line count, so 1, -1 and -2 are refused here and can only come
        // from the names native, display and auto. The cast below may truncate a huge number, but
        // `parsed` is then thrown away because `ok` is false.
        ok = n >= 2 && n <= 8640;
        parsed = static_cast<int32_t>(n);
    } else if (v.is_string()) {
        ok = psx_ir_parse(v.as_string().c_str(), &parsed) != 0;
    }
    // -2 is what "auto" parses to. The lower bound of dynamic resolution passes allow_auto as
    // false, so that name is refused there.
    if (ok && !allow_auto && parsed == -2) ok = false;
    if (!ok) throw std::runtime_error(message);
    out = parsed;
}

void read_video(const TomlValue& t, RuntimeConfig& rc, const Path& root) {
    ranged(t, "supersampling", 1, 32, "[video] supersampling out of range (1..32): {}", rc.supersampling);
    ranged(t, "depth24_trailing_margin", 0, 64, "[video] depth24_trailing_margin out of range (0..64): {}",
           rc.depth24_trailing_margin);
    resolution(t, "internal_resolution", true,
               "[video] internal_resolution must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, auto, or a "
               "number of lines",
               rc.internal_resolution);
    opt(t, "dynamic_resolution", rc.dynamic_resolution);
    resolution(t, "dynamic_resolution_min", false,
               "[video] dynamic_resolution_min must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number "
               "of lines",
               rc.dynamic_resolution_min);
    ranged(t, "resolution_reference_lines", 120, 1024, "[video] resolution_reference_lines out of range (120..1024): {}",
           rc.resolution_reference_lines);
    if (t.contains("match_display_max_lines")) {
        const int64_t v = toml_find<int64_t>(t, "match_display_max_lines");
        // 0 sits outside the range but is allowed as "no cap"; 1..239 and negative numbers are
        // refused.
        if (v != 0 && (v < 240 || v > 8640))
            throw std::runtime_error(
                fmt::format("[video] match_display_max_lines must be 0 (no cap) or 240..8640: {}", v));
        rc.match_display_max_lines = static_cast<int32_t>(v);
    }
    if (t.contains("supersample_disable_at_lines")) {
        const int64_t v = toml_find<int64_t>(t, "supersample_disable_at_lines");
        if (v != 0 && (v < 240 || v > 8640))
            throw std::runtime_error(fmt::format("[video] supersample_disable_at_lines must be 0 or 240..8640: {}", v));
        rc.supersample_disable_at_lines = static_cast<int32_t>(v);
    }
    ranged(t, "window_width", 640, 7680, "[video] window_width out of range (640..7680): {}", rc.window_width);
    opt(t, "antialiasing", rc.antialiasing);
    word(t, "antialiasing_mode", {{"off", 0}, {"fxaa", 1}, {"fxaa_hq", 2}},
         "[video] antialiasing_mode must be \"off\", \"fxaa\" or \"fxaa_hq\": {}", rc.antialiasing_mode);
    double d = 0.0;
    if (number(t, "bloom", d)) {
        // Written as a negated in-range test so that NaN, which a TOML float can hold, is refused;
        // testing for below or above the limits would let it through.
        if (!(d >= 0.0 && d <= 2.0)) throw std::runtime_error(fmt::format("[video] bloom out of range (0.0..2.0): {}", d));
        rc.bloom = static_cast<float>(d);
    }
    std::string shader;
    // An empty string is treated like an absent key and leaves the field unchanged.
    if (opt(t, "post_shader", shader) && !shader.empty()) rc.post_shader = host_resolve(root, shader);
    if (number(t, "supersample", d)) {
        if (!(d >= 1.0 && d <= 4.0))
            throw std::runtime_error(fmt::format("[video] supersample out of range (1.0..4.0): {}", d));
        // Stored in thousandths, 1000..4000. The added 0.5 rounds to nearest because the cast
        // truncates: 1.2346 gives 1234.6, then 1235.1, then 1235.
        rc.supersample_milli = static_cast<int32_t>(d * 1000.0 + 0.5);
    }
    word(t, "texture_filtering", {{"nearest", 0}, {"bilinear", 1}, {"xbr", 3}},
         "[video] texture_filtering must be \"nearest\", \"bilinear\" or \"xbr\": {}", rc.texture_filtering);
    word(t, "fmv_filter", {{"nearest", 0}, {"bilinear", 1}, {"sharp", 2}, {"bicubic", 3}},
         "[video] fmv_filter must be \"nearest\", \"bilinear\", \"sharp\" or \"bicubic\": {}", rc.fmv_filter);
    word(t, "renderer", {{"software", 0}, {"opengl", 1}, {"vulkan", 2}},
         "[video] renderer must be \"software\", \"opengl\" or \"vulkan\": {}", rc.renderer);
    opt(t, "offer_vulkan", rc.offer_vulkan);
    opt(t, "geometry_correction", rc.geometry_correction);
    opt(t, "perspective_texturing", rc.perspective_texturing);
    opt(t, "pgxp_cpu_mode", rc.pgxp_cpu_mode);
    rc.pgxp_tolerance_set |= number(t, "pgxp_tolerance", rc.pgxp_tolerance);
    rc.pgxp_position_fallback_set |= opt(t, "pgxp_position_fallback", rc.pgxp_position_fallback);
    opt(t, "pgxp_preserve_projection", rc.pgxp_preserve_projection);
    opt(t, "fmv_chroma_smoothing", rc.fmv_chroma_smoothing);
    word(t, "texture_lod", {{"off", 0}, {"mipmap", 1}}, "[video] texture_lod must be \"off\" or \"mipmap\": {}",
         rc.texture_lod);
    int32_t v32 = 0;
    // Read into a local so that the field is written only after the range check.
    if (int32_key(t, "anisotropic_filtering", v32)) {
        if (v32 < 1 || v32 > 16)
            throw std::runtime_error(fmt::format("[video] anisotropic_filtering must be 1..16: {}", v32));
        rc.anisotropic_filtering = v32;
    }
    opt(t, "accurate_blending", rc.accurate_blending);
    // "scaled" is another spelling of "on"; both store 1.
    word(t, "dithering", {{"off", 0}, {"on", 1}, {"scaled", 1}, {"fine", 2}},
         "[video] dithering must be \"on\", \"fine\" or \"off\": {}", rc.dithering);
    opt(t, "pgxp_depth_buffer", rc.pgxp_depth_buffer);
    opt(t, "pgxp_color_correction", rc.pgxp_color_correction);
    number(t, "pgxp_depth_threshold", rc.pgxp_depth_threshold);
    word(t, "pgxp_seam", {{"off", 0}, {"fine", 1}, {"wide", 2}}, "[video] pgxp_seam must be \"off\", \"fine\" or \"wide\"",
         rc.pgxp_seam);
    opt(t, "pgxp_mod_only", rc.pgxp_mod_only);
    word(t, "crt_filter", {{"raw", 0}, {"crt", 1}, {"composite", 2}, {"trinitron", 3}},
         "[video] crt_filter must be \"raw\"|\"crt\"|\"composite\"|\"trinitron\": {}", rc.crt_filter);
    opt(t, "scanlines", rc.scanlines);
    // A strength outside 0..1 is pulled to the nearer limit instead of being refused: 1.7 becomes
    // 1.0.
    if (number(t, "scanline_strength", rc.scanline_strength))
        rc.scanline_strength = std::clamp(rc.scanline_strength, 0.0, 1.0);
    opt(t, "auto_skip_fmv", rc.auto_skip_fmv);
    opt(t, "offer_skip_fmv", rc.offer_skip_fmv);
    // These three are stored without a range check, so a number above 0x7FFFFFFF ends up negative:
    // 0x80000000 becomes -2147483648.
    int32_key(t, "fmv_skip_total_table", rc.fmv_skip_total_table);
    int32_key(t, "fmv_skip_movie_id", rc.fmv_skip_movie_id);
    int32_key(t, "fmv_skip_end_total", rc.fmv_skip_end_total);
    opt(t, "fmv_skip_no_xa", rc.fmv_skip_no_xa);
    int32_key(t, "fmv_skip_no_xa_hold", rc.fmv_skip_no_xa_hold);
    // Checked on the stored field, so the default is held to the same bounds.
    if (rc.fmv_skip_no_xa_hold < 4 || rc.fmv_skip_no_xa_hold > 3600)
        throw std::runtime_error("[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks");
    opt(t, "low_latency_input", rc.low_latency_input);
    opt(t, "texture_window_batching", rc.texture_window_batching);
    opt(t, "render_thread", rc.render_thread);
    opt(t, "offer_render_pipeline", rc.offer_render_pipeline);
    opt(t, "present_thread", rc.present_thread);
    opt(t, "frame_generation", rc.frame_generation);
    word(t, "frame_generation_method", {{"redraw", 0}, {"reprojection", 1}},
         "[video] frame_generation_method must be \"redraw\"|\"reprojection\": {}", rc.frame_generation_method);
    // Six spellings map to four stored values, and "adaptive" is negative, so the field cannot be
    // treated as a plain on/off flag.
    word(t, "vsync", {{"on", 1}, {"vsync", 1}, {"off", 0}, {"immediate", 0}, {"adaptive", -1}, {"vrr", 2}},
         "[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\"|\"vrr\": {}", rc.vsync);
    opt(t, "frame_interpolation", rc.frame_interpolation);
    int32_key(t, "frame_interpolation_fps", rc.frame_interpolation_fps);
    // Tests the stored field whether or not the key was given, so a default must satisfy it too. 0
    // and 90 pass; 60 and -1 are refused.
    if (rc.frame_interpolation_fps != 0 && rc.frame_interpolation_fps < 90)
        throw std::runtime_error("[video] frame_interpolation_fps must be 0 (display) or >= 90");
    opt(t, "offer_frame_interpolation", rc.offer_frame_interpolation);
    std::string aspect;
    // The parser runs only when the key is present and writes both numbers or neither. They are
    // kept as typed, not reduced: "32:18" is stored as 32 and 18.
    if (opt(t, "aspect_ratio", aspect) && !parse_aspect_ratio(aspect, rc.aspect_num, rc.aspect_den))
        throw std::runtime_error(fmt::format(
            "[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 (e.g. \"4:3\", "
            "\"16:9\"): {}",
            aspect));
}

// ---- [launcher], [audio], [controller] ----

void read_launcher(const TomlValue& t, RuntimeConfig& rc, const Path&) {
    opt(t, "quick_controls", rc.launcher_quick_controls);
}

void read_audio(const TomlValue& t, RuntimeConfig& rc, const Path&) {
    ranged(t, "buffer_ms", 30, 500, "[audio] buffer_ms out of range (30..500): {}", rc.buffer_ms);
    opt(t, "spu_hq", rc.spu_hq);
}

void read_controller(const TomlValue& t, RuntimeConfig& rc, const Path&) {
    // Later keys win: p1_mode over default_mode over p1_analog over default_analog.
    bool analog = false;
    // The comma operator keeps the flag under the same `if` as the mode. True is stored as 1 and
    // false as 2, so default_analog = false with p2_analog = true gives p1_mode 2 and p2_mode 1.
    if (opt(t, "default_analog", analog)) rc.p1_mode = rc.p2_mode = analog ? 1 : 2, rc.controller_modes_set = true;
    if (opt(t, "p1_analog", analog)) rc.p1_mode = analog ? 1 : 2, rc.controller_modes_set = true;
    if (opt(t, "p2_analog", analog)) rc.p2_mode = analog ? 1 : 2, rc.controller_modes_set = true;
    std::string mode;
    // Overwrites both modes, including one set by p1_analog or p2_analog above; only p1_mode and
    // p2_mode can still change them.
    if (opt(t, "default_mode", mode)) rc.p1_mode = rc.p2_mode = pad_mode_from_string(mode, 1), rc.controller_modes_set = true;
    if (opt(t, "p1_mode", mode)) rc.p1_mode = pad_mode_from_string(mode, 1), rc.controller_modes_set = true;
    if (opt(t, "p2_mode", mode)) rc.p2_mode = pad_mode_from_string(mode, 1), rc.controller_modes_set = true;
    // An empty device name is stored but leaves the flag false, so it counts as not chosen.
    if (opt(t, "p1_device", rc.p1_device)) rc.p1_device_set = !rc.p1_device.empty();
    if (opt(t, "p2_device", rc.p2_device)) rc.p2_device_set = !rc.p2_device.empty();
    opt(t, "lock_mode", rc.lock_mode);
    opt(t, "lock_device", rc.lock_device);
    rc.deadzone_set |=
        ranged(t, "deadzone", 0, 32767, "[controller] deadzone out of range (0..32767): {}", rc.deadzone);
    rc.multitap_port_set |=
        ranged(t, "multitap_port", 1, 2, "[controller] multitap_port must be 1 or 2, got {}", rc.multitap_port);
    rc.multitap_set |= opt(t, "multitap", rc.multitap);
    rc.multitap_analog_set |= opt(t, "multitap_analog", rc.multitap_analog);
    opt(t, "legacy_pad_config", rc.legacy_pad_config);
    // An empty string is refused too, since it is none of the four words. To have no shortcut the
    // key must be left out.
    if (opt(t, "direct_shortcut", rc.direct_shortcut)) {
        const std::string& s = rc.direct_shortcut;
        if (s != "rewind" && s != "save_state_menu" && s != "fast_forward" && s != "fast_forward_toggle")
            throw std::runtime_error(fmt::format(
                "[controller] direct_shortcut must be rewind, save_state_menu, fast_forward or fast_forward_toggle, "
                "got '{}'",
                s));
        // The button is looked up only inside this branch: given without direct_shortcut it is
        // ignored, and with it the key is mandatory. Its text is not checked here.
        if (!opt(t, "direct_shortcut_button", rc.direct_shortcut_button))
            throw std::runtime_error("[controller] direct_shortcut needs direct_shortcut_button");
    }
    opt(t, "experimental_jogcon_force_feedback", rc.experimental_jogcon_force_feedback);
    opt(t, "experimental_jogcon_force_feedback_invert", rc.experimental_jogcon_force_feedback_invert);
    rc.anti_deadzone_set |= ranged(t, "anti_deadzone", 0, 32767,
                                   "[controller] anti_deadzone out of range (0..32767): {}", rc.anti_deadzone);
}

}  // namespace

RuntimeConfig parse_runtime_block(const TomlValue& root, const std::filesystem::path& project_root) {
    using Reader = void (*)(const TomlValue&, RuntimeConfig&, const std::filesystem::path&);
    // The array order is the reading order. [localization] must stay before [runtime], as both
    // write the language and the later one wins. Every reader gets the project root, though only
    // those that resolve paths use it.
    static constexpr struct {
        const char* name;
        Reader read;
    } k_tables[] = {
        {"localization", read_localization}, {"runtime", read_runtime},   {"mirradel_timing", read_mirradel_timing},
        {"timing", read_timing},             {"video", read_video},       {"launcher", read_launcher},
        {"audio", read_audio},               {"controller", read_controller},
    };
    RuntimeConfig rc;
    for (const auto& t : k_tables) {
        // An absent table's reader is not called at all, so its checks on default values are
        // skipped as well. The presence test also guards table_of, which looks the name up without
        // testing for it.
        if (root.contains(t.name)) t.read(table_of(root, t.name), rc, project_root);
    }
    return rc;
}

}  // namespace Kelvane
