// Save states: what the machine-state loader tells the core.
#pragma once

extern "C" {
// Set by the state loader after it restored the CPU timing section.
extern int g_boot_state_cpu_timing_restored;
}
