// Sample banks in host memory and the private voices that mods play from them.
#include <cstdlib>
#include <cstring>

#include "runtime/devices/spu/spu_internal.h"

namespace spu_detail {

SampleBank sample_banks[k_bank_count];
uint16_t private_regs[k_guest_voices][8];
uint8_t private_modes[k_guest_voices];
uint32_t private_enabled = 0;

void banks_free(void) {
    for (SampleBank& b : sample_banks) {
        std::free(b.data);
        b.data = nullptr;
        b.length = 0;
    }
}

void private_clear(void) {
    std::memset(private_regs, 0, sizeof private_regs);
    std::memset(private_modes, 0, sizeof private_modes);
    std::memset(&voices[k_guest_voices], 0, sizeof(SpuVoice) * k_guest_voices);
    std::memset(&sweep_voice_env[k_guest_voices], 0, sizeof(sweep_voice_env[0]) * k_guest_voices);
}

}  // namespace spu_detail

using namespace spu_detail;

static bool bank_registered(uint32_t bank) {
    return bank >= 1 && bank < uint32_t(k_bank_count) && sample_banks[bank].data != nullptr;
}

extern "C" int spu_register_sample_bank(uint32_t index, const void* data, uint32_t length) {
    if (index < 1 || index >= uint32_t(k_bank_count) || !data) return 0;
    if (length < 16 || length > SPU_RAM_BYTES || (length % 16) != 0) return 0;
    SampleBank& b = sample_banks[index];
    if (b.data) return (b.length == length && std::memcmp(b.data, data, length) == 0) ? 1 : 0;
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(length));
    if (!copy) return 0;
    std::memcpy(copy, data, length);
    b.data = copy;
    b.length = length;
    return 1;
}

extern "C" int spu_bind_next_voice_bank(uint32_t voice, uint32_t bank) {
    if (voice >= uint32_t(k_guest_voices) || bank >= uint32_t(k_bank_count)) return 0;
    if (bank != 0 && !bank_registered(bank)) return 0;
    spu_catch_up();
    voices[voice].next_bank = bank;
    return 1;
}

extern "C" int spu_private_voice_play(uint32_t voice, uint32_t bank, const uint16_t* registers, uint32_t mode) {
    if (voice >= uint32_t(k_guest_voices) || !bank_registered(bank) || mode > 3 || !registers) return 0;
    spu_catch_up();
    private_enabled = 1;
    private_modes[voice] = uint8_t(mode);
    std::memcpy(private_regs[voice], registers, 16);
    const int k = k_guest_voices + int(voice);
    SpuVoice& v = voices[k];
    std::memset(&v.cur_addr, 0, sizeof(SpuVoice) - offsetof(SpuVoice, cur_addr));
    v.bank = bank;
    v.state = 1;
    v.cur_addr = uint32_t(registers[3] & 0xFFFE) * 8;
    v.repeat_addr = uint32_t(registers[7] & 0xFFFE) * 8;
    v.block_pos = 28;
    for (int side = 0; side < 2; ++side) {
        SweepEnv& e = sweep_voice_env[k][side];
        if (!(registers[side] & 0x8000)) e.level = int16_t(uint16_t(registers[side] * 2));
        e.counter = 0;
    }
    key_on_count++;
    record_event(1, k, v.cur_addr);
    return 1;
}

extern "C" void spu_private_voice_stop(uint32_t mask) {
    spu_catch_up();
    for (int v = 0; v < k_guest_voices; ++v) {
        if (!(mask & (1u << v))) continue;
        const int k = k_guest_voices + v;
        if (voices[k].state) key_off(k);
    }
}

extern "C" int spu_private_voice_volume(uint32_t voice, uint16_t left, uint16_t right) {
    if (voice >= uint32_t(k_guest_voices)) return 0;
    spu_catch_up();
    const int k = k_guest_voices + int(voice);
    private_regs[voice][0] = left;
    private_regs[voice][1] = right;
    volume_written(left, sweep_voice_env[k][0]);
    volume_written(right, sweep_voice_env[k][1]);
    return 1;
}

extern "C" uint32_t spu_private_voice_active(void) {
    spu_catch_up();
    uint32_t mask = 0;
    for (int v = 0; v < k_guest_voices; ++v)
        if (voices[k_guest_voices + v].state) mask |= 1u << v;
    return mask;
}
