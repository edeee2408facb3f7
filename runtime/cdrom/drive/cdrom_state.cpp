// The CD-ROM machine-state section: registers, FIFOs, positions, audio and
// the sector ring in one packed little-endian payload. Deadlines are kept as
// cycles remaining so a payload loads into any machine. Two older, shorter
// forms still load: without the ring block, and without the Setloc flag.
#include <algorithm>
#include <climits>
#include <cstring>

#include "runtime/cdrom/drive/cdrom_internal.h"
#include "runtime/state/section_io.h"

using namespace Kelvane;

namespace {

// Saves the drive into a fixed-size payload and loads it back, with one field list serving both
// directions. Writing copies the live drive into an image and turns deadlines into distances.
// Reading decodes into the same image, checks it, rebuilds what the payload lacks and only then
// replaces the live state, so a refused payload changes nothing in the drive. Write, validate and
// read all work in the one static image, so they must not overlap.
constexpr uint32_t k_short_form = 4935, k_ring_form = 23739, k_full_form = 23744;
constexpr uint8_t k_ring_tag[4] = {'C', 'D', 'F', '2'};
constexpr uint8_t k_setloc_tag[4] = {'C', 'D', 'F', '3'};
// The release word is the cycles left plus one, so a payload may hold back an INT1 by 500 cycles
// at most.
constexpr uint32_t k_release_max = 501;

// The drive as the section carries it: the state itself plus the speed
// settings and the deadlines turned into cycles remaining.
struct CdromImage {
    CdromState s;
    int32_t speed_divisor, game_divisor, instant_rate;
    // present_in and pending_in are plain distances. release_word is shifted by one: 0 means no
    // deadline, 1 means due now, and n means n - 1 cycles left.
    uint32_t present_in, pending_in, release_word;
    uint32_t fifo_has_data;
    uint8_t ring_tag[4], setloc_tag[4];
    uint8_t setloc_pending;
};

// A deadline already reached gives 0, so the subtraction cannot wrap, and long ones are cut to fit
// a signed 32-bit field.
uint32_t remaining(uint64_t due, uint64_t now) {
    if (due <= now) return 0;
    const uint64_t d = due - now;
    return d > uint64_t(INT32_MAX) ? uint32_t(INT32_MAX) : uint32_t(d);
}

// The one field list of the section, for the writer and the reader.
void cdrom_section_fields(SectionIo& io, CdromImage& v, uint32_t length) {
    // The order and width of these calls are the format. A field added, removed or moved shifts
    // all that follow and breaks payloads already saved.
    CdromState& s = v.s;
    io.u8(s.index_reg);
    io.u8(s.stat_reg);
    io.u8(s.request_reg);
    io.u8(s.irq_enable);
    io.u8(s.irq_flag);
    io.i32(s.intc_request_latched);
    io.i32(s.irq_generation);
    // The section holds 32 bits of this value, so it passes through a local and is stored back
    // only when reading.
    uint32_t latched = uint32_t(s.intc_latched_generation);
    io.u32(latched);
    if (io.reading()) s.intc_latched_generation = latched;
    io.u32(v.present_in);
    io.bytes(s.param_fifo, sizeof s.param_fifo);
    io.i32(s.param_count);
    io.bytes(s.response_fifo, sizeof s.response_fifo);
    io.i32(s.response_read);
    io.i32(s.response_count);
    io.bytes(s.fifo.data, sizeof s.fifo.data);
    io.i32(s.fifo.position);
    // Worked out from position and size when writing; the restore goes by those two fields.
    io.u32(v.fifo_has_data);
    io.i32(s.fifo.size);
    io.bytes(s.last_sector_buffer, sizeof s.last_sector_buffer);
    io.i32(s.last_sector_lba);
    io.i32(s.last_sector_size);
    io.pad(12);
    io.pad(4);
    io.i32(s.last_sector_frame);
    io.u8(s.last_sector_mode);
    io.u8(s.last_sector_have_raw);
    io.u8(s.last_sector_raw_mode);
    io.u8(s.last_sector_xa_file);
    io.u8(s.last_sector_xa_channel);
    io.u8(s.last_sector_xa_submode);
    io.u8(s.last_sector_xa_coding);
    io.u8(s.seek_min);
    io.u8(s.seek_sec);
    io.u8(s.seek_sect);
    io.i32(s.setloc_lba);
    io.i32(s.setloc_seek_far);
    io.i32(s.reading);
    io.i32(s.read_min);
    io.i32(s.read_sec);
    io.i32(s.read_sect);
    io.u8(s.mode_reg);
    io.u8(s.read_cmd);
    io.i32(s.read_delay);
    io.u8(s.filter_file);
    io.u8(s.filter_channel);
    io.u8(s.cd_muted);
    io.i32(s.cdda_playing);
    io.i32(s.cdda_track);
    io.i32(s.cdda_lba);
    io.i32(s.cdda_delay);
    io.i32(s.cdda_data_end_pending);
    io.i32(s.xa_data_end_pending);
    io.u64(s.cdda_sectors_played);
    io.i32(s.xa_hist_l[0]);
    io.i32(s.xa_hist_l[1]);
    io.i32(s.xa_hist_r[0]);
    io.i32(s.xa_hist_r[1]);
    io.u8(s.xa_stream_file);
    io.u8(s.xa_stream_channel);
    io.u8(s.xa_stream_coding);
    io.i32(s.xa_stream_active);
    io.i32(v.speed_divisor);
    io.i32(v.game_divisor);
    io.i32(v.instant_rate);
    io.u8(s.pending.command);
    io.i32(s.pending.active);
    io.u32(v.pending_in);
    io.i32(s.pending.companion);
    io.u8(s.queued_cmd.command);
    io.bytes(s.queued_cmd.params, sizeof s.queued_cmd.params);
    io.i32(s.queued_cmd.count);
    io.i32(s.queued_cmd.valid);
    io.u8(s.pending_dataready);
    io.u8(s.pending_dataready_stat);
    // The shortest form ends here. The longer ones only append, so the fields above are read alike
    // from all three.
    io.expect_offset(k_short_form);
    if (length < k_ring_form) return;

    io.bytes(v.ring_tag, sizeof v.ring_tag);
    io.i32(s.ring_read);
    io.i32(s.ring_write);
    io.i32(s.pending_dataready_slot);
    io.u32(v.release_word);
    // The tag and four words take 20 bytes and each slot 2340 + 8, which gives 4935 + 20 + 8 *
    // 2348 = 23739.
    for (CdromRingSlot& slot : s.ring) {
        io.bytes(slot.data, sizeof slot.data);
        io.i32(slot.loaded);
        io.i32(slot.size);
    }
    io.expect_offset(k_ring_form);
    if (length < k_full_form) return;

    // Four tag bytes and one flag make up the last five bytes, 23739 to 23744.
    io.bytes(v.setloc_tag, sizeof v.setloc_tag);
    io.u8(v.setloc_pending);
    io.expect_offset(k_full_form);
}

bool in(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// Every index and count the drive later uses to address a FIFO or a buffer;
// one out of range refuses the whole payload.
bool cdrom_section_in_range(const CdromImage& v, uint32_t length) {
    const CdromState& s = v.s;
    // The read index is checked against the count just tested, and may equal it when the response
    // is used up. The data FIFO's size and position are not tested here; cdrom_snapshot_read
    // corrects them instead.
    if (!in(s.param_count, 0, 16) || !in(s.response_count, 0, 16) || !in(s.response_read, 0, s.response_count))
        return false;
    if (!in(s.queued_cmd.count, 0, 16) || !in(s.last_sector_size, 0, 2340)) return false;
    if (length < k_ring_form) return true;
    if (std::memcmp(v.ring_tag, k_ring_tag, 4) != 0) return false;
    if (!in(s.ring_read, 0, 7) || !in(s.ring_write, 0, 7) || !in(s.pending_dataready_slot, 0, 7)) return false;
    if (v.release_word > k_release_max) return false;
    // loaded may not exceed size, the relation load_data_fifo relies on to tell an unread slot
    // from a used one.
    for (const CdromRingSlot& slot : s.ring)
        if (!in(slot.size, 0, 2340) || !in(slot.loaded, 0, slot.size)) return false;
    if (length < k_full_form) return true;
    return std::memcmp(v.setloc_tag, k_setloc_tag, 4) == 0 && v.setloc_pending <= 1;
}

bool size_accepted(uint32_t n) { return n == k_short_form || n == k_ring_form || n == k_full_form; }

// Reads and checks a payload into `v` (which starts as the live drive, so the
// fields the section does not carry keep their values).
bool cdrom_section_decode(const uint8_t* data, uint32_t size, CdromImage& v) {
    if (!data || !size_accepted(size)) return false;
    // The image still holds its last use, so it is cleared before the live state is laid under the
    // decoded fields.
    v = {};
    v.s = g_cdrom;
    SectionIo io = SectionIo::reader(data, size);
    cdrom_section_fields(io, v, size);
    // Three conditions must hold: no stream error, every byte consumed, and all the checked values
    // within range.
    return io.ok() && io.offset() == size && cdrom_section_in_range(v, size);
}

CdromImage s_image;  // large; kept out of the emulation thread's stack

}  // namespace

// cdrom_snapshot_write takes no length, so its buffer must have at least this many bytes.
extern "C" uint32_t cdrom_snapshot_bytes(void) { return k_full_form; }

extern "C" int cdrom_snapshot_write(uint8_t* out) {
    if (!out) return 0;
    const uint64_t now = cdrom_now();
    CdromImage& v = s_image;
    v = {};
    v.s = g_cdrom;
    // Stored as 0, so the payload does not depend on the frame count, and a restored drive starts
    // with 0 here.
    v.s.last_sector_frame = 0;
    v.speed_divisor = g_disc_speed_divisor;
    v.game_divisor = g_game_divisor;
    v.instant_rate = g_instant_max_per_frame;
    v.present_in = g_cdrom.irq_present_due ? remaining(g_cdrom.irq_present_due, now) : 0;
    v.pending_in = g_cdrom.pending.active ? remaining(g_cdrom.pending.due, now) : 0;
    // The added one keeps "due now" apart from "no deadline". A release 300 cycles away is written
    // as 301 and read back as now + 300.
    if (g_cdrom.pending_present_due == 0) v.release_word = 0;
    else if (g_cdrom.pending_present_due <= now) v.release_word = 1;
    else {
        const uint64_t left = g_cdrom.pending_present_due - now + 1;
        v.release_word = left > 0x7FFFFFFFu ? 0x80000000u : uint32_t(left);
    }
    v.fifo_has_data = g_cdrom.fifo.position < g_cdrom.fifo.size ? 1 : 0;
    std::memcpy(v.ring_tag, k_ring_tag, 4);
    std::memcpy(v.setloc_tag, k_setloc_tag, 4);
    v.setloc_pending = g_cdrom.setloc_pending ? 1 : 0;
    SectionIo io = SectionIo::writer(out, k_full_form);
    cdrom_section_fields(io, v, k_full_form);
    return io.ok() ? 1 : 0;
}

// Runs the same decode and checks as a load and leaves the drive alone, but overwrites the shared
// image.
extern "C" int cdrom_snapshot_validate(const uint8_t* data, uint32_t size) {
    return cdrom_section_decode(data, size, s_image) ? 1 : 0;
}

extern "C" int cdrom_snapshot_read(const uint8_t* data, uint32_t size) {
    CdromImage& v = s_image;
    if (!cdrom_section_decode(data, size, v)) return 0;
    CdromState& s = v.s;
    // A bad FIFO size empties the FIFO instead of refusing the payload. It is corrected first
    // because the position is then judged against it.
    if (s.fifo.size < 0 || s.fifo.size > 2340) s.fifo.size = 0;
    if (s.fifo.position < 0 || s.fifo.position > s.fifo.size) s.fifo.position = 0;
    if (size < k_ring_form) {
        // The short form has no ring: the data FIFO becomes slot 0.
        std::memset(s.ring, 0, sizeof s.ring);
        std::memcpy(s.ring[0].data, s.fifo.data, sizeof s.ring[0].data);
        s.ring[0].size = s.fifo.size;
        s.ring[0].loaded = s.fifo.position;
        // Equal indices mean that no newer sector waits in the ring.
        s.ring_read = s.ring_write = s.pending_dataready_slot = 0;
        v.release_word = 0;
    }
    // The shorter forms do not carry the flag, so they load with no Setloc waiting.
    s.setloc_pending = size >= k_full_form ? v.setloc_pending : 0;

    const uint64_t now = cdrom_now();
    // 0 stays 0, and cdrom_cycles_to_irq counts that as due at once if an enabled interrupt flag
    // is set.
    s.irq_present_due = v.present_in >= 1 ? now + v.present_in : 0;
    // An active command whose time had passed becomes due now. Values with the top bit set turn
    // negative in the cast and count as 0 too.
    s.pending.due = s.pending.active ? now + std::max<int32_t>(int32_t(v.pending_in), 0) : 0;
    s.pending_present_due = v.release_word >= 1 ? now + (v.release_word - 1) : 0;
    s.timing_next_due = s.reading && s.read_delay > 0 ? now + uint64_t(s.read_delay) : 0;
    // The payload has no lid fields, so the lid is rebuilt from the status register, and only when
    // an image is present.
    s.lid = {};
    s.lid_irq_pending = 0;
    if (g_cdrom_host.image) {
        // Both status bits mean the lid is still open, and it gets the full open time again from
        // now. Bit 0x10 alone restores just the shell-opened mark.
        if ((s.stat_reg & 0x11) == 0x11) {
            s.lid.open = 1;
            s.lid.close_due = now + k_lid_open_cycles;
            s.lid.shell_opened = 1;
        } else if (s.stat_reg & 0x10) {
            s.lid.shell_opened = 1;
        }
    }
    g_cdrom = s;
    g_disc_speed_divisor = v.speed_divisor;
    g_game_divisor = v.game_divisor;
    g_instant_max_per_frame = v.instant_rate;
    return 1;
}

// Sets the sector deadline again from the cycles in read_delay, for a clock that has changed
// since. It clears the lid without looking at the status register.
extern "C" void cdrom_resync_deadlines_after_restore(void) {
    g_cdrom.timing_next_due = g_cdrom.reading && g_cdrom.read_delay > 0 ? cdrom_now() + uint64_t(g_cdrom.read_delay) : 0;
    g_cdrom.lid = {};
    g_cdrom.lid_irq_pending = 0;
}
