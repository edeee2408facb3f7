// HD texture cache, texture banks and HD texture mode.
#include "render/gl/draw/gl_hd_cache.h"

#include <cstdlib>

#include "render/effects/framegen/fg_state.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_state.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "runtime/host/env.h"

// 0 means no bank is selected.
GLuint g_selected_bank_tex = 0;
int g_selected_bank_live_clut = 0;
// Set when turning HD mode on had to wait for the open frame; any later mode call clears it first.
int g_hd_authority_pending = 0;

namespace {
constexpr uint64_t k_mib = 1ull << 20;
constexpr uint64_t k_default_budget_mib = 2048;
constexpr uint64_t k_min_budget_mib = 64;
constexpr uint64_t k_max_budget_mib = 16384;
constexpr GLenum k_max_anisotropy = 0x84FE;  // GL_TEXTURE_MAX_ANISOTROPY

// A slot is free when its texture is 0. Used slots are also chained through prev and next in order
// of use.
HdGlCacheEntry s_hd_gl_cache[k_hd_gl_slots];
// Hash table from key pair to slot: 0 is empty, the marker is a deleted entry, and any other value
// is the slot number plus 1.
uint16_t s_hd_gl_hint[k_hd_gl_hints];
int s_hd_gl_markers = 0;
int s_hd_gl_next_free = 0;
// The head is the entry used last and the tail is the next to be evicted; -1 means the list is
// empty.
int s_hd_gl_head = -1;
int s_hd_gl_tail = -1;
uint64_t s_hd_gl_cache_bytes = 0;
uint64_t s_hd_gl_cache_clock = 0;
int s_hd_gl_entries = 0;

// Bank textures by bank number; live until shutdown.
GLuint s_bank_tex[65536];
// When set, it replaces the mod bank pixels as the source for select_bank.
GlBankSource s_bank_source_for_test = nullptr;

uint64_t s_budget = 0;  // 0: not read yet

void forget_budget() { s_budget = 0; }

// Shifting by 49 keeps the top 15 bits, so the probe starts at 0 to 32767 and the hint table must
// have at least that many entries.
uint32_t hint_slot(uint64_t key1, uint64_t key2) {
    return uint32_t((((key2 * 0x9E3779B97F4A7C15ull) ^ key1) * 0xD6E8FEB86659FD93ull) >> 49);
}

// First empty or marked slot of the key pair's probe sequence, or -1.
int free_hint(uint64_t key1, uint64_t key2) {
    uint32_t h = hint_slot(key1, key2);
    for (int i = 0; i < k_hd_gl_hints; ++i, h = (h + 1) % k_hd_gl_hints)
        if (s_hd_gl_hint[h] == 0 || s_hd_gl_hint[h] == k_hd_gl_hint_marker) return int(h);
    return -1;
}

// An empty slot ends the probe, while a marker is stepped over because the wanted key may have
// been placed behind it. Keys are compared in the entry itself, since different pairs can share a
// start slot.
int lookup(uint64_t key1, uint64_t key2) {
    uint32_t h = hint_slot(key1, key2);
    for (int i = 0; i < k_hd_gl_hints; ++i, h = (h + 1) % k_hd_gl_hints) {
        const uint16_t v = s_hd_gl_hint[h];
        if (v == 0) return -1;
        if (v == k_hd_gl_hint_marker) continue;
        const HdGlCacheEntry& e = s_hd_gl_cache[v - 1];
        if (e.texture && e.key1 == key1 && e.key2 == key2) return v - 1;
    }
    return -1;
}

// Changes the order list only; texture, hint, byte total and entry count remain for the caller to
// settle.
void unlink(int i) {
    HdGlCacheEntry& e = s_hd_gl_cache[i];
    if (e.prev >= 0) s_hd_gl_cache[e.prev].next = e.next;
    else s_hd_gl_head = e.next;
    if (e.next >= 0) s_hd_gl_cache[e.next].prev = e.prev;
    else s_hd_gl_tail = e.prev;
    e.prev = e.next = -1;
}

// The entry must not be in the list already, or its old neighbours would keep pointing at it; hits
// therefore call unlink first.
void push_head(int i) {
    HdGlCacheEntry& e = s_hd_gl_cache[i];
    e.prev = -1;
    e.next = int16_t(s_hd_gl_head);
    if (s_hd_gl_head >= 0) s_hd_gl_cache[s_hd_gl_head].prev = int16_t(i);
    s_hd_gl_head = i;
    if (s_hd_gl_tail < 0) s_hd_gl_tail = i;
}

// Resumes after the slot given out last, which avoids rescanning the filled start of the table.
// The slot is not reserved: it counts as used only once a texture is stored in it.
int find_free() {
    if (s_hd_gl_entries >= k_hd_gl_slots) return -1;
    for (int n = 0; n < k_hd_gl_slots; ++n) {
        const int i = (s_hd_gl_next_free + n) % k_hd_gl_slots;
        if (!s_hd_gl_cache[i].texture) {
            s_hd_gl_next_free = (i + 1) % k_hd_gl_slots;
            return i;
        }
    }
    return -1;
}

// A queued primitive may still sample a texture that is about to go.
void flush_users() {
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    hiw_flush_queue();
}

// Flushes first, then takes the entry out of the list, the hint table and GL. The keys must still
// be in the entry when the hint is searched, so the entry is wiped last.
void evict(int i) {
    flush_users();
    HdGlCacheEntry& e = s_hd_gl_cache[i];
    unlink(i);
    uint32_t h = hint_slot(e.key1, e.key2);
    for (int n = 0; n < k_hd_gl_hints; ++n, h = (h + 1) % k_hd_gl_hints) {
        if (s_hd_gl_hint[h] == 0) break;
        if (s_hd_gl_hint[h] == uint16_t(i + 1)) {
            // A marker rather than 0, because an empty slot here would cut off keys that were
            // probed past it.
            s_hd_gl_hint[h] = k_hd_gl_hint_marker;
            ++s_hd_gl_markers;
            break;
        }
    }
    GLuint t = GLuint(e.texture);
    if (t && g_gl_context.handle) g_glDeleteTextures(1, &t);
    // GL may hand out the deleted name again, so the batch must not go on treating it as its
    // current texture.
    if (g_gl_batch.textured.hd_tex == t) g_gl_batch.textured.hd_tex = 0;
    gpu_hd_textures_note_gl_cache(1);
    s_hd_gl_cache_bytes -= e.bytes;
    e = {};
    e.prev = e.next = -1;
    --s_hd_gl_entries;
}

// Only forgets the entries and makes no GL call, so delete_cached_textures has to run first or the
// textures are lost. The use clock keeps counting.
void reset_cache() {
    for (HdGlCacheEntry& e : s_hd_gl_cache) {
        e = {};
        e.prev = e.next = -1;
    }
    for (uint16_t& h : s_hd_gl_hint) h = 0;
    s_hd_gl_markers = 0;
    s_hd_gl_next_free = 0;
    s_hd_gl_head = s_hd_gl_tail = -1;
    s_hd_gl_cache_bytes = 0;
    s_hd_gl_entries = 0;
    g_gl_batch.textured.hd_tex = 0;
}

// Leaves the entries naming deleted textures; reset_cache must follow before the next lookup.
void delete_cached_textures() {
    if (!g_gl_context.handle || !g_glDeleteTextures) return;
    for (HdGlCacheEntry& e : s_hd_gl_cache)
        if (e.texture) {
            GLuint t = GLuint(e.texture);
            g_glDeleteTextures(1, &t);
        }
}

// Bank numbers are zeroed even without a context, since the names mean nothing once it is gone.
void delete_bank_textures() {
    for (GLuint& t : s_bank_tex) {
        if (t && g_gl_context.handle && g_glDeleteTextures) g_glDeleteTextures(1, &t);
        t = 0;
    }
    g_selected_bank_tex = 0;
    g_selected_bank_live_clut = 0;
}

// Returns 0 on any GL error. Errors left by earlier calls are drained first, so that the check at
// the end sees only this upload.
GLuint create_hd_texture(const GpuHdTextureImage& img) {
    while (g_glGetError() != GL_NO_ERROR) {
    }
    GLuint t = 0;
    g_glActiveTexture(GL_TEXTURE2);
    g_glGenTextures(1, &t);
    g_glBindTexture(GL_TEXTURE_2D, t);
    g_glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    g_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels);
    // The filter and mipmaps are settled at upload; a cached texture keeps them if the setting
    // changes later.
    const bool filter = g_gl_prim.texture_filter != 0;
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (g_gl_draw_settings.anisotropy >= 2)
        g_glTexParameteri(GL_TEXTURE_2D, k_max_anisotropy, g_gl_draw_settings.anisotropy);
    if (filter) g_glGenerateMipmap(GL_TEXTURE_2D);
    g_glBindTexture(GL_TEXTURE_2D, 0);
    g_glActiveTexture(GL_TEXTURE0);
    if (g_glGetError() != GL_NO_ERROR) {
        g_glDeleteTextures(1, &t);
        return 0;
    }
    return t;
}

bool usable(const GpuHdTextureImage& img) {
    if (!img.pixels || img.width <= 0 || img.height <= 0 || img.u_extent <= 0 || img.v_extent <= 0) return false;
    // The upload assumes rows without padding, so a stride other than 4 bytes per pixel is
    // refused.
    if (int64_t(img.stride) != int64_t(img.width) * 4) return false;
    if (g_gl_scale.max_dimension > 0 && (img.width > g_gl_scale.max_dimension || img.height > g_gl_scale.max_dimension))
        return false;
    // An image larger than the whole budget is refused, which lets the eviction loop in
    // hd_gl_texture_for always make enough room. A 4096 x 4096 image takes 64 MiB and just fits
    // the smallest budget.
    return uint64_t(img.height) * uint64_t(img.stride) <= hd_gl_cache_budget();
}

// Uses the low 16 bits of `bank`; 0 switches banks off and succeeds. Other banks are uploaded on
// first selection and reused afterwards.
int select_bank(uint32_t bank, int live_clut) {
    g_selected_bank_live_clut = 0;
    const uint32_t b = bank & 0xFFFF;
    if (b == 0) {
        g_selected_bank_tex = 0;
        return 1;
    }
    if (!gl_renderer_texture_banks_supported()) return 0;
    if (!s_bank_tex[b]) {
        int w = 0, h = 0;
        const uint16_t* px = s_bank_source_for_test ? s_bank_source_for_test(b, &w, &h)
                                                    : mod_texture_bank_pixels(b, &w, &h);
        if (!px || w <= 0 || h <= 0) return 0;
        while (g_glGetError() != GL_NO_ERROR) {
        }
        GLint align = 4, row = 0;
        // The caller's unpack settings are saved because the upload changes them.
        g_glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
        g_glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row);
        GLuint t = 0;
        g_glActiveTexture(GL_TEXTURE0);
        g_glGenTextures(1, &t);
        g_glBindTexture(GL_TEXTURE_2D, t);
        // Integer textures cannot be filtered linearly, so nearest sampling is required.
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Rows are 16-bit and may have an odd width: 3 pixels take 6 bytes, and the default
        // alignment of 4 would skip to 8.
        g_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        g_glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        g_glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, w, h, 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, px);
        g_glPixelStorei(GL_UNPACK_ALIGNMENT, align);
        g_glPixelStorei(GL_UNPACK_ROW_LENGTH, row);
        g_glBindTexture(GL_TEXTURE_2D, 0);
        if (g_glGetError() != GL_NO_ERROR) {
            g_glDeleteTextures(1, &t);
            return 0;
        }
        // Stored only after a clean upload, so a failed bank is tried again at the next selection.
        s_bank_tex[b] = t;
    }
    g_selected_bank_tex = s_bank_tex[b];
    g_selected_bank_live_clut = live_clut ? 1 : 0;
    return 1;
}
}  // namespace

uint64_t hd_gl_cache_budget_for(const char* text) {
    if (!text) return k_default_budget_mib * k_mib;
    int64_t v = 0;
    env_parse_int(text, ENV_DECIMAL, &v);
    // Out-of-range values go to the nearer limit: 16 becomes 64 MiB and 100000 becomes 16384 MiB.
    const uint64_t mib = v < int64_t(k_min_budget_mib)   ? k_min_budget_mib
                         : v > int64_t(k_max_budget_mib) ? k_max_budget_mib
                                                         : uint64_t(v);
    return mib * k_mib;
}

// The smallest budget is 64 MiB, so 0 can safely mark a value not read yet.
uint64_t hd_gl_cache_budget(void) {
    if (!s_budget) {
        env_on_reset(forget_budget);
        s_budget = hd_gl_cache_budget_for(env_text("PSX_HD_GL_CACHE_MIB"));
    }
    return s_budget;
}

void hd_gl_hint_insert(uint64_t key1, uint64_t key2, int slot) {
    // Markers lengthen every probe, so past the limit the table is rebuilt from the live entries,
    // which drops them all.
    if (s_hd_gl_markers > k_hd_gl_marker_limit) {
        for (uint16_t& h : s_hd_gl_hint) h = 0;
        s_hd_gl_markers = 0;
        for (int i = 0; i < k_hd_gl_slots; ++i) {
            const HdGlCacheEntry& e = s_hd_gl_cache[i];
            // The new entry may already hold its texture and keys; skipping it here keeps it from
            // being entered twice, since it is added below.
            if (!e.texture || i == slot) continue;
            const int h = free_hint(e.key1, e.key2);
            if (h >= 0) s_hd_gl_hint[h] = uint16_t(i + 1);
        }
    }
    const int h = free_hint(key1, key2);
    if (h < 0) return;
    if (s_hd_gl_hint[h] == k_hd_gl_hint_marker) --s_hd_gl_markers;
    s_hd_gl_hint[h] = uint16_t(slot + 1);
}

// Returns the cached texture or uploads the image, evicting the least recently used entries for
// room. 0 means the image cannot be used or the upload failed.
GLuint hd_gl_texture_for(const GpuHdTextureImage* image) {
    if (!image || !g_gl_context.pipeline_ready) return 0;
    const GpuHdTextureImage& img = *image;
    // The generation is part of the key, so a changed image misses and its older texture stays
    // until eviction or a cache clear.
    const int hit = lookup(img.key, img.generation);
    if (hit >= 0) {
        HdGlCacheEntry& e = s_hd_gl_cache[hit];
        e.last_use = ++s_hd_gl_cache_clock;
        unlink(hit);
        push_head(hit);
        gpu_hd_textures_note_applied();
        return GLuint(e.texture);
    }
    int slot = find_free();
    if (!usable(img)) return 0;
    const uint64_t bytes = uint64_t(img.height) * uint64_t(img.stride);
    const uint64_t budget = hd_gl_cache_budget();
    // Evicts from the tail until there is both a slot and room: with a 64 MiB budget and 8 MiB
    // wanted, it goes on until at most 56 MiB are held. The last victim's slot is reused.
    while (slot < 0 || s_hd_gl_cache_bytes + bytes > budget) {
        const int victim = s_hd_gl_tail;
        if (victim < 0) return 0;
        evict(victim);
        slot = victim;
    }
    const GLuint t = create_hd_texture(img);
    if (!t) return 0;
    HdGlCacheEntry& e = s_hd_gl_cache[slot];
    e.key1 = img.key;
    e.key2 = img.generation;
    e.last_use = ++s_hd_gl_cache_clock;
    e.texture = int32_t(t);
    e.bytes = bytes;
    e.width = img.width;
    e.height = img.height;
    hd_gl_hint_insert(e.key1, e.key2, slot);
    push_head(slot);
    s_hd_gl_cache_bytes += bytes;
    ++s_hd_gl_entries;
    gpu_hd_textures_note_gl_cache(0);
    // The draw that uploads it is drawn with it too.
    gpu_hd_textures_note_applied();
    return t;
}

void hd_gl_cache_stats(HdGlCacheStats* out) {
    if (!out) return;
    *out = {s_hd_gl_entries, s_hd_gl_cache_bytes, s_hd_gl_markers, s_hd_gl_head, s_hd_gl_tail, s_hd_gl_cache_clock};
}

// Deletion comes before the reset, which erases the names that deletion needs.
void gl_hd_shutdown(void) {
    delete_cached_textures();
    reset_cache();
    delete_bank_textures();
}

extern "C" void gl_renderer_clear_hd_texture_cache(void) {
    gl_rth_acquire("clear_hd_texture_cache");
    // Queued draws may still sample these textures, so they are drawn before the deletion. Bank
    // textures are kept.
    if (g_gl_context.pipeline_ready) flush_users();
    delete_cached_textures();
    reset_cache();
}

// A plain query: it does not move the entry in the order of use.
extern "C" int gl_renderer_hd_texture_cached(uint64_t key1, uint64_t key2, int* width, int* height) {
    const int i = lookup(key1, key2);
    if (i < 0) return 0;
    if (width) *width = s_hd_gl_cache[i].width;
    if (height) *height = s_hd_gl_cache[i].height;
    return 1;
}

// Banks are refused in HD texture mode. With cpu_auth_dual set they are allowed only while netplay
// is active and requires them.
extern "C" int gl_renderer_texture_banks_supported(void) {
    if (!g_gl_context.pipeline_ready || g_gl_coherence.hd_native_authority) return 0;
    return !g_gl_coherence.cpu_auth_dual || (psx_mod_netplay_is_active() && psx_mod_netplay_requires_texture_banks());
}

extern "C" int gl_renderer_select_texture_bank(uint32_t bank) {
    gl_rth_acquire("select_texture_bank");
    return select_bank(bank, 0);
}

extern "C" int gl_renderer_select_texture_bank_live_clut(uint32_t bank) {
    gl_rth_acquire("select_texture_bank_live_clut");
    return select_bank(bank, (bank & 0xFFFF) != 0);
}

// Turning the mode on while a frame's VRAM upload is open is postponed; turning it off takes
// effect at once.
extern "C" void gl_renderer_set_hd_texture_mode(int on) {
    gl_rth_acquire("set_hd_texture_mode");
    g_hd_authority_pending = 0;
    const int want = on ? 1 : 0;
    if (!g_gl_coherence.hd_native_authority && g_gl_context.pipeline_ready && g_rt_mirror.vram_upload_open && want) {
        // The render thread applies it when its frame closes.
        g_hd_authority_pending = 1;
        return;
    }
    if (want == g_gl_coherence.hd_native_authority) return;
    if (g_gl_context.pipeline_ready) {
        // Queued draws and uploads must land before authority moves, as they were made under the
        // old mode.
        flush_flat_batch_impl();
        flush_tex_batch_impl();
        flush_cpu_upload();
        hiw_flush_queue();
        if (want) {
            // Reads back what GL has drawn, because gpu_dirty is zeroed below and would no longer
            // ask for it.
            ensure_cpu();
        } else {
            // Queues all 1024 x 512 pixels, so the GL copy matches the processor copy before it is
            // relied on again.
            up_add(0, 0, 1023, 511);
            flush_cpu_upload();
        }
    }
    g_gl_coherence.hd_native_authority = want;
    g_fg.ctl.broken = 1;
    g_gl_coherence.gpu_dirty = 0;
    g_gl_coherence.cpu_dirty = {};
    // Banks are not supported in this mode, so a selection made earlier must not carry over.
    if (want) {
        g_selected_bank_tex = 0;
        g_selected_bank_live_clut = 0;
    }
}

extern "C" int gl_renderer_hd_texture_mode(void) { return g_gl_coherence.hd_native_authority; }

extern "C" void gl_hd_bank_source_for_test(GlBankSource source) { s_bank_source_for_test = source; }

// Unlike a cache clear, this also restarts the use clock, drops the bank textures and leaves HD
// mode without syncing the two VRAM copies.
extern "C" void gl_hd_power_on_reset(void) {
    delete_cached_textures();
    reset_cache();
    delete_bank_textures();
    s_hd_gl_cache_clock = 0;
    g_gl_coherence.hd_native_authority = 0;
    g_hd_authority_pending = 0;
}
