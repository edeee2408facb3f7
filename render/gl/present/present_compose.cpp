// The present step: reads the guest display, chooses blank, direct GL, wide or
// CPU composition, and hands the frame to a presenter. Also the present ring,
// 60 FPS smoothing of repeated frames and the optional frame blend.
#include "render/gl/present/present_compose.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/gl/draw/gl_coherence.h"
#include "render/gl/gl_host.h"
#include "render/gl/present/gl_hold.h"
#include "render/gl/present/gl_interp.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/present/present_sw.h"
#include "runtime/config/run_settings.h"
#include "runtime/diag/hooks.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/env.h"
#include "runtime/patches/widescreen.h"

// Presents one host frame: reads the guest display state, decides how the picture is to be shown,
// and either lets the live renderer draw it or composes it on the CPU first. The direct GL routes
// are tried first and return early; a failed wide GL present drops through to the CPU path, which
// composes into sdl_pixel_buf, crops for netplay, optionally averages with the previous frame and
// hands over to GL or the software presenter. Non-blank frames need the staging buffer grown
// before anything is recorded or drawn. The ring record is written before presenting, so it
// describes the choice made and not its success.
Smooth60State g_smooth_60_state{};
int g_force_present_after_load = 0;
int g_disabled_frame_presented = 0;

namespace {

PresentRingEntry* s_pres_ring = nullptr;  // allocated on first present
// Commits since power-on. It is both the sequence number of the next record and, modulo
// PRESENT_RING_SIZE, its slot.
uint64_t s_pres_ring_total = 0;

// The previous frame as the guest drew it, before averaging. Clearing the sizes is enough to
// forget it, since an accepted frame has a positive width and height and can't match 0.
struct FrameBlend {
    uint32_t* prev_buf;  // PRESENT_BLEND_PIXELS, allocated on first use
    int prev_w, prev_h;  // 0 when nothing is stored
};
FrameBlend s_blend{};
const EnvFlag s_blend_cfg{"PSX_FRAME_BLEND", ENV_FIRST_1, 0};

// Colours of the 15-bit values met in the current composition.
struct ColourCache {
    uint32_t argb[32768];
    uint16_t source[32768];  // every 15-bit value, as 32 rows of VRAM
    // Zero from calloc, so the first composition builds the table.
    int valid;
};
ColourCache* s_colour_cache = nullptr;

constexpr uint64_t k_fnv_offset = 0x14650FB0739D0383ull;
constexpr uint64_t k_fnv_prime = 0x100000001B3ull;

uint16_t sat16(int64_t v) { return uint16_t(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

// Halves each channel before adding, so no sum can carry into its neighbour; the mask removes the
// bit shifted in from the channel above. The halves round down: 255 with 255 gives 127 + 127 =
// 254. Alpha is forced opaque.
uint32_t average(uint32_t a, uint32_t b) {
    return 0xFF000000u | (((a >> 1) & 0x7F7F7F) + ((b >> 1) & 0x7F7F7F));
}

// Hashes every step-th pixel and then the pixel count. Equal hashes therefore don't prove equal
// frames, and the caller confirms with a full compare.
uint64_t sample_hash(const uint32_t* p, uint32_t n, uint32_t step) {
    uint64_t h = k_fnv_offset;
    for (uint32_t i = 0; i < n; i += step) h = (h ^ p[i]) * k_fnv_prime;
    return (h ^ n) * k_fnv_prime;
}

// Sum of the absolute differences of the three colour bytes, 0 to 765. Alpha is left out.
int channel_diff(uint32_t a, uint32_t b) {
    int d = 0;
    for (int sh = 0; sh <= 16; sh += 8) d += std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF));
    return d;
}

bool gl_live() { return host_present_state()->gl_active != 0; }
bool vk_live() { return host_present_state()->vk_active != 0; }

int clamp_scale(int s) { return s < 2 ? 1 : (s > 4 ? 4 : s); }

}  // namespace

// Fills the next ring slot from the arguments and the widescreen debug state, and returns the live
// slot so that the present step can still correct kind and fallback. Returns null when the ring
// can't be allocated, so callers must check before writing through it.
extern "C" PresentRingEntry* present_ring_commit(int kind, int width, int height, int present_width) {
    if (!s_pres_ring)
        s_pres_ring = static_cast<PresentRingEntry*>(std::calloc(PRESENT_RING_SIZE, sizeof(PresentRingEntry)));
    if (!s_pres_ring) return nullptr;
    GpuWsDebug d{};
    gpu_ws_get_debug(&d);
    PresentRingEntry& e = s_pres_ring[s_pres_ring_total % PRESENT_RING_SIZE];
    e = {};
    e.frame = uint32_t(frame_count_shared());
    e.width = sat16(width);
    e.height = sat16(height);
    e.present_width = sat16(present_width);
    e.nw_extra = sat16(d.nw_extra);
    e.kind = uint8_t(kind);
    e.game_mode = uint8_t(d.game_mode);
    e.native_43 = uint8_t(d.present_native_43 ? 1 : 0);
    // Subtracted in 64 bits and then clamped to plus or minus 2147483647, so a distant tag frame
    // can't wrap into a small or wrongly signed distance.
    const int64_t since = int64_t(d.cur_frame) - int64_t(d.last_tag_frame);
    e.since_tag = int32_t(since > 2147483647 ? 2147483647 : (since < -2147483647 ? -2147483647 : since));
    e.gte_verts = sat16(d.gte_verts);
    e.ovh_prims = sat16(d.ovh_prims);
    // A backdrop judged on this frame or the one before.
    e.backdrop = uint8_t(d.backdrop_rects > 0 && int64_t(d.cur_frame) - d.backdrop_eval_frame <= 1 ? 1 : 0);
    s_pres_ring_total++;
    return &e;
}

extern "C" uint64_t present_ring_total(void) { return s_pres_ring_total; }

extern "C" int present_ring_get(uint64_t seq, PresentRingEntry* out) {
    // A record survives until 4,096 newer ones have been committed. With a total of 5000, sequence
    // 904 is the oldest one still readable and 903 is refused, because its slot now holds 4999. A
    // null out just asks whether the record exists.
    if (!s_pres_ring || seq >= s_pres_ring_total || s_pres_ring_total - seq > PRESENT_RING_SIZE) return 0;
    if (out) *out = s_pres_ring[seq % PRESENT_RING_SIZE];
    return 1;
}

// Leaves announced set, so the console message is printed once per run and not after every reset.
extern "C" void smooth_60_reset(void) {
    Smooth60State& s = g_smooth_60_state;
    s.prev.clear();
    s.hash = 0;
    s.width = s.height = 0;
    s.valid = s.repeat_seen = 0;
}

// Softens the step between guest frames that are each shown twice. Presents A A B B come out as A,
// A, the average of A and B, then B: the second A sets repeat_seen, the first B is averaged in
// place, and the second B matches the stored unblended B and passes unchanged. A picture that
// changes on every present never sets repeat_seen and isn't touched.
extern "C" void smooth_60_present(uint32_t* px, int w, int h, int enabled) {
    Smooth60State& s = g_smooth_60_state;
    // Any call that may not smooth also drops the history, so smoothing can't resume later against
    // a picture from before the gap.
    if (!enabled || !px || !run_settings().video.smooth_60fps || w <= 0 || h <= 0) {
        if (s.valid) smooth_60_reset();
        return;
    }
    const uint32_t n = uint32_t(w) * uint32_t(h);
    // Aims at about 4,096 samples whatever the size: 640x480 is 307,200 pixels, giving step 75 and
    // 4,096 samples. Frames under 8,192 pixels are sampled in full.
    const uint32_t step = n >> 12 > 1 ? n >> 12 : 1;
    const uint64_t hash = sample_hash(px, n, step);
    // The first frame, or one of another size, has nothing to be averaged with; it is stored and
    // shown as it is.
    if (!s.valid || s.width != uint32_t(w) || s.height != uint32_t(h)) {
        s.prev.assign(px, px + n);
        s.width = uint32_t(w);
        s.height = uint32_t(h);
        s.hash = hash;
        s.valid = 1;
        s.repeat_seen = 0;
        return;
    }
    // The hash rejects most changed frames cheaply. The full compare is still needed, because a
    // change between the sampled pixels leaves the hash equal.
    if (hash == s.hash && std::memcmp(px, s.prev.data(), size_t(n) * 4) == 0) {
        s.repeat_seen = 1;
        return;
    }
    if (s.repeat_seen) {
        uint32_t samples = 0, changed = 0;
        uint64_t sum = 0;
        for (uint32_t i = 0; i < n; i += step) {
            const int d = channel_diff(px[i], s.prev[i]);
            ++samples;
            // A sample counts as changed from 321 of the possible 765. Blending is refused only
            // when more than three quarters of the samples reach that and the mean difference is
            // above 360; with 4,096 samples that means over 3,072 changed and a sum over
            // 1,474,560.
            if (d >= 321) ++changed;
            sum += uint64_t(d);
        }
        // Many large changes at once is a scene cut, not motion.
        const bool blend = samples == 0 || uint64_t(changed) * 4 <= uint64_t(samples) * 3 || sum <= 360ull * samples;
        if (blend) {
            // Another repeat must be seen before the next blend, so at most one present per guest
            // frame is averaged.
            s.repeat_seen = 0;
            s.hash = hash;
            if (!s.announced) {
                s.announced = 1;
                std::printf("kelvane: 60 FPS smoothing active (guest timing preserved)\n");
            }
            uint32_t* prev = s.prev.data();
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t cur = px[i];
                px[i] = average(prev[i], cur);
                // The history keeps the unblended pixel. Storing the average would make the coming
                // repeat look like a new frame and let old pictures trail on.
                prev[i] = cur;
            }
            return;
        }
    }
    // Reached by a change without a repeat before it and by a scene cut: the frame is shown as it
    // is and becomes the new reference.
    s.repeat_seen = 0;
    s.hash = hash;
    std::memcpy(s.prev.data(), px, size_t(n) * 4);
}

extern "C" int present_frame_blend_enabled(void) { return s_blend_cfg.get(); }

// Frames of the same pixel count but another shape (640x256 and 320x512) are
// different pictures: both sides must match before two frames are averaged.
extern "C" int present_frame_blend(uint32_t* px, int w, int h) {
    // The history buffer has a fixed 327,680 pixels, enough for 640x512. A larger frame is refused
    // before the buffer is touched, leaving the stored frame as it was.
    if (!px || w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > PRESENT_BLEND_PIXELS) return 0;
    if (!s_blend.prev_buf) {
        s_blend.prev_buf = static_cast<uint32_t*>(std::malloc(size_t(PRESENT_BLEND_PIXELS) * 4));
        if (!s_blend.prev_buf) return 0;
    }
    const size_t n = size_t(w) * size_t(h);
    uint32_t* prev = s_blend.prev_buf;
    // Unlike the 60 FPS smoothing, this averages every frame that matches the stored size,
    // repeated or not. The unblended pixel goes into the history, so just two frames ever mix.
    if (s_blend.prev_w == w && s_blend.prev_h == h) {
        for (size_t i = 0; i < n; ++i) {
            const uint32_t cur = px[i];
            px[i] = average(cur, prev[i]);
            prev[i] = cur;
        }
        return 1;
    }
    std::memcpy(prev, px, n * 4);
    s_blend.prev_w = w;
    s_blend.prev_h = h;
    return 0;
}

// A 15-bit display pixel's colour depends only on its VRAM value: the GPU's
// reader converts all 32,768 values once into a table, and pixels are looked
// up. The table is checked against the reader every frame through spread
// probe values, since a new screen colour table moves nearly every colour.
namespace {

// Runs the GPU's own pixel reader over a made-up VRAM that holds each value once, so the table
// can't disagree with the reader's conversion. Value 0x7C1F (31775), for example, sits at row 31,
// column 31. The zeroed display info puts the origin at 0,0 with the 24-bit flag clear.
void colour_table_build(ColourCache& c) {
    // Value p sits at column p % 1024, row p / 1024 of the source.
    GpuDisplayInfo at{};
    for (uint32_t p = 0; p < 32768; ++p) c.source[p] = uint16_t(p);
    for (uint32_t p = 0; p < 32768; ++p) {
        uint8_t r, g, b;
        gpu_display_pixel_rgb_in(c.source, &at, int(p & 1023), int(p >> 10), &r, &g, &b);
        c.argb[p] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }
    c.valid = 1;
}

// Converts 64 probe values again and compares them with the table, which is far cheaper than
// 32,768 conversions per frame. The multiplier is odd, so the probes are all different values; the
// first is 0x1CE7. One mismatch makes the caller rebuild the whole table.
bool colour_table_current(ColourCache& c) {
    if (!c.valid) return false;
    GpuDisplayInfo at{};
    for (uint32_t i = 0; i < 64; ++i) {
        const uint32_t p = (i * 0x2A5u + 0x1CE7u) & 0x7FFF;
        uint8_t r, g, b;
        gpu_display_pixel_rgb_in(c.source, &at, int(p & 1023), int(p >> 10), &r, &g, &b);
        if (c.argb[p] != (0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b)) return false;
    }
    return true;
}

}  // namespace

extern "C" void present_compose_15bit(const GpuDisplayInfo* info, uint32_t* out) {
    const int w = info->width, h = info->height;
    const uint16_t* vram = gpu_get_vram();
    if (!s_colour_cache) s_colour_cache = static_cast<ColourCache*>(std::calloc(1, sizeof(ColourCache)));
    // The pixel-by-pixel reader takes over when there is no VRAM pointer or no memory for the
    // table. It also serves widths above 1024, as the fast loop below allows for a single wrap per
    // row.
    if (!vram || !s_colour_cache || w > 1024) {
        for (int y = 0; y < h; ++y) {
            uint32_t* row = out + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) row[x] = gpu_display_pixel_argb(info, x, y);
        }
        return;
    }
    ColourCache& c = *s_colour_cache;
    if (!colour_table_current(c)) colour_table_build(c);
    const uint32_t* table = c.argb;
    // VRAM is 1024 values wide and wraps within the same row. With x at 1000 and a width of 320,
    // run is 24: columns 0 to 23 read VRAM 1000 to 1023, and columns 24 to 319 read VRAM 0 to 295.
    const int x0 = info->x & 1023;
    // Columns before the display wraps past the right edge of VRAM.
    const int run = w < 1024 - x0 ? w : 1024 - x0;
    for (int y = 0; y < h; ++y) {
        // Rows wrap after 512. Bit 15 isn't part of the colour, so it is masked off before the
        // lookup, which also keeps the index inside the 32,768 entries.
        const uint16_t* src = vram + size_t((info->y + y) & 511) * 1024;
        uint32_t* row = out + size_t(y) * size_t(w);
        for (int x = 0; x < run; ++x) row[x] = table[src[x0 + x] & 0x7FFF];
        for (int x = run; x < w; ++x) row[x] = table[src[x - run] & 0x7FFF];
    }
}

// The caller must size the picture from the returned scale and not from the one it asked for: a
// 24-bit frame, or a renderer that delivers fewer than width * s * height * s pixels, gives 1.
extern "C" int present_compose_canonical(const GpuDisplayInfo* info, uint32_t* out, size_t capacity_pixels, int s) {
    if (info->is_24bit) {
        depth24_stage_scanout(info, out, uint32_t(info->width));
        return 1;
    }
    if (s >= 2 && gr_render_display_hires(out, capacity_pixels, info->width * s * 4, info->x, info->y, info->width,
                                          info->height) >= info->width * s * info->height * s)
        return s;
    present_compose_15bit(info, out);
    return 1;
}

extern "C" void present_choose_path_and_present(PresentStepResult* out) {
    PresentStepResult res{0, -1, 0, 0, 0};
    if (g_force_present_after_load && gl_live()) gl_renderer_flush_cpu_uploads();
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    const int d24 = info.is_24bit ? 1 : 0;
    depth24_cutover_tick(d24);

    // A display that stays off is recorded in the ring each time, but its blank is presented once,
    // unless a load forces it again. Smoothing is dropped so the next picture isn't averaged with
    // the one before the gap.
    if (info.width <= 0 || info.height <= 0 || info.disabled) {
        smooth_60_reset();
        present_ring_commit(PRESENT_KIND_BLANK, info.width, info.height, 0);
        res.kind = PRESENT_KIND_BLANK;
        if (!g_disabled_frame_presented || g_force_present_after_load) {
            g_disabled_frame_presented = 1;
            g_force_present_after_load = 0;
            if (gl_live()) {
                gl_renderer_present_blank();
                res.presented = 1;
            } else if (vk_live()) {
                vk_renderer_present_blank();
                res.presented = 1;
            } else {
                res.presented = present_sw_blank();
            }
        }
        if (out) *out = res;
        return;
    }
    // A visible frame rearms the blank for the next time the display goes off and uses up the
    // request made by a load.
    g_disabled_frame_presented = 0;
    g_force_present_after_load = 0;
    const int rows = d24 && info.frame_height > 0 ? info.frame_height : info.height;

    // 4:3 and interpolation suspension.
    int native43, suspend;
    if (d24 || host_present_state()->widescreen_engaged) {
        native43 = 1;
        suspend = 1;
    } else {
        native43 = gpu_ws_present_native_43() ? 1 : 0;
        suspend = native43 || mdec_recently_active(2);
    }
    if (gl_live()) gl_renderer_set_interpolation_suspended(suspend);

    // Netplay views (inert without a session).
    int lx = 0, ly = 0, lw = 0, lh = 0;
    // A local rectangle outranks a split slot: split becomes -1, so at most one of the two crops
    // applies. Wide composition is also ruled out with a rectangle, whose coordinates refer to the
    // plain display.
    const bool local_rect = netplay_game_local_view(&info, &lx, &ly, &lw, &lh);
    const int split = local_rect ? -1 : netplay_local_viewport_slot();
    const bool nw_ok = !host_present_state()->widescreen_engaged && ws_native_wide_active() && gr_wide_supported();
    const bool split_wide = split >= 0 && nw_ok && gpu_ws_netplay_local_viewport_width() > 0;
    const bool wide = !d24 && !native43 && nw_ok && !local_rect && (split < 0 || split_wide);
    const int present_w = !wide ? info.width
                                : (split_wide ? gpu_ws_netplay_local_viewport_width() : info.width + ws_nw_extra());

    const int scale = clamp_scale(
        gr_scale() > host_present_state()->present_scale ? gr_scale() : host_present_state()->present_scale);
    const uint64_t room =
        uint64_t(scale) * scale * uint64_t(rows > info.height ? rows : info.height) * uint64_t(present_w);
    // The room covers the square of the scale, so 320x240 at scale 2 needs 307,200 pixels. On
    // failure nothing is presented or recorded, and kind stays -1.
    if (!ensure_sdl_pixel_buf_capacity(room)) {
        if (out) *out = res;
        return;
    }
    // Read only by the plain GL present below. An engaged widescreen mode turns it off, and a
    // netplay local viewport without its own projection setting follows the host's mode instead of
    // the native wide setting.
    bool projection;
    if (host_present_state()->widescreen_engaged)
        projection = false;
    else if (run_settings().netplay.local_viewport && !run_settings().netplay.local_viewport_projection)
        projection = host_present_state()->widescreen_projection_mode == 2;
    else
        projection = run_settings().widescreen.native_wide != 0;

    const int kind = native43 ? PRESENT_KIND_NATIVE43 : (wide ? PRESENT_KIND_WIDE : PRESENT_KIND_CANONICAL);
    PresentRingEntry* entry = present_ring_commit(kind, info.width, rows, present_w);
    res.kind = kind;

    // Direct GL: the renderer reads its own VRAM, no CPU copy.
    if (gl_live() && !host_present_state()->framebuffer_present) {
        if (local_rect) {
            res.presented =
                gl_renderer_present_vram(info.x + lx, info.y + ly, lw, lh, run_settings().video.antialiasing, 1) ? 1
                                                                                                                 : 0;
            if (res.presented) netplay_note_present();
            if (out) *out = res;
            return;
        }
        if (!d24 && split >= 0 && !split_wide) {
            // Slot 1 shows the right half and other slots the left. Subtracting the halved width
            // keeps the right edge exact for odd widths: 321 gives offset 161 and width 160.
            const int off = split == 1 ? info.width - info.width / 2 : 0;
            res.presented = gl_renderer_present_vram(info.x + off, info.y, info.width / 2, info.height,
                                                     run_settings().video.antialiasing, 0);
            if (res.presented) netplay_note_present();
            if (out) *out = res;
            return;
        }
        if (!d24 && wide) {
            const int x = split_wide ? gpu_ws_netplay_local_viewport_base_x() : info.x;
            // The one direct GL present whose failure doesn't end the step: control goes on to the
            // CPU path, which tries a wide composition of its own.
            if (gl_renderer_present_wide_fbo(x, info.y, info.height, run_settings().video.antialiasing)) {
                res.presented = 1;
                netplay_note_present();
                if (out) *out = res;
                return;
            }
        } else if (!d24) {
            res.presented = gl_renderer_present_vram(info.x, info.y, present_w, info.height,
                                                     run_settings().video.antialiasing, native43 || projection)
                                ? 1
                                : 0;
            if (res.presented) netplay_note_present();
            if (out) *out = res;
            return;
        }
    }

    // CPU path.
    if (gl_live() && !d24) gl_renderer_sync_cpu();
    // Vulkan presents the whole display itself, trying wide first and then plain VRAM. A split
    // slot goes on instead, because its crop is done on the composed buffer.
    if (vk_live() && split < 0) {
        if (d24) {
            depth24_stage_scanout(&info, sdl_pixel_buf, uint32_t(info.width));
            vk_renderer_present_cpu();
        } else if (!wide || !vk_renderer_present_wide()) {
            vk_renderer_present_vram();
        }
        res.presented = 1;
        netplay_note_present();
        if (out) *out = res;
        return;
    }
    int s;
    if (gl_live())
        s = 1;
    else
        s = d24 || host_present_state()->present_scale < 2 ? 1 : host_present_state()->present_scale;
    if ((host_present_state()->netplay_software_gpu_locked || host_present_state()->netplay_gl_present ||
         host_present_state()->netplay_native_scale) &&
        !netplay_gl_dual_quality())
        s = 1;

    uint32_t* buf = sdl_pixel_buf;
    int cw = 0, ch = 0;
    bool composed_wide = false, fell_back = false;
    if (wide) {
        // Wide composition uses the renderer's scale unclamped, while the buffer was sized for 4
        // at most. At scale 8 a frame needs 64 pixels per guest pixel against the 16 reserved, so
        // the capacity is checked before rendering.
        const int ws = gr_scale() > 1 ? gr_scale() : 1;
        const int x = split_wide ? gpu_ws_netplay_local_viewport_base_x() : info.x;
        if (uint64_t(ws) * present_w * ws * info.height <= sdl_pixel_buf_capacity &&
            gr_render_wide_display(buf, ws * present_w * 4, x, info.y, info.height) > 0) {
            composed_wide = true;
            s = ws;
            cw = present_w * ws;
            ch = info.height * ws;
        } else {
            fell_back = true;
            // The record was committed as wide before this outcome was known, so it is corrected
            // in place.
            if (entry) {
                entry->kind = PRESENT_KIND_CANONICAL;
                entry->fallback = 1;
            }
            res.kind = PRESENT_KIND_CANONICAL;
        }
    }
    if (!composed_wide) {
        if (d24) s = 1;
        if (s > 1 && uint64_t(s) * s * uint64_t(info.width) * uint64_t(info.height) > sdl_pixel_buf_capacity) s = 1;
        // s is replaced by the scale really composed, as the sizes and crop offsets below depend
        // on it.
        s = present_compose_canonical(&info, buf, sdl_pixel_buf_capacity, s);
        cw = info.width * s;
        ch = (d24 ? rows : info.height) * s;
    }
    int pillarbox = d24 || native43 || fell_back ? 1 : 0;
    int hand_w = cw, hand_h = ch;
    // The rows are packed within the same buffer. Going from the top down is essential, since each
    // row moves towards the start and must not land on one still to be read. Cutting a 320-wide
    // right half from a 640-wide frame moves row 1 from pixel 960 to pixel 320. memmove covers the
    // overlap inside a row.
    if (local_rect) {
        // A local rectangle is cut out of the composed frame.
        for (int r = 0; r < lh * s; ++r)
            std::memmove(buf + size_t(r) * size_t(lw * s), buf + size_t(ly * s + r) * size_t(cw) + size_t(lx * s),
                         size_t(lw * s) * 4);
        hand_w = lw * s;
        hand_h = lh * s;
    } else if (split >= 0 && crop_present_to_netplay_local_viewport(buf, &hand_w, ch)) {
        // Without the pillarbox the cropped view fills the full output width.
        pillarbox = 0;
    }
    const bool sw = !gl_live() && !vk_live();
    // Called even when smoothing isn't allowed for this frame, because passing 0 is what clears
    // the old history. The frame blend below stays off while smoothing is set, so a frame isn't
    // averaged twice.
    smooth_60_present(buf, hand_w, hand_h, sw && !d24 && !native43);
    if (present_frame_blend_enabled() && sw && !composed_wide && !d24 && s == 1 && !run_settings().video.smooth_60fps)
        present_frame_blend(buf, hand_w, hand_h);

    res.width = hand_w;
    res.height = hand_h;
    res.pillarbox = pillarbox;
    if (gl_live()) {
        gl_renderer_set_fmv_filter(run_settings().video.fmv_filter);
        gl_renderer_note_present_depth24(d24);
        res.presented =
            gl_renderer_present(buf, hand_w, hand_h, run_settings().video.antialiasing, pillarbox, 0) ? 1 : 0;
        if (res.presented) netplay_note_present();
    } else {
        // The software presenter notes the netplay present itself.
        res.presented = present_sw_composed(hand_w, hand_h, local_rect ? lh : rows, pillarbox, d24, info.x, info.y);
    }
    if (out) *out = res;
}

// Keeps the ring and blend buffers allocated and clears what makes their contents count. The
// colour table needs no reset, as it is checked on every composition that uses it.
extern "C" void present_compose_power_on_reset(void) {
    smooth_60_reset();
    s_pres_ring_total = 0;
    if (s_pres_ring) std::memset(s_pres_ring, 0, sizeof(PresentRingEntry) * PRESENT_RING_SIZE);
    s_blend.prev_w = s_blend.prev_h = 0;
    g_force_present_after_load = 0;
    g_disabled_frame_presented = 0;
}

