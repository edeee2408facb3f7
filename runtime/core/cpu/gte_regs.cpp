// GTE register file: canonical words, packing and the register moves.
#include <cstring>

#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/patches/pgxp.h"

namespace Kelvane::GTE {

// Narrow registers have one canonical word form, sign-extended or zero-extended, and the old upper
// half is ignored: 0x12348000 becomes 0xFFFF8000 here and 0x00008000 in zext16.
static inline uint32_t sext16(uint32_t w) { return (uint32_t)(int32_t)(int16_t)(w & 0xFFFF); }
static inline uint32_t zext16(uint32_t w) { return w & 0xFFFF; }
// Going through uint16_t keeps a negative low half out of the high half: -1 and 2 pack to
// 0x0002FFFF.
static inline uint32_t lo16(int16_t a, int16_t b) { return (uint16_t)a | ((uint32_t)(uint16_t)b << 16); }
static inline int16_t half_lo(uint32_t w) { return (int16_t)(w & 0xFFFF); }
static inline int16_t half_hi(uint32_t w) { return (int16_t)(w >> 16); }
static inline GteColor color_of(uint32_t w) {
    return GteColor{(uint8_t)w, (uint8_t)(w >> 8), (uint8_t)(w >> 16), (uint8_t)(w >> 24)};
}
static inline uint32_t word_of(GteColor c) {
    return c.r | ((uint32_t)c.g << 8) | ((uint32_t)c.b << 16) | ((uint32_t)c.c << 24);
}
static inline GteXY xy_of(uint32_t w) { return GteXY{half_lo(w), half_hi(w)}; }
static inline uint32_t word_of(GteXY v) { return lo16(v.x, v.y); }

// Control words whose low half is a signed 16-bit register.
static constexpr unsigned k_ctrl_signed_halves[] = {4, 12, 20, 26, 27, 29, 30};
// i counts control registers from 0, without the offset of 32 they have in the word array.
static constexpr bool ctrl_is_signed_half(unsigned i) {
    for (unsigned k : k_ctrl_signed_halves)
        if (k == i) return true;
    return false;
}

// Counts the leading bits equal to the sign bit: 0x0000FFFF gives 16, and -2 is inverted to 1 and
// gives 31. 0 and -1 both reach the zero test, which is needed because __builtin_clz is undefined
// for 0.
uint32_t gte_lzcr_of(int32_t lzcs) {
    uint32_t v = (uint32_t)lzcs;
    if (lzcs < 0) v = ~v;
    if (v == 0) return 32;
    return (uint32_t)__builtin_clz(v);
}

// Reduces an IR value to 5 bits with clamping: 0xF80 gives 31, 0x1000 would give 32 and is held at
// 31, and negatives give 0.
static inline uint32_t orgb_channel(int32_t ir) {
    int32_t c = ir >> 7;
    if (c < 0) c = 0;
    if (c > 31) c = 31;
    return (uint32_t)c;
}

uint32_t gte_orgb_of(int32_t ir1, int32_t ir2, int32_t ir3) {
    return orgb_channel(ir1) | (orgb_channel(ir2) << 5) | (orgb_channel(ir3) << 10);
}

// w holds 64 words, data registers first and control registers from 32 on. The mirror words 15,
// 28, 29 and 31 are not read: SXYP is taken from SXY2 and LZCR is counted anew from LZCS, so stale
// mirrors do no harm.
void gte_unpack(const uint32_t* w, GTEState* s) {
    const uint32_t* c = w + 32;
    s->VX0 = half_lo(w[0]); s->VY0 = half_hi(w[0]); s->VZ0 = half_lo(w[1]);
    s->VX1 = half_lo(w[2]); s->VY1 = half_hi(w[2]); s->VZ1 = half_lo(w[3]);
    s->VX2 = half_lo(w[4]); s->VY2 = half_hi(w[4]); s->VZ2 = half_lo(w[5]);
    s->RGBC = color_of(w[6]);
    s->OTZ = (uint16_t)w[7];
    s->IR0 = half_lo(w[8]); s->IR1 = half_lo(w[9]); s->IR2 = half_lo(w[10]); s->IR3 = half_lo(w[11]);
    s->SXY0 = xy_of(w[12]); s->SXY1 = xy_of(w[13]); s->SXY2 = xy_of(w[14]);
    s->SXYP = s->SXY2;
    s->SZ0 = (uint16_t)w[16]; s->SZ1 = (uint16_t)w[17]; s->SZ2 = (uint16_t)w[18]; s->SZ3 = (uint16_t)w[19];
    s->RGB0 = color_of(w[20]); s->RGB1 = color_of(w[21]); s->RGB2 = color_of(w[22]);
    s->RES1 = w[23];
    s->MAC0 = (int32_t)w[24]; s->MAC1 = (int32_t)w[25]; s->MAC2 = (int32_t)w[26]; s->MAC3 = (int32_t)w[27];
    s->LZCS = (int32_t)w[30];
    s->LZCR = (int32_t)gte_lzcr_of(s->LZCS);

    s->RT11 = half_lo(c[0]); s->RT12 = half_hi(c[0]); s->RT13 = half_lo(c[1]); s->RT21 = half_hi(c[1]);
    s->RT22 = half_lo(c[2]); s->RT23 = half_hi(c[2]); s->RT31 = half_lo(c[3]); s->RT32 = half_hi(c[3]);
    s->RT33 = half_lo(c[4]);
    s->TRX = (int32_t)c[5]; s->TRY = (int32_t)c[6]; s->TRZ = (int32_t)c[7];
    s->L11 = half_lo(c[8]); s->L12 = half_hi(c[8]); s->L13 = half_lo(c[9]); s->L21 = half_hi(c[9]);
    s->L22 = half_lo(c[10]); s->L23 = half_hi(c[10]); s->L31 = half_lo(c[11]); s->L32 = half_hi(c[11]);
    s->L33 = half_lo(c[12]);
    s->RBK = (int32_t)c[13]; s->GBK = (int32_t)c[14]; s->BBK = (int32_t)c[15];
    s->LR1 = half_lo(c[16]); s->LR2 = half_hi(c[16]); s->LR3 = half_lo(c[17]); s->LG1 = half_hi(c[17]);
    s->LG2 = half_lo(c[18]); s->LG3 = half_hi(c[18]); s->LB1 = half_lo(c[19]); s->LB2 = half_hi(c[19]);
    s->LB3 = half_lo(c[20]);
    s->RFC = (int32_t)c[21]; s->GFC = (int32_t)c[22]; s->BFC = (int32_t)c[23];
    s->OFX = (int32_t)c[24]; s->OFY = (int32_t)c[25];
    s->H = (uint16_t)c[26];
    s->DQA = half_lo(c[27]);
    s->DQB = (int32_t)c[28];
    s->ZSF3 = half_lo(c[29]); s->ZSF4 = half_lo(c[30]);
    // Bit 31 is dropped here, so a caller that needs the complete FLAG has to copy the word
    // itself, as gte_mtc2 and gte_ctc2 do.
    s->FLAG = c[31] & 0x7FFFF000u;
}

// The inverse of gte_unpack. The mirror words are filled from the registers they follow, so the
// output is canonical whatever SXYP and LZCR held.
void gte_pack(const GTEState* s, uint32_t* w) {
    uint32_t* c = w + 32;
    w[0] = lo16(s->VX0, s->VY0); w[1] = (uint32_t)(int32_t)s->VZ0;
    w[2] = lo16(s->VX1, s->VY1); w[3] = (uint32_t)(int32_t)s->VZ1;
    w[4] = lo16(s->VX2, s->VY2); w[5] = (uint32_t)(int32_t)s->VZ2;
    w[6] = word_of(s->RGBC);
    w[7] = s->OTZ;
    w[8] = (uint32_t)(int32_t)s->IR0; w[9] = (uint32_t)(int32_t)s->IR1;
    w[10] = (uint32_t)(int32_t)s->IR2; w[11] = (uint32_t)(int32_t)s->IR3;
    w[12] = word_of(s->SXY0); w[13] = word_of(s->SXY1); w[14] = word_of(s->SXY2);
    w[15] = w[14];
    w[16] = s->SZ0; w[17] = s->SZ1; w[18] = s->SZ2; w[19] = s->SZ3;
    w[20] = word_of(s->RGB0); w[21] = word_of(s->RGB1); w[22] = word_of(s->RGB2);
    w[23] = s->RES1;
    w[24] = (uint32_t)s->MAC0; w[25] = (uint32_t)s->MAC1; w[26] = (uint32_t)s->MAC2; w[27] = (uint32_t)s->MAC3;
    w[28] = w[29] = gte_orgb_of(s->IR1, s->IR2, s->IR3);
    w[30] = (uint32_t)s->LZCS;
    w[31] = gte_lzcr_of(s->LZCS);

    c[0] = lo16(s->RT11, s->RT12); c[1] = lo16(s->RT13, s->RT21); c[2] = lo16(s->RT22, s->RT23);
    c[3] = lo16(s->RT31, s->RT32); c[4] = (uint32_t)(int32_t)s->RT33;
    c[5] = (uint32_t)s->TRX; c[6] = (uint32_t)s->TRY; c[7] = (uint32_t)s->TRZ;
    c[8] = lo16(s->L11, s->L12); c[9] = lo16(s->L13, s->L21); c[10] = lo16(s->L22, s->L23);
    c[11] = lo16(s->L31, s->L32); c[12] = (uint32_t)(int32_t)s->L33;
    c[13] = (uint32_t)s->RBK; c[14] = (uint32_t)s->GBK; c[15] = (uint32_t)s->BBK;
    c[16] = lo16(s->LR1, s->LR2); c[17] = lo16(s->LR3, s->LG1); c[18] = lo16(s->LG2, s->LG3);
    c[19] = lo16(s->LB1, s->LB2); c[20] = (uint32_t)(int32_t)s->LB3;
    c[21] = (uint32_t)s->RFC; c[22] = (uint32_t)s->GFC; c[23] = (uint32_t)s->BFC;
    c[24] = (uint32_t)s->OFX; c[25] = (uint32_t)s->OFY;
    // H is unsigned in calculations but reads back sign-extended, so an H of 0x8000 packs as
    // 0xFFFF8000.
    c[26] = (uint32_t)(int32_t)(int16_t)s->H;
    c[27] = (uint32_t)(int32_t)s->DQA;
    c[28] = (uint32_t)s->DQB;
    c[29] = (uint32_t)(int32_t)s->ZSF3; c[30] = (uint32_t)(int32_t)s->ZSF4;
    c[31] = s->FLAG;
}

// Words 9 to 11 have to be sign-extended before word 28 is built, because they are passed on as
// full 32-bit values.
static void canonicalize_words(uint32_t* w) {
    w[1] = sext16(w[1]); w[3] = sext16(w[3]); w[5] = sext16(w[5]);
    for (unsigned i = 8; i <= 11; ++i) w[i] = sext16(w[i]);
    w[7] = zext16(w[7]);
    for (unsigned i = 16; i <= 19; ++i) w[i] = zext16(w[i]);
    w[15] = w[14];
    w[28] = w[29] = gte_orgb_of((int32_t)w[9], (int32_t)w[10], (int32_t)w[11]);
    w[31] = gte_lzcr_of((int32_t)w[30]);
    // Every transfer canonicalizes: the signed control words by their list, not a search of all 32.
    for (unsigned i : k_ctrl_signed_halves) w[32 + i] = sext16(w[32 + i]);
}

// Extends narrow registers and works out the mirrors on each read instead of trusting the stored
// words, so it gives the right value even for words that are not canonical.
static uint32_t read_data_words(const uint32_t* w, unsigned i) {
    switch (i) {
        case 1: case 3: case 5: case 8: case 9: case 10: case 11: return sext16(w[i]);
        case 7: case 16: case 17: case 18: case 19: return zext16(w[i]);
        case 15: return w[14];
        case 28: case 29:
            return gte_orgb_of((int16_t)w[9], (int16_t)w[10], (int16_t)w[11]);
        case 31: return gte_lzcr_of((int32_t)w[30]);
        default: return w[i];
    }
}

static uint32_t read_ctrl_words(const uint32_t* w, unsigned i) {
    uint32_t v = w[32 + i];
    return ctrl_is_signed_half(i) ? sext16(v) : v;
}

// Keeps the words canonical after a single write, so each case also updates the words that mirror
// the written register.
static void write_data_words(uint32_t* w, unsigned i, uint32_t value) {
    switch (i) {
        case 1: case 3: case 5: case 8: w[i] = sext16(value); break;
        case 9: case 10: case 11:
            w[i] = sext16(value);
            w[28] = w[29] = gte_orgb_of((int16_t)w[9], (int16_t)w[10], (int16_t)w[11]);
            break;
        case 7: case 16: case 17: case 18: case 19: w[i] = zext16(value); break;
        // Writing SXY2 directly replaces the newest point and its mirror without moving the queue.
        case 14: w[14] = w[15] = value; break;
        case 15:
            // A write to SXYP pushes the queue. The oldest entry must be overwritten first; in the
            // other order the new value would be copied through all three.
            w[12] = w[13];
            w[13] = w[14];
            w[14] = w[15] = value;
            break;
        case 28:
            // Each 5-bit channel expands to an IR value, 31 becoming 0xF80. orgb_channel shifts it
            // back to 31, so the mirror can be stored straight from value.
            w[9] = (value & 0x1F) << 7;
            w[10] = ((value >> 5) & 0x1F) << 7;
            w[11] = ((value >> 10) & 0x1F) << 7;
            w[28] = w[29] = value & 0x7FFF;
            break;
        // The written value is ignored, here as for register 31; the mirror is only derived again
        // from its source registers.
        case 29: w[28] = w[29] = gte_orgb_of((int16_t)w[9], (int16_t)w[10], (int16_t)w[11]); break;
        case 30: w[30] = value; w[31] = gte_lzcr_of((int32_t)value); break;
        case 31: w[31] = gte_lzcr_of((int32_t)w[30]); break;
        default: w[i] = value; break;
    }
}

static void write_ctrl_words(uint32_t* w, unsigned i, uint32_t value) {
    if (ctrl_is_signed_half(i)) {
        w[32 + i] = sext16(value);
    } else if (i == 31) {
        // Bits 0 to 11 always read as 0, and bit 31 is not taken from value but set when one of
        // the error bits is.
        uint32_t f = value & 0x7FFFF000u;
        if (value & k_gte_flag_error_mask) f |= 0x80000000u;
        w[63] = f;
    } else {
        w[32 + i] = value;
    }
}

// Packs, changes one word and unpacks, so the rules for mirrors and the screen queue live only in
// write_data_words. An index above 31 is ignored.
void gte_mtc2(GTEState* s, uint8_t index, uint32_t value) {
    if (index > 31) return;
    uint32_t w[64];
    gte_pack(s, w);
    write_data_words(w, index, value);
    gte_unpack(w, s);
    // gte_unpack cleared bit 31, so the full FLAG word is put back.
    s->FLAG = w[63];
}

uint32_t gte_mfc2(GTEState* s, uint8_t index) {
    if (index > 31) return 0;
    uint32_t w[64];
    gte_pack(s, w);
    return read_data_words(w, index);
}

// The same round trip as gte_mtc2, on the control half.
void gte_ctc2(GTEState* s, uint8_t index, uint32_t value) {
    if (index > 31) return;
    uint32_t w[64];
    gte_pack(s, w);
    write_ctrl_words(w, index, value);
    gte_unpack(w, s);
    // Needed above all after a write to register 31, whose error summary in bit 31 would otherwise
    // be lost.
    s->FLAG = w[63];
}

uint32_t gte_cfc2(GTEState* s, uint8_t index) {
    if (index > 31) return 0;
    uint32_t w[64];
    gte_pack(s, w);
    return read_ctrl_words(w, index);
}

}  // namespace Kelvane::GTE

using namespace Kelvane::GTE;

extern "C" void gte_cpu_canonicalize_backing(CPUState* cpu) { canonicalize_words(cpu->gte); }

// Unlike gte_cpu_canonicalize_backing, this also invalidates the precision timeline.
extern "C" void gte_canonicalize_cpu_state(CPUState* cpu) {
    canonicalize_words(cpu->gte);
    gte_precision_timeline_invalidate();
}

// Works on the CPU's words directly, with no GTEState in between; an index above 31 reads as 0.
extern "C" uint32_t gte_read_data(CPUState* cpu, uint8_t index) {
    if (index > 31) return 0;
    return read_data_words(cpu->gte, index);
}

extern "C" uint32_t gte_read_ctrl(CPUState* cpu, uint8_t index) {
    if (index > 31) return 0;
    return read_ctrl_words(cpu->gte, index);
}

// A register write leaves the words canonical: every other writer of them
// (commands, state loads, the checkpoint's restore of words it saved) does
// too, so only the written register and the words that mirror it change.
extern "C" void gte_write_data(CPUState* cpu, uint8_t index, uint32_t value) {
    if (index > 31) return;
    gte_nclip_state_clear();
    write_data_words(cpu->gte, index, value);
    // Registers 12 to 15 hold screen points, which PGXP tracks. It gets the index as written, so a
    // push through 15 can be told from a plain write to 14. A sandboxed replay must not reach it.
    if (index >= 12 && index <= 15 && !gte_replay_sandbox_active()) pgxp_gte_reg_written(index, value);
}

extern "C" void gte_write_ctrl(CPUState* cpu, uint8_t index, uint32_t value) {
    if (index > 31) return;
    // Control registers include H, which the NCLIP depth tests use, so this clears the NCLIP state
    // just as a data write does.
    gte_nclip_state_clear();
    write_ctrl_words(cpu->gte, index, value);
}
