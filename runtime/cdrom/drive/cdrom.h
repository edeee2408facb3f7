// CD-ROM drive: the four guest ports, the command set, sector timing and
// delivery, CD audio and XA-ADPCM streaming.
#pragma once
#include <cstdint>

extern "C" {

// Machine bring-up: power-on reset, then mounts the image when the path is
// non-null (a null path keeps the disc in the tray).
void cdrom_init(const char* image_path);
// Registers, streams, rings, counters and the drive's speed back to power-on.
// The mounted disc, the GetID bytes and the audio sink stay.
void cdrom_power_on_reset(void);
uint32_t cdrom_read(uint32_t address);
// `reads` more reads in a row of the status (0x1F801800) or flag (0x1F801803)
// port, each as cdrom_read makes it (their answers are the same).
void cdrom_reads_repeated(uint32_t address, uint32_t reads);
void cdrom_write(uint32_t address, uint32_t value);
// cdrom_write of the index port.
void cdrom_write_index(uint32_t value);

// Device catch-up.
void cdrom_advance(uint32_t cycles);
void cdrom_tick(void);
uint32_t cdrom_cycles_to_irq(uint32_t i_mask);
// 1 while the status and interrupt-flag ports answer what they would after
// any catch-up short of the drive's next event: no lid timer, no sector or
// audio step outside the event distances.
int cdrom_reads_untimed(void);

// DMA channel 3.
int cdrom_dma_ready(void);
uint32_t cdrom_dma_read(void);
uint32_t cdrom_dma_sector_word_count(void);

// Speed.
extern int32_t g_disc_speed_divisor;  // 1 normal, 2, 4, or 0 = fast-read
extern int32_t g_game_divisor;
// The game proper started (after the BIOS boot): the drive leaves its boot speed.
void cdrom_notify_game_started(void);  // the game's divisor replaces the boot speed
void cdrom_set_speed(int32_t divisor);
void cdrom_set_game_speed(int32_t divisor);
extern int32_t g_instant_max_per_frame;
void cdrom_set_instant_rate(int32_t rate);
int32_t cdrom_get_instant_rate(void);

// The discs of the game, in disc order (at most 8), and the disc swap: the
// shell opens, the image changes, the shell closes two seconds later.
void cdrom_disc_roster_set(const char* const* paths, int32_t count, int32_t selected);
int32_t cdrom_disc_roster_count(void);
const char* cdrom_disc_roster_path(int32_t index);  // 1-based; null outside the roster
int32_t cdrom_disc_selected(void);                  // 0 = none
int cdrom_disc_select(int32_t index);
int32_t cdrom_mounted_sector_count(void);
int32_t cdrom_mounted_track_count(void);

// Warm routes: after a Setloc to `arm_lba`, Setlocs to `entries` in order read
// at `rate` sectors per frame.
void cdrom_register_warm_route(int32_t arm_lba, const uint32_t* entries, int32_t count, int32_t rate);
void cdrom_warm_route_set_enabled(int enabled);
void cdrom_warm_route_stats_json(char* buffer, int32_t size);

// Opens and closes the shell on the mounted disc (the disc tray's reinsert).
void debug_force_cd_reinsert(void);
// Opens the shell as a user would who never closes it: no close follows.
void cdrom_hold_lid_open(void);
// A failed drive for boot tests: it takes commands and never answers them.
// Host state: power-on and state loads keep it.
void cdrom_set_unresponsive(int on);

// Queries.
int cdrom_has_disc(void);
int cdrom_load_in_progress(void);
int cdrom_data_read_active(void);
int cdrom_fmv_stream_pending(void);
uint64_t cdrom_get_dataready_fires(void);
int cdrom_xa_stream_active(void);
int32_t cdrom_get_setloc_lba(void);
int32_t cdrom_get_delivered_lba(void);

// The CD-ROM machine-state section. The writer always writes the full form;
// the reader also takes the two older, shorter forms. A payload that fails a
// check is refused (0) with the drive untouched.
uint32_t cdrom_snapshot_bytes(void);
int cdrom_snapshot_write(uint8_t* out);
int cdrom_snapshot_validate(const uint8_t* data, uint32_t size);
int cdrom_snapshot_read(const uint8_t* data, uint32_t size);
// Rebuilds the next-sector deadline from now and forgets the shell's state.
void cdrom_resync_deadlines_after_restore(void);

// Where decoded CD audio and XA frames go (the SPU's CD ring by default);
// tests capture them here. Null restores the default.
typedef void (*CdromAudioSink)(const int16_t* frames, int n);
void cdrom_set_audio_sink(CdromAudioSink sink);

// The four identification bytes that end the GetID reply.
void cdrom_set_id_bytes(const uint8_t id[4]);

// Diagnostics.
struct CdromTraceRecord {
    uint64_t seq;
    int32_t value;
    int32_t value2;
    int32_t func_addr;
    int32_t store_pc;
    int32_t frame;
    int32_t i_stat;
    uint8_t kind;
    uint8_t flag;
    uint8_t index_reg, stat_reg, irq_enable, irq_flag, param_count, response_read, response_count, data_fifo_has_data;
    uint8_t request_reg, mode_reg, pending_cmd, pending_active, reading, read_cmd;
    int32_t fifo_pos;
    int32_t fifo_size;
    int32_t cycles_to_pending;
    int32_t read_delay;
};
struct CdromCommandRecord {
    uint64_t seq;
    uint64_t cycle;
    int32_t frame;
    int32_t func_addr;
    int32_t store_pc;
    int32_t i_stat;
    uint8_t kind;
    uint8_t command;
    uint8_t param_count;
    uint8_t params[16];
    uint8_t stat_reg, request_reg, irq_enable, irq_flag, mode_reg;
    uint8_t seek_min, seek_sec, seek_sect;
    uint8_t read_min, read_sec, read_sect;
    uint8_t read_cmd, reading, pending_cmd, pending_active, queued_cmd, queued_valid;
    uint8_t response_count;
    uint8_t response[16];
};
struct CdromTimingRecord {
    uint64_t seq;
    uint64_t scheduled;
    uint64_t actual;
    uint64_t arm_cycle;
    uint64_t exposure_cycle;
    int32_t frame;
    int32_t lba;
    uint8_t flags;
    uint8_t zero[7];
};
struct CdromBurstRecord {
    int32_t first_frame;
    int32_t last_frame;
    int64_t first_tick;
    int64_t last_tick;
    int32_t sectors;
    int32_t rate;
    int32_t divisor;
    uint8_t zero[4];
};
struct CdromSectorHistoryRecord {
    uint64_t seq;
    int32_t lba;
    int32_t length;
    int32_t frame;
    uint8_t mode_reg;
    uint8_t have_raw;
    uint8_t header_mode;
    uint8_t subheader[4];
    uint8_t delivered;
    uint8_t xa_decoded;
    uint8_t xa_filtered;
    uint16_t excerpt_len;
    uint8_t excerpt[128];
};
struct CdromDebugSnapshot {
    uint8_t index_reg, stat_reg, request_reg, irq_enable, irq_flag, mode_reg;
    int32_t param_count, response_read, response_count;
    uint8_t queued_cmd;
    int32_t queued_valid;
    int32_t reading;
    uint8_t read_cmd;
    int32_t read_min, read_sec, read_sect;
    uint8_t filter_file, filter_channel;
    int32_t read_delay;
    int64_t cycles_to_present;
    int64_t cycles_to_pending;
    int32_t speed_divisor;
    uint64_t int1_pended, int1_lost, ring_starved, ring_dropped, consumer_waits, consumer_wait_cycles;
    uint8_t pending_dataready;
    uint32_t i_stat;
    int32_t last_lba, last_size, last_frame;
    uint8_t last_mode, last_have_raw;
    int32_t fifo_size, fifo_position;
    uint8_t fifo_held;  // a read sector waits while its INT1 is held back
    // For the debug server's state reply.
    uint64_t trace_total;
    uint8_t seek_min, seek_sec, seek_sect, pending_cmd;
    uint32_t disc_present;  // an image is open and the lid is closed
    int32_t sector_available;
    uint8_t muted;
    int32_t pending_active, pending_phase;
    uint64_t read_hold_cycles, read_hold_events;  // no read is ever held: 0
};
uint64_t cdrom_debug_get_trace(const CdromTraceRecord** ring);
// The trace ring and the command history record only while on (a reader
// can read them; off at start).
void cdrom_diag_record(int on);
int cdrom_diag_recording(void);
uint64_t cdrom_debug_get_command_history(const CdromCommandRecord** ring);
uint64_t cdrom_debug_get_sector_history(const CdromSectorHistoryRecord** ring);
void cdrom_debug_clear_trace(void);
void cdrom_debug_clear_command_history(void);
void cdrom_debug_clear_sector_history(void);
void cdrom_debug_snapshot(CdromDebugSnapshot* out);
// 1 with the record copied while the ring still holds `seq`, else 0.
int cdrom_timing_record(uint64_t seq, CdromTimingRecord* out);
uint64_t cdrom_timing_total(void);
// Starts the statistics window: records, stream starts and probes from now.
void cdrom_timing_reset(void);
// One JSON object body (no braces) of the window's timing statistics.
void cdrom_timing_stats_json(char* buffer, int32_t size);
uint32_t cdrom_get_burst_total(void);
// Up to min(max, 128) bursts, newest first; returns the count copied.
uint32_t cdrom_get_bursts(CdromBurstRecord* out, uint32_t max);
struct CdromLastSectorInfo {
    int32_t fifo_has_data, fifo_position, fifo_size;
    int32_t last_lba, last_size, last_frame;
    uint8_t last_mode, have_raw;
    uint8_t zero[2];
};
// Copies up to `length` bytes of the last sector from `offset`; returns the count.
uint32_t cdrom_debug_copy_last_sector(uint32_t offset, uint32_t length, uint8_t* out, CdromLastSectorInfo* info);

// Resident reads (the mod runtime): 1 when the drive took the read, 0 when it
// is not in the exact state these need (the normal read path then serves).
int cdrom_resident_feed_sector(uint32_t lba, const uint8_t* user2048);
int cdrom_resident_complete_read(uint32_t first_lba, uint32_t count, const uint8_t* last_user2048,
                                 int (*commit)(void* arg), void* arg);

// After a state load: 180 vblanks in which no drive wait exceeds 4096 cycles.
void cdrom_accelerate_after_savestate(void);
void cdrom_apply_savestate_delay_caps(int log);
void cdrom_savestate_boost_vblank(void);
int cdrom_savestate_cd_wait_active(void);
int cdrom_savestate_boost_vblanks_remaining(void);

}  // extern "C"

namespace PS1 {
class ISOReader;
}
// The drive's mounted reader (null without a disc), for services that read the
// disc's own files on the emulation thread.
PS1::ISOReader* cdrom_mounted_reader();

enum : uint32_t {
    CDROM_RING_CAPACITY = 65536,
    CDROM_COMMAND_HISTORY_CAPACITY = 8192,
    CDROM_SECTOR_HISTORY_CAPACITY = 8192,
    CDROM_TIMING_CAPACITY = 4096,
    CDROM_BURST_CAPACITY = 128,
};
