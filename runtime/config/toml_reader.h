// The TOML reader every configuration file goes through: one pass over the
// text, building the library's values with their source regions, so a file
// costs time in proportion to its size and a wrongly typed value still names
// its line.
#pragma once
#include <string>

#include <toml.hpp>

namespace Kelvane {

// Parses a whole TOML 1.0 document. Throws toml::syntax_error ("[error] ..."
// with the line and a caret, as the library words its own) on malformed text.
// The text should have passed toml_text_guard first (valid UTF-8).
toml::value toml_parse_text(const std::string& text, const std::string& name);

// How deep arrays and inline tables may nest before the text is refused.
inline constexpr int k_max_toml_nesting = 128;

}  // namespace Kelvane
