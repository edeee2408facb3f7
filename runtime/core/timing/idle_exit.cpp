// The exit of a counting loop the idle skip would jump. The loop's words are
// evaluated once with the count as the unknown: every register then holds
// m * head + c (head the count at a pass's head), a compare of such a value
// with a fixed one, or something this does not follow. The branch's test
// becomes "the tested value lies in an interval", and the passes before it
// leaves follow from the count's step.
#include "runtime/core/timing/idle_exit.h"

#include <cstring>

#include "runtime/core/memory/memory.h"

namespace {

constexpr uint32_t k_max_words = 32;
constexpr int64_t k_max_passes_per_obs = 4096;
constexpr uint64_t k_full = uint64_t(1) << 32;

enum Kind : uint8_t { LIN, CMP_S, CMP_U, UNK };

// LIN: m * head + c. CMP_*: (m * head + c) < (m2 * head + c2), one side fixed.
struct Val {
    Kind kind;
    uint32_t m, c, m2, c2;
};

Val lin(uint32_t m, uint32_t c) { return Val{LIN, m, c, 0, 0}; }
Val unk() { return Val{UNK, 0, 0, 0, 0}; }
bool fixed(const Val& v) { return v.kind == LIN && v.m == 0; }

Val compare(Kind k, const Val& x, const Val& y) {
    if (x.kind != LIN || y.kind != LIN) return unk();
    if (x.m == 0 && y.m == 0)
        return lin(0, k == CMP_S ? uint32_t(int32_t(x.c) < int32_t(y.c)) : uint32_t(x.c < y.c));
    if (x.m != 0 && y.m != 0) return unk();
    return Val{k, x.m, x.c, y.m, y.c};
}

// A fixed-only operation; anything else is not followed.
template <class F> Val fixed_op(const Val& a, const Val& b, F f) {
    return fixed(a) && fixed(b) ? lin(0, f(a.c, b.c)) : unk();
}

struct Interval {
    uint32_t lo;
    uint64_t size;  // 0 none, 2^32 every value
};

Interval negate(Interval i) { return Interval{uint32_t(i.lo + i.size), k_full - i.size}; }

// A compare's truth as an interval of its varying side, which goes to m, c.
Interval compare_interval(const Val& v, uint32_t* m, uint32_t* c) {
    const bool x_varies = v.m != 0;
    *m = x_varies ? v.m : v.m2;
    *c = x_varies ? v.c : v.c2;
    const uint32_t other = x_varies ? v.c2 : v.c;
    if (v.kind == CMP_S) {
        if (x_varies) return Interval{0x80000000u, uint64_t(other ^ 0x80000000u)};  // x < Y
        return Interval{other + 1u, uint64_t(int64_t(INT32_MAX) - int64_t(int32_t(other)))};  // X < y
    }
    if (x_varies) return Interval{0, uint64_t(other)};
    return Interval{other + 1u, uint64_t(0xFFFFFFFFu - other)};
}

bool value_fetch(uint32_t addr, uint32_t* w) { return (addr & 3) == 0 && psx_peek_word(addr, w); }

uint32_t inverse_odd(uint32_t b) {
    uint32_t x = b;  // right to 3 bits; each step doubles them
    for (int i = 0; i < 4; ++i) x *= 2u - b * x;
    return x;
}

}  // namespace

bool idle_loop_exit_read(const CPUState* cpu, uint32_t pc, int reg, uint32_t obs_step, IdleLoopExit* out) {
    if (reg <= 0 || reg >= 32 || obs_step == 0) return false;
    Val r[32];
    bool written[32] = {}, read_first[32] = {};
    for (int i = 0; i < 32; ++i) r[i] = lin(0, cpu->gpr[i]);
    r[0] = lin(0, 0);
    r[reg] = lin(1, 0);
    auto get = [&](uint32_t i) -> Val {
        if (i && !written[i]) read_first[i] = true;
        return r[i];
    };
    auto put = [&](uint32_t i, Val v) {
        if (!i) return;
        r[i] = v;
        written[i] = true;
    };

    uint32_t addr = pc;
    Interval test{0, 0};
    uint32_t test_m = 0, test_c = 0;
    bool branch_seen = false;
    for (uint32_t n = 0; n < k_max_words + 1; ++n, addr += 4) {
        uint32_t w;
        if (!value_fetch(addr, &w)) return false;
        const uint32_t op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31,
                       sa = (w >> 6) & 31, fn = w & 63;
        const uint32_t simm = uint32_t(int32_t(int16_t(w & 0xFFFF))), zimm = w & 0xFFFF;
        const bool is_branch = op == 1 || (op >= 4 && op <= 7);
        if (branch_seen) {
            // The delay slot: a register step like the others, never a transfer.
            if (is_branch || op == 2 || op == 3 || (op == 0 && (fn == 8 || fn == 9))) return false;
        } else if (is_branch) {
            if (addr + 4 + (simm << 2) != pc) return false;
            const Val a = get(rs);
            if (op == 4 || op == 5) {
                const Val b = get(rt);
                const bool ne = op == 5;
                if (a.kind == LIN && b.kind == LIN) {
                    test_m = a.m - b.m;
                    test_c = a.c - b.c;
                    test = ne ? Interval{1, k_full - 1} : Interval{0, 1};
                } else if ((a.kind == CMP_S || a.kind == CMP_U) && b.kind == LIN && b.m == 0 && b.c == 0) {
                    test = compare_interval(a, &test_m, &test_c);
                    if (!ne) test = negate(test);
                } else {
                    return false;
                }
            } else {
                // BLEZ, BGTZ; REGIMM's BLTZ and BGEZ (never the linking forms).
                int kind;  // 0 <= 0, 1 > 0, 2 < 0, 3 >= 0
                if (op == 6) kind = 0;
                else if (op == 7) kind = 1;
                else if (rt == 0) kind = 2;
                else if (rt == 1) kind = 3;
                else return false;
                if (a.kind == LIN) {
                    test_m = a.m;
                    test_c = a.c;
                    static const Interval k_sign[4] = {
                        {0x80000000u, 0x80000001u}, {1, 0x7FFFFFFFu}, {0x80000000u, 0x80000000u}, {0, 0x80000000u}};
                    test = k_sign[kind];
                } else if (a.kind == CMP_S || a.kind == CMP_U) {
                    // A compare is 0 or 1: > 0 when true, <= 0 when false.
                    test = compare_interval(a, &test_m, &test_c);
                    if (kind == 0) test = negate(test);
                    else if (kind == 2) test.size = 0;
                    else if (kind == 3) test.size = k_full;
                } else {
                    return false;
                }
            }
            branch_seen = true;
            continue;
        }
        switch (op) {
        case 0:
            switch (fn) {
            case 0: {  // SLL: a multiply by 2^sa
                const Val a = get(rt);
                put(rd, a.kind == LIN ? lin(a.m << sa, a.c << sa) : unk());
                break;
            }
            case 2: put(rd, fixed_op(get(rt), lin(0, 0), [sa](uint32_t x, uint32_t) { return x >> sa; })); break;
            case 3:
                put(rd, fixed_op(get(rt), lin(0, 0), [sa](uint32_t x, uint32_t) { return uint32_t(int32_t(x) >> sa); }));
                break;
            case 4: put(rd, fixed_op(get(rt), get(rs), [](uint32_t x, uint32_t s) { return x << (s & 31); })); break;
            case 6: put(rd, fixed_op(get(rt), get(rs), [](uint32_t x, uint32_t s) { return x >> (s & 31); })); break;
            case 7:
                put(rd, fixed_op(get(rt), get(rs),
                                 [](uint32_t x, uint32_t s) { return uint32_t(int32_t(x) >> (s & 31)); }));
                break;
            case 16: put(rd, lin(0, cpu->hi)); break;
            case 18: put(rd, lin(0, cpu->lo)); break;
            case 33:
            case 35: {
                const Val a = get(rs), b = get(rt);
                if (a.kind != LIN || b.kind != LIN) put(rd, unk());
                else if (fn == 33) put(rd, lin(a.m + b.m, a.c + b.c));
                else put(rd, lin(a.m - b.m, a.c - b.c));
                break;
            }
            case 36: put(rd, fixed_op(get(rs), get(rt), [](uint32_t x, uint32_t y) { return x & y; })); break;
            case 37: put(rd, fixed_op(get(rs), get(rt), [](uint32_t x, uint32_t y) { return x | y; })); break;
            case 38: put(rd, fixed_op(get(rs), get(rt), [](uint32_t x, uint32_t y) { return x ^ y; })); break;
            case 39: put(rd, fixed_op(get(rs), get(rt), [](uint32_t x, uint32_t y) { return ~(x | y); })); break;
            case 42: put(rd, compare(CMP_S, get(rs), get(rt))); break;
            case 43: put(rd, compare(CMP_U, get(rs), get(rt))); break;
            default: return false;  // transfers, traps, HI/LO writes, ADD and SUB (they may trap)
            }
            break;
        case 9: {
            const Val a = get(rs);
            put(rt, a.kind == LIN ? lin(a.m, a.c + simm) : unk());
            break;
        }
        case 10: put(rt, compare(CMP_S, get(rs), lin(0, simm))); break;
        case 11: put(rt, compare(CMP_U, get(rs), lin(0, simm))); break;
        case 12: put(rt, fixed_op(get(rs), lin(0, zimm), [](uint32_t x, uint32_t y) { return x & y; })); break;
        case 13: put(rt, fixed_op(get(rs), lin(0, zimm), [](uint32_t x, uint32_t y) { return x | y; })); break;
        case 14: put(rt, fixed_op(get(rs), lin(0, zimm), [](uint32_t x, uint32_t y) { return x ^ y; })); break;
        case 15: put(rt, lin(0, zimm << 16)); break;
        default: return false;  // memory, coprocessors, jumps, ADDI
        }
        if (branch_seen) break;  // the slot was the pass's last word
    }
    if (!branch_seen) return false;

    IdleLoopExit e{};
    e.pc = pc;
    e.reg = reg;
    const Val& p = r[reg];
    if (!written[reg] || p.kind != LIN || p.m != 1 || p.c == 0) return false;
    e.step = p.c;
    // Observations may lie many passes apart (the interpreter runs passes between them).
    const int64_t per = int64_t(int32_t(obs_step)), one = int64_t(int32_t(e.step));
    if (per % one != 0 || per / one < 1 || per / one > k_max_passes_per_obs) return false;
    e.passes_per_obs = uint32_t(per / one);
    for (int i = 1; i < 32; ++i) {
        if (!written[i] || i == reg) continue;
        const Val& v = r[i];
        if (read_first[i]) {
            // Carried from pass to pass: it must come back as it was.
            if (!(v.kind == LIN && v.m == 0 && v.c == cpu->gpr[i])) return false;
            continue;
        }
        if (v.kind == UNK || e.n_temps == 8) return false;
        if (v.kind == LIN && v.m == 0) continue;  // the same every pass
        IdleLoopExit::Temp& t = e.temps[e.n_temps++];
        t.reg = uint8_t(i);
        if (v.kind == LIN) {
            t.kind = 0;
            t.m = v.m;
            t.c = v.c;
        } else {
            t.kind = v.kind == CMP_S ? 1 : 2;
            t.var_side = v.m != 0 ? 0 : 1;
            t.m = t.var_side ? v.m2 : v.m;
            t.c = t.var_side ? v.c2 : v.c;
            t.other = t.var_side ? v.c : v.c2;
        }
    }
    e.test_m = test_m;
    e.test_c = test_c;
    e.lo = test.lo;
    e.size = test.size;
    *out = e;
    return true;
}

uint64_t idle_loop_exit_observations(const IdleLoopExit& e, const CPUState* cpu) {
    if (e.size >= k_full) return UINT64_MAX;
    const uint32_t head = cpu->gpr[e.reg];
    const uint32_t u0 = e.test_m * head + e.test_c - e.lo;
    if (u0 >= e.size) return 0;
    const uint32_t b = e.test_m * e.step;
    if (b == 0) return UINT64_MAX;
    const uint64_t gap = k_full - e.size;
    const int64_t sb = int32_t(b);
    const uint64_t mag = uint64_t(sb < 0 ? -sb : sb);
    uint64_t passes;
    if (mag <= gap) {
        // The walk cannot step over the gap: it leaves at its first pass there.
        passes = sb > 0 ? (e.size - u0 + mag - 1) / mag : uint64_t(u0) / mag + 1;
    } else if (gap == 1) {
        // One value ends it: the first pass that reaches it, if any does.
        const uint32_t t = uint32_t(e.size - u0);
        const int s = __builtin_ctz(b);
        if (t & ((uint32_t(1) << s) - 1)) return UINT64_MAX;
        const uint32_t mask = s ? (uint32_t(1) << (32 - s)) - 1 : 0xFFFFFFFFu;
        passes = ((t >> s) * inverse_odd(b >> s)) & mask;
    } else {
        return 0;
    }
    return passes / e.passes_per_obs;
}

void idle_loop_exit_land(const IdleLoopExit& e, CPUState* cpu, uint64_t n) {
    if (n == 0) return;
    const uint32_t head = cpu->gpr[e.reg];
    const uint32_t passes = uint32_t(n * e.passes_per_obs);
    // The temporaries as the last skipped pass left them.
    const uint32_t last = head + e.step * (passes - 1);
    for (uint32_t i = 0; i < e.n_temps; ++i) {
        const IdleLoopExit::Temp& t = e.temps[i];
        const uint32_t v = t.m * last + t.c;
        uint32_t out = v;
        if (t.kind) {
            const uint32_t x = t.var_side ? t.other : v, y = t.var_side ? v : t.other;
            out = t.kind == 1 ? uint32_t(int32_t(x) < int32_t(y)) : uint32_t(x < y);
        }
        cpu->gpr[t.reg] = out;
    }
    cpu->gpr[e.reg] = head + e.step * passes;
}
