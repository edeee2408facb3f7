// Guest-store services until the store filter is built.
#include "runtime/core/guest_store.h"

extern "C" void memory_clear_low_boot_scratch(void) {}
