// Shadow stores shared by the PGXP files; nothing outside runtime/patches/pgxp reads them.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/patches/pgxp.h"
#include "runtime/patches/pgxp/pgxp_fast.h"
#include "runtime/patches/pgxp/pgxp_gte_fast.h"

namespace Kelvane {

// The stores keep their own names, plain globals of the file group (the GTE
// registers' are declared in pgxp_gte_fast.h).

extern PgxpStats g_pgxp_stats;

// psx_pgxp_cop2 whatever the shadows hold: every transfer, load and store of
// COP2 as the hook made them before its quick forms.
void pgxp_cop2_whole(const uint32_t* regs, uint32_t w, uint32_t v, uint32_t addr);

// An entry about to be written while a checkpoint is open: logged first.
void pgxp_checkpoint_log_entry(PGXPValue* e);
// pgxp_ptr_w for an entry pgxp_ptr already found.
inline PGXPValue* pgxp_entry_w(PGXPValue* e) {
    if (g_pgxp_ck_depth > 0) [[unlikely]]
        pgxp_checkpoint_log_entry(e);
    return e;
}
// pgxp_ptr for an entry about to be written: logged first while a checkpoint is open.
inline PGXPValue* pgxp_ptr_w(uint32_t address) {
    PGXPValue* const e = pgxp_ptr(address);
    return e ? pgxp_entry_w(e) : nullptr;
}
// Checkpoint side of the generation wrap.
void pgxp_checkpoint_mark_lossy(void);
int pgxp_checkpoint_open(void);
void pgxp_checkpoint_power_on(void);
}  // namespace Kelvane
extern "C" void pgxp_gte_power_on(void);
namespace Kelvane {
void pgxp_checkpoint_log(PGXPValue* e, uint64_t bit);
// Sets g_pgxp_active and tells the interpreter gate when it changes.
void pgxp_set_active(int32_t on);
// Sets g_pgxp_ring.kept from the ring and its reader.
void pgxp_store_ring_gate(void);

// copy(src, v): a validated copy of a live source, else a shadow with nothing precise.
inline PGXPValue pgxp_copy(const PGXPValue& src, uint32_t v) {
    if (!pgxp_live(src)) return pgxp_invalid(v);
    PGXPValue r = src;
    pgxp_validate(r, v);
    return r;
}

}  // namespace Kelvane
