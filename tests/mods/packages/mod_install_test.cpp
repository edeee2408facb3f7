// Installing package archives built at test time and removing versions: the
// published folder and catalog entry, the refusals, and a mods folder left
// unchanged by every hostile archive.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "mods/packages/mod_package_manager.h"
#include "runtime/cdrom/hash.h"
#include "tests/mods/mod_catalog_builder.h"
#include "tests/mods/mod_test_dir.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace Kelvane;
using kelvane_test::bytes_of;
using kelvane_test::ModTestDir;
using kelvane_test::zip_archive;
using kelvane_test::ZipFile;

// Each package gets a feature "f" with no `default_enabled` key. `tables` follows that feature's
// header, so bare keys in it would become keys of "f". The id and version are pasted in without
// escaping, which lets a test supply malformed ones.
std::string manifest(const std::string& id, const std::string& version, const std::string& tables = "") {
    return "format_version = 11\nid = \"" + id + "\"\nversion = \"" + version +
           "\"\nname = \"N\"\n[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"f\"\nname = \"F\"\n" + tables;
}

fs::path write_archive(const fs::path& dir, const std::string& name, const std::vector<ZipFile>& files) {
    const std::vector<uint8_t> bytes = zip_archive(files);
    const fs::path p = dir / name;
    // Binary mode keeps the bytes as they are; text mode could translate newlines on some
    // platforms and spoil the archive.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
}

// Every path under `root`, as text, for before/after comparisons.
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    // With an error code a missing root ends the loop instead of throwing. A folder that does not
    // exist and one that is empty therefore both give an empty list.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        out.push_back(fs::relative(it->path(), root).string());
    // Iteration order is unspecified, so two listings can be compared only once they are sorted.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ModInstall, AnArchiveInstallsIntoItsVersionFolder) {
    const ModTestDir t;
    ZipFile deflated{"data/big.bin", std::vector<uint8_t>(20000, 7)};
    deflated.method = 8;
    // The entry order is deliberate. "data/a/file.txt" comes before "data/a/", so the parent
    // folder must be created on demand and the later folder entry accepted although it exists.
    // "empty.bin" appears twice to pin which copy is kept.
    const fs::path archive = write_archive(t.dir(), "pkg.psxmod",
                                           {{"data/a/file.txt", bytes_of("before its folder")},
                                            {"data/a/", {}},
                                            {"manifest.toml", bytes_of(manifest("demo.pkg", "1.2.0"))},
                                            deflated,
                                            {"empty.bin", {}},
                                            {"empty.bin", bytes_of("later copy wins")}});
    // The "mods" folder does not exist yet; installing has to create it.
    ModPackageManager m(t.dir() / "mods");
    std::string id, version, error;
    ASSERT_TRUE(m.install_archive(archive, &id, &version, &error)) << error;
    // Id and version are read from the manifest. The archive's file name, "pkg.psxmod", plays no
    // part.
    EXPECT_EQ(id, "demo.pkg");
    EXPECT_EQ(version, "1.2.0");
    const fs::path dest = t.dir() / "mods" / "installed" / "demo.pkg" / "1.2.0";
    EXPECT_TRUE(fs::is_regular_file(dest / "manifest.toml"));
    // This entry uses method 8, deflate, so the size shows that it was unpacked and not copied in
    // compressed form.
    EXPECT_EQ(fs::file_size(dest / "data" / "big.bin"), 20000u);
    EXPECT_EQ(fs::file_size(dest / "data" / "a" / "file.txt"), 17u);
    // 15 is the length of "later copy wins", so the second entry replaced the empty first one.
    EXPECT_EQ(fs::file_size(dest / "empty.bin"), 15u);
    // The package is in the catalog straight after the install, with no scan in between.
    ASSERT_EQ(m.catalog.count("demo.pkg"), 1u);
    const ModPackage& p = m.catalog.at("demo.pkg").at("1.2.0");
    // The entry must point to the published folder, not to the staging folder the files were
    // unpacked in.
    EXPECT_EQ(p.directory, dest);
    EXPECT_EQ(p.origin, ModPackageOrigin::installed);
    EXPECT_EQ(tree(t.dir() / "mods" / ".staging"), std::vector<std::string>{});

    // The same archive again: refused, no staging folder left.
    EXPECT_FALSE(m.install_archive(archive, nullptr, nullptr, &error));
    EXPECT_EQ(error, "package version is already installed");
    EXPECT_EQ(tree(t.dir() / "mods" / ".staging"), std::vector<std::string>{});
    // A rescan finds the same package.
    ASSERT_TRUE(m.scan(&error)) << error;
    EXPECT_EQ(m.catalog.at("demo.pkg").count("1.2.0"), 1u);
}

TEST(ModInstall, ALeftoverStagingFolderBlocksOnlyItsOwnArchive) {
    const ModTestDir t;
    const std::vector<ZipFile> files = {{"manifest.toml", bytes_of(manifest("a.pkg", "1.0.0"))}};
    const fs::path archive = write_archive(t.dir(), "a.psxmod", files);
    const std::vector<uint8_t> bytes = zip_archive(files);
    // The staging name is derived from the CRC-32 of the whole archive. The same bytes lead to the
    // same folder each time, which is how the test can put one in the way beforehand.
    const fs::path leftover =
        t.dir() / "mods" / ".staging" / ("install-" + std::to_string(crc32_compute(bytes.data(), bytes.size())));
    fs::create_directories(leftover);
    ModPackageManager m(t.dir() / "mods");
    std::string error;
    EXPECT_FALSE(m.install_archive(archive, nullptr, nullptr, &error));
    EXPECT_EQ(error, "install staging path already exists; remove " + leftover.string());
    // The folder is reported and left alone. Deleting it is up to the user, which is why the
    // message gives its path.
    EXPECT_TRUE(fs::exists(leftover));
    const fs::path other =
        write_archive(t.dir(), "b.psxmod", {{"manifest.toml", bytes_of(manifest("b.pkg", "1.0.0"))}});
    // Different bytes give a different checksum and so another staging folder; the leftover does
    // not get in its way.
    EXPECT_TRUE(m.install_archive(other, nullptr, nullptr, &error)) << error;
}

struct HostileCase {
    const char* name;
    // Held by value, so each case owns its entries and can be turned into an archive inside the
    // loop.
    std::vector<ZipFile> files;
    std::string error;  // "" = the text only needs to begin with the staged manifest's path
};

TEST(ModInstall, HostileOrBrokenArchivesLeaveTheModsFolderUnchanged) {
    ZipFile link{"evil", bytes_of("/etc/passwd")};
    // ZIP keeps a Unix mode in the upper 16 bits of the external attributes, hence the shift. This
    // entry is not among the cases below, because it installs successfully; it is tried after the
    // loop.
    link.external_attributes = (0120777u) << 16;  // a symbolic link's mode
    const std::string ok_manifest = manifest("x.pkg", "1.0.0");
    const HostileCase cases[] = {
        {"parent path", {{"manifest.toml", bytes_of(ok_manifest)}, {"../x", bytes_of("x")}}, "unsafe ZIP path: ../x"},
        {"manifest in a folder", {{"pkg/manifest.toml", bytes_of(ok_manifest)}},
         "archive root does not contain manifest.toml"},
        {"manifest as a folder", {{"manifest.toml/", {}}}, "archive root does not contain manifest.toml"},
        {"version with separators", {{"manifest.toml", bytes_of(manifest("x.pkg", "1.0.0-x/../../../evil"))}}, ""},
        {"version with a backslash", {{"manifest.toml", bytes_of(manifest("x.pkg", "1.0.0-a\\\\b"))}}, ""},
        {"invalid id", {{"manifest.toml", bytes_of(manifest("Bad Id", "1.0.0"))}}, ""},
        {"broken entry", {{"manifest.toml", bytes_of(ok_manifest)}, [] {
                              // The stored checksum is overwritten so that it no longer matches
                              // "abc". The manifest is intact, so only this entry can cause the
                              // refusal.
                              ZipFile f{"data.bin", bytes_of("abc")};
                              f.crc32 = 5;
                              return f;
                          }()},
         "ZIP entry checksum failed: data.bin"},
        {"file where a folder goes", {{"manifest.toml", bytes_of(ok_manifest)}, {"a", bytes_of("1")}, {"a/b", bytes_of("2")}},
         ""},
    };
    for (const HostileCase& c : cases) {
        // A new temporary folder for each case, so nothing left by one can influence the next.
        const ModTestDir t;
        // Created before the snapshot, so that an "installed" folder made during the attempt would
        // not show up as a difference.
        fs::create_directories(t.dir() / "mods" / "installed");
        const std::vector<std::string> before = tree(t.dir());
        // The archive lies inside the tree being compared but is written after the snapshot, so it
        // has to be removed again before the second listing.
        const fs::path archive = write_archive(t.dir() / "mods", "a.psxmod", c.files);
        ModPackageManager m(t.dir() / "mods");
        std::string error;
        EXPECT_FALSE(m.install_archive(archive, nullptr, nullptr, &error)) << c.name;
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error) << c.name;
        } else {
            // Without an expected text, a refusal with any message passes.
            EXPECT_FALSE(error.empty()) << c.name;
        }
        fs::remove(archive);
        std::vector<std::string> after = tree(t.dir());
        // The staging folder itself may remain after a refusal, so it is taken out of the
        // comparison and checked separately.
        std::erase_if(after, [](const std::string& p) { return p.rfind("mods/.staging", 0) == 0; });
        // The listing covers the whole temporary folder, not just "installed". For example,
        // version "1.0.0-x/../../../evil" below "installed/x.pkg" would resolve to "mods/evil",
        // which would appear here as an extra path.
        EXPECT_EQ(after, before) << c.name;
        EXPECT_TRUE(m.catalog.empty()) << c.name;
        // An entry "../x" unpacked from a folder in ".staging" would land in ".staging" itself,
        // where the filter above hides it. This check catches that, along with unpacked files that
        // were not cleaned up.
        EXPECT_EQ(tree(t.dir() / "mods" / ".staging"), std::vector<std::string>{}) << c.name;
        EXPECT_FALSE(fs::exists(t.dir() / "evil")) << c.name;
    }
    // A link entry becomes a plain file holding the link text, inside the package.
    const ModTestDir t;
    const fs::path archive =
        write_archive(t.dir(), "l.psxmod", {{"manifest.toml", bytes_of(ok_manifest)}, link});
    ModPackageManager m(t.dir() / "mods");
    std::string error;
    ASSERT_TRUE(m.install_archive(archive, nullptr, nullptr, &error)) << error;
    const fs::path evil = t.dir() / "mods" / "installed" / "x.pkg" / "1.0.0" / "evil";
    // `symlink_status` does not follow links. A real link would be reported as a link here,
    // whatever its target is.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(evil)));
}

TEST(ModInstall, RemovalRefusesWhatIsInUse) {
    const ModTestDir t;
    const fs::path mods = t.dir() / "mods";
    // Writing the same id and version twice replaces the manifest, because opening the stream
    // truncates it. The second "user" manifest below relies on this.
    const auto put = [&](const char* where, const std::string& id, const std::string& version,
                         const std::string& text) {
        fs::create_directories(mods / where / id / version);
        std::ofstream(mods / where / id / version / "manifest.toml") << text;
    };
    put("bundled", "lib", "1.0.0", manifest("lib", "1.0.0"));
    // 1.0.0 is in both roots, so the scan lists the installed copy and the bundled one stays
    // hidden until that copy is removed.
    put("installed", "lib", "1.0.0", manifest("lib", "1.0.0"));
    put("installed", "lib", "2.0.0", manifest("lib", "2.0.0"));
    put("installed", "user", "1.0.0", manifest("user", "1.0.0") + "");
    // "user" depends on lib and has a feature on by default.
    put("installed", "user", "1.0.0",
        "format_version = 11\nid = \"user\"\nversion = \"1.0.0\"\nname = \"U\"\n"
        "[[target]]\ngame_id = \"*\"\n[[dependency]]\nid = \"lib\"\nversion = \"*\"\n"
        "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = true\n");
    put("installed", "active", "1.0.0",
        "format_version = 11\nid = \"active\"\nversion = \"1.0.0\"\nname = \"A\"\n[[target]]\ngame_id = \"*\"\n"
        "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = true\n");
    put("installed", "idle", "1.0.0", manifest("idle", "1.0.0"));
    ModPackageManager m(mods);
    std::string error;
    ASSERT_TRUE(m.scan(&error)) << error;
    // The message is evaluated only when the assertion fails, so the list is never indexed while
    // empty.
    ASSERT_TRUE(m.scan_messages.empty()) << m.scan_messages[0];

    // No selection was made for "active"; `default_enabled` alone is enough to make it count as in
    // use.
    EXPECT_FALSE(m.remove_version("active", "1.0.0", &error));
    EXPECT_EQ(error, "cannot remove an active package version");
    // "user" accepts any version of lib, and 2.0.0 would still be there, but 1.0.0 is refused all
    // the same.
    EXPECT_FALSE(m.remove_version("lib", "1.0.0", &error));
    EXPECT_EQ(error, "cannot remove a version required by user");
    EXPECT_FALSE(m.remove_version("lib", "3.0.0", &error));  // required comes first
    EXPECT_EQ(error, "cannot remove a version required by user");
    // "idle" has no enabled feature and nothing requires it, so the request gets as far as looking
    // up the version.
    EXPECT_FALSE(m.remove_version("idle", "9.0.0", &error));
    EXPECT_EQ(error, "package version is not installed");

    // Switch "user" off: lib is free; the bundled copy of 1.0.0 was replaced by the installed one.
    ASSERT_TRUE(m.set_feature_enabled("user", "f", false, &error)) << error;
    ASSERT_TRUE(m.remove_version("lib", "1.0.0", &error)) << error;
    EXPECT_FALSE(fs::exists(mods / "installed" / "lib" / "1.0.0"));
    EXPECT_TRUE(fs::exists(mods / "bundled" / "lib" / "1.0.0"));
    // Removal erases the catalog entry but does not bring back the bundled copy, although its
    // folder is still on disk. That takes another scan.
    EXPECT_EQ(m.catalog.at("lib").count("1.0.0"), 0u);
    ASSERT_TRUE(m.scan(&error));
    // With the installed folder gone the scan finds the bundled 1.0.0 again, and the same request
    // is now refused because of its origin.
    EXPECT_EQ(m.catalog.at("lib").at("1.0.0").origin, ModPackageOrigin::bundled);
    EXPECT_FALSE(m.remove_version("lib", "1.0.0", &error));
    EXPECT_EQ(error, "cannot remove a bundled package; it ships with the game");
    ASSERT_TRUE(m.remove_version("idle", "1.0.0", &error)) << error;
    // Removing the last version drops the id as well, so no empty version map is left. "lib" kept
    // its id because 2.0.0 was still there.
    EXPECT_EQ(m.catalog.count("idle"), 0u);
}

TEST(ModInstall, AVersionRequiredByAFeatureNamesItsRequirer) {
    const ModTestDir t;
    ModPackageManager m(t.dir());
    // The packages go straight into the manager with no manifests on disk. Here feature "a" of "p"
    // requires feature "x" of "q", in place of the package-wide dependency used in the test above.
    kelvane_test::add(m, kelvane_test::PackageBuilder("p", "1.0.0").feature("a").requirement("a", "q", "x").get());
    kelvane_test::add(m, kelvane_test::PackageBuilder("q", "1.0.0").feature("x").get());
    m.catalog["q"]["1.0.0"].directory = t.dir() / "q";
    // The entry was edited behind the manager's back, so it has to be told before the calls below
    // rely on the catalog.
    m.catalog_changed();
    // The requirement belongs to feature "a", so that feature is switched on before the removal is
    // tried.
    ASSERT_TRUE(m.set_feature_enabled("p", "a", true, nullptr));
    std::string error;
    EXPECT_FALSE(m.remove_version("q", "1.0.0", &error));
    // A requirement made by a feature is named as "package/feature", while a package-wide
    // dependency names only the package, as with "user" above.
    EXPECT_EQ(error, "cannot remove a version required by p/a");
}

}  // namespace
