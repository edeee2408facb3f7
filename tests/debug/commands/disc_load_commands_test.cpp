// The disc, CD-ROM timing and load commands in-process on a set of discs our
// disc writer made: swaps and their refusals in the tray log, the game menu's
// operations, the DMA log's filters and the switch replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/commands/loader_handlers.h"
#include "frontend/disc_tray.h"
#include "frontend/present/present_fastforward.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/config/run_settings.h"
#include "runtime/devices/dma/dma.h"
#include "tests/debug/commands/command_cases.h"
#include "tests/debug/run_command.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/power_on.h"

namespace {

using command_cases::cmd;
using command_cases::err;
using json_lite::Value;
using rings_test::raw;
using rings_test::run;

// The drive, the tray log and the game menu keep separate global state, so each has its own reset
// around every test. Tests that need discs call roster(), which writes real images and mounts the
// first; the rest see a drive with no disc set.
class DiscLoadCommands : public testing::Test {
protected:
    void SetUp() override {
        kelvane_test::power_on_all();
        psx_disc_tray_power_on_reset();
        psx_runtime_menu_power_on_reset();
        dir_ = kelvane_test::test_out_dir();
    }
    void TearDown() override {
        psx_runtime_menu_power_on_reset();
        psx_disc_tray_power_on_reset();
        // The set and the mounted disc are dropped while paths_ still exists, since the fixture's
        // members are destroyed only after TearDown.
        cdrom_disc_roster_set(nullptr, 0, 0);
        cdrom_init(nullptr);
        kelvane_test::power_on_all();
    }
    // Discs 1..count, the first mounted; `odd_name` gives the last a name
    // with a quote and a backslash.
    void roster(int count, bool odd_name = false) {
        // An ASSERT in here returns from this helper only: the test is marked as failed but its
        // body carries on with an incomplete set. The count must be at least 1, because the first
        // path is mounted without a check.
        paths_.clear();
        for (int i = 0; i < count; ++i) {
            std::string p = dir_ + "/disc" + std::to_string(i + 1) + ".bin";
            // For a set of two the last file is named di"sc\2.bin, so its path has to be escaped
            // in every reply that lists the discs.
            if (odd_name && i == count - 1) p = dir_ + "/di\"sc\\" + std::to_string(i + 1) + ".bin";
            ASSERT_TRUE(kelvane_test::write_raw_image(
                p, kelvane_test::build_iso_sectors(kelvane_test::sample_iso_files(), "DISC", 8)));
            paths_.push_back(p);
        }
        // The pointers are collected only after all paths are stored. Growing paths_ can move its
        // strings, and pointers taken inside the first loop could then be stale.
        std::vector<const char*> c;
        for (const auto& p : paths_) c.push_back(p.c_str());
        cdrom_init(paths_[0].c_str());
        // The last argument is the selected disc, counted from 1, and matches the image mounted on
        // the line before.
        cdrom_disc_roster_set(c.data(), int32_t(c.size()), 1);
    }
    // Reads the results through the command, oldest first. The reply shows at most 32 events, so
    // the size of this list equals the number of events only up to that point.
    static std::vector<std::string> tray_results() {
        std::vector<std::string> out;
        const Value log = run(cmd("disc_tray_log", 99));
        for (const Value& e : log["events"].items) out.push_back(e["result"].str);
        return out;
    }
    std::string dir_;
    std::vector<std::string> paths_;
};

TEST_F(DiscLoadCommands, WithoutADiscSetSelectIsRefused) {
    // With no set registered the request fails with an error message and adds nothing to the tray
    // log, as the next reply shows. An out-of-range number on a real set behaves differently and
    // is logged.
    EXPECT_EQ(raw(cmd("disc_select", 1, "\"n\":2")), err(1, "no disc roster registered"));
    EXPECT_EQ(raw(cmd("disc_tray_log", 2)), "{\"id\":2,\"ok\":true,\"total\":0,\"events\":[]}\n");
    EXPECT_EQ(
        raw(cmd("runtime_menu", 3)),
        "{\"id\":3,\"ok\":true,\"open\":false,\"selected\":0,\"mounted\":0,\"tray_events\":0,\"last_result\":0}\n");
}

TEST_F(DiscLoadCommands, DiscSelectSwapsAndRefusesNumbersOutsideTheSet) {
    roster(2, true);
    struct Case {
        int n;
        bool ok;
        int selected;
        const char* logged;  // the newest tray event, or null when none is added
    };
    // The cases run in order, each starting from the disc the last one left. n = 0 only reports:
    // it succeeds, changes nothing and logs nothing. Numbers outside 1 to 2 are refused with the
    // selection unchanged, but are still logged.
    const Case cases[] = {
        {0, true, 1, nullptr},       {2, true, 2, "ok"},           {3, false, 2, "out_of_range"},
        {-1, false, 2, "out_of_range"}, {99, false, 2, "out_of_range"}, {1, true, 1, "ok"},
    };
    size_t events = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const Value v = run(cmd("disc_select", 5, "\"n\":" + std::to_string(c.n)));
        EXPECT_EQ(v["ok"].b, c.ok);
        // A refusal sets ok to false yet carries the full disc status and no error text, so
        // clients have to look at ok.
        EXPECT_FALSE(v.has("error"));
        EXPECT_EQ(v["count"].num, 2);
        EXPECT_EQ(v["selected"].num, c.selected);
        EXPECT_EQ(cdrom_disc_selected(), c.selected);
        ASSERT_EQ(v["discs"].items.size(), 2u);
        EXPECT_EQ(v["discs"][0].str, paths_[0]);
        EXPECT_EQ(v["discs"][1].str, paths_[1]);  // quote and backslash come back whole
        // A swap leaves the shell open until the drive closes it again.
        EXPECT_EQ(v["has_disc"].b, cdrom_has_disc() != 0);
        // Only the first case has seen no swap, so only there is the disc certain to be readable.
        // Later cases just have to agree with the drive.
        if (&c == &cases[0]) {
            EXPECT_TRUE(v["has_disc"].b);
        }
        EXPECT_GT(v["sectors"].num, 0);
        EXPECT_EQ(v["tracks"].num, 1);
        const std::vector<std::string> log = tray_results();
        // The expected log length, which goes 0, 1, 2, 3, 4, 5 over the six cases.
        if (c.logged) ++events;
        ASSERT_EQ(log.size(), events);
        if (c.logged) {
            EXPECT_EQ(log.back(), c.logged);
        }
    }
    const Value log = run(cmd("disc_tray_log", 6));
    // Index 1 is the refused request for disc 3, since index 0 is the swap to disc 2. A refused
    // event has the same from and to, and keeps the number asked for.
    EXPECT_EQ(log["events"][1]["origin"].str, "debug_select");
    EXPECT_EQ(log["events"][1]["requested"].num, 3);
    EXPECT_EQ(log["events"][1]["from"].num, 2);
    EXPECT_EQ(log["events"][1]["to"].num, 2);
    EXPECT_EQ(log["events"][3]["requested"].num, 99);

    const Value again = run(cmd("cd_reinsert", 7));
    EXPECT_TRUE(again["ok"].b);
    EXPECT_EQ(again["has_disc"].b, cdrom_has_disc() != 0);
    // Reinserting the same disc is a tray event too, told apart by its origin.
    EXPECT_EQ(run(cmd("disc_tray_log", 8))["events"].items.back()["origin"].str, "debug_reinsert");
}

TEST_F(DiscLoadCommands, TheTrayLogShowsItsLast32Events) {
    roster(2);
    // The first round selects disc 1, which is already mounted. The total of 40 shows that
    // choosing the current disc again counts as an event, unlike n = 0.
    for (int i = 0; i < 40; ++i) run(cmd("disc_select", 1, "\"n\":" + std::to_string(i % 2 ? 2 : 1)));
    const Value v = run(cmd("disc_tray_log", 2));
    EXPECT_EQ(v["total"].num, 40);
    ASSERT_EQ(v["events"].items.size(), 32u);
    // Sequence numbers start at 0, so the last 32 of 40 events are 40 - 32 = 8 up to 39.
    EXPECT_EQ(v["events"][0]["seq"].num, 8);
    EXPECT_EQ(v["events"][31]["seq"].num, 39);
}

TEST_F(DiscLoadCommands, MenuOperations) {
    roster(2);
    psx_runtime_menu_init();
    struct Case {
        std::string args;
        bool ok, open;
        int selected, mounted;
    };
    // One continuous session, so reordering the rows changes their results. Opening the menu puts
    // the selection on the mounted disc (0 becomes 1). Select moves only the selection; insert
    // mounts it and closes the menu. Select and insert are refused while the menu is closed,
    // "toggle" is refused in either state, and button 9 is accepted without effect.
    const std::vector<Case> cases = {
        {"", true, false, 0, 1},
        {"\"op\":\"toggle\"", false, false, 0, 1},
        {"\"op\":\"select\",\"n\":2", false, false, 0, 1},  // closed
        {"\"op\":\"open\"", true, true, 1, 1},
        {"\"op\":\"select\",\"n\":3", false, true, 1, 1},
        {"\"op\":\"select\",\"n\":2", true, true, 2, 1},
        {"\"op\":\"input\",\"button\":9", true, true, 2, 1},
        {"\"op\":\"status\"", true, true, 2, 1},
        {"\"op\":\"toggle\"", false, true, 2, 1},
        {"\"op\":\"insert\"", true, false, 2, 2},
        {"\"op\":\"insert\"", false, false, 2, 2},
        {"\"op\":\"open\"", true, true, 2, 2},
        {"\"op\":\"input\",\"button\":1", true, false, 2, 2},  // back closes it
        {"\"op\":\"open\"", true, true, 2, 2},
        {"\"op\":\"close\"", true, false, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string text = raw(cmd("runtime_menu", 4, c.args));
        Value v;
        ASSERT_TRUE(json_lite::parse(text, &v)) << text;
        EXPECT_EQ(v["ok"].b, c.ok);
        // As with disc_select, a refused operation still returns the whole menu state and no error
        // text.
        EXPECT_FALSE(v.has("error"));
        EXPECT_EQ(v["open"].b, c.open);
        EXPECT_EQ(v["selected"].num, c.selected);
        EXPECT_EQ(v["mounted"].num, c.mounted);
    }
    const Value last = run(cmd("runtime_menu", 5));
    // Of the two inserts only the first one mounted a disc. The one on the closed menu, and the
    // refused selections, leave no tray event.
    EXPECT_EQ(last["tray_events"].num, 1);
    EXPECT_EQ(last["last_result"].num, 0);
    EXPECT_EQ(run(cmd("disc_tray_log", 6))["events"][0]["origin"].str, "menu");
}

TEST_F(DiscLoadCommands, ReadLogFilters) {
    const std::vector<uint8_t> sector(2048, 0x5A);
    // Sector 16 appears twice and 150 comes before 100, so the log must keep arrival order without
    // sorting or merging repeats.
    const int32_t lbas[] = {12, 16, 17, 150, 100, 200, 201, 16};
    for (size_t i = 0; i < sizeof lbas / sizeof lbas[0]; ++i)
        ASSERT_TRUE(dma_host_cdrom_write(0x00100000u + uint32_t(i) * 2048, sector.data(), 2048, lbas[i]));
    struct Case {
        std::string args;
        std::vector<int> listed;
    };
    // Both bounds are inclusive: 100 to 200 keeps both ends and drops 201. max_entries takes the
    // oldest matches after filtering, so 2 from sector 17 up gives 17 and 150, while tail takes
    // the newest. max_entries 0 lists nothing, and a negative tail is ignored. The total stays 8
    // throughout.
    const std::vector<Case> cases = {
        {"", {12, 16, 17, 150, 100, 200, 201, 16}},
        {"\"lba_lo\":16", {16, 17, 150, 100, 200, 201, 16}},
        {"\"lba_lo\":100,\"lba_hi\":200", {150, 100, 200}},
        {"\"max_entries\":0", {}},
        {"\"max_entries\":2,\"lba_lo\":17", {17, 150}},
        {"\"tail\":3", {200, 201, 16}},
        {"\"tail\":-1", {12, 16, 17, 150, 100, 200, 201, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string text = raw(cmd("cd_read_log", 7, c.args));
        Value v;
        ASSERT_TRUE(json_lite::parse(text, &v)) << text;
        EXPECT_EQ(v["total"].num, 8);
        std::vector<int> got;
        for (const Value& e : v["entries"].items) got.push_back(int(e["lba"].num));
        EXPECT_EQ(got, c.listed);
    }
    const Value one = run(cmd("cd_read_log", 8, "\"tail\":1"));
    EXPECT_EQ(one["count"].num, 1);
    // The eighth write went to 0x00100000 + 7 * 2048 = 0x00103800.
    EXPECT_EQ(one["entries"][0]["dest"].str, "0x00103800");
    EXPECT_EQ(one["entries"][0]["size"].num, 2048);
    // Head, one line per entry, and the closing line.
    EXPECT_EQ(raw(cmd("cd_read_log", 9, "\"tail\":2")),
              "{\"id\":9,\"ok\":true,\"total\":8,\"count\":2,\"entries\":["
              "{\"lba\":201,\"dest\":\"0x00103000\",\"size\":2048}"
              ",{\"lba\":16,\"dest\":\"0x00103800\",\"size\":2048}]}\n");
}

TEST_F(DiscLoadCommands, SwitchesAndTheirReplies) {
    using command_cases::Step;
    // The starting rate is read from the drive, so the first reply is checked without fixing the
    // default here.
    const int rate = cdrom_get_instant_rate();
    // The steps share state and must run in this order. A negative rate leaves the 7 from the step
    // before, and 99999 is cut to 4096, which the cdrom_bursts reply at the end still reports. The
    // audio sink turns any 5 into a plain 1.
    command_cases::run_steps({
        {cmd("cdrom_instant_rate", 1),
         "{\"id\":1,\"ok\":true,\"instant_max_per_frame\":" + std::to_string(rate) + "}\n"},
        {cmd("cdrom_instant_rate", 2, "\"n\":7"), "{\"id\":2,\"ok\":true,\"instant_max_per_frame\":7}\n"},
        {cmd("cdrom_instant_rate", 3, "\"n\":-4"), "{\"id\":3,\"ok\":true,\"instant_max_per_frame\":7}\n"},
        {cmd("cdrom_instant_rate", 4, "\"n\":99999"), "{\"id\":4,\"ok\":true,\"instant_max_per_frame\":4096}\n"},
        {cmd("cd_overwrite", 5),
         "{\"id\":5,\"ok\":true,\"overwrites\":0,\"first\":{\"prev_int\":0,\"new_int\":0,\"frame\":0},"
         "\"last\":{\"prev_int\":0,\"new_int\":0,\"frame\":0}}\n"},
        {cmd("turbo_audio_sink", 6, "\"n\":1"),
         "{\"id\":6,\"ok\":true,\"enabled\":1,\"active\":0,\"discarded_spu_frames\":0}\n"},
        {cmd("turbo_audio_sink", 7, "\"n\":5"),
         "{\"id\":7,\"ok\":true,\"enabled\":1,\"active\":0,\"discarded_spu_frames\":0}\n"},
        {cmd("turbo_audio_sink", 8, "\"n\":0"),
         "{\"id\":8,\"ok\":true,\"enabled\":0,\"active\":0,\"discarded_spu_frames\":0}\n"},
        {cmd("load_transitions", 9, "\"count\":0"), "{\"id\":9,\"ok\":true,\"total\":0,\"edges\":[]}\n"},
        {cmd("cdrom_bursts", 10),
         "{\"id\":10,\"ok\":true,\"total\":0,\"instant_max_per_frame\":4096,\"bursts\":[]}\n"},
    });
    struct Turbo {
        const char* args;
        int enabled;
    };
    // Any positive n counts as on, and a request without n reports the current state, here still 1
    // from the case before.
    for (const Turbo& c : {Turbo{"\"n\":1", 1}, Turbo{"\"n\":2", 1}, Turbo{"", 1}, Turbo{"\"n\":0", 0},
                           Turbo{"\"n\":-1", 0}}) {
        SCOPED_TRACE(c.args);
        const std::string text = raw(cmd("turbo_loads", 11, c.args));
        Value v;
        ASSERT_TRUE(json_lite::parse(text, &v)) << text;
        EXPECT_EQ(text.substr(text.size() - 2), "}\n");
        EXPECT_EQ(v["enabled"].num, c.enabled);
        // The switch has to reach the live run settings as well as the reply.
        EXPECT_EQ(run_settings().loads.turbo_loads, c.enabled);
        EXPECT_EQ(v["turbo_frames"].num, 0);
    }
    const std::string timing = raw(cmd("cdrom_timing", 12, "\"reset\":1"));
    Value v;
    ASSERT_TRUE(json_lite::parse(timing, &v)) << timing;
    // members keeps the order of the text, so this checks that id and ok lead the reply. More than
    // three members means that timing figures follow them.
    EXPECT_EQ(v.members[0].first, "id");
    EXPECT_EQ(v.members[1].first, "ok");
    EXPECT_GT(v.members.size(), 3u);
    EXPECT_EQ(timing.substr(timing.size() - 2), "}\n");
}

}  // namespace
