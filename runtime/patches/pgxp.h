// Precise-geometry (PGXP) shadow: services the bus and the GPU decoder use.
#pragma once
#include <cstdint>

extern "C" {
// A DMA transfer or host store overwrote this RAM or scratchpad word.
void pgxp_invalidate_word(uint32_t address);
// Bumped whenever precise geometry is switched on or off.
extern uint32_t g_psx_pgxp_config_gen;
// Zero while the shadow-value updates below record nothing: the interpreter then skips them.
int psx_pgxp_interp_live(void);
// Precise 16.16 position and depth of a packet vertex word; nonzero when found.
int pgxp_get_precise_vertex(uint32_t addr, uint32_t word, int32_t x, int32_t y, int32_t* out_x16, int32_t* out_y16,
                            uint16_t* out_z);
// Depth before the GTE clamped it to 0xFFFF; <= 0 when unknown.
int32_t pgxp_get_unclamped_depth(uint32_t addr, uint32_t word);
// 2 when the vertex word at addr has a precise position.
int pgxp_probe_precise_vertex(uint32_t addr);
void pgxp_note_rect_bypass(int refused);
void pgxp_note_triangle(int precise_vertices);
void pgxp_note_triangle_detail(uint32_t frame, uint32_t source_addr, uint32_t opcode);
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
// Precise geometry on or off (for the GPU's texture and projection needs).
void pgxp_set_enabled(int on);
int pgxp_enabled(void);
void pgxp_set_projection_tracking(int on);
// Projective scope of a render pass: saves the PGXP mode; 0 when it cannot open.
int pgxp_projective_scope_begin(void);
void pgxp_projective_scope_end(void);
// GTE command and register-move notices.
void pgxp_invalidate_all(void);
void pgxp_gte_op_end(uint32_t function);
void pgxp_gte_mvmva(const PgxpMvmvaOp* op);
void pgxp_gte_reg_written(uint32_t index, uint32_t value);
// GTE precision services.
int pgxp_active(void);
int pgxp_projection_tracking(void);
int pgxp_position_fallback(void);
int pgxp_preserve_projection(void);
int pgxp_culling(void);
int pgxp_suppress_begin(void);
int pgxp_suppress_end(void);
int pgxp_checkpoint_begin(void);
int pgxp_checkpoint_rollback(void);
void pgxp_store_gte_reg(uint32_t address, uint32_t index);
int pgxp_load_precise_word(uint32_t address, uint32_t value, int32_t* out_x16, int32_t* out_y16, uint16_t* out_z);
void pgxp_gte_push_sxy(int32_t x16, int32_t y16, uint16_t z, uint32_t sxy);
int pgxp_project_precise(int64_t mac1, int64_t mac2, int64_t mac3, int32_t shift, int32_t ir1, int32_t ir2,
                         int32_t sz3, uint32_t h, int32_t ofx, int32_t ofy, int64_t num, int64_t den,
                         int32_t* out_x16, int32_t* out_y16);
int pgxp_ppp_accept(int32_t x16, int32_t y16, uint32_t sxy);
void pgxp_gte_mark_unclamped(uint32_t depth);
void pgxp_gte_set_projection(const float* xyzw);
int pgxp_get_gte_sxy_checked(uint32_t slot, uint32_t sxy, int32_t check, int32_t* out_x16, int32_t* out_y16);
int pgxp_get_gte_projection(uint32_t slot, uint32_t sxy, float* out_xyzw);
int pgxp_gte_nclip_precise(const uint32_t* sxy3, int64_t* out_area);
void pgxp_note_nclip(int disagreed, int applied);
}
