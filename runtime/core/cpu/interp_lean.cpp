// The lean block runner: whole blocks with the credit protocol and cycle
// charges in locals, chained from block to block while nothing else runs.
#include <cstring>

#include "runtime/core/cpu/interp_cached.h"
#include "runtime/core/cpu/interp_lean_units.h"
#include "runtime/patches/pgxp/pgxp_fast.h"

using namespace interp_impl;

namespace {

// k_lean_io_end: a device-register read ran but moved what the steps after it
// rest on (an interrupt raised, a deadline moved): the block ends after it.
enum : int { k_lean_done = 0, k_lean_other = 1, k_lean_io_end = 2 };

// The stamp of the last memo recording begun (InterpCreditMemo::gen).
uint32_t s_memo_gen = 0;

// One block of a steady cycle: its whole memo, entered in its in-state, and
// the decision of its transfer that goes on to the next.
struct CycleLeg {
    InterpBlock* blk;
    const InterpOp* ops;
    uint64_t ram;
    uint32_t words;
    bool taken;
    uint32_t d;      // the count a run and its transfer's fold add
    uint32_t steps;  // the block's steps
};
constexpr uint32_t k_cycle_legs_max = 4;


// The register-only steps of the lean runner, each as `LABEL(kind): PRE;
// semantics; POST` on the step OP (a, b: its rs and rt values; set: the
// runner's register write).
#define LEAN_REGISTER_STEPS(LABEL, OP, PRE, POST)                                 \
    LABEL(SLL) : PRE; set(OP.rd, b << OP.sa); POST;                               \
    LABEL(SRL) : PRE; set(OP.rd, b >> OP.sa); POST;                               \
    LABEL(SRA) : PRE; set(OP.rd, uint32_t(int32_t(b) >> OP.sa)); POST;            \
    LABEL(SLLV) : PRE; set(OP.rd, b << (a & 31)); POST;                           \
    LABEL(SRLV) : PRE; set(OP.rd, b >> (a & 31)); POST;                           \
    LABEL(SRAV) : PRE; set(OP.rd, uint32_t(int32_t(b) >> (a & 31))); POST;        \
    LABEL(ADDU) : PRE; set(OP.rd, a + b); POST;                                   \
    LABEL(SUBU) : PRE; set(OP.rd, a - b); POST;                                   \
    LABEL(AND) : PRE; set(OP.rd, a & b); POST;                                    \
    LABEL(OR) : PRE; set(OP.rd, a | b); POST;                                     \
    LABEL(XOR) : PRE; set(OP.rd, a ^ b); POST;                                    \
    LABEL(NOR) : PRE; set(OP.rd, ~(a | b)); POST;                                 \
    LABEL(SLT) : PRE; set(OP.rd, uint32_t(int32_t(a) < int32_t(b))); POST;        \
    LABEL(SLTU) : PRE; set(OP.rd, uint32_t(a < b)); POST;                         \
    LABEL(ADDIU) : PRE; set(OP.rt, a + OP.imm); POST;                             \
    LABEL(SLTI) : PRE; set(OP.rt, uint32_t(int32_t(a) < int32_t(OP.imm))); POST;  \
    LABEL(SLTIU) : PRE; set(OP.rt, uint32_t(a < OP.imm)); POST;                   \
    LABEL(ANDI) : PRE; set(OP.rt, a & OP.imm); POST;                              \
    LABEL(ORI) : PRE; set(OP.rt, a | OP.imm); POST;                               \
    LABEL(XORI) : PRE; set(OP.rt, a ^ OP.imm); POST;                              \
    LABEL(LUI) : PRE; set(OP.rt, OP.imm); POST;
// The site steps, which call out to the widescreen owner. The bare steps
// take a bias site with the margin read before their run and stop at a
// compare site: a call there would cost every bare run its saved registers.
#define LEAN_SITE_STEPS(LABEL, OP, PRE, POST)                                     \
    LABEL(ADDIU_BIAS) : PRE; set(OP.rt, a + OP.imm + ws_site_bias(OP)); POST;     \
    LABEL(SLTI_SITE) : PRE; set(OP.rt, ws_compare_site(OP, a)); POST;
#define LEAN_CASE(k) case INTERP_OP_##k
#define LEAN_LABEL(k) bare_##k

// The PGXP tracking of a lean run, T as track_mode(): the shadows its plain
// steps leave pending are written before anything outside the lean steps runs.
template <int T> struct LeanTrack {
    uint32_t* g;
    uint64_t pend = 0;  // registers whose empty PGXP shadow is still to be written
    // Registers whose shadow is still to be written as a bitwise step that
    // carried nothing leaves it: empty but for the zero halves of the value.
    uint64_t halves = 0;
    // Registers whose shadow is, or once written will be, the empty one for
    // the value they hold, with no scalar: a step reading only these carries
    // nothing, so the lean steps give its result its shadow themselves.
    uint64_t empty = 0;
    bool carry_here = false;  // the ALU step between track_pre and track_post carries inline

    static constexpr uint64_t bit(uint32_t r) { return uint64_t(1) << r; }
    // The pending shadows of regs, written before a hook reads them.
    [[gnu::always_inline]] void track_out(uint64_t regs) {
        track_flush_regs<T>(g, pend, regs);
        if (halves & regs) [[unlikely]] {
            psx_pgxp_regs_halves(g, halves & regs);
            halves &= ~regs;
        }
    }
    [[gnu::always_inline]] void track_out_all() {
        if constexpr (T != 0) {
            track_flush<T>(g, pend);
            if (halves) [[unlikely]] {
                psx_pgxp_regs_halves(g, halves);
                halves = 0;
            }
            empty = 0;  // whatever runs next may write registers or shadows
        }
    }
    // A bitwise or copying step whose sources all hold empty shadows (r0
    // has none): the ALU hook's result follows from the value alone. An ORI
    // of a source whose low half is zero marks its immediate precise.
    [[gnu::always_inline]] bool carries_inline(const InterpOp& op) const {
        // The kinds that track (INTERP_PG_TRACK): copies, bitwise steps and LUI.
        const uint8_t k = op.kind;
        if (k == INTERP_OP_LUI || (k == INTERP_OP_ORI && (g[op.rs] & 0xFFFFu) == 0)) return false;
        const uint64_t src = k <= INTERP_OP_SLTU ? track_sources(op) : bit(op.rs);
        return (src & ~(empty | pend | 1u)) == 0;
    }

    // A shift by other than 16 of a bitwise shadow (one precise zero half, no
    // scalar) of a value other than 0 carries nothing in CPU mode: only a
    // shift by 16 moves a half, and only 0 has both halves and so a scalar.
    [[gnu::always_inline]] static bool shift_quiet(const InterpOp& op, uint32_t a, uint32_t b) {
        if (op.kind < INTERP_OP_SLL || op.kind > INTERP_OP_SRAV || b == 0) return false;
        return (op.kind <= INTERP_OP_SRA ? op.sa : a & 31u) != 16u;
    }

    // The tracking around a step: before a step that runs a hook, the
    // pending shadows it reads; a step whose result carries nothing in any
    // case noted at once; after the others, their hook or their note. Each
    // tests the op's class first: most steps are plain ALU ones.
    [[gnu::always_inline]] void track_pre(const InterpOp& op) {
        if constexpr (T != 0) {
            const uint8_t pg = op.pg;
            if (pg == INTERP_PG_TRACK) {
                carry_here = carries_inline(op);
                if (!carry_here) track_out(track_sources(op));
                return;
            }
            if (pg != INTERP_PG_NONE) {
                // Nothing between here and the result's write reads the masks.
                if (T == 1 || pg == INTERP_PG_PLAIN) return note_plain(bit(op.pdst));
                // The carry test reads the shadows as they stand before the step.
                if (halves & track_sources(op)) [[unlikely]]
                    track_out(halves & track_sources(op) & ~(shift_quiet(op, g[op.rs], g[op.rt]) ? bit(op.rt) : 0));
                return;
            }
            // A load or store (whose hooks see to their own), or an ALU step
            // whose result goes to r0.
            const uint8_t k = op.kind;
            if (k < INTERP_OP_SLL || k > INTERP_OP_SW) track_out(track_sources(op));
        }
    }
    [[gnu::always_inline]] void track_post(const InterpOp& op, uint32_t a, uint32_t b) {
        if constexpr (T != 0) {
            const uint8_t pg = op.pg;
            if (pg == INTERP_PG_TRACK) {
                if (carry_here) {
                    const uint32_t v = g[op.pdst];
                    const bool copy = op.kind == INTERP_OP_ADDU || op.kind == INTERP_OP_SUBU ||
                                      op.kind == INTERP_OP_ADDIU ||
                                      (op.kind == INTERP_OP_OR && (op.rs == 0 || op.rt == 0));
                    if (copy || ((v & 0xFFFFu) != 0 && v > 0xFFFFu)) return note_plain(bit(op.pdst));
                    const uint64_t d = bit(op.pdst);
                    halves |= d;
                    pend &= ~d;
                    empty &= ~d;
                    return;
                }
            } else if (T == 1 || pg != INTERP_PG_ARITH) {
                return;  // noted before the step, or nothing to note
            } else if (cpu_arith_plain(op, a, b, empty | pend | (shift_quiet(op, a, b) ? halves : 0))) {
                return note_plain(bit(op.pdst));
            }
            // The hook, with the operands the full step passes.
            const uint64_t d = bit(op.pdst);
            track_flush_regs<T>(g, pend, track_sources(op));
            uint32_t x, y;
            alu_hook_operands(op, a, b, x, y);
            psx_pgxp_alu(g, op.word, g[op.pdst], x, y);
            pend &= ~d;
            empty &= ~d;
            halves &= ~d;
        }
    }
    // A result whose shadow is the empty one for its value, written later.
    [[gnu::always_inline]] void note_plain(uint64_t d) {
        pend |= d;
        empty |= d;
        halves &= ~d;
    }
    // A store whose source holds an empty shadow: the hook takes it as such.
    [[gnu::always_inline]] bool store_empty(const InterpOp& op) const {
        return op.rt != 0 && ((empty | pend) >> op.rt & 1u);
    }
    // The pending shadow of its source goes out first unless it is an empty one.
    [[gnu::always_inline]] void track_store(const InterpOp& op, uint32_t addr, uint32_t v) {
        if constexpr (T != 0) {
            if (!store_empty(op)) {
                track_out(bit(op.rt));
                psx_pgxp_store(g, op.word, addr, v);
            } else if (op.kind != INTERP_OP_SW || !psx_pgxp_sw_empty(op.rt, addr, v)) [[unlikely]] {
                psx_pgxp_store_empty(op.word, addr, v);
            }
        }
    }
    // A load's hook writes rt's shadow whole; where that is the empty one it
    // is left pending like a plain step's.
    [[gnu::always_inline]] void track_load(const InterpOp& op, uint32_t addr, uint32_t v) {
        if constexpr (T != 0) {
            const uint64_t d = bit(op.rt);
            const uint8_t k = op.kind;
            if (op.rt != 0 && (k == INTERP_OP_LW ? psx_pgxp_word_load_leaves_empty(addr)
                                                 : (k == INTERP_OP_LB || k == INTERP_OP_LBU) &&
                                                       psx_pgxp_byte_load_leaves_empty()))
                return note_plain(d);
            track_loaded<T>(g, op, addr, v, pend);
            empty &= ~d;
            halves &= ~d;
        }
    }
    // A steady pass of ops[0..n), a whole block looping on itself, from the
    // masks as they stand: every step tracks inline with no hook and
    // no write-out, and the pass leaves the masks as it found them, whatever
    // the values (a bitwise result may end either way only if a plain step
    // overwrites it before anything reads its shadow). Its words load from
    // addresses no step changes, whose shadows are not live and which none
    // of its stores reaches: nothing else writes a shadow while the bare
    // steps run, so every later pass tracks the same, and they need only
    // their stores' shadows and ring entries. In CPU mode a shift by a
    // constant other than 16 is quiet from any source without a shadow of
    // its own as long as its source value is not 0 (steady_stops), and the
    // other arithmetic needs sources whose shadow is the empty one.
    bool steady_ok(const InterpOp* ops, uint32_t n) const {
        using namespace Kelvane;
        if (T == 0 || !g_pgxp_inline_ok) return false;
        uint64_t w = 0;  // the registers the steps write
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            if (op.kind >= INTERP_OP_SLL && op.kind <= INTERP_OP_LUI) {
                if (op.pg != INTERP_PG_NONE) w |= bit(op.pdst);
            } else if (op.kind >= INTERP_OP_LB && op.kind <= INTERP_OP_LW) {
                w |= bit(op.rt);
            }
        }
        uint64_t p = pend, e = empty, h = halves, u = 0;  // u: either way, as the value decides
        const PGXPValue* loads[4];
        const PGXPValue* stores[4];
        uint32_t nl = 0, ns = 0;
        bool store_unknown = false;
        const auto note = [&](uint64_t d) {
            p |= d;
            e |= d;
            h &= ~d;
            u &= ~d;
        };
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI && k != INTERP_OP_SLTI_SITE) {
                if (op.pg == INTERP_PG_TRACK) {
                    if (k == INTERP_OP_LUI || k == INTERP_OP_ORI) return false;
                    const uint64_t src = k <= INTERP_OP_SLTU ? track_sources(op) : bit(op.rs);
                    if ((src & u) || (src & ~(e | p | 1u))) return false;
                    const bool copy = k == INTERP_OP_ADDU || k == INTERP_OP_SUBU || k == INTERP_OP_ADDIU ||
                                      (k == INTERP_OP_OR && (op.rs == 0 || op.rt == 0));
                    if (copy) note(bit(op.pdst));
                    else u |= bit(op.pdst);
                } else if (T == 2 && op.pg == INTERP_PG_ARITH) {
                    const uint64_t src = track_sources(op);
                    if (k <= INTERP_OP_SRA) {
                        if (op.sa == 16 || (bit(op.rs) & (h | u)) || !((e | p | h | u) >> op.rt & 1u)) return false;
                    } else if (k <= INTERP_OP_SRAV || (src & (h | u))) {
                        return false;
                    } else if ((k == INTERP_OP_ADDU || k == INTERP_OP_SUBU ? src : bit(op.rs)) & ~(e | p | 1u)) {
                        return false;
                    }
                    note(bit(op.pdst));
                } else if (op.pg != INTERP_PG_NONE) {
                    note(bit(op.pdst));
                }
            } else if (k == INTERP_OP_LB || k == INTERP_OP_LBU || k == INTERP_OP_LW) {
                if (op.rt == 0) return false;
                if (k == INTERP_OP_LW) {
                    if ((w >> op.rs & 1u) || nl == 4) return false;
                    const PGXPValue* const at = pgxp_ptr(g[op.rs] + op.imm);
                    if (at && pgxp_live(*at)) return false;
                    loads[nl++] = at;
                }
                note(bit(op.rt));
            } else if (k == INTERP_OP_SW) {
                if (op.rt == 0 || (u >> op.rt & 1u) || !((e | p) >> op.rt & 1u)) return false;
                if ((w >> op.rs & 1u) || ns == 4) store_unknown = true;
                else stores[ns++] = pgxp_ptr(g[op.rs] + op.imm);
            } else if ((k < INTERP_OP_BEQ || k > INTERP_OP_BGEZ) && k != INTERP_OP_J) {
                return false;
            }
        }
        if (u || p != pend || e != empty || h != halves) return false;
        if (nl && store_unknown) return false;
        for (uint32_t i = 0; i < nl; ++i)
            for (uint32_t j = 0; j < ns; ++j)
                if (loads[i] && loads[i] == stores[j]) return false;
        return true;
    }
    // The masks a steady pass leaves after its steps ops[0..n), from those it
    // began with (the values the steps wrote are still in place, or a later
    // step overwrote them and decides instead).
    void steady_replay(const InterpOp* ops, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            const InterpOp& op = ops[i];
            if (op.kind >= INTERP_OP_SLL && op.kind <= INTERP_OP_LUI) {
                // The arithmetic ran quiet (steady_ok, steady_stops); the values it read are gone.
                if (op.pg == INTERP_PG_ARITH) {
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
    // A steady pass's CPU-mode shift of 0, which steady_ok could not answer
    // for: the pass stops before it.
    [[gnu::always_inline]] static bool steady_stops(const InterpOp& op, uint32_t b) {
        return T == 2 && op.pg == INTERP_PG_ARITH && op.kind <= INTERP_OP_SRA && b == 0;
    }
    // The link register written by a transfer, which no hook follows: a
    // pending shadow goes out for the value it was made for.
    [[gnu::always_inline]] void track_link() {
        if constexpr (T != 0) {
            track_out(bit(31));
            empty &= ~bit(31);
        }
    }
};

// Mode 2 only: mode 1 lasts from a restored fast limit to the next device
// service, and stays with the settled steps.
template <int F, int T> struct LeanRun : LeanTrack<T> {
    static_assert(F == 2);
    using Track = LeanTrack<T>;
    using Track::g, Track::pend, Track::empty, Track::bit, Track::track_pre, Track::track_post, Track::track_load,
        Track::track_store, Track::track_link, Track::track_out_all;
    CPUState* cpu;
    uint32_t cs, dr, dc, ret;
    uint64_t cnt;
    uint32_t bt, blim;
    uint64_t insns = 0;
    int32_t bias_margin = 0;  // the activation margin for a bare run's bias sites
    bool direct;   // stores may take the direct path (memory_direct_plain)
    bool scratch;  // memory_direct_scratchpad_free
    uint32_t chained = 0;  // blocks entered from the one before, not yet in the statistics
    uint32_t whole_runs = 0;  // whole-block memo passes, not yet in the statistics
    // The credits, with the spare slot INTERP_LEAN_NO_SLOT the absent touches write.
    alignas(16) uint8_t lc[48];

    bool live;  // the locals hold the state (write_back leaves it to the globals)
    bool ram_seen = false;  // the last load reached RAM (not the scratchpad)
    bool device_read = false;  // a device register was read
    bool taken = false;        // the last transfer a bare run decided
    uint32_t passes = 0;       // the passes a whole bare run looped before its last
    // A cycle run's blocks (bare<Whole, false, false, true>) and the one it stopped in.
    const struct CycleLeg* legs = nullptr;
    uint32_t nlegs = 0, leg = 0;
    // The packed memo key of the state as a memo's exit left it (memo_key),
    // until a step's bookkeeping changes it.
    bool key_known = false;
    uint64_t known_key = 0;
    // The block whose whole memo was just applied when it leaves the state it
    // began in (the count and batch aside): its next pass needs no key.
    const InterpBlock* steady = nullptr;

    explicit LeanRun(CPUState* c) : Track{c->gpr}, cpu(c) { load(); }

    [[gnu::always_inline]] void load() {
        cs = cpu->credit_slot;
        dr = cpu->delay_reg;
        dc = cpu->delay_credit;
        ret = cpu->retired_slot;
        cnt = psx_cycle_count;
        bt = g_psx_cyc_batch;
        blim = g_psx_cyc_batch_limit;
        direct = memory_direct_plain();
        scratch = memory_direct_scratchpad_free();
        memory_store_pages_current();
        std::memcpy(lc, cpu->load_credit, 33);
        key_known = false;
        live = true;
        steady = nullptr;
        empty = 0;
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

    // cached_charge_one<2>.
    [[gnu::always_inline]] void charge_one() {
        cnt += bt + 1u;
        if (bt) bt = blim = 0;
    }
    // psx_contract_batch_limit_rule with no deadline reachable.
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
        m.valid = 0;
        m.whole = 0;
        m.steady = 0;
        m.gen = ++s_memo_gen ? s_memo_gen : ++s_memo_gen;
        m.link = nullptr;
        m.nocycle_gen = 0;
        device_read = false;
        std::memcpy(m.lc_in, lc, 32);
        m.key_in = key;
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
    [[gnu::always_inline]] void memo_exit(const uint8_t* lc_from, uint64_t k, uint32_t cycles) {
        known_key = k;
        key_known = true;
        std::memcpy(lc, lc_from, 32);
        cs = uint32_t(k & 0xFF);
        dr = uint32_t(k >> 8 & 0xFF);
        ret = uint32_t(k >> 16 & 0xFF);
        lc[32] = uint8_t(k >> 24);
        dc = uint32_t(k >> 32 & 0xFF);
        bt = memo_key_batch(k);
        blim = memo_key_limit(k);
        cnt += cycles;
    }

    // The bookkeeping alone of a step that ran bare; a load reached RAM when `ram`.
    void timing_only(const InterpOp& op, bool ram) {
        const uint8_t k = op.kind;
        if (k < INTERP_OP_LB || k > INTERP_OP_LW) credit(op);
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
    // Cycle (whole): legs[0..nlegs) blocks each ending where the next begins,
    // legs[0] = ops: a leg whose transfer decides as its entry names starts
    // the next leg at once, up to `budget` legs; `passes` counts the legs
    // that went on, `leg` names the one the run ended in.
    template <bool Whole = false, bool Loop = false, bool Steady = false, bool Cycle = false>
    uint32_t bare(const InterpOp* ops, uint32_t n, uint64_t ram, uint32_t budget = 0, uint32_t looped = 0) {
        // Threaded, one entry per kind and operand source (INTERP_BARE_FWD_*):
        // an operand the step before wrote comes from a host register, not
        // back through the guest register file.
#define LEAN_FOUR(k) &&bare_##k##_0, &&bare_##k##_1, &&bare_##k##_2, &&bare_##k##_3
#define LEAN_STOP4 &&bare_stop, &&bare_stop, &&bare_stop, &&bare_stop
        static const void* const k_at[] = {
            LEAN_STOP4,       LEAN_FOUR(SLL),  LEAN_FOUR(SRL),   LEAN_FOUR(SRA),  LEAN_FOUR(SLLV), LEAN_FOUR(SRLV),
            LEAN_FOUR(SRAV),  LEAN_FOUR(ADDU), LEAN_FOUR(SUBU),  LEAN_FOUR(AND),  LEAN_FOUR(OR),   LEAN_FOUR(XOR),
            LEAN_FOUR(NOR),   LEAN_FOUR(SLT),  LEAN_FOUR(SLTU),  LEAN_FOUR(ADDIU), LEAN_FOUR(SLTI), LEAN_FOUR(SLTIU),
            LEAN_FOUR(ANDI),  LEAN_FOUR(ORI),  LEAN_FOUR(XORI),  LEAN_FOUR(ADDIU_BIAS), LEAN_STOP4, LEAN_FOUR(LUI), LEAN_FOUR(LB), LEAN_FOUR(LBU),
            LEAN_FOUR(LH),    LEAN_FOUR(LHU),  LEAN_FOUR(LW),    LEAN_FOUR(SB),   LEAN_FOUR(SH),   LEAN_FOUR(SW),
            LEAN_FOUR(BEQ),   LEAN_FOUR(BNE),  LEAN_FOUR(BLEZ),  LEAN_FOUR(BGTZ), LEAN_FOUR(BLTZ), LEAN_FOUR(BGEZ),
            LEAN_STOP4,       LEAN_STOP4,      LEAN_FOUR(J),     LEAN_STOP4,      LEAN_STOP4,
            &&bare_nop,       &&bare_end,
        };
#undef LEAN_FOUR
#undef LEAN_STOP4
        static_assert(sizeof k_at / sizeof k_at[0] == INTERP_BARE_END + 1u &&
                      INTERP_BARE_NOP == 4u * (INTERP_OP_TERM + 1u));
        static_assert(INTERP_OP_SLL == 1 && INTERP_OP_LUI == 23 && INTERP_OP_LB == 24 && INTERP_OP_SW == 31 &&
                      INTERP_OP_BEQ == 32 && INTERP_OP_BGEZ == 37 && INTERP_OP_J == 40 && INTERP_OP_TERM == 42);
        const InterpOp* o = ops;
        const InterpOp* end = ops + n;
        uint32_t a, b, last = 0, v;
        [[maybe_unused]] uint32_t at_leg = 0;
        // In host registers for the run: the member copies would be reread after every guest store.
        uint32_t* const g = this->g;
        bool taken = this->taken;
        static_assert(!Steady || (Loop && T != 0));
        [[maybe_unused]] const uint32_t looped_in = looped;
        // The tracking's masks live in locals for the run (the object's would
        // be a load and a store each step) and go back however it ends.
        Track t = *this;
        struct KeepTrack {
            Track& to;
            const Track& from;
            ~KeepTrack() {
                if constexpr (T != 0) to = from;
            }
        } keep{*this, t};
#define LEAN_INLINE __attribute__((always_inline))
        const auto track_pre = [&t]([[maybe_unused]] const InterpOp& op) LEAN_INLINE {  // ALU steps only
            if constexpr (!Steady) t.track_pre(op);
        };
        const auto track_post = [&t]([[maybe_unused]] const InterpOp& op, [[maybe_unused]] uint32_t x,
                                     [[maybe_unused]] uint32_t y) LEAN_INLINE {
            if constexpr (!Steady) t.track_post(op, x, y);
        };
        const auto track_load = [&t]([[maybe_unused]] const InterpOp& op, [[maybe_unused]] uint32_t addr,
                                     [[maybe_unused]] uint32_t x) LEAN_INLINE {
            if constexpr (!Steady) t.track_load(op, addr, x);
        };
        const auto track_store = [&t](const InterpOp& op, uint32_t addr, uint32_t x) LEAN_INLINE {
            if constexpr (!Steady) t.track_store(op, addr, x);
            else if (!psx_pgxp_sw_empty(op.rt, addr, x)) [[unlikely]]
                psx_pgxp_store_empty(op.word, addr, x);
        };
#undef LEAN_INLINE
        // The register write, which the next step may read from `last`.
        const auto set = [&](uint32_t r, uint32_t x) {
            g[r] = x;
            g[0] = 0;
            last = x;
        };
        // Whole runs end at the stop one past the words (INTERP_BARE_END).
#define LEAN_NEXT                                  \
    if constexpr (!Whole)                          \
        if (++o == end) goto bare_end;             \
    if constexpr (Whole) ++o;                      \
    goto* k_at[o->bare]
#define LEAN_FETCH(k)                \
    bare_##k##_0 : a = g[o->rs];     \
    b = g[o->rt];                    \
    goto bare_##k;                   \
    bare_##k##_1 : a = last;         \
    b = g[o->rt];                    \
    goto bare_##k;                   \
    bare_##k##_2 : a = g[o->rs];     \
    b = last;                        \
    goto bare_##k;                   \
    bare_##k##_3 : a = b = last;     \
    goto bare_##k;
        static_assert(Whole || !Loop);
        static_assert(!Cycle || (Whole && !Loop));
        if constexpr (Loop || Cycle) passes = looped;
        if (o == end) return 0;
        goto* k_at[o->bare];
        LEAN_FETCH(SLL) LEAN_FETCH(SRL) LEAN_FETCH(SRA) LEAN_FETCH(SLLV) LEAN_FETCH(SRLV) LEAN_FETCH(SRAV)
        LEAN_FETCH(ADDU) LEAN_FETCH(SUBU) LEAN_FETCH(AND) LEAN_FETCH(OR) LEAN_FETCH(XOR) LEAN_FETCH(NOR)
        LEAN_FETCH(SLT) LEAN_FETCH(SLTU) LEAN_FETCH(ADDIU) LEAN_FETCH(SLTI) LEAN_FETCH(SLTIU) LEAN_FETCH(ANDI)
        LEAN_FETCH(ORI) LEAN_FETCH(XORI) LEAN_FETCH(ADDIU_BIAS) LEAN_FETCH(LUI) LEAN_FETCH(LB) LEAN_FETCH(LBU) LEAN_FETCH(LH)
        LEAN_FETCH(LHU) LEAN_FETCH(LW) LEAN_FETCH(SB) LEAN_FETCH(SH) LEAN_FETCH(SW) LEAN_FETCH(BEQ)
        LEAN_FETCH(BNE) LEAN_FETCH(BLEZ) LEAN_FETCH(BGTZ) LEAN_FETCH(BLTZ) LEAN_FETCH(BGEZ) LEAN_FETCH(J)
#undef LEAN_FETCH
        // A steady pass stops before a step its tracking would take otherwise.
#define LEAN_PRE                                                     \
    if constexpr (Steady && T == 2)                                  \
        if (Track::steady_stops(*o, b)) [[unlikely]] goto bare_stop; \
    track_pre(*o)
        LEAN_REGISTER_STEPS(LEAN_LABEL, (*o), LEAN_PRE, track_post(*o, a, b); LEAN_NEXT)
#undef LEAN_PRE
    bare_ADDIU_BIAS:
        track_pre(*o);
        set(o->rt, a + o->imm + ws_site_bias(*o, bias_margin));
        track_post(*o, a, b);
        LEAN_NEXT;
    bare_nop:
        // The next step takes nothing from it (it writes r0); the tracking keeps its shadow steps.
        if constexpr (T != 0 && !Steady) goto bare_SLL_0;
        LEAN_NEXT;
    bare_BEQ:
        taken = a == b;
        LEAN_NEXT;
    bare_BNE:
        taken = a != b;
        LEAN_NEXT;
    bare_BLEZ:
        taken = int32_t(a) <= 0;
        LEAN_NEXT;
    bare_BGTZ:
        taken = int32_t(a) > 0;
        LEAN_NEXT;
    bare_BLTZ:
        taken = int32_t(a) < 0;
        LEAN_NEXT;
    bare_BGEZ:
        taken = int32_t(a) >= 0;
        LEAN_NEXT;
    bare_J:
        taken = true;
        LEAN_NEXT;
    bare_LB:
    bare_LBU: {
        const uint32_t addr = a + o->imm, p = addr & 0x1FFFFFFFu;
        if (addr >= 0xC0000000u) goto bare_stop;
        if (ram >> o->step & 1u) {
            if (p >= 0x800000u || byte_gates()) goto bare_stop;
            v = g_psx_ram_base[p & g_psx_ram_mask];
        } else {
            if (p < 0x800000u || (p & 0x1FFFFC00u) != 0x1F800000u || !scratch) goto bare_stop;
            v = *memory_direct_scratchpad_ptr(p);
        }
        set(o->rt, o->kind == INTERP_OP_LB ? uint32_t(int32_t(int8_t(v))) : v);
        track_load(*o, a + o->imm, last);
        LEAN_NEXT;
    }
#define LEAN_BARE_LOAD(k, size, sign)                                          \
    bare_##k : if (!bare_load<size, sign>(*o, a, ram >> o->step & 1u, v)) goto bare_stop; \
    set(o->rt, v);                                                              \
    track_load(*o, a + o->imm, v);                                              \
    LEAN_NEXT;
#define LEAN_BARE_STORE(k, size, mask)                                         \
    bare_##k : if (!bare_store<size>(*o, a, b & (mask))) goto bare_stop;       \
    track_store(*o, a + o->imm, b);                                             \
    LEAN_NEXT;
        LEAN_BARE_LOAD(LH, 2, true)
        LEAN_BARE_LOAD(LHU, 2, false)
        LEAN_BARE_LOAD(LW, 4, false)
        LEAN_BARE_STORE(SB, 1, 0xFFu)
        LEAN_BARE_STORE(SH, 2, 0xFFFFu)
        LEAN_BARE_STORE(SW, 4, 0xFFFFFFFFu)
#undef LEAN_BARE_LOAD
#undef LEAN_BARE_STORE
    bare_end:
        if constexpr (Cycle) {
            if (taken == legs[at_leg].taken && looped + 1u < budget) {
                ++looped;
                at_leg = at_leg + 1u == nlegs ? 0u : at_leg + 1u;
                const CycleLeg& lg = legs[at_leg];
                ops = lg.ops;
                n = lg.words;
                end = ops + n;
                ram = lg.ram;
                o = ops;
                goto* k_at[o->bare];
            }
            passes = looped;
            leg = at_leg;
        }
        if constexpr (Loop) {
            if (taken && looped != budget) {
                ++looped;
                if constexpr (T != 0 && !Steady) {
                    if (looped <= 2 && t.steady_ok(ops, n)) {
                        static_cast<Track&>(*this) = t;
                        this->taken = taken;
                        const uint32_t r = this->template bare<true, true, true>(ops, n, ram, budget, looped);
                        t = *this;  // what the steady passes left, for keep
                        return r;
                    }
                }
                o = ops;
                goto* k_at[o->bare];
            }
            passes = looped;
            if constexpr (Steady) g_interp_block_stats.pgxp_steady_passes += looped - looped_in;
        }
        this->taken = taken;
        return n;
    bare_stop:
        if constexpr (Whole)
            if (o == end) goto bare_end;
        if constexpr (Steady) {
            t.steady_replay(ops, uint32_t(o - ops));
            g_interp_block_stats.pgxp_steady_passes += looped - looped_in;
        }
        if constexpr (Loop || Cycle) passes = looped;
        if constexpr (Cycle) leg = at_leg;
        this->taken = taken;
        return uint32_t(o - ops);
#undef LEAN_NEXT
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
    template <uint32_t Size, bool Signed>
    [[gnu::always_inline]] bool bare_load(const InterpOp& op, uint32_t a, bool ram, uint32_t& v) {
        const uint32_t addr = a + op.imm, p = addr & 0x1FFFFFFFu;
        if (addr & (Size - 1)) return false;
        const uint8_t* at;
        if (ram) {
            if (p >= 0x800000u) return false;
            at = g_psx_ram_base + (p & g_psx_ram_mask & ~(Size - 1));
        } else {
            if (p < 0x800000u || addr >= 0xC0000000u || (p & 0x1FFFFC00u) != 0x1F800000u || !scratch) return false;
            at = memory_direct_scratchpad_ptr(p & ~(Size - 1));
        }
        v = read_at<Size, Signed>(at);
        return true;
    }
    template <uint32_t Size> [[gnu::always_inline]] bool bare_store(const InterpOp& op, uint32_t a, uint32_t v) {
        const uint32_t addr = a + op.imm;
        if (!direct || (addr & (Size - 1))) return false;
        uint8_t* const at = memory_direct_plain_target<Size>(addr, scratch);
        if (!at) return false;
        g_debug_last_store_pc = op.pc;
        ++g_guest_store_count;
        memory_direct_put(at, v, Size);
        return true;
    }

    // One step below the transfers.
    [[gnu::always_inline]] int simple(const InterpOp& op) {
        const uint8_t k = op.kind;
        const uint32_t a = g[op.rs], b = g[op.rt];
        switch (k) {
            LEAN_REGISTER_STEPS(LEAN_CASE, op, track_pre(op); credit(op), track_post(op, a, b); return k_lean_done)
            LEAN_SITE_STEPS(LEAN_CASE, op, track_pre(op); credit(op), track_post(op, a, b); return k_lean_done)
            case INTERP_OP_LB:
            case INTERP_OP_LBU: {
                const uint32_t addr = a + op.imm, p = addr & 0x1FFFFFFFu;
                if (addr >= 0xC0000000u) return k_lean_other;
                uint32_t v;
                track_pre(op);
                if (p < 0x800000u) {
                    if (byte_gates()) return k_lean_other;
                    ram_load_timing<true>(op);
                    v = g_psx_ram_base[p & g_psx_ram_mask];
                } else if ((p & 0x1FFFFC00u) == 0x1F800000u && scratch) {
                    scratch_load_timing(op);
                    v = *memory_direct_scratchpad_ptr(p);
                } else {
                    return k_lean_other;
                }
                v = k == INTERP_OP_LB ? uint32_t(int32_t(int8_t(v))) : v;
                set(op.rt, v);
                track_load(op, addr, v);
                return k_lean_done;
            }
            case INTERP_OP_LH:
                track_pre(op);
                return tracked_load(op, a, load<2, true>(op, a));
            case INTERP_OP_LHU:
                track_pre(op);
                return tracked_load(op, a, load<2, false>(op, a));
            case INTERP_OP_LW:
                track_pre(op);
                return tracked_load(op, a, load<4, false>(op, a));
            case INTERP_OP_SB:
                track_pre(op);
                return tracked_store(op, a, b, store<1>(op, a, b & 0xFFu));
            case INTERP_OP_SH:
                track_pre(op);
                return tracked_store(op, a, b, store<2>(op, a, b & 0xFFFFu));
            case INTERP_OP_SW:
                track_pre(op);
                return tracked_store(op, a, b, store<4>(op, a, b));
            default: return op.unit && lean_unit_step<T>(*this, op) ? k_lean_done : k_lean_other;
        }
    }

    // The hook of a load or store the lean step made (c from it); the
    // pending shadows went out before it, since the value it reads may
    // belong to one of them.
    [[gnu::always_inline]] int tracked_load(const InterpOp& op, uint32_t a, int c) {
        if constexpr (T != 0)
            if (c != k_lean_other) track_load(op, a + op.imm, g[op.rt]);
        return c;
    }
    [[gnu::always_inline]] int tracked_store(const InterpOp& op, uint32_t a, uint32_t b, int c) {
        if constexpr (T != 0)
            if (c != k_lean_other) track_store(op, a + op.imm, b);
        return c;
    }

    // Halfword and word loads, one form per width.
    template <uint32_t Size, bool Signed> [[gnu::always_inline]] int load(const InterpOp& op, uint32_t a) {
        const uint32_t addr = a + op.imm, p = addr & 0x1FFFFFFFu;
        if (addr & (Size - 1)) return k_lean_other;  // the settled step raises the error
        const uint8_t* at;
        if (p < 0x800000u) {
            ram_load_timing<false>(op);
            at = g_psx_ram_base + (p & g_psx_ram_mask & ~(Size - 1));
        } else if (addr < 0xC0000000u && (p & 0x1FFFFC00u) == 0x1F800000u && scratch) {
            scratch_load_timing(op);
            at = memory_direct_scratchpad_ptr(p & ~(Size - 1));
        } else {
            return addr < 0xC0000000u && mmio_read_untimed(p) ? quiet_read<Size, Signed>(op, p) : k_lean_other;
        }
        set(op.rt, read_at<Size, Signed>(at));
        return k_lean_done;
    }

    // An untimed device register read while the devices are quiet at the
    // read's count: the bus's charges (psx_cyc_load_word_slow's) and answer
    // without leaving the block. Anything else goes to the settled step.
    template <uint32_t Size, bool Signed> [[gnu::always_inline]] int quiet_read(const InterpOp& op, uint32_t p) {
        const int32_t on = g_psx_mmio_wait;
        if (on < 0 || g_psx_render_pass_active) return k_lean_other;
        const uint32_t wait = psx_cyc_region_wait(p, Size);
        const uint32_t slot = op.rt == dr ? 0u : dr;
        const uint32_t cost = 2u + wait + (slot == 32 ? 2u : 0u);
        // The consume's charge and the read's own, with the batch folded in.
        if (!psx_devices_quiet_at(cnt + bt + (lc[cs] ? 0u : 1u) + cost)) return k_lean_other;
        load_prologue(op);
        dc = 2u + wait;
        cnt += uint64_t(bt) + cost;  // psx_advance_cycles: the batch folds in
        bt = blim = 0;
        dr = op.rt;
        psx_contract::psx_count_store(cnt);
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
        const uint32_t stat = i_stat;
        const uint64_t dl = psx_next_service_cycle, lim = g_psx_cycle_fast_limit, quiet = g_psx_devices_quiet_until;
        ++g_interp_block_stats.quiet_reads;
        device_read = true;
        uint32_t v = mmio_read_quiet(p & ~(Size - 1), Size);
        if constexpr (Size == 2) v = Signed ? uint32_t(int32_t(int16_t(v))) : (v & 0xFFFFu);
        set(op.rt, v);
        const bool moved = stat != i_stat || dl != psx_next_service_cycle || lim != g_psx_cycle_fast_limit ||
                           quiet != g_psx_devices_quiet_until || g_psx_devices_deadline_stale;
        return moved ? k_lean_io_end : k_lean_done;
    }

    template <uint32_t Size> [[gnu::always_inline]] int store(const InterpOp& op, uint32_t a, uint32_t v) {
        const uint32_t addr = a + op.imm;
        if (!direct || (addr & (Size - 1))) return k_lean_other;
        uint8_t* const at = memory_direct_plain_target<Size>(addr, scratch);
        if (!at) return k_lean_other;
        credit(op);
        g_debug_last_store_pc = op.pc;
        ++g_guest_store_count;
        memory_direct_put(at, v, Size);
        return k_lean_done;
    }
};

// Chains and the blocks each has already taken: a block whose chain_ok is
// the current epoch passed every test of the loop's top but the count and
// the credit registers. Anything but lean steps and a quiet interrupt check
// in between starts a new epoch.
uint32_t s_lean_epoch = 1;

inline void lean_chain_forget(void) {
    if (++s_lean_epoch == 0) [[unlikely]] {
        if (g_interp_block_table)
            for (uint32_t i = 0; i < INTERP_BLOCK_TABLE_SIZE; ++i) g_interp_block_table[i].chain_ok = 0;
        s_lean_epoch = 1;
    }
}

// psx_interrupts_checked_at_current_cycle with the count and batch in the
// lean locals (no local accumulator: the lean entry's rule).
template <class LR> [[gnu::always_inline]] inline bool lean_checked_here(const LR& L, uint32_t pc) {
    return g_irq.last_check_cycle == L.cnt + L.bt && ((g_irq.last_check_pc ^ pc) & 0x1FFFFFFF) == 0;
}

// The counts of a quiet check that found nothing, the batch folded in.
template <class LR> [[gnu::always_inline]] inline void lean_quiet_counts(LR& L) {
    if (const uint32_t bt = L.bt) {
        L.bt = L.blim = 0;
        L.cnt += bt;
        L.known_key &= (uint64_t(1) << LR::k_memo_key_credit_bits) - 1;
    }
    irq_count_empty_check();
    if (g_ls_suppress_record > 0) --g_ls_suppress_record;
    s_last_dirty_irq_pump_insns = g_dirty_ram_insns_run + L.insns;
}

// The interrupt check after a transfer when it finds nothing to do: the
// batch folds in short of any device deadline, nothing is pending, no poll
// falls due. Makes the full check's counts and returns true; false leaves
// everything to the full check.
// With idle skip on, the check's idle note is made here when it only starts
// tracking afresh, as in a loop that polls a device.
// `idle` caches psx_idle_skip_is_enabled for the chain, -1 until asked.
template <class LR> inline bool lean_quiet_check(const CPUState* cpu, LR& L, uint32_t pc, int& idle) {
    if (g_psx_guest_time_frozen || g_psx_cyc_local_acc || g_idle_skip_enabled < 0 ||
        !irq_check_finds_nothing_but_idle(cpu))
        return false;
    const uint32_t bt = L.bt;
    if (bt) {
        const uint64_t dl = psx_next_service_cycle;
        if (psx_contract::psx_contract_exact_stepping() || dl == 0 || L.cnt + bt >= dl) return false;
    }
    // The chain noted the transfer's activity first: when it moved, the note
    // would only start afresh; a busy loop's passes need none.
    if (g_idle_skip_enabled) {
        const bool needless = g_idle_activity_moved || pc == g_idle_busy_pc;
        if (needless || (idle >= 0 ? idle : (idle = psx_idle_skip_is_enabled()))) {
            if (!needless && !psx_idle_note_quick(cpu, pc, L.cnt + bt)) return false;
            g_irq.last_check_pc = pc;
            g_irq.last_check_cycle = L.cnt + bt;
        }
    }
    lean_quiet_counts(L);
    return true;
}

// What a chain may take for granted at a transfer while its epoch stands,
// once the whole chain test and the quiet check passed there: the flags the
// test reads (call bail, rfe escape, entry hooks, the overlay loader, idle
// skip, frozen time, an exact-stepping mode) and the interrupt state the
// check reads. Until the epoch moves only lean steps run, and they change
// none of it; a device read that moves the interrupt state or a deadline
// ends its block. What is left per transfer is the count against the device
// deadline the verdict kept (which keeps the settled mode too), the check's
// poll and the chain's debug poll and guard.
// With idle skip on the verdict is kept as idle_epoch instead, and holds
// only after a pass that moved the idle note's activity or went to another
// pc (there the idle note would only start its tracking afresh) or at a
// busy loop.
struct LeanVerdict {
    uint32_t epoch = 0;  // 0: none
    uint32_t idle_epoch = 0;
    uint64_t deadline = 0;

    // The flags that stay as they are for a whole chain.
    [[gnu::always_inline]] static bool may_take(void) { return !g_overlay_loader_live && !g_psx_guest_time_frozen; }
    template <class LR> [[gnu::noinline]] void take(const LR& L) {
        const uint64_t dl = psx_next_service_cycle, lim = g_psx_cycle_fast_limit;
        if (dl == 0 || g_psx_cyc_local_acc || psx_contract::psx_contract_exact_stepping() || psx_in_device_service ||
            (lim != 0 && L.cnt <= lim))
            return;
        (g_idle_skip_enabled ? idle_epoch : epoch) = s_lean_epoch;
        deadline = dl;
    }
    // blk at t may run lean with nothing asked but its count: the quiet
    // check's and the settled mode's tests hold as the verdict took them.
    template <class LR> [[gnu::always_inline]] bool holds(const LR& L, const InterpBlock* blk, uint32_t t,
                                                          uint64_t n) const {
        return holds_at(epoch, L, blk, t, n);
    }
    // The same with idle skip on, asked at every transfer (after holds).
    template <class LR> [[gnu::always_inline]] bool holds_idle(const LR& L, const InterpBlock* blk, uint32_t t,
                                                               uint64_t n) {
        const bool moved = idle_activity_sample(t);
        return (moved || t == g_idle_busy_pc) && holds_at(idle_epoch, L, blk, t, n);
    }
    template <class LR>
    [[gnu::always_inline]] bool holds_at(uint32_t e, const LR& L, const InterpBlock* blk, uint32_t t,
                                         uint64_t n) const {
        return e == s_lean_epoch && blk->pc == t && blk->chain_ok == s_lean_epoch && ((n + 1) & 4095) != 0 &&
               n + 2 < k_block_guard_room_lean && L.bt < 0x80000000u &&
               L.cnt + L.bt + blk->cyc_max[0] < deadline && L.cs < 32 && L.dr <= 32 &&
               ((uint64_t(g_irq.fast_maintenance) + 1) & 0x3FFF) != 0;
    }
};

// Every pass of blk stores: its words run straight through.
inline bool block_stores(const InterpBlock* blk) {
    for (uint32_t i = 0; i < blk->words; ++i)
        if (blk->ops[i].kind >= INTERP_OP_SB && blk->ops[i].kind <= INTERP_OP_SW) return true;
    return false;
}

// How many passes of blk, a steady block jumping back to itself and entered
// in its memo's state, the bare steps may run one after another (0: none):
// at the end of each the chain would take its transfer and the next pass
// under the verdict with the same answers, so their counts can be made at
// once. Each bound stops short of the first pass that could differ: the
// device deadline, the interrupt check's poll, the chain's debug poll and
// guard, the cycle a full check was made at. A bias site's margin, read
// before the run, holds for all of it: nothing but the bare steps runs.
template <class LR>
[[gnu::always_inline]] inline uint32_t steady_budget(const LR& L, const InterpBlock* blk, const LeanVerdict& verdict,
                                                     uint64_t n) {
    const InterpCreditMemo& m = blk->memo;
    const uint32_t last = blk->steps - 1u;
    const InterpOp& op = blk->ops[last];
    if (!m.whole || !m.steady || op.imm != blk->pc || op.kind < INTERP_OP_BEQ || op.kind > INTERP_OP_J ||
        op.kind == INTERP_OP_BLTZAL || op.kind == INTERP_OP_BGEZAL)
        return 0;
    // With idle skip on, only passes that each store (a store makes the idle
    // note start afresh) or a busy loop's may run at once; the rest take it
    // one by one.
    if ((verdict.epoch != s_lean_epoch &&
         (verdict.idle_epoch != s_lean_epoch ||
          (blk->pc != g_idle_busy_pc && (g_idle_skip_ext || !block_stores(blk))))) ||
        blk->chain_ok != s_lean_epoch ||
        blk != &g_interp_block_table[(blk->pc >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)])
        return 0;
    // The state the memo leaves: the transfer folds its batch in, and no limit may stand alone.
    const uint64_t ko = m.key_out;
    const uint32_t b = LR::memo_key_batch(ko);
    if ((b == 0 && LR::memo_key_limit(ko) != 0) || (ko & 0xFF) >= 32 || (ko >> 8 & 0xFF) > 32) return 0;
    const uint64_t d = uint64_t(m.cycles_out) + b;  // the count each pass adds
    const uint64_t steps = blk->steps;
    if (d == 0) return 0;
    // Pass j (from 1) ends at count L.cnt + j*d and the chain's n at n + j*steps - 1.
    const uint64_t c0 = L.cnt + blk->cyc_max[0] + 64u;
    const uint64_t due = psx_next_service_cycle, dl = verdict.deadline < due ? verdict.deadline : due;
    if (due == 0 || dl <= c0 + d) return 0;
    uint64_t k = (dl - c0 - 1) / d;
    const uint64_t to_debug = (4095u - n % 4096u) / steps;
    k = k < to_debug ? k : to_debug;
    if (n + 2 >= k_block_guard_room_lean) return 0;
    const uint64_t to_guard = (k_block_guard_room_lean - n - 2) / steps;
    k = k < to_guard ? k : to_guard;
    const uint32_t to_poll = 0x3FFFu - (g_irq.fast_maintenance & 0x3FFFu);
    k = k < to_poll ? k : to_poll;
    const uint64_t at = g_irq.last_check_cycle;
    if (at > L.cnt) {
        const uint64_t to_check = (at - L.cnt - 1) / d;
        k = k < to_check ? k : to_check;
    }
    return k < 0x40000000u ? uint32_t(k) : 0x40000000u;
}

// The counts of that many passes of such a block, as the chain makes them one by one.
template <class LR>
[[gnu::always_inline]] inline void steady_passes(CPUState* cpu, LR& L, const InterpBlock* blk, uint64_t& n,
                                                 LeanLoop& ll, uint32_t& resume, uint32_t passes) {
    const InterpCreditMemo& m = blk->memo;
    L.whole_runs += passes;
    L.chained += passes;
    L.cnt += uint64_t(passes) * (uint64_t(m.cycles_out) + LR::memo_key_batch(m.key_out));
    L.insns += uint64_t(passes) * (blk->steps + 1u);
    n += uint64_t(passes) * blk->steps;
    g_irq_stats.cp_entries += passes;
    g_irq_stats.cp_fast_empty += passes;
    g_irq.fast_maintenance += passes;
    if (g_ls_suppress_record > 0)
        g_ls_suppress_record = g_ls_suppress_record > int(passes) ? g_ls_suppress_record - int(passes) : 0;
    s_last_dirty_irq_pump_insns = g_dirty_ram_insns_run + L.insns;
    g_interp.exception_raised = 0;
    g_unsupported_seen = 0;
    cpu->pc = blk->pc;
    ll.dirty_flag = true;
    ll.page = (blk->pc & 0x1FFFFFFF) >> 12;
    resume = blk->pc;
}

// A steady cycle from blk, entered in its memo's in-state: the blocks each
// whole memo's link names, back to blk, 2 to k_cycle_legs_max of them, each
// ending in a direct transfer. Fills legs and returns how many legs the bare
// steps may run one after another (0: none): every transfer between them
// would pass the chain's verdict and find the quiet check's answer, with
// the same counts, up to the first that could differ (the bounds of
// steady_budget, with each leg at the dearest one's count and steps).
template <class LR>
inline uint32_t cycle_budget(const LR& L, InterpBlock* blk, const LeanVerdict& verdict, uint64_t n, CycleLeg* legs,
                             uint32_t& nlegs, bool& sites) {
    InterpCreditMemo& m0 = blk->memo;
    if (verdict.epoch != s_lean_epoch || g_ls_suppress_record != 0 || m0.nocycle_gen == m0.link_gen) return 0;
    // What the memos alone rule out stays ruled out until this one's link moves.
    const auto none = [&m0] {
        m0.nocycle_gen = m0.link_gen;
        return 0u;
    };
    InterpBlock* b = blk;
    uint32_t k = 0, dmax = 0, smax = 0, cmax = 0;
    sites = false;
    do {
        const InterpCreditMemo& m = b->memo;
        if (!m.valid || !m.whole || m.refused || b->chain_ok != s_lean_epoch) return 0;
        if (k == k_cycle_legs_max) return none();
        const InterpBlock* const nx = m.link;
        if (!nx || m.link_gen != nx->memo.gen) return 0;
        const uint32_t last = b->steps - 1u;
        const InterpOp& op = b->ops[last];
        if (op.kind < INTERP_OP_BEQ || op.kind > INTERP_OP_J || op.kind == INTERP_OP_BLTZAL ||
            op.kind == INTERP_OP_BGEZAL)
            return none();
        const uint32_t fall = b->pc + 4 * last + 8;
        if (op.imm == fall || (nx->pc != op.imm && (nx->pc != fall || op.kind == INTERP_OP_J))) return none();
        const uint64_t ko = m.key_out;
        const uint32_t bt = LR::memo_key_batch(ko);
        if ((bt == 0 && LR::memo_key_limit(ko) != 0) || (ko & 0xFF) >= 32 || (ko >> 8 & 0xFF) > 32) return none();
        const uint32_t d = m.cycles_out + bt;
        if (d == 0) return none();
        legs[k] = {b, b->ops, m.ram, last + 2u, nx->pc == op.imm, d, b->steps};
        dmax = d > dmax ? d : dmax;
        smax = b->steps > smax ? b->steps : smax;
        cmax = b->cyc_max[0] > cmax ? b->cyc_max[0] : cmax;
        sites |= b->bias_sites != 0;
        ++k;
        b = const_cast<InterpBlock*>(nx);
    } while (b != blk);
    if (k < 2) return 0;
    nlegs = k;
    // Transfer j (from 1) folds the count to at most L.cnt + j*dmax, with
    // the chain's n before it at most n + j*smax - 1.
    const uint64_t due = psx_next_service_cycle, dl = verdict.deadline < due ? verdict.deadline : due;
    const uint64_t c0 = L.cnt + cmax + 65u;
    if (due == 0 || dl <= c0 + dmax) return 0;
    uint64_t j = (dl - c0) / dmax;
    const uint64_t to_debug = (4096u - n % 4096u - 1u) / smax;
    j = j < to_debug ? j : to_debug;
    if (n + 2 + smax >= k_block_guard_room_lean) return 0;
    const uint64_t to_guard = (k_block_guard_room_lean - n - 2) / smax;
    j = j < to_guard ? j : to_guard;
    const uint32_t to_poll = 0x3FFFu - (g_irq.fast_maintenance & 0x3FFFu);
    j = j < to_poll ? j : to_poll;
    const uint64_t at = g_irq.last_check_cycle;
    if (at > L.cnt) {
        const uint64_t to_check = (at - L.cnt - 1) / dmax;
        j = j < to_check ? j : to_check;
    }
    if (j == 0) return 0;
    return j < 0x3FFFFFFFu ? uint32_t(j + 1) : 0x40000000u;
}

// The counts of the first `moved` legs of a cycle run, each with the
// chain's transfer after it, as the chain makes them one by one; the state
// is then the in-state of the leg the run ended in.
template <class LR>
inline void cycle_moves(CPUState* cpu, LR& L, const CycleLeg* legs, uint32_t nlegs, uint32_t moved, uint64_t& n,
                        LeanLoop& ll, uint32_t& resume) {
    uint64_t d = 0, steps = 0;
    for (uint32_t i = 0; i < nlegs; ++i) {
        d += legs[i].d;
        steps += legs[i].steps;
    }
    const uint32_t full = moved / nlegs, rest = moved % nlegs;
    d *= full;
    steps *= full;
    for (uint32_t i = 0; i < rest; ++i) {
        d += legs[i].d;
        steps += legs[i].steps;
    }
    L.whole_runs += moved;
    L.chained += moved;
    L.cnt += d;
    L.insns += steps + moved;
    n += steps;
    g_irq_stats.cp_entries += moved;
    g_irq_stats.cp_fast_empty += moved;
    g_irq.fast_maintenance += moved;
    g_interp_block_stats.linked += moved;
    s_last_dirty_irq_pump_insns = g_dirty_ram_insns_run + L.insns;
    const InterpBlock* const at = legs[L.leg].blk;
    L.memo_exit(at->memo.lc_in, at->memo.key_in, 0);
    g_interp.exception_raised = 0;
    g_unsupported_seen = 0;
    cpu->pc = at->pc;
    ll.dirty_flag = true;
    ll.page = (at->pc & 0x1FFFFFFF) >> 12;
    resume = at->pc;
}

// Whether nb's memo begins in the state m's whole memo leaves once the
// transfer folds its batch in: then a whole run of m's block that goes to nb
// enters nb's memo with no key made or compared. Kept per pair until either
// memo is recorded again.
template <class LR> [[gnu::always_inline]] inline bool memo_linked(InterpCreditMemo& m, const InterpBlock* nb) {
    const InterpCreditMemo& x = nb->memo;
    if (!x.valid || x.refused || nb->steps == 0) return false;
    if (m.link == nb && m.link_gen == x.gen) [[likely]]
        return true;
    constexpr uint64_t k_low = (uint64_t(1) << LR::k_memo_key_credit_bits) - 1;
    if (((m.key_out ^ x.key_in) & k_low) != 0 || (x.key_in >> LR::k_memo_key_credit_bits) != 0 ||
        std::memcmp(m.lc_out, x.lc_in, 32) != 0)
        return false;
    m.link = nb;
    m.link_gen = x.gen;
    return true;
}

// The settled step and delay slot, kept out of line so the lean loop's locals stay in registers.
template <int F, int T>
[[gnu::noinline, gnu::cold]] int lean_settled_step(CPUState* cpu, const InterpOp* ops, uint32_t pc, uint64_t& pend) {
    uint32_t nx;
    return cached_step<F, T>(cpu, ops, pc, &nx, pend);
}
template <int F, int T>
[[gnu::noinline, gnu::cold]] void lean_settled_slot(CPUState* cpu, const InterpOp& op, uint32_t pc, uint64_t& pend) {
    cached_slot<F, T>(cpu, op, pc, pend);
}

// What a lean run leaves the loop to do: continue from its top at `resume`,

// One block; k_lean_jumped is a transfer with its slot run and cpu->pc set
// (k_lean_jumped_poll the same from a poll-shaped block that ran its steps)
// (k_lean_post otherwise).
template <int F, int T>
[[gnu::always_inline]] inline int lean_block(CPUState* cpu, LeanRun<F, T>& L, InterpBlock*& blk, uint64_t& n_io,
                                             bool& plain, int& r, uint32_t& w, uint32_t& next, uint32_t& resume,
                                             const LeanVerdict& verdict, LeanLoop& ll) {
    g_unsupported_seen = 0;
    const InterpOp* ops = blk->ops;
    uint32_t last = blk->steps - 1u;
    InterpCreditMemo* mp = &blk->memo;
    // A steady block again, its batch folded at the transfer: in the state its memo keys on.
    bool again = blk == L.steady && (L.bt | L.blim) == 0;
    L.steady = nullptr;
    uint32_t from = 0;
    bool record = false;
    uint64_t key = 0, cnt_in = 0;
    if (!mp->refused && (last != 0 || blk->memo_whole)) {
        // With every batch limit the steps can meet at its full size, their
        // bookkeeping depends only on the entry state and the memory the loads reach.
        const uint64_t dl = psx_next_service_cycle;
        const bool far = dl != 0 && dl > L.cnt + L.bt + blk->cyc_max[0] + 64u && (again || L.memo_key(key));
        if (far && (again || (mp->valid && L.memo_matches(*mp, key)))) {
            // A whole memo takes the transfer's decision and its slot in the same run.
            uint32_t words = mp->whole ? last + 2u : last;
            for (;;) {
                if (blk->bias_sites) L.bias_margin = ws_bias_margin();
                if (mp->whole) {
                    // Whole runs end at the block's stop past its words, with no test per step.
                    const uint32_t budget = again ? steady_budget(L, blk, verdict, n_io) : 0u;
                    CycleLeg legs[k_cycle_legs_max];
                    bool sites;
                    uint32_t cycle = 0;
                    if (budget)
                        from = L.template bare<true, true>(ops, words, mp->ram, budget);
                    else if (again && (cycle = cycle_budget(L, blk, verdict, n_io, legs, L.nlegs, sites)) != 0) {
                        if (sites) L.bias_margin = ws_bias_margin();
                        L.legs = legs;
                        from = L.template bare<true, false, false, true>(ops, words, mp->ram, cycle);
                        if (const uint32_t moved = L.passes) {
                            cycle_moves(cpu, L, legs, L.nlegs, moved, n_io, ll, resume);
                            blk = legs[L.leg].blk;
                            ops = blk->ops;
                            last = blk->steps - 1u;
                            mp = &blk->memo;
                            words = last + 2u;
                        }
                    } else
                        from = L.template bare<true>(ops, words, mp->ram);
                    if (const uint32_t passes = budget ? L.passes : 0u) {
                        steady_passes(cpu, L, blk, n_io, ll, resume, passes);
                        g_interp_block_stats.steady_passes += passes;
                    }
                } else {
                    from = L.bare(ops, words, mp->ram);
                }
                if (from != words || !mp->whole) break;
                ++L.whole_runs;
                if (again && mp->steady) {
                    L.cnt += mp->cycles_out;
                    L.bt = L.memo_key_batch(mp->key_out);
                    L.blim = L.memo_key_limit(mp->key_out);
                    L.key_known = false;
                } else {
                    L.memo_exit(mp->lc_out, mp->key_out, mp->cycles_out);
                }
                if (mp->steady) L.steady = blk;
                // r, w and next the chain sets if it hands this transfer back.
                const InterpOp& op = ops[last];
                const uint32_t pc = blk->pc + 4 * last;
                L.insns += last + 1u;
                n_io += last;
                g_interp.exception_raised = 0;
                const uint32_t t = L.taken ? op.imm : pc + 8;
                cpu->pc = t;
                // A steady block back to itself under the chain's verdict: the
                // chain's transfer and this block's top once more, as the
                // chain would run them, when that top would take this pass again.
                // Or a block whose memo begins where this one's leaves: the
                // chain's transfer and that block's memo at once.
                InterpBlock* const nb = &g_interp_block_table[(t >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
                const bool self = mp->steady && t == blk->pc;
                if (verdict.epoch != s_lean_epoch || (!self && !memo_linked<LeanRun<F, T>>(*mp, nb)))
                    return k_lean_jumped;
                const bool checked = lean_checked_here(L, t);
                const uint32_t bt = checked ? L.bt : 0u;
                const uint32_t blim = checked || L.bt == 0 ? L.blim : 0u;
                if ((bt | blim) != 0 || (self && blk != nb) || !verdict.holds(L, nb, t, n_io)) return k_lean_jumped;
                const uint64_t cnt = checked ? L.cnt : L.cnt + L.bt;
                const uint64_t due = psx_next_service_cycle;
                if (due == 0 || due <= cnt + bt + nb->cyc_max[0] + 64u) return k_lean_jumped;
                ++L.insns;
                ++n_io;
                if (!checked) lean_quiet_counts(L);
                ll.dirty_flag = true;
                ll.page = (t & 0x1FFFFFFF) >> 12;
                resume = t;
                ++L.chained;
                g_unsupported_seen = 0;
                again = true;
                L.steady = nullptr;
                if (!self) {
                    ++g_interp_block_stats.linked;
                    blk = nb;
                    ops = nb->ops;
                    last = nb->steps - 1u;
                    mp = &nb->memo;
                    words = mp->whole ? last + 2u : last;
                }
            }
            if (from >= last) {
                // All the steps ran (a transfer's decision takes nothing back).
                ++g_interp_block_stats.memo_runs;
                from = last;
                L.memo_exit(mp->lc_mid, mp->key_mid, mp->cycles_mid);
            } else {
                ++g_interp_block_stats.memo_partial;
                for (uint32_t k = 0; k < from; ++k) L.timing_only(ops[k], mp->ram >> k & 1u);
            }
        }
        record = far && from == 0 && (!again || L.memo_key(key));
        cnt_in = L.cnt;
        if (record) L.memo_enter(*mp, key);
    }
    uint64_t ram = 0;
    const InterpOp* o = ops + from;
    for (const InterpOp* const end = ops + last; o != end; ++o) {
        const int c = L.simple(*o);
        if (record && (o->flags & (INTERP_OPF_MEM | INTERP_OPF_STORE)) == INTERP_OPF_MEM)
            ram |= uint64_t(L.ram_seen) << (o - ops);
        if (c != k_lean_done) [[unlikely]] {
            // The settled step takes it; the rest restarts from the loop's top.
            const uint32_t i = uint32_t(o - ops);
            L.insns += i;
            L.write_back();
            const uint32_t pc = blk->pc + 4 * i;
            n_io += i;
            const int rr = c == k_lean_io_end ? 0 : lean_settled_step<F, T>(cpu, ops + i, pc, L.pend);
            if (rr) {
                r = rr;
                w = ops[i].word;
                next = pc + 4;
                return k_lean_post;
            }
            ++g_dirty_ram_insns_run;
            ++n_io;
            plain = plain_block();
            resume = pc + 4;
            return k_lean_resume;
        }
    }
    if (record) {
        // A block that reads device registers would record nothing, pass after pass.
        if (L.device_read) {
            mp->refused = 1;
        } else if (L.memo_store(mp->lc_mid, mp->key_mid, mp->cycles_mid, cnt_in)) {
            mp->ram = ram;
            mp->valid = 1;
        }
    }
    const uint32_t i = uint32_t(o - ops);
    L.insns += i;
    n_io += i;
    const uint32_t pc = blk->pc + 4 * i;
    // The last step.
    const InterpOp& op = ops[i];
    w = op.word;
    next = pc + 4;
    if (op.kind < INTERP_OP_BEQ && (op.kind != INTERP_OP_GENERIC || op.unit)) {
        if (L.simple(op) != k_lean_other) {
            L.write_back();
            r = 0;
            return k_lean_post;
        }
        L.write_back();
        r = lean_settled_step<F, T>(cpu, ops + i, pc, L.pend);
        return k_lean_post;
    }
    // A JAL the full step would only jump through links and stays in the chain.
    const bool call = op.kind == INTERP_OP_TERM && (op.word >> 26) == 0x03 && interp_call_stays_local(pc, op.imm);
    if (op.kind == INTERP_OP_GENERIC || (op.kind == INTERP_OP_TERM && !call)) {
        L.write_back();
        r = lean_settled_step<F, T>(cpu, ops + i, pc, L.pend);
        return k_lean_post;
    }
    L.credit(op);
    uint32_t* g = cpu->gpr;
    const uint32_t a = g[op.rs];
    bool taken;
    uint32_t target = op.imm;
    switch (op.kind) {
        case INTERP_OP_BEQ: taken = a == g[op.rt]; break;
        case INTERP_OP_BNE: taken = a != g[op.rt]; break;
        case INTERP_OP_BLEZ: taken = int32_t(a) <= 0; break;
        case INTERP_OP_BGTZ: taken = int32_t(a) > 0; break;
        case INTERP_OP_BLTZ: taken = int32_t(a) < 0; break;
        case INTERP_OP_BGEZ: taken = int32_t(a) >= 0; break;
        case INTERP_OP_BLTZAL:
            L.track_link();
            L.set(31, pc + 8);
            taken = int32_t(a) < 0;
            break;
        case INTERP_OP_BGEZAL:
            L.track_link();
            L.set(31, pc + 8);
            taken = int32_t(a) >= 0;
            break;
        case INTERP_OP_J: taken = true; break;
        case INTERP_OP_TERM:  // JAL
            L.track_link();
            L.set(31, pc + 8);
            taken = true;
            break;
        default:  // JR
            if (a & 3) {
                L.write_back();
                r = raise_address_error(cpu, pc, a, 4);
                return k_lean_post;
            }
            taken = true;
            target = a;
            break;
    }
    g_interp.exception_raised = 0;
    const InterpOp& slot = ops[i + 1];
    int sc = k_lean_other;
    if ((slot.kind == INTERP_OP_GENERIC && !slot.unit) || (sc = L.simple(slot)) != k_lean_done) {
        L.write_back();
        lean_chain_forget();  // the full step may reach anything
        if (sc == k_lean_io_end) {
            ++g_dirty_ram_insns_run;
        } else {
            lean_settled_slot<F, T>(cpu, slot, pc + 4, L.pend);
        }
        r = 1;
        if (delay_slot_faulted(cpu, pc)) return k_lean_post;
        // The slot's full step may have reached what the call's route depends on.
        if (call && !interp_call_stays_local(pc, target)) {
            r = interp_call_after_slot(cpu, pc, target, &next);
            return k_lean_post;
        }
        L.load();
    } else {
        ++L.insns;
        r = 1;
        // A lean slot raises nothing.
        if (record && mp->valid && blk->memo_whole && !L.device_read &&
            L.memo_store(mp->lc_out, mp->key_out, mp->cycles_out, cnt_in)) {
            if ((slot.flags & (INTERP_OPF_MEM | INTERP_OPF_STORE)) == INTERP_OPF_MEM && L.ram_seen)
                mp->ram |= uint64_t(1) << (i + 1);
            mp->whole = 1;
            // Steady: the exit is the entry once the transfer folds the batch in.
            constexpr uint32_t bits = LeanRun<F, T>::k_memo_key_credit_bits;
            constexpr uint64_t k_low = (uint64_t(1) << bits) - 1;
            mp->steady = ((mp->key_out ^ mp->key_in) & k_low) == 0 && (mp->key_in >> bits) == 0 &&
                       std::memcmp(mp->lc_out, mp->lc_in, 32) == 0;
        }
    }
    cpu->pc = taken ? target : pc + 8;
    return blk->poll ? k_lean_jumped_poll : k_lean_jumped;
}

// The hit test of the block table with no statistics: null unless the block
// at cur is decoded, still matches RAM and may run with the loop's stop.
inline InterpBlock* block_probe(uint32_t cur, uint32_t stop) {
    interp_block_sites_check();
    const uint32_t cphys = cur & 0x1FFFFFFF;
    InterpBlock* t = g_interp_block_table;
    if (!t || (cur & 3) || !interp_code_segment(cur) || cphys < 0x10000 || cphys >= g_psx_ram_size) return nullptr;
    const uint32_t phys = cphys & g_psx_ram_mask;
    InterpBlock* c = &t[(cur >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    if (c->pc != cur || c->phys != phys || !c->steps) return nullptr;
    const uint8_t* ram = interp_ram() + phys;
    const uint32_t words = c->words;
    uint32_t k = 0;
    for (; k + 2 <= words; k += 2) {
        uint64_t x, y;
        std::memcpy(&x, ram + 4 * k, 8);
        std::memcpy(&y, &c->word[k], 8);
        if (x != y) return nullptr;
    }
    if (k < words) {
        uint32_t x;
        std::memcpy(&x, ram + 4 * k, 4);
        if (x != c->word[k]) return nullptr;
    }
    if (stop && stop - (cur + 4) < 4u * (c->steps - 1u)) return nullptr;
    return c;
}

// ---- Quiet poll loops -------------------------------------------------------
// A block that loops on itself reading I_STAT while the devices are quiet
// runs pass after pass the same way: the same registers, credits and charges,
// and one quiet read, one empty interrupt check and one chained entry each.
// Once a pass has left everything as the one before found it, the passes up
// to the nearest point where one could differ (a device event or deadline,
// the interrupt check's poll, the chain's debug poll and guard) are counted
// at once, with each pass's counts.
struct PollWatch {
    const InterpBlock* blk = nullptr;
    uint64_t cnt, n, insns, quiet, mmio, entries, empty, chained;
    uint32_t maint, cs, dr, dc, ret, bt, blim;
    uint8_t lc[33];
    uint32_t gpr[32];
};

PollWatch s_poll_watch;  // the chain's; each chain starts it afresh

template <class LR> void poll_note(PollWatch& w, const LR& L, const CPUState* cpu, const InterpBlock* blk, uint64_t n) {
    w.blk = blk;
    w.cnt = L.cnt;
    w.n = n;
    w.insns = g_dirty_ram_insns_run + L.insns;
    w.quiet = g_interp_block_stats.quiet_reads;
    w.mmio = g_mmio_access_count;
    w.entries = g_irq_stats.cp_entries;
    w.empty = g_irq_stats.cp_fast_empty;
    w.chained = g_interp_block_stats.chained + L.chained;
    w.maint = g_irq.fast_maintenance;
    w.cs = L.cs;
    w.dr = L.dr;
    w.dc = L.dc;
    w.ret = L.ret;
    w.bt = L.bt;
    w.blim = L.blim;
    std::memcpy(w.lc, L.lc, 33);
    std::memcpy(w.gpr, cpu->gpr, sizeof w.gpr);
}

// At the chain point of blk before its next pass: takes the passes it may
// at once and notes the state for the next point.
template <class LR>
void poll_skip(PollWatch& w, LR& L, const CPUState* cpu, const InterpBlock* blk, uint64_t& n, int idle) {
    const uint64_t dcnt = L.cnt - w.cnt, dn = n - w.n, dins = g_dirty_ram_insns_run + L.insns - w.insns;
    const bool steady =
        w.blk == blk && g_interp_block_stats.quiet_reads - w.quiet == 1 && g_mmio_access_count - w.mmio == 1 &&
        g_irq_stats.cp_entries - w.entries == 1 && g_irq_stats.cp_fast_empty - w.empty == 1 &&
        g_irq.fast_maintenance - w.maint == 1 && g_interp_block_stats.chained + L.chained - w.chained == 1 &&
        L.cs == w.cs && L.dr == w.dr && L.dc == w.dc && L.ret == w.ret && L.bt == w.bt && L.blim == w.blim &&
        std::memcmp(L.lc, w.lc, 33) == 0 && std::memcmp(cpu->gpr, w.gpr, sizeof w.gpr) == 0 && dcnt && dn;
    poll_note(w, L, cpu, blk, n);
    if (!steady) return;
    const InterpOp& ld = blk->ops[blk->poll - 1];
    const uint32_t p = (cpu->gpr[ld.rs] + ld.imm) & 0x1FFFFFFFu;
    if (p < 0x1F801070u || p > 0x1F801073u || g_ls_suppress_record || g_shadow_mmio_watch || g_psx_render_pass_active ||
        !sio_tick_idle())
        return;
    // Every pass's reads and charges stay short of the devices' next event
    // and deadline, with room for the batch limit's reach.
    const uint64_t dl = psx_next_service_cycle, lim = g_psx_cycle_fast_limit;
    const uint64_t edge = dl < g_psx_devices_quiet_until ? dl : g_psx_devices_quiet_until;
    const uint64_t room = 2 * dcnt + blk->cyc_max[0] + 256;
    if (!dl || (lim && lim >= L.cnt) || L.cnt + room >= edge) return;
    uint64_t k = (edge - L.cnt - room) / dcnt;
    // The empty checks stop short of the check's poll.
    const uint32_t to_poll = (0x4000u - ((g_irq.fast_maintenance + 1u) & 0x3FFFu)) & 0x3FFFu;
    k = k < to_poll ? k : (to_poll ? to_poll - 1u : 0u);
    // The chain points stay short of the debug poll and the guard.
    const uint64_t to_debug = (4095u - n % 4096u) / dn;
    k = k < to_debug ? k : to_debug;
    if (n + 2 * dn + 64 >= k_block_guard_room_lean) return;
    const uint64_t to_guard = (k_block_guard_room_lean - n - 2 * dn - 64) / dn;
    k = k < to_guard ? k : to_guard;
    // No pass may meet the cycle a full check was made at.
    const uint64_t at = L.cnt + L.bt;
    if (g_irq.last_check_cycle > at && g_irq.last_check_cycle <= at + (k + 1) * dcnt) return;
    if (!k) return;
    L.cnt += k * dcnt;
    L.insns += k * dins;
    n += k * dn;
    L.chained += uint32_t(k);
    g_interp_block_stats.quiet_reads += k;
    g_interp_block_stats.poll_skips += k;
    g_mmio_access_count += k;
    g_irq_stats.cp_entries += k;
    g_irq_stats.cp_fast_empty += k;
    g_irq.fast_maintenance += uint32_t(k);
    s_last_dirty_irq_pump_insns = g_dirty_ram_insns_run + L.insns;
    // Each pass's idle note started tracking afresh at its device read: the last one stands.
    if (g_idle_skip_enabled && idle > 0 && psx_idle_note_quick(cpu, blk->pc, L.cnt + L.bt)) {
        g_irq.last_check_pc = blk->pc;
        g_irq.last_check_cycle = L.cnt + L.bt;
    }
    poll_note(w, L, cpu, blk, n);
}

}  // namespace

namespace interp_impl {

// Lean blocks one after another: after each transfer the run loop's own
// handling of it, in its order, and the next block when the loop's top would
// hand it to the lean runner with the same mode; anything else goes back to
// the loop at the matching point.
template <int F, int T>
int run_block_lean(CPUState* cpu, InterpBlock* blk, LeanLoop& ll, uint64_t& n, bool& plain, int& r,
                                     uint32_t& w, uint32_t& next, uint32_t& resume) {
    lean_chain_forget();  // the stop and the entry's gates are this chain's
    const bool chain = ll.chain;
    // The locals stay live from block to block while nothing else runs.
    LeanRun<F, T> L(cpu);
    PollWatch& poll = s_poll_watch;
    poll.blk = nullptr;
    int idle = -1;
    LeanVerdict verdict;
    const auto leave = [&L](int c) {
        L.settle();
        return c;
    };
    for (;;) {
        const int c = lean_block<F, T>(cpu, L, blk, n, plain, r, w, next, resume, verdict, ll);
        if (c != k_lean_jumped && c != k_lean_jumped_poll) return leave(c);
        {
            const uint32_t t = cpu->pc;
            InterpBlock* const nb = &g_interp_block_table[(t >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
            if (verdict.holds(L, nb, t, n) || (g_idle_skip_enabled && verdict.holds_idle(L, nb, t, n))) [[likely]] {
                ++L.insns;
                ++n;
                if (!lean_checked_here(L, t)) lean_quiet_counts(L);
                ll.dirty_flag = true;
                ll.page = (t & 0x1FFFFFFF) >> 12;
                resume = t;
                ++L.chained;
                if (c == k_lean_jumped_poll && nb == blk) poll_skip(poll, L, cpu, blk, n, idle);
                blk = nb;
                continue;
            }
            // A block this chain already took: only lean steps ran since, so
            // the gates the loop's top tests (plain, the cache switch, a
            // pending load, the dirty page) still hold, and nothing outside
            // set the flags tested here first. The overlay query asks first:
            // a yes goes the whole way, where it is asked again.
            if (t != 0 && nb->pc == t && nb->chain_ok == s_lean_epoch && chain && n + 2 < k_block_guard_room_lean &&
                (n + 1) % 4096 != 0 && !(g_psx_call_bail | g_rfe_escape_pending | g_psx_mod_function_entry_hooks) &&
                !(g_overlay_loader_live && overlay_loader_is_candidate(t & 0x1FFFFFFF))) {
                ++L.insns;
                ++n;
                // A check with anything to do leaves no trace before it falls back.
                const bool checked = lean_checked_here(L, t);
                if (checked || lean_quiet_check(cpu, L, t, idle)) {
                    ll.dirty_flag = true;
                    ll.page = (t & 0x1FFFFFFF) >> 12;
                    resume = t;
                    if (block_mode_cycles(nb, 0, L.cnt, L.bt) != F || !(L.cs < 32 && L.dr <= 32))
                        return leave(k_lean_resume);
                    if (!checked && verdict.may_take()) verdict.take(L);
                    ++L.chained;
                    // While PGXP tracks, a pass's load and register steps give
                    // each pass the same shadows as the one before.
                    if (c == k_lean_jumped_poll && nb == blk) poll_skip(poll, L, cpu, blk, n, idle);
                    blk = nb;
                    continue;
                }
                --L.insns;
                --n;
            }
        }
        if (!ll.chain || g_unsupported_seen || n + 1 >= k_block_guard_room_lean) {
            // The transfer that ended the block, for the run loop's post-step handling.
            const uint32_t lastpc = blk->pc + 4u * (blk->steps - 1u);
            r = 1;
            w = blk->ops[blk->steps - 1].word;
            next = lastpc + 4;
            return leave(k_lean_post);
        }
        ++L.insns;
        ++n;
        plain = plain_block();
        if (g_psx_call_bail) return leave(k_lean_break);
        if (g_rfe_escape_pending) {
            L.write_back();
            lean_chain_forget();
            psx_rfe_escape_check(cpu);
            L.load();
        }
        const uint32_t t = cpu->pc;
        if (t == 0) return leave(k_lean_break);
        if (!lean_checked_here(L, t) && !lean_quiet_check(cpu, L, t, idle)) {
            L.write_back();
            lean_chain_forget();
            interp_pump_check_at(cpu, t, DIRTY_SITE_AFTER_TRANSFER);
            if (g_psx_call_bail) return k_lean_break;
            if (cpu->pc == 0) {
                cpu->pc = t;
                ++g_async_rfe_fire_count;
            }
            if (cpu->pc != t) return k_lean_break;
            L.load();
        }
        const uint32_t tphys = t & 0x1FFFFFFF;
        // A block this chain already took at t: the dirty-page answer, its
        // words, marks and the static gates cannot have moved since.
        InterpBlock* const memo = &g_interp_block_table[(t >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
        const bool known = memo->pc == t && memo->chain_ok == s_lean_epoch;
        if (!known && (t == ll.stop || tphys < 0x10000 || !interp_code_segment(t) || !dirty_ram_is_dirty(t)))
            return leave(k_lean_break);
        if (g_overlay_loader_live && overlay_loader_is_candidate(tphys)) {
            L.write_back();
            if (overlay_loader_dispatch(cpu, t)) {
                ++g_dirty_ram_native_handoffs;
                ++g_dirty_ram_blocks_run;
                return k_lean_break;
            }
            lean_chain_forget();
            L.load();
        }
        if (g_psx_mod_function_entry_hooks) {
            L.write_back();
            if (psx_mod_function_entry(cpu, t)) {
                ++g_dirty_ram_blocks_run;
                return k_lean_break;
            }
            lean_chain_forget();
            L.load();
        }
        if (n % 4096 == 0) {
            L.write_back();
            lean_chain_forget();
            debug_server_poll();
            debug_server_wait_if_paused();
            L.load();
        }
        ll.dirty_flag = true;
        ll.page = tphys >> 12;
        resume = t;
        // The loop's top.
        if (!g_interp_block_cache_on || !plain || s_ld_pend_armed || n >= k_block_guard_room_lean || track_mode() != T)
            return leave(k_lean_resume);
        InterpBlock* nb;
        if (known && memo->chain_ok == s_lean_epoch) {
            nb = memo;
            // lean_entry_ok's credit registers; the rest it reads holds through a chain.
            if (block_mode_cycles(nb, 0, L.cnt, L.bt) != F || !(L.cs < 32 && L.dr <= 32)) return leave(k_lean_resume);
        } else {
            L.write_back();
            nb = block_probe(t, ll.stop);
            if (!nb || !nb->lean || block_mode(nb, 0, true) != F || !lean_entry_ok(cpu)) return k_lean_resume;
            nb->chain_ok = s_lean_epoch;
            L.load();
        }
        ++L.chained;
        blk = nb;
    }
}
template int run_block_lean<2, 0>(CPUState*, InterpBlock*, LeanLoop&, uint64_t&, bool&, int&, uint32_t&, uint32_t&,
                                  uint32_t&);
template int run_block_lean<2, 1>(CPUState*, InterpBlock*, LeanLoop&, uint64_t&, bool&, int&, uint32_t&, uint32_t&,
                                  uint32_t&);
template int run_block_lean<2, 2>(CPUState*, InterpBlock*, LeanLoop&, uint64_t&, bool&, int&, uint32_t&, uint32_t&,
                                  uint32_t&);
}  // namespace interp_impl
