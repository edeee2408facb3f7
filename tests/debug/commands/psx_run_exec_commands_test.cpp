// A client on 127.0.0.1 drives psx-run --debug-port running a guest whose two
// threads take turns, one of them from code written into RAM, after printing
// a line through the BIOS and recording an EvCB table: a table of requests
// and what their replies must hold, ending with quit.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/json_lite.h"
#include "tests/debug/debug_client.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using json_lite::Value;

using debug_client::ask;
using debug_client::request;

std::string unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<std::string> pcs(const Value& stats) {
    std::vector<std::string> out;
    for (const auto& e : stats["per_pc"].items) out.push_back(e["pc"].str);
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    for (const auto& e : list)
        if (e == s) return true;
    return false;
}

uint32_t rom_word_sum() {
    std::ifstream f(std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin", std::ios::binary);
    const std::vector<unsigned char> rom((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    uint32_t sum = 0;
    for (size_t i = 0; i + 3 < rom.size(); i += 4)
        sum += uint32_t(rom[i]) | uint32_t(rom[i + 1]) << 8 | uint32_t(rom[i + 2]) << 16 | uint32_t(rom[i + 3]) << 24;
    return sum;
}

TEST(PsxRunExecCommands, ThreadsRamCodeBiosTtyAndEvcbs) {
    const std::string dir = kelvane_test::test_out_dir() + "/psx_run_exec_commands";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const int port = loopback::free_port();
    const pid_t pid = kelvane_test::start_tool_in(
        "psx-run", {"--exe", kelvane_test::guest_exe_path("exec_diag"), "--frames", "1000000", "--debug-port",
                    std::to_string(port)},
        dir);
    ASSERT_GT(pid, 0);

    // The threads switch from the first frames on; wait for a full ring.
    double total = 0;
    for (int i = 0; i < 600 && total < 300; ++i) {
        const std::string text = request(port, "{\"cmd\":\"thread_ctx_ring\",\"id\":1,\"count\":1}");
        Value v;
        if (json_lite::parse(text, &v)) total = v["total"].num;
        if (total < 300) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GE(total, 300);

    // thread_ctx_ring: saves and restores alternate between the two blocks;
    // the second thread resumes in the copied code.
    const Value ring = ask(port, "{\"cmd\":\"thread_ctx_ring\",\"id\":2,\"count\":256}");
    ASSERT_EQ(ring["entries"].items.size(), 256u);
    EXPECT_EQ(ring["available"].num, 256);
    std::set<std::string> tcbs, ops, restored_at;
    for (const auto& e : ring["entries"].items) {
        tcbs.insert(e["tcb"].str);
        ops.insert(e["op"].str);
        if (e["op"].str == "restore") restored_at.insert(e["resume_pc"].str);
    }
    EXPECT_EQ(tcbs.size(), 2u);
    EXPECT_EQ(ops, (std::set<std::string>{"save", "restore"}));
    EXPECT_TRUE(restored_at.count("0x80020014")) << "the copied code's resume point";
    EXPECT_EQ(restored_at.size(), 2u);
    const double seq0 = ring["entries"][0]["seq"].num;
    EXPECT_EQ(ring["entries"][255]["seq"].num, seq0 + 255);

    // dirty_ram_stats: the copied code's entry PCs, matched on physical PCs.
    const Value ram_code = ask(port, "{\"cmd\":\"dirty_ram_stats\",\"id\":3,\"lo\":\"0x80020000\",\"hi\":\"0x80030000\"}");
    const auto code_pcs = pcs(ram_code);
    EXPECT_TRUE(contains(code_pcs, "0x00020000"));
    EXPECT_TRUE(contains(code_pcs, "0x00020014"));
    EXPECT_EQ(ram_code["per_pc_matching"].num, double(code_pcs.size()));
    const Value from_exe = ask(port, "{\"cmd\":\"dirty_ram_stats\",\"id\":4,\"lo\":\"0x80010000\"}");
    const auto all_pcs = pcs(from_exe);
    EXPECT_TRUE(contains(all_pcs, "0x00020014"));
    EXPECT_GT(all_pcs.size(), code_pcs.size());
    for (const auto& pc : all_pcs) EXPECT_GE(std::stoul(pc, nullptr, 16), 0x10000u) << pc;

    // guest_tty_dump: the hex is the text the guest printed.
    const Value tty = ask(port, "{\"cmd\":\"guest_tty_dump\",\"id\":5}");
    const std::string text = unhex(tty["hex"].str);
    EXPECT_EQ(double(text.size()), tty["total"].num);
    ASSERT_GE(text.size(), 14u);
    EXPECT_EQ(text.substr(text.size() - 14), "exec_diag tty\n");
    EXPECT_EQ(unhex(ask(port, "{\"cmd\":\"guest_tty_dump\",\"id\":6,\"tail\":4}")["hex"].str), "tty\n");

    // bios_info: the interpreted-BIOS descriptor takes any 512 KiB image, so its
    // own CRC-32 and word sum are 0 and differ from the loaded ROM's sum.
    const Value bios = ask(port, "{\"cmd\":\"bios_info\",\"id\":7}");
    EXPECT_EQ(bios["size"].num, 524288);
    EXPECT_EQ(bios["crc32"].str, "00000000");
    EXPECT_EQ(bios["image_wordsum"].str, "00000000");
    char loaded[16];
    std::snprintf(loaded, sizeof loaded, "%08X", rom_word_sum());
    EXPECT_EQ(bios["loaded_wordsum"].str, loaded);
    EXPECT_EQ(bios["match"].num, bios["image_wordsum"].str == bios["loaded_wordsum"].str ? 1 : 0);

    // unknown_dispatch_log twice in a row: the same summary.
    const std::string first = request(port, "{\"cmd\":\"unknown_dispatch_log\",\"id\":8}");
    EXPECT_EQ(request(port, "{\"cmd\":\"unknown_dispatch_log\",\"id\":8}"), first);

    // evcb_snapshot of the guest's table at 0x120/0x124, then smaller sizes.
    const Value full = ask(port, "{\"cmd\":\"evcb_snapshot\",\"id\":9}")["snapshot"];
    EXPECT_EQ(full["evcb_total_bytes"].num, 2240);
    EXPECT_EQ(full["entry_count"].num, 32);
    ASSERT_EQ(full["entries"].items.size(), 32u);
    EXPECT_EQ(full["entries"][5]["class"].str, "0xF0000005");
    EXPECT_EQ(full["entries"][31]["fhandler"].str, "0x8004007C");
    EXPECT_EQ(request(port, "{\"cmd\":\"write_ram\",\"id\":10,\"addr\":\"80000124\",\"val\":\"0x1C\"}"),
              "{\"id\":10,\"ok\":true}\n");
    EXPECT_EQ(request(port, "{\"cmd\":\"write_ram\",\"id\":10,\"addr\":\"80000125\",\"val\":\"0\"}"),
              "{\"id\":10,\"ok\":true}\n");
    const Value one = ask(port, "{\"cmd\":\"evcb_snapshot\",\"id\":11}")["snapshot"];
    EXPECT_EQ(one["evcb_total_bytes"].num, 28);
    ASSERT_EQ(one["entries"].items.size(), 1u);
    EXPECT_EQ(one["entries"][0]["i"].num, 0);
    request(port, "{\"cmd\":\"write_ram\",\"id\":12,\"addr\":\"80000124\",\"val\":\"0\"}");
    const Value none = ask(port, "{\"cmd\":\"evcb_snapshot\",\"id\":13}")["snapshot"];
    EXPECT_EQ(none["entry_count"].num, 0);
    EXPECT_TRUE(none["entries"].items.empty());

    // cyc_watch on the copied code's entry, then its dump.
    const Value armed = ask(port, "{\"cmd\":\"cyc_watch\",\"id\":14,\"pc\":\"0x80020000\"}");
    EXPECT_EQ(armed["anchor_phys"].str, "0x00020000");
    EXPECT_EQ(armed["region"].num, 0);
    const Value dump = ask(port, "{\"cmd\":\"cyc_watch_dump\",\"id\":15}");
    EXPECT_EQ(dump["anchor"].str, "0x80020000");
    EXPECT_EQ(dump["anchor_phys"].str, "0x00020000");
    EXPECT_EQ(dump["max_hits"].num, 16);
    EXPECT_EQ(dump["entries"].items.size(), size_t(dump["hits"].num));

    // dirty_insn_dump_file: a path outside the working folder writes nothing;
    // without one the default name lands in the working folder.
    EXPECT_EQ(request(port, "{\"cmd\":\"dirty_insn_dump_file\",\"id\":16,\"path\":\"/var/x\"}"),
              "{\"id\":16,\"ok\":false,\"error\":\"open failed\"}\n");
    EXPECT_FALSE(std::filesystem::exists("/var/x"));
    EXPECT_EQ(request(port, "{\"cmd\":\"dirty_insn_dump_file\",\"id\":17}"),
              "{\"id\":17,\"ok\":true,\"file\":\"dirty_insn_log.json\",\"entries\":0}\n");
    EXPECT_EQ(kelvane_test::slurp(dir + "/dirty_insn_log.json"), "[]\n");

    EXPECT_EQ(request(port, "{\"cmd\":\"quit\",\"id\":18}"), "{\"id\":18,\"ok\":true}\n");
    EXPECT_EQ(kelvane_test::wait_exit(pid, 30000), 0);
}

}  // namespace
