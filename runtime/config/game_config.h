// game.toml: the per-game facts of the translated game (its executable, discs,
// code-generation inputs, guest-code patch sites and the runtime options
// block), read once at start-up into one plain record.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/config/runtime_config.h"

namespace KelvaneV4 {

struct CodegenPatch {
    std::string id;
    uint32_t address = 0;  // as written, any segment
    uint32_t expected = 0;
    uint32_t replacement = 0;
    std::string note;
};

// Every path is absolute. Guest addresses are kept as written.
struct GameConfig {
    std::filesystem::path config_path;
    std::filesystem::path project_root;

    // [game] (or [program])
    std::string name;
    std::string id;
    std::string region;
    int32_t players = 1;
    std::filesystem::path exe_path;
    uint32_t load_address = 0;
    uint32_t entry_pc = 0;
    uint32_t text_size = 0;
    uint32_t stack_base = 0;
    std::vector<std::filesystem::path> discs;
    std::vector<std::string> disc_serials;  // entry i belongs to discs[i]
    bool has_disc_crc = false;
    uint32_t disc_crc = 0;
    std::string disc_sha1;  // lower case

    // [netplay] disc identity
    bool require_cue = false;
    int32_t required_tracks = 0;  // below 1: no requirement
    bool has_required_leadout_lba = false;
    int32_t required_leadout_lba = 0;
    std::string required_disc_fp;               // lower case
    std::vector<std::string> required_disc_fps;  // lower case, entry i belongs to discs[i]
    // [netplay] split-screen
    std::string local_viewport;
    std::string local_viewport_aspect;
    std::string local_viewport_renderer;
    std::vector<uint32_t> local_viewport_width_sites;
    uint32_t local_viewport_state_addr = 0;
    std::vector<uint32_t> local_viewport_state_values;
    bool content_negotiation = false;

    // [codegen]
    std::filesystem::path seeds;
    std::filesystem::path bios_thunks;
    std::filesystem::path bios_config;
    std::filesystem::path out_dir;
    bool strict = true;
    std::string discovery = "whole-image";
    std::string out_stem;
    std::vector<CodegenPatch> patches;

    RuntimeConfig runtime;

    // [widescreen] sprite and UI members follow here.

    std::vector<uint32_t> data_shard_funcs;
    std::vector<uint32_t> mod_function_entry_funcs;
    std::vector<uint32_t> mod_instruction_sites;
    std::vector<uint32_t> hot_funcs;
    bool load_charge_batch = false;
    std::vector<uint32_t> load_charge_batch_funcs;

    // [load_accel.vsync_query]
    uint32_t vsync_query_func = 0;
    uint32_t vsync_query_counter_addr = 0;
    uint32_t vsync_query_gpustat_ptr_addr = 0;
    uint32_t vsync_query_timer1_ptr_addr = 0;
    uint32_t vsync_query_timer1_cache_addr = 0;
    std::vector<uint32_t> event_horizon_sites;
    std::vector<uint32_t> event_horizon_extra_sites;
    bool event_horizon_any = false;

    // [widescreen.cull], [widescreen.backdrop] and [widescreen.dome] members
    // follow here.

    bool offer_vulkan = false;  // [video] offer_vulkan

    // The remaining widescreen, draw-distance and immediate-operand site
    // tables follow here.
};

// Reads game.toml at `path` (relative to the current folder or absolute).
// Throws std::runtime_error with a message naming the file; errors of the
// TOML reader and of parse_hex pass through unchanged.
GameConfig load_game_config(const std::filesystem::path& path);

// Reads a configuration file with the same guards as game.toml: size, UTF-8
// and nesting limits; a syntax error becomes "TOML syntax error in {path}: ...".
toml::value parse_config_toml(const std::filesystem::path& path);

}  // namespace KelvaneV4
