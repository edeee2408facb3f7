// Live option changes (taken, rolled back, refused during netplay), the option
// and resource services of plug-in callbacks, HD texture pack control, saving
// the selection and the vsync note.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mods/plugins/mod_plugins.h"
#include "tests/mods/mod_live_fixture.h"

namespace fs = std::filesystem;
using namespace Kelvane;

namespace {

std::string s_seen;  // "<option>=<value>@<package>/<feature>:<live value>;" per call
// What changed_a and changed_b return. Nonzero takes the change and 0 refuses it, so a test steers
// the outcome by setting these before the call.
int s_answer_a = 0, s_answer_b = 0;

// Logs the argument together with the value the option service returns at that moment. In
// "mode=xyz@pk/f:xyz;" the second xyz shows that the new value is already stored while the
// callbacks are being asked, which is why a refusal needs a rollback.
int record(const char* option, const char* value, int answer) {
    char live[32];
    // The result is not checked. A failed lookup leaves an empty string in the buffer, as the
    // option value test below checks, so the log line stays well formed.
    psx_mod_current_option_value(option, live, sizeof live);
    const ModResolution::Plugin* p = mod_runtime_state().current_plugin;
    s_seen += std::string(option) + "=" + value + "@" + (p ? p->package + "/" + p->feature : "-") + ":" + live + ";";
    return answer;
}
int changed_a(const char* option, const char* value) { return record(option, value, s_answer_a); }
int changed_b(const char* option, const char* value) { return record(option, value, s_answer_b); }

// Registration happens during static initialisation and lasts for the whole test process, so SetUp
// can only assert that it worked. The ids are tied to features later, by the plan.
const bool k_registered = psx_mod_register_option_changed_plugin("t.live-a", changed_a) == 1 &&
                          psx_mod_register_option_changed_plugin("t.live-b", changed_b) == 1;

// Gives four plug-in entries in package pk: feature f has two callbacks, quiet has a plug-in id
// with no callback, and host has one entry that is marked host-only. Only f declares the option
// mode, with abc as its default.
class LiveOptions : public kelvane_test::LiveModsTest {
protected:
    void SetUp() override {
        LiveModsTest::SetUp();
        ASSERT_TRUE(k_registered);
        // The log and the answers are globals shared by the tests in this process. Without this
        // reset a test would compare against records of an earlier one and might take a change it
        // expects to be refused.
        s_seen.clear();
        s_answer_a = s_answer_b = 0;
        package("pk", feature("f") + feature("quiet") + feature("host", "") +
                          plugin("host", "t.live-a", "netplay = \"host_only\"\n") +
                          "[[option]]\nfeature = \"f\"\nid = \"mode\"\nlabel = \"M\"\ntype = \"choice\"\n"
                          "default = \"abc\"\n[[option.choice]]\nvalue = \"abc\"\nlabel = \"A\"\n"
                          "[[option.choice]]\nvalue = \"xyz\"\nlabel = \"X\"\n");
        start();
        plan({entry("t.live-a", "pk", "f"), entry("t.live-b", "pk", "f"), entry("t.none", "pk", "quiet"),
              entry("t.live-a", "pk", "host")});
        // Index 3 is the host entry in the list above. An entry put in front of it would move the
        // flag to the wrong plug-in.
        s().plan.plugins[3].host_only = true;
    }
};

TEST_F(LiveOptions, RegistrationRefusesMissingIdsAndCallbacks) {
    EXPECT_EQ(psx_mod_register_option_changed_plugin(nullptr, changed_a), 0);
    EXPECT_EQ(psx_mod_register_option_changed_plugin("", changed_a), 0);
    EXPECT_EQ(psx_mod_register_option_changed_plugin("t.live-c", nullptr), 0);
    // The id rule is not applied, and a second callback replaces the first.
    EXPECT_EQ(psx_mod_register_option_changed_plugin("Not A Valid Id", changed_a), 1);
    EXPECT_EQ(psx_mod_register_option_changed_plugin("t.live-c", changed_a), 1);
    EXPECT_EQ(psx_mod_register_option_changed_plugin("t.live-c", changed_b), 1);
    // The plan now holds t.live-c alone, so the callbacks registered as t.live-a and t.live-b
    // cannot add records or answers.
    plan({entry("t.live-c", "pk", "f")});
    // Only changed_b answers 1 here. The result 1 therefore proves that the second registration is
    // the one called, and the single record proves that changed_a is not called as well.
    s_answer_b = 1;
    EXPECT_EQ(psx_mod_set_option_live("pk", "f", "mode", "xyz"), 1);
    EXPECT_EQ(s_seen, "mode=xyz@pk/f:xyz;");
}

// Both queries look at the plug-ins of the plan. Capability needs a plug-in with a callback.
// Host-only needs the role on the feature's plug-ins, and a feature with no plug-ins answers 0
// rather than passing by default.
TEST_F(LiveOptions, CapabilityAndHostOnlyFollowThePlanPlugins) {
    EXPECT_EQ(psx_mod_option_live_capable("pk", "f"), 1);
    EXPECT_EQ(psx_mod_option_live_capable("pk", "quiet"), 0);  // its plug-in has no callback
    EXPECT_EQ(psx_mod_option_live_capable("pk", "nothing"), 0);
    EXPECT_EQ(psx_mod_option_live_capable(nullptr, "f"), 0);
    EXPECT_EQ(psx_mod_option_live_host_only("pk", "host"), 1);
    EXPECT_EQ(psx_mod_option_live_host_only("pk", "f"), 0);
    EXPECT_EQ(psx_mod_option_live_host_only("pk", "nothing"), 0);
    EXPECT_EQ(psx_mod_option_live_host_only("pk", nullptr), 0);
    // The feature now mixes one host-only entry with one that lacks the role, and that single
    // entry is enough to make the answer 0.
    s().plan.plugins.push_back(entry("t.live-b", "pk", "host"));  // one plug-in without the role
    EXPECT_EQ(psx_mod_option_live_host_only("pk", "host"), 0);
    s().plan.ok = false;
    EXPECT_EQ(psx_mod_option_live_capable("pk", "f"), 0);
    // The plan is made usable again first, so the last check can fail on the missing
    // initialisation alone.
    s().plan.ok = true;
    s().initialized = false;
    EXPECT_EQ(psx_mod_option_live_capable("pk", "f"), 0);
}

// Results are 1 for taken, 0 for refused and -1 for a change that netplay forbids. Two records for
// feature f show that both callbacks are asked even when the first one already takes the change;
// the -1 row has no record, so netplay is tested before any callback runs. Feature host declares
// no mode option, so a taken change reads back as xyz there while a refused one falls back to
// absent.
TEST_F(LiveOptions, ALiveChangeIsTakenRolledBackOrRefused) {
    const struct {
        const char* name;
        int netplay;
        const char* feature;
        int answer_a, answer_b;
        int result;
        const char* seen;
        const char* after;  // psx_mod_option_value afterwards
    } cases[] = {
        {"both asked, one takes it", 0, "f", 0, 1, 1, "mode=xyz@pk/f:xyz;mode=xyz@pk/f:xyz;", "xyz"},
        {"the other takes it", 0, "f", 1, 0, 1, "mode=xyz@pk/f:xyz;mode=xyz@pk/f:xyz;", "xyz"},
        {"refused: rolled back to the committed value", 0, "f", 0, 0, 0, "mode=xyz@pk/f:xyz;mode=xyz@pk/f:xyz;", "abc"},
        {"no callback", 0, "quiet", 1, 1, 0, "", "<absent>"},
        {"netplay, not host-only", 1, "f", 1, 1, -1, "", "abc"},
        {"netplay, host-only feature", 1, "host", 1, 1, 1, "mode=xyz@pk/host:xyz;", "xyz"},
        {"host-only feature offline", 0, "host", 0, 0, 0, "mode=xyz@pk/host:xyz;", "<absent>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture. The first two leave xyz as the live value of pk/f, and the
        // refused row expects abc, so it must not inherit that value as the one to roll back to.
        mod_live_reset_for_test();
        mod_live_set_netplay_for_test(c.netplay);
        s_seen.clear();
        s_answer_a = c.answer_a;
        s_answer_b = c.answer_b;
        EXPECT_EQ(psx_mod_set_option_live("pk", c.feature, "mode", "xyz"), c.result);
        EXPECT_EQ(s_seen, c.seen);
        EXPECT_EQ(value("pk", c.feature, "mode"), c.after);
        EXPECT_EQ(s().current_plugin, nullptr);  // the context is put back
    }
}

// The rollback goes to the value held just before the call, not to the committed one: first is
// stored, second is tried and refused, and first comes back although the plan says abc. Neither
// word is a choice in the manifest, so a live change is not held to the declared choices.
TEST_F(LiveOptions, ARefusedChangeRestoresTheEarlierLiveValue) {
    s_answer_a = 1;
    ASSERT_EQ(psx_mod_set_option_live("pk", "f", "mode", "first"), 1);
    s_answer_a = 0;
    EXPECT_EQ(psx_mod_set_option_live("pk", "f", "mode", "second"), 0);
    EXPECT_EQ(value("pk", "f", "mode"), "first");
    // Null arguments and an unusable plan store nothing.
    EXPECT_EQ(psx_mod_set_option_live("pk", "f", "mode", nullptr), 0);
    s().plan.ok = false;
    // A callback would now take the change if it were asked, so the 0 below can come only from the
    // unusable plan.
    s_answer_a = 1;
    EXPECT_EQ(psx_mod_set_option_live("pk", "f", "mode", "third"), 0);
    s().plan.ok = true;
    EXPECT_EQ(value("pk", "f", "mode"), "first");
    // A new plan drops every override.
    reset_live_option_overrides();
    // With the override gone the value is abc again, the default from the manifest.
    EXPECT_EQ(value("pk", "f", "mode"), "abc");
}

// The fourth argument is the buffer capacity. The value abc needs 4 bytes with its terminator, so
// 4 succeeds while 3 and 0 count as absent; a value is not cut to fit.
TEST_F(LiveOptions, OptionValuesFitWithTheirNulOrCountAsAbsent) {
    EXPECT_EQ(value("pk", "f", "mode", 4), "abc");
    EXPECT_EQ(value("pk", "f", "mode", 3), "<absent>");  // capacity equal to the length
    EXPECT_EQ(value("pk", "f", "mode", 0), "<absent>");
    choose("pk", "f", "mode", "");
    EXPECT_EQ(value("pk", "f", "mode"), "<absent>");  // an empty value
    choose("pk", "f", "mode", "xyz");
    EXPECT_EQ(value("pk", "f", "mode"), "xyz");
    EXPECT_EQ(value("pk", "f", "unknown"), "<absent>");
    EXPECT_EQ(value("nobody", "f", "mode"), "<absent>");
    // The buffer starts with other text so that the empty string below proves that the failing
    // call itself clears it.
    char out[8] = "junk";
    EXPECT_EQ(psx_mod_option_value(nullptr, "f", "mode", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    s().plan.ok = false;
    EXPECT_EQ(value("pk", "f", "mode"), "<absent>");
    s().plan.ok = true;
    // Outside a callback there is no current plug-in.
    std::strcpy(out, "junk");
    EXPECT_EQ(psx_mod_current_option_value("mode", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(psx_mod_current_resource_path("pack", out, sizeof out), 0);
}

std::string s_resource;
// Names only the resource id. Package and feature come from the current plug-in, so one function
// gives a different answer for each plan entry. The 64-byte buffer sets the longest path that
// still fits.
void resource_probe() {
    char path[64];
    s_resource += psx_mod_current_resource_path("art", path, sizeof path) ? std::string(path) : "<none>";
    s_resource += ";";
}
const bool k_probe = mod_register_activation_plugin("t.resource-probe", resource_probe);

TEST_F(LiveOptions, ResourcePathsAreThoseOfTheCurrentPluginsFeature) {
    ASSERT_TRUE(k_probe);
    plan({entry("t.resource-probe", "pk", "f"), entry("t.resource-probe", "pk", "quiet")});
    const auto resource = [](const char* feature, const char* id, const std::string& path) {
        ModResolution::Resource r;
        r.package = "pk";
        r.feature = feature;
        r.id = id;
        r.path = path;
        return r;
    };
    s().plan.resources = {resource("quiet", "art", "/quiet/x.png"), resource("f", "other", "/f/other.png"),
                          resource("f", "art", "/f/art.png"), resource("f", "art", "/f/second.png"),
                          resource("quiet", "art", std::string(80, 'p'))};
    s_resource.clear();
    mod_runtime_activate_plugins();
    EXPECT_EQ(s_resource, "/f/art.png;/quiet/x.png;");
    // Removes /quiet/x.png. The only art resource left for quiet is the 80-character path, which
    // needs 81 bytes with its terminator and is therefore reported as missing, not shortened.
    s().plan.resources.erase(s().plan.resources.begin());
    s_resource.clear();
    mod_runtime_activate_plugins();
    EXPECT_EQ(s_resource, "/f/art.png;<none>;");  // 80 bytes do not fit 64
}

TEST_F(LiveOptions, HdTexturePackControlPrintsItsMessages) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_set_hd_texture_pack("pack", 1, 0), 0);  // no current plug-in, so no folder
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "kelvane: HD textures require a selected pack folder\n");
    EXPECT_EQ(psx_mod_set_hd_texture_dump(1), 0);  // no pack active
}

// Saving needs an initialised session and a writable state.toml. The manager's own selection is
// changed before the save, and both failures return 0, but only the write failure is checked for a
// message.
TEST_F(LiveOptions, SavingTheSelectionWritesStateTomlOrSaysWhy) {
    s().initialized = false;
    EXPECT_EQ(psx_mod_save_selection(), 0);
    s().initialized = true;
    std::string error;
    ASSERT_TRUE(s().manager.set_feature_option("pk", "f", "mode", "xyz", &error)) << error;
    EXPECT_EQ(psx_mod_save_selection(), 1);
    const fs::path state = dir.dir() / "mods" / "state.toml";
    EXPECT_TRUE(fs::exists(state));
    fs::remove(state);
    // A directory of that name makes the write fail whichever user runs the test, which file
    // permissions would not do for root.
    fs::create_directory(state);  // a folder where the file must go
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_save_selection(), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 tests for a prefix. The reason after the colon comes from the system
    // and is left open.
    EXPECT_EQ(err.rfind("kelvane: mods: could not save state.toml: ", 0), 0u) << err;
}

// Passes no feature name, so the note has to be attributed to the plug-in being activated at that
// moment.
void vsync_plugin() { mod_runtime_note_vsync_forced_off(); }
const bool k_vsync = mod_register_activation_plugin("t.vsync", vsync_plugin);

// Four entries are activated twice, which makes eight notes but only two printed lines. The second
// a entry and the second round add nothing, and the declared feature stays silent.
TEST_F(LiveOptions, TheVsyncNoteIsPrintedOncePerFeatureAndNotWhenDeclared) {
    ASSERT_TRUE(k_vsync);
    package("vs", feature("a") + feature("b") + feature("declared", "vsync = \"off\"\n"));
    start();
    plan({entry("t.vsync", "vs", "a"), entry("t.vsync", "vs", "b"), entry("t.vsync", "vs", "a"),
          entry("t.vsync", "vs", "declared")});
    ::testing::internal::CaptureStdout();
    mod_runtime_activate_plugins();
    mod_runtime_activate_plugins();
    mod_runtime_note_vsync_forced_off();  // outside a callback: nothing
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string tail =
        " forces vsync off but its manifest does not declare [[feature]] vsync = \"off\"; the launcher can show "
        "that only from now on, not before the first session\n";
    EXPECT_EQ(out, "kelvane: mod vs/a" + tail + "kelvane: mod vs/b" + tail);
    // A feature that declares the setting is still recorded. The declaration silences the message
    // and does not keep the feature out of the map.
    const std::map<std::string, bool> expected = {{"vs/a", true}, {"vs/b", true}, {"vs/declared", true}};
    EXPECT_EQ(mod_runtime_vsync_forced_features(), expected);
}

}  // namespace
