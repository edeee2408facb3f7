// Guest addresses of the translated game and of its BIOS that generic code
// must recognise. The runtime is built for one game; its knowledge of that
// game's code lives here, one named constant per address, so device and core
// files name no bare game address.
#pragma once
#include <cstdint>

// ---- Interpreter and dispatch sites ----


// ---- Store filter, exceptions and device-register sites ----


// ---- GPU presentation sites ----

