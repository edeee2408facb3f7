// The lean runner's state: the credit protocol, cycle charges and PGXP
// tracking of a run in locals, and its steps one at a time (interp_run_loop.cpp
// alone includes it).
#pragma once
#include <emmintrin.h>

#include <array>
#include <cstring>

#include "runtime/core/cpu/interp_cached.h"
#include "runtime/core/cpu/interp_lean_units.h"
#include "runtime/patches/pgxp/pgxp_fast.h"

namespace interp_impl {
// A block's SWs back to their kind's own entry (reading both operands from
// the registers): one of them made another entry breaks its chain.
[[maybe_unused]] inline void interp_sw_again_cut(InterpOp* ops, uint32_t words) {
    for (uint32_t i = 0; i < words; ++i)
        if (ops[i].bare == INTERP_BARE_SW_KEEP || ops[i].bare == INTERP_BARE_SW_AGAIN)
            ops[i].bare = uint8_t(4u * INTERP_OP_SW);
}
namespace {

// k_lean_io_end: a device-register read or store ran but moved what the steps
// after it rest on (an interrupt raised, a deadline moved): the block ends after it.
enum : int { k_lean_done = 0, k_lean_other = 1, k_lean_io_end = 2 };

inline void lean_chain_forget(void);  // interp_chain.h

// The stamp of the last memo recording begun (InterpCreditMemo::gen).
uint32_t s_memo_gen = 0;

struct CycleWeb;  // interp_chain.h

// One block of a steady cycle: its whole memo, entered in its in-state, and
// the decision of its transfer that goes on to the next.
struct CycleLeg {
    InterpBlock* blk;
    const InterpOp* ops;
    uint64_t ram;
    uint32_t to;    // a JR leg: the target that goes on to leg nx[0]
    uint32_t to_f;  // and the one that goes on to leg nx[1]
    uint32_t d;     // the count a run and its transfer's fold add
    uint32_t visits;  // the transfers a run went on from this leg by
    uint16_t steps;   // the block's steps
    uint8_t words;    // the words a whole run takes (steps and slot)
    bool taken;       // a ring's leg: which way its one linked exit goes
    // The legs the block's exits go on to: taken (or a JR to `to`) and not
    // taken (or a JR to `to_f`); k_cycle_leg_none leaves the run.
    uint8_t nx[2];
    bool jr;
    // (One byte between them: a leg's size steps the runs' index.)
    bool fall : 1 = false;   // cut short of a transfer: goes on to nx[1] with none
    bool falls : 1 = false;  // the first leg's: a ring with a falling leg
    // The first leg's: whether CycleKept's legs looping on themselves were
    // found since the search wrote the legs (cycle_kept_selfs).
    bool selfs_found : 1 = false;
    // The first leg's: whether CycleKept's dead webs were found since the search wrote the legs (legs_web_find).
    bool web_found : 1 = false;
    // The first leg's: whether those webs were any (CycleWeb, as the blocks' builds stood then).
    bool web_any : 1 = false;
    // The first leg's: whether a run's end asks cycle_kept_noted.
    bool noted : 1 = false;
};
static_assert(sizeof(CycleLeg) == 48);
constexpr uint32_t k_cycle_legs_max = 8;
// The legs a search may find: loops of more blocks than a verdict's tables
// hold (k_cycle_legs_max) run as legs all the same, tracked.
constexpr uint32_t k_cycle_legs_most = 12;
// The loads and the stores of known address a steady pass's verdict keeps
// (each asked on every run: steady_words_apart).
constexpr uint32_t k_steady_words = 8;
// A ring's lap the scalar rule takes: its steps (its legs' words one after
// another, two blocks' worth) and its loads (csmith's laps reload their
// pointers, each leg its own, some through chains of three and more: a
// verdict's masks of its loads and stores, by index, are 32 bits wide).
constexpr uint32_t k_lap_steps = 2 * INTERP_BLOCK_MAX_STEPS;
// A scalar verdict's SH form (its gform): its source a register a step
// writes; of a kind other than the empty one, that kind in the low bits.
constexpr uint32_t k_steady_sh_own = 0x40, k_steady_sh_kind = 0x20;
constexpr uint32_t k_lap_words = 4 * k_steady_words;
// A mask of a pass's steps, or of a lap's (bit: its place in the lap).
using StepMask = uint64_t;
// The values a register may hold over a window of a loop's passes
// (LeanTrack::steady_window): from lo to hi, unsigned, and the bits known
// to be the same throughout (km), with their values (kv).
struct WinVal {
    uint32_t lo = 0, hi = ~0u, km = 0, kv = 0;
    static WinVal of(uint32_t x) { return {x, x, ~0u, x}; }
    static WinVal bits(uint32_t km, uint32_t kv) { return WinVal{0, ~0u, km, kv & km}.norm(); }
    // The bounds the known bits give and the bits the bounds share (their
    // common top bits), each narrowing the other.
    WinVal norm() const {
        WinVal v = *this;
        const uint32_t d = v.lo ^ v.hi;
        const uint32_t top = d == 0 ? ~0u : (32 - __builtin_clz(d) == 32 ? 0u : ~0u << (32 - __builtin_clz(d)));
        v.kv = (v.kv & v.km) | (v.lo & top & ~v.km);
        v.km |= top;
        v.lo = std::max(v.lo, v.kv);
        v.hi = std::min(v.hi, v.kv | ~v.km);
        return v;
    }
    // Bounds from a 64-bit range whose ends lie within one wrap of 32 bits.
    static WinVal span(int64_t lo, int64_t hi) {
        if (lo >= 0 && hi <= int64_t(0xFFFFFFFF)) return WinVal{uint32_t(lo), uint32_t(hi), 0, 0}.norm();
        if (lo >= int64_t(1) << 32 && hi < int64_t(1) << 33)
            return WinVal{uint32_t(lo - (int64_t(1) << 32)), uint32_t(hi - (int64_t(1) << 32)), 0, 0}.norm();
        if (lo < 0 && lo >= -(int64_t(1) << 32) && hi < 0)
            return WinVal{uint32_t(lo + (int64_t(1) << 32)), uint32_t(hi + (int64_t(1) << 32)), 0, 0}.norm();
        return {};
    }
    uint32_t ones() const { return km & kv; }
    uint32_t zeros() const { return km & ~kv; }
    bool operator==(const WinVal&) const = default;
    // Every value either holds.
    WinVal join(const WinVal& o) const {
        return WinVal{std::min(lo, o.lo), std::max(hi, o.hi), km & o.km & ~(kv ^ o.kv), kv & km & o.km}.norm();
    }
    // The low half's bounds.
    void low(uint32_t& l, uint32_t& h) const {
        l = lo >> 16 == hi >> 16 ? lo & 0xFFFFu : 0u;
        h = lo >> 16 == hi >> 16 ? hi & 0xFFFFu : 0xFFFFu;
        l = std::max(l, kv & 0xFFFFu);
        h = std::min(h, (kv | ~km) & 0xFFFFu);
    }
};
// Whether every value of x has some bit of mask set: 1; none: 0; either: 2.
inline uint32_t win_any(const WinVal& x, uint32_t mask) {
    if (x.ones() & mask) return 1;
    if ((x.zeros() & mask) == mask) return 0;
    return 2;
}
inline WinVal win_and(const WinVal& a, const WinVal& b) {
    return WinVal::bits(a.zeros() | b.zeros() | (a.km & b.km), a.kv & b.kv);
}
inline WinVal win_or(const WinVal& a, const WinVal& b) {
    return WinVal::bits(a.ones() | b.ones() | (a.km & b.km), a.kv | b.kv);
}
inline WinVal win_xor(const WinVal& a, const WinVal& b) { return WinVal::bits(a.km & b.km, a.kv ^ b.kv); }
inline WinVal win_not(const WinVal& a) { return WinVal::bits(a.km, ~a.kv); }
constexpr uint8_t k_cycle_leg_none = 0xFF;
// The steps a ring's CPU-mode run takes dead past their legs' ends
// (interp_ring_dead), marked in their words for the last ring whose run
// asked (LeanRun::ring_dead_mark): its legs' words, and by leg those steps.
struct RingDeadMarks {
    const InterpOp* ops[k_cycle_legs_max] = {};
    uint8_t words[k_cycle_legs_max] = {};
    uint32_t n = 0;
    uint64_t builds = ~uint64_t(0);
    InterpRingDead legs[k_cycle_legs_max] = {};
    bool any = false;
    bool entry = false;  // a far copy's legs[].ent to look at as a run begins
    // A far copy's: other runs through the legs meet no stop that makes its
    // kind again, so the marks last one ring's run (cycle_ring_run).
    bool far = false;
};
inline RingDeadMarks g_ring_dead;
// The marks' steps given their kinds' own entries again.
inline void ring_dead_unmark(const RingDeadMarks& d) {
    for (uint32_t i = 0; i < d.n; ++i)
        for (uint64_t m = d.legs[i].steps; m; m &= m - 1) {
            InterpOp& o = const_cast<InterpOp&>(d.ops[i][__builtin_ctzll(m)]);
            if (interp_bare_dead_copy(o.bare))
                o.bare = uint8_t(o.kind == INTERP_OP_OR ? INTERP_BARE_MOVE + 12u : uint32_t(INTERP_BARE_MOVE));
            else if (o.bare >= INTERP_BARE_DEAD && o.bare < INTERP_BARE_DEAD_END)
                o.bare = uint8_t(4u * interp_bare_dead_kind((o.bare - INTERP_BARE_DEAD) / 4u) +
                                 ((o.bare - INTERP_BARE_DEAD) & 3u));
        }
}
// Before a CPU-mode run of linked memos, which takes the dead entries as
// its own steps: the last ring's marks out of its words (another way out of
// a leg may read what the ring's way writes again). The ring's next run marks
// them again.
[[gnu::noinline, gnu::cold]] inline void ring_dead_clear() {
    ring_dead_unmark(g_ring_dead);
    g_ring_dead = RingDeadMarks{};
    g_ring_dead.builds = g_interp_block_builds;
}
// The last rings' steps found (by their legs' blocks): a run of legs
// that goes from ring to ring would find them again each time.
inline RingDeadMarks g_ring_dead_seen[64];

// The bit a usual recording's note (links_usual) sets beside the epoch where
// the recording has unit steps: a transfer into it, or out of it, takes
// links_go's longer way.
constexpr uint32_t k_links_apart = 0x80000000u;
// The bit its note sets beside the epoch for a steady self-loop the run
// takes in place (links_self): epochs stay below it.
constexpr uint32_t k_links_self = 0x40000000u;
// The bit its note sets beside the epoch for a recording usual to a fall
// alone (links_fall): one a transfer into it waits on a cycle's verdict for.
constexpr uint32_t k_links_fall = 0x20000000u;
// The bit a usual recording's note sets beside the epoch (and k_links_apart)
// while a refill has evicted a line of its block: the block untaken, the
// note stands for its retake (links_usual_ask). Epochs stay below it.
constexpr uint32_t k_links_lost = 0x10000000u;
// An epoch no block and no note holds (epochs stay below k_links_lost, and
// no note sets all three bits): a run under it asks at each transfer.
constexpr uint32_t k_links_none = 0xFFFFFFFFu;

// A bare run through linked usual memos (bare's Cycle 3): each transfer the
// links take goes on into the next block's words; the counts the transfers
// make wait here for the run's end (lean_links).
struct LinkRun {
    InterpBlock* blk;  // the block the run is in
    InterpCreditMemo* mp;  // the recording of blk it runs: its memo or one that stands among the spares
    uint64_t cnt, n;   // the count and the chain's n past the transfers taken
    uint64_t lim;      // the count a next block must stay short of
    uint64_t lim_chk;  // the last full check's cycle where it bounds lim, else UINT64_MAX
    uint64_t nlim;     // the chain's n a next block must stay short of
    uint32_t k;        // transfers taken
    uint32_t selfs;    // of them back into their own block (no link)
    uint32_t self_k;   // the transfer the last of those was counted for (links_find)
    uint32_t epoch;    // the lean epoch the blocks passed the chain's top in
    // The note a recording the run goes into must hold for the transfer
    // to take nothing but the counts (links_go): the epoch while the memo
    // the run is in has no unit steps, else k_links_apart, which no note holds.
    uint32_t want;
    const InterpCreditMemo* ex;  // the last memo applied that is not steady
    bool known;     // the last memo applied is not steady (its key stands)
    bool idle;      // idle skip's notes are on
    bool idle_held; // and the verdict took the chain for them this epoch
    bool top;       // the run ended at a block not usual, still to run
    bool unlinked;  // the run ended at a transfer its memo links to none at
    bool bound;     // a transfer was left to the chain for the run's bounds alone
    // blk misses the instruction cache and mp is its whole missing recording
    // (links_miss_go): its refills wait for the end of its words.
    bool miss;
    // Missing blocks the run went into, and of the refills it made out of
    // them those links_miss_end_at made: the stats take them at its end
    // (a count per transfer costs a missing block's transfer three).
    uint32_t miss_in, miss_full;
    // The block whose refills last left its lines as its tag_after holds
    // them, at the tags' generation and the count of trades then
    // (links_served).
    const InterpBlock* again;
    uint32_t again_gen, again_trades;
    // Falls into the next block taken (links_fall; 0 from the chain's start
    // on, as each run that took any leaves it), the transfer count after
    // the latest and its memo's key out; the chain's n and the checked
    // transfers at the last check before a run of them; the check's sample
    // of the instructions before the run.
    uint32_t falls, fall_k, pump_k;
    uint64_t fall_key, pump_n, pump_old;
    // With idle notes on, the block the run is in was entered by a fall
    // while fell_k is the count of transfers taken (k_links_none: none;
    // reset where the run's falls are counted, and any transfer out of it
    // leaves it behind); the block the transfer before the falls went into,
    // and the stores of the words the run took since, but the block it is
    // in: the idle note owed is that transfer's (falls make no sample).
    // (Where the transfer out might sample nothing new, the run's epoch
    // stands apart meanwhile, k_links_none in its place: links_fell_go asks.)
    uint32_t fell_k;
    const InterpBlock* fell_from;
    uint32_t fell_stores, fell_epoch;
    // With idle notes on, the count of transfers taken where a run of a
    // self-loop's first passes, taken unnoted, ended (links_self_unnoted):
    // the pass back there is noted. k_links_none: none.
    uint32_t unnoted_k;
    const LeanLoop* ll;  // the chain's loop (lean_may_fall), set where the chain starts
    // Where a steady loop the run went through in place ended (links_self):
    // the stop past its words (its exit's decision made), or a bare stop at
    // the step a pass stopped before.
    InterpOp stop;
};


// The register-only steps of the lean runner, each as `LABEL(kind):
// STEP(kind, destination, value)` on the step OP (a, b: its rs and rt
// values): STEP writes the value with its tracking around it.
#define LEAN_REGISTER_STEPS(LABEL, OP, STEP)                                    \
    LABEL(SLL) : STEP(SLL, OP.rd, b << OP.sa);                                  \
    LABEL(SRL) : STEP(SRL, OP.rd, b >> OP.sa);                                  \
    LABEL(SRA) : STEP(SRA, OP.rd, uint32_t(int32_t(b) >> OP.sa));               \
    LABEL(SLLV) : STEP(SLLV, OP.rd, b << (a & 31));                             \
    LABEL(SRLV) : STEP(SRLV, OP.rd, b >> (a & 31));                             \
    LABEL(SRAV) : STEP(SRAV, OP.rd, uint32_t(int32_t(b) >> (a & 31)));          \
    LABEL(ADDU) : STEP(ADDU, OP.rd, a + b);                                     \
    LABEL(SUBU) : STEP(SUBU, OP.rd, a - b);                                     \
    LABEL(AND) : STEP(AND, OP.rd, a & b);                                       \
    LABEL(OR) : STEP(OR, OP.rd, a | b);                                         \
    LABEL(XOR) : STEP(XOR, OP.rd, a ^ b);                                       \
    LABEL(NOR) : STEP(NOR, OP.rd, ~(a | b));                                    \
    LABEL(SLT) : STEP(SLT, OP.rd, uint32_t(int32_t(a) < int32_t(b)));           \
    LABEL(SLTU) : STEP(SLTU, OP.rd, uint32_t(a < b));                           \
    LABEL(ADDIU) : STEP(ADDIU, OP.rt, a + OP.imm);                              \
    LABEL(SLTI) : STEP(SLTI, OP.rt, uint32_t(int32_t(a) < int32_t(OP.imm)));    \
    LABEL(SLTIU) : STEP(SLTIU, OP.rt, uint32_t(a < OP.imm));                    \
    LABEL(ANDI) : STEP(ANDI, OP.rt, a & OP.imm);                                \
    LABEL(ORI) : STEP(ORI, OP.rt, a | OP.imm);                                  \
    LABEL(XORI) : STEP(XORI, OP.rt, a ^ OP.imm);                                \
    LABEL(LUI) : STEP(LUI, OP.rt, OP.imm);
// The site steps, which call out to the widescreen owner. The bare steps
// take a bias site with the margin read before their run and stop at a
// compare site: a call there would cost every bare run its saved registers.
#define LEAN_SITE_STEPS(LABEL, OP, STEP)                                        \
    LABEL(ADDIU_BIAS) : STEP(ADDIU_BIAS, OP.rt, a + OP.imm + ws_site_bias(OP)); \
    LABEL(SLTI_SITE) : STEP(SLTI_SITE, OP.rt, ws_compare_site(OP, a));          \
    LABEL(ALU_SITE) : return alu_site(OP, a, b);
#define LEAN_CASE(k) case INTERP_OP_##k
#define LEAN_LABEL(k) bare_##k

// What the tracking knows of a register's shadow and scalar, a byte a
// register (LeanTrack::kind). Below k_kind_done: a kind its value decides
// alone (psx_pgxp_put_class's c), still to be written; k_kind_done | c: the
// same, written already; k_kind_store: the shadow store holds it, whatever
// it is; k_kind_asked: the same, found to be of no such kind since the
// kinds were last cleared (a hint: it is not asked about again);
// k_kind_apart | c: the same, its shadow that of kind c (0-3: halves alone)
// and its scalar live for its value but other than it (an accumulator's
// sum past 32 bits, a fraction's), so that a sum reads that scalar and a
// bitwise step those halves without asking the store. r0 holds
// k_kind_done (nothing: the empty kind, which it never writes).
// k_kind_fraction: k_kind_apart | 0 written in CPU mode as a shift leaves
// a fraction (arith_kind_at): the empty shadow for its value and a scalar
// above it by less than one, which a SW stores with no look at either.
// k_kind_own_x: the store holds both halves, the upper its value's and the
// lower one of its own (a fraction's word loaded, a sum that carried one),
// and a scalar: its own, else the one those halves make (a 16-bit value).
// Only sums read it (sum_own_x); it is not k_kind_apart's, whose halves a
// bitwise step takes as the value's.
constexpr uint8_t k_kind_done = 0x40, k_kind_store = 0x80, k_kind_asked = 0x81, k_kind_apart = 0x84,
                  k_kind_own_x = 0x8B, k_kind_fraction = 0x8C;
// A followed run of legs' load whose word's kind its pass asks (legs_load_kinds' mark).
constexpr uint8_t k_lkind_asked = 0x80;
// k_kind_wide | 3, below k_kind_store: both halves of a value that is not
// 16-bit, as CPU mode learns it of a register the run only reads (a
// pointer): a sum from it asks no value whether it makes a scalar. Only a
// hint, of the register's value while its kind stays: masked off (& 7u) it
// is the kind 3 it stands for, and nothing that writes a kind makes it.
constexpr uint8_t k_kind_wide = 0x08;
// x is k_kind_apart | c, a fraction's among them.
constexpr bool kind_apart(uint8_t x) { return (x & 0xF4u) == k_kind_apart; }
constexpr std::array<uint8_t, 32> k_kinds_fresh = [] {
    std::array<uint8_t, 32> k{};
    k.fill(k_kind_store);
    k[0] = k_kind_done;
    return k;
}();

// The PGXP tracking of a lean run, T as track_mode(): a step whose result's
// shadow its sources' kinds decide notes the kind alone, and the shadows
// still to be written go out before anything outside the lean steps reads them.
template <int T> struct LeanTrack {
    uint32_t* g;
    // The settled steps' registers whose empty shadow is still to be
    // written (their cached steps' pend, while the locals are not live):
    // load() takes them in as such kinds.
    uint64_t pend = 0;
    alignas(16) std::array<uint8_t, 32> kind = k_kinds_fresh;
    // HI (1) and LO (2) whose shadows are still to be written as the empty
    // ones for their values with no scalar: a multiply or divide that makes
    // no scalar leaves them so (psx_pgxp_muldiv_quiet). k_hilo_lo_kinds: LO
    // as psx_pgxp_muldiv_kinds wrote it, its scalar live for LO's value.
    uint8_t hilo = 0;
    bool carry_here = false;  // the ALU step between track_pre and track_post takes its kind inline
    // The inline forms' gates as a bare run found them (bit 0
    // g_pgxp_inline_ok, bit 1 g_pgxp_inline_store_ok), which nothing inside
    // the run changes: its memory steps test this byte, not the globals
    // (which each guest store makes the host read again).
    uint8_t gates = 0;
    [[gnu::always_inline]] void gates_take() {
        gates = uint8_t((Kelvane::g_pgxp_inline_ok ? 1u : 0u) | (Kelvane::g_pgxp_inline_store_ok ? 2u : 0u));
        store_shut = gates & 2u ? 0u : k_kind_store;
    }
    // The registers the stores of runs of linked memos asked their kind and
    // found none of (track_store's Once): not asked again until the kinds are cleared,
    // however often a hook writes them anew (a GTE result, a fraction's
    // scalar each pass).
    // (Last with the byte below: they take the padding past the others.)
    uint32_t asked_none = 0;
    // k_kind_store while the store forms' gate (gates' bit 1) is shut, else
    // 0: a bare RAM word store ors it into the kind it reads (track_store's
    // rk), which then takes neither inline form with no test of the gate.
    uint8_t store_shut = k_kind_store;

    static constexpr uint64_t bit(uint32_t r) { return uint64_t(1) << r; }
    // r's kind is one its value decides (written or not).
    [[gnu::always_inline]] bool known(uint32_t r) const { return kind[r] < k_kind_store; }
    // r's kind is one its value decides, its shadow not written yet.
    [[gnu::always_inline]] bool unwritten(uint32_t r) const { return kind[r] < k_kind_done; }
    // r holds (or will hold once written) the empty shadow for its value, and no scalar.
    [[gnu::always_inline]] bool is_empty(uint32_t r) const { return (kind[r] & ~k_kind_done) == 0; }
    // r's halves are known: a kind its value decides, or k_kind_apart's.
    static bool halves_known_of(uint8_t x) { return x < k_kind_store || kind_apart(x); }
    // A sum's source tracked_out takes itself: halves known, or k_kind_own_x's.
    static bool sum_known_of(uint8_t x) { return halves_known_of(x) || x == k_kind_own_x; }
    // The same by kind, where a sum asks it of both sources at once (apart_bare).
    static constexpr std::array<uint8_t, 256> k_halves_known = [] {
        std::array<uint8_t, 256> h{};
        for (uint32_t x = 0; x < 256; ++x) h[x] = x < k_kind_store || kind_apart(uint8_t(x)) ? 1u : 0u;
        return h;
    }();
    [[gnu::always_inline]] void note_r(uint32_t r, uint32_t c) { kind[r] = uint8_t(c); }
    // A kind with a scalar. In CPU mode the kind, still to be written, says
    // all: its write (psx_pgxp_put_class) gives the scalar, or kills a stale
    // one, before anything reads it, and whatever else writes r's shadow
    // writes its scalar too. Without CPU mode the scalar is written at once,
    // as the hook writes it (one a later step leaves stale keeps what it held).
    // v: r's value.
    // Own: a bare step's, whose run's inline gate holds only while PGXP is active.
    // Open: a bare step of a run taken only while that gate is open (bare's OpenRam).
    template <bool Own = false, bool Open = false>
    [[gnu::always_inline]] void note_scalar(uint32_t r, uint32_t c, uint32_t v) {
        kind[r] = uint8_t(c);
        if constexpr (T != 2) {
            if (c & 4u) {
                if (Open || (Own && (gates & 1u)) || g_pgxp_active)
                    Kelvane::g_gpr_s[r] = {double(int32_t(v)), v, Kelvane::g_pgxp.gen};
            }
        }
        (void)v;
    }
    // A copy into d of a source of kind c, v its value. In CPU mode a kind
    // with a scalar carries it (the source's is its value, the copy's too).
    template <bool Own = false, bool Open = false>
    [[gnu::always_inline]] void note_copy(uint32_t d, uint32_t c, uint32_t v) {
        // (A bare step's kind of neither scalar nor both halves: one test, kind_scalar_bare's.)
        if constexpr (T == 2 && Own) {
            if (kind_may_scalar(c)) {
                if (c & 4u) return note_r(d, c);
                if (Kelvane::pgxp_is_16bit(v)) {
                    // Kept a branch: the compiler's select costs each copy of a wide value four more.
                    asm("");
                    return note_r(d, c | 4u);
                }
                return note_r(d, c);
            }
            return note_scalar<Own, Open>(d, c, v);
        }
        if (T == 2 && (c & 4u)) return note_r(d, c);
        note_scalar<Own, Open>(d, c | (T == 2 && kind_scalar(c, v) ? 4u : 0u), v);
    }
    // A bitwise step's kind (pgxp_integer_bitwise_flags) of kind k, in its
    // own form where the caller knows it (K); ka, kb its sources' halves.
    template <uint8_t K>
    [[gnu::always_inline]] static uint32_t bitwise_kind(uint8_t k, uint32_t ka, uint32_t a, uint32_t kb, uint32_t b,
                                                        uint32_t v) {
        if constexpr (K == INTERP_OP_ANDI) return pgxp_bitwise_flags_of<PgxpBitwise::Andi>(ka, a, 0, 0, v);
        else if constexpr (K == INTERP_OP_ORI) return pgxp_bitwise_flags_of<PgxpBitwise::Ori>(ka, a, 0, 0, v);
        else if constexpr (K == INTERP_OP_XORI) return pgxp_bitwise_flags_of<PgxpBitwise::Xori>(ka, a, 0, 0, v);
        else if constexpr (K != 0) return pgxp_bitwise_flags_of<PgxpBitwise::Reg>(ka, a, kb, b, v);
        else return pgxp_bitwise_flags_in_line(int(ka), a, int(kb), b, v, k == INTERP_OP_ORI);
    }
    // A result whose shadow is the empty one for its value (d: one register's bit, not r0's).
    [[gnu::always_inline]] void note_plain(uint64_t d) {
        if (const uint32_t r = uint32_t(__builtin_ctzll(d)); r != 0) kind[r] = 0;
    }
    // A hook (or its inline form) wrote the shadows of d (one register's bit) whole.
    [[gnu::always_inline]] void hooked(uint64_t d) {
        if (const uint32_t r = uint32_t(__builtin_ctzll(d)); r != 0) kind[r] = k_kind_store;
    }
    [[gnu::always_inline]] void hooked_r(uint32_t r) {
        if (r != 0) kind[r] = k_kind_store;
    }
    // The same, where what it wrote is of no kind its value decides (a
    // scalar other than the value): a store does not ask the store of it.
    [[gnu::always_inline]] void hooked_none(uint32_t r) {
        if (r != 0) kind[r] = k_kind_asked;
    }
    // A move into r != 0 of a scalar apart from its value v over the empty
    // shadow, both written (a quotient's fraction, a product's -0.0): what
    // learn_apart would find of it.
    [[gnu::always_inline]] void moved_apart(uint32_t r) { kind[r] = k_kind_apart; }

    // r's shadow written for the value v if still to be (its kind stays, written).
    [[gnu::noinline]] void out_write(uint32_t r, uint32_t v) {
        if (g_pgxp_active) psx_pgxp_put_class(r, v, kind[r]);
        kind[r] |= k_kind_done;
    }
    [[gnu::always_inline]] void out_r(uint32_t r) {
        if (kind[r] < k_kind_done) [[unlikely]]
            out_write(r, g[r]);
    }
    // out_r of r whose value was v.
    [[gnu::always_inline]] void out_at(uint32_t r, uint32_t v) {
        if (kind[r] < k_kind_done) [[unlikely]]
            out_write(r, v);
    }
    // The shadows of regs written before a hook reads them.
    [[gnu::always_inline]] void track_out(uint64_t regs) {
        for (uint64_t m = regs & ~uint64_t(1); m; m &= m - 1) out_r(uint32_t(__builtin_ctzll(m)));
    }
    // The kinds still to be written (a mask of registers).
    [[gnu::always_inline]] uint32_t kinds_pending() const {
        const __m128i m = _mm_set1_epi8(char(0xC0)), z = _mm_setzero_si128();
        const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data()));
        const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data() + 16));
        return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(lo, m), z))) |
               uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(hi, m), z))) << 16;
    }
    [[gnu::noinline]] void kinds_write(uint32_t regs) {
        if (g_pgxp_active)
            for (; regs; regs &= regs - 1) {
                const uint32_t r = uint32_t(__builtin_ctz(regs));
                psx_pgxp_put_class(r, g[r], kind[r]);
            }
    }
    [[gnu::always_inline]] void track_out_all() {
        if constexpr (T != 0) {
            track_flush<T>(g, pend);
            if (const uint32_t p = kinds_pending()) [[unlikely]]
                kinds_write(p);
            kind = k_kinds_fresh;  // whatever runs next may write registers or shadows
            asked_none = 0;
            if (hilo) [[unlikely]] {
                const CPUState* const c = reinterpret_cast<const CPUState*>(g);  // g is its gpr, at offset 0
                psx_pgxp_hilo_empty(c->hi, c->lo, hilo);
                hilo = 0;
            }
        }
    }
    // As the locals take the state again: a kind still to be written stays
    // (the settled steps' among them), the rest may have moved meanwhile.
    [[gnu::always_inline]] void take_in() {
        if constexpr (T != 0) {
            const __m128i m = _mm_set1_epi8(char(0xC0)), z = _mm_setzero_si128(),
                          st = _mm_set1_epi8(char(k_kind_store));
            for (int h = 0; h < 32; h += 16) {
                const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data() + h));
                const __m128i keep = _mm_cmpeq_epi8(_mm_and_si128(x, m), z);
                _mm_store_si128(reinterpret_cast<__m128i*>(kind.data() + h),
                                _mm_or_si128(_mm_and_si128(keep, x), _mm_andnot_si128(keep, st)));
            }
            kind[0] = k_kind_done;
            if (pend) [[unlikely]] {
                for (uint64_t m2 = pend & 0xFFFFFFFEu; m2; m2 &= m2 - 1) kind[__builtin_ctzll(m2)] = 0;
                pend = 0;
            }
        }
    }

    // A source's kind has a scalar (scalar_of): its own, or the one both
    // halves of a 16-bit value make, the value itself either way.
    static bool kind_scalar(uint32_t c, uint32_t v) { return (c & 4u) || ((c & 3u) == 3u && Kelvane::pgxp_is_16bit(v)); }
    // The same, its kinds of neither first (a bare step's: a pointer's, an
    // index's, the commonest there): of c's three low bits, those at 3 or
    // above hold the scalar bit or both halves, one compare for both.
    // (Elsewhere the lean steps kept their code, which came out dearer in
    // this order.)
    static bool kind_scalar_bare(uint32_t c, uint32_t v) {
        return kind_may_scalar(c) && ((c & 4u) || Kelvane::pgxp_is_16bit(v));
    }
    static constexpr bool kind_may_scalar(uint32_t c) { return (c & 7u) >= 3u; }
    // r's kind asked of the shadow store, where the kinds do not know it yet.
    [[gnu::always_inline]] void learn(uint32_t r) {
        if (kind[r] == k_kind_store) {
            const int c = psx_pgxp_class_of<T == 2>(r, g[r]);
            kind[r] = c >= 0 ? uint8_t(k_kind_done | c | wide_of(uint32_t(c), g[r])) : k_kind_asked;
        }
    }
    // k_kind_wide where a kind c learnt of the value v takes it (CPU mode's).
    [[gnu::always_inline]] static uint32_t wide_of(uint32_t c, uint32_t v) {
        return T == 2 && c == 3u && !Kelvane::pgxp_is_16bit(v) ? k_kind_wide : 0u;
    }
    // As learn, for a step that goes to its hook unless its sources' kinds
    // are found, whose sources the hooks' results often are (they carry
    // scalars other than their values on): such a scalar answers before the
    // shadow is read. Only pre_slow's, out of line: the bare steps keep their code.
    [[gnu::always_inline]] void learn_for_hook(uint32_t r) {
        if constexpr (T == 2)
            if (kind[r] == k_kind_store && psx_pgxp_scalar_apart(r, g[r])) {
                learn_apart(r, g[r]);
                return;
            }
        learn(r);
    }
    // r's scalar found apart from its value v: k_kind_apart where its shadow
    // is a kind's but for that scalar.
    [[gnu::always_inline]] void learn_apart(uint32_t r, uint32_t v) {
        const int c = psx_pgxp_class_of<false>(r, v);
        kind[r] = c >= 0 ? uint8_t(k_kind_apart | c) : k_kind_asked;
    }
    // learn_for_hook of r whose value the step read was v (tracked_step's).
    [[gnu::always_inline]] void learn_for_hook_at(uint32_t r, uint32_t v) {
        if (kind[r] != k_kind_store) return;
        if (T == 2 && psx_pgxp_scalar_apart(r, v)) {
            learn_apart(r, v);
            return;
        }
        const int c = psx_pgxp_class_of<T == 2>(r, v);
        kind[r] = c >= 0 ? uint8_t(k_kind_done | c | wide_of(uint32_t(c), v)) : k_kind_asked;
    }
    // Out of line, so the bare steps around a caller keep their registers.
    [[gnu::noinline]] void learn_two(uint32_t a, uint32_t b) {
        learn(a);
        learn(b);
    }

    // The kinds of step an ALU step's kind and class make it (K as for
    // track_pre): a copy (its source s), a bitwise step of two registers or
    // an immediate, CPU mode's sums and shifts, or another.
    template <uint8_t K = 0> [[gnu::always_inline]] static bool copy_form(const InterpOp& op, uint8_t pg) {
        const uint8_t k = K ? K : op.kind;
        return pg == INTERP_PG_TRACK && (k == INTERP_OP_ADDU || k == INTERP_OP_SUBU || k == INTERP_OP_ADDIU ||
                                         (k == INTERP_OP_OR && (op.rs == 0 || op.rt == 0)));
    }
    template <uint8_t K = 0> [[gnu::always_inline]] static uint32_t copy_source(const InterpOp& op) {
        const uint8_t k = K ? K : op.kind;
        // Two registers' copies: the other is r0 (a SUBU's rt).
        if constexpr (K != 0 && K != INTERP_OP_ADDIU) return op.rs | op.rt;
        return k == INTERP_OP_ADDIU || k == INTERP_OP_SUBU || op.rt == 0 ? op.rs : op.rt;
    }
    // AND, XOR or NOR with r0 as a source take the form too: r0's kind is
    // the empty one, which holds nothing but its 0 (an OR with r0 is a copy).
    template <uint8_t K = 0> [[gnu::always_inline]] static bool bitwise_form(const InterpOp& op) {
        const uint8_t k = K ? K : op.kind;
        return (k >= INTERP_OP_AND && k <= INTERP_OP_NOR && (k != INTERP_OP_OR || (op.rs != 0 && op.rt != 0))) ||
               (k >= INTERP_OP_ANDI && k <= INTERP_OP_XORI);
    }
    // A shift by 16 (a: rs's value, for the variable forms).
    template <uint8_t K = 0> static bool shift16_form(const InterpOp& op, uint32_t a) {
        const uint8_t k = K ? K : op.kind;
        return k <= INTERP_OP_SRAV && (k <= INTERP_OP_SRA ? op.sa : a & 31u) == 16u;
    }
    // The steps pre_slow leaves pending for post_hook, which takes their kinds.
    bool kinds_after(const InterpOp& op, uint8_t pg) const {
        return pg == INTERP_PG_ARITH && shift16_form(op, g[op.rs]) && known(op.rs) && known(op.rt);
    }
    template <uint8_t K = 0> [[gnu::always_inline]] static bool sum_form(const InterpOp& op) {
        const uint8_t k = K ? K : op.kind;
        return (k >= INTERP_OP_SLL && k <= INTERP_OP_SUBU) || k == INTERP_OP_ADDIU;
    }
    // The registers whose shadows a step of the kinds above reads (one: both the same).
    template <uint8_t K = 0> [[gnu::always_inline]] static void sources(const InterpOp& op, uint32_t& s1, uint32_t& s2) {
        const uint8_t k = K ? K : op.kind;
        if (k >= INTERP_OP_SLL && k <= INTERP_OP_SRAV) {
            s1 = s2 = op.rt;
        } else if (k <= INTERP_OP_SLTU) {
            s1 = op.rs;
            s2 = op.rt;
        } else {
            s1 = s2 = op.rs;  // the immediate forms (LUI reads none: r0's)
        }
    }
    // Whether a step of sources s1 and s2, their kinds known, takes its result's kind inline.
    template <uint8_t K = 0>
    [[gnu::always_inline]] bool inline_kind(const InterpOp& op, uint8_t pg, uint32_t s1, uint32_t s2) const {
        const uint8_t k = K ? K : op.kind;
        if (pg == INTERP_PG_ARITH) {
            // CPU mode's sums and shifts; a shift by 16 moves a half (out of line: shift16_kind).
            if (!sum_form<K>(op)) return false;
            if (k <= INTERP_OP_SRA) return op.sa != 16u;
            if (k <= INTERP_OP_SRAV) return (g[op.rs] & 31u) != 16u;
            return true;
        }
        if (k == INTERP_OP_ALU_SITE) return false;
        return copy_form<K>(op, pg) || bitwise_form<K>(op) || (is_empty(s1) && is_empty(s2));
    }

    // A multiply or divide of a from rs whose hook would make no scalar: it
    // reads no shadow, and leaves HI and LO pending.
    [[gnu::always_inline]] bool muldiv_quiet(uint32_t rs, uint32_t a) const {
        if (T == 1 || rs == 0) return true;
        if (known(rs)) return !(kind[rs] & 4u) && (kind[rs] & 3u) != 3u;
        return psx_pgxp_muldiv_quiet(rs, a);
    }

    // The tracking around an ALU step (its class not INTERP_PG_NONE but for
    // the calls' own checks): before it, a result that carries nothing in
    // any case noted, and where its sources' kinds are known the step takes
    // its result's kind after it; else their shadows go out for the hook
    // after it. K as for the kinds above; PG the op's class where the caller
    // knows it (-1: read from the op).
    // True where it may have called out (the bare steps then read their
    // operands again, so that they need not keep them across the call).
    // Quick: CPU mode's sums and shifts skip pre_slow's call (its first case)
    // where the caller's code pays for it.
    template <uint8_t K = 0, int PG = -1, bool Quick = false>
    [[gnu::always_inline]] bool track_pre(const InterpOp& op) {
        if constexpr (T != 0) {
            const uint8_t pg = PG >= 0 ? uint8_t(PG) : op.pg, k = K ? K : op.kind;
            if (pg == INTERP_PG_NONE) {
                // A load or store (whose hooks see to their own), or an ALU step
                // whose result goes to r0.
                if (k < INTERP_OP_SLL || k > INTERP_OP_SW) {
                    track_out(track_sources(op));
                    return true;
                }
                return false;
            }
            // Nothing between here and the result's write reads the kinds.
            if (T == 1 && pg == INTERP_PG_ARITH) return note_r(op.pdst, 0), false;
            if (pg == INTERP_PG_PLAIN) return note_r(op.pdst, 0), false;
            if (k == INTERP_OP_LUI) return false;
            uint32_t s1, s2;
            sources<K>(op, s1, s2);
            if (known(s1) && known(s2) && inline_kind<K>(op, pg, s1, s2)) [[likely]] {
                carry_here = true;
                return false;
            }
            if (Quick && T == 2 && pg == INTERP_PG_ARITH) {
                carry_here = false;
                return true;
            }
            // pre_slow's bitwise step of halves known, one a scalar's apart (an
            // accumulator met each pass): no call.
            if (T == 2 && bitwise_form<K>(op) && halves_known_of(kind[s1]) && halves_known_of(kind[s2])) {
                ++g_interp_block_stats.pgxp_apart_steps;
                carry_here = true;
                return false;
            }
            pre_slow(op, pg, s1, s2);
            return true;
        }
        return false;
    }
    // The sources asked of the store; where they still leave the step to the
    // hook, their shadows written for it (the step may overwrite one).
    [[gnu::noinline]] void pre_slow(const InterpOp& op, uint8_t pg, uint32_t s1, uint32_t s2) {
        // CPU mode's sums and shifts take all of it after the step, from the
        // values the step read (post_hook's tracked_step): nothing twice.
        if constexpr (T == 2)
            if (pg == INTERP_PG_ARITH) {
                carry_here = false;
                return;
            }
        if (kinds_after(op, pg)) {
            carry_here = false;
            return;
        }
        learn_for_hook(s1);
        learn_for_hook(s2);
        if (known(s1) && known(s2) && inline_kind(op, pg, s1, s2)) {
            carry_here = true;
            return;
        }
        // A bitwise step reads no scalar: halves known are all its kind needs
        // (the hook's pgxp_integer_flags reads those halves from the store).
        if (T == 2 && bitwise_form(op) && halves_known_of(kind[s1]) && halves_known_of(kind[s2])) {
            ++g_interp_block_stats.pgxp_apart_steps;
            carry_here = true;
            return;
        }
        carry_here = false;
        if (kinds_after(op, pg)) return;
        out_r(op.rs);
        out_r(op.rt);
    }
    // HasV: w is the value the step wrote (a bare step's, from a host
    // register), else it is read from the register.
    template <uint8_t K = 0, int PG = -1, bool HasV = false>
    [[gnu::always_inline]] void track_post(const InterpOp& op, uint32_t a, uint32_t b, uint32_t w = 0) {
        if constexpr (T != 0) {
            const uint8_t pg = PG >= 0 ? uint8_t(PG) : op.pg, k = K ? K : op.kind;
            if (pg == INTERP_PG_NONE || pg == INTERP_PG_PLAIN || (T == 1 && pg == INTERP_PG_ARITH)) return;
            const uint32_t d = op.pdst;
            if (k == INTERP_OP_LUI) return note_r(d, 3);  // the LUI shadow: both halves, the integer's
            if (!carry_here) [[unlikely]] {
                // A bare step's sum or shift in CPU mode: its kind's own form at once.
                if constexpr (T == 2 && PG == INTERP_PG_ARITH && tracked_kind(K) != 0)
                    return tracked_out<tracked_kind(K)>(op, a, b);
                return post_hook(op, a, b);
            }
            const uint32_t v = HasV ? w : g[d];
            if (pg == INTERP_PG_ARITH) {
                if (!arith_kind<K>(op, a, b, v)) [[unlikely]]
                    arith_hook(op, a, b);
                return;
            }
            if (copy_form<K>(op, pg)) {
                const uint32_t s = copy_source<K>(op);
                return note_copy(d, kind[s] & 7u, v);
            }
            if (bitwise_form<K>(op)) {
                const bool imm = k >= INTERP_OP_ANDI;
                return note_r(d, bitwise_kind<K>(k, kind[op.rs] & 3u, a, imm ? 0u : kind[op.rt] & 3u, b, v));
            }
            // Another step of empty sources: the zero halves of its value.
            note_r(d, halves_flags(v));
        }
    }
    // A bare register step of kind K and class PG (its entry's; Move: a
    // copy's): whether its result's kind follows inline from its sources'
    // after the write (bare_post), as track_pre and track_post find it (a:
    // rs's value); ka and kb the kinds bare_post reads (a copy's source's in
    // ka, its register in kb), taken before the write moves the registers' memory;
    // ks: op.rs's kind where the caller has it.
    template <uint8_t K, int PG, bool Move>
    [[gnu::always_inline]] bool bare_inline(const InterpOp& op, uint32_t a, uint32_t& ka, uint32_t& kb,
                                            int ks = -1) const {
        static_assert(PG == INTERP_PG_PLAIN || PG == INTERP_PG_ARITH || PG == INTERP_PG_TRACK);
        ka = kb = 0;
        if constexpr (T == 0 || PG == INTERP_PG_PLAIN || (T == 1 && PG == INTERP_PG_ARITH) || K == INTERP_OP_LUI) {
            return true;
        } else if constexpr (Move) {
            // The other source (if any) is r0, whose kind is known.
            kb = copy_source<K>(op);
            ka = kind[kb];
            return ka < k_kind_store;
        } else if constexpr (K <= INTERP_OP_SRAV) {
            // A shift by 16 moves a half (shift16_kind, out of line), its
            // amount's register known too (ka set), as kinds_after has it.
            kb = kind[op.rt];
            if ((K <= INTERP_OP_SRA ? op.sa : a & 31u) != 16u) [[likely]]
                return kb < k_kind_store;
            ka = 1;
            return (kb | kind[op.rs]) < k_kind_store;
        } else if constexpr (K == INTERP_OP_ADDIU || K >= INTERP_OP_ANDI) {
            ka = ks >= 0 ? uint32_t(ks) : kind[op.rs];
            return ka < k_kind_store;
        } else {
            ka = ks >= 0 ? uint32_t(ks) : kind[op.rs];
            kb = kind[op.rt];
            return (ka | kb) < k_kind_store;
        }
    }
    // The result's kind after such a step into d, v its value; Open as for note_scalar.
    // Given: a shift by 16 takes v as d's value (else it reads d again: the
    // runs other than the legs' came out dearer in their layout with it).
    template <uint8_t K, int PG, bool Move, bool D = false, bool Open = false, bool Given = false>
    [[gnu::always_inline]] void bare_post(const InterpOp& op, uint32_t d, uint32_t a, uint32_t b, uint32_t v,
                                          uint32_t ka, uint32_t kb) {
        if constexpr (T != 0) {
            if constexpr (PG == INTERP_PG_PLAIN || (T == 1 && PG == INTERP_PG_ARITH)) {
                note_r(d, 0);
            } else if constexpr (K == INTERP_OP_LUI) {
                note_r(d, 3);  // the LUI shadow: both halves, the integer's
            } else if constexpr (PG == INTERP_PG_ARITH) {
                if constexpr (K <= INTERP_OP_SRAV)
                    if (ka) [[unlikely]]
                        return shift16_post<K, true, Open, Given>(op, d, a, b, v, kb & 7u);
                // (A sum's sources with k_kind_wide: arith_kind_value's Halves.)
                constexpr uint32_t m = K == INTERP_OP_ADDU || K == INTERP_OP_SUBU ? 15u : 7u;
                if (!arith_kind_at<K, D, true, true, Open>(op, d, a, b, v, ka & m, kb & m)) [[unlikely]]
                    arith_hook(op, a, b);
            } else if constexpr (Move) {
                note_copy<true, Open>(d, ka & 7u, v);
            } else {
                static_assert((K >= INTERP_OP_AND && K <= INTERP_OP_NOR) || (K >= INTERP_OP_ANDI && K <= INTERP_OP_XORI));
                // Two sources with no precise half, CPU mode's commonest: the
                // result's zero halves alone (pgxp_integer_bitwise_flags'). Here,
                // not in bitwise_kind: the steady runs' guards keep their own
                // code, as do geometry runs, whose sources hold halves more often.
                if constexpr (T == 2 && K <= INTERP_OP_NOR)
                    if (!((ka | kb) & 3u)) return note_r(d, halves_flags(v));
                note_r(d, bitwise_kind<K>(K, ka & 3u, a, kb & 3u, b, v));
            }
        }
    }
    // A tracked run of legs' own two-register bitwise step (LEAN_BITS_STEP):
    // bare_post's form, where a source of both halves whose fields the
    // result v keeps gives both, whatever the other source and v's zero
    // halves (the whole of pgxp_integer_bitwise_flags' answer). A step's
    // outcome mostly repeats: rs is asked only while o.bits_rs holds, which
    // a miss there clears and a result of both halves from the general form
    // sets, so a step that misses both pays for rt's test alone. (A flag
    // asked before rt's test cost each hit there more than it saved.)
    template <uint8_t K>
    [[gnu::always_inline]] void bits_post(const InterpOp& o, uint32_t d, uint32_t a, uint32_t b, uint32_t v,
                                          uint32_t ka, uint32_t kb) {
        static_assert(T == 2 && K >= INTERP_OP_AND && K <= INTERP_OP_NOR);
        if (!((ka | kb) & 3u)) return note_r(d, halves_flags(v));
        constexpr uint32_t fields = 0x07FF07FFu;
        if ((kb & 3u) == 3u && !((b ^ v) & fields)) return note_r(d, 3u);
        if (o.bits_rs) {
            if ((ka & 3u) == 3u && !((a ^ v) & fields)) return note_r(d, 3u);
            o.bits_rs = 0;
        }
        const uint32_t r = bitwise_kind<K>(K, ka & 3u, a, kb & 3u, b, v);
        if (r == 3u) [[unlikely]]
            o.bits_rs = 1;
        note_r(d, r);
    }
    // The precise halves of a result no source carries into: those of v that are zero.
    static uint32_t halves_flags(uint32_t v) {
        return ((v & 0xFFFFu) == 0 ? Kelvane::k_pgxp_x : 0u) | (v <= 0xFFFFu ? Kelvane::k_pgxp_y : 0u);
    }
    // CPU mode's sum or shift (not by 16) of sources of known kinds: the
    // result's kind as the hook makes it (a source's kind with integer halves
    // gives a sum both where the low halves do not carry; a scalar follows as
    // the hook's alu_scalar has it). False, nothing noted, where the hook
    // decides: a scalar other than the result (a fraction, a sum past 32 bits).
    // v: the result.
    template <uint8_t K = 0>
    [[gnu::always_inline]] bool arith_kind(const InterpOp& op, uint32_t a, uint32_t b, uint32_t v) {
        return arith_kind_at<K>(op, op.pdst, a, b, v, kind[op.rs] & 7u, kind[op.rt] & 7u);
    }
    // The same into d, of sources of kinds ca (rs's) and cb (rt's); Own and
    // Open as for note_scalar, Exact as for arith_kind_value.
    template <uint8_t K = 0, bool D = false, bool Own = false, bool Exact = false, bool Open = false>
    [[gnu::always_inline]] bool arith_kind_at(const InterpOp& op, uint32_t d, uint32_t a, uint32_t b, uint32_t v,
                                              uint32_t ca, uint32_t cb) {
        constexpr bool halves = Exact && !D;
        return arith_kind_put<K, Own, Open>(op, d, a, b, v, arith_kind_value<K, Exact, halves>(op, a, b, v, ca, cb));
    }
    // arith_kind_at's work from the kind c arith_kind_value gave.
    template <uint8_t K = 0, bool Own = false, bool Open = false>
    [[gnu::always_inline]] bool arith_kind_put(const InterpOp& op, uint32_t d, uint32_t a, uint32_t b, uint32_t v,
                                               int c) {
        if (c >= 0) [[likely]]
            return note_scalar<Own, Open>(d, uint32_t(c), v), true;
        if (c == -1) return false;
        // A fraction, which no kind holds: the store takes the empty shadow
        // and the scalar as the hook writes them (the source's scalar is its
        // value), and reads no source.
        // (Of no kind: a store need not ask.)
        uint8_t x = k_kind_asked;
        if (Open || g_pgxp_active) {
            const uint32_t gen = Kelvane::g_pgxp.gen, sh = (K ? K : op.kind) <= INTERP_OP_SRA ? op.sa : a & 31u;
            Kelvane::put_shadow(Kelvane::g_gpr[d], 0, 0, 0, v, gen);
            Kelvane::g_gpr_s[d] = {Kelvane::pgxp_times_pow2(double(int32_t(b)), -int(sh)), v, gen};
            // (b's low bits shifted out, b not negative for SRL: v is the scalar's floor.)
            if (Kelvane::g_pgxp.cpu_mode) x = k_kind_fraction;
        }
        kind[d] = x;
        return true;
    }
    // CPU mode's kind of a sum or shift (not by 16) of a and b from sources
    // of kinds ca and cb, v the result, as the hook makes it (a source's
    // kind with integer halves gives a sum both where the low halves do not
    // carry; a scalar follows as the hook's alu_scalar has it): -1 where the
    // hook decides (a sum past 32 bits of a scalar), -2 for a shift whose
    // scalar keeps a fraction. It reads and writes nothing else.
    // Exact: v is the step's own result from a and b (a bare step's, as it
    // wrote it), which a sum's overflow test and a left shift's need not
    // look at again.
    // Halves: a sum's sources, once found with no scalar bit, are asked
    // their halves alone (a bare step's outside a self-loop, whose own
    // threading and the steady guards' came out dearer with it).
    template <uint8_t K = 0, bool Exact = false, bool Halves = false>
    [[gnu::always_inline]] static int arith_kind_value(const InterpOp& op, uint32_t a, uint32_t b, uint32_t v,
                                                       uint32_t ca, uint32_t cb) {
        const uint8_t k = K ? K : op.kind;
        // No scalar (most often: a pointer, an index): the integer halves where the low ones do not carry.
        if (k == INTERP_OP_ADDIU) {
            if (ca == 0) return 0;
            // A scalar of its own is the value: a sum past 32 bits is the hook's.
            int32_t sum;
            if ((ca & 4u) && __builtin_add_overflow(int32_t(a), int32_t(op.imm), &sum)) return -1;
            // (a 16-bit value plus a 16-bit immediate stays inside 32 bits)
            const uint32_t s = (ca & 4u) || ((ca & 3u) == 3u && Kelvane::pgxp_is_16bit(a)) ? 4u : 0u;
            // The halves' flags added last, once for either scalar outcome.
            return int(s + ((ca & 3u) && (a & 0xFFFFu) + op.imm <= 0xFFFFu ? 3u : 0u));
        }
        if (k == INTERP_OP_ADDU || k == INTERP_OP_SUBU) {
            if ((ca | cb) == 0) return 0;
            const bool sub = k == INTERP_OP_SUBU;
            const uint32_t low = sub ? (a & 0xFFFFu) - (b & 0xFFFFu) : (a & 0xFFFFu) + (b & 0xFFFFu);
            // Either scalar bit first: a pointer plus a scaled index, the usual sum, asks no value.
            if constexpr (Halves) {
                // (k_kind_wide's source, not 16-bit, makes no scalar: no value asked.)
                if (!((ca | cb) & 4u) && !((ca & 11u) == 3u && Kelvane::pgxp_is_16bit(a)) &&
                    !((cb & 11u) == 3u && Kelvane::pgxp_is_16bit(b)))
                    return low <= 0xFFFFu ? 3 : 0;
            } else if (!((ca | cb) & 4u) && !kind_scalar(ca, a) && !kind_scalar(cb, b)) {
                return low <= 0xFFFFu ? 3 : 0;
            }
            // A sum past 32 bits (or other than v) is the hook's.
            int32_t x;
            if ((sub ? __builtin_sub_overflow(int32_t(a), int32_t(b), &x)
                     : __builtin_add_overflow(int32_t(a), int32_t(b), &x)) ||
                (!Exact && uint32_t(x) != v))
                return -1;
            return int(((ca | cb) & 3u && low <= 0xFFFFu ? 3u : 0u) | 4u);
        }
        // A shift's shadow is the empty one; only a scalar can follow (the value itself).
        if (!(Exact ? kind_scalar_bare(cb, b) : kind_scalar(cb, b))) return 0;
        const uint32_t sh = k <= INTERP_OP_SRA ? op.sa : a & 31u;
        if (k == INTERP_OP_SLL || k == INTERP_OP_SLLV) {
            // (v is b << sh: its low bits are 0, so shifted back it is b where nothing left its top)
            if constexpr (Exact) return int32_t(v) >> sh == int32_t(b) ? 4 : 0;
            return int64_t(int32_t(b)) * (int64_t(1) << sh) == int64_t(int32_t(v)) ? 4 : 0;
        }
        if ((k == INTERP_OP_SRL || k == INTERP_OP_SRLV) && int32_t(b) < 0) return 0;
        return b & ((1u << sh) - 1u) ? -2 : 4;
    }
    // A shift by 16 of b from a source of kind c as the hook makes it: the
    // half it fills precise, and the other where the source's half it moves
    // is; a scalar where the source has one the result holds whole (false
    // where it would keep a fraction: the hook decides).
    template <bool D = false, bool Own = false, bool Open = false>
    [[gnu::always_inline]] bool shift16_kind(const InterpOp& op, uint8_t k, uint32_t b, uint32_t c) {
        const uint32_t d = op.pdst, v = g[d];
        const int rc = shift16_kind_value(k, op.rt, b, v, c);
        if (rc < 0) return false;
        note_scalar<Own, Open>(d, uint32_t(rc), v);
        return true;
    }
    // shift16_kind's kind of the result v from rt's b, -1 where the hook decides.
    [[gnu::always_inline]] static int shift16_kind_value(uint8_t k, uint32_t rt, uint32_t b, uint32_t v, uint32_t c) {
        if (rt == 0) return 0;
        const bool left = k == INTERP_OP_SLL || k == INTERP_OP_SLLV;
        uint32_t rc = left ? (c & 1u ? 3u : 1u) : (c & 2u ? 3u : 2u);
        const bool signed_right = k == INTERP_OP_SRA || k == INTERP_OP_SRAV;
        if (kind_scalar(c, b) && (left ? int64_t(int32_t(b)) * 65536 == int64_t(int32_t(v))
                                       : signed_right || int32_t(b) >= 0)) {
            if (!left && (b & 0xFFFFu)) return -1;
            rc |= 4u;
        }
        return int(rc);
    }
    // A bare shift by 16 of known kinds, c rt's, into d of v: as post_hook
    // takes it. (The step wrote v to d: not read back, which its write to
    // the registers' memory would make the compiler do.)
    template <uint8_t K, bool Own = false, bool Open = false, bool Given = true>
    [[gnu::always_inline]] void shift16_post(const InterpOp& op, uint32_t d, uint32_t a, uint32_t b, uint32_t v,
                                             uint32_t c) {
        if constexpr (!Given) {
            if (!shift16_kind<false, Own, Open>(op, K, b, c)) [[unlikely]]
                arith_hook(op, a, b);
            return;
        }
        const int rc = shift16_kind_value(K, op.rt, b, v, c);
        if (rc < 0) [[unlikely]]
            return arith_hook(op, a, b);
        note_scalar<Own, Open>(d, uint32_t(rc), v);
    }
    // A bare multiply-by-constant chain from its first step o (an SLL of x
    // into d, then shifts of d and sums of d and x into d, its length and
    // shape in o->ws_k, interp_block.cpp's mark_mul_chains): the values and kinds as
    // the steps one by one make them (bare_post's, D its), d's between them
    // in host registers, for none reads them. The steps taken: where one's
    // kind is the hook's, those before it, d as they left it; none where x's
    // kind is the store's.
    template <bool D>
    [[gnu::noinline]] uint32_t mul_chain(const InterpOp* o) {
        const uint32_t d = o->pdst, x = o->rt, k = uint32_t(o->ws_k), n = k & 0xFFu, cx = kind[x];
        if (cx >= k_kind_store) [[unlikely]]
            return 0;
        const uint32_t xv = g[x], xc = cx & 15u, m = uint32_t(o->ws_c);
        uint32_t v = xv, c = cx & 7u, i = 0;
        // Its first shifts and sums of x, none past 32 bits (m: their
        // largest multiple of x): a scalar, once made, stays; a sum's halves
        // follow from its low halves' carry.
        if (uint64_t(std::abs(int64_t(int32_t(xv)))) * m < 0x80000000u) {
            const bool xs = D ? kind_scalar(xc, xv) : (xc & 4u) || ((xc & 11u) == 3u && Kelvane::pgxp_is_16bit(xv));
            // Ending in a shift and a sum (shape bit 1): that sum's kind from
            // its low halves' carry, where x's kind makes a scalar from the
            // first step, or none of the values the steps read after x is
            // 16-bit (the smallest, the first shift's, is not), so none does.
            if ((k >> 24 & 1u) && !(xc & 8u) && (xs || !Kelvane::pgxp_is_16bit(xv << (k >> 16 & 31u)))) [[likely]] {
                const bool low = ((xv * (m - 1u)) & 0xFFFFu) + (xv & 0xFFFFu) <= 0xFFFFu;
                c = (xs ? 4u : 0u) | (xc & 3u && low ? 3u : 0u);
                v = xv * m;
                i = k >> 8 & 0xFFu;
                if (k >> 25 & 1u) {
                    // A shift left by 16 and back (an int16 cast): shift16_kind_value's, each.
                    const uint32_t w = v << 16, cw = uint32_t(shift16_kind_value(INTERP_OP_SLL, d, v, w, c));
                    const uint32_t u = uint32_t(int32_t(w) >> 16);
                    const int r = shift16_kind_value(INTERP_OP_SRA, d, w, u, cw);
                    if (r < 0) [[unlikely]] {
                        v = w;
                        c = cw;
                        i = n - 1u;
                    } else {
                        v = u;
                        c = uint32_t(r);
                        i = n;
                    }
                }
            }
            for (const uint32_t xl = xv & 0xFFFFu; i < n; ++i) {
                const InterpOp& s = o[i];
                if (s.kind == INTERP_OP_ADDU) {
                    const bool low = (v & 0xFFFFu) + xl <= 0xFFFFu;
                    if (xs || (c & 4u) || (c == 3u && Kelvane::pgxp_is_16bit(v)))
                        c = 4u | ((c | xc) & 3u && low ? 3u : 0u);
                    else
                        c = (c | xc) && low ? 3u : 0u;
                    v += xv;
                } else if (s.kind == INTERP_OP_SLL && s.sa != 16u) {
                    c = (c & 4u) || ((c & 3u) == 3u && Kelvane::pgxp_is_16bit(v)) ? 4u : 0u;
                    v <<= s.sa;
                } else {
                    break;
                }
            }
        }
        for (; i < n; ++i) {
            const InterpOp& s = o[i];
            uint32_t w;
            int r;
            if (s.kind == INTERP_OP_SLL) {
                w = v << s.sa;
                r = s.sa == 16u ? shift16_kind_value(INTERP_OP_SLL, s.rt, v, w, c)
                                : arith_kind_value<INTERP_OP_SLL, true, !D>(s, 0, v, w, 0, c);
            } else if (s.kind == INTERP_OP_SRA) {
                w = uint32_t(int32_t(v) >> s.sa);
                r = s.sa == 16u ? shift16_kind_value(INTERP_OP_SRA, s.rt, v, w, c)
                                : arith_kind_value<INTERP_OP_SRA, true, !D>(s, 0, v, w, 0, c);
            } else {
                const bool xs = s.rs == x;
                const uint32_t a = xs ? xv : v, b = xs ? v : xv, ca = xs ? xc : c, cb = xs ? c : xc;
                if (s.kind == INTERP_OP_ADDU) {
                    w = a + b;
                    r = arith_kind_value<INTERP_OP_ADDU, true, !D>(s, a, b, w, ca, cb);
                } else {
                    w = a - b;
                    r = arith_kind_value<INTERP_OP_SUBU, true, !D>(s, a, b, w, ca, cb);
                }
            }
            if (r < 0) [[unlikely]]
                break;
            v = w;
            c = uint32_t(r);
        }
        if (i) {
            g[d] = v;
            kind[d] = uint8_t(c);
            if (i == n) ++g_interp_block_stats.pgxp_mul_chains;
        }
        return i;
    }
    // Two interleaved chains from o (interp_block.cpp's mark_mul_pairs: n
    // steps into d0 or d1, each reading its own d and registers none of
    // them writes): each chain's value and kind in host registers through
    // its steps, as bare_post's, D its, leaves them (or at once from the
    // sums the decode found: mul_pair_sum); all n taken, or none where a
    // register read from before is of the store's kind or a sum's kind is
    // the hook's.
    template <bool D>
    [[gnu::noinline]] uint32_t mul_pair(const InterpOp* o) {
        const uint32_t k = uint32_t(o->ws_k), n = k & 0xFFu, d0 = o->pdst, d1 = k >> 8 & 31u;
        const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data()));
        const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data() + 16));
        const uint32_t unknown = uint32_t(_mm_movemask_epi8(lo)) | uint32_t(_mm_movemask_epi8(hi)) << 16;
        if (unknown & uint32_t(o->ws_c)) [[unlikely]]
            return 0;
        if (k >> 29 & 1u) {
            // Two int16 casts (mark_mul_casts), each SLL's and SRA's kinds
            // (shift16_kind_value's) at once: the upper half the lower one
            // was, and a scalar where the SLL keeps one (a 16-bit value's) or
            // the SRA finds both halves of a 0 (a shift back of a value whose
            // low half is 0 is never the hook's).
            const auto cast = [&](uint32_t r) {
                const uint32_t b = g[r], c = kind[r] & 7u, u = uint32_t(int32_t(int16_t(b)));
                const bool s = (kind_may_scalar(c) && u == b) || ((c & 1u) && !(b & 0xFFFFu));
                g[r] = u;
                kind[r] = uint8_t(2u | (c & 1u) | (s ? 4u : 0u));
            };
            cast(d0);
            cast(d1);
            ++g_interp_block_stats.pgxp_mul_casts;
            return 4;
        }
        if (k >> 28 & 1u) {
            uint32_t w0, h0, w1, h1;
            if (mul_pair_sum(o + 1, w0, h0) && mul_pair_sum(o + 3, w1, h1)) [[likely]] {
                g[d0] = w0;
                kind[d0] = uint8_t(4u | h0);
                g[d1] = w1;
                kind[d1] = uint8_t(4u | h1);
                ++g_interp_block_stats.pgxp_mul_pair_sums;
                return n;
            }
            if (mul_pair_halves<D>(o)) return n;
        }
        return mul_pair_steps<D>(o);
    }
    // mul_pair's steps one by one (out of line: the forms above keep few registers).
    template <bool D>
    [[gnu::noinline]] uint32_t mul_pair_steps(const InterpOp* o) {
        const uint32_t n = uint32_t(o->ws_k) & 0xFFu, d0 = o->pdst, d1 = uint32_t(o->ws_k) >> 8 & 31u;
        uint32_t v0 = g[d0], c0 = kind[d0] & 15u, v1 = g[d1], c1 = kind[d1] & 15u;
        const auto step = [&](const InterpOp& s, uint32_t& v, uint32_t& c) {
            if (s.kind == INTERP_OP_SLL) {
                const bool self = s.rt == s.rd;
                const uint32_t b = self ? v : g[s.rt], cb = (self ? c : kind[s.rt]) & 7u, w = b << s.sa;
                c = kind_scalar_bare(cb, b) && int32_t(w) >> s.sa == int32_t(b) ? 4u : 0u;
                v = w;
                return true;
            }
            const uint32_t y = s.rs ^ s.rt ^ s.rd, b = g[y];
            const int r = arith_kind_value<INTERP_OP_ADDU, true, !D>(s, v, b, v + b, c, kind[y] & 15u);
            v += b;
            c = uint32_t(r);
            return r >= 0;
        };
        for (uint32_t i = 0; i < n; ++i)
            if (!(o[i].rd == d0 ? step(o[i], v0, c0) : step(o[i], v1, c1))) [[unlikely]]
                return 0;
        g[d0] = v0;
        kind[d0] = uint8_t(c0);
        g[d1] = v1;
        kind[d1] = uint8_t(c1);
        ++g_interp_block_stats.pgxp_mul_pairs;
        return n;
    }
    // mul_pair's sums where one refused: a first source with no scalar (a
    // half's kind, most often) makes each step's kind depend on the middle
    // values until a step makes a scalar. Where a chain starts as the
    // compiler's x * (2^s + 1) << t does (a shift of x, a sum of that and
    // x, a shift, each chain's in turn), the first shift has none, the sum
    // both halves where its low halves do not carry, and the second shift
    // a scalar where the sum is 16-bit; inside the sum's 31 bits that
    // scalar then stands and the halves are the last sum's alone
    // (mul_pair_sum's). False where not so: the steps then go one by one.
    // (Out of line: the sums' own route keeps its code.)
    template <bool D>
    [[gnu::noinline]] bool mul_pair_halves(const InterpOp* o) {
        const uint32_t k = uint32_t(o->ws_k), n = k & 0xFFu, d0 = o->pdst, d1 = k >> 8 & 31u;
        const auto mag = [](uint32_t x) { return uint64_t(int32_t(x) < 0 ? 0u - x : x); };
        const auto chain = [&](const uint32_t q, const uint32_t d, uint32_t& w, uint32_t& c)
            __attribute__((always_inline)) {
            const InterpOp* p = o + 1 + 2 * q;
            const uint32_t f = uint32_t(p[1].ws_k), r0 = f & 31u, a = g[r0], b = g[f >> 5 & 31u], e = g[f >> 10 & 31u];
            const uint32_t m0 = uint32_t(p[0].ws_c), m1 = uint32_t(p[0].ws_k), m2 = uint32_t(p[1].ws_c);
            if (m0 * mag(a) + m1 * mag(b) + m2 * mag(e) >= 0x80000000u) return false;
            const uint32_t ca = kind[r0] & 15u;
            if (!kind_scalar_bare(ca & 7u, a)) {
                if (q + 4 >= n) return false;
                const InterpOp &s0 = o[q], &s1 = o[q + 2], &s2 = o[q + 4];
                if (s0.rd != d || s1.rd != d || s2.rd != d || o[q + 1].rd == d || o[q + 3].rd == d ||
                    s1.kind != INTERP_OP_ADDU || (s1.rs ^ s1.rt ^ d) != r0 || s2.kind != INTERP_OP_SLL)
                    return false;
                const uint32_t x = a << s0.sa;
                if (!ca || (x & 0xFFFFu) + (a & 0xFFFFu) > 0xFFFFu || !Kelvane::pgxp_is_16bit(x + a)) return false;
            }
            uint32_t v = m0 * a + m1 * b + m2 * e, h = 0;
            if (!mul_pair_last(f, v, h)) return false;
            w = v;
            c = 4u | h;
            return true;
        };
        uint32_t w[2], c[2];
        if (!chain(0, d0, w[0], c[0]) || !chain(1, d1, w[1], c[1])) return false;
        g[d0] = w[0];
        kind[d0] = uint8_t(c[0]);
        g[d1] = w[1];
        kind[d1] = uint8_t(c[1]);
        ++g_interp_block_stats.pgxp_mul_pair_halves;
        return true;
    }
    // One chain of mul_pair's whose form the decode wrote into p[0] and p[1]
    // (interp_block.cpp's mark_mul_pairs): the sum of multiples of its
    // registers its steps up to the last make, then that last sum. Where
    // the sum of the multiples of the registers' magnitudes stays inside 31
    // bits, no step before the last does, the first shift's scalar stands
    // through them and the halves are the last sum's alone. False where a
    // bound of that sum does not show it, or the first shift's source has no
    // scalar, or the last sum passes 32 bits.
    [[gnu::always_inline]] bool mul_pair_sum(const InterpOp* p, uint32_t& v, uint32_t& h) const {
        const uint32_t f = uint32_t(p[1].ws_k), r0 = f & 31u, r1 = f >> 5 & 31u, r2 = f >> 10 & 31u;
        const uint32_t a = g[r0], b = g[r1], c = g[r2];
        // x ^ its sign is |x| or |x| - 1, so each magnitude is at most u
        // (their bits' union, plus 1) and the sum of their multiples below
        // u << e, e the width of the multiples' sum.
        const auto low = [](uint32_t x) { return x ^ uint32_t(int32_t(x) >> 31); };
        const uint64_t u = uint64_t(low(a) | low(b) | low(c)) + 1u;
        if (!kind_scalar_bare(kind[r0] & 7u, a) || (u << (f >> 26)) > 0x80000000u) return false;
        v = uint32_t(p[0].ws_c) * a + uint32_t(p[0].ws_k) * b + uint32_t(p[1].ws_c) * c;
        h = 0;
        return mul_pair_last(f, v, h);
    }
    // A chain's last sum, where its form has one (f: p[1].ws_k): of v and
    // the register at bits 20-24, false where it passes 32 bits; h its halves.
    [[gnu::always_inline]] bool mul_pair_last(uint32_t f, uint32_t& v, uint32_t& h) const {
        if (f >> 25 & 1u) {
            const uint32_t y = f >> 20 & 31u, yv = g[y];
            int32_t x;
            if (__builtin_add_overflow(int32_t(v), int32_t(yv), &x)) return false;
            h = (kind[y] & 3u) && (v & 0xFFFFu) + (yv & 0xFFFFu) <= 0xFFFFu ? 3u : 0u;
            v = uint32_t(x);
        }
        return true;
    }
    // A sum the kinds leave to the hook: its sources' shadows written for the
    // values the step read (it may have overwritten one), then the hook.
    [[gnu::noinline]] void arith_hook(const InterpOp& op, uint32_t a, uint32_t b) {
        uint32_t s1, s2;
        sources(op, s1, s2);
        const uint32_t v1 = s1 == op.rs ? a : b, v2 = s2 == op.rs ? a : b;
        if (kind[s1] < k_kind_done) out_write(s1, v1);
        if (kind[s2] < k_kind_done) out_write(s2, v2);
        arith_out(op, a, b, 0);
    }
    // The hook's way, the sources' shadows written before the step. Only a
    // choice of the way, each out of line: the registers one way saves are
    // its own (in one body every call paid for the widest).
    // The kinds post_hook gives tracked_out forms of their own (0: the rest, or not known).
    static constexpr uint8_t tracked_kind(uint8_t k) {
        return (k >= INTERP_OP_SLL && k <= INTERP_OP_SUBU) || k == INTERP_OP_ADDIU ? k : 0;
    }
    [[gnu::noinline]] void post_hook(const InterpOp& op, uint32_t a, uint32_t b) {
        if constexpr (T == 2) {
            // CPU mode's sums and shifts, which pre_slow left whole: each kind's own form.
            if (op.pg == INTERP_PG_ARITH) {
                switch (op.kind) {
#define LEAN_TRACKED(k) \
    case INTERP_OP_##k: return tracked_out<INTERP_OP_##k>(op, a, b);
                    LEAN_TRACKED(SLL) LEAN_TRACKED(SRL) LEAN_TRACKED(SRA) LEAN_TRACKED(SLLV) LEAN_TRACKED(SRLV)
                    LEAN_TRACKED(SRAV) LEAN_TRACKED(ADDU) LEAN_TRACKED(SUBU) LEAN_TRACKED(ADDIU)
#undef LEAN_TRACKED
                    default: return tracked_out<0>(op, a, b);
                }
            }
            post_hook_out(op, a, b);
        } else {
            post_hook_at(op, a, b);
        }
    }
    // tracked_step of a sum or shift (not by 16), a source of no kind its
    // value decides (an accumulator, a hook's result) first. Sources whose
    // halves are known, one of k_kind_apart (an accumulator's, the commonest),
    // take their form here, in a frame of their own; the rest (tracked_more)
    // saves more registers.
    template <uint8_t K> [[gnu::noinline]] void tracked_out(const InterpOp& op, uint32_t a, uint32_t b) {
        if constexpr (K == INTERP_OP_ADDU || K == INTERP_OP_SUBU) {
            const uint8_t x1 = own_x_of(op.rs, a), x2 = own_x_of(op.rt, b);
            if ((x1 | x2) >= k_kind_store && sum_known_of(x1) && sum_known_of(x2) && g_pgxp_active &&
                Kelvane::g_pgxp.cpu_mode && sum_kinds<K == INTERP_OP_SUBU>(op, a, b, x1, x2, g[op.pdst]))
                return;
        } else if constexpr (K != 0 && K <= INTERP_OP_SRAV) {
            if (kind_apart(kind[op.rt]) && !shift16_form<K>(op, a) && g_pgxp_active && Kelvane::g_pgxp.cpu_mode)
                return shift_apart<K>(op, a, b, g[op.pdst]);
        }
        tracked_more<K>(op, a, b);
    }
    // Its own form, inline with few registers to save; the rest out of line.
    template <uint8_t K>
    [[gnu::noinline]] void tracked_more(const InterpOp& op, uint32_t a, uint32_t b) {
        if constexpr (K == INTERP_OP_ADDU || K == INTERP_OP_SUBU || (K != 0 && K <= INTERP_OP_SRAV)) {
            constexpr bool shift = K <= INTERP_OP_SRAV;
            const uint32_t s1 = shift ? op.rt : op.rs, s2 = op.rt;
            if (!shift16_form<K>(op, a)) [[likely]] {
                // (learn_for_hook_at, which passes a source asked already)
                if (kind[s1] == k_kind_store || kind[s2] == k_kind_store) [[unlikely]]
                    learn_two_at(s1, shift ? b : a, s2, b);
                const uint8_t x1 = shift ? kind[s1] : own_x_of(s1, a), x2 = shift ? kind[s2] : own_x_of(s2, b);
                // (both known now: inline_kind's form)
                if ((x1 | x2) < k_kind_store) return tracked_known<K>(op, a, b);
                if (g_pgxp_active && Kelvane::g_pgxp.cpu_mode) {
                    const uint32_t d = op.pdst;
                    if constexpr (!shift) {
                        if (sum_known_of(x1) && sum_known_of(x2) &&
                            sum_kinds<K == INTERP_OP_SUBU>(op, a, b, x1, x2, g[op.pdst]))
                            return;
                    } else if (kind_apart(x1)) {
                        return shift_apart<K>(op, a, b, g[op.pdst]);
                    }
                    int r;
                    if constexpr (shift) {
                        constexpr uint32_t fn = K == INTERP_OP_SLL || K == INTERP_OP_SLLV   ? 0x00u
                                                : K == INTERP_OP_SRL || K == INTERP_OP_SRLV ? 0x02u
                                                                                            : 0x03u;
                        r = psx_pgxp_shift_kinds<fn>(d, g[d], op.rt, b, K <= INTERP_OP_SRA ? op.sa : a & 31u);
                    } else {
                        r = psx_pgxp_addsub_kinds_at<K == INTERP_OP_SUBU>(d, g[d], op.rs, op.rt, a, b,
                                                                          x1 < k_kind_store ? int(x1 & 7u) : -1,
                                                                          x2 < k_kind_store ? int(x2 & 7u) : -1);
                    }
                    if (r == 2) return note_r(d, 0);
                    if (r >= 0) return r ? hooked_apart(d) : hooked_r(d);
                }
            }
        }
        tracked_rest<K>(op, a, b);
    }
    // A shift (not by 16) of a source of k_kind_apart, as
    // psx_pgxp_shift_kinds makes it from that scalar: the empty shadow, and
    // the scalar shifted where the value's is (else no scalar: the empty kind).
    // result: the value the step wrote; Bare: apart_bare's (its own count).
    template <uint8_t K, bool Bare = false>
    [[gnu::always_inline]] void shift_apart(const InterpOp& op, uint32_t a, uint32_t b, uint32_t result) {
        using namespace Kelvane;
        const uint32_t d = op.pdst, s = K <= INTERP_OP_SRA ? op.sa : a & 31u;
        constexpr bool left = K == INTERP_OP_SLL || K == INTERP_OP_SLLV,
                       logical = K == INTERP_OP_SRL || K == INTERP_OP_SRLV;
        if (left ? int64_t(int32_t(b)) * (int64_t(1) << s) != int64_t(int32_t(result)) : logical && int32_t(b) < 0)
            return note_r(d, 0);
        ++(Bare ? g_interp_block_stats.pgxp_apart_bare : g_interp_block_stats.pgxp_apart_steps);
        const uint32_t gen = g_pgxp.gen;
        const double S = pgxp_times_pow2(g_gpr_s[op.rt].scalar, left ? int(s) : -int(s)), iv = double(int32_t(result));
        g_gpr_s[d] = {S, result, gen};
        put_shadow(g_gpr[d], 0, 0, 0, result, gen);
        // Bit for bit, as psx_pgxp_scalar_apart compares it; a scalar that is
        // the value leaves the kind's bytes, written.
        kind[d] = std::memcmp(&S, &iv, sizeof S) != 0 ? k_kind_apart : uint8_t(k_kind_done | 4u);
    }
    // A sum's or shift's hook form wrote d's shadow afresh with a scalar apart
    // from its value: k_kind_apart where that shadow is a kind's.
    [[gnu::always_inline]] void hooked_apart(uint32_t d) {
        const PGXPValue& e = Kelvane::g_gpr[d];
        const uint32_t v = g[d];
        const bool whole = e.flags == 3u && uint32_t(e.x16) == v << 16 && uint32_t(e.y16) == (v & 0xFFFF0000u);
        kind[d] = e.flags == 0 ? k_kind_apart : whole ? uint8_t(k_kind_apart | 3u) : k_kind_asked;
    }
    // An ADDU or SUBU of sources whose halves are known, one of them (at
    // least) of k_kind_apart: psx_pgxp_addsub_kinds_at's work, the store
    // read for that scalar alone (its shadow is its kind's). A scalar apart
    // from the result leaves the result k_kind_apart, written. False,
    // nothing written, where the result is not the sum (the hook's).
    // result, Bare: as for shift_apart.
    template <bool Sub, bool Bare = false>
    [[gnu::always_inline]] bool sum_apart(const InterpOp& op, uint32_t a, uint32_t b, uint32_t x1, uint32_t x2,
                                          uint32_t result) {
        using namespace Kelvane;
        const uint32_t d = op.pdst;
        if (result != (Sub ? a - b : a + b)) [[unlikely]]
            return false;
        const uint32_t gen = g_pgxp.gen;
        ++(Bare ? g_interp_block_stats.pgxp_apart_bare : g_interp_block_stats.pgxp_apart_steps);
        // (A kind's scalar, or none beside a scalar, is its value: r0's 0.)
        const double x = x1 & k_kind_store ? g_gpr_s[op.rs].scalar : double(int32_t(a));
        const double y = x2 & k_kind_store ? g_gpr_s[op.rt].scalar : double(int32_t(b));
        const double S = Sub ? x - y : x + y, iv = double(int32_t(result));
        g_gpr_s[d] = {S, result, gen};
        const uint32_t low = Sub ? (a & 0xFFFFu) - (b & 0xFFFFu) : (a & 0xFFFFu) + (b & 0xFFFFu);
        // Each half known is its value's own: the sum's halves are the result's.
        const uint32_t f = ((x1 | x2) & 3u) && low <= 0xFFFFu ? 3u : 0u;
        put_shadow(g_gpr[d], f ? result << 16 : 0u, f ? result & 0xFFFF0000u : 0u, f, result, gen);
        // Bit for bit, as psx_pgxp_scalar_apart compares it; a scalar that is
        // the value leaves the kind's bytes, written.
        kind[d] = std::memcmp(&S, &iv, sizeof S) != 0 ? uint8_t(k_kind_apart | f) : uint8_t(k_kind_done | f | 4u);
        return true;
    }
    // sum_apart's sum (result its sources' sum) where a source is of
    // k_kind_own_x: psx_pgxp_addsub_kinds_at's, that source's lower half and
    // scalar read from the store, its upper half from its value. The sum
    // keeps a lower half of its own unless the halves carried.
    template <bool Sub>
    [[gnu::always_inline]] void sum_own_x(const InterpOp& op, uint32_t a, uint32_t b, uint32_t x1, uint32_t x2,
                                          uint32_t result) {
        using namespace Kelvane;
        const uint32_t d = op.pdst, gen = g_pgxp.gen;
        ++g_interp_block_stats.pgxp_apart_steps;
        // A source's scalar and lower half as sum_half_src and sum_half_scalar
        // take them. (In line: out of line, a run of legs paid a call for each.)
        const auto scalar = [gen](uint32_t r, uint32_t x, uint32_t v) __attribute__((always_inline)) {
            if (!(x & k_kind_store)) return double(int32_t(v));
            const PGXPScalar& sc = g_gpr_s[r];
            if (x != k_kind_own_x || (sc.generation == gen && sc.value == v)) return sc.scalar;
            return sum_half_scalar(g_gpr[r], sc, r, v, k_sum_derived);
        };
        const auto lower = [](uint32_t r, uint32_t x, uint32_t v) __attribute__((always_inline)) {
            return x == k_kind_own_x ? uint32_t(g_gpr[r].x16) : v << 16;
        };
        const double x = scalar(op.rs, x1, a), y = scalar(op.rt, x2, b);
        const uint32_t xa = lower(op.rs, x1, a), xb = lower(op.rt, x2, b);
        const double S = Sub ? x - y : x + y, iv = double(int32_t(result));
        g_gpr_s[d] = {S, result, gen};
        const uint32_t low = Sub ? (a & 0xFFFFu) - (b & 0xFFFFu) : (a & 0xFFFFu) + (b & 0xFFFFu);
        // (Bit for bit, as psx_pgxp_scalar_apart compares it.)
        const bool apart = std::memcmp(&S, &iv, sizeof S) != 0;
        if (low > 0xFFFFu) {
            put_shadow(g_gpr[d], 0, 0, 0, result, gen);
            kind[d] = apart ? k_kind_apart : uint8_t(k_kind_done | 4u);
            return;
        }
        // Each upper half is its value's: the sum's is the result's.
        const uint32_t xs = Sub ? xa - xb : xa + xb;
        put_shadow(g_gpr[d], xs, result & 0xFFFF0000u, 3, result, gen);
        kind[d] = xs != result << 16 ? k_kind_own_x : apart ? uint8_t(k_kind_apart | 3u) : uint8_t(k_kind_done | 7u);
    }
    // r's kind, v its value, a sum's source: k_kind_own_x where r is of no
    // kind but its shadow is of that one (a word a fraction was stored in,
    // loaded: a load does not ask, since most words of no kind are not).
    [[gnu::always_inline]] uint8_t own_x_of(uint32_t r, uint32_t v) {
        using namespace Kelvane;
        if (kind[r] != k_kind_asked || !g_pgxp_active) [[likely]]
            return kind[r];
        const PGXPValue& e = g_gpr[r];
        const PGXPScalar& sc = g_gpr_s[r];
        const uint32_t gen = g_pgxp.gen;
        // (sum_half_src's halves, and a scalar: its own, or the one a 16-bit value's halves make)
        if (e.flags == (k_pgxp_x | k_pgxp_y) && e.generation == gen && e.value == v &&
            uint32_t(e.y16) == (v & 0xFFFF0000u) && ((sc.generation == gen && sc.value == v) || v + 0x8000 <= 0x17FFF))
            kind[r] = k_kind_own_x;
        return kind[r];
    }
    // sum_apart, or sum_own_x where a source is of k_kind_own_x (x1, x2 of sum_known_of).
    template <bool Sub>
    [[gnu::always_inline]] bool sum_kinds(const InterpOp& op, uint32_t a, uint32_t b, uint32_t x1, uint32_t x2,
                                          uint32_t result) {
        if ((x1 != k_kind_own_x) & (x2 != k_kind_own_x)) [[likely]]
            return sum_apart<Sub>(op, a, b, x1, x2, result);
        if (result != (Sub ? a - b : a + b)) [[unlikely]]
            return false;
        sum_own_x<Sub>(op, a, b, x1, x2, result);
        return true;
    }
    // tracked_out's sum where a source's halves are not known: one of
    // k_kind_own_x (a word loaded is asked here), else false, nothing done.
    // In line for a run of legs (apart_bare's Own), out of line for the others.
    template <bool Sub>
    [[gnu::always_inline]] bool sum_own_at(const InterpOp& op, uint32_t a, uint32_t b, uint32_t result) {
        const uint8_t x1 = own_x_of(op.rs, a), x2 = own_x_of(op.rt, b);
        return sum_known_of(x1) && sum_known_of(x2) && sum_kinds<Sub>(op, a, b, x1, x2, result);
    }
    template <bool Sub>
    [[gnu::noinline]] bool sum_own_out(const InterpOp& op, uint32_t a, uint32_t b, uint32_t result) {
        return sum_own_at<Sub>(op, a, b, result);
    }
    // Whether a bare sum or shift of kind K may take apart_bare's way.
    static constexpr bool apart_kind(uint8_t k) { return k >= INTERP_OP_SLL && k <= INTERP_OP_SUBU; }
    // tracked_out's forms of a source of k_kind_apart or k_kind_own_x, in a
    // tracked run's own code (linked memos', legs', a ring's; not a
    // self-loop's, whose scalars may wait) after its write of v (ka, kb:
    // bare_inline's kinds): a missing block's accumulators meet them at each
    // pass, and the call cost as much as the form. False, nothing done,
    // where they do not hold (tracked_out then goes on to tracked_more,
    // whatever else it asks).
    // Own: sum_own_out's work in the caller's code (a run of legs, where a
    // hash's sums of loaded fraction words meet it at every step, and the
    // call's frame cost a third of the work).
    template <uint8_t K, bool Own = false>
    [[gnu::always_inline]] bool apart_bare(const InterpOp& op, uint32_t a, uint32_t b, uint32_t v, uint32_t ka,
                                           uint32_t kb) {
        static_assert(T == 2 && apart_kind(K));
        if constexpr (K == INTERP_OP_ADDU || K == INTERP_OP_SUBU) {
            if (!g_pgxp_active || !Kelvane::g_pgxp.cpu_mode) return false;
            if (k_halves_known[ka & 0xFFu] & k_halves_known[kb & 0xFFu]) [[likely]]
                return sum_apart<K == INTERP_OP_SUBU, true>(op, a, b, ka, kb, v);
            if constexpr (Own) return sum_own_at<K == INTERP_OP_SUBU>(op, a, b, v);
            return sum_own_out<K == INTERP_OP_SUBU>(op, a, b, v);
        } else {
            // (ka: a shift by 16, which moves a half)
            if constexpr (Own)
                if (kb == k_kind_own_x && ka == 0 && shift_drops<K>(op, a, b, v) && g_pgxp_active &&
                    Kelvane::g_pgxp.cpu_mode) {
                    // psx_pgxp_shift_kinds's answer with no look at the store: a hash's shift meets it each step.
                    note_r(op.pdst, 0);
                    return true;
                }
            if (ka != 0 || !kind_apart(uint8_t(kb)) || !g_pgxp_active || !Kelvane::g_pgxp.cpu_mode) return false;
            shift_apart<K, true>(op, a, b, v);
            return true;
        }
    }
    // A shift (not by 16) of b into result whose scalar cannot follow its
    // value's, whatever the source's: bits lost to the left, or a logical
    // shift of a negative value. Its result is then of the empty kind.
    template <uint8_t K>
    [[gnu::always_inline]] static bool shift_drops(const InterpOp& op, uint32_t a, uint32_t b, uint32_t result) {
        const uint32_t s = K <= INTERP_OP_SRA ? op.sa : a & 31u;
        if constexpr (K == INTERP_OP_SLL || K == INTERP_OP_SLLV)
            return int64_t(int32_t(b)) * (int64_t(1) << s) != int64_t(int32_t(result));
        else if constexpr (K == INTERP_OP_SRL || K == INTERP_OP_SRLV)
            return int32_t(b) < 0;
        else
            return false;
    }
    // Whether sources of kinds ka and kb may take bitwise_own's form: their
    // shadows out, not both of known halves (in line, before its call).
    static bool bitwise_own_kinds(uint32_t ka, uint32_t kb) {
        return ka >= k_kind_done && kb >= k_kind_done &&
               !(halves_known_of(uint8_t(ka)) && halves_known_of(uint8_t(kb)));
    }
    // The halves' words (x16 low) a source's precise halves f (0-3) hold.
    static constexpr uint64_t k_bitwise_held[4] = {0, 0xFFFFFFFFu, 0xFFFFFFFF00000000u, ~uint64_t(0)};
    // The low 11 bits' fields of the halves a source of flags f (0-0x7F) may carry.
    static constexpr std::array<uint32_t, 128> k_bitwise_fields = [] {
        std::array<uint32_t, 128> m{};
        for (uint32_t f = 0; f < 128; ++f)
            if (!(f & Kelvane::k_pgxp_unclamped))
                m[f] = (f & Kelvane::k_pgxp_x ? 0x7FFu : 0u) | (f & Kelvane::k_pgxp_y ? 0x7FF0000u : 0u);
        return m;
    }();
    // bitwise_own's tests of a source's shadow s, of value a, result r: bit
    // 0 where s holds nothing but a's integer halves (pgxp_integer_flags not
    // negative), bit 1 where it may carry a half into r
    // (pgxp_field_may_carry). A live shadow of a's own value, the common one,
    // takes both from its flags and halves in one look.
    [[gnu::always_inline]] static uint32_t bitwise_own_source(const PGXPValue& s, uint32_t a, uint32_t r,
                                                              uint32_t gen) {
        using namespace Kelvane;
        const uint32_t f = s.flags;
        if (s.generation != gen || s.value != a || f > 0x7Fu) [[unlikely]]
            return uint32_t(pgxp_integer_flags(s, a) >= 0) | uint32_t(pgxp_field_may_carry(s, a, r)) << 1;
        uint64_t xy;
        std::memcpy(&xy, &s.x16, sizeof xy);
        const uint64_t own = uint64_t(a & 0xFFFF0000u) << 32 | uint32_t(a << 16);
        const bool integer = f <= (k_pgxp_x | k_pgxp_y) && ((xy ^ own) & k_bitwise_held[f & 3u]) == 0;
        // A precise half may carry where r keeps its low 11 bits: none of
        // them set in the bits kept that differ, or outside the half's field.
        const uint32_t u = (a ^ r) | ~k_bitwise_fields[f];
        return uint32_t(integer) | uint32_t(!(u & 0x7FFu) | !(u & 0x7FF0000u)) << 1;
    }
    // A bare AND, OR, XOR or NOR of two registers (neither r0) whose kinds
    // the store does not give (a GTE result's word, a sum whose scalar is
    // apart), their shadows out, neither keeping a half the result may
    // carry (a hash's): post_hook's form (psx_pgxp_bitwise_apart's own
    // shadow, the result's zero halves and no scalar) with no call, before
    // the write (d may be a source; v is the result). False, nothing
    // written, where pre_slow and post_hook would take another way: a
    // shadow still to write, sources of known halves, or of integer halves
    // alone. (A kind the store holds need not be learned: the shadows
    // decide, as they do the hook's; a source of a kind pre_slow would
    // learn holds integer halves.) Its caller has asked bitwise_own_kinds
    // of the sources' kinds. That shadow is the kind of its zero halves'
    // (psx_pgxp_put_class writes it byte for byte): noted as such, its write
    // waits, as that of a bitwise step of sources of no precise half does.
    template <uint8_t K>
    [[gnu::noinline]] bool bitwise_own(const InterpOp& op, uint32_t a, uint32_t b, uint32_t v) {
        using namespace Kelvane;
        static_assert(T == 2 && K >= INTERP_OP_AND && K <= INTERP_OP_NOR);
        if (op.rs == 0 || op.rt == 0 || !g_pgxp_active) return false;
        const uint32_t gen = g_pgxp.gen;
        const uint32_t ta = bitwise_own_source(g_gpr[op.rs], a, v, gen),
                       tb = bitwise_own_source(g_gpr[op.rt], b, v, gen);
        if ((ta & tb & 1u) | ((ta | tb) & 2u)) return false;
        ++g_interp_block_stats.pgxp_hash_steps;
        note_r(op.pdst, halves_flags(v));
        return true;
    }
    template <uint8_t K> [[gnu::noinline]] void tracked_known(const InterpOp& op, uint32_t a, uint32_t b) {
        if (!arith_kind<K>(op, a, b, g[op.pdst])) [[unlikely]]
            arith_hook(op, a, b);
    }
    template <uint8_t K> [[gnu::noinline]] void tracked_rest(const InterpOp& op, uint32_t a, uint32_t b) {
        tracked_step<K>(op, a, b, g[op.pdst]);
    }
    // (In line: tracked_out's own frame holds what the call would save.)
    [[gnu::always_inline]] void learn_two_at(uint32_t r1, uint32_t v1, uint32_t r2, uint32_t v2) {
        learn_for_hook_at(r1, v1);
        learn_for_hook_at(r2, v2);
    }
    [[gnu::noinline]] void post_hook_out(const InterpOp& op, uint32_t a, uint32_t b) { post_hook_at(op, a, b); }
    // post_hook's work, of kind K and class PG where the caller knows them (0, -1: the op's).
    template <uint8_t K = 0, int PG = -1>
    [[gnu::always_inline]] void post_hook_at(const InterpOp& op, uint32_t a, uint32_t b) {
        const uint8_t k = K ? K : op.kind, pg = PG >= 0 ? uint8_t(PG) : op.pg;
        if (pg == INTERP_PG_ARITH) {
            // A shift by 16 pre_slow left pending; one whose scalar keeps a fraction goes to the hook.
            if (shift16_form<K>(op, a) && known(op.rt)) {
                if (shift16_kind(op, k, b, kind[op.rt] & 7u)) return;
                return arith_hook(op, a, b);
            }
            // Its sources went out before the step: those of the empty kind need no look.
            const uint64_t known = (is_empty(op.rs) ? bit(op.rs) : 0u) | (is_empty(op.rt) ? bit(op.rt) : 0u);
            if (cpu_arith_plain<true, K>(op, a, b, known)) return note_r(op.pdst, 0);
            return arith_out<K>(op, a, b, known);
        }
        // A move, most of what gets here, its own form.
        if (k == INTERP_OP_OR && (op.rs == 0) != (op.rt == 0)) {
            if (!psx_pgxp_move_common(op.pdst, op.rs | op.rt, g[op.pdst])) psx_pgxp_move(op.pdst, op.rs | op.rt, g[op.pdst]);
            return hooked_r(op.pdst);
        }
        // A bitwise step whose sources hold nothing but integer halves: their flags decide.
        if (bitwise_form<K>(op) && g_pgxp_active) {
            const bool imm = k >= INTERP_OP_ANDI;
            const int fa = op.rs ? pgxp_integer_flags(Kelvane::g_gpr[op.rs], a) : 0,
                      fb = imm || op.rt == 0 ? 0 : pgxp_integer_flags(Kelvane::g_gpr[op.rt], b);
            if ((fa | fb) >= 0) return note_r(op.pdst, pgxp_integer_bitwise_flags(fa, a, fb, b, g[op.pdst], k == INTERP_OP_ORI));
            // The hook's general form (a hash's, a mixed value's), those flags
            // not looked at again; a result of a kind is noted as one, written.
            if (const int c = psx_pgxp_bitwise_apart(op.word, g[op.pdst], a, b); c >= 0)
                return note_r(op.pdst, k_kind_done | uint32_t(c));
            return hooked_r(op.pdst);
        }
        alu_out(op, a, b);
    }
    // CPU mode's sum or shift of kind K (0: the op's) whose sources' kinds
    // did not decide its result's before it (track_pre), after its write of
    // v: pre_slow's and track_post's work in one, from the sources' values
    // as the step read them, a and b (the write may have overwritten one). A
    // register only the step writes (an immediate's rt) needs no shadow out:
    // whatever it held, the result's kind or shadow replaces it whole.
    template <uint8_t K>
    [[gnu::always_inline]] void tracked_step(const InterpOp& op, uint32_t a, uint32_t b, uint32_t v) {
        static_assert(T == 2);
        const uint8_t k = K ? K : op.kind;
        const uint32_t d = op.pdst;
        const bool shift = k <= INTERP_OP_SRAV, imm = k >= INTERP_OP_ADDIU;
        uint32_t s1, s2;
        sources<K>(op, s1, s2);
        const uint32_t v1 = shift ? b : a, v2 = shift || imm ? v1 : b;
        // (kinds_after, before the sources are asked and after)
        const auto after = [&] { return shift16_form<K>(op, a) && known(op.rs) && known(op.rt); };
        if (!after()) {
            learn_for_hook_at(s1, v1);
            learn_for_hook_at(s2, v2);
            // (inline_kind's, of a sum or shift: a shift by 16 moves a half)
            if (known(s1) && known(s2) && sum_form<K>(op) && !shift16_form<K>(op, a)) {
                if (!arith_kind<K>(op, a, b, v)) [[unlikely]]
                    arith_hook(op, a, b);
                return;
            }
            // Sums and shifts (not by 16) in their own forms: a sum reads a
            // source of a kind its value decides from its kind, its shadow
            // left to be written; a result that carries nothing takes the
            // empty kind, one whose scalar is other than its value no kind,
            // which its readers need not ask.
            if constexpr (K != 0 && K != INTERP_OP_ADDIU)
                if (g_pgxp_active && Kelvane::g_pgxp.cpu_mode && !shift16_form<K>(op, a)) {
                    int r;
                    if constexpr (K <= INTERP_OP_SRAV) {
                        constexpr uint32_t fn = K == INTERP_OP_SLL || K == INTERP_OP_SLLV   ? 0x00u
                                                : K == INTERP_OP_SRL || K == INTERP_OP_SRLV ? 0x02u
                                                                                            : 0x03u;
                        r = psx_pgxp_shift_kinds<fn>(d, v, op.rt, b, K <= INTERP_OP_SRA ? op.sa : a & 31u);
                    } else {
                        const int ka = known(op.rs) ? int(kind[op.rs] & 7u) : -1,
                                  kb = known(op.rt) ? int(kind[op.rt] & 7u) : -1;
                        r = psx_pgxp_addsub_kinds<K == INTERP_OP_SUBU>(d, v, op.rs, op.rt, a, b, ka, kb);
                    }
                    if (r == 2) return note_r(d, 0);
                    if (r >= 0) return r ? hooked_apart(d) : hooked_r(d);
                }
            if (!after()) {
                out_at(op.rs, a);
                if (!imm) out_at(op.rt, b);
            }
        }
        post_hook_at<K, INTERP_PG_ARITH>(op, a, b);
    }
    // CPU mode's arithmetic through its own forms; the rest to the hook.
    template <uint8_t K = 0>
    [[gnu::always_inline]] void arith_out(const InterpOp& op, uint32_t a, uint32_t b, uint64_t known) {
        const uint8_t k = K ? K : op.kind;
        if (!g_pgxp_active || !Kelvane::g_pgxp.cpu_mode || k < INTERP_OP_SLL ||
            (k > INTERP_OP_SUBU && k != INTERP_OP_ADDIU)) [[unlikely]]
            return alu_out(op, a, b);
        const uint32_t w = op.word, v = g[op.pdst];
        hooked_r(op.pdst);
        switch (k) {
            case INTERP_OP_ADDIU:
                if (psx_pgxp_addiu_whole(w, v, a, known)) return;
                return psx_pgxp_cpu_arith<0x09, 0>(w, v, a, op.imm, known);
            case INTERP_OP_ADDU: return psx_pgxp_cpu_arith<0, 0x21>(w, v, a, b, known);
            case INTERP_OP_SUBU: return psx_pgxp_cpu_arith<0, 0x23>(w, v, a, b, known);
            case INTERP_OP_SLL: return psx_pgxp_cpu_arith<0, 0x00>(w, v, b, op.sa, known);
            case INTERP_OP_SRL: return psx_pgxp_cpu_arith<0, 0x02>(w, v, b, op.sa, known);
            case INTERP_OP_SRA: return psx_pgxp_cpu_arith<0, 0x03>(w, v, b, op.sa, known);
            case INTERP_OP_SLLV: return psx_pgxp_cpu_arith<0, 0x00>(w, v, b, a, known);
            case INTERP_OP_SRLV: return psx_pgxp_cpu_arith<0, 0x02>(w, v, b, a, known);
            default: return psx_pgxp_cpu_arith<0, 0x03>(w, v, b, a, known);  // SRAV
        }
    }
    // The hook, with the operands the full step passes.
    [[gnu::always_inline]] void alu_out(const InterpOp& op, uint32_t a, uint32_t b) {
        uint32_t x, y;
        alu_hook_operands(op, a, b, x, y);
        psx_pgxp_alu(g, op.word, g[op.pdst], x, y);
        hooked_r(op.pdst);
    }

    // A store whose source holds an empty shadow, or r0 (a word cleared), which
    // has none: the hook takes it as such. (r0's kind is always the empty one,
    // written: no test of its own.)
    [[gnu::always_inline]] bool store_empty(const InterpOp& op) const { return is_empty(op.rt); }
    // The shadow of its source goes out first unless it is an empty one. Own
    // (a bare step's, in either mode): a SW does the hook's work itself (the
    // lean steps, which are few, keep the hook: their runner's code is tight
    // enough that more of it costs every transfer).
    // K: the store's kind where the caller knows it (0: read from the op).
    // Ram: a bare SW to RAM (pgxp_word_entry), at the byte offset off.
    // Out: a bare SH of a kind stores its half as that kind, and a bare SW may
    // ask its source's kind (Learn); a steady pass of a ring or of legs does neither.
    // Learn: the run passes its words again (a loop's, a cycle's legs, a run
    // of linked memos, whose blocks are most often a loop's), where
    // a source asked its kind at a store stores as that kind from then on.
    // Once: a run of linked memos, whose hooks may write a source anew
    // between its stores: one found of no kind is not asked again until the
    // kinds are cleared (asked_none).
    // rk: a bare RAM SW's source kind as the step read it before its write,
    // with store_shut; -2: a steady self-loop's, whose kind is read here;
    // else -1.
    template <bool Own = false, uint8_t K = 0, bool Ram = false, bool Out = true, bool Learn = false, bool Once = false>
    [[gnu::always_inline]] void track_store(const InterpOp& op, uint32_t addr, uint32_t v, uint32_t off = 0,
                                            int rk = -1) {
        static_assert(!Ram || (Own && K == INTERP_OP_SW));
        if constexpr (T != 0) {
            const uint8_t k = K ? K : op.kind;
            // (The gates: a bare run's own, else the globals.)
            const bool ok = Own ? (gates & 1u) != 0 : Kelvane::g_pgxp_inline_ok != 0;
            // A bare SW of an empty source or of a kind its value decides, with
            // the store forms inline: the word takes the kind as it is.
            // A kind written already stores as it does before its write:
            // the shadow and scalar out are that kind's (psx_pgxp_put_class's).
            if (Own && k == INTERP_OP_SW && rk >= 0 && sw_common<Ram>(addr, v, off, uint32_t(rk))) [[likely]]
                return;
            if (Own && k == INTERP_OP_SW && (gates & 2u)) [[likely]] {
                // rk, the gate open, is the source's kind (the step's write moved
                // no kind), which its next forms take with no read of it again.
                // (CPU mode's: a geometry run's stores keep the code they were tuned with.)
                if (T == 2 && rk >= 0) {
                    if (uint32_t(rk) < k_kind_store) {
                        psx_pgxp_sw_kind<Ram>(op.rt, addr, v, uint32_t(rk) & 7u, off, true);
                        return;
                    }
                    if constexpr (T == 2 && Out)
                        if (rk == k_kind_fraction) {
                            ++g_interp_block_stats.pgxp_fraction_stores;
                            psx_pgxp_sw_fraction<Ram>(op.rt, addr, v, off);
                            return;
                        }
                }
                if (rk == -2 && sw_common<Ram>(addr, v, off, kind[op.rt])) return;
                // (The other stores keep the code their runs were tuned with.)
                if (rk == -1 && store_empty(op)) {
                    psx_pgxp_sw_empty<Ram>(op.rt, addr, v, off, true);
                    return;
                }
                if (kind[op.rt] < k_kind_store) {
                    psx_pgxp_sw_kind<Ram>(op.rt, addr, v, kind[op.rt] & 7u, off, true);
                    return;
                }
                // (Not the steady legs' and rings': their stores keep the code they were tuned with.)
                if constexpr (T == 2 && Out)
                    if (kind[op.rt] == k_kind_fraction) {
                        ++g_interp_block_stats.pgxp_fraction_stores;
                        psx_pgxp_sw_fraction<Ram>(op.rt, addr, v, off);
                        return;
                    }
                // A source the store holds is asked its kind once: a register
                // the run only reads (a pointer, a value kept across the loop)
                // then stores as such a kind, not as a copy of its shadow.
                // (A run that passes its words once would ask at every store.)
                if constexpr (Out && Learn)
                    if (kind[op.rt] == k_kind_store && (!Once || !(asked_none >> op.rt & 1u))) [[unlikely]] {
                        learn(op.rt);
                        if (known(op.rt)) {
                            if (store_empty(op)) psx_pgxp_sw_empty<Ram>(op.rt, addr, v, off, true);
                            else psx_pgxp_sw_kind<Ram>(op.rt, addr, v, kind[op.rt] & 7u, off, true);
                            return;
                        }
                        if constexpr (Once) asked_none |= 1u << op.rt;
                    }
                // Its shadow out already (out_r has nothing to write), under the store forms' gate.
                psx_pgxp_sw_out<Ram>(op.rt, addr, v, off);
                return;
            }
            // A byte reads no source shadow: its source may stay pending.
            if (Own && k == INTERP_OP_SB && psx_pgxp_sb_inline(addr, v, ok)) return;
            // A bare SH skips the hook's decode, as a bare half load does.
            if (Own && k == INTERP_OP_SH) {
                if (store_empty(op)) {
                    if (psx_pgxp_sh_inline<false>(op.rt, addr, v, ok)) return;
                } else if (Out && (gates & 2u) && kind[op.rt] < k_kind_store) {
                    // A kind its value decides stores its half as a SW's kind
                    // form stores its word: the shadow stays to be written.
                    psx_pgxp_sh_kind(addr, v, kind[op.rt] & 7u);
                    return;
                } else {
                    out_r(op.rt);
                    if (psx_pgxp_sh_inline<true>(op.rt, addr, v, ok)) return;
                }
            }
            if (!store_empty(op)) {
                out_r(op.rt);
                if (!Own || k != INTERP_OP_SW || !psx_pgxp_sw_shadow<Ram>(op.rt, addr, v, off, ok))
                    psx_pgxp_store(g, op.word, addr, v);
            } else if (Own || k != INTERP_OP_SW || !psx_pgxp_sw_empty(op.rt, addr, v)) [[unlikely]] {
                psx_pgxp_store_empty(op.word, addr, v);
            }
        }
    }
    // A tracked bare run's SH of v at addr in RAM (its word's byte offset
    // off) as track_store's: under the store forms' gate, its entry from the
    // offset, and the empty kind stores as the others its value decides.
    // (The gate as a SW reads it: store_shut ored into the kind.)
    // Learn as track_store's: a source the store holds is asked its kind once.
    // Given: k is the source's kind with store_shut, read before the step's write.
    template <bool Learn, bool Given = false>
    [[gnu::always_inline]] void half_store_ram(const InterpOp& op, uint32_t addr, uint32_t v, uint32_t off,
                                               uint32_t k = 0) {
        if constexpr (T != 0) {
            if constexpr (!Given) k = kind[op.rt] | store_shut;
            if (k < k_kind_store) [[likely]]
                return psx_pgxp_sh_kind_at(Kelvane::pgxp_ram_entry(off & ~3u), off, v, k & 7u);
            if (gates & 2u) {
                if constexpr (Learn)
                    if (kind[op.rt] == k_kind_store && half_store_learnt(op.rt, off, v)) [[unlikely]]
                        return;
                out_r(op.rt);
                return pgxp_store_half<true>(op.rt, addr, v, Kelvane::pgxp_ram_entry(off & ~3u));
            }
            track_store<true, INTERP_OP_SH>(op, addr, v);
        }
    }
    // A tracked bare run's SB of v in RAM at the byte offset off (under
    // g_psx_ram_mask), the inline gate open: its word's entry from the offset.
    [[gnu::always_inline]] static void byte_store_ram(uint32_t off, uint32_t v) {
        pgxp_sb_put_at(Kelvane::pgxp_ram_entry(off & ~3u), off, v);
    }
    // half_store_ram's source r asked its kind: one found stores v's half as
    // that kind does. Out of line: the bare steps keep their code.
    [[gnu::noinline]] bool half_store_learnt(uint32_t r, uint32_t off, uint32_t v) {
        learn(r);
        if (!known(r)) return false;
        ++g_interp_block_stats.pgxp_half_learnt;
        psx_pgxp_sh_kind_at(Kelvane::pgxp_ram_entry(off & ~3u), off, v, kind[r] & 7u);
        return true;
    }
    // A ring's scalar lap's SH of v from op.rt of kind c (its verdict's at
    // the step, under 8), the store forms' gate open: as a tracked bare SH
    // of that kind stores it, the source's shadow left as it stands.
    [[gnu::always_inline]] void ring_half_store(const InterpOp& op, uint32_t addr, uint32_t v, uint32_t c) {
        if constexpr (T != 0) {
            if (c != 0) return psx_pgxp_sh_kind(addr, v, c & 7u);
            if (!psx_pgxp_sh_inline<false>(op.rt, addr, v, (gates & 1u) != 0)) psx_pgxp_store_empty(op.word, addr, v);
        }
    }
    // A ring's stored lap's RAM SW of v from a register of kind c (its
    // verdict's at the step, under 8), the store forms' gate open: as the
    // tracked SW of that kind stores it (psx_pgxp_sw_kind's form), inline.
    // (The step's kind is the same on every lap: the empty one and halves
    // alone, the commonest, take their own forms.)
    [[gnu::always_inline]] static void ring_sw(uint32_t off, uint32_t v, uint32_t c) {
        PGXPValue& e = *Kelvane::pgxp_ram_entry(off);
        if (c == 0) return Kelvane::put_shadow(e, 0, 0, 0, v, Kelvane::g_pgxp.gen);
        if (!(c & 4u)) {
            const uint64_t xy = Kelvane::pgxp_class_xy(v, c);
            return Kelvane::put_shadow(e, uint32_t(xy), uint32_t(xy >> 32), c, v, Kelvane::g_pgxp.gen);
        }
        pgxp_sw_kind_put(e, v, c);
    }
    // track_store's two commonest SWs of a bare RAM store's source of kind
    // kr, under the store forms' gate: empty, and halves alone (no scalar's
    // form to test).
    template <bool Ram>
    [[gnu::always_inline]] static bool sw_common(uint32_t addr, uint32_t v, uint32_t off, uint32_t kr) {
        if ((kr & ~k_kind_done) == 0) {
            psx_pgxp_sw_empty<Ram>(0, addr, v, off, true);
            return true;
        }
        if (!(kr & (k_kind_store | 4u))) [[likely]] {
            psx_pgxp_sw_halves<Ram>(addr, v, kr & 3u, off);
            return true;
        }
        return false;
    }
    // A load's hook writes rt's shadow whole; where that is the empty one it
    // is left pending like a plain step's. An LH or LHU skips the hook's
    // decode (a status halfword's poll would pay for it at every read).
    // Own (a bare step's): as for track_store, an LW from a live shadow
    // does the hook's work itself.
    // K as for track_store; Ram: a bare LW from RAM, as for track_store.
    // A bare step of a kind the caller knows never loads into r0 (a bare run
    // stops at such a load); a site's load may.
    // rt_at: Ram's register, as the step read it. Open: a Ram step the run
    // takes only while its inline gate is open (bare's OpenRam). OwnX: an LW
    // of a run of legs, whose hashes sum the words a fraction was stored in:
    // a copy of such a word is noted k_kind_own_x at once (own_x_of's test).
    template <bool Own = false, uint8_t K = 0, bool Ram = false, bool Open = false, bool OwnX = false>
    [[gnu::always_inline]] void track_load(const InterpOp& op, uint32_t addr, uint32_t v, uint32_t off = 0,
                                           uint32_t rt_at = 0) {
        static_assert(!Ram || (Own && (K == INTERP_OP_LW || K == INTERP_OP_LH || K == INTERP_OP_LHU)));
        if constexpr (T != 0) {
            const uint8_t k = K ? K : op.kind;
            const uint32_t rt = Ram ? rt_at : op.rt;
            const bool to_reg = (Own && K != 0) || rt != 0;
            // (A bare run's inline gate holds only while PGXP is active.)
            const bool active = Open || (Own && (gates & 1u)) ? true : g_pgxp_active != 0;
            if (to_reg && (k == INTERP_OP_LH || k == INTERP_OP_LHU)) {
                // (Ram: the word's entry from the offset the step read at.)
                if (const int c =
                        Ram ? (active ? psx_pgxp_half_class_at(Kelvane::pgxp_ram_entry(off & ~3u), addr, v) : 2)
                            : psx_pgxp_half_load_class(addr, v, active);
                    c >= 0) [[likely]]
                    return note_r(rt, uint32_t(c));
                psx_pgxp_half_load(rt, addr, v);
                return note_r(rt, k_kind_store);
            }
            if constexpr (Own) {
                if (to_reg && k == INTERP_OP_LW) {
                    const int c = psx_pgxp_lw_class<Ram>(rt, addr, v, off, Open || (gates & 1u) != 0);
                    if (c >= 0) return note_r(rt, uint32_t(c));
                    // (A copy found of no kind is not asked again: learn's answer is known.)
                    if (c == -3) {
                        // (The copy is live and of v.)
                        if constexpr (OwnX) {
                            const PGXPValue& e = Kelvane::g_gpr[rt];
                            if (e.flags == (Kelvane::k_pgxp_x | Kelvane::k_pgxp_y) &&
                                uint32_t(e.y16) == (v & 0xFFFF0000u) && v + 0x8000 <= 0x17FFF)
                                return note_r(rt, k_kind_own_x);
                        }
                        return note_r(rt, k_kind_asked);
                    }
                    if (c == -1) return note_r(rt, k_kind_store);
                } else if (to_reg && (k == INTERP_OP_LB || k == INTERP_OP_LBU) && active) {
                    // psx_pgxp_byte_load_leaves_empty, from the gate.
                    return note_r(rt, 0);
                }
            } else if (rt != 0 && (k == INTERP_OP_LW ? psx_pgxp_word_load_leaves_empty(addr, v)
                                                     : (k == INTERP_OP_LB || k == INTERP_OP_LBU) &&
                                                           psx_pgxp_byte_load_leaves_empty())) {
                return note_r(rt, 0);
            }
            track_loaded<T>(g, op, addr, v, pend);
            hooked_r(rt);
        }
    }
    // A load of v from the device register at addr into rt != 0 (a bare
    // step's, under its gates): no device register has a shadow
    // (pgxp_ptr_far), so rt takes the empty one for its value, a half's
    // upper half's sign alone (psx_pgxp_half_load_class), as the hook leaves it.
    [[gnu::always_inline]] void device_loaded(const InterpOp& op, uint32_t addr, uint32_t v) {
        if constexpr (T != 0) {
            if (gates & 1u) [[likely]]
                return note_r(op.rt, op.kind == INTERP_OP_LH || op.kind == INTERP_OP_LHU ? 2u : 0u);
            track_loaded<T>(g, op, addr, v, pend);
            hooked_r(op.rt);
        }
    }
    // An LWL or LWR merges into rt's old value: its pending shadow goes out
    // for that value (before the step writes rt), since the hook reads it.
    [[gnu::always_inline]] void track_partial_pre(const InterpOp& op) {
        if constexpr (T != 0) out_r(op.rt);
    }
    [[gnu::always_inline]] void track_partial(const InterpOp& op, uint32_t addr, uint32_t v) {
        if constexpr (T != 0) {
            track_loaded<T>(g, op, addr, v, pend);
            hooked_r(op.rt);
        }
    }
    // The RAM or scratchpad word at addr (false elsewhere or unaligned).
    static bool word_at(uint32_t addr, uint32_t& v) {
        const uint32_t p = addr & 0x1FFFFFFFu;
        if (addr & 3) return false;
        if (!(addr & 0x5F800000u)) std::memcpy(&v, g_psx_ram_base + (p & g_psx_ram_mask), 4);
        else if (addr < 0xC0000000u && (p & 0x1FFFFC00u) == 0x1F800000u)
            std::memcpy(&v, memory_direct_scratchpad_ptr(p), 4);
        else
            return false;
        return true;
    }
    // The masks of the kinds a steady pass reads: empty ones still to be
    // written (p), empty ones (e), and those with one precise half and no
    // scalar (h), written or not.
    void steady_masks(uint64_t& p, uint64_t& e, uint64_t& h) const {
        const __m128i z = _mm_setzero_si128(), not_done = _mm_set1_epi8(char(~k_kind_done)),
                      store_low = _mm_set1_epi8(char(k_kind_store | 7u)), one = _mm_set1_epi8(1), two = _mm_set1_epi8(2);
        uint32_t mp = 0, me = 0, mh = 0;
        for (int at = 0; at < 32; at += 16) {
            const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data() + at));
            const __m128i y = _mm_and_si128(x, store_low);
            mp |= uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, z))) << at;
            me |= uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, not_done), z))) << at;
            mh |= uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(y, one), _mm_cmpeq_epi8(y, two)))) << at;
        }
        p = mp & ~1u;
        e = me & ~1u;
        h = mh & ~1u;
    }
    // steady_ok's verdict on a block's steps from the kinds as they stood.
    static constexpr uint32_t k_dead_prog = 24;
    static constexpr uint32_t k_dead_exit = 6;  // (the words steady_dead_exit reads past the loop)
    struct SteadyVerdict {
        // The kinds it was made from, of the registers its steps name (care:
        // 0xFF for those, 0 for the rest, whose kinds it never reads: a
        // loop entered with others of other kinds finds it again).
        alignas(16) uint8_t kind[32];
        alignas(16) uint8_t care[32];
        const InterpOp* ops = nullptr;
        uint64_t builds = 0;  // g_interp_block_builds then
        uint32_t n = 0;
        bool ok = false;
        // A pass stores where one of its pointers' loads reads (steady_ptr_stored).
        bool ptr_stored = false;
        bool fixed = false;  // every store writes the same value at the same address on every pass
        bool last = false;  // way 0's: it was the one used last
        uint8_t far = 0;    // way 0's: the far way the next verdict put out of the near two goes to
        uint32_t wide = 0;  // registers whose values no pass changes and which must not be 16-bit (steady_wide_ok)
        uint32_t blank = 0;  // registers no pass changes whose shadows must be empty (steady_blank_ok)
        uint8_t nl = 0, ns = 0;  // the LW steps and the SW steps of known base
        uint8_t load_at[k_lap_words], store_at[k_lap_words];
        // Of those, by step, the load before it in the pass whose value is its
        // base (its index; 0xFF: none); the loads whose values are such bases
        // (ptrs), and the stores only those are kept from (quiet: of r0 or of
        // an empty register, whose shadows a load takes as dead ones).
        // lost: a store of an address not known, which may change a pointer;
        // left: the quiet stores not kept (none is asked where ptrs is empty).
        uint8_t load_chain[k_lap_words], store_chain[k_lap_words];
        uint32_t ptrs = 0;
        uint8_t quiet = 0, left = 0;
        // Of the stores, by index, the halfword and byte ones of r0 or of an
        // empty register (steady_kinds_ok's parts), which keep a word whose
        // shadow is the empty one for its value so.
        uint8_t parts = 0;
        // Of the stores, by index, those whose entry another store of the
        // pass shares (the same base and offset: steady_kinds_ok keeps one).
        uint8_t shared = 0;
        // The stores that share another's entry (mates, by step) and, by
        // step, the store whose entry each takes (mate_of; read only where
        // mates holds the step).
        uint32_t mates = 0;
        uint8_t mate_of[INTERP_BLOCK_MAX_STEPS];
        bool lost = false;
        // Whether steady_scalar_kinds_ok's last refusal was of a guard the
        // values now fail (settling: steady_verdict_make).
        bool settling = false;
        bool settle_fresh = false;   // made, not met since
        uint16_t settle_passes = 0;  // the steady passes run as it was made or last met (their low bits)
        // Made by steady_scalar_kinds_ok: by step, its sources' kinds (ka,
        // kb) and its result's (ke; 0xFF: none); the steps whose result's
        // kind their values decide (guards) and the registers written (wr).
        // misses: its runs in a row that stopped before a pass ran whole (a
        // guard its values fail on every pass, as a bitwise step's halves
        // that turn each pass: past a few the verdict no longer holds).
        // A guard of `ranges` holds where its step's rs value lies glo to glo + gspan.
        bool scalar = false;
        uint8_t misses = 0;
        // Made by steady_kinds_ok for a self-loop (fix): the steps whose
        // sources hold the same values and kinds on every pass (fixed_steps),
        // which a steady pass skips as the rest; depth: the whole passes
        // before the first steady one that make them so.
        uint32_t fixed_steps = 0;
        uint8_t depth = 0;
        // Also for a self-loop: the registers a pass ends with a kind its
        // value decides (steady_ends_ok), and of its loads, those whose base
        // a fixed step writes before them (by bit: steady_ok works out its
        // value at the load).
        uint32_t ends = 0;
        // And whether a store's address may move from pass to pass onto a
        // word its loads read: its stores are kept from those words as they
        // run (steady_watch_meets); watch_at: those stores by step (a store
        // past the 32 steps the mask holds is watched whatever it is).
        bool watch = false;
        uint32_t watch_at = 0;
        // And the registers its steps write (steady_sum_end), where ends has a sum's.
        uint32_t ends_w = 0;
        // And its steps whose kinds only later ones of them read in the pass
        // (steady_dead_webs), which its steady passes run for values alone;
        // of its loads among them, those a store after them in the pass may
        // reach unless its word is another's as the run begins (by step:
        // dead_l, dead_s).
        // (Its run takes the watch's instance's test; dwatch: whether its stores are watched.)
        uint32_t dheld = 0, dwalk = 0, dregs = 0;
        // (Of the held LWs, by step, those whose word a quiet SW after them in the pass writes.)
        uint32_t dmoved = 0;
        bool dwatch = false;
        uint8_t ndead = 0;
        uint8_t dead_l[4], dead_s[4];
        // And the steps the run's end or stop walks to make their kinds
        // again, in step order (steady_dead_prog): each one's form and
        // registers, worked out once here.
        struct DeadStep {
            uint8_t at, form, d, a, b;
        };
        uint8_t ndprog = 0;
        DeadStep dprog[k_dead_prog];
        // And its steps that leave their register as they find it once its
        // value and kind are their own result's (steady_idem_steps, asked on
        // each run: steady_idem_ok).
        uint32_t idem = 0;
        // (dsteps beside it: a run's take asks both in one test.)
        uint32_t dsteps = 0;
        // Of idem, a scalar verdict's LWs of a word a SW before them in the
        // pass stores (steady_idem_loads): by step, that SW's source.
        uint8_t idem_src[32];
        // A followed verdict's count in a word (steady_fwd_pick): its load and
        // its store (0xFF: none).
        uint8_t fwd_l = 0xFF, fwd_s = 0xFF;
        // And its other followed loads, half ones or LWs of words stored
        // back (fwd_h, by step), each of an address that holds through the
        // run: its base one no step writes, or the value a kept LW before it
        // took (fwd_hc: that load's index, among ptrs; 0xFF: none). Such a run keeps the count only while none
        // reaches the count's word (steady_fwd_apart).
        uint8_t fwd_nh = 0;
        uint8_t fwd_h[4], fwd_hc[4];
        // A count kept in a half: the pass's other followed half loads and
        // SHs of registers, of bases no step writes (by step), which are the
        // count's where they reach its half as each run begins.
        uint32_t fwd_cand = 0;
        // A followed verdict's loads (by index of load_at) of words whose
        // shadows hold a kind their values decide (lkind), asked as each run
        // begins, which the run's load then gives its register.
        uint8_t load_kinds = 0;
        uint8_t load_kind_at[INTERP_BLOCK_MAX_STEPS];  // (by step: the kind each of those loads gives)
        // And its stores (by index of store_at) of an address and a value
        // that hold through the run: a base no step writes, or a chain's
        // load among ptrs; r0 or a register no step writes (steady_fixed_apart).
        uint8_t fwd_fixed = 0;
        // A CPU-mode shift by a constant whose source's kind its value
        // decides (both halves precise only where the value is 0, which
        // then makes a scalar the pass does not leave), or a fixed one: its
        // passes stop before a shift of 0 (steady_stops). Else a shift of 0
        // leaves the empty shadow as any other value does.
        bool shift0 = true;
        uint8_t load_fixed = 0;
        // Made by steady_scalar_loads: of its loads (by index, and by step),
        // those whose register no step reads but as a base before a step
        // writes it again: their words' shadows reach no kind the pass reads.
        uint32_t load_dead = 0;
        StepMask dead_steps = 0;
        // Also by steady_scalar_loads, where the pass stores: by load, the
        // stores of the pass that write its word (same base and offset:
        // lmatch, by store index), and the kind its word's shadow must hold
        // as the run begins (lkind: one of halves alone, 0 for dead or
        // empty; 0xFF: none asked, a store of the pass writes it first).
        uint32_t lmatch[k_lap_words];
        uint8_t lkind[k_lap_words];
        // Of lmatch, the stores of another base no step writes whose word was
        // the load's as the verdict looked (lsame; lsome: any): each run asks
        // that it still is, as no base and offset of theirs keeps it so.
        uint32_t lsame[k_lap_words];
        bool lsome = false;
        // Of ptrs, the self-loop's loads whose words only its stores of
        // lmatch write, each of a value the same on every pass (back_reg's
        // plus back_imm, by store index; back_reg no step writes): a word
        // holding that value as the run begins holds it through the run.
        uint32_t back = 0;
        uint8_t back_reg[k_lap_words];
        uint32_t back_imm[k_lap_words];
        // A ring's lap: its loads and stores whose base a load later in the
        // lap writes, the lap's last write of it (as the lap before left it:
        // wraps, the register and that load's index, asked as each run
        // begins), and its SWs of registers its steps write (stored: bare's
        // Guards 3 and 4, which store the kind the verdict found at the step).
        uint8_t nwrap = 0;
        uint8_t wrap_reg[k_lap_words], wrap_load[k_lap_words];
        // Its loads and stores whose base an ADDIU later in the lap writes
        // from a register no step writes: the same value on every lap (by
        // register, that step; asked as each run begins).
        uint8_t nbase = 0;
        uint8_t base_reg[k_lap_words], base_at[k_lap_words];
        // Its SWs whose base moves from lap to lap (by store index): each
        // stores the empty shadow for the value it writes, and every word
        // the lap loads holds the empty kind or none (steady_scalar_kinds_ok),
        // so wherever one lands no load takes another kind.
        uint32_t moved = 0;
        bool stored = false;
        // A lap whose stores are not all fixed: by step, those that are (of
        // r0 or of a register no step writes, or a ring's SW of a register
        // whose last write before it, in its own leg, makes it from those
        // alone), where they are half its stores or more, else none
        // (ring_scalar_start's ring_quiet_at). And the two stores that met
        // on one word as a run last began, asked first (ring_stores_apart).
        StepMask fixed_at = 0;
        uint8_t met[2] = {0, 0};
        bool lasked = false;  // whether any load has either (steady_ok asks them then)
        // Made by steady_follow_kinds_ok: the registers followed (0: none)
        // and the steps that write them or load them (bare's Follow).
        uint64_t fregs = 0;
        uint32_t follow = 0;
        // Of those, the loads into a register a followed register step
        // writes (steady_follow_try): where one is not a count's word kept
        // back, its pass would write that step's scalar out as it loads.
        uint32_t reloads = 0;
        StepMask guards = 0, ranges = 0;
        uint32_t wr = 0;
        // A self-loop's bitwise steps whose guards it drops, their kinds
        // read by no step (steady_unread_guards): by step.
        uint32_t unread = 0;
        // Of the guards, those whose step's kind is the same for every value
        // the bits its sources are known to hold leave (steady_known_kind):
        // immediates, constants made in the pass, and the values of the
        // registers no step writes that they read (known_regs, as they stood:
        // known_vals). A run begun with those values asks none of them;
        // one begun with others finds them gone (none asks for them again).
        mutable StepMask known_guards = 0;
        uint32_t known_regs = 0;
        // Of the guards, those whose registers and the steps writing them
        // make closed sets of register steps, their other sources written by
        // no step (steady_scalar_twice): by set, its registers and steps.
        // From values a set's steps bring back after two passes, every pass
        // repeats one of those two, whose answers then hold for the run.
        StepMask twice = 0;
        uint8_t ntwice = 0;
        uint32_t twice_regs[4];
        StepMask twice_steps[4];
        // The registers those sets' answers read (twice_srcs: their steps'
        // sources and their own; none kept past k_twice_in of them), their
        // values as last asked (twice_in, by rank, where twice_seen), and the
        // sets that then held (twice_held): the answer is theirs alone.
        static constexpr uint32_t k_twice_in = 8;
        uint32_t twice_srcs = 0;
        bool twice_keeps = false;
        mutable bool twice_seen = false;
        mutable uint8_t twice_held = 0;
        mutable uint32_t twice_in[k_twice_in];
        uint32_t known_vals[32];
        // And a ring's loads (by index) whose words' values are known as
        // those registers' are: a base no step writes, a word no store of
        // the lap reaches (steady_words_apart), each value asked with them.
        uint32_t known_loads = 0;
        uint32_t known_lvals[k_lap_words];
        // Of a ring's keeps, those whose results the known values give
        // whole (kept_vals, by step): a run those values hold for neither
        // asks them nor keeps their results (steady_mixed_out reads these).
        mutable StepMask known_keeps = 0;
        uint32_t kept_vals[k_lap_steps];
        // Of the registers written, those a pass writes both of kinds with a
        // scalar and of kinds without (mixed), and the steps whose results
        // are the former (keeps): a kind without one leaves the scalar
        // before it, which the run's stop writes from the kept result
        // (steady_kept).
        uint32_t mixed = 0;
        // By rank among mixed (its first k_mixed_last), the step of each
        // one's last keep in the pass (0xFF: none), which a stop past it
        // takes without a search (in the room before keeps' alignment).
        static constexpr uint32_t k_mixed_last = 4;
        uint8_t mixed_last[k_mixed_last] = {0xFF, 0xFF, 0xFF, 0xFF};
        StepMask keeps = 0;
        // And those whose last write is an ANDI onto itself keeping every bit
        // of the value a write with a scalar left just before (a narrow
        // counter's mask): that scalar stays, and is the value.
        uint32_t held = 0;
        // Of the guards, those whose step reads no register another step
        // writes (steady_scalar_once): a pass that finds the step leaving
        // its register as it was gives the next one the same values (made
        // with the guards, and read only where they are: steady_guards_asked).
        // Or none but the results of others of them (once_dep, by step: their
        // steps), which hold the same values on every pass where those hold.
        StepMask once, once_chained;  // (chained: those of once_dep)
        StepMask once_dep[k_lap_steps];
        // Of once, those that may leave their register as they find it: not a
        // step adding or XORing a constant other than 0 into its own source,
        // nor one chained to such a step, which the run asks on every pass.
        StepMask once_asks;
        // Of those, the ones last asked (once_seen), from these sources' values
        // and their register's (once_in), and how each answered (once_held):
        // the answer is the values' alone.
        mutable StepMask once_seen = 0, once_held = 0;
        mutable uint32_t once_in[k_lap_steps][3];
        // Of a self-loop's guards, an OR or AND of an LW's value and a
        // register no step writes whose result an SW stores back to that
        // LW's word (fix_load: the load's index): a run that begins with the
        // word holding that result gives the step the same values on every
        // pass (steady_back_fixed).
        uint8_t nfix = 0, fix_step[2], fix_load[2];
        // For the repeat rule (repeat_begin): never, a step it does not take
        // (known once asked).
        bool repeat_known = false, repeat_never = false;
        uint32_t glo[k_lap_steps], gspan[k_lap_steps];
        uint8_t ka[k_lap_steps], kb[k_lap_steps], ke[k_lap_steps];
        // By step, a guard's test where its sources' kinds leave the result's
        // kind to its value alone (steady_guard_form; 0: the whole test).
        uint8_t gform[k_lap_steps];
        // The kinds a stored scalar run's stop after whole passes gives
        // (end_kind, of the registers of end_regs): its stores' sources' as
        // the verdict found them, then each step's of ke in turn, made with
        // ke so that the stop of a run of few passes walks no steps.
        uint32_t end_regs = 0;
        uint8_t end_kind[32];
        // A scalar rule's verdict whose stores are not fixed and whose
        // words' test asks its loads' kinds (lasked): its steady runs in a
        // row that ended the loop after two passes or fewer (to 8). That
        // test and the stop of such a run cost more than two passes tracked,
        // so past eight of them one ask in 32 is made (short_skip counts the
        // rest). A followed verdict's the same, of runs that ended the loop or
        // stopped after eight passes or fewer, and a guarded one's whose stores
        // are fixed, of runs stopped so (steady_follow_note). (Runs of
        // legs begin the loop's part-way: theirs are not counted, steady_in_legs.)
        uint8_t shorts = 0, short_skip = 0;
        // steady_words_moved's fresh answers in a row (to 8) and, past 8,
        // those not kept: a loop whose bases move between takes would pay
        // for a keep no take meets, so past eight one in 32 is kept.
        mutable uint8_t fresh_run = 0, fresh_skip = 0;
        // Of a scalar rule's SWs of a kind its value decides (the empty one
        // among them, a scalar or none), by step, in a pass whose every load
        // and store has a base no step writes, those no other step of their
        // base reaches (last_cand): where, as a run begins, no step of
        // another base reaches the word either, nothing in the pass reads the
        // shadow its stores write, so only the last one's counts
        // (steady_last_stores: the run's stop writes it). last_far: the steps
        // of another base that may reach them, asked as the run begins (each
        // against all: one of a store's own base never meets its word). (A
        // ring's loads are left out of both: its steady loads read their
        // words alone, no shadow.)
        StepMask last_cand = 0, last_far = 0;
        // A self-loop's whose stores are not fixed: its SWs and SHs of a
        // register no step writes, in a pass whose loads each have a base no
        // step writes and whose stores each have such a base or a pointer
        // one of those LWs loads (steady_quiet_stores asks their words as a
        // run begins; 0: its runs never ask).
        uint32_t quiet_cand = 0;
        // A self-loop's SH of a register its pass writes (a count kept in a
        // half): stored of the kind the verdict found at the step, under the
        // store forms' gate (bare's LEAN_RING_HALF_STORE).
        bool half_counts = false;
        // Made for SHs of registers the pass writes with no count of a half:
        // its runs' start and stop cost more than three passes save, so runs
        // of three or fewer count as short (steady_runs_note).
        bool half_stores = false;
        // Made by steady_blind_ok: no kind the pass makes is read (blind).
        bool blind = false;
        // Whether a later entry may run steady on it from its first pass,
        // kept from an earlier run: one that follows kinds or stores as its
        // guards decide records a pass first (steady_follow, steady_stored).
        bool keepable() const { return !fregs && !(scalar && !fixed); }
        // The run's end's walk (steady_dead_end): dprog's steps whose
        // results reach a kind it leaves; dexit: the same where the loop
        // leaves for code whose first steps write the registers of xkill
        // before anything reads their kinds (steady_dead_exit: its words
        // xw from xpc, its loads' bases and offsets). (Last: the fields
        // before keep their places.)
        uint8_t nend = 0, nexit = 0, xn = 0, xnl = 0;
        DeadStep dend[k_dead_prog], dexit[k_dead_prog];
        uint32_t xpc = 0, xkill = 0;
        uint32_t xw[k_dead_exit];
        uint8_t xl_rs[k_dead_exit], xl_size[k_dead_exit];
        int16_t xl_imm[k_dead_exit];
        // (Whether dend's walk, bit 0, and dexit's, bit 1, give a register a value the run does not hold.)
        uint8_t dfresh = 0;
        // A scalar rule's verdict with an AND's or OR's guard of a paired form (bare's Paired).
        bool pairs = false;
        // A self-loop's count down by one to its exit (steady_count_step):
        // its ranged ADDIU's step (0xFF: none), and the most a run may
        // begin with that its range and masks hold; or its count's mask
        // before the count's step (steady_mask_step): the ANDI's step. A
        // run whose count begins count_lo to count_lo + count_top - 1 holds
        // that step's guard on every pass.
        uint8_t count_step = 0xFF;
        uint32_t count_lo = 0, count_top = 0;
        // Of ends, in their bits' order, the step of each one's last write
        // (steady_ends_ok's), where there are k_end_at of them at most
        // (else k_end_far first): as many as the room past the fields above
        // holds (a larger verdict cost its lookup a multiply more).
        static constexpr uint32_t k_end_at = 12;
        static constexpr uint8_t k_end_far = 0xFF;
        uint8_t end_at[k_end_at];
    };
    // By block: two near ways steady_ok asks, two far ones its made path
    // asks before it makes one (a loop's entries may meet four kinds).
    static inline SteadyVerdict steady_verdicts[32][4];
    // A self-loop verdict's loads and stores from the registers as they
    // stand (the bases through their chains' loads), worked out once for
    // the tests of its run's start that each ask them: by load, its address,
    // shadow and (ptrs) the word's value; by store, its address and shadow.
    // bad: a pointer's word is no RAM or scratchpad word (each test refuses).
    struct StandWords {
        uint32_t val[k_steady_words], laddr[k_steady_words], saddr[k_steady_words];
        const PGXPValue* load[k_steady_words];
        const PGXPValue* store[k_steady_words];
        bool made = false, bad = false;
    };
    // The last steady_ok that held: its verdict's `fixed`, whether the
    // scalar rule made it (its pass then checks its guards), and the verdict.
    mutable bool steady_fixed = false;
    mutable bool steady_guards = false;
    mutable bool steady_follow = false;  // and whether its run follows kinds (follow_steps[0])
    mutable bool steady_stored = false;  // or is a scalar rule's whose stores are not fixed
    mutable bool steady_blind = false;   // or a blind one's (steady_blind_ok), which tracks nothing
    // Whether steady_scalar_kinds_ok's last refusal was of an SW of a mixed
    // register of a kind of one half or none, which the rule asked with
    // halves takes (its store forms read no scalar).
    mutable bool scalar_mixed_sw = false;
    // A blind run's byte loads' values, by step, of its passes in turn (by
    // the parity of their count): its stop makes the kinds from them.
    static inline uint32_t blind_val[2][INTERP_BLOCK_MAX_STEPS];
    // The steps of steady_last_stores the run of such a rule holds (bare's
    // Guards 5 and 6): its SWs whose shadows its stop writes.
    mutable StepMask steady_last_sw = 0;
    // By step, the address each of those stores to on every pass of the run.
    static inline uint32_t steady_last_ad[k_lap_steps];
    // And of a self-loop's scalar run whose stores are not fixed, the steps
    // of steady_quiet_stores (bare's Quiet instance of Guards 3 and 4).
    mutable uint32_t steady_quiet_st = 0;
    // The verdict's fixed steps (steady_replay_fixed), and the registers as
    // its steady run began: every pass of it starts from their values.
    // (Set by the steady_ok before that run, as is steady_at.)
    static inline uint32_t steady_fix = 0;
    // A scalar rule's run: by step, the last result of each step it asks
    // as a guard (its verdict's keeps among them).
    static inline uint32_t steady_kept[k_lap_steps];
    // A followed self-loop's run whose pass loads a word back that its one
    // store of the word wrote (a count kept in memory): while nothing else
    // reaches the word, the store's kind its value decides stays here
    // (fwd_c) instead of in the word's shadow, which the load would find
    // of that kind (psx_pgxp_lw_class's for psx_pgxp_sw_kind's), and the
    // shadow is written once as the run ends (fwd_flush). fwd_kind: the
    // load's kind (0xFF: the shadow stands in the store); fwd_at: the two
    // steps, by bit (0: no such run).
    static inline uint32_t fwd_at = 0, fwd_addr = 0;
    // Of such a run's stores (by step), those that write the same value from
    // a register no step writes (or r0) at the same word on every pass, and
    // no other store of the pass that word: from its second pass on, a
    // store's shadow write leaves the word as it was (LEAN_STORES_QUIET).
    static inline uint32_t fixed_at = 0;
    static inline uint8_t fwd_kind = 0xFF, fwd_c = 0;
    static inline bool fwd_dirty = false;
    // A followed self-loop's run: by step, the kind its kept load gives its
    // register (steady_follow_begin; 0: the empty one), and whether any is not 0.
    static inline uint8_t follow_lkind[INTERP_BLOCK_MAX_STEPS] = {};
    static inline bool follow_lkinds = false;
    [[gnu::noinline]] static void follow_lkinds_clear() {
        std::memset(follow_lkind, 0, sizeof follow_lkind);
        follow_lkinds = false;
    }
    // A count kept in a half (an SH's, an LH's or LHU's; fwd_addr its
    // address): its last store's value, and the last one of those kept back
    // that left the half precise (fwd_pv, where fwd_precise).
    static inline bool fwd_half = false, fwd_precise = false;
    static inline uint32_t fwd_v = 0, fwd_pv = 0;
    // The count's store of v from rt (Size: a SW's or an SH's): true where its kind stays back.
    template <uint32_t Size = 4>
    [[gnu::always_inline]] bool fwd_put(uint32_t rt, uint32_t v) {
        const uint8_t x = kind[rt];
        if (x >= k_kind_store) [[unlikely]] {
            // (A half's store merges into the shadow the ones kept back leave.)
            if (Size == 2 && fwd_dirty) fwd_flush();
            fwd_kind = 0xFF;
            fwd_dirty = false;
            return false;
        }
        fwd_c = uint8_t(x & 7u);
        const bool whole = (x & 4u) && v == uint32_t(int32_t(int16_t(v))) && Kelvane::g_pgxp.cpu_mode;
        if constexpr (Size == 2) {
            // (psx_pgxp_sh_kind's precise half, which psx_pgxp_half_class_at
            // finds; else the upper half's sign alone.)
            const bool precise = (x & 1u) || whole;
            fwd_kind = precise ? 3u : 2u;
            fwd_v = v;
            if (precise) fwd_pv = v, fwd_precise = true;
        } else {
            // (psx_pgxp_sw_kind's halves, which psx_pgxp_lw_class finds.)
            fwd_kind = uint8_t(whole ? 3u : x & 3u);
        }
        fwd_dirty = true;
        return true;
    }
    // The count's word's shadow as its last store would have left it. Each
    // SH of a half merges into the shadow the one before left, keeping the
    // precise half of the last that wrote one: the last precise store, then
    // the last, leave it as every store of the run would have.
    [[gnu::noinline]] static void fwd_flush() {
        fwd_dirty = false;
        if (fwd_half) {
            if (fwd_precise && fwd_kind != 3u) psx_pgxp_sh_kind(fwd_addr, fwd_pv, 1u);
            psx_pgxp_sh_kind(fwd_addr, fwd_v, fwd_c);
            fwd_precise = false;
            return;
        }
        uint32_t v;
        if (!word_at(fwd_addr, v)) return;
        if (fwd_c == 0)
            psx_pgxp_sw_empty(0, fwd_addr, v, 0, true);
        else
            psx_pgxp_sw_kind(0, fwd_addr, v, fwd_c, 0, true);
    }
    // The verdict's ends (steady_ends_out) and idem steps (which a replay skips).
    static inline uint32_t steady_ends = 0;
    static inline uint32_t steady_idem = 0;
    // The verdict's watch (SteadyVerdict::watch) and, for its run, the
    // words its loads read (steady_watch_begin).
    static inline bool steady_watch = false;
    static inline uint32_t steady_watch_nl = 0;
    static inline uint32_t steady_watch_word[k_steady_words];
    static inline uint32_t steady_watch_lo = 0, steady_watch_span = 0, steady_watch_at = 0;
    static inline uint32_t fix_start[32];
    // The last answer of a words' test that held (at: its verdict; null
    // once a verdict is made or moved): the addresses its loads reach, their
    // shadows, the registers and pointers' words they came from, and the
    // loads whose shadows' life a store of parts asks (live).
    template <uint32_t N>
    struct KeptWords {
        const void* at = nullptr;
        uint32_t regs = 0;
        uint64_t live = 0;
        alignas(16) uint32_t reg[32];
        uint32_t addr[N], val[N];
        const PGXPValue* load[N];
    };
    // steady_stored_apart's, and steady_words_moved's apart (a loop of
    // each between another's takes would evict the other's).
    static inline KeptWords<k_steady_words> kept_self, kept_moved;
    mutable SteadyVerdict* steady_at = nullptr;
    // The verdict the last steady_ok found or made, whether it held or not (null: none).
    mutable SteadyVerdict* steady_seen = nullptr;
    // A self-loop's pass that begins as the pass before it began, in all
    // that its steps read (the registers, their kinds, shadows and scalars,
    // each word it reaches as its first access there found it, the gates),
    // runs as that one ran: its stores write what that one's wrote, which
    // the words hold already (each a mask-and-set of the word or all of it,
    // as LEAN_STORES_QUIET has them), and it ends as it began. So from a
    // pass that repeats the one before, every later pass of the run tracks
    // nothing (steady_repeat, set where such a run begins). repeat_begin
    // takes the registers' side as a pass begins, the pass (bare's Record)
    // notes each word as its first access finds it, repeat_holds compares.
    // Only steps whose runs stop nowhere but where the pass before stopped
    // (no site, unit or device step): a pass of such a run never stops
    // part-way. (A CPU-mode shift of 0 needs no stop there, steady_stops
    // off: every pass shifts what the recorded pass shifted, tracked.)
    static inline bool steady_repeat = false;
    // The guards a self-loop's steady run of the scalar rule with no keeps
    // asks, where steady_scalar_run found them as the run began (given).
    static inline StepMask steady_asked = 0;
    static inline bool steady_asked_given = false;
    // Whether a verdict's dead loads read RAM or the scratchpad as the run
    // begins (their bases held through it), each word apart from the
    // stores of other fixed bases after it (dead_l, dead_s). A leg's
    // self-loop run takes the same Drop instance as one alone, whose end
    // and stops make the dead kinds again.
    [[gnu::noinline]] bool steady_asks_ok(const InterpOp* ops, const SteadyVerdict& c) const {
        return (!c.idem || steady_idem_ok(ops, c.idem, c.idem_src)) && (!c.dsteps || steady_dead_ok(ops, c));
    }
    bool steady_dead_ok(const InterpOp* ops, const SteadyVerdict& c) const {
        const auto word = [](uint32_t a) {
            return !(a & 0x5F800000u) ? a & g_psx_ram_mask & ~3u : (a & 0x1FFFFFFCu) | 0x40000000u;
        };
        for (uint32_t i = 0; i < c.nl; ++i) {
            const InterpOp& op = ops[c.load_at[i]];
            uint32_t v = 0;
            if ((c.load_kinds >> i & 1u) && !word_at((g[op.rs] + op.imm) & ~3u, v)) return false;
        }
        for (uint32_t j = 0; j < c.ndead; ++j) {
            const InterpOp& ld = ops[c.dead_l[j]];
            const InterpOp& st = ops[c.dead_s[j]];
            if (word(g[ld.rs] + ld.imm) == word(g[st.rs] + st.imm)) return false;
        }
        return true;
    }
    // An LW's work on its word's shadow as psx_pgxp_lw_class does it, the
    // gate open: the copy into its register left out.
    static void lw_validate(uint32_t addr, uint32_t v) {
        PGXPValue* const e = Kelvane::pgxp_ptr_active(addr);
        if (e && e->generation == Kelvane::g_pgxp.gen && e->value != v) Kelvane::pgxp_validate(*e, v);
    }
    // A run's end or its stop before step s: the kinds of the registers its
    // dead steps before s wrote last, each step made again in turn on the
    // values it met (its sources' as they stand, or as a dead step before
    // it left them; a load's word as it stands), as the tracked steps
    // would have left them; the other registers' kinds as they stand.
    // (end: the run's end, which walks the steps steady_dead_end kept: 1
    // where its last pass went back, 2 where the loop left, whose code past
    // it may write some of those registers first: dexit's then.)
    [[gnu::noinline]] void steady_dead_out(const InterpOp* ops, uint32_t s, uint32_t end = 0) {
        ++g_interp_block_stats.pgxp_self_dead_outs;
        const SteadyVerdict& c = *steady_at;
        static const void* const k_form[] = {
            &&live,  &&lw,    &&lw_held, &&lw_moved, &&lh,   &&lh_held,  &&lhu,           &&lhu_held,
            &&sll16, &&srl16, &&sra16,   &&sll,      &&srl,  &&sra,      &&var,           &&addiu,
            &&addu,  &&subu,  &&arith,   &&plain,    &&hook, &&lw_check, &&lw_held_check, &&plain_kind};
        static_assert(sizeof k_form / sizeof k_form[0] == k_dead_forms);
        const bool exit = end == 2u && c.nexit && steady_dead_exit_holds(c);
        g_interp_block_stats.pgxp_self_dead_exits += exit;
        // (A walk that gives no register a value of its own walks the run's;
        // a closed gate gives a check its load's whole form.)
        uint32_t own[32];
        const bool fresh = !end || !(gates & 1u) || (c.dfresh >> (exit ? 1 : 0) & 1u);
        uint32_t* const v = fresh ? own : g;
        if (fresh) std::memcpy(own, g, sizeof own);
        const std::array<uint8_t, 32> k0 = kind;
        uint32_t last = 0;  // (the registers a dead step wrote last so far)
        uint32_t* const regs = g;
        const InterpOp* op = nullptr;
        uint32_t r = 0, a = 0, b = 0, x = 0, addr = 0, ka = 0, kb = 0;
        int kc = -1;
        const auto* e = exit ? c.dexit : end ? c.dend : c.dprog;
        // (The steps before s: all of them at the run's end.)
        const auto* e_end = exit ? c.dexit + c.nexit : end ? c.dend + c.nend : c.dprog + c.ndprog;
        if (!end)
            while (e_end != e && e_end[-1].at >= s) --e_end;
        g = v;
// The next walked step, each of its own form's code.
#define DEAD_NEXT                \
    if (++e == e_end) goto done; \
    op = ops + e->at;            \
    r = e->d;                    \
    goto* k_form[e->form]
// A dead step's sources.
#define DEAD_AB      \
    last |= 1u << r; \
    a = v[e->a];     \
    b = v[e->b];     \
    ka = kind[e->a]; \
    kb = kind[e->b]
// A load's address and word.
#define DEAD_WORD             \
    last |= 1u << r;          \
    addr = v[e->a] + op->imm; \
    x = 0;                    \
    word_at(addr & ~3u, x)
#define DEAD_HALF(t) x = uint32_t(t(addr & 2u ? x >> 16 : x & 0xFFFFu))
// A load: the word read again (fresh), or (held) of a register no later
// step writes: the value it took, a store since may have moved the word.
#define DEAD_LOAD(fresh, held, put, OP, half)       \
    fresh:                                          \
    DEAD_WORD;                                      \
    half;                                           \
    goto put;                                       \
    held:                                           \
    last |= 1u << r;                                \
    addr = v[e->a] + op->imm;                       \
    x = regs[r];                                    \
    put:                                            \
    v[r] = x;                                       \
    track_load<true, INTERP_OP_##OP>(*op, addr, x); \
    DEAD_NEXT
        if (e == e_end) goto done;
        op = ops + e->at;
        r = e->d;
        goto* k_form[e->form];
    live:
        // (A live step's value and kind as the run holds them: none writes its register again.)
        if (last >> r & 1u) {
            v[r] = regs[r];
            kind[r] = k0[r];
            last &= ~(1u << r);
        }
        DEAD_NEXT;
        DEAD_LOAD(lw, lw_held_rest, lw_put, LW, (void)0);
    lw_held:
        // (psx_pgxp_lw_class's word of another value, the gate open, in place: a store since moved it.)
        if (T == 2 && (gates & 1u)) {
            addr = v[e->a] + op->imm;
            x = regs[r];
            if (PGXPValue* const w = Kelvane::pgxp_ptr_active(addr);
                w && w->generation == Kelvane::g_pgxp.gen && w->value != x) {
                last |= 1u << r;
                v[r] = x;
                Kelvane::g_gpr_s[r].generation = 0;
                Kelvane::pgxp_validate(*w, x);
                Kelvane::g_gpr[r] = *w;
                note_r(r, k_kind_store);
                DEAD_NEXT;
            }
        }
        goto lw_held_rest;
    lw_moved:
        // Past the store (step b) the word's shadow is that store's, not the
        // one the load read: the empty one for the register's value, which
        // the load left as the register's kind and the word as it was.
        if (e->b >= s) goto lw_held;
        last |= 1u << r;
        v[r] = regs[r];
        note_r(r, 0);
        DEAD_NEXT;
        DEAD_LOAD(lh, lh_held, lh_put, LH, DEAD_HALF(int16_t));
        DEAD_LOAD(lhu, lhu_held, lhu_put, LHU, DEAD_HALF(uint16_t));
    // A sum or shift of known kinds: its kind as the tracked step's inline form makes it (bare_post).
    sll16:
        DEAD_AB;
        x = b << 16;
        goto shift16;
    srl16:
        DEAD_AB;
        x = b >> 16;
        goto shift16;
    sra16:
        DEAD_AB;
        x = uint32_t(int32_t(b) >> 16);
    shift16:
        if ((ka | kb) >= k_kind_store) goto hook_put;
        kc = shift16_kind_value(op->kind, e->b, b, x, kb & 7u);
        goto put;
    sll:
        DEAD_AB;
        x = b << op->sa;
        if (kb >= k_kind_store) goto hook_put;
        kc = arith_kind_value<INTERP_OP_SLL, true, true>(*op, a, b, x, ka & 7u, kb & 7u);
        goto put;
    srl:
        DEAD_AB;
        x = b >> op->sa;
        if (kb >= k_kind_store) goto hook_put;
        kc = arith_kind_value<INTERP_OP_SRL, true, true>(*op, a, b, x, ka & 7u, kb & 7u);
        goto put;
    sra:
        DEAD_AB;
        x = uint32_t(int32_t(b) >> op->sa);
        if (kb >= k_kind_store) goto hook_put;
        kc = arith_kind_value<INTERP_OP_SRA, true, true>(*op, a, b, x, ka & 7u, kb & 7u);
        goto put;
    var:
        DEAD_AB;
        x = steady_value(*op, a, b);
        if (kb >= k_kind_store || (a & 31u) == 16u) goto hook_put;
        kc = arith_kind_value<0, true, true>(*op, a, b, x, ka & 7u, kb & 7u);
        goto put;
    addiu:
        DEAD_AB;
        x = a + op->imm;
        if (ka >= k_kind_store) goto hook_put;
        kc = arith_kind_value<INTERP_OP_ADDIU, true, true>(*op, a, 0u, x, ka & 7u, 0u);
        goto put;
    addu:
        DEAD_AB;
        x = a + b;
        if ((ka | kb) >= k_kind_store) goto hook_put;
        kc = arith_kind_value<INTERP_OP_ADDU, true, true>(*op, a, b, x, ka & 15u, kb & 15u);
        goto put;
    subu:
        DEAD_AB;
        x = a - b;
        if ((ka | kb) >= k_kind_store) goto hook_put;
        kc = arith_kind_value<INTERP_OP_SUBU, true, true>(*op, a, b, x, ka & 15u, kb & 15u);
        goto put;
    arith:
        DEAD_AB;
        x = steady_value(*op, a, b);
        if ((ka | kb) >= k_kind_store) goto hook_put;
        kc = arith_kind_value<0, true, true>(*op, a, b, x, ka & 7u, kb & 7u);
    put:
        if (kc < 0) goto hook_put;
        v[r] = x;
        note_r(r, uint32_t(kc));
        DEAD_NEXT;
    plain:
        last |= 1u << r;
        v[r] = steady_value(*op, v[e->a], v[e->b]);
        note_r(r, 0);
        DEAD_NEXT;
    plain_kind:
        last |= 1u << r;
        note_r(r, 0);
        DEAD_NEXT;
    // (Under the inline gate alone: closed, the hook may log the word.)
    lw_check:
        if (!(gates & 1u)) [[unlikely]]
            goto lw;
        addr = v[e->a] + op->imm;
        x = 0;
        word_at(addr & ~3u, x);
        lw_validate(addr, x);
        DEAD_NEXT;
    lw_held_check:
        if (!(gates & 1u)) [[unlikely]]
            goto lw_held;
        lw_validate(v[e->a] + op->imm, regs[r]);
        DEAD_NEXT;
    hook:
        DEAD_AB;
        x = steady_value(*op, a, b);
    hook_put:
        track_pre(*op);
        v[r] = x;
        v[0] = 0;
        track_post(*op, a, op->kind >= INTERP_OP_ADDIU && op->kind <= INTERP_OP_LUI ? 0u : b);
        DEAD_NEXT;
#undef DEAD_NEXT
#undef DEAD_AB
#undef DEAD_WORD
#undef DEAD_HALF
#undef DEAD_LOAD
    done:
        g = regs;
        for (uint32_t m = c.dregs & ~last; m; m &= m - 1) kind[__builtin_ctz(m)] = k0[__builtin_ctz(m)];
    }
    struct RepeatWord {
        uint32_t v;
        bool has;
        PGXPValue e;
    };
    static constexpr uint32_t k_repeat_words = 16;
    struct RepeatState {
        uint32_t g[32];
        alignas(16) uint8_t kind[32];
        // Of the registers whose kinds the store holds (held), their shadows
        // and scalars: the rest are their kinds' for their values, or not read.
        PGXPValue gpr[32];
        PGXPScalar s[32];
        uint32_t held;
        uint64_t pend;
        uint32_t gen, nw;
        uint8_t hilo, gates;
        bool over;
        // The words' addresses apart, asked four at a time by each note;
        // past nw ~0u, no word's.
        alignas(16) uint32_t wa[k_repeat_words];
        RepeatWord w[k_repeat_words];
    };
    static_assert(k_repeat_words == 16);
    static inline RepeatState rep;
    // By block, the runs in a row whose recorded pass did not repeat, past
    // two of which one run in 32 looks again (a loop that counts never
    // repeats, and each look costs its run a recorded pass). Kept apart
    // from the verdicts: a loop entered with kinds that turn makes its
    // verdicts afresh, and would look again with each.
    struct RepeatLook {
        const InterpOp* ops;
        uint8_t misses, skip;
        // (A ring's: its steps' answer holds for these decodes and legs.)
        uint64_t builds = 0, key = 0;
        // (A run of legs': bit 0, its lap counts a steady self-loop's run
        // as one time through it; bit 1, such a lap held since its last
        // miss; bit 2 with bit 0, one such lap was cut since; above,
        // without bit 0, the misses before it tries so.)
        uint8_t whole = 0;
        // (A run of legs': its last lap missed on the moves it may make
        // alone, so the next goes through each leg twice as often.)
        bool longer = false;
    };
    static inline RepeatLook repeat_looks[64];
    // (A ring's, by its first leg: two ways a slot, as legs_looks, for two
    // rings taken in turn whose first legs meet in one.)
    static inline RepeatLook ring_looks[128];
    static inline uint64_t ring_looks_last = 0;
    // (Those of the asks of rings tracked to the end: ring_repeat_begin's far.)
    static inline RepeatLook ring_far_looks[128];
    static inline uint64_t ring_far_last = 0;
    static inline RepeatLook* repeat_at = nullptr;
    // The block's misses as its recorded pass repeated or not.
    [[gnu::noinline]] void repeat_missed(bool held) const {
        if (RepeatLook* const l = repeat_at)
            if (l->misses != 0xFF) l->misses = held ? 0 : uint8_t(std::min(l->misses + 1, 2));
    }
    // The registers whose kinds the store holds.
    uint32_t kinds_held() const {
        const __m128i st = _mm_set1_epi8(char(k_kind_store));
        const auto at = [&](int h) {
            const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data() + h));
            return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(x, st), x)));
        };
        return at(0) | at(16) << 16;
    }
    // Whether ops[0..n)'s steps are all the repeat rule takes, one at least
    // reaching memory (or, regs, register steps alone), and none a count: an
    // ADDIU of a register into itself that no other step writes moves it on
    // every pass. So, in a self-loop's pass (pass), does one whose only other
    // write is an ANDI of it into itself keeping its low bits, where twice
    // the ADDIU's step moves those bits: x+i and x&m, in either order, leave
    // no x as it was after one pass or two (repeat_pairs) where 2i&m is not 0.
    static bool repeat_steps_ok(const InterpOp* ops, uint32_t n, bool regs = false, bool pass = false) {
        bool mem = regs;
        uint32_t once = 0, more = 0, most = 0, counts = 0, masks = 0;
        uint32_t step[32], mask[32];
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            const uint32_t d = k >= INTERP_OP_SLL && k <= INTERP_OP_LUI ? (op.pg != INTERP_PG_NONE ? 1u << (op.pdst & 31) : 0u)
                               : k >= INTERP_OP_LB && k <= INTERP_OP_LW ? 1u << (op.rt & 31)
                                                                        : 0u;
            most |= more & d;
            more |= once & d;
            once |= d;
            if (k == INTERP_OP_ADDIU && op.rs == op.rt && op.imm != 0) {
                counts |= d;
                step[op.rt & 31] = uint32_t(op.imm);
            } else if (const uint32_t m = op.word & 0xFFFFu;
                       k == INTERP_OP_ANDI && d && op.rs == op.rt && (m & (m + 1u)) == 0) {
                masks |= d;
                mask[op.rt & 31] = m;
            }
        }
        if (counts & ~more & ~1u) return false;
        for (uint32_t r = pass ? counts & masks & more & ~most & ~1u : 0u; r; r &= r - 1)
            if (2u * step[__builtin_ctz(r)] & mask[__builtin_ctz(r)]) return false;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint32_t b = op.bare, k = b / 4u;
            if (b == INTERP_BARE_NOP || interp_bare_moved(uint8_t(b))) continue;
            if (b == INTERP_BARE_SW_KEEP || b == INTERP_BARE_SW_AGAIN) {
                mem = true;
                continue;
            }
            if (b >= INTERP_BARE_NOP || (op.flags & INTERP_OPF_WSITE)) return false;
            if (k >= INTERP_OP_LB && k <= INTERP_OP_SW) {
                mem = true;
                continue;
            }
            if ((k >= INTERP_OP_BEQ && k <= INTERP_OP_BGEZ) || k == INTERP_OP_J) continue;
            if (k < INTERP_OP_SLL || k > INTERP_OP_LUI || k == INTERP_OP_ADDIU_BIAS || k == INTERP_OP_SLTI_SITE ||
                k == INTERP_OP_ALU_SITE)
                return false;
        }
        return mem;
    }
    // repeat_steps_ok of k legs' steps taken together (false past the room for them).
    static bool legs_repeat_steps_ok(const CycleLeg* legs, uint32_t k, bool regs = false) {
        constexpr uint32_t most = 4u * INTERP_BLOCK_MAX_STEPS;
        InterpOp lap[most];
        uint32_t n = 0;
        for (uint32_t i = 0; i < k; ++i) {
            if (n + legs[i].words > most) return false;
            std::memcpy(static_cast<void*>(lap + n), legs[i].ops, legs[i].words * sizeof(InterpOp));
            n += legs[i].words;
        }
        return repeat_steps_ok(lap, n, regs);
    }
    // The key of k legs' steps (and of the leg a lap begins at) for their looks.
    static uint64_t legs_look_key(const CycleLeg* legs, uint32_t k, uint32_t at) {
        uint64_t key = k | uint64_t(at) << 8;
        for (uint32_t i = 0; i < k; ++i)
            key = (key ^ uintptr_t(legs[i].ops) ^ uint64_t(legs[i].words) << 56) * 0x9E3779B97F4A7C15ull;
        return key;
    }
    // Whether ops[0..n) may take the repeat rule (repeat_steps_ok, and not
    // past its misses); if so, the registers' side as the pass begins.
    [[gnu::noinline, gnu::cold]] bool repeat_begin(const InterpOp* ops, uint32_t n) const {
        using namespace Kelvane;
        if (T == 0 || !g_pgxp_active || g_pgxp_ring.kept || gates != 3u) return false;
        SteadyVerdict* const v = steady_seen;
        if (!v) return false;
        // (Its calls are its last acts: a look turned away needs no frame.)
        if (!v->repeat_known) return repeat_begin_first(ops, n, *v);
        if (v->repeat_never) return false;
        RepeatLook& l = repeat_looks[interp_op_slot(ops, 6)];
        if (l.ops != ops) l = {ops, 0, 0};
        if (l.misses >= 2 && (++l.skip & 31u)) return false;
        return repeat_record_begun(l);
    }
    // Whether the look repeat_begin takes after a stored verdict's tracked
    // first pass (bare's Loop, pass 1) would turn the run away, counted as
    // that look counts it: a run of that verdict steady from its first pass
    // then skips no look the tracked pass would have made.
    [[gnu::noinline]] bool repeat_unlooked(const InterpOp* ops) const {
        using namespace Kelvane;
        const SteadyVerdict* const v = steady_seen;
        if (!g_pgxp_active || g_pgxp_ring.kept || gates != 3u || v->repeat_never) return true;
        if (!v->repeat_known) return false;
        RepeatLook& l = repeat_looks[interp_op_slot(ops, 6)];
        if (l.ops != ops || l.misses < 2 || !((l.skip + 1u) & 31u)) return false;
        ++l.skip;
        return true;
    }
    [[gnu::noinline, gnu::cold]] bool repeat_begin_first(const InterpOp* ops, uint32_t n, SteadyVerdict& v) const {
        v.repeat_known = true;
        v.repeat_never = !repeat_steps_ok(ops, n, false, true);
        return repeat_begin(ops, n);
    }
    [[gnu::noinline]] bool repeat_record_begun(RepeatLook& l) const {
        ++g_interp_block_stats.pgxp_repeat_looks;
        repeat_record(l);
        return true;
    }
    // The state a recorded pass or lap begins in, l the look it counts for.
    void repeat_record(RepeatLook& l) const {
        using namespace Kelvane;
        repeat_at = &l;
        std::memcpy(rep.g, g, sizeof rep.g);
        std::memcpy(rep.kind, kind.data(), sizeof rep.kind);
        rep.held = kinds_held();
        for (uint32_t m = rep.held; m; m &= m - 1) {
            const uint32_t r = uint32_t(__builtin_ctz(m));
            rep.gpr[r] = g_gpr[r];
            rep.s[r] = g_gpr_s[r];
        }
        rep.pend = pend;
        rep.gen = g_pgxp.gen;
        rep.hilo = hilo;
        rep.gates = gates;
        rep.nw = 0;
        std::memset(rep.wa, 0xFF, sizeof rep.wa);
        rep.over = false;
    }
    // A ring's lap that begins as the lap before it began runs as that one
    // ran, as a self-loop's pass does (steady_repeat): from such a lap on,
    // whole laps track nothing (bare's Steady Record, Cycle 1), and the run
    // ends at a lap's end, where the state is the one every lap began in;
    // what is left of its budget runs tracked. The lap's steps taken
    // together as repeat_steps_ok takes a pass's, a lap of register steps
    // alone too (a ring a program never leaves but by an interrupt, whose
    // kinds its values decide: steady, each lap would ask its guards); its
    // misses kept by its first leg (repeat_looks).
    // far: the ask of a ring tracked to the end else (cycle_ring_run), whose
    // misses are kept apart from those of its first ask.
    [[gnu::noinline, gnu::cold]] bool ring_repeat_begin(const CycleLeg* legs, uint32_t k, bool far = false) const {
        using namespace Kelvane;
        if (T == 0 || !g_pgxp_active || g_pgxp_ring.kept || gates != 3u) return false;
        RepeatLook& l = far ? look_of<6>(ring_far_looks, ring_far_last, legs[0].ops)
                            : look_of<6>(ring_looks, ring_looks_last, legs[0].ops);
        const uint64_t key = legs_look_key(legs, k, 0);
        // (A lap that may not take the rule counts as missed for good.)
        if (l.ops != legs[0].ops || l.builds != g_interp_block_builds || l.key != key)
            l = {legs[0].ops, uint8_t(legs_repeat_steps_ok(legs, k, true) ? 0 : 0xFF), 0, g_interp_block_builds, key};
        if (l.misses == 0xFF || (l.misses >= 2 && (++l.skip & 31u))) return false;
        repeat_record(l);
        return true;
    }
    // A run of legs not in a ring (cycle_legs_repeat): its lap from leg `at`
    // recorded as a ring's is, the transfers back into that leg as it began
    // there making the lap. Its CPU-mode shifts stop nowhere (the laps run
    // with legs_shift0 off), so they do not keep it from the rule. Most runs
    // of legs never repeat (a count kept in a word): past two misses one run
    // in 128 looks again, the others turned away before the key is made.
    // A lap of register steps alone takes it too: its legs follow kinds
    // their values decide (csmith's sign tests), so a steady verdict leaves
    // them tracked, and a lap that comes back as it began is one a program
    // never leaves but by an interrupt.
    // Two ways a slot: two runs of legs taken in turn whose legs meet in
    // one would each find the other's look there, and record every lap.
    static inline RepeatLook legs_looks[64];
    static inline uint64_t legs_looks_last = 0;  // by slot pair, the way used last
    // A look of a table of two ways a slot (1 << Bits slots; last: by slot,
    // the way used last).
    template <unsigned Bits>
    static RepeatLook& look_of(RepeatLook* t, uint64_t& last, const InterpOp* ops) {
        const uint32_t h = interp_op_slot(ops, Bits);
        RepeatLook* const two = t + 2u * h;
        uint32_t w = two[1].ops == ops ? 1u : two[0].ops == ops ? 0u : uint32_t(~last >> h & 1u);
        last = (last & ~(uint64_t(1) << h)) | uint64_t(w) << h;
        return two[w];
    }
    static RepeatLook& legs_look_of(const InterpOp* ops) { return look_of<5>(legs_looks, legs_looks_last, ops); }
    [[gnu::noinline, gnu::cold]] bool legs_repeat_begin(const CycleLeg* legs, uint32_t k, uint32_t at) const {
        using namespace Kelvane;
        if (T != 2 || !g_pgxp_active || g_pgxp_ring.kept || gates != 3u) return false;
        RepeatLook& l = legs_look_of(legs[at].ops);
        const bool known = l.ops == legs[at].ops && l.builds == g_interp_block_builds;
        if (known && l.misses >= 2 && l.misses != 0xFF && (++l.skip & 127u)) return false;
        const uint64_t key = legs_look_key(legs, k, at);
        if (!known || l.key != key)
            l = {legs[at].ops, uint8_t(legs_repeat_steps_ok(legs, k, true) ? 0 : 0xFF), 0, g_interp_block_builds, key};
        if (l.misses == 0xFF) return false;
        repeat_record(l);
        return true;
    }
    // By a word's address, where among the words its note last found or put
    // it: a guess, the word's address there telling whether it holds (a
    // slot another word took, or one a recording before left, finds some
    // other address).
    static inline uint8_t repeat_slots[256];
    // (Hashed: words a power of two apart, as a program lays its data out, seldom share a slot.)
    [[gnu::always_inline]] static uint32_t repeat_slot(uint32_t a) { return a * 0x9E3779B1u >> 24; }
    // The word at addr as the pass's first access there finds it: a pass
    // goes back to the same few words, most often one its guess finds.
    [[gnu::always_inline]] static void repeat_note(uint32_t addr) {
        const uint32_t a = addr & ~3u;
        if (rep.wa[repeat_slots[repeat_slot(a)]] != a) [[unlikely]]
            repeat_note_new(a);
    }
    [[gnu::noinline]] static void repeat_note_new(uint32_t a) {
        if (rep.over) return;
        const __m128i* const wa = reinterpret_cast<const __m128i*>(rep.wa);
        const __m128i k = _mm_set1_epi32(int(a));
        const __m128i hit = _mm_packs_epi16(_mm_packs_epi32(_mm_cmpeq_epi32(wa[0], k), _mm_cmpeq_epi32(wa[1], k)),
                                            _mm_packs_epi32(_mm_cmpeq_epi32(wa[2], k), _mm_cmpeq_epi32(wa[3], k)));
        if (const uint32_t m = uint32_t(_mm_movemask_epi8(hit))) {
            repeat_slots[repeat_slot(a)] = uint8_t(__builtin_ctz(m));
            return;
        }
        if (rep.nw == k_repeat_words || !word_at(a, rep.w[rep.nw].v)) {
            rep.over = true;
            return;
        }
        repeat_slots[repeat_slot(a)] = uint8_t(rep.nw);
        rep.wa[rep.nw] = a;
        RepeatWord& w = rep.w[rep.nw++];
        const PGXPValue* const e = Kelvane::pgxp_ptr(a);
        w.has = e != nullptr;
        w.e = e ? *e : PGXPValue{};
    }
    // Whether the pass just run began as the next one begins now.
    [[gnu::noinline]] bool repeat_holds() const {
        using namespace Kelvane;
        if (rep.over || g_pgxp_ring.kept || rep.gen != g_pgxp.gen || rep.gates != gates || rep.pend != pend ||
            rep.hilo != hilo || std::memcmp(rep.g, g, sizeof rep.g) || std::memcmp(rep.kind, kind.data(), sizeof rep.kind))
            return false;
        for (uint32_t m = rep.held; m; m &= m - 1) {
            const uint32_t r = uint32_t(__builtin_ctz(m));
            if (std::memcmp(&rep.gpr[r], &g_gpr[r], sizeof rep.gpr[r]) || std::memcmp(&rep.s[r], &g_gpr_s[r], sizeof rep.s[r]))
                return false;
        }
        for (uint32_t i = 0; i < rep.nw; ++i) {
            const RepeatWord& w = rep.w[i];
            uint32_t v;
            const PGXPValue* const e = pgxp_ptr(rep.wa[i]);
            if (!word_at(rep.wa[i], v) || v != w.v || (e != nullptr) != w.has ||
                (e && std::memcmp(e, &w.e, sizeof w.e)))
                return false;
        }
        return true;
    }
    // A steady pass of ops[0..n), a whole block looping on itself, from the
    // kinds as they stand: every step tracks inline with no hook and
    // no write-out, and the pass leaves the kinds as it found them, whatever
    // the values (a bitwise result may end either way only if a plain step
    // overwrites it before anything reads its shadow). Its words load from
    // addresses no step changes (or through a pointer a load before them
    // took from a word no store of the pass reaches), whose shadows are not
    // live (or are the empty one for the word there) and which none of its stores reaches: nothing else writes a shadow while the bare
    // steps run, so every later pass tracks the same, and they need only
    // their stores' shadows and ring entries. In CPU mode a shift by a
    // constant other than 16 is quiet from any source without a shadow of
    // its own as long as its source value is not 0 (steady_stops), and the
    // other arithmetic needs sources whose shadow is the empty one, unless
    // every pass gives its sources the same values and kinds (a constant
    // kept in a register copied and summed again on every pass).
    // whole: the passes just run whole one after another.
    // (Every call it makes is its last act: a kept verdict's refusal, most
    // often one its run dropped, then needs no frame.)
    [[gnu::noinline]] bool steady_ok(const InterpOp* ops, uint32_t n, uint32_t whole = 1) const {
        using namespace Kelvane;
        steady_seen = nullptr;
        if (T == 0 || !g_pgxp_inline_ok) return false;
        // What the kinds and the steps decide is kept by block; the addresses
        // its loads and stores reach are asked each time.
        // Two ways a block: its first pass and its second may meet other kinds.
        SteadyVerdict* const set = steady_verdicts[interp_op_slot(ops, 5)];
        const __m128i k0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data()));
        const __m128i k1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data() + 16));
        SteadyVerdict* at = set;
        if (!verdict_is(set[0], ops, n, k0, k1)) {
            at = set + 1;
            if (!verdict_is(set[1], ops, n, k0, k1)) return steady_ok_made(ops, n, whole, set);
        }
        set[0].last = at == set;
        return steady_ok_at(ops, whole, at);
    }
    // Whether x is the verdict on ops[0..n) for the kinds k0, k1.
    [[gnu::always_inline]] static bool verdict_is(const SteadyVerdict& x, const InterpOp* ops, uint32_t n, __m128i k0,
                                                  __m128i k1) {
        return x.ops == ops && x.n == n && x.builds == g_interp_block_builds && kinds_match(k0, k1, x.kind, x.care);
    }
    // steady_ok's verdict found in a far way of `set`, or made afresh in
    // the near way not used last, the one there kept in a far way: a loop
    // whose entries take turns among more kinds than two (a register turned
    // an odd number of passes beside a count whose kind turns as it wraps)
    // would make a verdict, thousands of host instructions, at every entry.
    [[gnu::noinline]] bool steady_ok_made(const InterpOp* ops, uint32_t n, uint32_t whole, SteadyVerdict* set) const {
        const __m128i k0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data()));
        const __m128i k1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data() + 16));
        for (SteadyVerdict* f = set + 2; f != set + 4; ++f)
            if (verdict_is(*f, ops, n, k0, k1)) return steady_ok_at(ops, whole, f);
        SteadyVerdict* const at = set + (set[0].last ? 1 : 0);
        if (at->ops) {
            set[2 + (set[0].far & 1u)] = *at;
            ++set[0].far;
        }
        steady_verdict_make(ops, n, *at);
        set[0].last = at == set;
        return steady_ok_at(ops, whole, at);
    }
    [[gnu::always_inline]] bool steady_ok_at(const InterpOp* ops, uint32_t whole, SteadyVerdict* at) const {
        // (One for halves stored asks once in 256: its runs' start costs more.)
        if (at->shorts >= 8 && (++at->short_skip & (at->half_stores ? 255u : 31u))) [[unlikely]]
            return ++g_interp_block_stats.pgxp_short_asks, false;
        steady_seen = at;
        // (A settling verdict's second look out of line: most refused ones are asked again and again.)
        if (!at->ok) return T == 2 && at->settling && steady_settle_take(ops, whole, at);
        if (at->ptr_stored) [[unlikely]]
            return ++g_interp_block_stats.pgxp_ptr_stored, false;
        return steady_take_held(ops, whole, at);
    }
    [[gnu::noinline]] bool steady_settle_take(const InterpOp* ops, uint32_t whole, SteadyVerdict* at) const {
        if (!steady_settle_again(ops, at)) return false;
        if (at->ptr_stored) [[unlikely]]
            return ++g_interp_block_stats.pgxp_ptr_stored, false;
        return steady_take_held(ops, whole, at);
    }
    // A settling verdict met again: where no steady pass ran since it was
    // made or last met, its kinds turn rather than settle (an XOR's half
    // each pass), and the followed rule takes it after all.
    [[gnu::noinline]] bool steady_settle_again(const InterpOp* ops, SteadyVerdict* at) const {
        const uint16_t p = uint16_t(g_interp_block_stats.pgxp_steady_passes);
        // (Not as it was just made: the pass it refused is still to track.)
        if (at->settle_fresh || uint16_t(p - at->settle_passes) > k_settle_passes) {
            at->settle_fresh = false;
            at->settle_passes = p;
            return false;
        }
        steady_verdict_make(ops, at->n, *at, true);
        return at->ok;
    }
    [[gnu::noinline]] bool steady_take_held(const InterpOp* ops, uint32_t whole, SteadyVerdict* at) const {
        return steady_take_on(ops, whole, at);
    }
    // (Fewer steady passes than a run of them between a settling verdict's meetings: no run between.)
    static constexpr uint16_t k_settle_passes = 16;
    // Whether the self-loop's run is one a run of legs makes of its leg.
    static inline bool steady_in_legs = false;
    // A self-loop's steady run just ended after `passes` of them (steady_at's).
    [[gnu::always_inline]] void steady_runs_note(uint32_t passes) const {
        if (SteadyVerdict* const v = steady_at; v && (v->lasked || v->half_stores) && !steady_in_legs)
            v->shorts = passes > (v->half_stores ? 3u : 2u) ? 0 : uint8_t(std::min(v->shorts + 1, 8));
    }
    // The same for a verdict that follows kinds: its run's start (the words'
    // test, the count's word and fixed stores found) and its end cost about
    // what eight passes followed save over tracked ones, so runs of eight
    // passes or fewer count as short. So do a guarded one's whose stores are
    // fixed, of runs a guard stopped (its guards' marks, its stop's kinds and
    // dead loads).
    [[gnu::always_inline]] void steady_follow_note(uint32_t passes) const {
        if (SteadyVerdict* const v = steady_at; v && !steady_in_legs)
            v->shorts = passes > 8u ? 0 : uint8_t(std::min(v->shorts + 1, 8));
    }
    // A verdict kept from an earlier run of ops[0..n) (null: none) that
    // steady_ok would find for the kinds as they stand: it is the one made
    // for them, if it still stands, and no verdict is made afresh.
    // differ: set where it stands but for the kinds.
    bool steady_kept_ok(const InterpOp* ops, uint32_t n, uint32_t whole, SteadyVerdict* at,
                        bool* differ = nullptr) const {
        using namespace Kelvane;
        steady_seen = nullptr;
        if (T == 0 || !g_pgxp_inline_ok || !at) return false;
        const __m128i k0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data()));
        const __m128i k1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data() + 16));
        if (at->ops != ops || at->n != n || at->builds != g_interp_block_builds || !at->ok) return false;
        if (!kinds_match(k0, k1, at->kind, at->care)) {
            ++g_interp_block_stats.legs_self_refused;
            if (differ) *differ = true;
            return false;
        }
        return steady_take(ops, whole, at);
    }
    // steady_kept_ok's test of the verdict it found (at) against the values
    // as they stand (inline: a call would cost every self-loop's run;
    // steady_ok_at is steady_ok's).
    [[gnu::always_inline]] bool steady_take(const InterpOp* ops, uint32_t whole, SteadyVerdict* at) const {
        steady_seen = at;
        if (!at->ok) return false;
        return steady_take_on(ops, whole, at);
    }
    // steady_take's tests past the verdict's own (steady_seen set, the verdict ok).
    [[gnu::always_inline]] bool steady_take_on(const InterpOp* ops, uint32_t whole, SteadyVerdict* at) const {
        using namespace Kelvane;
        const SteadyVerdict& c = *at;
        if ((!c.scalar && c.depth > whole) || !steady_wide_ok(c.wide) || !steady_blank_ok(c.blank)) return false;
        if (c.half_counts && !(gates & 2u)) [[unlikely]]
            return false;
        // (A verdict's dead steps are asked with its idem steps, out of line.)
        static_assert(offsetof(SteadyVerdict, dsteps) == offsetof(SteadyVerdict, idem) + 4u);
        uint64_t asks;
        std::memcpy(&asks, reinterpret_cast<const char*>(&c) + offsetof(SteadyVerdict, idem), sizeof asks);
        if (asks) [[unlikely]]
            if (!steady_asks_ok(ops, c)) return false;
        steady_follow = false;
        if (c.fregs) [[unlikely]]
            return steady_follow_take(ops, at);
        return steady_take_past(ops, at, nullptr);
    }
    // steady_take_on's tests of a followed verdict, whose run's start and
    // words' test ask the same words (w).
    [[gnu::noinline]] bool steady_follow_take(const InterpOp* ops, SteadyVerdict* at) const {
        StandWords w;
        if (!steady_follow_begin(*at, ops, w)) return false;
        return steady_take_past(ops, at, &w);
    }
    // steady_take_on's words' test (w: the words as a followed run's start found them; null: none).
    [[gnu::always_inline]] bool steady_take_past(const InterpOp* ops, SteadyVerdict* at, StandWords* w) const {
        const SteadyVerdict& c = *at;
        steady_guards = c.scalar;
        steady_stored = c.scalar && !c.fixed;
        steady_blind = c.blind;
        steady_fix = c.scalar ? 0u : c.fixed_steps;
        steady_ends = c.scalar ? 0u : c.ends;
        steady_idem = c.scalar ? 0u : c.idem;
        steady_watch = !c.scalar && c.watch;
        steady_at = at;
        // (A scalar rule's stores: its loads' words' kinds, and the stores
        // that write them, out of line: most verdicts have none.)
        if (c.scalar && c.lasked) [[unlikely]] {
            if (!steady_stored_kept(ops, c)) return false;
        } else if (c.ns || c.ptrs || c.load_fixed) [[unlikely]] {
            if (!steady_words_held(ops, c, w)) return false;
        } else {
            // With no store of known address nor a pointer among its loads,
            // steady_words_apart asks each load's word alone (and takes a
            // dead one's as it is): here, with no frame for the rest.
            const uint32_t dead = c.scalar ? c.load_dead : c.load_kinds;
            for (uint32_t i = 0; i < c.nl; ++i) {
                const PGXPValue* e;
                if (!(dead >> i & 1u) && !steady_load_at(g[ops[c.load_at[i]].rs] + ops[c.load_at[i]].imm, e))
                    return false;
            }
        }
        steady_fixed = c.fixed;
        steady_repeat = false;
        steady_shift0 = c.shift0;
        return true;
    }
    // steady_take_on's words' test of a verdict with stores of known
    // address, pointers among its loads or loads whose bases it moves.
    // (Most have neither of the last two: steady_words_few's, with no frame
    // for the rest.)
    // w: the words as a followed run's start found them (null: none).
    [[gnu::noinline]] bool steady_words_held(const InterpOp* ops, const SteadyVerdict& c, StandWords* w) const {
        if (!c.ptrs && !c.load_fixed) [[likely]]
            return steady_words_few(ops, c);
        return steady_words_moved(ops, c, w);
    }
    // steady_words_apart's test of such a verdict, every base a register
    // as it stands (no chains without pointers).
    [[gnu::noinline]] bool steady_words_few(const InterpOp* ops, const SteadyVerdict& c) const {
        const uint32_t dead = c.scalar ? c.load_dead : c.load_kinds;
        const PGXPValue* loads[k_steady_words];
        for (uint32_t i = 0; i < c.nl; ++i) {
            const InterpOp& op = ops[c.load_at[i]];
            const uint32_t addr = g[op.rs] + op.imm;
            if (dead >> i & 1u) [[unlikely]]
                loads[i] = Kelvane::pgxp_ptr(addr);
            else if (!steady_load_at(addr, loads[i]))
                return false;
        }
        // (A store of no shadow meets only loads of none, which no test asks.)
        for (uint32_t j = 0; j < c.ns; ++j) {
            const InterpOp& op = ops[c.store_at[j]];
            const PGXPValue* const s = Kelvane::pgxp_ptr(g[op.rs] + op.imm);
            if (!s) continue;
            for (uint32_t i = 0; i < c.nl; ++i) {
                if (loads[i] != s) continue;
                if (c.parts >> j & 1u) {
                    if (!Kelvane::pgxp_live(*s) || (dead >> i & 1u)) return false;
                } else if (!(c.quiet >> j & 1u)) {
                    return false;
                }
            }
        }
        return true;
    }
    // A watched verdict's run (bare's Watch): the words its loads read, as
    // steady_words_few finds them, by their shadows' RAM offsets, and the
    // span they lie in. A store outside RAM has no shadow among them; a
    // load outside RAM spans every store.
    [[gnu::noinline]] void steady_watch_begin(const InterpOp* ops) const {
        const SteadyVerdict& c = *steady_at;
        uint32_t lo = ~0u, hi = 0;
        steady_watch_nl = c.nl;
        steady_watch_at = c.watch_at;
        for (uint32_t i = 0; i < c.nl; ++i) {
            const uint32_t ad = g[ops[c.load_at[i]].rs] + ops[c.load_at[i]].imm;
            const uint32_t w = ad & 0x5F800000u ? 0u : ad & g_psx_ram_mask & ~3u;
            if (ad & 0x5F800000u) hi = ~0u, lo = 0;
            steady_watch_word[i] = w;
            lo = std::min(lo, w);
            hi = std::max(hi, w);
        }
        steady_watch_lo = lo;
        steady_watch_span = hi - lo;
    }
    // Only a store whose address moves is watched: the verdict kept the
    // others from the loads' words as it keeps those of a run with no such store.
    [[gnu::always_inline]] static bool steady_watch_store(uint32_t step, uint32_t ad) {
        return (step >= 32u || (steady_watch_at >> step & 1u)) && steady_watch_meets(ad);
    }
    // Whether a store reaching ad may meet a word the run's loads read (one
    // outside RAM, none: it may stop where no load's word is met).
    [[gnu::always_inline]] static bool steady_watch_meets(uint32_t ad) {
        if ((ad & g_psx_ram_mask & ~3u) - steady_watch_lo > steady_watch_span) [[likely]]
            return false;
        return steady_watch_word_meets(ad);
    }
    [[gnu::noinline]] static bool steady_watch_word_meets(uint32_t ad) {
        if (steady_watch_span == ~0u || (ad & 0x5F800000u)) return true;
        const uint32_t w = ad & g_psx_ram_mask & ~3u;
        for (uint32_t i = 0; i < steady_watch_nl; ++i)
            if (steady_watch_word[i] == w) return true;
        return false;
    }
    // Its last answer that held kept, as apart_keep keeps a scalar one's
    // (a loop's takes, between its runs' stops, meet the same bases and
    // pointers): but where a fixed step moves a load's base, whose address
    // then comes of registers the key does not hold.
    [[gnu::noinline]] bool steady_words_moved(const InterpOp* ops, const SteadyVerdict& c, StandWords* w) const {
        const uint32_t dead = c.scalar ? c.load_dead : c.load_kinds;
        const auto load = [&](uint32_t i) -> const InterpOp& { return ops[c.load_at[i]]; };
        if (c.load_fixed) [[unlikely]]
            return steady_words_fresh(ops, c, w);
        if (kept_moved.at == &c && words_kept_hold(kept_moved, c.ptrs)) {
            if (!words_kept_ask(kept_moved, c.nl, load, nullptr, dead)) return false;
            ++g_interp_block_stats.steady_moved_kept;
            c.fresh_run = 0;
            return true;
        }
        if (!steady_words_fresh(ops, c, w)) return false;
        if (c.fresh_run < 8)
            ++c.fresh_run;
        else if (++c.fresh_skip & 31u)
            return true;
        words_keep(
            kept_moved, &c, c.nl, c.ns, load, [&](uint32_t j) -> const InterpOp& { return ops[c.store_at[j]]; },
            c.load_chain, c.store_chain, c.ptrs, c.parts, [](uint32_t) { return 0u; },
            [](uint32_t, uint32_t) { return true; });
        return true;
    }
    // The same asked afresh.
    bool steady_words_fresh(const InterpOp* ops, const SteadyVerdict& c, StandWords* w) const {
        if (w && !c.load_fixed) return steady_words_stand(ops, c, *w);
        // A load whose base a fixed step writes before it: the op as the
        // base's value at its step gives its address.
        InterpOp moved[k_steady_words];
        if (c.load_fixed) [[unlikely]]
            steady_loads_moved(ops, c, moved);
        return steady_words_apart<k_steady_words>(
            c.nl, c.ns,
            [&](uint32_t i) -> const InterpOp& { return c.load_fixed >> i & 1u ? moved[i] : ops[c.load_at[i]]; },
            [&](uint32_t j) -> const InterpOp& { return ops[c.store_at[j]]; }, c.load_chain, c.store_chain, c.ptrs,
            c.quiet, c.scalar ? c.load_dead : c.load_kinds, c.parts);
    }
    // steady_words_apart's test of a verdict none of whose loads a fixed
    // step moves, from its words as they stand.
    bool steady_words_stand(const InterpOp* ops, const SteadyVerdict& c, StandWords& w) const {
        const StandWords& s = stand_words(ops, c, w);
        if (s.bad) return false;
        const uint32_t dead = c.scalar ? c.load_dead : c.load_kinds;
        for (uint32_t i = 0; i < c.nl; ++i) {
            if (!(dead >> i & 1u) && !steady_load_ok(s.laddr[i], s.load[i])) return false;
            if ((c.ptrs >> i & 1u) && !s.load[i]) [[unlikely]]
                return false;
        }
        return steady_words_meet(c.nl, c.ns, s.load, s.store, c.ptrs, c.quiet, dead, c.parts);
    }
    // A block's verdict worked out afresh for the kinds as they stand, out
    // of line: the rules' work would crowd the kept verdict's test.
    // turning: a settling verdict met again with its kinds as they were (steady_settle_again).
    [[gnu::noinline]] void steady_verdict_make(const InterpOp* ops, uint32_t n, SteadyVerdict& v,
                                               bool turning = false) const {
        // (A verdict made anew, or the one before it kept in a far way, is not
        // the answer kept: nothing here takes a verdict, so none is kept again.)
        kept_self.at = kept_moved.at = nullptr;
        const __m128i k0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data()));
        const __m128i k1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data() + 16));
        v.ops = ops;
        v.n = n;
        v.builds = g_interp_block_builds;
        steady_care(ops, n, v.care);
        kinds_keep(k0, k1, v.kind, v.care);
        ++g_interp_block_stats.pgxp_steady_verdicts;
        v.scalar = false;
        v.misses = 0;
        v.fregs = 0;
        v.repeat_known = false;
        v.once_seen = 0;
        v.twice_seen = false;
        v.fwd_l = v.fwd_s = 0xFF;
        v.settling = false;
        v.shorts = v.short_skip = 0;
        v.fresh_run = v.fresh_skip = 0;
        v.ok = steady_kinds_ok(ops, n, v, 0, nullptr, true, true);
        const bool first = v.ok;
        if (!v.ok) v.idem = 0;
        bool mixed_sw = false;
        if (T == 2 && !v.ok) {
            scalar_mixed_sw = false;
            v.ok = v.scalar = steady_scalar_kinds_ok(ops, n, v);
            mixed_sw = !v.ok && scalar_mixed_sw;
            // One whose words' test the words as they stand already refuse:
            // with the loads back of pointers its pass stores (steady_idem_loads),
            // else as it was. (Only there: elsewhere the rules after it may
            // take the loop, and cheaper.)
            if (v.ok && v.lasked && !steady_stored_apart(ops, v) &&
                !(v.ok = v.scalar = steady_scalar_kinds_ok(ops, n, v, false, false, true)))
                v.ok = v.scalar = steady_scalar_kinds_ok(ops, n, v);
        }
        if (!v.ok) v.idem = 0;
        v.half_counts = false;
        // A pass counting a half in memory, or one with other half steps and
        // no byte step: the scalar rule asked with halves. (Past the count,
        // its dead loads, which the run's stop writes out, and its stores of
        // registers it writes words alone: SHs of those the followed rule
        // runs for less, as a pass that would count a half in them does. A
        // lap's word counts; a self-loop's words' tests hold k_steady_words.)
        if (const bool counts = T == 2 && !v.ok && steady_counts_half(ops, n);
            counts || (T == 2 && !v.ok && steady_half_steps(ops, n))) {
            v.ok = v.scalar = steady_half_verdict(ops, n, v, counts);
            // (A count's dead loads only where the followed rule refuses the pass.)
            if (counts && v.ok && v.dead_steps) [[unlikely]] {
                const SteadyVerdict held = v;
                v.ok = v.scalar = false;
                if (!steady_follow_kinds_ok(ops, n, v)) v = held;
            }
            v.half_counts = v.ok && v.scalar;
        }
        // The scalar rule asked with halves, its key made afresh (an earlier
        // rule's try may have dropped registers from it).
        const auto halves = [&](bool counts) {
            v.fregs = 0;
            steady_care(ops, n, v.care);
            kinds_keep(k0, k1, v.kind, v.care);
            return v.ok = v.scalar = v.half_counts = steady_half_verdict(ops, n, v, counts);
        };
        // A pass with byte loads but no SB that loads a word: the scalar rule
        // asked with halves before the followed rule, whose followed loads and
        // steps cost about what a tracked pass does (where it refuses, the
        // verdict as it was for the rules after).
        if (T == 2 && !v.ok && steady_byte_loads(ops, n) && steady_word_loads(ops, n)) {
            const SteadyVerdict held = v;
            halves(false);
            if (!v.ok) v = held;
        }
        // A pass the scalar rule last refused for a guard its values now fail
        // begins from kinds the pass moves (a count's word just past its
        // wrap, stored of another kind): tracked, the next pass asks anew
        // from the kinds it leaves, where the scalar rule may take the
        // loop. The followed rule's verdict, kept by kinds that leave the
        // followed registers out, would take every later entry.
        if (turning) v.settling = false;
        if (T == 2 && !v.ok && !v.settling) v.ok = steady_follow_kinds_ok(ops, n, v);
        v.settle_passes = uint16_t(g_interp_block_stats.pgxp_steady_passes);
        v.settle_fresh = true;
        // One with half steps that no rule above takes, its SHs of registers
        // it writes storing no word a half load of the pass reads: such SHs
        // store from the verdict's kinds, as a count's do. (After the
        // followed rule, which runs the passes it takes for less; and only
        // with word loads or SWs, whose tracked shadow reads and writes repay
        // the run's start and stop: a pass of half steps alone tracks about
        // as cheaply.)
        v.half_stores = false;
        if (T == 2 && !v.ok && steady_half_steps(ops, n) && !steady_counts_half(ops, n) && steady_word_steps(ops, n)) {
            v.half_stores = halves(true);
        }
        v.blind = false;
        if (T == 2 && !v.ok) v.ok = v.blind = steady_blind_ok(ops, n, v);
        // A pass with byte loads but no SB that every rule above refuses: the
        // scalar rule asked with halves, where a byte load gives the empty
        // kind. (After them: the passes they take keep the runs they had.)
        if (T == 2 && !v.ok && steady_byte_loads(ops, n)) {
            halves(false);
        }
        // A pass counting a byte in memory, which the rules above refuse for
        // its SB: asked with halves as a half count is, the byte load leaving
        // the empty kind and the SB storing from the verdict's kinds. (Only
        // with word loads, whose tracked shadow reads repay the run's start
        // and stop: a pass of byte steps alone tracks about as cheaply.)
        if (T == 2 && !v.ok && steady_counts_byte(ops, n) && steady_word_loads(ops, n)) {
            halves(true);
        }
        // A pass of words the scalar rule refused for an SW of a mixed
        // register of a kind of one half or none alone (a word ORed each
        // pass beside a count): asked with halves, whose SW forms store such
        // a kind reading no scalar, as the tracked SW does.
        if (T == 2 && !v.ok && mixed_sw) {
            const SteadyVerdict held = v;
            if (!halves(false)) v = held;
        }
        // (Only the first rule's verdict and the scalar rule's know their shifts' sources.)
        if (!first && !v.scalar) v.shift0 = !v.blind;
        // A self-loop's steps whose kinds only later dead ones read: their
        // kinds left to the run's end (where every rule refuses the pass).
        if (T == 2 && !v.ok)
            if (const uint32_t dead = steady_dead_webs(ops, n)) {
                v.scalar = v.blind = v.half_counts = false;
                v.fregs = 0;
                // (The followed rule's try may have dropped registers from the key.)
                steady_care(ops, n, v.care);
                kinds_keep(k0, k1, v.kind, v.care);
                v.ok = steady_kinds_ok(ops, n, v, 0, nullptr, true, true, 0, nullptr, 0, false, nullptr, false, dead);
                if (!v.ok) v.idem = 0;
            }
        v.ptr_stored = v.ok && !v.fregs && steady_ptr_stored(ops, v);
        v.pairs = false;
        if (T == 2 && v.ok && v.scalar)
            // (A guard a run may find held at its start is not asked there: no pair to pay for.)
            for (StepMask m = v.guards & ~v.once_asks & ~v.known_guards; m; m &= m - 1) {
                const uint32_t i = uint32_t(__builtin_ctzll(m));
                const uint8_t k = ops[i].kind;
                v.pairs |= (k == INTERP_OP_AND || k == INTERP_OP_OR) && !bare_copy(ops[i]) &&
                           (v.gform[i] & (0x80u | INTERP_GFORM_PAIR)) == INTERP_GFORM_PAIR;
            }
    }
    // The scalar rule asked with halves of a self-loop's pass (counts: one
    // counting a half in memory, whose stores of registers it writes are
    // stored of kinds under 8, as the SH of its count is; else SWs alone).
    // (A word store of such a register takes the verdict's kind as the
    // uncounted pass's do: a count beside words it clears each pass.)
    // Stores all fixed: SWs alone, whose shadows, each the word's whole,
    // stand from the first pass, so later passes leave them quiet.
    bool steady_half_verdict(const InterpOp* ops, uint32_t n, SteadyVerdict& v, bool counts) const {
        if (!steady_scalar_kinds_ok(ops, n, v, true, false, false, counts) || (v.fixed && !v.ns) ||
            v.nl > k_steady_words || v.ns > k_steady_words)
            return false;
        for (uint32_t j = 0; j < v.ns; ++j) {
            const InterpOp& st = ops[v.store_at[j]];
            if (v.fixed && st.kind != INTERP_OP_SW) return false;
            if (!((v.wr & ~1u) >> st.rt & 1u)) continue;
            if (counts ? v.ka[v.store_at[j]] >= 8u : st.kind != INTERP_OP_SW) return false;
        }
        return true;
    }
    // Whether one of a verdict's stores has the base register and offset
    // of a load of its pointers (neither through a chain nor moved by a
    // fixed step): both reach the same word on every run, which the words'
    // test then refuses, so it need not be asked. (A loop that keeps its
    // pointer in memory and steps it each pass is so.)
    static bool steady_ptr_stored(const InterpOp* ops, const SteadyVerdict& c) {
        for (uint32_t i = 0; i < c.nl; ++i) {
            if (!(c.ptrs >> i & 1u) || c.load_chain[i] != 0xFFu || (c.load_fixed >> i & 1u)) continue;
            const InterpOp& l = ops[c.load_at[i]];
            for (uint32_t j = 0; j < c.ns; ++j)
                if (const InterpOp& st = ops[c.store_at[j]];
                    c.store_chain[j] == 0xFFu && st.rs == l.rs && st.imm == l.imm)
                    return true;
        }
        return false;
    }
    // steady_ok's words' test of a scalar rule's verdict whose loads read
    // words its stores write or whose kinds it asks (lasked), its last
    // answer that held asked again where it may stand (a loop's takes,
    // between the stops of its runs, meet the same bases and pointers).
    [[gnu::noinline]] bool steady_stored_kept(const InterpOp* ops, const SteadyVerdict& c) const {
        if (kept_self.at == &c && words_kept_hold(kept_self, c.ptrs)) {
            const auto load = [&](uint32_t i) -> const InterpOp& { return ops[c.load_at[i]]; };
            if (!words_kept_ask(kept_self, c.nl, load, c.lkind, c.load_dead)) return false;
            ++g_interp_block_stats.steady_apart_kept;
            return true;
        }
        if (!steady_stored_apart(ops, c)) return false;
        apart_keep(ops, c);
        return true;
    }
    // The same asked afresh.
    [[gnu::noinline]] bool steady_stored_apart(const InterpOp* ops, const SteadyVerdict& c) const {
        if (c.lsome && !steady_same_words(ops, c)) return false;
        uint32_t bv[k_steady_words];
        if (c.back) [[unlikely]] {
            uint32_t u = 0;
            for (uint32_t m = c.back; m; m &= m - 1) u |= c.lmatch[__builtin_ctz(m)];
            for (uint32_t j = 0; j < c.ns; ++j) bv[j] = u >> j & 1u ? g[c.back_reg[j]] + c.back_imm[j] : 0u;
        }
        return steady_words_apart<k_steady_words>(
            c.nl, c.ns, [&](uint32_t i) -> const InterpOp& { return ops[c.load_at[i]]; },
            [&](uint32_t j) -> const InterpOp& { return ops[c.store_at[j]]; }, c.load_chain, c.store_chain, c.ptrs,
            c.quiet, c.load_dead, c.parts, c.lkind, c.lmatch, nullptr, c.back, bv);
    }
    // The answer steady_stored_apart just gave kept. Every address it asked
    // (steady_same_words', the loads', the stores', back's values) is a
    // register's value or a pointer's word's, plus an offset, and which
    // shadow an address reaches stands until a power-on (which forgets the
    // answer, lean_verdicts_forget): with those registers and words as they
    // were, whatever ran between two takes, all it compared of addresses
    // and shadows' places stands, and only what the words and shadows hold
    // (the loads' kinds, the life of those a store of parts meets) needs
    // asking again (words_kept_ask).
    void apart_keep(const InterpOp* ops, const SteadyVerdict& c) const {
        uint32_t u = 0;
        for (uint32_t m = c.back; m; m &= m - 1) u |= c.lmatch[__builtin_ctz(m)];
        words_keep(
            kept_self, &c, c.nl, c.ns, [&](uint32_t i) -> const InterpOp& { return ops[c.load_at[i]]; },
            [&](uint32_t j) -> const InterpOp& { return ops[c.store_at[j]]; }, c.load_chain, c.store_chain, c.ptrs,
            c.parts, [&](uint32_t j) { return u >> j & 1u ? 1u << c.back_reg[j] : 0u; },
            [&](uint32_t i, uint32_t j) { return !(c.lmatch[i] >> j & 1u); });
    }
    // A words' test's answer that held kept into k (its verdict at): load(i)
    // and store(j) its steps, back(j) the registers store j's address is
    // matched by besides its base, meets(i, j) whether store j's part may
    // meet load i's shadow.
    template <uint32_t N, class Load, class Store, class Back, class Meets>
    void words_keep(KeptWords<N>& k, const void* at, uint32_t nl, uint32_t ns, Load load, Store store,
                    const uint8_t* lchain, const uint8_t* schain, uint64_t ptrs, uint64_t parts, Back back,
                    Meets meets) const {
        uint32_t regs = 0, val[N];
        for (uint32_t i = 0; i < nl; ++i) {
            const InterpOp& op = load(i);
            if (lchain[i] == 0xFFu) regs |= 1u << op.rs;
            const uint32_t addr = chain_addr(op, lchain[i], val);
            if (ptrs >> i & 1u) word_at(addr, val[i]);
            k.addr[i] = addr;
            k.val[i] = val[i];
            k.load[i] = Kelvane::pgxp_ptr(addr);
        }
        uint64_t live = 0;
        for (uint32_t j = 0; j < ns; ++j) {
            const InterpOp& op = store(j);
            if (schain[j] == 0xFFu) regs |= 1u << op.rs;
            regs |= back(j);
            const PGXPValue* const s = Kelvane::pgxp_ptr(chain_addr(op, schain[j], val));
            if (!s || !(parts >> j & 1u)) continue;
            for (uint32_t i = 0; i < nl; ++i)
                if (k.load[i] == s && meets(i, j)) live |= uint64_t(1) << i;
        }
        for (uint32_t m = regs; m; m &= m - 1) k.reg[__builtin_ctz(m)] = g[__builtin_ctz(m)];
        k.regs = regs;
        k.live = live;
        k.at = at;
    }
    // The registers that hold what reg holds, by bit.
    [[gnu::always_inline]] uint32_t regs_same(const uint32_t* reg) const {
        const auto same = [&](uint32_t q) {
            const __m128i a =
                _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g + q)),
                                                _mm_load_si128(reinterpret_cast<const __m128i*>(reg + q))),
                                _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g + q + 4)),
                                                _mm_load_si128(reinterpret_cast<const __m128i*>(reg + q + 4))));
            const __m128i b =
                _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g + q + 8)),
                                                _mm_load_si128(reinterpret_cast<const __m128i*>(reg + q + 8))),
                                _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g + q + 12)),
                                                _mm_load_si128(reinterpret_cast<const __m128i*>(reg + q + 12))));
            return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
        };
        return same(0) | same(16) << 16;
    }
    // Whether the registers and pointers' words a kept answer came from
    // stand as they were (a chain's word comes before its load: with the
    // registers, each address in turn is the one kept).
    // Whole: all 32 compared at once, the mask after (a run of legs' answer
    // names a dozen registers, and most often holds; a self-loop's, one by
    // one, most often fails at its first).
    template <bool Whole = false, uint32_t N>
    bool words_kept_hold(const KeptWords<N>& k, uint64_t ptrs) const {
        if constexpr (Whole) {
            if (~regs_same(k.reg) & k.regs) return false;
        } else {
            for (uint32_t m = k.regs; m; m &= m - 1)
                if (g[__builtin_ctz(m)] != k.reg[__builtin_ctz(m)]) return false;
        }
        for (uint64_t m = ptrs; m; m &= m - 1) {
            uint32_t v;
            if (!word_at(k.addr[__builtin_ctzll(m)], v) || v != k.val[__builtin_ctzll(m)]) return false;
        }
        return true;
    }
    // The words' test's asks of what a kept answer's shadows hold (the
    // loads' kinds or shadows, but dead's; the life of live's).
    template <uint32_t N, class Load>
    bool words_kept_ask(const KeptWords<N>& k, uint32_t nl, Load load, const uint8_t* lkind, uint64_t dead) const {
        for (uint32_t i = 0; i < nl; ++i) {
            if (dead >> i & 1u) continue;
            const uint32_t addr = k.addr[i];
            if (const uint8_t lk = lkind ? lkind[i] : 0u; lk != 0) {
                if (lk == 0xFFu) continue;
                const InterpOp& op = load(i);
                if ((half_load(op) ? half_kind(op, addr) : word_kind(addr)) != int(lk)) return false;
            } else if (!steady_load_ok(addr, k.load[i])) {
                return false;
            }
        }
        for (uint64_t m = k.live; m; m &= m - 1)
            if (!Kelvane::pgxp_live(*k.load[__builtin_ctzll(m)])) return false;
        return true;
    }
    // A register step of a pass on sim, the values as the pass would make
    // them (known: the registers whose values sim holds).
    static void sim_step(const InterpOp& op, uint32_t* sim, uint32_t& known) {
        if (op.pg == INTERP_PG_NONE || op.pdst == 0) return;
        sim[op.pdst] = steady_value(op, sim[op.rs], sim[op.rt]);
        const uint32_t from = steady_value_sources(op);
        known = (known & ~(1u << op.pdst)) | (uint32_t((known & from) == from) << op.pdst);
    }
    // The same of a load into op.rt != 0: its address (addr) and whether it
    // is an LW whose word's value sim now holds (the value the load takes).
    static bool sim_load(const InterpOp& op, uint32_t* sim, uint32_t& known, uint32_t& addr) {
        addr = sim[op.rs] + op.imm;
        uint32_t v = 0;
        const bool at = op.kind == INTERP_OP_LW && (known >> op.rs & 1u) && word_at(addr, v);
        sim[op.rt] = v;
        known = (known & ~(1u << op.rt)) | (uint32_t(at) << op.rt);
        return at;
    }
    // Of a pass's LWs not followed (loads: those that are), from the
    // registers as they stand, those whose words' shadows are not ones a
    // load takes as empty: each's kind by step in lk, where it is one its
    // value decides (else 0; false: none is).
    bool steady_follow_load_kinds(const InterpOp* ops, uint32_t n, uint32_t loads, uint8_t* lk) const {
        uint32_t sim[32];
        std::memcpy(sim, g, sizeof sim);
        uint32_t known = ~0u;  // (the registers whose values sim holds)
        bool any = false;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI) {
                sim_step(op, sim, known);
            } else if (k >= INTERP_OP_LB && k <= INTERP_OP_LW && op.rt != 0) {
                uint32_t addr;
                const bool at = sim_load(op, sim, known, addr);
                const PGXPValue* e;
                if (!at || (loads >> i & 1u) || steady_load_at(addr, e)) continue;
                const int x = word_kind(addr);
                if (x > 0) lk[i] = uint8_t(x), any = true;
            }
        }
        return any;
    }
    // A followed verdict's run: its followed registers begin of kinds its
    // steps read inline, and its loads of words of kinds (load_kinds) find
    // those (follow_lkind: the kind each step's load gives).
    [[gnu::noinline]] bool steady_follow_begin(const SteadyVerdict& c, const InterpOp* ops, StandWords& w) const {
        for (uint64_t m = c.fregs; m; m &= m - 1)
            if (kind[__builtin_ctzll(m)] >= k_kind_store) return false;
        if (follow_lkinds) {
            std::memset(follow_lkind, 0, sizeof follow_lkind);
            follow_lkinds = false;
        }
        if (c.load_kinds) {
            uint32_t val[k_steady_words];
            for (uint32_t i = 0; i < c.nl; ++i) {
                const uint32_t addr = chain_addr(ops[c.load_at[i]], c.load_chain[i], val);
                if (!word_at(addr, val[i])) return false;
                if ((c.load_kinds >> i & 1u) && word_kind(addr) != int(c.lkind[i])) return false;
            }
            std::memcpy(follow_lkind, c.load_kind_at, sizeof follow_lkind);
            follow_lkinds = true;
        }
        steady_follow = true;
        follow_steps[0] = c.follow;
        fwd_at = 0;
        fixed_at = 0;
        fwd_kind = 0xFF;
        fwd_dirty = false;
        fwd_precise = false;
        if (c.fwd_s != 0xFFu && gates == 3u && !Kelvane::g_pgxp_ring.kept) {
            const InterpOp& l = ops[c.fwd_l];
            const uint32_t x = g[l.rs] + l.imm;
            fwd_half = l.kind != INTERP_OP_LW;
            uint32_t at = 1u << c.fwd_l | 1u << c.fwd_s;
            for (uint32_t m = c.fwd_cand; m; m &= m - 1) {
                const InterpOp& op = ops[__builtin_ctz(m)];
                if (g[op.rs] + op.imm == x) at |= 1u << __builtin_ctz(m);
            }
            if (const PGXPValue* const xp = Kelvane::pgxp_ptr(x);
                xp && !(x & (fwd_half ? 1u : 3u)) && steady_fwd_apart(ops, c, xp, at, stand_words(ops, c, w))) {
                fwd_at = at;
                fwd_addr = x;
                ++g_interp_block_stats.pgxp_kept_counts;
                if (c.fwd_fixed) fixed_at = steady_fixed_apart(ops, c, w);
            }
        }
        return true;
    }
    // w, made at its first ask.
    const StandWords& stand_words(const InterpOp* ops, const SteadyVerdict& c, StandWords& w) const {
        if (w.made) return w;
        w.made = true;
        for (uint32_t i = 0; i < c.nl; ++i) {
            const uint32_t addr = chain_addr(ops[c.load_at[i]], c.load_chain[i], w.val);
            w.laddr[i] = addr;
            w.load[i] = Kelvane::pgxp_ptr(addr);
            if ((c.ptrs >> i & 1u) && !word_at(addr, w.val[i])) [[unlikely]] {
                w.bad = true;
                return w;
            }
        }
        for (uint32_t j = 0; j < c.ns; ++j) {
            w.saddr[j] = chain_addr(ops[c.store_at[j]], c.store_chain[j], w.val);
            w.store[j] = Kelvane::pgxp_ptr(w.saddr[j]);
        }
        return w;
    }
    // Of a followed verdict's fixed stores (fwd_fixed, by index of
    // store_at), the steps of those whose word no other store of the pass
    // writes but ones of the same width, register and address (the last of
    // them leaves what each writes), the bases as they stand (or through
    // their chains' loads); with each, the stores sharing its entry.
    uint32_t steady_fixed_apart(const InterpOp* ops, const SteadyVerdict& c, const StandWords& w) const {
        if (w.bad) return 0;
        const PGXPValue* const* const at = w.store;
        const uint32_t* const addr = w.saddr;
        uint32_t m = 0;
        for (uint32_t j = 0; j < c.ns; ++j) {
            if (!(c.fwd_fixed >> j & 1u) || !at[j]) continue;
            const InterpOp& op = ops[c.store_at[j]];
            bool alone = true;
            for (uint32_t x = 0; x < c.ns && alone; ++x)
                alone = x == j || at[x] != at[j] ||
                        ((c.fwd_fixed >> x & 1u) && addr[x] == addr[j] && ops[c.store_at[x]].kind == op.kind &&
                         ops[c.store_at[x]].rt == op.rt);
            if (!alone) continue;
            m |= 1u << c.store_at[j];
            if (c.shared >> j & 1u)
                for (uint32_t y = c.mates; y; y &= y - 1)
                    if (c.mate_of[__builtin_ctz(y)] == c.store_at[j]) m |= 1u << __builtin_ctz(y);
        }
        return m;
    }
    // A load's or store's address, its base the value the load of its chain
    // took (val, by load; chain 0xFF: its base register).
    [[gnu::always_inline]] uint32_t chain_addr(const InterpOp& op, uint8_t chain, const uint32_t* val) const {
        return (chain != 0xFFu ? val[chain] : g[op.rs]) + op.imm;
    }
    // Whether no store of the verdict's but the count's reaches the count's
    // word (its shadow xp), the bases as they stand (or through the loads
    // of its chains, as steady_words_apart finds them). at: the count's
    // loads and stores, by step.
    bool steady_fwd_apart(const InterpOp* ops, const SteadyVerdict& c, const PGXPValue* xp, uint32_t at,
                          const StandWords& w) const {
        if (w.bad) return false;
        // (A store of the same base and offset as one of the count's shares its entry.)
        for (uint32_t j = 0; j < c.ns; ++j)
            if (!(at >> c.store_at[j] & 1u) && w.store[j] == xp) return false;
        // (A followed half load would take the shadow the count's store left behind.)
        for (uint32_t j = 0; j < c.fwd_nh; ++j)
            if (Kelvane::pgxp_ptr(chain_addr(ops[c.fwd_h[j]], c.fwd_hc[j], w.val)) == xp) return false;
        for (uint32_t m = c.fwd_cand & ~at; m; m &= m - 1) {
            const InterpOp& op = ops[__builtin_ctz(m)];
            if (Kelvane::pgxp_ptr(g[op.rs] + op.imm) == xp) return false;
        }
        return true;
    }
    // A followed verdict's count kept in a word (fwd_at): its one followed
    // LW, of a base no step writes, and the one store of that base and
    // offset, a SW, every store of the pass kept by address. Its other
    // followed loads may be half ones (no steady pass holds those but
    // followed) whose addresses hold through the run (fwd_h). With no
    // followed LW, a count kept in a half (where half): the first followed
    // LH or LHU of a base no step writes, and the one store there, an SH;
    // its other half loads and SHs of bases no step writes may be the
    // count's too (fwd_cand: through another base to the same half, or
    // more than once a pass). Where half, a followed LW with no store at its
    // own base and offset leaves the count to a half (words_too: false), the
    // LW among the other followed loads.
    static void steady_fwd_pick(const InterpOp* ops, uint32_t n, uint64_t w, SteadyVerdict& c, uint32_t loads,
                                bool half, bool words_too = true) {
        c.fwd_l = c.fwd_s = 0xFF;
        c.fwd_nh = 0;
        c.fwd_fixed = 0;
        c.fwd_cand = 0;
        if (c.left || c.lost || n > 32u) return;
        uint32_t words = 0, halves = 0;
        for (uint32_t m = loads; m; m &= m - 1) {
            const uint32_t i = uint32_t(__builtin_ctz(m));
            const uint8_t k = ops[i].kind;
            // (An LW of a base a step writes: a word stored back, among the others.)
            if (k == INTERP_OP_LW && !(w >> ops[i].rs & 1u) && words_too)
                words |= 1u << i;
            else if (k == INTERP_OP_LW || k == INTERP_OP_LH || k == INTERP_OP_LHU)
                halves |= 1u << i;
            else
                return;
        }
        if (words == 0 && half)
            for (uint32_t m = halves; m && !words; m &= m - 1)
                if (ops[__builtin_ctz(m)].kind != INTERP_OP_LW && !(w >> ops[__builtin_ctz(m)].rs & 1u))
                    words = 1u << __builtin_ctz(m);
        halves &= ~words;
        if (__builtin_popcount(words) != 1) return;
        const uint32_t l = uint32_t(__builtin_ctz(words));
        const InterpOp& ld = ops[l];
        const uint8_t sk = ld.kind == INTERP_OP_LW ? INTERP_OP_SW : INTERP_OP_SH;
        if (w >> ld.rs & 1u) return;
        const bool hc = ld.kind != INTERP_OP_LW;
        uint32_t cand = 0;
        uint32_t ptrs = c.ptrs;
        uint8_t nh = 0;
        for (uint32_t m = halves; m; m &= m - 1) {
            const uint32_t i = uint32_t(__builtin_ctz(m));
            const InterpOp& h = ops[i];
            if (hc && h.kind != INTERP_OP_LW && !(w >> h.rs & 1u)) {
                cand |= 1u << i;
                continue;
            }
            if (nh == sizeof c.fwd_h) return;
            uint8_t ch = 0xFF;
            if (w >> h.rs & 1u) {
                // The base's last write before the load: a kept LW, whose
                // word then holds its value through the run (ptrs).
                uint32_t at = 0xFF;
                for (uint32_t j = 0; j < i; ++j) {
                    const InterpOp& x = ops[j];
                    const uint8_t k = x.kind;
                    const uint32_t d = k >= INTERP_OP_SLL && k <= INTERP_OP_LUI ? (x.pg != INTERP_PG_NONE ? x.pdst : 0u)
                                       : k >= INTERP_OP_LB && k <= INTERP_OP_LW ? x.rt
                                                                                : 0u;
                    if (d == h.rs) at = j;
                }
                for (uint32_t j = 0; j < c.nl && at != 0xFFu; ++j)
                    if (c.load_at[j] == at && !(c.load_fixed >> j & 1u)) ch = uint8_t(j);
                if (ch == 0xFFu) return;
                ptrs |= uint8_t(1u << ch);
            }
            c.fwd_h[nh] = uint8_t(i);
            c.fwd_hc[nh++] = ch;
        }
        uint32_t s = 0xFF;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            if (op.kind != INTERP_OP_SW && op.kind != INTERP_OP_SH && op.kind != INTERP_OP_SB) continue;
            const bool own = op.rs == ld.rs && op.imm == ld.imm;
            if (hc && op.kind == INTERP_OP_SH && op.rt != 0 && !(w >> op.rs & 1u) && (!own || s != 0xFFu)) {
                cand |= 1u << i;
                continue;
            }
            if (!own) continue;
            if (op.kind != sk || s != 0xFFu || op.rt == 0) return;
            s = i;
        }
        if (s == 0xFFu) {
            if (half && !hc) steady_fwd_pick(ops, n, w, c, loads, true, false);
            return;
        }
        c.fwd_l = uint8_t(l);
        c.fwd_s = uint8_t(s);
        c.fwd_nh = nh;
        c.fwd_cand = cand;
        c.ptrs = ptrs;
        c.fwd_fixed = 0;
        // (Each mate takes the entry's step itself, a quiet entry's mates its own entry's.)
        for (uint32_t m = c.mates; m; m &= m - 1) {
            const uint32_t i = uint32_t(__builtin_ctz(m));
            for (uint32_t hop = 0; hop < 4u && c.mate_of[i] < 32u && (c.mates >> c.mate_of[i] & 1u); ++hop)
                c.mate_of[i] = c.mate_of[c.mate_of[i]];
        }
        for (uint32_t j = 0; j < c.ns; ++j) {
            const InterpOp& op = ops[c.store_at[j]];
            const uint8_t ch = c.store_chain[j];
            if (c.store_at[j] == s || (op.flags & INTERP_OPF_WSITE) || (op.rt != 0 && (w >> op.rt & 1u))) continue;
            if (ch == 0xFFu ? (w >> op.rs & 1u) != 0 : !(ptrs >> ch & 1u)) continue;
            // Another store of the same base and offset shares its entry: one
            // of the same width and register writes what it does.
            bool same = true;
            for (uint32_t m = (c.shared >> j & 1u) ? c.mates : 0u; m && same; m &= m - 1) {
                const uint32_t i = uint32_t(__builtin_ctz(m));
                const InterpOp& x = ops[i];
                same = c.mate_of[i] != c.store_at[j] ||
                       (x.kind == op.kind && x.rt == op.rt && !(x.flags & INTERP_OPF_WSITE));
            }
            if (same) c.fwd_fixed |= uint8_t(1u << j);
        }
    }
    // steady_ok's last try on a self-loop's pass the other rules refuse: with
    // the registers of kinds its values decide, and the loads no verdict
    // keeps from its stores' words (steady_reloads), followed (as
    // legs_follow_verdict takes a run of legs), whose kinds the verdict then
    // never reads. A followed step costs what a tracked one does: the
    // verdict holds only where as many of the steps a tracked pass tracks
    // stay quiet as follow (else the pass runs tracked whole, cheaper).
    // (Out of line: most verdicts that come to it are refused, and the
    // verdict's own path keeps its registers.)
    [[gnu::noinline, gnu::cold]] bool steady_follow_kinds_ok(const InterpOp* ops, uint32_t n, SteadyVerdict& c) const {
        if (n > 32u) return false;
        const uint64_t w = steady_writes(ops, n);
        uint32_t loads = 0;
        // First with only the loads its own stores of fixed address reach and
        // what their values reach followed (the rest kept as steady_kinds_ok
        // keeps a pass's loads, and its bitwise results left as their values
        // decide), where that holds as the words stand now.
        // (Elsewhere its followed steps cost what a tracked pass does: only
        // where it keeps a count's word's kind back, fwd_at.)
        // Then with the loads of words the pass stores back through their
        // bases followed too, which no kept load may meet, and its kept
        // loads of words of kinds their values decide taking those.
        alignas(16) uint8_t kind0[32], care0[32];
        std::memcpy(kind0, c.kind, sizeof kind0);
        std::memcpy(care0, c.care, sizeof care0);
        uint32_t tried = 0;
        for (uint32_t back = 0; back < 2; ++back) {
            const uint64_t fa = steady_reloads(ops, n, w, loads, true, back != 0);
            // (There, its kept loads may meet words of kinds their values
            // decide: each gives its register that kind, asked as a run begins.)
            uint8_t lk[INTERP_BLOCK_MAX_STEPS] = {};
            const bool kinds = back && steady_follow_load_kinds(ops, n, loads, lk);
            if (back && loads == tried && !kinds) break;
            // (A count kept in a half pays only beside words stored back
            // followed: alone, the run's followed half loads and stores cost
            // more than the tracked pass its quiet steps save.)
            const bool half_count = back && loads != tried;
            tried = loads;
            std::memcpy(c.kind, kind0, sizeof kind0);
            std::memcpy(c.care, care0, sizeof care0);
            const uint64_t fg = fa ? steady_follow_grow(ops, n, w, fa) : 0u;
            if (fa && steady_follow_try(ops, n, c, fg, loads, true, kinds ? lk : nullptr)) {
                c.load_kinds = 0;
                for (uint32_t i = 0; i < c.nl && kinds; ++i) {
                    c.lkind[i] = lk[c.load_at[i]];
                    if (c.lkind[i]) c.load_kinds |= uint8_t(1u << i);
                }
                std::memcpy(c.load_kind_at, lk, sizeof lk);
                // (No load of it has a fixed step's base: load_fixed is empty.)
                if (steady_follow_apart(ops, c) && steady_wide_ok(c.wide) && steady_blank_ok(c.blank) &&
                    (!c.idem || steady_idem_ok(ops, c.idem, c.idem_src))) {
                    const uint32_t ptrs = c.ptrs;
                    steady_fwd_pick(ops, n, w, c, loads, half_count);
                    // A count kept in a half and stored more than once a pass
                    // keeps back more of the tracked pass's shadow writes than
                    // its followed steps cost, words stored back or not.
                    if (c.fwd_s == 0xFFu && !half_count) {
                        steady_fwd_pick(ops, n, w, c, loads, true);
                        uint32_t more = 0;
                        for (uint32_t m = c.fwd_cand; m; m &= m - 1) more += ops[__builtin_ctz(m)].kind == INTERP_OP_SH;
                        if (c.fwd_s != 0xFFu && more == 0) steady_fwd_drop(c, ptrs);
                    }
                    // (A half load's base's word, now among ptrs, is kept from every store.)
                    if (c.fwd_s != 0xFFu && (c.ptrs == ptrs || steady_follow_apart(ops, c))) return true;
                    c.ptrs = ptrs;
                }
            }
            c.load_kinds = 0;
        }
        c.fwd_l = c.fwd_s = 0xFF;
        c.fregs = 0;
        std::memcpy(c.kind, kind0, sizeof kind0);
        std::memcpy(c.care, care0, sizeof care0);
        CycleLeg one{};
        one.ops = ops;
        one.words = uint8_t(n);
        const uint64_t f = legs_follow_regs(&one, 1, w, steady_reloads(ops, n, w, loads));
        if (!f || !steady_follow_try(ops, n, c, f, loads, false)) return false;
        // A count kept in a half that this verdict follows anyway: kept back,
        // its load and store skip the shadow reads and writes its followed
        // steps would make on every pass.
        const uint32_t ptrs = c.ptrs;
        steady_fwd_pick(ops, n, w, c, loads, true);
        if (c.fwd_s != 0xFFu && c.ptrs != ptrs && !steady_follow_apart(ops, c)) {
            steady_fwd_drop(c, ptrs);
        }
        return true;
    }
    // A followed verdict's words kept apart from its stores, its loads' bases
    // as the pass leaves them (no load of it has a fixed step's base).
    [[gnu::always_inline]] bool steady_follow_apart(const InterpOp* ops, const SteadyVerdict& c) const {
        return steady_words_apart<k_steady_words>(
            c.nl, c.ns, [&](uint32_t i) -> const InterpOp& { return ops[c.load_at[i]]; },
            [&](uint32_t j) -> const InterpOp& { return ops[c.store_at[j]]; }, c.load_chain, c.store_chain, c.ptrs,
            c.quiet, c.load_kinds, c.parts);
    }
    // steady_fwd_pick's count undone: nothing kept back, the words as before.
    static void steady_fwd_drop(SteadyVerdict& c, uint32_t ptrs) {
        c.fwd_l = c.fwd_s = 0xFF;
        c.fwd_nh = 0;
        c.fwd_cand = 0;
        c.fwd_fixed = 0;
        c.ptrs = ptrs;
    }
    // steady_follow_kinds_ok's verdict with the registers f followed and the
    // loads of loads; ends: the pass may leave kinds its values decide
    // (steady_ends_ok).
    bool steady_follow_try(const InterpOp* ops, uint32_t n, SteadyVerdict& c, uint64_t f, uint32_t loads, bool ends,
                           const uint8_t* lkinds = nullptr) const {
        if (!f) return false;
        // The steps followed are the loads and those writing a register
        // followed (steady_kinds_ok's follow_at): the quiet count first.
        uint32_t followed = loads, quiet = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            if (op.kind >= INTERP_OP_SLL && op.kind <= INTERP_OP_LUI && op.pg != INTERP_PG_NONE && (f >> op.pdst & 1u))
                followed |= 1u << i;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            if (followed >> i & 1u) continue;
            if ((op.kind >= INTERP_OP_SLL && op.kind <= INTERP_OP_LUI &&
                 (op.pg == INTERP_PG_TRACK || op.pg == INTERP_PG_ARITH)) ||
                (op.kind >= INTERP_OP_LB && op.kind <= INTERP_OP_LW))
                ++quiet;
        }
        // (Not asked of the first try, which holds only with a count kept in
        // a word: its load and store then skip the shadow reads and writes a
        // tracked pass makes, and such a pass came out cheaper followed even
        // where its other followed steps outnumber the quiet ones.)
        if (!ends && quiet < uint32_t(__builtin_popcount(followed))) return false;
        c.follow = loads;
        if (!steady_kinds_ok(ops, n, c, 0, nullptr, true, false, f, &c.follow, loads, ends, lkinds)) return false;
        c.fregs = f;
        for (uint64_t m = f; m; m &= m - 1) c.care[__builtin_ctzll(m)] = c.kind[__builtin_ctzll(m)] = 0;
        uint32_t wr = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            if ((c.follow >> i & 1u) && op.kind >= INTERP_OP_SLL && op.kind <= INTERP_OP_LUI && op.pg != INTERP_PG_NONE)
                wr |= 1u << op.pdst;
        }
        c.reloads = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            if ((c.follow >> i & 1u) && op.kind >= INTERP_OP_LB && op.kind <= INTERP_OP_LW && (wr >> op.rt & 1u))
                c.reloads |= 1u << i;
        }
        return true;
    }
    // Whether the kinds as they stand (k0, k1) are a verdict's, in the
    // registers it cares for.
    [[gnu::always_inline]] static bool kinds_match(__m128i k0, __m128i k1, const uint8_t* kind, const uint8_t* care) {
        const auto at16 = [](const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); };
        return _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(k0, at16(care)), at16(kind)),
                                               _mm_cmpeq_epi8(_mm_and_si128(k1, at16(care + 16)), at16(kind + 16)))) ==
               0xFFFF;
    }
    // The kinds as they stand kept in a verdict, of the registers it cares for.
    static void kinds_keep(__m128i k0, __m128i k1, uint8_t* kind, const uint8_t* care) {
        const auto at16 = [](const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); };
        _mm_store_si128(reinterpret_cast<__m128i*>(kind), _mm_and_si128(k0, at16(care)));
        _mm_store_si128(reinterpret_cast<__m128i*>(kind + 16), _mm_and_si128(k1, at16(care + 16)));
    }
    // Whether no word a steady pass's nl loads reach (load(i): the step) is
    // one its ns stores of known address write (store(j)), their bases as
    // they stand, or for a base a load before it in the pass wrote (lchain,
    // schain: that load's index), that load's word's value as it stands. A
    // store of quiet writes a shadow a load takes as a dead one: only the
    // loads of ptrs, whose words' values are such bases, are kept from it.
    // (The words of ptrs hold their values through the run: no store of the
    // pass reaches them, and every one is of known address: steady_kinds_ok.)
    // A store of parts leaves a load's word, live and empty for its value as
    // the run begins (not dead: a half merged into a dead entry gives it a
    // value the word does not hold, which a tracked load would mend), as it
    // was: the load takes the empty shadow on every pass. A load of the kind
    // its word holds (lk) is kept from such stores: its word is live and not
    // empty, and the half merged in leaves it another kind. (With
    // stores_out, the shadows the stores reach are left there, where ns is
    // not 0: a ring's run asks them again, ring_stores_apart.)
    template <uint32_t N, bool Sift = false, class L, class S>
    [[gnu::always_inline]] bool steady_words_apart(uint32_t nl, uint32_t ns, L load, S store, const uint8_t* lchain,
                                                   const uint8_t* schain, uint64_t ptrs, uint64_t quiet,
                                                   uint64_t dead = 0, uint64_t parts = 0, const uint8_t* lk = nullptr,
                                                   const uint32_t* match = nullptr,
                                                   const PGXPValue** stores_out = nullptr, uint64_t back = 0,
                                                   const uint32_t* bval = nullptr, uint32_t same = 0) const {
        const PGXPValue* loads[N];
        const PGXPValue* stores[N];
        uint32_t val[N];
        uint64_t kept = 0;  // the loads of lk
        for (uint32_t i = 0; i < nl; ++i) {
            const InterpOp& op = load(i);
            const uint32_t addr = chain_addr(op, lchain[i], val);
            // (A dead load's word may hold any shadow: steady_scalar_loads.)
            if (dead >> i & 1u) [[unlikely]]
                loads[i] = Kelvane::pgxp_ptr(addr);
            else if (lk && lk[i] != 0) [[unlikely]] {
                kept |= uint64_t(1) << i;
                loads[i] = Kelvane::pgxp_ptr(addr);
                if (lk[i] != 0xFFu && (half_load(op) ? half_kind(op, addr) : word_kind(addr)) != int(lk[i]))
                    return false;
            } else if (!steady_load_at(addr, loads[i]))
                return false;
            if ((ptrs >> i & 1u) && (!loads[i] || !word_at(addr, val[i]))) [[unlikely]]
                return false;
        }
        // (A pass of no store of known address: its words are apart already.)
        if (ns == 0) return true;
        for (uint32_t j = 0; j < ns; ++j) {
            const InterpOp& op = store(j);
            stores[j] = Kelvane::pgxp_ptr(chain_addr(op, schain[j], val));
        }
        // A pointer's word whose every store of the pass is one of its match
        // writing the value it holds now holds it through the run.
        for (uint64_t m = back & ptrs; m; m &= m - 1) {
            const uint32_t i = uint32_t(__builtin_ctzll(m));
            bool held = loads[i] != nullptr;
            for (uint32_t j = 0; j < ns && held; ++j)
                if (stores[j] == loads[i]) held = (match[i] >> j & 1u) && ((same >> j & 1u) || bval[j] == val[i]);
            if (held) ptrs &= ~(uint64_t(1) << i);
        }
        if (!steady_words_meet<Sift>(nl, ns, loads, stores, ptrs, quiet, dead | kept, parts, match)) return false;
        if (stores_out)
            for (uint32_t j = 0; j < ns; ++j) stores_out[j] = stores[j];
        return true;
    }
    // steady_words_apart's test of the shadows its loads and its stores reach.
    template <bool Sift = false>
    [[gnu::always_inline]] static bool steady_words_meet(uint32_t nl, uint32_t ns, const PGXPValue* const* loads,
                                                         const PGXPValue* const* stores, uint64_t ptrs, uint64_t quiet,
                                                         uint64_t dead, uint64_t parts,
                                                         const uint32_t* match = nullptr) {
        // (Sift, a run of legs': most of its asks find none of its stores'
        // shadows among its loads'. A bit of one word for each load's shadow
        // rules out at once every store whose bit is clear: the pairs are
        // compared only past one whose bit is set. A self-loop's asks meet
        // too often for it to repay.)
        if constexpr (Sift) {
            const auto bit = [](const PGXPValue* p) { return uint32_t(reinterpret_cast<uintptr_t>(p) >> 2) & 63u; };
            uint64_t seen = 0;
            for (uint32_t i = 0; i < nl; ++i) seen |= uint64_t(1) << bit(loads[i]);
            uint64_t may = 0;
            for (uint32_t j = 0; j < ns; ++j) may |= seen >> bit(stores[j]);
            if (!(may & 1u)) return true;
        }
        for (uint32_t i = 0; i < nl; ++i)
            for (uint32_t j = 0; j < ns; ++j) {
                if (!loads[i] || loads[i] != stores[j]) continue;
                if (ptrs >> i & 1u) return false;
                // (A store of the same base and offset: the verdict's kinds know it.)
                if (match && (match[i] >> j & 1u)) continue;
                if (parts >> j & 1u) {
                    if (!Kelvane::pgxp_live(*loads[i]) || (dead >> i & 1u)) return false;
                } else if (!(quiet >> j & 1u)) {
                    return false;
                }
            }
        return true;
    }
    // The registers ops[0..n) name, as bytes of 0xFF: every kind
    // steady_kinds_ok and steady_scalar_kinds_ok read or the steps write
    // is one of theirs (a step's sources, rs and rt, and its result). An
    // immediate form's rd bits are its immediate's: a loop whose outer count
    // sits in the register they spell would miss its kept verdicts as the
    // count's kind turns.
    static void steady_care(const InterpOp* ops, uint32_t n, uint8_t* care) {
        uint32_t m = 1;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t opc = ops[i].word >> 26;
            const bool imm_form = opc >= 4 && (opc < 0x10 || opc > 0x13);
            m |= 1u << (ops[i].rs & 31) | 1u << (ops[i].rt & 31) | 1u << (ops[i].pdst & 31) |
                 (imm_form ? 0u : 1u << (ops[i].rd & 31));
        }
        for (uint32_t r = 0; r < 32; ++r) care[r] = m >> r & 1u ? 0xFFu : 0u;
    }
    // A steady pass's word load at addr (where its step reads on every pass):
    // its shadow, where it has one, the empty one for the word there.
    bool steady_load_at(uint32_t addr, const PGXPValue*& at) const {
        at = Kelvane::pgxp_ptr(addr);
        return steady_load_ok(addr, at);
    }
    // The same of the shadow at, addr's.
    static bool steady_load_ok(uint32_t addr, const PGXPValue* at) {
        uint32_t v;
        return !(at && Kelvane::pgxp_live(*at) && !(word_at(addr, v) && Kelvane::pgxp_empty_of(*at, v)));
    }
    // The kind word_kind finds in a RAM word a steady run's SW of v from a
    // register of kind c (under 8, not the empty one) left, the store forms'
    // gate open: track_store writes it whole (pgxp_sw_kind_put's halves).
    [[gnu::always_inline]] static uint32_t sw_kind_left(uint32_t v, uint32_t c) {
        return (c & 4u) && v == uint32_t(int32_t(int16_t(v))) && Kelvane::g_pgxp.cpu_mode ? 3u : c & 3u;
    }
    // The kind an LW of the word at addr gives its register as the word
    // stands (psx_pgxp_lw_class's: halves alone, 0 for a dead or empty
    // shadow), or -1: another (or no RAM or scratchpad word there).
    static int word_kind(uint32_t addr) {
        using namespace Kelvane;
        uint32_t v;
        if (!word_at(addr, v)) return -1;
        const PGXPValue* const e = pgxp_ptr(addr);
        if (!e || !Kelvane::pgxp_live(*e)) return 0;
        const char* const b = reinterpret_cast<const char*>(e);
        uint32_t zf;
        uint64_t xy, p[2];
        std::memcpy(&zf, b + 8, 4);
        std::memcpy(&xy, b, 8);
        std::memcpy(p, b + 20, 16);
        if (e->value != v || (zf & ~(uint32_t(3) << 16)) != 0) return -1;
        const uint32_t f = zf >> 16;
        return ((xy ^ pgxp_class_xy(v, f)) | p[0] | p[1]) == 0 ? int(f) : -1;
    }
    // The half an LH or LHU of addr loads, extended as its kind asks (false
    // where no RAM or scratchpad word holds it).
    static bool half_at(const InterpOp& op, uint32_t addr, uint32_t& v) {
        uint32_t w;
        if ((addr & 1u) || !word_at(addr & ~3u, w)) return false;
        const uint32_t h = addr & 2u ? w >> 16 : w & 0xFFFFu;
        v = op.kind == INTERP_OP_LH ? uint32_t(int32_t(int16_t(h))) : h;
        return true;
    }
    // The kind an LH or LHU of addr gives its register as the half stands
    // (psx_pgxp_half_load_class's: 3 or 2), or -1: another.
    static int half_kind(const InterpOp& op, uint32_t addr) {
        uint32_t v;
        if (!half_at(op, addr, v)) return -1;
        return psx_pgxp_half_load_class(addr, v);
    }
    // The byte an LB or LBU of addr loads, extended as its kind asks (false
    // where no RAM or scratchpad word holds it).
    static bool byte_at(const InterpOp& op, uint32_t addr, uint32_t& v) {
        uint32_t w;
        if (!word_at(addr & ~3u, w)) return false;
        const uint32_t b = w >> (addr & 3u) * 8u & 0xFFu;
        v = op.kind == INTERP_OP_LB ? uint32_t(int32_t(int8_t(b))) : b;
        return true;
    }
    // The largest value a load of op's kind leaves.
    static uint32_t load_bound(const InterpOp& op) {
        return op.kind == INTERP_OP_LHU ? 0xFFFFu : op.kind == INTERP_OP_LBU ? 0xFFu : ~0u;
    }
    // A lap's LB or LBU, which leaves its register the empty kind whatever
    // its word's shadow (psx_pgxp_byte_load_leaves_empty, under the inline
    // gate every steady run asks for): no word of it is asked.
    static bool byte_load(const InterpOp& op) {
        return (op.kind == INTERP_OP_LB || op.kind == INTERP_OP_LBU) && op.rt != 0;
    }
    // A pass counting a half in memory: a half load whose word an SH of
    // the same base and offset stores again later in the pass.
    static bool steady_counts_half(const InterpOp* ops, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            if (half_load(ops[i]))
                for (uint32_t j = i + 1; j < n; ++j)
                    if (ops[j].kind == INTERP_OP_SH && ops[j].rs == ops[i].rs && ops[j].imm == ops[i].imm) return true;
        return false;
    }
    // A pass counting a byte in memory: a byte load whose byte an SB of
    // the same base and offset stores again later in the pass, no step
    // between writing the base (a copy's moving bases reach other bytes,
    // whose short runs the tracked steps take for less).
    static bool steady_counts_byte(const InterpOp* ops, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            if (byte_load(ops[i]))
                for (uint32_t j = i + 1; j < n; ++j)
                    if (ops[j].kind == INTERP_OP_SB && ops[j].rs == ops[i].rs && ops[j].imm == ops[i].imm &&
                        !(steady_writes(ops + i, j - i) >> ops[i].rs & 1u))
                        return true;
        return false;
    }
    // A pass with an LW into a register.
    static bool steady_word_loads(const InterpOp* ops, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            if (ops[i].kind == INTERP_OP_LW && ops[i].rt != 0) return true;
        return false;
    }
    // The same, or an SW: a tracked SW writes its word's shadow too.
    static bool steady_word_steps(const InterpOp* ops, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            if (ops[i].kind == INTERP_OP_SW) return true;
        return steady_word_loads(ops, n);
    }
    // A pass with a half load or an SH and no byte step, which the scalar
    // rule's self-loop run holds only asked with halves.
    static bool steady_half_steps(const InterpOp* ops, uint32_t n) {
        bool half = false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t k = ops[i].kind;
            if (k == INTERP_OP_LB || k == INTERP_OP_LBU || k == INTERP_OP_SB) return false;
            half |= half_load(ops[i]) || k == INTERP_OP_SH;
        }
        return half;
    }
    // A pass with a byte load, no SB and no SW back to a word it loads (a
    // word turned on every pass, which the repeat rule's pairs take for less)
    // but a count's (steady_word_counts), which no pair repeats. (A store
    // whose base a step from the load on writes, as a pointer loaded through
    // itself, reaches another word.)
    static bool steady_byte_loads(const InterpOp* ops, uint32_t n) {
        bool bytes = false;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            if (op.kind == INTERP_OP_SB) return false;
            if (op.kind == INTERP_OP_SW)
                for (uint32_t j = 0; j < i; ++j)
                    if (ops[j].kind == INTERP_OP_LW && ops[j].rs == op.rs && ops[j].imm == op.imm &&
                        !(steady_writes(ops + j, i - j) >> op.rs & 1u) && !steady_word_counts(ops, j, i))
                        return false;
            bytes |= byte_load(op);
        }
        return bytes;
    }
    // Whether the SW at y stores back the word the LW at x loads (its base
    // written by neither) moved as a count: its register written between
    // only by one ADDIU of itself by a step s != 0 and at most one ANDI of
    // itself by a mask m of low bits where 2s & m != 0, so the word holds no
    // value it held one pass or two before.
    static bool steady_word_counts(const InterpOp* ops, uint32_t x, uint32_t y) {
        const uint32_t r = ops[x].rt;
        if (r == 0 || ops[y].rt != r) return false;
        uint32_t step = 0, mask = 0xFFFFFFFFu, adds = 0, ands = 0;
        for (uint32_t i = x + 1; i < y; ++i) {
            const InterpOp& op = ops[i];
            const uint64_t w = steady_writes(&op, 1);
            if (!(w >> r & 1u)) continue;
            if (op.kind == INTERP_OP_ADDIU && op.rs == r && op.imm != 0 && op.pg != INTERP_PG_NONE) {
                step = op.imm;
                ++adds;
            } else if (const uint32_t m = op.word & 0xFFFFu;
                       op.kind == INTERP_OP_ANDI && op.rs == r && (m & (m + 1u)) == 0) {
                mask = m;
                ++ands;
            } else {
                return false;
            }
        }
        return adds == 1 && ands <= 1 && (2u * step & mask) != 0;
    }
    static bool half_load(const InterpOp& op) {
        return (op.kind == INTERP_OP_LH || op.kind == INTERP_OP_LHU) && op.rt != 0;
    }
    // A step no steady pass holds, whatever the kinds (steady_kinds_ok).
    static bool steady_never(const InterpOp& op) {
        const uint8_t k = op.kind;
        if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI && k != INTERP_OP_SLTI_SITE && k != INTERP_OP_ALU_SITE)
            return op.pg == INTERP_PG_TRACK && (k == INTERP_OP_LUI || k == INTERP_OP_ORI);
        if (k == INTERP_OP_LB || k == INTERP_OP_LBU || k == INTERP_OP_LW) return op.rt == 0;
        if (k == INTERP_OP_SW || k == INTERP_OP_SH || k == INTERP_OP_SB) return false;
        return (k < INTERP_OP_BEQ || k > INTERP_OP_BGEZ) && k != INTERP_OP_J;
    }
    // Whether a step into a followed register (steady_kinds_ok's follow) may
    // take its kind at run time: no site, and each source of a kind exact at
    // the step (known: followed or empty there, or of a known kind no leg writes).
    bool steady_follow_ok(const InterpOp& op, uint64_t known, uint64_t w) const {
        const uint8_t k = op.kind;
        if (k == INTERP_OP_ADDIU_BIAS || k == INTERP_OP_SLTI_SITE || k == INTERP_OP_ALU_SITE) return false;
        for (uint64_t m = steady_value_sources(op) & ~uint64_t(1); m; m &= m - 1) {
            const uint32_t r = uint32_t(__builtin_ctzll(m));
            if (!(known >> r & 1u) && ((w >> r & 1u) || kind[r] >= k_kind_store)) return false;
        }
        return true;
    }
    // The registers a run of legs' steps leave of kinds their values decide,
    // to be followed (steady_kinds_ok's follow): a bitwise step's, an LUI's
    // or an ORI's, a shift's by 16 (which moves a half the rules of empty
    // sources refuse), and a copy's, a sum's or a shift's of such a source or
    // of one no leg writes holding a kind other than the empty one.
    // f: registers followed already (steady_reloads').
    uint64_t legs_follow_regs(const CycleLeg* legs, uint32_t k, uint64_t w, uint64_t f = 0) const {
        for (bool moved = true; moved;) {
            moved = false;
            for (uint32_t i = 0; i < k; ++i)
                for (uint32_t j = 0; j < legs[i].words; ++j) {
                    const InterpOp& op = legs[i].ops[j];
                    const uint8_t kk = op.kind;
                    if (kk < INTERP_OP_SLL || kk > INTERP_OP_LUI || op.pg == INTERP_PG_NONE ||
                        op.pg == INTERP_PG_PLAIN || op.pdst == 0 || (f >> op.pdst & 1u))
                        continue;
                    bool in = (op.pg == INTERP_PG_TRACK && !copy_form(op, op.pg)) ||
                              (op.pg == INTERP_PG_ARITH && kk <= INTERP_OP_SRA && op.sa == 16u);
                    for (uint64_t m = steady_value_sources(op) & ~uint64_t(1); m && !in; m &= m - 1) {
                        const uint32_t r = uint32_t(__builtin_ctzll(m));
                        in = (f >> r & 1u) || (!(w >> r & 1u) && kind[r] < k_kind_store && (kind[r] & 7u));
                    }
                    if (in) f |= bit(op.pdst), moved = true;
                }
        }
        return f;
    }
    // The loads of a self-loop's pass ops[0..n) (w: the registers it
    // writes) that a steady verdict cannot keep from its stores' words: an
    // LW whose base a step writes, or whose word a store may write (its
    // base moves, or as the bases stand it is the load's word), and every
    // LH and LHU. In at, the steps, to be followed: a followed load takes
    // the shadow its word holds as it runs, whatever left it there (bare's
    // Follow). Returns the registers they load.
    // apart: only an LW whose base no step writes and whose word a store
    // of such a base reaches as the bases stand (and every half load); the
    // words of the others, and those of stores through moving bases, left
    // to steady_kinds_ok's loads and stores (their chains, or none).
    uint64_t steady_reloads(const InterpOp* ops, uint32_t n, uint64_t w, uint32_t& at, bool apart = false,
                            bool back = false) const {
        uint64_t f = 0;
        at = 0;
        for (uint32_t j = 0; j < n; ++j) {
            const InterpOp& l = ops[j];
            if ((l.kind != INTERP_OP_LW && l.kind != INTERP_OP_LH && l.kind != INTERP_OP_LHU) || l.rt == 0) continue;
            // (A half load no steady pass holds otherwise: steady_never.)
            bool reached = l.kind != INTERP_OP_LW || (!apart && (w >> l.rs & 1u)) ||
                           (back && (w >> l.rs & 1u) && steady_stored_back(ops, n, j));
            for (uint32_t y = 0; y < n && !reached && !(apart && (w >> l.rs & 1u)); ++y) {
                const InterpOp& s = ops[y];
                if (s.kind != INTERP_OP_SW && s.kind != INTERP_OP_SH && s.kind != INTERP_OP_SB) continue;
                if (apart && (w >> s.rs & 1u)) continue;
                reached = (w >> s.rs & 1u) || (((g[s.rs] + s.imm) ^ (g[l.rs] + l.imm)) & ~3u) == 0;
            }
            if (!reached) continue;
            at |= 1u << j;
            f |= bit(l.rt);
        }
        return f;
    }
    // The registers ops[0..n) may write: every one a step names, but a
    // store's and a BEQ's or BNE's (which never link), and the link's.
    static uint32_t regs_written(const InterpOp* ops, uint32_t n) {
        uint32_t w = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            if (k == INTERP_OP_SW || k == INTERP_OP_SH || k == INTERP_OP_SB || k == INTERP_OP_BEQ || k == INTERP_OP_BNE)
                continue;
            w |= 1u << (op.rt & 31u) | 1u << (op.rd & 31u) | 1u << (op.pdst & 31u) | 1u << 31;
        }
        return w;
    }
    // The registers ops[0..n) write.
    static uint64_t steady_writes(const InterpOp* ops, uint32_t n) {
        uint64_t w = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            if (op.kind >= INTERP_OP_SLL && op.kind <= INTERP_OP_LUI) {
                if (op.pg != INTERP_PG_NONE) w |= bit(op.pdst);
            } else if (op.kind >= INTERP_OP_LB && op.kind <= INTERP_OP_LW) {
                w |= bit(op.rt);
            }
        }
        return w;
    }
    // Whether a store of the pass writes the word ops[i]'s load reads, of the
    // same base and offset with no step between writing the base (a word
    // masked in place through a pointer).
    static bool steady_stored_back(const InterpOp* ops, uint32_t n, uint32_t i) {
        const InterpOp& l = ops[i];
        for (uint32_t y = 0; y < n; ++y) {
            const InterpOp& s = ops[y];
            if ((s.kind != INTERP_OP_SW && s.kind != INTERP_OP_SH && s.kind != INTERP_OP_SB) || s.rs != l.rs ||
                s.imm != l.imm || (y > i && l.rt == l.rs))
                continue;
            bool kept = true;
            for (uint32_t x = std::min(i, y) + 1u; x < std::max(i, y) && kept; ++x) {
                const InterpOp& o = ops[x];
                const uint8_t k = o.kind;
                kept = !(k >= INTERP_OP_SLL && k <= INTERP_OP_LUI ? o.pg != INTERP_PG_NONE && o.pdst == l.rs
                         : k >= INTERP_OP_LB && k <= INTERP_OP_LW ? o.rt == l.rs
                                                                  : false);
            }
            if (kept) return true;
        }
        return false;
    }
    // The registers a self-loop's followed ones f reach (a step's result
    // from a source followed, or from one no step writes holding a kind
    // other than the empty one; an LUI's and an ORI's, whose kinds no other
    // rule takes): as legs_follow_regs, but a bitwise result of other
    // sources left to steady_kinds_ok (its kind as its value decides).
    uint64_t steady_follow_grow(const InterpOp* ops, uint32_t n, uint64_t w, uint64_t f) const {
        const uint32_t idem = steady_idem_steps(ops, n);
        for (bool moved = true; moved;) {
            moved = false;
            for (uint32_t j = 0; j < n; ++j) {
                const InterpOp& op = ops[j];
                const uint8_t k = op.kind;
                if (k < INTERP_OP_SLL || k > INTERP_OP_LUI || op.pg == INTERP_PG_NONE || op.pg == INTERP_PG_PLAIN ||
                    op.pdst == 0 || (f >> op.pdst & 1u) || (j < 32u && (idem >> j & 1u)))
                    continue;
                bool in = op.pg == INTERP_PG_TRACK && (k == INTERP_OP_LUI || k == INTERP_OP_ORI);
                for (uint64_t m = steady_value_sources(op) & ~uint64_t(1); m && !in; m &= m - 1) {
                    const uint32_t r = uint32_t(__builtin_ctzll(m));
                    in = (f >> r & 1u) || (!(w >> r & 1u) && kind[r] < k_kind_store && (kind[r] & 7u));
                }
                if (in) f |= bit(op.pdst), moved = true;
            }
        }
        return f;
    }
    // The registers a pass's register steps and loads write (once) and those
    // more than one of them writes (more).
    static void steady_written(const InterpOp* ops, uint32_t n, uint64_t& once, uint64_t& more) {
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            const uint64_t d = k >= INTERP_OP_SLL && k <= INTERP_OP_LUI ? (op.pg != INTERP_PG_NONE ? bit(op.pdst) : 0u)
                               : k >= INTERP_OP_LB && k <= INTERP_OP_LW ? bit(op.rt)
                                                                        : 0u;
            more |= once & d;
            once |= d;
        }
    }
    // A self-loop's ORI or ANDI of a register into itself that no other step
    // writes: from a pass that finds the register holding the value and the
    // kind the step makes of them (steady_idem_ok), every pass leaves both
    // as it found them (x | c | c is x | c, and the step's kind of its own
    // result is the one it gave it: an ORI keeps its source's precise
    // halves and adds its value's, an ANDI its low one and its value's).
    static uint32_t steady_idem_steps(const InterpOp* ops, uint32_t n) {
        uint64_t once = 0, more = 0;
        steady_written(ops, n, once, more);
        uint32_t idem = 0;
        for (uint32_t i = 0; i < n && i < 32u; ++i) {
            const InterpOp& op = ops[i];
            if ((op.kind == INTERP_OP_ORI || op.kind == INTERP_OP_ANDI) && op.pg == INTERP_PG_TRACK && op.pdst != 0 &&
                op.rs == op.pdst && !(more >> op.pdst & 1u))
                idem |= 1u << i;
        }
        return idem;
    }
    // A self-loop's copy (an OR with r0) of a register no step writes into
    // one no other step writes: from a pass that finds the two holding the
    // same value and the kind the copy makes of it (steady_idem_ok), every
    // pass leaves both as it found them. (The scalar rule's: a base such a
    // copy writes then reaches the same address on every pass.)
    static uint32_t steady_idem_copies(const InterpOp* ops, uint32_t n) {
        uint64_t once = 0, more = 0;
        steady_written(ops, n, once, more);
        uint32_t idem = 0;
        for (uint32_t i = 0; i < n && i < 32u; ++i) {
            const InterpOp& op = ops[i];
            if (op.kind == INTERP_OP_OR && op.pg == INTERP_PG_TRACK && op.pdst != 0 && (op.rs == 0) != (op.rt == 0) &&
                !(once >> (op.rs | op.rt) & 1u) && !(more >> op.pdst & 1u))
                idem |= 1u << i;
        }
        return idem;
    }
    // A self-loop's LW into a register no other step writes, of the word a
    // SW before it in the pass stores from a register no step writes (a
    // pointer stored, then read back through another base): from a pass
    // that finds the two registers holding the same value and the kind the
    // load then takes, every pass leaves the load's register as it found it
    // (steady_idem_ok; the scalar rule's, whose words' test keeps the word
    // the store's alone, lsame). Of the words as they stand; into c.idem_src.
    uint32_t steady_idem_loads(const InterpOp* ops, uint32_t n, SteadyVerdict& c) const {
        if (n > 32u) return 0;
        uint64_t once = 0, more = 0;
        steady_written(ops, n, once, more);
        uint32_t sim[32];
        std::memcpy(sim, g, sizeof sim);
        uint32_t known = ~0u, idem = 0;
        // (The SWs so far of a source no step writes: their words.)
        uint32_t sw_at[8], nsw = 0;
        uint8_t sw_src[8];
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI) {
                sim_step(op, sim, known);
            } else if (k == INTERP_OP_SW) {
                if (!(known >> op.rs & 1u) || (once >> op.rt & 1u) || nsw == 8u) continue;
                sw_at[nsw] = sim[op.rs] + op.imm;
                sw_src[nsw++] = op.rt;
            } else if (k >= INTERP_OP_LB && k <= INTERP_OP_LW && op.rt != 0) {
                uint32_t addr;
                const bool at = sim_load(op, sim, known, addr);
                if (at && !(more >> op.rt & 1u))
                    for (uint32_t x = nsw; x-- > 0;)
                        if (same_word(sw_at[x], addr)) {
                            if (sw_src[x] != op.rt) {
                                idem |= 1u << i;
                                c.idem_src[i] = sw_src[x];
                            }
                            break;
                        }
            }
        }
        return idem;
    }
    // Whether each step of idem finds its register as it leaves it: its
    // value the step's result of it, its kind one its value decides with
    // no scalar, the one the step gives that value (a copy's: its source's
    // value, and the kind it copies from its source, with no scalar).
    // src: by step, an idem LW's source (SteadyVerdict::idem_src).
    bool steady_idem_ok(const InterpOp* ops, uint32_t idem, const uint8_t* src) const {
        for (; idem; idem &= idem - 1) {
            const InterpOp& op = ops[__builtin_ctz(idem)];
            const bool lw = op.kind == INTERP_OP_LW;
            const uint32_t r = lw ? op.rt : op.pdst, v = g[r], x = kind[r];
            if (op.kind == INTERP_OP_OR || lw) {
                const uint32_t s = lw ? src[__builtin_ctz(idem)] : op.rs | op.rt, y = kind[s];
                if (g[s] != v || y >= k_kind_store || (y & 4u) || kind_scalar(y & 3u, v) || x != (y & 3u)) return false;
                continue;
            }
            if (steady_value(op, v, 0) != v || x >= k_kind_store || (x & ~uint32_t(k_kind_done)) > 3u ||
                bitwise_kind<0>(op.kind, x & 3u, v, 0, 0, v) != (x & 3u))
                return false;
        }
        return true;
    }
    // A CPU-mode ADDU or SUBU of sources not both empty in a steady pass
    // (steady_kinds_ok): with no scalar on either, for any value, its result
    // takes both integer halves or none as the low halves carry, its values'
    // choice, which the pass may leave only as it leaves a bitwise result's
    // (u), and which no shift reads either (a 16-bit sum of both halves
    // makes a scalar there). So each source that is not empty keeps its
    // kind and value through the pass (not in w): one of a single half, or
    // of both with a value that is not 16-bit (wide: asked on each run,
    // steady_wide_ok), and holds at any stop the value the step read, from
    // which steady_replay takes the carry. e: the empty kinds as they stand.
    bool steady_sum_either(const InterpOp& op, uint64_t e, uint64_t u, uint64_t w, uint32_t& wide) const {
        const uint64_t src = track_sources(op);
        if (src & u) return false;
        for (uint64_t m = src & ~(e | 1u); m; m &= m - 1) {
            const uint32_t r = uint32_t(__builtin_ctzll(m));
            const uint8_t x = kind[r];
            if ((w >> r & 1u) || x >= k_kind_store || (x & 4u)) return false;
            if ((x & 3u) == 3u) wide |= 1u << r;
        }
        return true;
    }
    // Whether no register of wide holds a 16-bit value (steady_sum_either).
    bool steady_wide_ok(uint32_t wide) const {
        for (; wide; wide &= wide - 1)
            if (Kelvane::pgxp_is_16bit(g[__builtin_ctz(wide)])) return false;
        return true;
    }
    // Whether each register of blank holds the empty shadow for its value
    // and no scalar: a SW of it whose address moves writes the empty shadow
    // (steady_kinds_ok).
    bool steady_blank_ok(uint32_t blank) const {
        for (; blank; blank &= blank - 1)
            if (const uint32_t r = uint32_t(__builtin_ctz(blank)); !psx_pgxp_reg_empty(r, g[r])) return false;
        return true;
    }
    // The loads of c.load_fixed as their bases' values at their steps make
    // them (their imm moved by the difference from the base as it stands):
    // the register steps before each, on the values the registers hold as
    // a pass begins. (A loaded value reaches no fixed step.)
    void steady_loads_moved(const InterpOp* ops, const SteadyVerdict& c, InterpOp* moved) const {
        uint32_t v[32];
        std::memcpy(v, g, sizeof v);
        uint32_t at = 0;
        for (uint32_t j = 0; j < c.nl; ++j) {
            for (; at < c.load_at[j]; ++at)
                if (const InterpOp& op = ops[at];
                    op.kind >= INTERP_OP_SLL && op.kind <= INTERP_OP_LUI && op.pg != INTERP_PG_NONE) {
                    v[op.pdst] = steady_value(op, v[op.rs], v[op.rt]);
                    v[0] = 0;
                }
            moved[j] = ops[c.load_at[j]];
            moved[j].imm += v[moved[j].rs] - g[moved[j].rs];
        }
    }
    // A register step's value from its sources' (a: rs's, b: rt's).
    static uint32_t steady_value(const InterpOp& op, uint32_t a, uint32_t b) {
        uint32_t x = 0;
        switch (op.kind) {
#define STEADY_VALUE(kk, d, y) \
    x = (y);                   \
    break
            LEAN_REGISTER_STEPS(LEAN_CASE, op, STEADY_VALUE)
#undef STEADY_VALUE
            default: break;
        }
        return x;
    }
    // Whether a self-loop's pass may end with the registers of ends (u: the
    // kinds it leaves as their values decide) so: each last written by a
    // step whose result's kind is then a function of its value alone (a
    // tracked step of empty sources other than a copy or an ORI, whose
    // kind reads its source's value: steady_end_kind), and no step before
    // its first write in a pass reads its kind, so that a pass meets the
    // kind the last one left as the verdict met its own. Of ends, sums:
    // those last written by a sum of sources with shadows
    // (steady_sum_either), whose kind steady_ends_out works out again.
    // end_at: of ends, in order, the steps of those last writes (SteadyVerdict::end_at).
    static bool steady_ends_ok(const InterpOp* ops, uint32_t n, uint64_t ends, uint64_t sums, uint8_t* end_at) {
        uint32_t j = 0;
        for (uint64_t m = ends; m; m &= m - 1, ++j) {
            const uint32_t r = uint32_t(__builtin_ctzll(m));
            const InterpOp* last = nullptr;
            bool written = false;
            for (uint32_t i = 0; i < n; ++i) {
                const InterpOp& op = ops[i];
                const uint8_t k = op.kind;
                const bool reg = k >= INTERP_OP_SLL && k <= INTERP_OP_LUI && op.pg != INTERP_PG_NONE;
                if (!written) {
                    const bool i_type = k >= INTERP_OP_ADDIU && k <= INTERP_OP_LUI;
                    if (reg && (op.rs == r || (!i_type && op.rt == r))) return false;
                    if ((k == INTERP_OP_SW || k == INTERP_OP_SH || k == INTERP_OP_SB) && op.rt == r) return false;
                }
                if (reg && op.pdst == r) written = true, last = &op;
                else if (k >= INTERP_OP_LB && k <= INTERP_OP_LW && op.rt == r) written = true, last = nullptr;
            }
            if (last && j < SteadyVerdict::k_end_at) end_at[j] = uint8_t(last - ops);
            if (sums >> r & 1u) {
                if (!last || last->pg != INTERP_PG_ARITH ||
                    (last->kind != INTERP_OP_ADDU && last->kind != INTERP_OP_SUBU))
                    return false;
                continue;
            }
            if (!last || last->pg != INTERP_PG_TRACK || copy_form(*last, last->pg) || last->kind == INTERP_OP_ORI ||
                last->kind == INTERP_OP_LUI)
                return false;
        }
        if (j > SteadyVerdict::k_end_at) end_at[0] = SteadyVerdict::k_end_far;
        return true;
    }
    // The kind steady_ends_ok's step leaves for the value v (track_post's, of empty sources).
    static uint32_t steady_end_kind(const InterpOp& op, uint32_t v) {
        return bitwise_form(op) ? bitwise_kind<0>(op.kind, 0, 0, 0, 0, v) : halves_flags(v);
    }
    // A steady self-loop's run that ran a pass whole leaves the registers
    // of its verdict's ends the kinds their last writes give their values.
    // (Each end's last write found once, as the verdict is made: every run
    // that ran a pass whole asks it.)
    [[gnu::noinline]] void steady_ends_out(const InterpOp* ops, uint32_t n) {
        const uint8_t* at = steady_at->end_at;
        if (at[0] == SteadyVerdict::k_end_far) [[unlikely]]
            return steady_ends_far(ops, n);
        for (uint32_t m = steady_ends; m; m &= m - 1) steady_end_out(ops[*at++], uint32_t(__builtin_ctz(m)));
    }
    // The same of a verdict with more ends than it keeps the steps of.
    [[gnu::noinline, gnu::cold]] void steady_ends_far(const InterpOp* ops, uint32_t n) {
        for (uint32_t m = steady_ends; m; m &= m - 1) {
            const uint32_t r = uint32_t(__builtin_ctz(m));
            for (uint32_t i = n; i-- > 0;)
                if (ops[i].kind >= INTERP_OP_SLL && ops[i].kind <= INTERP_OP_LUI && ops[i].pg != INTERP_PG_NONE &&
                    ops[i].pdst == r) {
                    steady_end_out(ops[i], r);
                    break;
                }
        }
    }
    [[gnu::always_inline]] void steady_end_out(const InterpOp& op, uint32_t r) {
        if (T == 2 && op.pg == INTERP_PG_ARITH)
            steady_sum_end(op);
        else
            note_r(r, steady_end_kind(op, g[r]));
    }
    // A pass's last sum into one of its ends (steady_ends_ok's sums): a
    // source the pass writes was empty at the step, one it leaves alone
    // holds the kind and value the step read (steady_sum_either).
    void steady_sum_end(const InterpOp& op) {
        const uint32_t w = steady_at->ends_w;
        steady_sum_kind(op, w >> op.rs & 1u ? 0u : kind[op.rs] & 7u, w >> op.rt & 1u ? 0u : kind[op.rt] & 7u);
    }
    // steady_sum_either's step as a steady pass that stopped after it
    // leaves its result's kind: a source not empty is the one it read, the
    // other follows from the result (which, where a later step overwrote
    // it, that step's kind replaces).
    void steady_sum_replay(const InterpOp& op) { steady_sum_kind(op, kind[op.rs] & 7u, kind[op.rt] & 7u); }
    // The same with the kinds its sources had at the step (ca, cb).
    void steady_sum_kind(const InterpOp& op, uint32_t ca, uint32_t cb) {
        const uint32_t v = g[op.pdst];
        if ((ca | cb) == 0) return note_plain(bit(op.pdst));
        const bool sub = op.kind == INTERP_OP_SUBU;
        uint32_t a, b;
        if (cb) b = g[op.rt], a = sub ? v + b : v - b;
        else a = g[op.rs], b = sub ? a - v : v - a;
        const int c = arith_kind_value(op, a, b, v, ca, cb);
        note_r(op.pdst, c > 0 ? uint32_t(c) : 0u);
    }
    // A register step's sources as its result's value and shadow read them.
    static uint32_t steady_value_sources(const InterpOp& op) {
        const uint8_t k = op.kind;
        if (k == INTERP_OP_LUI) return 0;
        return k <= INTERP_OP_SLTU ? uint32_t(track_sources(op)) : 1u << op.rs;
    }
    // A self-loop's values that every pass makes alike: by step (d, 0xFF
    // for none), from which whole pass on its result's value (and kind,
    // from sources of such kinds) is the same on every later one, with r0 and
    // the registers no step writes alike from the first. A register a pass
    // reads before writing it starts each pass as the last pass left it.
    // last: the same of each register as the pass ends.
    static void steady_fixed_depths(const InterpOp* ops, uint32_t n, uint32_t w, uint8_t* d, uint8_t* last) {
        constexpr uint8_t none = 0xFF, most = 3;
        uint8_t start[32];
        for (uint32_t r = 0; r < 32; ++r) start[r] = (w >> r & 1u) && r ? none : 1;
        for (uint32_t round = 0; round <= most; ++round) {
            uint8_t at[32];
            std::memcpy(at, start, sizeof at);
            for (uint32_t i = 0; i < n; ++i) {
                const InterpOp& op = ops[i];
                const uint8_t k = op.kind;
                d[i] = none;
                if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI) {
                    if (op.pg == INTERP_PG_NONE) continue;
                    uint8_t x = 1;
                    for (uint32_t m = steady_value_sources(op); m; m &= m - 1) x = std::max(x, at[__builtin_ctz(m)]);
                    if (k == INTERP_OP_ADDIU_BIAS || k == INTERP_OP_SLTI_SITE || k == INTERP_OP_ALU_SITE) x = none;
                    at[op.pdst] = d[i] = x;
                } else if (k >= INTERP_OP_LB && k <= INTERP_OP_LW) {
                    at[op.rt] = none;
                }
            }
            std::memcpy(last, at, sizeof at);
            bool moved = false;
            for (uint32_t r = 1; r < 32; ++r)
                if (w >> r & 1u) {
                    const uint8_t x = at[r] < most ? uint8_t(at[r] + 1u) : none;
                    moved |= x != start[r];
                    start[r] = x;
                }
            if (!moved) return;
        }
    }
    // Whether the SW at step i stores back the word it reaches as a word
    // load before it in the pass took it (of the list's index j: the last
    // step to write its register), the same word on every pass (a base no
    // step moves, or the same load's pointer, ch), with no step after it
    // writing its register or its base (a pass that stops part-way makes
    // its shadow from them). Where every other store is a fixed one, each
    // word a pass leaves is a fixed store's value or the one it held as the
    // pass began, so a second pass leaves what the first left, and the
    // store's empty shadow for it is then the one there (steady_fixed).
    static bool stored_back(const InterpOp* ops, uint32_t n, uint32_t i, const SteadyVerdict& c, uint8_t j, uint8_t ch,
                            bool at_moves) {
        const InterpOp& op = ops[i];
        if (op.rt == 0 || j >= c.nl || (c.load_fixed >> j & 1u) || (at_moves && ch == 0xFFu)) return false;
        const InterpOp& ld = ops[c.load_at[j]];
        if (c.load_chain[j] != ch || ld.imm != op.imm || (ch == 0xFFu && ld.rs != op.rs)) return false;
        for (uint32_t s = i + 1; s < n; ++s) {
            const InterpOp& x = ops[s];
            const uint32_t d = x.kind >= INTERP_OP_SLL && x.kind <= INTERP_OP_LUI ? x.pdst
                               : x.kind >= INTERP_OP_LB && x.kind <= INTERP_OP_LW ? x.rt
                                                                                  : 0u;
            if (d != 0 && (d == op.rt || d == op.rs)) return false;
        }
        return true;
    }
    // A self-loop's steps whose kinds only later dead steps of the same pass
    // read (a store, a branch or a load reads their values alone): each
    // reads a source written before it in the pass by another such step,
    // or one no step after it writes (of the value and kind the pass's end
    // still holds), and a load among them has a base no step writes. Their
    // registers' kinds the run's end or stop makes again (steady_dead_out);
    // a steady pass runs their values alone. By step (0: none).
    static uint32_t steady_dead_webs(const InterpOp* ops, uint32_t n) {
        if (n > 32u) return 0;
        const auto reg = [](const InterpOp& op) {
            const uint8_t k = op.kind;
            return k >= INTERP_OP_SLL && k <= INTERP_OP_LUI && k != INTERP_OP_ADDIU_BIAS && k != INTERP_OP_SLTI_SITE &&
                   k != INTERP_OP_ALU_SITE && op.pg != INTERP_PG_NONE && !(op.flags & INTERP_OPF_WSITE);
        };
        uint8_t wr[32];
        uint32_t cand = 0, wrote = 0, loads = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            wr[i] = 0;
            if (op.step != i) return 0;
            if (reg(op)) {
                wr[i] = op.pdst;
                if (op.pdst != 0) cand |= 1u << i;
            } else if (k >= INTERP_OP_LB && k <= INTERP_OP_LW) {
                wr[i] = op.rt;
                if ((k == INTERP_OP_LW || k == INTERP_OP_LH || k == INTERP_OP_LHU) && op.rt != 0 &&
                    !(op.flags & INTERP_OPF_WSITE))
                    cand |= 1u << i, loads |= 1u << i;
            } else if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI) {
                if (op.pg != INTERP_PG_NONE) wr[i] = op.pdst;
            } else if (!(k == INTERP_OP_SW || k == INTERP_OP_SH || k == INTERP_OP_SB) &&
                       (k < INTERP_OP_BEQ || k > INTERP_OP_BGEZ) && k != INTERP_OP_J) {
                return 0;
            }
            wrote |= 1u << wr[i];
        }
        wrote &= ~1u;
        // (A dead load's base no step writes.)
        for (uint32_t m = loads; m; m &= m - 1)
            if (wrote >> ops[__builtin_ctz(m)].rs & 1u) cand &= ~(1u << __builtin_ctz(m));
        uint32_t live = 0;
        for (bool moved = true; moved;) {
            moved = false;
            const auto make_live = [&](uint32_t i) {
                if (!(live >> i & 1u)) live |= 1u << i, moved = true;
            };
            for (uint32_t j = 0; j < n; ++j) {
                const InterpOp& op = ops[j];
                const uint8_t k = op.kind;
                const bool dead = (cand & ~live) >> j & 1u;
                uint32_t need = 0;
                if (reg(op))
                    need = steady_value_sources(op);
                else if (k == INTERP_OP_SW || k == INTERP_OP_SH || k == INTERP_OP_SB)
                    need = 1u << op.rt;
                else if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI)
                    need = 1u << op.rs | 1u << op.rt;
                for (uint32_t m = need & wrote; m; m &= m - 1) {
                    const uint32_t r = uint32_t(__builtin_ctz(m));
                    uint32_t reach = 0xFF, last = 0xFF;
                    bool after = false;
                    for (uint32_t i = 0; i < n; ++i)
                        if (wr[i] == r) {
                            if (i < j) reach = i;
                            after |= i > j;
                            last = i;
                        }
                    if (!dead) {
                        make_live(reach != 0xFF ? reach : last);
                    } else if (reach == 0xFF || (!((cand & ~live) >> reach & 1u) && after)) {
                        // (Of the pass before, or of a value gone by the pass's end.)
                        make_live(j);
                        break;
                    }
                }
            }
        }
        return cand & ~live;
    }
    // The forms steady_dead_out takes a walked step by (a load's one more:
    // held, its register's value rather than its word's).
    enum DeadForm : uint8_t {
        k_dead_live,  // a live step: its register's value and kind as the run holds them
        k_dead_lw,
        k_dead_lw_held,
        k_dead_lw_moved,  // a held LW whose word a quiet SW after it writes (b: that SW's step)
        k_dead_lh,
        k_dead_lh_held,
        k_dead_lhu,
        k_dead_lhu_held,
        k_dead_sll16,
        k_dead_srl16,
        k_dead_sra16,
        k_dead_sll,
        k_dead_srl,
        k_dead_sra,
        k_dead_shiftv,
        k_dead_addiu,
        k_dead_addu,
        k_dead_subu,
        k_dead_arith,  // the other sums of known kinds
        k_dead_plain,  // a compare, whose kind is its class's (bare_post)
        k_dead_hook,   // the rest: the tracked step's own calls
        // (Of the run's end: an LW whose register's value and kind no kept
        // step reads, its word's shadow alone; a compare whose value none
        // reads, its kind alone.)
        k_dead_lw_check,
        k_dead_lw_held_check,
        k_dead_plain_kind,
        k_dead_forms
    };
    // steady_dead_out's steps of c (dwalk), each step's form worked out
    // once: false where they are too many.
    static bool steady_dead_prog(const InterpOp* ops, uint32_t n, SteadyVerdict& c) {
        c.ndprog = 0;
        for (uint32_t m = c.dwalk; m; m &= m - 1) {
            const uint32_t i = uint32_t(__builtin_ctz(m));
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            const bool load = k >= INTERP_OP_LB && k <= INTERP_OP_LW;
            if (c.ndprog == k_dead_prog) return false;
            auto& e = c.dprog[c.ndprog++];
            e.at = uint8_t(i);
            e.d = load ? op.rt : op.pdst;
            e.a = op.rs;
            e.b = op.rt;
            uint8_t f = k_dead_hook;
            if (!(c.dsteps >> i & 1u))
                f = k_dead_live;
            else if (c.dmoved >> i & 1u)
                f = k_dead_lw_moved, e.b = steady_dead_moved_at(ops, n, i);
            else if (load)
                f = uint8_t((k == INTERP_OP_LW   ? k_dead_lw
                             : k == INTERP_OP_LH ? k_dead_lh
                                                 : k_dead_lhu) +
                            (c.dheld >> i & 1u));
            else if (T == 2 && !bare_copy(op) && interp_bare_class(k, false) == INTERP_PG_PLAIN)
                f = k_dead_plain;
            else if (T != 2 || bare_copy(op) || interp_bare_class(k, false) != INTERP_PG_ARITH)
                f = k_dead_hook;
            else if (k == INTERP_OP_SLL)
                f = op.sa == 16u ? k_dead_sll16 : k_dead_sll;
            else if (k == INTERP_OP_SRL)
                f = op.sa == 16u ? k_dead_srl16 : k_dead_srl;
            else if (k == INTERP_OP_SRA)
                f = op.sa == 16u ? k_dead_sra16 : k_dead_sra;
            else if (k <= INTERP_OP_SRAV)
                f = k_dead_shiftv;
            else if (k == INTERP_OP_ADDIU)
                f = k_dead_addiu;
            else if (k == INTERP_OP_ADDU)
                f = k_dead_addu;
            else if (k == INTERP_OP_SUBU)
                f = k_dead_subu;
            else
                f = k_dead_arith;
            e.form = f;
        }
        steady_dead_end(c);
        return true;
    }
    // The step of the first store after the load at step i to its word
    // (its base and offset: steady_kinds_ok took no other).
    static uint8_t steady_dead_moved_at(const InterpOp* ops, uint32_t n, uint32_t i) {
        uint32_t j = i + 1;
        while (j < n && !((ops[j].kind == INTERP_OP_SW || ops[j].kind == INTERP_OP_SH || ops[j].kind == INTERP_OP_SB) &&
                          ops[j].rs == ops[i].rs && ops[j].imm == ops[i].imm))
            ++j;
        return uint8_t(j);
    }
    // The registers whose kinds c's walk leaves made by a dead step (the
    // last step into each one dead), as bits.
    static uint32_t steady_dead_left(const SteadyVerdict& c) {
        uint32_t kinds = 0;
        for (uint32_t j = 0; j < c.ndprog; ++j) {
            const uint32_t d = 1u << c.dprog[j].d;
            kinds = c.dprog[j].form == k_dead_live ? kinds & ~d : kinds | d;
        }
        return kinds;
    }
    // Of c's walk, the steps the run's end needs into out (their count),
    // from its last back: those into a register whose kind it leaves (a
    // dead step's that writes it last, but those of kill) or whose value or
    // kind a needed step after reads before it is written again. A
    // compare's kind is its class's: only its value reads its sources. (A
    // live step stays where a kept step before it wrote its register: it
    // puts that back as the run holds it; so does an LW, whose word's
    // shadow it may validate. A half's load leaves its word's as it is.)
    // In CPU mode an LW no step needs keeps its validation alone, and a
    // compare whose value none reads its kind alone: a register of a kind
    // still to be written has its shadow written before anything reads it.
    // fresh: whether a kept step gives its register a value the run does not hold.
    static uint8_t steady_dead_need(const SteadyVerdict& c, uint32_t kill, SteadyVerdict::DeadStep* out, bool& fresh) {
        uint32_t kinds = steady_dead_left(c) & ~kill, vals = 0;
        bool keep[k_dead_prog];
        uint8_t form[k_dead_prog];
        for (uint32_t j = c.ndprog; j-- > 0;) {
            const auto& e = c.dprog[j];
            const uint32_t d = 1u << e.d, ab = (1u << e.a | 1u << e.b) & ~1u;
            const bool live = e.form == k_dead_live, load = e.form >= k_dead_lw && e.form <= k_dead_lhu_held;
            const bool lw = e.form == k_dead_lw || e.form == k_dead_lw_held, need = (kinds | vals) & d;
            // (A moved LW validates nothing: the run's end is past its store.)
            keep[j] = live || (T == 2 ? lw : load && e.form != k_dead_lw_moved) || need;
            form[j] = e.form;
            if (!keep[j]) continue;
            const bool val = vals & d;
            if (T == 2 && lw && !need) form[j] = e.form == k_dead_lw ? k_dead_lw_check : k_dead_lw_held_check;
            if (T == 2 && e.form == k_dead_plain && !val) form[j] = k_dead_plain_kind;
            kinds &= ~d;
            vals &= ~d;
            if (live) continue;
            if (load)
                vals |= (1u << e.a) & ~1u;
            else if (e.form == k_dead_plain)
                vals |= val ? ab : 0u;
            else
                kinds |= ab, vals |= ab;
        }
        uint8_t k = 0;
        fresh = false;
        // (A check's register may be written: under a closed gate it takes the load's whole form.)
        uint32_t wrote = 0;
        for (uint32_t j = 0; j < c.ndprog; ++j) {
            if (!keep[j]) continue;
            const uint32_t d = 1u << c.dprog[j].d;
            if (form[j] != k_dead_live)
                wrote |= d;
            else if (!(wrote & d))
                continue;
            else
                wrote &= ~d;
            // (A held load's value is its register's; a live step's the run's.)
            fresh |= form[j] != k_dead_live && form[j] != k_dead_lw_held && form[j] != k_dead_lw_moved &&
                     form[j] != k_dead_lh_held && form[j] != k_dead_lhu_held && form[j] < k_dead_lw_check;
            out[k] = c.dprog[j];
            out[k++].form = form[j];
        }
        return k;
    }
    static void steady_dead_end(SteadyVerdict& c) {
        bool fresh = false;
        c.nend = steady_dead_need(c, 0, c.dend, fresh);
        c.dfresh = uint8_t((c.dfresh & ~1u) | (fresh ? 1u : 0u));
    }
    // The registers the code the self-loop leaves for (past ops[n - 1])
    // writes before anything reads their kinds, of those the run's end
    // makes (dend): its first steps, while each is a sum, a logical step,
    // a shift, a compare or a load followed by a NOP, and none reads a
    // kind still to be made; a load's base none of them writes. What may
    // stop there (a load's fault or device) is asked as each run ends, and
    // the words themselves (steady_dead_exit_holds). The walk then leaves
    // those registers' steps out (dexit).
    static void steady_dead_exit(const InterpOp* ops, uint32_t n, SteadyVerdict& c) {
        c.xn = c.xnl = c.nexit = 0;
        c.xkill = 0;
        if (n < 2u || ops[n - 2].kind < INTERP_OP_BEQ || ops[n - 2].kind > INTERP_OP_BGEZ) return;
        uint32_t pend = steady_dead_left(c) & ~1u;
        c.xpc = ops[n - 1].pc + 4u;
        uint32_t wrote = 0, xn = 0, nl = 0;
        while (pend && xn < k_dead_exit) {
            uint32_t w = 0;
            if (!word_at(c.xpc + 4u * xn, w)) break;
            const uint32_t op = w >> 26, rs = w >> 21 & 31u, rt = w >> 16 & 31u, rd = w >> 11 & 31u, fn = w & 63u;
            uint32_t dst = 0, src = 0, size = 0;
            if (op == 0) {
                if (fn == 0x00 || fn == 0x02 || fn == 0x03)
                    dst = rd, src = 1u << rt;
                else if (fn == 0x04 || fn == 0x06 || fn == 0x07 || fn == 0x21 || (fn >= 0x23 && fn <= 0x27) ||
                         fn == 0x2A || fn == 0x2B)
                    dst = rd, src = 1u << rs | 1u << rt;
                else
                    break;
            } else if (op == 0x0F) {
                dst = rt;
            } else if (op >= 0x09 && op <= 0x0E) {
                dst = rt, src = 1u << rs;
            } else if (op == 0x20 || op == 0x24) {
                dst = rt, size = 1;
            } else if (op == 0x21 || op == 0x25) {
                dst = rt, size = 2;
            } else if (op == 0x23) {
                dst = rt, size = 4;
            } else {
                break;
            }
            if (src & pend & ~1u) break;
            if (size) {
                // (Its register is written past the NOP after it: a load's delay.)
                uint32_t nop = 1;
                if (nl == k_dead_exit || (wrote >> rs & 1u) || xn + 1u >= k_dead_exit ||
                    !word_at(c.xpc + 4u * (xn + 1u), nop) || nop != 0)
                    break;
                c.xl_rs[nl] = uint8_t(rs);
                c.xl_imm[nl] = int16_t(w & 0xFFFFu);
                c.xl_size[nl++] = uint8_t(size);
                c.xw[xn++] = w;
                w = 0;
            }
            c.xw[xn++] = w;
            wrote |= 1u << dst;
            if (dst != 0 && (pend >> dst & 1u)) {
                c.xkill |= 1u << dst;
                pend &= ~(1u << dst);
                c.xn = uint8_t(xn);
                c.xnl = uint8_t(nl);
            }
        }
        bool fresh = false;
        if (c.xkill) c.nexit = steady_dead_need(c, c.xkill, c.dexit, fresh);
        c.dfresh = uint8_t((c.dfresh & 1u) | (fresh ? 2u : 0u));
    }
    // Whether the code past the loop holds the words steady_dead_exit read
    // and its loads read RAM (through KUSEG's first mirrors, KSEG0 or
    // KSEG1) at their own alignment: no fault, no device. (Not under idle
    // skip, which may move time on at the loop's last transfer.)
    bool steady_dead_exit_holds(const SteadyVerdict& c) const {
        if (g_idle_skip_enabled != 0) return false;
        // (Code in RAM, the commonest, read in place: word_at's per word.)
        const uint32_t off = c.xpc & 0x1FFFFFFFu & g_psx_ram_mask;
        if (!(c.xpc & 0x5F800000u) && off + 4u * c.xn <= g_psx_ram_mask + 1u) [[likely]] {
            for (uint32_t j = 0; j < c.xn; ++j) {
                uint32_t w = 0;
                std::memcpy(&w, g_psx_ram_base + off + 4u * j, 4);
                if (w != c.xw[j]) return false;
            }
        } else {
            for (uint32_t j = 0; j < c.xn; ++j) {
                uint32_t w = 0;
                if (!word_at(c.xpc + 4u * j, w) || w != c.xw[j]) return false;
            }
        }
        for (uint32_t j = 0; j < c.xnl; ++j) {
            const uint32_t a = g[c.xl_rs[j]] + uint32_t(int32_t(c.xl_imm[j])), seg = a >> 29;
            if ((a & (c.xl_size[j] - 1u)) || (seg != 0 && seg != 4 && seg != 5) || (a & 0x1F800000u)) return false;
        }
        return true;
    }
    // Whether no step of the pass may stop it before each register a dead
    // step writes last (dend) is written in it: a later pass's stop there
    // would find the kind the pass before left, its values gone. (A load
    // of a base no step writes reaches what it reached on the first pass;
    // a shift stops only for shift0.)
    static bool steady_dead_stops(const InterpOp* ops, uint32_t n, uint32_t dead, bool shift0, uint64_t& dend) {
        const auto wrote = [](const InterpOp& op) -> uint32_t {
            const uint8_t k = op.kind;
            if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI) return op.pg != INTERP_PG_NONE ? op.pdst : 0u;
            return k >= INTERP_OP_LB && k <= INTERP_OP_LW ? op.rt : 0u;
        };
        uint64_t w = 0;
        dend = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t r = wrote(ops[i]);
            w |= bit(r);
            dend = dead >> i & 1u ? dend | bit(r) : dend & ~bit(r);
        }
        dend &= ~uint64_t(1);
        uint64_t seen = 0;
        for (uint32_t i = 0; i < n && (dend & ~seen); ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            if ((op.flags & INTERP_OPF_WSITE) || k == INTERP_OP_SW || k == INTERP_OP_SH || k == INTERP_OP_SB ||
                (k >= INTERP_OP_LB && k <= INTERP_OP_LW && (w >> op.rs & 1u)) ||
                (shift0 && k >= INTERP_OP_SLL && k <= INTERP_OP_SRA && op.pg == INTERP_PG_ARITH))
                return false;
            seen |= bit(wrote(op));
        }
        return true;
    }
    // steady_ok's verdict on ops[0..n) from the kinds alone, with the steps
    // whose addresses it leaves to be asked (in c). w0: registers other
    // steps between its passes write (a cycle's other legs); unknown: set
    // where a store whose address may move from pass to pass may write a
    // shadow a load then meets (not the empty one: a SW of r0, of an empty
    // register, or of one in c.blank). sums: sums of sources with shadows
    // may pass (steady_sum_either).
    // fix: a self-loop's verdict, which may take steps of fixed sources
    // (steady_fixed_depths) that the rules of empty sources refuse: their
    // results' kinds are then the same at that step on every pass, as the
    // verdict found them after the passes before it. (Tried before sums,
    // whose results no step but a branch may read.)
    // follow: a run of legs' registers whose kinds their values decide
    // (legs_follow_regs), each written only by steps whose kinds follow at
    // run time (bit i of follow_at[i / 32]: legs_follow); a step of them
    // reads sources of kinds exact at its step and a store of them writes
    // the kind as it stands. reloads: a self-loop's loads followed
    // (steady_reloads), by step. (follow_at is only written: a kept
    // verdict's words there are another block's.) keep_all: every store
    // kept, as where a base is a loaded value (another leg's: legs_kinds_ok).
    // dead: a self-loop's steps of steady_dead_webs, whose kinds it leaves aside.
    bool steady_kinds_ok(const InterpOp* ops, uint32_t n, SteadyVerdict& c, uint64_t w0 = 0, bool* unknown = nullptr,
                         bool sums = false, bool fix = false, uint64_t follow = 0, uint32_t* follow_at = nullptr,
                         uint32_t reloads = 0, bool ends = false, const uint8_t* lkinds = nullptr,
                         bool keep_all = false, uint32_t dead = 0) const {
        using namespace Kelvane;
        c.nl = c.ns = 0;
        c.fixed = true;
        c.wide = c.blank = 0;
        c.fixed_steps = 0;
        c.depth = 0;
        c.ends = 0;
        c.load_fixed = 0;
        c.ptrs = c.quiet = c.left = c.parts = c.shared = c.load_kinds = 0;
        c.mates = 0;
        c.lost = false;
        c.shift0 = false;
        c.watch = false;
        c.watch_at = 0;
        c.ends_w = 0;
        c.dsteps = 0;
        c.ndead = 0;
        uint8_t dload = 0;    // (of the loads, by index, dead's)
        uint32_t qsteps = 0;  // (the SWs of r0 or of empty registers, by step)
        // A self-loop's steps that leave their registers alone (asked on
        // each run) write none of them.
        c.idem = fix || ends ? steady_idem_steps(ops, n) : 0u;
        uint64_t idem_regs = 0;
        for (uint32_t m = c.idem; m; m &= m - 1) idem_regs |= bit(ops[__builtin_ctz(m)].pdst);
        const uint64_t w = (w0 | steady_writes(ops, n)) & ~idem_regs;  // the registers the steps write
        uint64_t pend0, empty0, halves0;
        steady_masks(pend0, empty0, halves0);
        uint64_t p = pend0 & ~follow, e = empty0 & ~follow, h = halves0 & ~follow, u = 0;  // u: either way, as the value decides
        uint64_t us = 0;  // of u, those a shift may not read (steady_sum_either)
        uint64_t fk = 0;  // written last by a fixed step: its kind the same on every pass, but not known here
        uint8_t depth[INTERP_BLOCK_MAX_STEPS], last[32];
        fix = fix && n <= INTERP_BLOCK_MAX_STEPS;
        // Written once by a pass, and that of a fixed value: such a base
        // reaches the same address on every pass, as one the pass leaves alone.
        // (Made where a step first asks: most blocks are refused before.)
        uint64_t moving = w;
        bool looked = false;
        const auto look = [&] {
            if (looked) return;
            looked = true;
            steady_fixed_depths(ops, n, uint32_t(w), depth, last);
            uint64_t once = 0, more = 0;
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t k = ops[i].kind;
                const uint64_t d = k >= INTERP_OP_SLL && k <= INTERP_OP_LUI ? (ops[i].pg != INTERP_PG_NONE ? bit(ops[i].pdst) : 0u)
                                   : k >= INTERP_OP_LB && k <= INTERP_OP_LW ? bit(ops[i].rt)
                                                                            : 0u;
                more |= once & d;
                once |= d;
            }
            for (uint64_t m = once & ~more & w & ~uint64_t(1); m; m &= m - 1) {
                const uint32_t r = uint32_t(__builtin_ctzll(m));
                if (last[r] != 0xFF) moving &= ~bit(r);
            }
        };
        const auto moves = [&](uint32_t r) {
            if (!(w >> r & 1u)) return false;
            if (!fix) return true;
            look();
            return (moving >> r & 1u) != 0;
        };
        // A fixed base's address holds from the pass its value does.
        const auto base = [&](uint32_t r) {
            if ((w & ~moving) >> r & 1u) c.depth = std::max(c.depth, last[r]);
        };
        // A base written more than once whose last write before step i is a
        // fixed step's (or, with none before it, whose pass ends on a fixed
        // value): its address at i holds from that step's pass.
        const auto base_at = [&](uint32_t r, uint32_t i, bool& at_step) {
            if (!fix) return false;
            look();
            uint32_t j = i;
            while (j-- > 0) {
                const InterpOp& x = ops[j];
                if (x.kind >= INTERP_OP_SLL && x.kind <= INTERP_OP_LUI && x.pg != INTERP_PG_NONE && x.pdst == r) break;
                if (x.kind >= INTERP_OP_LB && x.kind <= INTERP_OP_LW && x.rt == r) return false;
            }
            const uint8_t x = j < i ? depth[j] : last[r];
            if (x == 0xFF) return false;
            at_step = j < i;
            c.depth = std::max(c.depth, x);
            return true;
        };
        bool store_unknown = false;
        // (A site's SH makes its value as it runs: not one to stop before.)
        bool unknown_site = false;
        const auto unknown_store = [&](uint32_t i) {
            store_unknown = c.lost = true;
            c.watch_at |= i < 32u ? 1u << i : 0u;
            unknown_site |= (ops[i].flags & INTERP_OPF_WSITE) != 0;
        };
        // By register, the load of the list whose value it took last in the
        // pass so far (0xFF: another step wrote it, or none): a base it gives
        // reaches that word's value on every pass where no store changes
        // the word. Each store of known address whose shadow a load takes as
        // a dead one (quiet) is kept aside, asked only where a base is such a
        // value; lost: a store of an address not known.
        uint8_t ptr_of[32];
        std::memset(ptr_of, 0xFF, sizeof ptr_of);
        uint32_t wr_at = 0;
        uint8_t wr_ptr = 0xFF;
        uint8_t quiet_at[k_steady_words], quiet_chain[k_steady_words];
        uint32_t nq = 0;
        // A fixed base's SH or SB of r0 or of an empty register merges a half
        // or a byte of no precise part into its word's shadow: one empty for
        // its value stays so. Kept after the other stores of known address
        // (an entry of a store like them is theirs).
        uint8_t part_at[k_steady_words];
        uint32_t npart = 0;
        // A store of known address (chain: its base's load, or 0xFF for a base
        // no step writes) kept once: another of the same word needs no entry.
        // (An entry another store shares: shared, or quiet_shared of the quiet ones.)
        uint8_t quiet_shared = 0;
        const auto keep_store = [&](uint8_t* at, uint8_t* chain, uint8_t& nk, uint32_t i, uint8_t ch) {
            for (uint32_t j = 0; j < nk; ++j)
                if (chain[j] == ch && ops[at[j]].imm == ops[i].imm && (ch != 0xFFu || ops[at[j]].rs == ops[i].rs)) {
                    (at == c.store_at ? c.shared : quiet_shared) |= uint8_t(1u << j);
                    if (i < 32u) {
                        c.mates |= 1u << i;
                        c.mate_of[i] = at[j];
                    }
                    return true;
                }
            if (nk == k_steady_words) return false;
            chain[nk] = ch;
            at[nk++] = uint8_t(i);
            return true;
        };
        const auto keep_quiet = [&](uint32_t i, uint8_t ch) {
            uint8_t k = uint8_t(nq);
            if (!keep_store(quiet_at, quiet_chain, k, i, ch)) c.lost = true;
            nq = k;
        };
        const uint32_t pending = kinds_pending();
        const auto note = [&](uint64_t d) {
            p |= d;
            e |= d;
            h &= ~d;
            u &= ~d;
            us &= ~d;
            fk &= ~d;
        };
        // The step at i, which the rules of empty sources refuse, taken as fixed.
        const auto fixed = [&](uint32_t i, uint64_t src) {
            if (!fix) return false;
            look();
            if (depth[i] == 0xFF || (src & u)) return false;
            const uint64_t d = bit(ops[i].pdst);
            p &= ~d;
            e &= ~d;
            h &= ~d;
            u &= ~d;
            us &= ~d;
            fk |= d;
            c.fixed_steps |= 1u << i;
            c.depth = std::max(c.depth, depth[i]);
            return true;
        };
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            // (The step before's write, now it is past.)
            if (wr_at != 0) ptr_of[wr_at] = wr_ptr;
            wr_ptr = 0xFF;
            wr_at = k >= INTERP_OP_SLL && k <= INTERP_OP_LUI ? (op.pg != INTERP_PG_NONE ? op.pdst & 31u : 0u)
                    : k >= INTERP_OP_LB && k <= INTERP_OP_LW ? op.rt & 31u
                                                             : 0u;
            // A base a load before it wrote: the chain's load (0xFF: none).
            const uint8_t chain = k >= INTERP_OP_LB && k <= INTERP_OP_SW ? ptr_of[op.rs & 31u] : uint8_t(0xFF);
            if (i < 32u && (c.idem >> i & 1u)) {
                c.shift0 |= k >= INTERP_OP_SLL && k <= INTERP_OP_SRA;
                continue;
            }
            // A dead step's kind is the stop's or the end's to make: none here.
            const bool dl = i < 32u && (dead >> i & 1u) && k >= INTERP_OP_LB && k <= INTERP_OP_LW;
            if (i < 32u && (dead >> i & 1u) && !dl) {
                const uint64_t d = bit(op.pdst);
                p &= ~d;
                e &= ~d;
                h &= ~d;
                u &= ~d;
                us &= ~d;
                fk &= ~d;
                continue;
            }
            if (follow && k >= INTERP_OP_SLL && k <= INTERP_OP_LUI && op.pg != INTERP_PG_NONE &&
                (follow >> op.pdst & 1u)) {
                if (!steady_follow_ok(op, follow | e | p, w)) return false;
                follow_at[i >> 5] |= 1u << (i & 31u);
                continue;
            }
            // A followed load (steady_reloads) takes the shadow its word holds
            // as it runs: no word of it to ask. (Its word's shadow moves as
            // the stores write it: no pass leaves it alone.)
            if (reloads && i < 32u && (reloads >> i & 1u)) {
                c.fixed = false;
                continue;
            }
            // So does a load whose word's kind each pass asks (legs_load_kinds)
            // into a followed register: the kind is the verdict's or the run stops.
            if (lkinds && i < 32u && (lkinds[i] & k_lkind_asked) && k == INTERP_OP_LW && (follow >> op.rt & 1u)) {
                c.fixed = false;
                continue;
            }
            if (!dl && steady_never(op)) return false;
            if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI && k != INTERP_OP_SLTI_SITE && k != INTERP_OP_ALU_SITE) {
                if (op.pg == INTERP_PG_TRACK) {
                    const uint64_t src = k <= INTERP_OP_SLTU ? track_sources(op) : bit(op.rs);
                    if ((src & u) || (src & ~(e | p | 1u))) {
                        if (fixed(i, src)) continue;
                        return false;
                    }
                    const bool copy = k == INTERP_OP_ADDU || k == INTERP_OP_SUBU || k == INTERP_OP_ADDIU ||
                                      (k == INTERP_OP_OR && (op.rs == 0 || op.rt == 0));
                    if (copy) note(bit(op.pdst));
                    else u |= bit(op.pdst);
                } else if (T == 2 && op.pg == INTERP_PG_ARITH) {
                    // (An ADDIU's rt is its result, not a source.)
                    const uint64_t src = k == INTERP_OP_ADDIU ? bit(op.rs) : track_sources(op);
                    bool refused;
                    if (k <= INTERP_OP_SRA) {
                        refused = op.sa == 16 || (bit(op.rs) & (h | u)) || !((e | p | h | u) >> op.rt & 1u) ||
                                  (bit(op.rt) & us);
                        c.shift0 |= refused || (u >> op.rt & 1u);
                    } else if (k <= INTERP_OP_SRAV || (src & (h | u))) {
                        refused = true;
                    } else {
                        refused = ((k == INTERP_OP_ADDU || k == INTERP_OP_SUBU ? src : bit(op.rs)) & ~(e | p | 1u)) != 0;
                    }
                    if (refused) {
                        if (fixed(i, src)) continue;
                        uint32_t wide = c.wide;
                        if (!sums || (k != INTERP_OP_ADDU && k != INTERP_OP_SUBU) || !(src & ~(e | p | 1u)) ||
                            !steady_sum_either(op, e | p, u, w, wide))
                            return false;
                        c.wide = wide;
                        u |= bit(op.pdst);
                        us |= bit(op.pdst);
                        continue;
                    }
                    note(bit(op.pdst));
                } else if (op.pg != INTERP_PG_NONE) {
                    note(bit(op.pdst));
                }
            } else if (k == INTERP_OP_LB || k == INTERP_OP_LBU || k == INTERP_OP_LW || dl) {
                if (op.rt == 0) return false;
                if (k == INTERP_OP_LW || dl) {
                    bool at_step = false;
                    if (!moves(op.rs)) base(op.rs);
                    else if (chain == 0xFFu && !base_at(op.rs, i, at_step)) return false;
                    const uint8_t ch = moves(op.rs) ? chain : uint8_t(0xFF);
                    // Another load of the same word before it takes the same value.
                    // (A dead load's word's kind is asked of none: it keeps its own entry.)
                    uint32_t at = c.nl;
                    if (!at_step && !dl)
                        for (uint32_t j = 0; j < c.nl && at == c.nl; ++j)
                            if (!(c.load_fixed >> j & 1u) && !(dload >> j & 1u) && c.load_chain[j] == ch &&
                                ops[c.load_at[j]].imm == op.imm && (ch != 0xFFu || ops[c.load_at[j]].rs == op.rs))
                                at = j;
                    if (at == c.nl) {
                        if (c.nl == k_steady_words) return false;
                        c.load_fixed |= uint8_t(at_step ? 1u << c.nl : 0u);
                        dload |= uint8_t(dl ? 1u << c.nl : 0u);
                        c.load_chain[c.nl] = ch;
                        c.load_at[c.nl++] = uint8_t(i);
                    }
                    if (ch != 0xFFu) c.ptrs |= uint8_t(1u << ch);
                    // (A half's value is no word's: no base it gives is a chain's.)
                    if (k == INTERP_OP_LW) wr_ptr = uint8_t(at);
                }
                // (A followed register's load writes its kind: bare's Follow.)
                if (lkinds && lkinds[i] && !(follow >> op.rt & 1u)) {
                    // (A word's kind its value decides: halves alone, or neither sort.)
                    const uint64_t d = bit(op.rt);
                    p &= ~d;
                    e &= ~d;
                    u &= ~d;
                    us &= ~d;
                    fk &= ~d;
                    h = lkinds[i] == 1 || lkinds[i] == 2 ? h | d : h & ~d;
                } else if (dl) {
                    const uint64_t d = bit(op.rt);
                    p &= ~d;
                    e &= ~d;
                    h &= ~d;
                    u &= ~d;
                    us &= ~d;
                    fk &= ~d;
                } else if (!(follow >> op.rt & 1u)) {
                    note(bit(op.rt));
                }
            } else if (k == INTERP_OP_SW || k == INTERP_OP_SH || k == INTERP_OP_SB) {
                // A followed register stores its kind as it stands (BareTrack::store).
                const bool at_moves = moves(op.rs);
                const uint8_t ch = at_moves ? chain : uint8_t(0xFF);
                if (op.rt != 0 && (follow >> op.rt & 1u)) {
                    c.fixed = false;
                    if (!at_moves) base(op.rs);
                    if ((!at_moves || ch != 0xFFu) && keep_store(c.store_at, c.store_chain, c.ns, i, ch)) {
                        if (ch != 0xFFu) c.ptrs |= uint8_t(1u << ch);
                    } else {
                        unknown_store(i);
                    }
                    continue;
                }
                // r0 has no kind of its own: a store of it clears what it writes.
                // A register the pass leaves alone with its shadow out stores
                // that shadow, the same on every pass (BareTrack::store).
                // A byte reads no source shadow (track_store, under the inline
                // gate steady_ok asks for): a self-loop's stores of any register.
                const bool kept = !(w >> op.rt & 1u) && !(pending >> op.rt & 1u);
                const bool byte = k == INTERP_OP_SB && (fix || ends);
                if (op.rt != 0 && !byte && ((u >> op.rt & 1u) || !(((e | p) >> op.rt & 1u) || kept))) return false;
                // A bare store takes the kind its register began the pass
                // with (BareTrack::store): an empty one only for an empty one.
                if (op.rt != 0 && !byte && ((e | p) >> op.rt & 1u) && !(empty0 >> op.rt & 1u)) return false;
                // (A site's SH stores the value its rule gives.)
                const bool back = k == INTERP_OP_SW && stored_back(ops, n, i, c, ptr_of[op.rt & 31u], ch, at_moves);
                // A self-loop's base loaded from a word of one address holds
                // through the run: the words' test keeps every store of the
                // pass from a pointer's word. (Not a run of legs': another
                // leg may move the load's base.)
                const bool held = fix && ch != 0xFFu && c.load_chain[ch] == 0xFFu && !(c.load_fixed >> ch & 1u);
                if ((((at_moves && !held) || (w >> op.rt & 1u & (op.rt != 0))) && !back) ||
                    (op.flags & INTERP_OPF_WSITE))
                    c.fixed = false;
                // (Every store of a fixed base, asked or not, as c.fixed holds its address.)
                if (!at_moves) base(op.rs);
                // A SW of r0 or of an empty register writes the empty shadow
                // for the word there, which a load takes as it takes a dead
                // one (steady_load_at): no load need be kept from its word.
                // Nor, where its address moves, from a register's shadow out
                // that is the empty one (blank, asked on each run).
                // A store through a loaded base is asked where nothing else
                // takes it: it is kept from the loads, its chain's load's
                // word then kept from every store.
                if (k == INTERP_OP_SW && (op.rt == 0 || (e >> op.rt & 1u))) {
                    qsteps |= i < 32u ? 1u << i : 0u;
                    // (nothing to ask but where a base is a loaded value)
                    if (!at_moves || ch != 0xFFu) keep_quiet(i, ch);
                    else c.lost = true;
                } else if (!at_moves && (op.rt == 0 || (e >> op.rt & 1u)) && !(op.flags & INTERP_OPF_WSITE)) {
                    if (npart == k_steady_words) return false;
                    part_at[npart++] = uint8_t(i);
                } else if (!at_moves && keep_store(c.store_at, c.store_chain, c.ns, i, 0xFF)) {
                } else if (k == INTERP_OP_SW && kind[op.rt] >= k_kind_store) {
                    c.blank |= 1u << op.rt;
                    if (!at_moves || ch != 0xFFu) keep_quiet(i, ch);
                    else c.lost = true;
                } else if (ch != 0xFFu && keep_store(c.store_at, c.store_chain, c.ns, i, ch)) {
                    c.ptrs |= uint8_t(1u << ch);
                } else {
                    unknown_store(i);
                }
            } else if ((k < INTERP_OP_BEQ || k > INTERP_OP_BGEZ) && k != INTERP_OP_J) {
                return false;
            }
        }
        // (A self-loop's pass may leave kinds its values decide: steady_ends_ok.)
        // (Of a self-loop's, sums too: steady_sum_end.)
        if (u && (!(fix || ends) || ((u & us) && !fix) || !steady_ends_ok(ops, n, u, u & us, c.end_at))) return false;
        // (The registers a dead step writes last: their kinds left to the run's end.)
        uint64_t dend = 0;
        if (dead) {
            if (u || c.fixed_steps || c.ptrs || c.load_fixed || !steady_dead_stops(ops, n, dead, c.shift0, dend))
                return false;
        }
        if (((p ^ pend0) | (e ^ empty0) | (h ^ halves0)) & ~(fk | u | follow | dend)) return false;
        c.ends = uint32_t(u);
        c.ends_w = uint32_t(w);
        for (uint32_t j = 0; j < npart; ++j) {
            const uint8_t was = c.ns;
            if (!keep_store(c.store_at, c.store_chain, c.ns, part_at[j], 0xFF)) return false;
            if (c.ns != was) c.parts |= uint8_t(1u << was);
        }
        if (unknown) *unknown = store_unknown;
        // A self-loop's stores whose address moves are kept from its loads'
        // words as they run (bare's Watch), each load's base one whose
        // value every pass meets as the run begins.
        if (c.nl && store_unknown) {
            if (T != 2 || !fix || unknown_site || c.ptrs || c.load_fixed) return false;
            c.watch = true;
        }
        // Where a base is a loaded value, every store is kept from its word.
        // (A quiet store's own base among them: its address, asked as the run
        // begins, holds through the run only while no store reaches that word.)
        if (c.ptrs || keep_all) {
            if (c.lost) return false;
            for (uint32_t j = 0; j < nq; ++j) {
                const uint8_t was = c.ns;
                if (!keep_store(c.store_at, c.store_chain, c.ns, quiet_at[j], quiet_chain[j])) return false;
                if (quiet_chain[j] != 0xFFu) c.ptrs |= uint8_t(1u << quiet_chain[j]);
                if (c.ns != was) c.quiet |= uint8_t(1u << was);
                if (c.ns != was && (quiet_shared >> j & 1u)) c.shared |= uint8_t(1u << was);
            }
        } else {
            c.left = uint8_t(nq);
        }
        if (dead) {
            // A dead load's word is read again as the run ends or stops: no
            // store after it in the pass reaches it. One whose address moves
            // is watched; one of another fixed base is asked as each run begins.
            uint32_t held = 0, later = 0, moved = 0;
            for (uint32_t i = n; i-- > 0;) {
                const InterpOp& op = ops[i];
                const uint32_t r = op.kind >= INTERP_OP_SLL && op.kind <= INTERP_OP_LUI
                                       ? (op.pg != INTERP_PG_NONE ? op.pdst : 0u)
                                   : op.kind >= INTERP_OP_LB && op.kind <= INTERP_OP_LW ? op.rt
                                                                                        : 0u;
                if ((dead >> i & 1u) && op.kind >= INTERP_OP_LB && !(later >> r & 1u)) held |= 1u << i;
                later |= 1u << r;
            }
            for (uint32_t m = dead; m; m &= m - 1) {
                const uint32_t i = uint32_t(__builtin_ctz(m));
                const InterpOp& ld = ops[i];
                if (ld.kind < INTERP_OP_LB || ld.kind > INTERP_OP_LW) continue;
                for (uint32_t j = i + 1; j < n; ++j) {
                    const InterpOp& st = ops[j];
                    if (st.kind != INTERP_OP_SW && st.kind != INTERP_OP_SH && st.kind != INTERP_OP_SB) continue;
                    if (moves(st.rs)) {
                        if (T != 2 || !fix || unknown_site) return false;
                        c.watch = true;
                        c.watch_at |= 1u << j;
                    } else if (st.rs == ld.rs && st.imm == ld.imm && ld.kind == INTERP_OP_LW && (qsteps >> j & 1u) &&
                               (held >> i & 1u)) {
                        // The word's value the load's register holds; its shadow the
                        // empty one, as the store before it in the pass before left it.
                        // (The walk names the store by its step.)
                        if (j >= 32u) return false;
                        moved |= 1u << i;
                    } else if (st.rs != ld.rs || st.imm - ld.imm + 3u < 7u) {
                        if (st.rs == ld.rs || c.ndead == 4) return false;
                        c.dead_l[c.ndead] = uint8_t(i);
                        c.dead_s[c.ndead++] = uint8_t(j);
                    }
                }
            }
            c.load_kinds = dload;
            c.dsteps = dead;
            c.dheld = held;
            c.dmoved = moved;
            // The steps a stop's remaking walks: the dead ones, and the live
            // ones into a register a dead one before them wrote.
            c.dwalk = dead;
            c.dregs = 0;
            for (uint32_t i = 0, dw = 0; i < n; ++i) {
                const InterpOp& op = ops[i];
                const uint32_t r = op.kind >= INTERP_OP_SLL && op.kind <= INTERP_OP_LUI
                                       ? (op.pg != INTERP_PG_NONE ? op.pdst : 0u)
                                   : op.kind >= INTERP_OP_LB && op.kind <= INTERP_OP_LW ? op.rt
                                                                                        : 0u;
                if (r == 0) continue;
                if (dead >> i & 1u)
                    dw |= 1u << r, c.dregs |= 1u << r;
                else if (dw >> r & 1u)
                    c.dwalk |= 1u << i, dw &= ~(1u << r);
            }
            if (!steady_dead_prog(ops, n, c)) return false;
            steady_dead_exit(ops, n, c);
            c.dwatch = c.watch;
            c.watch = true;
        }
        return true;
    }
    // legs_steady_ok's verdict on a run of legs from the kinds as they stood,
    // kept by cycle as steady_ok keeps its verdicts by block: most runs of
    // legs meet the kinds the last run of the same legs met (care: as
    // SteadyVerdict's, of every register a leg names), or a step no kinds
    // let through (care empty). What a run asks afresh: the words its loads
    // reach and its stores' shadows (load_at, store_at: leg << 8 | step),
    // the values of wide (steady_wide_ok) and the shadows of blank
    // (steady_blank_ok).
    struct LegsVerdict {
        alignas(16) uint8_t kind[32];
        alignas(16) uint8_t care[32];
        const InterpOp* ops[k_cycle_legs_max];
        uint8_t words[k_cycle_legs_max];
        uint64_t builds = 0;
        uint32_t k = 0, wide = 0, blank = 0;
        bool lap = false;
        bool ok = false;
        bool last = false;  // way 0's: it was the one used last
        uint8_t far = 0;    // way 0's: the far way the next verdict put out of the near two goes to
        uint8_t nl = 0, ns = 0;
        uint16_t load_at[k_steady_words * k_cycle_legs_max], store_at[k_steady_words * k_cycle_legs_max];
        // As SteadyVerdict's, by index of load_at.
        uint8_t load_chain[k_steady_words * k_cycle_legs_max], store_chain[k_steady_words * k_cycle_legs_max];
        uint64_t ptrs = 0, quiet = 0, parts = 0;
        // The followed registers (legs_follow_regs; 0: none) and, by leg, the steps that write them.
        uint64_t fregs = 0;
        uint32_t follow[k_cycle_legs_max];
        // A followed verdict's loads of words of kinds their values decide
        // (legs_load_kinds): by index of load_at, the kind asked as a run
        // begins (0: none), and by leg and step the kind each gives.
        bool lkinds = false;
        uint8_t lkind[k_steady_words * k_cycle_legs_max];
        uint8_t lkind_at[k_cycle_legs_max][32];
        // By leg, its loads through bases the legs step (legs_load_kinds):
        // each asks its word's kind on every pass as it runs.
        uint32_t lcheck[k_cycle_legs_max];
        // The sources of its followed ADDIUs of their own entry that their legs
        // do not write before them (bare's Adds).
        uint32_t adds = 0;
        // Its count in a leg (legs_count_steps; null: none): the followed
        // ADDIU and the ANDI after it, and the mask.
        const InterpOp *cnt_add = nullptr, *cnt_and = nullptr;
        uint32_t cnt_mask = 0;
        // Its followed registers dead at every leg's entry (legs_dead_steps;
        // 0: none) and by leg the steps that write them, and of those the
        // ones whose kinds its runs leave to the stop.
        uint32_t dregs = 0;
        uint32_t dwr[k_cycle_legs_max], dead[k_cycle_legs_max];
        // Of those, the legs whose steps into them all run their values alone
        // (legs_dead_steps' left): each writes every such register or none.
        uint32_t left = 0;
        // Whether some leg's steps' kinds nothing reads run their values
        // alone (legs_kind_dead_steps: dwr and dead by leg, no dregs).
        bool kdead = false;
        // Its runs refused in a row as they began (to 8), and the asks skipped since.
        uint8_t lmisses = 0, lskip = 0;
        // Its followed runs in a row that ended by their first transfer (to
        // 8), and the asks skipped since: such a run's start costs more than
        // the tracked steps it spares.
        uint8_t fshorts = 0, fskip = 0;
        // Its followed runs' transfers, eight times their running mean
        // (each run's weighs an eighth, to 1024): at a mean of eight or more
        // the next one's followed steps take their own entries
        // (bare_fol_marks), whose marking costs what a few transfers spare.
        uint16_t flen = 0;
        // Legs with half loads the scalar rule refused (care empty), asked
        // again as legs_refusals asks its own: the runs since, the refusals
        // in a row.
        bool hrefused = false;
        uint16_t hskip = 0;
        uint8_t htries = 0;
        // Whether its legs' stores were kept where another leg's base is a
        // loaded value (legs_kinds_ok's second try).
        bool kept = false;
        uint32_t writes = 0;  // the registers the legs' steps may write (regs_written)
        // Every leg's stores write the same value from the same shadow at the
        // same address each time (SteadyVerdict::fixed, with every leg's
        // writes): those stores (leg << 8 | step), their words asked on each
        // run (legs_stores_apart).
        bool fixed = false;
        uint8_t nf = 0;
        uint16_t fixed_at[k_steady_words];
        bool shift0 = true;  // as SteadyVerdict's, of any leg
        // A ring's lap taken by the scalar rule (ring_scalar_ok): its
        // verdict and the lap's steps one after another, each numbered by
        // its place in the lap, which the verdict and the run's stop read
        // (the run itself steps through the legs' own words).
        bool scalar = false;
        SteadyVerdict sc;
        InterpOp steps[k_lap_steps];
        // By store index, the write that makes each of sc.fixed_at's stores
        // of registers the lap writes (ring_made_fixed; ring_fixed_apart).
        uint8_t made_at[k_lap_words];
        // Whether a run of the scalar verdict began (ring_scalar_begin).
        bool begun = false;
        // The scalar rule's verdict on legs not in a ring (legs_scalar_ok):
        // by leg, the registers its steps write and its place in the lap.
        uint32_t leg_wr[k_cycle_legs_max], leg_off[k_cycle_legs_max];
    };
    // Two near ways a set, asked first, and two far ones (as steady_ok's):
    // a run of legs met in turn with three kinds (a count's kind turning
    // as it wraps) would make a verdict at every run.
    static inline LegsVerdict legs_verdicts[16][4], legs_twice_verdicts[16][4];
    // legs_words_kinds_apart's last answer that held.
    static inline KeptWords<k_steady_words * k_cycle_legs_max> kept_legs;
    // Runs of legs with half loads the scalar rule refused (LegsVerdict::
    // hrefused), kept apart from the verdicts, which more runs of legs than
    // two meeting in a set evict: the rule over the lap and each leg costs
    // more than many tracked runs. A refusal stands whatever the kinds,
    // asked again one run in 32, then in twice as many after each refusal
    // again (to one in 4096): kinds the program settles into later may pass.
    // And by leg, the legs the rule refused alone (legs_scalar_ok), which
    // refuse any run of legs through them, asked again one time in 4 (to
    // one in 512) the rule is asked of such a run.
    struct LegsRefusal {
        const InterpOp* ops[k_cycle_legs_max];
        uint8_t words[k_cycle_legs_max];
        uint64_t builds = 0;  // refusal_stamp's
        uint32_t k = 0;
        uint16_t skip = 0;
        uint8_t tries = 0;
    };
    static inline LegsRefusal legs_refusals[64], leg_refusals[64];
    static LegsRefusal& refusal_in(LegsRefusal* t, const CycleLeg* legs) {
        return t[(legs[0].blk->phys >> 2) * 0x9E3779B97F4A7C15ull >> 58];
    }
    // (A leg's refusal only spares asking: it outlives other blocks'
    // builds, which forget every verdict, held to the leg's first and last
    // words, which a block built again at its place would rarely keep. A
    // run's stays with the builds: kinds a run of legs settles into pass it
    // soon after.)
    static uint64_t refusal_stamp(const LegsRefusal* t, const CycleLeg* legs) {
        return t == leg_refusals ? uint64_t(legs[0].ops[0].word) << 32 | legs[0].ops[legs[0].words - 1u].word
                                 : g_interp_block_builds;
    }
    static bool refusal_same(const LegsRefusal* t, const LegsRefusal& r, const CycleLeg* legs, uint32_t k) {
        if (r.k != k || r.builds != refusal_stamp(t, legs)) return false;
        for (uint32_t i = 0; i < k; ++i)
            if (r.ops[i] != legs[i].ops || r.words[i] != legs[i].words) return false;
        return true;
    }
    // Whether the refusal kept for these legs stands as the rule is asked.
    static bool refusal_stands(LegsRefusal* t, const CycleLeg* legs, uint32_t k) {
        LegsRefusal& r = refusal_in(t, legs);
        return refusal_same(t, r, legs, k) && ++r.skip < ((t == leg_refusals ? 4u : 32u) << r.tries);
    }
    // The rule asked afresh of the legs, refused or not; the refusals in a
    // row since it was first kept.
    static uint8_t refusal_note(LegsRefusal* t, const CycleLeg* legs, uint32_t k, bool refused) {
        LegsRefusal& r = refusal_in(t, legs);
        const bool same = refusal_same(t, r, legs, k);
        if (!refused) {
            if (same) r.k = 0;
            return 0;
        }
        r.skip = 0;
        if (same) return r.tries = uint8_t(r.tries + (r.tries < 7u));
        for (uint32_t i = 0; i < k; ++i) r.ops[i] = legs[i].ops, r.words[i] = legs[i].words;
        r.builds = refusal_stamp(t, legs);
        r.k = k;
        return r.tries = 0;
    }
    // Whether the last legs_steady_ok that held is a ring's scalar verdict
    // (steady_at then its, ring_lap its lap's steps).
    static inline bool legs_guards = false;
    static inline const InterpOp* ring_lap = nullptr;
    // Whether the ring's legs stand twice in the run's legs, a pair of laps
    // its unit (ring_twice_ok): each word then has two places in the lap.
    static inline bool ring_twice = false;
    // And whether its stores stay quiet from its second lap (ring_stores_apart).
    static inline bool ring_quiet = false;
    // Or, where some store's register a step of the lap writes, by step of
    // the lap the stores of r0 or of a register none writes, every store
    // apart: those alone stay quiet from its second lap (bare's Quiet).
    static inline StepMask ring_quiet_at = 0;
    // Of a run of legs under the scalar rule (legs_scalar_ok), by leg, the
    // registers its steps write (LegsVerdict::leg_wr).
    static inline uint32_t legs_scalar_wr[k_cycle_legs_max] = {}, legs_scalar_off[k_cycle_legs_max] = {};
    static inline uint32_t legs_scalar_k = 0;
    // The last legs_steady_ok that held: whether its run follows kinds
    // (bare's Follow), and by leg the steps that do.
    static inline bool legs_follow = false;
    static inline uint32_t follow_steps[k_cycle_legs_max];
    // And whether its loads give kinds of their words (bare's Loads): by leg
    // and step, the kind each gives (LegsVerdict::lkind_at; 0: the empty one).
    static inline uint8_t legs_lkind[k_cycle_legs_max][32] = {};
    static inline uint32_t legs_lcheck[k_cycle_legs_max] = {};  // (LegsVerdict::lcheck)
    static inline bool legs_lkinds = false;
    static inline bool legs_adds = false;    // and whether it follows an ADDIU of a pointer (bare's Adds)
    // And by leg, the steps that write its registers dead at every leg's
    // entry, and those whose kinds it leaves to its stop (LegsVerdict::dwr, dead).
    static inline uint32_t legs_dwr[k_cycle_legs_max] = {}, legs_dead[k_cycle_legs_max] = {};
    // And the legs that leave those registers' kinds to the stop (LegsVerdict::
    // left), the registers, and the values and kinds as the last such leg of
    // the run left them (left_at; 0xFF: none yet), which the stop replays it on.
    static inline uint32_t legs_left = 0, legs_dregs = 0;
    static inline uint8_t left_at = 0xFF;
    alignas(16) static inline uint32_t left_g[32] = {};
    alignas(16) static inline std::array<uint8_t, 32> left_k = {};
    static inline uint32_t legs_writes = 0;  // and the registers its legs' steps may write
    // And the verdict, whose count its run takes (LegsVerdict::cnt_add; nothing
    // else runs verdicts while the run lasts).
    static inline LegsVerdict* legs_cnt = nullptr;
    // A followed run of legs just ended after n transfers: one of none or
    // one was short (LegsVerdict::fshorts).
    static void legs_follow_ran(uint32_t n) {
        LegsVerdict& x = *legs_cnt;
        x.fshorts = n > 1u ? 0 : uint8_t(std::min(x.fshorts + 1, 8));
        x.flen = uint16_t(x.flen - (x.flen >> 3) + std::min(n, 1024u));
    }
    // Its count's steps and mask as the count's ANDI last armed them (bare's cnt_next).
    static inline const InterpOp *cnt_add_at = nullptr, *cnt_and_at = nullptr;
    static inline uint32_t cnt_mask_at = 0;
    // Whether its legs' stores may stay quiet once each leg has run whole
    // (bare's Quiet): every store fixed, none meeting the word of another
    // store but one just like it, no reader of the store ring and the
    // inline forms on. (Legs with no store keep the run that skips nothing.)
    static inline bool legs_quiet = false;
    // The last steady verdict that held (steady_ok's; legs_steady_ok's):
    // whether its passes stop before a CPU-mode shift of 0 (shift0).
    static inline bool steady_shift0 = true, legs_shift0 = true;
    // A ring's lap from its first leg's entry, its legs' steps one after
    // another taken as steady_ok takes a self-loop's pass: the lap leaves
    // the kinds as it found them (a leg may leave them otherwise). A lap
    // that stops part-way replays its legs from the first (ring_replay).
    bool ring_steady_ok(const CycleLeg* legs, uint32_t k, LegsVerdict& x) const {
        constexpr uint32_t most = 4u * INTERP_BLOCK_MAX_STEPS;
        uint32_t n = 0;
        for (uint32_t i = 0; i < k; ++i) n += legs[i].words;
        if (n > most) return false;
        InterpOp lap[most];
        uint16_t at[most];
        n = 0;
        for (uint32_t i = 0; i < k; ++i) {
            std::memcpy(static_cast<void*>(lap + n), legs[i].ops, legs[i].words * sizeof(InterpOp));
            for (uint32_t j = 0; j < legs[i].words; ++j) at[n + j] = uint16_t(i << 8 | j);
            n += legs[i].words;
        }
        SteadyVerdict c;
        if (!steady_kinds_ok(lap, n, c, 0, nullptr, true)) return T == 2 && ring_scalar_ok(legs, k, x);
        x.shift0 = c.shift0;
        legs_words_keep(x, c, at, 0);
        x.wide = c.wide;
        x.blank = c.blank;
        return true;
    }
    // A ring's lap, its legs' steps one after another, taken as the scalar
    // rule takes a self-loop's pass (steady_scalar_kinds_ok): a count kept
    // in registers whose kinds carry scalars moves on every lap, which no
    // lap repeats. Each leg once in the lap (its words marked for the run),
    // its steps its own words in order; its stores the same on every lap
    // (fixed: the run tracks each as it stands), but an SH of a register a
    // step writes, which stores its half of the kind the verdict found at
    // the step (bare's ring_half_store), and SWs and SBs of such registers,
    // which store as that kind (stored: bare's Guards 3 and 4, whose stop
    // gives the kinds back). A lap as long as two blocks (a run steps
    // through its legs' words, the verdict's masks by place in the lap:
    // StepMask); a dead load's the stop tracks as a self-loop's
    // (steady_dead_loads_out, from the lap's steps).
    bool ring_scalar_ok(const CycleLeg* legs, uint32_t k, LegsVerdict& x) const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < k; ++i) {
            for (uint32_t j = 0; j < i; ++j)
                if (legs[j].ops == legs[i].ops && !(ring_twice && j + k / 2u == i)) return false;
            for (uint32_t j = 0; j < legs[i].words; ++j)
                if (legs[i].ops[j].step != j) return false;
            n += legs[i].words;
        }
        if (n > k_lap_steps) return false;
        n = 0;
        StepMask starts = 0;
        for (uint32_t i = 0; i < k; ++i) {
            std::memcpy(static_cast<void*>(x.steps + n), legs[i].ops, legs[i].words * sizeof(InterpOp));
            starts |= StepMask{1} << n;
            n += legs[i].words;
        }
        for (uint32_t i = 0; i < n; ++i) x.steps[i].step = uint8_t(i);
        SteadyVerdict& c = x.sc;
        // (The kinds as the lap begins, which a stored run's stop part-way
        // gives its stores' registers back: steady_scalar_stop.)
        std::memcpy(c.kind, kind.data(), 32);
        if (!steady_scalar_kinds_ok(x.steps, n, c, true, true, false, false, starts)) return false;
        for (uint32_t j = 0; j < c.ns; ++j)
            if ((c.fixed_at >> c.store_at[j] & 1u) && ((c.wr & ~1u) >> x.steps[c.store_at[j]].rt & 1u))
                x.made_at[j] = uint8_t(ring_made_fixed(x.steps, c.store_at[j], c.wr, starts));
        if (ring_twice) ring_twice_forms(c, n);
        if (!ring_scalar_pays(x.steps, n, c)) {
            ++g_interp_block_stats.pgxp_ring_unpaid;
            return false;
        }
        c.stored = false;
        for (uint32_t j = 0; j < c.ns && !c.fixed; ++j) {
            const InterpOp& st = x.steps[c.store_at[j]];
            if (!((c.wr & ~1u) >> st.rt & 1u)) continue;
            // (An SB's too, of a kind with no scalar: its fallback may write the shadow out.)
            if (c.ka[c.store_at[j]] >= (st.kind == INTERP_OP_SB ? 4u : 8u)) return false;
            c.stored |= st.kind != INTERP_OP_SH;
        }
        c.ops = x.steps;
        c.n = n;
        c.misses = 0;
        c.shorts = c.short_skip = 0;
        c.fregs = 0;
        c.ok = c.scalar = true;
        x.scalar = true;
        x.begun = false;
        x.shift0 = c.shift0;
        x.wide = x.blank = 0;
        return true;
    }
    // Legs not in a ring, their steps one after another in the order of
    // legs[], taken as a ring's lap is (ring_scalar_ok), where each leg
    // alone is so taken from the same kinds with the same kinds at each of
    // its steps, its guards and keeps the lap's at its place in it: a leg
    // run whole leaves the kinds as it found them, so any leg may follow
    // any. (What a lap's verdict asks of the order its steps run in, known
    // values, wraps, once guards, dead loads, stores of the kinds it found
    // and loads or stores through a chain, it refuses.)
    bool legs_scalar_ok(const CycleLeg* legs, uint32_t k, LegsVerdict& x) const {
        // (Each leg alone first, which most laps refused are refused for:
        // a leg refused refuses other runs of legs through it at once.)
        uint32_t again = 0;
        for (uint32_t i = 0; i < k; ++i) {
            if (refusal_stands(leg_refusals, legs + i, 1)) return false;
            if (refusal_same(leg_refusals, refusal_in(leg_refusals, legs + i), legs + i, 1)) again |= 1u << i;
        }
        // (A leg refused before is asked again before the others: refused
        // again, as it mostly is, the rest need not be asked at all.)
        for (uint32_t m = again; m; m &= m - 1) {
            const uint32_t i = uint32_t(__builtin_ctz(m));
            if (!ring_scalar_ok(legs + i, 1, legs_scratch)) {
                refusal_note(leg_refusals, legs + i, 1, true);
                return false;
            }
        }
        // (What each leg's verdict alone gives the lap's is held to, by its
        // place in the lap: a lap too long for them the rule refuses.)
        struct Alone {
            StepMask guards, keeps;
            uint32_t held, wr;
        } alone[k_cycle_legs_max];
        uint8_t ka[k_lap_steps], kb[k_lap_steps], ke[k_lap_steps];
        for (uint32_t i = 0, off = 0; i < k; off += legs[i++].words) {
            const bool ok = ring_scalar_ok(legs + i, 1, legs_scratch);
            refusal_note(leg_refusals, legs + i, 1, !ok);
            if (!ok) return false;
            const SteadyVerdict& e = legs_scratch.sc;
            alone[i] = {e.guards, e.keeps, e.held, e.wr};
            if (const uint32_t w = legs[i].words; off + w <= k_lap_steps) {
                std::memcpy(ka + off, e.ka, w);
                std::memcpy(kb + off, e.kb, w);
                std::memcpy(ke + off, e.ke, w);
            }
        }
        if (!ring_scalar_ok(legs, k, x)) return false;
        x.scalar = false;
        const SteadyVerdict& c = x.sc;
        if (c.known_guards || c.known_regs || c.nwrap || c.nbase || c.lsome || c.once || c.dead_steps || c.stored ||
            c.ptrs)
            return false;
        for (uint32_t j = 0; j < c.nl; ++j)
            if (c.load_chain[j] != 0xFFu || (c.wr >> x.steps[c.load_at[j]].rs & 1u)) return false;
        for (uint32_t j = 0; j < c.ns; ++j)
            if (c.store_chain[j] != 0xFFu || ((c.wr >> x.steps[c.store_at[j]].rs & 1u) && !(c.moved >> j & 1u)))
                return false;
        for (uint32_t i = 0, off = 0; i < k; off += legs[i++].words) {
            const Alone& e = alone[i];
            const uint32_t w = legs[i].words;
            const StepMask m = w >= 64 ? ~StepMask(0) : (StepMask(1) << w) - 1u;
            if (((c.guards >> off ^ e.guards) & m) || ((c.keeps >> off ^ e.keeps) & m) || ((c.held ^ e.held) & e.wr) ||
                std::memcmp(c.ka + off, ka + off, w) || std::memcmp(c.kb + off, kb + off, w) ||
                std::memcmp(c.ke + off, ke + off, w))
                return false;
            x.leg_wr[i] = e.wr;
            x.leg_off[i] = off;
            // (A mixed register's scalar, kept by the last keep before the
            // stop: written in this leg alone, it is this leg's last run's.)
            for (uint32_t j = 0; j < i; ++j)
                if (x.leg_wr[j] & e.wr & c.mixed) return false;
        }
        x.scalar = true;
        return true;
    }
    static inline LegsVerdict legs_scratch;
    // Whether a ring's scalar lap spares more than its guards cost. Where
    // every step it leaves out (its loads and its steps that write a
    // register, guards aside) is of the empty kind, sources and result, the
    // tracked step costs little: a guard its run asks on every lap with the
    // whole test (no form, no range, neither known nor once:
    // steady_guard_fails) or a keep then costs about what three of those do.
    // Laps of a few such guards among steps of empty kinds came out dearer
    // steady than tracked. A guard the known bits answer as the run begins
    // asks nothing on a lap: its step is spared as those left out are.
    static bool ring_scalar_pays(const InterpOp* lap, uint32_t n, const SteadyVerdict& c) {
        const StepMask whole = c.guards & ~(c.known_guards | c.once | c.ranges);
        uint32_t dear = uint32_t(__builtin_popcountll(c.keeps)), spared = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = lap[i];
            if (c.known_guards >> i & 1u) {
                ++spared;
            } else if (c.guards >> i & 1u) {
                dear += (whole >> i & 1u) && !(c.gform[i] & 0x80u);
            } else if ((op.kind >= INTERP_OP_LB && op.kind <= INTERP_OP_LW) || op.pg != INTERP_PG_NONE) {
                // (ke: the step's result kind, 0xFF where it has none the lap reads.)
                if (c.ka[i] || c.kb[i] || (c.ke[i] != 0 && c.ke[i] != 0xFF)) return true;
                ++spared;
            }
        }
        return 3u * dear <= spared;
    }
    // The kinds a steady ring's lap leaves after its legs before `leg` and
    // the first `from` steps of that one.
    void ring_replay(const CycleLeg* legs, uint32_t leg, uint32_t from) {
        for (uint32_t i = 0; i < leg; ++i) steady_replay(legs[i].ops, legs[i].words);
        steady_replay(legs[leg].ops, from);
    }
    // Whether a run of a cycle's k legs, each a whole block, from the kinds
    // as they stand may track only its stores: a ring's lap from its first
    // leg (lap, ring_steady_ok), or else each leg (legs_kinds_ok).
    bool legs_steady_ok(const CycleLeg* legs, uint32_t k, bool lap) const {
        if (T == 0 || !Kelvane::g_pgxp_inline_ok || k > k_cycle_legs_max) return false;
        // (Slots by the guest address of the first leg, so that which
        // verdicts share one does not hang on where the host put them. A
        // ring's pairs of laps keep theirs apart: its single laps' refusals
        // stay where they are asked first. The slot is indexed into each
        // table, not into a choice of the two: the sanitizer build took
        // such a choice through a copy, and lost the verdicts made into it.)
        const uint32_t slot = uint32_t((legs[0].blk->phys >> 2) * 0x9E3779B97F4A7C15ull >> 60);
        LegsVerdict* const set = ring_twice ? legs_twice_verdicts[slot] : legs_verdicts[slot];
        const __m128i k0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data()));
        const __m128i k1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data() + 16));
        // The way used last first.
        LegsVerdict* at = set + (set[0].last ? 0 : 1);
        if (!legs_verdict_is(*at, legs, k, lap, k0, k1)) {
            at = set + (set[0].last ? 1 : 0);
            if (!legs_verdict_is(*at, legs, k, lap, k0, k1)) {
                at = legs_verdict_far(legs, k, lap, set);
                if (!at) return false;
            }
        }
        if (at < set + 2) set[0].last = at == set;
        LegsVerdict& x = *at;
        if (x.hrefused) {
            if (++x.hskip < (32u << x.htries)) return false;
            const uint8_t tries = x.htries;
            legs_verdict(legs, k, lap, x);
            kinds_keep(k0, k1, x.kind, x.care);
            refusal_note(legs_refusals, legs, k, x.hrefused);
            if (x.hrefused) x.htries = uint8_t(tries + (tries < 7u));
        }
        if (!x.ok || !steady_wide_ok(x.wide) || !steady_blank_ok(x.blank)) return false;
        legs_guards = false;
        if (x.scalar) return ring_scalar_begin(x);
        // A followed register begins of a kind its steps read inline.
        for (uint64_t m = x.fregs; m; m &= m - 1)
            if (kind[__builtin_ctzll(m)] >= k_kind_store) return false;
        // (Past eight short runs in a row, one ask in 32: legs_follow_ran.)
        if (x.fshorts >= 8 && x.fregs && (++x.fskip & 31u)) {
            ++g_interp_block_stats.pgxp_follow_shorts;
            return false;
        }
        // (A verdict whose loads give their words' kinds asks them out of
        // line: the others' runs, many and short, pay nothing for it. Where
        // its words hold other kinds run after run, past eight refused in a
        // row one ask in 32 is made: the asks cost more than its runs saved.
        // So too a verdict whose stores were kept, whose words often meet.)
        if (x.lkinds || x.kept) {
            if (x.lmisses >= 8 && (++x.lskip & 31u)) return false;
            const bool apart = x.lkinds ? legs_words_kinds_apart(legs, x) : legs_words_kept_apart(legs, x);
            x.lmisses = apart ? 0 : uint8_t(std::min(x.lmisses + 1, 8));
            if (!apart) return false;
        } else if (!legs_words_apart(legs, x)) {
            return false;
        }
        legs_follow = x.fregs != 0;
        if (legs_follow) {
            std::memcpy(follow_steps, x.follow, sizeof follow_steps);
            std::memcpy(legs_dwr, x.dwr, sizeof legs_dwr);
            std::memcpy(legs_dead, x.dead, sizeof legs_dead);
            legs_left = x.left;
            legs_dregs = x.dregs;
            if (x.dregs) ++g_interp_block_stats.pgxp_dead_runs;
            if (x.kdead) ++g_interp_block_stats.pgxp_kind_dead_runs;
            legs_writes = x.writes;
            legs_lkinds = x.lkinds;
            legs_cnt = &x;
            // (Only a source of halves and no scalar repays it: a pointer.)
            legs_adds = false;
            for (uint32_t m = x.adds; m; m &= m - 1) {
                const uint32_t r = uint32_t(__builtin_ctz(m)), c = kind[r];
                legs_adds |= c < k_kind_store && (c & 3u) && !(c & 4u) && !Kelvane::pgxp_is_16bit(g[r]);
            }
            if (x.lkinds) {
                std::memcpy(legs_lkind, x.lkind_at, sizeof legs_lkind);
                std::memcpy(legs_lcheck, x.lcheck, sizeof legs_lcheck);
                for (uint32_t i = 0; i < x.k; ++i)
                    if (x.lcheck[i]) {
                        ++g_interp_block_stats.pgxp_asked_loads;
                        break;
                    }
            }
        }
        legs_shift0 = x.shift0;
        legs_quiet = x.fixed && x.nf && !Kelvane::g_pgxp_ring.kept && Kelvane::g_pgxp_inline_store_ok &&
                     Kelvane::g_pgxp_inline_ok && legs_stores_apart(legs, x);
        return true;
    }
    // Whether the words a run of legs' loads reach are apart from those its
    // stores write (steady_words_apart), and with Kinds (out of line),
    // whether each load of a kind its word decides (LegsVerdict::lkind)
    // finds that kind there. (With Kinds no store is quiet: a store of the
    // empty shadow onto such a load's word would leave the load the kind
    // the verdict gave it.)
    template <bool Kinds = false>
    [[gnu::always_inline]] bool legs_words_apart(const CycleLeg* legs, const LegsVerdict& x) const {
        // (load_at, store_at: leg << 8 | step.)
        const auto op_at = [&](uint16_t a) -> const InterpOp& { return legs[a >> 8].ops[a & 0xFFu]; };
        return steady_words_apart<k_steady_words * k_cycle_legs_max, true>(
            x.nl, x.ns, [&](uint32_t i) -> const InterpOp& { return op_at(x.load_at[i]); },
            [&](uint32_t j) -> const InterpOp& { return op_at(x.store_at[j]); }, x.load_chain, x.store_chain, x.ptrs,
            Kinds ? 0u : x.quiet, 0u, x.parts, Kinds ? x.lkind : nullptr);
    }
    // Its last answer that held kept, as apart_keep keeps a self-loop's:
    // every address it asked is a base register's value or a pointer's
    // word's, plus an offset, and the shadow an address reaches stands until
    // a power-on. With those as they were, whatever ran since (a handler,
    // other runs, DMA), only what the words and shadows hold is asked again.
    // (No other store meets a load in an answer that held.)
    [[gnu::noinline]] bool legs_words_kinds_apart(const CycleLeg* legs, const LegsVerdict& x) const {
        const auto load = [&](uint32_t i) -> const InterpOp& {
            return legs[x.load_at[i] >> 8].ops[x.load_at[i] & 0xFFu];
        };
        if (kept_legs.at == &x && words_kept_hold<true>(kept_legs, x.ptrs)) {
            if (!words_kept_ask(kept_legs, x.nl, load, x.lkind, 0)) return false;
            ++g_interp_block_stats.pgxp_legs_kept;
            return true;
        }
        if (!legs_words_apart<true>(legs, x)) return false;
        words_keep(
            kept_legs, &x, x.nl, x.ns, load,
            [&](uint32_t j) -> const InterpOp& { return legs[x.store_at[j] >> 8].ops[x.store_at[j] & 0xFFu]; },
            x.load_chain, x.store_chain, x.ptrs, x.parts, [](uint32_t) { return 0u; },
            [](uint32_t, uint32_t) { return true; });
        return true;
    }
    [[gnu::noinline]] bool legs_words_kept_apart(const CycleLeg* legs, const LegsVerdict& x) const {
        return legs_words_apart(legs, x);
    }
    // A ring's scalar verdict's run, as steady_ok begins a self-loop's: the
    // words its loads reach and its stores write asked as they stand.
    // Runs refused as they begin, or runs that end soon after
    // (ring_runs_note), cost more than the tracked laps they stand for:
    // past eight in a row, one ask in 32 is made.
    [[gnu::noinline]] bool ring_scalar_begin(LegsVerdict& x) const {
        SteadyVerdict& c = x.sc;
        if (!c.ok) return false;
        if (c.shorts >= 8 && (++c.short_skip & 31u)) return false;
        if (!ring_scalar_start(x)) {
            c.shorts = uint8_t(std::min(c.shorts + 1, 8));
            return false;
        }
        // (A ring's runs tell their own: ring_runs_note.)
        if (c.fixed && !x.lap) c.shorts = 0;
        return true;
    }
    // A ring's guarded run just ended after `laps` laps (its verdict
    // steady_at's): one of `most` or fewer cost more than it saved (a
    // stored lap's, up to 16; a fixed one's start costs less, up to 2).
    void ring_runs_note(uint32_t laps, uint32_t most) const {
        if (SteadyVerdict* const v = steady_at) v->shorts = laps > most ? 0 : uint8_t(std::min(v->shorts + 1, 8));
    }
    bool ring_scalar_start(LegsVerdict& x) const {
        SteadyVerdict& c = x.sc;
        const InterpOp* const lap = x.steps;
        // (A lap's SH of a register its steps write takes the store forms'
        // gate the lap before found, which its steady run keeps: gates.)
        if (!c.fixed && !(gates & 2u)) return false;
        // (Asked again only past a run that stopped before a whole lap: a
        // run of whole laps left the values its guards held on.)
        if ((c.misses || !x.begun) && !ring_guards_ahead(lap, c, 2)) return false;
        if (c.nwrap && !ring_wraps_hold(lap, c)) return false;
        if (c.nbase && !ring_bases_hold(lap, c)) return false;
        if (c.lsome && !steady_same_words(lap, c)) return false;
        // (The shadows its stores reach, as the ask found them: ring_stores_apart's.)
        const PGXPValue* at[k_lap_words];
        // (Its pointers' stores that put back what the lap loaded: steady_same_stores.)
        uint32_t same = 0, match[k_lap_words];
        for (uint32_t m = c.back; m; m &= m - 1) same |= c.lmatch[__builtin_ctz(m)];
        if (same && !c.lasked)
            for (uint32_t i = 0; i < c.nl; ++i) match[i] = c.lmatch[i] & same;
        if (!steady_words_apart<k_lap_words>(
                c.nl, c.ns, [&](uint32_t i) -> const InterpOp& { return lap[c.load_at[i]]; },
                [&](uint32_t j) -> const InterpOp& { return lap[c.store_at[j]]; }, c.load_chain, c.store_chain, c.ptrs,
                0u, c.load_dead, 0u, c.lasked ? c.lkind : nullptr,
                c.lasked ? c.lmatch
                : same   ? match
                         : nullptr,
                at, c.back, nullptr, same))
            return false;
        x.begun = true;
        legs_guards = true;
        legs_follow = false;
        legs_quiet = false;
        const bool open =
            x.lap && c.ns && !Kelvane::g_pgxp_ring.kept && Kelvane::g_pgxp_inline_store_ok && Kelvane::g_pgxp_inline_ok;
        ring_quiet = open && c.fixed && ring_stores_apart(at, c);
        ring_quiet_at = open && c.fixed_at && ring_fixed_apart(at, x) ? c.fixed_at : 0u;
        if (!x.lap) {
            std::memcpy(legs_scalar_wr, x.leg_wr, sizeof legs_scalar_wr);
            std::memcpy(legs_scalar_off, x.leg_off, sizeof legs_scalar_off);
            legs_scalar_k = x.k;
        }
        legs_shift0 = c.shift0;
        steady_at = &c;
        ring_lap = lap;
        return true;
    }
    // Whether the guards of a ring's scalar verdict hold on its next laps
    // from the registers (and the loads' words) as they stand: a count
    // whose kinds turn within a lap or two (a shift register's) would stop
    // each run a leg or two in, and such stops left the links in another
    // order than the tracked laps do, which cost a program its legs' runs.
    // (The laps' stores go to an overlay of the words they write, which
    // their loads read first: a count kept in a word moves each lap.)
    bool ring_guards_ahead(const InterpOp* lap, const SteadyVerdict& c, uint32_t laps) const {
        uint32_t v[32];
        std::memcpy(v, g, sizeof v);
        uint32_t wa[k_lap_words], wv[k_lap_words], nw = 0;
        const auto word = [&](uint32_t addr, uint32_t& x) {
            for (uint32_t j = 0; j < nw; ++j)
                if (wa[j] == (addr & ~3u)) return x = wv[j], true;
            return word_at(addr & ~3u, x);
        };
        for (uint32_t l = 0; l < laps; ++l)
            for (uint32_t i = 0; i < c.n; ++i) {
                const InterpOp& op = lap[i];
                const uint8_t k = op.kind;
                if (k == INTERP_OP_LW || half_load(op) || byte_load(op)) {
                    const uint32_t addr = v[op.rs] + op.imm;
                    uint32_t x;
                    const uint32_t sh = (addr & 3u) * 8u;
                    if (!word(addr, x) || (k == INTERP_OP_LW && (addr & 3u)) || (half_load(op) && (addr & 1u)))
                        v[op.rt] = 0;
                    else if (k == INTERP_OP_LW)
                        v[op.rt] = x;
                    else if (half_load(op))
                        v[op.rt] = k == INTERP_OP_LH ? uint32_t(int32_t(int16_t(x >> sh))) : x >> sh & 0xFFFFu;
                    else
                        v[op.rt] = k == INTERP_OP_LB ? uint32_t(int32_t(int8_t(x >> sh))) : x >> sh & 0xFFu;
                    v[0] = 0;
                    continue;
                }
                if (k == INTERP_OP_SW || k == INTERP_OP_SH || k == INTERP_OP_SB) {
                    const uint32_t addr = v[op.rs] + op.imm, sh = (addr & 3u) * 8u;
                    const uint32_t m = k == INTERP_OP_SW ? ~0u : (k == INTERP_OP_SH ? 0xFFFFu : 0xFFu) << sh;
                    uint32_t x;
                    if (!word(addr, x)) continue;
                    uint32_t j = 0;
                    while (j < nw && wa[j] != (addr & ~3u)) ++j;
                    if (j == nw) {
                        if (nw == k_lap_words) continue;
                        wa[nw++] = addr & ~3u;
                    }
                    wv[j] = (x & ~m) | (v[op.rt] << sh & m);
                    continue;
                }
                if (k < INTERP_OP_SLL || k > INTERP_OP_LUI || op.pg == INTERP_PG_NONE) continue;
                const uint32_t a = v[op.rs], b = v[op.rt], x = steady_value(op, a, b);
                if ((c.guards >> i & 1u) && !steady_guard_holds(c, i, op, a, b, x)) return false;
                // (A shift of 0 stops the run as a guard does: steady_stops, shift0 set.)
                if (T == 2 && c.shift0 && op.pg == INTERP_PG_ARITH && k <= INTERP_OP_SRA && b == 0) return false;
                v[op.pdst] = x;
                v[0] = 0;
            }
        return true;
    }
    // Whether each base a ring's lap reads before its lap writes it holds
    // the value the lap's last write of it, an LW, would leave (wraps):
    // that word is one no store of the lap reaches (ptrs).
    bool ring_wraps_hold(const InterpOp* lap, const SteadyVerdict& c) const {
        uint32_t val[k_lap_words];
        for (uint32_t i = 0; i < c.nl; ++i) {
            const InterpOp& ld = lap[c.load_at[i]];
            const uint32_t addr = chain_addr(ld, c.load_chain[i], val);
            if (!(ld.kind == INTERP_OP_LW ? word_at(addr, val[i]) : half_at(ld, addr, val[i]))) val[i] = ~g[ld.rt];
        }
        for (uint32_t x = 0; x < c.nwrap; ++x)
            if (g[c.wrap_reg[x]] != val[c.wrap_load[x]]) return false;
        return true;
    }
    // The same for a base whose last write is an ADDIU of a register no
    // step writes (bases): its sum as the registers stand.
    bool ring_bases_hold(const InterpOp* lap, const SteadyVerdict& c) const {
        for (uint32_t x = 0; x < c.nbase; ++x) {
            const InterpOp& op = lap[c.base_at[x]];
            if (g[c.base_reg[x]] != g[op.rs] + op.imm) return false;
        }
        return true;
    }
    // Whether no two stores of a ring's scalar verdict (its stores fixed:
    // the same value from the same shadow at the same address on every
    // lap) write one word, their bases as they stand (or through the loads
    // of their chains): a lap's store then leaves its word's shadow as the
    // lap before left it, wherever the run stops. (at: the shadows its
    // stores reach, which steady_words_apart found as the run begins. The
    // two that met as a run last began are asked first: stores through
    // one base meet run after run, most often late in the lap.)
    static bool ring_stores_apart(const PGXPValue* const* at, SteadyVerdict& c) {
        if (c.met[0] != c.met[1] && c.met[1] < c.ns && at[c.met[0]] == at[c.met[1]]) return false;
        for (uint32_t j = 0; j < c.ns; ++j) {
            if (!at[j]) return false;
            for (uint32_t x = 0; x < j; ++x)
                if (at[x] == at[j]) {
                    c.met[0] = uint8_t(x);
                    c.met[1] = uint8_t(j);
                    return false;
                }
        }
        return true;
    }
    // ring_stores_apart for the fixed stores alone (ring_quiet_at): none
    // meets another store's word but its like, the same store of the same
    // value from the same write (a doubled lap's twin), of one kind. The
    // others may meet: their shadows are written each lap anyway.
    static bool ring_fixed_apart(const PGXPValue* const* at, const LegsVerdict& v) {
        const SteadyVerdict& c = v.sc;
        const InterpOp* const lap = v.steps;
        for (uint32_t j = 0; j < c.ns; ++j) {
            if (!at[j]) return false;
            const uint32_t sj = c.store_at[j];
            for (uint32_t x = 0; x < j; ++x) {
                if (at[x] != at[j]) continue;
                const uint32_t sx = c.store_at[x];
                const bool fj = c.fixed_at >> sj & 1u, fx = c.fixed_at >> sx & 1u;
                if (!fj && !fx) continue;
                if (!fj || !fx || lap[sj].word != lap[sx].word) return false;
                if ((c.wr & ~1u) >> lap[sj].rt & 1u)
                    if (lap[v.made_at[j]].word != lap[v.made_at[x]].word || c.ka[sj] != c.ka[sx]) return false;
            }
        }
        return true;
    }
    // Whether no two of a verdict's fixed stores write one word unless both
    // are the same store of the same register at the same address: the
    // shadow each word holds once every leg has run whole is then the one
    // its stores write, whatever the order the legs run in.
    bool legs_stores_apart(const CycleLeg* legs, const LegsVerdict& x) const {
        const PGXPValue* at[k_steady_words];
        uint32_t addr[k_steady_words];
        for (uint32_t i = 0; i < x.nf; ++i) {
            const InterpOp& op = legs[x.fixed_at[i] >> 8].ops[x.fixed_at[i] & 0xFFu];
            addr[i] = g[op.rs] + op.imm;
            at[i] = Kelvane::pgxp_ptr(addr[i]);
            if (!at[i]) return false;
            for (uint32_t j = 0; j < i; ++j) {
                if (at[j] != at[i]) continue;
                const InterpOp& other = legs[x.fixed_at[j] >> 8].ops[x.fixed_at[j] & 0xFFu];
                if (other.kind != op.kind || other.rt != op.rt || addr[j] != addr[i]) return false;
            }
        }
        return true;
    }
    // Whether x is the verdict on these legs for the kinds k0, k1.
    [[gnu::always_inline]] static bool legs_verdict_is(const LegsVerdict& x, const CycleLeg* legs, uint32_t k, bool lap,
                                                       __m128i k0, __m128i k1) {
        if (x.ops[0] != legs[0].ops || x.k != k || x.lap != lap || x.builds != g_interp_block_builds) return false;
        for (uint32_t i = 0; i < k; ++i)
            if (x.ops[i] != legs[i].ops || x.words[i] != legs[i].words) return false;
        return kinds_match(k0, k1, x.kind, x.care);
    }
    // legs_steady_ok's verdict found in a far way of `set`, or made afresh
    // in the near way not used last, the one there kept in a far way (null:
    // a refusal kept for the legs stands).
    [[gnu::noinline]] LegsVerdict* legs_verdict_far(const CycleLeg* legs, uint32_t k, bool lap,
                                                    LegsVerdict* set) const {
        const __m128i k0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data()));
        const __m128i k1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data() + 16));
        for (LegsVerdict* f = set + 2; f != set + 4; ++f)
            if (legs_verdict_is(*f, legs, k, lap, k0, k1)) return f;
        if (!lap && refusal_stands(legs_refusals, legs, k)) return nullptr;
        LegsVerdict* const at = set + (set[0].last ? 1 : 0);
        if (at->k) {
            LegsVerdict& f = set[2 + (set[0].far & 1u)];
            f = *at;
            // (A ring's scalar verdict runs the lap's steps it holds.)
            if (f.sc.ops == at->steps) f.sc.ops = f.steps;
            ++set[0].far;
        }
        legs_verdict(legs, k, lap, *at);
        kinds_keep(k0, k1, at->kind, at->care);
        if (!lap) {
            const uint8_t tries = refusal_note(legs_refusals, legs, k, at->hrefused);
            if (at->hrefused) at->htries = tries;
        }
        return at;
    }
    // legs_steady_ok's verdict made afresh into x (its kinds aside).
    void legs_verdict(const CycleLeg* legs, uint32_t k, bool lap, LegsVerdict& x) const {
        // (A verdict made anew, or one moved to a far way, is not the answer kept.)
        kept_legs.at = nullptr;
        ++g_interp_block_stats.pgxp_legs_verdicts;
        x.k = k;
        x.lap = lap;
        x.builds = g_interp_block_builds;
        x.nl = x.ns = 0;
        x.ptrs = x.quiet = x.parts = 0;
        x.wide = x.blank = 0;
        x.fregs = 0;
        x.lkinds = false;
        std::memset(x.lcheck, 0, sizeof x.lcheck);
        x.adds = 0;
        x.dregs = 0;
        x.left = 0;
        x.kdead = false;
        std::memset(x.dwr, 0, sizeof x.dwr);
        std::memset(x.dead, 0, sizeof x.dead);
        x.lmisses = x.lskip = 0;
        x.fshorts = x.fskip = 0;
        x.flen = 0;
        x.hrefused = false;
        x.hskip = 0;
        x.kept = false;
        x.fixed = false;
        x.shift0 = false;
        x.scalar = false;
        x.writes = 0;
        for (uint32_t i = 0; i < k; ++i) x.writes |= regs_written(legs[i].ops, legs[i].words);
        // (never_kept: only an LUI or an ORI tracked, which a followed run of legs may hold.)
        bool never = false, never_kept = false, halves = false;
        for (uint32_t i = 0; i < k; ++i) {
            x.ops[i] = legs[i].ops;
            x.words[i] = legs[i].words;
            for (uint32_t j = 0; j < legs[i].words && !never_kept; ++j) {
                const InterpOp& op = legs[i].ops[j];
                if (!steady_never(op)) continue;
                never = true;
                // (A ring's half loads too: its scalar rule takes them, as
                // it takes those of legs not in a ring, halves.)
                const bool kept = op.pg == INTERP_PG_TRACK && (op.kind == INTERP_OP_LUI || op.kind == INTERP_OP_ORI);
                halves |= !kept && !lap && T == 2 && half_load(op);
                never_kept = !kept && !(T == 2 && half_load(op));
            }
        }
        std::memset(x.care, 0, 32);
        x.ok = false;
        if (never_kept) return;
        if (halves) {
            // (The kinds it cares for only where it holds: most such legs are refused.)
            x.ok = legs_scalar_ok(legs, k, x);
            x.hrefused = !x.ok;
            for (uint32_t i = 0; i < k && x.ok; ++i) {
                alignas(16) uint8_t care[32];
                steady_care(legs[i].ops, legs[i].words, care);
                for (uint32_t r = 0; r < 32; ++r) x.care[r] |= care[r];
            }
            return;
        }
        for (uint32_t i = 0; i < k; ++i) {
            alignas(16) uint8_t care[32];
            steady_care(legs[i].ops, legs[i].words, care);
            for (uint32_t r = 0; r < 32; ++r) x.care[r] |= care[r];
        }
        if (!never)
            x.ok = lap ? ring_steady_ok(legs, k, x) : legs_kinds_ok(legs, k, x);
        else if (lap && T == 2)
            x.ok = ring_scalar_ok(legs, k, x);  // (the scalar rule takes an LUI, an ORI and half loads)
        if (!x.ok && !lap && T == 2) legs_follow_verdict(legs, k, x);
    }
    // legs_verdict's second try on legs not in a ring, where the kinds of
    // their steps refuse them: with the registers of kinds their values
    // decide followed (legs_follow_regs), whose kinds its verdict then never
    // reads (care). (A ring's laps that followed them, tried, came out dearer
    // than its laps tracked whole: a loop split by a branch never taken; so
    // did followed legs under geometry alone, which tracks few of their steps.)
    void legs_follow_verdict(const CycleLeg* legs, uint32_t k, LegsVerdict& x) const {
        uint64_t w = 0;
        for (uint32_t i = 0; i < k; ++i) {
            // (A leg's steps by bit of a word: follow_steps.)
            if (legs[i].words > 32u) return;
            w |= steady_writes(legs[i].ops, legs[i].words);
        }
        // (A register such a load writes is followed: its kind where no step reads it may be either.)
        std::memset(x.lkind_at, 0, sizeof x.lkind_at);
        std::memset(x.lcheck, 0, sizeof x.lcheck);
        uint64_t loaded = 0;
        x.lkinds = legs_load_kinds(legs, k, w, x, loaded);
        const uint64_t f = legs_follow_regs(legs, k, w, loaded);
        if (!f) return;
        x.nl = x.ns = 0;
        x.ptrs = x.quiet = x.parts = 0;
        x.wide = x.blank = 0;
        std::memset(x.follow, 0, sizeof x.follow);
        // (A store of the empty shadow would leave a load of a word's kind
        // the wrong one: with such loads every store is kept by address.
        // Not so one whose pass asks its word's kind: it stops there.)
        bool kept_loads = false;
        for (uint32_t i = 0; i < k; ++i)
            for (uint32_t j = 0; j < legs[i].words; ++j)
                kept_loads |= x.lkind_at[i][j] != 0 && !(x.lkind_at[i][j] & k_lkind_asked);
        x.ok = legs_kinds_ok(legs, k, x, f, kept_loads);
        x.shift0 = true;
        if (!x.ok) return;
        if (x.lkinds) {
            // (By load: its leg's kind at the step; the steps' replay left to the run's own notes.)
            x.lkinds = false;
            for (uint32_t j = 0; j < x.nl; ++j) {
                x.lkind[j] = x.lkind_at[x.load_at[j] >> 8][x.load_at[j] & 0xFFu];
                x.lkinds |= x.lkind[j] != 0;
            }
            for (uint32_t i = 0; i < k; ++i)
                for (uint32_t j = 0; j < legs[i].words; ++j) {
                    if (!x.lkind_at[i][j]) continue;
                    x.follow[i] |= 1u << j;
                    if (x.lkind_at[i][j] & k_lkind_asked) {
                        x.lkind_at[i][j] &= uint8_t(~k_lkind_asked);
                        x.lcheck[i] |= 1u << j;
                        x.lkinds = true;
                    }
                }
        }
        x.fregs = f;
        for (uint64_t m = f; m; m &= m - 1) x.care[__builtin_ctzll(m)] = 0;
        legs_dead_steps(legs, k, x);
        if (!x.dregs) legs_kind_dead_steps(legs, k, x);
        // (A source its leg writes before the ADDIU is no pointer it steps:
        // its kind as the run begins says nothing of the kind the step meets.)
        for (uint32_t i = 0; i < k; ++i)
            for (uint32_t m = x.follow[i]; m; m &= m - 1) {
                const uint32_t j = uint32_t(__builtin_ctz(m));
                const InterpOp& op = legs[i].ops[j];
                if ((interp_bare_paired(op.bare) ? interp_bare_pair_own(op.bare) : op.bare) / 4u == INTERP_OP_ADDIU &&
                    !(steady_writes(legs[i].ops, j) >> op.rs & 1u))
                    x.adds |= 1u << op.rs;
            }
        legs_count_steps(legs, k, x);
    }
    // A leg's count: a register whose only writers in the leg are a
    // followed ADDIU of it onto itself and, later, a followed ANDI of it
    // onto itself by a low mask. Once the ANDI has left it of kind 3 (so
    // at most the mask), the leg's next pass (no other writer between)
    // meets it so at the ADDIU: a sum of at most the mask then has kind 7
    // (both halves of a 16-bit value, not carried, and its scalar), and
    // the ANDI after it keeps every bit, kind 3 again. The run asks only
    // the sum's value against the mask (bare's cnt_next). A transfer to
    // another leg drops the arm: only a leg that goes on to itself meets
    // its count armed, so only such a leg's count is taken.
    void legs_count_steps(const CycleLeg* legs, uint32_t k, LegsVerdict& x) const {
        x.cnt_add = x.cnt_and = nullptr;
        // (A count found in a leg that does not.)
        bool passed = false;
        for (uint32_t i = 0; i < k; ++i) {
            const InterpOp* const ops = legs[i].ops;
            const bool self = legs[i].nx[0] == i || legs[i].nx[1] == i;
            for (uint32_t j2 = 0; j2 < legs[i].words; ++j2) {
                const InterpOp& n = ops[j2];
                const uint32_t m = n.word & 0xFFFFu;
                if (n.kind != INTERP_OP_ANDI || n.pg != INTERP_PG_TRACK || n.rs != n.pdst || n.pdst == 0 ||
                    (m & (m + 1u)) || !m || !(x.follow[i] >> j2 & 1u))
                    continue;
                const uint32_t r = n.pdst;
                uint32_t add = 0xFFFF, others = 0;
                for (uint32_t j = 0; j < legs[i].words; ++j) {
                    if (j == j2 || !(regs_written(ops + j, 1) >> r & 1u)) continue;
                    const InterpOp& op = ops[j];
                    if (j < j2 && add == 0xFFFF && op.kind == INTERP_OP_ADDIU && op.pg == INTERP_PG_ARITH &&
                        op.rs == r && op.pdst == r && op.imm != 0 && (x.follow[i] >> j & 1u))
                        add = j;
                    else
                        ++others;
                }
                if (add == 0xFFFF || others) continue;
                if (!self) {
                    passed = true;
                    break;
                }
                if (passed) ++g_interp_block_stats.pgxp_count_selfs;
                x.cnt_add = ops + add;
                x.cnt_and = ops + j2;
                x.cnt_mask = m;
                return;
            }
        }
    }
    // A followed verdict's registers dead at every leg's entry (dregs): each
    // leg writes one before any step but a branch (which reads only its
    // value) reads it, only steps into such registers read their kinds (no
    // store, no other step), and a step into one reads its other sources as
    // they stand as its leg ends (none a later step of the leg writes), a
    // load into one no step reads. Within
    // a leg only the steps whose kinds reach the leg's end through such
    // steps (each such register's last write, and back from there) need
    // theirs: the others (dead) run their values alone, and a stop inside
    // the leg makes their kinds again (legs_dead_out).
    void legs_dead_steps(const CycleLeg* legs, uint32_t k, LegsVerdict& x) const {
        const auto reg = [](const InterpOp& op) {
            const uint8_t kk = op.kind;
            return kk >= INTERP_OP_SLL && kk <= INTERP_OP_LUI && kk != INTERP_OP_ADDIU_BIAS &&
                   kk != INTERP_OP_SLTI_SITE && kk != INTERP_OP_ALU_SITE && op.pg != INTERP_PG_NONE;
        };
        const auto load = [](const InterpOp& op) { return op.kind >= INTERP_OP_LB && op.kind <= INTERP_OP_LW; };
        const auto reads = [&](const InterpOp& op) -> uint32_t {
            if (reg(op)) return steady_value_sources(op);
            if (load(op)) return 1u << op.rs;
            return 1u << op.rs | 1u << op.rt;
        };
        const auto writes = [&](const InterpOp& op) -> uint32_t {
            const uint8_t kk = op.kind;
            if (reg(op)) return 1u << op.pdst;
            if (load(op)) return 1u << op.rt;
            if ((kk >= INTERP_OP_SB && kk <= INTERP_OP_SW) || (kk >= INTERP_OP_BEQ && kk <= INTERP_OP_BGEZ)) return 0;
            return 1u << op.rt | 1u << op.rd | 1u << op.pdst | 1u << 31;
        };
        const auto branch = [](const InterpOp& op) {
            return (op.kind >= INTERP_OP_BEQ && op.kind <= INTERP_OP_BGEZ) || op.kind == INTERP_OP_J;
        };
        uint32_t d = uint32_t(x.fregs) & ~1u;
        for (uint32_t i = 0; i < k; ++i)
            for (uint32_t j = 0; j < legs[i].words; ++j)
                if (legs[i].ops[j].step != j) return;
        for (bool moved = true; moved && d;) {
            uint32_t bad = 0;
            for (uint32_t i = 0; i < k; ++i) {
                const InterpOp* const ops = legs[i].ops;
                const uint32_t n = legs[i].words;
                uint32_t w = 0;
                for (uint32_t j = 0; j < n; ++j) {
                    const InterpOp& op = ops[j];
                    const uint32_t r = reads(op) & ~1u, wr = writes(op) & ~1u;
                    if (!branch(op)) bad |= r & ~w;
                    if (reg(op) && (wr & d)) {
                        // (Its other sources as the leg ends: none written past it.)
                        uint32_t later = 0;
                        for (uint32_t y = j + 1; y < n; ++y) later |= writes(ops[y]);
                        if ((r & ~d & later) || !(x.follow[i] >> j & 1u)) bad |= wr;
                    } else if (reg(op) || (load(op) && !(wr & d))) {
                        bad |= r;
                    } else if (load(op)) {
                        // (A load into one: its value read by no step before the next write.)
                        for (uint32_t y = j + 1; y < n; ++y) {
                            if (reads(ops[y]) & wr) bad |= wr;
                            if (writes(ops[y]) & wr) break;
                        }
                    } else if (!branch(op)) {
                        bad |= r | wr;
                    }
                    w |= wr;
                }
            }
            moved = (d & bad) != 0;
            d &= ~bad;
        }
        if (!d) return;
        // Where each leg writes all of them or none, every step into one may
        // run its value alone: the stop replays the last leg that wrote them
        // on the values and kinds that leg left (legs_left_out).
        // (Each leg that leaves them keeps the registers' values and kinds as
        // it ends: where the steps that then run their values alone are
        // fewer than four such legs' worth, the keeping costs more.)
        bool left = true;
        uint32_t freed = 0;
        for (uint32_t i = 0; i < k && left; ++i) {
            uint32_t wr = 0;
            for (uint32_t j = 0; j < legs[i].words; ++j) {
                const uint32_t w = writes(legs[i].ops[j]) & d;
                wr |= w;
                freed += w && reg(legs[i].ops[j]);
            }
            left = wr == 0 || wr == d;
            if (wr) x.left |= 1u << i;
        }
        if (!left || freed < 4u * uint32_t(__builtin_popcount(x.left))) {
            left = false;
            x.left = 0;
        }
        bool any = false;
        for (uint32_t i = 0; i < k; ++i) {
            uint32_t live = d;
            for (uint32_t j = legs[i].words; j-- > 0;) {
                const InterpOp& op = legs[i].ops[j];
                const uint32_t wr = writes(op) & d;
                if (!wr) continue;
                x.dwr[i] |= 1u << j;
                if ((live & wr) && !left) {
                    live = (live & ~wr) | (reads(op) & d);
                } else if (reg(op)) {
                    x.dead[i] |= 1u << j;
                    x.follow[i] &= ~(1u << j);
                    any = true;
                }
            }
        }
        if (any) {
            x.dregs = d;
        } else {
            x.left = 0;
            std::memset(x.dwr, 0, sizeof x.dwr);
            std::memset(x.dead, 0, sizeof x.dead);
        }
    }
    // Of a leg's steps into registers with steps whose kinds nothing reads
    // (rep; dead: those steps), the ones a stop before step s replays: each
    // register's whose last step before s is such a step, all its steps
    // before s.
    static uint32_t kind_dead_replayed(const InterpOp* ops, uint32_t s, uint32_t rep, uint32_t dead) {
        const uint32_t below = s >= 32u ? ~0u : (1u << s) - 1u;
        uint32_t out = 0, seen = 0;
        for (uint32_t m = rep & below; m;) {
            const uint32_t j = 31u - uint32_t(__builtin_clz(m));
            m &= ~(1u << j);
            const uint32_t r = ops[j].pdst;
            if (seen >> r & 1u) continue;
            seen |= 1u << r;
            if (!(dead >> j & 1u)) continue;
            for (uint32_t y = rep & below; y; y &= y - 1)
                if (ops[__builtin_ctz(y)].pdst == r) out |= 1u << __builtin_ctz(y);
        }
        return out;
    }
    // A followed verdict's steps whose kinds nothing reads (with no registers
    // dead at every leg's entry): within a leg, a followed step into a
    // register a later step of the leg writes again, no step between or that
    // one reading its kind (a branch or a plain step, SLT's kin, reads values
    // alone; the kinds as a leg ends are all kept). Such steps run their
    // values alone; a stop between one and the write that ends it makes its
    // kind again (legs_dead_out) from every step into its register before
    // the stop, each on the values it read: those the steps it replays
    // before wrote, else registers no step between it and the stop writes.
    void legs_kind_dead_steps(const CycleLeg* legs, uint32_t k, LegsVerdict& x) const {
        const auto reg = [](const InterpOp& op) {
            const uint8_t kk = op.kind;
            return kk >= INTERP_OP_SLL && kk <= INTERP_OP_LUI && kk != INTERP_OP_ADDIU_BIAS &&
                   kk != INTERP_OP_SLTI_SITE && kk != INTERP_OP_ALU_SITE && op.pg != INTERP_PG_NONE;
        };
        const auto load = [](const InterpOp& op) { return op.kind >= INTERP_OP_LB && op.kind <= INTERP_OP_LW; };
        const auto store = [](const InterpOp& op) { return op.kind >= INTERP_OP_SB && op.kind <= INTERP_OP_SW; };
        const auto branch = [](const InterpOp& op) {
            return (op.kind >= INTERP_OP_BEQ && op.kind <= INTERP_OP_BGEZ) || op.kind == INTERP_OP_J;
        };
        const auto writes = [&](const InterpOp& op) -> uint32_t {
            if (reg(op)) return (1u << op.pdst) & ~1u;
            if (load(op)) return (1u << op.rt) & ~1u;
            return 0;
        };
        for (uint32_t i = 0; i < k; ++i) {
            const InterpOp* const ops = legs[i].ops;
            const uint32_t n = legs[i].words;
            // Registers some step writes other than a followed register step: never dead.
            uint32_t bad = 0;
            bool plain_leg = true;
            for (uint32_t j = 0; j < n && plain_leg; ++j) {
                const InterpOp& op = ops[j];
                plain_leg = op.step == j && (reg(op) || load(op) || store(op) || branch(op));
                if (!reg(op) || !(x.follow[i] >> j & 1u)) bad |= writes(op);
            }
            if (!plain_leg) continue;
            for (;;) {
                uint32_t live = ~0u, dead = 0;
                for (uint32_t j = n; j-- > 0;) {
                    const InterpOp& op = ops[j];
                    if (reg(op)) {
                        const uint32_t w = writes(op);
                        if (w && !(live & w) && !(bad & w)) {
                            dead |= 1u << j;
                            continue;
                        }
                        live &= ~w;
                        if (op.pg != INTERP_PG_PLAIN) live |= steady_value_sources(op);
                    } else if (load(op)) {
                        live = (live & ~writes(op)) | 1u << op.rs;
                    } else if (store(op)) {
                        live |= 1u << op.rs | 1u << op.rt;
                    }
                }
                if (!dead) break;
                uint32_t regs = 0, rep = 0, fail = 0;
                for (uint32_t m = dead; m; m &= m - 1) regs |= writes(ops[__builtin_ctz(m)]);
                for (uint32_t j = 0; j < n; ++j)
                    if (writes(ops[j]) & regs) rep |= 1u << j;
                // Each stop's replay reads a value a step read: one a step it
                // replays before wrote, else one no step since has written.
                for (uint32_t st = 1; st <= n; ++st) {
                    const uint32_t at = kind_dead_replayed(ops, st, rep, dead);
                    for (uint32_t m = at; m; m &= m - 1) {
                        const uint32_t j = uint32_t(__builtin_ctz(m));
                        for (uint32_t src = steady_value_sources(ops[j]) & ~1u; src; src &= src - 1) {
                            const uint32_t r = 1u << __builtin_ctz(src);
                            uint32_t y = j;
                            while (y > 0 && !(writes(ops[y - 1]) & r)) --y;
                            if (y > 0 && (at >> (y - 1) & 1u)) continue;
                            for (y = j; y < st; ++y)
                                if (writes(ops[y]) & r) fail |= writes(ops[j]);
                        }
                    }
                }
                if (!fail) {
                    x.dwr[i] = rep;
                    x.dead[i] = dead;
                    x.follow[i] &= ~dead;
                    x.kdead = true;
                    break;
                }
                bad |= fail;
            }
        }
    }
    // A followed run of legs' stop before step s of leg `leg`: the kinds of
    // its registers dead at every leg's entry as the leg's steps before s
    // leave them, each step into one tracked again in turn on the values
    // it met (those of the others as they stand: legs_dead_steps).
    // from: the values the leg ended with (else the registers').
    [[gnu::noinline]] void legs_dead_out(const InterpOp* ops, uint32_t s, uint32_t leg,
                                         const uint32_t* from = nullptr) {
        ++g_interp_block_stats.pgxp_dead_outs;
        uint32_t v[32];
        std::memcpy(v, from ? from : g, sizeof v);
        uint32_t* const regs = g;
        g = v;
        uint32_t at = legs_dwr[leg] & uint32_t((uint64_t(1) << s) - 1u);
        // (No registers dead at every leg's entry: steps whose kinds nothing reads, legs_kind_dead_steps.)
        if (!legs_dregs) at = kind_dead_replayed(ops, s, at, legs_dead[leg]);
        for (uint32_t m = at; m; m &= m - 1) {
            const InterpOp& op = ops[__builtin_ctz(m)];
            const uint8_t k = op.kind;
            if (k >= INTERP_OP_LB && k <= INTERP_OP_LW) {
                note_r(op.rt, legs_lkinds ? legs_lkind[leg][op.step & 31u] : 0u);
                continue;
            }
            const uint32_t a = v[op.rs], b = v[op.rt];
            const uint32_t x = steady_value(op, a, b);
            track_pre(op);
            v[op.pdst] = x;
            v[0] = 0;
            track_post(op, a, k >= INTERP_OP_ADDIU && k <= INTERP_OP_LUI ? 0u : b);
        }
        g = regs;
    }
    // A run of legs' stop that left its registers dead at every leg's entry
    // to it (legs_left): their kinds as the last leg that wrote them left
    // them, its steps into them replayed on the values and kinds it ended
    // with (none of their other sources is written later in the leg), the
    // other registers' kinds as they stand.
    [[gnu::noinline]] void legs_left_out(const CycleLeg* legs) {
        ++g_interp_block_stats.pgxp_left_runs;
        const std::array<uint8_t, 32> k0 = kind;
        kind = left_k;
        legs_dead_out(legs[left_at].ops, legs[left_at].words, left_at, left_g);
        for (uint32_t r = 0; r < 32; ++r)
            if (!(legs_dregs >> r & 1u)) kind[r] = k0[r];
    }
    // A followed verdict's word loads whose base no leg writes and whose
    // word holds a kind of halves alone (no scalar) as the words stand: each
    // gives its register that kind (lkind_at, by leg and step), asked as
    // each run begins. Whether any does.
    // So too a word load whose base a leg writes (a pointer stepped through
    // an array), of the kind its word holds as the base stands now: its
    // word moves from pass to pass, so each pass asks that kind as the load
    // runs, and a word of another kind stops the run before it
    // (k_lkind_asked in lkind_at, LegsVerdict::lcheck).
    bool legs_load_kinds(const CycleLeg* legs, uint32_t k, uint64_t w, LegsVerdict& x, uint64_t& regs) const {
        bool any = false;
        for (uint32_t i = 0; i < k; ++i)
            for (uint32_t j = 0; j < legs[i].words; ++j) {
                const InterpOp& op = legs[i].ops[j];
                if (op.kind != INTERP_OP_LW || op.rt == 0) continue;
                const uint32_t addr = g[op.rs] + op.imm;
                const PGXPValue* e;
                if (steady_load_at(addr, e)) continue;
                const int c = word_kind(addr);
                if (c <= 0 || c >= 4) continue;
                x.lkind_at[i][j] = uint8_t(c | ((w >> op.rs & 1u) ? k_lkind_asked : 0u));
                regs |= bit(op.rt);
                any = true;
            }
        return any;
    }
    // legs_steady_ok's verdict from the kinds, legs not in a ring: each leg,
    // taken as steady_ok takes a self-loop's pass with every leg's writes
    // for its own, leaves the kinds as they found them, so that any leg may
    // follow any other, and no store of a leg reaches a word a leg loads
    // (asked on each run); a leg that stops part-way replays its own steps
    // alone (steady_replay).
    bool legs_kinds_ok(const CycleLeg* legs, uint32_t k, LegsVerdict& x, uint64_t follow = 0,
                       bool keep_all = false) const {
        uint64_t w = 0;
        for (uint32_t i = 0; i < k; ++i) w |= steady_writes(legs[i].ops, legs[i].words);
        SteadyVerdict c;
        bool unknown = false, lost = false, any_lost = false;
        x.fixed = true;
        x.nf = 0;
        for (uint32_t i = 0; i < k; ++i) {
            const CycleLeg& lg = legs[i];
            bool u = false;
            if (!steady_kinds_ok(lg.ops, lg.words, c, w, &u, true, false, follow, x.follow + i, 0, false,
                                 follow && x.lkinds ? x.lkind_at[i] : nullptr, keep_all))
                return false;
            unknown |= u;
            lost |= c.lost || c.left;
            any_lost |= c.lost;
            legs_words_keep(x, c, nullptr, i);
            x.wide |= c.wide;
            x.blank |= c.blank;
            x.fixed = x.fixed && c.fixed;
            x.shift0 |= c.shift0;
            for (uint32_t j = 0; j < lg.words && x.fixed; ++j) {
                const uint8_t kd = lg.ops[j].kind;
                if (kd != INTERP_OP_SW && kd != INTERP_OP_SH && kd != INTERP_OP_SB) continue;
                if (x.nf == k_steady_words) x.fixed = false;
                else x.fixed_at[x.nf++] = uint16_t(i << 8 | j);
            }
        }
        // (A leg's loaded base's word is kept from every leg's stores.)
        // A leg's stores left out where no base of its own is a loaded
        // value are kept after all where another leg's is.
        if (x.ptrs && lost && !keep_all && !any_lost) {
            x.nl = x.ns = 0;
            x.ptrs = x.quiet = x.parts = 0;
            x.wide = x.blank = 0;
            if (follow) std::memset(x.follow, 0, sizeof x.follow);
            x.kept = legs_kinds_ok(legs, k, x, follow, true);
            return x.kept;
        }
        return !(x.nl && unknown) && !(x.ptrs && lost);
    }
    // A verdict's loads and stores (c's, of leg `leg`, or of a lap: at, by
    // step) put after those x holds, their chains moved with them.
    static void legs_words_keep(LegsVerdict& x, const SteadyVerdict& c, const uint16_t* at, uint32_t leg) {
        const uint32_t l0 = x.nl, s0 = x.ns;
        const auto where = [&](uint8_t j) { return at ? at[j] : uint16_t(leg << 8 | j); };
        const auto moved = [&](uint8_t ch) { return ch == 0xFFu ? ch : uint8_t(l0 + ch); };
        for (uint32_t j = 0; j < c.nl; ++j) {
            x.load_chain[x.nl] = moved(c.load_chain[j]);
            x.load_at[x.nl++] = where(c.load_at[j]);
        }
        for (uint32_t j = 0; j < c.ns; ++j) {
            x.store_chain[x.ns] = moved(c.store_chain[j]);
            x.store_at[x.ns++] = where(c.store_at[j]);
        }
        x.ptrs |= uint64_t(c.ptrs) << l0;
        x.quiet |= uint64_t(c.quiet) << s0;
        x.parts |= uint64_t(c.parts) << s0;
    }
    // CPU mode's verdict on a pass no kind of whose own making any step
    // reads but to make another such (blind): its register steps, branches,
    // byte loads (the empty kind, whatever the word's shadow) and SBs (which
    // read no kind), each register it writes written before the pass reads
    // it, its bases none it writes. Every kind such a pass makes is its
    // values' alone and dies in the pass, so its passes need none of them:
    // they run their values and their stores' shadows (a byte takes the same
    // form from any source), and the run's stop makes the kinds the steps
    // that ran last would have left (steady_blind_out).
    bool steady_blind_ok(const InterpOp* ops, uint32_t n, SteadyVerdict& c) const {
        if (T != 2 || n > INTERP_BLOCK_MAX_STEPS) return false;
        const uint32_t writes = uint32_t(steady_writes(ops, n)) & ~1u;
        uint32_t wr = 0, bases = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            const bool reg = (k >= INTERP_OP_SLL && k <= INTERP_OP_XORI) || k == INTERP_OP_LUI;
            const bool load = k == INTERP_OP_LB || k == INTERP_OP_LBU;
            if (op.step != i ||
                !(reg || load || k == INTERP_OP_SB || (k >= INTERP_OP_BEQ && k <= INTERP_OP_BGEZ) || k == INTERP_OP_J))
                return false;
            // (An immediate step reads its rs alone, an LUI r0's, a load its base.)
            const uint32_t reads = reg && k < INTERP_OP_ADDIU ? uint32_t(track_sources(op))
                                   : reg || load              ? 1u << op.rs
                                                              : 1u << op.rs | 1u << op.rt;
            if (reads & writes & ~wr) return false;
            if (load || k == INTERP_OP_SB) bases |= 1u << op.rs;
            if (reg && op.pg != INTERP_PG_NONE)
                wr |= 1u << op.pdst;
            else if (load)
                wr |= 1u << op.rt;
        }
        if (!writes || (bases & writes)) return false;
        // (What steady_take_on reads of a verdict: none of the other rules' asks.)
        c.scalar = c.fixed = c.lost = c.lasked = c.half_counts = c.half_stores = false;
        c.depth = 0;
        c.wide = c.blank = c.idem = c.fixed_steps = c.ends = c.wr = 0;
        c.fregs = 0;
        c.nl = c.ns = 0;
        c.ptrs = 0;
        c.load_fixed = c.load_kinds = 0;
        c.load_dead = 0;
        c.dead_steps = c.guards = c.ranges = c.keeps = 0;
        c.mixed = c.held = c.end_regs = 0;
        std::memset(c.mixed_last, 0xFF, sizeof c.mixed_last);
        c.last_cand = c.last_far = c.quiet_cand = 0;
        c.shift0 = false;
        return true;
    }
    // A blind run's stop before step `at` of its pass `looped` (n past the
    // last): the kinds that pass's steps before it make, after the whole
    // pass before it where that one ran blind too (prev), each step tracked
    // on the values it met then (blind_val's loads', the rest no step writes).
    [[gnu::noinline]] void steady_blind_out(const InterpOp* ops, uint32_t n, uint32_t at, bool prev, uint32_t looped) {
        uint32_t v[32];
        std::memcpy(v, g, sizeof v);
        uint32_t* const regs = g;
        g = v;
        const auto pass = [&](uint32_t upto, const uint32_t* lv) {
            for (uint32_t i = 0; i < upto; ++i) {
                const InterpOp& op = ops[i];
                const uint8_t k = op.kind;
                if (k == INTERP_OP_LB || k == INTERP_OP_LBU) {
                    v[op.rt] = lv[i];
                    v[0] = 0;
                    if (op.rt != 0) note_r(op.rt, 0);
                } else if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI && op.pg != INTERP_PG_NONE) {
                    const uint32_t a = v[op.rs], b = v[op.rt];
                    const uint32_t x = steady_value(op, a, b);
                    track_pre(op);
                    v[op.pdst] = x;
                    v[0] = 0;
                    track_post(op, a, k >= INTERP_OP_ADDIU && k <= INTERP_OP_LUI ? 0u : b);
                }
            }
        };
        if (prev) pass(n, blind_val[(looped - 1u) & 1u]);
        pass(at, blind_val[looped & 1u]);
        g = regs;
    }
    // The kinds a steady pass leaves after its steps ops[0..n), from those it
    // began with (the values the steps wrote are still in place, or a later
    // step overwrote them and decides instead). skip: steps whose kinds the
    // run followed (legs_follow), left as they are.
    void steady_replay(const InterpOp* ops, uint32_t n, uint32_t skip = 0) {
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            if (skip >> i & 1u) continue;
            if (op.kind >= INTERP_OP_SLL && op.kind <= INTERP_OP_LUI) {
                // The arithmetic ran quiet (steady_ok, steady_stops); the values it read are gone.
                if (T == 2 && op.pg == INTERP_PG_ARITH && (op.kind == INTERP_OP_ADDU || op.kind == INTERP_OP_SUBU)) {
                    steady_sum_replay(op);
                } else if (op.pg == INTERP_PG_ARITH) {
                    note_plain(bit(op.pdst));
                } else {
                    track_pre(op);
                    track_post(op, 0, 0);
                }
            } else if (op.kind >= INTERP_OP_LB && op.kind <= INTERP_OP_LW) {
                note_plain(bit(op.rt));
            }
        }
    }
    // steady_replay of a verdict with fixed steps (steady_fix): each of them
    // tracks again as its pass made it, on the values it read then, which
    // the steps before it make again from those the run began with
    // (fix_start; a fixed step reads none a load or another step of
    // changing values wrote).
    void steady_replay_fixed(const InterpOp* ops, uint32_t n) {
        uint32_t v[32];
        std::memcpy(v, fix_start, sizeof v);
        uint32_t* const regs = g;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI) {
                // (An idem step leaves its register as the run began with it.)
                if (op.pg == INTERP_PG_NONE || (i < 32u && (steady_idem >> i & 1u))) continue;
                const uint32_t a = v[op.rs], b = v[op.rt];
                const uint32_t x = steady_value(op, a, b);
                if (steady_fix >> i & 1u) {
                    g = v;
                    track_pre(op);
                    v[op.pdst] = x;
                    track_post(op, a, k >= INTERP_OP_ADDIU && k <= INTERP_OP_LUI ? 0u : b);
                    g = regs;
                    continue;
                }
                v[op.pdst] = x;
                v[0] = 0;
                steady_replay(ops + i, 1);
            } else if (k >= INTERP_OP_LB && k <= INTERP_OP_LW) {
                v[op.rt] = regs[op.rt];
                v[0] = 0;
                steady_replay(ops + i, 1);
            }
        }
    }
    // Of a ring's lap (its legs' first steps: starts), an SW's register's
    // last write before it in the store's own leg, where that is a register
    // step of the values of registers no step writes (wr) alone, no load of
    // it just before: each lap then stores the same value, the first of a
    // run too, wherever in the ring the run began. ~0u: none such.
    static uint32_t ring_made_fixed(const InterpOp* ops, uint32_t s, uint32_t wr, StepMask starts) {
        const uint32_t r = ops[s].rt;
        const uint32_t from = 63u - uint32_t(__builtin_clzll(starts & ((StepMask{2} << s) - 1u)));
        for (uint32_t i = s; i-- > from;) {
            const InterpOp& w = ops[i];
            const uint8_t k = w.kind;
            if (k >= INTERP_OP_LB && k <= INTERP_OP_LW && w.rt == r) return ~0u;
            if (k < INTERP_OP_SLL || k > INTERP_OP_LUI || w.pg == INTERP_PG_NONE || w.pdst != r) continue;
            if (w.flags & (INTERP_OPF_SITE | INTERP_OPF_WSITE)) return ~0u;
            uint32_t src = 0;
            if (k <= INTERP_OP_SRA)
                src = 1u << w.rt;
            else if (k <= INTERP_OP_SLTU)
                src = 1u << w.rs | 1u << w.rt;
            else if (k <= INTERP_OP_XORI)
                src = 1u << w.rs;
            else if (k != INTERP_OP_LUI)
                return ~0u;
            const bool loaded =
                i > from && ops[i - 1].kind >= INTERP_OP_LB && ops[i - 1].kind <= INTERP_OP_LW && ops[i - 1].rt == r;
            return i > from && !loaded && !(src & wr & ~1u) ? i : ~0u;
        }
        return ~0u;
    }
    // CPU mode's steady verdict on a pass of register steps and branches
    // alone whose kinds carry scalars (or halves a carry may drop), where
    // steady_kinds_ok, which takes empty sources only, finds none: each
    // step's result's kind from its sources' as the kinds stand, where its
    // values may decide it the one that leaves the pass as it began (or,
    // short of that, the fullest), the step then a guard its pass checks
    // (steady_guard_fails: the pass stops before it, as before a shift of
    // 0). Such a pass leaves every kind as it found it and each written
    // register's scalar its value: steady_scalar_stop writes those as the run ends.
    // halves: a ring's lap, which may store halves and bytes (a self-loop's
    // passes that did came out dearer, taken in place by the links' run).
    // ring: a ring's lap (not a self-loop's count of a half, which asks halves too).
    // loads_back: with steady_idem_loads' LWs.
    // count: a self-loop's count of a half in memory (steady_half_verdict):
    // its SHs of a register the pass writes store from the verdict's kinds.
    bool steady_scalar_kinds_ok(const InterpOp* ops, uint32_t n, SteadyVerdict& c, bool halves = false,
                                bool ring = false, bool loads_back = false, bool count = false,
                                StepMask starts = 0) const {
        using namespace Kelvane;
        if (n > (halves ? k_lap_steps : INTERP_BLOCK_MAX_STEPS)) return false;
        c.nl = c.ns = 0;
        c.fixed = true;
        c.guards = c.wr = c.wide = c.blank = 0;
        c.load_fixed = c.ptrs = c.quiet = c.left = c.parts = 0;
        c.lost = false;
        c.settling = false;
        c.shift0 = false;
        uint32_t last[32];  // each register's last write in the pass
        // Its steps' kinds first: a block with a store or a unit step (most
        // of those it is asked about) is refused before the rest.
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            const bool reg = (k >= INTERP_OP_SLL && k <= INTERP_OP_SLTU) || (k >= INTERP_OP_ADDIU && k <= INTERP_OP_XORI) ||
                             k == INTERP_OP_LUI;
            const bool load = (k == INTERP_OP_LW && op.rt != 0) || (halves && (half_load(op) || byte_load(op)));
            const bool part = halves && (k == INTERP_OP_SH || k == INTERP_OP_SB);
            if (op.step != i || !(reg || load || k == INTERP_OP_SW || part ||
                                  (k >= INTERP_OP_BEQ && k <= INTERP_OP_BGEZ) || k == INTERP_OP_J))
                return false;
            c.ke[i] = 0xFF;
            c.ka[i] = c.kb[i] = 0;
            c.gform[i] = 0;
            if (op.kind >= INTERP_OP_SLL && op.kind <= INTERP_OP_LUI && op.pg != INTERP_PG_NONE) {
                last[op.pdst] = i;
                c.wr |= 1u << op.pdst;
            } else if (load) {
                last[op.rt] = i;
                c.wr |= 1u << op.rt;
            }
        }
        // (A self-loop's copies into bases ask their sources' values on each
        // run, steady_take: a count of a half's too. A ring's start asks none.)
        c.idem = ring ? 0u : steady_idem_copies(ops, n);
        const uint32_t fwd = halves || !loads_back ? 0u : steady_idem_loads(ops, n, c);
        c.idem |= fwd;
        uint64_t same = 0;
        for (uint32_t m = c.idem; m; m &= m - 1) {
            const InterpOp& op = ops[__builtin_ctz(m)];
            same |= bit(op.kind == INTERP_OP_LW ? op.rt : op.pdst);
        }
        if (!steady_scalar_loads(ops, n, c, g, same, halves, fwd, halves && ring)) return false;
        // (A moving store's lap is a ring's of no pointers, backs, asked loads
        // or wraps: the rest refused here, before its kinds are worked out.)
        if (c.moved && (!ring || c.ptrs || c.back || c.lsome || c.nwrap)) return false;
        // (Each such LW's word is its SW's alone among the stores before it.)
        for (uint32_t j = 0; j < c.nl && fwd; ++j) {
            const uint32_t i = c.load_at[j];
            if (!(fwd >> i & 1u)) continue;
            uint32_t before = 0;
            for (uint32_t x = 0; x < c.ns; ++x)
                if (c.store_at[x] < i) before |= 1u << x;
            const uint32_t m = c.lmatch[j] & before;
            if ((c.load_dead >> j & 1u) || __builtin_popcount(m) != 1 ||
                ops[c.store_at[__builtin_ctz(m)]].rt != c.idem_src[i])
                return false;
        }
        // A word store of a register no step writes stores the same shadow
        // on every pass (its kind the verdict's), as a tracked pass stores
        // it: such stores alone leave the pass's stores fixed. (A half or a
        // byte: only of such a register, which no load of the pass meets;
        // a ring's SH of any, ring_scalar_ok.)
        c.fixed = true;
        c.fixed_at = 0;
        c.met[0] = c.met[1] = 0;
        for (uint32_t j = 0; j < c.ns; ++j)
            if ((c.wr & ~1u) >> ops[c.store_at[j]].rt & 1u) {
                if (ops[c.store_at[j]].kind != INTERP_OP_SW && !halves) return false;
                c.fixed = false;
                if (ring && ops[c.store_at[j]].kind == INTERP_OP_SW && !(c.moved >> j & 1u) &&
                    ring_made_fixed(ops, c.store_at[j], c.wr, starts) != ~0u)
                    c.fixed_at |= StepMask{1} << c.store_at[j];
            } else if (c.moved >> j & 1u) {
                c.fixed = false;
            } else {
                c.fixed_at |= StepMask{1} << c.store_at[j];
            }
        // (A moving store may land on a fixed one's word: none goes quiet.)
        if (c.moved) c.fixed_at = 0;
        // (Only where they are half the lap's stores or more: the quiet
        // instance's test at each store costs the others about what a quiet
        // one saves.)
        if (c.fixed || 2u * uint32_t(__builtin_popcountll(c.fixed_at)) < c.ns) c.fixed_at = 0;
        // The stores whose words a load reads: their sources' kinds may carry no scalar.
        uint32_t matched = 0;
        for (uint32_t j = 0; j < c.nl; ++j)
            if (!(c.load_dead >> j & 1u)) matched |= c.lmatch[j];
        // (Where a store's kind moves from pass to pass, or a load reads a
        // store's word: a verdict whose guard the values now fail is refused.)
        const bool now = !c.fixed || matched != 0;
        // By load, its word's value as the verdict looks (the bases of
        // those after it); by store, the kind it writes (its source's).
        uint32_t lval[k_lap_words];
        uint8_t skst[k_lap_words];
        uint32_t sval[k_lap_words];  // (and the value it writes, as sim has it)
        uint32_t li = 0, sj = 0;
        // The values a pass from the registers as they stand would meet at
        // each step (a load's as its word stands): where the values decide
        // a guard's kind, the one they give now, not the fullest.
        uint32_t sim[32];
        std::memcpy(sim, g, sizeof sim);
        // The values' bounds a pass starts from: each register's the pass
        // writes as its last write leaves it from any values (a pass ran
        // whole before any steady one), the rest unknown.
        uint32_t lo[32], hi[32];
        for (uint32_t r = 0; r < 32; ++r) lo[r] = 0, hi[r] = r ? ~0u : 0u;
        for (uint32_t i = 0; i < n; ++i)
            if (ops[i].kind >= INTERP_OP_SLL && ops[i].kind <= INTERP_OP_LUI) steady_bounds(ops[i], lo, hi);
            else if (ops[i].kind == INTERP_OP_LW || (halves && (half_load(ops[i]) || byte_load(ops[i]))))
                lo[ops[i].rt] = 0, hi[ops[i].rt] = load_bound(ops[i]);
        for (uint32_t r = 1; r < 32; ++r)
            if (!(c.wr >> r & 1u)) lo[r] = 0, hi[r] = ~0u;
        alignas(16) uint8_t sk[32];
        std::memcpy(sk, kind.data(), 32);
        // The bits each register is known to hold at each step (km: which,
        // kv: their values): those no step writes hold theirs as they stand,
        // the rest nothing known as a pass begins. kdep: the former a
        // register's known bits came from.
        uint32_t km[32], kv[32], kdep[32];
        for (uint32_t r = 0; r < 32; ++r) {
            const bool fixed = r == 0 || !(c.wr >> r & 1u);
            km[r] = fixed ? ~0u : 0u;
            kv[r] = fixed ? g[r] : 0u;
            kdep[r] = fixed && r ? 1u << r : 0u;
        }
        // A register a self-loop's pass (or a ring's lap, whose runs begin
        // at its first step) last writes with bits all known from those (a
        // constant, as a `move r, zero` at the pass's end leaves) begins the
        // next pass with that value: known too where it holds it as the
        // verdict looks, asked with the rest of known_regs (itself, and
        // those its value came from) as each run begins.
        {
            uint32_t pm[32], pv[32], pd[32];
            std::memcpy(pm, km, sizeof pm);
            std::memcpy(pv, kv, sizeof pv);
            std::memcpy(pd, kdep, sizeof pd);
            for (uint32_t i = 0; i < n; ++i) {
                const InterpOp& op = ops[i];
                const uint8_t k = op.kind;
                if (k == INTERP_OP_LW || half_load(op) || byte_load(op)) {
                    pm[op.rt] = pv[op.rt] = pd[op.rt] = 0;
                } else if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI && op.pg != INTERP_PG_NONE) {
                    uint32_t m, v;
                    steady_known_step(op, pm, pv, m, v);
                    const uint32_t d = op.pdst, dep = pd[op.rs] | pd[op.rt];
                    pm[d] = m;
                    pv[d] = v;
                    pd[d] = m ? dep : 0u;
                }
            }
            for (uint32_t m = c.wr & ~1u; m; m &= m - 1) {
                const uint32_t r = uint32_t(__builtin_ctz(m));
                if (pm[r] != ~0u || pv[r] != g[r]) continue;
                km[r] = ~0u;
                kv[r] = g[r];
                kdep[r] = 1u << r | pd[r];
            }
        }
        // A ring's register whose every write in the lap leaves its value as
        // it found it (an OR, XOR or sum of it with a source known to be 0)
        // holds the value it begins the lap with: known as one no step
        // writes is, with those the zero came from.
        if (halves) {
            uint32_t pm[32], pv[32], pd[32], same = 0, moved = 0, sdep[32] = {};
            std::memcpy(pm, km, sizeof pm);
            std::memcpy(pv, kv, sizeof pv);
            std::memcpy(pd, kdep, sizeof pd);
            for (uint32_t i = 0; i < n; ++i) {
                const InterpOp& op = ops[i];
                const uint8_t k = op.kind;
                if (k == INTERP_OP_LW || half_load(op) || byte_load(op)) {
                    moved |= 1u << op.rt;
                    pm[op.rt] = pv[op.rt] = pd[op.rt] = 0;
                } else if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI && op.pg != INTERP_PG_NONE) {
                    const uint32_t d = op.pdst;
                    const auto zero = [&](uint32_t r) { return pm[r] == ~0u && pv[r] == 0; };
                    const bool imm0 = (op.word & 0xFFFFu) == 0;
                    uint32_t z = 32;  // the source known 0 beside d's own
                    if (k == INTERP_OP_OR || k == INTERP_OP_XOR || k == INTERP_OP_ADDU || k == INTERP_OP_SUBU) {
                        if (op.rs == d && zero(op.rt))
                            z = op.rt;
                        else if (op.rt == d && k != INTERP_OP_SUBU && zero(op.rs))
                            z = op.rs;
                    } else if ((k == INTERP_OP_ORI || k == INTERP_OP_XORI || k == INTERP_OP_ADDIU) && op.rs == d &&
                               imm0) {
                        z = 0;
                    }
                    uint32_t m, v;
                    steady_known_step(op, pm, pv, m, v);
                    if (z < 32u) {
                        same |= 1u << d;
                        sdep[d] |= pd[z];
                        continue;  // (its value, and what is known of it, as before)
                    }
                    moved |= 1u << d;
                    pm[d] = m;
                    pv[d] = v;
                    pd[d] = m ? pd[op.rs] | pd[op.rt] : 0u;
                }
            }
            for (uint32_t m = same & ~moved & ~1u; m; m &= m - 1) {
                const uint32_t r = uint32_t(__builtin_ctz(m));
                km[r] = ~0u;
                kv[r] = g[r];
                kdep[r] = 1u << r | sdep[r];
            }
        }
        c.known_guards = c.known_regs = 0;
        c.known_loads = 0;
        c.known_keeps = 0;
        // The steps whose results the known values give whole, and by step
        // the registers those came from.
        StepMask known_steps = 0;
        uint32_t known_dep[k_lap_steps];
        uint32_t with = 0, without = 0;
        c.ranges = c.held = 0;
        // The registers whose last write in the pass so far carries a scalar,
        // and the bound that write leaves (under its guard).
        uint32_t scalar_at = 0, scalar_hi[32];
        // Those whose last write in the pass so far is a ranged ADDIU's.
        uint32_t ranged = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            if ((k >= INTERP_OP_BEQ && k <= INTERP_OP_BGEZ) || k == INTERP_OP_J) continue;
            if (k == INTERP_OP_SW || k == INTERP_OP_SH || k == INTERP_OP_SB) {
                // (The run's store takes its source's kind from ka: bare's
                // Guards. One whose shadow is out, of a register no step
                // writes, stores that shadow: a load of its word may not
                // know its kind.)
                // (An SH of a kind with a precise low half stores that half
                // whatever its scalar: psx_pgxp_sh_kind.)
                const uint8_t x = sk[op.rt];
                if ((matched >> sj & 1u) &&
                    (x >= k_kind_store || ((x & 4u) && (!(ring || count) || k != INTERP_OP_SH || !(x & 1u)))))
                    return false;
                c.ka[i] = x;
                // (A self-loop's SH of a register a step writes: its form, LEAN_STEADY_HALF_STORE's.)
                if (k == INTERP_OP_SH && op.rt != 0 && (c.wr >> op.rt & 1u))
                    c.gform[i] = uint8_t(k_steady_sh_own | (x != 0 ? k_steady_sh_kind | (x & 7u) : 0u));
                sval[sj] = sim[op.rt];
                // (An SH's half as a half load then takes it: precise where
                // its source's low half is, psx_pgxp_sh_kind's; with neither
                // that nor a scalar, never precise: the upper half's sign
                // alone, as fwd_put keeps it; a scalar's, its value's.)
                skst[sj++] = k == INTERP_OP_SH ? (x & 1u ? 3u : x & 4u ? 0xFEu : 2u) : uint8_t(x & 3u);
                continue;
            }
            if (halves && byte_load(op)) {
                // (The empty kind, its value the byte's as it stands.)
                uint32_t v;
                sim[op.rt] = byte_at(op, sim[op.rs] + op.imm, v) ? v : 0u;
                c.ke[i] = 0;
                sk[op.rt] = 0;
                km[op.rt] = kv[op.rt] = kdep[op.rt] = 0;
                lo[op.rt] = 0;
                hi[op.rt] = load_bound(op);
                ranged &= ~(1u << op.rt);
                without |= 1u << op.rt;
                scalar_at &= ~(1u << op.rt);
                continue;
            }
            if (k == INTERP_OP_LW || (halves && half_load(op))) {
                // (steady_scalar_loads: the empty kind, its value unknown; a
                // dead one's kind no step reads, and a stop replays it.)
                // Where the pass stores: the kind of its word's last store
                // before it in the pass, else the one its word holds (the
                // pass before's store's, asked as each run begins).
                const uint32_t at = li++;
                const uint8_t ch = c.load_chain[at];
                const uint32_t addr = (ch != 0xFFu ? lval[ch] : g[op.rs]) + op.imm;
                const bool half = k != INTERP_OP_LW;
                if (!(half ? half_at(op, addr, lval[at]) : word_at(addr, lval[at]))) lval[at] = 0;
                sim[op.rt] = lval[at];
                uint8_t x = 0;
                // (A half load's kind is its half's, asked as each run begins
                // where no store of the pass before writes it.)
                if ((c.ns || half) && !(c.dead_steps >> i & 1u)) {
                    c.lkind[at] = 0;
                    for (uint32_t m = c.lmatch[at] & ((1u << sj) - 1u); m; m &= m - 1) {
                        x = skst[__builtin_ctz(m)];
                        const uint32_t sv = sval[__builtin_ctz(m)];
                        sim[op.rt] = !half ? sv : k == INTERP_OP_LH ? uint32_t(int32_t(int16_t(sv))) : sv & 0xFFFFu;
                        c.lkind[at] = 0xFF;
                    }
                    if (c.lkind[at] != 0xFFu) {
                        const int wk = half ? half_kind(op, addr) : word_kind(addr);
                        if (wk < 0) return false;
                        x = uint8_t(wk);
                        c.lkind[at] = x;
                    }
                    if (x >= 8u) return false;
                } else if (halves && !(c.dead_steps >> i & 1u)) {
                    c.lkind[at] = 0;  // (the empty kind: its word's shadow asked so, steady_words_apart)
                }
                c.ke[i] = c.dead_steps >> i & 1u ? 0xFF : x;
                sk[op.rt] = x;
                km[op.rt] = kv[op.rt] = kdep[op.rt] = 0;
                if (halves && ch == 0xFFu && km[op.rs] == ~0u && !c.lmatch[at] && !(c.dead_steps >> i & 1u) &&
                    (half ? half_at(op, addr, lval[at]) : word_at(addr, lval[at]))) {
                    km[op.rt] = ~0u;
                    kv[op.rt] = lval[at];
                    kdep[op.rt] = kdep[op.rs];
                    c.known_loads |= 1u << at;
                    c.known_lvals[at] = lval[at];
                }
                lo[op.rt] = 0;
                hi[op.rt] = k == INTERP_OP_LHU ? 0xFFFFu : ~0u;
                ranged &= ~(1u << op.rt);
                without |= 1u << op.rt;
                scalar_at &= ~(1u << op.rt);
                continue;
            }
            if (op.pg == INTERP_PG_NONE) continue;
            const uint32_t d = op.pdst;
            const uint32_t va = sim[op.rs], vb = sim[op.rt], vv = steady_value(op, va, vb);
            sim[d] = vv;
            sim[0] = 0;
            uint32_t ca = 0, cb = 0;
            uint32_t out;  // the kinds the values may give (bit c), bit 8 the hook's or the store's
            if (op.pg == INTERP_PG_PLAIN) {
                out = 1u;
            } else if (k == INTERP_OP_LUI) {
                out = 1u << 3;
            } else {
                // (A constant shift of 0 from a source that may make a scalar
                // of it takes the kind the values give, as any other value's
                // does: its guard asks it on each pass. By 16, the run stops
                // before it, steady_stops.)
                if (T == 2 && op.pg == INTERP_PG_ARITH && k <= INTERP_OP_SRA) c.shift0 |= op.sa == 16u;
                uint32_t s1 = op.rs, s2 = op.rt;
                const bool copy = copy_form(op, op.pg);
                if (copy) s1 = s2 = copy_source(op);
                else if (k <= INTERP_OP_SRAV) s1 = 0;  // (a variable shift's amount: its value alone)
                else if (k >= INTERP_OP_ADDIU) s2 = 0;
                if (sk[s1] >= k_kind_store || sk[s2] >= k_kind_store) return false;
                ca = sk[s1] & 7u;
                cb = sk[s2] & 7u;
                c.ka[i] = uint8_t(ca);
                c.kb[i] = uint8_t(cb);
                out = steady_outcomes(op, copy, ca, cb);
                if (!out) return false;
                // A 16-bit source (as an ANDI leaves it) is one whose halves give a scalar.
                if (hi[s1] <= 0xFFFFu && (ca & 3u) == 3u && (copy || (k == INTERP_OP_ADDIU && op.pg == INTERP_PG_ARITH)))
                    out &= 0xF0u;
                // A mask of low bits that keeps every bit its source may hold
                // (a ranged ADDIU's result, its range asked on each pass) gives
                // the source's value: its low half as precise as the source's.
                const uint32_t low = op.word & 0xFFFFu;
                if (k == INTERP_OP_ANDI && op.pg == INTERP_PG_TRACK && (ca & 1u) && (ranged >> s1 & 1u) &&
                    (low & (low + 1u)) == 0 && hi[s1] <= low)
                    out &= 1u << 3;
            }
            if (!(out & 0xFFu)) return false;
            // The pass's last write of a register whose kind it began with (to be written) leaves that one.
            uint32_t e = last[d] == i && kind[d] < k_kind_done ? uint32_t(kind[d]) : 8u;
            // (Not the fullest where the values now give another: a guard of
            // the fullest would stop every run's first pass, as a bitwise
            // step's of a countdown's halves does, whose result is of no
            // precise half for nearly all values.)
            const int x = steady_kind_at(op, va, vb, vv, ca, cb);
            if (e == 8u || !(out >> e & 1u)) {
                e = 31u - uint32_t(__builtin_clz(out & 0xFFu));
                if (x >= 0 && (out >> x & 1u)) e = uint32_t(x);
            }
            // (A kind the known bits decide is the only one the values give;
            // in a ring's lap, any step's whose sources are all known.)
            int kk = out != (1u << e) ? steady_known_kind(op, ca, cb, km, kv) : -1;
            if (halves && steady_sources_known(op, km)) {
                known_steps |= StepMask{1} << i;
                known_dep[i] = kdep[op.rs] | kdep[op.rt];
                c.kept_vals[i] = vv;
                if (kk < 0 && out != (1u << e)) kk = steady_kind_at(op, va, vb, vv, ca, cb);
            }
            if (kk >= 0 && (out >> kk & 1u)) e = uint32_t(kk);
            {
                uint32_t m, v;
                steady_known_step(op, km, kv, m, v);
                const uint32_t dep = kdep[op.rs] | kdep[op.rt];
                if (kk >= 0 && out != (1u << e)) c.known_regs |= dep;
                km[d] = m;
                kv[d] = v;
                kdep[d] = m ? dep : 0u;
            }
            if (out != (1u << e)) {
                // A guard the values now fail stops the run's first pass
                // (a value whose kind turns each pass, as an XOR's may):
                // such a run costs more than the passes it would track.
                if (now && x != int(e) && !(k == INTERP_OP_ADDIU && op.pg == INTERP_PG_ARITH))
                    return !(c.settling = true);
                c.guards |= StepMask{1} << i;
                if (kk >= 0) c.known_guards |= StepMask{1} << i;
                // An ADDIU of a 16-bit source: whether its low half carries
                // decides alone, a bound on the source's value.
                // (A source of no such bound now holding 16 bits with both
                // halves: those 16 bits bound it, every value in them giving
                // the kind it gives now.)
                const bool now16 = hi[op.rs] > 0xFFFFu && va <= 0xFFFFu && x == int(e) && (ca & 3u);
                const uint32_t l = lo[op.rs], h = now16 ? 0xFFFFu : hi[op.rs], m = op.imm;
                if (k == INTERP_OP_ADDIU && op.pg == INTERP_PG_ARITH && h <= 0xFFFFu && (out & ~0x99u) == 0 && (e & 3u)) {
                    // (e's halves: the low half does not carry; m: the immediate, sign-extended.)
                    const uint32_t from = int32_t(m) < 0 ? std::max(l, 0u - m) : l,
                                   to = int32_t(m) < 0 ? h : std::min(h, 0xFFFFu - m);
                    if (from <= to && (!now16 || va - from <= to - from)) {
                        c.ranges |= StepMask{1} << i;
                        c.glo[i] = from;
                        c.gspan[i] = to - from;
                    }
                }
            }
            c.ke[i] = uint8_t(e);
            c.gform[i] =
                c.ranges >> i & 1u ? uint8_t(INTERP_GFORM_PAIR | INTERP_GFORM_RANGE) : steady_guard_form(op, ca, cb, e);
            if (op.kind == INTERP_OP_ADDIU && c.gform[i] && (c.guards >> i & 1u))
                ++g_interp_block_stats.pgxp_guards_addiu;
            sk[d] = uint8_t(e);
            steady_bounds(op, lo, hi);
            // (A ranged ADDIU's result lies in its range moved by the immediate: its guard holds where it runs.)
            ranged &= ~(1u << d);
            if (c.ranges >> i & 1u) {
                lo[d] = c.glo[i] + op.imm;
                hi[d] = c.glo[i] + c.gspan[i] + op.imm;
                ranged |= 1u << d;
            }
            // A kind without a scalar leaves the bytes of the one before it: a
            // register's writes all carry one (its value's) or none, or the
            // last is a mask onto itself that keeps every bit of the value
            // its write with a scalar left (held: that scalar is the value).
            const uint32_t mask = op.word & 0xFFFFu;
            if (!(e & 4u) && k == INTERP_OP_ANDI && op.rs == d && (scalar_at >> d & 1u) && last[d] == i &&
                (mask & (mask + 1u)) == 0 && scalar_hi[d] <= mask) {
                c.held |= 1u << d;
                continue;
            }
            (e & 4u ? with : without) |= 1u << d;
            scalar_at &= ~(1u << d);
            if (e & 4u) {
                scalar_at |= 1u << d;
                // (A ranged ADDIU's result lies in its range moved by the immediate.)
                scalar_hi[d] = c.ranges >> i & 1u ? c.glo[i] + c.gspan[i] + op.imm : hi[d];
            }
        }
        // (One written without a scalar too is mixed.)
        c.held &= ~without;
        c.mixed = with & without;
        c.keeps = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            if (c.ke[i] != 0xFF && (c.ke[i] & 4u) && op.kind != INTERP_OP_LW && (c.mixed >> op.pdst & 1u))
                c.keeps |= StepMask{1} << i;
        }
        steady_mixed_last(ops, c);
        // (Its kind known too, or a step of one kind.)
        c.known_keeps = c.keeps & known_steps & (c.known_guards | ~c.guards);
        for (StepMask m = c.known_keeps; m; m &= m - 1) c.known_regs |= known_dep[__builtin_ctzll(m)];
        // (A store of a mixed register would write the scalar a kind without
        // one left behind; a ring's SH or SW of such a register stores from
        // its kind at the step alone, psx_pgxp_sh_kind's and ring_sw's, as
        // the tracked step of that kind does. An SW of a kind of both halves
        // or of a scalar writes the shadow its kind gives whatever scalar is
        // left: one live for the value is the value, whose integer shadow
        // those halves are. So, asked with halves, does an SW of the empty
        // kind or of one half alone, whose store forms' gate the run takes:
        // sw_common's, which reads no scalar.)
        for (uint32_t j = 0; j < c.ns; ++j)
            if (((c.mixed | c.held) >> ops[c.store_at[j]].rt & 1u) &&
                !steady_sw_whole(ops[c.store_at[j]], c.ka[c.store_at[j]]) &&
                !(halves && ((ops[c.store_at[j]].kind == INTERP_OP_SH && c.ka[c.store_at[j]] < 4u) ||
                             (count && ops[c.store_at[j]].kind == INTERP_OP_SB) ||
                             ((ring || (count && ops[c.store_at[j]].kind == INTERP_OP_SH) ||
                               (ops[c.store_at[j]].kind == INTERP_OP_SW && c.ka[c.store_at[j]] < 3u)) &&
                              ops[c.store_at[j]].kind != INTERP_OP_SB && c.ka[c.store_at[j]] < 8u &&
                              !(c.held >> ops[c.store_at[j]].rt & 1u))))) {
                // (Where a load of the pass reads the word back: elsewhere, as a
                // count's sign stored over a word a pass clears, a run of such
                // passes came out dearer than the tracked ones.)
                uint32_t back = 0;
                for (uint32_t x = 0; x < c.nl; ++x)
                    if (!(c.load_dead >> x & 1u)) back |= c.lmatch[x];
                scalar_mixed_sw = !halves && ops[c.store_at[j]].kind == INTERP_OP_SW && c.ka[c.store_at[j]] < 3u &&
                                  !(c.held >> ops[c.store_at[j]].rt & 1u) && (back >> j & 1u);
                return false;
            }
        // (A register whose shadow a store wrote out as the verdict looked
        // ends each pass of the run still to be written: steady_scalar_stop.)
        for (uint32_t m = c.wr; m; m &= m - 1) {
            const uint32_t r = uint32_t(__builtin_ctz(m));
            if (sk[r] != (c.ns ? kind[r] & ~k_kind_done : kind[r])) return false;
        }
        // A load whose word a later store writes meets that store's kind
        // from the pass before: the one the word held as the verdict looked.
        for (uint32_t j = 0; j < c.nl; ++j)
            if (c.ns && c.lmatch[j] && c.lkind[j] != 0xFFu && !(c.load_dead >> j & 1u) &&
                skst[31u - __builtin_clz(c.lmatch[j])] != c.lkind[j])
                return false;
        // A moving SW leaves the word it lands on empty for its value: a
        // load then takes the empty kind, as it does of a dead or empty word.
        // So each must store the empty kind, and every live load meet the
        // empty kind whichever store wrote its word last: its word's as the
        // run begins, and each store of its word's an SW of the empty kind
        // (a half or a byte merged into a word the moving one emptied would
        // leave another). The run's stores are tracked as they stand, so
        // only its loads could tell. A pointer's word, or one asked to stay
        // the same, would not hold its value: none. (A ring's lap only.)
        // (A ring's lap of no pointers, backs, asked loads or wraps: refused above.)
        if (c.moved) {
            for (uint32_t j = 0; j < c.ns; ++j)
                if ((c.moved >> j & 1u) && ops[c.store_at[j]].rt != 0 && c.ka[c.store_at[j]] != 0) return false;
            for (uint32_t j = 0; j < c.nl; ++j) {
                if (c.load_dead >> j & 1u) continue;
                if (c.lkind[j] != 0 && c.lkind[j] != 0xFFu) return false;
                for (uint32_t m = c.lmatch[j]; m; m &= m - 1) {
                    const uint32_t at = c.store_at[__builtin_ctz(m)];
                    if (ops[at].kind != INTERP_OP_SW || (ops[at].rt != 0 && c.ka[at] != 0)) return false;
                }
            }
        }
        c.lasked = false;
        for (uint32_t j = 0; j < c.nl; ++j)
            if ((c.ns && (c.lmatch[j] || (!(c.load_dead >> j & 1u) && c.lkind[j] != 0))) ||
                ops[c.load_at[j]].kind != INTERP_OP_LW)
                c.lasked = true;
        // (A ring's lap: starts, where each of its legs begins. Only where
        // they are as many as the guards it keeps: a lap still asking most
        // of its guards gains little a pass, and its runs, let through the
        // look-ahead, stop on those a few laps on in place of a run of legs.)
        if (ring && T == 2) {
            StepMask unread = ring_unread_guards(ops, n, c, starts);
            if (__builtin_popcountll(unread) < __builtin_popcountll(c.guards & ~unread)) unread = 0;
            c.guards &= ~unread;
            c.keeps &= ~unread;
            c.known_keeps &= ~unread;
            steady_mixed_last(ops, c);
        }
        c.unread = 0;
        if (!ring && T == 2)
            if ((c.unread = steady_unread_guards(ops, n, c))) {
                c.guards &= ~StepMask{c.unread};
                c.known_guards &= ~StepMask{c.unread};
                ++g_interp_block_stats.pgxp_unread_guards;
            }
        c.once = steady_scalar_once(ops, n, c.guards, c.once_dep, c.once_chained);
        c.once_asks = steady_once_asks(ops, c);
        c.twice = 0;
        c.ntwice = steady_scalar_twice(ops, n, c, ring);
        c.twice_srcs = 0;
        for (uint32_t k = 0; k < c.ntwice; ++k) {
            c.twice_srcs |= c.twice_regs[k];
            for (StepMask x = c.twice_steps[k]; x; x &= x - 1) {
                const InterpOp& op = ops[__builtin_ctzll(x)];
                c.twice_srcs |= 1u << op.rs | 1u << op.rt;
            }
        }
        c.twice_keeps = __builtin_popcount(c.twice_srcs) <= int(SteadyVerdict::k_twice_in);
        c.twice_seen = false;
        c.count_step = ring ? uint8_t(0xFF) : steady_count_step(ops, n, c);
        if (c.count_step == 0xFF && !ring) c.count_step = steady_mask_step(ops, n, c);
        if (c.once_asks != c.once) ++g_interp_block_stats.pgxp_once_never;
        c.nfix = halves ? 0 : steady_back_fixes(ops, c);
        c.once_seen = 0;
        for (uint32_t m = c.known_regs; m; m &= m - 1) c.known_vals[__builtin_ctz(m)] = g[__builtin_ctz(m)];
        c.end_regs = 0;
        for (uint32_t j = 0; j < c.ns; ++j) {
            const uint32_t r = ops[c.store_at[j]].rt;
            c.end_kind[r] = c.kind[r];
            c.end_regs |= 1u << r;
        }
        for (uint32_t i = 0; i < n; ++i)
            if (c.ke[i] != 0xFF) {
                const uint32_t d = scalar_dst(ops[i]);
                c.end_kind[d] = c.ke[i];
                c.end_regs |= 1u << d;
            }
        c.last_cand = c.last_far = 0;
        if (!c.fixed && n <= k_lap_steps) {
            // (A ring's steady loads read no shadow, only their words: its
            // loads, wherever they reach, leave its SWs' shadows unread.)
            const auto load = [&](const InterpOp& op) {
                return ring && op.kind >= INTERP_OP_LB && op.kind <= INTERP_OP_LW;
            };
            // (A ring's store through a pointer an LW of its lap loads: that
            // word stands through the run, steady_words_apart, and so does
            // the address; steady_last_stores finds it through the chain.)
            uint8_t chain[k_lap_steps];
            std::memset(chain, 0xFF, sizeof chain);
            for (uint32_t j = 0; ring && j < c.ns; ++j) chain[c.store_at[j]] = c.store_chain[j];
            bool apart = true;
            StepMask mem = 0;  // (the steps the tests below meet)
            for (uint32_t i = 0; i < n; ++i)
                if (ops[i].kind >= INTERP_OP_LB && ops[i].kind <= INTERP_OP_SW && !load(ops[i])) {
                    mem |= StepMask{1} << i;
                    if ((c.wr >> ops[i].rs & 1u) && chain[i] == 0xFFu) apart = false;
                }
            for (uint32_t j = 0; apart && j < c.ns; ++j) {
                const uint32_t s = c.store_at[j];
                // (The kinds psx_pgxp_sw_kind writes whole from the value.)
                if (ops[s].kind != INTERP_OP_SW || c.ka[s] >= k_kind_store) continue;
                // A step of the same base reaches the word where it lies up
                // to 3 bytes past the store's (an aligned word, where it ran).
                bool alone = true;
                StepMask far = 0;
                for (StepMask f = mem & ~(StepMask{1} << s); alone && f; f &= f - 1) {
                    const uint32_t i = uint32_t(__builtin_ctzll(f));
                    if (chain[i] != chain[s] || (chain[s] == 0xFFu && ops[i].rs != ops[s].rs)) {
                        far |= StepMask{1} << i;
                    } else if (ops[i].imm - ops[s].imm <= 3u) {
                        // (A ring's SW of the same word that is one too:
                        // the stop writes theirs in the order they ran.)
                        alone =
                            ring && ops[i].kind == INTERP_OP_SW && ops[i].imm == ops[s].imm && c.ka[i] < k_kind_store;
                    }
                }
                if (alone) c.last_cand |= StepMask{1} << s;
                if (alone) c.last_far |= far;
            }
            // (A ring's step that is another's op, as in a pair of laps,
            // shares its marks with it: both or neither. Their addresses are
            // the same, so each run's start keeps both or neither.)
            for (bool left = ring; left;) {
                left = false;
                for (StepMask m = c.last_cand; m; m &= m - 1) {
                    const uint32_t s = uint32_t(__builtin_ctzll(m));
                    for (StepMask f = mem & ~c.last_cand; f; f &= f - 1)
                        if (ops[__builtin_ctzll(f)].pc == ops[s].pc) {
                            c.last_cand &= ~(StepMask{1} << s);
                            left = true;
                            break;
                        }
                }
            }
        }
        c.quiet_cand = ring || c.fixed || n > 32u ? 0u : steady_quiet_cands(ops, n, c);
        return true;
    }
    // A verdict's quiet_cand.
    static uint32_t steady_quiet_cands(const InterpOp* ops, uint32_t n, const SteadyVerdict& c) {
        const uint32_t wr = regs_written(ops, n) & ~1u;
        for (uint32_t i = 0; i < c.nl; ++i)
            if (c.load_chain[i] != 0xFFu || (wr >> ops[c.load_at[i]].rs & 1u)) return 0;
        uint32_t m = 0;
        for (uint32_t j = 0; j < c.ns; ++j) {
            const InterpOp& st = ops[c.store_at[j]];
            const uint8_t ch = c.store_chain[j];
            if (ch != 0xFFu ? ops[c.load_at[ch]].kind != INTERP_OP_LW : (wr >> st.rs & 1u) != 0) return 0;
            // (One on an LW's word by their base, as a count kept in memory: every run's ask would find it.)
            for (uint32_t i = 0; ch == 0xFFu && i < c.nl; ++i)
                if (const InterpOp& ld = ops[c.load_at[i]];
                    ld.kind == INTERP_OP_LW && ld.rs == st.rs && st.imm - ld.imm <= 3u)
                    return 0;
            if ((st.kind == INTERP_OP_SW || st.kind == INTERP_OP_SH) && !(wr >> st.rt & 1u)) m |= 1u << c.store_at[j];
        }
        return m;
    }
    // Of a run's quiet_cand, those whose every pass writes the same shadow
    // at the same word: alone on its word among the pass's stores, no
    // store of the pass reaching an LW's word, the registers as they stand
    // (so the loaded pointers stand too), under the gates the quiet stores
    // ask. From its second pass on such a store leaves its word's shadow as
    // the pass before left it (bare's Quiet instance of Guards 3 and 4).
    [[gnu::noinline]] uint32_t steady_quiet_stores(const InterpOp* ops) const {
        using namespace Kelvane;
        if (g_pgxp_ring.kept || !g_pgxp_inline_store_ok || !g_pgxp_inline_ok) return 0;
        const SteadyVerdict& c = *steady_at;
        uint32_t val[k_lap_words];
        for (uint32_t i = 0; i < c.nl; ++i) {
            const InterpOp& ld = ops[c.load_at[i]];
            if (!word_at(g[ld.rs] + ld.imm, val[i])) val[i] = 0;
        }
        // (The LWs' words, each found once: every store is asked against them.)
        const PGXPValue* lw[k_lap_words];
        for (uint32_t i = 0; i < c.nl; ++i) {
            const InterpOp& ld = ops[c.load_at[i]];
            lw[i] = ld.kind == INTERP_OP_LW ? pgxp_ptr(g[ld.rs] + ld.imm) : nullptr;
        }
        const PGXPValue* at[k_lap_words];
        for (uint32_t j = 0; j < c.ns; ++j) {
            at[j] = pgxp_ptr(chain_addr(ops[c.store_at[j]], c.store_chain[j], val) & ~3u);
            if (!at[j]) return 0;
            for (uint32_t i = 0; i < c.nl; ++i)
                if (lw[i] == at[j]) return 0;
        }
        uint32_t m = 0;
        for (uint32_t j = 0; j < c.ns; ++j) {
            if (!(c.quiet_cand >> c.store_at[j] & 1u)) continue;
            bool alone = true;
            for (uint32_t x = 0; x < c.ns && alone; ++x) alone = x == j || at[x] != at[j];
            if (alone) m |= 1u << c.store_at[j];
        }
        return m;
    }
    // Of the verdict's last_cand, the stores no other load or store of the
    // pass reaches the word of, the registers as they stand (the run's
    // first: no step of the pass writes a base), under the gates the quiet
    // stores ask (steady_quiet_from), to words in RAM the bare step writes
    // itself (bits: its store bits).
    [[gnu::noinline]] StepMask steady_last_stores(const InterpOp* ops, uint32_t bits, bool ring = false) const {
        using namespace Kelvane;
        if (g_pgxp_ring.kept || !g_pgxp_inline_store_ok || !g_pgxp_inline_ok || !(gates & 2u)) return 0;
        const SteadyVerdict& v = *steady_at;
        StepMask m = v.last_cand;
        // (Each store's address, a ring's through its pointer's word as it
        // stands, which holds through the run: its stop writes them there.)
        uint32_t* const at = steady_last_ad;
        for (StepMask f = m | v.last_far; f; f &= f - 1) {
            const InterpOp& o = ops[__builtin_ctzll(f)];
            at[__builtin_ctzll(f)] = g[o.rs] + o.imm;
        }
        if (ring && v.ptrs) {
            uint32_t val[k_lap_words];
            for (uint32_t i = 0; i < v.nl; ++i) {
                const InterpOp& ld = ops[v.load_at[i]];
                if ((v.ptrs >> i & 1u) && !word_at(chain_addr(ld, v.load_chain[i], val), val[i])) return 0;
            }
            for (uint32_t j = 0; j < v.ns; ++j)
                if (v.store_chain[j] != 0xFFu)
                    at[v.store_at[j]] = chain_addr(ops[v.store_at[j]], v.store_chain[j], val);
        }
        // (A ring's SW of the same word that is one of them too, whatever its
        // base: its stop writes theirs in the order they ran, a self-loop's
        // in the order of their steps. Until none leaves: one that leaves
        // takes those of its word with it.)
        for (bool left = true; left;) {
            left = false;
            for (StepMask c = m; c; c &= c - 1) {
                const uint32_t s = uint32_t(__builtin_ctzll(c)), ad = at[s];
                bool alone = !(ad & bits);
                if (alone)
                    for (StepMask f = v.last_far & ~(StepMask{1} << s); alone && f; f &= f - 1) {
                        const InterpOp& o = ops[__builtin_ctzll(f)];
                        const uint32_t oa = at[__builtin_ctzll(f)];
                        alone = (oa & ~3u) != ad ||
                                (ring && oa == ad && o.kind == INTERP_OP_SW && (m >> __builtin_ctzll(f) & 1u));
                    }
                if (!alone) {
                    m &= ~(StepMask{1} << s);
                    left = true;
                }
            }
        }
        return m;
    }
    // The run's stop: each of those it ran (steady_last_sw; of steps m: the
    // stop's pass's) writes its shadow from the word it left, of the kind
    // the pass stored it as (LEAN_GUARDS_STORE_KIND).
    [[gnu::noinline]] void steady_last_out(const InterpOp*, StepMask m) const {
        for (m &= steady_last_sw; m; m &= m - 1) {
            const uint32_t s = uint32_t(__builtin_ctzll(m)), ad = steady_last_ad[s];
            const uint32_t off = ad & g_psx_ram_mask;
            uint32_t v;
            std::memcpy(&v, g_psx_ram_base + off, 4);
            if (const uint32_t x = steady_at->ka[s]; !sw_common<true>(ad, v, off, x))
                psx_pgxp_sw_kind<true>(0, ad, v, x & 7u, off, true);
        }
    }
    // A ring's (its stop at place `at` of the lap, a run from the lap's
    // first step; whole: a lap ran whole since): those it ran, in the order
    // they last ran, so that of SWs onto one word the last one's counts.
    void steady_last_ring_out(const InterpOp* ops, bool whole, uint32_t at) const {
        const StepMask before = at >= 64u ? ~StepMask{0} : (StepMask{1} << at) - 1u;
        if (whole) steady_last_out(ops, ~before);
        steady_last_out(ops, before);
    }
    // Whether every value a register step reads is known whole (km, by register).
    static bool steady_sources_known(const InterpOp& op, const uint32_t* km) {
        for (uint32_t m = steady_value_sources(op) & ~1u; m; m &= m - 1)
            if (km[__builtin_ctz(m)] != ~0u) return false;
        return true;
    }
    // The bits a register step's result is known to hold (m: which, v:
    // their values) from those its sources are (km, kv, by register).
    static void steady_known_step(const InterpOp& op, const uint32_t* km, const uint32_t* kv, uint32_t& m,
                                  uint32_t& v) {
        const uint8_t k = op.kind;
        const bool imm = k >= INTERP_OP_ADDIU;
        const uint32_t ma = km[op.rs], va = kv[op.rs], mb = imm ? ~0u : km[op.rt], vb = imm ? op.imm : kv[op.rt];
        // A shift's amount, where it is known (32: not).
        const uint32_t sa = k <= INTERP_OP_SRA ? op.sa : (ma & 31u) == 31u ? va & 31u : 32u;
        m = v = 0;
        switch (k) {
        case INTERP_OP_LUI: m = ~0u, v = op.imm; break;
        case INTERP_OP_AND:
        case INTERP_OP_ANDI: m = (ma & mb) | (ma & ~va) | (mb & ~vb), v = va & vb; break;
        case INTERP_OP_OR:
        case INTERP_OP_ORI: m = (ma & mb) | (ma & va) | (mb & vb), v = va | vb; break;
        case INTERP_OP_NOR: m = (ma & mb) | (ma & va) | (mb & vb), v = ~(va | vb); break;
        case INTERP_OP_XOR:
        case INTERP_OP_XORI: m = ma & mb, v = va ^ vb; break;
        case INTERP_OP_SLL:
        case INTERP_OP_SLLV:
            if (sa < 32u) m = mb << sa | ((1u << sa) - 1u), v = vb << sa;
            break;
        case INTERP_OP_SRL:
        case INTERP_OP_SRLV:
            if (sa < 32u) m = mb >> sa | ~(~0u >> sa), v = vb >> sa;
            break;
        case INTERP_OP_SRA:
        case INTERP_OP_SRAV:
            if (sa < 32u) m = uint32_t(int32_t(mb) >> sa), v = uint32_t(int32_t(vb) >> sa);
            break;
        case INTERP_OP_ADDU:
        case INTERP_OP_SUBU:
        case INTERP_OP_ADDIU: {
            // The low bits up to the first either source does not know: no carry reaches them from above.
            const uint32_t unknown = ~(ma & mb);
            m = unknown ? (1u << __builtin_ctz(unknown)) - 1u : ~0u;
            v = k == INTERP_OP_SUBU ? va - vb : va + vb;
            break;
        }
        case INTERP_OP_SLT:
        case INTERP_OP_SLTU:
        case INTERP_OP_SLTI:
        case INTERP_OP_SLTIU: m = ~1u; break;
        default: break;
        }
        // (Zero shifted by any amount, one not known too, is zero.)
        if (k >= INTERP_OP_SLL && k <= INTERP_OP_SRAV && mb == ~0u && vb == 0) m = ~0u, v = 0;
        v &= m;
    }
    // A bitwise step's kind (steady_kind_at's, of sources of kinds ca and
    // cb) where the bits its sources are known to hold decide it whatever
    // the others (km, kv as for steady_known_step); else -1.
    static int steady_known_kind(const InterpOp& op, uint32_t ca, uint32_t cb, const uint32_t* km, const uint32_t* kv) {
        const uint8_t k = op.kind;
        if (op.pg != INTERP_PG_TRACK || copy_form(op, op.pg) || !bitwise_form(op)) return -1;
        const bool imm = k >= INTERP_OP_ANDI;
        const uint32_t ma = km[op.rs], va = kv[op.rs], mb = imm ? ~0u : km[op.rt], vb = imm ? op.imm : kv[op.rt];
        uint32_t mr, vr;
        steady_known_step(op, km, kv, mr, vr);
        // Of the result against a source, as the step makes it (an XOR's: the
        // other source), else from the known bits of both.
        const auto against = [&](uint32_t ms, uint32_t vs, uint32_t mo, uint32_t vo, uint32_t& mx, uint32_t& vx) {
            if (k == INTERP_OP_XOR || k == INTERP_OP_XORI) {
                mx = mo, vx = vo;
            } else if (k == INTERP_OP_AND || k == INTERP_OP_ANDI) {  // s & ~o
                mx = (ms & mo) | (ms & ~vs) | (mo & vo), vx = vs & ~vo & ms & mo;
            } else if (k == INTERP_OP_OR || k == INTERP_OP_ORI) {  // ~s & o
                mx = (ms & mo) | (ms & vs) | (mo & ~vo), vx = ~vs & vo & ms & mo;
            } else {
                mx = ms & mr, vx = (vs ^ vr) & mx;
            }
        };
        // Whether x's bits under mask are all zero: 1 yes, 0 no, 2 not known.
        const auto zero = [](uint32_t mx, uint32_t vx, uint32_t mask) -> uint32_t {
            if (vx & mask) return 0;
            return (mx & mask) == mask ? 1u : 2u;
        };
        // A half's flag, from its terms (each 1, 0 or 2): set where one is, clear where none may be.
        const auto any = [](uint32_t t0, uint32_t t1, uint32_t t2) -> uint32_t {
            if (t0 == 1u || t1 == 1u || t2 == 1u) return 1u;
            return t0 == 0u && t1 == 0u && t2 == 0u ? 0u : 2u;
        };
        uint32_t ma_r, va_r, mb_r, vb_r;
        against(ma, va, mb, vb, ma_r, va_r);
        against(mb, vb, ma, va, mb_r, vb_r);
        const uint32_t ka = ca & 3u, kb = imm ? 0u : cb & 3u;
        const uint32_t ax = ka & 1u ? zero(ma_r, va_r, 0x7FFu) : 0u, bx = kb & 1u ? zero(mb_r, vb_r, 0x7FFu) : 0u;
        const uint32_t ay = ka & 2u ? zero(ma_r, va_r, 0x7FF0000u) : 0u,
                       by = kb & 2u ? zero(mb_r, vb_r, 0x7FF0000u) : 0u;
        uint32_t x, y;
        if (k == INTERP_OP_ANDI) {
            x = any(zero(mr, vr, 0xFFFFu), ax, 0u);
            y = 1u;
        } else if (k == INTERP_OP_ORI) {
            x = any(zero(ma, va, 0xFFFFu), ax, 0u);
            y = any(zero(mr, vr, 0xFFFF0000u), ka >> 1, 0u);
        } else if (k == INTERP_OP_XORI) {
            x = any(zero(mr, vr, 0xFFFFu), ax, 0u);
            y = any(zero(mr, vr, 0xFFFF0000u), ka >> 1, 0u);
        } else {
            x = any(zero(mr, vr, 0xFFFFu), ax, bx);
            y = any(zero(mr, vr, 0xFFFF0000u), ay, by);
        }
        if (x == 2u || y == 2u) return -1;
        return int(x | y << 1);
    }
    // The guards of ops[0..n) whose step's register sources, but its own
    // result's register, no step writes, and that register no other step:
    // where the step's result is the value its register held, the next
    // pass gives it the same values (an ANDI or ORI of a register into
    // itself, an OR with one no step writes), and its guard the same answer.
    // A source that such a guard alone writes is as one no step writes
    // wherever that guard holds (dep: by step, the guards it so reads).
    // A register that guards of one word alone write (a pair of laps' two
    // places) is as one such guard's: each finds the values it leaves.
    static StepMask steady_scalar_once(const InterpOp* ops, uint32_t n, StepMask guards, StepMask* dep,
                                       StepMask& chained) {
        uint32_t once = 0, more = 0, alike = 0;
        StepMask wm[32] = {};
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            const uint32_t d = k >= INTERP_OP_SLL && k <= INTERP_OP_LUI ? (op.pg != INTERP_PG_NONE ? 1u << op.pdst : 0u)
                               : k >= INTERP_OP_LB && k <= INTERP_OP_LW ? 1u << op.rt
                                                                        : 0u;
            if (!d) continue;
            const uint32_t r = uint32_t(__builtin_ctz(d));
            if (!(once & d))
                alike |= d;
            else if (ops[__builtin_ctzll(wm[r])].word != op.word || !(guards >> i & 1u))
                alike &= ~d;
            if (!(guards >> i & 1u)) alike &= ~d;
            wm[r] |= StepMask{1} << i;
            more |= once & d;
            once |= d;
        }
        alike &= more;
        // (Each round takes the guards reading none but the results of those
        // taken before it: no two read each other's.)
        StepMask x = 0;
        uint32_t held = 0;  // held: the registers the guards of x write
        chained = 0;
        for (bool grew = true; grew;) {
            grew = false;
            for (StepMask m = guards & ~x; m; m &= m - 1) {
                const uint32_t i = uint32_t(__builtin_ctzll(m));
                const InterpOp& op = ops[i];
                // (An immediate's step reads rt as the result's register: its b.)
                const uint32_t src = (op.kind <= INTERP_OP_SLTU ? 1u << op.rs | 1u << op.rt : 1u << op.rs) & ~1u;
                const uint32_t d = 1u << op.pdst, from = src & ~d & once;
                if ((more & d & ~alike) || (from & ~held)) continue;
                StepMask dp = 0;
                for (uint32_t f = from; f; f &= f - 1) dp |= wm[__builtin_ctz(f)];
                // (All of one word's places at once: a reader of d waits for them all.)
                for (StepMask w = more & d ? wm[op.pdst] : StepMask{1} << i; w; w &= w - 1) {
                    const uint32_t j = uint32_t(__builtin_ctzll(w));
                    dep[j] = dp;
                    if (from) chained |= StepMask{1} << j;
                }
                x |= more & d ? wm[op.pdst] : StepMask{1} << i;
                held |= d;
                grew = true;
            }
        }
        // Guards that read each other's results round a cycle (a value
        // shifted and masked back into its source): where each finds its
        // register as it leaves it, the values stand still as a chain's do.
        // (The largest such set, each reading none but its own results and
        // those of x; each chained to the writers of what it reads.)
        StepMask ring = 0;
        uint32_t wr = held;
        for (StepMask m = guards & ~x; m; m &= m - 1) {
            const InterpOp& op = ops[__builtin_ctzll(m)];
            if (!(more >> op.pdst & 1u)) {
                ring |= m & (0 - m);
                wr |= 1u << op.pdst;
            }
        }
        const auto from_of = [&](const InterpOp& op) {
            const uint32_t src = (op.kind <= INTERP_OP_SLTU ? 1u << op.rs | 1u << op.rt : 1u << op.rs) & ~1u;
            return src & ~(1u << op.pdst) & once;
        };
        for (bool shrank = true; shrank && ring;) {
            shrank = false;
            for (StepMask m = ring; m; m &= m - 1) {
                const InterpOp& op = ops[__builtin_ctzll(m)];
                if (from_of(op) & ~wr) {
                    ring &= ~(m & (0 - m));
                    wr &= ~(1u << op.pdst);
                    shrank = true;
                }
            }
        }
        for (StepMask m = ring; m; m &= m - 1) {
            const uint32_t i = uint32_t(__builtin_ctzll(m));
            dep[i] = 0;
            for (uint32_t f = from_of(ops[i]); f; f &= f - 1) dep[i] |= wm[__builtin_ctz(f)];
            chained |= StepMask{1} << i;
        }
        return x | ring;
    }
    // The scalar rule's word loads and stores: each load leaves its
    // register the empty kind, its word's shadow being dead or the empty
    // one for the word there (steady_load_at, asked on each run), at an
    // address the same on every pass: its base one no step writes, or the
    // value a load before it in the pass took last, from a word that holds
    // its value through the run (no store of the pass reaches it:
    // steady_words_apart, which keeps every load's word from the stores but
    // those of its own base and offset, lmatch). A store's address is the
    // same on every pass as a load's is. In c, as
    // steady_kinds_ok keeps them for steady_words_apart.
    // at: the registers as the pass begins (null: a lap's, whose stores
    // meet a load's word by base and offset alone).
    // same: registers whose only write leaves them as they stand (a copy, steady_idem_copies).
    // halves: a ring's lap, whose half loads are loads too (a half none
    // leaves as a base), each matched by the SHs of its base and offset.
    // fwd: a self-loop's LWs of steady_idem_loads (by step): no base.
    static bool steady_scalar_loads(const InterpOp* ops, uint32_t n, SteadyVerdict& c, const uint32_t* at = nullptr,
                                    uint64_t same = 0, bool halves = false, uint32_t fwd = 0, bool ring = false) {
        const uint64_t w = steady_writes(ops, n) & ~same;
        c.lsome = false;
        c.back = 0;
        c.load_dead = 0;
        c.dead_steps = 0;
        c.nwrap = 0;
        c.nbase = 0;
        c.moved = 0;
        uint8_t ptr_of[32];
        std::memset(ptr_of, 0xFF, sizeof ptr_of);
        // A lap's: by register, its last write in the lap where that is an
        // LW (its index among the loads; 0xFF: none), and those written so far.
        uint8_t last_lw[32], last_fix[32];
        std::memset(last_lw, 0xFF, sizeof last_lw);
        std::memset(last_fix, 0xFF, sizeof last_fix);
        uint32_t so_far = 0;
        if (halves)
            for (uint32_t i = 0, nl = 0; i < n; ++i) {
                const InterpOp& op = ops[i];
                const bool ld = op.kind == INTERP_OP_LW || half_load(op);
                if (ld && nl < k_lap_words)
                    last_lw[op.rt & 31u] = op.kind == INTERP_OP_LW ? uint8_t(nl) : uint8_t(0xFF);
                else if (byte_load(op))
                    last_lw[op.rt & 31u] = 0xFF;
                else if (op.kind >= INTERP_OP_SLL && op.kind <= INTERP_OP_LUI && op.pg != INTERP_PG_NONE)
                    last_lw[op.pdst & 31u] = 0xFF;
                if (ld || byte_load(op))
                    last_fix[op.rt & 31u] = 0xFF;
                else if (op.kind >= INTERP_OP_SLL && op.kind <= INTERP_OP_LUI && op.pg != INTERP_PG_NONE)
                    last_fix[op.pdst & 31u] =
                        op.kind == INTERP_OP_ADDIU && !(w >> op.rs & 1u) ? uint8_t(i) : uint8_t(0xFF);
                nl += ld;
            }
        // A base no step before i writes whose last write is such an LW
        // holds that load's value as the lap begins (asked then) and until
        // the load: a lap's pointer loaded in a leg after the one it serves.
        // One whose last write is an ADDIU of a register no step writes
        // (last_fix: that step) holds the same sum on every lap: a local's
        // address taken again late in the lap.
        const auto wrap = [&](uint32_t r, uint32_t i) {
            if (!halves || (so_far >> r & 1u) || ops[i].rt == r) return false;
            if (last_lw[r] == 0xFFu) {
                if (last_fix[r] == 0xFFu) return false;
                for (uint32_t x = 0; x < c.nbase; ++x)
                    if (c.base_reg[x] == r) return true;
                if (c.nbase == k_lap_words) return false;
                c.base_reg[c.nbase] = uint8_t(r);
                c.base_at[c.nbase++] = last_fix[r];
                return true;
            }
            for (uint32_t x = 0; x < c.nwrap; ++x)
                if (c.wrap_reg[x] == r) return true;
            if (c.nwrap == k_lap_words) return false;
            c.wrap_reg[c.nwrap] = uint8_t(r);
            c.wrap_load[c.nwrap++] = last_lw[r];
            c.ptrs |= 1u << last_lw[r];
            return true;
        };
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            if (k >= INTERP_OP_LB && k <= INTERP_OP_LW)
                so_far |= 1u << (op.rt & 31u);
            else if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI && op.pg != INTERP_PG_NONE)
                so_far |= 1u << (op.pdst & 31u);
            if (k == INTERP_OP_SW || k == INTERP_OP_SH || k == INTERP_OP_SB) {
                // Of a base no step writes, or a load's value as a load's base is.
                const uint8_t ch = ptr_of[op.rs & 31u];
                if (c.ns == (halves ? k_lap_words : k_steady_words)) return false;
                if (ch == 0xFFu && (w >> op.rs & 1u) && !wrap(op.rs, i)) {
                    if (!halves || k != INTERP_OP_SW) return false;
                    c.moved |= 1u << c.ns;
                }
                c.store_chain[c.ns] = ch;
                c.store_at[c.ns++] = uint8_t(i);
                if (ch != 0xFFu) c.ptrs |= 1u << ch;
                continue;
            }
            if (k == INTERP_OP_LW || (halves && half_load(op))) {
                const uint8_t ch = ptr_of[op.rs & 31u];
                if (ch == 0xFFu && (w >> op.rs & 1u) && !wrap(op.rs, i)) return false;
                if (c.nl == (halves ? k_lap_words : k_steady_words)) return false;
                const uint32_t at = c.nl++;
                c.load_chain[at] = ch;
                c.load_at[at] = uint8_t(i);
                if (ch != 0xFFu) c.ptrs |= 1u << ch;
                // (A lap's LW of a word an LW before it loaded, through the
                // same chain or base, gives the same pointer: that one's chain.)
                uint32_t same_as = at;
                for (uint32_t x = 0; x < at && halves && k == INTERP_OP_LW && same_as == at; ++x) {
                    const InterpOp& o = ops[c.load_at[x]];
                    if (o.kind == INTERP_OP_LW && c.load_chain[x] == ch && o.imm == op.imm &&
                        (ch != 0xFFu || o.rs == op.rs))
                        same_as = x;
                }
                const bool copy = i < 32u && (fwd >> i & 1u);
                ptr_of[op.rt & 31u] = k == INTERP_OP_LW && !copy ? uint8_t(same_as) : uint8_t(0xFF);
                if (steady_load_dead(ops, n, i)) {
                    c.load_dead |= 1u << at;
                    c.dead_steps |= StepMask{1} << i;
                }
            } else if ((k >= INTERP_OP_SLL && k <= INTERP_OP_LUI && op.pg != INTERP_PG_NONE) || byte_load(op)) {
                // (A byte's value is no base a verdict keeps: its kind is the empty one, byte_load.)
                ptr_of[(byte_load(op) ? op.rt : op.pdst) & 31u] = 0xFF;
            }
        }
        // By load, the stores of its base and offset (the same word on
        // every pass); a pointer's word none may write. A dead load's word
        // any store may write where none comes before its register's next
        // write: a stop replays it from the shadow there only before that.
        // (A load through a chain may reach such a store's word too: its
        // address through the chain's words as they stand, chain_at.)
        uint32_t cv[k_lap_words];
        for (uint32_t j = 0; j < c.nl && at; ++j) {
            const InterpOp& ld = ops[c.load_at[j]];
            if (!word_at(chain_at(ld, c.load_chain[j], cv, at), cv[j])) cv[j] = 1;
        }
        for (uint32_t j = 0; j < c.nl; ++j) {
            const InterpOp& ld = ops[c.load_at[j]];
            c.lmatch[j] = 0;
            c.lsame[j] = 0;
            c.lkind[j] = 0xFF;
            if (c.load_dead >> j & 1u) {
                if (steady_dead_before_store(ops, n, c.load_at[j])) c.lmatch[j] = ~uint32_t(0);
                continue;
            }
            for (uint32_t x = 0; x < c.ns; ++x) {
                const InterpOp& st = ops[c.store_at[x]];
                // (A half's or a byte's store: steady_words_apart keeps the word from
                // the loads; a half load's, the SH's of its half.)
                const bool half = ld.kind != INTERP_OP_LW;
                if ((half ? st.kind == INTERP_OP_SH : st.kind == INTERP_OP_SW) && c.store_chain[x] == c.load_chain[j] &&
                    st.imm == ld.imm && (c.load_chain[j] != 0xFFu || st.rs == ld.rs))
                    c.lmatch[j] |= 1u << x;
                // A store through another base register no step writes (a
                // pointer taken before the loop; a lap's, one a load of it
                // took) or through a word a load of the pass took may reach
                // the load's word too, the load's own base a register or a
                // word a load of the pass took.
                else if (at && st.kind == INTERP_OP_SW &&
                         (!half || (c.store_chain[x] == 0xFFu && c.load_chain[j] == 0xFFu)) &&
                         same_word(chain_at(st, c.store_chain[x], cv, at), chain_at(ld, c.load_chain[j], cv, at))) {
                    c.lmatch[j] |= 1u << x;
                    c.lsame[j] |= 1u << x;
                    c.lsome = true;
                }
            }
            if (c.lmatch[j] && (c.ptrs >> j & 1u)) {
                // (A lap's pointer whose stores each put back what its lap loaded from it.)
                if (ring ? (c.lmatch[j] & ~steady_same_stores(ops, c)) != 0
                         : halves || !steady_back_stores(ops, n, c, c.lmatch[j]))
                    return false;
                c.back |= 1u << j;
            }
        }
        return true;
    }
    // A lap's SWs (by index) of the word an LW of the lap loaded them from,
    // through the same chain or base and offset, with no store between: each
    // leaves its word as it was, so the pointer in it holds from lap to lap.
    static uint32_t steady_same_stores(const InterpOp* ops, const SteadyVerdict& c) {
        // (An ALU step or a load writes its result alone; regs_written
        // counts every register a step names.)
        const auto writes = [&](uint32_t i, uint32_t r) {
            const InterpOp& op = ops[i];
            const bool exact = (op.kind >= INTERP_OP_SLL && op.kind <= INTERP_OP_LUI) ||
                               (op.kind >= INTERP_OP_LB && op.kind <= INTERP_OP_LW);
            return ((exact ? steady_writes(ops + i, 1) : uint64_t(regs_written(ops + i, 1))) >> r & 1u) != 0;
        };
        uint32_t m = 0;
        for (uint32_t x = 0; x < c.ns; ++x) {
            const uint32_t s = c.store_at[x];
            const InterpOp& st = ops[s];
            if (st.kind != INTERP_OP_SW || st.rt == 0) continue;
            uint32_t l = s;
            while (l-- > 0 && !writes(l, st.rt) && !interp_op_stores(ops[l])) {}
            if (l >= s || ops[l].kind != INTERP_OP_LW || ops[l].rt != st.rt || ops[l].imm != st.imm) continue;
            for (uint32_t j = 0; j < c.nl; ++j) {
                if (c.load_at[j] != l || c.load_chain[j] != c.store_chain[x]) continue;
                // (Through a chain, the same pointer's value: the base register may differ.)
                bool kept = c.store_chain[x] != 0xFFu || (ops[l].rs == st.rs && st.rs != st.rt);
                for (uint32_t i = l + 1u; i < s && kept && c.store_chain[x] == 0xFFu; ++i) kept = !writes(i, st.rs);
                if (kept) m |= 1u << x;
                break;
            }
        }
        return m;
    }
    // Whether each of a verdict's stores m (by index) is an SW whose value
    // is the same on every pass: r0, a register no step writes, or one the
    // last step before it to write it set by an ADDIU of such a register.
    static bool steady_back_stores(const InterpOp* ops, uint32_t n, SteadyVerdict& c, uint32_t m) {
        const uint32_t none = ~regs_written(ops, n);
        for (; m; m &= m - 1) {
            const uint32_t x = uint32_t(__builtin_ctz(m)), s = c.store_at[x];
            const InterpOp& st = ops[s];
            if (st.kind != INTERP_OP_SW) return false;
            const uint32_t r = st.rt & 31u;
            uint32_t src = r, imm = 0;
            for (uint32_t i = s; r && i-- > 0;) {
                const InterpOp& op = ops[i];
                if (op.kind == INTERP_OP_ADDIU && op.pg != INTERP_PG_NONE && op.pdst == r) {
                    src = op.rs & 31u;
                    imm = op.imm;
                    break;
                }
                if (regs_written(ops + i, 1) >> r & 1u) return false;
            }
            if (src && !(none >> src & 1u)) return false;
            c.back_reg[x] = uint8_t(src);
            c.back_imm[x] = imm;
        }
        return true;
    }
    // Whether two word addresses reach the same shadow (a mirror's too).
    static bool same_word(uint32_t a, uint32_t b) {
        const PGXPValue* const x = Kelvane::pgxp_ptr(a);
        return x && !(a & 3u) && !(b & 3u) && x == Kelvane::pgxp_ptr(b);
    }
    // Whether each load's stores of lsame still reach its word, the bases
    // as they stand (no step writes them: the whole run's words).
    bool steady_same_words(const InterpOp* ops, const SteadyVerdict& c) const {
        for (uint32_t j = 0; j < c.nl; ++j)
            for (uint32_t m = c.lsame[j]; m; m &= m - 1) {
                const InterpOp& ld = ops[c.load_at[j]];
                const uint32_t a = c.load_chain[j] == 0xFFu ? g[ld.rs] + ld.imm : chain_word_addr(ops, c, j);
                if (!same_word(store_word_addr(ops, c, __builtin_ctz(m)), a)) return false;
            }
        return true;
    }
    // A load's address through its chain's words as they stand (a ring's:
    // its bases the registers as the lap begins, steady_scalar_loads).
    static uint32_t chain_at(const InterpOp& op, uint8_t chain, const uint32_t* val, const uint32_t* regs) {
        return (chain != 0xFFu ? val[chain] : regs[op.rs]) + op.imm;
    }
    uint32_t chain_word_addr(const InterpOp* ops, const SteadyVerdict& c, uint32_t j) const {
        const InterpOp& ld = ops[c.load_at[j]];
        if (c.load_chain[j] == 0xFFu) return g[ld.rs] + ld.imm;
        // (No word there: an odd address, which reaches no word's shadow.)
        uint32_t v;
        return word_at(chain_word_addr(ops, c, c.load_chain[j]), v) ? v + ld.imm : 1u;
    }
    // The same of store j's address.
    uint32_t store_word_addr(const InterpOp* ops, const SteadyVerdict& c, uint32_t j) const {
        const InterpOp& st = ops[c.store_at[j]];
        if (c.store_chain[j] == 0xFFu) return g[st.rs] + st.imm;
        uint32_t v;
        return word_at(chain_word_addr(ops, c, c.store_chain[j]), v) ? v + st.imm : 1u;
    }
    // Whether the register of the dead load at step i is written again
    // (steady_load_dead) before any store of the pass.
    static bool steady_dead_before_store(const InterpOp* ops, uint32_t n, uint32_t i) {
        const uint32_t r = ops[i].rt;
        for (uint32_t j = i + 1; j < n; ++j) {
            const InterpOp& x = ops[j];
            if (x.kind == INTERP_OP_SW || x.kind == INTERP_OP_SH || x.kind == INTERP_OP_SB) return false;
            if ((x.kind >= INTERP_OP_SLL && x.kind <= INTERP_OP_LUI && x.pg != INTERP_PG_NONE && x.pdst == r) ||
                (x.kind >= INTERP_OP_LB && x.kind <= INTERP_OP_LW && x.rt == r))
                return true;
        }
        return false;
    }
    // Whether the register loaded at step i is written again later in the
    // pass before any step reads it but as a load's base (a value alone).
    static bool steady_load_dead(const InterpOp* ops, uint32_t n, uint32_t i) {
        const uint32_t r = ops[i].rt;
        for (uint32_t j = i + 1; j < n; ++j) {
            const InterpOp& op = ops[j];
            const uint8_t k = op.kind;
            if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI) {
                if (op.pg == INTERP_PG_NONE) {
                    if (op.rs == r || op.rt == r) return false;
                    continue;
                }
                if (steady_value_sources(op) >> r & 1u) return false;
                if (op.pdst == r) return true;
            } else if (k >= INTERP_OP_LB && k <= INTERP_OP_LW) {
                if (op.rt == r) return true;
            } else if (op.rs == r || op.rt == r) {
                return false;
            }
        }
        return false;
    }
    // The bounds of a register step's result (lo[d] to hi[d], unsigned)
    // from its sources': a mask's, a copy's, a constant's, a comparison's,
    // an ADDIU's of known bounds that does not wrap; else none.
    static void steady_bounds(const InterpOp& op, uint32_t* lo, uint32_t* hi) {
        const uint8_t k = op.kind;
        const uint32_t d = op.pdst, s = op.rs;
        uint32_t l = 0, h = ~0u;
        if (op.pg == INTERP_PG_NONE || d == 0) return;
        if (op.pg == INTERP_PG_PLAIN) {
            h = 1;
        } else if (k == INTERP_OP_LUI) {
            l = h = op.imm;  // (the value itself)
        } else if (copy_form(op, op.pg)) {
            l = lo[copy_source(op)];
            h = hi[copy_source(op)];
        } else if (k == INTERP_OP_ANDI) {
            h = op.word & 0xFFFFu;
        } else if (k == INTERP_OP_ORI && s == 0) {
            l = h = op.word & 0xFFFFu;
        } else if (k == INTERP_OP_ADDIU) {
            const int64_t a = int64_t(lo[s]) + int32_t(op.imm), b = int64_t(hi[s]) + int32_t(op.imm);
            if (hi[s] != ~0u && a >= 0 && b <= 0xFFFFFFFFll) l = uint32_t(a), h = uint32_t(b);
        }
        lo[d] = l;
        hi[d] = h;
    }
    // Whether a store is an SW of a kind (ka, its source's at the step)
    // whose shadow no scalar left in its register moves.
    static bool steady_sw_whole(const InterpOp& op, uint32_t ka) {
        return op.kind == INTERP_OP_SW && ka < 8u && ((ka & 3u) == 3u || (ka & 4u));
    }
    // The result kinds a register step of sources of kinds ca and cb may
    // take as their values go (bit c), bit 8 where the hook or the store may
    // take it; 0: none the scalar rule follows.
    static uint32_t steady_outcomes(const InterpOp& op, bool copy, uint32_t ca, uint32_t cb) {
        const uint8_t k = op.kind;
        const auto may = [](uint32_t x) { return (x & 4u) || (x & 3u) == 3u; };  // a scalar (kind_scalar) for some value
        if (copy) return (ca & 4u) || (ca & 3u) != 3u ? 1u << ca : 1u << ca | 1u << (ca | 4u);
        if (op.pg == INTERP_PG_TRACK) {
            // ANDI keeps its high half (none); its low where the source's is and the mask keeps the bits it reads.
            if (k == INTERP_OP_ANDI) return (ca & 1u) && (op.word & 0x7FFu) == 0x7FFu ? 1u << 3 : 1u << 2 | 1u << 3;
            return 0xFu;
        }
        if (k == INTERP_OP_ADDIU) {
            if (ca == 0) return 1u;
            const uint32_t h = ca & 3u ? 1u | 1u << 3 : 1u;  // the halves, as the low one carries or not
            if (ca & 4u) return h << 4 | 1u << 8;
            return (ca & 3u) == 3u ? h | h << 4 : h;
        }
        if (k == INTERP_OP_ADDU || k == INTERP_OP_SUBU) {
            if ((ca | cb) == 0) return 1u;
            const uint32_t plain = 1u | 1u << 3;
            if (!may(ca) && !may(cb)) return plain;
            const uint32_t sc = ((ca | cb) & 3u ? 1u << 4 | 1u << 7 : 1u << 4) | 1u << 8;
            return (ca | cb) & 4u ? sc : sc | plain;
        }
        // A shift by 16 moves a half (shift16_kind): the half it fills
        // precise, the other as the source's it moves; a scalar where the
        // source may have one (a right shift's that keeps a fraction: the hook's).
        if (k <= INTERP_OP_SRA && op.sa == 16u) {
            if (op.rt == 0) return 1u;
            const bool left = k == INTERP_OP_SLL;
            const uint32_t h = left ? (cb & 1u ? 3u : 1u) : (cb & 2u ? 3u : 2u);
            if (!may(cb)) return 1u << h;
            return 1u << h | 1u << (h | 4u) | (left ? 0u : 1u << 8);
        }
        const uint32_t var = k >= INTERP_OP_SLLV ? 1u << 8 : 0u;  // (a variable one may be by 16)
        if (!may(cb)) return 1u | var;
        const uint32_t sc = (k == INTERP_OP_SLL || k == INTERP_OP_SLLV) ? 1u << 4 : 1u << 4 | 1u << 8;
        return (cb & 4u) && k != INTERP_OP_SLL && k != INTERP_OP_SLLV && k != INTERP_OP_SRL && k != INTERP_OP_SRLV
                   ? sc | var
                   : sc | 1u | var;
    }
    // The kind a register step of entry K, class PG (Move: a copy's) gives
    // its result v from a and b, of kinds ca and cb, as bare_post makes it;
    // -1 where it would not (the hook, the store, a variable shift by 16).
    template <uint8_t K, int PG, bool Move>
    [[gnu::always_inline]] static int steady_kind_now(const InterpOp& op, uint32_t a, uint32_t b, uint32_t v,
                                                      uint32_t ca, uint32_t cb) {
        if constexpr (PG == INTERP_PG_PLAIN) {
            return 0;
        } else if constexpr (K == INTERP_OP_LUI) {
            return 3;
        } else if constexpr (PG == INTERP_PG_ARITH) {
            if constexpr (K <= INTERP_OP_SRAV)
                if ((K <= INTERP_OP_SRA ? op.sa : a & 31u) == 16u)
                    return K <= INTERP_OP_SRA ? shift16_kind_value(K, op.rt, b, v, cb) : -1;
            const int c = arith_kind_value<K>(op, a, b, v, ca, cb);
            return c < 0 ? -1 : c;
        } else if constexpr (Move) {
            return int(ca | (kind_scalar(ca, v) ? 4u : 0u));
        } else if constexpr (PG == INTERP_PG_TRACK &&
                             ((K >= INTERP_OP_AND && K <= INTERP_OP_NOR) || (K >= INTERP_OP_ANDI && K <= INTERP_OP_XORI))) {
            return int(bitwise_kind<K>(K, ca & 3u, a, cb & 3u, b, v));
        } else {
            return -1;
        }
    }
    // A guard's test for step op of sources of kinds ca and cb and result
    // kind e, in the form its kinds leave it (steady_kind_now's, fewer
    // tests): the values of steady_guard_at that give e, by bit, with 0x80
    // (0: the whole test). A bitwise step's (not ORI's, whose low half reads
    // its source) halves are its value's and those its precise sources give
    // whatever the values: an XORI's result differs from its source by the
    // immediate alone; an ANDI's low half is precise where its source's is
    // and the mask drops none of its low 11 bits, which its values say
    // (steady_guard_at); sources of no precise half give none. A sum's or a
    // difference's of sources with halves but never a scalar are both
    // precise where the low ones do not carry, else neither
    // (arith_kind_value's first form). So are an ADDIU's of a source of
    // one precise half, or of a scalar too, where its high half stays its
    // source's (no carry, nor a sum past 32 bits): a form of its own
    // (INTERP_GFORM_PAIR, steady_addiu_holds), which only its own entries read.
    static uint8_t steady_guard_form(const InterpOp& op, uint32_t ca, uint32_t cb, uint32_t e) {
        const uint8_t k = op.kind;
        const bool move = bare_copy(op);
        const int pg = interp_bare_class(k, move);
        if (move) return 0;
        // (h: the halves the sources give; the values' own, by index x0 | y0 << 1.)
        const auto halves = [e](uint32_t h) {
            uint32_t m = 0;
            for (uint32_t x = 0; x < 4u; ++x) m |= uint32_t((x | h) == e) << x;
            return uint8_t(0x80u | m);
        };
        if (pg == INTERP_PG_TRACK) {
            if (k == INTERP_OP_XORI) return halves((ca & 2u) | ((ca & 1u) && !(op.imm & 0x7FFu) ? 1u : 0u));
            if (k == INTERP_OP_ANDI) {
                // (Index x: the result's low half zero, its low 11 bits the source's.)
                uint32_t m = 0;
                for (uint32_t x = 0; x < 4u; ++x) m |= uint32_t((2u | (x & 1u) | (ca & x >> 1 & 1u)) == e) << x;
                return uint8_t(0x80u | m);
            }
            if (k >= INTERP_OP_AND && k <= INTERP_OP_NOR && !((ca | cb) & 3u)) return halves(0);
            // (An AND's or OR's of a source with halves: paired, its kinds in the form.)
            if ((k == INTERP_OP_AND || k == INTERP_OP_OR) && e <= 3u) {
                ++g_interp_block_stats.pgxp_guards_paired;
                return uint8_t(INTERP_GFORM_PAIR | (ca & 3u) | (cb & 3u) << 2 | e << 4);
            }
            return 0;
        }
        const auto plain = [](uint32_t x) { return (x & 4u) == 0 && (x & 3u) != 3u; };  // (never kind_scalar)
        if (pg == INTERP_PG_ARITH && k == INTERP_OP_ADDIU && (ca & 3u) && ca < 8u) {
            // (Index x: the high half stays.)
            if (ca & 4u) return e == 7u ? uint8_t(INTERP_GFORM_PAIR | 2u) : uint8_t(0);
            if (plain(ca)) return uint8_t(INTERP_GFORM_PAIR | (e == 0 ? 1u : 0u) | (e == 3 ? 2u : 0u));
            return 0;
        }
        if (pg == INTERP_PG_ARITH && (k == INTERP_OP_ADDU || k == INTERP_OP_SUBU) && (ca | cb) != 0 && plain(ca) &&
            plain(cb))
            return uint8_t(0x80u | (e == 0 ? 1u : 0u) | (e == 3 ? 2u : 0u));
        return 0;
    }
    // The steps steady_guard_form may give a form, by their bare entries.
    template <uint8_t K, int PG, bool Move>
    static constexpr bool steady_guard_formed =
        !Move && ((PG == INTERP_PG_TRACK && K != INTERP_OP_ORI &&
                   ((K >= INTERP_OP_AND && K <= INTERP_OP_NOR) || (K >= INTERP_OP_ANDI && K <= INTERP_OP_XORI))) ||
                  (PG == INTERP_PG_ARITH && (K == INTERP_OP_ADDU || K == INTERP_OP_SUBU)));
    // The bit of a guard's form its step's values ask (steady_guard_form):
    // a bitwise result's halves its value gives (an ANDI's is 16-bit, its
    // high half always precise: its low half's zero and whether the mask
    // kept the source's low 11 bits), or whether a sum's low halves do not carry.
    template <uint8_t K>
    [[gnu::always_inline]] static uint32_t steady_guard_at(uint32_t a, uint32_t b, uint32_t v) {
        if constexpr (K == INTERP_OP_ADDU)
            return uint32_t((a & 0xFFFFu) + (b & 0xFFFFu) <= 0xFFFFu);
        else if constexpr (K == INTERP_OP_SUBU)
            return uint32_t((a & 0xFFFFu) - (b & 0xFFFFu) <= 0xFFFFu);
        else if constexpr (K == INTERP_OP_ANDI)
            return uint32_t((v & 0xFFFFu) == 0) | uint32_t(((a ^ v) & 0x7FFu) == 0) << 1;
        else
            return uint32_t((v & 0xFFFFu) == 0) | uint32_t(v <= 0xFFFFu) << 1;
    }
    // A paired form's test (steady_guard_form, INTERP_GFORM_PAIR), the whole
    // test's answer: a half of the result is precise where it is zero or a
    // source with that half precise has its low 11 bits. By half (bits 15
    // and 31), where each is not: the result's half not zero, and each
    // source's half not precise (its bit in pair_off) or of other low bits
    // (a sum of the masked bits that reaches the half's top bit). The form's
    // e gives the halves where none is (pair_none).
    // (By any form's byte: its index a shift alone.)
    struct alignas(16) PairForm {
        uint32_t off_a, off_b, none;
    };
    static constexpr std::array<PairForm, 256> k_pair_forms = [] {
        std::array<PairForm, 256> f{};
        const auto off = [](uint32_t k) { return (k & 1u ? 0u : 0x8000u) | (k & 2u ? 0u : 0x80000000u); };
        for (uint32_t i = 0; i < 256u; ++i) f[i] = {off(i & 3u), off(i >> 2 & 3u), off(i >> 4 & 3u)};
        return f;
    }();
    template <uint8_t K>
    [[gnu::always_inline]] static bool steady_guard_pair_holds(uint8_t gf, uint32_t a, uint32_t b, uint32_t v) {
        const PairForm& f = k_pair_forms[gf];
        const uint32_t r = ((v & 0x7FFF7FFFu) + 0x7FFF7FFFu) | v;
        const uint32_t sa = (((a ^ v) & 0x07FF07FFu) + 0x7FFF7FFFu) | f.off_a;
        const uint32_t sb = (((b ^ v) & 0x07FF07FFu) + 0x7FFF7FFFu) | f.off_b;
        return (r & sa & sb & 0x80008000u) == f.none;
    }
    // An ADDIU's guard in its own form (steady_guard_form, v its result,
    // i its step): its range, or the kind its high half staying gives.
    [[gnu::always_inline]] bool steady_addiu_holds(uint32_t gf, uint32_t a, uint32_t v, uint32_t i) const {
        if (gf & INTERP_GFORM_RANGE) {
            const SteadyVerdict& c = *steady_at;
            return a - c.glo[i] <= c.gspan[i];
        }
        return gf >> uint32_t((a ^ v) <= 0xFFFFu) & 1u;
    }
    // A scalar rule's steady pass stops before a step whose values give its
    // result another kind than its verdict's (v: the result). Only a step
    // its run marked asks (INTERP_OPF_GUARD, bare_steady_marks). i: the
    // step's place in the pass (a ring's: in its lap).
    template <uint8_t K, int PG, bool Move>
    [[gnu::always_inline]] bool steady_guard_fails(const InterpOp& op, uint32_t a, uint32_t b, uint32_t v,
                                                   uint32_t i) const {
        const SteadyVerdict& c = *steady_at;
        if constexpr (K == INTERP_OP_ADDIU && PG == INTERP_PG_ARITH)
            if (c.ranges >> i & 1u) return a - c.glo[i] > c.gspan[i];
        return steady_kind_now<K, PG, Move>(op, a, b, v, c.ka[i], c.kb[i]) != int(c.ke[i]);
    }
    // The same test outside a run, for step i of c from values a step
    // would read and write (v): whether its guard holds.
    [[gnu::always_inline]] bool steady_guard_holds(const SteadyVerdict& c, uint32_t i, const InterpOp& op, uint32_t a,
                                                   uint32_t b, uint32_t v) const {
        // (A copy's ADDIU has no range: steady_guard_fails.)
        const bool ranged = (c.ranges >> i & 1u) && op.kind == INTERP_OP_ADDIU && !bare_copy(op);
        return ranged ? a - c.glo[i] <= c.gspan[i] : steady_kind_at(op, a, b, v, c.ka[i], c.kb[i]) == int(c.ke[i]);
    }
    // Whether a step runs as a copy (INTERP_BARE_MOVE's entries).
    static bool bare_copy(const InterpOp& op) {
        return (op.bare >= INTERP_BARE_MOVE && op.bare < INTERP_BARE_MOVE_END) || interp_bare_dead_copy(op.bare);
    }
    // steady_kind_now of a step known only at run time, as its bare entry
    // has it.
    static int steady_kind_at(const InterpOp& op, uint32_t a, uint32_t b, uint32_t v, uint32_t ca, uint32_t cb) {
        const uint8_t k = op.kind;
        const bool move = bare_copy(op);
        const int pg = interp_bare_class(k, move);
        if (pg == INTERP_PG_PLAIN) return 0;
        if (k == INTERP_OP_LUI) return 3;
        if (pg == INTERP_PG_ARITH) {
            if (k <= INTERP_OP_SRAV && (k <= INTERP_OP_SRA ? op.sa : a & 31u) == 16u)
                return k <= INTERP_OP_SRA ? shift16_kind_value(k, op.rt, b, v, cb) : -1;
            const int c = arith_kind_value(op, a, b, v, ca, cb);
            return c < 0 ? -1 : c;
        }
        if (move) return int(ca | (kind_scalar(ca, v) ? 4u : 0u));
        if (pg != INTERP_PG_TRACK) return -1;
        switch (k) {
        case INTERP_OP_ANDI: return int(bitwise_kind<INTERP_OP_ANDI>(k, ca & 3u, a, cb & 3u, b, v));
        case INTERP_OP_ORI: return int(bitwise_kind<INTERP_OP_ORI>(k, ca & 3u, a, cb & 3u, b, v));
        case INTERP_OP_XORI: return int(bitwise_kind<INTERP_OP_XORI>(k, ca & 3u, a, cb & 3u, b, v));
        default: return int(bitwise_kind<INTERP_OP_AND>(k, ca & 3u, a, cb & 3u, b, v));
        }
    }
    // Of a self-loop's guards, those of bitwise steps whose kind no step
    // reads: a later step of the pass writes the register again from other
    // sources, and the steps between are branches or touch neither it nor
    // its sources. A run leaves it of its verdict's kind; its stop between
    // the two makes the kind again from the sources (steady_unread_out).
    // (Not a register whose scalar a stop writes: mixed or held.)
    static uint32_t steady_unread_guards(const InterpOp* ops, uint32_t n, const SteadyVerdict& c) {
        if (n > 32u) return 0;
        uint32_t out = 0;
        for (StepMask m = c.guards & ~c.ranges & ~c.keeps; m; m &= m - 1) {
            const uint32_t j = uint32_t(__builtin_ctzll(m));
            const InterpOp& op = ops[j];
            const uint8_t k = op.kind;
            if (bare_copy(op) || op.pg != INTERP_PG_TRACK || op.pdst == 0 ||
                !((k >= INTERP_OP_AND && k <= INTERP_OP_NOR) || k == INTERP_OP_ANDI || k == INTERP_OP_XORI) ||
                ((c.mixed | c.held) >> op.pdst & 1u))
                continue;
            if (steady_unread_end(ops, n, j) < n) out |= 1u << j;
        }
        return out;
    }
    // The step past j that writes j's register again reading none of it, n
    // where another step reads it first or writes j's sources before it.
    static uint32_t steady_unread_end(const InterpOp* ops, uint32_t n, uint32_t j) {
        const uint32_t r = ops[j].pdst, src = steady_value_sources(ops[j]);
        for (uint32_t i = j + 1u; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            if (k >= INTERP_OP_BEQ && k <= INTERP_OP_BGEZ) continue;
            uint32_t reads, writes = 0;
            if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI) {
                reads = steady_value_sources(op);
                if (op.pg != INTERP_PG_NONE) writes = 1u << op.pdst;
            } else if (k >= INTERP_OP_LB && k <= INTERP_OP_LW) {
                reads = 1u << op.rs;
                writes = 1u << op.rt;
            } else if (k >= INTERP_OP_SB && k <= INTERP_OP_SW) {
                reads = 1u << op.rs | 1u << op.rt;
            } else if (k == INTERP_OP_J) {
                continue;
            } else {
                return n;
            }
            if (reads >> r & 1u) return n;
            if (writes >> r & 1u) return i;
            if (writes & src & ~1u) return n;
        }
        return n;
    }
    // A scalar rule's stop before step `at`, past an unread guard's step
    // and not past the step that writes its register again: its kind as
    // the step gave it, from its sources as they still stand.
    [[gnu::noinline]] void steady_unread_out(const InterpOp* ops, uint32_t at, const SteadyVerdict& c) {
        for (uint32_t m = c.unread & ((1u << at) - 1u); m; m &= m - 1) {
            const uint32_t j = uint32_t(__builtin_ctz(m));
            const InterpOp& op = ops[j];
            if (steady_unread_end(ops, at, j) < at) continue;
            kind[op.pdst] = uint8_t(steady_kind_at(op, g[op.rs], g[op.rt], g[op.pdst], c.ka[j], c.kb[j]));
        }
    }
    // Of a ring lap's guards, those whose step's kind no later step can
    // tell from another its values may give: its register is written again
    // in its leg by steps that read of it only what they cannot pass on (a
    // bitwise step its halves; a constant shift its scalar, its own halves
    // always empty) or that pass it on into such a register in turn. Where
    // one would fail, the run goes on with that register of the verdict's
    // kind, which nothing reads. (No load, store, transfer or leg's end
    // while such a register is held.)
    static StepMask ring_unread_guards(const InterpOp* ops, uint32_t n, const SteadyVerdict& c, StepMask starts) {
        StepMask unread = 0;
        for (StepMask m = c.guards & ~c.ranges & ~c.known_guards; m; m &= m - 1) {
            const uint32_t i = uint32_t(__builtin_ctzll(m));
            if (ops[i].pdst != 0 && kind_unread(ops, n, i, starts)) unread |= StepMask{1} << i;
        }
        return unread;
    }
    // The parts of a register step's kind (bits 0 and 1: its halves; 2: its
    // scalar) that may be other than the verdict's where those of its
    // sources in w may be (ring_unread_guards); -1 for a step that reads
    // them otherwise.
    static int kind_passed(const InterpOp& op, const uint8_t* w) {
        const uint8_t k = op.kind;
        if (op.pg == INTERP_PG_PLAIN || k == INTERP_OP_LUI) return 0;
        if (copy_form(op, op.pg)) return w[copy_source(op)] ? 7 : 0;
        if (k >= INTERP_OP_AND && k <= INTERP_OP_NOR) return (w[op.rs] | w[op.rt]) & 3;
        if (k >= INTERP_OP_ANDI && k <= INTERP_OP_XORI) return w[op.rs] & 3;
        if (k <= INTERP_OP_SRA && op.sa != 0u && op.sa != 16u) return w[op.rt] ? 4 : 0;
        if (k == INTERP_OP_ADDU || k == INTERP_OP_SUBU) return w[op.rs] | w[op.rt] ? 7 : 0;
        if (k == INTERP_OP_ADDIU) return w[op.rs] ? 7 : 0;
        return w[op.rs] | w[op.rt] ? -1 : 0;
    }
    // A step that may leave the lap for a handler while the register is held
    // (the sums and differences that trap on overflow; a site's rule).
    static bool may_raise(const InterpOp& op) {
        const uint32_t w = op.word, fn = w & 63u;
        if (op.kind >= INTERP_OP_ADDIU_BIAS && op.kind <= INTERP_OP_ALU_SITE) return true;
        return (w >> 26) == 0x08u || ((w >> 26) == 0 && (fn == 0x20u || fn == 0x22u));
    }
    // Whether no step reads what the kind step i leaves its register may
    // turn (ring_unread_guards).
    static bool kind_unread(const InterpOp* ops, uint32_t n, uint32_t i, StepMask starts) {
        uint8_t w[32] = {};
        // (A constant shift's halves are empty whatever its values.)
        const InterpOp& at = ops[i];
        w[at.pdst] = at.kind <= INTERP_OP_SRA && at.sa != 0u && at.sa != 16u ? 4u : 7u;
        uint32_t held = 1u << ops[i].pdst;
        for (uint32_t j = i + 1; j < n && held; ++j) {
            const InterpOp& op = ops[j];
            if (op.kind < INTERP_OP_SLL || op.kind > INTERP_OP_LUI || op.pg == INTERP_PG_NONE || (starts >> j & 1u) ||
                may_raise(op))
                return false;
            const int out = kind_passed(op, w);
            if (out < 0) return false;
            if (op.pdst == 0) continue;
            w[op.pdst] = uint8_t(out);
            held = out ? held | 1u << op.pdst : held & ~(1u << op.pdst);
        }
        return !held;
    }
    // The guards a scalar rule's steady run asks on each pass, as it
    // begins: not those of the verdict's once whose step, from the
    // registers as they stand, leaves its register as it finds it and
    // holds, as it then does on every pass of the run (the same values).
    // (Where the verdict has none of the rarer sets and its once guards'
    // sources stand as last asked: a leaf, no frame; else the whole ask.)
    [[gnu::noinline]] StepMask steady_guards_asked(const InterpOp* ops) const {
        const SteadyVerdict& c = *steady_at;
        StepMask m = c.guards;
        uint32_t held = 0;
        for (StepMask x = c.once_asks; x; x &= x - 1) {
            const uint32_t i = uint32_t(__builtin_ctzll(x));
            const StepMask bit = StepMask{1} << i;
            const InterpOp& op = ops[i];
            const uint32_t* const in = c.once_in[i];
            if (!(c.once_seen & bit) || in[0] != g[op.rs] || in[1] != g[op.rt] || in[2] != g[op.pdst]) [[unlikely]]
                return steady_guards_all(ops);
            if (!(c.once_held & bit)) continue;
            m &= ~bit;
            ++held;
        }
        if ((c.once_chained & ~m) || (c.twice & m) || (m & c.known_guards) || c.known_keeps || c.nfix || ring_twice)
            [[unlikely]]
            return steady_guards_all(ops);
        if (steady_count_holds(ops, c, m)) [[unlikely]] {
            m &= ~(StepMask{1} << c.count_step);
            ++held;
        }
        g_interp_block_stats.pgxp_guards_held += held;
        return m;
    }
    [[gnu::noinline]] StepMask steady_guards_all(const InterpOp* ops) const {
        const SteadyVerdict& c = *steady_at;
        StepMask m = c.guards;
        for (StepMask x = c.once_asks; x; x &= x - 1) {
            const uint32_t i = uint32_t(__builtin_ctzll(x));
            const StepMask bit = StepMask{1} << i;
            const InterpOp& op = ops[i];
            const uint32_t a = g[op.rs], b = g[op.rt], d = g[op.pdst];
            uint32_t* const in = c.once_in[i];
            if (!(c.once_seen & bit) || in[0] != a || in[1] != b || in[2] != d) [[unlikely]]
                steady_once_ask(c, i, op, a, b, d);
            if (!(c.once_held & bit)) continue;
            m &= ~bit;
            ++g_interp_block_stats.pgxp_guards_held;
        }
        if (c.once_chained & ~m) [[unlikely]]
            m = steady_once_lost(c, m);
        if (c.twice & m) [[unlikely]]
            m = steady_twice_asked(ops, c, m);
        // (After the chained ones: a guard the known bits decide may change its value.)
        if ((m & c.known_guards) || c.known_keeps) [[unlikely]]
            m = steady_known_asked(ops, c, m);
        // (After those: where the known values answer a fix's guard, no ask of it.)
        for (uint32_t f = 0; f < c.nfix; ++f)
            if ((m >> c.fix_step[f] & 1u) && steady_back_fixed(ops, c, f)) {
                m &= ~(StepMask{1} << c.fix_step[f]);
                ++g_interp_block_stats.pgxp_guards_held;
            }
        if (steady_count_holds(ops, c, m)) [[unlikely]] {
            m &= ~(StepMask{1} << c.count_step);
            ++g_interp_block_stats.pgxp_guards_held;
        }
        if (ring_twice) [[unlikely]]
            m |= ring_twice_asks(c, m);
        return m;
    }
    // A count down by one to its exit (steady_count_step) begun 1 to
    // count_top takes every value from there down to 1, and no other; a
    // count's mask (steady_mask_step) met first at or under the mask keeps
    // every bit on every pass: that step's guard, still asked in m, holds
    // on every pass of the run.
    [[gnu::always_inline]] bool steady_count_holds(const InterpOp* ops, const SteadyVerdict& c, StepMask m) const {
        return c.count_step < k_lap_steps && (m >> c.count_step & 1u) &&
               g[ops[c.count_step].rs] - c.count_lo < c.count_top;
    }
    // The value a register step gives over a window (steady_window) from
    // its sources' there, w by register; any for a step it has no rule for.
    static WinVal win_step(const InterpOp& op, const WinVal* w) {
        const WinVal &a = w[op.rs], &b = w[op.rt];
        const uint32_t u = op.word & 0xFFFFu;
        const auto shifted = [&b](uint8_t k, uint32_t s) {
            if (s == 0) return b;
            if (k == INTERP_OP_SLL) return WinVal::bits(b.km << s | ((1u << s) - 1u), b.kv << s);
            if (k == INTERP_OP_SRL) return WinVal{b.lo >> s, b.hi >> s, b.km >> s | ~(~0u >> s), b.kv >> s}.norm();
            return WinVal::bits(uint32_t(int32_t(b.km) >> s), uint32_t(int32_t(b.kv) >> s));
        };
        const auto below = [](const WinVal& x, const WinVal& y) {
            if (x.hi < y.lo) return WinVal::of(1);
            if (x.lo >= y.hi) return WinVal::of(0);
            return WinVal::bits(~1u, 0);
        };
        switch (op.kind) {
        case INTERP_OP_SLL:
        case INTERP_OP_SRL:
        case INTERP_OP_SRA: return shifted(op.kind, op.sa & 31u);
        case INTERP_OP_SLLV:
        case INTERP_OP_SRLV:
        case INTERP_OP_SRAV:
            if ((a.km & 31u) != 31u) return {};
            return shifted(uint8_t(op.kind - (INTERP_OP_SLLV - INTERP_OP_SLL)), a.kv & 31u);
        case INTERP_OP_ADDU: return WinVal::span(int64_t(a.lo) + b.lo, int64_t(a.hi) + b.hi);
        case INTERP_OP_SUBU: return WinVal::span(int64_t(a.lo) - b.hi, int64_t(a.hi) - b.lo);
        case INTERP_OP_AND: return win_and(a, b);
        case INTERP_OP_OR: return win_or(a, b);
        case INTERP_OP_XOR: return win_xor(a, b);
        case INTERP_OP_NOR: return win_not(win_or(a, b));
        case INTERP_OP_SLT:
        case INTERP_OP_SLTI: return WinVal::bits(~1u, 0);
        case INTERP_OP_SLTU: return below(a, b);
        case INTERP_OP_SLTIU: return below(a, WinVal::of(op.imm));
        case INTERP_OP_ADDIU: return WinVal::span(int64_t(a.lo) + int32_t(op.imm), int64_t(a.hi) + int32_t(op.imm));
        case INTERP_OP_ANDI: return win_and(a, WinVal::of(u));
        case INTERP_OP_ORI: return win_or(a, WinVal::of(u));
        case INTERP_OP_XORI: return win_xor(a, WinVal::of(u));
        case INTERP_OP_LUI: return WinVal::of(u << 16);
        default: return {};
        }
    }
    // Whether guard i (step op, its sources' values over the window in x)
    // holds for every value there, in the form its run asks it: a range an
    // ADDIU's source stays in; the bits of steady_guard_at a form keeps
    // (each the values may give); a paired form's halves
    // (steady_guard_pair_holds); an ADDIU's high half staying
    // (steady_addiu_holds). Any other asks the whole test: never.
    bool steady_window_decides(const InterpOp& op, uint32_t i, const WinVal* x) const {
        const SteadyVerdict& c = *steady_at;
        const WinVal &a = x[op.rs], &b = x[op.rt];
        const uint8_t k = op.kind, gf = c.gform[i];
        if (bare_copy(op)) return false;
        const int pg = interp_bare_class(k, false);
        if (c.ranges >> i & 1u)
            return k == INTERP_OP_ADDIU && pg == INTERP_PG_ARITH && a.lo >= c.glo[i] && a.hi - c.glo[i] <= c.gspan[i];
        // (A test of bits being zero: which answers, 0 or 1, by bit, win_any's x may give.)
        const auto zero = [](uint32_t any) { return any == 2u ? 3u : any == 1u ? 1u : 2u; };
        if (gf & 0x80u) {
            uint32_t b0, b1 = 1u;  // (b1: index bit 1 is 0 only)
            if (pg == INTERP_PG_ARITH && (k == INTERP_OP_ADDU || k == INTERP_OP_SUBU)) {
                uint32_t al, ah, bl, bh;
                a.low(al, ah);
                b.low(bl, bh);
                if (k == INTERP_OP_ADDU)
                    b0 = (al + bl <= 0xFFFFu ? 2u : 0u) | (ah + bh > 0xFFFFu ? 1u : 0u);
                else
                    b0 = (ah >= bl ? 2u : 0u) | (al < bh ? 1u : 0u);
            } else if (pg == INTERP_PG_TRACK && k == INTERP_OP_ANDI) {
                const uint32_t u = op.word & 0xFFFFu;
                // (Index bit 0: the result's low half zero; 1: the mask drops none of the low 11 bits.)
                b0 = zero(win_any(a, u));
                b1 = zero(win_any(a, ~u & 0x7FFu));
            } else if (pg == INTERP_PG_TRACK && k != INTERP_OP_ORI &&
                       ((k >= INTERP_OP_AND && k <= INTERP_OP_NOR) || k == INTERP_OP_XORI)) {
                const WinVal v = win_step(op, x);
                b0 = zero(win_any(v, 0xFFFFu));
                b1 = zero(win_any(v, 0xFFFF0000u));
            } else {
                return false;
            }
            if (k == INTERP_OP_ADDU || k == INTERP_OP_SUBU) b1 = 1u;
            for (uint32_t ix = 0; ix < 4u; ++ix)
                if ((b0 >> (ix & 1u) & 1u) && (b1 >> (ix >> 1) & 1u) && !(gf >> ix & 1u)) return false;
            return true;
        }
        if ((gf & (0x80u | INTERP_GFORM_PAIR)) != INTERP_GFORM_PAIR) return false;
        if (k == INTERP_OP_ADDIU && pg == INTERP_PG_ARITH) {
            // (Only the high half staying: the source and its sum within one 64K block.)
            const int64_t vl = int64_t(a.lo) + int32_t(op.imm), vh = int64_t(a.hi) + int32_t(op.imm);
            const int64_t top = int64_t(a.lo >> 16);
            return a.lo >> 16 == a.hi >> 16 && (vl >> 16) == top && (vh >> 16) == top && (gf >> 1 & 1u);
        }
        if (pg != INTERP_PG_TRACK || (k != INTERP_OP_AND && k != INTERP_OP_OR)) return false;
        const PairForm& f = k_pair_forms[gf];
        const WinVal v = win_step(op, x);
        const WinVal av = k == INTERP_OP_OR ? win_and(win_not(a), b) : win_and(a, win_not(b));
        const WinVal bv = k == INTERP_OP_OR ? win_and(win_not(b), a) : win_and(b, win_not(a));
        uint32_t bits = 0;
        for (uint32_t h = 0; h < 2u; ++h) {
            const uint32_t hb = h ? 0x80000000u : 0x8000u, hm = h ? 0xFFFF0000u : 0xFFFFu, lm = 0x7FFu << (16 * h);
            const uint32_t r = win_any(v, hm), sa = f.off_a & hb ? 1u : win_any(av, lm),
                           sb = f.off_b & hb ? 1u : win_any(bv, lm);
            if (r == 0 || sa == 0 || sb == 0) continue;
            if (r == 2u || sa == 2u || sb == 2u) return false;
            bits |= hb;
        }
        return bits == f.none;
    }
    // Of m's guards, those that hold on each of a self-loop's next w passes
    // from the registers as they stand: each register's values over those
    // passes bounded, a count's (its one write an ADDIU of itself) from
    // where it stands by its step, each other one the pass writes by what
    // it held at a pass's top from where it stands on (the bounds a pass
    // gives joined in until they stand; loads any value).
    StepMask steady_window_holds(const InterpOp* ops, uint32_t n, uint32_t w, StepMask m) const {
        uint32_t writes = 0, counts = 0, twice = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            uint32_t d = 0;
            if (op.flags & INTERP_OPF_WSITE) return 0;
            if (k >= INTERP_OP_SLL && k <= INTERP_OP_XORI)
                d = reg_step_dest(op);
            else if (k == INTERP_OP_LUI || (k >= INTERP_OP_LB && k <= INTERP_OP_LW))
                d = op.rt;
            else if (!((k >= INTERP_OP_SB && k <= INTERP_OP_SW) || (k >= INTERP_OP_BEQ && k <= INTERP_OP_BGEZ) ||
                       k == INTERP_OP_J))
                return 0;
            if (!d) continue;
            twice |= writes & 1u << d;
            writes |= 1u << d;
            if (k == INTERP_OP_ADDIU && op.rs == d && op.imm != 0) counts |= 1u << d;
        }
        counts &= ~twice;
        WinVal s[32];
        for (uint32_t r = 0; r < 32u; ++r) s[r] = WinVal::of(g[r]);
        for (uint32_t x = counts; x; x &= x - 1) {
            const uint32_t r = uint32_t(__builtin_ctz(x));
            uint32_t imm = 0;
            for (uint32_t i = 0; i < n; ++i)
                if (ops[i].kind == INTERP_OP_ADDIU && reg_step_dest(ops[i]) == r) imm = ops[i].imm;
            const int64_t by = int64_t(int32_t(imm)) * int64_t(w - 1u);
            s[r] = WinVal::span(int64_t(g[r]) + std::min<int64_t>(by, 0), int64_t(g[r]) + std::max<int64_t>(by, 0));
        }
        for (uint32_t round = 0; round < 12u; ++round) {
            WinVal x[32];
            std::memcpy(x, s, sizeof x);
            StepMask held = 0;
            for (uint32_t i = 0; i < n; ++i) {
                const InterpOp& op = ops[i];
                const uint8_t k = op.kind;
                if (k >= INTERP_OP_LB && k <= INTERP_OP_LW) {
                    if (op.rt) x[op.rt] = {};
                    continue;
                }
                if (k > INTERP_OP_LUI) continue;
                if ((m >> op.step & 1u) && steady_window_decides(op, op.step, x)) held |= StepMask{1} << op.step;
                if (const uint32_t d = k == INTERP_OP_LUI ? op.rt : reg_step_dest(op)) x[d] = win_step(op, x);
            }
            bool stands = true;
            for (uint32_t y = writes & ~counts; y; y &= y - 1) {
                const uint32_t r = uint32_t(__builtin_ctz(y));
                WinVal j = s[r].join(x[r]);
                // (Past a few rounds, the known bits alone: they stand within 32 more.)
                if (round >= 3u) j = WinVal::bits(j.km, j.kv);
                if (!(j == s[r])) {
                    s[r] = j;
                    stands = false;
                }
            }
            if (stands) return held;
        }
        return 0;
    }
    // A scalar self-loop's run from `looped` to `budget`: the guards of m
    // it asks (m, by steps) and its forms (the verdict's, past those of the
    // keeps whose guards hold), for a window of its passes whose bounds
    // hold m's guards that are no keeps: the whole run's where they do,
    // else the longest of its halves down to k_window_least; where none
    // does, those the whole run's hold. Returns the budget that window
    // ends at. (Keeps are marked all the same, for their results.) A
    // verdict whose windows held none of those a few times in a row asks
    // no more (window_missed, by its address).
    static constexpr uint32_t k_window_least = 256;
    // A run's first window: its first k_window_first passes, where the run
    // may go on past k_window_least more (a run its loop's exit or a guard
    // ends within them pays no window's bounds).
    static constexpr uint32_t k_window_first = 32;
    [[gnu::always_inline]] static uint32_t window_first(uint32_t looped, uint32_t budget) {
        return budget >= looped && budget - looped >= k_window_least + k_window_first ? looped + k_window_first - 1u
                                                                                      : budget;
    }
    struct WindowMiss {
        const void* at;
        uint32_t n;
    };
    static inline std::array<WindowMiss, 16> window_missed{};
    [[gnu::noinline]] uint32_t steady_window(const InterpOp* ops, uint32_t n, uint32_t looped, uint32_t budget,
                                             StepMask& m, StepMask keeps, uint8_t* forms) const {
        const SteadyVerdict& c = *steady_at;
        std::memcpy(forms, c.gform, sizeof c.gform);
        const StepMask want = m & ~keeps;
        if (!want || budget < looped || budget - looped < k_window_least || n > 32u) return budget;
        WindowMiss& miss = window_missed[(reinterpret_cast<uintptr_t>(steady_at) >> 6) & 15u];
        if (miss.at == steady_at && miss.n >= 4u) return budget;
        const uint32_t all = budget - looped + 1u;
        uint32_t end = budget;
        StepMask held = steady_window_holds(ops, n, all, m);
        if ((held & want) != want)
            for (uint32_t w = all / 2u; w >= k_window_least; w /= 2u)
                if (const StepMask h = steady_window_holds(ops, n, w, m); (h & want) == want) {
                    held = h;
                    end = looped + w - 1u;
                    break;
                }
        if (!(held & want)) {
            miss.n = miss.at == steady_at ? miss.n + 1u : 1u;
            miss.at = steady_at;
            return budget;
        }
        if (miss.at == steady_at) miss.n = 0;
        for (StepMask x = held & keeps; x; x &= x - 1) {
            const uint32_t i = uint32_t(__builtin_ctzll(x));
            if (forms[i] & 0x80u) forms[i] = 0x8Fu;
        }
        m &= ~held;
        g_interp_block_stats.pgxp_guards_held += uint64_t(__builtin_popcountll(held));
        return end;
    }
    // A count loop's step that is neither a register step nor a load: a
    // branch, a J or a store (the count rules take no other).
    static bool count_loop_other(uint8_t k) {
        return (k >= INTERP_OP_BEQ && k <= INTERP_OP_BGEZ) || k == INTERP_OP_J ||
               (k >= INTERP_OP_SB && k <= INTERP_OP_SW);
    }
    // A self-loop whose one writer of its exit's register r (a BNE of r and
    // r0 ending the pass) is a ranged ADDIU of r by -1 before it, save ANDIs
    // of r onto itself by low masks between the two: the step of that ADDIU
    // (0xFF: none), count_most set. Each pass then takes r's value one less
    // than the pass before took, and one that takes 1 is the last; its
    // range's guard holds on each where the range begins at 1.
    static uint8_t steady_count_step(const InterpOp* ops, uint32_t n, SteadyVerdict& c) {
        if (n < 3u || n > k_lap_steps) return 0xFF;
        const InterpOp& br = ops[n - 2u];
        if (br.kind != INTERP_OP_BNE || (br.rs == 0) == (br.rt == 0)) return 0xFF;
        const uint32_t r = br.rs | br.rt;
        uint32_t at = 0xFF, most = ~0u;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            if (op.flags & INTERP_OPF_WSITE) return 0xFF;
            if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI) {
                if (reg_step_dest(op) != r) continue;
                const uint32_t mask = op.word & 0xFFFFu;
                if (k == INTERP_OP_ADDIU && op.rs == r && op.imm == ~0u && at == 0xFF && i < n - 2u &&
                    (c.ranges >> i & 1u))
                    at = i;
                else if (k == INTERP_OP_ANDI && op.rs == r && at != 0xFF && i < n - 2u && !(mask & (mask + 1u)))
                    most = std::min(most, mask + 1u);
                else
                    return 0xFF;
            } else if (k >= INTERP_OP_LB && k <= INTERP_OP_LW) {
                if (op.rt == r) return 0xFF;
            } else if (!count_loop_other(k)) {
                return 0xFF;
            }
        }
        if (at == 0xFF || c.glo[at] > 1u) return 0xFF;
        c.count_lo = 1;
        c.count_top = std::min(c.glo[at] + c.gspan[at], most);
        return uint8_t(at);
    }
    // A self-loop whose writers of a register r are an ANDI of r onto itself
    // by a low mask, of the kind that keeping every bit gives (both halves
    // precise, from a source whose low half is), then a ranged ADDIU of r
    // into itself whose range moved by its immediate lies within the mask
    // (a count whose decrement follows the test, as in a branch's delay
    // slot): the step of that ANDI (0xFF: none), count_lo and count_top
    // set for the values up to the mask. The ADDIU's guard, asked on each
    // pass, holds only where its source (the ANDI's result) lies in its
    // range: the next pass's ANDI then meets a value within its mask, and
    // so does the first one where the run begins so.
    static uint8_t steady_mask_step(const InterpOp* ops, uint32_t n, SteadyVerdict& c) {
        if (n < 2u || n > k_lap_steps) return 0xFF;
        uint32_t writers[32] = {};
        uint8_t at[32];
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            if (op.flags & INTERP_OPF_WSITE) return 0xFF;
            if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI) {
                if (const uint32_t d = reg_step_dest(op)) {
                    ++writers[d];
                    at[d] = uint8_t(i);
                }
            } else if (k >= INTERP_OP_LB && k <= INTERP_OP_LW) {
                writers[op.rt] += 3u;
            } else if (!count_loop_other(k)) {
                return 0xFF;
            }
        }
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint32_t r = op.rt, mask = op.word & 0xFFFFu;
            if (op.kind != INTERP_OP_ANDI || op.rs != r || r == 0 || writers[r] != 2u || op.pg != INTERP_PG_TRACK ||
                (mask & (mask + 1u)) || !(c.guards >> i & 1u) || c.ke[i] != 3u || !(c.ka[i] & 1u))
                continue;
            const uint32_t j = at[r];
            const InterpOp& add = ops[j];
            if (j <= i || add.kind != INTERP_OP_ADDIU || add.rs != r || !(c.ranges >> j & 1u)) continue;
            const int64_t lo = int64_t(c.glo[j]) + int32_t(add.imm), hi = lo + c.gspan[j];
            if (lo < 0 || hi > int64_t(mask)) continue;
            c.count_lo = 0;
            c.count_top = mask + 1u;
            return uint8_t(i);
        }
        return 0xFF;
    }
    // The register a register step writes (0 for none) and those it reads.
    static uint32_t reg_step_dest(const InterpOp& op) { return op.kind <= INTERP_OP_SLTU ? op.rd : op.rt; }
    static uint32_t reg_step_srcs(const InterpOp& op) {
        return (op.kind <= INTERP_OP_SLTU ? 1u << op.rs | 1u << op.rt : 1u << op.rs) & ~1u;
    }
    // A verdict's twice sets (steady_scalar_twice's note there); their count.
    static uint8_t steady_scalar_twice(const InterpOp* ops, uint32_t n, SteadyVerdict& c, bool leaf = false) {
        StepMask writers[32] = {};
        uint32_t wrote = 0, bad = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            if (op.flags & INTERP_OPF_WSITE) return 0;
            if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI && k != INTERP_OP_ADDIU_BIAS && k != INTERP_OP_SLTI_SITE &&
                k != INTERP_OP_ALU_SITE) {
                if (const uint32_t d = reg_step_dest(op)) {
                    writers[d] |= StepMask{1} << i;
                    wrote |= 1u << d;
                    if (may_raise(op)) bad |= 1u << d;
                }
            } else if (k >= INTERP_OP_LB && k <= INTERP_OP_LW) {
                wrote |= 1u << op.rt;
                bad |= 1u << op.rt;
            } else if (!((k >= INTERP_OP_BEQ && k <= INTERP_OP_BGEZ) || k == INTERP_OP_J ||
                         (k >= INTERP_OP_SB && k <= INTERP_OP_SW))) {
                return 0;
            }
        }
        // (A set's closure is its registers' closures joined: each one's
        // worked out once, as a ring's lap asks many guards of the same.)
        uint32_t reach[32], reached = 0;
        const auto closed = [&](uint32_t regs) {
            uint32_t all = 0;
            for (uint32_t m = regs; m; m &= m - 1) {
                const uint32_t r0 = uint32_t(__builtin_ctz(m));
                if (!(reached >> r0 & 1u)) {
                    uint32_t one = 1u << r0;
                    for (uint32_t grown = 0; grown != one;) {
                        grown = one;
                        for (uint32_t r = grown; r; r &= r - 1)
                            for (StepMask w = writers[__builtin_ctz(r)]; w; w &= w - 1)
                                one |= reg_step_srcs(ops[__builtin_ctzll(w)]) & wrote;
                    }
                    reach[r0] = one;
                    reached |= 1u << r0;
                }
                all |= reach[r0];
            }
            return all;
        };
        uint8_t nk = 0;
        for (StepMask left = c.guards & ~c.ranges; left && nk < 4u;) {
            const uint32_t i = uint32_t(__builtin_ctzll(left));
            uint32_t regs = closed(1u << reg_step_dest(ops[i]) & ~1u);
            StepMask steps = 0;
            // (A lap's guard whose result a load also writes: its sources'
            // set alone, the step a leaf of it, no step of the set reading
            // its result.)
            if (leaf && (regs & bad) && (writers[reg_step_dest(ops[i])] >> i & 1u)) {
                regs = closed(reg_step_srcs(ops[i]) & wrote);
                steps = StepMask{1} << i;
            }
            // (Where a set is refused, a lap's other guards in it still try their own.)
            if (leaf && (!regs || (regs & bad))) {
                left &= ~(StepMask{1} << i);
                continue;
            }
            for (uint32_t r = regs; r; r &= r - 1) steps |= writers[__builtin_ctz(r)];
            left &= (leaf ? ~StepMask{0} : ~steps) & ~(StepMask{1} << i);
            if (!regs || (regs & bad) || (steps & c.ranges)) continue;
            // (A count, an ADDIU of a register no other step writes into itself, never comes back.)
            bool counts = false;
            for (uint32_t r = regs; r; r &= r - 1) {
                const StepMask w = writers[__builtin_ctz(r)];
                if (!w) continue;  // (a site's step)
                const InterpOp& op = ops[__builtin_ctzll(w)];
                counts |= !(w & (w - 1)) && op.kind == INTERP_OP_ADDIU && op.rs == op.rt && op.imm != 0;
            }
            if (counts) continue;
            left &= ~steps;
            c.twice |= steps & c.guards;
            // (A leaf joins the set of its sources' registers.)
            uint32_t k = 0;
            while (k < nk && c.twice_regs[k] != regs) ++k;
            if (k < nk) {
                c.twice_steps[k] |= steps;
                continue;
            }
            c.twice_regs[nk] = regs;
            c.twice_steps[nk++] = steps;
        }
        return nk;
    }
    // steady_guards_asked's m past the twice sets' guards that hold on the
    // run's first two passes from the registers as they stand, where those
    // two passes leave the set's registers as they found them.
    [[gnu::noinline]] StepMask steady_twice_asked(const InterpOp* ops, const SteadyVerdict& c, StepMask m) const {
        bool same = c.twice_seen;
        uint32_t j = 0;
        for (uint32_t x = c.twice_srcs; x && same; x &= x - 1) same = c.twice_in[j++] == g[__builtin_ctz(x)];
        if (!same) steady_twice_ask(ops, c);
        for (uint32_t k = 0; k < c.ntwice; ++k) {
            if (!(c.twice_held >> k & 1u)) continue;
            g_interp_block_stats.pgxp_guards_held += uint64_t(__builtin_popcountll(m & c.twice_steps[k] & c.guards));
            m &= ~(c.twice_steps[k] & c.guards);
        }
        return m;
    }
    // The twice sets that hold from the registers as they stand (twice_held),
    // kept with those registers' values.
    void steady_twice_ask(const InterpOp* ops, const SteadyVerdict& c) const {
        uint32_t v[32];
        std::memcpy(v, g, sizeof v);
        StepMask all = 0, failed = 0;
        uint8_t held = 0;
        for (uint32_t k = 0; k < c.ntwice; ++k) all |= c.twice_steps[k];
        for (uint32_t pass = 0; pass < 2u; ++pass)
            for (StepMask x = all; x; x &= x - 1) {
                const uint32_t i = uint32_t(__builtin_ctzll(x));
                const InterpOp& op = ops[i];
                const uint32_t a = v[op.rs], b = v[op.rt], r = steady_value(op, a, b);
                if ((c.guards >> i & 1u) && !steady_guard_holds(c, i, op, a, b, r)) failed |= StepMask{1} << i;
                v[reg_step_dest(op)] = r;
            }
        for (uint32_t k = 0; k < c.ntwice; ++k) {
            uint32_t differ = 0;
            for (uint32_t r = c.twice_regs[k]; r; r &= r - 1) differ |= v[__builtin_ctz(r)] ^ g[__builtin_ctz(r)];
            if (!differ && !(c.twice_steps[k] & failed)) held |= uint8_t(1u << k);
        }
        c.twice_held = held;
        if (!c.twice_keeps) return;
        uint32_t j = 0;
        for (uint32_t x = c.twice_srcs; x; x &= x - 1) c.twice_in[j++] = g[__builtin_ctz(x)];
        c.twice_seen = true;
    }
    // A verdict's once_asks. (A step of once that can never hold stays in m,
    // and so does every chained one reading it: steady_once_lost asks those
    // again.)
    static StepMask steady_once_asks(const InterpOp* ops, const SteadyVerdict& c) {
        StepMask never = 0;
        for (StepMask x = c.once; x; x &= x - 1) {
            const uint32_t i = uint32_t(__builtin_ctzll(x));
            const InterpOp& op = ops[i];
            if ((op.kind == INTERP_OP_ADDIU || op.kind == INTERP_OP_XORI) && op.rs == op.pdst && op.imm != 0)
                never |= StepMask{1} << i;
        }
        for (bool grew = never != 0; grew;) {
            grew = false;
            for (StepMask x = c.once_chained & ~never; x; x &= x - 1)
                if (const uint32_t i = uint32_t(__builtin_ctzll(x)); c.once_dep[i] & never) {
                    never |= StepMask{1} << i;
                    grew = true;
                }
        }
        return c.once & ~never;
    }
    // A ring's pair of laps (ring_twice): each word has a place in either
    // lap, and its run marks the words of its legs in their order, the
    // second lap's last: at each place there, what either place asks (a
    // keep too), of the form ring_twice_forms left.
    static StepMask ring_twice_asks(const SteadyVerdict& c, StepMask m) {
        const uint32_t half = c.n / 2u;
        const StepMask both = m | (c.keeps & ~c.known_keeps), low = (StepMask{1} << half) - 1u;
        return (both & low) << half;
    }
    // Of a pair of laps' verdict, the forms at the second lap's places: one
    // where both places ask the same, else none (the whole test, which reads
    // the verdict by place: a place that asks nothing holds it).
    static void ring_twice_forms(SteadyVerdict& c, uint32_t n) {
        const uint32_t half = n / 2u;
        const StepMask asks = c.guards | c.keeps;
        for (uint32_t i = 0; i < half; ++i)
            if (!((asks >> i & asks >> (i + half) & 1u) && c.gform[i] == c.gform[i + half])) c.gform[i + half] = 0;
    }
    // A verdict's fix_step and fix_load; their count.
    static uint8_t steady_back_fixes(const InterpOp* ops, SteadyVerdict& c) {
        // (regs_written takes every register an op names: a step's source too.)
        const uint32_t wr = c.wr | 1u << 31;
        const auto writes = [&](uint32_t from, uint32_t to, uint32_t r) {
            return from < to && (regs_written(ops + from, to - from) >> r & 1u);
        };
        uint8_t k = 0;
        // (Not those of once, which the run's start answers already.)
        for (StepMask m = c.guards & ~c.once; m && k < 2u; m &= m - 1) {
            const uint32_t i = uint32_t(__builtin_ctzll(m));
            const InterpOp& op = ops[i];
            if ((op.kind != INTERP_OP_OR && op.kind != INTERP_OP_AND) || op.pg != INTERP_PG_TRACK || bare_copy(op))
                continue;
            for (uint32_t j = 0; j < c.nl; ++j) {
                const InterpOp& ld = ops[c.load_at[j]];
                const uint32_t s = ld.rt, other = op.rs == s ? op.rt : op.rs;
                if (ld.kind != INTERP_OP_LW || (c.load_dead >> j & 1u) || c.load_at[j] >= i || s == 0 ||
                    (op.rs == s) == (op.rt == s) || other == 0 || (wr >> other & 1u) ||
                    writes(c.load_at[j] + 1u, i, s) || __builtin_popcount(c.lmatch[j]) != 1)
                    continue;
                const uint32_t x = uint32_t(__builtin_ctz(c.lmatch[j]));
                const InterpOp& st = ops[c.store_at[x]];
                if ((c.lsame[j] >> x & 1u) || st.kind != INTERP_OP_SW || st.rt != op.pdst || c.store_at[x] <= i ||
                    writes(i + 1u, c.store_at[x], op.pdst))
                    continue;
                c.fix_step[k] = uint8_t(i);
                c.fix_load[k++] = uint8_t(j);
                break;
            }
        }
        return k;
    }
    // Whether fix f of the verdict holds its guard on every pass of the run
    // now beginning: its load's word, through the chain's words as they
    // stand, holds the step's result (so the pass stores it back) and the
    // guard holds for it.
    [[gnu::noinline]] bool steady_back_fixed(const InterpOp* ops, const SteadyVerdict& c, uint32_t f) const {
        const uint32_t j = c.fix_load[f], i = c.fix_step[f];
        uint32_t cv[k_steady_words];
        for (uint32_t x = 0; x <= j; ++x)
            if (!word_at(chain_addr(ops[c.load_at[x]], c.load_chain[x], cv), cv[x])) return false;
        const InterpOp& op = ops[i];
        const uint32_t s = ops[c.load_at[j]].rt, w = cv[j];
        const uint32_t a = op.rs == s ? w : g[op.rs], b = op.rt == s ? w : g[op.rt], v = steady_value(op, a, b);
        return v == w && steady_guard_holds(c, i, op, a, b, v);
    }
    // steady_guards_asked's m past the guards the known values decide, where
    // those still hold (else none is known again).
    [[gnu::noinline]] StepMask steady_known_asked(const InterpOp* ops, const SteadyVerdict& c, StepMask m) const {
        uint32_t differ = 0;
        for (uint32_t x = c.known_regs; x; x &= x - 1) differ |= g[__builtin_ctz(x)] ^ c.known_vals[__builtin_ctz(x)];
        for (uint32_t x = c.known_loads; x; x &= x - 1) {
            const InterpOp& ld = ops[c.load_at[__builtin_ctz(x)]];
            const uint32_t addr = g[ld.rs] + ld.imm;
            uint32_t v;
            if (!(ld.kind == INTERP_OP_LW ? word_at(addr, v) : half_at(ld, addr, v)))
                v = ~c.known_lvals[__builtin_ctz(x)];
            differ |= v ^ c.known_lvals[__builtin_ctz(x)];
        }
        if (differ) {
            c.known_guards = 0;
            c.known_keeps = 0;
        } else {
            ++g_interp_block_stats.pgxp_guards_known;
            m &= ~c.known_guards;
        }
        return m;
    }
    // steady_guards_asked's answer for once's step i from these values (a:
    // rs's, b: rt's, d: its register's), kept with them (out of line: the
    // runs after the first find the same values).
    [[gnu::noinline]] void steady_once_ask(const SteadyVerdict& c, uint32_t i, const InterpOp& op, uint32_t a,
                                           uint32_t b, uint32_t d) const {
        const StepMask bit = StepMask{1} << i;
        uint32_t* const in = c.once_in[i];
        in[0] = a;
        in[1] = b;
        in[2] = d;
        c.once_seen |= bit;
        c.once_held &= ~bit;
        if (const uint32_t v = steady_value(op, a, b); v == d && steady_guard_holds(c, i, op, a, b, v))
            c.once_held |= bit;
    }
    // Of the guards steady_guards_asked leaves unasked (those not in m), a
    // chained one whose sources' guards are asked is asked too: m with them.
    [[gnu::noinline]] static StepMask steady_once_lost(const SteadyVerdict& c, StepMask m) {
        for (bool lost = true; lost;) {
            lost = false;
            for (StepMask x = c.once_chained & ~m; x; x &= x - 1)
                if (const uint32_t i = uint32_t(__builtin_ctzll(x)); c.once_dep[i] & m) {
                    m |= StepMask{1} << i;
                    --g_interp_block_stats.pgxp_guards_held;
                    lost = true;
                }
        }
        return m;
    }
    // The end of a scalar rule's steady run, before step `at` of its pass
    // (0 past the last), after at least one whole pass (full) or not:
    // the kinds the pass's steps before it gave, and each scalar their
    // kinds hold written for its value, as the steps would have left them.
    // Stored: a run of bare's Guards 3 or 4 (a verdict whose stores are not fixed).
    // (A load's register is its rt: steady_scalar_loads, a ring's half loads too.)
    static uint32_t scalar_dst(const InterpOp& op) {
        return op.kind >= INTERP_OP_LB && op.kind <= INTERP_OP_LW ? op.rt : op.pdst;
    }
    template <bool Stored>
    [[gnu::noinline]] void steady_scalar_stop(const InterpOp* ops, uint32_t at, bool full) {
        SteadyVerdict& c = *steady_at;
        if (full) c.misses = 0;
        else if (++c.misses == 4) c.ok = false;
        uint32_t m = full ? c.wr : 0u;
        // A store's source's kind as the pass began (the run's stores wrote
        // theirs); after a whole pass, the kinds the last one left.
        // (Fixed stores' sources no step writes: their kinds stand.)
        if constexpr (Stored) {
            if (full)
                for (uint32_t x = c.end_regs; x; x &= x - 1) kind[__builtin_ctz(x)] = c.end_kind[__builtin_ctz(x)];
            else
                for (uint32_t j = 0; j < c.ns; ++j) kind[ops[c.store_at[j]].rt] = c.kind[ops[c.store_at[j]].rt];
        }
        for (uint32_t i = 0; i < at; ++i)
            if (c.ke[i] != 0xFF) {
                const uint32_t d = scalar_dst(ops[i]);
                kind[d] = c.ke[i];
                m |= 1u << d;
            }
        // (The rarer parts out of line, reached by tail calls: no frame here.)
        if (at && c.unread) [[unlikely]]
            return steady_scalar_stop_unread(ops, at, full, m, c);
        if (c.dead_steps) [[unlikely]]
            return steady_scalar_stop_dead(ops, at, full, m, c);
        if (!g_pgxp_active) return;
        const uint32_t with = steady_scalars_out(m, c.held);
        if (const uint32_t x = m & c.mixed & ~with) [[unlikely]]
            return steady_mixed_outs(ops, at, full, x, c);
    }
    // steady_scalar_stop's end past its kinds where it stopped past an unread guard's step.
    [[gnu::noinline]] void steady_scalar_stop_unread(const InterpOp* ops, uint32_t at, bool full, uint32_t m,
                                                     SteadyVerdict& c) {
        steady_unread_out(ops, at, c);
        if (c.dead_steps) return steady_scalar_stop_dead(ops, at, full, m, c);
        if (!g_pgxp_active) return;
        const uint32_t with = steady_scalars_out(m, c.held);
        if (const uint32_t x = m & c.mixed & ~with) steady_mixed_outs(ops, at, full, x, c);
    }
    // steady_scalar_stop's end past its kinds where the verdict has dead steps.
    [[gnu::noinline]] void steady_scalar_stop_dead(const InterpOp* ops, uint32_t at, bool full, uint32_t m,
                                                   SteadyVerdict& c) {
        steady_dead_loads_out(ops, at, c);
        if (!g_pgxp_active) return;
        const uint32_t with = steady_scalars_out(m, c.held);
        if (const uint32_t x = m & c.mixed & ~with) steady_mixed_outs(ops, at, full, x, c);
    }
    [[gnu::noinline]] void steady_mixed_outs(const InterpOp* ops, uint32_t at, bool full, uint32_t x,
                                             SteadyVerdict& c) {
        // (A stop past a whole pass takes each one's last keep in the pass,
        // by its rank among mixed, mixed_last's index.)
        if (at == 0 && full) {
            uint32_t k = 0;
            for (uint32_t m = c.mixed; m; m &= m - 1, ++k)
                if (x >> __builtin_ctz(m) & 1u) steady_mixed_last_out(ops, uint32_t(__builtin_ctz(m)), k, c);
            return;
        }
        for (; x; x &= x - 1) steady_mixed_out(ops, at, full, uint32_t(__builtin_ctz(x)), c);
    }
    // The scalars a steady run's stop writes, of registers m whose kinds
    // have one or the verdict holds (held), as the steps would have left
    // them; those registers. No reader takes these but as live for the
    // value, or after the register's out writes them again; what they keep
    // is the bytes a kind without a scalar leaves dead there (held, mixed,
    // a copy's taken from them), as the uncached steps leave those.
    // (The kinds with a scalar at once, bit 2 of each byte: most of the
    // registers a pass writes have none.)
    [[gnu::always_inline]] uint32_t steady_scalars_out(uint32_t m, uint32_t held) const {
        const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data()));
        const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(kind.data() + 16));
        const uint32_t with = (uint32_t(_mm_movemask_epi8(_mm_slli_epi16(lo, 5))) |
                               uint32_t(_mm_movemask_epi8(_mm_slli_epi16(hi, 5))) << 16) |
                              held;
        const uint32_t gen = Kelvane::g_pgxp.gen;
        for (uint32_t x = m & with; x; x &= x - 1) {
            const uint32_t r = uint32_t(__builtin_ctz(x));
            Kelvane::g_gpr_s[r] = {double(int32_t(g[r])), g[r], gen};
        }
        return with;
    }
    // The end of a steady run of legs under the scalar rule (legs_scalar_ok)
    // before step `at` of the lap's steps, in the leg that begins at `from`,
    // after at least one leg run whole (full) or not: the kinds that leg's
    // steps before it gave (a leg run whole left them as it found them),
    // and the scalars of the registers those steps and the legs run whole
    // wrote (m), as the steps would have left them.
    [[gnu::noinline]] void legs_scalar_stop(const InterpOp* ops, uint32_t from, uint32_t at, uint32_t m, bool full) {
        SteadyVerdict& c = *steady_at;
        const uint32_t full_m = m;
        if (full)
            c.misses = 0;
        else if (++c.misses == 4)
            c.ok = false;
        for (uint32_t i = from; i < at; ++i)
            if (c.ke[i] != 0xFF) {
                const uint32_t d = scalar_dst(ops[i]);
                kind[d] = c.ke[i];
                m |= 1u << d;
            }
        if (!g_pgxp_active) return;
        const uint32_t with = steady_scalars_out(m, c.held);
        for (uint32_t x = m & c.mixed & ~with; x; x &= x - 1)
            [[unlikely]] legs_mixed_out(ops, from, at, full_m, uint32_t(__builtin_ctz(x)), c);
    }
    // A mixed register's scalar as a stop of a run of legs under the scalar
    // rule leaves it (steady_mixed_out's): the last keep of it before `at`
    // in the leg the stop is in, else in its leg's last run whole (ran: the
    // registers the legs run whole wrote; its writes are its leg's alone).
    void legs_mixed_out(const InterpOp* ops, uint32_t from, uint32_t at, uint32_t ran, uint32_t r,
                        const SteadyVerdict& c) const {
        const auto kept = [&](uint32_t b, uint32_t e) {
            for (uint32_t i = e; i-- > b;)
                if ((c.keeps >> i & 1u) && ops[i].pdst == r) {
                    const uint32_t x = c.known_keeps >> i & 1u ? c.kept_vals[i] : steady_kept[i];
                    Kelvane::g_gpr_s[r] = {double(int32_t(x)), x, Kelvane::g_pgxp.gen};
                    return true;
                }
            return false;
        };
        if (kept(from, at) || !(ran >> r & 1u)) return;
        ++g_interp_block_stats.pgxp_mixed_ran;
        for (uint32_t l = 0; l < legs_scalar_k; ++l)
            if (legs_scalar_wr[l] >> r & 1u) {
                kept(legs_scalar_off[l], l + 1u < legs_scalar_k ? legs_scalar_off[l + 1u] : c.n);
                return;
            }
    }
    // A verdict's mixed_last, of its keeps (each of a mixed register).
    static void steady_mixed_last(const InterpOp* ops, SteadyVerdict& c) {
        std::memset(c.mixed_last, 0xFF, sizeof c.mixed_last);
        for (StepMask m = c.keeps; m; m &= m - 1) {
            const uint32_t i = uint32_t(__builtin_ctzll(m));
            uint32_t k = 0;
            for (uint32_t b = c.mixed & ((1u << ops[i].pdst) - 1u); b; b &= b - 1) ++k;
            if (k < SteadyVerdict::k_mixed_last) c.mixed_last[k] = uint8_t(i);
        }
    }
    // A mixed register's scalar (SteadyVerdict::mixed) as the steps the run
    // made up to step `at` of its last pass left it, its last write one of a
    // kind without: the result of the last step of keeps before that write,
    // in this pass or (full) the one before; none: as it was.
    void steady_mixed_out(const InterpOp* ops, uint32_t at, bool full, uint32_t r, const SteadyVerdict& c) const {
        // The keeps in the order they ran, last first: this pass's up to at,
        // then the last pass's.
        const auto kept = [&](StepMask m) {
            for (; m; m &= ~(StepMask{1} << (63 - __builtin_clzll(m))))
                if (const uint32_t i = uint32_t(63 - __builtin_clzll(m)); ops[i].pdst == r) {
                    const uint32_t x = c.known_keeps >> i & 1u ? c.kept_vals[i] : steady_kept[i];
                    Kelvane::g_gpr_s[r] = {double(int32_t(x)), x, Kelvane::g_pgxp.gen};
                    return true;
                }
            return false;
        };
        const auto below = [](uint32_t k) { return k >= 64u ? ~StepMask{0} : (StepMask{1} << k) - 1u; };
        if (!kept(c.keeps & below(at)) && full) kept(c.keeps & below(c.n));
    }
    // steady_mixed_out's past a whole pass: r's last keep in it (k: r's
    // rank among mixed), which mixed_last holds for the first few.
    void steady_mixed_last_out(const InterpOp* ops, uint32_t r, uint32_t k, const SteadyVerdict& c) const {
        if (k >= SteadyVerdict::k_mixed_last) [[unlikely]]
            return steady_mixed_out(ops, 0, true, r, c);
        if (const uint32_t l = c.mixed_last[k]; l != 0xFFu) {
            const uint32_t x = c.known_keeps >> l & 1u ? c.kept_vals[l] : steady_kept[l];
            Kelvane::g_gpr_s[r] = {double(int32_t(x)), x, Kelvane::g_pgxp.gen};
        }
    }
    // A scalar run's stop before step `at` (0: past the last) after a dead
    // load whose register no step before it wrote again: the load tracked
    // as it ran, its word's shadow unchanged since (no store in the pass),
    // at the address its chain gives (steady_scalar_loads).
    // (A ring's lap: ops its steps, at a place in it; its dead half loads too.)
    [[gnu::noinline]] void steady_dead_loads_out(const InterpOp* ops, uint32_t at, const SteadyVerdict& c) {
        if (at == 0) return;
        // The dead loads to track, from the steps alone: most stops come
        // after each one's register was written again, and then no word of
        // the chains need be read.
        StepMask out = 0;
        for (StepMask m = c.dead_steps & (at >= 64u ? ~StepMask{0} : (StepMask{1} << at) - 1u); m; m &= m - 1)
            if (const uint32_t i = uint32_t(__builtin_ctzll(m)); !steady_dead_again(ops, i, at))
                out |= StepMask{1} << i;
        if (!out) return;
        uint32_t val[k_lap_words];
        for (uint32_t j = 0; j < c.nl; ++j) {
            const uint32_t i = c.load_at[j];
            if (i >= at) break;
            const InterpOp& op = ops[i];
            const uint32_t addr = chain_addr(op, c.load_chain[j], val);
            if (!word_at(addr, val[j])) val[j] = 0;
            if (!(out >> i & 1u)) continue;
            if (op.kind == INTERP_OP_LW)
                track_load<true, INTERP_OP_LW>(op, addr, g[op.rt]);
            else if (op.kind == INTERP_OP_LH)
                track_load<true, INTERP_OP_LH>(op, addr, g[op.rt]);
            else
                track_load<true, INTERP_OP_LHU>(op, addr, g[op.rt]);
        }
    }
    // Whether a step after the dead load at step i and before `at` writes its register again.
    static bool steady_dead_again(const InterpOp* ops, uint32_t i, uint32_t at) {
        const uint32_t r = ops[i].rt;
        for (uint32_t s = i + 1; s < at; ++s) {
            const InterpOp& x = ops[s];
            if ((x.kind >= INTERP_OP_SLL && x.kind <= INTERP_OP_LUI && x.pg != INTERP_PG_NONE && x.pdst == r) ||
                (x.kind >= INTERP_OP_LB && x.kind <= INTERP_OP_LW && x.rt == r))
                return true;
        }
        return false;
    }
    // A steady pass's CPU-mode shift of 0, which its verdict could not
    // answer for (shift0; Legs: a run of legs'): the pass stops before it.
    template <uint8_t K = 0, bool Legs = false>
    [[gnu::always_inline]] static bool steady_stops(const InterpOp& op, uint32_t b) {
        return T == 2 && op.pg == INTERP_PG_ARITH && (K ? K : op.kind) <= INTERP_OP_SRA && b == 0 &&
               (Legs ? legs_shift0 : steady_shift0);
    }
    // A result no hook follows (a site's backdrop value): a pending shadow
    // goes out for the value it was made for, and the store keeps it.
    [[gnu::always_inline]] void track_link(uint32_t r) {
        if constexpr (T != 0) {
            out_r(r);
            hooked_r(r);
        }
    }
    // A transfer's link register: a return address, a code address and
    // never a vertex, takes the empty shadow for its value (as exec_one's).
    [[gnu::always_inline]] void track_ret(uint32_t r = 31) {
        if constexpr (T != 0)
            if (r != 0) kind[r] = 0;
    }
};

// The kinds a dead web's leave last made (LeanRun::legs_web_out), by the
// roots' values and kinds they came from.
struct WebOutMemo {
    // By register: the roots' kinds and the kinds made (zero elsewhere), with
    // the mask of the registers made.
    alignas(16) uint8_t k[32], made[32], outm[32];
    const InterpOp* ops = nullptr;
    uint64_t steps = 0, builds = 0;
    uint32_t out = 0, roots = 0;
    // The roots in order, r0 in the slots past them (its value never moves).
    uint8_t nroots = 0;
    uint8_t root[8];
    uint32_t v[8];
};
inline WebOutMemo g_web_out_memo[4];

// Mode 2 only: mode 1 lasts from a restored fast limit to the next device
// service, and stays with the settled steps.
template <int F, int T> struct LeanRun : LeanTrack<T> {
    static_assert(F == 2);
    using Track = LeanTrack<T>;
    using Track::g, Track::pend, Track::bit, Track::track_pre, Track::track_post, Track::track_load, Track::track_store,
        Track::track_link, Track::track_ret, Track::track_out_all;
    CPUState* cpu;
    uint32_t cs, dr, dc, ret;
    uint64_t cnt;
    uint32_t bt, blim;
    uint64_t insns = 0;
    int32_t bias_margin = 0;  // the activation margin for a bare run's bias sites
    int32_t ws_margin = 0;    // the margin its other inline sites were primed with
    uint32_t routes_requests;  // g_debug_requests_run where the routes below were taken
    bool direct;   // stores may take the direct path (memory_direct_plain)
    bool scratch;  // memory_direct_scratchpad_free
    // The address bits that keep a bare byte load off RAM: outside KSEG2
    // and under 8 MB, or all while byte_gates() holds (nothing a lean or bare
    // step does moves the gates).
    uint32_t byte_bits;
    // By size (bytes, halves, words): the address bits that keep a bare store
    // off its one-test RAM path (k_memory_direct_ram_bits; all while stores
    // may not go direct).
    uint32_t store_bits[3];
    uint32_t chained = 0;  // blocks entered from the one before, not yet in the statistics
    uint32_t whole_runs = 0;  // whole-block memo passes, not yet in the statistics
    // The credits, with the spare slot INTERP_LEAN_NO_SLOT the absent touches write.
    alignas(16) uint8_t lc[48];

    bool live;  // the locals hold the state (write_back leaves it to the globals)
    bool ram_seen = false;  // the last load reached RAM (not the scratchpad)
    bool device_read = false;  // a device register was read
    // The register the last quiet access reached, until a recording notes it (0: none).
    uint32_t dev_p = 0;
    // A device step of dev_memo moved an event: the bare run stopped past it.
    bool dev_moved = false;
    // The device register accesses since the recording began (memo_enter,
    // which sets these), in order, and their steps; dnote_over: more than a
    // memo holds.
    InterpDevStep dnotes[INTERP_MEMO_DEVS];
    uint32_t ndnotes, dnote_steps;
    bool dnote_over;
    uint64_t dnote_in;  // the recording's entry count
    // The memo whose device accesses a plain or whole bare run of its block
    // makes at their recorded counts (null: such a step stops the run).
    const InterpCreditMemo* dev_memo = nullptr;
    // The highest a device step's marks (INTERP_DEV_COUNTER and the wait switch
    // against the one now) may stand at for its read to be made bare: a
    // root counter's only with idle skip off (taken with the device gate,
    // dev_gate_take: a debug request may turn the skip).
    uint32_t dev_counter_lim = 0;
    bool taken = false;        // the last transfer a bare run decided
    uint32_t jr_to = 0;        // the target of the last JR a bare run took
    uint32_t passes = 0;       // the passes a whole bare run looped before its last
    // Unit steps: the multiplies by step that took 14 and 10 cycles (noted
    // as they run; a memo's, for its bare run and replay), and the ready
    // cycles set since a memo's recording began (1 multiply unit, 2 GTE).
    uint64_t lat14 = 0, lat10 = 0;
    uint8_t unit_set = 0;
    // A memo's bare run past a multiply whose latency differs from the
    // recording's (lean_unit_shift): how far the count and each unit's ready
    // cycle lie from the recording's, with the memo it runs.
    // No drift outside a memo's run: a missing block's whole recording runs
    // its slot's unit step bare with no lean_units_begin.
    bool ushifted = false, ugte_known = false;
    int32_t ushift, umd, ugte;
    const InterpCreditMemo* umemo;
    // By step, what each MFHI/MFLO and GTE step met as it ran (kept for the
    // memo recorded: InterpCreditMemo::unit_d, unit_c).
    int8_t unit_d[INTERP_BLOCK_MAX_STEPS];
    uint8_t unit_c[INTERP_BLOCK_MAX_STEPS];
    // A cycle run's blocks (bare<Whole, false, false, true>) and the one it stopped in.
    struct CycleLeg* legs = nullptr;
    // A run through linked memos (bare's Cycle 3).
    LinkRun links;
    uint32_t nlegs = 0, leg = 0;
    // Of the legs (by bit), those looping on themselves whose passes a tracked
    // run of legs takes as a self-loop's run (CPU mode: cycle_legs_selfs).
    uint32_t legs_selfs = 0;
    // A tracked run of legs' dead webs (null: none), whose steps bare's Web
    // takes as their values alone.
    const CycleWeb* web = nullptr;
    // The registers whose kinds are the store's (or past it).
    [[gnu::always_inline]] uint32_t kinds_stored() const {
        const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(this->kind.data()));
        const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(this->kind.data() + 16));
        return uint32_t(_mm_movemask_epi8(lo)) | uint32_t(_mm_movemask_epi8(hi)) << 16;
    }
    // A leave of a leg whose webs wrote no kinds: those of the registers
    // that outlive its pass, made again as its steps would have left them,
    // each step on the values and kinds its sources held (legs_web_find:
    // the roots still hold them, the web's steps before it make the rest).
    // A leave whose roots stand as at the last one of its web takes the
    // kinds that one made.
    [[gnu::noinline, gnu::cold]] void legs_web_out(const InterpOp* ops, uint64_t steps, uint32_t out) {
        legs_web_leave(ops, steps, out);
    }
    // (Inline where a run's last leg leaves, with the make out of line.)
    [[gnu::always_inline]] void legs_web_leave(const InterpOp* ops, uint64_t steps, uint32_t out) {
        ++g_interp_block_stats.pgxp_web_outs;
        WebOutMemo& w = g_web_out_memo[(reinterpret_cast<uintptr_t>(ops) >> 6 ^ steps) & 3u];
        if (w.ops == ops && w.steps == steps && w.out == out && w.builds == g_interp_block_builds) [[likely]] {
            // (One test for all the roots: a leave mostly finds them as they were.)
            const uint32_t* const g = this->g;
            uint8_t* const kd = this->kind.data();
            const __m128i klo = _mm_load_si128(reinterpret_cast<const __m128i*>(kd));
            const __m128i khi = _mm_load_si128(reinterpret_cast<const __m128i*>(kd + 16));
            const __m128i* const wk = reinterpret_cast<const __m128i*>(w.k);
            const uint32_t same = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(klo, _mm_load_si128(wk)))) |
                                  uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(khi, _mm_load_si128(wk + 1)))) << 16;
            uint32_t d = ~same & w.roots;
            d |= (g[w.root[0]] ^ w.v[0]) | (g[w.root[1]] ^ w.v[1]) | (g[w.root[2]] ^ w.v[2]) | (g[w.root[3]] ^ w.v[3]);
            if (w.nroots > 4) [[unlikely]]
                d |= (g[w.root[4]] ^ w.v[4]) | (g[w.root[5]] ^ w.v[5]) | (g[w.root[6]] ^ w.v[6]) |
                     (g[w.root[7]] ^ w.v[7]);
            if (!d) [[likely]] {
                const __m128i* const wm = reinterpret_cast<const __m128i*>(w.made);
                const __m128i* const wo = reinterpret_cast<const __m128i*>(w.outm);
                _mm_store_si128(reinterpret_cast<__m128i*>(kd),
                                _mm_or_si128(_mm_andnot_si128(_mm_load_si128(wo), klo), _mm_load_si128(wm)));
                _mm_store_si128(reinterpret_cast<__m128i*>(kd + 16),
                                _mm_or_si128(_mm_andnot_si128(_mm_load_si128(wo + 1), khi), _mm_load_si128(wm + 1)));
                return;
            }
        }
        legs_web_make(ops, steps, out, w);
    }
    [[gnu::noinline, gnu::cold]] void legs_web_make(const InterpOp* ops, uint64_t steps, uint32_t out, WebOutMemo& w) {
        uint32_t v[32], c[32], made = 0, roots = 0;
        const uint32_t* const regs = this->g;
        for (uint64_t m = steps; m; m &= m - 1) {
            const InterpOp& op = ops[__builtin_ctzll(m)];
            const bool ma = made >> op.rs & 1u, mb = made >> op.rt & 1u;
            roots |= uint32_t(!ma) << op.rs | uint32_t(!mb) << op.rt;
            const uint32_t a = ma ? v[op.rs] : regs[op.rs], b = mb ? v[op.rt] : regs[op.rt];
            const uint32_t ka = ma ? c[op.rs] : this->kind[op.rs], kb = mb ? c[op.rt] : this->kind[op.rt];
            const uint32_t x = alu_value(op, regs, a, b);
            // (bare_post's two-register form.)
            c[op.pdst] = !((ka | kb) & 3u)
                             ? Track::halves_flags(x)
                             : Track::template bitwise_kind<INTERP_OP_OR>(op.kind, ka & 3u, a, kb & 3u, b, x);
            v[op.pdst] = x;
            made |= 1u << op.pdst;
        }
        // (r0 holds its value and kind. Too many to keep: the next leave makes them again.)
        roots &= ~1u;
        w.ops = nullptr;
        if (__builtin_popcount(roots) <= int(sizeof w.root)) {
            w.ops = ops, w.steps = steps, w.out = out, w.roots = roots, w.builds = g_interp_block_builds;
            std::memset(w.k, 0, sizeof w.k);
            std::memset(w.made, 0, sizeof w.made);
            std::memset(w.outm, 0, sizeof w.outm);
            std::memset(w.root, 0, sizeof w.root);
            w.nroots = 0;
            for (uint32_t m = roots; m; m &= m - 1) {
                const uint32_t r = uint32_t(__builtin_ctz(m));
                w.root[w.nroots++] = uint8_t(r);
                w.k[r] = this->kind[r];
            }
            for (uint32_t i = 0; i < sizeof w.root; ++i) w.v[i] = regs[w.root[i]];
            for (uint32_t m = out; m; m &= m - 1) {
                const uint32_t r = uint32_t(__builtin_ctz(m));
                w.made[r] = uint8_t(c[r]);
                w.outm[r] = 0xFF;
            }
        }
        for (uint32_t m = out; m; m &= m - 1) {
            const uint32_t r = uint32_t(__builtin_ctz(m));
            this->kind[r] = uint8_t(c[r]);
        }
    }
    bool ring = false;  // the legs' run takes them in their order (bare's Cycle 1)
    // Marks the ring's steps its CPU-mode run takes dead past their legs'
    // ends (g_ring_dead). The last ring's come out first: words since
    // decoded again at their places lose no more than a dead entry.
    [[gnu::noinline]] void ring_dead_mark() {
        RingDeadMarks& d = g_ring_dead;
        bool same = d.n == nlegs && d.builds == g_interp_block_builds;
        for (uint32_t i = 0; i < nlegs && same; ++i) same = d.ops[i] == legs[i].ops && d.words[i] == legs[i].words;
        if (same) {
            if (d.entry) [[unlikely]]
                ring_dead_entry();
            return;
        }
        // (By every leg's block: rings through one loop's head by its other
        // ways would otherwise take one slot in turn and search each time.)
        uint64_t h = 0;
        for (uint32_t i = 0; i < nlegs; ++i) h = (h ^ legs[i].blk->phys >> 2) * 0x9E3779B97F4A7C15ull;
        RingDeadMarks& seen = g_ring_dead_seen[h >> 58];
        bool found = seen.n == nlegs && seen.builds == g_interp_block_builds;
        for (uint32_t i = 0; i < nlegs && found; ++i)
            found = seen.ops[i] == legs[i].ops && seen.words[i] == legs[i].words;
        // (Most rings have none: where none are marked either, the marks stand.)
        if (found && !seen.any && !d.any) return;
        ring_dead_unmark(d);
        d = RingDeadMarks{};
        d.builds = g_interp_block_builds;
        if (nlegs > k_cycle_legs_max) return;
        d.n = nlegs;
        for (uint32_t i = 0; i < nlegs; ++i) {
            d.ops[i] = legs[i].ops;
            d.words[i] = legs[i].words;
            // (A block twice in the ring would take two legs' marks.)
            for (uint32_t j = 0; j < i; ++j)
                if (legs[j].ops == legs[i].ops) return;
        }
        if (found) {
            std::memcpy(d.legs, seen.legs, sizeof d.legs);
        } else {
            interp_ring_dead(d.ops, d.words, nlegs, d.legs);
            seen = d;
            for (uint32_t i = 0; i < nlegs; ++i) seen.any |= d.legs[i].steps != 0;
        }
        for (uint32_t i = 0; i < nlegs; ++i)
            for (uint64_t m = d.legs[i].steps; m; m &= m - 1) {
                InterpOp& o = const_cast<InterpOp&>(d.ops[i][__builtin_ctzll(m)]);
                uint32_t k = 0;
                while (k < 7 && interp_bare_dead_kind(k) != o.kind) ++k;
                if (o.bare >= INTERP_BARE_MOVE && o.bare < INTERP_BARE_MOVE_END)
                    o.bare = uint8_t(INTERP_BARE_DEAD_COPY + (o.kind == INTERP_OP_OR ? 1u : 0u));
                else
                    o.bare = uint8_t(INTERP_BARE_DEAD + 4u * k + (o.bare & 3u));
                d.any = true;
                ++g_interp_block_stats.pgxp_ring_dead_marks;
            }
        for (uint32_t i = 0; i < nlegs; ++i) {
            d.far |= d.legs[i].far != 0xFF && d.legs[i].steps;
            d.entry |= d.legs[i].far != 0xFF && (d.legs[i].ent[0] != 32 || d.legs[i].ent[1] != 32);
        }
        if (d.entry) ring_dead_entry();
    }
    // A far copy's source whose writers a run from the first leg meets only
    // a lap on: its first lap reads what came before, which must then be of
    // the kinds those writers leave (else the marks come out for this run).
    [[gnu::noinline, gnu::cold]] void ring_dead_entry() {
        using namespace Kelvane;
        const auto kind_of = [&](uint32_t r) -> int {
            const uint8_t k = this->kind[r];
            if (k < k_kind_store) return int(k & 7u);
            if (k != k_kind_store || !g_pgxp_active) return -1;
            return psx_pgxp_class_of<true>(r, g[r]);
        };
        for (uint32_t i = 0; i < nlegs; ++i) {
            const InterpRingDead& e = g_ring_dead.legs[i];
            if (e.far == 0xFF) continue;
            bool ok = true;
            if (const uint32_t r = e.ent[0]; r != 32) {
                const uint32_t v = g[r];
                const int want =
                    e.src_kind
                        ? int(Track::template bitwise_kind<INTERP_OP_XORI>(INTERP_OP_XORI, 0, v ^ e.imm, 0, 0, v))
                        : 0;
                ok = kind_of(r) == want;
            }
            if (const uint32_t r = e.ent[1]; ok && r != 32) ok = kind_of(r) == 0;
            if (!ok) return ring_dead_clear();
        }
    }
    // A ring's CPU-mode run's stop in leg l before its step s (past its
    // words: at its end), `done` legs run whole before it since the run
    // began: the kinds of the dead steps whose registers no later step has
    // written yet, as their tracked steps would have left them.
    [[gnu::noinline, gnu::cold]] void ring_dead_stop(uint32_t l, uint32_t s, uint32_t done) {
        const InterpRingDead* const d = g_ring_dead.legs;
        if (d[l].steps && s > 63u - uint32_t(__builtin_clzll(d[l].steps))) return ring_dead_out(l);
        // (A lap on, before the leg's own copy writes its register again;
        // at its branch, its dead steps before it too.)
        const bool far = d[l].far != 0xFF && done >= nlegs;
        if (far) ring_dead_far_out(l);
        if (d[l].steps & ((uint64_t(1) << s) - 1u)) ring_dead_out(l, (uint64_t(1) << s) - 1u);
        if (far || (d[l].steps & ((uint64_t(1) << s) - 1u))) return;
        // (The stop of the run before made every leg's.)
        for (uint32_t back = 1; back <= done && back < nlegs; ++back) {
            const uint32_t k = (l + nlegs - back) % nlegs;
            if (!d[k].steps) continue;
            // Leg k's are written again from step `at` of leg `until` on.
            bool before = true;
            for (uint32_t j = (k + 1) % nlegs; j != l; j = (j + 1) % nlegs)
                if (j == d[k].until) before = false;
            if (before && (l != d[k].until || s <= d[k].at)) ring_dead_out(k);
            else if (d[k].far != 0xFF)
                ring_dead_far_out(k);
            return;
        }
    }
    // Past the other registers' writes, leg l's copy's kind alone
    // (interp_ring_dead's far form): the step it copies and the copy,
    // tracked on the values they read, one of which may come back from the
    // copy's value and the sum's other source, its kind the proof's. The
    // hooks write the registers the words name: the sum's register and that
    // source keep what they hold.
    void ring_dead_far_out(uint32_t l) {
        using namespace Kelvane;
        ++g_interp_block_stats.pgxp_ring_dead_outs;
        const InterpRingDead& e = g_ring_dead.legs[l];
        const InterpOp* const ops = legs[l].ops;
        const InterpOp &op = ops[e.sum], &cp = ops[e.copy];
        const uint32_t s = op.pdst, d = cp.pdst, r = e.src == 32 ? s : e.src;
        uint32_t v[32];
        std::memcpy(v, g, sizeof v);
        uint32_t* const regs = g;
        const uint8_t ks = this->kind[s], kr = this->kind[r];
        const PGXPValue hs = g_gpr[s], hr = g_gpr[r];
        const PGXPScalar ss = g_gpr_s[s], sr = g_gpr_s[r];
        if (e.src != 32) {
            v[r] = g[d] - g[e.inv];
            this->kind[r] =
                e.src_kind
                    ? uint8_t(Track::template bitwise_kind<INTERP_OP_XORI>(INTERP_OP_XORI, 0, v[r] ^ e.imm, 0, 0, v[r]))
                    : uint8_t(0);
        }
        g = v;
        for (const InterpOp* o : {&op, &cp}) {
            const uint32_t a = v[o->rs], b = v[o->rt];
            const uint32_t x = Track::steady_value(*o, a, b);
            track_pre(*o);
            v[o->pdst] = x;
            v[0] = 0;
            track_post(*o, a, o->kind == INTERP_OP_ANDI ? 0u : b);
        }
        g = regs;
        this->kind[r] = kr, g_gpr[r] = hr, g_gpr_s[r] = sr;
        this->kind[s] = ks, g_gpr[s] = hs, g_gpr_s[s] = ss;
    }
    // Leg l's dead steps tracked again, each on the values it read: the
    // registers still hold them, or the dead steps before it make them again.
    void ring_dead_out(uint32_t l, uint64_t below = ~uint64_t(0)) {
        ++g_interp_block_stats.pgxp_ring_dead_outs;
        const InterpOp* const ops = legs[l].ops;
        uint32_t v[32];
        std::memcpy(v, g, sizeof v);
        uint32_t* const regs = g;
        for (uint64_t m = g_ring_dead.legs[l].steps & below; m; m &= m - 1) {
            const InterpOp& op = ops[__builtin_ctzll(m)];
            const uint32_t a = v[op.rs], b = v[op.rt];
            const uint32_t x = Track::steady_value(op, a, b);
            g = v;
            track_pre(op);
            v[op.pdst] = x;
            v[0] = 0;
            track_post(op, a, op.kind == INTERP_OP_ANDI ? 0u : b);
            g = regs;
        }
    }
    // Whether a run of the legs, tracked for two transfers a leg that settle
    // the kinds as a self-loop's first passes do, goes on tracking only its
    // stores (legs_steady_ok; lap: a ring's, at its first leg).
    // (Not cold: the steady runs its callers go on to take would then be
    // made for size, their steps sharing one indirect jump.)
    [[gnu::noinline]] bool legs_steady_due(bool lap) const {
        ++g_interp_block_stats.pgxp_legs_asks;
        return this->legs_steady_ok(legs, nlegs, lap);
    }
    // The same for a ring whose legs stand twice in legs[] (ring_twice): a
    // pair of laps that leaves the kinds as it found them, where a lap alone
    // does not (a register an XOR of 1 turns, of a kind its value decides).
    [[gnu::noinline]] bool ring_twice_ok() const {
        ++g_interp_block_stats.pgxp_ring_twice_asks;
        Track::ring_twice = true;
        const bool ok = this->legs_steady_ok(legs, nlegs, true);
        Track::ring_twice = ok;
        return ok;
    }
    // The packed memo key of the state as a memo's exit left it (memo_key),
    // until a step's bookkeeping changes it.
    bool key_known = false;
    uint64_t known_key = 0;
    // The block whose whole memo was just applied when it leaves the state it
    // began in (the count and batch aside): its next pass needs no key.
    const InterpBlock* steady = nullptr;
    // A whole memo whose exit the credits stand in (its lc_out and the low
    // bits of its key_out) though the locals do not hold them yet: linked
    // memos each overwrite the one before unread (memo_exit_count). Null
    // outside lean_memo's run of linked memos.
    const InterpCreditMemo* exit_at = nullptr;

    explicit LeanRun(CPUState* c) : Track{c->gpr}, cpu(c) { load(); }

    [[gnu::always_inline]] void load() {
        cs = cpu->credit_slot;
        dr = cpu->delay_reg;
        dc = cpu->delay_credit;
        ret = cpu->retired_slot;
        cnt = psx_cycle_count;
        bt = g_psx_cyc_batch;
        blim = g_psx_cyc_batch_limit;
        take_routes();
        std::memcpy(lc, cpu->load_credit, 33);
        key_known = false;
        live = true;
        steady = nullptr;
        this->take_in();
    }
    // The memory routes and the device steps' gate, as the run takes them at its start.
    [[gnu::always_inline]] void take_routes() {
        direct = memory_direct_plain();
        scratch = memory_direct_scratchpad_free();
        byte_bits = byte_gates() ? ~0u : k_memory_direct_ram_bits<1>;
        store_bits[0] = direct ? k_memory_direct_ram_bits<1> : ~0u;
        store_bits[1] = direct ? k_memory_direct_ram_bits<2> : ~0u;
        store_bits[2] = direct ? k_memory_direct_ram_bits<4> : ~0u;
        memory_store_pages_current();
        dev_gate = 0;
        routes_requests = g_debug_requests_run;
    }

    // Before anything outside the lean steps reads or changes the state.
    [[gnu::always_inline]] void settle() {
        if (live) write_back();
        track_out_all();
    }

    [[gnu::always_inline]] void write_back() {
        live = false;
        std::memcpy(cpu->load_credit, lc, 33);
        cpu->credit_slot = uint8_t(cs);
        cpu->delay_reg = uint8_t(dr);
        cpu->delay_credit = dc;
        cpu->retired_slot = uint8_t(ret);
        psx_contract::psx_count_store(cnt);
        g_psx_cyc_batch = bt;
        g_psx_cyc_batch_limit = blim;
        g_dirty_ram_insns_run += insns;
        insns = 0;
        if (chained) {
            g_interp_block_stats.entries += chained;
            g_interp_block_stats.fast += chained;
            g_interp_block_stats.lean += chained;
            g_interp_block_stats.chained += chained;
            chained = 0;
        }
        if (whole_runs) {
            g_interp_block_stats.memo_runs += whole_runs;
            g_interp_block_stats.memo_whole += whole_runs;
            whole_runs = 0;
        }
        track_out_all();
    }

    // A charge that folded the count to the device deadline or past it: the
    // service psx_advance_cycles makes there (the entry bound took only a
    // deadline whose service fires nothing). Should it fire anything after
    // all, transfers take the full checks again. A debug request the service
    // ran (a frame's poll) is met as one a serial port's read ran.
    [[gnu::noinline, gnu::cold]] void serve() {
        psx_contract::psx_count_store(cnt);
        g_psx_cyc_batch = bt;
        g_psx_cyc_batch_limit = blim;
        const uint32_t stat = i_stat;
        psx_contract::psx_contract_add_and_service(0);
        cnt = psx_cycle_count;
        bt = g_psx_cyc_batch;
        blim = g_psx_cyc_batch_limit;
        ++g_interp_block_stats.deadline_served;
        dev_gate = 0;  // the service may have changed anything
        if (stat != i_stat || g_psx_devices_deadline_stale) lean_chain_forget();
        quiet_moved_by();
    }
    // The deadline test of a charge that folds the batch into the count.
    [[gnu::always_inline]] void reached() {
        if (cnt >= psx_next_service_cycle) [[unlikely]]
            serve();
    }
    // cached_charge_one<2>, with the deadline served where it is reached.
    [[gnu::always_inline]] void charge_one() {
        cnt += bt + 1u;
        if (bt) bt = blim = 0;
        reached();
    }
    // psx_contract_batch_limit_rule.
    [[gnu::always_inline]] void batch_rule(uint32_t n) {
        const uint32_t b = bt;
        if (b == 0) {
            const uint64_t dl = psx_next_service_cycle;
            uint32_t limit = 1;
            if (dl != 0 && dl > cnt) {
                const uint64_t d = dl - cnt;
                limit = d < 64 ? uint32_t(d) : 64u;
            }
            blim = limit;
        }
        if (b + n < blim) {
            bt = b + n;
            return;
        }
        bt = blim = 0;
        cnt += uint64_t(b) + n;
        reached();
    }
    // The entry keeps the credit slot below 32 and the delay register at most
    // 32, and every step keeps them so: no clamps.
    [[gnu::always_inline]] void credit(const InterpOp& op) {
        key_known = false;
        const uint8_t have = lc[cs];
        if (have) lc[cs] = uint8_t(have - 1);
        else charge_one();
        lc[op.lclr[0]] = 0;
        lc[op.lclr[1]] = 0;
        lc[op.lclr[2]] = 0;
        if (op.flags & INTERP_OPF_NOCOMMIT) return;
        lc[dr] = uint8_t(dc);
        ret = dr;
        cs |= dr & 31;
        dr = 32;
    }
    [[gnu::always_inline]] void load_prologue(const InterpOp& op) {
        key_known = false;
        if (lc[cs]) --lc[cs];
        else batch_rule(1);
        lc[op.lclr[0]] = 0;  // the base register (a load's only touch)
        const uint32_t slot = op.rt == dr ? 0u : dr;
        lc[slot] = uint8_t(dc);
        ret = slot;
        cs |= slot & 31;
        dr = 32;
        lc[cs] = 0;
        cs = 0;
    }
    [[gnu::always_inline]] void set(uint32_t r, uint32_t v) {
        g[r] = v;
        g[0] = 0;
    }
    // A byte load from RAM leaves for the settled step while any of these is on.
    static bool byte_gates() {
        return g_psx_poll_proof != 0 || g_ls_replay_active || g_ram_read_watch_active || g_dma_exec_depth;
    }
    // The bookkeeping of a load that reaches RAM (a byte load's charge folds
    // the batch in, as psx_advance_cycles does) or the scratchpad.
    template <bool Byte> [[gnu::always_inline]] void ram_load_timing(const InterpOp& op) {
        load_prologue(op);
        dc = 5;
        const uint32_t n = ret == 32 ? 7u : 5u;
        if constexpr (Byte) {
            cnt += uint64_t(bt) + n;
            if (bt) bt = blim = 0;
            reached();
        } else {
            batch_rule(n);
        }
        dr = op.rt;
        ram_seen = true;
    }
    [[gnu::always_inline]] void scratch_load_timing(const InterpOp& op) {
        load_prologue(op);
        dc = 0;
        dr = op.rt;
        ram_seen = false;
    }
    // The state a block's memo keys on beside slots 0-31, packed; false when
    // a field is past its room. The batch and its limit sit above
    // k_memo_key_credit_bits, so a key with them cleared is the state the
    // transfer's fold leaves.
    static constexpr uint32_t k_memo_key_credit_bits = 40;
    static uint32_t memo_key_batch(uint64_t k) { return uint32_t(k >> 40 & 0xFFF); }
    static uint32_t memo_key_limit(uint64_t k) { return uint32_t(k >> 52); }
    [[gnu::always_inline]] bool memo_key(uint64_t& key) const {
        if (key_known) {
            key = known_key;
            return true;
        }
        if (dc > 0xFFu || (bt | blim) > 0xFFFu) return false;
        key = uint64_t(cs) | uint64_t(dr) << 8 | uint64_t(ret) << 16 | uint64_t(lc[32]) << 24 | uint64_t(dc) << 32 |
              uint64_t(bt) << 40 | uint64_t(blim) << 52;
        return true;
    }
    [[gnu::always_inline]] bool memo_matches(const InterpCreditMemo& m, uint64_t key) const {
        if (key != m.key_in) return false;
        uint64_t x[4], y[4];
        std::memcpy(x, lc, 32);
        std::memcpy(y, m.lc_in, 32);
        return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
    }
    void memo_enter(InterpCreditMemo& m, uint64_t key) {
        interp_legs_moved();
        m.valid = 0;
        m.whole = 0;
        m.steady = 0;
        m.gen = ++s_memo_gen ? s_memo_gen : ++s_memo_gen;
        m.link = nullptr;
        m.link_alt = nullptr;
        m.nocycle_gen = 0;
        m.links_usual = 0;
        m.dev = 0;
        m.ndev = 0;
        device_read = false;
        ndnotes = dnote_steps = 0;
        dnote_over = false;
        dev_p = 0;
        dnote_in = cnt;
        std::memcpy(m.lc_in, lc, 32);
        m.key_in = key;
    }
    // The device register access the recording's step op just made at dev_p
    // (the count past it), noted (the bus's wait as the read made it).
    [[gnu::noinline]] void dev_note(const InterpOp& op) {
        const uint32_t p = dev_p;
        dev_p = 0;
        const uint64_t off = cnt - dnote_in;
        if (ndnotes >= INTERP_MEMO_DEVS || op.step >= 32 || off > 0xFFFFu || (op.flags & INTERP_OPF_WSITE)) {
            dnote_over = true;
            return;
        }
        uint32_t wait = 0;
        if (!interp_op_stores(op)) {
            const int32_t on = g_psx_mmio_wait;
            const uint32_t size = op.kind == INTERP_OP_LW ? 4u : op.kind == INTERP_OP_LH || op.kind == INTERP_OP_LHU ? 2u : 1u;
            wait = psx_cyc_region_wait(p, size) | (on != 0 ? 0x80u : 0u) |
                   (mmio_is_counter_value(p) ? INTERP_DEV_COUNTER : 0u);
        }
        dnotes[ndnotes++] = InterpDevStep{p, uint16_t(off), op.step, uint8_t(wait)};
        dnote_steps |= 1u << op.step;
    }
    // The bookkeeping of a device register load (the bus's wait given) and
    // store, made quietly: the charge folds the batch into the count.
    [[gnu::always_inline]] static uint32_t dev_read_cost(const InterpOp& op, uint32_t delay_reg, uint32_t wait) {
        const uint32_t slot = op.rt == delay_reg ? 0u : delay_reg;
        return 2u + wait + (slot == 32 ? 2u : 0u);
    }
    [[gnu::always_inline]] void dev_read_timing(const InterpOp& op, uint32_t wait, uint32_t cost) {
        load_prologue(op);
        dc = 2u + wait;
        cnt += uint64_t(bt) + cost;
        bt = blim = 0;
        dr = op.rt;
    }
    [[gnu::always_inline]] void dev_store_timing(const InterpOp& op) {
        credit(op);
        cnt += bt;  // the write's catch-up test folds the batch in
        bt = blim = 0;
    }
    // Whether the pass's recording may stand with its device accesses (0),
    // waits for the next pass (1: the entry bound of the block now takes a
    // load's in) or is refused (2). blk's steps before `last` made them.
    [[gnu::noinline]] int dev_verdict(InterpBlock* blk, const InterpCreditMemo& m, uint32_t last) {
        if (dnote_over || blk->poll || m.units || (dnote_steps >> last) != 0)
            return 2;
        bool raised = false;
        for (uint32_t k = 0; k < ndnotes; ++k) {
            // A root counter's reads feed idle skip's foretelling of a wait
            // after them, which the lean step's read leaves it to make.
            if (g_idle_skip_enabled != 0 && mmio_is_counter_value(dnotes[k].addr)) return 2;
            const uint32_t s = dnotes[k].step;
            if (interp_op_stores(blk->ops[s]) || (blk->dev_seen >> s & 1u)) continue;
            // A register's wait on top of the dearest load the bound took.
            blk->dev_seen |= 1u << s;
            for (uint32_t i = 0; i <= s; ++i) blk->cyc_max[i] = uint16_t(blk->cyc_max[i] + 40u);
            raised = true;
        }
        return raised ? 1 : 0;
    }
    // A transfer's slot whose only device access was a store to the drive's
    // index port (which moves no device and no event): a device step of m's
    // whole memo, past the others (false where it cannot be one).
    [[gnu::noinline]] bool dev_slot(InterpBlock* blk, InterpCreditMemo& m, const InterpOp& op) {
        const uint32_t p = dev_p;
        dev_p = 0;
        const uint64_t off = cnt - dnote_in;
        if (!mmio_write_quiet_port(p) || (p & 3u) != 0 || !interp_op_stores(op) ||
            m.ndev >= INTERP_MEMO_DEVS || op.step >= 32 || off > 0xFFFFu || (op.flags & INTERP_OPF_WSITE))
            return false;
        interp_legs_moved();
        m.devs[m.ndev++] = InterpDevStep{p, uint16_t(off), op.step, 0};
        m.dev |= 1u << op.step;
        interp_sw_again_cut(blk->ops, blk->words);
        blk->ops[op.step].bare = INTERP_BARE_DEVICE;
        device_read = false;
        return true;
    }
    // The accesses into the memo, their steps made device steps of the block.
    void dev_put(InterpBlock* blk, InterpCreditMemo& m) {
        interp_legs_moved();
        m.ndev = uint8_t(ndnotes);
        m.dev = dnote_steps;
        if (ndnotes) interp_sw_again_cut(blk->ops, blk->words);
        for (uint32_t k = 0; k < ndnotes; ++k) {
            m.devs[k] = dnotes[k];
            blk->ops[dnotes[k].step].bare = INTERP_BARE_DEVICE;
        }
        device_read = false;
    }
    // The bookkeeping alone of m's steps before `from` that ran bare.
    void memo_replay(const InterpCreditMemo& m, const InterpOp* ops, uint32_t from) {
        if (!m.dev) {
            for (uint32_t k = 0; k < from; ++k) timing_only(ops[k], m.ram >> k & 1u);
            return;
        }
        uint32_t d = 0;
        for (uint32_t k = 0; k < from; ++k) {
            if (k < 32 && (m.dev >> k & 1u)) {
                while (d < m.ndev && m.devs[d].step != k) ++d;
                if (interp_op_stores(ops[k])) dev_store_timing(ops[k]);
                else {
                    const uint32_t wait = m.devs[d].wait & INTERP_DEV_WAIT_CYCLES;
                    dev_read_timing(ops[k], wait, dev_read_cost(ops[k], dr, wait));
                }
            } else {
                timing_only(ops[k], m.ram >> k & 1u);
            }
        }
    }
    // The memo a bare run of its block (plain or whole, no loop or cycle) makes the device steps of.
    [[gnu::always_inline]] void dev_arm(const InterpCreditMemo& m) {
        dev_memo = m.dev ? &m : nullptr;
    }
    // What a quiet device access may move (an event that ends the block's
    // steps past it), as it stood before the access. A debug request the
    // serial port's reads ran (debug_request_ran) leaves the deadline to be
    // measured again, so it ends the steps past the access too.
    struct QuietMark {
        uint32_t stat;
        uint64_t dl, lim, quiet;
    };
    QuietMark quiet_mark() const {
        return {i_stat, psx_next_service_cycle, g_psx_cycle_fast_limit, g_psx_devices_quiet_until};
    }
    bool quiet_moved(const QuietMark& m) const {
        return m.stat != i_stat || m.dl != psx_next_service_cycle || m.lim != g_psx_cycle_fast_limit ||
               m.quiet != g_psx_devices_quiet_until || g_psx_devices_deadline_stale;
    }
    // A quiet access that moved something, or a service: where a debug request ran since
    // the routes were taken (it may have changed them: a watch, a switch,
    // memory), they are taken again at once and the epoch ends, so a path
    // that goes on past the access (a linked exit, a slot) meets the
    // request's switches as a fresh run would, and the chain's next transfer
    // asks the top's gates again (a breakpoint, a mode).
    [[gnu::noinline, gnu::cold]] void quiet_moved_by() {
        if (routes_requests == g_debug_requests_run) return;
        take_routes();
        key_known = false;
        steady = nullptr;
        lean_chain_forget();
    }
    // The bus's count at a quiet access (at), the batch folded in.
    void quiet_access(uint64_t at) {
        psx_contract::psx_count_store(at);
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
        device_read = true;
    }
    // A quiet store's notes, as the settled step's store makes them.
    void quiet_store_noted(const InterpOp& op) {
        ++g_interp_block_stats.quiet_stores;
        g_debug_last_store_pc = op.pc;
        ++g_guest_store_count;
    }
    // What a run's device steps test of the switches, the modes and DMA
    // channel 3, taken once at the first of them after the locals were
    // loaded or a deadline served: nothing a step or a register access does
    // changes these (a render pass or a frozen window, a device service,
    // opens and closes inside the call that made it; the channel starts only
    // at a store to DMA's registers, which the settled step makes, and a
    // transfer's end leaves the drive's stores to the lean step, which makes
    // them the same), except a debug request, which the serial port's reads
    // run too: the access that ran one takes them again (quiet_moved_by),
    // and any other request run since takes them again here.
    enum : uint8_t {
        k_dev_gate_taken = 1,
        // Stores may go direct, no watch, no mode refuses quiet accesses, the
        // drive's ports take quiet stores (no sampler, the channel idle).
        k_dev_gate_stores = 2,
        k_dev_gate_loads = 4,   // the wait switch read, no render pass, no mode refuses quiet accesses
        k_dev_gate_wait = 8,    // the register waits are charged
    };
    uint8_t dev_gate = 0;
    QuietMark dev_mark;  // a device step's access's, until its end
    [[gnu::noinline, gnu::cold]] void dev_gate_take() {
        const bool open = !psx_devices_quiet_refused();
        const int32_t on = g_psx_mmio_wait;
        uint32_t gate = k_dev_gate_taken;
        if (open && direct && scratch && !g_debug_write_watch && mmio_write_quiet_ok(0x1F801800u))
            gate |= k_dev_gate_stores;
        if (open && on >= 0 && !g_psx_render_pass_active) gate |= k_dev_gate_loads;
        if (on > 0) gate |= k_dev_gate_wait;
        dev_counter_lim = g_idle_skip_enabled != 0 ? 0u : INTERP_DEV_COUNTER;
        dev_gate = uint8_t(gate);
    }
    // A device step of m, whose block was entered at count `in`, in a bare
    // run: the access at its recorded count where the devices are quiet
    // there, as the lean step makes it (a load's value returned), else -1
    // with nothing changed. One that moved an event sets dev_moved. The
    // recording's access at the same address stands for the tests its own
    // step made of it: a store's is a drive port's, aligned (SB or SW: no
    // SH takes a quiet store), a load's aligned to its width.
    [[gnu::noinline]] int64_t bare_device(const InterpOp& op, const InterpCreditMemo& m, uint64_t in) {
        // (A step past the 32 the bits name has none.)
        if (!(uint64_t(m.dev) >> (op.step & 63u) & 1u)) return -1;
        const uint32_t gate = dev_gate;
        if (!gate || routes_requests != g_debug_requests_run) [[unlikely]]
            return bare_device_gated(op, m, in);
        const InterpDevStep* d = m.devs;
        while (d->step != op.step) ++d;
        const uint32_t addr = g[op.rs] + op.imm, p = addr & 0x1FFFFFFFu;
        if (addr >= 0xC0000000u || p != d->addr) return -1;
        const uint64_t at = in + d->off;
        const uint8_t k = op.kind;
        if (k >= INTERP_OP_SB) {
            // (A deadline of 0, not measured, is never above the count.)
            if (!(gate & k_dev_gate_stores) || at >= psx_next_service_cycle || !psx_devices_quiet_horizon(at))
                return -1;
            quiet_access(at);
            quiet_store_noted(op);
            const uint32_t x = k == INTERP_OP_SW ? g[op.rt] : g[op.rt] & 0xFFu;
            // The index port moves no device and no event.
            if ((p & 3u) == 0) {
                mmio_write_quiet_index(x);
                return 0;
            }
            return bare_device_moving_store(p, x);
        }
        // The register's wait is the recording's while the switch is
        // (the register and width are), and only the serial port's
        // registers may stop being quiet ones. With idle skip on, a root
        // counter's reads are the lean step's (a memo recorded with it on
        // has none): the recording marks them, so one compare takes both.
        const uint32_t wait_on = (gate & k_dev_gate_wait) != 0 ? 0x80u : 0u;
        if (!(gate & k_dev_gate_loads) || ((d->wait ^ wait_on) & 0xC0u) > dev_counter_lim ||
            !psx_devices_quiet_horizon(at))
            return -1;
        if (p - 0x1F801040u < 0x10u) [[unlikely]]
            return bare_device_sio_load(op, p, at);
        if (p - 0x1F801800u < 4u && k != INTERP_OP_LH && k != INTERP_OP_LHU) return bare_device_drive_load(op, p, at);
        return bare_device_load(op, p, at);
    }
    // bare_device with the gate taken again (out of line: bare_device's own calls are all tail calls).
    [[gnu::noinline, gnu::cold]] int64_t bare_device_gated(const InterpOp& op, const InterpCreditMemo& m, uint64_t in) {
        quiet_moved_by();  // the routes first, where a request ran since they were taken
        dev_gate_take();
        return bare_device(op, m, in);
    }
    // (The marks in the object: the calls would keep four more host registers.)
    [[gnu::noinline]] int64_t bare_device_moving_store(uint32_t p, uint32_t x) {
        dev_mark = quiet_mark();
        mmio_write_quiet(p, x);
        dev_moved = quiet_moved(dev_mark);
        if (dev_moved) [[unlikely]]
            quiet_moved_by();
        return 0;
    }
    // A store that brought the deadline nearer (a drive's command, its
    // answer due) and moved nothing else, in a run of linked memos: the
    // run's bound comes down to it in place where the block's words from
    // its entry stay short of it, as the chain's next verdict would take it.
    [[gnu::noinline, gnu::cold]] bool links_dl_lowered() {
        const uint64_t dl = psx_next_service_cycle;
        LinkRun& lr = this->links;
        if (lr.miss || !dl || dl >= dev_mark.dl || dev_mark.stat != i_stat || dev_mark.lim != g_psx_cycle_fast_limit ||
            g_psx_devices_deadline_stale || lr.cnt + lr.blk->cyc_max[0] + 64u >= dl)
            return false;
        if (dl < lr.lim) lr.lim = dl;
        return true;
    }
    // A byte load's value of kind k (any other kind's as read).
    [[gnu::always_inline]] static uint32_t byte_extended(uint8_t k, uint32_t v) {
        return k == INTERP_OP_LB ? uint32_t(int32_t(int8_t(v))) : k == INTERP_OP_LBU ? v & 0xFFu : v;
    }
    // A drive port's byte or word read while the drive's reads are untimed:
    // its answer alone, with no catch-up, and nothing it could move (the
    // read changes only the response FIFO's place, counts and traces), so
    // no marks either. Timed, the general load's.
    [[gnu::noinline]] int64_t bare_device_drive_load(const InterpOp& op, uint32_t p, uint64_t at) {
        if (!cdrom_reads_untimed()) [[unlikely]]
            return bare_device_load(op, p, at);
        quiet_access(at);
        ++g_interp_block_stats.quiet_reads;
        const uint8_t k = op.kind;
        const uint32_t v = byte_extended(k, mmio_read_quiet_cdrom_untimed(k == INTERP_OP_LW ? p & ~3u : p));
        if (op.rt) {
            g[op.rt] = v;
            this->device_loaded(op, p, v);
        }
        dev_moved = false;
        return v;
    }
    [[gnu::noinline]] int64_t bare_device_sio_load(const InterpOp& op, uint32_t p, uint64_t at) {
        if (!sio_tick_idle()) return -1;
        return bare_device_load(op, p, at);
    }
    // (A drive port's byte or word read goes to the drive at once: a
    // halfword there is open bus, which the general read answers.)
    [[gnu::noinline]] int64_t bare_device_load(const InterpOp& op, uint32_t p, uint64_t at) {
        const uint8_t k = op.kind;
        quiet_access(at);
        ++g_interp_block_stats.quiet_reads;
        dev_mark = quiet_mark();
        uint32_t v;
        if (k == INTERP_OP_LH || k == INTERP_OP_LHU) {
            v = mmio_read_quiet(p & ~1u, 2);
            v = k == INTERP_OP_LH ? uint32_t(int32_t(int16_t(v))) : v & 0xFFFFu;
        } else if (p - 0x1F801800u < 4u) {
            v = byte_extended(k, mmio_read_quiet_cdrom(k == INTERP_OP_LW ? p & ~3u : p));
        } else {
            v = k == INTERP_OP_LW ? mmio_read_quiet(p & ~3u, 4) : byte_extended(k, mmio_read_quiet(p, 1));
        }
        if (op.rt) {
            g[op.rt] = v;
            this->device_loaded(op, p, v);
        }
        dev_moved = quiet_moved(dev_mark);
        if (dev_moved) [[unlikely]]
            quiet_moved_by();
        return v;
    }
    // Records the state now into one of the memo's points (`mid` or `out`);
    // false when it does not pack.
    bool memo_store(uint8_t* lc_to, uint64_t& key_to, uint32_t& cycles_to, uint64_t cnt_in) {
        uint64_t key;
        if (!memo_key(key)) return false;
        std::memcpy(lc_to, lc, 32);
        key_to = key;
        cycles_to = uint32_t(cnt - cnt_in);
        return true;
    }
    // The credit slots and registers a memo's point recorded (its key's low bits).
    [[gnu::always_inline]] void memo_credits(const uint8_t* lc_from, uint64_t k) {
        std::memcpy(lc, lc_from, 32);
        cs = uint32_t(k & 0xFF);
        dr = uint32_t(k >> 8 & 0xFF);
        ret = uint32_t(k >> 16 & 0xFF);
        lc[32] = uint8_t(k >> 24);
        dc = uint32_t(k >> 32 & 0xFF);
    }
    [[gnu::always_inline]] void memo_exit(const uint8_t* lc_from, uint64_t k, uint32_t cycles) {
        exit_at = nullptr;
        known_key = k;
        key_known = true;
        memo_credits(lc_from, k);
        bt = memo_key_batch(k);
        blim = memo_key_limit(k);
        cnt += cycles;
    }
    // A whole memo's exit as far as the transfer tests read it (the count,
    // the batch and its limit, the key); the credits wait in exit_at.
    [[gnu::always_inline]] void memo_exit_count(const InterpCreditMemo& m) {
        const uint64_t k = m.key_out;
        known_key = k;
        key_known = true;
        bt = memo_key_batch(k);
        blim = memo_key_limit(k);
        cnt += m.cycles_out;
        exit_at = &m;
    }
    // The credits exit_at stands for, into the locals, before anything reads them.
    [[gnu::always_inline]] void memo_exit_settle() {
        const InterpCreditMemo* const m = exit_at;
        if (!m) return;
        exit_at = nullptr;
        memo_credits(m->lc_out, m->key_out);
    }

    // The bookkeeping alone of a step that ran bare; a load reached RAM when `ram`.
    void timing_only(const InterpOp& op, bool ram) {
        const uint8_t k = op.kind;
        if (interp_unit_partial(op.unit)) {
            if (interp_unit_partial_store(op.unit)) credit(op);
            else if (ram) ram_load_timing<false>(op);
            else scratch_load_timing(op);
        } else if (op.unit) {
            if (op.unit == INTERP_UNIT_LWC2) [[unlikely]]
                lean_lwc2_replay(*this, op, ram);
            else
                lean_unit_timing(*this, op, lean_memo_latency(op, lat14, lat10));
        } else if (k < INTERP_OP_LB || k > INTERP_OP_LW) credit(op);
        else if (!ram) scratch_load_timing(op);
        else if (k == INTERP_OP_LB || k == INTERP_OP_LBU) ram_load_timing<true>(op);
        else ram_load_timing<false>(op);
    }

    // The steps ops[0..n) without the bookkeeping, each load reaching the
    // memory `ram` names for it: returns how many ran (a step that would go
    // elsewhere or leave stops it before it changes anything). A transfer
    // only decides (into `taken`); its delay slot comes next.
    // Whole (ops[0..n) the block's words): the run ends at the stop past
    // them, with no test per step. Loop (whole too, a steady block whose
    // transfer goes back to its top): a pass that ends taken starts the next
    // at once, up to `budget` times, and `passes` counts them (the caller
    // makes their bookkeeping at once).
    // Steady (Loop, T not 0): the passes after one whose tracking steady_ok
    // found steady, `looped` of them already run; only the stores track.
    // Cycle (whole): legs[0..nlegs), legs[0] = ops: a leg whose transfer
    // goes where one of its exits' links names starts that leg at once, up
    // to `budget` legs; `passes` counts the legs that went on, `leg` names
    // the one the run ended in. 1: each leg has one linked exit, to the
    // next leg (`taken` says which way), the last to the first; 2: any
    // (nx), and each leg counts the transfers it went on by (visits). 3:
    // from `links.blk`, the transfers lean_links takes go on into the next
    // block's words (`links` keeps where it ended and its counts).
    // Sites 0: no block of the run has an inline widescreen site; 2: a
    // plain self-loop's block with a detected backdrop site
    // (INTERP_BLOCK_BACKDROP_SITE), whose note its steps make inline.
    // Guards: a steady pass of the scalar rule's (steady_guards); 2: one
    // whose verdict keeps results for its stop (keeps, steady_kept); 3: one
    // whose stores write their verdict's kinds (steady_stored); 4: both.
    // Follow: a steady run of legs whose steps of follow_steps take their
    // results' kinds as an unsteady run does (legs_follow), or a steady
    // self-loop's of follow_steps[0] (steady_follow); its followed loads
    // take their words' shadows (steady_reloads).
    // Record: a self-loop's tracked pass that notes the words it reaches (repeat_note).
    // Quiet: a steady run of legs whose stores may stay quiet (legs_quiet),
    // which the other steady run of legs passes on to at its entry.
    // Blind: a steady self-loop's run on a blind verdict (steady_blind_ok),
    // which the plain one passes on to at its entry.
    // Loads: a followed run of legs whose word loads give their registers
    // their words' kinds (legs_lkinds), which the other passes on to.
    // Adds: a followed run of legs whose followed ADDIUs step a pointer as
    // it began (legs_adds), which takes their halves inline; the others
    // keep the code they were tuned with.
    // Left: a followed run of legs that leaves kinds to its stop
    // (legs_left), whose transfers alone keep what the stop replays.
    // Paired: a self-loop's run of Guards 3 or 4 whose verdict has guards of
    // a paired form (SteadyVerdict::pairs), which take their own entries.
    // Held: a self-loop's run of Guards 1 whose every guard holds for the
    // whole run as it begins (steady_scalar_run): its steps ask none.
    // Count: a followed run of legs whose verdict has a count
    // (LegsVerdict::cnt_and); only its ANDIs and ADDIUs look for it.
    // Fol: a followed run of legs whose followed steps take entries of
    // their own for the run (bare_fol_marks).
    template <bool Whole = false, bool Loop = false, bool Steady = false, int Cycle = 0, int Sites = 1, int Guards = 0,
              bool Follow = false, bool Record = false, bool Quiet = false, bool Blind = false, bool Loads = false,
              bool Adds = false, bool Watch = false, bool Left = false, bool Drop = false, bool Paired = false,
              bool Web = false, bool Held = false, bool Count = false, bool Fol = false>
    uint32_t bare(const InterpOp* ops, uint32_t n, uint64_t ram, uint32_t budget = 0, uint32_t looped = 0);
    // A self-loop's steady run of the scalar rule whose stores are fixed
    // (bare's Guards 1 or 2) from `looped` on. One with no keeps finds the
    // guards its passes ask (steady_guards_asked) as it begins, for its
    // marks; where none is, it runs as Held, whose steps test no guard's
    // flag. (Keeps are asked on every pass: that run asks its guards
    // itself. So does a run of Guards 1 begun elsewhere, which passes on
    // to Held where it asks none: a caller keeping the ask out of its own
    // code pays that step more.)
    template <int Sites>
    [[gnu::always_inline]] uint32_t steady_scalar_run(const InterpOp* ops, uint32_t n, uint64_t ram, uint32_t budget,
                                                      uint32_t looped) {
        if (this->steady_at->keeps) return bare<true, true, true, false, Sites, 2>(ops, n, ram, budget, looped);
        const StepMask m = this->steady_guards_asked(ops);
        if (!m) return steady_held_run<Sites>(ops, n, ram, budget, looped);
        Track::steady_asked = m;
        Track::steady_asked_given = true;
        return bare<true, true, true, false, Sites, 1>(ops, n, ram, budget, looped);
    }
    template <int Sites>
    [[gnu::always_inline]] uint32_t steady_held_run(const InterpOp* ops, uint32_t n, uint64_t ram, uint32_t budget,
                                                    uint32_t looped) {
        ++g_interp_block_stats.pgxp_held_runs;
        return bare<true, true, true, false, Sites, 1, false, false, false, false, false, false, false, false, false,
                    false, false, true>(ops, n, ram, budget, looped);
    }
    // A self-loop's steady run of the scalar rule whose stores are not fixed
    // (bare's Guards 3 to 6) from `looped` on: with stores its stop writes
    // the shadows of (5, 6), or that may stay quiet, an instance of their own.
    template <int Sites>
    [[gnu::always_inline]] uint32_t steady_stored_run(const InterpOp* ops, uint32_t n, uint64_t ram, uint32_t budget,
                                                      uint32_t looped) {
        if (this->steady_at->last_cand) [[unlikely]]
            if ((this->steady_last_sw = this->steady_last_stores(ops, this->store_bits[2])))
                return this->steady_at->keeps ? bare<true, true, true, false, Sites, 6>(ops, n, ram, budget, looped)
                                              : bare<true, true, true, false, Sites, 5>(ops, n, ram, budget, looped);
        if (this->steady_at->quiet_cand) [[unlikely]]
            if ((this->steady_quiet_st = this->steady_quiet_stores(ops))) {
                ++g_interp_block_stats.pgxp_quiet_stores;
                return this->steady_at->keeps
                           ? bare<true, true, true, false, Sites, 4, false, false, true>(ops, n, ram, budget, looped)
                           : bare<true, true, true, false, Sites, 3, false, false, true>(ops, n, ram, budget, looped);
            }
        return this->steady_at->keeps ? bare<true, true, true, false, Sites, 4>(ops, n, ram, budget, looped)
                                      : bare<true, true, true, false, Sites, 3>(ops, n, ram, budget, looped);
    }
    // A self-loop's recorded pass (bare's Record). Its callers reach it only
    // past unlikely tests: hot, or gcc builds it and the runs it calls for size.
    template <int Sites>
    [[gnu::noinline, gnu::hot]] uint32_t repeat_record_run(const InterpOp* ops, uint32_t n, uint64_t ram,
                                                           uint32_t budget, uint32_t looped) {
        return this->template bare<true, true, false, 0, Sites, false, false, true>(ops, n, ram, budget, looped);
    }
    // A self-loop's passes from `looped` on, each pair of which begins as the
    // pair before began (bare's Record, two passes): they track nothing, and
    // the run ends where a pair does, so that its state is the one every pair
    // began in; a pass left over runs tracked.
    template <int Sites>
    [[gnu::noinline, gnu::hot]] uint32_t repeat_pairs(const InterpOp* ops, uint32_t n, uint64_t ram, uint32_t budget,
                                                      uint32_t looped) {
        const uint32_t last = budget - ((budget - looped + 1u) & 1u);
        const uint32_t at = this->template bare<true, true, true, false, Sites>(ops, n, ram, last, looped);
        if (last == budget || !this->taken || this->passes != last) return at;
        return this->template bare<true, true, false, 0, Sites>(ops, n, ram, budget, last + 1u);
    }
    // A RAM or scratchpad word, or halfword extended.
    template <uint32_t Size, bool Signed> static uint32_t read_at(const uint8_t* at) {
        if constexpr (Size == 4) {
            uint32_t v;
            std::memcpy(&v, at, 4);
            return v;
        } else {
            uint16_t h;
            std::memcpy(&h, at, 2);
            return Signed ? uint32_t(int32_t(int16_t(h))) : h;
        }
    }
    // A byte from RAM or the scratchpad, extended as its kind asks; bits:
    // byte_bits, read where the caller chooses.
    template <bool Signed>
    [[gnu::always_inline]] bool bare_byte_load(const InterpOp& op, uint32_t a, bool ram, uint32_t& v,
                                               uint32_t bits) const {
        const uint32_t addr = a + op.imm, p = addr & 0x1FFFFFFFu;
        if (ram) [[likely]] {
            // One test, then the mask alone gives the offset.
            if (addr & bits) return false;
            v = g_psx_ram_base[addr & g_psx_ram_mask];
        } else {
            if (addr >= 0xC0000000u || p < 0x800000u || (p & 0x1FFFFC00u) != 0x1F800000u || !scratch) return false;
            v = *memory_direct_scratchpad_ptr(p);
        }
        if constexpr (Signed) v = uint32_t(int32_t(int8_t(v)));
        return true;
    }
    template <uint32_t Size, bool Signed>
    [[gnu::always_inline]] bool bare_load(const InterpOp& op, uint32_t a, bool ram, uint32_t& v) {
        return bare_read<Size, Signed>(a + op.imm, ram, v);
    }
    // The value at addr from the memory `ram` names for it (false elsewhere or unaligned).
    template <uint32_t Size, bool Signed>
    [[gnu::always_inline]] bool bare_read(uint32_t addr, bool ram, uint32_t& v) {
        const uint32_t p = addr & 0x1FFFFFFFu;
        const uint8_t* at;
        if (ram) [[likely]] {
            // Aligned, under 8 MB and outside KSEG2 in one test: the mask alone gives the offset.
            if (addr & (0x5F800000u | (Size - 1))) return false;
            at = g_psx_ram_base + (addr & g_psx_ram_mask);
        } else {
            if ((addr & (Size - 1)) || p < 0x800000u || addr >= 0xC0000000u || (p & 0x1FFFFC00u) != 0x1F800000u ||
                !scratch)
                return false;
            at = memory_direct_scratchpad_ptr(p);
        }
        v = read_at<Size, Signed>(at);
        return true;
    }
    // Where a plain store at addr lands, null where the lean step leaves it to the settled one.
    template <uint32_t Size> [[gnu::always_inline]] uint8_t* store_target(uint32_t addr) const {
        if (!(addr & store_bits[Size >> 1])) [[likely]]
            return memory_direct_ram_target<Size>(addr & (PSX_RAM_MAX_BYTES - 1u));
        if (!direct || (addr & (Size - 1))) return nullptr;
        return memory_direct_plain_target<Size>(addr, scratch);
    }
    template <uint32_t Size, bool Noted = true, bool Pc = true>
    [[gnu::always_inline]] bool bare_store(const InterpOp& op, uint32_t a, uint32_t v) {
        return bare_put<Size, Noted, Pc>(op, store_target<Size>(a + op.imm), v);
    }
    // A bare store's write at its target (null: false, nothing written).
    // Unnoted: its run notes its stores as it ends (bare_stores_noted).
    // !Pc: its run notes the last one's instruction as it ends.
    template <uint32_t Size, bool Noted = true, bool Pc = true>
    [[gnu::always_inline]] static bool bare_put(const InterpOp& op, uint8_t* at, uint32_t v) {
        if (!at) return false;
        if constexpr (Noted) {
            if constexpr (Pc) g_debug_last_store_pc = op.pc;
            ++g_guest_store_count;
        }
        memory_direct_put(at, v, Size);
        return true;
    }
    // The pc of the last store of a tracked ring's run that left it out
    // (bare's Cycle 1), noted as the run ends: the run began at its first
    // leg and made `moves` transfers, stopping before step `at` of the leg
    // it stands in (a store it stopped at wrote nothing). A run that stored
    // nothing leaves the note as it was; a lap back holds every leg.
    [[gnu::noinline]] void ring_stores_pc(uint32_t at, uint32_t moves) const {
        uint32_t l = this->leg;
        if (moves > this->nlegs) moves = this->nlegs;
        for (uint32_t i = at;; i = this->legs[l].words) {
            const InterpOp* const ops = this->legs[l].ops;
            while (i)
                if (interp_op_stores(ops[--i])) {
                    g_debug_last_store_pc = ops[i].pc;
                    return;
                }
            if (!moves--) return;
            l = l ? l - 1u : this->nlegs - 1u;
        }
    }
    // The notes a guarded self-loop's run that left them out makes as it
    // ends (its verdict's stores, every store of its steps: the scalar
    // rule's): whole passes, then those of one before step at.
    [[gnu::noinline]] static void bare_stores_noted(const InterpOp* ops, const typename Track::SteadyVerdict& c,
                                                    uint32_t whole, uint32_t at) {
        const uint32_t ns = c.ns;
        if (!ns) return;
        uint32_t part = 0;
        while (part < ns && c.store_at[part] < at) ++part;
        g_guest_store_count += uint64_t(whole) * ns + part;
        if (part)
            g_debug_last_store_pc = ops[c.store_at[part - 1]].pc;
        else if (whole)
            g_debug_last_store_pc = ops[c.store_at[ns - 1]].pc;
    }

    // A bare LWC2 from the memory `ram` names or SWC2 to a plain store's
    // target, past the drift test a GTE step makes; false (nothing changed)
    // where the lean step must take it.
    template <int U> [[gnu::noinline]] bool bare_gte_memory(const InterpOp& op, bool ram) {
        const uint32_t addr = g[op.rs] + op.imm;
        bool at_ram = ram;
        uint8_t* const at = lean_gte_memory_at(*this, op, addr, at_ram);
        if (!at || at_ram != ram) return false;
        if (ushifted && ugte != ushift && !lean_unit_shift(*this, op)) [[unlikely]]
            return false;
        if (op.unit == INTERP_UNIT_LWC2) lean_lwc2_effect<U>(cpu, op, addr, at);
        else lean_swc2_effect<U>(cpu, op, addr, at);
        return true;
    }

    // One step below the transfers.
#define LEAN_STEP(k, d, x)                              \
    this->template track_pre<INTERP_OP_##k>(op);        \
    credit(op);                                         \
    set(d, x);                                          \
    this->template track_post<INTERP_OP_##k>(op, a, b); \
    return k_lean_done
    [[gnu::always_inline]] int simple(const InterpOp& op) {
        const uint8_t k = op.kind;
        const uint32_t a = g[op.rs], b = g[op.rt];
        switch (k) {
            LEAN_REGISTER_STEPS(LEAN_CASE, op, LEAN_STEP)
            LEAN_SITE_STEPS(LEAN_CASE, op, LEAN_STEP)
#undef LEAN_STEP
            case INTERP_OP_LB:
            case INTERP_OP_LBU: {
                const uint32_t addr = a + op.imm, p = addr & 0x1FFFFFFFu;
                if (addr >= 0xC0000000u) return k_lean_other;
                uint32_t v;
                track_pre(op);
                if (p < 0x800000u) {
                    if (byte_bits == ~0u) return k_lean_other;
                    ram_load_timing<true>(op);
                    v = g_psx_ram_base[p & g_psx_ram_mask];
                } else if ((p & 0x1FFFFC00u) == 0x1F800000u && scratch) {
                    scratch_load_timing(op);
                    v = *memory_direct_scratchpad_ptr(p);
                } else if (mmio_read_quiet_ok(p)) {
                    const int c = k == INTERP_OP_LB ? quiet_read<1, true>(op, p) : quiet_read<1, false>(op, p);
                    if (c != k_lean_other) track_load(op, addr, g[op.rt]);
                    return c;
                } else {
                    return k_lean_other;
                }
                v = k == INTERP_OP_LB ? uint32_t(int32_t(int8_t(v))) : v;
                set(op.rt, v);
                track_load(op, addr, v);
                return k_lean_done;
            }
            case INTERP_OP_LH: return tracked_load<INTERP_OP_LH>(op, a, site_load(op, load<2, true>(op, a)));
            case INTERP_OP_LHU: return tracked_load<INTERP_OP_LHU>(op, a, site_load(op, load<2, false>(op, a)));
            case INTERP_OP_LW: return tracked_load<INTERP_OP_LW>(op, a, site_load(op, load<4, false>(op, a)));
            case INTERP_OP_SB: return tracked_store<INTERP_OP_SB>(op, a, b, store<1>(op, a, b & 0xFFu));
            case INTERP_OP_SH: {
                // A backdrop x site stores, and tracks, the x it gives; a gate
                // that needs the bus is the settled step's (its reads see the
                // count the locals hold only once written back).
                const int64_t x = op.flags & INTERP_OPF_WSITE ? interp_ws_site_store_lean(op, b) : int64_t(b);
                if (x < 0) [[unlikely]]
                    return k_lean_other;
                const uint32_t v = uint32_t(x);
                return tracked_store<INTERP_OP_SH>(op, a, v, store<2>(op, a, v & 0xFFFFu));
            }
            case INTERP_OP_SW: return tracked_store<INTERP_OP_SW>(op, a, b, store<4>(op, a, b));
            default:
                if (interp_unit_partial_store(op.unit)) return partial_store(op, a, b);
                if (interp_unit_partial(op.unit)) return partial_load(op, a);
                return op.unit && lean_unit_step<T>(*this, op) ? k_lean_done : k_lean_other;
        }
    }

    // rt's old value with the bytes an LWL or LWR takes from the word m (the
    // value still in flight from a load just before is already in rt).
    static uint32_t partial_merge(uint8_t unit, uint32_t addr, uint32_t old, uint32_t m) {
        if (unit == INTERP_UNIT_LWR) {
            const uint32_t s = 8 * (addr & 3);
            return (old & ~(0xFFFFFFFFu >> s)) | (m >> s);
        }
        const uint32_t s = 8 * (3 - (addr & 3));
        return (old & ~(0xFFFFFFFFu << s)) | (m << s);
    }
    // An LWL or LWR: the bus's charges of an LW of the aligned word, from RAM
    // or the scratchpad (anything else is the settled step's).
    [[gnu::noinline]] int partial_load(const InterpOp& op, uint32_t a) {
        const uint32_t addr = a + op.imm;
        const uint8_t* const at = timed_source(op, addr & ~3u);
        if (!at) return k_lean_other;
        const uint32_t v = partial_merge(op.unit, addr, g[op.rt], read_at<4, false>(at));
        this->track_partial_pre(op);
        set(op.rt, v);
        this->track_partial(op, addr, v);
        return k_lean_done;
    }
    // The bare form: the memory `ram` names for it, no bookkeeping; -1
    // where the lean step takes it. (A value returned, not written through a
    // reference: the bare run's loaded value would live in memory for it.)
    [[gnu::noinline]] int64_t bare_partial(const InterpOp& op, bool ram) {
        const uint32_t addr = g[op.rs] + op.imm;
        uint32_t m;
        if (!bare_read<4, false>(addr & ~3u, ram, m)) return -1;
        return partial_merge(op.unit, addr, g[op.rt], m);
    }

    // The aligned word m with the bytes an SWL or SWR at addr takes from r.
    static uint32_t partial_store_merge(uint8_t unit, uint32_t addr, uint32_t m, uint32_t r) {
        if (unit == INTERP_UNIT_SWR) {
            const uint32_t s = 8 * (addr & 3);
            return (m & ~(0xFFFFFFFFu << s)) | (r << s);
        }
        const uint32_t s = 8 * (3 - (addr & 3));
        return (m & ~(0xFFFFFFFFu >> s)) | (r >> s);
    }
    // An SWL or SWR at addr that writes its whole aligned word: the hook's
    // work is then an SW's (the same shadow and ring entry), and so its forms;
    // one that writes part of it only ends the word's shadow.
    static bool partial_store_whole(uint8_t unit, uint32_t addr) {
        return (addr & 3) == (unit == INTERP_UNIT_SWR ? 0u : 3u);
    }
    // Where an SWL or SWR at addr reads and writes its aligned word as the
    // full step's bus read and plain word store would: a plain store's target
    // (RAM or the scratchpad, no word of code), no read watch; else null.
    [[gnu::always_inline]] uint8_t* partial_store_target(uint32_t addr) const {
        if (g_ram_read_watch_active || cpu->read_word != psx_read_word) return nullptr;
        return store_target<4>(addr & ~3u);
    }
    // An SWL or SWR: an SW's charge (the step's credit) on its aligned word;
    // the hook sees the merged word, as the full step's does.
    [[gnu::noinline]] int partial_store(const InterpOp& op, uint32_t a, uint32_t b) {
        const uint32_t addr = a + op.imm;
        uint8_t* const at = partial_store_target(addr);
        if (!at) return k_lean_other;
        // As the word store's: a request its charge's service ran goes to the bus.
        const uint32_t requests = routes_requests;
        credit(op);
        g_debug_last_store_pc = op.pc;
        uint32_t v;
        if (routes_requests != requests) [[unlikely]] {
            v = partial_store_past_request(op.unit, addr, b);
        } else {
            ++g_guest_store_count;
            v = partial_store_merge(op.unit, addr, read_at<4, false>(at), b);
            memory_direct_put(at, v, 4);
        }
        if constexpr (T != 0) {
            if (partial_store_whole(op.unit, addr)) this->template track_store<false, INTERP_OP_SW>(op, addr, v);
            else if (!psx_pgxp_store_part_inline(addr)) this->track_store(op, addr, v);
        }
        return k_lean_done;
    }
    // The full step's read and store of the aligned word, the merged word returned.
    [[gnu::noinline, gnu::cold]] uint32_t partial_store_past_request(uint8_t unit, uint32_t addr, uint32_t r) {
        const uint32_t v = partial_store_merge(unit, addr, cpu->read_word(addr & ~3u), r);
        cpu->write_word(addr & ~3u, v);
        return v;
    }
    // The bare form, no bookkeeping: the merged word it stored (for the
    // hook), or -1 (nothing changed) where the lean step takes it.
    [[gnu::noinline]] int64_t bare_partial_store(const InterpOp& op) {
        const uint32_t addr = g[op.rs] + op.imm;
        uint8_t* const at = partial_store_target(addr);
        if (!at) return -1;
        g_debug_last_store_pc = op.pc;
        ++g_guest_store_count;
        const uint32_t v = partial_store_merge(op.unit, addr, read_at<4, false>(at), g[op.rt]);
        memory_direct_put(at, v, 4);
        return v;
    }

    // An ALU site's step: its rule first, which may leave a read to the
    // settled step; a result the full step runs no hook after (a backdrop
    // value) keeps its destination's shadow, as a link does.
    [[gnu::always_inline]] int alu_site(const InterpOp& op, uint32_t a, uint32_t b) {
        uint32_t v;
        const int s = interp_ws_alu_site_lean(op, g, a, b, &v);
        if (s == INTERP_WS_STEP_BUS) [[unlikely]]
            return k_lean_other;
        if (T != 0 && s == INTERP_WS_STEP_UNHOOKED) {
            credit(op);
            track_link(op.pdst);
            set(op.pdst, v);
            return k_lean_done;
        }
        track_pre(op);
        credit(op);
        set(op.pdst, v);
        track_post(op, a, b);
        return k_lean_done;
    }
    // A widescreen site's rule on the value a load step (c from it) wrote.
    [[gnu::always_inline]] int site_load(const InterpOp& op, int c) {
        if ((op.flags & INTERP_OPF_WSITE) && c == k_lean_done) [[unlikely]]
            set(op.rt, interp_ws_site_load(op, g[op.rt]));
        return c;
    }
    // The hook of a load or store the lean step made (c from it); the
    // pending shadows went out before it, since the value it reads may
    // belong to one of them.
    // K: the step's kind (a load or store writes no register the masks
    // follow before its hook: nothing to write out ahead of it).
    template <uint8_t K>
    [[gnu::always_inline]] int tracked_load(const InterpOp& op, uint32_t a, int c) {
        if constexpr (T != 0)
            if (c != k_lean_other) this->template track_load<false, K>(op, a + op.imm, g[op.rt]);
        return c;
    }
    template <uint8_t K>
    [[gnu::always_inline]] int tracked_store(const InterpOp& op, uint32_t a, uint32_t b, int c) {
        if constexpr (T != 0)
            if (c != k_lean_other) this->template track_store<false, K>(op, a + op.imm, b);
        return c;
    }

    // Halfword and word loads, one form per width.
    template <uint32_t Size, bool Signed> [[gnu::always_inline]] int load(const InterpOp& op, uint32_t a) {
        const uint32_t addr = a + op.imm, p = addr & 0x1FFFFFFFu;
        if (addr & (Size - 1)) return k_lean_other;  // the settled step raises the error
        const uint8_t* const at = timed_source(op, addr);
        if (!at) return addr < 0xC0000000u && mmio_read_quiet_ok(p) ? quiet_read<Size, Signed>(op, p) : k_lean_other;
        set(op.rt, read_at<Size, Signed>(at));
        return k_lean_done;
    }
    // The RAM (outside KSEG2) or scratchpad bytes at the aligned addr, the
    // load's charges made; null elsewhere, nothing charged.
    [[gnu::always_inline]] const uint8_t* timed_source(const InterpOp& op, uint32_t addr) {
        const uint32_t p = addr & 0x1FFFFFFFu;
        if (!(addr & 0x5F800000u)) {
            ram_load_timing<false>(op);
            return g_psx_ram_base + (p & g_psx_ram_mask);
        }
        if (addr < 0xC0000000u && (p & 0x1FFFFC00u) == 0x1F800000u && scratch) {
            scratch_load_timing(op);
            return memory_direct_scratchpad_ptr(p);
        }
        return nullptr;
    }

    // psx_cyc_region_wait of the register read last, which a poll reads
    // again (key: the address, the width and the switch; never a RAM one).
    static inline uint64_t s_wait_key = 0;
    static inline uint32_t s_wait = 0;
    template <uint32_t Size> [[gnu::always_inline]] static uint32_t quiet_wait(uint32_t p, int32_t on) {
        const uint64_t key = uint64_t(p) | uint64_t(Size) << 32 | uint64_t(uint32_t(on)) << 40;
        if (key != s_wait_key) [[unlikely]] {
            s_wait = psx_cyc_region_wait(p, Size);
            s_wait_key = key;
        }
        return s_wait;
    }
    // An untimed device register read, or one a device answers alone, while
    // the devices are quiet at the read's count: the bus's charges (psx_cyc_load_word_slow's) and answer
    // without leaving the block. Anything else goes to the settled step.
    template <uint32_t Size, bool Signed> [[gnu::always_inline]] int quiet_read(const InterpOp& op, uint32_t p) {
        const int32_t on = g_psx_mmio_wait;
        if (on < 0 || g_psx_render_pass_active) return k_lean_other;
        const uint32_t wait = quiet_wait<Size>(p, on);
        const uint32_t cost = dev_read_cost(op, dr, wait);
        // The consume's charge and the read's own, with the batch folded in.
        if (!psx_devices_quiet_at(cnt + bt + (lc[cs] ? 0u : 1u) + cost)) return k_lean_other;
        dev_read_timing(op, wait, cost);  // psx_advance_cycles: the batch folds in
        dev_p = p;
        quiet_access(cnt);
        const QuietMark mark = quiet_mark();
        ++g_interp_block_stats.quiet_reads;
        uint32_t v = mmio_read_quiet(p & ~(Size - 1), Size);
        if constexpr (Size == 2) v = Signed ? uint32_t(int32_t(int16_t(v))) : (v & 0xFFFFu);
        if constexpr (Size == 1) v = Signed ? uint32_t(int32_t(int8_t(v))) : (v & 0xFFu);
        set(op.rt, v);
        if (quiet_moved(mark)) [[unlikely]] {
            quiet_moved_by();
            return k_lean_io_end;
        }
        return k_lean_done;
    }

    // A device register store mmio_write_quiet_ok names, made while the
    // devices are quiet at its count and its charge reaches no deadline: the
    // settled step's credit and the bus's store without leaving the block.
    // As a quiet read, one that moved an event ends the run's steps here.
    template <uint32_t Size> [[gnu::noinline]] int quiet_store(const InterpOp& op, uint32_t addr, uint32_t v) {
        const uint32_t p = addr & 0x1FFFFFFFu;
        if (!direct || !scratch || g_debug_write_watch || (addr & (Size - 1)) || !mmio_write_quiet_ok(p))
            return k_lean_other;
        const uint64_t at = cnt + bt + (lc[cs] ? 0u : 1u), dl = psx_next_service_cycle;
        if (!dl || at >= dl || !psx_devices_quiet_at(at)) return k_lean_other;
        dev_store_timing(op);
        dev_p = p;
        quiet_access(cnt);
        quiet_store_noted(op);
        // The index port moves no device and no event.
        if ((p & 3u) == 0) {
            mmio_write_quiet_index(Size == 4 ? v : v & 0xFFu);
            return k_lean_done;
        }
        const QuietMark mark = quiet_mark();
        mmio_write_quiet(p, Size == 4 ? v : v & 0xFFu);
        if (quiet_moved(mark)) [[unlikely]] {
            quiet_moved_by();
            return k_lean_io_end;
        }
        return k_lean_done;
    }

    // A serial port register store (mmio_write_sio_port) made as quiet_store
    // makes a drive port's: the bus's own write, which brings the port alone
    // (or, where it must, every device: none has an event due) up to the
    // store's count. A recording that made one is refused: no memo step
    // replays it (a device step's halfword would be taken for a read).
    // (Every device store but the drive's asks here, out of line: the
    // drive's path keeps the code it was tuned with.)
    template <uint32_t Size> [[gnu::noinline]] int quiet_sio_store(const InterpOp& op, uint32_t addr, uint32_t v) {
        if (addr >= 0xC0000000u || !mmio_write_sio_port(addr & 0x1FFFFFFFu) || !direct || !scratch ||
            g_debug_write_watch || psx_cycle_sample_period || (addr & (Size - 1)))
            return k_lean_other;
        const uint64_t at = cnt + bt + (lc[cs] ? 0u : 1u), dl = psx_next_service_cycle;
        if (!dl || at >= dl || !psx_devices_quiet_at(at)) return k_lean_other;
        dev_store_timing(op);
        quiet_access(cnt);
        quiet_store_noted(op);
        dnote_over = true;
        const uint32_t p = addr & 0x1FFFFFFFu;
        const QuietMark mark = quiet_mark();
        if constexpr (Size == 4) mmio_write32(p, v);
        else if constexpr (Size == 2) mmio_write16(p, v & 0xFFFFu);
        else mmio_write8(p, v & 0xFFu);
        if (quiet_moved(mark)) [[unlikely]] {
            quiet_moved_by();
            return k_lean_io_end;
        }
        return k_lean_done;
    }

    template <uint32_t Size> [[gnu::always_inline]] int store(const InterpOp& op, uint32_t a, uint32_t v) {
        const uint32_t addr = a + op.imm;
        uint8_t* const at = store_target<Size>(addr);
        if (!at) {
            // (Geometry tracking's runs came out cheaper with the port's test in line.)
            if constexpr (T == 1) {
                if (addr >= 0xC0000000u) return k_lean_other;
                const uint32_t p = addr & 0x1FFFFFFFu;
                if (Size != 2 && mmio_write_quiet_port(p)) return quiet_store<Size>(op, addr, v);
                return mmio_write_sio_port(p) ? quiet_sio_store<Size>(op, addr, v) : k_lean_other;
            }
            const bool io = Size != 2 && addr < 0xC0000000u && mmio_write_quiet_port(addr & 0x1FFFFFFFu);
            return io ? quiet_store<Size>(op, addr, v) : quiet_sio_store<Size>(op, addr, v);
        }
        // A charge that reaches the deadline serves the devices before the
        // write, and a debug request the service ran may have taken the
        // target's route away (a watch): the bus's store then, as the
        // settled step's past its charge.
        const uint32_t requests = routes_requests;
        credit(op);
        g_debug_last_store_pc = op.pc;
        if (routes_requests != requests) [[unlikely]]
            return store_past_request<Size>(addr, v);
        ++g_guest_store_count;
        memory_direct_put(at, v, Size);
        return k_lean_done;
    }
    template <uint32_t Size> [[gnu::noinline, gnu::cold]] int store_past_request(uint32_t addr, uint32_t v) {
        if constexpr (Size == 1) cpu->write_byte(addr, v & 0xFFu);
        else if constexpr (Size == 2) cpu->write_half(addr, v & 0xFFFFu);
        else cpu->write_word(addr, v);
        return k_lean_done;
    }
};

}  // namespace
}  // namespace interp_impl
