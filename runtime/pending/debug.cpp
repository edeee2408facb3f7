// Services of the debug server and diagnostics that are not built yet.
// psx_fatal_halt is real: it keeps the first message and ends the process
// (there is no debug server to keep serving).
#include "debug/fatal_halt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static PsxFatalHaltHook s_fatal_hook = nullptr;
static char s_fatal_message[1024];
static bool s_fatal_seen = false;

extern "C" void psx_fatal_halt_set_hook(PsxFatalHaltHook hook) { s_fatal_hook = hook; }

extern "C" const char* psx_fatal_halt_message(void) { return s_fatal_message; }

extern "C" [[noreturn]] void psx_fatal_halt(const char* message) {
    const char* text = message ? message : "(fatal)";
    if (!s_fatal_seen || s_fatal_hook) {
        s_fatal_seen = true;
        std::snprintf(s_fatal_message, sizeof s_fatal_message, "%s", text);
    }
    if (s_fatal_hook) {
        s_fatal_hook(text);
        std::abort();  // a hook that returns breaks the no-return contract
    }
    std::fprintf(stderr, "FATAL: %s\n", text);
    std::fflush(stderr);
    std::exit(1);
}
