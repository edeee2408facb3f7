// Handlers of the device command families: interrupts, timers and CD-ROM;
// DMA, SIO and memory cards; SPU and audio; card and SIO interrupt traces.
#pragma once

extern "C" {
// The id is the request's number, which a handler puts back into its reply, and line is the
// request text, searched for keys with calls such as json_get_int and json_get_str. C linkage
// keeps parameter types out of the symbol names, so a definition with other parameters would still
// link and then read wrong arguments. A source that defines one of these needs to include this
// header for the compiler to compare the two.
void handle_irq_state(int id, const char* line);
void handle_vblank_rate(int id, const char* line);
void handle_cycles_to_next_event(int id, const char* line);
void handle_timers_state(int id, const char* line);
void handle_cdrom_state(int id, const char* line);
void handle_cdrom_sector_dump(int id, const char* line);
void handle_cdrom_sector_history(int id, const char* line);
void handle_cdrom_sector_history_clear(int id, const char* line);
void handle_cdrom_command_history(int id, const char* line);
void handle_cdrom_command_history_clear(int id, const char* line);
void handle_cdrom_trace_dump(int id, const char* line);
void handle_cdrom_trace_clear(int id, const char* line);

// A handler that reads no keys still takes both parameters, so that the signature stays the same
// for all of them; its definition can leave the second one unnamed, as handle_disc_tray_log does.
void handle_dma_state(int id, const char* line);
void handle_dma_trace_dump(int id, const char* line);
void handle_dma_trace_clear(int id, const char* line);
void handle_dma_cdrom_history(int id, const char* line);
void handle_sio_state(int id, const char* line);
void handle_mc_status(int id, const char* line);
void handle_card_buffer_dump(int id, const char* line);
void handle_sio_arm_audit(int id, const char* line);
void handle_sio_burst_stats(int id, const char* line);
void handle_pace_state(int id, const char* line);
void handle_chain_trace(int id, const char* line);
void handle_sio_trace(int id, const char* line);
void handle_sio_trace_window(int id, const char* line);
void handle_sio_pc_trace(int id, const char* line);
void handle_sio_pc_window(int id, const char* line);
void handle_sio_ctrl_reg_trace(int id, const char* line);
void handle_sio_ctrl_reg_window(int id, const char* line);
void handle_sio_ctrl_reg_clear(int id, const char* line);

// Failures sent through send_err carry the key `err`, where send_error writes `error`; `ok` is
// false in both.
void handle_spu_status(int id, const char* line);
void handle_spu_voices(int id, const char* line);
void handle_spu_ram(int id, const char* line);
void handle_spu_events(int id, const char* line);
void handle_spu_events_reset(int id, const char* line);
void handle_audio_stats(int id, const char* line);
void handle_audio_wav(int id, const char* line);
void handle_audio_events(int id, const char* line);

void handle_card_trace_dump(int id, const char* line);
void handle_card_txn_dump(int id, const char* line);
void handle_sio_irq_dump(int id, const char* line);
void handle_sio_irq_window(int id, const char* line);
void handle_card_handoff(int id, const char* line);
}
