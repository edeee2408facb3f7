// A connection attempt at the compositor's socket, as libwayland makes it.
#include "frontend/host/host_wayland_display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

int host_wayland_display_answers(void) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // An empty value counts as unset.
    if (!name || !*name) return -1;
    std::string path = name;
    if (name[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return 0;  // libwayland has nowhere to look either
        path = std::string(runtime) + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path has to fit together with its terminating zero, which the copy below includes. A
    // longer one cannot be connected to, so it counts as no answer.
    if (path.size() >= sizeof address.sun_path) return 0;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    // Connecting is enough: nothing is sent, and the socket is closed whichever way it went.
    const int answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered ? 1 : 0;
}
