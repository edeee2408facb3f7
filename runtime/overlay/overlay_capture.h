// Overlay capture store: the executed-code evidence of RAM written out as
// capture files for the background overlay compiler, with a content-addressed
// history, optional durable copies and an append-only log.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum : uint32_t {
    CAPTURE_PATH_MAX = 768,  // a path of this many bytes or more is refused
    CAPTURE_DMA_RECORDS_MAX = 4096,
    CAPTURE_DURABLE_DIR_MAX = 600,
    CAPTURE_GAME_ID_MAX = 64,
};

// A frozen copy of the evidence, read by the writer threads only.
struct CaptureSnapshot {
    uint8_t* ram;
    uint32_t ram_size;
    uint32_t floor;  // the overlay region floor when the copy was taken
    uint32_t* dispatch_pc;
    uint32_t* dispatch_seg[3];
    uint32_t* exec_pc;
    uint32_t* pages;  // executed-page list, one bit per 4 KiB page
    uint32_t page_words;
    uint64_t hash;
    uint64_t sequence;
    uint64_t retry_frame;
    uint32_t attempts;
};

// What one capture file is made of; the bitmaps have one bit per RAM word.
struct CaptureImage {
    const uint8_t* ram;
    uint32_t ram_size;
    uint32_t floor;
    const uint32_t* dispatch_pc;
    const uint32_t* const* dispatch_seg;  // kuseg, kseg0, kseg1
    const uint32_t* exec_pc;
    const uint32_t* pages;
};

// The capture file's text (version 3).
std::string capture_json_text(const CaptureImage& image);
// Standard Base64 with padding.
std::string capture_base64(const uint8_t* bytes, size_t length);
// The file text with every blank outside strings removed.
std::string capture_json_compact(const std::string& text);
uint64_t capture_fnv1a64(const void* bytes, size_t length);

extern "C" {
int overlay_capture_set_path(const char* path);
void overlay_capture_init(const char* dir);
void overlay_capture_set_out_dir(const char* dir);
void overlay_capture_set_enabled(int on);
void overlay_capture_configure_history(int enabled, const char* durable_dir, const char* game_id);
void overlay_capture_on_dma(uint32_t address, uint32_t length, const uint8_t* data);
void overlay_capture_before_dma(uint32_t address, uint32_t length);
uint64_t overlay_capture_write_json(void);
uint64_t overlay_capture_write_current(const char* reason, uint32_t start, uint32_t end, int extend);
uint32_t overlay_capture_count(void);
uint32_t overlay_capture_get_region_crc(uint32_t address, uint32_t size);
void overlay_capture_wait_pending(void);
// The captures' share of an orderly exit, in this order: the periodic writer
// joined, the preserves and a retry still held written, then the final
// capture. Every program's shutdown calls it; nothing happens while inactive.
void overlay_capture_finish_at_exit(void);

// 1 once a DMA arrived after the game started.
int overlay_capture_active(void);
const char* overlay_capture_path(void);
const char* overlay_capture_addendum_path(void);
const char* overlay_capture_session_id(void);
const char* overlay_capture_game_id(void);
// The durable history folder; "" when none is configured.
const char* overlay_capture_durable_dir(void);

// Snapshots for the background writers (null when memory runs out); the
// executed-page list covers [start, end), one page wider on each side when
// `extend` is set.
CaptureSnapshot* capture_snapshot_create(uint32_t start, uint32_t end, int extend);
void capture_snapshot_free(CaptureSnapshot* snapshot);
// Writes and commits a snapshot; the content hash, or 0 on failure.
uint64_t capture_snapshot_commit(const CaptureSnapshot* snapshot, const char* reason);
// The executed-page list of [start, end) from an executed-PC bitmap.
void capture_executed_pages(uint32_t* pages, uint32_t page_words, const uint32_t* exec_pc, uint32_t ram_size,
                            uint32_t start, uint32_t end, int extend);
// Clears the evidence of [start, end) (whole pages) in the live bitmaps.
void capture_clear_evidence(uint32_t start, uint32_t end);
// Hands a snapshot to the preserve writer; 0 when it cannot take it (the
// snapshot is then still the caller's).
int capture_preserve_enqueue(CaptureSnapshot* snapshot);

// Test-only: forget every record, setting and file name, and stop the writer.
void overlay_capture_reset_for_test(void);
// Test-only: how many nodes the preserve writer still holds.
uint32_t overlay_capture_preserve_queued(void);
// Test-only: the preserve writer is treated as unable to run.
void overlay_capture_set_writer_blocked_for_test(int blocked);
}
