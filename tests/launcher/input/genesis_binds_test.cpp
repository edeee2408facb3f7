// settings.ini of the Genesis front end: the section and value grammar, and
// the one-section rewrite that leaves the front end's lines alone.
#include "launcher/input/genesis_binds.h"

#include <vector>

#include "launcher/input/ini_kv.h"
#include "tests/launcher/input/bind_store_fixture.h"

namespace {

// Tests the store of keyboard and pad binds for four players, kept in sections [input.p1] to
// [input.p4] of settings.ini, while the calls count players from 0. Every getter and setter takes
// the file's path, and a setter rewrites the player's section at once. The binds stay in memory
// between calls, so a reset for test is what makes the next getter load the file again. The
// fixture does that around each test and also switches off the simulated read failure, which would
// otherwise leak into later tests.
enum { kUp = 0, kA = 4, kStart = 7, kMode = 11 };

class GenesisBinds : public BindStoreTest {
protected:
    void SetUp() override {
        BindStoreTest::SetUp();
        vez_genesis_binds_reset_for_test();
        file = path("settings.ini");
    }
    void TearDown() override {
        vez_genesis_binds_reset_for_test();
        launcher_ini_kv_fail_reads_for_test(0);
        BindStoreTest::TearDown();
    }
    // Returns {kind, index, direction}: kind 0 is none, 1 a button, 2 an axis, so "axis:2:-" reads
    // as {2, 2, -1}. The outputs start at 7, a value no test expects, to show up any that the
    // getter leaves unset. Its return value has to equal the direction.
    std::vector<int32_t> pad(int player, int button) {
        int32_t k = 7, i = 7, d = 7;
        const int32_t r = vez_genesis_binds_get_pad(file.c_str(), player, button, &k, &i, &d);
        EXPECT_EQ(r, d);
        return {k, i, d};
    }
    int32_t key(int player, int button) { return vez_genesis_binds_get_key(file.c_str(), player, button); }
    // The 24 lines a player's section holds after a rewrite of defaults.
    static std::string section_lines(const std::vector<int>& keys) {
        // The pad defaults are the same for the players tested here, unlike the keys, which the
        // caller passes in.
        static const int pads[12] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};
        std::string s;
        // Key lines come first, then pad lines, both in button order; the tests compare this order
        // exactly.
        for (int b = 0; b < 12; ++b) s += std::string("key.") + kGenKeyName[b] + " = " + std::to_string(keys[b]) + "\n";
        for (int b = 0; b < 12; ++b)
            s += std::string("pad.") + kGenKeyName[b] + " = button:" + std::to_string(pads[b]) + "\n";
        return s;
    }
    std::string file;
};

const std::vector<int> kP2Keys = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};

TEST_F(GenesisBinds, DefaultsAndAMissingFile) {
    vez_genesis_binds_init(file.c_str());
    EXPECT_FALSE(std::filesystem::exists(file)) << "a missing file is not created by loading";
    EXPECT_EQ(key(0, kUp), 82);
    EXPECT_EQ(key(1, kMode), 56);
    // The third player has no default keys. The two checks after it are out of range: players run
    // from 0 to 3 and buttons from 0 to 11.
    EXPECT_EQ(key(2, kA), 0);
    EXPECT_EQ(key(4, kA), 0);
    EXPECT_EQ(key(0, 12), 0);
    EXPECT_EQ(pad(3, kStart), (std::vector<int32_t>{1, 6, 0}));
    EXPECT_EQ(pad(4, 0), (std::vector<int32_t>{0, 0, 0}));
    // Null outputs are accepted, and the direction is still returned, 0 for a button.
    EXPECT_EQ(vez_genesis_binds_get_pad(file.c_str(), 0, 0, nullptr, nullptr, nullptr), 0);
}

// File text -> player 1's Up key and pad binding.
TEST_F(GenesisBinds, TheFileGrammar) {
    struct Case {
        const char* text;
        int32_t key;
        std::vector<int32_t> pad;
    };
    // 82 and {1, 11, 0} are the defaults, so a row expecting them shows that its line was ignored
    // or absent. An axis without a sign counts as positive. An unknown pad value such as "stick"
    // unbinds the button and does not keep the default.
    const std::vector<Case> cases = {
        {"[input.p1]\nkey.Up = 10\npad.Up = axis:2:-\n", 10, {2, 2, -1}},
        {"[input.p1]\r\n  key.Up\t=\t10 \r\npad.Up=axis:2\r\n", 10, {2, 2, 1}},
        {"[input.p1]\npad.Up = axis:2:+\n", 82, {2, 2, 1}},
        {"[input.p1]\npad.Up = button:5\n", 82, {1, 5, 0}},
        {"[input.p1]\npad.Up = none\n", 82, {0, 0, 0}},
        {"[input.p1]\npad.Up = stick\n", 82, {0, 0, 0}},
        {"[Input.P1]\nkey.Up = 10\n", 82, {1, 11, 0}},        // not a player section
        {"[input.p1]\nkey.up = 10\n", 82, {1, 11, 0}},        // names are case-sensitive
        {"[input.p1]\n# key.Up = 10\n; key.Up = 11\n", 82, {1, 11, 0}},
        {"[input.p1]\n[video\nkey.Up = 10\n", 10, {1, 11, 0}},  // "[" without "]" changes nothing
        {"[input.p1]\n[video]\nkey.Up = 10\n", 82, {1, 11, 0}},
        {"key.Up = 10\n", 82, {1, 11, 0}},
    };
    for (const Case& c : cases) {
        write(file, c.text);
        // There is no reset between rows: the third expects 82 after the second loaded 10, so init
        // has to start from the defaults each time.
        vez_genesis_binds_init(file.c_str());
        EXPECT_EQ(key(0, kUp), c.key) << c.text;
        EXPECT_EQ(pad(0, kUp), c.pad) << c.text;
        EXPECT_EQ(read(file), c.text) << "loading never writes";
    }
}

// File text -> set -> written text.
TEST_F(GenesisBinds, OneSectionIsRewritten) {
    const std::string p1 = "[input.p1]\nkey.Up = 10\n";
    struct Case {
        const char* name;
        std::string before, after;
    };
    const std::vector<Case> cases = {
        {"missing section appended after the others",
         "# front end\r\n[video]\r\nscale = 3\r\n" + p1 + "[audio]\nvolume=80",
         "# front end\n[video]\nscale = 3\n" + p1 + "[audio]\nvolume=80\n\n[input.p2]\n" + section_lines(kP2Keys)},
        {"no empty line added after an empty one", "[video]\n\n", "[video]\n\n[input.p2]\n" + section_lines(kP2Keys)},
        {"an empty file", "", "[input.p2]\n" + section_lines(kP2Keys)},
        {"missing lines inserted after the last non-blank line",
         "[input.p2]\n  pad.A = none\nkey.Mode=1\n\n\n[video]\nscale = 3\n",
         [] {
             // Lines already in the section keep their place and are rewritten in the standard
             // form; the indent before pad.A goes.
             std::string s = "[input.p2]\npad.A = none\nkey.Mode = 56\n";  // pad.A was loaded as none
             std::string lines = section_lines(kP2Keys);
             // Everything but the two replaced lines, in order, after them.
             size_t at = 0;
             while (at < lines.size()) {
                 const size_t nl = lines.find('\n', at);
                 const std::string l = lines.substr(at, nl - at);
                 // The space after the name keeps a longer name from matching.
                 if (l.rfind("pad.A ", 0) != 0 && l.rfind("key.Mode ", 0) != 0) s += l + "\n";
                 at = nl + 1;
             }
             // The section's two blank lines stay behind the inserted lines, in front of the next
             // header.
             return s + "\n\n[video]\nscale = 3\n";
         }()},
    };
    for (const Case& c : cases) {
        vez_genesis_binds_reset_for_test();
        write(file, c.before);
        // 56 is already player 2's default for Mode, so the section written holds plain defaults,
        // apart from the pad.A line one case loads.
        vez_genesis_binds_set_key(file.c_str(), 1, kMode, 56);
        EXPECT_EQ(read(file), c.after) << c.name;
    }
}

TEST_F(GenesisBinds, SettersAndReset) {
    // The last three arguments are kind, index and direction. A direction of -5 is stored as -1, 0
    // on an axis becomes "+", and a button's direction is dropped.
    vez_genesis_binds_set_pad(file.c_str(), 2, kA, 2, 3, -5);
    vez_genesis_binds_set_pad(file.c_str(), 2, kUp, 2, 1, 0);
    vez_genesis_binds_set_pad(file.c_str(), 2, kStart, 1, 7, -1);
    vez_genesis_binds_set_key(file.c_str(), 2, kUp, 44);
    vez_genesis_binds_set_key(file.c_str(), 4, kUp, 44);   // players 5.. do not exist
    vez_genesis_binds_set_key(file.c_str(), 0, 12, 44);
    const std::string text = read(file);
    EXPECT_EQ(text.rfind("[input.p3]\nkey.Up = 44\n", 0), 0u);
    EXPECT_NE(text.find("pad.A = axis:3:-\n"), std::string::npos);
    EXPECT_NE(text.find("pad.Up = axis:1:+\n"), std::string::npos);
    EXPECT_NE(text.find("pad.Start = button:7\n"), std::string::npos);
    EXPECT_EQ(text.find("[input.p5]"), std::string::npos);
    // The refused call for button 12 of player 1 must not create that player's section either.
    EXPECT_EQ(text.find("[input.p1]"), std::string::npos);

    // Drops the binds in memory, so the values below can only come from the file.
    vez_genesis_binds_reset_for_test();
    EXPECT_EQ(key(2, kUp), 44);
    EXPECT_EQ(pad(2, kA), (std::vector<int32_t>{2, 3, -1}));
    EXPECT_EQ(pad(2, kStart), (std::vector<int32_t>{1, 7, 0}));
    vez_genesis_binds_reset(file.c_str(), 2);
    EXPECT_EQ(key(2, kUp), 0);
    EXPECT_EQ(pad(2, kA), (std::vector<int32_t>{1, 1, 0}));
    EXPECT_EQ(read(file), "[input.p3]\n" + section_lines(std::vector<int>(12, 0)));
}

TEST_F(GenesisBinds, AFileThatCannotBeReadIsNotReplaced) {
    write(file, "[video]\nscale = 3\n");
    // If the failed read passed for an empty file, the rewrite would lose the [video] lines.
    launcher_ini_kv_fail_reads_for_test(1);
    vez_genesis_binds_set_key(file.c_str(), 0, kUp, 10);
    EXPECT_EQ(key(0, kUp), 10) << "the change stays in memory";
    launcher_ini_kv_fail_reads_for_test(0);
    EXPECT_EQ(read(file), "[video]\nscale = 3\n");
}

}  // namespace
