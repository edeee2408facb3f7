// Precise-geometry (PGXP) shadow.
#pragma once
#include <cstdint>

extern "C" {
// A DMA transfer or host store overwrote this RAM or scratchpad word.
void pgxp_invalidate_word(uint32_t address);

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

void pgxp_invalidate_all(void);
void pgxp_gte_op_end(uint32_t function);
void pgxp_gte_mvmva(const PgxpMvmvaOp* op);
void pgxp_gte_reg_written(uint32_t index, uint32_t value);
}
