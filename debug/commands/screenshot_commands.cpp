// Screenshot and display ring commands: images of what the console shows,
// written through the one PNG writer into new files in the working folder
// (never over an existing file), and the frame recorder's display ring.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <cstdlib>
#include <cstring>

#include "debug/commands/host_video_handlers.h"
#include "debug/commands/host_video_text.h"
#include "debug/recorders/recorders.h"
#include "debug/recorders/wide_png.h"
#include "debug/server/debug_host.h"
#include "debug/server/debug_server_core.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/present/gl_hold.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/host_osd.h"
#include "runtime/host/png_writer.h"
#include "runtime/patches/widescreen.h"

using debug_cmd::output_path;
using debug_cmd::path_allowed;
using debug_cmd::send_error;

namespace {

constexpr size_t k_path = 512;
constexpr int k_max_w = 640;
constexpr int k_max_h = 512;
constexpr int k_vram_words = 1024 * 512;
// A count of pixels, not bytes: at four bytes a pixel the buffer in handle_wide_full takes 16 MiB.
constexpr int k_wide_full_pixels = 4194304;
// Also pixels: the floor makes a 256 MiB buffer. The ceiling is 2^28 - 1, so its byte size stays
// just under 1 GiB and the count still fits the int that gr_wide_dump_full is given.
constexpr int64_t k_wide_hires_floor = 67108864;
constexpr int64_t k_wide_hires_ceiling = 268435455;

// A buffer freed on every path out of a handler.
struct Buffer {
    // The memory starts zeroed. A size of 0 leaves p null, which callers can't tell from a failed
    // allocation, so they test p before using it.
    explicit Buffer(size_t bytes) : p(bytes ? std::calloc(1, bytes) : nullptr) {}
    ~Buffer() { std::free(p); }
    // Copying is off because two owners would free the same block.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    template <typename T>
    T* as() const {
        // A plain cast: the type and the number of elements that fit are up to the caller, who
        // sized the buffer in bytes.
        return static_cast<T*>(p);
    }
    void* p;
};

bool display_off(const GpuDisplayInfo& d) { return d.disabled || d.width <= 0 || d.height <= 0; }

// The CPU copy of VRAM brought up to date from the renderers.
void sync_cpu_vram() {
    // Both renderers are asked, without looking at which backend is in use.
    gl_renderer_sync_cpu();
    vk_renderer_sync_cpu();
}

// Writes rows of RGB into a new file: null on success, else the error text.
const char* write_png(const char* path, const uint8_t* rgb, int w, int h, const char* write_failed) {
    FILE* f = debug_dump_open(path);
    if (!f) return debug_dump_open_error("cannot open file");
    // The close result counts as much as the encoder's: buffered bytes may reach the disk only in
    // fclose, so a full disk can show up there first. The file is closed before the test so that
    // both outcomes release it.
    const int ok = png_write_rgb(f, rgb, w, h);
    const int closed = std::fclose(f);
    if (ok && closed == 0) return nullptr;
    std::remove(path);  // never leave half a picture behind
    return write_failed;
}

// Takes 0xAARRGGBB words and drops the alpha: 0xFF102030 becomes the bytes 10 20 30. The output
// needs count * 3 bytes and has no row padding, so source rows must be packed too.
void argb_to_rgb(const uint32_t* px, size_t count, uint8_t* rgb) {
    for (size_t i = 0; i < count; ++i) {
        rgb[i * 3 + 0] = uint8_t(px[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(px[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(px[i]);
    }
}

// Path escaped for a reply.
struct ReplyPath {
    explicit ReplyPath(const char* path) { debug_json_escape(path, text, sizeof text); }
    char text[k_path * 6];
};

void send_path_size(int id, const char* path, int w, int h) {
    const ReplyPath p(path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%d,\"height\":%d}", id, p.text, w, h);
}

// Pixels of a display read with `pixel` into an RGB buffer, then the file.
template <typename Pixel>
void shoot_display(int id, const char* path, int w, int h, Pixel pixel, const char** error) {
    // The casts come before the multiplication so it is done in size_t. A width or height of 0
    // gives a null buffer and so ends as "alloc failed".
    Buffer rgb(size_t(w) * size_t(h) * 3);
    if (!rgb.p) {
        *error = "alloc failed";
        return;
    }
    // o moves on three bytes per pixel through the whole picture, row after row, which gives the
    // packed layout write_png is handed. The callback must fill o[0] to o[2].
    uint8_t* o = rgb.as<uint8_t>();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, o += 3) pixel(x, y, o);
    *error = write_png(path, rgb.as<uint8_t>(), w, h, "png encode failed");
    (void)id;
}

// The display ring slot of the request's frame: null with the error sent.
const DebugDispSlot* ring_slot(int id, const char* line, char* path, size_t size) {
    // The render thread is synced before the ring is looked at, and handle_display_ring_stats does
    // the same.
    gl_renderer_render_thread_sync("display_ring");
    const int32_t frame = json_get_int(line, "frame", -1);
    // The comma sends the error and then yields null, so a caller that gets null just returns; a
    // second send would answer the request twice.
    if (frame < 0) return send_error(id, "missing frame"), nullptr;
    if (!json_get_str(line, "path", path, size)) return send_error(id, "missing path"), nullptr;
    if (!path_allowed(id, path)) return nullptr;
    if (!debug_disp_ring_started()) return send_error(id, "display ring not started"), nullptr;
    // Frames that differ by a multiple of DEBUG_DISP_RING share a slot, so the slot found may hold
    // another frame. Comparing slot.frame with the request catches that and reports the frame as
    // gone instead of showing the wrong picture.
    const DebugDispSlot& slot = debug_disp_ring()[uint32_t(frame) % DEBUG_DISP_RING];
    if (!slot.valid || slot.frame != uint32_t(frame) || !slot.rows)
        return send_error(id, "frame not in display ring"), nullptr;
    // Points into the ring itself, not at a copy.
    return &slot;
}

}  // namespace

extern "C" void handle_screenshot_file(int id, const char* line) {
    char path[k_path];
    if (!output_path(id, line, "psx_screenshot.png", path, sizeof path)) return;
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    if (display_off(d)) return send_error(id, "display disabled");
    if (!d.is_24bit) sync_cpu_vram();
    // A larger display is cropped, not scaled: the loop starts at 0,0, so a width of 700 keeps the
    // leftmost 640 columns.
    const int w = d.width < k_max_w ? d.width : k_max_w;
    const int h = d.height < k_max_h ? d.height : k_max_h;
    const char* error = nullptr;
    // The lambda may hold d by reference because shoot_display calls it before returning. error
    // stays null when the file was written.
    shoot_display(id, path, w, h, [&d](int x, int y, uint8_t* o) { gpu_display_pixel_rgb(&d, x, y, o, o + 1, o + 2); },
                  &error);
    if (error) return send_error(id, error);
    send_path_size(id, path, w, h);
}

extern "C" void handle_screenshot_hires(int id, const char* line) {
    char path[k_path];
    if (!output_path(id, line, "psx_screenshot_hires.png", path, sizeof path)) return;
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    if (display_off(d)) return send_error(id, "display disabled");
    if (d.is_24bit) return send_error(id, "24bpp scanout (unsupported)");
    // Anything below 2, including 0 or a negative value, counts as native size, so the products
    // below stay positive.
    int s = gr_scale();
    if (s < 2) s = 1;
    const int w = d.width < k_max_w ? d.width : k_max_w;
    const int h = d.height < k_max_h ? d.height : k_max_h;
    // With a scale of 4, a 320x240 display gives 1280x960. The crop to 640x512 is applied before
    // scaling.
    const int sw = s * w, sh = s * h;
    Buffer px(size_t(sw) * size_t(sh) * 4);
    if (!px.p) return send_error(id, "alloc failed");
    uint32_t* buf = px.as<uint32_t>();
    bool done = false;
    // Three sources are tried in turn: the GL readback, the general high-resolution render, then
    // the native-size picture. The readback counts only if it returns exactly the expected size,
    // since the conversion below assumes rows of sw pixels.
    if (gr_backend() == 1 && s > 1) {
        int ow = 0, oh = 0;
        done = gl_renderer_read_display_hires(d.x, d.y, w, h, buf, sw * sh, &ow, &oh) >= 1 && ow == sw && oh == sh;
    }
    const size_t capacity = size_t(sw) * size_t(sh);
    // A count short of the whole picture is treated as failure, so a partly filled buffer isn't
    // written out. The pitch is in bytes, hence sw * 4.
    if (!done) done = gr_render_display_hires(buf, capacity, sw * 4, d.x, d.y, w, h) >= sw * sh;
    int out_w = sw, out_h = sh;
    if (!done) {
        // Reuses the same buffer, which is large enough because s is at least 1. The pitch drops
        // to w * 4 so that the rows are packed at the smaller width.
        if (gr_render_display(buf, capacity, w * 4, d.x, d.y, w, h) < w * h)
            return send_error(id, "no display surface");
        // The reply must give the scale of the picture actually written, not the one asked of the
        // renderer.
        s = 1;
        out_w = w;
        out_h = h;
    }
    Buffer rgb(size_t(out_w) * size_t(out_h) * 3);
    if (!rgb.p) return send_error(id, "alloc failed");
    argb_to_rgb(buf, size_t(out_w) * size_t(out_h), rgb.as<uint8_t>());
    if (const char* error = write_png(path, rgb.as<uint8_t>(), out_w, out_h, "png encode failed"))
        return send_error(id, error);
    const ReplyPath p(path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%d,\"height\":%d,\"scale\":%d}", id,
                          p.text, out_w, out_h, s);
}

namespace {

// Whether a burst shot to `path` would meet pictures of an earlier one
// ("path_NN_..."): the presenter never replaces them, so it would write none.
bool burst_names_taken(const char* path) {
    namespace fs = std::filesystem;
    // For "shots/a.png" the folder is "shots" and the prefix "a.png_", so "a.png_07_x" counts as
    // taken. "a.png_7_x" does not, as two digits are required.
    const fs::path p(path);
    const std::string stem = p.filename().string() + "_";
    std::error_code ec;
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    // Errors go to ec instead of being thrown by the iterator. A folder that can't be opened or
    // read on ends the scan with the answer false.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length test comes first: it guarantees that the three characters after the prefix
        // exist before they are indexed, and asks for at least one more behind them.
        if (name.size() > stem.size() + 3 && name.compare(0, stem.size(), stem) == 0 &&
            name[stem.size()] >= '0' && name[stem.size()] <= '9' && name[stem.size() + 1] >= '0' &&
            name[stem.size() + 1] <= '9' && name[stem.size() + 2] == '_')
            return true;
    }
    return false;
}

}  // namespace

extern "C" void handle_present_shot(int id, const char* line) {
    char path[k_path];
    if (!output_path(id, line, "psx_present_shot.png", path, sizeof path)) return;
    // The presenter writes long after this reply: a name taken now is refused
    // now, not reported as an unexplained failed write later.
    struct stat st {};
    // lstat looks at the name itself and doesn't follow links, so a symbolic link whose target is
    // missing also counts as taken.
    if (lstat(path, &st) == 0) return send_error(id, k_dump_exists);
    if (gl_present_shot_burst() > 0 && burst_names_taken(path))
        return send_error(id, "burst pictures of that name exist (dumps never replace a file)");
    // Read before the request is made, so the reply carries the number from before this shot. A
    // client can compare it with what handle_present_shot_seq returns later.
    const uint64_t seq = debug_host()->present_shot_seq();
    if (!debug_host()->present_shot_request(path))
        return send_error(id, "present_shot unavailable (headless, or the Vulkan backend which has no present readback)");
    const ReplyPath p(path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"staged\":true,\"seq\":%llu}", id, p.text,
                          (unsigned long long)seq);
}

extern "C" void handle_present_shot_seq(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"seq\":%llu,\"wrote\":%d}", id,
                          (unsigned long long)debug_host()->present_shot_seq(), debug_host()->present_shot_ok());
}

extern "C" void handle_host_osd_shot(int id, const char* line) {
    char path[k_path];
    // Unlike the handlers that go through output_path, this one has no default name: the path is
    // required.
    if (!json_get_str(line, "path", path, sizeof path)) return send_error(id, "need path");
    if (!path_allowed(id, path)) return;
    const uint32_t* px = nullptr;
    int w = 0, h = 0;
    if (!host_osd_image(&px, &w, &h) || !px || w <= 0 || h <= 0) return send_error(id, "no host OSD text image");
    Buffer rgb(size_t(w) * size_t(h) * 3);
    if (!rgb.p) return send_error(id, "alloc failed");
    argb_to_rgb(px, size_t(w) * size_t(h), rgb.as<uint8_t>());
    const char* error = write_png(path, rgb.as<uint8_t>(), w, h, "png write failed");
    // A failed open is reported in the same words as a failed write; other texts, such as one from
    // debug_dump_open_error, pass through unchanged.
    if (error) return send_error(id, std::strcmp(error, "cannot open file") == 0 ? "png write failed" : error);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"width\":%d,\"height\":%d}", id, w, h);
}

extern "C" void handle_display_ring_get(int id, const char* line) {
    char path[k_path];
    const DebugDispSlot* slot = ring_slot(id, line, path, sizeof path);
    if (!slot) return;
    GpuDisplayInfo d{};
    // The display settings stored with the frame are used, not the current ones, so that size and
    // position match the recorded VRAM.
    std::memcpy(&d, slot->info, sizeof d);
    const int w = d.width < k_max_w ? d.width : k_max_w;
    const int h = d.height < k_max_h ? d.height : k_max_h;
    Buffer vram(size_t(k_vram_words) * sizeof(uint16_t));
    if (!vram.p) return send_error(id, "alloc failed");
    const uint16_t* px = vram.as<uint16_t>();
    // Fills the buffer that px already points to. This has to happen before shoot_display, whose
    // callback reads the pixels through px.
    debug_disp_slot_vram(slot, vram.as<uint16_t>());
    const char* error = nullptr;
    shoot_display(
        id, path, w, h, [px, &d](int x, int y, uint8_t* o) { gpu_display_pixel_rgb_in(px, &d, x, y, o, o + 1, o + 2); },
        &error);
    if (error) return send_error(id, error);
    const ReplyPath p(path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%u,\"path\":\"%s\",\"width\":%d,\"height\":%d,"
                          "\"depth24\":%d}",
                          id, slot->frame, p.text, w, h, d.is_24bit ? 1 : 0);
}

// Writes the recorded VRAM raw, with no header: 1024 x 512 words of two bytes, 1048576 bytes in
// all.
extern "C" void handle_display_ring_aux(int id, const char* line) {
    char path[k_path];
    const DebugDispSlot* slot = ring_slot(id, line, path, sizeof path);
    if (!slot) return;
    Buffer vram(size_t(k_vram_words) * sizeof(uint16_t));
    if (!vram.p) return send_error(id, "alloc failed");
    debug_disp_slot_vram(slot, vram.as<uint16_t>());
    FILE* f = debug_dump_open(path);
    if (!f) return send_error(id, debug_dump_open_error("cannot open file"));
    uint8_t row[2048];
    size_t words = 0;
    for (int y = 0; y < 512; ++y) {
        // This line hides the request text of the same name, which ring_slot has already finished
        // reading.
        const uint16_t* line = vram.as<uint16_t>() + size_t(y) * 1024;
        for (int x = 0; x < 1024; ++x) {
            const uint16_t v = line[x];
            // Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
            row[x * 2] = uint8_t(v);
            row[x * 2 + 1] = uint8_t(v >> 8);
        }
        if (std::fwrite(row, 1, sizeof row, f) != sizeof row) break;
        words += 1024;
    }
    // A failed close resets the count, so the single test below covers short writes and close
    // errors alike.
    if (std::fclose(f) != 0) words = 0;
    if (words != size_t(k_vram_words)) return send_error(id, "write failed");
    const ReplyPath p(path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%u,\"path\":\"%s\",\"vram_words\":%d}", id, slot->frame,
                          p.text, k_vram_words);
}

extern "C" void handle_display_ring_stats(int id, const char*) {
    gl_renderer_render_thread_sync("display_ring");
    const DebugDispSlot* ring = debug_disp_ring();
    int valid = 0;
    uint32_t lo = 0, hi = 0;
    for (uint32_t i = 0; i < DEBUG_DISP_RING; ++i) {
        if (!ring[i].valid) continue;
        // The first valid slot sets both ends, because the starting 0 would otherwise win as the
        // minimum. Frames 7, 5, 9 give 5 and 9; an empty ring reports 0 for both.
        if (!valid || ring[i].frame < lo) lo = ring[i].frame;
        if (!valid || ring[i].frame > hi) hi = ring[i].frame;
        ++valid;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"capacity\":%d,\"valid\":%d,\"oldest_frame\":%u,\"newest_frame\":%u}",
                          id, int(DEBUG_DISP_RING), valid, lo, hi);
}

extern "C" void handle_dump_buffer(int id, const char* line) {
    char path[k_path];
    if (!output_path(id, line, "psx_buffer.png", path, sizeof path)) return;
    sync_cpu_vram();
    const int32_t y0 = json_get_int(line, "y", 0);
    // A made-up display, not the console's: a 512x240 window at the left edge of VRAM starting at
    // row y, with the remaining fields zero and so not 24-bit.
    GpuDisplayInfo d{};
    d.y = y0;
    d.width = 512;
    d.height = 240;
    const char* error = nullptr;
    shoot_display(id, path, 512, 240, [&d](int x, int y, uint8_t* o) { gpu_display_pixel_rgb(&d, x, y, o, o + 1, o + 2); },
                  &error);
    if (error) return send_error(id, error);
    const ReplyPath p(path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"y\":%d}", id, p.text, y0);
}

extern "C" void handle_wide_full(int id, const char* line) {
    char path[k_path];
    if (!output_path(id, line, "psx_wide_full.png", path, sizeof path)) return;
    gl_renderer_sync_cpu();
    const int32_t base_x = json_get_int(line, "base_x", 0);
    const bool alpha = json_get_int(line, "alpha", 0) != 0;
    Buffer px(size_t(k_wide_full_pixels) * 4);
    if (!px.p) return send_error(id, "alloc failed");
    int w = 0, h = 0;
    // The reported size is checked against the buffer before it is used for reading, and
    // multiplied in 64 bits so that the product can't overflow an int.
    if (gr_wide_dump_full(px.as<uint32_t>(), k_wide_full_pixels, &w, &h, base_x) <= 0 || w <= 0 || h <= 0 ||
        int64_t(w) * h > k_wide_full_pixels)
        return send_error(id, "no wide surface (SW backend? native-wide engaged?)");
    Buffer rgb(size_t(w) * size_t(h) * 3);
    if (!rgb.p) return send_error(id, "alloc failed");
    const uint32_t* in = px.as<uint32_t>();
    uint8_t* o = rgb.as<uint8_t>();
    if (alpha) {
        // Shows the alpha byte as grey: an alpha of 0x80 becomes 80 80 80.
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i) o[i * 3] = o[i * 3 + 1] = o[i * 3 + 2] = uint8_t(in[i] >> 24);
    } else {
        argb_to_rgb(in, size_t(w) * size_t(h), o);
    }
    if (const char* error = write_png(path, o, w, h, "png encode failed")) return send_error(id, error);
    send_path_size(id, path, w, h);
}

extern "C" void handle_screenshot_wide_hires(int id, const char* line) {
    char path[k_path];
    if (!output_path(id, line, "psx_screenshot_wide_hires.png", path, sizeof path)) return;
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    // The width isn't tested because the picture's width comes from the wide surface, not from the
    // display.
    if (d.disabled || d.height <= 0) return send_error(id, "display disabled");
    int s = gr_scale();
    if (s < 1) s = 1;
    const int32_t base_x = json_get_int(line, "base_x", d.x);
    // The budget is what was allocated: a budget out of range still gets the
    // floor's buffer, and the dump is told that size, not the budget.
    const int64_t budget = int64_t(s) * s * int64_t(ws_nw_present_width()) * (int64_t(d.y) + d.height);
    // The budget counts rows from the top of the surface to the display's bottom edge. Scale 16,
    // width 853 and 512 rows make 111804416 pixels, which is used as it is; scale 4, width 428 and
    // 240 rows make 1643520, so the floor applies.
    const int64_t capacity = budget >= k_wide_hires_floor + 1 && budget <= k_wide_hires_ceiling ? budget
                                                                                                 : k_wide_hires_floor;
    Buffer px(size_t(capacity) * 4);
    if (!px.p) return send_error(id, "alloc failed");
    int W = 0, H = 0;
    if (gr_wide_dump_full(px.as<uint32_t>(), int(capacity), &W, &H, base_x) <= 0 || W <= 0 || H <= 0 ||
        int64_t(W) * H > capacity)
        return send_error(id, "no wide surface (native-wide not engaged?)");
    // The dump covers the surface from its first row, so the display's band starts at the scaled
    // y. With scale 2, y 16, height 240 and H 500, top is 32 and the height is cut from 480 to
    // 468. A top at or past H leaves nothing and is refused.
    int64_t top = int64_t(s) * d.y;
    if (top < 0) top = 0;
    int64_t height = int64_t(s) * d.height;
    if (top + height > H) height = H - top;
    if (height <= 0) return send_error(id, "display band outside the surface");
    Buffer rgb(size_t(W) * size_t(height) * 3);
    if (!rgb.p) return send_error(id, "alloc failed");
    // Skips top whole rows of W pixels; the band keeps the surface's full width.
    argb_to_rgb(px.as<uint32_t>() + size_t(top) * size_t(W), size_t(W) * size_t(height), rgb.as<uint8_t>());
    if (const char* error = write_png(path, rgb.as<uint8_t>(), W, int(height), "png encode failed"))
        return send_error(id, error);
    const ReplyPath p(path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%d,\"height\":%d,\"scale\":%d}", id,
                          p.text, W, int(height), s);
}

extern "C" void handle_wide_shot(int id, const char* line) {
    char path[k_path];
    if (!output_path(id, line, "psx_wide.png", path, sizeof path)) return;
    // Named here so the refusal comes before the picture is made; the writer
    // opens the file new-only all the same.
    struct stat st {};
    if (lstat(path, &st) == 0) return send_error(id, k_dump_exists);
    int w = 0, h = 0;
    if (const char* error = write_wide_png(path, &w, &h)) return send_error(id, error);
    send_path_size(id, path, w, h);
}

// Takes the wide picture when the renderer supports it and there is extra width, otherwise the
// plain display. The default file name changes with the choice: psx_wide.png or
// psx_screenshot.png.
extern "C" void handle_screenshot(int id, const char* line) {
    if (gr_wide_supported() && ws_nw_extra() > 0) return handle_wide_shot(id, line);
    handle_screenshot_file(id, line);
}
