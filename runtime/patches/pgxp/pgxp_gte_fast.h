// The PGXP switches a GTE command reads per projected vertex, inline: the
// calls behind pgxp_active() and the like cost more than the tests.
#pragma once
#include <cstdint>

#include "runtime/patches/pgxp/pgxp_fast.h"

namespace Kelvane {

// pgxp_active(), pgxp_preserve_projection() and pgxp_projection_tracking().
inline bool pgxp_gte_active(void) { return g_pgxp_active != 0; }
inline bool pgxp_gte_preserves_projection(void) { return g_pgxp.preserve_projection != 0; }
inline bool pgxp_gte_tracks_projection(void) { return g_pgxp.projection_tracking != 0; }

// While no projection is preserved or tracked, a projected vertex's precise
// step is its FIFO push (PGXP on) and its geometry-cache write (correction on).
inline bool pgxp_gte_projection_untouched(void) {
    return (g_pgxp.preserve_projection | g_pgxp.projection_tracking) == 0;
}

// The GTE registers' shadows and scalars (pgxp_gte.cpp's), which the
// interpreter's transfer steps read too.
extern PGXPValue g_gte[32];
extern PGXPScalar g_gte_s[32];
extern PGXPValue g_gtc[32];
extern PGXPScalar g_gtc_s[32];

}  // namespace Kelvane

// True when psx_pgxp_cop2's MFC2 of v from GTE data register rd leaves its
// register (not r0) the empty shadow for v with no scalar, which the caller
// may then write later as psx_pgxp_regs_untracked does: from a dead source
// with no scalar it may copy (a projection leaves MAC1..3 and SZ3 so).
inline bool psx_pgxp_mfc2_leaves_empty(uint32_t rd, uint32_t v) {
    using namespace Kelvane;
    return g_pgxp_active != 0 && !pgxp_live(g_gte[rd]) && !(g_pgxp.cpu_mode && pgxp_scalar_live(g_gte_s[rd], v));
}

// psx_pgxp_cop2's CTC2 of v from rt to control register rd in CPU mode from
// a live shadow made for v, inline; false (nothing changed) leaves it to the hook.
inline bool psx_pgxp_ctc2_copy(uint32_t rt, uint32_t rd, uint32_t v) {
    using namespace Kelvane;
    const PGXPValue& src = g_gpr[rt];
    if (!g_pgxp_active || !g_pgxp.cpu_mode || rt == 0 || !pgxp_live(src) || src.value != v) return false;
    g_gtc[rd] = src;
    if (pgxp_scalar_live(g_gpr_s[rt], v))
        g_gtc_s[rd] = g_gpr_s[rt];
    else
        g_gtc_s[rd].generation = 0;
    return true;
}

// psx_pgxp_cop2's MTC2 (ctrl false) or CTC2 (ctrl true) of v to rd from a
// register (not r0) that holds, or will once written hold, the empty shadow
// for v and no scalar for it: the register's shadow need not be out first.
// False, with nothing written, for an MTC2 to the SXY FIFO's mirrors (rd 14,
// 15), which the hook takes.
inline bool psx_pgxp_to_gte_empty(bool ctrl, uint32_t rd, uint32_t v) {
    using namespace Kelvane;
    if (!g_pgxp_active) return true;
    if (ctrl) {
        pgxp_put_empty(g_gtc[rd], g_gtc_s[rd], v);
        return true;
    }
    if ((rd | 1) == 15) return false;
    pgxp_put_empty(g_gte[rd], g_gte_s[rd], v);
    return true;
}

// psx_pgxp_cop2's MTC2 of v to data register rd from a register (not r0)
// whose shadow is of the kind c (psx_pgxp_put_class's) though not written
// yet: what its copy of that shadow and scalar leaves rd, the register's own
// left to be written. False, with nothing written, for the SXY FIFO's
// mirrors (rd 14, 15), which the hook takes.
inline bool psx_pgxp_mtc2_kind(uint32_t rd, uint32_t v, uint32_t c) {
    using namespace Kelvane;
    if ((rd | 1) == 15) return false;
    if (!g_pgxp_active) return true;
    const uint32_t gen = g_pgxp.gen;
    const uint64_t xy = pgxp_class_xy(v, c);
    put_shadow(g_gte[rd], uint32_t(xy), uint32_t(xy >> 32), c & 3u, v, gen);
    // IR1..3 keep a scalar only for the 16-bit values they hold whole (the kind's is v itself).
    if ((c & 4u) && rd - 8 <= 3 && g_pgxp.cpu_mode && v == uint32_t(int32_t(int16_t(v))))
        g_gte_s[rd] = {double(int32_t(v)), v, gen};
    else
        g_gte_s[rd].generation = 0;
    return true;
}
