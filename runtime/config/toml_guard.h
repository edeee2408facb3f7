// The guards a TOML text passes before the TOML reader parses it.
#pragma once
#include <cstdint>
#include <string>

namespace Kelvane {

// The reader takes bytes as they stand, so text that is not UTF-8 is refused
// here, as are lines and files no configuration comes near. Empty, or the
// reason the text must not be parsed ("line 3 is longer than 65536 bytes",
// "invalid UTF-8 on line 3", ...).
std::string toml_text_guard(const std::string& text);
// No line of a configuration file the program reads comes near this length.
inline constexpr size_t k_max_config_toml_line_bytes = 65536;
// No configuration file the program reads comes near this size.
inline constexpr int64_t k_max_config_toml_bytes = 64ll << 20;

}  // namespace Kelvane
