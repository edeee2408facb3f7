// GPU state section: registers and GP0 stream state (VRAM travels in its own
// section), render-pass checkpoints and the state hash.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "runtime/core/timing/video_timing.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_internal.h"
#include "runtime/patches/widescreen/ws_tags.h"
#include "runtime/state/section_io.h"

namespace {

// Packs the GPU registers, the GP0 stream and the 24-bit presentation values into one fixed
// 288-byte section, and uses those same bytes for snapshots, render-pass checkpoints, the state
// hash and the text dump. Saving runs capture, then gpu_section_fields with a writer; loading runs
// parse, then apply, then resync_backend, and live state stays untouched until parse accepts the
// bytes. A checkpoint sits in s_pass with a few counters the section lacks, and a restore uses it
// up. The field order is a stored format, so moving a field also means moving the offsets in the
// dump tables.
constexpr uint32_t k_section_bytes = 288;
constexpr uint32_t k_pass_regs_capacity = 512;
// Bit 9 marks the present word that carries the skip flag in bit 8; older
// sections held only the hold count.
constexpr uint32_t k_present_word_tag = 0x200;

struct GpuSectionImage {
    GpuRegs regs;
    Gp0Stream gp0;
    int32_t d24_upload_x1;
    int32_t d24_present_hold;
    int32_t d24_present_skip;
    uint32_t d24_prev_disp_h;
};

// One routine serves reading and writing, which keeps both directions in the same order. Fields
// are packed without padding: polyline_color takes bytes 224-225 and polyline_prev_x starts at
// 226, so the section is not a memory copy of the structs.
void gpu_section_fields(Kelvane::SectionIo& io, GpuSectionImage& v) {
    GpuRegs& r = v.regs;
    io.i32(r.texpage_x);
    io.i32(r.texpage_y);
    io.i32(r.semi_transparency);
    io.i32(r.texpage_colors);
    io.i32(r.dither_enabled);
    io.i32(r.draw_to_display);
    io.i32(r.texture_disable);
    io.u32(r.texture_window_value);
    io.i32(r.set_mask_bit);
    io.i32(r.check_mask_bit);
    io.i32(r.interlace_field);
    io.i32(r.reverse_flag);
    io.i32(r.draw_area_left);
    io.i32(r.draw_area_top);
    io.i32(r.draw_area_right);
    io.i32(r.draw_area_bottom);
    io.i32(r.draw_offset_x);
    io.i32(r.draw_offset_y);
    io.i32(r.hres1);
    io.i32(r.hres2);
    io.i32(r.vres);
    io.i32(r.video_mode);
    io.i32(r.display_depth);
    io.i32(r.vertical_interlace);
    io.i32(r.display_disabled);
    io.i32(r.irq1_flag);
    io.i32(r.dma_direction);
    io.i32(r.lcf);
    io.u32(r.display_area_x);
    io.u32(r.display_area_y);
    io.u32(r.h_display_x1);
    io.u32(r.h_display_x2);
    io.u32(r.v_display_y1);
    io.u32(r.v_display_y2);
    io.u32(r.gpuread_latch);

    Gp0Stream& s = v.gp0;
    // The 35 four-byte register fields end at byte 140; a field added or dropped above would shift
    // everything after it.
    io.expect_offset(140);
    io.i32(s.gp0_state);
    io.array(s.gp0_cmd_buf);
    io.i32(s.gp0_words_collected);
    io.i32(s.gp0_words_needed);
    io.u32(s.gp0_next_source_addr);
    io.u32(s.gp0_cmd_source_addr);
    io.u16(s.polyline_color);
    io.i32(s.polyline_prev_x);
    io.i32(s.polyline_prev_y);
    io.u16(s.polyline_prev_c);
    io.i32(s.polyline_semi_trans);
    io.i32(s.polyline_has_prev);
    io.expect_offset(244);
    io.u16(s.vram_write_x);
    io.u16(s.vram_write_y);
    io.u16(s.vram_write_w);
    io.u16(s.vram_write_h);
    io.u16(s.vram_write_col);
    io.u16(s.vram_write_row);
    io.i32(s.vram_write_remaining);
    io.i32(s.vram_read_active);
    io.u16(s.vram_read_x);
    io.u16(s.vram_read_y);
    io.u16(s.vram_read_w);
    io.u16(s.vram_read_h);
    io.u16(s.vram_read_col);
    io.u16(s.vram_read_row);

    io.i32(v.d24_upload_x1);
    // Packs the hold count into bits 0-7, the skip flag into bit 8 and the tag into bit 9: hold 3
    // with skip set gives 0x303. When reading, this value is a placeholder that the next call
    // overwrites.
    uint32_t present = (v.d24_present_skip != 0 ? 1u << 8 : 0u) | ((uint32_t)v.d24_present_hold & 0xFFu) |
                       k_present_word_tag;
    io.u32(present);
    if (io.reading()) {
        v.d24_present_hold = (int32_t)(present & 0xFFu);
        // Without the tag there is no separate skip flag, so a nonzero count in the low nine bits
        // turns skip on: an untagged 5 loads as hold 5, skip 1.
        v.d24_present_skip = (present & k_present_word_tag) ? (int32_t)((present >> 8) & 1u)
                                                            : (int32_t)((present & 0x1FFu) != 0);
    }
    io.u32(v.d24_prev_disp_h);
    io.expect_offset(k_section_bytes);
}

GpuSectionImage capture() {
    return GpuSectionImage{g_gpu, g_gp0, g_d24_upload_x1, g_d24_present_hold, g_d24_present_skip, g_d24_prev_disp_h};
}

bool in_range(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// The core indexes the 16-word command buffer with the word counts and
// stages a finished upload in a 1024x512 buffer; a section outside these
// ranges is damaged.
bool image_valid(const GpuSectionImage& v) {
    const Gp0Stream& s = v.gp0;
    if (!in_range(s.gp0_state, 0, 4)) return false;
    if (!in_range(s.gp0_words_collected, 0, 16) || !in_range(s.gp0_words_needed, 0, 16)) return false;
    if (s.vram_write_w > 1024 || s.vram_write_h > 512 || s.vram_read_w > 1024 || s.vram_read_h > 512) return false;
    // State 2 is an upload in progress, so its rectangle must be non-empty and its cursor must lie
    // inside it. In other states the cursor and the remaining count are not checked.
    if (s.gp0_state == 2) {
        if (s.vram_write_w == 0 || s.vram_write_h == 0) return false;
        if (s.vram_write_col >= s.vram_write_w || s.vram_write_row >= s.vram_write_h) return false;
        // The remaining count is in 32-bit words of two pixels, rounded up: a 3x3 upload has 9
        // pixels and so at most 5 words.
        if (!in_range(s.vram_write_remaining, 0, ((int32_t)s.vram_write_w * s.vram_write_h + 1) / 2)) return false;
    }
    if (!in_range(s.vram_read_active, 0, 1)) return false;
    // The same cursor rule holds for a read-back, but only while it is active; leftover values of
    // a finished one do not reject the section.
    if (s.vram_read_active) {
        if (s.vram_read_w == 0 || s.vram_read_h == 0) return false;
        if (s.vram_read_col >= s.vram_read_w || s.vram_read_row >= s.vram_read_h) return false;
    }
    return true;
}

// Decodes into a local image and copies it out only after the size, the reader and the ranges have
// all passed, so a rejected section leaves *out as it was.
bool parse(const uint8_t* in, uint32_t size, GpuSectionImage* out) {
    if (!in || size != k_section_bytes) return false;
    GpuSectionImage v = {};
    auto io = Kelvane::SectionIo::reader(in, size);
    gpu_section_fields(io, v);
    if (!io.ok() || !image_valid(v)) return false;
    *out = v;
    return true;
}

// Sets the core's variables only. The renderer still has its old window, area and mask settings
// until resync_backend runs.
void apply(const GpuSectionImage& v) {
    g_gpu = v.regs;
    g_gp0 = v.gp0;
    g_d24_upload_x1 = v.d24_upload_x1;
    g_d24_present_hold = v.d24_present_hold;
    g_d24_present_skip = v.d24_present_skip;
    g_d24_prev_disp_h = v.d24_prev_disp_h;
}

// The backend follows the restored registers; an upload in progress stays open.
void resync_backend() {
    // Reads the live registers, so it has to come after apply.
    const GpuRegs& r = g_gpu;
    gr_set_texture_window(r.texture_window_value);
    gr_set_draw_area(r.draw_area_left, r.draw_area_top, r.draw_area_right, r.draw_area_bottom);
    gr_set_draw_offset(r.draw_offset_x, r.draw_offset_y);
    gr_set_mask_bits(r.set_mask_bit, r.check_mask_bit);
    gr_set_dither(r.dither_enabled);
}

void write_section(uint8_t* out) {
    GpuSectionImage v = capture();
    auto io = Kelvane::SectionIo::writer(out, k_section_bytes);
    gpu_section_fields(io, v);
}

// One checkpoint of a render pass.
struct PassCheckpoint {
    uint8_t regs[k_pass_regs_capacity];
    uint32_t regs_len;  // 0: none held
    uint32_t poll_count;
    int32_t doff_min, doff_max, doff_cnt;
    SplitTrace split_this;
};
// Holds a single checkpoint: a second save replaces the first, and regs_len alone tells whether
// one is held.
PassCheckpoint s_pass;

constexpr uint64_t k_fnv_basis = 0x14650FB0739D0383ull;
constexpr uint64_t k_fnv_prime = 1099511628211ull;

}  // namespace

extern "C" uint32_t gpu_snapshot_bytes(void) { return k_section_bytes; }

// The caller's buffer must have room for gpu_snapshot_bytes() bytes; the function has no size to
// check against.
extern "C" void gpu_snapshot_write(uint8_t* out) {
    if (out) write_section(out);
}

// Returns 0 with the running state unchanged when the section is refused. On success the work that
// depends on the registers is redone from the restored values, so apply comes before the calls
// below.
extern "C" int gpu_snapshot_read(const uint8_t* in, uint32_t size) {
    GpuSectionImage v;
    if (!parse(in, size, &v)) return 0;
    apply(v);
    psx_video_timing_set_pal(g_gpu.video_mode);
    // The widescreen state belongs to frames drawn before the load and is not part of this
    // section, so it is reset here. A pass checkpoint restores its saved tags and scene instead.
    ws_reset_frame_state();
    ws_reset_tag_stores();
    ws_bdx_reset();
    ws_invalidate_movie_frame_cache();
    resync_backend();
    // The open flag is derived from the restored stream state, so a load in the middle of an
    // upload lets the remaining words continue it.
    gr_vram_upload_set_open(g_gp0.gp0_state == 2);
    ws_nw_sync_target();
    return 1;
}

// Stores the section bytes along with the poll count, the draw-offset statistics and the split
// trace, which the section does not carry. VRAM is not copied here.
extern "C" int gpu_pass_checkpoint_save(void) {
    static_assert(k_section_bytes <= k_pass_regs_capacity, "the section fits the checkpoint");
    write_section(s_pass.regs);
    s_pass.regs_len = k_section_bytes;
    s_pass.poll_count = gpu_gpustat_poll_count();
    s_pass.doff_min = g_doff_min_this;
    s_pass.doff_max = g_doff_max_this;
    s_pass.doff_cnt = g_doff_cnt_this;
    s_pass.split_this = split_trace_this;
    ws_tags_checkpoint_save();
    ws_scene_checkpoint_save();
    return 1;
}

// Puts back what gpu_pass_checkpoint_save stored and then drops it, so a second restore without a
// new save returns 0.
extern "C" int gpu_pass_checkpoint_restore(void) {
    if (s_pass.regs_len == 0) return 0;
    GpuSectionImage v;
    // The checkpoint goes through the same range checks as a loaded section; if it fails them it
    // is dropped and the live state stays as the pass left it.
    if (!parse(s_pass.regs, s_pass.regs_len, &v)) {
        s_pass.regs_len = 0;
        return 0;
    }
    apply(v);
    gpu_set_gpustat_poll_count(s_pass.poll_count);
    g_doff_min_this = s_pass.doff_min;
    g_doff_max_this = s_pass.doff_max;
    g_doff_cnt_this = s_pass.doff_cnt;
    split_trace_this = s_pass.split_this;
    ws_tags_checkpoint_restore();
    ws_scene_checkpoint_restore();
    resync_backend();
    ws_nw_sync_target();
    s_pass.regs_len = 0;
    return 1;
}

// Hashes the section bytes rather than the structs, so padding cannot make equal states differ.
// The poll count is mixed in as one whole word; VRAM, the draw-offset statistics and the split
// trace do not take part.
extern "C" uint64_t gpu_pass_state_hash(void) {
    uint8_t buf[k_section_bytes];
    write_section(buf);
    uint64_t h = k_fnv_basis;
    for (uint8_t b : buf) h = (h ^ b) * k_fnv_prime;
    h = (h ^ gpu_gpustat_poll_count()) * k_fnv_prime;
    return h;
}

// The co-simulation entries share the snapshot format, so a format change reaches both.
extern "C" uint32_t gpu_cosim_snapshot_bytes(void) { return gpu_snapshot_bytes(); }
extern "C" void gpu_cosim_snapshot_write(uint8_t* out) { gpu_snapshot_write(out); }

namespace {

struct DumpField {
    const char* name;
    uint16_t offset;
    uint8_t width;
};

// Register fields (without lcf) and stream fields, in section order.
constexpr DumpField k_dump_regs[] = {
    {"texpage_x", 0, 4},          {"texpage_y", 4, 4},          {"semi_transparency", 8, 4},
    {"texpage_colors", 12, 4},    {"dither_enabled", 16, 4},    {"draw_to_display", 20, 4},
    {"texture_disable", 24, 4},   {"texture_window_value", 28, 4}, {"set_mask_bit", 32, 4},
    {"check_mask_bit", 36, 4},    {"interlace_field", 40, 4},   {"reverse_flag", 44, 4},
    {"draw_area_left", 48, 4},    {"draw_area_top", 52, 4},     {"draw_area_right", 56, 4},
    {"draw_area_bottom", 60, 4},  {"draw_offset_x", 64, 4},     {"draw_offset_y", 68, 4},
    {"hres1", 72, 4},             {"hres2", 76, 4},             {"vres", 80, 4},
    {"video_mode", 84, 4},        {"display_depth", 88, 4},     {"vertical_interlace", 92, 4},
    {"display_disabled", 96, 4},  {"irq1_flag", 100, 4},        {"dma_direction", 104, 4},
    {"display_area_x", 112, 4},   {"display_area_y", 116, 4},   {"h_display_x1", 120, 4},
    {"h_display_x2", 124, 4},     {"v_display_y1", 128, 4},     {"v_display_y2", 132, 4},
    {"gpuread_latch", 136, 4},    {"gp0_state", 140, 4},
};
// Starts at byte 208 because the sixteen command words at 144-207 are printed by their own loop in
// gpu_cosim_dump.
constexpr DumpField k_dump_stream[] = {
    {"gp0_words_collected", 208, 4}, {"gp0_words_needed", 212, 4}, {"gp0_next_source_addr", 216, 4},
    {"gp0_cmd_source_addr", 220, 4}, {"polyline_color", 224, 2},   {"polyline_prev_x", 226, 4},
    {"polyline_prev_y", 230, 4},     {"polyline_prev_c", 234, 2},  {"polyline_semi_trans", 236, 4},
    {"polyline_has_prev", 240, 4},   {"vram_write_x", 244, 2},     {"vram_write_y", 246, 2},
    {"vram_write_w", 248, 2},        {"vram_write_h", 250, 2},     {"vram_write_col", 252, 2},
    {"vram_write_row", 254, 2},      {"vram_write_remaining", 256, 4}, {"vram_read_active", 260, 4},
    {"vram_read_x", 264, 2},         {"vram_read_y", 266, 2},      {"vram_read_w", 268, 2},
    {"vram_read_h", 270, 2},         {"vram_read_col", 272, 2},    {"vram_read_row", 274, 2},
};

// Assembles the value byte by byte, low byte first, so host byte order and the unaligned 4-byte
// fields, such as the one at 226, do not matter. Width may be at most 4.
uint32_t le(const uint8_t* p, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= (uint32_t)p[i] << (8 * i);
    return v;
}

struct DumpOut {
    char* buf;
    uint32_t size;
    uint32_t len;
    // False once the buffer is full; the text stays terminated.
    bool put(const char* text) {
        const uint32_t n = (uint32_t)std::strlen(text);
        // The terminator needs a byte as well: with size 8, len 5 and a 3-character text, two
        // characters are copied and the terminator goes to buf[7]. Since len stays below size, the
        // subtraction cannot wrap.
        if (len + n >= size) {
            const uint32_t room = size - 1 - len;
            std::memcpy(buf + len, text, room);
            len = size - 1;
            buf[len] = 0;
            return false;
        }
        std::memcpy(buf + len, text, n + 1);
        len += n;
        return true;
    }
};

}  // namespace

// Writes one line of name and hex value pairs in section order and stops at the first item that
// does not fit, leaving a terminated, cut-off line. A buffer below two bytes is not written at
// all, not even a terminator.
extern "C" void gpu_cosim_dump(char* buf, uint32_t size) {
    if (!buf || size < 2) return;
    uint8_t sec[k_section_bytes];
    write_section(sec);
    DumpOut out{buf, size, 0};
    buf[0] = 0;
    char item[64];
    for (const DumpField& f : k_dump_regs) {
        // Signed fields print as their raw 32-bit pattern, so a draw offset of -1 shows as
        // ffffffff.
        std::snprintf(item, sizeof item, " %s %llx", f.name, (unsigned long long)le(sec + f.offset, f.width));
        if (!out.put(item)) return;
    }
    for (int i = 0; i < 16; ++i) {
        std::snprintf(item, sizeof item, " gp0_cmd_buf%d %08x", i, (unsigned)le(sec + 144 + 4 * i, 4));
        if (!out.put(item)) return;
    }
    for (const DumpField& f : k_dump_stream) {
        std::snprintf(item, sizeof item, " %s %llx", f.name, (unsigned long long)le(sec + f.offset, f.width));
        if (!out.put(item)) return;
    }
    out.put("\n");
}

// Zeroing regs_len is what makes a later restore return 0 until a new save.
void gpu_pass_checkpoint_power_on_reset(void) { s_pass = {}; }
