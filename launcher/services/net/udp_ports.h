// Local UDP port probes for netplay, and the host:port endpoint texts the
// netplay dialogs edit. The default netplay port is 7777; a guest binds to the
// first free port of 7778..7809.
#pragma once
#include <cstddef>

extern "C" {
// 1 when a UDP socket binds to the port on 0.0.0.0, else 0. Nothing is sent,
// and a port outside 1..65535 is answered without a socket. A free port is not
// reserved: another program may take it before the netplay client binds it.
int launcher_udp_port_available(int port);
// The first available port of start, start + 1, ..., at most `count` of them
// and never past 65535; -1 when none is free. start outside 1..65535: 7777;
// count of 0 or less: 32.
int launcher_udp_find_free_port(int start, int count);
// Writes "0.0.0.0:<port>" with the first free port of 7778..7809. 0, or -1
// for a null text, a size below 16 or no free port.
int launcher_udp_prepare_guest_bind(char* text, size_t size);
// The number after the last ':' (its leading digits) when it lies in
// 1..65535, else 7777.
int launcher_endpoint_port(const char* text);
// Rewrites the text as host ":" port, the host being what stands before the
// last ':' (the whole text without one), cut to 63 characters, and "0.0.0.0"
// when empty. 0, or -1 for a null text, a size below 4, a port outside
// 1..65535, or a result that does not fit (it is then cut at size - 1).
int launcher_endpoint_set_port(char* text, size_t size, int port);

// Tests: sockets the probes have created since the last reset.
int launcher_udp_probe_count_for_test(void);
void launcher_udp_reset_probe_count_for_test(void);
}
