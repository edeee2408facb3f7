// The moderation list and moderation.ini: levels, removal order, the file's
// sections, limits, and ids and names from other players that try to change
// the file's structure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launcher/input/ini_kv.h"
#include "launcher/services/moderation.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

// Drives the moderation list through its public functions and compares the rows in memory, and the
// exact text of moderation.ini, with fixed expectations. The list is state shared by the whole
// process, so the fixture resets it around each test. A test normally loads its output folder
// first, because a change made before any load has no file to go to; after that a change writes
// the file by itself. Loading again shows what the file alone kept. The header text here must
// match the start of a saved file byte for byte.
const char k_header[] =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

std::string read_text(const std::string& path) { return kelvane_test::slurp(path); }
void write_text(const std::string& path, const std::string& text) { ASSERT_TRUE(kelvane_test::write_text(path, text)); }

struct Row {
    std::string id, name;
    int level;
    bool operator==(const Row& o) const { return id == o.id && name == o.name && level == o.level; }
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.id << " = " << r.name << " (" << r.level << ")"; }
};

// Copies the list in index order, so comparing the result also pins the order of entries. The
// buffers are larger than the longest ids (39) and names (63) expected in these tests, so nothing
// is cut here.
std::vector<Row> rows() {
    std::vector<Row> out;
    for (int i = 0; i < vivova_moderation_count(); ++i) {
        char id[64], name[80];
        int level = -1;
        EXPECT_EQ(vivova_moderation_get(i, id, sizeof id, name, sizeof name, &level), 1);
        out.push_back({id, name, level});
    }
    return out;
}

class Moderation : public testing::Test {
protected:
    void SetUp() override {
        vivova_moderation_reset_for_test();
        dir_ = kelvane_test::test_out_dir();
        path_ = dir_ + "/moderation.ini";
    }
    void TearDown() override { vivova_moderation_reset_for_test(); }
    void reload() { vivova_moderation_load(dir_.c_str()); }
    std::string dir_, path_;
};

TEST_F(Moderation, AnEmptyListWritesOnlyTheHeader) {
    reload();
    EXPECT_EQ(vivova_moderation_count(), 0);
    EXPECT_FALSE(std::filesystem::exists(path_));  // no file: nothing written yet
    EXPECT_EQ(vivova_moderation_save(), 0);
    EXPECT_EQ(read_text(path_), k_header);
}

TEST_F(Moderation, LevelsAndTheFileSections) {
    reload();
    vivova_moderation_set("acct-1", "Ana", 1);
    vivova_moderation_set("acct-2", "Bo", 2);
    vivova_moderation_set("acct-3", "Cy", 1);
    // No save is called: each change has already written the file. [ignored] comes first and each
    // section keeps list order, so acct-3 is written ahead of acct-2 although it was added later.
    EXPECT_EQ(read_text(path_), std::string(k_header) +
                                    "\n[ignored]\nacct-1 = Ana\nacct-3 = Cy\n"
                                    "\n[blocked]\nacct-2 = Bo\n");
    struct Case {
        const char* id;
        int level, ignored, blocked;
    } cases[] = {
        {"acct-1", 1, 1, 0}, {"acct-2", 2, 1, 1}, {"ACCT-2", 0, 0, 0},  // case counts
        {"acct-9", 0, 0, 0}, {"", 0, 0, 0},       {nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const char* what = c.id ? c.id : "(null)";
        // Level 2 includes level 1: acct-2 answers yes both to ignored and to blocked, while
        // acct-1 is only ignored. Null and empty ids answer 0.
        EXPECT_EQ(vivova_moderation_level(c.id), c.level) << what;
        EXPECT_EQ(vivova_moderation_is_ignored(c.id), c.ignored) << what;
        EXPECT_EQ(vivova_moderation_is_blocked(c.id), c.blocked) << what;
    }
    // The file reads back section by section.
    reload();
    EXPECT_EQ(rows(), (std::vector<Row>{{"acct-1", "Ana", 1}, {"acct-3", "Cy", 1}, {"acct-2", "Bo", 2}}));
}

TEST_F(Moderation, IgnoredThenBlockedKeepsOneEntryInTheBlockedSection) {
    reload();
    vivova_moderation_set("p", "Pat", 1);
    vivova_moderation_set("p", "", 2);  // an empty name keeps the label
    EXPECT_EQ(rows(), (std::vector<Row>{{"p", "Pat", 2}}));
    EXPECT_EQ(read_text(path_), std::string(k_header) + "\n[blocked]\np = Pat\n");
    // A null name keeps the label just as an empty one does, and the level can go back down in
    // place.
    vivova_moderation_set("p", nullptr, 1);
    EXPECT_EQ(rows(), (std::vector<Row>{{"p", "Pat", 1}}));
    vivova_moderation_set("p", "Patty", 1);
    EXPECT_EQ(rows(), (std::vector<Row>{{"p", "Patty", 1}}));
}

TEST_F(Moderation, RemovalMovesTheLastEntryIntoTheGap) {
    reload();
    vivova_moderation_set("first", "1", 1);
    vivova_moderation_set("second", "2", 1);
    vivova_moderation_set("third", "3", 2);
    // Level 0 removes. The entry first leaves index 0, the last entry, third, fills it from index
    // 2, and second stays at index 1; an index held across a removal may therefore name another
    // player.
    vivova_moderation_set("first", nullptr, 0);
    EXPECT_EQ(rows(), (std::vector<Row>{{"third", "3", 2}, {"second", "2", 1}}));
    // Removing an id not on the list neither changes nor writes anything.
    std::filesystem::remove(path_);
    vivova_moderation_set("nobody", nullptr, 0);
    EXPECT_FALSE(std::filesystem::exists(path_));
    EXPECT_EQ(vivova_moderation_count(), 2);
}

TEST_F(Moderation, GetCopiesCutToTheBuffers) {
    reload();
    vivova_moderation_set("abcdef", "Name", 2);
    char id[4], name[3];
    int level = 0;
    EXPECT_EQ(vivova_moderation_get(0, id, sizeof id, name, sizeof name, &level), 1);
    EXPECT_STREQ(id, "abc");
    EXPECT_STREQ(name, "Na");
    EXPECT_EQ(level, 2);
    // Outputs the caller does not want may be null with size 0; the result still says the entry
    // exists.
    EXPECT_EQ(vivova_moderation_get(0, nullptr, 0, nullptr, 0, nullptr), 1);
    for (int index : {-1, 1}) EXPECT_EQ(vivova_moderation_get(index, id, sizeof id, name, sizeof name, &level), 0);
}

TEST_F(Moderation, BlockedListJoinsWholeIds) {
    reload();
    EXPECT_EQ(vivova_moderation_blocked_list(nullptr, 0), 0);
    vivova_moderation_set("a", "", 2);
    vivova_moderation_set("x", "", 1);
    vivova_moderation_set("bb", "", 2);
    char text[16];
    std::memset(text, '?', sizeof text);
    // The result is the full length without the terminator, however small the buffer: a;bb is 4,
    // and x is left out because it is only ignored. A caller can ask with null and 0, then bring a
    // buffer one larger.
    EXPECT_EQ(vivova_moderation_blocked_list(text, 4), 4);
    EXPECT_STREQ(text, "a");  // ";bb" and the terminator do not fit after it
    EXPECT_EQ(vivova_moderation_blocked_list(text, 5), 4);
    EXPECT_STREQ(text, "a;bb");
    EXPECT_EQ(vivova_moderation_blocked_list(nullptr, 0), 4);
    EXPECT_EQ(vivova_moderation_blocked_list(text, 1), 4);
    EXPECT_STREQ(text, "");
}

TEST_F(Moderation, TheListHolds512Players) {
    // A file of 600 entries loads the first 512.
    std::string text = "[ignored]\n";
    for (int i = 0; i < 600; ++i) text += "f" + std::to_string(i) + " = x\n";
    write_text(path_, text);
    reload();
    EXPECT_EQ(vivova_moderation_count(), 512);
    // Entries count from f0, so f511 is the 512th and the last taken, and f512 is the first left
    // out.
    EXPECT_EQ(vivova_moderation_level("f511"), 1);
    EXPECT_EQ(vivova_moderation_level("f512"), 0);
    // A full list refuses a new player, without writing, and still changes
    // the players on it.
    std::filesystem::remove(path_);
    vivova_moderation_set("one-more", "n", 2);
    EXPECT_EQ(vivova_moderation_count(), 512);
    EXPECT_EQ(vivova_moderation_level("one-more"), 0);
    EXPECT_FALSE(std::filesystem::exists(path_));
    vivova_moderation_set("f0", "renamed", 2);
    EXPECT_EQ(vivova_moderation_level("f0"), 2);
    // Below the limit again, a new player is taken.
    vivova_moderation_set("f1", nullptr, 0);
    vivova_moderation_set("one-more", "n", 2);
    EXPECT_EQ(vivova_moderation_level("one-more"), 2);
    EXPECT_EQ(vivova_moderation_count(), 512);
}

TEST_F(Moderation, ReadingAHandEditedFile) {
    // Section names count case, so [Ignored] opens nothing and capital is dropped, while blanks
    // and the carriage return around [ignored] are trimmed. A line splits at its first =, so
    // b1=x=y gives the name x=y. An id of 40 characters is dropped whole, since a cut one would be
    // another id; a name is only a label, so 70 characters are cut to 63.
    write_text(path_,
               "orphan = before any section\n"
               "[Ignored]\n"
               "capital = dropped\n"
               "  [ignored]  \r\n"
               "\t spaced\t =  Name with  spaces \t\r\n"
               "; a comment\n"
               "# another\n"
               "noequals\n"
               " = no id\n" +
                   std::string(39, 'L') + " = longest id\n" + std::string(40, 'T') + " = too long\n" +
                   "named = " + std::string(70, 'n') + "\n"
                   "[blocked]\n"
                   "b1=x=y\n"
                   "[other]\n"
                   "secret = z\n");
    reload();
    EXPECT_EQ(rows(), (std::vector<Row>{{"spaced", "Name with  spaces", 1},
                                        {"noequals", "", 1},
                                        {std::string(39, 'L'), "longest id", 1},
                                        {"named", std::string(63, 'n'), 1},
                                        {"b1", "x=y", 2}}));
    // What was dropped vanishes at the next save.
    EXPECT_EQ(vivova_moderation_save(), 0);
    const std::string saved = read_text(path_);
    EXPECT_EQ(saved.find("capital"), std::string::npos);
    EXPECT_EQ(saved.find("secret"), std::string::npos);
}

TEST_F(Moderation, ALongLineIsReadOnAsTheNextLine) {
    // 511 characters fill one read; the rest of the line reads as a line of its own.
    write_text(path_, "[ignored]\nfirst = " + std::string(511 - 8, 'x') + "tail = rest\n");
    reload();
    EXPECT_EQ(vivova_moderation_level("first"), 1);
    EXPECT_EQ(vivova_moderation_level("tail"), 1);
}

TEST_F(Moderation, ChangesBeforeAnyLoadStayInMemory) {
    // No folder is known yet, so the entry counts at once but the save has nowhere to write and
    // returns -1.
    vivova_moderation_set("early", "E", 2);
    EXPECT_EQ(vivova_moderation_is_blocked("early"), 1);
    EXPECT_EQ(vivova_moderation_save(), -1);
    // The first load empties the list.
    reload();
    EXPECT_EQ(vivova_moderation_count(), 0);
}

TEST_F(Moderation, AFileThatCannotBeWrittenKeepsTheChangeInMemory) {
    const std::string folder = dir_ + "/missing";  // no such folder
    vivova_moderation_load(folder.c_str());
    vivova_moderation_set("p", "P", 1);
    EXPECT_EQ(vivova_moderation_level("p"), 1);
    EXPECT_EQ(vivova_moderation_save(), -1);
}

TEST_F(Moderation, AFileThatFailsToReadIsNeverWritten) {
    // The last line is a comment that a rewrite from the list would lose, so comparing the whole
    // text at the end reveals a write even if the rows survived it.
    const std::string text = std::string(k_header) + "\n[blocked]\nacct-1 = Ana\n# mine\n";
    write_text(path_, text);
    launcher_ini_kv_fail_reads_for_test(1);  // as a read error, or mode 0200 for a user
    // A failed read leaves an empty list; writing from that would wipe out acct-1, so the file
    // stays closed to writes while changes still work in memory.
    reload();
    launcher_ini_kv_fail_reads_for_test(0);
    EXPECT_EQ(vivova_moderation_count(), 0);
    vivova_moderation_set("acct-2", "Bo", 2);
    EXPECT_EQ(vivova_moderation_level("acct-2"), 2);
    EXPECT_EQ(vivova_moderation_save(), -1);
    reload();  // readable again, yet the run keeps its hands off
    vivova_moderation_set("acct-3", "Cy", 1);
    EXPECT_EQ(read_text(path_), text);
}

TEST_F(Moderation, AnIdTooLongToHoldIsRefusedWhole) {
    reload();
    const std::string fits(39, 'a'), too_long(40, 'a'), far_too_long(200, 'b');
    struct Case {
        const std::string& id;
        int level;
    } cases[] = {{fits, 2}, {too_long, 0}, {far_too_long, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(vivova_moderation_can_hold(c.id.c_str()), c.level ? 1 : 0) << c.id.size();
        // If a long id were stored cut, looking up the full id would miss it and each repeat could
        // add one more entry; the count of 1 below rules that out.
        for (int repeat = 0; repeat < 3; ++repeat) vivova_moderation_set(c.id.c_str(), "n", 2);
        EXPECT_EQ(vivova_moderation_is_blocked(c.id.c_str()), c.level == 2 ? 1 : 0) << c.id.size();
    }
    EXPECT_EQ(vivova_moderation_count(), 1);  // no cut copies, no duplicates
    reload();
    EXPECT_EQ(rows(), (std::vector<Row>{{fits, "n", 2}}));
}

TEST_F(Moderation, IdsAndNamesFromPeersCannotAddEntries) {
    reload();
    // Written as it stands, this name would end its line, open [blocked] and add x. Control
    // characters are taken out of names, so it stays one line with the label Mallory[blocked]x =
    // y.
    vivova_moderation_set("victim", "Mallory\n[blocked]\nx = y", 1);
    vivova_moderation_set("tab", "a\tb\rc\x7f", 1);
    EXPECT_EQ(vivova_moderation_count(), 2);
    // Ids the file could not hold as themselves are refused.
    for (const char* id : {"a=b", "[blocked]", "a]", "a b", "a\tb", "a\nb", "a\x01", "#x", ";x"}) {
        // Names are stripped but ids are refused, since a changed id would mean another player.
        // For example, a=b = n would read back as id a with the name b = n.
        vivova_moderation_set(id, "n", 2);
        EXPECT_EQ(vivova_moderation_level(id), 0) << id;
    }
    reload();
    EXPECT_EQ(rows(), (std::vector<Row>{{"victim", "Mallory[blocked]x = y", 1}, {"tab", "abc", 1}}));
    EXPECT_EQ(vivova_moderation_blocked_list(nullptr, 0), 0);
    EXPECT_EQ(vivova_moderation_level("x"), 0);
}

TEST_F(Moderation, AnEmptyFolderMeansTheWorkingFolder) {
    // The test runs in the build's test-out folder; the file lands there.
    const std::string here = std::filesystem::current_path().string() + "/moderation.ini";
    std::filesystem::remove(here);
    vivova_moderation_load("");
    vivova_moderation_set("w", "W", 1);
    EXPECT_TRUE(std::filesystem::exists(here));
    std::filesystem::remove(here);
    // The file was just removed, so null loads an empty list, and the save that follows shows that
    // null means the same folder as an empty text.
    vivova_moderation_load(nullptr);
    EXPECT_EQ(vivova_moderation_count(), 0);
    EXPECT_EQ(vivova_moderation_save(), 0);
    EXPECT_TRUE(std::filesystem::exists(here));
    std::filesystem::remove(here);
}

TEST_F(Moderation, AnOverlongFolderIsNeverWritten) {
    // The overlong folder does not stop the list from working: the change holds in memory and only
    // the save returns -1.
    const std::string folder = dir_ + "/" + std::string(1100, 'd');
    vivova_moderation_load(folder.c_str());
    vivova_moderation_set("p", "P", 1);
    EXPECT_EQ(vivova_moderation_level("p"), 1);
    EXPECT_EQ(vivova_moderation_save(), -1);
}

}  // namespace
