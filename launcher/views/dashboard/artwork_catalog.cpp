// The artwork folder of a game and its pictures.
#include "launcher/views/dashboard/artwork_catalog.h"

#include <algorithm>
#include <system_error>

#include "launcher/views/files/ascii_fold.h"

namespace fs = std::filesystem;

namespace launcher_artwork {

namespace {

// The folded copy is used for the test alone, so "Front.PNG" passes and keeps its own spelling in
// the list.
bool accepted_extension(const fs::path& p) {
    const std::string ext = ascii_folded(p.extension().string());
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".tga";
}

}  // namespace

bool valid_game_id(const std::string& id) {
    // The id becomes one path component under the artwork root. Refusing a leading dot rules out
    // "." and "..", and separators fail the character test below, so an accepted id names a direct
    // child of the root.
    if (id.empty() || id.size() > 64 || id[0] == '.') return false;
    for (const char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

fs::path root(const fs::path& base) {
    fs::path p = base.lexically_normal();
    // A trailing separator leaves an empty file name, which is dropped: "/opt/game/" and
    // "/opt/game" both give "/opt/game/artwork".
    if (!p.empty() && p.filename().empty()) p = p.parent_path();
    return p / "artwork";
}

fs::path folder(const fs::path& root, const std::string& game_id) {
    if (!valid_game_id(game_id)) return {};
    std::error_code ec;
    const fs::path abs = fs::absolute(root / game_id, ec);
    // An empty path is the failure signal here too, and scan answers it with an empty catalog.
    if (ec) return {};
    return abs.lexically_normal();
}

int rank(const fs::path& path) {
    const std::string name = ascii_folded(path.filename().string());
    // The first match wins, so "front_back.png" ranks 0.
    if (name.find("front") != std::string::npos) return 0;
    if (name.find("back") != std::string::npos) return 1;
    if (name.find("disc") != std::string::npos) return 2;
    return 3;
}

Catalog scan(const fs::path& root_dir, const std::string& game_id) {
    Catalog out;
    if (!valid_game_id(game_id)) return out;
    try {
        const fs::path dir = folder(root_dir, game_id);
        if (dir.empty()) return out;
        std::error_code ec;
        fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        if (ec) return out;
        // A failed increment ends the walk, and the pictures found up to then are kept.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const fs::directory_entry& e = *it;
            std::error_code q;
            // Links are tested first because is_regular_file follows them and would accept a link
            // to a picture. An entry whose query fails is skipped without ending the scan.
            if (e.is_symlink(q) || q) continue;
            if (!e.is_regular_file(q) || q) continue;
            if (!accepted_extension(e.path())) continue;
            const std::uintmax_t size = e.file_size(q);
            if (q || size > k_max_image_bytes) continue;
            out.images.push_back(e.path());
        }
        std::vector<std::pair<int, std::string>> keyed;
        keyed.reserve(out.images.size());
        for (const fs::path& p : out.images) keyed.emplace_back(rank(p), p.string());
        // Pairs compare rank first and path text second, so "a_back.png" (1) comes after
        // "z_front.png" (0).
        std::sort(keyed.begin(), keyed.end());
        out.images.clear();
        for (auto& [r, text] : keyed) out.images.emplace_back(std::move(text));
    } catch (...) {
        // The exception may come while the list is being rebuilt, so a partial list is dropped.
        out.images.clear();
    }
    return out;
}

}  // namespace launcher_artwork
