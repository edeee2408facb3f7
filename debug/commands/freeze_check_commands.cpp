// A flat snapshot for a guest that seems stuck, the small rings the core and
// the devices keep (watched word, interrupt contexts, GPU list holds, stack
// domains, dispatch tail, CD-ROM read timing) and the cycle watch. Only the
// cycle-watch commands change anything.
#include "debug/commands/exec_commands.h"
#include "debug/commands/exec_text.h"
#include "debug/recorders/recorders.h"
#include "debug/server/debug_server_core.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/dispatch/precise_slice.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/devices/dma/gpu_ll.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/diag/hooks.h"
#include "runtime/include/psx_contract.h"

using exec_cmd::ReplyText;

namespace {

using ull = unsigned long long;

constexpr size_t k_freeze_bytes = 8192;
constexpr size_t k_d44_bytes = 8192;
// The entry loop stops once the text reaches this size, 256 bytes short of the buffer. That leaves
// room for the entry that crosses the mark and for the closing brackets.
constexpr size_t k_d44_cut = 7936;
// This must equal the length of the ring the hold source hands out, because slots are found by
// sequence number modulo this value. Another length would pick wrong slots or read past the end.
constexpr uint64_t k_gpu_hold_ring = 4096;
constexpr uint64_t k_cdrom_timing_ring = 4096;

// Both hold commands call through this pointer, so a test can put its own totals and ring in place
// of the DMA code's.
void (*s_gpu_hold)(DmaGpuHoldStats*, const DmaGpuHoldRecord**) = dma_debug_get_gpu_hold;

// Integer count key: below 2 means 1.
int32_t count_key(const char* line, const char* name, int32_t fallback) {
    const int32_t v = json_get_int(line, name, fallback);
    return v < 2 ? 1 : v;
}

// frame_lo / frame_hi bounds: a negative bound is no bound.
struct FrameFilter {
    int32_t lo, hi;
    // The frame is taken as 64-bit so that an unsigned frame number above 2147483647 does not turn
    // negative. With lo 100 and hi -1, frame 99 fails and frame 5000 passes.
    bool passes(int64_t frame) const { return (lo < 0 || frame >= lo) && (hi < 0 || frame <= hi); }
};
FrameFilter frame_filter(const char* line) {
    return {json_get_int(line, "frame_lo", -1), json_get_int(line, "frame_hi", -1)};
}

// Appends members that each begin with a comma, so the caller must already have opened the object
// and written at least one member. It leaves the object open.
void add_freeze_core(ReplyText& t) {
    uint64_t checks = 0, cooldown = 0, entries = 0, reentries = 0;
    uint32_t dispatches = 0, in_exc = 0;
    psx_get_freeze_diag(&checks, &dispatches, &in_exc, &cooldown, &entries, &reentries);
    SioFreezeDiag sio{};
    sio_get_freeze_diag(&sio);
    // The SIO status and control values are masked to 16 bits so that they fit the four hex digits
    // of their keys.
    t.add(",\"current_func\":\"0x%08X\",\"last_store_pc\":\"0x%08X\",\"total_checks\":%llu,\"dispatch_count\":%u,"
          "\"in_exception\":%u,\"post_exception_cooldown\":%llu,\"exception_entries\":%llu,"
          "\"exception_reentry_blocks\":%llu,\"sio_irq_pending\":%u,\"sio_irq_countdown\":%u,\"sio_stat\":\"0x%04X\","
          "\"sio_ctrl\":\"0x%04X\",\"sio_card_active\":%u,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\"",
          g_debug_current_func_addr, g_debug_last_store_pc, (ull)checks, dispatches, in_exc, (ull)cooldown,
          (ull)entries, (ull)reentries, sio.legacy_pending, sio.legacy_countdown, sio.stat & 0xFFFFu,
          sio.ctrl & 0xFFFFu, sio.card_exchange_active, i_stat, i_mask);
    // Nothing arms the asynchronous return-from-exception resume here, so it
    // has never been set.
    t.add(",\"async_rfe_resume_pc\":\"0x%08X\",\"dirty_safe_resume_pc\":\"0x%08X\",\"async_rfe_set\":0,"
          "\"async_rfe_fire\":%llu,\"reach_dirty\":%llu,\"reach_traps\":%llu,\"reach_async\":\"0x%08X\","
          "\"dirty_ram_blocks\":%llu,\"dirty_ram_insns\":%llu,\"dirty_ram_aborts\":%llu,\"dirty_ram_guard_yields\":%llu",
          g_async_rfe_resume_pc, g_dirty_safe_resume_pc, (ull)g_async_rfe_fire_count, (ull)g_sentinel_reach_dirty,
          (ull)g_sentinel_reach_traps, g_sentinel_reach_async, (ull)g_dirty_ram_blocks_run,
          (ull)g_dirty_ram_insns_run, (ull)g_dirty_ram_aborts, (ull)g_dirty_ram_guard_yields);
    // Slice addresses and register values go out as hex text, the counters and the deliverable
    // flag as plain numbers. Each comes straight from its global, with no check that a slice has
    // run.
    t.add(",\"slice_fired\":%llu,\"slice_irq_taken\":%llu,\"slice_block\":\"0x%08X\",\"slice_first_pc\":\"0x%08X\","
          "\"slice_first_insn\":\"0x%08X\",\"slice_committed\":\"0x%08X\",\"slice_istat\":\"0x%08X\","
          "\"slice_imask\":\"0x%08X\",\"slice_sr\":\"0x%08X\",\"slice_entry_deliverable\":%u",
          (ull)g_slice_fired, (ull)g_slice_irq_taken, g_slice_last_block, g_slice_last_first_pc,
          g_slice_last_first_insn, g_slice_last_committed, g_slice_last_istat, g_slice_last_imask, g_slice_last_sr,
          g_slice_entry_deliverable);
}

}  // namespace

// Builds one object in several appends: the opening brace comes first, the core members next, and
// the closing brace is part of the last append. A new member must therefore go in before that last
// one.
extern "C" void handle_freeze_check(int id, const char* line) {
    // The window is limited to 1 through 65536 and echoed back. It selects nothing, because the
    // recent_ fields of the reply are fixed zeros.
    const int32_t window = debug_cmd::clamp_i32(json_get_int(line, "window", 256), 1, 65536);
    ReplyText t(k_freeze_bytes);
    // When there is no buffer the handler leaves here, before any text is added or sent by it.
    if (!exec_cmd::have_buffer(id, t)) return;
    t.add("{\"id\":%d,\"ok\":true", id);
    add_freeze_core(t);
    // fn_entry_total, paused, step_count, run_to, client_connected and the recent_ fields are
    // constants and say nothing about the present state. sio_get_irq_ring gets two null pointers
    // because just its return value, the total, is wanted.
    t.add(",\"fn_entry_total\":0,\"sio_irq_total\":%u,\"sio_byte_seq\":%u,\"mc_max_state\":%u,\"mc_aborts\":%u,"
          "\"mc_read_done\":%u,\"tx_writes\":%llu,\"psx_cycle_count\":%llu,\"frame_count\":%llu,\"paused\":0,"
          "\"step_count\":0,\"run_to\":0,\"client_connected\":0,\"window\":%d,\"recent_func_min\":\"0x00000000\","
          "\"recent_func_max\":\"0x00000000\",\"recent_total\":0",
          sio_get_irq_ring(nullptr, nullptr), sio_get_seq(), sio_get_mc_max_state(), sio_get_mc_abort_count(),
          sio_get_mc_read_done(), (ull)sio_get_tx_writes(), (ull)psx_get_cycle_count(), (ull)g_frame_count, window);
    // The nested-exception gate as the interrupt check sees it now.
    const CPUState* cpu = debug_cpu_ptr;
    // The CPU pointer may be null, in which case nestgate_iec reads 0; otherwise it is bit 0 of
    // the COP0 status register, the current interrupt enable. The hist list is a constant empty
    // array.
    t.add(",\"pczero_count\":%llu,\"pczero_addr\":\"0x%08X\",\"pczero_ra\":\"0x%08X\",\"pczero_in_exc\":%d,"
          "\"pczero_async_rfe\":\"0x%08X\",\"pczero_dirty_safe\":\"0x%08X\",\"nestgate_depth\":%u,"
          "\"nestgate_rfepend\":%u,\"nestgate_escreason\":%u,\"nestgate_iec\":%u,\"hist\":[]}",
          (ull)g_pczero_count, g_pczero_addr, g_pczero_ra, g_pczero_in_exc, g_pczero_async_rfe, g_pczero_dirty_safe,
          exception_nest_depth, g_rfe_escape_pending, g_exc_escape_reason, cpu ? (cpu->cop0[PSX_COP0_SR] & 1u) : 0u);
    debug_server_send_line(t.text());
}

extern "C" void handle_d44_ring(int id, const char*) {
    ReplyText t(k_d44_bytes);
    if (!exec_cmd::have_buffer(id, t)) return;
    // The counter is read once, so the total in the reply and the window of records below come
    // from the same value.
    const uint64_t total = g_d44_seq;
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, (ull)total);
    // Both the wanted count and the limit are the ring size, so this command has no count key and
    // asks for all the ring can hold.
    const exec_cmd::Window w = exec_cmd::last_records(total, PSX_WATCHED_WORD_RING_SIZE, PSX_WATCHED_WORD_RING_SIZE);
    bool first = true;
    // Entries go from the oldest up. If the text limit ends the loop early, it is the newest
    // records that are missing.
    for (uint64_t s = w.first; s < w.total && t.size() < k_d44_cut; ++s) {
        const PsxWatchedWordStore& r = g_d44_ring[s % PSX_WATCHED_WORD_RING_SIZE];
        // Sequence numbers one ring length apart share a slot. A slot whose stored number differs
        // from the wanted one holds some other record, so it is passed over.
        if (r.seq != s) continue;
        t.add("%s{\"seq\":%llu,\"frame\":%u,\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"store_pc\":\"0x%08X\","
              "\"dma_depth\":%u,\"dma_ch\":%u,\"dma_madr\":\"0x%08X\",\"dma_bcr\":\"0x%08X\"}",
              first ? "" : ",", (ull)r.seq, r.frame, r.old_value, r.new_value, r.store_pc, r.dma_exec_depth,
              r.dma_channel, r.dma_madr, r.dma_bcr);
        // The separator hangs on this flag and not on the loop index, because the first slots may
        // be skipped and a leading comma would break the JSON.
        first = false;
    }
    t.add("]}");
    debug_server_send_line(t.text());
}

extern "C" void handle_irqctx_ring(int id, const char* line) {
    const FrameFilter filter = frame_filter(line);
    // The limit is the ring length, since a larger count could not be met. A missing key gives
    // 128, and 0 or a negative count gives 1.
    const int32_t count = debug_cmd::clamp_i32(count_key(line, "count", 128), 1, PSX_IRQCTX_RING);
    const exec_cmd::Window w = exec_cmd::last_records(g_irqctx_seq, uint64_t(count), PSX_IRQCTX_RING);
    const size_t n = size_t(w.total - w.first);
    // The reply is sized by the records in the window, 480 bytes for each, plus 512 for the
    // opening, the closing and some slack. An empty window still gets those 512 bytes.
    ReplyText t(n * 480 + 512);
    if (!exec_cmd::have_buffer(id, t)) return;
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, (ull)w.total);
    uint64_t emitted = 0;
    for (uint64_t s = w.first; s < w.total; ++s) {
        const PsxIrqContext& r = g_irqctx_ring[s % PSX_IRQCTX_RING];
        // The frame filter works inside the window, so count limits the records looked at and not
        // the matches: with count 128 and 10 records in the frame range, 10 at most are sent. Once
        // the text reaches its limit, the remaining records are walked without being added.
        if (r.seq != s || !filter.passes(int64_t(r.frame)) || t.size() >= n * 480) continue;
        t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"vblank\":%u,\"d44\":\"0x%08X\",\"cdrom_active\":%u,"
              "\"dma_depth\":%d,\"sr\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"take_pc\":\"0x%08X\","
              "\"real_epc\":\"0x%08X\",\"exit_pc\":\"0x%08X\",\"exit_reason\":%u,\"same_thread\":%u,\"restored\":%u,"
              "\"v0_exit\":\"0x%08X\",\"v0_saved\":\"0x%08X\",\"v1_exit\":\"0x%08X\",\"v1_saved\":\"0x%08X\","
              "\"ra_exit\":\"0x%08X\",\"ra_saved\":\"0x%08X\",\"redirects\":%u,\"entry_sp\":\"0x%08X\","
              "\"pump_site\":%u,\"exit_cycle\":%llu}",
              emitted ? "," : "", (ull)r.seq, (ull)r.cycle_entry, r.frame, r.vblank_pending, r.watched_word,
              r.cdrom_dma_active, int32_t(r.dma_exec_depth), r.sr_entry, r.i_stat, r.i_mask, r.resume_pc, r.epc,
              r.exit_pc, r.reason, r.same_thread, r.restored, r.v0_exit, r.v0_saved, r.v1_exit, r.v1_saved,
              r.r31_exit, r.r31_saved, r.restore_escapes, r.sp_entry, r.pump_site, (ull)r.cycle_exit);
        // This counts the records written, which both places the commas and tells the client how
        // many of the window passed the filter.
        ++emitted;
    }
    t.add("],\"emitted\":%llu}", (ull)emitted);
    debug_server_send_line(t.text());
}

extern "C" void handle_irq_exc_stats(int id, const char*) {
    // The position in this table is the source number handed to psx_irq_source_stats, so the order
    // must not change. The first eleven names follow the bit order of the PlayStation's I_STAT
    // register.
    static const char* const k_sources[12] = {"vblank", "gpu",  "cdrom", "dma", "tmr0",     "tmr1",
                                              "tmr2",   "sio0", "sio1",  "spu", "lightpen", "sw"};
    uint64_t exits = 0, cycles = 0;
    psx_irq_exception_totals(&exits, &cycles);
    // A fixed size is enough because the reply has twelve sources with at most two 64-bit numbers
    // each, so the loop needs no size check.
    ReplyText t(2048);
    if (!exec_cmd::have_buffer(id, t)) return;
    // Deliveries is the sequence counter of the interrupt context ring, the same value irqctx_ring
    // reports as its total. Exits and their cycles come from psx_irq_exception_totals.
    t.add("{\"id\":%d,\"ok\":true,\"cycle\":%llu,\"frame\":%llu,\"deliveries\":%llu,\"exits\":%llu,\"exc_cycles\":%llu,"
          "\"src\":{",
          id, (ull)psx_get_cycle_count(), (ull)g_frame_count, (ull)g_irqctx_seq, (ull)exits, (ull)cycles);
    for (uint32_t i = 0; i < 12; ++i) {
        uint64_t n = 0, cyc = 0;
        psx_irq_source_stats(i, &n, &cyc);
        t.add("%s\"%s\":{\"n\":%llu,\"cyc\":%llu}", i ? "," : "", k_sources[i], (ull)n, (ull)cyc);
    }
    t.add("}}");
    debug_server_send_line(t.text());
}

extern "C" void handle_dma_hold_stats(int id, const char*) {
    DmaGpuHoldStats s{};
    // The null second argument says that just the totals are wanted. In the reply the struct's
    // steps field goes out under the key words and its iterations field under steps; the ring
    // command below uses the same mapping.
    s_gpu_hold(&s, nullptr);
    // The totals in their order: holds, held cycles, host time, words, steps,
    // then the same three for holds during exceptions.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu,\"count\":%llu,\"held_cycles\":%llu,\"host_us\":%llu,"
                          "\"words\":%llu,\"steps\":%llu,\"exc_count\":%llu,\"exc_held_cycles\":%llu,"
                          "\"exc_host_us\":%llu}",
                          id, (ull)g_frame_count, (ull)s.holds, (ull)s.cycles, (ull)s.host_us, (ull)s.steps,
                          (ull)s.iterations, (ull)s.exc_holds, (ull)s.exc_cycles, (ull)s.exc_host_us);
}

extern "C" void handle_dma_hold_ring(int id, const char* line) {
    const int32_t count = count_key(line, "count", 256);
    const FrameFilter filter = frame_filter(line);
    DmaGpuHoldStats s{};
    const DmaGpuHoldRecord* ring = nullptr;
    s_gpu_hold(&s, &ring);
    // The number of holds serves as the end of the sequence, so the newest record has number holds
    // - 1. The count has no upper clamp of its own here; the ring length is passed as the limit.
    const exec_cmd::Window w = exec_cmd::last_records(s.holds, uint64_t(count), k_gpu_hold_ring);
    const size_t n = size_t(w.total - w.first);
    ReplyText t(n * 260 + 256);
    if (!exec_cmd::have_buffer(id, t)) return;
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, (ull)s.holds);
    uint64_t emitted = 0;
    // A source may leave the ring pointer null. The reply then carries the total with an empty
    // list instead of reading through the pointer.
    for (uint64_t s_ = w.first; ring && s_ < w.total; ++s_) {
        const DmaGpuHoldRecord& r = ring[s_ % k_gpu_hold_ring];
        // A record is left out when its slot belongs to another sequence number, when its frame is
        // outside the bounds, or when the text has nearly used the 260 bytes allowed per record.
        // The 256 bytes added to the buffer are left for the last entry and the closing.
        if (r.seq != s_ || !filter.passes(int64_t(r.frame)) || t.size() + 4 >= n * 260) continue;
        // Record fields in order: held cycles, words, steps, host time.
        t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"held_cycles\":%u,\"words\":%u,\"steps\":%u,"
              "\"host_us\":%u,\"kick_pc\":\"0x%08X\",\"madr\":\"0x%08X\",\"in_exc\":%u,\"still_active\":%u}",
              emitted ? "," : "", (ull)r.seq, (ull)r.start_cycle, r.frame, r.cycles, r.steps, r.iterations, r.host_us,
              r.last_store_pc, r.madr, unsigned(r.in_exception), unsigned(r.still_active));
        ++emitted;
    }
    t.add("],\"emitted\":%llu}", (ull)emitted);
    debug_server_send_line(t.text());
}

extern "C" void handle_sp_ring(int id, const char* line) {
    const int32_t count = count_key(line, "count", 64);
    const exec_cmd::Window w = exec_cmd::last_records(g_spdom_seq, uint64_t(count), PSX_SPDOM_RING_SIZE);
    const size_t n = size_t(w.total - w.first);
    // Each record is allowed 200 bytes, and the 256 on top cover the opening and closing text, so
    // an empty window still gets a usable buffer.
    ReplyText t(n * 200 + 256);
    if (!exec_cmd::have_buffer(id, t)) return;
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, (ull)w.total);
    bool first = true;
    for (uint64_t s = w.first; s < w.total; ++s) {
        const PsxSpdomEntry& r = g_spdom_ring[s % PSX_SPDOM_RING_SIZE];
        if (r.seq != s) continue;
        t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"prev_sp\":\"0x%08X\",\"new_sp\":\"0x%08X\","
              "\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"tcb\":\"0x%08X\"}",
              first ? "" : ",", (ull)r.seq, (ull)r.cycle, r.frame, r.prev_sp, r.new_sp, r.target, r.r31, r.tcb);
        first = false;
        // The size is checked after the append, so the first valid record is sent even when the
        // window holds a single one and the opening text has used part of its share.
        if (t.size() >= n * 200) break;
    }
    t.add("]}");
    debug_server_send_line(t.text());
}

extern "C" void handle_disp_ring(int id, const char* line) {
    const int32_t count = count_key(line, "count", 64);
    const exec_cmd::Window w = exec_cmd::last_records(g_disp_tail_seq, uint64_t(count), PSX_DISP_TAIL_SIZE);
    const size_t n = size_t(w.total - w.first);
    ReplyText t(n * 130 + 256);
    if (!exec_cmd::have_buffer(id, t)) return;
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, (ull)w.total);
    // The limit lies 200 bytes below the buffer size of n * 130 + 256, which leaves room for one
    // more entry and the closing brackets.
    for (uint64_t s = w.first; s < w.total && t.size() < n * 130 + 56; ++s) {
        const PsxDispTailEntry& r = g_disp_tail[s % PSX_DISP_TAIL_SIZE];
        // These entries are sent without a stored sequence number to check, so seq is the loop's
        // own position. As no slot is skipped, the comma can depend on the position too.
        t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\"}",
              s > w.first ? "," : "", (ull)s, (ull)r.cycle, r.target, r.r31, r.r29);
    }
    t.add("]}");
    debug_server_send_line(t.text());
}

extern "C" void handle_cdrom_timing_dump(int id, const char* line) {
    // With no key the last 1024 records are looked at. The upper limit of 4096 is the same
    // constant that bounds the window below.
    const int32_t tail = debug_cmd::clamp_i32(count_key(line, "tail", 1024), 1, int32_t(k_cdrom_timing_ring));
    const int32_t lba_lo = json_get_int(line, "lba_lo", -1);
    const int32_t lba_hi = json_get_int(line, "lba_hi", -1);
    const uint64_t total = cdrom_timing_total();
    // This reply is sent piece by piece instead of being built in one buffer, so its length needs
    // no estimate. After this line the array is open and the function must reach the closing send.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, (ull)total);
    const exec_cmd::Window w = exec_cmd::last_records(total, uint64_t(tail), k_cdrom_timing_ring);
    bool first = true;
    for (uint64_t s = w.first; s < w.total; ++s) {
        // The low six bits of flags go out as separate 0 or 1 fields, bit 0 first: 0x13 gives 1
        // for data, dma and irq_armed and 0 for pended, lost and intc_seen.
        CdromTimingRecord r{};
        // The record is fetched by sequence number through a call that can refuse; a refused
        // number is skipped and leaves a gap in the seq values sent.
        if (!cdrom_timing_record(s, &r)) continue;
        // Both sector bounds are inclusive and a negative one is no bound. With lba_lo 100 and
        // lba_hi 200, sectors 99 and 201 are dropped. The tail was cut before this, so it counts
        // records looked at and not matches.
        if ((lba_lo >= 0 && r.lba < lba_lo) || (lba_hi >= 0 && r.lba > lba_hi)) continue;
        // Record fields in order: due, buffered, interrupt armed, seen by the controller.
        debug_server_send_fmt("%s{\"seq\":%llu,\"lba\":%d,\"frame\":%u,\"due\":%llu,\"buffer\":%llu,\"irq_arm\":%llu,"
                              "\"intc\":%llu,\"data\":%u,\"dma\":%u,\"pended\":%u,\"lost\":%u,\"irq_armed\":%u,"
                              "\"intc_seen\":%u}",
                              first ? "" : ",", (ull)r.seq, r.lba, uint32_t(r.frame), (ull)r.scheduled, (ull)r.actual,
                              (ull)r.arm_cycle, (ull)r.exposure_cycle, r.flags & 1u, (r.flags >> 1) & 1u,
                              (r.flags >> 2) & 1u, (r.flags >> 3) & 1u, (r.flags >> 4) & 1u, (r.flags >> 5) & 1u);
        first = false;
    }
    debug_server_send_fmt("]}");
}

extern "C" void handle_cyc_watch(int id, const char* line) {
    uint32_t pc = 0, end = 0;
    // The start address is the one required key. The error return comes before the arming call, so
    // a request without it does not touch a watch that is already set.
    if (!exec_cmd::read_address(line, "pc", 64, &pc)) return exec_cmd::send_error(id, "cyc_watch requires pc");
    // The end address is optional, so the result of reading it is ignored and the preset 0 stands
    // for no end.
    exec_cmd::read_address(line, "end", 64, &end);
    // The hit limit stays between 1 and the ring length, so a watch armed here is never asked for
    // more hits than the ring has slots.
    const int32_t n = debug_cmd::clamp_i32(json_get_int(line, "n", 16), 1, int32_t(DEBUG_CYC_WATCH_RING));
    debug_cyc_watch_arm(pc, end, uint32_t(n));
    // The reply is read from the recorder after arming, so it shows the values actually stored and
    // not the request. Region is 1 when the stored physical end is not 0.
    const DebugRecorders& d = g_debug_rec;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"anchor\":\"0x%08X\",\"anchor_phys\":\"0x%08X\",\"end\":\"0x%08X\","
                          "\"end_phys\":\"0x%08X\",\"region\":%d,\"max_hits\":%u}",
                          id, d.cyc_anchor, d.cyc_anchor_phys, d.cyc_end, d.cyc_end_phys, d.cyc_end_phys ? 1 : 0,
                          d.cyc_max_hits);
}

extern "C" void handle_cyc_watch_dump(int id, const char*) {
    const DebugRecorders& d = g_debug_rec;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"anchor\":\"0x%08X\",\"anchor_phys\":\"0x%08X\",\"end\":\"0x%08X\","
                          "\"end_phys\":\"0x%08X\",\"region\":%d,\"armed\":%d,\"max_hits\":%u,\"hits\":%u,"
                          "\"entries\":[",
                          id, d.cyc_anchor, d.cyc_anchor_phys, d.cyc_end, d.cyc_end_phys, d.cyc_end_phys ? 1 : 0,
                          d.cyc_armed ? 1 : 0, d.cyc_max_hits, d.cyc_hits);
    const DebugCycWatchRecord* ring = debug_cyc_watch_ring();
    // The hit count is cut to the ring length, which keeps the index below inside the ring: with 3
    // hits, slots 0 to 2 are sent. Dumping neither disarms nor empties the watch;
    // handle_cyc_watch_clear does that.
    const uint32_t shown = d.cyc_hits < DEBUG_CYC_WATCH_RING ? d.cyc_hits : DEBUG_CYC_WATCH_RING;
    for (uint32_t i = 0; i < shown; ++i)
        debug_server_send_fmt("%s{\"hit_index\":%u,\"pc\":\"0x%08X\",\"cycles\":%llu}", i ? "," : "", ring[i].hit,
                              ring[i].physical, (ull)ring[i].cycles);
    debug_server_send_fmt("]}");
}

extern "C" void handle_cyc_watch_clear(int id, const char*) {
    debug_cyc_watch_clear();
    send_ok(id);
}

extern "C" void freeze_check_commands_set_gpu_hold_source_for_test(void (*source)(DmaGpuHoldStats*,
                                                                                  const DmaGpuHoldRecord**)) {
    // Null puts the DMA code's own source back. The choice lasts until the next call, so a test
    // that sets a source should end by passing null.
    s_gpu_hold = source ? source : dma_debug_get_gpu_hold;
}
