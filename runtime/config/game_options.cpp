// Persistent game options: the declaration reader, and the armed cells with
// their values file, the store hook, the save at exit and the debug JSON.
#include "runtime/config/game_options.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "runtime/config/toml_reader.h"
#include "runtime/host/file_write.h"
#include "runtime/config/config_parsers.h"
#include "runtime/config/game_config.h"
#include "runtime/core/memory/memory.h"
#include "runtime/host/text_util.h"

namespace fs = std::filesystem;

namespace Kelvane {

// An empty path, a path that cannot be found or a file with no `option` key gives an empty list,
// so options stay optional. Once an entry is being read, a bad size or range throws and abandons
// the whole load, not just that entry.
GameOptions load_game_options(const fs::path& path) {
    GameOptions out;
    if (path.empty()) return out;
    std::error_code ec;
    if (!fs::exists(path, ec) || ec) return out;
    const TomlDoc root = parse_config_toml(path);
    if (!root.contains("option")) return out;
    for (const TomlValue& e : toml_find(root, "option").as_array()) {
        GameOption o;
        // The name is read first because the error labels of the later keys quote it.
        o.name = toml_find<std::string>(e, "name");
        o.addr = parse_hex(toml_find<std::string>(e, "addr"), fmt::format("game_options [[option]] '{}' addr", o.name));
        const int32_t size = static_cast<int32_t>(static_cast<uint32_t>(toml_find<int64_t>(e, "size")));
        if (size != 1 && size != 2)
            throw std::runtime_error(fmt::format("game_options [[option]] '{}' size must be 1 or 2: {}", o.name, size));
        o.size = size;
        if (e.contains("init_store_pc"))
            o.init_store_pc = parse_hex(toml_find<std::string>(e, "init_store_pc"),
                                        fmt::format("game_options '{}' init_store_pc", o.name));
        // `min` is looked at only when `max` is present, and then defaults to 0: `max = 5` alone
        // gives the range 0..5. Without `max` the entry keeps has_range as GameOption sets it.
        if (e.contains("max")) {
            o.max = toml_find<int64_t>(e, "max");
            o.min = e.contains("min") ? toml_find<int64_t>(e, "min") : 0;
            if (o.max < o.min)
                throw std::runtime_error(fmt::format("game_options '{}' max ({}) < min ({})", o.name, o.max, o.min));
            o.has_range = true;
        }
        out.options.push_back(std::move(o));
    }
    return out;
}

}  // namespace Kelvane

namespace {

constexpr int k_max_cells = 32;
constexpr size_t k_name_bytes = 32;
constexpr size_t k_path_bytes = 1024;
constexpr int k_format_version = 1;

// Set once at start-up, read until exit. Plain bytes and integers: the debug
// server reads them without a lock.
struct GameOptionCells {
    int32_t count;
    char path[k_path_bytes];
    uint32_t addr[k_max_cells];
    uint8_t size[k_max_cells];
    char name[k_max_cells][k_name_bytes];
    int32_t vmin[k_max_cells];
    int32_t vmax[k_max_cells];
    int32_t loaded[k_max_cells];
    // Tells a loaded 0 apart from a cell the file gave no accepted value for.
    uint8_t loaded_valid[k_max_cells];
    // True only after at least one entry was accepted; a file that merely opened sets dbg_fopen
    // instead.
    bool have_file;
    bool dbg_fopen;
    int32_t dbg_matched;
    int32_t dbg_rejected;
    bool dbg_ver_bad;
};
// Static storage starts zeroed, so until cells are configured the count is 0 and both the store
// hook and the save do nothing.
GameOptionCells s_cells;

using Kelvane::copy_text;

// Assembles the cell from guest memory, lowest byte first: a two-byte cell holding 0x34 then 0x12
// gives 0x1234. The result is zero-extended, never signed.
uint32_t cell_value(int i) {
    uint32_t v = 0;
    for (uint32_t b = 0; b < s_cells.size[i]; ++b) v |= (psx_read_byte(s_cells.addr[i] + b) & 0xFFu) << (8 * b);
    return v;
}

// Fills loaded values from `name=value` lines. It relies on the names, ranges, count and cleared
// flags already being in place. Unknown names are skipped, and if a name repeats, its last
// in-range value wins, with each accepted line counted as a match.
void read_values_file() {
    FILE* f = std::fopen(s_cells.path, "re");
    if (!f) return;
    s_cells.dbg_fopen = true;
    int matched = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (line[0] == '\n' || line[0] == '\r' || line[0] == '#') continue;
        char* eq = std::strchr(line, '=');
        if (!eq) continue;
        *eq = '\0';
        // Base 0 lets the prefix choose the radix: "16" and "0x10" both give 16, while "010" gives
        // 8.
        const long v = std::strtol(eq + 1, nullptr, 0);
        if (std::strcmp(line, "format_version") == 0) {
            // Returning here leaves have_file false, so values accepted from earlier lines are
            // never handed out by the store hook.
            if (v >= 2) {
                s_cells.dbg_ver_bad = true;
                std::fclose(f);
                return;
            }
            continue;
        }
        for (int i = 0; i < s_cells.count; ++i) {
            if (std::strcmp(line, s_cells.name[i]) != 0) continue;
            // Both bounds are inclusive. A value outside them only raises the rejected count; it
            // is not clamped, and an earlier accepted value for the cell stays.
            if (v >= s_cells.vmin[i] && v <= s_cells.vmax[i]) {
                s_cells.loaded[i] = static_cast<int32_t>(v);
                s_cells.loaded_valid[i] = 1;
                ++matched;
            } else {
                ++s_cells.dbg_rejected;
            }
            break;
        }
    }
    std::fclose(f);
    s_cells.dbg_matched = matched;
    s_cells.have_file = matched > 0;
}

// JSON string body: quotes, backslashes and control characters escaped;
// '\' in paths shown as '/'.
std::string json_text(const char* s, bool path) {
    std::string out;
    for (; *s; ++s) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for control
        // characters below 0x20.
        const auto c = static_cast<unsigned char>(*s);
        if (c == '\\' && path) out += '/';
        else if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c < 0x20) out += fmt::format("\\u{:04x}", c);
        else out += static_cast<char>(c);
    }
    return out;
}

}  // namespace

// Arms up to 32 cells and returns how many were taken; further entries are dropped. A null path,
// null addresses or a zero count disarms everything. The other arrays may be null: sizes then
// become 1, names "f", and the range the full int32 span.
extern "C" int game_options_configure(const char* path, const uint32_t* addrs, const uint8_t* sizes,
                                      const char* const* names, const int32_t* mins, const int32_t* maxs,
                                      unsigned count) {
    s_cells.count = 0;
    if (!path || count == 0 || !addrs) return 0;
    copy_text(s_cells.path, sizeof s_cells.path, path);
    const int n = count > unsigned(k_max_cells) ? k_max_cells : static_cast<int>(count);
    for (int i = 0; i < n; ++i) {
        s_cells.addr[i] = addrs[i];
        s_cells.size[i] = sizes && sizes[i] == 2 ? 2 : 1;
        copy_text(s_cells.name[i], k_name_bytes, names && names[i] ? names[i] : "f");
        s_cells.vmin[i] = mins ? mins[i] : INT32_MIN;
        s_cells.vmax[i] = maxs ? maxs[i] : INT32_MAX;
        s_cells.loaded[i] = 0;  // a rearm starts from scratch
        s_cells.loaded_valid[i] = 0;
    }
    s_cells.count = n;
    s_cells.have_file = false;
    s_cells.dbg_fopen = false;
    s_cells.dbg_matched = 0;
    s_cells.dbg_rejected = 0;
    s_cells.dbg_ver_bad = false;
    // Must come last: it matches lines against the cells set above, and the resets before it would
    // wipe its results.
    read_values_file();
    return n;
}

// Returns the value to use for a store: the loaded one if `addr` is a cell with an accepted value,
// otherwise `value` unchanged. The first cell with that address decides.
extern "C" uint32_t psx_game_option_store(uint32_t addr, uint32_t value) {
    if (!s_cells.have_file) return value;
    for (int i = 0; i < s_cells.count; ++i) {
        // Ignores the top three address bits, so segment mirrors match: 0x80012340 ^ 0x00012340 is
        // 0x80000000, which the mask turns into 0.
        if (((s_cells.addr[i] ^ addr) & 0x1FFFFFFFu) != 0) continue;
        return s_cells.loaded_valid[i] ? static_cast<uint32_t>(s_cells.loaded[i]) : value;
    }
    return value;
}

// Saves what guest memory holds now, not the values loaded at start-up, so it has to run while
// that memory is still readable.
extern "C" void game_options_save_now(void) {
    if (s_cells.count <= 0) return;
    uint32_t values[k_max_cells];
    bool any = false;
    // The non-short-circuit `|=` matters: each cell must be read to fill `values`, even after a
    // non-zero one is found.
    for (int i = 0; i < s_cells.count; ++i) any |= (values[i] = cell_value(i)) != 0;
    // With all cells zero and nothing loaded there is nothing worth keeping, so no file is
    // written. After a successful load, zeros are saved too, since they may be a real choice.
    if (!any && !s_cells.have_file) return;
    std::string text = "# Persistent game options (issue #5). Written by the runtime on exit.\n";
    text += fmt::format("format_version={}\n", k_format_version);
    for (int i = 0; i < s_cells.count; ++i) text += fmt::format("{}={}\n", s_cells.name[i], values[i]);
    std::string error;
    if (!psx::atomic_write_file(s_cells.path, text.data(), text.size(), &error))
        std::fprintf(stderr, "kelvane: could not save game options to %s: %s\n", s_cells.path, error.c_str());
}

extern "C" int game_options_debug_json(char* out, size_t capacity) {
    std::string j = fmt::format(
        "{{\"count\":{},\"have_file\":{},\"fopen\":{},\"matched\":{},\"rejected\":{},\"version_rejected\":{},"
        "\"format_version\":{},\"path\":\"{}\",\"fields\":[",
        s_cells.count, s_cells.have_file ? 1 : 0, s_cells.dbg_fopen ? 1 : 0, s_cells.dbg_matched, s_cells.dbg_rejected,
        s_cells.dbg_ver_bad ? 1 : 0, k_format_version, json_text(s_cells.path, true));
    // Stops adding cells once the text already fills the buffer; a cut-off result is then not
    // complete JSON.
    for (int i = 0; i < s_cells.count && j.size() < capacity; ++i) {
        if (i) j += ',';
        // `loaded` is printed unsigned, so -1 appears as 4294967295, while `min` and `max` keep
        // their sign.
        j += fmt::format(
            "{{\"name\":\"{}\",\"addr\":\"0x{:08X}\",\"size\":{},\"min\":{},\"max\":{},\"loaded\":{},\"valid\":{},"
            "\"cur\":{}}}",
            json_text(s_cells.name[i], false), s_cells.addr[i], s_cells.size[i], s_cells.vmin[i], s_cells.vmax[i],
            static_cast<uint32_t>(s_cells.loaded[i]), s_cells.loaded_valid[i], cell_value(i));
    }
    j += "]}";
    if (!out || capacity == 0) return 0;
    // Never report more than was written: the caller sends exactly that many bytes.
    const size_t n = j.size() < capacity ? j.size() : capacity - 1;
    std::memcpy(out, j.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

extern "C" void game_options_reset_for_test(void) { s_cells = {}; }
