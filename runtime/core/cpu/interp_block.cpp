// Decoded-block cache: decoding and the direct-mapped table. A block is a
// function of its address, its words and the widescreen sites in its range:
// an entry stays usable while its words still match RAM, and a change of the
// site tables forgets the entries whose range it touches.
#include "runtime/core/cpu/interp_block.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "runtime/core/cpu/interp_internal.h"
#include "runtime/core/game_sites.h"
#include "runtime/core/memory/memory.h"

int g_interp_block_cache_on = 1;
uint32_t g_interp_site_gen_seen = ~0u;
uint32_t g_interp_site_code_seen = 0;
uint32_t g_interp_site_auto = 0;
InterpBlock* g_interp_block_table = nullptr;
InterpCreditMemo (*g_interp_memo_spares)[INTERP_MEMO_SPARES] = nullptr;
InterpBlockStats g_interp_block_stats;
uint64_t g_interp_block_builds = 0;

namespace {


enum : uint8_t { k_refuse = 0xFF };

inline int32_t simm(uint32_t w) { return int16_t(w & 0xFFFF); }

bool is_control_transfer(uint32_t w) {
    const uint32_t op = w >> 26;
    if (op >= 1 && op <= 7) return true;
    return op == 0 && ((w & 63) == 8 || (w & 63) == 9);
}

bool is_transfer_kind(uint8_t k) { return k >= INTERP_OP_BEQ && k <= INTERP_OP_JR; }

// Kind of the instruction at pc, or k_refuse when the full step would report
// it unsupported (the slow path does that, with its own bookkeeping).
uint8_t classify(uint32_t w) {
    const uint32_t op = w >> 26, rt = (w >> 16) & 31;
    switch (op) {
        case 0x00:
            switch (w & 63) {
                case 0x00: return INTERP_OP_SLL;
                case 0x02: return INTERP_OP_SRL;
                case 0x03: return INTERP_OP_SRA;
                case 0x04: return INTERP_OP_SLLV;
                case 0x06: return INTERP_OP_SRLV;
                case 0x07: return INTERP_OP_SRAV;
                case 0x08: return INTERP_OP_JR;
                case 0x09:
                case 0x0C:
                case 0x0D: return INTERP_OP_TERM;
                case 0x20:
                case 0x21: return INTERP_OP_ADDU;
                case 0x22:
                case 0x23: return INTERP_OP_SUBU;
                case 0x24: return INTERP_OP_AND;
                case 0x25: return INTERP_OP_OR;
                case 0x26: return INTERP_OP_XOR;
                case 0x27: return INTERP_OP_NOR;
                case 0x2A: return INTERP_OP_SLT;
                case 0x2B: return INTERP_OP_SLTU;
                default: return INTERP_OP_GENERIC;  // HI/LO, multiply, divide, undefined no-ops
            }
        case 0x01:
            if (rt == 0) return INTERP_OP_BLTZ;
            if (rt == 1) return INTERP_OP_BGEZ;
            if (rt == 16) return INTERP_OP_BLTZAL;
            if (rt == 17) return INTERP_OP_BGEZAL;
            return k_refuse;
        case 0x02: return INTERP_OP_J;
        case 0x03: return INTERP_OP_TERM;
        case 0x04: return INTERP_OP_BEQ;
        case 0x05: return INTERP_OP_BNE;
        case 0x06: return INTERP_OP_BLEZ;
        case 0x07: return INTERP_OP_BGTZ;
        case 0x08:
        case 0x09: return INTERP_OP_ADDIU;
        case 0x0A: return INTERP_OP_SLTI;
        case 0x0B: return INTERP_OP_SLTIU;
        case 0x0C: return INTERP_OP_ANDI;
        case 0x0D: return INTERP_OP_ORI;
        case 0x0E: return INTERP_OP_XORI;
        case 0x0F: return INTERP_OP_LUI;
        case 0x10: return INTERP_OP_TERM;
        case 0x12: {
            const uint32_t rs = (w >> 21) & 31;
            if ((w & (1u << 25)) || rs == 0 || rs == 2 || rs == 4 || rs == 6) return INTERP_OP_GENERIC;
            return k_refuse;
        }
        case 0x20: return INTERP_OP_LB;
        case 0x21: return INTERP_OP_LH;
        case 0x23: return INTERP_OP_LW;
        case 0x24: return INTERP_OP_LBU;
        case 0x25: return INTERP_OP_LHU;
        case 0x28: return INTERP_OP_SB;
        case 0x29: return INTERP_OP_SH;
        case 0x2B: return INTERP_OP_SW;
        case 0x22:
        case 0x26:
        case 0x2A:
        case 0x2E:
        case 0x32:
        case 0x3A: return INTERP_OP_GENERIC;
        default: return k_refuse;
    }
}

// The unit step of a GENERIC word (INTERP_UNIT_*).
uint8_t unit_of(uint32_t w) {
    const uint32_t op = w >> 26;
    if (op == 0x00) {
        switch (w & 63) {
            case 0x10: return INTERP_UNIT_MFHI;
            case 0x11: return INTERP_UNIT_MTHI;
            case 0x12: return INTERP_UNIT_MFLO;
            case 0x13: return INTERP_UNIT_MTLO;
            case 0x18: return INTERP_UNIT_MULT;
            case 0x19: return INTERP_UNIT_MULTU;
            case 0x1A: return INTERP_UNIT_DIV;
            case 0x1B: return INTERP_UNIT_DIVU;
            default: return INTERP_UNIT_NONE;
        }
    }
    if (op == 0x32) return INTERP_UNIT_LWC2;
    if (op == 0x3A) return INTERP_UNIT_SWC2;
    if (op == 0x22) return INTERP_UNIT_LWL;
    if (op == 0x26) return INTERP_UNIT_LWR;
    if (op == 0x2A) return INTERP_UNIT_SWL;
    if (op == 0x2E) return INTERP_UNIT_SWR;
    if (op != 0x12) return INTERP_UNIT_NONE;
    if (w & (1u << 25)) return INTERP_UNIT_COP2;
    switch ((w >> 21) & 31) {
        case 0: return INTERP_UNIT_MFC2;
        case 2: return INTERP_UNIT_CFC2;
        case 4: return INTERP_UNIT_MTC2;
        case 6: return INTERP_UNIT_CTC2;
        default: return INTERP_UNIT_NONE;
    }
}

// The most cycles a unit step can charge: its own and the longest interlock
// (a divide's latency, the GTE's dearest command).
uint32_t unit_cycles_max(uint8_t unit) {
    switch (unit) {
        case INTERP_UNIT_MFHI:
        case INTERP_UNIT_MFLO: return 1 + INTERP_MULDIV_WAIT_MAX;
        case INTERP_UNIT_MFC2:
        case INTERP_UNIT_CFC2:
        case INTERP_UNIT_MTC2:
        case INTERP_UNIT_CTC2:
        case INTERP_UNIT_COP2:
        case INTERP_UNIT_SWC2: return 1 + INTERP_GTE_WAIT_MAX;
        case INTERP_UNIT_LWC2: return 1 + INTERP_GTE_WAIT_MAX + 6;  // and a RAM read's dearest charge
        case INTERP_UNIT_LWL:
        case INTERP_UNIT_LWR: return 8;  // as an LW
        default: return 1;
    }
}

InterpOp decode(uint32_t pc, uint32_t w, uint8_t kind) {
    InterpOp o{};
    const uint32_t op = w >> 26;
    o.word = w;
    o.pc = pc;
    o.kind = kind;
    o.rs = uint8_t((w >> 21) & 31);
    o.rt = uint8_t((w >> 16) & 31);
    o.rd = uint8_t((w >> 11) & 31);
    o.sa = uint8_t((w >> 6) & 31);
    if (op >= 0x10) o.flags |= INTERP_OPF_CALLOUT;
    if (op == 0x28 || op == 0x29 || op == 0x2A || op == 0x2B || op == 0x2E || op == 0x3A) o.flags |= INTERP_OPF_STORE;
    if (op >= 0x20) o.flags |= INTERP_OPF_MEM;
    switch (kind) {
        case INTERP_OP_ANDI:
        case INTERP_OP_ORI:
        case INTERP_OP_XORI: o.imm = w & 0xFFFF; break;
        case INTERP_OP_LUI: o.imm = (w & 0xFFFF) << 16; break;
        case INTERP_OP_BEQ:
        case INTERP_OP_BNE:
        case INTERP_OP_BLEZ:
        case INTERP_OP_BGTZ:
        case INTERP_OP_BLTZ:
        case INTERP_OP_BGEZ:
        case INTERP_OP_BLTZAL:
        case INTERP_OP_BGEZAL: o.imm = pc + 4 + (uint32_t(simm(w)) << 2); break;
        case INTERP_OP_J: o.imm = ((pc + 4) & 0xF0000000u) | ((w & 0x3FFFFFF) << 2); break;
        default: o.imm = uint32_t(simm(w)); break;
    }
    if (op == 0x03) o.imm = ((pc + 4) & 0xF0000000u) | ((w & 0x3FFFFFF) << 2);  // JAL's target
    if (kind == INTERP_OP_GENERIC) o.unit = unit_of(w);
    // Registers the credit step touches (r0 never loses its slot).
    const uint8_t roles = interp_credit_roles(w);
    uint8_t regs[4], nregs = 0;
    if ((roles & 1) && o.rs) regs[nregs++] = o.rs;
    if ((roles & 2) && o.rt) regs[nregs++] = o.rt;
    if ((roles & 4) && o.rd) regs[nregs++] = o.rd;
    if ((roles & 8) || (op == 1 && ((o.rt & 0x1E) == 0x10))) regs[nregs++] = 31;
    for (uint8_t k = 0; k < nregs && k < 3; ++k) o.clr[k] = regs[k];
    for (uint8_t k = 0; k < 3; ++k) o.lclr[k] = o.clr[k] ? o.clr[k] : uint8_t(INTERP_LEAN_NO_SLOT);
    // The ALU hook's cases: copies and bitwise kinds carry a shadow, the
    // arithmetic only in CPU mode, comparisons never.
    if (kind >= INTERP_OP_SLL && kind <= INTERP_OP_LUI) {
        o.pdst = kind <= INTERP_OP_SLTU ? o.rd : o.rt;
        switch (kind) {
            case INTERP_OP_SLT:
            case INTERP_OP_SLTU:
            case INTERP_OP_SLTI:
            case INTERP_OP_SLTIU: o.pg = INTERP_PG_PLAIN; break;
            case INTERP_OP_ADDU: o.pg = o.rt == 0 || o.rs == 0 ? INTERP_PG_TRACK : INTERP_PG_ARITH; break;
            case INTERP_OP_SUBU: o.pg = o.rt == 0 ? INTERP_PG_TRACK : INTERP_PG_ARITH; break;
            case INTERP_OP_ADDIU: o.pg = o.imm == 0 ? INTERP_PG_TRACK : INTERP_PG_ARITH; break;
            case INTERP_OP_AND:
            case INTERP_OP_OR:
            case INTERP_OP_XOR:
            case INTERP_OP_NOR:
            case INTERP_OP_ANDI:
            case INTERP_OP_ORI:
            case INTERP_OP_XORI:
            case INTERP_OP_LUI: o.pg = INTERP_PG_TRACK; break;
            default: o.pg = INTERP_PG_ARITH; break;  // shifts
        }
        if (o.pdst == 0) o.pg = INTERP_PG_NONE;
    }
    return o;
}

// ---- Widescreen sites -----------------------------------------------------
// Which 64-byte granules of the first 8 MB hold a listed site: a block none
// of whose granules is marked asks nothing per step.
constexpr uint32_t k_site_granule_shift = 6;
constexpr uint32_t k_site_bitmap_words = (0x800000u >> k_site_granule_shift) / 32;
// The marks and the copy a sync compares against; bits is set on the first
// sync: the storage is static, so its first use clears nothing.
struct SiteGranules {
    uint32_t storage[2 * k_site_bitmap_words];
    uint32_t* bits;
    uint32_t* bits_old;
    bool any;
};
SiteGranules s_sites;

inline bool site_granule(const uint32_t* bits, uint32_t phys) {
    if (phys >= 0x800000u) return false;
    const uint32_t g = phys >> k_site_granule_shift;
    return (bits[g >> 5] >> (g & 31)) & 1u;
}

// Before the first sync (no bitmap yet) every range may hold a site.
bool range_marked(const uint32_t* bits, uint32_t up, uint32_t words) {
    if (!bits) return true;
    for (uint32_t a = up & ~((1u << k_site_granule_shift) - 1); a < up + 4 * words; a += 1u << k_site_granule_shift)
        if (site_granule(bits, a)) return true;
    return false;
}

// The instruction at pc runs through the site step: a listed address, or a
// kind the automatic detection may widen there.
bool site_at(uint32_t pc, uint32_t w, bool granule, uint32_t& auto_used) {
    const uint32_t op = w >> 26;
    // The rules of these rest on the code around them (ws_cull_site, ws_cull_bltz_site), listed or not.
    const bool cull_compare = psx_ws_auto_cull_on() && (op == 0x0A || op == 0x0B) &&
                              psx_ws_is_cull_w_imm(int32_t(w & 0xFFFF));
    const bool cull_bltz = psx_ws_auto_cull_on() && op == 0x01 && ((w >> 16) & 31) == 0;
    if (cull_compare || cull_bltz) auto_used = 1;
    if (granule && psx_ws_interp_site_listed(pc)) return true;
    if (cull_compare || (cull_bltz && ws_cull_bltz_site(pc))) return true;
    if (psx_ws_auto_backdrop_on() &&
        (op == 0x08 || op == 0x09 || (op == 0 && ((w & 63) == 0x21 || (w & 63) == 0x25)))) {
        auto_used = 1;
        int16_t magnitude;
        if (interp_backdrop_site_kind(pc, &magnitude)) return true;
    }
    return false;
}

// Marks the block's sites; a site run by the full step ends the block there
// unless it is the last step.
void mark_sites(InterpBlock* b, uint32_t up) {
    b->site_auto = 0;
    b->site_code_gen = g_dirty_ram_code_gen;
    if (!s_sites.any && !g_interp_site_auto) return;
    const bool granule = s_sites.any && range_marked(s_sites.bits, up, b->words);
    if (!granule && !g_interp_site_auto) return;
    for (uint32_t i = 0; i < b->words; ++i) {
        InterpOp& o = b->ops[i];
        if (!site_at(o.pc, b->word[i], granule, b->site_auto)) continue;
        // A site whose rule is found here runs inline and keeps the block
        // going; a change of the site tables (or, under automatic detection,
        // of the code) decodes the block again.
        if (interp_ws_site_inline(o)) continue;
        o.kind = INTERP_OP_GENERIC;
        o.flags |= INTERP_OPF_SITE;
        o.unit = INTERP_UNIT_NONE;
        if (i + 1 < b->steps) {
            b->steps = b->words = uint16_t(i + 1);
            return;
        }
    }
}

// A delay slot never transfers (those are left to the full step); anything
// but a simple kind runs through the full step.
InterpOp decode_slot(uint32_t pc, uint32_t w) {
    uint8_t kind = classify(w);
    if (kind == k_refuse || kind == INTERP_OP_TERM || is_transfer_kind(kind)) kind = INTERP_OP_GENERIC;
    return decode(pc, w, kind);
}

// A step a bare run takes as a register step: an ALU kind's entry (a
// copy's among them), not a site's, which may stop the run or call out.
bool bare_register_step(const InterpOp& o) {
    if (o.flags & INTERP_OPF_WSITE) return false;
    if (interp_bare_moved(o.bare)) return true;
    if (o.bare >= INTERP_BARE_NOP) return false;
    const uint32_t k = o.bare / 4u;
    return (k >= INTERP_OP_SLL && k <= INTERP_OP_XORI) || k == INTERP_OP_LUI;
}

// INTERP_BARE_DEAD's entries for the block's steps, from its last back: a
// step whose kind a later one reads takes one only where that one does too.
void mark_kinds_dead(InterpOp* ops, uint32_t words) {
    const auto dead = [](const InterpOp& x) { return x.bare >= INTERP_BARE_DEAD && x.bare < INTERP_BARE_DEAD_END; };
    // Whether x's result's kind reads r's (an LUI's and a plain step's read none).
    const auto reads = [](const InterpOp& x, uint32_t r) {
        if (x.pg == INTERP_PG_PLAIN || x.kind == INTERP_OP_LUI) return false;
        return x.rs == r || (x.kind <= INTERP_OP_SLTU && x.rt == r);
    };
    for (uint32_t i = words; i-- > 0;) {
        InterpOp& o = ops[i];
        // (Of the kinds that have such entries, their own entries: not copies.)
        uint32_t m = 0;
        while (m < 7 && interp_bare_dead_kind(m) != o.kind) ++m;
        // A half load's are its own entries from rt, which it never reads.
        const bool half = (o.kind == INTERP_OP_LH || o.kind == INTERP_OP_LHU) && !o.unit;
        if ((m == 7 && !half) || o.bare / 4u != o.kind || o.bare >= INTERP_BARE_NOP) continue;
        const uint32_t d = half ? o.rt : o.pdst;
        for (uint32_t j = i + 1; j < words; ++j) {
            const InterpOp& x = ops[j];
            if (x.bare == INTERP_BARE_NOP) continue;
            // (A branch reads values alone; its delay slot is the block's last step.)
            if (half && ((x.kind >= INTERP_OP_BEQ && x.kind <= INTERP_OP_BGEZ) || x.kind == INTERP_OP_J)) continue;
            if (!bare_register_step(x) || (reads(x, d) && !dead(x))) break;
            if (x.pdst == d) {
                o.bare =
                    half ? uint8_t(o.bare | INTERP_BARE_FWD_RT) : uint8_t(INTERP_BARE_DEAD + 4u * m + (o.bare & 3u));
                break;
            }
        }
    }
}

// A multiply-by-constant chain (an SLL of x into d, then shifts of d and
// sums of d and x into d, three steps or more, each one's result read only
// by the next): its first step's SLL entry from rs (an SLL's rs is r0,
// whose entries read the same registers), its shape in ws_k and ws_c, so
// that a tracked CPU-mode run takes it whole. Other SLLs lose that bit.
void mark_mul_chains(InterpOp* ops, uint32_t words) {
    const auto own = [](const InterpOp& x) {
        return x.bare / 4u == x.kind && !x.unit && !(x.flags & INTERP_OPF_WSITE);
    };
    for (uint32_t i = 0; i < words; ++i) {
        InterpOp& o = ops[i];
        if (o.kind != INTERP_OP_SLL || !own(o)) continue;
        o.bare = uint8_t(o.bare & ~INTERP_BARE_FWD_RS);
        const uint32_t d = o.rd, x = o.rt;
        if (d == 0 || x == 0 || x == d || o.rs != 0 || o.pdst != d) continue;
        uint32_t j = i + 1;
        for (; j < words; ++j) {
            const InterpOp& s = ops[j];
            if (!own(s) || s.rd != d || s.pdst != d) break;
            const bool shift =
                (s.kind == INTERP_OP_SLL || s.kind == INTERP_OP_SRA) && s.rs == 0 && s.rt == d && s.sa != 0;
            const bool sum = (s.kind == INTERP_OP_ADDU || s.kind == INTERP_OP_SUBU) &&
                             ((s.rs == d && s.rt == x) || (s.rs == x && s.rt == d));
            if (!shift && !sum) break;
        }
        // Its first shifts (not by 16) and sums of x: f steps, their largest
        // multiple of x (m, which only grows) in ws_c; ws_k packs the length,
        // f, the first shift and LeanTrack::mul_chain's shape bits (1: those
        // steps end in a shift and a sum; 2: the rest is a shift left by 16
        // and an arithmetic one back). Only a chain of that shape is taken
        // whole: one step at a time, the run's own steps cost no more.
        const uint32_t n = j - i;
        uint64_t m = 1;
        uint32_t f = 0;
        for (; f < n && m < 0x80000000u; ++f) {
            const InterpOp& s = ops[i + f];
            if (s.kind == INTERP_OP_ADDU)
                ++m;
            else if (s.kind == INTERP_OP_SLL && s.sa != 16u)
                m <<= s.sa;
            else
                break;
        }
        const auto is = [&](uint32_t k, uint8_t kind, uint32_t sa) {
            return ops[i + k].kind == kind && (kind == INTERP_OP_ADDU || ops[i + k].sa == sa);
        };
        uint32_t shape = 0;
        if (n >= 3 && m < 0x80000000u && f >= 2 && o.sa != 16u && is(f - 1, INTERP_OP_ADDU, 0) &&
            ops[i + f - 2].kind == INTERP_OP_SLL) {
            if (f == n)
                shape = 1;
            else if (f + 2 == n && is(f, INTERP_OP_SLL, 16) && is(f + 1, INTERP_OP_SRA, 16))
                shape = 3;
        }
        if (shape) {
            o.bare = uint8_t(o.bare | INTERP_BARE_FWD_RS);
            o.ws_c = int32_t(m);
            o.ws_k = int32_t(n | f << 8 | uint32_t(o.sa) << 16 | shape << 24);
        }
        i = j - 1;
    }
}

// Whether the step at j (if any) may read the one before's write from
// `last` (an SLL's entry from rs is a chain's, which reads none).
bool forwards(const InterpOp* ops, uint32_t j, uint32_t words) {
    if (j >= words) return false;
    const uint32_t f = ops[j].bare & (INTERP_BARE_FWD_RS | INTERP_BARE_FWD_RT);
    return ops[j].kind == INTERP_OP_SLL && ops[j].bare / 4u == INTERP_OP_SLL ? (f & INTERP_BARE_FWD_RT) != 0 : f != 0;
}

// Two such chains a compiler interleaved (four steps or more: shifts by a
// constant of d, or of a register into d, and sums of d and another
// register, each step into one of two registers d0 and d1, no step reading
// the other one's, nor a register a step of the run writes but its own d):
// the first SLL's entry from rs, as a lone chain's, the run's length and d1
// in ws_k (shape bit 4), in ws_c the registers whose values it reads from
// before it. Neither chain sees the other's steps, so the tracked run
// takes each in its order and both whole, the values and kinds its steps
// would leave. (Not an SLL a lone chain starts from, nor a run the step
// after which reads from `last`: the tracked run sets it from d0.)
void mark_mul_pairs(InterpOp* ops, uint32_t words) {
    const auto own = [](const InterpOp& x) {
        return x.bare / 4u == x.kind && !x.unit && !(x.flags & INTERP_OPF_WSITE) && x.rd != 0 && x.pdst == x.rd;
    };
    for (uint32_t i = 0; i < words; ++i) {
        InterpOp& o = ops[i];
        if (o.kind != INTERP_OP_SLL || !own(o) || (o.bare & INTERP_BARE_FWD_RS) || o.rt == o.rd) continue;
        const uint32_t d0 = o.rd;
        // outside: the registers a step reads other than its d, which no step may write.
        uint32_t d1 = 0, written = 0, outside = 0, asked = 0, n = 0;
        bool fresh = true;  // each chain's first step a shift of another register
        for (uint32_t j = i; j < words; ++j) {
            const InterpOp& s = ops[j];
            if (!own(s) || (s.rd != d0 && d1 != 0 && s.rd != d1)) break;
            const uint32_t d = s.rd, bd = 1u << d;
            uint32_t y;
            if (s.kind == INTERP_OP_SLL && s.rs == 0 && s.sa != 0 && s.sa != 16u)
                y = s.rt;
            else if (s.kind == INTERP_OP_ADDU && (s.rs == d) != (s.rt == d))
                y = s.rs == d ? s.rt : s.rs;
            else
                break;
            if ((y != d && (written >> y & 1u)) || (outside & bd)) break;
            if (y != d) outside |= 1u << y;
            if ((y == d || s.kind == INTERP_OP_ADDU) && !(written & bd)) {
                asked |= bd;
                fresh = false;
            }
            written |= bd;
            if (d != d0) d1 = d;
            ++n;
        }
        asked |= outside;
        if (n < 4 || d1 == 0 || forwards(ops, i + n, words)) continue;
        // Each chain's sum before its last step, where it ends in a shift and
        // a sum, or whole (its only shift of another register its first
        // step, at most three registers): a multiple of each register it
        // reads, in ws_c and ws_k of the steps after the first (no lone
        // chain's start among them), its registers, the last sum's and the
        // width of the multiples' sum in the second one's ws_k
        // (LeanTrack::mul_pair_sum).
        bool sums = fresh && n >= 5;
        for (uint32_t j = i + 1; j < i + 5 && sums; ++j)
            if (ops[j].bare & INTERP_BARE_FWD_RS) sums = false;
        uint32_t form[2][4] = {};
        for (uint32_t c = 0; c < 2 && sums; ++c) {
            const uint32_t d = c ? d1 : d0;
            uint32_t at[INTERP_BLOCK_MAX_STEPS + 1], m = 0;
            for (uint32_t j = i; j < i + n; ++j)
                if (ops[j].rd == d) at[m++] = j;
            const bool last = m >= 2 && ops[at[m - 1]].kind == INTERP_OP_ADDU && ops[at[m - 2]].kind == INTERP_OP_SLL;
            uint32_t reg[3] = {ops[at[0]].rt, 0, 0}, nr = 1;
            uint64_t mul[3] = {uint64_t(1) << ops[at[0]].sa, 0, 0};
            for (uint32_t q = 1; q < m - (last ? 1u : 0u) && sums; ++q) {
                const InterpOp& s = ops[at[q]];
                if (s.kind == INTERP_OP_SLL) {
                    if (s.rt != d) sums = false;
                    for (uint64_t& x : mul) x <<= s.sa;
                } else {
                    const uint32_t y = s.rs ^ s.rt ^ d;
                    uint32_t r = 0;
                    while (r < nr && reg[r] != y) ++r;
                    if (r == nr) {
                        if (nr == 3) {
                            sums = false;
                            break;
                        }
                        reg[nr++] = y;
                    }
                    ++mul[r];
                }
                for (const uint64_t x : mul)
                    if (x >= 0x80000000u) sums = false;
            }
            // (A shift's halves are none; a sum's after another sum, the hook's form's.)
            if (!last && ops[at[m - 1]].kind != INTERP_OP_SLL) sums = false;
            for (const uint64_t x : mul)
                if (x >= 0x80000000u) sums = false;
            const uint32_t ly = last ? ops[at[m - 1]].rs ^ ops[at[m - 1]].rt ^ d : 0u;
            form[c][0] = uint32_t(mul[0]);
            form[c][1] = uint32_t(mul[1]);
            form[c][2] = uint32_t(mul[2]);
            // (Past 32 bits no sum is taken: 32 refuses them all the same.)
            const uint32_t e = std::min(uint32_t(std::bit_width(mul[0] + mul[1] + mul[2])), 32u);
            form[c][3] = reg[0] | reg[1] << 5 | reg[2] << 10 | ly << 20 | (last ? 1u : 0u) << 25 | e << 26;
        }
        // (With no sums the pair's call and its refusals cost more than the
        // steps it takes: those stay the block's own.)
        if (!sums) {
            i += n - 1;
            continue;
        }
        for (uint32_t c = 0; c < 2; ++c) {
            ops[i + 1 + 2 * c].ws_c = int32_t(form[c][0]);
            ops[i + 1 + 2 * c].ws_k = int32_t(form[c][1]);
            ops[i + 2 + 2 * c].ws_c = int32_t(form[c][2]);
            ops[i + 2 + 2 * c].ws_k = int32_t(form[c][3]);
        }
        o.bare = uint8_t(o.bare | INTERP_BARE_FWD_RS);
        o.ws_c = int32_t(asked);
        o.ws_k = int32_t(n | d1 << 8 | 4u << 24 | 1u << 28);
        i += n - 1;
    }
}

// Two int16 casts a compiler interleaved (SLLs by 16 of x and of y into
// themselves, then SRAs by 16 back, x != y): the first SLL's entry from
// rs, as a chain's, y in ws_k (shape bits 4 and 32), in ws_c the two
// registers, so that the tracked run takes the four steps at once.
void mark_mul_casts(InterpOp* ops, uint32_t words) {
    const auto is = [&](uint32_t j, uint8_t k, uint32_t r) {
        const InterpOp& x = ops[j];
        return x.kind == k && x.bare / 4u == x.kind && !x.unit && !(x.flags & INTERP_OPF_WSITE) && x.rs == 0 &&
               x.rd == r && x.rt == r && x.pdst == r && x.sa == 16u && r != 0;
    };
    for (uint32_t i = 0; i + 4 <= words; ++i) {
        InterpOp& o = ops[i];
        const uint32_t x = o.rd, y = ops[i + 1].rd;
        if ((o.bare & INTERP_BARE_FWD_RS) || x == y || !is(i, INTERP_OP_SLL, x) || !is(i + 1, INTERP_OP_SLL, y) ||
            !is(i + 2, INTERP_OP_SRA, x) || !is(i + 3, INTERP_OP_SRA, y) || forwards(ops, i + 4, words))
            continue;
        o.bare = uint8_t(o.bare | INTERP_BARE_FWD_RS);
        o.ws_c = int32_t(1u << x | 1u << y);
        o.ws_k = int32_t(4u | y << 8 | 36u << 24);
        i += 3;
    }
}

// INTERP_BARE_SW_KEEP and INTERP_BARE_SW_AGAIN for the block's chains of
// plain SWs of one source, each step between them one that surely leaves
// it alone: a store, a branch that links nothing, a register step or load
// into another register. Only SWs whose operands the step before did not
// write: the entries read both from the registers, as the SW's own first
// entry does, which the runs that take them as plain SWs go on to.
void mark_sw_again(InterpOp* ops, uint32_t words) {
    const auto plain_sw = [](const InterpOp& o) {
        return o.kind == INTERP_OP_SW && !o.unit && !(o.flags & INTERP_OPF_WSITE) && o.bare == 4u * INTERP_OP_SW;
    };
    const auto leaves = [](const InterpOp& o, uint32_t r) {
        if (o.unit) return false;
        const uint8_t k = o.kind;
        if (k == INTERP_OP_SB || k == INTERP_OP_SH || k == INTERP_OP_SW || k == INTERP_OP_J) return true;
        if (k >= INTERP_OP_BEQ && k <= INTERP_OP_BGEZ) return (o.word >> 26) != 1u || !(o.word >> 20 & 1u);
        if (k >= INTERP_OP_SLL && k <= INTERP_OP_SLTU) return o.rd != r && o.pdst != r;
        if (k >= INTERP_OP_ADDIU && k <= INTERP_OP_LW) return o.rt != r && o.pdst != r;
        return false;
    };
    for (uint32_t i = 0; i < words; ++i) {
        if (!plain_sw(ops[i])) continue;
        const uint32_t r = ops[i].rt;
        bool again = false;
        for (uint32_t j = i + 1; j < words; ++j) {
            InterpOp& x = ops[j];
            if (plain_sw(x) && x.rt == r) {
                x.bare = INTERP_BARE_SW_AGAIN;
                again = true;
            } else if (!leaves(x, r)) {
                break;
            }
        }
        if (again) ops[i].bare = INTERP_BARE_SW_KEEP;
    }
}

inline uint32_t ram_word(const uint8_t* ram, uint32_t phys) {
    uint32_t w;
    std::memcpy(&w, ram + phys, 4);
    return w;
}

// bound: the block was cut at the step bound (no transfer, no page's end).
void note_exec_bits(InterpBlock* b, uint32_t up, bool bound) {
    b->settled = 0;
    b->lean = 1;
    bool units = false;  // a unit step before the last: its interlocks depend on more than the memo's key
    for (uint32_t i = 0; i + 1 < b->steps; ++i) {
        const InterpOp& o = b->ops[i];
        units |= o.unit != INTERP_UNIT_NONE && !interp_unit_partial(o.unit);
        if ((o.kind < INTERP_OP_SLL || o.kind > INTERP_OP_SW) && o.unit == INTERP_UNIT_NONE) b->lean = 0;
    }
    b->miss.unit_steps = units;
    b->memo_whole = 0;
    b->bias_sites = 0;
    for (uint32_t i = 0; i < b->words; ++i) {
        const InterpOp& o = b->ops[i];
        b->bias_sites += o.kind == INTERP_OP_ADDIU_BIAS || o.kind == INTERP_OP_SLTI_SITE ||
                         o.kind == INTERP_OP_ALU_SITE || (o.flags & INTERP_OPF_WSITE);
        if (o.kind == INTERP_OP_ALU_SITE && o.sa == INTERP_WS_ALU_BACKDROP) b->bias_sites |= INTERP_BLOCK_BACKDROP_SITE;
    }
    if (b->steps && b->words == b->steps + 1u) {
        const uint8_t t = b->ops[b->steps - 1].kind, d = b->ops[b->steps].kind;
        const uint32_t tw = b->ops[b->steps - 1].word;
        const bool jal = t == INTERP_OP_TERM && ((tw >> 26) == 0x03 || interp_op_is_jalr(tw));
        // A slot's unit step keys the memo on the ready cycles too (its step
        // index within the memo's by-step records).
        const uint8_t su = b->ops[b->steps].unit;
        const bool slot_unit = d == INTERP_OP_GENERIC && su >= INTERP_UNIT_MFHI && su <= INTERP_UNIT_CTC2 &&
                               b->steps < INTERP_BLOCK_MAX_STEPS;
        b->memo_whole = uint16_t(((t >= INTERP_OP_BEQ && t <= INTERP_OP_BGEZ) || t == INTERP_OP_J ||
                                  t == INTERP_OP_JR || jal) &&
                                 ((d >= INTERP_OP_SLL && d <= INTERP_OP_SW) || slot_unit ||
                                  interp_unit_partial_store(su)));
        units |= b->memo_whole && slot_unit;
    } else if (bound && b->words == b->steps) {
        const uint8_t k = b->ops[b->steps - 1].kind;
        if (k >= INTERP_OP_SLL && k <= INTERP_OP_SW) b->memo_whole = INTERP_BLOCK_WHOLE_FALL;
    }
    b->memo.units = units;
    for (uint32_t i = 0; i < b->words; ++i) {
        const InterpOp& o = b->ops[i];
        b->settled += o.kind >= INTERP_OP_SLL && o.kind <= INTERP_OP_JR && !(o.flags & INTERP_OPF_MEM);
    }
    // MFC2 and CFC2 leave a delay register as loads do, and an LWC2 a delay credit.
    const auto is_load = [](const InterpOp& o) {
        return (o.kind >= INTERP_OP_LB && o.kind <= INTERP_OP_LW) || o.unit == INTERP_UNIT_MFC2 ||
               o.unit == INTERP_UNIT_CFC2 || o.unit == INTERP_UNIT_LWC2 || interp_unit_partial_load(o.unit);
    };
    for (uint32_t i = 0; i < b->words; ++i) {
        InterpOp& o = b->ops[i];
        o.flags = uint8_t(o.flags & ~INTERP_OPF_NOCOMMIT);
        if (i >= 2 && !is_load(b->ops[i - 1]) && !is_load(b->ops[i - 2])) o.flags |= INTERP_OPF_NOCOMMIT;
    }
    // The register each step writes (0: none, or r0, which reads never take from the step).
    const auto dest = [](const InterpOp& o) -> uint32_t {
        if (o.kind >= INTERP_OP_SLL && o.kind <= INTERP_OP_SLTU) return o.rd;
        if ((o.kind >= INTERP_OP_ADDIU && o.kind <= INTERP_OP_LW) || interp_unit_partial_load(o.unit)) return o.rt;
        return 0;
    };
    b->ops[b->words] = InterpOp{};
    b->ops[b->words].bare = INTERP_BARE_END;
    b->ops[b->words].step = uint8_t(b->words);  // a bare run ending here returns it
    for (uint32_t i = 0; i < b->words; ++i) {
        InterpOp& o = b->ops[i];
        o.step = uint8_t(i);
        const uint32_t d = i ? dest(b->ops[i - 1]) : 0;
        uint32_t fwd = 0;
        if (d && o.rs == d) fwd |= INTERP_BARE_FWD_RS;
        // An immediate step or a load reads no rt: a half load's entries from rt are
        // its dead form's (mark_kinds_dead), the others' are free (interp_bare_free).
        if (d && o.rt == d && !interp_bare_no_rt(o.kind)) fwd |= INTERP_BARE_FWD_RT;
        // A register step into r0 changes nothing a bare run keeps (no step
        // takes an operand from it, and its class is INTERP_PG_NONE).
        const bool to_r0 = ((o.kind >= INTERP_OP_SLL && o.kind <= INTERP_OP_XORI) || o.kind == INTERP_OP_LUI) &&
                           o.pdst == 0 && !(o.flags & INTERP_OPF_WSITE);
        // A load into r0 (which compilers never emit) stops a bare run, whose
        // loads then write their register alone, with no clear of r0 after.
        const bool load_r0 = o.kind >= INTERP_OP_LB && o.kind <= INTERP_OP_LW && o.rt == 0 && !o.unit;
        o.bare = to_r0     ? uint8_t(INTERP_BARE_NOP)
                 : load_r0 ? uint8_t(0)  // kind 0's entries stop
                 : o.kind == INTERP_OP_TERM && (o.word >> 26) == 0x03 ? uint8_t(INTERP_BARE_JAL)
                 : o.kind == INTERP_OP_TERM && interp_op_is_jalr(o.word) ? uint8_t(INTERP_BARE_JALR)
                 : o.unit == INTERP_UNIT_LWL                          ? uint8_t(INTERP_BARE_LWL)
                 : o.unit == INTERP_UNIT_LWR                          ? uint8_t(INTERP_BARE_LWR)
                 : interp_unit_partial_store(o.unit)                   ? uint8_t(INTERP_BARE_SWLR)
                 : o.unit >= INTERP_UNIT_LWC2                         ? uint8_t(INTERP_BARE_GTE_MEMORY)
                 : o.unit == INTERP_UNIT_MFHI || o.unit == INTERP_UNIT_MFLO ? uint8_t(INTERP_BARE_HILO)
                 : o.unit == INTERP_UNIT_MULT || o.unit == INTERP_UNIT_MULTU ? uint8_t(INTERP_BARE_MULT)
                 : o.unit == INTERP_UNIT_DIV || o.unit == INTERP_UNIT_DIVU   ? uint8_t(INTERP_BARE_DIV)
                 : o.unit                                             ? uint8_t(INTERP_BARE_UNIT)
                                                                      : uint8_t(o.kind * 4u + fwd);
        // A linking branch's own entries are INTERP_BARE_PAIR's, a SYSCALL's, BREAK's or
        // coprocessor 0 step's INTERP_BARE_ADDIU_GUARD's: kind 0's stop them.
        if (o.kind == INTERP_OP_BLTZAL || o.kind == INTERP_OP_BGEZAL || o.bare / 4u == INTERP_OP_TERM) o.bare = 0;
        if (o.bare == o.kind * 4u + fwd) {
            const bool move = (o.kind == INTERP_OP_ADDU && (o.rs == 0 || o.rt == 0)) ||
                              (o.kind == INTERP_OP_SUBU && o.rt == 0) || (o.kind == INTERP_OP_ADDIU && o.imm == 0) ||
                              (o.kind == INTERP_OP_OR && (o.rs == 0 || o.rt == 0));
            uint32_t m = 0;
            while (move && interp_bare_move_kind(m) != o.kind) ++m;
            if (move) o.bare = uint8_t(INTERP_BARE_MOVE + 4u * m + fwd);
            // The tracked bare steps take the class from their entry: a step
            // of another (none so far) is left to the lean steps.
            const int c = interp_bare_class(o.kind, move);
            if (c >= 0 && o.pg != c) o.bare = 0;
            if (o.bare && o.kind == INTERP_OP_ADDIU && !move && o.rs == 0) o.bare = INTERP_BARE_CONST;
        }
        if (o.flags & INTERP_OPF_WSITE) {
            const bool live = o.sa & INTERP_WS_LIVE;
            o.bare = uint8_t((o.kind == INTERP_OP_SH  ? INTERP_BARE_WS_STORE
                              : o.kind < INTERP_OP_BEQ ? (live ? INTERP_BARE_WS_LOAD_LIVE : INTERP_BARE_WS_LOAD)
                                                       : (live ? INTERP_BARE_WS_BRANCH_LIVE : INTERP_BARE_WS_BRANCH)) +
                             fwd);
        }
    }
    mark_kinds_dead(b->ops, b->words);
    mark_sw_again(b->ops, b->words);
    mark_mul_chains(b->ops, b->words);
    mark_mul_pairs(b->ops, b->words);
    mark_mul_casts(b->ops, b->words);
    b->stores = b->store_at = 0;
    for (uint32_t i = 0; i < b->words; ++i)
        if (interp_op_stores(b->ops[i])) {
            ++b->stores;
            if (i < 32) b->store_at |= 1u << i;
        }
    b->poll = b->spins = b->polls = b->counts = b->settle_misses = b->settle_skip = b->kept_misses = b->self_fell = 0;
    b->kept_slot = uint8_t(interp_op_slot(b->ops, 5));
    if (b->steps >= 1 && b->words == b->steps + 1u) {
        const InterpOp& t = b->ops[b->steps - 1];
        bool ok = t.kind >= INTERP_OP_BEQ && t.kind <= INTERP_OP_BGEZ && t.imm == b->pc;
        uint16_t load = 0;
        uint32_t loads = 0;
        uint64_t written = 0;  // registers the block's steps write
        uint64_t before = 0, after = 0;  // of them, those written before the first load and at or after it
        bool same = true;      // every load the first one's kind, base and offset
        for (uint32_t i = 0; i < b->words && ok; ++i) {
            const InterpOp& o = b->ops[i];
            const uint8_t k = o.kind;
            // A pass taken at once would skip a rule that reads live state or counts its hits.
            if (k == INTERP_OP_ALU_SITE || ((o.flags & INTERP_OPF_WSITE) && (o.sa & INTERP_WS_LIVE)))
                ok = false;
            if (i + 1 == b->steps) continue;
            if (k >= INTERP_OP_LB && k <= INTERP_OP_LW && i + 1 < b->steps) {
                if (!load) {
                    load = uint16_t(i + 1);
                    before = written;
                }
                const InterpOp& f = b->ops[load - 1];
                same &= k == f.kind && o.rs == f.rs && o.imm == f.imm;
                ++loads;
                written |= uint64_t(1) << o.rt;
                after |= uint64_t(1) << o.rt;
            } else if (k < INTERP_OP_SLL || k > INTERP_OP_LUI) {
                ok = false;
            } else {
                written |= uint64_t(1) << o.pdst;
                if (load) after |= uint64_t(1) << o.pdst;
            }
        }
        const bool self_loop = ok;  // on itself, of register steps and loads
        // Several loads make a poll when each reads the same address, their
        // base register one no step writes.
        if (loads > 1 && (!same || (written >> b->ops[load - 1].rs & 1))) ok = false;
        // The skip reads the load's address from the base at a pass's end: a
        // base moved before the load and back after it is not that address.
        if (loads == 1 && ((before & after) >> b->ops[load - 1].rs & 1)) ok = false;
        if (ok) {
            b->poll = load;
            b->polls = uint8_t(loads);
        }
        // A loop on itself of register steps, loads and stores where a
        // register's only write over a pass is an ADDIU onto itself by a
        // constant, or that ADDIU then an ANDI onto itself with a mask of
        // low bits the constant moves (a narrow counter, C's unsigned short):
        // it moves on every pass, so no pass ends as it began.
        const bool back =
            t.imm == b->pc && ((t.kind >= INTERP_OP_BEQ && t.kind <= INTERP_OP_BGEZ) || t.kind == INTERP_OP_J);
        uint64_t counting = 0, seen = 0, masked = 0;
        uint32_t step[32] = {};
        for (uint32_t i = 0; i < b->words && back; ++i) {
            if (i + 1 == b->steps) continue;
            const InterpOp& o = b->ops[i];
            const uint8_t k = o.kind;
            if (k >= INTERP_OP_SB && k <= INTERP_OP_SW) continue;
            // (A site's rule may write another value.)
            if (k < INTERP_OP_SLL || k > INTERP_OP_LW || k == INTERP_OP_ADDIU_BIAS || k == INTERP_OP_SLTI_SITE ||
                k == INTERP_OP_ALU_SITE || (o.flags & INTERP_OPF_WSITE)) {
                counting = 0;
                break;
            }
            const uint32_t d = k >= INTERP_OP_LB ? o.rt : o.pdst;
            const uint64_t r = uint64_t(1) << d;
            if (k == INTERP_OP_ADDIU && o.rs == o.pdst && o.imm != 0 && !(seen & r)) {
                counting |= r;
                step[d] = o.imm;
            } else if (k == INTERP_OP_ANDI && o.rs == o.pdst && (counting & r) && !(masked & r) &&
                       (o.imm & (o.imm + 1u)) == 0 && (step[d] & o.imm) != 0) {
                // (v + c) & m with m = 2^n - 1 and c's low n bits not all 0
                // differs from v: below m + 1 it moves mod 2^n, above it drops.
                masked |= r;
            } else {
                counting &= ~r;
            }
            seen |= r;
        }
        b->counts = (counting & ~uint64_t(1)) != 0;
        b->spins = self_loop && !b->poll && !b->counts;
    }
    // An interlock's waits from a step on add up to no more than one wait at
    // its first step and, after it, the latency of each command or product
    // issued on the way (each wait ends at the unit's ready cycle, which only
    // those move): the bound takes that where it is the smaller.
    b->cyc_max[b->words] = 0;
    uint32_t each = 0, own = 0, gte = 0, cmds = 0, reads = 0, products = 0;
    for (uint32_t i = b->words; i-- > 0;) {
        const uint8_t k = b->ops[i].kind, u = b->ops[i].unit;
        const uint32_t c = k >= INTERP_OP_LB && k <= INTERP_OP_LW ? 8 : unit_cycles_max(u);
        each += c;
        if (u >= INTERP_UNIT_MFC2 && u <= INTERP_UNIT_SWC2) {
            own += c - INTERP_GTE_WAIT_MAX;
            ++gte;
            cmds += u == INTERP_UNIT_COP2;
        } else if (u == INTERP_UNIT_MFHI || u == INTERP_UNIT_MFLO) {
            own += c - INTERP_MULDIV_WAIT_MAX;
            ++reads;
        } else {
            own += c;
            products += u >= INTERP_UNIT_MULT && u <= INTERP_UNIT_DIVU;
        }
        const uint32_t waits = (gte ? INTERP_GTE_WAIT_MAX * std::min(gte, 1 + cmds) : 0) +
                               (reads ? INTERP_MULDIV_WAIT_MAX * std::min(reads, 1 + products) : 0);
        b->cyc_max[i] = uint16_t(std::min(each, own + waits));
    }
    const uint64_t m = ((uint64_t(1) << b->words) - 1) << ((up >> 2) & 31);
    b->exec_at[0] = up >> 7;
    b->exec_mask[0] = uint32_t(m);
    b->exec_mask[1] = uint32_t(m >> 32);
    b->exec_at[1] = b->exec_mask[1] ? b->exec_at[0] + 1 : b->exec_at[0];
}

void build(InterpBlock* b, uint32_t pc, uint32_t phys, const uint8_t* ram) {
    ++g_interp_block_stats.builds;
    ++g_interp_block_builds;
    interp_legs_moved();
    const uint32_t up = pc & 0x1FFFFFFF;
    b->pc = pc;
    b->phys = phys;
    b->steps = 0;
    b->words = 1;
    b->tags_gen = 0;
    b->miss_gen = 0;
    b->tag_lines = 0;
    b->tag_after_ok = 0;
    b->tags_aside.lines = 0;
    b->chain_ok = 0;
    b->miss_ok = 0;
    b->memo = InterpCreditMemo{};
    static_cast<InterpCreditMemo&>(b->miss) = InterpCreditMemo{};
    b->miss.start_none = 0;
    interp_miss_rec_begin(b->miss);
    b->dev_seen = 0;
    b->back_from = nullptr;
    b->back_rec = nullptr;
    if (g_interp_memo_spares)
        for (InterpCreditMemo& m : g_interp_memo_spares[b - g_interp_block_table]) m.valid = 0, m.gen = 0;
    b->word[0] = ram_word(ram, phys);
    for (uint32_t i = 0; i < INTERP_BLOCK_MAX_STEPS; ++i) {
        const uint32_t a = up + 4 * i;
        // Steps go on into the next page only where the run loop would take
        // that page too (dirty); a loop split at a page's end would
        // otherwise pay a block transfer each pass.
        if (i > 0 && (a & 0xFFF) == 0 && (phys + 4 * i >= g_psx_ram_size || !dirty_ram_is_dirty(a))) break;
        // The run loop replaces two words when it fetches them there.
        if ((a & ~8u) == k_game_spin_check_phys) break;
        const uint32_t w = ram_word(ram, phys + 4 * i);
        const uint8_t kind = classify(w);
        if (kind == k_refuse) break;
        if (is_transfer_kind(kind) || (kind == INTERP_OP_TERM && is_control_transfer(w))) {
            if (a + 4 >= g_psx_ram_size) break;
            const uint32_t sw = ram_word(ram, phys + 4 * i + 4);
            if (is_control_transfer(sw)) break;
            b->word[i] = w;
            b->ops[i] = decode(pc + 4 * i, w, kind);
            b->word[i + 1] = sw;
            b->ops[i + 1] = decode_slot(pc + 4 * i + 4, sw);
            b->steps = uint16_t(i + 1);
            b->words = uint16_t(i + 2);
            mark_sites(b, up);
            note_exec_bits(b, up, false);
            return;
        }
        b->word[i] = w;
        b->ops[i] = decode(pc + 4 * i, w, kind);
        b->steps = b->words = uint16_t(i + 1);
        if (kind == INTERP_OP_TERM) break;
    }
    // Cut at the bound, a block ends on its last plain step: its memo then
    // covers it whole, falling into the next, and the unit steps after that
    // one begin the next block.
    const bool bound = b->steps == INTERP_BLOCK_MAX_STEPS;
    if (bound) {
        uint16_t k = b->steps;
        while (k > 1 && b->ops[k - 1].kind == INTERP_OP_GENERIC && b->ops[k - 1].unit != INTERP_UNIT_NONE) --k;
        if (b->ops[k - 1].kind != INTERP_OP_GENERIC) b->steps = b->words = k;
    }
    mark_sites(b, up);
    note_exec_bits(b, up, bound);
}

void mark_site_granule(uint32_t phys, void* ctx) {
    if (phys >= 0x800000u) return;
    const uint32_t g = phys >> k_site_granule_shift;
    static_cast<uint32_t*>(ctx)[g >> 5] |= 1u << (g & 31);
}

// What the legs after leg l of a ring of n make of the registers (from
// the next leg on, l's own steps of the next lap last), by place along them (each step one,
// each leg's end one after its steps): where each is first written again
// before any step reads its kind (over; a dead entry's write, which leaves
// its kind to another, counts as a read), where any step first writes it,
// and the places a run may stop at (a load or store, a leg's end).
struct RingDeadOver {
    uint32_t over = 0;
    uint16_t at[32], first[32];
    uint8_t leg[32], step[32];
    uint64_t stops[5] = {};
};
// The register a step of a ring's leg writes, or 32: none.
uint32_t ring_dest(const InterpOp& x) {
    if (bare_register_step(x)) return x.pdst;
    if (x.kind >= INTERP_OP_LB && x.kind <= INTERP_OP_LW && x.rt != 0) return x.rt;
    return 32;
}
bool bare_dead(const InterpOp& x) { return x.bare >= INTERP_BARE_DEAD && x.bare < INTERP_BARE_DEAD_END; }
// The registers a dead step's value reads (its kind reads none).
uint32_t dead_sources(const InterpOp& x) {
    if (x.kind <= INTERP_OP_SRA) return 1u << x.rt;
    if (x.kind == INTERP_OP_ANDI) return 1u << x.rs;
    return 1u << x.rs | 1u << x.rt;
}
void ring_dead_over(const InterpOp* const* ops, const uint8_t* words, uint32_t n, uint32_t l, RingDeadOver& x) {
    uint32_t read = 0, written = 0;
    std::fill(x.first, x.first + 32, uint16_t(0xFFFF));
    uint32_t at = 0;
    const auto stop_at = [&](uint32_t p) { x.stops[p >> 6] |= uint64_t(1) << (p & 63); };
    for (uint32_t m = (l + 1) % n, j = 0; j < n && at < 300; m = (m + 1) % n, ++j) {
        for (uint32_t i = 0; i < words[m]; ++i, ++at) {
            const InterpOp& o = ops[m][i];
            if (o.bare == INTERP_BARE_NOP) continue;
            if (o.flags & INTERP_OPF_WSITE) return;
            const bool reg = bare_register_step(o);
            if (reg && bare_dead(o)) {
                if (!(x.over >> o.pdst & 1u)) read |= 1u << o.pdst;
            } else if (reg) {
                if (o.pg != INTERP_PG_PLAIN && o.kind != INTERP_OP_LUI) {
                    if (!(x.over >> o.rs & 1u)) read |= 1u << o.rs;
                    if (o.kind <= INTERP_OP_SLTU && !(x.over >> o.rt & 1u)) read |= 1u << o.rt;
                }
            } else if (o.kind >= INTERP_OP_SB && o.kind <= INTERP_OP_SW) {
                if (!(x.over >> o.rt & 1u)) read |= 1u << o.rt;
                stop_at(at);
                continue;
            } else if ((o.kind >= INTERP_OP_BEQ && o.kind <= INTERP_OP_BGEZ) || o.kind == INTERP_OP_J) {
                continue;
            } else if (o.kind >= INTERP_OP_LB && o.kind <= INTERP_OP_LW) {
                stop_at(at);
            } else {
                return;
            }
            const uint32_t d = ring_dest(o);
            if (d == 0 || d == 32) continue;
            if (!(written >> d & 1u)) x.first[d] = uint16_t(at);
            written |= 1u << d;
            if (bare_dead(o) || ((read | x.over) >> d & 1u)) continue;
            x.over |= 1u << d;
            x.at[d] = uint16_t(at);
            x.leg[d] = uint8_t(m);
            x.step[d] = uint8_t(i);
        }
        stop_at(at++);
    }
}
// A copy of a register by an ADDU or an OR with r0, from the registers.
bool ring_dead_copy(const InterpOp& o) {
    return o.pdst != 0 && ((o.kind == INTERP_OP_ADDU && o.bare == INTERP_BARE_MOVE) ||
                           (o.kind == INTERP_OP_OR && o.bare == INTERP_BARE_MOVE + 12u));
}
// A step of a kind with dead entries that ring_dead_steps may take dead.
bool ring_dead_kind(const InterpOp& o) {
    uint32_t m = 0;
    while (m < 7 && interp_bare_dead_kind(m) != o.kind) ++m;
    return (m < 7 && o.bare / 4u == o.kind && o.bare < INTERP_BARE_NOP && o.pdst != 0) || ring_dead_copy(o);
}
// Whether a leg's last steps, back to one that may stop the run, hold such
// a step: a leg with none has none dead whatever the later legs overwrite
// (their search, ring_dead_over, goes unasked).
bool ring_dead_tail(const InterpOp* ops, uint32_t words) {
    for (uint32_t i = words; i-- > 0;) {
        const InterpOp& o = ops[i];
        if (o.bare == INTERP_BARE_NOP) continue;
        if ((o.kind >= INTERP_OP_BEQ && o.kind <= INTERP_OP_BGEZ) || o.kind == INTERP_OP_J) continue;
        if (!bare_register_step(o)) return false;
        if (!bare_dead(o) && ring_dead_kind(o)) return true;
    }
    return false;
}
// Leg l's steps dead past its end: from its last back to the last step that
// may stop the run or reads a shadow, each of the kinds with dead entries
// whose register's kind nothing after it reads (the later legs' over, else
// every register's is read). A stop makes their kinds again from the values
// as they stand (interp_ring_dead): each step's sources then hold what
// they held at it, and no other step writes its register after it.
// Copies only where asked (ring_dead_far's): elsewhere their replays at the
// stops cost more than they save.
uint64_t ring_dead_steps(const InterpOp* ops, uint32_t words, uint32_t over, bool copies = false) {
    uint32_t live = ~over;
    uint64_t dead = 0;
    uint32_t i = words;
    while (i-- > 0) {
        const InterpOp& o = ops[i];
        if (o.bare == INTERP_BARE_NOP) continue;
        if ((o.kind >= INTERP_OP_BEQ && o.kind <= INTERP_OP_BGEZ) || o.kind == INTERP_OP_J) continue;
        if (!bare_register_step(o)) break;
        // (Its kind another's to write, it reads none.)
        if (bare_dead(o)) continue;
        const uint32_t d = o.pdst;
        if (ring_dead_kind(o) && (copies || !ring_dead_copy(o)) && !(live >> d & 1u)) {
            dead |= uint64_t(1) << i;
            continue;
        }
        live &= ~(1u << d);
        if (o.pg != INTERP_PG_PLAIN && o.kind != INTERP_OP_LUI) {
            live |= 1u << o.rs;
            if (o.kind <= INTERP_OP_SLTU) live |= 1u << o.rt;
        }
    }
    for (uint64_t s = dead; s; s &= s - 1) {
        const uint32_t j = uint32_t(__builtin_ctzll(s));
        const InterpOp& o = ops[j];
        for (uint32_t k = j + 1; k < words; ++k)
            if (ring_dest(ops[k]) == o.pdst && !(dead >> k & 1u)) return 0;
        for (uint32_t src = dead_sources(o); src; src &= src - 1) {
            const uint32_t q = uint32_t(__builtin_ctz(src));
            if (q == 0) continue;
            int w = -1;
            for (uint32_t k = 0; k < j; ++k)
                if (ring_dest(ops[k]) == q) w = int(k);
            if (w >= 0 && (dead >> w & 1u)) continue;
            if (w >= 0 && bare_dead(ops[w])) return 0;
            for (uint32_t k = j; k < words; ++k)
                if (ring_dest(ops[k]) == q) return 0;
        }
    }
    return dead;
}

// The last step before leg l's step i (back through the legs before it,
// then round the ring from its last: wrapped, one a run that begins at the
// first runs only a lap on) that writes r, or null (also where a step
// between may write registers no such search sees).
const InterpOp* ring_writer_before(const InterpOp* const* ops, const uint8_t* words, uint32_t n, uint32_t l, uint32_t i,
                                   uint32_t r, uint32_t& leg, uint32_t& at, bool& wrapped) {
    wrapped = false;
    for (uint32_t j = 0, m = l; j <= n; ++j, m = m ? m - 1 : n - 1) {
        if (j && m == n - 1) wrapped = true;
        const uint32_t from = j == 0 ? i : words[m], to = j == n ? i + 1 : 0;
        for (uint32_t k = from; k-- > to;) {
            const InterpOp& o = ops[m][k];
            if (o.bare == INTERP_BARE_NOP) continue;
            if (o.flags & INTERP_OPF_WSITE) return nullptr;
            const bool known = bare_register_step(o) || (o.kind >= INTERP_OP_LB && o.kind <= INTERP_OP_SW) ||
                               (o.kind >= INTERP_OP_BEQ && o.kind <= INTERP_OP_BGEZ) || o.kind == INTERP_OP_J;
            if (!known) return nullptr;
            if (ring_dest(o) == r) {
                leg = m, at = k;
                return &o;
            }
        }
    }
    return nullptr;
}
// Leg l's dead steps where a copy's register d only the leg's own copy
// writes again (on the next lap, own: such registers): the later legs'
// stops before the others' writes make them all again, those after make
// d's alone, from the step the copy copies written into d. Its sources
// hold their values then, or one is its sum's other part, the copy's value
// less a register no step writes, its kind that of a plain result (or an
// XORI of one) the run made before.
bool ring_dead_far(const InterpOp* const* ops, const uint8_t* words, uint32_t n, uint32_t l, const RingDeadOver& x,
                   uint32_t own, InterpRingDead& out) {
    const uint64_t steps = ring_dead_steps(ops[l], words[l], x.over, true);
    if (!steps) return false;
    uint32_t src = 0, dst = 0;
    for (uint64_t s = steps; s; s &= s - 1) {
        const InterpOp& o = ops[l][__builtin_ctzll(s)];
        src |= dead_sources(o);
        dst |= 1u << o.pdst;
    }
    if ((dst & ~x.over) || __builtin_popcount(dst & own) != 1) return false;
    const uint32_t d = uint32_t(__builtin_ctz(dst & own));
    uint32_t c = 64;
    for (uint64_t s = steps; s; s &= s - 1)
        if (ops[l][__builtin_ctzll(s)].pdst == d) c = uint32_t(__builtin_ctzll(s));
    const InterpOp& cp = ops[l][c];
    if (!ring_dead_copy(cp) || x.step[d] != c) return false;
    const uint32_t cs = cp.rs ? cp.rs : cp.rt;
    if (cs == d) return false;
    int i = -1;
    for (uint32_t k = 0; k < c; ++k)
        if (ring_dest(ops[l][k]) == cs) i = int(k);
    if (i < 0 || !(steps >> i & 1u) || ring_dead_copy(ops[l][i])) return false;
    const InterpOp& sum = ops[l][i];
    // The others as ring_dead_steps' own: no stop between their writes, their sources whole until the first.
    const uint32_t rest = dst & ~own;
    if (!rest) return false;
    uint32_t p = 0xFFFF, q = 0, r = 0;
    for (uint32_t m = rest; m; m &= m - 1) {
        const uint32_t e = uint32_t(__builtin_ctz(m));
        if (x.at[e] < p) p = x.at[e], r = e;
        q = std::max<uint32_t>(q, x.at[e]);
    }
    if (q >= x.at[d]) return false;
    for (uint32_t k = p + 1; k <= q; ++k)
        if (x.stops[k >> 6] >> (k & 63) & 1u) return false;
    for (uint32_t m = src & ~1u; m; m &= m - 1)
        if (x.first[__builtin_ctz(m)] < p) return false;
    // The sum's sources from then to d's write.
    const auto kept = [&](uint32_t s) {
        if (s == 0) return true;
        if (x.first[s] < x.at[d]) return false;
        for (uint32_t k = uint32_t(i) + 1; k < words[l]; ++k)
            if (ring_dest(ops[l][k]) == s) return false;
        return true;
    };
    InterpRingDead e{steps, x.leg[r], x.step[r], uint8_t(c), uint8_t(i), uint8_t(c), 32, 32, 0, 0, {32, 32}};
    const uint32_t a = sum.kind <= INTERP_OP_SRA ? 0u : sum.rs, b = sum.kind == INTERP_OP_ANDI ? 0u : sum.rt;
    if (!(kept(a) && kept(b))) {
        if (sum.kind != INTERP_OP_ADDU || kept(a) == kept(b)) return false;
        const uint32_t s = kept(a) ? b : a;
        uint32_t wl = 0, wa = 0;
        bool wrapped = false;
        const InterpOp* w = ring_writer_before(ops, words, n, l, uint32_t(i), s, wl, wa, wrapped);
        if (!w || (wl == l && (steps >> wa & 1u)) || !bare_register_step(*w)) return false;
        e.src = uint8_t(s);
        e.inv = uint8_t(kept(a) ? a : b);
        // A writer a run from the first leg meets only a lap on: the run's
        // first values must then be of the kinds it leaves (ring_dead_mark).
        if (wrapped) e.ent[0] = uint8_t(s);
        if (w->pg != INTERP_PG_PLAIN) {
            if (w->kind != INTERP_OP_XORI || interp_bare_moved(w->bare)) return false;
            const InterpOp* w2 = ring_writer_before(ops, words, n, wl, wa, w->rs, wl, wa, wrapped);
            if (!w2 || !bare_register_step(*w2) || w2->pg != INTERP_PG_PLAIN) return false;
            if (wrapped) e.ent[1] = uint8_t(w->rs);
            e.src_kind = 1;
            e.imm = uint16_t(w->imm);
        }
    }
    out = e;
    return true;
}

}  // namespace

extern "C" {

void interp_block_cache_set_enabled(int on) { g_interp_block_cache_on = on ? 1 : 0; }
int interp_block_cache_enabled(void) { return g_interp_block_cache_on; }

void interp_ring_dead(const InterpOp* const* ops, const uint8_t* words, uint32_t n, InterpRingDead* out) {
    uint32_t until[32];
    for (uint32_t l = 0; l < n; ++l) {
        out[l] = InterpRingDead{};
        if (n < 2 || !ring_dead_tail(ops[l], words[l])) continue;
        RingDeadOver x;
        ring_dead_over(ops, words, n, l, x);
        uint32_t own = 0;
        for (uint32_t m = x.over; m; m &= m - 1)
            if (x.leg[__builtin_ctz(m)] == l) own |= 1u << __builtin_ctz(m);
        if (!(x.over & ~own)) continue;
        const uint64_t steps = ring_dead_steps(ops[l], words[l], x.over & ~own);
        if (!steps) {
            if (own && ring_dead_far(ops, words, n, l, x, own, out[l])) until[l] = l;
            continue;
        }
        uint32_t src = 0, dst = 0;
        for (uint64_t s = steps; s; s &= s - 1) {
            const InterpOp& o = ops[l][__builtin_ctzll(s)];
            src |= dead_sources(o);
            dst |= 1u << o.pdst;
        }
        if (dst & ~x.over) continue;
        // A stop before the first of their registers' later writes makes
        // the kinds again, none after it: the rest follow with no stop
        // between, and the sources hold their values until the first.
        uint32_t p = 0xFFFF, q = 0, r = 0;
        for (uint32_t m = dst; m; m &= m - 1) {
            const uint32_t d = uint32_t(__builtin_ctz(m));
            if (x.at[d] < p) p = x.at[d], r = d;
            q = std::max<uint32_t>(q, x.at[d]);
        }
        bool ok = true;
        for (uint32_t k = p + 1; k <= q && ok; ++k) ok = !(x.stops[k >> 6] >> (k & 63) & 1u);
        for (uint32_t m = src & ~1u; m && ok; m &= m - 1) ok = x.first[__builtin_ctz(m)] >= p;
        if (!ok) {
            if (own && ring_dead_far(ops, words, n, l, x, own, out[l])) until[l] = l;
            continue;
        }
        out[l] = InterpRingDead{steps, x.leg[r], x.step[r], 0xFF, 0, 0, 32, 32, 0, 0, {32, 32}};
        until[l] = x.leg[r];
    }
    // The legs a stop past leg l's end until its registers' write meets hold
    // no such steps of their own (each stop makes one leg's kinds again).
    const auto within = [&](uint32_t l, uint32_t m) {
        for (uint32_t k = (l + 1) % n; k != l; k = (k + 1) % n) {
            if (k == m) return true;
            if (k == until[l]) break;
        }
        return false;
    };
    bool drop[32] = {};
    for (uint32_t l = 0; l < n; ++l)
        for (uint32_t m = 0; m < n && out[l].steps; ++m)
            if (m != l && out[m].steps && (within(l, m) || within(m, l))) drop[l] = true;
    for (uint32_t l = 0; l < n; ++l)
        if (drop[l]) out[l] = InterpRingDead{};
}

void interp_block_sites_sync(void) {
    const bool tables = g_psx_ws_site_gen != g_interp_site_gen_seen;
    g_interp_site_gen_seen = g_psx_ws_site_gen;
    g_interp_site_code_seen = g_dirty_ram_code_gen;
    const uint32_t was_auto = g_interp_site_auto;
    g_interp_site_auto = psx_ws_auto_cull_on() || psx_ws_auto_backdrop_on();
    bool fresh = false;  // blocks decoded without the bitmap went by every range holding a site
    bool zeroed = false;  // both bitmaps just set up, all clear
    if (!s_sites.bits) {
        s_sites.bits = s_sites.storage;
        s_sites.bits_old = s_sites.bits + k_site_bitmap_words;
        fresh = s_sites.any;
        zeroed = true;
    }
    uint32_t* const old_bits = s_sites.bits_old;
    const bool old_any = s_sites.any;
    if (tables) {
        if (!zeroed) {
            std::memcpy(old_bits, s_sites.bits, k_site_bitmap_words * sizeof(uint32_t));
            std::memset(s_sites.bits, 0, k_site_bitmap_words * sizeof(uint32_t));
        }
        psx_ws_interp_site_addresses(mark_site_granule, s_sites.bits);
        s_sites.any = false;
        for (uint32_t k = 0; k < k_site_bitmap_words && !s_sites.any; ++k) s_sites.any = s_sites.bits[k] != 0;
    }
    if (!g_interp_block_table) return;
    // A block is decoded again when a site appeared or left in its range, or
    // when an automatic verdict it rests on may have moved.
    const bool all = (tables && (was_auto || g_interp_site_auto)) || fresh;
    for (uint32_t i = 0; i < INTERP_BLOCK_TABLE_SIZE; ++i) {
        InterpBlock& b = g_interp_block_table[i];
        if (!b.pc) continue;
        const uint32_t up = b.pc & 0x1FFFFFFF;
        bool drop = all || b.site_auto;
        if (!drop && tables)
            drop = (old_any && range_marked(old_bits, up, b.words)) ||
                   (s_sites.any && range_marked(s_sites.bits, up, b.words));
        if (drop) {
            b.pc = 0;
            b.chain_ok = 0;
            interp_legs_moved();
        }
    }
}

InterpBlock* interp_block_lookup(uint32_t pc) {
    interp_block_sites_check();
    if (!g_interp_block_table) [[unlikely]] {
        // The spares go with the table: a block is looked up only where both stand.
        if (!g_interp_memo_spares)
            g_interp_memo_spares = static_cast<InterpCreditMemo(*)[INTERP_MEMO_SPARES]>(
                std::calloc(INTERP_BLOCK_TABLE_SIZE, sizeof(*g_interp_memo_spares)));
        if (!g_interp_memo_spares) return nullptr;
        g_interp_block_table = static_cast<InterpBlock*>(std::calloc(INTERP_BLOCK_TABLE_SIZE, sizeof(InterpBlock)));
        if (!g_interp_block_table) return nullptr;
    }
    const uint8_t* ram = interp_ram();
    const uint32_t phys = pc & 0x1FFFFFFF & g_psx_ram_mask;
    InterpBlock* b = &g_interp_block_table[(pc >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    if (b->pc == pc && b->phys == phys) {
        if (std::memcmp(ram + phys, b->word, 4u * b->words) == 0) [[likely]] {
            if (!b->steps) return nullptr;
            ++g_interp_block_stats.entries;
            return b;
        }
        ++g_interp_block_stats.stale;
    }
    build(b, pc, phys, ram);
    if (!b->steps) return nullptr;
    ++g_interp_block_stats.entries;
    return b;
}

void interp_block_forget_page_spans(void) {
    if (!g_interp_block_table) return;
    for (uint32_t i = 0; i < INTERP_BLOCK_TABLE_SIZE; ++i) {
        InterpBlock& b = g_interp_block_table[i];
        if (!b.pc || ((b.pc & 0xFFFu) + 4u * b.steps) <= 0x1000u) continue;
        b.pc = 0;
        b.chain_ok = 0;
        b.memo = InterpCreditMemo{};
        interp_legs_moved();
    }
}

void interp_block_power_on_reset(void) {
    interp_legs_moved();
    // Every slot as the table was made: a transfer's tests may read a slot
    // before its block is decoded (its recordings, kept aside or not), and
    // what the programs before left there moves the next one's run. Only a
    // decode writes a slot of no words or its spares, so those are as made.
    if (g_interp_block_table)
        for (uint32_t i = 0; i < INTERP_BLOCK_TABLE_SIZE; ++i) {
            if (g_interp_block_table[i].words == 0) continue;
            std::memset(static_cast<void*>(&g_interp_block_table[i]), 0, sizeof(InterpBlock));
            if (g_interp_memo_spares)
                std::memset(static_cast<void*>(g_interp_memo_spares[i]), 0, sizeof(*g_interp_memo_spares));
        }
    g_interp_block_stats = {};
    g_interp_site_gen_seen = ~0u;
}

}  // extern "C"
