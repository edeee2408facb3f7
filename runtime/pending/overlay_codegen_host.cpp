// Codegen host until it is built: inactive; a relaunch request just ends the process.
#include "runtime/overlay/codegen_host.h"

#include <cstdlib>

extern "C" void kelvane_codegen_host_apply(void*, const CodegenHostConfig*) {}
extern "C" void kelvane_codegen_host_relaunch_or_exit(const char*) { std::exit(0); }
extern "C" void kelvane_codegen_host_forward_if_built(const CodegenHostConfig*, int, char**) {}
