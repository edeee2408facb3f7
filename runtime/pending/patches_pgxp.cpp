// PGXP services until precise geometry is built: there is no shadow to drop.
#include "runtime/patches/pgxp.h"

uint32_t g_psx_pgxp_config_gen = 0;
extern "C" int psx_pgxp_interp_live(void) { return 0; }
extern "C" void pgxp_invalidate_word(uint32_t) {}

extern "C" {
int pgxp_get_precise_vertex(uint32_t, uint32_t, int32_t, int32_t, int32_t*, int32_t*, uint16_t*) { return 0; }
int32_t pgxp_get_unclamped_depth(uint32_t, uint32_t) { return 0; }
int pgxp_probe_precise_vertex(uint32_t) { return 0; }
void pgxp_note_rect_bypass(int) {}
void pgxp_note_triangle(int) {}
void pgxp_note_triangle_detail(uint32_t, uint32_t, uint32_t) {}
}
extern "C" void psx_pgxp_alu(const uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t) {}
extern "C" void psx_pgxp_muldiv(const uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
extern "C" void psx_pgxp_load(const uint32_t*, uint32_t, uint32_t, uint32_t) {}
extern "C" void psx_pgxp_store(const uint32_t*, uint32_t, uint32_t, uint32_t) {}
extern "C" void psx_pgxp_cop2(const uint32_t*, uint32_t, uint32_t, uint32_t) {}
extern "C" void pgxp_invalidate_all(void) {}
extern "C" void pgxp_gte_op_end(uint32_t) {}
extern "C" void pgxp_gte_mvmva(const PgxpMvmvaOp*) {}
extern "C" void pgxp_gte_reg_written(uint32_t, uint32_t) {}

// Only the switch itself is kept so callers can be checked; nothing is tracked.
static int s_pgxp_enabled;
extern "C" void pgxp_set_enabled(int on) { s_pgxp_enabled = on != 0; }
extern "C" int pgxp_enabled(void) { return s_pgxp_enabled; }
extern "C" void pgxp_set_projection_tracking(int) {}
extern "C" int pgxp_projective_scope_begin(void) { return 1; }
extern "C" void pgxp_projective_scope_end(void) {}

// GTE precision services: nothing is shadowed, so nothing is precise. Position
// fallback answers its switch default.
extern "C" {
int pgxp_active(void) { return 0; }
int pgxp_projection_tracking(void) { return 0; }
int pgxp_position_fallback(void) { return 1; }
int pgxp_preserve_projection(void) { return 0; }
int pgxp_culling(void) { return 0; }
int pgxp_suppress_begin(void) { return 0; }
int pgxp_suppress_end(void) { return 0; }
int pgxp_checkpoint_begin(void) { return 0; }
int pgxp_checkpoint_rollback(void) { return 0; }
void pgxp_store_gte_reg(uint32_t, uint32_t) {}
int pgxp_load_precise_word(uint32_t, uint32_t, int32_t*, int32_t*, uint16_t*) { return 0; }
void pgxp_gte_push_sxy(int32_t, int32_t, uint16_t, uint32_t) {}
int pgxp_project_precise(int64_t, int64_t, int64_t, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t,
                         int64_t, int64_t, int32_t*, int32_t*) {
    return 0;
}
int pgxp_ppp_accept(int32_t, int32_t, uint32_t) { return 0; }
void pgxp_gte_mark_unclamped(uint32_t) {}
void pgxp_gte_set_projection(const float*) {}
int pgxp_get_gte_sxy_checked(uint32_t, uint32_t, int32_t, int32_t*, int32_t*) { return 0; }
int pgxp_get_gte_projection(uint32_t, uint32_t, float*) { return 0; }
int pgxp_gte_nclip_precise(const uint32_t*, int64_t*) { return 0; }
void pgxp_note_nclip(int, int) {}
}
