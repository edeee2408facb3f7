// The machine's power-on list and the table the floors above register into.
#include "runtime/machine/power_on.h"

#include <cstdio>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/pack/resident_pack.h"
#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/bios_hle.h"
#include "runtime/core/dispatch/data_shards.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/dispatch/precise_slice.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/dispatch/vsync_hle.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/icache.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/sio/memcard.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/devices/timers/timers.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/include/psx_contract.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/site_patches.h"
#include "runtime/patches/text_xlate.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "runtime/patches/widescreen/ws_tags.h"
#include "runtime/state/netplay.h"
#include "runtime/state/rewind.h"
#include "runtime/state/savestate.h"
#include "runtime/state/savestate_menu.h"
#include "runtime/state/selfcheck.h"

namespace {

// The contract's two diagnostic words the generated code writes.
void contract_words_power_on_reset(void) {
    // The list also runs on a reboot. Without this, both words would still show values from before
    // it until generated code wrote them again.
    g_debug_last_store_pc = 0;
    g_psx_last_fn_entry = 0;
}

// Array order is run order, so moving a line changes the start-up order. The length is taken from
// the array, so a new module needs only its line here. The names are labels; run does not look at
// them.
const PowerOnEntry k_machine[] = {
    {"contract words", contract_words_power_on_reset},
    {"memory", memory_power_on_reset},
    {"dirty RAM", dirty_ram_power_on_list_entry},
    {"guest store", psx_guest_store_power_on_reset},
    {"cycles", psx_cycles_power_on_reset},
    {"icache", psx_icache_power_on_reset},
    {"interrupts", interrupts_power_on_reset},
    {"video timing", video_timing_power_on_reset},
    {"dispatch", psx_dispatch_power_on_reset},
    {"interpreter", interp_power_on_reset},
    {"GTE", gte_power_on_reset},
    {"traps", traps_power_on_reset},
    {"function trace", fntrace_power_on_reset},
    {"scheduler", psx_scheduler_power_on_reset},
    {"renderer backend", gr_power_on_reset},
    {"GPU", gpu_power_on_reset},
    {"software renderer", sw_power_on_reset},
    {"DMA", dma_power_on_reset},
    {"MDEC", mdec_power_on_reset},
    {"timers", timers_power_on_reset},
    {"SIO", sio_power_on_reset},
    {"memory cards", memcard_power_on_reset},
    {"SPU", spu_power_on_reset},
    {"audio trace", audio_trace_power_on_reset},
    {"CD-ROM", cdrom_power_on_reset},
    {"resident pack", psx_resident_power_on_reset},
    {"netplay", psx_netplay_power_on_reset},
    {"data shards", ds_power_on_reset},
    {"BIOS HLE", psx_bios_hle_power_on_reset},
    {"precise slice", psx_precise_slice_power_on_reset},
    {"vsync query HLE", psx_vsync_query_hle_power_on_reset},
    {"lockstep", ls_power_on_reset},
    {"mod memory", mod_memory_power_on_reset},
    {"state file", boot_state_power_on_reset},
    {"save-state slots", savestate_power_on_reset},
    {"self-check", psx_selfcheck_power_on_reset},
    {"rewind", psx_rewind_power_on_reset},
    {"save-state menu", psx_savestate_menu_power_on_reset},
    {"text translation", text_xlate_power_on_reset},
    {"widescreen", gpu_ws_power_on_reset},
    {"widescreen sites", gpu_ws_sites_power_on_reset},
    {"site patches", psx_site_patches_power_on_reset},
    {"widescreen tags", ws_tags_power_on_reset},
    {"PGXP", pgxp_power_on_reset},
};

// Storage is fixed, so registering allocates nothing and the array handed out by
// power_on_registered never moves. Entries from count upward are not in use.
struct Group {
    PowerOnEntry entries[POWER_ON_GROUP_CAPACITY];
    size_t count;
};
// Zeroed before any constructor runs, so a static initialiser elsewhere can already register here.
Group s_groups[POWER_ON_GROUPS];
// Indexed by PowerOnTable. The counts only rise, even across power_on_forget_registered_for_test,
// so a test compares before and after.
unsigned long s_clears[POWER_ON_TABLES];

// The count is fixed when the call is made: a reset that registers another into the group being
// run does not get it run in this pass.
void run(const PowerOnEntry* entries, size_t count) {
    for (size_t i = 0; i < count; ++i) entries[i].fn();
}

}  // namespace

extern "C" int power_on_register(PowerOnGroup group, const char* name, PowerOnFn fn) {
    // The enum is based on int and can carry any int value, so it is checked before it indexes
    // s_groups. Refusing a null function lets run call entries unchecked.
    if (group < 0 || group >= POWER_ON_GROUPS || !fn) return 0;
    Group& g = s_groups[group];
    // Compares functions, not names: a repeat under another name keeps the first name and place.
    // It comes before the capacity check, so a repeat still returns 1 when the group is full.
    for (size_t i = 0; i < g.count; ++i)
        if (g.entries[i].fn == fn) return 1;
    // With 64 entries the next index would be 64, one past the array.
    if (g.count == POWER_ON_GROUP_CAPACITY) {
        std::fprintf(stderr, "kelvane: power-on group %d is full; %s is not reset\n", int(group), name ? name : "?");
        return 0;
    }
    // Only the name's pointer is kept, so the string must live as long as the entry, as a literal
    // does.
    g.entries[g.count++] = {name ? name : "?", fn};
    return 1;
}

// Passing null for out asks for the count alone.
extern "C" size_t power_on_machine_modules(const PowerOnEntry** out) {
    if (out) *out = k_machine;
    return sizeof k_machine / sizeof k_machine[0];
}

extern "C" size_t power_on_registered(PowerOnGroup group, const PowerOnEntry** out) {
    if (group < 0 || group >= POWER_ON_GROUPS) {
        // Clears the caller's pointer, so a refused group does not leave an old list behind with
        // the count of 0.
        if (out) *out = nullptr;
        return 0;
    }
    // This is the live array, while the returned count is a snapshot. Later registrations show
    // only after asking again.
    if (out) *out = s_groups[group].entries;
    return s_groups[group].count;
}

extern "C" void machine_power_on_reset(void) {
    run(k_machine, sizeof k_machine / sizeof k_machine[0]);
    // The group's count is read after the machine's modules have run, so a reset registered by one
    // of them is still run here.
    run(s_groups[POWER_ON_MACHINE].entries, s_groups[POWER_ON_MACHINE].count);
}

extern "C" void host_session_power_on_reset(void) {
    run(s_groups[POWER_ON_HOST_SESSION].entries, s_groups[POWER_ON_HOST_SESSION].count);
}

extern "C" void power_on_forget_registered_for_test(void) {
    // Setting the counts to 0 is enough, as each loop stops at count. Later registrations
    // overwrite the old entries.
    for (Group& g : s_groups) g.count = 0;
}

extern "C" void power_on_note_clear(PowerOnTable table) {
    // A table outside the range is ignored, and power_on_clear_count answers 0 for it.
    if (table >= 0 && table < POWER_ON_TABLES) ++s_clears[table];
}

extern "C" unsigned long power_on_clear_count(PowerOnTable table) {
    return table >= 0 && table < POWER_ON_TABLES ? s_clears[table] : 0;
}
