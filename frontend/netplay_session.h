// The front end's side of a netplay match: the disc it expects, the mods it
// commits and the split-screen aspect (apply_netplay_local_viewport_aspect,
// declared with the front-end services whose setters it uses).
#pragma once
#include <string>

#include "runtime/cdrom/identify/disc_identify.h"

// The game's netplay disc expectation with the fingerprint of `disc`'s own
// entry in the per-disc table (by upper-case file stem), when it has one.
Kelvane::NetplayDiscExpect netplay_expect_for_disc(const std::string& disc);

// The title profile's aspect code for a display aspect: 2 for exactly 21:9,
// 1 for exactly 16:9, else 0.
int netplay_profile_aspect_code(int num, int den);
// Netplay's mod set for `disc`: the title profile's, this player's own view
// without content negotiation, else the host's offer (a lobby match) or the
// direct LAN commit. False with `error` set.
bool netplay_commit_mods(const std::string& disc, std::string& error);
