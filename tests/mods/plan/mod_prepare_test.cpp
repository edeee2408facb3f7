// Resource preparation with a fake media preparer: which features run it,
// what it is given, progress and cancelling, output checks, the timing
// record of each run, and selections left untouched by any failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mods/packages/mod_package_manager.h"
#include "mods/plugins/mod_plugins.h"
#include "runtime/diag/launch_timing.h"
#include "tests/mods/mod_catalog_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace Kelvane;
using kelvane_test::add;

// Drives prepare_resources over in-memory packages, with a scripted callback in place of a real
// media preparer. Before each test the fixture resets the process-wide fake and timing log and
// stores an input path; the test then adds packages, scripts the fake's body and calls run. The
// fake logs the context it receives and lets the body decide outputs, error text and result.
// Checks then compare those contexts, the progress calls, the error line and the manager's
// selections. The body has to be set after the reset and before run, since the registered callback
// reads it from shared state.
const std::string k_game = "SLUS-00001";

// What the fake preparer returns, and what it was given.
struct Fake {
    // Left empty, the fake succeeds without outputs, which is enough for "legacy" but not for
    // "rip", whose "track" is a required output.
    std::function<bool(const ModPrepareContext&, std::map<std::string, fs::path>&, std::string&)> body;
    // Contexts are copied in call order, so the length is the number of runs. The package is still
    // reached through a pointer, so read it while the manager holds its catalog.
    std::vector<ModPrepareContext> seen;
};
// The preparer is registered once for the whole process, so it cannot capture one test's state and
// finds the current script and log here.
Fake s_fake;

// The context is logged before the body runs, so a body that returns false or throws still counts
// as one run.
bool fake_prepare(const ModPrepareContext& c, std::map<std::string, fs::path>& outputs, std::string& error) {
    s_fake.seen.push_back(c);
    return s_fake.body ? s_fake.body(c, outputs, error) : true;
}

// input_only separates what the preparer is given from what it may return. Without verified the
// digest stays empty, and such a resource is refused as an output.
ModResource resource(const std::string& feature, const std::string& id, bool required, bool input_only,
                     bool verified = true) {
    ModResource r;
    r.feature = feature;
    r.id = id;
    r.label = "the " + id;
    r.required = required;
    r.input_only = input_only;
    // The tests create no files, so size and digest merely fill the declaration and are not
    // compared with real contents.
    r.size = 4;
    if (verified) r.sha256 = std::string(64, 'a');
    return r;
}

// "Disc Tools" with two features: "rip" (on by default) and "extra" (off).
ModPackage prepared(const std::string& id = "tools", const std::string& preparer = "t-fake-prep") {
    ModPackage p;
    p.id = id;
    p.name = "Disc Tools";
    p.version = "1.0.0";
    p.prepare = preparer;
    // Both features keep their other fields at the defaults; "extra" runs only after a test
    // switches it on.
    ModFeature rip, extra;
    rip.id = "rip", rip.name = "Rip", rip.default_enabled = true;
    extra.id = "extra", extra.name = "Extra";
    p.features = {rip, extra};
    // The matching target comes second, so the whole list has to be searched. run passes no image
    // digests, so the two given here have nothing to match.
    p.targets = {{"other", "", ""}, {k_game, std::string(64, '1'), std::string(64, '2')}};
    // One resource for each role the checks tell apart: required and optional input, required and
    // optional output, an output without a digest, and an output that belongs to the other
    // feature.
    p.resources = {resource("rip", "source", true, true), resource("rip", "optional-in", false, true),
                   resource("rip", "track", true, false), resource("rip", "bonus", false, false),
                   resource("rip", "loose", false, false, false), resource("extra", "extra-out", false, false)};
    return p;
}

// Records progress reports and can cancel at a chosen one.
struct Progress {
    std::vector<std::pair<float, std::string>> calls;
    std::string refuse_at;  // a text the callback answers false to
    // The returned function holds a pointer to this object, so the Progress must stay in place and
    // outlive the prepare call.
    ModPrepareProgress callable() {
        return [this](float f, const std::string& t) {
            // Logged before the answer is given, so a refused report also appears in calls.
            calls.emplace_back(f, t);
            return t != refuse_at;
        };
    }
};

// Owns the manager under test and puts the process-wide fake and timing log back to a known state
// around each test.
class ModPrepare : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry cannot be emptied: register once per process.
        static const bool once = mod_register_media_preparer("t-fake-prep", fake_prepare, nullptr);
        (void)once;
        s_fake = Fake{};
        // The timing log is shared by the process; tests that expect an exact number of records
        // need it to start empty.
        host_launch_timing_reset_for_test();
        // The preparer's base_dir is the parent of this root, so "/games/brightmoor/mods" is later
        // expected as "/games/brightmoor".
        m.root = "/games/brightmoor/mods";
        // Indexing creates the selection entries with both switches untouched, so "rip" still runs
        // by its default. Without this path its required input would stop the run before the
        // preparer is called.
        m.selections["tools"].features["rip"].resources["source"] = "/discs/mine.bin";
    }
    // Drops the script and the records so that later tests in the same process do not see them.
    void TearDown() override {
        s_fake = Fake{};
        host_launch_timing_reset_for_test();
    }
    void switch_feature_on() {
        // enabled holds the state and enabled_explicit makes it override the feature's default.
        // Setting the second alone switches a default-on feature off, as a case below does.
        ModFeatureSelection& f = m.selections["tools"].features["extra"];
        f.enabled = true;
        f.enabled_explicit = true;
    }
    // The disc passed here differs from the path stored for "source", so a mix-up between
    // source_path and the inputs would show.
    bool run(std::string& error, const ModPrepareProgress& progress = {}) {
        return m.prepare_resources(k_game, "/discs/stock.cue", "/imports", &error, progress);
    }

    // Starts with an empty path; SetUp assigns the root, and the table tests replace the whole
    // manager for each case.
    ModPackageManager m{fs::path()};
};

TEST_F(ModPrepare, WithoutPreparedPackagesOnlyTheClosingProgressIsReported) {
    add(m, kelvane_test::PackageBuilder("plain", "1.0.0").feature("main", true).get());
    Progress p;
    std::string error;
    EXPECT_TRUE(run(error, p.callable()));
    ASSERT_EQ(p.calls.size(), 1u);
    // The manager's own reports carry -1 in place of a fraction; a preparer's reports pass through
    // with the value it gives.
    EXPECT_EQ(p.calls[0].first, -1.0f);
    EXPECT_EQ(p.calls[0].second, "Verifying prepared content");
    EXPECT_TRUE(run(error));  // no callback: no calls, no cancel
    // Refused at the end: canceled, nothing changed.
    p.refuse_at = "Verifying prepared content";
    // The closing report can still cancel the call, even though no preparer ran.
    const auto before = m.selections;
    EXPECT_FALSE(run(error, p.callable()));
    EXPECT_EQ(error, "Preparation canceled.");
    EXPECT_EQ(m.selections, before);
}

TEST_F(ModPrepare, APreparerRunsPerEnabledFeatureWithItsInputsAndOutputsAreRecorded) {
    add(m, prepared());
    s_fake.body = [](const ModPrepareContext& c, std::map<std::string, fs::path>& out, std::string&) {
        if (c.feature == "rip") out = {{"track", "/imports/track.bin"}};
        if (c.feature == "extra") out = {{"extra-out", "/imports/extra.bin"}};
        EXPECT_TRUE(c.progress(0.5f, "halfway"));  // the caller's callback
        return true;
    };
    // Must come before run, or only "rip" would be prepared and the two-run expectations would
    // fail.
    switch_feature_on();
    Progress p;
    std::string error;
    ASSERT_TRUE(run(error, p.callable())) << error;
    // An assertion that ends the test, because the lines below index both entries.
    ASSERT_EQ(s_fake.seen.size(), 2u);
    const ModPrepareContext& c = s_fake.seen[0];
    EXPECT_EQ(c.package->id, "tools");
    EXPECT_EQ(c.feature, "rip");
    EXPECT_EQ(c.source_path, "/discs/stock.cue");
    EXPECT_EQ(c.import_root, "/imports");
    EXPECT_EQ(c.base_dir, "/games/brightmoor");
    // Every input, the optional one with an empty path.
    EXPECT_EQ(c.inputs, (std::map<std::string, fs::path>{{"optional-in", ""}, {"source", "/discs/mine.bin"}}));
    EXPECT_EQ(s_fake.seen[1].feature, "extra");
    // "extra" declares no input, so nothing from "rip" may leak into its context.
    EXPECT_TRUE(s_fake.seen[1].inputs.empty());
    // Each feature gives a report from the manager and then one from the fake, and the closing one
    // follows: 2 * 2 + 1 = 5 calls.
    EXPECT_EQ(p.calls, (std::vector<std::pair<float, std::string>>{{-1.0f, "Preparing Rip"},
                                                                  {0.5f, "halfway"},
                                                                  {-1.0f, "Preparing Extra"},
                                                                  {0.5f, "halfway"},
                                                                  {-1.0f, "Verifying prepared content"}}));
    const ModSelection& s = m.selections.at("tools");
    EXPECT_EQ(s.features.at("rip").resources.at("track"), "/imports/track.bin");
    EXPECT_EQ(s.features.at("extra").resources.at("extra-out"), "/imports/extra.bin");
    EXPECT_EQ(s.features.at("rip").resources.count("bonus"), 0u);  // not returned, not recorded

    // Each run is a "media_provider" record with both labels, marked ok.
    HostLaunchTimingRecord r[4];
    // The buffer has room for four, so a surplus record would raise the count above the expected
    // two.
    ASSERT_EQ(host_launch_timing_snapshot(r, 4, nullptr, nullptr), 2u);
    EXPECT_EQ(r[0].stage, uint32_t(k_launch_media_provider));
    EXPECT_STREQ(r[0].package, "tools");
    EXPECT_STREQ(r[0].feature, "rip");
    EXPECT_EQ(r[0].ok, 1u);
    EXPECT_STREQ(r[1].feature, "extra");
}

TEST_F(ModPrepare, WhichPackagesAndFeaturesArePrepared) {
    const struct {
        const char* name;
        // Runs on the package before it enters the catalog and on the new manager; null leaves
        // both as the loop built them.
        std::function<void(ModPackage&, ModPackageManager&)> edit;
        std::vector<std::string> features;  // the runs, in order
    } cases[] = {
        {"a default-on feature alone", nullptr, {"rip"}},
        {"an explicitly disabled default-on feature is not",
         [](ModPackage&, ModPackageManager& m) { m.selections["tools"].features["rip"].enabled_explicit = true; },
         {}},
        {"target digests play no part, the game id does",
         [](ModPackage& p, ModPackageManager&) { p.targets = {{"*", std::string(64, '3'), ""}}; },
         {"rip"}},
        {"another game's package", [](ModPackage& p, ModPackageManager&) { p.targets = {{"other", "", ""}}; }, {}},
        {"a package without targets", [](ModPackage& p, ModPackageManager&) { p.targets.clear(); }, {}},
        {"a package that names no preparer", [](ModPackage& p, ModPackageManager&) { p.prepare.clear(); }, {}},
        {"a legacy feature follows the package switch",
         [](ModPackage& p, ModPackageManager& m) {
             p.features.resize(1);
             // The default is off here, so the run can come only from the package switch set
             // below.
             p.features[0].id = "legacy", p.features[0].legacy = true, p.features[0].default_enabled = false;
             // The resources name "rip", which no longer exists after the renaming.
             p.resources.clear();
             m.selections["tools"].enabled = true;
         },
         {"legacy"}},
        {"a legacy package switched off",
         [](ModPackage& p, ModPackageManager&) {
             // The feature keeps its default of on, yet nothing runs: for a legacy feature the
             // package switch decides, and it is untouched here.
             p.features.resize(1);
             p.features[0].id = "legacy", p.features[0].legacy = true;
             p.resources.clear();
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_fake = Fake{};
        s_fake.body = [](const ModPrepareContext& ctx, std::map<std::string, fs::path>& out, std::string&) {
            if (ctx.feature == "rip") out = {{"track", "/t"}};
            return true;
        };
        // A new manager drops the previous case's catalog and selections, the fixture's input path
        // included, so that path is stored again.
        m = ModPackageManager(fs::path("/games/mods"));
        m.selections["tools"].features["rip"].resources["source"] = "/discs/mine.bin";
        ModPackage p = prepared();
        if (c.edit) c.edit(p, m);
        add(m, p);
        std::string error;
        // Having nothing to prepare counts as success, so cases with an empty feature list expect
        // true as well.
        EXPECT_TRUE(run(error)) << error;
        std::vector<std::string> ran;
        for (const auto& s : s_fake.seen) ran.push_back(s.feature);
        EXPECT_EQ(ran, c.features);
        if (ran == std::vector<std::string>{"rip"}) {
            // Recorded under the feature, whose on/off state stays as it was.
            const ModFeatureSelection& rip = m.selections.at("tools").features.at("rip");
            EXPECT_EQ(rip.resources.at("track"), "/t");
            EXPECT_FALSE(rip.enabled);
            EXPECT_FALSE(rip.enabled_explicit);
        }
    }
}

TEST_F(ModPrepare, FailuresEndTheCallAndLeaveTheSelections) {
    using Outputs = std::map<std::string, fs::path>;
    const struct {
        const char* name;
        std::function<bool(const ModPrepareContext&, Outputs&, std::string&)> body;
        std::function<void(ModPackage&, ModPackageManager&)> edit;
        std::string refuse_at;
        // Compared in full. Some lines start with the package name, while the output check and a
        // thrown exception give theirs without it.
        const char* error;
        // Calls that reached the fake: 0 when the manager stops first, 2 when the second feature
        // is the one that fails.
        size_t runs;
    } cases[] = {
        {"no such preparer", nullptr, [](ModPackage& p, ModPackageManager&) { p.prepare = "t-not-there"; }, "",
         "Disc Tools: media preparer is not installed", 0},
        {"canceled before the feature", nullptr, nullptr, "Preparing Rip", "Preparation canceled.", 0},
        {"a required input without a path", nullptr,
         [](ModPackage&, ModPackageManager& m) { m.selections["tools"].features["rip"].resources.clear(); }, "",
         "Disc Tools: select the source", 0},
        {"the preparer refuses",
         [](const ModPrepareContext&, Outputs&, std::string& e) {
             e = "not a supported disc";
             return false;
         },
         nullptr, "", "Disc Tools: not a supported disc", 1},
        {"an undeclared output",
         [](const ModPrepareContext&, Outputs& o, std::string&) {
             // "track" is valid and present, so the refusal can come only from the second entry.
             // The next three cases are built the same way.
             o = {{"track", "/t"}, {"stray", "/s"}};
             return true;
         },
         nullptr, "", "preparer returned an undeclared or unverified output", 1},
        {"an input named as output",
         [](const ModPrepareContext&, Outputs& o, std::string&) {
             o = {{"track", "/t"}, {"source", "/s"}};
             return true;
         },
         nullptr, "", "preparer returned an undeclared or unverified output", 1},
        {"an unverified output",
         [](const ModPrepareContext&, Outputs& o, std::string&) {
             o = {{"track", "/t"}, {"loose", "/l"}};
             return true;
         },
         nullptr, "", "preparer returned an undeclared or unverified output", 1},
        {"another feature's output",
         [](const ModPrepareContext&, Outputs& o, std::string&) {
             o = {{"track", "/t"}, {"extra-out", "/e"}};
             return true;
         },
         nullptr, "", "preparer returned an undeclared or unverified output", 1},
        {"a required output missing",
         [](const ModPrepareContext&, Outputs& o, std::string&) {
             // "bonus" is a legal output, so only the missing "track" fails. The message uses the
             // label, "the track", not the id.
             o = {{"bonus", "/b"}};
             return true;
         },
         nullptr, "", "Disc Tools: preparer omitted the track", 1},
        {"the second feature fails after the first succeeded",
         [](const ModPrepareContext& c, Outputs& o, std::string& e) {
             // The first run returns a good output and the second fails. The selections must still
             // equal the earlier copy, so outputs are stored only once every feature has
             // succeeded.
             if (c.feature == "rip") o = {{"track", "/t"}};
             // Set in both runs; the text left by the successful first one must not fail the call.
             e = "second";
             return c.feature == "rip";
         },
         [](ModPackage&, ModPackageManager& m) {
             m.selections["tools"].features["extra"].enabled = true;
             m.selections["tools"].features["extra"].enabled_explicit = true;
         },
         "", "Disc Tools: second", 2},
        {"the preparer throws",
         [](const ModPrepareContext&, Outputs&, std::string&) -> bool { throw std::runtime_error("disk full"); },
         nullptr, "", "disk full", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_fake = Fake{};
        s_fake.body = c.body;
        // Cleared for each case, so the refusal case finds its own single record.
        host_launch_timing_reset_for_test();
        m = ModPackageManager(fs::path("/games/mods"));
        m.selections["tools"].features["rip"].resources["source"] = "/discs/mine.bin";
        ModPackage p = prepared();
        if (c.edit) c.edit(p, m);
        add(m, p);
        add(m, prepared("zz-later"));  // never reached
        // Taken after the edit, so the comparison covers just what the call itself changes.
        const auto before = m.selections;
        Progress progress;
        progress.refuse_at = c.refuse_at;
        std::string error;
        EXPECT_FALSE(run(error, progress.callable()));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(m.selections, before);
        EXPECT_EQ(s_fake.seen.size(), c.runs);
        if (std::string(c.name) == "the preparer refuses") {
            HostLaunchTimingRecord r;
            ASSERT_EQ(host_launch_timing_snapshot(&r, 1, nullptr, nullptr), 1u);
            EXPECT_EQ(r.ok, 0u);  // recorded, unmarked
        }
    }
    // A null error pointer is allowed.
    m = ModPackageManager(fs::path("/games/mods"));
    ModPackage p = prepared();
    p.prepare = "t-not-there";
    add(m, p);
    EXPECT_FALSE(m.prepare_resources(k_game, "", "", nullptr, {}));
}

}  // namespace
