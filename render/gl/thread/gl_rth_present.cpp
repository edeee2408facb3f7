// Recorded presents: the emulation thread packs the present's arguments and
// the overlay images of the moment into one record; the render thread
// unpacks it and presents with those images instead of the live ones.
#include <cstring>

#include "render/gl/gl_host.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/host/host_osd.h"
#include "runtime/patches/widescreen/ws_tags.h"
#include "runtime/state/rewind.h"

namespace {

// Test hook: when set, take_images asks it for all four images by index instead of the live
// getters, and a false return drops that image.
bool (*s_image_source)(int, const uint32_t**, int*, int*) = nullptr;
int (*s_present_sink)(uint16_t, const int*, int) = nullptr;

// Header fields of the payload, little-endian 32-bit words.
enum : int { k_osd = 0, k_flags = 1, k_w = 2, k_h = 6, k_slide = 10, k_args = 11, k_count = 19 };
// The header is 20 words of 4 bytes, so 19 * 4 + 4 = 80 bytes, and pixel data starts right behind
// the count word. A new field must move k_count and k_rth_present_header together.
static_assert(k_count * 4 + 4 == k_rth_present_header);

// Borrowed pixel pointers, not copies; a null px[i] marks an absent image whatever its w and h
// hold.
struct Images {
    const uint32_t* px[4];
    int w[4], h[4];
};

// The four images in flag order; on the render thread inside a recorded
// present, the snapshot it carries.
Images take_images() {
    Images im = {};
    if (rt_on_render_thread() && g_rt_exec.overlays.active) {
        for (int i = 0; i < 4; ++i) {
            im.px[i] = g_rt_exec.overlays.image[i];
            im.w[i] = g_rt_exec.overlays.w[i];
            im.h[i] = g_rt_exec.overlays.h[i];
        }
        return im;
    }
    if (s_image_source) {
        for (int i = 0; i < 4; ++i)
            if (!s_image_source(i, &im.px[i], &im.w[i], &im.h[i])) im.px[i] = nullptr;
        return im;
    }
    // A false return is turned into a null pointer, because the pointer is what rth_record_present
    // tests for presence.
    if (!host_osd_image(&im.px[0], &im.w[0], &im.h[0])) im.px[0] = nullptr;
    if (!host_osd_volume_image(&im.px[1], &im.w[1], &im.h[1])) im.px[1] = nullptr;
    if (!psx_rewind_overlay_image(&im.px[2], &im.w[2], &im.h[2])) im.px[2] = nullptr;
    if (!psx_host_menu_overlay_image(&im.px[3], &im.w[3], &im.h[3])) im.px[3] = nullptr;
    return im;
}

// memcpy keeps the access legal whatever the alignment of the payload, and get mirrors it.
void put(uint8_t* p, int field, uint32_t v) { std::memcpy(p + 4 * field, &v, 4); }
uint32_t get(const uint8_t* p, int field) {
    uint32_t v;
    std::memcpy(&v, p + 4 * field, 4);
    return v;
}

}  // namespace

// Returns 1 once the present is in the ring and 0 when nothing was recorded. The sizes are summed
// first because the whole record is reserved in one piece.
int rth_record_present(uint16_t opcode, int count, const int32_t* args) {
    // Missing arguments are recorded as a count of 0; the cleared header then makes every argument
    // word read as 0.
    if (count < 0 || !args) count = 0;
    if (count > k_rth_present_args) count = k_rth_present_args;
    const int osd = host_osd_needs_present() ? 1 : 0;
    const float slide = psx_rewind_slide();
    const Images im = take_images();
    uint32_t flags = 0;
    // Summed in 64 bits so that the limit check below sees an overflow instead of a wrapped value.
    // One 640x480 image gives 80 + 1,228,800 = 1,228,880 bytes.
    uint64_t bytes = k_rth_present_header;
    for (int i = 0; i < 4; ++i) {
        // An image is carried only when it exists and has an area.
        if (!im.px[i] || im.w[i] <= 0 || im.h[i] <= 0) continue;
        flags |= 1u << i;
        bytes += uint64_t(im.w[i]) * uint64_t(im.h[i]) * 4;
    }
    if (bytes > 0xFFFFFFFFull) return 0;
    uint8_t* p = rt_cmd_begin(opcode, 0, uint32_t(bytes));
    if (!p) return 0;
    // Ring memory is reused, so the header is cleared to keep old bytes out of skipped image sizes
    // and unused argument words.
    std::memset(p, 0, k_rth_present_header);
    put(p, k_osd, uint32_t(osd));
    put(p, k_flags, flags);
    uint8_t* px = p + k_rth_present_header;
    for (int i = 0; i < 4; ++i) {
        // Tests the same flags the size was summed from, so the bytes copied match the bytes
        // reserved.
        if (!(flags & (1u << i))) continue;
        put(p, k_w + i, uint32_t(im.w[i]));
        put(p, k_h + i, uint32_t(im.h[i]));
        const size_t n = size_t(im.w[i]) * size_t(im.h[i]) * 4;
        std::memcpy(px, im.px[i], n);
        px += n;
    }
    uint32_t s;
    std::memcpy(&s, &slide, 4);
    put(p, k_slide, s);
    for (int i = 0; i < count; ++i) put(p, k_args + i, uint32_t(args[i]));
    put(p, k_count, uint32_t(count));
    rt_cmd_commit();
    // Reached only after the commit; a present that returned 0 above is not reported as done.
    host_osd_present_done();
    psx_ws_dbg_gate_frame_snapshot();
    g_rth_presents.fetch_add(1);
    return 1;
}

// Walks the images in the order rth_record_present wrote them. The pixels are not copied: the
// overlay pointers lead into the payload, so they hold only as long as the record does.
void rth_overlays_from_payload(const void* payload) {
    const auto* p = static_cast<const uint8_t*>(payload);
    g_rt_exec.overlays = {};
    g_rt_exec.overlays.active = 1;
    g_rt_exec.overlays.osd_present = get(p, k_osd) != 0;
    const uint32_t slide = get(p, k_slide);
    std::memcpy(&g_rt_exec.overlays.slide, &slide, 4);
    const uint32_t flags = get(p, k_flags);
    const uint8_t* px = p + k_rth_present_header;
    for (int i = 0; i < 4; ++i) {
        if (!(flags & (1u << i))) continue;
        g_rt_exec.overlays.w[i] = int(get(p, k_w + i));
        g_rt_exec.overlays.h[i] = int(get(p, k_h + i));
        g_rt_exec.overlays.image[i] = reinterpret_cast<const uint32_t*>(px);
        // Absent images take no room. With flags 5 and a 10x10 image 0, image 2 starts 400 bytes
        // after the header.
        px += size_t(g_rt_exec.overlays.w[i]) * size_t(g_rt_exec.overlays.h[i]) * 4;
    }
}

int rth_present_payload(uint16_t opcode, const void* payload) {
    const auto* p = static_cast<const uint8_t*>(payload);
    rth_overlays_from_payload(payload);
    int a[k_rth_present_args];
    // Every argument word is read, recorded or not; the GL calls below take a fixed number of them
    // and only the sink is given the count.
    for (int i = 0; i < k_rth_present_args; ++i) a[i] = int(get(p, k_args + i));
    int r;
    if (s_present_sink)
        r = s_present_sink(opcode, a, int(get(p, k_count)));
    else if (opcode == RT_OP_PRESENT_VRAM)
        r = gl_renderer_present_vram(a[0], a[1], a[2], a[3], a[4], a[5]);
    else
        r = gl_renderer_present_wide_fbo(a[0], a[1], a[2], a[3]);
    // The images live in the record, which is gone after this.
    g_rt_exec.overlays = {};
    return r;
}

void rth_overlay_source_for_test(bool (*source)(int, const uint32_t**, int*, int*)) { s_image_source = source; }
void rth_present_sink_for_test(int (*sink)(uint16_t, const int*, int)) { s_present_sink = sink; }

bool rth_osd_needs_present(void) {
    // Answers with the value captured at recording time, since rth_record_present calls
    // host_osd_present_done right after its commit and the live answer may have changed by now.
    if (rt_on_render_thread() && g_rt_exec.overlays.active) return g_rt_exec.overlays.osd_present != 0;
    return host_osd_needs_present();
}
