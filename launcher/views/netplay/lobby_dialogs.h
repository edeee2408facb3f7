// The netplay dialogs of the frame: Player Name, Network Settings, Host
// Lobby, Join Lobby, Join Direct, Automatch and Match found (their draw
// routines are declared with the frame's dialogs in views_internal.h).
#pragma once

struct LauncherModel;

// A port text of digits only whose number lies in 1..65535.
bool np_port_text_ok(const char* text);
// "Create Lobby" may be pressed: a good port, a known address and a usable disc.
bool np_host_create_enabled(const LauncherModel* m);
// The address field of a lobby row is 40 bytes: a "lan:" address that does
// not fit would join another host, so Join Direct refuses it with this text.
inline constexpr const char* kNpDirectAddressTooLong =
    "That address and port are too long to join (at most 35 characters together). Check the Host IP.";
// Tests: the Host Lobby dialog's creation error.
const char* np_host_create_status_for_test(void);
