// Persistent game options: guest RAM cells (bytes or halfwords where a game
// keeps settings it never saves itself) carried from one run to the next.
// game_options.toml declares the cells; a small key=value file holds their
// values between runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Kelvane {

struct GameOption {
    std::string name;  // also its key in the values file
    uint32_t addr = 0;
    int32_t size = 1;  // bytes, 1 or 2
    uint32_t init_store_pc = 0;
    bool has_range = false;
    int64_t min = 0;
    int64_t max = 0;
};

struct GameOptions {
    std::vector<GameOption> options;  // file order
};

// The [[option]] declarations of game_options.toml. A missing file gives an
// empty record; any malformed declaration throws (never a partial record).
GameOptions load_game_options(const std::filesystem::path& path);

}  // namespace Kelvane

extern "C" {
// Arms the first 32 declarations and reads the values saved last time from
// `path`. The result carries no meaning.
int game_options_configure(const char* path, const uint32_t* addrs, const uint8_t* sizes, const char* const* names,
                           const int32_t* mins, const int32_t* maxs, unsigned count);
// The value a guest store of `value` to `addr` should write: the saved value
// of an armed cell at that location (any segment), else `value`.
uint32_t psx_game_option_store(uint32_t addr, uint32_t value);
// Writes the cells' current values; registered to run at exit. The file is
// replaced whole or not at all.
void game_options_save_now(void);
// The state as JSON into `out`; returns the text's length, at most
// capacity - 1 (the text is always terminated when capacity > 0).
int game_options_debug_json(char* out, size_t capacity);
// Disarms every cell and clears the counters. The cells are start-up
// configuration, not machine state: a machine reset keeps them.
void game_options_reset_for_test(void);
}
