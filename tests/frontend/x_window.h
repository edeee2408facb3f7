// Looking at a program from outside: its top-level X window by name, and its
// end as a process.
#pragma once
#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/tool_run.h"

namespace kelvane_test {

inline int ignore_x_error_event(Display*, XErrorEvent*) { return 0; }

inline Window find_window_under(Display* d, Window w, const char* name) {
    char* found = nullptr;
    if (XFetchName(d, w, &found) && found) {
        const bool match = std::string(found) == name;
        XFree(found);
        if (match) return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    Window hit = 0;
    for (unsigned i = 0; i < count && !hit; ++i) hit = find_window_under(d, children[i], name);
    if (children) XFree(children);
    return hit;
}

// The window with this name under `w`, or 0. A window of another program may
// close during the walk; Xlib's default handler would end the test for it.
inline Window find_window(Display* d, Window w, const char* name) {
    XSync(d, False);
    const auto previous = XSetErrorHandler(ignore_x_error_event);
    const Window hit = find_window_under(d, w, name);
    XSync(d, False);
    XSetErrorHandler(previous);
    return hit;
}

// What the window manager sends when the user closes the window.
inline void send_window_close(Display* d, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
}

// True once the child has ended (a zombie waiting to be reaped) within the time.
inline bool ends_within(pid_t child, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string stat = slurp("/proc/" + std::to_string(child) + "/stat");
        const size_t close = stat.rfind(')');
        if (stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z'))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace kelvane_test
