// Boots the machine with the boot ROM, brings OpenGL up at 1x on the test
// window and sideloads a guest test program, ready to run.
#pragma once
#include <string>

#include "runtime/include/cpu_state.h"

// Empty on success, else what failed.
std::string gl_guest_boot(const char* program, void* window, CPUState* cpu);
