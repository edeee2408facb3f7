// Reads the mod runtime serves from memory, the shortened waits after a state
// load, and nothing else: every entry here refuses unless the drive is in the
// exact state it expects, and the normal read path then serves the guest.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cdrom/drive/cdrom_internal.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/host/env.h"

namespace Kelvane {

namespace {

// Hands the guest sectors the caller already holds in memory, and shortens drive waits for a while
// after a state load. Both read entries first check the drive's state, its position and the data
// against the disc, and return 0 to decline. The feed entry delivers one sector and lets the
// stream go on; the complete entry ends the read and leaves the buffers as if the guest had taken
// the last sector. The wait caps are applied when the boost is armed and again on each vblank
// until it runs out.
constexpr int32_t k_boost_vblanks = 180;
constexpr uint32_t k_boost_cap = 4096;
// Low enough that adding the 150-sector offset still fits in int32_t: 0x7FFFFF00 + 150 =
// 0x7FFFFF96.
constexpr uint32_t k_lba_max = 0x7FFFFF00u;

int32_t read_position_abs() { return g_cdrom.read_min * 4500 + g_cdrom.read_sec * 75 + g_cdrom.read_sect; }

// Sector 16 becomes 166, which is minute 0, second 2, sector 16. The fields are plain binary, not
// BCD like the sector header.
void set_read_position(int32_t lba) {
    const int32_t abs = lba + 150;
    g_cdrom.read_min = abs / 4500;
    g_cdrom.read_sec = (abs / 75) % 60;
    g_cdrom.read_sect = abs % 75;
}

// A double-speed data stream (whole sectors allowed) with nothing else going on.
bool plain_readn_stream() {
    // The mask ignores bit 5, the sector size, so modes 0x80 and 0xA0 pass and any other bit
    // refuses.
    return g_cdrom.reading && g_cdrom.read_cmd == 0x06 && (g_cdrom.mode_reg & 0xDF) == 0x80 &&
           !g_cdrom.xa_stream_active && !g_cdrom.cdda_playing;
}

// No interrupt, response, queued command, held INT1, parameter or DMA in flight.
bool controller_idle() {
    return g_cdrom.irq_flag == 0 && !g_cdrom.pending.active && !g_cdrom.queued_cmd.valid &&
           !g_cdrom.pending_dataready && !g_cdrom.pending_present_due && g_cdrom.param_count == 0 &&
           g_cdrom.response_read >= g_cdrom.response_count && !dma_cdrom_transfer_active();
}

bool fifo_empty() { return g_cdrom.fifo.position >= g_cdrom.fifo.size; }

// The disc's raw sector at `lba` when it is a form-1 mode 2 data sector whose
// user data equals `user`.
bool raw_form1_matches(uint32_t lba, const uint8_t* user, uint8_t* raw) {
    if (!g_cdrom_host.image || !iso_read_raw_sector(g_cdrom_host.image, lba, raw, 2352)) return false;
    const uint32_t abs = lba + 150;
    // The subheader is stored twice and both copies must agree. Mask 0x6E requires the data bit
    // and refuses form 2, audio, video and real-time sectors, while the end-of-record, trigger and
    // end-of-file bits may have either value.
    return raw[15] == 2 && std::memcmp(raw + 16, raw + 20, 4) == 0 && (raw[18] & 0x6E) == 0x08 &&
           raw[12] == cdrom_bcd(abs / 4500) && raw[13] == cdrom_bcd((abs / 75) % 60) &&
           raw[14] == cdrom_bcd(abs % 75) && std::memcmp(raw + 24, user, 2048) == 0;
}

// Waits are only ever shortened. A double-speed sector delay of 225792 cycles drops to 4096, for
// example, while a delay of 3000 is left alone.
void apply_caps(bool log) {
    const uint64_t now = cdrom_now();
    if (g_cdrom.pending.active && g_cdrom.pending.due > now + k_boost_cap) {
        if (log)
            std::fprintf(
                stderr, "cdrom: savestate clamped pending cmd=0x%02X delay %d -> %d\n", g_cdrom.pending.command,
                int(g_cdrom.pending.due - now > 0x7FFFFFFF ? 0x7FFFFFFF : g_cdrom.pending.due - now), int(k_boost_cap));
        g_cdrom.pending.due = now + k_boost_cap;
    }
    // Reads with an active XA stream are excluded, so their sectors keep their normal pace.
    if (g_cdrom.reading && !g_cdrom.xa_stream_active && g_cdrom.read_delay > int32_t(k_boost_cap)) {
        if (log)
            std::fprintf(stderr, "cdrom: savestate clamped read_delay %d -> %d\n", int(g_cdrom.read_delay),
                         int(k_boost_cap));
        g_cdrom.read_delay = int32_t(k_boost_cap);
        // The delay and its absolute deadline describe the same wait and must change together.
        g_cdrom.timing_next_due = now + k_boost_cap;
    }
    if (g_cdrom.irq_present_due > now + k_boost_cap) g_cdrom.irq_present_due = now + k_boost_cap;
}

}  // namespace

void clear_sector_buffer() {
    g_cdrom.fifo.size = g_cdrom.fifo.position = 0;
    std::memset(g_cdrom.ring, 0, sizeof g_cdrom.ring);
    g_cdrom.ring_read = g_cdrom.ring_write = 0;
    g_cdrom.request_reg &= 0x7F;
}

}  // namespace Kelvane

using namespace Kelvane;

extern "C" int cdrom_resident_feed_sector(uint32_t lba, const uint8_t* user) {
    if (!user || !g_cdrom_host.image || g_cdrom.lid.open) return 0;
    // The range check comes first so that the int32_t conversions below cannot overflow.
    if (lba > k_lba_max || lba >= iso_sector_count(g_cdrom_host.image)) return 0;
    if (!plain_readn_stream() || g_cdrom.xa_data_end_pending || g_cdrom.cdda_data_end_pending) return 0;
    if (g_cdrom.setloc_pending || read_position_abs() != int32_t(lba) + 150 || !controller_idle()) return 0;
    // A whole-sector read leaves 280 bytes (sync-less header to the end) the
    // guest never takes; the next sector may follow them.
    const bool tail_only = g_cdrom.fifo.size == 2340 && g_cdrom.fifo.position == 2060 && g_cdrom.mode_reg == 0xA0 &&
                           g_cdrom.last_sector_have_raw && g_cdrom.last_sector_mode == 0xA0 &&
                           int64_t(lba) == int64_t(g_cdrom.last_sector_lba) + 1;
    // Other unread bytes mean the guest is still taking the previous sector.
    if (!fifo_empty() && !tail_only) return 0;
    uint8_t raw[2352];
    if (!raw_form1_matches(lba, user, raw)) return 0;
    const uint64_t seq = cd_timing_begin_sector(int32_t(lba));
    if (!deliver_read_sector_with_raw(raw)) return 0;
    cd_timing_flag(seq, 0x11);
    cd_timing_arm_irq(seq);
    // present_cdrom_irq picks this up when it raises the INT1.
    g_cdrom_stats.exposed_timing_seq = seq;
    g_cdrom.accel_block_accum = 0;
    // The next sector is timed from now at the normal delay, so the stream continues after the fed
    // one.
    g_cdrom.read_delay = int32_t(sector_delay_cycles());
    g_cdrom.timing_next_due = cdrom_now() + uint64_t(g_cdrom.read_delay);
    trace_cdrom('H', int32_t(lba), 1, 0);
    return 1;
}

// Finishes a read of `count` sectors in one step. `commit` is the caller's chance to put the data
// in place; if it returns 0 the drive is untouched.
extern "C" int cdrom_resident_complete_read(uint32_t first, uint32_t count, const uint8_t* last_user,
                                            int (*commit)(void*), void* arg) {
    if (count < 1 || !last_user || !commit || !g_cdrom_host.image) return 0;
    // Written as a subtraction so that first + count cannot wrap.
    if (first > k_lba_max || count > k_lba_max - first) return 0;
    if (uint64_t(first) + count > iso_sector_count(g_cdrom_host.image)) return 0;
    // Compared as 64-bit values, so a setloc_lba of -1 matches no sector.
    if (!plain_readn_stream() || int64_t(first) != g_cdrom.setloc_lba || g_cdrom.setloc_pending) return 0;
    if (read_position_abs() != int32_t(first) + 150 || !controller_idle() || !fifo_empty()) return 0;
    const uint32_t last = first + count - 1;
    uint8_t raw[2352];
    // Only the last sector is compared with the disc; the contents of the earlier ones are up to
    // the caller.
    if (!raw_form1_matches(last, last_user, raw)) return 0;
    // Must stay after the last check: nothing below can refuse, so committed data always goes with
    // a finished read.
    if (!commit(arg)) return 0;

    cdrom_stop_reading();
    g_cdrom.read_delay = 0;
    g_cdrom.timing_next_due = 0;
    clear_sector_buffer();
    // The ring has eight slots, so a count of 10 uses slot 2. Equal read and write indices mean
    // the ring is empty.
    const int32_t slot_index = int32_t(count & 7);
    g_cdrom.ring_read = g_cdrom.ring_write = slot_index;
    CdromRingSlot& slot = g_cdrom.ring[slot_index];
    const bool whole = g_cdrom.mode_reg & 0x20;
    const int32_t length = whole ? 2340 : 2048;
    // A whole sector starts after the 12 sync bytes; a 2048-byte one also skips the header and
    // both subheader copies.
    std::memcpy(slot.data, whole ? raw + 12 : raw + 24, size_t(length));
    slot.size = slot.loaded = length;
    std::memcpy(g_cdrom.fifo.data, slot.data, sizeof g_cdrom.fifo.data);
    g_cdrom.fifo.size = length;
    // 2060 is 12 header bytes plus 2048 of user data, which leaves the 280-byte tail that
    // cdrom_resident_feed_sector tolerates. 2048 leaves the FIFO empty.
    g_cdrom.fifo.position = whole ? 2060 : 2048;
    g_cdrom.request_reg |= 0x80;

    std::memcpy(g_cdrom.last_sector_buffer, slot.data, sizeof g_cdrom.last_sector_buffer);
    g_cdrom.last_sector_lba = int32_t(last);
    g_cdrom.last_sector_size = length;
    g_cdrom.last_sector_frame = cdrom_frame_now();
    g_cdrom.last_sector_mode = g_cdrom.mode_reg;
    g_cdrom.last_sector_have_raw = 1;
    g_cdrom.last_sector_raw_mode = raw[15];
    g_cdrom.last_sector_xa_file = raw[16];
    g_cdrom.last_sector_xa_channel = raw[17];
    g_cdrom.last_sector_xa_submode = raw[18];
    g_cdrom.last_sector_xa_coding = raw[19];
    // Reading 10 sectors from 100 leaves the position at 110.
    set_read_position(int32_t(first + count));
    g_cdrom.setloc_pending = 0;
    cdrom_sector_history_note(int32_t(last), slot.data, length, raw[15], raw + 16, true, true, false, false);
    trace_cdrom('H', int32_t(first), int32_t(count), 0);
    return 1;
}

extern "C" void cdrom_apply_savestate_delay_caps(int log) { apply_caps(log != 0); }

// Call after the state is loaded: the caps act on the waits as they stand now, and the countdown
// covers those that start later.
extern "C" void cdrom_accelerate_after_savestate(void) {
    g_cdrom.savestate_boost_vblanks = k_boost_vblanks;
    const bool log = env_flag("PSX_POST_LOAD_PROBE", ENV_FIRST_1, 0) != 0;
    if (log)
        std::fprintf(stderr, "cdrom: savestate boost armed for %d vblanks (delay cap %d)\n", int(k_boost_vblanks),
                     int(k_boost_cap));
    apply_caps(log);
}

extern "C" void cdrom_savestate_boost_vblank(void) {
    if (g_cdrom.savestate_boost_vblanks <= 0) return;
    // Capping comes before the decrement, so the last counted vblank is still covered.
    apply_caps(false);
    --g_cdrom.savestate_boost_vblanks;
}

// True while the boost lasts and a command or a read without XA is outstanding.
extern "C" int cdrom_savestate_cd_wait_active(void) {
    return g_cdrom.savestate_boost_vblanks > 0 &&
                   (g_cdrom.pending.active || (g_cdrom.reading && !g_cdrom.xa_stream_active))
               ? 1
               : 0;
}

extern "C" int cdrom_savestate_boost_vblanks_remaining(void) { return g_cdrom.savestate_boost_vblanks; }
