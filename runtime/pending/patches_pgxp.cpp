// PGXP services until precise geometry is built: there is no shadow to drop.
#include "runtime/patches/pgxp.h"

extern "C" void pgxp_note_triangle_detail(uint32_t, uint32_t, uint32_t) {}
