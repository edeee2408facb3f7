// Plan fingerprints shared with peers and the save-state scope of a session.
#include <string>

#include "mods/packages/mod_values.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "runtime/cdrom/hash.h"
#include "runtime/patches/site_patches.h"

namespace Kelvane {
namespace {

// Decides whether two machines resolve the same mods and which save states belong together. Both
// answers rest on the plan's fingerprint, which counts only when the plan resolved well and its
// resources carry a size and a full-length digest. The peer check resolves the plan afresh, while
// the save-state scope uses the committed one, so a commit must come first.
bool lowercase_hex64(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

// Tests only that size and digest are present, hashing nothing; the first resource without them is
// named in the error.
bool netplay_resources_verified(const ModResolution& plan, std::string* error) {
    for (const ModResolution::Resource& r : plan.resources)
        if (!r.bytes || r.sha256.size() != 64)
            return set_error(error, r.package + "/" + r.feature +
                                        ": netplay requires a verified size and SHA-256 for resource " + r.id);
    return true;
}

std::string mod_runtime_plan_fingerprint_portable() {
    RuntimeMods& s = mod_runtime_state();
    if (!s.initialized) return {};
    const ModResolution plan = s.manager.resolve(s.game_id, s.exe_sha256, s.measured_disc_sha256, false);
    if (!plan.ok || !netplay_resources_verified(plan, nullptr)) return {};
    return plan.fingerprint;
}

// An empty session fingerprint leaves nothing to compare and passes. An empty local one fails, and
// the text then leaves out the two 16-digit prefixes.
bool mod_runtime_verify_session_plan_fp(std::string* error) {
    const std::string& session = mod_runtime_session_plan_fp();
    if (session.empty()) return true;
    const std::string local = mod_runtime_plan_fingerprint_portable();
    if (!local.empty() && local == session) return true;
    std::string text = "this machine resolves the session's mods differently from the host";
    if (!local.empty()) text += " (host " + session.substr(0, 16) + ", here " + local.substr(0, 16) + ")";
    return set_error(error, text);
}

bool mod_runtime_savestate_scope(std::string& scope, std::string& error) {
    scope.clear();
    error.clear();
    RuntimeMods& s = mod_runtime_state();
    if (!s.initialized) {
        // Without a mods root no mods were set up, so the scope stays empty and saves are shared.
        if (s.manager.root.empty()) return true;
        // A broken state.toml or an unreadable mods folder: the user is told
        // which file and why, so he can mend it.
        return set_error(&error, s.init_error.empty() ? std::string("Save-state mod catalog is unavailable")
                                                      : "Save-state mod catalog is unavailable: " + s.init_error);
    }
    if (!s.plan_committed) return set_error(&error, "Save-state content plan has not been committed");
    // One isolated package is enough to tie the saves to the whole plan's fingerprint.
    for (const ModPackage* p : s.plan.packages) {
        if (!p || p->save_compatibility != "isolated") continue;
        if (!s.plan.ok || !lowercase_hex64(s.plan.fingerprint) || !netplay_resources_verified(s.plan, nullptr))
            return set_error(&error, "Isolated save states require a verified content plan");
        scope = s.plan.fingerprint;
        break;
    }
    if (!g_psx_mod_immediate_live) return true;
    // Hashes the selectors together with the scope so far, so even an empty scope becomes 64
    // digits. The commas keep 1,12 apart from 11,2. Changing this text gives existing saves
    // another scope.
    std::string text = "kelvane/fixed-immediates/v1\n" + scope + "\n";
    for (uint32_t i = 0; i < 64; ++i) text += std::to_string(psx_mod_immediate_selector(i)) + ",";
    uint8_t digest[32];
    psx_sha256_compute(text.data(), text.size(), digest);
    scope = sha256_hex(digest);
    return true;
}

}  // namespace Kelvane
