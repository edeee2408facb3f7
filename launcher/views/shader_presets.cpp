// Shader presets: the walk of the shipped folder, the names, the identity
// match and the stored forms (the row that draws them is in
// shader_preset_row.cpp).
#include "launcher/views/shader_presets.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "launcher/views/views_internal.h"

namespace fs = std::filesystem;

// Rebuilt from empty by each refresh_shader_presets call, so an index, pointer or reference into
// it must not be kept across a refresh.
std::vector<ShaderPresetEntry> g_shader_presets;

namespace {

std::string s_root;
// A separate flag, so that even an empty answer from asset() counts as taken and is not asked for
// again.
bool s_root_taken = false;

void slashes(std::string& s) { std::replace(s.begin(), s.end(), '\\', '/'); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool preset_extension(const fs::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = ascii_lower(c);
    return ext == ".glslp" || ext == ".glsl";
}

bool hidden_name(const std::string& name) { return !name.empty() && (name[0] == '.' || name[0] == '_'); }

}  // namespace

const std::string& shader_presets_root(void) {
    if (!s_root_taken) {
        s_root = asset("assets/shaders");
        s_root_taken = true;
    }
    return s_root;
}

// Dropping the extension and turning separators into spaces makes "crt/my_shader-v2.glslp" read
// "Crt My Shader V2". Only the first letter of a word is raised, the others keep their case, and
// bytes outside ASCII pass through unchanged.
std::string shader_preset_name(const std::string& relative) {
    std::string name = fs::path(relative).replace_extension().string();
    for (char& c : name)
        if (c == '\\' || c == '_' || c == '-' || c == '/') c = ' ';
    bool word_start = true;
    for (char& c : name) {
        if (word_start) c = ascii_upper(c);
        word_start = blank(c);
    }
    return name;
}

void refresh_shader_presets(void) {
    g_shader_presets.clear();
    const fs::path root = shader_presets_root();
    std::error_code ec;
    // A missing root is no error: the list just stays empty.
    if (!fs::exists(root, ec) || ec) return;
    // An unreadable folder is passed over rather than ending the walk.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        // A failure midway ends the walk without throwing; the entries found so far are still
        // sorted and kept.
        if (ec) break;
        const fs::directory_entry& e = *it;
        std::error_code type_ec;
        // Nothing below a "." or "_" folder is ever listed: do not walk it.
        if (hidden_name(e.path().filename().string())) {
            if (e.is_directory(type_ec) && !e.is_symlink(type_ec)) it.disable_recursion_pending();
            continue;
        }
        // The type test follows links, so a link to a preset file is listed like the file itself.
        if (!e.is_regular_file(type_ec) || type_ec) continue;  // folders, dangling links, devices
        if (!preset_extension(e.path())) continue;
        const fs::path rel = e.path().lexically_relative(root);
        if (rel.empty()) continue;
        bool hidden = false;
        for (const fs::path& part : rel)
            if (hidden_name(part.string())) hidden = true;
        if (hidden) continue;
        ShaderPresetEntry entry{shader_preset_name(rel.string()), e.path().string()};
        slashes(entry.path);
        g_shader_presets.push_back(std::move(entry));
    }
    // "a.glsl" and "a.glslp" in one folder both become "A"; the stable sort leaves such equals in
    // walk order. Names compare by byte.
    std::stable_sort(g_shader_presets.begin(), g_shader_presets.end(),
                     [](const ShaderPresetEntry& a, const ShaderPresetEntry& b) { return a.name < b.name; });
}

// Slot 0 holds the identity of the path as given, slot 1 that of the same path put through
// asset(). Both are looked up once here, so testing a whole list costs one stat per preset.
ShaderCurrent::ShaderCurrent(const char* current) {
    if (!current || !current[0]) return;
    struct stat st;
    if (::stat(current, &st) == 0) direct_ = true, dev_[0] = st.st_dev, ino_[0] = st.st_ino;
    if (::stat(asset(current).c_str(), &st) == 0) shipped_ = true, dev_[1] = st.st_dev, ino_[1] = st.st_ino;
}

// One file for two names: the same device and inode, as std::filesystem's
// equivalent() decides.
bool ShaderCurrent::matches(const std::string& preset_path) const {
    if (!direct_ && !shipped_) return false;
    struct stat st;
    if (::stat(preset_path.c_str(), &st) != 0) return false;
    return (direct_ && dev_[0] == st.st_dev && ino_[0] == st.st_ino) ||
           (shipped_ && dev_[1] == st.st_dev && ino_[1] == st.st_ino);
}

bool shader_path_matches(const std::string& preset_path, const char* current) {
    return ShaderCurrent(current).matches(preset_path);
}

// With the root at /app/assets/shaders, the preset crt/a.glslp below it is stored as
// "assets/shaders/crt/a.glslp" for exactly "SUPER NINTENDO". Any other name, or null, stores it
// relative to the working directory: from /app/bin that is "../assets/shaders/crt/a.glslp".
std::string shader_stored_path(const std::string& preset_path, const char* system_name) {
    std::error_code ec;
    std::string out;
    if (system_name && std::string(system_name) == "SUPER NINTENDO") {
        const fs::path rel = fs::relative(preset_path, shader_presets_root(), ec);
        if (!ec && !rel.empty()) out = (fs::path("assets/shaders") / rel).string();
    } else {
        const fs::path cwd = fs::current_path(ec);
        if (!ec) {
            const fs::path rel = fs::relative(preset_path, cwd, ec);
            if (!ec && !rel.empty()) out = rel.string();
        }
    }
    // No relative form could be made, so the preset's own path is stored.
    if (out.empty()) out = preset_path;
    slashes(out);
    return out;
}

// Clearing the flag makes the next shader_presets_root call ask asset() again.
void shader_presets_reset_for_test(void) {
    s_root.clear();
    s_root_taken = false;
    g_shader_presets.clear();
}
