// The four guest ports, interrupt flags and their presentation, the lid.
#include <cstring>

#include "runtime/cdrom/drive/cdrom_internal.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/devices/spu/spu.h"
#include "debug/debug_server.h"

namespace cdrom {

State s;
IsoHandle* iso_handle = nullptr;
uint8_t id_bytes[4] = {'S', 'C', 'E', 'E'};

uint64_t now() { return psx_get_cycle_count(); }

bool has_disc() { return iso_handle != nullptr && !s.lid.open; }

void set_response(const uint8_t* bytes, int n) {
    if (n > 16) n = 16;
    std::memcpy(s.response_fifo, bytes, size_t(n));
    s.response_count = n;
    s.response_read = 0;
}

void set_irq(uint8_t type) {
    ++s.irq_generation;
    s.irq_flag = type;
    s.intc_request_latched = 0;
    s.irq_present_due = now() + k_present_delay;
    trace('I', type, 0, 0);
    event_ring_record_aux(EVENT_DEQ, EVENT_SRC_CDROM_IRQ, type);
}

void present_cdrom_irq() {
    if (s.irq_present_due != 0 && now() < s.irq_present_due) return;
    if (s.irq_flag == 0) return;
    if ((s.irq_flag & s.irq_enable & 7) == 0) {
        trace('f', s.irq_flag, s.irq_enable, 0);
        return;
    }
    if (s.intc_request_latched) return;
    psx_irq_raise(2, s.irq_flag);
    s.intc_request_latched = 1;
    s.intc_latched_generation = uint64_t(s.irq_generation);
    event_ring_record(EVENT_ISTAT_RAISE, 2);
    trace('F', s.irq_flag, 0, 0);
    if (s.irq_flag == 1 && s.exposed_timing_seq) {
        cd_timing_mark_exposed(s.exposed_timing_seq);
        s.exposed_timing_seq = 0;
    }
}

void present_lid_open_irq_if_ready() {
    if (!s.lid_irq_pending || s.irq_flag != 0) return;
    s.stat_reg = 0x11;
    const uint8_t r[2] = {0x11, 0x08};
    set_response(r, 2);
    set_irq(5);
    s.lid_irq_pending = 0;
}

void lid_close_test() {
    if (s.lid_irq_pending || !s.lid.open || s.lid.close_due == 0 || now() < s.lid.close_due) return;
    s.lid.open = 0;
    s.lid.close_due = 0;
    s.stat_reg = uint8_t((s.stat_reg & 0x0E) | 0x10 | (iso_handle ? 0x02 : 0));
    trace('w', 0, 0, 0);
}

void run_queued_if_idle() {
    if (!s.queued_cmd.valid || s.irq_flag != 0) return;
    std::memcpy(s.param_fifo, s.queued_cmd.params, 16);
    s.param_count = s.queued_cmd.count;
    s.queued_cmd.valid = 0;
    exec_command(s.queued_cmd.command);
}

void stop_xa_and_cd_ring() {
    s.xa_stream_active = 0;
    s.xa_stream_file = s.xa_stream_channel = s.xa_stream_coding = 255;
    s.xa_hist_l[0] = s.xa_hist_l[1] = s.xa_hist_r[0] = s.xa_hist_r[1] = 0;
    spu_cd_audio_reset();
}

static bool fifo_has_data() { return s.fifo.position < s.fifo.size; }

static void note_starvation() {
    if (!fifo_has_data() && s.ring_read != s.ring_write) ++s.ring_starved;
}

}  // namespace cdrom

using namespace cdrom;

extern "C" void cdrom_init(const char* image_path) {
    // The volume matrices and the counters of the statistics getters survive.
    State fresh{};
    std::memcpy(fresh.cd_pending_vol, s.cd_pending_vol, 4);
    std::memcpy(fresh.cd_decode_vol, s.cd_decode_vol, 4);
    s = fresh;
    diag_reset();
    g_disc_speed_divisor = 1;
    s.irq_enable = 0x1F;
    s.last_sector_lba = -1;
    s.setloc_lba = -1;
    s.xa_stream_file = s.xa_stream_channel = s.xa_stream_coding = 255;
    spu_cd_audio_reset();
    if (image_path) {
        if (iso_handle) iso_close(iso_handle);
        iso_handle = iso_open(image_path);
    }
    s.stat_reg = has_disc() ? 0x02 : 0x10;
    trace('N', iso_handle ? 1 : 0, 0, 0);
}

extern "C" int cdrom_has_disc(void) { return has_disc() ? 1 : 0; }

extern "C" void cdrom_set_id_bytes(const uint8_t id[4]) {
    if (id) std::memcpy(id_bytes, id, 4);
}

extern "C" uint32_t cdrom_read(uint32_t address) {
    uint8_t v = 0;
    switch (address & 3) {
    case 0:
        v = s.index_reg & 3;
        if (s.param_count == 0) v |= 0x08;
        if (s.param_count < 16) v |= 0x10;
        if (s.response_read < s.response_count) v |= 0x20;
        if (fifo_has_data() && (s.request_reg & 0x80)) v |= 0x40;
        if (s.queued_cmd.valid) v |= 0x80;
        if (s.request_reg & 0x80) note_starvation();
        break;
    case 1:
        if (s.response_read < s.response_count) v = s.response_fifo[s.response_read++];
        break;
    case 2:
        if ((s.request_reg & 0x80) && fifo_has_data()) v = s.fifo.data[s.fifo.position++];
        else note_starvation();
        break;
    case 3:
        v = (s.index_reg & 1) ? uint8_t(s.irq_flag | 0xE0) : s.irq_enable;
        break;
    }
    trace('R', int32_t(address & 3), v, s.index_reg);
    return v;
}

static void acknowledge(uint8_t value) {
    const uint8_t old = s.irq_flag;
    s.irq_flag = uint8_t(s.irq_flag & (uint8_t(~value) | 0xE0));
    if ((old & 0x1F) && (s.irq_flag & 0x1F) == 0) {
        s.intc_request_latched = 0;
        present_lid_open_irq_if_ready();
    }
    if (value & 0x40) s.param_count = 0;
    if (s.pending_dataready && s.pending_present_due == 0) s.pending_present_due = now() + k_min_delay;
    process_pending();
    run_queued_if_idle();
}

extern "C" void cdrom_write(uint32_t address, uint32_t value_in) {
    const uint8_t v = uint8_t(value_in);
    const uint32_t port = address & 3;
    trace('W', int32_t(port), v, s.index_reg);
    switch (port) {
    case 0:
        s.index_reg = v & 3;
        break;
    case 1:
        if (s.index_reg == 0) {
            if (s.irq_flag == 0) {
                exec_command(v);
            } else {
                s.queued_cmd.command = v;
                std::memcpy(s.queued_cmd.params, s.param_fifo, 16);
                s.queued_cmd.count = s.param_count;
                s.queued_cmd.valid = 1;
                s.param_count = 0;
                trace('Q', v, s.queued_cmd.count, 0);
                record_command_history('Q', v, s.queued_cmd.params, s.queued_cmd.count);
                cd_bisect_cmd_log("QUEUE", v, s.queued_cmd.params, s.queued_cmd.count);
            }
        } else if (s.index_reg == 3) {
            s.cd_pending_vol[3] = v;
        }
        break;
    case 2:
        if (s.index_reg == 0) {
            if (s.param_count < 16) s.param_fifo[s.param_count++] = v;
        } else if (s.index_reg == 1) {
            s.irq_enable = v & 0x1F;
        } else if (s.index_reg == 2) {
            s.cd_pending_vol[0] = v;
        } else {
            s.cd_pending_vol[2] = v;
        }
        break;
    case 3:
        if (s.index_reg == 0) {
            s.request_reg = v;
            if (v & 0x80) {
                load_data_fifo(true);
            } else {
                s.fifo.size = 0;
                s.fifo.position = 0;
            }
        } else if (s.index_reg == 1) {
            acknowledge(v);
        } else if (s.index_reg == 2) {
            s.cd_pending_vol[1] = v;
        } else if (v & 0x20) {
            std::memcpy(s.cd_decode_vol, s.cd_pending_vol, 4);
        }
        break;
    }
}
