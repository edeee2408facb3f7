// Precise-geometry (PGXP) shadow.
#pragma once
#include <cstdint>

extern "C" {
// A DMA transfer or host store overwrote this RAM or scratchpad word.
void pgxp_invalidate_word(uint32_t address);
// Bumped whenever precise geometry is switched on or off.
extern uint32_t g_psx_pgxp_config_gen;
// Zero while the shadow-value updates below record nothing: the interpreter then skips them.
int psx_pgxp_interp_live(void);
// Shadow-value updates after each interpreted instruction.
void psx_pgxp_alu(const uint32_t* regs, uint32_t word, uint32_t result, uint32_t a, uint32_t b);
void psx_pgxp_muldiv(const uint32_t* regs, uint32_t word, uint32_t hi, uint32_t lo, uint32_t a, uint32_t b);
void psx_pgxp_load(const uint32_t* regs, uint32_t word, uint32_t address, uint32_t value);
void psx_pgxp_store(const uint32_t* regs, uint32_t word, uint32_t address, uint32_t value);
void psx_pgxp_cop2(const uint32_t* regs, uint32_t word, uint32_t value, uint32_t address);

// One MVMVA as the GTE ran it, for the precise recomputation.
struct PgxpMvmvaOp {
    int32_t matrix, vector, translation, shift;
    int16_t m[9];
    int16_t v[3];
    int64_t t[3];  // translation terms, already multiplied by 0x1000
    int32_t mac[3];
    int16_t ir[3];
    uint32_t flag;
};
// GTE command and register-move notices.
void pgxp_invalidate_all(void);
void pgxp_gte_op_end(uint32_t function);
void pgxp_gte_mvmva(const PgxpMvmvaOp* op);
void pgxp_gte_reg_written(uint32_t index, uint32_t value);
}
