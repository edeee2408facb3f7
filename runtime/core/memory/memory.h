// Guest memory map and bus: storage, address decode, device routing, the
// registers that live in the bus, and host access to guest memory.
#pragma once
#include <cstdint>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/sio/sio.h"

extern "C" {

enum : uint32_t {
    PSX_RAM_MAX_BYTES = 0x800000,
    PSX_SCRATCHPAD_BYTES = 0x400,
    PSX_BIOS_BYTES = 524288,
    PSX_CACHE_CTRL_ADDR = 0xFFFE0130,
    PSX_IMASK_TRACE_SIZE = 4096,
};

// RAM size mode. Generated code masks physical RAM addresses with
// g_psx_ram_mask on its fast path, so both stay plain globals.
extern uint32_t g_psx_ram_size;  // visible RAM: 0x200000 or 0x800000
extern uint32_t g_psx_ram_mask;  // 0x1FFFFF or 0x7FFFFF

// Interrupt status and mask (11 bits used each).
extern uint32_t i_stat;
extern uint32_t i_mask;
uint32_t memory_get_imask(void);

// Bus counters, read by diagnostics.
extern uint64_t g_kseg2_ignored_reads;
extern uint64_t g_kseg2_ignored_writes;
extern uint64_t g_io_openbus_reads;
extern uint64_t g_io_openbus_writes;
extern uint64_t g_mmio_access_count;
extern uint64_t g_shadow_mmio_hits;
extern uint64_t g_guest_store_count;
extern uint64_t g_vblank_ack_count;
// Last-store tracking (idle skip): with the switch set, raw word stores record
// address and value; halfword and byte stores set the address to 0xFFFFFFFF.
extern int g_psx_track_last_store;
extern uint32_t g_guest_last_store_addr;
extern uint32_t g_guest_last_store_val;
// Positive while a host store is in progress.
extern int g_host_store_depth;

// Memory callbacks installed in CPUState (read word, write word, read half,
// write half, read byte, write byte). Half and byte reads zero-extend.
uint32_t psx_read_word(uint32_t address);
void psx_write_word(uint32_t address, uint32_t value);
uint32_t psx_read_half(uint32_t address);
void psx_write_half(uint32_t address, uint32_t value);
uint32_t psx_read_byte(uint32_t address);
void psx_write_byte(uint32_t address, uint32_t value);

// Raw access: no lockstep, data-shard or render-pass wrapping.
uint32_t psx_read_word_raw(uint32_t address);
uint32_t psx_read_half_raw(uint32_t address);
void psx_write_word_raw(uint32_t address, uint32_t value);
void psx_write_half_raw(uint32_t address, uint32_t value);
void psx_write_byte_raw(uint32_t address, uint32_t value);
uint32_t psx_peek_word_untraced(uint32_t address);

// Host accessors. Host stores never go to the isolated cache.
void psx_host_write_word(uint32_t address, uint32_t value);
void psx_host_write_half(uint32_t address, uint32_t value);
void psx_host_write_byte(uint32_t address, uint32_t value);
uint32_t psx_guest_read_word(uint32_t address);
uint32_t psx_guest_read_half(uint32_t address);
uint32_t psx_guest_read_byte(uint32_t address);
// Side-effect-free read of RAM, scratchpad or BIOS words; 1 when readable.
int psx_peek_word(uint32_t address, uint32_t* out);
// A device-register word (0x1F801000-0x1F803FFF, any segment) as the guest
// would read it, for registers whose read changes nothing: memory control,
// the RAM size, I_STAT and I_MASK, DMA, the root counters, GPUSTAT, the SIO
// status and the SPU registers. FIFOs and data ports (GPUREAD, MDEC, the
// CD-ROM ports, the SIO and SPU data) read as 0. 0 outside the range.
int psx_peek_io_word(uint32_t address, uint32_t* out);

uint8_t* memory_get_ram_ptr(void);
uint8_t* memory_get_scratchpad_ptr(void);
uint32_t memory_get_ram_bytes(void);
int psx_ram_8mb_active(void);
// 8 MB request of the mod runtime; applied only at boot by memory_init.
int psx_mod_set_main_ram_8mb(int flag);
void psx_ram_reset_size_request(void);
void psx_ram_apply_size_request(void);
void memory_set_sr_ptr(uint32_t* sr);
uint32_t memory_get_sr(void);
uint32_t memory_get_bios_checksum(void);
// The 512 KiB BIOS ROM image (the kernel bless compares RAM with it).
uint8_t* memory_get_bios_ptr(void);

// Interrupt-mask trace.
struct PsxImaskTraceRecord {
    uint32_t old_mask;
    uint32_t new_mask;
    uint32_t func_addr;  // guest function running
    uint32_t store_pc;
    uint8_t width;  // 8, 16 or 32
    uint8_t bit7_set;
    uint8_t bit7_cleared;
    uint8_t in_exception;
};
const PsxImaskTraceRecord* memory_get_imask_trace(int* next_index, int* total);
uint32_t memory_get_imask_bit7_set_count(void);
uint32_t memory_get_imask_bit7_clear_count(void);

// Device registers 0x1F801000-0x1F803FFF by physical address.
uint32_t mmio_read32(uint32_t address);
uint32_t mmio_read16(uint32_t address);
uint32_t mmio_read8(uint32_t address);
// Untimed registers (memory control, the RAM size, I_STAT, I_MASK, GPUSTAT;
// the serial port's status, mode, control and baud and the drive's status,
// response and flag ports while their devices say so): what a read answers
// does not depend on how far the devices have advanced short of their next
// event, and the read moves none.
// The drive's ports among those while its reads are untimed: status, flag and
// the response FIFO (only the drive's events fill it; taking a byte moves none).
static inline int mmio_cdrom_read_untimed(uint32_t a) {
    return a - 0x1F801800u < 4u && a != 0x1F801802u && cdrom_reads_untimed();
}
static inline int mmio_read_untimed(uint32_t a) {
    if ((a >= 0x1F801000u && a <= 0x1F80103Fu) || (a >= 0x1F801060u && a <= 0x1F801063u) ||
        (a >= 0x1F801070u && a <= 0x1F801077u) || (a >= 0x1F801814u && a <= 0x1F801817u))
        return 1;
    if (a >= 0x1F801044u && a <= 0x1F80104Fu) return sio_reads_untimed();
    return mmio_cdrom_read_untimed(a);
}
// The device a read of a timed register depends on alone, when the read
// moves no device's next event: the serial port's receive data (while its
// reads run no countdown), the drive's status, response and flag ports (not
// its data FIFO, which DMA channel 3 reads too), DMA and the root counters;
// PSX_LEAD_COUNT for the rest.
static inline PsxLeadDevice mmio_read_device_alone(uint32_t a) {
    if (a >= 0x1F801100u && a <= 0x1F80112Fu) return PSX_LEAD_TIMERS;
    if (a >= 0x1F801080u && a <= 0x1F8010FFu) return PSX_LEAD_DMA;
    if (a >= 0x1F801040u && a <= 0x1F80104Fu) return sio_tick_idle() ? PSX_LEAD_SIO : PSX_LEAD_COUNT;
    if (a >= 0x1F801800u && a <= 0x1F801803u && a != 0x1F801802u) return PSX_LEAD_CDROM;
    return PSX_LEAD_COUNT;
}
// A register mmio_read_quiet may read: untimed, or answered by one device.
static inline int mmio_read_quiet_ok(uint32_t a) {
    // The serial port's registers: all of them while the port's reads run no
    // countdown (those sio_reads_untimed covers untimed, the rest the port's alone).
    if (a - 0x1F801040u < 0x10u) return sio_tick_idle();
    // The drive's status, response and flag ports are its alone, untimed or not.
    if (a - 0x1F801800u < 4u) return a != 0x1F801802u;
    return mmio_read_untimed(a) || mmio_read_device_alone(a) != PSX_LEAD_COUNT;
}
// A word or halfword read of a register mmio_read_quiet_ok names, made while
// the devices are quiet at the read's count (psx_devices_quiet_at) and no
// render pass runs: the bus's counts and the register's answer, as
// mmio_read32/16 give them (the device it depends on caught up first).
uint32_t mmio_read_quiet(uint32_t address, uint32_t size);
// The same of a byte or word of the drive's ports (0x1F801800-0x1F801803).
uint32_t mmio_read_quiet_cdrom(uint32_t address);
// That read while cdrom_reads_untimed: the drive's answer with no catch-up.
uint32_t mmio_read_quiet_cdrom_untimed(uint32_t address);
// A register whose answer holds read after read until the devices' next
// event, and whose reads move nothing but counts and traces: how many more
// reads mmio_reads_repeated may make at once, short of the one whose count
// makes something happen; 0 for any other register, or while a render pass
// or a shadow watch runs.
uint32_t mmio_read_repeat_room(uint32_t address);
// A root counter's value register, whose answer moves with time alone
// between events (timers_ahead_step foretells it).
static inline int mmio_read_is_counter(uint32_t a) {
    return a == 0x1F801100u || a == 0x1F801110u || a == 0x1F801120u;
}
// Any byte of those registers or of the unused word after them, in one
// test: where an access at any width to a counter's value goes apart.
static inline int mmio_is_counter_value(uint32_t p) { return ((p - 0x1F801100u) & ~0x33u) == 0; }
// The count mmio_read_quiet made its last read at.
extern uint64_t g_mmio_quiet_read_cycle;
// The counts and traces of `reads` more reads of such a register, as that
// many quiet reads in a row leave them.
void mmio_reads_repeated(uint32_t address, uint32_t reads);
void mmio_write32(uint32_t address, uint32_t value);
void mmio_write16(uint32_t address, uint32_t value);
void mmio_write8(uint32_t address, uint32_t value);
// The registers mmio_write_quiet_ok may name (physical): the drive's ports.
static inline int mmio_write_quiet_port(uint32_t a) { return (a & ~3u) == 0x1F801800u; }
// A drive port's byte or word store that mmio_write8/32 make with the drive
// alone, or no device, brought up to now whenever the devices are quiet at
// the store's count: DMA channel 3 idle and no cycle sampler to read the
// state there. A runner that keeps the CPU's state in locals may then make
// the store in its own step with mmio_write_quiet, the counts written back
// and the batch folded in first.
static inline int mmio_write_quiet_ok(uint32_t a) {
    return mmio_write_quiet_port(a) && !psx_cycle_sample_period && !dma_cdrom_transfer_active();
}
// That store, as mmio_write8/32 make it on their drive-alone path; 0 for
// the index port's, which brings no device up to now and moves no event.
int mmio_write_quiet(uint32_t address, uint32_t value);
// The index port's store of mmio_write_quiet.
void mmio_write_quiet_index(uint32_t value);
// The first serial port's registers: a store there moves that port alone
// (mmio_write8/16/32 bring it alone up to now where nothing else is due),
// so a runner that keeps the CPU's state in locals may make it in its own
// step while the devices are quiet at its count and no cycle sampler reads
// the state, the counts written back and the batch folded in first.
static inline int mmio_write_sio_port(uint32_t a) { return a - 0x1F801040u < 0x10u; }
// I_MASK write: `value` already in its lane, `lane_mask` the bits it covers.
void interrupt_write_mask_masked(uint32_t value, uint32_t lane_mask, uint32_t width_bits);

// RAM, scratchpad, bus registers, the RAM size mode (2 MB) and request, I_STAT,
// I_MASK, the bus counters and the interrupt-mask trace back to power-on; the
// SR pointer is dropped. The BIOS image stays.
void memory_power_on_reset(void);

// The power-on reset keeping the SR pointer, the RAM size request and cache
// control, then the code-coherence state's boot clear and memory_bring_up.
void memory_init(const char* bios_path);
// The bring-up of a machine the power-on pass has just cleared: applies the RAM
// size request and loads the BIOS image, clearing nothing. A missing, unreadable
// or short BIOS file prints a FATAL line on standard error and exits with status 1.
void memory_bring_up(const char* bios_path);

}  // extern "C"
