// State shared by the CD-ROM controller's files. One drive per process; only
// the emulation thread touches it.
#pragma once
#include <cstdint>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/image/iso_iface.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/state/netplay.h"

namespace Kelvane {

constexpr uint32_t k_single_speed_sector = 451584;
constexpr uint32_t k_double_speed_sector = 225792;
constexpr uint32_t k_frame_cycles = 564480;
constexpr uint32_t k_present_delay = 5000;
constexpr uint32_t k_min_delay = 500;
constexpr uint32_t k_lid_open_cycles = 67737600;  // the shell stays open two seconds

struct CdromRingSlot {
    uint8_t data[2340];
    int32_t size;
    int32_t loaded;
};

// The drive's machine state: registers, FIFOs, positions, CD audio and XA
// streams, the sector ring and the data FIFO. `= {}` is power-on, apart from
// the status byte, which depends on the disc.
struct CdromState {
    uint8_t index_reg;
    uint8_t stat_reg;
    uint8_t request_reg;
    uint8_t irq_enable = 0x1F;
    uint8_t irq_flag;
    uint8_t mode_reg;
    uint8_t param_fifo[16];
    int32_t param_count;
    uint8_t response_fifo[16];
    int32_t response_read;
    int32_t response_count;
    struct {
        uint8_t command;
        int32_t active;
        int32_t companion;
        uint64_t due;
    } pending;
    struct {
        uint8_t command;
        uint8_t params[16];
        int32_t count;
        int32_t valid;
    } queued_cmd;
    uint64_t irq_present_due;
    int32_t intc_request_latched;
    int32_t irq_generation;
    uint64_t intc_latched_generation;
    uint8_t seek_min, seek_sec, seek_sect;
    int32_t setloc_lba = -1;
    int32_t setloc_pending;
    int32_t setloc_seek_far;
    int32_t read_min, read_sec, read_sect;
    int32_t reading;
    uint8_t read_cmd;
    uint8_t filter_file, filter_channel;
    uint8_t cd_muted;
    uint8_t cd_pending_vol[4] = {0x80, 0, 0, 0x80};
    uint8_t cd_decode_vol[4] = {0x80, 0, 0, 0x80};
    int32_t cdda_playing, cdda_track, cdda_lba, cdda_delay, cdda_data_end_pending;
    uint64_t cdda_sectors_played;
    int32_t xa_stream_active;
    uint8_t xa_stream_file = 255, xa_stream_channel = 255, xa_stream_coding = 255;
    int32_t xa_hist_l[2], xa_hist_r[2];
    int32_t xa_data_end_pending;
    struct {
        uint64_t close_due;
        uint8_t open;
        uint8_t shell_opened;
    } lid;
    int32_t lid_irq_pending;
    int32_t last_sector_lba = -1;

    // Timing and delivery.
    CdromRingSlot ring[8];
    int32_t ring_write, ring_read;
    struct {
        uint8_t data[2340];
        int32_t size;
        int32_t position;
    } fifo;
    int32_t read_delay;
    uint64_t timing_next_due;
    uint8_t pending_dataready, pending_dataready_stat;
    int32_t pending_dataready_slot;
    uint64_t pending_present_due;
    int32_t accel_block_accum;
    uint8_t last_sector_buffer[2340];
    int32_t last_sector_size, last_sector_frame;
    uint8_t last_sector_mode, last_sector_have_raw, last_sector_raw_mode;
    uint8_t last_sector_xa_file, last_sector_xa_channel, last_sector_xa_submode, last_sector_xa_coding;

    // Vblanks left of the shortened waits after a state load; the section
    // does not carry it (a load keeps the live value).
    int32_t savestate_boost_vblanks;
};

// Counters and probes of the drive; diagnostics only, never saved.
struct CdromStats {
    uint64_t int1_pended, int1_lost, ring_starved, ring_dropped;
    uint64_t accel_consumer_waits, accel_consumer_wait_cycles, dataready_fires;
    // Probe pairs: count, then cycles waited.
    uint64_t probe_read_start[2], probe_pause[2], probe_seek[2], probe_motor[2], probe_stop[2];
    uint64_t stream_starts;
    uint64_t warm_route_sectors, warm_route_consumer_waits, warm_route_consumer_wait_cycles;
    uint64_t pending_timing_seq;  // held INT1's timing record (0 = none)
    uint64_t exposed_timing_seq;  // INT1 record to mark exposed when raised (0 = none)
};

// What the host attached to the drive: the disc in the tray, the GetID bytes
// and where decoded audio goes. A power cycle leaves the disc in the tray.
struct CdromHost {
    IsoHandle* image;
    uint8_t id_bytes[4];
    CdromAudioSink audio_sink;  // null: the SPU's CD ring
    uint8_t unresponsive;       // commands are taken and never answered
};

extern CdromState g_cdrom;
extern CdromStats g_cdrom_stats;
extern CdromHost g_cdrom_host;

inline uint8_t cdrom_bcd(uint32_t v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }

inline uint64_t cdrom_now() { return psx_cycle_count_now(); }
bool cdrom_disc_present();

// Registers and commands.
void exec_command(uint8_t command);
void process_pending();
void cdrom_set_response(const uint8_t* bytes, int n);
void set_irq(uint8_t type);
void present_cdrom_irq();
void present_lid_open_irq_if_ready();
void cdrom_lid_close_test();
// Stops reading, CD audio and XA, then opens the shell: INT5 [0x11, 0x08] as
// soon as no other flag is pending; it closes by itself after two seconds.
void cdrom_open_lid();
void cdrom_run_queued_if_idle();
void cdrom_stop_xa_and_cd_ring();

// Timing and sectors.
uint32_t sector_delay_cycles();
void start_read_stream(uint8_t command);
int read_sector_at_with_raw(int32_t minute, int32_t second, int32_t sector, const uint8_t* raw);
int deliver_read_sector_with_raw(const uint8_t* raw);
void deliver_cdda_data_end();
void load_data_fifo(bool force);
void cdrom_advance_read_position();
int32_t cdrom_read_position_lba();
void cdrom_stop_reading();
uint32_t cdrom_motor_delay();
uint32_t cdrom_divided_delay(uint32_t base);
void cdrom_apply_volume(int16_t* frames, int n);
void cdrom_audio_out(const int16_t* frames, int n);
int16_t cdrom_clamp16(int32_t v);

// Warm routes (the front end registers them; none exist until it does).
bool cdrom_warm_route_active();
int32_t cdrom_warm_route_rate();
void cdrom_warm_route_note_setloc(int32_t lba);
void cdrom_warm_route_count_sector();
void cdrom_warm_route_count_wait(uint32_t cycles);
void cdrom_disc_power_on_reset();  // drops every warm route and its counters

// Resident reads: empties the data FIFO, the ring and the request bit.
void clear_sector_buffer();

// Diagnostics. The trace ring and the command history are written only
// while a reader can read them (cdrom_diag_record): the drive leaves a trace
// record at every register access.
extern bool g_cdrom_diag_reader;
void trace_cdrom_write(uint8_t kind, int32_t value, int32_t value2, uint8_t flag);
inline void trace_cdrom(uint8_t kind, int32_t value, int32_t value2, uint8_t flag) {
    if (g_cdrom_diag_reader) [[unlikely]]
        trace_cdrom_write(kind, value, value2, flag);
}
// params: null, or 16 bytes (a parameter FIFO) of which the first count are kept.
void command_history_write(uint8_t kind, uint8_t command, const uint8_t* params, int count);
inline void record_command_history(uint8_t kind, uint8_t command, const uint8_t* params, int count) {
    if (g_cdrom_diag_reader) [[unlikely]]
        command_history_write(kind, command, params, count);
}
// A command's line in a netplay bisect run: in line, so a command outside
// one takes only the test.
void cd_bisect_cmd_print(const char* tag, uint8_t command, const uint8_t* params, int count);
inline void cd_bisect_cmd_log(const char* tag, uint8_t command, const uint8_t* params, int count) {
    if (psx_netplay_cd_bisect_active()) [[unlikely]]
        cd_bisect_cmd_print(tag, command, params, count);
}
void cdrom_diag_reset();  // every ring, record and counter of the diagnostics
// Environment switches, read once.
bool cdrom_env_bisect();     // PSX_RB_CD_BISECT
bool cdrom_env_dma_trace();  // PSX_CD_DMA_TRACE
uint64_t cd_timing_begin_sector(int32_t lba);
void cd_timing_arm_irq(uint64_t seq);
void cd_timing_flag(uint64_t seq, uint8_t flags);
void cd_timing_mark_exposed(uint64_t seq);
void cdrom_burst_note_sector();
void cdrom_sector_history_note(int32_t lba, const uint8_t* data, int32_t length, uint8_t header_mode,
                               const uint8_t* sub, bool have_raw, bool delivered, bool xa_decoded, bool xa_filtered);
int32_t cdrom_frame_now();

}  // namespace Kelvane
