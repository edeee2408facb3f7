// UDP port probes against sockets the test holds, and the endpoint texts. A
// binary of its own: its cases hold and probe the same ports, so they must not
// run side by side in shards.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "launcher/services/net/udp_ports.h"

namespace {

int open_fd_count() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (readdir(d)) ++n;
    closedir(d);
    return n;
}

// A UDP socket bound to 0.0.0.0:port for the life of the object.
struct HeldPort {
    int fd = -1;
    explicit HeldPort(int port) {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(uint16_t(port));
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~HeldPort() {
        if (fd >= 0) close(fd);
    }
};

class UdpPorts : public testing::Test {
protected:
    void SetUp() override { launcher_udp_reset_probe_count_for_test(); }
};

TEST_F(UdpPorts, PortsOutsideTheRangeAreAnsweredWithoutASocket) {
    const int fds = open_fd_count();
    for (int port : {0, -1, 65536, 70000}) EXPECT_EQ(launcher_udp_port_available(port), 0) << port;
    EXPECT_EQ(launcher_udp_probe_count_for_test(), 0);
    EXPECT_EQ(open_fd_count(), fds);
}

TEST_F(UdpPorts, AHeldPortIsTakenAndEveryProbeClosesItsSocket) {
    HeldPort held(0);  // let the system choose a free port, then read it back
    ASSERT_GE(held.fd, 0);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(held.fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const int port = ntohs(a.sin_port);
    const int fds = open_fd_count();
    EXPECT_EQ(launcher_udp_port_available(port), 0);
    EXPECT_EQ(launcher_udp_probe_count_for_test(), 1);
    EXPECT_EQ(open_fd_count(), fds);
    // The probe holds nothing: once the test lets go, the port is free.
    close(held.fd);
    held.fd = -1;
    EXPECT_EQ(launcher_udp_port_available(port), 1);
    EXPECT_EQ(open_fd_count(), fds - 1);
}

TEST_F(UdpPorts, ASearchNeverGoesPast65535) {
    // Hold all six so the search has to try each of them.
    HeldPort held[] = {HeldPort(65530), HeldPort(65531), HeldPort(65532),
                       HeldPort(65533), HeldPort(65534), HeldPort(65535)};
    for (const HeldPort& h : held)
        if (h.fd < 0) GTEST_SKIP() << "a port of 65530..65535 is in use outside the test";
    EXPECT_EQ(launcher_udp_find_free_port(65530, 32), -1);
    EXPECT_EQ(launcher_udp_probe_count_for_test(), 6);
}

TEST_F(UdpPorts, SearchDefaultsForStartAndCount) {
    HeldPort held(7777);
    if (held.fd < 0) GTEST_SKIP() << "7777 is in use outside the test";
    // Out-of-range starts mean 7777; counts of 0 or less mean 32. With 7777
    // held, each finds a port of 7778..7808.
    for (int start : {0, -3, 65536}) {
        launcher_udp_reset_probe_count_for_test();
        const int port = launcher_udp_find_free_port(start, 1);
        EXPECT_EQ(port, -1) << start;  // only 7777 was tried
        EXPECT_EQ(launcher_udp_probe_count_for_test(), 1);
    }
    for (int count : {0, -1}) {
        const int port = launcher_udp_find_free_port(7777, count);
        EXPECT_GE(port, 7778) << count;
        EXPECT_LE(port, 7808) << count;
    }
}

TEST_F(UdpPorts, TheGuestBindsToTheFirstFreePortFrom7778) {
    HeldPort a(7778), b(7779);
    if (a.fd < 0 || b.fd < 0) GTEST_SKIP() << "7778 or 7779 is in use outside the test";
    if (HeldPort(7780).fd < 0) GTEST_SKIP() << "7780 is in use outside the test";
    char text[32];
    ASSERT_EQ(launcher_udp_prepare_guest_bind(text, sizeof text), 0);
    EXPECT_STREQ(text, "0.0.0.0:7780");
    // Refusals come before any probe.
    launcher_udp_reset_probe_count_for_test();
    EXPECT_EQ(launcher_udp_prepare_guest_bind(nullptr, 32), -1);
    EXPECT_EQ(launcher_udp_prepare_guest_bind(text, 15), -1);
    EXPECT_EQ(launcher_udp_probe_count_for_test(), 0);
}

TEST(Endpoints, PortOfAText) {
    struct Case {
        const char* text;
        int port;
    } cases[] = {
        {nullptr, 7777},      {"", 7777},           {"host", 7777},        {"host:", 7777},
        {"host:0", 7777},     {"host:70000", 7777}, {"host:7000", 7000},   {"host:7000abc", 7000},
        {"host:abc", 7777},   {"a:1:2345", 2345},   {"[::1]:9000", 9000},  {"host:65535", 65535},
        {"host:65536", 7777}, {"h:99999999999999999999", 7777},            {":1", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher_endpoint_port(c.text), c.port) << (c.text ? c.text : "(null)");
}

TEST(Endpoints, SettingThePort) {
    struct Case {
        const char* before;
        int port;
        size_t size;
        int result;
        const char* after;
    } cases[] = {
        {"example.org:7777", 7001, 64, 0, "example.org:7001"},
        {"example.org", 7001, 64, 0, "example.org:7001"},      // no ':': the whole text is the host
        {":7777", 8000, 64, 0, "0.0.0.0:8000"},                 // empty host
        {"", 8000, 64, 0, "0.0.0.0:8000"},
        {"[fe80::1]:7777", 9000, 64, 0, "[fe80::1]:9000"},      // everything before the last ':'
        {"fe80::1", 9000, 64, 0, "fe80::9000"},
        {"host:1", 65535, 11, 0, "host:65535"},                 // exactly fits
        {"host:1", 65535, 10, -1, "host:6553"},                 // cut at size - 1
        {"host:1", 0, 64, -1, "host:1"},                        // refused, unchanged
        {"host:1", 65536, 64, -1, "host:1"},
        {"host:1", 80, 3, -1, "host:1"},
    };
    for (const Case& c : cases) {
        char text[64] = {};
        std::strncpy(text, c.before, sizeof text - 1);
        EXPECT_EQ(launcher_endpoint_set_port(text, c.size, c.port), c.result) << c.before;
        EXPECT_STREQ(text, c.after) << c.before;
    }
    EXPECT_EQ(launcher_endpoint_set_port(nullptr, 64, 80), -1);
    // A host longer than 63 characters is cut to 63.
    char text[128];
    std::snprintf(text, sizeof text, "%s:1", std::string(80, 'h').c_str());
    EXPECT_EQ(launcher_endpoint_set_port(text, sizeof text, 2), 0);
    EXPECT_EQ(std::string(text), std::string(63, 'h') + ":2");
}

}  // namespace
