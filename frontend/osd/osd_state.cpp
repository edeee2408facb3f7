// The on-screen display's state: toast, status line, diagnostics, volume bar
// and the cached images. The emulation thread pushes while whichever thread
// presents takes images, so everything here is guarded by one small lock
// (a torn toast would otherwise be a data race, not just a garbled line).
#include <algorithm>
#include <cstring>
#include <mutex>

#include "frontend/osd/osd_panel.h"
#include "frontend/host/host_osd_blit.h"
#include "runtime/host/host_osd.h"
#include "frontend/frontend_services.h"

using namespace Kelvane;

namespace {

// Keeps the on-screen display's content under one mutex and turns it into cached images on
// request. Pushers change the text or volume and mark the cached image stale; the presenting side
// asks whether a present is needed, takes the images and reports the present done. No timer runs:
// a toast or bar is retired when a query or image call reads the clock at or after its deadline.
// When something disappears, needs_clear asks for a further present to wipe it.
constexpr int k_default_ms = 2000;

// Members without an initialiser start at zero because the one instance is static.
struct OsdState {
    char msg[k_osd_line_chars + 1];
    uint64_t expire_ms;
    bool active;
    char status_msg[k_osd_line_chars + 1];
    bool status_active;
    char diagnostic_msg[2][k_osd_line_chars + 1];
    bool diagnostic_active;
    // The volume setting itself, while vol_pct is what the bar draws: host_osd_show_volume moves
    // the second alone.
    int volume = 100;
    int vol_pct = 100;
    uint64_t vol_expire_ms;
    bool vol_active;
    // Something went off screen and a present without it is still owed.
    bool needs_clear;
    // Each set flag means the cached panel reflects that part.
    bool img_dirty, status_dirty, diagnostic_dirty;
    // True once s_vol_img has been drawn for the current vol_pct.
    bool vol_dirty;
    int img_w, img_h;
};

// Not recursive: the exported functions take it, and the state helpers in this namespace run with
// it held and must not lock it again.
std::mutex s_lock;
OsdState s_osd;
uint32_t s_img[k_osd_panel_max_w * k_osd_panel_max_h];
uint32_t s_vol_img[k_osd_bar_w * k_osd_bar_h];
HostOsdClockFn s_clock = nullptr;

uint64_t now_ms() { return s_clock ? s_clock() : host_osd_ticks_ms(); }

// A null source gives an empty line. The cut at 63 bytes may fall inside a UTF-8 character.
void copy_line(char* dst, const char* src) {
    size_t n = 0;
    for (; src && src[n] && n < size_t(k_osd_line_chars); ++n) dst[n] = src[n];
    dst[n] = '\0';
}

void invalidate_panel() { s_osd.img_dirty = s_osd.status_dirty = s_osd.diagnostic_dirty = false; }
bool panel_valid() { return s_osd.img_dirty && s_osd.status_dirty && s_osd.diagnostic_dirty; }

// The deadline itself counts as expired: a toast pushed at 1000 for 2000 ms still shows at 2999
// and is gone at 3000.
void retire_toast(uint64_t now) {
    if (s_osd.active && now >= s_osd.expire_ms) {
        s_osd.active = false;
        s_osd.msg[0] = '\0';
        s_osd.needs_clear = true;
        invalidate_panel();
    }
}

// True when the bar just expired (and was retired).
bool retire_bar(uint64_t now) {
    if (s_osd.vol_active && now >= s_osd.vol_expire_ms) {
        s_osd.vol_active = false;
        s_osd.needs_clear = true;
        s_osd.vol_dirty = false;
        return true;
    }
    return false;
}

// needs_clear can drop here because an active bar keeps presents coming by itself until it
// expires. A zero or negative duration becomes the default.
uint64_t show_volume(int percent, int duration_ms) {
    s_osd.vol_pct = std::clamp(percent, 0, 100);
    s_osd.vol_expire_ms = now_ms() + uint64_t(duration_ms > 0 ? duration_ms : k_default_ms);
    s_osd.vol_active = true;
    s_osd.needs_clear = false;
    s_osd.vol_dirty = false;
    return s_osd.vol_expire_ms;
}

bool anything_active() {
    return s_osd.active || s_osd.status_active || s_osd.diagnostic_active || s_osd.vol_active;
}

// The panel, composed when stale; null when there is nothing to show.
const uint32_t* panel_locked(int* w, int* h) {
    retire_toast(now_ms());
    // A live toast hides the status line, which comes back by itself: retiring the toast marks the
    // panel stale.
    const char* primary = s_osd.active ? s_osd.msg : s_osd.status_active ? s_osd.status_msg : "";
    if (!primary[0] && !s_osd.diagnostic_active) return nullptr;
    if (!panel_valid()) {
        char text[k_osd_text_max + 1];
        osd_join_text(primary, s_osd.diagnostic_msg[0], s_osd.diagnostic_msg[1], text);
        osd_compose_panel(text, s_img, &s_osd.img_w, &s_osd.img_h);
        s_osd.img_dirty = s_osd.status_dirty = s_osd.diagnostic_dirty = true;
    }
    *w = s_osd.img_w;
    *h = s_osd.img_h;
    return s_img;
}

const uint32_t* bar_locked() {
    if (!s_osd.vol_active) return nullptr;
    if (retire_bar(now_ms())) return nullptr;
    if (!s_osd.vol_dirty) {
        osd_compose_volume_bar(s_osd.vol_pct, s_vol_img);
        s_osd.vol_dirty = true;
    }
    return s_vol_img;
}

// Without an image the outputs become null and 0, so no old value of the caller's survives.
bool give(const uint32_t* img, int w, int h, const uint32_t** pixels, int* width, int* height) {
    if (pixels) *pixels = img;
    if (width) *width = img ? w : 0;
    if (height) *height = img ? h : 0;
    return img != nullptr;
}

bool give_copy(const uint32_t* img, int w, int h, uint32_t* out, int capacity, int* width, int* height) {
    // Capacity counts pixels, not bytes; the largest panel needs 1032 * 56 = 57792.
    const bool fits = img && out && int64_t(w) * h <= capacity;
    if (fits) std::memcpy(out, img, size_t(w) * size_t(h) * sizeof(uint32_t));
    if (width) *width = fits ? w : 0;
    if (height) *height = fits ? h : 0;
    return fits;
}

}  // namespace

// Replaces the toast on show, as there is no queue. Empty text is ignored and does not clear it.
extern "C" void host_osd_push(const char* text, int duration_ms) {
    if (!text || !text[0]) return;
    std::lock_guard<std::mutex> g(s_lock);
    copy_line(s_osd.msg, text);
    s_osd.expire_ms = now_ms() + uint64_t(duration_ms > 0 ? duration_ms : k_default_ms);
    s_osd.active = true;
    s_osd.needs_clear = false;
    invalidate_panel();
}

extern "C" void host_osd_set_status(const char* text) {
    std::lock_guard<std::mutex> g(s_lock);
    if (text && text[0]) {
        copy_line(s_osd.status_msg, text);
        s_osd.status_active = true;
        s_osd.needs_clear = false;
    } else {
        // Only a status that was showing leaves something to wipe.
        if (s_osd.status_active) s_osd.needs_clear = true;
        s_osd.status_msg[0] = '\0';
        s_osd.status_active = false;
    }
    invalidate_panel();
}

extern "C" int host_osd_set_diagnostics(const char* line1, const char* line2) {
    char a[k_osd_line_chars + 1], b[k_osd_line_chars + 1];
    // Cut before the comparison, so lines that differ only past 63 bytes count as unchanged.
    copy_line(a, line1);
    copy_line(b, line2);
    std::lock_guard<std::mutex> g(s_lock);
    // Repeating the same lines keeps the cached panel. The 0 returned here is also the answer when
    // the lines were just cleared.
    if (!std::strcmp(a, s_osd.diagnostic_msg[0]) && !std::strcmp(b, s_osd.diagnostic_msg[1])) return 0;
    std::memcpy(s_osd.diagnostic_msg[0], a, sizeof a);
    std::memcpy(s_osd.diagnostic_msg[1], b, sizeof b);
    const bool now_active = a[0] || b[0];
    if (!now_active && s_osd.diagnostic_active) s_osd.needs_clear = true;
    s_osd.diagnostic_active = now_active;
    invalidate_panel();
    return now_active ? 1 : 0;
}

extern "C" uint64_t host_osd_show_volume(int percent, int duration_ms) {
    std::lock_guard<std::mutex> g(s_lock);
    return show_volume(percent, duration_ms);
}

extern "C" int host_volume_get(void) {
    std::lock_guard<std::mutex> g(s_lock);
    return s_osd.volume;
}

extern "C" void host_volume_set(int volume) {
    std::lock_guard<std::mutex> g(s_lock);
    s_osd.volume = std::clamp(volume, 0, 100);
}

extern "C" int host_volume_adjust(int delta) {
    std::lock_guard<std::mutex> g(s_lock);
    // Added in 64 bits so an extreme delta cannot overflow: 98 with +5 gives 103 and clamps to
    // 100.
    s_osd.volume = int(std::clamp<int64_t>(int64_t(s_osd.volume) + delta, 0, 100));
    show_volume(s_osd.volume, k_default_ms);
    return s_osd.volume;
}

extern "C" bool host_osd_needs_present(void) {
    // The browsers keep their own state; ask them before taking the lock.
    if (psx_rewind_needs_present() || psx_savestate_menu_needs_present()) return true;
    std::lock_guard<std::mutex> g(s_lock);
    const uint64_t now = now_ms();
    retire_toast(now);
    if (s_osd.active || s_osd.status_active || s_osd.diagnostic_active) return true;
    // The call that retires the bar asks for the present that wipes it; needs_clear goes on asking
    // until host_osd_present_done.
    if (retire_bar(now)) return true;
    if (s_osd.vol_active) return true;
    return s_osd.needs_clear;
}

extern "C" void host_osd_present_done(void) {
    std::lock_guard<std::mutex> g(s_lock);
    // Content that is still active keeps presents coming by itself, so the flag is dropped only
    // when nothing is left.
    if (!anything_active()) s_osd.needs_clear = false;
}

// The pixels handed out are the shared cache itself and hold only until the next recompose. A
// caller that cannot rule one out takes host_osd_image_copy.
extern "C" bool host_osd_image(const uint32_t** pixels, int* width, int* height) {
    std::lock_guard<std::mutex> g(s_lock);
    int w = 0, h = 0;
    const uint32_t* img = panel_locked(&w, &h);
    return give(img, w, h, pixels, width, height);
}

extern "C" bool host_osd_volume_image(const uint32_t** pixels, int* width, int* height) {
    std::lock_guard<std::mutex> g(s_lock);
    return give(bar_locked(), k_osd_bar_w, k_osd_bar_h, pixels, width, height);
}

// A buffer that is too small gets false and a zero size, the same answer as nothing to show.
extern "C" bool host_osd_image_copy(uint32_t* out, int capacity, int* width, int* height) {
    std::lock_guard<std::mutex> g(s_lock);
    int w = 0, h = 0;
    const uint32_t* img = panel_locked(&w, &h);
    return give_copy(img, w, h, out, capacity, width, height);
}

extern "C" bool host_osd_volume_image_copy(uint32_t* out, int capacity, int* width, int* height) {
    std::lock_guard<std::mutex> g(s_lock);
    return give_copy(bar_locked(), k_osd_bar_w, k_osd_bar_h, out, capacity, width, height);
}

namespace {
// One step per 480 target rows: 1080 gives 2, 2160 gives 4, and anything below 960 gives 1.
int layout_scale(int target_h) { return std::clamp(target_h / 480, 1, 8); }
}  // namespace

extern "C" HostOsdPlacement host_osd_place_panel(int, int target_h, int image_w, int image_h) {
    const int scale = layout_scale(target_h), margin = 8 * scale;
    return {margin, margin, image_w * scale, image_h * scale, scale};
}

// For the 32 x 240 bar on 1920 x 1080 the scale is 2, the size 64 x 480, x = 1920 - 16 - 64 = 1840
// and y = (1080 - 480) / 2 = 300.
extern "C" HostOsdPlacement host_osd_place_volume(int target_w, int target_h, int image_w, int image_h) {
    const int scale = layout_scale(target_h), margin = 8 * scale;
    const int w = image_w * scale, h = image_h * scale;
    int x = target_w - margin - w;
    // A target too small for the bar pins it to the margin instead of a negative position.
    if (x < margin) x = margin;
    int y = (target_h - h) / 2;
    if (y < margin) y = margin;
    return {x, y, w, h, scale};
}

// Brings the volume back to 100. The cached images keep their old pixels, but with their flags
// down they are redrawn before use.
extern "C" void host_osd_power_on_reset(void) {
    std::lock_guard<std::mutex> g(s_lock);
    s_osd = {};
    s_clock = nullptr;
}

// A null clock goes back to the host's ticks.
extern "C" void host_osd_set_clock_for_test(HostOsdClockFn clock) {
    std::lock_guard<std::mutex> g(s_lock);
    s_clock = clock;
}
