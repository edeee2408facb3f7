// PGXP until it is built: off, records nothing.
#include "runtime/patches/pgxp.h"

extern "C" {
void psx_pgxp_alu(const uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void psx_pgxp_muldiv(const uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void psx_pgxp_load(const uint32_t*, uint32_t, uint32_t, uint32_t) {}
void psx_pgxp_store(const uint32_t*, uint32_t, uint32_t, uint32_t) {}
void psx_pgxp_cop2(const uint32_t*, uint32_t, uint32_t, uint32_t) {}
}
