// SPU machine-state section: registers, voices, globals, optional private voices.
#include <cstring>

#include "runtime/cdrom/hash.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/devices/spu/spu_internal.h"
#include "runtime/state/section_io.h"

using namespace Kelvane;

namespace {

// Saves and restores SpuState as a byte section of fixed layout. spu_section_fields walks one
// field list for both directions, so writer and reader cannot drift apart; the section length
// alone tells which optional parts are there. Reading fills s_image, checks it with
// spu_section_in_range and copies it to g_spu only at the end, so a refused section leaves the
// running state untouched. The two static buffers are shared between calls, so these functions are
// not reentrant.
constexpr uint32_t k_voice_record = 114;
// 16 bytes of private registers and one mode byte come before the usual voice record, 131 bytes in
// all.
constexpr uint32_t k_private_record = 16 + 1 + k_voice_record;
constexpr uint32_t k_base_len = 512 + 24 * k_voice_record + 64;          // 3312
constexpr uint32_t k_private_len = k_base_len + 24 * k_private_record;  // 6456
static_assert(k_base_len == 3312 && k_private_len == 6456);

// The section variant, told by its length.
struct SpuSectionShape {
    bool with_private;
    // Adds four trailing bytes, so the accepted lengths are 3312 and 3316 without private voices,
    // and 6456 and 6460 with them.
    bool with_cycles;
};

// The order and widths here are the stored format: a field added, moved or resized breaks existing
// sections and the 114-byte record. The sweep envelopes live outside SpuVoice but are saved with
// their voice.
void voice_fields(SectionIo& io, SpuVoice& v, SpuSweepEnv (&env)[2]) {
    io.u32(v.state);
    io.u32(v.cur_addr);
    io.u32(v.repeat_addr);
    io.u32(v.bank);
    io.u32(v.next_bank);
    io.array(v.decoded);
    io.array(v.tail);
    io.i32(v.block_pos);
    io.u32(v.pitch_counter);
    io.i16(v.hist_new);
    io.i16(v.hist_old);
    io.u8(v.block_flags);
    io.u16(v.env_level);
    io.u32(v.env_counter);
    io.u8(v.adsr_phase);
    for (SpuSweepEnv& e : env) {
        io.i16(e.level);
        io.u32(e.counter);
    }
}

// The one field list of the section, walked by the writer and the reader.
void spu_section_fields(SectionIo& io, SpuState& s, SpuSectionShape shape, uint32_t& since_frame) {
    io.array(s.regs);
    for (int k = 0; k < k_spu_guest_voices; ++k) voice_fields(io, s.voices[k], s.sweep_voice_env[k]);
    // 512 register bytes plus 24 voice records of 114 bytes; this catches a field list that no
    // longer matches the constants.
    io.expect_offset(3248);
    io.u32(s.transfer_addr);
    io.u32(s.key_on_count);
    io.u32(s.endx_latch);
    io.u32(s.kon_latch);
    io.u32(s.koff_latch);
    io.u8(s.irq_flag);
    io.u16(s.noise_lfsr);
    io.i32(s.noise_timer);
    io.u32(s.rev_cur);
    io.u8(s.rev_phase);
    io.i32(s.rev_in_hold_l);
    io.i32(s.rev_in_hold_r);
    io.i32(s.rev_out_l);
    io.i32(s.rev_out_r);
    io.u32(s.capture_pos);
    for (SpuSweepEnv& e : s.sweep_main_env) {
        io.i16(e.level);
        io.u32(e.counter);
    }
    io.expect_offset(k_base_len);
    if (shape.with_private) {
        for (int v = 0; v < k_spu_guest_voices; ++v) {
            io.array(s.private_regs[v]);
            io.u8(s.private_modes[v]);
            // Private voices occupy the slots after the guest ones, so private voice 0 is slot 24.
            const int k = k_spu_guest_voices + v;
            voice_fields(io, s.voices[k], s.sweep_voice_env[k]);
        }
    }
    if (shape.with_cycles) io.u32(since_frame);
}

// Position 28 is allowed because spu_key_on leaves a voice there until it has a current sample.
// The bank numbers must stay below the bank count.
bool voice_in_range(const SpuVoice& v) {
    return v.bank < uint32_t(k_spu_bank_count) && v.next_bank < uint32_t(k_spu_bank_count) && v.block_pos >= 0 &&
           v.block_pos <= 28 && v.adsr_phase <= SPU_ADSR_RELEASE && v.cur_addr <= k_spu_ram_mask &&
           v.repeat_addr <= k_spu_ram_mask && v.env_level <= 0x7FFF;
}

// Largest size of a mix sum: every voice and the CD input at full scale.
constexpr int64_t k_max_mix_sum = int64_t(k_spu_all_voices + 1) * 32768;
// The noise timer counts down from at most the longest noise period.
constexpr int32_t k_max_noise_timer = 0x20000;

bool within(int64_t v, int64_t limit) { return v >= -limit && v <= limit; }

// What the mixer can run from; anything else refuses the section. The noise
// timer and the reverb's held inputs and outputs are added to and subtracted
// from while mixing, so values no mix can leave are refused too.
bool spu_section_in_range(const SpuState& s, bool with_private) {
    // Without private voices in the section their slots have been zeroed by the reader, so only
    // the guest slots are checked.
    const int count = with_private ? k_spu_all_voices : k_spu_guest_voices;
    for (int k = 0; k < count; ++k)
        if (!voice_in_range(s.voices[k])) return false;
    if (with_private)
        for (uint8_t mode : s.private_modes)
            if (mode > 3) return false;
    // rev_cur must be even because the reverb works in halfwords and steps by two bytes.
    return s.transfer_addr <= k_spu_ram_mask && s.rev_cur <= k_spu_ram_mask && (s.rev_cur & 1) == 0 &&
           s.rev_phase <= 1 && s.capture_pos <= 0x3FE && (s.capture_pos & 1) == 0 && s.irq_flag <= 1 &&
           s.noise_timer >= 0 && s.noise_timer < k_max_noise_timer && within(s.rev_in_hold_l, k_max_mix_sum) &&
           within(s.rev_in_hold_r, k_max_mix_sum) && within(s.rev_out_l, 32768) && within(s.rev_out_r, 32768);
}

SpuState s_image;                          // too large for the stack
uint8_t s_digest_buf[k_private_len + 4];  // reusable buffer of the part digests

}  // namespace

// The writer always includes the cycle field, hence the extra 4. The size changes with
// private_enabled, so a buffer kept for reuse needs spu_snapshot_max_bytes.
extern "C" uint32_t spu_snapshot_bytes(void) { return g_spu.private_enabled ? k_private_len + 4 : k_base_len + 4; }

extern "C" int spu_snapshot_len_ok(uint32_t length) {
    return length == k_base_len || length == k_base_len + 4 || length == k_private_len || length == k_private_len + 4;
}

extern "C" uint32_t spu_snapshot_max_bytes(void) { return k_private_len + 4; }

extern "C" void spu_snapshot_write(uint8_t* buffer) {
    if (!buffer) return;
    // Must run before the clock is read, so that since_frame is the remainder left after catching
    // up. An invalid clock, or one ahead of now, is stored as 0.
    spu_catch_up();
    const uint64_t now = psx_get_cycle_count();
    uint32_t since_frame = uint32_t(g_spu.clock_valid && now >= g_spu.clock ? now - g_spu.clock : 0);
    const SpuSectionShape shape{g_spu.private_enabled != 0, true};
    SectionIo io = SectionIo::writer(buffer, spu_snapshot_bytes());
    spu_section_fields(io, g_spu, shape, since_frame);
}

extern "C" int spu_snapshot_read(const uint8_t* buffer, uint32_t length) {
    if (!buffer || !spu_snapshot_len_ok(length)) return 0;
    const SpuSectionShape shape{length >= k_private_len, length == k_base_len + 4 || length == k_private_len + 4};

    SpuState& img = s_image;
    // Starts from the live state, so anything the section does not carry keeps its current value.
    img = g_spu;
    if (!shape.with_private) {
        // A section without private voices stops them all.
        std::memset(img.private_regs, 0, sizeof img.private_regs);
        std::memset(img.private_modes, 0, sizeof img.private_modes);
        std::memset(&img.voices[k_spu_guest_voices], 0, sizeof(SpuVoice) * k_spu_guest_voices);
        std::memset(&img.sweep_voice_env[k_spu_guest_voices], 0, sizeof(img.sweep_voice_env[0]) * k_spu_guest_voices);
    }
    uint32_t since_frame = 0;
    SectionIo io = SectionIo::reader(buffer, length);
    spu_section_fields(io, img, shape, since_frame);
    // The offset must match the length exactly, so a walk that stops short or runs over is refused
    // along with values out of range.
    if (!io.ok() || io.offset() != length || !spu_section_in_range(img, shape.with_private)) return 0;

    img.private_enabled = shape.with_private ? 1 : 0;
    // There are 24 guest voices, so higher latch bits are dropped rather than causing a refusal.
    img.endx_latch &= 0xFFFFFF;
    img.kon_latch &= 0xFFFFFF;
    img.koff_latch &= 0xFFFFFF;
    const uint64_t now = psx_get_cycle_count();
    // Puts the clock as far behind the present as it was when saved: with now = 5000 and a
    // remainder of 100, it becomes 4900. The comparison below prevents unsigned wraparound when
    // now is smaller than the remainder.
    const uint64_t back = shape.with_cycles ? since_frame % k_spu_cycles_per_frame : 0;
    img.clock = now >= back ? now - back : now;
    img.clock_valid = true;
    g_spu = img;
    // Reached only after the new state is in place, so a refused section does not clear the output
    // either.
    spu_output_clear();
    return 1;
}

extern "C" void spu_snapshot_part_digests(uint32_t out[3]) {
    if (!out) return;
    const uint32_t len = spu_snapshot_bytes();
    // Writing the snapshot catches the unit up, so taking digests can advance the state.
    spu_snapshot_write(s_digest_buf);
    out[0] = crc32_compute(s_digest_buf, 512);
    out[1] = crc32_compute(s_digest_buf + 512, 24 * k_voice_record);
    // Covers the globals, any private voices and the cycle field, 68 or 3212 bytes, so this digest
    // also depends on the moment within a frame.
    out[2] = crc32_compute(s_digest_buf + 512 + 24 * k_voice_record, len - 512 - 24 * k_voice_record);
}
