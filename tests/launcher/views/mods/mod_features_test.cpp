// Switching one mod feature from the Quick Mods tile, the feature list order,
// and a "New" memory card that must never replace an existing file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/views/dashboard/panel_save.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/mods/mod_features.h"
#include "tests/launcher/views/support/panel_fakes.h"
#include "tests/support/scratch_dir.h"

namespace {

using panel_test::FakeFeatures;

// Each text is copied with the size of its own fixed field, so a longer one would be cut and still
// end in a null. `index` keeps the starting position, which lets a test read the order after
// sorting.
ModFeatureListItem item(int index, const char* group, const char* name, const char* package, const char* id) {
    ModFeatureListItem it{};
    it.index = index;
    std::snprintf(it.feature.group, sizeof it.feature.group, "%s", group);
    std::snprintf(it.feature.name, sizeof it.feature.name, "%s", name);
    std::snprintf(it.feature.package_id, sizeof it.feature.package_id, "%s", package);
    std::snprintf(it.feature.id, sizeof it.feature.id, "%s", id);
    return it;
}

// The rows differ in one key at a time. Row 1 has the empty group; row 3 wins by name, as "B"
// (0x42) is below "b" (0x62); row 4 by package, "o" before "p"; rows 2 and 5 by id, "a" before
// "x", which leaves row 0 last.
TEST(ModFeatureOrder, GroupThenNameThenPackageThenIdByteWise) {
    std::vector<ModFeatureListItem> v = {
        item(0, "Video", "b", "p", "x"), item(1, "", "z", "p", "x"),      item(2, "Video", "b", "p", "a"),
        item(3, "Video", "B", "p", "x"), item(4, "Video", "b", "o", "x"), item(5, "Video", "b", "p", "a"),
    };
    // Rows 2 and 5 are equal in all four keys. Only a stable sort promises to leave 2 ahead of 5;
    // std::sort could swap them and still be correct.
    std::stable_sort(v.begin(), v.end(), mod_feature_less);
    std::vector<int> order;
    for (const auto& it : v) order.push_back(it.index);
    // The empty group first; capitals before small letters; equal rows keep
    // their order.
    EXPECT_EQ(order, (std::vector<int>{1, 3, 4, 2, 5, 0}));
}

class ChangeModFeature : public ::testing::Test {
protected:
    void SetUp() override {
        fake.add("pkg", "wide", "Widescreen", true);
        m.mod_provider = &fake.provider;
        m.profile = &kSystemProfileSnes;  // not disc-based: the Mods page opens
    }
    FakeFeatures fake;
    LauncherModel m{};
};

TEST_F(ChangeModFeature, CallsTheProviderAndChecksTheBiosEachTime) {
    int checks = 0;
    m.bios_required_name = "SCPH-1001";
    m.bios_used = true;
    // The verifier is a plain function pointer, so its lambda cannot capture `checks`; the counter
    // travels through the user pointer and is cast back inside.
    m.bios_verify_user = &checks;
    m.bios_verify_ex = [](void* user, const char*, const char*, VivovaLauncherCBiosVerify* r) {
        ++*static_cast<int*>(user);
        r->ok = 1;
        return 1;
    };
    change_mod_feature(&m, fake.features[0], false);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"pkg/wide=0"}));
    EXPECT_EQ(fake.features[0].enabled, 0);
    EXPECT_STREQ(m.mods_message, "");
    EXPECT_EQ(checks, 1);
    fake.fail_enable = true;
    fake.error = "Feature is locked.";
    change_mod_feature(&m, fake.features[0], true);
    EXPECT_STREQ(m.mods_message, "Feature is locked.");
    EXPECT_EQ(checks, 2);  // also after a failure
}

TEST_F(ChangeModFeature, FailuresLandInTheModsMessage) {
    LauncherModel none{};
    change_mod_feature(&none, fake.features[0], true);
    EXPECT_STREQ(none.mods_message, "The mod operation failed.");

    fake.fail_enable = true;  // no error text
    change_mod_feature(&m, fake.features[0], true);
    EXPECT_STREQ(m.mods_message, "The mod operation failed.");

    fake.fail_enable = false;
    // Emptying the record here makes the later empty() checks mean that a refused change never
    // reached feature_enable.
    fake.calls.clear();
    fake.error = "Mods are closed.";
    m.mods_blocked = true;  // the Mods page may not be used now
    change_mod_feature(&m, fake.features[0], true);
    EXPECT_STREQ(m.mods_message, "Mods are closed.");
    EXPECT_TRUE(fake.calls.empty());

    m.mods_blocked = false;
    // Only this copy is hidden and off; the provider's own entry stays as it was, so the refusal
    // follows from the argument passed in.
    VivovaLauncherCModFeature hidden = fake.features[0];
    hidden.hidden = 1;
    hidden.enabled = 0;  // a hidden feature is listed only while enabled
    // The text expected below is already in the buffer from the step before. Planting "old" first
    // shows that this call wrote it again.
    std::snprintf(m.mods_message, sizeof m.mods_message, "old");
    change_mod_feature(&m, hidden, true);
    EXPECT_STREQ(m.mods_message, "Mods are closed.");
    EXPECT_TRUE(fake.calls.empty());

    fake.provider.feature_enable = nullptr;
    std::snprintf(m.mods_message, sizeof m.mods_message, "old");
    change_mod_feature(&m, fake.features[0], true);
    EXPECT_STREQ(m.mods_message, "Mods are closed.");
}

TEST_F(ChangeModFeature, ALaunchStopsOnAFailedBiosCheckWithItsStatus) {
    m.bios_required_name = "SCPH-1001";
    m.bios_used = true;
    // The return value and r->ok are separate: the verifier returns 1 although the check itself
    // failed, and the reason travels in r->message.
    m.bios_verify_ex = [](void*, const char*, const char*, VivovaLauncherCBiosVerify* r) {
        r->ok = 0;
        std::snprintf(r->message, sizeof r->message, "Region does not match.");
        return 1;
    };
    EXPECT_FALSE(mod_commit_launch(&m));
    EXPECT_STRNE(m.bios_status, "");
    EXPECT_STREQ(m.mods_message, m.bios_status);
    m.bios_verify_ex = nullptr;  // no verifier: nothing to check
    m.mods_message[0] = '\0';
    EXPECT_TRUE(mod_commit_launch(&m));
    EXPECT_STREQ(m.mods_message, "");
}

class NewMemoryCard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
        // memcard_new_error takes a slot but no model, so its texts outlive a single test;
        // resetting before and after keeps one test's errors out of the next.
        panel_save_reset();
    }
    void TearDown() override {
        panel_save_reset();
    }
    static std::string read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    kelvane_test::ScratchDir scratch{"kv_cards_"};
    std::string dir;
};

TEST_F(NewMemoryCard, AnExistingFileIsReportedAndLeftByteForByte) {
    LauncherModel m{};
    const std::string old = dir + "/mine.mcd";
    const std::string content = std::string("MC") + std::string(300, '\x5A') + "my saves";
    // The stream is a temporary that closes at the end of this statement, so all 310 bytes are
    // written before memcard_new_at looks at the path.
    std::ofstream(old, std::ios::binary) << content;
    memcard_new_at(&m, 0, old.c_str());
    EXPECT_EQ(read(old), content);
    EXPECT_NE(std::string(memcard_new_error(0)).find("mine.mcd already exists"), std::string::npos)
        << memcard_new_error(0);
    EXPECT_STREQ(lm_settings_memcard_path(&m.settings, 0), "");  // the slot keeps its card
    EXPECT_STREQ(memcard_new_error(1), "");

    const std::string fresh = dir + "/fresh.mcd";
    // This uses the slot of the failed attempt again: a success clears the earlier error and
    // stores the new path.
    memcard_new_at(&m, 0, fresh.c_str());
    EXPECT_STREQ(memcard_new_error(0), "");
    EXPECT_EQ(std::filesystem::file_size(fresh), 131072u);
    EXPECT_EQ(std::string(lm_settings_memcard_path(&m.settings, 0)), fresh);
}

TEST_F(NewMemoryCard, AFolderThatCannotHoldTheCardIsReportedToo) {
    LauncherModel m{};
    // Two folder levels are missing, so the file cannot be created. The message names only the
    // file, without its folder.
    const std::string missing = dir + "/no/such/card.mcd";
    memcard_new_at(&m, 1, missing.c_str());
    EXPECT_STREQ(memcard_new_error(1), "Could not create the memory card card.mcd.");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
