// The pad-profile store over input.ini: legacy upgrade, cardinal healing,
// value forms, GUID case, names, label fallbacks and the store limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launcher/input/ini_kv.h"
#include "launcher/input/pad_binds.h"
#include "launcher/input/pad_profiles.h"
#include "tests/support/guest_exe.h"

namespace {

// The PlayStation spec, whose tables and seed the store is tested with.
const VezPadSpec& k_psx = kPsxPadSpec;
// Text that a newly created file has to begin with.
const char* const k_psx_seed = kPsxPadSpec.seed;

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// string.
std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Truncates, so the file holds exactly this text and nothing of an earlier one.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

// The key is an index into the spec's key table. A null guid asks for the global [mapping] instead
// of one controller's.
std::string label(const VezPadSpec* spec, const std::string& path, const char* guid, int key) {
    char out[64];
    vez_pad_binds_label(spec, path.c_str(), guid, key, out, sizeof out);
    return out;
}

// Stores outlive a single call and there is room for four specs, so they are reset on both sides
// of each test. The file is removed first because a leftover one would be loaded in place of the
// seed.
class PadBinds : public testing::Test {
protected:
    void SetUp() override {
        vez_pad_binds_reset_stores_for_test();
        path_ = kelvane_test::test_out_dir() + "/input.ini";
        std::filesystem::remove(path_);
    }
    void TearDown() override { vez_pad_binds_reset_stores_for_test(); }
    std::string path_;
};

TEST_F(PadBinds, ANewFileGetsTheSeedAndTheDefaults) {
    vez_pad_binds_init(&k_psx, path_.c_str());
    const std::string text = read_text(path_);
    EXPECT_EQ(text.rfind(k_psx_seed, 0), 0u);
    // Keys are padded to nine characters, so "up" is followed by seven blanks and then " = ".
    EXPECT_NE(text.find("[mapping]\nup        = dpup\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rs_right  = rightx+\n"), std::string::npos);
    // The seed mentions [gamepads] inside a comment, so the search needs the newlines on both
    // sides to find just a real section header.
    EXPECT_EQ(text.find("\n[gamepads]\n"), std::string::npos);
}

TEST_F(PadBinds, AFileThatFailsToReadIsNeverRewritten) {
    const std::string text =
        "; my notes\n[gamepads]\nabc = Pad\n[mapping.abc]\ncross = y\n";
    write_text(path_, text);
    launcher_ini_kv_fail_reads_for_test(1);  // as a read error, or mode 0200 for a user
    vez_pad_binds_init(&k_psx, path_.c_str());
    launcher_ini_kv_fail_reads_for_test(0);
    // The file lists one pad, but after the failed read the store knows none and answers from the
    // defaults: cross is "a", not the file's "y".
    EXPECT_EQ(vez_pad_binds_known_count(&k_psx, path_.c_str()), 0);
    EXPECT_EQ(label(&k_psx, path_, "abc", 6), "a");
    // The store now holds defaults in place of the file's content. If this set or the rename below
    // were saved, the notes and the [mapping.abc] section would be lost.
    vez_pad_binds_set(&k_psx, path_.c_str(), "abc", 6, 1, 0, 0);
    vez_pad_binds_rename(&k_psx, path_.c_str(), "def", "Other");
    vez_pad_binds_init(&k_psx, path_.c_str());  // readable again, yet this run keeps off it
    vez_pad_binds_reset(&k_psx, path_.c_str(), "abc");
    EXPECT_EQ(read_text(path_), text);
}

TEST_F(PadBinds, AnOldLayoutIsRewrittenOnceKeepingWhatLiesOutside) {
    // No stick key such as ls_up stands in this [mapping], which marks the layout as old.
    write_text(path_, "; my notes\n[controller]\nenabled = true\n\n[mapping]\nup = dpup\ncross = b\n[other]\nx = 1\n");
    vez_pad_binds_init(&k_psx, path_.c_str());
    const std::string text = read_text(path_);
    // Sections the store does not own are kept in order and moved to the front, with [mapping]
    // written anew behind them. The user's cross = b survives, and missing keys such as ls_up get
    // their defaults.
    EXPECT_EQ(text.rfind("; my notes\n[controller]\nenabled = true\n[other]\nx = 1\n[mapping]\n", 0), 0u) << text;
    EXPECT_NE(text.find("cross     = b\n"), std::string::npos);
    EXPECT_NE(text.find("ls_up     = lefty-\n"), std::string::npos);
    // Now current: a second load does not rewrite it.
    const auto stamp = std::filesystem::last_write_time(path_);
    // Empties the store so that the next init really loads the file. The time stamp then catches
    // even a rewrite with identical text.
    vez_pad_binds_reset_stores_for_test();
    vez_pad_binds_init(&k_psx, path_.c_str());
    EXPECT_EQ(std::filesystem::last_write_time(path_), stamp);
    EXPECT_EQ(read_text(path_), text);
}

TEST_F(PadBinds, TwoDirectionsOnOneSourceAreHealed) {
    // Up and down share dpdown, so up could not be pressed on its own. Down keeps it because that
    // is its default, and up goes back to dpup. The repair is saved during the load.
    write_text(path_, "[mapping]\nup = dpdown\ndown = dpdown\nls_up = lefty-\n");
    vez_pad_binds_init(&k_psx, path_.c_str());
    EXPECT_EQ(label(&k_psx, path_, nullptr, 0), "dpup");
    EXPECT_EQ(label(&k_psx, path_, nullptr, 1), "dpdown");
    EXPECT_NE(read_text(path_).find("up        = dpup\n"), std::string::npos);
}

TEST_F(PadBinds, ValueFormsAndGuidCase) {
    // The guid is upper-case in [gamepads] and lower-case in its mapping section, yet both
    // describe one pad. Out-of-range numbers are brought into range: deadzone 250 becomes 100 and
    // name_custom 7 becomes 1.
    write_text(path_,
               "[gamepads]\n03000000ABCDEF = My Pad\n[mapping]\nls_up = lefty-\n"
               "[mapping.03000000abcdef]\ndeadzone = 250\nname_custom = 7\nname = Other\nsquare = X, y\n"
               "circle = disabled\n");
    vez_pad_binds_init(&k_psx, path_.c_str());
    const char* guid = "03000000abcdef";
    // "X, y" keeps its first source, in lower case.
    EXPECT_EQ(label(&k_psx, path_, guid, 7), "x");
    EXPECT_EQ(label(&k_psx, path_, guid, 5), "b");  // unbound here: the global mapping answers
    char name[64];
    vez_pad_binds_name(&k_psx, path_.c_str(), guid, name, sizeof name);
    EXPECT_STREQ(name, "My Pad");  // [gamepads] named it first
    EXPECT_EQ(vez_pad_binds_deadzone(&k_psx, path_.c_str(), guid), 100);
    EXPECT_EQ(vez_pad_binds_name_is_custom(&k_psx, path_.c_str(), guid), 1);
    // The arguments after the key are kind, index and direction, with kind 1 for a button, 2 for
    // an axis and 0 for unbound. Saving writes the section in normal form, so "disabled" turns
    // into "none" and the guid is lower-case.
    vez_pad_binds_set(&k_psx, path_.c_str(), guid, 6, 1, 0, 0);  // cross: button 0
    const std::string text = read_text(path_);
    EXPECT_NE(text.find("[mapping.03000000abcdef]\n"), std::string::npos);
    EXPECT_NE(text.find("03000000abcdef = My Pad\n"), std::string::npos);
    EXPECT_NE(text.find("circle    = none\n"), std::string::npos) << text;
    EXPECT_NE(text.find("square    = x\n"), std::string::npos);
    EXPECT_NE(text.find("cross     = a\n"), std::string::npos);
    vez_pad_binds_set(&k_psx, path_.c_str(), guid, 16, 2, 1, -1);  // ls_up: axis 1, negative half
    EXPECT_EQ(label(&k_psx, path_, guid, 16), "lefty-");
    // Kind 0 clears the binding whatever index and direction say.
    vez_pad_binds_set(&k_psx, path_.c_str(), guid, 16, 0, 1, 1);
    EXPECT_EQ(label(&k_psx, path_, guid, 16), "lefty-");  // unbound here: global answers
}

TEST_F(PadBinds, NamesLabelsAndProfiles) {
    vez_pad_binds_init(&k_psx, path_.c_str());
    const char* guid = "030000005e0400008e02000010010000";
    vez_pad_binds_rename(&k_psx, path_.c_str(), guid, "Left hand");
    // The name given by rename wins over the one a controller reports when it is seen again. The
    // deadzone of 300 is still taken, cut to 100.
    vez_pad_binds_remember(&k_psx, path_.c_str(), guid, "Xbox Controller", 300);
    char name[64], got_guid[40];
    vez_pad_binds_name(&k_psx, path_.c_str(), guid, name, sizeof name);
    EXPECT_STREQ(name, "Left hand");
    EXPECT_EQ(vez_pad_binds_deadzone(&k_psx, path_.c_str(), guid), 100);
    EXPECT_EQ(vez_pad_binds_deadzone(&k_psx, path_.c_str(), "unknown"), 10);

    // An unknown controller falls back to [mapping], then to the default.
    write_text(path_, "[mapping]\nsquare = leftshoulder\nls_up = lefty-\n");
    // Init replaces what the store held with the file's content. The pad remembered above is gone,
    // which is why the count further down is 2 and not 3.
    vez_pad_binds_init(&k_psx, path_.c_str());
    EXPECT_EQ(label(&k_psx, path_, "nobody", 7), "leftshoulder");
    EXPECT_EQ(label(&k_psx, path_, "nobody", 4), "y");
    // The spec has 24 keys, 0 to 23, so 24 has no default to fall back on.
    EXPECT_EQ(label(&k_psx, path_, "nobody", 24), "(unbound)");

    vez_pad_binds_remember(&k_psx, path_.c_str(), "0123", "Gamepad", -1);
    vez_pad_binds_save_profile(&k_psx, path_.c_str(), "abcdef0123456789", "", 1, -5);
    EXPECT_EQ(vez_pad_binds_known_count(&k_psx, path_.c_str()), 2);
    ASSERT_EQ(vez_pad_binds_known_at(&k_psx, path_.c_str(), 0, got_guid, sizeof got_guid, name, sizeof name), 1);
    // The reported name "Gamepad" is shown as "Controller".
    EXPECT_STREQ(name, "Controller");
    ASSERT_EQ(vez_pad_binds_known_at(&k_psx, path_.c_str(), 1, got_guid, sizeof got_guid, name, sizeof name), 1);
    EXPECT_STREQ(got_guid, "abcdef0123456789");
    // The label ends in an ellipsis and the last eight characters of the guid. The literal is
    // split because the digits after \xA6 would otherwise be read as part of the hex escape.
    EXPECT_STREQ(name, "Controller \xE2\x80\xA6" "23456789");
    // A negative deadzone means the spec's default of 10; it is not raised to 0.
    EXPECT_EQ(vez_pad_binds_deadzone(&k_psx, path_.c_str(), "abcdef0123456789"), 10);
    EXPECT_EQ(vez_pad_binds_known_at(&k_psx, path_.c_str(), 2, got_guid, sizeof got_guid, name, sizeof name), 0);
    vez_pad_binds_reset(&k_psx, path_.c_str(), "0123");
    // The global mapping has square on leftshoulder, yet the answer is "x". A reset thus fills the
    // pad's own mapping with the spec's defaults and does not just empty it.
    EXPECT_EQ(label(&k_psx, path_, "0123", 7), "x");
    vez_pad_binds_delete(&k_psx, path_.c_str(), "0123");
    EXPECT_EQ(vez_pad_binds_known_count(&k_psx, path_.c_str()), 1);
    EXPECT_EQ(read_text(path_).find("[mapping.0123]"), std::string::npos);

    char sibling[64];
    // The path is cut after its last separator, be it a slash or a backslash. Without a separator
    // the result is the bare file name.
    vez_pad_binds_sibling_path("cfg/sub\\input.ini", "keys.cfg", sibling, sizeof sibling);
    EXPECT_STREQ(sibling, "cfg/sub\\keys.cfg");
    vez_pad_binds_sibling_path("input.ini", "keys.cfg", sibling, sizeof sibling);
    EXPECT_STREQ(sibling, "keys.cfg");
}

TEST_F(PadBinds, AFifthSpecIsRefusedWhileTheFirstFourWork) {
    VezPadSpec specs[5];
    // The copies have equal content, yet each takes a store of its own, so a store belongs to the
    // spec object and not to what it contains.
    for (VezPadSpec& s : specs) s = k_psx;
    for (int i = 0; i < 4; ++i) {
        const std::string p = path_ + std::to_string(i);
        // SetUp removes path_ alone, so files left by an earlier run have to go here.
        std::filesystem::remove(p);
        vez_pad_binds_init(&specs[i], p.c_str());
    }
    testing::internal::CaptureStderr();
    // A refused spec gives "(unbound)" even for key 0, whose default is dpup. The rename after it
    // has no effect and creates no file.
    EXPECT_EQ(label(&specs[4], path_ + "4", "g", 0), "(unbound)");
    vez_pad_binds_rename(&specs[4], (path_ + "4").c_str(), "g", "x");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[pad_binds] no free store for spec "), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(path_ + "4"));
    // The refusal must not push out a store already in use.
    EXPECT_EQ(label(&specs[3], path_ + "3", "g", 0), "dpup");
}

TEST_F(PadBinds, AFailedWriteKeepsTheChangeInMemory) {
    // A folder that does not exist: every write fails.
    const std::string p = kelvane_test::test_out_dir() + "/no/such/folder/input.ini";
    testing::internal::CaptureStderr();
    vez_pad_binds_init(&k_psx, p.c_str());
    // Drops whatever init printed about its own failed write, so the next capture holds the
    // rename's output alone and its single line can be counted.
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    vez_pad_binds_rename(&k_psx, p.c_str(), "abc", "Kept");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("[pad_binds] ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_FALSE(std::filesystem::exists(p));
    char name[64];
    vez_pad_binds_name(&k_psx, p.c_str(), "abc", name, sizeof name);
    // The file does not exist, so the name can come from memory only.
    EXPECT_STREQ(name, "Kept");
    EXPECT_EQ(vez_pad_binds_name_is_custom(&k_psx, p.c_str(), "abc"), 1);
}

}  // namespace
