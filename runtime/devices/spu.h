// SPU: services reached by the execution core.
#pragma once
#include <cstdint>

extern "C" {
uint32_t spu_ctrl_read(void);  // SPUCNT as stored
}
