// GTE register file: canonical words, packing and the register moves.
#include <cstring>

#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/gte_enhance.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/patches/pgxp.h"

namespace Kelvane::GTE {

static inline uint32_t sext16(uint32_t w) { return (uint32_t)(int32_t)(int16_t)(w & 0xFFFF); }
static inline uint32_t zext16(uint32_t w) { return w & 0xFFFF; }
// Control words whose low half is a signed 16-bit register.
static constexpr unsigned k_ctrl_signed_halves[] = {4, 12, 20, 26, 27, 29, 30};
static_assert([] {
    uint32_t m = 0;
    for (unsigned k : k_ctrl_signed_halves) m |= 1u << k;
    return m;
}() == k_gte_ctrl_signed);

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

void gte_unpack(const uint32_t* w, GTEState* s) {
    std::memcpy(s, w, sizeof *s);
    s->SXYP = s->SXY2;
    s->LZCR = (int32_t)gte_lzcr_of(s->LZCS);
    s->FLAG &= 0x7FFFF000u;
}

void gte_pack(const GTEState* s, uint32_t* w) {
    std::memcpy(w, s, sizeof *s);
    canonicalize_words(w);
}

void gte_pack_results(const GTEState* s, uint32_t* w) {
    std::memcpy(w + 7, &s->OTZ, 21 * 4);
    w[8] = (uint32_t)(int32_t)s->IR0;
    w[9] = (uint32_t)(int32_t)s->IR1;
    w[10] = (uint32_t)(int32_t)s->IR2;
    w[11] = (uint32_t)(int32_t)s->IR3;
    w[15] = w[14];
    w[28] = w[29] = gte_orgb_of(s->IR1, s->IR2, s->IR3);
    w[63] = s->FLAG;
}

static_assert((k_gte_data_whole ^ k_gte_data_signed ^ k_gte_data_unsigned) == ~0xB0008000u &&
                  (k_gte_data_whole | k_gte_data_signed | k_gte_data_unsigned) == ~0xB0008000u,
              "every register but SXYP, IRGB, ORGB and LZCR in one of them");

static uint32_t read_data_words(const uint32_t* w, unsigned i) {
    // The common registers by mask first; the mirrors below.
    uint32_t v;
    if (gte_data_word(w, i, v)) return v;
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
    return gte_ctrl_word(i, w[32 + i]);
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
    if (i == 31) {
        uint32_t f = value & 0x7FFFF000u;
        if (value & k_gte_flag_error_mask) f |= 0x80000000u;
        w[63] = f;
    } else {
        w[32 + i] = gte_ctrl_word(i, value);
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
    if (index - 12u < 4u && !g_gte_replay_sandbox) pgxp_gte_reg_written(index, value);
}

extern "C" void gte_write_ctrl(CPUState* cpu, uint8_t index, uint32_t value) {
    if (index > 31) return;
    // Control registers include H, which the NCLIP depth tests use, so this clears the NCLIP state
    // just as a data write does.
    gte_nclip_state_clear();
    write_ctrl_words(cpu->gte, index, value);
}
