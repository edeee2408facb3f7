// The stack profile until frame telemetry, which samples it, is built: no
// samples.
#include "frontend/frontend_services.h"

extern "C" {
uint32_t g_stack_frame_now = 0;
uint32_t g_stack_used_now_kb = 0;
uint32_t g_stack_used_max_kb = 0;
StackProfSample g_stack_prof[PSX_STACK_PROF_SAMPLES] = {};
uint32_t g_stack_prof_seq = 0;
}
