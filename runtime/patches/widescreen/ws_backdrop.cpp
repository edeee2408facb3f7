// Backdrop x stores squeezed or spread with the picture, the automatic backdrop
// values that widen the game's strip streaming, and the ring that records
// those values for the debug server.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/core/memory/memory_direct.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/patches/widescreen/ws_backdrop_run.h"
#include "runtime/patches/widescreen/ws_internal.h"
#include "runtime/patches/widescreen/ws_sites_internal.h"

int g_ws_bd_from_interp = 0;
uint32_t g_ws_backdrop_lo = 0;
uint32_t g_ws_backdrop_hi = 0;
int32_t g_ws_bd_margin = 0;
// Backdrop stretch knobs: on with the automatic factor and the phase answer
// until a developer tunes them.
int g_ws_bd_stretch_on = 1;
int g_ws_bd_stretch_pct = 0;
int g_ws_bd_phase_mode = 1;
int g_ws_bd_phase_thresh = 0;
WsBackdropStretchDebug g_ws_bdg = {};
PsxWsBackdropRing g_psx_ws_bd = {};

namespace {

uint32_t ws_backdrop_sites[16];

// Base x and width of the picture the backdrop is laid across; true when a
// local viewport gives them.
bool backdrop_frame(int32_t* base, int32_t* width) {
    int32_t b = 0, w = 0;
    if (ws_local_viewport_layout(&b, &w, nullptr, nullptr)) {
        *base = b;
        *width = w;
        return true;
    }
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    *base = 0;
    *width = d.width != 0 ? d.width : 320;
    return false;
}

// The value psx_ws_backdrop_value gives once its gate holds.
int32_t backdrop_adapted(int32_t v, int far, int32_t magnitude) {
    const uint32_t a = magnitude < 0 ? uint32_t(-int64_t(magnitude)) : uint32_t(magnitude);
    int32_t result = v;
    if (g_ws_bd_margin == -2) {
        const int32_t m = psx_ws_x_margin();
        int32_t base, width;
        backdrop_frame(&base, &width);
        uint64_t ext = 0;
        if (a != 0 && m >= 1 && width >= 1) {
            ext = (uint64_t(m) * a + uint64_t(width) - 1) / uint64_t(width);
            if (ext > 0x3FFF) ext = 0x3FFF;
        }
        const int64_t r = far ? int64_t(v) + int64_t(ext) : int64_t(v) - int64_t(ext);
        result = int32_t(r < 0 ? 0 : (r > 0x7FFF ? 0x7FFF : r));
    }
    return result;
}

// c + (d * num + r) / den with r half of den away from zero.
int32_t scale_about(int32_t c, int32_t d, int32_t num, int32_t den) {
    const int32_t r = d >= 0 ? den / 2 : -(den / 2);
    return c + (d * num + r) / den;
}

// How a backdrop x store moves its x under the 4:3 gate's answer n43: about
// the picture's centre by num / den, or not at all (`on` false).
struct BackdropScale {
    bool on;
    int32_t centre, num, den;
};
BackdropScale backdrop_scale(int n43) {
    int32_t base, width;
    if (ws_mode != 2 || n43) {
        if (ws_xnum == ws_xden || n43 || ws_xden <= 0) return {};
        backdrop_frame(&base, &width);
        return {true, base + width / 2, ws_xnum, ws_xden};
    }
    const bool local = backdrop_frame(&base, &width);
    if (width <= 0) return {};
    // Without a local viewport the offset is the display's, as just read.
    const int32_t e = 2 * (local ? ws_nw_configured_offset() : ws_nw_offset_for_width(width));
    return {true, base + width / 2, width + e, width};
}


[[gnu::always_inline]] inline int64_t run_backdrop_x(const PsxWsRunGate& gate, int32_t v) {
    const int32_t x = int16_t(uint16_t(v & 0xFFFF));
    return uint32_t(gate.x_kind ? scale_about(gate.x_centre, x - gate.x_centre, gate.x_num, gate.x_den) : x);
}

// psx_ws_run_backdrop_x where the gate is asked or the scale worked out first.
[[gnu::noinline]] int64_t run_backdrop_x_first(int32_t v) {
    PsxWsRunGate* gate = const_cast<PsxWsRunGate*>(psx_ws_run_gate_current());
    if (!gate) gate = psx_ws_run_gate_refresh();
    if (!gate) return -1;
    if (gate->x_kind < 0) {
        Kelvane::ws_run_gate_words(gate);
        const BackdropScale s = backdrop_scale(gate->native_43);
        Kelvane::ws_run_gate_words(nullptr);
        gate->x_kind = s.on;
        gate->x_centre = s.centre;
        gate->x_num = s.num;
        gate->x_den = s.den;
    }
    return run_backdrop_x(*gate, v);
}

// The site's ring note and bounds for its value res, from the registers
// and memory as the write leaves them; -1 (nothing written) where a read
// needs the bus.
[[gnu::always_inline]] inline int64_t run_site_note(const PsxWsRunGate& gate, uint32_t pc, uint32_t site,
                                                    int32_t sum, int32_t res, uint32_t dst, const uint32_t* g) {
    const auto after = [&](uint32_t r) { return r == dst ? uint32_t(res) : g[r]; };
    return psx_ws_backdrop_run_note(gate, pc, site, sum, res, after(16), after(20), after(23)) ? uint32_t(res) : -1;
}

// psx_ws_backdrop_run_site where the gate is asked first or the value adapts.
[[gnu::noinline]] int64_t run_site_first(uint32_t pc, uint32_t site, int32_t sum, uint32_t dst, const uint32_t* g) {
    PsxWsRunGate* gate = const_cast<PsxWsRunGate*>(psx_ws_run_gate_current());
    if (!gate) gate = psx_ws_run_gate_refresh();
    if (!gate) return -1;
    if (!gate->preload) return -2;
    int32_t res = sum;
    if (gate->preload > 1) {
        Kelvane::ws_run_gate_words(gate);
        res = backdrop_adapted(sum, (site & 0xFF) == 2, int16_t(site >> 16));
        Kelvane::ws_run_gate_words(nullptr);
    }
    return run_site_note(*gate, pc, site, sum, res, dst, g);
}

// snprintf into what is left of buf, keeping the would-be total like snprintf.
void put(char* buf, int32_t size, int32_t* len, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
void put(char* buf, int32_t size, int32_t* len, const char* fmt, ...) {
    const int32_t room = *len < size ? size - *len : 0;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(room > 0 ? buf + *len : nullptr, size_t(room), fmt, ap);
    va_end(ap);
    if (n > 0) *len += n;
}

}  // namespace

namespace Kelvane {

int32_t ws_backdrop_site_n = 0;

void ws_backdrop_power_on_reset(void) {
    std::memset(g_psx_ws_bd.notes, 0, sizeof g_psx_ws_bd.notes);
    g_psx_ws_bd.seq = 0;
    g_ws_bd_from_interp = 0;
    g_ws_backdrop_lo = g_ws_backdrop_hi = 0;
    g_ws_bdg = WsBackdropStretchDebug{};
}

void ws_backdrop_settings_reset(void) {
    ws_backdrop_site_n = 0;
    g_ws_bd_margin = 0;
    g_ws_bd_stretch_on = 1;
    g_ws_bd_stretch_pct = 0;
    g_ws_bd_phase_mode = 1;
    g_ws_bd_phase_thresh = 0;
}

int ws_backdrop_site_at(uint32_t phys) {
    for (int32_t i = 0; i < ws_backdrop_site_n; i++)
        if (ws_backdrop_sites[i] == phys) return 1;
    return 0;
}

void ws_backdrop_site_addresses(void (*mark)(uint32_t phys, void* ctx), void* ctx) {
    for (int32_t i = 0; i < ws_backdrop_site_n; i++) mark(ws_backdrop_sites[i], ctx);
}

}  // namespace Kelvane

using namespace Kelvane;

extern "C" {

void psx_ws_set_backdrop_sites(const uint32_t* addrs, int32_t count) {
    ws_backdrop_site_n = 0;
    if (addrs && count > 0) {
        const int32_t n = count > 16 ? 16 : count;
        for (int32_t i = 0; i < n; i++) ws_backdrop_sites[i] = addrs[i] & 0x1FFFFFFFu;
        ws_backdrop_site_n = n;
    }
    ws_sites_refresh();
}

int psx_ws_is_backdrop_site(uint32_t pc) { return Kelvane::ws_backdrop_site_at(pc & 0x1FFFFFFFu); }

int32_t psx_ws_backdrop_x(int32_t v) {
    const BackdropScale s = backdrop_scale(gpu_ws_present_native_43());
    const int32_t x = int16_t(uint16_t(v & 0xFFFF));
    return s.on ? scale_about(s.centre, x - s.centre, s.num, s.den) : x;
}

int64_t psx_ws_run_backdrop_x(int32_t v) {
    const PsxWsRunGate* const gate = psx_ws_run_gate_current();
    if (!gate || gate->x_kind < 0) [[unlikely]]
        return run_backdrop_x_first(v);
    return run_backdrop_x(*gate, v);
}

int64_t psx_ws_backdrop_run_site(uint32_t pc, uint32_t site, int32_t sum, uint32_t dst, const uint32_t* g) {
    const PsxWsRunGate* const gate = psx_ws_run_gate_current();
    if (!gate || gate->preload > 1) [[unlikely]]
        return run_site_first(pc, site, sum, dst, g);
    return gate->preload ? run_site_note(*gate, pc, site, sum, sum, dst, g) : -2;
}

uint32_t psx_ws_backdrop_run_site_plain(uint32_t pc, uint32_t site, int32_t sum, uint32_t dst, const uint32_t* g,
                                        int* refused) {
    const int64_t r = psx_ws_backdrop_run_site(pc, site, sum, dst, g);
    if (r >= 0) [[likely]]
        return uint32_t(r);
    if (r == -1) *refused = 1;
    return uint32_t(sum);
}

int psx_ws_backdrop_preload(void) {
    return g_ws_sites.auto_backdrop_on_cfg && ws_mode == 2 && !gpu_ws_present_native_43();
}

void gpu_ws_set_adaptive_backdrop_preload(int32_t on) { g_ws_bd_margin = on ? -2 : 0; }

int32_t psx_ws_backdrop_value(int32_t v, int far, int32_t magnitude) {
    if (!g_ws_sites.auto_backdrop_on_cfg || ws_mode != 2 || gpu_ws_present_native_43()) return v;
    const int32_t result = backdrop_adapted(v, far, magnitude);
    const int from_interp = g_ws_bd_from_interp;
    g_ws_bd_from_interp = 0;
    if (!from_interp)
        psx_ws_backdrop_ring_put({uint32_t(g_frame_count), 0, uint32_t(v), uint32_t(result), 0, 0, far ? 2u : 1u,
                                  magnitude < 0 ? uint32_t(-int64_t(magnitude)) : uint32_t(magnitude), 0, 0, 0});
    return result;
}

int psx_ws_backdrop_site_value(int32_t sum, int far, int32_t magnitude, int32_t* out) {
    if (!psx_ws_backdrop_preload()) return 0;
    *out = backdrop_adapted(sum, far, magnitude);
    return 1;
}

void psx_ws_backdrop_ring_note(uint32_t pc, int kind, int32_t magnitude, int32_t input, int32_t output, int32_t extent,
                               int32_t camera, uint32_t count, uint32_t base, uint32_t dl) {
    psx_ws_backdrop_ring_put({uint32_t(g_frame_count), pc, uint32_t(input), uint32_t(output), base, dl, uint32_t(kind),
                              uint32_t(magnitude), uint32_t(extent), uint32_t(camera), count});
}

int32_t psx_ws_backdrop_ring_json(char* buf, int32_t size) {
    if (!buf || size <= 0) return 0;
    buf[0] = '\0';
    const uint32_t seq = g_psx_ws_bd.seq;
    const uint32_t n = seq < 512 ? seq : 512;
    int32_t len = 0;
    put(buf, size, &len, "\"seq\":%u,\"n\":%d,\"ents\":[", seq, int(n));
    for (uint32_t i = 0; i < n && len < size - 200; i++) {
        const PsxWsBackdropNote& e = g_psx_ws_bd.notes[(seq - n + i) & 511];
        put(buf, size, &len,
            "%s{\"f\":%u,\"pc\":\"%08x\",\"k\":%d,\"wc\":%d,\"o\":%d,\"fin\":%d,\"ext\":%d,\"cam\":%d,\"cnt\":%d,"
            "\"base\":\"%08x\",\"dl\":\"%08x\"}",
            i ? "," : "", e.frame, e.pc, int(e.kind), int(e.magnitude), int(int16_t(uint16_t(e.input))),
            int(int16_t(uint16_t(e.output))), int(e.extent), int(e.camera), int(e.count), e.base, e.dl);
    }
    put(buf, size, &len, "]");
    return len;
}

int32_t ws_disp_x(void) {
    int32_t base = 0;
    return ws_local_viewport_layout(&base, nullptr, nullptr, nullptr) ? base : 0;
}

}  // extern "C"
