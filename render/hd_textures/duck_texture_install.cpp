// The install check of DuckStation-layout packs: find the one pack folder for
// the game below the chosen folder, open it as the game would, and decode
// every replacement image within fixed limits. Nothing is kept afterwards.
#include "render/hd_textures/duck_texture_install.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "render/hd_textures/duck_texture_pack.h"
#include "render/hd_textures/pack_paths.h"
#include "runtime/config/game_config.h"
#include "runtime/host/texture_image.h"

namespace {

namespace fs = std::filesystem;

// Decides whether a chosen folder holds exactly one usable texture pack for a game. The entry
// point tidies the selection, lets candidates search for folders that qualify, opens the single
// match as a pack, and has validate_images decode its images. Helpers refuse by throwing, and the
// entry point turns any exception into a status text, an empty path and a result of 0. The path is
// written only once the other checks have passed.
constexpr uint64_t k_max_search_entries = 4096;
constexpr int k_max_search_depth = 4;
// 64 MiB, applied twice: to the size of the file and, as an argument, to the decoder.
constexpr uint64_t k_max_image_bytes = 64ull << 20;
constexpr uint64_t k_max_total_bytes = 4ull << 30;
constexpr uint64_t k_max_images = 65536;

// The text reaches the user after "Not installed - ". Deriving from runtime_error lets one handler
// serve these and the filesystem errors.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Keeps ASCII letters and digits in upper case, so "abcd_123.45" becomes "ABCD12345". Null gives
// an empty string.
std::string reduced_id(const char* id) {
    std::string out;
    for (const char* p = id ? id : ""; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)) && static_cast<unsigned char>(*p) < 0x80)
            out += char(std::toupper(static_cast<unsigned char>(*p)));
    return out;
}

// The error_code form makes a missing or unreadable path false instead of an exception.
bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// If texture-pack.toml exists, it alone decides, even when the folder name would match. Without
// it, the folder's own name must reduce to the game's id.
bool qualifies(const fs::path& folder, const std::string& game) {
    if (!is_folder(texture_pack_child(folder, "replacements"))) return false;
    const fs::path toml_path = folder / "texture-pack.toml";
    std::error_code ec;
    if (fs::is_regular_file(toml_path, ec)) {
        const Kelvane::TomlDoc doc = Kelvane::parse_config_toml(toml_path);
        for (const std::string& id : Kelvane::toml_find<std::vector<std::string>>(doc, "game_ids"))
            if (reduced_id(id.c_str()) == game) return true;
        return false;
    }
    return reduced_id(folder.filename().string().c_str()) == game;
}

// A selected folder that qualifies ends the search at once, so packs nested inside it are not
// counted.
std::vector<fs::path> candidates(const fs::path& selected, const std::string& game) {
    if (qualifies(selected, game)) return {selected};
    std::vector<fs::path> found;
    uint64_t visited = 0;
    fs::recursive_directory_iterator it(selected), end;
    for (; it != end; ++it) {
        // Files count as well as folders, so one large flat folder can reach the limit.
        if (++visited > k_max_search_entries) throw Refusal("Folder scan limit reached; select the pack folder itself.");
        const fs::directory_entry& entry = *it;
        if (entry.is_symlink() || !entry.is_directory()) {
            // Links are neither tested nor entered, which keeps the search inside the selected
            // folder and out of loops.
            if (entry.is_symlink()) it.disable_recursion_pending();
            continue;
        }
        const std::string folded = texture_pack_folded_name(entry.path());
        // Direct children have depth 0, so folders at depths 0 to 3 are tested; one at depth 4 is
        // neither tested nor entered.
        if (it.depth() >= k_max_search_depth || folded == "replacements" || folded == "dumps") {
            it.disable_recursion_pending();
            continue;
        }
        // The search goes on after a match, because the caller must tell one pack from several.
        if (qualifies(entry.path(), game)) found.push_back(entry.path());
    }
    return found;
}

bool lower_image_extension(const fs::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".webp";
}

// Returns exactly size bytes, or an empty vector on any failure. The caller refuses empty files
// beforehand, so empty can only mean failure.
std::vector<uint8_t> read_whole(const fs::path& p, uint64_t size) {
    std::vector<uint8_t> data(size);
    std::ifstream in(p, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char*>(data.data()), std::streamsize(size)) ||
        uint64_t(in.gcount()) != size)
        data.clear();
    return data;
}

// The number of replacement images that decode at a whole scale of their name.
uint64_t validate_images(const fs::path& pack_root) {
    uint64_t images = 0, total = 0;
    fs::recursive_directory_iterator it(texture_pack_child(pack_root, "replacements")), end;
    for (; it != end; ++it) {
        const fs::directory_entry& entry = *it;
        // Unlike the folder search, which passes over links, a link here refuses the whole pack.
        if (entry.is_symlink()) throw Refusal("Linked replacement files are not supported.");
        if (!entry.is_regular_file()) continue;
        const fs::path& path = entry.path();
        if (!lower_image_extension(path)) continue;
        const std::string file = path.filename().string();
        DuckTextureKey key;
        // Files without an image extension are ignored, but an image whose name does not parse
        // refuses the pack.
        if (!duck_texture_parse_name(file.c_str(), &key)) throw Refusal("Invalid replacement filename: " + file);
        const uint64_t size = entry.file_size();
        // The size limit is tested before the sum is formed, so total + size cannot overflow.
        if (size == 0 || size > k_max_image_bytes || total + size > k_max_total_bytes || images + 1 > k_max_images)
            throw Refusal("Replacement image exceeds installer limits.");
        total += size;
        std::string error;
        DecodedTextureImage image;
        {
            // The inner scope frees the file's bytes before the next image, so only one raw file
            // is held at a time.
            const std::vector<uint8_t> data = read_whole(path, size);
            if (data.empty() || !texture_image_decode(data.data(), data.size(), k_max_image_bytes, image, error))
                throw Refusal("Invalid image " + file + ": " + (data.empty() ? std::string() : error));
        }
        // Both sides must grow by the same whole factor, and the zero tests protect the divisions.
        // For a name of 64x32, an image of 256x128 passes at scale 4; 256x64 fails with factors 4
        // and 2, and 96x48 fails because 96 is no multiple of 64.
        const bool whole = key.width && key.height && image.width % key.width == 0 &&
                           image.height % key.height == 0 && image.width / key.width == image.height / key.height;
        if (!whole) throw Refusal("Replacement image has an incompatible scale: " + file);
        ++images;
    }
    return images;
}

// Lets unique_ptr destroy the pack when a later check throws.
struct PackCloser {
    void operator()(DuckTexturePack* p) const { duck_texture_pack_destroy(p); }
};

// Text that does not fit is cut but still terminated; a null or zero-sized buffer is left alone.
void put(char* buffer, size_t size, const std::string& text) {
    if (buffer && size) std::snprintf(buffer, size, "%s", text.c_str());
}

}  // namespace

extern "C" int gpu_hd_textures_validate_install(const char* folder, const char* game_id, char* pack_path,
                                                size_t pack_path_size, char* status, size_t status_size) {
    // Cleared first, so the early returns leave an empty path and not old contents.
    if (pack_path && pack_path_size) pack_path[0] = 0;
    if (!folder || !*folder) {
        put(status, status_size, "No texture pack installed");
        return 0;
    }
    try {
        fs::path selected = fs::path(folder);
        if (!is_folder(selected)) {
            put(status, status_size, "No texture pack installed - selected folder is missing.");
            return 0;
        }
        // A path ending in a slash has an empty file name. "packs/game/" becomes "packs/game",
        // whose last part can then be compared with the game id.
        if (selected.filename().empty()) selected = selected.parent_path();
        // Picking the replacements folder itself counts as picking the pack around it.
        if (texture_pack_is_replacements_folder(selected)) selected = selected.parent_path();
        const std::string game = reduced_id(game_id);
        const std::vector<fs::path> found = candidates(selected, game);
        if (found.empty())
            throw Refusal("Incompatible or unidentified pack: no target for " + std::string(game_id ? game_id : "") +
                          ". Select a matching game-ID folder or a pack declaring game_ids in texture-pack.toml.");
        if (found.size() > 1) throw Refusal("Several compatible packs found; select the desired pack folder.");
        const fs::path& candidate = found.front();

        char error[1024] = "";
        DuckTexturePack* raw = nullptr;
        if (!duck_texture_pack_create(candidate.string().c_str(), &raw, error, sizeof error)) throw Refusal(error);
        std::unique_ptr<DuckTexturePack, PackCloser> pack(raw);
        DuckTexturePackInfo info;
        duck_texture_pack_get_info(pack.get(), &info);
        if (info.status && *info.status) throw Refusal(info.status);
        if (info.ambiguous) throw Refusal("Ambiguous replacement names.");

        const uint64_t images = validate_images(candidate);
        if (images == 0) {
            put(status, status_size, "No texture pack installed");
            return 0;
        }
        // A file decoded here that the opened pack does not count as a replacement of its own
        // makes the numbers differ.
        if (images != info.replacements) throw Refusal("Incomplete or aliased pack: replacement/image counts differ.");
        const std::string absolute = fs::absolute(candidate).lexically_normal().string();
        // The extra byte is the terminator. A path that does not fit is refused, since a shortened
        // one would name another folder.
        if (!pack_path || absolute.size() + 1 > pack_path_size) throw Refusal("Selected path is too long.");
        std::snprintf(pack_path, pack_path_size, "%s", absolute.c_str());
        put(status, status_size,
            "Installed - " + std::to_string(images) + " validated images; target " + (game_id ? game_id : "") +
                ". Asset coverage depends on the pack.");
        return 1;
    } catch (const std::exception& e) {
        if (pack_path && pack_path_size) pack_path[0] = 0;
        put(status, status_size, std::string("Not installed - ") + e.what());
    } catch (...) {
        if (pack_path && pack_path_size) pack_path[0] = 0;
        put(status, status_size, "Not installed - ");
    }
    return 0;
}
