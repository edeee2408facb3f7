// Translation tables: the translations/*.toml loader, the language choice and
// the debug server's JSON report.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "runtime/config/game_config.h"
#include "runtime/config/toml_reader.h"
#include "runtime/host/env.h"
#include "runtime/patches/text_xlate.h"
#include "runtime/patches/text_xlate/text_xlate_internal.h"

namespace fs = std::filesystem;

namespace Kelvane {

namespace xlate {
// Loads the translations folder into shared tables and reports on them as JSON. Each file passes
// through xlate_read_file into an XlateFileRecords, which load_tables_locked merges into g_table,
// keyed by a hash of the source bytes, and into the patch lists with their pending counts.
// Start-up, a language change and the reload command all end in that one load, which needs g_mtx
// held by its caller. A power-on reset keeps the loaded tables but rewinds their progress.
std::mutex g_mtx;
std::unordered_map<uint64_t, XlateEntry> g_table;
std::unordered_map<uint64_t, CapturedString> g_inv;
std::vector<GlyphLabel> g_glyph_labels;
std::vector<MsgInplace> g_msg_inplace;
std::vector<VramPatch> g_vram_patches;
std::vector<NulSep> g_msg_seps;
// Stays "en" when neither the environment nor the caller of text_xlate_init names a language.
std::string g_lang = "en";
fs::path g_dir;
std::atomic<uint8_t> g_capture_on{0};
std::atomic<uint8_t> g_apply_armed{0};
// The pending counts start at the full size of their lists, both after a load and after a power-on
// reset.
int g_glyph_pending = 0, g_msg_inplace_pending = 0, g_msg_sep_pending = 0, g_vram_patch_n = 0;
std::atomic<uint64_t> g_calls{0}, g_hits{0};
uint32_t g_scratch_ring[32] = {};
std::atomic<uint32_t> g_scratch_pos{0};
}  // namespace xlate

namespace {

using namespace xlate;

// A translations folder is outside input: these keep one load bounded.
constexpr size_t k_max_files = 1024;
// 1,048,576 records for each file, shared by its four kinds.
constexpr size_t k_max_records = 1u << 20;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A missing key and a value of another type both give an empty string, so callers need only one
// test for "nothing usable".
std::string text_key(const TomlValue& t, const char* key) {
    if (!t.contains(key)) return {};
    const TomlValue v = t.at(key);
    return v.is_string() ? v.as_string() : std::string();
}

// The language's key if present (whatever it holds), else "en".
std::string pick_text(const TomlValue& t, const std::string& lang) {
    if (t.contains(lang)) return text_key(t, lang.c_str());
    return text_key(t, "en");
}

// Returns whether the key is present, not whether it was usable: a non-integer value leaves out at
// the default the caller put there. Callers therefore choose defaults that their later checks
// refuse, or that are valid on their own.
bool int_key(const TomlValue& t, const char* key, int64_t& out) {
    if (!t.contains(key)) return false;
    const TomlValue v = t.at(key);
    if (v.is_integer()) out = v.as_integer();
    return true;
}

// An unknown or misspelt terminator counts as nul, the same as a missing one.
int term_of(const std::string& s) {
    if (s == "none") return k_term_none;
    if (s == "ffff" || s == "FFFF") return k_term_ffff;
    return k_term_nul;
}

// The tables of one array key; a key that is not an array is ignored, and an
// element that is not a table is left out with a line.
template <class Fn>
void each_record(const TomlValue& doc, const char* key, const std::string& file, size_t& budget, Fn fn) {
    if (!doc.contains(key) || !doc.at(key).is_array()) return;
    size_t index = 0;
    for (const TomlValue& t : doc.at(key).as_array()) {
        ++index;
        if (!t.is_table()) {
            std::fprintf(stderr, "[xlate] %s: %s #%zu is not a table, skipped\n", file.c_str(), key, index);
            continue;
        }
        // The budget is taken by reference, so records of an earlier kind reduce what is left for
        // later kinds. Elements that are not tables cost nothing, because they are skipped before
        // this point.
        if (budget == 0) {
            std::fprintf(stderr, "[xlate] %s: more than %zu records, the rest are skipped\n", file.c_str(),
                         k_max_records);
            return;
        }
        --budget;
        fn(t);
    }
}

// Appends to out without clearing it. A record that fails its checks is dropped on its own and
// reading goes on with the next one.
void read_records(const TomlValue& doc, const std::string& file, const std::string& lang, bool native,
                  XlateFileRecords& out) {
    size_t budget = k_max_records;
    each_record(doc, "entry", file, budget, [&](const TomlValue& t) {
        if (!t.contains("src_hex")) return;
        XlateEntryRecord r;
        r.src = hex_to_bytes(text_key(t, "src_hex"));
        // Bad hex also arrives here as an empty vector, so a malformed source can never become a
        // table key.
        if (r.src.empty()) return;
        r.text = pick_text(t, lang);
        if (r.text.empty()) return;
        r.term = t.contains("term") ? term_of(text_key(t, "term")) : k_term_nul;
        int64_t addr = 0;
        int_key(t, "ram_addr", addr);
        r.ram_addr = uint32_t(addr);
        out.entries.push_back(std::move(r));
    });
    // Entries are read even for a native language, so load_tables_locked can still mark captured
    // strings that have a translation. The remaining kinds are needed only for patching, which
    // stays off then.
    if (native) return;
    each_record(doc, "glyph_label", file, budget, [&](const TomlValue& t) {
        int64_t addr = 0;
        if (!int_key(t, "addr", addr) || !t.contains("src_hex")) return;
        GlyphLabel g;
        g.addr = uint32_t(addr);
        g.src = hex_to_bytes(text_key(t, "src_hex"));
        g.text = pick_text(t, lang);
        // Without a width the label is exactly as wide as its source bytes; int_key overwrites
        // this only with an integer.
        int64_t width = int64_t(g.src.size());
        int_key(t, "width", width);
        g.width = uint32_t(width);
        // The source has to fit the label's width: 8 source bytes with width 6 are refused, with
        // width 8 or 10 accepted. An addr of the wrong type is still 0 here and is refused as
        // well.
        if (g.src.empty() || g.text.empty() || g.addr == 0 || g.width == 0 || g.src.size() > g.width) return;
        out.glyphs.push_back(std::move(g));
    });
    each_record(doc, "vram_patch", file, budget, [&](const TomlValue& t) {
        if (!t.contains("src_hex")) return;
        // The defaults lie outside the accepted range, so a missing coordinate or size is refused
        // by the range check below.
        int64_t x = -1, y = -1, w = 0, h = 0;
        int_key(t, "x", x), int_key(t, "y", y), int_key(t, "w", w), int_key(t, "h", h);
        VramPatch p;
        p.x = int32_t(x), p.y = int32_t(y), p.w = int32_t(w), p.h = int32_t(h);
        // The rectangle must lie inside 1024 by 512: x = 1000 with w = 24 just fits, w = 25 does
        // not. The sums are made in 64 bits so that a large x plus a large w cannot overflow.
        if (p.x < 0 || p.y < 0 || p.w <= 0 || p.h <= 0 || p.x + int64_t(p.w) > 1024 || p.y + int64_t(p.h) > 512)
            return;
        p.src = hex_to_halfwords(text_key(t, "src_hex"));
        const std::string lang_hex = lang + "_hex";
        // A language key such as "fr_hex" wins as soon as it is present, so bad hex in it drops
        // the patch instead of falling back to "en_hex".
        p.dst = hex_to_halfwords(t.contains(lang_hex) ? text_key(t, lang_hex.c_str()) : text_key(t, "en_hex"));
        const size_t n = size_t(p.w) * size_t(p.h);
        // Both pictures need one halfword per cell: a 2 by 2 patch takes 4 halfwords, or 16 hex
        // digits. This also catches hex that failed to parse, since n is at least 1.
        if (p.src.size() != n || p.dst.size() != n) return;
        out.vram.push_back(std::move(p));
    });
    each_record(doc, "msg_sep", file, budget, [&](const TomlValue& t) {
        int64_t addr = 0;
        if (!int_key(t, "addr", addr) || uint32_t(addr) == 0) return;
        out.seps.push_back({uint32_t(addr), false});
    });
}

// Files in bytewise name order, so the later of two records for one source
// is the same on every file system.
std::vector<fs::path> translation_files(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code overloads keep a folder that cannot be read from throwing. An error ends the
    // walk and keeps the files found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        // Subfolders are not entered, and the extension test is case-sensitive, so "a.TOML" is
        // ignored.
        if (!it->is_regular_file(fec) || it->path().extension() != ".toml") continue;
        files.push_back(it->path());
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    // Cutting after the sort makes the dropped files the last by name, not whichever the file
    // system happened to list last.
    if (files.size() > k_max_files) {
        std::fprintf(stderr, "[xlate] %s holds more than %zu translation files; the rest are skipped\n",
                     dir.string().c_str(), k_max_files);
        files.resize(k_max_files);
    }
    return files;
}

// Never lets out grow past capacity: a piece longer than the room left is cut, and nothing is
// added once out is full.
void format_append(std::string& out, size_t capacity, const std::string& piece) {
    if (out.size() < capacity) out.append(piece, 0, std::min(piece.size(), capacity - out.size()));
}

std::string json_quoted(const std::string& s) {
    std::string out = "\"";
    json_escape_append(out, s);
    out += '"';
    return out;
}

// The reader's first line, plus the line number its source excerpt points at.
std::string one_line(const std::string& what) {
    const size_t nl = what.find('\n');
    std::string out = what.substr(0, nl);
    for (size_t at = nl; at != std::string::npos && at + 1 < what.size(); at = what.find('\n', at + 1)) {
        size_t i = at + 1;
        while (i < what.size() && what[i] == ' ') ++i;
        size_t digits = i;
        while (digits < what.size() && std::isdigit(static_cast<unsigned char>(what[digits]))) ++digits;
        if (digits > i && what.compare(digits, 2, " |") == 0) {
            out += " (line " + what.substr(i, digits - i) + ")";
            break;
        }
    }
    return out;
}

const char* yes(bool b) { return b ? "true" : "false"; }

}  // namespace

// Mixes in one byte at a time, so byte order matters, and an empty input returns the seed. Table
// keys and the keys of g_inv are compared directly in load_tables_locked, so both must come from
// the same constants.
uint64_t xlate_hash(const uint8_t* data, size_t size) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

std::vector<uint8_t> hex_to_bytes(const std::string& hex) {
    std::vector<uint8_t> out;
    if (hex.size() < 2) return out;
    out.reserve(hex.size() / 2);
    // Reads whole pairs and ignores an odd last digit: "826" gives the single byte 0x82.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
        // One bad digit discards everything decoded so far, so callers never see a partial source.
        // Spaces between pairs count as bad digits.
        if (hi < 0 || lo < 0) return {};
        out.push_back(uint8_t(hi << 4 | lo));
    }
    return out;
}

std::vector<uint16_t> hex_to_halfwords(const std::string& hex) {
    const std::vector<uint8_t> b = hex_to_bytes(hex);
    std::vector<uint16_t> out;
    // An odd number of bytes gives an empty result instead of dropping the last byte.
    if (b.empty() || b.size() % 2) return out;
    // The low byte comes first, so "3412" becomes 0x1234.
    for (size_t i = 0; i < b.size(); i += 2) out.push_back(uint16_t(b[i] | b[i + 1] << 8));
    return out;
}

void json_escape_append(std::string& out, const std::string& text) {
    // The unsigned type matters: with a signed char, UTF-8 bytes from 0x80 up would be negative,
    // pass the c < 0x20 test and be escaped one by one. As it is they are copied through
    // unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\u{:04x}", unsigned(c));
        } else {
            out += char(c);
        }
    }
}

bool xlate_read_file(const fs::path& path, const std::string& lang, bool native, XlateFileRecords& out,
                     std::string& err) {
    // Exceptions from the parser and from record reading both end here, so one broken file costs
    // only itself and the load goes on.
    try {
        const TomlDoc doc = Kelvane::parse_config_toml(path);
        if (!doc.is_table()) {
            err = path.string() + ": not a TOML table";
            return false;
        }
        read_records(doc, path.string(), lang, native, out);
        return true;
    } catch (const std::exception& e) {
        err = one_line(e.what());
        // Adds the path only when the message lacks it, so the log line names the file exactly
        // once.
        if (err.find(path.string()) == std::string::npos) err = path.string() + ": " + err;
        return false;
    }
}

std::string xlate_write_file(const XlateFileRecords& records, const std::string& lang) {
    std::string out;
    // Bytes are written in order and halfwords low byte first, matching hex_to_halfwords: 0x1234
    // becomes "3412".
    auto hex = [](const auto& v) {
        std::string s;
        for (auto x : v) {
            if constexpr (sizeof(x) == 1)
                s += fmt::format("{:02x}", unsigned(x));
            else
                s += fmt::format("{:02x}{:02x}", unsigned(x & 0xFF), unsigned(x >> 8));
        }
        return json_quoted(s);
    };
    for (const auto& e : records.entries) {
        out += fmt::format("[[entry]]\nsrc_hex = {}\n{} = {}\nterm = \"{}\"\n", hex(e.src), lang, json_quoted(e.text),
                           e.term == k_term_none ? "none" : e.term == k_term_ffff ? "ffff" : "nul");
        // Zero is left out because the reader already takes a missing ram_addr as 0.
        if (e.ram_addr) out += fmt::format("ram_addr = 0x{:08X}\n", e.ram_addr);
    }
    for (const auto& g : records.glyphs)
        out += fmt::format("[[glyph_label]]\naddr = 0x{:08X}\nsrc_hex = {}\nwidth = {}\n{} = {}\n", g.addr, hex(g.src),
                           g.width, lang, json_quoted(g.text));
    for (const auto& p : records.vram)
        out += fmt::format("[[vram_patch]]\nx = {}\ny = {}\nw = {}\nh = {}\nsrc_hex = {}\n{}_hex = {}\n", p.x, p.y, p.w,
                           p.h, hex(p.src), lang, hex(p.dst));
    for (const auto& s : records.seps) out += fmt::format("[[msg_sep]]\naddr = 0x{:08X}\n", s.addr);
    return out;
}

namespace xlate {

// Rebuilds everything from g_dir and g_lang. The caller must hold g_mtx; locking it here would
// lock a std::mutex twice on one thread.
void load_tables_locked() {
    g_table.clear();
    g_glyph_labels.clear();
    g_msg_inplace.clear();
    g_vram_patches.clear();
    g_msg_seps.clear();
    g_glyph_pending = g_msg_inplace_pending = g_msg_sep_pending = g_vram_patch_n = 0;
    // Done before the early return below, so that without a folder no captured string still claims
    // a translation from the old table.
    for (auto& kv : g_inv) kv.second.xl = false;

    std::error_code ec;
    // No folder is a normal state: the tables stay empty and applying is switched off.
    if (g_dir.empty() || !fs::exists(g_dir, ec)) {
        g_apply_armed.store(0);
        return;
    }
    const bool native = is_native(g_lang);
    size_t entries = 0, glyphs = 0, vram = 0, files = 0;
    for (const fs::path& file : translation_files(g_dir)) {
        XlateFileRecords rec;
        std::string err;
        if (!xlate_read_file(file, g_lang, native, rec, err)) {
            std::fprintf(stderr, "[xlate] skipped %s\n", err.c_str());
            continue;
        }
        for (XlateEntryRecord& e : rec.entries) {
            // The text is copied here because the next statement moves it into the table. An entry
            // with an address thus lands in both places, and the two must stay in this order.
            if (e.ram_addr) g_msg_inplace.push_back({e.ram_addr, e.src, e.text, e.term, false});
            // Assignment lets a later record for the same source bytes replace an earlier one. The
            // in-place list above keeps both, and the entries count also includes both, so it can
            // exceed g_table.size().
            g_table[xlate_hash(e.src.data(), e.src.size())] = {std::move(e.text), e.term};
            ++entries;
        }
        glyphs += rec.glyphs.size();
        vram += rec.vram.size();
        for (auto& g : rec.glyphs) g_glyph_labels.push_back(std::move(g));
        for (auto& p : rec.vram) g_vram_patches.push_back(std::move(p));
        for (auto& s : rec.seps) g_msg_seps.push_back(s);
        ++files;
    }
    g_glyph_pending = int(g_glyph_labels.size());
    g_vram_patch_n = int(g_vram_patches.size());
    g_msg_inplace_pending = int(g_msg_inplace.size());
    g_msg_sep_pending = int(g_msg_seps.size());
    const bool any = !g_table.empty() || !g_glyph_labels.empty() || !g_msg_inplace.empty() ||
                     !g_vram_patches.empty() || !g_msg_seps.empty();
    // Armed only after the lists and counts are complete, and only when there is something to
    // apply in a non-native language.
    g_apply_armed.store(!native && any ? 1 : 0);
    // Captures survive a reload, so their flags are recomputed against the new table.
    for (auto& kv : g_inv) kv.second.xl = g_table.count(kv.first) != 0;
    std::fprintf(stderr,
                 "[xlate] loaded %zu entries + %zu glyph-labels + %zu vram-patches + %zu msg-inplace from %zu file(s) "
                 "in %s (lang=%s apply=%s)\n",
                 entries, glyphs, vram, g_msg_inplace.size(), files, g_dir.string().c_str(), g_lang.c_str(),
                 g_apply_armed.load() ? "on" : "off");
}

void clear_all_for_test() {
    std::lock_guard<std::mutex> lock(g_mtx);
    g_table.clear();
    g_inv.clear();
    g_glyph_labels.clear();
    g_msg_inplace.clear();
    g_vram_patches.clear();
    g_msg_seps.clear();
    g_lang = "en";
    g_dir.clear();
    g_capture_on.store(0);
    g_apply_armed.store(0);
    g_glyph_pending = g_msg_inplace_pending = g_msg_sep_pending = g_vram_patch_n = 0;
    g_calls.store(0);
    g_hits.store(0);
    std::memset(g_scratch_ring, 0, sizeof g_scratch_ring);
    g_scratch_pos.store(0);
}

}  // namespace xlate

}  // namespace Kelvane

using namespace Kelvane;
using namespace Kelvane::xlate;

namespace {

// An empty variable counts as unset, so it does not override the caller's language.
const char* env_lang() {
    const char* v = env_text("PSX_LANG");
    return v && *v ? v : nullptr;
}

}  // namespace

// The environment wins over the argument, and an empty or null argument keeps the current
// language. Language and folder must be set before the load at the end, which reads both.
extern "C" void text_xlate_init(const char* game_dir, const char* language) {
    if (const char* e = env_lang())
        g_lang = e;
    else if (language && *language)
        g_lang = language;
    if (game_dir && *game_dir) g_dir = fs::path(game_dir) / "translations";
    if (const char* c = env_text("PSX_XLATE_CAPTURE")) {
        // Only the first character counts; anything but 0 or 1 leaves the switch as it was.
        if (c[0] == '0') g_capture_on.exchange(0);
        if (c[0] == '1') g_capture_on.exchange(1);
    }
    std::lock_guard<std::mutex> lock(g_mtx);
    load_tables_locked();
}

extern "C" void text_xlate_set_language(const char* language) {
    const char* e = env_lang();
    // While PSX_LANG is set, the argument has no effect. A null argument becomes "", which counts
    // as native and turns applying off.
    const std::string code = e ? e : language ? language : "";
    std::lock_guard<std::mutex> lock(g_mtx);
    // Skipping an unchanged language matters beyond speed: a load rebuilds the lists with their
    // patched and done flags cleared and their applied counts at zero.
    if (code == g_lang) return;
    g_lang = code;
    load_tables_locked();
}

// Forgets what was captured, counted and patched, but reads no files and keeps the language and
// both switches.
extern "C" void text_xlate_power_on_reset(void) {
    std::lock_guard<std::mutex> lock(g_mtx);
    g_inv.clear();
    g_calls.store(0);
    g_hits.store(0);
    std::memset(g_scratch_ring, 0, sizeof g_scratch_ring);
    g_scratch_pos.store(0);
    for (auto& g : g_glyph_labels) g.patched = false;
    for (auto& m : g_msg_inplace) m.patched = false;
    for (auto& s : g_msg_seps) s.done = false;
    for (auto& p : g_vram_patches) p.applied = 0;
    // Must match the flags cleared above: with each item unpatched again, the pending count is the
    // whole list. g_vram_patch_n needs no change because it is a list size, not progress.
    g_glyph_pending = int(g_glyph_labels.size());
    g_msg_inplace_pending = int(g_msg_inplace.size());
    g_msg_sep_pending = int(g_msg_seps.size());
}

// Returns the number of characters written without the NUL, or 0 when there is no buffer. The lock
// is held while the report is built, so its figures belong to one state of the lists.
extern "C" int text_xlate_debug_json(const char* command, char* out, size_t capacity) {
    if (!out || capacity < 1) return 0;
    const std::string cmd = command ? command : "stats";
    const size_t cap = capacity - 1;  // room for the NUL
    std::string s;
    std::lock_guard<std::mutex> lock(g_mtx);
    if (cmd == "stats") {
        size_t gp = 0, mp = 0;
        uint64_t va = 0;
        for (const auto& g : g_glyph_labels) gp += g.patched;
        for (const auto& m : g_msg_inplace) mp += m.patched;
        for (const auto& p : g_vram_patches) va += p.applied;
        s = fmt::format(
            "{{\"lang\":{},\"apply\":{},\"capture\":{},\"table_entries\":{},\"distinct_captured\":{},\"calls\":{},"
            "\"hits\":{},\"glyph_labels\":{},\"glyph_patched\":{},\"glyph_pending\":{},\"vram_patches\":{},"
            "\"vram_applied\":{},\"msg_inplace\":{},\"msg_inplace_patched\":{},\"msg_inplace_pending\":{}}}",
            json_quoted(g_lang), yes(g_apply_armed.load()), yes(g_capture_on.load()), g_table.size(), g_inv.size(),
            g_calls.load(), g_hits.load(), g_glyph_labels.size(), gp, g_glyph_pending, g_vram_patches.size(), va,
            g_msg_inplace.size(), mp, g_msg_inplace_pending);
    } else if (cmd == "glyph") {
        s = "[";
        bool first = true;
        for (const auto& g : g_glyph_labels) {
            // Stops before an item when fewer than 256 characters remain, so the list may be
            // shorter than g_glyph_labels.
            if (cap < s.size() + 256) break;
            if (!first) s += ',';
            first = false;
            format_append(s, cap, fmt::format("{{\"addr\":\"{:08x}\",\"width\":{},\"patched\":{},\"en\":{}}}", g.addr,
                                              g.width, yes(g.patched), json_quoted(g.text)));
        }
        s += ']';
    } else if (cmd == "reload") {
        // Rereads the folder under the lock already held. The reported count is of distinct
        // sources, not of records read.
        load_tables_locked();
        s = fmt::format("{{\"reloaded\":true,\"entries\":{}}}", g_table.size());
    } else if (cmd == "vpatch") {
        // Runs before the list is formatted, so the applied counts below are read after this call.
        const int now = g_apply_armed.load() ? vram_patches_apply_locked(0, 0, 0, 0, true) : 0;
        s = fmt::format("{{\"applied_now\":{},\"patches\":[", now);
        bool first = true;
        for (const auto& p : g_vram_patches) {
            if (cap < s.size() + 160) break;
            if (!first) s += ',';
            first = false;
            s += fmt::format("{{\"x\":{},\"y\":{},\"w\":{},\"h\":{},\"applied\":{}}}", p.x, p.y, p.w, p.h, p.applied);
        }
        s += "]}";
    } else {
        const bool todo = cmd == "todo";
        s = "[";
        bool first = true;
        for (const auto& kv : g_inv) {
            const CapturedString& c = kv.second;
            if (todo && c.xl) continue;
            // One item takes about 150 characters of fields plus up to 192 hex digits for 96
            // stored bytes, so 512 leaves room for it and the closing bracket.
            if (cap < s.size() + 512) break;
            if (!first) s += ',';
            first = false;
            s += fmt::format(
                "{{\"hash\":\"{:016x}\",\"addr\":\"{:08x}\",\"pc\":\"{:08x}\",\"ra\":\"{:08x}\",\"len\":{},"
                "\"count\":{},\"term\":\"{}\",\"xl\":{},\"hex\":\"",
                kv.first, c.addr, c.pc, c.ra, unsigned(c.length), c.count, c.term == k_term_ffff ? "ffff" : "nul",
                yes(c.xl));
            // The 4 covers the next two digits and the closing quote and brace.
            for (unsigned i = 0; i < c.stored && s.size() + 4 <= cap; ++i) s += fmt::format("{:02x}", c.bytes[i]);
            s += "\"}";
        }
        s += ']';
    }
    // A final cut for reports without their own room check, such as stats: a small buffer gets the
    // beginning of the text, still ended by a NUL.
    const size_t n = std::min(s.size(), cap);
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
    return int(n);
}
