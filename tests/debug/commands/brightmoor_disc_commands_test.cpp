// A client on 127.0.0.1 drives headless brightmoor over a set of two discs
// named by the game's configuration: the guest brings code into RAM by CD-ROM
// DMA, and the disc, menu, read-log, overlay-dump and turbo commands answer as
// a table of request and reply cases. Then every name of the command table
// is asked once, quit last, each reply valid JSON for the request's id.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "debug/server/debug_server_core.h"
#include "runtime/cdrom/hash.h"
#include "tests/debug/debug_client.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using debug_client::ask;
using debug_client::ask_until;
using debug_client::request;
using json_lite::Value;
using namespace kelvane_test;

class BrightmoorDiscCommands : public testing::Test {
protected:
    void SetUp() override {
        dir = test_out_dir();
        // The guest reads the sector after its EXE header from 00:02:22, so
        // two one-sector files that sort first put PSX.EXE at sector 21.
        const std::string cnf = "BOOT = cdrom:\\PSX.EXE;1\r\n";
        const std::vector<IsoFile> files = {{"A.DAT", std::vector<uint8_t>(2048, 0xA1)},
                                            {"B.DAT", std::vector<uint8_t>(2048, 0xB2)},
                                            {"PSX.EXE", read_file_bytes(guest_exe_path("overlay_dma"))},
                                            {"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())}};
        std::vector<uint32_t> lbas;
        build_iso_sectors(files, "KELVANE", 0, &lbas);
        ASSERT_EQ(lbas[2], 21u);
        ASSERT_TRUE(write_two_disc_game(dir, files, "Disc Commands"));
        port = loopback::free_port();
        child = start_program({program_beside(dir),
                               {"--headless", "--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin",
                                "--game", dir + "/cfg/game.toml", "--debug-port", std::to_string(port)},
                               dir,
                               true,
                               {"SDL_AUDIODRIVER=dummy", "LSAN_OPTIONS=detect_leaks=0"},
                               {"PSX_EXIT_HALT="}});
        ASSERT_GT(child, 0);
    }
    void TearDown() override {
        if (child > 0 && wait_exit(child, 0) == -1) {
            kill(child, SIGKILL);
            wait_exit(child);
        }
    }
    Value ask_cmd(const std::string& name, const std::string& args = "") const {
        return ask(port, "{\"cmd\":\"" + name + "\",\"id\":5" + (args.empty() ? "" : "," + args) + "}");
    }
    std::string dir;
    int port = 0;
    pid_t child = -1;
};

std::vector<int> lbas_of(const Value& log) {
    std::vector<int> out;
    for (const Value& e : log["entries"].items) out.push_back(int(e["lba"].num));
    return out;
}

TEST_F(BrightmoorDiscCommands, AClientDrivesTheDiscSetAndEveryCommandAnswers) {
    // The guest's done marker: its code came in by DMA and ran.
    const Value done = ask_until(port, "{\"cmd\":\"read_ram\",\"id\":1,\"addr\":\"0x80100000\",\"len\":8}",
                                 [](const Value& v) { return v["hex"].str == "2a0000000d600000"; });
    ASSERT_EQ(done["hex"].str, "2a0000000d600000") << slurp(dir + "/stderr.txt");

    // disc_select: disc 2 goes in; disc 3 is outside the set and is logged.
    Value v = ask_cmd("disc_select", "\"n\":2");
    EXPECT_TRUE(v["ok"].b);
    EXPECT_EQ(v["count"].num, 2);
    EXPECT_EQ(v["selected"].num, 2);
    EXPECT_EQ(v["discs"][1].str, dir + "/game2.cue");
    EXPECT_GT(v["sectors"].num, 0);
    // The shell stays open until the guest takes the drive's lid interrupt;
    // the drive holds disc 2 all the same.
    EXPECT_EQ(ask_cmd("runtime_menu")["mounted"].num, 2);
    EXPECT_EQ(ask_cmd("disc_select")["selected"].num, 2);
    v = ask_cmd("disc_select", "\"n\":3");
    EXPECT_FALSE(v["ok"].b);
    EXPECT_EQ(v["selected"].num, 2);
    v = ask_cmd("disc_tray_log");
    ASSERT_EQ(v["events"].items.size(), 2u);
    EXPECT_EQ(v["events"][0]["result"].str, "ok");
    EXPECT_EQ(v["events"][1]["result"].str, "out_of_range");
    EXPECT_EQ(v["events"][1]["origin"].str, "debug_select");

    // runtime_menu: an unknown op is refused without an error text, with the menu's state.
    const std::string toggle = request(port, "{\"cmd\":\"runtime_menu\",\"id\":5,\"op\":\"toggle\"}");
    ASSERT_TRUE(json_lite::parse(toggle, &v)) << toggle;
    EXPECT_FALSE(v["ok"].b);
    EXPECT_FALSE(v.has("error"));
    EXPECT_FALSE(v["open"].b);
    EXPECT_EQ(v["mounted"].num, 2);
    EXPECT_EQ(v["tray_events"].num, 2);
    EXPECT_EQ(v["last_result"].num, 2);

    // cd_read_log: only sectors from 16 up, in the order of the whole log.
    const std::vector<int> all = lbas_of(ask_cmd("cd_read_log", "\"tail\":65536"));
    ASSERT_FALSE(all.empty());
    for (const int lo : {16, 22}) {
        SCOPED_TRACE(lo);
        std::vector<int> want;
        for (const int lba : all)
            if (lba >= lo) want.push_back(lba);
        const std::vector<int> got = lbas_of(ask_cmd("cd_read_log", "\"tail\":65536,\"lba_lo\":" + std::to_string(lo)));
        EXPECT_EQ(got, want);
        EXPECT_FALSE(got.empty());
    }

    // overlay_dump: the page the guest's DMA filled, under its CRC.
    v = ask_cmd("overlay_dump");
    const Value* run = nullptr;
    for (const Value& r : v["regions"].items)
        if (r["addr"].str == "0x00110000") run = &r;
    ASSERT_NE(run, nullptr) << request(port, "{\"cmd\":\"overlay_dump\",\"id\":5}");
    EXPECT_TRUE((*run)["written"].b);
    const std::vector<uint8_t> bytes = read_file_bytes(dir + "/overlays/" + (*run)["file"].str);
    ASSERT_EQ(bytes.size(), size_t((*run)["size"].num));
    char name[16];
    std::snprintf(name, sizeof name, "%08X.bin", crc32_compute(bytes.data(), bytes.size()));
    EXPECT_EQ((*run)["file"].str, name);
    EXPECT_EQ(request(port, "{\"cmd\":\"overlay_dump\",\"id\":5,\"dir\":\"/var\"}"),
              "{\"id\":5,\"ok\":false,\"error\":\"path must be a bare folder name in the working folder\"}\n");

    // turbo_loads: n 2 changes nothing.
    const double enabled = ask_cmd("turbo_loads")["enabled"].num;
    EXPECT_EQ(ask_cmd("turbo_loads", "\"n\":2")["enabled"].num, enabled);
    EXPECT_EQ(ask_cmd("turbo_loads")["enabled"].num, enabled);

    // The drive's read bursts, newest first, and the load edges, oldest first.
    v = ask_cmd("cdrom_bursts", "\"count\":0");
    EXPECT_GT(v["total"].num, 0) << request(port, "{\"cmd\":\"cdrom_bursts\",\"id\":5}");
    ASSERT_EQ(v["bursts"].items.size(), 1u);
    const Value& b = v["bursts"][0];
    EXPECT_EQ(b["frames"].num, b["end_frame"].num - b["start_frame"].num + 1);
    EXPECT_GT(b["sectors"].num, 0);
    v = ask_cmd("load_transitions", "\"count\":4");
    const double total = v["total"].num;
    ASSERT_GE(total, 4);
    ASSERT_EQ(v["edges"].items.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(v["edges"][i]["seq"].num, total - 4 + double(i));
    const char* keys[] = {"seq", "frame", "host_ms", "read", "load", "turbo", "load_run"};
    for (size_t k = 0; k < 7; ++k) EXPECT_EQ(v["edges"][0].members[k].first, keys[k]);
    EXPECT_EQ(ask_cmd("load_transitions", "\"count\":0")["edges"].items.size(), 1u);

    // Every name once, quit last.
    std::vector<std::string> names;
    for (const PsxDebugCommand* c = g_commands; c->name; ++c)
        if (std::string(c->name) != "quit") names.push_back(c->name);
    names.push_back("quit");
    ASSERT_EQ(names.size(), 373u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string reply = request(port, "{\"cmd\":\"" + name + "\",\"id\":7}");
        Value parsed;
        ASSERT_TRUE(json_lite::parse(reply, &parsed)) << reply.substr(0, 400);
        if (name == "ping") {
            EXPECT_EQ(reply.rfind("{\"id\":7,\"ok\":true,\"pong\":true,\"io_thread\":true,\"frame\":", 0), 0u) << reply;
            continue;
        }
        EXPECT_EQ(reply.rfind("{\"id\":7,", 0), 0u) << reply.substr(0, 200);
        EXPECT_NE(reply.find("\"ok\":"), std::string::npos);
    }
    EXPECT_EQ(wait_exit(child, 60000), 0) << slurp(dir + "/stderr.txt");
    child = -1;
    // What the program keeps beside itself landed with the test's copy.
    for (const char* f : {"settings.toml", "card1.mcd", "card2.mcd"}) EXPECT_TRUE(fs::exists(dir + "/" + f)) << f;
}

}  // namespace
