// Guest memory as plug-ins see it, with the host-output rule; the mod arenas,
// commands, counters, display size and widescreen pass-throughs.
#include "mods/session/mod_guest_memory.h"

#include <cstring>
#include <mutex>

#include "mods/session/mod_runtime_state.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "runtime/patches/widescreen/ws_tags.h"

// Stamped into a counter on every add, so a snapshot shows when each one last changed.
uint64_t g_mod_vblanks = 0;

namespace {

constexpr int k_max_commands = 16;
// Includes the terminating zero, so names have at most 63 characters.
constexpr size_t k_command_name_size = 64;
constexpr int k_max_counters = 128;

struct ModCommand {
    char name[k_command_name_size];
    PsxModCommandFn handler;
};
struct ModCounter {
    // Borrowed, not copied: the string must stay valid for as long as the counter exists.
    const char* name;
    uint64_t value;
    uint64_t vblank;
};

// Nesting depth of host-output scopes, changed through mod_host_output_depth(). Any value above
// zero counts as inside.
int32_t s_host_output_depth = 0;

// Guards the command table and its count. The counters below do not take it.
std::mutex s_mod_commands_lock;
ModCommand s_mod_commands[k_max_commands];
int32_t s_mod_command_count = 0;

ModCounter s_mod_counters[k_max_counters];
uint64_t s_mod_counter_count = 0;
// Sums the amounts that found no free slot, not the number of failed adds.
uint64_t s_mod_counter_overflow = 0;

bool netplay_view() { return Kelvane::mod_runtime_state().netplay_view; }

// The aligned word without device action; 0 where nothing answers.
uint32_t peek_aligned(uint32_t address) {
    uint32_t w = 0;
    if (!psx_peek_word(address & ~3u, &w)) return 0;
    return w;
}
// Little-endian lanes: address 0x80010003 reads the word at 0x80010000 and shifts it by 24.
uint32_t peek_byte(uint32_t address) { return (peek_aligned(address) >> (8 * (address & 3))) & 0xFF; }
// Bit 0 of the address is ignored, so an odd address gives the halfword that contains it.
uint32_t peek_half(uint32_t address) { return (peek_aligned(address) >> ((address & 2) ? 16 : 0)) & 0xFFFF; }

}  // namespace

extern "C" {

// Depth alone is not enough: without the netplay view the accessors below behave as usual, even
// inside a scope.
int psx_mod_host_output_scope(void) { return s_host_output_depth > 0 && netplay_view() ? 1 : 0; }

// Wider than psx_mod_host_output_scope: under the netplay view, a plug-in marked host_output has
// its writes blocked outside a scope too, although its reads there still take the normal path.
int mod_host_output_write_blocked(void) {
    const Kelvane::RuntimeMods& s = Kelvane::mod_runtime_state();
    if (s_host_output_depth > 0) return s.netplay_view ? 1 : 0;
    return s.netplay_view && s.current_plugin && s.current_plugin->host_output ? 1 : 0;
}

uint8_t psx_mod_read_byte(uint32_t address) {
    // Peeking triggers no device action, so host-only output cannot disturb the machine by reading
    // a register.
    if (psx_mod_host_output_scope()) return uint8_t(peek_byte(address));
    return uint8_t(psx_read_byte(address));
}
uint16_t psx_mod_read_half(uint32_t address) {
    if (psx_mod_host_output_scope()) return uint16_t(peek_half(address));
    return uint16_t(psx_read_half(address));
}
uint32_t psx_mod_read_word(uint32_t address) {
    if (psx_mod_host_output_scope()) return peek_aligned(address);
    return psx_read_word(address);
}

// A blocked write is dropped without a sign to the caller; the halfword and word versions do the
// same.
void psx_mod_write_byte(uint32_t address, uint8_t value) {
    if (!mod_host_output_write_blocked()) psx_host_write_byte(address, value);
}
void psx_mod_write_half(uint32_t address, uint16_t value) {
    if (!mod_host_output_write_blocked()) psx_host_write_half(address, value);
}
void psx_mod_write_word(uint32_t address, uint32_t value) {
    if (!mod_host_output_write_blocked()) psx_host_write_word(address, value);
}
void psx_mod_write_code_word(uint32_t address, uint32_t instruction) {
    if (mod_host_output_write_blocked()) return;
    psx_host_write_word(address, instruction);
    // Marks the four bytes as executable once the new word is in place. The mask drops the segment
    // bits, so 0x80010000 is marked as 0x00010000.
    dirty_ram_mark_executable_range(address & 0x1FFFFFFFu, 4);
}

uint32_t psx_mod_alloc_guest_memory(uint32_t length, uint32_t alignment) {
    // Checks the scope and not the wider write rule, so a host_output plug-in can still allocate
    // outside a scope. 0 means no memory was given.
    if (psx_mod_host_output_scope()) return 0;
    return psx_mod_memory_alloc(length, alignment);
}
uint32_t psx_mod_alloc_gpu_dma_memory(uint32_t length, uint32_t alignment) {
    if (psx_mod_host_output_scope()) return 0;
    return psx_mod_gpu_dma_memory_alloc(length, alignment);
}

// These accessors always peek and always discard, with no check of scope or netplay, unlike the
// psx_mod_ ones above.
uint32_t ho_peek_word(uint32_t address) { return peek_aligned(address); }
uint32_t ho_peek_half(uint32_t address) { return peek_half(address); }
uint32_t ho_peek_byte(uint32_t address) { return peek_byte(address); }
void ho_drop_word(uint32_t, uint32_t) {}
void ho_drop_half(uint32_t, uint32_t) {}
void ho_drop_byte(uint32_t, uint32_t) {}

int psx_mod_register_command(const char* name, PsxModCommandFn handler) {
    if (!name || !name[0] || !handler) return 0;
    // The bounded scan stops after 64 bytes, so an overlong or unterminated name is refused and
    // not cut.
    const size_t length = strnlen(name, k_command_name_size);
    if (length >= k_command_name_size) return 0;
    std::lock_guard<std::mutex> lock(s_mod_commands_lock);
    for (int32_t i = 0; i < s_mod_command_count; ++i) {
        if (std::strcmp(s_mod_commands[i].name, name) == 0) {
            // Registering a name again replaces its handler. This comes before the capacity check,
            // so it works with a full table too.
            s_mod_commands[i].handler = handler;
            return 1;
        }
    }
    if (s_mod_command_count >= k_max_commands) return 0;
    ModCommand& c = s_mod_commands[s_mod_command_count];
    std::memcpy(c.name, name, length);
    c.name[length] = '\0';
    c.handler = handler;
    ++s_mod_command_count;
    return 1;
}

// Returns the handler's result, or -1 when there is no usable output buffer or no such command. A
// handler may return -1 itself, so that value alone does not prove the command is unknown.
int32_t psx_mod_run_command(const char* name, const char* args, char* out, int32_t out_size) {
    if (!out || out_size <= 0) return -1;
    PsxModCommandFn handler = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_mod_commands_lock);
        if (name && s_mod_command_count > 0) {
            for (int32_t i = 0; i < s_mod_command_count; ++i) {
                if (std::strcmp(s_mod_commands[i].name, name) == 0) {
                    handler = s_mod_commands[i].handler;
                    break;
                }
            }
        }
    }
    // Set before the lookup result is tested, so an unknown command leaves an empty string and not
    // old contents.
    out[0] = '\0';
    if (!handler) return -1;
    // Outside the lock: a handler may register or run commands itself.
    const int32_t result = handler(args ? args : "", out, out_size);
    // Ends the text even if the handler filled the whole buffer.
    out[out_size - 1] = '\0';
    return result;
}

void psx_mod_counter_add(const char* name, uint32_t amount) {
    if (!name || !name[0]) return;
    for (uint64_t i = 0; i < s_mod_counter_count; ++i) {
        ModCounter& c = s_mod_counters[i];
        // The pointer comparison spares strcmp in the usual case of one literal used repeatedly;
        // strcmp joins equal names held at different addresses.
        if (c.name == name || std::strcmp(c.name, name) == 0) {
            c.value += amount;
            c.vblank = g_mod_vblanks;
            return;
        }
    }
    // Counters that already exist keep counting when the table is full; only new names end up in
    // the overflow sum.
    if (s_mod_counter_count >= uint64_t(k_max_counters)) {
        s_mod_counter_overflow += amount;
        return;
    }
    s_mod_counters[s_mod_counter_count++] = {name, amount, g_mod_vblanks};
}

uint64_t psx_mod_counter_value(const char* name) {
    if (!name) return 0;
    for (uint64_t i = 0; i < s_mod_counter_count; ++i)
        if (s_mod_counters[i].name == name || std::strcmp(s_mod_counters[i].name, name) == 0)
            return s_mod_counters[i].value;
    // An unknown name and a counter that stands at zero give the same answer.
    return 0;
}

// Returns the number of counters that exist, not the number copied, so a call with capacity 0
// tells how much room is needed. Each output array may be null.
int32_t psx_mod_counters_snapshot(const char** names, uint64_t* values, uint64_t* vblanks, int32_t capacity,
                                  uint64_t* overflow) {
    const int64_t n = capacity < int64_t(s_mod_counter_count) ? capacity : int64_t(s_mod_counter_count);
    for (int64_t i = 0; i < n; ++i) {
        if (names) names[i] = s_mod_counters[i].name;
        if (values) values[i] = s_mod_counters[i].value;
        if (vblanks) vblanks[i] = s_mod_counters[i].vblank;
    }
    if (overflow) *overflow = s_mod_counter_overflow;
    return int32_t(s_mod_counter_count);
}

int32_t psx_mod_display_width(void) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    return info.width;
}
int32_t psx_mod_display_height(void) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    return info.height;
}

int32_t psx_mod_widescreen_x_margin(void) { return psx_ws_x_margin(); }
int32_t psx_mod_widescreen_view_x_margin(void) { return gpu_ws_configured_x_reveal(); }
// From here on the calls hand their arguments to the widescreen code, changing at most the integer
// type, and keep no state here.
void psx_mod_set_widescreen_view_anchor(int32_t enable, int32_t anchor) {
    gpu_ws_set_manual_view_anchor(enable, anchor);
}
void psx_mod_tag_hud_primitive(uint32_t packet, int32_t side) { gpu_ws_tag_hud_primitive(packet, side); }
void psx_mod_anchor_hud_primitive(uint32_t packet, uint32_t anchor) {
    gpu_ws_tag_hud_prim(packet, int32_t(anchor));
}
void psx_mod_anchor_hud_primitive_projected(uint32_t packet, uint32_t anchor) {
    gpu_ws_tag_hud_prim_projected(packet, int32_t(anchor));
}
void psx_mod_set_gte_sxy_tracking(uint32_t on) { gpu_ws_set_gte_sxy_tracking(int32_t(on)); }
int psx_mod_gte_sxy_recent(uint32_t x, uint32_t y) { return gpu_ws_gte_sxy_recent(int32_t(x), int32_t(y)); }
void psx_mod_tag_screen_mask_quad(uint32_t packet) { gpu_ws_tag_screen_mask_quad(packet); }
void psx_mod_tag_radial_screen_mask_quad(uint32_t packet, float scale) {
    gpu_ws_tag_radial_screen_mask_quad(packet, scale);
}
void psx_mod_tag_world_primitive(uint32_t packet, uint32_t flag) { gpu_ws_tag_world_primitive(packet, int32_t(flag)); }
void psx_mod_tag_feedback_rect(uint32_t packet) { gpu_ws_tag_feedback_rect(packet); }
void psx_mod_set_adaptive_backdrop_preload(uint32_t on) { gpu_ws_set_adaptive_backdrop_preload(int32_t(on)); }

}  // extern "C"

namespace Kelvane {

// Hands out the counter itself, so callers must pair each increase with a decrease. A depth left
// above zero keeps writes blocked under the netplay view.
int32_t& mod_host_output_depth() { return s_host_output_depth; }

// Clears commands, counters and the scope depth. g_mod_vblanks is left alone, so stamps made
// afterwards continue from its current value.
void mod_guest_memory_reset_for_test() {
    s_host_output_depth = 0;
    {
        std::lock_guard<std::mutex> lock(s_mod_commands_lock);
        std::memset(s_mod_commands, 0, sizeof s_mod_commands);
        s_mod_command_count = 0;
    }
    std::memset(s_mod_counters, 0, sizeof s_mod_counters);
    s_mod_counter_count = 0;
    s_mod_counter_overflow = 0;
}

}  // namespace Kelvane
