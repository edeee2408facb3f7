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
#include <vector>

#include "debug/debug_server.h"
#include "debug/server/debug_server_core.h"
#include "tests/debug/loopback_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// A ping answered by the I/O thread, echoing id (the figures after it vary).
bool is_pong(const std::string& reply, int id = 0) {
    const std::string head = "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"pong\":true,\"io_thread\":true,\"frame\":";
    return reply.rfind(head, 0) == 0 && reply.find("\"dispatch_miss_total\":") != std::string::npos &&
           reply.find("\"dispatch_miss_unique\":") != std::string::npos &&
           reply.find("\"segment_miss_total\":") != std::string::npos && reply.back() == '\n';
}
const std::string k_busy = "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n";

using loopback::connect_to;
using loopback::free_port;
using loopback::read_all;
std::string request(int port, const std::string& line) { return loopback::request(port, line, 10000, "<no connection>"); }

std::atomic<bool> s_slow_started{false};
std::atomic<int> s_slow_ms{600};
size_t s_big_bytes = 0;
std::atomic<bool> s_big_built{false};
std::atomic<int> s_fast_runs{0};

void handle_slow(int id, const char*) {
    s_slow_started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(s_slow_ms.load()));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"who\":\"slow\"}", id);
}
void handle_fast(int id, const char*) {
    ++s_fast_runs;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"who\":\"fast\"}", id);
}
void handle_big(int id, const char*) {
    static std::string piece(1 << 20, 'x');
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"data\":\"", id);
    for (size_t sent = 0; sent < s_big_bytes; sent += piece.size()) debug_server_send_line(piece.c_str());
    debug_server_send_line("\"}");
    s_big_built = true;
}
void handle_silent(int, const char*) {}

const PsxDebugCommand k_test_commands[] = {
    {"slow", handle_slow}, {"fast", handle_fast}, {"big", handle_big}, {"silent", handle_silent}, {nullptr, nullptr}};

class DebugServer : public testing::Test {
protected:
    void SetUp() override {
        debug_server_set_test_commands(k_test_commands);
        debug_server_set_timeouts_for_test(400, 600);
        s_slow_started = false;
        s_slow_ms = 600;
        port_ = free_port();
        debug_server_init(port_);
        int listening = 0;
        debug_server_get_status(&listening, nullptr, nullptr);
        ASSERT_EQ(listening, 1);
    }
    void TearDown() override {
        stop_polling();
        debug_server_shutdown();
        debug_server_set_test_commands(nullptr);
        debug_server_set_timeouts_for_test(0, 0);
        debug_server_set_idle_timeout_for_test(0);
        debug_server_set_reply_limit_for_test(0);
    }
    void start_polling() {
        polling_ = true;
        poller_ = std::thread([this] {
            while (polling_) {
                debug_server_poll();
                ++polls_;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void stop_polling() {
        polling_ = false;
        if (poller_.joinable()) poller_.join();
    }
    int port_ = 0;
    std::atomic<bool> polling_{false};
    std::atomic<uint64_t> polls_{0};
    std::thread poller_;
};

TEST_F(DebugServer, QuotedPingIsAnsweredByTheIoThreadEvenWithoutPolls) {
    EXPECT_TRUE(is_pong(request(port_, "{\"cmd\":\"ping\",\"id\":5}\n"), 5));
    EXPECT_TRUE(is_pong(request(port_, "{\"cmd\":\"ping\"}\n"), 0));
    EXPECT_TRUE(is_pong(request(port_, "{\"id\":-12,\"cmd\" : \"ping\"}\r\n"), -12));
    // Only the command counts: "ping" as another key's value is that command's request.
    EXPECT_EQ(request(port_, "{\"cmd\":\"fast\",\"note\":\"ping\"}\r\n"), k_busy);
}

TEST_F(DebugServer, TableLookupAnswersOnTheEmulationThread) {
    start_polling();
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
    };
    for (const Case& c : cases) EXPECT_EQ(request(port_, c.line), c.reply) << c.line;
    // A bare ping (no quotes) reaches the table's handler.
    EXPECT_EQ(request(port_, "ping\n").rfind("{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":false,\"frame\":", 0), 0u);
}

TEST_F(DebugServer, BusyReplyWhenTheEmulationThreadDoesNotPoll) {
    const auto t0 = Clock::now();
    EXPECT_EQ(request(port_, "{\"cmd\":\"fast\",\"id\":1}\n"), k_busy);
    EXPECT_EQ(k_busy.size(), 40u);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(350));
    // The given-up request still runs at the next poll, and nobody gets its reply.
    debug_server_poll();
    start_polling();
    EXPECT_EQ(request(port_, "{\"cmd\":\"fast\",\"id\":2}\n"), "{\"id\":2,\"ok\":true,\"who\":\"fast\"}\n");
}

TEST_F(DebugServer, AGivenUpRequestsReplyNeverReachesTheNextClient) {
    s_slow_ms = 1500;
    start_polling();
    // The first client gives up while "slow" runs on the emulation thread.
    EXPECT_EQ(request(port_, "{\"cmd\":\"slow\",\"id\":1}\n"), k_busy);
    ASSERT_TRUE(s_slow_started.load());
    debug_server_set_timeouts_for_test(5000, 600);
    // The next client arrives while "slow" is still running.
    EXPECT_EQ(request(port_, "{\"cmd\":\"fast\",\"id\":2}\n"), "{\"id\":2,\"ok\":true,\"who\":\"fast\"}\n");
    EXPECT_EQ(request(port_, "{\"cmd\":\"fast\",\"id\":3}\n"), "{\"id\":3,\"ok\":true,\"who\":\"fast\"}\n");
}

TEST_F(DebugServer, AClientWithoutANewlineDoesNotBlockTheNextOne) {
    const int stuck = connect_to(port_);
    ASSERT_GE(stuck, 0);
    send(stuck, "{\"cmd\":\"fast\"", 13, MSG_NOSIGNAL);  // and never a newline
    const auto t0 = Clock::now();
    EXPECT_TRUE(is_pong(request(port_, "{\"cmd\":\"ping\"}\n")));
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(3000));
    // The stuck connection was closed without a reply.
    EXPECT_EQ(read_all(stuck, 1000), "");
    close(stuck);
}

TEST_F(DebugServer, ASlowReaderDoesNotStallPolls) {
    // The client reads only at the end: its time-out must outlast whatever a
    // loaded machine takes for the steps before.
    debug_server_set_idle_timeout_for_test(120000);
    debug_server_set_timeouts_for_test(120000, 120000);
    s_big_bytes = 24u << 20;
    s_big_built = false;
    start_polling();
    const int fd = connect_to(port_);
    ASSERT_GE(fd, 0);
    send(fd, "{\"cmd\":\"big\",\"id\":9}\n", 21, MSG_NOSIGNAL);
    // Building the reply is the poll's own work; wait for it however long it takes.
    for (int i = 0; i < 1200 && !s_big_built; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(s_big_built.load());
    // With 24 MiB unread, polls go on: another client's command runs and is answered.
    const int runs = s_fast_runs.load();
    EXPECT_EQ(request(port_, "{\"cmd\":\"fast\",\"id\":2}\n"), "{\"id\":2,\"ok\":true,\"who\":\"fast\"}\n");
    EXPECT_EQ(s_fast_runs.load(), runs + 1);
    EXPECT_TRUE(is_pong(request(port_, "{\"cmd\":\"ping\"}\n")));
    const std::string reply = read_all(fd, 60000);
    close(fd);
    EXPECT_EQ(reply.rfind("{\"id\":9,\"ok\":true,\"data\":\"", 0), 0u);
    ASSERT_GE(reply.size(), 3u);
    EXPECT_EQ(reply.substr(reply.size() - 3), "\"}\n");
    EXPECT_GT(reply.size(), s_big_bytes);
}

TEST_F(DebugServer, IdleClientsHoldNobody) {
    // Idle connections would be kept for a minute: nobody waits for them.
    debug_server_set_idle_timeout_for_test(60000);
    debug_server_set_timeouts_for_test(5000, 60000);
    start_polling();
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i) {
        const int fd = connect_to(port_);
        ASSERT_GE(fd, 0);
        if (i % 2) send(fd, "{\"cmd\":\"fa", 10, MSG_NOSIGNAL);  // half a line
        idle.push_back(fd);
    }
    EXPECT_TRUE(is_pong(request(port_, "{\"cmd\":\"ping\"}\n")));
    EXPECT_EQ(request(port_, "{\"cmd\":\"fast\",\"id\":3}\n"), "{\"id\":3,\"ok\":true,\"who\":\"fast\"}\n");
    // Several clients at once are each answered.
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&, i] {
            const std::string want = "{\"id\":" + std::to_string(10 + i) + ",\"ok\":true,\"who\":\"fast\"}\n";
            if (request(port_, "{\"cmd\":\"fast\",\"id\":" + std::to_string(10 + i) + "}\n") == want) ++answered;
        });
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(answered.load(), 8);
    for (int fd : idle) close(fd);
}

// Forty clients that each sent part of a line and then go quiet fill every
// slot: a client with a whole line still gets its answer within its first
// second (it waited out a ten-second line deadline before).
TEST_F(DebugServer, SlowSendersHoldNoSlotFromAClientWithALine) {
    debug_server_set_idle_timeout_for_test(60000);
    debug_server_set_timeouts_for_test(5000, 10000);
    start_polling();
    std::vector<int> slow;
    for (int i = 0; i < 40; ++i) {
        const int fd = connect_to(port_);
        ASSERT_GE(fd, 0);
        send(fd, "{\"cmd\"", 6, MSG_NOSIGNAL);
        slow.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    EXPECT_EQ(request(port_, "{\"cmd\":\"fast\",\"id\":3}\n"), "{\"id\":3,\"ok\":true,\"who\":\"fast\"}\n");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_GT(debug_server_get_tcp_drops(), 0u);
    for (int fd : slow) close(fd);
}

TEST_F(DebugServer, ABurstBeyondTheServedConnectionsIsAnsweredWhole) {
    // Ten times the 32 connections served at once: the rest wait in the listen
    // queue, and no client that sent its line goes without its reply.
    debug_server_set_timeouts_for_test(20000, 20000);
    start_polling();
    constexpr int k_clients = 320;
    std::vector<std::thread> clients;
    std::atomic<int> answered{0}, connected{0};
    for (int i = 0; i < k_clients; ++i)
        clients.emplace_back([&, i] {
            const int fd = connect_to(port_);
            if (fd < 0) return;
            ++connected;
            const std::string line = "{\"cmd\":\"fast\",\"id\":" + std::to_string(1000 + i) + "}\n";
            send(fd, line.data(), line.size(), MSG_NOSIGNAL);
            const std::string want = "{\"id\":" + std::to_string(1000 + i) + ",\"ok\":true,\"who\":\"fast\"}\n";
            if (read_all(fd, 30000) == want) ++answered;
            close(fd);
        });
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(connected.load(), k_clients);
    EXPECT_EQ(answered.load(), k_clients);
}

TEST_F(DebugServer, AnIdleConnectionIsClosedAfterItsTimeOut) {
    debug_server_set_idle_timeout_for_test(200);
    debug_server_set_timeouts_for_test(5000, 60000);
    for (const char* part : {"", "{\"cmd\":"}) {
        const int fd = connect_to(port_);
        ASSERT_GE(fd, 0);
        if (*part) send(fd, part, std::strlen(part), MSG_NOSIGNAL);
        // Closed by the server: the read ends with the connection, long before its limit.
        const auto t0 = Clock::now();
        EXPECT_EQ(read_all(fd, 30000), "") << part;
        EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(25000)) << part;
        close(fd);
    }
}

TEST_F(DebugServer, ALineThatDoesNotFitIsRefusedAndNeverRuns) {
    start_polling();
    const int runs = s_fast_runs.load();
    // The longest line: 8,191 characters before CR LF.
    std::string fit = "{\"cmd\":\"fast\",\"id\":5,\"pad\":\"";
    fit += std::string(8191 - fit.size() - 2, 'x') + "\"}";
    ASSERT_EQ(fit.size(), 8191u);
    EXPECT_EQ(request(port_, fit + "\r\n"), "{\"id\":5,\"ok\":true,\"who\":\"fast\"}\n");
    EXPECT_EQ(s_fast_runs.load(), runs + 1);
    const std::string too_long = "{\"id\":6,\"ok\":false,\"error\":\"request line too long\"}\n";
    std::string over = "{\"cmd\":\"fast\",\"id\":6,\"pad\":\"";
    over += std::string(8192 - over.size() - 2, 'x') + "\"}";
    EXPECT_EQ(request(port_, over + "\n"), too_long);
    // A line that fills the buffer without a newline, with more behind it.
    EXPECT_EQ(request(port_, over + std::string(20000, 'y')), too_long);
    EXPECT_EQ(s_fast_runs.load(), runs + 1) << "a cut line ran";
}

TEST_F(DebugServer, APollReachedFromInsideACommandReturnsAtOnce) {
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
    debug_server_execute_for_test("{\"cmd\":\"reenter\",\"id\":4}");
    size_t len = 0;
    EXPECT_STREQ(debug_server_last_reply(&len), "{\"id\":4,\"ok\":true}\n");
    EXPECT_EQ(nested, 1);
}

TEST(DebugServerStatus, NoPortMeansNoServerAndPollsReturnAtOnce) {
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
            EXPECT_GT(len, c.bytes);
        } else {
            EXPECT_TRUE(reply == "{\"id\":3,\"ok\":false,\"error\":\"reply too large\"}\n")
                << c.bytes << " gave " << len << " bytes";
        }
    }
    debug_server_set_reply_limit_for_test(0);
    debug_server_set_test_commands(nullptr);
}

TEST(DebugServerReply, AValueLongerThanItsFieldIsRefused) {
    static const PsxDebugCommand cmds[] = {{"field",
                                            [](int id, const char* line) {
                                                char v[8];
                                                json_get_str(line, "v", v, sizeof v);
                                                debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"v\":\"%s\"}", id, v);
                                            }},
                                           {nullptr, nullptr}};
    debug_server_set_test_commands(cmds);
    struct Case {
        const char* line;
        const char* reply;
    } cases[] = {
        {"{\"cmd\":\"field\",\"id\":1,\"v\":\"1234567\"}", "{\"id\":1,\"ok\":true,\"v\":\"1234567\"}\n"},
        {"{\"cmd\":\"field\",\"id\":2,\"v\":\"12345678\"}", "{\"id\":2,\"ok\":false,\"error\":\"value too long\"}\n"},
        {"{\"cmd\":\"field\",\"id\":3,\"v\":abcdefgh}", "{\"id\":3,\"ok\":false,\"error\":\"value too long\"}\n"},
        {"{\"cmd\":\"field\",\"id\":4,\"v\":255}", "{\"id\":4,\"ok\":true,\"v\":\"0xFF\"}\n"},
        // Digits that fit but whose hexadecimal form does not.
        {"{\"cmd\":\"field\",\"id\":5,\"v\":99999999}", "{\"id\":5,\"ok\":false,\"error\":\"value too long\"}\n"},
        // A command name is not a value: too long a name is simply unknown.
        {"{\"cmd\":\"fieldfieldfieldfieldfieldfieldfieldfieldfieldfieldfieldfieldfieldfield\",\"id\":6}",
         "{\"id\":6,\"ok\":false,\"error\":\"unknown command\"}\n"},
    };
    for (const Case& c : cases) {
        debug_server_execute_for_test(c.line);
        size_t len = 0;
        EXPECT_STREQ(debug_server_last_reply(&len), c.reply) << c.line;
    }
    // The next request starts clean.
    debug_server_execute_for_test(cases[0].line);
    size_t len = 0;
    EXPECT_STREQ(debug_server_last_reply(&len), cases[0].reply);
    debug_server_set_test_commands(nullptr);
}

TEST(DebugServerReply, RepliesOutsideARequestAreDropped) {
    debug_server_execute_for_test("{\"cmd\":\"nothing_here\",\"id\":1}");
    debug_server_send_line("stray");
    size_t len = 0;
    EXPECT_STREQ(debug_server_last_reply(&len), "{\"id\":1,\"ok\":false,\"error\":\"unknown command\"}\n");
}

}  // namespace
