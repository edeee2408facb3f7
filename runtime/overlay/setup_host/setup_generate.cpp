// The setup host's actions: Generate runs the SDK tool on the user's disc and
// follows its JSON progress lines; rebuild and FMV PGO write a helper script
// that waits for this process to exit, rebuilds and starts the new product.
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "runtime/host/host_process.h"
#include "runtime/overlay/codegen_host.h"
#include "runtime/overlay/setup_host/setup_entry.h"
#include "runtime/overlay/setup_host/setup_host.h"
#include "runtime/overlay/setup_host/setup_paths.h"

namespace fs = std::filesystem;
using namespace setup_paths;

// Runs the SDK tool for Generate and turns its output into progress and error text, or writes a
// shell script that rebuilds the product after this process has ended. Output chunks go through
// on_output into an OutputReader, which cuts them into lines for handle_progress_line and
// cli_tail_note; the tail supplies the reason if the tool fails. A successful Generate leaves a
// time stamp, which host_loop_breaker_note reads on a later start to notice a setup that keeps
// repeating. Generate and the rebuild both store the next program to start in g_last_relaunch_exe,
// and they need the g_setup fields filled by the offer.
char g_last_relaunch_exe[512] = {};

namespace {

// Size of one tail slot with its terminator, so 479 characters of text. slot_put writes up to this
// many bytes, so both arrays of CliTail must be at least this large.
constexpr size_t k_tail_slot = 480;
constexpr size_t k_line_max = 16383;
constexpr size_t k_command_max = 4095;
constexpr size_t k_temp_max = 259;
constexpr size_t k_helper_max = 1099;
constexpr size_t k_marker_max = 1199;
// Six hours in seconds (6 * 3600): the age up to which a Generate stamp still counts as recent.
constexpr long k_loop_window_s = 21600;
const char* const k_stamp = ".kelvane_last_generate";
const char* const k_no_python =
    "No usable Python. Install the portable toolchain step (includes CPython under python/), or set TOLVERN_PYTHON.";


// The string member `key` matched as "key":" with no blanks; a backslash makes
// the next character literal. Cut to `limit` characters; "" when absent.
std::string member(const char* line, const char* key, size_t limit) {
    const std::string needle = std::string("\"") + key + "\":\"";
    const char* at = std::strstr(line, needle.c_str());
    if (!at) return {};
    std::string out;
    for (const char* p = at + needle.size(); *p && *p != '"'; ++p) {
        // The p[1] test keeps a backslash at the very end of the line from moving p past the
        // terminator. An escaped quote is taken as text here and so does not end the value.
        if (*p == '\\' && p[1]) ++p;
        if (out.size() < limit) out += *p;
    }
    return out;
}

// Returns the number after "pct": as it stands, without clamping, so "pct":0.35 gives 0.35.
// Without the key or a number after it, as in "pct":null, the result is -1, which the progress
// callback takes as a message without a fraction.
float pct_of(const char* line) {
    const char* at = std::strstr(line, "\"pct\":");
    if (!at) return -1.0f;
    // 6 is the length of the matched text "pct": with its quotes and colon.
    const char* p = at + 6;
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(p, &end);
    return end == p ? -1.0f : value;
}

void slot_put(char* slot, const std::string& text) { std::snprintf(slot, k_tail_slot, "%s", text.c_str()); }

// The temporary folder as this system names it: $TMPDIR, else "/tmp".
std::string temp_folder() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// The stream of the SDK tool cut into lines for the progress and the tail.
struct OutputReader {
    std::string line;
    bool cut = false;
    // Starts zeroed, so an empty error slot after the run means that no line looked like an error.
    CliTail tail{};
    // This and user have no initial value; the caller sets both before the first chunk arrives.
    SetupProgressFn progress;
    void* user;
    // Hands one complete line to the progress and to the tail, then empties the buffer for the
    // next. The caller also uses it for a last line that ended without a newline.
    void finish_line() {
        handle_progress_line(line.c_str(), progress, user);
        cli_tail_note(&tail, line.c_str());
        line.clear();
        cut = false;
    }
};

// Chunks may end anywhere, so an unfinished line waits in the reader: {"event": in one call and
// "log"} plus a newline in the next become a single line. Carriage returns are dropped, which
// makes CRLF and LF output the same.
void on_output(const char* data, size_t length, void* user) {
    auto* r = static_cast<OutputReader*>(user);
    for (size_t i = 0; i < length; ++i) {
        const char c = data[i];
        if (c == '\n') {
            r->finish_line();
        } else if (c != '\r') {
            // Characters beyond k_line_max are discarded until the newline, which bounds the
            // memory one endless line can take.
            if (r->line.size() < k_line_max)
                r->line += c;
            else
                r->cut = true;
        }
    }
}

// A value inside single quotes for sh: nothing in it is ever interpreted.
std::string sh_quote(const std::string& value) {
    std::string out = "'";
    for (char c : value) {
        // A single quote cannot be escaped inside single quotes, so the string is closed, an
        // escaped quote added and the string reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

void record_relaunch(const char* path) {
    // A target longer than the record holds would start something else: none then.
    const size_t n = path ? std::strlen(path) : 0;
    // The terminator needs a place too: 511 characters fit, 512 clear the record. A null path also
    // records the empty string.
    if (n >= sizeof g_last_relaunch_exe) {
        g_last_relaunch_exe[0] = '\0';
        return;
    }
    std::memcpy(g_last_relaunch_exe, path ? path : "", n + 1);
}

}  // namespace

// Acts on lines that start with "{" and leaves other output to the tail. The "result" event is
// handled before the progress test, because the toolchain directory has to be recorded even when
// nobody listens for progress.
void handle_progress_line(const char* line, SetupProgressFn progress, void* user) {
    if (!line || line[0] != '{') return;
    const std::string event = member(line, "event", 63);
    if (event == "result") {
        const std::string bin = member(line, "toolchain_bin", 1399);
        char found[k_setup_path_max];
        // Only a directory that resolves is taken over. The child environment gets its parent, so
        // a bin directory /x/tc/bin sets the variable to /x/tc.
        if (!bin.empty() && resolve_existing_dir(bin.c_str(), found, sizeof found)) {
            std::snprintf(g_setup.cli_toolchain_bin, sizeof g_setup.cli_toolchain_bin, "%s", found);
            set_child_env("KELVANE_TOOLCHAIN_DIR", parent_of(found));
        }
        return;
    }
    if (!progress) return;
    if (event == "phase") {
        const std::string message = member(line, "message", 239);
        const std::string phase = member(line, "phase", 63);
        const float pct = pct_of(line);
        // The message is preferred, then the phase name, else null, so a fraction can be reported
        // without text. The strings are locals: the callback must copy whatever it wants to keep.
        progress(user, pct, !message.empty() ? message.c_str() : !phase.empty() ? phase.c_str() : nullptr);
    } else if (event == "log" || event == "error") {
        const std::string message = member(line, "message", 239);
        if (!message.empty()) progress(user, -1.0f, message.c_str());
    }
}

// Keeps two texts: last holds the newest line worth showing, error the newest one that looks like
// a failure. Later matches overwrite earlier ones, and JSON lines without a message change
// neither.
void cli_tail_note(CliTail* tail, const char* line) {
    if (!tail || !line || !*line) return;
    std::string text;
    if (line[0] == '{') {
        text = member(line, "message", k_tail_slot - 1);
        if (text.empty()) return;
        slot_put(tail->last, text);
        // An error event is stored without a keyword test, since its message need not contain any
        // of the words below.
        if (std::strstr(line, "\"event\":\"error\"")) {
            slot_put(tail->error, text);
            return;
        }
    } else {
        text = line;
        if (text.size() > k_tail_slot - 1) text.resize(k_tail_slot - 1);
        slot_put(tail->last, text);
    }
    // The search is case-sensitive, so "rror" covers both Error and error, and "ailed" both Failed
    // and failed.
    for (const char* word : {"rror", "ailed", "FAILED", "Traceback", "fatal", "Fatal"})
        if (text.find(word) != std::string::npos) {
            slot_put(tail->error, text);
            break;
        }
}

// The error code form of remove is used so that a stamp that does not exist or cannot be deleted
// raises no exception.
void host_clear_generate_stamp() {
    if (!g_setup.project_root[0]) return;
    std::error_code ec;
    fs::remove(join(g_setup.project_root, k_stamp), ec);
}

// Returns a warning when a recent Generate succeeded but the sources are still missing, else null.
// The text is kept in g_setup.loop_breaker_note, so the pointer stays usable until the next call
// rewrites it.
const char* host_loop_breaker_note() {
    g_setup.loop_breaker_note[0] = '\0';
    if (!g_setup.project_root[0]) return nullptr;
    std::ifstream in(join(g_setup.project_root, k_stamp), std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return nullptr;
    if (line.size() > 63) line.resize(63);
    while (!line.empty() && std::strchr(" \t\r\n", line.back())) line.pop_back();
    char* end = nullptr;
    const long long stamp = std::strtoll(line.c_str(), &end, 10);
    const long long now = static_cast<long long>(std::time(nullptr));
    // Text without a number, a stamp from the future (the clock was set back) and one older than
    // the window are ignored. With a stamp of 1000, a time of 22600 still counts and 22601 no
    // longer does.
    if (end == line.c_str() || stamp <= 0 || stamp > now || now - stamp > k_loop_window_s) return nullptr;
    const bool dispatch_missing = !is_file(join(g_setup.project_root, game_dispatch()));
    const bool backends_missing = bios_backends_missing() != 0;
    if (!dispatch_missing && !backends_missing) return nullptr;
    std::string list;
    std::error_code ec;
    // The warning lists the dispatch files that do exist, so a differing name shows at once. If
    // the directory cannot be opened, ec ends the loop before its first pass and the list stays
    // empty.
    for (fs::directory_iterator it(join(g_setup.project_root, "generated"), ec), e; !ec && it != e; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The size test must come first: for a name shorter than the 11 characters of
        // "_dispatch.c" the unsigned subtraction would wrap around.
        if (name.size() < 11 || name.compare(name.size() - 11, 11, "_dispatch.c") != 0 || !is_file(it->path()))
            continue;
        const std::string next = list.empty() ? name : list + ", " + name;
        // Stops before the name that would take the list past 511 characters, so no file name is
        // cut in half.
        if (next.size() > 511) break;
        list = next;
    }
    if (list.empty()) list = "no *_dispatch.c at all";
    // The first three texts form the missing part: the dispatch name, the BIOS backends, or both
    // joined by " and ".
    std::snprintf(g_setup.loop_breaker_note, sizeof g_setup.loop_breaker_note,
                  "A Generate completed here recently, yet the launcher still cannot find %s%s%s. generated/ "
                  "contains: %s. Running Generate again will very likely loop \xE2\x80\x94 %s.",
                  dispatch_missing ? game_dispatch() : "", dispatch_missing && backends_missing ? " and " : "",
                  backends_missing ? "the BIOS backends under kelvane/generated/" : "", list.c_str(),
                  dispatch_missing
                      ? "please report this to the port maintainer: the project's boot-EXE names disagree"
                      : "Generate produced the game code but no BIOS backend, which normally means it had no "
                        "retail BIOS to work from. Select the PlayStation BIOS dump this port requires (named in "
                        "the README; it must be exactly 512 KB) in the launcher, then run Generate again");
    std::fprintf(stderr, "kelvane-codegen: %s\n", g_setup.loop_breaker_note);
    return g_setup.loop_breaker_note;
}

// Checks the folder first, then Python, then the BIOS, and only then runs the tool, so a simple
// problem is reported before any download or long run. On success the choices are saved, the stamp
// is written, out holds the disc path and the result is 1.
int host_prepare_generate(const char* disc, char* out, size_t out_size, char* err, size_t err_size,
                          SetupProgressFn progress, void* user) {
    if (!g_setup.ready) return failf(err, err_size, "Local codegen tools are not available.");
    if (!disc || !*disc) return failf(err, err_size, "No disc selected.");
    const std::string root = g_setup.project_root;
    const std::string temp = temp_folder();
    // rfind with position 0 is a prefix test: with /tmp as the temporary folder, a root of
    // /tmp/unzip/Game is refused. Both sides are lowered, so differences in case do not matter.
    if (temp.size() <= k_temp_max && lower(root).rfind(lower(temp), 0) == 0)
        return failf(err, err_size,
                    "This game is running from a temporary folder (%s), usually because the downloaded ZIP was "
                    "opened without extracting it. Extract the whole ZIP to a normal folder, then run the game from "
                    "there.",
                    root.c_str());
    const std::string probe = join(root, ".kelvane_write_probe");
    // Creating a real file shows whether the folder can be written to; the probe is closed and
    // deleted right away.
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f)
        return failf(err, err_size,
                    "The install folder is not writable: %s. Move the game folder somewhere writable (e.g. your "
                    "user folder) or fix its permissions, then retry.",
                    root.c_str());
    std::fclose(f);
    std::remove(probe.c_str());

    activate_toolchain_path();
    if (!find_python()) {
        // Mode 1 allows a download, and it is reached only when no Python was found. The path is
        // then activated again, because the search that follows has to see what was just
        // installed.
        if (!host_ensure_toolchain_with_progress(1, nullptr, err, err_size, progress, user)) return 0;
        activate_toolchain_path();
        if (!find_python()) return failf(err, err_size, "%s", k_no_python);
    }
    report(progress, user, 0.02f, "Starting kelvane generate\xE2\x80\xA6");
    host_update_disc_set(progress, user);

    char bios[k_setup_choice_max] = {};
    // A staged BIOS must exist or Generate stops here. Without an explicit choice one is looked
    // up. An explicit choice of none skips both branches and leaves bios empty, which means
    // OpenBIOS.
    if (g_setup.wizard_bios[0]) {
        if (!absolutize_existing_file(bios, sizeof bios, g_setup.wizard_bios))
            return failf(err, err_size, "Staged BIOS not found: %s", g_setup.wizard_bios);
        std::memcpy(g_setup.wizard_bios, bios, sizeof bios);
    } else if (!g_setup.wizard_bios_explicit) {
        resolve_bios_arg(bios, sizeof bios);
    }
    // Null leaves the saved BIOS choice alone, while an empty string stores "no retail BIOS". Null
    // is passed only if the user chose nothing and the lookup found nothing.
    host_persist_setup(nullptr, disc, g_setup.wizard_bios_explicit || bios[0] ? bios : nullptr);
    const bool with_bios = bios[0] && is_file(bios);
    std::fprintf(stderr, "kelvane-codegen: generate disc=%s bios=%s\n", disc, with_bios ? bios : "(OpenBIOS)");

    const std::string marker = last_component(game_dispatch());
    std::vector<std::string> argv = {g_setup.python, g_setup.cli_path, "generate", "--project-root", root,
                                     "--config", g_setup.game_toml, "--disc", disc};
    if (with_bios) argv.insert(argv.end(), {"--bios", bios});
    argv.insert(argv.end(), {"--gen-marker", marker, "--json-progress"});
    // The length the quoted command line would have keeps the same limit.
    size_t length = 0;
    // The 3 extra characters per argument are two quotes and a separating blank: "generate" counts
    // as 8 + 3 = 11.
    for (const std::string& a : argv) length += a.size() + 3;
    if (length > k_command_max) return failf(err, err_size, "Failed to spawn %s.", "kelvane generate");

    HostProcessRequest r;
    r.argv = argv;
    r.env = g_setup.toolchain_env;
    r.cwd = root;
    OutputReader reader;
    reader.progress = progress;
    reader.user = user;
    int status = 1;
    if (!host_process_run_output(r, 512, on_output, &reader, status))
        return failf(err, err_size, "Failed to spawn %s.", "kelvane generate");
    // Output may end without a newline, and this last piece is often the message that explains a
    // failure.
    if (!reader.line.empty()) reader.finish_line();

    if (status != 0) {
        // The last text that looked like an error explains more than the last line, which may be
        // ordinary output; that one is used only as a fallback.
        const char* note = reader.tail.error[0] ? reader.tail.error : reader.tail.last;
        // Exit code 3 gets its own message about the disc; any other failure names the code.
        if (status == 3)
            return note[0] ? failf(err, err_size, "Disc verification failed: %s", note)
                           : failf(err, err_size, "Disc verification failed (wrong dump).");
        return note[0] ? failf(err, err_size, "%s failed (exit %ld): %s", "kelvane generate", long(status), note)
                       : failf(err, err_size, "%s failed (exit %ld).", "kelvane generate", long(status));
    }
    // Written only after exit code 0, so a failed run never triggers the loop warning. If the
    // stamp cannot be written, Generate still succeeds and just that warning is lost.
    if (std::FILE* s = std::fopen(join(root, k_stamp).c_str(), "w")) {
        std::fprintf(s, "%lld\n", static_cast<long long>(std::time(nullptr)));
        std::fclose(s);
    }
    if (out && out_size) std::snprintf(out, out_size, "%s", disc);
    // Without a build directory the launcher relaunches the product as it is.
    if (g_setup.exe_path[0]) record_relaunch(g_setup.exe_path);
    report(progress, user, 1.0f, "Generate complete");
    return 1;
}

// Builds nothing itself: it checks the requirements, writes a script and records it as the
// relaunch target. The script works only after this process has exited, so the running product is
// not replaced while in use.
int host_rebuild_game_ex(const char* disc, int pgo, char* out, size_t out_size, char* err, size_t err_size,
                         SetupProgressFn progress, void* user) {
    // Reset before any check, so that a failure below cannot leave the relaunch treating its
    // target as a script.
    g_setup.relaunch_is_helper = false;
    if (!g_setup.ready || !g_setup.build_dir[0]) return failf(err, err_size, "CMake build environment is not available.");
    if (pgo) {
        if (kelvane_codegen_host_sources_missing(g_setup.config))
            return failf(err, err_size,
                        "Generated game C is missing \xE2\x80\x94 finish Generate & rebuild in the setup wizard first.");
        if (!disc || !is_file(disc)) return failf(err, err_size, "Select a playable disc image before optimizing FMV.");
    }
    if (!host_ensure_toolchain_with_progress(1, nullptr, err, err_size, progress, user)) return 0;
    activate_toolchain_path();
    if (!find_python()) return failf(err, err_size, "%s", k_no_python);
    report(progress, user, 0.4f,
           pgo ? "Scheduling Windows PGO optimize after exit\xE2\x80\xA6" : "Scheduling Windows rebuild after exit\xE2\x80\xA6");

    const std::string helper = join(g_setup.build_dir, "vivova_deferred_rebuild.sh");
    if (helper.size() > k_helper_max || !put(helper, g_setup.helper_path, sizeof g_setup.helper_path))
        return failf(err, err_size, "Failed to form helper path.");
    // The error code is not examined; the is_dir test below decides, whatever kept the directory
    // from being created.
    std::error_code ec;
    fs::create_directories(g_setup.build_dir, ec);
    if (!is_dir(g_setup.build_dir)) return failf(err, err_size, "Failed to create build dir: %s", g_setup.build_dir);

    std::string s = "#!/bin/sh\n";
    s += "# " + std::string(g_setup.display_name) + " - " + (pgo ? "PGO optimize" : "rebuilding") + "\n";
    // Emits NAME='value' lines. Paths enter the script through these quoted variables and are used
    // there as "$NAME", so blanks and quotes in them do no harm.
    const auto var = [&s](const char* name, const std::string& value) { s += std::string(name) + "=" + sh_quote(value) + "\n"; };
    // The script runs kill -0 on this id, which sends no signal and only tests whether the process
    // still exists.
    var("PARENT_PID", std::to_string(::getpid()));
    var("PYTHON", g_setup.python);
    var("CLI", g_setup.cli_path);
    var("ROOT", g_setup.project_root);
    var("CONFIG", g_setup.game_toml);
    var("BUILD_DIR", g_setup.build_dir);
    var("TARGET", g_setup.cmake_target);
    var("EXE_BASE", g_setup.exe_basename);
    var("EXE", g_setup.exe_path);
    var("DISPLAY_NAME", g_setup.display_name);
    const std::string marker = join(g_setup.project_root, game_dispatch());
    // A marker path that is too long is left out. The script reads it as ${GEN_MARKER:-} and then
    // skips the check for the generated code, just as it skips the PATH change without TC_BIN.
    if (marker.size() <= k_marker_max) var("GEN_MARKER", marker);
    if (pgo && disc && *disc) var("DISC", disc);
    if (g_setup.toolchain_bin[0]) var("TC_BIN", g_setup.toolchain_bin);
    s += "echo \"Waiting for $DISPLAY_NAME to exit...\"\n"
         "while kill -0 \"$PARENT_PID\" 2>/dev/null; do\n"
         "  sleep 1\n"
         "done\n"
         "echo \"Ensuring toolchain...\"\n"
         "cd \"$ROOT\" || exit 1\n"
         "if [ -n \"${TC_BIN:-}\" ]; then PATH=\"$TC_BIN:$PATH\"; export PATH; fi\n"
         "if ! \"$PYTHON\" \"$CLI\" ensure-toolchain --project-root \"$ROOT\"; then\n"
         "  echo\n"
         "  echo \"Toolchain missing. Download cmake-clang-v1 or set\"\n"
         "  echo \"TOLVERN_TOOLCHAIN_DIR / pass --toolchain-zip on rebuild.\"\n"
         "  exit 1\n"
         "fi\n";
    // Both variants end with the rebuild command as the last one, because the next part of the
    // script tests $?, its exit status. A command added between them would hide a failed build.
    if (pgo)
        s += "echo \"PGO optimize (instrument + train + rebuild)...\"\n"
             "\"$PYTHON\" \"$CLI\" rebuild --project-root \"$ROOT\" --config \"$CONFIG\" --build-dir \"$BUILD_DIR\" "
             "--target \"$TARGET\" --exe-basename \"$EXE_BASE\" --disc \"$DISC\" --force-pgo --pgo-video\n";
    else
        s += "echo \"Building...\"\n"
             "\"$PYTHON\" \"$CLI\" rebuild --project-root \"$ROOT\" --config \"$CONFIG\" --build-dir \"$BUILD_DIR\" "
             "--target \"$TARGET\" --exe-basename \"$EXE_BASE\" --no-pgo --prune-after build-intermediates\n";
    // The published name replaces EXE only if that file exists in the build directory. The marker
    // is checked before the start, since a product without its generated code would open the setup
    // again. exec lets the game take the place of the shell, so no waiting script is left behind.
    s += "if [ $? -ne 0 ]; then\n"
         "  echo\n"
         "  echo \"Build failed. Fix the errors above, then rebuild manually.\"\n"
         "  exit 1\n"
         "fi\n"
         "EXE_FINAL=$EXE\n"
         "PUBLISHED=\n"
         "if [ -f \"$BUILD_DIR/kelvane_exe_name-$TARGET.txt\" ]; then\n"
         "  IFS= read -r PUBLISHED < \"$BUILD_DIR/kelvane_exe_name-$TARGET.txt\"\n"
         "  PUBLISHED=$(printf '%s' \"$PUBLISHED\" | tr -d '\\r')\n"
         "fi\n"
         "if [ -n \"$PUBLISHED\" ] && [ -f \"$BUILD_DIR/$PUBLISHED\" ]; then EXE_FINAL=$BUILD_DIR/$PUBLISHED; fi\n"
         "if [ -n \"${GEN_MARKER:-}\" ] && [ ! -e \"$GEN_MARKER\" ]; then\n"
         "  echo\n"
         "  echo \"Build finished but the generated game code is missing:\"\n"
         "  echo \"   $GEN_MARKER\"\n"
         "  echo \"Launching now would reopen setup in a loop. Please report\"\n"
         "  echo \"this to the port maintainer: the boot-EXE name in\"\n"
         "  echo \"game.toml disagrees with GEN_MARKER in CMakeLists.txt.\"\n"
         "  exit 1\n"
         "fi\n"
         "if [ ! -f \"$EXE_FINAL\" ]; then\n"
         "  echo\n"
         "  echo \"Build finished but the game executable is missing:\"\n"
         "  echo \"   $EXE_FINAL\"\n"
         "  exit 1\n"
         "fi\n"
         "echo \"Starting $DISPLAY_NAME...\"\n"
         "cd \"$ROOT\" && exec \"$EXE_FINAL\" --launcher\n";

    std::FILE* f = std::fopen(helper.c_str(), "wb");
    if (!f) return failf(err, err_size, "Failed to write rebuild helper: %s", helper.c_str());
    const bool written = std::fwrite(s.data(), 1, s.size(), f) == s.size();
    // fwrite only fills a buffer, so a full disk may show up first in fclose; both results are
    // checked before the script is used.
    if (std::fclose(f) != 0 || !written) return failf(err, err_size, "Failed to write rebuild helper: %s", helper.c_str());
    // Set only once the script is completely written. The relaunch then starts it through /bin/sh,
    // so the file needs no execute permission.
    g_setup.relaunch_is_helper = true;
    record_relaunch(helper.c_str());
    if (out && out_size) std::snprintf(out, out_size, "%s", helper.c_str());
    report(progress, user, 1.0f,
           pgo ? "Exiting so Windows can run PGO train + rebuild\xE2\x80\xA6" : "Exiting so Windows can rebuild safely\xE2\x80\xA6");
    return 1;
}

// The disc is ignored, because a plain rebuild compiles code that was already generated; null and
// pgo 0 are passed on.
int host_rebuild_game(const char*, char* out, size_t out_size, char* err, size_t err_size, SetupProgressFn progress,
                      void* user) {
    return host_rebuild_game_ex(nullptr, 0, out, out_size, err, err_size, progress, user);
}

// Here the disc is passed on: it has to be an existing file, and the script hands it to the
// rebuild command as --disc.
int host_pgo_optimize(const char* disc, char* out, size_t out_size, char* err, size_t err_size,
                      SetupProgressFn progress, void* user) {
    return host_rebuild_game_ex(disc, 1, out, out_size, err, err_size, progress, user);
}
