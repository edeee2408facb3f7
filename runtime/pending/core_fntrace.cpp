// Game-start services until the function trace is built: the game has not
// started unless a state load says so.
#include "runtime/core/fntrace.h"

static int s_game_started = 0;

extern "C" int fntrace_is_game_started(void) { return s_game_started; }
extern "C" int fntrace_restore_game_started(int flag) {
    s_game_started = flag ? 1 : 0;
    return s_game_started;
}
extern "C" void fntrace_maybe_mark_game_started(CPUState*, uint32_t) {}
