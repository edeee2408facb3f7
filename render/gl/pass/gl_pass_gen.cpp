// Render-pass generations: the plan of one window against the budget and the
// learned cost, the slots and their textures, promotion at a guest flip, the
// pass frames presented in place of blending, dumps and the mod entry points.
#include "render/gl/pass/pass_gen.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "render/gl/gl_context.h"
#include "render/gl/gl_diag.h"
#include "render/gl/gl_host.h"
#include "render/gl/gl_state.h"
#include "render/gl/pass/gl_pass.h"
#include "render/gl/pass/pass_diag.h"
#include "render/gl/present/gl_interp.h"
#include "render/gl/scale/gl_dynres.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/diag/hooks.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/host/env.h"
#include "runtime/host/png_writer.h"

// Keeps each guest frame's rendered images as a generation in a fixed set of slots and shows them
// at display rate. pass_gen_choose_write picks a slot, pass_gen_begin opens it with the image of
// phase 0, and pass_gen_add_image files further images by phase. A matching guest flip leaves the
// slot in s_pgen_promote; pass_gen_promote_pending then makes it current and starts its clock,
// from which pass_gen_present selects images. Before the passes run, gl_renderer_pass_plan chooses
// phases from measured idle, present and pass ticks, and gl_renderer_pass_note_cost feeds the cost
// model behind that choice.
PassGenState g_pass_gen;
PassGenStats g_pass_gen_stats;

namespace {

// A percentage: the planner divides it by 100 for render_pass_budget, so 80 becomes a share of
// 0.8.
constexpr EnvInt k_budget_env{"PSX_RENDER_PASS_BUDGET", 80, 5, 100, ENV_DECIMAL};

// Figures of the stretch before the latest plan, which moves them here and zeroes the running
// counters in the same step.
uint64_t s_idle_ticks_last = 0, s_present_ticks_last = 0, s_pass_ticks_last = 0;
GlPassPlanDiag s_pass_plan_diag = {};
// Slot matched by a flip and waiting for promotion, or -1; read once and cleared by
// pass_gen_promote_pending.
int s_pgen_promote = -1;
// The fallback state last turned into a blend setting, so that psx_mod_render_pass_frame changes
// the blend only when the state changes.
int s_pass_fallback = 0;
// Armed dumps of promoted generations.
int s_pdump_left = 0;
// Numbers the dumped generations in file names. Arming again does not restart it, so a second dump
// into the same folder gets new names until a power-on reset.
uint64_t s_pdump_gen = 0;
char s_pdump_dir[k_render_dump_path_max + 1] = {};

// Also turns away -1, the mark for no slot, so callers can test the current, write or pending
// index directly.
bool slot_ok(int s) { return s >= 0 && s < k_pass_gens; }

// The rectangle recorded at begin, so that later images and the recapture at promotion copy the
// same area as the first image.
PassRegion region_of(const PassGeneration& g) { return PassRegion{g.cap_x, g.cap_y, g.cap_w, g.cap_h, g.wide}; }

// Without a context the names are only zeroed. The recorded size stays; pass_gen_reserve or
// pass_gen_forget rewrites it.
void delete_slot_textures(int slot) {
    if (g_gl_context.handle && g_glDeleteTextures)
        for (int i = 0; i < g_pass_gen.alloc_n[slot]; ++i)
            if (g_pass_gen.textures[slot][i]) g_glDeleteTextures(1, &g_pass_gen.textures[slot][i]);
    for (GLuint& t : g_pass_gen.textures[slot]) t = 0;
    g_pass_gen.alloc_n[slot] = 0;
}

// Reads each image back through a temporary framebuffer, drops alpha and writes one PNG per phase.
// One call uses up one armed dump however many images it holds, even when a write fails.
void dump_generation(int slot) {
    const PassGeneration& g = g_pass_gen.slots[slot];
    // Negative sizes become 0 before the cast; as size_t they would turn into huge allocations.
    const size_t pixels = size_t(std::max(g.capture_w, 0)) * size_t(std::max(g.capture_h, 0));
    std::vector<uint8_t> rgba(pixels * 4), rgb(pixels * 3);
    GLuint fbo = 0;
    g_glGenFramebuffers(1, &fbo);
    for (int i = 0; i < g.count; ++i) {
        const GLuint tex = g_pass_gen.textures[slot][i];
        if (!tex || g.capture_w <= 0 || g.capture_h <= 0) continue;
        g_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        g_glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_glReadPixels(0, 0, g.capture_w, g.capture_h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (size_t p = 0; p < pixels; ++p)
            for (int c = 0; c < 3; ++c) rgb[p * 3 + size_t(c)] = rgba[p * 4 + size_t(c)];
        char path[k_render_dump_path_max + 64];
        // Generation 3, image 1 at phase 32768 becomes g003_01_a32768.png.
        std::snprintf(path, sizeof path, "%s/g%03llu_%02u_a%05u.png", s_pdump_dir, (unsigned long long)s_pdump_gen,
                      unsigned(i), unsigned(g.phase[i]));
        if (!png_write_rgb_new_file(path, rgb.data(), g.capture_w, g.capture_h))
            std::fprintf(stderr, "kelvane: GL render pass dump failed: %s\n", path);
    }
    g_glDeleteFramebuffers(1, &fbo);
    gl_state_settle();
    ++s_pdump_gen;
    --s_pdump_left;
}

// Ticks of the host counter per source frame: at 1,000,000 ticks per second and 50 Hz this is
// 20,000. It is 0 while no source rate is known, which also avoids the division.
double ticks_per_guest_frame() {
    const double f = double(gl_interp_frequency());
    return g_gl_interp.source_hz > 0.0 ? f / g_gl_interp.source_hz : 0.0;
}

}  // namespace

// ---- slots and textures ----

extern "C" int pass_gen_reserve(int slot, int n, int w, int h) {
    if (!slot_ok(slot)) return 0;
    // Two limits apply: the fixed length of the texture array and a limit that depends on the
    // image size.
    if (n > k_pass_images_max || n > render_pass_image_limit(w, h)) {
        g_pass_begin_diag.resource = "generation_slot_cap";
        return 0;
    }
    // All textures of a slot share one size, so a new size discards the whole set before any are
    // made.
    if (g_pass_gen.alloc_w[slot] != w || g_pass_gen.alloc_h[slot] != h) {
        delete_slot_textures(slot);
        g_pass_gen.alloc_w[slot] = w;
        g_pass_gen.alloc_h[slot] = h;
    }
    // Only the missing textures are made; those from earlier generations are reused. After a
    // failure alloc_n still counts the ones already made, so the slot keeps owning them and they
    // are freed with it.
    while (g_pass_gen.alloc_n[slot] < n) {
        g_pass_begin_diag.resource = "generation_texture";
        // Reading the error also clears it, so an older error is recorded apart from one raised by
        // the creation below.
        g_pass_begin_diag.gl_error_before = int32_t(g_glGetError());
        const GLuint t = pass_gen_take_failed_allocation() ? 0 : make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
        if (!t) {
            g_pass_begin_diag.gl_error = int32_t(g_glGetError());
            return 0;
        }
        g_pass_begin_diag.gl_error = int32_t(g_glGetError());
        // gl_renderer_pass_note_cost compares this count with its value at begin to mark a pass
        // that had to allocate.
        ++g_pass_allocs;
        g_pass_gen.textures[slot][g_pass_gen.alloc_n[slot]++] = t;
    }
    return 1;
}

// Gives the choice the current slot, a bit mask of valid slots (slots 0 and 1 give 3) and the
// opening order. The slot's old state is copied to the diagnostics before pass_gen_begin
// overwrites it; with no usable slot the remaining fields stay untouched.
void pass_gen_choose_write(PassBeginDiag* d) {
    uint32_t mask = 0;
    uint64_t serials[k_pass_gens];
    for (int i = 0; i < k_pass_gens; ++i) {
        if (g_pass_gen.slots[i].valid) mask |= 1u << i;
        serials[i] = g_pass_gen.slots[i].serial;
    }
    g_pass_gen.write_slot = render_pass_generation_write(g_pass_gen.current, mask, serials, k_pass_gens);
    d->generation = g_pass_gen.write_slot;
    if (!slot_ok(g_pass_gen.write_slot)) return;
    const PassGeneration& g = g_pass_gen.slots[g_pass_gen.write_slot];
    d->valid = g.valid;
    d->promoted = g.promoted;
    d->generation_rect[0] = g.cap_x;
    d->generation_rect[1] = g.cap_y;
    d->generation_rect[2] = g.cap_w;
    d->generation_rect[3] = g.cap_h;
}

// Returns null on success, else a short reason. With `open` set it starts a new generation in the
// chosen slot; otherwise it only checks that the pass may join the one already there.
const char* pass_gen_begin(int open, uint64_t period, int x, int y, int w, int h, const PassRegion* region,
                           int image_w, int image_h) {
    const int slot = g_pass_gen.write_slot;
    if (!open) {
        if (!slot_ok(slot)) return "generation_state";
        const PassGeneration& g = g_pass_gen.slots[slot];
        // A joining pass needs the guest rectangle the generation was opened with, and a
        // generation that has not been promoted, since promoted images may already be on display.
        if (!g.valid || g.promoted || g.rect_x != x || g.rect_y != y || g.rect_w != w || g.rect_h != h)
            return "generation_state";
        return nullptr;
    }
    // pass_gen_present refuses images whose size differs from the interpolation capture, so such a
    // generation could not be shown.
    if (image_w != g_gl_interp.capture_w || image_h != g_gl_interp.capture_h) return "capture_size";
    if (!slot_ok(slot) || !pass_gen_reserve(slot, 1, image_w, image_h)) return "generation_reserve";
    PassGeneration& g = g_pass_gen.slots[slot];
    g = PassGeneration{};
    // Serials rise with each opened generation, which lets pass_gen_note_flip ask for the oldest
    // of several matches.
    g.serial = ++g_pass_gen.order;
    g.guest_cycle = psx_get_cycle_count();
    g.cap_x = region->x;
    g.cap_y = region->y;
    g.cap_w = region->w;
    g.cap_h = region->h;
    g.rect_x = x;
    g.rect_y = y;
    g.rect_w = w;
    g.rect_h = h;
    g.capture_w = image_w;
    g.capture_h = image_h;
    g.wide = region->wide;
    // At least 1, because the period multiplies both the display interval and the age limit; a 0
    // would make either of them empty.
    g.period = int32_t(std::max<uint64_t>(period, 1));
    // Copied per generation, so changing the switch later does not alter the rule for one already
    // open.
    g.flip_shown = g_pass_gen.flip_shown;
    // Stays 0 until promotion sets the real length; pass_gen_present needs a value above 0.
    g.interval = 0.0;
    pass_capture_into(g_pass_gen.textures[slot][0], region);
    g.count = 1;
    g.phase[0] = 0;
    g.valid = 1;
    return nullptr;
}

// Captures the target as it stands now and files it by phase. An image that does not fit, or comes
// after promotion, is dropped without a report.
void pass_gen_add_image(uint32_t phase) {
    const int slot = g_pass_gen.write_slot;
    if (!slot_ok(slot)) return;
    PassGeneration& g = g_pass_gen.slots[slot];
    const int limit = render_pass_image_limit(g.capture_w, g.capture_h);
    if (!g.valid || g.promoted || g.count > k_pass_images_max - 1 || g.count >= limit) return;
    if (!pass_gen_reserve(slot, g.count + 1, g.capture_w, g.capture_h)) return;
    const PassRegion r = region_of(g);
    const int n = g.count;
    // The capture goes into the first unused texture; sorting afterwards moves only texture names,
    // so no pixels are copied twice.
    pass_capture_into(g_pass_gen.textures[slot][n], &r);
    // Insertion from the end. It stops at 1, so the image of phase 0 stays first, and equal phases
    // keep their order of arrival. With phases 0, 16384, 49152 and a new 32768, `at` goes from 3
    // to 2 and 49152 moves to index 3.
    int at = n;
    while (at > 1 && g.phase[at - 1] > phase) --at;
    const GLuint tex = g_pass_gen.textures[slot][n];
    for (int i = n; i > at; --i) {
        g_pass_gen.textures[slot][i] = g_pass_gen.textures[slot][i - 1];
        g.phase[i] = g.phase[i - 1];
    }
    g_pass_gen.textures[slot][at] = tex;
    g.phase[at] = phase;
    g.count = n + 1;
}

// Counts allocated textures, including those kept for reuse that no current image occupies.
int pass_gen_textures_held(void) {
    int n = 0;
    for (int s = 0; s < k_pass_gens; ++s) n += g_pass_gen.alloc_n[s];
    return n;
}

extern "C" int pass_gen_frame_count(int slot) {
    return slot_ok(slot) && g_pass_gen.slots[slot].valid ? g_pass_gen.slots[slot].count : 0;
}

// On a bad slot, index or invalid generation the result and every given output are 0. The slot
// keeps ownership of the texture, and a later begin or image may change what it holds.
extern "C" GLuint pass_gen_frame_texture(int slot, int index, int* width, int* height, uint32_t* phase) {
    const bool ok = slot_ok(slot) && g_pass_gen.slots[slot].valid && index >= 0 && index < g_pass_gen.slots[slot].count;
    if (width) *width = ok ? g_pass_gen.slots[slot].capture_w : 0;
    if (height) *height = ok ? g_pass_gen.slots[slot].capture_h : 0;
    if (phase) *phase = ok ? g_pass_gen.slots[slot].phase[index] : 0;
    return ok ? g_pass_gen.textures[slot][index] : 0;
}

// ---- the presentation's side ----

void pass_gen_note_flip(int origin_x, int origin_y, int source_path, int cap_w, int cap_h) {
    uint32_t bits = 0;
    uint64_t serials[k_pass_gens] = {};
    // Ages are measured in guest cycles, so the expiry below follows emulated time and not the
    // host clock.
    const uint64_t now = psx_get_cycle_count();
    for (int i = 0; i < k_pass_gens; ++i) {
        PassGeneration& g = g_pass_gen.slots[i];
        serials[i] = g.serial;
        if (!g.valid || g.promoted) continue;
        // A generation may wait four of its periods for its flip: with a period of 2 vertical
        // blanks it is dropped after 8.
        const uint64_t limit = 4ull * uint64_t(std::max(g.period, 1)) * uint64_t(g_psx_vblank_cycles);
        // The first test catches a cycle count that went backwards; the unsigned subtraction would
        // wrap there.
        if (now < g.guest_cycle || now - g.guest_cycle > limit) {
            g.valid = 0;
            continue;
        }
        if (render_pass_gen_flip_matches(g.flip_shown, g.cap_x, g.cap_y, g.wide, g.capture_w, g.capture_h, origin_x,
                                         origin_y, source_path, cap_w, cap_h))
            bits |= 1u << i;
    }
    // A match is only noted. The current generation stays on display until
    // pass_gen_promote_pending takes over with the timing of the new interval.
    if (bits) {
        s_pgen_promote = render_pass_generation_oldest(bits, serials, k_pass_gens);
        return;
    }
    // The flip shows a picture that no waiting generation belongs to, so the current images are
    // retired and pass_gen_present returns 0.
    if (slot_ok(g_pass_gen.current)) {
        if (g_pass_gen.slots[g_pass_gen.current].valid) ++g_pass_gen_stats.unmatched;
        g_pass_gen.slots[g_pass_gen.current].valid = 0;
        g_pass_gen.slots[g_pass_gen.current].promoted = 0;
    }
}

void pass_gen_promote_pending(double interval_start, double interval_length) {
    const int p = s_pgen_promote;
    // Cleared before the checks, so one flip leads to at most one promotion, even when the slot is
    // no longer valid.
    s_pgen_promote = -1;
    if (!slot_ok(p) || !g_pass_gen.slots[p].valid) return;
    // The generation replaced here becomes invalid, which frees its slot for writing.
    if (slot_ok(g_pass_gen.current) && g_pass_gen.current != p) {
        g_pass_gen.slots[g_pass_gen.current].valid = 0;
        g_pass_gen.slots[g_pass_gen.current].promoted = 0;
    }
    PassGeneration& g = g_pass_gen.slots[p];
    g_pass_gen.current = p;
    g.promoted = 1;
    g.start = interval_start;
    // The images spread over the whole period: a period of 2 with intervals of 20,000 ticks gives
    // 40,000 ticks for phases 0 to the end.
    g.interval = double(g.period) * interval_length;
    // Without the flip rule the first image is taken again now, replacing the one from begin with
    // what the region holds at promotion. The dump follows this step so that it contains the new
    // image.
    if (!g.flip_shown) {
        const PassRegion r = region_of(g);
        pass_capture_into(g_pass_gen.textures[p][0], &r);
    }
    ++g_pass_gen_stats.promotions;
    if (s_pdump_left > 0) dump_generation(p);
}

// Resets only the records; textures and their sizes stay allocated for the next generation.
void pass_gen_clear_slots(void) {
    for (PassGeneration& g : g_pass_gen.slots) g = PassGeneration{};
    s_pgen_promote = -1;
    g_pass_gen.current = -1;
}

// Returns 1 after showing a pass image and 0 when it showed nothing.
extern "C" int pass_gen_present(uint64_t now) {
    if (!slot_ok(g_pass_gen.current)) return 0;
    PassGeneration& g = g_pass_gen.slots[g_pass_gen.current];
    // Writing the test as !(interval > 0.0) also rejects NaN. A mismatch in path or size skips
    // this present but leaves the generation valid.
    if (!g.valid || !g.promoted || !(g.interval > 0.0) || g.wide != g_gl_interp.capture_path ||
        g.capture_w != g_gl_interp.capture_w || g.capture_h != g_gl_interp.capture_h)
        return 0;
    // Position within the generation's time: start 1000, interval 2000 and now 1500 give 0.25.
    const double x = (double(now) - g.start) / g.interval;
    int lo = 0, hi = 0;
    double f = 0.0;
    // When no image can be selected for this position the generation is retired, so later calls
    // stop at the validity check.
    if (!render_pass_gen_select_mode(g.phase, g.count, x, g_gl_interp.hold, &lo, &hi, &f)) {
        g.valid = 0;
        g.promoted = 0;
        ++g_pass_gen_stats.expired;
        return 0;
    }
    if (!interp_present_pair(g_pass_gen.textures[g_pass_gen.current][lo], g_pass_gen.textures[g_pass_gen.current][hi],
                             float(f), g_gl_interp.blend_mode))
        return 0;
    ++g_pass_gen_stats.presents;
    if (lo != hi) ++g_pass_gen_stats.blends;
    // Counts as late from about 1.6 % past the end of the interval (65/64 = 1.015625), which keeps
    // tiny overruns out of the figure.
    if (x > 65.0 / 64.0) ++g_pass_gen_stats.late;
    return 1;
}

// Shows presents that fall due while the guest frame is still being worked on. It does nothing
// during an active pass.
extern "C" void gl_renderer_pass_service_presents(void) {
    gl_rth_acquire("pass_service_presents");
    if (!gl_renderer_pass_ready() || g_pass_active) return;
    // Presents up to one guest frame beyond the scheduled frame end may still be served here.
    const double limit = g_gl_interp.schedule.frame_end + ticks_per_guest_frame();
    for (;;) {
        uint64_t t = 0;
        if (!frame_interpolation_schedule_due(&g_gl_interp.schedule, gl_interp_counter(), limit, &t)) return;
        latency_ring_mark(LATENCY_SWAP_BEGIN);
        const int ok = pass_gen_present(t);
        latency_ring_mark(LATENCY_SWAP_END);
        // The schedule is consumed only after a successful present, so a failed one stays due;
        // looping again would just meet it once more.
        if (!ok) return;
        frame_interpolation_schedule_consume(&g_gl_interp.schedule);
        ++g_pass_gen_stats.early;
    }
}

// ---- the plan and the cost model ----

extern "C" int gl_renderer_pass_plan(uint32_t period, uint32_t offset, uint32_t* phases, uint32_t capacity,
                                     uint32_t* wanted) {
    gl_rth_acquire("pass_plan");
    if (wanted) *wanted = 0;
    // The counters are taken and zeroed before any refusal, so each plan sees only the time since
    // the previous call.
    s_idle_ticks_last = g_gl_interp.idle_ticks;
    s_present_ticks_last = g_gl_interp.present_ticks;
    s_pass_ticks_last = g_pass_gen.pass_ticks;
    g_gl_interp.idle_ticks = g_gl_interp.present_ticks = g_pass_gen.pass_ticks = 0;
    const uint64_t intervals = g_gl_interp.intervals_since_plan;
    g_gl_interp.intervals_since_plan = 0;
    // A second plan before another interval has passed gets no phases, as does one without a
    // working schedule. The negated comparisons also catch NaN.
    if (!capacity || !phases || !gl_renderer_pass_ready() || intervals == 0 ||
        !(g_gl_interp.schedule.present_period > 0.0) || !(g_gl_interp.schedule.frame_end > 0.0))
        return 0;
    const double fraction = double(k_budget_env.get());
    const int limit = render_pass_image_limit(g_gl_interp.capture_w, g_gl_interp.capture_h);
    // One image is always the one taken at begin, so a limit of 1 leaves no room for passes.
    if (limit <= 1) return 0;
    const double freq = double(gl_interp_frequency());
    const double per_frame = ticks_per_guest_frame();
    // A cost learned at another capture size does not apply; the plan then runs with cost 0.
    const bool same_size = g_pass_gen.cost_w == g_gl_interp.capture_w && g_pass_gen.cost_h == g_gl_interp.capture_h;
    // Two average presents are held back. With 3 ms presenting, 9 ms idle and an average of 1 ms,
    // the spare time is 3 + 9 - 2 = 10 ms.
    const double reserve = 2.0 * g_gl_interp.present_cost_ema;
    const double spare = std::max(0.0, double(s_present_ticks_last) + double(s_idle_ticks_last) - reserve);
    PassPlanInput in = {};
    in.next_present = g_gl_interp.schedule.next_present;
    in.present_period = g_gl_interp.schedule.present_period;
    in.window_start = g_gl_interp.schedule.frame_end + double(offset) * per_frame;
    in.window_length = double(period) * per_frame;
    in.cost = same_size ? render_pass_cost_estimate(&g_pass_gen.cost) : 0.0;
    in.budget = render_pass_budget(spare, double(s_pass_ticks_last), in.window_length, fraction / 100.0);
    // The first image takes one place: capacity 8 and a limit of 4 allow 3 passes.
    in.max_passes = std::min<uint32_t>(capacity, uint32_t(limit - 1));
    uint32_t want = 0;
    int planned = render_pass_plan_phases(&in, phases, &want);
    // When the cost model asks for a rewarm, the phases are planned again at cost 0, so that new
    // passes can run and be measured. `want` keeps the first plan's figure; `again` is discarded.
    if (want && same_size && render_pass_cost_note_plan(&g_pass_gen.cost)) {
        ++g_pass_gen_stats.cost_rewarms;
        in.cost = 0.0;
        uint32_t again = 0;
        planned = render_pass_plan_phases(&in, phases, &again);
    }
    const double ms = freq > 0.0 ? 1000.0 / freq : 0.0;
    GlPassPlanDiag& d = s_pass_plan_diag;
    ++d.plans;
    d.frame = g_frame_count;
    d.idle_ms = double(s_idle_ticks_last) * ms;
    d.present_ms = double(s_present_ticks_last) * ms;
    d.prior_pass_ms = double(s_pass_ticks_last) * ms;
    d.present_reserve_ms = reserve * ms;
    d.spare_ms = spare * ms;
    d.frame_ms = in.window_length * ms;
    d.cost_ms = in.cost * ms;
    d.budget_ms = in.budget * ms;
    d.wanted = want;
    d.planned = uint32_t(planned);
    // Counts windows that wanted passes but got none because the budget was 0 or less.
    if (want && !planned && !(in.budget > 0.0)) ++d.zero_credit_refusals;
    if (wanted) *wanted = want;
    return planned;
}

extern "C" void gl_renderer_pass_plan_diag(GlPassPlanDiag* out) {
    if (out) *out = s_pass_plan_diag;
}

extern "C" void gl_renderer_pass_note_cost(uint64_t ticks) {
    gl_rth_acquire("pass_note_cost");
    // The model belongs to one capture size; a change starts learning from nothing.
    if (g_pass_gen.cost_w != g_gl_interp.capture_w || g_pass_gen.cost_h != g_gl_interp.capture_h) {
        g_pass_gen.cost = PassCostModel{};
        g_pass_gen.cost_w = g_gl_interp.capture_w;
        g_pass_gen.cost_h = g_gl_interp.capture_h;
    }
    // The last argument marks a pass that created GL objects, whose time includes that extra work.
    render_pass_cost_add(&g_pass_gen.cost, double(ticks), g_pass_allocs != g_pass_allocs_begin ? 1 : 0);
    // The sum reaches the next plan as its prior pass time.
    g_pass_gen.pass_ticks += ticks;
    if (g_gl_dynres.on) g_dyn_ledger.pass_ticks += ticks;
}

// ---- switches, figures, dumps ----

extern "C" int gl_renderer_pass_set_flip_shown(int flag) {
    gl_rth_acquire("pass_set_flip_shown");
    // Affects generations opened from now on, since pass_gen_begin copies the flag.
    g_pass_gen.flip_shown = flag ? 1 : 0;
    return g_pass_gen.flip_shown;
}

extern "C" int psx_mod_set_render_pass_flip(int value) {
    if (value != 0 && value != 1) {
        std::fprintf(stderr, "kelvane: mod render pass flip refused (%d)\n", value);
        return 0;
    }
    gl_renderer_pass_set_flip_shown(value);
    std::printf("kelvane: mod render pass flip rule %d\n", value);
    std::fflush(stdout);
    return 1;
}

extern "C" void gl_renderer_pass_diag(GlPassDiag* out) {
    gl_rth_acquire("pass_diag");
    if (!out) return;
    *out = GlPassDiag{};
    out->promotions = g_pass_gen_stats.promotions;
    out->pass_presents = g_pass_gen_stats.presents;
    out->blended_presents = g_pass_gen_stats.blends;
    out->expired = g_pass_gen_stats.expired;
    out->unmatched_flips = g_pass_gen_stats.unmatched;
    out->early_presents = g_pass_gen_stats.early;
    const double freq = double(gl_interp_frequency());
    // Ticks to microseconds: 5000 ticks at 10,000,000 per second are 500.
    out->cost_us = freq > 0.0 ? uint64_t(render_pass_cost_estimate(&g_pass_gen.cost) * 1e6 / freq) : 0;
    out->frame_images = slot_ok(g_pass_gen.current) && g_pass_gen.slots[g_pass_gen.current].valid
                            ? uint64_t(g_pass_gen.slots[g_pass_gen.current].count)
                            : 0;
    out->late_presents = g_pass_gen_stats.late;
    out->cost_rewarms = g_pass_gen_stats.cost_rewarms;
}

extern "C" uint32_t gl_renderer_pass_image_textures(uint64_t* bytes) {
    gl_rth_acquire("pass_image_textures");
    uint32_t n = 0;
    uint64_t b = 0;
    for (int s = 0; s < k_pass_gens; ++s) {
        n += uint32_t(g_pass_gen.alloc_n[s]);
        // Four bytes per pixel for RGBA8: three textures of 320 by 240 take 921,600 bytes.
        b += uint64_t(g_pass_gen.alloc_n[s]) * uint64_t(g_pass_gen.alloc_w[s]) * uint64_t(g_pass_gen.alloc_h[s]) * 4;
    }
    if (bytes) *bytes = b;
    return n;
}

// The name must be non-null, as it is used at once. The length check keeps it within s_pdump_dir,
// so arming does not cut it short.
extern "C" int render_dump_folder_ok(const char* folder, const char* what) {
    struct stat st;
    if (!debug_bare_file_name(folder) || std::strlen(folder) > size_t(k_render_dump_path_max)) {
        std::fprintf(stderr, "kelvane: %s refused: \"%s\" is not a bare folder name\n", what, folder);
        return 0;
    }
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "kelvane: %s refused: folder \"%s\" does not exist\n", what, folder);
        return 0;
    }
    return 1;
}

// The folder comes from the debug server: one bare name of a folder that
// already exists in the working folder. It is never created, so an armed
// dump cannot fail for want of it.
extern "C" int gl_renderer_pass_dump_arm(const char* folder, int count) {
    gl_rth_acquire("pass_dump_arm");
    // Every call disarms first, so an empty folder, a count of 0 or a refused name also stops a
    // running dump.
    s_pdump_left = 0;
    if (!folder || !folder[0] || count <= 0) return 0;
    if (!render_dump_folder_ok(folder, "GL render pass dump")) return 0;
    std::snprintf(s_pdump_dir, sizeof s_pdump_dir, "%s", folder);
    s_pdump_left = count;
    return count;
}

// ---- mod entry points ----

extern "C" uint32_t render_pass_rate_from_text(const char* text) {
    if (!text || !text[0] || std::strcmp(text, "display") == 0) return 0;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        v = v * 10 + uint64_t(*p - '0');
        if (v > 0xFFFFFFFFull) return 0;
    }
    return uint32_t(v);
}

extern "C" int psx_mod_activate_render_pass_rate(const char* mod_id, const char* option, const char* feature,
                                                 int flip) {
    char text[17] = {};
    const uint32_t rate = psx_mod_option_value(mod_id, feature, option, text, sizeof text) ? render_pass_rate_from_text(text)
                                                                                           : 0;
    if (rate)
        std::printf("kelvane: mod render pass frames at %u presents/s\n", rate);
    else
        std::printf("kelvane: mod render pass frames at the display rate\n");
    std::fflush(stdout);
    s_pass_fallback = 0;
    if (!psx_mod_set_frame_interpolation_source(1)) return 0;
    if (!psx_mod_set_render_pass_flip(flip)) return 0;
    if (!psx_mod_set_frame_interpolation_blend(2)) return 0;
    return psx_mod_set_frame_interpolation(rate);
}

extern "C" int psx_mod_render_pass_frame(CPUState* cpu, const RenderPassFrameRequest* request, RenderPassDrawFn draw,
                                         void* user) {
    const int32_t status = psx_mod_render_pass_status();
    const int fallback = status == 2 || status == RENDER_PASS_DISABLED ? 1 : 0;
    if (fallback != s_pass_fallback) {
        s_pass_fallback = fallback;
        psx_mod_set_frame_interpolation_blend(fallback ? 1 : 2);
    }
    if (!request || !cpu || !draw || request->struct_size < 20 || request->period == 0 || request->w == 0 ||
        request->h == 0)
        return 0;
    uint32_t phases[k_pass_max_per_window];
    const uint32_t n = psx_mod_render_pass_plan(request->period, request->offset, phases, k_pass_max_per_window);
    int committed = 0;
    for (uint32_t i = 0; i < n; ++i) {
        RenderPassRequest r = {};
        r.struct_size = RENDER_PASS_REQUEST_MIN_SIZE;
        r.alpha_q16 = phases[i];
        r.x = request->x;
        r.y = request->y;
        r.w = request->w;
        r.h = request->h;
        committed += psx_mod_render_pass(cpu, &r, draw, user) ? 1 : 0;
    }
    return committed;
}

// ---- lifecycle ----

void pass_gen_shutdown(void) {
    for (int s = 0; s < k_pass_gens; ++s) delete_slot_textures(s);
    pass_gen_forget();
}

void pass_gen_forget(void) {
    for (int s = 0; s < k_pass_gens; ++s) {
        for (GLuint& t : g_pass_gen.textures[s]) t = 0;
        g_pass_gen.alloc_n[s] = g_pass_gen.alloc_w[s] = g_pass_gen.alloc_h[s] = 0;
    }
    pass_gen_clear_slots();
}

void pass_gen_power_on_reset(void) {
    pass_gen_forget();
    g_pass_gen = {};
    g_pass_gen_stats = {};
    s_idle_ticks_last = s_present_ticks_last = s_pass_ticks_last = 0;
    s_pass_plan_diag = GlPassPlanDiag{};
    s_pass_fallback = 0;
    s_pdump_left = 0;
    s_pdump_gen = 0;
    s_pdump_dir[0] = 0;
}
