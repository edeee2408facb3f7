// The discs of the game and how the user changes them, and the warm routes:
// known Setloc sequences that, once recognised, read at a configured rate.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/cdrom/drive/cdrom_internal.h"
#include "runtime/state/savestate.h"

namespace Kelvane {

namespace {

// Holds up to eight image paths and swaps the mounted one on request, and follows Setloc targets
// to spot registered sequences. A swap opens the lid first, then replaces the image and clears
// what was buffered from the old one. For the routes, registration fills a table, each Setloc
// moves a matcher from idle to armed to active, and the read side asks whether a route is active
// and at what rate. A disc change or switching off returns the matcher to idle but leaves the
// table in place.
constexpr int k_roster_max = 8;
constexpr size_t k_path_max = 1024;
constexpr int k_routes_max = 16;
constexpr int k_route_entries_max = 64;

char s_disc_roster[k_roster_max][k_path_max];
int32_t s_disc_roster_count;
// 1-based index into the roster; 0 means none selected.
int32_t s_disc_selected;

struct WarmRoute {
    // A Setloc here arms the route; entries[0] must be the next different target for it to become
    // active.
    int32_t arm_lba;
    uint32_t entries[k_route_entries_max];
    int32_t count;
    int32_t rate;
};

// Registered routes stay for the process; the matching state below is what
// disc changes and switching off reset.
struct WarmRoutes {
    WarmRoute routes[k_routes_max];
    int32_t count;
    int32_t configured, enabled;
    int32_t armed, armed_lba = -1;
    // `next` is the index of the entry expected next; last_lba lets a repeated Setloc pass.
    int32_t active, active_index = -1, next, last_lba = -1;
    uint64_t matches, mismatches;
};
WarmRoutes s_warm;

// Forgets the progress of a match only: the table, the two switches and the match counters keep
// their values.
void warm_route_idle() {
    s_warm.armed = 0;
    s_warm.armed_lba = -1;
    s_warm.active = 0;
    s_warm.active_index = -1;
    s_warm.next = 0;
    s_warm.last_lba = -1;
}

const WarmRoute* active_route() {
    if (!s_warm.active || s_warm.active_index < 0 || s_warm.active_index >= s_warm.count) return nullptr;
    return &s_warm.routes[s_warm.active_index];
}

}  // namespace

bool cdrom_warm_route_active() { return active_route() != nullptr; }
int32_t cdrom_warm_route_rate() {
    const WarmRoute* r = active_route();
    return r ? r->rate : 32;
}

// Example with arm_lba 100 and entries {200, 300}: Setloc 100 arms, 200 activates with next = 1,
// 300 moves next to 2. The route then stays active until a different target arrives, which idles
// it and counts a mismatch.
void cdrom_warm_route_note_setloc(int32_t lba) {
    if (!s_warm.configured || !s_warm.enabled) return;
    for (int i = 0; i < s_warm.count; ++i) {
        // Tested before anything else, so an arm address restarts matching even in the middle of
        // an active route, without counting a mismatch.
        if (s_warm.routes[i].arm_lba != lba) continue;
        warm_route_idle();
        s_warm.armed = 1;
        s_warm.armed_lba = lba;
        s_warm.last_lba = lba;
        return;
    }
    if (s_warm.active) {
        if (lba == s_warm.last_lba) return;
        const WarmRoute* r = active_route();
        // The bound on next keeps the lookup inside the entries once the whole route has been
        // consumed.
        if (r && s_warm.next < r->count && uint32_t(lba) == r->entries[s_warm.next]) {
            s_warm.last_lba = lba;
            ++s_warm.next;
            return;
        }
        warm_route_idle();
        ++s_warm.mismatches;
        return;
    }
    if (!s_warm.armed) return;
    for (int i = 0; i < s_warm.count; ++i) {
        const WarmRoute& r = s_warm.routes[i];
        // Routes may share an arm address; the first entry tells them apart, and the earliest
        // registered wins a tie.
        if (r.arm_lba != s_warm.armed_lba || r.entries[0] != uint32_t(lba)) continue;
        s_warm.armed = 0;
        s_warm.armed_lba = -1;
        s_warm.active = 1;
        s_warm.active_index = i;
        s_warm.next = 1;
        s_warm.last_lba = lba;
        ++s_warm.matches;
        return;
    }
    warm_route_idle();
    ++s_warm.mismatches;
}

void cdrom_warm_route_count_sector() { ++g_cdrom_stats.warm_route_sectors; }
void cdrom_warm_route_count_wait(uint32_t cycles) {
    ++g_cdrom_stats.warm_route_consumer_waits;
    g_cdrom_stats.warm_route_consumer_wait_cycles += cycles;
}

// Empties the route table as well, so routes must be registered again after a power-on reset or
// cdrom_init.
void cdrom_disc_power_on_reset() { s_warm = {}; }

}  // namespace Kelvane

using namespace Kelvane;

// Copies the paths and mounts nothing. Skipped entries leave no gap: {a, null, b} puts b at index
// 2, and `selected` is checked against that shortened list. The paths must not point into the
// roster itself, which is cleared first.
extern "C" void cdrom_disc_roster_set(const char* const* paths, int32_t count, int32_t selected) {
    std::memset(s_disc_roster, 0, sizeof s_disc_roster);
    s_disc_roster_count = 0;
    s_disc_selected = 0;
    for (int32_t i = 0; paths && i < count && s_disc_roster_count < k_roster_max; ++i) {
        // The terminator needs a byte, so 1023 characters is the longest path kept.
        if (!paths[i] || std::strlen(paths[i]) >= k_path_max) continue;
        std::strcpy(s_disc_roster[s_disc_roster_count++], paths[i]);
    }
    if (selected >= 1 && selected <= s_disc_roster_count) s_disc_selected = selected;
}

extern "C" int32_t cdrom_disc_roster_count(void) { return s_disc_roster_count; }
extern "C" const char* cdrom_disc_roster_path(int32_t index) {
    return index >= 1 && index <= s_disc_roster_count ? s_disc_roster[index - 1] : nullptr;
}
extern "C" int32_t cdrom_disc_selected(void) { return s_disc_selected; }
extern "C" int32_t cdrom_mounted_sector_count(void) {
    return g_cdrom_host.image ? int32_t(iso_sector_count(g_cdrom_host.image)) : 0;
}
PS1::ISOReader* cdrom_mounted_reader() { return g_cdrom_host.image; }
extern "C" int32_t cdrom_mounted_track_count(void) {
    return g_cdrom_host.image ? int32_t(iso_track_count(g_cdrom_host.image)) : 0;
}

// Returns 0 for a bad index with nothing changed. If the image fails to open, the old one is
// already closed, so the drive is left empty with its lid open. On success the disc still counts
// as absent until the lid closes.
extern "C" int cdrom_disc_select(int32_t index) {
    const char* path = cdrom_disc_roster_path(index);
    if (!path || !path[0]) return 0;
    cdrom_open_lid();  // stops reading, audio and XA, and raises INT5 when it may
    if (g_cdrom_host.image) iso_close(g_cdrom_host.image);
    std::string why;
    g_cdrom_host.image = iso_open_reason(path, &why);
    if (!g_cdrom_host.image) {
        s_disc_selected = 0;
        std::fprintf(stderr, "[CDROM] disc %d (%s) did not open: %s\n", int(index), path, why.c_str());
        return 0;
    }
    g_cdrom.fifo.size = g_cdrom.fifo.position = 0;
    std::memset(g_cdrom.ring, 0, sizeof g_cdrom.ring);
    g_cdrom.ring_read = g_cdrom.ring_write = 0;
    g_cdrom.request_reg &= uint8_t(~0x80);
    g_cdrom.last_sector_lba = -1;
    g_cdrom.last_sector_size = 0;
    // No sector address equals -1, so cdrom_resident_complete_read cannot match a target set on
    // the old disc.
    g_cdrom.setloc_lba = -1;
    warm_route_idle();
    s_disc_selected = index;
    // Save-state slots of a multi-disc game are kept per disc.
    savestate_set_disc_scope(s_disc_roster_count < 2 ? 0 : int(index));
    trace_cdrom('M', index, 0, 0);
    return 1;
}

extern "C" void cdrom_register_warm_route(int32_t arm_lba, const uint32_t* entries, int32_t count, int32_t rate) {
    // Rejection is silent. A count of at least 1 is what lets the matcher read entries[0] without
    // a check.
    if (s_warm.count >= k_routes_max || count < 1 || count > k_route_entries_max || arm_lba < 0 || !entries) return;
    WarmRoute& r = s_warm.routes[s_warm.count++];
    r = {};
    r.arm_lba = arm_lba;
    std::memcpy(r.entries, entries, sizeof(uint32_t) * size_t(count));
    r.count = count;
    // Clamped to 1..4096: 0 becomes 1 and 5000 becomes 4096.
    r.rate = rate < 1 ? 1 : rate > 4096 ? 4096 : rate;
    s_warm.configured = 1;
    // Registering switches matching back on and drops any match in progress.
    s_warm.enabled = 1;
    warm_route_idle();
}

extern "C" void cdrom_warm_route_set_enabled(int enabled) {
    s_warm.enabled = enabled ? 1 : 0;
    if (!enabled) warm_route_idle();
}

// Writes the members without enclosing braces, so the caller supplies the object around them;
// output longer than the buffer is cut.
extern "C" void cdrom_warm_route_stats_json(char* buffer, int32_t size) {
    if (!buffer || size <= 0) return;
    const WarmRoute* shown = active_route();
    // With no active route the first one is described, while active_route still reads -1.
    if (!shown && s_warm.count > 0) shown = &s_warm.routes[0];
    std::snprintf(buffer, size_t(size),
                  "\"configured\":%d,\"enabled\":%d,\"armed\":%d,\"active\":%d,\"routes\":%d,\"active_route\":%d,"
                  "\"arm_lba\":%d,\"route_entries\":%d,\"next_entry\":%d,\"rate\":%d,\"matches\":%llu,"
                  "\"mismatches\":%llu,\"sectors\":%llu,\"consumer_waits\":%llu,\"consumer_wait_cycles\":%llu",
                  s_warm.configured, s_warm.enabled, s_warm.armed, s_warm.active, s_warm.count,
                  active_route() ? s_warm.active_index : -1, shown ? shown->arm_lba : -1, shown ? shown->count : 0,
                  s_warm.next, shown ? shown->rate : 0, (unsigned long long)s_warm.matches,
                  (unsigned long long)s_warm.mismatches, (unsigned long long)g_cdrom_stats.warm_route_sectors,
                  (unsigned long long)g_cdrom_stats.warm_route_consumer_waits,
                  (unsigned long long)g_cdrom_stats.warm_route_consumer_wait_cycles);
}
