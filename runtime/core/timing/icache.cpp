// Instruction cache tags, miss costs, isolated-cache stores and shadow replays.
#include "runtime/core/timing/icache.h"

#include <cstdlib>
#include <cstring>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_internal.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/host/env.h"
#include "runtime/state/section_io.h"

uint32_t g_psx_icache_tv[1024];
int g_psx_icache_active = 1;
uint32_t g_psx_icache_gen = 1;
uint32_t g_psx_icache_refills = 0;
uint64_t g_psx_icache_lost[4];
int g_psx_icache_mixed = 0;

// Tag copies for interpreter replays: the tags at the recording's start and
// the live tags put aside while a replay runs. Power-on is {} (idle).
struct IcacheShadow {
    uint32_t entry[1024];
    uint32_t live[1024];
    uint8_t state;  // 0 idle, 1 recording, 2 replaying
};
static IcacheShadow s_shadow = {};
static const EnvFlag s_icache_switch{"PSX_ICACHE", ENV_UNLESS_0, 1};

// Tags start as after a reset even before the front end resets the cache, so
// no fetch can hit on a zero word.
static const bool s_tags_initialised = [] {
    for (uint32_t& w : g_psx_icache_tv) w = 1;
    return true;
}();

extern "C" int psx_icache_enabled(void) { return s_icache_switch.get(); }

extern "C" void psx_icache_reset(void) {
    g_psx_icache_active = psx_icache_enabled();
    for (uint32_t& w : g_psx_icache_tv) w = 1;
    g_psx_icache_mixed = 0;
    psx_icache_tags_changed();
}

extern "C" void psx_icache_tags_replaced(void) {
    int mixed = 0;
    // A word a fetch can hit (its own index in its low bits) followed by one that is not its successor.
    for (uint32_t i = 0; i < 1024; ++i)
        if ((i & 3u) != 3u && (g_psx_icache_tv[i] & 0xFFFu) == 4u * i && g_psx_icache_tv[i + 1] != g_psx_icache_tv[i] + 4u)
            mixed = 1;
    g_psx_icache_mixed = mixed;
    psx_icache_tags_changed();
}

extern "C" void psx_icache_power_on_reset(void) {
    s_shadow = {};
    psx_icache_reset();
}

extern "C" void psx_icache_fetch_miss(CPUState* cpu, uint32_t a) {
    if (g_ls_replay_active && s_shadow.state != 2) return;
    if (!g_psx_icache_active) return;
    if (g_psx_icache_tv[(a & 0xFFCu) >> 2] == a) return;
    cpu->load_credit[cpu->credit_slot] = 0;
    cpu->credit_slot = 0;
    psx_icache_refill(a);
    psx_cpu_charge(psx_icache_miss_cycles(a));
}

extern "C" int psx_icache_refill(uint32_t a) {
    // The uncached segment leaves the tags untouched.
    if (a > 0x9FFFFFFFu) return 0;
    const int lost = psx_icache_refill_line(a);
    psx_icache_tags_changed();
    ++g_psx_icache_refills;
    if (lost) g_psx_icache_lost[(a >> 10) & 3u] |= uint64_t(1) << ((a >> 4) & 63u);
    return lost;
}

extern "C" void psx_icache_fetch(CPUState* cpu, uint32_t a) {
    if (g_psx_icache_tv[(a & 0xFFCu) >> 2] == a) return;
    psx_icache_fetch_miss(cpu, a);
}

extern "C" void psx_icache_fetch_fn(CPUState* cpu, uint32_t a) { psx_icache_fetch(cpu, a); }

extern "C" void psx_icache_isc_store(uint32_t cc, uint32_t a, uint32_t v) {
    if (g_ls_replay_active && s_shadow.state != 2) return;
    if (!(cc & 7u) || !(cc & 0x800u) || !g_psx_icache_active) return;
    uint32_t base = a & 0xFFFFFFF0u;
    uint32_t bits = (cc & 4u) ? v << (8 * (a & 3u)) : 0u;
    uint32_t* line = &g_psx_icache_tv[((a >> 4) & 0xFFu) * 4];
    for (uint32_t i = 0; i < 4; ++i) line[i] = (base | (4 * i)) | (((bits >> i) & 1u) ? 0u : 2u);
    // A valid word before an invalid one.
    if ((bits & ~(bits >> 1) & 7u) != 0) g_psx_icache_mixed = 1;
    psx_icache_tags_changed();
}

extern "C" int psx_icache_shadow_record_begin(void) {
    if (s_shadow.state != 0) return 0;
    std::memcpy(s_shadow.entry, g_psx_icache_tv, sizeof g_psx_icache_tv);
    s_shadow.state = 1;
    return 1;
}

extern "C" int psx_icache_shadow_replay_begin(void) {
    if (s_shadow.state != 1) return 0;
    std::memcpy(s_shadow.live, g_psx_icache_tv, sizeof g_psx_icache_tv);
    std::memcpy(g_psx_icache_tv, s_shadow.entry, sizeof g_psx_icache_tv);
    psx_icache_tags_replaced();
    s_shadow.state = 2;
    return 1;
}

extern "C" void psx_icache_shadow_replay_end(void) {
    if (s_shadow.state != 2) return;
    std::memcpy(g_psx_icache_tv, s_shadow.live, sizeof g_psx_icache_tv);
    psx_icache_tags_replaced();
    s_shadow.state = 0;
}

extern "C" void psx_icache_shadow_abort(void) {
    if (s_shadow.state == 2) std::memcpy(g_psx_icache_tv, s_shadow.live, sizeof g_psx_icache_tv);
    psx_icache_tags_replaced();
    s_shadow.state = 0;
}

extern "C" int psx_icache_shadow_state(void) { return s_shadow.state; }

// Section 16 holds the tag words in index order.
static void icache_fields(Kelvane::SectionIo& io, uint32_t (&tags)[1024]) {
    io.array(tags);
    io.expect_offset(PSX_ICACHE_STATE_BYTES);
}

extern "C" int psx_icache_state_write(uint8_t* out, size_t size) {
    if (!out || size != PSX_ICACHE_STATE_BYTES) return 0;
    Kelvane::SectionIo io = Kelvane::SectionIo::writer(out, size);
    icache_fields(io, g_psx_icache_tv);
    return io.ok() ? 1 : 0;
}

extern "C" int psx_icache_state_read(const uint8_t* in, size_t size) {
    if (!in || size != PSX_ICACHE_STATE_BYTES) return 0;
    uint32_t image[1024];
    Kelvane::SectionIo io = Kelvane::SectionIo::reader(in, size);
    icache_fields(io, image);
    if (!io.ok()) return 0;
    std::memcpy(g_psx_icache_tv, image, sizeof g_psx_icache_tv);
    psx_icache_tags_replaced();
    return 1;
}
