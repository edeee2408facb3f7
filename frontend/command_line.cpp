/*
 * Turns the argument list into a CommandLine and a netplay configuration in one pass from left to
 * right, so a later option overwrites an earlier one of the same kind. Path options go through a
 * joining step that can swallow several arguments, while other values take exactly one. Two
 * environment switches are applied after the loop, and last comes the fallback disc, used only if
 * no disc was named. The resulting text pointers lead into argv or `out.joined`, so both must
 * outlive every use of the result.
 */
#include "frontend/command_line.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "runtime/host/env.h"
#include "runtime/state/netplay.h"

// The parser does not touch these three; it reports the same choices through `out.headless`,
// `out.headless_opengl` and `out.hidden_window`.
bool g_headless = false;
bool g_headless_opengl = false;
bool g_hidden_window = false;

namespace Kelvane {

namespace {

// The final symbolic link is not followed, so a link whose target is gone still counts as an
// entry. A lookup that fails for another reason counts as absent.
bool names_existing_entry(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec)) && !ec;
}

bool starts_with_dashes(const char* a) { return a[0] == '-' && a[1] == '-'; }

// A path with spaces arrives as several arguments: the longest run that names
// an existing entry is the path; the rest is parsed on its own.
const char* take_path_argument(int argc, char** argv, int& index, std::vector<std::string>& store) {
    // Needs index + 1 < argc, which the callers establish through has_arg. The word right after
    // the option is taken whatever it starts with; the dash test applies only to the words joined
    // to it.
    const int k = index + 1;
    std::string candidate = argv[k];
    std::string best;
    int last = k;
    if (names_existing_entry(candidate)) best = candidate;
    for (int j = k + 1; j < argc; ++j) {
        // Two dashes end the path but a single one does not, so `--disc My Game - Disc 1.cue
        // --headless` can join up to `1.cue` and still leaves --headless to be parsed.
        if (starts_with_dashes(argv[j])) break;
        candidate += ' ';
        candidate += argv[j];
        // The scan goes on after a hit because a longer name may exist too: with a folder `Game`
        // and a file `Game Disc.cue`, the file wins.
        if (names_existing_entry(candidate)) {
            best = candidate;
            last = j;
        }
    }
    // Nothing on disk matched, so only the first word is kept as the path and the following words
    // go back to the main loop.
    if (best.empty()) {
        best = argv[k];
        last = k;
    }
    // The returned pointer stays good only while the vector does not reallocate, since a short
    // string keeps its characters inside the object itself. Each call adds one entry and uses up
    // at least two arguments, so the reserve of argc entries is enough.
    store.push_back(std::move(best));
    index = last;
    return store.back().c_str();
}

// strncpy writes no terminator when the source fills the space, hence the explicit zero. Longer
// text is cut to 63 characters.
void copy_address(char (&dst)[64], const char* src) {
    std::strncpy(dst, src, sizeof dst - 1);
    dst[sizeof dst - 1] = 0;
}

// Decimal digits only, 0..65535 (0: the server's default). Anything else
// would open a port the user did not ask for.
bool debug_port_argument(const char* text, int& port) {
    long v = 0;
    size_t n = 0;
    for (; text[n] >= '0' && text[n] <= '9'; ++n) {
        v = v * 10 + (text[n] - '0');
        // Checking after each digit keeps v small: it is at most 65535 before the next
        // multiplication, so a very long digit string cannot overflow.
        if (v > 65535) return false;
    }
    // Rejects empty text and trailing characters: for `80a` the loop stops at n = 2 on the `a`.
    // `port` is written only on success.
    if (n == 0 || text[n] != '\0') return false;
    port = int(v);
    return true;
}

}  // namespace

const char* const k_command_line_usage =
    "usage: brightmoor [options] [BIOS]\n"
    "  --disc IMAGE           the disc to boot (.cue, .bin, .img, .iso, .chd)\n"
    "  --bios FILE            the BIOS image (also the first plain argument)\n"
    "  --game FILE            a game configuration (game.toml) to use\n"
    "  --memcard-dir DIR      keep both memory cards and the save states in DIR\n"
    "  --renderer NAME        software or opengl (this build has no Vulkan renderer)\n"
    "  --window-title TEXT    the game window's title\n"
    "  --headless             run without a window (for scripts and ssh sessions)\n"
    "  --headless-opengl      run without a window on a hidden OpenGL context\n"
    "  --hidden-window        open the game window hidden\n"
    "  --launcher             always show the launcher\n"
    "  --no-launcher          go straight to the game\n"
    "  --game-mode            ask the desktop for game mode\n"
    "  --no-game-mode         do not ask for game mode\n"
    "  --debug-port N         serve the debug protocol on 127.0.0.1:N\n"
    "  --launcher-disc-check  check the disc as the launcher would, and exit\n"
    "  --netplay              start a netplay session\n"
    "  --net-slot N           this side's netplay slot\n"
    "  --net-input-player N   the pad this side plays\n"
    "  --net-bind ADDRESS     the local netplay address\n"
    "  --net-peer ADDRESS     the other side's address\n"
    "  --net-delay FRAMES     netplay input delay\n"
    "  --net-session-id N     the netplay session number\n"
    "  --netplay-query TEXT   open the launcher (netplay is not in this build; TEXT is not used)\n"
    "  --audit-mod-plugins [DIR...]  check mod plug-ins, and exit\n"
    "  -h, --help             this list, and exit\n";

// strtoll already stops at the long long limits, and the two tests then clamp to int, so
// 99999999999 gives 2147483647 instead of a wrapped value.
int command_line_number(const char* text) {
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

void parse_command_line(int argc, char** argv, CommandLine& out, PsxNetplayConfig& net, const char* regional_disc) {
    // Must come before the first path is stored, because later growth would leave the earlier
    // pointers dangling.
    out.joined.reserve(size_t(argc > 0 ? argc : 0));
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // An option that needs a value but stands last fails its own test and falls through to the
        // branch that skips unknown options.
        const bool has_arg = i + 1 < argc;
        auto is = [&](const char* name) { return std::strcmp(a, name) == 0; };
        if (has_arg && is("--bios")) {
            out.bios = take_path_argument(argc, argv, i, out.joined);
            // Setting this makes later plain arguments go to the warning branch. A plain argument
            // that came earlier is simply replaced.
            out.bios_from_command_line = true;
            out.bios_explicit = true;
        } else if (has_arg && is("--game")) {
            out.game = take_path_argument(argc, argv, i, out.joined);
        } else if (has_arg && is("--disc")) {
            out.disc = take_path_argument(argc, argv, i, out.joined);
        } else if (has_arg && is("--debug-port")) {
            const char* text = argv[++i];
            // Only the first refusal is kept. Parsing continues and debug_port keeps the value it
            // had.
            if (!debug_port_argument(text, out.debug_port) && out.refused.empty())
                out.refused = std::string("kelvane: --debug-port '") + text + "' is not a port number (0..65535)";
        } else if (has_arg && is("--memcard-dir")) {
            out.memcard_dir = take_path_argument(argc, argv, i, out.joined);
        } else if (has_arg && is("--renderer")) {
            const char* name = argv[++i];
            if (std::strcmp(name, "software") == 0) out.renderer = 0;
            else if (std::strcmp(name, "opengl") == 0) out.renderer = 1;
            else if (std::strcmp(name, "vulkan") == 0) out.renderer = 2;
        } else if (has_arg && is("--window-title")) {
            out.window_title = argv[++i];
        } else if (has_arg && is("--netplay-query")) {
            out.launcher_forced = true;
            // The unused text must still be stepped over, or it would be parsed as an argument and
            // could become the BIOS path.
            ++i;
        } else if (is("--launcher-disc-check")) {
            out.launcher_disc_check = true;
        } else if (is("--launcher")) {
            out.launcher_forced = true;
            ::setenv("VIVOVA_LAUNCHER_PREGAME", "1", 1);
        } else if (is("--no-launcher")) {
            out.launcher_skipped = true;
        } else if (is("--game-mode")) {
            out.game_mode = 1;
        } else if (is("--no-game-mode")) {
            out.game_mode = 0;
        } else if (is("--headless-opengl")) {
            out.headless = true;
            out.headless_opengl = true;
            out.launcher_skipped = true;
        } else if (is("--headless")) {
            out.headless = true;
            out.launcher_skipped = true;
        } else if (is("--hidden-window")) {
            out.hidden_window = true;
            out.launcher_skipped = true;
        } else if (is("--netplay")) {
            net.enabled = 1;
        } else if (has_arg && is("--net-slot")) {
            // Any netplay option that has its value turns netplay on, so --netplay itself is not
            // required beside it.
            net.enabled = 1;
            net.slot = command_line_number(argv[++i]);
        } else if (has_arg && is("--net-input-player")) {
            net.enabled = 1;
            net.input_player = command_line_number(argv[++i]);
        } else if (has_arg && is("--net-bind")) {
            net.enabled = 1;
            copy_address(net.bind, argv[++i]);
        } else if (has_arg && is("--net-peer")) {
            net.enabled = 1;
            copy_address(net.peer, argv[++i]);
        } else if (has_arg && is("--net-delay")) {
            net.enabled = 1;
            net.input_delay = command_line_number(argv[++i]);
        } else if (has_arg && is("--net-session-id")) {
            net.enabled = 1;
            net.session_id = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        } else if (is("--help") || is("-h")) {
            out.help = true;
        } else if (a[0] == '-') {
            // Unknown options are skipped.
        } else if (!out.bios_from_command_line) {
            out.bios = a;
            out.bios_from_command_line = true;
            out.bios_explicit = true;
        } else {
            std::fprintf(stderr, "kelvane: ignoring unexpected positional argument after BIOS selection: %s\n", a);
        }
    }
    // Runs after the loop and can only switch headless on; a false result leaves the command
    // line's choice alone.
    if (env_flag("PSX_HEADLESS", ENV_NONZERO, 0)) {
        out.headless = true;
        out.launcher_skipped = true;
    }
    if (env_flag("PSX_HIDDEN_WINDOW", ENV_NONZERO, 0)) out.hidden_window = true;
    if (!out.disc && regional_disc && regional_disc[0]) {
        // The text is copied so that `out.disc` does not depend on how long the caller keeps its
        // string. The reserve has room for this one extra entry.
        out.joined.push_back(regional_disc);
        out.disc = out.joined.back().c_str();
    }
}

}  // namespace Kelvane
