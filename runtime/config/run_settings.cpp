// The run's settings record, its one writer and the consumers a change tells.
#include "runtime/config/run_settings.h"

#include <cstddef>
#include <cstdio>

namespace {

constexpr size_t k_consumer_capacity = 16;

struct Consumer {
    const char* name;
    uint32_t parts;
    RunSettingsConsumer fn;
};

struct ConsumerList {
    Consumer entries[k_consumer_capacity];
    size_t count;
};
// The one record, which only this file writes, and the consumers a change tells.
struct SettingsOwner {
    Kelvane::RunSettings record;
    ConsumerList consumers;
};
SettingsOwner s_settings;

}  // namespace

extern "C" int run_settings_register_consumer(const char* name, uint32_t parts, RunSettingsConsumer fn) {
    // The function is the key: registering the same `fn` again reports success but keeps the first
    // name and parts, so new parts are not merged in.
    for (size_t i = 0; i < s_settings.consumers.count; ++i)
        if (s_settings.consumers.entries[i].fn == fn) return 1;
    if (s_settings.consumers.count == k_consumer_capacity) {
        std::fprintf(stderr, "kelvane: settings consumer \"%s\" not registered: the list is full\n", name);
        return 0;
    }
    s_settings.consumers.entries[s_settings.consumers.count++] = {name, parts, fn};
    return 1;
}

const Kelvane::RunSettings& run_settings() { return s_settings.record; }

void run_settings_change(uint32_t parts, RunSettingsEdit edit) {
    // The edit finishes before the first consumer runs, so consumers read the complete new record.
    edit(s_settings.record);
    // A consumer hears only the bits it shares with the change: one registered for parts 3, told
    // of a change of 6, gets 2. Parts 0 matches nobody.
    for (size_t i = 0; i < s_settings.consumers.count; ++i)
        if (const uint32_t mine = s_settings.consumers.entries[i].parts & parts)
            s_settings.consumers.entries[i].fn(mine);
}

// Registered consumers stay and are not told.
void run_settings_reset_for_test() { s_settings.record = {}; }

extern "C" void run_settings_forget_consumers_for_test(void) { s_settings.consumers = {}; }
