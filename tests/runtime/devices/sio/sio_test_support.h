// Byte exchanges through the SIO registers with the pacing stepped by hand.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/core/memory/memory.h"
#include "runtime/devices/sio/memcard.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/devices/sio/sio.h"

namespace siotest {

constexpr uint32_t kData = 0x1F801040, kStat = 0x1F801044, kCtrl = 0x1F80104A;

struct Reply {
    uint8_t rx;
    bool ack;
};

inline void ctrl(uint16_t v) { sio_write(kCtrl, v); }

// The port, pad and both card slots as at power-on: no card inserted.
inline void power_on() {
    memcard_power_on_reset();
    sio_power_on_reset();
}

// Sends one byte and waits out its shift and acknowledge window.
inline Reply send(uint8_t b) {
    sio_write(kData, b);
    sio_advance(1088);
    Reply r{uint8_t(sio_peek_rx_data()), false};
    sio_advance(170);
    r.ack = (sio_peek_stat() & 0x80) != 0;
    ctrl(uint16_t(sio_peek_ctrl() | 0x10));  // acknowledge
    ctrl(uint16_t(sio_peek_ctrl() & ~0x10));
    return r;
}

inline std::vector<Reply> exchange(const std::vector<uint8_t>& bytes, uint16_t select_ctrl = 0x1003) {
    ctrl(select_ctrl);
    std::vector<Reply> out;
    for (uint8_t b : bytes) out.push_back(send(b));
    return out;
}

inline void deselect() { ctrl(0); }

inline std::vector<uint8_t> rx_of(const std::vector<Reply>& r) {
    std::vector<uint8_t> v;
    for (const auto& x : r) v.push_back(x.rx);
    return v;
}

}  // namespace siotest
