// SPU reverb: reflections, combs and two all-pass stages in a ring buffer at
// the top of SPU RAM, one step every second output frame.
#include "runtime/devices/spu/spu_internal.h"

namespace Kelvane {


namespace {

// Computes one stereo reverb step from g_spu registers, with its delay lines held in SPU RAM.
// spu_reverb_step runs the reflections, then the combs, then the all-pass stages; the order
// matters because later stages may read cells that earlier ones wrote. Accesses go through
// address_of, which wraps them into the work area, and rd and wr also test each address for the
// SPU interrupt. Results land in rev_out_l and rev_out_r, and rev_cur moves on. The constants are
// halfword register indices in hardware order, so entries cannot be reordered.
enum : uint32_t {
    dAPF1 = 0x1C0 >> 1, dAPF2, vIIR, vCOMB1, vCOMB2, vCOMB3, vCOMB4, vWALL, vAPF1, vAPF2,
    mLSAME, mRSAME, mLCOMB1, mRCOMB1, mLCOMB2, mRCOMB2, dLSAME, dRSAME, mLDIFF, mRDIFF,
    mLCOMB3, mRCOMB3, mLCOMB4, mRCOMB4, dLDIFF, dRDIFF, mLAPF1, mRAPF1, mLAPF2, mRAPF2, vLIN, vRIN,
};
static_assert(vRIN == (0x1FE >> 1));

struct Work {
    uint32_t base;
    int64_t size;
    bool write;
};

inline int32_t vol(uint32_t index) { return int16_t(g_spu.regs[index]); }
// a.b: the product of two signed 16-bit quantities, shifted right by 15.
inline int32_t mul(int64_t a, int32_t b) { return int32_t((a * b) >> 15); }

uint32_t address_of(const Work& w, uint32_t m_reg, int64_t extra) {
    // The remainder keeps the sign of a negative offset, hence the correction below. With base and
    // rev_cur at 0x70000, register 0 and extra -2, the offset -2 becomes 0xFFFE and the address
    // 0x7FFFE.
    int64_t off = (int64_t(g_spu.rev_cur) - w.base + int64_t(g_spu.regs[m_reg]) * 8 + extra) % w.size;
    if (off < 0) off += w.size;
    return uint32_t(w.base + off);
}

int32_t rd(const Work& w, uint32_t m_reg, int64_t extra = 0) {
    const uint32_t a = address_of(w, m_reg, extra);
    spu_irq_check(a, 1);
    const uint32_t h = a & 0x7FFFE;
    return int16_t(uint16_t(g_spu_ram[h] | (g_spu_ram[h + 1] << 8)));
}

void wr(const Work& w, uint32_t m_reg, int32_t value) {
    const uint32_t a = address_of(w, m_reg, 0);
    // Tested before the write switch, so the interrupt can fire even when the store is disabled.
    spu_irq_check(a, 1);
    if (!w.write) return;
    const uint32_t h = a & 0x7FFFE;
    g_spu_ram[h] = uint8_t(value);
    g_spu_ram[h + 1] = uint8_t(uint32_t(value) >> 8);
}

// [m] = clamp(o + (in + vWALL.w - o).vIIR), with o = [m - 2] and w = [d].
void reflection(const Work& w, uint32_t m_reg, uint32_t d_reg, int32_t in) {
    // rev_cur advances two bytes a step, so [m - 2] is the cell the previous step wrote at [m].
    // With o = 1000, in = 3000, vWALL = 0 and vIIR = 0x4000, the new value is 1000 + 2000 / 2 =
    // 2000.
    const int32_t o = rd(w, m_reg, -2);
    const int32_t wall = rd(w, d_reg);
    const int64_t inner = int64_t(in) + mul(vol(vWALL), wall) - o;
    wr(w, m_reg, spu_clamp16(o + mul(inner, vol(vIIR))));
}

}  // namespace

void spu_reverb_step(int32_t input_left, int32_t input_right, bool write_enable) {
    Work w;
    w.base = uint32_t(g_spu.regs[SPU_R_REV_BASE]) * 8;
    w.size = int64_t(SPU_RAM_BYTES) - w.base;
    w.write = write_enable;

    const int32_t lin = mul(vol(vLIN), input_left);
    const int32_t rin = mul(vol(vRIN), input_right);

    reflection(w, mLSAME, dLSAME, lin);
    reflection(w, mRSAME, dRSAME, rin);
    // The different-side reflections cross over: left reads the right delay cell and right reads
    // the left.
    reflection(w, mLDIFF, dRDIFF, lin);
    reflection(w, mRDIFF, dLDIFF, rin);

    const int32_t l1 = rd(w, mLCOMB1), l2 = rd(w, mLCOMB2), l3 = rd(w, mLCOMB3), l4 = rd(w, mLCOMB4);
    const int32_t r1 = rd(w, mRCOMB1), r2 = rd(w, mRCOMB2), r3 = rd(w, mRCOMB3), r4 = rd(w, mRCOMB4);
    const int32_t cl = mul(vol(vCOMB1), l1) + mul(vol(vCOMB2), l2) + mul(vol(vCOMB3), l3) + mul(vol(vCOMB4), l4);
    const int32_t cr = mul(vol(vCOMB1), r1) + mul(vol(vCOMB2), r2) + mul(vol(vCOMB3), r3) + mul(vol(vCOMB4), r4);

    const int64_t apf1 = -int64_t(g_spu.regs[dAPF1]) * 8;
    const int64_t apf2 = -int64_t(g_spu.regs[dAPF2]) * 8;

    auto all_pass = [&](uint32_t m_reg, int64_t delay, int32_t v, int64_t in) -> int64_t {
        const int32_t x = spu_clamp16(in - mul(rd(w, m_reg, delay), v));
        wr(w, m_reg, x);
        // Read again after the write, because with a delay of zero both use the same cell and the
        // new value must be seen.
        const int32_t again = rd(w, m_reg, delay);
        return int64_t(mul(x, v)) + again;
    };
    const int64_t al = all_pass(mLAPF1, apf1, vol(vAPF1), cl);
    const int64_t ar = all_pass(mRAPF1, apf1, vol(vAPF1), cr);
    const int32_t ol = spu_clamp16(all_pass(mLAPF2, apf2, vol(vAPF2), al));
    const int32_t orr = spu_clamp16(all_pass(mRAPF2, apf2, vol(vAPF2), ar));

    g_spu.rev_out_l = mul(vol(SPU_R_REV_OUT_L), ol);
    g_spu.rev_out_r = mul(vol(SPU_R_REV_OUT_R), orr);

    // Stepping past the top wraps to 0, which the next line lifts to the base of the work area.
    const uint32_t next = (g_spu.rev_cur + 2) & 0x7FFFE;
    g_spu.rev_cur = next < w.base ? w.base : next;
}

}  // namespace Kelvane
