// Sample banks in host memory and the private voices that mods play from them.
#include <cstdlib>
#include <cstring>

#include "runtime/devices/spu/spu_internal.h"

namespace Kelvane {

// Keeps copies of sample data supplied by mods and starts, stops and adjusts the private voices
// that play from them. Banks are registered once and then referred to by number, with 0 reserved
// for SPU RAM. Private voice v occupies slot 24 + v in the shared voice array, so the mixer
// handles it beside the guest voices. Calls that change a voice catch up first, which makes the
// change start at the current guest time.
SpuSampleBank g_spu_sample_banks[k_spu_bank_count];

void spu_banks_free(void) {
    for (SpuSampleBank& b : g_spu_sample_banks) {
        std::free(b.data);
        b.data = nullptr;
        b.length = 0;
    }
}

}  // namespace Kelvane

using namespace Kelvane;

static bool bank_registered(uint32_t bank) {
    return bank >= 1 && bank < uint32_t(k_spu_bank_count) && g_spu_sample_banks[bank].data != nullptr;
}

extern "C" int spu_register_sample_bank(uint32_t index, const void* data, uint32_t length) {
    if (index < 1 || index >= uint32_t(k_spu_bank_count) || !data) return 0;
    if (length < 16 || length > SPU_RAM_BYTES || (length % 16) != 0) return 0;
    SpuSampleBank& b = g_spu_sample_banks[index];
    // A filled bank is not replaced: registering identical data succeeds again, different data
    // fails. The data pointer therefore stays put until spu_banks_free.
    if (b.data) return (b.length == length && std::memcmp(b.data, data, length) == 0) ? 1 : 0;
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(length));
    if (!copy) return 0;
    std::memcpy(copy, data, length);
    b.data = copy;
    b.length = length;
    return 1;
}

// Sets the bank for the voice's next key-on, so a note already playing keeps its own. Bank 0
// switches back to SPU RAM.
extern "C" int spu_bind_next_voice_bank(uint32_t voice, uint32_t bank) {
    if (voice >= uint32_t(k_spu_guest_voices) || bank >= uint32_t(k_spu_bank_count)) return 0;
    if (bank != 0 && !bank_registered(bank)) return 0;
    spu_catch_up();
    g_spu.voices[voice].next_bank = bank;
    return 1;
}

extern "C" int spu_private_voice_play(uint32_t voice, uint32_t bank, const uint16_t* registers, uint32_t mode) {
    if (voice >= uint32_t(k_spu_guest_voices) || !bank_registered(bank) || mode > 3 || !registers) return 0;
    spu_catch_up();
    // Makes the mixer process all 48 voices from now on.
    g_spu.private_enabled = 1;
    g_spu.private_modes[voice] = uint8_t(mode);
    std::memcpy(g_spu.private_regs[voice], registers, 16);
    const int k = k_spu_guest_voices + int(voice);
    SpuVoice& v = g_spu.voices[k];
    // Clears every field from cur_addr to the end, which restarts the envelope at level 0 in
    // attack. This wipes bank too, so it has to be set afterwards.
    std::memset(&v.cur_addr, 0, sizeof(SpuVoice) - offsetof(SpuVoice, cur_addr));
    v.bank = bank;
    v.state = 1;
    // Start addresses are in 8-byte units, and clearing bit 0 aligns them to 16-byte blocks:
    // 0x0203 becomes byte 0x1010.
    v.cur_addr = uint32_t(registers[3] & 0xFFFE) * 8;
    v.repeat_addr = uint32_t(registers[7] & 0xFFFE) * 8;
    // Marks the current block as used up, so a new one is fetched first.
    v.block_pos = 28;
    for (int side = 0; side < 2; ++side) {
        SpuSweepEnv& e = g_spu.sweep_voice_env[k][side];
        // A fixed volume sets the level at once; a sweeping one carries on from the level the slot
        // already had.
        if (!(registers[side] & 0x8000)) e.level = int16_t(uint16_t(registers[side] * 2));
        e.counter = 0;
    }
    g_spu.key_on_count++;
    spu_record_event(SPU_EV_KEYON, k, v.cur_addr);
    return 1;
}

extern "C" void spu_private_voice_stop(uint32_t mask) {
    spu_catch_up();
    for (int v = 0; v < k_spu_guest_voices; ++v) {
        if (!(mask & (1u << v))) continue;
        const int k = k_spu_guest_voices + v;
        // Idle voices are passed over, so stopping one that is not playing does nothing.
        if (g_spu.voices[k].state) spu_key_off(k);
    }
}

extern "C" int spu_private_voice_volume(uint32_t voice, uint16_t left, uint16_t right) {
    if (voice >= uint32_t(k_spu_guest_voices)) return 0;
    // Frames already due must be mixed with the old volume before the registers change.
    spu_catch_up();
    const int k = k_spu_guest_voices + int(voice);
    g_spu.private_regs[voice][0] = left;
    g_spu.private_regs[voice][1] = right;
    spu_volume_written(left, g_spu.sweep_voice_env[k][0]);
    spu_volume_written(right, g_spu.sweep_voice_env[k][1]);
    return 1;
}

// Bit v stands for private voice v, the same numbering that spu_private_voice_stop takes.
extern "C" uint32_t spu_private_voice_active(void) {
    spu_catch_up();
    uint32_t mask = 0;
    for (int v = 0; v < k_spu_guest_voices; ++v)
        if (g_spu.voices[k_spu_guest_voices + v].state) mask |= 1u << v;
    return mask;
}
