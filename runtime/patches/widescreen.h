// Widescreen layer: the services the DMA controller's linked-list walk calls.
#pragma once
#include <cstdint>

extern "C" {
// Linked-list bracket and ordering-table rank.
void gpu_ws_begin_linked_list(void);
void gpu_ws_end_linked_list(void);
void gpu_ws_restore_linked_list_rank(int32_t rank);
void gpu_set_gp0_linked_list_node(uint32_t address, uint32_t words);
// UI pre-pass over a list ahead of the DMA, and its validation during the walk.
int gpu_ws_prepass_linked_list(uint32_t address);
void gpu_ws_validate_linked_list_header(uint32_t address, uint32_t header);
void gpu_ws_validate_linked_list_node(uint32_t address, uint32_t words);
}
