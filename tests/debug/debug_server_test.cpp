// The debug server over real loopback sockets: the I/O thread's own replies,
// the hand-off to a polling "emulation" thread, and the mends of the hand-off.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "debug/debug_server.h"
#include "debug/server/debug_server_core.h"
#include "tests/debug/loopback_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// The id is a fixed 0 whatever the request carries, so the same text serves for each quoted ping.
const std::string k_ping = "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n";
// Unlike the replies from the command table, this one has no id and names its key "err", not
// "error".
const std::string k_busy = "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n";

using loopback::connect_to;
using loopback::free_port;
using loopback::read_all;
// The last argument is a text that no expected reply equals, so a failed connection cannot pass
// for the empty reply that "silent" should give.
std::string request(int port, const std::string& line) { return loopback::request(port, line, 10000, "<no connection>"); }

// Atomic because the handler sets it on the polling thread while the test thread reads it.
std::atomic<bool> s_slow_started{false};
std::atomic<int> s_slow_ms{600};
// A plain variable, so it has to be set before the polling thread starts or on the thread that
// runs the command.
size_t s_big_bytes = 0;

// Runs inside a poll and blocks it for s_slow_ms. The flag is raised before the sleep, so a test
// whose client gave up can still tell that the request was handed over.
void handle_slow(int id, const char*) {
    s_slow_started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(s_slow_ms.load()));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"who\":\"slow\"}", id);
}
void handle_fast(int id, const char*) { debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"who\":\"fast\"}", id); }
void handle_big(int id, const char*) {
    static std::string piece(1 << 20, 'x');
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"data\":\"", id);
    // Whole pieces of 1 MiB go out until at least s_big_bytes are sent: 5 MiB takes five, and any
    // remainder is rounded up to one more.
    for (size_t sent = 0; sent < s_big_bytes; sent += piece.size()) debug_server_send_line(piece.c_str());
    debug_server_send_line("\"}");
}
// Sends nothing, so the client should see the connection close with an empty reply.
void handle_silent(int, const char*) {}

// The table is handed over as a bare pointer without a count; the null pair marks its end.
const PsxDebugCommand k_test_commands[] = {
    {"slow", handle_slow}, {"fast", handle_fast}, {"big", handle_big}, {"silent", handle_silent}, {nullptr, nullptr}};

// Gives each test a listening server on a port of its own but no polling thread. Tests call
// start_polling() when they want an emulation thread, so they can also check what happens without
// one.
class DebugServer : public testing::Test {
protected:
    void SetUp() override {
        debug_server_set_test_commands(k_test_commands);
        // The first value bounds how long a request waits for the emulation thread: at 400 ms the
        // busy reply comes well before the client's own limit of 10000.
        debug_server_set_timeouts_for_test(400, 600);
        // The handlers' variables are shared by all tests in the process, and one test raises
        // s_slow_ms to 1500, so they are set afresh here.
        s_slow_started = false;
        s_slow_ms = 600;
        port_ = free_port();
        debug_server_init(port_);
        int listening = 0;
        debug_server_get_status(&listening, nullptr, nullptr);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // server that does not listen.
        ASSERT_EQ(listening, 1);
    }
    void TearDown() override {
        // Polling ends first, so no poll is running while the server shuts down. The settings
        // cleared afterwards are global and would otherwise carry over into tests without this
        // fixture.
        stop_polling();
        debug_server_shutdown();
        debug_server_set_test_commands(nullptr);
        debug_server_set_timeouts_for_test(0, 0);
        debug_server_set_reply_limit_for_test(0);
    }
    void start_polling() {
        // Set before the thread starts; otherwise its loop could see false and end at once.
        polling_ = true;
        poller_ = std::thread([this] {
            while (polling_) {
                debug_server_poll();
                // Counted after the poll returns, so a poll that blocks shows as a counter
                // standing still.
                ++polls_;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void stop_polling() {
        polling_ = false;
        // Without a started thread there is nothing to join, so TearDown can call this for tests
        // that never polled.
        if (poller_.joinable()) poller_.join();
    }
    int port_ = 0;
    std::atomic<bool> polling_{false};
    std::atomic<uint64_t> polls_{0};
    std::thread poller_;
};

TEST_F(DebugServer, QuotedPingIsAnsweredByTheIoThreadEvenWithoutPolls) {
    EXPECT_EQ(request(port_, "{\"cmd\":\"ping\",\"id\":5}\n"), k_ping);
    EXPECT_EQ(k_ping.size(), 48u);
    // Anywhere in the line counts, also inside another value.
    EXPECT_EQ(request(port_, "{\"cmd\":\"frame\",\"note\":\"ping\"}\r\n"), k_ping);
}

TEST_F(DebugServer, TableLookupAnswersOnTheEmulationThread) {
    start_polling();
    // Between them the cases fix the lookup rules: names are case-sensitive ("PING" is unknown), a
    // negative id is echoed, a bare word has id 0, trailing blanks and "\r\n" are cut off, and an
    // empty line gets no reply.
    struct Case {
        const char* line;
        std::string reply;
    } cases[] = {
        {"{\"cmd\":\"fast\",\"id\":7}\n", "{\"id\":7,\"ok\":true,\"who\":\"fast\"}\n"},
        {"{\"cmd\":\"Frame\",\"id\":7}\n", "{\"id\":7,\"ok\":false,\"error\":\"unknown command\"}\n"},
        {"PING\n", "{\"id\":0,\"ok\":false,\"error\":\"unknown command\"}\n"},
        {"{\"cmd\":\"no_such\",\"id\":-3}\n", "{\"id\":-3,\"ok\":false,\"error\":\"unknown command\"}\n"},
        {"fast  \r\n", "{\"id\":0,\"ok\":true,\"who\":\"fast\"}\n"},
        {"{\"cmd\":\"silent\",\"id\":1}\n", ""},
        {"\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(request(port_, c.line), c.reply) << c.line;
    // A bare ping (no quotes) reaches the table's handler.
    EXPECT_EQ(request(port_, "ping\n").rfind("{\"id\":0,\"ok\":true,\"frame\":", 0), 0u);
}

TEST_F(DebugServer, BusyReplyWhenTheEmulationThreadDoesNotPoll) {
    const auto t0 = Clock::now();
    EXPECT_EQ(request(port_, "{\"cmd\":\"fast\",\"id\":1}\n"), k_busy);
    EXPECT_EQ(k_busy.size(), 40u);
    // Measured against the wait of 400 ms, with 50 ms of slack.
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(350));
    // The given-up request still runs at the next poll, and nobody gets its reply.
    debug_server_poll();
    // Started only after the single poll above, so two threads never poll at the same time.
    start_polling();
    EXPECT_EQ(request(port_, "{\"cmd\":\"fast\",\"id\":2}\n"), "{\"id\":2,\"ok\":true,\"who\":\"fast\"}\n");
}

TEST_F(DebugServer, AGivenUpRequestsReplyNeverReachesTheNextClient) {
    // 1500 ms outlasts the first client's 400 ms and leaves about 1100 ms in which the second
    // client finds the handler still busy.
    s_slow_ms = 1500;
    start_polling();
    // The first client gives up while "slow" runs on the emulation thread.
    EXPECT_EQ(request(port_, "{\"cmd\":\"slow\",\"id\":1}\n"), k_busy);
    // Shows that the busy reply came while "slow" was running, not because no poll had taken the
    // request.
    ASSERT_TRUE(s_slow_started.load());
    // The next client has to sit out the rest of "slow", which 400 ms would not cover.
    debug_server_set_timeouts_for_test(5000, 600);
    // The next client arrives while "slow" is still running.
    EXPECT_EQ(request(port_, "{\"cmd\":\"fast\",\"id\":2}\n"), "{\"id\":2,\"ok\":true,\"who\":\"fast\"}\n");
    // A third request shows that replies have not slipped by one, each client getting the answer
    // to the one before.
    EXPECT_EQ(request(port_, "{\"cmd\":\"fast\",\"id\":3}\n"), "{\"id\":3,\"ok\":true,\"who\":\"fast\"}\n");
}

TEST_F(DebugServer, AClientWithoutANewlineDoesNotBlockTheNextOne) {
    const int stuck = connect_to(port_);
    ASSERT_GE(stuck, 0);
    // 13 is the length of the text without its terminating zero. MSG_NOSIGNAL turns a write to a
    // closed connection into an error instead of a SIGPIPE that would end the test program.
    send(stuck, "{\"cmd\":\"fast\"", 13, MSG_NOSIGNAL);  // and never a newline
    const auto t0 = Clock::now();
    // No thread polls here and a ping needs none, so the stuck connection is the only thing that
    // could hold this reply up.
    EXPECT_EQ(request(port_, "{\"cmd\":\"ping\"}\n"), k_ping);
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(3000));
    // The stuck connection was closed without a reply.
    EXPECT_EQ(read_all(stuck, 1000), "");
    close(stuck);
}

TEST_F(DebugServer, ASlowReaderDoesNotStallPolls) {
    // 24 MiB is far more than socket buffers usually hold, so the reply cannot be sent in full
    // until the client starts to read.
    s_big_bytes = 24u << 20;
    start_polling();
    const int fd = connect_to(port_);
    ASSERT_GE(fd, 0);
    send(fd, "{\"cmd\":\"big\",\"id\":9}\n", 21, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the request is taken
    // Building the reply runs inside a poll; on a loaded machine it can outlast
    // the wait above, so let polls resume once before measuring them.
    for (int i = 0; i < 100; ++i) {
        // More than two polls within 100 ms count as resumed; the loop gives up after 100 rounds,
        // about 10 s.
        const uint64_t at = polls_.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (polls_.load() - at > 2) break;
    }
    // A stalled poll would make no progress at all for the client's whole
    // 20 s read; a handful of polls in a second shows none waits, even on a
    // machine so loaded that a 1 ms sleep takes tens of milliseconds.
    const uint64_t before = polls_.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_GT(polls_.load() - before, 5u) << "polls waited for a client that does not read";
    const std::string reply = read_all(fd, 20000);
    close(fd);
    EXPECT_EQ(reply.rfind("{\"id\":9,\"ok\":true,\"data\":\"", 0), 0u);
    // The closing quote, brace and newline show that the reply arrived to its end although reading
    // began late.
    EXPECT_EQ(reply.substr(reply.size() - 3), "\"}\n");
}

TEST_F(DebugServer, APollReachedFromInsideACommandReturnsAtOnce) {
    // Static because the handler must be a lambda without captures to fit the table's plain
    // function pointer.
    static int nested = 0;
    static const PsxDebugCommand reentrant[] = {
        {"reenter",
         [](int id, const char*) {
             debug_server_poll();
             ++nested;
             send_ok(id);
         }},
        {nullptr, nullptr}};
    debug_server_set_test_commands(reentrant);
    nested = 0;
    // Runs the command without a socket; its reply is then read back through
    // debug_server_last_reply. The inner poll must neither wait nor disturb the reply being built.
    debug_server_execute_for_test("{\"cmd\":\"reenter\",\"id\":4}");
    size_t len = 0;
    EXPECT_STREQ(debug_server_last_reply(&len), "{\"id\":4,\"ok\":true}\n");
    EXPECT_EQ(nested, 1);
}

TEST(DebugServerStatus, NoPortMeansNoServerAndPollsReturnAtOnce) {
    // Starting from -1 shows that the 0 checked below was written by the call.
    int listening = -1, port = 0;
    debug_server_get_status(&listening, &port, nullptr);
    EXPECT_EQ(listening, 0);
    debug_server_poll();  // nothing pending, nothing started: returns
    EXPECT_EQ(debug_server_is_connected(), 0);
    EXPECT_EQ(debug_server_get_tcp_drops(), 0u);
}

TEST(DebugServerReply, AReplyBeyondTheLimitEndsAsAValidError) {
    static const PsxDebugCommand cmds[] = {{"big", handle_big}, {nullptr, nullptr}};
    debug_server_set_test_commands(cmds);
    // Limit 0 stands for the built-in one, which these cases place between 8 and 65 MiB; the last
    // case sets 4 MiB and goes over it with 5.
    struct Case {
        size_t limit, bytes;
        bool fits;
    } cases[] = {{0, 65u << 20, false}, {0, 8u << 20, true}, {4u << 20, 5u << 20, false}};
    for (const Case& c : cases) {
        debug_server_set_reply_limit_for_test(c.limit);
        s_big_bytes = c.bytes;
        debug_server_execute_for_test("{\"cmd\":\"big\",\"id\":3}");
        size_t len = 0;
        const char* text = debug_server_last_reply(&len);
        const std::string reply(text, len);
        if (c.fits) {
            EXPECT_EQ(reply.rfind("{\"id\":3,\"ok\":true", 0), 0u);
            // The text around the data makes the whole reply longer than the data alone.
            EXPECT_GT(len, c.bytes);
        } else {
            // The error must replace the pieces already collected, not follow them. Comparing
            // inside EXPECT_TRUE keeps a failure from printing megabytes.
            EXPECT_TRUE(reply == "{\"id\":3,\"ok\":false,\"error\":\"reply too large\"}\n")
                << c.bytes << " gave " << len << " bytes";
        }
    }
    debug_server_set_reply_limit_for_test(0);
    debug_server_set_test_commands(nullptr);
}

TEST(DebugServerReply, RepliesOutsideARequestAreDropped) {
    // Leaves a known last reply behind; the stray line sent outside a request must not change it.
    debug_server_execute_for_test("{\"cmd\":\"nothing_here\",\"id\":1}");
    debug_server_send_line("stray");
    size_t len = 0;
    EXPECT_STREQ(debug_server_last_reply(&len), "{\"id\":1,\"ok\":false,\"error\":\"unknown command\"}\n");
}

}  // namespace
