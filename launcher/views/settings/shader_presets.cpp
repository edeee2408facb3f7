// Shader presets: the walk of the shipped folder, the names, the identity
// match and the stored forms (the row that draws them is in
// shader_preset_row.cpp).
#include "launcher/views/settings/shader_presets.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/views/files/ascii_fold.h"
#include "launcher/views/frame/views_internal.h"

namespace fs = std::filesystem;

std::vector<ShaderPresetEntry> g_shader_presets;

namespace {

std::string s_root;
bool s_root_taken = false;

void slashes(std::string& s) { std::replace(s.begin(), s.end(), '\\', '/'); }

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// "." and ".." are hidden names too.
bool hidden_name(const char* name) { return name[0] == '.' || name[0] == '_'; }

// The extension of a file name (from its last dot, not a leading one) is
// .glslp or .glsl in any case.
bool preset_extension(const char* name, size_t* ext_len) {
    const char* dot = std::strrchr(name, '.');
    if (!dot || dot == name) return false;
    const std::string ext = ascii_folded(dot);
    *ext_len = ext.size();
    return ext == ".glslp" || ext == ".glsl";
}

std::string name_from_stem(std::string name) {
    for (char& c : name)
        if (c == '\\' || c == '_' || c == '-' || c == '/') c = ' ';
    bool word_start = true;
    for (char& c : name) {
        if (word_start) c = ascii_upper(c);
        word_start = blank(c);
    }
    return name;
}

// Lists the presets of `dir` and below. Nothing below a hidden name is read,
// since every entry there would be left out; links to folders are not
// entered. A folder that may not be read is passed over; any other failure
// sets `stop` and the walk ends with what it found.
void walk(std::string& dir, size_t root_len, bool& stop) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        if (errno != EACCES && errno != EPERM) stop = true;
        return;
    }
    struct stat here;
    const bool have_dev = ::fstat(::dirfd(d), &here) == 0;
    const size_t dir_len = dir.size();
    while (!stop) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            if (errno != 0) stop = true;
            break;
        }
        if (hidden_name(e->d_name)) continue;
        dir.resize(dir_len);
        dir += '/';
        dir += e->d_name;
        unsigned char type = e->d_type;
        struct stat st;
        if (type == DT_UNKNOWN) {
            if (::lstat(dir.c_str(), &st) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : 0;
        }
        if (type == DT_DIR) {
            walk(dir, root_len, stop);
            continue;
        }
        size_t ext_len = 0;
        if ((type != DT_REG && type != DT_LNK) || !preset_extension(e->d_name, &ext_len)) continue;
        unsigned long long dev = have_dev ? here.st_dev : 0, ino = e->d_ino;
        if (type == DT_LNK || !have_dev) {
            // A link counts by its target: a regular file (not a folder, not dangling).
            if (::stat(dir.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            dev = st.st_dev, ino = st.st_ino;
        }
        std::string rel = dir.substr(root_len + 1);
        ShaderPresetEntry entry{name_from_stem(rel.substr(0, rel.size() - ext_len)), dir, dev, ino};
        slashes(entry.path);
        g_shader_presets.push_back(std::move(entry));
    }
    dir.resize(dir_len);
    ::closedir(d);
}

}  // namespace

const std::string& shader_presets_root(void) {
    if (!s_root_taken) {
        s_root = asset("assets/shaders");
        s_root_taken = true;
    }
    return s_root;
}

std::string shader_preset_name(const std::string& relative) {
    return name_from_stem(fs::path(relative).replace_extension().string());
}

void refresh_shader_presets(void) {
    g_shader_presets.clear();
    std::string root = shader_presets_root();
    struct stat st;
    if (::stat(root.c_str(), &st) != 0) return;
    bool stop = false;
    walk(root, root.size(), stop);
    std::stable_sort(g_shader_presets.begin(), g_shader_presets.end(),
                     [](const ShaderPresetEntry& a, const ShaderPresetEntry& b) { return a.name < b.name; });
}

ShaderCurrent::ShaderCurrent(const char* current) {
    if (!current || !current[0]) return;
    struct stat st;
    if (::stat(current, &st) == 0) direct_ = true, dev_[0] = st.st_dev, ino_[0] = st.st_ino;
    if (::stat(asset(current).c_str(), &st) == 0) shipped_ = true, dev_[1] = st.st_dev, ino_[1] = st.st_ino;
}

// One file for two names: the same device and inode, as std::filesystem's
// equivalent() decides.
bool ShaderCurrent::matches(const ShaderPresetEntry& preset) const {
    return (direct_ && dev_[0] == preset.dev && ino_[0] == preset.ino) ||
           (shipped_ && dev_[1] == preset.dev && ino_[1] == preset.ino);
}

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
    if (out.empty()) out = preset_path;
    slashes(out);
    return out;
}

void shader_presets_reset_for_test(void) {
    s_root.clear();
    s_root_taken = false;
    g_shader_presets.clear();
}
