// Overlays, plug-ins and resources as the resolver collects them: selection
// and order, payloads from files and from slices of verified resources, the
// per-call cache, previews that leave prepared content out, and every line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "mods/plan/mod_media.h"
#include "mods/plugins/mod_plugins.h"
#include "tests/mods/mod_catalog_builder.h"
#include "tests/mods/mod_test_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace Kelvane;
using kelvane_test::add;

// Builds mod packages in memory, adds them to a ModPackageManager and checks the plan that resolve
// returns: its overlays, plug-ins, resources and error lines. Payload files are written to a test
// folder first, and the records carry the size and hash of the expected content, so a later edit
// on disk shows up as a mismatch at the next resolve. Selections are set directly on the manager
// between calls. The last argument of resolve asks for a preview. The read counter and the
// registered plug-ins live outside the managers.
const std::string k_game = "SLUS-00001";
const std::string k_disc(64, 'd');

std::string sha(const std::string& text) { return fingerprint_text(text); }

// Makes a package with two features, main switched on by default and other switched off. Anything
// attached to main is therefore active without a selection, and anything attached to other serves
// as the case that must be left out.
ModPackage package(const std::string& id, const fs::path& dir) {
    ModPackage p;
    p.id = id;
    p.name = id;
    p.version = "1.0.0";
    p.directory = dir;
    for (const char* f : {"main", "other"}) {
        ModFeature feature;
        feature.id = f;
        feature.default_enabled = std::string(f) == "main";
        p.features.push_back(feature);
    }
    p.targets.push_back({"*", "", ""});
    return p;
}

// Size and hash come from the content argument, not from the file, so a test can change the file
// later and keep the record as it was at installation.
ModOverlay file_overlay(const fs::path& file, const std::string& content, uint64_t offset, int64_t order = 0) {
    ModOverlay o;
    o.feature = "main";
    o.target = ModPatchTarget::disc_user;
    o.offset = int64_t(offset);
    o.file = file;
    o.size = int64_t(content.size());
    o.sha256 = sha(content);
    o.order = order;
    return o;
}

// The hash covers the slice alone, not the whole resource. Nothing here checks that the slice
// fits, which lets tests describe ranges that run out of bounds.
ModOverlay resource_overlay(const std::string& resource, int64_t at, const std::string& slice, uint64_t offset) {
    ModOverlay o;
    o.feature = "main";
    o.target = ModPatchTarget::disc_raw;
    o.offset = int64_t(offset);
    o.resource = resource;
    o.resource_offset = at;
    o.size = int64_t(slice.size());
    o.sha256 = sha(slice);
    return o;
}

// Recording a size and hash is what sets this apart from the plain folder resources below: resolve
// checks the file against them and keeps its bytes in the plan.
ModResource verified(const std::string& id, const std::string& content, bool required = false) {
    ModResource r;
    r.feature = "main";
    r.id = id;
    r.label = id;
    r.format = "file";
    r.size = int64_t(content.size());
    r.sha256 = sha(content);
    r.required = required;
    return r;
}

// Stores the path in the manager's selections under the package, the feature main and the
// resource, where the next resolve looks it up.
void choose(ModPackageManager& m, const std::string& id, const std::string& resource, const fs::path& path) {
    m.selections[id].features["main"].resources[resource] = path.string();
}

// The tests give each overlay its own offset, so this list shows at once which overlays were
// selected and in what order.
std::vector<uint64_t> offsets(const ModResolution& plan) {
    std::vector<uint64_t> out;
    for (const auto& o : plan.overlays) out.push_back(o.offset);
    return out;
}

int s_reads = 0;
void count_read(const fs::path&) { ++s_reads; }

TEST(ModCollect, OverlaysAreSelectedOrderedAndTheirPayloadsChecked) {
    kelvane_test::ModTestDir dir;
    const fs::path a = dir.write("a.bin", "AAAA"), b = dir.write("b.bin", "BB"), c = dir.write("c.bin", "C");
    ModPackageManager m{dir.dir()};
    ModPackage p = package("alpha", dir.dir());
    // Lower order numbers come first and equal ones keep their list order. With orders 5, 5 and -1
    // the offsets 10, 20 and 30 come out as 30, 10, 20.
    p.overlays = {file_overlay(a, "AAAA", 10, 5), file_overlay(b, "BB", 20, 5), file_overlay(c, "C", 30, -1)};
    ModOverlay off = file_overlay(c, "C", 40);
    off.feature = "other";
    ModOverlay conditioned = file_overlay(c, "C", 50);
    // The option defaults to slow, so this overlay stays out until the selection changes mode to
    // fast.
    conditioned.conditions = {{"mode", "fast"}};
    p.overlays.push_back(off);
    p.overlays.push_back(conditioned);
    ModOption mode = kelvane_test::make_option("main", "mode", ModOptionType::choice, "slow", "Mode");
    mode.choices = {{"slow", "Slow"}, {"fast", "Fast"}};
    p.options.push_back(mode);
    add(m, p);
    ModResolution plan = m.resolve(k_game, "", k_disc, false);
    // The message is evaluated only when the check fails, so errors[0] is not read from an empty
    // list on success.
    ASSERT_TRUE(plan.ok) << plan.errors[0];
    EXPECT_EQ(offsets(plan), (std::vector<uint64_t>{30, 10, 20}));
    EXPECT_EQ(plan.overlays[1].payload, (std::vector<uint8_t>{'A', 'A', 'A', 'A'}));
    EXPECT_EQ(plan.overlays[1].package, "alpha");
    EXPECT_EQ(plan.overlays[1].target, ModPatchTarget::disc_user);
    m.selections["alpha"].features["main"].values["mode"] = "fast";
    // The conditioned overlay has order 0, which places it between order -1 and the two of order
    // 5.
    EXPECT_EQ(offsets(m.resolve(k_game, "", k_disc, false)), (std::vector<uint64_t>{30, 50, 10, 20}));

    // Edited after installation (same length), or gone.
    dir.write("b.bin", "XX");
    fs::remove(c);
    plan = m.resolve(k_game, "", k_disc, false);
    EXPECT_FALSE(plan.ok);
    // Mode is still fast, so c.bin feeds two selected overlays and its loss is reported twice. The
    // lines follow plan order, which puts b.bin last. Its new content has the old length, so only
    // the hash can reveal the change.
    EXPECT_EQ(plan.errors, (std::vector<std::string>{"alpha/main: cannot open " + c.string(),
                                                     "alpha/main: cannot open " + c.string(),
                                                     "alpha/main: overlay payload changed after installation"}));
    // One bad payload empties the whole overlay list, although a.bin is still good. A failed plan
    // thus never offers part of the overlays.
    EXPECT_TRUE(plan.overlays.empty());
}

TEST(ModCollect, WhenFeatureLooksAtTheOtherPackagesActiveFeature) {
    kelvane_test::ModTestDir dir;
    const fs::path f = dir.write("p.bin", "P");
    // An overlay is selected when the state of the other package's feature equals when_enabled. An
    // absent package and an unknown feature both count as off, so wanting them off is satisfied
    // and wanting them on is not.
    const struct {
        const char* name;
        bool beta_in_catalog, beta_main_on;
        const char* feature;
        bool when_enabled;
        bool selected;
    } cases[] = {
        {"inactive package, wanted off", false, false, "main", false, true},
        {"inactive package, wanted on", false, false, "main", true, false},
        {"present but switched off, wanted off", true, false, "main", false, true},
        {"active and on, wanted on", true, true, "main", true, true},
        {"active and on, wanted off", true, true, "main", false, false},
        {"a feature the package lacks counts as off", true, true, "nothing", false, true},
        {"another feature of an active package that is off", true, true, "other", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModPackageManager m{dir.dir()};
        ModPackage alpha = package("alpha", dir.dir());
        ModOverlay o = file_overlay(f, "P", 7);
        // The condition applies only with this flag set; the three fields after it say what to
        // look at.
        o.has_when_feature = true;
        o.when_package = "beta";
        o.when_feature = c.feature;
        o.when_enabled = c.when_enabled;
        alpha.overlays.push_back(o);
        add(m, alpha);
        if (c.beta_in_catalog) {
            ModPackage beta = package("beta", dir.dir());
            beta.features[0].default_enabled = c.beta_main_on;
            add(m, beta);
        }
        const ModResolution plan = m.resolve(k_game, "", k_disc, false);
        ASSERT_TRUE(plan.ok);
        // An unmet condition is not an error: the plan stays ok and the overlay is simply missing
        // from it.
        EXPECT_EQ(plan.overlays.size(), c.selected ? 1u : 0u);
    }
}

TEST(ModCollect, ResourceSlicesAreBoundsCheckedAndVerifiedContentReadOnce) {
    kelvane_test::ModTestDir dir;
    const std::string donor = "0123456789";
    const fs::path donor_path = dir.write("donor.bin", donor);
    ModPackageManager m{dir.dir()};
    ModPackage p = package("alpha", dir.dir());
    p.resources = {verified("donor", donor)};
    // The first slice starts at 6 and takes 4 bytes, ending exactly at the donor's length of 10,
    // the last range that still fits.
    p.overlays = {resource_overlay("donor", 6, "6789", 100), resource_overlay("donor", 0, "0", 200)};
    add(m, p);
    choose(m, "alpha", "donor", donor_path);
    s_reads = 0;
    mod_media_set_pre_read_hook_for_test(count_read);
    const ModResolution plan = m.resolve(k_game, "", k_disc, false);
    // The hook is set outside this manager, so it is removed as soon as the call returns;
    // otherwise later loads would go on being counted.
    mod_media_set_pre_read_hook_for_test(nullptr);
    ASSERT_TRUE(plan.ok) << plan.errors[0];
    EXPECT_EQ(s_reads, 1);  // two overlays and the resource list share one load
    ASSERT_EQ(plan.overlays.size(), 2u);
    EXPECT_EQ(plan.overlays[0].payload, (std::vector<uint8_t>{'6', '7', '8', '9'}));
    ASSERT_EQ(plan.resources.size(), 1u);
    const ModResolution::Resource& r = plan.resources[0];
    EXPECT_EQ(r.path, donor_path);
    EXPECT_EQ(r.format, "file");
    ASSERT_NE(r.bytes, nullptr);
    EXPECT_EQ(std::string(r.bytes->begin(), r.bytes->end()), donor);
    {
        const ModResolution copy = plan;
        EXPECT_EQ(copy.resources[0].bytes.get(), r.bytes.get());  // shared, not copied
    }

    // One byte past the end, a negative start, an unknown resource.
    const struct {
        // The first row asks for bytes 7 to 10 of a donor whose last byte is 9. All three rows
        // give the same error line, so it does not tell a bad range from an unknown resource.
        ModOverlay overlay;
    } bad[] = {{resource_overlay("donor", 7, "7890", 1)},
               {resource_overlay("donor", -1, "0", 1)},
               {resource_overlay("missing", 0, "0", 1)}};
    for (const auto& b : bad) {
        ModPackage q = p;
        q.overlays = {b.overlay};
        // The package is added again under the same id, and each round expects a single line, so
        // the new record has to take the place of the old one.
        add(m, q);
        const ModResolution failed = m.resolve(k_game, "", k_disc, false);
        EXPECT_EQ(failed.errors,
                  std::vector<std::string>{"alpha/main: overlay resource is unavailable or out of bounds"});
    }
    // A donor that fails verification: the loader's reason, once per user.
    dir.write("donor.bin", "9876543210");
    // The new donor content also has ten bytes, so its size still matches and only the hash gives
    // it away. The slice itself is within bounds, which leaves verification as the one cause of
    // failure.
    p.overlays = {resource_overlay("donor", 0, "0", 1)};
    add(m, p);
    const ModResolution failed = m.resolve(k_game, "", k_disc, false);
    EXPECT_EQ(failed.errors, (std::vector<std::string>{"alpha/main: donor SHA-256 does not match",
                                                       "alpha/main: donor: donor SHA-256 does not match"}));
}

TEST(ModCollect, ResourcesPluginsAndPreviewsOfPreparedPackages) {
    // The plug-ins do nothing when activated; they are registered first so that the ids named by
    // the package exist by the time it is resolved.
    mod_register_activation_plugin("t.collect-a", [] {});
    mod_register_activation_plugin("t.collect-b", [] {});
    kelvane_test::ModTestDir dir;
    const std::string donor = "donor bytes";
    const fs::path donor_path = dir.write("donor.bin", donor), payload = dir.write("p.bin", "P");
    ModPackageManager m{dir.dir()};
    ModPackage p = package("alpha", dir.dir());
    p.prepare = "t-preparer";
    // With no size or hash recorded, a folder resource is handed on as a path only, and its bytes
    // pointer stays null in the plan.
    ModResource folder;
    folder.feature = "main";
    folder.id = "pack";
    folder.format = "folder";
    ModResource optional = folder;
    optional.id = "optional";
    ModResource needed = folder;
    needed.id = "needed";
    needed.required = true;
    ModResource input = verified("input", donor, true);
    input.input_only = true;
    p.resources = {verified("donor", donor), folder, optional, needed, input};
    // One overlay is fed by a resource and the other by a file, with offsets 1 and 2 to tell them
    // apart in the preview.
    p.overlays = {resource_overlay("donor", 0, "d", 1), file_overlay(payload, "P", 2)};
    ModPlugin late, early, off;
    late.feature = early.feature = "main";
    off.feature = "other";
    late.id = "t.collect-a", late.order = 3, late.netplay_host_only = true;
    early.id = "t.collect-b", early.order = -3, early.netplay_input = true;
    // This reuses a registered id, so the feature being off is the only thing that keeps it out of
    // the plan.
    off.id = "t.collect-a";
    p.plugins = {late, early, off};
    add(m, p);
    choose(m, "alpha", "donor", donor_path);
    // The test never creates this folder, nor the generated one below, so resolve passes such
    // paths on without asking that they exist.
    choose(m, "alpha", "pack", dir.dir() / "pack");
    choose(m, "alpha", "input", donor_path);
    // Nobody selects the needed resource, so its path comes from this table, keyed by package,
    // feature and resource id. Without the entry the required resource would fail the plan, as the
    // last step shows.
    m.generated_resource_defaults[{"alpha", "main", "needed"}] = dir.dir() / "generated";

    ModResolution plan = m.resolve(k_game, "", k_disc, false);
    ASSERT_TRUE(plan.ok) << plan.errors[0];
    ASSERT_EQ(plan.plugins.size(), 2u);
    // The late plug-in is listed first but has order 3, so the one with order -3 comes out ahead
    // of it.
    EXPECT_EQ(plan.plugins[0].id, "t.collect-b");
    EXPECT_TRUE(plan.plugins[0].input);
    EXPECT_TRUE(plan.plugins[1].host_only);
    EXPECT_EQ(plan.overlays.size(), 2u);
    std::vector<std::string> ids;
    for (const auto& r : plan.resources) ids.push_back(r.id);
    // The optional resource nobody chose adds nothing; the input feeds only preparers.
    EXPECT_EQ(ids, (std::vector<std::string>{"donor", "pack", "needed"}));
    EXPECT_EQ(plan.resources[1].bytes, nullptr);
    EXPECT_EQ(plan.resources[2].path, dir.dir() / "generated");

    // A preview leaves out the prepared package's resources and the overlays
    // they feed, and keeps its plug-ins and file overlays.
    plan = m.resolve(k_game, "", k_disc, true);
    ASSERT_TRUE(plan.ok);
    EXPECT_TRUE(plan.resources.empty());
    // Offset 1 drew on the donor resource and is gone; offset 2 reads its own file and stays.
    EXPECT_EQ(offsets(plan), std::vector<uint64_t>{2});
    EXPECT_EQ(plan.plugins.size(), 2u);

    // A required resource without a path.
    m.generated_resource_defaults.clear();
    plan = m.resolve(k_game, "", k_disc, false);
    EXPECT_EQ(plan.errors, std::vector<std::string>{"alpha/main: required resource not selected: needed"});
}

}  // namespace
