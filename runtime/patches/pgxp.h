// Precise-geometry (PGXP) shadow: services the bus and the GPU decoder use.
#pragma once
#include <cstdint>

// Shadow of one guest word or register: the word's halves at 16.16 precision.
struct PGXPValue {
    int32_t x16;
    int32_t y16;
    uint16_t z;
    uint16_t flags;
    uint32_t value;
    uint32_t generation;
    float projection[4];
};
// A register's value as a real number, valid while the register still holds value.
struct PGXPScalar {
    double scalar;
    uint32_t value;
    uint32_t generation;
};
// The general registers' shadows as pgxp_gpr_shadows leaves them.
struct PgxpGprShadows {
    PGXPValue v[34];
    PGXPScalar s[34];
};
// A shadow detached from the store, for tools that save and restore single words.
struct PGXPWordShadow {
    uint32_t address;
    uint32_t value;
    uint32_t generation;
    uint32_t live;
    int32_t x16;
    int32_t y16;
    uint16_t z;
    uint16_t flags;
    float projection[4];
};
// The 27 counters, in the order the debug server prints them.
struct PgxpStats {
    uint64_t lookups, dataflow_hit, fallback_hit, native, value_mismatch, trunc_reject, tolerance_reject, depth_only,
        w_valid;
    uint64_t produced, swc2_stores, ppp_produced, ppp_window_fallback;
    uint64_t tri_precise, tri_mixed, tri_native;
    uint64_t rect_bypass, rect_partial;
    uint64_t nclip_precise, nclip_disagree, nclip_corrected;
    uint64_t word_lookups, word_hit, word_untracked, word_mismatch, word_partial, word_no_z;
};
struct PgxpStoreRingEntry {
    uint64_t sequence;
    uint32_t frame, pc, address, value;
    uint8_t opcode, reg, source_live, pad;
    uint16_t source_flags, dest_flags;
    int32_t x16, y16;
};
struct PgxpMissRingEntry {
    uint64_t sequence;
    uint32_t address, packet, shadow;
    uint8_t flags, live, reason, pad;  // reason: 1 untracked, 2 mismatch, 3 partial, 4 no_z
};
// One triangle drawn while geometry correction is on; per-vertex arrays are
// in the packet's vertex order.
struct PgxpTriDetail {
    uint64_t sequence;
    uint32_t frame;
    uint32_t packet;  // guest address of the command's first word, 0xFFFFFFFF unknown
    uint8_t opcode;
    uint8_t pass;     // 1 inside an extra render pass
    uint8_t result[3];
    uint8_t index[3];
    int16_t x[3], y[3];
    uint32_t word[3];
    int32_t x16[3], y16[3];
    uint16_t z[3];
};
// What main passes to the session arming, from the [video] settings.
struct PgxpSessionConfig {
    int32_t geometry_correction;
    int32_t perspective_texturing;
    int32_t cpu_mode;
    float tolerance;
    int32_t position_fallback;
    int32_t tolerance_set;
    int32_t position_fallback_set;
    int32_t preserve_projection;
    int32_t mod_only;
    int32_t netplay_active;
};
struct PgxpSessionResult {
    int32_t geometry, texture, cpu, culling;
};

extern "C" {
// Machine power-on: every shadow stale, switches and counters at their start values.
void pgxp_power_on_reset(void);
// PGXP on and not suppressed; every hook tests it first.
extern int32_t g_pgxp_active;
int pgxp_set_cpu_mode(int on);
int pgxp_cpu_mode(void);
void pgxp_set_tolerance(float t);
float pgxp_tolerance(void);
void pgxp_set_position_fallback(int on);
void pgxp_set_preserve_projection(int on);
void pgxp_set_culling(int on);
void pgxp_mod_request(int32_t on, int32_t cpu, int32_t cull);
int32_t pgxp_mod_requested(int32_t* cpu, int32_t* cull);
int32_t pgxp_mod_request_take(int32_t* cpu, int32_t* cull);
// Decides the session's switches from settings, a mod's request and PSX_* variables.
// report (optional) receives twelve int32 of how the decision was made.
void psx_pgxp_session_arm(PgxpSessionResult* result, const PgxpSessionConfig* cfg, int32_t* report);
void psx_pgxp_session_reset(void);
// Each general register's shadow and scalar (32 HI, 33 LO) as bytes that
// compare equal exactly when the shadows are the same: all zero for none of
// the current generation, generation 1 for one.
void pgxp_gpr_shadows(PgxpGprShadows* out);
// Copies the 27 counters (nothing for null).
void pgxp_get_stats(uint64_t* out27);
// space 0 memory, 1 general registers (32 HI, 33 LO), 2 GTE data registers; 1 when the shadow exists.
int pgxp_debug_shadow(int32_t space, uint32_t index, int32_t* live, uint32_t* value, uint32_t* flags, int32_t* x16,
                      int32_t* y16, uint32_t* z);
uint64_t pgxp_store_ring(const PgxpStoreRingEntry** ring, uint32_t* capacity);
// Stores go into the ring only while a reader may ask for it (the debug
// server, a tool): 0 leaves it as it stands, its sequence too. Power-on
// keeps the switch. Off at start.
void pgxp_store_ring_record(int on);
int pgxp_store_ring_recording(void);
void pgxp_set_trace_sources(const uint32_t* pc, const int32_t* frame);
int pgxp_capture_word_shadow(uint32_t address, uint32_t value, PGXPWordShadow* out);
int pgxp_restore_word_shadow(uint32_t address, uint32_t value, const PGXPWordShadow* rec);
int pgxp_restore_relocated_word_shadow(uint32_t address, uint32_t value, const PGXPWordShadow* rec);
int pgxp_get_gte_sxy(uint32_t slot, int32_t* x16, int32_t* y16);
int pgxp_load_projection(uint32_t address, uint32_t value, float* out_xyzw);
int pgxp_store_flagged_gte_sxy(uint32_t address, uint32_t reg, uint32_t reg_value, uint32_t stored_value);
// Test hooks.
int32_t pgxp_test_suppress_depth(void);
int32_t pgxp_test_active(void);
uint32_t pgxp_test_generation(void);
void pgxp_test_set_generation(uint32_t gen);
// The n-th RAM-store allocation from now fails (0 = never).
void pgxp_test_fail_allocation(int n);
void pgxp_test_seed_gte_sxy(uint32_t slot, uint32_t value, int32_t x16, int32_t y16, uint16_t z, int32_t live);
int pgxp_test_get_gte_sxy(uint32_t slot, uint32_t* value, int32_t* x16, int32_t* y16, uint16_t* z, int32_t* valid);
// Raw shadow of a guest word (null when the address has none), for tests and tools.
const PGXPValue* pgxp_test_word(uint32_t address);
const PGXPValue* pgxp_test_gpr(uint32_t index);
const PGXPScalar* pgxp_test_gpr_scalar(uint32_t index);
const PGXPValue* pgxp_test_gte(uint32_t index);
const PGXPScalar* pgxp_test_gte_scalar(uint32_t index);
int pgxp_checkpoint_depth(void);
// Writes a shadow in the current generation (word: 0 when the address has none).
int pgxp_test_seed_word(uint32_t address, const PGXPValue* v);
void pgxp_test_seed_gpr(uint32_t index, const PGXPValue* v);
// The shadow the general bitwise form makes of a bitwise word (AND, OR, XOR,
// NOR, ANDI, ORI, XORI) from its sources' shadows as they stand, none of the
// hook's shortcuts taken: what they must match.
PGXPValue pgxp_test_bitwise_general(uint32_t word, uint32_t result, uint32_t a, uint32_t b);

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
void pgxp_note_triangle_detail(const PgxpTriDetail* rec);
uint64_t pgxp_tri_ring(const PgxpTriDetail** ring, uint32_t* capacity);
uint64_t pgxp_word_miss_ring(const PgxpMissRingEntry** ring, uint32_t* capacity);
// Shadow-value updates after each interpreted instruction.
void psx_pgxp_alu(const uint32_t* regs, uint32_t word, uint32_t result, uint32_t a, uint32_t b);
// The registers in mask (bit n = register n) took results the ALU hook
// follows no value into: each gets the shadow that hook gives them then. The
// interpreter's blocks call it in place of that hook, before anything reads
// a shadow, with the registers still holding those results.
void psx_pgxp_regs_untracked(const uint32_t* regs, uint64_t mask);
// 1 when general register r, holding v, has a shadow with a precise half or a
// CPU-mode scalar for v: only then can an arithmetic step carry something.
// The same for registers that took bitwise results with no precise half
// carried in: each gets the empty shadow but for the halves of its value that
// are zero, which the ALU hook marks precise.
void psx_pgxp_regs_halves(const uint32_t* regs, uint64_t mask);
int psx_pgxp_reg_carries(uint32_t r, uint32_t v);
void psx_pgxp_muldiv(const uint32_t* regs, uint32_t word, uint32_t hi, uint32_t lo, uint32_t a, uint32_t b);
void psx_pgxp_load(const uint32_t* regs, uint32_t word, uint32_t address, uint32_t value);
void psx_pgxp_store(const uint32_t* regs, uint32_t word, uint32_t address, uint32_t value);
// The store hook for a source register whose shadow is (or, pending, would be)
// the empty one for its value, with no scalar: the register's shadow is not read.
void psx_pgxp_store_empty(uint32_t word, uint32_t address, uint32_t value);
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
