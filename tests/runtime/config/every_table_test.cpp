// One game.toml holding every table the loader reads, loaded in one call.
#include <gtest/gtest.h>

#include <string>

#include "runtime/config/game_config.h"
#include "tests/runtime/config/config_fixture.h"
#include "tests/runtime/config/mips_words.h"

namespace fs = std::filesystem;
using namespace Kelvane;
using kelvane_test::TempProject;

namespace {

// Addresses, sizes and instruction words are hex strings, with or without 0x, so text_size =
// "2000" means 0x2000, while guest_cycle_scale_gate gives its addr as a TOML integer. In TOML a
// key belongs to the nearest table header above it, so a new key must go under its own header and
// not at the end. All four values that could come from an executable header are given here, which
// is why the test can name main.exe without writing one.
const char* k_every_table = R"(# every table of game.toml
[game]
name = "All Tables"
id = "SLUS-99999"
exe = "main.exe"
load_address = "80010000"
entry_pc = "80010010"
text_size = "2000"
stack_base = "801FFF00"
disc = "disc/a.cue"

[netplay]
required_tracks = 2
local_viewport = "vertical_split"
local_viewport_renderer = "projection"
local_viewport_width_sites = ["80030000"]
local_viewport_state_addr = "800B0000"
local_viewport_state_values = ["2"]

[codegen]
seeds = "seeds.toml"
hot_funcs = ["80012000"]

[[codegen.patch]]
id = "p"
address = "80013000"
expected = "0"
replacement = "1"

[data_shards]
funcs = ["80014000"]

[load_accel.vsync_query]
func = "80015000"
counter_addr = "80015004"
gpustat_ptr_addr = "80015008"
timer1_ptr_addr = "8001500C"
timer1_cache_addr = "80015010"

[widescreen]
sprite_tag_funcs = ["80016000"]
sprite_anchor_addr = "80016100"
nw_textured_edge_scale = 200

[[widescreen.signed_x_bound]]
address = "80016200"
expected = "3C01FFFF"

[widescreen.cull]
bias_sites = ["80017000"]
guard_pixels = 16

[[widescreen.cull.keep]]
address = "80017100"
expected = "0x2882000A"
result = 1

[widescreen.bg2d]
ring_cols = 32

[widescreen.backdrop]
x_sites = ["80018000"]

[widescreen.dome]
call_sites = ["80018100"]

[localization]
language = "es"

[runtime]
debug_port = 4370
memcard_dir = "cards"
overlay_autocompile_cmd = "make overlays"

[[runtime.warm_cd_routes]]
arm_lba = 16
lbas = [17, 18]

[mirradel_timing]
mode = "easy"
extra_early = 5

[timing]
guest_cycle_scale = 2

[[timing.guest_cycle_scale_gate]]
addr = 0x80010002
value = 3
size = 2

[video]
offer_vulkan = true
renderer = "software"
internal_resolution = "1080p"
vsync = "vrr"
aspect_ratio = "16:9"

[launcher]
quick_controls = true

[audio]
buffer_ms = 250

[controller]
p1_mode = "digital"
multitap_port = 2

[[draw_distance.clamp]]
address = "80019000"
expected = "0x24820008"
reg = 4
max = 4096

[[mod_immediate.sites]]
address = "00200000"
expected = "8C820000"
group = 5
values = [1, 2]
)";

}  // namespace

// At least one value of each table is checked, so a table that stops being read, or that disturbs
// another one when both are present, shows up here.
TEST(GameConfigEveryTable, OneFileWithEveryTableLoadsInOneCall) {
    namespace m = kelvane_test::mips;
    // The fixture's words, spelled out where they are checked.
    static_assert(m::lui(1, 0xFFFF) == 0x3C01FFFFu && m::slti(2, 4, 10) == 0x2882000Au &&
                  m::addiu(2, 4, 8) == 0x24820008u && m::lw(2, 0, 4) == 0x8C820000u);
    // The empty .gitignore marks this folder as the project root. Relative paths such as
    // "disc/a.cue" are then expected below it.
    TempProject proj;
    proj.write(".gitignore", "");
    const fs::path root = proj.dir();
    const GameConfig gc = load_game_config(proj.write("game.toml", k_every_table));

    // The fields of GameConfig itself come first, in the order of the tables in the text.
    EXPECT_EQ("All Tables", gc.name);
    EXPECT_EQ(0x80010010u, gc.entry_pc);
    EXPECT_EQ(0x801FFF00u, gc.stack_base);
    // The single `disc` key ends up as a list of one path, joined to the root.
    EXPECT_EQ((std::vector<fs::path>{root / "disc/a.cue"}), gc.discs);
    EXPECT_EQ(2, gc.required_tracks);
    EXPECT_EQ("vertical_split", gc.local_viewport);
    EXPECT_EQ((std::vector<uint32_t>{0x80030000u}), gc.local_viewport_width_sites);
    // The state values are strings read as hex; "2" gives 2 in either base, but "10" would give
    // 16.
    EXPECT_EQ((std::vector<uint32_t>{2}), gc.local_viewport_state_values);
    EXPECT_EQ(root / "seeds.toml", gc.seeds);
    // ASSERT rather than EXPECT on the sizes, because it leaves the test before index 0 of an
    // empty vector could be read.
    ASSERT_EQ(1u, gc.patches.size());
    EXPECT_EQ(1u, gc.patches[0].replacement);
    EXPECT_EQ((std::vector<uint32_t>{0x80014000u}), gc.data_shard_funcs);
    EXPECT_EQ(0x80015010u, gc.vsync_query_timer1_cache_addr);
    EXPECT_EQ(0x80016100u, gc.sprite_anchor_addr);
    EXPECT_EQ(200, gc.nw_textured_edge_scale);
    ASSERT_EQ(1u, gc.signed_x_bound_sites.size());
    // The text holds 3C01FFFF, which the static_assert above ties to lui(1, 0xFFFF).
    EXPECT_EQ(m::lui(1, 0xFFFF), gc.signed_x_bound_sites[0].expected);
    EXPECT_EQ((std::vector<uint32_t>{0x80017000u}), gc.cull_bias_sites);
    EXPECT_EQ(16u, gc.cull_guard_pixels);
    ASSERT_EQ(1u, gc.cull_keep_sites.size());
    EXPECT_EQ(1, gc.cull_keep_sites[0].result);
    EXPECT_EQ(32u, gc.bg2d_ring_cols);
    EXPECT_EQ((std::vector<uint32_t>{0x80018000u}), gc.backdrop_x_sites);
    EXPECT_EQ((std::vector<uint32_t>{0x80018100u}), gc.dome_call_sites);

    // A reference into gc, so gc must outlive these checks.
    const RuntimeConfig& rc = gc.runtime;
    EXPECT_EQ("es", rc.language);
    EXPECT_TRUE(rc.debug_port_set);
    EXPECT_EQ(4370, rc.debug_port);
    EXPECT_EQ(root / "cards", rc.memcard_dir);
    EXPECT_EQ("make overlays", rc.overlay_autocompile_cmd);
    ASSERT_EQ(1u, rc.warm_cd_routes.size());
    EXPECT_EQ((std::vector<int32_t>{17, 18}), rc.warm_cd_routes[0].lbas);
    EXPECT_EQ("easy", rc.mirradel_mode);
    EXPECT_EQ(5, rc.mirradel_extra_early);
    EXPECT_EQ(2, rc.guest_cycle_scale);
    ASSERT_EQ(1u, rc.guest_cycle_scale_gate.size());
    EXPECT_EQ(2u, rc.guest_cycle_scale_gate[0].size);
    EXPECT_TRUE(gc.offer_vulkan);
    // Words from the file are stored as numbers: "software" becomes 0, "1080p" becomes 1080, "vrr"
    // becomes 2 and "16:9" is split into 16 and 9.
    EXPECT_EQ(0, rc.renderer);
    EXPECT_EQ(1080, rc.internal_resolution);
    EXPECT_EQ(2, rc.vsync);
    EXPECT_EQ(16, rc.aspect_num);
    EXPECT_EQ(9, rc.aspect_den);
    EXPECT_TRUE(rc.launcher_quick_controls);
    EXPECT_EQ(250, rc.buffer_ms);
    // The mode word "digital" is stored as 2, which has nothing to do with the multitap port that
    // happens to be 2 as well.
    EXPECT_EQ(2, rc.p1_mode);
    EXPECT_EQ(2, rc.multitap_port);

    ASSERT_EQ(1u, gc.draw_distance_clamps.size());
    EXPECT_EQ(4096, gc.draw_distance_clamps[0].max);
    ASSERT_EQ(1u, gc.mod_immediate_sites.size());
    EXPECT_EQ(5, gc.mod_immediate_sites[0].group);
    // The TOML integers are stored as 16-bit values, in file order.
    EXPECT_EQ((std::vector<uint16_t>{1, 2}), gc.mod_immediate_sites[0].values);
}
