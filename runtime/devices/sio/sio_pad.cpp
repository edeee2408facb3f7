// Controller pad protocol (digital, analog with configuration mode, JogCon,
// NeGcon) and the host's setters and getters.
#include <cstring>
#include <initializer_list>

#include "runtime/devices/sio/pad.h"
#include "runtime/devices/sio/sio_internal.h"
#include "runtime/diag/hooks.h"

namespace Kelvane {


// Plays the controller's side of an exchange, one byte in and one byte out. sio_pad_process_byte
// walks three states: address, command, then reply. build_reply fills the response buffer when the
// command arrives, and parameter_effects applies the bytes the console sends while that buffer
// goes out. The setters write the same g_sio.pad fields directly, except that a requested type
// change waits for the start of an exchange. Only port index 0 has a pad behind it; other indexes
// are ignored or read as neutral values.
enum : uint8_t { TYPE_DIGITAL = 0, TYPE_ANALOG = 1, TYPE_JOGCON = 2, TYPE_NEGCON = 3 };

// The length set here decides when the exchange ends, so a four-byte digital reply finishes after
// its fourth byte. Bytes beyond eight are dropped, and old bytes past the new length stay in the
// buffer unread.
static void set_reply(std::initializer_list<uint8_t> bytes) {
    g_sio.pad.response_len = 0;
    for (uint8_t b : bytes)
        if (g_sio.pad.response_len < 8) g_sio.pad.response[g_sio.pad.response_len++] = b;
}

// The last byte goes out without an acknowledge, which is how the console learns that nothing
// follows.
static void end_exchange(uint8_t rx) {
    g_sio.pad.state = 0;
    sio_reply(rx, false);
}

// A new type clears the JogCon fields; crossing the NeGcon boundary also
// resets configuration, lock, rumble map and motors.
static void apply_type(uint8_t type, bool only_when_leaving_negcon) {
    const uint8_t old = g_sio.pad.type;
    g_sio.pad.type = type;
    g_sio.pad.jog_steering = g_sio.pad.jog_motor_cmd = g_sio.pad.jog_motor_strength = 0;
    // True only when exactly one of the two types is NeGcon. Digital to analog is no crossing, so
    // configuration mode, lock and rumble map survive it.
    const bool crossing = (old == TYPE_NEGCON) != (type == TYPE_NEGCON);
    if (crossing && (!only_when_leaving_negcon || old == TYPE_NEGCON)) {
        g_sio.pad.in_config = 0;
        g_sio.pad.mode_locked = 0;
        // 0xFF assigns a position to no motor; parameter_effects reacts only to 0 and 1.
        std::memset(g_sio.pad.rumble_map, 0xFF, 6);
        g_sio.pad.rumble_small = g_sio.pad.rumble_large = 0;
    }
    // Remembers which analog type command 0x44 should return to after a spell in digital mode.
    // Digital and NeGcon leave it alone.
    if (type == TYPE_ANALOG || type == TYPE_JOGCON) g_sio.pad.analog_device = type;
}

void sio_pad_reset() {
    // This also clears the connected bit and legacy_cfg, so the pad stays silent until the
    // connected bit is set again.
    std::memset(&g_sio.pad, 0, sizeof g_sio.pad);
    // Buttons are active low: a set bit means released.
    g_sio.pad.buttons = 0xFFFF;
    std::memset(g_sio.pad.sticks, 0x80, 4);
    g_sio.pad.config_capable = 1;
    g_sio.pad.analog_device = 1;
    // 0xFF stands for no type change waiting.
    g_sio.pad.type_request = 0xFF;
    std::memset(g_sio.pad.rumble_map, 0xFF, 6);
}

static void fill_poll(uint8_t id) {
    const uint8_t b0 = uint8_t(g_sio.pad.buttons), b1 = uint8_t(g_sio.pad.buttons >> 8);
    // The right stick goes out before the left, while the array holds the left stick first.
    set_reply({id, 0x5A, b0, b1, g_sio.pad.sticks[2], g_sio.pad.sticks[3], g_sio.pad.sticks[0], g_sio.pad.sticks[1]});
}

static void fill_jogcon_poll(uint8_t id) {
    // The wheel position comes from the left stick's X value, centred on 0: 0x80 gives 0, 0x00
    // gives -128 and 0xFF gives 127.
    const int16_t steering = int16_t(int(g_sio.pad.sticks[0]) - 128);
    // The direction compares this poll with the previous one: 1 for rising, 2 for falling, 0 for
    // no change or a first poll. Moving from 0x80 to 0x70 gives -16, sent as 0xF0 0xFF, with
    // direction 2. With motor command 3 the next byte is 0x32.
    uint8_t dir = 0;
    if (g_sio.pad.last_steering_valid) {
        if (steering > g_sio.pad.last_steering) dir = 1;
        else if (steering < g_sio.pad.last_steering) dir = 2;
    }
    g_sio.pad.last_steering = steering;
    g_sio.pad.last_steering_valid = 1;
    g_sio.pad.jog_steering = uint8_t(steering);
    set_reply({id, 0x5A, uint8_t(g_sio.pad.buttons), uint8_t(g_sio.pad.buttons >> 8), uint8_t(steering),
               uint8_t(steering < 0 ? 0xFF : 0x00), uint8_t((g_sio.pad.jog_motor_cmd << 4) | dir), 0x00});
}

// Builds the reply for a command; false when the exchange ends at once with `rx`.
static bool build_reply(uint8_t cmd, uint8_t* rx) {
    // The checks run from most to least restrictive: NeGcon, pads without configuration support,
    // the plain poll, legacy answers, then the commands that depend on configuration mode.
    // Reordering them would let a restricted pad answer commands it must refuse. Byte 0 of a reply
    // is the identifier sent against the command itself, byte 1 is 0x5A, and data starts at index
    // 2.
    const uint8_t z = 0x00;
    if (g_sio.pad.type == TYPE_NEGCON) {
        if (cmd == 0x42) {
            set_reply({0x23, 0x5A, uint8_t(g_sio.pad.buttons), uint8_t(g_sio.pad.buttons >> 8), g_sio.pad.sticks[0], g_sio.pad.negcon[0],
                       g_sio.pad.negcon[1], g_sio.pad.negcon[2]});
            return true;
        }
        *rx = 0x23;
        return false;
    }
    if (!g_sio.pad.config_capable && cmd != 0x42) {
        *rx = g_sio.pad.type == TYPE_DIGITAL ? 0x41 : 0xFF;
        return false;
    }
    const bool analog_capable = g_sio.pad.type != TYPE_DIGITAL;
    const bool jog = g_sio.pad.type == TYPE_JOGCON;
    if (cmd == 0x42) {
        // In configuration mode every type that gets here reports 0xF3 and a full eight-byte
        // reply, digital included.
        if (g_sio.pad.in_config) {
            if (jog) fill_jogcon_poll(0xF3);
            else fill_poll(0xF3);
        } else if (jog) {
            fill_jogcon_poll(0xE3);
        } else if (g_sio.pad.type == TYPE_ANALOG) {
            fill_poll(0x73);
        } else {
            set_reply({0x41, 0x5A, uint8_t(g_sio.pad.buttons), uint8_t(g_sio.pad.buttons >> 8)});
        }
        return true;
    }
    // Legacy answers are fixed and do not ask for configuration mode first. parameter_effects
    // keeps in_config from being set while this is on.
    if (g_sio.pad.legacy_cfg) {
        switch (cmd) {
        case 0x43: set_reply({0xF3, 0x5A, z, z, z, z, z, z}); return true;
        case 0x45: set_reply({0xF3, 0x5A, 0x03, 0x02, uint8_t(analog_capable ? 1 : 0), 0x02, 0x01, z}); return true;
        case 0x46: set_reply({0xF3, 0x5A, z, z, 0x01, 0x02, z, 0x0A}); return true;
        case 0x47: set_reply({0xF3, 0x5A, z, z, 0x02, z, 0x01, z}); return true;
        case 0x4C: set_reply({0xF3, 0x5A, z, z, z, 0x04, z, z}); return true;
        case 0x4D: set_reply({0xF3, 0x5A, z, z, z, z, z, z}); return true;
        default: *rx = 0xFF; return false;
        }
    }
    // Outside configuration mode 0x43 is answered like a poll. The pad enters the mode only when
    // the parameter byte at index 2 arrives, so the new identifier shows from the next exchange.
    if (!g_sio.pad.in_config) {
        if (cmd == 0x43) {
            if (jog) fill_jogcon_poll(0xE3);
            else if (g_sio.pad.type == TYPE_ANALOG) fill_poll(0x73);
            else set_reply({0x41, 0x5A, uint8_t(g_sio.pad.buttons), uint8_t(g_sio.pad.buttons >> 8)});
            return true;
        }
        *rx = 0xFF;
        return false;
    }
    switch (cmd) {
    case 0x43:
    case 0x44:
    case 0x4F: set_reply({0xF3, 0x5A, z, z, z, z, z, z}); return true;
    case 0x45:
        if (jog) set_reply({0xF3, 0x5A, 0x01, 0x02, 0x01, 0x01, 0x01, z});
        else set_reply({0xF3, 0x5A, 0x03, 0x02, uint8_t(analog_capable ? 1 : 0), 0x02, 0x01, z});
        return true;
    case 0x46:
        if (jog) set_reply({0xF3, 0x5A, z, z, z, z, z, z});
        else set_reply({0xF3, 0x5A, z, z, 0x01, 0x02, z, 0x0A});
        return true;
    case 0x47: set_reply({0xF3, 0x5A, z, z, 0x02, z, 0x01, z}); return true;
    case 0x4C:
        if (jog) set_reply({0xF3, 0x5A, z, z, z, z, z, z});
        else set_reply({0xF3, 0x5A, z, z, z, 0x04, z, z});
        return true;
    case 0x4D:
        // Copied when the command arrives, before the parameters overwrite the map, so the console
        // reads back the previous assignment.
        set_reply({0xF3, 0x5A, g_sio.pad.rumble_map[0], g_sio.pad.rumble_map[1], g_sio.pad.rumble_map[2], g_sio.pad.rumble_map[3],
                   g_sio.pad.rumble_map[4], g_sio.pad.rumble_map[5]});
        return true;
    default: *rx = 0xFF; return false;
    }
}

// Runs before the reply byte at the same index is picked, so a parameter at index 2 can still
// change reply bytes 4 to 7 of the running exchange.
static void parameter_effects(uint8_t cmd, uint32_t i, uint8_t b) {
    if (cmd == 0x42 && i >= 2 && i <= 7 && g_sio.pad.type != TYPE_NEGCON) {
        // The map says which motor each poll byte drives. With a map starting 0x00 0x01, the byte
        // at index 2 sets the small motor and the one at index 3 the large motor.
        const uint8_t m = g_sio.pad.rumble_map[i - 2];
        if (m == 0) {
            g_sio.pad.rumble_small = b;
            if (g_sio.pad.type == TYPE_JOGCON) {
                // A JogCon packs both values into one byte: 0x35 means command 3 at strength 5.
                g_sio.pad.jog_motor_cmd = b >> 4;
                g_sio.pad.jog_motor_strength = b & 0x0F;
            }
        } else if (m == 1) {
            g_sio.pad.rumble_large = b;
        }
    }
    if (cmd == 0x4D && i >= 2 && i <= 7) g_sio.pad.rumble_map[i - 2] = b;
    // JogCon replies to these commands depend on the first parameter, which is unknown when
    // build_reply runs. Values not listed keep the bytes prepared there.
    if (g_sio.pad.type == TYPE_JOGCON && i == 2) {
        uint8_t* r = g_sio.pad.response;
        if (cmd == 0x46 && b == 1) {
            r[4] = 0x01, r[5] = 0x01, r[6] = 0x01, r[7] = 0x14;
        } else if (cmd == 0x46 && b == 0) {
            r[4] = 0x01, r[5] = 0x02, r[6] = 0x00, r[7] = 0x0A;
        } else if (cmd == 0x47 && b != 0) {
            r[4] = r[5] = r[6] = r[7] = 0;
        } else if (cmd == 0x4C && b == 1) {
            r[4] = 0x03;
        } else if (cmd == 0x4C && b == 0) {
            r[5] = 0x04;
        }
    }
    // Legacy mode stops here, so it still accepts rumble and mapping bytes but never enters
    // configuration mode, changes type or alters the lock.
    if (g_sio.pad.legacy_cfg) return;
    // Any value other than 1 leaves configuration mode.
    if (cmd == 0x43 && i == 2) g_sio.pad.in_config = b == 1;
    if (cmd == 0x44 && i == 2) {
        // Command 0x44 reaches this point only on a pad that is not a NeGcon, so no boundary is
        // crossed and configuration mode stays on. The reply already in the buffer keeps its old
        // length.
        apply_type(b == 1 ? g_sio.pad.analog_device : uint8_t(TYPE_DIGITAL), false);
        // The console's choice replaces a host request that was still waiting.
        g_sio.pad.type_request = 0xFF;
    }
    if (cmd == 0x44 && i == 3) {
        if (b == 2) g_sio.pad.mode_locked = 0;
        // Other values leave the lock as it was.
        if (b == 3) g_sio.pad.mode_locked = 1;
    }
}

// The debug server's override of port 1 (its press and set_input commands)
// takes the place of the host's input for the exchange that starts.
static void apply_debug_override() {
    DebugPadOverride o;
    if (!debug_pad_override(0, &o)) return;
    // A negative field means no override, and the host's current value stays.
    if (o.buttons >= 0) g_sio.pad.buttons = uint16_t(o.buttons);
    if (o.sticks_set) std::memcpy(g_sio.pad.sticks, o.sticks, 4);
    if (o.connected >= 0) sio_set_pad_connected(0, o.connected);
    // Goes through the request field rather than apply_type, so configuration mode and the lock
    // can hold it back like a host request. The caller looks at the request right after this
    // returns.
    if (o.pad_type >= 0 && uint8_t(o.pad_type) != g_sio.pad.type) g_sio.pad.type_request = uint8_t(o.pad_type);
}

void sio_pad_process_byte(uint8_t b) {
    switch (g_sio.pad.state) {
    case 0: {
        if (b == 0x01 && g_sio.port.selected_slot == 0) apply_debug_override();
        // Types change only between exchanges, so identifier and reply length agree within one. A
        // request waits while the pad is being configured or its mode is locked, but a change to
        // or from NeGcon ignores the lock. A locked analog pad thus keeps a digital request
        // pending, while a NeGcon request takes effect at once and clears the lock.
        if (g_sio.pad.type_request != 0xFF) {
            const bool crosses = (g_sio.pad.type_request == TYPE_NEGCON) != (g_sio.pad.type == TYPE_NEGCON);
            if (!g_sio.pad.in_config && (!g_sio.pad.mode_locked || crosses)) {
                apply_type(g_sio.pad.type_request, false);
                g_sio.pad.type_request = 0xFF;
            }
        }
        if (b == 0x01 && g_sio.port.selected_slot == 0 && (g_sio.pad.connected & 1)) {
            g_sio.pad.state = 1;
            g_sio.pad.served = 0;
            sio_reply(0xFF, true);
        } else {
            // No acknowledge and state 0: an empty port looks like this to the console, and the
            // next byte is again taken as an address.
            sio_reply(0xFF, false);
        }
        break;
    }
    case 1: {
        g_sio.pad.command = b;
        g_sio.pad.response_index = 1;
        // Checked again because the pad can be disconnected between the address and command bytes.
        if (g_sio.pad.served != 0 || !(g_sio.pad.connected & 1)) {
            end_exchange(0xFF);
            break;
        }
        uint8_t rx = 0xFF;
        if (!build_reply(b, &rx)) {
            end_exchange(rx);
            break;
        }
        g_sio.pad.state = 2;
        sio_reply(g_sio.pad.response[0], true);
        break;
    }
    case 2: {
        const uint32_t i = g_sio.pad.response_index;
        // For a digital poll the console sends 01 42 00 00 00 and receives FF 41 5A and the two
        // button bytes. The index is 1 when 5A goes out and 3 on the last byte.
        parameter_effects(g_sio.pad.command, i, b);
        if (i >= g_sio.pad.response_len) {
            end_exchange(0xFF);
            break;
        }
        const uint8_t rx = g_sio.pad.response[i];
        g_sio.pad.response_index = uint8_t(i + 1);
        // The last byte is recognised here, before it is sent, so that it goes out unacknowledged.
        if (g_sio.pad.response_index >= g_sio.pad.response_len) end_exchange(rx);
        else sio_reply(rx, true);
        break;
    }
    default:
        // An unexpected state ends the exchange, and the next byte starts from the address again.
        end_exchange(0xFF);
        break;
    }
}

}  // namespace Kelvane

using namespace Kelvane;

extern "C" void sio_pad_power_on_reset(void) { sio_pad_reset(); }

extern "C" void sio_set_pad_state_slot(int index, uint16_t buttons) {
    if (index == 0) g_sio.pad.buttons = buttons;
}
extern "C" void sio_set_pad_state(uint16_t buttons) { g_sio.pad.buttons = buttons; }
extern "C" void sio_set_pad_sticks(int index, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
    if (index != 0) return;
    g_sio.pad.sticks[0] = lx;
    g_sio.pad.sticks[1] = ly;
    g_sio.pad.sticks[2] = rx;
    g_sio.pad.sticks[3] = ry;
}
extern "C" void sio_set_pad_negcon(int index, uint8_t i, uint8_t ii, uint8_t l) {
    if (index != 0) return;
    g_sio.pad.negcon[0] = i;
    g_sio.pad.negcon[1] = ii;
    g_sio.pad.negcon[2] = l;
}
extern "C" void sio_get_pad_negcon(int index, uint8_t out[3]) {
    if (!out) return;
    if (index != 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    std::memcpy(out, g_sio.pad.negcon, 3);
}
extern "C" void sio_set_pad_analog(int index, int analog, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
    if (index != 0) return;
    // Takes effect immediately, regardless of the lock, unlike sio_request_pad_type.
    apply_type(analog ? TYPE_ANALOG : TYPE_DIGITAL, true);
    sio_set_pad_sticks(0, lx, ly, rx, ry);
    g_sio.pad.type_request = 0xFF;
}
extern "C" void sio_set_pad_type(int index, int type, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
    if (index != 0) return;
    // Types outside 0 to 3 fall back to digital.
    apply_type(uint8_t(type < 0 || type > 3 ? 0 : type), false);
    sio_set_pad_sticks(0, lx, ly, rx, ry);
    g_sio.pad.type_request = 0xFF;
}
extern "C" void sio_request_pad_type(int index, int type) {
    if (index != 0) return;
    const uint8_t t = uint8_t(type < 0 || type > 3 ? 0 : type);
    // Takes effect at once, even though the type change itself waits.
    if (t == TYPE_JOGCON) g_sio.pad.config_capable = 1;
    // Asking for the current type cancels an earlier request that has not been applied.
    g_sio.pad.type_request = t == g_sio.pad.type ? 0xFF : t;
}
extern "C" void sio_set_pad_config_capable(int index, int on) {
    if (index != 0) return;
    g_sio.pad.config_capable = on ? 1 : 0;
    if (!on) {
        // Without configuration support no command could leave the mode any more, so it is ended
        // here along with the motors.
        g_sio.pad.in_config = 0;
        g_sio.pad.rumble_small = g_sio.pad.rumble_large = 0;
    }
}
extern "C" void sio_set_pad_connected(int index, int on) {
    if (index != 0) return;
    if (on) {
        g_sio.pad.connected |= 1;
    } else {
        // Only bit 0 is dropped. Type, rumble map and lock survive, so a reconnected pad continues
        // in the same mode.
        g_sio.pad.connected &= uint8_t(~1);
        g_sio.pad.rumble_small = g_sio.pad.rumble_large = 0;
        g_sio.pad.jog_steering = g_sio.pad.jog_motor_cmd = g_sio.pad.jog_motor_strength = 0;
    }
}
extern "C" void sio_connect_pad(int p) {
    if (p == 0) g_sio.pad.connected |= 1;
}
extern "C" void sio_set_legacy_cfg(int on) {
    g_sio.pad.legacy_cfg = on ? 1 : 0;
    // parameter_effects no longer handles 0x43 in legacy mode, so a pad left in configuration mode
    // could not get out.
    if (on) g_sio.pad.in_config = 0;
}
extern "C" int sio_get_legacy_cfg(void) { return int(g_sio.pad.legacy_cfg); }
extern "C" uint16_t sio_get_pad_buttons(void) { return g_sio.pad.buttons; }
extern "C" uint16_t sio_get_pad_buttons_slot(int index) { return index == 0 ? g_sio.pad.buttons : 0xFFFF; }
extern "C" int sio_get_pad_connected(int index) { return index == 0 ? (g_sio.pad.connected & 1) : 0; }
// Returns the type number, 0 to 3, not a yes or no.
extern "C" int sio_get_pad_analog(int index) { return index == 0 ? g_sio.pad.type : 0; }
extern "C" void sio_get_pad_sticks(int index, uint8_t out[4]) {
    if (!out) return;
    if (index != 0) std::memset(out, 0x80, 4);
    else std::memcpy(out, g_sio.pad.sticks, 4);
}
extern "C" int sio_get_pad_mode_locked(int index) { return index == 0 ? g_sio.pad.mode_locked : 0; }
extern "C" void sio_get_pad_rumble(int index, uint8_t* small, uint8_t* large) {
    // A disconnected pad or another index reports both motors as stopped. Either output pointer
    // may be null.
    const bool on = index == 0 && (g_sio.pad.connected & 1);
    if (small) *small = on ? g_sio.pad.rumble_small : 0;
    if (large) *large = on ? g_sio.pad.rumble_large : 0;
}
extern "C" void sio_get_pad_jogcon_motor(int index, uint8_t* command, uint8_t* strength) {
    const bool on = index == 0 && (g_sio.pad.connected & 1) && g_sio.pad.type == TYPE_JOGCON;
    if (command) *command = on ? g_sio.pad.jog_motor_cmd : 0;
    if (strength) *strength = on ? g_sio.pad.jog_motor_strength : 0;
}
// Multitaps are not emulated: these calls change nothing and report none. Only the analog flag
// below is stored and read back.
extern "C" void sio_set_multitap(int) {}
extern "C" void sio_set_multitap_port(int, int) {}
extern "C" int sio_get_multitap(void) { return 0; }
extern "C" int sio_get_multitap_port(int) { return 0; }
extern "C" int sio_pad_on_multitap(int) { return 0; }
extern "C" void sio_set_multitap_analog(int on) { g_sio.pad.multitap_analog = on ? 1 : 0; }
extern "C" int sio_get_multitap_analog(void) { return int(g_sio.pad.multitap_analog); }

// Puts the pad into one fixed state, whatever was done to it before: digital, connected, released,
// centred, unlocked and between exchanges. The legacy setting is kept. Returns the connected bits,
// with bit 0 always set.
extern "C" uint32_t sio_netplay_canonicalize_session_pads(void) {
    g_sio.pad.state = 0;
    g_sio.port.selected_slot = 0;
    g_sio.pad.response_len = g_sio.pad.response_index = 0;
    std::memset(g_sio.pad.response, 0, 8);
    // Only a pad's hold on the port is released; a card exchange keeps it.
    if (g_sio.port.active_device == SIO_DEV_PAD) g_sio.port.active_device = SIO_DEV_NONE;
    g_sio.pad.type = TYPE_DIGITAL;
    std::memset(g_sio.pad.sticks, 0x80, 4);
    g_sio.pad.buttons = 0xFFFF;
    g_sio.pad.config_capable = 1;
    g_sio.pad.analog_device = 1;
    g_sio.pad.jog_steering = g_sio.pad.jog_motor_cmd = g_sio.pad.jog_motor_strength = 0;
    std::memset(g_sio.pad.rumble_map, 0xFF, 6);
    g_sio.pad.connected |= 1;
    g_sio.pad.in_config = 0;
    g_sio.pad.mode_locked = 0;
    g_sio.pad.rumble_small = g_sio.pad.rumble_large = 0;
    g_sio.pad.type_request = 0xFF;
    return g_sio.pad.connected;
}
