// The mod runtime's netplay pieces for its own files and its tests: the
// feature lists a host's offer carries, the title profile's settings plan and
// the session values the commits keep.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "mods/packages/mod_package_manager.h"
#include "mods/plan/mod_resolution.h"
#include "mods/session/mod_runtime.h"
#include "runtime/state/lobby.h"

namespace Kelvane {

// ---- Feature lists: "hud=scale~2+style~classic,music" ----
// Splits one token at its first '='; both outputs are always overwritten.
void feat_token_split(std::string_view token, std::string& name, std::string& options);
// The names of the list's tokens in order (an empty list has none).
std::vector<std::string> feat_csv_names(std::string_view list);
// True for an empty list, or when some token's name is `feature`.
bool feat_csv_wants(std::string_view list, std::string_view feature);
// Sets the options of the first token for `feature` that carries any; a null
// or empty list sets nothing. Options set before a failing item stay set.
bool feat_csv_apply_options(ModPackageManager& manager, const std::string& package, const std::string& feature,
                            const char* list, std::string* error);

// ---- Lobby records (peer input) ----
// A text field of the record, read no further than its size.
template <size_t N>
std::string lobby_text(const char (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n]) ++n;
    return std::string(field, n);
}
// Offered packages that may be read: package_count clamped to 0..12.
int lobby_offered_count(const PsxLobbyMatchCaps& caps);
// The lobby's match record; tests put a record of their own in its place
// (null: the lobby's again).
const PsxLobbyMatchCaps* mod_netplay_match_caps();
void mod_netplay_set_match_caps_for_test(const PsxLobbyMatchCaps* caps);

// ---- Title profile ----
// Fills `plan.selections` with the settings the peers share (the lobby's
// offer when `caps` carries one, else the player's own) and their
// fingerprint; the runtime's own selection is never changed.
bool prepare_profile_settings(const PSXModNetplayProfile& profile, const PsxLobbyMatchCaps* caps,
                              ModResolution& plan, std::string& fingerprint, std::string* error);
// The settings fingerprint of the lobby's offer before a commit.
bool mod_runtime_netplay_settings_fingerprint(const PsxLobbyMatchCaps* caps, std::string& fingerprint,
                                              std::string* error);
// The stored options identity (0 or 64 lowercase digits).
const char* mod_netplay_options_identity();
// Initialisation's part: no profile session, no options identity, no saved
// selection.
void mod_netplay_reset_session();
// Test only: no registered profile and aspect 0.
void mod_netplay_profile_reset_for_test();

// ---- Commits ----
// The own-view commit; never fails (a failure leaves a vanilla match).
void commit_netplay_own_features(const std::string& disc, std::string* error, bool drop_host_only);
// True while the player's own selection is saved for mod_runtime_end_netplay.
bool mod_netplay_selection_saved();
// Test only: the profile registry and every netplay value back to process
// start, the lobby's record in use again.
void mod_netplay_reset_for_test();

}  // namespace Kelvane
