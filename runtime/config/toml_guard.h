// The guards a TOML text passes before the TOML library parses it.
#pragma once
#include <cstdint>
#include <string>

namespace Kelvane {

// The library reads past its buffer on invalid UTF-8 and recurses once per
// nested array or inline table. Empty, or the reason the text must not be
// parsed ("invalid UTF-8 on line 3", ...).
std::string toml_text_guard(const std::string& text);
// No configuration file the program reads comes near this size.
inline constexpr int64_t k_max_config_toml_bytes = 64ll << 20;

}  // namespace Kelvane
