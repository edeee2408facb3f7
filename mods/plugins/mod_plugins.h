// The plug-in registry: native plug-ins compiled into the program put their
// callbacks and guest-code hooks here under their manifest id, from static
// initialisers; the media-preparer and built-in-resolver registries; and the
// audit of registered ids against installed manifests.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mods/plan/mod_resolution.h"
#include "runtime/include/cpu_state.h"

namespace Kelvane {

using ModPluginCallback = void (*)();
using ModPcmCallback = void (*)(int16_t* samples, uint32_t frames);
using ModEntryFunction = void (*)(CPUState* cpu, uint32_t address);
using ModFilterFunction = int (*)(CPUState* cpu, uint32_t address);
using ModMemoryFunction = uint32_t (*)(const CPUState* cpu, uint32_t address, uint32_t instruction,
                                       uint32_t effective_address);

struct ModFunctionEntryHook {
    uint32_t address = 0;  // as given for entry and filter hooks; physical for guest functions
    ModEntryFunction entry = nullptr;
    ModFilterFunction filter = nullptr;
};

struct ModInstructionHook {
    uint32_t address = 0;  // physical
    uint32_t instruction = 0;
    ModEntryFunction on_instruction = nullptr;
    ModMemoryFunction on_memory = nullptr;
};

struct RegisteredPlugin {
    ModPluginCallback savestate = nullptr;
    ModPluginCallback activation = nullptr;
    ModPluginCallback session_reset = nullptr;
    ModPluginCallback vblank = nullptr;
    ModPcmCallback pcm = nullptr;
    std::vector<ModFunctionEntryHook> entry_hooks;
    std::vector<ModFunctionEntryHook> guest_functions;
    std::vector<ModInstructionHook> instruction_hooks;
    bool override_marker = false;
};

// What media preparers and built-in resolvers receive; their users fill them.
struct ModPrepareContext;
struct ModBuiltinResolverContext;
using ModMediaPreparerFunction = std::function<bool(const ModPrepareContext& context,
                                                    std::map<std::string, std::filesystem::path>& outputs,
                                                    std::string& error)>;
struct MediaPreparer {
    ModMediaPreparerFunction prepare;  // the one resource preparation calls
    ModMediaPreparerFunction second;   // stored only
};
using ModBuiltinResolverFunction =
    std::function<bool(const ModPackage& package, const ModSelection& selection,
                       const ModBuiltinResolverContext& context, std::vector<ModResolution::Write>& writes,
                       std::vector<std::string>& errors)>;

// Each takes the id first; false means rejected with nothing changed. The
// first registration of a callback kind for an id wins.
bool mod_register_activation_plugin(const std::string& id, ModPluginCallback function);
bool mod_register_session_reset_plugin(const std::string& id, ModPluginCallback function);
bool mod_register_vblank_plugin(const std::string& id, ModPluginCallback function);
bool mod_register_pcm_plugin(const std::string& id, ModPcmCallback function);
bool mod_register_savestate_plugin(const std::string& id, ModPluginCallback function);
bool mod_register_function_entry_plugin(const std::string& id, uint32_t address, ModEntryFunction function);
bool mod_register_function_filter_plugin(const std::string& id, uint32_t address, ModFilterFunction function);
// Physical 0x0F000000-0x0FFFFFFF only, one id per physical address.
bool mod_register_guest_function_plugin(const std::string& id, uint32_t address, ModEntryFunction function);
// Below physical 0x800000 (main RAM).
bool mod_register_instruction_plugin(const std::string& id, uint32_t address, uint32_t instruction,
                                     ModEntryFunction function);
// Loads and stores only.
bool mod_register_memory_address_plugin(const std::string& id, uint32_t address, uint32_t instruction,
                                        ModMemoryFunction function);
// True only the first time for an id.
bool mod_register_function_override_marker(const std::string& id);

void mod_invoke_activation_plugin(const std::string& id);
void mod_invoke_vblank_plugin(const std::string& id);
void mod_invoke_savestate_plugin(const std::string& id);
ModPcmCallback mod_pcm_callback(const std::string& id);
std::vector<ModFunctionEntryHook> mod_function_entry_hooks(const std::string& id);
std::vector<ModFunctionEntryHook> mod_guest_functions(const std::string& id);
std::vector<ModInstructionHook> mod_instruction_hooks(const std::string& id);
// Every session_reset callback, in id order.
void mod_reset_plugin_sessions();
// An override marker alone counts.
bool mod_plugin_registered(const std::string& id);
// Ids with a callback or a hook, in id order; a marker alone is not listed.
std::vector<std::string> mod_registered_plugin_ids();
void mod_clear_plugins_for_tests();
void mod_clear_builtin_resolvers_for_tests();
// Test only: the three registries as they stand, and putting them back, so a
// case that registers ids of its own leaves the process as it found it.
struct ModRegistriesForTests {
    std::map<std::string, RegisteredPlugin> plugins;
    std::map<std::string, MediaPreparer> preparers;
    std::map<std::string, ModBuiltinResolverFunction> resolvers;
};
ModRegistriesForTests mod_registries_for_tests();
void mod_restore_registries_for_tests(const ModRegistriesForTests& saved);

bool mod_register_media_preparer(const std::string& id, ModMediaPreparerFunction first,
                                 ModMediaPreparerFunction second);
const MediaPreparer* mod_media_preparer(const std::string& id);
bool mod_register_builtin_resolver(const std::string& id, ModBuiltinResolverFunction function);
const ModBuiltinResolverFunction* mod_builtin_resolver(const std::string& id);

struct ModPluginAudit {
    std::vector<std::string> undeclared;  // registered, declared by no manifest read
    std::vector<std::string> declared;
    std::vector<std::string> unavailable;  // declared, registered by nothing
    std::vector<std::string> errors;
    uint64_t manifests = 0;
};
// Walks each root (links to folders not followed) for manifest.toml files.
ModPluginAudit mod_audit_registered_plugins(const std::vector<std::filesystem::path>& roots);
// The start-up mode "--audit-mod-plugins": prints the report to standard
// output; 0 on a pass, 1 otherwise.
int mod_run_plugin_audit(const std::vector<std::filesystem::path>& roots);

}  // namespace Kelvane

extern "C" {
int psx_mod_register_activation_plugin(const char* id, void (*function)(void));
int psx_mod_register_session_reset_plugin(const char* id, void (*function)(void));
int psx_mod_register_vblank_plugin(const char* id, void (*function)(void));
int psx_mod_register_pcm_plugin(const char* id, void (*function)(int16_t* samples, uint32_t frames));
int psx_mod_register_savestate_plugin(const char* id, void (*function)(void));
int psx_mod_register_function_entry_plugin(const char* id, uint32_t address,
                                           void (*function)(CPUState* cpu, uint32_t address));
int psx_mod_register_function_filter_plugin(const char* id, uint32_t address,
                                            int (*function)(CPUState* cpu, uint32_t address));
int psx_mod_register_guest_function_plugin(const char* id, uint32_t address,
                                           void (*function)(CPUState* cpu, uint32_t address));
int psx_mod_register_instruction_plugin(const char* id, uint32_t address, uint32_t instruction,
                                        void (*function)(CPUState* cpu, uint32_t address));
int psx_mod_register_memory_address_plugin(const char* id, uint32_t address, uint32_t instruction,
                                           uint32_t (*function)(const CPUState* cpu, uint32_t address,
                                                                uint32_t instruction, uint32_t effective_address));
}
