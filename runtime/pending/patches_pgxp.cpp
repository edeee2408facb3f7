// PGXP services until the patch layers are built: nothing is shadowed.
#include "runtime/patches/pgxp.h"

extern "C" void pgxp_invalidate_all(void) {}
extern "C" void pgxp_gte_op_end(uint32_t) {}
extern "C" void pgxp_gte_mvmva(const PgxpMvmvaOp*) {}
extern "C" void pgxp_gte_reg_written(uint32_t, uint32_t) {}
