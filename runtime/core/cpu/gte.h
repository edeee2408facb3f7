// GTE (COP2): register file, register moves and the 22 commands.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {

// Entry points for generated code and the interpreter. Register indices are
// 0..31; anything above reads 0 and is ignored on write.
void gte_execute(CPUState* cpu, uint32_t command);          // COP2 command, then marks the GTE busy
void psx_hle_gte_execute(CPUState* cpu, uint32_t command);  // same, without the busy marking
uint32_t gte_read_data(CPUState* cpu, uint8_t index);       // MFC2, SWC2
uint32_t gte_read_ctrl(CPUState* cpu, uint8_t index);       // CFC2
void gte_write_data(CPUState* cpu, uint8_t index, uint32_t value);  // MTC2, LWC2
void gte_write_ctrl(CPUState* cpu, uint8_t index, uint32_t value);  // CTC2
// After the gte words were loaded from a saved machine state.
void gte_canonicalize_cpu_state(CPUState* cpu);
// Brings every word except FLAG into canonical form.
void gte_cpu_canonicalize_backing(CPUState* cpu);
uint64_t gte_get_exec_count(void);
// GTE state kept outside CPUState back to power-on.
void gte_power_on_reset(void);

// Projection capture/replay hook of frame generation; null unless installed.
// A nonzero result means it changed RT/TR for this one command.
typedef int (*PsxProjectionCommandFn)(CPUState* cpu, uint32_t command);
extern PsxProjectionCommandFn g_psx_projection_command;

}  // extern "C"

namespace Kelvane::GTE {

struct GteXY {
    int16_t x;
    int16_t y;
};
struct GteColor {
    uint8_t r, g, b, c;
};
struct GteVertex {
    int16_t x, y, z;
};

// Working record: one field of natural width per register, each at the place
// of its canonical word (halves in the low half first, as a little-endian host
// holds them), so packing is a copy and the few words that mirror others.
// The hi fields are the rest of a word whose register is a half.
struct GTEState {
    int16_t VX0, VY0, VZ0, VZ0_hi, VX1, VY1, VZ1, VZ1_hi, VX2, VY2, VZ2, VZ2_hi;
    GteColor RGBC;
    uint16_t OTZ, OTZ_hi;
    int16_t IR0, IR0_hi, IR1, IR1_hi, IR2, IR2_hi, IR3, IR3_hi;
    GteXY SXY0, SXY1, SXY2, SXYP;
    uint16_t SZ0, SZ0_hi, SZ1, SZ1_hi, SZ2, SZ2_hi, SZ3, SZ3_hi;
    GteColor RGB0, RGB1, RGB2;
    uint32_t RES1;
    int32_t MAC0, MAC1, MAC2, MAC3;
    uint32_t IRGB, ORGB;
    int32_t LZCS, LZCR;

    int16_t RT11, RT12, RT13, RT21, RT22, RT23, RT31, RT32, RT33, RT33_hi;
    int32_t TRX, TRY, TRZ;
    int16_t L11, L12, L13, L21, L22, L23, L31, L32, L33, L33_hi;
    int32_t RBK, GBK, BBK;
    int16_t LR1, LR2, LR3, LG1, LG2, LG3, LB1, LB2, LB3, LB3_hi;
    int32_t RFC, GFC, BFC;
    int32_t OFX, OFY;
    uint16_t H, H_hi;
    int16_t DQA, DQA_hi;
    int32_t DQB;
    int16_t ZSF3, ZSF3_hi, ZSF4, ZSF4_hi;
    uint32_t FLAG;
};
static_assert(sizeof(GTEState) == 64 * 4 && offsetof(GTEState, MAC0) == 24 * 4 && offsetof(GTEState, RT11) == 32 * 4 &&
                  offsetof(GTEState, H) == 58 * 4 && offsetof(GTEState, FLAG) == 63 * 4,
              "one word per register, in register order");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "halves lie low half first");

// FLAG bits that raise the error summary (bit 31).
constexpr uint32_t k_gte_flag_error_mask = 0x7F87E000u;

// Data registers read as their word, as a signed half and as an unsigned
// half; the rest (SXYP, IRGB, ORGB, LZCR) mirror others.
constexpr uint32_t k_gte_data_whole = 0x4FF07055u;     // 0 2 4 6 12-14 20-27 30
constexpr uint32_t k_gte_data_signed = 0x00000F2Au;    // 1 3 5 8-11
constexpr uint32_t k_gte_data_unsigned = 0x000F0080u;  // 7 16-19
// Control registers whose low half is a signed 16-bit register: 4 12 20 26 27 29 30.
constexpr uint32_t k_gte_ctrl_signed = 0x6C101010u;
// A data register i (0..31) from the canonical words w, where it is no
// mirror (true, v set); a mirror is left to gte_read_data.
inline bool gte_data_word(const uint32_t* w, unsigned i, uint32_t& v) {
    const uint32_t bit = 1u << i;
    if (k_gte_data_whole & bit) v = w[i];
    else if (k_gte_data_signed & bit) v = (uint32_t)(int32_t)(int16_t)w[i];
    else if (k_gte_data_unsigned & bit) v = w[i] & 0xFFFFu;
    else return false;
    return true;
}
// A control register's word for a write of value to register i (0..30; FLAG,
// 31, keeps its own rule), and a read's of the word value (0..31).
inline uint32_t gte_ctrl_word(unsigned i, uint32_t value) {
    return (k_gte_ctrl_signed >> i) & 1u ? (uint32_t)(int32_t)(int16_t)value : value;
}

// Packing between the raw words of CPUState and the working record.
void gte_unpack(const uint32_t* words, GTEState* s);
void gte_pack(const GTEState* s, uint32_t* words);
// gte_pack of a record a command ran on, unpacked from canonical words: a
// command writes only IR0-IR3, MAC0-MAC3, OTZ, the SXY and SZ FIFOs, RGB0-2
// and FLAG, so only those words and their mirrors go back.
void gte_pack_results(const GTEState* s, uint32_t* words);

// Leading-bit count of LZCS (1..32), packed colour of IR1-IR3.
uint32_t gte_lzcr_of(int32_t lzcs);
uint32_t gte_orgb_of(int32_t ir1, int32_t ir2, int32_t ir3);

// Unsigned Newton-Raphson division table (257 entries, made at compile time)
// and the quotient for a divisor sz3 that passed the overflow test.
struct GteDivTable {
    uint8_t v[257];
};
constexpr GteDivTable gte_make_div_table() {
    GteDivTable t{};
    for (int i = 0; i < 256; ++i) {
        const int64_t d = 0x8000 + 0x80 * i;
        const int64_t dd = d >> 7;
        int64_t x = (0x10000000 - d * 2048) >> 18;
        for (int k = 0; k < 3; ++k) x = (x * (0x80000 - x * dd)) >> 18;
        t.v[i] = (uint8_t)((((x + 1) >> 1) - 1) & 0xFF);
    }
    t.v[256] = t.v[255];
    return t;
}
inline constexpr GteDivTable k_gte_div_table = gte_make_div_table();
const uint8_t* gte_div_table(void);
inline uint32_t gte_divide(uint32_t h, uint32_t sz3) {
    sz3 &= 0xFFFF;
    if (sz3 == 0) return 0x1FFFF;  // callers test first; kept total for safety
    const int z = __builtin_clz(sz3) - 16;
    const uint64_t n = (uint64_t)(h & 0xFFFF) << z;
    const uint64_t d = (uint64_t)sz3 << z;
    const uint64_t u = (uint64_t)k_gte_div_table.v[((d & 0x7FC0) + 0x40) >> 7] + 0x101;
    const uint64_t d1 = (0x2000080 - d * u) >> 8;
    const uint64_t d2 = (0x80 + d1 * u) >> 8;
    const uint64_t q = (n * d2 + 0x8000) >> 16;
    return q > 0x1FFFF ? 0x1FFFFu : (uint32_t)q;
}

// Runs one command on the working record (FLAG cleared first, bit 31 set at
// the end). Returns 0 for a function number that does not exist.
int gte_run_command(GTEState* s, uint32_t command);
// The same for a command issued from a guest call site: (r31 - 8) masked to
// 29 bits, the value sky-dome sites are configured with.
int gte_run_command(GTEState* s, uint32_t command, uint32_t site);
// Site value of a projection made without a known caller (r31 = 0).
constexpr uint32_t k_gte_no_site = 0x1FFFFFF8u;
inline uint32_t gte_call_site_of(uint32_t r31) { return (r31 - 8) & 0x1FFFFFFFu; }

// Steps on the working record.
void gte_rtps_internal(GTEState* s, const GteVertex* v, bool last, uint32_t command);
void gte_rtps_internal(GTEState* s, const GteVertex* v, bool last, uint32_t command, uint32_t site);
void gte_nclip(GTEState* s, uint32_t command);
void light_transform(GTEState* s, const GteVertex* v, uint32_t command);
void light_color(GTEState* s, uint32_t command);
void color_output(GTEState* s, uint32_t command);
void depth_cue_from_mac(GTEState* s, int64_t mac1, int64_t mac2, int64_t mac3, uint32_t command);
void gte_ncs_internal(GTEState* s, const GteVertex* v, uint32_t command);
void gte_ncds_internal(GTEState* s, const GteVertex* v, uint32_t command);
void gte_nccs_internal(GTEState* s, const GteVertex* v, uint32_t command);
void gte_store_mac_ir(GTEState* s, int n, int64_t value, int shift, bool lm);
void gte_ncct(GTEState* s, uint32_t command);
void gte_dpcs(GTEState* s, uint32_t command);
void gte_dpct(GTEState* s, uint32_t command);
void gte_dpcl(GTEState* s, uint32_t command);
void gte_intpl(GTEState* s, uint32_t command);
void gte_cdp(GTEState* s, uint32_t command);
void gte_mvmva(GTEState* s, uint32_t command);
void gte_gpf(GTEState* s, uint32_t command);
void gte_gpl(GTEState* s, uint32_t command);

// Whole-command wrappers: clear FLAG, run, set bit 31, return FLAG.
uint32_t gte_rtps(GTEState* s, uint32_t command);
uint32_t gte_rtpt(GTEState* s, uint32_t command);
uint32_t gte_avsz3(GTEState* s, uint32_t command);
uint32_t gte_avsz4(GTEState* s, uint32_t command);
uint32_t gte_nccs(GTEState* s, uint32_t command);
uint32_t gte_ncds(GTEState* s, uint32_t command);
uint32_t gte_ncdt(GTEState* s, uint32_t command);
uint32_t gte_ncs(GTEState* s, uint32_t command);
uint32_t gte_nct(GTEState* s, uint32_t command);
uint32_t gte_cc(GTEState* s, uint32_t command);
uint32_t gte_op(GTEState* s, uint32_t command);
uint32_t gte_sqr(GTEState* s, uint32_t command);

// Register moves on the working record, same rules as the entry points.
void gte_mtc2(GTEState* s, uint8_t index, uint32_t value);
uint32_t gte_mfc2(GTEState* s, uint8_t index);
void gte_ctc2(GTEState* s, uint8_t index, uint32_t value);
uint32_t gte_cfc2(GTEState* s, uint8_t index);

}  // namespace Kelvane::GTE
