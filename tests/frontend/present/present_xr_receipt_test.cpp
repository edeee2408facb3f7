// The stereo readiness receipt: path refusals, the load-slot request, failure
// and ready receipts with their text, one receipt per session, and the retry
// of a failed write once a second.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "frontend/present/present_xr_receipt.h"
#include "render/gl/xr/openxr_bridge.h"
#include "runtime/state/savestate.h"
#include "tests/support/json_check.h"

namespace fs = std::filesystem;

namespace {

struct Fake {
    OpenXrStats xr{};
    SavestateStatus st{};
    uint32_t now_ms = 5000;
    uint64_t frame = 7;
    int fail_writes = 0;  // writes still to fail
    int writes = 0;       // attempts
    std::string last_path, last_text;
};
Fake g_fake;

void fake_xr(OpenXrStats* out) { *out = g_fake.xr; }
void fake_status(SavestateStatus* out) { *out = g_fake.st; }
int fake_json(char* buf, unsigned size) { return std::snprintf(buf, size, "\"generation\":%u", g_fake.st.generation); }
uint32_t fake_ticks(void) { return g_fake.now_ms; }
uint64_t fake_frame(void) { return g_fake.frame; }
int fake_write(const char* path, const char* text, unsigned length, char* why, unsigned why_size) {
    ++g_fake.writes;
    if (g_fake.fail_writes > 0) {
        --g_fake.fail_writes;
        std::snprintf(why, why_size, "temporary write failed: No space left on device");
        return 0;
    }
    g_fake.last_path = path;
    g_fake.last_text.assign(text, length);
    return 1;
}
const OpenxrReceiptOps k_fake_ops = {fake_xr, fake_status, fake_json, fake_ticks, fake_frame, fake_write};

class XrReceipt : public testing::Test {
protected:
    void SetUp() override {
        g_fake = Fake{};
        dir = fs::temp_directory_path() / ("xr_receipt_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "ready.json").string();
        openxr_receipt_reset_for_test();
        openxr_receipt_set_ops_for_test(&k_fake_ops);
        ::unsetenv("PSX_LOAD_SLOT");
        ::setenv("PSX_OPENXR_READY_FILE", path.c_str(), 1);
    }
    void TearDown() override {
        openxr_receipt_set_ops_for_test(nullptr);
        openxr_receipt_reset_for_test();
        ::unsetenv("PSX_LOAD_SLOT");
        ::unsetenv("PSX_OPENXR_READY_FILE");
        fs::remove_all(dir);
    }
    // A session of generation `gen` that runs, tracks and has submitted `n` frames.
    static void session(uint64_t gen, uint64_t n) {
        g_fake.xr.session_generation = gen;
        g_fake.xr.submitted_session_generation = gen;
        g_fake.xr.running = 1;
        g_fake.xr.tracking = 1;
        g_fake.xr.submitted = n;
    }
    fs::path dir;
    std::string path;
};

// The path is checked once, on the first frame; only one that does not exist
// yet is taken. A refused path gives one line and never a receipt.
TEST_F(XrReceipt, PathRefusals) {
    const struct {
        const char* name;
        std::string value;  // "": unset
        bool existing;
        std::string line;
    } cases[] = {
        {"unset", "", false, ""},
        {"existing", path, true, "kelvane: refusing existing OpenXR readiness path '" + path + "'\n"},
        {"unreadable", path + "/below", true,
         "kelvane: refusing unreadable OpenXR readiness path '" + path + "/below'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openxr_receipt_reset_for_test();
        g_fake = Fake{};
        if (c.value.empty()) ::unsetenv("PSX_OPENXR_READY_FILE");
        else ::setenv("PSX_OPENXR_READY_FILE", c.value.c_str(), 1);
        if (c.existing) std::ofstream(path) << "old";
        ::setenv("PSX_LOAD_SLOT", "12", 1);  // would write a failure receipt at once
        testing::internal::CaptureStderr();
        for (int i = 0; i < 5; ++i) {
            session(1, uint64_t(i));
            openxr_ready_receipt_tick();
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(g_fake.writes, 0);
        fs::remove(path);
    }
}

// PSX_LOAD_SLOT as the receipt reads it: anything but 0..11 is a failed load
// at once; a valid slot waits for its load; unset waits for the session.
TEST_F(XrReceipt, LoadSlotOnTheFirstFrame) {
    const struct {
        const char* value;  // null: unset
        bool failure_now;
    } cases[] = {{"12", true}, {"3x", true}, {"-1", true}, {" 3", true}, {"99999999999999999999", true},
                 {"0", false}, {"11", false}, {nullptr, false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        openxr_receipt_reset_for_test();
        g_fake = Fake{};
        if (c.value) ::setenv("PSX_LOAD_SLOT", c.value, 1);
        else ::unsetenv("PSX_LOAD_SLOT");
        openxr_ready_receipt_tick();
        ASSERT_EQ(g_fake.writes, c.failure_now ? 1 : 0);
        if (!c.failure_now) continue;
        EXPECT_EQ(g_fake.last_path, path);
        EXPECT_EQ(g_fake.last_text.rfind("{\"schema\":2,\"ready\":0,\"error\":\"state_load_request_invalid\",\"frame\":7,", 0),
                  0u)
            << g_fake.last_text;
        EXPECT_EQ(g_openxr_ready_load_request.slot, -1);
        EXPECT_EQ(g_openxr_ready_load_request.id, 1u);
        openxr_ready_receipt_tick();
        EXPECT_EQ(g_fake.writes, 1);  // once per session
    }
}

// The whole text, key order and figures, through the real atomic write.
TEST_F(XrReceipt, ReadyReceiptTextOnDisk) {
    openxr_receipt_set_ops_for_test(nullptr);
    OpenxrReceiptOps ops = *openxr_receipt_default_ops();
    ops.xr_stats = fake_xr;
    ops.frame = fake_frame;
    openxr_receipt_set_ops_for_test(&ops);
    openxr_ready_receipt_tick();  // no session yet
    EXPECT_FALSE(fs::exists(path));
    session(3, 10);
    g_fake.xr.empty = 2;
    g_fake.xr.failures = 1;
    openxr_ready_receipt_tick();  // the session is first seen: its floor is 10
    EXPECT_FALSE(fs::exists(path));
    g_fake.xr.submitted = 11;
    g_fake.frame = 42;
    openxr_ready_receipt_tick();
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    char ss[512];
    ASSERT_GT(savestate_status_json(ss, sizeof ss), 0);
    EXPECT_EQ(text.str(), std::string("{\"schema\":2,\"ready\":1,\"error\":\"\",\"frame\":42,\"openxr\":{"
                                      "\"session_generation\":3,\"submitted_session_generation\":3,\"running\":1,"
                                      "\"tracking\":1,\"submitted\":11,\"empty\":2,\"failures\":1},\"savestate\":{") +
                              ss + "}}\n");
    EXPECT_TRUE(kelvane_test::json_well_formed(text.str().substr(0, text.str().size() - 1)));
}

// Each condition of the ready receipt held back on its own.
TEST_F(XrReceipt, ReadyNeedsEveryCondition) {
    const struct {
        const char* name;
        void (*spoil)(OpenXrStats*);
    } cases[] = {
        {"not running", [](OpenXrStats* x) { x->running = 0; }},
        {"not tracking", [](OpenXrStats* x) { x->tracking = 0; }},
        {"submission of another session", [](OpenXrStats* x) { x->submitted_session_generation = 1; }},
        {"nothing past the floor", [](OpenXrStats* x) { x->submitted = 10; }},
        {"no session", [](OpenXrStats* x) { *x = OpenXrStats{}; }},
        {"nothing spoilt", [](OpenXrStats*) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openxr_receipt_reset_for_test();
        g_fake = Fake{};
        session(2, 10);
        openxr_ready_receipt_tick();
        session(2, 12);
        c.spoil(&g_fake.xr);
        openxr_ready_receipt_tick();
        EXPECT_EQ(g_fake.writes, std::string(c.name) == "nothing spoilt" ? 1 : 0);
    }
}

// A requested load: no ready receipt before it completes, then ready once
// frames follow it; a failed load gives its failure receipt; a load of another
// slot or a save does not count. A new session re-arms the receipt.
TEST_F(XrReceipt, LoadCompletionAndSessions) {
    ::setenv("PSX_LOAD_SLOT", "4", 1);
    g_fake.st.generation = 9;
    openxr_ready_record_load_request(4, nullptr);
    session(1, 5);
    openxr_ready_receipt_tick();
    g_fake.xr.submitted = 8;
    openxr_ready_receipt_tick();
    EXPECT_EQ(g_fake.writes, 0);  // load not done
    // A save, then a load of another slot: neither is the load.
    g_fake.st = SavestateStatus{10, 0, 1, 0, 4};
    openxr_ready_receipt_tick();
    g_fake.st = SavestateStatus{11, 0, 1, 1, 5};
    openxr_ready_receipt_tick();
    g_fake.st = SavestateStatus{12, 1, 1, 1, 4};  // still pending
    openxr_ready_receipt_tick();
    EXPECT_EQ(g_fake.writes, 0);
    g_fake.st = SavestateStatus{12, 0, 1, 1, 4};
    openxr_ready_receipt_tick();  // done: the floor moves to 8
    EXPECT_EQ(g_fake.writes, 0);
    g_fake.xr.submitted = 9;
    openxr_ready_receipt_tick();
    ASSERT_EQ(g_fake.writes, 1);
    EXPECT_NE(g_fake.last_text.find("\"ready\":1,"), std::string::npos);
    // A new session starts over: the request is adopted again and the
    // completed load is seen at once; frames after it make a new receipt.
    session(2, 20);
    openxr_ready_receipt_tick();
    EXPECT_EQ(g_fake.writes, 1);
    g_fake.xr.submitted = 21;
    openxr_ready_receipt_tick();
    EXPECT_EQ(g_fake.writes, 2);
    // A new execution whose load fails.
    g_openxr_ready_execution_generation = 5;
    g_fake.st.generation = 30;
    openxr_ready_record_load_request(4, nullptr);
    openxr_ready_receipt_tick();
    EXPECT_EQ(g_fake.writes, 2);
    g_fake.st = SavestateStatus{31, 0, 0, 1, 4};
    openxr_ready_receipt_tick();
    ASSERT_EQ(g_fake.writes, 3);
    EXPECT_NE(g_fake.last_text.find("\"ready\":0,\"error\":\"state_load_failed\","), std::string::npos);
}

// The load's own error text is escaped: the receipt stays valid JSON.
TEST_F(XrReceipt, ErrorTextIsEscaped) {
    ::setenv("PSX_LOAD_SLOT", "2", 1);
    openxr_ready_receipt_tick();
    openxr_ready_record_load_request(2, "bad \"slot\" C:\\saves\\2\n");
    openxr_ready_receipt_tick();
    ASSERT_EQ(g_fake.writes, 1);
    const std::string& t = g_fake.last_text;
    EXPECT_NE(t.find("\"error\":\"bad \\\"slot\\\" C:\\\\saves\\\\2\\n\""), std::string::npos) << t;
    ASSERT_EQ(t.back(), '\n');
    EXPECT_TRUE(kelvane_test::json_well_formed(t.substr(0, t.size() - 1))) << t;
}

// A failed write: one line, nothing more until a second has passed, then
// again, until one succeeds.
TEST_F(XrReceipt, FailedWriteRetriesEachSecond) {
    ::setenv("PSX_LOAD_SLOT", "12", 1);
    g_fake.fail_writes = 2;
    g_fake.now_ms = 0xFFFFFF00u;  // the tick wraps during the retries
    testing::internal::CaptureStderr();
    openxr_ready_receipt_tick();
    EXPECT_EQ(g_fake.writes, 1);
    const struct {
        uint32_t step_ms;
        int writes;
    } steps[] = {{1, 1}, {998, 1}, {1, 2}, {500, 2}, {499, 2}, {1, 3}, {1000, 3}, {5000, 3}};
    for (const auto& s : steps) {
        g_fake.now_ms += s.step_ms;
        openxr_ready_receipt_tick();
        EXPECT_EQ(g_fake.writes, s.writes) << "at " << g_fake.now_ms;
    }
    const std::string line = "kelvane: cannot publish OpenXR startup receipt '" + path +
                             "': temporary write failed: No space left on device\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);
    EXPECT_NE(g_fake.last_text.find("state_load_request_invalid"), std::string::npos);
}

// The request record: ids never 0, the execution and status generation of the
// moment, and the status generation answered.
TEST_F(XrReceipt, LoadRequestRecord) {
    g_openxr_ready_execution_generation = 6;
    g_fake.st.generation = 14;
    EXPECT_EQ(openxr_ready_record_load_request(3, "state_load_request_refused"), 14u);
    EXPECT_EQ(g_openxr_ready_load_request.id, 1u);
    EXPECT_EQ(g_openxr_ready_load_request.execution, 6u);
    EXPECT_EQ(g_openxr_ready_load_request.status_generation, 14u);
    EXPECT_EQ(g_openxr_ready_load_request.slot, 3);
    EXPECT_STREQ(g_openxr_ready_load_request.error, "state_load_request_refused");
    g_openxr_ready_load_request.id = UINT64_MAX;
    openxr_ready_record_load_request(1, nullptr);
    EXPECT_EQ(g_openxr_ready_load_request.id, 1u);
    EXPECT_EQ(g_openxr_ready_load_request.error, nullptr);
}

}  // namespace
