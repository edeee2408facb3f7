// config.yaml of DuckStation-layout packs: a flat subset of YAML (one
// "key: value" a line, comments, quoted scalars) and one indented alias block.
// Whatever it does not understand becomes a note, never a failure.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "render/hd_textures/duck_texture_pack_internal.h"

namespace fs = std::filesystem;

namespace duck_pack {

namespace {

// The limit is inclusive and used twice: read_config turns away a larger file, and read_text sizes
// its buffer with it, so a file of exactly 1048576 bytes is still read whole.
constexpr uint64_t k_config_max_bytes = 1048576;
constexpr size_t k_config_max_line = 4096;

// A row ties a key to a member pointer, so set_option can write the field without a branch per
// option. Keys are compared exactly, case included.
struct IntegerOption {
    const char* key;
    uint16_t DuckTextureConfig::*field;
};
constexpr IntegerOption k_integer_options[] = {
    {"MaxVRAMWriteSplits", &DuckTextureConfig::max_vram_write_splits},
    {"MaxVRAMWriteCoalesceWidth", &DuckTextureConfig::max_vram_write_coalesce_width},
    {"MaxVRAMWriteCoalesceHeight", &DuckTextureConfig::max_vram_write_coalesce_height},
    {"DumpTextureWidthThreshold", &DuckTextureConfig::dump_texture_width_threshold},
    {"DumpTextureHeightThreshold", &DuckTextureConfig::dump_texture_height_threshold},
    {"DumpVRAMWriteWidthThreshold", &DuckTextureConfig::dump_vram_write_width_threshold},
    {"DumpVRAMWriteHeightThreshold", &DuckTextureConfig::dump_vram_write_height_threshold},
};

struct BooleanOption {
    const char* key;
    bool DuckTextureConfig::*field;
};
constexpr BooleanOption k_boolean_options[] = {
    {"DumpTexturePages", &DuckTextureConfig::dump_texture_pages},
    {"DumpFullTexturePages", &DuckTextureConfig::dump_full_texture_pages},
    {"DumpTextureForceAlphaChannel", &DuckTextureConfig::dump_texture_force_alpha_channel},
    {"DumpVRAMWriteForceAlphaChannel", &DuckTextureConfig::dump_vram_write_force_alpha_channel},
    {"DumpC16Textures", &DuckTextureConfig::dump_c16_textures},
    {"ReducePaletteRange", &DuckTextureConfig::reduce_palette_range},
    {"ConvertCopiesToWrites", &DuckTextureConfig::convert_copies_to_writes},
    {"ReplacementScaleLinearFilter", &DuckTextureConfig::replacement_scale_linear_filter},
};

// Cache limits are given in entries or MiB and stored clamped.
struct CacheLimit {
    const char* key;
    // Multiplier from the number in the file to the stored unit: 1 for entries, a mebibyte for
    // sizes. The ceiling below is in the stored unit and applies after the multiplication.
    uint64_t unit;
    uint64_t max;
};
// The row order is part of the contract with cache_limit_field, which picks the target by row
// index; a row moved or inserted here needs the same change there.
constexpr CacheLimit k_cache_limits[] = {
    {"MaxHashCacheEntries", 1, k_max_hash_cache_entries},
    {"MaxHashCacheVRAMUsageMB", k_mib, k_default_source_budget},
    {"MaxReplacementCacheVRAMUsage", k_mib, k_default_replacement_cache},
};

// The targets sit in two different objects, the pack and its worker, so one member pointer type
// cannot reach them all as in the tables above.
uint64_t* cache_limit_field(DuckTexturePack& pack, size_t index) {
    switch (index) {
        case 0: return &pack.max_hash_cache_entries;
        case 1: return &pack.source_budget_bytes;
        default: return &pack.worker.decode_budget;
    }
}

// Only ASCII letters are folded, so "Yes" and "ON" are accepted. On false *out is untouched.
bool boolean_value(const std::string& value, bool* out) {
    std::string v = value;
    for (char& c : v)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (v == "1" || v == "true" || v == "yes" || v == "on") *out = true;
    else if (v == "0" || v == "false" || v == "no" || v == "off") *out = false;
    else return false;
    return true;
}

// The three tables are tried in turn and the first matching key ends the search. A bad value makes
// a note and leaves the field as it was; when a key is repeated, the last valid value wins.
void set_option(DuckTexturePack& pack, const std::string& key, const std::string& value) {
    for (const IntegerOption& o : k_integer_options) {
        if (key != o.key) continue;
        uint64_t v = 0;
        // The 0xFFFF bound keeps the narrowing cast lossless: 65535 is stored, 65536 becomes a
        // note.
        if (number(value.data(), value.size(), 10, 0xFFFF, &v)) pack.config.*o.field = uint16_t(v);
        else note(pack, "invalid config.yaml integer: " + key);
        return;
    }
    for (const BooleanOption& o : k_boolean_options) {
        if (key != o.key) continue;
        bool v = false;
        if (boolean_value(value, &v)) pack.config.*o.field = v;
        else note(pack, "invalid config.yaml boolean: " + key);
        return;
    }
    for (size_t i = 0; i < std::size(k_cache_limits); ++i) {
        const CacheLimit& o = k_cache_limits[i];
        if (key != o.key) continue;
        uint64_t v = 0;
        // The 32-bit bound keeps the later product with a mebibyte below 2^52, so it cannot wrap
        // before std::min clamps it. A value over the ceiling is lowered without a note.
        if (!number(value.data(), value.size(), 10, 0xFFFFFFFFu, &v)) {
            note(pack, "invalid config.yaml cache limit: " + key);
            return;
        }
        *cache_limit_field(pack, i) = std::min(v * o.unit, o.max);
        return;
    }
    note(pack, "unsupported config.yaml option: " + key);
}

// A path that stays inside the replacement folder and names an image. A
// backslash counts as a separator, as in packs made on Windows, so "..\x"
// cannot climb out either.
bool safe_alias_path(std::string path, fs::path* out) {
    // Text from the file can hold a NUL, at which a system call would end the path; the checks
    // below would then have judged a different name from the one opened.
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    for (char& c : path)
        if (c == '\\') c = '/';
    // Drive letters are tested by hand because on POSIX systems std::filesystem sees "C:/x.png" as
    // an ordinary relative path.
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    const fs::path p(path);
    if (drive || p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    // Whole components are compared: "a..b/x.png" passes, while "a/../x.png" is refused even
    // though it would end up inside the folder.
    for (const fs::path& part : p)
        if (part == "..") return false;
    if (!image_extension(path.data(), path.size())) return false;
    *out = p;
    return true;
}

bool is_alias_block_marker(const std::string& value) {
    return value == "|" || value == "|-" || value == ">" || value == ">-";
}

// The index is the caller's loop counter, taken by reference: a block alias uses up the following
// line as its path, and the caller must not parse that line again.
void alias_line(DuckTexturePack& pack, const std::string& key, std::string path,
                const std::vector<std::string_view>& lines, size_t& index) {
    DuckTextureKey parsed;
    // The parser takes a C string and would stop at an embedded NUL, accepting a key by its front
    // part alone.
    if (key.find('\0') != std::string::npos || !duck_texture_parse_name(key.c_str(), &parsed)) {
        note(pack, "invalid alias key");
        return;
    }
    if (is_alias_block_marker(path)) {
        if (index + 1 >= lines.size()) {
            note(pack, "unsupported alias block");
            return;
        }
        const std::string_view next = lines[++index];
        size_t indent = next.find_first_not_of(" \t");
        // A line of blanks counts its whole length as indent. An empty line fails the test below
        // with 0; four or more blanks pass it, but leave an empty path that safe_alias_path
        // refuses.
        if (indent == std::string_view::npos) indent = next.size();
        if (indent < 4) {
            note(pack, "unsupported alias block");
            return;
        }
        path = trim(next);
    }
    fs::path relative;
    if (!safe_alias_path(path, &relative)) {
        note(pack, "unsupported alias path");
        return;
    }
    const fs::path target = (pack.replacements_dir / relative).lexically_normal();
    std::error_code ec;
    if (!fs::is_regular_file(target, ec) || ec) {
        note(pack, "alias target missing");
        return;
    }
    // An image found by the scan, or an earlier alias, keeps its name. Without this test add_entry
    // would treat the alias as a second file and mark the entry ambiguous.
    if (pack.names.count(stem(parsed))) return;
    add_entry(pack, parsed, target.string());
}

// Lines end at a line feed; a last line without one still counts.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into the caller's text, which must outlive them. Blank lines are kept:
    // "a\n\nb" gives three lines, "a\n" gives one.
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string text(k_config_max_bytes, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // Cut to what was really read; the buffer starts at the full limit. A file that cannot be
    // opened gives an empty text, hence no options.
    text.resize(size_t(in.gcount()));
    return text;
}

}  // namespace

// Runs after the scan, so that aliases yield to files, and before the page grids are built, so
// that texpage aliases are included in them.
void read_config(DuckTexturePack& pack) {
    const fs::path file = fs::path(pack.root) / "config.yaml";
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    // A missing config.yaml is normal and leaves no note.
    if (ec || !fs::exists(st)) return;
    const uintmax_t size = fs::file_size(file, ec);
    if (ec || size > k_config_max_bytes) {
        note(pack, "config.yaml exceeds 1 MiB");
        return;
    }
    const std::string text = read_text(file);
    const std::vector<std::string_view> lines = split_lines(text);
    bool in_aliases = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::string trimmed = trim(line);
        // Tested before the indentation, so blank lines and unindented comments do not end the
        // alias block.
        if (trimmed.empty() || trimmed[0] == '#') continue;
        if (line.size() > k_config_max_line) {
            note(pack, "oversized config.yaml line");
            continue;
        }
        // The first colon splits the line, so later ones stay in the value.
        const size_t colon = trimmed.find(':');
        if (colon == std::string::npos) {
            note(pack, "unsupported config.yaml syntax");
            continue;
        }
        const std::string key = unquote(std::string_view(trimmed).substr(0, colon));
        std::string value = unquote(std::string_view(trimmed).substr(colon + 1));
        // Indentation is read from the raw line, as trimming removed it. The line has a first
        // character because its trimmed text is not empty.
        if (line[0] == ' ' || line[0] == '\t') {
            if (in_aliases) alias_line(pack, key, std::move(value), lines, i);
            else note(pack, "unsupported nested config.yaml option: " + key);
            continue;
        }
        // An unindented "key: value" line closes the alias block; only "Aliases" opens it again.
        in_aliases = false;
        if (key == "Aliases") in_aliases = true;
        else set_option(pack, key, value);
    }
}

}  // namespace duck_pack
