// GPU diagnostics for the debug server, and the switches that decide whether
// precise geometry runs for the GPU's sake.
#include "runtime/gpu/core/gpu_diag.h"

#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/widescreen.h"

namespace {

// Keeps bounded records of VRAM transfers, shaded quads and correction counters, and holds the
// switches that turn precise geometry on. A transfer opens a record with its begin call, which
// sets a capture slot; the word calls then append to that slot. Uploads fill a list that stops
// when full, while transfers back to the CPU go round a ring. The getters copy fields out through
// optional pointers, and gpu_diag_power_on_reset clears records and switches together.
constexpr uint32_t k_a0_capacity = 128;
// Must stay a power of two, because ring slots are found by masking with capacity - 1.
constexpr uint32_t k_c0_capacity = 256;

struct A0Record {
    uint16_t x, y, w, h;
    uint32_t first[4];
    uint32_t words;
    uint32_t func, sp, ra, r17, r18, r4, r5;
    uint32_t frame;
    uint32_t stack[10];
};
// Holds while the fields pack without padding: 8 + 16 + 4 + 28 + 4 + 40 bytes.
static_assert(sizeof(A0Record) == 100);

struct C0Record {
    uint16_t x, y, w, h;
    uint32_t func, r29, r17;
    uint32_t first[4];
    uint32_t words;
    uint32_t frame;
};
static_assert(sizeof(C0Record) == 44);

struct GpuDiag {
    A0Record a0_history[k_a0_capacity];
    uint32_t a0_history_count;
    int32_t a0_capture_slot;  // record receiving data words, -1 none
    C0Record c0_history_fwd[k_c0_capacity];
    // Counts every transfer begun, overwritten ones included; its low eight bits give the next
    // slot.
    uint64_t c0_history_count_fwd;
    int32_t c0_capture_slot_fwd;
    int32_t sq_cap_armed;
    uint32_t sq_cap_count;
    GpuShadedQuad sq_cap_buf[GPU_SHADED_QUAD_CAPACITY];
    uint64_t texcorr[5];
    uint64_t native_wide_projection_vertices;
};
GpuDiag s_diag;

struct GpuSwitches {
    int texture_correction_enabled;
    int native_wide_projection_correction;
    int render_projective;
    int render_scope;  // the PGXP projective scope is open
};
GpuSwitches s_switch;

// Keeps the first four words but counts them all: a six-word transfer ends with words = 6 and
// first holding words 0 to 3.
void note_word(uint32_t* first, uint32_t* words, uint32_t word) {
    if (*words < 4) first[*words] = word;
    ++*words;
}

}  // namespace

extern "C" void gpu_diag_power_on_reset(void) {
    std::memset(&s_diag, 0, sizeof s_diag);
    // Zero is a valid slot, so after the memset both slots need -1 to mean that no record is open.
    s_diag.a0_capture_slot = -1;
    s_diag.c0_capture_slot_fwd = -1;
    s_switch = {};
}

// --- CPU-to-VRAM history: fills once, then stops recording ---

extern "C" void gpu_diag_a0_begin(int x, int y, int w, int h) {
    // Closes the previous upload before the capacity test; otherwise the words of upload 129 would
    // be added to record 127.
    s_diag.a0_capture_slot = -1;
    if (s_diag.a0_history_count >= k_a0_capacity) return;
    A0Record& r = s_diag.a0_history[s_diag.a0_history_count];
    r = {};
    r.x = uint16_t(x);
    r.y = uint16_t(y);
    r.w = uint16_t(w);
    r.h = uint16_t(h);
    r.func = g_debug_current_func_addr;
    r.frame = gpu_frame_number();
    // Without a CPU pointer the registers and stack words keep the zeros set above.
    if (const CPUState* cpu = debug_cpu_ptr) {
        r.sp = cpu->gpr[29];
        r.ra = cpu->gpr[31];
        r.r17 = cpu->gpr[17];
        r.r18 = cpu->gpr[18];
        r.r4 = cpu->gpr[4];
        r.r5 = cpu->gpr[5];
        // The masked address serves the bounds test alone; the reads use the full stack pointer.
        // The loop stops at the end of RAM: with 0x200000 bytes and base 0x1FFFF0, four words are
        // read and the other six stay zero.
        const uint32_t base = r.sp & g_psx_ram_mask & 0x7FFFFFu;
        for (uint32_t k = 0; k < 10 && base + 4 * (k + 1) <= g_psx_ram_size; ++k)
            r.stack[k] = psx_read_word(r.sp + 4 * k);
    }
    // There is no end hook for uploads, so the slot stays open until the next begin.
    s_diag.a0_capture_slot = int32_t(s_diag.a0_history_count++);
}

extern "C" void gpu_diag_a0_word(uint32_t word) {
    if (s_diag.a0_capture_slot < 0) return;
    A0Record& r = s_diag.a0_history[s_diag.a0_capture_slot];
    note_word(r.first, &r.words, word);
}

extern "C" uint32_t gpu_get_a0_count(void) { return s_diag.a0_history_count; }

extern "C" int gpu_get_a0_history(uint32_t i, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h,
                                  uint32_t* first_word, uint32_t* second_word, uint32_t* words) {
    // An index past the count returns 0 and leaves the outputs untouched.
    if (i >= s_diag.a0_history_count) return 0;
    const A0Record& r = s_diag.a0_history[i];
    if (x) *x = r.x;
    if (y) *y = r.y;
    if (w) *w = r.w;
    if (h) *h = r.h;
    if (first_word) *first_word = r.first[0];
    if (second_word) *second_word = r.first[1];
    if (words) *words = r.words;
    return 1;
}

extern "C" int gpu_get_a0_extra(uint32_t i, uint32_t* func, uint32_t* sp, uint32_t* ra, uint32_t* r17,
                                uint32_t* stack) {
    if (i >= s_diag.a0_history_count) return 0;
    const A0Record& r = s_diag.a0_history[i];
    if (func) *func = r.func;
    if (sp) *sp = r.sp;
    if (ra) *ra = r.ra;
    if (r17) *r17 = r.r17;
    // Copies all ten words, so the caller's buffer must hold 40 bytes.
    if (stack) std::memcpy(stack, r.stack, sizeof r.stack);
    return 1;
}

extern "C" int gpu_get_a0_src(uint32_t i, uint32_t* r18, uint32_t* r4, uint32_t* r5, uint32_t* frame) {
    if (i >= s_diag.a0_history_count) return 0;
    const A0Record& r = s_diag.a0_history[i];
    if (r18) *r18 = r.r18;
    if (r4) *r4 = r.r4;
    if (r5) *r5 = r.r5;
    if (frame) *frame = r.frame;
    return 1;
}

// --- VRAM-to-CPU history: a ring of the last 256 ---

extern "C" void gpu_diag_c0_begin(int x, int y, int w, int h) {
    // The count before the increment picks the slot: transfer 257 sees count 256, gets slot 0 and
    // overwrites the oldest record.
    const uint32_t slot = uint32_t(s_diag.c0_history_count_fwd & (k_c0_capacity - 1));
    C0Record& r = s_diag.c0_history_fwd[slot];
    r = {};
    r.x = uint16_t(x);
    r.y = uint16_t(y);
    r.w = uint16_t(w);
    r.h = uint16_t(h);
    r.func = g_debug_current_func_addr;
    if (const CPUState* cpu = debug_cpu_ptr) {
        r.r29 = cpu->gpr[29];
        r.r17 = cpu->gpr[17];
    }
    r.frame = gpu_frame_number();
    s_diag.c0_history_count_fwd++;
    s_diag.c0_capture_slot_fwd = int32_t(slot);
}

extern "C" void gpu_diag_c0_word(uint32_t word) {
    if (s_diag.c0_capture_slot_fwd < 0) return;
    C0Record& r = s_diag.c0_history_fwd[s_diag.c0_capture_slot_fwd];
    note_word(r.first, &r.words, word);
}

// Words that arrive after this are dropped until the next begin opens a slot.
extern "C" void gpu_diag_c0_end(void) { s_diag.c0_capture_slot_fwd = -1; }

extern "C" uint64_t gpu_get_c0_total(void) { return s_diag.c0_history_count_fwd; }

extern "C" uint32_t gpu_get_c0_count(void) {
    return s_diag.c0_history_count_fwd < k_c0_capacity ? uint32_t(s_diag.c0_history_count_fwd) : k_c0_capacity;
}

// Maps an oldest-first index to a ring slot. Up to 256 transfers the two are equal; after that the
// slot due to be written next is the oldest. With n = 300, index 0 gives slot 44 and index 255
// gives slot 43, the newest.
static const C0Record* c0_record(uint32_t i) {
    if (i >= gpu_get_c0_count()) return nullptr;
    const uint64_t n = s_diag.c0_history_count_fwd;
    return &s_diag.c0_history_fwd[n <= k_c0_capacity ? i : uint32_t((n + i) & (k_c0_capacity - 1))];
}

extern "C" int gpu_get_c0_history(uint32_t i, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h, uint32_t* func,
                                  uint32_t* r29, uint32_t* r17, uint32_t* first_word, uint32_t* second_word,
                                  uint32_t* words) {
    const C0Record* r = c0_record(i);
    if (!r) return 0;
    if (x) *x = r->x;
    if (y) *y = r->y;
    if (w) *w = r->w;
    if (h) *h = r->h;
    if (func) *func = r->func;
    if (r29) *r29 = r->r29;
    if (r17) *r17 = r->r17;
    if (first_word) *first_word = r->first[0];
    if (second_word) *second_word = r->first[1];
    if (words) *words = r->words;
    return 1;
}

extern "C" uint32_t gpu_get_c0_frame(uint32_t i) {
    const C0Record* r = c0_record(i);
    // An index out of range also gives 0, so a caller needs the count to tell it from a transfer
    // in frame 0.
    return r ? r->frame : 0;
}

// --- Shaded-quad capture ---

extern "C" void gpu_arm_shaded_quad_capture(void) {
    s_diag.sq_cap_armed = 1;
    // Arming again discards the quads captured before.
    s_diag.sq_cap_count = 0;
}

extern "C" void gpu_diag_sq_capture(const int32_t* xs, const int32_t* ys, const uint32_t* colours) {
    // Keeps the first 32 quads after arming and ignores later ones; this limit also bounds the
    // copy made by the getter.
    if (!s_diag.sq_cap_armed || s_diag.sq_cap_count >= GPU_SHADED_QUAD_CAPACITY) return;
    GpuShadedQuad& q = s_diag.sq_cap_buf[s_diag.sq_cap_count++];
    for (int i = 0; i < 4; ++i) {
        q.x[i] = xs[i];
        q.y[i] = ys[i];
        // Clears the top byte, leaving the 24-bit colour.
        q.colour[i] = colours[i] & 0xFFFFFFu;
    }
}

extern "C" uint32_t gpu_get_shaded_quad_capture(GpuShadedQuad* out) {
    s_diag.sq_cap_armed = 0;
    if (out) std::memcpy(out, s_diag.sq_cap_buf, s_diag.sq_cap_count * sizeof(GpuShadedQuad));
    // The count and buffer survive the call, so reading again returns the same quads until the
    // next arming. A null out still disarms and returns the count.
    return s_diag.sq_cap_count;
}

extern "C" uint16_t gpu_vram_peek(uint32_t x, uint32_t y) {
    // The arguments are unsigned, so a negative coordinate turns into a huge one and is rejected
    // here too.
    if (x >= 1024 || y >= 512) return 0;
    return gr_vram_read(int(x), int(y));
}

extern "C" void gpu_gp0_ring_set_frozen(int) {}
extern "C" uint64_t gpu_gp0_ring_total(void) { return 0; }
extern "C" uint32_t gpu_gp0_ring_capacity(void) { return 0; }
// Equals the length of Gp0RingEntry::w.
extern "C" uint32_t gpu_gp0_ring_max_words(void) { return 12; }
extern "C" uint32_t gpu_gp0_ring_dump_frame(uint32_t, Gp0RingEntry*, uint32_t) { return 0; }
extern "C" void gpu_gp0_ring_frame_span(uint64_t* first, uint64_t* last) {
    if (first) *first = 0;
    if (last) *last = 0;
}

// --- Switches ---

extern "C" void gpu_diag_texcorr_count(int which) {
    if (which >= 0 && which < 5) s_diag.texcorr[which]++;
}

extern "C" void gpu_diag_note_native_wide_projection_vertex(void) { s_diag.native_wide_projection_vertices++; }
extern "C" uint64_t gpu_native_wide_projection_vertices(void) { return s_diag.native_wide_projection_vertices; }

extern "C" void gpu_pgxp_rederive_enable(void) {
    // Any one of these users keeps PGXP on, so switching texture correction off does not take it
    // from the others. With none of them active, the native-wide projection flag decides alone.
    if (s_switch.texture_correction_enabled || gte_geometry_correction_enabled() || gpu_ws_precise_nclip_configured()) {
        pgxp_set_enabled(1);
        return;
    }
    pgxp_set_enabled(s_switch.native_wide_projection_correction);
}

extern "C" void gpu_texture_correction_set(int on) {
    s_switch.texture_correction_enabled = on != 0;
    gpu_pgxp_rederive_enable();
}

extern "C" int gpu_texture_correction_enabled(void) { return s_switch.texture_correction_enabled; }
// Comes from the software renderer's own count, not from s_diag, so the memset in
// gpu_diag_power_on_reset does not touch it.
extern "C" uint32_t gpu_texture_correction_hits(void) { return sw_perspective_triangle_count(); }

extern "C" void gpu_texture_correction_stats(uint64_t* calls, uint64_t* applied, uint64_t* disabled,
                                             uint64_t* no_source, uint64_t* no_depth) {
    // The order must match the indices that callers pass to gpu_diag_texcorr_count.
    uint64_t* out[5] = {calls, applied, disabled, no_source, no_depth};
    for (int i = 0; i < 5; ++i)
        if (out[i]) *out[i] = s_diag.texcorr[i];
}

extern "C" void gpu_set_native_wide_projection_correction(int on) {
    // Stores the flag only; gpu_pgxp_rederive_enable and psx_mod_set_render_projective pick it up
    // when they next run.
    s_switch.native_wide_projection_correction = on != 0;
}
extern "C" int gpu_native_wide_projection_correction(void) { return s_switch.native_wide_projection_correction; }

extern "C" void psx_mod_set_render_projective(int on) {
    s_switch.render_projective = on != 0;
    // Either feature needs tracking, so turning the render switch off leaves it running for
    // native-wide correction.
    pgxp_set_projection_tracking(s_switch.render_projective || s_switch.native_wide_projection_correction);
}

extern "C" int gpu_render_projective_begin(void) {
    // Having nothing to open counts as success; 0 is returned only when PGXP refuses the scope.
    // The scope is a flag, not a depth, so a single end closes it after repeated begins.
    if (!s_switch.render_projective || s_switch.render_scope) return 1;
    if (!pgxp_projective_scope_begin()) return 0;
    s_switch.render_scope = 1;
    return 1;
}

extern "C" void gpu_render_projective_end(void) {
    // Tests the scope, not the switch, so a scope still closes if the switch was turned off in
    // between.
    if (!s_switch.render_scope) return;
    pgxp_projective_scope_end();
    s_switch.render_scope = 0;
}

extern "C" int gpu_render_projective_enabled(void) {
    return g_psx_render_pass_active && s_switch.render_projective && s_switch.render_scope;
}

extern "C" int psx_mod_texture_banks_supported(void) {
    // The backend test comes first, so the entry table is consulted for backend 1 only.
    return gr_backend() == 1 && g_gpu_backend_entries->texture_banks_supported();
}
