// The window icon. Nothing here reports: a missing or broken icon only leaves
// the window with the desktop's default.
#include "frontend/present/present_icon.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "frontend/host/host_window.h"
#include "frontend/present/present_cadence.h"
#include "runtime/host/texture_image.h"
#include "runtime/host/file_open.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* k_icon_name = "kelvane.png";

std::string s_icon_path;
bool s_icon_resolved = false;
std::string s_exe_override;
bool s_exe_overridden = false;
int (*s_sink)(void*, const uint8_t*, int, int) = nullptr;

std::string parent_of(const std::string& file, bool make_absolute) {
    if (file.empty()) return {};
    std::error_code ec;
    fs::path p(file);
    if (make_absolute) {
        fs::path a = fs::absolute(p, ec);
        if (ec) return {};
        p = a;
    }
    return p.parent_path().string();
}

// readlink gives no terminator and truncates silently: a full buffer means
// the name did not fit, so there is no usable folder.
std::string running_exe(void) {
    if (s_exe_overridden) return s_exe_override;
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return {};
    return std::string(buf, static_cast<size_t>(n));
}

bool regular_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The whole file, or empty when it is empty, unreadable or short.
std::vector<uint8_t> read_whole(const std::string& path) {
    std::vector<uint8_t> data;
    FILE* f = psx::open_input_file(path.c_str());
    if (!f) return data;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
        data.resize(static_cast<size_t>(size));
        if (std::fread(data.data(), 1, data.size(), f) != data.size()) data.clear();
    }
    std::fclose(f);
    return data;
}

}  // namespace

std::string window_icon_resolve(const WindowIconSources& s) {
    std::string base = parent_of(s.exe, false);
    if (base.empty()) base = parent_of(s.appimage, true);
    if (base.empty()) base = parent_of(s.hint, true);
    if (base.empty()) base = s.sdl_base;
    const fs::path b = base.empty() ? fs::path(".") : fs::path(base);
    const fs::path candidates[] = {b / "assets" / k_icon_name, b / k_icon_name, b / ".." / "assets" / k_icon_name};
    for (const fs::path& c : candidates)
        if (regular_file(c)) return c.string();
    return {};
}

extern "C" const char* psx_window_icon_path(const char* hint) {
    if (!s_icon_resolved) {
        WindowIconSources s;
        s.exe = running_exe();
        if (const char* a = std::getenv("APPIMAGE")) s.appimage = a;
        if (hint) s.hint = hint;
        // SDL is asked only when every earlier source came up empty.
        if (s.exe.empty() && s.appimage.empty() && s.hint.empty()) s.sdl_base = host_window_base_path();
        s_icon_path = window_icon_resolve(s);
        s_icon_resolved = true;
    }
    return s_icon_path.c_str();
}

extern "C" void psx_apply_window_icon(void* window, const char* hint) {
    if (!window) return;
    const char* path = psx_window_icon_path(hint);
    if (!path[0]) return;
    std::vector<uint8_t> file = read_whole(path);
    if (file.empty()) return;
    int w = 0, h = 0;
    uint8_t* rgba = texture_stb::load_rgba(file.data(), file.size(), &w, &h);
    if (!rgba) return;
    if (w > 0 && h > 0) {
        if (s_sink)
            s_sink(window, rgba, w, h);
        else
            host_window_set_icon_rgba(window, rgba, w, h);
    }
    texture_stb::free(rgba);
}

void window_icon_reset_for_test(const char* exe) {
    s_icon_path.clear();
    s_icon_resolved = false;
    s_exe_overridden = exe != nullptr;
    s_exe_override = exe ? exe : "";
}

void window_icon_set_sink_for_test(int (*sink)(void*, const uint8_t*, int, int)) { s_sink = sink; }
