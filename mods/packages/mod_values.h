// The value rules every part of the package code shares (ids, channels, URLs,
// versions, option values, hex, encodings, hashes) and the lookups into a
// package's lists. No state. Package-relative names follow the archive name
// rules, whole files are read by read_file and digests written by sha256_hex:
// the runtime headers below, which every package file gets through this one.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mods/packages/mod_package.h"
#include "runtime/cdrom/hash.h"
#include "runtime/host/text_util.h"
#include "runtime/host/zip_reader.h"

namespace Kelvane {

inline constexpr size_t k_mod_id_max_bytes = 96;

// 1 to 96 bytes of a-z, 0-9, '-', '.', '_'; no '.' first or last.
bool valid_mod_id(std::string_view text);

const char* mod_channel_name(ModChannel channel);
// Exact names only; `channel` is left alone on false.
bool mod_channel_from_name(std::string_view text, ModChannel& channel);

// Begins with "https://" or "http://" (case-sensitive).
bool valid_web_url(std::string_view text);

// Strict: nothing may follow the third number of the core.
SemanticVersion parse_semver(std::string_view text);
// A package's version as the version order reads it: parse_semver's reading,
// except that the core may end right after one more '.', so "1.2.3." is 1.2.3.
SemanticVersion parse_mod_version(std::string_view text);
// Sign orders `a` against `b`: numeric core, a release above its
// pre-releases, pre-release texts byte-wise; texts that do not both parse are
// compared byte-wise whole.
int compare_semver(std::string_view a, std::string_view b);
// One comparison per range: "", "*", ">=", "<=", ">", "<", "^" (same major,
// not lower; no narrower rule for major 0), else the exact text.
bool version_satisfies(std::string_view version, std::string_view range);

// The whole text is a signed 64-bit decimal written exactly as it renders:
// optional leading '-', no '+', no leading zeros, no spaces. `out` receives
// the converted value whenever the conversion succeeded.
bool parse_canonical_int64(std::string_view text, int64_t& out);
bool valid_option_value(const ModOption& option, std::string_view value);

// Hex byte pairs; '_' and white space are ignored. Empty text gives no bytes.
bool parse_hex_bytes(std::string_view text, std::vector<uint8_t>& out);
bool parse_value_encoding(std::string_view text, ModValueEncoding& out);
// Bytes an encoding writes, and the largest value it can hold.
int64_t mod_encoding_width(ModValueEncoding encoding);
int64_t mod_encoding_max(ModValueEncoding encoding);

// SHA-256 of the text's bytes as 64 lowercase hex digits.
std::string fingerprint_text(std::string_view text);

const ModFeature* find_feature(const std::vector<ModFeature>& features, std::string_view id);
const ModOption* find_option(const std::vector<ModOption>& options, std::string_view feature, std::string_view id);
const ModResource* find_resource(const std::vector<ModResource>& resources, std::string_view feature,
                                 std::string_view id);

}  // namespace Kelvane
