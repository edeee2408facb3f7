// The host input override as the pad side reads it. Each call of a getter
// stands for one frame of the pad: held words and routes count down here.
#pragma once
#include <cstdint>

extern "C" {
// Port-1 pad word (the route's step while one plays), or -1.
int32_t debug_server_get_input_override(void);
// Port-2 pad word, or -1.
int32_t debug_server_get_input_override_port2(void);
// 1 with the four stick bytes when the stick override applies, else 0.
int debug_server_get_axis_override(uint8_t out[4]);
// 1 with the host layer (each output may be null) when it applies, else 0.
int debug_server_get_host_pad(uint16_t* buttons, uint8_t axes[4], uint8_t* lt, uint8_t* rt);
// -1 automatic, else the pad type code.
int32_t debug_server_get_pad_type_override(void);
// -1 automatic (also for a port index above 1), 0 disconnected, 1 connected.
int32_t debug_server_get_pad_connected_override(int port);
}
