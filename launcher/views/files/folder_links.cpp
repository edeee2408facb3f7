// "file:" URLs of folders.
#include "launcher/views/files/folder_links.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Turns a folder path into a "file:" URL. launcher_directory_url makes the path absolute, checks
// on disk that it is a folder and hands it to launcher_directory_path_url, which works on the text
// alone: it normalises the path, settles the slashes, picks the URL prefix and escapes the
// remaining bytes.
bool is_sep(char c) { return c == '/' || c == '\\'; }

bool url_safe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '/' || c == '_' || c == '~';
}

}  // namespace

std::string launcher_directory_path_url(const std::string& path) {
    const fs::path p(path);
    std::string s = p.lexically_normal().string();
    const std::string& o = path;
    for (char& c : s)
        if (c == '\\') c = '/';
    // Normalising can collapse two leading slashes into one, which would turn the network path
    // "//srv/share" into a local one; the lost slash is put back here.
    if (o.size() >= 2 && is_sep(o[0]) && is_sep(o[1]) && s.rfind("//", 0) != 0)
        s = (!s.empty() && s[0] == '/' ? "/" : "//") + s;
    std::string url;
    if (s.rfind("//", 0) == 0)
        url = "file:";
    else if (!s.empty() && s[0] == '/')
        url = "file://";
    else
        url = "file:///";
    static const char k_hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < s.size(); ++i) {
        // Unsigned, because a byte above 0x7F could otherwise give a negative index into k_hex;
        // byte 0xC3 becomes "%C3".
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The drive letter's colon stays: "C:/".
        if (url_safe(c) || (i == 1 && c == ':' && s.size() > 2 && s[2] == '/')) {
            url += char(c);
            continue;
        }
        url += '%';
        url += k_hex[c >> 4];
        url += k_hex[c & 15];
    }
    return url;
}

bool launcher_directory_url(const char* folder, std::string& url_out, std::string& error_out) {
    url_out.clear();
    error_out.clear();
    if (!folder || !folder[0]) {
        error_out = "No folder selected.";
        return false;
    }
    // The error_code overloads do not cover building paths and strings, which can still throw, for
    // example when memory runs out.
    try {
        std::error_code ec;
        const fs::path abs = fs::absolute(fs::path(folder), ec);
        if (ec) {
            error_out = ec.message();
            return false;
        }
        const fs::file_status st = fs::status(abs, ec);
        if (!ec && fs::is_directory(st)) {
            url_out = launcher_directory_path_url(abs.string());
            return true;
        }
        // A missing folder is the common case and reads better in our words.
        if (ec && ec != std::errc::no_such_file_or_directory)
            error_out = ec.message();
        else
            error_out = "The selected folder does not exist.";
        return false;
    } catch (const std::exception& e) {
        url_out.clear();
        error_out = std::string("Invalid folder path: ") + e.what();
        return false;
    }
}
