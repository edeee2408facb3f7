// What the user chose in the setup, remembered where the rebuilt program, the
// current one and the SDK all look ("disc.cfg", "bios.cfg"), the disc set
// recorded in the game configuration, and the retail BIOS Generate uses.
// Line ends are line feeds, as text files are written here and as the front
// end's own sidecar writer does; every reader strips CR and LF.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "runtime/cdrom/hash.h"
#include "runtime/config/retail_bios.h"
#include "runtime/host/file_write.h"
#include "runtime/overlay/setup_host/setup_host.h"
#include "runtime/overlay/setup_host/setup_paths.h"

namespace fs = std::filesystem;
using namespace setup_paths;

namespace {

constexpr size_t k_choice_path_max = k_setup_choice_max - 1;  // 1,099 characters
constexpr size_t k_disc_set_text_max = 8238;
constexpr size_t k_sdk_folder_max = 1199;
constexpr size_t k_disc_set_command_max = 4095;
constexpr int k_search_parents = 5;

bool is_relative(const std::string& p) {
    if (p.empty() || is_sep(p[0])) return false;
    return !(p.size() >= 2 && p[1] == ':');
}

std::string full_path(const std::string& p) {
    std::error_code ec;
    const fs::path a = fs::absolute(p, ec);
    return ec ? std::string() : a.lexically_normal().string();
}

// Each place a choice file goes, in order; those that cannot be formed are left out.
std::vector<std::string> choice_places(const char* name, bool build_dir) {
    std::vector<std::string> places;
    if (g_setup.project_root[0]) places.push_back(join(g_setup.project_root, name));
    places.emplace_back(name);
    if (g_setup.exe_path[0]) {
        const std::string dir = parent_of(g_setup.exe_path);
        if (dir.size() <= k_choice_path_max) places.push_back(join(dir, name));
    }
    if (build_dir && g_setup.build_dir[0]) places.push_back(join(g_setup.build_dir, name));
    return places;
}

void write_choice(const char* name, const std::string& value) {
    for (const std::string& place : choice_places(name, true)) write_line_file(place.c_str(), value.c_str());
}

void remember_bios(const char* bios) {
    if (!bios) return;
    g_setup.wizard_bios_explicit = true;
    char resolved[k_setup_choice_max] = {};
    if (!*bios || !absolutize_existing_file(resolved, sizeof resolved, bios)) resolved[0] = '\0';
    std::memcpy(g_setup.wizard_bios, resolved, sizeof resolved);
    write_choice("bios.cfg", g_setup.wizard_bios);
}

// The first line without its trailing blanks, tabs, CR and LF; "" when the
// file cannot be read or the line is too long.
std::string first_line(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line.size() <= k_choice_path_max ? line : std::string();
}

// A file of exactly the retail size, read whole, with the expected checksum.
bool is_expected_retail_bios(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    if (uint64_t(in.tellg()) != k_retail_bios_size) return false;
    in.seekg(0, std::ios::beg);
    std::vector<char> bytes(k_retail_bios_size);
    if (!in.read(bytes.data(), std::streamsize(bytes.size()))) return false;
    return crc32_compute(bytes.data(), bytes.size()) == k_retail_bios_expected_crc32;
}

std::string search_retail_bios() {
    std::vector<std::string> starts;
    if (g_setup.project_root[0]) starts.emplace_back(g_setup.project_root);
    if (g_setup.exe_path[0]) starts.push_back(parent_of(g_setup.exe_path));
    for (const std::string& start : starts) {
        std::string folder = start;
        for (int level = 0; level <= k_search_parents; ++level) {
            for (const char* sub : k_retail_bios_folders) {
                const std::string base = *sub ? join(folder, sub) : folder;
                for (const char* name : k_retail_bios_names) {
                    const std::string candidate = join(base, name);
                    if (is_file(candidate) && is_expected_retail_bios(candidate)) return candidate;
                }
            }
            const std::string parent = parent_of(folder);
            if (parent == folder) break;
            folder = parent;
        }
    }
    return {};
}

// The path into `out`; one that does not fit counts as not found.
int answer(const std::string& path, char* out, size_t size) {
    if (put(path, out, size)) return 1;
    out[0] = '\0';
    return 0;
}

}  // namespace

void write_line_file(const char* path, const char* value) {
    if (!path || !*path) return;
    if (!value || !*value) {
        std::error_code ec;
        fs::remove(path, ec);
        return;
    }
    // A choice file half written would name a wrong path; the atomic writer
    // keeps the old one until the new one is whole. Failures are skipped.
    const std::string text = std::string(value) + "\n";
    psx::atomic_write_file(path, text.data(), text.size());
}

void write_sidecar_near_exe(const char* exe, const char* name, const char* value) {
    if (!exe || !name) return;
    const std::string dir = parent_of(exe);
    if (dir.size() > k_choice_path_max) return;
    write_line_file(join(dir, name).c_str(), value);
}

int absolutize_existing_file(char* out, size_t size, const char* name) {
    if (!out || size == 0 || !name || !*name) return 0;
    out[0] = '\0';
    std::vector<std::string> candidates = {name};
    if (is_relative(name)) {
        if (g_setup.project_root[0]) candidates.push_back(join(g_setup.project_root, name));
        if (g_setup.exe_path[0]) candidates.push_back(join(parent_of(g_setup.exe_path), name));
    }
    for (const std::string& c : candidates) {
        if (!is_file(c)) continue;
        const std::string full = full_path(c);
        const std::string& chosen = !full.empty() && full.size() <= k_choice_path_max ? full : c;
        return put(chosen, out, size) ? 1 : 0;
    }
    return 0;
}

int host_persist_setup(void*, const char* disc, const char* bios) {
    remember_bios(bios);
    // The disc path is remembered as given: a relative one stays relative.
    if (disc && *disc) write_choice("disc.cfg", disc);
    return 0;
}

int host_persist_setup_discs(void*, const char* const* discs, int count, const char* bios) {
    remember_bios(bios);
    if (!discs || count <= 0) return 0;
    const int n = count < k_setup_discs_max ? count : k_setup_discs_max;
    g_setup.wizard_disc_count = 0;
    std::string joined;
    bool any = false;
    for (int i = 0; i < k_setup_discs_max; ++i) g_setup.wizard_discs[i][0] = '\0';
    for (int i = 0; i < n; ++i) {
        const char* d = discs[i] ? discs[i] : "";
        std::snprintf(g_setup.wizard_discs[i], k_setup_disc_max, "%s", d);
        if (*d) {
            g_setup.wizard_disc_count = i + 1;
            any = true;
        }
        if (i) joined += '\n';
        joined += d;
    }
    if (!any || joined.size() > k_disc_set_text_max) return 0;
    write_choice("disc.cfg", joined);
    return 0;
}

void host_update_disc_set(SetupProgressFn progress, void* user) {
    if (g_setup.wizard_disc_count < 2 || !g_setup.python[0] || !g_setup.cli_path[0] || !g_setup.game_toml[0]) return;
    const std::string cli = g_setup.cli_path;
    const size_t cut = cli.find_last_of("/\\");
    if (cut == std::string::npos || cut > k_sdk_folder_max) return;
    const std::string script = cli.substr(0, cut) + "/tools/new_project_layout/update_disc_set.py";
    if (!is_file(script)) return;
    std::vector<std::string> argv = {g_setup.python, script, "--game-toml", g_setup.game_toml};
    // The length a command line of these arguments would have, quoted.
    size_t length = argv[0].size() + argv[1].size() + argv[3].size() + 20;
    for (int i = 0; i < g_setup.wizard_disc_count; ++i) {
        const std::string disc = g_setup.wizard_discs[i];
        if (disc.empty()) return;
        length += disc.size() + 3;
        argv.push_back(disc);
    }
    if (length > k_disc_set_command_max) return;
    if (progress) progress(user, 0.03f, "Recording the disc set\xE2\x80\xA6");
    int code = 1;
    if ((!run_argv_wait(argv, &code, false) || code != 0) && progress)
        progress(user, 0.03f, "Could not record every disc \xE2\x80\x94 continuing with the boot disc.");
}

int resolve_bios_arg(char* out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    char resolved[k_setup_choice_max];
    if (g_setup.wizard_bios[0] && absolutize_existing_file(resolved, sizeof resolved, g_setup.wizard_bios)) {
        std::memcpy(g_setup.wizard_bios, resolved, sizeof resolved);
        return answer(resolved, out, size);
    }
    std::vector<std::string> cfgs;
    if (g_setup.project_root[0]) cfgs.push_back(join(g_setup.project_root, "bios.cfg"));
    if (g_setup.exe_path[0]) cfgs.push_back(join(parent_of(g_setup.exe_path), "bios.cfg"));
    cfgs.emplace_back("bios.cfg");
    for (const std::string& cfg : cfgs) {
        const std::string line = first_line(cfg);
        if (!line.empty() && absolutize_existing_file(resolved, sizeof resolved, line.c_str()))
            return answer(resolved, out, size);
    }
    // A choice, even of no retail BIOS, or a remembered one that no longer
    // resolves, is never replaced by a search.
    if (g_setup.wizard_bios_explicit) return 0;
    for (const std::string& cfg : cfgs)
        if (is_file(cfg)) return 0;
    const std::string found = search_retail_bios();
    if (found.empty()) return 0;
    const std::string full = full_path(found);
    const std::string path = !full.empty() && full.size() <= k_choice_path_max ? full : found;
    std::snprintf(g_setup.wizard_bios, sizeof g_setup.wizard_bios, "%s", path.c_str());
    for (const std::string& place : choice_places("bios.cfg", false)) write_line_file(place.c_str(), path.c_str());
    std::fprintf(stderr, "kelvane-codegen: setup adopted retail BIOS %s\n", path.c_str());
    return answer(path, out, size);
}
