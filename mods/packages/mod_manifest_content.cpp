// manifest.toml: resources, disc overlays, plug-ins, derived discs, and the
// rule that keeps a host-only plug-in's feature free of anything else.
#include <limits>
#include <system_error>

#include "mods/packages/mod_manifest_reader.h"
#include "mods/packages/mod_values.h"
#include "runtime/cdrom/hash.h"

namespace fs = std::filesystem;

namespace Kelvane::manifest {

namespace {

// Equals 512 * 1024 * 1024 and is itself an allowed size.
constexpr int64_t k_max_verified_bytes = 536870912;

// Exact, case-sensitive comparison: "File" does not match "file".
bool is_one_of(const std::string& s, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (s == n) return true;
    return false;
}

// Expects res.format to be set already, as the format decides whether a size and hash make sense:
// a "folder" with a size is refused here. Both keys are required, so giving one of them is not
// enough.
void read_verified_media(Reader& r, const TomlValue& entry, ModResource& res) {
    r.gate(8, "verified media requires format_version 8");
    const int64_t size = required<int64_t>(entry, "size");
    res.sha256 = required<std::string>(entry, "sha256");
    if (size < 1 || size > k_max_verified_bytes || !valid_lowercase_sha256(res.sha256) ||
        !is_one_of(res.format, {"file", "psx-disc", "n64-rom"}))
        fail("invalid verified media identity or format");
    res.size = size;
}

// The resource must belong to the overlay's own feature and carry a verified size and hash. That
// lets the slice be checked against the declared size without opening the file, which is why
// resources have to be read first.
void read_resource_payload(Reader& r, const TomlValue& entry, ModOverlay& o) {
    r.gate(10, "resource overlays require format_version 10");
    o.resource = required<std::string>(entry, "resource");
    const ModResource* res = find_resource(r.package.resources, o.feature, o.resource);
    if (!res || res->input_only || res->format != "file" || res->size == 0 || !valid_lowercase_sha256(res->sha256))
        fail("overlay requires a verified same-feature file resource");
    o.resource_offset = lenient<int64_t>(entry, "resource_offset", 0);
    o.size = required<int64_t>(entry, "size");
    // Subtracting keeps the test free of overflow, which offset + size could run into. It relies
    // on the offset having been compared with the resource size just before, so the difference is
    // not negative. For a resource of 1000 bytes and offset 900, a size of 100 passes and 101
    // fails.
    if (o.resource_offset < 0 || o.size <= 0 || o.resource_offset > res->size || o.size > res->size - o.resource_offset)
        fail("overlay resource slice is out of bounds");
}

// The payload is hashed in full at every read; only its length is kept.
void check_file_payload(ModOverlay& o) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!read_file(o.file, bytes, &reason)) fail(reason);
    // Refusing an empty payload also keeps the overlay size above zero, as the resource branch
    // does with its own test.
    if (bytes.empty()) fail("overlay payload is empty");
    uint8_t digest[32];
    psx_sha256_compute(bytes.data(), bytes.size(), digest);
    // The hashes are compared as text, so o.sha256 must have passed the lowercase check in
    // read_overlays before this runs.
    if (sha256_hex(digest) != o.sha256) fail("overlay payload checksum failed");
    o.size = static_cast<int64_t>(bytes.size());
}

// Ties an overlay to the state of a feature that may belong to another package. The ids are
// checked for form and not looked up, since that package need not be known while this manifest is
// read. All three keys are required, so "enabled" states plainly whether the feature has to be on
// or off.
void read_when_feature(Reader& r, const TomlValue& entry, ModOverlay& o) {
    r.gate(4, "overlay when_feature requires format_version 4");
    const TomlValue t = toml_find(entry, "when_feature");
    only_keys(t, {"package", "feature", "enabled"}, "overlay when_feature has unknown field: ");
    o.has_when_feature = true;
    o.when_package = required<std::string>(t, "package");
    o.when_feature = required<std::string>(t, "feature");
    o.when_enabled = required<bool>(t, "enabled");
    if (!valid_mod_id(o.when_package) || !valid_mod_id(o.when_feature))
        fail("overlay when_feature references an invalid id");
}

}  // namespace

void read_resources(Reader& r) {
    // Leaving before the gate keeps manifests of older formats valid as long as they have no such
    // table.
    if (!has(r.root, "resource")) return;
    r.gate(5, "resources require format_version 5");
    ModPackage& p = r.package;
    for (const TomlValue& entry : tables(r.root, "resource")) {
        ModResource res;
        res.feature = r.entry_feature(entry);
        res.id = required<std::string>(entry, "id");
        res.label = required<std::string>(entry, "label");
        res.description = lenient<std::string>(entry, "description", "");
        res.file_patterns = lenient<std::string>(entry, "file_patterns", "");
        res.file_description = lenient<std::string>(entry, "file_description", "");
        res.texture_game_id = lenient<std::string>(entry, "texture_game_id", "");
        res.format = lenient<std::string>(entry, "format", "file");
        res.required = lenient<bool>(entry, "required", false);
        // Any one of these signs makes the entry verified, and read_verified_media then insists on
        // both size and sha256. An entry with a size alone is therefore refused instead of being
        // taken as unverified.
        const bool verified = has(entry, "size") || has(entry, "sha256") || res.format == "psx-disc" ||
                              res.format == "n64-rom";
        if (verified) read_verified_media(r, entry, res);
        res.shared_source = lenient<std::string>(entry, "shared_source", "");
        res.input_only = lenient<bool>(entry, "input_only", false);
        res.hidden = lenient<bool>(entry, "hidden", false);
        res.default_path = lenient<std::string>(entry, "default", "");
        // A default has to be a path inside the package, and it is limited to plain entries.
        // Verified media, source inputs and shared sources cannot have one, so a "psx-disc" entry
        // with a default fails through the verified test.
        if (!res.default_path.empty() &&
            (!safe_archive_name(res.default_path) || verified || res.input_only || !res.shared_source.empty() ||
             !is_one_of(res.format, {"file", "directory", "folder"})))
            fail("resource default must be a safe package-relative file or folder");
        if (res.input_only || res.hidden || !res.shared_source.empty())
            r.gate(9, "source bindings require format_version 9");
        // The rules build on each other: a shared source needs input_only, input_only needs a
        // preparer, and read_prepare accepts a preparer from format 9 on.
        if (!res.shared_source.empty() &&
            (!res.input_only || res.shared_source.size() > k_mod_id_max_bytes || !valid_mod_id(res.shared_source)))
            fail("shared_source requires an input resource and valid id");
        if (res.input_only && p.prepare.empty()) fail("source inputs require a trusted preparer");
        if (!find_feature(p.features, res.feature)) fail("resource references unknown feature");
        // Resource ids are unique within a feature, so two features may each have one called
        // "disc". The search covers the entries already stored, which makes the later of two
        // duplicates the one that fails.
        if (!valid_mod_id(res.id) || find_resource(p.resources, res.feature, res.id))
            fail("invalid or duplicate resource id");
        if (res.label.empty()) fail("resource label is empty");
        if (!is_one_of(res.format, {"file", "folder", "directory", "psx-disc", "n64-rom"}))
            fail("unsupported resource format");
        p.resources.push_back(std::move(res));
    }
}

void read_overlays(Reader& r) {
    if (!has(r.root, "overlay")) return;
    // A package with one implicit feature cannot use overlays; each entry has to name a declared
    // feature as its owner.
    if (!r.declares_features) fail("disc overlays require explicit [[feature]] ownership");
    ModPackage& p = r.package;
    int64_t index = 0;
    for (const TomlValue& entry : tables(r.root, "overlay")) {
        ModOverlay o;
        o.feature = required<std::string>(entry, "feature");
        if (!find_feature(p.features, o.feature)) fail("overlay references unknown feature");
        const std::string target = required<std::string>(entry, "target");
        if (target == "disc_raw") o.target = ModPatchTarget::disc_raw;
        else if (target == "disc_user") o.target = ModPatchTarget::disc_user;
        else fail("overlay target must be disc_raw or disc_user");
        o.offset = required<int64_t>(entry, "offset");
        if (o.offset < 0) fail("overlay offset is negative");
        const bool from_file = has(entry, "file");
        // The two flags are equal when both keys are present or both are missing, so one
        // comparison covers both mistakes.
        if (from_file == has(entry, "resource")) fail("overlay requires exactly one file or resource");
        if (!from_file) {
            read_resource_payload(r, entry, o);
        } else {
            // Judged before anything is opened: the name comes from outside.
            const std::string name = required<std::string>(entry, "file");
            if (!safe_archive_name(name)) fail("overlay file path is unsafe");
            o.file = p.directory / archive_name_path(name);
        }
        o.sha256 = required<std::string>(entry, "sha256");
        o.expected_sha256 = optional<std::string>(entry, "expected_sha256", "");
        if (!valid_lowercase_sha256(o.sha256) ||
            (!o.expected_sha256.empty() && !valid_lowercase_sha256(o.expected_sha256)))
            fail("overlay hashes must be lowercase SHA-256");
        // With a file the hash of the bytes to be replaced is optional, with a resource it is
        // mandatory.
        if (!from_file && o.expected_sha256.empty()) fail("resource overlay requires expected_sha256");
        // Has to come before the range check, which needs o.size. For a resource the size was
        // already set from the entry.
        if (from_file) check_file_payload(o);
        // Both are non-negative 64-bit values, so the unsigned sum is exact.
        if (static_cast<uint64_t>(o.offset) >
            std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(o.size))
            fail("overlay range overflows");
        // The default order is the entry's position, counted from 0. The index advances for
        // entries with an order of their own too: three entries of which the second says 10 get 0,
        // 10 and 2.
        o.order = lenient<int64_t>(entry, "order", index);
        o.conditions = read_conditions(entry, p.options, o.feature, "overlay");
        if (has(entry, "when_feature")) read_when_feature(r, entry, o);
        p.overlays.push_back(std::move(o));
        ++index;
    }
    // The targets are judged once there is at least one overlay, so a package without overlays may
    // leave disc_sha256 out. Overlay offsets make sense for one exact disc image, hence the demand
    // on each target.
    if (p.overlays.empty()) return;
    for (const ModTarget& t : p.targets)
        if (!valid_lowercase_sha256(t.disc_sha256))
            fail("feature disc overlays require an exact disc_sha256 on every [[target]]");
}

// Like overlays, plugins need declared features, because a feature is what switches them on and
// what the host-only rule is applied to.
void read_plugins(Reader& r) {
    if (!has(r.root, "plugin")) return;
    if (!r.declares_features) fail("plugins require explicit [[feature]] ownership");
    r.gate(5, "plugins require format_version 5");
    ModPackage& p = r.package;
    int64_t index = 0;
    for (const TomlValue& entry : tables(r.root, "plugin")) {
        ModPlugin g;
        g.feature = required<std::string>(entry, "feature");
        if (!find_feature(p.features, g.feature)) fail("plugin references unknown feature");
        g.id = required<std::string>(entry, "id");
        if (!valid_mod_id(g.id)) fail("invalid plugin id");
        g.order = lenient<int64_t>(entry, "order", index);
        // The roles exclude each other, so at most one flag is set. An absent or empty key leaves
        // all four unset, and just "host_only" asks for a newer format than the table itself.
        const std::string role = lenient<std::string>(entry, "netplay", "");
        if (role == "local_view") {
            g.netplay_local_view = true;
        } else if (role == "input") {
            g.netplay_input = true;
        } else if (role == "host_output") {
            g.netplay_host_output = true;
        } else if (role == "host_only") {
            r.gate(11, "plugin netplay = \"host_only\" requires format_version 11");
            g.netplay_host_only = true;
        } else if (!role.empty()) {
            fail("plugin netplay must be \"local_view\", \"input\", \"host_output\" or \"host_only\"");
        }
        g.conditions = read_conditions(entry, p.options, g.feature, "plugin");
        p.plugins.push_back(std::move(g));
        ++index;
    }
}

// The reverse of overlays and plugins: these entries are accepted in packages without declared
// features and refused in the others.
void read_derived_discs(Reader& r) {
    if (!has(r.root, "derived_disc")) return;
    if (r.declares_features)
        fail("derived_disc is a legacy conversion artifact and may not be used by feature-style packages");
    ModPackage& p = r.package;
    for (const TomlValue& entry : tables(r.root, "derived_disc")) {
        ModDerivedDisc d;
        d.kind = lenient<std::string>(entry, "kind", "vcdiff");
        const std::string name = required<std::string>(entry, "patch");
        d.patch_sha256 = required<std::string>(entry, "patch_sha256");
        d.output_size = required<int64_t>(entry, "output_size");
        d.output_sha256 = required<std::string>(entry, "output_sha256");
        if (d.kind != "vcdiff") fail("derived_disc kind must be vcdiff");
        if (!safe_archive_name(name)) fail("derived_disc patch path is unsafe");
        if (!valid_lowercase_sha256(d.patch_sha256) || !valid_lowercase_sha256(d.output_sha256))
            fail("derived_disc hashes must be lowercase SHA-256");
        if (d.output_size <= 0) fail("derived_disc output_size must be positive");
        // "legacy" is the id that read_features gives to the implicit feature, the one feature
        // such a package has. The condition options are looked up under it, so the two spellings
        // must stay the same.
        d.conditions = read_conditions(entry, p.options, "legacy", "derived_disc");
        // The first pair of the map is also copied into the two single fields. With several
        // conditions those fields show one of them, while d.conditions holds the full set.
        if (!d.conditions.empty()) {
            d.when_option = d.conditions.begin()->first;
            d.when_value = d.conditions.begin()->second;
        }
        d.patch = p.directory / archive_name_path(name);
        std::error_code ec;
        // The name has passed the path check above before the file system is touched. This step
        // tests that the file is there and leaves its content unread.
        if (!fs::is_regular_file(d.patch, ec)) fail("derived_disc patch asset is missing: " + name);
        p.derived_discs.push_back(std::move(d));
    }
}

// Runs after the readers whose lists it compares, since the offending entry may stand in any table
// and in any order in the file.
void apply_host_only_rule(Reader& r) {
    ModPackage& p = r.package;
    if (p.plugins.empty()) return;
    for (ModFeature& f : p.features) {
        bool host_only = false;
        // One host-only plugin is enough to put its feature under the rule; the feature's
        // remaining plugins must then be host-only as well. Features without such a plugin are
        // left alone.
        for (const ModPlugin& g : p.plugins) host_only = host_only || (g.feature == f.id && g.netplay_host_only);
        if (!host_only) continue;
        const std::string message =
            "feature " + f.id + ": a netplay = \"host_only\" plugin's feature may contribute nothing but host_only plugins";
        for (const ModPlugin& g : p.plugins)
            if (g.feature == f.id && !g.netplay_host_only) fail(message);
        for (const ModPatch& x : p.patches)
            if (x.feature == f.id) fail(message);
        for (const ModOverlay& x : p.overlays)
            if (x.feature == f.id) fail(message);
        for (const ModResource& x : p.resources)
            if (x.feature == f.id) fail(message);
        // Requirements on other packages count as a contribution too. Options and constraints are
        // not looked at, so a host-only feature may still have settings.
        for (const ModFeatureRequirement& x : p.requirements)
            if (x.feature == f.id) fail(message);
        // Reached after the lists hold nothing else for this feature, so the flag can be relied on
        // without repeating the search.
        f.host_only = true;
    }
}

}  // namespace Kelvane::manifest
