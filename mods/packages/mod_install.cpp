// Installing package archives and removing installed versions. An install
// writes nothing into the installed root until the whole package is staged
// and its manifest accepted; entries only ever become plain files and folders
// inside the staging folder.
#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "mods/plan/mod_selection_rules.h"
#include "runtime/cdrom/hash.h"
#include "runtime/host/text_util.h"
#include "runtime/host/zip_reader.h"

namespace fs = std::filesystem;

namespace Kelvane {

namespace {

// Cleanup for a path that is already failing: the removal's own error is dropped so that the first
// failure stays the one reported. A path that does not exist counts as removed.
void remove_quietly(const fs::path& p) {
    std::error_code ignored;
    fs::remove_all(p, ignored);
}

// Creates `path` and writes `bytes`, refusing to follow a link at the last
// element (nothing the install makes is a link, so one would not be ours).
bool write_new_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // O_TRUNC lets a second archive entry of the same name replace the content of the first
    // instead of failing or leaving old bytes behind it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    // write may take fewer bytes than offered, so the loop resumes at data + done. With 10000
    // bytes and a first write of 4096, the next call offers the remaining 5904. An interrupted
    // call is repeated without moving done, and a result of zero ends the loop as a failure
    // instead of spinning. Empty content skips the loop and leaves an empty file.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // close stands first in the test so the descriptor is released even after a failed write. Its
    // result counts too, since a delayed write error may first show up there.
    return ::close(fd) == 0 && ok;
}

// One plain path element: no separator of either system, not "." or "..".
bool plain_element(const std::string& text) {
    return !text.empty() && text != "." && text != ".." && text.find_first_of("/\\") == std::string::npos &&
           text.find('\0') == std::string::npos;
}

// Decides whether a version is in use for remove_version. A package without features yields false.
bool any_feature_on(const ModPackage& package, const ModSelection& selection) {
    for (const ModFeature& f : package.features)
        if (feature_effectively_enabled(f, selection)) return true;
    return false;
}

}  // namespace

// The catalog changes after the final rename has succeeded, so a failed install leaves it as it
// was. The three out pointers may be null; the id and version are filled on success.
bool ModPackageManager::install_archive(const fs::path& archive_path, std::string* installed_id,
                                        std::string* installed_version, std::string* error) {
    std::vector<uint8_t> archive;
    std::string message;
    if (!read_file(archive_path, archive, &message)) return fail(error, message);
    std::vector<ZipEntry> entries;
    if (!read_zip_directory(archive, entries, message)) return fail(error, message);
    bool has_manifest = false;
    // The name must match exactly at the archive root: "mymod/manifest.toml" does not count, nor
    // does a directory entry of that name. The test comes before any folder is created, so a wrong
    // archive leaves nothing to clean up.
    for (const ZipEntry& e : entries) has_manifest = has_manifest || (e.name == "manifest.toml" && !e.is_directory);
    if (!has_manifest) return fail(error, "archive root does not contain manifest.toml");

    const fs::path staging_root = root / ".staging";
    std::error_code ec;
    fs::create_directories(staging_root, ec);
    if (ec) return fail(error, "cannot create install staging root: " + ec.message());
    // The folder name comes from the CRC-32 of the archive bytes, so the same archive maps to the
    // same folder each time. What an interrupted install left there is met by the check below and
    // is not written into.
    const fs::path staging =
        staging_root / ("install-" + std::to_string(crc32_compute(archive.data(), archive.size())));
    // A link counts as something in the way, even a dangling one.
    if (fs::symlink_status(staging, ec).type() != fs::file_type::not_found || (ec && ec != std::errc::no_such_file_or_directory))
        return fail(error, "install staging path already exists; remove " + staging.string());
    fs::create_directories(staging, ec);
    if (ec) {
        remove_quietly(staging);
        return fail(error, "cannot create staging directory: " + ec.message());
    }

    // Once the staging folder has been created by this call, failures leave through here so that
    // it is removed again. The earlier returns must not use it, because the folder found there
    // belongs to someone else.
    const auto abandon = [&](std::string why) {
        remove_quietly(staging);
        return fail(error, std::move(why));
    };
    std::vector<uint8_t> bytes;
    for (const ZipEntry& e : entries) {
        const fs::path target = staging / archive_name_path(e.name).lexically_normal();
        if (e.is_directory) {
            fs::create_directories(target, ec);
            if (ec) return abandon("cannot create archive directory: " + ec.message());
            continue;
        }
        if (!extract_zip_entry(archive, e, bytes, message)) return abandon(message);
        // An archive may list "data/a.bin" without an entry for "data/", so the parent is made on
        // demand. A folder that already exists is no error.
        fs::create_directories(target.parent_path(), ec);
        if (ec) return abandon("cannot create archive parent directory: " + ec.message());
        if (!write_new_file(target, bytes)) return abandon("cannot extract archive entry: " + e.name);
        bytes = {};
    }

    ModPackage package;
    // Reading the manifest from the staging folder means that the payload files it names are
    // looked up among the files just extracted.
    if (!read_manifest(staging / "manifest.toml", package, &message)) return abandon(message);
    // Stripping changes the package in memory, which is what goes into the catalog; the extracted
    // manifest keeps its text.
    if (!developer_features && !strip_developer_features(package))
        return abandon("this package contains only developer-channel features, which are not available in this build");
    // A pre-release may hold separators or "..": the version must stay one
    // folder name under the id, or the publish would land elsewhere.
    if (!plain_element(package.version))
        return abandon((staging / "manifest.toml").string() + ": invalid semantic version");
    // Versions lie side by side under their id: id "foo" with version "1.2.0" goes to foo/1.2.0 in
    // the installed root. The id needs no further test here because read_manifest has put it
    // through valid_mod_id.
    const fs::path destination = installed_root() / package.id / package.version;
    if (fs::symlink_status(destination, ec).type() != fs::file_type::not_found)
        return abandon("package version is already installed");
    // Just the parent is made, leaving the last element free for the rename. The rename then moves
    // the whole tree in one step, so a half-filled version folder does not appear under the
    // installed root. It needs both folders on the same file system.
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return abandon("cannot create package directory: " + ec.message());
    fs::rename(staging, destination, ec);
    if (ec) return abandon("cannot publish installed package: " + ec.message());

    package.directory = destination;
    package.origin = ModPackageOrigin::installed;
    package.shadows_bundled = false;
    if (installed_id) *installed_id = package.id;
    if (installed_version) *installed_version = package.version;
    // The keys are copied out first because the package itself is moved into the slot they select.
    std::string id = package.id, version = package.version;
    catalog[id][version] = std::move(package);
    catalog_changed();
    return true;
}

// All refusals come before the first deletion: an active version, then one needed by another
// active package, then an unknown one, then a bundled one.
bool ModPackageManager::remove_version(std::string_view package_id, std::string_view version, std::string* error) {
    std::vector<ModResolution::ImplicitFeature> implicit;
    const std::map<std::string, ModSelection> effective = effective_selections(&implicit, nullptr, nullptr);
    // Packages without an entry share one static empty selection, so the returned reference stays
    // valid after the call.
    const auto selection_of = [&](const std::string& id) -> const ModSelection& {
        static const ModSelection empty{};
        const auto s = effective.find(id);
        return s == effective.end() ? empty : s->second;
    };
    const std::string id(package_id);
    const ModSelection& own = selection_of(id);
    // A version blocks its own removal when it is the selected one and has a feature on. Other
    // installed versions of the same package pass this test.
    if (const ModPackage* selected = find_selected(catalog, id, own);
        selected && selected->version == version && any_feature_on(*selected, own)) {
        // If the package was switched on implicitly, the message names the feature that required
        // it, which tells the user what to turn off first.
        for (const ModResolution::ImplicitFeature& i : implicit)
            if (i.package == id)
                return fail(error, "cannot remove a version required by " + i.required_by_package + "/" +
                                       i.required_by_feature);
        return fail(error, "cannot remove an active package version");
    }
    for (const auto& [other, versions] : catalog) {
        if (other == id) continue;
        const ModSelection& s = selection_of(other);
        const ModPackage* p = find_selected(catalog, other, s);
        // Dependencies count when they come from a package's selected version with a feature on.
        // Such a dependency blocks the removal even if another installed version would satisfy it
        // as well.
        if (!p || !any_feature_on(*p, s)) continue;
        for (const ModRequirement& d : p->dependencies)
            if (d.id == id && version_satisfies(version, d.version))
                return fail(error, "cannot remove a version required by " + other);
    }
    const auto entry = catalog.find(id);
    if (entry == catalog.end() || !entry->second.count(std::string(version)))
        return fail(error, "package version is not installed");
    const ModPackage& package = entry->second.at(std::string(version));
    if (package.origin == ModPackageOrigin::bundled)
        return fail(error, "cannot remove a bundled package; it ships with the game");
    std::error_code ec;
    // The catalog entry is dropped after the folder is gone, so a version whose removal fails
    // stays listed. The order also matters because package refers into the map and ends with the
    // erase.
    fs::remove_all(package.directory, ec);
    if (ec) return fail(error, "cannot remove package version: " + ec.message());
    entry->second.erase(std::string(version));
    // Removing the last version takes the id out too, so no empty version map is left behind for
    // it.
    if (entry->second.empty()) catalog.erase(entry);
    catalog_changed();
    return true;
}

}  // namespace Kelvane
