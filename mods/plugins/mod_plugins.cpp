// The plug-in, media-preparer and built-in-resolver registries, filled by
// static initialisers before main and read on the emulation thread, and the
// audit that compares registered plug-in ids with installed manifests.
#include "mods/plugins/mod_plugins.h"

#include <cstdio>
#include <set>
#include <system_error>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "mods/plugins/mod_builtin_plugins.h"

namespace fs = std::filesystem;

namespace Kelvane {

namespace {

// Function-local statics: registrations from other translation units' static
// initialisers may run before this file's own.
std::map<std::string, RegisteredPlugin>& plugins() {
    // A std::map keeps its elements in place while others are added, so pointers into it survive
    // later registrations until the map is cleared or replaced. It also iterates in key order,
    // which gives session resets and id lists their id order.
    static std::map<std::string, RegisteredPlugin> map;
    return map;
}
std::map<std::string, MediaPreparer>& media_preparers() {
    static std::map<std::string, MediaPreparer> map;
    return map;
}
std::map<std::string, ModBuiltinResolverFunction>& builtin_resolvers() {
    static std::map<std::string, ModBuiltinResolverFunction> map;
    return map;
}

// Drops the top three address bits, so 0x00010000, 0x80010000 and 0xA0010000 all compare as the
// same physical address 0x00010000.
constexpr uint32_t k_physical_mask = 0x1FFFFFFFu;

// Fills one callback slot, chosen by pointer to member, so the five single-callback kinds share
// the same rules. The slots are independent: one id may hold an activation and a vblank callback
// together.
template <class Fn>
bool set_once(const std::string& id, Fn function, Fn RegisteredPlugin::*slot) {
    // Checked before plugins()[id], because operator[] creates a missing entry and a rejected call
    // must leave the registry unchanged.
    if (!valid_mod_id(id) || !function) return false;
    RegisteredPlugin& p = plugins()[id];
    if (p.*slot) return false;
    p.*slot = function;
    return true;
}

// Does not look at override_marker. Callers for whom a marker counts, such as
// mod_plugin_registered, must test it themselves.
bool has_any(const RegisteredPlugin& p) {
    return p.savestate || p.activation || p.session_reset || p.vblank || p.pcm || !p.entry_hooks.empty() ||
           !p.guest_functions.empty() || !p.instruction_hooks.empty();
}

// Looks up without creating an entry, unlike operator[], so asking about an unknown id does not
// add it to the registry.
const RegisteredPlugin* find(const std::string& id) {
    const auto it = plugins().find(id);
    return it == plugins().end() ? nullptr : &it->second;
}

// Entry and filter hooks of one id share one hook per physical address.
bool add_entry_hook(const std::string& id, uint32_t address, ModEntryFunction entry, ModFilterFunction filter) {
    if (!valid_mod_id(id) || (!entry && !filter) || address == 0) return false;
    // Only this id's own hooks are compared, so different ids may hook the same address. Within
    // one id, an entry hook at 0x80010000 blocks an entry or filter hook at 0xA0010000, since both
    // mask to 0x00010000.
    if (const RegisteredPlugin* existing = find(id))
        for (const ModFunctionEntryHook& h : existing->entry_hooks)
            if ((h.address & k_physical_mask) == (address & k_physical_mask)) return false;
    // The address keeps its segment bits as given, so anyone matching it against a physical
    // address must mask it first.
    plugins()[id].entry_hooks.push_back({address, entry, filter});
    return true;
}

bool instruction_address_ok(uint32_t address) {
    // Requires a word-aligned address below 0xC0000000 whose physical part lies under 8 MB.
    // 0x80010000 masks to 0x00010000 and passes; 0x80800000 masks to 0x00800000 and is refused.
    return (address & 3u) == 0 && address < 0xC0000000u && (address & 0x1FFFFFFCu) < 0x800000u;
}

bool is_load_or_store(uint32_t instruction) {
    // The top six bits of a MIPS instruction are its opcode. For example 0x8C820000 >> 26 is 0x23,
    // a load word, and is accepted. The single values at the end are swr, lwc2 and swc2.
    const uint32_t op = instruction >> 26;
    return (op >= 0x20 && op <= 0x26) || (op >= 0x28 && op <= 0x2B) || op == 0x2E || op == 0x32 || op == 0x3A;
}

}  // namespace

bool mod_register_activation_plugin(const std::string& id, ModPluginCallback function) {
    return set_once(id, function, &RegisteredPlugin::activation);
}
bool mod_register_session_reset_plugin(const std::string& id, ModPluginCallback function) {
    return set_once(id, function, &RegisteredPlugin::session_reset);
}
bool mod_register_vblank_plugin(const std::string& id, ModPluginCallback function) {
    return set_once(id, function, &RegisteredPlugin::vblank);
}
bool mod_register_pcm_plugin(const std::string& id, ModPcmCallback function) {
    return set_once(id, function, &RegisteredPlugin::pcm);
}
bool mod_register_savestate_plugin(const std::string& id, ModPluginCallback function) {
    return set_once(id, function, &RegisteredPlugin::savestate);
}

bool mod_register_function_entry_plugin(const std::string& id, uint32_t address, ModEntryFunction function) {
    return function && add_entry_hook(id, address, function, nullptr);
}

bool mod_register_function_filter_plugin(const std::string& id, uint32_t address, ModFilterFunction function) {
    return function && add_entry_hook(id, address, nullptr, function);
}

bool mod_register_guest_function_plugin(const std::string& id, uint32_t address, ModEntryFunction function) {
    if (!valid_mod_id(id) || !function) return false;
    // The segment is checked on the full address, because masking would fold addresses from
    // 0xC0000000 up into the accepted physical range. 0x8F000010 passes and becomes 0x0F000010.
    if (address > 0xBFFFFFFFu || (address & 3u) != 0) return false;
    const uint32_t physical = address & k_physical_mask;
    if (physical < 0x0F000000u || physical > 0x0FFFFFFFu) return false;
    // Unlike entry hooks, the search covers every id, since a guest function address may have just
    // one owner. Stored addresses are already physical, so they compare without masking.
    for (const auto& [other, p] : plugins())
        for (const ModFunctionEntryHook& h : p.guest_functions)
            if (h.address == physical) return false;
    plugins()[id].guest_functions.push_back({physical, function, nullptr});
    return true;
}

bool mod_register_instruction_plugin(const std::string& id, uint32_t address, uint32_t instruction,
                                     ModEntryFunction function) {
    if (!valid_mod_id(id) || !function || !instruction_address_ok(address)) return false;
    const uint32_t physical = address & 0x1FFFFFFCu;
    // Any hook this id already has at the address blocks the new one, whichever instruction word
    // it carries, and memory hooks count too. Other ids are not consulted.
    if (const RegisteredPlugin* existing = find(id))
        for (const ModInstructionHook& h : existing->instruction_hooks)
            if (h.address == physical) return false;
    // Exactly one of the last two members is set in each stored hook; on_memory being null marks
    // this one as an instruction hook.
    plugins()[id].instruction_hooks.push_back({physical, instruction, function, nullptr});
    return true;
}

bool mod_register_memory_address_plugin(const std::string& id, uint32_t address, uint32_t instruction,
                                        ModMemoryFunction function) {
    // A memory hook is handed an effective address, which only a load or store has, so other
    // opcodes are refused before anything else is checked.
    if (!is_load_or_store(instruction)) return false;
    if (!valid_mod_id(id) || !function || !instruction_address_ok(address)) return false;
    const uint32_t physical = address & 0x1FFFFFFCu;
    // A duplicate here is an earlier memory hook with the same address and the same instruction
    // word. One id can therefore hold several memory hooks at one address, each for a different
    // instruction word.
    if (const RegisteredPlugin* existing = find(id))
        for (const ModInstructionHook& h : existing->instruction_hooks)
            if (h.on_memory && h.address == physical && h.instruction == instruction) return false;
    plugins()[id].instruction_hooks.push_back({physical, instruction, nullptr, function});
    return true;
}

// May create an entry that holds nothing but the marker. Such an id counts as registered but does
// not appear in mod_registered_plugin_ids.
bool mod_register_function_override_marker(const std::string& id) {
    if (!valid_mod_id(id)) return false;
    RegisteredPlugin& p = plugins()[id];
    if (p.override_marker) return false;
    p.override_marker = true;
    return true;
}

// An unknown id, or one without this callback, is silently skipped, so callers need not check
// registration first. The vblank and savestate versions behave the same way.
void mod_invoke_activation_plugin(const std::string& id) {
    if (const RegisteredPlugin* p = find(id); p && p->activation) p->activation();
}
void mod_invoke_vblank_plugin(const std::string& id) {
    if (const RegisteredPlugin* p = find(id); p && p->vblank) p->vblank();
}
void mod_invoke_savestate_plugin(const std::string& id) {
    if (const RegisteredPlugin* p = find(id); p && p->savestate) p->savestate();
}
// Null means either an unknown id or an id without a PCM callback; the caller cannot tell which.
ModPcmCallback mod_pcm_callback(const std::string& id) {
    const RegisteredPlugin* p = find(id);
    return p ? p->pcm : nullptr;
}
// Returns a copy, so a list already fetched does not pick up hooks registered later and stays
// valid if the registry is cleared.
std::vector<ModFunctionEntryHook> mod_function_entry_hooks(const std::string& id) {
    const RegisteredPlugin* p = find(id);
    return p ? p->entry_hooks : std::vector<ModFunctionEntryHook>{};
}
std::vector<ModFunctionEntryHook> mod_guest_functions(const std::string& id) {
    const RegisteredPlugin* p = find(id);
    return p ? p->guest_functions : std::vector<ModFunctionEntryHook>{};
}
std::vector<ModInstructionHook> mod_instruction_hooks(const std::string& id) {
    const RegisteredPlugin* p = find(id);
    return p ? p->instruction_hooks : std::vector<ModInstructionHook>{};
}

void mod_reset_plugin_sessions() {
    // Walks the live map, so a session_reset callback must not clear or restore the registry: that
    // would destroy the element being visited.
    for (const auto& [id, p] : plugins())
        if (p.session_reset) p.session_reset();
}

bool mod_plugin_registered(const std::string& id) {
    const RegisteredPlugin* p = find(id);
    return p && (has_any(*p) || p->override_marker);
}

std::vector<std::string> mod_registered_plugin_ids() {
    // Already done before main; naming it here keeps the built-ins linked.
    psx_register_builtin_plugins();
    std::vector<std::string> ids;
    for (const auto& [id, p] : plugins())
        if (has_any(p)) ids.push_back(id);
    return ids;
}

// Pointers from find() dangle after this. The built-in plug-ins are removed too, so a test that
// needs them should save the registries first and restore them afterwards.
void mod_clear_plugins_for_tests() { plugins().clear(); }
void mod_clear_builtin_resolvers_for_tests() { builtin_resolvers().clear(); }

// The members of the result are maps held by value, so this copies all three registries and later
// changes do not reach the snapshot.
ModRegistriesForTests mod_registries_for_tests() { return {plugins(), media_preparers(), builtin_resolvers()}; }

// Replaces the contents instead of merging: ids registered since the snapshot disappear. Pointers
// obtained earlier from the preparer or resolver lookups must not be used afterwards.
void mod_restore_registries_for_tests(const ModRegistriesForTests& saved) {
    plugins() = saved.plugins;
    media_preparers() = saved.preparers;
    builtin_resolvers() = saved.resolvers;
}

bool mod_register_media_preparer(const std::string& id, ModMediaPreparerFunction first,
                                 ModMediaPreparerFunction second) {
    // Only the first function is required; the second may be empty, so anyone calling it must test
    // it.
    if (!valid_mod_id(id) || !first) return false;
    // emplace leaves an existing entry alone, and the .second of its result says whether an
    // insertion happened, so the first registration for an id wins.
    return media_preparers().emplace(id, MediaPreparer{std::move(first), std::move(second)}).second;
}

const MediaPreparer* mod_media_preparer(const std::string& id) {
    const auto it = media_preparers().find(id);
    return it == media_preparers().end() ? nullptr : &it->second;
}

bool mod_register_builtin_resolver(const std::string& id, ModBuiltinResolverFunction function) {
    if (!valid_mod_id(id) || !function) return false;
    return builtin_resolvers().emplace(id, std::move(function)).second;
}

// Points into the registry, which keeps ownership. The pointer holds until the resolvers are
// cleared or restored.
const ModBuiltinResolverFunction* mod_builtin_resolver(const std::string& id) {
    const auto it = builtin_resolvers().find(id);
    return it == builtin_resolvers().end() ? nullptr : &it->second;
}

// Collects the plug-in ids of every readable manifest, then compares in both directions. With a
// and b registered and b and c declared, a is undeclared and c is unavailable. A bad root or
// manifest is recorded as an error and the audit carries on.
ModPluginAudit mod_audit_registered_plugins(const std::vector<fs::path>& roots) {
    ModPluginAudit audit;
    // A set, so an id declared by several manifests is reported once, and the resulting lists come
    // out sorted.
    std::set<std::string> declared;
    for (const fs::path& root : roots) {
        std::error_code ec;
        // The error_code overload makes a missing or unreadable root a reported error instead of
        // an exception.
        if (!fs::is_directory(fs::status(root, ec))) {
            audit.errors.push_back(root.string() + ": not a directory");
            continue;
        }
        fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
        // A failed constructor or increment sets ec and ends the walk of this root only. Manifests
        // already read still count, and the failure is reported after the loop.
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // Kept apart from ec so that a file whose type cannot be read is skipped without
            // ending the walk.
            std::error_code type_ec;
            if (it->path().filename() != "manifest.toml" || !it->is_regular_file(type_ec)) continue;
            ModPackage package;
            std::string error;
            if (!ModPackageManager::read_manifest(it->path(), package, &error)) {
                // The reader's text already begins with the manifest path.
                audit.errors.push_back(std::move(error));
                continue;
            }
            // Counts only manifests that were read successfully; failed ones show up in errors
            // instead.
            ++audit.manifests;
            for (const ModPlugin& plugin : package.plugins) declared.insert(plugin.id);
        }
        if (ec) audit.errors.push_back(root.string() + ": " + ec.message());
    }
    audit.declared.assign(declared.begin(), declared.end());
    // The two checks treat markers differently. This list leaves out marker-only ids, so they are
    // not reported as undeclared, while mod_plugin_registered accepts them, so a declared one is
    // not reported as unavailable.
    for (const std::string& id : mod_registered_plugin_ids())
        if (!declared.count(id)) audit.undeclared.push_back(id);
    for (const std::string& id : declared)
        if (!mod_plugin_registered(id)) audit.unavailable.push_back(id);
    return audit;
}

int mod_run_plugin_audit(const std::vector<fs::path>& roots) {
    const ModPluginAudit audit = mod_audit_registered_plugins(roots);
    // The cast matches %zu, since uint64_t need not be the same type as size_t. The registered
    // total is fetched again because the audit result does not carry it.
    std::printf("mod plugin audit: %zu manifest(s), %zu declared id(s), %zu registered id(s)\n",
                static_cast<size_t>(audit.manifests), audit.declared.size(), mod_registered_plugin_ids().size());
    for (const std::string& e : audit.errors) std::printf("  manifest error: %s\n", e.c_str());
    for (const std::string& id : audit.undeclared) std::printf("  UNDECLARED (can never run): %s\n", id.c_str());
    for (const std::string& id : audit.unavailable)
        std::printf("  UNAVAILABLE (not built into this program): %s\n", id.c_str());
    // A built-in no audited package asks for is no fault of those packages: a
    // package without plug-ins passes; one asking for a missing plug-in fails.
    const bool pass = !roots.empty() && audit.errors.empty() && audit.unavailable.empty();
    std::printf("mod plugin audit: %s\n", pass ? "PASS" : "FAIL");
    // Standard output may be buffered when redirected, so the report is pushed out before the exit
    // status is returned.
    std::fflush(stdout);
    return pass ? 0 : 1;
}

}  // namespace Kelvane

using namespace Kelvane;

extern "C" {

// The C entry points test id before the call because building a std::string from a null pointer is
// undefined. The bool result becomes 1 for registered and 0 for refused.
int psx_mod_register_activation_plugin(const char* id, void (*function)(void)) {
    return id && mod_register_activation_plugin(id, function);
}
int psx_mod_register_session_reset_plugin(const char* id, void (*function)(void)) {
    return id && mod_register_session_reset_plugin(id, function);
}
int psx_mod_register_vblank_plugin(const char* id, void (*function)(void)) {
    return id && mod_register_vblank_plugin(id, function);
}
int psx_mod_register_pcm_plugin(const char* id, void (*function)(int16_t*, uint32_t)) {
    return id && mod_register_pcm_plugin(id, function);
}
int psx_mod_register_savestate_plugin(const char* id, void (*function)(void)) {
    return id && mod_register_savestate_plugin(id, function);
}
int psx_mod_register_function_entry_plugin(const char* id, uint32_t address, void (*function)(CPUState*, uint32_t)) {
    if (!id || address == 0 || !function) return 0;
    return mod_register_function_entry_plugin(id, address, function);
}
int psx_mod_register_function_filter_plugin(const char* id, uint32_t address, int (*function)(CPUState*, uint32_t)) {
    if (!id || address == 0 || !function) return 0;
    return mod_register_function_filter_plugin(id, address, function);
}
int psx_mod_register_guest_function_plugin(const char* id, uint32_t address, void (*function)(CPUState*, uint32_t)) {
    return id && mod_register_guest_function_plugin(id, address, function);
}
int psx_mod_register_instruction_plugin(const char* id, uint32_t address, uint32_t instruction,
                                        void (*function)(CPUState*, uint32_t)) {
    return id && mod_register_instruction_plugin(id, address, instruction, function);
}
// The callback's three numbers are, in order, the hook address, the instruction word and the
// effective address, as in ModMemoryFunction. They share one type, so the compiler will not notice
// a swap.
int psx_mod_register_memory_address_plugin(const char* id, uint32_t address, uint32_t instruction,
                                           uint32_t (*function)(const CPUState*, uint32_t, uint32_t, uint32_t)) {
    return id && mod_register_memory_address_plugin(id, address, instruction, function);
}

}  // extern "C"
