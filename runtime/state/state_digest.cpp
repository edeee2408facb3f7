// Machine-state digests: one CRC-32 per part, each device hashed through the
// exact payload it writes into a state file.
#include "runtime/state/state_digest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/hash.h"
#include "runtime/core/cpu/gte.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/icache.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/devices/timers/timers.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"
#include "runtime/include/cpu_state.h"
#include "runtime/state/savestate.h"

namespace {

// Kept for the process: the digests run every frame of a self-check window.
struct Scratch {
    uint8_t* data;
    size_t capacity;
};
// These buffers are shared without a lock, so digests must not run on two threads at once. The
// shared one serves several devices in turn, which works because each payload is hashed before the
// next is written.
Scratch s_cd_buf, s_gpu_buf, s_sio_buf, s_sio_parts_buf, s_shared_buf;

int s_regs_only = -1;  // PSX_RB_SPU_DIG_REGS_ONLY, -1 until read

// Buffers only ever grow. When realloc fails the old block and its capacity remain valid, and the
// caller gets null.
uint8_t* grow(Scratch& s, size_t size) {
    if (size <= s.capacity) return s.data;
    auto* bigger = static_cast<uint8_t*>(std::realloc(s.data, size));
    if (!bigger) return nullptr;
    s.data = bigger;
    s.capacity = size;
    return bigger;
}

// A CRC fed piece by piece and finalised once.
struct Crc {
    // The running value starts at all ones and done() inverts a copy of it, so a CRC that was fed
    // nothing comes out as 0.
    uint32_t v = 0xFFFFFFFFu;
    void bytes(const void* p, size_t n) { v = crc32_update(v, p, n); }
    // Values go in low byte first whatever the host's byte order: 0x12345678 is fed as 78 56 34
    // 12.
    void u32(uint32_t x) {
        uint8_t b[4] = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
        bytes(b, 4);
    }
    void u16(uint16_t x) {
        uint8_t b[2] = {uint8_t(x), uint8_t(x >> 8)};
        bytes(b, 2);
    }
    void u64(uint64_t x) {
        // Low word first keeps the eight bytes in the same low-to-high order as the narrower
        // feeds.
        u32(uint32_t(x));
        u32(uint32_t(x >> 32));
    }
    uint32_t done() const { return v ^ 0xFFFFFFFFu; }
};

// Asks for the size, grows the buffer, lets the device write its payload and hashes exactly that
// many bytes. An empty payload and a failed allocation both give 0, so 0 does not prove that two
// states match.
template <class Size, class Write>
uint32_t payload_crc(Scratch& buf, Size size_fn, Write write_fn) {
    const uint32_t size = size_fn();
    if (!size) return 0;
    uint8_t* p = grow(buf, size);
    if (!p) return 0;
    write_fn(p, size);
    return crc32_compute(p, size);
}

uint32_t spu_payload_crc() {
    return payload_crc(s_shared_buf, spu_snapshot_bytes, [](uint8_t* p, uint32_t) { spu_snapshot_write(p); });
}
uint32_t mdec_payload_crc() {
    return payload_crc(s_shared_buf, mdec_snapshot_bytes, [](uint8_t* p, uint32_t) { mdec_snapshot_write(p); });
}

// Read again after a reset, with its notice.
void forget_switch(void) { s_regs_only = -1; }

// The switch is read on first use and kept until an environment reset sets it back to -1. Digests
// taken with different settings cannot be compared.
bool regs_only() {
    if (s_regs_only < 0) {
        env_on_reset(forget_switch);
        s_regs_only = env_flag("PSX_RB_SPU_DIG_REGS_ONLY", ENV_EXACTLY_1, 0);
        if (s_regs_only)
            std::fprintf(stderr,
                         "kelvane: rb SPU digest REGS-ONLY (PSX_RB_SPU_DIG_REGS_ONLY=1 — skip SPU RAM in spu/aux)\n");
    }
    return s_regs_only == 1;
}

// The order must follow the fields of StateDigestSet, because a name and its value are looked up
// by the same index: 9 is "cd" in both.
const char* const k_part_names[STATE_DIGEST_PARTS] = {"cpu", "clk", "tim",  "ram",  "dirty", "mod",  "core", "av",  "aux",
                                                      "cd",  "spad", "dma", "sioR", "sioP", "sioM", "sioT", "sioX"};

}  // namespace

extern "C" void netplay_core_digest_parts(const CPUState* cpu, CoreDigestParts* out) {
    // Clearing first means a null CPU record leaves zeros in the result, not old values.
    if (out) *out = {};
    if (!cpu) return;
    CoreDigestParts d = {};
    // The GTE words as the guest reads them: a restored record holds them in
    // canonical form, the live one may not, and both mean the same registers.
    CPUState canon = *cpu;
    // The conversion works on a copy, so taking a digest leaves the live record as it was. Only
    // the GTE words are hashed from the copy.
    gte_cpu_canonicalize_backing(&canon);
    Crc c;
    c.bytes(cpu->gpr, sizeof cpu->gpr);
    c.u32(cpu->pc);
    c.u32(cpu->hi);
    c.u32(cpu->lo);
    // Of COP0 only these three registers count; a difference in another one does not show in this
    // part.
    c.u32(cpu->cop0[PSX_COP0_SR]);
    c.u32(cpu->cop0[PSX_COP0_CAUSE]);
    c.u32(cpu->cop0[PSX_COP0_EPC]);
    c.bytes(canon.gte, sizeof canon.gte);
    d.cpu = c.done();

    Crc k;
    // Time has its own part, so two runs with equal registers but different cycle counts agree in
    // cpu and differ in clk.
    k.u64(psx_cycle_count);
    k.u32(i_stat);
    k.u32(i_mask);
    k.u32(interrupts_get_cycles_since_vblank());
    k.bytes(g_psx_icache_tv, sizeof g_psx_icache_tv);
    d.clk = k.done();

    uint16_t values[3], targets[3];
    uint32_t modes[3], latches[3], rems[3];
    timers_get_snapshot(values, modes, targets, latches, rems);
    Crc t;
    // The order of the five groups is part of the result; swapping two loops would change tim for
    // the same timers.
    for (uint16_t v : values) t.u16(v);
    for (uint32_t v : modes) t.u32(v);
    for (uint16_t v : targets) t.u16(v);
    for (uint32_t v : latches) t.u32(v);
    for (uint32_t v : rems) t.u32(v);
    d.tim = t.done();

    const uint8_t* ram = memory_get_ram_ptr();
    d.ram = ram ? crc32_compute(ram, memory_get_ram_bytes()) : 0;

    // With no bitmap words the part stays 0.
    const uint32_t words = dirty_ram_get_bitmap_word_count();
    if (words) {
        Crc w;
        for (uint32_t i = 0; i < words; ++i) w.u32(dirty_ram_get_bitmap_word(i));
        d.dirty = w.done();
    }

    // The core word is a CRC over the part CRCs, so the parts show where a difference in it comes
    // from. The mod word is fed only when there is one; feeding a 0 in its place would give a
    // different core word.
    Crc all;
    all.u32(d.cpu);
    all.u32(d.clk);
    all.u32(d.tim);
    all.u32(d.ram);
    all.u32(d.dirty);
    if (psx_mod_netplay_has_state_digest()) {
        d.mod = psx_mod_netplay_state_digest();
        all.u32(d.mod);
    }
    d.core = all.done();
    if (out) *out = d;
}

extern "C" uint32_t netplay_core_digest(const CPUState* cpu) {
    CoreDigestParts d;
    netplay_core_digest_parts(cpu, &d);
    return d.core;
}

extern "C" uint32_t netplay_master_digest(const CPUState* cpu) {
    // Without this check a null record would still yield a value built from the drive alone.
    if (!cpu) return 0;
    Crc c;
    c.u32(netplay_core_digest(cpu));
    c.u32(netplay_cdrom_digest());
    return c.done();
}

extern "C" uint32_t netplay_av_digest(void) {
    Crc c;
    const uint32_t size = gpu_snapshot_bytes();
    const uint16_t* vram = gpu_get_vram();
    if (size) {
        uint8_t* p = grow(s_gpu_buf, size);
        if (p) {
            // The payload is written to scratch memory, so blanking its tail does not touch the
            // GPU. For a payload of 100 bytes, bytes 88 to 99 are zeroed before hashing.
            gpu_snapshot_write(p);
            // The last 12 bytes are host-side presentation fields.
            if (size >= 12) std::memset(p + size - 12, 0, 12);
            c.bytes(p, size);
        }
    }
    // VRAM is hashed straight from the live memory, so it still counts when the scratch buffer
    // could not be grown.
    if (vram) c.bytes(vram, BOOT_STATE_VRAM_BYTES);
    return c.done();
}

extern "C" uint32_t netplay_cdrom_digest(void) {
    return payload_crc(s_cd_buf, cdrom_snapshot_bytes, [](uint8_t* p, uint32_t) { cdrom_snapshot_write(p); });
}

extern "C" uint32_t netplay_spu_regs_digest(void) { return spu_payload_crc(); }

extern "C" uint32_t netplay_spu_digest(void) {
    const uint32_t r = spu_payload_crc();
    Crc c;
    // The payload CRC is fed into a second CRC, so even with RAM left out this is not the plain
    // value of netplay_spu_regs_digest.
    c.u32(r);
    const uint8_t* ram = spu_get_ram_ptr();
    const uint32_t bytes = spu_get_ram_bytes();
    if (!regs_only() && ram && bytes) c.bytes(ram, bytes);
    return c.done();
}

extern "C" uint32_t netplay_mdec_digest(void) { return mdec_payload_crc(); }

extern "C" uint32_t netplay_aux_digest(void) {
    Crc c;
    c.u32(netplay_spu_digest());
    c.u32(mdec_payload_crc());
    return c.done();
}

extern "C" uint32_t netplay_spad_digest(void) {
    const uint8_t* p = memory_get_scratchpad_ptr();
    // The scratchpad is 1024 bytes long.
    return p ? crc32_compute(p, 1024) : 0;
}

extern "C" uint32_t netplay_dma_digest(void) {
    return payload_crc(s_shared_buf, dma_snapshot_bytes, [](uint8_t* p, uint32_t) { dma_snapshot_write(p); });
}

extern "C" uint32_t netplay_sio_digest(void) {
    const uint32_t size = sio_snapshot_bytes();
    if (!size) return 0;
    uint8_t* p = grow(s_sio_buf, size);
    if (!p) return 0;
    sio_snapshot_write(p, size);
    uint32_t ends[5] = {};
    sio_snapshot_section_ends(ends, 5);
    // Hashing stops at the fourth section end, which leaves the sioX section out. With ends 40,
    // 60, 100, 120, 128 and size 128, bytes 0 to 119 count. If the ends do not fit the size, the
    // whole payload is hashed.
    if (ends[4] == size && ends[3] <= size) return crc32_compute(p, ends[3]);
    return payload_crc(s_shared_buf, sio_snapshot_bytes, [](uint8_t* q, uint32_t n) { sio_snapshot_write(q, n); });
}

extern "C" void netplay_sio_digest_parts(SioDigestParts* out) {
    if (!out) return;
    *out = {};
    const uint32_t size = sio_snapshot_bytes();
    if (!size) return;
    uint8_t* p = grow(s_sio_parts_buf, size);
    if (!p) return;
    sio_snapshot_write(p, size);
    uint32_t e[5] = {};
    sio_snapshot_section_ends(e, 5);
    // The ends must rise and finish at the size, or the unsigned lengths below would wrap.
    // Otherwise all five parts stay 0. With ends 40, 60, 100, 120, 128, sioP covers the 20 bytes
    // from 40 and sioX the last 8.
    if (e[4] != size || !(e[0] <= e[1] && e[1] <= e[2] && e[2] <= e[3] && e[3] <= size)) return;
    out->sioR = crc32_compute(p, e[0]);
    out->sioP = crc32_compute(p + e[0], e[1] - e[0]);
    out->sioM = crc32_compute(p + e[1], e[2] - e[1]);
    out->sioT = crc32_compute(p + e[2], e[3] - e[2]);
    out->sioX = crc32_compute(p + e[3], size - e[3]);
}

// Combines the device digests that the core word lacks. The picture is not among them, and the SIO
// word normally comes without its sioX section.
extern "C" uint32_t netplay_baseline_ext_digest(void) {
    Crc c;
    c.u32(netplay_aux_digest());
    c.u32(netplay_cdrom_digest());
    c.u32(netplay_spad_digest());
    c.u32(netplay_dma_digest());
    c.u32(netplay_sio_digest());
    return c.done();
}

extern "C" void state_digest_set(const CPUState* cpu, StateDigestSet* out) {
    if (!out) return;
    // With a null CPU record the seven core words are 0, while the device words are still taken.
    // The list below is positional and must keep the field order of StateDigestSet.
    CoreDigestParts core;
    netplay_core_digest_parts(cpu, &core);
    SioDigestParts sio;
    netplay_sio_digest_parts(&sio);
    *out = {core.cpu, core.clk, core.tim, core.ram, core.dirty, core.mod, core.core,
            netplay_av_digest(), netplay_aux_digest(), netplay_cdrom_digest(), netplay_spad_digest(),
            netplay_dma_digest(), sio.sioR, sio.sioP, sio.sioM, sio.sioT, sio.sioX};
}

extern "C" const char* state_digest_part_name(int index) {
    return index >= 0 && index < STATE_DIGEST_PARTS ? k_part_names[index] : "";
}

extern "C" uint32_t state_digest_part(const StateDigestSet* set, int index) {
    if (!set || index < 0 || index >= STATE_DIGEST_PARTS) return 0;
    // Copying the struct into an array makes index n its nth field. The assertion stops the build
    // when a field is added without raising the part count, but it cannot notice reordered fields.
    static_assert(sizeof(StateDigestSet) == STATE_DIGEST_PARTS * sizeof(uint32_t));
    uint32_t words[STATE_DIGEST_PARTS];
    std::memcpy(words, set, sizeof words);
    return words[index];
}

