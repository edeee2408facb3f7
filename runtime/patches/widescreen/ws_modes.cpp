// Widescreen modes, the horizontal margin and the per-frame native 4:3 decision.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/cpu/gte_precision.h"
#include "runtime/diag/hooks.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/memory_direct.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_diag.h"
#include "runtime/host/env.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/widescreen/ws_internal.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "runtime/patches/widescreen/ws_sites_internal.h"
#include "runtime/patches/widescreen/ws_tags.h"

// Configuration.
int32_t ws_mode = 0;
int32_t ws_cfg_num = 4, ws_cfg_den = 3;
// Equal values mean no squeeze; the other widescreen code tests for exactly that.
int32_t ws_xnum = 1, ws_xden = 1;
uint32_t ws_anchor_addr = 0;
int32_t ws_hud_sprt = 0;
// Negative means no override; 0 is a real override that forces the margin to nothing.
int32_t ws_margin_override = -1;
int32_t ws_full_2d = 0, ws_gte_game_mode_cfg = 0, ws_precise_nclip_cfg = 0;
int32_t ws_auto_ui_in_place = 0, ws_auto_ui_proportional = 0, ws_auto_ui_squash = 0, ws_clear_reveal = 0;
bool g_ws_auto_ui_proportional_cfg = false;
int32_t ws_local_view_only = 0, ws_local_view_scope = 0, ws_cull_guard_pixels = 0;

uint32_t ws_gameplay_state_addr = 0;
// The 16 slots are the limit that store_gate clamps to.
int32_t ws_gameplay_state_values[16];
int32_t ws_gameplay_state_value_count = 0;
uint32_t ws_local_viewport_state_addr = 0;
int32_t ws_local_viewport_state_values[16];
int32_t ws_local_viewport_state_value_count = 0;

// Scene evidence.
int32_t ws_gte_frame = -1, ws_gte_count = 0, ws_gte_prev_verts = 0;
// Starting 1000 frames back makes every kind of evidence too old at frame 0, where the longest
// window is 46 frames.
int32_t ws_last_gte_stamp = -1000, ws_last_world3d_stamp = -1000, ws_sust_world3d_stamp = -1000;
int32_t ws_last_tag_stamp = -1000, ws_last_3d_stamp = -1000;
int32_t ws_ovh_frame = -1, ws_ovh_count = 0;
int32_t ws_ovh_prev = 0, ws_last_ovh_stamp = -1000, ws_sust_ovh_stamp = -1000;

// {last frame, hold frame, seen, held 3D}
int32_t ws_scene_latch[4];

namespace {

// Optional callbacks; each is tested for null before it is called.
WsScenePredicate s_world_pred, s_retained_pred, s_native_pred;

int32_t s_ws_fmv_frame_cache = -1;
int32_t s_ws_fmv_cached = 0;

// The 4:3 answer kept while the retained-scene predicate asks for it. `value` means nothing until
// `valid` is set, and `key` is the display position at which the hold was latched.
struct SceneHold {
    int32_t valid, value, latched, key;
};
constexpr SceneHold k_hold_start{0, 1, 0, 0};
SceneHold s_ws_scene_hold = k_hold_start;

// -1: not read yet.
int32_t s_env_native43 = -1, s_env_game_mode = -1, s_env_2d_only = -1, s_env_full_2d = -1;

// Makes the next query read the environment again. env_on hands it to env_on_reset.
void forget_switches(void) { s_env_native43 = s_env_game_mode = s_env_2d_only = s_env_full_2d = -1; }

bool env_on(const char* name) {
    env_on_reset(forget_switches);
    return env_flag(name, ENV_FIRST_1, 0) != 0;
}

int32_t any_force_env() {
    return env_on("PSX_WS_FORCE_2D") || env_on("PSX_WS_FORCE_FULLSCREEN") || env_on("PSX_WS_FORCE_3D");
}

// Reads the switches once per cache, as this is asked many times a frame and the environment
// rarely changes.
int32_t cached_force(int32_t& cache) {
    if (cache < 0) cache = any_force_env();
    return cache;
}

// Unsigned subtraction stays right when the counter wraps: at frame 5 a stamp of -1000 is 1005
// frames old. A stamp later than the current frame looks extremely old, not recent.
uint32_t age(int32_t stamp) { return Kelvane::ws_frame() - (uint32_t)stamp; }

// The gate words as a run of guest code read them straight from memory
// (psx_ws_run_gate_refresh), in place of the bus's reads while `on`.
struct GateWords {
    bool on;
    uint32_t gameplay, view;
} s_gate_words;

// A gate without an address or values is open. While the run words are on, the address picks which
// of the two copies to compare, and the bus is not read.
bool gate_matches(uint32_t addr, const int32_t* values, int32_t count) {
    if (addr == 0 || count <= 0) return true;
    const int32_t word = !s_gate_words.on                 ? (int32_t)psx_read_word(addr)
                         : addr == ws_gameplay_state_addr ? (int32_t)s_gate_words.gameplay
                                                          : (int32_t)s_gate_words.view;
    for (int32_t i = 0; i < count; i++)
        if (values[i] == word) return true;
    return false;
}

// Counts are clamped to 0..16 and null values count as none. The address is stored either way, so
// a gate with no values stays open.
int32_t store_gate(uint32_t* addr_out, int32_t* values_out, int32_t* count_out, uint32_t addr, const int32_t* values,
                   int32_t count) {
    if (count < 0) count = 0;
    if (count > 16) count = 16;
    if (!values) count = 0;
    for (int32_t i = 0; i < count; i++) values_out[i] = values[i];
    *addr_out = addr;
    *count_out = count;
    return count;
}

bool split_local_viewport_in_use() {
    return ws_local_viewport_cfg && ws_local_viewport_native && ws_vertical_split_active();
}

// Worked out once per frame: a movie is a 24-bit display or recent MDEC activity. Later calls in
// the same frame reuse the answer, even if the display mode has changed since.
int32_t fmv_flag() {
    const int32_t frame = (int32_t)Kelvane::ws_frame();
    if (s_ws_fmv_frame_cache != frame) {
        s_ws_fmv_frame_cache = frame;
        GpuDisplayInfo d{};
        gpu_get_display_info(&d);
        s_ws_fmv_cached = d.is_24bit ? 1 : (mdec_recently_active(30) ? 1 : 0);
    }
    return s_ws_fmv_cached;
}

void clear_held_3d() { ws_scene_latch[3] = 0; }

// Display width from the GP1 horizontal range and resolution bits.
int32_t gp1_display_width() {
    // Clock ticks per pixel, and the nominal width for each setting of the resolution bits.
    static const int32_t k_div[4] = {10, 8, 5, 4};
    static const int32_t k_width[4] = {256, 320, 512, 640};
    uint32_t x1 = 0, x2 = 0, hres1 = 0, hres2 = 0;
    gpu_get_crtc_debug(&x1, &x2, nullptr, nullptr, &hres1, &hres2);
    int32_t div = hres2 ? 7 : k_div[hres1 & 3];
    int32_t w = hres2 ? 368 : k_width[hres1 & 3];
    // A typical range of 2560 ticks gives 2560 / 8 = 320, or 365 rounded to 364 in the 368 mode.
    // An empty or reversed range keeps the nominal width.
    if (x2 > x1 && div != 0) {
        w = (int32_t)(((x2 - x1) / (uint32_t)div + 2) & ~3u);
        if (w == 0) w = 4;
    }
    return w > 640 ? 640 : w;
}

}  // namespace

namespace Kelvane {
uint32_t ws_frame(void) { return (uint32_t)g_frame_count; }
// Null turns the copies off again, so that gate_matches goes back to the bus.
void ws_run_gate_words(const PsxWsRunGate* gate) {
    s_gate_words = {gate != nullptr, gate ? gate->word[0] : 0u, gate ? gate->word[1] : 0u};
}
int ws_local_viewport_gate_matches(void) {
    return gate_matches(ws_local_viewport_state_addr, ws_local_viewport_state_values,
                        ws_local_viewport_state_value_count);
}
}  // namespace Kelvane

using namespace Kelvane;

extern "C" {

// A bad numerator or denominator is replaced on its own, by 4 or 3. Only mode 1 gets a squeeze
// ratio; the others get 1/1, which switches the scaling paths off.
void gpu_ws_configure(int32_t num, int32_t den, uint32_t anchor_addr, int32_t hud_sprt, int32_t mode) {
    if (num <= 0) num = 4;
    if (den <= 0) den = 3;
    ws_cfg_num = num;
    ws_cfg_den = den;
    ws_mode = mode;
    if (mode == 1) {
        // The squeeze is (4/3) / (num/den). For 16:9 that is 36/48, and dividing by the common
        // factor 12 gives 3/4. Both products are positive, so the divisor x is never 0.
        int64_t a = 4 * (int64_t)den, b = 3 * (int64_t)num;
        int64_t x = a, y = b;
        while (y != 0) {
            int64_t t = x % y;
            x = y;
            y = t;
        }
        ws_xnum = (int32_t)(a / x);
        ws_xden = (int32_t)(b / x);
    } else {
        ws_xnum = ws_xden = 1;
    }
    ws_anchor_addr = anchor_addr;
    ws_hud_sprt = hud_sprt;
    g_psx_ws_config_gen++;
    // Comes last so that it runs with the new aspect and mode in place.
    ws_nw_sync_target();
}

void gpu_ws_set_full_2d(int32_t flag) { ws_full_2d = flag != 0; }
void gpu_ws_set_gte_game_mode(int32_t flag) { ws_gte_game_mode_cfg = flag != 0; }
void gpu_ws_set_precise_nclip(int32_t flag) {
    ws_precise_nclip_cfg = flag != 0;
    // Runs after the flag is stored, so the new setting is the one in force.
    gpu_pgxp_rederive_enable();
}
void gpu_ws_set_auto_ui_in_place(int32_t flag) { ws_auto_ui_in_place = flag != 0; }
void gpu_ws_set_auto_ui_proportional(int32_t flag) { ws_auto_ui_proportional = flag != 0; }
void gpu_ws_set_auto_ui_squash(int32_t flag) { ws_auto_ui_squash = flag != 0; }
void gpu_ws_set_clear_reveal(int32_t flag) { ws_clear_reveal = flag != 0; }
// A negative value gives the margin back to the calculation in psx_ws_x_margin.
void gpu_ws_set_margin_override(int32_t value) {
    ws_margin_override = value;
    g_psx_ws_config_gen++;
}

// With an address and values this gate settles ws_game_mode almost alone; without them that
// function falls back on scene evidence.
void gpu_ws_set_gameplay_state_gate(uint32_t addr, const int32_t* values, int32_t count) {
    store_gate(&ws_gameplay_state_addr, ws_gameplay_state_values, &ws_gameplay_state_value_count, addr, values, count);
}

void gpu_ws_set_local_viewport_state_gate(uint32_t addr, const int32_t* values, int32_t count) {
    // Clearing the address as well leaves no half-set gate, and the local viewport then counts as
    // matching.
    if (!values || count <= 0) addr = 0;
    store_gate(&ws_local_viewport_state_addr, ws_local_viewport_state_values, &ws_local_viewport_state_value_count,
               addr, values, count);
}

void psx_mod_set_world_scene_predicate(WsScenePredicate fn) { s_world_pred = fn; }
void psx_mod_set_retained_scene_predicate(WsScenePredicate fn) {
    s_retained_pred = fn;
    // The held answer came from the former predicate, so it must not outlive it.
    s_ws_scene_hold = k_hold_start;
}
void gpu_ws_set_native_scene_predicate(WsScenePredicate fn) { s_native_pred = fn; }

// True only for shapes wider than 4:3: 16:9 gives 48 > 36, while 4:3 gives 12 > 12 and fails. The
// products are 64-bit so that large values cannot overflow.
int ws_native_wide_configured(void) { return ws_mode == 2 && 3 * (int64_t)ws_cfg_num > 4 * (int64_t)ws_cfg_den; }
int ws_clear_reveal_configured(void) { return ws_clear_reveal; }

// Extra pixels on each side that culling should let through. The local-view limit comes first and
// beats even the override, and the override is returned without the guard pixels.
int32_t psx_ws_x_margin(void) {
    if (ws_local_view_only && !ws_local_view_scope) return 0;
    if (ws_margin_override >= 0) return ws_margin_override;
    const int32_t guard = ws_cull_guard_pixels;
    // Native wide returns before the 4:3 test below, and its offset is doubled while a view anchor
    // is in use.
    if (ws_native_wide_configured()) {
        const int32_t e = ws_nw_configured_offset();
        return ws_view_anchor_in_use() ? e * 2 + guard : e + guard;
    }
    if (ws_xnum == ws_xden || gpu_ws_present_native_43()) return 0;
    int32_t w = 0;
    int32_t lw = 0;
    if (ws_local_viewport_layout(nullptr, &lw, nullptr, nullptr))
        w = lw;
    else
        w = gp1_display_width();
    // A width under 64 is taken as not set up yet, and half of 320 is used.
    const int32_t half = w >= 64 ? w / 2 : 160;
    // What the squeeze reveals beyond the normal half width, rounded. For 320 at 3/4 it is (160 *
    // 1 + 1) / 3 = 53, plus the guard.
    return (half * (ws_xden - ws_xnum) + ws_xnum / 2) / ws_xnum + guard;
}

int gpu_ws_precise_nclip_configured(void) { return ws_precise_nclip_cfg; }
// With no margin there is nothing extra to cull precisely, so the setting alone does not enable
// it.
int gpu_ws_precise_nclip_enabled(void) { return ws_precise_nclip_cfg && psx_ws_x_margin() > 0; }

// Counts projected vertices as evidence of a 3D scene. The epoch moves first, so a run gate answer
// taken before this call no longer matches.
void psx_ws_note_gte_project(uint32_t n) {
    g_psx_ws_run.epoch++;
    const int32_t frame = (int32_t)ws_frame();
    if (frame != ws_gte_frame) {
        // The finished count is kept only if the new frame directly follows; after a gap the
        // previous frame had no vertices.
        ws_gte_prev_verts = (frame == ws_gte_frame + 1) ? ws_gte_count : 0;
        ws_gte_frame = frame;
        ws_gte_count = 0;
    }
    ws_gte_count += (int32_t)n;
    if (ws_gte_game_mode_cfg && ws_gte_count >= 3) ws_last_gte_stamp = frame;
    // 48 vertices mark a world scene, once per frame so that the stamp still holds the earlier
    // frame when compared. Reaching it in frames 10 and 11 sets the sustained stamp to 11; frame
    // 10 alone does not.
    if (ws_gte_count >= 48 && ws_last_world3d_stamp != frame) {
        if (ws_last_world3d_stamp == frame - 1) ws_sust_world3d_stamp = frame;
        ws_last_world3d_stamp = frame;
    }
}

void ws_note_last_3d(uint32_t frame) { ws_last_3d_stamp = (int32_t)frame; }

// The configured setting wins; the environment switch is read only when it is off.
int32_t ws_full_2d_mode(void) {
    if (ws_full_2d) return 1;
    if (s_env_full_2d < 0) s_env_full_2d = env_on("PSX_WS_FORCE_2D") ? 1 : 0;
    return s_env_full_2d;
}

// Decides whether the game is in play, strongest source first: world predicate, split view,
// environment, memory gate, then evidence. Each source that answers hides those after it.
int32_t ws_game_mode(void) {
    if (ws_mode == 2 && s_world_pred && s_world_pred()) return 1;
    if (split_local_viewport_in_use()) return 1;
    if (cached_force(s_env_game_mode)) return 1;
    // A configured gate answers both yes and no, so the 2D setting and the GTE and tag evidence
    // are not consulted.
    if (ws_gameplay_state_addr != 0 && ws_gameplay_state_value_count > 0)
        return gate_matches(ws_gameplay_state_addr, ws_gameplay_state_values, ws_gameplay_state_value_count) ? 1 : 0;
    if (ws_full_2d_mode()) return 1;
    // GTE evidence lasts 46 frames and a tag only 3, which bridges short gaps in drawing.
    if (ws_gte_game_mode_cfg && age(ws_last_gte_stamp) < 46) return 1;
    return age(ws_last_tag_stamp) < 3 ? 1 : 0;
}

// Overhead-view evidence starts a held 3D state, and world 3D can prolong it but not start it.
// Without a hold the scene is 2D at once.
bool ws_scene_is_2d(uint32_t frame, int32_t ovh_recent, int32_t world3d_recent) {
    int32_t* l = ws_scene_latch;
    // A frame number that went backwards, as after loading an earlier state, makes the hold
    // meaningless.
    if (l[2] && (int32_t)(frame - (uint32_t)l[0]) < 0) l[3] = 0;
    l[2] = 1;
    l[0] = (int32_t)frame;
    if (ovh_recent) {
        l[3] = 1;
        l[1] = (int32_t)frame;
    } else if (l[3] && world3d_recent) {
        l[1] = (int32_t)frame;
    } else if (!l[3]) {
        return true;
    }
    // The hold outlasts its last evidence by six frames: evidence in frame 100 keeps 106 in 3D,
    // and 107 is 2D.
    if (frame - (uint32_t)l[1] < 7) return false;
    l[3] = 0;
    return true;
}

// Decides whether this frame is shown as plain 4:3. Mode 0 always answers 0. It updates the scene
// latch and the hold, so a call is not a pure query.
int gpu_ws_present_native_43(void) {
    if (ws_mode == 0) return 0;
    if (s_native_pred && s_native_pred()) return 1;
    const int32_t forced = cached_force(s_env_native43);
    const int32_t fmv = fmv_flag();
    // With a force switch set, only a movie is still shown in 4:3.
    if (forced) return fmv;
    const uint32_t frame = ws_frame();
    bool is_43;
    if (!ws_game_mode()) {
        is_43 = true;
        // Without this, a hold from before the menu could make the next scene wide without fresh
        // evidence.
        clear_held_3d();
    } else if (cached_force(s_env_2d_only) || (ws_mode == 2 && s_world_pred && s_world_pred()) ||
               split_local_viewport_in_use() || ws_full_2d || ws_full_2d_mode() || ws_gte_game_mode_cfg) {
        is_43 = false;
    } else if (ws_bdx_veto_holds(frame)) {
        is_43 = true;
        clear_held_3d();
    } else {
        is_43 = ws_scene_is_2d(frame, age(ws_sust_ovh_stamp) < 7, age(ws_last_world3d_stamp) < 3);
    }
    // The hold applies only to native wide with a retained predicate. Elsewhere the frame is 4:3
    // if either the scene or a movie says so.
    if (!s_retained_pred || ws_mode != 2) return is_43 ? 1 : fmv;
    const int32_t h = s_retained_pred();
    // A movie overrides the hold, and dropping the latch stops a later 2 from resuming the old
    // one.
    if (fmv_flag()) {
        s_ws_scene_hold.valid = 1;
        s_ws_scene_hold.value = 1;
        s_ws_scene_hold.latched = 0;
        return 1;
    }
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    // Packs the display position into one number: x = 320, y = 240 gives 246080. Positions stay
    // distinct while x is below 1024.
    const int32_t key = d.y * 1024 + d.x;
    bool keep = false;
    // An answer of 1 latches the hold at this position. An answer of 2 only continues it, and only
    // while the display stays there; anything else releases it.
    if (h == 1) {
        s_ws_scene_hold.latched = 1;
        s_ws_scene_hold.key = key;
        keep = true;
    } else if (h == 2 && s_ws_scene_hold.latched && s_ws_scene_hold.key == key) {
        keep = true;
    } else {
        s_ws_scene_hold.latched = 0;
    }
    // The first request has nothing stored yet, so the current decision is recorded and returned
    // below.
    if (keep && s_ws_scene_hold.valid) return s_ws_scene_hold.value;
    s_ws_scene_hold.valid = 1;
    s_ws_scene_hold.value = is_43 ? 1 : 0;
    return s_ws_scene_hold.value;
}

int32_t ws_native_wide_active(void) { return ws_mode == 2 && !gpu_ws_present_native_43(); }

PsxWsRun g_psx_ws_run = {};

// Caches the 4:3 decision together with the guest words it depends on, so that a run of guest code
// can check those words instead of asking again. Returns null when the words cannot be read
// directly.
PsxWsRunGate* psx_ws_run_gate_refresh(void) {
    PsxWsRunGate& c = g_psx_ws_run.gate;
    // One behind the current epoch marks the gate stale, so each early return leaves nothing that
    // looks valid.
    c.epoch = g_psx_ws_run.epoch - 1;
    const uint32_t addrs[2] = {ws_gameplay_state_value_count > 0 ? ws_gameplay_state_addr : 0u,
                               ws_local_viewport_state_value_count > 0 ? ws_local_viewport_state_addr : 0u};
    if ((g_ls_mode | g_ds_recording | g_ram_read_watch_active) != 0) return nullptr;
    for (int i = 0; i < 2; i++) {
        // A gate without an address points at its own copy, so comparing the two always finds them
        // equal.
        c.at[i] = reinterpret_cast<const uint8_t*>(&c.word[i]);
        if (!addrs[i]) continue;
        const uint8_t* at = memory_direct_read_ptr(addrs[i], 4);
        if (!at) return nullptr;
        c.at[i] = at;
        std::memcpy(&c.word[i], at, 4);
    }
    c.camera_at = memory_direct_read_ptr(k_ws_backdrop_camera, 4);
    // The decision must rest on the same words that were just copied. The copies are turned off
    // straight after, or later queries would keep seeing old memory.
    Kelvane::ws_run_gate_words(&c);
    c.native_43 = gpu_ws_present_native_43();
    Kelvane::ws_run_gate_words(nullptr);
    c.preload = g_ws_sites.auto_backdrop_on_cfg && ws_mode == 2 && !c.native_43 ? g_ws_bd_margin == -2 ? 2 : 1 : 0;
    c.x_kind = -1;
    // Kept or not, the answer is this ask's; unkept, no word ever reads as it did.
    if (s_world_pred || s_native_pred || s_retained_pred) {
        // A predicate can change its answer while no guest word changes. The complement differs
        // from word[0] in every bit, so the comparison through at[0] always fails and forces a new
        // refresh.
        c.miss = ~c.word[0];
        c.at[0] = reinterpret_cast<const uint8_t*>(&c.miss);
    }
    // Only now does the gate count as current, with every field filled in.
    c.epoch = g_psx_ws_run.epoch;
    return &c;
}

// Makes fmv_flag look again within the same frame, for when the display or MDEC state was replaced
// under it.
void ws_invalidate_movie_frame_cache(void) { s_ws_fmv_frame_cache = -1; }

namespace {
// What a render pass may change of the per-frame scene state; its checkpoint
// puts it back.
struct ScenePassCopy {
    // The save fills this struct by position, so a new or moved member needs the same change in
    // its initialiser list.
    int32_t gte_frame, gte_count, gte_prev_verts, last_gte, last_world3d, sust_world3d, last_tag, last_3d;
    int32_t ovh_frame, ovh_count, ovh_prev, last_ovh, sust_ovh;
    int32_t scene_latch[4];
    int32_t fmv_frame_cache, fmv_cached;
    SceneHold hold;
    WsBackdropVeto backdrop_extent;
};
ScenePassCopy g_scene_copy;
// Tells a real checkpoint from an empty or already used one.
bool g_scene_copy_held = false;
}  // namespace

// There is a single slot, so a second save replaces the first.
void ws_scene_checkpoint_save(void) {
    ScenePassCopy& c = g_scene_copy;
    c = {ws_gte_frame, ws_gte_count, ws_gte_prev_verts, ws_last_gte_stamp, ws_last_world3d_stamp,
         ws_sust_world3d_stamp, ws_last_tag_stamp, ws_last_3d_stamp, ws_ovh_frame, ws_ovh_count, ws_ovh_prev,
         ws_last_ovh_stamp, ws_sust_ovh_stamp, {}, s_ws_fmv_frame_cache, s_ws_fmv_cached, s_ws_scene_hold, ws_bdx};
    // An array cannot be copied inside the initialiser list, so its place there is left empty and
    // filled here.
    std::memcpy(c.scene_latch, ws_scene_latch, sizeof ws_scene_latch);
    g_scene_copy_held = true;
}

int ws_scene_checkpoint_restore(void) {
    // Without a held checkpoint nothing is touched.
    if (!g_scene_copy_held) return 0;
    const ScenePassCopy& c = g_scene_copy;
    ws_gte_frame = c.gte_frame;
    ws_gte_count = c.gte_count;
    ws_gte_prev_verts = c.gte_prev_verts;
    ws_last_gte_stamp = c.last_gte;
    ws_last_world3d_stamp = c.last_world3d;
    ws_sust_world3d_stamp = c.sust_world3d;
    ws_last_tag_stamp = c.last_tag;
    ws_last_3d_stamp = c.last_3d;
    ws_ovh_frame = c.ovh_frame;
    ws_ovh_count = c.ovh_count;
    ws_ovh_prev = c.ovh_prev;
    ws_last_ovh_stamp = c.last_ovh;
    ws_sust_ovh_stamp = c.sust_ovh;
    std::memcpy(ws_scene_latch, c.scene_latch, sizeof ws_scene_latch);
    s_ws_fmv_frame_cache = c.fmv_frame_cache;
    s_ws_fmv_cached = c.fmv_cached;
    s_ws_scene_hold = c.hold;
    ws_bdx = c.backdrop_extent;
    g_scene_copy_held = false;
    return 1;
}


// Forgets the scene evidence but keeps the settings, the movie cache and the checkpoint.
void ws_reset_frame_state(void) {
    // Every stamp becomes exactly 1000 frames old, past each window, whatever the counter holds
    // now. Near frame 0 the subtraction wraps, and age() wraps back.
    const int32_t back = (int32_t)(ws_frame() - 1000u);
    ws_last_gte_stamp = ws_last_3d_stamp = ws_last_tag_stamp = back;
    ws_last_world3d_stamp = ws_sust_world3d_stamp = back;
    ws_last_ovh_stamp = ws_sust_ovh_stamp = back;
    ws_gte_frame = ws_ovh_frame = -1;
    ws_gte_count = ws_ovh_count = ws_ovh_prev = ws_gte_prev_verts = 0;
    for (int32_t& v : ws_scene_latch) v = 0;
    s_ws_scene_hold = k_hold_start;
}

// Fills a local copy and hands it over whole. Asking for the 4:3 state can advance the scene
// latch, as any other query does.
void gpu_ws_get_debug(GpuWsDebug* out) {
    if (!out) return;
    GpuWsDebug d{};
    const int32_t n43 = gpu_ws_present_native_43();
    // Says whether a squeeze ratio is set, so it stays 0 in native wide; `mode` and `nw_extra`
    // tell that case apart.
    d.configured = ws_xnum != ws_xden;
    d.active = d.configured && !n43;
    d.game_mode = ws_game_mode();
    d.present_native_43 = n43;
    d.x_margin = psx_ws_x_margin();
    d.activation_margin = d.x_margin > 0 ? psx_ws_activation_margin() : 0;
    d.xnum = ws_xnum;
    d.xden = ws_xden;
    d.mode = ws_mode;
    d.nw_extra = ws_nw_extra();
    d.view_anchor = ws_view_anchor_in_use();
    const int32_t e = ws_nw_configured_offset();
    // Both sides show the configured offset unless a view sampled in this frame or the one before
    // replaces it.
    d.view_left = d.view_right = e;
    const uint32_t since = ws_frame() - (uint32_t)ws_view_frame;
    if (d.view_anchor && ws_view_frame != -1 && since <= 1) {
        d.view_left = ws_view[0];
        d.view_right = ws_view[1];
        d.view_shift = ws_view[2];
        d.view_padding[0] = ws_view[3];
        d.view_padding[1] = ws_view[4];
    }
    d.cur_frame = g_frame_count;
    d.bg2d_generations = g_bg2d_host_generation;
    d.last_tag_frame = ws_last_tag_stamp;
    d.last_3d_frame = ws_last_3d_stamp;
    // The previous frame's total, because this frame's count is still growing.
    d.gte_verts = ws_gte_prev_verts;
    // The sustained stamp, which needs two frames in a row, and not the latest single one.
    d.last_world3d_frame = ws_sust_world3d_stamp;
    d.ovh_prims = ws_ovh_prev;
    d.last_ovh_frame = ws_sust_ovh_stamp;
    d.auto_ui_squash = ws_auto_ui_squash;
    d.auto_ui_in_place = ws_auto_ui_in_place;
    d.auto_ui_dense = g_ws_prepass.dense;
    // 0xFFFF marks a pre-pass without a rank and is reported as -1.
    d.auto_ui_prepass_rank = g_ws_prepass.rank == 0xFFFF ? -1 : g_ws_prepass.rank;
    d.auto_ui_candidates = ws_auto_ui_candidate_count;
    d.auto_ui_transforms = ws_auto_ui_transform_count;
    uint32_t high[3] = {};
    gpu_ws_aspect_cone_totals(d.cone_counters, high);
    for (int i = 0; i < 3; ++i) d.cone_queue_high[i] = int32_t(high[i]);
    uint32_t max_vanilla = 0, max_widened = 0;
    gpu_ws_angle_stats(&d.angle_counters[0], &d.angle_counters[1], &max_vanilla, &max_widened);
    d.angle_max[0] = int32_t(max_vanilla);
    d.angle_max[1] = int32_t(max_widened);
    const WsBackdropVeto& b = ws_bdx;
    d.backdrop_veto = b.veto;
    d.backdrop_eval_frame = b.eval_frame;
    d.backdrop_rects = b.res_rects;
    d.backdrop_last_short = b.last_short;
    d.backdrop_full = b.full;
    d.backdrop_short = b.is_short;
    // With no rects the extremes were never set by one, so 0 is reported instead.
    d.backdrop_x_min = b.res_rects > 0 ? b.res_min_x : 0;
    d.backdrop_x_max = b.res_rects > 0 ? b.res_max_x : 0;
    d.backdrop_reveal = b.reveal;
    d.backdrop_canon_pct = b.canon_pct;
    d.backdrop_left_pct = b.left_pct;
    d.backdrop_right_pct = b.right_pct;
    d.backdrop_evaluations = b.evaluations;
    d.backdrop_short_frames = b.short_frames;
    *out = d;
}

// Returns the number of characters written, without the terminator. The buffer holds an empty
// string when `d` is null.
int32_t gpu_ws_debug_json(const GpuWsDebug* d, char* out, int32_t capacity) {
    if (!out || capacity <= 0) return 0;
    out[0] = '\0';
    if (!d) return 0;
    const uint64_t* c = d->cone_counters;
    // The arguments must follow the order of the format string exactly. The 64-bit counters are
    // cast because %llu expects unsigned long long.
    const int n = std::snprintf(
        out, (size_t)capacity,
        "{\"configured\":%d,\"active\":%d,\"game_mode\":%d,\"present_native_43\":%d,\"x_margin\":%d,"
        "\"activation_margin\":%d,\"squash\":[%d,%d],\"mode\":%d,\"nw_extra\":%d,\"view_anchor\":%d,"
        "\"view_left\":%d,\"view_right\":%d,\"view_shift\":%d,\"view_padding\":[%d,%d],\"bg2d_generations\":%u,"
        "\"cur_frame\":%llu,\"last_tag_frame\":%d,\"last_3d_frame\":%d,\"gte_verts\":%d,"
        "\"last_world3d_frame\":%d,\"ovh_prims\":%d,\"last_ovh_frame\":%d,"
        "\"auto_ui\":{\"configured\":%d,\"in_place\":%d,\"dense\":%d,\"ot_rank\":%d,\"candidates\":%llu,"
        "\"transforms\":%llu},"
        "\"aspect_cone\":{\"calls\":%llu,\"identity_43\":%llu,\"vanilla_keep\":%llu,\"visible_keep\":%llu,"
        "\"guard_keep\":%llu,\"hysteresis_keep\":%llu,\"outside_reject\":%llu,\"queue_reject\":%llu,"
        "\"queue_highwater\":[%d,%d,%d]},"
        "\"terrain_angle\":{\"calls\":%llu,\"identity_43\":%llu,\"max_vanilla\":%d,\"max_widened\":%d},"
        "\"backdrop\":{\"veto\":%d,\"eval_frame\":%d,\"rects\":%d,\"full\":%d,\"short\":%d,\"x\":[%d,%d],"
        "\"reveal\":%d,\"canon_pct\":%d,\"left_pct\":%d,\"right_pct\":%d,\"last_short\":%d,"
        "\"evaluations\":%llu,\"short_frames\":%llu}}",
        d->configured, d->active, d->game_mode, d->present_native_43, d->x_margin, d->activation_margin, d->xnum,
        d->xden, d->mode, d->nw_extra, d->view_anchor, d->view_left, d->view_right, d->view_shift, d->view_padding[0],
        d->view_padding[1], d->bg2d_generations, (unsigned long long)d->cur_frame, d->last_tag_frame, d->last_3d_frame,
        d->gte_verts, d->last_world3d_frame, d->ovh_prims, d->last_ovh_frame, d->auto_ui_squash, d->auto_ui_in_place,
        d->auto_ui_dense, d->auto_ui_prepass_rank, (unsigned long long)d->auto_ui_candidates,
        (unsigned long long)d->auto_ui_transforms, (unsigned long long)c[0], (unsigned long long)c[1],
        (unsigned long long)c[2], (unsigned long long)c[3], (unsigned long long)c[4], (unsigned long long)c[5],
        (unsigned long long)c[6], (unsigned long long)c[7], d->cone_queue_high[0], d->cone_queue_high[1],
        d->cone_queue_high[2], (unsigned long long)d->angle_counters[0], (unsigned long long)d->angle_counters[1],
        d->angle_max[0], d->angle_max[1], d->backdrop_veto, d->backdrop_eval_frame, d->backdrop_rects,
        d->backdrop_full, d->backdrop_short, d->backdrop_x_min, d->backdrop_x_max, d->backdrop_reveal,
        d->backdrop_canon_pct, d->backdrop_left_pct, d->backdrop_right_pct, d->backdrop_last_short,
        (unsigned long long)d->backdrop_evaluations, (unsigned long long)d->backdrop_short_frames);
    if (n < 0) return 0;
    // On truncation snprintf returns the length it wanted, so the length really stored is given
    // instead. The text is then cut off and no longer complete JSON.
    return n >= capacity ? capacity - 1 : n;
}

// Clears what was learned from running the game and leaves the configuration alone.
void gpu_ws_power_on_reset(void) {
    ws_gte_frame = -1;
    ws_gte_count = ws_gte_prev_verts = 0;
    ws_last_gte_stamp = ws_last_world3d_stamp = ws_sust_world3d_stamp = -1000;
    ws_last_tag_stamp = ws_last_3d_stamp = -1000;
    ws_ovh_frame = -1;
    ws_ovh_count = ws_ovh_prev = 0;
    ws_last_ovh_stamp = ws_sust_ovh_stamp = -1000;
    for (int32_t& v : ws_scene_latch) v = 0;
    s_ws_scene_hold = k_hold_start;
    s_ws_fmv_frame_cache = -1;
    s_ws_fmv_cached = 0;
    // A checkpoint from before the reset would bring the old scene back.
    g_scene_copy_held = false;
    g_psx_ws_run.epoch++;
    ws_geometry_power_on_reset();
    ws_bg2d_power_on_reset();
}

// The counterpart of the power-on reset: settings, gates and predicates return to their initial
// values, while scene stamps and latches stay.
void gpu_ws_settings_reset_for_test(void) {
    ws_mode = 0;
    ws_cfg_num = 4;
    ws_cfg_den = 3;
    ws_xnum = ws_xden = 1;
    ws_anchor_addr = 0;
    ws_hud_sprt = 0;
    ws_margin_override = -1;
    ws_full_2d = ws_gte_game_mode_cfg = ws_precise_nclip_cfg = 0;
    ws_auto_ui_in_place = ws_auto_ui_proportional = ws_auto_ui_squash = ws_clear_reveal = 0;
    g_ws_auto_ui_proportional_cfg = false;
    ws_local_view_only = ws_local_view_scope = ws_cull_guard_pixels = 0;
    ws_gameplay_state_addr = 0;
    ws_gameplay_state_value_count = 0;
    ws_local_viewport_state_addr = 0;
    ws_local_viewport_state_value_count = 0;
    s_world_pred = s_retained_pred = s_native_pred = nullptr;
    // The settings feed the cached run gate, so its answer has to be made stale as well.
    g_psx_ws_run.epoch++;
    ws_geometry_settings_reset();
    ws_bg2d_settings_reset();
}

}  // extern "C"
