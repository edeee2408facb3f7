// Lookup of the game executable's compiled functions, the codegen-host
// self-check forwarder and the idle debugging interface.
#include <cstddef>

#include "runtime/core/memory/coherence.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/dispatch/vsync_hle.h"
#include "runtime/overlay/codegen_host.h"

// Finds the compiled function for a guest address and runs it or reports on it. An address becomes
// a word index into the text, the index gives a row number, and the row names the function and the
// code ranges that must be intact in RAM. Running and the native-ok queries share that path
// through compiled_row, while psx_game_is_function_entry stops before the RAM check. Lookups fetch
// the tables through psx_game_tables, so a replaced set counts from the next call.
static const PsxGameTables* s_game = nullptr;

// The coherence layer takes code ranges as {start, length} word pairs.
static_assert(sizeof(PsxCodeRange) == 2 * sizeof(uint32_t) && offsetof(PsxCodeRange, length) == 4);
static inline const uint32_t* range_words(const PsxCodeRange* r) { return reinterpret_cast<const uint32_t*>(r); }

const PsxGameTables* psx_game_tables(void) { return s_game ? s_game : &k_psx_game_tables; }
// Only the pointer is kept, so the tables must outlive their use here.
void psx_set_game_tables(const PsxGameTables* tables) { s_game = tables; }

// The compiled dispatch's lookup: the row for an aligned pc inside the game text, when
// every code range of the row is still intact in RAM.
static const PsxGameDispatchRow* compiled_row(uint32_t pc) {
    const PsxGameTables* g = psx_game_tables();
    if (pc & 3) return nullptr;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    if (phys < g->text_lo || phys > g->text_hi) return nullptr;
    // One index slot per instruction word: with text_lo at 0x10000, pc 0x80010008 gives word 2.
    const uint32_t word = (phys - g->text_lo) >> 2;
    if (!g->index || word >= g->index_count) return nullptr;
    const uint32_t row = g->index[word];
    // Row numbers start at 1, and 0 marks a word where no function begins.
    if (row == 0 || row > g->row_count || !g->rows) return nullptr;
    const PsxGameDispatchRow* r = &g->rows[row - 1];
    // The full address is compared, segment bits included, so the same code reached through
    // another segment has no row.
    if (r->address != pc) return nullptr;
    // first_range is bounded first, so the subtraction cannot wrap. With 10 ranges and first_range
    // 8, at most 2 are accepted.
    if (!g->ranges || r->first_range >= g->range_count || r->range_count > g->range_count - r->first_range)
        return nullptr;
    if (!dirty_ram_text_native_ok_ranges_from(range_words(&g->ranges[r->first_range]), r->range_count)) return nullptr;
    return r;
}

// Returns 0 before touching the CPU when no row fits, which leaves the caller free to try another
// way.
int psx_dispatch_game_compiled(CPUState* cpu, uint32_t pc) {
    const PsxGameDispatchRow* r = compiled_row(pc);
    if (!r || !r->fn) return 0;
    psx_check_interrupts_dispatch_entry(cpu, pc);
    // Set ahead of the vsync hook because a call the hook answers never reaches r->fn.
    cpu->pc = r->resume;
    if (psx_vsync_query_hle_try(cpu, pc)) return 1;
    r->fn(cpu);
    return 1;
}

int psx_game_text_native_ok(uint32_t pc) { return compiled_row(pc) != nullptr; }

int psx_game_text_native_ok_full(uint32_t pc) {
    const PsxGameDispatchRow* r = compiled_row(pc);
    if (!r) return 0;
    const PsxGameTables* g = psx_game_tables();
    // A second, separate range check on top of the one in compiled_row, which has already bounded
    // the row's ranges.
    return dirty_ram_text_native_ok_ranges(range_words(&g->ranges[r->first_range]), r->range_count);
}

// Answers from the tables alone, so the result stays 1 after the function's code in RAM has
// changed.
int psx_game_is_function_entry(uint32_t pc) {
    const PsxGameTables* g = psx_game_tables();
    if (pc & 3) return 0;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    if (phys < g->text_lo || phys > g->text_hi || !g->index) return 0;
    const uint32_t word = (phys - g->text_lo) >> 2;
    if (word >= g->index_count) return 0;
    const uint32_t row = g->index[word];
    return row != 0 && row <= g->row_count && g->rows && g->rows[row - 1].address == pc;
}

int psx_game_address_in_text(uint32_t address) {
    const PsxGameTables* g = psx_game_tables();
    // Works in whole 4 KiB pages: 0x80012FFC counts as page 0x12000, so addresses beside the text
    // in its first or last page match too.
    const uint32_t page = address & 0x1FFFFFFFu & ~0xFFFu;
    return page >= g->text_page_lo && page - g->text_page_lo < g->text_page_span;
}

void psx_game_codegen_forward_if_built(int argc, char** argv) {
    kelvane_codegen_host_forward_if_built(&kCodegenConfig, argc, argv);
}

uint32_t interp_init(void) { return 0; }
uint32_t interp_step(void) { return 0; }
uint32_t interp_run(void) { return 0; }
uint32_t interp_hit_breakpoint(void) { return 0; }
uint32_t interp_break_add(uint32_t) { return 0xFFFFFFFFu; }
uint32_t interp_break_remove(uint32_t) { return 0; }
uint32_t interp_break_clear_all(void) { return 0; }
uint32_t interp_trace_enable(uint32_t) { return 0; }
uint32_t interp_trace_count(void) { return 0; }
uint32_t interp_trace_get(uint32_t) { return 0; }
