// Codegen host until it is built: inactive. A relaunch cannot start anything,
// so it ends the process as a failed relaunch does (exit code 1).
#include "runtime/overlay/codegen_host.h"

#include <cstdlib>

extern "C" void kelvane_codegen_host_apply(void*, const CodegenHostConfig*) {}
extern "C" void kelvane_codegen_host_relaunch_or_exit(const char*) { std::exit(1); }
extern "C" void kelvane_codegen_host_forward_if_built(const CodegenHostConfig*, int, char**) {}
