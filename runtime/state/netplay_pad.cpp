// Pad records (normalisation, application to the controller port, release of
// session pads), the digest CPU copy and the Start-button trace switches.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/devices/sio/pad.h"
#include "runtime/include/cpu_state.h"
#include "runtime/state/netplay.h"
#include "runtime/host/env.h"

namespace {

constexpr uint8_t k_centre = 128;

// The band reaches 23 steps to each side of 128: 105 and 151 become 128, while 104 and 152 pass
// unchanged.
uint8_t snap_to_centre(uint8_t v) { return v >= 105 && v <= 151 ? k_centre : v; }

// ---- Start-button traces ----

enum TraceSwitch {
    // The enumerators index both k_switches and s_switch, so a new switch needs an entry at the
    // same position in each.
    k_bisect,
    k_bisect_no_gc_update,
    k_bisect_no_tiphold_capture,
    k_bisect_no_catchup,
    k_bisect_no_replay_produce,
    k_bisect_spin,
    k_consumer,
    k_switch_count
};

struct SwitchInfo {
    const char* name;
    const char* notice;  // null: none
    bool flush;
};

constexpr SwitchInfo k_switches[k_switch_count] = {
    {"PSX_START_BISECT",
     "kelvane: start-bisect ON (PSX_START_BISECT=1 \xE2\x80\x94 every SDL/cap/stage/sio Start sample; hold Start 1s "
     "offline + online; compare streams)",
     true},
    {"PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT", "kelvane: start-bisect NO GameControllerUpdate in admit spin", false},
    {"PSX_START_BISECT_NO_TIPHOLD_CAPTURE", "kelvane: start-bisect NO TipHold capture refresh", false},
    {"PSX_START_BISECT_NO_CATCHUP", "kelvane: start-bisect NO catch-up budget", false},
    {"PSX_START_BISECT_NO_REPLAY_PRODUCE", "kelvane: start-bisect NO Replay tip produce", false},
    {"PSX_START_BISECT_SPIN", nullptr, false},
    {"PSX_START_CONSUMER",
     "kelvane: start-consumer ON (PSX_START_CONSUMER=1 \xE2\x80\x94 per-sim Start bit at SIO apply; hold Start "
     "offline + online; compare game-visible timelines)",
     true},
};

// One -1 is needed for each switch. An entry left out would start as 0, which trace_switch takes
// for a value already read and switched off.
int s_switch[k_switch_count] = {-1, -1, -1, -1, -1, -1, -1};  // -1: not read yet

// A switch read again after a reset gives its notice again.
void forget_switches(void) {
    for (int& v : s_switch) v = -1;
}

// Reads the environment on the first call for a switch and answers from s_switch afterwards, so
// the trace checks stay cheap and the notice is printed once per read.
int trace_switch(TraceSwitch which) {
    if (s_switch[which] < 0) {
        // Asks for the cached values to be dropped when the environment is reset; otherwise a
        // changed variable would go unnoticed.
        env_on_reset(forget_switches);
        s_switch[which] = env_flag(k_switches[which].name, ENV_EXACTLY_1, 0);
        if (s_switch[which] && k_switches[which].notice) {
            std::fprintf(stderr, "%s\n", k_switches[which].notice);
            if (k_switches[which].flush) std::fflush(stderr);
        }
    }
    return s_switch[which];
}

// Trace counters: diagnostics, never machine state.
struct ConsumerSlot {
    // False until the first sample, so that sample is not compared with the zeroed fields and
    // reported as an edge.
    bool noted;
    uint32_t sim;
    bool start;
};
struct TraceStats {
    uint32_t bisect_lines;
    uint32_t consumer_lines;
    uint32_t consumer_frame;
    ConsumerSlot slots[2];
};
TraceStats s_trace = {};

uint32_t host_mono_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The sum is made in 64 bits and then cut to 32, so the clock wraps after about 49.7 days. Use
    // it for differences, not as an absolute time.
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

// A negative state means there is no sample and prints as "na"; other values are reduced to 0 or
// 1.
void state_text(int state, char (&out)[8]) {
    if (state < 0) std::snprintf(out, sizeof out, "na");
    else std::snprintf(out, sizeof out, "%d", state != 0 ? 1 : 0);
}

}  // namespace

extern "C" void psx_netplay_normalize_pad(PsxNetPad* pad) {
    if (!pad) return;
    pad->present = 1;
    // A type above the known range is treated as digital. A digital pad has no sticks, so its four
    // bytes are forced to centre and stray values cannot make two equal pads differ.
    if (pad->type > PSX_NET_PAD_NEGCON || pad->type == PSX_NET_PAD_DIGITAL) {
        pad->type = PSX_NET_PAD_DIGITAL;
        std::memset(pad->sticks, k_centre, sizeof pad->sticks);
        return;
    }
    pad->sticks[0] = snap_to_centre(pad->sticks[0]);
    if (pad->type == PSX_NET_PAD_NEGCON) return;  // only the twist has a rest position
    for (int i = 1; i < 4; ++i) pad->sticks[i] = snap_to_centre(pad->sticks[i]);
}

// Drives port 0 only; another port or a null record changes nothing.
extern "C" void psx_pad_apply_to_sio(int port, const PsxNetPad* pad) {
    if (port != 0 || !pad) return;
    if (sio_pad_on_multitap(0) && !sio_get_multitap_analog()) sio_set_pad_config_capable(0, 0);
    sio_set_pad_state_slot(0, pad->buttons);
    const uint8_t* s = pad->sticks;
    if (pad->type == PSX_NET_PAD_NEGCON) {
        // On a neGcon only the twist travels as a stick value. The other three bytes go to
        // sio_set_pad_negcon in the order 2, 3, 1, not in the order they are stored.
        sio_set_pad_sticks(0, s[0], k_centre, k_centre, k_centre);
        sio_set_pad_negcon(0, s[2], s[3], s[1]);
    } else {
        sio_set_pad_sticks(0, s[0], s[1], s[2], s[3]);
        // Clears the neGcon values, so that those of an earlier neGcon record do not linger after
        // a change of pad type.
        sio_set_pad_negcon(0, 0, 0, 0);
    }
    // The range check repeats the one in psx_netplay_normalize_pad because a record may arrive
    // here without having been normalised.
    sio_request_pad_type(0, pad->type > PSX_NET_PAD_NEGCON ? 0 : int(pad->type));
}

extern "C" void psx_netplay_release_pads(void) { sio_netplay_canonicalize_session_pads(); }

// Copies the whole state and clears pc in the copy, so two states that differ only in pc give
// equal copies. The source stays untouched; the two must not overlap, as memcpy requires.
extern "C" void psx_netplay_rb_cpu_for_present_digest(CPUState* dst, const CPUState* src) {
    if (!dst || !src) return;
    std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof *dst);
    dst->pc = 0;
}

extern "C" int psx_start_bisect_enabled(void) { return trace_switch(k_bisect); }
extern "C" int psx_start_bisect_no_gc_update_in_admit(void) { return trace_switch(k_bisect_no_gc_update); }
extern "C" int psx_start_bisect_no_tiphold_capture(void) { return trace_switch(k_bisect_no_tiphold_capture); }
extern "C" int psx_start_bisect_no_catchup(void) { return trace_switch(k_bisect_no_catchup); }
extern "C" int psx_start_bisect_no_replay_produce(void) { return trace_switch(k_bisect_no_replay_produce); }
extern "C" int psx_start_bisect_spin_log(void) { return trace_switch(k_bisect_spin); }
extern "C" int psx_start_consumer_enabled(void) { return trace_switch(k_consumer); }

extern "C" void psx_start_bisect_log(const char* path, uint32_t sim, int sdl, int cap, int deb, int sio, int latch,
                                     int tip_hold, int resim) {
    if (!psx_start_bisect_enabled()) return;
    char t_sdl[8], t_cap[8], t_deb[8], t_sio[8];
    state_text(sdl, t_sdl);
    state_text(cap, t_cap);
    state_text(deb, t_deb);
    state_text(sio, t_sio);
    // Counted only while the trace is on, so n numbers the printed lines without gaps until a
    // power-on reset.
    ++s_trace.bisect_lines;
    std::fprintf(stderr,
                 "kelvane: start-bisect n=%u mode=%s path=%s wall_ms=%u sim=%u sdl=%s cap=%s deb=%s sio=%s latch=%d "
                 "tip_hold=%d resim=%d\n",
                 s_trace.bisect_lines, "offline", path ? path : "?", host_mono_ms(), sim, t_sdl, t_cap, t_deb, t_sio,
                 latch ? 1 : 0, tip_hold ? 1 : 0, resim ? 1 : 0);
}

// Increments before returning, so the first frame is 1 and 0 is the answer while the trace is off.
extern "C" uint32_t psx_start_consumer_offline_frame(void) {
    if (!psx_start_consumer_enabled()) return 0;
    return ++s_trace.consumer_frame;
}

extern "C" void psx_start_consumer_note(int slot, uint32_t sim, uint16_t buttons) {
    if (!psx_start_consumer_enabled() || slot < 0 || slot > 1) return;
    ConsumerSlot& prev = s_trace.slots[slot];
    // Button bits are active low: 0xFFF7 has bit 3 clear and means Start is held, 0xFFFF means it
    // is not.
    const bool start = (buttons & 0x0008) == 0;
    const bool changed = prev.noted && prev.start != start;
    // Prints for the first sample, for a new sim value or for an edge within the same sim. A
    // repeated sample with the same sim and Start state stays silent.
    if (!prev.noted || prev.sim != sim || changed) {
        const char* edge = !changed ? "-" : start ? "\xE2\x86\x93" : "\xE2\x86\x91";
        ++s_trace.consumer_lines;
        std::fprintf(stderr,
                     "kelvane: start-consumer n=%u mode=%s sim=%u slot=%d start=%d edge=%s buttons=%04x wall_ms=%u "
                     "resim=%d\n",
                     s_trace.consumer_lines, "offline", sim, slot, start ? 1 : 0, edge, unsigned(buttons),
                     host_mono_ms(), 0);
    }
    // Stored even when no line was printed, so the next call compares with the latest sample.
    prev.noted = true;
    prev.sim = sim;
    prev.start = start;
}

// Clears the counters and the remembered slots but not s_switch, so the switches keep their values
// and their notices are not repeated.
extern "C" void psx_netplay_power_on_reset(void) { s_trace = {}; }
