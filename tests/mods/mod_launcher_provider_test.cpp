// The launcher's mod provider driven through its table, as a launcher would:
// record cuts and zero-fill, enumeration orders, removability, diagnostics
// seen from either party, resource statuses, the editing slots' errors and the
// commit's timing scope.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "runtime/diag/launch_timing.h"
#include "mods/mod_launcher_provider.h"
#include "mods/netplay/mod_netplay.h"
#include "tests/mods/mod_live_fixture.h"
#include "tests/support/hd_pack_writer.h"
#include "tests/support/texture_image_writer.h"
#include "tests/support/zip_writer.h"

namespace fs = std::filesystem;
using namespace Kelvane;

namespace {

// In TOML a bare key belongs to the table opened last. Top-level keys therefore go in through top,
// ahead of [[target]], and everything that opens a table goes in through tables.
std::string manifest(const std::string& id, const std::string& version, const std::string& top,
                     const std::string& tables) {
    return "format_version = 11\nid = \"" + id + "\"\nversion = \"" + version + "\"\n" + top +
           "[[target]]\ngame_id = \"*\"\n" + tables;
}

// Tests write their manifests first, then call start(), and then work through p. Where a state
// cannot easily be reached through the table, they change it directly through s().
class LauncherProvider : public kelvane_test::LiveModsTest {
protected:
    void SetUp() override {
        LiveModsTest::SetUp();
        // Both switches belong to the runtime and not to the fixture, so they are reset before and
        // after each test; otherwise one test's setting would reach the next.
        mod_runtime_set_hide_hidden_features(false);
        mod_runtime_set_netplay_content_negotiation(false);
        p = mod_runtime_launcher_provider();
    }
    void TearDown() override {
        mod_runtime_set_hide_hidden_features(false);
        mod_runtime_set_netplay_content_negotiation(false);
        LiveModsTest::TearDown();
    }
    // Writes one package version under mods/, where folder is "installed" or "bundled". The id
    // doubles as the name, so a test that gives a name in top as well would define the key twice.
    void put(const std::string& folder, const std::string& id, const std::string& version, const std::string& top,
             const std::string& tables) {
        dir.write("mods/" + folder + "/" + id + "/" + version + "/manifest.toml",
                  manifest(id, version, "name = \"" + id + "\"\n" + top, tables));
    }
    // Copies the text at once, so a result kept by a test does not change with later calls.
    std::string error() const { return p->error(p->user_data); }

    const VivovaLauncherCModProvider* p = nullptr;
};

// The latest timing record of a stage (zero when there is none).
HostLaunchTimingRecord last_timing(uint32_t stage) {
    // There is room for every slot, so the snapshot is not cut short by the buffer.
    std::vector<HostLaunchTimingRecord> records(k_launch_timing_slots);
    const uint32_t n = host_launch_timing_snapshot(records.data(), k_launch_timing_slots, nullptr, nullptr);
    // Runs from the last record down to the first. The test comes before the decrement, so the
    // unsigned index ends cleanly at 0 and an empty snapshot skips the loop.
    for (uint32_t i = n; i-- > 0;)
        if (records[i].stage == stage) return records[i];
    return HostLaunchTimingRecord{};
}

// Fills a whole record with one byte, so that a field the provider did not write can be told from
// one it set to zero. It fits plain C records only, because memset runs over the object.
template <typename Record>
Record filled_with(char byte) {
    Record r;
    std::memset(&r, byte, sizeof r);
    return r;
}

TEST_F(LauncherProvider, TheTableOffersWhatThisRuntimeHas) {
    EXPECT_EQ(p, mod_runtime_launcher_provider());
    EXPECT_EQ(p->user_data, nullptr);
    EXPECT_NE(p->feature_set_quick, nullptr);
    // Optional slots are null where the runtime has nothing to offer, and supports_preparation is
    // 0 to match the two null preparation slots.
    EXPECT_EQ(p->package_extension, nullptr);
    EXPECT_EQ(p->package_file_description, nullptr);
    EXPECT_EQ(p->supports_preparation, 0);
    EXPECT_EQ(p->prepare, nullptr);
    EXPECT_EQ(p->preparation_token, nullptr);
    EXPECT_EQ(p->load_error_count, nullptr);
    EXPECT_EQ(p->load_error_get, nullptr);
    // The slots have different function types, so they are cast to one pointer type to be checked
    // in a single loop.
    const void* const slots[] = {
        reinterpret_cast<const void*>(p->package_count),  reinterpret_cast<const void*>(p->package_get),
        reinterpret_cast<const void*>(p->option_get),     reinterpret_cast<const void*>(p->choice_get),
        reinterpret_cast<const void*>(p->version_count),  reinterpret_cast<const void*>(p->version_get),
        reinterpret_cast<const void*>(p->install),        reinterpret_cast<const void*>(p->remove),
        reinterpret_cast<const void*>(p->enable),         reinterpret_cast<const void*>(p->select),
        reinterpret_cast<const void*>(p->set_option),     reinterpret_cast<const void*>(p->commit),
        reinterpret_cast<const void*>(p->error),          reinterpret_cast<const void*>(p->feature_count),
        reinterpret_cast<const void*>(p->feature_get),    reinterpret_cast<const void*>(p->feature_option_get),
        reinterpret_cast<const void*>(p->feature_choice_get), reinterpret_cast<const void*>(p->feature_enable),
        reinterpret_cast<const void*>(p->feature_set_option), reinterpret_cast<const void*>(p->diagnostic_count),
        reinterpret_cast<const void*>(p->diagnostic_get), reinterpret_cast<const void*>(p->feature_resource_count),
        reinterpret_cast<const void*>(p->feature_resource_get),
        reinterpret_cast<const void*>(p->feature_resource_set_path),
        reinterpret_cast<const void*>(p->commit_netplay)};
    for (const void* slot : slots) EXPECT_NE(slot, nullptr);

    // The table is not fetched again: the setter has to show through the pointer a launcher
    // already holds.
    mod_runtime_set_hide_hidden_features(true);
    EXPECT_EQ(p->hide_hidden_features, 1);
    mod_runtime_set_hide_hidden_features(false);
    EXPECT_EQ(p->hide_hidden_features, 0);
}

TEST_F(LauncherProvider, LongTextsAreCutAndUnfilledFieldsReadZero) {
    // Ten links are declared but the record has room for eight, so L0 to L7 are kept and the last
    // two dropped.
    std::string links;
    for (int i = 0; i < 10; ++i)
        links += "[[author_link]]\nname = \"L" + std::to_string(i) + "\"\nurl = \"https://e.example/" +
                 std::to_string(i) + "\"\n";
    // At 200 characters the name is longer than its 128-byte field, which leaves 127 characters
    // and the terminator.
    const std::string long_name(200, 'n');
    // A two-byte sequence straddling the cut of the 64-byte licence.
    const std::string licence = std::string(62, 'l') + "\xC3\xA9" + "tail";
    dir.write("mods/installed/long/1.0.0/manifest.toml",
              manifest("long", "1.0.0",
                       "name = \"" + long_name + "\"\nauthor = \"Ann\"\nlicense = \"" + licence + "\"\n" + links,
                       "[[feature]]\nid = \"f\"\nname = \"F\"\n"));
    start();

    // Starts from a record full of x, so the empty texts and zero counts below must have been
    // written by the call.
    auto pkg = filled_with<VivovaLauncherCModPackage>('x');
    ASSERT_EQ(p->package_get(p->user_data, 0, &pkg), 1);
    // Cuts count bytes and not characters. The licence keeps 62 letters and the first byte of the
    // two-byte character, 63 bytes before the terminator, so a cut text may end in half a
    // character.
    const struct {
        const char* field;
        const char* got;
        std::string want;
    } texts[] = {
        {"name", pkg.name, std::string(127, 'n')},
        {"license", pkg.license, std::string(62, 'l') + "\xC3"},
        {"author", pkg.author, "Ann"},
        {"problem", pkg.problem, ""},
        {"description", pkg.description, ""},
        {"link 0", pkg.author_links[0].name, "L0"},
        {"link 7", pkg.author_links[7].url, "https://e.example/7"},
    };
    for (const auto& t : texts) EXPECT_EQ(std::string(t.got), t.want) << t.field;
    EXPECT_EQ(pkg.author_link_count, 8);
    EXPECT_EQ(pkg.has_problem, 0);
    EXPECT_EQ(pkg.has_enabled_feature, 0);
    // Beyond the NUL the buffer is zero, not the caller's bytes.
    EXPECT_EQ(pkg.author[4], 0);
    // The last byte of the cut name is its terminator.
    EXPECT_EQ(pkg.name[127], 0);

    // The feature record repeats the package's name, author and links, under the same limits, when
    // the feature gives no author of its own.
    auto feat = filled_with<VivovaLauncherCModFeature>('x');
    ASSERT_EQ(p->feature_get(p->user_data, 0, &feat), 1);
    EXPECT_EQ(std::string(feat.package_name), std::string(127, 'n'));
    EXPECT_EQ(std::string(feat.author), "Ann");  // the feature names none
    EXPECT_EQ(feat.author_link_count, 8);
    EXPECT_EQ(std::string(feat.diagnostic), "");
    EXPECT_EQ(feat.has_diagnostics, 0);
}

TEST_F(LauncherProvider, FailedGettersLeaveTheRecordAsItWas) {
    // The package has exactly one feature, option, choice and resource. Index 0 is therefore valid
    // for each kind and index 1 is the first past the end.
    put("installed", "a", "1.0.0", "",
        "[[feature]]\nid = \"f\"\nname = \"F\"\n[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"O\"\n"
        "type = \"choice\"\ndefault = \"x\"\n[[option.choice]]\nvalue = \"x\"\nlabel = \"X\"\n"
        "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\n");
    start();
    void* u = p->user_data;
    // These are the untouched references; the calls below get copies of them.
    const auto before_pkg = filled_with<VivovaLauncherCModPackage>('q');
    const auto before_opt = filled_with<VivovaLauncherCModOption>('q');
    const auto before_choice = filled_with<VivovaLauncherCModChoice>('q');
    const auto before_ver = filled_with<VivovaLauncherCModVersion>('q');
    const auto before_feat = filled_with<VivovaLauncherCModFeature>('q');
    const auto before_diag = filled_with<VivovaLauncherCModDiagnostic>('q');
    const auto before_res = filled_with<VivovaLauncherCModResource>('q');
    // Ties a call to the record it may not change. The record and its reference are held as plain
    // pointers with a size, so that one table covers all seven record types.
    struct Case {
        const char* call;
        std::function<int()> run;
        const void* record;
        const void* before;
        size_t size;
    };
    // Cases of the same type share one copy. That works because each call has to leave it
    // unchanged, but a failure in one case can make later ones fail as well.
    auto pkg = before_pkg;
    auto opt = before_opt;
    auto choice = before_choice;
    auto ver = before_ver;
    auto feat = before_feat;
    auto diag = before_diag;
    auto res = before_res;
    const Case cases[] = {
        {"package -1", [&] { return p->package_get(u, -1, &pkg); }, &pkg, &before_pkg, sizeof pkg},
        {"package 1", [&] { return p->package_get(u, 1, &pkg); }, &pkg, &before_pkg, sizeof pkg},
        {"option of null", [&] { return p->option_get(u, nullptr, 0, &opt); }, &opt, &before_opt, sizeof opt},
        {"option of unknown", [&] { return p->option_get(u, "zz", 0, &opt); }, &opt, &before_opt, sizeof opt},
        {"option 1", [&] { return p->option_get(u, "a", 1, &opt); }, &opt, &before_opt, sizeof opt},
        {"feature option -1", [&] { return p->feature_option_get(u, "a", "f", -1, &opt); }, &opt, &before_opt,
         sizeof opt},
        {"feature option of other feature", [&] { return p->feature_option_get(u, "a", "g", 0, &opt); }, &opt,
         &before_opt, sizeof opt},
        {"choice 1", [&] { return p->choice_get(u, "a", "o", 1, &choice); }, &choice, &before_choice,
         sizeof choice},
        {"choice of unknown option", [&] { return p->feature_choice_get(u, "a", "f", "zz", 0, &choice); }, &choice,
         &before_choice, sizeof choice},
        {"version 1", [&] { return p->version_get(u, "a", 1, &ver); }, &ver, &before_ver, sizeof ver},
        {"version of unknown", [&] { return p->version_get(u, "zz", 0, &ver); }, &ver, &before_ver, sizeof ver},
        {"feature 1", [&] { return p->feature_get(u, 1, &feat); }, &feat, &before_feat, sizeof feat},
        {"diagnostic 0", [&] { return p->diagnostic_get(u, "a", "f", 0, &diag); }, &diag, &before_diag,
         sizeof diag},
        {"resource 1", [&] { return p->feature_resource_get(u, "a", "f", 1, &res); }, &res, &before_res,
         sizeof res},
        {"resource of null feature", [&] { return p->feature_resource_get(u, "a", nullptr, 0, &res); }, &res,
         &before_res, sizeof res},
    };
    // The whole record is compared byte by byte, so a partial write before the failure is caught
    // in any field.
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), 0) << c.call;
        EXPECT_EQ(std::memcmp(c.record, c.before, c.size), 0) << c.call;
    }
    // A null record or a null id is answered with 0, like an unknown one.
    EXPECT_EQ(p->package_get(u, 0, nullptr), 0);
    EXPECT_EQ(p->version_count(u, nullptr), 0);
    EXPECT_EQ(p->diagnostic_count(u, "a", nullptr), 0);
    EXPECT_EQ(p->feature_resource_count(u, nullptr, "f"), 0);
    // Getters never report a reason.
    EXPECT_EQ(error(), "");
}

TEST_F(LauncherProvider, PackagesAndFeaturesComeInCatalogOrder) {
    // The packages are written as b, a, c, so the order a, b found below comes from the ids and
    // not from the order of writing.
    put("installed", "b", "1.0.0", "", "[[feature]]\nid = \"b1\"\nname = \"B1\"\n");
    // The features are declared a2 before a1. They must come back in that order: packages are
    // sorted by id, but the features inside one keep the manifest's order.
    put("installed", "a", "1.0.0", "",
        "[[feature]]\nid = \"a2\"\nname = \"A2\"\n[[feature]]\nid = \"a1\"\nname = \"A1\"\nhidden = true\n"
        "channel = \"experimental\"\nauthor = \"Own\"\nvsync = \"off\"\n");
    put("installed", "c", "1.0.0", "", "[[feature]]\nid = \"c1\"\nname = \"C1\"\n");
    start();
    // c's stored choice names a version the catalog lacks.
    s().manager.selections["c"].version = "9.9.9";
    // The count still includes c, although its selected version cannot be resolved and index 2
    // gives no record. A caller has to check the result of package_get and not rely on the count
    // alone.
    EXPECT_EQ(p->package_count(p->user_data), 3);
    VivovaLauncherCModPackage pkg{};
    ASSERT_EQ(p->package_get(p->user_data, 0, &pkg), 1);
    EXPECT_STREQ(pkg.id, "a");
    ASSERT_EQ(p->package_get(p->user_data, 1, &pkg), 1);
    EXPECT_STREQ(pkg.id, "b");
    EXPECT_EQ(p->package_get(p->user_data, 2, &pkg), 0);
    // The failed read left the previous record in place, so it still names b.
    EXPECT_STREQ(pkg.id, "b");

    // The two features of a and the one of b make three; c adds none because its selected version
    // is not there.
    ASSERT_EQ(p->feature_count(p->user_data), 3);
    // The channel reads 1 for "experimental" and 0 where none is given, and an author appears only
    // where the feature or its package names one.
    const struct {
        const char* package;
        const char* feature;
        int hidden, channel, vsync_off;
        const char* author;
    } want[] = {{"a", "a2", 0, 0, 0, ""}, {"a", "a1", 1, 1, 1, "Own"}, {"b", "b1", 0, 0, 0, ""}};
    for (int i = 0; i < 3; ++i) {
        VivovaLauncherCModFeature f;
        // The record starts with a non-zero pattern, so a zero in camera_controls shows that the
        // field was written.
        std::memset(&f, 0x5a, sizeof f);
        ASSERT_EQ(p->feature_get(p->user_data, i, &f), 1) << i;
        EXPECT_EQ(f.camera_controls, 0) << i;
        EXPECT_STREQ(f.package_id, want[i].package) << i;
        EXPECT_STREQ(f.id, want[i].feature) << i;
        EXPECT_STREQ(f.version, "1.0.0") << i;
        EXPECT_EQ(f.hidden, want[i].hidden) << i;
        EXPECT_EQ(f.channel, want[i].channel) << i;
        EXPECT_EQ(f.vsync_off, want[i].vsync_off) << i;
        EXPECT_STREQ(f.author, want[i].author) << i;
        // None of the manifests gives a group, so "General" is the default.
        EXPECT_STREQ(f.group, "General") << i;
    }
    VivovaLauncherCModFeature f{};
    EXPECT_EQ(p->feature_get(p->user_data, 3, &f), 0);

    // A switch and a quick-list change show in the next read.
    ASSERT_EQ(p->feature_enable(p->user_data, "b", "b1", 1), 1);
    ASSERT_EQ(p->feature_set_quick(p->user_data, "b", "b1", 1), 1);
    ASSERT_EQ(p->feature_get(p->user_data, 2, &f), 1);
    EXPECT_EQ(f.enabled, 1);
    EXPECT_EQ(f.quick_visible, 1);
    // The package's flag follows from its features, so switching on b1 alone is enough to set it.
    ASSERT_EQ(p->package_get(p->user_data, 1, &pkg), 1);
    EXPECT_EQ(pkg.has_enabled_feature, 1);
}

TEST_F(LauncherProvider, OptionsReportTypeValuesChoicesAndDisabling) {
    // Feature f owns "off" and "mode", and g owns "speed". The mode option names "off" as the one
    // that disables it.
    put("installed", "o", "1.0.0", "",
        "[[feature]]\nid = \"f\"\nname = \"F\"\n[[feature]]\nid = \"g\"\nname = \"G\"\n"
        "[[option]]\nfeature = \"f\"\nid = \"off\"\nlabel = \"Off\"\ntype = \"boolean\"\ndefault = \"false\"\n"
        "[[option]]\nfeature = \"f\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"b\"\n"
        "disabled_by = \"off\"\n[[option.choice]]\nvalue = \"a\"\nlabel = \"Alpha\"\n"
        "[[option.choice]]\nvalue = \"b\"\nlabel = \"Beta\"\n"
        "[[option]]\nfeature = \"g\"\nid = \"speed\"\nlabel = \"Speed\"\ntype = \"integer\"\nmin = 1\nmax = 9\n"
        "step = 2\ndefault = 3\n");
    start();
    void* u = p->user_data;
    VivovaLauncherCModPackage pkg{};
    ASSERT_EQ(p->package_get(u, 0, &pkg), 1);
    // The package count runs over the options of all its features.
    EXPECT_EQ(pkg.option_count, 3);

    // Types are reported as 0 for boolean, 1 for choice and 2 for integer. Values are text for
    // each type, so the integer default 3 reads as "3".
    const struct {
        int index;
        const char* id;
        int type;
        const char* value;
        int choices;
    } want[] = {{0, "off", 0, "false", 0}, {1, "mode", 1, "b", 2}, {2, "speed", 2, "3", 0}};
    for (const auto& w : want) {
        VivovaLauncherCModOption o{};
        ASSERT_EQ(p->option_get(u, "o", w.index, &o), 1) << w.id;
        EXPECT_STREQ(o.id, w.id);
        EXPECT_EQ(o.type, w.type) << w.id;
        EXPECT_STREQ(o.value, w.value) << w.id;
        // Nothing has been changed yet, so the value and the default are the same.
        EXPECT_STREQ(o.default_value, w.value) << w.id;
        EXPECT_EQ(o.choice_count, w.choices) << w.id;
        EXPECT_EQ(o.disabled, 0) << w.id;
    }
    VivovaLauncherCModOption o{};
    ASSERT_EQ(p->option_get(u, "o", 2, &o), 1);
    EXPECT_EQ(o.min, 1);
    EXPECT_EQ(o.max, 9);
    EXPECT_EQ(o.step, 2);

    VivovaLauncherCModChoice c{};
    // This getter finds the option by package and id alone. The feature getter below also needs
    // the owning feature, so asking g for "mode" fails.
    ASSERT_EQ(p->choice_get(u, "o", "mode", 1, &c), 1);
    EXPECT_STREQ(c.value, "b");
    EXPECT_STREQ(c.label, "Beta");
    ASSERT_EQ(p->feature_choice_get(u, "o", "f", "mode", 0, &c), 1);
    EXPECT_STREQ(c.label, "Alpha");
    EXPECT_EQ(p->feature_choice_get(u, "o", "g", "mode", 0, &c), 0);

    // Feature-level options count and read per feature.
    ASSERT_EQ(p->feature_option_get(u, "o", "g", 0, &o), 1);
    EXPECT_STREQ(o.id, "speed");
    EXPECT_EQ(p->feature_option_get(u, "o", "g", 1, &o), 0);
    ASSERT_EQ(p->feature_set_option(u, "o", "g", "speed", "7"), 1);
    // A changed value shows only in a new read; the record filled earlier is a copy.
    ASSERT_EQ(p->feature_option_get(u, "o", "g", 0, &o), 1);
    EXPECT_STREQ(o.value, "7");
    VivovaLauncherCModFeature f{};
    ASSERT_EQ(p->feature_get(u, 0, &f), 1);
    // Only the feature's own options are counted, two of the package's three.
    EXPECT_EQ(f.option_count, 2);

    // The package-level value of the disabling option decides.
    s().manager.selections["o"].values["off"] = "true";
    // Index 1 within f is "mode", which is now disabled but still listed.
    ASSERT_EQ(p->feature_option_get(u, "o", "f", 1, &o), 1);
    EXPECT_STREQ(o.id, "mode");
    EXPECT_EQ(o.disabled, 1);
    ASSERT_EQ(p->option_get(u, "o", 0, &o), 1);
    EXPECT_STREQ(o.value, "true");
}

TEST_F(LauncherProvider, VersionsComeHighestFirstAndRemovabilityFollowsUse) {
    // As text "1.9.0" would sort above "1.10.0". Compared number by number, 10 is greater than 9,
    // so 1.10.0 comes first.
    put("installed", "v", "1.9.0", "", "[[feature]]\nid = \"f\"\nname = \"F\"\n");
    put("installed", "v", "1.10.0", "", "[[feature]]\nid = \"f\"\nname = \"F\"\n");
    put("bundled", "bun", "1.0.0", "", "[[feature]]\nid = \"f\"\nname = \"F\"\n");
    // This package's only feature needs v's feature, so v can come into use without being switched
    // on itself.
    put("installed", "need", "1.0.0", "",
        "[[feature]]\nid = \"n\"\nname = \"N\"\n[[requirement]]\nfeature = \"n\"\npackage = \"v\"\n"
        "requires_feature = \"f\"\n");
    start();
    void* u = p->user_data;
    ASSERT_EQ(p->version_count(u, "v"), 2);
    EXPECT_EQ(p->version_count(u, "zz"), 0);
    VivovaLauncherCModVersion v{};
    ASSERT_EQ(p->version_get(u, "v", 0, &v), 1);
    EXPECT_STREQ(v.version, "1.10.0");
    // No version of v has been chosen, so the highest one counts as selected.
    EXPECT_EQ(v.selected, 1);
    EXPECT_EQ(v.removable, 1);
    ASSERT_EQ(p->version_get(u, "v", 1, &v), 1);
    EXPECT_STREQ(v.version, "1.9.0");
    EXPECT_EQ(v.selected, 0);

    // Reads the package again on each call, because removability changes with every edit made
    // below.
    auto removable = [&](int index) {
        VivovaLauncherCModPackage pkg{};
        EXPECT_EQ(p->package_get(u, index, &pkg), 1);
        return pkg.removable;
    };
    // Catalog order: bun, need, v.
    EXPECT_EQ(removable(0), 0);
    // Switching the feature off rules out use as the reason, which leaves the bundled folder as
    // what prevents removal.
    ASSERT_EQ(p->feature_enable(u, "bun", "f", 0), 1);
    EXPECT_EQ(removable(0), 0);  // bundled, whatever its use
    ASSERT_EQ(p->version_get(u, "bun", 0, &v), 1);
    EXPECT_EQ(v.removable, 0);
    EXPECT_EQ(removable(2), 1);

    // On only through need's requirement: in use all the same.
    ASSERT_EQ(p->feature_enable(u, "need", "n", 1), 1) << error();
    // Nothing was switched on in v itself; the requirement of the other package is enough to hold
    // it.
    EXPECT_EQ(removable(2), 0);
    ASSERT_EQ(p->version_get(u, "v", 0, &v), 1);
    EXPECT_EQ(v.removable, 0);
    ASSERT_EQ(p->version_get(u, "v", 1, &v), 1);
    EXPECT_EQ(v.removable, 1);  // the other installed version stays removable
    // The remove slot applies the same rule as the flag, so a launcher that ignores the flag gets
    // a refusal and a reason.
    EXPECT_EQ(p->remove(u, "v", "1.10.0"), 0);
    EXPECT_NE(error(), "");
    // Use is worked out anew after each edit, so v is free again as soon as its dependant goes
    // off.
    ASSERT_EQ(p->feature_enable(u, "need", "n", 0), 1);
    EXPECT_EQ(removable(2), 1);

    ASSERT_EQ(p->select(u, "v", "1.9.0"), 1) << error();
    // Selecting a version does not reorder the list: 1.9.0 stays at index 1 below 1.10.0.
    ASSERT_EQ(p->version_get(u, "v", 1, &v), 1);
    EXPECT_EQ(v.selected, 1);
    // Only versions in the catalog can be selected; any other is refused with a reason.
    EXPECT_EQ(p->select(u, "v", "3.0.0"), 0);
    EXPECT_NE(error(), "");
    // The success also clears the reason left by the failed selection just before.
    ASSERT_EQ(p->remove(u, "v", "1.10.0"), 1) << error();
    EXPECT_EQ(error(), "");
    EXPECT_EQ(p->version_count(u, "v"), 1);
}

TEST_F(LauncherProvider, DiagnosticsNameTheOtherParty) {
    put("installed", "a", "1.0.0", "", "[[feature]]\nid = \"f\"\nname = \"F\"\n");
    put("installed", "b", "1.0.0", "", "[[feature]]\nid = \"g\"\nname = \"G\"\n");
    start();
    // The diagnostic is put straight into the preview, so the test needs no two packages that
    // really write to one address.
    ModResolution::Diagnostic d;
    d.message = "both write 0x80010000";
    d.resource = "main_exe 0x80010000";
    d.package = "a";
    d.feature = "f";
    d.other_package = "b";
    d.other_feature = "g";
    // The copy keeps features f and g and changes only the packages, so a lookup that compared
    // feature names alone would count it too.
    ModResolution::Diagnostic unrelated = d;
    unrelated.package = "x";
    unrelated.other_package = "y";
    unrelated.message = "elsewhere";
    // The unrelated entry stands first, so index 0 has to mean the first match for the feature
    // asked about and not the first entry of the list.
    s().preview.diagnostics = {unrelated, d};
    void* u = p->user_data;
    // The one entry is read from both sides. Whichever party asks, the record has to name the
    // other one.
    const struct {
        const char* package;
        const char* feature;
        const char* other_package;
        const char* other_feature;
    } cases[] = {{"a", "f", "b", "g"}, {"b", "g", "a", "f"}};
    for (const auto& c : cases) {
        ASSERT_EQ(p->diagnostic_count(u, c.package, c.feature), 1) << c.package;
        VivovaLauncherCModDiagnostic out{};
        ASSERT_EQ(p->diagnostic_get(u, c.package, c.feature, 0, &out), 1);
        EXPECT_EQ(out.severity, 2);
        EXPECT_STREQ(out.message, "both write 0x80010000");
        EXPECT_STREQ(out.resource, "main_exe 0x80010000");
        EXPECT_STREQ(out.package_id, c.other_package);
        EXPECT_STREQ(out.feature_id, c.other_feature);
    }
    // Package and feature have to match as a pair: a and g both occur in the entry, but on
    // different sides.
    EXPECT_EQ(p->diagnostic_count(u, "a", "g"), 0);
    VivovaLauncherCModFeature f{};
    // The feature list also carries the text of the diagnostic, here for the party stored second.
    ASSERT_EQ(p->feature_get(u, 1, &f), 1);
    EXPECT_STREQ(f.id, "g");
    EXPECT_EQ(f.has_diagnostics, 1);
    EXPECT_STREQ(f.diagnostic, "both write 0x80010000");
}

TEST_F(LauncherProvider, ResourceStatusesFollowThePathOnDisk) {
    // The hidden resource is declared between the other two, so any slip in skipping it would
    // shift the index of "bin".
    put("installed", "r", "1.0.0", "",
        "[[feature]]\nid = \"f\"\nname = \"F\"\n"
        "[[resource]]\nfeature = \"f\"\nid = \"dir\"\nlabel = \"Dir\"\nformat = \"folder\"\nrequired = true\n"
        "[[resource]]\nfeature = \"f\"\nid = \"secret\"\nlabel = \"S\"\nhidden = true\n"
        "[[resource]]\nfeature = \"f\"\nid = \"bin\"\nlabel = \"Bin\"\nfile_patterns = \"*.bin,*.img\"\n"
        "file_description = \"Images\"\n");
    start();
    void* u = p->user_data;
    // Hidden resources are left out of the count and of the numbering, so "bin" is at index 1.
    ASSERT_EQ(p->feature_resource_count(u, "r", "f"), 2);
    // One file and the folder holding it serve as the right and the wrong kind of path for both
    // formats.
    const fs::path file = dir.write("pick/data.bin", "x");
    const fs::path folder = dir.dir() / "pick";
    // The order matters. Each path stays stored for the cases after it, so the "Not selected" case
    // has to come first, while nothing is stored yet. A path of the wrong kind is reported like
    // one that does not exist.
    const struct {
        int index;
        const char* id;
        fs::path path;
        const char* status;
        int selected;
    } cases[] = {
        {0, "dir", "", "Not selected", 0},       {0, "dir", file, "Selected path is missing", 0},
        {0, "dir", folder, "Selected", 1},       {1, "bin", folder, "Selected path is missing", 0},
        {1, "bin", file, "Selected", 1},         {1, "bin", dir.dir() / "gone.bin", "Selected path is missing", 0},
    };
    for (const auto& c : cases) {
        // Stored as a saved state.toml may hold it, the selection's own checks aside.
        if (!c.path.empty()) s().manager.selections["r"].features["f"].resources[c.id] = c.path.string();
        VivovaLauncherCModResource out{};
        ASSERT_EQ(p->feature_resource_get(u, "r", "f", c.index, &out), 1);
        EXPECT_STREQ(out.id, c.id);
        // The stored path is shown as it is even when it cannot be used, so the user can see what
        // was chosen.
        EXPECT_STREQ(out.path, c.path.string().c_str()) << c.id;
        EXPECT_STREQ(out.status, c.status) << c.id << " " << c.path;
        EXPECT_EQ(out.selected, c.selected) << c.id << " " << c.path;
    }
    VivovaLauncherCModResource out{};
    ASSERT_EQ(p->feature_resource_get(u, "r", "f", 0, &out), 1);
    EXPECT_EQ(out.required, 1);
    EXPECT_STREQ(out.format, "folder");
    ASSERT_EQ(p->feature_resource_get(u, "r", "f", 1, &out), 1);
    EXPECT_STREQ(out.file_patterns, "*.bin,*.img");
    EXPECT_STREQ(out.file_description, "Images");
    // The manifest gives no format for this resource, so it is taken as a file.
    EXPECT_STREQ(out.format, "file");
    ASSERT_EQ(p->feature_resource_set_path(u, "r", "f", "bin", file.string().c_str()), 1) << error();
    EXPECT_EQ(s().manager.feature_resource_path("r", "f", "bin"), file);
    // The setter checks the kind of path before storing it, which the direct writes in the loop
    // above went around.
    EXPECT_EQ(p->feature_resource_set_path(u, "r", "f", "dir", file.string().c_str()), 0);
    EXPECT_EQ(error(), "selected resource path is not a directory");
    EXPECT_EQ(p->feature_resource_set_path(u, "r", "f", "nope", "x"), 0);
    EXPECT_NE(error(), "");
}

TEST_F(LauncherProvider, TexturePackFoldersAreValidatedBeforeTheyAreKept) {
    // The resource names a texture game id, and the feature has a "replacements" option that is on
    // by default. Together they decide whether a chosen folder is checked as a texture pack.
    put("installed", "tex", "1.0.0", "",
        "[[feature]]\nid = \"hd\"\nname = \"HD\"\n[[option]]\nfeature = \"hd\"\nid = \"replacements\"\n"
        "label = \"R\"\ntype = \"boolean\"\ndefault = \"true\"\n[[resource]]\nfeature = \"hd\"\nid = \"pack\"\n"
        "label = \"Pack\"\nformat = \"folder\"\ntexture_game_id = \"SLES-06482\"\n");
    start();
    void* u = p->user_data;
    kelvane_test::HdPackFolder packs;
    // The file name is built from the key of a 64 x 32 texture, and the image written below has
    // the same size, so name and content agree.
    const std::string name = kelvane_test::duck_name(kelvane_test::duck_upload_key(DUCK_TEXTURE_C16, 0x501, 64, 32));
    packs.duck("SLES-06482", {name});
    const auto png = kelvane_test::png_rgba(kelvane_test::test_rgba(64, 32, 1), 64, 32);
    packs.file("SLES-06482/replacements/" + name, std::string(png.begin(), png.end()));
    // An existing folder without a pack, so that the refusal below concerns its content and not a
    // missing path.
    fs::create_directories(packs.path() / "empty");

    // The folder above the pack is taken and the pack folder itself stored.
    ASSERT_EQ(p->feature_resource_set_path(u, "tex", "hd", "pack", packs.path().string().c_str()), 1) << error();
    const fs::path stored = s().manager.feature_resource_path("tex", "hd", "pack");
    // Both sides are made canonical, so a link or a different spelling in the temporary path does
    // not matter.
    EXPECT_EQ(fs::weakly_canonical(stored), fs::weakly_canonical(packs.path() / "SLES-06482"));
    VivovaLauncherCModResource out{};
    ASSERT_EQ(p->feature_resource_get(u, "tex", "hd", 0, &out), 1);
    EXPECT_EQ(out.selected, 1);
    EXPECT_NE(std::string(out.status), "");

    // A folder without a pack: refused with the validator's text, old path kept.
    EXPECT_EQ(p->feature_resource_set_path(u, "tex", "hd", "pack", (packs.path() / "empty").string().c_str()), 0);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(error().rfind("Not installed - ", 0), 0u) << error();
    EXPECT_EQ(s().manager.feature_resource_path("tex", "hd", "pack"), stored);

    // With replacements off any folder is stored as given.
    ASSERT_EQ(p->feature_set_option(u, "tex", "hd", "replacements", "false"), 1);
    ASSERT_EQ(p->feature_resource_set_path(u, "tex", "hd", "pack", (packs.path() / "empty").string().c_str()), 1);
    ASSERT_EQ(p->feature_resource_get(u, "tex", "hd", 0, &out), 1);
    // Storing the folder does not make it a pack: it is kept, but still reads as not selected,
    // with the same kind of text that the refusal gave.
    EXPECT_EQ(out.selected, 0);
    EXPECT_EQ(std::string(out.status).rfind("Not installed - ", 0), 0u) << out.status;
    EXPECT_EQ(texture_install_status().size(), 1u);  // remembered for the next frame
}

TEST_F(LauncherProvider, EditingSlotsKeepTheirFailureUntilTheNextEdit) {
    put("installed", "e", "1.0.0", "",
        "[[feature]]\nid = \"f\"\nname = \"F\"\n");
    // Written out by hand because manifest() sets format version 11. This older format has no
    // [[feature]] table, so its option belongs to the package and is edited through set_option.
    dir.write("mods/installed/old/1.0.0/manifest.toml",
              "format_version = 1\nid = \"old\"\nversion = \"1.0.0\"\nname = \"Old\"\n[[target]]\n"
              "game_id = \"*\"\n[[option]]\nid = \"speed\"\nlabel = \"S\"\ntype = \"integer\"\nmin = 1\n"
              "max = 9\ndefault = 2\n");
    start();
    void* u = p->user_data;
    // The option allows 1 to 9, so 99 is refused.
    EXPECT_EQ(p->set_option(u, "old", "speed", "99"), 0);
    // Keeps the exact text, so the check after the quick-list change can show that the same reason
    // is still there.
    const std::string failure = error();
    EXPECT_NE(failure, "");
    // A quick-list change that succeeds keeps the earlier failure.
    ASSERT_EQ(p->feature_set_quick(u, "e", "f", 1), 1);
    EXPECT_EQ(error(), failure);
    // A failed quick-list change does replace the reason, although a successful one leaves it
    // alone.
    EXPECT_EQ(p->feature_set_quick(u, "e", "zz", 1), 0);
    EXPECT_EQ(error(), "unknown feature: e/zz");
    ASSERT_EQ(p->set_option(u, "old", "speed", "5"), 1);
    // A successful option edit clears the reason, unlike the quick-list change above.
    EXPECT_EQ(error(), "");
    EXPECT_EQ(s().manager.selections.at("old").values.at("speed"), "5");
    ASSERT_EQ(p->enable(u, "old", 1), 1);
    EXPECT_TRUE(s().manager.selections.at("old").enabled);
    EXPECT_EQ(p->enable(u, "zz", 1), 0);
    EXPECT_NE(error(), "");
    // The archive does not exist, so the installer has to give a reason and not just return 0.
    EXPECT_EQ(p->install(u, (dir.dir() / "missing.psxmod").string().c_str()), 0);
    EXPECT_NE(error(), "");
    EXPECT_EQ(p->install(u, nullptr), 0);
}

// A launcher that never started the mod runtime: every editing slot gives the
// one reason and nothing is written where the program happens to run.
TEST_F(LauncherProvider, EditsNeedAStartedRuntimeWithAFolder) {
    // The archive is a valid package and start() is never called, so only the state of the runtime
    // can cause the refusals.
    const std::vector<uint8_t> bytes = kelvane_test::zip_archive(
        {{"manifest.toml",
          kelvane_test::bytes_of(manifest("z", "1.0.0", "name = \"Zed\"\n", "[[feature]]\nid = \"f\"\nname = \"F\"\n"))}});
    const fs::path archive = dir.dir() / "z.psxmod";
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const fs::path work = dir.dir() / "work";
    fs::create_directories(work);
    // Puts the working folder back even if the test ends early. The old path is stored when the
    // object is created, so it has to stand before the change below, and it is restored before
    // TearDown runs.
    struct Back {
        fs::path to = fs::current_path();
        ~Back() { fs::current_path(to); }
    } back;
    // A relative path used by mistake would now create something in this empty folder, which is
    // checked at the end.
    fs::current_path(work);
    void* u = p->user_data;
    const std::string reason = "The mod system is not running, so mods cannot be installed, removed or changed.";
    // The arguments differ, but none of them should matter, as the refusal has to come before they
    // are looked at.
    const std::function<int()> edits[] = {
        [&] { return p->install(u, archive.string().c_str()); },
        [&] { return p->remove(u, "z", "1.0.0"); },
        [&] { return p->enable(u, "z", 1); },
        [&] { return p->select(u, "z", "1.0.0"); },
        [&] { return p->set_option(u, "z", "o", "1"); },
        [&] { return p->feature_enable(u, "z", "f", 1); },
        [&] { return p->feature_set_option(u, "z", "f", "o", "1"); },
        [&] { return p->feature_resource_set_path(u, "z", "f", "r", "/x"); },
        [&] { return p->feature_set_quick(u, "z", "f", 1); },
    };
    // The first pass marks the runtime as initialised and the second does not; each slot has to
    // give the same reason in both.
    for (int root_set = 0; root_set < 2; ++root_set) {
        // Initialised over an empty folder name, or not initialised at all.
        s().initialized = root_set == 0;
        for (size_t i = 0; i < std::size(edits); ++i) {
            // Cleared before each call, so a slot that fails without a reason is not covered by
            // the text of the one before.
            s().last_error.clear();
            EXPECT_EQ(0, edits[i]()) << "slot " << i;
            EXPECT_EQ(reason, error()) << "slot " << i;
        }
    }
    EXPECT_TRUE(fs::is_empty(work));
    // A commit without mods succeeds: there is nothing to commit.
    EXPECT_EQ(1, p->commit(u, ""));
}

TEST_F(LauncherProvider, AnInstalledArchiveIsListedAndSelected) {
    // Version 1.0.0 is in place before the start, so the archive's 1.2.0 comes in as an update.
    put("installed", "z", "1.0.0", "", "[[feature]]\nid = \"f\"\nname = \"F\"\n");
    start();
    const std::vector<uint8_t> bytes = kelvane_test::zip_archive(
        {{"manifest.toml", kelvane_test::bytes_of(manifest("z", "1.2.0", "name = \"Zed\"\n",
                                                           "[[feature]]\nid = \"f\"\nname = \"F\"\n"))}});
    const fs::path archive = dir.dir() / "z.psxmod";
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    void* u = p->user_data;
    // A stale reason is planted to show that a successful install clears it.
    s().last_error = "earlier";
    ASSERT_EQ(p->install(u, archive.string().c_str()), 1) << error();
    EXPECT_EQ(error(), "");
    // The new version stands beside the old one and does not replace it.
    ASSERT_EQ(p->version_count(u, "z"), 2);
    VivovaLauncherCModPackage pkg{};
    ASSERT_EQ(p->package_get(u, 0, &pkg), 1);
    // The package record describes the selected version, so both the version and the name now come
    // from the archive.
    EXPECT_STREQ(pkg.version, "1.2.0");
    EXPECT_STREQ(pkg.name, "Zed");
    EXPECT_EQ(s().manager.selections.at("z").version, "1.2.0");
    // The same archive again is refused by the installer.
    EXPECT_EQ(p->install(u, archive.string().c_str()), 0);
    EXPECT_NE(error(), "");
}

TEST_F(LauncherProvider, CommitRunsInsideItsOwnTimingScope) {
    // The package lists itself under conflicts. That does no harm while its feature is off, and
    // gives the test a commit that fails once it is on.
    put("installed", "c", "1.0.0", "conflicts = [\"c\"]\n", "[[feature]]\nid = \"f\"\nname = \"F\"\n");
    start();
    void* u = p->user_data;
    // Looks up the newest record of the commit stage, so it has to be called right after the
    // commit in question.
    auto last_provider_commit = [] { return last_timing(k_launch_provider_commit); };
    const fs::path disc = dir.write("disc.bin", std::string(2352 * 4, '\0'));
    ASSERT_EQ(p->commit(u, disc.string().c_str()), 1) << error();
    EXPECT_EQ(error(), "");
    const HostLaunchTimingRecord ok = last_provider_commit();
    // A zero id would mean that no record was found, or that the commit ran outside a scope.
    EXPECT_NE(ok.scope_id, 0u);
    EXPECT_EQ(ok.ok, 1u);
    EXPECT_EQ(s().session_disc, disc);

    ASSERT_EQ(p->feature_enable(u, "c", "f", 1), 1) << error();
    // The feature is on by now, so this commit has to fail and leave a reason.
    EXPECT_EQ(p->commit(u, nullptr), 0);
    EXPECT_NE(error(), "");
    const HostLaunchTimingRecord failed = last_provider_commit();
    // The second commit opened a scope of its own, with a higher id than the first.
    EXPECT_GT(failed.scope_id, ok.scope_id);
    // A failed commit is recorded too, marked as not ok.
    EXPECT_EQ(failed.ok, 0u);
}

TEST_F(LauncherProvider, NetplayCommitsFollowTheProfileAndTheNegotiationSwitch) {
    put("installed", "n", "1.0.0", "", "[[feature]]\nid = \"f\"\nname = \"F\"\n");
    start();
    void* u = p->user_data;
    const fs::path disc = dir.write("disc.bin", std::string(2352 * 4, '\0'));
    // The feature is on in all the cases below, so a session without mods cannot be explained by
    // an empty selection.
    ASSERT_EQ(p->feature_enable(u, "n", "f", 1), 1) << error();
    auto last = [] { return last_timing(k_launch_provider_netplay_commit); };

    // Neither a profile nor negotiation: a vanilla session, whatever is selected.
    s().last_error = "earlier";
    ASSERT_EQ(p->commit_netplay(u, disc.string().c_str()), 1) << error();
    EXPECT_EQ(error(), "");
    // The two flags differ on purpose: the commit has taken place, but there is no mod plan behind
    // it.
    EXPECT_TRUE(s().plan_committed);
    EXPECT_FALSE(s().plan.ok);
    EXPECT_EQ(last().ok, 1u);

    // Negotiation without a lobby match: the player's own selection, directly.
    mod_runtime_set_netplay_content_negotiation(true);
    // The selection is the same as before; only the switch has changed, and now the plan holds the
    // player's package.
    ASSERT_EQ(p->commit_netplay(u, disc.string().c_str()), 1) << error();
    EXPECT_TRUE(s().plan.ok);
    ASSERT_EQ(s().plan.packages.size(), 1u);
    EXPECT_EQ(s().plan.packages[0]->id, "n");
    // Ends this netplay session before a profile is registered, so the last case starts without
    // its state.
    mod_runtime_end_netplay();

    // A registered profile wins; its simulation plug-in is missing here.
    PSXModNetplayProfile profile{};
    // No plug-in is registered under this id in the test, so the commit gets as far as looking for
    // it and stops there.
    profile.plugin_id = "test.absent-simulation";
    profile.version = "1";
    ASSERT_EQ(psx_mod_register_netplay_profile(&profile), 1);
    // Negotiation is still switched on and would have led to a commit, so the failure shows that
    // the profile is considered first.
    EXPECT_EQ(p->commit_netplay(u, nullptr), 0);
    EXPECT_EQ(error(), "Title netplay simulation plugin is not registered");
    // The early stop is recorded under the netplay stage as a failed commit.
    EXPECT_EQ(last().ok, 0u);
}

}  // namespace
