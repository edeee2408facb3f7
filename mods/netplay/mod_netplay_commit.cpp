// The netplay commits: a vanilla match, the title profile's plan, the host's
// offered plan, the direct LAN commit and the own-view commit, and the way
// back to the player's own selection after the match.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "mods/netplay/mod_netplay.h"
#include "mods/packages/mod_values.h"
#include "mods/plan/mod_selection_rules.h"
#include "mods/plugins/func_override.h"
#include "mods/plugins/mod_plugins.h"
#include "mods/session/mod_live.h"
#include "mods/session/mod_runtime_state.h"
#include "runtime/host/text_util.h"

namespace fs = std::filesystem;

namespace Kelvane {
namespace {

// The player's own choices from before the first package commit. Only these
// go back into the live manager: the installed plan points into its catalog,
// so the catalog itself must never be swapped for a copy.
struct SavedSelection {
    std::map<std::string, ModSelection> selections;
    std::map<std::string, bool> quick_mods;
    std::map<std::string, fs::path> sources;
};

// Empty while no package commit has replaced the player's choices. Filled only after a commit
// succeeds, and emptied when the match ends or the session is reset.
std::optional<SavedSelection> s_before_netplay;
bool s_content_negotiation = false;
// Only the pointer is kept, so a test's record must outlive its use here.
const PsxLobbyMatchCaps* s_caps_for_test = nullptr;

SavedSelection save_selection(const ModPackageManager& m) { return {m.selections, m.quick_mods, m.sources}; }

// Mirrors save_selection field by field; a choice added to SavedSelection has to be handled in
// both, or a match would leave the host's value behind.
void restore_selection(ModPackageManager& m, const SavedSelection& saved) {
    m.selections = saved.selections;
    m.quick_mods = saved.quick_mods;
    m.sources = saved.sources;
}

// One offered package, its texts bounded by their fields.
struct Offer {
    std::string package_id, version, features;
};

// The record is peer input: the count is clamped and each text is read no further than its field,
// so a missing terminator cannot run into the next field.
std::vector<Offer> read_offers(const PsxLobbyMatchCaps& caps) {
    std::vector<Offer> out;
    const int count = lobby_offered_count(caps);
    for (int i = 0; i < count; ++i) {
        const PsxLobbyOfferedPackage& p = caps.packages[i];
        out.push_back({lobby_text(p.package_id), lobby_text(p.version), lobby_text(p.features)});
    }
    return out;
}

const Offer* find_offer(const std::vector<Offer>& offers, const std::string& id) {
    for (const Offer& o : offers)
        if (o.package_id == id) return &o;
    return nullptr;
}

// One switching pass over the catalog; false with `error` when a feature the
// offer wants cannot be switched on.
bool switch_pass(ModPackageManager& m, const std::vector<Offer>& offers, bool& changed, std::string& error) {
    // Goes over the whole catalog, not just the offer, because packages the host did not offer
    // must be switched off too. A refused switch-off is passed over and left to a later pass; a
    // refused switch-on ends the matching at once.
    for (const auto& [id, versions] : m.catalog) {
        (void)versions;
        const ModPackage* p = m.selected_package(id);
        if (!p) continue;
        const Offer* offer = find_offer(offers, id);
        std::string message;
        if (mod_package_is_legacy(*p)) {
            const bool want = offer != nullptr;
            if (package_has_enabled_feature(*p) == want) continue;
            if (m.set_enabled(id, want, &message))
                changed = true;
            else if (want)
                return fail(&error, message);
            continue;
        }
        for (const ModFeature& f : p->features) {
            // Host-only features keep the player's setting: they are neither switched on by an
            // offer nor off for lack of one.
            if (f.host_only) continue;
            const bool now = m.feature_enabled(id, f.id);
            if (!offer && !now) continue;
            // An offered package with an empty feature list wants every feature, since
            // feat_csv_wants is true for an empty list. With "hud=scale~2,music" only `hud` and
            // `music` stay on.
            const bool want = offer && feat_csv_wants(offer->features, f.id);
            if (now == want) continue;
            if (m.set_feature_enabled(id, f.id, want, &message))
                changed = true;
            else if (want)
                return fail(&error, message);
        }
    }
    return true;
}

// Runs after the switching passes and has the last word on one offered package: it must be
// installed, every feature the host names must exist in it, and wanted features get the host's
// option values.
bool apply_offer(ModPackageManager& m, const Offer& offer, std::string& error) {
    const ModPackage* p = m.selected_package(offer.package_id);
    if (!p) return fail(&error, offer.package_id + " is not installed");
    std::string message;
    if (mod_package_is_legacy(*p)) return m.set_enabled(offer.package_id, true, &message) || fail(&error, message);
    // Names are checked before anything is switched. The loop below walks the local features only,
    // so a name unknown here would otherwise go unnoticed.
    for (const std::string& name : feat_csv_names(offer.features))
        if (!find_feature(p->features, name)) return fail(&error, p->id + ": unknown netplay feature " + name);
    for (const ModFeature& f : p->features) {
        if (f.host_only) continue;
        const bool want = feat_csv_wants(offer.features, f.id);
        if (!m.set_feature_enabled(offer.package_id, f.id, want, &message) && want) return fail(&error, message);
        if (want && !feat_csv_apply_options(m, offer.package_id, f.id, offer.features.c_str(), &error)) return false;
    }
    return true;
}

// Makes the live selection equal to the host's offer.
bool match_offer(ModPackageManager& m, const std::vector<Offer>& offers, std::string& error) {
    // Versions come first because the later steps read features from the selected version. An
    // offer without a version keeps the one selected here.
    for (const Offer& o : offers) {
        if (o.package_id.empty() || o.version.empty()) continue;
        std::string message;
        if (!m.select_version(o.package_id, o.version, &message))
            return fail(&error, !message.empty() ? message : o.package_id + " " + o.version + " is not installed");
    }
    bool changed = true;
    // Repeats because one switch can make another possible: if A cannot go off while B is on, and
    // B goes off later in the same pass, the next pass can switch A off. It stops after a pass
    // that changes nothing, and after 8 passes at the latest.
    for (int pass = 0; pass < 8 && changed; ++pass) {
        changed = false;
        if (!switch_pass(m, offers, changed, error)) return false;
    }
    for (const Offer& o : offers)
        if (!o.package_id.empty() && !apply_offer(m, o, error)) return false;
    return true;
}

// A second commit before the match ends would save the host's selection as if it were the
// player's, so the first save stays.
void keep_first_saved(const SavedSelection& saved) {
    if (!s_before_netplay) s_before_netplay = saved;
}

}  // namespace

const PsxLobbyMatchCaps* mod_netplay_match_caps() { return s_caps_for_test ? s_caps_for_test : psx_lobby_match_caps(); }
void mod_netplay_set_match_caps_for_test(const PsxLobbyMatchCaps* caps) { s_caps_for_test = caps; }

bool mod_netplay_selection_saved() { return s_before_netplay.has_value(); }

void mod_netplay_reset_session() {
    s_before_netplay.reset();
    psx_mod_netplay_set_active(0);
    psx_mod_netplay_set_options_identity("");
}

void mod_netplay_reset_for_test() {
    mod_netplay_reset_session();
    mod_netplay_profile_reset_for_test();
    s_content_negotiation = false;
    s_caps_for_test = nullptr;
}

void mod_runtime_set_netplay_content_negotiation(bool on) { s_content_negotiation = on; }
bool mod_runtime_netplay_content_negotiation() { return s_content_negotiation; }

// Takes the runtime back to an unmodded state without touching the manager's selections, the saved
// selection or the session plan fingerprint; callers handle those. Plug-in sessions and the
// netplay values are reset even when the runtime was never initialised.
bool mod_runtime_clear_for_netplay(std::string* error) {
    RuntimeMods& s = mod_runtime_state();
    mod_reset_plugin_sessions();
    psx_mod_netplay_set_active(0);
    psx_mod_netplay_set_options_identity("");
    if (!s.initialized) {
        if (error) error->clear();
        return true;
    }
    empty_plan_state(true);
    s.effective_disc.clear();
    s.last_error.clear();
    s.plan_applied = s.plan_refused = s.disc_patches_enabled = s.disc_overlay_disabled = s.netplay_view = false;
    // Overrides are armed in two places, the package list and each plug-in's own flag. Both must
    // be cleared, or replaced guest functions would carry on into a vanilla match.
    func_override_reset_package_armed();
    for (FunctionOverridePlugin& o : function_override_plugins()) o.armed = false;
    if (error) error->clear();
    std::printf("kelvane: mods cleared for netplay (vanilla session)\n");
    return true;
}

// Clears first and builds the new plan in a local. It reaches the session only after the last
// check that can refuse, so a failed commit leaves no plan in force. Without a registered profile
// the cleared state is the result.
bool mod_runtime_commit_netplay(const std::string& disc, std::string* error) {
    mod_runtime_clear_for_netplay(error);
    const PSXModNetplayProfile* profile = psx_mod_netplay_profile();
    if (!profile) return true;
    RuntimeMods& s = mod_runtime_state();
    if (!s.initialized || !mod_plugin_registered(profile->plugin_id))
        return fail(error, "Title netplay simulation plugin is not registered");
    const PsxLobbyMatchCaps* caps = mod_netplay_match_caps();
    ModResolution plan;
    std::string settings_fp;
    if (!prepare_profile_settings(*profile, caps, plan, settings_fp, error)) return false;
    const bool offered = caps && caps->valid && caps->package_count != 0;
    // Peers must run the same settings, so the fingerprint worked out here has to equal the one in
    // the host's offer. It is compared only when the profile names a settings package and the
    // offer carries packages.
    if (profile->settings_package_id && offered && settings_fp != lobby_text(caps->plan_fingerprint))
        return fail(error, "Title netplay settings fingerprint does not match the host offer");
    // A non-zero aspect asks for the renderer plug-in by itself; otherwise the profile's option
    // decides, read from the shared settings in `plan` rather than from the player's own
    // selection.
    bool renderer = psx_mod_netplay_aspect() != 0;
    if (!renderer && profile->renderer_option_id)
        renderer = s.manager.feature_option_value(plan, profile->settings_package_id, profile->settings_feature_id,
                                                  profile->renderer_option_id) == profile->renderer_option_value;
    if (renderer && profile->renderer_plugin_id && !mod_plugin_registered(profile->renderer_plugin_id))
        return fail(error, "Title netplay renderer plugin is not registered");
    if (offered && !profile->settings_package_id)
        return fail(error, "Title netplay profile does not accept package mod plans");
    if (!psx_mod_netplay_set_options_identity(settings_fp.c_str()))
        return fail(error, "Title netplay settings identity is invalid");

    plan.ok = true;
    if (settings_fp.empty()) {
        plan.fingerprint = profile->version;
    } else {
        char identity[65];
        psx_mod_netplay_content_identity("", identity);
        plan.fingerprint = identity;
    }
    ModResolution::Plugin simulation;
    simulation.id = profile->plugin_id;
    // The profile's ids may be null; they become empty text here.
    simulation.package = profile->settings_package_id ? profile->settings_package_id : "";
    simulation.feature = profile->settings_feature_id ? profile->settings_feature_id : "";
    plan.plugins.push_back(simulation);
    if (renderer && profile->renderer_plugin_id) {
        ModResolution::Plugin view;
        view.id = profile->renderer_plugin_id;
        plan.plugins.push_back(view);
    }
    s.session_disc = disc;
    s.plan = std::move(plan);
    s.plan_committed = true;
    // This commit sets the plan directly instead of going through install_plan, so it has to empty
    // the live overrides itself; values left from an earlier plan would otherwise sit in front of
    // this one.
    reset_live_option_overrides();
    mod_runtime_set_session_plan_fp("");
    psx_mod_netplay_set_active(1);
    std::printf("kelvane: title netplay profile %s (%s)\n", profile->version, profile->plugin_id);
    return true;
}

// Picks the commit in a fixed order: a title profile wins over everything, no valid lobby record
// means a direct LAN match, an offer without packages keeps only own-view features, and otherwise
// the host's packages are matched.
bool mod_runtime_commit_for_netplay(const std::string& disc, std::string* error) {
    if (psx_mod_netplay_profile()) return mod_runtime_commit_netplay(disc, error);
    const PsxLobbyMatchCaps* caps = mod_netplay_match_caps();
    if (!caps || !caps->valid) return mod_runtime_commit_for_direct_netplay(disc, error);
    if (caps->package_count <= 0) {
        mod_runtime_set_session_plan_fp("");
        commit_netplay_own_features(disc, error, true);
        return true;
    }
    const std::string host_fp = lobby_text(caps->plan_fingerprint);
    if (host_fp.empty()) return fail(error, "Netplay mod plan is missing its fingerprint.");
    RuntimeMods& s = mod_runtime_state();
    // Taken before match_offer edits the live manager. On failure this copy and the old
    // fingerprint go back, so a refused offer leaves the player's choices as they were.
    const SavedSelection saved = save_selection(s.manager);
    const std::string saved_fp = mod_runtime_session_plan_fp();
    mod_runtime_set_session_plan_fp(host_fp);
    std::string reason;
    bool ok = !s.initialized || match_offer(s.manager, read_offers(*caps), reason);
    if (ok) ok = mod_runtime_commit(disc, reason, false);
    if (ok) {
        keep_first_saved(saved);
        return true;
    }
    restore_selection(s.manager, saved);
    mod_runtime_set_session_plan_fp(saved_fp);
    return fail(error, reason);
}

bool mod_runtime_commit_for_direct_netplay(const std::string& disc, std::string* error) {
    if (psx_mod_netplay_profile()) return mod_runtime_commit_netplay(disc, error);
    RuntimeMods& s = mod_runtime_state();
    if (!s.initialized) {
        mod_runtime_set_session_plan_fp("");
        return true;
    }
    const SavedSelection saved = save_selection(s.manager);
    const std::string saved_fp = mod_runtime_session_plan_fp();
    // Emptied so the commit does not run under the fingerprint of an earlier match. Once it
    // succeeds, the local plan's own portable fingerprint takes its place, provided it has the
    // full 64 characters.
    mod_runtime_set_session_plan_fp("");
    std::string reason;
    if (mod_runtime_commit(disc, reason, false)) {
        const std::string local = mod_runtime_plan_fingerprint_portable();
        if (local.size() == 64) {
            mod_runtime_set_session_plan_fp(local);
            keep_first_saved(saved);
            return true;
        }
        reason = "LAN mods did not produce a verified content fingerprint.";
    }
    restore_selection(s.manager, saved);
    mod_runtime_set_session_plan_fp(saved_fp);
    return fail(error, reason);
}

// Keeps just the features that may run for this player's own view. It clears first, so each early
// return below leaves a vanilla match. The player's selection is only borrowed, which is why
// nothing is saved for mod_runtime_end_netplay.
void commit_netplay_own_features(const std::string& disc, std::string* error, bool drop_host_only) {
    std::string local;
    mod_runtime_clear_for_netplay(&local);
    RuntimeMods& s = mod_runtime_state();
    if (!s.initialized) return;
    // Hashing a whole disc is slow, so the digest is measured again only when the path changes. A
    // failed read leaves it empty instead of keeping the previous disc's.
    if (fs::path(disc) != s.session_disc) {
        std::string digest;
        if (!sha256_file(disc, digest, nullptr)) digest.clear();
        s.session_disc = disc;
        s.measured_disc_sha256 = digest;
    }
    const ModResolution full = s.manager.resolve(s.game_id, s.exe_sha256, s.measured_disc_sha256, false);
    if (!full.ok) return;
    std::vector<std::string> names = mod_runtime_netplay_view_features(full);
    if (drop_host_only) {
        std::erase_if(names, [](const std::string& name) {
            const size_t slash = name.find('/');
            // "pack/hud" is looked up as package `pack`, feature `hud`; a name without a slash
            // serves as both package and feature.
            if (slash == std::string::npos) return mod_runtime_feature_host_only(name, name);
            return mod_runtime_feature_host_only(name.substr(0, slash), name.substr(slash + 1));
        });
    }
    if (names.empty()) return;
    const std::set<std::string> keep(names.begin(), names.end());
    std::map<std::string, ModSelection> own = s.manager.selections;
    for (const auto& [id, versions] : s.manager.catalog) {
        (void)versions;
        const ModPackage* p = s.manager.selected_package(id);
        if (!p) continue;
        for (const ModFeature& f : p->features) {
            if (keep.count(id + "/" + f.id)) continue;
            if (f.legacy) {
                // A legacy package changes the game as a whole; off unless its
                // one feature is view-eligible.
                if (const auto it = own.find(id); it != own.end()) it->second.enabled = false;
                continue;
            }
            // operator[] creates missing entries, so a feature the player never touched is also
            // recorded as explicitly off. The local `fs` hides the namespace alias inside this
            // block.
            ModFeatureSelection& fs = own[id].features[f.id];
            fs.enabled = false;
            fs.enabled_explicit = true;
        }
    }
    // The trimmed selection is in the manager only while resolve runs; the second swap puts the
    // player's own back. Keep the two paired, with no return between them.
    s.manager.selections.swap(own);
    ModResolution plan = s.manager.resolve(s.game_id, s.exe_sha256, s.measured_disc_sha256, false);
    s.manager.selections.swap(own);
    if (install_plan(std::move(plan), false, false, &local)) {
        // Set after the installation because the clear at the top turned it off.
        s.netplay_view = true;
        for (const std::string& name : names)
            std::printf("kelvane: netplay keeps %s for this player's own view only\n", name.c_str());
        if (error) error->clear();
        return;
    }
    std::fprintf(stderr, "kelvane: netplay own-view mods unavailable (%s)\n", local.c_str());
    // Clears again, since a failed installation may have left part of its state behind.
    mod_runtime_clear_for_netplay(error);
}

// Unlike the lobby path for an offer without packages, this passes false and so keeps host-only
// features.
bool mod_runtime_commit_netplay_view(const std::string& disc, std::string* error) {
    if (psx_mod_netplay_profile()) return mod_runtime_commit_netplay(disc, error);
    commit_netplay_own_features(disc, error, false);
    return true;
}

void mod_runtime_end_netplay() {
    // A title profile session is marked active but saves no selection, so it has to be cleared
    // before the return below.
    if (psx_mod_netplay_is_active()) mod_runtime_clear_for_netplay(nullptr);
    if (!s_before_netplay) return;
    // The plan built from the host's selection goes away before the choices under it change back.
    mod_runtime_clear_for_netplay(nullptr);
    RuntimeMods& s = mod_runtime_state();
    restore_selection(s.manager, *s_before_netplay);
    // Emptied only after the restore, which reads from it; the next match can then save afresh.
    s_before_netplay.reset();
    mod_runtime_set_session_plan_fp("");
    s.preview = s.manager.resolve(s.game_id, s.exe_sha256, s.measured_disc_sha256, true);
}

}  // namespace Kelvane
