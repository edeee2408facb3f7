// The run's settings record and the consumers its apply step tells.
#include "runtime/config/run_settings.h"

#include <cstddef>
#include <cstdio>

namespace {

// The one record; only this file writes it.
Kelvane::RunSettings g_run_settings;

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
ConsumerList s_consumers = {};

}  // namespace

extern "C" int run_settings_register_consumer(const char* name, uint32_t parts, RunSettingsConsumer fn) {
    for (size_t i = 0; i < s_consumers.count; ++i)
        if (s_consumers.entries[i].fn == fn) return 1;
    if (s_consumers.count == k_consumer_capacity) {
        std::fprintf(stderr, "kelvane: settings consumer \"%s\" not registered: the list is full\n", name);
        return 0;
    }
    s_consumers.entries[s_consumers.count++] = {name, parts, fn};
    return 1;
}

const Kelvane::RunSettings& run_settings() { return g_run_settings; }

void run_settings_change(uint32_t parts, RunSettingsEdit edit) {
    edit(g_run_settings);
    for (size_t i = 0; i < s_consumers.count; ++i)
        if (const uint32_t mine = s_consumers.entries[i].parts & parts) s_consumers.entries[i].fn(mine);
}

void run_settings_reset_for_test() { g_run_settings = {}; }

extern "C" void run_settings_forget_consumers_for_test(void) { s_consumers = {}; }
