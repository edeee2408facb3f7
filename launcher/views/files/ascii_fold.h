// ASCII capitals to lower case, every other byte as it is: the case rule of
// file-name patterns, artwork names and URL schemes in the views.
#pragma once
#include <string>

inline char ascii_fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

inline std::string ascii_folded(std::string s) {
    for (char& c : s) c = ascii_fold(c);
    return s;
}
