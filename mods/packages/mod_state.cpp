// state.toml: the user's selections, quick-menu overrides and shared source
// bindings, read with the configuration reader's guards, written by hand and
// replaced atomically.
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "runtime/config/game_config.h"
#include "runtime/config/toml_reader.h"
#include "runtime/host/file_write.h"

namespace fs = std::filesystem;

namespace Kelvane {

namespace {

// Turns the manager's selections, quick_mods and sources maps into TOML text and back. Loading
// empties the three maps, then fills them section by section, packages before features; a rule
// broken on the way is thrown as an exception, which load_state catches and turns into its false
// result and error text. Saving composes the whole text in memory, consults the catalog to decide
// which package-level keys and feature defaults to write, and touches the disk only when the text
// differs from what is there. Keys and values taken from the maps pass through quote_toml, so
// arbitrary bytes in them cannot break the syntax.
struct StateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Must be reached only from inside load_state's try block, whose handler puts the path in front of
// this message.
[[noreturn]] void fail(const char* message) { throw StateError(message); }

// Booleans, integers and strings become value texts; anything else fails.
void read_values(const TomlValue& table, std::map<std::string, std::string>& out, const char* not_scalar) {
    for (const auto& [key, value] : table.as_table()) {
        if (value.is_boolean())
            out[key] = value.as_boolean() ? "true" : "false";
        else if (value.is_integer())
            out[key] = std::to_string(value.as_integer());
        else if (value.is_string())
            out[key] = value.as_string();
        else
            fail(not_scalar);
    }
}

// An absent key comes back as a value that tests false, which is what the callers' if conditions
// rely on.
TomlValue member(const TomlValue& table, const char* key) { return table.find(key); }

const char* bool_text(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string ModPackageManager::quote_toml(std::string_view text) {
    static const char k_hex[] = "0123456789ABCDEF";
    std::string out;
    // The two extra bytes are the surrounding quotes; only escapes make the string grow past this.
    out.reserve(text.size() + 2);
    out += '"';
    for (const char ch : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, pass the
        // test for values below 0x20 and be escaped, which would mangle UTF-8 text.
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
    // Cleared before the file is looked at, so a missing state.toml is a successful load of empty
    // state rather than a leftover of the previous root.
    selections.clear();
    quick_mods.clear();
    sources.clear();
    const fs::path path = root / "state.toml";
    std::error_code ec;
    if (!fs::exists(path, ec)) return true;
    try {
        const TomlDoc doc = parse_config_toml(path);
        const int64_t format = toml_find<int64_t>(doc, "format_version");
        // Format 1 is still read, but its feature list is ignored further down; save_state writes
        // format 2.
        if (format != 1 && format != 2) fail("unsupported state format_version");

        // An entry that is not a boolean is skipped here, while a bad entry under sources fails
        // the whole load.
        if (const TomlValue q = member(doc, "quick_mods"))
            for (const auto& [key, value] : q.as_table())
                if (value.is_boolean()) quick_mods[key] = value.as_boolean();

        if (const TomlValue s = member(doc, "sources"))
            for (const auto& [key, value] : s.as_table()) {
                if (!valid_mod_id(key) || !value.is_string()) fail("invalid shared source binding");
                sources[key] = fs::path(value.as_string());
            }

        if (const TomlValue packages = member(doc, "package"))
            for (const TomlValue& entry : packages.as_array()) {
                entry.as_table();
                const std::string id = toml_find<std::string>(entry, "id");
                if (!valid_mod_id(id)) fail("invalid state package id");
                ModSelection selection;
                const TomlValue enabled = member(entry, "enabled");
                // A missing or non-boolean switch reads as off. That is the normal case, because
                // save_state leaves the key out for catalogued packages that are not legacy.
                selection.enabled = enabled && enabled.is_boolean() && enabled.as_boolean();
                const TomlValue version = member(entry, "version");
                if (version && version.is_string()) selection.version = version.as_string();
                if (const TomlValue values = member(entry, "values"))
                    read_values(values, selection.values, "state option values must be scalar");
                // Replaces the whole selection, so of two entries with the same id the last one
                // wins. It would also wipe features already stored, which is why the feature list
                // is read after this loop.
                selections[id] = std::move(selection);
            }

        if (format == 2)
            if (const TomlValue features = member(doc, "feature"))
                for (const TomlValue& entry : features.as_array()) {
                    entry.as_table();
                    const std::string package_id = toml_find<std::string>(entry, "package_id");
                    const std::string id = toml_find<std::string>(entry, "id");
                    if (!valid_mod_id(package_id) || !valid_mod_id(id)) fail("invalid state feature identity");
                    ModFeatureSelection feature;
                    feature.enabled = toml_find<bool>(entry, "enabled");
                    // What the file says counts as the user's choice, so a later save writes this
                    // switch back instead of the manifest's default.
                    feature.enabled_explicit = true;
                    if (const TomlValue values = member(entry, "values"))
                        read_values(values, feature.values, "state feature option values must be scalar");
                    if (const TomlValue resources = member(entry, "resources"))
                        for (const auto& [key, value] : resources.as_table()) {
                            if (!valid_mod_id(key)) fail("invalid state feature resource id");
                            if (!value.is_string()) fail("state feature resource paths must be strings");
                            feature.resources[key] = value.as_string();
                        }
                    // Creates the package's selection when no package entry named it; that
                    // selection is then switched off and names no version.
                    selections[package_id].features[id] = std::move(feature);
                }
    } catch (const std::exception& e) {
        if (error) *error = path.string() + ": " + e.what();
        return false;
    }
    return true;
}

bool ModPackageManager::save_state(std::string* error) const {
    std::string text = "format_version = 2\n";
    if (!quick_mods.empty()) {
        text += "\n[quick_mods]\n";
        for (const auto& [key, visible] : quick_mods) text += quote_toml(key) + " = " + bool_text(visible) + "\n";
    }
    if (!sources.empty()) {
        text += "\n[sources]\n";
        for (const auto& [id, path] : sources) text += quote_toml(id) + " = " + quote_toml(path.string()) + "\n";
    }
    // Packages are written in one pass and features in a second, each feature naming its package
    // through package_id.
    for (const auto& [id, selection] : selections) {
        text += "\n[[package]]\nid = " + quote_toml(id) + "\n";
        if (!selection.version.empty()) text += "version = " + quote_toml(selection.version) + "\n";
        const ModPackage* package = find_selected(catalog, id, selection);
        // A legacy package has exactly one feature and that feature is marked legacy; its switch
        // and values are kept at package level.
        const bool legacy = package && package->features.size() == 1 && package->features[0].legacy;
        // A package the catalog lacks now (its folder renamed, a failed scan)
        // keeps its switch and values: one launch without it loses nothing.
        const bool absent = !package && (selection.enabled || !selection.values.empty());
        if (legacy || absent) {
            // Must come before [package.values]: in TOML a key belongs to the latest header, so
            // written later it would become an option value.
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
            // A feature the user never switched is saved with the default of the selected version.
            // If the package or the feature is not in the catalog, the stored flag is written
            // instead.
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

    // A file that already says this is left alone, and so is a missing one
    // when there is nothing to say: every launch saves, and a launch that
    // changed nothing must neither need a writable folder nor race another
    // process over the file.
    const fs::path path = root / "state.toml";
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    // Testing ec keeps a failed existence check from passing for a missing file; in that case the
    // save goes on and tries to write.
    if (!exists && !ec && quick_mods.empty() && sources.empty() && selections.empty()) return true;
    // Comparing sizes first avoids reading a file that cannot match. The read is binary so that
    // line ending translation cannot disturb the byte comparison.
    if (exists && fs::is_regular_file(path, ec) && fs::file_size(path, ec) == text.size() && !ec) {
        std::ifstream in(path, std::ios::binary);
        std::string old(text.size(), '\0');
        if (in.read(old.data(), std::streamsize(old.size())) && old == text) return true;
    }
    // The return value is false for a folder that already exists, so only ec tells a failure.
    fs::create_directories(root, ec);
    if (ec) {
        if (error) *error = "cannot create mods directory: " + ec.message();
        return false;
    }
    std::string why;
    if (!psx::atomic_write_file(path, text.data(), text.size(), &why)) {
        if (error) *error = "cannot save " + path.string() + ": " + why;
        return false;
    }
    return true;
}

}  // namespace Kelvane
