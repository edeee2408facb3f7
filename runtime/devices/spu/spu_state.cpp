// SPU machine-state section: registers, voices, globals, optional private voices.
#include <cstring>

#include "runtime/cdrom/hash.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/devices/spu/spu_internal.h"

using namespace spu_detail;

namespace {

constexpr uint32_t k_voice_record = 114;
constexpr uint32_t k_private_record = 16 + 1 + k_voice_record;
constexpr uint32_t k_base_len = 512 + 24 * k_voice_record + 64;              // 3312
constexpr uint32_t k_private_len = k_base_len + 24 * k_private_record;      // 6456
static_assert(k_base_len == 3312 && k_private_len == 6456);

struct Writer {
    uint8_t* p;
    template <class T>
    void put(T v) {
        std::memcpy(p, &v, sizeof v);
        p += sizeof v;
    }
};

struct Reader {
    const uint8_t* p;
    template <class T>
    T get() {
        T v;
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        return v;
    }
};

void write_voice(Writer& w, const SpuVoice& v, const SweepEnv env[2]) {
    w.put(v.state);
    w.put(v.cur_addr);
    w.put(v.repeat_addr);
    w.put(v.bank);
    w.put(v.next_bank);
    for (int16_t s : v.decoded) w.put(s);
    for (int16_t s : v.tail) w.put(s);
    w.put(v.block_pos);
    w.put(v.pitch_counter);
    w.put(v.hist_new);
    w.put(v.hist_old);
    w.put(v.block_flags);
    w.put(v.env_level);
    w.put(v.env_counter);
    w.put(v.adsr_phase);
    for (int side = 0; side < 2; ++side) {
        w.put(env[side].level);
        w.put(env[side].counter);
    }
}

// Reads one voice record; false when a field lies outside what the mixer can run.
bool read_voice(Reader& r, SpuVoice& v, SweepEnv env[2]) {
    v.state = r.get<uint32_t>();
    v.cur_addr = r.get<uint32_t>();
    v.repeat_addr = r.get<uint32_t>();
    v.bank = r.get<uint32_t>();
    v.next_bank = r.get<uint32_t>();
    for (int16_t& s : v.decoded) s = r.get<int16_t>();
    for (int16_t& s : v.tail) s = r.get<int16_t>();
    v.block_pos = r.get<int32_t>();
    v.pitch_counter = r.get<uint32_t>();
    v.hist_new = r.get<int16_t>();
    v.hist_old = r.get<int16_t>();
    v.block_flags = r.get<uint8_t>();
    v.env_level = r.get<uint16_t>();
    v.env_counter = r.get<uint32_t>();
    v.adsr_phase = r.get<uint8_t>();
    for (int side = 0; side < 2; ++side) {
        env[side].level = r.get<int16_t>();
        env[side].counter = r.get<uint32_t>();
    }
    return v.bank < uint32_t(k_bank_count) && v.next_bank < uint32_t(k_bank_count) && v.block_pos >= 0 &&
           v.block_pos <= 28 && v.adsr_phase <= ADSR_RELEASE && v.cur_addr <= k_ram_mask &&
           v.repeat_addr <= k_ram_mask && v.env_level <= 0x7FFF;
}

// Everything the section restores, parsed and checked before any of it is applied.
struct Parsed {
    uint16_t regs[256];
    SpuVoice voices[k_all_voices];
    SweepEnv env[k_all_voices][2];
    uint16_t private_regs[k_guest_voices][8];
    uint8_t private_modes[k_guest_voices];
    uint32_t transfer_addr, key_on_count, endx, kon, koff;
    uint8_t irq_flag;
    uint16_t noise_lfsr;
    int32_t noise_timer;
    uint32_t rev_cur;
    uint8_t rev_phase;
    int32_t hold_l, hold_r, out_l, out_r;
    uint32_t capture_pos;
    SweepEnv main[2];
};
Parsed s_parsed;                        // too large for the stack
uint8_t s_digest_buf[k_private_len + 4];  // reusable buffer of the part digests

}  // namespace

extern "C" uint32_t spu_snapshot_bytes(void) { return private_enabled ? k_private_len + 4 : k_base_len + 4; }

extern "C" int spu_snapshot_len_ok(uint32_t length) {
    return length == k_base_len || length == k_base_len + 4 || length == k_private_len || length == k_private_len + 4;
}

extern "C" void spu_snapshot_write(uint8_t* buffer) {
    if (!buffer) return;
    spu_catch_up();
    Writer w{buffer};
    for (uint16_t r : spu_regs) w.put(r);
    for (int k = 0; k < k_guest_voices; ++k) write_voice(w, voices[k], sweep_voice_env[k]);
    w.put(transfer_addr);
    w.put(key_on_count);
    w.put(endx_latch);
    w.put(kon_latch);
    w.put(koff_latch);
    w.put(irq_flag);
    w.put(noise_lfsr);
    w.put(noise_timer);
    w.put(rev_cur);
    w.put(rev_phase);
    w.put(rev_in_hold_l);
    w.put(rev_in_hold_r);
    w.put(rev_out_l);
    w.put(rev_out_r);
    w.put(capture_pos);
    for (int side = 0; side < 2; ++side) {
        w.put(sweep_main_env[side].level);
        w.put(sweep_main_env[side].counter);
    }
    if (private_enabled) {
        for (int v = 0; v < k_guest_voices; ++v) {
            for (uint16_t r : private_regs[v]) w.put(r);
            w.put(private_modes[v]);
            write_voice(w, voices[k_guest_voices + v], sweep_voice_env[k_guest_voices + v]);
        }
    }
    const uint64_t now = psx_get_cycle_count();
    w.put(uint32_t(s_clock_valid && now >= s_clock ? now - s_clock : 0));
}

extern "C" int spu_snapshot_read(const uint8_t* buffer, uint32_t length) {
    if (!buffer || !spu_snapshot_len_ok(length)) return 0;
    const bool with_private = length >= k_private_len;
    const bool with_cycles = length == k_base_len + 4 || length == k_private_len + 4;

    Parsed& p = s_parsed;
    std::memset(&p, 0, sizeof p);
    Reader r{buffer};
    for (uint16_t& x : p.regs) x = r.get<uint16_t>();
    bool ok = true;
    for (int k = 0; k < k_guest_voices; ++k) ok &= read_voice(r, p.voices[k], p.env[k]);
    p.transfer_addr = r.get<uint32_t>();
    p.key_on_count = r.get<uint32_t>();
    p.endx = r.get<uint32_t>();
    p.kon = r.get<uint32_t>();
    p.koff = r.get<uint32_t>();
    p.irq_flag = r.get<uint8_t>();
    p.noise_lfsr = r.get<uint16_t>();
    p.noise_timer = r.get<int32_t>();
    p.rev_cur = r.get<uint32_t>();
    p.rev_phase = r.get<uint8_t>();
    p.hold_l = r.get<int32_t>();
    p.hold_r = r.get<int32_t>();
    p.out_l = r.get<int32_t>();
    p.out_r = r.get<int32_t>();
    p.capture_pos = r.get<uint32_t>();
    for (int side = 0; side < 2; ++side) {
        p.main[side].level = r.get<int16_t>();
        p.main[side].counter = r.get<uint32_t>();
    }
    if (with_private) {
        for (int v = 0; v < k_guest_voices; ++v) {
            for (uint16_t& x : p.private_regs[v]) x = r.get<uint16_t>();
            p.private_modes[v] = r.get<uint8_t>();
            ok &= p.private_modes[v] <= 3;
            ok &= read_voice(r, p.voices[k_guest_voices + v], p.env[k_guest_voices + v]);
        }
    }
    uint32_t since_frame = 0;
    if (with_cycles) since_frame = r.get<uint32_t>();
    ok &= p.transfer_addr <= k_ram_mask && p.rev_cur <= k_ram_mask && (p.rev_cur & 1) == 0 && p.rev_phase <= 1 &&
          p.capture_pos <= 0x3FE && (p.capture_pos & 1) == 0 && p.irq_flag <= 1;
    if (!ok) return 0;

    std::memcpy(spu_regs, p.regs, sizeof spu_regs);
    std::memcpy(voices, p.voices, sizeof voices);
    std::memcpy(sweep_voice_env, p.env, sizeof sweep_voice_env);
    std::memcpy(private_regs, p.private_regs, sizeof private_regs);
    std::memcpy(private_modes, p.private_modes, sizeof private_modes);
    private_enabled = with_private ? 1 : 0;
    transfer_addr = p.transfer_addr;
    key_on_count = p.key_on_count;
    endx_latch = p.endx & 0xFFFFFF;
    kon_latch = p.kon & 0xFFFFFF;
    koff_latch = p.koff & 0xFFFFFF;
    irq_flag = p.irq_flag;
    noise_lfsr = p.noise_lfsr;
    noise_timer = p.noise_timer;
    rev_cur = p.rev_cur;
    rev_phase = p.rev_phase;
    rev_in_hold_l = p.hold_l;
    rev_in_hold_r = p.hold_r;
    rev_out_l = p.out_l;
    rev_out_r = p.out_r;
    capture_pos = p.capture_pos;
    sweep_main_env[0] = p.main[0];
    sweep_main_env[1] = p.main[1];

    const uint64_t now = psx_get_cycle_count();
    const uint64_t back = with_cycles ? since_frame % k_cycles_per_frame : 0;
    s_clock = now >= back ? now - back : now;
    s_clock_valid = true;
    output_clear();
    return 1;
}

extern "C" void spu_snapshot_part_digests(uint32_t out[3]) {
    if (!out) return;
    const uint32_t len = spu_snapshot_bytes();
    spu_snapshot_write(s_digest_buf);
    out[0] = crc32_compute(s_digest_buf, 512);
    out[1] = crc32_compute(s_digest_buf + 512, 24 * k_voice_record);
    out[2] = crc32_compute(s_digest_buf + 512 + 24 * k_voice_record, len - 512 - 24 * k_voice_record);
}
