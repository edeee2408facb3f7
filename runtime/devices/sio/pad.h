// Controller pad on port slot 1: protocol and the host's view of its state.
#pragma once
#include <cstdint>

extern "C" {
// The pad back to power-on: connected state, buttons, type, configuration, motors.
void sio_pad_power_on_reset(void);
void sio_set_pad_state_slot(int index, uint16_t buttons);
void sio_set_pad_state(uint16_t buttons);
// The four stick bytes share one type, so swapped arguments still compile; the order lx, ly, rx,
// ry also holds in sio_set_pad_analog and sio_set_pad_type.
void sio_set_pad_sticks(int index, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
void sio_set_pad_negcon(int index, uint8_t i, uint8_t ii, uint8_t l);
// The compiler treats out[3] as a plain pointer and checks no length, so the caller must supply
// room for three bytes.
void sio_get_pad_negcon(int index, uint8_t out[3]);
void sio_set_pad_analog(int index, int analog, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
// Differs from sio_set_pad_analog only in the meaning of its second int, so a call to the wrong
// one still compiles.
void sio_set_pad_type(int index, int type, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
void sio_request_pad_type(int index, int type);
void sio_set_pad_config_capable(int index, int on);
void sio_set_pad_connected(int index, int on);
void sio_connect_pad(int port);
void sio_set_legacy_cfg(int on);
int sio_get_legacy_cfg(void);
uint16_t sio_get_pad_buttons(void);
uint16_t sio_get_pad_buttons_slot(int index);
int sio_get_pad_connected(int index);
int sio_get_pad_analog(int index);
// As with the negcon getter, the length is unchecked: out needs room for four bytes.
void sio_get_pad_sticks(int index, uint8_t out[4]);
int sio_get_pad_mode_locked(int index);
void sio_get_pad_rumble(int index, uint8_t* small, uint8_t* large);
void sio_get_pad_jogcon_motor(int index, uint8_t* command, uint8_t* strength);
void sio_set_multitap(int on);
void sio_set_multitap_port(int port, int on);
int sio_get_multitap(void);
int sio_get_multitap_port(int port);
int sio_pad_on_multitap(int index);
void sio_set_multitap_analog(int on);
int sio_get_multitap_analog(void);
uint32_t sio_netplay_canonicalize_session_pads(void);
}
