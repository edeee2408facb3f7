// Finding the project, the SDK tool, Python, CMake and the toolchain pack, the
// toolchain environment and the pack's health tests. Everything a Windows
// build would find as "name.exe" is the bare name here; a search of PATH
// stands in for "where"; the per-user local data root is $XDG_CACHE_HOME or
// ~/.cache.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "runtime/host/host_process.h"
#include "runtime/overlay/setup_host/setup_host.h"
#include "runtime/overlay/setup_host/setup_paths.h"

namespace fs = std::filesystem;
using namespace setup_paths;

// The finders here share this state and read each other's results, so order matters: project_root
// feeds the toolchain search, which in turn feeds the Python and CMake searches. In the fixed path
// buffers an empty string means nothing was found.
SetupHostState g_setup;

// The repair note lives outside the state struct, so assigning a fresh struct does not clear it.
void setup_host_reset_for_test() {
    g_setup = SetupHostState{};
    g_tc_repair_note[0] = 0;
}

namespace {

constexpr size_t k_cli_path_max = 1100;
// The limit is inclusive and counts the colons: a joined PATH of 8,191 characters passes, one of
// 8,192 is refused.
constexpr size_t k_path_value_max = 8191;
// Twelve is the most the collector can gather: two bases from the TOLVERN variables, two under the
// local data root, up to four mirrors of those, two under XDG_DATA_HOME and two under HOME.
constexpr int k_max_cache_bases = 12;
// The order is the priority. A variable that is set but leads to no cmake does not end the search;
// the next name is tried.
const char* const k_toolchain_env[] = {"TOLVERN_TOOLCHAIN_DIR", "KELVANE_TOOLCHAIN_DIR", "TOOLCHAIN_DIR",
                                       "QKT_TOOLCHAIN_DIR"};


// project_root is written only after the folder passes, so a refused candidate leaves the field as
// it was. The extra 1 is room for the terminator.
bool accept_root(const std::string& dir) {
    if (dir.size() + 1 > k_setup_path_max || !looks_like_project_root(dir.c_str())) return false;
    put(dir, g_setup.project_root, sizeof g_setup.project_root);
    return true;
}

// Empty when getcwd fails, which includes a path that does not fit in the buffer with its
// terminator; discover_project_root then goes on to the program's own folder.
std::string cwd() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// The interpreter itself reports where it lives, so a launcher or link found on PATH gives way to
// the path Python knows itself by. Empty when nothing could be captured.
std::string python_probe_line(const char* program) {
    std::string line;
    if (!capture_argv_first_line({program, "-c", "import sys; print(sys.executable)"}, line)) return {};
    return line;
}

}  // namespace

// A variable that is set but empty counts as unset. With no XDG_CACHE_HOME and HOME=/home/u the
// answer is /home/u/.cache; with neither, it is empty, and callers must test for that before
// joining anything to it.
std::string setup_local_app_data() {
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) return x;
    if (const char* h = std::getenv("HOME"); h && *h) return join(h, ".cache");
    return {};
}

// The script named by the host configuration is tried before the standard one. The first candidate
// that exists settles the answer: if it does not fit in the caller's buffer, the result is 0 and
// the second is not tried.
int resolve_cli_path(const char* root, char* out, size_t size) {
    if (!root) return 0;
    for (const std::string& c : {join(root, or_default(host_config().cli_script, "kelvane/kelvane_cli.py")),
                                 join(root, "kelvane/kelvane_cli.py")})
        if (c.size() < k_cli_path_max && is_file(c)) return put(c, out, size) ? 1 : 0;
    return 0;
}

// Both the marker file and a CLI script must be present, so a stray game.toml in some parent
// folder is not taken for a project. The script's path is thrown away here.
int looks_like_project_root(const char* dir) {
    if (!dir || !*dir) return 0;
    char cli[k_setup_path_max];
    return is_file(join(dir, or_default(host_config().root_marker, "game.toml"))) && resolve_cli_path(dir, cli, sizeof cli)
               ? 1
               : 0;
}

// Tests the start folder and at most nine folders above it, stopping early where a folder is its
// own parent. On success accept_root has already stored the root.
int walk_up_for_project_root(const char* start) {
    if (!start || !*start) return 0;
    std::string dir = start;
    for (int i = 0; i < 10; ++i) {
        if (accept_root(dir)) return 1;
        const std::string parent = parent_of(dir);
        if (parent == dir) break;
        dir = parent;
    }
    return 0;
}

// Serves a program that runs from a releases folder beside the sources. From /opt/releases/v2 the
// second test sees that the parent is "releases" and tries /opt/src/current; from /opt/releases
// itself the first test reaches the same place. The name is compared without regard to case, and a
// match whose src/current is no project root lets the climb go on.
int try_tolvern_src_current(const char* start) {
    if (!start || !*start) return 0;
    std::string dir = start;
    for (int i = 0; i < 8; ++i) {
        const std::string parent = parent_of(dir);
        if (lower(last_component(dir)) == "releases" && accept_root(join(parent, "src/current"))) return 1;
        if (lower(last_component(parent)) == "releases" && accept_root(join(parent_of(parent), "src/current")))
            return 1;
        if (parent == dir) break;
        dir = parent;
    }
    return 0;
}

int resolve_host_exe_dir(char* out, size_t size) {
    char buf[1024];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink cuts a long path silently and writes no terminator. A result of 1,023 bytes fills
    // all the room given, so it may have been cut and is refused.
    if (n <= 0 || n >= 1023) return 0;
    buf[n] = 0;
    return put(parent_of(buf), out, std::min<size_t>(size, 1024)) ? 1 : 0;
}

// The environment comes first, then the working folder, then the program's folder, and the climb
// through parents goes before the releases layout for both folders. The field is cleared at the
// start, so a failed search leaves no earlier root behind. A variable that names no project root
// is passed over without a message.
int discover_project_root() {
    g_setup.project_root[0] = 0;
    const char* name = or_default(host_config().project_root_env, "KELVANE_PROJECT_ROOT");
    if (const char* v = env(name); v && *v && accept_root(v)) return 1;
    const std::string here = cwd();
    if (!here.empty() && (walk_up_for_project_root(here.c_str()) || try_tolvern_src_current(here.c_str()))) return 1;
    char exe_dir[1024];
    if (resolve_host_exe_dir(exe_dir, sizeof exe_dir) &&
        (walk_up_for_project_root(exe_dir) || try_tolvern_src_current(exe_dir)))
        return 1;
    return 0;
}

int python_path_is_store(const char* path) {
    if (!path) return 0;
    const std::string l = lower(std::string(path).substr(0, k_cli_path_max - 1));
    return l.find("windowsapps") != std::string::npos || l.find("pythonsoftwarefoundation") != std::string::npos;
}

int python_env_usable(const char* path) { return path && *path && is_file(path) && !python_path_is_store(path); }

// Looks directly in the folder first, then in its bin. The first file that qualifies decides, even
// when its path does not fit and the result is 0.
int python_exe_under_py_root(const char* folder, char* out, size_t size) {
    if (!folder || !is_dir(folder)) return 0;
    for (const char* name : {"python", "python3"}) {
        const std::string c = join(folder, name);
        if (!python_path_is_store(c.c_str()) && is_file(c)) return put(c, out, size) ? 1 : 0;
    }
    for (const char* name : {"bin/python3", "bin/python"}) {
        const std::string c = join(folder, name);
        if (is_file(c)) return put(c, out, size) ? 1 : 0;
    }
    return 0;
}

// Goes from the most deliberate choice to the loosest: a variable naming a real file, the Python
// beside the toolchain's bin, the py launcher, python as it reports itself, and last a bare name.
// The stored value may therefore be a plain "python3" that has to be looked up on PATH, not a path
// to a file.
int find_python() {
    g_setup.python[0] = 0;
    for (const char* name : {"TOLVERN_PYTHON", "PYTHON"})
        if (const char* v = env(name); python_env_usable(v))
            return put(v, g_setup.python, sizeof g_setup.python) ? 1 : 0;
    char bin[k_setup_path_max], py[k_setup_path_max];
    if (resolve_toolchain_bin(bin, sizeof bin) &&
        python_exe_under_py_root(join(parent_of(bin), "python").c_str(), py, sizeof py))
        return put(py, g_setup.python, sizeof g_setup.python) ? 1 : 0;
    std::string line;
    if (capture_argv_first_line({"py", "-3", "-c", "import sys; print(sys.executable)"}, line) && is_file(line) &&
        !python_path_is_store(line.c_str()))
        return put(line, g_setup.python, sizeof g_setup.python) ? 1 : 0;
    line = python_probe_line("python");
    if (!line.empty() && is_file(line) && !python_path_is_store(line.c_str()))
        return put(line, g_setup.python, sizeof g_setup.python) ? 1 : 0;
    // Here a name needs only to be found on PATH; nothing is run to test it.
    for (const char* bare : {"python", "python3", "py"})
        if (!host_process_find_on_path(bare).empty()) return put(bare, g_setup.python, sizeof g_setup.python) ? 1 : 0;
    return 0;
}

// Like find_python, this may store a bare name. host_portable_cmake_ready asks for a file
// afterwards, so a plain "cmake" from PATH normally does not satisfy it.
int find_cmake() {
    g_setup.cmake[0] = 0;
    if (const char* v = env("CMAKE"); v && *v && is_file(v)) return put(v, g_setup.cmake, sizeof g_setup.cmake) ? 1 : 0;
    char bin[k_setup_path_max];
    if (resolve_toolchain_bin(bin, sizeof bin) && is_file(join(bin, "cmake")))
        return put(join(bin, "cmake"), g_setup.cmake, sizeof g_setup.cmake) ? 1 : 0;
    if (!host_process_find_on_path("cmake").empty()) return put("cmake", g_setup.cmake, sizeof g_setup.cmake) ? 1 : 0;
    return 0;
}

// Maps a path under the local data root to the private copy a packaged Python keeps. With the root
// /home/u/.cache, the path /home/u/.cache/tolvern/x becomes
// /home/u/.cache/Packages/<package>/LocalCache/Local/tolvern/x. The first package folder in which
// that path exists wins, and paths outside the root have no mirror.
int store_python_localcache_mirror(const char* path, char* out, size_t size) {
    const std::string local = setup_local_app_data();
    if (!path || local.empty()) return 0;
    const std::string p = path;
    // The separator test keeps a sibling such as /home/u/.cache2 from matching the root
    // /home/u/.cache by its first characters alone.
    if (p.size() <= local.size() || lower(p.substr(0, local.size())) != lower(local) || !is_sep(p[local.size()]))
        return 0;
    size_t rel_at = local.size();
    while (rel_at < p.size() && is_sep(p[rel_at])) ++rel_at;
    const std::string rel = p.substr(rel_at);
    std::error_code ec;
    // With the error code, a Packages folder that cannot be opened gives an empty loop instead of
    // an exception.
    for (const auto& e : fs::directory_iterator(join(local, "Packages"), ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("PythonSoftwareFoundation.Python.", 0) != 0) continue;
        std::error_code dir_ec;
        if (!e.is_directory(dir_ec)) continue;
        const std::string candidate = join(join(join(join(join(local, "Packages"), name), "LocalCache"), "Local"), rel);
        if (candidate.size() < k_setup_path_max && exists(candidate)) return put(candidate, out, size) ? 1 : 0;
    }
    return 0;
}

// The path as given wins whenever it is a folder; the mirror is consulted only when it is not.
int resolve_existing_dir(const char* path, char* out, size_t size) {
    if (!path || !*path) return 0;
    if (is_dir(path)) return put(path, out, size) ? 1 : 0;
    char mirror[k_setup_path_max];
    if (store_python_localcache_mirror(path, mirror, sizeof mirror) && is_dir(mirror)) return put(mirror, out, size);
    return 0;
}

// Accepts either a pack itself or a folder that holds packs one level down, and writes the pack's
// bin folder, not its root. Directory order is unspecified, so with several packs side by side the
// one listed first is taken.
int resolve_toolchain_bin_under(const char* dir, char* out, size_t size) {
    char base[k_setup_path_max];
    if (!resolve_existing_dir(dir, base, sizeof base)) return 0;
    if (is_file(join(base, "bin/cmake"))) return put(join(base, "bin"), out, size) ? 1 : 0;
    std::error_code ec;
    std::vector<std::string> subs;
    for (const auto& e : fs::directory_iterator(base, ec)) {
        const std::string name = e.path().filename().string();
        std::error_code dir_ec;
        // A pack set aside as broken must not be found again by the next search.
        const bool set_aside = name.size() > 7 && name.compare(name.size() - 7, 7, ".broken") == 0;
        // A folder named exactly ".broken" is too short for the suffix test, but the leading dot
        // leaves it out.
        if (name.empty() || name[0] == '.' || set_aside || !e.is_directory(dir_ec)) continue;
        if (is_file(join(e.path().string(), "bin/cmake"))) return put(join(e.path().string(), "bin"), out, size) ? 1 : 0;
    }
    return 0;
}

// The order of the result is the order of search, from explicit variables to the defaults under
// HOME. Bases need not exist; resolve_toolchain_bin finds that out when it tries them.
int collect_toolchain_cache_bases(std::vector<std::string>& bases) {
    bases.clear();
    std::vector<std::string> found;
    const auto add = [&](const std::string& b) {
        if (!b.empty() && b.size() < k_setup_path_max) found.push_back(b);
    };
    if (env_set("TOLVERN_TOOLCHAIN_CACHE")) add(env("TOLVERN_TOOLCHAIN_CACHE"));
    if (env_set("TOLVERN_DATA_HOME")) add(join(env("TOLVERN_DATA_HOME"), "toolchains/cmake-clang-v1"));
    const std::string local = setup_local_app_data();
    if (!local.empty()) {
        add(join(local, "tolvern/toolchains/cmake-clang-v1"));
        add(join(local, "kelvane/toolchains/cmake-clang-v1"));
        // The count is fixed before the loop because add appends to the same vector; otherwise the
        // mirrors would be looked up for mirrors of their own.
        const size_t so_far = found.size();
        for (size_t i = 0; i < so_far; ++i) {
            char mirror[k_setup_path_max];
            if (store_python_localcache_mirror(found[i].c_str(), mirror, sizeof mirror)) add(mirror);
        }
    }
    if (env_set("XDG_DATA_HOME")) {
        add(join(env("XDG_DATA_HOME"), "tolvern/toolchains/cmake-clang-v1"));
        add(join(env("XDG_DATA_HOME"), "kelvane/toolchains/cmake-clang-v1"));
    }
    if (env_set("HOME")) {
        add(join(env("HOME"), ".local/share/tolvern/toolchains/cmake-clang-v1"));
        add(join(env("HOME"), ".local/share/kelvane/toolchains/cmake-clang-v1"));
    }
    // Duplicates are dropped without regard to case, and the earliest copy keeps its place, so
    // priority survives.
    for (const std::string& b : found) {
        bool seen = false;
        for (const std::string& kept : bases) seen = seen || lower(kept) == lower(b);
        if (!seen && bases.size() < size_t(k_max_cache_bases)) bases.push_back(b);
    }
    return int(bases.size());
}

// Tries the command-line choice, the variables, the project's pointer file, the project's
// toolchain folder and last the caches; a source that leads nowhere falls through to the next.
// Finding a cmake file is enough here. Whether the tools work is left to toolchain_bin_is_healthy,
// and their version to pack_meets_min_version.
int resolve_toolchain_bin(char* out, size_t size) {
    char found[k_setup_path_max];
    const auto has_cmake = [](const char* bin) { return is_file(join(bin, "cmake")); };
    if (g_setup.cli_toolchain_bin[0] && resolve_existing_dir(g_setup.cli_toolchain_bin, found, sizeof found) &&
        has_cmake(found))
        return put(found, out, size) ? 1 : 0;
    for (const char* name : k_toolchain_env)
        if (env_set(name) && resolve_toolchain_bin_under(env(name), found, sizeof found)) return put(found, out, size);
    // With no project root known, both project sources are skipped, so discover_project_root has
    // to run first for them to count.
    if (g_setup.project_root[0]) {
        std::string pointer = join(g_setup.project_root, "toolchain/.kelvane-bin");
        char mirror[k_setup_path_max];
        if (!exists(pointer) && store_python_localcache_mirror(pointer.c_str(), mirror, sizeof mirror))
            pointer = mirror;
        std::ifstream in(pointer, std::ios::binary);
        std::string line;
        if (in && std::getline(in, line)) {
            // getline has already removed the LF; the trim below takes a CR and trailing blanks.
            // An empty line is refused by resolve_existing_dir, and the search goes on.
            if (line.size() > k_setup_path_max - 1) line.resize(k_setup_path_max - 1);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' ||
                                     line.back() == '\n'))
                line.pop_back();
            if (resolve_existing_dir(line.c_str(), found, sizeof found) && has_cmake(found))
                return put(found, out, size) ? 1 : 0;
        }
        if (resolve_toolchain_bin_under(join(g_setup.project_root, "toolchain").c_str(), found, sizeof found))
            return put(found, out, size) ? 1 : 0;
    }
    std::vector<std::string> bases;
    collect_toolchain_cache_bases(bases);
    // The base itself comes last, and since resolve_toolchain_bin_under also looks one level down,
    // it still finds packs kept there under other names.
    for (const std::string& base : bases)
        for (const std::string& c : {join(base, "latest"), join(base, "offline"), base})
            if (resolve_toolchain_bin_under(c.c_str(), found, sizeof found)) return put(found, out, size) ? 1 : 0;
    return 0;
}

// Puts the given folders before the process's PATH and keeps the first copy of each non-empty
// entry. With front /p/python and /p/bin and a PATH of "/usr/bin:/p/bin:", the result is
// "/p/python:/p/bin:/usr/bin:", the final empty entry kept. When the text is too long the result
// is false, but out still holds all of it so that callers can report its length.
bool setup_child_path(const std::vector<std::string>& front, std::string& out) {
    out.clear();
    std::vector<std::string> seen;
    size_t entries = 0;
    auto add = [&](const std::string& dir) {
        // An empty entry means the working folder and is the user's to keep.
        if (!dir.empty()) {
            if (std::find(seen.begin(), seen.end(), dir) != seen.end()) return;
            seen.push_back(dir);
        }
        // Entries are counted instead of testing whether out is empty: after a leading empty entry
        // out is still empty, and ":/usr/bin" would lose its colon.
        if (entries++) out += ':';
        out += dir;
    };
    for (const std::string& dir : front) add(dir);
    // The process's own PATH, never a child's: activating twice adds nothing.
    if (const char* own = env_text_fresh("PATH"); own && *own) {
        const std::string text = own;
        size_t at = 0;
        for (;;) {
            const size_t colon = text.find(':', at);
            add(text.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
            if (colon == std::string::npos) break;
            at = colon + 1;
        }
    }
    return out.size() <= k_path_value_max;
}

// Builds the environment handed to child processes. PATH is checked before the first variable is
// set, so a refused toolchain changes none of them, and toolchain_bin is cleared again to match.
int activate_toolchain_path() {
    g_setup.toolchain_bin[0] = 0;
    char bin[k_setup_path_max];
    if (!resolve_toolchain_bin(bin, sizeof bin)) return 0;
    put(bin, g_setup.toolchain_bin, sizeof g_setup.toolchain_bin);
    const std::string root = parent_of(bin);
    char py[k_setup_path_max];
    const bool pack_python = python_exe_under_py_root(join(root, "python").c_str(), py, sizeof py);
    std::vector<std::string> front;
    // The pack's Python goes ahead of its bin folder, and only when an interpreter was really
    // found there.
    if (pack_python) front.push_back(join(root, "python"));
    front.emplace_back(bin);
    std::string path;
    if (!setup_child_path(front, path)) {
        std::fprintf(stderr,
                     "kelvane: the toolchain's PATH would be %zu characters, over the %zu-character limit; the "
                     "toolchain at %s is not activated\n",
                     path.size(), k_path_value_max, root.c_str());
        g_setup.toolchain_bin[0] = 0;
        return 0;
    }
    const auto set = set_child_env;
    set("PATH", path);
    if (pack_python) set("TOLVERN_PYTHON", py);
    set("TOLVERN_TOOLCHAIN_DIR", root);
    set("ZLIB_ROOT", root);
    // A prefix the user already has is kept behind the pack's: "/opt/x" becomes root + ":/opt/x".
    // If the root already appears in it, the value is left alone.
    const char* old_prefix = env("CMAKE_PREFIX_PATH");
    if (!old_prefix || !*old_prefix)
        set("CMAKE_PREFIX_PATH", root);
    else if (!std::strstr(old_prefix, root.c_str()))
        set("CMAKE_PREFIX_PATH", root + ":" + old_prefix);
    return 1;
}

// A plain text search, not a JSON parser: it takes the next quoted text after the first "version"
// key within the first 4,095 bytes. An empty value counts as none, and one too long for the
// caller's buffer is cut to fit.
int read_pack_version(const char* pack_root, char* out, size_t size) {
    if (!pack_root || !out || size == 0) return 0;
    std::ifstream in(join(pack_root, "tolvern-toolchain.json"), std::ios::binary);
    if (!in) return 0;
    std::string text(4095, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    const size_t key = text.find("\"version\"");
    if (key == std::string::npos) return 0;
    // Nine is the length of the key with its two quotes, so the search starts just behind it.
    const size_t open = text.find('"', key + 9);
    if (open == std::string::npos) return 0;
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos || close == open + 1) return 0;
    std::string value = text.substr(open + 1, close - open - 1);
    if (value.size() >= size) value.resize(size - 1);
    std::memcpy(out, value.c_str(), value.size() + 1);
    return 1;
}

// Compares number by number, so 1.0.14 is newer than 1.0.9, which a text comparison would get
// wrong. When one version runs out first, the longer is newer: 1.0 is older than 1.0.0. Reading
// stops at the first character that is neither digit nor the dot after a number, so 1.2-rc1 equals
// 1.2. Null is treated as empty and is older than anything that starts with a number.
int setup_version_compare(const char* a, const char* b) {
    const auto skip_v = [](const char* s) {
        return (s[0] == 'v' || s[0] == 'V') && std::isdigit(static_cast<unsigned char>(s[1])) ? s + 1 : s;
    };
    // Reads the next component; false when no digit run starts here.
    const auto next = [](const char*& s, unsigned long long& v) {
        if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
        v = 0;
        while (std::isdigit(static_cast<unsigned char>(*s))) v = v * 10 + unsigned(*s++ - '0');
        if (*s == '.') ++s;
        return true;
    };
    const char* x = skip_v(a ? a : "");
    const char* y = skip_v(b ? b : "");
    for (;;) {
        unsigned long long vx = 0, vy = 0;
        const bool hx = next(x, vx), hy = next(y, vy);
        if (!hx && !hy) return 0;
        if (hx != hy) return hx ? 1 : -1;
        if (vx != vy) return vx < vy ? -1 : 1;
    }
}

// Turning the check off returns before the pack is read, so even a pack without a version file
// passes then. Otherwise a version that cannot be read fails.
int pack_meets_min_version(const char* pack_root) {
    const char* min = env("TOLVERN_TOOLCHAIN_MIN_VERSION");
    if (min && *min) {
        const std::string l = lower(min);
        if (l == "0" || l == "off" || l == "none") return 1;
    } else {
        min = "1.0.14";
    }
    char version[256];
    if (!read_pack_version(pack_root, version, sizeof version)) return 0;
    return setup_version_compare(version, min) >= 0 ? 1 : 0;
}

// The return value says whether the program started, not whether it succeeded, so callers must
// look at the exit code as well. A program that did not start reports 1, never 0. The child gets
// toolchain_env as it stands at the call, so activation has to come before it.
int run_argv_wait(const std::vector<std::string>& argv, int* exit_code, bool quiet) {
    HostProcessRequest r;
    r.argv = argv;
    r.env = g_setup.toolchain_env;
    r.quiet = quiet;
    int code = 1;
    const bool started = host_process_run(r, code);
    if (exit_code) *exit_code = started ? code : 1;
    return started ? 1 : 0;
}

int capture_argv_first_line(const std::vector<std::string>& argv, std::string& out) {
    HostProcessRequest r;
    r.argv = argv;
    r.env = g_setup.toolchain_env;
    return host_process_first_line(r, out, k_cli_path_max - 1, 8000) ? 1 : 0;
}

// Cheap tests come first and the costly one last: files present, both tools answering --version,
// then a tiny C program compiled and linked. The built program is not run.
int toolchain_bin_is_healthy(const char* bin) {
    if (!bin || !*bin) return 0;
    const std::string cmake = join(bin, "cmake"), clang = join(bin, "clang");
    int code = 1;
    if (!is_file(cmake) || !run_argv_wait({cmake, "--version"}, &code, true) || code != 0) return 0;
    if (!is_file(clang) || !(is_file(join(bin, "ld.lld")) || is_file(join(bin, "lld")))) return 0;
    if (!run_argv_wait({clang, "--version"}, &code, true) || code != 0) return 0;
    // The probe lives in a folder of its own, not at a name others can guess.
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = join(tmp && *tmp ? tmp : "/tmp", "kelvane-tc-XXXXXX");
    // mkdtemp replaces the X characters in place, which is why it is given the string's own
    // writable buffer; templ holds the real folder name afterwards.
    if (!::mkdtemp(templ.data())) return 0;
    const std::string pid = std::to_string(::getpid());
    const std::string src = join(templ, "kelvane-tc-probe-" + pid + ".c");
    const std::string exe = join(templ, "kelvane-tc-probe-" + pid);
    bool ok = false;
    if (std::FILE* f = std::fopen(src.c_str(), "wb")) {
        static const char k_probe[] = "int main(void){return 0;}\n";
        const bool written = std::fwrite(k_probe, 1, sizeof k_probe - 1, f) == sizeof k_probe - 1;
        // Closing flushes, so a full disk may show up only here. fclose stands first in the test
        // so that the file is closed even after a short write.
        if (std::fclose(f) == 0 && written) {
            HostProcessRequest r;
            r.argv = {clang, src, "-o", exe};
            r.env = g_setup.toolchain_env;
            std::string child_path;
            // This bin goes first on the probe's PATH because the pack under test need not be the
            // activated one.
            if (!setup_child_path({bin}, child_path)) {
                std::fprintf(stderr,
                             "kelvane: the toolchain probe's PATH would be %zu characters, over the %zu-character "
                             "limit\n",
                             child_path.size(), k_path_value_max);
                std::error_code gone;
                // This return bypasses the cleanup at the end, so the folder has to be removed
                // here.
                fs::remove_all(templ, gone);
                return 0;
            }
            // The change is made in the request's own copy; the shared toolchain_env stays as it
            // was.
            bool replaced = false;
            for (auto& [k, v] : r.env)
                if (k == "PATH") {
                    v = child_path;
                    replaced = true;
                }
            if (!replaced) r.env.emplace_back("PATH", child_path);
            r.quiet = true;
            ok = host_process_run(r, code) && code == 0;
        }
    }
    std::error_code ec;
    // A folder that cannot be deleted neither throws nor changes the verdict.
    fs::remove_all(templ, ec);
    return ok ? 1 : 0;
}

// CMake and the pack are judged separately, since the CMAKE variable may point outside the pack.
int host_portable_cmake_ready() {
    if (!find_cmake() || !is_file(g_setup.cmake)) return 0;
    int code = 1;
    if (!run_argv_wait({g_setup.cmake, "--version"}, &code, true) || code != 0) return 0;
    // A bin left by activation is reused; otherwise the one found here stays in the shared state
    // for later callers.
    if (!g_setup.toolchain_bin[0] &&
        !resolve_toolchain_bin(g_setup.toolchain_bin, sizeof g_setup.toolchain_bin))
        return 0;
    if (!pack_meets_min_version(parent_of(g_setup.toolchain_bin).c_str())) return 0;
    return toolchain_bin_is_healthy(g_setup.toolchain_bin);
}
