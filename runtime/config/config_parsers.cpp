/*
 * Stateless conversions from configuration text to values. Keywords are lower-cased before they
 * are compared, so their case does not matter. The two parsers differ on bad input: an unknown pad
 * word yields the caller's fallback, while unreadable hex throws.
 */
#include "runtime/config/config_parsers.h"

#include <fmt/format.h>

#include <stdexcept>

#include "runtime/host/text_util.h"

namespace Kelvane {

uint32_t parse_hex(const std::string& value, const std::string& field) {
    std::string reason;
    unsigned long v = 0;
    try {
        v = std::stoul(value, nullptr, 16);
        // long is 64-bit here: keep the 32-bit limit of the value's type. A
        // leading minus negates modulo 2^64; its low 32 bits are the value.
        if (v > 0xFFFFFFFFul) {
            const size_t first = value.find_first_not_of(" \t\n\v\f\r");
            const bool negative = first != std::string::npos && value[first] == '-';
            // Accepts "-1" to "-FFFFFFFF". "-1" becomes 2^64 - 1 and returns 0xFFFFFFFF;
            // "-100000000" becomes 0xFFFFFFFF00000000, one below the limit, and is refused.
            if (!negative || v < 0xFFFFFFFF00000001ul) reason = "stoul";
        }
    } catch (const std::logic_error& e) {
        // stoul throws invalid_argument without digits and out_of_range on overflow; both derive
        // from logic_error, so one handler serves both.
        reason = e.what();
    }
    if (!reason.empty())
        throw std::runtime_error(
            fmt::format("config field '{}': expected hex string, got '{}' ({})", field, value, reason));
    return static_cast<uint32_t>(v);
}

std::string derive_out_stem(const std::string& name) {
    // A name that is just ".bin" passes this test and gives an empty stem.
    if (name.size() >= 4) {
        const std::string tail = lower(name.substr(name.size() - 4));
        if (tail == ".bin" || tail == ".exe") return name.substr(0, name.size() - 4);
    }
    return name;
}

int pad_mode_from_string(const std::string& text, int fallback) {
    const std::string s = lower(text);
    if (s == "digital") return 2;
    if (s == "analog") return 1;
    if (s == "hybrid")
        throw std::runtime_error(
            "[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, not a "
            "game.toml value. Use \"analog\" or \"digital\" here.");
    return fallback;
}

int pad_mode_from_settings_string(const std::string& text, int fallback) {
    const std::string s = lower(text);
    if (s == "digital") return 2;
    if (s == "analog" || s == "hybrid") return 1;
    return fallback;
}

const char* pad_mode_to_string(int mode) { return mode == 2 ? "digital" : "analog"; }

std::string normalize_launcher_device(const std::string& name) {
    const char* ws = " \t\n\v\f\r";
    const size_t a = name.find_first_not_of(ws);
    // All-blank text becomes empty, which launcher_source_from_device counts as no controller.
    if (a == std::string::npos) return std::string();
    const size_t b = name.find_last_not_of(ws);
    return lower(name.substr(a, b - a + 1));
}

int launcher_source_from_device(const std::string& name) {
    const std::string s = normalize_launcher_device(name);
    if (s.empty() || s == "none") return 0;
    if (s == "keyboard") return 1;
    return 2;
}

}  // namespace Kelvane
