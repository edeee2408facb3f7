// Guest addresses of the translated game and of its BIOS that generic code
// must recognise. The runtime is built for one game; its knowledge of that
// game's code lives here, one named constant per address, so device and core
// files name no bare game address.
#pragma once
#include <cstdint>

// ---- Interpreter and dispatch sites ----
// Game routine entered both from the dispatcher and from interpreted code; the
// interpreter counts its entries per frame for the debug server.
inline constexpr uint32_t k_game_probe_reentry_fn = 0x8001A954u;
// Game routine reached through the dirty-RAM dispatcher; entries counted per frame.
inline constexpr uint32_t k_game_probe_dispatch_fn = 0x80046264u;
// The game's callback table (eleven words) and the mask word after it, printed
// in the misaligned-address report.
inline constexpr uint32_t k_game_callback_table = 0x800DFEE0u;
inline constexpr uint32_t k_game_callback_mask = 0x800DFF0Cu;


// ---- Store filter, exceptions and device-register sites ----


// ---- GPU presentation sites ----
// Resume points of the game's interrupt checks at which a netplay session
// holds a deferred present back instead of flushing it.
constexpr uint32_t k_present_hold_resume_pc_a = 0x8006CD54u;  // first present hold point
constexpr uint32_t k_present_hold_resume_pc_b = 0x800768C8u;  // second present hold point

