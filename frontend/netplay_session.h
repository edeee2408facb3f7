// The front end's side of a netplay match: the disc it expects and the
// split-screen aspect (apply_netplay_local_viewport_aspect, declared with the
// front-end services whose setters it uses).
#pragma once
#include <string>

#include "runtime/cdrom/identify/disc_identify.h"

// The game's netplay disc expectation with the fingerprint of `disc`'s own
// entry in the per-disc table (by upper-case file stem), when it has one.
Kelvane::NetplayDiscExpect netplay_expect_for_disc(const std::string& disc);
