// Float shadow mixer: a cubic-interpolated mix of the voices that replaces the
// console mix in the output only while a verifier keeps judging it faithful.
#pragma once
#include <cstdint>

#include "runtime/devices/spu/spu.h"

#pragma pack(push, 1)
struct ShadowVoiceTap {
    int16_t s[4];  // s[p - 1], s[p], s[p + 1], s[p + 2] of the current block
    float frac;    // pitch counter / 4096
    uint16_t env;
    int16_t vol_left_half, vol_right_half;
    uint8_t valid;
    uint8_t spare;
};
struct ShadowTapFrame {
    ShadowVoiceTap voices[48];
    int16_t main_left_half, main_right_half;
    uint32_t spu_enable;
};
#pragma pack(pop)
static_assert(sizeof(ShadowVoiceTap) == 20);
static_assert(sizeof(ShadowTapFrame) == 968);

struct ShadowVerifier {
    float env_console[2];
    float env_shadow[2];
    float hist_console[1024][2];
    float hist_shadow[1024][2];
    uint32_t hist_len;
    uint32_t decim;
    uint32_t bad;
    float gain;
    uint8_t calibrated;
    float cal_ratio[3];
    uint32_t cal_count;
    uint8_t proven;
    uint32_t good_required;
    uint32_t good;
    uint64_t reverts;
    char reason[160];
    float last_corr;
    float last_ratio;
    uint8_t low_corr;
};

struct ShadowInfo {
    uint32_t enabled;
    uint32_t proven;
    uint64_t reverts;
    float last_corr;
    float last_ratio;
    float gain;
    char reason[160];
    uint8_t zero[4];
};
static_assert(sizeof(ShadowInfo) == 192);

extern "C" {
const ShadowTapFrame* spu_shadow_tap_buffer(void);
int spu_shadow_tap_count(void);
void spu_shadow_get_info(ShadowInfo* dest);
void shadow_verifier_init(ShadowVerifier* verifier);
// 0 no judgement, 1 good analysis, 2 bad analysis; samples at full scale 1.0.
int shadow_verifier_judge(ShadowVerifier* verifier, float console_left, float console_right, float shadow_left,
                          float shadow_right);
// Verifier, status and tap back to power-on (the configured value stays).
void spu_shadow_power_on_reset(void);
}

namespace Kelvane {
// The console mixer's side: whether to record, start of a block, one frame.
bool spu_shadow_tap_active(void);
void spu_shadow_tap_begin(void);
void spu_shadow_tap_frame(int32_t main_left, int32_t main_right, bool spu_enabled, int voice_count);
}  // namespace Kelvane
