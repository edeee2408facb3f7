// Shared between the table loader and the run-time hooks of text translation.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kelvane {

enum TermKind : int { k_term_none = 0, k_term_nul = 1, k_term_ffff = 2 };

struct XlateEntry {
    std::string text;
    int term = k_term_nul;
};

struct CapturedString {
    uint8_t bytes[96] = {};
    uint8_t stored = 0;
    uint16_t length = 0;
    uint32_t addr = 0;
    uint32_t pc = 0;
    uint32_t ra = 0;
    uint32_t frame = 0;
    uint64_t count = 0;
    int32_t term = k_term_nul;
    bool xl = false;
};

struct GlyphLabel {
    uint32_t addr = 0;
    uint32_t width = 0;
    std::vector<uint8_t> src;
    std::string text;
    bool patched = false;
};

struct MsgInplace {
    uint32_t addr = 0;
    std::vector<uint8_t> src;
    std::string text;
    int term = k_term_nul;
    bool patched = false;
};

struct VramPatch {
    int32_t x = 0, y = 0, w = 0, h = 0;
    std::vector<uint16_t> src, dst;
    uint64_t applied = 0;
};

struct NulSep {
    uint32_t addr = 0;
    bool done = false;
};

// One file's records, in file order, before they join the tables.
struct XlateEntryRecord {
    std::vector<uint8_t> src;
    std::string text;
    int term = k_term_nul;
    uint32_t ram_addr = 0;
};
struct XlateFileRecords {
    std::vector<XlateEntryRecord> entries;
    std::vector<GlyphLabel> glyphs;
    std::vector<VramPatch> vram;
    std::vector<NulSep> seps;
};

// Reads one translation file for `lang`; the other three kinds only when
// `native` is false. Returns false with a one-line reason in `err` when the
// file cannot be read or parsed; records it could not use are left out.
bool xlate_read_file(const std::filesystem::path& path, const std::string& lang, bool native,
                     XlateFileRecords& out, std::string& err);
// The writer behind test folders and fuzz seeds: TOML text that
// xlate_read_file reads back as `records` (texts under the key `lang`).
std::string xlate_write_file(const XlateFileRecords& records, const std::string& lang);

uint64_t xlate_hash(const uint8_t* data, size_t size);
std::vector<uint8_t> hex_to_bytes(const std::string& hex);
std::vector<uint16_t> hex_to_halfwords(const std::string& hex);
uint16_t fw_sjis_for_ascii(uint32_t code);
// Next code point of UTF-8 text at `i` (advanced); malformed bytes give a space.
uint32_t xlate_next_code_point(const std::string& text, size_t& i);
// Fullwidth forms to ASCII, the ideographic space to a space, the rest of
// 0x7F and above to a space.
uint32_t xlate_normalise(uint32_t cp);
// Translated text to Shift-JIS bytes (lead first unless little-endian), with
// CR, FF and LF kept as single bytes.
std::vector<uint8_t> sj_transcode(const std::string& text, bool little_endian);
// Appends `text` to `out` as JSON string content (no quotes).
void json_escape_append(std::string& out, const std::string& text);

namespace xlate {
inline bool is_native(const std::string& lang) { return lang.empty() || lang == "jp" || lang == "off"; }

extern std::mutex g_mtx;
extern std::unordered_map<uint64_t, XlateEntry> g_table;
extern std::unordered_map<uint64_t, CapturedString> g_inv;
extern std::vector<GlyphLabel> g_glyph_labels;
extern std::vector<MsgInplace> g_msg_inplace;
extern std::vector<VramPatch> g_vram_patches;
extern std::vector<NulSep> g_msg_seps;
extern std::string g_lang;
extern std::filesystem::path g_dir;
extern std::atomic<uint8_t> g_capture_on;
extern std::atomic<uint8_t> g_apply_armed;
extern int g_glyph_pending, g_msg_inplace_pending, g_msg_sep_pending, g_vram_patch_n;
extern std::atomic<uint64_t> g_calls, g_hits;
extern uint32_t g_scratch_ring[32];
extern std::atomic<uint32_t> g_scratch_pos;

void load_tables_locked();
int vram_patches_apply_locked(int x, int y, int w, int h, bool force);
// Test seam: every table, list, switch and counter back to its first state.
void clear_all_for_test();
}  // namespace xlate

}  // namespace Kelvane
