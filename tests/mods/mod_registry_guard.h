// The plug-in registries and the function-override declarations live for the
// process; a case that registers into them holds one of these, which puts back
// what was there when it was made.
#pragma once
#include <vector>

#include "mods/plugins/func_override.h"
#include "mods/plugins/mod_plugins.h"

namespace kelvane_test {

class ModRegistryGuard {
public:
    ModRegistryGuard()
        : registries_(Kelvane::mod_registries_for_tests()), overrides_(Kelvane::function_override_plugins()) {}
    ~ModRegistryGuard() {
        Kelvane::mod_restore_registries_for_tests(registries_);
        Kelvane::function_override_plugins() = overrides_;
    }
    ModRegistryGuard(const ModRegistryGuard&) = delete;
    ModRegistryGuard& operator=(const ModRegistryGuard&) = delete;

private:
    Kelvane::ModRegistriesForTests registries_;
    std::vector<Kelvane::FunctionOverridePlugin> overrides_;
};

}  // namespace kelvane_test
