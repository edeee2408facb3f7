// PGXP services until precise geometry is built: there is no shadow to drop.
#include "runtime/patches/pgxp.h"

extern "C" void pgxp_invalidate_word(uint32_t) {}
