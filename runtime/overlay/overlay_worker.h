// The overlay worker: prepares the overlay cache and toolchain on its own
// thread while the launcher is open.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace KelvaneV4 {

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

// The worker's body; throws what stops the overlay cache from starting.
void overlay_worker_run(const OverlayWorkerArgs& args);

}  // namespace KelvaneV4

extern "C" {
// The overlay autocompiler: non-zero while a compilation runs; its status as
// one JSON object in `buffer` (returns what the formatted write returns).
int autocompile_busy(void);
int autocompile_status_json(char* buffer, size_t size);
}
