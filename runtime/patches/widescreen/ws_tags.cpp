// Packet tags: open-addressed tables keyed by a GPU packet's guest address,
// each entry stamped with its frame and, mostly, a guard hash of the packet's
// words so a reused address stops matching by itself.
#include "runtime/patches/widescreen/ws_tags.h"

#include <cmath>
#include <cstring>

#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/include/cpu_state.h"
#include "runtime/patches/widescreen/ws_internal.h"

// Remembers, for guest packets the game or a mod has tagged, how widescreen drawing should place
// them, and answers that question while the GPU executes each packet. A tagging call checks the
// packet, picks a slot near its address and stamps the current frame; a later query rebuilds the
// key from the source address of the current GP0 command and accepts a stamp at most two frames
// old. Screen tags and roles are keyed by the packet header, the other stores by the first command
// word four bytes later, so insertion and lookup must agree on that offset. Backdrop
// classification combines these tags with a per-frame phase and a debug filter.
WsTagTables g_ws_tags;
WsTagStats ws_hud_tag_stats, ws_background_tag_stats;
int32_t ws_nw_phase_backdrop = 0, ws_nw_textured_edges = 0, g_ws_tex_edge_pct = 0, ws_nw_flat_backdrop = 0;
int32_t ws_nw_hud_corners = 0, ws_nw_hud_tag_rects = 0, ws_nw_backdrop = 0;
uint32_t ws_nw_left_hud_packet_lo = 0, ws_nw_left_hud_packet_hi = 0;
int32_t g_dbg_mode = 0;
uint32_t g_dbg_lo = 0, g_dbg_hi = 0, g_dbg_clut = 0;
uint32_t g_dbg_match_n = 0, g_dbg_match_tagged = 0;
// No real frame is expected to equal the starting value, so the first packet seen opens a new
// source range instead of widening 0..0.
uint32_t bdg_src_frame = 0xFFFFFFFFu, g_bdg_src_lo = 0, g_bdg_src_hi = 0;
int32_t ws_gte_sxy_tracking = 0;

namespace {

constexpr uint64_t k_prime = 0x100000001B3ull;
constexpr uint64_t k_basis = 0x14650FB0739D0383ull;
// Insertion and lookup must probe the same number of slots; a lookup that probed fewer would miss
// entries pushed away from their home slot.
constexpr int k_probes = 8;
constexpr int k_role_probes = 4;

// Running counts of the current frame. Readers see the g_dbg_ copies, which change only at the
// frame snapshot.
uint32_t s_dbg_match_n = 0, s_dbg_match_tagged = 0;
// One frame stamp per projected screen position, indexed by sxy_index; 0 means never noted.
uint16_t s_gte_sxy[k_ws_gte_sxy_entries];
// One checkpoint at a time, as the GPU's own.
WsTagTables s_saved_tags;
WsPrepassState s_saved_prepass;
bool s_saved = false;

uint32_t frame_now() { return Kelvane::ws_frame(); }
// Unsigned subtraction keeps this right across counter wrap: a tag stamped in frame 10 counts in
// 10, 11 and 12. A stamp ahead of now gives a huge difference and is refused, so tags do not
// survive the counter going back.
bool recent(uint32_t now, uint32_t stamp) { return now - stamp <= 2; }
int sign(int32_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

bool widescreen_scaled() { return ws_xnum != ws_xden; }
bool frame_43() { return gpu_ws_present_native_43() != 0; }

// The current command's words and count; false when it has no guest source.
bool current_source(uint32_t* src) {
    *src = g_gp0.gp0_cmd_source_addr;
    // An address of all ones marks a command that did not come from guest memory, so no tag can
    // belong to it.
    return *src != 0xFFFFFFFFu;
}
// Limited to the 16 words the tagging side accepts, with zero for a count that is not positive, so
// hashing never runs past what a guard can cover.
uint32_t current_count() {
    const int32_t n = g_gp0.gp0_words_needed;
    return n > 0 ? (uint32_t)(n > 16 ? 16 : n) : 0;
}
uint64_t current_hash() { return ws_guard_hash(g_gp0.gp0_cmd_buf, current_count()); }

// Only the stores that share WsAnchorEntry are reachable here; any other id gives null, which
// insertion ignores and lookup reports as no tag.
WsAnchorEntry* anchor_store(int store) {
    switch (store) {
    case WS_TAG_HUD_ANCHOR: return g_ws_tags.hud;
    case WS_TAG_BACKGROUND: return g_ws_tags.background;
    case WS_TAG_REVEAL_CLEAR: return g_ws_tags.reveal;
    case WS_TAG_SCREEN_MASK: return g_ws_tags.screen_mask;
    default: return nullptr;
    }
}
WsRepeatEntry* repeat_store(int store) {
    if (store == WS_TAG_REPEAT_RECT) return g_ws_tags.repeat;
    if (store == WS_TAG_FEEDBACK_RECT) return g_ws_tags.feedback;
    return nullptr;
}

// The slot an insertion takes: same key or empty first, else the highest old
// probe, else the home slot.
template <typename Entry, typename Empty>
uint32_t pick_slot(const Entry* table, uint32_t size, int probes, uint32_t key, uint32_t frame, Empty empty) {
    // Packets are word-aligned, so the low two bits carry nothing and are dropped. The mask works
    // as a modulo only while the table size is a power of two.
    const uint32_t home = (key >> 2) & (size - 1);
    for (int i = 0; i < probes; i++) {
        const uint32_t s = (home + (uint32_t)i) & (size - 1);
        if (empty(table[s]) || table[s].key == key) return s;
    }
    // Reached when every probed slot holds another key. An age of 3 is the first one the lookups
    // refuse, so such an entry can be replaced without losing a live tag.
    for (int i = probes - 1; i >= 1; i--) {
        const uint32_t s = (home + (uint32_t)i) & (size - 1);
        if (frame - table[s].frame >= 3) return s;
    }
    // All probes are live, so the packet at the home slot loses its tag.
    return home;
}

// Header address checks shared by the tagging operations; the words follow at a + 4.
bool header_words(uint32_t a, uint32_t* words, uint32_t* count) {
    // The second test stops a + 4 from wrapping round to address zero.
    if ((a & 3) || a >= 0xFFFFFFFCu) return false;
    return ws_hud_command_words(a + 4, words, count) != 0;
}

WsGuard guard_of(const uint32_t* words, uint32_t count) {
    WsGuard g;
    ws_prepass_packet_guard(&g, words, count);
    return g;
}

// Calls are counted before validation, so rejected is a subset of tag_calls. A tag is refused when
// native wide is not configured and the scale ratio is 1:1, as nothing would then be moved.
int tag_anchor_common(uint32_t a, int32_t side, int32_t projected) {
    ws_hud_tag_stats.tag_calls++;
    uint32_t words[16], n = 0;
    if (!(ws_native_wide_configured() || widescreen_scaled()) || !header_words(a, words, &n)) {
        ws_hud_tag_stats.rejected++;
        return 0;
    }
    const uint32_t frame = frame_now();
    const WsGuard g = guard_of(words, n);
    // The key is the first command word, a + 4, because ws_explicit_hud_anchor_ex looks up the
    // command's source address unchanged.
    ws_hud_anchor_insert_stored(WS_TAG_HUD_ANCHOR, psx_gpu_packet_key(a + 4), sign(side), projected, &g, frame);
    ws_hud_tag_stats.last_tag_frame = frame;
    return 1;
}

// Screen-tag match of one key: the first pass (header key) may check guards.
bool screen_pass_matches(uint32_t key, bool guard_pass) {
    if (key == 0) return false;
    const uint32_t now = frame_now();
    const uint32_t home = (key >> 2) & (k_ws_tag_entries - 1);
    const uint32_t n = current_count();
    uint64_t h = 0;
    bool have_hash = false;
    for (int i = 0; i < k_probes; i++) {
        const WsScreenTagEntry& e = g_ws_tags.screen[(home + (uint32_t)i) & (k_ws_tag_entries - 1)];
        if (e.key != key || !recent(now, e.frame)) continue;
        if (!e.guarded) return true;
        if (!guard_pass) continue;
        // The hash is computed at most once per call, and only after a guarded entry with the
        // right key and age turns up, since most packets carry no tag.
        if (!have_hash) {
            h = current_hash();
            have_hash = true;
        }
        if (e.guard_count == n && e.guard_hash == h) return true;
    }
    return false;
}

// The mask accepts polygon opcodes 0x20 to 0x3F with the texture bit set: 0x2C & 0xE4 is 0x24 and
// matches, while 0x28 gives 0x20 and does not. Of the rectangles, only the variable-size textured
// ones count.
bool textured_command(uint32_t w0) {
    const uint32_t op = w0 >> 24;
    return (w0 & 0xE4000000u) == 0x24000000u || (op >= 0x64 && op <= 0x67);
}

// Modes 2 and 3 compare the upper half of a fixed command word and so look at textured commands
// only. Modes 4 and 5 split by screen tag, and an unknown mode matches nothing.
int dbg_filter_match() {
    const uint32_t w0 = g_gp0.gp0_cmd_buf[0];
    const bool tex = textured_command(w0);
    bool tagged = false, m = false;
    switch (g_dbg_mode) {
    case 1: {
        const uint32_t phys = g_gp0.gp0_cmd_source_addr & 0x1FFFFFFFu;
        // Both ends are inclusive, but the range must be non-empty: equal bounds, including the
        // reset state of 0 and 0, match nothing.
        m = g_dbg_hi > g_dbg_lo && phys >= g_dbg_lo && phys <= g_dbg_hi;
        break;
    }
    case 2: m = tex && (g_gp0.gp0_cmd_buf[2] >> 16) == (g_dbg_clut & 0xFFFF); break;
    case 3: m = tex && ((g_gp0.gp0_cmd_buf[4] >> 16) & 0x1FF) == (g_dbg_clut & 0x1FF); break;
    case 4: m = tagged = psx_ws_prim_is_tagged() != 0; break;
    case 5: m = tex && !psx_ws_prim_is_tagged(); break;
    case 6: m = tex; break;
    case 7: m = true; break;
    case 8: m = !tex; break;
    default: break;
    }
    if (!m) return 0;
    // Mode 4 already knows the answer; the other modes look the tag up only for packets that
    // matched.
    if (g_dbg_mode != 4) tagged = psx_ws_prim_is_tagged() != 0;
    s_dbg_match_n++;
    if (tagged) s_dbg_match_tagged++;
    return 1;
}

// Packs nine bits of y above ten bits of x into a 19-bit index. The XOR flips the top bit of each,
// so signed coordinates run in order: x = -512 gives column 0, x = 0 column 512, y = -256 row 0.
// Coordinates outside those ranges wrap onto other cells.
uint32_t sxy_index(int32_t x, int32_t y) {
    return ((((uint32_t)y << 10) & 0x7FFFFu) | ((uint32_t)x & 0x3FFu)) ^ 0x40200u;
}

}  // namespace

extern "C" {

// An FNV-1a style hash, xor then multiply, over the bytes of each word from the lowest up. The
// count is mixed in last, so lists of different length end differently even when the running hash
// agrees. Insertion and lookup must both use this function.
uint64_t ws_guard_hash(const uint32_t* words, uint32_t count) {
    uint64_t h = k_basis;
    for (uint32_t i = 0; i < count; i++)
        for (int b = 0; b < 4; b++) h = (h ^ ((words[i] >> (8 * b)) & 0xFF)) * k_prime;
    return (h ^ count) * k_prime;
}

void ws_prepass_packet_guard(WsGuard* guard, const uint32_t* words, uint32_t count) {
    if (!guard) return;
    guard->count = count;
    guard->hash = ws_guard_hash(words, count);
}

// Reads the GP0 command at a guest address into words, which needs room for 16, and sets count. On
// failure it returns 0 with both outputs untouched, because everything is checked before the copy.
int ws_hud_command_words(uint32_t address, uint32_t* words, uint32_t* count) {
    if (address & 3) return 0;
    const uint32_t phys = address & 0x1FFFFFFFu;
    // Written as a subtraction on the RAM size, so the whole first word has to fit before it is
    // read. Addresses outside RAM are accepted only inside the mod DMA memory.
    const bool in_ram = phys <= g_psx_ram_size - 4;
    const bool in_arena = !in_ram && psx_mod_gpu_dma_memory_contains(address, 4);
    if (!in_ram && !in_arena) return 0;
    const uint32_t w0 = psx_read_word(address);
    // The signed comparison drops opcodes below 0x20 and also those from 0x80 up, which are
    // negative as int32_t. Only the drawing opcodes 0x20 to 0x7F go on.
    if ((int32_t)w0 < 0x20000000) return 0;
    const int n = gp0_command_word_count(w0 >> 24);
    if (n <= 0 || n > 16) return 0;
    const uint32_t bytes = (uint32_t)n * 4;
    // The first word alone was checked above; now that the length is known, the entire command
    // must lie in the same kind of memory.
    if (in_ram ? phys + bytes > g_psx_ram_size : !psx_mod_gpu_dma_memory_contains(address, bytes)) return 0;
    for (int i = 0; i < n; i++) words[i] = psx_read_word(address + 4u * (uint32_t)i);
    *count = (uint32_t)n;
    return 1;
}

// Stores the tag without validating the packet; callers do that first. A null guard is recorded as
// zero words with the empty hash, so it matches only a lookup that asks with a count of 0.
void ws_hud_anchor_insert_stored(int store, uint32_t key, int32_t side, int32_t projected, const WsGuard* guard,
                                 uint32_t frame) {
    WsAnchorEntry* t = anchor_store(store);
    if (!t) return;
    const uint32_t s =
        pick_slot(t, k_ws_tag_entries, k_probes, key, frame, [](const WsAnchorEntry& e) { return !e.occupied; });
    WsAnchorEntry& e = t[s];
    e.key = key;
    e.frame = frame;
    e.side = (int8_t)sign(side);
    e.occupied = 1;
    e.projected = projected ? 1 : 0;
    e.guard_count = guard ? guard->count : 0;
    e.guard_hash = guard ? guard->hash : k_ws_empty_guard_hash;
}

// Same slot and guard rules as the anchor insertion, on the smaller rectangle table type. Lookups
// return repeats directly and use 0 for a miss, so a stored value of 0 would read as no tag.
void ws_repeat_rect_tag_insert(int store, uint32_t key, int32_t repeats, const WsGuard* guard, uint32_t frame) {
    WsRepeatEntry* t = repeat_store(store);
    if (!t) return;
    const uint32_t s =
        pick_slot(t, k_ws_rect_tag_entries, k_probes, key, frame, [](const WsRepeatEntry& e) { return !e.occupied; });
    WsRepeatEntry& e = t[s];
    e.key = key;
    e.frame = frame;
    e.repeats = repeats;
    e.occupied = 1;
    e.guard_count = guard ? guard->count : 0;
    e.guard_hash = guard ? guard->hash : k_ws_empty_guard_hash;
}

// Keyed by the header address a, although the guard covers the words from a + 4. The returned
// pointer leads into the table, so a caller can fill in the stretch fields at once but should not
// keep it: a later insertion may reuse the slot.
WsScreenTagEntry* ws_tag_screen_packet(uint32_t a, int32_t anchor, int32_t width, int32_t tiles) {
    if (ws_mode == 0) return nullptr;
    uint32_t words[16], n = 0;
    if (!header_words(a, words, &n)) return nullptr;
    const uint32_t key = psx_gpu_packet_key(a);
    // Key 0 marks an empty slot in this table, so a packet with that key cannot be stored.
    if (key == 0) return nullptr;
    const uint32_t frame = frame_now();
    const uint32_t s = pick_slot(g_ws_tags.screen, k_ws_tag_entries, k_probes, key, frame,
                                 [](const WsScreenTagEntry& e) { return e.key == 0; });
    WsScreenTagEntry& e = g_ws_tags.screen[s];
    // Clears the whole entry first; otherwise stretch bounds or a tile count from the slot's
    // former tag would apply to this packet.
    e = WsScreenTagEntry{};
    e.key = key;
    e.frame = frame;
    e.anchor_x = anchor;
    e.strip_width = width;
    e.tile_count = tiles;
    e.guarded = 1;
    e.guard_count = n;
    e.guard_hash = ws_guard_hash(words, n);
    return &e;
}

int gpu_ws_tag_hud_prim(uint32_t a, int32_t side) { return tag_anchor_common(a, side, 0); }
int gpu_ws_tag_hud_prim_projected(uint32_t a, int32_t side) { return tag_anchor_common(a, side, 1); }

int gpu_ws_tag_background_prim(uint32_t a) {
    ws_background_tag_stats.tag_calls++;
    uint32_t words[16], n = 0;
    bool ok = ws_native_wide_configured() && header_words(a, words, &n);
    if (ok) {
        const uint32_t op = words[0] >> 24;
        // Opaque commands only: bit 25 is the semi-transparency bit, so quad 0x2C is accepted and
        // 0x2E refused. Likewise 0x64 and 0x65 pass but not their blended forms 0x66 and 0x67.
        ok = (op >= 0x20 && op <= 0x3F && !(words[0] & (1u << 25))) || op == 0x64 || op == 0x65;
    }
    if (!ok) {
        ws_background_tag_stats.rejected++;
        return 0;
    }
    const uint32_t frame = frame_now();
    const WsGuard g = guard_of(words, n);
    ws_hud_anchor_insert_stored(WS_TAG_BACKGROUND, psx_gpu_packet_key(a + 4), 0, 0, &g, frame);
    // background_used stays set until a store reset, while background_frame lets queries skip the
    // table once the newest background tag is more than two frames old.
    g_ws_tags.background_used = 1;
    g_ws_tags.background_frame = frame;
    ws_background_tag_stats.last_tag_frame = frame;
    return 1;
}

int gpu_ws_tag_black_reveal_rect(uint32_t a) {
    uint32_t words[16], n = 0;
    if (!ws_native_wide_configured() || !header_words(a, words, &n)) return 0;
    const uint32_t op = words[0] >> 24;
    // Accepts only the opaque variable-size textured rectangles.
    if (op != 0x64 && op != 0x65) return 0;
    const WsGuard g = guard_of(words, n);
    ws_hud_anchor_insert_stored(WS_TAG_REVEAL_CLEAR, psx_gpu_packet_key(a + 4), 0, 0, &g, frame_now());
    return 1;
}

int gpu_ws_tag_repeat_rect(uint32_t a, int32_t repeats) {
    if (ws_mode != 2 || repeats < 1 || repeats > 4096 || !ws_native_wide_configured()) return 0;
    uint32_t words[16], n = 0;
    if (!header_words(a, words, &n)) return 0;
    const uint32_t op = words[0] >> 24;
    if (op != 0x64 && op != 0x65) return 0;
    const uint32_t w = words[3] & 0xFFFF, h = words[3] >> 16, u = words[2] & 0xFF;
    // The texels read must stay within one 256-wide row of the texture page: u = 192 with w = 64
    // ends exactly at 256 and is accepted, w = 65 is refused.
    if (w < 1 || w > 256 || h < 1 || h > 511 || u + w > 256) return 0;
    const WsGuard g = guard_of(words, n);
    ws_repeat_rect_tag_insert(WS_TAG_REPEAT_RECT, psx_gpu_packet_key(a + 4), repeats, &g, frame_now());
    return 1;
}

int gpu_ws_tag_feedback_rect(uint32_t a) {
    if (ws_mode != 2 || !ws_native_wide_configured()) return 0;
    uint32_t words[16], n = 0;
    if (!header_words(a, words, &n)) return 0;
    const uint32_t op = words[0] >> 24;
    if (op < 0x64 || op > 0x67) return 0;
    const WsGuard g = guard_of(words, n);
    // The repeat count of 1 serves as a plain yes, as the shared lookup answers 0 for a miss.
    ws_repeat_rect_tag_insert(WS_TAG_FEEDBACK_RECT, psx_gpu_packet_key(a + 4), 1, &g, frame_now());
    return 1;
}

int gpu_ws_tag_screen_mask_quad(uint32_t a) {
    if (ws_mode != 2 || !ws_native_wide_configured()) return 0;
    uint32_t words[16], n = 0;
    if (!header_words(a, words, &n)) return 0;
    const uint32_t op = words[0] >> 24;
    // Only untextured flat quads, opaque or blended, which take five words: the colour and four
    // vertices.
    if (n != 5 || (op != 0x28 && op != 0x2A)) return 0;
    const WsGuard g = guard_of(words, n);
    ws_hud_anchor_insert_stored(WS_TAG_SCREEN_MASK, psx_gpu_packet_key(a + 4), 0, 0, &g, frame_now());
    return 1;
}

int gpu_ws_tag_radial_screen_mask_quad(uint32_t a, float scale) {
    if (ws_mode != 2 || !ws_native_wide_configured()) return 0;
    // Infinity and NaN are refused first, so the range test works on an ordinary number; a mask
    // may grow up to 64 times but not shrink.
    if (!std::isfinite(scale) || scale < 1.0f || scale > 64.0f) return 0;
    uint32_t words[16], n = 0;
    if (!header_words(a, words, &n)) return 0;
    const uint32_t op = words[0] >> 24;
    // A flat quad takes five words; a shaded one takes eight, with a colour for each of its four
    // vertices.
    const bool flat = n == 5 && (op == 0x28 || op == 0x2A);
    const bool gouraud = n == 8 && (op == 0x38 || op == 0x3A);
    if (!flat && !gouraud) return 0;
    const uint32_t key = psx_gpu_packet_key(a + 4), frame = frame_now();
    const uint32_t s = pick_slot(g_ws_tags.radial, k_ws_tag_entries, k_probes, key, frame,
                                 [](const WsRadialEntry& e) { return !e.occupied; });
    WsRadialEntry& e = g_ws_tags.radial[s];
    e.key = key;
    e.frame = frame;
    e.occupied = 1;
    e.guard_count = n;
    e.guard_hash = ws_guard_hash(words, n);
    e.scale = scale;
    return 1;
}

int gpu_ws_tag_screen_prim(uint32_t a, int32_t anchor) { return ws_tag_screen_packet(a, anchor, 0, 0) != nullptr; }

int gpu_ws_tag_tiled_strip(uint32_t a, int32_t anchor, int32_t width, int32_t tiles) {
    // Requiring at least one pixel per tile keeps the repeat step of width / tiles from becoming
    // 0. A strip 320 wide with 5 tiles repeats every 64 pixels.
    if (tiles < 1 || tiles > 256 || width < tiles || width > 4096) return 0;
    return ws_tag_screen_packet(a, anchor, width, tiles) != nullptr;
}

// The range x0 to x1 must not be empty. It is checked before tagging, so a bad range leaves no
// half-filled tag behind.
int gpu_ws_tag_stretched_prim(uint32_t a, int32_t x0, int32_t x1, int32_t anchor, int32_t value) {
    if (x0 >= x1) return 0;
    WsScreenTagEntry* e = ws_tag_screen_packet(a, anchor, 0, 0);
    if (!e) return 0;
    e->stretch_lo = x0;
    e->stretch_hi = x1;
    e->stretch_anchor = anchor;
    e->stretch_value = value;
    return 1;
}

// Tags the packet whose address the guest passes in its first argument register, with the anchor
// taken from guest memory. The entry carries no guard, so it matches by address and age, also in
// modes where guarded screen tags are ignored.
int psx_ws_sprite_tag(CPUState* cpu) {
    if (!cpu || ws_mode == 0 || ws_anchor_addr == 0 || !cpu->read_word) return 0;
    const uint32_t key = psx_gpu_packet_key(cpu->gpr[4]);
    if (key == 0) return 0;
    // The anchor is a signed halfword: 0xFFF0 becomes -16.
    const int32_t anchor = (int32_t)(int16_t)(cpu->read_word(ws_anchor_addr) & 0xFFFF);
    const uint32_t frame = frame_now();
    const uint32_t s = pick_slot(g_ws_tags.screen, k_ws_tag_entries, k_probes, key, frame,
                                 [](const WsScreenTagEntry& e) { return e.key == 0; });
    WsScreenTagEntry& e = g_ws_tags.screen[s];
    e = WsScreenTagEntry{};
    e.key = key;
    e.frame = frame;
    e.anchor_x = anchor;
    ws_last_tag_stamp = (int32_t)frame;
    return 1;
}

// The HUD side and the world flag of a packet share one entry. Tagging both in the same frame
// keeps both; the first tag of a new frame clears the other half.
static int tag_role(uint32_t address, int32_t value, bool hud) {
    const uint32_t key = psx_gpu_packet_key(address);
    if (key == 0) return 0;
    const uint32_t frame = frame_now();
    const uint32_t s = pick_slot(g_ws_tags.roles, k_ws_tag_entries, k_role_probes, key, frame,
                                 [](const WsRoleEntry& e) { return e.key == 0; });
    WsRoleEntry& e = g_ws_tags.roles[s];
    // Has to be computed before key and frame are overwritten, or a role left from another packet
    // or an earlier frame would be kept.
    const bool fresh = e.key != key || e.frame != frame;
    e.key = key;
    e.frame = frame;
    if (hud) {
        e.hud_side = (int8_t)sign(value);
        if (fresh) e.world = 0;
    } else {
        e.world = value ? 1 : 0;
        if (fresh) e.hud_side = 0;
    }
    return 1;
}

int gpu_ws_tag_hud_primitive(uint32_t address, int32_t side) { return tag_role(address, side, true); }
int gpu_ws_tag_world_primitive(uint32_t address, int32_t flag) { return tag_role(address, flag, false); }

// Returns 1 for a match, 0 when the key is not found, -1 when the tag is too old and -2 when the
// guard differs. side and projected are written on a match only. The guard is compared with the
// GP0 command buffer, so the answer holds only while the packet in question is the current
// command.
int ws_hud_anchor_lookup_key(int store, uint32_t key, uint32_t count, uint32_t frame, int32_t* side,
                             int32_t* projected) {
    const WsAnchorEntry* t = anchor_store(store);
    if (!t) return 0;
    const uint32_t home = (key >> 2) & (k_ws_tag_entries - 1);
    for (int i = 0; i < k_probes; i++) {
        const WsAnchorEntry& e = t[(home + (uint32_t)i) & (k_ws_tag_entries - 1)];
        if (!e.occupied || e.key != key) continue;
        // The first entry with this key settles the result. Age is tested before the guard, so an
        // old tag on a reused address is reported as stale, not as a mismatch.
        if (frame - e.frame > 2) return -1;
        if (e.guard_count != count) return -2;
        const uint64_t h =
            count == 0 ? k_ws_empty_guard_hash : ws_guard_hash(g_gp0.gp0_cmd_buf, count > 16 ? 16 : count);
        if (e.guard_hash != h) return -2;
        if (side) *side = e.side;
        if (projected) *projected = e.projected;
        return 1;
    }
    return 0;
}

int ws_hud_anchor_lookup_result_ex(int store, uint32_t source_addr, uint32_t word_count, uint32_t frame) {
    if (source_addr == 0xFFFFFFFFu) return 0;
    return ws_hud_anchor_lookup_key(store, psx_gpu_packet_key(source_addr), word_count, frame, nullptr, nullptr);
}

// Unlike the anchor lookup, this folds a stale tag, a changed packet and an unknown key into the
// same 0.
int32_t ws_repeat_rect_tag_lookup_key(int store, uint32_t key, uint32_t count, uint32_t frame) {
    const WsRepeatEntry* t = repeat_store(store);
    if (!t) return 0;
    const uint32_t home = (key >> 2) & (k_ws_rect_tag_entries - 1);
    for (int i = 0; i < k_probes; i++) {
        const WsRepeatEntry& e = t[(home + (uint32_t)i) & (k_ws_rect_tag_entries - 1)];
        if (!e.occupied || e.key != key) continue;
        if (frame - e.frame > 2 || e.guard_count != count) return 0;
        const uint64_t h =
            count == 0 ? k_ws_empty_guard_hash : ws_guard_hash(g_gp0.gp0_cmd_buf, count > 16 ? 16 : count);
        return e.guard_hash == h ? e.repeats : 0;
    }
    return 0;
}

int32_t ws_repeat_rect_tag_lookup(int store, uint32_t phys_addr, uint32_t word_count, uint32_t frame) {
    return ws_repeat_rect_tag_lookup_key(store, psx_gpu_packet_key(phys_addr), word_count, frame);
}

// The HUD anchor query for the current command, which also keeps the statistics. Misses through
// age or guard are counted separately, and the outputs stay untouched unless it returns 1.
int ws_explicit_hud_anchor_ex(int32_t* side, int32_t* projected) {
    uint32_t src;
    if (!current_source(&src)) return 0;
    const uint32_t n = (uint32_t)g_gp0.gp0_words_needed;
    // Twelve words is the length of the longest polygon command, a shaded textured quad.
    if (n < 1 || n > 12 || (src & 3)) return 0;
    const uint32_t phys = src & 0x1FFFFFFFu;
    // The whole command must lie in guest RAM or in mod DMA memory before its address is used as a
    // key.
    if (!(phys + 4 * n <= g_psx_ram_size) && !psx_mod_gpu_dma_memory_contains(src, 4 * n)) return 0;
    const uint32_t frame = frame_now();
    const int r = ws_hud_anchor_lookup_key(WS_TAG_HUD_ANCHOR, psx_gpu_packet_key(src), n, frame, side, projected);
    if (r == -2) ws_hud_tag_stats.guard_mismatches++;
    if (r == -1) ws_hud_tag_stats.stale++;
    if (r != 1) return 0;
    ws_hud_tag_stats.hits++;
    ws_hud_tag_stats.last_hit_frame = frame;
    return 1;
}

int psx_ws_prim_is_tagged(void) {
    uint32_t src;
    if (ws_mode == 0 || !current_source(&src)) return 0;
    // Tries the header address first, where guarded entries count in mode 1, then the command
    // address, where only unguarded entries can match.
    if (screen_pass_matches(psx_gpu_packet_key(src - 4), ws_mode == 1)) return 1;
    return screen_pass_matches(psx_gpu_packet_key(src), false) ? 1 : 0;
}

// Finds only guarded tags, and only in mode 1 with a scaled picture that is not shown as 4:3. Tags
// from psx_ws_sprite_tag are never returned here.
const WsScreenTagEntry* ws_screen_tag_entry(void) {
    uint32_t src;
    if (ws_mode != 1 || !widescreen_scaled() || frame_43() || !current_source(&src)) return nullptr;
    const uint32_t key = psx_gpu_packet_key(src - 4);
    if (key == 0) return nullptr;
    const uint32_t now = frame_now(), n = current_count();
    const uint64_t h = current_hash();
    const uint32_t home = (key >> 2) & (k_ws_tag_entries - 1);
    for (int i = 0; i < k_probes; i++) {
        const WsScreenTagEntry& e = g_ws_tags.screen[(home + (uint32_t)i) & (k_ws_tag_entries - 1)];
        if (e.key == key && e.guarded && recent(now, e.frame) && e.guard_count == n && e.guard_hash == h) return &e;
    }
    return nullptr;
}

int ws_screen_tag(WsScreenTag* out) {
    const WsScreenTagEntry* e = ws_screen_tag_entry();
    if (!e) return 0;
    if (out) {
        // A strip of n tiles repeats every width / n pixels.
        const int32_t step = e->tile_count > 0 ? e->strip_width / e->tile_count : 0;
        *out = WsScreenTag{e->anchor_x, step, step};
    }
    return 1;
}

// Gives the horizontal anchor of a screen-tagged packet, from guarded or unguarded entries, by the
// same two-pass order as psx_ws_prim_is_tagged.
int ws_tagged_anchor(int32_t* out) {
    uint32_t src;
    if (!widescreen_scaled() || frame_43() || !current_source(&src)) return 0;
    // An explicit HUD anchor takes precedence over a screen tag. This call also updates the HUD
    // hit, stale and mismatch counters.
    if (ws_explicit_hud_anchor_ex(nullptr, nullptr)) return 0;
    const uint32_t now = frame_now(), n = current_count();
    const uint64_t h = current_hash();
    for (int pass = 0; pass < 2; pass++) {
        const uint32_t key = psx_gpu_packet_key(pass == 0 ? src - 4 : src);
        if (key == 0) continue;
        const bool guard_pass = pass == 0 && ws_mode == 1;
        const uint32_t home = (key >> 2) & (k_ws_tag_entries - 1);
        for (int i = 0; i < k_probes; i++) {
            const WsScreenTagEntry& e = g_ws_tags.screen[(home + (uint32_t)i) & (k_ws_tag_entries - 1)];
            if (e.key != key || !recent(now, e.frame)) continue;
            if (e.guarded && !(guard_pass && e.guard_count == n && e.guard_hash == h)) continue;
            if (out) *out = e.anchor_x;
            return 1;
        }
    }
    return 0;
}

}  // extern "C"

namespace {
// The fresh role record of the packet being drawn, or null.
const WsRoleEntry* current_role(void) {
    uint32_t src;
    if (!current_source(&src)) return nullptr;
    const uint32_t key = psx_gpu_packet_key(src - 4);
    if (key == 0) return nullptr;
    const uint32_t now = frame_now();
    const uint32_t home = (key >> 2) & (k_ws_tag_entries - 1);
    for (int i = 0; i < k_role_probes; i++) {
        const WsRoleEntry& e = g_ws_tags.roles[(home + (uint32_t)i) & (k_ws_tag_entries - 1)];
        if (e.key == key && now - e.frame <= 2) return &e;
    }
    return nullptr;
}
}  // namespace

extern "C" {

int ws_tagged_world_primitive(void) {
    const WsRoleEntry* e = current_role();
    return e ? e->world : 0;
}

int ws_tagged_hud_role(void) {
    const WsRoleEntry* e = current_role();
    return e ? e->hud_side : 0;
}

// For each screen edge the rectangle covers, emits a margin-wide span just outside it, so out
// needs room for two. With x = -8, w = 336, u = 8, left = 0, width = 320 and margin = 8, the left
// span is {-8, 8, 8} and the right one {320, 336, 8}. An edge the rectangle does not reach gives
// no span.
int ws_feedback_rect_spans(int32_t x, int32_t w, int32_t u, int32_t left, int32_t width, int32_t margin,
                           WsFeedbackSpan* out) {
    if (w <= 0 || width <= 0 || !out) return 0;
    int n = 0;
    if (x <= left && left < x + w) out[n++] = WsFeedbackSpan{left - margin, u + left - x - margin, margin};
    const int32_t right = left + width;
    if (x < right && right <= x + w) out[n++] = WsFeedbackSpan{right, u + right - x, margin};
    return n;
}

// Returns 0 for ordinary packets, 1 for backdrop and 2 for textured edge polygons. The order of
// the steps is the priority, and the call has side effects: it updates statistics, the frame's
// source range and the backdrop phase.
int psx_ws_prim_in_backdrop(void) {
    uint32_t src;
    const bool valid = current_source(&src);
    const uint32_t frame = frame_now();
    const bool nw43 = frame_43();
    // 1. Background tags.
    if (g_ws_tags.background_used && ws_mode == 2 && !nw43 && frame - g_ws_tags.background_frame <= 2 && valid) {
        const uint32_t n = (uint32_t)g_gp0.gp0_words_needed;
        const uint32_t phys = src & 0x1FFFFFFFu;
        if (n >= 1 && n <= 12 && !(src & 3) && phys < 0x200000u) {
            const int r = ws_hud_anchor_lookup_key(WS_TAG_BACKGROUND, phys, n, frame, nullptr, nullptr);
            if (r == 1) {
                ws_background_tag_stats.hits++;
                ws_background_tag_stats.last_hit_frame = frame;
                // Leaves before the source range is updated, so matched background packets do not
                // count towards it.
                return 1;
            }
            if (r == -1) ws_background_tag_stats.stale++;
            if (r == -2) ws_background_tag_stats.guard_mismatches++;
        }
    }
    // 2. Source range of the frame.
    if (valid) {
        // The first packet of a frame that gets here sets both bounds; later ones can only widen
        // them.
        if (bdg_src_frame != frame) {
            bdg_src_frame = frame;
            g_bdg_src_lo = g_bdg_src_hi = src;
        } else {
            if (src < g_bdg_src_lo) g_bdg_src_lo = src;
            if (src > g_bdg_src_hi) g_bdg_src_hi = src;
        }
    }
    // 3. The diagnostic filter decides alone.
    if (g_dbg_mode != 0) return dbg_filter_match();
    // 4-5.
    if (ws_tagged_world_primitive()) return 0;
    if (ws_nw_textured_edges && (g_gp0.gp0_cmd_buf[0] & 0xE4000000u) == 0x24000000u) return 2;
    // 6-7. The backdrop phase runs until the frame's first shaded polygon.
    if (ws_nw_phase_backdrop) {
        // The first query of a frame reopens the phase and counts as backdrop itself. Until a
        // shaded polygon is noted, every packet that reaches this step is backdrop.
        if (g_bg_phase_frame != frame) {
            g_bg_phase_frame = frame;
            g_bg_phase_over = 0;
            return 1;
        }
        if (!g_bg_phase_over) return 1;
        return 0;
    }
    if (g_bg_phase_frame == frame && g_bg_phase_over) return 0;
    return psx_ws_prim_is_tagged();
}

// Opcodes 48 to 63 are the shaded polygons. In phase mode the frame's first backdrop query clears
// the flag, so a note made before that query does not end the phase.
void wg_bg_phase_note(uint32_t opcode) {
    if (opcode >= 48 && opcode <= 63) g_bg_phase_over = 1;
}

int gpu_ws_background_stretch_active(void) {
    return g_ws_tags.background_used && ws_mode == 2 && !frame_43() && frame_now() - g_ws_tags.background_frame <= 2;
}

// Tests background_used without its age, so one background tag keeps full composition on until the
// stores are reset, even after stretching has stopped.
int gpu_ws_background_requires_full_composite(void) {
    return ws_native_wide_configured() && (ws_nw_phase_backdrop || g_ws_tags.background_used || ws_nw_flat_backdrop);
}

int gpu_ws_nw_flat_backdrop_enabled(void) { return ws_nw_flat_backdrop; }

void gpu_ws_get_tag_stats(WsTagStats* hud, WsTagStats* background) {
    if (hud) *hud = ws_hud_tag_stats;
    if (background) *background = ws_background_tag_stats;
}

void gpu_ws_get_role_stats(WsTagStats* hud, WsTagStats* world) {
    if (hud) *hud = WsTagStats{};
    if (world) *world = WsTagStats{};
}

void gpu_ws_set_gte_sxy_tracking(int32_t on) { ws_gte_sxy_tracking = on ? 1 : 0; }

// Keeps the low 15 bits of the frame and sets the top bit, so a position noted in frame 0 still
// differs from the never-noted value 0.
void gpu_ws_note_gte_sxy(int32_t x, int32_t y) {
    if (!ws_gte_sxy_tracking || !widescreen_scaled() || frame_43()) return;
    s_gte_sxy[sxy_index(x, y)] = (uint16_t)(frame_now() | 0x8000u);
}

int gpu_ws_gte_sxy_recent(int32_t x, int32_t y) {
    if (!ws_gte_sxy_tracking) return 0;
    const uint16_t v = s_gte_sxy[sxy_index(x, y)];
    // The mask removes the marker bit and handles wrap of the 15-bit frame number, leaving ages 0
    // to 8 as recent.
    return v != 0 && ((frame_now() - v) & 0x7FFFu) < 9;
}

// Called once per frame, this publishes the finished counts and starts the next frame at zero;
// calling it twice would publish zeros.
void psx_ws_dbg_gate_frame_snapshot(void) {
    g_dbg_match_n = s_dbg_match_n;
    g_dbg_match_tagged = s_dbg_match_tagged;
    s_dbg_match_n = s_dbg_match_tagged = 0;
}

// The bounds are reduced to physical addresses because mode 1 compares physical source addresses,
// so any segment's alias of an address may be given. Mode 3 also takes its comparison value from
// clut.
void gpu_ws_set_dbg_filter(int32_t mode, uint32_t lo, uint32_t hi, uint32_t clut) {
    g_dbg_mode = mode;
    g_dbg_lo = lo & 0x1FFFFFFFu;
    g_dbg_hi = hi & 0x1FFFFFFFu;
    g_dbg_clut = clut;
}

void gpu_ws_set_nw_phase_backdrop(int32_t flag) { ws_nw_phase_backdrop = flag != 0; }
void gpu_ws_set_nw_textured_edges(int32_t flag, int32_t percent) {
    ws_nw_textured_edges = flag != 0;
    g_ws_tex_edge_pct = percent;
}
void gpu_ws_set_nw_flat_backdrop(int32_t flag) { ws_nw_flat_backdrop = flag != 0; }
void gpu_ws_set_nw_backdrop(int32_t flag) { ws_nw_backdrop = flag != 0; }
void gpu_ws_set_nw_hud_corners(int32_t flag) { ws_nw_hud_corners = flag != 0; }
void gpu_ws_set_nw_hud_tag_rects(int32_t flag) { ws_nw_hud_tag_rects = flag != 0; }
void gpu_ws_set_nw_left_hud_packet_range(uint32_t lo, uint32_t hi) {
    ws_nw_left_hud_packet_lo = lo & 0x1FFFFFFFu;
    ws_nw_left_hud_packet_hi = hi & 0x1FFFFFFFu;
}

// Empties the anchor, rectangle and radial stores, where a zeroed entry is unoccupied. Screen
// tags, roles and the statistics are left as they are.
void ws_reset_tag_stores(void) {
    std::memset(g_ws_tags.hud, 0, sizeof g_ws_tags.hud);
    std::memset(g_ws_tags.background, 0, sizeof g_ws_tags.background);
    std::memset(g_ws_tags.reveal, 0, sizeof g_ws_tags.reveal);
    std::memset(g_ws_tags.screen_mask, 0, sizeof g_ws_tags.screen_mask);
    std::memset(g_ws_tags.repeat, 0, sizeof g_ws_tags.repeat);
    std::memset(g_ws_tags.feedback, 0, sizeof g_ws_tags.feedback);
    std::memset(g_ws_tags.radial, 0, sizeof g_ws_tags.radial);
    g_ws_tags.background_used = 0;
}

// Saves the tables together with the prepass state, so the two match after a restore. A second
// save replaces the first; statistics and settings are not part of it.
void ws_tags_checkpoint_save(void) {
    std::memcpy(&s_saved_tags, &g_ws_tags, sizeof g_ws_tags);
    std::memcpy(&s_saved_prepass, &g_ws_prepass, sizeof g_ws_prepass);
    s_saved = true;
}

int ws_tags_checkpoint_restore(void) {
    if (!s_saved) return 0;
    std::memcpy(&g_ws_tags, &s_saved_tags, sizeof g_ws_tags);
    std::memcpy(&g_ws_prepass, &s_saved_prepass, sizeof g_ws_prepass);
    // A checkpoint can be restored once; another restore without a new save returns 0 and changes
    // nothing.
    s_saved = false;
    return 1;
}

// Clears run-time state but keeps the settings, which have their own reset. Zero bytes mean empty
// for every table, whether it marks slots by occupied or by key.
void ws_tags_power_on_reset(void) {
    std::memset(&g_ws_tags, 0, sizeof g_ws_tags);
    ws_hud_tag_stats = WsTagStats{};
    ws_background_tag_stats = WsTagStats{};
    g_dbg_match_n = g_dbg_match_tagged = s_dbg_match_n = s_dbg_match_tagged = 0;
    bdg_src_frame = 0xFFFFFFFFu;
    g_bdg_src_lo = g_bdg_src_hi = 0;
    std::memset(s_gte_sxy, 0, sizeof s_gte_sxy);
    // Drops the checkpoint too, or a later restore would bring back tags from before the power-on.
    s_saved = false;
    ws_prepass_power_on_reset();
    ws_hud_power_on_reset();
    ws_native_power_on_reset();
    ws_census_power_on_reset();
}

// Turns the options and the debug filter off and leaves tags and statistics alone, the counterpart
// of the power-on reset.
void ws_tags_settings_reset(void) {
    ws_nw_phase_backdrop = ws_nw_textured_edges = g_ws_tex_edge_pct = ws_nw_flat_backdrop = 0;
    ws_nw_hud_corners = ws_nw_hud_tag_rects = ws_nw_backdrop = 0;
    ws_nw_left_hud_packet_lo = ws_nw_left_hud_packet_hi = 0;
    g_dbg_mode = 0;
    g_dbg_lo = g_dbg_hi = g_dbg_clut = 0;
    ws_gte_sxy_tracking = 0;
}

}  // extern "C"

// The frame the HUD and native-wide transforms place things in: the local
// viewport when one is active, else the displayed area.
WsFrameGeo ws_frame_geo(void) {
    // Starts from zero, so base stays 0 when the displayed area is used. Only base and width
    // follow the local viewport; the height comes from the display in both cases, and a size of 0
    // falls back to 320 by 240.
    WsFrameGeo g{};
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    int32_t base = 0, lw = 0;
    if (ws_local_viewport_layout(&base, &lw, nullptr, nullptr) && lw > 0) {
        g.base = base;
        g.W = lw;
    } else {
        g.W = d.width ? d.width : 320;
    }
    g.H = d.height ? d.height : 240;
    return g;
}
