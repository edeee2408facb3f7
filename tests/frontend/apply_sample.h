// A game.toml holding every table of the configuration, with site tables rich
// enough to show each array of the configuration step.
#pragma once
#include <string>

#include "tests/runtime/config/game_toml_case.h"
#include "tests/runtime/config/mips_words.h"

namespace kelvane_test {

// Builds the text of one large game.toml that tests can feed to the configuration step. Plain
// tables come from a raw string, and the site tables are appended after it, with their expected
// instruction words encoded by the mips helpers instead of being typed as hex. The text is
// returned by value, so a caller may edit its copy. Tests match printed lines against values in
// here, such as the name, the id, the guest cycle scale and the overlay floor, so a change to one
// of those needs a change there too.
inline std::string apply_sample_game_toml() {
    namespace m = mips;
    // In TOML a key belongs to the last header above it. A key added at the end of this string
    // would land in widescreen.signed_x_bound, so new keys go under their own header. The id must
    // keep a line to itself, because a test cuts that line out.
    std::string t = R"([game]
name = "Apply Sample"
id = "SLUS-01234"
region = "NTSC-U"
players = 2
exe = "main.exe"
load_address = "80010000"
entry_pc = "80010010"
text_size = "2000"
stack_base = "801FFF00"
discs = ["discs/Disc1.cue", "discs/disc1.CUE", "discs/Two.cue"]
disc_serials = ["SLUS-01234", "SLUS-01235"]
disc_crc = "1234ABCD"

[netplay]
require_cue = true
required_tracks = 2
required_leadout_lba = 1000
required_disc_fp = "abcd"
required_disc_fps = ["ff01", "", "ff03"]
local_viewport = "vertical_split"
local_viewport_aspect = "21:9"
local_viewport_renderer = "projection"
local_viewport_width_sites = ["80030000", "80030008"]
local_viewport_state_addr = "800B0000"
local_viewport_state_values = ["2", "5"]

[codegen]
seeds = "seeds.toml"

[load_accel.vsync_query]
func = "80015000"
counter_addr = "80015004"
gpustat_ptr_addr = "80015008"
timer1_ptr_addr = "8001500C"
timer1_cache_addr = "80015010"
event_horizon_sites = ["80015100", "80015200"]
event_horizon_extra_sites = ["80015300"]

[widescreen]
sprite_anchor_addr = "80016100"
hud_sprt_squash = true
auto_ui_squash = true
auto_ui_anchor = "in_place"
auto_ui_size = "proportional"
full_2d = true
gte_game_mode = true
precise_nclip = true
gameplay_state_addr = "800B1000"
gameplay_state_values = ["3"]
native_wide = false
nw_hud_corners = true
nw_left_hud_packet_lo = "80040000"
nw_left_hud_packet_hi = "80040100"
nw_backdrop = true
clear_reveal = true
nw_flat_backdrop = true
nw_phase_backdrop = true
nw_textured_edges = true
nw_textured_edge_scale = 200
nw_full_mirror = true

[widescreen.bg2d]
ring_cols = 32
layer_stride_addr = "8008EC20"
init_func = "80012345"

[widescreen.backdrop]
x_sites = ["80018000"]

[widescreen.dome]
call_sites = ["80018100", "80018200"]

[localization]
language = "es"

[runtime]
memcard_dir = "cards"
window_title = "Sample Title"
disc_speed = "2x"
instant_max_per_frame = 8
idle_skip = true
idle_skip_store_counters = true
idle_skip_store_counter_sites = ["80019000"]
turbo_loads = true
offer_turbo_loads = false
overlay_region_floor = "0x20000"
hle_scheduler = false
openbios = false
hide_hidden_mod_features = true

[timing]
guest_cycle_scale = 2

[[timing.guest_cycle_scale_gate]]
addr = 0x80010002
value = 3
size = 2

[video]
offer_vulkan = true
renderer = "software"
window_width = 1280
vsync = "vrr"
fmv_skip_end_total = 0
texture_window_batching = true

[audio]
buffer_ms = 250
spu_hq = true

[controller]
p1_mode = "digital"
p1_device = "gamepad"
deadzone = 4000
anti_deadzone = 100
lock_mode = true
multitap_port = 2
multitap_analog = false
legacy_pad_config = true
direct_shortcut = "fast_forward"
direct_shortcut_button = "south"
experimental_jogcon_force_feedback = true

[[draw_distance.clamp]]
address = "80019000"
expected = "0x24820008"
reg = 4
max = 4096

[[mod_immediate.sites]]
address = "00200000"
expected = "8C820000"
group = 5
values = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]

[[widescreen.signed_x_bound]]
address = "80016200"
expected = "3C01FFFF"
)";
    // Each filled site list has one address of its own, from 80017000 up to 80017034 in steps of
    // four, so an entry that lands in the wrong array can be told by its address. range_sites
    // stays empty to cover a list that is present without entries.
    t += "\n[widescreen.cull]\nbias_sites = [\"80017000\"]\nslti_sites = [\"80017004\"]\nrange_sites = []\n"
         "slti_lower_sites = [\"80017008\"]\nbias_lower_sites = [\"8001700C\"]\nnegsub_sites = [\"80017010\"]\n"
         "vxrange_sites = [\"80017014\"]\ndepth_sites = [\"80017018\"]\nplane_nx_sites = [\"8001701C\"]\n"
         "xclip_load_sites = [\"80017020\"]\nbltz_sites = [\"80017024\"]\nbgez_sites = [\"80017028\"]\n"
         "branch_keep_sites = [\"8001702C\"]\nclip_edge_x_load_sites = [\"80017030\"]\n"
         "screen_x_sites = [\"80017034\"]\nscreen_w_imms = [\"180\"]\nscreen_h_imms = [\"F0\"]\n"
         "guard_pixels = 16\nactivation_guard_pixels = 12\nauto_screen_x = true\n";
    // Makes one element of an array of tables. The extra text must end in a newline or be empty,
    // because the next header is appended directly behind it.
    auto entry = [](const char* table, uint32_t address, uint32_t word, const std::string& extra) {
        return std::string("[[widescreen.cull.") + table + "]]\naddress = " + q(address) + "\nexpected = " + q(word) +
               "\n" + extra;
    };
    t += entry("keep", 0x80010020u, m::slti(2, 4, 10), "result = 1\n");
    t += entry("packed_x", 0x80010030u, m::sltu(2, 4, 5), "");
    t += entry("masked_reject", 0x80010040u, m::bltz(2, 5), "reject_mask = \"0x8000\"\n");
    t += entry("scale", 0x80010050u, m::slt(2, 4, 5), "operand = \"rt\"\nhalf_extent = 64\n");
    t += entry("angle", 0x80010060u, m::addiu(2, 0, 0x200), "");
    // A quad and a triangle fold.
    const uint32_t a = 0x80011000u, b = 0x80012000u;
    // Addresses and words pair up by position: and_(8, 10, 9) belongs to a, and_(8, 13, 8) to a +
    // 20. Register 8 links the words and is what the consumer at a + 28 tests. Register 9 appears
    // in the first word though it is no vertex register, and the gaps between addresses leave room
    // for unrelated instructions.
    t += "[[widescreen.cull.sxy]]\nkind = \"quad\"\nvertex_regs = [10, 11, 12, 13]\nfold_addresses = [" + q(a) + ", " +
         q(a + 4) + ", " + q(a + 12) + ", " + q(a + 20) + "]\nfold_expected = [" + q(m::and_(8, 10, 9)) + ", " +
         q(m::and_(8, 11, 8)) + ", " + q(m::and_(8, 8, 12)) + ", " + q(m::and_(8, 13, 8)) +
         "]\nconsumer_address = " + q(a + 28) + "\nconsumer_expected = " + q(m::beq(8, 0, 4)) + "\n";
    // One vertex fewer means one address and one word fewer. Here the consumer follows right after
    // the last fold, at b + 16 against b + 12, while the quad leaves a word between them.
    t += "[[widescreen.cull.sxy]]\nkind = \"tri\"\nvertex_regs = [10, 11, 12]\nfold_addresses = [" + q(b) + ", " +
         q(b + 4) + ", " + q(b + 12) + "]\nfold_expected = [" + q(m::and_(8, 10, 9)) + ", " + q(m::and_(8, 11, 8)) +
         ", " + q(m::and_(8, 8, 12)) + "]\nconsumer_address = " + q(b + 16) + "\nconsumer_expected = " +
         q(m::beq(8, 0, 4)) + "\n";
    // The three queue lists have three entries each, and the masks 3, 4 and 8 share no bit. The
    // forward offsets are out of ascending order, so sorting them would show.
    t += "\n[widescreen.cull.aspect_cone]\nforward_addr = \"800D0000\"\nobject_type_offset = 6\nobject_reg = 16\n"
         "x_reg = 17\nz_reg = 18\ny_reg = 19\nqueue_count_addrs = [\"800D1000\", \"800D1002\", \"800D1004\"]\n"
         "queue_capacities = [10, 20, 30]\nqueue_type_masks = [\"3\", \"4\", \"8\"]\nhysteresis_pixels = 256\n"
         "queue_reserve = 9\nforward_offsets = [4, 0, 2]\n";
    // This site gives just its address and word, so it shows what a site without values of its own
    // gets.
    t += "[[widescreen.cull.aspect_cone.sites]]\naddress = \"0x80020000\"\nexpected = " + q(m::slti(2, 3, 0x200)) + "\n";
    // This site sets its own values. Its x_reg of 31 differs from the table's 17, so the two
    // cannot be mistaken for each other.
    t += "[[widescreen.cull.aspect_cone.sites]]\naddress = \"0x80020004\"\nexpected = " + q(m::slt(2, 3, 4)) +
         "\ncosine_threshold = 1023\nx_reg = 31\nqueue_guard = false\n";
    return t;
}

}  // namespace kelvane_test
