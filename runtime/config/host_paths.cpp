/*
 * Judges from a path's text alone whether it is absolute, accepting Windows and POSIX forms on
 * every host, and builds resolving and the project-root search on that test. A relative path is
 * joined to its base first; the process's current directory comes in only when the result is still
 * relative.
 */
#include "runtime/config/host_paths.h"

#include <string>

namespace fs = std::filesystem;

namespace Kelvane {

static bool is_sep(char c) { return c == '/' || c == '\\'; }

bool host_path_is_absolute(const fs::path& p) {
    const std::string raw = p.string();
    if (raw.empty()) return false;
    // UNC-style: two separators then a name.
    if (raw.size() >= 3 && is_sep(raw[0]) && is_sep(raw[1]) && !is_sep(raw[2])) return true;
    // Drive with a root directory: D:\x or D:/x.
    if (raw.size() >= 3 && raw[1] == ':' && is_sep(raw[2]) &&
        ((raw[0] >= 'A' && raw[0] <= 'Z') || (raw[0] >= 'a' && raw[0] <= 'z')))
        return true;
    // POSIX root.
    if (raw[0] == '/') return true;
    // `D:x`, a drive without a root folder, and a single leading backslash both end here as
    // relative.
    return false;
}

fs::path host_absolute(const fs::path& p, std::error_code& ec) {
    if (host_path_is_absolute(p)) {
        ec.clear();
        return p;
    }
    return fs::absolute(p, ec);
}

static fs::path join_host(const fs::path& base, const fs::path& p) {
    // Windows-style bases keep backslash joins so a drive path stays one string.
    const std::string b = base.string();
    // Base `D:\games` with `disc.cue` gives `D:\games\disc.cue`; a bare `D:` gains the backslash
    // too.
    if (b.size() >= 2 && b[1] == ':' ) {
        std::string out = b;
        if (!out.empty() && !is_sep(out.back())) out += '\\';
        return fs::path(out + p.string());
    }
    return base / p;
}

fs::path host_resolve(const fs::path& base, const fs::path& p) {
    fs::path r = host_path_is_absolute(p) ? p : join_host(base, p);
    if (host_path_is_absolute(r)) return r;
    return fs::absolute(r);
}

fs::path find_project_root(const fs::path& file) {
    fs::path a = host_path_is_absolute(file) ? file : fs::absolute(file);
    fs::path d = a.parent_path();
    std::error_code ec;
    // A licence beside the file wins over markers further up.
    if (fs::exists(d / "licenses" / "kelvane-LICENSE", ec)) return d;
    fs::path c = d;
    // Looks in at most eight folders, the file's own included.
    for (int i = 0; i < 8; ++i) {
        for (const char* marker : {".gitignore", ".git", "CMakeLists.txt"}) {
            if (fs::exists(c / marker, ec)) return c;
        }
        fs::path parent = c.parent_path();
        if (parent == c) break;
        c = parent;
    }
    return d;
}

}  // namespace Kelvane
