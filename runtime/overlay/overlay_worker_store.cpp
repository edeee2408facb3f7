/*
 * Decides where captured overlays are stored and hands the answer to the capture code. Locating
 * comes first and touches no folder: environment variables win, then the project's environment
 * files, then those found walking up from the program's folder, then a file beside the program.
 * The setup function then makes the folder, falls back to the file beside the program if that
 * fails or the path is refused, and only then enables capture. The history folder is settled
 * separately, and failing to make it is not fatal.
 */
#include "runtime/overlay/overlay_worker_store.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "runtime/config/host_paths.h"
#include "runtime/host/env.h"
#include "runtime/host/text_util.h"
#include "runtime/overlay/overlay_capture.h"

namespace Kelvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStoreName = "overlay_captures.json";
// Counts the program's folder itself, so at most seven parents are searched.
constexpr int kExeEnvDepth = 8;

// Removes one matching outer pair: "a" gives a, while a lone quote or two different ones stay.
std::string unquote(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Absent and empty both read as "".
std::string env_value(const char* name) {
    const char* v = env_text_fresh(name);
    return v ? std::string(v) : std::string();
}

// False when the file cannot be opened or sets neither key.
bool read_env_file(const fs::path& file, OverlayEnvKeys& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    // Replaces the whole of out, so nothing carries over from a file tried before.
    out = overlay_env_file_parse(text.str());
    return out.found;
}

}  // namespace

// Splits at the first equals sign, so the value may hold more of them: the line
// PSX_OVERLAY_CAPTURE_ROOT = "x=y" gives the root x=y. Lines that start with # or have no equals
// sign are skipped, but a # after a value stays part of it. A key with an empty value still sets
// found.
OverlayEnvKeys overlay_env_file_parse(const std::string& text) {
    OverlayEnvKeys keys;
    std::istringstream in(text);
    for (std::string raw; std::getline(in, raw);) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string value = unquote(trim(line.substr(eq + 1)));
        if (key == "PSX_OVERLAY_CAPTURES") {
            keys.captures = value;
            keys.found = true;
        } else if (key == "PSX_OVERLAY_CAPTURE_ROOT") {
            keys.root = value;
            keys.found = true;
        }
    }
    return keys;
}

// Joins only; any ".." in the value stays in the result.
fs::path resolve_overlay_capture_path(const fs::path& base, const std::string& value) {
    const fs::path v(value);
    if (host_path_is_absolute(v)) return v;
    return base / v;
}

fs::path overlay_capture_store_locate(const fs::path& project_root, const fs::path& exe_dir,
                                      const std::string& game_id) {
    fs::path base = project_root;
    std::string captures = env_value("PSX_OVERLAY_CAPTURES");
    std::string root = env_value("PSX_OVERLAY_CAPTURE_ROOT");
    // One variable is enough to keep the files from being read, and its relative value then counts
    // from the project root. A value from a file counts from that file's folder instead.
    if (captures.empty() && root.empty()) {
        OverlayEnvKeys keys;
        fs::path found_in;
        bool found = false;
        // The order matters: the first file that sets either key ends the search, even if both
        // values are empty.
        for (const char* name : {".kelvane.env", ".env"}) {
            if (read_env_file(project_root / name, keys)) {
                found_in = project_root;
                found = true;
                break;
            }
        }
        fs::path dir = exe_dir;
        for (int i = 0; !found && i < kExeEnvDepth; ++i) {
            if (read_env_file(dir / ".kelvane.env", keys)) {
                found_in = dir;
                found = true;
                break;
            }
            // At the top of the tree the parent is the folder itself, and for a single relative
            // name it is empty; either ends the walk.
            const fs::path up = dir.parent_path();
            if (up.empty() || up == dir) break;
            dir = up;
        }
        if (found) {
            base = found_in;
            captures = keys.captures;
            root = keys.root;
        }
    }
    // A full store path beats a root. With root "caps" and game id "G1" the next line gives
    // base/caps/G1/overlay_captures.json.
    if (!captures.empty()) return resolve_overlay_capture_path(base, captures);
    if (!root.empty()) return resolve_overlay_capture_path(base, root) / game_id / kStoreName;
    return exe_dir / kStoreName;
}

std::string overlay_worker_setup_capture_store(const fs::path& project_root, const fs::path& exe_dir,
                                               const std::string& game_id) {
    const fs::path fallback = exe_dir / kStoreName;
    fs::path store = overlay_capture_store_locate(project_root, exe_dir, game_id);
    const fs::path folder = store.parent_path();
    std::error_code ec;
    // A folder that already exists is not an error, so ec is set only when the store has no usable
    // folder.
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "kelvane: cannot create overlay capture store %s: %s\n", folder.string().c_str(),
                     ec.message().c_str());
        store = fallback;
    } else {
        // Works on the text alone: a/b/../c.json becomes a/c.json. The fallback path is used as it
        // was joined.
        store = store.lexically_normal();
    }
    std::string path = store.string();
    if (!overlay_capture_set_path(path.c_str())) {
        path = fallback.string();
        if (!overlay_capture_set_path(path.c_str()))
            throw std::runtime_error("overlay capture path exceeds runtime limit");
    }
    // Comes after a path has been accepted, so capture is not enabled when this function throws.
    overlay_capture_set_enabled(1);
    std::printf("kelvane: additive overlay capture store = %s (+ .d history)\n", path.c_str());
    std::fflush(stdout);
    return path;
}

void overlay_worker_setup_capture_history(bool enabled, const fs::path& project_root,
                                          const std::string& persist_dir, const std::string& game_id) {
    // Stays empty when history is off, unnamed or its folder cannot be made. In the last two cases
    // history is still configured as enabled, with a null folder.
    std::string folder;
    if (enabled && !persist_dir.empty()) {
        // An absolute persist_dir replaces the project root in this join.
        const fs::path dir = project_root / persist_dir;
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec)
            std::fprintf(stderr, "kelvane: cannot create overlay capture history %s: %s\n", dir.string().c_str(),
                         ec.message().c_str());
        else
            folder = dir.string();
    }
    overlay_capture_configure_history(enabled ? 1 : 0, folder.empty() ? nullptr : folder.c_str(), game_id.c_str());
}

}  // namespace Kelvane
