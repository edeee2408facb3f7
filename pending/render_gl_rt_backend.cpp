// The render thread's recording backend and command executor are not built
// yet. Until they are, nothing is recorded: every slot of the table used
// while the render thread runs takes the GL context under its own name
// (for the rest of the guest frame) and draws directly, and the executor has
// no records of drawing to run.
#include "render/gl/gl_rth.h"
#include "render/gl/gl_state.h"

namespace {

template <typename Fn>
struct Take;

template <typename R, typename... A>
struct Take<R (*)(A...)> {
    template <R (*GpuBackend::*Slot)(A...), const char* Reason>
    static R call(A... a) {
        gl_rth_acquire(Reason);
        return (gl_direct_backend()->*Slot)(a...);
    }
};

#define RTB_SLOTS(X)                                                                                    \
    X(init) X(set_scale) X(scale) X(set_texture_filter) X(texture_filter) X(set_semi_transparency)      \
    X(set_mask_bits) X(set_texture_window) X(set_color_modulation) X(set_precise_triangle)              \
    X(set_perspective_triangle) X(set_dither) X(fill_rect) X(copy_rect) X(draw_flat_triangle)           \
    X(draw_gouraud_triangle) X(draw_textured_triangle) X(draw_shaded_textured_triangle)                 \
    X(draw_flat_rect) X(draw_textured_rect) X(draw_textured_rect_scaled) X(draw_line)                   \
    X(draw_shaded_line) X(render_display) X(render_display_hires) X(vram_write) X(vram_read)            \
    X(vram_transfer_in) X(vram_transfer_out) X(set_draw_area) X(get_draw_area) X(set_draw_offset)       \
    X(wide_configure) X(wide_set_view) X(wide_set_target) X(wide_disable_target) X(wide_clear)          \
    X(wide_clear_margins) X(render_wide_display) X(wide_dump_full) X(set_depth_triangle)

#define RTB_REASON(slot) constexpr char k_##slot[] = #slot;
RTB_SLOTS(RTB_REASON)
constexpr char k_texture_filter_set[] = "texture_filter";
constexpr char k_wide_feedback_rect[] = "wide_feedback_rect";

#define RTB_TAKE(slot) &Take<decltype(GpuBackend::slot)>::call<&GpuBackend::slot, k_##slot>

const GpuBackend GL_RT_BACKEND = {
    "opengl",
    RTB_TAKE(init),
    RTB_TAKE(set_scale),
    RTB_TAKE(scale),
    &Take<decltype(GpuBackend::set_texture_filter)>::call<&GpuBackend::set_texture_filter, k_texture_filter_set>,
    RTB_TAKE(texture_filter),
    RTB_TAKE(set_semi_transparency),
    RTB_TAKE(set_mask_bits),
    RTB_TAKE(set_texture_window),
    RTB_TAKE(set_color_modulation),
    RTB_TAKE(set_precise_triangle),
    RTB_TAKE(set_perspective_triangle),
    RTB_TAKE(set_dither),
    RTB_TAKE(fill_rect),
    RTB_TAKE(copy_rect),
    RTB_TAKE(draw_flat_triangle),
    RTB_TAKE(draw_gouraud_triangle),
    RTB_TAKE(draw_textured_triangle),
    RTB_TAKE(draw_shaded_textured_triangle),
    RTB_TAKE(draw_flat_rect),
    RTB_TAKE(draw_textured_rect),
    RTB_TAKE(draw_textured_rect_scaled),
    RTB_TAKE(draw_line),
    RTB_TAKE(draw_shaded_line),
    RTB_TAKE(render_display),
    RTB_TAKE(render_display_hires),
    RTB_TAKE(vram_write),
    RTB_TAKE(vram_read),
    RTB_TAKE(vram_transfer_in),
    RTB_TAKE(vram_transfer_out),
    RTB_TAKE(set_draw_area),
    RTB_TAKE(get_draw_area),
    RTB_TAKE(set_draw_offset),
    RTB_TAKE(wide_configure),
    RTB_TAKE(wide_set_view),
    RTB_TAKE(wide_set_target),
    RTB_TAKE(wide_disable_target),
    RTB_TAKE(wide_clear),
    RTB_TAKE(wide_clear_margins),
    RTB_TAKE(render_wide_display),
    RTB_TAKE(wide_dump_full),
    RTB_TAKE(set_depth_triangle),
    nullptr,  // hd_texture_note: the direct table has none
    nullptr,  // vram_upload_open: the direct table has none
    RTB_TAKE(wide_feedback_rect),
};

}  // namespace

extern "C" const GpuBackend* gl_rt_backend_table(void) { return &GL_RT_BACKEND; }

extern "C" void gl_rth_exec(void*, const RtRecordHeader*, const uint8_t*) {}
