// Generations of render-pass images: three slots, each the real frame and the
// in-between frames rendered for one guest-frame window; their planning, the
// cost model, the textures, promotion at a guest flip and the presents that
// show them in place of plain blending.
#pragma once
#include <cstdint>

#include "render/gl/gl_entry.h"
#include "render/gl/pass/pass_plan.h"
#include "runtime/gpu/pass/render_pass.h"

struct PassRegion;

constexpr int k_pass_gens = 3;

struct PassGeneration {
    int32_t valid;
    int32_t promoted;
    uint64_t serial;  // order of opening; smaller is older
    uint64_t guest_cycle;
    int32_t cap_x, cap_y, cap_w, cap_h;      // region captured
    int32_t rect_x, rect_y, rect_w, rect_h;  // the pass rectangle
    int32_t capture_w, capture_h;            // image size (scaled)
    int32_t wide;
    int32_t count;  // images held, 1..17; image 0 is the real frame
    uint32_t phase[k_pass_images_max];
    int32_t period;  // guest frames of the window
    int32_t flip_shown;
    double start;     // counter time the window starts (at promotion)
    double interval;  // window length in counter ticks (0 until promoted)
};

// The generations, their textures and the cost model that plans them; reset
// with = {} from the power-on list. The texture names go with the context
// (pass_gen_forget clears them without deleting).
struct PassGenState {
    PassGeneration slots[k_pass_gens] = {};
    GLuint textures[k_pass_gens][k_pass_images_max] = {};
    int alloc_n[k_pass_gens] = {}, alloc_w[k_pass_gens] = {}, alloc_h[k_pass_gens] = {};
    int write_slot = 1;  // the slot the next pass opens in
    int current = -1;    // the promoted generation being shown; -1 none
    uint64_t order = 0;  // serial of the last opened generation
    int flip_shown = 0;
    PassCostModel cost = {};
    int cost_w = 0, cost_h = 0;  // the capture size the cost model was warmed at
    uint64_t pass_ticks = 0;     // time spent rendering passes since the last plan
};
extern PassGenState g_pass_gen;
struct PassGenStats {
    uint64_t promotions = 0, presents = 0, blends = 0, expired = 0, unmatched = 0, early = 0, late = 0;
    uint64_t cost_rewarms = 0;
};
extern PassGenStats g_pass_gen_stats;

// The pass side's hooks into generations (gl_pass.cpp calls them).
// Chooses the write slot of an opening pass and notes it in the diagnostics.
void pass_gen_choose_write(PassBeginDiag* d);
// Opens a generation (open set) or checks the one being filled; the refusal
// reason, null when the pass may go on.
const char* pass_gen_begin(int open, uint64_t period, int x, int y, int w, int h, const PassRegion* region,
                           int image_w, int image_h);
// A committed pass's image goes into the write slot at its phase.
void pass_gen_add_image(uint32_t phase);
int pass_gen_textures_held(void);
void pass_gen_shutdown(void);
void pass_gen_forget(void);
void pass_gen_power_on_reset(void);
// The pass side's allocation seam, shared with the generation textures.
int pass_gen_take_failed_allocation(void);

// The presentation's hooks.
// At a new guest frame: drops stale slots and picks the oldest slot made for
// this flip for promotion at the next interval; counts an unmatched flip.
void pass_gen_note_flip(int origin_x, int origin_y, int source_path, int cap_w, int cap_h);
// At the start of a guest-frame interval: promotes the chosen slot.
void pass_gen_promote_pending(double interval_start, double interval_length);
// Blending starts afresh: no slot, nothing to promote.
void pass_gen_clear_slots(void);

extern "C" {
int pass_gen_reserve(int slot, int n, int w, int h);
// One pass frame for present time `now` (counter ticks); 0 when none was shown.
int pass_gen_present(uint64_t now);
// The slot's images, and image i's texture, size and phase (0 when none).
int pass_gen_frame_count(int slot);
GLuint pass_gen_frame_texture(int slot, int index, int* width, int* height, uint32_t* phase);

// Plans one window: the Q16 phases of the passes to run; wanted gets the
// phases the window had before the budget thinned them.
int gl_renderer_pass_plan(uint32_t period, uint32_t offset, uint32_t* phases, uint32_t capacity, uint32_t* wanted);
int psx_mod_set_render_pass_flip(int value);
int psx_mod_activate_render_pass_rate(const char* mod_id, const char* option, const char* feature, int flip);

// One window of passes, planned and run in a single call.
struct RenderPassFrameRequest {
    uint32_t struct_size;  // at least 20
    uint32_t period;       // guest frames of the window, 1..8
    uint32_t offset;       // guest frames between the current frame's end and the window, 0..8
    uint16_t x, y, w, h;
};
int psx_mod_render_pass_frame(CPUState* cpu, const RenderPassFrameRequest* request, RenderPassDrawFn draw,
                              void* user);
// A mod option's text as a present rate: 0 (the display's) for "display",
// anything not wholly decimal, or nothing.
uint32_t render_pass_rate_from_text(const char* text);
}
