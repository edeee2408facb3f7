/*
 * Turns single configuration values into the narrow integers and doubles that the settings store,
 * checking ranges before any value is narrowed. The functions that read from a TOML table report a
 * bad value by throwing, while the text parsers return false or 0 and write their outputs only on
 * success, which leaves the wording of the error to the caller. A CD route is built in a local
 * object and appended last, so a throw leaves the list as it was.
 */
#include "runtime/config/runtime_block_values.h"

#include <fmt/format.h>

#include <cctype>
#include <cstring>

namespace Kelvane {

static constexpr int64_t k_max_lba = 0x7FFFFFFF;
static constexpr size_t k_max_route_lbas = 64;

void read_warm_cd_route(std::vector<RuntimeConfig::WarmCdRoute>& routes, const TomlValue& entry,
                        const std::string& label) {
    if (!entry.contains("arm_lba") || !entry.contains("lbas"))
        throw std::runtime_error(label + " arm_lba and lbas are required");
    RuntimeConfig::WarmCdRoute route;
    const int64_t arm = toml_find<int64_t>(entry, "arm_lba");
    if (arm < 0 || arm > k_max_lba) throw std::runtime_error(fmt::format("{} arm_lba out of range: {}", label, arm));
    route.arm_lba = static_cast<int32_t>(arm);
    const auto lbas = toml_find<std::vector<int64_t>>(entry, "lbas");
    if (lbas.empty() || lbas.size() > k_max_route_lbas)
        throw std::runtime_error(label + " lbas must contain 1..64 entries");
    for (const int64_t lba : lbas) {
        if (lba < 0 || lba > k_max_lba) throw std::runtime_error(fmt::format("{} LBA out of range: {}", label, lba));
        route.lbas.push_back(static_cast<int32_t>(lba));
    }
    if (entry.contains("instant_max_per_frame")) {
        const int64_t n = toml_find<int64_t>(entry, "instant_max_per_frame");
        if (n < 1 || n > 4096)
            throw std::runtime_error(
                fmt::format("{} instant_max_per_frame out of range (1..4096): {}", label, n));
        route.instant_max_per_frame = static_cast<int32_t>(n);
    }
    // Two routes clash when both the arm LBA and the first target LBA match; the rest of the list
    // is not compared. With arm 100 and lbas {200, 201} present, {200, 999} is refused but {300}
    // is accepted.
    for (const auto& r : routes) {
        if (r.arm_lba == route.arm_lba && !r.lbas.empty() && r.lbas.front() == route.lbas.front())
            throw std::runtime_error(fmt::format("{} duplicates route arm {} / first LBA {}", label, route.arm_lba,
                                                 route.lbas.front()));
    }
    routes.push_back(std::move(route));
}

int32_t read_mirradel_timing_value(const TomlValue& table, const std::string& key) {
    const int64_t v = toml_find<int64_t>(table, key);
    if (v < 0 || v > 60) throw std::runtime_error(fmt::format("[mirradel_timing] {} out of range (0..60): {}", key, v));
    return static_cast<int32_t>(v);
}

uint32_t read_gate_word(const TomlValue& pred, const std::string& key) {
    const int64_t v = toml_find<int64_t>(pred, key);
    if (v < 0 || v > 0xFFFFFFFFll)
        throw std::runtime_error("[timing] guest_cycle_scale_gate: " + key + " must be 0..0xFFFFFFFF");
    return static_cast<uint32_t>(v);
}

double toml_number(const TomlValue& table, const std::string& key) {
    const TomlValue v = toml_find(table, key);
    if (v.is_integer()) return static_cast<double>(v.as_integer());
    return v.as_floating();
}

// Whole-part base-10 int32 as the standard conversion reads it (leading
// blanks and a sign allowed, nothing after the digits).
static bool whole_int(const std::string& s, int32_t& out) {
    try {
        size_t used = 0;
        const int v = std::stoi(s, &used, 10);
        // std::stoi stops at the first character it cannot use, so "16x" gives used = 2 against a
        // size of 3 and is refused. Its two exceptions, for no digits and for overflow, both
        // derive from std::logic_error.
        if (used != s.size()) return false;
        out = v;
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

bool parse_aspect_ratio(const std::string& text, int32_t& width, int32_t& height) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    int32_t w = 0, h = 0;
    if (!whole_int(text.substr(0, colon), w) || !whole_int(text.substr(colon + 1), h)) return false;
    if (w < 1 || w > 99 || h < 1 || h > 99) return false;
    // Cross-multiplied to stay in integers: 5:4 fails because 15 < 16, while 16:9 passes with 48
    // >= 36 and 144 <= 288. The 99 limit above keeps these products far from overflow.
    if (w * 3 < h * 4 || w * 9 > h * 32) return false;
    width = w;
    height = h;
    return true;
}

std::runtime_error sxy_site_error(const std::string& file_label, const std::string& message) {
    return std::runtime_error(fmt::format("{}: [[widescreen.cull.sxy]] {}", file_label, message));
}

static bool ascii_iequal(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    }
    // Equal only when both strings ended together, so "4" does not match "4k".
    return *a == *b;
}

int psx_ir_parse(const char* text, int32_t* out) {
    if (!text || !*text) return 0;
    for (const auto& p : k_psx_ir_presets) {
        if (ascii_iequal(text, p.key)) {
            *out = p.value;
            return 1;
        }
    }
    int32_t v = 0;
    const char* c = text;
    for (; *c; ++c) {
        if (*c < '0' || *c > '9') return 0;
        v = v * 10 + (*c - '0');
        // Testing after each digit keeps v small enough that the next multiplication cannot
        // overflow, however long the text is.
        if (v > 8640) return 0;
    }
    // The digits "1" are refused; the value 1 comes only from the name "native".
    if (v < 2) return 0;
    *out = v;
    return 1;
}

}  // namespace Kelvane
