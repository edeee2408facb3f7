// The executable folder, runtime paths, sidecar files, boxes and the file dialog.
#include "frontend/launch_paths.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "frontend/command_line.h"
#include "frontend/host/host_message_box.h"
#include "launcher/platform/host_dialog.h"
#include "runtime/host/file_write.h"
#include "runtime/config/host_paths.h"
#include "runtime/config/user_settings.h"

namespace fs = std::filesystem;

namespace {

// Whether `file` lies inside `folder`, both taken as canonical paths.
bool lies_under(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    // Resolving symlinks on both sides lets a mount reached through a link still compare equal. An
    // error on either side counts as "not inside".
    const fs::path f = fs::weakly_canonical(file, ec);
    if (ec) return false;
    const fs::path d = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    const fs::path rel = f.lexically_relative(d);
    // With folder /mnt/app, /mnt/app/usr/bin/x gives "usr/bin/x" and passes, while /mnt/x gives
    // "../x" and fails on its first part. The folder itself gives "." and does not count as
    // inside.
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

}  // namespace

fs::path exe_dir_from_argv(const char* argv0) {
    std::error_code ec;
    char self_buf[4096];
    // readlink adds no terminator, so the string is built from the returned length; -1 or 0 leaves
    // `self` empty and the later fallbacks take over.
    const ssize_t n = ::readlink("/proc/self/exe", self_buf, sizeof self_buf - 1);
    const fs::path self = n > 0 ? fs::path(std::string(self_buf, size_t(n))) : fs::path();
    // APPIMAGE describes our own package only when we run from its mount:
    // a program started by some other AppImage inherits that one's.
    const char* appimage = std::getenv("APPIMAGE");
    const char* appdir = std::getenv("APPDIR");
    if (appimage && *appimage && appdir && *appdir && !self.empty() && lies_under(self, appdir)) {
        const fs::path p = fs::absolute(fs::path(appimage), ec);
        // A path that cannot be made absolute falls through to the running file's own folder.
        if (!ec && !p.parent_path().empty()) return p.parent_path();
    }
    if (!self.parent_path().empty()) return self.parent_path();
    if (argv0 && *argv0) {
        // A relative argv[0] is taken from the current folder, so a bare "app" answers with the
        // folder the program was started in.
        const fs::path p = fs::absolute(fs::path(argv0), ec);
        if (!ec && !p.parent_path().empty()) return p.parent_path();
    }
    return fs::path(".");
}

namespace {

// Atomic so that the exchange in kept_files_dir_of gives the message to one caller even when two
// threads arrive together.
std::atomic<bool> s_kept_files_said{false};
// Empty means no override is in force.
std::string s_kept_files_test_dir;

// An absolute XDG folder, else the fallback under the home folder; empty when
// neither is known.
fs::path xdg_folder(const char* value, const char* home, const char* fallback) {
    // "/srv/cfg" gives /srv/cfg/brightmoor; a relative "cfg" is passed over and the home folder
    // decides.
    if (value && *value && fs::path(value).is_absolute()) return fs::path(value) / "brightmoor";
    if (home && *home) return fs::path(home) / fallback / "brightmoor";
    return {};
}

}  // namespace

fs::path kept_files_dir_for(const KeptFilesPlace& place, KeptFiles kind) {
    if (place.exe_dir_writable) return place.exe_dir;
    // For an unwritable program folder with home /home/u and no XDG values, Config gives
    // /home/u/.config/brightmoor and Data gives /home/u/.local/share/brightmoor.
    const fs::path dir = kind == KeptFiles::Config ? xdg_folder(place.xdg_config_home, place.home, ".config")
                                                   : xdg_folder(place.xdg_data_home, place.home, ".local/share");
    // With no home to go to, the program folder is all there is: its writes
    // fail and say so where they happen.
    return dir.empty() ? place.exe_dir : dir;
}

fs::path kept_files_dir(const char* argv0, KeptFiles kind) { return kept_files_dir_of(exe_dir_from_argv(argv0), kind); }

fs::path kept_files_dir_of(const fs::path& exe_dir, KeptFiles kind) {
    // The test folder wins before the disk or the environment is looked at, and it serves both
    // kinds.
    if (!s_kept_files_test_dir.empty()) return s_kept_files_test_dir;
    KeptFilesPlace place;
    place.exe_dir = exe_dir;
    // access also fails for a folder that does not exist, so a missing program folder is handled
    // like a read-only one.
    place.exe_dir_writable = ::access(place.exe_dir.c_str(), W_OK) == 0;
    if (place.exe_dir_writable) return place.exe_dir;
    place.xdg_config_home = std::getenv("XDG_CONFIG_HOME");
    place.xdg_data_home = std::getenv("XDG_DATA_HOME");
    place.home = std::getenv("HOME");
    // Both folders are worked out whichever kind was asked for, because the message names both;
    // just the requested one is created.
    const fs::path config = kept_files_dir_for(place, KeptFiles::Config);
    const fs::path data = kept_files_dir_for(place, KeptFiles::Data);
    std::error_code ec;
    // A failure here is not reported: the path is returned all the same, and the later open or
    // write of a file in it fails instead.
    fs::create_directories(kind == KeptFiles::Config ? config : data, ec);
    if (!s_kept_files_said.exchange(true)) {
        std::printf("kelvane: %s cannot be written; settings are kept in %s, cards, save states and mods in %s\n",
                    place.exe_dir.c_str(), config.c_str(), data.c_str());
        std::fflush(stdout);
    }
    return kind == KeptFiles::Config ? config : data;
}

fs::path kept_file(const char* argv0, KeptFiles kind, const char* name) { return kept_files_dir(argv0, kind) / name; }

void kept_files_reset_for_test(void) {
    s_kept_files_said = false;
    s_kept_files_test_dir.clear();
}

void kept_files_set_dir_for_test(const char* folder) { s_kept_files_test_dir = folder ? folder : ""; }

fs::path anchor_on_exe_dir(const char* argv0, const fs::path& path) {
    if (path.empty()) return path;
    try {
        // host_resolve may throw filesystem_error; the plain join in the handler needs no disk
        // access. With the join, an absolute `path` replaces the folder and comes back unchanged.
        return Kelvane::host_resolve(exe_dir_from_argv(argv0), path);
    } catch (const fs::filesystem_error&) {
        return exe_dir_from_argv(argv0) / path;
    }
}

fs::path find_upward(const fs::path& start, const fs::path& relative) {
    std::error_code ec;
    // The walk needs an absolute path: a relative one would run out of parents before it reached
    // the root.
    fs::path folder = fs::absolute(start, ec);
    if (ec) folder = fs::current_path(ec);
    // A start that is a file, or does not exist, begins the search at its parent.
    if (!fs::is_directory(folder, ec)) folder = folder.parent_path();
    while (!folder.empty()) {
        if (fs::exists(folder / relative, ec)) return folder;
        const fs::path parent = folder.parent_path();
        // The parent of the root is the root itself, so without this test a failed search would
        // loop forever.
        if (parent.empty() || parent == folder) break;
        folder = parent;
    }
    return {};
}

// Both parameters are plain strings and `name` comes first, unlike in the sidecar functions, so
// swapped arguments would still compile.
std::string resolve_existing_runtime_path(const char* name, const char* argv0) {
    if (!name || !*name) return {};
    std::error_code ec;
    const fs::path p(name);
    // An absolute name is tested just where it points; the folders above the executable are not
    // searched for it.
    if (Kelvane::host_path_is_absolute(p)) return fs::exists(p, ec) ? p.string() : std::string();
    const fs::path dir = exe_dir_from_argv(argv0);
    if (fs::exists(dir / p, ec)) return fs::absolute(dir / p, ec).string();
    const fs::path found = find_upward(dir, p);
    if (found.empty()) return {};
    return fs::absolute(found / p, ec).string();
}

fs::path sidecar_cfg_path(const char* argv0, const char* name) { return kept_file(argv0, KeptFiles::Config, name); }

fs::path read_cached_path(const char* argv0, const char* name) {
    std::ifstream f(sidecar_cfg_path(argv0, name), std::ios::binary);
    if (!f) return {};
    std::string line;
    std::getline(f, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) return {};
    // A relative line is resolved on the executable folder and not on the current one, so the
    // choice survives a move of the whole folder.
    return anchor_on_exe_dir(argv0, fs::path(line));
}

std::string cached_path_line(const fs::path& exe_dir, const fs::path& path) {
    std::string text = Kelvane::relative_to_folder(path, exe_dir).string();
    // read_cached_path hands the line straight to fs::path, and forward slashes are read as
    // separators on each platform.
    std::replace(text.begin(), text.end(), '\\', '/');
    return text + "\n";
}

void write_cached_path(const char* argv0, const char* name, const fs::path& path) {
    // A sidecar rewritten in place could be left empty by a crash; the atomic
    // writer keeps the old choice until the new one is whole.
    const std::string line = cached_path_line(exe_dir_from_argv(argv0), path);
    psx::atomic_write_file(sidecar_cfg_path(argv0, name), line.data(), line.size());
}

// Nobody can answer a box in such a run, so showing one could block it for good.
static bool boxes_hidden(void) { return g_headless || g_hidden_window; }

void launcher_warning(const char* title, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", title, message.c_str());
    // The text is flushed before the box opens, since the box may hold the program until it is
    // closed.
    std::fflush(stderr);
    if (!boxes_hidden()) host_show_message_box(HOST_BOX_WARNING, title, message.c_str());
}

void launcher_information(const char* title, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", title, message.c_str());
    std::fflush(stderr);
    if (!boxes_hidden()) host_show_message_box(HOST_BOX_INFORMATION, title, message.c_str());
}

namespace {

struct FilterSpec {
    const char* label;
    std::vector<const char*> patterns;
};

// The specific filter has to stay first: name_fits reads just the front entry, and the catch-all
// behind it would let each file through.
std::vector<FilterSpec> filter_specs(PickFilter filter) {
    if (filter == PickFilter::Bios) return {{"PlayStation BIOS (*.bin)", {"*.bin"}}, {"All Files (*.*)", {"*"}}};
    return {{"PS1 Disc Images (*.cue;*.bin;*.img;*.iso;*.car;*.chd)",
             {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"}},
            {"All Files (*.*)", {"*"}}};
}

// 1 chosen, 0 cancelled, -1 zenity could not run.
int pick_with_zenity(const char* title, PickFilter filter, std::string& out_path, const char* start) {
    const std::vector<FilterSpec> specs = filter_specs(filter);
    std::vector<HostDialogFilter> filters;
    // The filters borrow the label and pattern pointers, so `specs` must stay alive and unchanged
    // until the dialog has returned.
    for (const FilterSpec& f : specs) filters.push_back({f.label, f.patterns.data(), int(f.patterns.size())});
    return host_dialog_run(HOST_DIALOG_OPEN, title, start, filters.data(), int(filters.size()), out_path);
}

bool name_fits(const std::string& name, PickFilter filter) {
    std::string lower = name;
    // tolower is undefined for negative values, which a plain char holds for non-ASCII bytes;
    // hence the cast.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::vector<FilterSpec> specs = filter_specs(filter);  // the patterns live in it
    for (const char* p : specs.front().patterns) {
        const std::string ext = p + 1;  // "*.bin" -> ".bin"
        // The length test comes first because the subtraction would wrap for a name shorter than
        // the extension. "GAME.CUE" arrives here as "game.cue" and fits ".cue".
        if (lower.size() >= ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0) return true;
    }
    return false;
}

// A small browser on the terminal: numbered folders and fitting files; a
// number opens or picks, a typed path picks an existing file, an empty line or
// end of input cancels.
bool pick_on_terminal(const char* title, PickFilter filter, std::string& out_path) {
    std::error_code ec;
    fs::path folder = fs::current_path(ec);
    for (;;) {
        std::vector<fs::path> entries;
        // The root is its own parent, so it gets no ".." entry.
        if (!folder.parent_path().empty() && folder.parent_path() != folder) entries.push_back(folder / "..");
        std::vector<fs::path> dirs, files;
        // With the error code a folder that cannot be read lists as empty instead of throwing, and
        // the user can still go up or type a path.
        fs::directory_iterator it(folder, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            // A separate error code keeps one bad entry from ending the loop, which stops on `ec`.
            std::error_code e2;
            if (it->is_directory(e2)) dirs.push_back(it->path());
            else if (name_fits(it->path().filename().string(), filter)) files.push_back(it->path());
        }
        // Directory order is unspecified; sorting gives the numbers a steady order, with folders
        // ahead of files.
        std::sort(dirs.begin(), dirs.end());
        std::sort(files.begin(), files.end());
        entries.insert(entries.end(), dirs.begin(), dirs.end());
        entries.insert(entries.end(), files.begin(), files.end());
        std::printf("%s\n  %s\n", title, folder.string().c_str());
        for (size_t i = 0; i < entries.size(); ++i) {
            const bool dir = fs::is_directory(entries[i], ec);
            std::printf("  %3zu  %s%s\n", i + 1, entries[i].filename().string().c_str(), dir ? "/" : "");
        }
        std::printf("number, path, or empty to cancel: ");
        std::fflush(stdout);
        std::string line;
        if (!std::getline(std::cin, line) || line.empty()) return false;
        // strtol alone would read "3.bin" as 3, so the line must also be all digits. "3" picks the
        // third entry, while "0", "3.bin" or a number past the list is tried as a path.
        const long pick = std::strtol(line.c_str(), nullptr, 10);
        fs::path chosen = (pick >= 1 && size_t(pick) <= entries.size() && line.find_first_not_of("0123456789") ==
                                                                              std::string::npos)
                              ? entries[size_t(pick) - 1]
                              : fs::path(line);
        // A typed relative path starts from the folder on display, not from the process's current
        // folder.
        if (chosen.is_relative()) chosen = folder / chosen;
        if (fs::is_directory(chosen, ec)) {
            // Canonical form removes the ".." just entered, so the path does not grow with each
            // step up.
            folder = fs::weakly_canonical(chosen, ec);
            continue;
        }
        if (fs::is_regular_file(chosen, ec)) {
            // A typed file is accepted whatever its extension; the filter limits just what is
            // listed.
            out_path = fs::weakly_canonical(chosen, ec).string();
            return true;
        }
        std::printf("no such file: %s\n", chosen.string().c_str());
    }
}

}  // namespace

bool pick_runtime_file(const char* title, PickFilter filter, std::string& out_path, const char* option_name,
                       const char* start) {
    if (boxes_hidden()) {
        std::fprintf(stderr,
                     "kelvane: headless \xE2\x80\x94 cannot prompt for '%s'.\n  Supply it on the command line:  %s "
                     "<path>   (or set it in game.toml).\n",
                     title, option_name);
        std::fflush(stderr);
        return false;
    }
    const int z = pick_with_zenity(title, filter, out_path, start);
    // A cancelled dialog (0) is final. The terminal browser opens just for -1, so the user is not
    // asked twice.
    if (z >= 0) return z == 1;
    return pick_on_terminal(title, filter, out_path);
}
