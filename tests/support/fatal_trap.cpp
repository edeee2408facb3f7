/*
 * While a FatalTrap lives, a fatal halt throws its message as FatalHalt, with null becoming an
 * empty text.
 */
#include "tests/support/fatal_trap.h"

#include "runtime/diag/hooks.h"

namespace kelvane_test {

static void throw_fatal(const char* message) { throw FatalHalt(message ? message : ""); }

FatalTrap::FatalTrap() { psx_fatal_halt_set_hook(&throw_fatal); }
FatalTrap::~FatalTrap() { psx_fatal_halt_set_hook(nullptr); }

}  // namespace kelvane_test
