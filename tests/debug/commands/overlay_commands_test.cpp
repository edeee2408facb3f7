// The overlay loader and autocompile commands in-process: the switch replies
// and what they change, dumps of the code the guest wrote (run in a folder of
// their own), file names kept in the working folder, the status texts escaped
// and the code provider's answer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debug/commands/loader_handlers.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/cdrom/hash.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/overlay/native_policy.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/shard_loader.h"
#include "tests/debug/commands/command_cases.h"
#include "tests/debug/run_command.h"
#include "tests/support/guest_exe.h"
#include "tests/support/power_on.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using command_cases::cmd;
using command_cases::err;
using json_lite::Value;
using rings_test::raw;
using rings_test::run;

// Gives an empty vector for a file that cannot be opened, so callers check the size before
// comparing contents.
std::vector<uint8_t> file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The dump commands accept only bare names and write in the current folder, so each test changes
// into an output folder of its own. The current folder belongs to the whole process, which is why
// TearDown has to change back.
class OverlayCommands : public testing::Test {
protected:
    void SetUp() override {
        kelvane_test::power_on_all();
        overlay_loader_reset_for_test();
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        // Saved before the change of folder; afterwards getcwd would report the test's own one.
        home_ = here;
        dir_ = kelvane_test::test_out_dir();
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(home_.c_str()), 0);
        // Drops the provider override, which would otherwise point at a local object of a finished
        // test.
        debug_autocompile_set_provider_for_test(nullptr, 0);
        overlay_loader_reset_for_test();
        // A global that the granularity command sets.
        g_event_step_conservative = 0;
        kelvane_test::power_on_all();
    }
    // Guest code written at run time over [address, address + length).
    static void write_code(uint32_t address, uint32_t length, uint8_t seed) {
        // The address is used directly as an offset into guest RAM, so it must be a physical one
        // such as 0x00100000, without segment bits.
        uint8_t* ram = memory_get_ram_ptr();
        // The pattern depends on seed and offset only. Equal seeds and lengths give equal bytes at
        // different addresses, which the shared-file test relies on.
        for (uint32_t i = 0; i < length; ++i) ram[address + i] = uint8_t(seed + i * 7);
        // Writing through the raw pointer bypasses the guest's store path, so the range has to be
        // marked by hand for the dump to find it.
        dirty_ram_mark_executable_range(address, length);
    }
    std::string home_, dir_;
};

// The steps share loader state and must run in this order: a rate limit set by one shows up in the
// reply of the next. Replies are checked first, then the state behind them through the loader's
// getters.
TEST_F(OverlayCommands, SwitchRepliesAndTheirEffects) {
    using command_cases::Step;
    // A limit of 0 is raised to 1, and a request without n reports that same 1.
    command_cases::run_steps({
        {cmd("overlay_static_entries", 1),
         err(1, "no static overlay dispatcher linked (GAME_OVERLAY_STATIC_C unset)")},
        {cmd("overlay_irq_suppress_on", 2), "{\"id\":2,\"ok\":true,\"irq_suppress\":1}\n"},
        {cmd("overlay_irq_ratelimit", 3, "\"n\":0"), "{\"id\":3,\"ok\":true,\"irq_suppress\":1,\"ratelimit\":1}\n"},
        {cmd("overlay_irq_ratelimit", 4), "{\"id\":4,\"ok\":true,\"irq_suppress\":1,\"ratelimit\":1}\n"},
        {cmd("overlay_irq_ratelimit", 5, "\"n\":6"), "{\"id\":5,\"ok\":true,\"irq_suppress\":1,\"ratelimit\":6}\n"},
    });
    // The starting values differ from the expected 1, 6 and 0, so a getter that wrote nothing
    // would be noticed.
    int on = 0;
    uint32_t limit = 0;
    uint64_t suppressed = 1;
    overlay_loader_get_irq_suppress(&on, &limit, &suppressed);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(limit, 6u);
    EXPECT_EQ(suppressed, 0u);
    command_cases::run_steps({
        {cmd("overlay_irq_suppress_off", 6),
         "{\"id\":6,\"ok\":true,\"irq_suppress\":0,\"was_suppressed\":0}\n"},
        {cmd("overlay_native_event_granularity", 7), err(7, "missing mode (conservative|normal)")},
        {cmd("overlay_native_event_granularity", 8, "\"mode\":\"conservative\""),
         "{\"id\":8,\"ok\":true,\"event_granularity\":\"conservative\"}\n"},
    });
    // Outputs that are not wanted may be null.
    overlay_loader_get_irq_suppress(&on, nullptr, nullptr);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(g_event_step_conservative, 1);
    // The mode is compared with its case: "Conservative" is not the known word and selects normal,
    // which the flag check below confirms.
    command_cases::run_steps({
        {cmd("overlay_native_event_granularity", 9, "\"mode\":\"Conservative\""),
         "{\"id\":9,\"ok\":true,\"event_granularity\":\"normal\"}\n"},
        {cmd("overlay_diff_on", 10), "{\"id\":10,\"ok\":true,\"diff_mode\":1}\n"},
        {cmd("overlay_diff_off", 11), "{\"id\":11,\"ok\":true,\"diff_mode\":0}\n"},
        {cmd("overlay_native_off", 12), "{\"id\":12,\"ok\":true,\"native_exec\":0}\n"},
    });
    EXPECT_EQ(g_event_step_conservative, 0);
    EXPECT_EQ(overlay_loader_get_native_exec(), 0);
    command_cases::run_steps({
        {cmd("overlay_native_on", 13), "{\"id\":13,\"ok\":true,\"native_exec\":1}\n"},
        {cmd("overlay_rescan", 14), "{\"id\":14,\"ok\":true}\n"},
    });
    EXPECT_EQ(overlay_loader_get_native_exec(), 1);
}

// Addresses are stored without their segment bits, so 0x80123456 and 00123456 are one entry and
// 0xA0040000 becomes 0x00040000. Three requests therefore leave two entries.
TEST_F(OverlayCommands, BlockListAndProbe) {
    Value v = run(cmd("overlay_native_block", 1, "\"addr\":\"0x80123456\""));
    run(cmd("overlay_native_block", 2, "\"addr\":\"00123456\""));  // the same address once masked
    v = run(cmd("overlay_native_block", 3, "\"addr\":\"0xA0040000\""));
    EXPECT_EQ(v["count"].num, 2);
    ASSERT_EQ(v["blocked"].items.size(), 2u);
    EXPECT_EQ(v["blocked"][0].str, "0x00123456");
    EXPECT_EQ(v["blocked"][1].str, "0x00040000");
    // Added straight to the loader to go past the limit. Two entries exist already, so 62 of these
    // 80 fit before the list stops at 64.
    for (uint32_t i = 0; i < 80; ++i) overlay_loader_native_block_add(0x1000 + i * 4);
    // Without an address the command only lists, here with the list full, the longest reply it can
    // give.
    const std::string full = raw(cmd("overlay_native_block", 4));
    ASSERT_TRUE(json_lite::parse(full, &v)) << full;
    EXPECT_EQ(v["count"].num, 64);
    EXPECT_EQ(v["blocked"].items.size(), 64u);
    // Clearing empties the list and sets the hit count back to zero as well.
    v = run(cmd("overlay_native_block", 5, "\"clear\":1"));
    EXPECT_EQ(v["count"].num, 0);
    EXPECT_EQ(v["hits"].num, 0);

    const std::string probe = raw(cmd("overlay_cps_probe", 6, "\"addr\":\"0x80054321\""));
    ASSERT_TRUE(json_lite::parse(probe, &v)) << probe;
    // The first newline found is the last character, so no newline sits inside the reply.
    EXPECT_EQ(probe.find('\n'), probe.size() - 1);  // one reply, one line
    EXPECT_EQ(v["probe_pc"].str, "0x00054321");
    EXPECT_EQ(v["count"].num, 0);
    EXPECT_EQ(run(cmd("overlay_cps_probe", 7))["probe_pc"].str, "0x00054321");  // no address: read only
}

TEST_F(OverlayCommands, DumpsWriteEachDirtyRunUnderItsCrc) {
    // No code written above the default start: an empty list and no file.
    EXPECT_EQ(raw(cmd("overlay_dump", 1)), "{\"id\":1,\"ok\":true,\"regions\":[]}\n");
    // is_empty throws for a missing folder, so this also shows that the dump creates the folder
    // when it has nothing to write.
    EXPECT_TRUE(fs::is_empty("overlays"));

    write_code(0x00100000, 8192, 1);  // pages 256-257
    // Dirty marks cover whole 4096-byte pages, so 100 bytes still make a run of 4096.
    write_code(0x00105000, 100, 1);   // page 261: its bytes after the first 100 stay as they were
    write_code(0x00120000, 4096, 9);
    // Page 32, under the default start at page 152 (0x98000), so it must be absent from the list.
    write_code(0x00020000, 4096, 3);  // below page 152
    const Value v = run(cmd("overlay_dump", 2));
    // Four writes give three runs: pages 256 and 257 touch and merge into 8192 bytes, while the
    // gap up to page 261 starts a new one.
    ASSERT_EQ(v["regions"].items.size(), 3u);
    const uint32_t addrs[] = {0x00100000, 0x00105000, 0x00120000};
    const uint32_t sizes[] = {8192, 4096, 4096};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Value& r = v["regions"][i];
        // Taken over the whole run as it stands in RAM, including bytes of page 261 the test never
        // wrote.
        const uint32_t crc = crc32_compute(memory_get_ram_ptr() + addrs[i], sizes[i]);
        char name[16], text[16], addr[16];
        std::snprintf(name, sizeof name, "%08X.bin", crc);
        std::snprintf(text, sizeof text, "0x%08X", crc);
        std::snprintf(addr, sizeof addr, "0x%08X", addrs[i]);
        EXPECT_EQ(r["addr"].str, addr);
        EXPECT_EQ(r["size"].num, sizes[i]);
        EXPECT_EQ(r["crc32"].str, text);
        EXPECT_EQ(r["file"].str, name);
        EXPECT_TRUE(r["written"].b);
        // The file is looked up by the expected name, so contents, CRC and name are tied together.
        const std::vector<uint8_t> bytes = file_bytes(fs::path("overlays") / name);
        ASSERT_EQ(bytes.size(), sizes[i]);
        EXPECT_EQ(0, std::memcmp(bytes.data(), memory_get_ram_ptr() + addrs[i], sizes[i]));
    }

    // The start page comes from `lo`, rounded down; 0x1FFFFF starts at the last page.
    write_code(0x001FF000, 4096, 5);
    // 0x1FFFFF lies in page 511, which begins at 0x1FF000, the last page of the 2 MB of RAM.
    const Value tail = run(cmd("overlay_dump", 3, "\"lo\":\"0x1FFFFF\",\"dir\":\"tail\""));
    ASSERT_EQ(tail["regions"].items.size(), 1u);
    EXPECT_EQ(tail["regions"][0]["addr"].str, "0x001FF000");
    // A bare number is read as decimal: 131072 is 0x20000, which brings in the run the default
    // start left out.
    EXPECT_EQ(run(cmd("overlay_dump", 4, "\"lo\":131072,\"dir\":\"low\""))["regions"][0]["addr"].str, "0x00020000");
    // Starts at or beyond the end of RAM list nothing. 0x100000000000 has 32 zero bits at the
    // bottom, so cutting it to 32 bits would start at 0 and list the runs written above.
    for (const char* past : {"0x200000", "0x100000000000", "0xFFFFFFFFFFFFFFFF", "-1"})
        EXPECT_EQ(run(cmd("overlay_dump", 5, std::string("\"lo\":\"") + past + "\",\"dir\":\"past\""))["regions"].items.size(),
                  0u)
            << past;
}

// Files are named by the CRC of their bytes, so two runs with the same contents lead to one name.
TEST_F(OverlayCommands, RunsOfTheSameBytesShareOneFile) {
    write_code(0x00100000, 4096, 4);
    write_code(0x00110000, 4096, 4);
    const Value v = run(cmd("overlay_dump", 1, "\"dir\":\"same\""));
    ASSERT_EQ(v["regions"].items.size(), 2u);
    EXPECT_EQ(v["regions"][0]["file"].str, v["regions"][1]["file"].str);
    // The file was written moments earlier for the first run, yet this run counts as written
    // because its bytes are on disk from the same dump.
    EXPECT_TRUE(v["regions"][1]["written"].b);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator("same")) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
    // A second dump never replaces the files the first one wrote.
    const Value again = run(cmd("overlay_dump", 2, "\"dir\":\"same\""));
    // Across two commands the rule is different: an existing file is left alone and the entry
    // carries an error, even though the bytes match.
    EXPECT_FALSE(again["regions"][0]["written"].b);
    EXPECT_EQ(again["regions"][0]["error"].str, "file exists (dumps never replace a file)");
}

TEST_F(OverlayCommands, DumpFoldersAndFilesStayInTheWorkingFolder) {
    write_code(0x00100000, 4096, 2);
    // Absolute paths, parent steps and anything with a slash are refused before a folder is made.
    for (const char* bad : {"/var", "..", "a/b", "../up", ".", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(raw(cmd("overlay_dump", 1, std::string("\"dir\":\"") + bad + "\"")),
                  err(1, "path must be a bare folder name in the working folder"));
    }
    // The length check comes before the name rule, so this otherwise valid name gets the other
    // error.
    EXPECT_EQ(raw(cmd("overlay_dump", 2, "\"dir\":\"" + std::string(600, 'd') + "\"")), err(2, "value too long"));
    EXPECT_FALSE(fs::exists("var"));

    // A run that cannot be written is still listed, marked as not written.
    std::ofstream("taken") << "x";
    // The name passes the rule but belongs to an ordinary file, so no folder can be made. The
    // command still succeeds and the failure shows per region.
    const Value blocked = run(cmd("overlay_dump", 3, "\"dir\":\"taken\""));
    ASSERT_EQ(blocked["regions"].items.size(), 1u);
    EXPECT_FALSE(blocked["regions"][0]["written"].b);
    // A bare name can still lead out of the working folder through a symbolic link; the dump must
    // not follow it, as the check in the target folder shows.
    fs::create_directory_symlink("/tmp", "elsewhere");
    const Value linked = run(cmd("overlay_dump", 4, "\"dir\":\"elsewhere\""));
    ASSERT_EQ(linked["regions"].items.size(), 1u);
    EXPECT_FALSE(linked["regions"][0]["written"].b);
    EXPECT_FALSE(fs::exists(fs::path("/tmp") / linked["regions"][0]["file"].str));

    // The fingerprint file: a bare name in the working folder.
    EXPECT_EQ(raw(cmd("overlay_fp_dump", 5)), "{\"id\":5,\"ok\":true,\"file\":\"overlay_fp.json\",\"entries\":0}\n");
    // The default file is written even with no entries to put in it.
    EXPECT_TRUE(fs::exists("overlay_fp.json"));
    for (const char* bad : {"/tmp/kelvane_fp_refused.json", "../fp.json", "sub/fp.json", ".."}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(raw(cmd("overlay_fp_dump", 6, std::string("\"path\":\"") + bad + "\"")),
                  err(6, "path must be a bare file name in the working folder"));
    }
    // A refused path must leave no file behind, so the error reply alone is not enough.
    EXPECT_FALSE(fs::exists("/tmp/kelvane_fp_refused.json"));
    EXPECT_EQ(run(cmd("overlay_fp_dump", 7, "\"path\":\"fp2.json\""))["entries"].num, 0);
    EXPECT_TRUE(fs::exists("fp2.json"));
    EXPECT_EQ(raw(cmd("overlay_fp_dump", 8, "\"path\":\"" + std::string(600, 'f') + "\"")), err(8, "value too long"));
}

TEST_F(OverlayCommands, LoaderStatusEscapesItsTexts) {
    // The folder name itself holds a quote and a backslash, so the cache path in the status reply
    // needs escaping.
    const kelvane_test::ScratchDir scratch("kd\"q\\-", "/tmp");
    ASSERT_TRUE(scratch.ok());
    const std::string root = scratch.path();
    overlay_loader_init(root.c_str(), "GAME\"ID", 0x1234);
    // Formatted like printf, with a quote, a backslash and a tab in the result. The three come
    // back intact after parsing, so the tab is escaped here and not dropped.
    overlay_loader_msg("said \"%s\" at C:\\%s\tdone", "hi", "dir");
    const std::string text = raw(cmd("overlay_loader_status", 1));
    Value v;
    ASSERT_TRUE(json_lite::parse(text, &v)) << text;
    EXPECT_EQ(v["active"].num, 1);
    // Eight characters reach just past the quote, the part that needs escaping; the rest of the
    // folder name is not compared.
    EXPECT_EQ(v["cache_dir"].str.substr(0, 8), "/tmp/kd\"");
    EXPECT_EQ(v["game_id"].str, "GAME\"ID");
    EXPECT_EQ(v["last_msg"].str, "said \"hi\" at C:\\dir\tdone");
    const char* order[] = {"id", "ok", "active", "registered", "regions_checked", "last_crc", "file_found",
                           "cache_dir", "game_id", "last_msg", "checked", "regions", "loads"};
    // Compares positions, not just presence, so a reader that depends on the member order keeps
    // working.
    for (size_t i = 0; i < sizeof order / sizeof order[0]; ++i) EXPECT_EQ(v.members[i].first, order[i]);
    EXPECT_EQ(v.members.back().first, "image_warm_pending");
    EXPECT_EQ(v["checked"].items.size(), 0u);  // no region checked yet
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    // TearDown runs after scratch has gone out of scope, so the loader lets go of that path here
    // while the object still exists.
    overlay_loader_reset_for_test();
}

// These replies are built from longer tables, so the test asks for valid JSON that ends in a
// closing brace and a newline, not for exact texts.
TEST_F(OverlayCommands, LoaderDumpsAreValidAndOneLineEach) {
    for (const char* name : {"overlay_candidates", "overlay_shadow_dump", "overlay_shadow_detail", "overlay_capture_dump",
                             "autocompile_status", "autocompile_run"}) {
        SCOPED_TRACE(name);
        const std::string text = raw(cmd(name, 3));
        Value v;
        ASSERT_TRUE(json_lite::parse(text, &v)) << text;
        EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    }
    // The shape of "candidates" depends on the lazy argument: an array without it, an object with
    // it.
    EXPECT_EQ(run(cmd("overlay_candidates", 4, "\"pc\":\"0x80100000\""))["candidates"].kind, Value::Array);
    EXPECT_EQ(run(cmd("overlay_candidates", 5, "\"pc\":\"0x80100000\",\"lazy\":1"))["candidates"].kind,
              Value::Object);
    const std::string ring = raw(cmd("overlay_native_ring", 6));
    Value v;
    ASSERT_TRUE(json_lite::parse(ring, &v)) << ring;
    EXPECT_EQ(v["ring"]["recent"].kind, Value::Array);
    EXPECT_EQ(ring.substr(ring.size() - 2), "}\n");
    const Value status = run(cmd("autocompile_status", 7));
    EXPECT_EQ(status["autocapture"]["wedged"].num, 0);
    EXPECT_EQ(status["compile"].kind, Value::Object);
}

int s_requests = 0;
// Returns the running count, so the first request yields 1, the value "started" shows below.
int accept_request() { return ++s_requests; }

TEST_F(OverlayCommands, AutocompileRunAsksTheActiveProvider) {
    // The 1 makes the override count even though the provider is null; TearDown passes 0 to remove
    // it.
    debug_autocompile_set_provider_for_test(nullptr, 1);  // no provider at all
    EXPECT_EQ(raw(cmd("autocompile_run", 1)), "{\"id\":1,\"ok\":true,\"started\":0,\"backend\":\"none\"}\n");
    // Its third member, the request callback, is null, so nothing starts, but the name is still
    // reported, with its quotes and backslash escaped.
    const PsxCodeProvider quiet{"tcc \"x\"\\y", nullptr, nullptr, nullptr, nullptr};
    debug_autocompile_set_provider_for_test(&quiet, 1);
    EXPECT_EQ(raw(cmd("autocompile_run", 2)),
              "{\"id\":2,\"ok\":true,\"started\":0,\"backend\":\"tcc \\\"x\\\"\\\\y\"}\n");
    const PsxCodeProvider gcc{"gcc", nullptr, accept_request, nullptr, nullptr};
    debug_autocompile_set_provider_for_test(&gcc, 1);
    EXPECT_EQ(raw(cmd("autocompile_run", 3)), "{\"id\":3,\"ok\":true,\"started\":1,\"backend\":\"gcc\"}\n");
    // One command makes exactly one request; the two earlier providers had no callback to reach
    // this counter.
    EXPECT_EQ(s_requests, 1);
}

}  // namespace
