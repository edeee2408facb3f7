// Frame-generation capture on the render thread: each guest frame's records
// go into one of four frame slots, with one raw record per triangle; closing a
// slot builds its primitive list. Everything here belongs to the render thread.
#pragma once
#include <cstdint>

struct RtRecordHeader;

constexpr uint32_t k_fg_fnv_basis = 0x811c9dc5u;
constexpr int k_fg_slots = 4;
constexpr int k_fg_state_words = 27;
constexpr int k_fg_buffers = 4;
constexpr uint32_t k_fg_source_payload = 84;

struct FgPrim {
    int32_t cmd_index;
    uint32_t content_hash;
    uint32_t view_key;
    float area[4];  // relative to the display origin
    uint32_t source_key[3];
    float x[3], y[3];  // relative to the display origin
    float view_pos[9];
    float proj_dist[3];
    float depth[3];
};

struct FgPrimList {
    FgPrim* items;
    uint32_t count;
    uint32_t capacity;
};

struct FgFrameSlot {
    uint8_t* cmds;
    uint64_t cmd_bytes;
    uint64_t cmd_cap;
    uint32_t* cmd_offsets;
    uint32_t cmd_count;
    uint32_t cmd_offsets_cap;
    FgPrimList prims;
    int32_t* remap;
    int32_t remap_cap;
    int32_t state[k_fg_state_words];
    int32_t valid;
    int32_t wide_present;
    int32_t display[4];
    int32_t wide_width;
    int32_t wide_offset;
    int32_t out_scale;
    int32_t smooth, force_4_3;
};

struct FgRawPrim {
    int32_t cmd_index;
    uint32_t identity;
    uint32_t source_key[3];
    float x[3], y[3];
    float view_pos[9];
    float proj_dist[3];
    float depth[3];
    int32_t area[4];
};

// A captured record: opcode, tag, payload bytes, then the payload padded to 4.
struct FgCapturedHeader {
    uint16_t opcode;
    uint16_t tag;
    uint32_t payload;
};

// The renderer's 27 drawing-state words, in the slot's order.
void fg_state_snapshot(int32_t* state);

uint32_t fg_hash(uint32_t seed, const uint32_t* words, int count);
int fg_prims_add(FgPrimList* list, const FgPrim* prim);
void fg_prims_reset(FgPrimList* list);
void fg_prims_free(FgPrimList* list);

// The executor's capture step for one record (not the frame mark).
void fg_capture_record(const RtRecordHeader* header, const uint8_t* payload);
// A pending generation ends early: counted as flushed when frames were left,
// and the held real frame is shown.
void fg_flush_pending(void);
// Closes the current slot and starts the next one.
void fg_rotate(void);
// The display-buffer table takes a presented rectangle: an equal entry stays,
// one at the same position takes the size, else it is appended (the oldest of
// four pushed out, and the current buffer forgotten).
void fg_note_display(const int32_t* rect);
// The capture's share of a present record (31 VRAM, 32 wide) while frame
// generation is on: the repair after a break, the display-buffer table, the
// duplicate and flip statistics, and closing the frame that drew into the
// buffer now shown. 1: a flip (planning may go on), 0: a duplicate (the normal
// present follows), -1: a duplicate while a plan is pending (the record ends).
int fg_capture_present(uint16_t opcode, const uint8_t* payload);

// Every slot invalid, the current one restarted: what switching on, off or
// changing the method does.
void fg_capture_reset(void);
// A capture break: every slot but the current one invalid, the frame partial.
void fg_capture_break(void);

// Allocation seam for the out-of-memory paths (null: realloc).
void fg_set_realloc_for_test(void* (*fn)(void*, uint64_t));
// Frees the storage and returns everything to power-on.
void fg_capture_power_on_reset(void);
