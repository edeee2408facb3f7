// The plug-ins built into the program. Each turns one runtime enhancement on
// when a package feature names it: activation reads the settings as options
// (and resources) of a fixed package feature or of the feature that named it,
// parses them and hands the result to the enhancement's owner. Registered
// before main, in a fixed order.
#include <cstdio>
#include <cstring>

#include "mods/mod_host.h"
#include "mods/plugins/mod_builtin_plugins.h"
#include "mods/plugins/mod_host_enh.h"
#include "mods/plugins/mod_plugins.h"
#include "mods/session/mod_live.h"
#include "runtime/core/memory/memory.h"
#include "runtime/patches/pgxp.h"

namespace {

// Option buffers: 32 bytes for `multiplier`, `instant_budget` and
// `screen_model`, 16 for the rest; a value that does not fit counts as absent.
struct Option {
    char text[32];
    bool present;
    // The pointer refers to this object's own buffer, so the Option must outlive its use. The
    // request functions keep each one in a named local until their parsers have run, and an absent
    // option reaches a parser as null.
    const char* value() const { return present ? text : nullptr; }
};

// The capacity may not exceed the 32 bytes of text, since the array is passed on without a check
// here. A smaller one, such as 16, only limits how long an accepted value may be.
Option read_option(const char* package, const char* feature, const char* option, size_t capacity) {
    Option o{};
    o.present = psx_mod_option_value(package, feature, option, o.text, capacity) != 0;
    return o;
}

// Only the exact, lower-case text "true" counts. An absent option, "True" and "1" all give false,
// so a switch read through here is off by default.
bool option_true(const char* package, const char* feature, const char* option) {
    const Option o = read_option(package, feature, option, 16);
    return o.present && std::strcmp(o.text, "true") == 0;
}

// Base 10, consumed whole and above 0; otherwise the default.
uint32_t option_count(const char* package, const char* feature, const char* option, size_t capacity,
                      uint32_t otherwise) {
    // An absent option, zero and a negative number all lead to the default. As the callers'
    // defaults are above zero, a count returned to them is never 0, which leaves 0 free for a
    // meaning of its own in their calls.
    const Option o = read_option(package, feature, option, capacity);
    long v = 0;
    if (!o.present || !Kelvane::parse_whole_decimal(o.text, &v) || v <= 0 || v > long(UINT32_MAX)) return otherwise;
    return uint32_t(v);
}

// In each of these pairs, index 0 is the package and index 1 the feature, the order in which
// read_option takes them. The ids are fixed, so these options are read from the same feature
// whichever one named the plug-in.
constexpr const char* k_fast_loading[] = {"psx.enhancement.fast-loading", "fast-loading"};
constexpr const char* k_cd_speed[] = {"psx.enhancement.cd-speed", "cd-speed"};
constexpr const char* k_pgxp[] = {"psx.enhancement.pgxp", "pgxp"};
constexpr const char* k_crt[] = {"psx.enhancement.crt-filter", "crt-filter"};
constexpr const char* k_image[] = {"psx.enhancement.image-filtering", "image-filtering"};
constexpr const char* k_rewind[] = {"psx.feature.rewind", "rewind"};
constexpr const char* k_resolution[] = {"psx.enhancement.internal-resolution", "internal-resolution"};

// With "uncapped" on, the first argument is 0 and the multiplier is not even read. Otherwise it is
// a count above 0, with 4 as the default, so the two cases cannot be confused.
void activate_fast_loading() {
    if (option_true(k_fast_loading[0], k_fast_loading[1], "uncapped"))
        psx_mod_set_load_acceleration(0, 0);
    else
        psx_mod_set_load_acceleration(option_count(k_fast_loading[0], k_fast_loading[1], "multiplier", 32, 4), 0);
}

// Exactly one of the two arguments is nonzero: the budget (default 32) when "instant" is on, the
// multiplier (default 4) when it is off. With neither option set the call is (4, 0).
void activate_cd_speed() {
    if (option_true(k_cd_speed[0], k_cd_speed[1], "instant"))
        psx_mod_set_disc_speed(0, option_count(k_cd_speed[0], k_cd_speed[1], "instant_budget", 32, 32));
    else
        psx_mod_set_disc_speed(option_count(k_cd_speed[0], k_cd_speed[1], "multiplier", 32, 4), 0);
}

// Activation by itself makes the request; the two options only add modes to it, and both stay off
// unless set to "true".
void activate_pgxp() {
    pgxp_mod_request(1, option_true(k_pgxp[0], k_pgxp[1], "cpu_mode") ? 1 : 0,
                     option_true(k_pgxp[0], k_pgxp[1], "culling") ? 1 : 0);
}

// The path comes from the feature being activated, so this works only while an activation callback
// runs. The buffer ends with this function. Without a path nothing is set, and the message is the
// only effect.
void activate_bezel() {
    char path[1024];
    if (psx_mod_current_resource_path("artwork", path, sizeof path))
        psx_mod_set_bezel_artwork(path);
    else
        std::printf("kelvane: bezel artwork enabled with no image selected\n");
}

void activate_8mb_ram() { psx_mod_set_main_ram_8mb(1); }

void activate_hd_textures() {
    char text[16];
    // The two defaults differ: an absent "replacements" counts as on, an absent "dump" as off.
    // With neither set the call gets 1 and 0. Both reads share one buffer, so the first result
    // must be worked out before the second read.
    const bool replacements =
        !psx_mod_current_option_value("replacements", text, sizeof text) || std::strcmp(text, "true") == 0;
    const bool dump = psx_mod_current_option_value("dump", text, sizeof text) && std::strcmp(text, "true") == 0;
    psx_mod_set_hd_texture_pack("pack", replacements ? 1 : 0, dump ? 1 : 0);
}

// Serves both activation and a later option change. It reads all three options each time, so the
// request always describes the whole group and never a mix of new and remembered values.
void request_crt() {
    const Option kind = read_option(k_crt[0], k_crt[1], "screen_model", 32);
    const Option scanlines = read_option(k_crt[0], k_crt[1], "scanlines", 16);
    const Option strength = read_option(k_crt[0], k_crt[1], "scanline_strength", 16);
    psx_host_enh_request_crt(psx_host_enh_parse_screen_kind(kind.value()),
                             psx_host_enh_parse_tristate(scanlines.value()),
                             psx_host_enh_parse_strength(strength.value()));
}

void request_image() {
    const Option smoothing = read_option(k_image[0], k_image[1], "smoothing", 16);
    const Option texture = read_option(k_image[0], k_image[1], "texture_filtering", 16);
    const Option fmv = read_option(k_image[0], k_image[1], "fmv_filtering", 16);
    psx_host_enh_request_image(psx_host_enh_parse_smoothing(smoothing.value()),
                               psx_host_enh_parse_texture_filter(texture.value()),
                               psx_host_enh_parse_fmv_filter(fmv.value()));
}

void request_rewind() {
    const Option buffer = read_option(k_rewind[0], k_rewind[1], "buffer", 16);
    const Option interval = read_option(k_rewind[0], k_rewind[1], "interval", 16);
    psx_host_enh_request_rewind(psx_host_enh_parse_rewind_depth(buffer.value()),
                                psx_host_enh_parse_rewind_interval(interval.value()));
}

void request_resolution() {
    const Option resolution = read_option(k_resolution[0], k_resolution[1], "resolution", 16);
    psx_host_enh_request_resolution(psx_host_enh_parse_internal_resolution(resolution.value()));
}

// A change re-reads every option of the feature, so one change re-applies the
// whole group; the arguments are not needed.
int crt_changed(const char*, const char*) {
    // The request has to come first, so that the live step that follows works with the new values.
    // Its result goes back to the caller unchanged.
    request_crt();
    return psx_host_enh_apply_live();
}
int image_changed(const char*, const char*) {
    request_image();
    return psx_host_enh_apply_live();
}
// Resolution has a live step of its own, apart from the one the CRT and image groups share.
int resolution_changed(const char*, const char*) {
    request_resolution();
    return psx_host_enh_apply_resolution_live();
}

void register_activation(const char* id, Kelvane::ModPluginCallback callback) {
    Kelvane::mod_register_activation_plugin(id, callback);
}

}  // namespace

extern "C" {

void psx_register_builtin_speed_plugins(void) {
    register_activation("psx.fast-loading", activate_fast_loading);
    register_activation("psx.cd-speed", activate_cd_speed);
}
void psx_register_builtin_pgxp_plugin(void) { register_activation("psx.pgxp", activate_pgxp); }
void psx_register_builtin_bezel_plugin(void) { register_activation("psx.bezel", activate_bezel); }
void psx_register_builtin_ram_plugins(void) { register_activation("psx.8mb-ram", activate_8mb_ram); }
void psx_register_builtin_hd_textures_plugin(void) { register_activation("psx.hd-textures", activate_hd_textures); }
// Both registrations must use the same id, which is what ties the change callback to the plug-in
// that was activated. The image and resolution plug-ins follow the same pattern.
void psx_register_builtin_crt_filter_plugin(void) {
    register_activation("psx.crt-filter", request_crt);
    psx_mod_register_option_changed_plugin("psx.crt-filter", crt_changed);
}
void psx_register_builtin_image_filtering_plugin(void) {
    register_activation("psx.image-filtering", request_image);
    psx_mod_register_option_changed_plugin("psx.image-filtering", image_changed);
}
// No options are read for audio, so the request function itself serves as the activation callback.
void psx_register_builtin_enhanced_audio_plugin(void) {
    register_activation("psx.enhanced-audio", psx_host_enh_request_audio);
}
void psx_register_builtin_rewind_plugin(void) { register_activation("psx.rewind", request_rewind); }
void psx_register_builtin_internal_resolution_plugin(void) {
    register_activation("psx.internal-resolution", request_resolution);
    psx_mod_register_option_changed_plugin("psx.internal-resolution", resolution_changed);
}

int psx_register_builtin_plugins(void) {
    // The static's initialiser runs on the first call only, so it does not matter whether
    // k_builtins below or another caller gets here first; later calls register nothing and still
    // return 11. That count is one more than the calls listed, because the speed function
    // registers two plug-ins. A plug-in added here needs the count changed too.
    static const bool registered = [] {
        psx_register_builtin_speed_plugins();
        psx_register_builtin_pgxp_plugin();
        psx_register_builtin_bezel_plugin();
        psx_register_builtin_ram_plugins();
        psx_register_builtin_hd_textures_plugin();
        psx_register_builtin_crt_filter_plugin();
        psx_register_builtin_image_filtering_plugin();
        psx_register_builtin_enhanced_audio_plugin();
        psx_register_builtin_rewind_plugin();
        psx_register_builtin_internal_resolution_plugin();
        return true;
    }();
    return registered ? 11 : 0;
}

}  // extern "C"

namespace {
// Before main, as every plug-in registers.
const int k_builtins = psx_register_builtin_plugins();
}  // namespace
