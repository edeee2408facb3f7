// Freeze watchdog thread: samples, wedge classification, dump policy and the
// heartbeat file. It reads counters the emulation thread writes; those it
// reads directly are loaded as relaxed atomics, the values are diagnostic.
#include "debug/crash/freeze_watchdog.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "debug/crash/crash_report.h"
#include "debug/crash/freeze_internal.h"
#include "debug/debug_server.h"
#include "debug/rings/guest_cycle_profile.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/timers/timers.h"
#include "runtime/host/env.h"
#include "runtime/include/psx_contract.h"
#include "runtime/host/file_write.h"
#include "runtime/host/safe_format.h"

// Watches the guest from a host thread and records when it stops making progress. Each pass takes
// a sample, pushes it into a 64-entry ring under s_ring_lock, classifies the newest 20 entries,
// lets the dump policy decide whether that verdict earns a dump, then rewrites the heartbeat file.
// A fatal stop takes its own sample and writes a dump past the policy, from whatever thread it
// runs on, so the ring and the stop-time waits allow for two threads. freeze_heartbeat_start has
// to run on the emulation thread, because it records the caller as the thread being watched.
char g_backend[32] = "psx-runtime";
// Kind behind the latest dump, kept after the guest recovers. A paused pass sets it back to 0, and
// a fatal stop overwrites it.
uint32_t g_last_wedge_kind = 0;
FreezeDumpPolicy g_dump_policy = {};
pthread_t g_freeze_main_thread;
std::atomic<long> g_freeze_main_tid{0};

namespace {

// Set after the thread has been created, so a failed pthread_create leaves it false and a later
// start may try again.
std::atomic<bool> s_started{false};
std::atomic<uint32_t> s_paused{0};
std::atomic<uint32_t> s_period_ms{100};
// The heartbeat's write in progress, and the process on its way out: the exit
// waits for a write under way, so its temporary is not left behind.
std::atomic<int> s_heartbeat_writing{0};
// Pairs with s_heartbeat_writing. The writer raises its own flag before reading this one, and the
// exit handler sets this one before reading the writer's, so at least one side sees the other.
std::atomic<bool> s_exiting{false};
FreezeHeartbeatSample s_ring[FREEZE_RING];
// Next slot to write, so the newest sample sits one slot behind it. s_ring_count says how many
// slots before the head are valid, and clearing the count alone empties the ring.
uint32_t s_ring_head = 0;
uint32_t s_ring_count = 0;
std::mutex s_ring_lock;  // the fatal dump reads the ring from another thread
char s_hb_text[65536];
char s_cpu_frag[6144];

// A stop path sleeps with nanosleep alone, which is safe in a signal handler.
void sleep_ms(long ms) {
    struct timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep puts the unslept time back into ts, so a signal resumes the remainder and does not
    // restart the whole wait.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

template <class T>
T relaxed(const T& v) {
    // The builtin works on plain variables, so the counters need not be declared std::atomic.
    // Relaxed loads give no order between counters: one sample may pair a frame number with a
    // cycle count from slightly later.
    return __atomic_load_n(&v, __ATOMIC_RELAXED);
}

}  // namespace

extern "C" void freeze_take_sample(FreezeFullSample* out) {
    // Built in a zeroed local and copied out whole at the end, so out must point to a full record
    // and needs no clearing by the caller.
    FreezeFullSample s{};
    FreezeHeartbeatSample& h = s.hb;
    h.frame = relaxed(g_frame_count);
    h.cycles = relaxed(psx_cycle_count);
    h.current_func = relaxed(g_debug_current_func_addr);
    h.last_store_pc = relaxed(g_debug_last_store_pc);
    h.interp_insns = relaxed(g_dirty_ram_insns_run);
    h.i_stat = relaxed(i_stat);
    s.i_mask = relaxed(i_mask);
    psx_get_freeze_diag(&s.total_checks, &s.dispatch_count, &s.in_exc, &s.cooldown, &s.exception_entries,
                        &h.reentry_blocks);
    // The ring entry keeps narrow copies: the low 8 bits of in_exc here and the low 16 bits of the
    // two sio registers below. The full sample retains the wider values.
    h.in_exception = uint8_t(s.in_exc);
    sio_get_freeze_diag(&s.sio);
    h.sio_stat = uint16_t(s.sio.stat);
    h.sio_ctrl = uint16_t(s.sio.ctrl);
    h.mc_max = uint8_t(sio_get_mc_max_state());
    s.tx_writes = sio_get_tx_writes();
    h.wall = uint64_t(time(nullptr));
    h.tcp_stall = debug_server_get_tcp_stall_ms();
    uint16_t target = 0;
    timers_get_debug(1, &h.t1_count, &target, &s.t1_mode, &h.t1_irq_fired);
    s.t1_target = target;
    h.gcp_total = guest_cycle_profile_total();
    *out = s;
}

extern "C" const char* freeze_wedge_kind_name(uint32_t kind) {
    // FREEZE_WEDGE_NONE has no case of its own and comes out as "unknown".
    switch (kind) {
        case FREEZE_WEDGE_HARD: return "hard_freeze";
        case FREEZE_WEDGE_REENTRY: return "reentry_storm";
        case FREEZE_WEDGE_SLOW: return "slow_frames";
        case FREEZE_WEDGE_FATAL: return "fatal";
        case FREEZE_WEDGE_SPIN: return "spin_freeze";
        default: return "unknown";
    }
}

// Judges a window by comparing its last entry with its first, most severe finding first. The order
// matters: the zero-frame test comes before the division by frames, and the spin test runs last
// because it needs every cheaper explanation ruled out. A null or single-entry window counts as
// healthy, since it has no interval to measure.
extern "C" uint32_t freeze_wedge_classify(const FreezeWindowSample* w, uint32_t n, int diversity,
                                          FreezeBusyProbe busy_probe) {
    if (!w || n < 2) return FREEZE_WEDGE_NONE;
    // A frame counter that went backwards, as after a reset, counts as no progress here and does
    // not wrap to a huge unsigned difference.
    const uint64_t frames = w[n - 1].frame > w[0].frame ? w[n - 1].frame - w[0].frame : 0;
    if (frames == 0) return FREEZE_WEDGE_HARD;
    const uint64_t reentry =
        w[n - 1].reentry_blocks > w[0].reentry_blocks ? w[n - 1].reentry_blocks - w[0].reentry_blocks : 0;
    // Integer division, so the average has to reach 20001 blocks a frame. Over 4 frames, 80003
    // blocks give 20000 and pass, while 80004 give 20001 and count as a storm.
    if (reentry / frames > 20000) return FREEZE_WEDGE_REENTRY;
    // With the default 100 ms period, 20 samples span 19 gaps, about 1.9 seconds, so fewer than 10
    // frames means roughly five a second or less.
    if (frames < 10) return FREEZE_WEDGE_SLOW;
    // Frames are advancing from here on. One change of function, store address or interpreted
    // instruction count anywhere in the window is enough to clear the guest; a spin needs all
    // three to stand still.
    for (uint32_t i = 1; i < n; ++i)
        if (w[i].current_func != w[0].current_func || w[i].last_store_pc != w[0].last_store_pc ||
            w[i].interp_insns != w[0].interp_insns)
            return FREEZE_WEDGE_NONE;
    // Diversity is the number of distinct functions seen by the finer profile. The value -1 means
    // not measured and cannot clear the guest.
    if (diversity > 8) return FREEZE_WEDGE_NONE;
    // The cap is the largest 32-bit value less one, so adding 1 below cannot wrap to 0.
    const uint64_t capped = frames > 4294967294ull ? 4294967294ull : frames;
    if (busy_probe && busy_probe(uint32_t(capped + 1))) return FREEZE_WEDGE_NONE;
    return FREEZE_WEDGE_SPIN;
}

// Returns 1 once more than eight distinct values have been offered, otherwise 0. The ninth value
// is still stored, which fills the array exactly; the check on entry then keeps later calls from
// writing past it.
extern "C" int freeze_distinct_add(FreezeDistinctSet* set, uint32_t value) {
    if (!set) return 0;
    if (set->count > 8) return 1;
    for (uint32_t i = 0; i < set->count; ++i)
        if (set->values[i] == value) return 0;
    set->values[set->count++] = value;
    return set->count > 8;
}

// Counts distinct functions among profile entries from up to but not including to, skipping
// entries older than the profile retains. Returns -1 when no entry could be read, 0 when the
// readable ones were all inside exceptions, and 9 as soon as a ninth function appears, without
// walking the rest.
extern "C" int freeze_window_fn_diversity(uint64_t from, uint64_t to, uint64_t oldest, FreezeSampleFn sample) {
    FreezeDistinctSet set{};
    bool any = false;
    for (uint64_t i = from > oldest ? from : oldest; sample && i < to; ++i) {
        uint32_t fn = 0;
        int in_exc = 0;
        if (!sample(i, &fn, &in_exc)) continue;
        any = true;
        // Exception handlers run during a spin as well, so their functions would make a stuck
        // guest look varied. The entry still counts as read.
        if (in_exc) continue;
        if (freeze_distinct_add(&set, fn)) return 9;
    }
    return any ? int(set.count) : -1;
}

extern "C" int gcp_sample_fn(uint64_t index, uint32_t* function, int* in_exception) {
    GuestCycleSample s{};
    if (!guest_cycle_profile_get(index, &s)) return 0;
    if (function) *function = s.fn;
    if (in_exception) *in_exception = (s.flags & GCP_FLAG_IN_EXCEPTION) ? 1 : 0;
    return 1;
}

// Returns 1 when the caller should write a dump now, and then expects
// freeze_dump_policy_record_result with the outcome. A wedge opens an episode and asks once,
// however many passes it lasts. A fatal stop leaves the policy untouched.
extern "C" int freeze_dump_policy_observe(FreezeDumpPolicy* p, uint32_t kind, int fatal) {
    if (!p || fatal) return 0;
    if (kind == FREEZE_WEDGE_NONE) {
        // The healthy count moves only while an episode is open, and a wedged pass zeroes it, so
        // it takes 20 healthy passes in a row to close one. A brief recovery does not earn a
        // second request.
        if (p->episode_open && ++p->healthy >= FREEZE_WINDOW) {
            p->episode_open = 0;
            p->healthy = 0;
            p->episode_kind = 0;
        }
        return 0;
    }
    if (kind != FREEZE_WEDGE_HARD && kind != FREEZE_WEDGE_REENTRY && kind != FREEZE_WEDGE_SLOW &&
        kind != FREEZE_WEDGE_SPIN)
        return 0;
    p->healthy = 0;
    if (p->episode_open) {
        // Only a hard freeze that follows another kind in the same episode goes on.
        if (!(kind == FREEZE_WEDGE_HARD && p->episode_kind != FREEZE_WEDGE_HARD)) return 0;
        p->episode_kind = FREEZE_WEDGE_HARD;
    } else {
        p->episode_open = 1;
        p->episode_kind = kind;
    }
    if (kind == FREEZE_WEDGE_HARD) {
        // Hard and other wedges have separate blocks, so an early slow-frame dump cannot use up
        // the one for a later hard freeze. Since the episode is already marked open, suppressed
        // rises once for it and not on each pass.
        if (p->block_hard) {
            ++p->suppressed;
            return 0;
        }
    } else if (p->block_nonhard) {
        ++p->suppressed;
        return 0;
    }
    // Remembers which block the result belongs to. Until a result is recorded, this stays set.
    p->pending_kind = kind;
    return 1;
}

// Settles the request left by freeze_dump_policy_observe; without one it does nothing, so a
// repeated call is harmless. One success blocks its group for good, which gives at most one hard
// and one non-hard automatic dump, matching FREEZE_DUMP_LIMIT.
extern "C" void freeze_dump_policy_record_result(FreezeDumpPolicy* p, int ok) {
    if (!p || p->pending_kind == 0) return;
    const bool hard = p->pending_kind == FREEZE_WEDGE_HARD;
    if (ok) {
        (hard ? p->block_hard : p->block_nonhard) = 1;
        ++p->written;
    } else {
        ++p->failed;
        uint32_t& fails = hard ? p->fail_hard : p->fail_nonhard;
        // Failures add up over the whole run and are not cleared between episodes. The third
        // blocks the group, so a full disk does not cause endless attempts.
        if (++fails >= 3) (hard ? p->block_hard : p->block_nonhard) = 1;
        // Closing the episode lets the next wedged pass open a new one and retry at once, without
        // waiting for 20 healthy passes.
        p->episode_open = 0;
        p->episode_kind = 0;
        p->healthy = 0;
    }
    p->pending_kind = 0;
}

// ---- CPU fragment -------------------------------------------------------------

namespace {

bool frag_put(char* buf, size_t size, size_t* len, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
// Appends all of the text or none of it. When the formatted length reaches the remaining space,
// the terminator goes back to the old end and *len stays put, so the buffer still holds the
// complete pieces added before.
bool frag_put(char* buf, size_t size, size_t* len, const char* fmt, ...) {
    if (*len >= size) return false;
    va_list ap;
    va_start(ap, fmt);
    const size_t n = Kelvane::vformat_safe(buf + *len, size - *len, fmt, ap);
    va_end(ap);
    if (n >= size - *len) {
        buf[*len] = '\0';
        return false;
    }
    *len += n;
    return true;
}

// Reads one guest word without going through the bus, so it has no device side effects. It returns
// false for addresses outside the scratchpad and RAM.
bool peek_word(uint32_t address, uint32_t* out) {
    // Drops the segment bits, so the cached, uncached and physical forms of an address meet:
    // 0x80165000 and 0xA0165000 both become 0x00165000.
    const uint32_t phys = address & 0x1FFFFFFFu;
    if ((phys & 0xFFFFFC00u) == 0x1F800000u) {
        const uint8_t* sp = memory_get_scratchpad_ptr();
        // 0x3FC is the last offset at which four bytes still fit in the 1 KiB scratchpad.
        if (!sp || (phys & 0x3FFu) > 0x3FCu) return false;
        std::memcpy(out, sp + (phys & 0x3FFu), 4);
        return true;
    }
    const uint8_t* ram = memory_get_ram_ptr();
    if (phys >= 0x800000u || !ram) return false;
    // The RAM window is 8 MiB; the mask folds its mirrors onto the memory that is present.
    const uint32_t off = phys & g_psx_ram_mask;
    if (off + 4 > g_psx_ram_size) return false;
    std::memcpy(out, ram + off, 4);
    return true;
}

}  // namespace

extern "C" size_t hb_append_ram_peek(char* buf, size_t len, size_t size, uint32_t address, uint32_t count) {
    return ram_peek_json(buf, size, len, address, count);
}

// Formats object members without the enclosing braces, so the caller places the text inside an
// object of its own. With fewer than 64 bytes, it gives an empty string and 0.
extern "C" size_t hb_format_cpu_scratchpad(char* buf, size_t size) {
    if (!buf || size < 64) {
        if (buf && size) buf[0] = '\0';
        return 0;
    }
    buf[0] = '\0';
    size_t len = 0;
    CPUState none{};
    // Before a CPU record is set, the fragment shows zeroed registers, which keeps its shape the
    // same for readers.
    const CPUState* cpu = debug_cpu_ptr ? debug_cpu_ptr : &none;
    const uint32_t sr = cpu->cop0[12];
    frag_put(buf, size, &len,
             "  \"cpu\": {\"pc\":\"0x%08X\",\"hi\":\"0x%08X\",\"lo\":\"0x%08X\",\"sr\":\"0x%08X\",\"cause\":\"0x%08X\","
             "\"epc\":\"0x%08X\",\"iec\":%u,\"im2\":%u,\"gpr\":[",
             cpu->pc, cpu->hi, cpu->lo, sr, cpu->cop0[13], cpu->cop0[14], sr & 1u, (sr >> 10) & 1u);
    for (int i = 0; i < 32; ++i) frag_put(buf, size, &len, "%s\"0x%08X\"", i ? "," : "", cpu->gpr[i]);
    frag_put(buf, size, &len, "]},\n  \"scratchpad\": \"");
    if (const uint8_t* sp = memory_get_scratchpad_ptr()) {
        static const char k_hex[] = "0123456789abcdef";
        // Leaves room for two digits and the terminator, so a short buffer ends on a whole byte.
        for (uint32_t i = 0; i < PSX_SCRATCHPAD_BYTES && len + 3 < size; ++i) {
            buf[len++] = k_hex[sp[i] >> 4];
            buf[len++] = k_hex[sp[i] & 15];
        }
        buf[len] = '\0';
    }
    frag_put(buf, size, &len, "\",\n  \"ram_peeks\": {\"ra\":");
    // Aligned down to a word. The peeks start a little before each address, to show the code
    // leading up to the return, and the comparisons with 32 and 16 keep small values from wrapping
    // below zero.
    const uint32_t ra = cpu->gpr[31] & ~3u, s0 = cpu->gpr[16] & ~3u;
    len = hb_append_ram_peek(buf, len, size, ra >= 32 ? ra - 32 : ra, 64);
    frag_put(buf, size, &len, ",\"s0\":");
    len = hb_append_ram_peek(buf, len, size, s0 >= 16 ? s0 - 16 : s0, 48);
    frag_put(buf, size, &len, ",\"jal_target\":");
    uint32_t word = 0;
    // A MIPS call returns past its delay slot, so the jump itself lies 8 bytes before ra. Opcodes
    // 2 and 3 are j and jal: the word 0x0C059400 at 0x80012340 has opcode 3, and its low 26 bits
    // times four, joined to the top four address bits, give 0x80165000.
    const uint32_t site = ra - 8;
    if (cpu->gpr[31] >= 8 && peek_word(site, &word) && ((word >> 26) == 2 || (word >> 26) == 3))
        len = hb_append_ram_peek(buf, len, size, (site & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2), 64);
    else
        len = hb_append_ram_peek(buf, len, size, 0, 0);
    frag_put(buf, size, &len, ",\"overlay_80165000\":");
    len = hb_append_ram_peek(buf, len, size, 0x80165000u, 64);
    frag_put(buf, size, &len, "}");
    return len;
}

// ---- ring and heartbeat file --------------------------------------------------

extern "C" uint32_t freeze_heartbeat_ring_copy(FreezeHeartbeatSample* out, uint32_t max) {
    std::unique_lock<std::mutex> lock(s_ring_lock, std::defer_lock);
    // A stop path may run while the watchdog holds the lock: try briefly.
    for (int i = 0; i < 200 && !lock.try_lock(); ++i) sleep_ms(1);
    if (!lock.owns_lock()) return 0;
    const uint32_t n = s_ring_count < max ? s_ring_count : max;
    // Adding FREEZE_RING before subtracting keeps the index from going negative. With the head at
    // 5 and n at 10, the copy runs from slot 59 through 63 and on to slot 4, the newest. A smaller
    // max drops the oldest entries.
    for (uint32_t i = 0; i < n; ++i) out[i] = s_ring[(s_ring_head + FREEZE_RING - n + i) % FREEZE_RING];
    return n;
}

extern "C" int freeze_format_ring_entry(char* buf, size_t size, const FreezeHeartbeatSample* s) {
    const size_t n = Kelvane::format_safe(
        buf, size,
        "{\"wall\":%llu,\"frame\":%llu,\"cyc\":%llu,\"exc_re\":%llu,\"dirty_insns\":%llu,"
        "\"cur_fn\":\"0x%08X\",\"store_pc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"sio_stat\":\"0x%04X\","
        "\"sio_ctrl\":\"0x%04X\",\"in_exc\":%u,\"mc_max\":%u,\"t1_count\":%u,\"t1_irq_fired\":%llu,"
        "\"tcp_ms\":%llu}",
        (unsigned long long)s->wall, (unsigned long long)s->frame, (unsigned long long)s->cycles,
        (unsigned long long)s->reentry_blocks, (unsigned long long)s->interp_insns, s->current_func,
        s->last_store_pc, s->i_stat, s->sio_stat, s->sio_ctrl, s->in_exception, s->mc_max, s->t1_count,
        (unsigned long long)s->t1_irq_fired, (unsigned long long)s->tcp_stall);
    return int(n);
}

namespace {

// Builds the whole text in memory first and replaces the file in one step at the end. Runs on the
// watchdog thread alone, which is why its large buffers can be static and unlocked.
void write_heartbeat(const FreezeFullSample& s) {
    const FreezeHeartbeatSample& h = s.hb;
    uint32_t bt_ra = 0, bt_pc = 0, bt_sp = 0, bt_gsp = 0, bt_unique = 0;
    uint64_t bt_hits = 0;
    psx_bail_ledger_top(&bt_ra, &bt_pc, &bt_sp, &bt_gsp, &bt_hits, &bt_unique);
    uint64_t entries = 0, fast_masked = 0, fast_empty = 0, checks = 0, evals = 0, deliveries = 0;
    psx_interrupt_check_path_diag(&entries, &fast_masked, &fast_empty, &checks, &evals, &deliveries);
    char fatal[400] = "null";
    if (const char* reason = g_psx_fatal_reason.load()) {
        // Without a fatal reason the field is a bare null; with one it becomes a quoted string.
        // Passing 384 of the 400 bytes leaves room for both quotes and the terminator.
        fatal[0] = '"';
        const size_t n = crash_escape(reason, fatal + 1, 384, 0);
        fatal[n + 1] = '"';
        fatal[n + 2] = '\0';
    }
    char backend[80];
    crash_escape(g_backend, backend, sizeof backend, 0);
    size_t len = 0;
    char* b = s_hb_text;
    const size_t cap = sizeof s_hb_text;
    bool ok = frag_put(
        b, cap, &len,
        "{\n  \"backend\": \"%s\",\n  \"wall_clock_epoch\": %llu,\n  \"frame_count\": %llu,\n  \"psx_cycle_count\": %llu,\n"
        "  \"current_func\": \"0x%08X\",\n  \"last_store_pc\": \"0x%08X\",\n  \"total_checks\": %llu,\n"
        "  \"dispatch_count\": %u,\n  \"in_exception\": %u,\n  \"post_exception_cooldown\": %llu,\n"
        "  \"exception_entries\": %llu,\n  \"exception_reentry_blocks\": %llu,\n  \"sio_irq_pending\": %u,\n"
        "  \"sio_irq_countdown\": %u,\n  \"sio_stat\": \"0x%04X\",\n  \"sio_ctrl\": \"0x%04X\",\n  \"sio_card_active\": %u,\n"
        "  \"i_stat\": \"0x%08X\",\n  \"i_mask\": \"0x%08X\",\n  \"mc_max_state\": %u,\n  \"tx_writes\": %llu,\n",
        backend, (unsigned long long)h.wall, (unsigned long long)h.frame, (unsigned long long)h.cycles, h.current_func,
        h.last_store_pc, (unsigned long long)s.total_checks, s.dispatch_count, s.in_exc,
        (unsigned long long)s.cooldown, (unsigned long long)s.exception_entries, (unsigned long long)h.reentry_blocks,
        s.sio.legacy_pending, s.sio.legacy_countdown, h.sio_stat, h.sio_ctrl, s.sio.card_exchange_active, h.i_stat,
        s.i_mask, h.mc_max, (unsigned long long)s.tx_writes);
    ok = ok && frag_put(
        b, cap, &len,
        "  \"dirty_ram_blocks\": %llu,\n  \"dirty_ram_insns\": %llu,\n  \"dirty_pump_max_gap_insns\": %llu,\n"
        "  \"dirty_pump_count\": %llu,\n  \"t1_count\": %u,\n  \"t1_target\": %u,\n  \"t1_mode\": \"0x%04X\",\n"
        "  \"t1_clock_src\": %u,\n  \"t1_irq_on_target\": %u,\n  \"t1_irq_fired\": %llu,\n"
        "  \"bail_top_site_ra\": \"0x%08X\",\n  \"bail_top_wild_pc\": \"0x%08X\",\n  \"bail_top_site_sp\": \"0x%08X\",\n"
        "  \"bail_top_guest_sp\": \"0x%08X\",\n  \"bail_top_count\": %llu,\n  \"bail_unique_keys\": %u,\n",
        (unsigned long long)relaxed(g_dirty_ram_blocks_run), (unsigned long long)h.interp_insns,
        (unsigned long long)relaxed(g_dirty_pump_max_gap_insns), (unsigned long long)relaxed(g_dirty_pump_count),
        h.t1_count, s.t1_target, s.t1_mode & 0xFFFFu, (s.t1_mode >> 8) & 3u, (s.t1_mode >> 4) & 1u,
        (unsigned long long)h.t1_irq_fired, bt_ra, bt_pc, bt_sp, bt_gsp, (unsigned long long)bt_hits, bt_unique);
    ok = ok && frag_put(
        b, cap, &len,
        "  \"bail_first_site_ra\": \"0x%08X\",\n  \"bail_first_wild_pc\": \"0x%08X\",\n  \"bail_first_frame\": %u,\n"
        "  \"bail_first_in_exc\": %u,\n  \"ra_tw_latched\": %u,\n  \"ra_tw_site\": \"0x%08X\",\n  \"ra_tw_pc\": \"0x%08X\",\n"
        "  \"ra_tw_prev_ra\": \"0x%08X\",\n  \"ra_tw_frame\": %u,\n  \"ra_tw_in_exc\": %u,\n  \"ra_tw_sp\": \"0x%08X\",\n"
        "  \"vblank_raise_count\": %llu,\n  \"vblank_deliver_count\": %llu,\n  \"vblank_ack_count\": %llu,\n"
        "  \"irq_deliver_count\": %llu,\n  \"tcp_send_stall_ms\": %llu,\n  \"tcp_clients_dropped\": %llu,\n"
        "  \"bail_first\": %llu,\n  \"bail_resolved\": %llu,\n  \"bail_flattened\": %llu,\n  \"bail_anomaly\": %llu,\n"
        "  \"automatic_freeze_dumps\": %u,\n  \"failed_freeze_dumps\": %u,\n  \"suppressed_freeze_events\": %u,\n"
        "  \"automatic_freeze_dump_limit\": %u,\n  \"fatal\": %s\n}\n",
        relaxed(g_bail_first_site_ra), relaxed(g_bail_first_wild_pc), relaxed(g_bail_first_frame),
        relaxed(g_bail_first_in_exc), relaxed(g_ra_tw_latched), relaxed(g_ra_tw_site), relaxed(g_ra_tw_pc),
        relaxed(g_ra_tw_prev_ra), relaxed(g_ra_tw_frame), relaxed(g_ra_tw_in_exc), relaxed(g_ra_tw_sp),
        (unsigned long long)relaxed(g_vblank_raise_count), (unsigned long long)relaxed(g_vblank_deliver_count),
        (unsigned long long)relaxed(g_vblank_ack_count), (unsigned long long)deliveries,
        (unsigned long long)h.tcp_stall, (unsigned long long)debug_server_get_tcp_drops(),
        (unsigned long long)relaxed(g_psx_bail_first), (unsigned long long)relaxed(g_psx_bail_resolved),
        (unsigned long long)relaxed(g_psx_bail_flattened), (unsigned long long)relaxed(g_psx_bail_anomaly),
        g_dump_policy.written, g_dump_policy.failed, g_dump_policy.suppressed, unsigned(FREEZE_DUMP_LIMIT), fatal);
    // An incomplete object is not written, so the file from an earlier pass stays in place.
    if (!ok || len == 0 || len >= cap) return;
    // Reopen the object for the ring: drop "\n}\n".
    len -= 3;
    b[len] = '\0';
    frag_put(b, cap, &len, ",\n  \"ring\": [");
    static FreezeHeartbeatSample ring[FREEZE_RING];
    // Takes s_ring_lock, so watchdog_pass must have released it before calling here.
    const uint32_t n = freeze_heartbeat_ring_copy(ring, FREEZE_RING);
    char entry[768];
    for (uint32_t i = 0; i < n; ++i) {
        const int m = freeze_format_ring_entry(entry, sizeof entry, &ring[i]);
        if (m < 0 || len + size_t(m) + 8 > 65535) break;
        frag_put(b, cap, &len, "%s\n    %s", i ? "," : "", entry);
    }
    hb_format_cpu_scratchpad(s_cpu_frag, sizeof s_cpu_frag);
    frag_put(b, cap, &len, "\n  ],\n%s\n}\n", s_cpu_frag);

    // Raise the flag first, then test s_exiting. In the opposite order the exit handler could look
    // between the two steps, see no write, and let the process end in the middle of one.
    s_heartbeat_writing.store(1);
    if (!s_exiting.load()) psx::atomic_write_bytes("psx_freeze_heartbeat.json", b, len);
    s_heartbeat_writing.store(0);
}

int write_dump_from(const FreezeFullSample& s) {
    const FreezeHeartbeatSample& h = s.hb;
    return freeze_dump_write(h.wall, h.frame, h.cycles, h.reentry_blocks, h.current_func, h.last_store_pc, h.i_stat,
                             s.i_mask, s.in_exc, s.total_checks, s.dispatch_count, s.exception_entries, h.sio_stat,
                             h.sio_ctrl, s.sio.card_exchange_active, h.mc_max, s.tx_writes);
}

// One round of sampling, judging, dumping and reporting. The lock covers the ring alone: the
// window is copied out, so classification and file writes do not hold up a fatal dump that wants
// the samples.
void watchdog_pass() {
    FreezeFullSample s;
    freeze_take_sample(&s);
    FreezeWindowSample window[FREEZE_WINDOW];
    uint32_t kind = FREEZE_WEDGE_NONE;
    bool have_window = false;
    uint64_t gcp_oldest_sample = 0, gcp_newest_sample = 0;
    {
        std::lock_guard<std::mutex> lock(s_ring_lock);
        s_ring[s_ring_head] = s.hb;
        s_ring_head = (s_ring_head + 1) % FREEZE_RING;
        if (s_ring_count < FREEZE_RING) ++s_ring_count;
        if (s_paused.load()) {
            // Emptying the ring while paused means 20 fresh samples are needed after resuming, so
            // time spent stopped on purpose is not taken for a freeze.
            s_ring_count = 0;
            g_last_wedge_kind = 0;
        } else if (s_ring_count >= FREEZE_WINDOW) {
            for (uint32_t i = 0; i < FREEZE_WINDOW; ++i) {
                const FreezeHeartbeatSample& r = s_ring[(s_ring_head + FREEZE_RING - FREEZE_WINDOW + i) % FREEZE_RING];
                window[i] = {r.frame, r.reentry_blocks, r.interp_insns, r.current_func, r.last_store_pc};
                // gcp_total is a running count of profile entries, so its values at the two ends
                // of the window bound the entries recorded in between.
                if (i == 0) gcp_oldest_sample = r.gcp_total;
                gcp_newest_sample = r.gcp_total;
            }
            have_window = true;
        }
    }
    if (have_window) {
        // First pass without diversity: walking the profile is worth its cost only when everything
        // else already points to a spin. The second call can then clear the guest.
        kind = freeze_wedge_classify(window, FREEZE_WINDOW, -1, mdec_recently_active);
        if (kind == FREEZE_WEDGE_SPIN) {
            const int diversity = freeze_window_fn_diversity(gcp_oldest_sample, gcp_newest_sample,
                                                             guest_cycle_profile_oldest(), gcp_sample_fn);
            kind = freeze_wedge_classify(window, FREEZE_WINDOW, diversity, mdec_recently_active);
        }
    }
    // The pause flag is read again because it may have been set since the window was copied.
    if (!s_paused.load() && freeze_dump_policy_observe(&g_dump_policy, kind, g_psx_fatal_reason.load() != nullptr)) {
        g_last_wedge_kind = kind;
        freeze_dump_policy_record_result(&g_dump_policy, write_dump_from(s));
    }
    // Written after the dump, so its dump counters already include this pass.
    write_heartbeat(s);
}

void* watchdog_thread(void*) {
    for (;;) {
        // The period is a gap between passes, so the time a pass takes comes on top of it.
        watchdog_pass();
        const uint32_t ms = s_period_ms.load();
        struct timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    return nullptr;
}

}  // namespace

extern "C" int freeze_heartbeat_env_switch(void) { return env_flag("PSX_FREEZE_HEARTBEAT", ENV_NONZERO, -1); }

extern "C" void freeze_heartbeat_start(const char* backend) {
    if (s_started.load()) return;
    // A null or empty name keeps the default; a longer one is cut to 31 characters.
    if (backend && backend[0]) std::snprintf(g_backend, sizeof g_backend, "%s", backend);
    // Thread identity and stack-walk preparation come before pthread_create, because the first
    // pass runs at once and may already need them.
    g_freeze_main_thread = pthread_self();
    g_freeze_main_tid.store(long(syscall(SYS_gettid)));
    freeze_dump_prepare_stack_walk();
    pthread_t t;
    if (pthread_create(&t, nullptr, watchdog_thread, nullptr) != 0) return;
    pthread_setname_np(t, "psx-freeze-wd");
    pthread_detach(t);
    s_started.store(true);
    std::atexit([] {
        s_exiting.store(true);
        // Waits at most about half a second, so a stalled disk cannot hold the exit for ever.
        for (int i = 0; i < 500 && s_heartbeat_writing.load(); ++i) usleep(1000);
    });
}

extern "C" int freeze_heartbeat_started(void) { return s_started.load() ? 1 : 0; }

extern "C" void freeze_heartbeat_set_paused(int paused) { s_paused.store(paused ? 1u : 0u); }

// Only the first call writes, so a fault during a fatal stop does not start a second dump. It
// bypasses the policy, and earlier automatic dumps cannot block it.
extern "C" void freeze_heartbeat_fatal_dump(const char*) {
    static std::atomic<int> s_fatal_dumped{0};
    if (s_fatal_dumped.exchange(1)) return;
    FreezeFullSample s;
    // Sampled before the wait below, so the values show the moment of the stop.
    freeze_take_sample(&s);
    g_last_wedge_kind = FREEZE_WEDGE_FATAL;
    // An automatic dump may be under way: wait for it rather than lose this one.
    for (int i = 0; i < 2000 && freeze_dump_busy(); ++i) sleep_ms(1);
    write_dump_from(s);
}

extern "C" void freeze_heartbeat_set_period_for_test(uint32_t ms) { s_period_ms.store(ms ? ms : 100); }
