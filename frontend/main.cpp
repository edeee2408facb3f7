/*
 * Passes the command line and the build identity to brightmoor_main, returning its result.
 */
#include "frontend/brightmoor_main.h"
#include "kelvane_build_identity.h"

#ifndef KELVANE_BUILD_IDENTITY
#error "the build generates KELVANE_BUILD_IDENTITY"
#endif

int main(int argc, char** argv) { return Kelvane::brightmoor_main(argc, argv, KELVANE_BUILD_IDENTITY); }
