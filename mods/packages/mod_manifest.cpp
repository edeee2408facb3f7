// manifest.toml: the entry point, the package's identity keys, its targets,
// dependencies and conflicts, and the order in which the tables are read.
#include <fmt/format.h>

#include <exception>
#include <span>
#include <system_error>

#include "mods/packages/mod_manifest_reader.h"
#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "runtime/config/toml_guard.h"
#include "runtime/config/toml_reader.h"

namespace fs = std::filesystem;

namespace Kelvane {

namespace {

using namespace manifest;

// Both ends are inclusive. Single keys ask for more through r.gate or by comparing the format
// themselves, as read_prepare does.
constexpr int64_t k_min_format_version = 1;
// Gates elsewhere go up to this number, so a key gated above it could not be used until this limit
// is raised as well.
constexpr int64_t k_max_format_version = 11;

// The same guards as every configuration file, worded as a reason: the
// entry point puts the manifest path in front.
TomlDoc parse_manifest(const fs::path& path) {
    std::error_code ec;
    // The size is looked up first so that an oversized file is turned away without being loaded. A
    // missing file or a failed size query falls through to read_file, which supplies the reason.
    if (fs::is_regular_file(path, ec)) {
        const uintmax_t size = fs::file_size(path, ec);
        if (!ec && size > static_cast<uintmax_t>(k_max_config_toml_bytes))
            fail(fmt::format("file is larger than {} bytes", k_max_config_toml_bytes));
    }
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!read_file(path, bytes, &reason)) fail(reason);
    std::string text(bytes.begin(), bytes.end());
    bytes = {};
    // An empty guard string means the text is accepted. The test runs on the raw text, before the
    // parser sees it.
    if (std::string guard = toml_text_guard(text); !guard.empty()) fail(guard);
    return toml_parse_text(std::move(text), path.string());
}

// Collects the top-level keys mostly as written; check_identity judges id, version, name, resolver
// and save mode afterwards. Links and the channel are judged here, as they are turned into their
// final form.
void read_identity(Reader& r, int64_t& format_version) {
    const TomlValue root = r.root;
    ModPackage& p = r.package;
    // The caller gets the full 64-bit number. Narrowed to 32 bits, 4294967297 would turn into 1
    // and pass for a supported format; here the field becomes 0 and check_identity refuses the
    // original value.
    format_version = required<int64_t>(root, "format_version");
    // Kept in range for the field; the range itself is judged on the whole value.
    p.format_version = format_version >= k_min_format_version && format_version <= k_max_format_version
                           ? static_cast<int32_t>(format_version)
                           : 0;
    p.id = required<std::string>(root, "id");
    p.version = required<std::string>(root, "version");
    p.name = required<std::string>(root, "name");
    p.author = optional<std::string>(root, "author", "");
    for (const TomlValue& entry : tables(root, "author_link")) {
        ModAuthorLink link;
        link.name = required<std::string>(entry, "name");
        link.url = required<std::string>(entry, "url");
        bool repeated = false;
        // Compares with the links accepted so far. The match is exact, so names that differ in
        // case count as different.
        for (const ModAuthorLink& earlier : p.author_links) repeated = repeated || earlier.name == link.name;
        if (link.name.empty() || repeated) fail("empty or duplicate author link name");
        if (!valid_web_url(link.url)) fail("author link URL must use http or https");
        p.author_links.push_back(std::move(link));
    }
    p.description = optional<std::string>(root, "description", "");
    p.license = optional<std::string>(root, "license", "");
    p.source_name = optional<std::string>(root, "source_name", "");
    p.source_url = optional<std::string>(root, "source_url", "");
    if (!p.source_url.empty() && !valid_web_url(p.source_url)) fail("source URL must use http or https");
    // A URL without a name gets a fixed label. A name without a URL is kept as it is.
    if (p.source_name.empty() && !p.source_url.empty()) p.source_name = "Project page";
    // The defaults for this key and the next are values that check_identity accepts, so a manifest
    // may leave both out.
    p.resolver = optional<std::string>(root, "resolver", "declarative");
    p.save_compatibility = optional<std::string>(root, "save_compatibility", "shared");
    const std::string channel = optional<std::string>(root, "channel", "stable");
    if (!mod_channel_from_name(channel, p.channel)) fail("channel must be stable, experimental or developer");
}

// The format is judged first, so an unsupported one is reported ahead of a bad id or version. This
// has to run before the table readers, whose gates rely on a format within range.
void check_identity(const ModPackage& p, int64_t format_version) {
    if (format_version < k_min_format_version || format_version > k_max_format_version)
        fail("unsupported format_version");
    if (!valid_mod_id(p.id)) fail("invalid package id");
    if (!parse_mod_version(p.version).valid) fail("invalid semantic version");
    if (p.name.empty()) fail("package name is empty");
    if (p.resolver != "declarative" && !p.resolver.starts_with("builtin:"))
        fail("resolver must be declarative or builtin:<id>");
    if (p.save_compatibility != "shared" && p.save_compatibility != "isolated")
        fail("save_compatibility must be shared or isolated");
}

// An absent key leaves prepare empty and is fine in any supported format. With a value, format 8
// is refused and 9 passes. It is read ahead of the resources because read_resources turns down
// input-only entries while prepare is empty.
void read_prepare(Reader& r) {
    ModPackage& p = r.package;
    p.prepare = lenient<std::string>(r.root, "prepare", "");
    if (p.prepare.empty()) return;
    if (p.prepare.size() > k_mod_id_max_bytes || p.format_version < 9 || !valid_mod_id(p.prepare))
        fail("media preparation requires format_version 9 and a valid provider id");
}

// The hashes are optional and taken as written at this point. A package with disc overlays is held
// to more: read_overlays then wants a valid disc_sha256 on each target.
void read_targets(Reader& r) {
    for (const TomlValue& entry : tables(r.root, "target")) {
        ModTarget t;
        t.game_id = required<std::string>(entry, "game_id");
        t.exe_sha256 = optional<std::string>(entry, "exe_sha256", "");
        t.disc_sha256 = optional<std::string>(entry, "disc_sha256", "");
        if (t.game_id.empty()) fail("target game_id is empty");
        r.package.targets.push_back(std::move(t));
    }
    if (r.package.targets.empty()) fail("package has no [[target]] entries");
}

// Without a version the requirement is "*". The id is checked for form and not looked up, so a
// manifest can be read before its dependencies are installed.
void read_dependencies(Reader& r) {
    for (const TomlValue& entry : tables(r.root, "dependency")) {
        ModRequirement d;
        d.id = required<std::string>(entry, "id");
        d.version = optional<std::string>(entry, "version", "*");
        if (!valid_mod_id(d.id)) fail("invalid dependency id");
        r.package.dependencies.push_back(std::move(d));
    }
}

// An absent list reads as empty. One invalid id rejects the whole manifest.
void read_conflicts(Reader& r) {
    r.package.conflicts = optional<std::vector<std::string>>(r.root, "conflicts", {});
    for (const std::string& id : r.package.conflicts)
        if (!valid_mod_id(id)) fail("invalid conflict id");
}

// A key the reader never asked for is a misspelling, a key of a newer format
// or one this entry does not use. In a table that can carry conditions an
// unknown one may be a condition that was meant, so the entry cannot be taken
// without it; any other is named.
void check_unread_keys(const TomlDoc& root, const fs::path& manifest_path, std::vector<std::string>* notes) {
    // These lists hold keys that may stay unread in a correct entry. Overlay "size", for example,
    // is read for resource payloads; next to "file" it stays unread and yields a note, while a
    // misspelt "ordr" fails the manifest. A key that a reader asks for in just some cases must be
    // listed here, or its other uses are refused.
    static const char* const k_patch[] = {
        "feature", "target", "address", "offset",     "expected", "replace",     "replace_from",
        "fields",  "order",  "when",    "when_option", "when_value", "when_integer"};
    static const char* const k_overlay[] = {
        "feature", "target",          "offset", "file", "sha256",     "expected_sha256", "resource", "resource_offset",
        "size",    "when_feature",    "order",  "when", "when_option", "when_value"};
    static const char* const k_plugin[] = {"feature", "id", "netplay", "when", "when_option", "when_value"};
    static const char* const k_derived_disc[] = {"feature", "kind",        "patch",       "patch_sha256", "output_size",
                                                 "output_sha256", "when", "when_option", "when_value"};
    // The requirement table has no list because read_requirements already checks its keys through
    // only_keys; anything still unread there is refused.
    static const struct {
        const char* table;
        std::span<const char* const> keys;
    } k_conditional[] = {
        {"patch", k_patch}, {"overlay", k_overlay}, {"plugin", k_plugin}, {"derived_disc", k_derived_disc},
        {"requirement", {}},
    };
    for (const TomlUnreadKey& k : toml_unread_keys(root)) {
        // Cutting at the first dot makes "overlay.when_feature" count as "overlay", so an unknown
        // key inside a nested table is refused as well. The match further down compares the full
        // table name, so a nested key called "order" does not pass for the overlay's own.
        const std::string table = k.table.substr(0, k.table.find('.'));
        const std::string key = toml_printable(k.key);
        bool known = false;
        for (const auto& c : k_conditional) {
            if (table != c.table) continue;
            for (const char* name : c.keys) known = known || (k.table == c.table && k.key == name);
            if (!known) fail(k.table + " has unknown field: " + key + " (line " + std::to_string(k.line) + ")");
        }
        const std::string where = manifest_path.string() + " line " + std::to_string(k.line) + ": ";
        const std::string path = (k.table.empty() ? "" : toml_printable(k.table) + ".") + key;
        // Without a list to write to, an ignored key goes unreported, but the refusals above still
        // apply.
        if (notes)
            notes->push_back(where + (known ? "key \"" + path + "\" is not used by its entry, ignored"
                                            : "unknown key \"" + path + "\" is ignored"));
    }
}

// The order of the readers is a dependency order. Features come before options, which name their
// owner, and options before the entries whose conditions refer to them. Resources come before the
// overlays that slice them, and the host-only rule needs patches, overlays, plugins, resources and
// requirements complete.
void read(const fs::path& manifest_path, ModPackage& out, std::vector<std::string>* notes) {
    out = ModPackage{};
    const TomlDoc root = parse_manifest(manifest_path);
    // Tracking starts before the first key is read and is evaluated in the last step. A reader
    // moved outside that span would have its keys reported as unknown.
    toml_track_reads(root);
    // A document whose top level is no table has no keys to read.
    (void)root.as_table();
    // The mere presence of "feature" decides between a package with declared features and one that
    // gets a single implicit feature.
    Reader r{root, out, root.contains("feature")};
    int64_t format_version = 0;
    read_identity(r, format_version);
    // Set early because overlay and derived disc files are resolved against this folder while
    // their entries are read.
    out.directory = manifest_path.parent_path();
    check_identity(out, format_version);
    read_prepare(r);
    read_targets(r);
    read_dependencies(r);
    read_conflicts(r);
    read_features(r);
    read_options(r);
    read_resources(r);
    read_constraints(r);
    read_requirements(r);
    read_patches(r);
    read_overlays(r);
    read_plugins(r);
    read_derived_discs(r);
    apply_host_only_rule(r);
    check_unread_keys(root, manifest_path, notes);
}

}  // namespace

bool ModPackageManager::read_manifest(const fs::path& manifest_path, ModPackage& out, std::string* error,
                                      std::vector<std::string>* notes) {
    // The readers report problems by throwing, and here that becomes false plus a message. On
    // failure out may be partly filled and must not be used.
    try {
        // Notes are gathered apart and appended on success, so a rejected manifest adds none and
        // the notes the caller already holds are kept.
        std::vector<std::string> found;
        read(manifest_path, out, &found);
        if (notes) notes->insert(notes->end(), found.begin(), found.end());
        return true;
    } catch (const std::exception& e) {
        // Reasons quote the manifest's own text: keys, values, a line.
        if (error) *error = manifest_path.string() + ": " + toml_printable(e.what(), true);
        return false;
    }
}

}  // namespace Kelvane
