// Drives the CD-ROM controller through its ports with guest time under test control.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/memory/memory.h"

namespace cdtest {

inline void advance(uint64_t cycles) {
    // Step to the drive's next event the way the device catch-up does.
    while (cycles) {
        const uint64_t d = cdrom_cycles_to_irq(0xFFFFFFFFu);
        uint64_t step = (d == 0 || d == 0xFFFFFFFFu) ? 250 : d;
        if (step > cycles) step = cycles;
        psx_cycle_count += step;
        cdrom_advance(uint32_t(step));
        cycles -= step;
    }
}
inline void port(uint32_t p, uint8_t v) { cdrom_write(0x1F801800u + p, v); }
inline uint8_t rd(uint32_t p) { return uint8_t(cdrom_read(0x1F801800u + p)); }
inline uint8_t irq_flag() {
    port(0, 1);
    const uint8_t f = rd(3) & 7;
    port(0, 0);
    return f;
}
inline void ack(uint8_t bits = 0x1F) {
    port(0, 1);
    port(3, bits);
    port(0, 0);
}
inline void command(uint8_t cmd, std::initializer_list<uint8_t> params = {}) {
    port(0, 0);
    for (uint8_t p : params) port(2, p);
    port(1, cmd);
}
inline std::vector<uint8_t> response() {
    std::vector<uint8_t> r;
    port(0, 0);
    while (rd(0) & 0x20) r.push_back(rd(1));
    return r;
}
// Advances until an interrupt flag shows; returns the cycles waited (or max).
inline uint64_t wait_irq(uint64_t max = 40000000) {
    uint64_t waited = 0;
    while (irq_flag() == 0 && waited < max) {
        const uint64_t d = cdrom_cycles_to_irq(0xFFFFFFFFu);
        const uint64_t step = (d == 0 || d == 0xFFFFFFFFu) ? 100 : d;
        advance(step);
        waited += step;
    }
    return waited;
}

}  // namespace cdtest
