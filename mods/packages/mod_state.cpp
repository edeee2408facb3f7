// state.toml: the user's selections, quick-menu overrides and shared source
// bindings, read with the configuration reader's guards and written by hand.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <toml.hpp>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "runtime/config/game_config.h"

namespace fs = std::filesystem;

namespace Kelvane {

namespace {

struct StateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const char* message) { throw StateError(message); }

// Booleans, integers and strings become value texts; anything else fails.
void read_values(const toml::value& table, std::map<std::string, std::string>& out, const char* not_scalar) {
    for (const auto& [key, value] : table.as_table()) {
        if (value.is_boolean())
            out[key] = value.as_boolean() ? "true" : "false";
        else if (value.is_integer())
            out[key] = std::to_string(value.as_integer());
        else if (value.is_string())
            out[key] = value.as_string().str;
        else
            fail(not_scalar);
    }
}

const toml::value* member(const toml::value& table, const char* key) {
    const auto& t = table.as_table();
    const auto found = t.find(key);
    return found == t.end() ? nullptr : &found->second;
}

const char* bool_text(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string ModPackageManager::quote_toml(std::string_view text) {
    static const char k_hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            // TOML forbids raw control characters in a basic string.
            out += "\\u00";
            out += k_hex[c >> 4];
            out += k_hex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

bool ModPackageManager::load_state(std::string* error) {
    selections.clear();
    quick_mods.clear();
    sources.clear();
    const fs::path path = root / "state.toml";
    std::error_code ec;
    if (!fs::exists(path, ec)) return true;
    try {
        const toml::value doc = parse_config_toml(path);
        const toml::integer format = toml::find<toml::integer>(doc, "format_version");
        if (format != 1 && format != 2) fail("unsupported state format_version");

        if (const toml::value* q = member(doc, "quick_mods"))
            for (const auto& [key, value] : q->as_table())
                if (value.is_boolean()) quick_mods[key] = value.as_boolean();

        if (const toml::value* s = member(doc, "sources"))
            for (const auto& [key, value] : s->as_table()) {
                if (!valid_mod_id(key) || !value.is_string()) fail("invalid shared source binding");
                sources[key] = fs::path(value.as_string().str);
            }

        if (const toml::value* packages = member(doc, "package"))
            for (const toml::value& entry : packages->as_array()) {
                entry.as_table();
                const std::string id = toml::find<std::string>(entry, "id");
                if (!valid_mod_id(id)) fail("invalid state package id");
                ModSelection selection;
                const toml::value* enabled = member(entry, "enabled");
                selection.enabled = enabled && enabled->is_boolean() && enabled->as_boolean();
                const toml::value* version = member(entry, "version");
                if (version && version->is_string()) selection.version = version->as_string().str;
                if (const toml::value* values = member(entry, "values"))
                    read_values(*values, selection.values, "state option values must be scalar");
                selections[id] = std::move(selection);
            }

        if (format == 2)
            if (const toml::value* features = member(doc, "feature"))
                for (const toml::value& entry : features->as_array()) {
                    entry.as_table();
                    const std::string package_id = toml::find<std::string>(entry, "package_id");
                    const std::string id = toml::find<std::string>(entry, "id");
                    if (!valid_mod_id(package_id) || !valid_mod_id(id)) fail("invalid state feature identity");
                    ModFeatureSelection feature;
                    feature.enabled = toml::find<bool>(entry, "enabled");
                    feature.enabled_explicit = true;
                    if (const toml::value* values = member(entry, "values"))
                        read_values(*values, feature.values, "state feature option values must be scalar");
                    if (const toml::value* resources = member(entry, "resources"))
                        for (const auto& [key, value] : resources->as_table()) {
                            if (!valid_mod_id(key)) fail("invalid state feature resource id");
                            if (!value.is_string()) fail("state feature resource paths must be strings");
                            feature.resources[key] = value.as_string().str;
                        }
                    selections[package_id].features[id] = std::move(feature);
                }
    } catch (const std::exception& e) {
        if (error) *error = path.string() + ": " + e.what();
        return false;
    }
    return true;
}

bool ModPackageManager::save_state(std::string* error) const {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) {
        if (error) *error = "cannot create mods directory: " + ec.message();
        return false;
    }
    const fs::path tmp = root / "state.toml.tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) {
        if (error) *error = "cannot write " + tmp.string();
        return false;
    }

    std::string text = "format_version = 2\n";
    if (!quick_mods.empty()) {
        text += "\n[quick_mods]\n";
        for (const auto& [key, visible] : quick_mods) text += quote_toml(key) + " = " + bool_text(visible) + "\n";
    }
    if (!sources.empty()) {
        text += "\n[sources]\n";
        for (const auto& [id, path] : sources) text += quote_toml(id) + " = " + quote_toml(path.string()) + "\n";
    }
    for (const auto& [id, selection] : selections) {
        text += "\n[[package]]\nid = " + quote_toml(id) + "\n";
        if (!selection.version.empty()) text += "version = " + quote_toml(selection.version) + "\n";
        const ModPackage* package = find_selected(catalog, id, selection);
        if (package && package->features.size() == 1 && package->features[0].legacy) {
            text += std::string("enabled = ") + bool_text(selection.enabled) + "\n";
            if (!selection.values.empty()) {
                text += "[package.values]\n";
                for (const auto& [option, value] : selection.values)
                    text += quote_toml(option) + " = " + quote_toml(value) + "\n";
            }
        }
    }
    for (const auto& [id, selection] : selections) {
        const ModPackage* package = find_selected(catalog, id, selection);
        for (const auto& [feature_id, feature] : selection.features) {
            bool enabled = feature.enabled;
            if (!feature.enabled_explicit && package)
                if (const ModFeature* f = find_feature(package->features, feature_id)) enabled = f->default_enabled;
            text += "\n[[feature]]\npackage_id = " + quote_toml(id) + "\nid = " + quote_toml(feature_id) +
                    "\nenabled = " + bool_text(enabled) + "\n";
            if (!feature.values.empty()) {
                text += "[feature.values]\n";
                for (const auto& [option, value] : feature.values)
                    text += quote_toml(option) + " = " + quote_toml(value) + "\n";
            }
            if (!feature.resources.empty()) {
                text += "[feature.resources]\n";
                for (const auto& [resource, path] : feature.resources)
                    text += quote_toml(resource) + " = " + quote_toml(path) + "\n";
            }
        }
    }

    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    // The rename below must never publish a file whose bytes are not on disk.
    ok = ::fsync(::fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        if (error) *error = "cannot finish " + tmp.string();
        return false;
    }
    // One rename replaces the old file atomically; the old one is never
    // deleted first, so a failure here loses nothing.
    fs::rename(tmp, root / "state.toml", ec);
    if (ec) {
        if (error) *error = "cannot publish state: " + ec.message();
        return false;
    }
    const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace Kelvane
