// runtime_prefs.ini of the Game Boy front end: the entry grammar, the
// duplicate repair at load, the key-takes-over rule, and the rewrite that
// keeps the front end's own preferences.
#include "launcher/input/gb_binds.h"

#include <vector>

#include "launcher/input/ini_kv.h"
#include "tests/launcher/input/bind_store_fixture.h"

namespace {

enum { kUp = 0, kDown = 1, kA = 4, kStart = 6, kSelect = 7 };
enum { kKeyB = 5, kKeyW = 26, kKeyZ = 29 };

class GbBinds : public BindStoreTest {
protected:
    void SetUp() override {
        BindStoreTest::SetUp();
        vez_gb_binds_reset_for_test();
        file = path("runtime_prefs.ini");
    }
    void TearDown() override {
        vez_gb_binds_reset_for_test();
        launcher_ini_kv_fail_reads_for_test(0);
        BindStoreTest::TearDown();
    }
    int32_t at(int button, int slot) { return vez_gb_binds_get_slot(file.c_str(), button, slot); }
    std::string file;
};

TEST_F(GbBinds, DefaultsWithoutAFileOrPath) {
    vez_gb_binds_init(nullptr);
    EXPECT_EQ(vez_gb_binds_get_slot(nullptr, kUp, 0), 82);
    EXPECT_EQ(vez_gb_binds_get_slot(nullptr, kUp, 1), 26);
    EXPECT_EQ(vez_gb_binds_get_slot(nullptr, kStart, 1), 0);
    EXPECT_EQ(vez_gb_binds_get(nullptr, kSelect), 42);
    EXPECT_EQ(vez_gb_binds_get_slot(nullptr, kSelect, 1), 229);
    EXPECT_EQ(vez_gb_binds_get_slot(nullptr, 8, 0), 0);
    EXPECT_EQ(vez_gb_binds_get_slot(nullptr, 0, 2), 0);
    EXPECT_EQ(vez_gb_binds_get(nullptr, -1), 0);
    vez_gb_binds_set(nullptr, kUp, 10);  // memory only
    EXPECT_EQ(vez_gb_binds_get(nullptr, kUp), 10);
    vez_gb_binds_init(file.c_str());
    EXPECT_FALSE(std::filesystem::exists(file)) << "loading never writes";
    EXPECT_EQ(at(kUp, 0), 82);
}

// File text -> one slot after loading (duplicate repair included).
TEST_F(GbBinds, LoadingAndTheDuplicateRepair) {
    struct Case {
        const char* text;
        int button, slot;
        int32_t expect;
    };
    const std::vector<Case> cases = {
        {"keyboard.up.0=key:10\n", kUp, 0, 10},
        {"  keyboard.up.0 \t=  key:10  \r\n", kUp, 0, 10},
        {"keyboard.up.0=none\n", kUp, 0, 0},
        {"keyboard.up.0=garbage\n", kUp, 0, 82},   // other values keep the slot
        {"keyboard.up.0=key:512\n", kUp, 0, 82},   // past the key array
        {"keyboard.up.0=key:-3\n", kUp, 0, 82},
        {"keyboard.up.0=key:9x\n", kUp, 0, 82},
        {"Keyboard.up.0=key:10\n", kUp, 0, 82},    // case-sensitive
        {"keyboard.up.2=key:10\n", kUp, 0, 82},
        {"# keyboard.up.0=key:10\n", kUp, 0, 82},
        {"; keyboard.up.0=key:10\n", kUp, 0, 82},
        {"keyboard.up.0 key:10\n", kUp, 0, 82},
        // Z bound to start: the explicit choice beats a's default.
        {"keyboard.start.0=key:29\n", kStart, 0, kKeyZ},
        {"keyboard.start.0=key:29\n", kA, 0, 0},
        // B on select slot 0 and down slot 1, neither a default: primary wins.
        {"keyboard.down.1=key:5\nkeyboard.select.0=key:5\n", kSelect, 0, kKeyB},
        {"keyboard.down.1=key:5\nkeyboard.select.0=key:5\n", kDown, 1, 0},
        // Two primaries with the same non-default key: the lower button.
        {"keyboard.start.0=key:5\nkeyboard.down.0=key:5\n", kDown, 0, kKeyB},
        {"keyboard.start.0=key:5\nkeyboard.down.0=key:5\n", kStart, 0, 0},
    };
    for (const Case& c : cases) {
        write(file, c.text);
        vez_gb_binds_init(file.c_str());
        EXPECT_EQ(at(c.button, c.slot), c.expect) << c.text;
        EXPECT_EQ(read(file), c.text) << "loading never writes";
    }
}

TEST_F(GbBinds, AKeyTakesOverAndForeignLinesStay) {
    write(file, "scale=3\r\n  keyboard.up.1 = key:26\nvolume=80\nkeyboard.up.1x=key:99\npalette=dmg");
    vez_gb_binds_set_slot(file.c_str(), kA, 0, kKeyW);
    EXPECT_EQ(at(kA, 0), kKeyW);
    EXPECT_EQ(at(kUp, 1), 0);
    std::string expect = "scale=3\nkeyboard.up.1=none\nvolume=80\nkeyboard.up.1x=key:99\npalette=dmg\n";
    const char* appended[] = {"keyboard.up.0=key:82",   "keyboard.down.0=key:81", "keyboard.down.1=key:22",
                              "keyboard.left.0=key:80", "keyboard.left.1=key:4",  "keyboard.right.0=key:79",
                              "keyboard.right.1=key:7", "keyboard.a.0=key:26",    "keyboard.a.1=key:13",
                              "keyboard.b.0=key:27",    "keyboard.b.1=key:14",    "keyboard.start.0=key:40",
                              "keyboard.start.1=none",  "keyboard.select.0=key:42", "keyboard.select.1=key:229"};
    for (const char* line : appended) expect += std::string(line) + "\n";
    EXPECT_EQ(read(file), expect);

    // Out of range changes nothing, in memory or in the file.
    const std::vector<std::vector<int>> refused = {{kA, 0, 512}, {kA, 2, 5}, {8, 0, 5}, {kA, 0, -1}};
    for (const auto& r : refused) {
        vez_gb_binds_set_slot(file.c_str(), r[0], r[1], r[2]);
        EXPECT_EQ(read(file), expect);
        EXPECT_EQ(at(kA, 0), kKeyW);
    }
    vez_gb_binds_set(file.c_str(), kA, 512);
    EXPECT_EQ(read(file), expect);

    // Reset restores every default and rewrites the same lines in place.
    vez_gb_binds_reset(file.c_str());
    EXPECT_EQ(at(kA, 0), kKeyZ);
    EXPECT_EQ(at(kUp, 1), kKeyW);
    vez_gb_binds_reset_for_test();
    EXPECT_EQ(at(kA, 0), kKeyZ);
    EXPECT_EQ(at(kStart, 1), 0);
    EXPECT_EQ(read(file).rfind("scale=3\nkeyboard.up.1=key:26\nvolume=80\n", 0), 0u);
}

TEST_F(GbBinds, AFileThatCannotBeReadIsNotReplaced) {
    std::filesystem::create_directory(file);
    vez_gb_binds_set(file.c_str(), kA, 10);
    EXPECT_EQ(vez_gb_binds_get(file.c_str(), kA), 10) << "the change stays in memory";
    EXPECT_TRUE(std::filesystem::is_directory(file));
    std::filesystem::remove(file);

    write(file, "volume=80\n");
    launcher_ini_kv_fail_reads_for_test(1);
    vez_gb_binds_set(file.c_str(), kA, 11);
    EXPECT_EQ(read(file), "volume=80\n");
}

}  // namespace
