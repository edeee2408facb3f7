// Game executable tables of a build with no translated game code: every table
// is empty, so every game address goes to the interpreter.
#include "runtime/include/psx_dispatch_tables.h"

extern const PsxGameDispatchRow* const k_psx_game_dispatch = nullptr;
extern const uint32_t k_psx_game_dispatch_count = 0;
extern const uint16_t* const k_psx_game_dispatch_index = nullptr;
extern const uint32_t k_psx_game_dispatch_index_count = 0;
extern const PsxCodeRange* const k_psx_game_code_ranges = nullptr;
extern const uint32_t k_psx_game_code_range_count = 0;

// The text window and text pages are the game executable's own.
extern const PsxGameTables k_psx_game_tables = {
    nullptr, 0,                  // rows
    nullptr, 0,                  // index
    0x136D98, 0x1F5E6C,          // indexed text words (physical, inclusive)
    nullptr, 0,                  // code ranges
    0x0F6000, 0x103000,          // text pages
};
