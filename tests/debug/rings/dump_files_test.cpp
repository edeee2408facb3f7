// The commands that write a file for the client: only a new plain name in the
// working folder, never over an existing file or through a link, never a name
// cut to its field, and never more than one dump's worth of bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debug/rings/event_ring.h"
#include "debug/rings/present_image_ring.h"
#include "debug/server/debug_server_core.h"
#include "tests/debug/json_lite.h"
#include "tests/debug/run_command.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

using json_lite::Value;

struct DumpCommand {
    const char* name;
    const char* request;  // printf form with the path
    const char* failure;  // the command's own failure reply
};

void PrintTo(const DumpCommand& c, std::ostream* os) { *os << c.name; }

const DumpCommand k_commands[] = {
    {"event_ring_dump", "{\"cmd\":\"event_ring_dump\",\"id\":7,\"path\":\"%s\"}", "event_ring file open failed"},
    {"gcp_ring", "{\"cmd\":\"gcp_ring\",\"id\":7,\"path\":\"%s\"}", "cannot open path"},
    {"present_image_ring_get", "{\"cmd\":\"present_image_ring_get\",\"id\":7,\"frame\":5,\"path\":\"%s\"}",
     "png write failed"},
};

class DumpFiles : public testing::TestWithParam<DumpCommand> {
protected:
    void SetUp() override {
        base_ = kelvane_test::test_out_dir();
        dir_ = base_ + "/work";
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
        event_ring_clear();
        event_ring_record(EVENT_DMA_DONE, 2);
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
        std::snprintf(line, sizeof line, GetParam().request, path.c_str());
        debug_server_execute_for_test(line);
        size_t len = 0;
        reply_ = debug_server_last_reply(&len);
        Value v;
        EXPECT_TRUE(json_lite::parse(reply_, &v)) << reply_;
        return v;
    }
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
    std::string base_, dir_;
    fs::path old_;
    std::string reply_;
};

TEST_P(DumpFiles, ANewNameIsWrittenOnceAndNeverReplaced) {
    Value v = run("first.out");
    EXPECT_TRUE(v["ok"].b) << reply_;
    EXPECT_EQ(reply_.find("\n"), reply_.size() - 1) << "one line, no empty line after it";
    ASSERT_TRUE(fs::is_regular_file(dir_ + "/first.out"));
    const std::string written = slurp(dir_ + "/first.out");
    EXPECT_FALSE(written.empty());
    // The same name again, and a card that lies in the folder: both stay as they are.
    expect_refused(run("first.out"), GetParam().failure);
    EXPECT_EQ(written, slurp(dir_ + "/first.out"));
    std::ofstream(dir_ + "/card1.mcd") << "the user's saves";
    expect_refused(run("card1.mcd"), GetParam().failure);
    EXPECT_EQ("the user's saves", slurp(dir_ + "/card1.mcd"));
}

TEST_P(DumpFiles, ALinkIsNotFollowedOutOfTheFolder) {
    const std::string outside = base_ + "/outside.txt";
    fs::create_symlink(outside, dir_ + "/link.out");  // dangling: a follow would create it
    expect_refused(run("link.out"), GetParam().failure);
    EXPECT_FALSE(fs::exists(outside));
    std::ofstream(outside) << "keep";
    expect_refused(run("link.out"), GetParam().failure);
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

}  // namespace
