// The Wayland display seen from outside SDL: whether a compositor answers at
// WAYLAND_DISPLAY before any window is tried. SDL finding none falls back to
// a surface nobody sees, and the run would go on unseen.
#pragma once

// 1 when something accepts a connection at WAYLAND_DISPLAY (an absolute path,
// or a name in XDG_RUNTIME_DIR), 0 when nothing does, -1 when it is unset.
int host_wayland_display_answers(void);
