// Emulation-side recorders: fixed rings and tables filled in place on the
// emulation thread, plus the hooks the core calls that record nothing here.
#include "debug/recorders/recorders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/commands/run_control.h"
#include "debug/commands/trace_watch_handlers.h"
#include "debug/debug_server.h"
#include "debug/recorders/frame_trace.h"
#include "debug/recorders/parity_trace.h"
#include "debug/recorders/phase_sampler.h"
#include "runtime/host/safe_format.h"
#include "debug/recorders/wide_png.h"
#include "debug/rings/card_watch.h"
#include "debug/rings/device_trace.h"
#include "debug/rings/event_ring.h"
#include "debug/rings/gpu_timeline.h"
#include "debug/rings/guest_cycle_profile.h"
#include "debug/rings/present_image_ring.h"
#include "debug/rings/latency_ring.h"
#include "debug/rings/video_telemetry.h"
#include "debug/rings/segment_miss.h"
#include "debug/server/debug_startup.h"
#include "runtime/diag/hooks.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/include/psx_contract.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"

uint64_t g_frame_count = 0;
int g_ram_read_watch_active = 0;
CPUState* debug_cpu_ptr = nullptr;
uint64_t g_debug_poll_mask = ~uint64_t(0) >> 2;
CPUState* g_recorder_cpu = nullptr;

namespace {

constexpr uint64_t k_fp_seed = 0x14650FB0739D0383ull;
constexpr uint8_t k_timeline_display = 8;

// Rings allocated on first write, zero-filled, kept for the process.
DebugReadRecord* s_rec_buf;
DebugUnknownRecord* s_unknown_ring;
DebugBiosCallRecord* s_bioscall_ring;
DebugFpRecord* s_fp_ring;
DebugDispSlot s_disp_ring[DEBUG_DISP_RING];
DebugUnknownUnique s_unknown_unique[DEBUG_UNKNOWN_UNIQUE];
DebugBiosCallUnique s_bioscall_unique[DEBUG_BIOSCALL_UNIQUE];
DebugCycWatchRecord s_cyc_watch_ring[DEBUG_CYC_WATCH_RING];

const EnvFlag s_display_ring_env{"PSX_DISPLAY_RING", ENV_UNLESS_0, 1};
const EnvFlag s_fmv_quiet_allowed{"PSX_DEBUG_FMV_QUIET", ENV_UNLESS_0, 1};

// Returns null when calloc fails, and the next call tries again. Callers must test the result
// before indexing the ring.
template <typename T>
T* ring_alloc(T*& ring, size_t records) {
    if (!ring) ring = static_cast<T*>(std::calloc(records, sizeof(T)));
    return ring;
}

// Slots without a seed start at zero. Power-on and the reset after a savestate load share this, so
// both begin from the same values.
void fp_start_values(DebugRecorders& d) {
    std::memset(d.fp, 0, sizeof d.fp);
    d.fp[0] = k_fp_seed;  // wr
    d.fp[1] = k_fp_seed;  // pc
    d.fp[4] = k_fp_seed;  // mmio
    d.fp[6] = k_fp_seed;  // sp
}

DebugRecorders power_on_recorders() {
    DebugRecorders d{};
    // A negative frame means no read watch frame is chosen.
    d.rec_frame = -1;
    d.cyc_max_hits = 16;
    // Values that no real observation can match: a masked address never has its top bits set. The
    // first instruction seen is therefore not taken for a repeat.
    d.cyc_last_phys = 0xFFFFFFFFu;
    d.cyc_last_cycle = ~0ull;
    fp_start_values(d);
    return d;
}

// Side-effect-free read of guest bytes: RAM, scratchpad and BIOS only. The
// I/O range reads as zeros so an inspection never pops a device FIFO.
void peek_bytes(uint32_t address, uint8_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t a = address + uint32_t(i);
        uint32_t word = 0;
        // Picks one byte out of the little-endian word, so start and length need no alignment.
        // With word 0x44332211, address 0x80010002 shifts by 16 and yields 0x33. A failed peek
        // yields 0.
        out[i] = psx_peek_word(a & ~3u, &word) ? uint8_t(word >> ((a & 3u) * 8)) : 0;
    }
}

bool display_ring_enabled() { return s_display_ring_env.get() == 1; }

// The display ring keeps each frame's VRAM as 512 rows drawn from a shared
// pool: a row the frame left as the previous capture had it is that row once
// more. Only rows the GPU marked as written are compared, and those that
// changed copied.
constexpr uint32_t k_no_row = 0xFFFFFFFFu;
// Every slot's rows and the last capture's, all different at worst.
constexpr uint32_t k_pool_rows = (DEBUG_DISP_RING + 1) * DEBUG_DISP_ROWS;
constexpr size_t k_row_bytes = DEBUG_DISP_ROW_WORDS * sizeof(uint16_t);

// Reference-counted row store. Every row number is either on the free stack with a count of zero
// or held by ring slots and last.
struct DispPool {
    uint16_t* px;  // k_pool_rows rows, taken on first use
    // A row is shared only at its own row number, so its count reaches at most DEBUG_DISP_RING
    // slots plus one for last.
    uint16_t refs[k_pool_rows];
    uint32_t free_rows[k_pool_rows];
    uint32_t free_count;
    uint32_t slot_rows[DEBUG_DISP_RING][DEBUG_DISP_ROWS];
    // Holds its own reference, so the comparison base survives when the slot that captured it is
    // reused.
    uint32_t last[DEBUG_DISP_ROWS];  // the newest capture's rows, k_no_row before one
};
DispPool* s_pool;

uint16_t* pool_row(uint32_t index) { return s_pool->px + size_t(index) * DEBUG_DISP_ROW_WORDS; }

// Gives up one reference and returns the row to the stack when it was the last. The handle is
// cleared, so releasing it again does nothing.
void pool_release(uint32_t& index) {
    if (index == k_no_row) return;
    if (--s_pool->refs[index] == 0) s_pool->free_rows[s_pool->free_count++] = index;
    index = k_no_row;
}

// Overwrites dst without releasing it. The caller must have released the old row first, or its
// reference is never given back.
void pool_share(uint32_t& dst, uint32_t index) {
    ++s_pool->refs[index];
    dst = index;
}

bool pool_start() {
    if (s_pool) return true;
    auto* p = static_cast<DispPool*>(std::calloc(1, sizeof(DispPool)));
    if (!p) return false;
    // Pages of rows never used are never touched.
    p->px = static_cast<uint16_t*>(std::calloc(k_pool_rows, k_row_bytes));
    if (!p->px) {
        std::free(p);
        return false;
    }
    // Filled in descending order so that the stack hands out row 0 first, then 1, and high rows
    // are reached only when needed.
    for (uint32_t i = 0; i < k_pool_rows; ++i) p->free_rows[i] = k_pool_rows - 1 - i;
    p->free_count = k_pool_rows;
    for (uint32_t i = 0; i < DEBUG_DISP_RING; ++i) {
        // The zero fill from calloc would name row 0, so every handle has to be set to empty
        // explicitly.
        for (uint32_t& r : p->slot_rows[i]) r = k_no_row;
        s_disp_ring[i].rows = p->slot_rows[i];
    }
    for (uint32_t& r : p->last) r = k_no_row;
    // Set only after everything is filled in: a non-null s_pool is what the other functions take
    // as a complete pool.
    s_pool = p;
    return true;
}

void release_slot(DebugDispSlot& slot) {
    // rows is null until the pool exists, and the power-on reset comes through here even then.
    if (!slot.rows) return;
    for (uint32_t r = 0; r < DEBUG_DISP_ROWS; ++r) pool_release(slot.rows[r]);
}

// Needs a started pool and a slot already released. Afterwards each row of the slot refers to the
// same pool row as last, so an unchanged row costs one count and no copy.
void capture_rows(DebugDispSlot& slot, const uint16_t* vram) {
    DispPool& p = *s_pool;
    uint64_t written[8];
    // Eight 64-bit words carry one bit per VRAM row. A zero result means the marks are not used
    // and every row is compared instead.
    const bool marked = gpu_vram_dirty_take_active(GPU_VRAM_READER_DISPLAY_RING, written) != 0;
    for (uint32_t r = 0; r < DEBUG_DISP_ROWS; ++r) {
        const uint16_t* src = vram + size_t(r) * DEBUG_DISP_ROW_WORDS;
        uint32_t& last = p.last[r];
        // Row 100 is bit 36 of word 1. Without a previous capture the row has to be copied
        // whatever its mark says.
        if (marked && last != k_no_row && !(written[r >> 6] >> (r & 63) & 1)) {
            pool_share(slot.rows[r], last);
            continue;
        }
        // A marked row may have been rewritten with the same pixels; the compare keeps it shared.
        if (last == k_no_row || std::memcmp(pool_row(last), src, k_row_bytes) != 0) {
            // Releasing before taking a new row matters for the bound. The other slots hold at
            // most DEBUG_DISP_RING - 1 sets of rows and last holds one, so a free row remains.
            pool_release(last);
            last = p.free_rows[--p.free_count];  // never short: see k_pool_rows
            // This count belongs to last; the share below adds the slot's, making 2.
            p.refs[last] = 1;
            std::memcpy(pool_row(last), src, k_row_bytes);
        }
        pool_share(slot.rows[r], last);
    }
}

void record_display_slot(uint32_t frame) {
    if (!display_ring_enabled() || g_debug_rec.capture_frozen) return;
    if (!pool_start()) return;
    DebugDispSlot& slot = s_disp_ring[frame % DEBUG_DISP_RING];
    // Done before the display checks, so a frame with the display off leaves its number in the
    // slot with valid 0 and no rows. Readers must test valid before using the info or picture.
    release_slot(slot);
    slot.frame = frame;
    slot.valid = 0;
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    if (info.disabled || info.width <= 0 || info.height <= 0) return;
    // Packs the position as y in the high half and x in the low half: x 320 and y 240 give
    // 0x00F00140.
    gpu_timeline_note(k_timeline_display, uint32_t(info.y) * 65536u + uint32_t(info.x), 0);
    static_assert(sizeof(GpuDisplayInfo) == sizeof slot.info, "display info copy");
    std::memcpy(slot.info, &info, sizeof slot.info);
    // No OpenGL surfaces exist to read back: the CPU copy of VRAM is current.
    const uint16_t* vram = gpu_get_vram();
    if (!vram) return;
    capture_rows(slot, vram);
    slot.valid = 1;
}

// The caller must have checked g_recorder_cpu, which is read here without a test.
void fill_frame_record(DebugFrameRecord& r, uint32_t frame) {
    std::memset(&r, 0, sizeof r);
    r.frame = frame;
    r.verify = -1;
    const CPUState* cpu = g_recorder_cpu;
    std::memcpy(r.gpr, cpu->gpr, sizeof r.gpr);
    r.hi = cpu->hi;
    r.lo = cpu->lo;
    // Coprocessor 0 registers 12, 13 and 14 are the MIPS status, cause and exception PC.
    r.sr = cpu->cop0[12];
    r.cause = cpu->cop0[13];
    r.epc = cpu->cop0[14];
    r.i_stat = i_stat;
    r.i_mask = i_mask;
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    r.disp_x = uint16_t(info.x);
    r.disp_y = uint16_t(info.y);
    r.disp_w = uint16_t(info.width);
    r.disp_h = uint16_t(info.height);
    r.display_off = uint8_t(info.disabled ? 1 : 0);
    r.pad_buttons = sio_get_pad_buttons();
    r.sio_stat = uint16_t(sio_peek_stat());
    r.sio_ctrl = uint16_t(sio_peek_ctrl());
    r.total_dispatches = g_frame_count;
    std::snprintf(r.last_func, sizeof r.last_func, "(no tracking)");
    for (int i = 0; i < 4; ++i) {
        r.snapshot_addr[i] = g_debug_rec.snapshot_addrs[i];
        // An inactive snapshot still records its address, while its bytes stay zero from the
        // memset above.
        if (g_debug_rec.snapshot_active[i] && g_debug_rec.snapshot_addrs[i])
            peek_bytes(g_debug_rec.snapshot_addrs[i], r.snapshot[i], sizeof r.snapshot[i]);
    }
}

}  // namespace

DebugRecorders g_debug_rec = power_on_recorders();

// The ring getters backed by ring_alloc return null until something has been recorded. Those for
// fixed arrays never do.
extern "C" const DebugReadRecord* debug_read_watch_records(void) { return s_rec_buf; }
extern "C" const DebugUnknownRecord* debug_unknown_ring(void) { return s_unknown_ring; }
extern "C" const DebugUnknownUnique* debug_unknown_unique(void) { return s_unknown_unique; }
extern "C" const DebugBiosCallRecord* debug_bioscall_ring(void) { return s_bioscall_ring; }
extern "C" const DebugBiosCallUnique* debug_bioscall_unique(void) { return s_bioscall_unique; }
extern "C" const DebugCycWatchRecord* debug_cyc_watch_ring(void) { return s_cyc_watch_ring; }
extern "C" const DebugDispSlot* debug_disp_ring(void) { return s_disp_ring; }
extern "C" int debug_disp_ring_started(void) { return s_pool ? 1 : 0; }

// out must have room for DEBUG_DISP_ROWS times DEBUG_DISP_ROW_WORDS words. A null slot or an empty
// row is written as zeros, so the buffer is filled completely in any case.
extern "C" void debug_disp_slot_vram(const DebugDispSlot* slot, uint16_t* out) {
    for (uint32_t r = 0; r < DEBUG_DISP_ROWS; ++r) {
        uint16_t* dst = out + size_t(r) * DEBUG_DISP_ROW_WORDS;
        const uint32_t index = slot && slot->rows ? slot->rows[r] : k_no_row;
        if (index == k_no_row)
            std::memset(dst, 0, k_row_bytes);
        else
            std::memcpy(dst, pool_row(index), k_row_bytes);
    }
}

extern "C" void debug_server_record_display(uint32_t frame) {
    // Only a listening server has readers for it: no 64 MiB for a plain run.
    if (debug_rings_ready()) record_display_slot(frame);
}
extern "C" const DebugFpRecord* debug_fp_ring(void) { return s_fp_ring; }

// Passing null makes debug_server_record_frame return early, and outside quiet mode frames are
// then not counted either.
extern "C" void debug_server_set_cpu(CPUState* cpu) {
    g_recorder_cpu = cpu;
    debug_cpu_ptr = cpu;
    // The sampler slows every quiet device read, so only a listening server,
    // whose clients can ask for the ring, pays for it.
    int listening = 0;
    debug_server_get_status(&listening, nullptr, nullptr);
    if (cpu && listening) guest_cycle_profile_install();
}

// The range excludes hi: 0x1000 to 0x1010 covers 16 bytes. Arming does not reset rec_count, so new
// records follow the earlier ones. An empty range leaves the active flag as it was, but then no
// address passes the range test.
extern "C" void debug_read_watch_arm(int64_t frame, uint32_t lo, uint32_t hi) {
    g_debug_rec.rec_frame = frame;
    g_debug_rec.rwatch_lo = lo;
    g_debug_rec.rwatch_hi = hi;
    if (hi > lo) g_ram_read_watch_active = 1;
}

extern "C" void debug_server_trace_ram_read_watch(uint32_t address, uint32_t value) {
    DebugRecorders& d = g_debug_rec;
    // The address is compared as passed, without masking, so the range must be armed in the form
    // the caller reports.
    if (address < d.rwatch_lo || address >= d.rwatch_hi) return;
    if (d.rec_frame < 0 || g_frame_count != uint64_t(d.rec_frame)) return;
    // A full buffer keeps the earliest reads and only counts the later ones. A failed allocation
    // counts as overflow too.
    if (d.rec_count >= DEBUG_READ_WATCH_RECORDS || !ring_alloc(s_rec_buf, DEBUG_READ_WATCH_RECORDS)) {
        ++d.rec_overflow;
        return;
    }
    s_rec_buf[d.rec_count++] = {DEBUG_READ_KIND_RAM, address, value, 0, 0, psx_get_cycle_count()};
}

// Counts one unknown address: from slot (physical / 4) on, at most every slot
// once; a full table leaves the address uncounted.
static void unknown_unique_insert(uint32_t physical) {
    const uint32_t h = physical / 4;
    for (uint32_t step = 0; step < DEBUG_UNKNOWN_UNIQUE; ++step) {
        DebugUnknownUnique& slot = s_unknown_unique[(h + step) % DEBUG_UNKNOWN_UNIQUE];
        if (slot.physical == physical && physical != 0) {
            ++slot.count;
            return;
        }
        // Entries are never deleted singly, so an empty slot ends the search.
        if (slot.physical == 0) {
            slot = {physical, 1};
            ++g_debug_rec.unknown_unique_count;
            return;
        }
    }
}

extern "C" void psx_unknown_dispatch_record(uint32_t address, uint32_t physical, uint32_t ra, uint32_t a0,
                                            uint32_t a1) {
    DebugRecorders& d = g_debug_rec;
    if (ring_alloc(s_unknown_ring, DEBUG_UNKNOWN_RING))
        s_unknown_ring[d.unknown_seq % DEBUG_UNKNOWN_RING] = {d.unknown_seq,  address, physical, ra, a0, a1,
                                                              uint32_t(g_frame_count)};
    // Advances even if the ring could not be allocated, so it counts dispatches seen, not records
    // stored.
    ++d.unknown_seq;
    unknown_unique_insert(physical);
}

// Recounts from the records still in the ring, so the counts of overwritten ones are lost. With
// DEBUG_UNKNOWN_RING + 10 dispatches seen, it starts at sequence 10.
extern "C" void debug_unknown_unique_rebuild(void) {
    std::memset(s_unknown_unique, 0, sizeof s_unknown_unique);
    g_debug_rec.unknown_unique_count = 0;
    if (!s_unknown_ring) return;
    const uint64_t total = g_debug_rec.unknown_seq;
    const uint64_t first = total > DEBUG_UNKNOWN_RING ? total - DEBUG_UNKNOWN_RING : 0;
    for (uint64_t s = first; s < total; ++s) unknown_unique_insert(s_unknown_ring[s % DEBUG_UNKNOWN_RING].physical);
}

// The index wraps, so a sequence number works as it is. Before the first record the result is all
// zeros.
extern "C" void crash_trace_unknown_get(DebugUnknownRecord* out, uint32_t index) {
    if (!out) return;
    *out = s_unknown_ring ? s_unknown_ring[index % DEBUG_UNKNOWN_RING] : DebugUnknownRecord{};
}
extern "C" uint64_t crash_trace_unknown_seq_get(void) { return g_debug_rec.unknown_seq; }
// The system keeps no dispatch ring.
extern "C" uint64_t crash_trace_dispatch_seq_get(void) { return 0; }
extern "C" uint32_t crash_trace_dispatch_ring_get(uint32_t) { return 0; }

extern "C" void psx_bioscall_record(uint32_t table, uint32_t index, uint32_t func, uint32_t a0, uint32_t a1,
                                    uint32_t a2, uint32_t a3, uint32_t ra) {
    DebugRecorders& d = g_debug_rec;
    if (ring_alloc(s_bioscall_ring, DEBUG_BIOSCALL_RING))
        s_bioscall_ring[d.bioscall_seq % DEBUG_BIOSCALL_RING] = {
            d.bioscall_seq, table, index, func, a0, a1, a2, a3, ra, g_debug_current_func_addr,
            uint32_t(g_frame_count), uint8_t(psx_get_in_exception() ? 1 : 0)};
    ++d.bioscall_seq;
    // Table 0xA0 with index 60 gives 40 xor 25980 = 25940, then modulo the table size.
    const uint32_t h = (table / 4) ^ (index * 433u);
    // The pairs amount to one linear walk over the table. If neither a match nor a free slot turns
    // up, the call is missing from the counts but stays in the ring.
    for (uint32_t step = 0; step < DEBUG_BIOSCALL_UNIQUE / 2; ++step) {
        for (uint32_t k = 0; k < 2; ++k) {
            DebugBiosCallUnique& slot = s_bioscall_unique[(h + step * 2 + k) % DEBUG_BIOSCALL_UNIQUE];
            // Emptiness is told by the count, so table or index 0 is an ordinary key.
            if (slot.count == 0) {
                slot = {table, index, 1};
                ++d.bioscall_unique_count;
                return;
            }
            if (slot.table == table && slot.index == index) {
                ++slot.count;
                return;
            }
        }
    }
}

// phase_sampler_sample charges its compiled phase samples to this address.
extern "C" void debug_server_log_call_entry_fn(uint32_t function) { g_psx_last_fn_entry = function; }

// With end 0 each pass over the anchor records the current cycle count. Otherwise each record is
// the cycles elapsed from anchor to end. Arming again drops the earlier hits and any open region.
extern "C" void debug_cyc_watch_arm(uint32_t anchor, uint32_t end, uint32_t max_hits) {
    DebugRecorders& d = g_debug_rec;
    d.cyc_anchor = anchor;
    d.cyc_end = end;
    d.cyc_anchor_phys = anchor & 0x1FFFFFFFu;
    d.cyc_end_phys = end & 0x1FFFFFFFu;
    d.cyc_in_region = 0;
    d.cyc_region_start = 0;
    d.cyc_max_hits = max_hits;
    d.cyc_hits = 0;
    d.cyc_last_phys = 0xFFFFFFFFu;
    d.cyc_last_cycle = ~0ull;
    std::memset(s_cyc_watch_ring, 0, sizeof s_cyc_watch_ring);
    d.cyc_armed = 1;
    // Without this the interpreter's probe hook would not forward instructions to the watch.
    debug_break_watch_update();
}

// Both watches share one bit, so it is derived from both flags and one cannot switch off the
// other. Call this after any change to cyc_armed or dirty_break_active.
extern "C" void debug_break_watch_update(void) {
    const DebugRecorders& d = g_debug_rec;
    if (d.cyc_armed || d.dirty_break_active) g_pc_probe_armed |= PC_PROBE_BREAK_WATCH;
    else g_pc_probe_armed &= ~uint32_t(PC_PROBE_BREAK_WATCH);
}

extern "C" void debug_cyc_watch_clear(void) {
    DebugRecorders& d = g_debug_rec;
    d.cyc_armed = 0;
    debug_break_watch_update();
    d.cyc_hits = 0;
    d.cyc_anchor_phys = d.cyc_anchor = 0;
    d.cyc_end_phys = d.cyc_end = 0;
    d.cyc_in_region = 0;
    d.cyc_region_start = 0;
    std::memset(s_cyc_watch_ring, 0, sizeof s_cyc_watch_ring);
}

static void cyc_watch_append(uint32_t physical, uint64_t cycles) {
    DebugRecorders& d = g_debug_rec;
    // Wraps, so with a hit limit above the ring size only the newest hits remain.
    s_cyc_watch_ring[d.cyc_hits % DEBUG_CYC_WATCH_RING] = {d.cyc_hits, physical, cycles};
    ++d.cyc_hits;
    // Disarms itself at the limit: with a maximum of 2, the second hit ends the watch. The records
    // stay readable until the next arm or clear.
    if (d.cyc_hits >= d.cyc_max_hits) {
        d.cyc_armed = 0;
        debug_break_watch_update();
    }
}

extern "C" int debug_server_dirty_break_maybe_pause(uint32_t pc, CPUState* cpu) {
    DebugRecorders& d = g_debug_rec;
    if (d.cyc_armed) {
        const uint32_t physical = pc & 0x1FFFFFFFu;
        const uint64_t now = psx_get_cycle_count();
        // The same address at the same cycle count is taken as one instruction reported twice and
        // is skipped. Without this a region could open and close on a single pass.
        if (physical != d.cyc_last_phys || now != d.cyc_last_cycle) {
            d.cyc_last_phys = physical;
            d.cyc_last_cycle = now;
            if (d.cyc_end != 0) {
                // Passing the anchor again inside an open region keeps the first start. Anchor at
                // cycle 1000 and end at 1450 record 450. If both addresses are equal, one pass
                // opens the region and the next closes it.
                if (!d.cyc_in_region && physical == d.cyc_anchor_phys) {
                    d.cyc_in_region = 1;
                    d.cyc_region_start = now;
                } else if (d.cyc_in_region && physical == d.cyc_end_phys) {
                    d.cyc_in_region = 0;
                    cyc_watch_append(physical, now - d.cyc_region_start);
                }
            } else if (physical == d.cyc_anchor_phys && d.cyc_hits < d.cyc_max_hits) {
                cyc_watch_append(physical, now);
            }
        }
    }
    // Compares the unmasked pc, unlike the cycle watch above, with lo included and hi excluded.
    if (d.dirty_break_active && pc >= d.dirty_break_lo && pc < d.dirty_break_hi) {
        // One shot: the break disarms before it stores its snapshot, so a later pass cannot
        // overwrite the registers until it is armed again.
        d.dirty_break_active = 0;
        debug_break_watch_update();
        ++d.dirty_break_hits;
        d.dirty_target = pc;
        // Register 31 is the return address, 4 to 7 are the first four arguments and 29 is the
        // stack pointer.
        d.dirty_ra = cpu ? cpu->gpr[31] : 0;
        d.dirty_a0 = cpu ? cpu->gpr[4] : 0;
        d.dirty_a1 = cpu ? cpu->gpr[5] : 0;
        d.dirty_a2 = cpu ? cpu->gpr[6] : 0;
        d.dirty_a3 = cpu ? cpu->gpr[7] : 0;
        d.dirty_sp = cpu ? cpu->gpr[29] : 0;
        d.dirty_frame = uint32_t(g_frame_count);
        return 1;
    }
    return 0;
}

extern "C" void debug_server_note_savestate_loaded(void) {
    // A one-time request: the first load after it was set restarts the fingerprints, and later
    // loads leave them running.
    if (!g_debug_rec.fp_reset_on_load) return;
    g_debug_rec.fp_reset_on_load = false;
    fp_start_values(g_debug_rec);
    // The ring's memory is not cleared; the zero head and total mark the old records as stale.
    g_debug_rec.fp_head = 0;
    g_debug_rec.fp_total = 0;
}

extern "C" int debug_server_get_trigger_override(uint32_t* lt, uint32_t* rt) {
    // Without an override the outputs are left untouched, so the caller must look at the result
    // first.
    if (!g_debug_rec.trigger_override) return 0;
    if (lt) *lt = g_debug_rec.trigger_lt;
    if (rt) *rt = g_debug_rec.trigger_rt;
    return 1;
}

extern "C" void debug_server_set_fmv_quiet(int on) {
    // The environment flag has a veto: when it is off, a request to turn quiet on stores 0.
    g_debug_rec.fmv_quiet = (s_fmv_quiet_allowed.get() && on) ? 1 : 0;
}
extern "C" int debug_server_fmv_quiet(void) { return g_debug_rec.fmv_quiet ? 1 : 0; }
extern "C" int debug_server_check_watchpoints(void) { return int(g_debug_rec.fmv_quiet); }

extern "C" void debug_server_record_frame(void) {
    DebugRecorders& d = g_debug_rec;
    debug_watch_frame_end();
    // Quiet mode skips recording but still advances the frame number, keeping later frames in
    // step. History slots for the skipped frames keep older records, which their frame field
    // reveals.
    if (d.fmv_quiet) {
        d.history_count = ++g_frame_count;
        return;
    }
    auto* history = static_cast<DebugFrameRecord*>(debug_ring_get(DEBUG_RING_FRAME_HISTORY));
    if (!history || !g_recorder_cpu) return;
    const uint32_t frame = uint32_t(g_frame_count);
    fill_frame_record(history[g_frame_count % DEBUG_FRAME_HISTORY], frame);
    record_display_slot(frame);
    // Advanced after the history and display records, so both carry the finished frame's number.
    // The fingerprint record below is stamped with the new count: history frame 100 pairs with
    // fingerprint frame 101.
    d.history_count = ++g_frame_count;
    if (ring_alloc(s_fp_ring, DEBUG_FP_RING)) {
        DebugFpRecord& r = s_fp_ring[d.fp_head];
        r.frame = uint32_t(g_frame_count);
        // Copies the running values without restarting them, so a difference in one frame can
        // carry on into later records.
        std::memcpy(r.v, d.fp, sizeof r.v);
        r.cycle = psx_get_cycle_count();
    }
    d.fp_head = (d.fp_head + 1) % DEBUG_FP_RING;
    ++d.fp_total;
}

extern "C" void debug_server_capture_mark(void) {
    DebugRecorders& d = g_debug_rec;
    // The first mark wins; later ones are ignored while the capture is frozen, so they cannot
    // replace its frame or path.
    if (d.capture_frozen) return;
    d.capture_mark_frame = g_frame_count;
    ++d.capture_mark_count;
    std::snprintf(d.capture_wide_path, sizeof d.capture_wide_path, "capture_mark_%llu_wide.png",
                  (unsigned long long)g_frame_count);
    d.capture_wide_ok = write_wide_png(d.capture_wide_path, nullptr, nullptr) == nullptr ? 1 : 0;
    // Also stops the display ring through record_display_slot. Frame history and fingerprints go
    // on recording.
    d.capture_frozen = true;
    gpu_timeline_set_frozen(1);
    present_image_ring_set_frozen(1);
    // The GP0 ring and render-thread freezes join here when those exist.
}

extern "C" int ce_profile_json(char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    const size_t n = Kelvane::format_safe(buffer, size, "%s",
                                          "{\"cur_frame\":4294967295,\"cur_entries\":0,\"cur_max_kb\":0,\"trip\":{"
                                          "\"frame\":0,\"kb\":0,\"base\":\"0x0\",\"dealloc\":\"0x0\",\"sp\":\"0x0\"},"
                                          "\"frames\":[]}");
    // A length at or above size means the text was cut, and the result is then size - 1: a 64-byte
    // buffer returns 63.
    return n < size ? int(n) : int(size) - 1;
}

// Returns 0 while no CPU is set, which a caller cannot tell from a register holding 0.
extern "C" uint32_t debug_guest_ra(void) { return g_recorder_cpu ? g_recorder_cpu->gpr[31] : 0; }
extern "C" uint32_t debug_guest_sp(void) { return g_recorder_cpu ? g_recorder_cpu->gpr[29] : 0; }

// Hooks with call sites in the core that record nothing in this system.
extern "C" void debug_server_log_probe(void) {}
extern "C" void debug_server_log_restore_event(int, uint32_t, uint32_t) {}
extern "C" void debug_server_log_thread_event(int, CPUState*, uint32_t, uint32_t, uint32_t) {}
extern "C" void debug_server_log_sio_write(uint32_t, uint32_t, uint32_t) {}
extern "C" void debug_server_trace_dispatch(uint32_t) {}
extern "C" void debug_server_trace_mmio_write(uint32_t, uint32_t, uint32_t) {}
extern "C" void debug_server_trace_mmio_read(uint32_t, uint32_t, uint32_t) {}
extern "C" void debug_server_wait_if_paused(void) {}
extern "C" void debug_server_cyc_observe(void) {}
extern "C" void debug_server_log_call_entry_cpu(CPUState*) {}
extern "C" void debug_server_trace_write_check(void) {}

extern "C" void debug_server_power_on_reset(void) {
    // Replacing the whole state also disarms the watches and lifts a capture freeze. The CPU
    // pointers live outside it and are kept, so recording goes on with the same CPU.
    g_debug_rec = power_on_recorders();
    g_ram_read_watch_active = 0;
    g_psx_last_fn_entry = 0;
    frame_count_set(0);
    std::memset(s_unknown_unique, 0, sizeof s_unknown_unique);
    std::memset(s_bioscall_unique, 0, sizeof s_bioscall_unique);
    std::memset(s_cyc_watch_ring, 0, sizeof s_cyc_watch_ring);
    for (DebugDispSlot& slot : s_disp_ring) {
        // Rows must go back through the reference counts; wiping the handles would lose them from
        // the free stack. The rows pointer itself stays valid.
        release_slot(slot);
        slot.frame = 0;
        slot.valid = 0;
        std::memset(slot.info, 0, sizeof slot.info);
    }
    if (s_pool)
        for (uint32_t& r : s_pool->last) pool_release(r);
    // Large rings keep their memory; their sequence counts above are zero, so
    // stale records are unreachable. The unknown ring is cleared too because
    // the crash report reads slots by index.
    if (s_unknown_ring) std::memset(s_unknown_ring, 0, sizeof(DebugUnknownRecord) * DEBUG_UNKNOWN_RING);
    debug_startup_power_on_reset();
    psx_segment_miss_power_on_reset();
    guest_cycle_profile_power_on_reset();
    event_ring_power_on_reset();
    latency_ring_power_on_reset();
    psx_video_telemetry_power_on_reset();
    gpu_timeline_power_on_reset();
    present_image_ring_power_on_reset();
    card_watch_power_on_reset();
    phase_sampler_power_on_reset();
    device_trace_power_on_reset();
    parity_trace_power_on_reset();
    psx_frame_trace_power_on_reset();
    debug_run_control_power_on_reset();
    debug_trace_watch_power_on_reset();
    // The fresh state has both watches off, so this clears their bit. The probe table's bit went
    // with phase_sampler_power_on_reset.
    debug_break_watch_update();
}
