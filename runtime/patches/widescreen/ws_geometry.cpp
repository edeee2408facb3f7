// Native-wide geometry: extra width, presented width, the view anchor, the
// split-screen local viewport and keeping the backend's wide target in step.
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/patches/widescreen/ws_internal.h"

// Works out how much wider the picture is than the game's own display and where the extra columns
// go. Widths start from the current display mode and the configured aspect, or from half the
// display when the split-screen local viewport applies. The view sampler divides the extra columns
// between left and right from the camera position and its limits, and ws_current_view hands out
// that result while it is recent. ws_nw_sync_target passes size and offset to the backend and then
// picks the framebuffer column that wide drawing follows.
int32_t ws_local_viewport_cfg = 0, ws_local_viewport_slot = 0, ws_local_viewport_native = 0;
int32_t ws_view_manual = 0;
// Guest addresses of signed 16-bit camera position and limits, and of a byte that tells whether
// they apply. Zero means not set.
uint32_t ws_view_camera_addr = 0, ws_view_min_addr = 0, ws_view_max_addr = 0, ws_view_active_addr = 0;
int32_t ws_view_bounds_override = 0, ws_view_bounds_min = 0, ws_view_bounds_max = 0;
// Holds left reveal, right reveal, shift, left padding and right padding, in that order.
int32_t ws_view[5];
// The frame the view was stored in; -1 means there is none.
int32_t ws_view_frame = -1;

namespace {

int32_t display_width_or_320(const GpuDisplayInfo& d) { return d.width != 0 ? d.width : 320; }

void set_view(int32_t left, int32_t right, int32_t shift, int32_t pad_left, int32_t pad_right) {
    ws_view[0] = left;
    ws_view[1] = right;
    ws_view[2] = shift;
    ws_view[3] = pad_left;
    ws_view[4] = pad_right;
}

int32_t guest_s16(uint32_t addr) { return (int32_t)(int16_t)(uint16_t)psx_read_half(addr); }

}  // namespace

namespace Kelvane {

// A camera address alone counts here, while ws_view_enabled needs all four addresses and the right
// mode.
int ws_view_anchor_in_use(void) { return ws_view_manual || ws_view_camera_addr != 0; }

int32_t ws_nw_current_offset(void) {
    if (ws_mode != 2 || gpu_ws_present_native_43()) return 0;
    return ws_nw_configured_offset();
}

// A stored view is used in its own frame and the next one. After that, or without an anchor, both
// sides get the same offset. The unsigned difference also rejects a stored frame that lies ahead
// of the counter.
void ws_current_view(int32_t out[5]) {
    const uint32_t since = ws_frame() - (uint32_t)ws_view_frame;
    if (ws_view_anchor_in_use() && ws_view_frame != -1 && since <= 1) {
        for (int i = 0; i < 5; i++) out[i] = ws_view[i];
        return;
    }
    const int32_t e = ws_nw_current_offset();
    out[0] = out[1] = e;
    out[2] = out[3] = out[4] = 0;
}

// Forgets the sampled view but keeps the settings and addresses, which ws_geometry_settings_reset
// clears as well.
void ws_geometry_power_on_reset(void) {
    set_view(0, 0, 0, 0, 0);
    ws_view_frame = -1;
}

void ws_geometry_settings_reset(void) {
    ws_local_viewport_cfg = ws_local_viewport_slot = ws_local_viewport_native = 0;
    ws_view_manual = 0;
    ws_view_camera_addr = ws_view_min_addr = ws_view_max_addr = ws_view_active_addr = 0;
    ws_view_bounds_override = ws_view_bounds_min = ws_view_bounds_max = 0;
    ws_geometry_power_on_reset();
}

}  // namespace Kelvane

using namespace Kelvane;

extern "C" {

// Both halves must have been seen within the last 8 frames, so the split ends by itself once the
// game stops drawing either one.
int32_t ws_vertical_split_active(void) {
    if (split_recent_left_age > 8 || split_recent_right_age > 8) return 0;
    return ws_local_viewport_gate_matches() ? 1 : 0;
}

int32_t gpu_last_frame_vertical_split_screen(void) { return ws_vertical_split_active(); }

void gpu_vertical_split_debug(int32_t* active, int32_t* left_age, int32_t* right_age) {
    if (active) *active = ws_vertical_split_active();
    if (left_age) *left_age = split_recent_left_age;
    if (right_age) *right_age = split_recent_right_age;
}

// Gives one player's half the full widened width. For a 320-wide display at 16:9, wide is 427 and
// half is 160, so extra is 267, the presented width 426 and the margin 133. Outputs may be written
// even when the return value is 0, so callers must test it first.
int ws_local_viewport_layout(int32_t* base_x, int32_t* width, int32_t* present_width, int32_t* margin) {
    if (!ws_local_viewport_cfg || !ws_native_wide_configured() || !ws_vertical_split_active()) return 0;
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    // An odd width cannot be cut into two equal halves.
    if (d.is_24bit || d.disabled || d.height == 0 || d.width < 2 || (d.width & 1)) return 0;
    const int64_t w = d.width, half = w / 2;
    const int64_t wide = (w * ws_cfg_num * 3 + (int64_t)ws_cfg_den * 2) / ((int64_t)ws_cfg_den * 4);
    const int64_t extra = (wide > half ? wide : half) - half;
    if (base_x) *base_x = d.x + (ws_local_viewport_slot == 1 ? (int32_t)half : 0);
    if (width) *width = (int32_t)half;
    if (present_width) *present_width = (int32_t)((half + extra) & ~1ll);
    if (margin) *margin = (int32_t)(extra / 2);
    return extra >= 2 ? 1 : 0;
}

int gpu_ws_netplay_local_viewport_base_x(void) {
    int32_t base = 0;
    return ws_local_viewport_layout(&base, nullptr, nullptr, nullptr) ? base : 0;
}

int32_t gpu_ws_netplay_local_viewport_width(void) {
    int32_t pw = 0;
    return ws_local_viewport_layout(nullptr, nullptr, &pw, nullptr) ? pw : 0;
}

// Gives the offset the settings ask for, without looking at ws_mode or 4:3 presentation;
// ws_nw_current_offset adds those checks.
int ws_nw_configured_offset(void) {
    if (!ws_native_wide_configured()) return 0;
    int32_t m = 0;
    if (ws_local_viewport_layout(nullptr, nullptr, nullptr, &m)) return m;
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    return ws_nw_offset_for_width(display_width_or_320(d));
}

// Half of the extra width, with 4 * den added to round to the nearest pixel. For 320 pixels at
// 16:9 it is (12 * 320 + 36) / 72 = 53 on each side.
int ws_nw_offset_for_width(int32_t width) {
    if (!ws_native_wide_configured()) return 0;
    const int64_t w = width, num = ws_cfg_num, den = ws_cfg_den;
    return (int32_t)(((3 * num - 4 * den) * w + 4 * den) / (8 * den));
}

int32_t gpu_ws_configured_x_reveal(void) { return ws_nw_configured_offset(); }

// Both sides together, so 106 pixels for an offset of 53.
int32_t ws_nw_extra(void) {
    if (ws_mode != 2 || gpu_ws_present_native_43()) return 0;
    return 2 * ws_nw_configured_offset();
}

int32_t ws_nw_present_width(void) {
    int32_t pw = 0;
    if (ws_local_viewport_layout(nullptr, nullptr, &pw, nullptr)) return pw;
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    return display_width_or_320(d) + ws_nw_extra();
}

int ws_disp_w(void) {
    int32_t w = 0;
    if (ws_local_viewport_layout(nullptr, &w, nullptr, nullptr)) return w;
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    return display_width_or_320(d);
}

int32_t gpu_ws_display_width(void) { return ws_disp_w(); }

// Slot 1 takes the right half and any other slot the left. The backend target is updated at once
// because its base column may have changed.
void gpu_ws_set_netplay_local_viewport(int32_t on, int32_t slot) {
    ws_local_viewport_cfg = on != 0;
    ws_local_viewport_slot = slot == 1;
    ws_nw_sync_target();
}

void gpu_ws_set_local_viewport_native_wide(int32_t flag) { ws_local_viewport_native = flag != 0; }

// Needs a manual anchor or the full set of four addresses, and a native width of at most 384.
int32_t ws_view_enabled(void) {
    const bool source =
        ws_view_manual || (ws_view_camera_addr && ws_view_min_addr && ws_view_max_addr && ws_view_active_addr);
    if (!source || ws_mode != 2 || gpu_ws_present_native_43()) return 0;
    return ws_disp_w() <= 384 ? 1 : 0;
}

void gpu_ws_set_manual_view_anchor(int32_t on, int32_t anchor) {
    const int32_t was = ws_view_manual;
    ws_view_manual = on != 0;
    if (ws_view_manual) {
        const int32_t e = ws_nw_configured_offset();
        // Clamping to the offset keeps both reveals from going negative. With e = 53 and an anchor
        // of 20 the sides become 73 and 33, still 106 in total.
        const int32_t a = anchor < -e ? -e : (anchor > e ? e : anchor);
        set_view(e + a, e - a, a, 0, 0);
        ws_view_frame = (int32_t)ws_frame();
        gr_wide_set_view(ws_view_enabled(), a, 0, 0);
    } else if (was && ws_view_camera_addr == 0) {
        // Runs only when a manual view was on and no camera address is set, so turning manual off
        // does not discard an address-based source.
        ws_view_frame = -1;
        gr_wide_set_view(0, 0, 0, 0);
    }
}

// Replaces a manual anchor and drops the bounds override and the stored view, so values from the
// earlier source are not mixed with the new addresses.
void gpu_ws_set_view_anchor(uint32_t camera, uint32_t min, uint32_t max, uint32_t active) {
    ws_view_manual = 0;
    ws_view_camera_addr = camera;
    ws_view_min_addr = min;
    ws_view_max_addr = max;
    ws_view_active_addr = active;
    ws_view_bounds_override = 0;
    ws_view_frame = -1;
    set_view(0, 0, 0, 0, 0);
    gr_wide_set_view(0, 0, 0, 0);
}

// The bounds are stored in any case, but they take effect only when max is not below min. The
// return value tells whether they did.
int32_t gpu_ws_set_view_bounds_override(int32_t on, int32_t min, int32_t max) {
    ws_view_bounds_min = min;
    ws_view_bounds_max = max;
    ws_view_bounds_override = (on != 0 && max >= min) ? 1 : 0;
    return ws_view_bounds_override;
}

void ws_view_sample(void) {
    // A manual view is set directly and must not be overwritten from guest memory.
    if (ws_view_manual || !ws_view_enabled()) return;
    const int32_t e = ws_nw_current_offset();
    const int32_t cam = guest_s16(ws_view_camera_addr);
    int32_t lo, hi;
    if (ws_view_bounds_override) {
        lo = ws_view_bounds_min;
        hi = ws_view_bounds_max;
    } else {
        lo = guest_s16(ws_view_min_addr);
        hi = guest_s16(ws_view_max_addr);
    }
    // A camera outside its limits, reversed limits or no extra width gives the plain symmetric
    // view.
    if (hi < cam || cam < lo || e <= 0 || lo > hi) {
        set_view(e, e, 0, 0, 0);
    } else {
        // d and r are the room to each limit. With e = 53, d = 10 and plenty on the right, right
        // becomes 96 and left 10, so nothing beyond the limit is shown and the total stays 106.
        const int32_t d = cam - lo, r = hi - cam;
        const int32_t right = r < 2 * e - (d < e ? d : e) ? r : 2 * e - (d < e ? d : e);
        const int32_t left = d < 2 * e - right ? d : 2 * e - right;
        // When the area is narrower than the picture, the rest becomes padding. With d = 10 and r
        // = 20, 76 columns are spare and each side gets 38.
        const int32_t spare = 2 * e - right - left;
        const int32_t pad_left = spare / 2, pad_right = spare - pad_left;
        set_view(left, right, left - e + pad_left, pad_left, pad_right);
    }
    // A zero active byte overrides the result with the symmetric view, which is still stamped with
    // this frame.
    if ((psx_read_byte(ws_view_active_addr) & 0xFF) == 0) set_view(e, e, 0, 0, 0);
    ws_view_frame = (int32_t)ws_frame();
}

void ws_nw_sync_target(void) {
    if (ws_mode != 2 || gpu_ws_present_native_43()) {
        gr_wide_set_view(0, 0, 0, 0);
        gr_wide_disable_target();
        return;
    }
    // Size and offset are configured before a target is chosen below, in each path that can select
    // one.
    gr_wide_configure(ws_nw_present_width(), ws_nw_configured_offset());
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    int32_t area[6] = {};
    gpu_get_draw_area(area);
    const int32_t left = area[0], top = area[1], right = area[2], bottom = area[3];
    int32_t base = 0, vw = 0;
    // The draw area must overlap this player's half; its right edge is inclusive, hence >= against
    // the base.
    if (ws_local_viewport_layout(&base, &vw, nullptr, nullptr) && vw > 0 && d.height > 0 && right >= base &&
        left < base + vw && bottom >= top) {
        gr_wide_set_target(base);
        return;
    }
    // With the local viewport configured, drawing outside that half must not fall through to the
    // full-display target.
    if (ws_local_viewport_cfg) {
        gr_wide_disable_target();
        return;
    }
    if (ws_native_wide_active() && !d.is_24bit && !d.disabled && d.width > 0 && d.height > 0 && right >= d.x &&
        left < d.x + d.width && bottom >= d.y && top < d.y + d.height) {
        gr_wide_set_target(d.x);
        return;
    }
    // Drawing away from the displayed area still gets a target if its left edge equals one of up
    // to four recorded framebuffer bases.
    for (int32_t i = 0; i < ws_fb_n && i < 4; i++) {
        if (ws_fb_base[i] == left) {
            gr_wide_set_target(left);
            return;
        }
    }
    gr_wide_disable_target();
}

}  // extern "C"
