// Value rules and lookups shared by the manifest reader, the catalog, the
// selection store, resolution and the installer.
#include "mods/packages/mod_values.h"

#include <charconv>
#include <system_error>

#include "runtime/cdrom/hash.h"

namespace Kelvane {

namespace {

// Each function here depends on its arguments alone. Version handling is layered: read_version
// splits a text into numbers and pre-release, compare_semver orders two such readings, and
// version_satisfies reduces most ranges to one comparison. Integer options go through
// parse_canonical_int64, so a number has a single accepted spelling. The parsers report failure
// through their bool result, and some have already written to their output by then, so callers
// must test the result before using the output.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One or more digits whose value fits a signed 64-bit integer.
bool parse_semver_component(std::string_view text, int64_t& out) {
    if (text.empty()) return false;
    for (char c : text)
        if (!is_digit(c)) return false;
    // The digit check above has already ruled out a minus sign, so what can still fail here is a
    // number too large for 64 bits. Leading zeros are accepted.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Returns -1 for anything that is not a hex digit, so callers must test the sign before shifting.
int hex_nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool valid_mod_id(std::string_view text) {
    // The id rule allows no capitals, slashes or spaces.
    if (text.empty() || text.size() > k_mod_id_max_bytes) return false;
    if (text.front() == '.' || text.back() == '.') return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || is_digit(c) || c == '-' || c == '.' || c == '_')) return false;
    return true;
}

const char* mod_channel_name(ModChannel channel) {
    switch (channel) {
    case ModChannel::experimental: return "experimental";
    case ModChannel::developer: return "developer";
    // Doubles as the answer for a value outside the enumerators.
    default: return "stable";
    }
}

bool mod_channel_from_name(std::string_view text, ModChannel& channel) {
    if (text == "stable") channel = ModChannel::stable;
    else if (text == "experimental") channel = ModChannel::experimental;
    else if (text == "developer") channel = ModChannel::developer;
    else return false;
    return true;
}

bool valid_web_url(std::string_view text) { return text.starts_with("https://") || text.starts_with("http://"); }

namespace {

SemanticVersion read_version(std::string_view text, bool trailing_dot) {
    SemanticVersion v;
    std::string_view core = text;
    // The first dash ends the core, so dots and further dashes in the pre-release do not matter:
    // "1.2.3-rc.1" gives core "1.2.3" and pre-release "rc.1".
    if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
        core = text.substr(0, dash);
        v.prerelease = std::string(text.substr(dash + 1));
    }
    // Removes one dot at most: "1.2.3.." still fails on its last component.
    if (trailing_dot && core.ends_with('.')) core.remove_suffix(1);
    const size_t dot1 = core.find('.');
    // Early returns leave valid false, so "1" and "1.2" are not versions. The pre-release may
    // already be filled in then, so check valid first.
    if (dot1 == std::string_view::npos) return v;
    const size_t dot2 = core.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) return v;
    // A third dot leaves a non-digit inside the last component.
    if (!parse_semver_component(core.substr(0, dot1), v.major) ||
        !parse_semver_component(core.substr(dot1 + 1, dot2 - dot1 - 1), v.minor) ||
        !parse_semver_component(core.substr(dot2 + 1), v.patch))
        return v;
    v.valid = true;
    return v;
}

}  // namespace

SemanticVersion parse_semver(std::string_view text) { return read_version(text, false); }
SemanticVersion parse_mod_version(std::string_view text) { return read_version(text, true); }

namespace {

int compare_bytes(std::string_view a, std::string_view b) {
    // Bytes compare as unsigned, so those above 0x7F sort after ASCII.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare_numbers(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

int compare_semver(std::string_view a, std::string_view b) {
    const SemanticVersion va = parse_mod_version(a);
    const SemanticVersion vb = parse_mod_version(b);
    // One unreadable side is enough to compare both as plain text.
    if (!va.valid || !vb.valid) return compare_bytes(a, b);
    if (int c = compare_numbers(va.major, vb.major)) return c;
    if (int c = compare_numbers(va.minor, vb.minor)) return c;
    if (int c = compare_numbers(va.patch, vb.patch)) return c;
    const bool pa = !va.prerelease.empty();
    const bool pb = !vb.prerelease.empty();
    // With equal numbers, the side that has a pre-release is the lower one: "1.0.0-rc" sorts
    // before "1.0.0".
    if (pa != pb) return pa ? -1 : 1;
    // Digits get no numeric treatment here: "rc.10" sorts before "rc.9" because '1' is below '9'.
    return compare_bytes(va.prerelease, vb.prerelease);
}

bool version_satisfies(std::string_view version, std::string_view range) {
    if (range.empty() || range == "*") return true;
    // The two-character operators must be tested before ">" and "<"; otherwise the '=' would stay
    // in the version text and force a byte comparison.
    if (range.starts_with(">=")) return compare_semver(version, range.substr(2)) >= 0;
    if (range.starts_with("<=")) return compare_semver(version, range.substr(2)) <= 0;
    if (range.starts_with(">")) return compare_semver(version, range.substr(1)) > 0;
    if (range.starts_with("<")) return compare_semver(version, range.substr(1)) < 0;
    if (range.starts_with("^")) {
        const std::string_view rest = range.substr(1);
        const SemanticVersion v = parse_mod_version(version);
        const SemanticVersion r = parse_mod_version(rest);
        // "^1.2.0" accepts "1.9.3" but neither "2.0.0" nor "1.1.9". Both sides must parse, so the
        // byte-wise fallback of compare_semver is never used here.
        return v.valid && r.valid && v.major == r.major && compare_semver(version, rest) >= 0;
    }
    // Compares text, not meaning: "1.2.3." does not satisfy "1.2.3", although compare_semver ranks
    // them equal.
    return version == range;
}

bool parse_canonical_int64(std::string_view text, int64_t& out) {
    if (text.empty()) return false;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    // Rendering the number again exposes other spellings: "007" renders as "7" and "-0" as "0", so
    // both are refused, with the converted value already in out.
    return std::to_string(value) == text;
}

bool valid_option_value(const ModOption& option, std::string_view value) {
    switch (option.type) {
    case ModOptionType::boolean: return value == "true" || value == "false";
    case ModOptionType::choice:
        for (const ModChoice& c : option.choices)
            if (c.value == value) return true;
        return false;
    case ModOptionType::integer: {
        int64_t v = 0;
        if (!parse_canonical_int64(value, v)) return false;
        // The step test also guards the remainder below against division by zero.
        if (v < option.min || v > option.max || option.step <= 0) return false;
        // v >= min, so the unsigned difference is exact.
        const uint64_t distance = static_cast<uint64_t>(v) - static_cast<uint64_t>(option.min);
        // Steps count from min, not from zero: with min -5 and step 10, the value 5 has distance
        // 10 and passes, while 0 has distance 5 and fails.
        return distance % static_cast<uint64_t>(option.step) == 0;
    }
    }
    return false;
}

bool parse_hex_bytes(std::string_view text, std::vector<uint8_t>& out) {
    out.clear();
    std::string digits;
    digits.reserve(text.size());
    for (char c : text)
        if (c != '_' && c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') digits += c;
    // Separators are gone before pairing, so "1_2" is the single byte 0x12. An odd count fails
    // with out empty, whereas a bad digit further on leaves the bytes before it in out.
    if (digits.size() % 2 != 0) return false;
    out.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int hi = hex_nibble(digits[i]);
        const int lo = hex_nibble(digits[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

bool parse_value_encoding(std::string_view text, ModValueEncoding& out) {
    if (text == "u8") out = ModValueEncoding::u8;
    else if (text == "u16le") out = ModValueEncoding::u16le;
    else if (text == "u32le") out = ModValueEncoding::u32le;
    else if (text == "mips_lui_ori_u32") out = ModValueEncoding::mips_lui_ori_u32;
    else return false;
    return true;
}

int64_t mod_encoding_width(ModValueEncoding encoding) {
    switch (encoding) {
    case ModValueEncoding::u8: return 1;
    case ModValueEncoding::u16le: return 2;
    case ModValueEncoding::u32le: return 4;
    // A lui and ori pair is two four-byte instructions that together carry one 32-bit value, hence
    // eight bytes here but the same maximum as u32le.
    case ModValueEncoding::mips_lui_ori_u32: return 8;
    }
    return 1;
}

int64_t mod_encoding_max(ModValueEncoding encoding) {
    switch (encoding) {
    case ModValueEncoding::u8: return 0xFF;
    case ModValueEncoding::u16le: return 0xFFFF;
    case ModValueEncoding::u32le:
    case ModValueEncoding::mips_lui_ori_u32: return 0xFFFFFFFFll;
    }
    return 0xFF;
}

std::string fingerprint_text(std::string_view text) {
    uint8_t digest[32];
    psx_sha256_compute(text.data(), text.size(), digest);
    return sha256_hex(digest);
}

const ModFeature* find_feature(const std::vector<ModFeature>& features, std::string_view id) {
    // The result points into the caller's vector and is valid only until that vector is changed or
    // destroyed. Of duplicate ids the first is found.
    for (const ModFeature& f : features)
        if (f.id == id) return &f;
    return nullptr;
}

const ModOption* find_option(const std::vector<ModOption>& options, std::string_view feature, std::string_view id) {
    for (const ModOption& o : options)
        if (o.feature == feature && o.id == id) return &o;
    return nullptr;
}

const ModResource* find_resource(const std::vector<ModResource>& resources, std::string_view feature,
                                 std::string_view id) {
    for (const ModResource& r : resources)
        if (r.feature == feature && r.id == id) return &r;
    return nullptr;
}

}  // namespace Kelvane
