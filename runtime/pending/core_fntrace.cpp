// Function trace until it is built: the game never counts as started.
#include "runtime/core/fntrace.h"

extern "C" void fntrace_maybe_mark_game_started(CPUState*, uint32_t) {}
