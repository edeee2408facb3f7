// Netplay presentation holds, the local split-screen crop and the 24-bit movie
// cut-over. This system never runs a netplay session, so only the cut-over acts;
// the rest stays complete for the day one does.
#include "frontend/present/present_netplay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/host/host_sdl_present.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_input.h"
#include "render/gl/present/gl_hold.h"
#include "render/gl/present/gl_interp.h"
#include "render/gl/present/present_compose.h"
#include "render/gl/present/present_sw.h"
#include "runtime/config/run_settings.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/host/env.h"
#include "runtime/patches/widescreen.h"
#include "runtime/state/netplay.h"

// Decides for each host frame whether a picture is shown, repeated, cropped or blanked. During a
// re-simulation, netplay_rollback_hold_ends_frame compares the session's tick with the highest one
// seen so far and either lets the frame go on or repeats the last picture through
// netplay_hold_last_present_tick. The holds, the movie divider and the gap log share s_np, where a
// time stamp of 0 means that nothing has happened yet. The 24-bit cut-over has its own record:
// depth24_cutover_tick arms a blanking count and depth24_stage_scanout spends it.
Depth24Cutover g_d24_cutover{};

namespace {

struct NetplayPresentState {
    // Highest valid tick met during a re-simulation; ticks at or below it count as replayed.
    uint32_t sim_watermark;
    // Movie frames still to skip before the next one is presented.
    int depth24_present_skip;
    uint64_t hold_last_ms, catchup_present_ms;
    uint32_t log_sim;
    uint64_t present_last_ms;
    uint32_t gaps_ms[128];
    int gaps_n;
};
NetplayPresentState s_np{};
int s_fmv_present_div = -1;
const EnvFlag s_np_timing{"PSX_NETPLAY_TIMING", ENV_UNLESS_EXACTLY_0 | ENV_EMPTY_IS_UNSET, 0};

// A clock reading of 0 becomes 1, because 0 in a stamp field means unset.
uint64_t stamp_now() {
    const uint64_t t = host_sdl_now_ms();
    return t ? t : 1;
}

bool timing_enabled() { return s_np_timing.get() == 1; }

void forget_fmv_present_div() { s_fmv_present_div = -1; }

// Out of 1..8 gives 2.
int fmv_present_div() {
    // Read on first use and then cached; the reset callback puts -1 back, so a later call reads
    // the variable again.
    if (s_fmv_present_div < 0) {
        env_on_reset(forget_fmv_present_div);
        s_fmv_present_div = int(env_int("PSX_NET_FMV_PRESENT_DIV", 2, 1, 8, ENV_DECIMAL));
    }
    return s_fmv_present_div;
}

}  // namespace

extern "C" void netplay_note_present(void) {
    if (!present_host_ops()->netplay_active() || !timing_enabled()) return;
    const uint64_t now = stamp_now();
    // A gap needs two presents, so the first only sets the stamp: presents at 1000, 1016 and 1050
    // ms log 16 and 34. With 128 gaps stored, further ones are dropped, but the stamp still moves
    // on.
    if (s_np.present_last_ms && s_np.gaps_n < 128) s_np.gaps_ms[s_np.gaps_n++] = uint32_t(now - s_np.present_last_ms);
    s_np.present_last_ms = now;
}

extern "C" int netplay_take_present_gaps(uint32_t* out, int max) {
    int n = s_np.gaps_n < max ? s_np.gaps_n : max;
    // A null buffer or a negative max copies nothing, yet the list is still emptied. Gaps beyond
    // max are dropped too, not kept for the next call.
    if (!out || n < 0) n = 0;
    for (int i = 0; i < n; ++i) out[i] = s_np.gaps_ms[i];
    s_np.gaps_n = 0;
    return n;
}

extern "C" void netplay_hold_last_present_tick(void) {
    int interval = int(std::lround(g_present_cadence.pacer_period_ms));
    // Holds repeat at about the pacer's rate within 8 to 33 ms: a period of 16.64 rounds to 17,
    // and 0 gives 8.
    interval = interval < 8 ? 8 : (interval > 33 ? 33 : interval);
    // Comes before the interval test, so interpolation is suspended even on calls that present
    // nothing.
    if (g_host_present.gl_active) gl_renderer_set_interpolation_suspended(1);
    const uint64_t now = stamp_now();
    if (s_np.hold_last_ms && now - s_np.hold_last_ms < uint64_t(interval)) return;
    if (g_host_present.gl_active) {
        // Returning before the final stamp means that a failed hold is tried again on the next
        // call, without waiting out an interval.
        if (!gl_renderer_present_hold_last()) return;
    } else if (g_host_present.vk_active) {
        return;
    } else if (!present_sw_hold()) {
        return;
    }
    if (present_host_ops()->netplay_active()) netplay_note_present();
    // The clock is read again so that the interval counts from the end of the present, which takes
    // time itself.
    s_np.hold_last_ms = stamp_now();
}

// During a long catch-up, lets a live frame through at most once every 150 ms. With rem below 25
// it refuses, and the caller goes on holding.
extern "C" bool netplay_replay_catchup_should_live_present(uint32_t rem) {
    if (rem < 25) return false;
    const uint64_t now = stamp_now();
    if (s_np.catchup_present_ms && now - s_np.catchup_present_ms < 150) return false;
    s_np.catchup_present_ms = now;
    const uint32_t sim = present_host_ops()->netplay_sim_tick();
    if (sim != s_np.log_sim) {
        s_np.log_sim = sim;
        std::fprintf(stderr, "kelvane: rb catchup frontier_rem=%u sim=%u target=%u present=live\n", rem, sim,
                     psx_netplay_rb_episode_target());
        std::fflush(stderr);
    }
    return true;
}

extern "C" bool netplay_rollback_hold_ends_frame(void) {
    if (!present_host_ops()->netplay_active() || !present_host_ops()->netplay_resimulating()) return false;
    bool ends = false;
    const uint32_t tick = present_host_ops()->netplay_sim_tick();
    // Neither value may reach the watermark: 0xFFFFFFFF there would make every later tick look
    // replayed.
    const bool valid = tick != 0 && tick != 0xFFFFFFFFu;
    if (present_host_ops()->netplay_rb_fmv_media_active()) {
        netplay_hold_last_present_tick();
        ends = true;
    } else if (!valid || tick <= s_np.sim_watermark) {
        // With the watermark at 120, tick 118 is held unless the catch-up rule grants a live
        // present, while tick 121 skips this branch and becomes the new watermark.
        if (!netplay_replay_catchup_should_live_present(present_host_ops()->netplay_rb_confirmed_remaining())) {
            netplay_hold_last_present_tick();
            ends = true;
        }
    }
    if (valid && tick > s_np.sim_watermark) s_np.sim_watermark = tick;
    return ends;
}

extern "C" bool netplay_fmv_present_divider_skips(int is_24bit) {
    if (!present_host_ops()->netplay_active() || !is_24bit || !present_host_ops()->mdec_recent(8)) {
        s_np.depth24_present_skip = 0;
        return false;
    }
    const int div = fmv_present_div();
    if (div < 2) return false;
    if (s_np.depth24_present_skip > 0) {
        s_np.depth24_present_skip--;
        return true;
    }
    // The presented frame comes first: a divider of 3 shows one frame and skips two. Leaving the
    // movie clears the count, so the next movie also starts with a shown frame.
    s_np.depth24_present_skip = div - 1;
    return false;
}

extern "C" bool netplay_game_local_view(const GpuDisplayInfo* info, int* x, int* y, int* w, int* h) {
    if (!info || info->is_24bit || info->disabled || info->width <= 0 || info->height <= 0) return false;
    // The session's local view needs a running session; none exists here.
    if (!present_host_ops()->netplay_active() || !psx_netplay_local_view()) return false;
    (void)x, (void)y, (void)w, (void)h;
    return false;
}

extern "C" int netplay_local_viewport_slot(void) {
    const PresentHostOps& ops = *present_host_ops();
    if (!run_settings().netplay.local_viewport || !ops.netplay_active() || !ops.split_screen()) return -1;
    const int port = ops.netplay_local_port();
    return port == 0 || port == 1 ? port : -1;
}

extern "C" bool crop_present_to_netplay_local_viewport(uint32_t* pixels, int* width, int height) {
    if (!pixels || !width || height < 1 || *width < 2) return false;
    const int port = netplay_local_viewport_slot();
    if (port < 0) return false;
    const int w = *width, half = w / 2;
    // Port 1 is measured from the right edge, so an odd width loses its middle column: 641 gives a
    // half of 320 and a start of 321.
    const int from = port == 0 ? 0 : w - half;
    // Rows are packed in place from the top. A destination never lies beyond its source, so no
    // unread row is overwritten, and memmove permits port 0's first row to be copied onto itself.
    for (int r = 0; r < height; ++r)
        std::memmove(pixels + size_t(r) * size_t(half), pixels + size_t(r) * size_t(w) + size_t(from),
                     size_t(half) * 4);
    *width = half;
    return true;
}

extern "C" int netplay_gl_dual_quality(void) {
    return g_host_present.netplay_gl_present && g_host_present.gl_active && !g_host_present.framebuffer_present
               ? 1
               : 0;
}

extern "C" void depth24_cutover_tick(int is24) {
    Depth24Cutover& c = g_d24_cutover;
    if (!is24) {
        c.prev_mdec = 0;
        c.blank = 0;
        // Time outside 24-bit mode counts as a gap, so a movie already decoding at the switch
        // still arms the blanking.
        c.saw_gap = 1;
        return;
    }
    const int recent = mdec_recently_active(3) ? 1 : 0;
    if (!mdec_recently_active(30)) c.saw_gap = 1;
    // A short pause inside a movie clears prev_mdec but not the need for a gap: after 10 idle
    // frames saw_gap is still 0, so resuming blanks nothing.
    if (recent && c.saw_gap && !c.prev_mdec) {
        c.blank = 2;
        c.saw_gap = 0;
    }
    c.prev_mdec = recent;
}

extern "C" uint32_t depth24_stage_scanout(const GpuDisplayInfo* info, uint32_t* pixels, uint32_t width) {
    if (!info || !pixels || width == 0) return 0;
    const uint32_t rows = gpu_depth24_stage_scanout(info, pixels, width, run_settings().video.depth24_trailing_margin);
    if (rows && width >= 8 && g_d24_cutover.blank > 0) {
        // Only a frame that staged rows uses up the count. The fill is opaque black over the whole
        // frame_height, not just the returned rows, so the buffer must hold width times
        // frame_height pixels.
        g_d24_cutover.blank--;
        const uint64_t n = uint64_t(width) * uint64_t(info->frame_height > 0 ? info->frame_height : 0);
        for (uint64_t i = 0; i < n; ++i) pixels[i] = 0xFF000000u;
    }
    return rows;
}

extern "C" void present_netplay_power_on_reset(void) {
    s_np = {};
    g_d24_cutover = {};
}
