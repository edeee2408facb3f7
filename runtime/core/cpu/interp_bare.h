// The bare steps: a lean block's words run threaded with no bookkeeping,
// which a memo replays (interp_run_loop.cpp alone includes it).
#pragma once
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "runtime/core/cpu/interp_chain.h"
#include "runtime/core/cpu/interp_lean_run.h"
#include "runtime/core/cpu/interp_route.h"
#include "runtime/patches/widescreen/ws_backdrop_run.h"

namespace interp_impl {
namespace {

// A followed register step's own entry (bare's Fol) by its kind and whether
// it is a copy, or -1 for one that keeps its entry and tests its flag.
constexpr int lean_fol_slot(uint8_t k, bool move) {
    if (move) return k == INTERP_OP_ADDU ? 17 : k == INTERP_OP_ADDIU ? 18 : k == INTERP_OP_OR ? 19 : -1;
    constexpr int8_t at[INTERP_OP_LUI + 1] = {-1, 0, 1,  2,  -1, -1, -1, 3,  4,  5,  6,  7, -1,
                                              8,  9, 10, 11, 12, 13, 14, 15, -1, -1, -1, 16};
    return k <= INTERP_OP_LUI ? at[k] : -1;
}
// Its entry's index: the site entries' slots, JALR's left out.
constexpr uint8_t lean_fol_bare(int slot) {
    return uint8_t(slot < 8 ? INTERP_BARE_WS_LOAD + slot : INTERP_BARE_WS_LOAD_LIVE + (slot - 8));
}
static_assert(INTERP_BARE_WS_BRANCH == INTERP_BARE_WS_LOAD + 4 &&
              INTERP_BARE_WS_STORE == INTERP_BARE_WS_LOAD_LIVE + 8 && lean_fol_slot(INTERP_OP_SLL, false) == 0 &&
              lean_fol_slot(INTERP_OP_XOR, false) == 7 && lean_fol_slot(INTERP_OP_SLT, false) == 8 &&
              lean_fol_slot(INTERP_OP_XORI, false) == 15 && lean_fol_slot(INTERP_OP_LUI, false) == 16);
// The entry a followed step takes for its word's bare entry b (of kind k), or -1: its own kind's or copy's.
constexpr int lean_fol_of(uint8_t b, uint8_t k) {
    if (interp_bare_paired(b)) b = interp_bare_pair_own(b);
    if (b < INTERP_BARE_NOP) return b / 4u == k ? lean_fol_slot(k, false) : -1;
    if (b >= INTERP_BARE_MOVE && b < INTERP_BARE_MOVE_END)
        return interp_bare_move_kind((b - INTERP_BARE_MOVE) / 4u) == k ? lean_fol_slot(k, true) : -1;
    if (b >= INTERP_BARE_DEAD && b < INTERP_BARE_DEAD_END)
        return interp_bare_dead_kind((b - INTERP_BARE_DEAD) / 4u) == k ? lean_fol_slot(k, false) : -1;
    if (b == INTERP_BARE_CONST && k == INTERP_OP_ADDIU) return lean_fol_slot(k, false);
    return -1;
}
// Whether b takes one of the slots those entries take.
constexpr bool lean_fol_taken(uint8_t b) {
    return b >= INTERP_BARE_WS_LOAD && b < INTERP_BARE_WS_STORE + 4u && b != INTERP_BARE_JALR;
}

// The threaded table, one entry per kind and operand source
// (INTERP_BARE_FWD_*): an operand the step before wrote comes from a host
// register, not back through the guest register file.
#define LEAN_FOUR(k) &&bare_##k##_0, &&bare_##k##_1, &&bare_##k##_2, &&bare_##k##_3
#define LEAN_STOP4 &&bare_stop, &&bare_stop, &&bare_stop, &&bare_stop
// A half load's entries from rt (which it never reads) are those of one
// whose kind nothing reads (mark_kinds_dead): a run with the dead steps
// (Dead) loads its value alone, any other as its own entries.
#define LEAN_HALF_FOUR(k) \
    &&bare_##k##_0, &&bare_##k##_1, Dead ? &&bare_##k##_DEAD : &&bare_##k##_2, Dead ? &&bare_##k##_DEAD : &&bare_##k##_3
// One entry for all four operand sources: it reads both from the registers.
#define LEAN_SAME4(k) &&bare_##k, &&bare_##k, &&bare_##k, &&bare_##k
// An SLL's entries from rs are a multiply-by-constant chain's first step
// (interp_block.cpp's mark_mul_chains), which a tracked CPU-mode run takes
// whole (MulChain); the others take it as the SLL it is (whose rs is r0).
#define LEAN_SLL_ENTRIES \
    &&bare_SLL_0, MulChain ? &&bare_mul_chain : &&bare_SLL_1, &&bare_SLL_2, MulChain ? &&bare_mul_chain : &&bare_SLL_3
#define LEAN_BARE_ENTRIES                                                                                             \
    LEAN_STOP4, LEAN_SLL_ENTRIES, LEAN_FOUR(SRL), LEAN_FOUR(SRA), LEAN_FOUR(SLLV), LEAN_FOUR(SRLV), LEAN_FOUR(SRAV),  \
        LEAN_FOUR(ADDU), LEAN_FOUR(SUBU), LEAN_BITS_FOUR(AND), LEAN_BITS_FOUR(OR), LEAN_BITS_FOUR(XOR),               \
        LEAN_BITS_FOUR(NOR), LEAN_FOUR(SLT), LEAN_FOUR(SLTU), LEAN_FOUR(ADDIU), LEAN_FOUR(SLTI), LEAN_FOUR(SLTIU),    \
        LEAN_FOUR(ANDI), LEAN_FOUR(ORI), LEAN_FOUR(XORI), LEAN_FOUR(ADDIU_BIAS), LEAN_FOUR(SLTI_SITE),                \
        LEAN_FOUR(ALU_SITE), LEAN_FOUR(LUI), LEAN_FOUR(LB), LEAN_FOUR(LBU), LEAN_HALF_FOUR(LH), LEAN_HALF_FOUR(LHU),  \
        LEAN_FOUR(LW), LEAN_FOUR(SB), LEAN_FOUR(SH), LEAN_FOUR(SW), LEAN_FOUR(BEQ), LEAN_FOUR(BNE), LEAN_FOUR(BLEZ),  \
        LEAN_FOUR(BGTZ), LEAN_FOUR(BLTZ), LEAN_FOUR(BGEZ), LEAN_PAIR_ENTRIES(AND), LEAN_PAIR_ENTRIES(OR),             \
        LEAN_FOUR(J), LEAN_FOUR(JR), LEAN_ADDIU_GUARD_ENTRIES, &&bare_nop, &&bare_end, &&bare_jal, &&bare_unit,       \
        LEAN_FOL_WS_FOUR(WS_LOAD, SLL, SRL, SRA, ADDU), LEAN_FOL_WS_FOUR(WS_BRANCH, SUBU, AND, OR, XOR), &&bare_jalr, \
        LEAN_FOL_WS_FOUR(WS_LOAD_LIVE, SLT, SLTU, ADDIU, SLTI),                                                       \
        LEAN_FOL_WS_FOUR(WS_BRANCH_LIVE, SLTIU, ANDI, ORI, XORI), LEAN_FOL_OR(LUI, false, &&bare_WS_STORE),           \
        LEAN_FOL_OR(ADDU, true, &&bare_WS_STORE), LEAN_FOL_OR(ADDIU, true, &&bare_WS_STORE),                          \
        LEAN_FOL_OR(OR, true, &&bare_WS_STORE)
// A followed run of legs whose followed steps take entries of their own
// (Fol): the site entries' slots, which no word of its legs takes
// (bare_fol_marks), in the order of lean_fol_slot.
#define LEAN_FOL_OR(k, move, e) Fol ? &&bare_##k##_FOL##move : e
#define LEAN_FOL_WS_FOUR(w, k0, k1, k2, k3)                                         \
    LEAN_FOL_OR(k0, false, &&bare_##w##_0), LEAN_FOL_OR(k1, false, &&bare_##w##_1), \
        LEAN_FOL_OR(k2, false, &&bare_##w##_2), LEAN_FOL_OR(k3, false, &&bare_##w##_3)
#define LEAN_FOL_OWN(k, move) (Fol && lean_fol_slot(INTERP_OP_##k, move) >= 0)
// A two-register bitwise step's entries: a tracked CPU-mode run of legs'
// own (OwnBits, LEAN_BITS_STEPS), the kinds' own elsewhere.
#define LEAN_BITS_FOUR(k)                                                                           \
    OwnBits ? &&bare_##k##_BITS_0 : &&bare_##k##_0, OwnBits ? &&bare_##k##_BITS_1 : &&bare_##k##_1, \
        OwnBits ? &&bare_##k##_BITS_2 : &&bare_##k##_2, OwnBits ? &&bare_##k##_BITS_3 : &&bare_##k##_3
// Each of them a step of its own, the op's fields read once: after the
// shared step's join they were read again, and the registers moved. A
// source whose kind the store holds takes the shared step.
#define LEAN_BITS_STEP(k, x, f, ra, rb)                                                                             \
    bare_##k##_BITS_##f : if constexpr (OwnBits) {                                                                  \
        const uint32_t bs = o->rs, bt = o->rt, bd = o->rd;                                                          \
        a = ra;                                                                                                     \
        b = rb;                                                                                                     \
        /* A dead web's step (legs_web_find, Web's instance): its value alone. */                                   \
        if constexpr (Web)                                                                                          \
            if (web_at >> o->step & 1u) {                                                                           \
                put(bd, x);                                                                                         \
                LEAN_NEXT;                                                                                          \
            }                                                                                                       \
        const uint32_t ka = t.kind[bs], kb = t.kind[bt];                                                            \
        if ((ka | kb) < k_kind_store) [[likely]] {                                                                  \
            put(bd, x);                                                                                             \
            /* (bare_post's form, both halves first; a web's live steps mostly miss that test) */                   \
            if constexpr (Web)                                                                                      \
                t.template bare_post<INTERP_OP_##k, INTERP_PG_TRACK, false, false, OpenRam>(*o, bd, a, b, last, ka, \
                                                                                            kb);                    \
            else                                                                                                    \
                t.template bits_post<INTERP_OP_##k>(*o, bd, a, b, last, ka, kb);                                    \
            LEAN_NEXT;                                                                                              \
        }                                                                                                           \
        goto bare_##k;                                                                                              \
    }                                                                                                               \
    __builtin_unreachable();
#define LEAN_BITS_KIND(k, x)              \
    LEAN_BITS_STEP(k, x, 0, g[bs], g[bt]) \
    LEAN_BITS_STEP(k, x, 1, last, g[bt]) LEAN_BITS_STEP(k, x, 2, g[bs], last) LEAN_BITS_STEP(k, x, 3, last, last)
#define LEAN_BITS_STEPS \
    LEAN_BITS_KIND(AND, a& b) LEAN_BITS_KIND(OR, a | b) LEAN_BITS_KIND(XOR, a ^ b) LEAN_BITS_KIND(NOR, ~(a | b))
// INTERP_BARE_PAIR's entries: a self-loop's scalar run's paired steps
// (Pairs); any other run's one step more, into the own entry (an entry of
// those in the others' threading moved their code).
#define LEAN_PAIR_ENTRIES(k)                                                                  \
    Pairs ? &&bare_##k##_PAIR_0 : &&bare_unpair, Pairs ? &&bare_##k##_PAIR_1 : &&bare_unpair, \
        Pairs ? &&bare_##k##_PAIR_2 : &&bare_unpair, Pairs ? &&bare_##k##_PAIR_3 : &&bare_unpair
// INTERP_BARE_ADDIU_GUARD's: any other run takes the own entries straight.
#define LEAN_ADDIU_GUARD_ENTRIES                                                                \
    Pairs ? &&bare_ADDIU_PAIR_0 : &&bare_ADDIU_0, Pairs ? &&bare_ADDIU_PAIR_1 : &&bare_ADDIU_1, \
        Pairs ? &&bare_ADDIU_PAIR_2 : &&bare_ADDIU_2, Pairs ? &&bare_ADDIU_PAIR_3 : &&bare_ADDIU_3
static_assert(INTERP_BARE_PAIR == 4u * (INTERP_OP_BGEZ + 1u) && INTERP_BARE_PAIR_END == 4u * INTERP_OP_J &&
              INTERP_BARE_ADDIU_GUARD == 4u * (INTERP_OP_JR + 1u));
static_assert(INTERP_BARE_JAL == INTERP_BARE_END + 1u && INTERP_BARE_UNIT == INTERP_BARE_JAL + 1u &&
              INTERP_BARE_NOP == 4u * (INTERP_OP_TERM + 1u) && INTERP_BARE_WS_LOAD == INTERP_BARE_UNIT + 1u &&
              INTERP_BARE_WS_BRANCH == INTERP_BARE_WS_LOAD + 4u && INTERP_BARE_JALR == INTERP_BARE_WS_BRANCH + 4u &&
              INTERP_BARE_WS_LOAD_LIVE == INTERP_BARE_JALR + 1u &&
              INTERP_BARE_WS_BRANCH_LIVE == INTERP_BARE_WS_LOAD_LIVE + 4u &&
              INTERP_BARE_WS_STORE == INTERP_BARE_WS_BRANCH_LIVE + 4u &&
              INTERP_BARE_GTE_MEMORY == INTERP_BARE_WS_STORE + 4u);
static_assert(INTERP_OP_SLL == 1 && INTERP_OP_ALU_SITE == 23 && INTERP_OP_LUI == 24 && INTERP_OP_LB == 25 &&
              INTERP_OP_SW == 32 && INTERP_OP_BEQ == 33 && INTERP_OP_BGEZ == 38 && INTERP_OP_J == 41 &&
              INTERP_OP_JR == 42 && INTERP_OP_TERM == 43);
// The mask of the steps whose loads meet RAM: a tracked run of legs reads its leg's (LegRam).
#define LEAN_RAM_AT (LegRam ? at_cl->ram : ram)
// The next step; whole runs end at the stop one past the words (INTERP_BARE_END).
#define LEAN_NEXT                      \
    if constexpr (!Whole)              \
        if (++o == end) goto bare_end; \
    if constexpr (Whole) ++o;          \
    goto* k_at[o->bare]
// A kind's four entries: its operands, then its step.
#define LEAN_FETCH(k) LEAN_FETCH_AS(k, )
#define LEAN_FETCH_AS(k, keep)                  \
    bare_##k##_0 : a = g[o->rs];                \
    b = g[o->rt];                               \
    keep;                                       \
    goto bare_##k;                              \
    bare_##k##_1 : LEAN_PASSED_ON a = last;     \
    b = g[o->rt];                               \
    keep;                                       \
    goto bare_##k;                              \
    bare_##k##_2 : LEAN_PASSED_ON a = g[o->rs]; \
    b = last;                                   \
    keep;                                       \
    goto bare_##k;                              \
    bare_##k##_3 : LEAN_PASSED_ON a = b = last; \
    keep;                                       \
    goto bare_##k;
// A tracked CPU-mode run's bitwise step of an immediate: its source's kind
// read by each entry, so the step reads rs none again where the entries meet.
#define LEAN_FETCH_RS(k) LEAN_FETCH_AS(k, if constexpr (LEAN_RS_KEPT(k)) rs_kind = t.kind[o->rs])
#define LEAN_RS_KEPT(k) (T == 2 && !Steady && INTERP_OP_##k >= INTERP_OP_ANDI && INTERP_OP_##k <= INTERP_OP_XORI)
// A plain run's step is short and each entry gets a copy of it, as do most
// of a geometry run's; one that tracks the CPU's values is not, so one entry
// runs into it and the others jump there. Left to the compiler, which one
// follows the layout of the rest of the run, and a change elsewhere once
// moved the jump onto the entry from the registers, the one most of those
// steps take. (Told of it, the geometry run's copies of its short steps went
// too.)
#define LEAN_PASSED_ON      \
    if constexpr (T == 2) { \
        [[unlikely]];       \
    }
// clang-format off
#define LEAN_FETCHES                                                                                              \
    LEAN_FETCH(SLL) LEAN_FETCH(SRL) LEAN_FETCH(SRA) LEAN_FETCH(SLLV) LEAN_FETCH(SRLV) LEAN_FETCH(SRAV)            \
    LEAN_FETCH(ADDU) LEAN_FETCH(SUBU) LEAN_FETCH_PAIRED(AND, a & b) LEAN_FETCH_PAIRED(OR, a | b)                  \
    LEAN_FETCH(XOR) LEAN_FETCH(NOR)                                                                               \
    LEAN_FETCH(SLT) LEAN_FETCH(SLTU) LEAN_FETCH(ADDIU) LEAN_FETCH(SLTI) LEAN_FETCH(SLTIU) LEAN_FETCH_RS(ANDI)        \
    LEAN_FETCH_RS(ORI) LEAN_FETCH_RS(XORI) LEAN_FETCH(ADDIU_BIAS) LEAN_FETCH(SLTI_SITE) LEAN_FETCH(ALU_SITE)            \
    LEAN_FETCH(LUI) LEAN_FETCH(LB)                                                                                \
    LEAN_FETCH(LBU)                                                                                               \
    LEAN_FETCH(LH) LEAN_FETCH(LHU) LEAN_FETCH(LW) LEAN_FETCH(SB) LEAN_FETCH(SH) LEAN_FETCH(SW) LEAN_FETCH(BEQ)    \
    LEAN_FETCH(BNE) LEAN_FETCH(BLEZ) LEAN_FETCH(BGTZ) LEAN_FETCH(BLTZ) LEAN_FETCH(BGEZ) LEAN_FETCH(J)             \
    LEAN_FETCH(JR) LEAN_FETCH(WS_LOAD) LEAN_FETCH(WS_BRANCH) LEAN_FETCH(WS_LOAD_LIVE) LEAN_FETCH(WS_BRANCH_LIVE)  \
    LEAN_FETCH(ADDU_MOVE) LEAN_FETCH(SUBU_MOVE) LEAN_FETCH(ADDIU_MOVE) LEAN_FETCH(OR_MOVE)
// clang-format on
// A tracked run's copies (INTERP_BARE_MOVE); an untracked one takes their kinds' own entries.
#define LEAN_MOVE_ENTRIES LEAN_MOVE_FOUR(ADDU), LEAN_MOVE_FOUR(SUBU), LEAN_MOVE_FOUR(ADDIU), LEAN_MOVE_FOUR(OR)
#define LEAN_MOVE_FOUR(k) LEAN_MOVE_ONE(k, 0), LEAN_MOVE_ONE(k, 1), LEAN_MOVE_ONE(k, 2), LEAN_MOVE_ONE(k, 3)
// (A tracked CPU-mode run's copy reads its source from the registers whatever its entry: LEAN_COPY_STEPS.)
#define LEAN_MOVE_ONE(k, f) T == 2 && !Steady ? &&bare_##k##_COPY : T != 0 ? &&bare_##k##_MOVE_##f : &&bare_##k##_##f
// INTERP_BARE_DEAD's entries: the own steps (Dead) of a tracked CPU-mode run
// of rings, legs or linked memos, the kinds' own entries elsewhere.
#define LEAN_DEAD_ENTRIES                                                                                      \
    LEAN_DEAD_FOUR(SLL), LEAN_DEAD_FOUR(SRL), LEAN_DEAD_FOUR(SRA), LEAN_DEAD_FOUR(ADDU), LEAN_DEAD_FOUR(SUBU), \
        LEAN_DEAD_FOUR(XOR), Dead ? &&bare_ANDI_DEAD : &&bare_ANDI_0, Dead ? &&bare_ANDI_DEAD : &&bare_ANDI_1, \
        Dead ? &&bare_ADDU_DEAD : LEAN_MOVE_ONE(ADDU, 0), Dead ? &&bare_ADDU_DEAD : LEAN_MOVE_ONE(OR, 0)
#define LEAN_DEAD_FOUR(k)                                                                 \
    Dead ? &&bare_##k##_DEAD : &&bare_##k##_0, Dead ? &&bare_##k##_DEAD : &&bare_##k##_1, \
        Dead ? &&bare_##k##_DEAD : &&bare_##k##_2, Dead ? &&bare_##k##_DEAD : &&bare_##k##_3
// Their values alone, the operands from the registers (the step before's
// write is there too). (Cold: placed among the hot steps, they moved the
// registers those keep, the links' run's word load an instruction dearer.)
// A multiply-by-constant chain whole (LeanTrack::mul_chain), or its steps from
// the one whose kind is the hook's; two interleaved ones whole or not at
// all (LeanTrack::mul_pair); from the first, the SLL's own entry.
#define LEAN_MUL_CHAIN_STEP                                                                                        \
    bare_mul_chain:                                                                                                \
    if constexpr (MulChain)                                                                                        \
        if (const uint32_t j = o->ws_k >> 26 & 1 ? t.template mul_pair<Loop>(o) : t.template mul_chain<Loop>(o)) { \
            last = g[o->pdst];                                                                                     \
            o += j;                                                                                                \
            goto* k_at[o->bare];                                                                                   \
        }                                                                                                          \
    goto bare_SLL_0;
#define LEAN_DEAD_STEPS                               \
    bare_SLL_DEAD:                                    \
    __attribute__((cold));                            \
    put(o->rd, g[o->rt] << o->sa);                    \
    LEAN_NEXT;                                        \
    bare_SRL_DEAD:                                    \
    __attribute__((cold));                            \
    put(o->rd, g[o->rt] >> o->sa);                    \
    LEAN_NEXT;                                        \
    bare_SRA_DEAD:                                    \
    __attribute__((cold));                            \
    put(o->rd, uint32_t(int32_t(g[o->rt]) >> o->sa)); \
    LEAN_NEXT;                                        \
    bare_ADDU_DEAD:                                   \
    __attribute__((cold));                            \
    put(o->rd, g[o->rs] + g[o->rt]);                  \
    LEAN_NEXT;                                        \
    bare_SUBU_DEAD:                                   \
    __attribute__((cold));                            \
    put(o->rd, g[o->rs] - g[o->rt]);                  \
    LEAN_NEXT;                                        \
    bare_XOR_DEAD:                                    \
    __attribute__((cold));                            \
    put(o->rd, g[o->rs] ^ g[o->rt]);                  \
    LEAN_NEXT;                                        \
    bare_ANDI_DEAD:                                   \
    __attribute__((cold));                            \
    put(o->rt, g[o->rs] & o->imm);                    \
    LEAN_NEXT;                                        \
    LEAN_DEAD_HALF(LH, true)                          \
    LEAN_DEAD_HALF(LHU, false)
// (The load stops the run where its own entry would; no other run comes
// here.)
#define LEAN_DEAD_HALF(k, sign)                                                                \
    bare_##k##_DEAD : __attribute__((cold));                                                   \
    if constexpr (Dead) {                                                                      \
        if (!bare_load<2, sign>(*o, g[o->rs], LEAN_RAM_AT >> o->step & 1u, v)) goto bare_stop; \
        put(o->rt, v);                                                                         \
        LEAN_NEXT;                                                                             \
    }                                                                                          \
    __builtin_unreachable();
// An AND's or OR's four entries with the paired ones (INTERP_BARE_PAIR)
// before them: a self-loop's scalar run (Pairs) takes a paired guard's step
// there, its form's test alone (steady_guard_pair_holds) as the own entry's
// guard would answer it (the flag is set with the entry); in any other run
// each labels the own entry's code, no entry more for its threading.
#define LEAN_FETCH_PAIRED(k, x)                                                                          \
    bare_##k##_PAIR_0 : LEAN_PAIR_STEP(k, x, g[o->rs], g[o->rt]) bare_##k##_0 : a = g[o->rs];            \
    b = g[o->rt];                                                                                        \
    goto bare_##k;                                                                                       \
    bare_##k##_PAIR_1 : LEAN_PAIR_STEP(k, x, last, g[o->rt]) bare_##k##_1 : LEAN_PASSED_ON a = last;     \
    b = g[o->rt];                                                                                        \
    goto bare_##k;                                                                                       \
    bare_##k##_PAIR_2 : LEAN_PAIR_STEP(k, x, g[o->rs], last) bare_##k##_2 : LEAN_PASSED_ON a = g[o->rs]; \
    b = last;                                                                                            \
    goto bare_##k;                                                                                       \
    bare_##k##_PAIR_3 : LEAN_PAIR_STEP(k, x, last, last) bare_##k##_3 : LEAN_PASSED_ON a = b = last;     \
    goto bare_##k;
#define LEAN_PAIR_STEP(k, x, ra, rb)                                                                     \
    if constexpr (Pairs) {                                                                               \
        a = ra;                                                                                          \
        b = rb;                                                                                          \
        const uint32_t px = x;                                                                           \
        if (!Track::template steady_guard_pair_holds<INTERP_OP_##k>(o->gform, a, b, px)) goto bare_stop; \
        if constexpr (Guards % 2 == 0) Track::steady_kept[o->step] = px;                                 \
        put(o->rd, px);                                                                                  \
        LEAN_NEXT;                                                                                       \
    }
// An ADDIU's guard of its own form (INTERP_BARE_ADDIU_GUARD,
// steady_addiu_holds) in a self-loop's scalar run (Pairs), after the cold
// steps: placed before the own entries, it cost the run's other guarded
// steps more than it saved.
#define LEAN_ADDIU_GUARD_STEP(f, ra)                                         \
    bare_ADDIU_PAIR_##f : if constexpr (Pairs) {                             \
        a = ra;                                                              \
        const uint32_t px = a + o->imm;                                      \
        if (!t.steady_addiu_holds(o->gform, a, px, o->step)) goto bare_stop; \
        if constexpr (Guards % 2 == 0) Track::steady_kept[o->step] = px;     \
        put(o->rt, px);                                                      \
        LEAN_NEXT;                                                           \
    }                                                                        \
    goto bare_stop;
#define LEAN_ADDIU_GUARD_STEPS         \
    LEAN_ADDIU_GUARD_STEP(0, g[o->rs]) \
    LEAN_ADDIU_GUARD_STEP(1, last) LEAN_ADDIU_GUARD_STEP(2, g[o->rs]) LEAN_ADDIU_GUARD_STEP(3, last)
// A tracked CPU-mode run's copy: its source's value and kind, one register
// read for both (the step before's write is there too), the copy's kind
// as bare_post makes it; a source the store holds takes the copy's own step.
// (Its writes as put's: a call more of it took that out of line.)
#define LEAN_COPY_STEP(k, src, dst)                               \
    bare_##k##_COPY : if constexpr (T == 2 && !Steady) {          \
        const uint32_t cs = src, cd = dst;                        \
        /* (Register numbers: no widening of either again.) */    \
        if (cs > 31u || cd > 31u) __builtin_unreachable();        \
        const uint32_t ck = t.kind[cs];                           \
        if (ck < k_kind_store) [[likely]] {                       \
            const uint32_t cv = g[cs];                            \
            g[cd] = cv;                                           \
            last = cv;                                            \
            t.template note_copy<true, OpenRam>(cd, ck & 7u, cv); \
            LEAN_NEXT;                                            \
        }                                                         \
        /* (The rare way's fields read again, none kept.) */      \
        asm("" : "+r"(o));                                        \
    }                                                             \
    a = g[o->rs];                                                 \
    b = g[o->rt];                                                 \
    goto bare_##k##_MOVE;
#define LEAN_COPY_STEPS                        \
    LEAN_COPY_STEP(ADDU, o->rs | o->rt, o->rd) \
    LEAN_COPY_STEP(SUBU, o->rs | o->rt, o->rd) \
    LEAN_COPY_STEP(ADDIU, o->rs, o->rt) LEAN_COPY_STEP(OR, o->rs | o->rt, o->rd)
#define LEAN_MOVE_STEPS                                            \
    bare_ADDU_MOVE:                                                \
    LEAN_STEP_AS(ADDU, o->rd, a + b, INTERP_PG_TRACK, true);       \
    bare_SUBU_MOVE:                                                \
    LEAN_STEP_AS(SUBU, o->rd, a - b, INTERP_PG_TRACK, true);       \
    bare_ADDIU_MOVE:                                               \
    LEAN_STEP_AS(ADDIU, o->rt, a + o->imm, INTERP_PG_TRACK, true); \
    bare_OR_MOVE:                                                  \
    LEAN_STEP_AS(OR, o->rd, a | b, INTERP_PG_TRACK, true);
// What the tracking takes as rt's value: an immediate's step reads none (its
// rt is the result's), so a bare step need not load the register for it.
template <uint8_t K>
[[gnu::always_inline]] constexpr uint32_t lean_rt_operand(uint32_t b) {
    return K >= INTERP_OP_ADDIU && K <= INTERP_OP_LUI && K != INTERP_OP_ALU_SITE ? 0u : b;
}
// A followed run of legs' count (LeanTrack::legs_count_steps): its ADDIU
// while the ANDI before it left kind 3, and the ANDI after such an ADDIU,
// of the kinds the count's range gives (cnt_next: the one that may take it).
#define LEAN_COUNT_ON (Count && Follow && Cycle == 2 && T == 2)
#define LEAN_COUNT_STEP(k, pg, move, x)                                                                \
    if constexpr (LEAN_COUNT_ON && !move && INTERP_OP_##k == INTERP_OP_ADDIU && pg == INTERP_PG_ARITH) \
        if (o == cnt_next) {                                                                           \
            cnt_next = nullptr;                                                                        \
            if (x <= Track::cnt_mask_at) {                                                             \
                put(dst, x);                                                                           \
                t.note_r(dst, 7u);                                                                     \
                cnt_next = Track::cnt_and_at;                                                          \
                LEAN_NEXT;                                                                             \
            }                                                                                          \
        }                                                                                              \
    if constexpr (LEAN_COUNT_ON && !move && INTERP_OP_##k == INTERP_OP_ANDI)                           \
        if (o == cnt_next) {                                                                           \
            put(dst, x);                                                                               \
            t.note_r(dst, 3u);                                                                         \
            cnt_next = Track::cnt_add_at;                                                              \
            LEAN_NEXT;                                                                                 \
        }
#define LEAN_COUNT_ARM(k)                                            \
    if constexpr (LEAN_COUNT_ON && INTERP_OP_##k == INTERP_OP_ANDI)  \
        if (o == Track::legs_cnt->cnt_and && t.kind[dst] == 3u) {    \
            ++g_interp_block_stats.pgxp_count_arms;                  \
            Track::cnt_add_at = cnt_next = Track::legs_cnt->cnt_add; \
            Track::cnt_and_at = o;                                   \
            Track::cnt_mask_at = Track::legs_cnt->cnt_mask;          \
        }
// A followed step: its kind as an unsteady run takes it; one that would call out stops the run.
#define LEAN_FOLLOWED(k, d, x, pg, move)                                                                           \
    const uint32_t dst = d;                                                                                        \
    LEAN_COUNT_STEP(k, pg, move, x);                                                                               \
    if constexpr (Adds && INTERP_OP_##k == INTERP_OP_ADDIU && pg == INTERP_PG_ARITH && !move) {                    \
        /* A source of no scalar that gains none (a pointer, most often): its halves alone. */                     \
        const uint32_t ks = t.kind[o->rs];                                                                         \
        if (ks >= k_kind_store) goto bare_stop;                                                                    \
        put(dst, x);                                                                                               \
        if (!(ks & 4u) && ((ks & 3u) != 3u || !Kelvane::pgxp_is_16bit(a))) [[likely]] {                            \
            t.note_r(dst, (ks & 3u) && (a & 0xFFFFu) + o->imm <= 0xFFFFu ? 3u : 0u);                               \
            LEAN_NEXT;                                                                                             \
        }                                                                                                          \
        t.template bare_post<INTERP_OP_##k, pg, move, true>(*o, dst, a, 0u, last, ks, 0u);                         \
        LEAN_NEXT;                                                                                                 \
    }                                                                                                              \
    uint32_t ka, kb;                                                                                               \
    if (!t.template bare_inline<INTERP_OP_##k, pg, move>(*o, a, ka, kb)) goto bare_stop;                           \
    put(dst, x);                                                                                                   \
    t.template bare_post<INTERP_OP_##k, pg, move, T == 2>(*o, dst, a, lean_rt_operand<INTERP_OP_##k>(b), last, ka, \
                                                          kb);                                                     \
    LEAN_COUNT_ARM(k);                                                                                             \
    LEAN_NEXT;
// A register step with its tracking, the op's class its entry's
// (interp_block.cpp gives a step of another class none): where its sources'
// kinds are known the result's follows from them after the write; else the
// tracking's calls run around it. A steady pass stops before a step its
// tracking would take otherwise.
#define LEAN_STEP(k, d, x) LEAN_STEP_AS(k, d, x, interp_bare_class(INTERP_OP_##k, false), false)
#define LEAN_STEP_AS(k, d, x, pg, move)                                                                                \
    if constexpr (T != 0 && !Steady) {                                                                                 \
        const uint32_t dst = d;                                                                                        \
        if (dst > 31u) __builtin_unreachable();                                                                        \
        /* A constant shift (not by 16) of a source of no scalar, its kind known: the empty kind, from one */          \
        /* test of the kind for both bare_inline's and arith_kind_value's; of one that may hold a scalar, */           \
        /* bare_post's form with no test more. */                                                                      \
        if constexpr (T == 2 && pg == INTERP_PG_ARITH && !move && INTERP_OP_##k <= INTERP_OP_SRA)                      \
            if (o->sa != 16u) [[likely]] {                                                                             \
                const uint32_t sk = t.kind[o->rt];                                                                     \
                if ((sk & (k_kind_store | 7u)) <= 2u) [[likely]] {                                                     \
                    put(dst, x);                                                                                       \
                    t.note_r(dst, 0);                                                                                  \
                    LEAN_NEXT;                                                                                         \
                }                                                                                                      \
                if (sk < k_kind_store) {                                                                               \
                    /* (Its low bits at 3 or above, as the test before found: kind_may_scalar's.) */                   \
                    if ((sk & 7u) < 3u) __builtin_unreachable();                                                       \
                    if constexpr (Cycle == 2) {                                                                        \
                        /* The legs': its kind worked out before the write, after which the step's fields would be */  \
                        /* read again (a shift's is never the hook's, -1). */                                          \
                        const int c = Track::template arith_kind_value<INTERP_OP_##k, true>(*o, a, b, x, 0u, sk & 7u); \
                        put(dst, x);                                                                                   \
                        t.template arith_kind_put<INTERP_OP_##k, true, OpenRam>(*o, dst, a, b, x, c);                  \
                        LEAN_NEXT;                                                                                     \
                    }                                                                                                  \
                    put(dst, x);                                                                                       \
                    t.template bare_post<INTERP_OP_##k, pg, move, Loop && T == 2, OpenRam && T == 2>(*o, dst, a, b,    \
                                                                                                     last, 0u, sk);    \
                    LEAN_NEXT;                                                                                         \
                }                                                                                                      \
            }                                                                                                          \
        uint32_t ka, kb;                                                                                               \
        if (!t.template bare_inline<INTERP_OP_##k, pg, move>(*o, a, ka, kb, LEAN_RS_KEPT(k) ? int(rs_kind) : -1))      \
            [[unlikely]] {                                                                                             \
            /* A hash's bitwise step of sources the store holds: the hook's own form, no call (in legs: */             \
            /* elsewhere the test cost more than the calls it saved). */                                               \
            if constexpr (Cycle == 2 && !Record && T == 2 && !move && INTERP_OP_##k >= INTERP_OP_AND &&                \
                          INTERP_OP_##k <= INTERP_OP_NOR)                                                              \
                if (LeanTrack<T>::bitwise_own_kinds(ka, kb) && t.template bitwise_own<INTERP_OP_##k>(*o, a, b, x)) {   \
                    put(dst, x);                                                                                       \
                    LEAN_NEXT;                                                                                         \
                }                                                                                                      \
            if constexpr (Cycle != 0 && !Loop && T == 2 && pg == INTERP_PG_ARITH && !move &&                           \
                          LeanTrack<T>::apart_kind(INTERP_OP_##k)) {                                                   \
                /* A source of k_kind_apart or k_kind_own_x: its form here; else where tracked_out goes on. A */       \
                /* constant shift's rs is read only here (its entries' need not), before the write. */                 \
                const uint32_t ra = INTERP_OP_##k <= INTERP_OP_SRA ? g[o->rs] : a;                                     \
                put(dst, x);                                                                                           \
                if (t.template apart_bare<INTERP_OP_##k, bool(Cycle == 2 && !Record)>(*o, ra, b, last, ka, kb)) {      \
                    LEAN_NEXT;                                                                                         \
                }                                                                                                      \
                t.carry_here = false;                                                                                  \
                t.template tracked_more<INTERP_OP_##k>(*o, ra, b);                                                     \
                LEAN_NEXT;                                                                                             \
            }                                                                                                          \
            /* The tracking's calls write no register: operands read again. */                                         \
            if (track.template pre<INTERP_OP_##k, pg, true>(*o)) {                                                     \
                a = g[o->rs];                                                                                          \
                b = g[o->rt];                                                                                          \
            }                                                                                                          \
            put(dst, x);                                                                                               \
            track.template post<INTERP_OP_##k, pg>(*o, a, lean_rt_operand<INTERP_OP_##k>(b), last);                    \
            LEAN_NEXT;                                                                                                 \
        }                                                                                                              \
        put(dst, x);                                                                                                   \
        t.template bare_post<INTERP_OP_##k, pg, move, Loop && T == 2, OpenRam && T == 2, Cycle == 2>(                  \
            *o, dst, a, lean_rt_operand<INTERP_OP_##k>(b), last, ka, kb);                                              \
        LEAN_NEXT;                                                                                                     \
    }                                                                                                                  \
    if constexpr (Follow && !LEAN_FOL_OWN(k, move))                                                                    \
        if (o->flags & INTERP_OPF_FOLLOW) [[unlikely]] {                                                               \
            LEAN_FOLLOWED(k, d, x, pg, move)                                                                           \
        }                                                                                                              \
    if constexpr (Steady && T == 2)                                                                                    \
        if (Track::template steady_stops<INTERP_OP_##k, Cycle != 0>(*o, b)) [[unlikely]]                               \
            goto bare_stop;                                                                                            \
    if constexpr (Guards && !Held && pg != INTERP_PG_PLAIN && INTERP_OP_##k != INTERP_OP_LUI) {                        \
        /* (A plain step's or an LUI's kind is its class's: never a guard.) */                                         \
        const uint32_t gd = d, gx = x;                                                                                 \
        if (o->flags & INTERP_OPF_GUARD) [[unlikely]] {                                                                \
            /* (A guard of a form its kinds leave asks one bit: steady_guard_form.) */                                 \
            const uint32_t gi = o->step + lap_at;                                                                      \
            /* (Paired: a paired form's test, the whole test's answer.) */                                             \
            if (LEAN_PAIRED_FORM(k, pg, move)) {                                                                       \
                if (!LEAN_PAIRED_HOLDS(k, a, b, gx)) goto bare_stop;                                                   \
            } else if constexpr (Track::template steady_guard_formed<INTERP_OP_##k, pg, move>) {                       \
                if (const uint32_t gf = o->gform; gf & 0x80u) [[likely]] {                                             \
                    if (!(gf >> Track::template steady_guard_at<INTERP_OP_##k>(a, b, gx) & 1u)) goto bare_stop;        \
                } else if (t.template steady_guard_fails<INTERP_OP_##k, pg, move>(*o, a, b, gx, gi)) {                 \
                    goto bare_stop;                                                                                    \
                }                                                                                                      \
            } else if (t.template steady_guard_fails<INTERP_OP_##k, pg, move>(*o, a, b, gx, gi)) {                     \
                goto bare_stop;                                                                                        \
            }                                                                                                          \
            /* (What a stop may write as its register's scalar: steady_kept.) */                                       \
            if constexpr (Guards % 2 == 0) Track::steady_kept[o->step + lap_at] = gx;                                  \
        }                                                                                                              \
        put(gd, gx);                                                                                                   \
        LEAN_NEXT;                                                                                                     \
    }                                                                                                                  \
    put(d, x);                                                                                                         \
    LEAN_NEXT;                                                                                                         \
    /* A followed run of legs' followed step of its own entry (LEAN_FOL_OWN): no flag to test. */                      \
    bare_##k##_FOL##move : __attribute__((unused));                                                                    \
    if constexpr (LEAN_FOL_OWN(k, move)) {                                                                             \
        a = g[o->rs];                                                                                                  \
        b = g[o->rt];                                                                                                  \
        LEAN_FOLLOWED(k, d, x, pg, move)                                                                               \
    }                                                                                                                  \
    __builtin_unreachable()
// A Paired run's AND or OR guard of a paired form (bare's Paired).
#define LEAN_PAIRED_FORM(k, pg, move)                                                                                 \
    (Paired && !move && pg == INTERP_PG_TRACK && (INTERP_OP_##k == INTERP_OP_AND || INTERP_OP_##k == INTERP_OP_OR) && \
     (o->gform & (0x80u | INTERP_GFORM_PAIR)) == INTERP_GFORM_PAIR)
#define LEAN_PAIRED_HOLDS(k, a, b, x) Track::template steady_guard_pair_holds<INTERP_OP_##k>(o->gform, a, b, x)
#define LEAN_BARE_LOAD(k, size, sign)                                                                  \
    bare_##k : LEAN_STEADY_ONLY_WORD(k);                                                               \
    LEAN_RECORD;                                                                                       \
    LEAN_ASKED_LOAD(k, size, sign);                                                                    \
    if constexpr (T != 0 && !Steady && size == 4) LEAN_BARE_RAM_WORD_LOAD(OpenRam, true)               \
    if constexpr (T == 2 && !Steady && size == 2) LEAN_BARE_RAM_HALF_LOAD(k, sign, OpenRam)            \
    /* (A count's word's load is among the followed ones: one test for a step that is neither.) */     \
    if constexpr (Follow && Loop)                                                                      \
        if (o->flags & INTERP_OPF_FOLLOW) [[unlikely]] {                                               \
            ++g_interp_block_stats.pgxp_follow_loads;                                                  \
            if constexpr (size == 4 || size == 2)                                                      \
                if ((Track::fwd_at >> o->step & 1u) && Track::fwd_kind != 0xFFu) {                     \
                    /* A count's word whose store kept its kind back (LeanTrack::fwd_at). */           \
                    if (!bare_load<size, sign>(*o, a, LEAN_RAM_AT >> o->step & 1u, v)) goto bare_stop; \
                    put(o->rt, v);                                                                     \
                    t.note_r(o->rt, Track::fwd_kind);                                                  \
                    LEAN_NEXT;                                                                         \
                }                                                                                      \
            /* A followed load: its word's shadow as it stands (steady_reloads). */                    \
            if constexpr (T != 0 && size == 4) LEAN_BARE_RAM_WORD_LOAD(false, false)                   \
            if constexpr (T == 2 && size == 2) LEAN_BARE_RAM_HALF_LOAD(k, sign, false)                 \
            if (!bare_load<size, sign>(*o, a, LEAN_RAM_AT >> o->step & 1u, v)) goto bare_stop;         \
            put(o->rt, v);                                                                             \
            t.template track_load<true, INTERP_OP_##k>(*o, a + o->imm, v);                             \
            LEAN_NEXT;                                                                                 \
        }                                                                                              \
    if (!bare_load<size, sign>(*o, a, LEAN_RAM_AT >> o->step & 1u, v)) goto bare_stop;                 \
    put(o->rt, v);                                                                                     \
    track.template load<INTERP_OP_##k>(*o, a + o->imm, v);                                             \
    LEAN_FOLLOW_LOAD;                                                                                  \
    LEAN_NEXT;
#define LEAN_BARE_BYTE_LOAD(k, sign)                                                                              \
    bare_##k : LEAN_RECORD;                                                                                       \
    if (!bare_byte_load<sign>(*o, a, LEAN_RAM_AT >> o->step & 1u, v, Loop ? byte_at : byte_bits)) goto bare_stop; \
    if constexpr (T == 2 && !Steady && OpenRam && !Blind && Cycle == 2) {                                         \
        /* (track_load's answer under the open gate: the empty kind, rt read once, before the write. The */       \
        /* legs' alone: the other runs came out dearer in their layout with it.) */                               \
        const uint32_t rt = o->rt;                                                                                \
        put(rt, v);                                                                                               \
        t.note_r(rt, 0);                                                                                          \
        LEAN_FOLLOW_LOAD;                                                                                         \
        LEAN_NEXT;                                                                                                \
    }                                                                                                             \
    put(o->rt, v);                                                                                                \
    if constexpr (Blind) Track::blind_val[looped & 1u][o->step] = v;                                              \
    /* (A tracked CPU-mode run's takes its inline gate as the run found it, OpenRam's: a geometry */              \
    /* run's steps came out dearer in their layout with it.) */                                                   \
    if constexpr (T == 2 && !Steady)                                                                              \
        t.template track_load<true, INTERP_OP_##k, false, OpenRam>(*o, a + o->imm, last);                         \
    else                                                                                                          \
        track.template load<INTERP_OP_##k>(*o, a + o->imm, last);                                                 \
    LEAN_FOLLOW_LOAD;                                                                                             \
    LEAN_NEXT;
// A scalar rule's pass stores its source of the kind the verdict found at
// the step (steady_scalar_kinds_ok's ka), which a later step of the pass
// may overwrite: the run's end gives the registers the kinds they began with
// (steady_scalar_stop).
// (Guards 3 and 4: a verdict whose stores are not fixed, steady_stored; a
// ring's whose SWs or SBs store registers its steps write. 5 and 6 the same
// with stores its stop writes the shadows of, steady_last_sw.)
#define LEAN_GUARDS_STORE_KIND(size) \
    if constexpr (Guards >= 3 && size != 2) t.kind[o->rt] = t.steady_at->ka[o->step + lap_at]
// A ring's scalar lap's SH of a register a step of the lap writes stores
// its half of the kind the verdict found at the step (ring_scalar_ok), as
// the tracked step stores a kind its value decides (the store forms' gate
// open: ring_scalar_begin).
#define LEAN_RING_HALF_STORE(size)                                                   \
    if constexpr (Guards && (Cycle != 0 || Guards >= 3) && size == 2)                \
        if (o->rt != 0 && (t.steady_at->wr >> o->rt & 1u)) [[unlikely]] {            \
            t.ring_half_store(*o, a + o->imm, b, t.steady_at->ka[o->step + lap_at]); \
            LEAN_NEXT;                                                               \
        }
// A ring's stored lap's RAM SW and its SB store as the tracked steps of the
// verdict's kinds do (its SW's source of a kind under 8, the kind
// LEAN_GUARDS_STORE_KIND gave it; an SB's reads no kind), inline: the
// steady steps' calls to those forms cost more than the tracked steps.
#define LEAN_RING_SW                                           \
    if constexpr (Guards >= 3 && Cycle == 1)                   \
        if (t.kind[o->rt] < 8u && (t.gates & 2u)) [[likely]] { \
            t.ring_sw(ad& g_psx_ram_mask, b, t.kind[o->rt]);   \
            LEAN_NEXT;                                         \
        }
#define LEAN_RING_SB(size)                                \
    if constexpr (Guards >= 3 && Cycle == 1 && size == 1) \
        if (t.gates & 1u) [[likely]] {                    \
            pgxp_sb_put(a + o->imm, b);                   \
            LEAN_NEXT;                                    \
        }
// A blind run's SB stores as the tracked step does (its source's kind,
// which the run leaves as it was, plays no part), inline.
#define LEAN_BLIND_SB(size)             \
    if constexpr (Blind && size == 1)   \
        if (t.gates & 1u) [[likely]] {  \
            pgxp_sb_put(a + o->imm, b); \
            LEAN_NEXT;                  \
        }
// A recording pass's access notes its word first (repeat_note).
#define LEAN_RECORD \
    if constexpr (Record && !Steady) t.repeat_note(a + o->imm)
// A followed run of legs' load through a base its legs step gives the kind
// its verdict found only where its word holds that kind on this pass: else
// the run stops before it (legs_load_kinds).
// (Its word load in RAM that asks nothing, leg_quick, tests neither.)
#define LEAN_ASKED_LOAD(k, size, sign)                                                         \
    if constexpr (Loads && size == 4) {                                                        \
        if (!(leg_quick >> o->step & 1u)) [[unlikely]] {                                       \
            if (!LEAN_CARRIED(a + o->imm) && (Track::legs_lcheck[at_leg] >> o->step & 1u) &&   \
                Track::word_kind(a + o->imm) != int(leg_lkind[o->step])) {                     \
                ++g_interp_block_stats.pgxp_asked_stops;                                       \
                goto bare_stop;                                                                \
            }                                                                                  \
            if (!bare_load<size, sign>(*o, a, LEAN_RAM_AT >> o->step & 1u, v)) goto bare_stop; \
        } else if (!bare_load<size, sign>(*o, a, true, v)) {                                   \
            goto bare_stop;                                                                    \
        }                                                                                      \
        put(o->rt, v);                                                                         \
        track.template load<INTERP_OP_##k>(*o, a + o->imm, v);                                 \
        LEAN_FOLLOW_LOAD;                                                                      \
        LEAN_NEXT;                                                                             \
    }
// Carry: a followed steady run of legs' last store, where a RAM SW of a
// kind its value decides (carry_k, 0: none) wrote the word at carry_ad
// whole from carry_v. Its load there asks no kind: the word holds the one
// it left (word_kind's), as every other store of the run drops it
// (LEAN_CARRY_DROP: carry_was keeps it for the SW it drops it at) and the
// run stops at interrupts, after which another begins with none. A SW of
// the same value from the same kind (carry_rk) there again writes no
// shadow: the entry holds the one it would write (store_empty and the
// store forms' gate as track_store reads them).
#define LEAN_CARRIED(ad) (Carry && (ad) == carry_ad && carry_k == leg_lkind[o->step])
#define LEAN_CARRY_DROP \
    if constexpr (Carry) carry_was = carry_k, carry_k = 0
#define LEAN_CARRY_NOTE(ad)                                                                         \
    if constexpr (Carry) {                                                                          \
        const uint32_t rk = t.kind[o->rt];                                                          \
        if (carry_was != 0 && ad == carry_ad && b == carry_v && rk == carry_rk && (t.gates & 2u)) { \
            carry_k = carry_was;                                                                    \
            LEAN_SW_IMAGE_KEEP;                                                                     \
            LEAN_NEXT;                                                                              \
        }                                                                                           \
        if ((t.gates & 2u) && (rk & ~uint32_t(k_kind_done)) != 0 && rk < k_kind_store) {            \
            carry_ad = ad;                                                                          \
            carry_v = b;                                                                            \
            carry_rk = rk;                                                                          \
            carry_k = Track::sw_kind_left(b, rk & 7u);                                              \
        }                                                                                           \
    }
// A steady load leaves the empty kind its replay gives it: a run that
// follows kinds (Follow) writes it, as a followed register may be loaded
// (a self-loop's: the kind of its word, where its verdict found one,
// follow_lkind; a run of legs' by leg, legs_lkind, in an instance of its own).
#define LEAN_FOLLOW_LOAD \
    if constexpr (Follow) t.note_r(o->rt, Loop ? Track::follow_lkind[o->step] : Loads ? leg_lkind[o->step] : 0u)
// A count's word or half store (LeanTrack::fwd_at) keeps its kind back where
// it has one its value decides.
#define LEAN_FWD_STORE(size)                                                                      \
    if constexpr (Follow && Loop)                                                                 \
        if ((Track::fwd_at >> o->step & 1u) && t.template fwd_put<size>(o->rt, b)) [[unlikely]] { \
            LEAN_NEXT;                                                                            \
        }
// A followed run of legs' RAM word store from a register no step of its
// legs writes (sw_may) writes the shadow its first store in the run wrote
// (bare_sw_images): the value, the kind and the gates are those it had.
// Only from a kind its value decides or the empty one, under the store
// forms' gate: those write the entry whole from the value and the kind.
#define LEAN_SW_IMAGE_PUT                 \
    if constexpr (SwImages)               \
        if (sw_have >> o->rt & 1u) {      \
            bare_sw_image_put(o->rt, ad); \
            LEAN_NEXT;                    \
        }
#define LEAN_SW_IMAGE_KEEP                                                                           \
    if constexpr (SwImages)                                                                          \
        if ((sw_may >> o->rt & 1u) && (t.gates & 2u) && t.kind[o->rt] < k_kind_store) [[unlikely]] { \
            bare_sw_image_keep(o->rt, ad);                                                           \
            sw_have |= 1u << o->rt;                                                                  \
            ++g_interp_block_stats.pgxp_sw_images;                                                   \
        }
// A tracked run's word load or store in RAM finds its shadow from the
// offset the step reads or writes at (pgxp_word_entry), not the address again.
// p: the inline gate known to be open (bare's OpenRam). x: a bare step's, whose
// copy of a fraction's word a run of legs notes as such (track_load's OwnX);
// tested here, as no name in bare's body moves its other instances' code.
#define LEAN_BARE_RAM_WORD_LOAD(p, x)                                                                                  \
    {                                                                                                                  \
        const uint32_t ad = a + o->imm;                                                                                \
        if ((LEAN_RAM_AT >> o->step & 1u) && !(ad & k_memory_direct_ram_bits<4>)) [[likely]] {                         \
            const uint32_t off = ad & g_psx_ram_mask, rt = o->rt;                                                      \
            v = read_at<4, false>(g_psx_ram_base + off);                                                               \
            put(rt, v);                                                                                                \
            t.template track_load<true, INTERP_OP_LW, true, p, (x && T == 2 && Cycle == 2 && !Record)>(*o, ad, v, off, \
                                                                                                       rt);            \
            LEAN_NEXT;                                                                                                 \
        }                                                                                                              \
    }
// The same for a half, its word's shadow from the same offset (CPU mode's:
// a geometry run's steps came out dearer in their layout with it).
#define LEAN_BARE_RAM_HALF_LOAD(k, sign, open)                                                 \
    {                                                                                          \
        const uint32_t ad = a + o->imm;                                                        \
        if ((LEAN_RAM_AT >> o->step & 1u) && !(ad & k_memory_direct_ram_bits<2>)) [[likely]] { \
            const uint32_t off = ad & g_psx_ram_mask, rt = o->rt;                              \
            v = read_at<2, sign>(g_psx_ram_base + off);                                        \
            put(rt, v);                                                                        \
            t.template track_load<true, INTERP_OP_##k, true, open>(*o, ad, v, off, rt);        \
            LEAN_NEXT;                                                                         \
        }                                                                                      \
    }
#define LEAN_BARE_RAM_WORD_STORE                                                                                   \
    {                                                                                                              \
        const uint32_t ad = a + o->imm;                                                                            \
        if (!(ad & store_bits[2])) [[likely]] {                                                                    \
            /* (Its kind read first: the store's write leaves it to be read again. The    */                       \
            /* steady legs' and rings' keep the code they were tuned with.)               */                       \
            const int rk = Steady ? (Loop ? -2 : -1) : int(t.kind[o->rt] | t.store_shut);                          \
            if (!bare_put<4, Noted, StorePc>(*o, memory_direct_ram_target<4>(ad & (PSX_RAM_MAX_BYTES - 1u)), b))   \
                goto bare_stop;                                                                                    \
            LEAN_LATE_PC;                                                                                          \
            LEAN_FWD_STORE(4);                                                                                     \
            /* (Those its stop writes the shadows of: marked as guards, which no store is otherwise.) */           \
            if constexpr (Guards >= 5)                                                                             \
                if (o->flags & INTERP_OPF_GUARD) {                                                                 \
                    LEAN_NEXT;                                                                                     \
                }                                                                                                  \
            if (!LEAN_STORES_QUIET) {                                                                              \
                LEAN_RING_SW;                                                                                      \
                LEAN_SW_IMAGE_PUT;                                                                                 \
                LEAN_CARRY_NOTE(ad);                                                                               \
                t.template track_store<true, INTERP_OP_SW, true, !Steady || Loop,                                  \
                                       (!Steady || (Follow && Loop)) && (Loop || Legs || Cycle == 3), Cycle == 3>( \
                    *o, ad, b, ad & g_psx_ram_mask, rk);                                                           \
                LEAN_SW_IMAGE_KEEP;                                                                                \
            }                                                                                                      \
            LEAN_NEXT;                                                                                             \
        }                                                                                                          \
    }
// A tracked CPU-mode run's SW whose source its block stores again: a RAM
// store of a kind of halves alone (or the empty one) writes its shadow as
// track_store does and keeps it; the block's later SWs of that source
// (no step between writes it) write the kept shadow, their value and
// kind the same. Anything else takes the SW's own entry.
#define LEAN_BARE_SW_AGAIN                                                                                           \
    bare_sw_keep:                                                                                                    \
    if constexpr (SwAgain) {                                                                                         \
        a = g[o->rs];                                                                                                \
        b = g[o->rt];                                                                                                \
        const uint32_t ad = a + o->imm, r = o->rt;                                                                   \
        if (!(ad & store_bits[2])) [[likely]] {                                                                      \
            const uint32_t rk = t.kind[r] | t.store_shut;                                                            \
            if (!bare_put<4, Noted, StorePc>(*o, memory_direct_ram_target<4>(ad & (PSX_RAM_MAX_BYTES - 1u)), b))     \
                goto bare_stop;                                                                                      \
            LEAN_LATE_PC;                                                                                            \
            if (!(rk & (k_kind_store | 4u))) [[likely]] {                                                            \
                bare_sw_again_keep(r, ad& g_psx_ram_mask, b, rk & 3u);                                               \
                ++g_interp_block_stats.pgxp_sw_kept;                                                                 \
                LEAN_NEXT;                                                                                           \
            }                                                                                                        \
            bare_sw_again.have &= ~(1u << r);                                                                        \
            t.template track_store<true, INTERP_OP_SW, true, true, Loop || Legs || Cycle == 3, Cycle == 3>(          \
                *o, ad, b, ad & g_psx_ram_mask, int(rk));                                                            \
            LEAN_NEXT;                                                                                               \
        }                                                                                                            \
        bare_sw_again.have &= ~(1u << r);                                                                            \
    }                                                                                                                \
    goto bare_SW_0;                                                                                                  \
    bare_sw_again:                                                                                                   \
    if constexpr (SwAgain)                                                                                           \
        if (bare_sw_again.have >> o->rt & 1u) [[likely]] {                                                           \
            a = g[o->rs];                                                                                            \
            b = g[o->rt];                                                                                            \
            const uint32_t ad = a + o->imm;                                                                          \
            if (!(ad & store_bits[2])) [[likely]] {                                                                  \
                if (!bare_put<4, Noted, StorePc>(*o, memory_direct_ram_target<4>(ad & (PSX_RAM_MAX_BYTES - 1u)), b)) \
                    goto bare_stop;                                                                                  \
                LEAN_LATE_PC;                                                                                        \
                bare_sw_again_put(o->rt, ad& g_psx_ram_mask);                                                        \
                LEAN_NEXT;                                                                                           \
            }                                                                                                        \
        }                                                                                                            \
    goto bare_SW_0;
// A fully tracked CPU-mode run's RAM half store finds its shadow from the
// offset it writes at, as its word stores do. (Not the links' run: its
// steps' code came out dearer with it, where it stores no halves.)
#define LEAN_BARE_RAM_HALF_STORE(size)                                                                 \
    if constexpr (T == 2 && !Steady && Cycle != 3 && size == 2) {                                      \
        const uint32_t ad = a + o->imm;                                                                \
        if (!(ad & store_bits[1])) [[likely]] {                                                        \
            /* (Its kind read first, as the SW's: the write leaves it to be read again. The */         \
            /* legs' alone: the self-loops' came out dearer in their layout with it.) */               \
            const uint32_t hk = Cycle == 2 ? t.kind[o->rt] | t.store_shut : 0u;                        \
            uint8_t* const at = memory_direct_ram_target<2>(ad & (PSX_RAM_MAX_BYTES - 1u));            \
            if (!bare_put<2, Noted, StorePc>(*o, at, b & 0xFFFFu)) goto bare_stop;                     \
            LEAN_LATE_PC;                                                                              \
            t.template half_store_ram<Loop || Legs, Cycle == 2>(*o, ad, b, (ad & g_psx_ram_mask), hk); \
            LEAN_NEXT;                                                                                 \
        }                                                                                              \
    }
// A steady self-loop's RAM SH under the scalar rule, its stores not fixed
// (Guards 3 to 6): a register a step writes stores its half of the kind the
// verdict found at the step (LEAN_RING_HALF_STORE's), its shadow from the
// offset it writes at (psx_pgxp_sh_kind_at: psx_pgxp_sh_kind's form). Its
// form (the verdict's gform, marked with the guards') settles both at the
// run's start: the verdict's kinds and writes stand through the run.
// (Not a run of paired guards, Paired's: its other steps came out dearer with it.)
#define LEAN_STEADY_HALF_STORE(size)                                                                              \
    if constexpr (T == 2 && Steady && Loop && Cycle == 0 && Guards >= 3 && !Follow && !Quiet && !Paired &&        \
                  size == 2) {                                                                                    \
        const uint32_t ad = a + o->imm;                                                                           \
        if (!(ad & store_bits[1])) [[likely]] {                                                                   \
            if (!bare_put<2, Noted>(*o, memory_direct_ram_target<2>(ad & (PSX_RAM_MAX_BYTES - 1u)), b & 0xFFFFu)) \
                goto bare_stop;                                                                                   \
            if (const uint32_t hf = o->gform; hf & k_steady_sh_own) [[likely]] {                                  \
                if (hf & k_steady_sh_kind) [[likely]] {                                                           \
                    const uint32_t off = ad & g_psx_ram_mask;                                                     \
                    psx_pgxp_sh_kind_at(Kelvane::pgxp_ram_entry(off & ~3u), off, b, hf & 7u);                     \
                    LEAN_NEXT;                                                                                    \
                }                                                                                                 \
                t.ring_half_store(*o, ad, b, 0);                                                                  \
                LEAN_NEXT;                                                                                        \
            }                                                                                                     \
            if (o->rt != 0 && (t.steady_at->wr >> o->rt & 1u)) [[unlikely]] {                                     \
                if (const uint32_t c = t.steady_at->ka[o->step + lap_at]; c != 0) [[likely]] {                    \
                    const uint32_t off = ad & g_psx_ram_mask;                                                     \
                    psx_pgxp_sh_kind_at(Kelvane::pgxp_ram_entry(off & ~3u), off, b, c & 7u);                      \
                    LEAN_NEXT;                                                                                    \
                }                                                                                                 \
                t.ring_half_store(*o, ad, b, 0);                                                                  \
                LEAN_NEXT;                                                                                        \
            }                                                                                                     \
            track.template store<INTERP_OP_SH>(*o, ad, b);                                                        \
            LEAN_NEXT;                                                                                            \
        }                                                                                                         \
    }
// So does its SB, under the inline gate (psx_pgxp_sb_inline's form).
#define LEAN_BARE_RAM_BYTE_STORE(size)                                                                       \
    if constexpr (T == 2 && !Steady && size == 1) {                                                          \
        const uint32_t ad = a + o->imm;                                                                      \
        if (!(ad & store_bits[0])) [[likely]] {                                                              \
            if (!bare_put<1, Noted, StorePc>(*o, memory_direct_ram_target<1>(ad & (PSX_RAM_MAX_BYTES - 1u)), \
                                             b & 0xFFu))                                                     \
                goto bare_stop;                                                                              \
            LEAN_LATE_PC;                                                                                    \
            if (OpenRam || (t.gates & 1u)) [[likely]] {                                                      \
                t.byte_store_ram(ad& g_psx_ram_mask, b);                                                     \
                LEAN_NEXT;                                                                                   \
            }                                                                                                \
            track.template store<INTERP_OP_SB>(*o, ad, b);                                                   \
            LEAN_NEXT;                                                                                       \
        }                                                                                                    \
    }
// A tracked run of legs keeps its last store's step, its instruction
// noted once as the run ends (nothing its steps call reads it before).
#define LEAN_LATE_PC \
    if constexpr (Late) late_op = o
#define LEAN_BARE_STORE(k, size, mask)                                        \
    bare_##k : LEAN_RECORD;                                                   \
    LEAN_CARRY_DROP;                                                          \
    LEAN_GUARDS_STORE_KIND(size);                                             \
    LEAN_WATCH_STORE;                                                         \
    if constexpr (T != 0 && size == 4) LEAN_BARE_RAM_WORD_STORE               \
    LEAN_BARE_RAM_HALF_STORE(size);                                           \
    LEAN_STEADY_HALF_STORE(size);                                             \
    LEAN_BARE_RAM_BYTE_STORE(size);                                           \
    if (!bare_store<size, Noted, StorePc>(*o, a, b & (mask))) goto bare_stop; \
    LEAN_LATE_PC;                                                             \
    if constexpr (size == 4 || size == 2) LEAN_FWD_STORE(size);               \
    if (!LEAN_STORES_QUIET) {                                                 \
        LEAN_RING_SB(size);                                                   \
        LEAN_BLIND_SB(size);                                                  \
        LEAN_RING_HALF_STORE(size);                                           \
        track.template store<INTERP_OP_##k>(*o, a + o->imm, b);               \
    }                                                                         \
    LEAN_NEXT;
// A watched run's store whose address moves and may meet a word its loads
// read stops before it: the tracked step makes the word's shadow, and the
// next run asks it.
#define LEAN_WATCH_STORE                                                 \
    if constexpr (Watch)                                                 \
        if (Track::steady_watch_store(o->step, a + o->imm)) [[unlikely]] \
    goto bare_stop
// The links' run notes where the transfer goes as it decides (links_next reads it).
#define LEAN_BARE_BRANCH(k, cond)                                        \
    bare_##k : taken = cond;                                             \
    if constexpr (Cycle == 3) this->jr_to = taken ? o->imm : o->pc + 8u; \
    LEAN_NEXT;
// An ALU step with its site's rule on the value (primed before the run).
#define LEAN_BARE_ALU_SITE(k, value) \
    bare_##k : LEAN_SITES_ONLY;      \
    track.pre(*o);                   \
    set(o->rt, value);               \
    track.post(*o, a, b);            \
    LEAN_NEXT;
// A run of a block with no inline sites never meets one: their code stays
// out of it, and with it the registers it would hold.
#define LEAN_SITES_ONLY \
    if constexpr (!Sites) goto bare_stop
// A steady pass after one that ran whole, whose stores each write the same
// value at the same address on every pass (steady_fixed): their shadows'
// writes, each a mask-and-set of the word or all of it, leave what the pass
// before left, and with no reader of the store ring the pass need not make
// them. A pass that stops part-way makes those it skipped (bare_stop).
// The run decides once from which pass on (quiet_from): a pass's end pays
// nothing for it, nor does a loop without stores. A steady run of legs
// whose stores are fixed and each alone on its word (legs_quiet: bare's
// Quiet, so that other runs of legs pay nothing for it) skips a leg's once
// the leg has run whole: each word then holds what its store writes,
// whichever leg ran last, and a leg that stops part-way skipped nothing
// another leg changed.
// A followed run keeping a count in a word skips, after its first pass, the
// shadows of the stores of fixed_at (LeanTrack's; marked with the flag a
// scalar run's guards take, which no store and no followed run reads
// otherwise): each writes the same
// value from the same register at the same address on every pass, alone on
// its word, so the word holds what the pass before left. So too, in an
// instance of their own (Quiet), a scalar self-loop's run's stores of
// steady_quiet_st, whose stores are not fixed. (Guards 3 to 6 in a
// self-loop: a verdict whose stores are not fixed has no quiet_from, and
// its stores skip the test; a store made anyway writes what it holds.)
// A ring's scalar lap whose stores are not all fixed (bare's Quiet, so
// that the other rings pay nothing for it) skips those that are
// (ring_quiet_at) from its second lap, all its stores apart: each fixed
// one's word then holds what it writes, and no other store reaches it.
#define LEAN_STORES_QUIET                                                                                            \
    (Steady && (Quiet && Cycle == 1 ? looped >= quiet_from && (Track::ring_quiet_at >> (lap_at + o->step) & 1u) != 0 \
                : Quiet && Cycle == 2                                                                                \
                    ? (quiet_legs >> at_leg & 1u) != 0                                                               \
                    : (!(Loop && Guards >= 3) && !(Countdown && Steady) && looped >= quiet_from) ||                  \
                          ((Follow || Quiet) && Loop && looped != looped_in && (o->flags & INTERP_OPF_GUARD) != 0)))
// A step no steady pass holds (steady_ok): its code stays out of those runs.
#define LEAN_STEADY_NEVER \
    if constexpr (Steady) goto bare_stop
// Of the loads, a steady pass holds only word ones (and bytes, which have
// their own step), and half ones a self-loop's run follows; it holds stores
// of every width. A self-loop's pass that repeats the one before
// (steady_repeat) holds halves too, as does a ring's lap the scalar rule
// takes (ring_scalar_ok: the verdict gives each its kind).
#define LEAN_STEADY_ONLY_WORD(k)                                                                                       \
    if constexpr (Steady && !(Guards && Cycle != 0) &&                                                                 \
                  !(Guards >= 3 && Cycle == 0 && (INTERP_OP_##k == INTERP_OP_LH || INTERP_OP_##k == INTERP_OP_LHU)) && \
                  INTERP_OP_##k != INTERP_OP_LW && INTERP_OP_##k != INTERP_OP_SW)                                      \
        if (!(Follow && Loop && (o->flags & INTERP_OPF_FOLLOW)) && !(Loop && t.steady_repeat) &&                       \
            !(Drop && o->step < 32u && (dsteps >> o->step & 1u)) && !((Cycle == 1 || Cycle == 2) && Record))           \
    goto bare_stop
// A site's load of its kind's width into v.
#define LEAN_BARE_SITE_LOAD(v)                                                \
    const bool at_ram = LEAN_RAM_AT >> o->step & 1u;                          \
    if (!(o->kind == INTERP_OP_LW   ? bare_load<4, false>(*o, a, at_ram, v)   \
          : o->kind == INTERP_OP_LH ? bare_load<2, true>(*o, a, at_ram, v)    \
                                    : bare_load<2, false>(*o, a, at_ram, v))) \
    goto bare_stop
// A site's load step, its rule on the value it loaded.
#define LEAN_BARE_WS_LOAD(k, rule)     \
    bare_##k : {                       \
        LEAN_SITES_ONLY;               \
        LEAN_BARE_SITE_LOAD(v);        \
        v = rule;                      \
        set(o->rt, v);                 \
        track.load(*o, a + o->imm, v); \
        LEAN_FOLLOW_LOAD;              \
        LEAN_NEXT;                     \
    }
// The inline widescreen sites. A bias or compare site's rule runs on the
// margin primed before the run, as does a site load's after its load. The
// sites whose rule reads live state or counts its hits go out of line at each
// step: an ALU site whose read needs the bus leaves it to the steps, and a
// backdrop value, which no hook follows, keeps its destination's shadow (the
// plain run has the status in a global, so it keeps its registers as they
// were); an NCLIP record decides nothing at a margin <= 0; a backdrop x store
// sends the x the site gives to memory and to the hook.
#define LEAN_BARE_SITES                                                                     \
    LEAN_BARE_ALU_SITE(ADDIU_BIAS, a + o->imm + ws_site_bias(*o, bias_margin))              \
    LEAN_BARE_ALU_SITE(SLTI_SITE, psx_ws_inline_compare(o->ws_mode, o->ws_c, ws_margin, a)) \
    LEAN_BARE_WS_LOAD(WS_LOAD, psx_ws_inline_load(o->ws_mode, o->ws_c, ws_margin, v))       \
    bare_WS_BRANCH:                                                                         \
    LEAN_SITES_ONLY;                                                                        \
    taken = psx_ws_inline_branch(o->ws_mode, o->ws_c, a, cached_taken(*o, a, b));           \
    LEAN_NEXT;                                                                              \
    bare_ALU_SITE : {                                                                       \
        LEAN_SITES_ONLY;                                                                    \
        if constexpr (T == 0) {                                                             \
            if constexpr (Sites == 2)                                                       \
                if (lean_backdrop_bare(*o, g, a, b)) {                                      \
                    set(o->pdst, g[o->pdst]);                                               \
                    LEAN_NEXT;                                                              \
                }                                                                           \
            v = interp_ws_alu_site_bare(*o, g, a, b, ws_margin);                            \
            if (g_interp.ws_site_refused) [[unlikely]] {                                    \
                g_interp.ws_site_refused = 0;                                               \
                goto bare_stop;                                                             \
            }                                                                               \
            set(o->pdst, v);                                                                \
            LEAN_NEXT;                                                                      \
        } else {                                                                            \
            uint32_t r;                                                                     \
            const int s = interp_ws_alu_site_step(*o, g, a, b, ws_margin, &r);              \
            if (s == INTERP_WS_STEP_BUS) goto bare_stop;                                    \
            if (s == INTERP_WS_STEP_UNHOOKED) {                                             \
                t.track_link(o->pdst);                                                      \
                set(o->pdst, r);                                                            \
                LEAN_NEXT;                                                                  \
            }                                                                               \
            track.pre(*o);                                                                  \
            set(o->pdst, r);                                                                \
            track.post(*o, a, b);                                                           \
            LEAN_NEXT;                                                                      \
        }                                                                                   \
    }                                                                                       \
    LEAN_BARE_WS_LOAD(WS_LOAD_LIVE, interp_ws_live_load(*o, v, ws_margin))                  \
    bare_WS_BRANCH_LIVE:                                                                    \
    LEAN_SITES_ONLY;                                                                        \
    taken = psx_ws_inline_branch(o->ws_mode, o->ws_c, a, cached_taken(*o, a, b));           \
    if (ws_margin > 0) taken = interp_ws_live_branch(*o, a, taken, ws_margin);              \
    LEAN_NEXT;                                                                              \
    bare_WS_STORE:                                                                          \
    LEAN_SITES_ONLY;                                                                        \
    a = g[o->rs];                                                                           \
    b = interp_ws_site_store_bare(g[o->rt]);                                                \
    if (g_interp.ws_site_refused) [[unlikely]] {                                            \
        g_interp.ws_site_refused = 0;                                                       \
        goto bare_stop;                                                                     \
    }                                                                                       \
    goto bare_SH;
// A backdrop site of a plain bare run whose step gives its sum while the
// preload is off, inline where the run's gate stands with the preload on
// and the values as found and the note's reads lie in RAM or the
// scratchpad: the sum written to its destination, and the note, as
// psx_ws_backdrop_run_site_plain makes them (which the note reads the
// registers after). False, everything as it was, where that form decides.
// Only the runs of a block holding one take it (Sites 2): the others keep
// the host registers they were tuned with.
[[gnu::always_inline]] inline bool lean_backdrop_bare(const InterpOp& o, uint32_t* g, uint32_t a, uint32_t b) {
    if (o.sa != INTERP_WS_ALU_BACKDROP || (o.ws_c & 0xFF00) != 0 || !g_interp.ws_live) return false;
    const PsxWsRunGate* const gate = psx_ws_run_gate_current();
    if (!gate || gate->preload != 1) return false;
    const uint32_t sum = a + (o.ws_mode == INTERP_OP_ADDIU ? o.imm : b), d = o.pdst, was = g[d];
    g[d] = sum;
    if (psx_ws_backdrop_run_note(*gate, o.pc, uint32_t(o.ws_c), int32_t(sum), int32_t(sum), g[16], g[20], g[23]))
        [[likely]]
        return true;
    g[d] = was;
    return false;
}

// A multiply whose operand gives another latency than the memo's moves the
// count from there on; past it, a step whose unit's ready cycle drifted other
// than the count did works out its wait. No cycle's leg holds one (its code
// stays out of their runs).
#define LEAN_BARE_UNIT                                                                                   \
    bare_unit:                                                                                           \
    LEAN_STEADY_NEVER;                                                                                   \
    if constexpr (Legs) goto bare_stop;                                                                  \
    if (o->unit == INTERP_UNIT_MULT || o->unit == INTERP_UNIT_MULTU) {                                   \
        const uint32_t lat = lean_mult_latency(*o, g[o->rs]), ml = lean_memo_latency(*o, lat14, lat10);  \
        if (lat != ml) [[unlikely]]                                                                      \
            lean_mult_shift(*this, *o, lat, ml);                                                         \
        else if (this->ushifted) [[unlikely]]                                                            \
            this->umd = this->ushift;                                                                    \
    } else if (this->ushifted && (o->unit >= INTERP_UNIT_MFC2 ? this->ugte : this->umd) != this->ushift) \
        [[unlikely]] {                                                                                   \
        if (!lean_unit_shift(*this, *o)) goto bare_stop;                                                 \
    }                                                                                                    \
    lean_unit_effect<T>(this->cpu, t, *o);                                                               \
    LEAN_NEXT;
// The multiply unit's steps of a links' run, plain or tracked in CPU mode,
// each the unit step above for its kind alone (g is the CPU's gpr, at offset 0).
// clang-format off
#define LEAN_BARE_MULDIV                                                                                  \
    bare_hilo : LEAN_STEADY_NEVER;                                                                        \
    if constexpr (Legs) goto bare_stop;                                                                   \
    if (this->ushifted && this->umd != this->ushift) [[unlikely]]                                         \
        if (!lean_unit_shift(*this, *o)) goto bare_stop;                                                  \
    if constexpr (T != 0) {                                                                               \
        lean_unit_move<T>(this->cpu, t, *o);                                                              \
    } else {                                                                                              \
        const CPUState* const c = reinterpret_cast<const CPUState*>(g);                                   \
        g[o->rd] = o->unit == INTERP_UNIT_MFHI ? c->hi : c->lo;                                           \
        g[0] = 0;                                                                                         \
    }                                                                                                     \
    LEAN_NEXT;                                                                                            \
    bare_mult : LEAN_STEADY_NEVER;                                                                        \
    if constexpr (Legs) goto bare_stop;                                                                   \
    {                                                                                                     \
        a = g[o->rs];                                                                                     \
        b = g[o->rt];                                                                                     \
        const uint32_t lat = lean_mult_latency(*o, a), ml = lean_memo_latency(*o, lat14, lat10);         \
        if (lat != ml) [[unlikely]]                                                                       \
            lean_mult_shift(*this, *o, lat, ml);                                                          \
        else if (this->ushifted) [[unlikely]]                                                             \
            this->umd = this->ushift;                                                                     \
        if constexpr (T != 0) {                                                                           \
            lean_unit_mult<T>(this->cpu, t, *o);                                                          \
            LEAN_NEXT;                                                                                    \
        }                                                                                                 \
        CPUState* const c = reinterpret_cast<CPUState*>(g);                                               \
        const uint64_t p = o->unit == INTERP_UNIT_MULT ? uint64_t(int64_t(int32_t(a)) * int64_t(int32_t(b))) \
                                                       : uint64_t(a) * uint64_t(b);                       \
        c->hi = uint32_t(p >> 32);                                                                        \
        c->lo = uint32_t(p);                                                                              \
    }                                                                                                     \
    LEAN_NEXT;                                                                                            \
    bare_div : LEAN_STEADY_NEVER;                                                                         \
    if constexpr (Legs) goto bare_stop;                                                                   \
    if (this->ushifted && this->umd != this->ushift) [[unlikely]]                                         \
        if (!lean_unit_shift(*this, *o)) goto bare_stop;                                                  \
    if constexpr (T != 0) {                                                                               \
        lean_unit_div<T>(this->cpu, t, *o);                                                               \
    } else {                                                                                              \
        a = g[o->rs];                                                                                     \
        b = g[o->rt];                                                                                     \
        CPUState* const c = reinterpret_cast<CPUState*>(g);                                               \
        if (o->unit == INTERP_UNIT_DIVU) {                                                                \
            c->lo = b ? a / b : 0xFFFFFFFFu;                                                              \
            c->hi = b ? a % b : a;                                                                        \
        } else if (b == 0) {                                                                              \
            c->lo = int32_t(a) >= 0 ? 0xFFFFFFFFu : 1u;                                                   \
            c->hi = a;                                                                                    \
        } else if (a == 0x80000000u && b == 0xFFFFFFFFu) {                                                \
            c->lo = 0x80000000u;                                                                          \
            c->hi = 0;                                                                                    \
        } else {                                                                                          \
            c->lo = uint32_t(int32_t(a) / int32_t(b));                                                    \
            c->hi = uint32_t(int32_t(a) % int32_t(b));                                                    \
        }                                                                                                 \
    }                                                                                                     \
    LEAN_NEXT;
// clang-format on
// An LWC2 or SWC2, out of line (inline, the threaded steps of every run ran
// slower). No memo with a unit step is steady or a cycle's leg, so a steady
// pass or a leg never meets one (bare() leaves it out of theirs).
#define LEAN_BARE_GTE_MEMORY                                                                 \
    bare_gte_memory:                                                                         \
    if (!this->template bare_gte_memory<T>(*o, LEAN_RAM_AT >> o->step & 1u)) goto bare_stop; \
    LEAN_NEXT;
// An LWL or LWR from the memory the memo's run found.
#define LEAN_BARE_PARTIAL                                                               \
    bare_lwl:                                                                           \
    bare_lwr:                                                                           \
    LEAN_STEADY_NEVER;                                                                  \
    if (const int64_t pv = this->bare_partial(*o, LEAN_RAM_AT >> o->step & 1u); pv < 0) \
        goto bare_stop;                                                                 \
    else                                                                                \
        v = uint32_t(pv);                                                               \
    if constexpr (T != 0) t.track_partial_pre(*o);                                      \
    set(o->rt, v);                                                                      \
    if constexpr (T != 0) t.track_partial(*o, g[o->rs] + o->imm, v);                    \
    LEAN_NEXT;
// An SWL or SWR to a plain store's target; the hook sees the merged word
// (one that writes the whole word takes an SW's tracking, one that writes
// part of it ends the word's shadow).
#define LEAN_BARE_PARTIAL_STORE                                           \
    bare_swlr:                                                            \
    LEAN_STEADY_NEVER;                                                    \
    {                                                                     \
        const int64_t sv = this->bare_partial_store(*o);                  \
        if (sv < 0) goto bare_stop;                                       \
        LEAN_LATE_PC;                                                     \
        if constexpr (T != 0) {                                           \
            const uint32_t sa = g[o->rs] + o->imm;                        \
            if (this->partial_store_whole(o->unit, sa))                   \
                track.template store<INTERP_OP_SW>(*o, sa, uint32_t(sv)); \
            else if (!psx_pgxp_store_part_inline(sa))                     \
                track.store(*o, sa, uint32_t(sv));                        \
        }                                                                 \
    }                                                                     \
    LEAN_NEXT;
// A tracked run of legs counts down the transfers its budget leaves (in
// budget) to the count it ends at with none left (in looped): neither is
// read at its legs' ends. Its last leg: none left, the count where it stands.
#define LEAN_LEGS_LAST         \
    if constexpr (Countdown) { \
        looped -= budget;      \
        budget = 0;            \
    } else {                   \
        budget = looped + 1u;  \
    }
// The leg a cycle's run is in (a ring's turns keep its pointer alone).
#define LEAN_RUN_LEG (Cycle == 1 ? *at_cl : legs[at_leg])
// A register jump's way, its target in a: a cycle's leg takes it only to its
// exit's links (another target ends a leg run's budget with this pass).
#define LEAN_BARE_JUMP_TAKEN                        \
    if constexpr (Legs) {                           \
        taken = a == LEAN_RUN_LEG.to;               \
        if constexpr (Cycle == 2)                   \
            if (!taken && a != LEAN_RUN_LEG.to_f) { \
                LEAN_LEGS_LAST;                     \
            }                                       \
    } else {                                        \
        taken = true;                               \
    }                                               \
    LEAN_NEXT
// A JAL whose route the caller found local (a whole run's last step) writes
// the link, which no hook follows, as the lean step does. A JR reads its
// target before the slot may change the register (a misaligned one leaves
// for the lean step, which raises the address error); a cycle's leg goes on
// only to a block its exit's links name (another target ends the run there). A JALR the same, its link (rd) written
// after its target is read; one the full step would record in the
// call-return ring or call through leaves to the lean step (a cycle asked
// for its legs' targets once a run).
#define LEAN_BARE_TRANSFERS                                                                                      \
    bare_jal:                                                                                                    \
    if constexpr (T != 0) t.track_ret();                                                                         \
    put(31, o->pc + 8);                                                                                          \
    taken = true;                                                                                                \
    if constexpr (Cycle == 3) this->jr_to = o->imm;                                                              \
    LEAN_NEXT;                                                                                                   \
    bare_JR:                                                                                                     \
    if (a & 3) goto bare_stop;                                                                                   \
    this->jr_to = a;                                                                                             \
    LEAN_BARE_JUMP_TAKEN;                                                                                        \
    bare_jalr:                                                                                                   \
    a = g[o->rs];                                                                                                \
    if (a & 3) goto bare_stop;                                                                                   \
    if constexpr (Legs) {                                                                                        \
        if (a != LEAN_RUN_LEG.to && (Cycle == 1 || a != LEAN_RUN_LEG.to_f) && !lean_jalr_local(o->pc, o->rd, a)) \
            goto bare_stop;                                                                                      \
    } else if (!lean_jalr_local(o->pc, o->rd, a)) {                                                              \
        goto bare_stop;                                                                                          \
    }                                                                                                            \
    if constexpr (T != 0)                                                                                        \
        if (o->rd) t.track_ret(o->rd);                                                                           \
    set(o->rd, o->pc + 8);                                                                                       \
    this->jr_to = a;                                                                                             \
    LEAN_BARE_JUMP_TAKEN;

// What a run of the usual blocks ends at (lean_links): 0, a block still to
// run; 1, a block's whole run made, its exit still to take; 2, a run
// stopped before a step; 3, a missing block's whole run made, its exit
// taken, the transfer left to the chain; 4, a run stopped inside a missing
// block (lean_missing_from takes the rest).
enum : int {
    k_links_top = 0,
    k_links_exit = 1,
    k_links_stopped = 2,
    k_links_jumped = 3,
    k_links_missing = 4
};
// A usual block, as the run of them takes it (lean_links says which). Its
// exit leaves no batch limit alone, so its transfer folds it in.
template <class LR>
[[gnu::always_inline]] inline bool lean_links_usual(const InterpBlock* blk, const InterpCreditMemo& m) {
    const InterpOp& op = blk->ops[blk->steps - 1u];
    if (!m.whole || m.whole == INTERP_MEMO_WHOLE_FALL || blk->bias_sites || m.nocycle_gen != cycle_links_key(m))
        return false;
    if (LR::memo_key_batch(m.key_out) == 0 && LR::memo_key_limit(m.key_out) != 0) return false;
    if (m.whole == INTERP_MEMO_WHOLE_CALL && !route_seen(op.pc, op.imm | 1u)) return false;
    return !memo_steady_self_loop(blk, m);
}
// Whether a steady self-loop's whole memo (no fall-through, no sites:
// links_usual_ask tests those) is usual but for the loop, whose passes are
// all a search from it could find, and its passes may be counted at once as
// steady_budget counts them: a run of usual blocks goes through it in place
// (links_self).
template <class LR>
[[gnu::always_inline]] inline bool lean_links_self(const InterpCreditMemo& m) {
    const uint64_t ko = m.key_out;
    return !(LR::memo_key_batch(ko) == 0 && LR::memo_key_limit(ko) != 0) && (ko & 0xFF) < 32 &&
           (ko >> 8 & 0xFF) <= 32 && m.fold_out != 0;
}
// Whether nb, the block a run of linked memos goes on to, passed the chain's
// top in this epoch (0: no, the transfer is left to the chain) and is a usual
// one (2), a steady self-loop the run takes in place (5) or neither (1: the
// run ends there, still to run). A usual block is
// noted for the epoch (links_usual, k_links_apart beside it where the
// recording has unit steps), a steady self-loop with k_links_self beside
// it: the answer stands while its memo and links do,
// and either moving clears the note; a JAL's, while its route's answer
// stands too (route_noted).
[[gnu::always_inline]] inline void links_note(InterpCreditMemo& x, uint32_t epoch) {
    x.links_usual = x.units ? epoch | k_links_apart : epoch;
}
// A cut block's, usual to a run that goes into it (not one to begin a run
// at: lean_links_usual), needs no cycle's verdict (the chain takes its fall
// with no cycle's run, lean_fall_exit) and is no loop or call; one with unit
// steps is left to lean_fall_exit (links_fall takes none). Out of line: the
// other answers keep the registers they had.
template <class LR>
[[gnu::noinline]] int links_usual_fall(InterpCreditMemo& x, uint32_t epoch) {
    if (x.units || x.dev || (LR::memo_key_batch(x.key_out) == 0 && LR::memo_key_limit(x.key_out) != 0)) return 1;
    x.links_usual = epoch;
    return 2;
}
template <class LR>
[[gnu::noinline]] int links_usual_ask(InterpBlock* nb, InterpCreditMemo& x, uint32_t epoch) {
    if (nb->chain_ok != epoch) return 0;
    if (!x.whole || nb->bias_sites) return 1;
    if (x.whole == INTERP_MEMO_WHOLE_FALL) [[unlikely]]
        return links_usual_fall<LR>(x, epoch);
    if (memo_steady_self_loop(nb, x)) {
        if (!lean_links_self<LR>(x)) return 1;
        x.links_usual = epoch | k_links_self;
        return 5;
    }
    if (!lean_links_usual<LR>(nb, x)) return 1;
    // A JAL's note is left to links_usual_call: this one touches few registers,
    // which the bare run keeps across it.
    if (x.whole == INTERP_MEMO_WHOLE_CALL) return 3;
    links_note(x, epoch);
    return 2;
}
// links_usual_ask for a note a line's loss kept (links_note_lose): it stands
// again once nb is taken again.
[[gnu::noinline]] inline int links_note_back(const InterpBlock* nb, InterpCreditMemo& x, uint32_t epoch) {
    if (nb->chain_ok != epoch) return 0;
    x.links_usual &= ~k_links_lost;
    ++g_interp_block_stats.links_notes_kept;
    return 2;
}
// The answer for x, `noted` its note without k_links_apart.
template <class LR>
[[gnu::always_inline]] inline int links_usual_of(InterpBlock* nb, InterpCreditMemo& x, uint32_t noted, uint32_t epoch) {
    if (noted == (epoch | k_links_lost)) [[unlikely]]
        return links_note_back(nb, x, epoch);
    return links_usual_ask<LR>(nb, x, epoch);
}
[[gnu::noinline]] inline void links_usual_call(InterpBlock* nb, InterpCreditMemo& x, uint32_t epoch) {
    route_noted(nb->ops[nb->steps - 1u].pc, nb);
    links_note(x, epoch);
}

// A linked transfer from or to a memo with unit steps, m's block entered at
// count lr.cnt, to nb at count c as the memos' counts make it, every bound
// short of its run: the exit's ready cycles set and nb's unit steps begun,
// where nb's memo keys on the ready cycles the exit leaves ahead of the
// count. Returns how far a drift the run took moves c (lean_units_exit),
// or k_links_units_refused with nothing changed.
constexpr int64_t k_links_units_refused = INT64_MIN;
static_assert(offsetof(InterpCreditMemo, gte_in) == offsetof(InterpCreditMemo, md_in) + 2u &&
              INTERP_UNIT_AHEAD_FAR <= 0xFFFFu);
template <bool Drift, class LR>
[[gnu::always_inline]] inline int64_t links_units_at(LR& L, const LinkRun& lr, const InterpCreditMemo& m,
                                                     const InterpBlock* nb, const InterpCreditMemo& x, uint64_t c) {
    CPUState* const cpu = L.cpu;
    uint64_t md = cpu->muldiv_ready_cycle, gte = cpu->gte_ready_cycle;
    int64_t d = 0;
    if (m.units) {
        int64_t dmd = m.md_off_out, dgte = m.gte_off_out;
        // A drift moves the count and the ready cycles the run set.
        if constexpr (Drift) {
            d = L.ushift;
            dmd += L.umd;
            dgte += L.ugte;
            c += uint64_t(d);
            if (c + nb->cyc_max[0] + 64u >= lr.lim) return k_links_units_refused;
        }
        if (m.unit_set_out & 1) md = lr.cnt + uint64_t(dmd);
        if (m.unit_set_out & 2) gte = lr.cnt + uint64_t(dgte);
    }
    if (x.units) {
        // Both keys in one compare.
        uint32_t in;
        std::memcpy(&in, &x.md_in, sizeof in);
        if ((lean_unit_ahead(md, c) | lean_unit_ahead(gte, c) << 16) != in) return k_links_units_refused;
        lean_units_begin(L, x);
    }
    cpu->muldiv_ready_cycle = md;
    cpu->gte_ready_cycle = gte;
    L.ushifted = false;
    return d;
}
// With a drift the run took (rare): out of line.
template <class LR>
[[gnu::noinline]] int64_t links_units_drift(LR& L, const LinkRun& lr, const InterpCreditMemo& m, const InterpBlock* nb,
                                            const InterpCreditMemo& x, uint64_t c) {
    return links_units_at<true>(L, lr, m, nb, x, c);
}

// With idle notes on, a transfer of blk back into itself whose sample moves
// as a transfer to another pc does (its pass stores, and stores count as
// activity) or that needs no note (the busy loop's): the links take it as
// any other, its sample waiting for the run's end with the others'.
[[gnu::always_inline]] inline bool links_self_moves(const InterpBlock* blk) {
    return (blk->stores != 0 && !g_idle_skip_ext) || blk->pc == g_idle_busy_pc;
}
// One that moves nothing is taken (links_self_go) where the check's note
// there is a quick one that begins no rest (tracking starts afresh, or the
// loop's snapshot is taken); any other is left to lean_whole_exit.
[[gnu::always_inline]] inline bool links_self_taken(const LinkRun& lr) {
    return !lr.mp->units && psx_idle_note_is_quick(lr.blk->pc, lr.cnt + lr.mp->fold_out);
}
// The transfer the last search found by its back note (links_back_rec).
inline const InterpBlock* g_links_back_last = nullptr;
inline const InterpCreditMemo* g_links_back_last_from = nullptr;
// memo_link_rec's answer for the transfer from m, a recording of blk, into
// nb, the recording a search from m found there last taken first where both
// stamps stand (a stamp names one recording, so the answer does), the links
// left as they stand but where it goes there twice running (a run of
// transfers to one target then takes the link in line). A missing block's
// recording is stamped by its rec. Out of line, as memo_link_rec was.
// The answer the back note holds, null where it holds none.
[[gnu::always_inline]] inline InterpCreditMemo* links_back_holds(const InterpCreditMemo& m, const InterpBlock* nb,
                                                                 uint32_t stamp) {
    InterpCreditMemo* const r = nb->back_rec;
    return nb->back_from == &m && nb->back_gen == stamp && stamp && r && r->gen == nb->back_rec_gen && r->valid &&
                   !r->refused
               ? r
               : nullptr;
}
// Whether the search found it last: this search names it.
[[gnu::always_inline]] inline bool links_back_again(const InterpCreditMemo& m, const InterpBlock* nb) {
    return g_links_back_last == nb && g_links_back_last_from == &m;
}
[[gnu::always_inline]] inline void links_back_took(const InterpCreditMemo& m, const InterpBlock* nb) {
    g_links_back_last = nb;
    g_links_back_last_from = &m;
    ++g_interp_block_stats.links_back_found;
}
[[gnu::always_inline]] inline InterpCreditMemo* links_back_found(InterpCreditMemo& m, InterpBlock* nb, uint32_t stamp) {
    InterpCreditMemo* const r = links_back_holds(m, nb, stamp);
    if (!r) return nullptr;
    if (links_back_again(m, nb)) memo_link_name(m, nb, r->gen, r);
    links_back_took(m, nb);
    return r;
}
[[gnu::always_inline]] inline uint32_t links_back_stamp(const InterpCreditMemo& m, const InterpBlock* blk) {
    return &m == &blk->miss ? blk->miss.rec | 0x80000000u : m.gen;
}
template <class LR>
[[gnu::noinline]] InterpCreditMemo* links_back_rec(InterpCreditMemo& m, const InterpBlock* blk, InterpBlock* nb) {
    const uint32_t stamp = links_back_stamp(m, blk);
    if (InterpCreditMemo* const r = links_back_found(m, nb, stamp)) return r;
    InterpCreditMemo* const x = memo_link_rec<LR>(m, nb);
    if (x) {
        nb->back_from = &m;
        nb->back_gen = stamp;
        nb->back_rec = x;
        nb->back_rec_gen = x->gen;
    }
    return x;
}
// The block the transfer from lr.blk to `to` goes on to where its memo's
// latest link names none other (that link found otherwise, or a block back
// into itself), x the recording there it goes into: null where the run ends
// there (`unlinked` set when its memo links to none). Out of line, so the
// bare run's registers stay as they are.
template <class LR>
[[gnu::noinline]] InterpBlock* links_find(LinkRun& lr, uint32_t to, InterpCreditMemo*& x) {
    InterpBlock* const blk = lr.blk;
    InterpCreditMemo& m = *lr.mp;
    InterpBlock* nb = const_cast<InterpBlock*>(m.link);
    // Back into its own block (with idle notes on, as links_other lets it) a
    // steady memo goes on unlinked; else the latest link, or memo_link_rec's answer.
    if (nb && nb->pc == to && (x = memo_rec_at(nb, m.link_gen, m.link_rec)) != nullptr) {
        m.link_rec = x;
        // Blocks sit at their pc's place in the table: back is nb == blk.
        if (nb != blk) return nb;
        if (m.steady && x == &m) {
            ++lr.selfs;
            lr.self_k = lr.k + 1u;
        }
        return nb;
    }
    if (to == blk->pc) {
        if (m.steady) {
            // Counted ahead; lean_links takes it back where this transfer is not made.
            ++lr.selfs;
            lr.self_k = lr.k + 1u;
            x = &m;
            return blk;
        }
    }
    nb = &g_interp_block_table[(to >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    if (nb->pc == to && (x = links_back_rec<LR>(m, blk, nb)) != nullptr) return nb;
    lr.unlinked = true;
    return nullptr;
}

// With idle notes on, a transfer out of a block a fall entered to nb: its
// sample moves as the links' samples do (another pc than the transfer's
// before the falls, or a store since), so the run takes it as any other, the
// verdict holding for idle notes. Otherwise the chain's own transfer samples it.
[[gnu::always_inline]] inline bool links_fell_moves(const LinkRun& lr, const InterpBlock* nb) {
    return lr.idle_held && nb != lr.blk && (nb->pc != lr.fell_from->pc || lr.fell_stores + lr.blk->stores != 0);
}
// Whether that holds out of blk, the block a fall entered, for every block
// but blk itself (stores made since the transfer before the falls): the
// transfer out takes links_go's own way, the epoch standing (links_other
// leaves one back into blk to the chain).
[[gnu::always_inline]] inline bool links_fell_sure(const LinkRun& lr, const InterpBlock* blk) {
    return lr.idle_held && lr.fell_stores + blk->stores != 0;
}

// The tail of a transfer from m's block to nb at chain n and count c.
[[gnu::always_inline]] inline void links_took(LinkRun& lr, const InterpCreditMemo& m, InterpBlock* nb,
                                              InterpCreditMemo* x, uint64_t n, uint64_t c) {
    lr.cnt = c;
    lr.n = n;
    ++lr.k;
    // lean_whole_exit's exit of a memo entered in its state: a steady one leaves the credits as they are.
    lr.known = !m.steady;
    if (lr.known) lr.ex = &m;
    lr.blk = nb;
    lr.mp = x;
}

// At the stop past a usual block's words (`end`), the transfer as
// lean_links takes it: the next block, its count made, when that block's
// memo follows at once with every bound short of its run; else null, the
// transfer left to lean_whole_exit (`top` set when it was made and the
// block it went to is no usual one). Its exit leaves no limit alone
// (lean_links_usual), so the transfer folds the batch in. links_go: the
// transfer from m (the recording the run is at) to x, nb's recording its
// link names (nb's memo, or one standing among the spares: the run goes on
// into it where it stands, nothing copied). Where x's note is the one the
// run wants, neither memo has unit steps, and the transfer is the counts
// alone; with unit steps, a note of the epoch leaves it the ready cycles
// (m's key out against x's entry key) besides.
template <int F, int T, bool Unnoted = false>
[[gnu::noinline]] const InterpOp* links_self(LeanRun<F, T>& L, LinkRun& lr, InterpBlock* nb, InterpCreditMemo& x,
                                             uint32_t unnoted = 0);
template <int F, int T>
[[gnu::noinline]] const InterpOp* links_miss_go(LeanRun<F, T>& L, LinkRun& lr, const InterpOp* end,
                                                const InterpCreditMemo& m, InterpBlock* nb);
template <int F, int T>
[[gnu::always_inline]] inline bool links_miss_pass(LeanRun<F, T>& L, LinkRun& lr, const InterpOp* end,
                                                   const InterpCreditMemo& m, InterpBlock* tb, const InterpOp*& r);
// A missing block's whole recording whose slot is a multiply unit step.
constexpr uint8_t k_miss_whole_unit = 2;
// The latency of a multiply or divide in a slot, from its operand.
inline uint32_t miss_slot_latency(const InterpOp& op, const uint32_t* g) {
    return op.unit <= INTERP_UNIT_MULTU ? lean_mult_latency(op, g[op.rs]) : uint32_t(INTERP_MULDIV_WAIT_MAX);
}
// The unit's ready cycle a missing block's whole run entered at cnt_in
// leaves with a multiply or divide in its slot, from where the slot's step
// began and its operand (the drift the bare step noted for it goes unread).
template <class LR>
[[gnu::always_inline]] inline void miss_unit_exit_at(LR& L, const InterpBlock* blk, uint64_t cnt_in) {
    const InterpOp& s = blk->ops[blk->steps];
    L.ushifted = false;
    if (s.unit >= INTERP_UNIT_MULT)
        L.cpu->muldiv_ready_cycle = cnt_in + uint64_t(int64_t(blk->miss.md_off) + miss_slot_latency(s, L.g));
}
// Past a missing block's words in a run of linked memos, before anything
// asks the tags or the notes of the block the transfer goes to: its refills
// and its slot's ready cycle, as lean_block_missing makes them after a whole
// run, and the want of a usual memo back. False where one ended the epoch:
// the run ends there (links_miss_left).
template <class LR>
[[gnu::always_inline]] inline bool links_miss_end_at(LR& L, LinkRun& lr, bool& again) {
    lr.miss = false;
    lr.want = lr.epoch;
    ++lr.miss_full;
    if (lr.blk->miss.whole == k_miss_whole_unit) [[unlikely]]
        miss_unit_exit_at(L, lr.blk, lr.cnt);
    again = miss_refills(lr.blk, lr.blk->miss.misses);
    return g_interp.lean_epoch == lr.epoch;
}
template <class LR>
[[gnu::always_inline]] inline bool links_miss_end_at(LR& L, LinkRun& lr) {
    bool again;
    return links_miss_end_at(L, lr, again);
}
template <class LR>
[[gnu::noinline]] bool links_miss_end(LR& L, LinkRun& lr) {
    return links_miss_end_at(L, lr);
}
// The stats of a run of linked memos's missing blocks, once it ended
// (`miss`: it began in one): each went into ran whole, as each it left but
// the one it ends in, whose refills but those links_miss_end_at made were
// the kept ones (the others count their own).
// Out of line, so that the chain's registers stay as they are.
[[gnu::noinline]] inline void links_miss_count(const LinkRun& lr, bool miss) {
    const uint64_t left = uint64_t(lr.miss_in) + miss - lr.miss;
    g_interp_block_stats.lean_missing += lr.miss_in;
    g_interp_block_stats.links_missing += lr.miss_in;
    g_interp_block_stats.links_miss_known += lr.miss_in;
    g_interp_block_stats.miss_memo_runs += left;
    g_interp_block_stats.miss_whole_runs += left;
    g_interp_block_stats.refills_again += left - lr.miss_full;
    if (lr.idle) g_interp_block_stats.links_idle_missing += lr.miss_in;
}
// Where b's refills just left its lines as its tag_after holds them (links_miss_end_into noted them).
[[gnu::always_inline]] inline bool links_again(const LinkRun& lr, const InterpBlock* b) {
    return lr.again == b && lr.again_gen == g_psx_icache_gen && lr.again_trades == g_interp_tags_trades;
}
// The word of nb from the first of b's lines, as served_at keeps it.
[[gnu::always_inline]] inline uint32_t links_served_at(const InterpBlock* b, const InterpBlock* nb) {
    return ((nb->pc - (b->pc & ~15u)) >> 2) + 1u;
}
// links_miss_end_into past the refills where they left x's note lost.
[[gnu::always_inline]] inline int links_miss_end_lost(LinkRun& lr, const InterpCreditMemo& m, InterpBlock* nb,
                                                      const InterpCreditMemo& x, bool again) {
    const InterpBlock* const b = lr.blk;
    if ((x.links_usual & ~k_links_apart) != (lr.epoch | k_links_lost) || !again || &x == &nb->miss || nb == b ||
        nb->chain_ok == lr.epoch || lr.fell_k == lr.k || &m != &b->miss || nb->miss_ok != lr.epoch ||
        (m.units | x.units) != 0 || !g_psx_icache_active)
        return 1;
    if (b->served_at != links_served_at(b, nb) || b->served_words != nb->words) {
        // links_served asks, and keeps its answer for the next time.
        lr.again = b;
        lr.again_gen = g_psx_icache_gen;
        lr.again_trades = g_interp_tags_trades;
        return 1;
    }
    nb->tags_gen = g_psx_icache_gen;
    ++g_interp_block_stats.links_served;
    return 2;
}
template <class LR>
[[gnu::noinline]] int links_miss_end_all(LR& L, LinkRun& lr, const InterpCreditMemo& m, InterpBlock* nb,
                                         const InterpCreditMemo& x) {
    bool again;
    if (!links_miss_end_at(L, lr, again)) return 0;
    if (!(x.links_usual & k_links_lost)) [[likely]]
        return 1;
    return links_miss_end_lost(lr, m, nb, x, again);
}
// links_go's refills out of the missing block the run is in, m its
// recording, and the transfer into x, nb's recording, where links_served
// would take it and the refills left the lines as they left them the last
// time nb's words all hit there (served_at): its tags asked no more. 0
// where the refills ended the epoch, 2 where nb is so served (neither
// recording with unit steps), else 1. The commonest way calls nothing (so
// saves no register): the kept refills, no line lost that a block of the
// epoch noted, no unit step in the slot, x's note not lost.
template <class LR>
[[gnu::noinline]] int links_miss_end_into(LR& L, LinkRun& lr, const InterpCreditMemo& m, InterpBlock* nb,
                                          const InterpCreditMemo& x) {
    InterpBlock* const b = lr.blk;
    if (b->miss.whole == k_miss_whole_unit || !miss_refills_quiet(b, b->miss.misses)) [[unlikely]]
        return links_miss_end_all(L, lr, m, nb, x);
    lr.miss = false;
    lr.want = lr.epoch;
    miss_refills_again<true>(b);
    if (g_interp.lean_epoch != lr.epoch) [[unlikely]]
        return 0;
    if (!(x.links_usual & k_links_lost)) [[likely]]
        return 1;
    return links_miss_end_lost(lr, m, nb, x, true);
}

template <class LR>
[[gnu::noinline]] const InterpOp* links_fell_go(LR& L, LinkRun& lr, const InterpOp* end, InterpCreditMemo& m,
                                                InterpBlock* nb, InterpCreditMemo& x);
// A block the epoch knows with its misses whose words all hit again (the
// run's refills served them): taken again, as the chain's transfer after a
// whole memo takes it (holds_after_memo), so the run goes on into its memo
// (a loop whose blocks evict each other's lines, each missing once a pass).
[[gnu::always_inline]] inline bool links_retake(const LinkRun& lr, InterpBlock* nb) {
    if (nb->miss_ok != lr.epoch || lr.miss || g_interp.lean_epoch != lr.epoch || !chain_retake(nb)) return false;
    ++g_interp_block_stats.links_retakes;
    return true;
}
// links_retake for a block whose words lie on the lines of the missing block
// the run leaves (its refills just made): where they all hit and its
// recording's note is one its line's loss kept (links_note_lose), the note
// holds but for the take, and a take would last only until the next refill
// of those lines, which untakes it at once. The run goes on into it untaken
// (its tags asked at each such transfer, its note left as it is, so no other
// transfer takes it as usual without asking).
[[gnu::noinline]] inline bool links_served(const LinkRun& lr, InterpBlock* nb, uint32_t noted) {
    const InterpBlock* const b = lr.blk;
    const uint32_t lo = b->pc & ~15u, hi = (b->pc + 4u * b->words + 15u) & ~15u;
    if (noted != (lr.epoch | k_links_lost) || nb->miss_ok != lr.epoch || lr.miss || g_interp.lean_epoch != lr.epoch ||
        !g_psx_icache_active || nb->pc < lo || nb->pc + 4u * nb->words > hi)
        return false;
    uint32_t extra;
    if (block_miss_words(nb, &extra) != 0) return false;
    // (Known from now on where the same refills leave the lines so: links_miss_end_into.)
    if (nb != b && links_again(lr, b)) {
        lr.blk->served_at = uint8_t(links_served_at(b, nb));
        lr.blk->served_words = uint8_t(nb->words);
    }
    nb->tags_gen = g_psx_icache_gen;
    ++g_interp_block_stats.links_served;
    return true;
}
// The ready cycles the exit of m, a memo with unit steps entered at lr.cnt
// whose run took no drift, leaves.
template <class LR>
[[gnu::always_inline]] inline void links_units_out(LR& L, const LinkRun& lr, const InterpCreditMemo& m) {
    if (m.unit_set_out & 1) L.cpu->muldiv_ready_cycle = lr.cnt + uint64_t(int64_t(m.md_off_out));
    if (m.unit_set_out & 2) L.cpu->gte_ready_cycle = lr.cnt + uint64_t(int64_t(m.gte_off_out));
}
// A deadline the run's bound stands at that the horizon left behind moves
// up (psx_devices_horizon_refresh), and the bound with it, as the chain's
// next verdict would take it; true where `end` is short of it then. A run
// begun while idle skip's notes rest stays short of the rest's end, as that
// verdict does (nothing in the run moves the rest).
[[gnu::noinline, gnu::cold]] inline bool links_lim_raised(LinkRun& lr, uint64_t end) {
    if (lr.lim == lr.lim_chk || !g_psx_devices_horizon_behind || !psx_devices_horizon_refresh()) return false;
    const uint64_t dl = psx_next_service_cycle;
    uint64_t lim = dl < lr.lim_chk ? dl : lr.lim_chk;
    if (g_idle_skip_enabled && lr.cnt < g_idle_rest_until && g_idle_rest_until < lim) lim = g_idle_rest_until;
    lr.lim = lim;
    ++g_interp_block_stats.links_raised;
    return end < lim;
}
// Whether a search from nb may yet find legs (no verdict of none stands on
// its links), which the chain runs under the idle verdict.
[[gnu::always_inline]] inline bool links_self_legs_may(const InterpBlock* nb) {
    return !g_idle_skip_ext && nb->memo.nocycle_gen != cycle_links_key(nb->memo);
}
// With idle notes on, the passes of a steady self-loop that the notes may
// leave out where it is entered and its first note would only start the
// tracking afresh (or find it busy by its mark): those of its first
// PSX_IDLE_UNOBSERVED_ENTRY cycles, run at once. A loop that ends within
// them (a short delay, a few passes over a table) costs no note; one that
// goes on is noted from the pass after them, as if entered there.
[[gnu::always_inline]] inline uint32_t links_unnoted_passes(const InterpCreditMemo& x) {
    const uint32_t d = x.fold_out;
    return d ? PSX_IDLE_UNOBSERVED_ENTRY / d : 0u;
}
// The run of them into nb (the transfer into it taken), at most `most`.
template <int F, int T>
[[gnu::noinline]] const InterpOp* links_self_unnoted(LeanRun<F, T>& L, LinkRun& lr, InterpBlock* nb,
                                                     InterpCreditMemo& x, uint32_t most) {
    const InterpOp* const r = links_self<F, T, true>(L, lr, nb, x, most);
    lr.unnoted_k = lr.k;
    ++g_interp_block_stats.links_idle_unnoted;
    return r;
}
// The tracking a run of linked memos makes (LeanRun's T).
template <class LR>
inline constexpr int k_links_track = 0;
template <int F, int T>
inline constexpr int k_links_track<LeanRun<F, T>> = T;
// links_go into a steady self-loop whose passes the idle notes observe one
// by one (links_self_moves says no) under their verdict: into it from
// another block as into any usual one, but where a search from it may find
// legs: the run ends there, still to run, as the chain's run of legs
// observes the passes a run apart, not each one. A pass back where
// links_self_taken takes it, with the notes links_self_go makes. Else null,
// the transfer left to the chain. Units: out of another block with unit
// steps, its exit's ready cycles set first, as links_go sets them for any
// other transfer.
template <class LR, bool Units = false>
[[gnu::noinline]] const InterpOp* links_self_observed(LR& L, LinkRun& lr, InterpCreditMemo& m, InterpBlock* nb,
                                                      InterpCreditMemo& x, uint64_t n, uint64_t c) {
    if constexpr (Units) {
        const int64_t d =
            L.ushifted ? links_units_drift(L, lr, m, nb, x, c) : links_units_at<false>(L, lr, m, nb, x, c);
        if (d == k_links_units_refused) return nullptr;
        c += uint64_t(d);
    }
    CPUState* const cpu = L.cpu;
    const bool back = !Units && nb == lr.blk;
    if (back && (lr.miss || !links_self_taken(lr))) return nullptr;
    links_took(lr, m, nb, &x, n, c);
    lr.want = lr.epoch;
    if (!back) {
        if (links_self_legs_may(nb)) {
            lr.top = true;
            return nullptr;
        }
        // Its first pass last fell through: run as a usual block's, as
        // links_go runs it with no idle notes. Neither way notes it (the
        // transfer out moves), and a pass back goes through links_self_go,
        // which takes the first passes from there as it would here.
        if constexpr (k_links_track<LR> != 2)
            if (nb->self_fell) {
                ++g_interp_block_stats.links_idle_first;
                return nb->ops;
            }
        // Entered from another block, where the note of its first pass back
        // would start the tracking afresh: its first passes at once.
        if (const uint32_t most = links_unnoted_passes(x); most && psx_idle_note_starts(nb->pc))
            return links_self_unnoted(L, lr, nb, x, most);
    }
    if (back) {
        idle_owed_note(nb, nb->words);
        idle_activity_sample(nb->pc);
        psx_idle_note_quick(cpu, nb->pc, lr.cnt);
        g_irq.last_check_pc = nb->pc;
        g_irq.last_check_cycle = lr.cnt;
        ++g_interp_block_stats.links_idle_selfs;
    }
    return nb->ops;
}
template <class LR>
[[gnu::always_inline]] inline const InterpOp* links_go(LR& L, LinkRun& lr, const InterpOp* end, InterpCreditMemo& m,
                                                       InterpBlock* nb, InterpCreditMemo& x) {
    // Short of the chain's debug poll and guard, the check's host poll, the deadline.
    const uint64_t n = lr.n + end->step - 1u;
    uint64_t c = lr.cnt + m.fold_out;
    if (n >= lr.nlim || c + nb->cyc_max[0] + 64u >= lr.lim) [[unlikely]] {
        if (n >= lr.nlim || !links_lim_raised(lr, c + nb->cyc_max[0] + 64u)) {
            lr.bound = true;
            return nullptr;
        }
    }
    uint32_t note = x.links_usual;
    if (note == lr.want) [[likely]] {
        links_took(lr, m, nb, &x, n, c);
        return nb->ops;
    }
    // Out of a missing block (no note holds its want), its refills first:
    // what the note and the tags say of x follows them.
    if (lr.miss) [[unlikely]] {
        const int served = links_miss_end_into(L, lr, m, nb, x);
        if (served == 0) return nullptr;
        if (served == 2) {
            links_took(lr, m, nb, &x, n, c);
            return nb->ops;
        }
        note = x.links_usual;
        if (note == lr.want) {
            links_took(lr, m, nb, &x, n, c);
            return nb->ops;
        }
    }
    // x noted in this epoch, either memo with unit steps, no drift in m's
    // run: m's exit leaves the ready cycles as far ahead as its key out
    // says (a memo with none leaves them where they are).
    const uint32_t noted = note & ~k_links_apart;
    if (noted == lr.epoch && !(m.units && L.ushifted)) [[likely]] {
        CPUState* const cpu = L.cpu;
        if (x.units) {
            uint32_t in;
            std::memcpy(&in, &x.md_in, sizeof in);
            const uint32_t key =
                m.units ? m.units_key_out
                        : lean_unit_ahead(cpu->muldiv_ready_cycle, c) | lean_unit_ahead(cpu->gte_ready_cycle, c) << 16;
            if (key != in) return nullptr;
            lean_units_begin(L, x);
        }
        if (m.units) links_units_out(L, lr, m);
        L.ushifted = false;
        links_took(lr, m, nb, &x, n, c);
        lr.want = x.units ? k_links_apart : lr.epoch;
        return nb->ops;
    }
    // A missing block's recording is never usual: its tags are tested at each transfer.
    if (&x == &nb->miss) [[unlikely]]
        return links_miss_go(L, lr, end, m, nb);
    // x not noted in this epoch or noted as a steady self-loop, or m's run drifted.
    int usual = 2;
    if ((noted & ~k_links_self) != lr.epoch) {
        usual = links_usual_of<LR>(nb, x, noted, lr.epoch);
        // Out of a block a fall entered, the run's epoch none: every such transfer asks there.
        if (usual == 0) [[unlikely]] {
            if (lr.fell_k == lr.k) return links_fell_go(L, lr, end, m, nb, x);
            if (&m == &lr.blk->miss && links_served(lr, nb, noted)) {
                usual = 2;
            } else {
                if (!links_retake(lr, nb)) return links_miss_go(L, lr, end, m, nb);
                usual = links_usual_of<LR>(nb, x, noted, lr.epoch);
                if (usual == 0) return nullptr;
            }
        }
        if (usual == 3) {
            links_usual_call(nb, x, lr.epoch);
            usual = 2;
        }
    } else if (noted & k_links_self) {
        usual = 5;
    }
    if (usual == 5 && lr.idle && lr.idle_held && lr.fell_k != lr.k && x.units == 0 && !links_self_moves(nb))
        [[unlikely]] {
        if (m.units == 0) return links_self_observed<LR>(L, lr, m, nb, x, n, c);
        if (nb != lr.blk) return links_self_observed<LR, true>(L, lr, m, nb, x, n, c);
    }
    if ((m.units | x.units) != 0) {
        const int64_t d =
            m.units && L.ushifted ? links_units_drift(L, lr, m, nb, x, c) : links_units_at<false>(L, lr, m, nb, x, c);
        if (d == k_links_units_refused) return nullptr;
        c += uint64_t(d);
    }
    links_took(lr, m, nb, &x, n, c);
    lr.want = x.units ? k_links_apart : lr.epoch;
    if (usual & 1) [[unlikely]] {
        if (usual == 5) {
            // A steady self-loop entered from another recording, outside CPU
            // mode (whose entries ask the verdict their kinds meet) and with no
            // idle notes, whose last run through links_self fell through on its
            // first pass: that pass runs as a usual block's, the loop's passes
            // in place only once its branch goes back (the transfer into its
            // own recording comes here again and goes through links_self).
            if constexpr (k_links_track<LR> != 2) {
                if (nb->self_fell && &x != &m && !lr.idle) [[unlikely]] {
                    ++g_interp_block_stats.links_self_first;
                    return nb->ops;
                }
            }
            return links_self(L, lr, nb, x);
        }
        lr.top = true;
        return nullptr;
    }
    return nb->ops;
}
// links_go for a transfer out of a block a fall entered, with idle notes on
// (the run's epoch none, so that every such transfer asks here, or one the
// epoch does not know): taken as any other where its sample moves, the
// epoch back.
template <class LR>
[[gnu::noinline]] const InterpOp* links_fell_go(LR& L, LinkRun& lr, const InterpOp* end, InterpCreditMemo& m,
                                                InterpBlock* nb, InterpCreditMemo& x) {
    if (!links_fell_moves(lr, nb)) return nullptr;
    const uint32_t k = lr.k, e = lr.epoch;
    lr.fell_k = k_links_none;
    lr.epoch = lr.want = lr.fell_epoch;
    const InterpOp* const r = links_go(L, lr, end, m, nb, x);
    if (lr.k == k) {
        lr.fell_k = k;
        lr.epoch = lr.want = e;
    }
    return r;
}
// The other link, taken in turn (a branch that alternates): the two trade
// places as memo_link_to trades them, and the link names it.
[[gnu::always_inline]] inline InterpBlock* links_trade(InterpCreditMemo& m) {
    InterpBlock* const alt = const_cast<InterpBlock*>(m.link_alt);
    interp_legs_traded();
    m.link_alt = m.link;
    std::swap(m.link_gen, m.link_alt_gen);
    std::swap(m.link_rec, m.link_alt_rec);
    m.link = alt;
    return alt;
}
// links_other for a transfer of lr.blk back into itself that moves nothing,
// with idle notes on, where links_self_taken takes it: once it is made, the
// check's quick note, the sample owed for the transfer into the block made
// first, as lean_whole_exit and the chain's quiet check make them. Where
// the note would be a full one but finds the loop busy by its mark, only
// the unnoted first passes below are taken.
template <class LR>
[[gnu::noinline, gnu::cold]] const InterpOp* links_self_go(LR& L, LinkRun& lr, const InterpOp* end) {
    InterpBlock* const blk = lr.blk;
    InterpCreditMemo& m = *lr.mp;
    InterpCreditMemo* x = nullptr;
    // (A missing block's pass back is left to the chain, its refills made.)
    if (lr.miss || m.units) return nullptr;
    const bool quick = links_self_taken(lr);
    if ((!quick && (lr.unnoted_k == lr.k || !psx_idle_note_starts_quiet(blk->pc, lr.cnt + m.fold_out))) ||
        links_find<LR>(lr, blk->pc, x) != blk)
        return nullptr;
    if (x != &blk->memo) ++g_interp_block_stats.memo_named;
    const uint32_t k = lr.k;
    // The loop's first pass back (no unnoted run of them just ended) into
    // a steady recording, where the note would only start afresh: its
    // first passes at once, as links_self_observed takes them on entry.
    if (lr.unnoted_k != k && x->links_usual == (lr.epoch | k_links_self) && x->units == 0 &&
        (!quick || psx_idle_note_starts(blk->pc)))
        if (const uint32_t most = links_unnoted_passes(*x)) {
            const uint64_t n = lr.n + end->step - 1u, c = lr.cnt + m.fold_out;
            if (n < lr.nlim && c + blk->cyc_max[0] + 64u < lr.lim) {
                links_took(lr, m, blk, x, n, c);
                lr.want = lr.epoch;
                return links_self_unnoted(L, lr, blk, *x, most);
            }
        }
    if (!quick) return nullptr;
    const InterpOp* const r = links_go(L, lr, end, m, blk, *x);
    if (lr.k != k) {
        idle_owed_note(blk, blk->words);
        idle_activity_sample(blk->pc);
        psx_idle_note_quick(L.cpu, blk->pc, lr.cnt);
        g_irq.last_check_pc = blk->pc;
        g_irq.last_check_cycle = lr.cnt;
    }
    return r;
}
// links_other for a block cut short of a transfer (its whole memo links
// none): the next block's memo, where lean_fall_exit would go on into it at
// once and it is a usual one; the fall makes no interrupt check and keeps
// the batch, which lean_links counts apart. Else null, the fall left to
// lean_fall_exit (neither memo with unit steps).
template <int F, int T>
[[gnu::noinline]] const InterpOp* links_fall(LeanRun<F, T>&, LinkRun& lr, const InterpOp* end) {
    using LR = LeanRun<F, T>;
    InterpBlock* const blk = lr.blk;
    InterpCreditMemo& m = *lr.mp;
    const uint32_t t = blk->pc + 4u * blk->steps;
    InterpBlock* const nb = &g_interp_block_table[(t >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    InterpCreditMemo& x = nb->memo;
    // lean_fall_exit's n and count, the batch still to fold.
    const uint64_t ko = m.key_out, n = lr.n + end->step, c = lr.cnt + m.cycles_out, dl = psx_next_service_cycle;
    // (An epoch none stands for the one a fall before left apart.)
    const uint32_t bt = LR::memo_key_batch(ko), epoch = lr.epoch != k_links_none ? lr.epoch : lr.fell_epoch;
    if ((m.units | x.units) != 0 || n >= lr.nlim || !lean_may_fall(*lr.ll, n - 1u, t) || nb->pc != t ||
        nb->chain_ok != epoch || !g_interp_block_cache_on || g_ld_pend_armed || lr.ll->modes.track != T ||
        (ko & 0xFF) >= 32 || (ko >> 8 & 0xFF) > 32 || x.refused || !(nb->steps > 1u || nb->memo_whole) || dl == 0 ||
        c + bt + nb->cyc_max[0] + 64u >= (dl < lr.lim ? dl : lr.lim) || block_mode_cycles(nb, 0, c, bt) != F)
        return nullptr;
    if (!x.valid || x.key_in != ko || std::memcmp(x.lc_in, m.lc_out, 32) != 0 ||
        ((blk->ops[blk->steps - 1u].word >> 26) >= 0x10 && !plain_block()))
        return nullptr;
    if (const uint32_t note = x.links_usual; note != epoch && note != (epoch | k_links_fall)) {
        const int usual = links_usual_of<LR>(nb, x, note, epoch);
        if (usual == 3) {
            links_usual_call(nb, x, epoch);
        } else if (usual == 1) {
            // Usual but for a cycle's verdict, which a fall needs none of (as
            // a cut block's): taken, noted for falls alone (other transfers
            // into it want one).
            if (x.whole != 1 || nb->bias_sites || memo_steady_self_loop(nb, x) ||
                (LR::memo_key_batch(x.key_out) == 0 && LR::memo_key_limit(x.key_out) != 0))
                return nullptr;
            x.links_usual = epoch | k_links_fall;
        } else if (usual != 2) {
            return nullptr;
        }
    }
    // The last checked transfer before a run of falls: the check's sample of the instructions there.
    if (lr.falls == 0) lr.pump_old = g_last_dirty_irq_pump_insns;
    if (lr.falls == 0 || lr.fall_k != lr.k) {
        lr.pump_n = lr.n;
        lr.pump_k = lr.k - lr.falls;
    }
    links_took(lr, m, nb, &x, n, c);
    ++lr.falls;
    ++g_interp_block_stats.links_falls;
    if (lr.idle) [[unlikely]] {
        // A fall makes no idle sample: the one owed stays the transfer's
        // before it, and the next transfer's is taken against that one
        // (links_fell_go asks, unless links_fell_sure answers for every
        // block). Falls before this one left fell_k a transfer short.
        const uint32_t stores = blk->stores;
        if (lr.fell_k + 1u != lr.k) {
            lr.fell_from = blk;
            lr.fell_stores = stores;
            lr.fell_epoch = epoch;
        } else {
            lr.fell_stores += stores;
        }
        lr.fell_k = lr.k;
        const uint32_t e = links_fell_sure(lr, nb) ? epoch : k_links_none;
        lr.epoch = e;
        lr.want = e;
        ++g_interp_block_stats.links_idle_falls;
    }
    lr.fall_k = lr.k;
    lr.fall_key = ko;
    return nb->ops;
}
// links_next where no link names nb's memo and the latest names no
// recording of it among the spares: the other link's recording where it
// stands, or links_find's answer.
template <class LR>
[[gnu::noinline]] const InterpOp* links_other(LR& L, LinkRun& lr, const InterpOp* end) {
    InterpBlock* const blk = lr.blk;
    InterpCreditMemo& m = *lr.mp;
    if (m.whole == INTERP_MEMO_WHOLE_FALL) [[unlikely]]
        return links_fall(L, lr, end);
    const uint32_t to = L.jr_to;
    if (lr.idle && to == blk->pc) [[unlikely]] {
        // (Out of a block a fall entered, the chain samples it: links_fell_moves.)
        if (lr.fell_k == lr.k) return nullptr;
        if (!links_self_moves(blk)) return links_self_go(L, lr, end);
    }
    // A block the epoch knows with its misses: its missing recording (no link
    // names one), or its memo where the refills out of a missing block served its words.
    InterpBlock* const tb = &g_interp_block_table[(to >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    if (tb->pc == to && tb->miss_ok == lr.epoch && tb->chain_ok != lr.epoch) {
        if (const InterpOp * r; links_miss_pass(L, lr, end, m, tb, r)) return r;
    }
    // (Read past the missing blocks' way, which leaves m's links as they are.)
    InterpBlock* nb = const_cast<InterpBlock*>(m.link);
    InterpBlock* const alt = const_cast<InterpBlock*>(m.link_alt);
    InterpCreditMemo* x = nullptr;
    if (nb != blk && alt && alt->pc == to && alt != blk && m.link_alt_gen == m.link_alt_rec->gen) {
        nb = links_trade(m);
        x = m.link_rec;
    } else if (tb->pc == to && to != blk->pc && !(nb && nb->pc == to) &&
               (x = links_back_found(m, tb, links_back_stamp(m, blk))) != nullptr) {
        // links_find's answer where its back note holds (a return into one of many callers), in line.
        nb = tb;
    } else if (!(nb = links_find<LR>(lr, to, x))) {
        return nullptr;
    }
    if (x != &nb->memo) ++g_interp_block_stats.memo_named;
    return links_go(L, lr, end, m, nb, *x);
}
// Whether a missing block's whole recording may run: a call only where the
// lean step would take it (no nested call, no ring entry).
[[gnu::always_inline]] inline bool miss_runs_whole(const InterpBlock* blk) {
    const InterpOp& op = blk->ops[blk->steps - 1];
    return op.bare != INTERP_BARE_JAL || route_seen(op.pc, op.imm | 1u) || lean_call_local(op.pc, op.imm);
}
// Which of mm's verdicts holds for the transfer from m (as it stands at
// `stamp`) in epoch e: -1 for none.
[[gnu::always_inline]] inline int links_miss_known(const InterpMissMemo& mm, const InterpCreditMemo& m, uint32_t stamp,
                                                   uint32_t e) {
    for (int k = 0; k < 2; ++k)
        if (mm.pass[k].epoch == e && mm.pass[k].from == &m && mm.pass[k].stamp == stamp) return k;
    return -1;
}
// A new verdict goes first, the older of the two dropped.
[[gnu::noinline]] inline void links_miss_note(InterpMissMemo& mm, const InterpCreditMemo& m, uint32_t stamp,
                                              uint32_t e) {
    mm.pass[1] = mm.pass[0];
    mm.pass[0] = {&m, stamp, e};
}
// The tests on the two recordings alone that come before the bounds: mm's
// whole run, m's exit that of a batch nb's entry takes.
[[gnu::noinline]] inline bool links_miss_tests_in(const InterpMissMemo& mm, const InterpBlock* nb,
                                                  const InterpCreditMemo& m) {
    const uint64_t ko = m.key_out;
    return mm.valid && mm.whole != 0 && (ko & 0xFF) < 32 && (ko >> 8 & 0xFF) <= 32 && miss_runs_whole(nb);
}
// And after them: mm's entry key and credits as m's exit leaves them.
template <class LR>
[[gnu::noinline]] bool links_miss_tests_out(const InterpMissMemo& mm, const InterpCreditMemo& m) {
    constexpr uint64_t k_low = (uint64_t(1) << LR::k_memo_key_credit_bits) - 1;
    return mm.key_in == (m.key_out & k_low) && std::memcmp(mm.lc_in, m.lc_out, 32) == 0;
}
// links_miss_go_at and links_quick_into past mm's verdict for m, `known`
// (-1: none, the tests of its entry on m's exit still to make).
template <int F, int T>
[[gnu::always_inline]] inline const InterpOp* links_miss_take(LeanRun<F, T>& L, LinkRun& lr, const InterpOp* end,
                                                              const InterpCreditMemo& m, InterpBlock* nb,
                                                              uint64_t misses, uint32_t extra, int known,
                                                              uint32_t stamp) {
    InterpMissMemo& mm = nb->miss;
    const uint64_t n = lr.n + end->step - 1u, c = lr.cnt + m.fold_out;
    if (n >= lr.nlim || c + nb->cyc_max[0] + extra + 64u >= lr.lim) {
        lr.bound = true;
        return nullptr;
    }
    // The settled mode needs no asking: the run began in it, the fast limit
    // stands through it, and the bound keeps the count with nb's misses short
    // of the deadline, which is at most the next service's cycle.
    static_assert(F == 2);
    if (misses == 0 || misses != mm.misses) return nullptr;
    if (known < 0) {
        if (!links_miss_tests_out<LeanRun<F, T>>(mm, m)) return nullptr;
        links_miss_note(mm, m, stamp, lr.epoch);
        // (links_miss_count counts every one the run went into.)
        --g_interp_block_stats.links_miss_known;
    }
    // nb's words wait on no ready cycle (no unit step but the slot's, which waits on none).
    if (m.units) links_units_out(L, lr, m);
    links_took(lr, m, nb, &mm, n, c);
    lr.want = k_links_none;
    lr.miss = true;
    ++lr.miss_in;
    return nb->ops;
}
// links_miss_go past the refills out of the block the run is in, nb's
// words that miss as the tags stand (`misses`, their cycles `extra`) asked.
// A verdict mm keeps for m stands for the tests on the two recordings; the
// rest, which move with the run, are asked at each transfer, in the order
// that leaves `bound` as the full tests leave it. The caller has found nb
// at the transfer's target, known with its misses and untaken in the epoch.
template <int F, int T>
[[gnu::always_inline]] inline const InterpOp* links_miss_go_at(LeanRun<F, T>& L, LinkRun& lr, const InterpOp* end,
                                                               const InterpCreditMemo& m, InterpBlock* nb,
                                                               uint64_t misses, uint32_t extra) {
    // (A drift in m's run and falls' samples are left to the chain; with idle
    // notes on, the transfer's sample moves as the links' do, but for one
    // back into its own block.)
    if (L.ushifted || !g_psx_icache_active || nb->bias_sites || (lr.idle && (nb == lr.blk || lr.fell_k == lr.k)))
        return nullptr;
    const uint32_t stamp = links_back_stamp(m, lr.blk);
    const int known = links_miss_known(nb->miss, m, stamp, lr.epoch);
    if (known < 0 && !links_miss_tests_in(nb->miss, nb, m)) return nullptr;
    return links_miss_take(L, lr, end, m, nb, misses, extra, known, stamp);
}
// The transfer from m's block into nb, a block the epoch knows with its
// misses, where the chain would run nb on its whole missing recording (the
// tests lean_block and lean_block_missing make, at the count and in the
// state m's exit leaves, the tags as the run's refills left them): the run
// goes on into nb's words, the recording's exit its own; else null, the
// transfer left to the chain. No link names the recording: a branch's two
// ways or a return's callers would move the links of m at each transfer.
template <int F, int T>
const InterpOp* links_miss_go(LeanRun<F, T>& L, LinkRun& lr, const InterpOp* end, const InterpCreditMemo& m,
                              InterpBlock* nb) {
    if (lr.miss && !links_miss_end(L, lr)) return nullptr;
    uint32_t extra;
    const uint64_t misses = block_miss_words(nb, &extra);
    if (nb->miss_ok != lr.epoch || nb->chain_ok == lr.epoch || nb->pc != L.jr_to) return nullptr;
    return links_miss_go_at(L, lr, end, m, nb, misses, extra);
}
// links_other's transfer into tb, a block the epoch knows with its misses:
// the refills out of a missing block the run is in, tb's tags asked once,
// and the transfer into tb's missing recording, in links_other's own frame
// (a call of its own cost the transfer as much as its tags' test; its answer
// in r); false where the refills served every word of tb and the epoch took
// it again: the transfer goes on as into a hitting block.
template <int F, int T>
inline bool links_miss_pass(LeanRun<F, T>& L, LinkRun& lr, const InterpOp* end, const InterpCreditMemo& m,
                            InterpBlock* tb, const InterpOp*& r) {
    r = nullptr;
    // (links_other found tb so; the refills out of a missing block may untake it.)
    if (lr.miss) {
        if (!links_miss_end_at(L, lr)) return true;
        if (tb->miss_ok != lr.epoch || tb->chain_ok == lr.epoch) return true;
    }
    uint32_t extra = 0;
    uint64_t misses = 0;
    if (g_psx_icache_active) [[likely]] {
        misses = block_miss_words<true>(tb, &extra);
        if (misses != 0) [[likely]] {
            r = links_miss_go_at(L, lr, end, m, tb, misses, extra);
            return true;
        }
    }
    if (links_retake(lr, tb)) return false;
    if (g_psx_icache_active) misses = block_miss_words(tb, &extra);
    r = links_miss_go_at(L, lr, end, m, tb, misses, extra);
    return true;
}
// links_other's commonest ways but a fall's (links_next takes those to
// links_fall, and one back into its own block to links_other), in a frame
// that saves next to no register (links_other's saves six, which cost a
// transfer into a missing block as much as its tags' test): the transfer
// into a block the epoch knows with its misses, where the refills out of a
// missing block the run is in are the kept ones and quiet (nothing they do
// calls out, so neither the epoch nor tb moves), tb's tags stand as it saw
// them and m's verdict there stands; the other link, or a return into a
// block whose back note names m, into a recording whose note the run wants.
// Anything else goes on to links_other, which asks again from where this
// left it (the refills made, the misses found) as it would have gone on:
// nothing done here differs for its answer.
template <int F, int T>
[[gnu::noinline]] const InterpOp* links_other_quick(LeanRun<F, T>& L, LinkRun& lr, const InterpOp* end);
// Where tb's lines hold other tags than those it saw: block_miss_words'
// asking, then the quick way on from where it asked (nothing before moved).
template <int F, int T>
[[gnu::noinline]] const InterpOp* links_quick_asked(LeanRun<F, T>& L, LinkRun& lr, const InterpOp* end,
                                                    InterpBlock* tb);
// links_other_quick's transfer by the other link, into a recording whose
// note the run wants: the two trade places, the transfer the counts alone.
template <int F, int T>
[[gnu::noinline]] const InterpOp* links_quick_alt(LeanRun<F, T>& L, LinkRun& lr, const InterpOp* end) {
    InterpCreditMemo& m = *lr.mp;
    const InterpBlock* const alt = m.link_alt;
    InterpCreditMemo* const x = m.link_alt_rec;
    const uint64_t n = lr.n + end->step - 1u, c = lr.cnt + m.fold_out;
    if (n >= lr.nlim || c + alt->cyc_max[0] + 64u >= lr.lim || x->links_usual != lr.want)
        return links_other(L, lr, end);
    InterpBlock* const ab = links_trade(m);
    if (x != &ab->memo) ++g_interp_block_stats.memo_named;
    links_took(lr, m, ab, x, n, c);
    return ab->ops;
}
// links_other_quick's transfer into tb once its misses are known.
template <int F, int T>
[[gnu::always_inline]] inline const InterpOp* links_quick_into(LeanRun<F, T>& L, LinkRun& lr, const InterpOp* end,
                                                               InterpBlock* tb) {
    InterpCreditMemo& m = *lr.mp;
    const uint64_t misses = tb->miss_words;
    if (misses == 0) [[unlikely]]
        return links_other(L, lr, end);
    if (L.ushifted || tb->bias_sites) return nullptr;
    const uint32_t stamp = links_back_stamp(m, lr.blk);
    const int known = links_miss_known(tb->miss, m, stamp, lr.epoch);
    if (known < 0) return links_other(L, lr, end);
    return links_miss_take(L, lr, end, m, tb, misses, tb->miss_cycles, known, stamp);
}
template <int F, int T>
[[gnu::noinline]] const InterpOp* links_other_quick(LeanRun<F, T>& L, LinkRun& lr, const InterpOp* end) {
    InterpBlock* const blk = lr.blk;
    InterpCreditMemo& m = *lr.mp;
    const uint32_t to = L.jr_to, e = lr.epoch;
    InterpBlock* const tb = &g_interp_block_table[(to >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    if (tb->pc != to) [[unlikely]]
        return links_other(L, lr, end);
    if (tb->miss_ok != e || tb->chain_ok == e) {
        const InterpBlock* const nb = m.link;
        const InterpBlock* const alt = m.link_alt;
        if (nb != blk && alt && alt->pc == to && alt != blk && m.link_alt_gen == m.link_alt_rec->gen)
            return links_quick_alt(L, lr, end);
        // links_find's answer where tb's back note holds (but where it
        // names it), the transfer the counts alone.
        InterpCreditMemo* x;
        if ((nb && nb->pc == to) || !(x = links_back_holds(m, tb, links_back_stamp(m, blk))) || links_back_again(m, tb))
            return links_other(L, lr, end);
        const uint64_t n = lr.n + end->step - 1u, c = lr.cnt + m.fold_out;
        if (n >= lr.nlim || c + tb->cyc_max[0] + 64u >= lr.lim || x->links_usual != lr.want)
            return links_other(L, lr, end);
        links_back_took(m, tb);
        if (x != &tb->memo) ++g_interp_block_stats.memo_named;
        links_took(lr, m, tb, x, n, c);
        return tb->ops;
    }
    // links_miss_pass and links_miss_go_at.
    if (!g_psx_icache_active) [[unlikely]]
        return links_other(L, lr, end);
    if (lr.miss) {
        if (blk->miss.whole == k_miss_whole_unit || !miss_refills_quiet(blk, blk->miss.misses)) [[unlikely]]
            return links_other(L, lr, end);
        lr.miss = false;
        lr.want = e;
        miss_refills_again<true>(blk);
        if (g_interp.lean_epoch != e) [[unlikely]]
            return nullptr;
    }
    // block_miss_words' answer where the generation or the tags seen give it.
    if (tb->miss_gen != g_psx_icache_gen) {
        const uint32_t nl = tb->tag_lines;
        if (nl == 0 || nl == k_tags_none) [[unlikely]]
            return links_other(L, lr, end);
        if (!tag_lines_same(&g_psx_icache_tv[(tb->pc >> 2) & 1020u], tb->tag_seen, nl)) [[unlikely]]
            return links_quick_asked(L, lr, end, tb);
        ++g_interp_block_stats.tags_seen;
        tb->miss_gen = g_psx_icache_gen;
    }
    return links_quick_into(L, lr, end, tb);
}
template <int F, int T>
[[gnu::noinline]] const InterpOp* links_quick_asked(LeanRun<F, T>& L, LinkRun& lr, const InterpOp* end,
                                                    InterpBlock* tb) {
    block_miss_words_ask_in(tb);
    tb->miss_gen = g_psx_icache_gen;
    return links_quick_into(L, lr, end, tb);
}
// links_other's transfer back into blk's own memo (no missing words; with
// idle notes on, one whose sample moves as links_other lets it go on) where
// links_find's first answers hold: the latest link's recording that is that
// memo, or the memo itself where it is steady and no link names blk. Their
// count made here, the caller goes on into the memo as for a link; false
// leaves the transfer to links_other.
[[gnu::noinline]] inline bool links_back_own(LinkRun& lr, const InterpCreditMemo& m, const InterpBlock* blk,
                                             uint32_t to) {
    const InterpBlock* const tb = &g_interp_block_table[(to >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    if (to != blk->pc || (lr.idle && (lr.fell_k == lr.k || !links_self_moves(blk))) ||
        (tb->pc == to && tb->miss_ok == lr.epoch && tb->chain_ok != lr.epoch))
        return false;
    const bool own = m.steady && &m == &blk->memo;
    if (m.link == blk ? m.link_rec != &blk->memo || m.link_gen != blk->memo.gen : !own) return false;
    if (own) {
        ++lr.selfs;
        lr.self_k = lr.k + 1u;
    }
    ++g_interp_block_stats.links_back_own;
    return true;
}
// links_next: the transfer as above, the latest link into nb's memo in line.
template <class LR>
[[gnu::always_inline]] inline const InterpOp* links_next(LR& L, LinkRun& lr, const InterpOp* end) {
    InterpBlock* const blk = lr.blk;
    InterpCreditMemo& m = *lr.mp;
    // (The transfer's step noted where it goes.)
    const uint32_t to = L.jr_to;
    InterpBlock* nb = const_cast<InterpBlock*>(m.link);
    if (!nb || nb->pc != to || nb == blk || m.link_gen != nb->memo.gen) [[unlikely]] {
        // The other link into its block's memo. (Back into its own block goes
        // to links_find, which counts it.)
        const InterpBlock* const alt = m.link_alt;
        if (nb != blk && alt && alt->pc == to && alt != blk && m.link_alt_gen == alt->memo.gen) {
            nb = links_trade(m);
        } else if (nb && nb->pc == to && nb != blk && m.link_gen == m.link_rec->gen) {
            // The latest link's recording where it stands among the spares.
            ++g_interp_block_stats.memo_named;
            return links_go(L, lr, end, m, nb, *m.link_rec);
        } else if (m.whole == INTERP_MEMO_WHOLE_FALL) {
            return links_fall(L, lr, end);
        } else if (lr.idle || to == blk->pc) {
            if (!links_back_own(lr, m, blk, to)) return links_other(L, lr, end);
            nb = blk;
        } else {
            return links_other_quick(L, lr, end);
        }
    }
    return links_go(L, lr, end, m, nb, nb->memo);
}

// The tracking a bare run makes, on the masks it holds in locals: a steady
// pass tracks only its stores' shadows and ring entries.

// The first 16 bytes (halves, flags, value) of the entry each register's
// store wrote first in a followed run of legs (LEAN_SW_IMAGE_PUT): the rest
// is the generation and the empty projection, as put_shadow writes them.
struct BareSwImages {
    alignas(16) uint8_t w[32][16];
};
inline BareSwImages bare_sw_images;
// ad: the store's address, in RAM and aligned.
[[gnu::always_inline]] inline void bare_sw_image_keep(uint32_t r, uint32_t ad) {
    std::memcpy(bare_sw_images.w[r], Kelvane::pgxp_ram_entry(ad & g_psx_ram_mask), 16);
}
[[gnu::always_inline]] inline void bare_sw_image_put(uint32_t r, uint32_t ad) {
    PGXPValue* const e = Kelvane::pgxp_ram_entry(ad & g_psx_ram_mask);
    std::memcpy(e, bare_sw_images.w[r], 16);
    e->generation = Kelvane::g_pgxp.gen;
    std::memset(e->projection, 0, sizeof e->projection);
}

// The shadows a tracked CPU-mode run's INTERP_BARE_SW_KEEP steps wrote
// (their first 16 bytes, by source register), for the block's
// INTERP_BARE_SW_AGAIN steps of the same source that follow (have: those
// kept in the run so far). Only a kind of halves alone or the empty one:
// those write the entry whole from the value and the kind.
struct BareSwAgain {
    alignas(16) uint8_t w[32][16];
    uint32_t have;
};
inline BareSwAgain bare_sw_again;
// off: the store's RAM offset, aligned; f: its source's halves.
[[gnu::always_inline]] inline void bare_sw_again_keep(uint32_t r, uint32_t off, uint32_t v, uint32_t f) {
    PGXPValue* const e = Kelvane::pgxp_ram_entry(off);
    const uint64_t xy = Kelvane::pgxp_class_xy(v, f);
    Kelvane::put_shadow(*e, uint32_t(xy), uint32_t(xy >> 32), f, v, Kelvane::g_pgxp.gen);
    std::memcpy(bare_sw_again.w[r], e, 16);
    bare_sw_again.have |= 1u << r;
}
[[gnu::always_inline]] inline void bare_sw_again_put(uint32_t r, uint32_t off) {
    PGXPValue* const e = Kelvane::pgxp_ram_entry(off);
    std::memcpy(e, bare_sw_again.w[r], 16);
    e->generation = Kelvane::g_pgxp.gen;
    std::memset(e->projection, 0, sizeof e->projection);
}

// The last guards a self-loop's scalar run marked (bare_guard_marks): the
// steps, their forms and the decode count then. Any other marking of
// guards forgets it.
struct BareGuardMarks {
    const InterpOp* ops = nullptr;
    uint32_t n = 0, steps = 0;
    uint64_t builds = 0;
    alignas(16) uint8_t forms[INTERP_BLOCK_MAX_STEPS] = {};
};
inline BareGuardMarks bare_guard_marked;
// The same for a followed self-loop's run: the steps it followed and its
// fixed stores' guards. Any other marking forgets it.
struct BareFollowMarks {
    const InterpOp* ops = nullptr;
    uint32_t n = 0, guards = 0;
    uint64_t steps = 0, builds = 0;
};
inline BareFollowMarks bare_follow_marked;
// The same for a followed run of legs: each leg's words and the steps it
// followed (by leg, as LeanTrack::follow_steps). Only another marking of
// followed steps forgets it: such runs read no guard's flag.
struct BareLegsMarks {
    const InterpOp* ops[k_cycle_legs_max] = {};
    uint32_t steps[k_cycle_legs_max] = {};
    uint8_t words[k_cycle_legs_max] = {};
    uint32_t k = 0;
    uint64_t builds = 0;
};
inline BareLegsMarks bare_legs_marked;
// A run that follows kinds marks the steps of ops[0..n) it follows
// (steps, by step) in their flags, and no others; a run of the scalar rule
// its guards (flag INTERP_OPF_GUARD), with their forms by step (forms).
// (Pairs: a self-loop's scalar run's, whose guards of a paired form take
// their own entries; in other runs those are the own entries' code.
// Halves: a self-loop's scalar run's, whose SHs take their forms too:
// LEAN_STEADY_HALF_STORE's.)
template <uint8_t Flag = INTERP_OPF_FOLLOW, bool Pairs = false, bool Halves = false>
inline void bare_steady_marks(const InterpOp* ops, uint32_t n, uint64_t steps, const uint8_t* forms = nullptr) {
    if constexpr (Flag == INTERP_OPF_GUARD) bare_guard_marked.ops = nullptr;
    if constexpr (Flag == INTERP_OPF_FOLLOW) bare_legs_marked.k = 0;
    bare_follow_marked.ops = nullptr;
    InterpOp* const w = const_cast<InterpOp*>(ops);
    for (uint32_t i = 0; i < n; ++i) {
        const bool on = steps >> w[i].step & 1u;
        w[i].flags = uint8_t((w[i].flags & ~Flag) | (on ? uint32_t(Flag) : 0u));
        if constexpr (Pairs) {
            // (A paired form takes its entry with the flag; any other, the own one.)
            const uint8_t f = on ? forms[w[i].step] : uint8_t(0);
            uint8_t b = w[i].bare;
            if (interp_bare_paired(b)) b = interp_bare_pair_own(b);
            if ((f & (0x80u | INTERP_GFORM_PAIR)) == INTERP_GFORM_PAIR && interp_bare_pairs(b))
                b = interp_bare_pair_of(b);
            w[i].bare = b;
        }
        if (forms) w[i].gform = on || (Halves && w[i].kind == INTERP_OP_SH) ? forms[w[i].step] : uint8_t(0);
    }
}
// A self-loop's scalar run's guards (steps) and their forms (a verdict's
// gform, by step), marked as bare_steady_marks marks them: a loop entered
// again and again finds its last run's marks in its words, nothing having
// marked guards since, and leaves them.
template <bool Pairs>
inline void bare_guard_marks(const InterpOp* ops, uint32_t n, uint32_t steps, const uint8_t* forms) {
    BareGuardMarks& m = bare_guard_marked;
    const auto at16 = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i f0 = at16(forms), f1 = at16(forms + 16);
    if (m.ops == ops && m.n == n && m.steps == steps && m.builds == g_interp_block_builds &&
        _mm_movemask_epi8(_mm_and_si128(
            _mm_cmpeq_epi8(f0, _mm_load_si128(reinterpret_cast<const __m128i*>(m.forms))),
            _mm_cmpeq_epi8(f1, _mm_load_si128(reinterpret_cast<const __m128i*>(m.forms + 16))))) == 0xFFFF)
        return;
    bare_steady_marks<INTERP_OPF_GUARD, Pairs, true>(ops, n, steps, forms);
    m.ops = ops;
    m.n = n;
    m.steps = steps;
    m.builds = g_interp_block_builds;
    _mm_store_si128(reinterpret_cast<__m128i*>(m.forms), f0);
    _mm_store_si128(reinterpret_cast<__m128i*>(m.forms + 16), f1);
}
// A followed self-loop's run's marks (steps followed, guards its fixed
// stores'), left where its last run wrote them and nothing marked since:
// a short run entered again and again would pay the words' marking each time.
inline void bare_follow_marks(const InterpOp* ops, uint32_t n, uint64_t steps, uint32_t guards) {
    BareFollowMarks& m = bare_follow_marked;
    if (m.ops == ops && m.n == n && m.steps == steps && m.guards == guards && m.builds == g_interp_block_builds) return;
    bare_steady_marks(ops, n, steps);
    bare_steady_marks<INTERP_OPF_GUARD>(ops, n, guards);
    m = {ops, n, guards, steps, g_interp_block_builds};
}

// A followed run of legs' marks (steps, by leg), left where its last run
// wrote them and nothing marked followed steps since: a ring whose legs'
// runs take turns with a self-loop's would pay every leg's marking on
// each of them.
inline void bare_legs_marks(const CycleLeg* legs, uint32_t k, const uint32_t* steps) {
    BareLegsMarks& m = bare_legs_marked;
    bool same = m.k == k && m.builds == g_interp_block_builds;
    for (uint32_t l = 0; l < k && same; ++l)
        same = m.ops[l] == legs[l].ops && m.words[l] == legs[l].words && m.steps[l] == steps[l];
    if (same) return;
    for (uint32_t l = 0; l < k; ++l) {
        bare_steady_marks(legs[l].ops, legs[l].words, steps[l]);
        m.ops[l] = legs[l].ops;
        m.words[l] = legs[l].words;
        m.steps[l] = steps[l];
    }
    m.k = k;
    m.builds = g_interp_block_builds;
}

// A followed run of legs' steps given their own entries (bare_fol_marks):
// the words of its last legs (as bare_legs_marked keys them) that take
// them, with the entry each had then and its own, and the entries they had
// as the run began, put back as it ends (bare_fol_unmark).
struct BareFolMarks {
    const InterpOp* ops[k_cycle_legs_max] = {};
    uint32_t steps[k_cycle_legs_max] = {};
    uint8_t words[k_cycle_legs_max] = {};
    uint32_t k = 0;
    uint64_t builds = 0;
    bool ok = false;
    uint32_t n = 0;
    InterpOp* op[k_cycle_legs_max * INTERP_BLOCK_MAX_STEPS];
    uint8_t from[k_cycle_legs_max * INTERP_BLOCK_MAX_STEPS], to[k_cycle_legs_max * INTERP_BLOCK_MAX_STEPS];
    uint8_t was[k_cycle_legs_max * INTERP_BLOCK_MAX_STEPS];
};
inline BareFolMarks bare_fol_marked;
inline void bare_fol_unmark() {
    BareFolMarks& m = bare_fol_marked;
    for (uint32_t i = m.n; i-- > 0;) m.op[i]->bare = m.was[i];
}
// Which words take their own entries: none where a word of the legs takes
// those slots (a site's, which only decoding gives) or two legs share words.
[[gnu::noinline]] inline void bare_fol_find(const CycleLeg* legs, uint32_t k, const uint32_t* steps) {
    BareFolMarks& m = bare_fol_marked;
    m.k = k;
    m.builds = g_interp_block_builds;
    m.ok = false;
    m.n = 0;
    for (uint32_t l = 0; l < k; ++l) {
        m.ops[l] = legs[l].ops;
        m.words[l] = legs[l].words;
        m.steps[l] = steps[l];
    }
    for (uint32_t l = 0; l < k; ++l)
        for (uint32_t j = 0; j < l; ++j)
            if (legs[l].ops < legs[j].ops + legs[j].words && legs[j].ops < legs[l].ops + legs[l].words) return;
    uint32_t n = 0;
    for (uint32_t l = 0; l < k; ++l) {
        InterpOp* const w = const_cast<InterpOp*>(legs[l].ops);
        for (uint32_t i = 0, e = legs[l].words; i < e; ++i) {
            const uint8_t b = w[i].bare;
            if (lean_fol_taken(b)) return;
            if (!(steps[l] >> w[i].step & 1u)) continue;
            if (const int f = lean_fol_of(b, w[i].kind); f >= 0) {
                m.op[n] = &w[i];
                m.from[n] = b;
                m.to[n++] = lean_fol_bare(f);
            }
        }
    }
    m.n = n;
    m.ok = true;
}
// The followed steps (steps, by leg) of a run of legs take their own
// entries for the run, where bare_fol_find found that they may. (A word's
// entry moves only between entries of its kind's: a dead step's, a
// paired one's, its own.)
inline bool bare_fol_marks(const CycleLeg* legs, uint32_t k, const uint32_t* steps) {
    BareFolMarks& m = bare_fol_marked;
    bool same = m.k == k && m.builds == g_interp_block_builds;
    for (uint32_t l = 0; l < k && same; ++l)
        same = m.ops[l] == legs[l].ops && m.words[l] == legs[l].words && m.steps[l] == steps[l];
    if (!same) [[unlikely]]
        bare_fol_find(legs, k, steps);
    if (!m.ok) return false;
    for (uint32_t i = 0, n = m.n; i < n; ++i) {
        InterpOp& o = *m.op[i];
        const uint8_t b = o.bare;
        m.was[i] = b;
        if (b == m.from[i]) [[likely]] {
            o.bare = m.to[i];
        } else if (const int f = lean_fol_of(b, o.kind); f >= 0) {
            m.from[i] = b;
            m.to[i] = o.bare = lean_fol_bare(f);
        } else {
            // (None such: the flags' run takes it.)
            for (uint32_t j = i; j-- > 0;) m.op[j]->bare = m.was[j];
            m.k = 0;
            return false;
        }
    }
    return true;
}

// Out: a steady run's stores as track_store's Out (a self-loop's run that
// follows kinds stores most of its registers of kinds still to be written).
template <int T, bool Steady, bool Out = !Steady>
struct BareTrack {
    LeanTrack<T>& t;
    // ALU steps only; K, PG: the step's kind and class where the caller knows them.
    template <uint8_t K = 0, int PG = -1, bool Quick = false>
    [[gnu::always_inline]] bool pre([[maybe_unused]] const InterpOp& op) const {
        if constexpr (!Steady) return t.template track_pre<K, PG, Quick>(op);
        return false;
    }
    template <uint8_t K = 0, int PG = -1>
    [[gnu::always_inline]] void post([[maybe_unused]] const InterpOp& op, [[maybe_unused]] uint32_t x,
                                     [[maybe_unused]] uint32_t y) const {
        if constexpr (!Steady) t.template track_post<K, PG>(op, x, y);
    }
    // r: the value the step wrote, as it stands in a host register.
    template <uint8_t K, int PG>
    [[gnu::always_inline]] void post([[maybe_unused]] const InterpOp& op, [[maybe_unused]] uint32_t x,
                                     [[maybe_unused]] uint32_t y, [[maybe_unused]] uint32_t r) const {
        if constexpr (!Steady) t.template track_post<K, PG, true>(op, x, y, r);
    }
    // K: the load's or store's kind where the step knows it.
    template <uint8_t K = 0>
    [[gnu::always_inline]] void load([[maybe_unused]] const InterpOp& op, [[maybe_unused]] uint32_t addr,
                                     [[maybe_unused]] uint32_t x) const {
        if constexpr (!Steady) t.template track_load<true, K>(op, addr, x);
    }
    // A steady pass's store is from r0 or an empty shadow, or from a register
    // no step of the pass writes whose shadow is out (steady_kinds_ok): that
    // one's store tracks in full, the same on every pass.
    template <uint8_t K = 0>
    [[gnu::always_inline]] void store(const InterpOp& op, uint32_t addr, uint32_t x) const {
        if constexpr (!Steady) {
            t.template track_store<true, K>(op, addr, x);
        } else if (op.rt != 0 && !t.is_empty(op.rt)) [[unlikely]] {
            t.template track_store<true, K, false, Out>(op, addr, x);
        } else if constexpr (K == INTERP_OP_SH) {
            if (!psx_pgxp_sh_inline<false>(op.rt, addr, x)) [[unlikely]]
                psx_pgxp_store_empty(op.word, addr, x);
        } else if constexpr (K == INTERP_OP_SB) {
            if (!psx_pgxp_sb_inline(addr, x)) [[unlikely]]
                psx_pgxp_store_empty(op.word, addr, x);
        } else if (!psx_pgxp_sw_empty(op.rt, addr, x)) [[unlikely]] {
            psx_pgxp_store_empty(op.word, addr, x);
        }
    }
};

// The first pass of a steady run from `looped` on whose stores may stay
// quiet (LEAN_STORES_QUIET): the one after the run's first, where the last
// steady_ok found every store fixed and nothing but the bare steps writes
// their shadows (no reader of the store ring, the inline forms on); else none.
// Only a block looping on itself: a ring's stop makes no skipped store of
// its other legs.
template <bool Steady, class Track>
[[gnu::always_inline]] inline uint32_t steady_quiet_from([[maybe_unused]] const Track& t,
                                                         [[maybe_unused]] uint32_t looped) {
    if constexpr (!Steady) {
        return ~0u;
    } else {
        // (A repeating pass's stores write what the pass before wrote from the first.)
        if (t.steady_repeat) return looped;
        const bool fixed = t.steady_fixed && !Kelvane::g_pgxp_ring.kept && Kelvane::g_pgxp_inline_store_ok &&
                           Kelvane::g_pgxp_inline_ok;
        return fixed ? looped + 1u : ~0u;
    }
}
// A steady run's transfers between legs, from looped_in to looped, and
// whether it followed kinds.
// quiet: the legs whose stores went quiet.
template <bool Follow, class Track>
[[gnu::always_inline]] inline void steady_legs_count(uint32_t looped_in, uint32_t looped, uint32_t quiet = 0) {
    g_interp_block_stats.pgxp_steady_legs += looped - looped_in;
    if constexpr (Follow) {
        g_interp_block_stats.pgxp_follow_legs += looped - looped_in;
        Track::legs_follow_ran(looped - looped_in);
    }
    if (quiet) g_interp_block_stats.pgxp_quiet_legs += uint32_t(__builtin_popcount(quiet));
}
// A steady run's passes, from looped_in to looped, and of them the quiet ones.
[[gnu::always_inline]] inline void steady_passes_count(uint32_t looped_in, uint32_t looped, uint32_t quiet_from) {
    g_interp_block_stats.pgxp_steady_passes += looped - looped_in;
    if (looped >= quiet_from) g_interp_block_stats.pgxp_quiet_passes += looped - looped_in;
}

// A branch's way kept as the index of the leg it goes on to (CycleLeg::nx):
// a tracked run of legs reads it at each leg's end, with no test of it.
struct BareUntaken {
    uint8_t way;
    BareUntaken(bool t) : way(!t) {}
    BareUntaken& operator=(bool t) {
        way = !t;
        return *this;
    }
    operator bool() const { return !way; }
};
[[gnu::always_inline]] inline uint32_t bare_way(bool taken) { return !taken; }
[[gnu::always_inline]] inline uint32_t bare_way(BareUntaken taken) { return taken.way; }

template <int F, int T>
template <bool Whole, bool Loop, bool Steady, int Cycle, int Sites, int Guards, bool Follow, bool Record, bool Quiet,
          bool Blind, bool Loads, bool Adds, bool Watch, bool Left, bool Drop, bool Paired, bool Web, bool Held,
          bool Count, bool Fol>
uint32_t LeanRun<F, T>::bare(const InterpOp* ops, uint32_t n, uint64_t ram, uint32_t budget, uint32_t looped) {
    // The multiply unit's steps by their kind: a plain links' run (the
    // other runs' threading, tuned without them, came out slower with them).
    constexpr bool Kinds = T == 0 && Cycle == 3;
    // A tracked CPU-mode links' run takes them by their kind too, with their tracking.
    constexpr bool UnitKinds = Kinds || (T == 2 && Cycle == 3);
    // The steps whose kinds nothing reads write their values alone (INTERP_BARE_DEAD).
    constexpr bool Dead = Cycle != 0 && T == 2 && !Steady && !Record;
    // A tracked CPU-mode run's SWs of a source stored again (INTERP_BARE_SW_KEEP, _AGAIN).
    constexpr bool SwAgain = T == 2 && !Steady && !Record;
    // A tracked CPU-mode run's multiply-by-constant chains, whole (LEAN_MUL_CHAIN_STEP);
    // not the links' run, whose code the entry moved with no chain to take.
    constexpr bool MulChain = Whole && T == 2 && !Steady && Cycle != 3;
    // A self-loop's scalar run asks its paired guards apart (INTERP_BARE_PAIR);
    // one whose stores are not fixed (Guards 3 to 6) asks them whole, its
    // steps' code as it was (the paired entries there moved it), but in an
    // instance of its own (Paired) where its verdict has such guards, their
    // tests in its steps' own code (entries moved would cost other runs of
    // those words a step more at each).
    constexpr bool Pairs = Guards && Guards <= 2 && Loop && T == 2 && !Held;
    // A tracked CPU-mode run of legs' two-register bitwise steps take their own entries (LEAN_BITS_STEPS).
    constexpr bool OwnBits = T == 2 && !Steady && Cycle == 2 && !Record;
    // A tracked run of legs counts down its transfers left (LEAN_LEGS_LAST), as
    // does a followed steady one: no self-loop and recording nothing, its
    // stores never go quiet (steady_quiet_from), so no test reads the count.
    constexpr bool Countdown = T == 2 && Cycle == 2 && (!Steady || (Follow && !Guards && !Record && !Quiet));
    static_assert(!(Countdown && Steady && Loop));
    // A steady pass, a cycle's leg or the links' run stops at an LWC2 or SWC2
    // (the lean steps take it), and their steps keep the threading they were tuned with.
    static const void* const k_at[] = {LEAN_BARE_ENTRIES,
                                       Loop || Cycle ? &&bare_stop : &&bare_gte_memory,
                                       &&bare_lwl,
                                       &&bare_lwr,
                                       UnitKinds ? &&bare_hilo : &&bare_unit,
                                       UnitKinds ? &&bare_mult : &&bare_unit,
                                       UnitKinds ? &&bare_div : &&bare_unit,
                                       &&bare_swlr,
                                       LEAN_MOVE_ENTRIES,
                                       LEAN_DEAD_ENTRIES,
                                       &&bare_const,
                                       &&bare_device,
                                       SwAgain ? &&bare_sw_keep : &&bare_SW_0,
                                       SwAgain ? &&bare_sw_again : &&bare_SW_0};
    static_assert(sizeof k_at / sizeof k_at[0] == INTERP_BARE_SW_AGAIN + 1u &&
                  INTERP_BARE_SW_KEEP == INTERP_BARE_DEVICE + 1u && INTERP_BARE_SW_AGAIN == 255u &&
                  INTERP_BARE_MOVE == INTERP_BARE_SWLR + 1u && INTERP_BARE_DEAD == INTERP_BARE_MOVE_END &&
                  INTERP_BARE_CONST == INTERP_BARE_DEAD_END && interp_bare_dead_kind(0) == INTERP_OP_SLL &&
                  interp_bare_dead_kind(1) == INTERP_OP_SRL && interp_bare_dead_kind(2) == INTERP_OP_SRA &&
                  interp_bare_dead_kind(3) == INTERP_OP_ADDU && interp_bare_dead_kind(4) == INTERP_OP_SUBU &&
                  interp_bare_dead_kind(5) == INTERP_OP_XOR && interp_bare_dead_kind(6) == INTERP_OP_ANDI &&
                  interp_bare_move_kind(0) == INTERP_OP_ADDU && interp_bare_move_kind(1) == INTERP_OP_SUBU &&
                  interp_bare_move_kind(2) == INTERP_OP_ADDIU && interp_bare_move_kind(3) == INTERP_OP_OR &&
                  INTERP_BARE_SWLR == INTERP_BARE_DIV + 1u && INTERP_BARE_LWL == INTERP_BARE_GTE_MEMORY + 1u &&
                  INTERP_BARE_HILO == INTERP_BARE_LWR + 1u && INTERP_BARE_MULT == INTERP_BARE_HILO + 1u &&
                  INTERP_BARE_DIV == INTERP_BARE_MULT + 1u);
    static_assert(INTERP_BARE_DEVICE == INTERP_BARE_CONST + 1u);
    static_assert(Whole || !Loop);
    static_assert(!Cycle || (Whole && !Loop));
    static_assert(!Steady || ((Loop || Cycle == 1 || Cycle == 2) && T != 0));
    static_assert(!Guards || (Steady && (Loop || Cycle == 1 || (Cycle == 2 && Guards <= 2 && !Follow)) && T == 2));
    static_assert(!Follow || (Steady && (Cycle == 2 || (Loop && !Guards && T == 2))));
    // (A steady run of legs that records: its repeating laps, cycle_legs_repeat.)
    static_assert(!Record || (((Loop && !Steady) || Cycle == 1 || Cycle == 2) && T != 0 && !Guards));
    static_assert(!Quiet || (Steady && (Cycle == 2 || (Cycle == 1 && Guards))) ||
                  (!Steady && (Cycle != 0 || Loop) && T != 0) || (Loop && (Guards == 3 || Guards == 4)));
    static_assert(!Blind || (Steady && Loop && T == 2 && !Guards && !Follow && !Record));
    static_assert(!Loads || (Follow && Cycle == 2 && T == 2));
    static_assert(!Adds || (Follow && Cycle == 2 && T == 2));
    static_assert(!Watch || (Steady && Loop && T == 2 && !Guards && !Follow && !Record));
    // A verdict whose stores' addresses move (steady_watch) runs an instance
    // of its own, whose stores stop before one that may meet a word its
    // loads read: the others pay nothing for it in their steps.
    // So does one whose dead steps keep no kinds (steady_dead_webs: Drop),
    // chosen on the same test.
    static_assert(!Drop || (Steady && Loop && T == 2 && !Guards && !Follow && !Record && !Blind));
    if constexpr (Steady && Loop && T == 2 && !Guards && !Follow && !Record && !Watch && !Drop)
        if (Track::steady_watch && !Track::steady_repeat) [[unlikely]] {
            if (this->steady_at->dsteps) [[unlikely]] {
                if (!this->steady_at->dwatch)
                    return this->template bare<Whole, Loop, Steady, Cycle, Sites, Guards, Follow, Record, Quiet, false,
                                               Loads, Adds, false, false, true>(ops, n, ram, budget, looped);
                this->steady_watch_begin(ops);
                return this->template bare<Whole, Loop, Steady, Cycle, Sites, Guards, Follow, Record, Quiet, false,
                                           Loads, Adds, true, false, true>(ops, n, ram, budget, looped);
            }
            this->steady_watch_begin(ops);
            return this->template bare<Whole, Loop, Steady, Cycle, Sites, Guards, Follow, Record, Quiet, Blind, Loads,
                                       Adds, true>(ops, n, ram, budget, looped);
        }
    static_assert(!Left || (Follow && Cycle == 2 && T == 2));
    static_assert(!Paired || (Steady && Loop && T == 2 && (Guards == 3 || Guards == 4) && !Follow && !Record));
    if constexpr (Steady && Loop && T == 2 && (Guards == 3 || Guards == 4) && !Paired)
        if (this->steady_at->pairs) [[unlikely]] {
            ++g_interp_block_stats.pgxp_paired_runs;
            return this->template bare<Whole, Loop, Steady, Cycle, Sites, Guards, Follow, Record, Quiet, Blind, Loads,
                                       Adds, Watch, Left, Drop, true>(ops, n, ram, budget, looped);
        }
    static_assert(!Web || (Cycle == 2 && T == 2 && !Steady && !Follow && !Record && !Quiet));
    // (Held's words keep the marks they had: none of its steps reads them, and
    // a paired entry's code is the own entry's there.)
    static_assert(!Held || (Steady && Loop && Cycle == 0 && Guards == 1 && !Follow && !Record && !Quiet && !Paired));
    // A blind verdict's run (steady_blind_ok) keeps its byte loads' values in
    // an instance of its own.
    if constexpr (Steady && Loop && T == 2 && !Guards && !Follow && !Record && !Blind && !Drop)
        if (this->steady_blind && !Track::steady_repeat) [[unlikely]] {
            ++g_interp_block_stats.pgxp_blind_runs;
            return this->template bare<Whole, Loop, Steady, Cycle, Sites, Guards, Follow, Record, Quiet, true, Loads,
                                       Adds, Watch>(ops, n, ram, budget, looped);
        }
    // A steady run of legs whose stores may stay quiet runs an instance of
    // its own, so that the others pay nothing for it in their steps (nor
    // does the chain's run of legs, in run_loop, for choosing).
    if constexpr (Steady && Cycle == 2 && !Quiet && !Record)
        if (this->legs_quiet) [[unlikely]]
            return this
                ->template bare<Whole, Loop, Steady, Cycle, Sites, Guards, Follow, Record, true, Blind, Loads, Adds>(
                    ops, n, ram, budget, looped);
    // So does a ring's scalar lap with some of its stores quiet.
    if constexpr (Steady && Cycle == 1 && Guards && !Quiet)
        if (Track::ring_quiet_at) [[unlikely]] {
            ++g_interp_block_stats.pgxp_ring_quiet_runs;
            return this
                ->template bare<Whole, Loop, Steady, Cycle, Sites, Guards, Follow, Record, true, Blind, Loads, Adds>(
                    ops, n, ram, budget, looped);
        }
    // So does a followed one whose loads take their words' kinds: the
    // others' loads write the empty kind with no look at a table.
    if constexpr (Follow && Cycle == 2 && T == 2 && !Loads)
        if (Track::legs_lkinds) [[unlikely]]
            return this
                ->template bare<Whole, Loop, Steady, Cycle, Sites, Guards, Follow, Record, Quiet, Blind, true, Adds>(
                    ops, n, ram, budget, looped);
    // And one whose followed ADDIUs step pointers (legs_adds): the others keep their code.
    if constexpr (Follow && Cycle == 2 && T == 2 && !Adds)
        if (Track::legs_adds) [[unlikely]] {
            ++g_interp_block_stats.pgxp_follow_adds;
            return this
                ->template bare<Whole, Loop, Steady, Cycle, Sites, Guards, Follow, Record, Quiet, Blind, Loads, true>(
                    ops, n, ram, budget, looped);
        }
    // And one whose legs leave kinds to the stop (legs_left): only its
    // transfers keep the values and kinds its last such leg ended with.
    if constexpr (Follow && Cycle == 2 && T == 2 && !Left)
        if (Track::legs_left) [[unlikely]]
            return this->template bare<Whole, Loop, Steady, Cycle, Sites, Guards, Follow, Record, Quiet, Blind, Loads,
                                       Adds, false, true>(ops, n, ram, budget, looped);
    // And one whose verdict has a count (legs_count_steps): the others'
    // ANDIs and ADDIUs look for none, nor do their transfers drop it.
    static_assert(!Count || (Follow && Cycle == 2 && T == 2));
    if constexpr (Follow && Cycle == 2 && T == 2 && !Count)
        if (Track::legs_cnt->cnt_and) [[unlikely]]
            return this->template bare<Whole, Loop, Steady, Cycle, Sites, Guards, Follow, Record, Quiet, Blind, Loads,
                                       Adds, Watch, Left, Drop, Paired, Web, Held, true>(ops, n, ram, budget, looped);
    // And its followed steps take entries of their own (bare_fol_marks) for
    // the run, where its runs are long: no other step tests a flag for
    // them. (Its ends put back the entries the words had.)
    static_assert(!Fol || (Follow && Cycle == 2 && T == 2));
    if constexpr (Follow && Cycle == 2 && T == 2 && !Fol)
        if (Track::legs_cnt->flen >= 64u && bare_fol_marks(legs, nlegs, Track::follow_steps))
            return this->template bare<Whole, Loop, Steady, Cycle, Sites, Guards, Follow, Record, Quiet, Blind, Loads,
                                       Adds, Watch, Left, Drop, Paired, Web, Held, Count, true>(ops, n, ram, budget,
                                                                                                looped);
    // A tracked ring, run of legs, run of links or self-loop whose inline
    // gate is shut runs an instance of its own (Quiet) whose RAM loads test
    // it; the others' take it as open (OpenRam), their legs as they are.
    constexpr bool OpenRam = T != 0 && !Steady && (Cycle != 0 || Loop) && !Quiet;
    if constexpr (OpenRam)
        if (!Kelvane::g_pgxp_inline_ok) [[unlikely]]
            return this->template bare<Whole, Loop, Steady, Cycle, Sites, Guards, Follow, Record, true>(ops, n, ram,
                                                                                                        budget, looped);
    // A cycle's legs (the links' run keeps none).
    constexpr bool Legs = Cycle == 1 || Cycle == 2;
    // A guarded self-loop's stores are noted once, as its run ends (bare_stores_noted).
    constexpr bool Noted = !(Guards && Loop);
    // A tracked run's last store's instruction is noted once, as it ends:
    // a nest of legs keeps its step (LEAN_LATE_PC), a ring's run finds it
    // from the path it took (ring_stores_pc). Its steps reach no device,
    // and nothing reads the note before the run ends.
    constexpr bool Late = T == 2 && Cycle == 2 && !Steady && !Record;
    constexpr bool StorePc = !Late && !(T == 2 && Cycle == 1 && !Steady && !Record);
    [[maybe_unused]] const InterpOp* late_op = nullptr;
    const InterpOp* o = ops;
    // Only a run of some of the words tests each step for its end: whole runs end at their stop.
    [[maybe_unused]] const InterpOp* const end = Whole ? nullptr : ops + n;
    uint32_t a, b, last = 0, v, rs_kind = 0;
    // (A run not in a ring may begin in any leg: cycle_legs_more.)
    [[maybe_unused]] uint32_t at_leg = Cycle == 2 ? leg : 0u;
    // Cycle 2: the leg the run is in, held so that a pass that goes on
    // (most often an inner loop's, back into its own leg) finds its exits at once.
    // Cycle 1: the ring's leg, by pointer as the legs turn (at_leg is made from it where the run stops).
    [[maybe_unused]] CycleLeg* at_cl = legs + at_leg;
    [[maybe_unused]] const CycleLeg* const legs_end = Cycle == 1 ? legs + nlegs : nullptr;
    // Loads: the leg's word loads in RAM that ask no word's kind, and its
    // loads' kinds, taken as the run enters the leg: each load reads them
    // with no look at the leg, by its step alone (a followed verdict's legs
    // are of 32 words at most: legs_follow_verdict).
    [[maybe_unused]] uint32_t leg_quick = Loads ? uint32_t(ram) & ~Track::legs_lcheck[at_leg] : 0u;
    [[maybe_unused]] const uint8_t* leg_lkind = Loads ? Track::legs_lkind[at_leg] : nullptr;
    // (LEAN_CARRIED: the steady ones', whose SWs track_store takes by the source's kind, with a
    // count: a counted inner loop most often loads the word its pass before stored; the others'
    // steps came out dearer with it.)
    constexpr bool Carry = Loads && Steady && !Loop && Cycle == 2 && T == 2 && !Guards && Count;
    [[maybe_unused]] uint32_t carry_ad = 0, carry_k = 0, carry_was = 0, carry_v = 0, carry_rk = 0;
    // The count's step that may run of its range's kind (LEAN_COUNT_STEP; null: none till its ANDI arms it).
    [[maybe_unused]] const InterpOp* cnt_next = nullptr;
    // A counted-down run of legs reads each leg's mask where it is kept: the
    // run's first is its memo's (a leg's mask changes only with its memo's
    // recording, which moves the legs), and a copy would be stored at each
    // switch. So does it the leg's steps (LegOps): the stop finds them there.
    // (So does a tracked ring's, its first leg the memo it begins in; a plain
    // one's loads came out dearer so, its copy in a host register.)
    constexpr bool LegRam = Countdown || (Cycle == 1 && T != 0);
    constexpr bool LegOps = Countdown && Steady;
    // Web: the leg's dead webs' steps, and their registers that outlive its pass.
    [[maybe_unused]] uint64_t web_at = Web ? this->web->web_steps[at_leg] : 0u;
    [[maybe_unused]] uint32_t web_lo = Web ? this->web->web_out[at_leg] : 0u;
    [[maybe_unused]] uint32_t web_pend = k_cycle_leg_none;
    // In host registers for the run: the member copies would be reread after every guest store.
    uint32_t* const g = this->g;
    // (The links' run keeps it in the object, where a steady loop it runs in
    // place, links_self, leaves its own. So does a tracked self-loop: in a
    // local it got no host register either, and each pass's end copied it.)
    std::conditional_t<Cycle == 3 || (Loop && T == 2 && !Steady && !Record), bool&,
                       std::conditional_t<Countdown, BareUntaken, bool>>
        taken = this->taken;
    [[maybe_unused]] const uint32_t looped_in = looped;
    // The tracking's masks stay in the object: in locals they would not
    // get host registers of their own either, and the copy in and out
    // would cost every run. (A plain run's copy, which nothing reads, keeps
    // the register allocation its loop was tuned with.)
    std::conditional_t<T == 0, Track, Track&> t = *this;
    if constexpr (T != 0 && !Steady) t.gates_take();
    const BareTrack<T, Steady, !Steady || (Follow && Loop)> track{t};
    // Follow: the steps of each leg whose kinds it follows, marked in their
    // words for the run (each step tests its own flags, not a word the run
    // would hold for its leg).
    if constexpr (Follow) {
        if constexpr (Cycle == 2) {
            bare_legs_marks(legs, nlegs, t.follow_steps);
            if constexpr (Left) Track::left_at = 0xFF;
        } else {
            bare_follow_marks(ops, n, t.follow_steps[0], Track::fixed_at);
        }
    }
    // A followed run of legs' store images (LEAN_SW_IMAGE_PUT): sw_may, the
    // registers no step of its legs writes; sw_have, those whose image is kept.
    constexpr bool SwImages = Follow && Steady && !Loop && Cycle == 2 && T == 2 && !Guards && !Record;
    [[maybe_unused]] uint32_t sw_may = 0, sw_have = 0;
    // (Its verdict's, as follow_steps are: LegsVerdict::writes.)
    if constexpr (SwImages) sw_may = ~t.legs_writes;
    if constexpr (SwAgain) bare_sw_again.have = 0;
    // (Its keeps are marked as guards: a step of one kind its values may give holds.)
    // A scalar self-loop's run asks its guards by windows of its passes
    // (steady_window), the first its first passes (window_first):
    // win_budget, the run's own end.
    constexpr bool Window = Steady && Loop && Cycle == 0 && T == 2 && (Guards == 1 || Guards == 2) && !Held && !Quiet;
    [[maybe_unused]] const uint32_t win_budget = budget;
    // A ring's guards by step of its lap: each leg's words marked from
    // their place in it (lap_at: the leg's, as the run goes).
    [[maybe_unused]] uint32_t lap_at = 0;
    // (Cycle 2: by leg, its place in the lap; wrote, the registers the legs run whole wrote.)
    [[maybe_unused]] uint32_t lap_off[Guards && Cycle == 2 ? k_cycle_legs_max : 1];
    [[maybe_unused]] uint32_t wrote = 0;
    if constexpr (Guards && Cycle == 1) {
        // (Keeps the known values give are asked with those, their results the verdict's.)
        const uint64_t asked = t.steady_guards_asked(Track::ring_lap);
        // (5 and 6: its SWs whose shadows its stop writes, marked as guards, which no store is otherwise.)
        const uint64_t m =
            asked | (t.steady_at->keeps & ~t.steady_at->known_keeps) | (Guards >= 5 ? t.steady_last_sw : 0u);
        for (uint32_t l = 0, off = 0; l < nlegs; off += legs[l++].words)
            bare_steady_marks<INTERP_OPF_GUARD>(legs[l].ops, legs[l].words, m >> off, t.steady_at->gform + off);
    } else if constexpr (Guards && Cycle == 2) {
        // (A run of legs not in a ring begins in any leg: each leg's place in the lap.)
        const uint64_t m = t.steady_guards_asked(Track::ring_lap) | t.steady_at->keeps;
        for (uint32_t l = 0, off = 0; l < nlegs; off += legs[l++].words) {
            lap_off[l] = off;
            bare_steady_marks<INTERP_OPF_GUARD>(legs[l].ops, legs[l].words, m >> off, t.steady_at->gform + off);
        }
        lap_at = lap_off[at_leg];
    } else if constexpr (Guards >= 5) {
        bare_guard_marks<Pairs>(ops, n, t.steady_guards_asked(ops) | t.steady_at->keeps | t.steady_last_sw,
                                t.steady_at->gform);
    } else if constexpr (Guards && Quiet) {
        bare_guard_marks<Pairs>(ops, n, t.steady_guards_asked(ops) | t.steady_at->keeps | t.steady_quiet_st,
                                t.steady_at->gform);
    } else if constexpr (Guards == 1 && !Held) {
        // (Asked as the run began where steady_scalar_run began it.)
        StepMask m = Track::steady_asked;
        if (!Track::steady_asked_given) {
            m = t.steady_guards_asked(ops);
            if (!m) return this->template steady_held_run<Sites>(ops, n, ram, budget, looped);
        }
        Track::steady_asked_given = false;
        bare_guard_marks<Pairs>(ops, n, m, t.steady_at->gform);
        if constexpr (Window) budget = Track::window_first(looped, budget);
    } else if constexpr (Window) {
        bare_guard_marks<Pairs>(ops, n, t.steady_guards_asked(ops) | t.steady_at->keeps, t.steady_at->gform);
        budget = Track::window_first(looped, budget);
    } else if constexpr (Guards >= 2) {
        bare_guard_marks<Pairs>(ops, n, t.steady_guards_asked(ops) | t.steady_at->keeps, t.steady_at->gform);
    }
    // (Repeating laps write what the lap before wrote: a ring's or a run of legs' Record.)
    // (A ring's scalar laps, their stores fixed and apart: from the second lap, ring_stores_apart.)
    [[maybe_unused]] const uint32_t quiet_from = Steady && Record ? looped
                                                 : Guards && Cycle == 1
                                                     ? (Track::ring_quiet || Quiet ? looped + nlegs : ~0u)
                                                 : Loop && Guards >= 3 ? ~0u
                                                                       : steady_quiet_from<(Steady && Loop)>(t, looped);
    // (A counted-down steady run is no self-loop's and records nothing: its
    // quiet_from is steady_quiet_from's ~0u, which LEAN_STORES_QUIET takes as known.)
    static_assert(!(Countdown && Steady) || (!Loop && !Record && Cycle == 2));
    // Quiet: the legs run whole since the run began, whose stores stay quiet.
    [[maybe_unused]] uint32_t quiet_legs = 0;
    // Drop: the verdict's dead steps.
    [[maybe_unused]] const uint32_t dsteps = Drop ? t.steady_at->dsteps : 0u;
    // Every pass of a steady self-loop begins as the one before the run did.
    if constexpr (Steady && Loop && !Guards)
        if (t.steady_fix) [[unlikely]]
            std::memcpy(t.fix_start, g, sizeof t.fix_start);
    // The register write, which the next step may read from `last`.
    const auto set = [&](uint32_t r, uint32_t x) {
        g[r] = x;
        g[0] = 0;
        last = x;
    };
    // A register step's or RAM load's write: one into r0 takes the NOP's entry
    // or stops the run (interp_block.cpp), so r0 stays 0.
    const auto put = [&](uint32_t r, uint32_t x) {
        g[r] = x;
        last = x;
    };
    // A self-loop's passes keep the byte loads' bits where its register
    // writes cannot alias them; other runs read the member at the load.
    [[maybe_unused]] const uint32_t byte_at = Loop ? byte_bits : 0u;
    if constexpr (Loop || Legs) passes = looped;
    if constexpr (Countdown) {
        budget = budget > looped ? budget - looped - 1u : 0u;
        looped += budget;
    }
    // A whole run takes at least its transfer's words.
    if constexpr (!Whole)
        if (o == end) return 0;
    goto* k_at[o->bare];
    LEAN_FETCHES
    LEAN_REGISTER_STEPS(LEAN_LABEL, (*o), LEAN_STEP)
    LEAN_MOVE_STEPS
    LEAN_COPY_STEPS
    LEAN_DEAD_STEPS
    LEAN_MUL_CHAIN_STEP
    LEAN_BITS_STEPS
    LEAN_BARE_SITES
bare_nop:
    // The next step takes nothing from it (it writes r0), nor does the tracking.
    LEAN_NEXT;
bare_unpair:
    __attribute__((cold));
    goto* k_at[interp_bare_pair_own(o->bare)];
    LEAN_ADDIU_GUARD_STEPS
bare_const:
    // (A steady run's checks and guards as the ADDIU's own entry makes them;
    // a geometry run's step, which reads no kind, came out dearer apart.)
    if constexpr (T == 0 || (T == 2 && !Steady)) {
        put(o->rt, o->imm);
        if constexpr (T != 0) t.note_r(o->rt, 0);
        LEAN_NEXT;
    }
    a = 0;
    b = g[o->rt];
    goto bare_ADDIU;
    LEAN_BARE_UNIT
    LEAN_BARE_BRANCH(BEQ, a == b)
    LEAN_BARE_BRANCH(BNE, a != b)
    LEAN_BARE_BRANCH(BLEZ, int32_t(a) <= 0)
    LEAN_BARE_BRANCH(BGTZ, int32_t(a) > 0)
    LEAN_BARE_BRANCH(BLTZ, int32_t(a) < 0)
    LEAN_BARE_BRANCH(BGEZ, int32_t(a) >= 0)
    LEAN_BARE_BRANCH(J, true)
    LEAN_BARE_TRANSFERS
    // Here: elsewhere the other steps' threading came out slower.
    LEAN_BARE_GTE_MEMORY
    LEAN_BARE_PARTIAL
    LEAN_BARE_PARTIAL_STORE
    LEAN_BARE_MULDIV
    LEAN_BARE_BYTE_LOAD(LB, true)
    LEAN_BARE_BYTE_LOAD(LBU, false)
    LEAN_BARE_LOAD(LH, 2, true)
    LEAN_BARE_LOAD(LHU, 2, false)
    LEAN_BARE_LOAD(LW, 4, false)
    LEAN_BARE_STORE(SB, 1, 0xFFu)
    LEAN_BARE_STORE(SH, 2, 0xFFFFu)
    LEAN_BARE_STORE(SW, 4, 0xFFFFFFFFu)
    LEAN_BARE_SW_AGAIN
bare_device:
    // A plain run of one block's words, which keeps the count of its entry,
    // or the links' run, which keeps each block's (a cycle's legs keep none).
    if constexpr (!Loop && (Cycle == 0 || Cycle == 3)) {
        const int64_t x = Cycle == 3 ? bare_device(*o, *this->links.mp, this->links.cnt)
                          : dev_memo ? bare_device(*o, *dev_memo, cnt)
                                     : -1;
        if (x < 0) goto bare_stop;
        last = uint32_t(x);
        if constexpr (Cycle == 3) ++g_interp_block_stats.links_devices;
        if (dev_moved) [[unlikely]] {
            if constexpr (Cycle == 3) {
                if (this->links_dl_lowered()) {
                    dev_moved = false;
                    LEAN_NEXT;
                }
            }
            this->taken = taken;
            return uint32_t(o->step) + 1u;
        }
        LEAN_NEXT;
    }
    goto bare_stop;
bare_end:
    if constexpr (Cycle == 1) {
        // One linked exit a leg: the legs in their order.
        if (taken == at_cl->taken && looped + 1u < budget) {
            ++looped;
            if constexpr (Guards) lap_at += at_cl->words;
            if (++at_cl == legs_end) {
                at_cl = legs;
                if constexpr (Guards) lap_at = 0;
            }
            // (ops, which only the stop reads, is made there.)
            if constexpr (!LegRam) ram = at_cl->ram;
            o = at_cl->ops;
            goto* k_at[o->bare];
        }
        at_leg = uint32_t(at_cl - legs);
        ops = at_cl->ops;
        passes = looped;
        leg = at_leg;
        if constexpr (Steady) {
            // (Repeating laps end where each began: Record. A scalar
            // lap's stop past its last leg: past the lap's last step.)
            if constexpr (Guards) {
                const bool end = at_leg + 1u == nlegs;
                if constexpr (Guards >= 5)
                    t.steady_last_ring_out(Track::ring_lap, end || looped - looped_in >= nlegs,
                                           lap_at + legs[at_leg].words);
                t.template steady_scalar_stop<(Guards >= 3)>(Track::ring_lap, end ? 0u : lap_at + legs[at_leg].words,
                                                             end || looped - looped_in >= nlegs);
                if (looped > quiet_from) g_interp_block_stats.pgxp_quiet_legs += looped - quiet_from;
            } else if constexpr (!Record) {
                t.ring_replay(legs, at_leg, legs[at_leg].words);
            }
            steady_legs_count<Follow, Track>(looped_in, looped);
        }
    }
    if constexpr (Cycle == 2) {
        // A leg that leaves its kinds to the stop: the values and kinds it ends with.
        if constexpr (Left)
            if (Track::legs_left >> at_leg & 1u) {
                std::memcpy(Track::left_g, g, sizeof Track::left_g);
                Track::left_k = t.kind;
                Track::left_at = uint8_t(at_leg);
            }
        const uint32_t nx = at_cl->nx[bare_way(taken)];
        if (nx != k_cycle_leg_none && (Countdown ? budget != 0 : looped + 1u < budget)) {
            if constexpr (Countdown)
                --budget;
            else
                ++looped;
            ++at_cl->visits;
            if constexpr (Quiet) quiet_legs |= 1u << at_leg;
            if constexpr (Guards) {
                wrote |= Track::legs_scalar_wr[at_leg];
                lap_at = lap_off[nx];
            }
            // A loop on itself among the legs runs its words again as they are.
            if (nx != at_leg) {
                if constexpr (Web) {
                    // (One the next leg's first step writes: made again only where the run stops before it.)
                    web_pend = k_cycle_leg_none;
                    if (web_lo) [[unlikely]] {
                        if (this->web->web_cover[at_leg] >> nx & 1u)
                            web_pend = at_leg;
                        else
                            this->legs_web_out(at_cl->ops, web_at, web_lo);
                    }
                    web_at = this->web->web_steps[nx];
                    web_lo = this->web->web_out[nx];
                }
                at_leg = nx;
                at_cl = &legs[nx];
                if constexpr (!LegOps) ops = at_cl->ops;
                if constexpr (!LegRam) ram = at_cl->ram;
                // (Another leg may write the count.)
                if constexpr (LEAN_COUNT_ON) cnt_next = nullptr;
                if constexpr (Loads) {
                    leg_quick = uint32_t(LEAN_RAM_AT) & ~Track::legs_lcheck[nx];
                    leg_lkind = Track::legs_lkind[nx];
                }
                o = LegOps ? at_cl->ops : ops;
                goto* k_at[o->bare];
            }
            // (A tracked run's leg run again: from the leg, in a host register; taking a new leg's from it
            // too pushes the pass count out of its register.)
            o = T == 2 ? at_cl->ops : ops;
            goto* k_at[o->bare];
        }
        if constexpr (Countdown) looped -= budget;
        passes = looped;
        leg = at_leg;
        if constexpr (Web)
            if (web_lo) [[unlikely]]
                this->legs_web_leave(at_cl->ops, web_at, web_lo);
        // (Its last leg run whole.)
        if constexpr (Guards)
            t.legs_scalar_stop(Track::ring_lap, lap_at, lap_at, wrote | Track::legs_scalar_wr[at_leg], true);
        if constexpr (Left)
            if (Track::left_at != 0xFF) t.legs_left_out(legs);
        if constexpr (Steady) steady_legs_count<Follow, Track>(looped_in, looped, Quiet ? quiet_legs : 0u);
    }
    if constexpr (Cycle == 3) {
        if (const InterpOp* const at = links_next(*this, this->links, o)) {
            ram = this->links.mp->ram;
            o = at;
            goto* k_at[o->bare];
        }
    }
    if constexpr (Loop) {
        if (taken && looped != budget) {
            ++looped;
            if constexpr (T != 0 && !Steady) {
                // A recorded pass (repeat_begin): whether the next begins as it
                // began. One that does not may begin as the one two before (a
                // register an XOR of a constant turns, two swapped): the pass
                // after it is recorded too, and where the two repeat, so does
                // every pair after them (repeat_pairs).
                [[maybe_unused]] bool again = false;
                if constexpr (Record) {
                    this->taken = taken;
                    const bool held = t.repeat_holds();
                    const bool pair = looped - looped_in == 2u;
                    again = !held && !pair && budget - looped >= 2u && !t.rep.over;
                    if (!again) t.repeat_missed(held);
                    if (held) {
                        t.steady_repeat = true;
                        t.steady_fixed = t.steady_guards = false;
                        t.steady_fix = t.steady_ends = t.steady_idem = 0;
                        t.steady_watch = false;
                        t.steady_shift0 = false;
                        ++g_interp_block_stats.pgxp_repeat_runs;
                        if (!pair)
                            return this->template bare<true, true, true, false, Sites>(ops, n, ram, budget, looped);
                        return this->template repeat_pairs<Sites>(ops, n, ram, budget, looped);
                    }
                }
                // (A run that begins past 0 follows that many passes run whole.)
                if (looped <= 2 && t.steady_ok(ops, n, looped)) {
                    if constexpr (Record)
                        if (again) t.repeat_missed(false);
                    // A followed verdict's passes each follow its steps' kinds,
                    // where passes that repeat the one before track nothing: the
                    // pass after the first is recorded first.
                    // (So too a scalar rule's whose passes store: each asks its guards.)
                    if constexpr (T == 2 && !Record)
                        if ((t.steady_follow || t.steady_stored) && looped == 1 && looped != budget &&
                            !t.steady_seen->repeat_never && t.repeat_begin(ops, n)) [[unlikely]] {
                            this->taken = taken;
                            return this->template repeat_record_run<Sites>(ops, n, ram, budget, looped);
                        }
                    this->taken = taken;
                    if constexpr (T == 2) {
                        if (t.steady_guards) {
                            // (Stores not fixed: their kinds, and the keeps' results where it has keeps.)
                            if (t.steady_stored) [[unlikely]]
                                return this->template steady_stored_run<Sites>(ops, n, ram, budget, looped);
                            return this->template steady_scalar_run<Sites>(ops, n, ram, budget, looped);
                        }
                        if (t.steady_follow) [[unlikely]]
                            return this->template bare<true, true, true, false, Sites, false, true>(ops, n, ram, budget,
                                                                                                    looped);
                    }
                    return this->template bare<true, true, true, false, Sites>(ops, n, ram, budget, looped);
                }
                // The pass after the first, recorded, then compared with the one it began as (repeat_begin).
                if constexpr (!Record) {
                    if (looped == 1 && looped != budget && t.steady_seen && !t.steady_seen->repeat_never &&
                        t.repeat_begin(ops, n)) [[unlikely]] {
                        this->taken = taken;
                        return this->template repeat_record_run<Sites>(ops, n, ram, budget, looped);
                    }
                } else if (!again) {
                    return this->template bare<true, true, false, 0, Sites>(ops, n, ram, budget, looped);
                }
            }
            o = ops;
            goto* k_at[o->bare];
        }
        if constexpr (Window)
            if (taken && looped != win_budget) [[unlikely]] {
                // A window's end: the next one's guards, from here.
                ++g_interp_block_stats.pgxp_window_ends;
                ++looped;
                alignas(16) uint8_t forms[k_lap_steps];
                StepMask m = t.steady_guards_asked(ops);
                const StepMask keeps = Guards == 2 ? t.steady_at->keeps : 0u;
                budget = t.steady_window(ops, n, looped, win_budget, m, keeps, forms);
                bare_guard_marks<Pairs>(ops, n, m | keeps, forms);
                o = ops;
                goto* k_at[o->bare];
            }
        passes = looped;
        if constexpr (Steady) steady_passes_count(looped_in, looped, quiet_from);
        // (A run its budget ended says nothing of the loop's length.)
        if constexpr (Guards >= 3 && Cycle == 0)
            if (!taken) t.steady_runs_note(looped - looped_in);
        if constexpr (Follow && Loop)
            if (!taken) t.steady_follow_note(looped - looped_in);
        if constexpr (!Noted)
            if (const uint32_t ns = t.steady_at->ns) {
                g_guest_store_count += uint64_t(looped - looped_in + 1u) * ns;
                g_debug_last_store_pc = ops[t.steady_at->store_at[ns - 1]].pc;
            }
        if constexpr (Guards >= 5) t.steady_last_out(ops, ~0u);
        if constexpr (Guards)
            t.template steady_scalar_stop<(Guards >= 3)>(ops, 0, true);
        else if constexpr (Blind)
            t.steady_blind_out(ops, n, n, false, looped);
        else if constexpr (Steady) {
            if (t.steady_ends) [[unlikely]]
                t.steady_ends_out(ops, n);
            if constexpr (Drop) t.steady_dead_out(ops, n, taken ? 1u : 2u);
        }
    }
    if constexpr (Follow && Loop) {
        if (Track::fwd_dirty) [[unlikely]]
            t.fwd_flush();
        if (Track::follow_lkinds) [[unlikely]]
            t.follow_lkinds_clear();
    }
    if constexpr (Fol) bare_fol_unmark();
    if constexpr (Late)
        if (late_op) g_debug_last_store_pc = late_op->pc;
    // The stop past the words (or, in a run of some of them, the step it ends
    // before) has their count for its index: a cycle's leg need not keep it.
    this->taken = taken;
    return o->step;
bare_stop:
    if constexpr (Cycle == 1) {
        at_leg = uint32_t(at_cl - legs);
        ops = at_cl->ops;
    }
    // (A stop before the first step of a leg that would have written a web's live register.)
    if constexpr (Web)
        if (web_pend != k_cycle_leg_none && o == at_cl->ops) [[unlikely]]
            this->legs_web_out(legs[web_pend].ops, this->web->web_steps[web_pend], this->web->web_out[web_pend]);
    // Where it stopped: the step's own index (nothing keeps the start in a register for it).
    if constexpr (Whole)
        if (o->bare == INTERP_BARE_END) goto bare_end;
    if constexpr (Countdown) looped -= budget;
    if constexpr (Follow && Loop) {
        if (Track::fwd_dirty) [[unlikely]]
            t.fwd_flush();
        if (Track::follow_lkinds) [[unlikely]]
            t.follow_lkinds_clear();
        t.steady_follow_note(looped - looped_in);
    }
    if constexpr (LegOps) ops = at_cl->ops;
    if constexpr (Steady) {
        if (looped >= quiet_from)
            for (const InterpOp* s = ops; s != o; ++s) {
                // (Of a ring's quiet stores alone: the others' registers may
                // have moved since, as may those of its quiet stores that its
                // steps write, whose words hold what the first lap stored.)
                if constexpr (Quiet && Cycle == 1)
                    if (!(Track::ring_quiet_at >> (lap_at + s->step) & 1u) || (t.steady_at->wr & ~1u) >> s->rt & 1u)
                        continue;
                const uint32_t ad = g[s->rs] + s->imm, x = g[s->rt];
                if (s->kind == INTERP_OP_SW)
                    track.template store<INTERP_OP_SW>(*s, ad, x);
                else if (s->kind == INTERP_OP_SH)
                    track.template store<INTERP_OP_SH>(*s, ad, x);
                else if (s->kind == INTERP_OP_SB)
                    track.template store<INTERP_OP_SB>(*s, ad, x);
            }
        // (A pass run whole left its verdict's ends as their values decide.)
        if constexpr (Loop && !Guards)
            if (t.steady_ends && looped != looped_in) [[unlikely]]
                t.steady_ends_out(ops, n);
        // (A ring's run began at its lap's first step: its whole laps since.)
        if constexpr (Cycle == 1 && Guards) {
            if constexpr (Guards >= 5)
                t.steady_last_ring_out(Track::ring_lap, looped - looped_in >= nlegs, lap_at + o->step);
            t.template steady_scalar_stop<(Guards >= 3)>(Track::ring_lap, lap_at + o->step,
                                                         looped - looped_in >= nlegs);
            if (looped > quiet_from) g_interp_block_stats.pgxp_quiet_legs += looped - quiet_from;
        } else if constexpr (Cycle == 1) {
            t.ring_replay(legs, at_leg, o->step);
        } else if constexpr (Cycle == 2 && Guards) {
            t.legs_scalar_stop(Track::ring_lap, lap_at, lap_at + o->step, wrote, looped != looped_in);
        } else if constexpr (Guards) {
            if constexpr (!Noted) bare_stores_noted(ops, *t.steady_at, looped - looped_in, o->step);
            // (A guard that fails soon, run after run, is most often a kind the
            // loop's last pass gives: the stop's rebuild of a part pass on top of
            // the start costs more than the passes guarded save.)
            if constexpr (Guards <= 2) t.steady_follow_note(looped - looped_in);
            if constexpr (Guards >= 5) t.steady_last_out(ops, looped != looped_in ? ~0u : (1u << o->step) - 1u);
            t.template steady_scalar_stop<(Guards >= 3)>(ops, o->step, looped != looped_in);
        } else if constexpr (Blind) {
            if (o->step != 0 || looped != looped_in) t.steady_blind_out(ops, n, o->step, looped != looped_in, looped);
        } else if (Loop && t.steady_fix) [[unlikely]] {
            t.steady_replay_fixed(ops, o->step);
        } else {
            // (Cycle 2: the steps into registers dead at each leg's entry are legs_dead_out's.)
            constexpr bool Dead2 = Follow && Cycle == 2;
            // (The last leg that left its kinds first, on the kinds the legs meet.)
            if constexpr (Left)
                if (Track::left_at != 0xFF) t.legs_left_out(legs);
            t.steady_replay(ops, o->step,
                            (Follow ? t.follow_steps[at_leg] : 0u) | (Loop ? t.steady_idem | dsteps : 0u) |
                                (Dead2 ? Track::legs_dwr[at_leg] : 0u));
            if constexpr (Drop)
                if (dsteps & uint32_t((uint64_t(1) << o->step) - 1u)) [[unlikely]]
                    t.steady_dead_out(ops, o->step);
            if constexpr (Dead2)
                if (Track::legs_dwr[at_leg] & ((1u << o->step) - 1u)) [[unlikely]]
                    t.legs_dead_out(ops, o->step, at_leg);
        }
        if constexpr (Loop)
            steady_passes_count(looped_in, looped, quiet_from);
        else
            steady_legs_count<Follow, Track>(looped_in, looped, Quiet ? quiet_legs : 0u);
    }
    if constexpr (Loop || Legs) passes = looped;
    if constexpr (Legs) leg = at_leg;
    if constexpr (Fol) bare_fol_unmark();
    if constexpr (Late)
        if (late_op) g_debug_last_store_pc = late_op->pc;
    this->taken = taken;
    return o->step;
}

#undef LEAN_FOUR
#undef LEAN_STOP4
#undef LEAN_SAME4
#undef LEAN_SLL_ENTRIES
#undef LEAN_MUL_CHAIN_STEP
#undef LEAN_BARE_ENTRIES
#undef LEAN_NEXT
#undef LEAN_FETCH
#undef LEAN_FETCHES
#undef LEAN_PASSED_ON
#undef LEAN_RAM_AT
#undef LEAN_RUN_LEG
#undef LEAN_STEP
#undef LEAN_STEP_AS
#undef LEAN_MOVE_ENTRIES
#undef LEAN_MOVE_FOUR
#undef LEAN_MOVE_STEPS
#undef LEAN_MOVE_ONE
#undef LEAN_COPY_STEP
#undef LEAN_COPY_STEPS
#undef LEAN_PAIR_ENTRIES
#undef LEAN_BITS_FOUR
#undef LEAN_BITS_STEP
#undef LEAN_BITS_KIND
#undef LEAN_BITS_STEPS
#undef LEAN_FETCH_PAIRED
#undef LEAN_PAIR_STEP
#undef LEAN_ADDIU_GUARD_STEPS
#undef LEAN_ADDIU_GUARD_STEP
#undef LEAN_BARE_LOAD
#undef LEAN_FOLLOW_LOAD
#undef LEAN_ASKED_LOAD
#undef LEAN_CARRIED
#undef LEAN_CARRY_DROP
#undef LEAN_CARRY_NOTE
#undef LEAN_SW_IMAGE_PUT
#undef LEAN_SW_IMAGE_KEEP
#undef LEAN_FWD_STORE
#undef LEAN_BARE_BYTE_LOAD
#undef LEAN_BARE_STORE
#undef LEAN_LATE_PC
#undef LEAN_GUARDS_STORE_KIND
#undef LEAN_RING_SW
#undef LEAN_RING_SB
#undef LEAN_RING_HALF_STORE
#undef LEAN_STEADY_HALF_STORE
#undef LEAN_BARE_BRANCH
#undef LEAN_BARE_ALU_SITE
#undef LEAN_SITES_ONLY
#undef LEAN_STEADY_NEVER
#undef LEAN_STORES_QUIET
#undef LEAN_WATCH_STORE
#undef LEAN_STEADY_ONLY_WORD
#undef LEAN_BARE_SITE_LOAD
#undef LEAN_BARE_WS_LOAD
#undef LEAN_BARE_SITES
#undef LEAN_BARE_UNIT
#undef LEAN_BARE_MULDIV
#undef LEAN_BARE_GTE_MEMORY
#undef LEAN_BARE_PARTIAL
#undef LEAN_BARE_PARTIAL_STORE
#undef LEAN_BARE_TRANSFERS

}  // namespace
}  // namespace interp_impl
