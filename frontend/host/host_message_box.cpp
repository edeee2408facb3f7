// Message boxes through SDL's simple box, which needs no initialised video.
#include "frontend/host/host_message_box.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int k_box_columns = 72;

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string host_message_box_wrap(const char* message, int columns) {
    std::string out;
    if (!message) return out;
    const char* line = message;
    for (;;) {
        const char* end = std::strchr(line, '\n');
        if (!end) end = line + std::strlen(line);
        // Characters, not bytes: the texts hold dashes and accents.
        const char* start = line;
        for (;;) {
            int count = 0;
            const char* blank = nullptr;
            const char* p = start;
            for (; p < end; ++p) {
                if (continuation(*p)) continue;
                if (count == columns) break;
                if (*p == ' ') blank = p;
                ++count;
            }
            if (p >= end || !blank || blank == start) {
                if (p < end && (!blank || blank == start)) {
                    // One word past the limit: keep it whole up to the next blank.
                    const char* next = std::find(p, end, ' ');
                    out.append(start, next);
                    if (next == end) break;
                    out += '\n';
                    start = next + 1;
                    continue;
                }
                out.append(start, end);
                break;
            }
            out.append(start, blank);
            out += '\n';
            start = blank + 1;
        }
        if (*end == '\0') break;
        out += '\n';
        line = end + 1;
    }
    return out;
}

int host_show_message_box(HostBoxKind kind, const char* title, const char* message) {
    // The dummy video driver means there is no one to click: a box opened on
    // a display anyway would wait for ever. The text is on stderr already.
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && std::strcmp(driver, "dummy") == 0) return 0;
    const Uint32 flags = kind == HOST_BOX_WARNING ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    const std::string wrapped = host_message_box_wrap(message, k_box_columns);
    return SDL_ShowSimpleMessageBox(flags, title, wrapped.c_str(), nullptr) == 0 ? 1 : 0;
}
