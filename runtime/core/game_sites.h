// Guest addresses of the translated game and of its BIOS that generic code
// must recognise. The runtime is built for one game; its knowledge of that
// game's code lives here, one named constant per address, so device and core
// files name no bare game address.
#pragma once
#include <cstdint>

// ---- Interpreter and dispatch sites ----


// ---- Store filter, exceptions and device-register sites ----


// ---- GPU presentation sites ----
// Resume points of the game's interrupt checks at which a netplay session
// holds a deferred present back instead of flushing it.
constexpr uint32_t k_present_hold_resume_pc_a = 0x8006CD54u;  // first present hold point
constexpr uint32_t k_present_hold_resume_pc_b = 0x800768C8u;  // second present hold point

