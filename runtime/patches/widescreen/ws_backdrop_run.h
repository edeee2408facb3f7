// The backdrop ring and an automatic backdrop site's note inside a run of
// guest code, inline for the interpreter's bare steps, which take a site a
// pass (ws_backdrop.cpp holds the rest).
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/core/memory/memory_direct.h"
#include "runtime/diag/hooks.h"
#include "runtime/patches/widescreen.h"

// One note of the ring psx_ws_backdrop_ring_json reads back.
struct PsxWsBackdropNote {
    uint32_t frame, pc, input, output, base, dl, kind, magnitude, extent, camera, count;
};
enum : uint32_t {
    PSX_WS_BACKDROP_RING_SIZE = 512
};
// The last backdrop notes, seq the count ever put.
struct PsxWsBackdropRing {
    PsxWsBackdropNote notes[PSX_WS_BACKDROP_RING_SIZE];
    uint32_t seq;
};
extern PsxWsBackdropRing g_psx_ws_bd;

[[gnu::always_inline]] inline void psx_ws_backdrop_ring_put(const PsxWsBackdropNote& e) {
    g_psx_ws_bd.notes[g_psx_ws_bd.seq++ & (PSX_WS_BACKDROP_RING_SIZE - 1)] = e;
}

// The 4:3 gate a run of guest code keeps while it is current, else null.
// (What refreshed it found no recorder or watch on reads, which stays so
// for the run.)
[[gnu::always_inline]] inline const PsxWsRunGate* psx_ws_run_gate_current() {
    const PsxWsRunGate& c = g_psx_ws_run.gate;
    if (c.epoch != g_psx_ws_run.epoch) return nullptr;
    uint32_t w0, w1;
    std::memcpy(&w0, c.at[0], 4);
    std::memcpy(&w1, c.at[1], 4);
    return w0 == c.word[0] && w1 == c.word[1] ? &c : nullptr;
}

// A site's ring note and bounds for its value res at pc (site: the kind in
// bits 0-7, the magnitude in bits 16-31), from the registers r16, r20 and
// r23 and from memory as the site's write leaves them; false (nothing
// written) where a read needs the bus.
[[gnu::always_inline]] inline bool psx_ws_backdrop_run_note(const PsxWsRunGate& gate, uint32_t pc, uint32_t site,
                                                            int32_t sum, int32_t res, uint32_t r16, uint32_t r20,
                                                            uint32_t r23) {
    const int32_t r23h = int16_t(r23 & 0xFFFF);
    const bool extent = r23h >= 1 && r23h <= 256;
    const uint8_t *cam_at = gate.camera_at, *byte_at = memory_direct_read_ptr(r16 + 3, 1),
                  *width_at = extent ? memory_direct_read_ptr(r20 + 4 * uint32_t(r23h), 4) : cam_at;
    if (!cam_at || !byte_at || !width_at) [[unlikely]]
        return false;
    uint32_t cam;
    std::memcpy(&cam, cam_at, 4);
    const int32_t magnitude = int16_t(site >> 16);
    psx_ws_backdrop_ring_put({uint32_t(g_frame_count), pc, uint32_t(sum), uint32_t(res), r20, r16, site & 0xFF,
                              uint32_t(magnitude), uint32_t(r23h), uint32_t(int32_t(cam >> 16)), *byte_at});
    if (extent) {
        uint32_t width;
        std::memcpy(&width, width_at, 4);
        g_ws_backdrop_lo = r20;
        g_ws_backdrop_hi = r20 + width + 1024;
    }
    return true;
}
