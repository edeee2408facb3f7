// The setup host's discovery of the project and its tools: the project root,
// the SDK tool, Python, CMake and the portable toolchain pack, the toolchain
// environment every child process gets, and the pack's health tests. Searches
// answer 1 (found, usable) or 0; a path that does not fit its buffer counts as
// not found.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "runtime/overlay/codegen_host.h"
#include "runtime/overlay/setup_host/setup_entry.h"

inline constexpr size_t k_setup_path_max = 1400;  // 1,399 characters and the NUL
inline constexpr size_t k_setup_choice_max = 1100;  // a remembered BIOS path and its NUL
inline constexpr size_t k_setup_disc_max = 1024;

// Host state the setup actions share.
struct SetupHostState {
    const CodegenHostConfig* config = nullptr;  // null: the build's own record
    char project_root[k_setup_path_max] = {};
    char cli_path[k_setup_path_max] = {};
    char python[k_setup_path_max] = {};
    char cmake[k_setup_path_max] = {};
    char toolchain_bin[k_setup_path_max] = {};
    char cli_toolchain_bin[k_setup_path_max] = {};  // reported by the SDK tool or an installation
    // The toolchain environment handed to every child (NAME, VALUE); the
    // process environment itself is never changed.
    std::vector<std::pair<std::string, std::string>> toolchain_env;
    char game_toml[k_setup_path_max] = {};  // the game configuration
    char build_dir[k_setup_path_max] = {};
    char exe_path[k_setup_path_max] = {};  // the product executable in the build directory
    // What the user chose in the setup: the BIOS as a full path (empty: none)
    // and whether a BIOS choice was made at all; the discs, the count one past
    // the last non-empty one.
    char wizard_bios[k_setup_choice_max] = {};
    bool wizard_bios_explicit = false;
    char wizard_discs[k_setup_discs_max][k_setup_disc_max] = {};
    int wizard_disc_count = 0;
    // Set once the wiring found the root, the SDK tool and the game configuration.
    bool ready = false;
    bool relaunch_is_helper = false;  // a rebuild helper was written: the relaunch starts it
    char display_name[k_setup_path_max] = {};
    char cmake_target[k_setup_path_max] = {};
    char exe_basename[k_setup_path_max] = {};
    char helper_path[k_setup_path_max] = {};
    char loop_breaker_note[1024] = {};
    // The game configuration's disc set, offered to the launcher as a roster.
    char roster_paths[k_setup_discs_max][k_setup_disc_max] = {};
    int roster_count = 0;
};
extern SetupHostState g_setup;
void setup_host_reset_for_test();

int discover_project_root();
int looks_like_project_root(const char* dir);
int walk_up_for_project_root(const char* start);
int try_tolvern_src_current(const char* start);
int resolve_host_exe_dir(char* out, size_t size);
int resolve_cli_path(const char* root, char* out, size_t size);
int find_python();
int python_exe_under_py_root(const char* folder, char* out, size_t size);
int python_path_is_store(const char* path);
int python_env_usable(const char* path);
int find_cmake();
int resolve_toolchain_bin(char* out, size_t size);
int resolve_toolchain_bin_under(const char* dir, char* out, size_t size);
int resolve_existing_dir(const char* path, char* out, size_t size);
int store_python_localcache_mirror(const char* path, char* out, size_t size);
// At most 12 bases, duplicates (ignoring case) removed; the count.
int collect_toolchain_cache_bases(std::vector<std::string>& bases);
// The children's PATH: `front` and then the process's own PATH, each folder
// once; false (the value is still built) when it passes 8,191 characters.
bool setup_child_path(const std::vector<std::string>& front, std::string& out);
// 0, and nothing set, when no pack is found or its PATH would be too long.
int activate_toolchain_path();
int read_pack_version(const char* pack_root, char* out, size_t size);
// Sign orders a against b: an optional leading "v"/"V", then dot-separated
// numbers; a version with one more component is the greater.
int setup_version_compare(const char* a, const char* b);
int pack_meets_min_version(const char* pack_root);
int toolchain_bin_is_healthy(const char* bin);
int host_portable_cmake_ready();
// An argument vector run with the toolchain environment; 0 only when the
// program could not be started.
int run_argv_wait(const std::vector<std::string>& argv, int* exit_code, bool quiet);
int capture_argv_first_line(const std::vector<std::string>& argv, std::string& out);

// ---- Toolchain cache and repair ----
inline constexpr size_t k_setup_repair_note_max = 320;
extern char g_tc_repair_note[k_setup_repair_note_max];

void migrate_legacy_kelvane_toolchain();
void heal_broken_toolchain_pointers();
int harvest_store_python_toolchain(int copy);
int shared_toolchain_latest_dir(char* out, size_t size);
// A symbolic link to a folder stands in for a directory junction.
int junction_dir(const char* link, const char* target);
int unwrap_toolchain_pack_root(const char* dir, char* out, size_t size);
int pack_root_has_cmake_direct(const char* dir);
int path_is_toolchain_latest_leaf(const char* path);
int activate_installed_pack_root(const char* dir);
void write_project_toolchain_stamp(const char* bin);
int mkdir_p(const char* path);
int path_is_under_dir(const char* path, const char* dir);

// ---- Pack installation ----
// Installs the pack archive at `zip` into the shared cache and activates it;
// 0 with one line in `err` on failure.
int host_install_toolchain_from_zip(const char* zip, SetupProgressFn progress, void* user, char* err, size_t err_size);
// Downloads the release's pack and its published SHA-256 from the release
// named by TOLVERN_TOOLCHAIN_RELEASE_URL, checks it, and installs it.
int host_download_and_install_toolchain(SetupProgressFn progress, void* user, char* err, size_t err_size);
// The two the cache's ensure step calls.
int host_install_toolchain_zip(const char* zip, char* err, size_t err_size, SetupProgressFn progress, void* user);
int host_download_toolchain(int mode, char* err, size_t err_size, SetupProgressFn progress, void* user);

// The per-user local data root: $XDG_CACHE_HOME, else $HOME/.cache; "" when neither.
std::string setup_local_app_data();

// ---- Setup choices ----
// Records a chosen set of two or more discs in the game configuration through
// the SDK's update_disc_set.py; a failure is only reported as progress.
void host_update_disc_set(SetupProgressFn progress, void* user);
// The retail BIOS for Generate: the choice, a remembered bios.cfg, else (when
// no choice was made and no bios.cfg exists) a search near the project and the
// product executable. 1 with the path in `out`, else 0 with `out` empty.
int resolve_bios_arg(char* out, size_t size);
// The full path of an existing file named by `name`, relative to the working
// directory, the project root or the product executable's folder.
int absolutize_existing_file(char* out, size_t size, const char* name);
// Writes `value` and a line feed to `name` beside the file `exe` (deletes it
// for an empty value).
void write_sidecar_near_exe(const char* exe, const char* name, const char* value);
void write_line_file(const char* path, const char* value);

// ---- Entry points, self-check and generation ----
// 1 when the game's dispatch source or the BIOS backends are missing.
int bios_backends_missing();
// Writes `text` as a JSON string (quotes, backslashes and control bytes escaped).
void host_json_str(FILE* out, const char* text);
int host_rebuild_game_ex(const char* disc, int pgo, char* out, size_t out_size, char* err, size_t err_size,
                         SetupProgressFn progress, void* user);
// The last line (or JSON message) of the SDK tool's output and the last one
// that looks like an error.
struct CliTail {
    char last[480];
    char error[480];
};
void handle_progress_line(const char* line, SetupProgressFn progress, void* user);
void cli_tail_note(CliTail* tail, const char* line);
const char* host_loop_breaker_note();
void host_clear_generate_stamp();
// Reads the game configuration's [game] discs list (at most eight) into `out`.
int read_disc_set(const char* game_toml, char out[][k_setup_disc_max], int max);
// The build directory and product executable; 1 when both were formed.
int resolve_build_dir_and_exe();
