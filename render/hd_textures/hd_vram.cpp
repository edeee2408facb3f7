// The session's front door for every VRAM change: uploads, overwrites and
// VRAM-to-VRAM copies reach both packs' trackers from here. Anything a tracker
// could not describe makes the session forget all tracking rather than keep a
// wrong picture. Also the uploads re-tracked after a save-state load, and the
// residency record that carries the Hashes.ini pack's tracking in a save state.
#include <cstdlib>
#include <cstring>

#include "render/hd_textures/hd_session_internal.h"
#include "runtime/state/savestate.h"

using namespace hd_session;

namespace {

constexpr uint32_t k_residency_magic = 0x52444850;  // "PHDR"
constexpr uint32_t k_residency_version = 2;
constexpr size_t k_residency_header = 16;
// The two caps bound restage_rects; 524288 texels equal one full VRAM of 1024 x 512 words.
constexpr size_t k_restage_max_entries = 256;
constexpr uint64_t k_restage_max_texels = 524288;

// w x h words of VRAM from (x, y), wrapping at both edges; null when out of memory.
uint16_t* copy_words(unsigned x, unsigned y, unsigned w, unsigned h) {
    auto* words = static_cast<uint16_t*>(std::malloc(size_t(w) * h * sizeof(uint16_t)));
    if (!words) return nullptr;
    for (unsigned row = 0; row < h; ++row) {
        const uint16_t* line = g_hd.native_vram + size_t((y + row) & 511) * 1024;
        uint16_t* out = words + size_t(row) * w;
        // The part up to the right edge comes first, the rest from column 0 of the same line: x =
        // 1000 with w = 64 copies 24 words, then 40.
        const unsigned first = (x & 1023), run = w < 1024 - first ? w : 1024 - first;
        std::memcpy(out, line + first, run * sizeof(uint16_t));
        if (run < w) std::memcpy(out + run, line, (w - run) * sizeof(uint16_t));
    }
    return words;
}

// Remembers one rectangle for gpu_hd_textures_restage. A rectangle already listed keeps its old
// place in the queue; a new one goes to the back, and the oldest leave from the front until both
// caps hold. push_back can throw, so the caller has to catch.
void note_restage(Session& s, const RestageRect& r) {
    for (const RestageRect& e : s.restage_rects)
        if (e.x == r.x && e.y == r.y && e.w == r.w && e.h == r.h) return;
    s.restage_rects.push_back(r);
    uint64_t texels = 0;
    for (const RestageRect& e : s.restage_rects) texels += uint64_t(e.w) * e.h;
    // The newest entry always stays.
    while (s.restage_rects.size() >= 2 &&
           (s.restage_rects.size() > k_restage_max_entries || texels > k_restage_max_texels)) {
        // Subtracted before the erase, while front() still names the entry that is leaving.
        texels -= uint64_t(s.restage_rects.front().w) * s.restage_rects.front().h;
        s.restage_rects.erase(s.restage_rects.begin());
    }
}

// Written byte by byte, so the record reads the same on hosts of either byte order.
void put_le32(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

uint32_t le32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Shared by begin_upload and invalidate. An empty rectangle changes nothing; one larger than VRAM
// in either direction drops all tracking instead of being passed on.
void overwritten(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0 || !g_hd.session) return;
    if (w > 1024 || h > 512) {
        gpu_hd_textures_reset_tracking();
        return;
    }
    // The masks wrap negative positions too: x = -16 becomes 1008.
    const unsigned ux = unsigned(x) & 1023, uy = unsigned(y) & 511;
    if (g_hd.session->hd_pack) hd_texture_pack_invalidate(g_hd.session->hd_pack, ux, uy, unsigned(w), unsigned(h));
    duck_texture_pack_invalidate(g_hd.session->duck_pack, ux, uy, uint16_t(w), uint16_t(h));
}

}  // namespace

// Tracking describes the content of the old memory, so it goes with the old pointer.
extern "C" void gpu_hd_textures_set_vram(uint16_t* vram) {
    g_hd.native_vram = vram;
    gpu_hd_textures_reset_tracking();
}

// Tracking survives the switch, so the new copy has to hold the picture the packs already track.
extern "C" void gpu_hd_textures_bind_vram(uint16_t* vram) { g_hd.native_vram = vram; }

extern "C" void gpu_hd_textures_suppress_dumps(int flag) { g_hd.dumps_suppressed = flag != 0; }

extern "C" void gpu_hd_textures_begin_upload(int x, int y, int w, int h) { overwritten(x, y, w, h); }

extern "C" void gpu_hd_textures_invalidate(int x, int y, int w, int h) { overwritten(x, y, w, h); }

// Call it after the words are in VRAM: both packs are given the new content, the Hashes.ini one as
// a linear copy with the wrap already resolved, the other as native_vram itself.
extern "C" void gpu_hd_textures_track_upload(int x, int y, int w, int h) {
    const unsigned uw = unsigned(w), uh = unsigned(h);
    if (uh < 1 || uh > 512 || uw < 1 || uw > 1024 || !g_hd.session || !g_hd.native_vram) return;
    // All of VRAM at once is a reload of everything, not a texture.
    if (uw == 1024 && uh == 512) {
        gpu_hd_textures_reset_tracking();
        return;
    }
    const unsigned ux = unsigned(x) & 1023, uy = unsigned(y) & 511;
    uint16_t* words = copy_words(ux, uy, uw, uh);
    if (!words) {
        gpu_hd_textures_reset_tracking();
        return;
    }
    Session& s = *g_hd.session;
    // Filled in by the pack's tracker, then used to ask whether this upload has a replacement;
    // only such uploads are noted for a restage.
    uint32_t hash = 0;
    if (s.hd_pack) hd_texture_pack_track_upload(s.hd_pack, int(ux), int(uy), uw, uh, words, uint64_t(uw) * uh, &hash);
    duck_texture_pack_track_upload(s.duck_pack, uint16_t(ux), uint16_t(uy), uint16_t(uw), uint16_t(uh), g_hd.native_vram,
                                   k_vram_words);
    if (s.hd_pack && hd_texture_pack_has_texture(s.hd_pack, hash)) {
        // An exception passing this point would skip the free of words below.
        try {
            note_restage(s, RestageRect{uint16_t(ux), uint16_t(uy), uint16_t(uw), uint16_t(uh)});
        } catch (...) {
            // Without room the upload is only not restaged after a load.
        }
    }
    std::free(words);
}

extern "C" void gpu_hd_textures_begin_copy(int sx, int sy, int dx, int dy, int w, int h) {
    if (!g_hd.session || !g_hd.native_vram) return;
    Session& s = *g_hd.session;
    // A copy still open from an earlier begin is dropped, so gpu_hd_textures_end_copy can only
    // close the latest one.
    s.copy_open = false;
    if (w < 1 || w > 1024 || h < 1 || h > 512) {
        gpu_hd_textures_reset_tracking();
        return;
    }
    const unsigned usx = unsigned(sx) & 1023, usy = unsigned(sy) & 511;
    const unsigned udx = unsigned(dx) & 1023, udy = unsigned(dy) & 511;
    // This pack gets no copy call, only the loss of the destination.
    if (s.hd_pack) hd_texture_pack_invalidate(s.hd_pack, udx, udy, unsigned(w), unsigned(h));
    // Taken over: the pack carries its tracking of the source to the destination.
    if (duck_texture_pack_begin_copy(s.duck_pack, usx, usy, udx, udy, unsigned(w), unsigned(h), g_hd.native_vram,
                                     k_vram_words) > 0)
        s.copy_open = true;
    else
        duck_texture_pack_invalidate(s.duck_pack, udx, udy, uint16_t(w), uint16_t(h));
}

// Does nothing unless begin_copy was taken over by the pack; the flag is cleared before the call,
// so a second end has no effect.
extern "C" void gpu_hd_textures_end_copy(void) {
    if (!g_hd.session || !g_hd.session->copy_open) return;
    g_hd.session->copy_open = false;
    duck_texture_pack_end_copy(g_hd.session->duck_pack, g_hd.native_vram, k_vram_words);
}

// The reset must leave restage_rects alone, because the loop reads them afterwards. Only the
// Hashes.ini pack is re-tracked here.
extern "C" int gpu_hd_textures_restage(void) {
    gpu_hd_textures_reset_tracking();
    if (g_hd.session && g_hd.session->hd_pack && g_hd.native_vram) {
        Session& s = *g_hd.session;
        for (const RestageRect& r : s.restage_rects) {
            uint16_t* words = copy_words(r.x, r.y, r.w, r.h);
            if (!words) continue;
            const uint64_t count = uint64_t(r.w) * r.h;
            // The rectangle may hold other words in the loaded VRAM, so the CRC of its present
            // content decides, not the fact that it once matched.
            if (hd_texture_pack_has_texture(s.hd_pack, hd_texture_crc32_words_le(words, count))) {
                uint32_t hash = 0;
                hd_texture_pack_track_upload(s.hd_pack, r.x, r.y, r.w, r.h, words, count, &hash);
            }
            std::free(words);
        }
    }
    return gpu_hd_textures_active() != 0 ? 1 : 0;
}

// On success the caller owns a malloc'd record: magic at byte 0, version at 4, CRC of VRAM at 8,
// pack identity at 12, tracking state from 16. The outputs are cleared first, so a 0 return leaves
// them null and 0.
extern "C" int gpu_hd_textures_residency_save(uint8_t** out, size_t* out_len) {
    if (out) *out = nullptr;
    if (out_len) *out_len = 0;
    if (!out || !out_len || !g_hd.session || !g_hd.session->hd_pack || !g_hd.native_vram) return 0;
    uint8_t* state = nullptr;
    uint64_t size = 0;
    if (!hd_texture_pack_tracking_state_save(g_hd.session->hd_pack, &state, &size)) return 0;
    auto* record = static_cast<uint8_t*>(std::malloc(size_t(size) + k_residency_header));
    if (!record) {
        std::free(state);
        return 0;
    }
    put_le32(record, k_residency_magic);
    put_le32(record + 4, k_residency_version);
    put_le32(record + 8, hd_texture_crc32_words_le(g_hd.native_vram, k_vram_words));
    put_le32(record + 12, hd_texture_pack_identity(g_hd.session->hd_pack));
    if (size) std::memcpy(record + k_residency_header, state, size_t(size));
    std::free(state);
    *out = record;
    *out_len = size_t(size) + k_residency_header;
    return 1;
}

// Accepts a record only for the same pack and the same VRAM content, so the saved VRAM has to be
// in place before this call. A header mismatch returns 0 before the tracking is touched.
extern "C" int gpu_hd_textures_residency_load(const uint8_t* data, size_t len) {
    if (!data || len < k_residency_header || !g_hd.session || !g_hd.session->hd_pack || !g_hd.native_vram) return 0;
    if (le32(data) != k_residency_magic || le32(data + 4) != k_residency_version) return 0;
    if (le32(data + 12) != hd_texture_pack_identity(g_hd.session->hd_pack)) return 0;
    // Last of the header tests, as it has to read all of VRAM.
    if (le32(data + 8) != hd_texture_crc32_words_le(g_hd.native_vram, k_vram_words)) return 0;
    const uint8_t* state = data + k_residency_header;
    const uint64_t size = len - k_residency_header;
    // Checked without the pack first, so a state that does not pass never reaches the load.
    if (!hd_texture_pack_tracking_state_check(state, size)) return 0;
    return hd_texture_pack_tracking_state_load(g_hd.session->hd_pack, state, size) == 1 ? 1 : 0;
}
