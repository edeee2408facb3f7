// Widescreen layer until it is built: no pre-pass, no rank kept.
#include "runtime/patches/widescreen.h"

extern "C" {
void gpu_ws_begin_linked_list(void) {}
void gpu_ws_end_linked_list(void) {}
void gpu_ws_restore_linked_list_rank(int32_t) {}
void gpu_set_gp0_linked_list_node(uint32_t, uint32_t) {}
int gpu_ws_prepass_linked_list(uint32_t) { return 0; }
void gpu_ws_validate_linked_list_header(uint32_t, uint32_t) {}
void gpu_ws_validate_linked_list_node(uint32_t, uint32_t) {}
}
