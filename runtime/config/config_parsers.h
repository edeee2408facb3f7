// Small value parsers shared by the configuration loaders and the front end:
// hexadecimal fields, the output stem of a program file, pad-mode words and
// launcher device names.
#pragma once
#include <cstdint>
#include <string>

namespace Kelvane {

// Unsigned base-16 text ("0x" optional, leading blanks and a sign accepted,
// stops at the first non-hex character). Throws std::runtime_error naming
// `field` when no digit is read or the value needs more than 32 bits.
uint32_t parse_hex(const std::string& value, const std::string& field);

// Drops a trailing ".bin" or ".exe" (any case); anything else is kept.
std::string derive_out_stem(const std::string& name);

// Pad modes: 1 analog, 2 digital. The game.toml reader refuses "hybrid"
// with a runtime error; the settings reader takes it as analog.
int pad_mode_from_string(const std::string& text, int fallback);
int pad_mode_from_settings_string(const std::string& text, int fallback);
const char* pad_mode_to_string(int mode);

// Trims surrounding white space and lower-cases (ASCII).
std::string normalize_launcher_device(const std::string& name);
// 0 no controller ("" or "none"), 1 keyboard, 2 gamepad.
int launcher_source_from_device(const std::string& name);

}  // namespace Kelvane
