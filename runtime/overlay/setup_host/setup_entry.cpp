// The setup host's three entry points: the command-line self-check, the offer
// of the setup actions the front end hands to the launcher, and the relaunch
// after Generate or a rebuild.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "runtime/host/env.h"
#include "runtime/host/host_process.h"
#include "runtime/overlay/codegen_host.h"
#include "runtime/overlay/setup_host/setup_entry.h"
#include "runtime/overlay/setup_host/setup_host.h"
#include "runtime/overlay/setup_host/setup_paths.h"

using namespace setup_paths;

namespace {

// Answers the command-line self-check with a JSON report, collects what the launcher can offer for
// the game, and starts the next process when setup is done. Everything works on the shared g_setup
// record: setup_host_offer resets and fills it, the setup actions use the paths found there, and
// setup_host_relaunch reads them back with the BIOS choice. The offer therefore has to run before
// the actions and the relaunch. Generated sources are judged in one place,
// kelvane_codegen_host_sources_missing, which both the self-check and the offer consult.
constexpr size_t k_toml_line_max = 1599;
constexpr size_t k_name_line_max = 255;
constexpr size_t k_exe_name_max = 299;

// Both names are needed: setup_host_offer copies them with "%s", so a record with either one null
// counts as not linked.
bool config_linked(const CodegenHostConfig* c) { return c && c->cmake_target && c->exe_basename; }

std::string trim_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

// The first line of a file (at most `limit` characters), trailing blanks and
// line ends removed; "" when it cannot be read.
std::string first_line_of(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    // Cutting comes before trimming, so a blank that the cut leaves at the end is removed as well.
    // The trim also drops the "\r" of a CRLF file, which getline keeps.
    if (line.size() > limit) line.resize(limit);
    return trim_right(line);
}

// A line starting "overlay_cache" = true, after leading blanks; the last one decides.
bool overlay_cache_configured() {
    std::ifstream in(join(g_setup.project_root, "game.toml"), std::ios::binary);
    if (!in) return false;
    bool on = false;
    std::string line;
    while (std::getline(in, line)) {
        size_t i = line.find_first_not_of(" \t");
        // Table headers are not looked at, so the key counts under whichever table it stands.
        if (i == std::string::npos || line.compare(i, 13, "overlay_cache") != 0) continue;
        i += 13;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Requiring "=" after the key and its blanks rejects longer keys: in "overlay_cache_dir =
        // 1" the character after the 13 matched ones is "_", so the line is passed over.
        if (i >= line.size() || line[i] != '=') continue;
        ++i;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        on = line.compare(i, 4, "true") == 0;
    }
    return on;
}

// True only when the file has a non-empty first line and absolutize_existing_file accepts it; an
// empty bios.cfg, as the relaunch writes for "no BIOS", therefore yields false.
bool file_line_bios(const std::string& cfg_path, char* out, size_t size) {
    const std::string line = first_line_of(cfg_path, k_setup_choice_max - 1);
    return !line.empty() && absolutize_existing_file(out, size, line.c_str());
}

}  // namespace

void host_json_str(FILE* out, const char* text) {
    std::fputc('"', out);
    for (const char* p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\')
            std::fprintf(out, "\\%c", c);
        else if (c < 0x20 || c == 0x7F)
            // Control bytes would make the report invalid JSON.
            std::fprintf(out, "\\u%04X", c);
        else
            std::fputc(c, out);
    }
    std::fputc('"', out);
}

// Returns 0 as soon as one of the two backends is complete, else 1. Complete means that its
// _full.c exists and its _dispatch.c mentions the backend symbol, for example
// OpenBIOS_psx_bios_backend; a dispatch file without the symbol does not count.
int bios_backends_missing() {
    const std::string generated = join(join(g_setup.project_root, "kelvane"), "generated");
    for (const char* name : {"OpenBIOS", "SCPH1001"}) {
        if (!is_file(join(generated, std::string(name) + "_full.c"))) continue;
        std::ifstream in(join(generated, std::string(name) + "_dispatch.c"), std::ios::binary);
        if (!in) continue;
        const std::string symbol = std::string(name) + "_psx_bios_backend";
        std::string line;
        while (std::getline(in, line)) {
            // The symbol is searched for within the first 4095 characters of each line.
            if (line.size() > 4095) line.resize(4095);
            if (line.find(symbol) != std::string::npos) return 0;
        }
    }
    return 1;
}

// 1 means that the game dispatch file or every BIOS backend is missing. 0 is also the answer when
// no config is linked or no project root is found, so a caller that must tell these apart checks
// project_root afterwards, as the self-check does. The config is stored first, and discovery runs
// only while no root is known.
extern "C" int kelvane_codegen_host_sources_missing(const CodegenHostConfig* config) {
    g_setup.config = config;
    if (!config_linked(config)) return 0;
    if (!g_setup.project_root[0] && !discover_project_root()) return 0;
    if (!is_file(join(g_setup.project_root, game_dispatch()))) return 1;
    return bios_backends_missing();
}

// Reads the "discs" array of the [game] table and returns how many paths were stored. Two states
// are kept across lines: in_game while looking for the key, then scanning once "discs =" was seen,
// so the array may span several lines. With root /g, discs = ["a.cue", "/b.cue"] gives a.cue under
// /g and /b.cue unchanged.
int read_disc_set(const char* game_toml, char out[][k_setup_disc_max], int max) {
    std::ifstream in(game_toml ? game_toml : "", std::ios::binary);
    if (!in) return 0;
    int count = 0;
    bool in_game = false, scanning = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > k_toml_line_max) line.resize(k_toml_line_max);
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos) i = line.size();
        if (!scanning) {
            if (i >= line.size() || line[i] == '#') continue;
            if (line[i] == '[') {
                // Any other table header switches in_game off again, so a "discs" key in a later
                // table is ignored.
                in_game = line.compare(i, 6, "[game]") == 0;
                continue;
            }
            if (!in_game || line.compare(i, 5, "discs") != 0) continue;
            size_t j = i + 5;
            while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
            if (j >= line.size() || line[j] != '=') continue;
            scanning = true;
            i = j + 1;
        }
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '#') break;
            // The closing bracket ends the whole read. A "]" or "#" inside a quoted name does not
            // get here, because i jumps to the closing quote after each value.
            if (c == ']') return count;
            if (c != '"') continue;
            const size_t close = line.find('"', i + 1);
            if (close == std::string::npos) break;
            const std::string value = line.substr(i + 1, close - i - 1);
            // Entries beyond max or too long for a slot are skipped while the scan goes on, so a
            // later entry that fits still takes the next free slot.
            if (count < max && value.size() < k_setup_disc_max) {
                std::string path = value;
                const bool absolute = !path.empty() && (is_sep(path[0]) || (path.size() > 1 && path[1] == ':' &&
                                                                            std::isalpha(static_cast<unsigned char>(path[0]))));
                if (!absolute) {
                    const std::string joined = join(g_setup.project_root, path);
                    // If the joined path does not fit the slot, the relative path is stored as it
                    // was written.
                    if (joined.size() <= k_setup_disc_max - 1) path = joined;
                }
                std::snprintf(out[count], k_setup_disc_max, "%s", path.c_str());
                ++count;
            }
            i = close;
        }
    }
    return count;
}

// Fills g_setup.build_dir and exe_path and returns 1 when both were formed; neither has to exist
// yet. If only the executable path fails, build_dir stays set and the result is 0.
int resolve_build_dir_and_exe() {
    g_setup.build_dir[0] = g_setup.exe_path[0] = '\0';
    const char* env_dir = env_text_fresh(or_default(host_config().build_dir_env, "KELVANE_BUILD_DIR"));
    std::string build;
    // A directory named in the environment is taken without checking that it exists, and the
    // search below is skipped.
    if (env_dir && *env_dir) {
        build = env_dir;
    } else {
        const char* preferred = or_default(host_config().build_dir_name, "build");
        // The first existing directory wins, the configured name before the common ones. Without a
        // configured name "build" is simply tried twice.
        for (const char* name : {preferred, "build-release", "build", "build-ci"}) {
            const std::string d = join(g_setup.project_root, name);
            if (is_dir(d)) {
                build = d;
                break;
            }
        }
        // No directory exists yet, so a path is formed for the rebuild, which creates it. The
        // default here is "build-release", although the search above starts with "build".
        if (build.empty() && g_setup.project_root[0])
            build = join(g_setup.project_root, or_default(host_config().build_dir_name, "build-release"));
    }
    if (build.empty() || !put(build, g_setup.build_dir, sizeof g_setup.build_dir)) {
        g_setup.build_dir[0] = '\0';
        return 0;
    }
    std::string base = g_setup.exe_basename;
    // The build can publish the real product name in a text file named after the CMake target.
    // With target "game", a first line "My Game" in kelvane_exe_name-game.txt replaces the
    // configured basename. The rebuild helper script reads the same file, so the name pattern must
    // stay equal in both.
    const std::string published =
        first_line_of(join(build, std::string("kelvane_exe_name-") + g_setup.cmake_target + ".txt"), k_name_line_max);
    if (!published.empty()) base = published;
    if (base.size() > k_exe_name_max) base.resize(k_exe_name_max);
    // The product keeps the name the build gave it; a Linux build has no ".exe".
    if (!put(join(build, base), g_setup.exe_path, sizeof g_setup.exe_path)) {
        g_setup.exe_path[0] = '\0';
        return 0;
    }
    return 1;
}

// Returns without doing anything unless --setup-selfcheck is among the arguments; with it, the
// process prints its report and exits. Exit codes are 0 when the sources are there, 2 when they
// are missing, and 1 when no config is linked or no project root was found.
extern "C" void kelvane_codegen_host_forward_if_built(const CodegenHostConfig* config, int argc, char** argv) {
    bool selfcheck = false;
    for (int i = 1; i < argc && argv; ++i) selfcheck = selfcheck || (argv[i] && !std::strcmp(argv[i], "--setup-selfcheck"));
    if (!selfcheck) return;
    if (!config_linked(config)) {
        std::fputs("{\"error\": \"no codegen host config linked\"}\n", stdout);
        std::fflush(stdout);
        std::exit(1);
    }
    // This call also looks for the project root, so it has to come before the project_root test
    // below.
    const int missing = kelvane_codegen_host_sources_missing(config);
    if (!g_setup.project_root[0]) {
        std::fputs("{\"error\": \"project root not found\"}\n", stdout);
        std::fflush(stdout);
        std::exit(1);
    }
    const bool dispatch_present = is_file(join(g_setup.project_root, game_dispatch()));
    const bool backends = bios_backends_missing() == 0;
    const bool overlay_cache = overlay_cache_configured();
    // Cleared so that the toolchain_note printed below can only come from this run.
    g_tc_repair_note[0] = '\0';
    activate_toolchain_path();
    const bool toolchain = host_portable_cmake_ready() != 0;
    FILE* o = stdout;
    std::fputs("{\n  \"display_name\": ", o);
    host_json_str(o, or_default(config->display_name, "Game"));
    std::fputs(",\n  \"project_root\": ", o);
    host_json_str(o, g_setup.project_root);
    std::fputs(",\n  \"expected_bios_stem\": \"SCPH1001\",\n  \"expected_bios_id\": \"SCPH-1001\",\n", o);
    std::fprintf(o, "  \"expected_bios_crc32\": \"0x%08X\",\n  \"game_dispatch\": ", 0x37157331u);
    host_json_str(o, game_dispatch());
    std::fprintf(o, ",\n  \"game_dispatch_present\": %s", dispatch_present ? "true" : "false");
    std::fprintf(o, ",\n  \"bios_backends_present\": %s", backends ? "true" : "false");
    std::fprintf(o, ",\n  \"sources_missing\": %s", missing ? "true" : "false");
    std::fprintf(o, ",\n  \"overlay_cache_configured\": %s", overlay_cache ? "true" : "false");
    std::fprintf(o, ",\n  \"toolchain_ready\": %s", toolchain ? "true" : "false");
    std::fputs(",\n  \"toolchain_note\": ", o);
    host_json_str(o, g_tc_repair_note);
    std::fputs("\n}\n", o);
    std::fflush(o);
    std::exit(missing ? 2 : 0);
}

// Fills the offer in stages and returns early with what is known so far: without a root, an SDK
// tool or a game configuration, actions stays 0. The disc paths and the action note point into
// g_setup, so they hold only until the next offer refills it.
int setup_host_offer(const CodegenHostConfig* config, SetupHostOffer* offer) {
    *offer = {};
    if (!config_linked(config)) return 0;
    // Everything but the user's setup choices starts over.
    g_setup.config = config;
    g_setup.ready = g_setup.relaunch_is_helper = false;
    g_setup.project_root[0] = g_setup.cli_path[0] = g_setup.game_toml[0] = g_setup.python[0] = '\0';
    g_setup.cmake[0] = g_setup.build_dir[0] = g_setup.exe_path[0] = g_setup.helper_path[0] = '\0';
    g_setup.toolchain_bin[0] = g_setup.cli_toolchain_bin[0] = '\0';
    g_setup.toolchain_env.clear();
    g_setup.roster_count = 0;
    std::snprintf(g_setup.display_name, sizeof g_setup.display_name, "%s", or_default(config->display_name, "Game"));
    std::snprintf(g_setup.cmake_target, sizeof g_setup.cmake_target, "%s", config->cmake_target);
    std::snprintf(g_setup.exe_basename, sizeof g_setup.exe_basename, "%s", config->exe_basename);

    const bool forced =
        env_flag(or_default(config->force_setup_env, "KELVANE_FORCE_SETUP"), ENV_NONZERO | ENV_FRESH, 0);

    if (!discover_project_root()) {
        offer->setup_required = forced;
        return 1;
    }
    if (!resolve_cli_path(g_setup.project_root, g_setup.cli_path, sizeof g_setup.cli_path)) {
        g_setup.cli_path[0] = '\0';
        offer->setup_required = forced || kelvane_codegen_host_sources_missing(config) == 1;
        return 1;
    }
    const std::string toml = join(g_setup.project_root, or_default(config->config_file, "game.toml"));
    if (!put(toml, g_setup.game_toml, sizeof g_setup.game_toml) || !is_file(toml)) {
        g_setup.game_toml[0] = '\0';
        return 1;
    }
    g_setup.ready = true;
    activate_toolchain_path();
    find_python();
    offer->actions = 1;

    g_setup.roster_count = read_disc_set(g_setup.game_toml, g_setup.roster_paths, k_setup_discs_max);
    // A single disc is no set: with 0 or 1 entries both the roster and the offer's disc_count end
    // up 0.
    if (g_setup.roster_count >= 2) {
        for (int i = 0; i < g_setup.roster_count; ++i) offer->disc_paths[i] = g_setup.roster_paths[i];
        offer->disc_count = g_setup.roster_count;
    } else {
        g_setup.roster_count = 0;
    }

    offer->rebuild = resolve_build_dir_and_exe();

    // With the sources present the last Generate evidently worked, so its stamp is removed.
    // Otherwise a later loss of the files within the time window would be taken for a setup loop.
    if (kelvane_codegen_host_sources_missing(config) == 0 && !forced) {
        host_clear_generate_stamp();
        return 1;
    }
    offer->setup_required = 1;
    // A forced setup is asked for on purpose, so it gets no loop warning.
    if (!forced) offer->action_note = host_loop_breaker_note();
    return 1;
}

void setup_host_relaunch(const char* target, const char* disc_path) {
    // The sidecar files belong beside the product. When target is the rebuild helper, the known
    // exe_path is used for them; target stands in only if no product path was formed.
    const std::string exe = g_setup.exe_path[0] ? g_setup.exe_path : target;
    const std::string root = g_setup.project_root;
    if (disc_path && *disc_path) {
        write_sidecar_near_exe(exe.c_str(), "disc.cfg", disc_path);
        write_line_file("disc.cfg", disc_path);
        if (!root.empty()) write_line_file(join(root, "disc.cfg").c_str(), disc_path);
    }
    char bios[k_setup_choice_max] = {};
    bool have_bios = false;
    // Three cases: a staged BIOS that still resolves is used; an explicit choice without a usable
    // file writes empty bios.cfg files; without a choice, the BIOS stored earlier is read back,
    // from the working directory first and then from the project root.
    if (g_setup.wizard_bios[0] && absolutize_existing_file(bios, sizeof bios, g_setup.wizard_bios)) {
        have_bios = true;
    } else if (g_setup.wizard_bios_explicit) {
        write_sidecar_near_exe(exe.c_str(), "bios.cfg", "");
        write_line_file("bios.cfg", "");
        if (!root.empty()) write_line_file(join(root, "bios.cfg").c_str(), "");
        if (g_setup.build_dir[0]) write_line_file(join(g_setup.build_dir, "bios.cfg").c_str(), "");
    } else {
        have_bios = file_line_bios("bios.cfg", bios, sizeof bios) ||
                    (!root.empty() && file_line_bios(join(root, "bios.cfg"), bios, sizeof bios));
    }
    if (have_bios) {
        std::snprintf(g_setup.wizard_bios, sizeof g_setup.wizard_bios, "%s", bios);
        write_sidecar_near_exe(exe.c_str(), "bios.cfg", bios);
        write_line_file("bios.cfg", bios);
        if (!root.empty()) write_line_file(join(root, "bios.cfg").c_str(), bios);
    }

    HostProcessRequest r;
    r.cwd = root;
    if (g_setup.relaunch_is_helper) {
        std::fputs("kelvane-codegen: starting deferred rebuild helper\n", stderr);
        // Its own session, as a new console would be: it outlives us and our terminal.
        r.argv = {"/bin/sh", target};
        r.new_session = true;
        // No console of its own here: what it prints goes to a log beside it.
        r.output_path = std::string(target) + ".log";
    } else {
        std::fprintf(stderr, "kelvane-codegen: relaunching %s\n", target);
        r.argv = {target, "--launcher"};
    }
    // Flushes every output stream before the new process starts, so our messages are written ahead
    // of its own.
    std::fflush(nullptr);
    if (!host_process_start(r)) {
        std::fputs("kelvane-codegen: CreateProcess failed\n", stderr);
        std::exit(1);
    }
    // Exiting is part of the rebuild: the helper script polls this process id and does not go on
    // until it is gone.
    std::exit(0);
}
