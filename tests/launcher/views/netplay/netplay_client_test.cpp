// The netplay table's guarded calls against the recording fake: missing
// tables and slots give the fallback, user_data goes first, records are
// zeroed before a slot fills them and every text is cut at its buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/views/netplay/netplay_client.h"
#include "tests/support/fake_netplay.h"

namespace {

using Table = VivovaLauncherCNetplayCallbacks;

TEST(NetplayClient, MissingTablesAndSlotsGiveTheFallback) {
    FakeNetplay fake;
    fake.ints["in_room"] = 1;
    fake.ints["input_delay"] = 7;
    EXPECT_EQ(np::ask(nullptr, &Table::in_room, 0), 0);
    EXPECT_EQ(np::ask(fake.get(), &Table::in_room, 0), 1);
    // The fallback 4 differs from the stored 7, so a result of 7 can only come from the slot.
    EXPECT_EQ(np::ask(fake.get(), &Table::input_delay, 4), 7);
    // A null mod_can_transfer counts as yes: the caller says so by its fallback.
    fake.drop(&Table::mod_can_transfer);
    EXPECT_EQ(np::ask(fake.get(), &Table::mod_can_transfer, 1), 1);
    EXPECT_FALSE(np::has(fake.get(), &Table::mod_can_transfer));
    EXPECT_TRUE(np::has(fake.get(), &Table::in_room));
    EXPECT_FALSE(np::has(static_cast<const Table*>(nullptr), &Table::in_room));

    // tell() returns nothing to check: with no table, getting past this line is the test.
    np::tell(nullptr, &Table::pump);
    fake.drop(&Table::pump);
    np::tell(fake.get(), &Table::pump);
    EXPECT_EQ(fake.count("pump"), 0);
    np::tell(fake.get(), &Table::set_input_delay, 12);
    np::tell(fake.get(), &Table::set_lobby_url, "wss://lobby.example");
    np::tell(fake.get(), &Table::set_display_name, static_cast<const char*>(nullptr));
    // The whole list is compared, so it also shows that has() calls no slot: in_room() appears
    // once, from ask(), although has() looked at it too.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"in_room()", "input_delay()", "set_input_delay(12)",
                                                    "set_lobby_url(\"wss://lobby.example\")",
                                                    "set_display_name(null)"}));
}

TEST(NetplayClient, EverySlotReceivesTheUserDataFirst) {
    FakeNetplay fake;
    // Works on a copy so that `user_data` can point at a local int while the fake's own table
    // stays as it was.
    Table copy = fake.table;
    int other = 0;
    copy.user_data = &other;
    // Without captures the lambda converts to the slot's function pointer type. It can reach
    // `other` only through its argument, so the 5 stored there proves which pointer was passed.
    copy.connected = [](void* user) { return *static_cast<int*>(user) = 5; };
    EXPECT_EQ(np::ask(&copy, &Table::connected, 0), 5);
    EXPECT_EQ(other, 5);
}

TEST(NetplayClient, TextsAreCopiedNoFurtherThanTheBuffer) {
    FakeNetplay fake;
    char small[8];
    EXPECT_STREQ(np::text(fake.get(), &Table::signed_in_name, small), "") << "a null text is empty";
    fake.texts["signed_in_name"] = std::string(300, 'n');
    // Of the 300 characters 7 fit, as the eighth byte of `small` holds the terminator.
    EXPECT_EQ(std::strlen(np::text(fake.get(), &Table::signed_in_name, small)), 7u);
    fake.drop(&Table::lobby_url);
    // Starts with old text so that a missing slot must be seen to clear the buffer, not merely
    // leave it alone.
    char url[256] = "old";
    EXPECT_STREQ(np::text(fake.get(), &Table::lobby_url, url), "");
    EXPECT_STREQ(np::text(nullptr, &Table::lobby_url, url), "");
}

TEST(NetplayClient, RecordsAreZeroedBeforeAndCutAfter) {
    FakeNetplay fake;
    fake.members.push_back(fake_member(1, "Ayla", true, true));
    VivovaLauncherCNetplayMember m;
    // Fills the record with junk first; otherwise memory that happened to be zero could hide a
    // missing clear.
    std::memset(&m, 0x5a, sizeof m);
    ASSERT_EQ(np::fill(fake.get(), &Table::member_get, 0, m), 1);
    EXPECT_EQ(fake.dirty_records, 0) << "the record reached the slot zeroed";
    EXPECT_STREQ(m.name, "Ayla");
    EXPECT_EQ(m.slot, 1);
    // The list has one member, so index 1 fails. `m` still held "Ayla" from the call before, and
    // the empty name shows that a failed fill leaves no stale record behind.
    EXPECT_EQ(np::fill(fake.get(), &Table::member_get, 1, m), 0) << "past the list";
    EXPECT_STREQ(m.name, "");

    // A client that fills every byte still leaves terminated texts.
    fake.overfill = true;
    fake.lobbies.push_back(fake_lobby("lan:10.0.0.2:7777", "Room", 1, 2));
    VivovaLauncherCNetplayLobbyInfo row;
    ASSERT_EQ(np::fill(fake.get(), &Table::lobby_get, 0, row), 1);
    // A length of exactly size minus one means that only the last byte was given up for the
    // terminator.
    EXPECT_EQ(std::strlen(row.address), sizeof row.address - 1);
    EXPECT_EQ(std::strlen(row.name), sizeof row.name - 1);
    EXPECT_EQ(std::strlen(row.country), sizeof row.country - 1);
    ASSERT_EQ(np::fill(fake.get(), &Table::member_get, 0, m), 1);
    EXPECT_EQ(std::strlen(m.file_keys), sizeof m.file_keys - 1);
    fake.launch = VivovaLauncherCNetplayLaunch{};
    VivovaLauncherCNetplayLaunch launch;
    ASSERT_EQ(np::fill(fake.get(), &Table::take_launch, launch), 1);
    EXPECT_EQ(std::strlen(launch.peer), sizeof launch.peer - 1);

    char address[64];
    fake.buffers["local_address"] = "192.168.1.4";
    ASSERT_EQ(np::buffer(fake.get(), &Table::local_address, address), 1);
    // Overfilling is still on, so the 11 characters of the address do not limit the result: 63
    // characters and a terminator fill all 64 bytes.
    EXPECT_EQ(std::strlen(address), 63u);
    fake.overfill = false;
    ASSERT_EQ(np::buffer(fake.get(), &Table::local_address, address), 1);
    EXPECT_STREQ(address, "192.168.1.4");
    // The size given to the slot is that of the caller's array, which np::buffer() is not told
    // separately.
    EXPECT_EQ(fake.calls.back(), "local_address(buffer, 64)");
    fake.drop(&Table::local_address);
    EXPECT_EQ(np::buffer(fake.get(), &Table::local_address, address), 0);
    EXPECT_STREQ(address, "");
}

TEST(NetplayClient, SeatSwapsAndConnectionTypes) {
    FakeNetplay fake;
    char name[64];
    // Starts at 3 so that the -1 expected after a call with no swap waiting cannot be a leftover.
    int from = 3;
    EXPECT_EQ(np::seat_swap_incoming(fake.get(), name, from), 0);
    EXPECT_EQ(from, -1) << "the caller presets -1";
    fake.swap_name = "Bram";
    fake.swap_from = 2;
    EXPECT_EQ(np::seat_swap_incoming(fake.get(), name, from), 1);
    EXPECT_STREQ(name, "Bram");
    EXPECT_EQ(from, 2);

    // The unlabelled entry still counts, so a loop up to the count must check each result. The id
    // is separate from the index: entry 0 has id 4.
    fake.connection_types = {{"Relay", 4}, {std::nullopt, 9}};
    ASSERT_EQ(np::ask(fake.get(), &Table::connection_type_count, 0), 2);
    char label[32];
    int id = -1;
    EXPECT_TRUE(np::connection_type_get(fake.get(), 0, id, label, sizeof label));
    EXPECT_STREQ(label, "Relay");
    EXPECT_EQ(id, 4);
    EXPECT_FALSE(np::connection_type_get(fake.get(), 1, id, label, sizeof label)) << "a null label is skipped";
}

TEST(NetplayClient, TheFakeRecordsArgumentsOfEveryKind) {
    FakeNetplay fake;
    VivovaLauncherCSettings s{};
    VivovaLauncherCNetplayLobbyInfo row = fake_lobby("abc", "Room", 1, 4);
    fake.ints["host_lobby"] = -4;
    // Calls the slots straight from the table, without the np helpers, so `user_data` has to be
    // passed by hand. The number stored under the slot's name comes back as its result, here -4.
    EXPECT_EQ(fake.table.host_lobby(fake.table.user_data, "Room", "1.2.3.4:7777", nullptr, &s, 1, 4), -4);
    fake.table.join_lobby(fake.table.user_data, &row, "", "0.0.0.0:7778");
    const char* ids[] = {"line-1"};
    fake.table.report_chat(fake.table.user_data, ids, 1, "spam", nullptr);
    // Null and empty texts are recorded differently, as null and "". Settings and line ids appear
    // only as a word, so this list does not check their contents.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{
                              "host_lobby(\"Room\", \"1.2.3.4:7777\", null, settings, 1, 4)",
                              "join_lobby(row abc, \"\", \"0.0.0.0:7778\")",
                              "report_chat(ids, 1, \"spam\", null)",
                          }));
    EXPECT_EQ(fake.count("join_lobby"), 1);
    // Every slot of the table is filled.
    const void* const* slots = reinterpret_cast<const void* const*>(&fake.table);
    // Reads the table as an array of pointers and skips its first entry. This works only while
    // every member is the size of a pointer; a field of another size would shift or split the
    // slots after it.
    for (size_t i = 1; i < sizeof(Table) / sizeof(void*); ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
}

}  // namespace
