// Decoded-block cache of the dirty-RAM run loop: guest code decoded once into
// compact operations, keyed by guest address and checked against the RAM words
// on every entry, so any write to the code (store, DMA, host) is seen.
#pragma once
#include <cstdint>

#include "runtime/core/memory/coherence.h"
#include "runtime/patches/widescreen.h"

extern "C" {

// Operation kinds. Simple kinds run inline; GENERIC goes through the full
// one-instruction step; TERM kinds end a block and are always its last step.
enum : uint8_t {
    INTERP_OP_GENERIC = 0,
    INTERP_OP_SLL, INTERP_OP_SRL, INTERP_OP_SRA, INTERP_OP_SLLV, INTERP_OP_SRLV, INTERP_OP_SRAV,
    INTERP_OP_ADDU, INTERP_OP_SUBU, INTERP_OP_AND, INTERP_OP_OR, INTERP_OP_XOR, INTERP_OP_NOR,
    INTERP_OP_SLT, INTERP_OP_SLTU,
    INTERP_OP_ADDIU, INTERP_OP_SLTI, INTERP_OP_SLTIU, INTERP_OP_ANDI, INTERP_OP_ORI, INTERP_OP_XORI,
    // An ADDIU at an activation-bias site, decided when the block was decoded:
    // the live activation margin is added (sa 1: subtracted) to its result.
    INTERP_OP_ADDIU_BIAS,
    // An SLTI or SLTIU at a compare site, decided the same way: sa names the
    // rule (psx_ws_compare_site_verdict), applied as the full step would
    // (the bare steps with the mode and constant primed before their run).
    INTERP_OP_SLTI_SITE,
    // An ALU step at a site whose rule reads live state or counts its hits
    // (ws_mode keeps the step's own kind, sa the rule: INTERP_WS_ALU_*): the
    // rule runs at each step, out of line, with the step's own tracking.
    INTERP_OP_ALU_SITE,
    INTERP_OP_LUI,
    INTERP_OP_LB, INTERP_OP_LBU, INTERP_OP_LH, INTERP_OP_LHU, INTERP_OP_LW,
    INTERP_OP_SB, INTERP_OP_SH, INTERP_OP_SW,
    // Transfers with a delay slot (the slot is the next decoded operation).
    INTERP_OP_BEQ, INTERP_OP_BNE, INTERP_OP_BLEZ, INTERP_OP_BGTZ,
    INTERP_OP_BLTZ, INTERP_OP_BGEZ, INTERP_OP_BLTZAL, INTERP_OP_BGEZAL, INTERP_OP_J, INTERP_OP_JR,
    // Ends the block, run by the full step (JAL, JALR, COP0, SYSCALL, BREAK).
    INTERP_OP_TERM,
};

enum : uint8_t {
    INTERP_OPF_CALLOUT = 1,  // may reach a hook owner's configuration: the loop re-reads the gates
    INTERP_OPF_STORE = 2,    // writes guest memory at rs + imm
    INTERP_OPF_MEM = 4,      // reads or writes guest memory at rs + imm
    // The two steps before it in the block are neither loads nor the block's
    // first: its credit commit finds the delay register empty and repeats the
    // one before it, so the lean runner skips it.
    INTERP_OPF_NOCOMMIT = 8,
    // A widescreen site: the step runs in full with the site's lookups (and
    // ends the block unless it is the last step or a delay slot).
    INTERP_OPF_SITE = 16,
    // A widescreen site on a load or branch whose rule was found when the
    // block was decoded (sa names it, ws_k its record's constant), or an SH
    // at a backdrop x site: the step runs inline and applies it (the bare
    // steps through INTERP_BARE_WS_*).
    INTERP_OPF_WSITE = 32,
    // A step whose kind a steady run that follows kinds follows: that run
    // marks its words as it begins (bare_steady_marks), and only such runs read it.
    INTERP_OPF_FOLLOW = 64,
    // A step whose kind a steady run of the scalar rule checks on each pass
    // (its verdict's guards, less those answered for the whole run): that
    // run marks its words as it begins (bare_steady_marks, steady_guards_asked),
    // and only such runs read it.
    INTERP_OPF_GUARD = 128,
};

// What an ALU step does to its destination's PGXP shadow while tracking.
enum : uint8_t {
    INTERP_PG_NONE = 0,   // writes no register (or r0)
    INTERP_PG_PLAIN = 1,  // a result no shadow follows into, in either mode
    INTERP_PG_ARITH = 2,  // the same unless CPU mode tracks the arithmetic
    INTERP_PG_TRACK = 3,  // moves or carries a tracked value: the hook runs
};

// A GENERIC step the lean runner takes itself: the multiply unit and the GTE's
// transfers and commands, with their interlocks (InterpOp::unit); the GTE's
// word loads and stores, which reach RAM or the scratchpad alone; then LWL
// and LWR, which hold no unit and time as an LW of their aligned word does,
// and SWL and SWR, which time as an SW (interp_unit_partial: no unit step's
// rules apply to them).
enum : uint8_t {
    INTERP_UNIT_NONE = 0,
    INTERP_UNIT_MFHI, INTERP_UNIT_MTHI, INTERP_UNIT_MFLO, INTERP_UNIT_MTLO,
    INTERP_UNIT_MULT, INTERP_UNIT_MULTU, INTERP_UNIT_DIV, INTERP_UNIT_DIVU,
    INTERP_UNIT_MFC2, INTERP_UNIT_CFC2, INTERP_UNIT_MTC2, INTERP_UNIT_CTC2, INTERP_UNIT_COP2,
    INTERP_UNIT_LWC2, INTERP_UNIT_SWC2,
    INTERP_UNIT_LWL, INTERP_UNIT_LWR, INTERP_UNIT_SWL, INTERP_UNIT_SWR,
};
constexpr bool interp_unit_partial(uint8_t u) { return u >= INTERP_UNIT_LWL; }
constexpr bool interp_unit_partial_load(uint8_t u) { return u == INTERP_UNIT_LWL || u == INTERP_UNIT_LWR; }
constexpr bool interp_unit_partial_store(uint8_t u) { return u >= INTERP_UNIT_SWL; }

// The longest the multiply unit's and the GTE's interlocks hold a step at the
// unscaled clock: a divide's latency, the dearest command's.
enum : uint32_t { INTERP_MULDIV_WAIT_MAX = 37, INTERP_GTE_WAIT_MAX = 43 };
// A unit's ready cycle further ahead of the count than a memo keys on.
enum : uint32_t { INTERP_UNIT_AHEAD_FAR = 0xFFFF };

// rs (1) or rt (2) is the register the step before in the block wrote.
enum : uint8_t { INTERP_BARE_FWD_RS = 1, INTERP_BARE_FWD_RT = 2 };
// Bare entries past the kinds': the canonical NOP, which changes nothing,
// the end of a whole run (the stop past a block's words), a JAL a whole run
// takes once its route is found local, and a unit step.
enum : uint8_t { INTERP_BARE_NOP = 4 * (INTERP_OP_TERM + 1), INTERP_BARE_END, INTERP_BARE_JAL, INTERP_BARE_UNIT };
// A whole memo's mark for a block whose transfer is a JAL (its route is
// asked before each whole run), and for a block cut short of a transfer,
// whose words end in a plain step falling into the next block (its exit
// makes no interrupt check and keeps the batch); any other is marked 1.
enum : uint8_t { INTERP_MEMO_WHOLE_CALL = 2, INTERP_MEMO_WHOLE_FALL = 3 };
// The bare entries of INTERP_OPF_WSITE loads and branches (plus
// INTERP_BARE_FWD_*); of a JALR (a whole run's last step, its ring and route
// asked as it runs); then loads and branches whose rule reads live state or
// counts its hits (INTERP_WS_LIVE in sa): that rule runs out of line; then
// an SH at a backdrop x site; then an LWC2 or SWC2.
enum : uint8_t {
    INTERP_BARE_WS_LOAD = INTERP_BARE_UNIT + 1, INTERP_BARE_WS_BRANCH = INTERP_BARE_WS_LOAD + 4,
    INTERP_BARE_JALR = INTERP_BARE_WS_BRANCH + 4, INTERP_BARE_WS_LOAD_LIVE = INTERP_BARE_JALR + 1,
    INTERP_BARE_WS_BRANCH_LIVE = INTERP_BARE_WS_LOAD_LIVE + 4, INTERP_BARE_WS_STORE = INTERP_BARE_WS_BRANCH_LIVE + 4,
    INTERP_BARE_GTE_MEMORY = INTERP_BARE_WS_STORE + 4,
    INTERP_BARE_LWL = INTERP_BARE_GTE_MEMORY + 1, INTERP_BARE_LWR = INTERP_BARE_LWL + 1,
    // The multiply unit's steps by their kind (a plain links' run takes each
    // with no dispatch on the unit; the other runs as any other unit step).
    INTERP_BARE_HILO = INTERP_BARE_LWR + 1, INTERP_BARE_MULT = INTERP_BARE_HILO + 1,
    INTERP_BARE_DIV = INTERP_BARE_MULT + 1,
    // An SWL or SWR.
    INTERP_BARE_SWLR = INTERP_BARE_DIV + 1,
    // The copies among the register steps (an ADDU or OR with r0, a SUBU of
    // r0, an ADDIU of 0), four entries a kind in the order of
    // interp_bare_move_kind: a tracked run takes a copy's shadow with no
    // test of its class, and the other steps of those kinds are all sums or
    // bitwise ones (an untracked run takes both alike).
    INTERP_BARE_MOVE = INTERP_BARE_SWLR + 1,
    INTERP_BARE_MOVE_END = INTERP_BARE_MOVE + 16,
    // The register steps whose result's tracked kind nothing reads, four
    // entries a kind in the order of interp_bare_dead_kind (not copies):
    // before any step that could stop a run or read a shadow, a later
    // register step of the block writes the register, reading it at most
    // through such steps or a plain one (INTERP_PG_PLAIN), whose result
    // takes its kind from its class. A tracked CPU-mode run of rings, of
    // legs or of linked memos writes only their values, the kinds they would
    // note dying unread, and their scalars too (the later write's kind writes
    // its own, or none, as it goes out); the other runs take them as their
    // kinds' own entries.
    INTERP_BARE_DEAD = INTERP_BARE_MOVE_END,
    INTERP_BARE_DEAD_END = INTERP_BARE_DEAD + 28,
    // An ADDIU of r0 (a constant): it reads no register, and r0's empty kind
    // gives its result the empty kind in either mode, so a tracked run
    // writes that kind with no look at its source.
    INTERP_BARE_CONST = INTERP_BARE_DEAD_END,
    // A load or store a memo recorded at a device register (InterpCreditMemo::devs):
    // the bare run makes it there at its recorded count, or stops.
    INTERP_BARE_DEVICE = INTERP_BARE_CONST + 1,
    // A plain SW whose source a later SW of the block stores again, no step
    // between them writing it (mark_sw_again), and those later SWs: a
    // tracked CPU-mode run keeps the first one's shadow and writes it again
    // at the others, whose value and kind are the same.
    INTERP_BARE_SW_KEEP = INTERP_BARE_DEVICE + 1,
    INTERP_BARE_SW_AGAIN = INTERP_BARE_SW_KEEP + 1,
    // A two-register AND's or OR's guard of a paired form (INTERP_GFORM_PAIR),
    // four entries a kind as the kind's own (interp_bare_pair_of): a
    // self-loop's scalar run asks it apart; every other run takes the own
    // entries. The slots are BLTZAL's and BGEZAL's, which no bare run takes
    // (they stop through kind 0's entries).
    INTERP_BARE_PAIR = 4 * INTERP_OP_BLTZAL,
    INTERP_BARE_PAIR_END = INTERP_BARE_PAIR + 8,
    // An ADDIU's guard of a form of its own (INTERP_GFORM_PAIR with an
    // ADDIU), four entries as the ADDIU's own: as INTERP_BARE_PAIR's. The
    // slots are INTERP_OP_TERM's, whose steps that are neither JAL nor JALR
    // stop through kind 0's entries.
    INTERP_BARE_ADDIU_GUARD = 4 * INTERP_OP_TERM,
};
// A guard's form (InterpOp::gform) whose test takes its sources' halves and
// its result's kind from its low six bits (LeanTrack::steady_guard_pair_holds).
// An ADDIU's (LeanTrack::steady_addiu_holds) asks its range where it has
// INTERP_GFORM_RANGE, else whether its high half stays its source's.
enum : uint8_t {
    INTERP_GFORM_PAIR = 0x40,
    INTERP_GFORM_RANGE = 0x20
};
// The kinds whose steps read no rt (INTERP_BARE_FWD_RT is never theirs).
constexpr bool interp_bare_no_rt(uint8_t k) {
    return (k >= INTERP_OP_ADDIU && k <= INTERP_OP_SLTI_SITE) || (k >= INTERP_OP_LUI && k <= INTERP_OP_LW);
}
// The entries no step takes: those from rt of such kinds but the half loads
// (theirs are their dead forms'), of an ADDIU's copy, guard and ANDI's dead form.
constexpr bool interp_bare_free(uint8_t b) {
    const uint32_t k = b / 4u;
    if (!(b & INTERP_BARE_FWD_RT)) return false;
    if (b < INTERP_BARE_NOP)
        return (interp_bare_no_rt(uint8_t(k)) && k != INTERP_OP_LH && k != INTERP_OP_LHU) || k == INTERP_OP_TERM;
    return (b >= INTERP_BARE_MOVE + 8u && b < INTERP_BARE_MOVE + 12u) ||
           (b >= INTERP_BARE_DEAD + 24u && b < INTERP_BARE_DEAD + 26u);
}
// The dead forms of an ADDU's and an OR's copies from the registers (a
// ring's, interp_ring_dead): ANDI's entries from rt, which it never reads.
constexpr uint8_t INTERP_BARE_DEAD_COPY = INTERP_BARE_DEAD + 26u;
constexpr bool interp_bare_dead_copy(uint8_t b) {
    return b == INTERP_BARE_DEAD_COPY || b == INTERP_BARE_DEAD_COPY + 1u;
}
static_assert(INTERP_BARE_MOVE % 4 == 0 && INTERP_BARE_DEAD % 4 == 0 && INTERP_BARE_ADDIU_GUARD == 4 * INTERP_OP_TERM);
constexpr bool interp_bare_paired(uint8_t b) {
    return (b >= INTERP_BARE_PAIR && b < INTERP_BARE_PAIR_END) ||
           (b >= INTERP_BARE_ADDIU_GUARD && b < INTERP_BARE_ADDIU_GUARD + 4);
}
// A paired entry's own one, and the reverse (b: an AND's, OR's or ADDIU's own entry).
constexpr uint8_t interp_bare_pair_own(uint8_t b) {
    if (b >= INTERP_BARE_ADDIU_GUARD) return uint8_t(4u * INTERP_OP_ADDIU + (b & 3u));
    return uint8_t(4u * (INTERP_OP_AND + (b - INTERP_BARE_PAIR) / 4u) + (b & 3u));
}
constexpr bool interp_bare_pairs(uint8_t b) {
    return (b >= 4u * INTERP_OP_AND && b < 4u * INTERP_OP_OR + 4u) || b / 4u == INTERP_OP_ADDIU;
}
constexpr uint8_t interp_bare_pair_of(uint8_t b) {
    if (b / 4u == INTERP_OP_ADDIU) return uint8_t(INTERP_BARE_ADDIU_GUARD + (b & 3u));
    return uint8_t(INTERP_BARE_PAIR + (b - 4u * INTERP_OP_AND));
}
static_assert(INTERP_OP_OR == INTERP_OP_AND + 1 && INTERP_OP_BGEZAL == INTERP_OP_BLTZAL + 1 &&
              INTERP_BARE_PAIR % 4 == 0);
constexpr uint8_t interp_bare_move_kind(uint32_t i) {
    return i == 0 ? INTERP_OP_ADDU : i == 1 ? INTERP_OP_SUBU : i == 2 ? INTERP_OP_ADDIU : INTERP_OP_OR;
}
// (The kinds of hash chains' shifts, sums and bitwise steps.)
constexpr uint8_t interp_bare_dead_kind(uint32_t i) {
    constexpr uint8_t k[7] = {INTERP_OP_SLL,  INTERP_OP_SRL, INTERP_OP_SRA, INTERP_OP_ADDU,
                              INTERP_OP_SUBU, INTERP_OP_XOR, INTERP_OP_ANDI};
    return i < 7 ? k[i] : uint8_t(0);
}
// Whether a bare entry is a register step's (a copy's, one of INTERP_BARE_DEAD's, a constant's or a paired
// guard's among them).
constexpr bool interp_bare_moved(uint8_t b) {
    return (b >= INTERP_BARE_MOVE && b <= INTERP_BARE_CONST) || interp_bare_paired(b);
}
// The class (INTERP_PG_*) every register step a bare entry of kind k takes
// has (move: one of INTERP_BARE_MOVE's), or -1 for a kind of no register
// step; a step of another class takes no such entry (steps into r0 take
// the NOP's).
constexpr int interp_bare_class(uint8_t k, bool move) {
    if (move) return INTERP_PG_TRACK;
    if (k >= INTERP_OP_SLL && k <= INTERP_OP_SRAV) return INTERP_PG_ARITH;
    if (k == INTERP_OP_ADDU || k == INTERP_OP_SUBU || k == INTERP_OP_ADDIU) return INTERP_PG_ARITH;
    if (k == INTERP_OP_SLT || k == INTERP_OP_SLTU || k == INTERP_OP_SLTI || k == INTERP_OP_SLTIU) return INTERP_PG_PLAIN;
    if ((k >= INTERP_OP_AND && k <= INTERP_OP_NOR) || (k >= INTERP_OP_ANDI && k <= INTERP_OP_XORI) ||
        k == INTERP_OP_LUI)
        return INTERP_PG_TRACK;
    return -1;
}
// An INTERP_OPF_WSITE rule (sa) with a part no prime can settle: a load's
// viewport-width record or plane site (PSX_WS_LOAD_VIEW, _PLANE), a
// branch's NCLIP record on top of its primed rule.
enum : uint8_t { INTERP_WS_LIVE = 0x80 };
// INTERP_OP_ALU_SITE rules: an aspect-cone record on SLTI or on an SLT its
// chain takes it to (ws_k, ws_c: the record's indexes); SLT or SLTU through
// their site chain, which leaves the plain result at a margin <= 0; an angle
// record or a signed-bound record on ADDIU, a signed-bound record on ORI or
// LUI; a screen-x LUI; a negated SUBU; an AND of a vertex fold; an ADDIU,
// ADDU or OR the automatic backdrop detection found (ws_c: its kind, and
// above the low byte the rule the step takes while the preload is off;
// ws_k: its magnitude).
enum : uint8_t {
    INTERP_WS_ALU_CONE = 1, INTERP_WS_ALU_SLT, INTERP_WS_ALU_ANGLE, INTERP_WS_ALU_SIGNED_ADDIU,
    INTERP_WS_ALU_SIGNED_ORI, INTERP_WS_ALU_SIGNED_LUI, INTERP_WS_ALU_SCREEN_X_LUI, INTERP_WS_ALU_NEGSUB,
    INTERP_WS_ALU_SXY, INTERP_WS_ALU_BACKDROP,
};
// A JALR: kind INTERP_OP_TERM (the other executors take the full step).
inline bool interp_op_is_jalr(uint32_t w) { return (w >> 26) == 0 && (w & 63) == 0x09; }

struct InterpOp {
    uint32_t word;
    uint32_t pc;   // guest address as entered
    uint32_t imm;  // extended immediate; absolute target for branches and J
    uint8_t kind;
    uint8_t rs, rt, rd;
    uint8_t sa;
    uint8_t flags;
    // The lean runner's bare entry: kind * 4 plus the INTERP_BARE_FWD_* bits.
    uint8_t bare;
    uint8_t clr[3];  // load-credit slots the credit step clears (0 = none)
    uint8_t lclr[3];  // the same for the lean runner, INTERP_LEAN_NO_SLOT for none
    uint8_t pg;       // INTERP_PG_* of an ALU kind
    uint8_t pdst;     // the register an ALU kind writes
    uint8_t step;     // its index in the block, which the memo's load bits go by
    // A site's rule as primed for the bare steps (PSX_WS_MODE_*, its
    // constant) and the record's constant the rule was decoded with.
    uint8_t ws_mode;
    uint8_t unit;  // INTERP_UNIT_* of a GENERIC step (NONE at a site)
    // A guard's form for the run that marked it (bare_steady_marks): read
    // with its flag, so a formless guard asks no word of its verdict.
    uint8_t gform;
    // A two-register bitwise step's: whether a tracked run of legs asks if
    // rs keeps both halves (LeanTrack::bits_post), as the step's last asks
    // found it. Only which tests run: each decides alike, so any value is exact.
    mutable uint8_t bits_rs;
    int32_t ws_c, ws_k;
};
// A step that stores into guest memory as a plain store does (SB to SW, SWL, SWR).
inline bool interp_op_stores(const InterpOp& o) {
    return (o.kind >= INTERP_OP_SB && o.kind <= INTERP_OP_SW) || interp_unit_partial_store(o.unit);
}
// A spare credit slot past the real ones (33) that the lean runner's absent touches write.
enum : uint8_t { INTERP_LEAN_NO_SLOT = 40 };

enum : uint32_t { INTERP_BLOCK_MAX_STEPS = 32, INTERP_BLOCK_TABLE_SIZE = 4096 };
// The most instruction-cache lines whose tags a block keeps beside its misses.
enum : uint32_t { INTERP_TAG_SEEN_LINES = 7 };
enum : uint16_t { INTERP_BLOCK_BACKDROP_SITE = 0x8000, INTERP_BLOCK_WHOLE_FALL = 2 };

// What the lean runner's credit and cycle bookkeeping did over a block, from
// one entry state: the bookkeeping is a pure function of that state and of
// which memory each load reached, so an entry in the same state with the
// same memory runs the steps bare and applies the recorded exit. `mid` is
// the state after the steps before the last, `out` after the whole block
// (its transfer and delay slot), recorded when the block allows it.
struct InterpBlock;
// A device register access a memo's steps made: the register (physical), the
// count it was made at from the entry's (the batch folded in), its step and
// the bus's wait for it (a load's, 0x80 on top while the waits are on, and
// INTERP_DEV_COUNTER for a read of a root counter's value).
struct InterpDevStep {
    uint32_t addr;
    uint16_t off;
    uint8_t step;
    uint8_t wait;
};
// (The bus's waits stay below 64 cycles.)
enum : uint32_t { INTERP_DEV_WAIT_CYCLES = 0x3F, INTERP_DEV_COUNTER = 0x40 };
enum : uint32_t { INTERP_MEMO_DEVS = 6 };
struct InterpCreditMemo {
    // Credit slots 0-31 (slot 32 goes in the key), then the scalar state
    // packed: credit slot, delay register, retired slot, slot 32, delay
    // credit (8 bits each), then batch and batch limit (12 bits each).
    alignas(16) uint8_t lc_in[32];
    alignas(16) uint8_t lc_mid[32];
    alignas(16) uint8_t lc_out[32];
    uint64_t key_in, key_mid, key_out;
    uint32_t cycles_mid, cycles_out;  // count added up to each point
    uint64_t ram;     // the loads that reached RAM (the rest the scratchpad), by word
    uint8_t valid;    // the entry state and `mid` are recorded
    uint8_t whole;    // `out` is recorded too (INTERP_MEMO_WHOLE_CALL: of a block ending in a JAL)
    uint8_t steady;   // `out` is the entry state but for the batch the transfer folds in
    uint8_t refused;  // a recording pass reached a device register it cannot replay: no memo
    uint32_t gen;     // stamped at each recording's start, never 0 once recorded
    // The block whose memo begins in the state this whole memo leaves (once
    // the transfer folds the batch in), as its memo stood at `link_gen`.
    const struct InterpBlock* link;
    uint32_t link_gen;
    // The lean epoch in which the block passed the chain's top and its memo
    // was found usual for a run of linked memos (0: not found since the memo
    // or its links last moved).
    uint32_t links_usual;
    // The link before the latest, kept as link was: a leaf returning to its
    // callers in turn, or a loop's branch after its exit, finds each memo
    // without a compare.
    const struct InterpBlock* link_alt;
    uint32_t link_alt_gen;
    // The links' key (the two stamps, in either order) at which the blocks
    // the links name were found to make no steady legs from here, or a run
    // of them left before a block's worth of transfers (0: none found).
    uint32_t nocycle_gen;
    // The links' key at which the last search from here found legs (0:
    // none): the next search goes straight to them.
    uint32_t cycle_gen;
    // What a whole run adds to the count once its transfer folds the batch
    // in (cycles_out and key_out's batch), made as `out` is recorded.
    uint32_t fold_out;
    // Where the recordings the two links name stood when last found among
    // their block's (its memo or a spare): a run of linked memos goes on
    // into the one a link names where it stands, with nothing copied, while
    // the stamp there is the link's.
    struct InterpCreditMemo* link_rec;
    struct InterpCreditMemo* link_alt_rec;
    // The steps before the last that reached a device register, by index
    // (none in a slot or a fall's last step): their accesses, in step order,
    // stand in ndev and devs.
    uint32_t dev;
    // Unit steps before the last or in a whole memo's delay slot (set at
    // decode): the memo also keys on how far the multiply unit's and the
    // GTE's ready cycles lie ahead of the count (md_in, gte_in), and its
    // exit sets those it moved (unit_set 1, 2) at md_off and gte_off from
    // the entry's count (`mid`; the *_out ones at `out`, its slot's step
    // among them); lat14 and lat10 name the multiplies, by step, that took
    // 14 and 10 cycles (the rest 7). It is never steady nor a cycle's leg,
    // and a link into it holds only where the ready cycles lie as its entry
    // found them.
    uint8_t units;
    uint8_t unit_set, unit_set_out;
    uint16_t md_in, gte_in;
    int32_t md_off, gte_off;
    int32_t md_off_out, gte_off_out;
    // How far ahead of the count the exit leaves the two ready cycles, as
    // a memo keys on them (md | gte << 16): set with `out`, from the entry's
    // key and the exit's offsets, which the count cancels out of.
    uint32_t units_key_out;
    uint64_t lat14, lat10;
    // By step, what each MFHI/MFLO and GTE step met: its unit's ready cycle
    // ahead of the count (clamped to INT8_MIN) and an MFHI/MFLO's credit slot's
    // credit; a bare run whose multiply takes another latency works out its
    // waits from them.
    int8_t unit_d[INTERP_BLOCK_MAX_STEPS];
    uint8_t unit_c[INTERP_BLOCK_MAX_STEPS];
    uint8_t ndev;
    InterpDevStep devs[INTERP_MEMO_DEVS];
};

// The recording a pass of a block whose words missed the instruction cache
// left (the lean runner's): the credit memo of the steps before the last,
// for an entry with the same words missing (`misses`, by word), whose
// charges it holds; where the pass took the transfer and its slot lean
// (`whole`: 1, or k_miss_whole_unit with a unit step in the slot), the exit
// after them too, with its fold and links out as a whole credit memo's (a
// run of linked memos goes on through it, never steady, never usual, no
// stamp: no link names it, the tags are tested at each transfer into it);
// md_off: where a slot's multiply or divide began from the entry's count
// (its latency on top: the unit's ready cycle).
struct InterpMissMemo : InterpCreditMemo {
    uint64_t misses;
    int32_t md_off;
    // The lean epoch in which a run of linked memos begun in it went on to
    // no other block (miss_links_start begins none there again).
    uint32_t start_none;
    // A unit step before the last (set at decode): a recording then also
    // keys on the units' ready cycles (`units`, as a memo's), and ends
    // before the transfer.
    uint8_t unit_steps;
    // Stamped at each recording's start, never 0 once recorded: a verdict
    // that names this recording as the one a transfer leaves holds while
    // it stands.
    uint32_t rec;
    // The last two recordings a run of linked memos went on from into this
    // one (`from`, as it stood at `stamp`: its gen, or a missing one's rec
    // with the top bit set) whose tests on the two recordings alone passed
    // in lean epoch `epoch` (the entry's key and credits against the exit,
    // this one's whole run): such a transfer asks only what moves.
    struct Pass {
        const InterpCreditMemo* from;
        uint32_t stamp, epoch;
    } pass[2];
};
inline uint32_t g_interp_miss_recs = 0;
// A missing block's recording begins afresh: its verdicts go with the old one.
inline void interp_miss_rec_begin(InterpMissMemo& mm) {
    mm.rec = ++g_interp_miss_recs ? g_interp_miss_recs : ++g_interp_miss_recs;
    mm.pass[0].epoch = mm.pass[1].epoch = 0;
}

// The tags a block's lines held when its misses were found, those misses,
// and what their refills left (InterpBlock's miss_words on), kept aside:
// laid out as the block's own, so that the two trade places by whole
// vectors (block_tags_trade).
struct InterpTagsAside {
    uint64_t words;
    uint32_t cycles;
    uint8_t lines;  // 0: none kept
    uint8_t after_ok, served_at, served_words;
    uint32_t refilled, lost;
    uint32_t seen[INTERP_TAG_SEEN_LINES][4];
    uint32_t after[INTERP_TAG_SEEN_LINES][4];
};

struct InterpBlock {
    uint32_t pc;     // guest address as entered (segment bits kept), 0 = empty
    uint32_t phys;   // masked physical address of the first word
    uint16_t steps;  // loop steps; a transfer's delay slot is not one
    uint16_t words;  // words covered (steps, plus the delay slot after a transfer)
    // The executed-word bits of the covered words: bitmap words and masks.
    uint32_t exec_at[2];
    uint32_t exec_mask[2];
    uint32_t chain_ok;  // lean chain epoch in which the block passed the loop's top (0 = none)
    // The same for a block whose words missed the instruction cache: it
    // passed every test but its tags, which each entry tests again.
    uint32_t miss_ok;
    uint32_t tags_gen;  // instruction-cache generation at which every word hit (0 = unchecked)
    // The words that missed (block_miss_words) as the tags stood at miss_gen (0 = unchecked).
    uint32_t miss_gen;
    // Its slot of links_self's kept verdicts (interp_op_slot of its ops),
    // made with its words. Here in a gap of the layout: a block's size moves
    // the slots every table keyed by ops finds.
    uint8_t kept_slot;
    // The block's last run as a steady self-loop through links_self fell
    // through on its first pass (outside CPU mode): the next entry runs that
    // pass as a usual block's in the links' run (links_go). In the same gap.
    uint8_t self_fell;
    // From miss_words to tag_after laid out as InterpTagsAside.
    uint64_t miss_words;
    uint32_t miss_cycles;
    // The number of lines whose tags tag_seen keeps (0: none kept yet, as
    // in a block decoded again; k_tags_none: none to keep).
    uint8_t tag_lines;
    // What the refills of those misses left from those tags (miss_refills):
    // the lines' tags, the lines refilled and those where a refill replaced
    // a valid word (by line from the first; tag_after_ok 0: unknown).
    uint8_t tag_after_ok;
    // The block after the block's run whose words all hit as tag_after
    // holds the lines (served_at: 1 + its first word's from the first
    // line's, 0 for none; served_words its words): a transfer into it there
    // asks no tag. Set while tag_after stands.
    uint8_t served_at, served_words;
    uint32_t tag_refilled, tag_lost;
    // The tags of the lines the block covers (by line, from its first word's)
    // as they stood when those misses were last found by asking them:
    // while the lines hold them again, so do the misses.
    uint32_t tag_seen[INTERP_TAG_SEEN_LINES][4];
    uint32_t tag_after[INTERP_TAG_SEEN_LINES][4];
    uint32_t settled;   // register-only and transfer operations: what the settled step speeds up
    // Every step before the last is register-only, a load or store or a unit
    // step the lean runner can take (the last step and a delay slot may be anything).
    uint32_t lean;
    // The last step is a branch or J that links nothing, a JAL or a JR, and
    // the delay slot a lean kind or a multiply-unit or GTE move: the credit
    // memo may cover the whole block (INTERP_BLOCK_WHOLE_FALL: the block is
    // cut short, its last step a lean kind).
    uint16_t memo_whole;
    // Steps at inline widescreen sites (bias, compare, ALU, INTERP_OPF_WSITE): the
    // lean runner reads the margin and primes their rules once before their
    // bare run (nothing a bare run does can move it). INTERP_BLOCK_BACKDROP_SITE
    // on top where one is a detected backdrop site.
    uint16_t bias_sites;
    // Most cycles the words from i on can charge, a load at its dearest
    // outside the device registers (a full step's own cost is checked by it).
    uint16_t cyc_max[INTERP_BLOCK_MAX_STEPS + 2];
    uint32_t word[INTERP_BLOCK_MAX_STEPS + 1];
    // One past the words a stop whose bare entry is INTERP_BARE_END: whole
    // bare runs dispatch to it rather than testing each step for the end.
    InterpOp ops[INTERP_BLOCK_MAX_STEPS + 2];
    // (These four fill the room the memo's alignment leaves after ops.)
    // Some step's site verdict came from the code around it (automatic
    // detection): the block is decoded again when the code generation moves.
    uint32_t site_auto;
    uint32_t site_code_gen;
    // 1 + the index of the block's first memory step, a load before its
    // last, when the block is a loop on itself whose other steps are
    // register-only, and any other memory steps loads of the same address (a
    // poll, when they read a device register); else 0.
    uint16_t poll;
    // The block is a loop on itself of register steps and loads (no poll, no
    // count): a plain run reads only RAM and the scratchpad, which nothing
    // else writes inside a steady budget, so once a pass ends as it began,
    // each pass to come does.
    uint8_t spins;
    uint8_t polls;  // a poll's loads
    // Steps whose device register reads the bound cyc_max took in (by index).
    uint32_t dev_seen;
    // A loop on itself with a count (a register whose only write is an ADDIU
    // onto itself by a constant): no pass ends as it began.
    uint8_t counts;
    // The plain settle test of a poll or spin (its first pass compared with
    // the state it began in) failed settle_misses times in a row: the next
    // settle_skip steady budgets run without it (interp_block_settle_due).
    uint8_t settle_misses;
    uint8_t settle_skip;
    // Entries in a row of links_self's CPU-mode runs of the block that its
    // kept verdict did not take, to k_links_kept_misses; past that, counts
    // on over the entries after them that do not ask (links_self_cpu).
    uint8_t kept_misses;
    // Stores among the words (SB, SH, SW steps): the idle note's samples
    // take a whole run's from it, and a part's from store_at (bit i: word i,
    // below 32: a part never reaches a full block's slot).
    uint32_t stores;
    uint32_t store_at;
    // The recording a search last went on into here (`back_rec`, as it
    // stood at back_rec_gen) from the exit of `back_from` (at back_gen): a
    // return to one of many callers, whose links name two, finds it again
    // with no compare while both stamps stand.
    const InterpCreditMemo* back_from;
    InterpCreditMemo* back_rec;
    uint32_t back_gen, back_rec_gen;
    InterpCreditMemo memo;
    InterpMissMemo miss;
    // The tags, misses and refills kept before the latest ones: code whose
    // branches go either way from pass to pass leaves a block's lines in
    // one of a few states, and the two trade places where these hold again.
    InterpTagsAside tags_aside;
};

// block_tags_trade trades these places as vectors (the offsets GCC gives a
// block, whose memos' bases leave it of no standard layout).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define INTERP_TAGS_ASIDE_AT(bf, af)                                                      \
    (__builtin_offsetof(InterpBlock, bf) - __builtin_offsetof(InterpBlock, miss_words) == \
     __builtin_offsetof(InterpTagsAside, af))
static_assert(INTERP_TAGS_ASIDE_AT(miss_cycles, cycles) && INTERP_TAGS_ASIDE_AT(tag_lines, lines) &&
              INTERP_TAGS_ASIDE_AT(tag_after_ok, after_ok) && INTERP_TAGS_ASIDE_AT(served_at, served_at) &&
              INTERP_TAGS_ASIDE_AT(served_words, served_words) && INTERP_TAGS_ASIDE_AT(tag_refilled, refilled) &&
              INTERP_TAGS_ASIDE_AT(tag_lost, lost) && INTERP_TAGS_ASIDE_AT(tag_seen, seen) &&
              INTERP_TAGS_ASIDE_AT(tag_after, after));
#undef INTERP_TAGS_ASIDE_AT
#pragma GCC diagnostic pop

struct InterpBlockStats {
    uint64_t builds;   // blocks decoded
    uint64_t entries;  // blocks entered by the run loop
    uint64_t stale;    // entries whose words no longer matched RAM
    uint64_t fast;     // entries that began with the settled (fast) step
    uint64_t lean;     // settled entries run by the lean runner
    uint64_t chained;  // of those, entered straight from the block before
    uint64_t quiet_reads;  // untimed device-register reads the lean runner made without leaving
    uint64_t quiet_stores; // drive register stores it made so
    uint64_t memo_runs;    // lean blocks whose steps ran bare on a recorded credit exit
    uint64_t memo_partial; // of the bare starts, those that met other memory part-way
    uint64_t memo_whole;   // bare runs that took the transfer and its delay slot too
    uint64_t poll_skips;   // passes of a quiet poll loop taken at once
    uint64_t cycle_kept;  // cycle searches answered by the legs the last search from the block found
    uint64_t cycle_cut;   // cycle searches' answers a run of their legs cut to the ring it went round
    uint64_t cycle_later;  // cycle searches that found none but until a block the epoch had yet to take is taken
    uint64_t cycle_stamped;     // of the kept answers, those taken on the moves count alone
    uint64_t cycle_stamp_wrong;  // of those, answers the whole check refused (asked in tests only)
    uint64_t cycle_idle_lifted;  // marks of no cycle the idle verdict's runs of legs left, lifted as a rest began
    uint64_t steady_passes;  // passes of a steady self-loop run back to back inside the bare steps
    uint64_t steady_at_once;  // of those, passes counted at once after one left its state as it found it
    uint64_t store_pairs;     // passes of a loop with stores counted at once after a pair that turned back
    uint64_t steady_pairs;    // plain polls' passes counted at once after a pair that turned every register back
    uint64_t pgxp_steady_passes;  // of those, passes whose PGXP tracking was steady (only the stores tracked)
    uint64_t pgxp_quiet_passes;   // of those, passes whose stores left their shadows as the pass before had
    uint64_t pgxp_quiet_stores;   // scalar self-loops' runs with stores not fixed some of whose stores went quiet
    uint64_t pgxp_repeat_runs;    // self-loop runs whose passes repeat the one before from their third (steady_repeat)
    uint64_t pgxp_repeat_looks;   // self-loops' passes recorded to be compared with the next (repeat_begin)
    uint64_t pgxp_blind_runs;     // steady self-loops' runs that made no kinds but at their stop (steady_blind_ok)
    uint64_t pgxp_steady_legs;    // transfers between a cycle's legs whose PGXP tracking was steady
    uint64_t pgxp_follow_legs;    // of those, transfers of runs that followed kinds their values decide
    uint64_t pgxp_follow_shorts;  // runs of legs left tracked: their followed runs ended by their first transfer
    uint64_t pgxp_count_arms;     // followed legs' counts whose ANDI left kind 3 (LEAN_COUNT_ARM)
    uint64_t pgxp_count_selfs;    // their verdicts' counts in a leg on itself, another leg's passed over
    uint64_t pgxp_follow_adds;    // followed runs of legs that took their ADDIUs of pointers inline (legs_adds)
    uint64_t pgxp_dead_runs;      // followed runs of legs whose registers dead at each leg's entry kept no kinds
    uint64_t pgxp_dead_outs;      // their stops inside a leg that made those kinds again (legs_dead_out)
    uint64_t pgxp_kind_dead_runs;  // followed runs of legs with steps whose kinds nothing read (legs_kind_dead_steps)
    uint64_t pgxp_self_dead_outs;  // a self-loop's ends and stops that made its dead steps' kinds again
    uint64_t pgxp_self_dead_exits;  // of its ends, those whose code past the loop writes some of those registers first
    uint64_t pgxp_left_runs;      // of those, runs whose stop made those kinds from the last leg that wrote them
    uint64_t pgxp_asked_loads;    // followed runs of legs whose loads through stepped bases asked their words' kinds
    uint64_t pgxp_asked_stops;    // of their loads, those whose word held another kind: the run stopped before it
    uint64_t pgxp_mixed_ran;      // stops of scalar runs of legs that took a mixed scalar from its leg's last run
    uint64_t pgxp_quiet_legs;     // legs whose stores went quiet in a steady run of legs, counted once a run
    uint64_t pgxp_ring_quiet_runs;  // rings' scalar runs whose fixed stores alone went quiet (ring_quiet_at)
    uint64_t pgxp_sw_kept;          // SWs whose shadow a tracked run kept for its block's later SWs of the source
    uint64_t pgxp_sw_images;      // registers whose word stores a followed run of legs wrote from a kept shadow
    uint64_t pgxp_follow_loads;   // loads of steady runs that took their words' shadows as they ran (steady_reloads)
    uint64_t pgxp_kept_counts;    // followed self-loops' runs that kept a count's kind back from its word (fwd_at)
    uint64_t pgxp_fraction_stores;  // SWs of a shift's fraction stored from its kind (k_kind_fraction)
    uint64_t pgxp_guards_held;    // guards of steady runs answered once for the whole run (steady_guards_asked)
    uint64_t pgxp_guards_known;   // steady runs whose guards the known bits of their sources answered (some)
    uint64_t pgxp_short_asks;     // self-loops' steady asks left out: their verdict's runs end soon (steady_ok_at)
    uint64_t pgxp_ptr_stored;     // self-loops' steady asks refused: a store meets a pointer's word (steady_ok_at)
    uint64_t pgxp_legs_asks;      // legs_steady_ok's asks by runs of legs
    uint64_t pgxp_legs_asks_cut;  // followed runs of legs' verdicts not asked again: no steps left to repay it
    uint64_t pgxp_steady_verdicts;  // steady_ok's verdicts on a block worked out afresh (none kept held)
    uint64_t pgxp_legs_verdicts;    // legs_steady_ok's verdicts on a run of legs worked out afresh (none kept held)
    uint64_t pgxp_apart_steps;      // tracked steps that read a source's halves and scalar apart by its kind
    uint64_t pgxp_apart_bare;       // the same steps a linked run made in its own code (apart_bare)
    uint64_t pgxp_hash_steps;       // tracked bitwise steps that took the hook's own form in their run (bitwise_own)
    uint64_t pgxp_ring_dead_marks;  // steps a ring's CPU-mode run takes dead past their legs' ends (ring_dead_mark)
    uint64_t pgxp_ring_dead_outs;   // its stops that made such steps' kinds again (ring_dead_out)
    uint64_t pgxp_ring_twice_asks;  // rings' pairs of laps asked where a lap alone was refused (ring_twice_ok)
    uint64_t pgxp_ring_twice_runs;  // and those run steady
    uint64_t pgxp_ring_last_stores;  // rings' stored runs whose stop writes some SWs' shadows (steady_last_stores)
    uint64_t pgxp_ring_unpaid;      // rings' scalar laps left tracked as dearer steady (ring_scalar_pays)
    uint64_t steady_self_rest;      // self-loops' budget runs stopped part-way into a pass whose rest ran on in place
    uint64_t steady_apart_kept;     // scalar verdicts' words' tests answered from the last one that held
    uint64_t pgxp_legs_kept;        // runs of legs' words' tests answered from the last one that held
    uint64_t steady_moved_kept;     // self-loops' words' tests with pointers answered from the last one that held
    uint64_t links_runs;  // runs of linked memos that took a transfer
    uint64_t links_self;  // steady self-loops a run of linked memos went through in place
    uint64_t links_self_first;  // entries into such loops whose first pass ran as a usual block's
    uint64_t links_self_rest;  // of those, passes a guard stopped whose rest was tracked in place
    uint64_t links_self_kept;  // of those, steady from their first pass on the verdict their last run held
    uint64_t links_self_unasked;  // of those, run with no ask of a kept verdict after many refused in a row
    uint64_t links_back_own;  // transfers of such runs back into their block's own memo without links_other
    uint64_t legs_self;   // loops on themselves a tracked run of legs took as a self-loop's run
    uint64_t legs_self_kept;     // of those, steady from their first pass on the verdict their last run held
    uint64_t legs_self_refused;  // of those with such a verdict, those whose kinds it was not made for
    uint64_t legs_self_later;    // of those, asked it again after a tracked pass (cycle_legs_self_run)
    uint64_t legs_self_slots;    // of those, whose last pass stopped at its slot, run on tracked there
    uint64_t links_falls;  // falls of a block cut short of a transfer such a run (or a ring's) took into the next memo
    uint64_t links_idle_falls;  // of those, taken with idle notes on
    uint64_t links_idle_selfs;  // passes of steady self-loops such runs took with idle notes observing each one
    uint64_t links_idle_unnoted;  // runs of such loops' first passes taken at once, unnoted (links_self_unnoted)
    uint64_t links_idle_first;  // entries whose first pass ran as a usual block's under them (links_self_observed)
    uint64_t linked;  // transfers from a whole memo straight into the next block's memo
    uint64_t memo_takes;  // earlier recordings taken back from the spares (at an entry or a link)
    // Transfers a run of linked memos made into an earlier recording where it stands among the spares (no copy).
    uint64_t memo_named;
    uint64_t missing;     // settled entries whose words missed the instruction cache
    uint64_t lean_missing;  // lean blocks run with their words' misses charged at each word
    uint64_t miss_memo_runs;  // of those, the steps before the last run bare on a missing pass's recording
    uint64_t miss_whole_runs;  // of those, the transfer and its slot run bare in the same run
    uint64_t links_missing;  // of those, run inside a run of linked memos, from the transfer into them on
    uint64_t links_idle_missing;  // of those, with idle notes on
    uint64_t links_miss_known;    // of those, on a verdict the recording kept for the one the run left
    uint64_t links_retakes;  // blocks known with their misses such a run took again once their words hit
    uint64_t links_notes_kept;  // of those, whose recording's note the loss of their line kept (no asking again)
    // Recordings whose note a new link stood over, the verdict of no cycle from them standing.
    uint64_t links_notes_relinked;
    // Searches that went on into the recording a search from the same one found there last (the
    // links and the note as they stood, no compare made).
    uint64_t links_back_found;
    // Blocks known with their misses such a run went into untaken, their words hitting on the lines of
    // the missing block before it, on the note their line's loss kept.
    uint64_t links_served;
    // Misses of a block found again from the tags its lines held when they were last asked, and
    // the refills after them made from what they left from those tags.
    uint64_t tags_seen, refills_again;
    uint64_t tags_aside;  // of the misses asked, those found from the tags kept aside
    uint64_t links_devices;  // device register accesses made from memos inside a run of linked memos
    uint64_t links_raised;   // such runs' bounds raised with a horizon a drive's write left behind
    uint64_t deadline_served;  // device deadlines the lean runner served at the charge that reached them
    uint64_t epochs_kept;  // chains that went on in the epoch the last chain left
    uint64_t settle_misses;  // plain settle tests whose pass went round and did not end as it began
    uint64_t settle_skips;   // steady budgets of a poll or spin run without the test after misses
    uint64_t cycle_more;     // runs of legs not in a ring that went on past a budget by what their legs added
    uint64_t cycle_long_moves;    // transfers of runs not in a ring of more legs than a verdict's tables hold
    uint64_t pgxp_guards_paired;  // guards verdicts gave a paired form (steady_guard_form)
    uint64_t pgxp_guards_addiu;   // ADDIUs' steps verdicts gave a form of their own, a range's among them
    uint64_t pgxp_once_never;     // verdicts whose once guards keep some that can never hold (asked every pass)
    uint64_t pgxp_mul_chains;     // multiply-by-constant chains tracked runs took whole (LeanTrack::mul_chain)
    uint64_t pgxp_mul_pairs;      // two interleaved ones tracked runs took whole step by step (LeanTrack::mul_pair)
    uint64_t pgxp_mul_pair_sums;  // the same, at once from their sums (LeanTrack::mul_pair_sum)
    uint64_t pgxp_mul_pair_halves;  // the same, a first source with no scalar (LeanTrack::mul_pair_halves)
    uint64_t pgxp_mul_casts;      // two interleaved int16 casts tracked runs took at once (LeanTrack::mul_pair)
    uint64_t pgxp_paired_runs;    // self-loops' runs of stores not fixed that asked paired guards by form (Paired)
    uint64_t pgxp_held_runs;      // self-loops' scalar runs whose every guard held as they began (Held)
    uint64_t pgxp_half_learnt;    // tracked SHs' sources the store held, asked their kind and found one
    uint64_t pgxp_web_runs;       // tracked runs of legs whose legs' dead webs wrote no kinds (legs_web_find)
    uint64_t pgxp_web_outs;       // their leaves of such a leg that made the webs' live kinds again (legs_web_out)
    uint64_t pgxp_unread_guards;  // self-loops' scalar verdicts that dropped guards no step reads the kind of
    uint64_t pgxp_window_ends;    // windows of scalar self-loops' runs that ended before their run (steady_window)
};
extern InterpBlockStats g_interp_block_stats;

// Whether a plain steady budget of a poll or spin tests its first pass for a
// fixed point. A loop whose passes keep moving would pay a pass alone and a
// compare on every budget for nothing: each failed test in a row doubles the
// budgets run without one (up to 255), and a test that settles starts again.
// The test only chooses how the same passes run, never what they do.
[[gnu::always_inline]] inline bool interp_block_settle_due(InterpBlock* b) {
    if (!b->settle_skip) [[likely]]
        return true;
    --b->settle_skip;
    ++g_interp_block_stats.settle_skips;
    return false;
}
inline void interp_block_settle_noted(InterpBlock* b, bool settled) {
    if (settled) {
        b->settle_misses = 0;
        return;
    }
    ++g_interp_block_stats.settle_misses;
    if (b->settle_misses < 8) ++b->settle_misses;
    b->settle_skip = uint8_t((1u << b->settle_misses) - 1u);
}
// Decodes so far, never reset: a verdict kept on a block's steps holds while
// it stands (nothing else rewrites a decoded step).
extern uint64_t g_interp_block_builds;
// A ring's leg whose CPU-mode run takes some of its steps as
// INTERP_BARE_DEAD's though the kinds they write outlive the leg: each
// such register is written again from the step `at` of the leg `until` on
// (before any stop or reader of its kind), and a run that stops before
// that makes those steps' kinds again (the steps, by bit).
// A copy among them whose register only the leg's own copy on the next lap
// writes again (far: that step, else 0xFF) is made at the later stops from
// the dead step it copies (sum) written into its register: where that sum's
// source src (of kind src_kind's proof, 1: an XORI of imm over a plain
// result, else plain) may be gone, from the copy's value less its other
// source inv, which no step writes.
struct InterpRingDead {
    uint64_t steps;
    uint8_t until, at;
    uint8_t far = 0xFF, sum, copy, src, inv, src_kind;
    uint16_t imm;
    // Registers a run's first lap reads before the ring writes them (32:
    // none): src, of src_kind's kind, and the XORI's source, of the empty one.
    uint8_t ent[2] = {32, 32};
};
// Those of a ring's n legs in its order (each leg's steps and their count).
void interp_ring_dead(const InterpOp* const* ops, const uint8_t* words, uint32_t n, struct InterpRingDead* out);

// The cache is on unless switched off (tests compare both ways).
void interp_block_cache_set_enabled(int on);
int interp_block_cache_enabled(void);
extern int g_interp_block_cache_on;

// The direct-mapped table (null until the first lookup), for the run loop's
// inline hit test.
extern InterpBlock* g_interp_block_table;
// A slot of a table of 1 << bits kept by decoded step: by its place in the
// block table, not its host address, so which blocks share a slot follows
// the guest's addresses alone and not where the host put the table.
inline uint32_t interp_op_slot(const void* op, unsigned bits) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(op) - reinterpret_cast<uintptr_t>(g_interp_block_table);
    return uint32_t((at >> 4) * 0x9E3779B97F4A7C15ull >> (64 - bits));
}
// Earlier recordings of each block's memo, for other entry states (a loop's
// top entered from several blocks, each leaving its own credits): by table
// index, made with the table, dropped when the block is decoded again. A
// recording swapped back in keeps its stamp, and its own links and cycle
// verdicts go with it: a stamp names one recording, whichever place it
// stands in, so the links naming it stand again once it is back.
enum : uint32_t { INTERP_MEMO_SPARES = 4 };
extern InterpCreditMemo (*g_interp_memo_spares)[INTERP_MEMO_SPARES];

// The block starting at pc (aligned, physical address in RAM at or above
// 0x10000), decoded or checked against RAM; null when its first instruction
// is not cacheable.
InterpBlock* interp_block_lookup(uint32_t pc);

// Forgets every block and the statistics; the on/off switch stays.
void interp_block_power_on_reset(void);

// Widescreen site tables (or, with automatic detection on, the code) the
// blocks were decoded against; a change forgets the blocks it touches.
extern uint32_t g_interp_site_gen_seen;
extern uint32_t g_interp_site_code_seen;
extern uint32_t g_interp_site_auto;  // automatic detection was on at the last sync
void interp_block_sites_sync(void);
// Run before using a decoded block.
inline void interp_block_sites_check(void) {
    if (g_psx_ws_site_gen != g_interp_site_gen_seen ||
        (g_interp_site_auto && g_dirty_ram_code_gen != g_interp_site_code_seen)) [[unlikely]]
        interp_block_sites_sync();
}

}  // extern "C"

// A count of the moves of anything a cycle search's kept answer rests on (a
// block's recording, its links, its take by the epoch, its decode): an
// answer checked whole at one count stands unchecked while the count does.
inline uint64_t g_interp_legs_gen = 1;
// Tests: a standing count still has the answer checked whole, and compared.
inline bool g_interp_legs_gen_verify = false;
inline void interp_legs_moved(void) { ++g_interp_legs_gen; }
// A count of a block's two links trading places (an exit that alternates):
// an answer whose legs' links each stand in the order it found them stands
// with it, and most trades are of blocks that are no leg.
inline uint64_t g_interp_legs_trades = 1;
inline void interp_legs_traded(void) { ++g_interp_legs_trades; }

// Two recordings exchanged in place, a vector's width at a time: std::swap's
// copy through a third (a hot cost where a block's entry states alternate).
// A block's recordings all have unit steps or none (set at decode); without
// them, or device steps, the part past `units` is never read and stays where it is.
inline void interp_memo_swap(InterpCreditMemo& a, InterpCreditMemo& b) {
    interp_legs_moved();
    typedef long long chunk __attribute__((vector_size(16), may_alias));
    static_assert(alignof(InterpCreditMemo) >= 16 && sizeof(InterpCreditMemo) % 16 == 0);
    constexpr unsigned k_all = sizeof(InterpCreditMemo) / 16;
    constexpr unsigned k_head = (__builtin_offsetof(InterpCreditMemo, units) + 16) / 16;
    static_assert(k_head <= k_all);
    chunk* pa = reinterpret_cast<chunk*>(&a);
    chunk* pb = reinterpret_cast<chunk*>(&b);
    const bool units = (a.units | b.units) != 0 || (a.dev | b.dev) != 0;
#pragma GCC unroll 32
    for (unsigned i = 0; i < k_head; ++i) {
        const chunk x = pa[i];
        pa[i] = pb[i];
        pb[i] = x;
    }
    if (units)
        for (unsigned i = k_head; i < k_all; ++i) {
            const chunk x = pa[i];
            pa[i] = pb[i];
            pb[i] = x;
        }
}

// Inline widescreen sites (interp_ws_sites.cpp). At a site the decode found:
// false when its rule must be left to the full step, else the op is made an
// inline site (or left plain where no rule applies there).
bool interp_ws_site_inline(InterpOp& o);
// Primes blk's inline sites for a bare run under the margin as it stands;
// returns that margin (0 while no site is configured).
int32_t interp_ws_sites_prime(InterpBlock* blk);
// An INTERP_OPF_WSITE load's value and branch's decision, live.
uint32_t interp_ws_site_load(const InterpOp& op, uint32_t v);
bool interp_ws_site_branch(const InterpOp& op, uint32_t a, bool taken);
// The INTERP_WS_LIVE part of a site's rule on the primed result (its
// operand a for a branch), and an INTERP_OP_ALU_SITE step's result (g the
// registers, a and b its rs and rt values), with m the margin
// interp_ws_sites_prime gave; the rest of the steps ask it themselves.
uint32_t interp_ws_live_load(const InterpOp& op, uint32_t v, int32_t m);
bool interp_ws_live_branch(const InterpOp& op, uint32_t a, bool taken, int32_t m);
uint32_t interp_ws_alu_site(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b, int32_t m);
uint32_t interp_ws_alu_site(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b);
// The same for a runner whose cycle count is not in the globals: *out the
// result, or INTERP_WS_STEP_BUS (nothing changed) when a read the rule makes
// must go through the bus, which the settled step then makes;
// INTERP_WS_STEP_UNHOOKED when the full step runs no PGXP hook after it (a
// backdrop value: the destination keeps its shadow, as a link does).
enum : int { INTERP_WS_STEP_DONE = 0, INTERP_WS_STEP_BUS, INTERP_WS_STEP_UNHOOKED };
int interp_ws_alu_site_step(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b, int32_t m, uint32_t* out);
// The lean step's form (the live margin): the gate the run keeps, which
// holds while the lean chain's epoch stands.
int interp_ws_alu_site_lean(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b, uint32_t* out);
// A plain bare run's form: the result, with g_interp.ws_site_refused set
// (and nothing changed) where the other form gives INTERP_WS_STEP_BUS.
uint32_t interp_ws_alu_site_bare(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b, int32_t m);
// The settled step's form: every read through the bus.
int interp_ws_alu_site_settled(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b, uint32_t* out);
// An INTERP_OPF_WSITE SH's value (v its rt's): the backdrop x the site gives.
uint32_t interp_ws_site_store(const InterpOp& op, uint32_t v);
// A bare run's form: the value, with g_interp.ws_site_refused set (nothing
// asked) where the gate would need the bus, which the settled step then
// reads. Bare runs keep the widescreen 4:3 gate (g_psx_ws_run.gate);
// interp_ws_sites_prime, which every bare run of a block with sites
// follows, moves g_psx_ws_run.epoch.
uint32_t interp_ws_site_store_bare(uint32_t v);
// The lean step's form: the gate the run keeps while the lean chain's epoch
// stands; -1 (nothing asked) where it needs the bus.
int64_t interp_ws_site_store_lean(const InterpOp& op, uint32_t v);
