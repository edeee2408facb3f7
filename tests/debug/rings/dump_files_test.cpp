// The commands that write a file for the client: only a new plain name in the
// working folder, never over an existing file or through a link, never a name
// cut to its field, and never more than one dump's worth of bytes. The list of
// every command that writes a file checks the first two for each.
#include <gtest/gtest.h>
#include <errno.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debug/rings/event_ring.h"
#include "debug/rings/present_image_ring.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/png_writer.h"
#include "tests/debug/json_lite.h"
#include "tests/debug/run_command.h"
#include "tests/support/guest_exe.h"
#include "tests/support/power_on.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

using json_lite::Value;

struct DumpCommand {
    const char* name;
    const char* request;  // printf form with the path
    const char* failure;  // the command's own reply for a dump that failed
};

void PrintTo(const DumpCommand& c, std::ostream* os) { *os << c.name; }

const DumpCommand k_commands[] = {
    {"event_ring_dump", "{\"cmd\":\"event_ring_dump\",\"id\":7,\"path\":\"%s\"}", "event_ring file open failed"},
    {"gcp_ring", "{\"cmd\":\"gcp_ring\",\"id\":7,\"path\":\"%s\"}", "cannot open path"},
    {"present_image_ring_get", "{\"cmd\":\"present_image_ring_get\",\"id\":7,\"frame\":5,\"path\":\"%s\"}",
     "png write failed"},
};

// A work folder of its own as the working folder, and an event and a picture
// in the rings: what the dump commands need to reach their write. `P` holds
// the request's printf form.
template <class P>
class InWorkFolder : public testing::TestWithParam<P> {
protected:
    void SetUp() override {
        base_ = kelvane_test::test_out_dir();
        dir_ = base_ + "/work";
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
        event_ring_clear();
        event_ring_record_on(1);
        event_ring_record(EVENT_DMA_DONE, 2);
        event_ring_record_on(0);
        present_image_ring_power_on_reset();
        const std::vector<uint32_t> img(320 * 240, 0x00336699u);
        present_image_ring_push_argb(5, img.data(), 320, 240, 320);
    }
    void TearDown() override {
        fs::current_path(old_);
        debug_dump_set_limit_for_test(0);
        present_image_ring_power_on_reset();
        event_ring_clear();
    }
    Value run(const std::string& path) {
        char line[2048];
        std::snprintf(line, sizeof line, this->GetParam().request, path.c_str());
        debug_server_execute_for_test(line);
        size_t len = 0;
        reply_ = debug_server_last_reply(&len);
        Value v;
        EXPECT_TRUE(json_lite::parse(reply_, &v)) << reply_;
        return v;
    }
    std::string base_, dir_;
    fs::path old_;
    std::string reply_;
};

class DumpFiles : public InWorkFolder<DumpCommand> {
protected:
    void expect_refused(const Value& v, const char* error) {
        EXPECT_FALSE(v["ok"].b) << reply_;
        EXPECT_EQ(v["id"].num, 7);
        EXPECT_EQ(v["error"].str, error);
    }
    static std::string slurp(const std::string& p) { return kelvane_test::slurp(p); }
    size_t entries() const {
        size_t n = 0;
        for (auto it = fs::directory_iterator(dir_); it != fs::directory_iterator(); ++it) ++n;
        return n;
    }
};

TEST_P(DumpFiles, ANewNameIsWrittenOnceAndNeverReplaced) {
    Value v = run("first.out");
    EXPECT_TRUE(v["ok"].b) << reply_;
    EXPECT_EQ(reply_.find("\n"), reply_.size() - 1) << "one line, no empty line after it";
    ASSERT_TRUE(fs::is_regular_file(dir_ + "/first.out"));
    const std::string written = slurp(dir_ + "/first.out");
    EXPECT_FALSE(written.empty());
    // The same name again, and a card that lies in the folder: both stay as they are.
    expect_refused(run("first.out"), k_dump_exists);
    EXPECT_EQ(written, slurp(dir_ + "/first.out"));
    std::ofstream(dir_ + "/card1.mcd") << "the user's saves";
    expect_refused(run("card1.mcd"), k_dump_exists);
    EXPECT_EQ("the user's saves", slurp(dir_ + "/card1.mcd"));
}

TEST_P(DumpFiles, ALinkIsNotFollowedOutOfTheFolder) {
    const std::string outside = base_ + "/outside.txt";
    fs::create_symlink(outside, dir_ + "/link.out");  // dangling: a follow would create it
    expect_refused(run("link.out"), k_dump_exists);
    EXPECT_FALSE(fs::exists(outside));
    std::ofstream(outside) << "keep";
    expect_refused(run("link.out"), k_dump_exists);
    EXPECT_EQ("keep", slurp(outside));
}

TEST_P(DumpFiles, ANameThatDoesNotFitIsRefusedWhole) {
    const size_t before = entries();
    // 255 characters is the longest plain name; longer ones are never cut to fit.
    for (size_t n : {256u, 300u, 600u}) {
        const Value v = run(std::string(n, 'n'));
        EXPECT_FALSE(v["ok"].b) << n << ": " << reply_;
        EXPECT_EQ(before, entries()) << n;
    }
    const Value v = run(std::string(600, 'n'));
    EXPECT_EQ(v["error"].str, "value too long");
    EXPECT_TRUE(run(std::string(255, 'n'))["ok"].b) << reply_;
}

TEST_P(DumpFiles, ADumpPastItsLimitLeavesNoFile) {
    debug_dump_set_limit_for_test(16);
    expect_refused(run("big.out"), GetParam().failure);
    EXPECT_FALSE(fs::exists(dir_ + "/big.out"));
    debug_dump_set_limit_for_test(0);
    EXPECT_TRUE(run("big.out")["ok"].b) << reply_;
}

std::string command_name(const testing::TestParamInfo<DumpCommand>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Commands, DumpFiles, testing::ValuesIn(k_commands), command_name);

// Every command that writes a file named (or defaulted) for the client, with
// what it needs to reach its write. overlay_dump names its files itself and
// has a case of its own below.
struct Writer {
    const char* name;
    const char* request;  // printf form with the path
};

void PrintTo(const Writer& c, std::ostream* os) { *os << c.name; }

const Writer k_writers[] = {
    {"event_ring_dump", "{\"cmd\":\"event_ring_dump\",\"id\":7,\"path\":\"%s\"}"},
    {"gcp_ring", "{\"cmd\":\"gcp_ring\",\"id\":7,\"path\":\"%s\"}"},
    {"present_image_ring_get", "{\"cmd\":\"present_image_ring_get\",\"id\":7,\"frame\":5,\"path\":\"%s\"}"},
    {"dirty_insn_dump_file", "{\"cmd\":\"dirty_insn_dump_file\",\"id\":7,\"path\":\"%s\"}"},
    {"dirty_block_dump_file", "{\"cmd\":\"dirty_block_dump_file\",\"id\":7,\"path\":\"%s\"}"},
    {"overlay_fp_dump", "{\"cmd\":\"overlay_fp_dump\",\"id\":7,\"path\":\"%s\"}"},
    {"screenshot", "{\"cmd\":\"screenshot\",\"id\":7,\"path\":\"%s\"}"},
    {"screenshot_file", "{\"cmd\":\"screenshot_file\",\"id\":7,\"path\":\"%s\"}"},
    {"screenshot_hires", "{\"cmd\":\"screenshot_hires\",\"id\":7,\"path\":\"%s\"}"},
    {"dump_buffer", "{\"cmd\":\"dump_buffer\",\"id\":7,\"path\":\"%s\"}"},
};

class EveryWriter : public InWorkFolder<Writer> {
protected:
    void SetUp() override {
        InWorkFolder::SetUp();
        gpu_init();
        gpu_write_gp1(0x08000001u);  // 320 wide
        gpu_write_gp1(0x03000000u);  // display on
    }
    void expect_exists(const Value& v) {
        EXPECT_FALSE(v["ok"].b) << reply_;
        EXPECT_EQ(v["error"].str, k_dump_exists) << reply_;
        EXPECT_EQ(reply_.find('\n'), reply_.size() - 1) << reply_;
    }
};

TEST_P(EveryWriter, WritesANewFileOnceAndRefusesAnExistingOne) {
    EXPECT_TRUE(run("new.out")["ok"].b) << reply_;
    ASSERT_TRUE(fs::is_regular_file(dir_ + "/new.out"));
    const std::string first = kelvane_test::slurp(dir_ + "/new.out");
    expect_exists(run("new.out"));  // the default name of a second dump, too
    EXPECT_EQ(first, kelvane_test::slurp(dir_ + "/new.out"));
    std::ofstream(dir_ + "/card1.mcd") << "the user's saves";
    expect_exists(run("card1.mcd"));
    EXPECT_EQ("the user's saves", kelvane_test::slurp(dir_ + "/card1.mcd"));
}

TEST_P(EveryWriter, NeverFollowsALink) {
    const std::string outside = base_ + "/outside.txt";
    fs::create_symlink(outside, dir_ + "/link.out");  // dangling: a follow would create it
    expect_exists(run("link.out"));
    EXPECT_FALSE(fs::exists(outside));
    std::ofstream(outside) << "keep";
    expect_exists(run("link.out"));
    EXPECT_EQ("keep", kelvane_test::slurp(outside));
    EXPECT_TRUE(fs::is_symlink(dir_ + "/link.out"));
}

std::string writer_name(const testing::TestParamInfo<Writer>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Commands, EveryWriter, testing::ValuesIn(k_writers), writer_name);

// overlay_dump names each file after the CRC-32 of its RAM run: a name
// already taken (an earlier dump, another file, a link) is never written.
TEST(OverlayDumpFiles, ATakenNameIsLeftAsItIs) {
    const std::string base = kelvane_test::test_out_dir();
    const fs::path old = fs::current_path();
    fs::create_directories(base + "/work/ov");
    fs::current_path(base + "/work");
    kelvane_test::power_on_all();
    uint8_t* ram = memory_get_ram_ptr();
    for (uint32_t i = 0; i < 4096; ++i) ram[0x10000 + i] = uint8_t(i * 13);
    dirty_ram_mark_executable_range(0x10000, 4096);
    const std::string line = "{\"cmd\":\"overlay_dump\",\"id\":7,\"lo\":\"0x10000\",\"dir\":\"ov\"}";
    auto dump = [&] {
        debug_server_execute_for_test(line.c_str());
        size_t len = 0;
        const std::string reply = debug_server_last_reply(&len);
        Value v;
        EXPECT_TRUE(json_lite::parse(reply, &v)) << reply;
        EXPECT_EQ(reply.find('\n'), reply.size() - 1) << reply;
        return v;
    };
    Value v = dump();
    ASSERT_FALSE(v["regions"].items.empty()) << "no dirty run to dump";
    const std::string name = v["regions"][0]["file"].str;
    EXPECT_TRUE(v["regions"][0]["written"].b);
    const std::string path = base + "/work/ov/" + name;
    // A second dump of the same bytes: the file is there, nothing is rewritten.
    std::ofstream(path, std::ios::trunc) << "the user's file";
    v = dump();
    EXPECT_FALSE(v["regions"][0]["written"].b);
    EXPECT_EQ(v["regions"][0]["error"].str, k_dump_exists);
    EXPECT_EQ("the user's file", kelvane_test::slurp(path));
    // A link in its place is not followed.
    fs::remove(path);
    const std::string outside = base + "/outside.bin";
    fs::create_symlink(outside, path);
    v = dump();
    EXPECT_FALSE(v["regions"][0]["written"].b);
    EXPECT_FALSE(fs::exists(outside));
    fs::current_path(old);
    kelvane_test::power_on_all();
}

// The writer of the dumps the presentation and the GL passes make later
// (present_shot, render_pass_dump, the stereo pair dump).
TEST(PngNewFile, NeverReplacesAFileOrFollowsALink) {
    const std::string base = kelvane_test::test_out_dir();
    const std::vector<uint8_t> rgb(3 * 2 * 3, 0x40);
    const std::string path = base + "/shot.png";
    ASSERT_EQ(png_write_rgb_new_file(path.c_str(), rgb.data(), 3, 2), 1);
    const std::string first = kelvane_test::slurp(path);
    EXPECT_EQ(first.substr(1, 3), "PNG");
    errno = 0;
    EXPECT_EQ(png_write_rgb_new_file(path.c_str(), rgb.data(), 3, 2), 0);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(first, kelvane_test::slurp(path));
    const std::string outside = base + "/outside.png";
    fs::create_symlink(outside, base + "/link.png");
    EXPECT_EQ(png_write_rgb_new_file((base + "/link.png").c_str(), rgb.data(), 3, 2), 0);
    EXPECT_FALSE(fs::exists(outside));
    size_t names = 0;  // no temporary is left behind
    for (const auto& e : fs::directory_iterator(base)) names += e.path().filename().string().find(".tmp") == std::string::npos ? 0 : 1;
    EXPECT_EQ(names, 0u);
}

}  // namespace
