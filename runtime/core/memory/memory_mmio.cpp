// Routing of device-register accesses (0x1F801000-0x1F803FFF) by access width.
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/game_sites.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/memory/memory_internal.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/devices/timers/timers.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/gpu/pass/render_pass_bus.h"
#include "runtime/include/psx_contract.h"
#include "runtime/overlay/overlay.h"

uint64_t g_io_openbus_reads = 0;
uint64_t g_io_openbus_writes = 0;
uint64_t g_mmio_access_count = 0;
uint64_t g_shadow_mmio_hits = 0;

// Defined with the interrupt registers.
void memory_ack_istat(uint32_t lane_value, uint32_t lane_mask);

static inline bool in(uint32_t a, uint32_t lo, uint32_t hi) { return a >= lo && a <= hi; }
static inline bool is_expansion2(uint32_t a) { return in(a, 0x1F802000u, 0x1F802FFFu); }
static inline bool is_mem_ctrl(uint32_t a) { return in(a, 0x1F801000u, 0x1F80103Fu); }
static inline bool is_sio(uint32_t a) { return in(a, 0x1F801040u, 0x1F80105Fu); }
static inline bool is_ram_size(uint32_t a) { return in(a, 0x1F801060u, 0x1F801063u); }
static inline bool is_dma(uint32_t a) { return in(a, 0x1F801080u, 0x1F8010FFu); }
static inline bool is_timers(uint32_t a) { return in(a, 0x1F801100u, 0x1F80112Fu); }
static inline bool is_cdrom(uint32_t a) { return in(a, 0x1F801800u, 0x1F801803u); }
static inline bool is_mdec(uint32_t a) { return in(a, 0x1F801820u, 0x1F801827u); }
static inline bool is_spu(uint32_t a) { return in(a, 0x1F801C00u, 0x1F801FFFu); }

static inline uint32_t& mem_ctrl_word(uint32_t a) { return g_mem_bus.mem_ctrl[(a - 0x1F801000u) >> 2]; }
static inline uint32_t lane16(uint32_t word, uint32_t a) { return (word >> (8 * (a & 2u))) & 0xFFFFu; }
static inline uint32_t lane8(uint32_t word, uint32_t a) { return (word >> (8 * (a & 3u))) & 0xFFu; }
static inline uint32_t merge(uint32_t old, uint32_t lane_value, uint32_t lane_mask) {
    return (old & ~lane_mask) | (lane_value & lane_mask);
}

// Reads whose answer does not depend on how far the devices have advanced
// while no event falls due: memory control, the RAM size, the interrupt
// registers and GPUSTAT. (The I_STAT read's serial tick counts reads, not time.)
static inline bool read_is_untimed(uint32_t a) { return mmio_read_untimed(a); }


static inline void mmio_count_access(void) {
    ++g_mmio_access_count;
    g_shadow_mmio_hits += uint32_t(g_shadow_mmio_watch);
}

static inline PsxLeadDevice read_device_alone(uint32_t a) { return mmio_read_device_alone(a); }

// Reads that move no device's next event: the untimed ones and those one
// device answers alone (a root counter's mode read clears only its reached
// flags, a DMA read changes nothing).
static inline bool read_is_pure(uint32_t a) { return read_is_untimed(a) || read_device_alone(a) != PSX_LEAD_COUNT; }

// Every timed read first brings what its answer depends on up to now: with
// no device event due before it, that device alone, else every device; an
// untimed one made while no event is due costs the deadline comparison only.
// A read that is not pure may have moved a device's next event, so the next
// catch-up measures again.
static inline void mmio_enter_read(uint32_t a) {
    if (!(read_is_untimed(a) && psx_devices_quiet_for_read())) {
        const PsxLeadDevice d = read_device_alone(a);
        if (d != PSX_LEAD_COUNT && psx_devices_quiet_for_read()) {
            psx_devices_catch_up_one(d);
        } else {
            psx_devices_mmio_sync();
            if (!read_is_pure(a)) g_psx_devices_deadline_stale = 1;
        }
    }
    mmio_count_access();
}

// A write is made with the devices at now; what it may have rescheduled is
// measured again as soon as it is done (mmio_leave_write).
static inline void mmio_enter_write(void) {
    psx_devices_mmio_sync();
    g_psx_devices_deadline_stale = 1;
    mmio_count_access();
}

static inline void mmio_leave_write(void) { psx_devices_rescheduled(); }

// A serial-port write moves no other device's next event: with none due by
// now, the port alone comes up to now and only its distance is measured again.
static inline bool mmio_write_sio_alone(uint32_t a) {
    if (!is_sio(a) || !sio_tick_idle() || !psx_devices_catch_up_for_sio_write()) return false;
    mmio_count_access();
    return true;
}

// A drive register write moves only the drive, and only DMA channel 3 reads
// the drive between events: with the channel idle and no device event due by
// now, the drive alone comes up to now and only its distance is measured again.
// Its index register only selects what the other ports reach: nothing the
// drive does in time reads it, so with nothing due the index write takes no
// catch-up and moves no event.
enum CdromWrite { CDROM_WRITE_FULL, CDROM_WRITE_ALONE, CDROM_WRITE_INDEX };
static inline CdromWrite mmio_write_cdrom_alone(uint32_t a) {
    if (!is_cdrom(a) || dma_cdrom_transfer_active()) return CDROM_WRITE_FULL;
    if ((a & 3u) == 0) {
        if (!psx_devices_quiet_for_read()) return CDROM_WRITE_FULL;
        mmio_count_access();
        return CDROM_WRITE_INDEX;
    }
    if (!psx_devices_catch_up_for_cdrom_write()) return CDROM_WRITE_FULL;
    mmio_count_access();
    return CDROM_WRITE_ALONE;
}

// The write made so, where it may be (false: the full path's).
static inline bool mmio_write_cdrom_quick(uint32_t a, uint32_t v) {
    const CdromWrite k = mmio_write_cdrom_alone(a);
    if (k == CDROM_WRITE_FULL) return false;
    cdrom_write(a, v);
    if (k == CDROM_WRITE_ALONE) psx_devices_cdrom_written();
    return true;
}

extern "C" void mmio_write_quiet_index(uint32_t v) {
    mmio_count_access();
    cdrom_write_index(v);
}

extern "C" int mmio_write_quiet(uint32_t a, uint32_t v) {
    if ((a & 3u) == 0) {
        mmio_write_quiet_index(v);
        return 0;
    }
    mmio_count_access();
    psx_devices_catch_up_one(PSX_LEAD_CDROM);
    cdrom_write(a, v);
    psx_devices_cdrom_written();
    return 1;
}

static inline bool read_refused(uint32_t a, uint32_t size) {
    return g_psx_render_pass_active && !render_pass_mmio_read_allowed(a, size);
}

static inline uint32_t read_istat(void) {
    if (!g_psx_render_pass_active) sio_tick(0);
    return i_stat;
}

// ---- Reads -------------------------------------------------------------------

static inline uint32_t read32_routed(uint32_t a) {
    if (is_mem_ctrl(a)) return mem_ctrl_word(a);
    if (is_sio(a)) return sio_read(a);
    if (is_ram_size(a)) return g_mem_bus.ram_size_reg;
    if (in(a, 0x1F801070u, 0x1F801073u)) return read_istat();
    if (in(a, 0x1F801074u, 0x1F801077u)) return i_mask;
    if (is_dma(a)) return dma_read(a);
    if (is_timers(a)) return timers_read(a);
    if (is_cdrom(a)) return cdrom_read(a);
    if (a == 0x1F801810u) return gpu_read_gpuread();
    if (a == 0x1F801814u) return gpu_read_gpustat();
    if (a == 0x1F801820u || a == 0x1F801824u) return mdec_read(a);
    if (is_spu(a)) return spu_read(a);
    if (!is_expansion2(a)) ++g_io_openbus_reads;
    return 0;
}

static inline uint32_t read16_routed(uint32_t a) {
    if (is_mem_ctrl(a)) return lane16(mem_ctrl_word(a), a);
    if (is_sio(a)) return sio_read(a) & 0xFFFFu;
    if (is_ram_size(a)) return lane16(g_mem_bus.ram_size_reg, a);
    if (in(a, 0x1F801070u, 0x1F801072u)) return lane16(read_istat(), a);
    if (in(a, 0x1F801074u, 0x1F801076u)) return lane16(i_mask, a);
    if (is_dma(a)) return lane16(dma_read(a & 0x1F8010FCu), a);
    if (is_timers(a)) return timers_read(a) & 0xFFFFu;
    if (is_mdec(a)) return lane16(mdec_read(a & 0x1F801824u), a);
    if (is_spu(a)) return spu_read(a);
    ++g_io_openbus_reads;
    return 0;
}

extern "C" uint32_t mmio_read32(uint32_t a) {
    if (read_refused(a, 4)) return 0;
    mmio_enter_read(a);
    return read32_routed(a);
}

extern "C" uint32_t mmio_read16(uint32_t a) {
    if (read_refused(a, 2)) return 0;
    mmio_enter_read(a);
    return read16_routed(a);
}

static inline uint32_t read8_routed(uint32_t a) {
    if (is_mem_ctrl(a)) return lane8(mem_ctrl_word(a), a);
    if (in(a, 0x1F801040u, 0x1F80104Fu)) return sio_read(a & 0x1F803FFCu) & 0xFFu;
    if (is_ram_size(a)) return lane8(g_mem_bus.ram_size_reg, a);
    if (in(a, 0x1F801070u, 0x1F801073u)) return lane8(read_istat(), a);
    if (in(a, 0x1F801074u, 0x1F801077u)) return lane8(i_mask, a);
    if (is_dma(a)) return lane8(dma_read(a & 0x1F8010FCu), a);
    if (is_cdrom(a)) return cdrom_read(a) & 0xFFu;
    if (is_mdec(a)) return lane8(mdec_read(a & 0x1F801824u), a);
    if (!is_expansion2(a)) ++g_io_openbus_reads;
    return 0;
}

extern "C" uint32_t mmio_read8(uint32_t a) {
    if (read_refused(a, 1)) return 0;
    mmio_enter_read(a);
    return read8_routed(a);
}

// The caller made the catch-up test with the read's own count, so only the
// device the answer depends on, the bus's counts and the answer remain.
uint64_t g_mmio_quiet_read_cycle = 0;

[[gnu::noinline]] static uint32_t read_quiet_routed(uint32_t a, uint32_t size) {
    if (!read_is_untimed(a)) psx_devices_catch_up_one(read_device_alone(a));
    return size == 4 ? read32_routed(a) : size == 2 ? read16_routed(a) : read8_routed(a);
}

// The drive's status, response and flag ports.
[[gnu::noinline]] static uint32_t read_quiet_cdrom(uint32_t a) {
    if (!mmio_cdrom_read_untimed(a)) psx_devices_catch_up_one(PSX_LEAD_CDROM);
    return cdrom_read(a);
}

// (No catch-up moves the counts: they are made first.)
extern "C" uint32_t mmio_read_quiet(uint32_t a, uint32_t size) {
    g_mmio_quiet_read_cycle = psx_cycle_count;
    mmio_count_access();
    if (in(a, 0x1F801040u, 0x1F80104Fu)) return sio_read_quiet(a, size);
    // (A halfword of the drive's is open bus.)
    if (is_cdrom(a) && size != 2) return read_quiet_cdrom(a);
    return read_quiet_routed(a, size);
}

extern "C" uint32_t mmio_read_quiet_cdrom(uint32_t a) {
    g_mmio_quiet_read_cycle = psx_cycle_count;
    mmio_count_access();
    if (!mmio_cdrom_read_untimed(a)) psx_devices_catch_up_one(PSX_LEAD_CDROM);
    return cdrom_read(a);
}

extern "C" uint32_t mmio_read_quiet_cdrom_untimed(uint32_t a) {
    g_mmio_quiet_read_cycle = psx_cycle_count;
    mmio_count_access();
    return cdrom_read(a);
}

// DMA registers only a transfer's end or a write moves (the GPU channel's
// control read is noted by the list walker, so it is left out).
static inline bool dma_reg_steady(uint32_t a) {
    if (in(a, 0x1F8010F0u, 0x1F8010F7u)) return true;
    return in(a, 0x1F801080u, 0x1F8010EFu) && (a & 0xCu) == 0x8u && (a & ~3u) != 0x1F8010A8u;
}

extern "C" uint32_t mmio_read_repeat_room(uint32_t a) {
    if (g_psx_render_pass_active || g_shadow_mmio_watch) return 0;
    if (in(a, 0x1F801044u, 0x1F80104Fu)) return sio_repeat_room();
    if (is_mem_ctrl(a) || is_ram_size(a) || in(a, 0x1F801070u, 0x1F801077u)) return 0xFFFFFFFFu;
    if (in(a, 0x1F801814u, 0x1F801817u)) {
        const uint32_t polls = gpu_gpustat_poll_count();
        return polls < 999u ? 999u - polls : 0u;
    }
    if (a == 0x1F801800u || a == 0x1F801803u) return cdrom_reads_untimed() ? 0xFFFFFFFFu : 0u;
    if (dma_reg_steady(a)) return 0xFFFFFFFFu;
    return 0;
}

extern "C" void mmio_reads_repeated(uint32_t a, uint32_t reads) {
    if (in(a, 0x1F801814u, 0x1F801817u)) {
        gpu_set_gpustat_poll_count(gpu_gpustat_poll_count() + reads);
    } else if (in(a, 0x1F801044u, 0x1F80104Fu)) {
        sio_reads_counted(reads);
    } else if (a == 0x1F801800u || a == 0x1F801803u) {
        cdrom_reads_repeated(a, reads);
    }
}

// ---- Writes ------------------------------------------------------------------

// The BIOS shell's GPU command routine stores words of a packet whose address
// is in a0; the GPU is told which packet each word came from.
static uint32_t gp0_source_key(void) {
    const Kelvane::RelocatedBiosSite& site = Kelvane::k_shell_gp0_packet_store;
    if (debug_cpu_ptr && g_debug_last_store_pc == site.pc && psx_bios_code_relocated(site.ram_off, site.rom_off))
        return psx_gpu_packet_key(debug_cpu_ptr->gpr[4] - 4u);
    return 0x1F801810u;
}

static void write32_decode(uint32_t a, uint32_t v) {
    if (is_mem_ctrl(a)) {
        mem_ctrl_word(a) = v;
    } else if (is_sio(a)) {
        sio_write(a, v);
    } else if (is_ram_size(a)) {
        g_mem_bus.ram_size_reg = v;
    } else if (in(a, 0x1F801070u, 0x1F801073u)) {
        memory_ack_istat(v, 0xFFFFFFFFu);
    } else if (in(a, 0x1F801074u, 0x1F801077u)) {
        interrupt_write_mask_masked(v, 0xFFFFFFFFu, 32);
    } else if (is_dma(a)) {
        dma_write(a, v);
    } else if (is_timers(a)) {
        timers_write(a, v);
    } else if (is_cdrom(a)) {
        cdrom_write(a, v);
    } else if (a == 0x1F801810u) {
        gpu_set_gp0_source(gp0_source_key());
        gpu_write_gp0(v);
    } else if (a == 0x1F801814u) {
        gpu_write_gp1(v);
    } else if (a == 0x1F801820u || a == 0x1F801824u) {
        mdec_write(a, v);
    } else if (is_spu(a)) {
        spu_write(a, uint16_t(v));
    } else if (!is_expansion2(a)) {
        ++g_io_openbus_writes;
    }
}

// Read-modify-write of an MDEC register word for a narrow store.
static void mdec_write_lane(uint32_t a, uint32_t lane_value, uint32_t lane_mask) {
    uint32_t reg = a & 0x1F801824u;
    mdec_write(reg, merge(mdec_read(reg), lane_value, lane_mask));
}

static void write16_decode(uint32_t a, uint32_t v) {
    uint32_t shift = 8 * (a & 2u);
    uint32_t lv = (v & 0xFFFFu) << shift;
    uint32_t lm = 0xFFFFu << shift;
    if (is_mem_ctrl(a)) {
        mem_ctrl_word(a) = merge(mem_ctrl_word(a), lv, lm);
    } else if (is_sio(a)) {
        sio_write(a, v);
    } else if (is_ram_size(a)) {
        g_mem_bus.ram_size_reg = merge(g_mem_bus.ram_size_reg, lv, lm);
    } else if (in(a, 0x1F801070u, 0x1F801072u)) {
        memory_ack_istat(lv, lm);
    } else if (in(a, 0x1F801074u, 0x1F801076u)) {
        interrupt_write_mask_masked(lv, lm, 16);
    } else if (is_dma(a)) {
        dma_write_masked(a & 0x1F8010FCu, lv, lm);
    } else if (is_timers(a)) {
        timers_write(a, v);
    } else if (is_mdec(a)) {
        mdec_write_lane(a, lv, lm);
    } else if (is_spu(a)) {
        spu_write(a, uint16_t(v));
    } else {
        ++g_io_openbus_writes;
    }
}

static void write8_decode(uint32_t a, uint32_t v) {
    uint32_t shift = 8 * (a & 3u);
    uint32_t lv = (v & 0xFFu) << shift;
    uint32_t lm = 0xFFu << shift;
    if (is_mem_ctrl(a)) {
        mem_ctrl_word(a) = merge(mem_ctrl_word(a), lv, lm);
    } else if (is_sio(a)) {
        sio_write(a & 0x1F80105Cu, v);
    } else if (is_ram_size(a)) {
        g_mem_bus.ram_size_reg = merge(g_mem_bus.ram_size_reg, lv, lm);
    } else if (in(a, 0x1F801070u, 0x1F801073u)) {
        memory_ack_istat(lv, lm);
    } else if (in(a, 0x1F801074u, 0x1F801077u)) {
        interrupt_write_mask_masked(lv, lm, 8);
    } else if (is_dma(a)) {
        dma_write_masked(a & 0x1F8010FCu, lv, lm);
    } else if (is_timers(a)) {
        uint32_t reg = a & 0x1F80113Cu;
        timers_write(reg, merge(timers_read(reg), lv, lm));
    } else if (is_cdrom(a)) {
        cdrom_write(a, v);
    } else if (is_mdec(a)) {
        mdec_write_lane(a, lv, lm);
    } else if (a == 0x1F802023u) {
        // Expansion-region console port: boot ROMs and homebrew print here.
        psx_guest_tty_putchar(uint8_t(v));
    } else if (!is_expansion2(a)) {
        ++g_io_openbus_writes;
    }
}

extern "C" void mmio_write32(uint32_t a, uint32_t v) {
    if (mmio_write_sio_alone(a)) {
        write32_decode(a, v);
        psx_devices_sio_written();
        return;
    }
    if (mmio_write_cdrom_quick(a, v)) return;
    mmio_enter_write();
    write32_decode(a, v);
    mmio_leave_write();
}

extern "C" void mmio_write16(uint32_t a, uint32_t v) {
    if (mmio_write_sio_alone(a)) {
        write16_decode(a, v);
        psx_devices_sio_written();
        return;
    }
    mmio_enter_write();
    write16_decode(a, v);
    mmio_leave_write();
}

extern "C" void mmio_write8(uint32_t a, uint32_t v) {
    if (mmio_write_sio_alone(a)) {
        write8_decode(a, v);
        psx_devices_sio_written();
        return;
    }
    if (mmio_write_cdrom_quick(a, v)) return;
    mmio_enter_write();
    write8_decode(a, v);
    mmio_leave_write();
}

extern "C" int psx_peek_io_word(uint32_t address, uint32_t* out) {
    if (address >= 0xC0000000u) return 0;
    const uint32_t a = address & 0x1FFFFFFCu;
    if (!in(a, 0x1F801000u, 0x1F803FFFu)) return 0;
    uint32_t v = 0;
    if (is_mem_ctrl(a)) v = mem_ctrl_word(a);
    else if (is_ram_size(a)) v = g_mem_bus.ram_size_reg;
    else if (a == 0x1F801070u) v = i_stat;
    else if (a == 0x1F801074u) v = i_mask;
    else if (is_dma(a)) v = dma_peek(a);
    else if (is_timers(a)) v = timers_peek(a);
    else if (a == 0x1F801814u) v = gpu_read_gpustat();
    else if (a == 0x1F801044u) v = sio_peek_stat();
    else if (is_spu(a)) v = uint32_t(spu_peek(a)) | uint32_t(spu_peek(a + 2)) << 16;
    if (out) *out = v;
    return 1;
}
