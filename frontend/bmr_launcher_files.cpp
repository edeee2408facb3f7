// The game launcher's files: the disc search near the program, the desktop's
// browse dialog and folder opener, and the exit save. The disc search looks
// from the working folder; the save writes the config.ini the run reads and
// the game configuration in use.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "frontend/bmr_launcher.h"
#include "frontend/frontend_state.h"
#include "frontend/launch_paths.h"
#include "frontend/launcher_host.h"
#include "launcher/platform/host_dialog.h"
#include "runtime/config/run_settings.h"
#include "runtime/host/file_write.h"
#include "runtime/host/text_util.h"

namespace fs = std::filesystem;

namespace {

// Cuts nothing: false when text and its terminator do not fit.
bool put_whole(char* out, size_t size, const std::string& text) {
    // The size counts the terminator, so a 260-byte buffer takes at most 259 characters. On false,
    // out is left as it was, which try_resolve_disc_path passes on to its own callers.
    if (!out || size == 0 || text.size() + 1 > size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// The name's absolute form when it fits, else the name itself.
bool put_resolved(const std::string& name, char* out, size_t size) {
    // The error code keeps absolute() from throwing when the working folder can't be read.
    // lexically_normal works on the text alone: from /games/run, "../disc/a.cue" becomes
    // /games/disc/a.cue.
    std::error_code ec;
    const fs::path full = fs::absolute(fs::path(name), ec).lexically_normal();
    if (!ec && put_whole(out, size, full.string())) return true;
    return put_whole(out, size, name);
}

// ---- The desktop ----

int zenity_browse(const char* start, char* out, size_t size) {
    static const char* const k_disc_patterns[] = {"*.cue", "*.chd", "*.bin", "*.iso"};
    static const char* const k_all[] = {"*"};
    const HostDialogFilter filters[] = {
        {"Im\xC3\xA1genes de disco PS1 (*.cue;*.chd;*.bin;*.iso)", k_disc_patterns, 4},
        {"Todos los archivos (*.*)", k_all, 1},
    };
    std::string chosen;
    const int rc = host_dialog_run(HOST_DIALOG_OPEN, "Selecciona la imagen de disco de Brightmoor (.cue, .chd, .bin)",
                                   start, filters, 2, chosen);
    // No dialog program counts as a cancel: the window stays usable.
    if (rc != 1 || chosen.empty() || chosen.size() + 1 > size) return 0;
    std::memcpy(out, chosen.c_str(), chosen.size() + 1);
    return 1;
}

// Children started by xdg_open_folder and not yet waited for. A finished child stays a zombie
// until waitpid collects it, so its pid has to be kept here.
std::vector<pid_t> s_openers;

// Openers finished so far are reaped; a running one is left to finish.
void reap_openers() {
    // i moves on only when nothing was erased, because an erase shifts the next pid into the same
    // place.
    for (size_t i = 0; i < s_openers.size();) {
        int status = 0;
        const pid_t r = ::waitpid(s_openers[i], &status, WNOHANG);
        // waitpid gives 0 for a child still running, which stays listed. ECHILD means there is no
        // such child left to wait for, so that entry goes too instead of being asked about
        // forever.
        if (r == s_openers[i] || (r < 0 && errno == ECHILD))
            s_openers.erase(s_openers.begin() + long(i));
        else
            ++i;
    }
}

// Old openers are reaped at the next click rather than waited for here, so the window doesn't
// block on a file manager. A return of 1 means the process was spawned; its exit status is never
// looked at.
int xdg_open_folder(const char* path, char* err, size_t err_size) {
    reap_openers();
    std::error_code ec;
    if (!path || !fs::is_directory(path, ec)) {
        std::snprintf(err, err_size, "No existe la carpeta: %s", path ? path : "");
        return 0;
    }
    // argv wants writable char pointers, so both words are held in strings that outlive the spawn
    // call.
    std::string program = "xdg-open", arg = path;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    // posix_spawnp returns the error number itself, hence strerror(rc) and not errno.
    if (rc != 0) {
        std::snprintf(err, err_size, "No se pudo abrir la carpeta %s (xdg-open: %s)", path, std::strerror(rc));
        return 0;
    }
    s_openers.push_back(pid);
    return 1;
}

const BmrLauncherHooks k_desktop = {zenity_browse, xdg_open_folder};
// A copy, so a caller's hook struct need not outlive the call that sets it.
BmrLauncherHooks s_hooks = k_desktop;

// Kept apart from the two paths so that an empty s_save_toml can mean "no game.toml" instead of
// falling back to the one in use.
bool s_save_files_given = false;
std::string s_save_ini, s_save_toml;

// ---- The save ----

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Returns s.size() when only blanks remain, so callers compare the result with the size before
// they index with it.
size_t skip_blanks(const std::string& s, size_t i = 0) {
    while (i < s.size() && is_blank(s[i])) ++i;
    return i;
}

using Kelvane::lower;

// Case is ignored, so a user's "[graphics]" or "vsync" counts as the launcher's own and is
// replaced rather than written a second time beside it.
bool same_word(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// A final line feed adds no empty line: "a\n\nb\n" gives "a", "" and "b". Carriage returns before
// the line feed are dropped, so a CRLF config.ini is written back with plain line feeds.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = nl + 1;
    }
    return lines;
}

// "[name]" (blanks allowed around) gives name; anything else "" and false.
bool section_header(const std::string& line, std::string* name) {
    // Text after the closing bracket is ignored: "  [Sound] ; mine" gives "Sound".
    const size_t at = skip_blanks(line);
    if (at >= line.size() || line[at] != '[') return false;
    const size_t close = line.find(']', at + 1);
    if (close == std::string::npos) return false;
    *name = line.substr(at + 1, close - at - 1);
    return true;
}

// The key of a "key = value" line, or "" for comments and other lines.
std::string line_key(const std::string& line) {
    // "  VSync = 1" gives "VSync". The empty result matches no owned key, which is how comments
    // and blank lines inside the launcher's sections survive a save.
    const size_t at = skip_blanks(line);
    if (at >= line.size() || line[at] == ';' || line[at] == '#') return "";
    const size_t eq = line.find('=', at);
    if (eq == std::string::npos) return "";
    size_t end = eq;
    while (end > at && is_blank(line[end - 1])) --end;
    return line.substr(at, end - at);
}

// A section the launcher rewrites, with the keys it owns there. Owned keys are dropped from the
// old text and written afresh by bmr_config_ini_text, so the lists and its blocks must agree: a
// key only in the list would vanish from the file, and one only in the block could appear twice.
struct OwnedSection {
    const char* name;
    const char* const* keys;
    int key_count;
};
const char* const k_general_keys[] = {"SkipLauncher", "Disc"};
const char* const k_graphics_keys[] = {"Fullscreen", "DisplayAspect", "Widescreen", "VSync", "PGXP", "Renderer"};
const char* const k_sound_keys[] = {"EnableAudio", "Volume", "AudioFreq", "SPU_HQ"};
const char* const k_controller_keys[] = {"PadMode", "Deadzone"};
// The order is shared with kept[] and block[] in bmr_config_ini_text, and each count must match
// its key array.
const OwnedSection k_owned[] = {
    {"General", k_general_keys, 2},
    {"Graphics", k_graphics_keys, 6},
    {"Sound", k_sound_keys, 4},
    {"Controller", k_controller_keys, 2},
};

// The -1 for a foreign section is also the value bmr_config_ini_text uses for "another section".
int owned_index(const std::string& section) {
    for (int i = 0; i < 4; ++i)
        if (same_word(section, k_owned[i].name)) return i;
    return -1;
}

// section must be 0..3; it is not checked here.
bool owned_key(int section, const std::string& key) {
    for (int k = 0; k < k_owned[section].key_count; ++k)
        if (same_word(key, k_owned[section].keys[k])) return true;
    return false;
}

// The writer puts its own blank line between sections, and the next save reads that line back as
// the end of the section before it. Without this trim the gaps would grow by one line at each
// save.
void drop_trailing_blank_lines(std::vector<std::string>& lines) {
    while (!lines.empty() && skip_blanks(lines.back()) == lines.back().size()) lines.pop_back();
}

const char* aspect_text(int aspect) {
    return aspect == BMR_ASPECT_21_9 ? "21:9" : aspect == BMR_ASPECT_4_3 ? "4:3" : "16:9";
}

// Reads the whole file: 1 read, 0 missing or empty, -1 exists but unreadable.
int read_whole(const char* path, std::string* text) {
    // Missing and unreadable are kept apart because the save may create a missing config.ini but
    // must not overwrite one whose contents it couldn't read.
    std::error_code ec;
    if (!fs::exists(path, ec)) return ec ? -1 : 0;
    std::ifstream f(path, std::ios::binary);
    if (!f) return -1;
    // Inserting an empty buffer sets the fail bit on ss, not on f, so an empty file passes the
    // check below and ends as 0.
    std::ostringstream ss;
    ss << f.rdbuf();
    if (f.bad()) return -1;
    *text = ss.str();
    return text->empty() ? 0 : 1;
}

void write_or_say(const char* path, const std::string& text) {
    std::string error;
    if (!psx::atomic_write_file(path, text.data(), text.size(), &error))
        std::printf("kelvane: launcher: %s was not saved (%s); it stays as it was\n", path, error.c_str());
}

}  // namespace

void bmr_launcher_set_hooks_for_test(const BmrLauncherHooks* hooks) {
    // A null member is filled from the desktop's set below, so both hooks can be called without a
    // null check.
    s_hooks = hooks ? *hooks : k_desktop;
    if (!s_hooks.browse) s_hooks.browse = k_desktop.browse;
    if (!s_hooks.open_folder) s_hooks.open_folder = k_desktop.open_folder;
}

const BmrLauncherHooks& bmr_launcher_hooks() { return s_hooks; }

void bmr_launcher_set_save_files_for_test(const char* config_ini, const char* game_toml) {
    // config_ini alone decides whether the replacements apply. With it given and game_toml null,
    // the save skips the game.toml step.
    s_save_files_given = config_ini != nullptr;
    s_save_ini = config_ini ? config_ini : "";
    s_save_toml = game_toml ? game_toml : "";
}

bool bmr_file_exists(const char* path) {
    if (!path || !path[0]) return false;
    // With the error code a failed query gives false instead of throwing. Symbolic links are
    // followed, and a directory is not a match.
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

bool try_resolve_disc_path(const char* name, char* out, size_t size) {
    if (!name || !name[0] || !out || size == 0) return false;
    if (bmr_file_exists(name)) return put_resolved(name, out, size);
    // The order is the priority: with a.cue present in both "../" and "disc/", the one in "../" is
    // taken.
    static const char* const k_prefixes[] = {"", "./", "../", "../../", "disc/", "../disc/", "../../disc/"};
    for (const char* prefix : k_prefixes) {
        const std::string candidate = std::string(prefix) + name;
        // A candidate that does not fit is never cut into another name.
        if (candidate.size() + 1 > k_bmr_path_size || candidate.size() + 1 > size) continue;
        // The size check above means the candidate itself fits, so put_resolved has something to
        // fall back on and the first hit ends the search with true.
        if (bmr_file_exists(candidate.c_str())) return put_resolved(candidate, out, size);
    }
    return false;
}

bool bmr_toml_replace_key(std::string& text, const char* key, const char* value) {
    // An empty key would match any line of the table.
    if (!key || !key[0]) return false;
    const size_t key_len = std::strlen(key);
    bool in_video = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        const std::string line = text.substr(start, nl - start);
        // On a blank line this equals line.size(), a position compare still accepts without
        // throwing.
        const size_t at = skip_blanks(line);
        if (at < line.size() && line[at] == '[') {
            // [video] only; [[...]] arrays and dotted tables are other tables.
            size_t close = line.find(']', at + 1);
            // For "[[video]]" the first closing bracket leaves "[video", and "[video.x]" leaves
            // "video.x", so neither passes the test for "video".
            std::string name = close == std::string::npos ? "" : line.substr(at + 1, close - at - 1);
            const size_t b = skip_blanks(name);
            size_t e = name.size();
            while (e > b && is_blank(name[e - 1])) --e;
            in_video = name.substr(b, e - b) == "video";
        } else if (in_video && line.compare(at, key_len, key) == 0) {
            // Replacing from the first non-blank keeps the indentation, while a comment at the end
            // of the line goes with the old value. Returning at once matters too: the positions
            // were measured before the text changed length.
            text.replace(start + at, nl - start - at, std::string(key) + (value ? value : ""));
            return true;
        }
        start = nl + 1;
    }
    return false;
}

int bmr_resolution_scale(int resolution) {
    // The run holds whole scales only: 1.5x rounds to 2x.
    return resolution == BMR_RES_1080P ? 1 : 2;
}

int bmr_chosen_scale(const BmrLauncherState& s) {
    // A scale past 2x shows as the 4K button; left there it stays as it was.
    const int shown = s.scale_shown >= 2 ? BMR_RES_4K : BMR_RES_1080P;
    // With scale_shown 3 the 4K button keeps 3, while 1440p gives 2 and 1080p gives 1. With 0, no
    // record, the button alone decides.
    return s.scale_shown >= 1 && s.resolution == shown ? s.scale_shown : bmr_resolution_scale(s.resolution);
}

std::string bmr_config_ini_text(const BmrLauncherState& s, const std::string& old_text) {
    std::vector<std::string> preamble;
    std::vector<std::string> kept[4];
    struct Other {
        std::string header;
        std::vector<std::string> lines;
    };
    // Foreign sections come out after the launcher's four, in their old order. Two with the same
    // name stay separate, whereas a repeated launcher section is folded into one.
    std::vector<Other> others;
    int current = -2;  // -2 preamble, -1 another section, 0..3 the launcher's
    for (const std::string& line : split_lines(old_text)) {
        std::string name;
        if (section_header(line, &name)) {
            current = owned_index(name);
            // The header line is kept whole, with any text after the bracket. An owned header is
            // dropped because its block writes a new one.
            if (current < 0) others.push_back({line, {}});
            continue;
        }
        if (current == -2) {
            preamble.push_back(line);
        } else if (current == -1) {
            // current is -1 only after a header was pushed, so back() has an element.
            others.back().lines.push_back(line);
        } else if (!owned_key(current, line_key(line))) {
            kept[current].push_back(line);
        }
    }
    // The longest variable text is s.shown with at most 259 characters, so 1024 bytes hold each
    // block; a new long field would need this checked again.
    char block[4][1024];
    std::snprintf(block[0], sizeof block[0], "[General]\nSkipLauncher = 0\nDisc = %s\n", s.shown);
    std::snprintf(block[1], sizeof block[1],
                  "[Graphics]\nFullscreen = %d\nDisplayAspect = %s\nWidescreen = %d\nVSync = %d\nPGXP = %d\n"
                  "Renderer = opengl\n",
                  s.fullscreen ? 1 : 0, aspect_text(s.aspect), s.aspect == BMR_ASPECT_4_3 ? 0 : 1, s.vsync ? 1 : 0,
                  s.pgxp ? 1 : 0);
    std::snprintf(block[2], sizeof block[2], "[Sound]\nEnableAudio = 1\nVolume = %d\nAudioFreq = 48000\nSPU_HQ = 1\n",
                  s.volume);
    std::snprintf(block[3], sizeof block[3], "[Controller]\nPadMode = %d\nDeadzone = %d\n", 1, s.deadzone);

    std::string out;
    drop_trailing_blank_lines(preamble);
    for (const std::string& line : preamble) out += line + "\n";
    if (!preamble.empty()) out += "\n";
    for (int i = 0; i < 4; ++i) {
        if (i > 0) out += "\n";
        out += block[i];
        drop_trailing_blank_lines(kept[i]);
        for (const std::string& line : kept[i]) out += line + "\n";
    }
    for (Other& o : others) {
        drop_trailing_blank_lines(o.lines);
        out += "\n" + o.header + "\n";
        for (const std::string& line : o.lines) out += line + "\n";
    }
    return out;
}

void save_bmr_config_all(const BmrLauncherState& s, VivovaLauncherCSettings* settings, char* out_disc,
                         size_t out_size) {
    // 1: config.ini, keeping what other parts of the program keep there.
    const std::string ini =
        s_save_files_given ? s_save_ini : kept_file(g_lnch_argv0, KeptFiles::Config, "config.ini").string();
    // A missing file leaves this empty, and the save then writes a config.ini with just the
    // launcher's sections.
    std::string old_ini;
    if (read_whole(ini.c_str(), &old_ini) < 0)
        std::printf("kelvane: launcher: %s could not be read; it was not rewritten\n", ini.c_str());
    else
        write_or_say(ini.c_str(), bmr_config_ini_text(s, old_ini));

    // 2-3: the game configuration in use, only the keys it has of the choices
    // the user changed.
    const std::string game_toml = s_save_files_given ? s_save_toml : g_active_config_path;
    const BmrTomlChoices& was = s.started;
    const bool new_aspect = s.aspect != was.aspect, new_res = s.resolution != was.resolution;
    const bool new_vsync = s.vsync != was.vsync, new_pgxp = s.pgxp != was.pgxp;
    std::string toml;
    if ((new_aspect || new_res || new_vsync || new_pgxp) && !game_toml.empty() &&
        read_whole(game_toml.c_str(), &toml) > 0) {
        // Both tables are indexed by BmrResolution: 1440p writes "1440p" and 1.5, although the run
        // itself takes the whole scale 2.
        static const char* const k_res[] = {"\"4k\"", "\"1440p\"", "\"1080p\""};
        static const char* const k_ss[] = {"2.0", "1.5", "1.0"};
        // An out-of-range resolution falls to 4K so the tables are never read past their ends.
        const int res = s.resolution >= 0 && s.resolution <= 2 ? s.resolution : BMR_RES_4K;
        const std::string aspect = std::string("\"") + aspect_text(s.aspect) + "\"";
        const char* const pgxp = s.pgxp ? "true" : "false";
        bool changed = false;
        if (new_aspect) changed |= bmr_toml_replace_key(toml, "aspect_ratio = ", aspect.c_str());
        if (new_res) {
            // The |= runs its right side even when changed is already true; a short-circuiting ||
            // would skip the second key.
            changed |= bmr_toml_replace_key(toml, "internal_resolution = ", k_res[res]);
            changed |= bmr_toml_replace_key(toml, "supersample = ", k_ss[res]);
        }
        if (new_vsync) changed |= bmr_toml_replace_key(toml, "vsync = ", s.vsync ? "\"on\"" : "\"off\"");
        if (new_pgxp) {
            changed |= bmr_toml_replace_key(toml, "pgxp_depth_buffer = ", pgxp);
            changed |= bmr_toml_replace_key(toml, "geometry_correction = ", pgxp);
        }
        // When game.toml holds none of the changed keys, nothing was replaced and the file is not
        // touched.
        if (changed) write_or_say(game_toml.c_str(), toml);
    }

    // The PGXP button is the run's geometry correction.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.geometry.correction = s.pgxp ? 1 : 0; });

    // 4: the caller's record.
    if (settings) {
        // An untouched choice keeps its saved mode (exclusive stays exclusive).
        settings->Fullscreen = s.fullscreen == (s.fullscreen_mode != 0) ? s.fullscreen_mode : s.fullscreen ? 1 : 0;
        settings->WindowScale = s.window_scale;
        settings->DisplayAspect = s.aspect == BMR_ASPECT_21_9 ? 2 : s.aspect == BMR_ASPECT_4_3 ? 0 : 1;
        // 21:9 sets this as well; only 4:3 clears it.
        settings->widescreen_16_9 = s.aspect == BMR_ASPECT_4_3 ? 0 : 1;
        settings->LinearFiltering = 1;
        settings->Volume = s.volume;
        // The record's own words: 1 on, 2 off.
        settings->VSync = s.vsync ? 1 : 2;
        settings->supersampling = bmr_chosen_scale(s);
        settings->pad_mode = 1;
        settings->Deadzone = s.deadzone;
    }

    // 5: the chosen disc.
    if (out_disc && out_size > 0 && s.shown[0]) {
        // With no disc shown, out_disc keeps what the caller had in it. A path that doesn't exist
        // is passed on as it stands, not made absolute.
        std::string disc = s.shown;
        if (bmr_file_exists(s.shown)) {
            std::error_code ec;
            const fs::path full = fs::absolute(fs::path(s.shown), ec).lexically_normal();
            if (!ec) disc = full.string();
        }
        // Unlike the disc search, this cuts a path that is too long: with out_size 260, the first
        // 259 characters are kept.
        const size_t n = disc.size() < out_size - 1 ? disc.size() : out_size - 1;
        std::memcpy(out_disc, disc.data(), n);
        out_disc[n] = '\0';
    }
}

extern "C" int vivova_launcher_relaunch_exe(char* buffer, size_t size) {
    if (!buffer || size == 0 || !g_last_relaunch_exe[0]) return 0;
    std::snprintf(buffer, size, "%s", g_last_relaunch_exe);
    return 1;
}
