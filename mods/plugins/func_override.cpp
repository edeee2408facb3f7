// The guest function override table and its dispatcher, reached on every guest
// call while the table holds an entry; and the plug-ins' declarations, armed
// as package entries by plug-in activation.
#include "mods/plugins/func_override.h"

#include <cstring>

#include "mods/plugins/mod_plugins.h"
#include "mods/session/mod_runtime.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"

namespace {

// Maps guest addresses to native replacements in a flat table whose first s_count slots are live.
// The add functions check their arguments and funnel into add_entry; func_override_install must
// follow, since adding alone does not set the hook. On a call, the dispatcher finds the entry,
// compares its guard words with guest memory and runs the replacement, returning 0 when the call
// was not handled. The active and bypass addresses let a running replacement reach the guest's own
// code. Plug-in registration only records a declaration in a separate list and leaves the table
// alone.
constexpr uint32_t k_physical_mask = 0x1FFFFFFFu;
constexpr uint32_t k_ra = 31;

FuncOverrideEntry s_entries[FUNC_OVERRIDE_MAX];
int s_count = 0;
// Zero means none for this and for s_bypass_phys, which works because add_entry refuses address 0.
uint32_t s_active_phys = 0;
uint32_t s_bypass_phys = 0;

// Callers fill this by position, so the field order matters. The name and guards are copied into
// the entry, but invoker_context is kept as a pointer and must stay valid as long as the entry.
struct AddRequest {
    const char* name;
    uint32_t address;
    FuncOverrideFn replacement;
    const uint32_t* guards;
    uint32_t guard_count;
    int32_t cycles;
    uint32_t package;
    FuncOverrideInvoker invoker;
    void* invoker_context;
};

// Arguments are checked by the caller; this applies the table's own rules.
int add_entry(const AddRequest& r) {
    if (s_count >= FUNC_OVERRIDE_MAX) return 1;
    // Drops the segment bits, so 0x80010000 and 0xA0010000 both become 0x00010000 and count as
    // duplicates.
    const uint32_t phys = r.address & k_physical_mask;
    if (phys == 0) return 2;
    for (int i = 0; i < s_count; ++i)
        if (s_entries[i].address == phys) return 3;
    FuncOverrideEntry& e = s_entries[s_count];
    // Zeroes the counters and also supplies the terminator for the name, of which at most
    // FUNC_OVERRIDE_NAME_SIZE - 1 bytes are copied.
    std::memset(&e, 0, sizeof e);
    if (r.name) {
        const size_t n = strnlen(r.name, FUNC_OVERRIDE_NAME_SIZE - 1);
        std::memcpy(e.name, r.name, n);
    }
    e.address = phys;
    e.replacement = r.replacement;
    e.invoker = r.invoker;
    e.invoker_context = r.invoker_context;
    for (uint32_t i = 0; i < r.guard_count; ++i) e.guards[i] = r.guards[i];
    e.guard_count = r.guard_count;
    e.package = r.package;
    e.cycles = r.cycles;
    ++s_count;
    return 0;
}

bool package_arguments_ok(FuncOverrideFn replacement, const uint32_t* guards, uint32_t guard_count, int32_t cycles) {
    return replacement && guard_count <= 4 && (guards || guard_count == 0) && cycles >= -1;
}

}  // namespace

PsxFuncOverrideHook g_psx_func_override_hook = nullptr;

extern "C" {

int func_override_add(const char* name, uint32_t address, FuncOverrideFn replacement, int32_t cycles) {
    if (!replacement || cycles < -1) return 2;
    return add_entry({name, address, replacement, nullptr, 0, cycles, 0, nullptr, nullptr});
}

int func_override_add_guarded(const char* name, uint32_t address, FuncOverrideFn replacement,
                              const uint32_t* guards, uint32_t guard_count, int32_t cycles) {
    if (!replacement || !guards || guard_count < 1 || guard_count > 4 || cycles < -1) return 2;
    return add_entry({name, address, replacement, guards, guard_count, cycles, 0, nullptr, nullptr});
}

int func_override_add_package(const char* name, uint32_t address, FuncOverrideFn replacement,
                              const uint32_t* guards, uint32_t guard_count, int32_t cycles) {
    if (!package_arguments_ok(replacement, guards, guard_count, cycles)) return 2;
    return add_entry({name, address, replacement, guards, guard_count, cycles, 1, nullptr, nullptr});
}

int func_override_add_package_scoped(const char* name, uint32_t address, FuncOverrideFn replacement,
                                     const uint32_t* guards, uint32_t guard_count, int32_t cycles,
                                     FuncOverrideInvoker invoker, void* invoker_context) {
    if (!package_arguments_ok(replacement, guards, guard_count, cycles) || !invoker || !invoker_context) return 2;
    return add_entry({name, address, replacement, guards, guard_count, cycles, 1, invoker, invoker_context});
}

// An empty table leaves the hook null, so the dispatcher is not entered at all.
void func_override_install(void) { g_psx_func_override_hook = s_count > 0 ? func_override_dispatch : nullptr; }

int func_override_reset_package_armed(void) {
    if (s_count <= 0) {
        s_count = 0;
        return 0;
    }
    int kept = 0;
    // Closes the gaps while keeping the order: for host, package, host, the third entry moves to
    // slot 1, leaving two kept and one removed.
    for (int i = 0; i < s_count; ++i) {
        if (s_entries[i].package) continue;
        if (kept != i) s_entries[kept] = s_entries[i];
        ++kept;
    }
    const int removed = s_count - kept;
    s_count = kept;
    if (removed > 0) {
        s_active_phys = 0;
        s_bypass_phys = 0;
        func_override_install();
    }
    return removed;
}

int func_override_count(void) { return s_count; }

// An index out of range returns 0 with the outputs untouched. Any output pointer may be null, and
// a long name is cut to fit with its terminator.
int func_override_get_ex(int index, char* name, size_t name_size, uint32_t* addr, uint64_t* calls,
                         uint64_t* guard_misses, int* guarded, int* credit) {
    if (index < 0 || index >= s_count) return 0;
    const FuncOverrideEntry& e = s_entries[index];
    if (name && name_size) {
        const size_t n = strnlen(e.name, name_size - 1);
        std::memcpy(name, e.name, n);
        name[n] = '\0';
    }
    if (addr) *addr = e.address;
    if (calls) *calls = e.hits;
    if (guard_misses) *guard_misses = e.guard_misses;
    if (guarded) *guarded = int(e.guard_count);
    if (credit) *credit = e.cycles;
    return 1;
}

int func_override_get(int index, char* name, size_t name_size, uint32_t* addr, uint64_t* calls) {
    return func_override_get_ex(index, name, name_size, addr, calls, nullptr, nullptr, nullptr);
}

int func_override_active(void) { return s_active_phys != 0; }

int func_override_dispatch(CPUState* cpu, uint32_t phys) {
    FuncOverrideEntry* e = nullptr;
    for (int i = 0; i < s_count; ++i) {
        if (s_entries[i].address == phys) {
            e = &s_entries[i];
            break;
        }
    }
    if (!e) return 0;
    // The bypass lasts for one call: it is consumed here, before the counters, so if the original
    // code calls itself again the replacement runs.
    if (s_bypass_phys == phys) {
        s_bypass_phys = 0;
        return 0;
    }
    const uint32_t base = phys | 0x80000000u;
    // Guard i is compared with the word at base + 4 * i: for phys 0x10000, guard 2 is read at
    // 0x80010008. One mismatch declines the call and counts a single miss.
    for (uint32_t i = 0; i < e->guard_count; ++i) {
        if (psx_peek_word_untraced(base + 4 * i) != e->guards[i]) {
            ++e->guard_misses;
            return 0;
        }
    }
    ++e->hits;
    // Replacements can nest: if the one for A calls guest code that triggers B, A must be active
    // again once B returns.
    const uint32_t outer = s_active_phys;
    s_active_phys = phys;
    // The entry may move if the replacement resets the table: read it first.
    const int32_t cycles = e->cycles;
    const int handled = e->invoker ? e->invoker(cpu, e->replacement, e->invoker_context) : e->replacement(cpu);
    s_active_phys = outer;
    if (!handled) return 0;
    // Only handled calls are charged; cycles of 0 or -1 add nothing here.
    if (cycles > 0) psx_advance_cycles(uint32_t(cycles));
    return 1;
}

// Only the return address register is put back; other registers keep what the callee left, so its
// results reach the replacement.
void func_override_guest_call(CPUState* cpu, uint32_t target, uint32_t return_address) {
    const uint32_t saved_ra = cpu->gpr[k_ra];
    cpu->gpr[k_ra] = return_address;
    psx_dispatch_call(cpu, target, return_address);
    cpu->gpr[k_ra] = saved_ra;
}

void func_override_call_original(CPUState* cpu) {
    if (!s_active_phys) return;
    // Restoring the old value afterwards also clears a bypass the dispatcher did not consume,
    // which would otherwise make a later call skip its replacement.
    const uint32_t saved_bypass = s_bypass_phys;
    s_bypass_phys = s_active_phys;
    const uint32_t ra = cpu->gpr[k_ra];
    psx_dispatch_call(cpu, s_active_phys | 0x80000000u, ra);
    cpu->gpr[k_ra] = ra;
    s_bypass_phys = saved_bypass;
}

// Returns 1 on success and 0 on refusal, the reverse of the add functions, where 0 is success.
int psx_mod_register_function_override(const char* id, uint32_t address, FuncOverrideFn replacement,
                                       const uint32_t* guards, uint32_t guard_count, int32_t cycles) {
    if (!id || !*id || (address & k_physical_mask) == 0 || (address & 3) != 0 || guard_count > 4 || !replacement ||
        cycles < -1 || (!guards && guard_count != 0))
        return 0;
    const std::string name(id);
    // The part before the first colon names the plug-in: foo:bar and plain foo both belong to foo,
    // while :bar and foo: are refused.
    const size_t colon = name.find(':');
    const std::string plugin = name.substr(0, colon);
    if (plugin.empty() || (colon != std::string::npos && colon + 1 == name.size())) return 0;
    auto& declarations = Kelvane::function_override_plugins();
    for (const auto& d : declarations)
        if (d.name == name && d.address == address) return 0;
    Kelvane::FunctionOverridePlugin d;
    d.name = name;
    d.plugin = plugin;
    d.address = address;
    d.replacement = replacement;
    for (uint32_t i = 0; i < guard_count; ++i) d.guards[i] = guards[i];
    d.guard_count = guard_count;
    d.cycles = cycles;
    declarations.push_back(std::move(d));
    // Already marked when the plug-in declares a second override.
    Kelvane::mod_register_function_override_marker(plugin);
    return 1;
}

// Plug-in declarations are not cleared, so they outlast this reset.
void func_override_reset_for_test(void) {
    std::memset(s_entries, 0, sizeof s_entries);
    s_count = 0;
    s_active_phys = 0;
    s_bypass_phys = 0;
    g_psx_func_override_hook = nullptr;
}

}  // extern "C"

namespace Kelvane {

// Created on first use: declarations come from other files' static initialisers.
std::vector<FunctionOverridePlugin>& function_override_plugins() {
    // A later registration may reallocate the vector, so references to its elements must not be
    // held across one.
    static std::vector<FunctionOverridePlugin> declarations;
    return declarations;
}

}  // namespace Kelvane
