// Plug-in activation at the start of each game session, and the hook tables
// through which guest execution, the VBlank step, the SPU and the frame loop
// reach the plan's plug-ins. Main (emulation) thread only.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "mods/mod_host.h"
#include "mods/plugins/func_override.h"
#include "mods/plugins/mod_plugins.h"
#include "mods/session/mod_guest_memory.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "render/hd_textures/hd_textures.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/diag/launch_timing.h"
#include "runtime/gpu/pass/render_pass.h"
#include "runtime/host/env.h"
#include "runtime/patches/site_patches.h"
#include "runtime/patches/widescreen.h"
#include "runtime/state/netplay.h"
#include "render/effects/trackers/projection.h"

using Kelvane::ModEntryFunction;
using Kelvane::ModFilterFunction;
using Kelvane::ModMemoryFunction;
using Kelvane::ModPcmCallback;
using Kelvane::ModResolution;
using Kelvane::RuntimeMods;
using Plugin = ModResolution::Plugin;

// These counts mirror the sizes of the hook tables below, and the entry points return at once when
// theirs is 0. Any change to a table must therefore update its count, or its hooks are never
// reached. The function entry count covers two tables, the plug-ins' and the game's netplay hooks.
int g_psx_mod_guest_functions = 0;
int g_psx_mod_instruction_hooks = 0;
int g_psx_mod_function_entry_hooks = 0;

namespace {

// Drops the segment bits, so the cached and uncached views of one location share a key: 0x80012340
// and 0xA0012340 both become 0x00012340.
constexpr uint32_t k_physical_mask = 0x1FFFFFFFu;
// Addresses above this are refused before masking, because the mask would fold them onto ordinary
// memory: 0xC0012340 would also become 0x00012340 and match a hook there.
constexpr uint32_t k_highest_mapped = 0xBFFFFFFFu;
constexpr uint32_t k_ra = 31;

// One row of three tables: entry hooks, guest functions and game netplay hooks. Either callback
// may be null. The plugin pointer refers to an element of the plan's vector, so rows must be
// cleared before that vector changes; the game's own hooks carry null and do not depend on a plan.
struct ActiveFunctionEntryHook {
    uint32_t address;
    ModEntryFunction entry;
    ModFilterFunction filter;
    const Plugin* plugin;
};
// The instruction is the word expected at the address. A hook runs only if both the executed
// instruction and the word now in memory equal it.
struct ActiveInstructionHook {
    uint32_t address;
    uint32_t instruction;
    ModEntryFunction on_instruction;
    const Plugin* plugin;
    ModMemoryFunction on_memory;
};
struct ActivePCMHook {
    ModPcmCallback function;
    const Plugin* plugin;
};

// Counts the plug-in callbacks now running inside psx_mod_function_entry, nested ones included.
int function_entry_depth = 0;
std::vector<ActiveFunctionEntryHook> active_function_entry_hooks;
std::vector<ActiveFunctionEntryHook> active_guest_functions;
std::vector<ActiveInstructionHook> active_instruction_hooks;
std::vector<ActivePCMHook> pcm_hooks;
// Registered by the game and not by the plan, so clear_function_entry_hooks leaves this table
// alone and it lasts from one session to the next.
std::vector<ActiveFunctionEntryHook> game_netplay_entry_hooks;
std::string s_override_activation_error;
int (*s_disc_request_provider)(int*) = nullptr;
const Plugin* s_disc_request_owner = nullptr;

int s_offline_probe = -1;  // PSX_GAME_FILTER_OFFLINE_PROBE, read once

bool offline_probe() {
    if (s_offline_probe < 0) {
        s_offline_probe = env_flag("PSX_GAME_FILTER_OFFLINE_PROBE", ENV_EXACTLY_1 | ENV_FRESH, 0);
    }
    return s_offline_probe == 1;
}

// The hook context every plug-in call runs under.
struct HookContext {
    const Plugin* plugin;
    CPUState* cpu;
    bool finished;
};
// Hands back the previous context by value, so calls can nest: a hook reached from inside another
// plug-in's callback gets its own context, and leave then restores the outer one, including its
// finished flag. Each enter needs its matching leave on every path.
HookContext enter(const Plugin* plugin, CPUState* cpu) {
    RuntimeMods& s = Kelvane::mod_runtime_state();
    const HookContext saved{s.current_plugin, s.current_cpu, s.function_finished};
    s.current_plugin = plugin;
    s.current_cpu = cpu;
    s.function_finished = false;
    return saved;
}
void leave(const HookContext& saved) {
    RuntimeMods& s = Kelvane::mod_runtime_state();
    s.current_plugin = saved.plugin;
    s.current_cpu = saved.cpu;
    s.function_finished = saved.finished;
}

// Calls fn under the context {plugin, cpu, not finished}; the context is put
// back also when fn leaves by an exception.
template <typename Fn>
auto with_context(const Plugin* plugin, CPUState* cpu, Fn&& fn) -> decltype(fn()) {
    const HookContext saved = enter(plugin, cpu);
    try {
        // A void result cannot be stored, hence the two branches. Otherwise the result is held
        // until the context is back, and a reference would be returned as a copy.
        if constexpr (std::is_void_v<decltype(fn())>) {
            fn();
            leave(saved);
        } else {
            auto r = fn();
            leave(saved);
            return r;
        }
    } catch (...) {
        leave(saved);
        throw;
    }
}

// Outside local-view transactions a netplay view session lets no plug-in act
// on guest state.
bool view_locked() { return Kelvane::mod_runtime_state().netplay_view && !psx_mod_local_view_scope(); }

// Holds only for an initialised runtime with a usable plan; a failed override activation clears
// plan.ok and so stops the VBlank callbacks and disc requests as well.
bool plan_runs() {
    const RuntimeMods& s = Kelvane::mod_runtime_state();
    return s.initialized && s.plan.ok;
}

template <typename Hook>
std::pair<typename std::vector<Hook>::const_iterator, typename std::vector<Hook>::const_iterator> equal_to(
    const std::vector<Hook>& table, uint32_t phys) {
    // The binary search needs the table sorted by address. With rows at 0x1000, 0x2000, 0x2000 and
    // 0x3000, a search for 0x2000 gives rows 1 and 2; a missing address gives an empty range. The
    // iterators die if the table grows or is cleared, so callbacks must not cause either while a
    // caller is walking the range.
    auto lo = std::lower_bound(table.begin(), table.end(), phys,
                               [](const Hook& h, uint32_t a) { return h.address < a; });
    auto hi = lo;
    while (hi != table.end() && hi->address == phys) ++hi;
    return {lo, hi};
}

template <typename Hook>
void stable_sort_by_address(std::vector<Hook>& table) {
    // Stability matters: rows with equal addresses keep the order in which they were added, which
    // is plan order for plug-ins, and that is the order their callbacks run in.
    std::stable_sort(table.begin(), table.end(),
                     [](const Hook& a, const Hook& b) { return a.address < b.address; });
}

void publish_entry_count() {
    g_psx_mod_function_entry_hooks = int(active_function_entry_hooks.size() + game_netplay_entry_hooks.size());
}

// The context is the owning plug-in that mod_runtime_activate_plugins stored with the entry, so a
// replacement runs under the same kind of context as a hook.
int invoke_package_override(CPUState* cpu, FuncOverrideFn replacement, void* context) {
    return with_context(static_cast<const Plugin*>(context), cpu, [&] { return replacement(cpu); });
}

// The SPU's overlay hands its block's frame count as an int.
void spu_overlay(int16_t* samples, int frames) { mix_plugin_pcm(samples, uint32_t(frames)); }

void clear_armed_flags() {
    for (Kelvane::FunctionOverridePlugin& o : Kelvane::function_override_plugins()) o.armed = false;
}

int game_netplay_function_entry(CPUState* cpu, uint32_t address) {
    if (game_netplay_entry_hooks.empty()) return 0;
    // The hooks stay registered outside netplay but do nothing there, unless the offline probe is
    // switched on.
    if (!psx_netplay_active() && !offline_probe()) return 0;
    auto [it, end] = equal_to(game_netplay_entry_hooks, address & k_physical_mask);
    for (; it != end; ++it) {
        if (it->entry) it->entry(cpu, address);
        // A nonzero filter result means the guest function has been dealt with. Setting pc to ra
        // makes it look as if it had returned, and the remaining hooks are skipped.
        if (it->filter && it->filter(cpu, address)) {
            cpu->pc = cpu->gpr[k_ra];
            return 1;
        }
    }
    return 0;
}

// Netplay view outside a local-view transaction: host-output plug-ins' entry
// callbacks only, each on a copy of the CPU state that cannot write.
int host_output_function_entry(CPUState* cpu, uint32_t address) {
    auto [it, end] = equal_to(active_function_entry_hooks, address & k_physical_mask);
    for (; it != end; ++it) {
        if (!it->entry || !it->plugin || !it->plugin->host_output) continue;
        // Each callback gets a fresh copy, so its register changes are lost afterwards and are not
        // seen by the next callback or the guest.
        CPUState copy = *cpu;
        copy.read_word = ho_peek_word;
        copy.write_word = ho_drop_word;
        copy.read_half = ho_peek_half;
        copy.write_half = ho_drop_half;
        copy.read_byte = ho_peek_byte;
        copy.write_byte = ho_drop_byte;
        int32_t& depth = Kelvane::mod_host_output_depth();
        const ModEntryFunction entry = it->entry;
        // While this is above zero in a view session, psx_mod_finish_function refuses. Without
        // that, the test there would pass, because the current CPU is the copy. The count must
        // come down on the exception path too.
        ++depth;
        try {
            with_context(it->plugin, &copy, [&] { entry(&copy, address); });
        } catch (...) {
            --depth;
            throw;
        }
        --depth;
    }
    // The game's hooks still run in a view session, and on the real CPU state, since they belong
    // to the game and not to a plug-in.
    return game_netplay_function_entry(cpu, address);
}

int register_game_netplay(uint32_t address, ModEntryFunction entry, ModFilterFunction filter) {
    const uint32_t phys = address & k_physical_mask;
    // Registering the same callback for the same physical address again succeeds without adding a
    // row, so it does not run twice. Since the comparison uses the masked address, 0x80012340 and
    // 0xA0012340 count as the same place.
    for (const ActiveFunctionEntryHook& h : game_netplay_entry_hooks)
        if (h.address == phys && h.entry == entry && h.filter == filter) return 1;
    game_netplay_entry_hooks.push_back({phys, entry, filter, nullptr});
    stable_sort_by_address(game_netplay_entry_hooks);
    publish_entry_count();
    return 1;
}

}  // namespace

namespace Kelvane {

void clear_function_entry_hooks() {
    // The overlay is taken away before the list it mixes from is emptied.
    spu_set_pcm_overlay(nullptr);
    pcm_hooks.clear();
    active_function_entry_hooks.clear();
    active_guest_functions.clear();
    active_instruction_hooks.clear();
    // The count is worked out again instead of being set to 0, because the game's netplay hooks
    // are still in place and must stay reachable.
    publish_entry_count();
    g_psx_mod_guest_functions = 0;
    g_psx_mod_instruction_hooks = 0;
}

// Provider and owner are set together, as the provider is later called under the owner's context.
// The owner points into the plan, so it must be dropped before the plan changes.
void mod_runtime_set_disc_request_provider(int (*provider)(int*), const ModResolution::Plugin* owner) {
    s_disc_request_provider = provider;
    s_disc_request_owner = owner;
}

void mod_runtime_clear_disc_request_provider() { mod_runtime_set_disc_request_provider(nullptr, nullptr); }

void mod_call_savestate_plugin(const ModResolution::Plugin& plugin) {
    with_context(&plugin, nullptr, [&] { mod_invoke_savestate_plugin(plugin.id); });
}

void mod_hooks_reset_for_test() {
    clear_function_entry_hooks();
    game_netplay_entry_hooks.clear();
    // Needed a second time: the clear above published a count that still included the game's
    // hooks.
    publish_entry_count();
    function_entry_depth = 0;
    s_override_activation_error.clear();
    mod_runtime_clear_disc_request_provider();
    s_offline_probe = -1;
    RuntimeMods& s = mod_runtime_state();
    s.current_plugin = nullptr;
    s.current_cpu = nullptr;
    s.function_finished = false;
}

}  // namespace Kelvane

extern "C" {

void mod_runtime_activate_plugins(void) {
    using namespace Kelvane;
    HostLaunchTimingScope activation(k_launch_plugin_activation, nullptr, nullptr);
    RuntimeMods& s = mod_runtime_state();
    // From here to the plan test, everything an earlier session left behind is undone, whether or
    // not the new plan is usable. This includes package overrides, whose context pointers refer to
    // plug-ins of a plan.
    psx_host_set_hud_draw_cb(nullptr, nullptr);
    mod_reset_plugin_sessions();
    s_override_activation_error.clear();
    func_override_reset_package_armed();
    clear_armed_flags();
    mod_runtime_clear_disc_request_provider();
    psx_projection_reset_session();
    gpu_ws_set_native_scene_predicate(nullptr);
    psx_ram_reset_size_request();
    gpu_hd_textures_shutdown();
    if (s.initialized && s.plan.ok) {
        s.disc_extents.clear();
        s.audio_tracks.clear();
        s.disc_extent_base = 0;

        // Overrides are armed before any activation callback runs, so a plan whose overrides
        // cannot all be armed fails without having activated a plug-in.
        for (FunctionOverridePlugin& o : function_override_plugins()) {
            const Plugin* owner = nullptr;
            for (const Plugin& p : s.plan.plugins) {
                if (p.id == o.plugin) {
                    owner = &p;
                    break;
                }
            }
            // A declaration whose plug-in is not in the plan is simply left unarmed; that is no
            // error.
            if (!owner) continue;
            // A netplay view session never arms an override: the code is 2 without an attempt, so
            // a plan containing a plug-in with a declared override fails to activate there.
            // Otherwise the owner is passed as the context that invoke_package_override turns back
            // into a plug-in.
            const int code = s.netplay_view
                                 ? 2
                                 : func_override_add_package_scoped(
                                       o.name.c_str(), o.address, o.replacement, o.guard_count ? o.guards : nullptr,
                                       o.guard_count, o.cycles, invoke_package_override,
                                       const_cast<Plugin*>(owner));
            if (code == 0) {
                o.armed = true;
                continue;
            }
            // Arming is all or nothing. If the second of three overrides meets a taken address
            // (code 3), the first is removed again, all armed flags are cleared, and the plan is
            // marked unusable so that later calls depending on it do nothing.
            s_override_activation_error =
                "Cannot arm function override " + o.name + " (registration error " + std::to_string(code) + ")";
            s.last_error = s_override_activation_error;
            s.plan.ok = false;
            func_override_reset_package_armed();
            clear_armed_flags();
            clear_function_entry_hooks();
            return;  // the stage closes unmarked: it failed
        }

        func_override_install();
        // Opens the window in which psx_mod_set_disc_request_provider accepts a provider. The
        // context around each callback supplies the plug-in that will own it.
        s.registration_open = true;
        psx_mod_immediate_begin_activation();
        for (const Plugin& p : s.plan.plugins) {
            HostLaunchTimingScope callback(k_launch_plugin_callback, p.package.c_str(), p.feature.c_str());
            with_context(&p, nullptr, [&] { mod_invoke_activation_plugin(p.id); });
            callback.set_ok();
        }
        psx_mod_immediate_end_activation();
        s.registration_open = false;
        // The tables are filled from empty, or starting a second session would add every hook
        // twice.
        clear_function_entry_hooks();

        // Tested again because plug-in code has run since the first test, and the tables may only
        // be built for a plan that is still usable.
        if (s.initialized && s.plan.ok) {
            for (const Plugin& p : s.plan.plugins)
                for (const ModFunctionEntryHook& h : mod_function_entry_hooks(p.id))
                    active_function_entry_hooks.push_back({h.address & k_physical_mask, h.entry, h.filter, &p});
            stable_sort_by_address(active_function_entry_hooks);
            publish_entry_count();

            for (const Plugin& p : s.plan.plugins)
                for (const ModFunctionEntryHook& h : mod_guest_functions(p.id))
                    active_guest_functions.push_back({h.address, h.entry, nullptr, &p});
            stable_sort_by_address(active_guest_functions);
            g_psx_mod_guest_functions = int(active_guest_functions.size());

            for (const Plugin& p : s.plan.plugins)
                for (const ModInstructionHook& h : mod_instruction_hooks(p.id))
                    active_instruction_hooks.push_back({h.address, h.instruction, h.on_instruction, &p, h.on_memory});
            stable_sort_by_address(active_instruction_hooks);
            g_psx_mod_instruction_hooks = int(active_instruction_hooks.size());

            for (const Plugin& p : s.plan.plugins)
                if (ModPcmCallback pcm = mod_pcm_callback(p.id)) pcm_hooks.push_back({pcm, &p});
            // With no PCM plug-in the overlay stays unset, so the SPU has nothing extra to call.
            if (!pcm_hooks.empty()) spu_set_pcm_overlay(spu_overlay);
        }
    } else {
        // Hooks of an earlier session would point into a plan that no longer runs.
        clear_function_entry_hooks();
    }
    activation.set_ok();
}

const char* mod_runtime_activation_error(void) {
    return s_override_activation_error.empty() ? nullptr : s_override_activation_error.c_str();
}

// Returns 1 when the guest function is to be skipped, with pc already set to ra, and 0 when it
// should run as usual. Plug-in hooks run in plan order until one ends the call; the game's netplay
// hooks come last and only if none did.
int psx_mod_function_entry(CPUState* cpu, uint32_t address) {
    if (!cpu || g_psx_mod_function_entry_hooks == 0) return 0;
    if (view_locked()) return host_output_function_entry(cpu, address);
    RuntimeMods& s = Kelvane::mod_runtime_state();
    auto [it, end] = equal_to(active_function_entry_hooks, address & k_physical_mask);
    for (; it != end; ++it) {
        const ActiveFunctionEntryHook h = *it;
        // Uses enter and leave directly instead of with_context, because the finished flag must be
        // read after the callback but before the old context overwrites it.
        const HookContext saved = enter(h.plugin, cpu);
        ++function_entry_depth;
        try {
            if (h.entry) {
                h.entry(cpu, address);
                // Set through psx_mod_finish_function during the entry callback. It ends the call
                // at once: this row's filter and all later hooks are skipped.
                if (s.function_finished) {
                    --function_entry_depth;
                    cpu->pc = cpu->gpr[k_ra];
                    leave(saved);
                    return 1;
                }
            }
            if (h.filter) {
                const int result = h.filter(cpu, address);
                --function_entry_depth;
                if (result) {
                    cpu->pc = cpu->gpr[k_ra];
                    leave(saved);
                    return 1;
                }
            } else {
                --function_entry_depth;
            }
        } catch (...) {
            // An exception from either callback arrives before that path has lowered the depth, so
            // one level is taken off here. The floor keeps the count from going negative if a
            // callback restored a saved depth of 0.
            function_entry_depth = std::max(0, function_entry_depth - 1);
            leave(saved);
            throw;
        }
        leave(saved);
    }
    return game_netplay_function_entry(cpu, address);
}

int psx_game_register_netplay_function_entry(uint32_t address, void (*entry)(CPUState* cpu, uint32_t address)) {
    if (!entry || address == 0) return 0;
    return register_game_netplay(address, entry, nullptr);
}

int psx_game_register_netplay_function_filter(uint32_t address, int (*filter)(CPUState* cpu, uint32_t address)) {
    if (!filter || address == 0) return 0;
    return register_game_netplay(address, nullptr, filter);
}

int psx_mod_dispatch_guest_function(CPUState* cpu, uint32_t address) {
    if (address > k_highest_mapped || !cpu || g_psx_mod_guest_functions == 0) return 0;
    if (view_locked()) return 0;
    auto [it, end] = equal_to(active_guest_functions, address & k_physical_mask);
    // Of several guest functions at one address only the first runs, which is the one from the
    // plug-in earliest in the plan.
    if (it == end) return 0;
    const ActiveFunctionEntryHook h = *it;
    with_context(h.plugin, cpu, [&] {
        h.entry(cpu, address);
        // Read after the callback, so a callback that changes ra also decides where the guest
        // continues.
        cpu->pc = cpu->gpr[k_ra];
    });
    return 1;
}

void psx_mod_instruction(CPUState* cpu, uint32_t address, uint32_t instruction) {
    if (address > k_highest_mapped || !cpu || g_psx_mod_instruction_hooks == 0) return;
    if (view_locked()) return;
    auto [it, end] = equal_to(active_instruction_hooks, address & k_physical_mask);
    for (; it != end; ++it) {
        const ActiveInstructionHook h = *it;
        if (!h.on_instruction || h.instruction != instruction) continue;
        // The game may have overwritten the hooked code since the hook was made.
        if (psx_mod_read_word(address) != instruction) continue;
        const uint32_t pc = cpu->pc;
        // The context carries no CPU, although the callback is given one. As a result
        // psx_mod_finish_function refuses here, since its CPU test cannot match.
        with_context(h.plugin, nullptr, [&] { h.on_instruction(cpu, address); });
        if (cpu->pc != pc) std::abort();  // a broken plug-in: guest state can no longer be trusted
        // Register 0 always reads as zero on MIPS, so anything a callback wrote there is undone
        // before the guest goes on.
        cpu->gpr[0] = 0;
    }
}

uint32_t psx_mod_memory_address(CPUState* cpu, uint32_t address, uint32_t instruction, uint32_t effective_address) {
    if (address > k_highest_mapped || !cpu || g_psx_mod_instruction_hooks == 0) return effective_address;
    if (view_locked()) return effective_address;
    // Hooks form a chain: each one receives the address the previous one produced, and the last
    // accepted result is returned. With no matching hook the original address comes back.
    uint32_t current = effective_address;
    auto [it, end] = equal_to(active_instruction_hooks, address & k_physical_mask);
    for (; it != end; ++it) {
        const ActiveInstructionHook h = *it;
        if (!h.on_memory || h.instruction != instruction) continue;
        if (psx_mod_read_word(address) != instruction) continue;
        const uint32_t result =
            with_context(h.plugin, nullptr, [&] { return h.on_memory(cpu, address, instruction, current); });
        // A result must keep the low two bits. For a current address of 0x80010002, 0x80010106 is
        // accepted (both end in 2), while 0x80010100 is counted as bad and ignored, and the next
        // hook still gets 0x80010002.
        if ((result & 3u) != (current & 3u)) {
            psx_mod_counter_add("mod.memory_address.bad_alignment", 1);
            continue;
        }
        current = result;
    }
    return current;
}

int psx_mod_finish_function(CPUState* cpu) {
    RuntimeMods& s = Kelvane::mod_runtime_state();
    if (Kelvane::mod_host_output_depth() > 0 && s.netplay_view) return 0;
    // Only the CPU state of the callback now running is accepted, and only inside a plug-in's
    // context; otherwise the request has no effect and 0 is returned.
    if (!cpu || cpu != s.current_cpu || !s.current_plugin) return 0;
    s.function_finished = true;
    return 1;
}

int psx_mod_function_entry_active(void) { return function_entry_depth > 0 || func_override_active(); }

// Saves the depth and the three context fields as one unit for the restore below. The plug-in is
// kept as a bare pointer, so a record may only be restored while the same plan is loaded.
void mod_runtime_function_entry_context_save(ModFunctionEntryContext* record) {
    if (!record) return;
    const RuntimeMods& s = Kelvane::mod_runtime_state();
    record->depth = function_entry_depth;
    record->plugin = s.current_plugin;
    record->cpu = s.current_cpu;
    record->finished = s.function_finished ? 1 : 0;
}

void mod_runtime_function_entry_context_restore(const ModFunctionEntryContext* record) {
    if (!record) return;
    RuntimeMods& s = Kelvane::mod_runtime_state();
    function_entry_depth = record->depth;
    s.current_plugin = static_cast<const Plugin*>(record->plugin);
    s.current_cpu = record->cpu;
    s.function_finished = record->finished != 0;
}

void mod_runtime_on_vblank(void) {
    // Counts every VBlank, also when no plug-in is called. The test after it checks netplay_view
    // itself, so a local-view transaction makes no exception here.
    ++g_mod_vblanks;
    const RuntimeMods& s = Kelvane::mod_runtime_state();
    if (!plan_runs() || s.netplay_view) return;
    for (const Plugin& p : s.plan.plugins)
        with_context(&p, nullptr, [&] { Kelvane::mod_invoke_vblank_plugin(p.id); });
}

void mix_plugin_pcm(int16_t* samples, uint32_t frames) {
    // All callbacks share one buffer in plan order, so a later one sees what the earlier ones have
    // done to the samples.
    for (const ActivePCMHook& h : pcm_hooks) with_context(h.plugin, nullptr, [&] { h.function(samples, frames); });
}

int mod_runtime_disc_request(int* disc) {
    if (!disc) return 0;
    *disc = 0;
    const RuntimeMods& s = Kelvane::mod_runtime_state();
    // The provider was accepted at activation, but netplay may have begun since, so the conditions
    // are checked on every request. When one fails, *disc is already 0.
    if (!s_disc_request_provider || !plan_runs() || s.netplay_view || psx_netplay_active() ||
        !fntrace_is_game_started())
        return 0;
    int (*provider)(int*) = s_disc_request_provider;
    return with_context(s_disc_request_owner, nullptr, [&] { return provider(disc); });
}

int psx_mod_game_started(void) { return fntrace_is_game_started(); }

void psx_mod_set_disc_request_provider(int (*provider)(int* disc)) {
    using namespace Kelvane;
    // Null is accepted at any time and from any caller, and removes the provider whoever owns it.
    if (!provider) {
        mod_runtime_clear_disc_request_provider();
        return;
    }
    // Only an activating plug-in of a usable plan may ask for disc changes, and
    // never in netplay, where a disc change is no one player's choice.
    const RuntimeMods& s = mod_runtime_state();
    if (!s.initialized || !s.plan.ok || !s.registration_open || !s.current_plugin || s.netplay_view ||
        psx_netplay_active())
        return;
    // There is one slot, so when several plug-ins set a provider during activation, the last in
    // plan order keeps it.
    mod_runtime_set_disc_request_provider(provider, s.current_plugin);
}

}  // extern "C"
