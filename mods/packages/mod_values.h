// The value rules every part of the package code shares (ids, channels, URLs,
// versions, package-relative names, option values, hex, encodings, hashes),
// whole-file reads and the lookups into a package's lists. No state.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mods/packages/mod_package.h"

namespace KelvaneV4 {

// Largest file read_file accepts (archives and overlay payloads alike).
inline constexpr uint64_t k_mod_read_file_limit = 268435456;
inline constexpr size_t k_mod_id_max_bytes = 96;
inline constexpr size_t k_mod_safe_name_max_bytes = 512;

// 1 to 96 bytes of a-z, 0-9, '-', '.', '_'; no '.' first or last.
bool valid_mod_id(std::string_view text);
// Exactly 64 characters of 0-9 and a-f.
bool valid_lowercase_sha256(std::string_view text);

const char* mod_channel_name(ModChannel channel);
// Exact names only; `channel` is left alone on false.
bool mod_channel_from_name(std::string_view text, ModChannel& channel);

// Begins with "https://" or "http://" (case-sensitive).
bool valid_web_url(std::string_view text);

SemanticVersion parse_semver(std::string_view text);
// Sign orders `a` against `b`: numeric core, a release above its
// pre-releases, pre-release texts byte-wise; texts that do not both parse are
// compared byte-wise whole.
int compare_semver(std::string_view a, std::string_view b);
// One comparison per range: "", "*", ">=", "<=", ">", "<", "^" (same major,
// not lower; no narrower rule for major 0), else the exact text.
bool version_satisfies(std::string_view version, std::string_view range);

// Package-relative names come from manifests and archives written on either
// system: '/' and '\' both separate, and a leading separator or a drive letter
// with a colon makes a name rooted whatever the host would say about it.
bool mod_name_is_rooted(std::string_view text);
// The name as a host path, with both separators read as one.
std::filesystem::path mod_name_path(std::string_view text);
// A name that stays inside the package folder after lexical normalisation.
bool safe_archive_name(std::string_view text);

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

// The whole file; false with "cannot open <path>", "archive is too large" or
// "cannot read <path>" in `error` (when given).
bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string* error);

// SHA-256 of the text's bytes as 64 lowercase hex digits.
std::string fingerprint_text(std::string_view text);
// 32 digest bytes as 64 lowercase hex digits.
std::string sha256_hex(const uint8_t digest[32]);

const ModFeature* find_feature(const std::vector<ModFeature>& features, std::string_view id);
const ModOption* find_option(const std::vector<ModOption>& options, std::string_view feature, std::string_view id);
const ModResource* find_resource(const std::vector<ModResource>& resources, std::string_view feature,
                                 std::string_view id);

}  // namespace KelvaneV4
