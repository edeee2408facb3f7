// The title netplay profile: the one record a title mod registers for the
// process, the answers the front end, the save states and the renderer read
// from it, the content identity peers compare, and the settings plan every
// peer must share.
#include <cstring>
#include <string>

#include "mods/netplay/mod_netplay.h"
#include "mods/packages/mod_values.h"
#include "mods/session/mod_runtime_state.h"
#include "runtime/cdrom/hash.h"
#include "runtime/host/text_util.h"
#include "runtime/state/savestate.h"

namespace Kelvane {
namespace {

// Kept for the life of the process once set; the caller owns the record.
const PSXModNetplayProfile* s_profile = nullptr;
// Also the bit number in the profile's aspect_mask, from 0 to 2.
int s_aspect = 0;
// Can be 1 only if a profile was registered when it was set.
int s_active = 0;
// Either empty or 64 lower-case hexadecimal digits and a terminator.
char s_options_identity[80] = {};

bool given(const char* text) { return text && *text; }

// Exactly 64 hexadecimal digits, folded to lower case into `out`.
bool fold_hex64(const char* text, char out[65]) {
    // The length test comes first so the loop stays inside `text`. A bad digit returns false with
    // `out` partly written, so callers must drop it on failure.
    if (std::strlen(text) != 64) return false;
    for (int i = 0; i < 64; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        out[i] = c;
    }
    out[64] = 0;
    return true;
}

// Later code reads the record without checking again, so these rules must hold at registration.
// Identifier and version are required, and the mask has three usable bits. An optional text is
// either null or non-empty.
bool record_valid(const PSXModNetplayProfile* p) {
    if (!p || !given(p->plugin_id)) return false;
    if (!given(p->version) || std::strlen(p->version) > 63) return false;
    if (p->aspect_mask > 7) return false;
    if (p->renderer_plugin_id && !*p->renderer_plugin_id) return false;
    // The two negations differ when exactly one pointer is null, so the settings package and
    // feature come as a pair or not at all.
    if (!p->settings_package_id != !p->settings_feature_id) return false;
    if (p->settings_package_id && (!*p->settings_package_id || !*p->settings_feature_id)) return false;
    if (!p->renderer_option_id != !p->renderer_option_value) return false;
    // A renderer option needs both a renderer plug-in and a settings package.
    if (p->renderer_option_id &&
        (!*p->renderer_option_id || !p->renderer_plugin_id || !p->settings_package_id || !*p->renderer_option_value))
        return false;
    return true;
}

// The terminator is hashed too, so "ab","c" and "a","bc" give different digests. Null hashes like
// an empty text.
void feed_text(PsxSha256Ctx* ctx, const char* text) {
    const char* t = text ? text : "";
    psx_sha256_update(ctx, t, std::strlen(t) + 1);
}

}  // namespace

// Fills `plan` with the one selection all peers must share and `fingerprint` with its hash. A
// profile without a settings package succeeds with an empty fingerprint and an untouched plan.
bool prepare_profile_settings(const PSXModNetplayProfile& profile, const PsxLobbyMatchCaps* caps, ModResolution& plan,
                              std::string& fingerprint, std::string* error) {
    RuntimeMods& s = mod_runtime_state();
    if (!s.initialized) return fail(error, "Title netplay settings catalog is not initialized");
    fingerprint.clear();
    if (!profile.settings_package_id) return true;
    const std::string package_id = profile.settings_package_id;
    const std::string feature_id = profile.settings_feature_id;
    const ModPackage* selected = s.manager.selected_package(package_id);
    if (!selected || !find_feature(selected->features, feature_id))
        return fail(error, "Title netplay settings feature is not installed");
    // Values are tried on a copy, so a refused offer leaves the player's own choices in the
    // runtime manager alone.
    ModPackageManager copy = s.manager;
    if (!copy.set_feature_enabled(package_id, feature_id, true, error)) return false;
    const bool offer = caps && caps->valid && caps->package_count != 0;
    std::string offered_list;
    if (offer) {
        const PsxLobbyOfferedPackage& first = caps->packages[0];
        // The offer must hold exactly the declared package in the version selected here, since
        // another version could have other options or defaults.
        if (caps->package_count != 1 || lobby_text(first.package_id) != package_id ||
            lobby_text(first.version) != selected->version)
            return fail(error, "Title netplay profile accepts only its declared settings package");
        offered_list = lobby_text(first.features);
        std::string name, options;
        feat_token_split(offered_list, name, options);
        // The split above ran over the whole list, so this comma test is what limits the offer to
        // one token. Even a trailing comma is refused.
        if (name != feature_id || offered_list.find(',') != std::string::npos)
            return fail(error, "Title netplay profile accepts only its declared settings feature");
    }
    for (const ModOption& o : selected->options) {
        if (o.feature != feature_id) continue;
        // With an offer, each option starts at its default and the host's choices go on top below.
        // A peer's own setting therefore cannot slip into the shared plan for an option the host
        // left out. Without an offer the local values stand.
        const std::string value =
            offer ? o.default_value : s.manager.feature_option_value(package_id, feature_id, o.id);
        if (!copy.set_feature_option(package_id, feature_id, o.id, value, error)) return false;
    }
    if (offer && !feat_csv_apply_options(copy, package_id, feature_id, offered_list.c_str(), error)) return false;

    ModSelection recorded;
    recorded.enabled = false;
    recorded.version = selected->version;
    ModFeatureSelection& fs = recorded.features[feature_id];
    fs.enabled = true;
    fs.enabled_explicit = true;
    for (const ModOption& o : selected->options)
        if (o.feature == feature_id) fs.values[o.id] = copy.feature_option_value(package_id, feature_id, o.id);
    plan.selections[package_id] = recorded;

    // The text hashed is one line each for the tag, package, version and feature, then
    // "option=value" lines. Changing any of it changes the fingerprint, and peers would no longer
    // agree.
    std::string text = "psx-trusted-settings-v1\n" + package_id + "\n" + selected->version + "\n" + feature_id + "\n";
    for (const auto& [option, value] : fs.values) text += option + "=" + value + "\n";  // map: byte order
    fingerprint = fingerprint_text(text);
    return true;
}

// Stricter than prepare_profile_settings, which falls back to local values when there is no offer.
// Here a valid offer of exactly one package is required, and the plan is thrown away.
bool mod_runtime_netplay_settings_fingerprint(const PsxLobbyMatchCaps* caps, std::string& fingerprint,
                                              std::string* error) {
    fingerprint.clear();
    if (!s_profile || !s_profile->settings_package_id || !caps || !caps->valid || caps->package_count != 1)
        return fail(error, "Title netplay settings offer is missing");
    ModResolution scratch;
    return prepare_profile_settings(*s_profile, caps, scratch, fingerprint, error);
}

const char* mod_netplay_options_identity() { return s_options_identity; }

void mod_netplay_profile_reset_for_test() {
    s_profile = nullptr;
    s_aspect = 0;
    s_active = 0;
    s_options_identity[0] = 0;
}

}  // namespace Kelvane

using Kelvane::s_active;
using Kelvane::s_aspect;
using Kelvane::s_options_identity;
using Kelvane::s_profile;

extern "C" {

// Registering the same record again succeeds and keeps the chosen aspect; a different record is
// refused. The pointer is stored, not a copy, so the record must outlive its use.
int psx_mod_register_netplay_profile(const PSXModNetplayProfile* profile) {
    if (!Kelvane::record_valid(profile)) return 0;
    if (s_profile) return s_profile == profile ? 1 : 0;
    s_profile = profile;
    const uint32_t mask = profile->aspect_mask;
    // Starts at the lowest aspect the mask allows: mask 6 gives 1, mask 4 gives 2, and mask 0
    // gives 0.
    s_aspect = (mask == 0 || (mask & 1)) ? 0 : (mask & 2) ? 1 : 2;
    return 1;
}

const PSXModNetplayProfile* psx_mod_netplay_profile(void) { return s_profile; }

const char* psx_mod_netplay_version(const char* fallback) { return s_profile ? s_profile->version : fallback; }

int psx_mod_netplay_rollback_supported(void) { return !s_profile || s_profile->rollback_supported != 0; }

// Save states are refused only while a match is active; outside one the profile's flag has no
// effect.
int psx_mod_netplay_savestates_supported(void) {
    return !(s_active && s_profile && s_profile->savestates_supported == 0);
}

// Returns the state actually reached, which is 0 if activation was asked for without a profile.
int psx_mod_netplay_set_active(int active) {
    s_active = active && s_profile ? 1 : 0;
    return s_active;
}

int psx_mod_netplay_is_active(void) { return s_active; }

// Mixes the version and, if the profile has an aspect mask, the current aspect into the base with
// an FNV-1a hash. Peers must set the same aspect before they derive the id.
uint32_t psx_mod_netplay_session_id(uint32_t base) {
    if (!s_profile) return base;
    uint32_t hash = 0x811C9DC5u;
    for (const char* c = s_profile->version; *c; ++c) hash = (hash ^ uint8_t(*c)) * 0x01000193u;
    if (s_profile->aspect_mask != 0) hash = (hash ^ uint32_t(s_aspect)) * 0x01000193u;
    return base ^ hash;
}

// An empty text clears the identity and works without a profile. Any other needs a profile with a
// settings package, and a rejected text leaves the old identity in place.
int psx_mod_netplay_set_options_identity(const char* identity) {
    if (!identity) return 0;
    if (!*identity) {
        s_options_identity[0] = 0;
        return 1;
    }
    char folded[65];
    if (!s_profile || !s_profile->settings_package_id || !Kelvane::fold_hex64(identity, folded)) return 0;
    std::memcpy(s_options_identity, folded, sizeof folded);
    return 1;
}

// `out` needs room for 65 bytes. Without a profile the result is just the base in lower case, or
// empty. With one, the digest depends on the current aspect and options identity, so set both
// before calling.
int psx_mod_netplay_content_identity(const char* base, char* out) {
    char folded[65] = {};
    const char* b = base ? base : "";
    if (!out || (*b && !Kelvane::fold_hex64(b, folded))) return 0;
    if (!s_profile) {
        std::memcpy(out, folded, sizeof folded);
        return 1;
    }
    const PSXModNetplayProfile& p = *s_profile;
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    Kelvane::feed_text(&ctx, "psx-trusted-netplay-profile-v1");
    Kelvane::feed_text(&ctx, folded);
    Kelvane::feed_text(&ctx, p.plugin_id);
    Kelvane::feed_text(&ctx, p.version);
    // One byte per field keeps the hashed bytes free of padding and byte order. The order of the
    // fields is part of what peers compare.
    const uint8_t flags[6] = {uint8_t(p.aspect_mask & 0xFF),
                              uint8_t(p.aspect_mask != 0 ? s_aspect & 0xFF : 0),
                              uint8_t(p.rollback_supported != 0),
                              uint8_t(p.savestates_supported != 0),
                              uint8_t(p.requires_boot_skip != 0),
                              uint8_t(p.requires_texture_banks != 0)};
    psx_sha256_update(&ctx, flags, sizeof flags);
    Kelvane::feed_text(&ctx, s_aspect != 0 && p.renderer_plugin_id ? p.renderer_plugin_id : "");
    if (p.settings_package_id) {
        // Null renderer fields are still fed as empty texts, so the number of fields stays fixed.
        // The cast gives the list a single element type.
        for (const char* t : {p.settings_package_id, p.settings_feature_id, (const char*)s_options_identity,
                              p.renderer_plugin_id, p.renderer_option_id, p.renderer_option_value})
            Kelvane::feed_text(&ctx, t);
    }
    uint8_t digest[32];
    psx_sha256_final(&ctx, digest);
    const std::string hex = Kelvane::sha256_hex(digest);
    std::memcpy(out, hex.c_str(), 65);
    return 1;
}

int psx_mod_netplay_set_aspect(int aspect) {
    // The range test must precede the shift. A profile with mask 0 refuses every aspect, even 0.
    if (aspect < 0 || aspect >= 3 || !s_profile || !(s_profile->aspect_mask & (1u << aspect))) return 0;
    s_aspect = aspect;
    return 1;
}

int psx_mod_netplay_aspect(void) { return s_aspect; }

int psx_mod_netplay_has_state_digest(void) { return s_active && s_profile && s_profile->state_digest ? 1 : 0; }

// 0 can mean that there is no digest, so psx_mod_netplay_has_state_digest tells the cases apart.
uint32_t psx_mod_netplay_state_digest(void) {
    return s_active && s_profile && s_profile->state_digest ? s_profile->state_digest() : 0;
}

int psx_mod_netplay_requires_texture_banks(void) { return s_profile && s_profile->requires_texture_banks ? 1 : 0; }

// Renderer 1 is accepted in every case; the others are refused only if the profile needs texture
// banks.
int psx_mod_netplay_renderer_allowed(int renderer) {
    return renderer == 1 || !s_profile || !s_profile->requires_texture_banks ? 1 : 0;
}

}  // extern "C"
