// The overlay worker's first two steps: where the capture store lives (the
// variables, then ".kelvane.env"/".env" files) and the capture history folder.
#pragma once
#include <filesystem>
#include <string>

namespace Kelvane {

// The two keys an environment file may set; `found` when either line is there.
struct OverlayEnvKeys {
    bool found = false;
    std::string captures;
    std::string root;
};

// Reads the text of an environment file (later lines override earlier ones).
OverlayEnvKeys overlay_env_file_parse(const std::string& text);

// An absolute value as it is; a relative one appended to `base`.
std::filesystem::path resolve_overlay_capture_path(const std::filesystem::path& base, const std::string& value);

// The store the variables and environment files choose, before its folder is
// made; <exe_dir>/overlay_captures.json when nothing sets either key.
std::filesystem::path overlay_capture_store_locate(const std::filesystem::path& project_root,
                                                   const std::filesystem::path& exe_dir, const std::string& game_id);

// Locates the store, makes its folder, hands it to the capture store and
// turns capture on. Returns the path in use; throws std::runtime_error when
// even the fallback path is too long for the store.
std::string overlay_worker_setup_capture_store(const std::filesystem::path& project_root,
                                               const std::filesystem::path& exe_dir, const std::string& game_id);

// Makes <project_root>/<persist_dir> when history is on and the folder is
// named, and configures the capture history with it (or with no folder).
void overlay_worker_setup_capture_history(bool enabled, const std::filesystem::path& project_root,
                                          const std::string& persist_dir, const std::string& game_id);

}  // namespace Kelvane
