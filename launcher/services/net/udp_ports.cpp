// UDP probes over POSIX sockets: create, bind, close; no start-up call.
#include "launcher/services/net/udp_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {
// Tests a UDP port by binding a socket to it and closing it again, and edits the port part of
// endpoint texts. The search calls the probe for one port after another, and the guest bind text
// is built from what the search finds. The text functions open no socket. The only shared state is
// the probe counter, a plain int without a lock.
constexpr int k_default_port = 7777;
constexpr int k_guest_first_port = 7778;
constexpr int k_guest_port_count = 32;
constexpr int k_default_search = 32;
constexpr size_t k_host_max = 63;

int s_probes = 0;

bool port_in_range(long port) { return port >= 1 && port <= 65535; }
}  // namespace

extern "C" int launcher_udp_probe_count_for_test(void) { return s_probes; }
extern "C" void launcher_udp_reset_probe_count_for_test(void) { s_probes = 0; }

extern "C" int launcher_udp_port_available(int port) {
    if (!port_in_range(port)) return 0;
    ++s_probes;
    // SOCK_CLOEXEC keeps a program started meanwhile from inheriting the socket and holding the
    // port.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    // The range check above makes the cast to 16 bits lossless.
    addr.sin_port = htons(uint16_t(port));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound ? 1 : 0;
}

extern "C" int launcher_udp_find_free_port(int start, int count) {
    if (!port_in_range(start)) start = k_default_port;
    if (count <= 0) count = k_default_search;
    // The search ends at 65535 whatever the count: from 65530 with a count of 32 it tries six
    // ports.
    for (long port = start; port < long(start) + count && port <= 65535; ++port)
        if (launcher_udp_port_available(int(port))) return int(port);
    return -1;
}

extern "C" int launcher_udp_prepare_guest_bind(char* text, size_t size) {
    if (!text || size < 16) return -1;
    const int port = launcher_udp_find_free_port(k_guest_first_port, k_guest_port_count);
    if (port < 0) return -1;
    const int n = std::snprintf(text, size, "0.0.0.0:%d", port);
    return n > 0 && size_t(n) < size ? 0 : -1;
}

extern "C" int launcher_endpoint_port(const char* text) {
    if (!text || !*text) return k_default_port;
    const char* colon = std::strrchr(text, ':');
    if (!colon || !colon[1]) return k_default_port;
    long value = 0;
    for (const char* p = colon + 1; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > 65535) return k_default_port;  // stops before it can overflow
    }
    // A colon followed by no digit leaves 0, which gives the default; "host:80x" gives 80.
    return port_in_range(value) ? int(value) : k_default_port;
}

extern "C" int launcher_endpoint_set_port(char* text, size_t size, int port) {
    if (!text || size < 4 || !port_in_range(port)) return -1;
    // The text is read only within its buffer, terminated or not.
    const size_t length = ::strnlen(text, size);
    size_t host_length = length;
    for (size_t i = length; i > 0; --i)
        if (text[i - 1] == ':') {
            host_length = i - 1;
            break;
        }
    if (host_length > k_host_max) host_length = k_host_max;
    // The host is copied out first because snprintf writes into the same text, and its source and
    // destination must not overlap.
    char host[k_host_max + 1];
    std::memcpy(host, text, host_length);
    host[host_length] = '\0';
    const int n = std::snprintf(text, size, "%s:%d", host_length ? host : "0.0.0.0", port);
    return n > 0 && size_t(n) < size ? 0 : -1;
}
