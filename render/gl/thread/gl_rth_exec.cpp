// The render thread's executor: each recorded operation runs through the
// OpenGL table itself, with the arguments in the order they were recorded;
// the records of renderer entry points, presents and frame marks are handled
// here, with the per-frame cost measurement.
#include <cstring>

#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_state.h"
#include "render/effects/framegen/fg_tick.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_textured.h"
#include "render/gl/gl_diag.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/present/gl_interp.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/scale/gl_dynres.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/host/env.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_tags.h"

namespace {

// Reads the payload's 32-bit fields in order.
struct Fields {
    const uint8_t* p;
    uint32_t left;
    // Reading past the end gives 0 and moves nothing, so a record shorter than its operation
    // expects supplies zeros instead of bytes of the next record. With 6 bytes, the first call
    // takes 4 and the second finds 2 left and returns 0. The copy through memcpy puts no alignment
    // demand on the payload.
    uint32_t u() {
        uint32_t v = 0;
        if (left >= 4) {
            std::memcpy(&v, p, 4);
            p += 4;
            left -= 4;
        }
        return v;
    }
    int i() { return int(u()); }
    // A 16-bit value still takes a whole 32-bit field; the upper half is discarded.
    uint16_t c() { return uint16_t(u()); }
    // The field holds the float's bit pattern, so it is copied bit for bit, not converted from an
    // integer.
    float f() {
        const uint32_t w = u();
        float v;
        std::memcpy(&v, &w, 4);
        return v;
    }
};

}  // namespace

// C++ leaves the evaluation order of call arguments open, so two reads of `a` inside one call
// could swap fields. Each case therefore reads into named locals or an array first and leaves at
// most the last field to be read in the call itself. Keep to that when adding an operation. Table
// entries tested for null are optional, and their record then has no effect; the others are called
// untested and must be filled in.
void rth_apply(const GpuBackend& b, const RtRecordHeader* h, const uint8_t* payload) {
    Fields a{payload, h->payload};
    switch (h->opcode) {
        case RT_OP_SET_SEMI_TRANSPARENCY: {
            const int e = a.i();
            b.set_semi_transparency(e, a.i());
            break;
        }
        case RT_OP_SET_MASK_BITS: {
            const int s = a.i();
            b.set_mask_bits(s, a.i());
            break;
        }
        case RT_OP_SET_TEXTURE_WINDOW: b.set_texture_window(a.u()); break;
        case RT_OP_SET_COLOR_MODULATION: {
            const int r = a.i(), g = a.i(), bl = a.i();
            b.set_color_modulation(r, g, bl, a.i());
            break;
        }
        case RT_OP_SET_PRECISE_TRIANGLE: {
            const int v = a.i();
            // Declarators separated by commas are initialised left to right, so this line reads
            // the fields in recorded order.
            const int32_t x0 = a.i(), y0 = a.i(), x1 = a.i(), y1 = a.i(), x2 = a.i(), y2 = a.i();
            if (b.set_precise_triangle) b.set_precise_triangle(v, x0, y0, x1, y1, x2, y2);
            break;
        }
        case RT_OP_SET_PERSPECTIVE_TRIANGLE:
        case RT_OP_SET_DEPTH_TRIANGLE: {
            const int v = a.i();
            const float w0 = a.f(), w1 = a.f(), w2 = a.f();
            if (h->opcode == RT_OP_SET_DEPTH_TRIANGLE) {
                if (b.set_depth_triangle) b.set_depth_triangle(v, w0, w1, w2);
            } else if (b.set_perspective_triangle) {
                b.set_perspective_triangle(v, w0, w1, w2);
            }
            break;
        }
        case RT_OP_FILL_RECT:
        case RT_OP_DRAW_FLAT_RECT: {
            const int x = a.i(), y = a.i(), w = a.i(), hh = a.i();
            const uint16_t c = a.c();
            if (h->opcode == RT_OP_FILL_RECT)
                b.fill_rect(x, y, w, hh, c);
            else
                b.draw_flat_rect(x, y, w, hh, c);
            break;
        }
        case RT_OP_COPY_RECT: {
            const int sx = a.i(), sy = a.i(), dx = a.i(), dy = a.i(), w = a.i();
            b.copy_rect(sx, sy, dx, dy, w, a.i());
            break;
        }
        case RT_OP_DRAW_FLAT_TRIANGLE: {
            const int x0 = a.i(), y0 = a.i(), x1 = a.i(), y1 = a.i(), x2 = a.i(), y2 = a.i();
            b.draw_flat_triangle(x0, y0, x1, y1, x2, y2, a.c());
            break;
        }
        case RT_OP_DRAW_GOURAUD_TRIANGLE: {
            const int x0 = a.i(), y0 = a.i();
            const uint16_t c0 = a.c();
            const int x1 = a.i(), y1 = a.i();
            const uint16_t c1 = a.c();
            const int x2 = a.i(), y2 = a.i();
            b.draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, a.c());
            break;
        }
        case RT_OP_DRAW_TEXTURED_TRIANGLE: {
            int v[15];
            for (int& x : v) x = a.i();
            b.draw_textured_triangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                                     v[13], v[14]);
            break;
        }
        case RT_OP_DRAW_SHADED_TEXTURED_TRIANGLE: {
            // Kept as raw words because fields 4, 9 and 14 are passed on unsigned; `s` converts
            // the others to int.
            uint32_t v[19];
            for (uint32_t& x : v) x = a.u();
            auto s = [&](int k) { return int(v[k]); };
            b.draw_shaded_textured_triangle(s(0), s(1), s(2), s(3), v[4], s(5), s(6), s(7), s(8), v[9], s(10), s(11),
                                            s(12), s(13), v[14], s(15), s(16), s(17), s(18));
            break;
        }
        case RT_OP_DRAW_TEXTURED_RECT: {
            int v[9];
            for (int& x : v) x = a.i();
            b.draw_textured_rect(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
            break;
        }
        case RT_OP_DRAW_TEXTURED_RECT_SCALED: {
            int v[11];
            for (int& x : v) x = a.i();
            b.draw_textured_rect_scaled(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
            break;
        }
        case RT_OP_DRAW_LINE: {
            const int x0 = a.i(), y0 = a.i(), x1 = a.i(), y1 = a.i();
            b.draw_line(x0, y0, x1, y1, a.c());
            break;
        }
        case RT_OP_DRAW_SHADED_LINE: {
            const int x0 = a.i(), y0 = a.i();
            const uint16_t c0 = a.c();
            const int x1 = a.i(), y1 = a.i();
            b.draw_shaded_line(x0, y0, c0, x1, y1, a.c());
            break;
        }
        case RT_OP_VRAM_WRITE: {
            const int x = a.i(), y = a.i();
            b.vram_write(x, y, a.c());
            break;
        }
        case RT_OP_VRAM_TRANSFER_IN: {
            // Four fields of 4 bytes make up the 16 bytes skipped below. The pixels are passed as
            // a pointer into the record, without a copy here.
            const int x = a.i(), y = a.i(), w = a.i(), hh = a.i();
            // The pixels follow the four fields, 16-byte aligned in the ring.
            b.vram_transfer_in(x, y, w, hh, reinterpret_cast<const uint16_t*>(payload + 16));
            break;
        }
        case RT_OP_SET_DRAW_AREA: {
            const int x1 = a.i(), y1 = a.i(), x2 = a.i();
            b.set_draw_area(x1, y1, x2, a.i());
            break;
        }
        case RT_OP_SET_DRAW_OFFSET: {
            const int x = a.i();
            b.set_draw_offset(x, a.i());
            break;
        }
        case RT_OP_WIDE_CONFIGURE: {
            const int w = a.i();
            // When the entry is null the second field stays unread, which is harmless: the reader
            // lives for one record only.
            if (b.wide_configure) b.wide_configure(w, a.i());
            break;
        }
        case RT_OP_WIDE_SET_VIEW: {
            const int e = a.i(), sh = a.i(), l = a.i();
            if (b.wide_set_view) b.wide_set_view(e, sh, l, a.i());
            break;
        }
        case RT_OP_WIDE_SET_TARGET:
            if (b.wide_set_target) b.wide_set_target(a.i());
            break;
        case RT_OP_WIDE_DISABLE_TARGET:
            if (b.wide_disable_target) b.wide_disable_target();
            break;
        case RT_OP_WIDE_CLEAR:
        case RT_OP_WIDE_CLEAR_MARGINS: {
            // Both operations share the first four fields; only the margin variant reads a fifth.
            const int origin = a.i(), first = a.i(), count = a.i();
            const uint16_t c = a.c();
            if (h->opcode == RT_OP_WIDE_CLEAR) {
                if (b.wide_clear) b.wide_clear(origin, first, count, c);
            } else if (b.wide_clear_margins) {
                b.wide_clear_margins(origin, first, count, c, a.i());
            }
            break;
        }
        case RT_OP_WIDE_FEEDBACK_RECT: {
            int v[12];
            for (int& x : v) x = a.i();
            if (b.wide_feedback_rect)
                b.wide_feedback_rect(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
            break;
        }
        case RT_OP_SET_DITHER:
            if (b.set_dither) b.set_dither(a.i());
            break;
        case RT_OP_HD_TEXTURE_NOTE: {
            int v[7];
            for (int& x : v) x = a.i();
            rth_hd_texture_note(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
            break;
        }
        default:
            // The records of renderer entry points are the executor's own.
            break;
    }
}

RtExecState g_rt_exec;

namespace {

// The slot masks `& 7` below are written for this value; changing it means changing them too.
constexpr int k_gpu_slots = 8;
// One frame can use this many queries: the first from measure_open and one more after each pause,
// so three pauses fit.
constexpr int k_gpu_segments = 4;
const EnvFlag s_gpu_timer_env{"PSX_DYNRES_GPU_TIMER", ENV_UNLESS_0, 1};

// Frame-cost measurement, render thread only.
bool s_rthf_open = false, s_rthf_taint = false, s_rthf_paused = false;
// Readings taken when the measurement opens. Idle and swap time are running totals, so
// measure_close subtracts these to get the frame's own share; s_rthf_excl adds up the paused time.
uint64_t s_rthf_t0 = 0, s_rthf_idle0 = 0, s_rthf_swap0 = 0, s_rthf_excl = 0;
uint64_t s_rthf_pause_t0 = 0, s_rthf_pause_swap = 0;
int s_rthf_qok = -1;
GLuint s_rthf_q[k_gpu_slots * k_gpu_segments] = {};
int s_rthf_nseg[k_gpu_slots] = {};
uint64_t s_rthf_slot_cpu[k_gpu_slots] = {};
// Both count upwards without being wrapped to the slot count. Head minus tail is the number of
// closed frames still waiting for their GPU result, and it stays right when the 32-bit counters
// overflow, as does the masked slot.
uint32_t s_rthf_head = 0, s_rthf_tail = 0;
bool s_rthf_has_q = false;
// The drop rule: whether the previous present was dropped.
bool s_rth_prev_dropped = false;
int64_t (*s_frames_ahead)(void) = nullptr;

// Indexes into g_rthf_out; the order must match the one documented for
// gl_renderer_render_thread_costs, which copies the array out as it is.
enum { k_frames, k_cost, k_cpu, k_gpu, k_gpu_frames, k_dropped };
void out_add(int i, uint64_t v) { g_rthf_out[i].fetch_add(v); }

// The first sample is taken whole, as an average of 0 means none yet. After that a tenth of each
// new sample enters: 10 ms followed by 20 ms gives 11 ms.
void ema(double* e, double sec) { *e = *e > 0.0 ? 0.9 * *e + 0.1 * sec : sec; }

// Each slot owns a run of neighbouring queries: slot counter 9 maps to slot 1, so its segment 2 is
// entry 1 * 4 + 2 = 6.
GLuint query(uint32_t slot, int seg) { return s_rthf_q[(slot & 7) * k_gpu_segments + seg]; }

void decide_gpu_timer() {
    if (s_rthf_qok >= 0) return;
    // Set before the tests, so that a missing entry point or a switched-off timer is remembered
    // and not looked up again for each frame.
    s_rthf_qok = 0;
    if (!g_glGenQueries || !g_glBeginQuery || !g_glEndQuery || !g_glGetQueryObjectui64v) return;
    if (!s_gpu_timer_env.get()) return;
    g_glGenQueries(k_gpu_slots * k_gpu_segments, s_rthf_q);
    s_rthf_qok = 1;
}

void measure_open() {
    decide_gpu_timer();
    s_rthf_open = true;
    s_rthf_taint = s_rthf_paused = false;
    s_rthf_excl = 0;
    s_rthf_t0 = rt_now_ns();
    s_rthf_idle0 = rt_render_idle_ns();
    s_rthf_swap0 = g_rthf_swap_ns;
    // With eight frames pending, the head's slot is still the tail's, and starting a query there
    // would overwrite a result not yet read. Such a frame is measured on the CPU alone.
    s_rthf_has_q = s_rthf_qok == 1 && s_rthf_head - s_rthf_tail < k_gpu_slots;
    if (!s_rthf_has_q) return;
    s_rthf_nseg[s_rthf_head & 7] = 1;
    g_glBeginQuery(GL_TIME_ELAPSED, query(s_rthf_head, 0));
}

// Publishes finished GPU timings, oldest first, and stops at the first frame that is not ready, so
// frames leave in order.
void harvest() {
    while (s_rthf_tail != s_rthf_head) {
        const uint32_t slot = s_rthf_tail & 7;
        const int n = s_rthf_nseg[slot];
        GLuint64 ready = 0;
        // Asking for the result of an unfinished query would block the render thread, so
        // availability is checked first, on the segment that ended last.
        g_glGetQueryObjectui64v(query(slot, n - 1), GL_QUERY_RESULT_AVAILABLE, &ready);
        if (!ready) return;
        uint64_t gpu = 0;
        for (int k = 0; k < n; ++k) {
            GLuint64 ns = 0;
            g_glGetQueryObjectui64v(query(slot, k), GL_QUERY_RESULT, &ns);
            gpu += ns;
        }
        const uint64_t cpu = s_rthf_slot_cpu[slot];
        out_add(k_cpu, cpu);
        out_add(k_gpu, gpu);
        out_add(k_gpu_frames, 1);
        // The slower side sets the cost: 6 ms on the CPU and 9 ms on the GPU count as 9 ms, not
        // 15.
        out_add(k_cost, cpu > gpu ? cpu : gpu);
        out_add(k_frames, 1);
        ema(&g_fg.real_cost.cpu_ema, double(cpu) / 1e9);
        ema(&g_fg.real_cost.gpu_ema, double(gpu) / 1e9);
        ++s_rthf_tail;
    }
}

void measure_close() {
    // Must come first: resume does nothing once s_rthf_open is false, it restarts the query that
    // is ended below, and it may itself set the taint tested next.
    if (s_rthf_paused) rth_measure_resume();
    s_rthf_open = false;
    if (s_rthf_taint) {
        // Only one elapsed-time query can be active at a time, so even a discarded frame has to
        // end its own before the next one begins.
        if (s_rthf_has_q) g_glEndQuery(GL_TIME_ELAPSED);
        // Pending GPU-timed frames are abandoned with it.
        ++s_rthf_head;
        s_rthf_tail = s_rthf_head;
        s_rthf_has_q = false;
        out_add(k_dropped, 1);
        return;
    }
    const uint64_t now = rt_now_ns();
    // Time spent waiting for records or in the swap is not work. If 16 ms passed with 5 ms idle, 3
    // ms in the swap and 2 ms paused, the cost is 6 ms.
    const uint64_t waited = (rt_render_idle_ns() + g_rthf_swap_ns) - (s_rthf_idle0 + s_rthf_swap0);
    const int64_t cost = int64_t(now - s_rthf_t0) - int64_t(waited) - int64_t(s_rthf_excl);
    // The difference is taken signed and held at 0, since a negative value would turn into a huge
    // unsigned one.
    const uint64_t c = cost > 0 ? uint64_t(cost) : 0;
    if (s_rthf_has_q) {
        g_glEndQuery(GL_TIME_ELAPSED);
        // The CPU time waits in the slot until harvest publishes it together with the GPU time.
        // The branch below publishes at once, so a frame is counted in one place only.
        s_rthf_slot_cpu[s_rthf_head & 7] = c;
        ++s_rthf_head;
        s_rthf_has_q = false;
    } else {
        out_add(k_cpu, c);
        out_add(k_cost, c);
        out_add(k_frames, 1);
        ema(&g_fg.real_cost.cpu_ema, double(c) / 1e9);
    }
    // Runs after a frame without a query as well; otherwise a full set of slots would never be
    // emptied.
    if (s_rthf_qok == 1) harvest();
}

// `k` counts 32-bit fields, not bytes: field 48 starts at byte 192.
int32_t i32(const uint8_t* p, int k) {
    int32_t v;
    std::memcpy(&v, p + 4 * k, 4);
    return v;
}

// Under lag at most every second present is dropped.
void replay_present(const RtRecordHeader* h, const uint8_t* payload) {
    // Frame generation gets the present first. A negative answer, or a positive one that
    // fg_plan_present accepts, ends it here and clears the drop state; in the other cases the
    // present goes on to the drop rule.
    if (gl_renderer_frame_generation()) {
        const int flip = fg_capture_present(h->opcode, payload);
        if (flip < 0 || (flip > 0 && fg_plan_present(h, payload))) {
            s_rth_prev_dropped = false;
            return;
        }
    }
    const int64_t ahead = s_frames_ahead ? s_frames_ahead() : rt_frames_ahead();
    // Lag means two or more frames ahead. If it stays at 3 over four presents, the first and third
    // are dropped and the second and fourth shown, so the picture keeps moving.
    if (ahead >= 2 && !s_rth_prev_dropped) {
        g_rth_presents_stale.fetch_add(1);
        s_rth_prev_dropped = true;
        return;
    }
    s_rth_prev_dropped = false;
    rth_present_payload(h->opcode, payload);
}

void run(const RtRecordHeader* h, const uint8_t* p) {
    switch (h->opcode) {
        case RT_OP_PROJECTED_TRIANGLE: {
            // 24 doubles take 192 bytes and the six integers after them 24, together 216. A
            // shorter record is skipped whole.
            if (h->payload < 216) return;
            double tri[24];
            std::memcpy(tri, p, sizeof tri);
            gl_renderer_draw_projected_triangle(tri, i32(p, 48), i32(p, 49), i32(p, 50), i32(p, 51), i32(p, 52),
                                                i32(p, 53));
            return;
        }
        case RT_OP_WIDE_TRIANGLE_RECOVERY: gl_renderer_note_wide_triangle_recovery(i32(p, 0)); return;
        case RT_OP_INTERPOLATION_SUSPENDED: gl_renderer_set_interpolation_suspended(i32(p, 0)); return;
        case RT_OP_PRESENT_VRAM:
        case RT_OP_PRESENT_WIDE:
            // A record too short for the fixed header is ignored, without counting as stale or
            // changing the drop state.
            if (h->payload >= k_rth_present_header) replay_present(h, p);
            return;
        case RT_OP_COMPOSITE_MODE:
            // These values hold until the next such record, so later draws see the mode that was
            // recorded before them, through the rth_ws_ functions.
            g_rt_exec.flat_backdrop = i32(p, 0);
            g_rt_exec.viewport_w = i32(p, 1);
            g_rt_exec.full_composite = i32(p, 2);
            return;
        case RT_OP_FBO_PEEK: {
            uint64_t dst;
            // Bytes 16 to 23, after the four integers, hold a destination address. The pixels are
            // written straight there, so that memory must stay valid until this record has run.
            std::memcpy(&dst, p + 16, 8);
            gl_renderer_fbo_peek(i32(p, 0), i32(p, 1), i32(p, 2), i32(p, 3), reinterpret_cast<uint16_t*>(dst));
            return;
        }
        case RT_OP_DYNRES_STEP:
            // Field 0 is the argument of dyn_apply, fields 1 to 5 the recorded display values.
            // They are marked valid for the length of that call only.
            for (int i = 0; i < 5; ++i) g_gl_dynres.rth_disp[i] = i32(p, 1 + i);
            g_gl_dynres.rth_disp_valid = 1;
            dyn_apply(i32(p, 0));
            g_gl_dynres.rth_disp_valid = 0;
            return;
        case 35:
        // gl_rth_exec returns on a frame mark before it gets to run, so no work belongs here.
        case RT_OP_FRAME_MARK:
        case RT_OP_FG_SOURCE: return;  // 38 only feeds the capture
        default:
            // Names the OpenGL table directly, because the table in use while the render thread
            // runs is the recording one.
            if (h->opcode <= RT_OP_WIDE_FEEDBACK_RECT) rth_apply(*gl_direct_backend(), h, p);
            return;
    }
}

}  // namespace

// Decodes the tag, then either closes the measurement at a frame mark or runs the record. With the
// layout described at rth_prim_tag, a tag of 11 (binary 1011) gives prim 1, tagged 1 and backdrop
// class 2.
extern "C" void gl_rth_exec(void*, const RtRecordHeader* h, const uint8_t* payload) {
    g_rt_exec.prim = h->tag & RT_TAG_PRIM ? 1 : 0;
    g_rt_exec.tagged = h->tag & RT_TAG_TAGGED ? 1 : 0;
    g_rt_exec.backdrop = (h->tag >> RT_TAG_BACKDROP_SHIFT) & 3;
    if (h->opcode == RT_OP_FRAME_MARK) {
        // A frame with nothing but its mark opens no measurement.
        if (s_rthf_open) measure_close();
        return;
    }
    const bool fg = gl_renderer_frame_generation() != 0;
    // The first record after a mark opens the measurement, so the wait before it is not part of
    // the frame.
    if (!s_rthf_open && (g_rthf_want.load(std::memory_order_relaxed) || fg)) measure_open();
    // The capture is fed before the record runs, so for a present this call precedes
    // fg_capture_present in replay_present.
    if (fg) fg_capture_record(h, payload);
    run(h, payload);
    // Drawing done between records must not inherit this one's classification. The other two
    // fields keep their values until the next record sets them.
    g_rt_exec.prim = 0;
}

bool rth_prev_present_dropped(void) { return s_rth_prev_dropped; }

// Pauses do not nest: a second one has no effect, and a single resume ends it. s_rthf_has_q stays
// set although the query has ended, which tells resume to start another segment.
void rth_measure_pause(void) {
    if (!s_rthf_open || s_rthf_paused) return;
    if (s_rthf_has_q) g_glEndQuery(GL_TIME_ELAPSED);
    s_rthf_paused = true;
    s_rthf_pause_t0 = rt_now_ns();
    s_rthf_pause_swap = g_rthf_swap_ns;
}

void rth_measure_resume(void) {
    if (!s_rthf_open || !s_rthf_paused) return;
    s_rthf_paused = false;
    s_rthf_excl += rt_now_ns() - s_rthf_pause_t0;
    // Swap time inside the pause is already part of the excluded time. Putting the total back
    // stops it from being subtracted twice: a 4 ms pause holding a 3 ms swap takes off 4 ms, not
    // 7.
    g_rthf_swap_ns = s_rthf_pause_swap;
    if (!s_rthf_has_q) return;
    const uint32_t slot = s_rthf_head & 7;
    if (s_rthf_nseg[slot] >= k_gpu_segments) {
        // A fifth segment has no query: the frame cannot be measured. The
        // last query runs again so that the later end matches a begin.
        s_rthf_taint = true;
        g_glBeginQuery(GL_TIME_ELAPSED, query(slot, k_gpu_segments - 1));
        return;
    }
    // Uses the next free segment and then raises the count: the first resume begins segment 1 and
    // leaves 2, the number harvest will add up.
    g_glBeginQuery(GL_TIME_ELAPSED, query(slot, s_rthf_nseg[slot]++));
}

// Only sets the flag; the frame is discarded and counted as dropped when measure_close reaches it.
void rth_measure_taint(void) {
    if (s_rthf_open) s_rthf_taint = true;
}

// The query names are cleared without being deleted, and frames waiting for results are abandoned.
// An open measurement stays open and ends as a CPU-only one; the next measure_open decides on the
// timer again and creates new queries.
void rth_exec_forget_context(void) {
    s_rthf_qok = -1;
    std::memset(s_rthf_q, 0, sizeof s_rthf_q);
    s_rthf_head = s_rthf_tail = 0;
    s_rthf_has_q = false;
}

void rth_exec_power_on_reset(void) {
    // The state belongs to the render thread while it runs.
    if (g_rth_on.load()) return;
    g_rt_exec.prim = g_rt_exec.tagged = g_rt_exec.backdrop = 0;
    g_rt_exec.flat_backdrop = g_rt_exec.viewport_w = g_rt_exec.full_composite = 0;
    s_rthf_open = s_rthf_taint = s_rthf_paused = s_rthf_has_q = false;
    s_rthf_t0 = s_rthf_idle0 = s_rthf_swap0 = s_rthf_excl = s_rthf_pause_t0 = s_rthf_pause_swap = 0;
    // Query objects die with their context.
    s_rthf_qok = -1;
    std::memset(s_rthf_q, 0, sizeof s_rthf_q);
    std::memset(s_rthf_nseg, 0, sizeof s_rthf_nseg);
    std::memset(s_rthf_slot_cpu, 0, sizeof s_rthf_slot_cpu);
    s_rthf_head = s_rthf_tail = 0;
    // Without this, the first present after the reset could escape the drop rule because of one
    // dropped before it.
    s_rth_prev_dropped = false;
    g_fg.real_cost = {};
    for (auto& o : g_rthf_out) o.store(0);
}

// Null puts rt_frames_ahead back in use.
void rth_frames_ahead_for_test(int64_t (*ahead)(void)) { s_frames_ahead = ahead; }
int rth_gpu_timer_state(void) { return s_rthf_qok; }

// The render thread runs records behind the emulation thread, whose widescreen state may have
// moved on since. It therefore answers from the last composite mode record, as do the two
// functions below.
int rth_ws_flat_backdrop(void) {
    return rt_on_render_thread() ? g_rt_exec.flat_backdrop : (gpu_ws_nw_flat_backdrop_enabled() ? 1 : 0);
}
int rth_ws_viewport_width(void) {
    return rt_on_render_thread() ? g_rt_exec.viewport_w : gpu_ws_netplay_local_viewport_width();
}
int rth_ws_full_composite(void) {
    return rt_on_render_thread() ? g_rt_exec.full_composite : (gpu_ws_background_requires_full_composite() ? 1 : 0);
}
