// The debug server's command runner, fed one request line per input (cut at
// the first newline, as the server reads it). A reply is empty or whole
// lines, each handler's own; files a command writes land in the scratch folder.
#include <unistd.h>

#include <climits>
#include <string>

#include "debug/commands/run_control.h"
#include "debug/server/debug_server_core.h"
#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"

namespace {
// quit answers and stops the server as always, but the fuzzing process stays.
void quit_stays(const char*) {}
}  // namespace

extern "C" int fuzz_debug_request(const uint8_t* data, size_t size) {
    static const bool quit_seam = (debug_quit_set_exit_for_test(quit_stays), true);
    (void)quit_seam;
    std::string line(reinterpret_cast<const char*>(data), size);
    const size_t nl = line.find('\n');
    if (nl != std::string::npos) line.resize(nl);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 8191) return 0;  // the server refuses such a line before any command
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here)) return 0;
    if (chdir(Kelvane::fuzz_scratch_dir().c_str()) != 0) return 0;
    debug_server_execute_for_test(line.c_str());
    size_t len = 0;
    const std::string reply(debug_server_last_reply(&len), len);
    KELVANE_FUZZ_CHECK("debug_request", chdir(here) == 0);
    if (reply.empty()) return 0;
    KELVANE_FUZZ_CHECK("debug_request", reply.front() == '{');
    KELVANE_FUZZ_CHECK("debug_request", reply.back() == '\n');
    KELVANE_FUZZ_CHECK("debug_request", reply.find('\0') == std::string::npos);
    return 0;
}
