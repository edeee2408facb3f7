// The per-user toolchain cache: readiness with automatic repair, the legacy
// and Store-Python adoptions, healing of broken "latest" folders, and making
// a toolchain usable on request. Symbolic links stand in for directory
// junctions and in-process copies and removals for robocopy and rmdir. A pack
// is only ever moved or removed when it lies inside a cache base: a pack that
// a variable or the pointer file names may be any folder of the user's.
#include <cstdio>
#include <system_error>
#include <vector>

#include "runtime/overlay/setup_host/setup_host.h"
#include "runtime/overlay/setup_host/setup_paths.h"

namespace fs = std::filesystem;
using namespace setup_paths;

// Finds a pack whose cmake runs and whose tools pass the health test, repairing the cache on the
// way. The readiness check migrates, heals, then activates and tests candidates in rounds, and
// tries a Store-Python pack last. The ensure call goes further and may link, copy, install or
// download a pack. Both work through g_setup: the found paths and the children's environment are
// set on activation, and the found paths are cleared before a new search. A pack counts as present
// only if it unwraps to a folder holding bin/cmake. This note carries the outcome of a repair to
// the caller.
char g_tc_repair_note[k_setup_repair_note_max];

namespace {

const char k_note_healed[] =
    "Removed a broken portable toolchain cache (compiler/linker failed a smoke test). Download the latest pack to "
    "continue.";
const char k_note_gave_up[] =
    "Portable toolchain is installed but cannot compile/link (path or library error). Redownload the latest pack.";

void set_note(const char* text) { std::snprintf(g_tc_repair_note, sizeof g_tc_repair_note, "%s", text); }

// Deletes the project's stamp along with the found paths, so that a later activation has to search
// again and is not handed the folder just rejected.
void forget_found_toolchain() {
    if (g_setup.project_root[0]) {
        std::error_code ec;
        fs::remove(join(g_setup.project_root, "toolchain/.kelvane-bin"), ec);
    }
    g_setup.toolchain_bin[0] = 0;
    g_setup.cli_toolchain_bin[0] = 0;
    g_setup.cmake[0] = 0;
}

// Guards the move and delete steps of the readiness check, which may touch a pack only when this
// answers true.
bool under_a_cache_base(const std::string& path) {
    std::vector<std::string> bases;
    collect_toolchain_cache_bases(bases);
    for (const std::string& b : bases)
        if (path_is_under_dir(path.c_str(), b.c_str())) return true;
    return false;
}

// Merges into an existing target: files of the same name are overwritten, others stay, so callers
// empty the target first. Without a symlink option the copy follows links, and the result holds
// real files. A failure can leave a partial tree.
bool copy_tree(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// Errors are dropped, so callers that depend on the result test the folder again. A symbolic link
// is deleted itself, without being followed.
void remove_tree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// True when a usable pack root can be reached from the folder; this tests only that bin/cmake is
// there, not that it runs.
bool unwraps(const std::string& dir) {
    char root[k_setup_path_max];
    return unwrap_toolchain_pack_root(dir.c_str(), root, sizeof root) == 1;
}

std::string legacy_latest() {
    const std::string local = setup_local_app_data();
    return local.empty() ? std::string() : join(local, "kelvane/toolchains/cmake-clang-v1/latest");
}

// Completes the "cmake will not run" errors. The clause is dropped only when the variable is "0",
// "off" or "none" in any letter case; unset or empty keeps it.
const char* min_version_clause() {
    const char* min = env("TOLVERN_TOOLCHAIN_MIN_VERSION");
    if (min && *min) {
        const std::string l = lower(min);
        if (l == "0" || l == "off" || l == "none") return "";
    }
    return " (or is below TOLVERN_TOOLCHAIN_MIN_VERSION)";
}

}  // namespace

// Null means no repair to report. The readiness check clears the note at its start, so read it
// after that call.
const char* host_toolchain_repair_note() { return g_tc_repair_note[0] ? g_tc_repair_note : nullptr; }

int mkdir_p(const char* path) {
    if (!path || !*path || std::strlen(path) >= k_setup_path_max) return 0;
    std::error_code ec;
    fs::create_directories(path, ec);
    // Judged by the folder being there, not by the error code, so an existing folder also answers
    // 1.
    return is_dir(path) ? 1 : 0;
}

// Compares absolute, normalised text without regard to letter case. Links are not resolved, so a
// link inside the folder counts as inside wherever it points. A folder counts as under itself.
int path_is_under_dir(const char* path, const char* dir) {
    if (!path || !dir || !*path || !*dir) return 0;
    std::error_code ec1, ec2;
    std::string p = fs::absolute(path, ec1).lexically_normal().string();
    std::string d = fs::absolute(dir, ec2).lexically_normal().string();
    if (ec1 || ec2 || p.size() >= k_setup_path_max || d.size() >= k_setup_path_max) return 0;
    while (d.size() > 1 && is_sep(d.back())) d.pop_back();
    if (p.size() < d.size() || lower(p.substr(0, d.size())) != lower(d)) return 0;
    // The character after the prefix must be a separator: for dir "/c/tc", "/c/tc/v1" passes but
    // "/c/tc2" does not. The last test covers dir "/", which keeps its separator.
    return p.size() == d.size() || is_sep(p[d.size()]) || is_sep(d.back()) ? 1 : 0;
}

int pack_root_has_cmake_direct(const char* dir) { return dir && is_file(join(dir, "bin/cmake")) ? 1 : 0; }

// Accepts a pack root itself or a folder with the pack further down. If the bin search answers
// "/c/latest/pack/bin", the root is "/c/latest/pack", provided that bin/cmake exists there. A root
// too long for the buffer answers 0.
int unwrap_toolchain_pack_root(const char* dir, char* out, size_t size) {
    if (!dir || !*dir) return 0;
    if (pack_root_has_cmake_direct(dir)) return put(dir, out, size) ? 1 : 0;
    char bin[k_setup_path_max];
    if (!resolve_toolchain_bin_under(dir, bin, sizeof bin)) return 0;
    const std::string root = parent_of(bin);
    return pack_root_has_cmake_direct(root.c_str()) && put(root, out, size) ? 1 : 0;
}

// True for a path ending in "latest" or "latest/bin", trailing separators ignored. The name must
// match exactly, so "latest.broken" and "latest2" do not count.
int path_is_toolchain_latest_leaf(const char* path) {
    if (!path) return 0;
    std::string p = path;
    while (p.size() > 1 && is_sep(p.back())) p.pop_back();
    const std::string last = last_component(p);
    if (last.rfind("latest", 0) == 0 && last.size() == 6) return 1;
    return last == "bin" && last_component(parent_of(p)) == "latest" ? 1 : 0;
}

// Picks the first base with "tolvern" anywhere in its path, else the first base, and appends
// "latest". The folder need not exist yet.
int shared_toolchain_latest_dir(char* out, size_t size) {
    std::vector<std::string> bases;
    if (collect_toolchain_cache_bases(bases) == 0) return 0;
    std::string shared = bases[0];
    for (const std::string& b : bases)
        if (b.find("tolvern") != std::string::npos) {
            shared = b;
            break;
        }
    return put(join(shared, "latest"), out, size) ? 1 : 0;
}

// A usable pack already at the link is kept and answers 1, even if it is not the requested target.
// Anything else there is removed to make room.
int junction_dir(const char* link, const char* target) {
    if (!link || !target || !is_dir(target)) return 0;
    std::error_code ec;
    // Looks at the link itself, so a dangling link is seen as present and removed; left in place,
    // it would make the new link fail.
    if (fs::symlink_status(link, ec).type() != fs::file_type::not_found) {
        if (unwraps(link)) return 1;
        remove_tree(link);  // a link goes, never what it points at
    }
    fs::create_directories(fs::path(link).parent_path(), ec);
    fs::create_directory_symlink(target, link, ec);
    // The link is followed once more because a relative target resolves from the link's own
    // folder, not from the working directory as in the first check.
    return !ec && is_dir(link) ? 1 : 0;
}

// Does nothing without a project root or a bin path. An unwritable stamp is passed over silently.
void write_project_toolchain_stamp(const char* bin) {
    if (!g_setup.project_root[0] || !bin || !*bin) return;
    const std::string folder = join(g_setup.project_root, "toolchain");
    mkdir_p(folder.c_str());
    if (std::FILE* f = std::fopen(join(folder, ".kelvane-bin").c_str(), "w")) {
        std::fprintf(f, "%s\n", bin);
        std::fclose(f);
    }
}

// Publishes the pack through the found path, both variables and the project stamp before
// activating it, so that the test runs below already get its environment. Answers 1 only if cmake
// exits with 0 and the tools pass the health test; a 0 does not undo what was published.
int activate_installed_pack_root(const char* dir) {
    char root[k_setup_path_max];
    if (!unwrap_toolchain_pack_root(dir, root, sizeof root)) return 0;
    const std::string bin = join(root, "bin");
    put(bin, g_setup.cli_toolchain_bin, sizeof g_setup.cli_toolchain_bin);
    set_child_env("TOLVERN_TOOLCHAIN_DIR", root);
    set_child_env("KELVANE_TOOLCHAIN_DIR", root);
    write_project_toolchain_stamp(bin.c_str());
    activate_toolchain_path();
    int code = 1;
    if (!find_cmake() || !is_file(g_setup.cmake) || !run_argv_wait({g_setup.cmake, "--version"}, &code, true) ||
        code != 0)
        return 0;
    return toolchain_bin_is_healthy(bin.c_str());
}

// Acts only when the legacy folder holds a pack and the shared one does not, so an existing shared
// pack is never replaced. Linking comes first; a full copy is the fallback.
void migrate_legacy_kelvane_toolchain() {
    const std::string legacy = legacy_latest();
    char shared[k_setup_path_max];
    if (legacy.empty() || !unwraps(legacy) || !shared_toolchain_latest_dir(shared, sizeof shared) || unwraps(shared))
        return;
    mkdir_p(parent_of(shared).c_str());
    if (junction_dir(shared, legacy.c_str())) return;
    // A failed link attempt may leave something behind, and the copy would merge with it.
    remove_tree(shared);
    mkdir_p(shared);
    copy_tree(legacy, shared);
}

void heal_broken_toolchain_pointers() {
    std::vector<std::string> bases;
    collect_toolchain_cache_bases(bases);
    bool removed = false;
    for (const std::string& b : bases) {
        const std::string latest = join(b, "latest");
        std::error_code ec;
        // Tests the link itself rather than its target, so a dangling "latest" is not skipped as
        // absent but goes on to be removed.
        if (fs::symlink_status(latest, ec).type() == fs::file_type::not_found) continue;
        char root[k_setup_path_max];
        if (unwrap_toolchain_pack_root(latest.c_str(), root, sizeof root) &&
            toolchain_bin_is_healthy(join(root, "bin").c_str()))
            continue;
        remove_tree(latest);
        removed = true;
    }
    if (removed) {
        // The remembered paths may lead into a folder just removed.
        forget_found_toolchain();
        set_note(k_note_healed);
    }
}

// Searches the Store Python packages' private caches for a pack. With `copy` 0 it is activated
// where it lies; otherwise it is first linked, or failing that copied, into the shared "latest",
// and the project's toolchain folder is linked to it.
int harvest_store_python_toolchain(int copy) {
    const std::string local = setup_local_app_data();
    if (local.empty()) return 0;
    std::string found;
    std::error_code ec;
    // A missing Packages folder sets the error code and gives an empty loop, so the search just
    // finds nothing.
    for (const auto& e : fs::directory_iterator(join(local, "Packages"), ec)) {
        const std::string name = e.path().filename().string();
        std::error_code dir_ec;
        if (name.rfind("PythonSoftwareFoundation.Python.", 0) != 0 || !e.is_directory(dir_ec)) continue;
        for (const char* rel : {"LocalCache/Local/tolvern/toolchains/cmake-clang-v1/latest",
                                "LocalCache/Local/tolvern/toolchains/cmake-clang-v1/offline",
                                "LocalCache/Local/kelvane/toolchains/cmake-clang-v1/latest",
                                "LocalCache/Local/kelvane/toolchains/cmake-clang-v1/offline"}) {
            const std::string c = join(e.path().string(), rel);
            if (unwraps(c)) {
                found = c;
                break;
            }
            std::error_code sub_ec;
            // The pack may lie one level down, in a subfolder of the cache folder. Names starting
            // with a dot are passed over.
            for (const auto& s : fs::directory_iterator(c, sub_ec)) {
                const std::string sub = s.path().filename().string();
                if (!sub.empty() && sub[0] != '.' && unwraps(s.path().string())) {
                    found = s.path().string();
                    break;
                }
            }
            if (!found.empty()) break;
        }
        if (!found.empty()) break;
    }
    if (found.empty()) return 0;
    char shared[k_setup_path_max];
    if (!copy || !shared_toolchain_latest_dir(shared, sizeof shared)) return activate_installed_pack_root(found.c_str());
    // An existing usable shared pack satisfies the link step, and the activation at the end then
    // takes that one instead of the pack found here.
    if (!junction_dir(shared, found.c_str()) && !unwraps(shared)) {
        mkdir_p(parent_of(shared).c_str());
        remove_tree(shared);
        mkdir_p(shared);
        if (!copy_tree(found, shared)) return activate_installed_pack_root(found.c_str());
    }
    if (g_setup.project_root[0]) {
        const std::string project_tc = join(g_setup.project_root, "toolchain");
        if (!unwraps(project_tc)) junction_dir(project_tc.c_str(), unwraps(shared) ? shared : found.c_str());
    }
    return activate_installed_pack_root(unwraps(shared) ? shared : found.c_str());
}

// Answers 1 once a pack passes the portable cmake check. Migration runs before healing so that a
// legacy pack just linked in is health-tested in the same call.
int host_toolchain_is_ready() {
    if (!g_setup.project_root[0]) return 0;
    g_tc_repair_note[0] = 0;
    migrate_legacy_kelvane_toolchain();
    heal_broken_toolchain_pointers();
    // Each round can reject one broken pack and search again, so up to two bad candidates may be
    // passed over before a good one in the third round.
    for (int round = 0; round < 3; ++round) {
        activate_toolchain_path();
        if (host_portable_cmake_ready()) return 1;
        if (!g_setup.toolchain_bin[0]) break;
        const std::string bin = g_setup.toolchain_bin;
        // A pack that passes the health test is left alone even though the readiness check refused
        // it.
        if (toolchain_bin_is_healthy(bin.c_str())) continue;
        const std::string root = parent_of(bin);
        // Only a pack of the cache is the cache's to set aside.
        if (under_a_cache_base(root)) {
            bool moved = false;
            // A versioned folder is kept for inspection: "v1" becomes "v1.broken", replacing an
            // earlier one, since a rename onto a filled folder fails. A "latest" folder is deleted
            // instead, as is a pack that could not be renamed.
            if (!path_is_toolchain_latest_leaf(root.c_str()) && !path_is_toolchain_latest_leaf(bin.c_str()) &&
                is_dir(root)) {
                const std::string broken = root + ".broken";
                remove_tree(broken);
                std::error_code ec;
                fs::rename(root, broken, ec);
                moved = !ec;
            }
            if (!moved) remove_tree(root);
        }
        forget_found_toolchain();
        // Healing may already have left its own note, which is kept.
        if (!g_tc_repair_note[0]) set_note(k_note_gave_up);
    }
    // Last resort: use a Store Python pack in place, without changing the shared cache. It must
    // also meet the minimum version before the final check.
    if (!harvest_store_python_toolchain(0)) return 0;
    const char* bin = g_setup.cli_toolchain_bin[0] ? g_setup.cli_toolchain_bin : g_setup.toolchain_bin;
    char root[k_setup_path_max];
    if (!unwrap_toolchain_pack_root(parent_of(bin).c_str(), root, sizeof root) || !pack_meets_min_version(root))
        return 0;
    return host_portable_cmake_ready();
}

// Mode 0 never downloads, mode 2 forces an update by skipping every early success, and other
// values download only when needed. A given zip is installed in place of a download in any mode.
// On failure `err` holds the reason.
int host_ensure_toolchain_with_progress(int mode, const char* zip, char* err, size_t err_size,
                                        SetupProgressFn progress, void* user) {
    if (!g_setup.project_root[0]) return fail(err, err_size, "Project root is not available.");
    migrate_legacy_kelvane_toolchain();
    activate_toolchain_path();
    if (mode != 2) {
        if (host_portable_cmake_ready()) return 1;
        report(progress, user, 0.02f, "Checking for an existing portable toolchain\xE2\x80\xA6");
        // The harvest may link or copy a pack into the cache, so activation and the check are
        // repeated before anything heavier is tried.
        if (harvest_store_python_toolchain(1)) {
            activate_toolchain_path();
            if (host_portable_cmake_ready()) return 1;
        }
    }
    report(progress, user, 0.03f,
           mode == 2 ? "Preparing toolchain update\xE2\x80\xA6" : "Repairing broken toolchain cache if needed\xE2\x80\xA6");
    heal_broken_toolchain_pointers();
    // Done even when healing removed nothing, so the next activation does not rely on paths found
    // earlier in this call.
    forget_found_toolchain();
    activate_toolchain_path();
    if (mode != 2 && host_portable_cmake_ready()) return 1;
    char buffer[1024];
    if (zip && *zip) {
        report(progress, user, 0.05f, "Installing toolchain from zip\xE2\x80\xA6");
        if (!host_install_toolchain_zip(zip, buffer, sizeof buffer, progress, user)) return fail(err, err_size, buffer);
        // A successful install is not enough; the pack must also pass the readiness check, or the
        // caller gets the hint below.
        if (host_portable_cmake_ready()) return 1;
        return fail(err, err_size,
                    std::string("Toolchain zip installed but cmake will not run") + min_version_clause() +
                        ". Try Unblock on the zip, or set TOLVERN_TOOLCHAIN_DIR to a pack whose bin/cmake passes "
                        "--version.");
    }
    if (mode == 0)
        return fail(err, err_size,
                    "No portable toolchain found. Enable automatic download, pick a cmake-clang-v1 zip, or set "
                    "TOLVERN_TOOLCHAIN_DIR.");
    report(progress, user, 0.05f,
           mode == 2 ? "Downloading toolchain update\xE2\x80\xA6" : "Downloading latest portable cmake/clang\xE2\x80\xA6");
    if (!host_download_toolchain(mode, buffer, sizeof buffer, progress, user)) return fail(err, err_size, buffer);
    if (host_portable_cmake_ready()) return 1;
    return fail(err, err_size,
                std::string("Downloaded toolchain is present but cmake will not run") + min_version_clause() +
                    ". Check " + setup_local_app_data() +
                    "/tolvern/toolchains/cmake-clang-v1/<tag>/bin/cmake --version, or set TOLVERN_TOOLCHAIN_DIR.");
}
