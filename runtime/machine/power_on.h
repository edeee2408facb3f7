// The power-on list: the machine's own modules in their start-up order, then
// the resets the floors above the runtime (renderer, presentation, front end,
// host, debug) register at start-up. The runtime names nothing above it.
#pragma once
#include <cstddef>

extern "C" {
typedef void (*PowerOnFn)(void);

struct PowerOnEntry {
    const char* name;
    PowerOnFn fn;
};

enum PowerOnGroup : int {
    // Run by machine_power_on_reset after the machine's own modules.
    POWER_ON_MACHINE = 0,
    // Host session state (windows, audio, input, menus): never part of a
    // reboot; test programs run it after the machine between tests.
    POWER_ON_HOST_SESSION = 1,
    POWER_ON_GROUPS = 2,
};
enum : size_t { POWER_ON_GROUP_CAPACITY = 64 };

// Appends a reset to a group. A function already in the group is left where it
// is, so registering a floor twice is harmless. 0 (after a line on stderr) when
// the group is full.
int power_on_register(PowerOnGroup group, const char* name, PowerOnFn fn);

// The machine's own modules, in start-up order.
size_t power_on_machine_modules(const PowerOnEntry** out);
// A group's registered resets, in registration order.
size_t power_on_registered(PowerOnGroup group, const PowerOnEntry** out);

// Every module of the machine back to its power-on state, in start-up order,
// then the machine group: machine state and statistics, not the loaded BIOS,
// the bound disc or files, nor cached environment switches. The bring-up starts
// with it and a reboot runs it.
void machine_power_on_reset(void);
// The host session group, in registration order.
void host_session_power_on_reset(void);
// Test only: empties both groups.
void power_on_forget_registered_for_test(void);

// The machine's large tables. Each notes its clears, so a test can see that a
// start-up clears each one once.
enum PowerOnTable : int {
    POWER_ON_TABLE_RAM = 0,
    POWER_ON_TABLE_VRAM = 1,
    POWER_ON_TABLE_SPU_RAM = 2,
    POWER_ON_TABLE_CODE_BITMAPS = 3,
    POWER_ON_TABLES = 4,
};
void power_on_note_clear(PowerOnTable table);
// Clears of the table since the process started.
unsigned long power_on_clear_count(PowerOnTable table);
}
