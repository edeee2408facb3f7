// Message boxes through the desktop's dialog program, else SDL's simple box,
// which needs no initialised video.
#include "frontend/host/host_message_box.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "frontend/boot.h"

namespace {

constexpr int k_box_columns = 72;
// Read by the stop signal's handler.
volatile std::sig_atomic_t s_sdl_box_up = 0;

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

int host_dialog_program_run(const std::vector<std::string>& args, std::string* out) {
    if (args.empty()) return -1;
    // A stop asked for before the dialog opens closes it as well.
    if (boot_run_stop_requested()) return -2;
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipe_fd[2];
    if (::pipe2(pipe_fd, O_CLOEXEC) != 0) return -1;
    // However the program ends (a soft exit, a fatal signal), the box ends
    // with it: the kernel signals the dialog when its parent goes.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(pipe_fd[1], 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_fd[1]);
    if (pid < 0) {
        ::close(pipe_fd[0]);
        return -1;
    }
    // Polled, so that a stop signal (whose handler only marks the stop)
    // closes the dialog rather than waiting for someone to click it.
    bool stopped = false;
    for (;;) {
        pollfd p{pipe_fd[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, 50);
        if (boot_run_stop_requested()) {
            stopped = true;
            ::kill(pid, SIGTERM);
            break;
        }
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buf[1024];
        const ssize_t n = ::read(pipe_fd[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (out) out->append(buf, size_t(n));
    }
    ::close(pipe_fd[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (stopped) return -2;
    if (!WIFEXITED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

int host_message_box_in_process(void) { return s_sdl_box_up; }

int host_show_message_box(HostBoxKind kind, const char* title, const char* message) {
    // The dummy video driver means there is no one to click: a box opened on
    // a display anyway would wait for ever. The text is on stderr already.
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && std::strcmp(driver, "dummy") == 0) return 0;
    const std::string wrapped = host_message_box_wrap(message, k_box_columns);
    const int shown = host_dialog_program_run({"zenity", kind == HOST_BOX_WARNING ? "--warning" : "--info",
                                               std::string("--title=") + (title ? title : ""),
                                               "--text=" + wrapped, "--no-markup", "--no-wrap"},
                                              nullptr);
    if (shown == -2) return 0;
    // Clicked, closed, or timed out; anything else (no display for it) falls
    // back to SDL's box.
    if (shown == 0 || shown == 1 || shown == 5) return 1;
    const Uint32 flags = kind == HOST_BOX_WARNING ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    s_sdl_box_up = 1;
    const int ok = SDL_ShowSimpleMessageBox(flags, title, wrapped.c_str(), nullptr) == 0 ? 1 : 0;
    s_sdl_box_up = 0;
    return ok;
}
