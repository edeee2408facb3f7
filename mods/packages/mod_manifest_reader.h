// Shared pieces of the manifest reader: the four key kinds over the TOML reader and the
// reading context of one manifest. Every failure throws; read_manifest turns
// it into "<manifest path>: <reason>".
#pragma once
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "mods/packages/mod_package.h"
#include "runtime/config/toml_reader.h"

namespace Kelvane::manifest {

[[noreturn]] inline void fail(const std::string& reason) { throw std::runtime_error(reason); }

inline bool has(const TomlValue& table, const char* key) { return table.contains(key); }

// Must be present with the type; the library's text otherwise.
template <class T>
T required(const TomlValue& table, const char* key) {
    return toml_find<T>(table, key);
}

// Absent: the default; present: must have the type.
template <class T>
T optional(const TomlValue& table, const char* key, T fallback) {
    return table.contains(key) ? toml_find<T>(table, key) : std::move(fallback);
}

// Absent or of another type: the default.
template <class T>
T lenient(const TomlValue& table, const char* key, T fallback) {
    if (!table.contains(key)) return fallback;
    const TomlValue v = toml_find(table, key);
    if constexpr (std::is_same_v<T, std::string>) {
        if (v.is_string()) return v.as_string();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (v.is_boolean()) return v.as_boolean();
    } else {
        static_assert(std::is_same_v<T, int64_t>);
        if (v.is_integer()) return v.as_integer();
    }
    return fallback;
}

// The entries of an array of tables; empty when the key is absent. A value
// that is no array, or an entry that is no table, fails with the library's text.
inline std::vector<TomlValue> tables(const TomlValue& table, const char* key) {
    std::vector<TomlValue> out;
    if (!table.contains(key)) return out;
    for (const TomlValue& entry : toml_find(table, key).as_array()) {
        (void)entry.as_table();
        out.push_back(entry);
    }
    return out;
}

// Tables that admit only the keys they define: the first other key fails.
inline void only_keys(const TomlValue& table, std::initializer_list<const char*> allowed, const std::string& message) {
    for (const auto& [key, value] : table.as_table()) {
        bool known = false;
        for (const char* a : allowed) known = known || key == a;
        if (!known) fail(message + toml_printable(key));
    }
}

struct Reader {
    const TomlValue& root;
    ModPackage& package;
    bool declares_features = false;  // a `feature` key, even an empty array

    int32_t version() const { return package.format_version; }
    void gate(int32_t minimum, const char* message) const {
        if (package.format_version < minimum) fail(message);
    }
    // The owning feature of an option, resource or patch entry.
    std::string entry_feature(const TomlValue& entry) const {
        return declares_features ? required<std::string>(entry, "feature") : std::string("legacy");
    }
};

// Condition keys of one table, checked against the options of `feature`.
ModConditionMap read_conditions(const TomlValue& table, const std::vector<ModOption>& options,
                                const std::string& feature, const std::string& table_name);
// The option of `feature` named `id` when it is an integer option.
const ModOption* integer_option(const ModPackage& package, const std::string& feature, const std::string& id);

void read_features(Reader& r);
void read_options(Reader& r);
void read_constraints(Reader& r);
void read_requirements(Reader& r);
void read_patches(Reader& r);
void read_resources(Reader& r);
void read_overlays(Reader& r);
void read_plugins(Reader& r);
void read_derived_discs(Reader& r);
void apply_host_only_rule(Reader& r);

}  // namespace Kelvane::manifest
