// The X display seen from outside SDL: whether a server answers at DISPLAY
// before any window is tried, and the end of the run when the connection to
// it is lost. libX11 is loaded at run time, as SDL loads it.
#pragma once

// 1 when an X server answers at DISPLAY, 0 when none does, -1 when it cannot
// be told (no libX11, or DISPLAY is unset).
int host_x_display_answers(void);

// From now on a lost connection calls `on_lost` (on whichever thread noticed
// it, with Xlib's lock possibly held: it must not call X) and then ends the
// process with status 1 at once, without exit handlers or static destructors.
// Another thread meeting it meanwhile calls `on_waiting` (may be null) and
// waits for that end. Nothing happens where SDL does not use X.
void host_x_display_watch(void (*on_lost)(void), void (*on_waiting)(void));
