// Opening links and folders through xdg-open, after their checks.
#include "launcher/views/files/launcher_links.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "launcher/views/files/ascii_fold.h"
#include "launcher/views/files/folder_links.h"
#include "runtime/host/host_process.h"

namespace {

// Long enough for any manifest or wizard link; a longer text is not a link.
constexpr size_t k_max_url = 4096;

std::atomic<int> s_running{0};

bool starts_with_ci(const char* s, const char* prefix) {
    for (; *prefix; ++s, ++prefix) {
        if (ascii_fold(*s) != *prefix) return false;
    }
    return true;
}

// Spaces and control bytes never belong in a link; xdg-open's own shell code
// and the handlers behind it get nothing they could split or misread.
bool plain_text(const char* url) {
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p, ++n)
        if (*p <= 0x20 || *p == 0x7F || n >= k_max_url) return false;
    return n > 0;
}

bool web_link(const char* url) {
    const char* rest = nullptr;
    if (starts_with_ci(url, "https://"))
        rest = url + 8;
    else if (starts_with_ci(url, "http://"))
        rest = url + 7;
    if (!rest) return false;
    // A host must follow: "http:///etc/passwd" is a file path in disguise.
    return rest[0] && rest[0] != '/' && rest[0] != '\\' && rest[0] != '?' && rest[0] != '#';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Only a local folder's URL in the exact form the folder links write it: the
// decoded path must be an existing folder whose own URL is the same text.
bool folder_link(const char* url) {
    if (std::strncmp(url, "file:///", 8) != 0) return false;
    std::string path;
    for (const char* p = url + 7; *p; ++p) {
        if (*p != '%') {
            path += *p;
            continue;
        }
        const int hi = hex_value(p[1]);
        const int lo = hi < 0 ? -1 : hex_value(p[2]);
        if (lo < 0) return false;
        const char c = char(hi * 16 + lo);
        if (c == '\0') return false;
        path += c;
        p += 2;
    }
    if (path.rfind("//", 0) == 0) return false;
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec) || ec) return false;
    return launcher_directory_path_url(path) == url;
}

}  // namespace

bool launcher_link_allowed(const char* url, LauncherLinkKind kind) {
    if (!url || !plain_text(url)) return false;
    switch (kind) {
        case LAUNCHER_LINK_WEB: return web_link(url);
        case LAUNCHER_LINK_FOLDER: return folder_link(url);
    }
    return false;
}

bool launcher_open_link(const char* url, LauncherLinkKind kind, const char* refusal, std::string& error_out) {
    error_out.clear();
    const char* why = nullptr;
    HostProcessRequest request;
    if (!launcher_link_allowed(url, kind)) {
        why = "refused";
    } else {
        request.argv = {"xdg-open", url};
        request.quiet = true;
        request.new_session = true;
        if (host_process_find_on_path("xdg-open").empty()) why = "xdg-open not found";
    }
    if (why) {
        std::fprintf(stderr, "[vez] link %s: %.200s\n", why, url ? url : "(none)");
        error_out = refusal && refusal[0] ? refusal : "The link could not be opened.";
        return false;
    }
    // xdg-open can wait for the program it starts (a browser that was not
    // running): it is waited for on a thread of its own, never on the frame.
    s_running.fetch_add(1);
    std::thread([request = std::move(request)] {
        int code = 0;
        if (!host_process_run(request, code)) std::fprintf(stderr, "[vez] xdg-open could not be started\n");
        s_running.fetch_sub(1);
    }).detach();
    return true;
}

bool launcher_links_wait_for_test(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (s_running.load() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return s_running.load() == 0;
}
