// Debug server: what the core reads of it.
#pragma once

extern "C" {
// A RAM read watch is armed: direct RAM reads of the load routines go through the bus.
extern int g_ram_read_watch_active;
}
