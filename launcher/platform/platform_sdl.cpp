// The launcher's window, pads, synthetic events and framebuffer read-back: the
// launcher library's only SDL and GL calls.
#include <SDL.h>
#include <GL/glcorearb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/platform/host_calls.h"
#include "launcher/platform/launcher_platform.h"
#include "runtime/host/env.h"

namespace {

// Opens the launcher window and its GL context in two sizing passes, then serves frames, pad
// polling and synthetic events to callers. The first pass shrinks the request to the display's
// usable area before a window exists; the second runs once the window can report its scale and
// borders, and resizes, centres and perhaps maximises it. Window state lives in the caller's
// LauncherPlatform, while open pads live in s_open, which only launcher_input_poll fills. The rest
// and button queries look pads up there, so they depend on an earlier poll. Nothing here locks
// that table.
struct OpenPad {
    uint32_t id;
    SDL_GameController* pad;  // null: free
    int32_t gyro_enabled;
};

// Sizes s_open and also caps the capacity in launcher_input_poll, so one poll never lists more
// pads than there are slots.
constexpr int k_pad_slots = 8;
// Synthetic pad events carry this instance id, which no real pad is given early.
constexpr SDL_JoystickID k_synth_pad_id = 42;
// Inclusive limit: an axis at 7999 or -7999 still counts as at rest, 8000 does not.
constexpr int k_rest_limit = 7999;

OpenPad s_open[k_pad_slots];

// "WxH" with both above 0.
bool forced_usable_bounds(int* w, int* h) {
    // The outputs are written only after both numbers pass, so a rejected value leaves the
    // caller's w and h untouched.
    int64_t a = 0, b = 0;
    if (!env_parse_pair(env_text("QVL_FORCE_USABLE_BOUNDS"), 'x', ENV_DECIMAL, &a, &b) || a <= 0 || b <= 0 ||
        a > INT32_MAX || b > INT32_MAX)
        return false;
    *w = int(a);
    *h = int(b);
    return true;
}

// Finds the desktop area a window may use. The QVL_FORCE_USABLE_BOUNDS size wins over the real
// display and is placed at origin 0,0, even when the display index is invalid. An empty rectangle
// from SDL counts as not known.
bool usable_area(int display, SDL_Rect* r) {
    int w = 0, h = 0;
    if (forced_usable_bounds(&w, &h)) {
        *r = {0, 0, w, h};
        return true;
    }
    if (display < 0 || SDL_GetDisplayUsableBounds(display, r) != 0) return false;
    return r->w > 0 && r->h > 0;
}

// The sensor is switched off while the handle is still open, since SDL needs it for that call.
// Resetting the slot makes pad null, which is what marks it free for the next poll.
void close_slot(OpenPad& s) {
    if (s.pad) {
        if (s.gyro_enabled) SDL_GameControllerSetSensorEnabled(s.pad, SDL_SENSOR_GYRO, SDL_FALSE);
        SDL_GameControllerClose(s.pad);
    }
    s = {};
}

// Finds only pads that launcher_input_poll has opened; a pad that is connected but was not polled,
// or found no free slot, gives null.
SDL_GameController* open_pad(uint32_t id) {
    for (const OpenPad& s : s_open)
        if (s.pad && s.id == id) return s.pad;
    return nullptr;
}

// Looks a GL function up by name at run time, so callers test the result for null before use. Fn
// must be the exact pointer type of the named function, because the cast checks nothing.
template <typename Fn>
Fn gl_proc(const char* name) {
    return reinterpret_cast<Fn>(SDL_GL_GetProcAddress(name));
}

void push(SDL_Event& e) { SDL_PushEvent(&e); }

uint32_t window_id(const LauncherPlatform* p) { return p && p->window ? SDL_GetWindowID(p->window) : 0; }

}  // namespace

extern "C" {

// Shrinks a request that does not fit, keeping its proportions until the minimum sizes step in.
// For 1280 x 720 in a 1024 x 768 area, 960 x 704 is available, the smaller factor is 0.75, and 960
// x 540 becomes 960 x 600 through the height minimum.
LauncherSize launcher_platform_initial_size(int req_w, int req_h, int area_w, int area_h) {
    const LauncherSize req = {req_w, req_h};
    // 65 is the smallest side that leaves a pixel after the 64 taken off below. An unknown area of
    // 0 x 0 also ends here, with the request unchanged.
    if (req_w <= 0 || req_h <= 0 || area_w < 65 || area_h < 65) return req;
    const int avail_w = area_w - 64, avail_h = area_h - 64;
    if (req_w <= avail_w && req_h <= avail_h) return req;
    const double sw = double(avail_w) / req_w, sh = double(avail_h) / req_h;
    const double s = sw < sh ? sw : sh;
    if (!(s > 0.0 && s < 1.0)) return req;
    // The small bias keeps an exact fit (656 of 1080 x 656/1080) from rounding down.
    int w = int(req_w * s + 1e-6), h = int(req_h * s + 1e-6);
    // The thresholds are the minimums plus the same 64 (820 + 64 and 600 + 64), so a raised side
    // still fits the available space.
    if (area_w >= 884 && w < 820) w = 820;
    if (area_h >= 664 && h < 600) h = 600;
    if (w > avail_w) w = avail_w;
    if (h > avail_h) h = avail_h;
    if (w <= 0 || h <= 0) return req;
    return {w, h};
}

// Cuts each side on its own, so proportions are not kept. With target 1920 x 1080, area 1920 x
// 1040, margin 32 and a top border of 30, 1888 x 978 is available; both sides are cut to that and
// *maximise becomes 1. If margin and borders use up the area, the target comes back uncut with
// *maximise 0.
LauncherSize launcher_platform_fit_size(LauncherSize target, LauncherSize area, int margin, int top, int left,
                                        int bottom, int right, int* maximise) {
    const int avail_w = area.w - margin - left - right, avail_h = area.h - margin - top - bottom;
    *maximise = 0;
    if (avail_w > 0 && avail_h > 0 && (target.w > avail_w || target.h > avail_h)) {
        *maximise = 1;
        return {target.w < avail_w ? target.w : avail_w, target.h < avail_h ? target.h : avail_h};
    }
    return target;
}

void launcher_platform_refresh_metrics(LauncherPlatform* p) {
    if (!p || !p->window) return;
    int lw = 0, lh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(p->window, &lw, &lh);
    SDL_GL_GetDrawableSize(p->window, &pw, &ph);
    // SDL2 has no display scale of its own: the drawable/window ratio is it.
    float scale = lw > 0 ? float(pw) / float(lw) : 1.0f;
    // Also catches a drawable width of 0, which would give a scale of 0.
    if (!(scale > 0.0f)) scale = 1.0f;
    scale = float(env_real("QVL_FORCE_SCALE", scale, std::nextafter(1.0, 2.0), 4.0, ENV_DECIMAL));
    p->logical_w = lw;
    p->logical_h = lh;
    p->pixel_w = pw;
    p->pixel_h = ph;
    p->display_scale = scale;
    p->pixel_ratio = 1.0f;
    // The system reports pixels: the launcher divides the size itself.
    if (scale > 1.0f && lw > 0 && pw == lw) {
        // With pw equal to lw the measured ratio is 1, so only QVL_FORCE_SCALE brings control
        // here. A 1920 x 1080 window at 1.5 is laid out as 1280 x 720 with a pixel_ratio of 1.5.
        // On a display where SDL already reports a larger drawable, the logical size stays the
        // window size and pixel_ratio stays 1.
        p->logical_w = int(float(pw) / scale);
        p->logical_h = int(float(ph) / scale);
        if (p->logical_w > 0) p->pixel_ratio = float(lw) / float(p->logical_w);
    }
}

bool launcher_platform_open(LauncherPlatform* p, const char* title, int req_w, int req_h) {
    if (!p) return false;
    *p = {};
    launcher_boot_timing_mark("vez:platform_open:begin");
    // The program does not enter through SDL's own main, so SDL must be told this before SDL_Init.
    // The controller hint likewise goes first, ahead of the start of the controller subsystem.
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
        std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    SDL_version v;
    SDL_GetVersion(&v);
    std::fprintf(stderr, "[launcher] SDL runtime %d.%d.%d (%s)\n", v.major, v.minor, v.patch, SDL_GetRevision());
    // These attributes apply to windows and contexts created afterwards, so they must precede
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    const char* script = env_text("QVL_SCRIPT");
    // Hiding needs a non-empty QVL_SCRIPT as well as QVL_TEST_HIDDEN, so the second variable alone
    // still shows the window.
    if (script && script[0] && env_text("QVL_TEST_HIDDEN")) flags |= SDL_WINDOW_HIDDEN;

    LauncherSize size = {req_w, req_h};
    if (req_w > 0 && req_h > 0) {
        SDL_Rect area = {};
        // No window exists yet to ask for its display, so the first display stands in.
        if (usable_area(0, &area)) size = launcher_platform_initial_size(req_w, req_h, area.w, area.h);
    }
    p->window = SDL_CreateWindow(title ? title : "Launcher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                                 size.h, flags);
    if (!p->window) {
        std::fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
        // SDL is shut down only when the quit flag says so; otherwise it stays up for the host.
        if (launcher_platform_quit_sdl()) SDL_Quit();
        return false;
    }
    p->gl_context = SDL_GL_CreateContext(p->window);
    if (!p->gl_context) {
        std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        SDL_DestroyWindow(p->window);
        p->window = nullptr;
        if (launcher_platform_quit_sdl()) SDL_Quit();
        return false;
    }
    SDL_GL_MakeCurrent(p->window, p->gl_context);
    SDL_GL_SetSwapInterval(1);
    launcher_platform_refresh_metrics(p);

    // The request is in logical units and the window size in the system's units, so it is scaled
    // before fitting: 1280 x 720 at a ratio of 1.5 asks for 1920 x 1080.
    const float r = p->pixel_ratio > 0.0f ? p->pixel_ratio : 1.0f;
    const LauncherSize target = {int(float(req_w) * r), int(float(req_h) * r)};
    SDL_Rect area = {};
    if (!usable_area(SDL_GetWindowDisplayIndex(p->window), &area)) {
        // With no known area there is nothing to fit into. At a ratio of 1 the window already has
        // the requested size, so only a scaled one is resized and centred again.
        if (r != 1.0f) {
            SDL_SetWindowSize(p->window, target.w, target.h);
            SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
            launcher_platform_refresh_metrics(p);
        }
        launcher_boot_timing_mark("vez:platform_open:window+gl_ready");
        return true;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    // Not every video driver can report borders; a failure counts as no borders.
    if (SDL_GetWindowBordersSize(p->window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    // 16 logical units on each side: 32 in total at a ratio of 1, 48 at 1.5.
    const int margin = 2 * int(16.0f * r);
    int maximise = 0;
    const LauncherSize fit = launcher_platform_fit_size(target, {area.w, area.h}, margin, top, left, bottom, right,
                                                        &maximise);
    SDL_SetWindowSize(p->window, fit.w, fit.h);
    int ww = fit.w, wh = fit.h;
    // The window system may grant another size than the one asked for, so centring uses the size
    // read back.
    SDL_GetWindowSize(p->window, &ww, &wh);
    // SDL positions the client area, not the frame, hence the left and top borders added below.
    // With height 1040, a top border of 30 and a window of 978, dy is 16 and the client area
    // starts 46 below the area's top. A window larger than the space gets offset 0, which keeps
    // its title bar on screen.
    const int dx = (area.w - left - right - ww) / 2, dy = (area.h - top - bottom - wh) / 2;
    SDL_SetWindowPosition(p->window, area.x + left + (dx > 0 ? dx : 0), area.y + top + (dy > 0 ? dy : 0));
    // Maximising comes after size and position, so restoring the window returns to the fitted
    // rectangle.
    if (maximise) SDL_MaximizeWindow(p->window);
    launcher_platform_refresh_metrics(p);
    launcher_boot_timing_mark("vez:platform_open:window+gl_ready");
    return true;
}

void launcher_platform_present(LauncherPlatform* p) {
    if (p && p->window) SDL_GL_SwapWindow(p->window);
}

// Uses pixel_w and pixel_h as last refreshed, so after a resize the metrics must be refreshed
// first or the viewport keeps the old size. The window's context must be current.
void launcher_platform_clear(LauncherPlatform* p, const float rgba[4]) {
    if (!p || !p->window || !p->gl_context || !rgba) return;
    const auto viewport = gl_proc<PFNGLVIEWPORTPROC>("glViewport");
    const auto clear_colour = gl_proc<PFNGLCLEARCOLORPROC>("glClearColor");
    const auto clear = gl_proc<PFNGLCLEARPROC>("glClear");
    if (!viewport || !clear_colour || !clear) return;
    viewport(0, 0, p->pixel_w, p->pixel_h);
    clear_colour(rgba[0], rgba[1], rgba[2], rgba[3]);
    clear(GL_COLOR_BUFFER_BIT);
}

void launcher_platform_close(LauncherPlatform* p) {
    if (!p) return;
    // The context goes before the window it was created for. Both fields are cleared, so a
    // repeated close does not delete them twice.
    if (p->gl_context) SDL_GL_DeleteContext(p->gl_context);
    p->gl_context = nullptr;
    if (p->window) SDL_DestroyWindow(p->window);
    p->window = nullptr;
    if (launcher_platform_quit_sdl()) SDL_Quit();
}

void launcher_platform_set_icon(LauncherPlatform* p, const char* path) {
    if (!p || !p->window || !path) return;
    int w = 0, h = 0;
    uint8_t* pixels = launcher_image_load_rgba(path, &w, &h);
    if (!pixels) return;
    // ABGR8888 names a packed 32-bit value; on a little-endian machine its bytes lie in memory as
    // R, G, B, A, the order the loader returns. The surface borrows the pixels, so they are freed
    // only after it.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_ABGR8888);
    if (s) {
        SDL_SetWindowIcon(p->window, s);
        SDL_FreeSurface(s);
    }
    launcher_image_free(pixels);
}

void launcher_platform_set_size(LauncherPlatform* p, int w, int h) {
    if (!p || !p->window || w <= 0 || h <= 0) return;
    SDL_SetWindowSize(p->window, w, h);
    launcher_platform_refresh_metrics(p);
}

void launcher_texture_free(LauncherTexture* t) {
    if (!t || t->id == 0) return;
    const auto del = gl_proc<PFNGLDELETETEXTURESPROC>("glDeleteTextures");
    // Without a current context the GL delete is skipped, but the id is still cleared, so the
    // struct never keeps a name that looks live.
    if (del && SDL_GL_GetCurrentContext()) del(1, &t->id);
    t->id = 0;
}

// out must hold w * h * 3 bytes with no row padding. The context must be current, and the pack
// alignment stays at 1 afterwards.
bool launcher_read_framebuffer_rgb(int w, int h, uint8_t* out) {
    if (w <= 0 || h <= 0 || !out || !SDL_GL_GetCurrentContext()) return false;
    const auto store = gl_proc<PFNGLPIXELSTOREIPROC>("glPixelStorei");
    const auto read = gl_proc<PFNGLREADPIXELSPROC>("glReadPixels");
    if (!store || !read) return false;
    std::vector<uint8_t> rgba;
    // An allocation failure becomes false here, so no exception leaves a function with C linkage.
    try {
        rgba.resize(size_t(w) * size_t(h) * 4);
    } catch (...) {
        return false;
    }
    store(GL_PACK_ALIGNMENT, 1);
    read(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL's first row is the bottom one.
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = rgba.data() + size_t(h - 1 - y) * size_t(w) * 4;
        uint8_t* dst = out + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x) {
            dst[x * 3 + 0] = src[x * 4 + 0];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    return true;
}

// Lists controllers, keeps s_open in step with them and reads the gyro on request. Pads are
// matched by instance id because a device index can shift when another pad is unplugged, while the
// id stays with the connection.
int launcher_input_poll(LauncherPadInfo* out, int capacity, int want_gyro) {
    // Nowhere to report: the open pads stay as they are.
    if (!out || capacity <= 0) return 0;
    if (capacity > k_pad_slots) capacity = k_pad_slots;
    std::memset(out, 0, sizeof(LauncherPadInfo) * size_t(capacity));
    int written = 0;
    const int count = SDL_WasInit(SDL_INIT_GAMECONTROLLER) ? SDL_NumJoysticks() : 0;
    for (int i = 0; i < count && written < capacity; ++i) {
        if (!SDL_IsGameController(i)) continue;
        LauncherPadInfo& info = out[written++];
        info.instance_id = uint32_t(SDL_JoystickGetDeviceInstanceID(i));
        const char* name = SDL_GameControllerNameForIndex(i);
        std::snprintf(info.name, sizeof info.name, "%s", name && name[0] ? name : "Gamepad");
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), info.guid, int(sizeof info.guid));
        OpenPad* slot = nullptr;
        for (OpenPad& s : s_open)
            if (s.pad && s.id == info.instance_id) slot = &s;
        if (!slot) {
            for (OpenPad& s : s_open)
                if (!s.pad) {
                    slot = &s;
                    break;
                }
            if (slot) {
                // A failed open leaves pad null, so the slot stays free. The pad is still listed,
                // and the next poll tries again.
                slot->pad = SDL_GameControllerOpen(i);
                if (slot->pad) {
                    slot->id = info.instance_id;
                    slot->gyro_enabled = 0;
                    char* mapping = SDL_GameControllerMapping(slot->pad);
                    std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n",
                                 info.instance_id, info.name, info.guid[0] ? info.guid : "unknown",
                                 mapping ? mapping : "");
                    // SDL allocates the mapping string for the caller, who must free it.
                    SDL_free(mapping);
                } else {
                    slot = nullptr;
                }
            }
        }
        if (!slot) continue;  // every slot busy: listed, not opened
        if (want_gyro) {
            // The flag is set only once SDL accepts the sensor, so a refused enable is tried again
            // on the next poll.
            if (!slot->gyro_enabled && SDL_GameControllerHasSensor(slot->pad, SDL_SENSOR_GYRO) &&
                SDL_GameControllerSetSensorEnabled(slot->pad, SDL_SENSOR_GYRO, SDL_TRUE) == 0)
                slot->gyro_enabled = 1;
            float gyro[3] = {};
            if (slot->gyro_enabled && SDL_GameControllerGetSensorData(slot->pad, SDL_SENSOR_GYRO, gyro, 3) == 0) {
                info.gyro_valid = 1;
                info.gyro_z = gyro[2];
            }
        } else if (slot->gyro_enabled) {
            SDL_GameControllerSetSensorEnabled(slot->pad, SDL_SENSOR_GYRO, SDL_FALSE);
            slot->gyro_enabled = 0;
        }
    }
    // Closing is decided by what was written to out, so a small capacity matters: with room for
    // one of two pads, the second is closed. Slots freed here become usable on the next poll.
    for (OpenPad& s : s_open) {
        if (!s.pad) continue;
        bool listed = false;
        for (int i = 0; i < written; ++i)
            if (out[i].instance_id == s.id) listed = true;
        if (!listed) close_slot(s);
    }
    return written;
}

void launcher_input_shutdown(void) {
    for (OpenPad& s : s_open) close_slot(s);
}

// Triggers are axes too, so a half-pulled trigger counts as not at rest.
int launcher_input_gamepad_at_rest(uint32_t instance_id) {
    SDL_GameController* pad = open_pad(instance_id);
    if (!pad) return 1;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
        if (SDL_GameControllerGetButton(pad, SDL_GameControllerButton(b))) return 0;
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
        const int v = SDL_GameControllerGetAxis(pad, SDL_GameControllerAxis(a));
        if (v < -k_rest_limit || v > k_rest_limit) return 0;
    }
    return 1;
}

uint32_t launcher_input_gamepad_button_mask(uint32_t instance_id) {
    SDL_GameController* pad = open_pad(instance_id);
    if (!pad) return 0;
    uint32_t mask = 0;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
        if (SDL_GameControllerGetButton(pad, SDL_GameControllerButton(b))) mask |= 1u << b;
    return mask;
}

// Pushes a press and its release at once. Queued events do not change the state SDL keeps for real
// pads, so the rest and mask queries never see them.
void synth_pad_button(int button) {
    if (button < 0 || button > 31) return;
    SDL_Event e = {};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = k_synth_pad_id;
    e.cbutton.button = Uint8(button);
    e.cbutton.state = SDL_PRESSED;
    e.cbutton.timestamp = SDL_GetTicks();
    push(e);
    e.type = SDL_CONTROLLERBUTTONUP;
    e.cbutton.state = SDL_RELEASED;
    push(e);
}

void synth_pad_axis(int axis, int value) {
    if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX || value < -32768 || value > 32767) return;
    SDL_Event e = {};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = k_synth_pad_id;
    e.caxis.axis = Uint8(axis);
    e.caxis.value = Sint16(value);
    e.caxis.timestamp = SDL_GetTicks();
    push(e);
}

void synth_click(LauncherPlatform* p, float x, float y) {
    const int ix = int(x), iy = int(y);
    // The real cursor is moved as well, so code that asks SDL for the mouse position agrees with
    // the events.
    if (p && p->window) SDL_WarpMouseInWindow(p->window, ix, iy);
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id(p);
    e.motion.x = ix;
    e.motion.y = iy;
    push(e);
    // SDL_Event is a union, so the motion fields are cleared before the button fields reuse the
    // same bytes.
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = window_id(p);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.x = ix;
    e.button.y = iy;
    push(e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    push(e);
}

// Sends the key without modifiers and without text; typed characters need synth_text.
void synth_key(LauncherPlatform* p, int key) {
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window_id(p);
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = SDL_Keycode(key);
    e.key.keysym.scancode = SDL_GetScancodeFromKey(SDL_Keycode(key));
    push(e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    push(e);
}

void synth_text(LauncherPlatform* p, const char* text) {
    if (!text) return;
    // SDL2's text event holds 31 bytes: a longer text goes as several events,
    // each cut at a character boundary, as SDL2 delivers long input itself.
    const size_t cap = sizeof(SDL_Event{}.text.text) - 1;
    size_t len = std::strlen(text);
    size_t at = 0;
    do {
        // Takes up to 31 bytes, then steps back while the next chunk would begin on a UTF-8
        // continuation byte. 40 ASCII bytes go as 31 and 9; a three-byte character starting at
        // offset 30 cuts the first chunk to 30. The zeroed event supplies the terminator.
        size_t n = len - at < cap ? len - at : cap;
        while (n > 0 && at + n < len && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) --n;
        SDL_Event e = {};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window_id(p);
        std::memcpy(e.text.text, text + at, n);
        push(e);
        at += n;
        // Reached by an empty text, which still sends one empty event, and by a run of
        // continuation bytes with no boundary to cut at, which would otherwise loop forever.
        if (n == 0) break;
    } while (at < len);
}

int launcher_key_from_name(const char* name) {
    if (!name) return 0;
    if (std::strcmp(name, "escape") == 0) return SDLK_ESCAPE;
    return int(SDL_GetKeyFromName(name));
}

// Leaves the quit flag at 0, so a test that expects close to call SDL_Quit must set it again.
void launcher_platform_reset_for_test(void) {
    launcher_input_shutdown();
    launcher_platform_set_quit_sdl(0);
}

}  // extern "C"
