// Where the program's files are: the executable folder that anchors every
// relative runtime path, the upward search, the one-line sidecar files
// bios.cfg and disc.cfg, the user-facing boxes and the open-file dialog.
#pragma once
#include <filesystem>
#include <string>

// The folder of the running executable. Inside an AppImage the executable
// lives on a read-only mount, so APPIMAGE's folder comes first when the
// running file lies under APPDIR (the mount); then /proc/self/exe, then
// argv[0]; "." when nothing answers.
std::filesystem::path exe_dir_from_argv(const char* argv0);
// What a file the program keeps is: a setting (settings.toml, keybinds.ini,
// input.ini, config.ini, bios.cfg, disc.cfg) or data it makes (memory cards,
// save states, mods, the exit trace and the last-run report).
enum class KeptFiles { Config, Data };
// Where the program keeps files of that kind. A program folder the program may
// write keeps them beside the executable, as always; one it may not (an
// install under /usr or /opt) sends settings to $XDG_CONFIG_HOME/brightmoor
// (default ~/.config/brightmoor) and data to $XDG_DATA_HOME/brightmoor
// (default ~/.local/share/brightmoor), made when missing; the first such
// answer names both in one line.
std::filesystem::path kept_files_dir(const char* argv0, KeptFiles kind);
// The same for the program folder given.
std::filesystem::path kept_files_dir_of(const std::filesystem::path& exe_dir, KeptFiles kind);
// `name` in the folder of its kind.
std::filesystem::path kept_file(const char* argv0, KeptFiles kind, const char* name);
// The rule alone, for the folder and environment given: no probe, no line.
// Environment values may be null; a relative XDG value counts as unset.
struct KeptFilesPlace {
    std::filesystem::path exe_dir;
    bool exe_dir_writable = true;
    const char* xdg_config_home = nullptr;
    const char* xdg_data_home = nullptr;
    const char* home = nullptr;
};
std::filesystem::path kept_files_dir_for(const KeptFilesPlace& place, KeptFiles kind);
// Forgets that the line was said and any folder set below (tests only).
void kept_files_reset_for_test(void);
// Both kinds in `folder` (tests only: a test process's own folder is the build's).
void kept_files_set_dir_for_test(const char* folder);
// The path resolved on the executable folder; an empty path stays empty.
std::filesystem::path anchor_on_exe_dir(const char* argv0, const std::filesystem::path& path);
// The first folder from `start` upward in which `relative` exists; empty when none.
std::filesystem::path find_upward(const std::filesystem::path& start, const std::filesystem::path& relative);
// Absolute path of an existing runtime file (beside the executable or in a
// folder above it), or "" when none.
std::string resolve_existing_runtime_path(const char* name, const char* argv0);

std::filesystem::path sidecar_cfg_path(const char* argv0, const char* name);
// The remembered path anchored on the executable folder; empty when the file
// is missing, unreadable or its first line is empty.
std::filesystem::path read_cached_path(const char* argv0, const char* name);
// Writes the path (relative to the executable folder when inside it, forward
// slashes) and a line feed; a failed write leaves the old sidecar whole.
void write_cached_path(const char* argv0, const char* name, const std::filesystem::path& path);
// The sidecar line for `path` with the executable folder `exe_dir`.
std::string cached_path_line(const std::filesystem::path& exe_dir, const std::filesystem::path& path);

// "title: message" on stderr and, unless the run is headless or uses a hidden
// window, a message box.
void launcher_warning(const char* title, const std::string& message);
void launcher_information(const char* title, const std::string& message);

enum class PickFilter { Bios, Disc };
// The system's open-file dialog (zenity when present, else a small file
// browser on the terminal). Headless and hidden-window runs cannot prompt:
// they print how to give the file and answer false.
// start, when given, is the file the dialog opens on.
bool pick_runtime_file(const char* title, PickFilter filter, std::string& out_path, const char* option_name,
                       const char* start = nullptr);
