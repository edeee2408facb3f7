// input.cfg of the N64 runners: the line grammar, the slot order rule,
// labels, and the written file.
#include "launcher/input/n64_binds.h"

#include <vector>

#include "tests/launcher/input/bind_store_fixture.h"

namespace {

// Runs the N64 binding calls on a scratch input.cfg and checks both what get reports and the text
// that lands in the file. A set writes the complete file, defaults included, and init reads the
// file afresh over the defaults, so one path can serve a whole table of cases. State is held
// between calls, which is why the fixture resets it before and after each test. The enum values
// are input indices; a binding is a pair of kind and value, with {0, -1} for none.
enum { kA = 0, kZ = 2, kStart = 3, kCUp = 10 };

// The base is set up first and torn down last, so both resets run while the base fixture is in
// place.
class N64Binds : public BindStoreTest {
protected:
    void SetUp() override {
        BindStoreTest::SetUp();
        vez_n64_binds_reset_for_test();
        file = path("input.cfg");
    }
    void TearDown() override {
        vez_n64_binds_reset_for_test();
        BindStoreTest::TearDown();
    }
    // Both outputs start at 7, so a call that leaves them alone yields {7, 7}. The out-of-range
    // checks expect {0, -1} and thus also prove that get writes its outputs for bad indices.
    std::pair<int32_t, int32_t> get(int device, int input, int slot) {
        int32_t kind = 7, value = 7;
        vez_n64_binds_get(file.c_str(), device, input, slot, &kind, &value);
        return {kind, value};
    }
    std::string file;
};

using P = std::pair<int32_t, int32_t>;

TEST_F(N64Binds, DefaultsAndAMissingFile) {
    vez_n64_binds_init(file.c_str());
    EXPECT_FALSE(std::filesystem::exists(file)) << "loading never writes";
    // Kind 1 is a keyboard scancode: 225 is left Shift and 44 is Space.
    EXPECT_EQ(get(0, kZ, 0), P(1, 225));
    EXPECT_EQ(get(0, kZ, 1), P(1, 44));
    EXPECT_EQ(get(0, kStart, 1), P(1, 88));
    // Device 1 is the pad. Kind 3 is the positive half of an axis and kind 4 the negative half, so
    // Z sits on the two trigger axes 4 and 5, and C_UP on axis 3 pushed up.
    EXPECT_EQ(get(1, kZ, 0), P(3, 4));
    EXPECT_EQ(get(1, kZ, 1), P(3, 5));
    EXPECT_EQ(get(1, kCUp, 0), P(4, 3));
    EXPECT_EQ(get(1, 17, 0), P(3, 0));
    // Out of range: none, and the outputs may be absent.
    EXPECT_EQ(get(2, 0, 0), P(0, -1));
    // Inputs run from 0 to 17, so 18 is the first index past the end. Likewise slot 2 and devices
    // 2 and -1 lie just outside their ranges.
    EXPECT_EQ(get(0, 18, 0), P(0, -1));
    EXPECT_EQ(get(0, 0, 2), P(0, -1));
    EXPECT_EQ(get(-1, 0, 0), P(0, -1));
    vez_n64_binds_get(file.c_str(), 0, 0, 0, nullptr, nullptr);
}

// File text -> loaded state.
TEST_F(N64Binds, TheLineGrammar) {
    // A line holds the whole file text, and expect is the slot after loading it. The default of
    // kb.A.0 is {1, 27}, so a rejected key:4 line reads 27 and an accepted one reads 4.
    struct Case {
        const char* line;
        int device, input, slot;
        P expect;
    };
    // In the first row pad.Z.1 comes too early and is dropped. The result is none and not the
    // default {3, 5}, so a file that binds pad.Z also loses the default secondary. The last rows
    // pin the field words to kinds: button 2, axis- 4, joybtn 5, joyaxis+ 6, joyaxis- 7.
    const std::vector<Case> cases = {
        {"pad.Z.1=axis+:5\npad.Z.0=axis+:4\n", 1, kZ, 1, {0, -1}},  // a secondary before its primary is lost
        {"pad.Z.0=axis+:4\npad.Z.1=axis+:5\n", 1, kZ, 1, {3, 5}},
        {"kb.a.0=key:4\n", 0, kA, 0, {1, 27}},                       // input names are upper-case
        {"kb.A.2=key:4\n", 0, kA, 0, {1, 27}},                       // no slot 2
        {"kb.A.0= key:4\n", 0, kA, 0, {1, 27}},                      // a blank after '=' is no field
        {"kb.A.0 =key:4\n", 0, kA, 0, {1, 4}},                       // a blank before it is harmless
        {"kb.A.0=key:4\r\n", 0, kA, 0, {1, 4}},
        {"KB.A.0=key:4\n", 0, kA, 0, {1, 27}},
        {"kb.A=key:4\n", 0, kA, 0, {1, 27}},                         // two dots needed
        {"kb.A.0=key4\n", 0, kA, 0, {1, 27}},
        {"kb.A.0=Key:4\n", 0, kA, 0, {1, 27}},
        {"kb.A.0=key:x\n", 0, kA, 0, {1, 27}},
        {"#kb.A.0=key:4\n", 0, kA, 0, {1, 27}},
        {"kb.A.0=none\n", 0, kA, 0, {0, -1}},
        {"pad.C_UP.0=joyaxis-:7\n", 1, kCUp, 0, {7, 7}},
        {"pad.C_UP.0=joybtn:12\n", 1, kCUp, 0, {5, 12}},
        {"pad.C_UP.0=joyaxis+:1\n", 1, kCUp, 0, {6, 1}},
        {"pad.C_UP.0=button:3\n", 1, kCUp, 0, {2, 3}},
        {"pad.C_UP.0=axis-:2\n", 1, kCUp, 0, {4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        write(file, c.line);
        // There is no reset between rows, so init itself must start again from the defaults.
        // Otherwise the 4 from the "\r\n" row would still be there in the row after it, which
        // expects 27.
        vez_n64_binds_init(file.c_str());
        EXPECT_EQ(get(c.device, c.input, c.slot), c.expect);
    }
}

TEST_F(N64Binds, WritingAndAClearedPrimary) {
    vez_n64_binds_set(file.c_str(), 0, kA, 0, 0, -1);  // cleared
    // Kind 9 has no field word, so the line is written as pad.C_UP.1=none. Unlike an empty
    // secondary, this slot does get a line.
    vez_n64_binds_set(file.c_str(), 1, kCUp, 1, 9, 3);  // a kind outside the table
    vez_n64_binds_set(file.c_str(), 1, 18, 0, 1, 3);    // ignored
    const std::string text = read(file);
    // rfind with position 0 matches at the very start, so this compares a prefix: the header, then
    // the keyboard lines in input order.
    EXPECT_EQ(text.rfind("# Quillfield input bindings - managed by the launcher's\n"
                         "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
                         "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
                         "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n"
                         "kb.A.0=none\nkb.B.0=key:29\nkb.Z.0=key:225\nkb.Z.1=key:44\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\npad.A.0=button:0\n"), std::string::npos);
    EXPECT_NE(text.find("\npad.C_UP.0=axis-:3\npad.C_UP.1=none\n"), std::string::npos);
    EXPECT_EQ(text.find("kb.B.1"), std::string::npos) << "an empty secondary has no line";
    // A cleared primary reads back as none.
    vez_n64_binds_reset_for_test();
    // The reset dropped the memory, so this get loads the file. The explicit kb.A.0=none line
    // matters here: without it the default key 27 would come back.
    EXPECT_EQ(get(0, kA, 0), P(0, -1));
    EXPECT_EQ(get(0, kZ, 1), P(1, 44));
    EXPECT_EQ(get(1, kCUp, 1), P(0, -1));
    // A device reset writes the whole file again, the other device included.
    vez_n64_binds_set(file.c_str(), 1, kStart, 0, 2, 7);
    vez_n64_binds_reset_device(file.c_str(), 0);
    vez_n64_binds_reset_device(file.c_str(), 2);  // ignored
    // Device 0 is back at its default 27, while the pad's START binding set just before survives
    // the rewrite.
    EXPECT_EQ(get(0, kA, 0), P(1, 27));
    const std::string after = read(file);
    EXPECT_NE(after.find("\nkb.A.0=key:27\n"), std::string::npos);
    EXPECT_NE(after.find("\npad.START.0=button:7\n"), std::string::npos);
}

TEST_F(N64Binds, Labels) {
    struct Case {
        int32_t kind, value;
        const char* text;
    };
    // The rows cover known names and the fallbacks: button 15 and axis 9 have no name and give the
    // bare "Button" and "Axis+", and a scancode without a name gives its number. Kinds 0 and 8
    // give an em dash, spelled as UTF-8 bytes.
    for (const Case c : {Case{2, 11, "D-Pad Up"}, Case{2, 9, "LB"}, Case{2, 15, "Button"}, Case{3, 9, "Axis+"},
                         Case{3, 1, "L-Stick Down"}, Case{4, 1, "L-Stick Up"}, Case{4, 5, "RT"}, Case{4, -1, "Axis-"},
                         Case{1, 4, "A"}, Case{1, 0, "Key 0"}, Case{1, 9999, "Key 9999"}, Case{5, 3, "Btn 3"},
                         Case{6, 2, "Axis 2+"}, Case{7, 2, "Axis 2-"}, Case{0, -1, "\xE2\x80\x94"},
                         Case{8, 0, "\xE2\x80\x94"}}) {
        // The buffer is pre-filled so that a call which writes nothing fails the comparison.
        char buf[32] = "unchanged";
        vez_n64_binds_label(c.kind, c.value, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text) << c.kind << " " << c.value;
    }
    char small[4] = "abc";
    // With size 0 not even a terminator may be written, so the old text stays.
    vez_n64_binds_label(2, 11, small, 0);
    EXPECT_STREQ(small, "abc");
    // Four bytes hold three characters and the terminator, so "D-Pad Up" is cut to "D-P".
    vez_n64_binds_label(2, 11, small, sizeof small);
    EXPECT_STREQ(small, "D-P");
    vez_n64_binds_label(2, 11, nullptr, 8);
}

}  // namespace
