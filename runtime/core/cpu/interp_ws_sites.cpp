// Widescreen site verdicts the executor computes from the guest code around an
// instruction: screen-cull windows and backdrop-scroll sites. Verdicts are
// cached per pc, instruction word and code generation. And the sites a
// decoded block runs inline: their rule found at decode, primed with the
// margin before a bare run and applied live elsewhere.
#include <cstring>

#include "runtime/core/memory/coherence.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/interp_internal.h"
#include "runtime/core/cpu/interp_step.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/memory_direct.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_sites.h"

namespace {

constexpr uint32_t k_cache_size = 8192;

struct BoolCache {
    uint32_t pc, gen, word;
    uint8_t verdict;
    bool used;
};
struct KindCache {
    uint32_t pc, gen, word;
    uint8_t kind;
    int16_t magnitude;
    bool used;
};

BoolCache s_bltz_cache[k_cache_size];
BoolCache s_cull_cache[k_cache_size];
KindCache s_bd_cache[k_cache_size];

uint32_t s_cull_words[256];
uint32_t s_bd_words[257];
int s_bd_n = 0;

inline uint32_t ram_word(uint32_t phys) {
    uint32_t w;
    std::memcpy(&w, memory_get_ram_ptr() + (phys & ~3u), 4);
    return w;
}

// Copies the words of [max(0, phys - 512), min(RAM, phys + after)) into out.
int fill_window(uint32_t phys, uint32_t after, uint32_t* out, int cap, int* index) {
    uint32_t start = phys >= 512 ? (phys - 512) & ~3u : 0;
    uint32_t end = phys + after < g_psx_ram_size ? phys + after : g_psx_ram_size;
    int n = 0;
    for (uint32_t a = start; a + 4 <= end && n < cap; a += 4) out[n++] = ram_word(a);
    *index = int((phys - start) / 4);
    return n;
}

inline uint32_t op_of(uint32_t w) { return w >> 26; }
inline uint32_t rs_of(uint32_t w) { return (w >> 21) & 31; }
inline uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }
inline uint32_t rd_of(uint32_t w) { return (w >> 11) & 31; }
inline uint32_t fn_of(uint32_t w) { return w & 63; }
inline int32_t simm(uint32_t w) { return int16_t(w & 0xFFFF); }

inline bool is_special(uint32_t w, uint32_t f) { return op_of(w) == 0 && fn_of(w) == f; }
inline bool is_jal_or_jalr(uint32_t w) { return op_of(w) == 3 || is_special(w, 9); }
inline bool is_cond_branch(uint32_t w) { uint32_t op = op_of(w); return op == 1 || (op >= 4 && op <= 7); }
inline bool is_transfer(uint32_t w) { return is_cond_branch(w) || op_of(w) == 2 || is_jal_or_jalr(w) || is_special(w, 8); }

bool writes(uint32_t w, uint32_t r) {
    if (r == 0) return false;
    uint32_t op = op_of(w);
    if (op >= 0x08 && op <= 0x0F) return rt_of(w) == r;
    if (op >= 0x20 && op <= 0x26) return rt_of(w) == r;
    if ((op == 0x10 || op == 0x12) && (rs_of(w) == 0 || rs_of(w) == 2)) return rt_of(w) == r;
    if (op == 3) return r == 31;
    if (op == 0) {
        uint32_t f = fn_of(w);
        if (f <= 7 || f == 9 || f == 0x10 || f == 0x12 || (f >= 0x20 && f <= 0x2B)) return rd_of(w) == r;
    }
    return false;
}

// Backward scan for the last writer of r before index i; joins after a J's
// delay slot follow the single branch that lands there. budget pays for joins.
int find_writer(int i, int lowest, uint32_t r, int* budget) {
    int j = i - 1;
    for (;;) {
        if (j < lowest || j >= s_bd_n) return -1;
        if (j >= 1 && op_of(s_bd_words[j - 1]) == 2) {
            int point = j + 1;
            if (point - 3 < lowest) return -1;
            int found = -1, count = 0;
            for (int q = point - 3; q >= lowest; --q)
                if (is_cond_branch(s_bd_words[q]) && q + 1 + simm(s_bd_words[q]) == point) {
                    found = q;
                    ++count;
                }
            if (count != 1 || --*budget <= 0) return -1;
            j = found + 1;
            continue;
        }
        uint32_t w = s_bd_words[j];
        if (writes(w, r)) return j;
        if (is_jal_or_jalr(w) && !(r >= 16 && r <= 23)) return -1;
        --j;
    }
}

struct Site {
    uint32_t phys;
    uint8_t kind;
    int16_t magnitude;
};

void add_site(Site* list, int* n, uint32_t phys, uint8_t kind, int32_t magnitude) {
    for (int i = 0; i < *n; ++i)
        if (list[i].phys == phys) return;
    if (*n >= 32) return;
    list[(*n)++] = {phys, kind, int16_t(magnitude)};
}

// From the MULT at index k: the quotient (its high word shifted right by 5) and the two
// instructions that add different offsets to it; true when that pair of sites was found.
bool scan_after_mult(int k, uint32_t start, Site* list, int* nsites) {
    int n = s_bd_n, tracked = -1, sra = -1;
    uint32_t S = 0;
    for (int j = k + 1; j <= k + 16 && j < n; ++j) {
        uint32_t w = s_bd_words[j];
        if (is_transfer(w)) return false;
        if (is_special(w, 0x10)) tracked = int(rd_of(w));
        else if (is_special(w, 3) && tracked >= 0 && rt_of(w) == uint32_t(tracked) && ((w >> 6) & 31) == 5) {
            S = rd_of(w);
            sra = j;
            break;
        }
    }
    if (sra < 0) return false;
    int T = -1, A1 = -1, A2 = -1;
    int32_t a = 0, b = 0;
    bool F1 = false, F2 = false;
    int end = sra + 9 < n ? sra + 9 : n;
    for (int j = sra + 1; j < end && !(F1 && F2); ++j) {
        uint32_t w = s_bd_words[j];
        uint32_t op = op_of(w);
        if (op == 2) {
            if (j + 2 < end) end = j + 2;
            continue;
        }
        if (op == 3 || is_cond_branch(w) || is_special(w, 8) || is_special(w, 9)) break;
        bool addu = is_special(w, 0x21), orr = is_special(w, 0x25);
        if ((addu || orr) && ((rs_of(w) == S && rt_of(w) == 0) || (rt_of(w) == S && rs_of(w) == 0))) {
            uint32_t rd = rd_of(w);
            if (rd == S) break;
            if (F1) {
                if (int(rd) != T) {
                    F2 = true;
                    A2 = j;
                    b = 0;
                }
                continue;
            }
            if (n - j >= 7) {
                uint32_t sll = (S << 16) | (S << 11) | (16u << 6);
                uint32_t bgez = (1u << 26) | (S << 21) | (1u << 16) | 3u;
                uint32_t addiu = s_bd_words[j + 3];
                bool addiu_ok = op_of(addiu) == 9 && rt_of(addiu) == S && rs_of(addiu) == rd;
                if (s_bd_words[j + 1] == sll && s_bd_words[j + 2] == bgez && addiu_ok &&
                    s_bd_words[j + 4] == ((rd << 11) | 0x21u) && s_bd_words[j + 5] == addiu) {
                    int new_end = j + 14 < n ? j + 14 : n;
                    end = new_end;
                    j += 5;  // the loop's ++j continues at j + 6
                    continue;
                }
            }
            F1 = true;
            A1 = j;
            a = 0;
            T = int(rd);
            continue;
        }
        if ((addu && rs_of(w) && rt_of(w) && (rs_of(w) == S || rt_of(w) == S)) ||
            (is_special(w, 0x23) && (rs_of(w) == S || rt_of(w) == S))) {
            if (F1 || F2) break;
            S = rd_of(w);
            continue;
        }
        if ((op == 8 || op == 9) && rs_of(w) == S && !(F1 && int(rt_of(w)) == T)) {
            if (!F1) {
                if (rt_of(w) == S) return false;
                F1 = true;
                A1 = j;
                a = simm(w);
                T = int(rt_of(w));
            } else {
                F2 = true;
                A2 = j;
                b = simm(w);
            }
            continue;
        }
        bool hits = false;
        if (op == 0) hits = rd_of(w) == S || int(rd_of(w)) == T;
        else if (op >= 8 && op <= 0x0F) hits = rt_of(w) == S || int(rt_of(w)) == T;
        if (hits) break;
    }
    if (!(F1 && F2) || a == b) return false;
    int32_t mag = a > b ? a - b : b - a;
    add_site(list, nsites, start + 4 * uint32_t(A1), b > a ? 1 : 2, mag);
    add_site(list, nsites, start + 4 * uint32_t(A2), b > a ? 2 : 1, mag);
    return true;
}

}  // namespace

extern "C" {

int psx_ws_bd_constant(int i, int lowest, uint32_t r, int depth, int32_t* out) {
    if (r == 0) {
        if (out) *out = 0;
        return 1;
    }
    if (depth <= 0) return 0;
    int budget = depth;
    int j = find_writer(i, lowest, r, &budget);
    if (j < 0) return 0;
    uint32_t w = s_bd_words[j];
    uint32_t op = op_of(w);
    int32_t v;
    if (op == 0x0F) {
        if (out) *out = int32_t(uint32_t(w & 0xFFFF) << 16);
        return 1;
    }
    if (op == 0x0D || op == 0x09) {
        if (!psx_ws_bd_constant(j, lowest, rs_of(w), budget - 1, &v)) return 0;
        if (out) *out = op == 0x0D ? int32_t(uint32_t(v) | (w & 0xFFFF)) : int32_t(uint32_t(v) + uint32_t(simm(w)));
        return 1;
    }
    if ((is_special(w, 0x21) || is_special(w, 0x25)) && (rs_of(w) == 0 || rt_of(w) == 0))
        return psx_ws_bd_constant(j, lowest, rs_of(w) ? rs_of(w) : rt_of(w), budget - 1, out);
    return 0;
}

int psx_ws_bd_camera(int i, int lowest, uint32_t r, int budget) {
    if (r == 0 || budget <= 0) return 0;
    int j = find_writer(i, lowest, r, &budget);
    if (j < 0 || --budget < 0) return 0;
    uint32_t w = s_bd_words[j];
    uint32_t op = op_of(w);
    if (op == 0x21 || op == 0x25) {
        int32_t base;
        return psx_ws_bd_constant(j, lowest, rs_of(w), 4, &base) && uint32_t(base) + uint32_t(simm(w)) == 0x1F800176u;
    }
    if (op == 0x08 || op == 0x09) return psx_ws_bd_camera(j, lowest, rs_of(w), budget);
    if (is_special(w, 0x21))
        return psx_ws_bd_camera(j, lowest, rs_of(w), budget) || psx_ws_bd_camera(j, lowest, rt_of(w), budget);
    if (is_special(w, 0x23)) return psx_ws_bd_camera(j, lowest, rs_of(w), budget);
    if (is_special(w, 0x25) && (rs_of(w) == 0 || rt_of(w) == 0))
        return psx_ws_bd_camera(j, lowest, rs_of(w) ? rs_of(w) : rt_of(w), budget);
    return 0;
}

int ws_cull_site(uint32_t pc) {
    uint32_t phys = pc & 0x1FFFFFFF;
    if (phys >= g_psx_ram_size) return 0;
    uint32_t word = ram_word(phys);
    BoolCache& c = s_cull_cache[(pc >> 2) % k_cache_size];
    if (c.used && c.pc == pc && c.gen == g_dirty_ram_code_gen && c.word == word) return c.verdict;
    int idx;
    int n = fill_window(phys, 512, s_cull_words, 256, &idx);
    c = {pc, g_dirty_ram_code_gen, word, uint8_t(psx_ws_func_has_screen_cull(s_cull_words, n) ? 1 : 0), true};
    return c.verdict;
}

int ws_cull_bltz_site(uint32_t pc) {
    uint32_t phys = pc & 0x1FFFFFFF;
    if (phys >= g_psx_ram_size) return 0;
    uint32_t word = ram_word(phys);
    BoolCache& c = s_bltz_cache[(pc >> 2) % k_cache_size];
    if (c.used && c.pc == pc && c.gen == g_dirty_ram_code_gen && c.word == word) return c.verdict;
    int idx;
    int n = fill_window(phys, 512, s_cull_words, 256, &idx);
    bool v = psx_ws_func_has_screen_cull(s_cull_words, n) && psx_ws_cull_bltz_at(s_cull_words, n, idx);
    c = {pc, g_dirty_ram_code_gen, word, uint8_t(v ? 1 : 0), true};
    return c.verdict;
}

}  // extern "C"

int interp_backdrop_site_kind(uint32_t pc, int16_t* magnitude) {
    uint32_t phys = pc & 0x1FFFFFFF;
    *magnitude = 0;
    if (phys >= g_psx_ram_size) return 0;
    uint32_t word = ram_word(phys);
    KindCache& c = s_bd_cache[(pc >> 2) % k_cache_size];
    if (c.used && c.pc == pc && c.gen == g_dirty_ram_code_gen && c.word == word) {
        *magnitude = c.magnitude;
        return c.kind;
    }
    int idx;
    s_bd_n = fill_window(phys, 516, s_bd_words, 257, &idx);
    const uint32_t start = phys >= 512 ? (phys - 512) & ~3u : 0;
    Site sites[32];
    int nsites = 0;
    for (int k = 0; k + 1 < s_bd_n; ++k) {
        uint32_t w = s_bd_words[k];
        if (!is_special(w, 0x18) || rs_of(w) == rt_of(w)) continue;
        int lowest = k >= 49 ? k - 48 : 0;
        const uint32_t orders[2][2] = {{rs_of(w), rt_of(w)}, {rt_of(w), rs_of(w)}};
        for (const auto& o : orders) {
            int32_t v;
            if (!psx_ws_bd_constant(k, lowest, o[0], 4, &v) || uint32_t(v) != 0x66666667u) continue;
            if (!psx_ws_bd_camera(k, lowest, o[1], 8)) continue;
            if (scan_after_mult(k, start, sites, &nsites)) break;
        }
    }
    uint8_t kind = 0;
    int16_t mag = 0;
    for (int i = 0; i < nsites; ++i)
        if (sites[i].phys == phys) {
            kind = sites[i].kind;
            mag = sites[i].magnitude;
        }
    c = {pc, g_dirty_ram_code_gen, word, kind, mag, true};
    *magnitude = mag;
    return kind;
}

void interp_ws_sites_power_on_reset(void) {
    std::memset(s_bltz_cache, 0, sizeof(s_bltz_cache));
    std::memset(s_cull_cache, 0, sizeof(s_cull_cache));
    std::memset(s_bd_cache, 0, sizeof(s_bd_cache));
    std::memset(s_cull_words, 0, sizeof(s_cull_words));
    std::memset(s_bd_words, 0, sizeof(s_bd_words));
    s_bd_n = 0;
}

namespace {

// The class of an inline site op.
int site_class(const InterpOp& o) {
    if (o.kind == INTERP_OP_SLTI_SITE) return PSX_WS_CLASS_COMPARE;
    return o.kind >= INTERP_OP_BEQ ? PSX_WS_CLASS_BRANCH : PSX_WS_CLASS_LOAD;
}

// The margin as interp_ws_sites_prime reads it.
int32_t live_margin() { return interp_impl::ws_live() ? psx_ws_x_margin() : 0; }

// The op's rule under the live margin; the margin returned. Plain while no
// site is configured, as the full step's gate has it.
int32_t prime_op(const InterpOp& o, uint8_t* mode, int32_t* c) {
    const int cls = site_class(o);
    if (!interp_impl::ws_live()) {
        // A compare's plain result still takes its immediate and signedness from the prime.
        if (cls == PSX_WS_CLASS_COMPARE) psx_ws_site_prime(cls, 0, o.word, 0, mode, c);
        else *mode = PSX_WS_MODE_PLAIN;
        return 0;
    }
    return psx_ws_site_prime(cls, o.sa, o.word, o.ws_k, mode, c);
}

// Makes o an ALU site with the given rule (INTERP_WS_ALU_*). Its result
// carries a shadow as the step's own would unless it is a compare's: the
// hook then runs at each step, as the full step's does.
bool alu_site(InterpOp& o, uint8_t rule) {
    o.ws_mode = o.kind;
    o.kind = INTERP_OP_ALU_SITE;
    o.sa = rule;
    if (o.pg != INTERP_PG_NONE && o.pg != INTERP_PG_PLAIN) o.pg = INTERP_PG_TRACK;
    return true;
}

// An aspect-cone record's step, its records found now.
bool cone_site(InterpOp& o) {
    o.ws_k = psx_ws_aspect_cone_indexes(o.pc, o.word, &o.ws_c);
    return o.ws_k >= 0 && o.ws_c >= 0 && alu_site(o, INTERP_WS_ALU_CONE);
}

// The rules a backdrop site's step takes while the preload is off, beside
// the INTERP_WS_ALU_* ones: the step's own result, an activation bias.
constexpr uint8_t k_rule_plain = 0, k_rule_bias = 0x40, k_rule_bias_lower = 0x41;

// An ADDIU, ADDU or OR the automatic backdrop detection finds a site at
// becomes one, `otherwise` the rule it takes while the preload is off;
// false where it finds none.
bool backdrop_site(InterpOp& o, uint8_t otherwise) {
    int16_t magnitude = 0;
    const int kind = psx_ws_auto_backdrop_on() ? interp_backdrop_site_kind(o.pc, &magnitude) : 0;
    if (!kind) return false;
    // ws_c as psx_ws_backdrop_run_site takes it, with the rule in bits 8-15.
    o.ws_c = int32_t(uint32_t(kind) | uint32_t(otherwise) << 8 | uint32_t(uint16_t(magnitude)) << 16);
    return alu_site(o, INTERP_WS_ALU_BACKDROP);
}

// The rule of an ALU step the full step takes from a record or a list,
// decided in its order of precedence; false when the full step must take
// the step itself.
bool alu_site_rule(InterpOp& o) {
    const uint32_t w = o.word, pc = o.pc;
    const bool signed_bound = o.rs == 0 && o.rt != 0 && psx_ws_is_signed_x_bound_site(pc, w);
    switch (o.kind) {
        case INTERP_OP_ADDIU: {
            uint8_t rule = k_rule_plain;
            if (psx_ws_angle_site(pc, w, nullptr)) rule = INTERP_WS_ALU_ANGLE;
            else if ((w >> 26) == 0x09 && signed_bound) rule = INTERP_WS_ALU_SIGNED_ADDIU;
            else if (psx_ws_is_cull_bias_lower_site(pc)) rule = k_rule_bias_lower;
            else if (psx_ws_is_cull_bias_site(pc)) rule = k_rule_bias;
            if (backdrop_site(o, rule)) return true;
            if (rule == k_rule_bias || rule == k_rule_bias_lower) {
                o.kind = INTERP_OP_ADDIU_BIAS;
                o.sa = rule == k_rule_bias_lower ? 1 : 0;
                return true;
            }
            return rule == k_rule_plain || alu_site(o, rule);
        }
        case INTERP_OP_ORI:
            return !signed_bound || alu_site(o, INTERP_WS_ALU_SIGNED_ORI);
        case INTERP_OP_LUI:
            if (psx_ws_is_signed_x_bound_site(pc, w)) return alu_site(o, INTERP_WS_ALU_SIGNED_LUI);
            return !psx_ws_is_cull_screen_x_site(pc) || alu_site(o, INTERP_WS_ALU_SCREEN_X_LUI);
        case INTERP_OP_SUBU:
            return o.rs != 0 || !psx_ws_is_cull_negsub_site(pc) || alu_site(o, INTERP_WS_ALU_NEGSUB);
        case INTERP_OP_SLT:
            // The chain's scale record goes before its aspect-cone record, which counts every step.
            if (!psx_ws_cull_scale_site(pc, w, 0, 0, nullptr) && psx_ws_aspect_cone_site(nullptr, pc, w, 0, nullptr))
                return cone_site(o);
            return alu_site(o, INTERP_WS_ALU_SLT);
        case INTERP_OP_SLTU: return alu_site(o, INTERP_WS_ALU_SLT);
        case INTERP_OP_AND:
            o.ws_k = int32_t(psx_ws_sxy_fold_regs(pc, w));
            return alu_site(o, INTERP_WS_ALU_SXY);
        case INTERP_OP_ADDU:
        case INTERP_OP_OR: backdrop_site(o, k_rule_plain); return true;
        // No rule of the full step's reads these (a list may name one as another site's neighbour).
        case INTERP_OP_SLL: case INTERP_OP_SRL: case INTERP_OP_SRA: case INTERP_OP_SLLV: case INTERP_OP_SRLV:
        case INTERP_OP_SRAV: case INTERP_OP_XOR: case INTERP_OP_NOR: case INTERP_OP_ANDI: case INTERP_OP_XORI:
        case INTERP_OP_LB: case INTERP_OP_LBU: case INTERP_OP_SB: case INTERP_OP_SW: return true;
        default: return false;
    }
}

}  // namespace

bool interp_ws_site_inline(InterpOp& o) {
    const uint32_t w = o.word, op = w >> 26;
    // A backdrop x site is the only rule a store takes.
    if (o.kind == INTERP_OP_SH) {
        if (psx_ws_is_backdrop_site(o.pc)) o.flags |= INTERP_OPF_WSITE;
        return true;
    }
    if (o.kind == INTERP_OP_SLTI || o.kind == INTERP_OP_SLTIU) {
        const bool detected = psx_ws_auto_cull_on() && psx_ws_is_cull_w_imm(int32_t(w & 0xFFFF)) && ws_cull_site(o.pc);
        const int verdict = psx_ws_compare_site_verdict(o.pc, w, detected);
        if (verdict == PSX_WS_RULE_NONE) return true;
        // 0 only for an SLTI's aspect-cone record.
        if (!verdict) return cone_site(o);
        o.kind = INTERP_OP_SLTI_SITE;
        o.sa = uint8_t(verdict);
        return true;
    }
    int rule = 0;
    int32_t k = 0;
    const bool branch = o.kind >= INTERP_OP_BEQ && o.kind <= INTERP_OP_BGEZ;
    if (branch) {
        const bool detected = op == 1 && ((w >> 16) & 31) == 0 && psx_ws_auto_cull_on() && ws_cull_bltz_site(o.pc);
        rule = psx_ws_branch_site_rule(o.pc, w, detected, &k);
    } else if (o.kind == INTERP_OP_LW || o.kind == INTERP_OP_LH || o.kind == INTERP_OP_LHU) {
        rule = psx_ws_load_site_rule(o.pc, w, &k);
    } else {
        return alu_site_rule(o);
    }
    if (rule == PSX_WS_RULE_NONE) return true;
    if (!rule) return false;
    o.flags |= INTERP_OPF_WSITE;
    // A branch's NCLIP record decides after its primed rule; a load's live
    // rule stands alone.
    if (branch && (rule & PSX_WS_BR_NCLIP))
        o.sa = uint8_t((rule & ~PSX_WS_BR_NCLIP) | INTERP_WS_LIVE);
    else if (!branch && (rule & (PSX_WS_LOAD_VIEW | PSX_WS_LOAD_PLANE)))
        o.sa = uint8_t(rule | INTERP_WS_LIVE);
    else
        o.sa = uint8_t(rule);
    o.ws_k = k;
    return true;
}

int32_t interp_ws_sites_prime(InterpBlock* blk) {
    // A bare run follows: what the widescreen gate reads may have moved
    // since the last, and its backdrop sites read the owner's gate as it
    // stands now (the configuration holds for the run).
    g_psx_ws_run.epoch++;
    interp_impl::ws_live();
    int32_t m = 0;
    for (uint32_t i = 0; i < blk->words; ++i) {
        InterpOp& o = blk->ops[i];
        if (o.kind == INTERP_OP_ALU_SITE || o.kind == INTERP_OP_SH) m = live_margin();
        else if (o.kind == INTERP_OP_SLTI_SITE || (o.flags & INTERP_OPF_WSITE)) m = prime_op(o, &o.ws_mode, &o.ws_c);
    }
    return m;
}

uint32_t interp_ws_site_load(const InterpOp& op, uint32_t v) {
    if (op.sa & INTERP_WS_LIVE) return interp_ws_live_load(op, v, live_margin());
    uint8_t mode;
    int32_t c;
    const int32_t m = prime_op(op, &mode, &c);
    return psx_ws_inline_load(mode, c, m, v);
}

bool interp_ws_site_branch(const InterpOp& op, uint32_t a, bool taken) {
    uint8_t mode;
    int32_t c;
    const int32_t m = prime_op(op, &mode, &c);
    taken = psx_ws_inline_branch(mode, c, a, taken);
    return op.sa & INTERP_WS_LIVE ? interp_ws_live_branch(op, a, taken, m) : taken;
}

// Each rule here that leaves its step's own result at a margin <= 0 is asked
// only past one.
uint32_t interp_ws_live_load(const InterpOp& op, uint32_t v, int32_t m) {
    if (!interp_impl::ws_live()) return v;
    if (op.sa & PSX_WS_LOAD_VIEW) return uint32_t(psx_ws_local_viewport_width(int32_t(v)));
    return m > 0 ? uint32_t(psx_ws_plane_nx(int32_t(v))) : v;
}

bool interp_ws_live_branch(const InterpOp& op, uint32_t a, bool taken, int32_t m) {
    return m > 0 && interp_impl::ws_live() ? psx_ws_nclip_branch(op.pc, op.word, a, taken) != 0 : taken;
}

namespace {

// An ALU site's result under rule (op.sa, or the one a backdrop site takes
// while its preload is off).
uint32_t alu_rule(const InterpOp& op, uint8_t rule, const uint32_t* g, uint32_t a, uint32_t b, int32_t m) {
    const uint32_t w = op.word;
    const bool live = interp_impl::ws_live();
    const bool wide = live && m > 0;
    switch (rule) {
        case INTERP_WS_ALU_CONE: {
            const uint32_t r = op.ws_mode == INTERP_OP_SLT ? int32_t(a) < int32_t(b) : int32_t(a) < int32_t(op.imm);
            return live ? psx_ws_aspect_cone_at(op.ws_k, op.ws_c, g, r, wide ? psx_ws_x_margin_320() : 0) : r;
        }
        case INTERP_WS_ALU_SLT:
            return wide ? uint32_t(interp_impl::ws_slt_chain(g, op.pc, w, a, b, op.ws_mode == INTERP_OP_SLTU))
                   : op.ws_mode == INTERP_OP_SLTU ? uint32_t(a < b)
                                                  : uint32_t(int32_t(a) < int32_t(b));
        case INTERP_WS_ALU_ANGLE:
            return live ? psx_ws_angle_widen_at(uint32_t(int16_t(w & 0xFFFF)), wide ? psx_ws_x_margin_320() : 0)
                        : a + op.imm;
        case INTERP_WS_ALU_SIGNED_ADDIU: return live ? uint32_t(psx_ws_screen_x_bound(int16_t(w & 0xFFFF))) : a + op.imm;
        case INTERP_WS_ALU_SIGNED_ORI: return live ? uint32_t(psx_ws_screen_x_bound(int32_t(w & 0xFFFF))) : a | op.imm;
        case INTERP_WS_ALU_SIGNED_LUI: return wide ? uint32_t(psx_ws_player_x_bound(int32_t(op.imm))) : op.imm;
        case INTERP_WS_ALU_SCREEN_X_LUI: return wide ? psx_ws_cull_lui_hi(w) : op.imm;
        case INTERP_WS_ALU_SXY: {
            // At a margin <= 0 a fold whose vertex is an operand leaves the plain AND.
            if (m <= 0 && !(uint32_t(op.ws_k) & ~(1u | 1u << op.rs | 1u << op.rt))) return a & b;
            // Else the fold's chain is asked at each step: its other words may change under it.
            const int v = g_psx_ws_sxy_cull_n > 0 ? psx_ws_sxy_cull_vertex_reg(op.pc, w, sxy_fold_word) : 0;
            return v > 0 && v < 32 ? psx_ws_cull_sxy_and(op.rs == uint32_t(v) ? b : a, g[v]) : a & b;
        }
        case k_rule_bias: return a + op.imm + uint32_t(interp_impl::ws_bias_margin());
        case k_rule_bias_lower: return a + op.imm - uint32_t(interp_impl::ws_bias_margin());
        case k_rule_plain:
            return op.ws_mode == INTERP_OP_ADDIU ? a + op.imm : op.ws_mode == INTERP_OP_ADDU ? a + b : a | b;
        default:  // INTERP_WS_ALU_NEGSUB, rs r0: the plain result is -b
            return uint32_t(-int64_t(int32_t(b)) - m);
    }
}

// The byte or word the bus reads at addr, straight from RAM or the
// scratchpad where it lies there and no read hook follows the bus (`plain`);
// elsewhere through the bus when `bus`, else false.
bool backdrop_read(uint32_t addr, uint32_t size, bool plain, bool bus, uint32_t& v) {
    if (plain) {
        if (const uint8_t* at = memory_direct_read_ptr(addr, size)) {
            if (size == 4) std::memcpy(&v, at, 4);
            else v = *at;
            return true;
        }
    }
    if (!bus) return false;
    v = size == 4 ? psx_read_word(addr) : psx_read_byte(addr);
    return true;
}

// What a backdrop site's step sums (an ADDU or OR it finds has r0 for one operand).
inline int32_t backdrop_sum(const InterpOp& op, uint32_t a, uint32_t b) {
    return int32_t(a + (op.ws_mode == INTERP_OP_ADDIU ? op.imm : b));
}
inline uint8_t backdrop_otherwise(const InterpOp& op) { return uint8_t(op.ws_c >> 8); }

// A backdrop site's step, as the full step takes it while the preload is
// on: the site's value in place of the sum, and its ring note from the
// registers and memory as the write leaves them. The reads come first, so a
// refused one (`bus` off) leaves everything as it was. While the preload is
// off, the step's own rule.
[[gnu::noinline]] int backdrop_step(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b, int32_t m,
                                    bool bus, uint32_t* out) {
    const int kind = op.ws_c & 0xFF;
    const int32_t magnitude = int16_t(op.ws_c >> 16);
    const int32_t sum = backdrop_sum(op, a, b);
    int32_t res;
    if (!interp_impl::ws_live() || !psx_ws_backdrop_site_value(sum, kind == 2, magnitude, &res)) {
        *out = alu_rule(op, backdrop_otherwise(op), g, a, b, m);
        return INTERP_WS_STEP_DONE;
    }
    const auto after = [&](uint32_t r) { return r == op.pdst ? uint32_t(res) : g[r]; };
    const uint32_t r16 = after(16), r20 = after(20);
    const int32_t r23h = int16_t(after(23) & 0xFFFF);
    const bool extent = r23h >= 1 && r23h <= 256;
    const bool plain = (g_ls_mode | g_ds_recording | g_ram_read_watch_active) == 0;
    uint32_t cam, byte, width = 0;
    if (!backdrop_read(k_ws_backdrop_camera, 4, plain, bus, cam) || !backdrop_read(r16 + 3, 1, plain, bus, byte) ||
        (extent && !backdrop_read(r20 + 4 * uint32_t(r23h), 4, plain, bus, width)))
        return INTERP_WS_STEP_BUS;
    psx_ws_backdrop_ring_note(op.pc, kind, magnitude, sum, res, r23h, int32_t(cam >> 16), byte, r20, r16);
    if (extent) {
        g_ws_backdrop_lo = r20;
        g_ws_backdrop_hi = r20 + width + 1024;
    }
    *out = uint32_t(res);
    return INTERP_WS_STEP_UNHOOKED;
}

// backdrop_step in a bare run: the gate the run keeps and every read
// straight from memory; INTERP_WS_STEP_BUS (nothing asked or changed) where
// one needs the bus.
int backdrop_run_step(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b, int32_t m, uint32_t* out) {
    if (interp_impl::ws_live()) [[likely]] {
        const int64_t r = psx_ws_backdrop_run_site(op.pc, uint32_t(op.ws_c), backdrop_sum(op, a, b), op.pdst, g);
        if (r >= 0) [[likely]] {
            *out = uint32_t(r);
            return INTERP_WS_STEP_UNHOOKED;
        }
        if (r == -1) return INTERP_WS_STEP_BUS;
    }
    *out = alu_rule(op, backdrop_otherwise(op), g, a, b, m);
    return INTERP_WS_STEP_DONE;
}

// The plain bare run's form (the status in g_interp.ws_site_refused).
[[gnu::noinline]] uint32_t backdrop_bare_ruled(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b,
                                               int32_t m) {
    uint32_t v = 0;
    if (backdrop_run_step(op, g, a, b, m, &v) == INTERP_WS_STEP_BUS) [[unlikely]]
        g_interp.ws_site_refused = 1;
    return v;
}

// A site whose step gives its sum while the preload is off goes straight on
// (the owner's gate as interp_ws_sites_prime left it).
[[gnu::noinline]] uint32_t backdrop_bare(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b, int32_t m) {
    if (backdrop_otherwise(op) != k_rule_plain || !g_interp.ws_live) [[unlikely]]
        return backdrop_bare_ruled(op, g, a, b, m);
    return psx_ws_backdrop_run_site_plain(op.pc, uint32_t(op.ws_c), backdrop_sum(op, a, b), op.pdst, g,
                                          &g_interp.ws_site_refused);
}

[[gnu::noinline]] uint32_t alu_rule_bare(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b, int32_t m) {
    return alu_rule(op, op.sa, g, a, b, m);
}

int alu_site_step(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b, int32_t m, bool bus, uint32_t* out) {
    if (op.sa == INTERP_WS_ALU_BACKDROP) [[unlikely]]
        return backdrop_step(op, g, a, b, m, bus, out);
    *out = alu_rule(op, op.sa, g, a, b, m);
    return INTERP_WS_STEP_DONE;
}

}  // namespace

uint32_t interp_ws_alu_site(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b, int32_t m) {
    uint32_t v;
    alu_site_step(op, g, a, b, m, true, &v);
    return v;
}

uint32_t interp_ws_alu_site(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b) {
    return interp_ws_alu_site(op, g, a, b, live_margin());
}

int interp_ws_alu_site_step(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b, int32_t m, uint32_t* out) {
    if (op.sa == INTERP_WS_ALU_BACKDROP) [[unlikely]]
        return backdrop_run_step(op, g, a, b, m, out);
    *out = alu_rule(op, op.sa, g, a, b, m);
    return INTERP_WS_STEP_DONE;
}

namespace {
// Where anything but lean steps ran since the gate was last asked, what it
// answered may have moved with it.
inline void gate_follows_chain(void) {
    const uint32_t chain = g_interp.lean_epoch;
    if (chain != g_interp.ws_gate_chain) [[unlikely]] {
        g_interp.ws_gate_chain = chain;
        ++g_psx_ws_run.epoch;
    }
}
}  // namespace

int interp_ws_alu_site_lean(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b, uint32_t* out) {
    if (op.sa == INTERP_WS_ALU_BACKDROP) [[unlikely]]
        gate_follows_chain();
    return interp_ws_alu_site_step(op, g, a, b, live_margin(), out);
}

uint32_t interp_ws_alu_site_bare(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b, int32_t m) {
    if (op.sa == INTERP_WS_ALU_BACKDROP) return backdrop_bare(op, g, a, b, m);
    return alu_rule_bare(op, g, a, b, m);
}

int interp_ws_alu_site_settled(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b, uint32_t* out) {
    return alu_site_step(op, g, a, b, live_margin(), true, out);
}

uint32_t interp_ws_site_store(const InterpOp&, uint32_t v) {
    return interp_impl::ws_live() ? uint32_t(psx_ws_backdrop_x(int16_t(v & 0xFFFF))) : v;
}

uint32_t interp_ws_site_store_bare(uint32_t v) {
    if (!interp_impl::ws_live()) return v;
    const int64_t x = psx_ws_run_backdrop_x(int16_t(v & 0xFFFF));
    if (x < 0) [[unlikely]]
        g_interp.ws_site_refused = 1;
    return uint32_t(x);
}

int64_t interp_ws_site_store_lean(const InterpOp&, uint32_t v) {
    if (!interp_impl::ws_live()) return v;
    gate_follows_chain();
    return psx_ws_run_backdrop_x(int16_t(v & 0xFFFF));
}
