// Rewind history: captures at safe points every interval frames, loads through
// the all-or-nothing state load and cuts the history back to the loaded tick.
// The poll leaves by the scheduler's long jump after a load, so the state here
// is plain C-style data.
#include "runtime/state/rewind.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/env.h"
#include "runtime/include/cpu_state.h"
#include "runtime/state/netplay.h"
#include "runtime/state/savestate.h"
#include "runtime/state/snap_ring.h"

namespace {

constexpr uint32_t k_thumb_pixels = REWIND_THUMB_W * REWIND_THUMB_H;

// One record takes 128 * 96 * 4 + 4 = 49,156 bytes, so a depth of 200 needs nearly 10 MB. The tick
// is also the key of the matching snapshot in the ring.
struct Thumb {
    uint32_t tick;
    uint32_t pixels[k_thumb_pixels];
};

// The thumbs array runs oldest first and sel is an index into it. An enabled value of -1 means the
// settings are not resolved yet, and a last_capture_frame of -1 makes the next counted frame due
// for capture.
struct Rewind {
    int enabled_pref, interval_pref, depth_pref;
    int enabled;
    uint32_t interval, fmv_interval, depth;
    uint32_t bios, entry;
    RbeSnapRing* ring;
    Thumb* thumbs;
    uint32_t count;
    bool configured;
    uint32_t frame;
    int64_t last_capture_frame;
    bool capture_due;
    int title_blocked;
    bool open;
    int sel;
    bool load_pending;
    uint32_t load_tick;
    float slide;       // 0 hidden .. 1 fully in
    int anim_dir;      // +1 opening, -1 closing, 0 still
    uint32_t anim_t0;  // ms; 0 until the first present of the animation
    int left_was, right_was, acc_was, can_was;
    int rep_dir;
    uint32_t rep_next;
    bool panel_stale;  // the strip image must be redrawn
};
// The values are positional, so a field added to or moved within the struct needs the same change
// here.
const Rewind k_power_on = {-1, -1, -1,    -1, 15, 4, 50, 0, 0, nullptr, nullptr, 0, false, 0, -1, false, 0, false,
                           0,  false, 0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, true};

constexpr uint32_t k_repeat_first_ms = 280;
constexpr uint32_t k_repeat_next_ms = 70;
constexpr uint32_t k_slide_ms = 180;
Rewind s_rw = k_power_on;

// Picks the nearest entry of the set. The comparison is strict, so a tie keeps the earlier entry:
// 10 lies two from both 8 and 12 and gives 8. Subtracting the smaller from the larger keeps the
// unsigned distances from wrapping.
uint32_t snap_to(uint32_t v, const uint32_t* set, int n) {
    uint32_t best = set[0];
    for (int i = 1; i < n; ++i) {
        const uint32_t d_new = v > set[i] ? v - set[i] : set[i] - v;
        const uint32_t d_best = v > best ? v - best : best - v;
        if (d_new < d_best) best = set[i];
    }
    return best;
}
const uint32_t k_intervals[] = {1, 4, 8, 12, 15};
const uint32_t k_depths[] = {50, 100, 150, 200};
uint32_t snap_interval(int v) { return snap_to(v < 0 ? 0u : uint32_t(v), k_intervals, 5); }
uint32_t snap_depth(int v) { return snap_to(v < 0 ? 0u : uint32_t(v), k_depths, 4); }

// An integer environment value; `set` false when unset or empty.
long env_long(const char* name, bool* set) {
    const char* v = env_text(name);
    *set = v && *v;
    return *set ? long(env_int(name, 0, INT64_MIN, INT64_MAX, ENV_DECIMAL)) : 0;
}

// PSX_REWIND: -1 unset or empty, else on unless it starts with '0'.
int rewind_switch(void) { return env_flag("PSX_REWIND", ENV_UNLESS_0 | ENV_EMPTY_IS_UNSET, -1); }

// The resolved settings come from the switches; read them again.
void forget_switches(void) { s_rw.enabled = -1; }

// Clearing the pointers and the count together keeps the index-checked getters from reaching freed
// records and makes ready() false.
void free_history(void) {
    rbe_snap_ring_destroy(s_rw.ring);
    s_rw.ring = nullptr;
    std::free(s_rw.thumbs);
    s_rw.thumbs = nullptr;
    s_rw.count = 0;
}

void build_thumb(uint32_t* out) { gpu_display_sample(out, int(REWIND_THUMB_W), int(REWIND_THUMB_H), 0u); }

// Wanting rewind is not enough: until psx_rewind_configure has built the ring, frames are not
// counted, polls do nothing and the browser will not open.
bool ready(void) { return rewind_wanted() && s_rw.configured && s_rw.ring; }

void reset_browser(void) {
    s_rw.open = false;
    s_rw.sel = 0;
    s_rw.slide = 0.0f;
    s_rw.anim_dir = 0;
    s_rw.anim_t0 = 0;
    s_rw.left_was = s_rw.right_was = s_rw.acc_was = s_rw.can_was = 0;
    s_rw.rep_dir = 0;
    s_rw.rep_next = 0;
    s_rw.panel_stale = true;
}

// The browser counts as closed at once, so frame counting can go on while the strip still slides
// out. The zero start time lets the next present begin the animation.
void close_browser(void) {
    s_rw.open = false;
    s_rw.anim_dir = -1;
    s_rw.anim_t0 = 0;
}

// Clamps to the ends of the history. Pushing against an end leaves the selection unchanged and so
// causes no redraw.
void select_at(long sel) {
    if (!s_rw.count) return;
    if (sel < 0) sel = 0;
    if (sel >= long(s_rw.count)) sel = long(s_rw.count) - 1;
    if (int(sel) != s_rw.sel) s_rw.panel_stale = true;
    s_rw.sel = int(sel);
}

// Stores a snapshot in the ring first and its thumbnail second, both under the current frame
// number. Every early return leaves capture_due set, so a capture that is not possible at this
// poll is tried again at the next one.
void capture(CPUState* cpu, uint32_t hint) {
    if (s_rw.open || psx_netplay_active() || s_rw.title_blocked || !cpu) return;
    const uint32_t tick = s_rw.frame;
    const int site = psx_irq_resume_context_snapshot_site();
    // The order is a preference: the first acceptable address wins. A missing snapshot site
    // contributes 0, and a result of 0 means that no candidate was usable.
    const uint32_t candidates[] = {site ? psx_irq_resume_context_snapshot_pc() : 0u, hint, cpu->pc,
                                   psx_compiled_irq_resume_pc(), psx_last_irq_check_pc(),
                                   psx_netplay_rb_sticky_bb_pc(), cpu->gpr[31]};
    uint32_t pc = 0;
    for (uint32_t c : candidates)
        if (savestate_pc_acceptable(c)) {
            pc = c;
            break;
        }
    // Only the chosen address is tested here; if it is not safe, the later candidates are not
    // tried in its place.
    if (!pc || !psx_irq_resume_context_snapshot_safe_at(pc)) return;
    // The resume address goes into a copy, so the running CPU keeps its own pc.
    CPUState copy = *cpu;
    copy.pc = pc;
    uint8_t* snap = nullptr;
    size_t len = 0;
    if (!boot_state_save_buffer_raw(&copy, s_rw.bios, s_rw.entry, &snap, &len)) return;
    // A refused buffer still belongs to this function and must be freed; a stored one must not be
    // touched again.
    if (!rbe_snap_ring_store(s_rw.ring, tick, snap, len)) {
        std::free(snap);
        return;
    }
    // A tick that already has a record gets its thumbnail replaced in place, so a tick never
    // appears twice in the browser.
    Thumb* slot = nullptr;
    for (uint32_t i = 0; i < s_rw.count; ++i)
        if (s_rw.thumbs[i].tick == tick) slot = &s_rw.thumbs[i];
    if (!slot) {
        // With a full history the oldest thumbnail falls out: at depth 50, records 1 to 49 move
        // down to 0 to 48 and the new one takes index 49.
        if (s_rw.count == s_rw.depth) {
            std::memmove(s_rw.thumbs, s_rw.thumbs + 1, sizeof(Thumb) * (s_rw.depth - 1));
            s_rw.count--;
        }
        slot = &s_rw.thumbs[s_rw.count++];
        s_rw.sel = int(s_rw.count) - 1;
    }
    slot->tick = tick;
    build_thumb(slot->pixels);
    s_rw.panel_stale = true;
    s_rw.last_capture_frame = s_rw.frame;
    s_rw.capture_due = false;
}

void load(CPUState* cpu) {
    const uint32_t tick = s_rw.load_tick;
    // Cleared before any exit, so a load that fails is not repeated at every following poll.
    s_rw.load_pending = false;
    if (!cpu) return;
    // The resume at the end goes through this scheduler, so the check has to come before any state
    // is changed.
    if (!psx_hle_scheduler_enabled()) {
        std::fprintf(stderr, "kelvane: rewind load needs HLE scheduler\n");
        return;
    }
    uint64_t len = 0;
    const uint8_t* snap = rbe_snap_ring_peek(s_rw.ring, tick, &len);
    // The load is all or nothing; a refused snapshot leaves the machine as it
    // was. One whose PC cannot be resumed is undone the same way.
    uint8_t* backup = nullptr;
    size_t backup_len = 0;
    const CPUState before = *cpu;
    // The order of the tests matters: the backup is taken only when a snapshot exists, and always
    // before the load can replace the machine state.
    if (!snap || !boot_state_save_buffer_raw(cpu, s_rw.bios, s_rw.entry, &backup, &backup_len) ||
        !boot_state_load_buffer(snap, size_t(len), s_rw.bios, s_rw.entry, cpu)) {
        std::free(backup);
        if (snap) {
            rbe_snap_ring_drop_tick(s_rw.ring, tick);
            host_osd_push("Rewind load failed", 1500);
        }
        return;
    }
    if (!savestate_pc_acceptable(cpu->pc)) {
        boot_state_load_buffer(backup, backup_len, s_rw.bios, s_rw.entry, cpu);
        *cpu = before;
        g_boot_state_cpu_timing_restored = 0;
        std::free(backup);
        rbe_snap_ring_drop_tick(s_rw.ring, tick);
        host_osd_push("Rewind load failed", 1500);
        return;
    }
    std::free(backup);
    // Snapshots after the loaded tick belong to a run that is now being replaced. With ticks 1,
    // 16, 31 and 46, loading 16 keeps 1 and 16, and at interval 15 the next capture falls due at
    // 31.
    rbe_snap_ring_drop_after(s_rw.ring, tick);
    uint32_t kept = 0;
    // Compacts in place; kept never passes i, so no record is overwritten before it has been read.
    for (uint32_t i = 0; i < s_rw.count; ++i)
        if (s_rw.thumbs[i].tick <= tick) {
            if (kept != i) s_rw.thumbs[kept] = s_rw.thumbs[i];
            ++kept;
        }
    s_rw.count = kept;
    if (s_rw.sel >= int(kept)) s_rw.sel = kept ? int(kept) - 1 : 0;
    s_rw.panel_stale = true;
    // Frame numbering continues from the loaded tick, which keeps the thumbnails in ascending
    // order as new ones are appended.
    s_rw.frame = tick;
    s_rw.last_capture_frame = tick;
    psx_cycles_resync_after_restore(cpu);
    interrupts_resync_after_restore();
    // No CD-ROM catch-up boost: shortened drive waits would make the resumed
    // run differ from the one that never stopped.
    psx_frontend_on_savestate_loaded();
    host_osd_push("Rewind loaded", 1200);
    // This must stay last: control leaves by the long jump, so any cleanup or bookkeeping has to
    // be finished before it.
    psx_scheduler_resume_at(cpu->pc);
}

}  // namespace

// Before the settings are resolved this only records a preference. Afterwards it acts at once,
// unless PSX_REWIND is set, which takes precedence.
extern "C" void psx_rewind_set_enabled(int flag) {
    s_rw.enabled_pref = flag;
    if (s_rw.enabled >= 0 && rewind_switch() < 0) s_rw.enabled = flag > 0 ? 1 : 0;
}

extern "C" void psx_rewind_set_depth(int depth) {
    s_rw.depth_pref = int(snap_depth(depth));
    if (s_rw.enabled >= 0) s_rw.depth = uint32_t(s_rw.depth_pref);
}

extern "C" void psx_rewind_set_interval(int interval) {
    s_rw.interval_pref = int(snap_interval(interval));
    if (s_rw.enabled >= 0) s_rw.interval = uint32_t(s_rw.interval_pref);
}

// Resolves all settings on the first call and returns the cached answer from then on, until an
// environment reset forgets it. For each setting the environment goes before the preference, and
// the preference before the default.
extern "C" int rewind_wanted(void) {
    if (s_rw.enabled >= 0) return s_rw.enabled;
    env_on_reset(forget_switches);
    const int env = rewind_switch();
    s_rw.enabled = env >= 0 ? env : (s_rw.enabled_pref > 0);
    bool set = false;
    long v = s_rw.interval_pref > 0 ? s_rw.interval_pref : 15;
    const long iv = env_long("PSX_REWIND_INTERVAL", &set);
    // 0 becomes 1, and a negative value or one above 60 becomes 60. Snapping follows, so 60 ends
    // as 15 and 10 as 8.
    if (set) v = iv == 0 ? 1 : (iv > 60 || iv < 0 ? 60 : iv);
    s_rw.interval = snap_interval(int(v));
    const long fv = env_long("PSX_REWIND_FMV_INTERVAL", &set);
    // Limited to 1 to 16 but, unlike the normal interval, not snapped: 5 stays 5.
    s_rw.fmv_interval = set ? uint32_t(fv == 0 ? 1 : (fv > 16 || fv < 0 ? 16 : fv)) : 4;
    v = s_rw.depth_pref > 0 ? s_rw.depth_pref : 50;
    const long dv = env_long("PSX_REWIND_DEPTH", &set);
    // 0 to 4 become 4, which snaps up to 50; negative values and those above 200 become 200. A
    // value of 130 ends as 150, the nearer neighbour.
    if (set) v = dv >= 0 && dv <= 4 ? 4 : (dv > 200 || dv < 0 ? 200 : dv);
    s_rw.depth = snap_depth(int(v));
    return s_rw.enabled;
}

// Starts an empty history for a new run. The checksum and entry address are kept because every
// snapshot save and load passes them on.
extern "C" void psx_rewind_configure(uint32_t bios_checksum, uint32_t entry_pc) {
    if (!rewind_wanted()) return;
    free_history();
    reset_browser();
    s_rw.load_pending = false;
    s_rw.capture_due = false;
    s_rw.bios = bios_checksum;
    s_rw.entry = entry_pc;
    s_rw.ring = rbe_snap_ring_create(s_rw.depth);
    s_rw.thumbs = static_cast<Thumb*>(std::calloc(s_rw.depth, sizeof(Thumb)));
    // Either allocation failing gives up both. Setting enabled to 0 overrides the resolved
    // setting, so later calls see rewind as not wanted.
    if (!s_rw.ring || !s_rw.thumbs) {
        free_history();
        s_rw.configured = false;
        std::fprintf(stderr, "kelvane: rewind alloc failed — disabled\n");
        s_rw.enabled = 0;
        return;
    }
    s_rw.configured = true;
    s_rw.frame = 0;
    s_rw.last_capture_frame = -1;
    s_rw.count = 0;
    s_rw.sel = 0;
    // The printed span assumes 60 frames a second and the normal interval: 50 snapshots 15 frames
    // apart give 12.5 seconds.
    std::fprintf(stderr, "kelvane: rewind on (interval=%u fmv=%u depth=%u ~%.1fs) — F8 / View / L3\n", s_rw.interval,
                 s_rw.fmv_interval, s_rw.depth, double(s_rw.depth) * s_rw.interval / 60.0);
}

extern "C" void psx_rewind_shutdown(void) {
    free_history();
    s_rw.configured = false;
    s_rw.open = false;
    s_rw.slide = 0.0f;
    s_rw.anim_dir = 0;
    s_rw.anim_t0 = 0;
    s_rw.load_pending = false;
    s_rw.capture_due = false;
}

// Empties the history but keeps the ring and the frame counter, so new ticks carry on from the old
// numbers. A load already accepted is dropped, since its snapshot is gone.
extern "C" int psx_rewind_discard_history(void) {
    if (!s_rw.configured) return 0;
    const int held = int(s_rw.count);
    rbe_snap_ring_clear(s_rw.ring);
    s_rw.count = 0;
    s_rw.sel = 0;
    s_rw.load_pending = false;
    s_rw.last_capture_frame = -1;
    s_rw.panel_stale = true;
    return held;
}

// Blocking keeps the stored history; it only stops new captures and closes the browser. The frame
// counter also stands still while blocked.
extern "C" void psx_rewind_set_title_blocked(int flag) {
    s_rw.title_blocked = flag ? 1 : 0;
    if (flag) {
        s_rw.capture_due = false;
        if (s_rw.open) close_browser();
    }
}
extern "C" int psx_rewind_title_blocked(void) { return s_rw.title_blocked; }

extern "C" int psx_rewind_enabled(void) { return ready() ? 1 : 0; }
extern "C" int psx_rewind_is_open(void) { return s_rw.open ? 1 : 0; }
extern "C" uint32_t psx_rewind_snap_count(void) { return s_rw.count; }
extern "C" uint32_t psx_rewind_interval(void) { return s_rw.interval; }
extern "C" uint32_t psx_rewind_fmv_interval(void) { return s_rw.fmv_interval; }
extern "C" uint32_t psx_rewind_depth(void) { return s_rw.depth; }
extern "C" uint32_t psx_rewind_frame(void) { return s_rw.frame; }
extern "C" uint32_t psx_rewind_tick_at(uint32_t index) { return index < s_rw.count ? s_rw.thumbs[index].tick : 0; }
extern "C" int psx_rewind_selected(void) { return s_rw.sel; }

// Ticks count frames played with rewind active, not elapsed time: they stop while the browser is
// open, during netplay and while blocked.
extern "C" void psx_rewind_note_frame(void) {
    if (!ready() || s_rw.open || psx_netplay_active() || s_rw.title_blocked) return;
    s_rw.frame++;
    uint32_t interval = s_rw.interval;
    // Video or streamed audio can only shorten the interval. With the defaults, a capture at frame
    // 100 is followed by one due at 104 instead of 115.
    if ((gpu_display_is_depth24() || mdec_recently_active(8) || cdrom_xa_stream_active()) && s_rw.fmv_interval < interval)
        interval = s_rw.fmv_interval;
    if (s_rw.last_capture_frame < 0 || int64_t(s_rw.frame) - s_rw.last_capture_frame >= int64_t(interval))
        s_rw.capture_due = true;
}

// A pending load goes first, because it moves the frame counter that a capture would use as its
// tick.
extern "C" void psx_rewind_poll(CPUState* cpu, uint32_t hint) {
    if (!ready()) return;
    if (s_rw.load_pending) load(cpu);
    else if (s_rw.capture_due) capture(cpu, hint);
}

extern "C" int psx_rewind_toggle(void) {
    if (!ready()) {
        // No settings page turns rewind on; name the switch that does.
        host_osd_push(k_rewind_off_toast, 1800);
        return 0;
    }
    if (psx_netplay_active()) {
        host_osd_push("Rewind off during netplay", 1500);
        return 0;
    }
    // The block applies only to opening; a browser that is already open can still be closed below.
    if (s_rw.title_blocked && !s_rw.open) {
        host_osd_push("Rewind is off in this mode", 1500);
        return 0;
    }
    if (s_rw.open) {
        close_browser();
        return 1;
    }
    s_rw.open = true;
    s_rw.anim_dir = 1;
    s_rw.anim_t0 = 0;
    // Keys still held from the toggle itself must not act.
    s_rw.left_was = s_rw.right_was = s_rw.acc_was = s_rw.can_was = 1;
    s_rw.rep_dir = 0;
    if (s_rw.count) s_rw.sel = int(s_rw.count) - 1;
    s_rw.panel_stale = true;
    host_osd_push(s_rw.count ? "Rewind" : "Rewind (no snaps yet)", 1200);
    return 1;
}

extern "C" void psx_rewind_move(int delta) { select_at(long(s_rw.sel) + delta); }

// Only notes the tick; the state is replaced at the next poll. The count check guarantees that sel
// points at a real record.
extern "C" int psx_rewind_accept(void) {
    if (!s_rw.open || !s_rw.count) return 0;
    s_rw.load_tick = s_rw.thumbs[s_rw.sel].tick;
    s_rw.load_pending = true;
    close_browser();
    return 1;
}

extern "C" int psx_rewind_cancel(void) {
    if (!s_rw.open) return 0;
    close_browser();
    return 1;
}

// Acts on one input per call, with cancel before accept and accept before movement. A left press
// at 1000 ms moves at once, then again at 1280, 1350 and so on while held.
extern "C" void psx_rewind_nav_held(int left, int right, int accept, int cancel, uint32_t now_ms) {
    if (!s_rw.open) return;
    const bool left_edge = left && !s_rw.left_was;
    const bool right_edge = right && !s_rw.right_was;
    const bool accept_edge = accept && !s_rw.acc_was;
    const bool cancel_edge = cancel && !s_rw.can_was;
    s_rw.left_was = left ? 1 : 0;
    s_rw.right_was = right ? 1 : 0;
    s_rw.acc_was = accept ? 1 : 0;
    s_rw.can_was = cancel ? 1 : 0;
    if (cancel_edge) {
        psx_rewind_cancel();
    } else if (accept_edge) {
        psx_rewind_accept();
    } else if (left_edge || right_edge) {
        s_rw.rep_dir = left_edge ? -1 : 1;
        select_at(long(s_rw.sel) + s_rw.rep_dir);
        s_rw.rep_next = now_ms + k_repeat_first_ms;
    } else if (left || right) {
        const int dir = left ? -1 : 1;
        // A key held since the browser opened finds rep_dir at 0 and does not repeat until it is
        // released and pressed again. The signed difference keeps the comparison right when the
        // millisecond clock wraps.
        if (dir == s_rw.rep_dir && int32_t(now_ms - s_rw.rep_next) >= 0) {
            select_at(long(s_rw.sel) + dir);
            s_rw.rep_next = now_ms + k_repeat_next_ms;
        }
    } else {
        s_rw.rep_dir = 0;
    }
}

extern "C" void psx_rewind_present_tick(uint32_t now_ms) {
    if (!s_rw.anim_dir) return;
    if (!s_rw.anim_t0) s_rw.anim_t0 = now_ms ? now_ms : 1;
    const float t = float(now_ms - s_rw.anim_t0) / float(k_slide_ms);
    const float d = 1.0f - (t < 1.0f ? t : 1.0f);
    // Both directions start fast and slow down towards the end: after 90 ms an opening strip is at
    // 0.75 and a closing one at 0.25.
    const float eased = s_rw.anim_dir > 0 ? 1.0f - d * d : d * d;
    // The last thousandth is skipped, so the slide lands exactly on its end value and the
    // animation stops.
    if (s_rw.anim_dir > 0 && eased >= 0.999f) {
        s_rw.slide = 1.0f;
        s_rw.anim_dir = 0;
    } else if (s_rw.anim_dir < 0 && eased <= 0.001f) {
        s_rw.slide = 0.0f;
        s_rw.anim_dir = 0;
    } else {
        s_rw.slide = eased;
    }
}

// Stays true after closing until the strip has slid out, so the closing animation keeps getting
// presents.
extern "C" int psx_rewind_needs_present(void) { return s_rw.anim_dir != 0 || s_rw.slide > 0.01f || s_rw.open; }
extern "C" float psx_rewind_slide(void) { return s_rw.slide; }

// The pointer goes into the live array; a later capture or load can move other pixels under it,
// and freeing the history ends its life.
extern "C" const uint32_t* psx_rewind_thumb_pixels(uint32_t index) {
    return index < s_rw.count ? s_rw.thumbs[index].pixels : nullptr;
}
extern "C" int psx_rewind_panel_stale(void) { return s_rw.panel_stale ? 1 : 0; }
extern "C" void psx_rewind_panel_drawn(void) { s_rw.panel_stale = false; }

extern "C" uint8_t* psx_rewind_snapshot_for_test(uint32_t tick, uint64_t* out_len) {
    return s_rw.ring ? const_cast<uint8_t*>(rbe_snap_ring_peek(s_rw.ring, tick, out_len)) : nullptr;
}

// The history has to be freed before s_rw is overwritten, or its pointers would be lost. The copy
// leaves configured false, so rewind stays idle until it is configured again.
extern "C" void psx_rewind_power_on_reset(void) {
    free_history();
    psx_rewind_overlay_power_on_reset();
    Rewind kept = k_power_on;
    kept.enabled_pref = s_rw.enabled_pref;
    kept.interval_pref = s_rw.interval_pref;
    kept.depth_pref = s_rw.depth_pref;
    kept.enabled = s_rw.enabled;
    kept.interval = s_rw.interval;
    kept.fmv_interval = s_rw.fmv_interval;
    kept.depth = s_rw.depth;
    s_rw = kept;
}

extern "C" void psx_rewind_reset_for_test(void) {
    free_history();
    psx_rewind_overlay_power_on_reset();
    s_rw = k_power_on;
}
