// GTE precision tracking until it is built: records nothing.
#include "runtime/core/gte_precision.h"

extern "C" void gte_precision_store_word(uint32_t, uint32_t) {}
