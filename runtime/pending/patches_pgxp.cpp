// PGXP services until precise geometry is built: there is no shadow to drop.
#include "runtime/patches/pgxp.h"

extern "C" void pgxp_invalidate_word(uint32_t) {}
extern "C" void psx_pgxp_alu(const uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t) {}
extern "C" void psx_pgxp_muldiv(const uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
extern "C" void psx_pgxp_load(const uint32_t*, uint32_t, uint32_t, uint32_t) {}
extern "C" void psx_pgxp_store(const uint32_t*, uint32_t, uint32_t, uint32_t) {}
extern "C" void psx_pgxp_cop2(const uint32_t*, uint32_t, uint32_t, uint32_t) {}
extern "C" void pgxp_invalidate_all(void) {}
extern "C" void pgxp_gte_op_end(uint32_t) {}
extern "C" void pgxp_gte_mvmva(const PgxpMvmvaOp*) {}
extern "C" void pgxp_gte_reg_written(uint32_t, uint32_t) {}
