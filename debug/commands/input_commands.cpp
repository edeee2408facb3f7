// Host input override commands: a held or pressed pad word per port, pad type
// and connection overrides, sticks and triggers, a host layer, and a scripted
// route of timed steps; plus the getters the pad side reads them through.
//
// Pad words are kept to their 16 bits: a wider value would otherwise read as
// "no override" (-1) or as a word the pad cannot carry.
#include <cstring>

#include "debug/commands/command_text.h"
#include "debug/commands/input_override.h"
#include "debug/recorders/recorders.h"
#include "debug/server/debug_handlers.h"
#include "debug/server/debug_server_core.h"
#include "debug/server/debug_startup.h"
#include "runtime/devices/sio/pad.h"

using debug_cmd::bool_text;

namespace {

// Turns debug requests into writes on one shared override record and answers the pad side's reads
// from it. For port 1 the sources rank in a fixed order: a playing route, then the held word, then
// the host layer's buttons; sticks rank the explicit override above the host layer. Reading a pad
// word has an effect, since it counts a hold down or advances the route. debug_pad_override
// therefore fetches the word once per frame number and keeps it, and a second reader of the same
// getter would shorten holds and routes. In the held words -1 means no override.
DebugInputOverride& rec() { return g_debug_input_override; }

// The text goes into the JSON string unescaped, so pass only text without quotes, backslashes or
// control characters.
void send_error(int id, const char* text) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, text); }

// Reply texts that carry a line end of their own.
void send_with_blank_line(const char* text) {
    // The buffer has to hold the text, the added newline and the terminator, so a text above 510
    // characters would be cut and lose its newline. The route replies are built in buffers of at
    // most 160 bytes and fit.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s\n", text);
    debug_server_send_line(buf);
}

// Shared by set_input and press, so both refuse the same bad value with the same words.
const char k_connected_error[] = "connected must be -1 (automatic), 0, or 1";
const char k_pad_type_error[] = "pad_type must be -1 (automatic), 0, 1, or 2";

// A stick byte: absent or negative is the centre, above 255 is 255.
uint8_t stick_byte(int32_t v) { return v < 0 ? 128 : v > 255 ? 255 : uint8_t(v); }
// Triggers rest at 0, not at the centre: -1 gives 0 here but 128 from stick_byte, while 300 gives
// 255 from both.
uint8_t trigger_byte(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : uint8_t(v); }

// The port-1 sticks of set_input and press.
void set_sticks(const char* line) {
    // One given stick value switches on the override for all four axes, with the others centred: a
    // request with only lx=0 stores 0,128,128,128.
    static const char* const keys[4] = {"lx", "ly", "rx", "ry"};
    DebugInputOverride& o = rec();
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        const int32_t v = json_get_int(line, keys[i], -1);
        // Zero is a real position (one end of the axis), so only a negative value counts as
        // absent.
        any = any || v >= 0;
        o.axis_st[i] = stick_byte(v);
    }
    // A request without any stick value also ends a stick override left by an earlier request.
    o.axis_override = any ? 1 : 0;
}

// Stops a route but leaves its steps and count in place, so input_route_start can play it again.
// The stick bytes go back to the centre and the host word to its resting 0xFFFF, so no old values
// linger behind the cleared flags.
void clear_port1() {
    DebugInputOverride& o = rec();
    o.route_active = 0;
    o.route_index = 0;
    o.route_remaining = 0;
    o.input_override = -1;
    o.input_frames = 0;
    o.axis_override = 0;
    o.pad_type_override = -1;
    o.pad_connected_override[0] = -1;
    for (uint8_t& b : o.axis_st) b = 128;
    o.host_layer = 0;
    o.host_buttons = 0xFFFF;
    for (uint8_t& b : o.host_axes) b = 128;
    o.host_lt = o.host_rt = 0;
}

// Port 2 has only a connection override and a held word with its count; routes, sticks and the
// host layer belong to port 1.
void clear_port2() {
    DebugInputOverride& o = rec();
    o.pad_connected_override[1] = -1;
    o.input_override_p2 = -1;
    o.input_frames_p2 = 0;
}

// A held word counts down once per read; it still answers on its last frame.
int32_t take_single(int32_t& word, int32_t& frames) {
    // Copied before the countdown, because the last frame clears the word. With frames = 2 the
    // first read returns the word and leaves 1, the second returns it and stores -1, and the third
    // returns -1.
    const int32_t out = word;
    // A count of 0 skips the countdown, so the word stays until something replaces or clears it;
    // set_input holds its word this way.
    if (word >= 0 && frames > 0 && --frames == 0) word = -1;
    return out;
}

// Writes one slot member with a trailing comma, so the caller must add another member after it.
// The arrays start zeroed, so they print defined values whatever the device fills in.
void append_slot(debug_cmd::ReplyText& t, int slot) {
    uint8_t sticks[4] = {};
    uint8_t negcon[3] = {};
    sio_get_pad_sticks(slot, sticks);
    sio_get_pad_negcon(slot, negcon);
    const int type = sio_get_pad_analog(slot);
    t.add("\"slot%d\":{\"buttons\":\"0x%04X\",\"connected\":%s,\"analog\":%s,\"type\":%d,\"sticks\":[%u,%u,%u,%u],"
          "\"negcon\":[%u,%u,%u],\"mode_locked\":%s},",
          slot, sio_get_pad_buttons_slot(slot), bool_text(sio_get_pad_connected(slot) != 0), bool_text(type != 0), type,
          sticks[0], sticks[1], sticks[2], sticks[3], negcon[0], negcon[1], negcon[2],
          bool_text(sio_get_pad_mode_locked(slot) != 0));
}

// The pad device has port 1 only: a port-2 override is kept (pad_status shows
// it) but reaches no pad, and the reply says so.
void send_port2_kept(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"applied\":false}", id); }

}  // namespace

// Checks come before the writes of each branch, so a refused request changes nothing. The host
// layer is handled first and returns early: it needs no buttons and ignores port and pad_type,
// though a bad connected value is still refused.
extern "C" void handle_set_input(int id, const char* line) {
    const int32_t pad_type = json_get_int(line, "pad_type", -1);
    const int32_t connected = json_get_int(line, "connected", -1);
    if (connected < -1 || connected > 1) return send_error(id, k_connected_error);
    DebugInputOverride& o = rec();
    char layer[16];
    if (json_get_str(line, "layer", layer, sizeof layer) && std::strcmp(layer, "host") == 0) {
        uint32_t buttons = 0xFFFF;
        // A host-layer request may carry sticks or triggers alone; its buttons then take the
        // resting word instead of causing an error.
        if (!json_get_hex(line, "buttons", &buttons)) buttons = 0xFFFF;
        o.host_buttons = uint16_t(buttons);
        static const char* const keys[4] = {"lx", "ly", "rx", "ry"};
        for (int i = 0; i < 4; ++i) o.host_axes[i] = stick_byte(json_get_int(line, keys[i], -1));
        o.host_lt = trigger_byte(json_get_int(line, "lt", -1));
        o.host_rt = trigger_byte(json_get_int(line, "rt", -1));
        o.host_layer = 1;
        return send_ok(id);
    }
    uint32_t buttons = 0;
    if (!json_get_hex(line, "buttons", &buttons)) return send_error(id, "missing buttons");
    if (pad_type < -1 || pad_type > 2) return send_error(id, k_pad_type_error);
    // Only the value 2 selects the second port; an absent port or any other number falls through
    // to port 1.
    if (json_get_int(line, "port", 1) == 2) {
        o.pad_connected_override[1] = connected;
        o.input_override_p2 = int32_t(buttons & 0xFFFFu);
        o.input_frames_p2 = 0;
        return send_port2_kept(id);
    }
    o.pad_type_override = pad_type;
    o.pad_connected_override[0] = connected;
    o.input_override = int32_t(buttons & 0xFFFFu);
    // Zero means no countdown, and it also drops the count left by an earlier press, which would
    // otherwise end this hold early.
    o.input_frames = 0;
    set_sticks(line);
    const int32_t lt = json_get_int(line, "lt", -1);
    const int32_t rt = json_get_int(line, "rt", -1);
    // Either trigger switches on the override for both, the missing one being released: lt=200
    // alone stores 200 and 0. With neither given, an earlier trigger override ends. These fields
    // live in g_debug_rec, not in the input record.
    g_debug_rec.trigger_override = lt >= 0 || rt >= 0 ? 1 : 0;
    g_debug_rec.trigger_lt = trigger_byte(lt);
    g_debug_rec.trigger_rt = trigger_byte(rt);
    send_ok(id);
}

// Holds a word for a number of reads, 2 by default. Buttons are read as an integer here, while
// set_input reads them as hex text. A route that is playing answers first, so the countdown starts
// only once the route no longer supplies the word.
extern "C" void handle_press(int id, const char* line) {
    const int32_t pad_type = json_get_int(line, "pad_type", -1);
    const int32_t connected = json_get_int(line, "connected", -1);
    if (connected < -1 || connected > 1) return send_error(id, k_connected_error);
    const int32_t buttons = json_get_int(line, "buttons", -1);
    if (buttons < 0) return send_error(id, "missing buttons");
    if (pad_type < -1 || pad_type > 2) return send_error(id, k_pad_type_error);
    int32_t frames = json_get_int(line, "frames", 2);
    // Only a negative count falls back to 2; an explicit 0 is kept and holds the word without a
    // time limit.
    if (frames < 0) frames = 2;
    DebugInputOverride& o = rec();
    if (json_get_int(line, "port", 1) == 2) {
        o.pad_connected_override[1] = connected;
        o.input_override_p2 = buttons & 0xFFFF;
        o.input_frames_p2 = frames;
        return send_port2_kept(id);
    }
    o.pad_type_override = pad_type;
    o.pad_connected_override[0] = connected;
    o.input_override = buttons & 0xFFFF;
    o.input_frames = frames;
    set_sticks(line);
    send_ok(id);
}

// Prints the record's fields directly instead of calling the override getters, which would use up
// a frame of a hold or route.
extern "C" void handle_pad_status(int id, const char*) {
    const DebugInputOverride& o = rec();
    debug_cmd::ReplyText t(2048);
    if (!t.ok()) return send_error(id, "alloc failed");
    t.add("{\"id\":%d,\"ok\":true,\"pad\":\"0x%04X\",", id, sio_get_pad_buttons());
    append_slot(t, 0);
    append_slot(t, 1);
    t.add("\"override\":%d,\"override_frames\":%d,\"override_pad_type\":%d,\"override_p2\":%d,\"override_p2_frames\":%d,"
          "\"override_axes\":[%u,%u,%u,%u],\"override_axes_valid\":%s,\"host_layer\":%s,\"host_buttons\":\"0x%04X\","
          "\"host_axes\":[%u,%u,%u,%u],\"host_lt\":%u,\"host_rt\":%u}\n",
          o.input_override, o.input_frames, o.pad_type_override, o.input_override_p2, o.input_frames_p2, o.axis_st[0],
          o.axis_st[1], o.axis_st[2], o.axis_st[3], bool_text(o.axis_override != 0), bool_text(o.host_layer != 0),
          o.host_buttons, o.host_axes[0], o.host_axes[1], o.host_axes[2], o.host_axes[3], o.host_lt, o.host_rt);
    debug_server_send_line(t.text());
}

// Port 0 or no port clears both ports, 2 clears only the second, and any other value clears only
// the first.
extern "C" void handle_clear_input(int id, const char* line) {
    const int32_t port = json_get_int(line, "port", 0);
    if (port == 2) {
        clear_port2();
        return send_ok(id);
    }
    clear_port1();
    if (port == 0) clear_port2();
    send_ok(id);
}

// Setting the count to 0 is enough to forget the steps, as later appends overwrite them from the
// start. A held word or stick override is left alone.
extern "C" void handle_input_route_clear(int id, const char*) {
    DebugInputOverride& o = rec();
    o.route_active = 0;
    o.route_count = 0;
    o.route_index = 0;
    o.route_remaining = 0;
    send_ok(id);
}

extern "C" void handle_input_route_append(int id, const char* line) {
    DebugInputOverride& o = rec();
    const int32_t frames = json_get_int(line, "frames", -1);
    const int32_t buttons = json_get_int(line, "buttons", -1);
    // The getter walks the steps by index and count, so the list may not grow while it plays.
    if (o.route_active) return send_error(id, "input route is active");
    // The getter moves on when the remaining count falls from 1 to 0, so a step stored with 0
    // frames would never end.
    if (frames <= 0) return send_error(id, "frames must be positive");
    if (buttons < 0 || buttons > 0xFFFF) return send_error(id, "buttons must be a 16-bit pad word");
    if (o.route_count >= DEBUG_INPUT_ROUTE_STEPS) return send_error(id, "input route is full");
    o.route[o.route_count] = {uint32_t(frames), uint16_t(buttons)};
    ++o.route_count;
    char text[96];
    std::snprintf(text, sizeof text, "{\"id\":%d,\"ok\":true,\"steps\":%u}", id, o.route_count);
    send_with_blank_line(text);
}

extern "C" void handle_input_route_start(int id, const char* line) {
    DebugInputOverride& o = rec();
    if (o.route_count == 0) return send_error(id, "input route is empty");
    // Held port-1 overrides are dropped so that they neither mix with the route nor come back when
    // it ends. The host layer and port 2 are not touched.
    o.input_override = -1;
    o.input_frames = 0;
    o.axis_override = 0;
    o.pad_type_override = -1;
    o.pad_connected_override[0] = -1;
    o.route_index = 0;
    o.route_remaining = int32_t(o.route[0].frames);
    const int32_t at_frame = json_get_int(line, "at_frame", 0);
    // Zero means start at once. With the frame counter at 500, at_frame 600 is stored and the
    // route waits, while 400 or an absent value becomes 0.
    o.route_start_frame = at_frame > 0 && uint64_t(at_frame) > g_frame_count ? uint64_t(at_frame) : 0;
    o.route_active = 1;
    char text[128];
    std::snprintf(text, sizeof text, "{\"id\":%d,\"ok\":true,\"steps\":%u,\"start_frame\":%llu}", id, o.route_count,
                  (unsigned long long)(o.route_start_frame ? o.route_start_frame : g_frame_count));
    send_with_blank_line(text);
}

// Keeps the steps and the index, so the status shows where playback halted; a later start still
// begins at step 0 and does not resume.
extern "C" void handle_input_route_stop(int id, const char*) {
    DebugInputOverride& o = rec();
    o.route_active = 0;
    o.route_remaining = 0;
    send_ok(id);
}

extern "C" void handle_input_route_status(int id, const char*) {
    const DebugInputOverride& o = rec();
    char text[160];
    std::snprintf(text, sizeof text, "{\"id\":%d,\"ok\":true,\"active\":%s,\"steps\":%u,\"index\":%u,\"remaining\":%d}",
                  id, bool_text(o.route_active != 0), o.route_count, o.route_index, o.route_remaining);
    send_with_blank_line(text);
}

extern "C" int32_t debug_server_get_input_override(void) {
    DebugInputOverride& o = rec();
    // Before the start frame an armed route supplies nothing, and the read falls through to the
    // held word.
    if (o.route_active && o.route_index < o.route_count && g_frame_count >= o.route_start_frame) {
        // Taken before the index can move, so the last frame of a step still gets that step's
        // word. Steps of 2 and 1 frames with words A and B answer A, A, B, and the next read goes
        // to the held word.
        const int32_t word = o.route[o.route_index].buttons;
        if (o.route_remaining > 0 && --o.route_remaining == 0) {
            ++o.route_index;
            if (o.route_index < o.route_count) o.route_remaining = int32_t(o.route[o.route_index].frames);
            else o.route_active = 0;
        }
        return word;
    }
    return take_single(o.input_override, o.input_frames);
}

extern "C" int32_t debug_server_get_input_override_port2(void) {
    DebugInputOverride& o = rec();
    return take_single(o.input_override_p2, o.input_frames_p2);
}

// On 0 the output is left untouched; debug_pad_override relies on this to keep its centred sticks.
extern "C" int debug_server_get_axis_override(uint8_t out[4]) {
    const DebugInputOverride& o = rec();
    if (!o.axis_override) return 0;
    if (out) std::memcpy(out, o.axis_st, 4);
    return 1;
}

extern "C" int debug_server_get_host_pad(uint16_t* buttons, uint8_t axes[4], uint8_t* lt, uint8_t* rt) {
    const DebugInputOverride& o = rec();
    if (!o.host_layer) return 0;
    if (buttons) *buttons = o.host_buttons;
    if (axes) std::memcpy(axes, o.host_axes, 4);
    if (lt) *lt = o.host_lt;
    if (rt) *rt = o.host_rt;
    return 1;
}

extern "C" int32_t debug_server_get_pad_type_override(void) { return rec().pad_type_override; }

extern "C" int32_t debug_server_get_pad_connected_override(int port) {
    // The index counts from 0, so 0 is what the commands call port 1 and 1 is their port 2.
    return port < 0 || port > 1 ? -1 : rec().pad_connected_override[port];
}

extern "C" int debug_pad_override(int port, DebugPadOverride* out) {
    if (port != 0 || !out) return 0;  // the pad device has port 1 only
    DebugInputOverride& o = rec();
    // Several polls within one frame share one word and one countdown step. A frame without a poll
    // counts nothing, so a press of 2 lasts for two polled frames.
    if (o.pad_word_frame != g_frame_count) {
        o.pad_word_frame = g_frame_count;
        o.pad_word = debug_server_get_input_override();
    }
    *out = DebugPadOverride{o.pad_word, 0, {128, 128, 128, 128}, o.pad_connected_override[0], o.pad_type_override};
    uint16_t host_buttons = 0xFFFF;
    uint8_t host_axes[4];
    const bool host = debug_server_get_host_pad(&host_buttons, host_axes, nullptr, nullptr) != 0;
    // The host word only fills in when neither a route nor a hold gave one. An active host layer
    // thus supplies a button word even if its request named none.
    if (out->buttons < 0 && host) out->buttons = host_buttons;
    if (debug_server_get_axis_override(out->sticks)) out->sticks_set = 1;
    else if (host) {
        // The host sticks apply as a set of four; they are never mixed axis by axis with the
        // explicit override.
        std::memcpy(out->sticks, host_axes, 4);
        out->sticks_set = 1;
    }
    // Zero or above marks a given value in the signed fields, so 0 (disconnected, or pad type 0)
    // counts as an override. The output is filled in even when the result is 0.
    return out->buttons >= 0 || out->sticks_set || out->connected >= 0 || out->pad_type >= 0;
}
