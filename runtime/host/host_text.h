// Text helpers of the hand-edited host files (input.ini, keybinds.ini, the
// overlay environment file).
#pragma once
#include <cctype>
#include <string>

// A copy without leading and trailing white space (as isspace sees it).
inline std::string trim_copy(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

inline std::string lower_copy(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
