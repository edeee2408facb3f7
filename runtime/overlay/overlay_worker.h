// The overlay worker: prepares the overlay cache and toolchain on its own
// thread while the launcher is open.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Kelvane {

// What start-up hands the worker; it lives until the worker is joined.
struct OverlayWorkerArgs {
    int argc = 0;
    char** argv = nullptr;
    std::filesystem::path project_root;
    std::string game_id;
    uint32_t config_hash = 0;
    std::vector<uint32_t> native_block;
    std::string backend;
    bool autocompile_cmd_given = false;
    std::string autocompile_cmd;
    bool autocompile_cmd_tcc_given = false;
    std::string autocompile_cmd_tcc;
    bool capture_history = false;
    std::string capture_dir;
    std::string config_path;
};

// The worker's body, timed as the launch stage "overlay_worker"; <exe> is the
// running program's folder. Throws what stops the overlay cache from starting.
void overlay_worker_run(const OverlayWorkerArgs& args);

// The settling itself, with <exe> given: capture store and history, shard
// loader and blocklist, toolchain, tier, command and the autocompiler.
void overlay_worker_setup(const OverlayWorkerArgs& args, const std::filesystem::path& exe_dir);

}  // namespace Kelvane
